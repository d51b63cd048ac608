/*
 * Checks how fitness is turned into offspring places and survivors, and which broken inputs are
 * refused. The generation cases add genotypes by weight and fitness, call Evaluate, and read what
 * it left on the species and the shared population: punishment, adjusted fitness, places and the
 * members after the cut. Nearby weights share a species, and species are numbered in the order
 * their first genotypes were added. Cases over several generations call NextGeneration before
 * adding again, and write population.Generation directly to skip a long idle time.
 */
#include "evolution_fixture.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace cladogen;
using cladogen::testing::EvolutionFixture;
using cladogen::testing::ExpectFailure;

namespace {

using SpeciesFitnessTest = EvolutionFixture;

TEST(SurvivorCountTest, CeilingOfTheExactProductAndAtLeastOne)
{
    // 0.4 and 0.2 are stored just above their decimal values, so whole decimal products round up.
    const std::tuple<int, double, int> cases[] = {
        {10, 0.4, 5}, {5, 0.4, 3}, {5, 0.2, 2}, {150, 0.2, 31}, {3, 0.4, 2}, {10, 0.5, 5},
        {4, 0.25, 1}, {1, 0.2, 1}, {1, 0.99, 1}, {2, 0.01, 1}, {2047, 0.5, 1024}, {7, 0.3, 3},
    };
    // The product must not be rounded as a double first: 10 * 0.4 is exactly 4.0 in double
    // arithmetic, but the stored 0.4 is slightly larger, so the exact product exceeds 4 and 5 are
    // kept.
    for (const auto& [count, threshold, keep] : cases)
        EXPECT_EQ(SurvivorCount(count, threshold), keep) << count << " at " << threshold;
}

// Three species: A = {6, 2}, B = {12}, C = {0}, for four places.
class SharingTest : public EvolutionFixture, public ::testing::WithParamInterface<TSpeciesFitnessMethod> {
protected:
    void SetUp() override
    {
        population.SpeciesFitnessMethod = GetParam();
        // The order of these calls fixes the indices the test uses: 0.0, 10.0 and 20.0 found
        // species 0, 1 and 2, while 0.5 joins species 0.
        a6 = Add(0.0, 6);
        Add(10.0, 12);
        a2 = Add(0.5, 2);
        Add(20.0, 0);
        Evaluate();
    }
    TGenotype* a6 = nullptr;
    TGenotype* a2 = nullptr;
};

TEST_P(SharingTest, SharesFitnessAllotsOffspringAndCutsToTheFittest)
{
    ASSERT_EQ(population.SpeciesList.Count(), 3);
    TSpecies* a = Species(0);
    TSpecies* b = Species(1);
    TSpecies* c = Species(2);
    EXPECT_EQ(population.LivingSpeciesCount, 3);
    EXPECT_EQ(a6->AdjustedFitness, 3.0);
    EXPECT_EQ(a2->AdjustedFitness, 1.0);
    EXPECT_EQ(a->FitnessSum, 8.0);
    EXPECT_EQ(a->MemberCount, 2);
    EXPECT_EQ(population.ChampionFitnessSum, 18.0);
    for (TSpecies* species : population.SpeciesList)
        EXPECT_EQ(species->SpeciesPunish, 1.0);

    // The average method sees every member (shares 1, 3, 0), the highest only the champions
    // (6/18 and 12/18 of four places).
    const int expectedB = GetParam() == sfmAverageFitness ? 3 : 2;
    // Places are allotted before the cut. The average is (3 + 1 + 12 + 0) / 4 = 4, so A gets (3 +
    // 1) / 4 = 1; from the survivors alone it would be 3 / 3.75, less than one place. The highest
    // method truncates 1.33 and 2.67.
    EXPECT_EQ(a->ExpectedOffspringCount, 1);
    EXPECT_EQ(b->ExpectedOffspringCount, expectedB);
    EXPECT_EQ(c->ExpectedOffspringCount, 0);

    // Two members at 0.4 keep one; the sums are of the survivors.
    ASSERT_EQ(a->Members.Count(), 1);
    EXPECT_EQ(a->Members[0], a6);
    EXPECT_EQ(a->AdjustedFitnessSum, 3.0);
    EXPECT_EQ(population.TotalAdjustedFitness, 15.0);

    // With the highest method the allotted places add up to only 3, so Reproduce has to fill the
    // fourth itself. It also leaves the species' counts at zero.
    population.Reproduce();
    EXPECT_EQ(population.Genotypes.Count(), 4);
    for (TSpecies* species : population.SpeciesList)
        EXPECT_EQ(species->ExpectedOffspringCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Methods, SharingTest, ::testing::Values(sfmAverageFitness, sfmHighestFitness));

class ZeroFitnessTest : public EvolutionFixture, public ::testing::WithParamInterface<TSpeciesFitnessMethod> {};

TEST_P(ZeroFitnessTest, EveryLivingSpeciesGetsAnEqualShareAndTheNextGenerationIsFull)
{
    population.SpeciesFitnessMethod = GetParam();
    // These form species of 3, 1 and 3 members with no fitness to divide by, so the places are
    // split evenly whatever the member counts. Reproduce fills the seventh place left over by 3 *
    // 2.
    for (double weight : {0.0, 0.5, 10.0, 20.0, 20.5, 21.0, 0.2})
        Add(weight, 0);
    Evaluate();
    ASSERT_EQ(population.LivingSpeciesCount, 3);
    for (TSpecies* species : population.SpeciesList)
        EXPECT_EQ(species->ExpectedOffspringCount, 2);  // 7 places / 3 species
    population.Reproduce();
    EXPECT_EQ(population.Genotypes.Count(), 7);
}

INSTANTIATE_TEST_SUITE_P(Methods, ZeroFitnessTest, ::testing::Values(sfmAverageFitness, sfmHighestFitness));

TEST_F(SpeciesFitnessTest, SpeciesWithoutGenotypesBecomesExtinctAndIsNeverJoinedAgain)
{
    Add(0.0, 5);
    Add(10.0, 3);
    Evaluate();
    NextGeneration();
    Add(0.1, 5);
    Add(0.2, 5);
    Evaluate();

    // An extinct species stays in SpeciesList, so indices and ids do not shift. Living still
    // returns it for as long as it has a representative.
    TSpecies* gone = Species(1);
    EXPECT_TRUE(gone->Extinct);
    EXPECT_EQ(gone->Id, 1);
    EXPECT_EQ(gone->ExpectedOffspringCount, 0);
    EXPECT_EQ(population.LivingSpeciesCount, 1);
    EXPECT_EQ(Species(0)->ExpectedOffspringCount, 2);
    EXPECT_EQ(population.SpeciesList.Living(), (std::vector<TSpecies*>{Species(0), gone}));

    // Close to the dead species' last representative: founds a new species instead.
    NextGeneration();
    Add(0.1, 5);
    TGenotype* newcomer = Add(10.0, 3);
    Evaluate();
    EXPECT_FALSE(gone->Representative);
    ASSERT_EQ(population.SpeciesList.Count(), 3);
    EXPECT_EQ(newcomer->Species, Species(2));
    EXPECT_EQ(Species(2)->BornGeneration, 2);
    // Without its representative the dead species leaves the walks of later generations.
    EXPECT_EQ(population.SpeciesList.Living(), (std::vector<TSpecies*>{Species(0), Species(2)}));
}

TEST_F(SpeciesFitnessTest, CutKeepsTheChampionReferenceEvenWhenItRemovesIt)
{
    // 3 * 0.2 is about 0.6, so one member survives. Fitness is equal throughout; the disabled
    // connection makes the last genotype the smallest and thus champion, but the cut does not
    // favour it. Champion may therefore point to a genotype that is no longer in Members.
    population.SetSurvivalThreshold(0.2);
    Add(0.0, 5);
    Add(0.1, 5);
    TGenotype* smallest = Add(0.2, 5);
    smallest->Connects[0]->Enabled = false;
    Evaluate();
    TSpecies* species = Species(0);
    EXPECT_EQ(species->Champion, smallest);
    ASSERT_EQ(species->Members.Count(), 1);
    EXPECT_NE(species->Members[0], smallest);
}

// The species are founded in generation 0, so idleGenerations serves both as the generation number
// to set and as the idle time.
struct StagnationCase {
    int idleGenerations;
    double punish;
};

class SpeciesStagnationTest : public EvolutionFixture, public ::testing::WithParamInterface<StagnationCase> {};

TEST_P(SpeciesStagnationTest, SpeciesIdleForMoreThan140GenerationsIsPunished)
{
    const StagnationCase c = GetParam();
    Add(0.0, 10);
    Add(10.0, 4);
    Evaluate();
    NextGeneration();
    population.Generation = c.idleGenerations;
    Add(0.0, 11);  // the best species keeps improving
    TGenotype* idle = Add(10.0, 4);
    Evaluate();
    EXPECT_EQ(Species(1)->SpeciesPunish, c.punish);
    EXPECT_DOUBLE_EQ(idle->AdjustedFitness, 4 * c.punish);
    EXPECT_EQ(Species(0)->SpeciesPunish, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpeciesStagnationTest,
                         ::testing::Values(StagnationCase{140, 1.0}, StagnationCase{141, 1.0 / 200}));

TEST_F(SpeciesFitnessTest, StagnantPopulationBreedsFromItsTwoBestSpecies)
{
    Add(0.0, 10);
    Add(10.0, 6);
    Add(20.0, 3);
    Add(30.0, 2);
    Evaluate();
    NextGeneration();
    population.Generation = 141;
    // Idle for only 41 generations, species 2 escapes the 1 / 200 factor, which leaves the
    // stagnation factor of 0.001 to be seen alone.
    Species(1)->LastImprovementGeneration = 100;
    Species(2)->LastImprovementGeneration = 100;  // the last species stays idle since 0
    Add(0.0, 10);
    Add(10.0, 6);
    TGenotype* third = Add(20.0, 3);
    Add(30.0, 2);
    Evaluate();

    // Nothing has improved since generation 0, so only the two fittest species keep 1.0, species 0
    // despite its own 141 idle generations. The last species gets both factors, 0.001 and 1 / 200.
    EXPECT_EQ(Species(0)->SpeciesPunish, 1.0);
    EXPECT_EQ(Species(1)->SpeciesPunish, 1.0);
    EXPECT_EQ(Species(2)->SpeciesPunish, 0.001);
    EXPECT_EQ(Species(3)->SpeciesPunish, 0.001 / 200);
    EXPECT_DOUBLE_EQ(third->AdjustedFitness, 3 * 0.001);
    EXPECT_EQ(Species(0)->LastImprovementGeneration, 141);  // the clock restarts

    NextGeneration();
    population.Generation = 142;
    Add(0.0, 10);
    Add(10.0, 6);
    Add(20.0, 3);
    Add(30.0, 2);
    Evaluate();
    EXPECT_EQ(Species(2)->SpeciesPunish, 1.0);
}

TEST_F(SpeciesFitnessTest, OffspringAllocationGuardsItsInvariants)
{
    Add(0.0, 10);
    population.PopulationSize = 4;
    auto* species = new TSpecies(&population);
    population.SpeciesList.Append(species);
    species->AddGenotype(population.Genotypes[0]);
    population.LivingSpeciesCount = 1;

    population.SpeciesFitnessMethod = sfmHighestFitness;
    species->SpeciesPunish = 0;
    ExpectFailure([&] { species->CalculateExpectedOffspring(); }, "SpeciesPunish can't be zero.");

    // The punishment has to be valid again, or its check would fail before the next one is
    // reached. The champion's 10 / 1 of 4 places then asks for 40.
    species->SpeciesPunish = 1;
    population.ChampionFitnessSum = 1;
    ExpectFailure([&] { species->CalculateExpectedOffspring(); },
                  "ExpectedOffspringCount is too large, 40, max allowed is 4.");

    population.SpeciesFitnessMethod = static_cast<TSpeciesFitnessMethod>(7);
    ExpectFailure([&] { species->CalculateExpectedOffspring(); },
                  "This species fitness method hasn't been implemented yet!");

    species->Members.Clear();
    ExpectFailure([&] { species->SumAdjustedFitness(); }, "Species is emtpy");
}

TEST(EmptyPopulationTest, EmptyPopulationIsRefusedWithAMessage)
{
    // The refusal does not depend on the selection type, and it comes before the run is marked as
    // running or any species is founded.
    for (TSelectionType type : {stSpecies, stFitProp}) {
        TNEATPopulation population;
        population.UseFitnessMonitor = false;
        population.PopulationSize = 0;
        population.SelectionType = type;
        population.OnCalculateFitness = [](TNEATPopulation&, TGenotype&) { return 1.0; };
        ExpectFailure([&] { population.StartRun(1, false); },
                      "Bad value 0 for PopulationSize: a whole number from 1 to 1000000 is expected");
        EXPECT_FALSE(population.Running);
        EXPECT_TRUE(population.SpeciesList.Empty());
    }
}

} // namespace
