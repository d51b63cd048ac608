// What the pole balancer's window does, without the window: the fitness of a genotype on the
// two-pole cart, the 100 000-step test of a champion and the champion display. The form creates
// the widgets, binds them through TPoleBalancerView and the actions, and forwards its events.
#pragma once

#include "pole/action.h"
#include "pole/teeterix.h"

#include <functional>
#include <memory>
#include <string>

namespace cladogen {

class TCanvas;
class TGenotype;
class THost;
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
    // and binds the population's fitness and champion events to this object.
    TPoleBalancer(TNEATPopulation& Population, const TPoleBalancerView& View,
                  std::unique_ptr<TGPTeeterix> Cart = nullptr);
    // Unbinds the population's events.
    ~TPoleBalancer();
    TPoleBalancer(const TPoleBalancer&) = delete;
    TPoleBalancer& operator=(const TPoleBalancer&) = delete;

    std::string Caption;
    std::unique_ptr<TGPTeeterix> Cart;
    TAction Action_OnlyDrawWinners{"Only draw winners"};
    TAction Action_NoDraw{"&No draw"};
    TAction Action_SkipAnimation{"S&kip animation", false};
    // The genotype listing shown under the species line of the champion memo.
    std::function<std::string(const TGenotype&)> GenotypeListing;

    // Creates the population's monitor and prepares it for a target fitness of 1.
    void CreateMonitor();
    // "nodraw" among the arguments checks "&No draw".
    void ApplyCommandLine(const THost& Host);

    // The fitness of one run of at most MaxSteps steps from the cart's current state; any error
    // of the run scores 0. Leaves the steps survived in the genotype's Tag.
    float Evaluate(TGenotype& Genotype, int MaxSteps, bool Draw);
    // The 100 000-step test; a pass sets the description, a failure logs a line in Memo_Info.
    bool LongRunTest(TGenotype& Genotype);
    const std::string& Description() const { return description_; }

    // The population's events.
    double CalculateFitness(TNEATPopulation& Population, TGenotype& Genotype);
    double ShowBestIndividual(TNEATPopulation& Population, TGenotype& Genotype, bool DifferentFromPrevious);

    // The form's commands.
    void InvertChecked(TAction& Action);
    void SkipAnimation();
    void SetAllowGaussian(bool Allow);

private:
    TNEATPopulation& population_;
    TPoleBalancerView view_;
    std::string description_;
};

// Network inputs for a cart configuration: its state inputs plus the bias.
int PoleInputNodeCount(bool DoublePole, bool WithVelocities);
// True when an argument equals "nodraw" in any letter case.
bool HasNoDrawArgument(const THost& Host);

} // namespace cladogen
