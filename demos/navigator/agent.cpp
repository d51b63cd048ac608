/*
 * Moves an agent in discrete steps: Think casts two rays and adds steering to Turn, then Move
 * clips Turn, applies it and clears it. The steering methods accumulate, so several calls before
 * one Move add up.
 */
#include "navigator/agent.h"

#include "navigator/obstacle_world.h"

#include <cmath>

namespace cladogen {

namespace {

constexpr float MaxTurn = 0.018f;
constexpr double Speed = 0.1;

} // namespace

void TAgent::Move()
{
    if (Turn > MaxTurn)
        Turn = MaxTurn;
    if (Turn < -MaxTurn)
        Turn = -MaxTurn;
    Heading += Turn;
    // Computed in double and rounded to float once per step.
    X = static_cast<float>(X + std::cos(Heading) * Speed);
    Y = static_cast<float>(Y + std::sin(Heading) * Speed);
    Turn = 0;
}

void TAgent::Think()
{
    const float left = World->CastRay(Canvas, X, Y, Heading - 0.2);
    const float right = World->CastRay(Canvas, X, Y, Heading + 0.2);
    // Both thresholds can apply at once; Move clips the sum. The single-precision readings are
    // compared with the thresholds in double precision: 0.35f itself (0.3499999940...) lies
    // below 0.35 and steers.
    constexpr double Near = 0.15;
    constexpr double Close = 0.35;
    // A left reading of 0.1 below the right one adds 1.0 and 0.5, so Turn is 0.027 and Move clips
    // it to 0.018; 0.3 gives 0.009. Equal readings take the other branch and steer left if near.
    if (left < right) {
        if (left < Near)
            SteerRight(1.0);
        if (left < Close)
            SteerRight(0.5);
    } else {
        if (right < Near)
            SteerLeft(1.0);
        if (right < Close)
            SteerLeft(0.5);
    }
}

void TAgent::Steer(double Amount)
{
    Turn = static_cast<float>(Turn + 0.018 * Amount);
}

void TAgent::SteerRight(double Amount)
{
    Turn = static_cast<float>(Turn + 0.018 * Amount);
}

void TAgent::SteerLeft(double Amount)
{
    Turn = static_cast<float>(Turn - 0.018 * Amount);
}

float TAgent::ReadSensor(TCanvas* Canvas, double Offset) const
{
    return World->CastRay(Canvas, X, Y, Heading + Offset);
}

void TAgent::Draw(TCanvas& Canvas) const
{
    const double c = std::cos(Heading);
    const double s = std::sin(Heading);
    Canvas.MoveTo(World->ToPixels(X - c), World->ToPixels(Y - s));
    Canvas.LineTo(World->ToPixels(X + c), World->ToPixels(Y + s));
    // A clear brush keeps the circle from covering the heading line; the brush is left solid
    // afterwards.
    Canvas.Brush.Style = TBrushStyle::bsClear;
    Canvas.Ellipse(World->ToPixels(X + 2.0), World->ToPixels(Y + 2.0), World->ToPixels(X - 2.0),
                   World->ToPixels(Y - 2.0));
    Canvas.Brush.Style = TBrushStyle::bsSolid;
}

} // namespace cladogen
