/*
 * Checks how parents are drawn and how the next generation is bred from them, from single draws up
 * to whole runs. Hand-made genotypes with known weight and fitness go into lists or into the
 * population; the tests then call one selection or breeding step and look at which genotype came
 * back or at what fills Genotypes. Since the draws are random, many tests either leave a single
 * possible answer or repeat a draw so often that a wrong result by chance is very unlikely. The
 * last suites take the four selection types through full generations.
 */
#include "core/host.h"
#include "evolution_fixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <set>

using namespace cladogen;
using cladogen::testing::EvolutionFixture;
using cladogen::testing::ExpectFailure;

namespace {

class ReproductionTest : public EvolutionFixture {
protected:
    // Genotypes of the list have these adjusted fitness values.
    TGenotypeList List(std::initializer_list<double> weights)
    {
        TGenotypeList list;
        for (double weight : weights) {
            owned.push_back(Make(0, weight));
            list.Append(owned.back().get());
        }
        return list;
    }

    // Counts how often each genotype of List is returned by Draw.
    template <typename Draw>
    std::map<const TGenotype*, int> Histogram(int Draws, Draw&& draw)
    {
        std::map<const TGenotype*, int> counts;
        for (int i = 0; i < Draws; ++i)
            ++counts[draw()];
        return counts;
    }

    // Keeps the genotypes made by List alive until the test ends; the lists get plain pointers,
    // and several lists of one test can be in use together.
    std::vector<std::unique_ptr<TGenotype>> owned;
};

TEST_F(ReproductionTest, FitnessProportionateDrawEndsAndPrefersWeight)
{
    TGenotypeList empty;
    ExpectFailure([&] { population.SelectFitProp(empty, 1); }, "GenotypeList can't be empty!");

    TGenotypeList zero = List({0, 0, 0});
    // With all weights 0 the pick has to fall back to an even choice; 600 draws make it
    // practically certain that each of the three turns up.
    auto uniform = Histogram(600, [&] { return population.SelectFitProp(zero, 0); });
    EXPECT_EQ(uniform.size(), 3u);

    TGenotypeList one = List({0, 0, 5});
    auto only = Histogram(200, [&] { return population.SelectFitProp(one, 5); });
    EXPECT_EQ(only.size(), 1u);
    EXPECT_EQ(only[one[2]], 200);

    // Without a total the picks go on until a weight of 1.0 has been drawn.
    TGenotypeList small = List({0.25, 0.25, 0});
    auto untilOne = Histogram(200, [&] { return population.SelectFitProp(small, 0); });
    // A weight of 0 cannot bring the remainder down, so the draw cannot end on that genotype; in
    // steps of 0.25, four picks add up to 1.
    EXPECT_EQ(untilOne.count(small[2]), 0u);

    TGenotypeList weighted = List({1, 3});
    auto heavier = Histogram(4000, [&] { return population.SelectFitProp(weighted, 4); });
    EXPECT_GT(heavier[weighted[1]], 2 * heavier[weighted[0]]);
}

// Weights a run cannot hold (a damaged checkpoint's) used to keep the remainder from ever falling:
// the draws are bounded, far beyond what valid weights need, and a stop request ends them.
TEST_F(ReproductionTest, FitnessProportionateDrawEndsOnWeightsNoRunHolds)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::initializer_list<double> Weights;
        double Total;
    } cases[] = {{{-inf, -inf, -inf, 1}, -inf}, {{-1, -1, 0.001}, 5}, {{-1, -1, -1, 0.5}, 1}, {{1, 1}, inf}};
    // Negative weights add to the remainder instead of reducing it, and finite weights of 1 cannot
    // use up an infinite total.
    for (const auto& c : cases) {
        TGenotypeList list = List(c.Weights);
        try {
            population.SelectFitProp(list, c.Total);
            ADD_FAILURE() << "no error for a total of " << c.Total;
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(std::string(e.what()).rfind("SelectFitProp drew ", 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find("can't be drawn from!"), std::string::npos) << e.what();
        }
    }
    // Valid weights far below the total need many draws, and get them.
    TGenotypeList light = List({0.001, 0, 0});
    // Up to 100 / 0.001 = 100000 picks of the first genotype are needed, about 300000 in all,
    // because one pick in three hits it.
    EXPECT_EQ(population.SelectFitProp(light, 100), light[0]);
    // An infinite weight is one a run holds: drawing it ends the draws.
    TGenotypeList endless = List({inf, 0, 0});
    EXPECT_EQ(population.SelectFitProp(endless, inf), endless[0]);

    THeadlessHost host;
    // The host is already terminated, so the hopeless draw must end with EAbort and not with the
    // message about the bound.
    host.Terminate();
    SetHost(&host);
    TGenotypeList hanging = List({-1, -1, 0.001});
    EXPECT_THROW(population.SelectFitProp(hanging, 5), EAbort);
    SetHost(nullptr);
}

// Breeding reads the weights into an array once for many draws: the same draws must give the
// same picks and leave the generator where the draws over the genotypes leave it.
TEST_F(ReproductionTest, DrawsOverReadWeightsPickAsDrawsOverTheGenotypes)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::initializer_list<double> Weights;
        double Total;
    } cases[] = {{{0, 0, 0}, 0}, {{0.25, 0.25, 0}, 0}, {{1, 3, 0.5, 2}, 6.5}, {{0.001, 0, 7}, 100}, {{inf, 0}, inf}};
    for (const auto& c : cases) {
        TGenotypeList list = List(c.Weights);
        std::vector<double> weights(c.Weights);
        // Both passes start the population's own generator from the same seed, so equal picks can
        // be expected one by one.
        population.UseOwnGenerator(7);
        std::vector<TGenotype*> picks;
        for (int i = 0; i < 300; ++i)
            picks.push_back(population.SelectFitProp(list, c.Total));
        // One further number taken after the picks; it matches in the second pass if both used up
        // equally many draws.
        const double next = population.Generator().Random();
        population.UseOwnGenerator(7);
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(population.SelectFitProp(list, weights, c.Total), picks[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(population.Generator().Random(), next);
    }
    TGenotypeList list = List({1, 2});
    const std::vector<double> tooFew{1};
    ExpectFailure([&] { population.SelectFitProp(list, tooFew, 3); },
                  "SelectFitProp needs one weight for each genotype of the list!");
}

TEST_F(ReproductionTest, TournamentTakesTheFittestDrawThatIsNotExcluded)
{
    TGenotypeList empty;
    ExpectFailure([&] { population.SelectTournament(empty, 3, nullptr); }, "There are no genotypes in the list!");

    TGenotypeList list = List({1, 5, 3});
    EXPECT_EQ(population.SelectTournament(list, 0, nullptr), list[0]);
    // 60 draws from three miss the best with a chance of (2/3)^60, about 3 in 100 billion. With it
    // excluded, the genotype of weight 3 is the best left.
    EXPECT_EQ(population.SelectTournament(list, 60, nullptr), list[1]);
    EXPECT_EQ(population.SelectTournament(list, 60, list[1]), list[2]);

    TGenotypeList single = List({4});
    EXPECT_EQ(population.SelectTournament(single, 5, single[0]), single[0]);  // no accepted draw
}

class LocalTournamentTest : public EvolutionFixture {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 150; ++i) {
            // The list takes ownership here, hence release(). Raw fitness rises with the place
            // while adjusted fitness falls, so comparing the wrong one would pick from the other
            // end of the window.
            TGenotype* genotype = Make(0, i).release();
            genotype->AdjustedFitness = 150 - i;  // the local tournament must not look at it
            population.PreviousGenotypes.Append(genotype);
        }
        population.PopulationSize = 150;
        population.TournamentRange = 14;
    }

    // Collects the places a local tournament around Index returns in 3000 tries. With
    // TournamentSize 1 the one draw wins, so the set shows the window itself.
    std::set<int> Places(int Index)
    {
        std::set<int> places;
        for (int i = 0; i < 3000; ++i)
            places.insert(population.PreviousGenotypes.IndexOf(population.SelectLocalTournament(Index, nullptr)));
        return places;
    }
};

TEST_F(LocalTournamentTest, DrawsFromAWrappedWindowAroundThePlace)
{
    population.TournamentSize = 1;
    // A range of 14 covers the place, 7 before it and 6 after: around 0 that is -7 to 6, and -7
    // wraps to 143.
    EXPECT_EQ(Places(0), (std::set<int>{143, 144, 145, 146, 147, 148, 149, 0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Places(149), (std::set<int>{142, 143, 144, 145, 146, 147, 148, 149, 0, 1, 2, 3, 4, 5}));
}

TEST_F(LocalTournamentTest, ComparesRawFitnessAndFallsBackToThePlace)
{
    population.TournamentSize = 200;
    // Around 50 the window is 43 to 56, so 56 has the highest raw fitness and 55 follows when 56
    // is excluded. Without draws the place itself is returned.
    EXPECT_EQ(population.SelectLocalTournament(50, nullptr), population.PreviousGenotypes[56]);
    EXPECT_EQ(population.SelectLocalTournament(50, population.PreviousGenotypes[56]),
              population.PreviousGenotypes[55]);
    population.TournamentSize = 0;
    EXPECT_EQ(population.SelectLocalTournament(50, nullptr), population.PreviousGenotypes[50]);
}

TEST_F(LocalTournamentTest, AWindowWiderThanTheGenerationWrapsAsOftenAsItNeeds)
{
    population.TournamentSize = 1;
    population.TournamentRange = 400;
    // The window reaches down to -200, and one added 150 still leaves -50, so a single wrap would
    // not do.
    EXPECT_EQ(Places(0).size(), 150u);
    population.TournamentRange = 301; // places -150 to 150 around place 3
    EXPECT_EQ(Places(3).size(), 150u);
}

TEST_F(LocalTournamentTest, OnlyTheProportionateDrawMayPickTheFirstParentAgain)
{
    for (TGenotype* genotype : population.PreviousGenotypes)
        genotype->AdjustedFitness = 0;
    TGenotype* only = population.PreviousGenotypes[3];
    only->AdjustedFitness = 2;
    population.TotalAdjustedFitness = 2;
    population.SelectionType = stFitProp;
    // The one genotype with weight is also passed as first parent; the proportionate draw returns
    // it regardless, while a tournament skips it although the others have weight 0.
    EXPECT_EQ(population.SelectParent(0, only), only);
    population.SelectionType = stTournament;
    population.TournamentSize = 500;
    EXPECT_NE(population.SelectParent(0, only), only);
}

// Crossover children: every weight change draws a fresh weight, so a mutated child shows.
class CrossoverChildTest : public EvolutionFixture {
protected:
    void SetUp() override
    {
        // Adding and splitting are off, so mutation changes weights alone. The magnitude of 100
        // makes it very unlikely that a fresh weight equals an inherited one.
        population.ConnectionAddChance = 0;
        population.ConnectionSplitChance = 0;
        population.ConnectionWeightMutationChance = 1;
        population.ConnectionMutationBigChangeChance = 1;
        population.InitialWeightMagnitude = 100;
        population.MutateCrossed = false;
    }

    // True if the first weight is the mother's, the father's or their mean, the values crossover
    // alone can give. Looking at one weight is enough, since a mutation here changes each of them.
    static bool Unmutated(const TGenotype& Child, const TGenotype& Mother, const TGenotype& Father)
    {
        const double w = Child.Connects[0]->Weight;
        const double m = Mother.Connects[0]->Weight;
        const double f = Father.Connects[0]->Weight;
        return w == m || w == f || w == (m + f) / 2;
    }
};

TEST_F(CrossoverChildTest, FitterParentIsTheMotherAndEqualFitnessPicksTheSecond)
{
    auto larger = Make(0.5, 2);
    larger->AddNode(7);
    auto smaller = Make(1.0, 1);
    // The child takes the mother's nodes: Make gives 2, node 7 makes 3. While larger is fitter it
    // is the mother in either position.
    EXPECT_EQ(population.CrossoverChild(larger.get(), smaller.get())->Nodes.Count(), 3);
    EXPECT_EQ(population.CrossoverChild(smaller.get(), larger.get())->Nodes.Count(), 3);
    smaller->Fitness = 2;
    // Now both have fitness 2 and the second argument becomes the mother, so the order decides
    // between 2 and 3 nodes.
    EXPECT_EQ(population.CrossoverChild(larger.get(), smaller.get())->Nodes.Count(), 2);
    EXPECT_EQ(population.CrossoverChild(smaller.get(), larger.get())->Nodes.Count(), 3);
}

TEST_F(CrossoverChildTest, SameParentIsAlwaysMutatedAndAStructurallyNewChildNever)
{
    auto parent = Make(0.5, 2);
    auto fitter = Make(1.0, 3);
    fitter->AddNode(7);
    for (int i = 0; i < 50; ++i) {
        EXPECT_FALSE(Unmutated(*population.CrossoverChild(parent.get(), parent.get()), *parent, *parent));
        // The child takes the fitter one's structure, which differs from the first parent's.
        EXPECT_TRUE(Unmutated(*population.CrossoverChild(parent.get(), fitter.get()), *fitter, *parent));
    }
}

TEST_F(CrossoverChildTest, ChildLikeTheFirstParentIsMutatedUnlessItEscapesOneTimeInFive)
{
    auto first = Make(0.5, 2);
    TGenotypePtr second = first->Clone();
    second->Fitness = 1;
    int unmutated = 0;
    const int children = 2000;
    for (int i = 0; i < children; ++i)
        unmutated += Unmutated(*population.CrossoverChild(first.get(), second.get()), *first, *second);
    // With 2000 children the share scatters by about 0.009, so the tolerance of 0.04 is more than
    // four times that.
    EXPECT_NEAR(unmutated / static_cast<double>(children), 0.2, 0.04);

    // MutateCrossed puts a child with a new structure under the same rule; with the switch off it
    // stayed unmutated in the test before.
    population.MutateCrossed = true;
    auto other = Make(1.0, 3);
    other->AddNode(7);
    unmutated = 0;
    for (int i = 0; i < children; ++i)
        unmutated += Unmutated(*population.CrossoverChild(first.get(), other.get()), *other, *first);
    EXPECT_NEAR(unmutated / static_cast<double>(children), 0.2, 0.04);
}

// Species A of five members and species B of one, evaluated; B's member may be the best.
class ReproduceSpeciesTest : public EvolutionFixture {
protected:
    // Five genotypes with weights 0.0 to 0.4 form species A, with fitness 5 to 9; the weight of 20
    // is far enough away to open species B.
    void Build(bool BestInB)
    {
        population.ConnectionAddChance = 0;
        population.ConnectionSplitChance = 0;
        population.ConnectionWeightMutationChance = 1;
        population.ConnectionMutationBigChangeChance = 1;
        population.InitialWeightMagnitude = 100;
        for (int i = 0; i < 5; ++i)
            Add(0.1 * i, 5 + i);
        Add(20.0, BestInB ? 50 : 1);
        Evaluate();
        a = Species(0);
        b = Species(1);
        // After the swap the evaluated six are the parents and breeding fills Genotypes from place
        // 0.
        population.SwapGenotypeLists();
    }

    void Breed(int FromA, int FromB)
    {
        a->ExpectedOffspringCount = FromA;
        b->ExpectedOffspringCount = FromB;
        population.ReproduceSpecies();
    }

    bool IsCopy(int Index, const TGenotype* Of) const
    {
        // Mutation cannot add or split here, so a bred child has its parents' nodes and links;
        // telling it from a copy relies on the comparison covering weights too.
        return population.Genotypes.Items(Index)->SameStructureAs(*Of);
    }

    TSpecies* a = nullptr;
    TSpecies* b = nullptr;
};

TEST_F(ReproduceSpeciesTest, LargeSpeciesBreedsItsChampionFirst)
{
    Build(false);
    Breed(1, 5);
    ASSERT_EQ(population.Genotypes.Count(), 6);
    EXPECT_TRUE(IsCopy(0, a->Champion));
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(population.Genotypes[i]->Species, b);
    EXPECT_FALSE(IsCopy(1, b->Champion));  // one member, not the best: no elitism
    EXPECT_EQ(a->ExpectedOffspringCount, 0);
    EXPECT_EQ(b->ExpectedOffspringCount, 0);
}

TEST_F(ReproduceSpeciesTest, SpeciesOfTheBestIsCopiedOnlyWhenItBreedsAtAll)
{
    Build(true);
    Breed(5, 1);
    EXPECT_TRUE(IsCopy(0, a->Champion));
    // A single member is enough here, because it is the best of the population; the children of A
    // take places 0 to 4.
    EXPECT_TRUE(IsCopy(5, population.BestIndividual));
}

TEST_F(ReproduceSpeciesTest, MissingPlacesAreFilledAfterTheSpecies)
{
    Build(true);
    // Two places are given out and four are left over. The species of the best gets none, so no
    // copy of the best may appear, not even among the fillers.
    Breed(2, 0);
    ASSERT_EQ(population.Genotypes.Count(), 6);
    EXPECT_TRUE(IsCopy(0, a->Champion));
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(population.Genotypes[i]->Prepared);
        EXPECT_FALSE(population.Genotypes[i]->SameStructureAs(*population.BestIndividual));
    }
}

TEST_F(ReproduceSpeciesTest, NoOffspringAnywhereStillFillsTheGenerationFromTheChampions)
{
    Build(false);
    Breed(0, 0);
    ASSERT_EQ(population.Genotypes.Count(), 6);
    EXPECT_TRUE(IsCopy(0, a->Champion));
    EXPECT_TRUE(IsCopy(1, b->Champion));
    for (TGenotype* genotype : population.Genotypes)
        EXPECT_TRUE(genotype->Prepared);
}

// Three genotypes alone in their species with equal fitness: every share is just below 1.
TEST(OffspringRoundingTest, SharesThatAllTruncateToZeroStillBreedAFullGeneration)
{
    TNEATPopulation population;
    population.UseFitnessMonitor = false;
    population.PopulationSize = 3;
    population.MinSpeciesRelatedness = 1e-9;
    population.GenerationsToRun = 4;
    population.TargetFitness = 1;
    // 0.1 + 0.1 + 0.1 is slightly more than 0.3 in double, so 0.1 / sum * 3 comes out just under 1
    // and truncates to 0. The target of 1 is not met, so all four generations are bred.
    population.OnCalculateFitness = [](TNEATPopulation&, TGenotype&) { return 0.1; };
    RandSeed(3);
    population.StartRun(1, false);
    EXPECT_EQ(population.Generation, 4);
    EXPECT_EQ(population.Genotypes.Count(), 3);
}

TEST_F(ReproductionTest, FailedReproductionLeavesNothingHalfBuilt)
{
    population.SelectionType = stLocalTournament;
    for (int i = 0; i < 20; ++i)
        Add(0.1 * i, 20 - i);  // the best first: its copy is made before anything can fail
    Evaluate();
    population.PopulationSize = 25; // raised during the run: places beyond the last parent
    // Places 20 to 24 have no parent of their own to hold a tournament around, so breeding fails
    // after children have already been made; these must be dropped.
    EXPECT_THROW(population.Reproduce(), EAssertionFailed);
    EXPECT_TRUE(population.Genotypes.Empty());
    // The next run starts as usual.
    population.GenerationsToRun = 1;
    population.PopulationSize = 20;
    population.StartRun(1, false);
    EXPECT_EQ(population.Genotypes.Count(), 20);
}

TEST_F(ReproductionTest, UnknownSelectionTypeFailsWithAMessage)
{
    Add(0.0, 2);
    Add(1.0, 1);
    population.SelectionType = static_cast<TSelectionType>(9);
    Evaluate();
    ExpectFailure([&] { population.Reproduce(); }, "This selection type hasn't been implemented yet!");
}

class SelectionTypeTest : public ::testing::TestWithParam<TSelectionType> {};

TEST_P(SelectionTypeTest, NextGenerationIsFullPreparedAndKeepsTheBest)
{
    TNEATPopulation population;
    population.UseFitnessMonitor = false;
    population.SelectionType = GetParam();
    population.PopulationSize = 40;
    population.InputNodeCount = 3;
    population.OnCalculateFitness = [](TNEATPopulation&, TGenotype& genotype) {
        double sum = 0;
        for (const TConnect* connect : genotype.Connects)
            sum += connect->Weight;
        // Depends on the genes alone and is not negative, so a copy of the best gets the same
        // fitness again.
        return std::abs(sum);
    };
    RandSeed(11);
    population.CreateInitialPopulation();
    population.EvaluateGeneration();
    for (int generation = 1; generation <= 3; ++generation) {
        TGenotype* best = population.BestIndividual;
        const int bestPlace = population.Genotypes.IndexOf(best);
        // Under species the best is copied first of its species' children.
        int bestChild = bestPlace;
        if (GetParam() == stSpecies) {
            bestChild = 0;
            for (TSpecies* species : population.SpeciesList) {
                if (species == best->Species)
                    break;
                // Children stand in the order of the species list: if the species before hold
                // shares of 12 and 9, the best's copy is at place 21. This must be worked out now,
                // since Reproduce counts the shares down to 0.
                if (!species->Extinct)
                    bestChild += species->ExpectedOffspringCount;
            }
            if (best->Species->ExpectedOffspringCount == 0)
                bestChild = -1;  // a share below 1 breeds nothing, the best included
        }
        const TGenotypeList parents = population.Genotypes;
        population.Reproduce();

        ASSERT_EQ(population.Genotypes.Count(), 40);
        for (int i = 0; i < 40; ++i) {
            EXPECT_EQ(population.PreviousGenotypes[i], parents[i]);
            EXPECT_TRUE(population.Genotypes[i]->Prepared);
        }
        if (bestChild >= 0) {
            EXPECT_TRUE(population.Genotypes[bestChild]->SameStructureAs(*best));
            // The copy carries the fitness over before it has been evaluated itself.
            EXPECT_EQ(population.Genotypes[bestChild]->Fitness, best->Fitness);
        }
        for (TSpecies* species : population.SpeciesList)
            EXPECT_EQ(species->ExpectedOffspringCount, 0);
        ++population.Generation;
        population.EvaluateGeneration();
    }
    EXPECT_EQ(population.SpeciesList.Empty(), GetParam() != stSpecies);
}

INSTANTIATE_TEST_SUITE_P(Types, SelectionTypeTest,
                         ::testing::Values(stFitProp, stSpecies, stTournament, stLocalTournament));

// Every selection type breeds full generations for the smallest populations and any window.
class SmallPopulationTest : public ::testing::TestWithParam<TSelectionType> {};

TEST_P(SmallPopulationTest, EverySizeAndWindowBreedsFullGenerations)
{
    for (int size = 1; size <= 8; ++size)
        for (int range : {1, 2, 3, 7, 14, 40, 1001}) {
            SCOPED_TRACE("PopulationSize " + std::to_string(size) + ", TournamentRange " + std::to_string(range));
            TNEATPopulation population;
            population.UseFitnessMonitor = false;
            population.SelectionType = GetParam();
            population.PopulationSize = size;
            population.TournamentRange = range;
            population.GenerationsToRun = 3;
            population.TargetFitness = 100;
            population.OnCalculateFitness = [](TNEATPopulation&, TGenotype& genotype) {
                return static_cast<double>(genotype.Connects.Count());
            };
            // Built from both values, so a failing pair can be repeated alone: size 3 with range
            // 14 gives 3014.
            RandSeed(static_cast<uint64_t>(size * 1000 + range));
            ASSERT_NO_THROW(population.StartRun(1, false));
            EXPECT_EQ(population.Generation, 3);
            EXPECT_EQ(population.Genotypes.Count(), size);
        }
}

INSTANTIATE_TEST_SUITE_P(Types, SmallPopulationTest,
                         ::testing::Values(stFitProp, stSpecies, stTournament, stLocalTournament));

} // namespace
