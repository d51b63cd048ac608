// Evolving XOR at population 150 for a fixed number of generations (the run goes on after the
// target is reached), split into fitness evaluation, the rest of the evaluation step (best
// individual, species step) and reproduction. Counters are microseconds per generation.
#include "core/random.h"
#include "xor_fitness.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace cladogen;

namespace {

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration Duration)
{
    return std::chrono::duration<double, std::micro>(Duration).count();
}

void BM_EvolveXor(benchmark::State& state)
{
    const int generations = static_cast<int>(state.range(0));
    const auto selection = static_cast<TSelectionType>(state.range(1));
    Clock::duration fitness{};
    Clock::duration evaluation{};
    Clock::duration reproduction{};
    for (auto _ : state) {
        TNEATPopulation population;
        bench::TXorWorkload workload(population);
        population.SelectionType = selection;
        population.OnCalculateFitness = [&fitness, &workload](TNEATPopulation& p, TGenotype& g) {
            const auto start = Clock::now();
            const double value = workload.Fitness(p, g);
            fitness += Clock::now() - start;
            return value;
        };
        RandSeed(1);
        population.CreateInitialPopulation();
        population.EvaluateGeneration();
        for (int generation = 1; generation <= generations; ++generation) {
            ++population.Generation;
            population.PreviousBestFitness = population.BestIndividual->Fitness;
            const auto start = Clock::now();
            population.Reproduce();
            const auto bred = Clock::now();
            population.EvaluateGeneration();
            reproduction += bred - start;
            evaluation += Clock::now() - bred;
        }
        benchmark::DoNotOptimize(population.BestIndividual->Fitness);
    }
    // The initial generation's fitness is timed too; it is one generation in many.
    const double total = static_cast<double>(state.iterations()) * generations;
    state.counters["us_per_gen"] = (Microseconds(evaluation) + Microseconds(reproduction)) / total;
    state.counters["fitness_us"] = Microseconds(fitness) / total;
    state.counters["species_us"] = (Microseconds(evaluation) - Microseconds(fitness)) / total;
    state.counters["reproduce_us"] = Microseconds(reproduction) / total;
}
BENCHMARK(BM_EvolveXor)
    ->ArgNames({"generations", "selection"})
    ->Args({100, stSpecies})
    ->Args({100, stFitProp})
    ->Args({100, stTournament})
    ->Args({100, stLocalTournament})
    ->Unit(benchmark::kMillisecond);

} // namespace
