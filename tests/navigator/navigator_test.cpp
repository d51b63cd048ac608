/*
 * Tests the navigator's logic without a window, on a recording canvas and in-memory memos whose
 * contents are read back. RunWorld scores one world from 0 to 10, EvaluateWorlds averages the
 * scores, and the fitness is the square of that average, from 0 to 100. Hand-made worlds with a
 * known step of collision let the expected scores be worked out on paper. Tests of timing and
 * shutdown put their own host in place for their scope.
 */
#include "navigator/navigator.h"

#include "core/errors.h"
#include "core/format.h"
#include "core/host.h"
#include "core/random.h"
#include "genome/transfer_function.h"
#include "navigator/worlds.h"
#include "network_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace cladogen;

namespace {

using TOp = TRecordingCanvas::TOp;

// Makes a host current for a scope, also when an assertion leaves it early.
class TScopedHost {
public:
    // The host is declared before this object in each test, so that it is taken out of use before
    // it is destroyed.
    explicit TScopedHost(THost& host) { SetHost(&host); }
    ~TScopedHost() { SetHost(nullptr); }
    // A copy's destructor would take the host away while the original scope still needs it.
    TScopedHost(const TScopedHost&) = delete;
    TScopedHost& operator=(const TScopedHost&) = delete;
};

class NavigatorTest : public testing::Test, public TNetworkFixture {
protected:
    NavigatorTest() : navigator_(population_, image_, memo1_, memo2_)
    {
        navigator_.NEATPopulation.UseFitnessMonitor = false;
    }
    // The worlds made here die with the test; the program's keep CurrentWorld valid.
    ~NavigatorTest() override { CurrentWorld = savedCurrentWorld_; }

    // No walls: an agent survives every step.
    TObstacleWorld* OpenWorld(float StepLimit)
    {
        auto& world = worlds_.emplace_back(std::make_unique<TObstacleWorld>());
        world->StartX = 10;
        world->StartY = 50;
        world->StepLimit = StepLimit;
        return world.get();
    }

    // An agent going straight right from the start comes within 2.0 of the wall on step HitStep.
    TObstacleWorld* WallWorld(float StepLimit, int HitStep)
    {
        TObstacleWorld* world = OpenWorld(StepLimit);
        // The agent starts at x = 10 and moves 0.1 a step. For HitStep 51 the wall stands at
        // 17.05: after 50 steps the agent is at 15.0, 2.05 away, and after 51 at 15.1, 1.95 away.
        // The margin of 0.05 on both sides keeps rounding from shifting the hit to another step.
        const float wallX = 10 + 0.1f * static_cast<float>(HitStep) + 1.95f;
        // Spans y from 0 to 100, across the agent's path at y = 50.
        world->AddBorder(wallX, 0, wallX, 100);
        return world;
    }

    // Two outputs with nothing connected: always equal, so the agent goes straight.
    TGenotype& Straight() { return Network(2); }

    // Read while the fixture is built, before a test can point CurrentWorld at one of its own
    // worlds.
    TObstacleWorld* savedCurrentWorld_ = CurrentWorld;
    TRecordingCanvas image_{185, 273};
    TVectorLines memo1_;
    TVectorLines memo2_;
    TNEATPopulation population_;
    // Declared after the canvas, the memos and the population, since it is constructed from them
    // and must be destroyed before them.
    TNavigator navigator_;
    std::vector<std::unique_ptr<TObstacleWorld>> worlds_;
};

TEST_F(NavigatorTest, RunWorldScoresTheSurvivedFractionOfTheStepLimit)
{
    TGenotype& genotype = Straight();
    struct TCase {
        TObstacleWorld* World;
        float Expected;
    };
    // The score is 10 times the steps survived over the limit, and the step that hits does not
    // count: 650 of 1300 gives 5, 0 of 1300 gives 0, 75 of 100 gives 7.5. A limit of 0 counts as
    // survived in full.
    const TCase cases[] = {{OpenWorld(40), 10}, {WallWorld(1300, 651), 5}, {WallWorld(1300, 1), 0},
                           {WallWorld(100, 76), 7.5f}, {OpenWorld(0), 10}};
    for (const TCase& c : cases) {
        navigator_.Agent.World = c.World;
        EXPECT_FLOAT_EQ(navigator_.RunWorld(genotype, false), c.Expected);
        EXPECT_EQ(CurrentWorld, c.World);
        EXPECT_EQ(navigator_.Agent.Genotype, &genotype);
    }
    EXPECT_TRUE(image_.Calls.empty());
}

TEST_F(NavigatorTest, SurvivingFiveWorldsAndHalfTheSixthIsFitness8403)
{
    navigator_.Worlds = {OpenWorld(20), OpenWorld(20), OpenWorld(20), OpenWorld(20), OpenWorld(20),
                         WallWorld(1300, 651)};
    TGenotype& genotype = Straight();
    // Five worlds at 10 and one at 5 make 55, an average of 9.1667, whose square is 84.03.
    EXPECT_FLOAT_EQ(navigator_.EvaluateWorlds(genotype, false), 55.0f / 6);
    EXPECT_NEAR(navigator_.NEATPopulationCalculateFitness(navigator_.NEATPopulation, genotype), 84.03, 0.005);
}

TEST_F(NavigatorTest, ASurvivorOfAllSixWorldsHasFitness100)
{
    TGenotype& genotype = Survivor();
    // An average of exactly 10 squares to exactly 100, so no tolerance is needed.
    EXPECT_EQ(navigator_.NEATPopulationCalculateFitness(navigator_.NEATPopulation, genotype), 100.0);
    // Going straight instead meets a wall early in every world.
    TGenotype& straight = Straight();
    for (TObstacleWorld* world : navigator_.Worlds) {
        navigator_.Agent.World = world;
        const float score = navigator_.RunWorld(straight, false);
        // At least one step is survived in each world, but less than a tenth of its limit.
        EXPECT_GT(score, 0);
        EXPECT_LT(score, 1);
    }
}

TEST_F(NavigatorTest, HittingAWallOnEveryFirstStepIsFitnessZero)
{
    navigator_.Worlds = {WallWorld(1150, 1), WallWorld(950, 1), WallWorld(1700, 1)};
    EXPECT_EQ(navigator_.NEATPopulationCalculateFitness(navigator_.NEATPopulation, Straight()), 0.0);
}

TEST_F(NavigatorTest, AGenotypeThatCannotBeRunScoresZero)
{
    // Five inputs: the sixth sensor reading has nowhere to go.
    TGenotype genotype(&Population);
    genotype.CreateInitialNetwork(5, 2);
    genotype.PreparePhenotype();
    // The failure ends inside the fitness call as a score of 0; it does not reach the caller as an
    // exception.
    EXPECT_EQ(navigator_.NEATPopulationCalculateFitness(navigator_.NEATPopulation, genotype), 0.0);
}

TEST_F(NavigatorTest, ShuttingDownAbortsAnEvaluation)
{
    THeadlessHost host;
    // Terminated before the evaluation begins, so the world of 1000 steps cannot be finished.
    host.Terminate();
    TScopedHost scoped(host);
    navigator_.Worlds = {OpenWorld(1000)};
    EXPECT_THROW(navigator_.EvaluateWorlds(Straight(), false), EAbort);
}

TEST_F(NavigatorTest, ARunEndedByShutdownGivesTheCommandsBack)
{
    THeadlessHost host;
    host.Terminate();
    TScopedHost scoped(host);
    navigator_.NEATPopulation.PopulationSize = 3;
    // Has to return normally although the host is already terminated; the checks below then see
    // the idle state of the commands.
    navigator_.Action_StartExecute();
    EXPECT_TRUE(navigator_.Action_Start.Enabled());
    EXPECT_FALSE(navigator_.Action_Stop.Enabled());
    EXPECT_TRUE(navigator_.RadioGroup_SteeringEnabled.Value());
}

TEST_F(NavigatorTest, DrawnEvaluationWithoutFastDrawDrawsEveryStepAndListsEveryWorld)
{
    // Makes the expected texts independent of the decimal separator of the system.
    TDotDecimalSeparator dot;
    navigator_.CheckBox_FastDraw = false;
    navigator_.Worlds = {OpenWorld(3), WallWorld(100, 51)};
    navigator_.EvaluateWorlds(Straight(), true);
    // Each line holds the world's index, its score and, in brackets, the total so far.
    EXPECT_EQ(memo2_.Lines(), (std::vector<std::string>{"0 => 10.00 (10.00)", "1 => 5.00 (15.00)"}));
    // A step draws the world, five rays and the agent, then shows the picture.
    int frames = 0;
    int refreshes = 0;
    for (const auto& call : image_.Calls) {
        // Each frame erases the picture with one FillRect, so counting those calls counts the
        // frames; the comparison adds 0 or 1.
        frames += call.Op == TOp::FillRect;
        refreshes += call.Op == TOp::Refresh;
    }
    // The open world runs its 3 steps. In the other the 51st step hits the wall and is drawn too,
    // although only 50 count for the score.
    EXPECT_EQ(frames, 3 + 51);
    EXPECT_EQ(refreshes, frames);
    EXPECT_EQ(navigator_.Agent.Canvas, &image_);
}

// A clock that only moves when events are processed, counting every pass.
class TCountingHost : public THeadlessHost {
public:
    // One pass is one millisecond on this clock; with one pass per step, time and step number run
    // together.
    void ProcessMessages() override { ++Passes; }
    uint32_t TimeGetTime() const override { return static_cast<uint32_t>(Passes); }
    int Passes = 0;
};

int Frames(const TRecordingCanvas& canvas)
{
    int frames = 0;
    for (const auto& call : canvas.Calls)
        frames += call.Op == TRecordingCanvas::TOp::FillRect;
    return frames;
}

// Under Fast draw the picture follows the clock, not the steps: a frame every FrameInterval
// milliseconds, the steps between run undrawn but all of them run. A new champion shows its
// first step however soon it comes.
TEST_F(NavigatorTest, FastDrawShowsAFrameEveryFrameIntervalAndEachNewChampion)
{
    TCountingHost host;
    TScopedHost scoped(host);
    navigator_.Worlds = {OpenWorld(100)};
    // The full score shows that the undrawn steps were run as well.
    EXPECT_EQ(navigator_.EvaluateWorlds(Straight(), true), 10.0f);
    EXPECT_EQ(host.Passes, 100);
    EXPECT_EQ(Frames(image_), 4); // steps 0, 33, 66 and 99
    image_.Calls.clear();
    // This run starts at clock 100 with the last frame at 99, so frames fall due at 132, 165 and
    // 198.
    navigator_.EvaluateWorlds(Straight(), true);
    EXPECT_EQ(Frames(image_), 3); // the clock had just shown step 99
    image_.Calls.clear();
    // Starts at clock 200, only 2 ms after the last frame. The first step is shown regardless,
    // then those at 233, 266 and 299; without that forced frame there would be 3.
    navigator_.NEATPopulationShowBestIndividual(navigator_.NEATPopulation, Straight(), true);
    EXPECT_EQ(Frames(image_), 4);
    // An undrawn step senses without drawing rays: everything drawn belongs to a frame.
    int refreshes = 0;
    for (const auto& call : image_.Calls)
        refreshes += call.Op == TOp::Refresh;
    EXPECT_EQ(refreshes, 4);
}

TEST_F(NavigatorTest, EventsRunOncePerStepAndPaceDrawnStepsUnlessFastDraw)
{
    TCountingHost host;
    TScopedHost scoped(host);
    navigator_.Worlds = {OpenWorld(4)};
    navigator_.EvaluateWorlds(Straight(), false);
    EXPECT_EQ(host.Passes, 4);
    host.Passes = 0;
    navigator_.EvaluateWorlds(Straight(), true);
    EXPECT_EQ(host.Passes, 4);
    // Unpaced, a drawn step waits until the clock has moved on by a millisecond.
    navigator_.CheckBox_FastDraw = false;
    host.Passes = 0;
    navigator_.EvaluateWorlds(Straight(), true);
    // Twice the 4 passes above: each drawn step needs one more for the clock to move.
    EXPECT_EQ(host.Passes, 8);
}

// One setting of the two check boxes; Draws is the expected outcome and Name becomes the end of
// the test's name.
struct TDrawCase {
    const char* Name;
    bool ContinuousDraw;
    bool NoDraw;
    bool Draws;
};

class NavigatorDrawTest : public NavigatorTest, public testing::WithParamInterface<TDrawCase> {};

TEST_P(NavigatorDrawTest, FitnessDrawsOnlyWhenContinuousDrawAndNotNoDraw)
{
    const TDrawCase& c = GetParam();
    navigator_.ContinuousDraw = c.ContinuousDraw;
    navigator_.CheckBox_NoDraw = c.NoDraw;
    navigator_.Worlds = {OpenWorld(2), OpenWorld(2)};
    // A marker line: a drawn evaluation clears the memo and then lists its two worlds, while an
    // undrawn one leaves this line as the only one.
    memo2_.Add("before");
    const double fitness = navigator_.NEATPopulationCalculateFitness(navigator_.NEATPopulation, Straight());
    // The fitness is the same whether the worlds are drawn or not.
    EXPECT_EQ(fitness, 100.0);
    EXPECT_EQ(!image_.Calls.empty(), c.Draws);
    EXPECT_EQ(memo2_.Count(), c.Draws ? 2 : 1);
    EXPECT_EQ(memo2_.Get(0) == "before", !c.Draws);
    EXPECT_EQ(navigator_.Agent.Canvas != nullptr, c.Draws);
}

INSTANTIATE_TEST_SUITE_P(CheckBoxes, NavigatorDrawTest,
                         testing::Values(TDrawCase{"Neither", false, false, false},
                                         TDrawCase{"ContinuousDraw", true, false, true},
                                         TDrawCase{"Both", true, true, false},
                                         TDrawCase{"NoDrawOnly", false, true, false}),
                         [](const testing::TestParamInfo<TDrawCase>& info) { return info.param.Name; });

TEST_F(NavigatorTest, ANewChampionIsListedAndRunDrawnUnlessNoDraw)
{
    navigator_.Worlds = {OpenWorld(2)};
    int changes = 0;
    navigator_.StatusBar1Panel0.OnChange = [&](const std::string&) { ++changes; };
    navigator_.NEATPopulation.Generation = 7;
    TGenotype& genotype = Straight();
    // The listing shows the values before the champion is run again.
    const std::string listing = genotype.AsText();

    navigator_.NEATPopulationShowBestIndividual(navigator_.NEATPopulation, genotype, true);
    EXPECT_EQ(navigator_.StatusBar1Panel0.Value(), "7");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(memo1_.Lines(), std::vector<std::string>{listing});
    EXPECT_FALSE(image_.Calls.empty());
    EXPECT_EQ(memo2_.Count(), 1);

    image_.Calls.clear();
    memo1_.Clear();
    navigator_.NEATPopulation.Generation = 8;
    // With false the genotype is no new champion: the generation shown moves on, but nothing is
    // listed or drawn.
    navigator_.NEATPopulationShowBestIndividual(navigator_.NEATPopulation, genotype, false);
    EXPECT_EQ(navigator_.StatusBar1Panel0.Value(), "8");
    EXPECT_EQ(memo1_.Count(), 0);
    EXPECT_TRUE(image_.Calls.empty());

    navigator_.CheckBox_NoDraw = true;
    navigator_.NEATPopulationShowBestIndividual(navigator_.NEATPopulation, genotype, true);
    // No Draw suppresses only the drawn run; the listing still appears in the memo emptied above.
    EXPECT_EQ(memo1_.Count(), 1);
    EXPECT_TRUE(image_.Calls.empty());
}

TEST_F(NavigatorTest, SingleNodeSteeringGivesOneOutputAndATurnEveryStep)
{
    navigator_.RadioGroup_SteeringClick(0);
    EXPECT_EQ(navigator_.NEATPopulation.OutputNodeCount, 1);
    navigator_.NEATPopulation.PopulationSize = 5;
    // Comes after the steering click, as the genotypes are built with the number of outputs set at
    // that time.
    navigator_.NEATPopulation.CreateInitialPopulation();
    // A limit of one step leaves exactly one turn in the heading.
    navigator_.Agent.World = OpenWorld(1);
    for (TGenotype* genotype : navigator_.NEATPopulation.Genotypes) {
        EXPECT_EQ(genotype->Outputs.Count(), 1);
        navigator_.RunWorld(*genotype, false);
        // The turn may go either way, but its size is fixed; a single output has no setting for
        // going straight.
        EXPECT_NEAR(std::fabs(navigator_.Agent.Heading), 0.018, 1e-7);
    }
    navigator_.RadioGroup_SteeringClick(1);
    EXPECT_EQ(navigator_.NEATPopulation.OutputNodeCount, 2);
}

TEST_F(NavigatorTest, AllowGaussianRegistersAndRemovesIt)
{
    // The list is shared by the whole program, so the test expects only Sigmoid at the start and
    // leaves it that way.
    ASSERT_EQ(TransferFunctionList()->Count(), 1);
    navigator_.CheckBox_AllowGaussianClick(true);
    // Repeating the click must not register the function twice, nor may removing it twice disturb
    // what remains.
    navigator_.CheckBox_AllowGaussianClick(true);
    ASSERT_EQ(TransferFunctionList()->Count(), 2);
    EXPECT_EQ(TransferFunctionList()->Names(1), "Gaussian");
    EXPECT_NE(dynamic_cast<TTransferFunctionGaussian*>(TransferFunctionList()->Objects(1)), nullptr);
    navigator_.CheckBox_AllowGaussianClick(false);
    navigator_.CheckBox_AllowGaussianClick(false);
    ASSERT_EQ(TransferFunctionList()->Count(), 1);
    EXPECT_EQ(TransferFunctionList()->Names(0), "Sigmoid");
}

TEST_F(NavigatorTest, StartRunsEvolutionOverTheSixWorldsUntilStopped)
{
    navigator_.FormCreate();
    EXPECT_NE(navigator_.ClockSeed, 0u);
    // World 6, erased and drawn, with the agent placed in it.
    ASSERT_FALSE(image_.Calls.empty());
    EXPECT_EQ(image_.Calls.front().Op, TOp::FillRect);
    // World 6 is the last in the list, at index 5.
    EXPECT_EQ(navigator_.Agent.World, WorldList().back().get());
    EXPECT_EQ(navigator_.NEATPopulation.TargetFitness, 100);
    ASSERT_EQ(navigator_.Worlds.size(), 6u);

    // Seeded after FormCreate, so that nothing done there to the random numbers carries over into
    // the run.
    RandSeed(1);
    navigator_.NEATPopulation.PopulationSize = 10;
    std::vector<bool> startEnabled;
    // When this event comes, both commands must already have been switched: exactly one is
    // enabled, and steering can be changed just when a run can be started.
    navigator_.RadioGroup_SteeringEnabled.OnChange = [&](bool enabled) {
        startEnabled.push_back(navigator_.Action_Start.Enabled());
        EXPECT_NE(navigator_.Action_Start.Enabled(), navigator_.Action_Stop.Enabled());
        EXPECT_EQ(enabled, navigator_.Action_Start.Enabled());
    };
    navigator_.StatusBar1Panel0.OnChange = [&](const std::string& generation) {
        // The check on Action_Stop ignores changes of the panel made while no run is going.
        if (navigator_.Action_Stop.Enabled() && generation == "2")
            navigator_.Action_StopExecute();
    };
    navigator_.Action_StartExecute();

    TNEATPopulation& population = navigator_.NEATPopulation;
    EXPECT_EQ(population.Generation, 2);
    // Generations 0, 1 and 2 with 10 genotypes each: the stop asked for at generation 2 lets that
    // generation be counted in full.
    EXPECT_EQ(population.Evals, 30);
    EXPECT_TRUE(navigator_.Action_Start.Enabled());
    EXPECT_FALSE(navigator_.Action_Stop.Enabled());
    EXPECT_TRUE(navigator_.RadioGroup_SteeringEnabled.Value());
    ASSERT_GE(startEnabled.size(), 2u);
    EXPECT_FALSE(startEnabled.front());
    EXPECT_TRUE(startEnabled.back());
    // However many champions the run found, the memo holds only the latest listing.
    EXPECT_EQ(memo1_.Count(), 1);
    for (const TGenotype* genotype : population.Genotypes) {
        EXPECT_GE(genotype->Fitness, 0);
        EXPECT_LE(genotype->Fitness, 100);
    }
    // Nothing is random in a world: the champion scores the same again.
    TGenotype& best = *population.BestIndividual;
    EXPECT_GT(best.Fitness, 0);
    // Compared exactly, without tolerance, since the same steps give the same result.
    EXPECT_EQ(navigator_.NEATPopulationCalculateFitness(population, best), best.Fitness);
}

// The logic unbinds the events it bound as it goes, before its population or after it (ASan sees a
// call into freed memory either way).
TEST_F(NavigatorTest, EventsAreUnboundWhicheverGoesFirst)
{
    auto own = std::make_unique<TNEATPopulation>();
    auto logic = std::make_unique<TNavigator>(*own, image_, memo1_, memo2_);
    // First order: the population outlives the logic, so its events must be empty or they would
    // call into a destroyed object.
    logic.reset();
    EXPECT_FALSE(own->OnCalculateFitness || own->OnShowBestIndividual || own->OnBeforeStartRun ||
                 own->OnAfterRunStopped || own->OnAllowThreads);
    own.reset();

    own = std::make_unique<TNEATPopulation>();
    logic = std::make_unique<TNavigator>(*own, image_, memo1_, memo2_);
    // Second order: the population is gone first, and the logic's destructor must not reach for
    // its events any more.
    own.reset();
    logic.reset();
}

} // namespace
