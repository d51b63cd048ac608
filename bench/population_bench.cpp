// Building an initial population of 150 genotypes (3 inputs, 1 output), genes from the pool.
#include "core/random.h"
#include "evolution/population.h"

#include <benchmark/benchmark.h>

using namespace cladogen;

namespace {

void BM_CreateInitialPopulation(benchmark::State& state)
{
    TNEATPopulation population;
    population.UseFitnessMonitor = false;
    population.InputNodeCount = 3;
    population.OutputNodeCount = 1;
    population.PopulationSize = 150;
    RandSeed(1);
    for (auto _ : state) {
        population.CreateInitialPopulation();
        benchmark::DoNotOptimize(population.Genotypes.Count());
    }
}
BENCHMARK(BM_CreateInitialPopulation)->Unit(benchmark::kMicrosecond);

} // namespace
