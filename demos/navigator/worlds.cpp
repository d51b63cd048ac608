/*
 * Lays out six mazes with pen commands and keeps them in one list until the program ends.
 * BuildWorlds fills the list and must run before CurrentWorld is used, which is null until then
 * and afterwards points into the list without owning anything. The first four mazes use absolute
 * coordinates. The last two are drawn as relative strokes, so changing one length or turn shifts
 * the strokes after it, up to the next MoveTo.
 */
#include "navigator/worlds.h"

namespace cladogen {

TObstacleWorld* CurrentWorld = nullptr;

namespace {

TWorldList& Worlds()
{
    static TWorldList worlds;
    return worlds;
}

TObstacleWorld& NewWorld(float StartX, float StartY, float StartHeading, float StepLimit)
{
    auto world = std::make_unique<TObstacleWorld>();
    world->StartX = StartX;
    world->StartY = StartY;
    world->StartHeading = StartHeading;
    world->StepLimit = StepLimit;
    Worlds().push_back(std::move(world));
    // The reference stays valid while more worlds are added: a growing vector moves the pointers,
    // not the worlds they own.
    return *Worlds().back();
}

// Up and a little to the right; down and a little to the left.
constexpr float UpRight = -1.0707963f;
// Half a radian clockwise from Down, 1.5707963 + 0.5; UpRight is likewise half a radian clockwise
// from straight up.
constexpr float DownLeft = 2.0707963f;
constexpr float Down = 1.5707963f;

} // namespace

void BuildWorlds()
{
    // Without this check a second call would append six more worlds and set CurrentWorld back to
    // the last one.
    if (!Worlds().empty())
        return;

    TObstacleWorld& w1 = NewWorld(15, 100, UpRight, 1150);
    w1.MoveTo(10, 10);
    w1.LineTo(10, 100);
    // Starts on the wall just drawn from (10, 10) to (10, 100), so the branch joins it without a
    // gap.
    w1.MoveTo(10, 60);
    w1.LineTo(30, 60);
    w1.LineTo(30, 70);
    w1.MoveTo(20, 10);
    w1.LineTo(20, 50);
    w1.LineTo(40, 50);
    w1.LineTo(40, 80);
    w1.LineTo(20, 80);
    w1.MoveTo(20, 70);
    w1.LineTo(20, 100);

    TObstacleWorld& w2 = NewWorld(25, 100, UpRight, 1150);
    w2.MoveTo(10, 10);
    w2.LineTo(10, 60);
    w2.LineTo(20, 60);
    w2.LineTo(20, 100);
    w2.MoveTo(20, 10);
    w2.LineTo(20, 50);
    w2.LineTo(30, 50);
    w2.LineTo(30, 100);

    TObstacleWorld& w3 = NewWorld(15, 10, DownLeft, 950);
    w3.MoveTo(10, 10);
    w3.LineTo(10, 60);
    w3.LineTo(30, 60);
    w3.LineTo(30, 10);
    w3.MoveTo(20, 10);
    w3.LineTo(20, 50);

    TObstacleWorld& w4 = NewWorld(15, 10, DownLeft, 1000);
    w4.MoveTo(10, 10);
    w4.LineTo(10, 50);
    w4.LineTo(30, 50);
    w4.MoveTo(30, 60);
    w4.LineTo(30, 30);
    w4.MoveTo(20, 10);
    w4.LineTo(20, 40);
    w4.MoveTo(20, 20);
    w4.LineTo(40, 20);
    w4.LineTo(40, 60);

    TObstacleWorld& w5 = NewWorld(15, 10, DownLeft, 1700);
    w5.MoveTo(10, 10);
    w5.SetHeading(Down);
    w5.DrawForward(20);
    w5.TurnLeft();
    w5.DrawForward(10);
    w5.TurnRight();
    w5.DrawForward(10);
    w5.TurnRight();
    w5.DrawForward(10);
    w5.TurnLeft();
    w5.DrawForward(30);
    w5.TurnLeft();
    w5.DrawForward(40);
    w5.TurnLeft();
    w5.DrawForward(20);
    w5.TurnRight();
    w5.DrawForward(10);
    w5.TurnLeft();
    w5.DrawForward(30);
    w5.TurnLeft();
    w5.DrawForward(20);
    w5.TurnRight();
    w5.DrawForward(10);
    w5.TurnLeft();
    w5.DrawForward(10);
    w5.MoveTo(20, 10);
    // MoveTo leaves the heading alone, and the outline above ended facing -X, so the inner wall
    // has to set its direction again.
    w5.SetHeading(Down);
    w5.DrawForward(10);
    w5.TurnLeft();
    w5.DrawForward(10);
    w5.TurnRight();
    w5.DrawForward(30);
    w5.TurnRight();
    w5.DrawForward(10);
    w5.TurnLeft();
    w5.DrawForward(10);
    w5.TurnLeft();
    w5.DrawForward(20);
    w5.TurnLeft();
    w5.DrawForward(20);
    w5.TurnRight();
    w5.DrawForward(10);
    w5.TurnLeft();
    w5.DrawForward(10);
    w5.TurnLeft();
    w5.DrawForward(20);

    TObstacleWorld& w6 = NewWorld(35, 10, DownLeft, 1300);
    w6.MoveTo(30, 10);
    w6.SetHeading(Down);
    w6.DrawForward(20);
    w6.TurnRight();
    w6.DrawForward(20);
    w6.TurnLeft();
    w6.DrawForward(20);
    w6.TurnLeft();
    w6.DrawForward(60);
    w6.TurnLeft();
    w6.DrawForward(20);
    w6.TurnLeft();
    w6.DrawForward(20);
    w6.TurnRight();
    w6.DrawForward(20);
    w6.MoveTo(40, 10);
    w6.SetHeading(Down);
    w6.DrawForward(30);
    w6.TurnLeft();
    // Moves to (60, 40) without a wall, then turns back and draws 40 units to (20, 40). The result
    // is a single wall reaching 20 units to each side of (40, 40), where the previous stroke
    // ended.
    w6.Forward(20);
    w6.TurnAround();
    w6.DrawForward(40);

    CurrentWorld = Worlds().back().get();
}

const TWorldList& WorldList()
{
    return Worlds();
}

} // namespace cladogen
