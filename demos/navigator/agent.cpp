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
    X = static_cast<float>(X + std::cos(Heading) * Speed);
    Y = static_cast<float>(Y + std::sin(Heading) * Speed);
    Turn = 0;
}

void TAgent::Think()
{
    const float left = World->CastRay(Canvas, X, Y, Heading - 0.2);
    const float right = World->CastRay(Canvas, X, Y, Heading + 0.2);
    // Both thresholds can apply at once; Move clips the sum.
    if (left < right) {
        if (left < 0.15f)
            SteerRight(1.0);
        if (left < 0.35f)
            SteerRight(0.5);
    } else {
        if (right < 0.15f)
            SteerLeft(1.0);
        if (right < 0.35f)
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
    Canvas.Brush.Style = TBrushStyle::bsClear;
    Canvas.Ellipse(World->ToPixels(X + 2.0), World->ToPixels(Y + 2.0), World->ToPixels(X - 2.0),
                   World->ToPixels(Y - 2.0));
    Canvas.Brush.Style = TBrushStyle::bsSolid;
}

} // namespace cladogen
