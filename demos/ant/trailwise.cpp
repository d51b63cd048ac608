/*
 * Evolves networks that steer an ant over a grid of food and shows the best one. FormCreate loads
 * the trail into TrailGrid and takes its food count as the target fitness; a start then reads the
 * settings, discards the old genotypes and builds a new population. The population calls back to
 * score a genotype, which happens on a private ant and grid, and to show the best one, which
 * replays its life on the shared Ant and WorkGrid that DrawGrid paints. Each life begins with a
 * fresh copy of TrailGrid.
 */
#include "ant/trailwise.h"

#include "core/canvas.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/host.h"
#include "core/lines.h"
#include "core/random.h"
#include "evolution/population.h"
#include "genome/genotype.h"
#include "genome/transfer_function.h"
#include "monitor/fitness_monitor_base.h"

#include <algorithm>
#include <memory>
#include <unistd.h>
#include <utility>

namespace cladogen {

namespace {

// Outputs 0 .. 3 pick Move, TurnLeft, TurnRight and Eat; any further output picks nothing.
constexpr int ActionCount = 4;
// Cells start 13 pixels apart but are drawn 14 wide: cell 0 spans 0 to 14 and cell 1 starts at 13,
// so neighbours overlap by one pixel at the border.
constexpr int CellPixels = 13;

} // namespace

void ApplyStoredSettings(TNEATPopulation& Population)
{
    Population.PopulationSize = 500;
    Population.SpeciesTargetCount = 0;
    Population.ReproduceMutateRate = 0.25;
    Population.MinSpeciesRelatedness = 2.5;
    Population.InputNodeCount = 2;
    Population.OutputNodeCount = 4;
    // Holds until a trail is loaded; FormCreate, or a later start, then puts the food count here.
    Population.TargetFitness = 0.1;
    Population.ConnectionWeightMutationChance = 0.8;
    Population.ConnectionMutationBigChangeChance = 0.1;
    // A start replaces this, the population size and the species relatedness with the editor's
    // rows; with the default rows the 2 becomes 0.
    Population.ActivationIterations = 2;
    Population.SetSurvivalThreshold(0.4);
    Population.SpeciesFitnessMethod = sfmHighestFitness;
    Population.ConnectionSplitChance = 0.03;
    Population.ConnectionAddChance = 0.05;
    Population.WeightUnrelatednessFactor = 0.4f;
    Population.WeightPeturbationFactor = 0.5f;
    Population.InitialWeightMagnitude = 1.0f;
}

// The eaten bit is tested after two exact values, so a cell both visited and eaten matches neither
// of them and comes out red. Blue is left for food the ant walked over without eating, and 0 falls
// through to white.
TColor CellColor(uint8_t Value)
{
    if (Value == cellVisited)
        return clBlack;
    if (Value == cellFood)
        return clGreen;
    if (Value & cellEaten)
        return clRed;
    if (Value == (cellVisited | cellFood))
        return clBlue;
    return clWhite;
}

std::string DefaultTrailFile()
{
    const std::string name = "santafe.txt";
    if (Host().FileExists(name))
        return name;
    std::string program(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", program.data(), program.size());
    if (length <= 0)
        return name;
    // readlink writes no terminating zero and returns the length, so the buffer is cut to it;
    // otherwise the padding zeros would stay in the path.
    program.resize(static_cast<size_t>(length));
    const auto slash = program.rfind('/');
    if (slash == std::string::npos)
        return name;
    // Beside the program in build/bin; an installed program's data is in PREFIX/share/cladogen.
    const std::string folder = program.substr(0, slash + 1);
    for (const std::string& candidate : {folder + name, folder + "../share/cladogen/" + name})
        if (Host().FileExists(candidate))
            return candidate;
    // The plain name goes back when nothing was found, so that LoadTrail can name it in its error.
    return name;
}

TTrailwise::TTrailwise(TNEATPopulation& Population, std::string TrailFileName)
    : TrailFileName(std::move(TrailFileName)), population_(Population)
{
    ApplyStoredSettings(population_);
    events_.Bind(population_.OnCalculateFitness,
                 [this](TNEATPopulation& p, TGenotype& g) { return PopulationCalculateFitness(p, g); });
    events_.Bind(population_.OnShowBestIndividual, [this](TNEATPopulation& p, TGenotype& g, bool different) {
        return PopulationShowBestIndividual(p, g, different);
    });
    events_.Bind(population_.OnBeforeStartRun, [this](TNEATPopulation& p) { PopulationBeforeStartRun(p); });
    events_.Bind(population_.OnAfterRunStopped, [this](TNEATPopulation& p) { PopulationAfterRunStopped(p); });
}

void TTrailwise::FormCreate()
{
    StepLimit = 600;
    if (!LoadTrail())
        Host().ShowError(TrailError);
    ClockSeed = Randomize();
    if (TrailLoaded)
        population_.TargetFitness = FoodCount;
    population_.Threads = 0;
    population_.CreateFitnessMonitor();
    AllowGaussian(true);
}

bool TTrailwise::LoadTrail()
{
    // Once loaded, the trail is neither read nor drawn again, so WorkGrid keeps the last life
    // shown.
    if (TrailLoaded)
        return true;
    std::vector<std::string> lines;
    TrailGrid.fill(0);
    FoodCount = 0;
    if (!Host().FileExists(TrailFileName))
        TrailError = Format("The trail file \"%s\" was not found.", {TrailFileName});
    else if (!Host().ReadLines(TrailFileName, lines))
        TrailError = Format("The trail file \"%s\" could not be read.", {TrailFileName});
    else {
        try {
            FoodCount = ReadTrail(lines, TrailFileName, TrailGrid);
            TrailLoaded = true;
            TrailError.clear();
        } catch (const EAssertionFailed& error) {
            TrailError = error.what();
        }
    }
    // DrawGrid paints WorkGrid, so the trail has to be copied there before it can be seen.
    WorkGrid = TrailGrid;
    DrawGrid();
    return TrailLoaded;
}

int TTrailwise::Simulate(TGenotype& Genotype, bool Show)
{
    const int eaten = Live(Genotype, Ant, WorkGrid);
    if (Show)
        DrawGrid();
    return eaten;
}

// Grid must be the one Walker was built on, or the ant would not see the trail copied here. The
// method changes nothing in this object itself, so several threads can run it at once, each with
// its own genotype, ant and grid.
int TTrailwise::Live(TGenotype& Genotype, TAnt& Walker, TGrid& Grid) const
{
    Walker.Reset();
    Grid = TrailGrid;
    // The network keeps its state from step to step.
    Genotype.ResetValues();
    // The flag goes on the sensor input; input 0 carries the constant.
    Genotype.Inputs.Items(1)->MarkAsBias();
    const int choices = std::min(Genotype.Outputs.Count(), ActionCount);
    // The limit is tested after the action, so the ant acts at least once, and with a limit of 600
    // it still acts when Steps is exactly 600.
    do {
        Genotype.SetInput(0, 1.0);
        Genotype.SetInput(1, Walker.FoodAhead() ? 1.0 : 0.0);
        Genotype.Iterate(-1);
        int action = 0;
        double best = Genotype.GetOutput(0);
        for (int i = 1; i < choices; ++i) {
            const double value = Genotype.GetOutput(i);
            // A tie goes to the lower output: 0.5, 0.7, 0.7, 0.1 picks 1, TurnLeft, and four equal
            // outputs pick Move.
            if (value > best) {
                best = value;
                action = i;
            }
        }
        switch (action) {
        case 0: Walker.Move(); break;
        case 1: Walker.TurnLeft(); break;
        case 2: Walker.TurnRight(); break;
        default: Walker.Eat(); break;
        }
    } while (Walker.Steps <= StepLimit);
    return Walker.FoodEaten;
}

void TTrailwise::DrawGrid()
{
    if (!AntPath)
        return;
    AntPath->Brush.Style = TBrushStyle::bsSolid;
    for (int x = 0; x < GridSize; ++x)
        for (int y = 0; y < GridSize; ++y) {
            AntPath->Brush.Color = CellColor(Cell(WorkGrid, x, y));
            AntPath->Rectangle(CellPixels * x, CellPixels * y, CellPixels * x + 14, CellPixels * y + 14);
        }
    AntPath->Refresh();
}

void TTrailwise::Action_StartExecute()
{
    population_.StartRun(-1, true);
}

void TTrailwise::Action_StopExecute()
{
    population_.StopRun();
}

void TTrailwise::Action_ViewFitnessProgressExecute()
{
    // There is no monitor to show before FormCreate has made one.
    if (population_.FitnessMonitor)
        population_.FitnessMonitor->Show();
}

double TTrailwise::PopulationCalculateFitness(TNEATPopulation&, TGenotype& Genotype)
{
    // The grid is declared first because the ant is built on it.
    TGrid grid;
    TAnt ant(grid);
    return static_cast<float>(Live(Genotype, ant, grid));
}

double TTrailwise::PopulationShowBestIndividual(TNEATPopulation& NEATPopulation, TGenotype& Genotype,
                                                bool DifferentFromPrevious)
{
    if (DifferentFromPrevious) {
        const int eaten = Simulate(Genotype, true);
        Caption.Set(Format("The Artificial Ant %d, (Ate %d)", {NEATPopulation.Generation, eaten}));
    }
    // The exact comparison works because the fitness calculated above is a whole count of food, as
    // is the target once a trail is loaded. The listing therefore appears for an ant that ate
    // everything.
    if (Memo1 && Genotype.Fitness == NEATPopulation.TargetFitness)
        Memo1->SetText(Genotype.AsText());
    return 0;
}

void TTrailwise::PopulationBeforeStartRun(TNEATPopulation& Sender)
{
    // Every row is read before anything changes, so a bad one leaves the last run as it was.
    const TEditorSettings settings = ReadSettingRows(Settings);
    if (!TrailLoaded) {
        if (!LoadTrail())
            Fail("The run cannot start without a trail. " + TrailError);
        Sender.TargetFitness = FoodCount;
        if (Sender.FitnessMonitor)
            Sender.FitnessMonitor->SetTargetFitness(FoodCount);
    }
    // This is the first step that loses the previous run, so everything that can refuse the start
    // because of a bad row or a missing trail stays above it.
    Sender.ClearGenotypes();
    ApplySettings(Sender, settings);
    Sender.CreateInitialPopulation();
    // Comes last, so a start that fails earlier leaves Start and the editor enabled.
    SetRunningView(true);
}

void TTrailwise::PopulationAfterRunStopped(TNEATPopulation&)
{
    SetRunningView(false);
}

void TTrailwise::SetRunningView(bool Running)
{
    Action_Start.SetEnabled(!Running);
    Action_Stop.SetEnabled(Running);
    EditorEnabled.Set(!Running);
}

} // namespace cladogen
