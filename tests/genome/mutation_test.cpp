/*
 * Checks the mutations of a genotype: splitting a connection with a new node, adding links, and
 * changing weights and transfer functions. New node ids and innovations come from the population,
 * whose SplitInnovations and NewConnects let the same change in several genotypes get the same
 * numbers until the records are cleared. Many tests set a chance to 0 or 1 to force Mutate down
 * one branch, and some replay a seed to count the random draws. Loops that split the same
 * innovation repeatedly clear the split records between rounds, or a later round would meet the
 * earlier one's record.
 */
#include "core/errors.h"
#include "genome_fixture.h"

#include <gtest/gtest.h>
#include <limits>
#include <memory>

namespace cladogen {
namespace {

using MutationTest = GenomeTest;

TEST_F(MutationTest, SplitAddsANodeBetweenTheEndsAndSharesItsIdsWithinAReproduction)
{
    TGenotype& first = Minimal(3);
    // A weight other than 1.0 shows where it ends up: the first half gets 1.0 and the second half
    // the old weight, so the path keeps its strength.
    first.FindConnect(0)->Weight = 0.7;
    // Cloned before the split, so that both genotypes still hold link 0 whole and can each split
    // it.
    TGenotype& second = Adopt(first.Clone());

    first.FindConnect(0)->MutateSplit();

    // Minimal(3) uses node ids 0 to 3 and innovations 0 to 2, so the split takes node 4 and links
    // 3 and 4. The node sits halfway between its ends, (0 + 100) / 2 = 50.
    TNode* node = first.FindNode(4);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Position, 50);
    EXPECT_FALSE(node->IsInput || node->IsOutput || node->IsBias);
    EXPECT_EQ(node->Genotype, &first);
    EXPECT_FALSE(first.FindConnect(0)->Enabled);
    const TConnect* into = first.FindConnect(3);
    const TConnect* out = first.FindConnect(4);
    ASSERT_NE(into, nullptr);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(into->TailId, 0);
    EXPECT_EQ(into->HeadId, 4);
    EXPECT_EQ(into->Weight, 1.0);
    EXPECT_TRUE(into->Enabled);
    EXPECT_EQ(out->TailId, 4);
    EXPECT_EQ(out->HeadId, 3);
    EXPECT_EQ(out->Weight, 0.7);
    EXPECT_TRUE(out->Enabled);
    EXPECT_EQ(first.Depth, 3);

    // The second genotype finds the record of the first split and takes its numbers. The counters
    // therefore stay at 5, one record remains, and only its UseCount rises to 2.
    second.FindConnect(0)->MutateSplit();

    EXPECT_NE(second.FindNode(4), nullptr);
    EXPECT_EQ(second.FindConnect(3)->HeadId, 4);
    EXPECT_EQ(second.FindConnect(4)->TailId, 4);
    EXPECT_EQ(population.NextNodeId, 5);
    EXPECT_EQ(population.NextInnovation, 5);
    ASSERT_EQ(population.SplitInnovations.size(), 1u);
    const TSplitInnovation& record = *population.SplitInnovations[0];
    EXPECT_EQ(record.SplitInnovation, 0);
    EXPECT_EQ(record.NodeId, 4);
    EXPECT_EQ(record.Connect1Innovation, 3);
    EXPECT_EQ(record.Connect2Innovation, 4);
    EXPECT_EQ(record.UseCount, 2);
}

TEST_F(MutationTest, SplitKeepsTheDelayOfTheSplitLinkOnItsFirstHalfMostOfTheTime)
{
    // With a maximum of 0 a newly drawn delay can only be 0, so a 4 on the first half must come
    // from the split link.
    population.MaxConnectionDelay = 0;
    int kept = 0;
    for (int i = 0; i < 200; ++i) {
        TGenotype& genotype = Minimal(1);
        genotype.FindConnect(0)->SetDelay(4);
        genotype.FindConnect(0)->MutateSplit();
        // The counters move on from round to round, so the number of the first half is read from
        // the record; the second half has the next one.
        const int32_t innovation = population.SplitInnovations.back()->Connect1Innovation;
        kept += genotype.FindConnect(innovation)->Delay == 4 ? 1 : 0;
        EXPECT_EQ(genotype.FindConnect(innovation + 1)->Delay, 0);
        // Each round splits an innovation that was split before, and a record left here would make
        // it share the old numbers.
        population.SplitInnovations.clear();
    }
    // The bounds put the share of kept delays between 65 and 95 percent of the 200 rounds.
    EXPECT_GT(kept, 130);
    EXPECT_LT(kept, 190);
}

TEST_F(MutationTest, DepthGrowsOnlyWhenNoNodeOfLowerIdSitsAtTheNewLevel)
{
    TGenotype& genotype = Minimal(3);
    genotype.FindConnect(0)->MutateSplit(); // node 4 at 50
    EXPECT_EQ(genotype.Depth, 3);
    // Node 4 has a lower id and is already at 50, so the level is not counted again.
    genotype.FindConnect(1)->MutateSplit(); // node 5 at 50 as well
    EXPECT_EQ(genotype.FindNode(5)->Position, 50);
    EXPECT_EQ(genotype.Depth, 3);
    // Innovation 3 is the first half of the first split, 0 -> 4, so the new node lands at (0 + 50)
    // / 2 = 25.
    genotype.FindConnect(3)->MutateSplit(); // node 6 between 0 and 50
    EXPECT_EQ(genotype.FindNode(6)->Position, 25);
    EXPECT_EQ(genotype.Depth, 4);

    // A shared split can bring in a node whose id is below that of a node already at its level;
    // the rule looks at ids, so the level is counted again.
    TGenotype& other = Minimal(3);
    other.FindConnect(2)->MutateSplit(); // node 7 at 50
    EXPECT_EQ(other.Depth, 3);
    // Node 7 is at 50 too, but its id is higher than 4 and does not count. Depth can therefore
    // exceed the number of distinct positions: it is 4 here with only 0, 50 and 100 in use.
    other.FindConnect(0)->MutateSplit(); // node 4 at 50, from the first genotype's record
    EXPECT_EQ(other.Depth, 4);
}

TEST_F(MutationTest, SplitOfADisabledConnectionChangesNothing)
{
    TGenotype& genotype = Minimal(2);
    genotype.FindConnect(0)->Enabled = false;
    // A disabled link is passed over silently and uses up no id, unlike an invalid one, which
    // raises an error.
    genotype.FindConnect(0)->MutateSplit();
    EXPECT_EQ(genotype.Nodes.Count(), 3);
    EXPECT_EQ(genotype.Connects.Count(), 2);
    EXPECT_TRUE(population.SplitInnovations.empty());
    EXPECT_EQ(population.NextNodeId, 3);
}

TEST_F(MutationTest, SplitOfAnInvalidConnectionFails)
{
    TGenotype& genotype = Minimal(2);
    population.NextInnovation = 1; // innovation 1 is now out of range
    try {
        genotype.FindConnect(1)->MutateSplit();
        FAIL() << "no error";
    } catch (const EAssertionFailed& e) {
        // The text is compared character by character, so the spelling here has to match the
        // message exactly.
        EXPECT_STREQ(e.what(), "MutateSplit failed, connections is allready invalid!");
    }
}

TEST_F(MutationTest, CountersWithoutRoomFailInsteadOfOverflowing)
{
    TGenotype& genotype = Minimal(2);
    population.NextNodeId = std::numeric_limits<int32_t>::max();
    try {
        genotype.FindConnect(0)->MutateSplit();
        FAIL() << "no error";
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "No node id is left for a new node!");
    }
    // The failure comes before any change: no node was added and the link is still enabled, so the
    // genotype stays usable.
    EXPECT_EQ(genotype.Nodes.Count(), 3);
    EXPECT_TRUE(genotype.FindConnect(0)->Enabled);

    population.NextInnovation = std::numeric_limits<int32_t>::max();
    try {
        population.GetInnovation(nullptr);
        FAIL() << "no error";
    } catch (const EAssertionFailed& e) {
        EXPECT_STREQ(e.what(), "No innovation number is left for a new connection!");
    }
    // The counter must not be raised at its maximum, since signed overflow is undefined behaviour
    // in C++.
    EXPECT_EQ(population.NextInnovation, std::numeric_limits<int32_t>::max());
}

TEST_F(MutationTest, TheSameSplitIsNotMadeTwiceInOneGenotype)
{
    // Re-enabled after its split in the same reproduction, the link would bring the same node
    // id into the genotype a second time.
    TGenotype& genotype = Minimal(2);
    genotype.FindConnect(0)->MutateSplit();
    genotype.FindConnect(0)->Enabled = true;
    const int nodes = genotype.Nodes.Count();
    const int connects = genotype.Connects.Count();

    // The record would bring in a node id the genotype already has, which AddNode refuses with an
    // error. The split must notice this first and leave lists and UseCount as they are.
    EXPECT_NO_THROW(genotype.FindConnect(0)->MutateSplit());

    EXPECT_EQ(genotype.Nodes.Count(), nodes);
    EXPECT_EQ(genotype.Connects.Count(), connects);
    EXPECT_EQ(population.SplitInnovations[0]->UseCount, 1);
}

// One link on a fixed set of nodes; the name is printed when the case fails.
struct RecurrenceCase {
    const char* Name;
    int32_t TailId;
    int32_t HeadId;
    bool Recurrent;
};

TEST_F(MutationTest, RecurrenceComparesTheLevelsOfBothEnds)
{
    const RecurrenceCase cases[] = {
        {"input to output", 0, 2, false},      {"input to hidden", 0, 3, false},
        {"hidden to output", 3, 2, false},     {"output to hidden", 2, 3, true},
        {"output to itself", 2, 2, true},      {"hidden to itself", 3, 3, true},
        {"missing tail", 9, 2, false},         {"missing head", 2, 9, false},
    };
    for (const RecurrenceCase& c : cases) {
        // Positions decide, not ids: 3 -> 2 goes from 40 up to 100 and is not recurrent, 2 -> 3
        // goes down and is, and equal levels count as recurrent. Node 9 does not exist, and a link
        // with a missing end is not recurrent.
        TGenotype& genotype = Build({{0, 0}, {1, 0}, {2, 100}, {3, 40}}, {{0, c.TailId, c.HeadId}});
        EXPECT_EQ(genotype.FindConnect(0)->IsRecurrent(), c.Recurrent) << c.Name;
    }
}

// A loaded genotype can hold a link whose end node is missing: it is never split, neither
// directly nor by Mutate on either path of the choice, and nothing else trips over it.
TEST_F(MutationTest, ALinkWithAMissingEndIsNeverSplit)
{
    for (const LinkPlan& broken : {LinkPlan{0, 9, 2}, LinkPlan{0, 0, 9}}) {
        TGenotype& genotype = Build({{0, 0}, {1, 0}, {2, 100}}, {broken});
        // Kept to show that a refused split uses up neither a node id nor an innovation.
        const int32_t nextNode = population.NextNodeId;
        const int32_t nextInnovation = population.NextInnovation;

        genotype.FindConnect(0)->MutateSplit();

        EXPECT_TRUE(genotype.FindConnect(0)->Enabled);
        EXPECT_EQ(genotype.Nodes.Count(), 3);
        EXPECT_EQ(genotype.Connects.Count(), 1);
        EXPECT_TRUE(population.SplitInnovations.empty());
        EXPECT_EQ(population.NextNodeId, nextNode);
        EXPECT_EQ(population.NextInnovation, nextInnovation);

        // Cloning, comparing, crossing and running must all cope with the missing end. The child
        // has the same structure as its parent, so the broken link is passed on and not dropped.
        TGenotype& copy = Adopt(genotype.Clone());
        EXPECT_EQ(genotype.CompatibilityDistance(copy), 0);
        TGenotype& child = Empty();
        child.Crossover(&genotype, &copy);
        EXPECT_TRUE(child.SameStructureAs(genotype));
        genotype.PreparePhenotype();
        genotype.SetInputs({1, 1});
        EXPECT_NO_THROW(genotype.Iterate(3));
    }
}

// One link and whether it may be split under each of the two ways Mutate picks a connection. Only
// the last case differs between them, because just the random draws look at recurrence.
struct SplitExclusionCase {
    const char* Name;
    LinkPlan Link;
    bool TailIsBias;
    bool SplitByScan;  // up to 14 enabled links: innovation-order scan, recurrence not tested
    bool SplitByDraws; // 15 or more: random draws, recurrent links excluded
};

TEST_F(MutationTest, MutateSplitsOnlyQualifyingConnections)
{
    // Without additions and with a split chance of 1, each Mutate goes for a split.
    population.ConnectionAddChance = 0;
    population.ConnectionSplitChance = 1;
    // The link under test has innovation 100 and output node 16 as head unless it says otherwise.
    const SplitExclusionCase cases[] = {
        {"plain link", {100, 1, 16}, false, true, true},
        {"tail is a bias", {100, 0, 16}, true, false, false},
        {"weight 0", {100, 1, 16, 0.0}, false, false, false},
        {"disabled", {100, 1, 16, 1.0, 0, false}, false, false, false},
        {"missing tail", {100, 90, 16}, false, false, false},
        {"missing head", {100, 1, 90}, false, false, false},
        {"output to itself", {100, 16, 16}, false, true, false},
    };
    for (const SplitExclusionCase& c : cases)
        for (const int inputs : {3, 16}) {
            // Inputs 0 .. inputs - 1 all go to node 16, the output.
            TGenotype& genotype = Build({{16, 100}}, {});
            for (int i = 0; i < inputs; ++i) {
                // A node made by AddNode has no role, level or chosen function yet, so they are
                // set by hand.
                genotype.FindNode(genotype.AddNode(i))->IsInput = true;
                genotype.FindNode(i)->Position = 0;
                genotype.FindNode(i)->TransferFunction = Sigmoid();
                AddLink(genotype, {i, i, 16});
            }
            // Together with the input links this makes 4 enabled links for 3 inputs and 17 for 16,
            // one on each side of the limit of 14. In the disabled case it is 3 and 16, still on
            // the same sides.
            AddLink(genotype, c.Link);
            genotype.FindNode(0)->IsBias = c.TailIsBias;
            const bool expected = inputs == 3 ? c.SplitByScan : c.SplitByDraws;
            // Many rounds, because the pick is random: a link that qualifies should be split at
            // some point, and one that does not must survive them all.
            for (int i = 0; i < 150; ++i)
                ASSERT_NO_THROW(genotype.Mutate()) << c.Name;
            EXPECT_EQ(SplitRecord(100) != nullptr, expected) << c.Name << " with " << inputs << " inputs";
            // Some other link was split, so a missing record for 100 means that the link was
            // excluded and not that nothing happened.
            EXPECT_FALSE(population.SplitInnovations.empty()) << c.Name;
            // The next case uses innovation 100 again, and a record left here would be taken for
            // its own.
            population.SplitInnovations.clear();
        }
}

TEST_F(MutationTest, MutateOnAGenotypeWithoutConnectionsNeverFails)
{
    // A split chance of 0 leads to the weight branch and 1 to the split branch; neither finds a
    // connection to work on.
    for (const double split : {0.0, 1.0}) {
        population.ConnectionAddChance = 0;
        population.ConnectionSplitChance = split;
        TGenotype& genotype = Build({{0, 0}, {1, 0}, {2, 100}}, {});
        for (int i = 0; i < 500; ++i)
            ASSERT_NO_THROW(genotype.Mutate());
        EXPECT_EQ(genotype.Nodes.Count(), 3);
        EXPECT_TRUE(genotype.Connects.Empty());
    }
}

TEST_F(MutationTest, WeightBranchPerturbsEachEnabledConnectionAtItsChance)
{
    population.ConnectionAddChance = 0;
    population.ConnectionSplitChance = 0;
    for (const double chance : {0.0, 1.0}) {
        population.ConnectionWeightMutationChance = chance;
        TGenotype& genotype = Minimal(3);
        // Even at a chance of 1 a disabled link keeps its weight.
        genotype.FindConnect(2)->Enabled = false;
        genotype.Mutate();
        // At chance 1 the weight must have moved away from the initial 1.0, at chance 0 it must
        // still be there.
        EXPECT_EQ(genotype.FindConnect(0)->Weight != 1.0, chance == 1.0);
        EXPECT_EQ(genotype.FindConnect(1)->Weight != 1.0, chance == 1.0);
        EXPECT_EQ(genotype.FindConnect(2)->Weight, 1.0);
        EXPECT_EQ(genotype.Nodes.Count(), 4);
        EXPECT_EQ(genotype.Connects.Count(), 3);
    }
}

TEST_F(MutationTest, MutateWeightClampsAtMaxLinkWeight)
{
    // Rules out a fresh weight, so that each change is a step from the old value.
    population.ConnectionMutationBigChangeChance = 0;
    int clamped = 0;
    for (int i = 0; i < 200; ++i)
        for (const double start : {2.9, -2.9}) {
            TGenotype& genotype = Minimal(1);
            TConnect& connect = *genotype.FindConnect(0);
            connect.Weight = start;
            connect.MutateWeight();
            ASSERT_LE(connect.Weight, 3.0);
            ASSERT_GE(connect.Weight, -3.0);
            // A step of at most 2.5 from 2.9 that passes 3 lands on 3 exactly.
            if (connect.Weight == 3.0 * (start > 0 ? 1 : -1))
                ++clamped;
            else
                EXPECT_NEAR(connect.Weight, start, 2.5);
        }
    // Makes sure the limit was really reached; from 2.9 any step above 0.1 is enough.
    EXPECT_GT(clamped, 0);
}

TEST_F(MutationTest, MutateWeightBigChangeDrawsAFreshWeight)
{
    population.ConnectionMutationBigChangeChance = 1;
    population.InitialWeightMagnitude = 0.5;
    TGenotype& genotype = Minimal(1);
    for (int i = 0; i < 100; ++i) {
        // Set back each round, so the result has to come from a new draw within the initial
        // magnitude: a step of at most 2.5 would rarely bring 2.9 below 0.5.
        genotype.FindConnect(0)->Weight = 2.9;
        genotype.FindConnect(0)->MutateWeight();
        EXPECT_GE(genotype.FindConnect(0)->Weight, -0.5);
        EXPECT_LT(genotype.FindConnect(0)->Weight, 0.5);
    }
}

TEST_F(MutationTest, MutateWeightOnADisabledConnectionDrawsNothing)
{
    TGenotype& genotype = Minimal(1);
    genotype.FindConnect(0)->Enabled = false;
    RandSeed(5);
    genotype.FindConnect(0)->MutateWeight();
    const double next = Random();
    // With the same seed, the first number matches only if MutateWeight drew none. A stray draw
    // would shift all random choices that follow.
    RandSeed(5);
    EXPECT_EQ(Random(), next);
    EXPECT_EQ(genotype.FindConnect(0)->Weight, 1.0);
}

TEST_F(MutationTest, MutateTransferFunctionDrawsFromTheRegistry)
{
    static TTransferFunctionGaussian unregistered;
    TGenotype& genotype = Minimal(1);
    TNode& node = *genotype.FindNode(1);
    node.TransferFunction = &unregistered;
    node.MutateTransferFunction();
    // The replacement comes from the registered functions, whatever the node held before.
    EXPECT_EQ(node.TransferFunction, Sigmoid());
}

TEST_F(MutationTest, GetInnovationMatchesTailHeadAndDelayOfLinksMadeThisReproduction)
{
    TGenotype& genotype = Build({{0, 0}, {1, 100}}, {});
    population.NextInnovation = 10;
    auto link = [&](int delay) {
        auto connect = std::make_unique<TConnect>(&genotype);
        connect->TailId = 0;
        connect->HeadId = 1;
        connect->Delay = delay;
        return connect;
    };
    auto made = link(2);
    auto same = link(2);
    auto otherDelay = link(0);

    // Without a link there is nothing to match or record, so a new number is simply handed out.
    EXPECT_EQ(population.GetInnovation(nullptr), 10);
    EXPECT_TRUE(population.NewConnects.Empty());
    made->Innovation = population.GetInnovation(made.get());
    EXPECT_EQ(made->Innovation, 11);
    EXPECT_EQ(population.NewConnects.Count(), 1);
    // The same tail, head and delay return the recorded 11 and add no record. A delay of 0 instead
    // of 2 makes it another link, which gets 12.
    EXPECT_EQ(population.GetInnovation(same.get()), 11);
    EXPECT_EQ(population.NewConnects.Count(), 1);
    EXPECT_EQ(population.GetInnovation(otherDelay.get()), 12);
    EXPECT_EQ(population.NewConnects.Count(), 2);
    EXPECT_EQ(population.NextInnovation, 13);
    // The list still points to links owned by this test, so it is emptied before they are freed.
    population.NewConnects.Clear();
}

TEST_F(MutationTest, TheSameNewLinkInTwoGenotypesGetsOneInnovation)
{
    population.AllowRecurrentLinks = false;
    // Only 1 -> 2 is still open in either genotype.
    TGenotype& first = Build({{0, 0}, {1, 0}, {2, 100}}, {{0, 0, 2}});
    TGenotype& second = Build({{0, 0}, {1, 0}, {2, 100}}, {{0, 0, 2}});

    first.AddRandomConnection();
    second.AddRandomConnection();

    ASSERT_EQ(first.Connects.Count(), 2);
    ASSERT_EQ(second.Connects.Count(), 2);
    EXPECT_EQ(first.Connects[1]->TailId, 1);
    EXPECT_EQ(first.Connects[1]->HeadId, 2);
    EXPECT_TRUE(first.Connects[1]->Enabled);
    // Innovation 0 is taken by the existing link, so the first genotype gets 1. The second finds
    // that link recorded and gets 1 as well, which leaves the counter at 2.
    EXPECT_EQ(first.Connects[1]->Innovation, 1);
    EXPECT_EQ(second.Connects[1]->Innovation, 1);
    EXPECT_EQ(population.NextInnovation, 2);
    EXPECT_EQ(population.NewConnects.Count(), 1);
}

TEST_F(MutationTest, AFullyConnectedFeedForwardGenotypeGetsNoNewLink)
{
    population.AllowRecurrentLinks = false;
    population.ConnectionAddChance = 1;
    TGenotype& genotype = Minimal(3);
    TGenotype& before = Adopt(genotype.Clone());
    for (int i = 0; i < 100; ++i)
        genotype.Mutate();
    EXPECT_TRUE(genotype.SameStructureAs(before));
    // A hundred attempts found no open pair, and none used up a number: an innovation is asked for
    // only once there is a link to add.
    EXPECT_EQ(population.NextInnovation, 3);
    EXPECT_TRUE(population.NewConnects.Empty());
}

TEST_F(MutationTest, AddRandomConnectionGivesUpAfterTwentyOneAttempts)
{
    // A lone output linked to itself: every attempt draws the same pair with two draws and fails.
    population.ConnectionAddChance = 1;
    TGenotype& genotype = Build({{0, 100}}, {{0, 0, 0}});
    RandSeed(77);
    genotype.Mutate();
    const double next = Random();
    // Replays the expected draws: one for the choice of branch and two for each of 21 attempts, 43
    // in all. One draw more or less and the next numbers would differ.
    RandSeed(77);
    for (int i = 0; i < 1 + 21 * 2; ++i)
        Random();
    EXPECT_EQ(Random(), next);
    EXPECT_EQ(genotype.Connects.Count(), 1);
}

TEST_F(MutationTest, RecurrentLinksReachEveryPairIncludingLoopsAndBackLinks)
{
    population.AllowRecurrentLinks = true;
    // Leaves the end nodes as the only difference between links, so that counting links counts
    // pairs.
    population.MaxConnectionDelay = 0;
    TGenotype& genotype = Build({{0, 0}, {1, 0}, {2, 100}, {3, 50}}, {});
    for (int i = 0; i < 300; ++i)
        genotype.AddRandomConnection();
    // Four tails times the two nodes that are not inputs.
    EXPECT_EQ(genotype.Connects.Count(), 8);
    EXPECT_TRUE(genotype.ConnectionExists(2, 2));
    EXPECT_TRUE(genotype.ConnectionExists(3, 3));
    EXPECT_TRUE(genotype.ConnectionExists(2, 3));
    for (const TConnect* connect : genotype.Connects)
        EXPECT_TRUE(connect->IsValid());
}

TEST_F(MutationTest, ClearGenotypesEndsTheSharingOfSplitsAndLinks)
{
    // These sizes give the same ids as Minimal(3), nodes 0 to 3, so the first split creates node
    // 4.
    population.PopulationSize = 2;
    population.InputNodeCount = 3;
    population.OutputNodeCount = 1;
    population.CreateInitialPopulation();
    for (TGenotype* genotype : population.Genotypes) {
        // Initial links can start disabled, and the split would then do nothing.
        genotype->FindConnect(0)->Enabled = true;
        genotype->FindConnect(0)->Weight = 0.5;
        genotype->FindConnect(0)->MutateSplit();
        EXPECT_NE(genotype->FindNode(4), nullptr);
    }
    ASSERT_EQ(population.SplitInnovations.size(), 1u);
    EXPECT_EQ(population.SplitInnovations[0]->UseCount, 2);
    TConnect link(population.Genotypes[0]);
    population.GetInnovation(&link);
    EXPECT_EQ(population.NewConnects.Count(), 1);

    population.ClearGenotypes();

    EXPECT_TRUE(population.NewConnects.Empty());
    EXPECT_TRUE(population.SplitInnovations.empty());
    TGenotype& later = Minimal(3);
    // Link 0 is split again, but its record is gone, so it gets the new node 5 and not 4. Clearing
    // ends the sharing while the counters run on.
    later.FindConnect(0)->MutateSplit();
    EXPECT_EQ(later.FindNode(4), nullptr);
    EXPECT_EQ(SplitRecord(0)->UseCount, 1);
    EXPECT_EQ(SplitRecord(0)->NodeId, 5);
}

TEST_F(MutationTest, ARunStartsWithEmptyInnovationBookkeeping)
{
    population.GenerationsToRun = 0;
    population.OnCalculateFitness = [](TNEATPopulation&, TGenotype&) { return 0.0; };
    TGenotype& stale = Minimal(1);
    // Plants one leftover of each kind. If StartRun kept them, changes in the new run could be
    // matched with links and splits that do not belong to it.
    population.NewConnects.Add(stale.FindConnect(0));
    population.SplitInnovations.push_back(std::make_unique<TSplitInnovation>());

    population.StartRun(1, false);

    EXPECT_TRUE(population.NewConnects.Empty());
    EXPECT_TRUE(population.SplitInnovations.empty());
}

} // namespace
} // namespace cladogen
