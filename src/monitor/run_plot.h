// The charts of a run as one SVG: best and average fitness, size of the best and average size,
// and living species by generation, and the series' success rate.
#pragma once

#include "monitor/fitness_monitor.h"

#include <string>
#include <vector>

namespace cladogen {

class TNEATPopulation;

class TRunPlot {
public:
    // Adds the generation just evaluated; generation 0 starts the curves of a new run.
    void GenerationDone(const TNEATPopulation& Population);
    // The same from the figures of a --history row, for the generations before a resume.
    void Add(int Generation, double Best, double Average, double SizeOfBest, double AverageSize, double LivingSpecies);
    int Generations() const { return static_cast<int>(best_.size()); }
    // The document, under Title, with the success rate by generation in percent (as
    // TFitnessMonitor::CumulativeSuccess gives it) over Runs finished runs.
    std::string Svg(const std::string& Title, const std::vector<TChartPoint>& Success, int Runs) const;

private:
    std::vector<TChartPoint> best_;
    std::vector<TChartPoint> average_;
    std::vector<TChartPoint> bestSize_;
    std::vector<TChartPoint> averageSize_;
    std::vector<TChartPoint> species_;
};

} // namespace cladogen
