// What the monitor costs a run: the core monitor's work per generation, and drawing a champion.
#include "evolution/population.h"
#include "genome/cache_handler.h"
#include "genome/genotype.h"
#include "monitor/draw_genotype.h"
#include "monitor/fitness_monitor.h"
#include "monitor/svg_canvas.h"

#include <benchmark/benchmark.h>

using namespace cladogen;

namespace {

// One generation report of the headless monitor for a population of 150, champion unchanged.
void BM_GenerationDone(benchmark::State& state)
{
    TNEATPopulation population;
    population.InputNodeCount = 3;
    population.TargetFitness = 1e9;
    population.GenerationsToRun = 1 << 30;
    population.CreateInitialPopulation();
    population.BestIndividual = population.Genotypes[0];
    population.Generation = 1;
    population.PreviousBestFitness = population.BestIndividual->Fitness;
    TFitnessMonitor monitor;
    monitor.Population = &population;
    for (auto _ : state)
        monitor.GenerationDone();
}
BENCHMARK(BM_GenerationDone);

// Layout and painting of a network of n inputs, n hidden nodes and one output on an SVG canvas.
void BM_DrawGenotype(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    TNEATPopulation population;
    TGenotype genotype(&population);
    genotype.CreateInitialNetwork(n, 1);
    int32_t innovation = genotype.Connects.Count();
    for (int i = 0; i < n; ++i) {
        const int id = genotype.AddNode(genotype.Nodes.Count());
        genotype.FindNode(id)->Position = 50;
        for (int tail = 0; tail < n; ++tail) {
            TConnect* connect = CacheHandler().GetConnect(&genotype);
            connect->TailId = tail;
            connect->HeadId = id;
            connect->Weight = 0.5;
            connect->Enabled = true;
            connect->Innovation = innovation++;
            genotype.Connects.Add(connect);
        }
    }
    genotype.Depth = 3;
    for (auto _ : state) {
        TSvgCanvas canvas(401, 321);
        DrawGenotype(genotype, canvas, true, true, true);
        benchmark::DoNotOptimize(canvas);
    }
    state.counters["connections"] = genotype.Connects.Count();
    genotype.ClearGenes();
}
BENCHMARK(BM_DrawGenotype)->Arg(3)->Arg(10)->Arg(30);

} // namespace
