// The published settings of a population, with their defaults: what the genome reads while it
// builds, mutates, compares and runs genotypes, and what the population reads for its run loop.
#pragma once

#include <cstdint>

namespace cladogen {
class TRandomGenerator;
}

namespace cladogen {

// A fixed underlying type, so that a stored ordinal outside the values is still a value and is
// reported as not implemented.
enum TSelectionType : int32_t { stFitProp = 0, stSpecies = 1, stTournament = 2, stLocalTournament = 3 };
enum TSpeciesFitnessMethod : int32_t { sfmAverageFitness = 0, sfmHighestFitness = 1 };

struct TPopulationSettings {
    // In declaration order.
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
    // Fails with "SurvivalThreshold must be above 0 and below 1" outside (0, 1), keeping the old value.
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
    // The sigmoid in double precision instead of extended: faster, and runs no longer repeat
    // those made without it.
    bool DoublePrecisionSigmoid = false;

    // A fresh weight in [-InitialWeightMagnitude, +InitialWeightMagnitude), drawn from Generator.
    double RandomWeight(TRandomGenerator& Generator) const;
    // A delay in 0 .. MaxConnectionDelay, drawn from Generator.
    int RandomDelay(TRandomGenerator& Generator) const;

private:
    double survivalThreshold_ = 0.4;
};

} // namespace cladogen
