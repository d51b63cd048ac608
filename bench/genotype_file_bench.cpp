// Reading ".TALMO" lines of n nodes and n genes listed in descending order, the worst order for
// sorted insertion: the reader should stay n log n.
#include "core/format.h"
#include "evolution/population.h"
#include "genome/genotype.h"

#include <benchmark/benchmark.h>

using namespace cladogen;

namespace {

void BM_ReadTalmoLinesDescending(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<std::string> lines;
    for (int id = n - 1; id >= 0; --id)
        lines.push_back(Format("node %d 0 0 0", {id}));
    for (int innovation = n - 1; innovation >= 0; --innovation)
        lines.push_back(Format("gene 0 %d %d 0.5 0 %d 0 1", {innovation, (innovation + 1) % n, innovation}));
    TNEATPopulation population;
    population.UseFitnessMonitor = false;
    TGenotype genotype(&population);
    for (auto _ : state) {
        genotype.ReadTalmoLines(lines);
        benchmark::DoNotOptimize(genotype.Nodes.Count());
    }
    state.SetComplexityN(n);
    genotype.ClearGenes();
}
BENCHMARK(BM_ReadTalmoLinesDescending)->RangeMultiplier(10)->Range(100, 100000)->Complexity();

} // namespace
