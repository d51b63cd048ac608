// The evolution driver. A host configures it through its published settings and events, supplies
// fitness through OnCalculateFitness and calls StartRun; the population runs one or more runs,
// each from a fresh initial population through generations until the target is reached, the
// generation limit is hit, the run is stopped or the program shuts down.
#pragma once

#include "evolution/innovation.h"
#include "evolution/species.h"
#include "genome/connect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace cladogen {

class TGenotype;
class TfrmFitnessMonitorBase;

// A fixed underlying type, so that a stored ordinal outside the values is still a value and is
// reported as not implemented.
enum TSelectionType : int32_t { stFitProp = 0, stSpecies = 1, stTournament = 2, stLocalTournament = 3 };
enum TSpeciesFitnessMethod : int32_t { sfmAverageFitness = 0, sfmHighestFitness = 1 };
enum TIterationState { isPreIterations = 0, isMidIterations = 1, isPostIterations = 2 };
enum TOperation { opInsert, opRemove };

class TNEATPopulation;

using TOnCalculateFitness = std::function<double(TNEATPopulation& NEATPopulation, TGenotype& Genotype)>;
using TOnShowBestIndividual = std::function<double(TNEATPopulation& NEATPopulation, TGenotype& Genotype,
                                                   bool DifferentFromPrevious)>;
using TNotifyEvent = std::function<void(TNEATPopulation& Sender)>;
using TOnPrepareInitialGenotype = std::function<void(TNEATPopulation& NEATPopulation, TGenotype& Genotype)>;
using TOnGenotypeIteration = std::function<void(TNEATPopulation& NEATPopulation, TGenotype& Genotype,
                                                TIterationState IterationState)>;

class TNEATPopulation {
public:
    // Owner is whatever owns the population (a form); its removal stops a run (Notification).
    explicit TNEATPopulation(const void* Owner = nullptr);
    virtual ~TNEATPopulation();
    TNEATPopulation(const TNEATPopulation&) = delete;
    TNEATPopulation& operator=(const TNEATPopulation&) = delete;

    // Published settings, in declaration order, with their defaults.
    int32_t PopulationSize = 150;
    int32_t SpeciesTargetCount = 0;
    double ReproduceMutateRate = 0.25;
    double MinSpeciesRelatedness = 3.0;
    TSelectionType SelectionType = stSpecies;
    int32_t InputNodeCount = 1;
    int32_t OutputNodeCount = 1;
    int32_t GenerationsToRun = 65;
    double TargetFitness = 0.1;
    bool UseFitnessMonitor = true;
    int32_t TournamentSize = 7;
    int32_t TournamentRange = 14;
    double ConnectionWeightMutationChance = 0.8;
    double ConnectionMutationBigChangeChance = 0.1;
    bool MutateCrossed = true;
    bool ConnectNodesOfInitialPop = true;
    bool ConnectOutputOfInitialPop = false;
    int32_t ActivationIterations = 1;
    bool AllowRecurrentLinks = true;
    double GetSurvivalThreshold() const { return survivalThreshold_; }
    // Fails with "SurvivalThreshold must be between 0 and 1" outside (0, 1), keeping the old value.
    void SetSurvivalThreshold(double Value);
    TSpeciesFitnessMethod SpeciesFitnessMethod = sfmAverageFitness;
    bool GenotypeIterationEvent = false;
    double ConnectionSplitChance = 0.03;
    double ConnectionAddChance = 0.05;
    float WeightUnrelatednessFactor = 0.4f;
    float WeightPeturbationFactor = 2.5f;
    float InitialWeightMagnitude = 1.0f;
    int32_t MaxConnectionDelay = 0;
    float MaxLinkWeight = 3.0f;

    // Published events.
    TOnCalculateFitness OnCalculateFitness;
    TOnShowBestIndividual OnShowBestIndividual;
    TNotifyEvent OnBeforeStartRun;
    TNotifyEvent OnAfterRunStopped;
    TOnPrepareInitialGenotype OnPrepareInitialGenotype;
    TOnGenotypeIteration OnGenotypeIteration;

    // Run state. Both generation lists own their genotypes; SpeciesList owns its species.
    TGenotypeList Genotypes;
    TGenotypeList PreviousGenotypes;
    TSpeciesList SpeciesList;
    TGenotype* BestIndividual = nullptr;
    int32_t Generation = 0;
    double PreviousBestFitness = -1.0;
    bool Stopped = false;
    bool Running = false;
    std::unique_ptr<TfrmFitnessMonitorBase> FitnessMonitor;
    double TotalFitness = 0;
    double TotalAdjustedFitness = 0;
    double ChampionFitnessSum = 0;
    int32_t LivingSpeciesCount = 0;
    int32_t NextSpeciesId = 0;
    // Fitness evaluations of the current run.
    int64_t Evals = 0;

    // Innovation bookkeeping of the current generation.
    TConnectList NewConnects{false};
    std::vector<std::unique_ptr<TSplitInnovation>> SplitInnovations;
    int32_t NextInnovation = 0;
    int32_t NextNodeId = 0;

    const void* Owner() const { return owner_; }
    // StartRun is executing: a stop request leaves the generation to finish, so Running alone
    // does not tell a host whether the genotypes are still in use.
    bool InRunLoop() const { return inRunLoop_; }

    void StartRun(int RunCount, bool ResetMonitor);
    void StopRun();
    virtual void EvaluateGeneration();
    bool TargetReached() const;
    // Another generation follows: no stop request, no shutdown, generations left, target not reached.
    bool RunGoesOn() const;
    void ShowBestIndividual();
    // New minimal genotypes in Genotypes; the previous generation and every species are destroyed.
    void CreateInitialPopulation();
    void ClearGenotypes();
    void CreateFitnessMonitor();
    double AverageFitness() const;
    double AverageSize() const;
    // The owner's removal stops a run in progress.
    void Notification(const void* Component, TOperation Operation);

    double RandomWeight() const;
    int RandomDelay() const;
    // Fail once the counter has no room left, rather than overflow.
    int32_t NewNodeId();
    // The innovation of a new link: that of an identical link made earlier in this reproduction,
    // else a fresh number. Connect is nullptr when only a fresh number is wanted.
    int32_t GetInnovation(TConnect* Connect);

    // Speciation. FindSpecies gives the species Genotype belongs to under the current threshold,
    // or nullptr, and records a newly found one in the genotype.
    TSpecies* FindSpecies(TGenotype* Genotype);
    void Speciate();
    void PrepareSpecies();
    // Destroys every species and empties SpeciesList.
    void ClearSpecies();
    void AdjustMinSpeciesRelatedness();
    // The species step of a generation under stSpecies.
    void ProcessSpecies();

    // Breeds Genotypes anew from the generation just evaluated, which becomes PreviousGenotypes.
    void Reproduce();
    void ReproduceSpecies();
    void SwapGenotypeLists();
    TGenotype* SelectParent(int Index, TGenotype* Exclude);
    TGenotype* SelectFitProp(const TGenotypeList& List, double Total);
    TGenotype* SelectTournament(const TGenotypeList& List, int Size, const TGenotype* Exclude);
    TGenotype* SelectLocalTournament(int Index, const TGenotype* Exclude);
    // A child of two parents, the fitter one the mother, mutated as the crossover rules say.
    std::unique_ptr<TGenotype> CrossoverChild(TGenotype* First, TGenotype* Second);

protected:
    void RunOnce();

private:
    // Prepares the child for activation and hands it to Genotypes.
    void AppendChild(std::unique_ptr<TGenotype> Child);
    // Frees a generation that failed half-built, so that no later clear meets a miscount.
    void AbandonGeneration();
    // Drops every species and the genotypes' references to them.
    void ForgetSpecies();

    const void* owner_;
    double survivalThreshold_ = 0.4;
    bool inRunLoop_ = false;
    bool speciesStepDone_ = false;  // the species describe the generation last evaluated
};

} // namespace cladogen
