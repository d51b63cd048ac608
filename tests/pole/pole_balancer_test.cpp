/*
 * Checks the pole balancing logic without a window: how it sets up a population, scores a
 * genotype, shows a champion and takes part in a run. The fixture binds a balancer to plain
 * labels, memos and a canvas that records its calls, so the tests read results from captions,
 * lines and counted frames. Script swaps in a cart whose failing step and x are fixed, which makes
 * scores and verdicts computable by hand; other tests run networks with random weights. Scoring
 * leaves the balanced steps in the genotype's Tag, so ShowChampion scores a genotype before it
 * shows it.
 */
#include "pole/pole_balancer.h"

#include "core/canvas.h"
#include "core/host.h"
#include "core/lines.h"
#include "core/random.h"
#include "evolution/population.h"
#include "genome/connect.h"
#include "genome/genotype.h"
#include "genome/transfer_function.h"
#include "monitor/fitness_monitor_base.h"
#include "pole/label.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace cladogen;

namespace {

// A two-pole cart that holds x at a chosen value (the jiggle of every step) and leaves the track
// at a chosen step; it needs no network.
class TScriptedCart : public TGPTeeterix {
public:
    TScriptedCart(int failAt, float x) : TGPTeeterix(true), failAt_(failAt), x_(x) { WithVelocities = true; }
    // A constant action keeps the network out of the result, and Step ignores the force as well.
    float GetAction() override { return 1; }
    // Hands the script on, so a cart made from this one fails at the same step with the same x.
    std::unique_ptr<TGPTeeterix> NewCart() const override { return std::make_unique<TScriptedCart>(failAt_, x_); }
    void Step(float) override
    {
        // Steps holds the steps balanced so far: failAt 0 puts x at 3.0 in the very first step and
        // the run ends with a count of 0. Angles and velocities stay 0, which leaves x as the only
        // source of jiggle.
        State = {Steps == failAt_ ? 3.0f : x_, 0, 0, 0, 0, 0};
        CopyState();
    }

private:
    int failAt_;
    float x_;
};

// Steps counts up from 0, so it never equals -1 and the cart stays on the track.
constexpr int kNever = -1;

// The balancer bound to labels, memos and a recording canvas, with drawing unpaced.
class PoleBalancerTest : public testing::Test {
protected:
    PoleBalancerTest() { Make(nullptr); }
    ~PoleBalancerTest() override
    {
        // The balancer goes first: skipStates and genotype are declared after it, so by member
        // order alone they would be destroyed while its OnChange handler still refers to
        // skipStates.
        balancer.reset();
        genotype.ClearGenes();
    }

    void Make(std::unique_ptr<TGPTeeterix> cart)
    {
        // The old balancer must be gone before the new one is built. It unbinds its population
        // events as it goes, and plain assignment would run that after the new one had bound its
        // own to the same population.
        balancer.reset();
        balancer = std::make_unique<TPoleBalancer>(population, view, std::move(cart));
        balancer->Cart->Pacing = false;
        // Notes the enabled state at each change; an animation that starts and ends leaves {true,
        // false}.
        balancer->Action_SkipAnimation.OnChange = [this](TAction& action) { skipStates.push_back(action.Enabled()); };
    }
    // Builds a new balancer, so actions checked on the earlier one have to be set again after this
    // call.
    void Script(int failAt, float x = 0) { Make(std::make_unique<TScriptedCart>(failAt, x)); }

    // An initial network of the configured size, weights as the population draws them.
    TGenotype& Network()
    {
        // The balancer's constructor has put the sizes into the population, 7 inputs and 1 output.
        genotype.CreateInitialNetwork(population.InputNodeCount, population.OutputNodeCount);
        genotype.PreparePhenotype();
        return genotype;
    }

    // Scores the genotype as the population does, then shows it as the new champion.
    void ShowChampion(bool different = true)
    {
        // Scoring also writes Tag, which the handler has to leave as it found it.
        genotype.Fitness = balancer->CalculateFitness(population, genotype);
        balancer->ShowBestIndividual(population, genotype, different);
    }

    int Frames() const
    {
        // A frame takes many drawing calls but one Refresh, so only those are counted.
        int n = 0;
        for (const auto& call : canvas.Calls)
            n += call.Op == TRecordingCanvas::TOp::Refresh;
        return n;
    }

    // Declared first and so destroyed last, since the balancer and the genotype refer to it.
    TNEATPopulation population;
    TTextLabel labelTime{"(none)"}, labelGeneration{"0"}, labelFitness{"(none)"}, labelDescription{"(none)"};
    TVectorLines memoIndividual, memoInfo;
    TRecordingCanvas canvas{600, 169};
    TPoleBalancerView view{labelTime, labelGeneration, labelFitness, labelDescription, memoIndividual, memoInfo, &canvas};
    std::unique_ptr<TPoleBalancer> balancer;
    std::vector<bool> skipStates;
    TGenotype genotype{&population};
};

} // namespace

// Given no cart, the balancer makes its own with two poles and velocities. Its constructor writes
// the population settings, so a test that wants other values sets them after the balancer is made.
TEST_F(PoleBalancerTest, ConfiguresThePopulationAndTheCart)
{
    EXPECT_EQ(balancer->Caption, "Pole balancer : Double Pole With Velocities ");
    EXPECT_TRUE(balancer->Cart->DoublePole);
    EXPECT_TRUE(balancer->Cart->WithVelocities);
    EXPECT_EQ(balancer->Cart->TimeLabel, &labelTime);
    EXPECT_EQ(balancer->Cart->Canvas, &canvas);
    EXPECT_EQ(population.InputNodeCount, 7);
    EXPECT_EQ(population.OutputNodeCount, 1);
    EXPECT_EQ(population.PopulationSize, 150);
    EXPECT_EQ(population.GenerationsToRun, 1000);
    EXPECT_EQ(population.TargetFitness, 1.0);
    EXPECT_EQ(population.MinSpeciesRelatedness, 2.5);
    EXPECT_EQ(population.ActivationIterations, 2);
    EXPECT_EQ(population.GetSurvivalThreshold(), 0.2);
    EXPECT_EQ(population.SpeciesFitnessMethod, sfmAverageFitness);
    EXPECT_TRUE(population.OnCalculateFitness);
    EXPECT_TRUE(population.OnShowBestIndividual);
    EXPECT_FALSE(balancer->Action_NoDraw.Checked());
    EXPECT_FALSE(balancer->Action_OnlyDrawWinners.Checked());
    EXPECT_FALSE(balancer->Action_SkipAnimation.Enabled());
}

// The arguments are two poles, then velocities. Position and two angles make 3 values, doubled by
// their velocities to 6, plus the bias 7; with one pole it is 2 values, so 4 + 1 = 5 with
// velocities and 2 + 1 = 3 without.
TEST(PoleInputNodeCountTest, StateInputsPlusBias)
{
    EXPECT_EQ(PoleInputNodeCount(true, true), 7);
    EXPECT_EQ(PoleInputNodeCount(true, false), 4);
    EXPECT_EQ(PoleInputNodeCount(false, true), 5);
    EXPECT_EQ(PoleInputNodeCount(false, false), 3);
}

// Case is ignored but the whole argument has to match: "NoDraw" in second place counts, "nodraws"
// and "-nodraw" do not.
TEST_F(PoleBalancerTest, NodrawArgumentInAnyCaseChecksNoDraw)
{
    struct TCase {
        std::vector<std::string> arguments;
        bool noDraw;
    };
    // The arguments after the program's name.
    const std::vector<TCase> cases = {
        {{"nodraw"}, true},    {{"NODRAW"}, true},   {{"x", "NoDraw"}, true}, {{}, false},
        {{"nodraws"}, false},  {{"-nodraw"}, false}, {{"no draw"}, false},    {{""}, false},
    };
    for (const TCase& c : cases) {
        const std::string shown = c.arguments.empty() ? "(none)" : c.arguments.back();
        EXPECT_EQ(HasNoDrawArgument(c.arguments), c.noDraw) << shown;
        // A new balancer for each case, or a box checked by an earlier case would still be
        // checked.
        Make(nullptr);
        balancer->FormCreate(c.arguments);
        EXPECT_EQ(balancer->Action_NoDraw.Checked(), c.noDraw) << shown;
        EXPECT_EQ(balancer->Action_NoDraw.Caption, "&No draw");
    }
}

struct TFitnessCase {
    int failAt;
    float x;
    int steps;
    float fitness;
};

class PoleFitnessTest : public PoleBalancerTest, public testing::WithParamInterface<TFitnessCase> {};

// Fitness is 0.1 * steps / 1000 plus 0.9 * calmness. Calmness is 0 up to 100 steps or without
// jiggle; otherwise it is 0.75 / JiggleSum, the jiggle of 100 steps, capped at 1. With x = 0.1 and
// 101 steps JiggleSum is 10, so the score is 0.0101 + 0.9 * 0.075 = 0.0776.
TEST_P(PoleFitnessTest, TimeBalancedAndCalmness)
{
    const TFitnessCase& c = GetParam();
    Script(c.failAt, c.x);
    EXPECT_NEAR(balancer->CalculateFitness(population, Network()), c.fitness, 2e-6);
    EXPECT_EQ(genotype.Tag, c.steps);
}

// At x = 0.015 the ratio is 0.75 / 1.5 = 0.5, which gives 0.1 + 0.45 = 0.55. At 0.005 it is 1.5,
// cut to 1, for the full 1.0. A cart that does not move gets the time part alone, 0.1.
INSTANTIATE_TEST_SUITE_P(Examples, PoleFitnessTest,
                         testing::Values(TFitnessCase{0, 0.1f, 0, 0.0f},              // fails at once
                                         TFitnessCase{100, 0.1f, 100, 0.01f},         // jiggle needs > 100
                                         TFitnessCase{101, 0.1f, 101, 0.1f * 0.101f + 0.9f * 0.075f},
                                         TFitnessCase{kNever, 0.015f, 1000, 0.55f},   // JiggleSum 1.5
                                         TFitnessCase{kNever, 0.005f, 1000, 1.0f},    // JiggleSum 0.5
                                         TFitnessCase{kNever, 0.0f, 1000, 0.1f}));    // no jiggle at all

// 100 steps of 0.0075 add up to 0.75, right at the edge of the cap. There is no tolerance here,
// because a float sum that left the score a hair below 1.0 would miss the target.
TEST_F(PoleBalancerTest, CalmBalancingReachesTheTargetExactly)
{
    Script(kNever, 0.0075f);
    EXPECT_GE(balancer->CalculateFitness(population, Network()), population.TargetFitness);
}

// The error must come back as a score of 0.0 and not as an exception, so that one bad genotype
// cannot end a run.
TEST_F(PoleBalancerTest, AnErrorDuringTheRunScoresZero)
{
    // Three input nodes cannot take the six state inputs.
    genotype.CreateInitialNetwork(3, 1);
    genotype.PreparePhenotype();
    EXPECT_EQ(balancer->CalculateFitness(population, genotype), 0.0);
}

TEST_F(PoleBalancerTest, RealNetworksScoreRepeatablyBetweenZeroAndOne)
{
    RandSeed(7);
    for (int i = 0; i < 20; ++i) {
        const double fitness = balancer->CalculateFitness(population, Network());
        EXPECT_GE(fitness, 0.0);
        EXPECT_LE(fitness, 1.0);
        // Up to 100 steps the score is the time part alone, hence the narrow tolerance; beyond
        // that calmness may add up to 0.9. Tag is the step count left by the evaluation above.
        EXPECT_NEAR(fitness, 0.1 * genotype.Tag / 1000, genotype.Tag > 100 ? 0.9 : 1e-6);
        // Cart and network start afresh: a second evaluation scores the same.
        EXPECT_EQ(balancer->CalculateFitness(population, genotype), fitness);
        genotype.ClearGenes();
    }
}

// The long test asks for 100000 steps and overwrites Tag with the count. Success goes to the
// description, failure to the info memo with the step reached.
TEST_F(PoleBalancerTest, LongRunTestVerdicts)
{
    Script(kNever);
    EXPECT_TRUE(balancer->LongRunTest(Network()));
    EXPECT_EQ(balancer->Description(), "A WINNER 100000!");
    EXPECT_EQ(memoInfo.Count(), 0);
    EXPECT_EQ(genotype.Tag, 100000);
    EXPECT_FALSE(balancer->Cart->Drawing);

    // The memo outlives the balancer, so this exact match also relies on the first verdict having
    // written nothing to it.
    Script(54321);
    EXPECT_FALSE(balancer->LongRunTest(genotype));
    EXPECT_EQ(memoInfo.Lines(), std::vector<std::string>{"100k failed (54321)"});
    EXPECT_EQ(balancer->Description(), "");
}

struct TChampionCase {
    const char* name;
    int failAt;
    bool different;
    bool noDraw;
    bool onlyWinners;
    std::string description;  // the caption, "(none)" when untouched
    // The scripted x is 0, so a champion that lasts scores only 0.1; passing the long test raises
    // it to 1.0.
    double fitness;           // after the handler
    bool animated;
    std::vector<std::string> info;
};

class PoleChampionTest : public PoleBalancerTest, public testing::WithParamInterface<TChampionCase> {};

// Shows a scored champion under each mix of options. A step is 0.01 s, so a failure at 250 reads
// 2.50 s. The cases that last the 1000 scored steps go on to the long test, and an unchanged
// champion gets neither the test nor the animation.
TEST_P(PoleChampionTest, DescriptionLongTestAndAnimation)
{
    const TChampionCase& c = GetParam();
    Script(c.failAt);
    Network();
    population.Generation = 12;
    balancer->Action_NoDraw.SetChecked(c.noDraw);
    balancer->Action_OnlyDrawWinners.SetChecked(c.onlyWinners);
    ShowChampion(c.different);
    // The long test writes its own count to Tag, yet after the handler Tag must again hold the
    // scored steps, at most 1000: failing at 5000 leaves 1000 here.
    const int tag = c.failAt == kNever ? 1000 : std::min(c.failAt, 1000);

    EXPECT_EQ(labelDescription.Caption(), c.description);
    EXPECT_NEAR(genotype.Fitness, c.fitness, 1e-6);
    EXPECT_EQ(genotype.Tag, tag);
    EXPECT_EQ(memoInfo.Lines(), c.info);
    EXPECT_EQ(labelGeneration.Caption(), "12");
    // Species id -1 stands for a genotype without a species; then follow the number of species and
    // the relatedness threshold.
    EXPECT_EQ(memoIndividual.Get(0), "Species : -1 (0, 2.50)");
    // One frame for each step, the failing one included: a failure at 250 draws 251 frames and one
    // at 0 draws 1. The animation ends at 4000 steps, so a failure at 5000 is not reached.
    EXPECT_EQ(Frames(), c.animated ? std::min(c.failAt == kNever ? 4000 : c.failAt + 1, 4000) : 0);
    EXPECT_EQ(skipStates, (c.animated ? std::vector<bool>{true, false} : std::vector<bool>{}));
    EXPECT_FALSE(balancer->Action_SkipAnimation.Enabled());
}

INSTANTIATE_TEST_SUITE_P(
    Champions, PoleChampionTest,
    testing::Values(
        TChampionCase{"EarlyFail", 250, true, false, false, "Early fail (2.50 s) ", 0.025, true, {}},
        TChampionCase{"Winner", kNever, true, false, false, "A contestant (1000.00 s) A WINNER 100000!", 1.0, true, {}},
        TChampionCase{"LongTestFails", 5000, true, false, false, "A contestant (50.00 s) ", 0.1, true,
                      {"100k failed (5000)"}},
        TChampionCase{"FailsAtOnce", 0, true, false, false, "", 0.0, true, {}},
        TChampionCase{"SameChampion", kNever, false, false, false, "(none)", 0.1, false, {}},
        TChampionCase{"NoDraw", 250, true, true, false, "Early fail (2.50 s) ", 0.025, false, {}},
        TChampionCase{"OnlyWinnersSkipsOthers", 250, true, false, true, "Early fail (2.50 s) ", 0.025, false, {}},
        TChampionCase{"OnlyWinnersDrawsWinner", kNever, true, false, true, "A contestant (1000.00 s) A WINNER 100000!",
                      1.0, true, {}}),
    [](const testing::TestParamInfo<TChampionCase>& info) { return std::string(info.param.name); });

// The handler looks up the species again instead of using the recorded one, and stores what it
// finds in the genotype.
TEST_F(PoleBalancerTest, ChampionMemoHoldsTheSpeciesFoundAndTheListing)
{
    Script(kNever);
    Network();
    // The recorded species has drifted away from the champion; another one takes it in now.
    TSpecies recorded(&population), current(&population);
    recorded.Id = 4;
    current.Id = 9;
    TGenotype* far = genotype.Clone().release();
    // Moves the representative of species 4 well past the threshold of 2.5, so that only species
    // 9, represented by an exact clone, can match.
    for (TConnect* connect : far->Connects)
        connect->Weight += 10;
    recorded.SetRepresentative(far);
    current.SetRepresentative(genotype.Clone().release());
    population.SpeciesList.Append(&recorded);
    population.SpeciesList.Append(&current);
    genotype.Species = &recorded;
    population.BestIndividual = &genotype;
    genotype.Fitness = 0.123456;
    balancer->ShowBestIndividual(population, genotype, false);
    // Both species are locals, so the population has to drop its pointers to them before the test
    // ends.
    population.SpeciesList.Clear();
    population.BestIndividual = nullptr;
    std::vector<std::string> expected{"Species : 9 (2, 2.50)"};
    for (const std::string& line : SplitLines(genotype.AsText()))
        expected.push_back(line);
    EXPECT_EQ(memoIndividual.Lines(), expected);
    EXPECT_EQ(genotype.Species, &current);
    // Five decimals, rounded: 0.123456 becomes 0.12346. The label is written even though the
    // champion is not a different one.
    EXPECT_EQ(labelFitness.Caption(), "0.12346");
}

namespace {

// A window whose event loop delivers the skip command after a few drawn steps.
class TClickingHost : public THeadlessHost {
public:
    void ProcessMessages() override
    {
        // Equality makes the click happen once, at pass number clickAt; with clickAt left at 0 it
        // does not come, as the first pass is already 1.
        if (++passes == clickAt && onClick)
            onClick();
    }
    int passes = 0;
    int clickAt = 0;
    std::function<void()> onClick;
};

} // namespace

// The click lands in the tenth drawn step, so frames stop at 10 while the cart still goes through
// its 4000 steps. The time label keeps the last drawn state, nine steps of 0.01 s.
TEST_F(PoleBalancerTest, SkipAnimationStopsDrawingButTheRunCompletes)
{
    Script(kNever);
    TClickingHost host;
    host.clickAt = 10;
    host.onClick = [this] { balancer->SkipAnimation(); };
    SetHost(&host);
    ShowChampion();
    // The host is a local, so it is unset before it goes out of scope.
    SetHost(nullptr);
    EXPECT_EQ(Frames(), 10);
    EXPECT_EQ(balancer->Cart->Steps, 4000);
    EXPECT_EQ(skipStates, (std::vector<bool>{true, false}));
    EXPECT_EQ(labelTime.Caption(), "0.09 s");
}

TEST_F(PoleBalancerTest, InvertCheckedToggles)
{
    balancer->InvertChecked(balancer->Action_OnlyDrawWinners);
    EXPECT_TRUE(balancer->Action_OnlyDrawWinners.Checked());
    balancer->InvertChecked(balancer->Action_OnlyDrawWinners);
    EXPECT_FALSE(balancer->Action_OnlyDrawWinners.Checked());
}

// The list is shared by the whole process, so the test has to leave it with the sigmoid alone, as
// it found it.
TEST_F(PoleBalancerTest, AllowGaussianRegistersAndRemovesIt)
{
    ASSERT_EQ(TransferFunctionList()->Count(), 1);
    balancer->SetAllowGaussian(true);
    ASSERT_EQ(TransferFunctionList()->Count(), 2);
    EXPECT_EQ(TransferFunctionList()->Names(1), "Gaussian");
    balancer->SetAllowGaussian(false);
    EXPECT_EQ(TransferFunctionList()->Count(), 1);
    EXPECT_EQ(TransferFunctionList()->Names(0), "Sigmoid");
    // Nothing to remove: the sigmoid stays.
    balancer->SetAllowGaussian(false);
    EXPECT_EQ(TransferFunctionList()->Count(), 1);
}

TEST_F(PoleBalancerTest, FormCreateSeedsFromTheClockAndPreparesTheMonitor)
{
    balancer->FormCreate({});
    ASSERT_TRUE(population.FitnessMonitor);
    EXPECT_EQ(population.FitnessMonitor->FTargetFitness, 1.0);
    const double first = Random();
    // Seeding again with the kept ClockSeed must repeat the number just drawn, which holds only if
    // FormCreate draws nothing after it seeds.
    RandSeed(balancer->ClockSeed);
    EXPECT_EQ(Random(), first);
}

TEST_F(PoleBalancerTest, HeadlessRunEvaluatesEveryGenotype)
{
    RandSeed(1);
    // Set after the fixture has made its balancer, whose constructor would put 150 and 1000 back.
    population.PopulationSize = 30;
    population.GenerationsToRun = 2;
    balancer->Action_NoDraw.SetChecked(true);
    population.StartRun(1, true);
    // The initial population counts as generation 0, so two more generations make 3 * 30 = 90
    // evaluations.
    EXPECT_EQ(population.Evals, 3 * 30);
    EXPECT_EQ(labelGeneration.Caption(), "2");
    ASSERT_NE(population.BestIndividual, nullptr);
    for (const TGenotype* g : population.Genotypes) {
        EXPECT_GE(g->Fitness, 0.0);
        EXPECT_LE(g->Fitness, 1.0);
    }
    EXPECT_EQ(Frames(), 0);
}

// The motionless cart scores 0.1 for every genotype. Only the handler, by raising the champion to
// the target after the long test, can end the run in generation 0.
TEST_F(PoleBalancerTest, AChampionPassingTheLongTestWinsTheRun)
{
    Script(kNever);
    population.PopulationSize = 10;
    balancer->Action_NoDraw.SetChecked(true);
    population.StartRun(1, true);
    EXPECT_EQ(population.Generation, 0);
    ASSERT_NE(population.BestIndividual, nullptr);
    EXPECT_EQ(population.BestIndividual->Fitness, population.TargetFitness);
    EXPECT_TRUE(population.TargetReached());
    EXPECT_EQ(labelDescription.Caption(), "A contestant (1000.00 s) A WINNER 100000!");
}

namespace {

// The logic unbinds the events it bound as it goes, before its population or after it (ASan sees a
// call into freed memory either way).
TEST_F(PoleBalancerTest, EventsAreUnboundWhicheverGoesFirst)
{
    auto own = std::make_unique<TNEATPopulation>();
    auto logic = std::make_unique<TPoleBalancer>(*own, view);
    logic.reset();
    EXPECT_FALSE(own->OnCalculateFitness || own->OnShowBestIndividual);
    own.reset();

    own = std::make_unique<TNEATPopulation>();
    logic = std::make_unique<TPoleBalancer>(*own, view);
    // Now the population goes first, and the logic's destructor must not reach for the events of
    // an object that is gone.
    own.reset();
    logic.reset();
}

} // namespace
