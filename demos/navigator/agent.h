// A point that moves through an obstacle world at a constant speed and can only change its
// heading, by at most 0.018 radians a step. The base rule steers away from the nearer of two
// walls seen 0.2 radians to either side.
#pragma once

#include "core/canvas.h"

namespace cladogen {

class TObstacleWorld;

class TAgent {
public:
    virtual ~TAgent() = default;

    double Heading = 0;              // radians, never wrapped
    float X = 0;
    float Y = 0;
    TObstacleWorld* World = nullptr;  // not owned
    TCanvas* Canvas = nullptr;        // where sensing draws its rays; none draws nothing
    float Turn = 0;                   // steering for the next move, radians

    // One step: clip Turn, turn, advance 0.1 units, clear Turn.
    virtual void Move();
    virtual void Think();

    void Steer(double Amount);       // positive turns right
    void SteerRight(double Amount);
    void SteerLeft(double Amount);
    // The world's reading along Heading + Offset: 1.0 means no wall within its sensor range.
    float ReadSensor(TCanvas* Canvas, double Offset) const;
    // A short line along the heading inside a circle of the collision radius.
    void Draw(TCanvas& Canvas) const;
};

} // namespace cladogen
