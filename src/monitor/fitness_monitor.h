// The fitness monitor's logic: run statistics over a series of runs, the report with its
// settings block, one row per finished run and the histogram of win generations, and the
// champion's picture and listing. Headless runs use it as it is; the window derives from it and
// puts the display hooks on screen.
#pragma once

#include "core/canvas.h"
#include "core/lines.h"
#include "evolution/fitness_monitor_base.h"

#include <array>
#include <string>
#include <vector>

namespace cladogen {

enum class TMonitorLabel {
    Runs,
    Hits,
    HitPercentage,
    Generation,
    AvgWinGeneration,
    SpeciesCount,
    MinRelatedness,
    PopulationSize,
    AverageEvalsPerWin,
};
constexpr int MonitorLabelCount = 9;

struct TChartPoint {
    double X = 0;
    double Y = 0;
    bool operator==(const TChartPoint&) const = default;
};

// One genotype of the fitness spread: its fitness, in its species' colour when it has one.
struct TSpreadPoint {
    double Fitness = 0;
    bool HasColor = false;
    TColor Color = 0;
};

// The current generation's genotypes in list order.
std::vector<TSpreadPoint> FitnessSpreadPoints(const TNEATPopulation& Population);

// Said of a run won in generation 0, before anything evolved: the target is then most likely
// the default one, never set for the problem. The report has it below the run's row.
std::string EarlyWinHint(const TNEATPopulation& Population);

class TFitnessMonitor : public TfrmFitnessMonitorBase {
public:
    TFitnessMonitor();

    void SetTargetFitness(double Value) override;
    void SetRunning(bool Value) override;
    void ResetStatistics() override;
    void GenerationDone() override;
    // Draws the genotype on ChampionCanvas and lists it in ChampionListing, where they are set.
    void ShowChampion(TGenotype& Genotype) override;

    // Builds the histogram, updates the report's summary lines and, unless a run is in
    // progress, replaces the histogram section at the end of the report.
    void CreateHistogram();

    TLines& History() { return *history_; }
    const TLines& History() const { return *history_; }
    TLines& Histogram() { return *histogram_; }
    const TLines& Histogram() const { return *histogram_; }
    const std::string& LabelText(TMonitorLabel Label) const { return labels_[static_cast<size_t>(Label)]; }
    // The generation range of the per-generation curves (the x axis), 65 until the first
    // generation arrives.
    int GenerationAxisMaximum() const { return generationAxisMaximum_; }
    // Cumulative success rate in percent by generation; empty before the first finished run.
    const std::vector<TChartPoint>& CumulativeSuccess() const { return cumulativeSuccess_; }
    int CumulativeSuccessAxisMaximum() const { return cumulativeAxisMaximum_; }

    TCanvas* ChampionCanvas = nullptr;  // not owned
    TLines* ChampionListing = nullptr;  // not owned
    bool ShowNodeNumbers = false;
    bool ShowConnectNumbers = false;
    bool ShowValues = false;

protected:
    // Keeps the report and the histogram in these lines from now on (not owned; they must
    // outlive the monitor).
    void BindLines(TLines& HistoryLines, TLines& HistogramLines);

    // The text of the "Started" line.
    virtual std::string DateTimeText() const;

    // Display hooks; the core monitor has no display.
    virtual void LabelChanged(TMonitorLabel /*Label*/, const std::string& /*Text*/) {}
    virtual void RunningChanged(bool /*Value*/) {}
    virtual void TargetFitnessChanged(double /*Value*/) {}
    virtual void GenerationCurvesCleared() {}
    virtual void GenerationAxisChanged(int /*Maximum*/) {}
    virtual void GenerationPointsAdded(int /*Generation*/, double /*BestFitness*/, double /*AverageFitness*/,
                                       double /*SizeOfBest*/, double /*AverageSize*/)
    {
    }
    // CumulativeSuccess and its axis maximum have changed.
    virtual void CumulativeSuccessChanged() {}
    // Whether the fitness spread is on screen; only then is it rebuilt every generation.
    virtual bool FitnessSpreadShowing() const { return false; }
    virtual void ShowFitnessSpread() {}

protected:
    // Adds the report, the histogram, the labels and the curves' axes to the statistics.
    void DescribeState(TStateIO& IO) override;

private:
    void SetLabel(TMonitorLabel Label, const std::string& Text);
    void AddReportLine(const std::string& Line);
    void WriteSettings();
    void UpdateCumulativeSuccess();
    // The labels of the whole series: runs, hits, hit rate and the averages over the wins.
    void ShowSeriesFigures();
    void CutHistogramSection(bool Running);
    void UpdateSummaryLines();
    int GenerationsToRun() const;
    int WinsAt(int Generation) const;

    TVectorLines ownHistory_;
    TVectorLines ownHistogram_;
    TLines* history_ = &ownHistory_;
    TLines* histogram_ = &ownHistogram_;
    std::array<std::string, MonitorLabelCount> labels_;
    int generationAxisMaximum_ = 65;
    int cumulativeAxisMaximum_ = 25;
    std::vector<TChartPoint> cumulativeSuccess_;
};

} // namespace cladogen
