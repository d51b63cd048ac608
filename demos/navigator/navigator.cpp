/*
 * Evolves networks that drive an agent through a list of obstacle worlds without hitting a wall. A
 * genotype is run in each world in turn, earns up to 10 points there for the steps it survives,
 * and gets the square of its mean score as fitness. Undrawn evaluations use an agent of their own
 * and can run on worker threads; drawn ones share the window's Agent, image and second memo, so
 * threads are refused while fitness evaluation draws. The best individual is replayed on the
 * shared agent when it changes.
 */
#include "navigator/navigator.h"

#include "core/errors.h"
#include "core/format.h"
#include "core/host.h"
#include "core/random.h"
#include "genome/genotype.h"
#include "genome/transfer_function.h"
#include "navigator/worlds.h"

#include <memory>

namespace cladogen {

namespace {

// A distance of exactly 2 still counts as clear; the run ends below it.
constexpr float CollisionDistance = 2.0f;

} // namespace

TNavigator::TNavigator(TNEATPopulation& Population, TCanvas& Image1, TLines& Memo1, TLines& Memo2)
    : NEATPopulation(Population), image1_(Image1), memo1_(Memo1), memo2_(Memo2)
{
    // Has to come before the loop, which collects plain pointers to worlds that WorldList goes on
    // owning. With an empty list the mean in EvaluateWorlds would divide by zero.
    BuildWorlds();
    for (const auto& world : WorldList())
        Worlds.push_back(world.get());

    // The settings stored with the form.
    TNEATPopulation& p = NEATPopulation;
    p.InputNodeCount = 6;
    p.OutputNodeCount = 2;
    p.SpeciesTargetCount = 30;
    p.ReproduceMutateRate = 0.25;
    p.MinSpeciesRelatedness = 2;
    p.GenerationsToRun = 150;
    // The highest fitness there is: 10 points in every world give a mean of 10, and 10 squared is
    // 100.
    p.TargetFitness = 100;
    p.ConnectionWeightMutationChance = 0.4;
    p.ConnectionMutationBigChangeChance = 0.1;
    p.ActivationIterations = 0;
    p.SetSurvivalThreshold(0.2);
    p.SpeciesFitnessMethod = sfmHighestFitness;
    p.ConnectionSplitChance = 0.03;
    p.ConnectionAddChance = 0.05;
    p.WeightUnrelatednessFactor = 0.4f;
    p.WeightPeturbationFactor = 2.5f;
    p.InitialWeightMagnitude = 1;
    p.MaxConnectionDelay = 1;

    events_.Bind(p.OnCalculateFitness, [this](TNEATPopulation& population, TGenotype& genotype) {
        return NEATPopulationCalculateFitness(population, genotype);
    });
    events_.Bind(p.OnShowBestIndividual, [this](TNEATPopulation& population, TGenotype& genotype, bool different) {
        return NEATPopulationShowBestIndividual(population, genotype, different);
    });
    events_.Bind(p.OnBeforeStartRun, [this](TNEATPopulation& sender) { NEATPopulationBeforeStartRun(sender); });
    events_.Bind(p.OnAfterRunStopped, [this](TNEATPopulation& sender) { NEATPopulationAfterRunStopped(sender); });
    // A drawn evaluation uses the one shared Agent and image, which two threads must not use
    // together.
    events_.Bind(p.OnAllowThreads, [this](TNEATPopulation&) { return !FitnessDraws(); });
}

void TNavigator::FormCreate()
{
    ClockSeed = Randomize();
    // The transfer functions are the process's: a start leaves them as the unticked "Allow
    // Gaussian" shows them, whatever program ran before in the process.
    AllowGaussian(false);
    CurrentWorld->Draw(image1_);
    image1_.Refresh();
    Agent.Canvas = &image1_;
    Agent.World = CurrentWorld;
    NEATPopulation.TargetFitness = 100;
    NEATPopulation.Threads = 0;
    NEATPopulation.CreateFitnessMonitor();
}

void TNavigator::FormDestroy()
{
    NEATPopulation.StopRun();
}

void TNavigator::Action_StartExecute()
{
    // After a normal stop OnAfterRunStopped has already enabled Start, and GiveCommandsBack does
    // nothing. The error is passed on once the commands are usable again.
    try {
        NEATPopulation.StartRun(-1, true);
    } catch (...) {
        GiveCommandsBack();
        throw;
    }
    GiveCommandsBack();
}

void TNavigator::GiveCommandsBack()
{
    // A shutdown or an error ends a run without OnAfterRunStopped; the commands must not stay as
    // they are during a run. A start refused inside a run leaves them alone.
    if (!Action_Start.Enabled() && !NEATPopulation.InRunLoop())
        NEATPopulationAfterRunStopped(NEATPopulation);
}

void TNavigator::Action_StopExecute()
{
    NEATPopulation.StopRun();
}

void TNavigator::RadioGroup_SteeringClick(int ItemIndex)
{
    // Index 0 gives one output; any other index, -1 included, gives two. The group is disabled
    // during a run, so the count does not change under living genotypes from here.
    NEATPopulation.OutputNodeCount = ItemIndex == 0 ? 1 : 2;
}

void TNavigator::CheckBox_AllowGaussianClick(bool Checked)
{
    AllowGaussian(Checked);
}

void TNavigator::NEATPopulationBeforeStartRun(TNEATPopulation&)
{
    Action_Start.SetEnabled(false);
    Action_Stop.SetEnabled(true);
    RadioGroup_SteeringEnabled.Set(false);
}

void TNavigator::NEATPopulationAfterRunStopped(TNEATPopulation&)
{
    Action_Start.SetEnabled(true);
    Action_Stop.SetEnabled(false);
    RadioGroup_SteeringEnabled.Set(true);
}

double TNavigator::NEATPopulationCalculateFitness(TNEATPopulation&, TGenotype& Genotype)
{
    // A worker thread never reads the check boxes the window thread writes.
    if (!OnWorkerThread() && FitnessDraws()) {
        const double score = EvaluateWorlds(Genotype, true);
        return score * score;
    }
    // A local agent keeps parallel evaluations from overwriting each other's position, heading and
    // world.
    TNEATAgent runner;
    const double score = EvaluateWorlds(runner, Genotype, false);
    // Squaring widens the gaps near the top: going from a mean of 8 to 9 lifts the fitness from 64
    // to 81, while going from 1 to 2 adds just 3.
    return score * score;
}

double TNavigator::NEATPopulationShowBestIndividual(TNEATPopulation& Population, TGenotype& Genotype,
                                                    bool DifferentFromPrevious)
{
    StatusBar1Panel0.Set(Format("%d", {Population.Generation}));
    if (DifferentFromPrevious) {
        memo1_.Clear();
        memo1_.Add(Genotype.AsText());
        // Makes the first frame of the new individual due at once, even if the last one was drawn
        // less than FrameInterval ago.
        frameShown_ = false;
        EvaluateWorlds(Genotype, !CheckBox_NoDraw);
    }
    return 0;
}

float TNavigator::EvaluateWorlds(TGenotype& Genotype, bool Draw)
{
    return EvaluateWorlds(Agent, Genotype, Draw);
}

// Returns the mean over all worlds: scores of 10, 5 and 3 give 18 / 3 = 6. An exception in one
// world discards the points of the earlier ones too.
float TNavigator::EvaluateWorlds(TNEATAgent& Runner, TGenotype& Genotype, bool Draw)
{
    try {
        if (Draw)
            memo2_.Clear();
        float sum = 0;
        for (size_t i = 0; i < Worlds.size(); ++i) {
            Runner.World = Worlds[i];
            const float score = RunWorld(Runner, Genotype, Draw);
            sum += score;
            if (Draw)
                memo2_.Add(Format("%d => %f (%f)", {static_cast<int>(i), score, sum}));
        }
        // The mean keeps the result within 0 to 10 however many worlds there are, which the target
        // of 100 relies on.
        return sum / static_cast<float>(Worlds.size());
    } catch (const EAbort&) {
        // Abort signals a shutdown and must get out; the handler below would turn it into a score
        // of 0 and let the run go on.
        throw;
    } catch (const std::exception&) {
        // A genotype that cannot be run scores nothing; the run goes on.
        return 0;
    }
}

// A true answer in fast mode also records the time of the frame, so this is to be asked once a
// step. Without fast drawing every step is due.
bool TNavigator::FrameDue()
{
    if (!CheckBox_FastDraw)
        return true;
    const uint32_t now = Host().TimeGetTime();
    if (frameShown_ && now - lastFrame_ < FrameInterval)
        return false;
    frameShown_ = true;
    lastFrame_ = now;
    return true;
}

float TNavigator::RunWorld(TGenotype& Genotype, bool Draw)
{
    return RunWorld(Agent, Genotype, Draw);
}

float TNavigator::RunWorld(TNEATAgent& Runner, TGenotype& Genotype, bool Draw)
{
    if (!Runner.World)
        Fail("The agent has no world to run in!");
    const TObstacleWorld& world = *Runner.World;
    // The window's agent shows where it runs; an agent of one evaluation leaves that alone.
    if (&Runner == &Agent)
        CurrentWorld = Runner.World;
    // Clears what the network remembers from the previous world, so the order of the worlds does
    // not affect a score.
    Genotype.ResetValues();
    Runner.Genotype = &Genotype;
    Runner.X = world.StartX;
    Runner.Y = world.StartY;
    Runner.Heading = world.StartHeading;
    float remaining = world.StepLimit;
    Runner.Canvas = Draw ? &image1_ : nullptr;
    while (remaining > 0) {
        // The clock paces the drawing only.
        const bool frame = Draw && FrameDue();
        const uint32_t t0 = frame ? Host().TimeGetTime() : 0;
        if (frame)
            world.Draw(image1_);
        // The order of the step matters: the rays are drawn over the fresh world, Think works on
        // the new readings, and Move uses up the turn and clears it.
        Runner.Sense(frame ? Runner.Canvas : nullptr);
        if (frame) {
            Runner.Draw(image1_);
            image1_.Refresh();
            // Slow drawing holds each frame until the clock has moved on, and handles messages
            // meanwhile so the window stays responsive.
            if (!CheckBox_FastDraw)
                while (Host().TimeGetTime() - t0 < 1)
                    Host().ProcessMessages();
        }
        Runner.Think();
        Runner.Move();
        // Leaves before the subtraction, so the step that hits a wall earns nothing.
        if (world.NearestBorderDistance(Runner.X, Runner.Y) < CollisionDistance)
            break;
        remaining -= 1;
        Host().ProcessMessages();
        // Shutting down ends the evaluation at once rather than after thousands of steps.
        if (Host().Terminated())
            Abort();
    }
    // A world without steps to survive is survived.
    if (world.StepLimit <= 0)
        return 10;
    // With a limit of 1000, a crash on step 251 leaves 750 remaining and scores 10 - 7.5 = 2.5. A
    // crash on the first step scores 0, and lasting all the steps scores 10.
    return 10 - (remaining / world.StepLimit) * 10;
}

} // namespace cladogen
