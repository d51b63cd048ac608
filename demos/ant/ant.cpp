/*
 * Walks an ant over a wrapping grid that its caller owns, and turns the lines of a trail file into
 * such a grid. Sensing and walking both go through CellAhead, so the ant steps onto exactly the
 * cell it looked at. Actions add their cost to Steps, and eating changes the grid itself, so the
 * grid must be refilled from the trail before another walk.
 */
#include "ant/ant.h"

#include "core/errors.h"
#include "core/format.h"

namespace cladogen {

void TAnt::Reset()
{
    X = 1;
    Y = 1;
    Heading = 3;
    FoodEaten = 0;
    Steps = 0;
}

TCellPos TAnt::CellAhead() const
{
    int dx = 0;
    int dy = 0;
    switch (Heading) {
    case 1: dy = 1; break;
    case 3: dx = 1; break;
    case 5: dy = -1; break;
    case 7: dx = -1; break;
    default: break;
    }
    // GridSize is added first because % keeps the sign of a negative number: heading left from X =
    // 0, (0 - 1 + 32) % 32 gives 31.
    return {(X + dx + GridSize) % GridSize, (Y + dy + GridSize) % GridSize};
}

bool TAnt::FoodAhead() const
{
    const TCellPos ahead = CellAhead();
    return (Cell(grid_, ahead.X, ahead.Y) & cellFood) != 0;
}

void TAnt::Move()
{
    const TCellPos ahead = CellAhead();
    X = ahead.X;
    Y = ahead.Y;
    Cell(grid_, X, Y) |= cellVisited;
    Eat();
    ++Steps;
}

void TAnt::TurnLeft()
{
    Heading += 2;
    if (Heading > 7)
        Heading = 1;
    ++Steps;
}

void TAnt::TurnRight()
{
    Heading -= 2;
    if (Heading < 1)
        Heading = 7;
    ++Steps;
}

void TAnt::Eat()
{
    uint8_t& cell = Cell(grid_, X, Y);
    if (cell & cellFood) {
        ++FoodEaten;
        // Plain assignment clears the food bit, so the same food cannot be counted twice.
        cell = cellVisited | cellEaten;
    }
    ++Steps;
}

int ReadTrail(const std::vector<std::string>& Lines, const std::string& FileName, TGrid& Grid)
{
    TGrid trail{};
    int food = 0;
    for (size_t line = 1; line < Lines.size(); ++line) {
        const std::string& text = Lines[line];
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '#')
                continue;
            // Counted from 1 on a toroidal grid: position 32 and line 32 are column and row 0,
            // so a trail may use every one of the 32 x 32 cells.
            const int x = static_cast<int>(i) + 1;
            const int y = static_cast<int>(line);
            if (x > GridSize || y > GridSize)
                Fail(Format("The trail file \"%s\" has food outside the 32 x 32 grid at line %d, column %d.",
                            {FileName, y + 1, x}));
            Cell(trail, x % GridSize, y % GridSize) = cellFood;
            ++food;
        }
    }
    if (food == 0)
        Fail(Format("The trail file \"%s\" holds no food (\"#\").", {FileName}));
    // Copied only after both checks, since Fail leaves the function before this point.
    Grid = trail;
    return food;
}

} // namespace cladogen
