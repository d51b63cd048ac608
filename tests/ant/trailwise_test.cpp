/*
 * Tests the ant program's logic without a window: loading the trail, simulating an ant steered by
 * a network, drawing the grid, and starting and stopping runs. The fixture installs a recording
 * host, then makes a population and a logic bound to it; most tests call Open to start up on a
 * chosen trail with a fixed seed. Small hand-made networks force a known action, so steps,
 * position and food eaten can be worked out beforehand. Recording canvases, memo lines and change
 * handlers stand in for the window.
 */
#include "ant/trailwise.h"
#include "core/canvas.h"
#include "core/host.h"
#include "core/lines.h"
#include "core/random.h"
#include "evolution/population.h"
#include "genome/genotype.h"
#include "genome/genotype_builder.h"
#include "genome/transfer_function.h"
#include "monitor/fitness_monitor_base.h"
#include "test_support.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace cladogen;
using namespace cladogen::testing_support;

namespace {

const std::string SantaFe = TRAILWISE_DATA_DIR "/santafe.txt";

// Remembers the messages shown; can refuse to read files that exist.
class TRecordingHost : public THeadlessHost {
public:
    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    bool ReadLines(const std::string& path, std::vector<std::string>& lines) const override
    {
        // The flag is tested first, so a refused read never touches the file. The file still
        // exists on disk, which lets a test tell "could not be read" from "was not found".
        return !RefuseReading && THeadlessHost::ReadLines(path, lines);
    }
    std::vector<std::string> Messages;
    bool RefuseReading = false;
};

// A file in a temporary folder of this process and test, removed with the folder.
class TTempFile {
public:
    // Creates the folder but not the file: until Write is called, Path names a file that is
    // missing, which the missing-trail test relies on.
    explicit TTempFile(const std::string& name)
        : folder_(std::filesystem::temp_directory_path() /
                  ("trailwise_test_" + std::to_string(::getpid()) + "_" +
                   testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        std::filesystem::create_directories(folder_);
        Path = (folder_ / name).string();
    }
    ~TTempFile() { std::filesystem::remove_all(folder_); }
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the logic reads it.
    void Write(const std::string& text) const { std::ofstream(Path, std::ios::binary) << text; }
    std::string Path;

private:
    std::filesystem::path folder_;
};

// The values are output indices: Always uses them to pick the weight to raise, so their order must
// match the order in which the logic reads the network's outputs.
enum TAction { acMove, acLeft, acRight, acEat };

class TrailwiseTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The host goes in before the logic is made, so that messages from start-up land in
        // host.Messages.
        SetHost(&host);
        population = std::make_unique<TNEATPopulation>();
        logic = std::make_unique<TTrailwise>(*population, SantaFe);
    }
    void TearDown() override
    {
        // The population goes first here, while the logic still refers to it, so every test that
        // leaves both alive also exercises that order of destruction.
        population.reset();
        logic.reset();
        // Withdrawn before the fixture's own host member is destroyed, so no pointer to it is left
        // behind.
        SetHost(nullptr);
    }

    void Open(const std::string& trailFile)
    {
        // The new logic is constructed before the assignment destroys the old one, and both refer
        // to the same population. FormCreate runs after that, when just the new one is left.
        logic = std::make_unique<TTrailwise>(*population, trailFile);
        logic->FormCreate();
        // Seeded after FormCreate, so that random numbers drawn from here on do not depend on what
        // start-up did with the generator.
        RandSeed(5);
    }

    // A network whose outputs the constant input alone decides: output i gets Weights[i].
    std::unique_ptr<TGenotype> Network(const std::array<double, 4>& Weights)
    {
        // Nodes 0 and 1 are the inputs and nodes 2 to 5 the outputs. Connections 0 to 3 run from
        // node 0 alone; node 1, the food sensor, stays unconnected, so the ant acts the same
        // whatever lies ahead.
        auto genotype = std::make_unique<TGenotype>(population.get());
        AddNode(*genotype, 0, Kind::Input);
        AddNode(*genotype, 1, Kind::Input);
        for (int i = 0; i < 4; ++i) {
            AddNode(*genotype, 2 + i, Kind::Output);
            AddConnect(*genotype, i, 0, 2 + i, Weights[static_cast<size_t>(i)]);
        }
        // The genotype is put together by hand, so its depth is set by hand too. PreparePhenotype
        // comes last, once the nodes and connections are in place; a caller that adds a connection
        // afterwards has to call it again.
        genotype->Depth = 2;
        genotype->PreparePhenotype();
        return genotype;
    }
    std::unique_ptr<TGenotype> Always(TAction action)
    {
        // The chosen output gets 1 and the other three -1, so there is no tie to settle.
        std::array<double, 4> weights{-1, -1, -1, -1};
        weights[static_cast<size_t>(action)] = 1;
        return Network(weights);
    }

    TRecordingHost host;
    std::unique_ptr<TNEATPopulation> population;
    std::unique_ptr<TTrailwise> logic;
};

TEST_F(TrailwiseTest, StartUpLoadsTheTrailAndSetsTheTarget)
{
    TRecordingCanvas canvas(433, 441);
    // Set before FormCreate, so that the drawing done at start-up is recorded.
    logic->AntPath = &canvas;
    logic->FormCreate();
    EXPECT_TRUE(logic->TrailLoaded);
    EXPECT_EQ(logic->FoodCount, 89);
    EXPECT_EQ(logic->StepLimit, 600);
    EXPECT_EQ(population->TargetFitness, 89);
    ASSERT_NE(population->FitnessMonitor, nullptr);
    EXPECT_EQ(population->FitnessMonitor->FTargetFitness, 89);
    // At least 1 means the function was found, and not as the first entry of the list.
    EXPECT_GE(TransferFunctionList()->IndexOf("Gaussian"), 1);
    EXPECT_EQ(logic->WorkGrid, logic->TrailGrid);
    // One rectangle for each of the 1024 cells and one refresh at the end.
    EXPECT_EQ(canvas.Calls.size(), 32u * 32u + 1);
    EXPECT_TRUE(host.Messages.empty());
    EXPECT_EQ(logic->Caption.Value(), "The Artificial ant");
    EXPECT_TRUE(logic->Action_Start.Enabled());
    EXPECT_TRUE(logic->Action_Stop.Enabled());
    // The stored settings of the window.
    EXPECT_EQ(population->PopulationSize, 500);
    EXPECT_EQ(population->InputNodeCount, 2);
    EXPECT_EQ(population->OutputNodeCount, 4);
    EXPECT_EQ(population->SpeciesFitnessMethod, sfmHighestFitness);
    EXPECT_EQ(population->WeightPeturbationFactor, 0.5f);
}

// The step limit is 600 and a run ends once it is passed. A move costs two steps, so 301 moves
// make 602; a turn or an eat costs one, which makes 601. As 302 mod 32 is 14, the mover ends in
// column 14. Four quarter turns cancel out, so 601 of them leave one: heading 3 becomes 5 to the
// left and 1 to the right.
TEST_F(TrailwiseTest, MovingAntWalksRowOneAndTurningAntStaysPut)
{
    Open(SantaFe);
    struct Case {
        TAction Action;
        int Eaten, Steps, X, Heading;
    };
    // 301 moves end at column (1 + 301) mod 32; 601 quarter turns end one turn past the start.
    const Case cases[] = {
        {acMove, 3, 602, 14, 3},
        {acLeft, 0, 601, 1, 5},
        {acRight, 0, 601, 1, 1},
        {acEat, 0, 601, 1, 3},
    };
    for (const Case& c : cases) {
        auto genotype = Always(c.Action);
        EXPECT_EQ(logic->Simulate(*genotype, false), c.Eaten) << c.Action;
        EXPECT_EQ(logic->Ant.Steps, c.Steps) << c.Action;
        EXPECT_EQ(logic->Ant.X, c.X) << c.Action;
        EXPECT_EQ(logic->Ant.Y, 1) << c.Action;
        EXPECT_EQ(logic->Ant.Heading, c.Heading) << c.Action;
        // A second run over the same trail must give the same count, so the food eaten by the
        // first has to be back and the ant at its start.
        EXPECT_EQ(logic->PopulationCalculateFitness(*population, *genotype), c.Eaten);
    }
}

TEST_F(TrailwiseTest, EqualOutputsChooseTheLowerIndex)
{
    Open(SantaFe);
    struct Case {
        std::array<double, 4> Weights;
        int Steps, X, Heading;
    };
    // The expected numbers are those of the single actions in the test before, which is how the
    // chosen action is recognised.
    const Case cases[] = {
        {{0, 0, 0, 0}, 602, 14, 3},    // all equal: Move
        {{-1, 1, 1, 1}, 601, 1, 5},    // TurnLeft over TurnRight and Eat
        {{-1, -1, 1, 1}, 601, 1, 1},   // TurnRight over Eat
    };
    for (const Case& c : cases) {
        auto genotype = Network(c.Weights);
        logic->Simulate(*genotype, false);
        EXPECT_EQ(logic->Ant.Steps, c.Steps);
        EXPECT_EQ(logic->Ant.X, c.X);
        EXPECT_EQ(logic->Ant.Heading, c.Heading);
    }
}

TEST_F(TrailwiseTest, OutputsBeyondTheFourthAreNoActions)
{
    Open(SantaFe);
    auto genotype = std::make_unique<TGenotype>(population.get());
    AddNode(*genotype, 0, Kind::Input);
    AddNode(*genotype, 1, Kind::Input);
    for (int i = 0; i < 5; ++i) {
        AddNode(*genotype, 2 + i, Kind::Output);
        // The fifth output is the highest, at weight 1, yet must be ignored. The four real ones
        // tie at -1, the lower index wins, and the ant moves: 3 eaten in 602 steps, as for a plain
        // mover.
        AddConnect(*genotype, i, 0, 2 + i, i == 4 ? 1.0 : -1.0);
    }
    genotype->Depth = 2;
    genotype->PreparePhenotype();
    EXPECT_EQ(logic->Simulate(*genotype, false), 3);
    EXPECT_EQ(logic->Ant.Steps, 602);
}

TEST_F(TrailwiseTest, FoodOnTheStartCellWaitsForEatOrAReturn)
{
    TTempFile file("santafe.txt");
    file.Write("start cell and its neighbour\n##\n");
    Open(file.Path);
    ASSERT_TRUE(logic->TrailLoaded);
    // Turning on the spot for the whole run neither eats the food underfoot nor marks the cell as
    // visited.
    EXPECT_EQ(logic->Simulate(*Always(acLeft), false), 0);
    EXPECT_EQ(Cell(logic->WorkGrid, 1, 1), cellFood);
    EXPECT_EQ(logic->Simulate(*Always(acEat), false), 1);
    EXPECT_EQ(Cell(logic->WorkGrid, 1, 1), cellVisited | cellEaten);
    // Round the torus and back onto the start cell.
    EXPECT_EQ(logic->Simulate(*Always(acMove), false), 2);
}

TEST_F(TrailwiseTest, SensorSteersTheAntAndCarriesTheBiasFlag)
{
    TTempFile file("santafe.txt");
    file.Write("three on row one\n.###\n");
    Open(file.Path);
    // Move when food lies ahead, otherwise turn right: the ant eats the three cells, then
    // spins in place at (4, 1).
    auto genotype = Network({-1, -1, 0.5, -1});
    // Joins the sensor, node 1, to the Move output, node 2. With both inputs at 1, Move receives
    // -1 + 3 = 2 and beats the 0.5 of TurnRight; with the sensor at 0 it receives -1 and loses.
    // The id 4 follows the 0 to 3 used by Network.
    AddConnect(*genotype, 4, 1, 2, 3.0);
    genotype->PreparePhenotype();
    EXPECT_EQ(logic->Simulate(*genotype, false), 3);
    EXPECT_EQ(logic->Ant.X, 4);
    // Input 1 is the sensor and input 0 the constant, so the flag sits on the sensor. Inputs and
    // weights decide what the ant does here, not the flag.
    EXPECT_TRUE(genotype->Inputs.Items(1)->IsBias);
    EXPECT_FALSE(genotype->Inputs.Items(0)->IsBias);
}

TEST_F(TrailwiseTest, GridIsDrawnCellByCellInItsColours)
{
    Open(SantaFe);
    TRecordingCanvas canvas(433, 441);
    // A colour set by the caller, to show below that drawing keeps the canvas' pen and changes the
    // brush.
    canvas.Pen.Color = clNavy;
    logic->AntPath = &canvas;
    logic->Simulate(*Always(acMove), false);
    EXPECT_TRUE(canvas.Calls.empty());
    logic->Simulate(*Always(acMove), true);
    // The same count as at start-up: the grid is drawn once for the whole run, not once a step.
    ASSERT_EQ(canvas.Calls.size(), 32u * 32u + 1);
    EXPECT_EQ(canvas.Calls.back().Op, TRecordingCanvas::TOp::Refresh);
    // Cells are drawn column by column, so the call for (x, y) is number x * 32 + y; (3, 2) is
    // call 98.
    auto cell = [&](int x, int y) { return canvas.Calls[static_cast<size_t>(x * 32 + y)]; };
    const auto drawn = cell(3, 2);
    EXPECT_EQ(drawn.Op, TRecordingCanvas::TOp::Rectangle);
    // Cells lie 13 apart and are drawn 14 wide: 3 * 13 = 39 and 39 + 14 = 53 across, 2 * 13 = 26
    // and 26 + 14 = 40 down. The extra one makes neighbours overlap at their edges.
    const std::array<int, 4> corners{drawn.X1, drawn.Y1, drawn.X2, drawn.Y2};
    EXPECT_EQ(corners, (std::array<int, 4>{39, 26, 53, 40}));
    EXPECT_EQ(drawn.Pen.Color, clNavy);
    EXPECT_EQ(cell(2, 1).Brush.Color, clRed);    // eaten
    EXPECT_EQ(cell(5, 1).Brush.Color, clBlack);  // walked over
    EXPECT_EQ(cell(4, 2).Brush.Color, clGreen);  // food left
    EXPECT_EQ(cell(0, 0).Brush.Color, clWhite);
    for (const auto& call : canvas.Calls)
        EXPECT_EQ(call.Brush.Style, TBrushStyle::bsSolid);

    // The values combine flags: 1 visited, 2 food, 4 eaten. Eaten outranks the rest, so 4 to 7 are
    // red; 3, food on a visited cell such as a start cell not yet eaten, is blue.
    const std::vector<std::pair<int, TColor>> colours = {{0, clWhite}, {1, clBlack}, {2, clGreen}, {3, clBlue},
                                                         {4, clRed},   {5, clRed},   {6, clRed},   {7, clRed}};
    for (const auto& [value, colour] : colours)
        EXPECT_EQ(CellColor(static_cast<uint8_t>(value)), colour) << value;
}

TEST_F(TrailwiseTest, NewBestIsReplayedAndAWinnerListed)
{
    TTempFile file("santafe.txt");
    file.Write("three on row one\n.###\n");
    Open(file.Path);
    ASSERT_EQ(population->TargetFitness, 3);
    TRecordingCanvas canvas;
    TVectorLines memo;
    // Old text that has to survive an individual below the target and be replaced, not added to,
    // by a winner.
    memo.Add("old");
    logic->AntPath = &canvas;
    logic->Memo1 = &memo;
    int changes = 0;
    logic->Caption.OnChange = [&](const std::string&) { ++changes; };
    population->Generation = 7;

    auto turner = Always(acLeft);
    // Fitness is set by hand, as no evaluation runs here. At 0 it is below the target of 3, so the
    // memo must stay as it is.
    turner->Fitness = 0;
    EXPECT_EQ(logic->PopulationShowBestIndividual(*population, *turner, true), 0);
    EXPECT_EQ(logic->Caption.Value(), "The Artificial Ant 7, (Ate 0)");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(canvas.Calls.size(), 32u * 32u + 1);
    EXPECT_EQ(memo.Text(), "old\n");

    auto mover = Always(acMove);
    mover->Fitness = 3;
    population->Generation = 8;
    // With false the winner is listed in the memo but not replayed: caption and canvas keep what
    // the turner left.
    logic->PopulationShowBestIndividual(*population, *mover, false);
    EXPECT_EQ(logic->Caption.Value(), "The Artificial Ant 7, (Ate 0)");
    EXPECT_EQ(canvas.Calls.size(), 32u * 32u + 1);
    TVectorLines listing;
    // Split into lines the same way as the memo, so the two compare line by line.
    listing.SetText(mover->AsText());
    EXPECT_EQ(memo.Lines(), listing.Lines());
    EXPECT_GT(memo.Count(), 5);
    // The same winner with true is replayed, and the caption takes the new generation and the food
    // eaten.
    logic->PopulationShowBestIndividual(*population, *mover, true);
    EXPECT_EQ(logic->Caption.Value(), "The Artificial Ant 8, (Ate 3)");
}

TEST_F(TrailwiseTest, CommandsFollowTheRun)
{
    Open(SantaFe);
    // Small values that differ from the defaults, so the checks at the end show that the start
    // took them from the rows.
    logic->Settings = {{"ActivationIterations", "1"}, {"PopulationSize", "15"}, {"MinSpeciesRelatedness", "2.5"}};
    std::vector<std::array<bool, 3>> seen;
    // The editor's state changes last, so the window sees the commands already changed with it.
    logic->EditorEnabled.OnChange = [&](bool enabled) {
        seen.push_back({logic->Action_Start.Enabled(), logic->Action_Stop.Enabled(), enabled});
    };
    // Asks for the stop from inside the run: the caption changes when a best individual is shown,
    // and a disabled Start command means that a run is under way. The run therefore ends in
    // generation 0.
    logic->Caption.OnChange = [&](const std::string&) {
        if (!logic->Action_Start.Enabled())
            logic->Action_StopExecute();
    };
    logic->Action_StartExecute();
    // One change at the start and one at the end, each as Start, Stop, editor. Stop is enabled
    // just while Start and the editor are not.
    const std::vector<std::array<bool, 3>> expected = {{false, true, false}, {true, false, true}};
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(population->Running);
    EXPECT_EQ(population->Generation, 0);
    EXPECT_EQ(population->Genotypes.Count(), 15);
    EXPECT_EQ(population->ActivationIterations, 1);
}

TEST_F(TrailwiseTest, ChangedPopulationSizeAppliesToTheNextSeries)
{
    Open(SantaFe);
    population->GenerationsToRun = 2;
    // The same population shrinks from 20 to 13 and then grows to 31, so leftovers of the series
    // before would show in either direction. Two generations are run so that the previous
    // generation is filled as well.
    for (const char* size : {"20", "13", "31"}) {
        logic->Settings[1].Value = size;
        ASSERT_NO_THROW(population->StartRun(1, true)) << size;
        EXPECT_EQ(population->Generation, 2) << size;
        EXPECT_EQ(population->Genotypes.Count(), std::stoi(size));
        EXPECT_EQ(population->PreviousGenotypes.Count(), std::stoi(size));
    }
}

TEST_F(TrailwiseTest, BadSettingRefusesTheStartAndChangesNothing)
{
    Open(SantaFe);
    population->GenerationsToRun = 0;
    logic->Settings[1].Value = "12";
    population->StartRun(1, true);
    // Kept to compare addresses later: the same first genotype means that the refused start did
    // not rebuild the population.
    const TGenotype* first = population->Genotypes[0];
    struct Case {
        int Row;
        std::string Value, Message;
    };
    const Case cases[] = {
        {1, "-5", "PopulationSize must be a whole number from 1 to 100000, not \"-5\"."},
        {1, "", "PopulationSize is empty; enter a whole number from 1 to 100000."},
        {2, "abc", "MinSpeciesRelatedness must be a number above 0 written with a point, such as 2.5, not \"abc\"."},
    };
    for (const Case& c : cases) {
        logic->Settings = DefaultSettingRows();
        // A good value beside the bad one. ActivationIterations must still be 0 afterwards, so no
        // row may be applied before the whole set has been read.
        logic->Settings[0].Value = "3";
        logic->Settings[static_cast<size_t>(c.Row)].Value = c.Value;
        EXPECT_FAILS_WITH(logic->Action_StartExecute(), c.Message);
        EXPECT_EQ(population->ActivationIterations, 0);
        // Still 12 from the run above, although the rows were put back to their defaults.
        EXPECT_EQ(population->PopulationSize, 12);
        EXPECT_EQ(population->MinSpeciesRelatedness, 2.5);
        ASSERT_EQ(population->Genotypes.Count(), 12);
        EXPECT_EQ(population->Genotypes[0], first);
        EXPECT_FALSE(population->Running);
        EXPECT_TRUE(logic->Action_Start.Enabled());
        EXPECT_TRUE(logic->EditorEnabled.Value());
    }
}

TEST_F(TrailwiseTest, MissingTrailIsReportedAndAStartSaysWhy)
{
    TTempFile file("santafe.txt");
    // Nothing has been written yet, so start-up finds no file.
    Open(file.Path);
    const std::string missing = "The trail file \"" + file.Path + "\" was not found.";
    EXPECT_EQ(host.Messages, std::vector<std::string>{missing});
    EXPECT_FALSE(logic->TrailLoaded);
    EXPECT_EQ(logic->FoodCount, 0);
    // The target without a trail is 0.1, not the food count of 0.
    EXPECT_EQ(population->TargetFitness, 0.1);
    EXPECT_NE(population->FitnessMonitor, nullptr);
    EXPECT_GE(TransferFunctionList()->IndexOf("Gaussian"), 1);
    // Has no expectation of its own: the command just has to work when no trail is loaded.
    logic->Action_ViewFitnessProgressExecute();

    EXPECT_FAILS_WITH(logic->Action_StartExecute(), "The run cannot start without a trail. " + missing);
    EXPECT_FALSE(population->Running);
    EXPECT_TRUE(logic->Action_Start.Enabled());
    EXPECT_TRUE(population->Genotypes.Empty());

    file.Write("found later\n.#\n");
    // The file now exists but cannot be read, which must give a different reason from a missing
    // one.
    host.RefuseReading = true;
    EXPECT_FAILS_WITH(population->StartRun(1, true), "The run cannot start without a trail. The trail file \"" +
                                                         file.Path + "\" could not be read.");

    // Once the file can be read, the next start loads it and aims at its food.
    host.RefuseReading = false;
    // Still the same logic, without a second FormCreate: the start itself loads the trail. Its
    // single piece of food must reach both the population's target and the monitor's.
    logic->Settings[1].Value = "10";
    population->GenerationsToRun = 0;
    population->StartRun(1, true);
    EXPECT_TRUE(logic->TrailLoaded);
    EXPECT_EQ(population->TargetFitness, 1);
    EXPECT_EQ(population->FitnessMonitor->FTargetFitness, 1);
    EXPECT_EQ(population->Genotypes.Count(), 10);
}

TEST_F(TrailwiseTest, TrailWithFoodOutsideTheGridIsRefusedAtStartUp)
{
    TTempFile file("santafe.txt");
    file.Write("title\n" + std::string(32, '.') + "#\n");
    Open(file.Path);
    const std::string outside = "The trail file \"" + file.Path +
                                "\" has food outside the 32 x 32 grid at line 2, column 33.";
    EXPECT_EQ(host.Messages, std::vector<std::string>{outside});
    EXPECT_FALSE(logic->TrailLoaded);
    // A refused trail leaves the grid blank, with nothing of the part read before the fault.
    EXPECT_EQ(logic->TrailGrid, TGrid{});
    EXPECT_FAILS_WITH(logic->Action_StartExecute(), "The run cannot start without a trail. " + outside);
}

// The logic unbinds the events it bound as it goes, before its population or after it: a
// population that goes later stops its run without calling into the freed logic (ASan sees it).
TEST_F(TrailwiseTest, EventsAreUnboundWhicheverGoesFirst)
{
    // First order: the logic goes while the population lives on, and none of the four events may
    // still be bound.
    logic->FormCreate();
    logic.reset();
    EXPECT_FALSE(population->OnCalculateFitness || population->OnShowBestIndividual || population->OnBeforeStartRun ||
                 population->OnAfterRunStopped);
    population.reset();

    // Second order, with a fresh pair: when the logic's destructor runs, its population is already
    // freed.
    population = std::make_unique<TNEATPopulation>();
    logic = std::make_unique<TTrailwise>(*population, SantaFe);
    population.reset();
    logic.reset();
}

} // namespace
