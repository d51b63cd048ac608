/*
 * Checks how genotypes are grouped into species by their distance to each species' representative:
 * below the threshold they join, otherwise they found a new species. The tests also follow what
 * happens around that step, from choosing champions and renewing representatives to returning
 * genes to the pool and steering the threshold toward a target count. The fixture tests call the
 * single steps by hand on a shared-in-form population, while the last two tests go through
 * StartRun, seeding the random generator first so that a run repeats.
 */
#include "evolution_fixture.h"
#include "genome/cache_handler.h"

#include <gtest/gtest.h>

using namespace cladogen;
using cladogen::testing::EvolutionFixture;

namespace {

using SpeciesTest = EvolutionFixture;

// Gives the species ids in list order, with -1 for a genotype that has none, so a grouping can be
// compared in one expression.
std::vector<int> SpeciesIds(const TGenotypeList& list)
{
    std::vector<int> ids;
    for (const TGenotype* genotype : list)
        ids.push_back(genotype->Species ? genotype->Species->Id : -1);
    return ids;
}

TEST_F(SpeciesTest, SpeciateFoundsSpeciesInOrderAndJoinsBelowTheThreshold)
{
    // Distances to the first genotype: 0.5, 3 (equal to the threshold: no), 3.25, 6.
    for (double weight : {0.0, 1.0, 6.0, 6.5, 12.0})
        Add(weight);
    population.Generation = 4;
    population.Speciate();

    // Weight 6.0 lies exactly at the threshold from species 0 and founds species 1; 6.5 is 3.25
    // from the first but 0.25 from the second and joins it. 12.0 is again exactly 3 from species
    // 1, so it founds species 2.
    EXPECT_EQ(SpeciesIds(population.Genotypes), (std::vector<int>{0, 0, 1, 1, 2}));
    ASSERT_EQ(population.SpeciesList.Count(), 3);
    EXPECT_EQ(population.NextSpeciesId, 3);
    const double representativeWeights[] = {0.0, 6.0, 12.0};
    for (int i = 0; i < 3; ++i) {
        TSpecies* species = Species(i);
        EXPECT_EQ(species->Id, i);
        EXPECT_EQ(species->BornGeneration, 4);
        EXPECT_EQ(species->LastImprovementGeneration, 4);
        ASSERT_TRUE(species->Representative);
        EXPECT_EQ(species->Representative->Connects[0]->Weight, representativeWeights[i]);
        // The representative is an object of its own and not one of the members, so it does not
        // depend on how long a member lives.
        EXPECT_EQ(species->Members.IndexOf(species->Representative.get()), -1);
    }
    EXPECT_EQ(Species(1)->Members.Count(), 2);
}

TEST_F(SpeciesTest, ThresholdDecidesBetweenOneSpeciesEachAndOneForAll)
{
    for (double weight : {0.0, 1.0, 2.0, 3.0, 4.0})
        Add(weight);
    // Only a distance below the threshold joins, and no distance is below 0, so each genotype
    // founds its own species.
    population.MinSpeciesRelatedness = 0;
    population.Speciate();
    EXPECT_EQ(SpeciesIds(population.Genotypes), (std::vector<int>{0, 1, 2, 3, 4}));

    population.ClearSpecies();
    // ClearSpecies destroys the species, so the genotypes' pointers to them are reset before
    // Speciate looks at them again.
    for (TGenotype* genotype : population.Genotypes)
        genotype->Species = nullptr;
    population.NextSpeciesId = 0;
    population.MinSpeciesRelatedness = 1000;
    population.Speciate();
    EXPECT_EQ(SpeciesIds(population.Genotypes), (std::vector<int>{0, 0, 0, 0, 0}));
}

TEST_F(SpeciesTest, FindSpeciesTriesTheOwnSpeciesFirstThenTheFirstLivingMatch)
{
    // The two founders are 1.0 apart, so 0.8 keeps them separate. The threshold is raised to 3.0
    // afterwards to let one genotype match both.
    population.MinSpeciesRelatedness = 0.8;
    Add(0.0);
    Add(2.0);
    population.Speciate();
    TSpecies* first = Species(0);
    TSpecies* second = Species(1);
    population.MinSpeciesRelatedness = 3.0;

    // 0.95 from the first representative, 0.05 from the second.
    auto genotype = Make(1.9);
    genotype->Species = second;
    EXPECT_EQ(population.FindSpecies(genotype.get()), second);

    genotype->Species = nullptr;
    EXPECT_EQ(population.FindSpecies(genotype.get()), first);  // the first match, not the closest
    EXPECT_EQ(genotype->Species, first);

    // Extinction bars a species from the search for a match, but not from keeping a genotype that
    // already points to it.
    first->Extinct = true;
    EXPECT_EQ(population.FindSpecies(genotype.get()), first);  // own species: extinction not asked
    genotype->Species = nullptr;
    EXPECT_EQ(population.FindSpecies(genotype.get()), second);

    // 8 from the first, exactly 3 from the second.
    auto far = Make(8.0);
    // With no match the result is null and the genotype stays without a species; FindSpecies does
    // not found one.
    far->Species = nullptr;
    EXPECT_EQ(population.FindSpecies(far.get()), nullptr);
    EXPECT_EQ(far->Species, nullptr);
}

TEST_F(SpeciesTest, ChampionIsTheFittestThenTheSmallestThenTheFirst)
{
    TSpecies species(&population);
    auto large = Make(0, 2);
    auto small = Make(0, 2);
    // Disabling a connection makes a genotype count as smaller, which breaks the tie at equal
    // fitness 2.
    small->Connects[0]->Enabled = false;
    auto sameSize = Make(0, 2);
    sameSize->Connects[0]->Enabled = false;
    auto fitter = Make(0, 3);

    species.AddGenotype(large.get());
    species.AddGenotype(small.get());
    EXPECT_EQ(species.Champion, small.get());
    // Equal in both fitness and size, so the earlier champion stays.
    species.AddGenotype(sameSize.get());
    EXPECT_EQ(species.Champion, small.get());
    species.AddGenotype(fitter.get());
    EXPECT_EQ(species.Champion, fitter.get());
    EXPECT_EQ(species.Members.Count(), 4);
    // The genotypes are declared after the species and so are destroyed before it; clearing the
    // list keeps its destructor from meeting dead members.
    species.Members.Clear();
}

TEST_F(SpeciesTest, PrepareSpeciesTakesRepresentativesFromChampionOrFirstMember)
{
    TGenotype* champion = Add(1.0, 5);
    TGenotype* member = Add(2.0, 1);
    auto* withChampion = new TSpecies(&population);
    population.SpeciesList.Append(withChampion);
    // The weaker genotype goes in first, so taking the first member instead of the champion would
    // give the wrong representative.
    withChampion->AddGenotype(member);
    withChampion->AddGenotype(champion);
    auto* withMembersOnly = new TSpecies(&population);
    population.SpeciesList.Append(withMembersOnly);
    // Appending to Members directly bypasses AddGenotype, so no champion is set and the first
    // member has to serve, even though the second is fitter.
    withMembersOnly->Members.Append(member);
    withMembersOnly->Members.Append(champion);
    auto* empty = new TSpecies(&population);
    population.SpeciesList.Append(empty);
    // release passes ownership to the species. Having neither champion nor members, it must lose
    // this old representative.
    empty->SetRepresentative(Make(3.0).release());

    population.PrepareSpecies();

    ASSERT_TRUE(withChampion->Representative);
    EXPECT_TRUE(withChampion->Representative->SameStructureAs(*champion));
    ASSERT_TRUE(withMembersOnly->Representative);
    EXPECT_TRUE(withMembersOnly->Representative->SameStructureAs(*member));
    EXPECT_FALSE(empty->Representative);
    // Champions and member lists are emptied for the next grouping, while the species themselves
    // stay in the list.
    for (TSpecies* species : population.SpeciesList) {
        EXPECT_EQ(species->Champion, nullptr);
        EXPECT_TRUE(species->Members.Empty());
    }
}

TEST_F(SpeciesTest, DestroyedSpeciesHandTheirRepresentativesGenesToThePool)
{
    for (double weight : {0.0, 10.0, 20.0})
        Add(weight);
    population.Speciate();
    const int nodes = population.GenePool.NodeCount();
    const int connects = population.GenePool.ConnectCount();
    population.ClearSpecies();
    EXPECT_TRUE(population.SpeciesList.Empty());
    // Weights 10 apart give a distance of 5, so there are three species. Each representative
    // returns two nodes and one connection, hence 6 and 3.
    EXPECT_EQ(population.GenePool.NodeCount(), nodes + 6);
    EXPECT_EQ(population.GenePool.ConnectCount(), connects + 3);
}

// One step of the adjustment: the wanted and the living number of species, and the threshold
// before and after.
struct AdjustCase {
    int target;
    int living;
    double before;
    double after;
};

class AdjustMinSpeciesRelatednessTest : public ::testing::TestWithParam<AdjustCase> {};

TEST_P(AdjustMinSpeciesRelatednessTest, StepsTowardTheTargetInSinglePrecisionWithinItsRange)
{
    const AdjustCase c = GetParam();
    TNEATPopulation population;
    population.UseFitnessMonitor = false;
    population.SpeciesTargetCount = c.target;
    population.LivingSpeciesCount = c.living;
    population.MinSpeciesRelatedness = c.before;
    population.AdjustMinSpeciesRelatedness();
    EXPECT_EQ(population.MinSpeciesRelatedness, c.after);
}

// A difference of 2 changes nothing, 3 moves the threshold by 0.1f and 7 by 1. Larger gaps move it
// by a quarter of the difference: 25 against 10 gives 3 + 15 / 4 = 6.75. Results are held between
// 0.4 and 15, and a target of 0 or less switches the adjustment off. The 0.1f is widened to double
// because the exact result carries its single-precision rounding.
INSTANTIATE_TEST_SUITE_P(
    Cases, AdjustMinSpeciesRelatednessTest,
    ::testing::Values(AdjustCase{10, 12, 3.0, 3.0}, AdjustCase{10, 8, 3.0, 3.0},
                      AdjustCase{10, 13, 3.0, 3.0 + static_cast<double>(0.1f)},
                      AdjustCase{10, 7, 3.0, 3.0 - static_cast<double>(0.1f)},
                      AdjustCase{10, 17, 3.0, 4.0}, AdjustCase{10, 25, 3.0, 6.75},
                      AdjustCase{30, 0, 2.2, 0.4}, AdjustCase{10, 100, 3.0, 15.0},
                      AdjustCase{0, 50, 3.0, 3.0}, AdjustCase{-1, 50, 3.0, 3.0}));

TEST(SpeciesRunTest, FirstAdjustmentOfARunSeesTheLastCountOfThePreviousRun)
{
    TNEATPopulation population;
    population.UseFitnessMonitor = false;
    population.PopulationSize = 20;
    // Generation 0 alone is run, so the threshold is adjusted just once and the result can be
    // compared exactly.
    population.GenerationsToRun = 0;
    population.SpeciesTargetCount = 30;
    population.OnCalculateFitness = [](TNEATPopulation&, TGenotype&) { return 1.0; };
    RandSeed(3);
    population.StartRun(1, false);
    // 0 living species before the first run: 2.2 - 7.5, clamped.
    EXPECT_EQ(population.MinSpeciesRelatedness, 0.4);
    // The count is filled in after the adjustment has used the old one, so by the end of the run
    // it matches the species list.
    EXPECT_GT(population.LivingSpeciesCount, 0);
    EXPECT_EQ(population.LivingSpeciesCount, population.SpeciesList.Count());
}

// A callback that changes its genotype's genes (allowed with BreedWhileEvaluating false) must see
// each genotype matched on the genes it left, not on those it was bred with.
TEST(SpeciesRunTest, GenesChangedByTheEvaluationDecideTheSpecies)
{
    TNEATPopulation population;
    population.UseFitnessMonitor = false;
    population.PopulationSize = 60;
    population.InputNodeCount = 2;
    population.GenerationsToRun = 8;
    // Far above what the callback can return here, so the run is not ended early by reaching its
    // target.
    population.TargetFitness = 1e9;
    population.MinSpeciesRelatedness = 1.5;
    population.WeightUnrelatednessFactor = 2;
    population.BreedWhileEvaluating = false;
    population.OnCalculateFitness = [](TNEATPopulation&, TGenotype& genotype) {
        // Turns the sign, stretches by half and shifts by 0 to 2, so a weight of 2 with innovation
        // 4 becomes -2. Species matched on the bred weights would often no longer fit.
        for (TConnect* connect : genotype.Connects)
            connect->Weight = connect->Weight * -1.5 + (connect->Innovation % 3);
        return 1.0 + genotype.Connects.Count();
    };
    int checked = 0;
    int outside = 0;
    population.OnShowBestIndividual = [&](TNEATPopulation& p, TGenotype&, bool) {
        for (const TGenotype* genotype : p.Genotypes) {
            const TSpecies* species = genotype->Species;
            // Counts a genotype that has no species or is not compatible with its representative
            // at the current threshold.
            outside += !species || !genotype->CompatibleWith(*species->Representative, p.MinSpeciesRelatedness);
            ++checked;
        }
        return 0.0;
    };
    RandSeed(5);
    population.StartRun(1, false);
    // Generations 0 to 8 make nine calls with 60 genotypes each; without this count, a callback
    // that never ran would also leave outside at 0.
    EXPECT_EQ(checked, 9 * 60);
    EXPECT_EQ(outside, 0);
}

} // namespace
