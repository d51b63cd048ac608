// The pole cart: one pole, or two poles of different length, hinged on a cart on a 4.8 m track.
// All state is single precision, and every assigned intermediate is rounded to float, so that
// long runs take one and the same course, step for step.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace cladogen {

class TCanvas;
class TGenotype;
class TLabel;

class TTeeterix {
public:
    // x, x', theta1, theta1', theta2, theta2'
    using TState = std::array<float, 6>;

    explicit TTeeterix(bool DoublePole);
    virtual ~TTeeterix() = default;
    TTeeterix(const TTeeterix&) = delete;
    TTeeterix& operator=(const TTeeterix&) = delete;

    float X = 0, XDot = 0;
    float Theta1 = 0, Theta1Dot = 0;
    float Theta2 = 0, Theta2Dot = 0;
    float CartMass = 1.0f;
    float PoleMass1 = 0.1f;
    float PoleMass2;
    float TotalMass = 0;
    float PoleLength1 = 1.0f;  // full length
    float PoleMassLength = 0;
    float PoleLength2;
    float ForceMagnitude = 10.0f;  // newtons per unit of action
    float LastForce = 0;
    TState State{};  // the double-pole integrator's state; the fields above mirror it
    int32_t Steps = 0;
    float DrawScale = 105.0f;  // pixels per metre
    int32_t DrawLeft = 50;     // pixel column of track position -2.4
    int32_t DrawTrackY = 150;  // pixel row of the bottom of the cart
    float CartWidth = 0.5f;
    float CartHeight = 0.2f;
    TLabel* TimeLabel = nullptr;  // not owned
    TCanvas* Canvas = nullptr;    // not owned; none disables drawing
    bool Drawing = true;          // draw and pace every step of a run
    // Sleeps after each drawn step so the eye can follow; tests and headless runs switch it off.
    bool Pacing = true;
    float JiggleSum = 0;
    const bool DoublePole;
    float TimeStep;
    std::array<float, 1001> Jiggle{};

    void ComputeMasses();
    virtual void Step(float Force);
    virtual void StepSinglePole(float Force);
    virtual void StepDoublePole(float Force);
    // The base rule is a fixed proportional-derivative controller on pole 1.
    virtual float GetAction();
    // Runs from the current state until failure or MaxSteps steps; returns the steps survived.
    int Run(int MaxSteps);
    bool Failed() const;
    void CopyState();
    void Draw();

    // Fills the accelerations D[1], D[3], D[5] of the two-pole system in state S.
    void Derivatives(const TState& S, float Force, TState& D) const;
    // One fourth-order Runge-Kutta step of TimeStep, in place on Y.
    void RungeKutta4(TState& Y, const TState& DYDX, float Force) const;
};

// sin and cos of one angle in one call of the library, which gives the bits of its sin and cos:
// an optimising compiler makes the two calls this one, so every build takes the same course.
void SinCos(double x, double& s, double& c);

// A cart whose force a genotype's network chooses.
class TGPTeeterix : public TTeeterix {
public:
    using TTeeterix::TTeeterix;

    TGenotype* Genotype = nullptr;  // not owned
    bool WithVelocities = false;

    // The start state of every run: pole 1 tilted 4.5 degrees (18 with one pole).
    void Reset();
    // -1 or +1 from the network's outputs.
    float GetAction() override;
    // A cart of this kind and configuration that draws nothing, for one evaluation: genotypes
    // evaluated on several threads need a cart each.
    virtual std::unique_ptr<TGPTeeterix> NewCart() const;

private:
    std::vector<double> inputs_;  // reused, so a control step allocates nothing
};

} // namespace cladogen
