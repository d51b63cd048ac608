// The navigator's form logic: the population with its stored settings, the one agent every
// genotype drives, the fitness over the six worlds and the form's handlers. The window only
// creates the widgets, mirrors the states below and forwards its signals here; the command line
// and the tests drive the same object.
#pragma once

#include "app/action.h"
#include "app/demo_scaffold.h"
#include "core/canvas.h"
#include "core/lines.h"
#include "evolution/population.h"
#include "navigator/neat_agent.h"
#include "navigator/obstacle_world.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cladogen {

class TGenotype;

class TNavigator {
public:
    // Binds the population's events and gives it the navigator's settings. Image1 shows the world,
    // rays and agent; Memo1 the champion's listing; Memo2 a line per world during a drawn
    // evaluation. None is owned. Builds the worlds if the program has not.
    TNavigator(TNEATPopulation& Population, TCanvas& Image1, TLines& Memo1, TLines& Memo2);
    TNavigator(const TNavigator&) = delete;
    TNavigator& operator=(const TNavigator&) = delete;

    TNEATPopulation& NEATPopulation;
    TNEATAgent Agent;
    // The worlds an evaluation runs through, in order: the six of WorldList.
    std::vector<TObstacleWorld*> Worlds;
    // The seed FormCreate drew from the clock, so a run can be repeated.
    uint64_t ClockSeed = 0;

    // Check boxes, written by the form when the user changes them.
    bool ContinuousDraw = false;
    bool CheckBox_NoDraw = false;
    bool CheckBox_FastDraw = true;

    // The two commands and what else the handlers show; the form mirrors each as it changes.
    TAction Action_Start{"&Start"};
    TAction Action_Stop{"S&top", false};
    TShown<bool> RadioGroup_SteeringEnabled{true};
    TShown<std::string> StatusBar1Panel0;

    // Seeds the random generator from the clock, draws the current world, places the agent in it,
    // sets the target fitness and creates the fitness monitor.
    void FormCreate();
    void FormDestroy();
    // Runs until stopped; the commands are back as before a run also when an error ends it.
    void Action_StartExecute();
    void Action_StopExecute();
    void RadioGroup_SteeringClick(int ItemIndex);
    void CheckBox_AllowGaussianClick(bool Checked);

    void NEATPopulationBeforeStartRun(TNEATPopulation& Sender);
    void NEATPopulationAfterRunStopped(TNEATPopulation& Sender);
    // The square of EvaluateWorlds: 0 to 100. Unless it draws, on an agent of its own, so that
    // genotypes can be evaluated on several threads.
    double NEATPopulationCalculateFitness(TNEATPopulation& Population, TGenotype& Genotype);
    double NEATPopulationShowBestIndividual(TNEATPopulation& Population, TGenotype& Genotype,
                                            bool DifferentFromPrevious);

    // The mean world score of Agent, 0 to 10; 0 when anything fails on the way.
    float EvaluateWorlds(TGenotype& Genotype, bool Draw);
    // 10 times the fraction of its step limit Agent survives in its World, which becomes
    // CurrentWorld.
    float RunWorld(TGenotype& Genotype, bool Draw);
    // Whether a fitness evaluation draws: the form's ContinuousDraw without No Draw. Generations
    // that draw are evaluated on the calling thread.
    bool FitnessDraws() const { return ContinuousDraw && !CheckBox_NoDraw; }

    // Under "Fast draw" a drawn run shows a picture at most this often (about 30 a second, the
    // screen's pace); the steps in between run undrawn, so drawing never slows the run. A new
    // champion's run always shows its first step.
    static constexpr uint32_t FrameInterval = 33;

private:
    float EvaluateWorlds(TNEATAgent& Runner, TGenotype& Genotype, bool Draw);
    float RunWorld(TNEATAgent& Runner, TGenotype& Genotype, bool Draw);
    void GiveCommandsBack();

    // Whether this step of a drawn run is shown.
    bool FrameDue();

    TCanvas& image1_;
    TLines& memo1_;
    TLines& memo2_;
    uint32_t lastFrame_ = 0;
    bool frameShown_ = false;
    // The population stops a run as it goes; by then the form this reports to may be gone.
    TBoundEvents events_{NEATPopulation};
};

} // namespace cladogen
