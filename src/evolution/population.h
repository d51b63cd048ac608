// The evolution driver. A host configures it through its published settings and events, supplies
// fitness through OnCalculateFitness and calls StartRun; the population runs one or more runs,
// each from a fresh initial population through generations until the target is reached, the
// generation limit is hit, the run is stopped or the program shuts down.
#pragma once

#include "evolution/evaluator.h"
#include "evolution/generation_list.h"
#include "evolution/generation_record.h"
#include "evolution/species.h"
#include "genome/gene_layout.h"
#include "genome/genome_context.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace cladogen {

class TGenotype;
class TfrmFitnessMonitorBase;
class TStateIO;
class TStateReader;
class TStateWriter;

enum TOperation { opInsert, opRemove };

class TNEATPopulation;

// The fitness of one genotype: zero or above. With Threads other than 1, several calls run at
// once on worker threads, each on a genotype of its own. Such a callback reads and writes only
// that genotype and state of its own (a simulator made for the call, or one per thread), reads
// shared settings only if nothing writes them during the generation, never touches the window,
// the population's lists or other genotypes, and never draws from the process-wide random
// generator: the run would then depend on which thread came first. Of its genotype it changes
// only the network's values (inputs, activation, ResetValues) and Tag, never its genes, weights
// included: threads begin to evaluate a child while later ones are bred, and breeding may copy
// that child meanwhile (see BreedWhileEvaluating). Host() on a worker thread is a quiet host of
// that thread that processes no events but reports the program's shutdown.
using TOnCalculateFitness = std::function<double(TNEATPopulation& NEATPopulation, TGenotype& Genotype)>;
using TOnShowBestIndividual = std::function<double(TNEATPopulation& NEATPopulation, TGenotype& Genotype,
                                                   bool DifferentFromPrevious)>;
using TNotifyEvent = std::function<void(TNEATPopulation& Sender)>;
using TOnPrepareInitialGenotype = std::function<void(TNEATPopulation& NEATPopulation, TGenotype& Genotype)>;

class TNEATPopulation : public TGenomeContext {
public:
    // Owner is whatever owns the population (a form); its removal stops a run (Notification).
    explicit TNEATPopulation(const void* Owner = nullptr);
    virtual ~TNEATPopulation();
    TNEATPopulation(const TNEATPopulation&) = delete;
    TNEATPopulation& operator=(const TNEATPopulation&) = delete;

    // The published settings and the innovation bookkeeping come from TGenomeContext.

    // Threads that evaluate a generation: 1 evaluates on the calling thread, processing the
    // host's messages after every evaluation; 0 uses every core the process may use; N that
    // many. Read at the start of each generation; the results are the same for any number. A
    // fitness callback on threads touches only its genotype and state of its own (see
    // evolution/evaluator.h).
    int32_t Threads = 1;
    // Asked at the start of each generation that Threads would spread: false keeps it on the
    // calling thread, for a host that draws or writes to its window while it evaluates.
    std::function<bool(TNEATPopulation& NEATPopulation)> OnAllowThreads;
    // On threads, evaluate the children of a generation as they are bred. False waits until the
    // whole generation is bred, for a callback that changes its genotype's genes (a learning
    // step, say), and the species step reads the genes as the evaluation left them instead of as
    // breeding laid them out; either way the results are the same as on one thread.
    bool BreedWhileEvaluating = true;
    // An evaluator of the host's own (ranks of another process, say) instead of the one Threads
    // chooses; nullptr goes back to that one.
    void SetEvaluator(std::unique_ptr<TEvaluator> Evaluator) { evaluator_ = std::move(Evaluator); }
    // Work for an evaluator that waits for others once the generation is bred (ranks of another
    // process, say): matches one more genotype to the species that live, ahead of the species
    // step, which takes over what still holds then. False when nothing is left to do. Reads
    // genes only, as evaluations on other threads meanwhile may.
    bool MatchSpeciesAhead();

    // Published events.
    // The fitness of one genotype, zero or more; required. It touches only the genotype and state
    // of its own and draws no numbers from the toolkit's generator, so a seeded run repeats.
    TOnCalculateFitness OnCalculateFitness;
    // After each generation's evaluation, with its best genotype; the result is ignored.
    TOnShowBestIndividual OnShowBestIndividual;
    // As StartRun begins, and from StopRun: where a host enables and disables its commands.
    TNotifyEvent OnBeforeStartRun;
    TNotifyEvent OnAfterRunStopped;
    // As StartRun or ResumeRun is left, with InRunLoop() false and the monitor told: after the
    // last run, and also when an error or the shutdown ends the series (that error then passes on,
    // and one raised here is dropped). A stop's OnAfterRunStopped comes while its generation still
    // finishes; this is where commands that must wait for the whole series come back.
    TNotifyEvent OnRunEnded;
    // For each genotype of a run's first generation, before it is prepared for activation.
    TOnPrepareInitialGenotype OnPrepareInitialGenotype;
    // OnGenotypeIteration comes from TGenomeContext.

    // Reporters see a record of every generation (evolution/generation_record.h), in the order
    // they were added, without a monitor of their own. AddReporter returns the id RemoveReporter
    // takes; removing one that is gone does nothing and returns false. A reporter may add or
    // remove reporters; those take effect from the next generation.
    int AddReporter(TGenerationReporter Reporter);
    bool RemoveReporter(int Id);
    // The record of the generation last evaluated, as the reporters got it.
    TGenerationRecord GenerationRecord() const;

    // Run state. Both generation lists own their genotypes; SpeciesList owns its species.
    TGenerationList Genotypes{*this};
    TGenerationList PreviousGenotypes{*this};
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

    const void* Owner() const { return owner_; }
    // Expires as the population goes: for an object bound to its events that may outlive it, so
    // that it unbinds them only from a population that is still there.
    std::weak_ptr<const void> Lifetime() const { return lifetime_; }
    // StartRun is executing: a stop request leaves the generation to finish, so Running alone
    // does not tell a host whether the genotypes are still in use.
    bool InRunLoop() const { return inRunLoop_; }

    // Makes RunCount runs (0 or less: until StopRun), each from a fresh initial population, and
    // returns when they are over. Does nothing when called from inside a run; an error ends the
    // run and is passed on. ResetMonitor clears the monitor's statistics and starts a new series:
    // ForgetEarlierRuns comes first, so the runs repeat those of a new population with the same
    // seed and settings, whatever ran before.
    void StartRun(int RunCount, bool ResetMonitor);
    // The next CreateInitialPopulation, once it has cleared the genotypes and species of earlier
    // runs, empties the gene pool, so that no gene of those runs is handed out again. Until then
    // the last run stays as it is (a start the host refuses changes nothing).
    void ForgetEarlierRuns();
    // Whether that is still to come (part of the pool's state, with GenePool's nodes).
    bool ForgettingEarlierRuns() const { return forgetPool_; }
    // Ends the series after the current generation and fires OnAfterRunStopped.
    void StopRun();
    // Continues the series whose state RestoreState read, from the generation it was saved
    // after, as StartRun would have gone on: no OnBeforeStartRun and no monitor reset, since
    // their effects are part of the saved state.
    void ResumeRun();
    // RestoreState has read a series that ResumeRun has not yet continued.
    bool ResumePending() const { return resumePending_; }

    // The whole run state: settings, series position, both generations, species, innovation
    // records and counters, the generator's and the gene pool's state and the monitor's
    // statistics. Saved between generations: from the monitor's GenerationDone or while no run
    // is in progress. Restoring replaces everything (not while a run is in progress) and fails
    // with EStateError, naming Source and the line, on text it cannot take; the population is
    // then left without genotypes and species.
    void SaveState(std::ostream& Stream) const;
    void RestoreState(std::istream& Stream, const std::string& Source);
    void SaveState(TStateWriter& Writer) const;
    void RestoreState(TStateReader& Reader);
    // Runs the current series asks for (0 or less: until stopped) and runs of it finished.
    int SeriesRunCount() const { return seriesRunCount_; }
    int SeriesRunsDone() const { return seriesRunsDone_; }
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

    // Speciation. FindSpecies gives the species Genotype belongs to under the current threshold,
    // or nullptr, and records a newly found one in the genotype.
    TSpecies* FindSpecies(TGenotype* Genotype);
    void Speciate();
    void PrepareSpecies();
    // Destroys every species and empties SpeciesList.
    void ClearSpecies();
    void AdjustMinSpeciesRelatedness();
    // The threshold AdjustMinSpeciesRelatedness sets.
    double AdjustedSpeciesRelatedness() const;
    // The species step of a generation under stSpecies.
    void ProcessSpecies();

    // Breeds Genotypes anew from the generation just evaluated, which becomes PreviousGenotypes.
    void Reproduce();
    void ReproduceSpecies();
    void SwapGenotypeLists();
    TGenotype* SelectParent(int Index, TGenotype* Exclude);
    TGenotype* SelectFitProp(const TGenotypeList& List, double Total);
    // The same draws and pick with Weights[i] standing for List[i]'s adjusted fitness, read once
    // by the caller for many draws: a draw then touches no genotype.
    TGenotype* SelectFitProp(const TGenotypeList& List, std::span<const double> Weights, double Total);
    TGenotype* SelectTournament(const TGenotypeList& List, int Size, const TGenotype* Exclude);
    TGenotype* SelectLocalTournament(int Index, const TGenotype* Exclude);
    // A child of two parents, the fitter one the mother, mutated as the crossover rules say.
    TGenotypePtr CrossoverChild(TGenotype* First, TGenotype* Second);

protected:
    void RunOnce();
    // The two halves of RunOnce: the initial population evaluated, then the generations after
    // it until an end condition holds.
    void BeginRun();
    void ContinueRun();

private:
    // The species step's halves as ProcessSpecies takes them: PrepareSpecies lays the new
    // representatives out in LayOut, which Speciate then matches against (nullptr: Speciate lays
    // them out itself).
    void PrepareSpecies(TRepresentativeLayouts* LayOut);
    void Speciate(const TRepresentativeLayouts* LaidOut);
    const TGeneLayouts* BredLayouts() const;

    // SaveState and RestoreState in one description (population_state.cpp).
    void DescribeState(TStateIO& IO);
    // Prepares the child for activation and hands it to Genotypes.
    void AppendChild(TGenotypePtr Child);
    // Frees a generation that failed half-built, so that no later clear meets a miscount.
    void AbandonGeneration();
    // Drops every species and the genotypes' references to them.
    void ForgetSpecies();
    TEvaluator& GenerationEvaluator();
    // Opens the evaluator's stream for the generation about to be bred, if it takes one, and
    // drops a stream still open.
    void BeginStream();
    void EndStream();
    // Task(0) ... Task(Count - 1), pure work on the genotypes: on the threaded evaluator's
    // threads when the last round's measured Work says it pays, else in order here.
    void ForEachGenotypeTask(size_t Count, const std::function<void(size_t)>& Task, std::chrono::nanoseconds& Work);

    // The loop of StartRun and ResumeRun; Resuming continues the restored run first.
    void RunLoop(const std::function<void()>& Series);
    void RunSeries(bool Resuming);

    void Report();

    const void* owner_;
    std::vector<std::pair<int, TGenerationReporter>> reporters_;
    int nextReporterId_ = 1;
    std::chrono::steady_clock::time_point runStart_ = std::chrono::steady_clock::now();
    std::shared_ptr<const void> lifetime_ = std::make_shared<char>();
    bool inRunLoop_ = false;
    bool resumePending_ = false;
    int seriesRunCount_ = 0;
    int seriesRunsDone_ = 0;
    bool forgetPool_ = false;
    bool speciesStepDone_ = false;  // the species describe the generation last evaluated
    std::unique_ptr<TEvaluator> evaluator_;
    TSerialEvaluator serialEvaluator_;
    std::unique_ptr<TThreadedEvaluator> threadedEvaluator_;  // kept across generations and runs
    std::vector<TFitnessOutcome> outcomes_;
    TEvaluator* stream_ = nullptr;  // takes the children as they are bred
    bool streamWanted_ = false;     // Reproduce opens the stream once the old genes are back
    std::chrono::nanoseconds clearWork_{0};  // the last freeing's counts of wired connections, summed over threads
    std::chrono::nanoseconds speciationWork_{0};  // the last speciation's matching, summed over threads
    // The matches MatchSpeciesAhead found for the generation under evaluation, of a type of the
    // species step's own.
    std::shared_ptr<void> speciesAhead_;
    std::vector<double> drawWeights_; // breeding's scratch: the adjusted fitness of a list it draws from
    std::chrono::nanoseconds stateWork_{0}; // the last saved state's genotypes, summed over threads
    // The children of the generation last bred, laid out as they were appended, while their genes
    // were fresh in the cache: its species step takes them instead of reading every gene again.
    // Only while nothing can have changed those genes: set by Reproduce, dropped by the step and by
    // whatever replaces or frees the generation.
    TGeneLayouts bredLayouts_;
    bool bredLaidOut_ = false;
    TRepresentativeLayouts representatives_; // the species step's, kept for their storage
};

} // namespace cladogen
