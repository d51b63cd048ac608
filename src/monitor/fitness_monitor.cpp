/*
 * Follows a series of evolution runs: it keeps the win statistics and turns them into labels,
 * curves, a histogram and a text report. ResetStatistics opens a series and writes the report's
 * head; GenerationDone is then called for each generation, adds a row when a run ends, raises the
 * counters and has the figures rebuilt from them. The report is also read back: later steps find
 * its table, its summary lines and its histogram section by their text and by blank lines, so
 * wording and layout there are part of the logic. The whole state can be saved and restored.
 */
#include "monitor/fitness_monitor.h"

#include "core/errors.h"
#include "core/format.h"
#include "core/state_stream.h"
#include "evolution/population.h"
#include "genome/genotype.h"
#include "monitor/draw_genotype.h"

#include <algorithm>
#include <cstdint>
#include <ctime>

namespace cladogen {

namespace {

// FormatTabbed turns the bars into tabs. IsHeaderRow finds the table again by the first cell, so
// the word "Result" must stay the same in both places.
const char* const HeaderRow = "Result|Fin.Gen|Run|Size|Evals|Hidden";
// UpdateSummaryLines searches the report for these two texts. The lines it writes in their place
// begin with the same words, so the next update finds them again.
const char* const EndSuccessRate = "End success rate:";
const char* const AverageWinGeneration = "Average win generation:";

const char* BoolText(bool Value)
{
    return Value ? "TRUE" : "FALSE";
}

// Without blanks and control characters at either end.
std::string Trimmed(const std::string& Text)
{
    size_t first = 0;
    size_t last = Text.size();
    // The cast matters where char is signed: bytes above 127, as in UTF-8 text, would otherwise be
    // negative and be cut like blanks. A text of blanks alone ends up empty.
    while (first < last && static_cast<unsigned char>(Text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(Text[last - 1]) <= ' ')
        --last;
    return Text.substr(first, last - first);
}

bool IsHeaderRow(const std::string& Line)
{
    // A tab is required, so a line that merely says "Result" is not taken for the table's header.
    const size_t tab = Line.find('\t');
    return tab != std::string::npos && Trimmed(Line.substr(0, tab)) == "Result";
}

double Percent(int Part, int Whole)
{
    // The cast comes first, so that 1 of 4 gives 25 and not an integer 0. Whole must not be 0; the
    // callers make sure that a run has been completed.
    return static_cast<double>(Part) / Whole * 100;
}

} // namespace

std::vector<TSpreadPoint> FitnessSpreadPoints(const TNEATPopulation& Population)
{
    std::vector<TSpreadPoint> points;
    points.reserve(static_cast<size_t>(Population.Genotypes.Count()));
    for (const TGenotype* genotype : Population.Genotypes) {
        TSpreadPoint point;
        point.Fitness = genotype->Fitness;
        // A genotype without a species still gets its point, in the population's order, only
        // without a colour of its own.
        if (genotype->Species) {
            point.HasColor = true;
            // Keeps the low 24 bits: 0xFF123456 becomes 0x123456.
            point.Color = static_cast<TColor>(genotype->Species->Color) & 0xFFFFFFu;
        }
        points.push_back(point);
    }
    return points;
}

TFitnessMonitor::TFitnessMonitor()
{
    labels_.fill("0");
    // In the separator the later percentages use, so that one window never shows two.
    labels_[static_cast<size_t>(TMonitorLabel::HitPercentage)] = Format("%f%%", {0.0});
}

void TFitnessMonitor::BindLines(TLines& HistoryLines, TLines& HistogramLines)
{
    // Only the addresses are kept, so both objects must outlive their use by the monitor.
    history_ = &HistoryLines;
    histogram_ = &HistogramLines;
}

std::string TFitnessMonitor::DateTimeText() const
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills the caller's own struct rather than the static one that localtime shares. The text
    // takes 19 characters, well within the buffer.
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return buffer;
}

void TFitnessMonitor::SetLabel(TMonitorLabel Label, const std::string& Text)
{
    // The stored copy is what DescribeState saves, so a label set by another way would be missing
    // from a restored monitor.
    labels_[static_cast<size_t>(Label)] = Text;
    LabelChanged(Label, Text);
}

void TFitnessMonitor::AddReportLine(const std::string& Line)
{
    History().Add(Line);
}

int TFitnessMonitor::GenerationsToRun() const
{
    // Without a population the win list tells the limit: it was made one longer than
    // GenerationsToRun, for generation 0. An empty list gives -1, so loops from 0 up to the limit
    // do not run at all.
    return Population ? Population->GenerationsToRun : static_cast<int>(FWinGenerations.size()) - 1;
}

int TFitnessMonitor::WinsAt(int Generation) const
{
    // The limit can be raised after the list was sized; generations beyond its end simply have no
    // wins yet.
    return Generation >= 0 && Generation < static_cast<int>(FWinGenerations.size())
               ? FWinGenerations[static_cast<size_t>(Generation)]
               : 0;
}

void TFitnessMonitor::SetTargetFitness(double Value)
{
    FTargetFitness = Value;
    TargetFitnessChanged(Value);
}

void TFitnessMonitor::SetRunning(bool Value)
{
    TfrmFitnessMonitorBase::SetRunning(Value);
    RunningChanged(Value);
    // Once the runs are over, this is the call that can append the histogram section to the
    // report.
    if (!Value)
        CreateHistogram();
}

void TFitnessMonitor::WriteSettings()
{
    // Needs a population; ResetStatistics checks for one before calling. The blank lines written
    // here do no harm to the later search for the histogram section, which starts only below the
    // table's header.
    const TNEATPopulation& p = *Population;
    AddReportLine(Format("Started : %s", {DateTimeText()}));
    AddReportLine("");
    AddReportLine("Population");
    AddReportLine(Format("  Individuals : %d", {p.PopulationSize}));
    AddReportLine(Format("  Generations : %d", {p.GenerationsToRun}));
    AddReportLine(Format("  Inputs      : %d", {p.InputNodeCount}));
    AddReportLine(Format("  Outputs     : %d", {p.OutputNodeCount}));
    switch (p.SelectionType) {
    case stFitProp: AddReportLine("  SelectionType : stFitProp"); break;
    case stSpecies: AddReportLine("  SelectionType : smSpecies"); break;
    case stTournament:
        AddReportLine(Format("  SelectionType : stTournament, TSize = %d", {p.TournamentSize}));
        break;
    case stLocalTournament:
        AddReportLine(Format("  SelectionType : stLocalTournament, TSize = %d, TRange = %d",
                             {p.TournamentSize, p.TournamentRange}));
        break;
    }
    // Chances are kept as fractions and shown in percent: 0.8 appears as 80.
    AddReportLine(Format("  ConnectionWeightMutationChance      : %f%%", {p.ConnectionWeightMutationChance * 100}));
    AddReportLine(
        Format("  ConnectionMutationBigChangeChance   : %f%%", {p.ConnectionMutationBigChangeChance * 100}));
    AddReportLine(Format("  WeightPeturbationFactor   : %f", {p.WeightPeturbationFactor}));
    AddReportLine(Format("  InitialWeightMagnitude    : %f", {p.InitialWeightMagnitude}));
    AddReportLine(Format("  ReproduceMutateRate   : %f%%", {p.ReproduceMutateRate * 100}));
    AddReportLine(Format("  Survival Threshold    : %f%%", {p.GetSurvivalThreshold() * 100}));
    AddReportLine(Format("  MutateCrossed         : %s", {BoolText(p.MutateCrossed)}));
    AddReportLine(Format("  ActivationIterations  : %d", {p.ActivationIterations}));
    AddReportLine(Format("  MinSpeciesRelatedness : %f", {p.MinSpeciesRelatedness}));
    AddReportLine(Format("  SpeciesTargetCount    : %d", {p.SpeciesTargetCount}));
    AddReportLine(Format("  SpeciesFitness        : %s",
                         {p.SpeciesFitnessMethod == sfmAverageFitness ? "Average" : "Max"}));
    AddReportLine(Format("  Allow Recurencies     : %s", {BoolText(p.AllowRecurrentLinks)}));
    // Only when set: such runs do not repeat those made without it.
    if (p.DoublePrecisionSigmoid)
        AddReportLine(Format("  DoublePrecisionSigmoid : %s", {BoolText(true)}));
}

void TFitnessMonitor::ResetStatistics()
{
    Check(Population != nullptr, "No population assigned!");
    // One counter for each generation from 0 to the limit, so 100 generations give 101. Adding in
    // 64 bits avoids overflow at the largest integer, and a negative limit gives an empty list.
    FWinGenerations.assign(static_cast<size_t>(std::max<int64_t>(int64_t{Population->GenerationsToRun} + 1, 0)), 0);
    FRunsCompleted = 0;
    FHits = 0;
    FTotalWinGenerations = 0;
    History().Clear();
    AddReportLine("");
    WriteSettings();
    AddReportLine("");
    // The success rate must stand above the average: UpdateSummaryLines stops at the average line
    // and would not reach a rate placed below it.
    AddReportLine(EndSuccessRate);
    AddReportLine(AverageWinGeneration);
    AddReportLine("----------------------");
    AddReportLine(FormatTabbed(HeaderRow));
    Histogram().Clear();
}

void TFitnessMonitor::UpdateCumulativeSuccess()
{
    const int generations = GenerationsToRun();
    cumulativeAxisMaximum_ = generations;
    cumulativeSuccess_.clear();
    // A running sum, so the curve never falls: with 4 completed runs and wins in generations 2 and
    // 5 it is 0 up to generation 1, 25 from 2 and 50 from 5. Before the first completed run it has
    // no points.
    int sum = 0;
    // 64 bits, so that a limit of the largest integer still ends the loop.
    for (int64_t g = 0; g <= generations; ++g) {
        sum += WinsAt(static_cast<int>(g));
        if (FRunsCompleted > 0)
            cumulativeSuccess_.push_back({static_cast<double>(g), Percent(sum, FRunsCompleted)});
    }
    CumulativeSuccessChanged();
}

std::string EarlyWinHint(const TNEATPopulation& Population)
{
    return "Won in generation 0: the first networks already reach TargetFitness " +
           RoundTripText(Population.TargetFitness) + "; is it set for this problem?";
}

void TFitnessMonitor::GenerationDone()
{
    Check(Population != nullptr, "No population has been assigned!");
    TNEATPopulation& p = *Population;
    Check(p.BestIndividual != nullptr, "BestIndividual not assigned!");
    TGenotype& best = *p.BestIndividual;
    const int g = p.Generation;
    const bool won = p.TargetReached();
    // Lowering GenerationsToRun during a run ends the run at once, past the new limit: that
    // still counts as reaching it.
    const bool failed = !won && g >= p.GenerationsToRun;

    SetLabel(TMonitorLabel::Generation, Format("%d", {g}));
    SetLabel(TMonitorLabel::SpeciesCount, Format("%d (%d)", {p.LivingSpeciesCount, p.SpeciesList.Count()}));
    SetLabel(TMonitorLabel::MinRelatedness, Format("%2.1f", {p.MinSpeciesRelatedness}));
    SetLabel(TMonitorLabel::PopulationSize, Format("%d", {p.PopulationSize}));

    // A histogram section from an earlier series ends the report; a new row belongs in the table
    // above it, and the next cut would take a row below it away. The section comes back when the
    // histogram is built again.
    if (won || failed)
        CutHistogramSection(false);
    // The rows are written before the counters rise further down, so the first run is numbered 0.
    // A failed row shows g + 1, computed in 64 bits against overflow: failing at generation 100
    // shows 101, with 0 under Evals.
    if (won) {
        AddReportLine(
            FormatTabbed("Won|%d|%d|%d|%d|%d", {g, FRunsCompleted, best.Size(), p.Evals, best.HiddenNodeCount()}));
        if (g == 0)
            AddReportLine(EarlyWinHint(p));
    } else if (failed)
        AddReportLine(
            FormatTabbed("Failed|%d|%d|%d|0|%d",
                         {int64_t{g} + 1, FRunsCompleted, best.Size(), best.HiddenNodeCount()}));

    // Generation 0 begins a new run. The previous run's curves must go before the point below is
    // added, or that point would be cleared with them.
    if (g == 0) {
        UpdateCumulativeSuccess();
        GenerationCurvesCleared();
        ShowSeriesFigures();
    }

    if (generationAxisMaximum_ != p.GenerationsToRun) {
        generationAxisMaximum_ = p.GenerationsToRun;
        GenerationAxisChanged(generationAxisMaximum_);
    }
    GenerationPointsAdded(g, best.Fitness, p.AverageFitness(), best.Size(), p.AverageSize());

    // Any change of the best fitness, up or down, shows the champion again; an equal value leaves
    // the picture as it is.
    if (p.PreviousBestFitness != best.Fitness)
        ShowChampion(best);
    if (FitnessSpreadShowing())
        ShowFitnessSpread();

    if (won) {
        ++FRunsCompleted;
        ++FHits;
        // Sums the generation numbers of the wins for the average: wins at 10 and 20 make 30, and
        // over 2 hits that is 15.
        FTotalWinGenerations += g;
        // GenerationsToRun raised since the reset: the list grows so that no win is lost.
        if (g >= static_cast<int>(FWinGenerations.size()))
            FWinGenerations.resize(static_cast<size_t>(g) + 1, 0);
        ++FWinGenerations[static_cast<size_t>(g)];
    } else if (failed) {
        ++FRunsCompleted;
    }
    // The figures of the series count the run that has just finished at once, not only when the
    // next run begins; the histogram tab and the summary lines follow it too. The report's own
    // section is still appended only when the runs are over.
    if (won || failed) {
        // These three read the counters, so they must come after the counters are raised.
        // CreateHistogram also refreshes the summary lines in the report.
        UpdateCumulativeSuccess();
        ShowSeriesFigures();
        CreateHistogram();
    }
}

void TFitnessMonitor::ShowSeriesFigures()
{
    SetLabel(TMonitorLabel::HitPercentage,
             FRunsCompleted < 1 ? "0%" : Format("%f%%", {Percent(FHits, FRunsCompleted)}));
    SetLabel(TMonitorLabel::Runs, Format("%d", {FRunsCompleted}));
    SetLabel(TMonitorLabel::Hits, Format("%d", {FHits}));
    // Without a win there is nothing to divide by, and both labels keep their last text.
    if (FHits > 0) {
        const double average = static_cast<double>(FTotalWinGenerations) / FHits;
        SetLabel(TMonitorLabel::AvgWinGeneration, Format("%2.2f", {average}));
        // Counts one evaluation per individual and generation: an average of 15 with 150
        // individuals gives 2250. The population is there, as GenerationDone has checked it.
        SetLabel(TMonitorLabel::AverageEvalsPerWin, Format("%2.2f", {average * Population->PopulationSize}));
    }
}

void TFitnessMonitor::DescribeState(TStateIO& IO)
{
    TfrmFitnessMonitorBase::DescribeState(IO);
    // The same calls below serve both directions. When writing, the lists are filled here first;
    // when reading, the stream fills them. The order of the calls is therefore the order of the
    // saved data, and changing it breaks states already saved.
    std::vector<std::string> report, histogram, labels;
    if (IO.Writing()) {
        report = History().ToVector();
        histogram = Histogram().ToVector();
        labels.assign(labels_.begin(), labels_.end());
    }
    IO.Lines("report", report);
    IO.Lines("histogram", histogram);
    IO.Lines("labels", labels);
    // The index of each label is cast to TMonitorLabel and used on labels_ further down, so the
    // number must match exactly. It is tested before the texts on display are replaced.
    if (IO.Reading() && labels.size() != labels_.size())
        IO.Reader().Fault("the monitor keeps " + std::to_string(labels_.size()) + " labels, not " +
                          std::to_string(labels.size()));
    // Copies, so that when reading the members still hold their old values and the comparison
    // below can tell whether the axis changed.
    int32_t generationAxis = generationAxisMaximum_;
    int32_t cumulativeAxis = cumulativeAxisMaximum_;
    IO.Line("axes", {TStateField(generationAxis), TStateField(cumulativeAxis)});
    if (!IO.Reading())
        return;
    History().Clear();
    History().AddLines(report);
    Histogram().Clear();
    Histogram().AddLines(histogram);
    for (size_t i = 0; i < labels.size(); ++i)
        SetLabel(static_cast<TMonitorLabel>(i), labels[i]);
    if (generationAxisMaximum_ != generationAxis) {
        generationAxisMaximum_ = generationAxis;
        GenerationAxisChanged(generationAxisMaximum_);
    }
    UpdateCumulativeSuccess();
    // Must follow UpdateCumulativeSuccess, which has just set this field from the current limit;
    // done earlier, the saved value would be overwritten.
    cumulativeAxisMaximum_ = cumulativeAxis;
}

void TFitnessMonitor::ShowChampion(TGenotype& Genotype)
{
    // Canvas and listing are each optional. When drawing fails, the canvas is still refreshed, so
    // that it shows what was painted, and the exception goes on to the caller; the listing then
    // keeps its old text.
    if (ChampionCanvas) {
        try {
            DrawGenotype(Genotype, *ChampionCanvas, ShowNodeNumbers, ShowConnectNumbers, ShowValues);
        } catch (...) {
            ChampionCanvas->Refresh();
            throw;
        }
        ChampionCanvas->Refresh();
    }
    if (ChampionListing)
        ChampionListing->SetText(Genotype.AsText());
}

void TFitnessMonitor::CutHistogramSection(bool Running)
{
    TLines& report = History();
    bool headerFound = false;
    for (int i = 0; i < report.Count(); ++i) {
        const std::string line = report.Get(i);
        if (!headerFound) {
            headerFound = IsHeaderRow(line);
            continue;
        }
        if (!Trimmed(line).empty())
            continue;
        // During a run the section is left alone; GenerationDone passes false to remove it just
        // before it adds a row.
        if (!Running)
            report.DeleteFrom(i);
        return;
    }
}

void TFitnessMonitor::UpdateSummaryLines()
{
    TLines& report = History();
    // The last line is left out, which loses nothing: ResetStatistics puts a rule and the table's
    // header below both summary lines.
    for (int i = 0; i < report.Count() - 1; ++i) {
        const std::string line = report.Get(i);
        if (line.find(EndSuccessRate) != std::string::npos) {
            // Divides by the completed runs, so this may be called only once there is one;
            // CreateHistogram sees to that.
            report.Set(i, Format("End success rate: %f%%", {Percent(FHits, FRunsCompleted)}));
            continue;
        }
        if (line.find(AverageWinGeneration) != std::string::npos) {
            if (FHits > 0) {
                const int populationSize = Population ? Population->PopulationSize : 0;
                report.Set(i, Format("Average win generation: %2.2f, Evals=%f",
                                     {static_cast<double>(FTotalWinGenerations) / FHits,
                                      static_cast<double>(FTotalWinGenerations + 1) / FHits * populationSize}));
            }
            // The average is the lower of the two summary lines, so the table below need not be
            // searched.
            return;
        }
    }
}

void TFitnessMonitor::CreateHistogram()
{
    // A stop request leaves the generation to finish: its report row is still to come, so the
    // section must not be appended before it.
    const bool running = Population && (Population->Running || Population->InRunLoop());
    // The histogram's own lines are rebuilt from the counters on every call, also during a run.
    // Only the copy in the report waits until the runs are over.
    Histogram().Clear();
    Histogram().Add(FormatTabbed("%s|%s|%s", {"Generation", "Successrate", "Hits"}));
    // Takes the old section away before a new one is appended below; otherwise each call after the
    // runs would add another.
    CutHistogramSection(running);
    if (FRunsCompleted > 0) {
        std::vector<std::string> rows;
        int sum = 0;
        const int generations = GenerationsToRun();
        // The rows are FormatTabbed("%d|%f|%f", {g, Percent(sum), Percent(wins)}); the few
        // counts that occur are formatted once each.
        std::vector<std::string> percentTexts;
        // Keyed by the count of wins: with 3 wins of 7 runs the text is made once, however many
        // generations repeat it. An empty string marks a count not formatted yet. The reference
        // holds only until the next call, which may resize the list, so each result is appended at
        // once.
        auto percentText = [&](int count) -> const std::string& {
            const auto at = static_cast<size_t>(count);
            if (at >= percentTexts.size())
                percentTexts.resize(at + 1);
            if (percentTexts[at].empty())
                percentTexts[at] = Format("%f", {Percent(count, FRunsCompleted)});
            return percentTexts[at];
        };
        for (int64_t g = 0; g <= generations; ++g) {
            const int wins = WinsAt(static_cast<int>(g));
            sum += wins;
            // A negative count cannot serve as an index into the cached texts, so such a row is
            // formatted directly.
            if (sum < 0 || wins < 0) {
                rows.push_back(FormatTabbed(
                    "%d|%f|%f", {g, Percent(sum, FRunsCompleted), Percent(wins, FRunsCompleted)}));
                continue;
            }
            std::string row = std::to_string(g);
            row += '\t';
            row += percentText(sum);
            row += '\t';
            row += percentText(wins);
            rows.push_back(std::move(row));
        }
        Histogram().AddLines(rows);
        // Stays inside the test for completed runs, because the success rate divides by their
        // number.
        UpdateSummaryLines();
    }
    // Without a report (no series was ever begun) there is no table for a section to follow.
    if (!running && History().Count() > 0) {
        // The empty first line is the mark by which CutHistogramSection finds where the section
        // begins; without it the old section could not be cut off cleanly.
        std::vector<std::string> section{"", Format("Total runs : %d", {FRunsCompleted}), "", "Histogram",
                                         "---------------"};
        // Copied from the histogram just built, header included, so the report and the histogram
        // show the same rows.
        const std::vector<std::string> histogram = Histogram().ToVector();
        section.insert(section.end(), histogram.begin(), histogram.end());
        History().AddLines(section);
    }
}

} // namespace cladogen
