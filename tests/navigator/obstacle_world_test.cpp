/*
 * Checks the geometry the agent senses: how walls are stored, how far a point is from them and
 * what a ray reads. Walls laid directly or by the pen are first put into a standard form, with
 * nearly straight ones snapped and their ends ordered, and the distance and ray tests build on
 * those stored ends. The drawing tests compare recorded canvas calls in pixels, at 2.5 pixels a
 * unit. Y grows downwards throughout.
 */
#include "navigator/obstacle_world.h"

#include "core/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace cladogen;

namespace {

struct TWallCase {
    const char* Name;
    float X1, Y1, X2, Y2;          // as laid down
    float SX1, SY1, SX2, SY2;      // as stored
    bool Vertical, Horizontal;
};

class NormalizeTest : public testing::TestWithParam<TWallCase> {};

// Ends less than about 0.01 apart in X or Y take the coordinate of the end given first: 10.005 and
// 10 both become 10.005. Vertical walls are then ordered by Y and all others by X. In the last
// case the ends are 0.01 apart, so both X values are kept and the ends swap.
TEST_P(NormalizeTest, StoresSnappedAndOrderedEnds)
{
    const TWallCase& c = GetParam();
    TObstacleWorld world;
    world.AddBorder(c.X1, c.Y1, c.X2, c.Y2);
    const TBorder& b = world.GetBorder(0);
    EXPECT_EQ(b.X1, c.SX1);
    EXPECT_EQ(b.Y1, c.SY1);
    EXPECT_EQ(b.X2, c.SX2);
    EXPECT_EQ(b.Y2, c.SY2);
    // Compared with exactly 0: snapping has to copy the coordinate, not merely bring the two
    // close.
    EXPECT_EQ(b.DX == 0, c.Vertical);
    EXPECT_EQ(b.DY == 0, c.Horizontal);
    EXPECT_EQ(b.World, &world);
}

INSTANTIATE_TEST_SUITE_P(
    Walls, NormalizeTest,
    testing::Values(TWallCase{"UpwardVertical", 30, 60, 30, 10, 30, 10, 30, 60, true, false},
                    TWallCase{"LeftwardHorizontal", 40, 80, 20, 80, 20, 80, 40, 80, false, true},
                    TWallCase{"NearlyVertical", 10.005f, 50, 10, 10, 10.005f, 10, 10.005f, 50, true, false},
                    TWallCase{"NearlyHorizontal", 20, 40.009f, 10, 40, 10, 40.009f, 20, 40.009f, false, true},
                    TWallCase{"ObliqueKeepsBoth", 10, 10, 5, 20, 5, 20, 10, 10, false, false},
                    TWallCase{"JustNotVertical", 10.01f, 10, 10, 20, 10, 20, 10.01f, 10, false, false}),
    [](const testing::TestParamInfo<TWallCase>& info) { return info.param.Name; });

TEST(ObstacleWorldTest, PenCommandsLayWallsAndMoveThePen)
{
    TObstacleWorld world;
    EXPECT_EQ(world.PenX, 10.0f);
    EXPECT_EQ(world.PenY, 10.0f);
    world.MoveTo(20, 10);
    world.LineTo(20, 30);
    world.Forward(5);  // still heading down, no wall
    world.TurnLeft();  // now heading right
    world.DrawForward(10);
    world.TurnAround();
    world.Forward(4);
    world.SetHeading(0);
    world.DrawForward(1);
    // Only LineTo and DrawForward lay walls. The pen goes from (20, 30) to (20, 35), draws to (30,
    // 35), goes back 4 to (26, 35) and draws to (27, 35).
    ASSERT_EQ(world.BorderCount(), 3);
    const TBorder& second = world.GetBorder(1);
    EXPECT_NEAR(second.X1, 20, 1e-5);
    EXPECT_NEAR(second.X2, 30, 1e-5);
    // Exact although the positions are only near: the turns leave small rounding errors, and
    // snapping gives both ends one Y.
    EXPECT_EQ(second.Y1, second.Y2);
    EXPECT_NEAR(second.Y1, 35, 1e-5);
    const TBorder& third = world.GetBorder(2);
    EXPECT_NEAR(third.X1, 26, 1e-5);
    EXPECT_NEAR(third.X2, 27, 1e-5);
    // The index equal to the count is the first one refused, as is anything negative.
    EXPECT_THROW(world.GetBorder(3), EAssertionFailed);
    EXPECT_THROW(world.GetBorder(-1), EAssertionFailed);
}

struct TDistanceCase {
    const char* Name;
    float X, Y;
    float Expected;
};

class DistanceToTest : public testing::TestWithParam<TDistanceCase> {
protected:
    // A vertical wall (30, 10)-(30, 60) and a horizontal one (20, 80)-(40, 80).
    TObstacleWorld vertical_;
    TObstacleWorld horizontal_;
    void SetUp() override
    {
        vertical_.AddBorder(30, 60, 30, 10);
        horizontal_.AddBorder(40, 80, 20, 80);
    }
};

TEST_P(DistanceToTest, MeasuresToTheWallOrItsNearerEnd)
{
    const TDistanceCase& c = GetParam();
    // The first letter of the case name picks the wall, so every new name has to begin with V or
    // H.
    const TObstacleWorld& world = std::string(c.Name).starts_with("V") ? vertical_ : horizontal_;
    EXPECT_NEAR(world.GetBorder(0).DistanceTo(c.X, c.Y), c.Expected, 1e-5);
    // Each world holds a single wall, so the nearest distance must equal the distance to that
    // wall.
    EXPECT_NEAR(world.NearestBorderDistance(c.X, c.Y), c.Expected, 1e-5);
}

// Past an end the distance runs to that end: (33, 64) is 3 across and 4 down from (30, 60), which
// makes 5.
INSTANTIATE_TEST_SUITE_P(
    Points, DistanceToTest,
    testing::Values(TDistanceCase{"VBeside", 25, 30, 5}, TDistanceCase{"VOnWall", 30, 10, 0},
                    TDistanceCase{"VBeyondTop", 30, 0, 10}, TDistanceCase{"VBeyondBottom", 33, 64, 5},
                    TDistanceCase{"HAbove", 30, 75, 5}, TDistanceCase{"HBeyondLeft", 10, 80, 10},
                    TDistanceCase{"HBeyondRightBelow", 43, 84, 5}),
    [](const testing::TestParamInfo<TDistanceCase>& info) { return info.param.Name; });

TEST(ObstacleWorldTest, ObliqueWallMeasuresToTheSegment)
{
    TObstacleWorld world;
    world.AddBorder(0, 0, 10, 10);
    // The nearest point here is (5, 5), inside the wall. From (-3, -4) it would lie before the
    // start, so the end (0, 0) counts and the distance is 5.
    EXPECT_NEAR(world.GetBorder(0).DistanceTo(0, 10), std::sqrt(50.0f), 1e-5);
    EXPECT_NEAR(world.GetBorder(0).DistanceTo(-3, -4), 5, 1e-5);
    // Straight down from (5, 0) meets the diagonal at (5, 5).
    EXPECT_NEAR(world.CastRay(nullptr, 5, 0, std::numbers::pi / 2), 5 / 30.0, 1e-5);
    // The ray would meet the wall's line at (20, 20), but the wall ends at (10, 10).
    EXPECT_EQ(world.CastRay(nullptr, 20, 0, std::numbers::pi / 2), 1.0f);
    // Parallel to the wall.
    EXPECT_EQ(world.CastRay(nullptr, 0, 1, std::numbers::pi / 4), 1.0f);
}

TEST(ObstacleWorldTest, NearestBorderDistanceIsCappedAt100)
{
    TObstacleWorld world;
    EXPECT_EQ(world.NearestBorderDistance(0, 0), 100.0f);
    world.AddBorder(500, 0, 500, 10);
    EXPECT_EQ(world.NearestBorderDistance(0, 0), 100.0f);
    world.AddBorder(0, 7, 10, 7);
    world.AddBorder(0, 3, 10, 3);
    // The walls are 3 and 1 away and the nearer one was added last, so the search may not stop at
    // the first wall under the cap.
    EXPECT_EQ(world.NearestBorderDistance(5, 4), 1.0f);
}

struct TRayCase {
    const char* Name;
    float X, Y;
    double Angle;
    float Expected;
    // Zero asks for an exact result, used where the reading involves no rounding.
    double Tolerance;
};

class CastRayTest : public testing::TestWithParam<TRayCase> {
protected:
    // A vertical wall and two horizontal ones, the second a hair below the line Y = 50.
    TObstacleWorld world_;
    void SetUp() override
    {
        world_.AddBorder(30, 10, 30, 60);
        world_.AddBorder(50, 70, 70, 70);
        world_.AddBorder(80, 50.0001f, 100, 50.0001f);
    }
};

TEST_P(CastRayTest, ReadsDistanceOverRange)
{
    const TRayCase& c = GetParam();
    EXPECT_NEAR(world_.CastRay(nullptr, c.X, c.Y, c.Angle), c.Expected, c.Tolerance);
}

constexpr double Right = 0;
constexpr double Down = std::numbers::pi / 2;
constexpr double Left = std::numbers::pi;

// A reading is the distance divided by the range of 30, so 15 units give 0.5. A wall exactly 30
// away reads 1, the same as no wall at all. Walls behind the origin do not count, while an origin
// on a wall reads 0 even when looking along it.
INSTANTIATE_TEST_SUITE_P(
    Rays, CastRayTest,
    testing::Values(
        TRayCase{"FifteenUnitsReadsHalf", 15, 30, Right, 0.5f, 0},
        TRayCase{"NothingInRangeReadsOne", 0, 30, Right, 1.0f, 0},
        TRayCase{"NothingAtAllReadsOne", 0, 0, -Down, 1.0f, 0},
        TRayCase{"OriginOnWallReadsZero", 30, 20, Right, 0.0f, 0},
        TRayCase{"OriginOnWallAlongIt", 30, 20, Down, 0.0f, 0},
        TRayCase{"WallBehindIgnored", 40, 30, Right, 1.0f, 0},
        TRayCase{"WallBehindButOneAhead", 40, 30, Left, 10 / 30.0f, 1e-6},
        TRayCase{"DownOntoHorizontal", 60, 55, Down, 0.5f, 1e-6},
        TRayCase{"EndPointCountsAsHit", 50, 55, Down, 0.5f, 1e-6},
        TRayCase{"PastTheWallsEnd", 49.99f, 55, Down, 1.0f, 0},
        // Heading 0 has a sine of exactly 0: a horizontal wall 0.0001 above the ray's line is
        // met about 10 units on, one a whole unit off is never met.
        TRayCase{"HeadingZeroGrazesHorizontal", 75, 50, Right, 10 / 30.0f, 0.02},
        TRayCase{"HeadingZeroMissesOffsetHorizontal", 75, 49, Right, 1.0f, 0}),
    [](const testing::TestParamInfo<TRayCase>& info) { return info.param.Name; });

TEST(ObstacleWorldTest, CastRayDrawsItsRayAndHitMark)
{
    TObstacleWorld world;
    world.AddBorder(30, 10, 30, 60);
    TRecordingCanvas canvas;
    // A width the ray must not use: the line recorded below has to have width 1.
    canvas.Pen.Width = 3;
    using TOp = TRecordingCanvas::TOp;

    EXPECT_EQ(world.CastRay(&canvas, 15, 30, Right), 0.5f);
    ASSERT_EQ(canvas.Calls.size(), 3u);
    EXPECT_EQ(canvas.Calls[0].Op, TOp::MoveTo);
    EXPECT_EQ(canvas.Calls[0].X1, 37);  // 15 * 2.5, truncated
    EXPECT_EQ(canvas.Calls[0].Y1, 75);
    EXPECT_EQ(canvas.Calls[1].Op, TOp::LineTo);
    EXPECT_EQ(canvas.Calls[1].X1, 75);
    EXPECT_EQ(canvas.Calls[1].Y1, 75);
    EXPECT_EQ(canvas.Calls[1].Pen.Width, 1);
    EXPECT_EQ(canvas.Calls[2].Op, TOp::Ellipse);
    // The mark reaches 2 pixels to each side of the hit, which is at (30, 30) or pixel (75, 75).
    EXPECT_EQ(canvas.Calls[2].X1, 73);
    EXPECT_EQ(canvas.Calls[2].Y1, 73);
    EXPECT_EQ(canvas.Calls[2].X2, 77);
    EXPECT_EQ(canvas.Calls[2].Y2, 77);

    // Out of range: the ray is drawn to its full length and carries no mark.
    canvas.Calls.clear();
    EXPECT_EQ(world.CastRay(&canvas, 40, 30, Down), 1.0f);
    ASSERT_EQ(canvas.Calls.size(), 2u);
    EXPECT_EQ(canvas.Calls[1].Op, TOp::LineTo);
    // The full 30 units down from (40, 30) end at (40, 60), which is pixel (100, 150).
    EXPECT_EQ(canvas.Calls[1].X1, 100);
    EXPECT_EQ(canvas.Calls[1].Y1, 150);
}

TEST(ObstacleWorldTest, DrawErasesThenDrawsEveryWall)
{
    TObstacleWorld world;
    world.AddBorder(10, 10, 10, 100);
    world.AddBorder(40, 80, 20, 80);
    TRecordingCanvas canvas(185, 273);
    // Left clear on purpose, so that the erasing fill only passes if Draw sets a solid brush
    // itself.
    canvas.Brush.Style = TBrushStyle::bsClear;
    world.Draw(canvas);
    using TOp = TRecordingCanvas::TOp;
    ASSERT_EQ(canvas.Calls.size(), 5u);
    EXPECT_EQ(canvas.Calls[0].Op, TOp::FillRect);
    EXPECT_EQ(canvas.Calls[0].X2, 185);
    EXPECT_EQ(canvas.Calls[0].Y2, 273);
    EXPECT_EQ(canvas.Calls[0].Brush.Style, TBrushStyle::bsSolid);
    // Two points for each wall, in stored order: the second wall was laid from 40 to 20 but is
    // drawn from 20, so pixel 50 comes before 100.
    const int expected[][2] = {{25, 25}, {25, 250}, {50, 200}, {100, 200}};
    for (int i = 0; i < 4; ++i) {
        const auto& call = canvas.Calls[static_cast<size_t>(i) + 1];
        EXPECT_EQ(call.Op, i % 2 == 0 ? TOp::MoveTo : TOp::LineTo);
        EXPECT_EQ(call.X1, expected[i][0]);
        EXPECT_EQ(call.Y1, expected[i][1]);
        EXPECT_EQ(call.Pen.Width, 2);
    }
}

TEST(ObstacleWorldTest, ToPixelsTruncatesTowardZeroAndStaysInRange)
{
    TObstacleWorld world;
    EXPECT_EQ(world.ToPixels(15.0479), 37);
    // -1.5 * 2.5 is -3.75; rounding down would give -4.
    EXPECT_EQ(world.ToPixels(-1.5), -3);
    // The limits apply before the conversion to int, which is undefined in C++ for values that do
    // not fit. NaN ends at the lower limit.
    EXPECT_EQ(world.ToPixels(1e30), 1000000000);
    EXPECT_EQ(world.ToPixels(std::nan("")), -1000000000);
}

} // namespace
