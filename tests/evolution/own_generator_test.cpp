#include "core/random.h"
#include "evolution/population.h"
#include "genome/genotype.h"
#include "genome/transfer_function.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace cladogen;

namespace {

// A run that draws in every way a population can: crossover, mutation of every kind, delays,
// two transfer functions, species.
void Configure(TNEATPopulation& p, std::string& Trace)
{
    p.UseFitnessMonitor = false;
    p.PopulationSize = 40;
    p.InputNodeCount = 2;
    p.GenerationsToRun = 12;
    p.TargetFitness = 1e9;
    p.MaxConnectionDelay = 2;
    p.ConnectionSplitChance = 0.2;
    p.ConnectionAddChance = 0.2;
    p.OnCalculateFitness = [](TNEATPopulation&, TGenotype& g) {
        g.ResetValues();
        g.SetInputs({1.0, -0.5});
        g.Iterate(2);
        const double first = g.GetOutput(0);
        g.SetInputs({-1.0, 0.5});
        g.Iterate(2);
        return 2 + first - g.GetOutput(0);
    };
    p.OnShowBestIndividual = [&Trace](TNEATPopulation& population, TGenotype& best, bool) {
        Trace += std::to_string(population.Generation) + " " + RoundTripText(best.Fitness) + " " +
                 std::to_string(best.Size()) + " " + std::to_string(population.NextInnovation) + " " +
                 std::to_string(population.LivingSpeciesCount) + "\n";
        return 0.0;
    };
}

std::string RunAlone(uint64_t Seed, bool Own, TSelectionType Selection)
{
    std::string trace;
    TNEATPopulation population;
    Configure(population, trace);
    population.SelectionType = Selection;
    if (Own)
        population.UseOwnGenerator(Seed);
    else
        RandSeed(Seed);
    population.StartRun(2, true);
    return trace;
}

class OwnGeneratorTest : public testing::TestWithParam<TSelectionType> {
protected:
    void SetUp() override { AllowGaussian(true); }
    void TearDown() override { AllowGaussian(false); }
};

// Two populations run interleaved (the second inside a generation of the first, while the
// process-wide generator is drawn from and reseeded meanwhile) each give the run they give alone.
TEST_P(OwnGeneratorTest, InterleavedPopulationsEachGiveTheirRunAlone)
{
    const std::string aloneA = RunAlone(1, true, GetParam());
    const std::string aloneB = RunAlone(2, true, GetParam());
    ASSERT_NE(aloneA, aloneB);
    // With the process-wide generator and the same seed, the run is the same as with its own.
    EXPECT_EQ(RunAlone(1, false, GetParam()), aloneA);

    for (const bool own : {true, false}) {
        std::string traceA;
        std::string traceB;
        TNEATPopulation a;
        TNEATPopulation b;
        Configure(a, traceA);
        Configure(b, traceB);
        a.SelectionType = b.SelectionType = GetParam();
        const auto showA = a.OnShowBestIndividual;
        a.OnShowBestIndividual = [&](TNEATPopulation& p, TGenotype& g, bool different) {
            if (p.Generation == 3 && traceB.empty()) {
                RandSeed(99);
                b.StartRun(2, true);
                Random();
            }
            return showA(p, g, different);
        };
        if (own) {
            a.UseOwnGenerator(1);
            b.UseOwnGenerator(2);
        } else {
            RandSeed(1);
        }
        a.StartRun(2, true);
        if (own) {
            EXPECT_EQ(traceA, aloneA);
            EXPECT_EQ(traceB, aloneB);
        } else {
            // Sharing the generator, the first run is thrown off: what the option is for.
            EXPECT_NE(traceA, aloneA);
        }
    }
}

// On threads of their own at once, too.
TEST_P(OwnGeneratorTest, PopulationsOnTwoThreadsEachGiveTheirRunAlone)
{
    const std::string aloneA = RunAlone(1, true, GetParam());
    const std::string aloneB = RunAlone(2, true, GetParam());
    std::string traces[2];
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&traces, i] {
            TNEATPopulation population;
            Configure(population, traces[i]);
            population.SelectionType = GetParam();
            population.UseOwnGenerator(static_cast<uint64_t>(i + 1));
            population.StartRun(2, true);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(traces[0], aloneA);
    EXPECT_EQ(traces[1], aloneB);
}

INSTANTIATE_TEST_SUITE_P(Selections, OwnGeneratorTest,
                         testing::Values(stSpecies, stFitProp, stTournament, stLocalTournament));

TEST(OwnGeneratorOption, ReseedsAndGoesBack)
{
    TNEATPopulation population;
    EXPECT_FALSE(population.OwnsGenerator());
    EXPECT_EQ(&population.Generator(), &DefaultRandomGenerator());
    population.UseOwnGenerator(4);
    EXPECT_TRUE(population.OwnsGenerator());
    const double first = population.Generator().Random();
    population.UseOwnGenerator(4);
    EXPECT_EQ(population.Generator().Random(), first);
    population.UseProcessGenerator();
    EXPECT_EQ(&population.Generator(), &DefaultRandomGenerator());
}

} // namespace
