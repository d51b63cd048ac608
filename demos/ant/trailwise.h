// The logic of the Trailwise window: the trail and the ant, the population's four handlers, the
// grid drawing and what the window shows (caption, enabled commands, the winner's listing). The
// window binds its widgets to it; headless runs and tests use it as it is.
#pragma once

#include "ant/ant.h"
#include "ant/settings_editor.h"
#include "app/action.h"
#include "app/demo_scaffold.h"

#include <cstdint>
#include <string>

namespace cladogen {

class TCanvas;
class TGenotype;
class TLines;
class TNEATPopulation;

// The population settings stored with the Trailwise window.
void ApplyStoredSettings(TNEATPopulation& Population);

// The trail a headless run reads when none is named: santafe.txt in the working folder, or else
// the one beside the program, or else an installed program's (PREFIX/share/cladogen). The window
// reads the one in the working folder.
std::string DefaultTrailFile();

// The colour a cell value is drawn in.
uint32_t CellColor(uint8_t Value);

class TTrailwise {
public:
    // Binds the population's four events and gives it the stored settings; they are unbound as
    // the logic goes, whichever of the two goes first.
    explicit TTrailwise(TNEATPopulation& Population, std::string TrailFileName = "santafe.txt");
    TTrailwise(const TTrailwise&) = delete;
    TTrailwise& operator=(const TTrailwise&) = delete;

    int StepLimit = 600;
    TGrid TrailGrid{};
    TGrid WorkGrid{};
    int FoodCount = 0;
    bool TrailLoaded = false;
    // Why the trail is not loaded; empty once it is.
    std::string TrailError;
    std::string TrailFileName;
    TAnt Ant{WorkGrid};
    // The seed FormCreate drew from the clock, so a run can be repeated.
    uint64_t ClockSeed = 0;

    // The two commands, both enabled at start-up, and what else the window shows; the window
    // mirrors each as it changes.
    TAction Action_Start{"&Start"};
    TAction Action_Stop{"S&top"};
    TShown<std::string> Caption{"The Artificial ant"};
    TShown<bool> EditorEnabled{true};
    // The rows of ValueListEditor; the window keeps them in step with what the user typed.
    TSettingRows Settings = DefaultSettingRows();
    // imgAntPath and Memo1; either may be absent.
    TCanvas* AntPath = nullptr;
    TLines* Memo1 = nullptr;

    // Start-up: the trail (a failure is shown, the program stays usable), a seed from the
    // clock, the target, the monitor and the Gaussian.
    void FormCreate();
    // Reads the trail file once; on failure the trail stays empty, TrailError says why and the
    // next call tries again. Draws the grid either way.
    bool LoadTrail();
    // One life of the ant under Genotype's control, on Ant and WorkGrid; returns the food eaten.
    int Simulate(TGenotype& Genotype, bool Show);
    void DrawGrid();

    void Action_StartExecute();
    void Action_StopExecute();
    void Action_ViewFitnessProgressExecute();

    // On an ant and grid of its own, so that genotypes can be evaluated on several threads.
    double PopulationCalculateFitness(TNEATPopulation& NEATPopulation, TGenotype& Genotype);
    double PopulationShowBestIndividual(TNEATPopulation& NEATPopulation, TGenotype& Genotype,
                                        bool DifferentFromPrevious);
    // Fails, changing nothing, without a trail or with a bad row in the settings editor.
    void PopulationBeforeStartRun(TNEATPopulation& Sender);
    void PopulationAfterRunStopped(TNEATPopulation& Sender);

private:
    int Live(TGenotype& Genotype, TAnt& Walker, TGrid& Grid) const;
    void SetRunningView(bool Running);

    TNEATPopulation& population_;
    TBoundEvents events_{population_};
};

} // namespace cladogen
