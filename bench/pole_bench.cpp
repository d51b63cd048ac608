// The pole balancer: raw double-pole simulation steps, network-controlled steps (the cost of the
// 100 000-step champion test) and one fitness evaluation of a genotype.
#include "core/lines.h"
#include "core/random.h"
#include "evolution/population.h"
#include "genome/genotype.h"
#include "pole/label.h"
#include "pole/pole_balancer.h"
#include "pole/teeterix.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace cladogen;

namespace {

// Steps in one benchmark iteration. SetItemsProcessed multiplies by it, so items per second reads
// as steps per second.
constexpr int kSteps = 100000;

// Bang-bang pushing; the cart restarts whenever the poles fall.
void BM_DoublePoleSteps(benchmark::State& state)
{
    TGPTeeterix cart(true);
    cart.Reset();
    float force = 10;
    for (auto _ : state) {
        for (int i = 0; i < kSteps; ++i) {
            cart.Step(force);
            if (cart.Failed()) {
                cart.Reset();
                // The push keeps its direction until the poles fall, then reverses, so successive
                // attempts alternate between +10 and -10.
                force = -force;
            }
        }
        benchmark::DoNotOptimize(cart.State);
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_DoublePoleSteps)->Unit(benchmark::kMillisecond);

// Setup shared by the benchmarks that need networks. Member order matters: the population and the
// labels are constructed before the balancer that is given them, and the genotypes, declared last,
// are destroyed before the population they point to.
struct TBalancerFixture {
    TBalancerFixture()
    {
        // Seeded before any network is created, so what they draw from the process-wide generator
        // repeats from run to run.
        RandSeed(1);
        balancer.Action_NoDraw.SetChecked(true);
        population.UseFitnessMonitor = false;
        for (int i = 0; i < population.PopulationSize; ++i) {
            auto genotype = std::make_unique<TGenotype>(&population);
            genotype->CreateInitialNetwork(population.InputNodeCount, population.OutputNodeCount);
            genotype->PreparePhenotype();
            genotypes.push_back(std::move(genotype));
        }
    }
    ~TBalancerFixture()
    {
        // Runs in the destructor body, while every member, the population included, is still
        // alive.
        for (auto& genotype : genotypes)
            genotype->ClearGenes();
    }

    TNEATPopulation population;
    TTextLabel time, generation, fitness, description;
    TVectorLines individual, info;
    TPoleBalancer balancer{population, TPoleBalancerView{time, generation, fitness, description, individual, info}};
    std::vector<std::unique_ptr<TGenotype>> genotypes;
};

// The network chooses every force (GetAction + Step), as in the long champion test.
void BM_NetworkControlledSteps(benchmark::State& state)
{
    TBalancerFixture fixture;
    TGPTeeterix& cart = *fixture.balancer.Cart;
    // The cart only borrows the genotype; the fixture keeps ownership and outlives the loop.
    cart.Genotype = fixture.genotypes[0].get();
    cart.Reset();
    for (auto _ : state) {
        for (int i = 0; i < kSteps; ++i) {
            cart.Step(cart.GetAction() * cart.ForceMagnitude);
            // Restarting at once keeps every iteration at kSteps steps, however soon this
            // untrained network drops the poles.
            if (cart.Failed())
                cart.Reset();
        }
        benchmark::DoNotOptimize(cart.State);
    }
    state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_NetworkControlledSteps)->Unit(benchmark::kMillisecond);

// One fitness evaluation, cycling through the 150 genotypes of an initial population.
void BM_EvaluateInitialGenotype(benchmark::State& state)
{
    TBalancerFixture fixture;
    size_t next = 0;
    int64_t steps = 0;
    for (auto _ : state) {
        TGenotype& genotype = *fixture.genotypes[next];
        // Wraps to the first genotype after the last: with 150 of them, index 149 is followed by
        // 150 % 150 = 0.
        next = (next + 1) % fixture.genotypes.size();
        benchmark::DoNotOptimize(fixture.balancer.CalculateFitness(fixture.population, genotype));
        // Tag is read after CalculateFitness and summed as the steps of that evaluation. The
        // counter reports the mean, which tells whether a change in time comes from longer
        // balancing or from slower steps.
        steps += genotype.Tag;
    }
    state.counters["steps"] = benchmark::Counter(static_cast<double>(steps) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_EvaluateInitialGenotype)->Unit(benchmark::kMicrosecond);

// One fitness evaluation that balances the whole 1000 steps: the worst case of a generation.
class TSteadyCart : public TGPTeeterix {
public:
    TSteadyCart() : TGPTeeterix(true) { WithVelocities = true; }
    // Does the full work of a real step, then overwrites the outcome with one fixed State.
    // Whatever the force, the next step starts from the same place, so the poles never drift
    // towards a fall while the simulation cost stays in the measurement.
    void Step(float Force) override
    {
        TGPTeeterix::Step(Force);
        State = {0, 0, 0.0785394f, 0, 0, 0};
    }
};

void BM_EvaluateFullRun(benchmark::State& state)
{
    TBalancerFixture fixture;
    // A second balancer, given the steady cart in place of its default one. It shares the
    // fixture's population and labels, and being declared after the fixture it is destroyed first.
    TPoleBalancer balancer(fixture.population,
                           TPoleBalancerView{fixture.time, fixture.generation, fixture.fitness, fixture.description,
                                             fixture.individual, fixture.info},
                           std::make_unique<TSteadyCart>());
    // Any genotype would do, since its pushes have no effect on the State a step ends with.
    TGenotype& genotype = *fixture.genotypes[0];
    for (auto _ : state)
        benchmark::DoNotOptimize(balancer.CalculateFitness(fixture.population, genotype));
}
BENCHMARK(BM_EvaluateFullRun)->Unit(benchmark::kMicrosecond);

} // namespace
