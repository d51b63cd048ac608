/*
 * Exercises a genotype's life cycle: building the initial network, cloning, finding genes,
 * clearing them into a pool and drawing them again. The population supplies the state the
 * genotypes share, namely the next node id, the next innovation, the gene pool and the options for
 * initial networks and delays, so many tests set those fields first and then look at the genotype.
 * Running a network needs a fixed order: enable connections, prepare the phenotype, set the
 * inputs, iterate. Tests on pools follow single genes by pointer, because being handed the very
 * same object back is what they prove.
 */
#include "core/random.h"
#include "evolution/population.h"
#include "genome/cache_handler.h"
#include "genome/genotype.h"
#include "genome/transfer_function.h"
#include "test_support.h"

#include <memory>
#include <string>
#include <vector>

using namespace cladogen;

namespace {

class GenotypeTest : public testing::Test {
protected:
    // The fixed seed makes every run draw the same numbers, so the tests with statistical bounds
    // give the same result each time.
    void SetUp() override
    {
        RandSeed(3);
        population.UseFitnessMonitor = false;
    }
    // Ids and innovations of an initial network start at 0, so the counts are the next free
    // numbers: Initial(3, 1) leaves NextNodeId at 4 and NextInnovation at 3. Each call resets both
    // counters, so genotypes from two calls share the same ids.
    std::unique_ptr<TGenotype> Initial(int inputs, int outputs)
    {
        auto genotype = std::make_unique<TGenotype>(&population);
        genotype->CreateInitialNetwork(inputs, outputs);
        population.NextNodeId = genotype->Nodes.Count();
        population.NextInnovation = genotype->Connects.Count();
        return genotype;
    }
    // Being a fixture member, it outlives the genotypes a test body creates, which hold a pointer
    // to it.
    TNEATPopulation population;
};

TEST_F(GenotypeTest, InitialNetworkNumbersInputsOutputsAndConnections)
{
    auto genotype = Initial(3, 1);
    ASSERT_EQ(genotype->Nodes.Count(), 4);
    for (int i = 0; i < 3; ++i) {
        const TNode* node = genotype->Nodes[i];
        EXPECT_EQ(node->Id, i);
        EXPECT_TRUE(node->IsInput);
        EXPECT_EQ(node->Position, 0);
        EXPECT_EQ(node->TransferFunction, TransferFunctionList()->Objects(0));
    }
    // The output takes the id after the inputs, here 3, and every connection ends there. Depth 2
    // stands for the two levels in use, positions 0 and 100.
    EXPECT_TRUE(genotype->Nodes[3]->IsOutput);
    EXPECT_EQ(genotype->Nodes[3]->Position, 100);
    ASSERT_EQ(genotype->Connects.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const TConnect* connect = genotype->Connects[i];
        EXPECT_EQ(connect->Innovation, i);
        EXPECT_EQ(connect->TailId, i);
        EXPECT_EQ(connect->HeadId, 3);
        EXPECT_GE(connect->Weight, -1.0);
        EXPECT_LT(connect->Weight, 1.0);
        EXPECT_EQ(connect->Delay, 0);
    }
    EXPECT_EQ(genotype->Depth, 2);
    EXPECT_EQ(genotype->HiddenNodeCount(), 0);
}

TEST_F(GenotypeTest, InitialNetworkOptions)
{
    population.ConnectNodesOfInitialPop = false;
    EXPECT_TRUE(Initial(3, 1)->Connects.Empty());
    population.ConnectOutputOfInitialPop = true;
    population.ConnectNodesOfInitialPop = true;
    auto genotype = Initial(2, 2);
    // Per output: its self-connection first, then one from each input.
    std::vector<std::pair<int32_t, int32_t>> links;
    for (const TConnect* connect : genotype->Connects)
        links.emplace_back(connect->TailId, connect->HeadId);
    // Two outputs with one self-connection and two input links each make six. Comparing whole
    // vectors checks the order too, which matters because innovations are numbered along this
    // list.
    EXPECT_EQ(links, (std::vector<std::pair<int32_t, int32_t>>{{2, 2}, {0, 2}, {1, 2}, {3, 3}, {0, 3}, {1, 3}}));
}

TEST_F(GenotypeTest, AboutOneInitialConnectionInTenStartsDisabled)
{
    population.InputNodeCount = 10;
    int disabled = 0;
    int total = 0;
    // 200 networks of ten connections give 2000 samples, so the tolerance accepts between 160 and
    // 240 disabled ones.
    for (int i = 0; i < 200; ++i) {
        auto genotype = Initial(10, 1);
        for (const TConnect* connect : genotype->Connects) {
            disabled += connect->Enabled ? 0 : 1;
            ++total;
        }
        genotype->ClearGenes();
    }
    EXPECT_NEAR(static_cast<double>(disabled) / total, 0.1, 0.02);
}

TEST_F(GenotypeTest, CloneCopiesGenesFitnessAndSpeciesButNotState)
{
    auto source = Initial(2, 1);
    TSpecies species(&population);
    source->Species = &species;
    source->Fitness = 7.5;
    source->AdjustedFitness = 2.5;
    source->Tag = 9;
    // The source is run first so that its nodes have state to lose; the zeros checked in the copy
    // then come from cloning and not from an unused source.
    source->PreparePhenotype();
    source->SetInputs({0.5, 0.25});
    source->Iterate(1);
    source->FindConnect(0)->SetDelay(3);
    TGenotypePtr copy = source->Clone();
    EXPECT_EQ(copy->Species, &species);
    EXPECT_EQ(copy->Fitness, 7.5);
    EXPECT_EQ(copy->AdjustedFitness, 2.5);
    EXPECT_EQ(copy->Depth, 2);
    EXPECT_EQ(copy->Tag, 0);
    // A copy has to be prepared again before it can run, since the wiring is not carried over.
    EXPECT_FALSE(copy->Prepared);
    ASSERT_EQ(copy->Nodes.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(copy->Nodes[i]->Id, source->Nodes[i]->Id);
        // The back pointer must name the copy; left on the source, it would tie the copied gene to
        // a genotype that may go away first.
        EXPECT_EQ(copy->Nodes[i]->Genotype, copy.get());
        EXPECT_EQ(copy->Nodes[i]->Value, 0.0);
        EXPECT_EQ(copy->Nodes[i]->OldValue, 0.0);
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(copy->Connects[i]->Weight, source->Connects[i]->Weight);
        EXPECT_EQ(copy->Connects[i]->Enabled, source->Connects[i]->Enabled);
        EXPECT_EQ(copy->Connects[i]->Genotype, copy.get());
    }
    EXPECT_EQ(copy->FindConnect(0)->Delay, 3);
    copy->ClearGenes();
    source->ClearGenes();
}

// Nodes are found by id whether or not their ids match their places, and an id that is missing,
// negative or past the end finds nothing.
TEST_F(GenotypeTest, FindNodeByIdWithGapsInTheIds)
{
    // With the three added nodes there are six, at places 0 to 5. Id 9 therefore cannot sit at its
    // own place but must be found, while id 3 is missing although place 3 is filled.
    auto genotype = Initial(2, 1);
    for (const int id : {5, 9, 4})
        genotype->AddNode(id);
    for (int id = -1; id <= 11; ++id) {
        const TNode* node = genotype->FindNode(id);
        const bool present = (id >= 0 && id <= 2) || id == 4 || id == 5 || id == 9;
        ASSERT_EQ(node != nullptr, present) << id;
        if (node) {
            EXPECT_EQ(node->Id, id);
        }
    }
    genotype->ClearGenes();
}

TEST_F(GenotypeTest, CopyIntoAFilledGenotypeFails)
{
    auto source = Initial(2, 1);
    auto target = Initial(2, 1);
    // Both lists are filled here, so this message also shows that the nodes are checked before the
    // connections.
    EXPECT_FAILS_WITH(target->CopyFrom(*source), "Still nodes in the Genotype!");
    // The nodes go to the pool before the list is emptied, as the loop needs the list to reach
    // them. The connections stay, so the second call gets past the node check to the next one.
    for (TNode* node : target->Nodes)
        target->GenePool().CacheNode(node);
    target->Nodes.Clear();
    EXPECT_FAILS_WITH(target->CopyFrom(*source), "Still connects in the Genotype!");
}

TEST_F(GenotypeTest, ClearedGenesComeBackLastInFirstOut)
{
    // Used genes: the output wired, valued, and fed through a delay line.
    auto genotype = Initial(2, 1);
    TNode* last = genotype->Nodes.Last();
    TConnect* lastConnect = genotype->Connects.Last();
    // An initial connection can start disabled. Enabling them before PreparePhenotype makes sure
    // that the output gets wired.
    for (TConnect* connect : genotype->Connects)
        connect->Enabled = true;
    genotype->PreparePhenotype();
    lastConnect->SetDelay(2);
    genotype->SetInputs({1.0, 1.0});
    genotype->Iterate(3);
    // These two asserts make sure there is something to reset; without them the checks below could
    // pass on genes that were never used.
    ASSERT_FALSE(last->Incoming.Empty());
    ASSERT_NE(last->Value, 0.0);
    genotype->ClearGenes();
    EXPECT_TRUE(genotype->Nodes.Empty());
    EXPECT_TRUE(genotype->Connects.Empty());
    // They come back as new.
    TNode* node = genotype->GenePool().GetNode(genotype.get());
    // The node at the end of the list was cached last and is handed out first, with its id, role,
    // wiring and values reset.
    EXPECT_EQ(node, last);
    EXPECT_EQ(node->Id, -1);
    EXPECT_EQ(node->Position, -1);
    EXPECT_FALSE(node->IsOutput);
    EXPECT_TRUE(node->Incoming.Empty());
    EXPECT_EQ(node->Value, 0.0);
    EXPECT_EQ(node->OldValue, 0.0);
    EXPECT_EQ(genotype->GenePool().GetConnect(genotype.get()), lastConnect);
    EXPECT_EQ(lastConnect->Delay, 0);
    // A signal left in the line would leak into the next network that uses this connection.
    for (const double signal : lastConnect->DelayLine)
        EXPECT_EQ(signal, 0.0);
    // Genes taken straight from the pool are in no genotype's list, so the test gives them back
    // itself.
    genotype->GenePool().CacheNode(node);
    genotype->GenePool().CacheConnect(lastConnect);
}

TEST_F(GenotypeTest, PoolsKeepTheirOwnGenesAndTheirNodesFunctionsCanBeRestored)
{
    // The list of transfer functions is shared by all tests, so the Gaussian is withdrawn again at
    // the end.
    AllowGaussian(true);
    TTransferFunction* const sigmoid = TransferFunctionList()->Objects(0);
    TTransferFunction* const gaussian = TransferFunctionList()->Objects(TransferFunctionList()->IndexOf("Gaussian"));
    auto genotype = Initial(2, 1);
    genotype->Nodes[1]->TransferFunction = gaussian;
    genotype->Nodes[2]->TransferFunction = sigmoid;
    // An unchanged count in the global pool shows that the genes went to the population's own
    // pool.
    const int global = CacheHandler().NodeCount();
    genotype->ClearGenes();
    EXPECT_EQ(CacheHandler().NodeCount(), global);
    EXPECT_EQ(population.GenePool.PooledNodeFunctions(), (std::vector<TTransferFunction*>{sigmoid, gaussian, sigmoid}));

    // A pool restored from those functions hands out nodes of the same functions in the same
    // order, and neither restoring nor a pool whose new nodes draw nothing moves the generator.
    const std::string state = DefaultRandomGenerator().State();
    TCacheHandler restored;
    restored.RestorePooledNodes(population.GenePool.PooledNodeFunctions());
    // This pool starts empty, so each GetNode has to make a node. Two functions are registered at
    // this point, yet the node gets the first one without a draw.
    TCacheHandler quiet(false);
    // The nodes are held until the loop is over. Cached at once, the same node would come back in
    // each round, as the pool returns the last one first.
    std::vector<TNode*> originals;
    for (int i = 0; i < 3; ++i) {
        originals.push_back(population.GenePool.GetNode(genotype.get()));
        TNode* copy = restored.GetNode(genotype.get());
        EXPECT_EQ(copy->TransferFunction, originals.back()->TransferFunction) << i;
        EXPECT_EQ(copy->Id, -1);
        EXPECT_EQ(copy->Genotype, genotype.get());
        delete copy;
        TNode* fresh = quiet.GetNode(genotype.get());
        EXPECT_EQ(fresh->TransferFunction, sigmoid);
        delete fresh;
    }
    EXPECT_EQ(DefaultRandomGenerator().State(), state);
    for (TNode* node : originals)
        population.GenePool.CacheNode(node);
    AllowGaussian(false);
}

TEST_F(GenotypeTest, ClearGenesCatchesConnectionsLostAfterWiring)
{
    auto genotype = Initial(2, 1);
    // Both connections must be enabled to be wired, which gives the 2 in the message; the list
    // then holds only 1.
    genotype->FindConnect(0)->Enabled = true;
    genotype->FindConnect(1)->Enabled = true;
    genotype->PreparePhenotype();
    TConnect* lost = genotype->Connects.Last();
    genotype->Connects.Delete(genotype->Connects.Count() - 1);
    EXPECT_FAILS_WITH(genotype->ClearGenes(),
                      "There is an error in counting connections, ConnectList.Count = 1 <>  NodeConnectCount = 2!");
    // Deleting from the list drops the pointer but does not free the connection, so the test does.
    delete lost;
}

TEST_F(GenotypeTest, PoolRefusesNil)
{
    EXPECT_FAILS_WITH(CacheHandler().CacheNode(nullptr), "Can't cache a nil node!");
    EXPECT_FAILS_WITH(CacheHandler().CacheConnect(nullptr), "Can't cache a nil connect!");
    // A node needs its genotype from the start, whereas a connection can be built without one, as
    // DelayLimits does.
    EXPECT_FAILS_WITH(TNode(nullptr), "No genotype supplied!");
}

TEST_F(GenotypeTest, AddNodeTakesTheGivenOrTheNextFreeId)
{
    TGenotype genotype(&population);
    population.NextNodeId = 7;
    // A given id leaves the counter alone: the next call with -1 still gets 7 and moves it to 8.
    // The refused duplicate adds no node.
    EXPECT_EQ(genotype.AddNode(2), 2);
    EXPECT_EQ(genotype.AddNode(-1), 7);
    EXPECT_EQ(population.NextNodeId, 8);
    EXPECT_FAILS_WITH(genotype.AddNode(2), "Duplicates are not allowed!");
    EXPECT_EQ(genotype.Nodes.Count(), 2);
}

TEST_F(GenotypeTest, RandomChoices)
{
    TGenotype empty(&population);
    EXPECT_EQ(empty.GetRandomConnect(), nullptr);
    EXPECT_FAILS_WITH(empty.GetRandomNode(false), "No nodes to choose from!");

    auto genotype = Initial(3, 1);
    for (int i = 0; i < 100; ++i)
        EXPECT_TRUE(genotype->GetRandomNode(true)->IsOutput);

    // Only inputs: excluding them leaves nothing, and the search must end.
    auto inputsOnly = Initial(3, 0);
    EXPECT_FAILS_WITH(inputsOnly->GetRandomNode(true), "No nodes to choose from!");
    EXPECT_TRUE(inputsOnly->GetRandomNode(false)->IsInput);
}

TEST_F(GenotypeTest, InvalidNodeDrawFails)
{
    TGenotype genotype(&population);
    population.NextNodeId = 1;
    // The given id 5 does not raise the counter from 1, so the only node to draw is invalid. That
    // is a different error from having no node at all.
    genotype.AddNode(5);
    EXPECT_FAILS_WITH(genotype.GetRandomNode(false), "GetRandomNode failed");
}

TEST_F(GenotypeTest, SizeCountsNodesAndEnabledConnections)
{
    population.ConnectOutputOfInitialPop = true;
    auto genotype = Initial(2, 1);
    for (TConnect* connect : genotype->Connects)
        connect->Enabled = true;
    // Three nodes plus three connections: the output's self-connection and one from each input.
    EXPECT_EQ(genotype->Size(), 6);
    // Innovation 0 is the self-connection, so this disables the link 0 -> 2. It no longer counts
    // in Size, but ConnectionExists still finds it.
    genotype->FindConnect(1)->ToggleEnabled();
    EXPECT_EQ(genotype->Size(), 5);
    EXPECT_TRUE(genotype->ConnectionExists(0, 2));
    EXPECT_TRUE(genotype->ConnectionExists(2, 2));
    EXPECT_FALSE(genotype->ConnectionExists(2, 0));
}

TEST_F(GenotypeTest, DelayLimits)
{
    TConnect connect(nullptr);
    connect.SetDelay(9);
    EXPECT_EQ(connect.Delay, 5);
    connect.SetDelay(-2);
    EXPECT_EQ(connect.Delay, 0);
    TConnect other(nullptr);
    // Delays are clamped to 0 through 5, and the delay is part of a link's identity: both links
    // agree until one of them gets a delay of 1.
    EXPECT_TRUE(connect.SameLinkAs(other));
    other.SetDelay(1);
    EXPECT_FALSE(connect.SameLinkAs(other));

    population.MaxConnectionDelay = 0;
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(population.RandomDelay(), 0);
    population.MaxConnectionDelay = 3;
    std::vector<int> seen(4, 0);
    for (int i = 0; i < 4000; ++i) {
        const int delay = population.RandomDelay();
        ASSERT_GE(delay, 0);
        ASSERT_LE(delay, 3);
        ++seen[static_cast<size_t>(delay)];
    }
    // Rounding to nearest: the ends get half the share of the inner values.
    EXPECT_NEAR(seen[0] / 4000.0, 1.0 / 6, 0.03);
    // With a maximum of 3, delay 0 takes the draws below 0.5, which is 0.5 / 3 = 1/6, and delay 1
    // those from 0.5 to 1.5, which is 1/3.
    EXPECT_NEAR(seen[1] / 4000.0, 1.0 / 3, 0.03);
}

TEST_F(GenotypeTest, RandomWeightStaysWithinTheMagnitude)
{
    population.InitialWeightMagnitude = 0.5f;
    for (int i = 0; i < 1000; ++i) {
        const double weight = population.RandomWeight();
        ASSERT_GE(weight, -0.5);
        ASSERT_LT(weight, 0.5);
    }
}

TEST_F(GenotypeTest, ValidityFollowsThePopulationCounters)
{
    auto genotype = Initial(2, 1);
    EXPECT_TRUE(genotype->Nodes[2]->IsValid());
    EXPECT_TRUE(genotype->Connects[1]->IsValid());
    // An id or innovation is valid only below its counter, so node 2 fails at a counter of 2 and
    // innovation 1 at a counter of 1.
    population.NextNodeId = 2;
    population.NextInnovation = 1;
    EXPECT_FALSE(genotype->Nodes[2]->IsValid());
    EXPECT_FALSE(genotype->Connects[1]->IsValid());
    EXPECT_FALSE(genotype->Connects[0]->IsValid());  // its head, node 2, is beyond the counter
}

} // namespace
