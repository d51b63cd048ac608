// Mutate, Crossover and CompatibilityDistance on grown genotypes of about 10 and 100 connections.
#include "core/random.h"
#include "evolution/population.h"
#include "genome/genotype.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace cladogen;

namespace {

// Genes go back to the pool, as the population does with discarded genotypes.
void Discard(TGenotype* genotype)
{
    genotype->ClearGenes();
    delete genotype;
}

// A minimal network grown by random new links and splits until it holds Connections links.
TGenotype* Grown(TNEATPopulation& population, int Connections)
{
    const int inputs = Connections >= 50 ? 10 : 3;
    const int outputs = Connections >= 50 ? 3 : 1;
    auto* genotype = new TGenotype(&population);
    genotype->CreateInitialNetwork(inputs, outputs);
    population.NextNodeId = genotype->Nodes.Count();
    population.NextInnovation = genotype->Connects.Count();
    while (genotype->Connects.Count() < Connections) {
        if (Random() < 0.5)
            genotype->AddRandomConnection();
        else if (TConnect* connect = genotype->GetRandomConnect())
            connect->MutateSplit();
    }
    population.NewConnects.Clear();
    population.SplitInnovations.clear();
    genotype->PreparePhenotype();
    return genotype;
}

// A relative of Base: the same genes with a few structural changes and perturbed weights.
TGenotype* Relative(TNEATPopulation& population, const TGenotype& Base)
{
    TGenotype* other = Base.Clone().release();
    for (int i = 0; i < 3; ++i) {
        other->AddRandomConnection();
        if (TConnect* connect = other->GetRandomConnect())
            connect->MutateSplit();
    }
    for (TConnect* connect : other->Connects)
        connect->MutateWeight();
    population.NewConnects.Clear();
    population.SplitInnovations.clear();
    return other;
}

void SetUp(TNEATPopulation& population)
{
    population.UseFitnessMonitor = false;
    population.AllowRecurrentLinks = false;
    RandSeed(1);
}

// Each pass mutates one copy of a batch once, as a reproduction does; the batch is rebuilt,
// and the bookkeeping emptied, off the clock when every copy has had its turn.
void RunMutate(benchmark::State& state, TNEATPopulation& population)
{
    constexpr int batch = 64;
    TGenotype* base = Grown(population, static_cast<int>(state.range(0)));
    std::vector<TGenotype*> copies;
    auto rebuild = [&] {
        for (TGenotype* copy : copies)
            Discard(copy);
        copies.clear();
        population.NewConnects.Clear();
        population.SplitInnovations.clear();
        for (int i = 0; i < batch; ++i)
            copies.push_back(base->Clone().release());
    };
    rebuild();
    int next = 0;
    for (auto _ : state) {
        if (next == batch) {
            state.PauseTiming();
            rebuild();
            next = 0;
            state.ResumeTiming();
        }
        copies[static_cast<size_t>(next++)]->Mutate();
    }
    state.counters["connections"] = base->Connects.Count();
    for (TGenotype* copy : copies)
        Discard(copy);
    population.NewConnects.Clear();
    Discard(base);
}

void BM_Mutate(benchmark::State& state)
{
    TNEATPopulation population;
    SetUp(population);
    RunMutate(state, population);
}
BENCHMARK(BM_Mutate)->Arg(10)->Arg(100);

// Every mutation structural: half new links, the rest splits.
void BM_MutateStructural(benchmark::State& state)
{
    TNEATPopulation population;
    SetUp(population);
    population.ConnectionAddChance = 0.5;
    population.ConnectionSplitChance = 1;
    RunMutate(state, population);
}
BENCHMARK(BM_MutateStructural)->Arg(10)->Arg(100);

// A child filled from two parents and discarded again, its genes through the pool.
void BM_Crossover(benchmark::State& state)
{
    TNEATPopulation population;
    SetUp(population);
    TGenotype* mother = Grown(population, static_cast<int>(state.range(0)));
    TGenotype* father = Relative(population, *mother);
    for (auto _ : state) {
        auto* child = new TGenotype(&population);
        child->Crossover(mother, father);
        benchmark::DoNotOptimize(child->Connects.Count());
        Discard(child);
    }
    state.counters["connections"] = mother->Connects.Count();
    Discard(father);
    Discard(mother);
}
BENCHMARK(BM_Crossover)->Arg(10)->Arg(100);

void BM_CompatibilityDistance(benchmark::State& state)
{
    TNEATPopulation population;
    SetUp(population);
    TGenotype* a = Grown(population, static_cast<int>(state.range(0)));
    TGenotype* b = Relative(population, *a);
    for (auto _ : state)
        benchmark::DoNotOptimize(a->CompatibilityDistance(*b));
    state.counters["connections"] = a->Connects.Count();
    state.counters["distance"] = a->CompatibilityDistance(*b);
    Discard(b);
    Discard(a);
}
BENCHMARK(BM_CompatibilityDistance)->Arg(10)->Arg(100);

} // namespace
