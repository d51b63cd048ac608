// Line charts as one SVG document, for pictures of a run made without a window.
#pragma once

#include "monitor/fitness_monitor.h"

#include <string>
#include <vector>

namespace cladogen {

struct TChartSeries {
    std::string Name; // the legend's text
    std::string Color; // an SVG colour, "#1f77b4"
    std::vector<TChartPoint> Points;
};

struct TChart {
    std::string Title;
    std::string XTitle;
    std::string YTitle;
    std::vector<TChartSeries> Series;
    // The y axis starts at 0 (counts, sizes, rates) rather than at the smallest value.
    bool FromZero = true;
    // The y axis ends at least here (100 for a rate in percent); none when 0.
    double YMaximum = 0;
};

// The charts one below the other under a title: each with axes, ticks at round values, axis
// titles and a legend; a chart without points says so. Non-finite values are left out.
std::string ChartsSvg(const std::string& Title, const std::vector<TChart>& Charts);

} // namespace cladogen
