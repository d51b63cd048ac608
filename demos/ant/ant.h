// The artificial ant and the toroidal 32 x 32 grid it walks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cladogen {

constexpr int GridSize = 32;

// Cell bits. A loaded cell is empty or food; eating leaves exactly visited + eaten.
constexpr uint8_t cellVisited = 1;
constexpr uint8_t cellFood = 2;
constexpr uint8_t cellEaten = 4;

// Cells indexed X * 32 + Y.
using TGrid = std::array<uint8_t, GridSize * GridSize>;

inline uint8_t& Cell(TGrid& Grid, int X, int Y)
{
    return Grid[static_cast<size_t>(X * GridSize + Y)];
}
inline uint8_t Cell(const TGrid& Grid, int X, int Y)
{
    return Grid[static_cast<size_t>(X * GridSize + Y)];
}

struct TCellPos {
    int X = 0;
    int Y = 0;
    bool operator==(const TCellPos&) const = default;
};

// Headings: 1 down, 3 right, 5 up, 7 left (Y grows downward on screen).
class TAnt {
public:
    explicit TAnt(TGrid& WorkGrid) : grid_(WorkGrid) {}

    int X = 1;
    int Y = 1;
    int Heading = 3;
    int FoodEaten = 0;
    int Steps = 0;

    void Reset();
    // One step ahead, wrapping at the grid's edges.
    TCellPos CellAhead() const;
    bool FoodAhead() const;
    // Two steps: one to walk onto the cell ahead, one to eat there.
    void Move();
    void TurnLeft();
    void TurnRight();
    // Eats the food of the current cell, if any; costs a step either way.
    void Eat();

private:
    TGrid& grid_;
};

// Reads a trail into Grid and returns its food count. The first line is a title; on line L
// after it (counted from 1) a "#" at character p (counted from 1) is food in cell (p, L).
// Fails, with Grid unchanged, on food outside the grid (naming the file's line and column)
// and on a trail without food.
int ReadTrail(const std::vector<std::string>& Lines, const std::string& FileName, TGrid& Grid);

} // namespace cladogen
