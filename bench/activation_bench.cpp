// Iterate on layered networks of about 10, 100 and 1000 connections.
#include "core/random.h"
#include "evolution/population.h"
#include "genome/cache_handler.h"
#include "genome/genotype.h"
#include "genome/network.h"

#include <array>
#include <benchmark/benchmark.h>
#include <memory>

using namespace cladogen;

namespace {

// Inputs fully connected to one hidden layer, the hidden layer fully connected to the outputs.
std::unique_ptr<TGenotype> LayeredNetwork(TNEATPopulation& population, int inputs, int hidden, int outputs)
{
    auto genotype = std::make_unique<TGenotype>(&population);
    int32_t id = 0;
    // Ids follow the order of the calls: with 5 inputs, 5 outputs and 10 hidden nodes, inputs get
    // 0 to 4, outputs 5 to 9 and hidden nodes 10 to 19.
    auto addNode = [&](bool input, bool output, double position) {
        TNode* node = CacheHandler().GetNode(genotype.get());
        node->Id = id++;
        node->IsInput = input;
        node->IsOutput = output;
        node->Position = position;
        genotype->Nodes.Add(node);
        return node->Id;
    };
    std::vector<int32_t> in, mid, out;
    for (int i = 0; i < inputs; ++i)
        in.push_back(addNode(true, false, 0));
    for (int i = 0; i < outputs; ++i)
        out.push_back(addNode(false, true, 100));
    for (int i = 0; i < hidden; ++i)
        mid.push_back(addNode(false, false, 50));
    int32_t innovation = 0;
    auto link = [&](int32_t tail, int32_t head) {
        TConnect* connect = CacheHandler().GetConnect(genotype.get());
        connect->TailId = tail;
        connect->HeadId = head;
        // Stretches the draw around zero, so 0.25 becomes -0.5 and 0.75 becomes 0.5.
        connect->Weight = 2 * Random() - 1;
        connect->Enabled = true;
        connect->Innovation = innovation++;
        genotype->Connects.Add(connect);
    };
    // Links are added head by head, so the links into one node have consecutive innovations. With
    // 10 hidden nodes these loops use 0 to 49 and the next pair 50 to 99.
    for (int32_t h : mid)
        for (int32_t i : in)
            link(i, h);
    for (int32_t o : out)
        for (int32_t h : mid)
            link(h, o);
    // Both counters now stand one past the last number used here, 20 and 100 in that example, so
    // numbers taken from them do not repeat these.
    population.NextNodeId = id;
    population.NextInnovation = innovation;
    genotype->Depth = 3;
    genotype->PreparePhenotype();
    return genotype;
}

void BM_Iterate(benchmark::State& state)
{
    const int hidden = static_cast<int>(state.range(0));
    TNEATPopulation population;
    population.UseFitnessMonitor = false;
    // Must come before the network is built, since the link weights are drawn from Random().
    RandSeed(1);
    auto genotype = LayeredNetwork(population, 5, hidden, 5);
    const int connections = genotype->Connects.Count();
    for (int i = 0; i < 5; ++i)
        genotype->SetInput(i, 0.1 * i);
    for (auto _ : state) {
        genotype->Iterate(1);
        benchmark::DoNotOptimize(genotype->GetOutput(0));
    }
    state.counters["connections"] = connections;
    // Rate and invert together give elapsed seconds divided by this product: 1000 iterations over
    // 100 connections in 0.0002 s give 2e-9, which is 2 ns per connection.
    state.counters["ns_per_connection"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * connections,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    genotype->ClearGenes();
}
// 5 x h + h x 5 connections: 10, 100 and 1000.
BENCHMARK(BM_Iterate)->Arg(1)->Arg(10)->Arg(100);

// The same networks as a standalone network, inputs set and outputs read through its spans:
// what a deployed champion costs next to the genotype's own pass above.
void BM_NetworkActivate(benchmark::State& state)
{
    const int hidden = static_cast<int>(state.range(0));
    TNEATPopulation population;
    population.UseFitnessMonitor = false;
    RandSeed(1);
    auto genotype = LayeredNetwork(population, 5, hidden, 5);
    const int connections = genotype->Connects.Count();
    // Built while the genotype still has its genes; the count above is likewise read before
    // ClearGenes, and the timed loop uses the network alone.
    TNetwork network(*genotype, 1);
    genotype->ClearGenes();
    // The same values that BM_Iterate sets as 0.1 * i, so both benchmarks compute on equal inputs.
    const std::array<double, 5> inputs{0, 0.1, 0.2, 0.3, 0.4};
    std::array<double, 5> outputs{};
    for (auto _ : state) {
        network.Activate(inputs, outputs);
        benchmark::DoNotOptimize(outputs[0]);
    }
    state.counters["connections"] = connections;
    state.counters["ns_per_connection"] = benchmark::Counter(static_cast<double>(state.iterations()) * connections,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NetworkActivate)->Arg(1)->Arg(10)->Arg(100);

} // namespace
