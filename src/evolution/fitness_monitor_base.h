// What the population knows of its monitor: five operations, each empty here, plus the run
// statistics the concrete monitors keep. Which monitor a population gets is up to the factory in
// monitor_factory.h.
#pragma once

#include <vector>

namespace cladogen {

class TGenotype;
class TNEATPopulation;
class TStateIO;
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
    // have. Restoring fails with EStateError. Both run DescribeState, the one description of
    // that state; a derived monitor describes its own after calling the base's.
    virtual void SaveState(TStateWriter& Writer) const;
    virtual void RestoreState(TStateReader& Reader);

protected:
    virtual void DescribeState(TStateIO& IO);
};

} // namespace cladogen
