// Evolution end to end, without a window: XOR under every selection scheme.
#include "core/random.h"
#include "evolution/population.h"
#include "genome/cache_handler.h"
#include "genome/genotype.h"
#include "genome/transfer_function.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace cladogen;

namespace {

bool On(double Value)
{
    return Value > 0.5;
}

// Input 0 is a bias, inputs 1 and 2 the bits; (4 - error sum)^2, where a hit adds no error.
double XorFitness(TNEATPopulation&, TGenotype& Genotype)
{
    double errorSum = 0;
    for (int c = 0; c < 4; ++c) {
        Genotype.ResetValues();
        Genotype.Inputs[0]->SetValue(1.0);
        Genotype.Inputs[0]->IsBias = true;
        const bool a = (c & 1) != 0;
        const bool b = (c & 2) != 0;
        Genotype.SetInput(1, a ? 1.0 : 0.0);
        Genotype.SetInput(2, b ? 1.0 : 0.0);
        Genotype.Iterate(-1);
        const double output = Genotype.GetOutput(0);
        const double target = a != b ? 1.0 : 0.0;
        if (On(output) != On(target))
            errorSum += std::abs(target - output);
    }
    return (4 - errorSum) * (4 - errorSum);
}

void SetUpXor(TNEATPopulation& population)
{
    population.UseFitnessMonitor = false;
    population.PopulationSize = 150;
    population.GenerationsToRun = 300;
    population.TargetFitness = 16;
    population.SetSurvivalThreshold(0.2);
    population.MinSpeciesRelatedness = 2.5;
    population.InputNodeCount = 3;
    population.TournamentSize = 14;
    population.ActivationIterations = 0;
    population.AllowRecurrentLinks = false;
    population.OnCalculateFitness = XorFitness;
}

TEST(EvolutionTest, SpeciesSchemeSolvesXor)
{
    TNEATPopulation population;
    SetUpXor(population);
    int generations = 0;
    population.OnShowBestIndividual = [&](TNEATPopulation& p, TGenotype&, bool) {
        ++generations;
        // Offspring counts add up to at most one generation, short by less than one per species
        // (up to rounding).
        int living = 0;
        int offspring = 0;
        for (const TSpecies* species : p.SpeciesList) {
            if (species->Extinct)
                continue;
            ++living;
            offspring += species->ExpectedOffspringCount;
            EXPECT_FALSE(species->Members.Empty());
        }
        EXPECT_EQ(living, p.LivingSpeciesCount);
        EXPECT_LE(offspring, p.PopulationSize);
        EXPECT_GE(offspring, p.PopulationSize - living);
        EXPECT_EQ(p.Genotypes.Count(), p.PopulationSize);
        return 0.0;
    };
    RandSeed(1);
    population.StartRun(1, false);
    EXPECT_TRUE(population.TargetReached()) << "best " << population.BestIndividual->Fitness;
    EXPECT_EQ(generations, population.Generation + 1);
    EXPECT_GT(population.BestIndividual->HiddenNodeCount(), 0);
}

class OtherSchemesTest : public ::testing::TestWithParam<TSelectionType> {};

TEST_P(OtherSchemesTest, RunsGenerationsOfFullSizeWithoutSpecies)
{
    TNEATPopulation population;
    SetUpXor(population);
    population.SelectionType = GetParam();
    population.GenerationsToRun = 8;
    population.TargetFitness = 1000;
    int generations = 0;
    population.OnShowBestIndividual = [&](TNEATPopulation& p, TGenotype&, bool) {
        ++generations;
        EXPECT_EQ(p.Genotypes.Count(), p.PopulationSize);
        EXPECT_TRUE(p.SpeciesList.Empty());
        EXPECT_EQ(p.TotalAdjustedFitness, p.TotalFitness);
        return 0.0;
    };
    RandSeed(2);
    population.StartRun(1, false);
    EXPECT_EQ(generations, 9);
    EXPECT_EQ(population.Generation, 8);
}

INSTANTIATE_TEST_SUITE_P(Types, OtherSchemesTest, ::testing::Values(stFitProp, stTournament, stLocalTournament));

} // namespace

// Best fitness and innovation counter after every generation of a seeded series of two runs.
std::vector<std::pair<double, int32_t>> SeriesTrace(TNEATPopulation& population, uint32_t seed, bool showCopies)
{
    std::vector<std::pair<double, int32_t>> trace;
    population.GenerationsToRun = 12;
    population.TargetFitness = 1000;
    population.OnShowBestIndividual = [&](TNEATPopulation& p, TGenotype& best, bool) {
        trace.emplace_back(best.Fitness, p.NextInnovation);
        if (showCopies) // as a monitor copies the champion to draw it
            best.CloneInto(CacheHandler());
        return 0.0;
    };
    RandSeed(seed);
    population.StartRun(2, true);
    trace.emplace_back(Random(), population.NextNodeId);
    return trace;
}

struct GaussianAllowed {
    GaussianAllowed() { AllowGaussian(true); }
    ~GaussianAllowed() { AllowGaussian(false); }
};

TEST(EvolutionTest, SeededSeriesRepeatWhateverRanBefore)
{
    const GaussianAllowed gaussian;
    TNEATPopulation first;
    SetUpXor(first);
    first.AllowRecurrentLinks = true;
    const auto fresh = SeriesTrace(first, 5, false);
    ASSERT_EQ(fresh.size(), 2 * 13 + 1u);

    // A later series of the same population, after one from another seed has filled its pool.
    EXPECT_NE(SeriesTrace(first, 9, false), fresh);
    EXPECT_EQ(SeriesTrace(first, 5, false), fresh);

    // A second population beside the warm one, its champions copied for display as it runs.
    TNEATPopulation second;
    SetUpXor(second);
    second.AllowRecurrentLinks = true;
    EXPECT_EQ(SeriesTrace(second, 5, true), fresh);
}
