// One life of the ant on the shipped trail under a network of the initial population: the cost
// of a single fitness evaluation in Trailwise.
#include "ant/trailwise.h"
#include "core/random.h"
#include "evolution/population.h"
#include "genome/genotype.h"

#include <benchmark/benchmark.h>

using namespace cladogen;

namespace {

void BM_Simulate(benchmark::State& state)
{
    TNEATPopulation population;
    population.UseFitnessMonitor = false;
    TTrailwise trailwise(population, TRAILWISE_DATA_DIR "/santafe.txt");
    if (!trailwise.LoadTrail()) {
        state.SkipWithError(trailwise.TrailError.c_str());
        return;
    }
    ApplySettings(population, ReadSettingRows(trailwise.Settings));
    population.PopulationSize = 1;
    RandSeed(1);
    population.CreateInitialPopulation();
    TGenotype& genotype = *population.Genotypes[0];
    for (auto _ : state)
        benchmark::DoNotOptimize(trailwise.Simulate(genotype, false));
    state.counters["steps"] = trailwise.Ant.Steps;
}
BENCHMARK(BM_Simulate)->Unit(benchmark::kMicrosecond);

} // namespace
