/*
 * Builds an SVG document by joining strings: a frame with the title, then one panel of fixed
 * height per chart. In a panel, a first pass over the points finds the data range, which is
 * widened to round ends, and two small functions then map data values to pixels for ticks and
 * curves alike. SVG's y grows downwards, so the bottom of the plot area has the larger y. Later
 * elements paint over earlier ones, which is why the background and the grid come before the
 * curves.
 */
#include "monitor/chart_svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace cladogen {

namespace {

// All sizes are in pixels. What the margins leave for the plot area is 720 - 80 - 170 = 470 wide
// and 260 - 30 - 50 = 180 high.
constexpr double Width = 720;
constexpr double ChartHeight = 260;
constexpr double TitleHeight = 40;
constexpr double Left = 80; // room for the y ticks and title
constexpr double Right = 170; // room for the legend
constexpr double Top = 30; // the chart's title
constexpr double Bottom = 50; // the x ticks and title

std::string Number(double value)
{
    // Six significant digits: 1234567 becomes 1.23457e+06. to_chars ignores the locale, so the
    // decimal sign is a point, as SVG needs, and it writes no terminating zero, so result.ptr
    // marks the end.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, result.ptr);
}

std::string Escaped(const std::string& text)
{
    std::string escaped;
    // Works character by character, so the ampersand of an inserted entity is not escaped again.
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string Text(double x, double y, const std::string& text, const std::string& attributes = {})
{
    // Only the text is escaped. The attributes go in as given and must start with a blank, unlike
    // those of Line, which adds one itself.
    return "<text x=\"" + Number(x) + "\" y=\"" + Number(y) + "\"" + attributes + ">" + Escaped(text) + "</text>\n";
}

std::string Line(double x1, double y1, double x2, double y2, const std::string& attributes)
{
    return "<line x1=\"" + Number(x1) + "\" y1=\"" + Number(y1) + "\" x2=\"" + Number(x2) + "\" y2=\"" + Number(y2) +
           "\" " + attributes + "/>\n";
}

// A round step that cuts the range into about five parts: 1, 2 or 5 times a power of ten.
double TickStep(double range)
{
    // The range must be above 0, since it goes through a logarithm; MakeAxis sees to that. A range
    // of 12 gives raw 2.4, power 1 and step 5; a range of 40 gives raw 8, beyond all three
    // factors, and so step 10.
    const double raw = range / 5;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0})
        if (raw <= factor * power)
            return factor * power;
    return 10 * power;
}

struct TAxis {
    double Low = 0;
    double High = 1;
    double Step = 0.2;
};

// Round ends around the values, so that the ticks fall on the ends.
TAxis MakeAxis(double low, double high)
{
    // A flat curve gets room around it; at 0, above it only.
    if (!(high > low)) {
        // With every value at 50 the pad is 5 and the range 45 to 55, which rounds out to 44 to 56
        // in steps of 2. The absolute value keeps the pad positive for negative values, and all
        // zeros give 0 to 1.
        const double pad = std::fabs(low) * 0.1;
        low = low == 0 ? 0 : low - pad;
        high = high == 0 ? 1 : high + pad;
    }
    TAxis axis;
    axis.Step = TickStep(high - low);
    // Rounds outwards, so no value falls outside: 3 to 47 gets step 10 and the axis 0 to 50.
    axis.Low = std::floor(low / axis.Step) * axis.Step;
    axis.High = std::ceil(high / axis.Step) * axis.Step;
    return axis;
}

std::string ChartSvg(const TChart& chart, double top)
{
    std::string svg = "<g>\n";
    const double x0 = Left;
    const double x1 = Width - Right;
    const double y0 = top + ChartHeight - Bottom; // the x axis
    const double y1 = top + Top; // the top of the plot area
    svg += Text(Width / 2, top + 20, chart.Title, " text-anchor=\"middle\" font-size=\"15\" font-weight=\"bold\"");

    // The ends start the wrong way round, so the first finite point sets all four, and xLow above
    // xHigh afterwards means there was none.
    double xLow = INFINITY, xHigh = -INFINITY, yLow = INFINITY, yHigh = -INFINITY;
    for (const auto& series : chart.Series)
        for (const auto& point : series.Points)
            if (std::isfinite(point.X) && std::isfinite(point.Y)) {
                xLow = std::min(xLow, point.X);
                xHigh = std::max(xHigh, point.X);
                yLow = std::min(yLow, point.Y);
                yHigh = std::max(yHigh, point.Y);
            }
    svg += "<rect x=\"" + Number(x0) + "\" y=\"" + Number(y1) + "\" width=\"" + Number(x1 - x0) + "\" height=\"" +
           Number(y0 - y1) + "\" fill=\"#fbfbfb\" stroke=\"#808080\"/>\n";
    // Must return before the axes are made: infinite ends give no usable step. The frame and the
    // chart's title are already written.
    if (xLow > xHigh) {
        svg += Text((x0 + x1) / 2, (y0 + y1) / 2, "no data yet", " text-anchor=\"middle\" fill=\"#808080\"");
        return svg + "</g>\n";
    }
    // Takes the smaller of the two, so negative values still get their room below 0.
    if (chart.FromZero)
        yLow = std::min(yLow, 0.0);
    yHigh = std::max(yHigh, chart.YMaximum);
    // 0 is part of the x range even when the first point lies further right.
    const TAxis xAxis = MakeAxis(std::min(xLow, 0.0), xHigh);
    const TAxis yAxis = MakeAxis(yLow, yHigh);
    // On an x axis from 0 to 50, 25 lands at 80 + 0.5 * 470 = 315. sy subtracts instead, because
    // larger values belong higher up.
    const auto sx = [&](double x) { return x0 + (x - xAxis.Low) / (xAxis.High - xAxis.Low) * (x1 - x0); };
    const auto sy = [&](double y) { return y0 - (y - yAxis.Low) / (yAxis.High - yAxis.Low) * (y0 - y1); };

    // Ticks and grid lines, on whole pixels (between two, a line shows bolder than its
    // neighbours); the count guards against a step lost in rounding.
    for (int i = 0; i <= 20; ++i) {
        // Multiplies rather than adding the step repeatedly, so rounding errors do not pile up.
        // The half step of tolerance below keeps the last tick when it comes out slightly above
        // High.
        const double x = xAxis.Low + i * xAxis.Step;
        if (x > xAxis.High + xAxis.Step / 2)
            break;
        const double at = std::round(sx(x));
        svg += Line(at, y0, at, y0 + 5, "stroke=\"#000000\"");
        svg += Line(at, y0, at, y1, "stroke=\"#e0e0e0\"");
        // A tick meant to be 0 can come out as a tiny remainder such as 1e-17; anything below a
        // millionth of the step is labelled 0.
        svg += Text(sx(x), y0 + 18, Number(std::fabs(x) < xAxis.Step / 1e6 ? 0 : x),
                    " text-anchor=\"middle\" font-size=\"11\"");
    }
    for (int i = 0; i <= 20; ++i) {
        const double y = yAxis.Low + i * yAxis.Step;
        if (y > yAxis.High + yAxis.Step / 2)
            break;
        const double at = std::round(sy(y));
        svg += Line(x0 - 5, at, x0, at, "stroke=\"#000000\"");
        svg += Line(x0, at, x1, at, "stroke=\"#e0e0e0\"");
        // The y of a text is its baseline, so 4 pixels more centre the label on its tick.
        svg += Text(x0 - 8, sy(y) + 4, Number(std::fabs(y) < yAxis.Step / 1e6 ? 0 : y),
                    " text-anchor=\"end\" font-size=\"11\"");
    }
    svg += Line(x0, y0, x1, y0, "stroke=\"#000000\"");
    svg += Line(x0, y0, x0, y1, "stroke=\"#000000\"");
    svg += Text((x0 + x1) / 2, y0 + 38, chart.XTitle, " text-anchor=\"middle\" font-size=\"12\"");
    // Above the y axis, level: every viewer shows it, and it reads without turning the head.
    svg += Text(8, y1 - 10, chart.YTitle, " font-size=\"12\"");

    int entry = 0;
    for (const auto& series : chart.Series) {
        // A non-finite point is skipped without breaking the line: its neighbours are joined
        // directly.
        std::string points;
        for (const auto& point : series.Points)
            if (std::isfinite(point.X) && std::isfinite(point.Y))
                points += (points.empty() ? "" : " ") + Number(sx(point.X)) + "," + Number(sy(point.Y));
        svg += "<polyline fill=\"none\" stroke=\"" + series.Color + "\" stroke-width=\"2\" points=\"" + points +
               "\"><title>" + Escaped(series.Name) + "</title></polyline>\n";
        // A single point would draw nothing as a line.
        if (series.Points.size() == 1 && !points.empty())
            svg += "<circle cx=\"" + Number(sx(series.Points[0].X)) + "\" cy=\"" + Number(sy(series.Points[0].Y)) +
                   "\" r=\"3\" fill=\"" + series.Color + "\"/>\n";
        // Legend rows are 20 pixels apart, one for each series, even one without a finite point.
        // The colour sample is drawn 4 pixels above the baseline, level with the middle of the
        // text.
        const double ly = y1 + 14 + entry * 20;
        svg += Line(x1 + 15, ly - 4, x1 + 40, ly - 4, "stroke=\"" + series.Color + "\" stroke-width=\"3\"");
        svg += Text(x1 + 46, ly, series.Name, " font-size=\"12\"");
        ++entry;
    }
    return svg + "</g>\n";
}

} // namespace

std::string ChartsSvg(const std::string& Title, const std::vector<TChart>& Charts)
{
    // Two charts give 40 + 2 * 260 = 560 pixels; without charts only the title strip remains.
    const double height = TitleHeight + ChartHeight * static_cast<double>(Charts.size());
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      Number(Width) + "\" height=\"" + Number(height) + "\" viewBox=\"0 0 " + Number(Width) + " " +
                      Number(height) + "\" font-family=\"sans-serif\">\n";
    // SVG has no background of its own, so this comes first; placed later it would cover what is
    // already drawn.
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += Text(Width / 2, 26, Title, " text-anchor=\"middle\" font-size=\"18\" font-weight=\"bold\"");
    for (size_t i = 0; i < Charts.size(); ++i)
        svg += ChartSvg(Charts[i], TitleHeight + ChartHeight * static_cast<double>(i));
    return svg + "</svg>\n";
}

} // namespace cladogen
