/*
 * Tests how two genotypes are combined and compared: crossover, structural equality, compatibility
 * distance and the laid-out form of the genes that answers the same compatibility question faster
 * or in bulk. Most tests take genotypes from the fixture, change a clone in one known way and
 * check the result against a value worked out by hand. Random choices are checked by counts over
 * many draws with wide bounds. Two longer tests breed genotypes by mutation, one to check the
 * invariants of each generation and one to compare the laid-out answers with the plain ones.
 */
#include "core/errors.h"
#include "core/random.h"
#include "genome/gene_layout.h"
#include "genome_fixture.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <string>

namespace cladogen {
namespace {

using CrossoverTest = GenomeTest;

// The object is static, so each call returns the same address. The tests recognise the function by
// comparing that pointer, which differs from the pointers of the built-in functions.
TTransferFunction* Unregistered()
{
    static TTransferFunctionGaussian gaussian;
    return &gaussian;
}

// A set ignores order and hides duplicates, so equal sets show only that the same ids occur. The
// breeding test below checks strict order.
std::set<int32_t> NodeIds(const TGenotype& genotype)
{
    std::set<int32_t> ids;
    for (const TNode* node : genotype.Nodes)
        ids.insert(node->Id);
    return ids;
}

std::set<int32_t> Innovations(const TGenotype& genotype)
{
    std::set<int32_t> innovations;
    for (const TConnect* connect : genotype.Connects)
        innovations.insert(connect->Innovation);
    return innovations;
}

// With both parents missing, the mother is reported first. The child with links but no nodes gets
// past the check for nodes and so reaches the one for links.
TEST_F(CrossoverTest, FailsWithoutBothParentsOrIntoAGenotypeWithGenes)
{
    TGenotype& parent = Minimal(2);
    TGenotype& filled = Minimal(1);
    TGenotype& withLinksOnly = Build({}, {{0, 0, 1}});
    struct Case {
        TGenotype* Child;
        TGenotype* Mother;
        TGenotype* Father;
        const char* Message;
    };
    const Case cases[] = {
        {&Empty(), nullptr, &parent, "Mother must be set!"},
        {&Empty(), &parent, nullptr, "Father must be set!"},
        {&Empty(), nullptr, nullptr, "Mother must be set!"},
        {&filled, &parent, &parent, "Still nodes in the Genotype!"},
        {&withLinksOnly, &parent, &parent, "Still connects in the Genotype!"},
    };
    for (const Case& c : cases) {
        try {
            c.Child->Crossover(c.Mother, c.Father);
            ADD_FAILURE() << "no error for " << c.Message;
        } catch (const EAssertionFailed& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
}

// The father starts as a clone of the mother, then gets a split link, which gives him genes she
// lacks, and different values in the genes they share. The child must have her ids, fitness and
// depth, while a shared gene may come from either side.
TEST_F(CrossoverTest, ChildTakesTheMothersStructureAndSharedGenesFromEitherParent)
{
    TGenotype& mother = Minimal(2);
    mother.Fitness = 2;
    mother.AdjustedFitness = 1.5;
    mother.Depth = 2;
    mother.FindConnect(1)->Weight = 0.5;
    // Cloned after the mother's weight is set, so the parents differ only by the changes made to
    // the father below.
    TGenotype& father = Adopt(mother.Clone());
    father.FindConnect(0)->MutateSplit();
    father.Fitness = 1;
    father.FindConnect(1)->Weight = -1.5;
    father.FindConnect(1)->SetDelay(3);
    father.FindNode(0)->TransferFunction = Unregistered(); // an input: never passed on
    father.FindNode(2)->TransferFunction = Unregistered();
    // The child is expected at 100, so the position comes from the mother even when the father's
    // transfer function is taken.
    father.FindNode(2)->Position = 90;

    std::set<double> weights;
    int fatherFunction = 0;
    for (int i = 0; i < 200; ++i) {
        TGenotype& child = Empty();
        child.Crossover(&mother, &father);
        ASSERT_EQ(NodeIds(child), NodeIds(mother));
        ASSERT_EQ(Innovations(child), Innovations(mother));
        EXPECT_EQ(child.Fitness, 2);
        EXPECT_EQ(child.AdjustedFitness, 1.5);
        EXPECT_EQ(child.Depth, 2);
        EXPECT_FALSE(child.Prepared);
        // The weight tells which way the gene was formed: 0.5 is the mother's, -1.5 the father's,
        // and -0.5 their average, (0.5 - 1.5) / 2. These values are exact in binary, so they can
        // be compared with ==.
        const TConnect& shared = *child.FindConnect(1);
        weights.insert(shared.Weight);
        // Taking the father's gene takes all of it, averaging touches the weight only.
        EXPECT_EQ(shared.Delay, shared.Weight == -1.5 ? 3 : 0);
        EXPECT_EQ(child.FindNode(0)->TransferFunction, Sigmoid());
        EXPECT_EQ(child.FindNode(2)->Position, 100);
        EXPECT_TRUE(child.FindNode(2)->IsOutput);
        fatherFunction += child.FindNode(2)->TransferFunction == Unregistered() ? 1 : 0;
        for (const TNode* node : child.Nodes)
            EXPECT_EQ(node->Genotype, &child);
        for (const TConnect* connect : child.Connects)
            EXPECT_EQ(connect->Genotype, &child);
    }
    // Each of the three outcomes must turn up at least once in the 200 children, and nothing else
    // may.
    EXPECT_EQ(weights, (std::set<double>{-1.5, -0.5, 0.5}));
    // An even choice gives about 100 of 200; the bounds leave 40 on either side.
    EXPECT_GT(fatherFunction, 60);
    EXPECT_LT(fatherFunction, 140);
}

// All links of the parent are disabled, so an enabled link in a child was switched back on by the
// crossover. The weights are -0.7, -0.4 and -0.1 for innovations 0, 1 and 2, so a mix-up between
// links would show. Averaging a weight with itself leaves it unchanged.
TEST_F(CrossoverTest, WithItselfAsFatherTheChildKeepsTheGenesAndSomeLinksComeBack)
{
    TGenotype& parent = Minimal(3);
    for (TConnect* connect : parent.Connects) {
        connect->Enabled = false;
        connect->Weight = 0.3 * connect->Innovation - 0.7;
    }
    int reenabled = 0;
    for (int i = 0; i < 200; ++i) {
        TGenotype& child = Empty();
        child.Crossover(&parent, &parent);
        ASSERT_EQ(Innovations(child), Innovations(parent));
        for (const TConnect* connect : child.Connects) {
            const TConnect& source = *parent.FindConnect(connect->Innovation);
            EXPECT_EQ(connect->Weight, source.Weight);
            EXPECT_EQ(connect->TailId, source.TailId);
            EXPECT_EQ(connect->HeadId, source.HeadId);
            reenabled += connect->Enabled ? 1 : 0;
        }
    }
    // 200 children with 3 links each make 600 draws, of which about 150 come back.
    EXPECT_GT(reenabled, 100); // one in four of 600
    EXPECT_LT(reenabled, 200);
}

// Changes one field of a fresh clone per case and compares in both directions, since an extra gene
// on one side could be missed by a walk over the other's genes. Position, node values, depth and
// fitness do not count as structure.
TEST_F(CrossoverTest, SameStructureAsSeesEveryComparedField)
{
    TGenotype& genotype = Minimal(2);
    // The split gives the cases a disabled link to switch on and the hidden node 3 to change.
    genotype.FindConnect(0)->MutateSplit();
    EXPECT_TRUE(genotype.SameStructureAs(Adopt(genotype.Clone())));

    struct Case {
        const char* Name;
        std::function<void(TGenotype&)> Change;
        bool Same;
    };
    const Case cases[] = {
        {"weight", [](TGenotype& g) { g.FindConnect(1)->Weight += 0.25; }, false},
        {"delay", [](TGenotype& g) { g.FindConnect(1)->SetDelay(2); }, false},
        {"enabled", [](TGenotype& g) { g.FindConnect(0)->ToggleEnabled(); }, false},
        {"innovation", [](TGenotype& g) { g.Connects.Last()->Innovation += 7; }, false},
        {"transfer function", [](TGenotype& g) { g.FindNode(2)->TransferFunction = Unregistered(); }, false},
        {"node id", [](TGenotype& g) { g.Nodes.Last()->Id += 7; }, false},
        {"extra node", [](TGenotype& g) { g.AddNode(-1); }, false},
        {"extra link", [this](TGenotype& g) { AddLink(g, {40, 3, 3}); }, false},
        {"position", [](TGenotype& g) { g.FindNode(3)->Position = 10; }, true},
        {"values and depth", [](TGenotype& g) { g.FindNode(3)->Value = 4; g.Depth = 9; g.Fitness = 1; }, true},
    };
    for (const Case& c : cases) {
        TGenotype& changed = Adopt(genotype.Clone());
        c.Change(changed);
        EXPECT_EQ(genotype.SameStructureAs(changed), c.Same) << c.Name;
        EXPECT_EQ(changed.SameStructureAs(genotype), c.Same) << c.Name;
    }
}

TEST_F(CrossoverTest, SameStructureAsFailsAfterAWeightMutationOfTheClone)
{
    // Even with no big changes the mutation must move the weight, and the comparison must notice a
    // small difference.
    population.ConnectionMutationBigChangeChance = 0;
    TGenotype& genotype = Minimal(2);
    TGenotype& clone = Adopt(genotype.Clone());
    clone.FindConnect(1)->MutateWeight();
    EXPECT_FALSE(genotype.SameStructureAs(clone));
}

TEST_F(CrossoverTest, DistanceCountsUnsharedGenesAndMeanWeightDifference)
{
    // Links 0 and 1 are shared, while 2 and 3 exist on one side each, giving the 2. The shared
    // weights differ by 0.5 and 0, so their mean difference is 0.25.
    TGenotype& a = Build({{0, 0}, {1, 0}, {2, 100}}, {{0, 0, 2, 0.5}, {1, 1, 2, 1.0}, {2, 2, 2}});
    TGenotype& b = Build({{0, 0}, {1, 0}, {2, 100}}, {{0, 0, 2, 1.0}, {1, 1, 2, 1.0}, {3, 2, 2}});
    // ConnectDiff 2, MeanWeightDiff 0.25 with the single-precision default factor 0.4.
    const double expected = 2 + static_cast<double>(0.4f) * 0.25;
    EXPECT_DOUBLE_EQ(a.CompatibilityDistance(b), expected);
    EXPECT_DOUBLE_EQ(b.CompatibilityDistance(a), expected);
    EXPECT_NEAR(a.CompatibilityDistance(b), 2.1, 1e-6);
}

// Each case isolates one term of the distance and is measured in both directions. A disabled link
// costs nothing here, although SameStructureAs treats it as a difference.
TEST_F(CrossoverTest, DistanceTermsForNodesTransferFunctionsAndDelays)
{
    TGenotype& base = Minimal(2);
    // The weight case sets this link to -0.4, a difference of 1.0. Averaged over the two shared
    // links that is 0.5, and the factor 0.4 makes it 0.2.
    base.FindConnect(0)->Weight = 0.6;
    struct Case {
        const char* Name;
        std::function<void(TGenotype&)> Change;
        double Distance;
    };
    const Case cases[] = {
        {"clone", [](TGenotype&) {}, 0},
        // NodeDiff 1 and ConnectDiff 2; the split link, now disabled, still matches.
        {"split", [](TGenotype& g) { g.FindConnect(0)->MutateSplit(); }, 3},
        {"disabled", [](TGenotype& g) { g.FindConnect(1)->Enabled = false; }, 0},
        {"transfer function", [](TGenotype& g) { g.FindNode(2)->TransferFunction = Unregistered(); }, 0.75},
        {"delay 0 against 2", [](TGenotype& g) { g.FindConnect(1)->SetDelay(2); }, 1.5},
        {"unshared hidden node", [](TGenotype& g) { g.AddNode(-1); }, 1},
        {"weight", [](TGenotype& g) { g.FindConnect(0)->Weight = -0.4; }, 0.4f * 0.5},
    };
    for (const Case& c : cases) {
        TGenotype& other = Adopt(base.Clone());
        c.Change(other);
        EXPECT_NEAR(base.CompatibilityDistance(other), c.Distance, 1e-7) << c.Name;
        EXPECT_NEAR(other.CompatibilityDistance(base), c.Distance, 1e-7) << c.Name;
    }
}

// An unshared link must cost 1 whatever the genome's size; only the weight term is an average. The
// expected distances are 3 for one input and 1.05 for 40.
TEST_F(CrossoverTest, DistanceDoesNotScaleWithGenomeSize)
{
    population.WeightUnrelatednessFactor = 2;
    for (const int inputs : {1, 40}) {
        TGenotype& a = Minimal(inputs);
        TGenotype& b = Adopt(a.Clone());
        // The output node has the id that equals the number of inputs, so this is a link from the
        // output to itself, under an innovation the other genotype does not have.
        AddLink(b, {500, inputs, inputs});
        b.FindConnect(0)->Weight = 0;
        // One unshared link, and the mean over the matching links of one weight off by 1.
        EXPECT_DOUBLE_EQ(a.CompatibilityDistance(b), 1 + 2.0 / inputs) << inputs;
    }
}

// With 2 + 3 unshared nodes and 1 + 2 unshared links the distance is 8. No link matches, so the
// mean weight difference has nothing to divide by and must add 0, not NaN; the weight 3.0 plays no
// part. Two empty genotypes are at distance 0.
TEST_F(CrossoverTest, DistanceBetweenGenotypesWithoutSharedGenes)
{
    TGenotype& a = Build({{0, 0}, {1, 100}}, {{0, 0, 1, 3.0}});
    TGenotype& b = Build({{5, 0}, {6, 100}, {7, 50}}, {{4, 5, 6}, {6, 5, 7}});
    EXPECT_DOUBLE_EQ(a.CompatibilityDistance(b), 5 + 3);
    EXPECT_DOUBLE_EQ(b.CompatibilityDistance(a), 5 + 3);
    EXPECT_EQ(Empty().CompatibilityDistance(Empty()), 0);
}

// One configuration of the breeding test. The checks below depend on it: without recurrent links
// no connection may be recurrent, and a maximum delay of 0 forces each delay to be 0.
struct InvariantSetting {
    const char* Name;
    bool AllowRecurrentLinks;
    int32_t MaxConnectionDelay;
};

// Breeds a small population for many generations the way a run does: the bookkeeping is reset
// by ClearGenotypes before each new generation, children are clones or crossover children,
// mutated, and every one is checked and run.
TEST_F(CrossoverTest, ManyMutationsAndCrossoversKeepEveryGenotypeSound)
{
    const InvariantSetting settings[] = {{"feed-forward", false, 0}, {"recurrent with delays", true, 3}};
    for (const InvariantSetting& setting : settings) {
        SCOPED_TRACE(setting.Name);
        // A population for each setting, so that ids and genotypes of one run do not carry over
        // into the next.
        TNEATPopulation pop;
        pop.UseFitnessMonitor = false;
        pop.PopulationSize = 16;
        pop.InputNodeCount = 3;
        pop.OutputNodeCount = 2;
        pop.AllowRecurrentLinks = setting.AllowRecurrentLinks;
        pop.ConnectOutputOfInitialPop = setting.AllowRecurrentLinks;
        pop.MaxConnectionDelay = setting.MaxConnectionDelay;
        pop.ConnectionAddChance = 0.15;
        pop.ConnectionSplitChance = 0.15;
        // The fixed seed makes a failure repeatable.
        RandSeed(4242);
        pop.CreateInitialPopulation();
        for (TGenotype* genotype : pop.Genotypes)
            genotype->FindNode(0)->IsBias = true;

        int hiddenSeen = 0;
        for (int generation = 0; generation < 400; ++generation) {
            // Fitness is random, so it only decides which parent acts as mother and does not steer
            // the breeding towards a kind of network.
            for (TGenotype* genotype : pop.Genotypes)
                genotype->Fitness = Random();
            // The swap must come before the clearing: it moves the last generation to
            // PreviousGenotypes, where it serves as parents, and leaves the older one to be
            // cleared.
            pop.Genotypes.Swap(pop.PreviousGenotypes);
            pop.ClearGenotypes();
            const TGenotypeList& parents = pop.PreviousGenotypes;
            for (int i = 0; i < pop.PopulationSize; ++i) {
                TGenotype* first = parents[RandomInt(parents.Count())];
                TGenotype* child = nullptr;
                if (Random() < 0.3) {
                    // The population's list takes raw pointers, so the clone is released from its
                    // smart pointer.
                    child = first->Clone().release();
                } else {
                    TGenotype* second = parents[RandomInt(parents.Count())];
                    child = new TGenotype(&pop);
                    // The fitter parent goes in as mother, whose structure the child takes. On a
                    // tie the second one does, and both may be the same genotype.
                    if (first->Fitness > second->Fitness)
                        child->Crossover(first, second);
                    else
                        child->Crossover(second, first);
                }
                pop.Genotypes.Append(child);
                child->Mutate();
            }

            for (TGenotype* genotype : pop.Genotypes) {
                const TNode* previousNode = nullptr;
                for (const TNode* node : genotype->Nodes) {
                    ASSERT_EQ(node->Genotype, genotype);
                    ASSERT_TRUE(node->Id >= 0 && node->Id < pop.NextNodeId) << node->Id;
                    // Strictly rising ids also rule out duplicates; the innovations below are held
                    // to the same rule.
                    if (previousNode) {
                        ASSERT_LT(previousNode->Id, node->Id);
                    }
                    previousNode = node;
                    if (node->IsInput) {
                        ASSERT_EQ(node->Position, 0);
                    } else if (node->IsOutput) {
                        ASSERT_EQ(node->Position, 100);
                    } else {
                        ASSERT_GT(node->Position, 0) << node->Id;
                        // The scan for a link to split does not test recurrence, so a link
                        // between outputs can be split, putting its node at the output level.
                        if (pop.AllowRecurrentLinks) {
                            ASSERT_LE(node->Position, 100) << node->Id;
                        } else {
                            ASSERT_LT(node->Position, 100) << node->Id;
                        }
                        ++hiddenSeen;
                    }
                }
                const TConnect* previousConnect = nullptr;
                for (const TConnect* connect : genotype->Connects) {
                    ASSERT_EQ(connect->Genotype, genotype);
                    ASSERT_TRUE(connect->IsValid()) << connect->Innovation;
                    ASSERT_NE(genotype->FindNode(connect->TailId), nullptr);
                    ASSERT_NE(genotype->FindNode(connect->HeadId), nullptr);
                    ASSERT_LE(connect->Delay, pop.MaxConnectionDelay);
                    ASSERT_LE(std::abs(connect->Weight), pop.MaxLinkWeight);
                    if (!pop.AllowRecurrentLinks) {
                        ASSERT_FALSE(connect->IsRecurrent());
                    }
                    if (previousConnect) {
                        ASSERT_LT(previousConnect->Innovation, connect->Innovation);
                    }
                    previousConnect = connect;
                }
                ASSERT_GE(genotype->Depth, 2);
                // Mutation has just changed the genes, so the network is prepared and its values
                // cleared before inputs are set and it runs.
                genotype->PreparePhenotype();
                genotype->ResetValues();
                genotype->SetInputs({1, 0.5, -0.5});
                ASSERT_NO_THROW(genotype->Iterate(3));
                // Written as a comparison inside ASSERT_TRUE so that a NaN output fails too, since
                // NaN <= 1 is false.
                for (int o = 0; o < pop.OutputNodeCount; ++o)
                    ASSERT_TRUE(std::abs(genotype->GetOutput(o)) <= 1) << genotype->GetOutput(o);
            }
            const TGenotype& a = *pop.Genotypes[0];
            const TGenotype& b = *pop.Genotypes[1];
            // The distance must be exactly the same both ways, not merely close, so the order in
            // which its terms are summed may not depend on the side.
            ASSERT_EQ(a.CompatibilityDistance(b), b.CompatibilityDistance(a));
            ASSERT_GE(a.CompatibilityDistance(b), 0);
            const TGenotypePtr copy = a.Clone();
            const bool same = copy->SameStructureAs(a);
            const double distance = copy->CompatibilityDistance(a);
            ASSERT_TRUE(same);
            ASSERT_EQ(distance, 0);
        }
        // Without any hidden node the position checks above would have tested nothing.
        EXPECT_GT(hiddenSeen, 0);
    }
}

// The laid-out test must give CompatibleWith's answer for every pair and threshold, most of all
// at thresholds equal to the distance or just beside it, where a bound that rounds or counts
// wrongly would flip the answer. The genotypes grow apart by mutation, with keys past the
// sketches' widths and a transfer function and delays of their own.
TEST_F(CrossoverTest, LaidOutGenesAnswerAsCompatibleWithAtEveryThreshold)
{
    population.AllowRecurrentLinks = true;
    population.MaxConnectionDelay = 3;
    population.ConnectionAddChance = 0.3;
    population.ConnectionSplitChance = 0.2;
    RandSeed(7);
    std::vector<TGenotype*> genotypes{&Minimal(3)};
    for (int i = 0; i < 40; ++i) {
        // Each new genotype descends from a random earlier one, so the set holds near relatives as
        // well as distant ones.
        TGenotype& child =
            Adopt(genotypes[static_cast<size_t>(RandomInt(static_cast<int>(genotypes.size())))]->Clone());
        // Runs from a draw of 0 to 3 down to 0, which makes one to four mutations.
        for (int m = RandomInt(4); m >= 0; --m)
            child.Mutate();
        genotypes.push_back(&child);
    }
    genotypes.push_back(&Build({{0, 0}, {300, 100}, {1000, 50}}, {{0, 0, 300, 0.5}, {129, 0, 1000}, {257, 1000, 300}}));
    genotypes[5]->Nodes[0]->TransferFunction = Unregistered();
    // The genotype without genes covers pairs where one side or both have nothing to match.
    genotypes.push_back(&Empty());

    // Filled after the last change to the genotypes and in their order, so an index means the same
    // genotype in both.
    TGeneLayouts layouts;
    for (const TGenotype* genotype : genotypes)
        layouts.Append(*genotype);
    int below = 0;
    // The factor is set in the population for CompatibleWith and passed directly to the layouts.
    // At 0 the weights do not count; at -1 weight differences lower the distance, so the number of
    // unshared genes is no longer a lower bound for it.
    for (const float factor : {0.4f, 0.0f, 3.0f, -1.0f}) {
        population.WeightUnrelatednessFactor = factor;
        for (size_t a = 0; a < genotypes.size(); ++a)
            for (size_t b = 0; b < genotypes.size(); ++b) {
                const double distance = genotypes[a]->CompatibilityDistance(*genotypes[b]);
                // The test is strictly less than: for a distance of 3, the thresholds 3 and just
                // below it answer false and just above it true. A NaN threshold always answers
                // false.
                for (const double threshold : {distance, std::nextafter(distance, 0.0), std::nextafter(distance, 100.0),
                                               0.0, 2.5, 3.0, 7.5, std::numeric_limits<double>::quiet_NaN()}) {
                    const bool expected = genotypes[a]->CompatibleWith(*genotypes[b], threshold);
                    ASSERT_EQ(
                        layouts.CompatibleWith(static_cast<int>(a), layouts, static_cast<int>(b), factor, threshold),
                        expected)
                        << a << " " << b << " factor " << factor << " threshold " << threshold;
                    ASSERT_EQ(expected, distance < threshold);
                    below += expected;
                }
            }
        // The walk over many stops at the first that answers true, the one left out skipped.
        for (size_t a = 0; a < genotypes.size(); ++a)
            for (const double threshold : {0.0, 1.0, 2.5, 6.0}) {
                // Leaves out index 0, 1 or 2 in turn, near the start of the walk, where a skipped
                // match changes the result. The genotype itself is not left out otherwise, so it
                // may be its own first match.
                const int skip = static_cast<int>(a % 3);
                // Stays -1 when no genotype is within the threshold, which FirstCompatible must
                // return as well.
                int expected = -1;
                for (size_t b = 0; b < genotypes.size() && expected < 0; ++b)
                    if (static_cast<int>(b) != skip && genotypes[a]->CompatibleWith(*genotypes[b], threshold))
                        expected = static_cast<int>(b);
                ASSERT_EQ(layouts.FirstCompatible(static_cast<int>(a), layouts, skip, factor, threshold), expected)
                    << a << " factor " << factor << " threshold " << threshold;
            }
    }
    // Makes sure that the answer true was compared often enough, not only false.
    EXPECT_GT(below, 100);
}

} // namespace
} // namespace cladogen
