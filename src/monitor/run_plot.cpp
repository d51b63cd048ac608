/*
 * Collects five figures per generation as curves against the generation number and renders them,
 * with a success curve from the caller, as four charts in one SVG. Both ways of adding a
 * generation end in Add, which extends all five curves together, so they stay equally long and the
 * length of one gives the number of generations.
 */
#include "monitor/run_plot.h"

#include "evolution/population.h"
#include "genome/genotype.h"
#include "monitor/chart_svg.h"

namespace cladogen {

void TRunPlot::GenerationDone(const TNEATPopulation& Population)
{
    const TGenotype* best = Population.BestIndividual;
    // Without a best individual the generation leaves no point in any curve.
    if (!best)
        return;
    Add(Population.Generation, best->Fitness, Population.AverageFitness(), best->Size(), Population.AverageSize(),
        Population.LivingSpeciesCount);
}

void TRunPlot::Add(int Generation, double Best, double Average, double SizeOfBest, double AverageSize,
                   double LivingSpecies)
{
    // Without this clearing, the points of a new run would follow those of the run before in the
    // same curves.
    if (Generation == 0)
        for (auto* curve : {&best_, &average_, &bestSize_, &averageSize_, &species_})
            curve->clear();
    const double g = Generation;
    best_.push_back({g, Best});
    average_.push_back({g, Average});
    bestSize_.push_back({g, SizeOfBest});
    averageSize_.push_back({g, AverageSize});
    species_.push_back({g, LivingSpecies});
}

std::string TRunPlot::Svg(const std::string& Title, const std::vector<TChartPoint>& Success, int Runs) const
{
    const std::string generation = "generation";
    std::vector<TChart> charts;
    charts.push_back(
        {"Fitness", generation, "fitness", {{"best", "#1f77b4", best_}, {"average", "#ff7f0e", average_}}});
    charts.push_back({"Size (nodes and enabled connections)",
                      generation,
                      "size",
                      {{"size of the best", "#2ca02c", bestSize_}, {"average size", "#9467bd", averageSize_}}});
    charts.push_back({"Living species", generation, "species", {{"living species", "#8c564b", species_}}});
    TChart success{"Success rate over " + std::to_string(Runs) + (Runs == 1 ? " finished run" : " finished runs"),
                   generation,
                   "runs won by then (%)",
                   {{"success rate", "#d62728", Success}}};
    // Success rates are percentages, so 100 is the most this axis needs.
    success.YMaximum = 100;
    charts.push_back(success);
    return ChartsSvg(Title, charts);
}

} // namespace cladogen
