/*
 * Measures distances from points and along rays to straight walls, and builds those walls from pen
 * movements. AddBorder normalizes each wall before storing it, and the distance methods depend on
 * that: they branch on DX and DY being exactly zero and expect the end points in order. CastRay
 * and NearestBorderDistance go through all of Borders and keep the smallest distance. Measuring
 * stays in world units; ToPixels converts for drawing only.
 */
#include "navigator/obstacle_world.h"

#include "core/errors.h"
#include "core/format.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace cladogen {

namespace {

// Stands for "no hit" as a very large distance, so the minimum search in CastRay needs no separate
// flag.
constexpr double Miss = 1000000.0;

double PointDistance(double ax, double ay, double bx, double by)
{
    return std::sqrt((ax - bx) * (ax - bx) + (ay - by) * (ay - by));
}

} // namespace

TBorder::TBorder(TObstacleWorld* World, float X1, float Y1, float X2, float Y2)
    : X1(X1), Y1(Y1), X2(X2), Y2(Y2), World(World)
{
}

void TBorder::Normalize()
{
    DX = X2 - X1;
    DY = Y2 - Y1;
    // Pen walls get their ends from cos and sin rounded to float, so a vertical wall may end a
    // hair off. With X1 = 10 and X2 = 10.000001, X2 becomes 10 and DX 0, which selects the exact
    // vertical branches later.
    if (std::fabs(DX) < 0.01) {
        X2 = X1;
        DX = 0;
    }
    if (std::fabs(DY) < 0.01) {
        Y2 = Y1;
        DY = 0;
    }
    // Orders the ends by X, or by Y when the wall is vertical. X and Y swap together, so the
    // segment itself stays the same. DX and DY keep their sign from before the swap, which is why
    // the oblique branches compute their own differences.
    if (DX != 0 && X2 < X1) {
        std::swap(X1, X2);
        std::swap(Y1, Y2);
    } else if (DY != 0 && Y2 < Y1) {
        std::swap(X1, X2);
        std::swap(Y1, Y2);
    }
}

float TBorder::DistanceTo(float X, float Y) const
{
    if (DX == 0) {
        if (Y < Y1)
            return static_cast<float>(PointDistance(X, Y, X1, Y1));
        if (Y > Y2)
            return static_cast<float>(PointDistance(X, Y, X2, Y2));
        return std::fabs(X - X1);
    }
    if (DY == 0) {
        if (X < X1)
            return static_cast<float>(PointDistance(X, Y, X1, Y1));
        if (X > X2)
            return static_cast<float>(PointDistance(X, Y, X2, Y2));
        return std::fabs(Y - Y1);
    }
    // An oblique wall: the nearest point of the segment.
    const double dx = double(X2) - X1;
    const double dy = double(Y2) - Y1;
    // u is the projection of the point onto the wall, 0 at the first end and 1 at the second;
    // clamping makes an end the nearest point beyond either. For a wall from (0, 0) to (10, 10)
    // and the point (10, 0), u = 100 / 200 = 0.5 and the nearest point is (5, 5). The divisor
    // cannot be zero, as both differences are at least about 0.01 here.
    const double u = std::clamp(((X - double(X1)) * dx + (Y - double(Y1)) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return static_cast<float>(PointDistance(X, Y, X1 + u * dx, Y1 + u * dy));
}

float TBorder::RayDistance(float X, float Y, double C, double S) const
{
    // Keeps the divisions below finite.
    if (C == 0)
        C = 0.00001;
    if (S == 0)
        S = 0.00001;
    double t;
    if (DX == 0) {
        // From (15, 30) with C = 1, a wall at X = 20 from Y = 10 to 50 gives t = 5 and a hitY of
        // about 30, which lies on the wall.
        t = (X1 - double(X)) / C;
        const double hitY = Y + S * t;
        if (hitY < std::min(Y1, Y2) || hitY > std::max(Y1, Y2))
            return static_cast<float>(Miss);
    } else if (DY == 0) {
        t = (Y1 - double(Y)) / S;
        const double hitX = X + C * t;
        if (hitX < X1 || hitX > X2)
            return static_cast<float>(Miss);
    } else {
        // An oblique wall: where the ray meets the segment (X1, Y1) + u (dx, dy), 0 <= u <= 1.
        const double dx = double(X2) - X1;
        const double dy = double(Y2) - Y1;
        const double wx = X1 - double(X);
        const double wy = Y1 - double(Y);
        // Solves X + C t = X1 + u dx and Y + S t = Y1 + u dy for t and u. A zero denominator means
        // that the ray runs parallel to the wall.
        const double denominator = C * dy - S * dx;
        if (denominator == 0)
            return static_cast<float>(Miss);
        t = (wx * dy - wy * dx) / denominator;
        const double u = (wx * S - wy * C) / denominator;
        if (u < 0 || u > 1)
            return static_cast<float>(Miss);
    }
    // A negative t is a crossing behind the starting point, which the line through the ray has but
    // the ray does not.
    if (t < 0)
        return static_cast<float>(Miss);
    return static_cast<float>(PointDistance(X, Y, X + C * t, Y + S * t));
}

void TBorder::Draw(TCanvas& Canvas) const
{
    Canvas.MoveTo(World->ToPixels(X1), World->ToPixels(Y1));
    Canvas.LineTo(World->ToPixels(X2), World->ToPixels(Y2));
}

void TObstacleWorld::MoveTo(float X, float Y)
{
    PenX = X;
    PenY = Y;
}

void TObstacleWorld::LineTo(float X, float Y)
{
    AddBorder(PenX, PenY, X, Y);
    MoveTo(X, Y);
}

void TObstacleWorld::Forward(float D)
{
    PenX = static_cast<float>(PenX + std::cos(double(PenHeading)) * D);
    PenY = static_cast<float>(PenY + std::sin(double(PenHeading)) * D);
}

void TObstacleWorld::DrawForward(float D)
{
    // The wall is added before the pen moves, since it starts at the pen. Forward then computes
    // the same end point, so the next stroke joins on.
    AddBorder(PenX, PenY, static_cast<float>(PenX + std::cos(double(PenHeading)) * D),
              static_cast<float>(PenY + std::sin(double(PenHeading)) * D));
    Forward(D);
}

void TObstacleWorld::TurnLeft()
{
    // Y grows downward, so a left turn subtracts: from pi / 2, facing down, it leads to about 0,
    // facing +X.
    PenHeading = static_cast<float>(PenHeading - std::numbers::pi / 2);
}

void TObstacleWorld::TurnRight()
{
    PenHeading = static_cast<float>(PenHeading + std::numbers::pi / 2);
}

void TObstacleWorld::TurnAround()
{
    TurnLeft();
    TurnLeft();
}

void TObstacleWorld::SetHeading(float A)
{
    PenHeading = A;
}

void TObstacleWorld::AddBorder(float X1, float Y1, float X2, float Y2)
{
    auto border = std::make_unique<TBorder>(this, X1, Y1, X2, Y2);
    border->Normalize();
    Borders.push_back(std::move(border));
}

TBorder& TObstacleWorld::GetBorder(int Index) const
{
    if (Index < 0 || Index >= BorderCount())
        Fail(Format("List index out of bounds (%d)", {Index}));
    return *Borders[static_cast<size_t>(Index)];
}

float TObstacleWorld::CastRay(TCanvas* Canvas, float X, float Y, double Angle) const
{
    const double C = std::cos(Angle);
    const double S = std::sin(Angle);
    float best = static_cast<float>(Miss);
    for (const auto& border : Borders) {
        const float d = border->RayDistance(X, Y, C, S);
        if (d < best)
            best = d;
    }
    if (Canvas) {
        const float shown = best < SensorRange ? best : SensorRange;
        Canvas->Pen.Width = 1;
        Canvas->MoveTo(ToPixels(X), ToPixels(Y));
        Canvas->LineTo(ToPixels(X + C * shown), ToPixels(Y + S * shown));
        if (best < SensorRange) {
            const int px = ToPixels(X + C * best);
            const int py = ToPixels(Y + S * best);
            Canvas->Ellipse(px - 2, py - 2, px + 2, py + 2);
        }
    }
    // A miss also ends here, being far beyond the usual range. With SensorRange 30, a wall 15 away
    // reads 0.5.
    if (best >= SensorRange)
        return 1.0f;
    return best / SensorRange;
}

float TObstacleWorld::NearestBorderDistance(float X, float Y) const
{
    // The starting value is the cap, and also the answer for a world without walls.
    float nearest = 100.0f;
    for (const auto& border : Borders)
        nearest = std::min(nearest, border->DistanceTo(X, Y));
    return nearest;
}

void TObstacleWorld::Draw(TCanvas& Canvas) const
{
    Canvas.Brush.Style = TBrushStyle::bsSolid;
    Canvas.FillRect(Canvas.ClipRect());
    Canvas.Pen.Width = 2;
    for (const auto& border : Borders)
        border->Draw(Canvas);
}

int TObstacleWorld::ToPixels(double Value) const
{
    // Far outside any picture (or not a number) is drawn at the edge of the int range, not
    // converted with undefined behaviour.
    const double pixels = std::trunc(Value * Scale);
    // The test is negated because a comparison with NaN is false: NaN enters this branch, whereas
    // pixels < -1e9 would let it through to the cast.
    if (!(pixels > -1e9))
        return -1000000000;
    if (pixels > 1e9)
        return 1000000000;
    return static_cast<int>(pixels);
}

} // namespace cladogen
