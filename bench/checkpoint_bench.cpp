// What a checkpoint costs against the generation it follows: saving and restoring the whole state
// of Paritex's population after 30 generations, and, as the reference, breeding and evaluating
// one generation of that population.
#include "core/random.h"
#include "evolution/population.h"
#include "xor_fitness.h"

#include <benchmark/benchmark.h>

#include <sstream>

using namespace cladogen;

namespace {

// A population grown for 30 generations, its state just evaluated.
struct TGrown {
    TNEATPopulation Population;
    bench::TXorWorkload Workload{Population};

    TGrown()
    {
        Population.OnCalculateFitness = [this](TNEATPopulation& p, TGenotype& g) { return Workload.Fitness(p, g); };
        Population.TargetFitness = 1e9;
        Population.GenerationsToRun = 30;
        RandSeed(1);
        Population.StartRun(1, true);
    }
};

void BM_CheckpointReferenceGeneration(benchmark::State& state)
{
    TGrown grown;
    for (auto _ : state) {
        ++grown.Population.Generation;
        grown.Population.PreviousBestFitness = grown.Population.BestIndividual->Fitness;
        grown.Population.Reproduce();
        grown.Population.EvaluateGeneration();
    }
}
BENCHMARK(BM_CheckpointReferenceGeneration)->Unit(benchmark::kMicrosecond);

void BM_CheckpointSaveState(benchmark::State& state)
{
    TGrown grown;
    size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream text;
        grown.Population.SaveState(text);
        bytes = text.str().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CheckpointSaveState)->Unit(benchmark::kMicrosecond);

void BM_CheckpointRestoreState(benchmark::State& state)
{
    TGrown grown;
    std::ostringstream saved;
    grown.Population.SaveState(saved);
    const std::string text = saved.str();
    TGrown into;
    for (auto _ : state) {
        std::istringstream in(text);
        into.Population.RestoreState(in, "state");
    }
}
BENCHMARK(BM_CheckpointRestoreState)->Unit(benchmark::kMicrosecond);

} // namespace
