/*
 * Tests how agents sense, decide and move in a world of walls. Thinking leaves a wanted turn on
 * the agent, and moving applies it to the heading, clears it and takes a step. The base agent
 * steers by two rays of its own, while the network agent must sense first, which loads its
 * readings into the genotype's inputs before thinking reads the outputs. The screen's y axis
 * points down, so a negative angle points up and a positive turn goes right.
 */
#include "navigator/agent.h"
#include "navigator/neat_agent.h"
#include "navigator/obstacle_world.h"
#include "navigator/worlds.h"
#include "network_fixture.h"

#include <gtest/gtest.h>

#include <numbers>

#include <cmath>

using namespace cladogen;

namespace {

TEST(AgentTest, FirstStepFromWorldOnesStart)
{
    // WorldList must be filled before its front is taken.
    BuildWorlds();
    const TObstacleWorld& world = *WorldList().front();
    TAgent agent;
    agent.X = world.StartX;
    agent.Y = world.StartY;
    agent.Heading = world.StartHeading;
    agent.Move();
    // A step is 0.1 long: cos(-1.0707963) is about 0.4794 and sin about -0.8776, which gives 15 +
    // 0.0479 and 100 - 0.0878.
    EXPECT_NEAR(agent.X, 15.0479, 1e-4);
    EXPECT_NEAR(agent.Y, 99.9122, 1e-4);
    EXPECT_FLOAT_EQ(agent.X, static_cast<float>(15 + 0.1 * std::cos(-1.0707963f)));
    EXPECT_FLOAT_EQ(agent.Y, static_cast<float>(100 + 0.1 * std::sin(-1.0707963f)));
    EXPECT_EQ(agent.Heading, static_cast<double>(-1.0707963f));
}

TEST(AgentTest, MoveClipsTheTurnTo0018AndClearsIt)
{
    TAgent agent;
    agent.Heading = 1;
    agent.Turn = 0.027f;
    agent.Move();
    EXPECT_EQ(agent.Heading, 1 + static_cast<double>(0.018f));
    EXPECT_EQ(agent.Turn, 0.0f);
    agent.Turn = -0.5f;
    agent.Move();
    // The turn of -0.5 is clipped to -0.018, which takes back the first move's 0.018. Had that
    // first turn not been cleared, the sum would differ.
    EXPECT_EQ(agent.Heading, 1.0);
    agent.Turn = 0.01f;
    agent.Move();
    EXPECT_EQ(agent.Heading, 1 + static_cast<double>(0.01f));
}

TEST(AgentTest, SteeringSigns)
{
    TAgent agent;
    agent.Steer(1);
    EXPECT_FLOAT_EQ(agent.Turn, 0.018f);
    agent.SteerLeft(2);
    // Steering calls add up until the next move: 0.018 - 2 x 0.018 = -0.018, and then 0.5 x 0.018
    // more gives -0.009.
    EXPECT_FLOAT_EQ(agent.Turn, -0.018f);
    agent.SteerRight(0.5);
    EXPECT_FLOAT_EQ(agent.Turn, -0.009f);
}

// One wall and the turn that thinking should leave. Within the nearer threshold both rules fire,
// and 0.009 + 0.018 = 0.027.
struct TBaseThinkCase {
    const char* Name;
    float WallY;        // a horizontal wall across the field
    double Heading;     // the agent sits at (50, 50)
    float ExpectedTurn;
};

class BaseThinkTest : public testing::TestWithParam<TBaseThinkCase> {};

TEST_P(BaseThinkTest, SteersAwayFromTheNearerSide)
{
    const TBaseThinkCase& c = GetParam();
    TObstacleWorld world;
    world.AddBorder(0, c.WallY, 100, c.WallY);
    TAgent agent;
    agent.World = &world;
    agent.X = 50;
    agent.Y = 50;
    agent.Heading = c.Heading;
    agent.Think();
    // The turn is read before any move, so 0.027 is still whole here; the limit of 0.018 belongs
    // to Move.
    EXPECT_NEAR(agent.Turn, c.ExpectedTurn, 1e-6);
}

// Heading right, the left ray (heading - 0.2) climbs towards a wall above and the right ray
// towards one below. sin(0.2) x 30 is about 5.96, so a wall 0.5 above reads about 0.084, 1.5
// above about 0.25 and 3 above about 0.5.
INSTANTIATE_TEST_SUITE_P(
    Walls, BaseThinkTest,
    testing::Values(TBaseThinkCase{"CloseLeftBothRules", 49.5f, 0, 0.027f},
                    TBaseThinkCase{"NearLeftOneRule", 48.5f, 0, 0.009f},
                    TBaseThinkCase{"FarLeftNothing", 47, 0, 0},
                    TBaseThinkCase{"CloseRightBothRules", 50.5f, 0, -0.027f},
                    TBaseThinkCase{"NearRightOneRule", 51.5f, 0, -0.009f},
                    TBaseThinkCase{"OpenFieldNothing", 500, 0, 0}),
    [](const testing::TestParamInfo<TBaseThinkCase>& info) { return info.param.Name; });

TEST(AgentTest, AReadingOfExactly035fSteers)
{
    // The left ray goes straight up to a wall 10.5 away: a reading of 0.35f, 0.3499999940...,
    // which lies below the threshold 0.35.
    TObstacleWorld world;
    // The wall lies 50 - 39.5 = 10.5 above the agent, and 10.5 / 30 = 0.35 of the sensor range.
    world.AddBorder(0, 39.5f, 100, 39.5f);
    TAgent agent;
    agent.World = &world;
    agent.X = 50;
    agent.Y = 50;
    // Thinking casts the left ray at heading - 0.2, so this heading points that ray at -pi/2,
    // straight up.
    agent.Heading = 0.2 - std::numbers::pi / 2;
    ASSERT_EQ(world.CastRay(nullptr, agent.X, agent.Y, agent.Heading - 0.2), 0.35f);
    agent.Think();
    // Against a threshold of 0.35f the reading would be equal, not below, and the agent would not
    // steer.
    EXPECT_NEAR(agent.Turn, 0.009f, 1e-6);
}

TEST(AgentTest, DrawsHeadingLineAndCollisionCircle)
{
    TObstacleWorld world;
    TAgent agent;
    agent.World = &world;
    agent.X = 20;
    agent.Y = 40;
    agent.Heading = 0;
    TRecordingCanvas canvas;
    agent.Draw(canvas);
    using TOp = TRecordingCanvas::TOp;
    ASSERT_EQ(canvas.Calls.size(), 3u);
    EXPECT_EQ(canvas.Calls[0].Op, TOp::MoveTo);
    EXPECT_EQ(canvas.Calls[0].X1, 47);  // (20 - 1) * 2.5
    EXPECT_EQ(canvas.Calls[0].Y1, 100);
    EXPECT_EQ(canvas.Calls[1].Op, TOp::LineTo);
    // The line runs one unit to each side of the agent: (20 + 1) * 2.5 = 52.5, cut to 52.
    EXPECT_EQ(canvas.Calls[1].X1, 52);
    EXPECT_EQ(canvas.Calls[1].Y1, 100);
    EXPECT_EQ(canvas.Calls[2].Op, TOp::Ellipse);
    // The circle reaches 2 units from the agent: (20 + 2) * 2.5 = 55 and (20 - 2) * 2.5 = 45. The
    // right and bottom corner is passed first.
    EXPECT_EQ(canvas.Calls[2].X1, 55);
    EXPECT_EQ(canvas.Calls[2].Y1, 105);
    EXPECT_EQ(canvas.Calls[2].X2, 45);
    EXPECT_EQ(canvas.Calls[2].Y2, 95);
    EXPECT_EQ(canvas.Calls[2].Brush.Style, TBrushStyle::bsClear);
    // The clear brush is for the circle alone; a brush left clear would leave later shapes on this
    // canvas unfilled.
    EXPECT_EQ(canvas.Brush.Style, TBrushStyle::bsSolid);
}

// Puts a network agent in the middle of an empty world, heading right. Tests add walls or links as
// they need, and a second step goes on from where the first one left the agent.
class NEATAgentTest : public testing::Test, public TNetworkFixture {
protected:
    NEATAgentTest()
    {
        agent_.World = &world_;
        agent_.X = 50;
        agent_.Y = 50;
        agent_.Heading = 0;
    }

    // One step: sense, think, move; returns the heading's change.
    double Step(TGenotype& genotype)
    {
        agent_.Genotype = &genotype;
        const double before = agent_.Heading;
        // Sensing comes first because thinking works on the inputs it loads, and moving must
        // follow because it turns the decision into a change of heading.
        agent_.Sense(nullptr);
        agent_.Think();
        agent_.Move();
        return agent_.Heading - before;
    }

    TObstacleWorld world_;
    TNEATAgent agent_;
};

TEST_F(NEATAgentTest, OpenFieldLoadsBiasAndFiveFullReadings)
{
    TGenotype& genotype = Network(2);
    TRecordingCanvas canvas;
    agent_.Genotype = &genotype;
    agent_.Sense(&canvas);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(genotype.GetInput(i), 1.0) << "input " << i;
    EXPECT_TRUE(genotype.Inputs.Items(0)->IsBias);
    for (float reading : agent_.Sensors)
        EXPECT_EQ(reading, 1.0f);

    // The rays in sensor order: ahead, 20 and 65 degrees left (up the screen), then right.
    std::vector<int> endY;
    for (const auto& call : canvas.Calls)
        if (call.Op == TRecordingCanvas::TOp::LineTo)
            endY.push_back(call.Y1);
    // Gives the pixel row where an unblocked ray ends. At 20 degrees left this is (50 - 10.26) *
    // 2.5 = 99.35, cut to 99; the ray ahead ends at 50 * 2.5 = 125.
    auto endOf = [](float offset) { return static_cast<int>((50 + 30 * std::sin(double(offset))) * 2.5); };
    EXPECT_EQ(endY, (std::vector<int>{125, endOf(-0.3490658f), endOf(-1.1344640f), endOf(0.3490658f),
                                      endOf(1.1344640f)}));
    EXPECT_LT(endY[1], 125);
}

TEST_F(NEATAgentTest, SensorsReadInTheirOrder)
{
    // A wall across the top: only the left sensors see it.
    world_.AddBorder(0, 40, 100, 40);
    agent_.Genotype = &Network(2);
    agent_.Sense(nullptr);
    EXPECT_EQ(agent_.Sensors[0], 1.0f);
    EXPECT_EQ(agent_.Sensors[3], 1.0f);
    EXPECT_EQ(agent_.Sensors[4], 1.0f);
    // The wall is 10 above, so a ray at angle a meets it after 10 / sin(a): about 29.2 at 20
    // degrees, a reading of 0.975, and about 11.0 at 65 degrees, a reading of 0.368.
    EXPECT_NEAR(agent_.Sensors[1], 10 / std::sin(0.3490658) / 30, 1e-5);
    EXPECT_NEAR(agent_.Sensors[2], 10 / std::sin(1.1344640) / 30, 1e-5);
    // Input 0 is the bias, so sensor i is found at input i + 1.
    EXPECT_NEAR(agent_.Genotype->GetInput(2), agent_.Sensors[1], 1e-7);
}

TEST_F(NEATAgentTest, SingleOutputOfExactlyZeroTurnsLeft)
{
    TGenotype& genotype = Network(1);
    // Without links the output stays at 0, which is not above zero and so counts as left.
    EXPECT_FLOAT_EQ(static_cast<float>(Step(genotype)), -0.018f);
    EXPECT_EQ(genotype.GetOutput(0), 0.0);
}

TEST_F(NEATAgentTest, SingleOutputAboveZeroTurnsRight)
{
    TGenotype& genotype = Network(1);
    // Inputs take ids 0 to 5, so 6 is the first output; the bias of 1 drives it above zero.
    Link(0, 6, 1.0);
    EXPECT_FLOAT_EQ(static_cast<float>(Step(genotype)), 0.018f);
}

TEST_F(NEATAgentTest, TwoOutputsTurnTowardsTheLargerAndGoStraightOnATie)
{
    TGenotype& genotype = Network(2);
    EXPECT_EQ(Step(genotype), 0.0);
    Link(0, 7, 1.0);
    EXPECT_FLOAT_EQ(static_cast<float>(Step(genotype)), 0.018f);
    // The first output now gets 2 from the bias against 1 for the second, so the agent turns the
    // other way.
    Link(0, 6, 2.0);
    EXPECT_FLOAT_EQ(static_cast<float>(Step(genotype)), -0.018f);
}

TEST_F(NEATAgentTest, ValuesCarryOverOnlyWithRecurrentLinks)
{
    // The output feeds itself; a value left from the previous step decides the turn unless the
    // network is reset first.
    TGenotype& genotype = Network(1);
    Link(6, 6, 1.0);
    genotype.Outputs.Items(0)->Value = 0.5;
    EXPECT_FLOAT_EQ(static_cast<float>(Step(genotype)), 0.018f);
    Population.AllowRecurrentLinks = false;
    // Set again because the first step has run the network; now only the recurrence setting
    // differs between the two steps.
    genotype.Outputs.Items(0)->Value = 0.5;
    EXPECT_FLOAT_EQ(static_cast<float>(Step(genotype)), -0.018f);
}

} // namespace
