// An obstacle world: straight walls in world units (X to the right, Y downward, headings in
// radians with 0 pointing along +X and growing clockwise on the screen), the pose an agent starts
// at and the steps it must survive. Walls are laid down with a small pen language.
#pragma once

#include "core/canvas.h"

#include <memory>
#include <vector>

namespace cladogen {

class TObstacleWorld;

// One wall. Normalize snaps nearly vertical or horizontal walls to exact ones and orders the
// end points; only whether DX and DY are zero matters afterwards.
class TBorder {
public:
    TBorder(TObstacleWorld* World, float X1, float Y1, float X2, float Y2);

    float X1, Y1;
    float X2, Y2;
    float DX = 0;  // 0: vertical
    float DY = 0;  // 0: horizontal
    TObstacleWorld* World;  // not owned

    void Normalize();
    // Distance from a point to the nearest point of the wall.
    float DistanceTo(float X, float Y) const;
    // Distance along the ray from (X, Y) with direction (C, S) = (cos, sin) to the wall, or
    // 1000000 when it misses. A ray starting on the wall meets it at 0.
    float RayDistance(float X, float Y, double C, double S) const;
    void Draw(TCanvas& Canvas) const;
};

class TObstacleWorld {
public:
    TObstacleWorld() = default;
    TObstacleWorld(const TObstacleWorld&) = delete;
    TObstacleWorld& operator=(const TObstacleWorld&) = delete;

    float SensorRange = 30.0f;            // ray length that reads 1.0
    std::vector<std::unique_ptr<TBorder>> Borders;
    float Scale = 2.5f;                   // pixels per world unit
    float PenX = 10.0f;
    float PenY = 10.0f;
    float PenHeading = 1.5707963f;
    float StartX = 0;
    float StartY = 0;
    float StartHeading = 0;
    float StepLimit = 0;

    // Pen commands
    void MoveTo(float X, float Y);
    void LineTo(float X, float Y);
    void Forward(float D);
    void DrawForward(float D);
    void TurnLeft();
    void TurnRight();
    void TurnAround();
    void SetHeading(float A);

    // Adds a normalized wall.
    void AddBorder(float X1, float Y1, float X2, float Y2);
    // Fails with the list's index error outside 0 .. wall count - 1.
    TBorder& GetBorder(int Index) const;
    int BorderCount() const { return static_cast<int>(Borders.size()); }

    // The distance to the nearest wall along heading Angle over SensorRange, 1.0 when that wall is
    // SensorRange or farther away (or there is none). With a canvas it draws the ray and, on a
    // hit within range, a mark.
    float CastRay(TCanvas* Canvas, float X, float Y, double Angle) const;
    // The distance to the nearest wall, at most 100.
    float NearestBorderDistance(float X, float Y) const;
    // Erases the canvas and draws every wall.
    void Draw(TCanvas& Canvas) const;
    int ToPixels(double Value) const;
};

} // namespace cladogen
