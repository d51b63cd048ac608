/*
 * Checks how a node turns its incoming signals into a value, and where it gets the function that
 * does so. The curves are tested first as plain functions, then through nodes wired by hand, whose
 * signals are combined by product or by sum. The last tests work on the registry that functions
 * are drawn from; it is shared by the whole process, so tests that change it run behind a fixture
 * which puts the former one back.
 */
#include "evolution/population.h"
#include "genome/cache_handler.h"
#include "genome/genotype.h"
#include "genome/transfer_function.h"
#include "test_support.h"

#include <cmath>

using namespace cladogen;

namespace {

TEST(TransferCurves, SigmoidAndGaussianValues)
{
    EXPECT_EQ(SigmoidFunction(0), 0.0);
    EXPECT_NEAR(SigmoidFunction(1), 0.9855, 1e-4);
    for (double x : {0.1, 0.7, 2.5, 30.0})
        EXPECT_DOUBLE_EQ(SigmoidFunction(-x), -SigmoidFunction(x));
    EXPECT_EQ(GaussianFunction(0), 1.0);
    // At 0.4 the exponent is -1, so the value is 2 * 0.3679 - 1 = -0.2642; the curve falls from 1
    // at zero towards -1 on both sides.
    EXPECT_NEAR(GaussianFunction(0.4), 2 * std::exp(-1.0) - 1, 1e-12);
    EXPECT_NEAR(GaussianFunction(0.4), -0.2642, 1e-4);
    EXPECT_NEAR(GaussianFunction(10), -1.0, 1e-12);
    EXPECT_NEAR(GaussianFunction(-10), -1.0, 1e-12);
}

// ctest runs every test in a process of its own, so this is a program's first use of the toolkit:
// a run needs no start-up call, and every node it makes computes with the sigmoid.
TEST(TransferFunctionRegistry, FirstUseBringsTheSigmoidAsEntryZero)
{
    TNEATPopulation population;
    population.PopulationSize = 4;
    population.GenerationsToRun = 1;
    population.UseFitnessMonitor = false;
    population.OnCalculateFitness = [](TNEATPopulation&, TGenotype&) { return 0.0; };
    population.StartRun(1, false);
    ASSERT_NE(TransferFunctionList(), nullptr);
    ASSERT_EQ(TransferFunctionList()->Count(), 1);
    EXPECT_EQ(TransferFunctionList()->Names(0), "Sigmoid");
    TTransferFunction* sigmoid = TransferFunctionList()->Objects(0);
    EXPECT_NE(dynamic_cast<TTransferFunctionSigmoid*>(sigmoid), nullptr);
    for (TGenotype* genotype : population.Genotypes)
        for (TNode* node : genotype->Nodes)
            EXPECT_EQ(node->TransferFunction, sigmoid);
}

// A node with two incoming connections from inputs of the given values (weights 1).
class TwoSignals : public testing::Test {
protected:
    void SetUp() override
    {
        // Ids 0 to 2 and innovations 0 and 1 are given out by hand below, so the population's
        // counters are moved past them.
        population.NextNodeId = 3;
        population.NextInnovation = 2;
        for (int32_t id : {0, 1, 2}) {
            TNode* node = CacheHandler().GetNode(&genotype);
            node->Id = id;
            node->IsInput = id < 2;
            node->IsOutput = id == 2;
            genotype.Nodes.Add(node);
        }
        for (int32_t tail : {0, 1}) {
            TConnect* connect = CacheHandler().GetConnect(&genotype);
            connect->TailId = tail;
            connect->HeadId = 2;
            connect->Innovation = tail;
            connect->Enabled = true;
            connect->Weight = 1;
            genotype.Connects.Add(connect);
        }
        genotype.PreparePhenotype();
    }
    TNode& Head() { return *genotype.FindNode(2); }

    TNEATPopulation population;
    TGenotype genotype{&population};
};

TEST_F(TwoSignals, ProductAboveOneBillionIsZeroAndStopsTheScan)
{
    // 2e5 * 1e5 is 2e10, above the limit of 1e9, and GetMul answers zero instead of the product.
    genotype.SetInputs({2e5, 1e5});
    EXPECT_EQ(TTransferFunction::GetMul(Head()), 0.0);
    // Connection 0 brings the zero and is scanned before connection 1, whose delay line then shows
    // whether it was read.
    genotype.SetInputs({0, 5});
    genotype.FindConnect(1)->SetDelay(1);
    EXPECT_EQ(TTransferFunction::GetMul(Head()), 0.0);
    // The scan stopped at the zero product, so the delayed connection has not moved yet.
    EXPECT_EQ(genotype.FindConnect(1)->DelayLine[1], 0.0);
    genotype.SetInputs({3, 0.5});
    genotype.FindConnect(1)->SetDelay(0);
    EXPECT_EQ(TTransferFunction::GetMul(Head()), 1.5);
}

TEST_F(TwoSignals, ProductSkipsDisabledAndSumRefusesThem)
{
    // The disabled connection carries 3 yet counts as a factor of 1, which leaves 0.5. GetSum
    // fails on a disabled connection instead, so it needs a node whose incoming connections are
    // enabled.
    genotype.SetInputs({3, 0.5});
    genotype.FindConnect(0)->Enabled = false;
    EXPECT_EQ(TTransferFunction::GetMul(Head()), 0.5);
    EXPECT_FAILS_WITH(TTransferFunction::GetSum(Head()), "Connection is not enabled!");
}

TEST(TransferFunction, NodeWithoutIncomingComputesFromSumZero)
{
    TNEATPopulation population;
    TGenotype genotype(&population);
    TNode* node = CacheHandler().GetNode(&genotype);
    node->Id = 0;
    genotype.Nodes.Add(node);
    // Without connections the sum is 0, where the sigmoid gives 0 and the gaussian its peak of 1.
    // The empty product is 1, the neutral factor.
    TTransferFunctionSigmoid sigmoid;
    TTransferFunctionGaussian gaussian;
    EXPECT_EQ(sigmoid.CalculateValue(*node), 0.0);
    EXPECT_EQ(gaussian.CalculateValue(*node), 1.0);
    EXPECT_EQ(TTransferFunction::GetMul(*node), 1.0);
}

// Overrides nothing, so a call reaches the base CalculateValue, which fails with the name of the
// object's actual class.
class TUnfinished : public TTransferFunction {};

TEST(TransferFunction, BaseCalculateValueNamesTheClass)
{
    TNEATPopulation population;
    TGenotype genotype(&population);
    TNode* node = CacheHandler().GetNode(&genotype);
    genotype.Nodes.Add(node);
    TUnfinished unfinished;
    EXPECT_FAILS_WITH(unfinished.CalculateValue(*node), "TUnfinished must override CalculateValue!");
    node->TransferFunction = nullptr;
    EXPECT_FAILS_WITH(node->CalculateValue(), "The node has no transfer function assigned!");
}

// Swaps the process-wide registry out for the length of a test.
class RegistryScope : public testing::Test {
protected:
    // The saved pointer starts null, so the swap leaves the holder empty and parks the process's
    // registry here. The same swap in TearDown brings it back, and whatever list the test made is
    // destroyed with the fixture.
    void SetUp() override { saved.swap(TransferFunctionListHolder()); }
    void TearDown() override { saved.swap(TransferFunctionListHolder()); }
    std::unique_ptr<TTransferFunctionList> saved;
};

TEST_F(RegistryScope, RegistrationNamesAreCaseInsensitive)
{
    // The holder is null here; the first registration below creates the list. After the Delete the
    // list exists but is empty, which fails with a different message.
    EXPECT_FAILS_WITH(RandomTransferFunction(), "The TransferFunctionList hasn't been created!");
    TTransferFunction* sigmoid =
        RegisterTransferFunction("Main", "Sigmoid", std::make_unique<TTransferFunctionSigmoid>());
    EXPECT_EQ(sigmoid->Name, "Sigmoid");
    EXPECT_FAILS_WITH(RegisterTransferFunction("Main", "sigmoid", std::make_unique<TTransferFunctionSigmoid>()),
                      "There is allready a transferfunction named sigmoid!");
    EXPECT_EQ(TransferFunctionList()->Count(), 1);
    TransferFunctionList()->Delete(0);
    EXPECT_FAILS_WITH(RandomTransferFunction(), "There are no registered transfer functions!");
}

TEST_F(RegistryScope, RemovedFunctionKeepsWorkingForNodesThatUseIt)
{
    RegisterTransferFunction("Main", "Sigmoid", std::make_unique<TTransferFunctionSigmoid>());
    TTransferFunction* gaussian =
        RegisterTransferFunction("Main", "Gaussian", std::make_unique<TTransferFunctionGaussian>());
    TNEATPopulation population;
    TGenotype genotype(&population);
    TNode* node = CacheHandler().GetNode(&genotype);
    genotype.Nodes.Add(node);
    // The node keeps a plain pointer to the gaussian, so removing the entry must not destroy the
    // function.
    node->TransferFunction = gaussian;
    TransferFunctionList()->Delete(1);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(RandomTransferFunction()->Name, "Sigmoid");
    // The node has no connections: the gaussian of 0 is 1, while the sigmoid would have given 0.
    EXPECT_EQ(node->CalculateValue(), 1.0);
}

TEST_F(RegistryScope, AllowGaussianAddsAndRemovesItByName)
{
    RegisterTransferFunction("Main", "Sigmoid", std::make_unique<TTransferFunctionSigmoid>());
    // Each setting comes twice in a row, since asking for the state already reached must change
    // nothing: no second Gaussian entry, and no failure when it is already gone.
    const std::vector<std::pair<bool, std::vector<std::string>>> clicks{
        {true, {"Sigmoid", "Gaussian"}},
        {true, {"Sigmoid", "Gaussian"}},
        {false, {"Sigmoid"}},
        {false, {"Sigmoid"}},
    };
    for (const auto& [allowed, names] : clicks) {
        AllowGaussian(allowed);
        std::vector<std::string> registered;
        for (int i = 0; i < TransferFunctionList()->Count(); ++i)
            registered.push_back(TransferFunctionList()->Names(i));
        EXPECT_EQ(registered, names) << allowed;
    }
}

} // namespace
