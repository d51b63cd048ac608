// What the pole balancer's window does, without the window: the fitness of a genotype on the
// two-pole cart, the 100 000-step test of a champion and the champion display. The form creates
// the widgets, binds them through TPoleBalancerView and the actions, and forwards its events.
#pragma once

#include "app/action.h"
#include "app/demo_scaffold.h"
#include "pole/teeterix.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cladogen {

class TCanvas;
class TGenotype;
class TLabel;
class TLines;
class TNEATPopulation;

struct TPoleBalancerView {
    TLabel& LabelTime;
    TLabel& Label_Generation;
    TLabel& Label_Fitness;
    TLabel& Label_Description;
    TLines& Memo_Individual;
    TLines& Memo_Info;
    TCanvas* Canvas = nullptr;  // none: nothing is drawn
};

class TPoleBalancer {
public:
    static constexpr int kFitnessSteps = 1000;
    static constexpr int kLongRunSteps = 100000;
    static constexpr int kAnimationSteps = 4000;

    // Takes Cart, or creates the two-pole cart with velocity inputs; configures Population for it
    // and binds the population's fitness and champion events to this object; they are unbound as
    // it goes, whichever of the two goes first.
    TPoleBalancer(TNEATPopulation& Population, const TPoleBalancerView& View,
                  std::unique_ptr<TGPTeeterix> Cart = nullptr);
    TPoleBalancer(const TPoleBalancer&) = delete;
    TPoleBalancer& operator=(const TPoleBalancer&) = delete;

    std::string Caption;
    std::unique_ptr<TGPTeeterix> Cart;
    TAction Action_OnlyDrawWinners{"Only draw winners"};
    TAction Action_NoDraw{"&No draw"};
    TAction Action_SkipAnimation{"S&kip animation", false};
    // The seed FormCreate drew from the clock, so a run can be repeated.
    uint64_t ClockSeed = 0;

    // Start-up, once the window shows: a seed from the clock, the population's monitor prepared
    // for a target fitness of 1, and "nodraw" among the program's arguments checks "&No draw".
    void FormCreate(const std::vector<std::string>& Arguments);

    // The fitness of one run of at most MaxSteps steps from the cart's current state; any error
    // of the run scores 0. Leaves the steps survived in the genotype's Tag.
    float Evaluate(TGenotype& Genotype, int MaxSteps, bool Draw);
    // The 100 000-step test; a pass sets the description, a failure logs a line in Memo_Info.
    bool LongRunTest(TGenotype& Genotype);
    const std::string& Description() const { return description_; }
    // For a resumed series: the description as the saved one left it.
    void SetDescription(const std::string& Text) { description_ = Text; }

    // The population's events. The fitness runs on a cart of its own (Cart->NewCart()), so that
    // genotypes can be evaluated on several threads.
    double CalculateFitness(TNEATPopulation& Population, TGenotype& Genotype);
    double ShowBestIndividual(TNEATPopulation& Population, TGenotype& Genotype, bool DifferentFromPrevious);

    // The form's commands.
    void InvertChecked(TAction& Action);
    void SkipAnimation();
    void SetAllowGaussian(bool Allow);

private:
    float Evaluate(TGPTeeterix& Runner, TGenotype& Genotype, int MaxSteps, bool Draw);

    TNEATPopulation& population_;
    TPoleBalancerView view_;
    std::string description_;
    TBoundEvents events_{population_};
};

// Network inputs for a cart configuration: its state inputs plus the bias.
int PoleInputNodeCount(bool DoublePole, bool WithVelocities);
// True when an argument (the program's name not among them) equals "nodraw" in any letter case.
bool HasNoDrawArgument(const std::vector<std::string>& Arguments);

} // namespace cladogen
