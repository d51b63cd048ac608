#include "core/errors.h"
#include "core/random.h"
#include "core/state_stream.h"
#include "evolution/population.h"
#include "genome/connect.h"
#include "genome/genotype.h"
#include "genome/transfer_function.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

using namespace cladogen;

namespace {

struct THalt {};

// A population that grows hidden nodes of both functions, delays and recurrent links, so that
// what the gene pool holds and every counter show in the runs. Trace gets a line per generation.
void Configure(TNEATPopulation& p, std::string& Trace)
{
    p.UseFitnessMonitor = false;
    p.PopulationSize = 30;
    p.InputNodeCount = 2;
    p.GenerationsToRun = 10;
    p.TargetFitness = 1e9;
    p.MaxConnectionDelay = 2;
    p.AllowRecurrentLinks = true;
    p.ActivationIterations = 2;
    p.ConnectionSplitChance = 0.3;
    p.ConnectionAddChance = 0.3;
    p.OnCalculateFitness = [](TNEATPopulation&, TGenotype& g) {
        g.ResetValues();
        g.SetInput(0, 1.0);
        g.SetInput(1, 0.25);
        g.Iterate(-1);
        return 1 + g.GetOutput(0);
    };
    p.OnShowBestIndividual = [&Trace](TNEATPopulation& population, TGenotype& best, bool) {
        Trace += std::to_string(population.Generation) + " " + RealToken(best.Fitness) + " " +
                 std::to_string(population.NextInnovation) + " " + std::to_string(population.NextNodeId) + " " +
                 std::to_string(population.SpeciesList.Count()) + " " + RealToken(population.MinSpeciesRelatedness) +
                 "\n";
        return 0.0;
    };
}

class PopulationStateTest : public testing::Test {
protected:
    void SetUp() override { AllowGaussian(true); }
    void TearDown() override { AllowGaussian(false); }
};

// Runs a series of two runs in one go, and again saved at generation Stop of the series (counted
// over both runs) and continued by a new population; the traces must be equal.
void ExpectResumedRunEqualsTheOneInOneGo(int Stop, const std::function<void(TNEATPopulation&)>& Adjust)
{
    SCOPED_TRACE(Stop);
    std::string expected;
    {
        TNEATPopulation reference;
        Configure(reference, expected);
        Adjust(reference);
        RandSeed(5);
        reference.StartRun(2, true);
    }
    std::string trace;
    std::stringstream state;
    {
        TNEATPopulation halted;
        Configure(halted, trace);
        Adjust(halted);
        int shown = 0;
        const auto show = halted.OnShowBestIndividual;
        halted.OnShowBestIndividual = [&](TNEATPopulation& p, TGenotype& g, bool different) {
            show(p, g, different);
            if (shown++ == Stop) {
                p.SaveState(state);
                throw THalt{};
            }
            return 0.0;
        };
        RandSeed(5);
        EXPECT_THROW(halted.StartRun(2, true), THalt);
    }
    TNEATPopulation resumed;
    Configure(resumed, trace);
    Adjust(resumed);
    RandSeed(12345);
    resumed.RestoreState(state, "state");
    EXPECT_TRUE(resumed.ResumePending());
    // Saved again at once, nothing read is lost or added.
    std::ostringstream again;
    resumed.SaveState(again);
    EXPECT_EQ(again.str(), state.str());
    EXPECT_EQ(resumed.SeriesRunCount(), 2);
    int ended = 0;
    resumed.OnRunEnded = [&](TNEATPopulation& p) { ended += p.InRunLoop() ? 100 : 1; };
    resumed.ResumeRun();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(resumed.ResumePending());
    EXPECT_EQ(resumed.SeriesRunsDone(), 2);
    EXPECT_EQ(trace, expected);
}

TEST_F(PopulationStateTest, RestoredStateContinuesTheRunBitForBit)
{
    // Generation 0, mid-run, the first run's last generation (between the two runs), and the
    // last generation of the series.
    for (int stop : {0, 4, 10, 21})
        ExpectResumedRunEqualsTheOneInOneGo(stop, [](TNEATPopulation&) {});
}

TEST_F(PopulationStateTest, AnInfiniteFitnessIsKept)
{
    // The first genotype of generation 3 scores without limit and wins the run there.
    const auto infinite = [](TNEATPopulation& p) {
        const auto fitness = p.OnCalculateFitness;
        p.OnCalculateFitness = [fitness](TNEATPopulation& population, TGenotype& g) {
            const double value = fitness(population, g);
            return population.Generation == 3 && &g == population.Genotypes[0]
                       ? std::numeric_limits<double>::infinity()
                       : value;
        };
    };
    ExpectResumedRunEqualsTheOneInOneGo(3, infinite);
}

TEST_F(PopulationStateTest, StateThatCannotBeRestoredLeavesAnEmptyPopulation)
{
    std::string trace;
    std::stringstream state;
    {
        TNEATPopulation saved;
        Configure(saved, trace);
        RandSeed(5);
        saved.StartRun(1, true);
        saved.SaveState(state);
    }
    TNEATPopulation population;
    Configure(population, trace);
    std::istringstream garbage("run,generation\n");
    try {
        population.RestoreState(garbage, "garbage.txt");
        ADD_FAILURE() << "restored";
    } catch (const EStateError& error) {
        EXPECT_STREQ(error.what(), "garbage.txt: line 1: 'population-state' expected, found 'run,generation'");
    }
    EXPECT_FALSE(population.ResumePending());
    try {
        population.ResumeRun();
        ADD_FAILURE() << "resumed";
    } catch (const EAssertionFailed& error) {
        EXPECT_STREQ(error.what(), "There is no restored run to resume!");
    }

    // Restored once, then a state saved where the Gaussian was registered and now is not.
    std::istringstream copy(state.str());
    population.RestoreState(copy, "state");
    EXPECT_EQ(population.Genotypes.Count(), 30);
    AllowGaussian(false);
    std::istringstream again(state.str());
    EXPECT_THROW(population.RestoreState(again, "state"), EStateError);
    EXPECT_TRUE(population.Genotypes.Empty());
    EXPECT_TRUE(population.PreviousGenotypes.Empty());
    EXPECT_TRUE(population.SpeciesList.Empty());
    EXPECT_EQ(population.BestIndividual, nullptr);
    EXPECT_FALSE(population.ResumePending());

    // Cut short anywhere: a fault, never a crash.
    AllowGaussian(true);
    const std::string text = state.str();
    for (size_t cut : {text.size() / 5, text.size() / 2, text.size() - 30}) {
        std::istringstream part(text.substr(0, cut));
        EXPECT_THROW(population.RestoreState(part, "part"), EStateError) << cut;
        EXPECT_TRUE(population.Genotypes.Empty());
    }
}

// Shared out over the threads, a state is the one the calling thread writes alone, in text and in
// bytes; a genotype that cannot be written fails it with the same message, the first one's.
TEST_F(PopulationStateTest, AStateWrittenOnThreadsIsTheOneWrittenOnOne)
{
    std::string trace;
    TNEATPopulation p;
    Configure(p, trace);
    p.PopulationSize = 400;
    p.GenerationsToRun = 6;
    p.Threads = 4;
    int checked = 0;
    p.OnShowBestIndividual = [&](TNEATPopulation& population, TGenotype&, bool) {
        if (population.Generation != 6)
            return 0.0;
        const auto save = [&](bool bytes, int threads) {
            population.Threads = threads;
            std::string text;
            TStateWriter writer(text);
            writer.GenotypeBytes = bytes;
            try {
                population.SaveState(writer);
            } catch (const std::exception& error) {
                text = std::string("failed: ") + error.what();
            }
            population.Threads = 4;
            return text;
        };
        TConnect& early = *population.Genotypes[150]->Connects[0];
        TConnect& late = *population.Genotypes[350]->Connects[0];
        const double weights[] = {early.Weight, late.Weight};
        for (const bool broken : {false, true}) {
            if (broken)
                early.Weight = late.Weight = std::numeric_limits<double>::quiet_NaN();
            for (const bool bytes : {false, true}) {
                const std::string alone = save(bytes, 1);
                EXPECT_EQ(alone.starts_with("failed: "), broken);
                // The first save measures the work; the ones after share it out.
                for (int i = 0; i < 3; ++i)
                    EXPECT_TRUE(save(bytes, 4) == alone) << bytes << broken << i;
                ++checked;
            }
        }
        early.Weight = weights[0];
        late.Weight = weights[1];
        return 0.0;
    };
    RandSeed(5);
    p.StartRun(1, true);
    EXPECT_EQ(checked, 4);
}

} // namespace

// The state holds the generator the population draws from, and restores into the one it draws
// from: here its own, while the process-wide one is seeded differently in each.
TEST_F(PopulationStateTest, APopulationsOwnGeneratorIsSavedAndRestored)
{
    ExpectResumedRunEqualsTheOneInOneGo(4, [](TNEATPopulation& p) { p.UseOwnGenerator(9); });
}
