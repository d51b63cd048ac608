/*
 * Evolves networks that balance poles on a cart, and presents each generation's champion. The
 * constructor settles the cart, configures the population to match it and binds two events. The
 * population then calls CalculateFitness for a genotype, which scores it on a separate cart and
 * leaves the step count in Tag. ShowBestIndividual reads that Tag to decide whether a new champion
 * earns the long test, and uses the shared Cart for both the test and the animation.
 */
#include "pole/pole_balancer.h"

#include "core/errors.h"
#include "core/format.h"
#include "core/lines.h"
#include "core/random.h"
#include "evolution/population.h"
#include "evolution/species.h"
#include "genome/genotype.h"
#include "genome/transfer_function.h"
#include "monitor/fitness_monitor_base.h"
#include "pole/label.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace cladogen {

namespace {

// Puts the genotype's Tag back however the champion display ends: the animation and the long
// test overwrite it with their own step counts.
class TTagGuard {
public:
    // Holds a reference, so the genotype must outlive the guard.
    explicit TTagGuard(TGenotype& genotype) : genotype_(genotype), tag_(genotype.Tag) {}
    ~TTagGuard() { genotype_.Tag = tag_; }
    TTagGuard(const TTagGuard&) = delete;
    TTagGuard& operator=(const TTagGuard&) = delete;

private:
    TGenotype& genotype_;
    int32_t tag_;
};

void ConfigurePopulation(TNEATPopulation& population, const TGPTeeterix& cart)
{
    population.SpeciesTargetCount = 0;
    population.ReproduceMutateRate = 0.25;
    population.MinSpeciesRelatedness = 2.5;
    population.GenerationsToRun = 1000;
    population.TargetFitness = 1;
    population.ConnectionWeightMutationChance = 0.8;
    population.ConnectionMutationBigChangeChance = 0.1;
    population.ActivationIterations = 2;
    population.SetSurvivalThreshold(0.2);
    population.ConnectionSplitChance = 0.03;
    population.ConnectionAddChance = 0.05;
    population.WeightUnrelatednessFactor = 0.4f;
    population.WeightPeturbationFactor = 2.5f;
    population.InitialWeightMagnitude = 1;
    population.OutputNodeCount = 1;
    population.PopulationSize = 150;
    population.SpeciesFitnessMethod = sfmAverageFitness;
    // Derived from the cart, whose two flags must be final by now: a network with another input
    // count cannot run on it.
    population.InputNodeCount = PoleInputNodeCount(cart.DoublePole, cart.WithVelocities);
}

} // namespace

int PoleInputNodeCount(bool DoublePole, bool WithVelocities)
{
    if (DoublePole)
        return WithVelocities ? 7 : 4;
    return WithVelocities ? 5 : 3;
}

// Compares whole arguments without regard to case: "NoDraw" matches, "-nodraw" does not, because
// the lengths must agree as well.
bool HasNoDrawArgument(const std::vector<std::string>& Arguments)
{
    const std::string wanted = "nodraw";
    return std::any_of(Arguments.begin(), Arguments.end(), [&wanted](const std::string& argument) {
        // The cast matters because tolower is undefined for negative values, which a plain char
        // can hold.
        return std::equal(argument.begin(), argument.end(), wanted.begin(), wanted.end(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    });
}

TPoleBalancer::TPoleBalancer(TNEATPopulation& Population, const TPoleBalancerView& View,
                             std::unique_ptr<TGPTeeterix> Cart)
    : Caption("Pole balancer : Double Pole With Velocities "),
      Cart(std::move(Cart)),
      population_(Population),
      view_(View)
{
    // The parameter hides the member of the same name and has been moved from, so the member is
    // reached through this->. Without a cart from the caller, a double pole cart with velocities
    // is made, which fits the default caption.
    if (!this->Cart) {
        this->Cart = std::make_unique<TGPTeeterix>(true);
        this->Cart->WithVelocities = true;
    }
    this->Cart->TimeLabel = &view_.LabelTime;
    this->Cart->Canvas = view_.Canvas;
    // Has to follow the choice of cart, since the input count depends on it.
    ConfigurePopulation(population_, *this->Cart);
    events_.Bind(population_.OnCalculateFitness,
                 [this](TNEATPopulation& p, TGenotype& g) { return CalculateFitness(p, g); });
    events_.Bind(population_.OnShowBestIndividual, [this](TNEATPopulation& p, TGenotype& g, bool different) {
        return ShowBestIndividual(p, g, different);
    });
}

void TPoleBalancer::FormCreate(const std::vector<std::string>& Arguments)
{
    ClockSeed = Randomize();
    // The transfer functions are the process's: a start leaves them as the unticked "Allow
    // Gaussian" shows them, whatever program ran before in the process.
    SetAllowGaussian(false);
    // The fitness draws nothing: the champion's animation comes after the generation.
    population_.Threads = 0;
    population_.CreateFitnessMonitor();
    if (population_.FitnessMonitor) {
        population_.FitnessMonitor->ResetStatistics();
        population_.FitnessMonitor->SetTargetFitness(1.0);
    }
    if (HasNoDrawArgument(Arguments))
        Action_NoDraw.SetChecked(true);
}

float TPoleBalancer::Evaluate(TGenotype& Genotype, int MaxSteps, bool Draw)
{
    return Evaluate(*Cart, Genotype, MaxSteps, Draw);
}

// Scores a run as a tenth for the share of MaxSteps survived and nine tenths for steadiness. With
// 500 of 1000 steps and a JiggleSum of 1.5, both parts are 0.5 and so is the score. The steadiness
// part needs more than 100 steps and is capped at 1, reached at a JiggleSum of 0.75 or less.
// MaxSteps must not be 0.
float TPoleBalancer::Evaluate(TGPTeeterix& Runner, TGenotype& Genotype, int MaxSteps, bool Draw)
{
    Runner.Drawing = Draw;
    Runner.Genotype = &Genotype;
    // A network that breaks the cart's run (wrong input count, no output) scores nothing.
    try {
        Genotype.ResetValues();
        const int steps = Runner.Run(MaxSteps);
        // ShowBestIndividual reads this count later. A run that throws leaves the earlier Tag in
        // place.
        Genotype.Tag = steps;
        const float f1 = static_cast<float>(double(steps) / MaxSteps);
        float f2 = 0;
        if (steps > 100 && Runner.JiggleSum > 0)
            f2 = static_cast<float>(std::min(0.75 / Runner.JiggleSum, 1.0));
        return static_cast<float>(0.1 * f1 + 0.9 * f2);
    } catch (const EAbort&) {
        // An abort goes on to the caller instead of counting as a score of 0, so its handler has
        // to stay ahead of the general one.
        throw;
    } catch (const std::exception&) {
        return 0;
    }
}

// Judges by the steps the cart reached and ignores the score Evaluate returns. As a side effect
// Tag becomes this test's step count, and on success description_ holds the text for the
// champion's label.
bool TPoleBalancer::LongRunTest(TGenotype& Genotype)
{
    Cart->Reset();
    Evaluate(Genotype, kLongRunSteps, false);
    if (Cart->Steps < kLongRunSteps) {
        view_.Memo_Info.Add(Format("100k failed (%d)", {Cart->Steps}));
        return false;
    }
    description_ = Format("A WINNER %d!", {Cart->Steps});
    return true;
}

double TPoleBalancer::CalculateFitness(TNEATPopulation&, TGenotype& Genotype)
{
    // A separate cart for each call leaves the displayed Cart and its state alone.
    const std::unique_ptr<TGPTeeterix> runner = Cart->NewCart();
    runner->Reset();
    return Evaluate(*runner, Genotype, kFitnessSteps, false);
}

// The listing, generation and fitness are refreshed on every call; the long test, description and
// animation follow only for a new champion.
double TPoleBalancer::ShowBestIndividual(TNEATPopulation& Population, TGenotype& Genotype, bool DifferentFromPrevious)
{
    // Set up before anything can change Tag, so every way out of the method restores it.
    TTagGuard tagGuard(Genotype);
    TSpecies* species =
        Population.BestIndividual ? Population.FindSpecies(Population.BestIndividual) : nullptr;
    // -1 stands for a champion that is missing or has no species.
    const int speciesId = species ? species->Id : -1;
    const std::string speciesLine = Format("Species : %d (%d, %f)",
                                           {speciesId, Population.SpeciesList.Count(), Population.MinSpeciesRelatedness});
    view_.Memo_Individual.SetText(speciesLine + "\r\n" + Genotype.AsText());
    view_.Label_Generation.SetCaption(Format("%d", {Population.Generation}));
    view_.Label_Fitness.SetCaption(Format("%0.5f", {Genotype.Fitness}));
    if (!DifferentFromPrevious)
        return 0;

    // Otherwise a former winner's text would appear beside this champion.
    description_.clear();
    bool winner = false;
    // The costly long test runs only for a genotype that lasted the full fitness run.
    if (Genotype.Tag >= kFitnessSteps && LongRunTest(Genotype)) {
        // A winner gets the target itself, whatever the fitness run scored.
        Genotype.Fitness = Population.TargetFitness;
        winner = true;
    }
    // Read after the long test, so a tested champion shows that test's time.
    if (Genotype.Fitness == 0) {
        view_.Label_Description.SetCaption(Format("%s", {description_}));
    } else {
        // Turns steps into simulated time: at a TimeStep of 0.02, 500 steps would show as 10
        // seconds.
        const double seconds = Genotype.Tag * double(Cart->TimeStep);
        view_.Label_Description.SetCaption(Format(
            Genotype.Tag < kFitnessSteps ? "Early fail (%f s) %s" : "A contestant (%f s) %s", {seconds, description_}));
    }
    // No Draw overrides everything. With only winners drawn, the champion must also have passed
    // the long test just now.
    if (!Action_NoDraw.Checked() && (!Action_OnlyDrawWinners.Checked() || winner)) {
        Action_SkipAnimation.SetEnabled(true);
        // The long test may have left the cart at its end state, so the animation starts from a
        // reset one.
        Cart->Reset();
        Evaluate(Genotype, kAnimationSteps, true);
        Action_SkipAnimation.SetEnabled(false);
    }
    return 0;
}

void TPoleBalancer::InvertChecked(TAction& Action)
{
    Action.SetChecked(!Action.Checked());
}

// Clears the flag that Evaluate set for the current run; the next drawn evaluation sets it again.
void TPoleBalancer::SkipAnimation()
{
    Action_SkipAnimation.SetEnabled(false);
    Cart->Drawing = false;
}

// Acts on transfer functions shared by the whole process, so it affects more than this population.
void TPoleBalancer::SetAllowGaussian(bool Allow)
{
    AllowGaussian(Allow);
}

} // namespace cladogen
