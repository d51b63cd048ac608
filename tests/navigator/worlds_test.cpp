/*
 * Checks the obstacle worlds in WorldList against a hand-written table of walls, start poses and
 * step limits. A global test environment calls BuildWorlds before the first test and saves
 * CurrentWorld, so the tests find the list filled and can still see the start-up choice. The
 * parameterised test uses one index for both the table and WorldList, so the order of the worlds
 * counts as well as their content.
 */
#include "navigator/worlds.h"

#include <gtest/gtest.h>

#include <vector>

using namespace cladogen;

namespace {

// Start-up builds the worlds before any test can move CurrentWorld.
TObstacleWorld* g_currentWorldAfterStartUp = nullptr;

class TWorldsEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        BuildWorlds();
        g_currentWorldAfterStartUp = CurrentWorld;
    }
};

// gtest runs environments registered before RUN_ALL_TESTS, and a namespace-scope initialiser is
// early enough for that. gtest owns the object and deletes it, so nothing here may.
const testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new TWorldsEnvironment);

struct TWall {
    float X1, Y1, X2, Y2;
};

struct TWorldCase {
    float StartX, StartY, StartHeading, StepLimit;
    std::vector<TWall> Walls;
};

const std::vector<TWorldCase>& ExpectedWorlds()
{
    static const std::vector<TWorldCase> worlds = {
        {15, 100, -1.0707963f, 1150,
         {{10, 10, 10, 100}, {10, 60, 30, 60}, {30, 60, 30, 70}, {20, 10, 20, 50}, {20, 50, 40, 50},
          {40, 50, 40, 80}, {20, 80, 40, 80}, {20, 70, 20, 100}}},
        {25, 100, -1.0707963f, 1150,
         {{10, 10, 10, 60}, {10, 60, 20, 60}, {20, 60, 20, 100}, {20, 10, 20, 50}, {20, 50, 30, 50},
          {30, 50, 30, 100}}},
        {15, 10, 2.0707963f, 950, {{10, 10, 10, 60}, {10, 60, 30, 60}, {30, 10, 30, 60}, {20, 10, 20, 50}}},
        {15, 10, 2.0707963f, 1000,
         {{10, 10, 10, 50}, {10, 50, 30, 50}, {30, 30, 30, 60}, {20, 10, 20, 40}, {20, 20, 40, 20},
          {40, 20, 40, 60}}},
        {15, 10, 2.0707963f, 1700,
         {{10, 10, 10, 30}, {10, 30, 20, 30}, {20, 30, 20, 40}, {10, 40, 20, 40}, {10, 40, 10, 70},
          {10, 70, 50, 70}, {50, 50, 50, 70}, {50, 50, 60, 50}, {60, 20, 60, 50}, {40, 20, 60, 20},
          {40, 10, 40, 20}, {30, 10, 40, 10}, {20, 10, 20, 20}, {20, 20, 30, 20}, {30, 20, 30, 50},
          {20, 50, 30, 50}, {20, 50, 20, 60}, {20, 60, 40, 60}, {40, 40, 40, 60}, {40, 40, 50, 40},
          {50, 30, 50, 40}, {30, 30, 50, 30}}},
        {35, 10, 2.0707963f, 1300,
         {{30, 10, 30, 30}, {10, 30, 30, 30}, {10, 30, 10, 50}, {10, 50, 70, 50}, {70, 30, 70, 50},
          {50, 30, 70, 30}, {50, 10, 50, 30}, {40, 10, 40, 40}, {20, 40, 60, 40}}},
    };
    return worlds;
}

class WorldsTest : public testing::TestWithParam<int> {};

TEST_P(WorldsTest, WallsAndStartPoseAreTheTable)
{
    const TWorldCase& expected = ExpectedWorlds()[static_cast<size_t>(GetParam())];
    ASSERT_EQ(WorldList().size(), 6u);
    const TObstacleWorld& world = *WorldList()[static_cast<size_t>(GetParam())];
    EXPECT_EQ(world.StartX, expected.StartX);
    EXPECT_EQ(world.StartY, expected.StartY);
    EXPECT_EQ(world.StartHeading, expected.StartHeading);
    EXPECT_EQ(world.StepLimit, expected.StepLimit);
    EXPECT_EQ(world.SensorRange, 30.0f);
    EXPECT_EQ(world.Scale, 2.5f);
    // Fatal on a mismatch, because the loop indexes expected.Walls with a bound taken from
    // BorderCount().
    ASSERT_EQ(world.BorderCount(), static_cast<int>(expected.Walls.size()));
    for (int i = 0; i < world.BorderCount(); ++i) {
        SCOPED_TRACE(testing::Message() << "wall " << i);
        const TBorder& wall = world.GetBorder(i);
        const TWall& want = expected.Walls[static_cast<size_t>(i)];
        // Ends may be off by 1e-3, but the snapping below is compared exactly. The wall from (10,
        // 10) to (10, 100) needs DX == 0 and X1 == X2; a wall of zero length meets both conditions
        // and fails the inequality.
        EXPECT_NEAR(wall.X1, want.X1, 1e-3);
        EXPECT_NEAR(wall.Y1, want.Y1, 1e-3);
        EXPECT_NEAR(wall.X2, want.X2, 1e-3);
        EXPECT_NEAR(wall.Y2, want.Y2, 1e-3);
        // Every wall is snapped to exactly vertical or exactly horizontal.
        EXPECT_TRUE((wall.DX == 0 && wall.X1 == wall.X2) != (wall.DY == 0 && wall.Y1 == wall.Y2));
    }
}

// Range leaves out its end, giving indices 0 to 5, which are shown as World1 to World6.
INSTANTIATE_TEST_SUITE_P(SixWorlds, WorldsTest, testing::Range(0, 6),
                         [](const testing::TestParamInfo<int>& info) { return "World" + std::to_string(info.param + 1); });

// Plain TEST can share the suite name, since the parameterised instances are listed under
// SixWorlds/WorldsTest.
TEST(WorldsTest, BuiltOnceWithTheLastAsCurrentWorld)
{
    EXPECT_EQ(g_currentWorldAfterStartUp, WorldList().back().get());
    // The address tells a kept world from a rebuilt one; the size alone would miss a list that was
    // cleared and filled again.
    const TObstacleWorld* first = WorldList().front().get();
    BuildWorlds();
    EXPECT_EQ(WorldList().size(), 6u);
    EXPECT_EQ(WorldList().front().get(), first);
}

TEST(WorldsTest, EveryStartLeavesRoomToMove)
{
    // In the table the starts lie midway between two walls 10 apart, such as x = 15 between x = 10
    // and x = 20, which leaves 5 to the nearest wall.
    for (const auto& world : WorldList())
        EXPECT_GT(world->NearestBorderDistance(world->StartX, world->StartY), 2.0f);
}

} // namespace
