/*
 * Checks how signals travel through networks built by hand or at random. PreparePhenotype turns
 * the node ids of connections into pointers and must run before Iterate, and again once links are
 * added; SetInput supplies values, Iterate makes the passes and GetOutput reads the result. Node
 * values and delay lines carry over from one Iterate to the next unless ResetValues clears them.
 * An argument of -1 takes the pass count from ActivationIterations in the shared population. The
 * last network tests compare or count node calculations, to show that skipping work leaves the
 * values unchanged.
 */
#include "evolution/population.h"
#include "genome/cache_handler.h"
#include "genome/genotype.h"
#include "genome/transfer_function.h"
#include "test_support.h"

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

using namespace cladogen;

namespace {

// Builds small networks by hand: nodes with explicit roles, connections with weights and delays.
class NetworkTest : public testing::Test {
protected:
    void SetUp() override { population.UseFitnessMonitor = false; }
    void TearDown() override { genotype.ClearGenes(); }

    TNode* Node(int32_t id, bool input, bool output, double position)
    {
        TNode* node = CacheHandler().GetNode(&genotype);
        node->Id = id;
        node->IsInput = input;
        node->IsOutput = output;
        node->Position = position;
        node->TransferFunction = TransferFunctionList()->Objects(0);
        genotype.Nodes.Add(node);
        // Keeps the population's counter above the ids chosen by hand, so that an id taken from it
        // later cannot collide with one of these nodes.
        population.NextNodeId = std::max(population.NextNodeId, id + 1);
        return node;
    }
    TConnect* Link(int32_t tail, int32_t head, double weight, int delay = 0, bool enabled = true)
    {
        TConnect* connect = CacheHandler().GetConnect(&genotype);
        connect->TailId = tail;
        connect->HeadId = head;
        connect->Weight = weight;
        connect->Enabled = enabled;
        connect->Innovation = population.NextInnovation++;
        connect->SetDelay(delay);
        genotype.Connects.Add(connect);
        return connect;
    }

    TNEATPopulation population;
    // Declared after the population it points to, so that it is destroyed first.
    TGenotype genotype{&population};
};

TEST_F(NetworkTest, OnePassSumsWeightedInputs)
{
    Node(0, true, false, 0);
    Node(1, true, false, 0);
    Node(2, false, true, 100);
    // The weighted inputs cancel out, 1 * 1 + 0.5 * -2 = 0, so a wrong sign or a missed link would
    // show in the output.
    Link(0, 2, 1);
    Link(1, 2, -2);
    genotype.PreparePhenotype();
    genotype.SetInputs({1, 0.5});
    genotype.Iterate(1);
    EXPECT_EQ(genotype.GetOutput(0), SigmoidFunction(0));
    EXPECT_EQ(genotype.GetInput(1), 0.5);
}

TEST_F(NetworkTest, SignalsAreRoundedToSinglePrecision)
{
    Node(0, true, false, 0);
    Node(1, false, true, 100);
    Link(0, 1, 0.1);
    genotype.PreparePhenotype();
    genotype.SetInput(0, 1.0 / 3.0);
    genotype.Iterate(1);
    EXPECT_EQ(genotype.GetOutput(0), SigmoidFunction(static_cast<float>(0.1 / 3.0)));

    // Beyond single range the signal is an infinity, as rounding gives it.
    genotype.FindConnect(0)->Weight = -1e300;
    // Weights are read during the pass, so a changed weight counts without preparing the phenotype
    // again.
    genotype.Iterate(1);
    EXPECT_EQ(genotype.GetOutput(0), -1.0);
}

TEST_F(NetworkTest, DelayLineLagsDelayPlusOnePasses)
{
    Node(0, true, false, 0);
    Node(1, false, true, 100);
    Link(0, 1, 0.5, 2);
    genotype.PreparePhenotype();
    genotype.SetInput(0, 1);
    // The input set above survives the reset, while the delay line starts out filled with zeros.
    // With a delay of 2 the input takes 3 passes to come through, so passes 0 to 2 give 0 and pass
    // 3 is the first to give the sigmoid of 0.5.
    genotype.ResetValues();
    std::vector<double> outputs;
    for (int pass = 0; pass < 5; ++pass) {
        genotype.Iterate(1);
        outputs.push_back(genotype.GetOutput(0));
    }
    EXPECT_EQ(outputs, (std::vector<double>{0, 0, 0, SigmoidFunction(0.5), SigmoidFunction(0.5)}));
}

TEST_F(NetworkTest, HiddenValueReachesTheOutputInTheNextPass)
{
    Node(0, true, false, 0);
    Node(1, false, true, 100);
    // The hidden node has a higher id than the output it feeds, so in a single pass the output is
    // computed first and still sees the hidden node's old value of 0.
    Node(2, false, false, 50);
    Link(0, 2, 1);
    Link(2, 1, 1);
    genotype.PreparePhenotype();
    genotype.SetInput(0, 1);
    genotype.Iterate(1);
    EXPECT_EQ(genotype.GetOutput(0), 0.0);
    genotype.Iterate(1);
    EXPECT_EQ(genotype.GetOutput(0), SigmoidFunction(static_cast<float>(SigmoidFunction(1))));
}

TEST_F(NetworkTest, PrepareWiresOnlyEnabledConnectionsWithBothEnds)
{
    Node(0, true, false, 0);
    Node(1, false, true, 100);
    TConnect* live = Link(0, 1, 1);
    // One link for each reason to be left out: disabled, tail node 7 absent, head node 8 absent.
    // The tail is resolved independently of the head, so the last one still gets its Tail pointer
    // but is in no node's Incoming list.
    Link(0, 1, 1, 0, false);
    TConnect* noTail = Link(7, 1, 1);
    TConnect* noHead = Link(0, 8, 1);
    genotype.PreparePhenotype();
    ASSERT_EQ(genotype.FindNode(1)->Incoming.Count(), 1);
    EXPECT_EQ(genotype.FindNode(1)->Incoming[0], live);
    EXPECT_EQ(noTail->Tail, nullptr);
    EXPECT_EQ(noHead->Tail, genotype.FindNode(0));
    EXPECT_EQ(genotype.Inputs.Count(), 1);
    EXPECT_EQ(genotype.Outputs.Count(), 1);
    EXPECT_EQ(genotype.ActivationOrder.Count(), 2);
    genotype.SetInput(0, 1);
    EXPECT_NO_THROW(genotype.Iterate(3));
    // Disabling after preparation leaves the connection wired, and the sum refuses it.
    live->Enabled = false;
    EXPECT_FAILS_WITH(genotype.Iterate(1), "Connection is not enabled!");
}

TEST_F(NetworkTest, ResetKeepsInputsAndClearsTheRest)
{
    Node(0, true, false, 0);
    Node(1, false, true, 100);
    Link(0, 1, 1, 1);
    genotype.PreparePhenotype();
    genotype.SetInput(0, 0.75);
    // A delay of 1 lags two passes, so the third pass is the first with a nonzero output. Fewer
    // passes would leave nothing for the reset to clear.
    genotype.Iterate(3);
    ASSERT_NE(genotype.GetOutput(0), 0.0);
    genotype.ResetValues();
    EXPECT_EQ(genotype.GetInput(0), 0.75);
    EXPECT_EQ(genotype.GetOutput(0), 0.0);
    EXPECT_EQ(genotype.FindNode(1)->OldValue, 0.0);
    EXPECT_EQ(genotype.FindConnect(0)->DelayLine[1], 0.0);
}

TEST_F(NetworkTest, IterationCountsAndFailures)
{
    Node(0, true, false, 0);
    Node(1, false, true, 100);
    Link(0, 1, 1);
    EXPECT_FAILS_WITH(genotype.Iterate(1), "The phenotype hasn't been prepared, can't iterate!");
    genotype.PreparePhenotype();
    EXPECT_FAILS_WITH(genotype.Iterate(0), "At least 1 iteration is required!");
    population.ActivationIterations = 0;
    // A setting of 0 means Depth - 1 passes, so a depth of 1 gives 0 passes and is refused just
    // like an explicit 0.
    genotype.Depth = 1;
    EXPECT_FAILS_WITH(genotype.Iterate(-1), "At least 1 iteration is required!");
    EXPECT_FAILS_WITH(genotype.SetInput(1, 0), "List index out of bounds (1)");
    EXPECT_FAILS_WITH(genotype.GetOutput(1), "List index out of bounds (1)");
}

// Runs Iterate(-1) under a setting and reports the states the iteration event saw.
class IterationEvents : public NetworkTest {
protected:
    // Returns the reported states in call order. It adds nodes 0 and 1 itself, so a test calls it
    // once and on an empty genotype. Depth is set before preparation, which leaves it as it is.
    std::vector<TIterationState> Run(int activationIterations, int depth)
    {
        Node(0, true, false, 0);
        Node(1, false, true, 100);
        Link(0, 1, 1);
        genotype.Depth = depth;
        genotype.PreparePhenotype();
        genotype.SetInput(0, 1);
        population.ActivationIterations = activationIterations;
        population.GenotypeIterationEvent = true;
        std::vector<TIterationState> states;
        population.OnGenotypeIteration = [&](TNEATPopulation& p, TGenotype& g, TIterationState state) {
            EXPECT_EQ(&p, &population);
            EXPECT_EQ(&g, &genotype);
            states.push_back(state);
        };
        genotype.Iterate(-1);
        return states;
    }
};

TEST_F(IterationEvents, StableNetworkStopsAfterTheSecondPass)
{
    // With -1 the passes go on until the values settle. This single link settles in the first
    // pass, and just one isMidIterations is reported, whereas a fixed count reports one for each
    // pass.
    EXPECT_EQ(Run(-1, 2), (std::vector<TIterationState>{isPreIterations, isMidIterations, isPostIterations}));
}

TEST_F(IterationEvents, ZeroMeansDepthMinusOnePasses)
{
    EXPECT_EQ(Run(0, 3),
              (std::vector<TIterationState>{isPreIterations, isMidIterations, isMidIterations, isPostIterations}));
}

TEST_F(IterationEvents, PositiveSettingIsThePassCount)
{
    // Four passes plus the states before and after them make 6.
    EXPECT_EQ(Run(4, 2).size(), 6u);
}

TEST_F(IterationEvents, SwitchedOffEventIsNotCalled)
{
    Node(0, true, false, 0);
    Node(1, false, true, 100);
    // GenotypeIterationEvent stays off here: assigning a handler is not enough to have it called.
    genotype.PreparePhenotype();
    int calls = 0;
    population.OnGenotypeIteration = [&](TNEATPopulation&, TGenotype&, TIterationState) { ++calls; };
    genotype.Iterate(2);
    EXPECT_EQ(calls, 0);
}

// The sigmoid, counting its calls.
class CountingSigmoid : public TTransferFunction {
public:
    double CalculateValue(TNode& Node) override
    {
        ++Calls;
        return SigmoidFunction(GetSum(Node));
    }
    int Calls = 0;
};

// Random networks with self-loops, cycles, delays and nodes without inputs, run once with the
// iteration event on (every node computed in every pass) and once without (acyclic networks in
// one pass in the order of their wiring): every value must have the same bits, pass count by pass
// count, also from the values a previous step left and after a delay is set on a wired link.
TEST(SkippedNodes, SameBitsAsComputingEveryNode)
{
    // The fixed seed repeats the same shapes on each run. Each shape then seeds a fresh generator
    // for both populations, so the two genotypes get identical genes and differ only in whether
    // the event is on.
    std::mt19937 draw(11);
    for (int network = 0; network < 200; ++network) {
        const unsigned shape = draw();
        TNEATPopulation full;
        TNEATPopulation skipping;
        full.GenotypeIterationEvent = true;
        full.OnGenotypeIteration = [](TNEATPopulation&, TGenotype&, TIterationState) {};
        // Declared after both populations, so the genotypes are destroyed while the populations
        // they point to still exist.
        std::vector<std::unique_ptr<TGenotype, TGenotypeDeleter>> genotypes;
        for (TNEATPopulation* population : {&full, &skipping}) {
            std::mt19937 genes(shape);
            population->ActivationIterations = std::array{1, 2, 5, 0, -1}[shape % 5];
            genotypes.emplace_back(new TGenotype(population));
            TGenotype& genotype = *genotypes.back();
            const int nodes = 3 + static_cast<int>(genes() % 6);
            for (int id = 0; id < nodes; ++id) {
                genotype.AddNode(id);
                TNode* node = genotype.FindNode(id);
                node->IsInput = id < 2;
                node->IsOutput = id == 2;
                node->TransferFunction = TransferFunctionList()->Objects(0);
            }
            // Depth is drawn independently of the wiring. Its range of 2 to 5 keeps the setting 0
            // at 1 to 4 passes, since a depth of 1 would be refused.
            genotype.Depth = 2 + static_cast<int>(genes() % 4);
            const int links = static_cast<int>(genes() % 12);
            for (int i = 0; i < links; ++i) {
                TConnect* connect = CacheHandler().GetConnect(&genotype);
                connect->Innovation = i;
                connect->TailId = static_cast<int32_t>(genes() % static_cast<unsigned>(nodes));
                // Heads start at 2, so inputs 0 and 1 never receive a link, and at least 3 nodes
                // keep the divisor above zero. Tails may be any node, the output and the head
                // itself included, which is how cycles and self-loops arise.
                connect->HeadId = 2 + static_cast<int32_t>(genes() % static_cast<unsigned>(nodes - 2));
                connect->Weight = std::uniform_real_distribution<double>(-3, 3)(genes);
                connect->Enabled = genes() % 8 != 0;
                connect->SetDelay(genes() % 5 == 0 ? static_cast<int>(genes() % 3) : 0);
                genotype.Connects.Add(connect);
            }
            genotype.PreparePhenotype();
        }
        for (int step = 0; step < 6; ++step) {
            // The first input alternates between 0 and 1, the second climbs from -0.5 to 0.75.
            // Nothing is reset between steps, so leftovers of one step feed the next.
            const std::vector<double> inputs{static_cast<double>(step % 2), step * 0.25 - 0.5};
            for (auto& genotype : genotypes) {
                // A delay given to a wired connection after the phenotype was prepared.
                if (step == 3 && shape % 4 == 0)
                    for (TConnect* connect : genotype->Connects)
                        if (connect->Enabled && connect->Tail) {
                            connect->SetDelay(1);
                            break;
                        }
                genotype->SetInputs(inputs);
                genotype->Iterate();
            }
            for (int i = 0; i < genotypes[0]->Nodes.Count(); ++i) {
                const TNode* a = genotypes[0]->Nodes[i];
                const TNode* b = genotypes[1]->Nodes[i];
                // Comparing bits is stricter than ==, which would accept 0.0 for -0.0, and it also
                // lets two identical NaNs pass.
                ASSERT_EQ(std::bit_cast<uint64_t>(a->Value), std::bit_cast<uint64_t>(b->Value))
                    << "network " << network << " step " << step << " node " << a->Id;
                ASSERT_EQ(std::bit_cast<uint64_t>(a->OldValue), std::bit_cast<uint64_t>(b->OldValue));
            }
        }
    }
}

TEST_F(NetworkTest, UnchangedInputsKeepTheValueWithoutACall)
{
    CountingSigmoid counting;
    // A chain in id order settles in the first pass; the later passes call nothing.
    Node(0, true, false, 0);
    Node(1, false, false, 30)->TransferFunction = &counting;
    Node(2, false, false, 60)->TransferFunction = &counting;
    Node(3, false, true, 100)->TransferFunction = &counting;
    Link(0, 1, 1);
    Link(1, 2, 1);
    Link(2, 3, 1);
    genotype.PreparePhenotype();
    genotype.SetInput(0, 1);
    genotype.Iterate(5);
    EXPECT_EQ(counting.Calls, 3);

    // Against id order (0 -> 3 -> 1 -> 2), an acyclic network is computed once per node when the
    // passes reach the end of its longest chain...
    Link(3, 1, 1);
    Link(0, 3, 1)->Weight = 0.5;
    // Without this, 3 -> 1 -> 2 -> 3 would be a cycle. The link is disabled before preparation so
    // that it is left out of the wiring; a wired link that is disabled makes Iterate fail.
    genotype.FindConnect(2)->Enabled = false;
    genotype.PreparePhenotype();
    counting.Calls = 0;
    genotype.ResetValues();
    genotype.Iterate(4);
    EXPECT_EQ(counting.Calls, 3);
    // ...and pass by pass when they fall short: 3 calls, then 2 (node 3's input did not change).
    counting.Calls = 0;
    genotype.ResetValues();
    genotype.Iterate(2);
    // In the first pass node 1 is computed before node 3 and sees its old value. In the second
    // pass the new value of node 3 changes node 1, which in turn changes node 2.
    EXPECT_EQ(counting.Calls, 3 + 2);

    // A delay line changes from pass to pass, so the node it feeds is computed every time.
    Link(0, 2, 1, 1);
    // The new link takes effect only once it is wired. The first pass then computes all three
    // nodes, and the other three passes only node 2, which the delay line feeds: 3 + 3 = 6 calls.
    genotype.PreparePhenotype();
    counting.Calls = 0;
    genotype.Iterate(4);
    EXPECT_EQ(counting.Calls, 3 + 3);
}

TEST(IsPositive, StrictlyAboveZero)
{
    EXPECT_FALSE(IsPositive(0));
    EXPECT_FALSE(IsPositive(-0.0));
    // This value would become 0 in single precision, so the test must be made on the double.
    EXPECT_TRUE(IsPositive(1e-300));
}

} // namespace
