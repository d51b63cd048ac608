// One navigator fitness evaluation, nothing drawn: a network that survives every step of all six
// worlds (7250 steps, the longest an evaluation can take) sensing, thinking and moving.
#include "core/canvas.h"
#include "core/lines.h"
#include "genome/cache_handler.h"
#include "genome/genotype.h"
#include "genome/transfer_function.h"
#include "navigator/navigator.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace cladogen;

namespace {

// One row of SurvivorLinks. Tail and Head are node ids as Survivor hands them out: 0 to 5 for
// inputs, 6 and 7 for outputs. A row's place in the table becomes its innovation number, so
// reordering rows renumbers the genes.
struct TLink {
    int32_t Tail;
    int32_t Head;
    double Weight;
    int32_t Delay;
};

// A minimal network (bias and five sensors straight to two sigmoid outputs) found among the
// initial genotypes of a seeded run; it follows the corridors to their far ends.
constexpr TLink SurvivorLinks[] = {
    {0, 6, 0.27168844622398858, 0},  {1, 6, 0.032026687173803303, 0}, {2, 6, -0.21444148579414612, 0},
    {3, 6, 0.97952940003283695, 1},  {4, 6, 0.79744065865067792, 0},  {5, 6, -0.39837991474574763, 1},
    {0, 7, 0.42469167479808756, 1},  {1, 7, 0.20789678208216755, 0},  {2, 7, -0.43672086241170738, 1},
    {3, 7, -0.81837642168647595, 0}, {4, 7, 0.90664142201847286, 0},  {5, 7, 0.8657325981473325, 1},
};

// Builds the network gene by gene from the table, with nodes and connects drawn from CacheHandler.
// The caller owns the genotype and calls ClearGenes on it before letting it go, on the error path
// too.
std::unique_ptr<TGenotype> Survivor(TNEATPopulation& population)
{
    auto genotype = std::make_unique<TGenotype>(&population);
    TTransferFunction* sigmoid = TransferFunctionList()->Objects(0);
    for (int32_t id = 0; id < 8; ++id) {
        TNode* node = CacheHandler().GetNode(genotype.get());
        node->Id = id;
        // The split at id 6 has to agree with the heads in SurvivorLinks: ids 0 to 5 sit at
        // position 0, ids 6 and 7 at position 100.
        node->IsInput = id < 6;
        node->IsOutput = id >= 6;
        node->Position = id < 6 ? 0 : 100;
        node->TransferFunction = sigmoid;
        genotype->Nodes.Add(node);
    }
    int32_t innovation = 0;
    for (const TLink& link : SurvivorLinks) {
        TConnect* connect = CacheHandler().GetConnect(genotype.get());
        connect->TailId = link.Tail;
        connect->HeadId = link.Head;
        connect->Weight = link.Weight;
        connect->Enabled = true;
        connect->Innovation = innovation++;
        connect->SetDelay(link.Delay);
        genotype->Connects.Add(connect);
    }
    genotype->Depth = 2;
    // Comes last, when the nodes, the connects and Depth are all in place.
    genotype->PreparePhenotype();
    return genotype;
}

void BM_NavigatorEvaluateWorlds(benchmark::State& state)
{
    TRecordingCanvas image(185, 273);
    TVectorLines memo1;
    TVectorLines memo2;
    TNEATPopulation population;
    TNavigator navigator(population, image, memo1, memo2);
    navigator.NEATPopulation.UseFitnessMonitor = false;
    auto genotype = Survivor(navigator.NEATPopulation);
    // Checked once before timing: a network that died early would run fewer steps than the
    // StepLimit sum below assumes, and ns_per_step would come out too low.
    if (navigator.EvaluateWorlds(*genotype, false) != 10) {
        state.SkipWithError("the survivor no longer survives every world");
        genotype->ClearGenes();
        return;
    }
    double steps = 0;
    for (const TObstacleWorld* world : navigator.Worlds)
        steps += world->StepLimit;
    for (auto _ : state)
        benchmark::DoNotOptimize(navigator.EvaluateWorlds(*genotype, false));
    state.counters["steps"] = steps;
    // A rate divides the total steps by the elapsed time, and kInvert turns that into seconds per
    // step. For example, 1000 iterations of 7250 steps in 0.725 s give 1e-7, shown as 100n.
    state.counters["ns_per_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * steps,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    genotype->ClearGenes();
}
BENCHMARK(BM_NavigatorEvaluateWorlds)->Unit(benchmark::kMicrosecond);

} // namespace
