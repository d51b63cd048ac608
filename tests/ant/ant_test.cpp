#include "ant/ant.h"
#include "core/host.h"
#include "test_support.h"

#include <string>
#include <vector>

using namespace cladogen;

namespace {

TEST(AntTest, ResetPutsTheAntOnCellOneOneFacingRight)
{
    TGrid grid{};
    TAnt ant(grid);
    ant.X = 7;
    ant.Heading = 5;
    ant.FoodEaten = 4;
    ant.Steps = 9;
    // The four fields set above hold values other than the expected ones, so that only Reset can
    // bring them back.
    ant.Reset();
    EXPECT_EQ(ant.X, 1);
    EXPECT_EQ(ant.Y, 1);
    EXPECT_EQ(ant.Heading, 3);
    EXPECT_EQ(ant.FoodEaten, 0);
    EXPECT_EQ(ant.Steps, 0);
}

TEST(AntTest, CellAheadWrapsAroundTheGrid)
{
    struct Case {
        int X, Y, Heading;
        TCellPos Ahead;
    };
    // Heading 1 raises Y, 3 raises X, 5 lowers Y and 7 lowers X. The second row crosses each edge
    // once: from X = 31 heading 3 leads to 0, from Y = 0 heading 5 leads to 31.
    const Case cases[] = {
        {1, 1, 1, {1, 2}},  {1, 1, 3, {2, 1}},   {1, 1, 5, {1, 0}},   {1, 1, 7, {0, 1}},
        {31, 4, 3, {0, 4}}, {0, 4, 7, {31, 4}},  {4, 31, 1, {4, 0}},  {4, 0, 5, {4, 31}},
    };
    TGrid grid{};
    TAnt ant(grid);
    for (const Case& c : cases) {
        ant.X = c.X;
        ant.Y = c.Y;
        ant.Heading = c.Heading;
        EXPECT_EQ(ant.CellAhead(), c.Ahead) << c.X << "," << c.Y << " heading " << c.Heading;
    }
}

TEST(AntTest, TurnsCycleThroughTheFourHeadingsAtOneStepEach)
{
    TGrid grid{};
    TAnt ant(grid);
    std::vector<int> left;
    for (int i = 0; i < 4; ++i) {
        ant.TurnLeft();
        left.push_back(ant.Heading);
    }
    // A left turn adds 2 to the heading and wraps from 7 to 1: starting at 3 it gives 5, 7, 1, 3.
    // Right turns run the same cycle backwards.
    EXPECT_EQ(left, (std::vector<int>{5, 7, 1, 3}));
    std::vector<int> right;
    for (int i = 0; i < 4; ++i) {
        ant.TurnRight();
        right.push_back(ant.Heading);
    }
    EXPECT_EQ(right, (std::vector<int>{1, 7, 5, 3}));
    // Four turns each way at one step apiece; turning leaves the position alone.
    EXPECT_EQ(ant.Steps, 8);
    EXPECT_EQ(ant.X, 1);
    EXPECT_EQ(ant.Y, 1);
}

TEST(AntTest, MoveWalksEatsAndCostsTwoSteps)
{
    TGrid grid{};
    Cell(grid, 2, 1) = cellFood;
    TAnt ant(grid);
    EXPECT_TRUE(ant.FoodAhead());
    ant.Move();
    EXPECT_EQ(ant.X, 2);
    EXPECT_EQ(ant.FoodEaten, 1);
    EXPECT_EQ(ant.Steps, 2);
    // Eating replaces the food flag by visited and eaten, so the same cell can't feed the ant
    // twice.
    EXPECT_EQ(Cell(grid, 2, 1), cellVisited | cellEaten);
    EXPECT_FALSE(ant.FoodAhead());
    // A move onto an empty cell marks it visited only, yet costs the same two steps: 2 + 2 = 4.
    ant.Move();
    EXPECT_EQ(Cell(grid, 3, 1), cellVisited);
    EXPECT_EQ(ant.FoodEaten, 1);
    EXPECT_EQ(ant.Steps, 4);
}

TEST(AntTest, EatTakesOnlyFoodUnderTheAnt)
{
    TGrid grid{};
    Cell(grid, 1, 1) = cellFood;
    Cell(grid, 2, 1) = cellFood;
    TAnt ant(grid);
    ant.Eat();
    EXPECT_EQ(ant.FoodEaten, 1);
    EXPECT_EQ(Cell(grid, 1, 1), cellVisited | cellEaten);
    EXPECT_EQ(Cell(grid, 2, 1), cellFood);
    // The cell is empty by now: the second call finds nothing but still costs its step, hence 2
    // steps for 1 food.
    ant.Eat();
    EXPECT_EQ(ant.FoodEaten, 1);
    EXPECT_EQ(ant.Steps, 2);
}

TEST(TrailTest, ShippedTrailHoldsItsFoodFromCellOneOneOn)
{
    std::vector<std::string> lines;
    // The checks below mean nothing without the file's lines, so a failed read ends the test here.
    ASSERT_TRUE(Host().ReadLines(TRAILWISE_DATA_DIR "/santafe.txt", lines));
    TGrid grid{};
    EXPECT_EQ(ReadTrail(lines, "santafe.txt", grid), 89);
    // The trail's first line, ".###", lies on row 1 from column 1 on.
    EXPECT_EQ(Cell(grid, 1, 1), 0);
    for (int x : {2, 3, 4})
        EXPECT_EQ(Cell(grid, x, 1), cellFood) << x;
    EXPECT_EQ(Cell(grid, 4, 2), cellFood);
    // Row 0 and column 0 are reached only by wrapping from line or position 32, where this trail
    // has no food.
    for (int i = 0; i < GridSize; ++i) {
        EXPECT_EQ(Cell(grid, i, 0), 0) << i;
        EXPECT_EQ(Cell(grid, 0, i), 0) << i;
    }
}

TEST(TrailTest, TitleLineIsSkippedAndOnlyHashesAreFood)
{
    TGrid grid{};
    const std::vector<std::string> lines = {"# title #", "x#o", "", std::string(30, '.') + "#"};
    EXPECT_EQ(ReadTrail(lines, "t.txt", grid), 2);
    EXPECT_EQ(Cell(grid, 2, 1), cellFood);
    EXPECT_EQ(Cell(grid, 31, 3), cellFood);
    EXPECT_EQ(Cell(grid, 1, 0), 0);
}

TEST(TrailTest, EveryCellOfTheGridCanHoldFood)
{
    // Position 32 and line 32 wrap to column and row 0 of the toroidal grid.
    std::vector<std::string> lines{"title"};
    // The title stays and 32 full lines follow it, giving 32 * 32 = 1024 food cells.
    lines.resize(GridSize + 1, std::string(GridSize, '#'));
    TGrid grid{};
    EXPECT_EQ(ReadTrail(lines, "t.txt", grid), GridSize * GridSize);
    for (int x = 0; x < GridSize; ++x)
        for (int y = 0; y < GridSize; ++y)
            EXPECT_EQ(Cell(grid, x, y), cellFood) << x << "," << y;
    const std::vector<std::string> corner{"title", "", std::string(GridSize - 1, '.') + "#"};
    EXPECT_EQ(ReadTrail(corner, "t.txt", grid), 1);
    EXPECT_EQ(Cell(grid, 0, 2), cellFood);
}

TEST(TrailTest, FoodOutsideTheGridOrNoFoodIsRefusedAndTheGridKept)
{
    struct Case {
        std::vector<std::string> Lines;
        std::string Message;
    };
    std::vector<std::string> tall(34, ".");
    tall[33] = "#";
    const Case cases[] = {
        {{"title", "##", std::string(32, '.') + "#"},
         "The trail file \"t.txt\" has food outside the 32 x 32 grid at line 3, column 33."},
        {tall, "The trail file \"t.txt\" has food outside the 32 x 32 grid at line 34, column 1."},
        {{"title", "...", ""}, "The trail file \"t.txt\" holds no food (\"#\")."},
        {{"# a title alone #"}, "The trail file \"t.txt\" holds no food (\"#\")."},
        {{}, "The trail file \"t.txt\" holds no food (\"#\")."},
    };
    for (const Case& c : cases) {
        TGrid grid{};
        // A cell of food from before the call must survive the refusal, also in the first case,
        // where good food precedes the bad.
        Cell(grid, 5, 5) = cellFood;
        const TGrid before = grid;
        EXPECT_FAILS_WITH(ReadTrail(c.Lines, "t.txt", grid), c.Message);
        EXPECT_EQ(grid, before);
    }
}

} // namespace
