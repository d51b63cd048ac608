/*
 * Simulates the cart in fixed time steps and judges how long it stays up. Run repeats one cycle:
 * GetAction picks a force, Step moves the model, Failed checks the limits. With one pole the state
 * lives in the named fields; with two it lives in State, and CopyState mirrors it into the fields
 * for drawing and control. TGPTeeterix replaces the base controller by a genotype's network. Run
 * starts from whatever state it finds, so a fresh trial needs Reset first.
 */
#include "pole/teeterix.h"

#include "core/canvas.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/host.h"
#include "genome/genotype.h"
#include "pole/label.h"

#include <cmath>

namespace cladogen {

namespace {

// Pole angles beyond 36 x 0.0174532 rad (just under 36 degrees) and carts beyond the track end
// fail; both limits at full precision against the float state.
constexpr double kAngleLimit = 0.6283152;
constexpr double kTrackLimit = 2.4;

float Abs(float v)
{
    return std::fabs(v);
}

// Cuts towards zero, so -1.7 becomes -1.
int Trunc(double v)
{
    return static_cast<int>(v);
}

} // namespace

void SinCos(double x, double& s, double& c)
{
#if defined(__GLIBC__)
    ::sincos(x, &s, &c);
#else
    s = std::sin(x);
    c = std::cos(x);
#endif
}

// The second pole is a tenth of the first in mass and length: 0.01 and 0.1. This relies on
// PoleMass1 and PoleLength1 being declared, and so initialised, earlier.
TTeeterix::TTeeterix(bool DoublePole)
    : PoleMass2(static_cast<float>(0.1 * PoleMass1)),
      PoleLength2(static_cast<float>(0.1 * PoleLength1)),
      DoublePole(DoublePole),
      TimeStep(DoublePole ? 0.01f : 0.02f)
{
    ComputeMasses();
}

// Must be called again after a mass or length changes, or the one-pole model goes on with old
// values. The defaults give a total of 1.1, or 1.11 with two poles, and a PoleMassLength of 0.1 x
// 1 / 2 = 0.05.
void TTeeterix::ComputeMasses()
{
    TotalMass = PoleMass1 + CartMass;
    if (DoublePole)
        TotalMass = TotalMass + PoleMass2;
    PoleMassLength = static_cast<float>(double(PoleMass1) * PoleLength1 / 2);
}

void TTeeterix::Step(float Force)
{
    if (DoublePole)
        StepDoublePole(Force);
    else
        StepSinglePole(Force);
}

// Plain Euler integration: both accelerations are computed from the old state before anything
// moves.
void TTeeterix::StepSinglePole(float Force)
{
    const double omega = Theta1Dot;
    const float c = static_cast<float>(std::cos(double(Theta1)));
    const float s = static_cast<float>(std::sin(double(Theta1)));
    const float temp = static_cast<float>((omega * omega * PoleMassLength * s + Force) / TotalMass);
    // A thirteen-decimal constant, not 4/3 at full precision: the model's constant as written.
    const float d = static_cast<float>((1.3333333333333 - double(c) * c * PoleMass1 / TotalMass) *
                                       (double(PoleLength1) / 2));
    const float thetaAcc = static_cast<float>((9.81 * s - double(c) * temp) / d);
    const float xAcc = static_cast<float>(temp - double(PoleMassLength) * thetaAcc * c / TotalMass);
    // Position and angle advance with the old velocities, so each must be updated before its
    // velocity. Swapping them would give a different course.
    X = static_cast<float>(X + double(TimeStep) * XDot);
    XDot = static_cast<float>(XDot + double(TimeStep) * xAcc);
    Theta1 = static_cast<float>(Theta1 + double(TimeStep) * Theta1Dot);
    Theta1Dot = static_cast<float>(Theta1Dot + double(TimeStep) * thetaAcc);
}

// Writes only the odd entries of D; the caller fills the even ones, which are just the velocities.
// D must not be the same array as S.
void TTeeterix::Derivatives(const TState& S, float Force, TState& D) const
{
    const float l1 = static_cast<float>(double(PoleLength1) / 2);
    const float l2 = static_cast<float>(double(PoleLength2) / 2);
    const float m1 = PoleMass1;
    const float m2 = PoleMass2;
    const float M = CartMass;
    const float g = -9.81f;
    const float mu = 0.000002f;  // pivot friction

    struct TPole {
        float c, gs, t, f, mEff;
    };
    // Reduces one pole to what the cart feels: f is its force on the cart and mEff its effective
    // mass. An upright pole has c = 1 and so counts with a quarter of its mass, 0.025 for the
    // first.
    auto pole = [&](float theta, float omega, float l, float m) {
        TPole p;
        double sine, cosine;
        SinCos(double(theta), sine, cosine);
        p.c = static_cast<float>(cosine);
        const float s = static_cast<float>(sine);
        p.gs = static_cast<float>(double(g) * s);
        const float ml = static_cast<float>(double(l) * m);
        p.t = static_cast<float>(double(mu) * omega / ml);
        p.f = static_cast<float>(double(ml) * omega * omega * s + 0.75 * m * p.c * (double(p.t) + p.gs));
        p.mEff = static_cast<float>((1 - 0.75 * p.c * p.c) * m);
        return p;
    };
    const TPole p1 = pole(S[2], S[3], l1, m1);
    const TPole p2 = pole(S[4], S[5], l2, m2);
    // The cart's acceleration comes first because both angular accelerations below use it.
    D[1] = static_cast<float>((double(Force) + p1.f + p2.f) / (double(p1.mEff) + p2.mEff + M));
    // g is negative, so a pole leaning to positive angles accelerates further that way: at 0.0785
    // rad, with the cart not accelerating, by about 1.15 rad/s².
    D[3] = static_cast<float>((double(D[1]) * p1.c + p1.gs + p1.t) * -0.75 / l1);
    D[5] = static_cast<float>((double(D[1]) * p2.c + p2.gs + p2.t) * -0.75 / l2);
}

// DYDX must hold the derivatives at Y, as the first of the four slopes. The other three are
// computed here from trial states in yt.
void TTeeterix::RungeKutta4(TState& Y, const TState& DYDX, float Force) const
{
    const double h = TimeStep;
    const double hh = h / 2;
    const double h6 = h / 6;
    TState yt{}, dyt{}, dym{};
    auto velocities = [](const TState& from, TState& to) {
        to[0] = from[1];
        to[2] = from[3];
        to[4] = from[5];
    };
    for (size_t i = 0; i < 6; ++i)
        yt[i] = static_cast<float>(Y[i] + hh * DYDX[i]);
    Derivatives(yt, Force, dyt);
    velocities(yt, dyt);
    for (size_t i = 0; i < 6; ++i)
        yt[i] = static_cast<float>(Y[i] + hh * dyt[i]);
    Derivatives(yt, Force, dym);
    velocities(yt, dym);
    for (size_t i = 0; i < 6; ++i) {
        yt[i] = static_cast<float>(Y[i] + h * dym[i]);
        // Adds the second slope to the third before dyt is overwritten by the fourth. The sum then
        // gets weight 2 in the last line, which gives the usual 1-2-2-1 weighting. yt has to be
        // set first, as it needs the third slope alone.
        dym[i] = dym[i] + dyt[i];
    }
    Derivatives(yt, Force, dyt);
    velocities(yt, dyt);
    for (size_t i = 0; i < 6; ++i)
        Y[i] = static_cast<float>(Y[i] + h6 * (double(DYDX[i]) + dyt[i] + 2.0 * dym[i]));
}

void TTeeterix::StepDoublePole(float Force)
{
    // Two integration steps per control step, under the same force.
    for (int i = 0; i < 2; ++i) {
        // Each pass needs fresh slopes, since State moved in the one before. Two passes of 0.01 s
        // make 0.02 s per control step, the same as with one pole.
        TState dydx{};
        dydx[0] = State[1];
        dydx[2] = State[3];
        dydx[4] = State[5];
        Derivatives(State, Force, dydx);
        RungeKutta4(State, dydx, Force);
    }
    CopyState();
}

// Pushes towards the side the pole leans to: an angle of 0.1 at rest gives 0.2, which Run turns
// into 2 N.
float TTeeterix::GetAction()
{
    return static_cast<float>(2.0 * Theta1 + Theta1Dot);
}

// A step counts only if the cart is still up after it, so failing on the third step returns 2. A
// terminating host also ends the run early.
int TTeeterix::Run(int MaxSteps)
{
    Steps = 0;
    JiggleSum = 0;
    while (Steps < MaxSteps) {
        const float force = static_cast<float>(double(GetAction()) * ForceMagnitude);
        LastForce = force;
        Step(force);
        if (Drawing) {
            Draw();
            // From the float time step: 0 ms (a yield) with two poles, 1 ms with one.
            if (Pacing)
                Host().Sleep(Trunc(double(TimeStep) * 1000 / 10));
        }
        const float jiggle = DoublePole ? Abs(State[0]) + Abs(State[1]) + Abs(State[2]) + Abs(State[3])
                                        : Abs(X) + Abs(XDot) + Abs(Theta1) + Abs(Theta1Dot);
        // Jiggle has 1001 entries, so longer runs stop recording here instead of writing past its
        // end.
        if (Steps <= 1000)
            Jiggle[static_cast<size_t>(Steps)] = jiggle;
        if (Failed() || Host().Terminated())
            break;
        ++Steps;
    }
    // Sums the movement over the last 100 survived steps, entries 900 to 999 after 1000 steps.
    // Shorter runs lack the entries and longer ones did not record them, so both leave the sum at
    // 0.
    if (Steps >= 100 && Steps <= 1000)
        for (int i = Steps - 1; i >= Steps - 100; --i)
            JiggleSum = JiggleSum + Jiggle[static_cast<size_t>(i)];
    return Steps;
}

// The comparison is in double: a float 2.4 is really about 2.4000001 and already counts as off the
// track.
bool TTeeterix::Failed() const
{
    const float x = DoublePole ? State[0] : X;
    const float theta1 = DoublePole ? State[2] : Theta1;
    if (Abs(x) > kTrackLimit || Abs(theta1) > kAngleLimit)
        return true;
    return DoublePole && Abs(State[4]) > kAngleLimit;
}

// Copies one way only; with two poles, a value written to the fields is overwritten and never
// reaches the model.
void TTeeterix::CopyState()
{
    X = State[0];
    XDot = State[1];
    Theta1 = State[2];
    Theta1Dot = State[3];
    Theta2 = State[4];
    Theta2Dot = State[5];
}

void TTeeterix::Draw()
{
    if (!Canvas)
        return;
    TCanvas& canvas = *Canvas;
    const double s = DrawScale;
    const int hw = Trunc(CartWidth * s / 2);
    // With the default scale, X = 0 lands on column 252 + 50 = 302.
    const int cx = Trunc((X + 2.4) * s) + DrawLeft;
    const int top = DrawTrackY - Trunc(CartHeight * s);
    auto line = [&canvas](int x1, int y1, int x2, int y2) {
        canvas.MoveTo(x1, y1);
        canvas.LineTo(x2, y2);
    };

    const TRect clip = canvas.ClipRect();
    canvas.Rectangle(clip.Left, clip.Top, clip.Right, clip.Bottom);
    canvas.Pen.Color = clBlack;
    // The track is longer by half a cart at both ends, so a cart at either limit still stands on
    // it.
    canvas.Rectangle(DrawLeft - hw, DrawTrackY - 1, DrawLeft + Trunc(4.8 * s) + hw, DrawTrackY + 5);
    canvas.Pen.Color = clBlack;
    canvas.Rectangle(Trunc(cx - CartWidth / 2.0 * s), top, Trunc(CartWidth / 2.0 * s + cx), DrawTrackY);

    // Angles are measured from the vertical, and rows grow downwards, hence the minus before the
    // cosine.
    auto poleEnd = [&](int x0, float theta, double length) {
        line(x0, top, x0 + Trunc(std::sin(double(theta)) * length * s),
             top - Trunc(std::cos(double(theta)) * length * s));
    };
    // The poles are drawn from opposite edges of the cart to keep them apart; the model knows no
    // such offset.
    if (DoublePole) {
        canvas.Pen.Width = 4;
        poleEnd(cx - hw, Theta1, PoleLength1);
        // The short pole is hard to see: a guide five times its length shows its angle.
        canvas.Pen.Width = 1;
        canvas.Pen.Color = clBlue;
        poleEnd(cx + hw, Theta2, double(PoleLength2) * 5);
        canvas.Pen.Color = clBlack;
        canvas.Pen.Width = 4;
        poleEnd(cx + hw, Theta2, PoleLength2);
        canvas.Pen.Width = 1;
    } else {
        canvas.Pen.Width = 4;
        poleEnd(cx, Theta1, PoleLength1);
        canvas.Pen.Width = 1;
    }

    canvas.Pen.Color = clRed;
    canvas.Pen.Width = 2;
    const int forceY = top + Trunc(CartHeight * s / 2);
    // The line's length and direction follow the last force: 10 N reaches 157 pixels to the right,
    // -10 N as far to the left.
    line(cx, forceY, cx + Trunc(3 * CartWidth * s * LastForce / ForceMagnitude), forceY);
    canvas.Pen.Width = 1;
    canvas.Pen.Color = clBlack;

    if (TimeLabel)
        TimeLabel->SetCaption(Format("%f s", {Steps * double(TimeStep)}));
    canvas.Refresh();
    // Lets a click on the skip command reach the running animation.
    Host().ProcessMessages();
}

// With two poles only State is set; the mirrored fields stay old until the next CopyState.
void TGPTeeterix::Reset()
{
    if (DoublePole) {
        State = {0, 0, 0.0785394f, 0, 0, 0};
    } else {
        X = 0;
        XDot = 0;
        Theta1 = 0.3141576f;
        Theta1Dot = 0;
    }
}

float TGPTeeterix::GetAction()
{
    Check(Genotype != nullptr, "No genotype supplied!");
    // Needed on the first step after Reset, before any Step has refreshed the fields.
    if (DoublePole)
        CopyState();
    // A network is evolved for this order and scaling of inputs, so changing either alters how
    // existing genotypes behave. Dividing by 2.4 keeps X within -1 to 1 on the track, but an angle
    // near its limit reaches about 1.21.
    if (DoublePole && WithVelocities)
        inputs_ = {Theta1 / 0.52, X / 2.4, Theta2 / 0.52, Theta2Dot / 2.0, Theta1Dot / 2.0, XDot / 2.0};
    else if (DoublePole)
        inputs_ = {State[0] / 4.8, State[2] / 0.52, State[4] / 0.52};
    else if (WithVelocities)
        inputs_ = {Theta1 / 0.52, X / 2.4, Theta1Dot / 2.0, XDot / 2.0};
    else
        inputs_ = {X / 2.4, Theta1 / 0.52};
    TGenotype& genotype = *Genotype;
    // The last input is the bias, set below.
    for (size_t i = 0; i < inputs_.size(); ++i)
        genotype.SetInput(static_cast<int>(i), inputs_[i]);
    // The genotype therefore needs one input more than inputs_ holds: seven for two poles with
    // velocities.
    TNode* bias = genotype.Inputs.Items(genotype.Inputs.Count() - 1);
    bias->SetValue(1.0);
    bias->MarkAsBias();
    genotype.Iterate(-1);
    // The force is always full strength one way or the other, never zero. With two outputs, a tie
    // gives -1.
    if (genotype.Outputs.Count() >= 2)
        return genotype.GetOutput(1) >= genotype.GetOutput(0) ? -1.0f : 1.0f;
    return IsPositive(genotype.GetOutput(0)) ? -1.0f : 1.0f;
}

// Copies the configuration but not the motion, genotype, canvas or label, so the caller sets the
// genotype and calls Reset. A new configuration field must be added here too, or evaluations would
// run on a different cart.
std::unique_ptr<TGPTeeterix> TGPTeeterix::NewCart() const
{
    auto cart = std::make_unique<TGPTeeterix>(DoublePole);
    cart->CartMass = CartMass;
    cart->PoleMass1 = PoleMass1;
    cart->PoleMass2 = PoleMass2;
    cart->TotalMass = TotalMass;
    cart->PoleLength1 = PoleLength1;
    cart->PoleMassLength = PoleMassLength;
    cart->PoleLength2 = PoleLength2;
    cart->ForceMagnitude = ForceMagnitude;
    cart->TimeStep = TimeStep;
    cart->WithVelocities = WithVelocities;
    cart->Drawing = false;
    return cart;
}

} // namespace cladogen
