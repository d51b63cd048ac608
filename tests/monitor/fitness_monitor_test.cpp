/*
 * Feeds a fitness monitor generation by generation and checks what it makes of them: report lines,
 * win statistics, histogram, labels, chart points and the champion's drawing. Most tests set the
 * population's fields by hand and call GenerationDone, which reads them, so the fields must be in
 * place before the call. A run ends when its best fitness reaches the target or its generation
 * reaches the limit; its row then joins the report. The histogram section is written once the
 * series has stopped. The last fixture leaves all of this to the population's own run loop.
 */
#include "monitor/fitness_monitor.h"

#include "core/canvas.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/host.h"
#include "core/random.h"
#include "evolution/population.h"
#include "genome/genotype.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

using namespace cladogen;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Returns the message of a failed assertion, so that a test can compare its exact text. Other
// exception types pass through and fail the test, and an action that returns normally yields "no
// failure".
template <typename F>
std::string FailureOf(F action)
{
    try {
        action();
    } catch (const EAssertionFailed& error) {
        return error.what();
    }
    return "no failure";
}

// Replaces the clock with a fixed text, so that whole reports can be compared, and records the
// display hooks that the monitor calls. Of the curve points it keeps the generation and drops the
// four values.
class TTestMonitor : public TFitnessMonitor {
public:
    std::vector<bool> RunningCalls;
    int CurveClears = 0;
    std::vector<int> CurvePoints;

protected:
    std::string DateTimeText() const override { return "NOW"; }
    void RunningChanged(bool Value) override { RunningCalls.push_back(Value); }
    void GenerationCurvesCleared() override { ++CurveClears; }
    void GenerationPointsAdded(int Generation, double, double, double, double) override
    {
        CurvePoints.push_back(Generation);
    }
};

// Drives the monitor through generations by hand: the population's run state is set as the run
// loop would set it.
class FitnessMonitorTest : public testing::Test {
protected:
    // Runs before each test on a fresh fixture. The report takes its input count from the
    // population and not from best_: InputNodeCount is left alone here, so the report says 1
    // although best_ is created with 3.
    void SetUp() override
    {
        population_.PopulationSize = 150;
        population_.GenerationsToRun = 65;
        population_.TargetFitness = 16;
        best_ = std::make_unique<TGenotype>(&population_);
        best_->CreateInitialNetwork(3, 1);
        population_.BestIndividual = best_.get();
        monitor_.Population = &population_;
    }

    void TearDown() override { best_->ClearGenes(); }

    // Plays one finished generation. The previous fitness has to be saved before the new one is
    // assigned, because the monitor compares the two to see whether the champion changed.
    // Generation 0 uses -1.0, so its fitness counts as a change.
    void Generation(int g, double fitness)
    {
        population_.Generation = g;
        population_.PreviousBestFitness = g == 0 ? -1.0 : best_->Fitness;
        best_->Fitness = fitness;
        monitor_.GenerationDone();
    }

    // Generations 0 .. last; the last reaches the target when won.
    void Run(int last, bool won)
    {
        // Fitness creeps up from 1.0 by 0.01, reaching 1.65 at generation 65, far below the target
        // of 16. A run that is not won is therefore finished only if last reaches
        // GenerationsToRun; Run(5, false) leaves it open.
        population_.Running = true;
        for (int g = 0; g <= last; ++g)
            Generation(g, won && g == last ? 16.0 : 1.0 + g * 0.01);
    }

    // Running is cleared first, because SetRunning(false) builds the histogram and its section is
    // added to the report only when the population is no longer running.
    void EndSeries()
    {
        population_.Running = false;
        monitor_.SetRunning(false);
    }

    std::vector<std::string> Report() const { return monitor_.History().ToVector(); }

    int CountLines(const std::string& text) const
    {
        int count = 0;
        for (const auto& line : Report())
            count += line == text ? 1 : 0;
        return count;
    }

    // Builds a table row the way the report prints it. The size is read from best_ at the time of
    // the call, and evals defaults to "0" because most tests leave the population's counter
    // untouched.
    std::string Row(const std::string& result, int finGen, int run, const char* evals = "0") const
    {
        return result + "\t" + std::to_string(finGen) + "\t" + std::to_string(run) + "\t" +
               std::to_string(best_->Size()) + "\t" + evals + "\t0";
    }

    // Members are constructed in this order and destroyed in reverse: dot_ is in place before the
    // monitor exists, and best_ goes before the population it was created with.
    TDotDecimalSeparator dot_;
    TNEATPopulation population_;
    std::unique_ptr<TGenotype> best_;
    TTestMonitor monitor_;
};

// The row prints the population's own counter, which is why it has to be set before the run
// finishes.
TEST_F(FitnessMonitorTest, WonRowCountsTheEvaluationsOfTheRun)
{
    monitor_.ResetStatistics();
    population_.Evals = 1950;
    Run(12, true);
    EXPECT_EQ(Report().back(), Row("Won", 12, 0, "1950"));
}

// Compares a complete report, line by line. Other tests address these lines by index, counted from
// the empty line at 0: the settings start at 4, the two summary lines are 22 and 23, the table
// header is 25 and the first row is 26. A line added to the report shifts all of those below it.
TEST_F(FitnessMonitorTest, ReportOfAWonAndAFailedRun)
{
    monitor_.ResetStatistics();
    monitor_.SetRunning(true);
    Run(12, true);
    Run(65, false);
    EndSeries();

    // The failed run went through generation 65 and is listed with 66, one past its last; a won
    // run is listed with the generation of its win. Runs are numbered from 0. The summary averages
    // over wins alone: 12 / 1 = 12.00, and its 1950 equals 13 generations of 150 individuals,
    // though the Evals column shows 0.
    std::vector<std::string> expected = {
        "",
        "Started : NOW",
        "",
        "Population",
        "  Individuals : 150",
        "  Generations : 65",
        "  Inputs      : 1",
        "  Outputs     : 1",
        "  SelectionType : smSpecies",
        "  ConnectionWeightMutationChance      : 80.00%",
        "  ConnectionMutationBigChangeChance   : 10.00%",
        "  WeightPeturbationFactor   : 2.50",
        "  InitialWeightMagnitude    : 1.00",
        "  ReproduceMutateRate   : 25.00%",
        "  Survival Threshold    : 40.00%",
        "  MutateCrossed         : TRUE",
        "  ActivationIterations  : 1",
        "  MinSpeciesRelatedness : 3.00",
        "  SpeciesTargetCount    : 0",
        "  SpeciesFitness        : Average",
        "  Allow Recurencies     : TRUE",
        "",
        "End success rate: 50.00%",
        "Average win generation: 12.00, Evals=1950.00",
        "----------------------",
        "Result\tFin.Gen\tRun\tSize\tEvals\tHidden",
        Row("Won", 12, 0),
        Row("Failed", 66, 1),
        "",
        "Total runs : 2",
        "",
        "Histogram",
        "---------------",
        "Generation\tSuccessrate\tHits",
    };
    // The success rate accumulates while the hits column stands for one generation. With one win
    // in two runs, the rate is 0.00 up to generation 11 and 50.00 from 12 on, and the hits are
    // 50.00 at 12 alone.
    for (int g = 0; g <= 65; ++g)
        expected.push_back(std::to_string(g) + (g < 12 ? "\t0.00\t0.00" : g == 12 ? "\t50.00\t50.00" : "\t50.00\t0.00"));
    EXPECT_EQ(Report(), expected);
    EXPECT_EQ(monitor_.FRunsCompleted, 2);
    EXPECT_EQ(monitor_.FHits, 1);
    EXPECT_EQ(monitor_.FTotalWinGenerations, 12);
    EXPECT_EQ(monitor_.FWinGenerations.size(), 66u);
    EXPECT_EQ(monitor_.FWinGenerations[12], 1);
    // A header line and one line for each generation from 0 to 65.
    EXPECT_EQ(monitor_.Histogram().Count(), 67);
}

// Each selection type is followed by a fresh ResetStatistics, since that call writes the settings
// into the report. The tournament figures 7 and 14 are the population's defaults, as the test sets
// neither.
TEST_F(FitnessMonitorTest, SettingsFollowThePopulation)
{
    population_.InputNodeCount = 3;
    population_.ConnectionWeightMutationChance = 0.125;
    population_.MutateCrossed = false;
    population_.AllowRecurrentLinks = false;
    population_.SpeciesFitnessMethod = sfmHighestFitness;
    population_.SetSurvivalThreshold(0.2);
    population_.MinSpeciesRelatedness = 2.345;
    struct Case {
        TSelectionType type;
        const char* line;
    };
    const Case cases[] = {
        {stFitProp, "  SelectionType : stFitProp"},
        {stSpecies, "  SelectionType : smSpecies"},
        {stTournament, "  SelectionType : stTournament, TSize = 7"},
        {stLocalTournament, "  SelectionType : stLocalTournament, TSize = 7, TRange = 14"},
    };
    for (const Case& c : cases) {
        population_.SelectionType = c.type;
        monitor_.ResetStatistics();
        const auto report = Report();
        EXPECT_EQ(report[6], "  Inputs      : 3");
        EXPECT_EQ(report[8], c.line);
        EXPECT_EQ(report[9], "  ConnectionWeightMutationChance      : 12.50%");
        EXPECT_EQ(report[14], "  Survival Threshold    : 20.00%");
        EXPECT_EQ(report[15], "  MutateCrossed         : FALSE");
        EXPECT_EQ(report[17], "  MinSpeciesRelatedness : 2.35");
        EXPECT_EQ(report[19], "  SpeciesFitness        : Max");
        EXPECT_EQ(report[20], "  Allow Recurencies     : FALSE");
        EXPECT_EQ(report[21], "");
    }
    // This setting gets a line only when it is switched on. It takes index 21, where the loop
    // above found the empty line, so what follows moves down by one.
    population_.DoublePrecisionSigmoid = true;
    monitor_.ResetStatistics();
    EXPECT_EQ(Report()[21], "  DoublePrecisionSigmoid : TRUE");
}

// A reset makes one counter per generation, including 0 and the limit: a limit of 10 gives 11
// zeros. The run won beforehand must leave no trace in counters, histogram or table.
TEST_F(FitnessMonitorTest, ResetSizesTheWinListAndForgetsEverything)
{
    monitor_.ResetStatistics();
    Run(3, true);
    population_.GenerationsToRun = 10;
    monitor_.ResetStatistics();
    EXPECT_EQ(monitor_.FWinGenerations, std::vector<int>(11, 0));
    EXPECT_EQ(monitor_.FRunsCompleted, 0);
    EXPECT_EQ(monitor_.FHits, 0);
    EXPECT_EQ(monitor_.FTotalWinGenerations, 0);
    EXPECT_EQ(monitor_.Histogram().Count(), 0);
    EXPECT_EQ(Report().back(), "Result\tFin.Gen\tRun\tSize\tEvals\tHidden");

    // A limit plus one that is still negative must give an empty list, not a huge size.
    population_.GenerationsToRun = -3;
    monitor_.ResetStatistics();
    EXPECT_TRUE(monitor_.FWinGenerations.empty());
}

// Building the histogram again replaces the section in the report. The repeated stop and the
// direct call both have to leave the text exactly as it was after the first stop.
TEST_F(FitnessMonitorTest, HistogramTwiceLeavesOneSection)
{
    monitor_.ResetStatistics();
    Run(12, true);
    EndSeries();
    const auto once = Report();
    EndSeries();
    monitor_.CreateHistogram();
    EXPECT_EQ(Report(), once);
    EXPECT_EQ(CountLines("Total runs : 1"), 1);
    EXPECT_EQ(CountLines("Histogram"), 1);
}

TEST_F(FitnessMonitorTest, HistogramDuringARunUpdatesSummaryButAppendsNoSection)
{
    monitor_.ResetStatistics();
    Run(4, true);
    // The population still counts as running, so CreateHistogram fills in the summary from the one
    // finished run and leaves the table as the end of the report. The 750 evaluations equal 5
    // generations of 150.
    Generation(0, 1.0);  // the second run is in progress
    monitor_.CreateHistogram();
    EXPECT_EQ(CountLines("End success rate: 100.00%"), 1);
    EXPECT_EQ(CountLines("Average win generation: 4.00, Evals=750.00"), 1);
    EXPECT_EQ(Report().back(), Row("Won", 4, 0));
    EXPECT_EQ(monitor_.Histogram().Count(), 67);
    // Index 0 holds the header, so generation g stands at g + 1.
    EXPECT_EQ(monitor_.Histogram().Get(5), "4\t100.00\t100.00");

    // An older section is kept while running, and cut once the run is over.
    EndSeries();
    // The new run stops at generation 2 and is never finished, so the total stays at 1 both in the
    // kept section and in the one that replaces it.
    population_.Running = true;
    Run(2, false);
    monitor_.CreateHistogram();
    EXPECT_EQ(CountLines("Total runs : 1"), 1);
    EndSeries();
    EXPECT_EQ(CountLines("Total runs : 1"), 1);
    EXPECT_EQ(CountLines("Histogram"), 1);
}

// Generation 5 is neither a win nor the limit of 65, so the run counts nowhere. The section still
// appears, directly below the table header, with a total of 0.
TEST_F(FitnessMonitorTest, RunStoppedEarlyWritesNoRow)
{
    monitor_.ResetStatistics();
    Run(5, false);
    EndSeries();
    EXPECT_EQ(monitor_.FRunsCompleted, 0);
    const auto report = Report();
    EXPECT_EQ(report[25], "Result\tFin.Gen\tRun\tSize\tEvals\tHidden");
    EXPECT_EQ(report[26], "");
    EXPECT_EQ(report[27], "Total runs : 0");
    EXPECT_EQ(report.back(), "Generation\tSuccessrate\tHits");
    // Without finished runs the summary lines stay as they are.
    EXPECT_EQ(report[22], "End success rate:");
    EXPECT_EQ(report[23], "Average win generation:");
}

TEST_F(FitnessMonitorTest, WinAtGenerationZero)
{
    monitor_.ResetStatistics();
    Run(0, true);
    // Below the row, the hint that the target was probably never set; a later win has none.
    const auto report = Report();
    // The hint takes the last line, which puts the row second to last.
    EXPECT_EQ(report[report.size() - 2], Row("Won", 0, 0));
    EXPECT_EQ(report.back(), "Won in generation 0: the first networks already reach TargetFitness " +
                                 RoundTripText(population_.TargetFitness) + "; is it set for this problem?");
    Run(3, true);
    // The win at 3 is the second run, hence number 1, and its row is the last line again. The win
    // at 0 counts as a hit but adds nothing to the sum of win generations: 0 + 3 = 3.
    EXPECT_EQ(Report().back(), Row("Won", 3, 1));
    EXPECT_EQ(monitor_.FWinGenerations[0], 1);
    EXPECT_EQ(monitor_.FHits, 2);
    EXPECT_EQ(monitor_.FTotalWinGenerations, 3);
}

// Uses its own monitors instead of the fixture, since each must be constructed after the separator
// has been switched. The separator is shared by the whole program, so the old one is put back at
// the end; the EXPECT checks do not leave the test early.
TEST(FitnessMonitorLabels, StartInTheSeparatorOfTheLaterPercentages)
{
    const char saved = DecimalSeparator();
    for (const char separator : {',', '.'}) {
        SetDecimalSeparator(separator);
        TFitnessMonitor monitor;
        EXPECT_EQ(monitor.LabelText(TMonitorLabel::HitPercentage), std::string("0") + separator + "00%");
        EXPECT_EQ(Format("%f%%", {100.0}), std::string("100") + separator + "00%");
    }
    SetDecimalSeparator(saved);
}

TEST_F(FitnessMonitorTest, LabelsCountEveryRunAsSoonAsItFinishes)
{
    monitor_.ResetStatistics();
    // After a reset the label reads "0.00%", but once a generation has been reported and no run is
    // finished it reads "0%". Both texts are pinned.
    EXPECT_EQ(monitor_.LabelText(TMonitorLabel::HitPercentage), "0.00%");
    population_.LivingSpeciesCount = 3;
    Generation(0, 1.0);
    EXPECT_EQ(monitor_.LabelText(TMonitorLabel::HitPercentage), "0%");
    EXPECT_EQ(monitor_.LabelText(TMonitorLabel::AvgWinGeneration), "0");
    EXPECT_EQ(monitor_.LabelText(TMonitorLabel::AverageEvalsPerWin), "0");
    EXPECT_EQ(monitor_.LabelText(TMonitorLabel::SpeciesCount), "3 (0)");
    EXPECT_EQ(monitor_.LabelText(TMonitorLabel::MinRelatedness), "3.0");
    EXPECT_EQ(monitor_.LabelText(TMonitorLabel::PopulationSize), "150");
    EXPECT_TRUE(monitor_.CumulativeSuccess().empty());

    // The lone generation 0 above was never finished, so this run, which starts at 0 again, is the
    // first to be counted.
    Run(12, true);
    EXPECT_EQ(monitor_.LabelText(TMonitorLabel::Generation), "12");
    EXPECT_EQ(monitor_.LabelText(TMonitorLabel::Runs), "1");
    EXPECT_EQ(monitor_.LabelText(TMonitorLabel::Hits), "1");
    EXPECT_EQ(monitor_.LabelText(TMonitorLabel::HitPercentage), "100.00%");
    EXPECT_EQ(monitor_.LabelText(TMonitorLabel::AvgWinGeneration), "12.00");
    EXPECT_EQ(monitor_.CumulativeSuccess().size(), 66u);
    // The histogram tab follows as well, while the report gets no section during the runs.
    EXPECT_EQ(monitor_.Histogram().Count(), 67);
    // Run leaves Running set, so the histogram list is refreshed at the end of the run while the
    // report waits for the end of the series.
    EXPECT_EQ(monitor_.History().Text().find("Total runs"), std::string::npos);
    Run(65, false);
    EXPECT_EQ(monitor_.LabelText(TMonitorLabel::Runs), "2");
    // Starting a third run must not change the figures of the two finished ones. The failed run
    // lowers the hit percentage to 1 / 2 but stays out of the average win generation, 12 / 1. The
    // 1800 evaluations equal 12 times 150.
    Generation(0, 1.0);
    EXPECT_EQ(monitor_.LabelText(TMonitorLabel::Runs), "2");
    EXPECT_EQ(monitor_.LabelText(TMonitorLabel::Hits), "1");
    EXPECT_EQ(monitor_.LabelText(TMonitorLabel::HitPercentage), "50.00%");
    EXPECT_EQ(monitor_.LabelText(TMonitorLabel::AvgWinGeneration), "12.00");
    EXPECT_EQ(monitor_.LabelText(TMonitorLabel::AverageEvalsPerWin), "1800.00");

    const auto& cumulative = monitor_.CumulativeSuccess();
    ASSERT_EQ(cumulative.size(), 66u);
    // One point per generation, so the index is the generation. The curve is 0 up to generation
    // 11, steps to 50 percent at the win in 12 and holds that value to the end.
    EXPECT_EQ(cumulative[11], (TChartPoint{11, 0}));
    EXPECT_EQ(cumulative[12], (TChartPoint{12, 50}));
    EXPECT_EQ(cumulative[65], (TChartPoint{65, 50}));
    EXPECT_EQ(monitor_.CumulativeSuccessAxisMaximum(), 65);
}

TEST_F(FitnessMonitorTest, GenerationCurvesStartAfreshWithEveryRun)
{
    population_.GenerationsToRun = 30;
    monitor_.ResetStatistics();
    // The reset does not move the axis: it still ends at 65 here and takes on the limit of 30 only
    // when generations are reported.
    EXPECT_EQ(monitor_.GenerationAxisMaximum(), 65);
    Run(2, true);
    Run(1, true);
    EXPECT_EQ(monitor_.GenerationAxisMaximum(), 30);
    // One clearing for each of the two runs and none for the reset, so the points of the second
    // run begin at 0 again.
    EXPECT_EQ(monitor_.CurveClears, 2);
    EXPECT_EQ(monitor_.CurvePoints, (std::vector<int>{0, 1, 2, 0, 1}));
}

// The reset makes 6 counters for a limit of 5, and the win at generation 7 lies beyond them. The
// list grows just far enough to hold index 7, so to 8 entries, not to the 9 that the new limit
// would give.
TEST_F(FitnessMonitorTest, RaisedGenerationLimitGrowsTheWinList)
{
    population_.GenerationsToRun = 5;
    monitor_.ResetStatistics();
    population_.GenerationsToRun = 8;
    Run(7, true);
    ASSERT_EQ(monitor_.FWinGenerations.size(), 8u);
    EXPECT_EQ(monitor_.FWinGenerations[7], 1);
    EndSeries();
    // The histogram follows the limit instead of the list: a header and generations 0 to 8.
    // Generation 8 has no counter of its own and shows no hits.
    EXPECT_EQ(monitor_.Histogram().Count(), 10);
    EXPECT_EQ(monitor_.Histogram().Get(8), "7\t100.00\t100.00");
    EXPECT_EQ(monitor_.Histogram().Get(9), "8\t100.00\t0.00");
}

// The generation jumps over the new limit, from 10 under a limit of 65 to 11 under a limit of 5. A
// test for equality with the limit would miss the end of this run. The row shows 11 + 1 = 12.
TEST_F(FitnessMonitorTest, LoweredGenerationLimitStillCountsTheFailedRun)
{
    monitor_.ResetStatistics();
    Run(10, false);
    population_.GenerationsToRun = 5;
    Generation(11, 1.0);
    EXPECT_EQ(Report().back(), Row("Failed", 12, 0));
    EXPECT_EQ(monitor_.FRunsCompleted, 1);
}

TEST_F(FitnessMonitorTest, SetRunningTellsTheDisplayAndBuildsTheHistogramWhenStopped)
{
    monitor_.ResetStatistics();
    monitor_.SetRunning(true);
    EXPECT_EQ(monitor_.Histogram().Count(), 0);
    monitor_.SetRunning(false);
    EXPECT_THAT(monitor_.RunningCalls, ElementsAre(true, false));
    // No run was finished and the limit is 65, yet the histogram holds its header and nothing
    // else: the generation lines appear only when there are runs to count.
    EXPECT_EQ(monitor_.Histogram().Count(), 1);
}

// Generation 0 follows a previous fitness of -1.0, so a fitness of 1.0 is a change and draws the
// champion. The drawing starts by filling the background and ends with a refresh.
TEST_F(FitnessMonitorTest, ChampionIsShownWhenTheBestFitnessChanges)
{
    TRecordingCanvas canvas(401, 321);
    TVectorLines listing;
    monitor_.ChampionCanvas = &canvas;
    monitor_.ChampionListing = &listing;
    monitor_.ShowNodeNumbers = true;
    monitor_.ResetStatistics();
    Generation(0, 1.0);
    EXPECT_EQ(canvas.Calls.front().Op, TRecordingCanvas::TOp::FillRect);
    EXPECT_EQ(canvas.Calls.back().Op, TRecordingCanvas::TOp::Refresh);
    EXPECT_EQ(listing.ToVector(), SplitLines(best_->AsText()));
    bool numbered = false;
    for (const auto& call : canvas.Calls)
        numbered |= call.Op == TRecordingCanvas::TOp::TextOut && call.Text == "3";
    EXPECT_TRUE(numbered);

    // With the record emptied, generation 1 repeats the fitness of 1.0. It calls GenerationDone
    // directly with equal previous and current values, and nothing may be drawn.
    canvas.Calls.clear();
    population_.Generation = 1;
    population_.PreviousBestFitness = 1.0;
    monitor_.GenerationDone();
    EXPECT_TRUE(canvas.Calls.empty());
}

TEST_F(FitnessMonitorTest, FailuresWithoutAPopulation)
{
    // A local monitor is used because the fixture's already has a population. The two calls fail
    // with different wording, so both texts are compared in full.
    TFitnessMonitor monitor;
    EXPECT_EQ(FailureOf([&] { monitor.ResetStatistics(); }), "No population assigned!");
    EXPECT_EQ(FailureOf([&] { monitor.GenerationDone(); }), "No population has been assigned!");
}

// The points follow the order of the genotypes. One without a species keeps its fitness and is
// marked as having no colour, so a caller has to look at HasColor before using Color.
TEST(FitnessSpreadPoints, ColouredBySpeciesWhereThereIsOne)
{
    TNEATPopulation population;
    TSpecies species(&population);
    species.Color = 0x123456;
    TGenotype a(&population);
    TGenotype b(&population);
    a.Fitness = 2;
    a.Species = &species;
    b.Fitness = 5;
    population.Genotypes.Append(&a);
    population.Genotypes.Append(&b);
    const auto points = FitnessSpreadPoints(population);
    // The genotypes live on the stack, so the list must give them up before the function ends.
    population.Genotypes.Release();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].Fitness, 2);
    EXPECT_TRUE(points[0].HasColor);
    EXPECT_EQ(points[0].Color, 0x123456u);
    EXPECT_EQ(points[1].Fitness, 5);
    EXPECT_FALSE(points[1].HasColor);
}

// The run loop with the default monitor, as a headless program runs it: a small population whose
// every genotype scores 1 unless a test says otherwise.
class FitnessMonitorRun : public testing::Test {
protected:
    // A constant score of 1 against a target of 100 means that a run can end only by reaching its
    // generation limit, unless a test changes one of the two.
    FitnessMonitorRun()
    {
        population.PopulationSize = 10;
        population.InputNodeCount = 2;
        population.TargetFitness = 100;
        population.OnCalculateFitness = [](TNEATPopulation&, TGenotype&) { return 1.0; };
    }
    // The cast is to a reference, so a monitor of another type throws std::bad_cast here instead
    // of giving a null pointer.
    TFitnessMonitor& Monitor() { return dynamic_cast<TFitnessMonitor&>(*population.FitnessMonitor); }
    std::vector<std::string> Report() { return Monitor().History().ToVector(); }

    // Declared before the population, so that the separator is set before the population and its
    // monitor come into being.
    TDotDecimalSeparator dot;
    TNEATPopulation population;
};

TEST_F(FitnessMonitorRun, DefaultMonitorReportsEveryFinishedRun)
{
    population.GenerationsToRun = 3;
    // A fixed seed makes evolution repeatable, which the literal size of 4 in the first row relies
    // on.
    RandSeed(1);
    population.StartRun(2, true);
    EXPECT_EQ(Monitor().FTargetFitness, 100);
    const auto report = Report();
    const int size = population.BestIndividual->Size();
    // The first run's best may differ in size from the last run's.
    EXPECT_EQ(report[26], "Failed\t4\t0\t4\t0\t0");
    EXPECT_EQ(report[27], "Failed\t4\t1\t" + std::to_string(size) + "\t0\t0");
    EXPECT_EQ(report[29], "Total runs : 2");
    // 34 lines run up to and including the histogram's header, with two table rows among them; a
    // limit of 3 adds the lines for generations 0 to 3.
    EXPECT_EQ(report.size(), 34u + 4u);
    EXPECT_THAT(report[22], HasSubstr("0.00%"));
}

// A stop request in the winning generation: the row of that run still lands in the table, and
// the histogram section follows it once.
TEST_F(FitnessMonitorRun, StopInTheWinningGenerationKeepsItsRow)
{
    population.GenerationsToRun = 5;
    population.TargetFitness = 10;
    // Generations 0 and 1 score 1. From generation 2 on, each evaluation asks for the stop and
    // returns 10, the target, so the stop request and the win fall into the same generation.
    population.OnCalculateFitness = [](TNEATPopulation& p, TGenotype&) {
        if (p.Generation < 2)
            return 1.0;
        p.StopRun();
        return 10.0;
    };
    population.StartRun(-1, true);
    const auto report = Report();
    // Counts the lines that start with the prefix, as rfind from position 0 can match nowhere
    // else. The prefix ends before the size, which depends on how the network evolved.
    const auto count = [&](const std::string& prefix) {
        return std::count_if(report.begin(), report.end(),
                             [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    };
    EXPECT_EQ(count("Won\t2\t0\t"), 1);
    EXPECT_EQ(count("Total runs : 1"), 1);
    EXPECT_EQ(count("Histogram"), 1);
}

// Series after series without a reset, as a benchmark of single runs makes them: every row stays
// in the table, above the one histogram section at the end.
TEST_F(FitnessMonitorRun, LaterSeriesKeepTheirRowsAboveTheHistogram)
{
    population.GenerationsToRun = 2;
    // The first call passes true and the later ones false, and the run numbers go on from 0 to 2
    // across the three calls.
    population.StartRun(1, true);
    population.StartRun(1, false);
    population.StartRun(1, false);
    const auto report = Report();
    const auto header = std::find(report.begin(), report.end(), "Result\tFin.Gen\tRun\tSize\tEvals\tHidden");
    // ASSERT leaves the test here if the header is missing, before the iterator is moved and read
    // below.
    ASSERT_NE(header, report.end());
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ((header + 1 + run)->rfind("Failed\t3\t" + std::to_string(run) + "\t", 0), 0u) << run;
    // The rows of all three series stand together, with no older section between them. The single
    // section follows the last row and counts 3 runs.
    EXPECT_EQ(*(header + 4), "");
    EXPECT_EQ(*(header + 5), "Total runs : 3");
    EXPECT_EQ(std::count(report.begin(), report.end(), "Histogram"), 1);
}

} // namespace
