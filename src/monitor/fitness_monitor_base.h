// What the population knows of its monitor: five operations, each empty here, plus the run
// statistics the concrete monitors keep. The population obtains its monitor through a factory
// hook, so the core builds without any window code.
#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace cladogen {

class TGenotype;
class TNEATPopulation;
class TStateReader;
class TStateWriter;

class TfrmFitnessMonitorBase {
public:
    virtual ~TfrmFitnessMonitorBase() = default;

    double FTargetFitness = 0;
    TNEATPopulation* Population = nullptr;
    std::vector<int> FWinGenerations;  // runs won at each generation index 0 .. GenerationsToRun
    int FRunsCompleted = 0;
    int FHits = 0;
    int FTotalWinGenerations = 0;

    virtual void SetTargetFitness(double Value) { FTargetFitness = Value; }
    virtual void SetRunning(bool /*Value*/) {}
    virtual void ResetStatistics() {}
    virtual void GenerationDone() {}
    virtual void ShowChampion(TGenotype& /*Genotype*/) {}

    // Makes the monitor visible; a window shows itself, a headless monitor has nothing to show.
    virtual void Show() {}

    // The statistics and whatever else a resumed series needs to go on as the saved one would
    // have; a derived monitor adds its own after these. Restoring fails with EStateError.
    virtual void SaveState(TStateWriter& Writer) const;
    virtual void RestoreState(TStateReader& Reader);
};

using TFitnessMonitorFactory = std::function<std::unique_ptr<TfrmFitnessMonitorBase>(TNEATPopulation& Owner)>;

// The monitor a population creates from now on; an empty factory restores the default, the core
// TFitnessMonitor (statistics and report without a display), which headless runs print.
void SetFitnessMonitorFactory(TFitnessMonitorFactory factory);
std::unique_ptr<TfrmFitnessMonitorBase> CreateRegisteredFitnessMonitor(TNEATPopulation& Owner);
// The monitor of a build without windows: statistics and report, no display.
std::unique_ptr<TfrmFitnessMonitorBase> CreateDefaultFitnessMonitor(TNEATPopulation& Owner);

} // namespace cladogen
