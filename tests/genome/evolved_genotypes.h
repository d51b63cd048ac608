// Genotypes as evolution leaves them, for tests that must hold for whatever a run can grow.
#pragma once

#include "core/random.h"
#include "evolution/population.h"
#include "genome/cache_handler.h"
#include "genome/genotype.h"
#include "genome/genotype_ptr.h"

#include <vector>

namespace cladogen {

// Which genotypes of which seeded run to keep.
struct TEvolvedSample {
    uint64_t Seed = 7;
    int PopulationSize = 40;
    int Generations = 12;
    // Every KeepEvery-th genotype of every KeepGenerationEvery-th generation (the last of each
    // such span).
    int KeepEvery = 4;
    int KeepGenerationEvery = 1;
};

// Copies, prepared for activation, of genotypes of a seeded population with three inputs and two
// outputs that grows hidden nodes, recurrent links and delays.
inline std::vector<TGenotypePtr> EvolvedGenotypes(TNEATPopulation& population, const TEvolvedSample& sample = {})
{
    RandSeed(sample.Seed);
    population.UseFitnessMonitor = false;
    population.PopulationSize = sample.PopulationSize;
    population.InputNodeCount = 3;
    population.OutputNodeCount = 2;
    population.GenerationsToRun = sample.Generations;
    population.TargetFitness = 1e9;
    population.MaxConnectionDelay = 2;
    population.ConnectionAddChance = 0.3;
    population.ConnectionSplitChance = 0.2;
    population.AllowRecurrentLinks = true;
    std::vector<TGenotypePtr> kept;
    population.OnCalculateFitness = [](TNEATPopulation&, TGenotype& genotype) {
        genotype.ResetValues();
        genotype.SetInputs({1, 0.5, -1});
        genotype.Iterate(3);
        return 2 + genotype.GetOutput(0) - genotype.GetOutput(1);
    };
    population.OnShowBestIndividual = [&kept, sample](TNEATPopulation& sender, TGenotype&, bool) {
        if (sender.Generation % sample.KeepGenerationEvery == sample.KeepGenerationEvery - 1)
            for (int i = 0; i < sender.Genotypes.Count(); i += sample.KeepEvery)
                kept.push_back(sender.Genotypes[i]->CloneInto(CacheHandler()));
        return 0.0;
    };
    population.StartRun(1, true);
    for (auto& genotype : kept)
        genotype->PreparePhenotype();
    return kept;
}

} // namespace cladogen
