/*
 * Draws shapes on a canvas and looks for their markup in the SVG text, then saves that text and
 * reads it back. Each shape takes the pen and brush as they stand at its call, so the order of
 * settings and shapes matters.
 */
#include "monitor/svg_canvas.h"

#include "core/host.h"

#include <unistd.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

using namespace cladogen;
using testing::HasSubstr;

TEST(SvgCanvas, WritesShapesWithTheirPenAndBrush)
{
    TSvgCanvas canvas(401, 321);
    // No brush is set before this call, so the expected #FFFFFF is the starting colour.
    canvas.FillRect(canvas.ClipRect());
    canvas.Pen.Color = clRed;
    canvas.Pen.Width = 3;
    canvas.MoveTo(120, 20);
    canvas.LineTo(220, 220);
    canvas.Pen.Color = clBlack;
    canvas.Pen.Width = 1;
    canvas.Brush.Color = clBlue;
    // The corners become a centre and radii: (115 + 125) / 2 = 120 and (125 - 115) / 2 = 5.
    canvas.Ellipse(115, 15, 125, 25);
    canvas.Brush.Style = TBrushStyle::bsClear;
    // Also given by corners: 4 - 1 = 3 wide and 8 - 2 = 6 high.
    canvas.Rectangle(1, 2, 4, 8);
    canvas.TextOut(10, 20, "a<b & \"c\"");
    const std::string svg = canvas.Svg();
    EXPECT_THAT(svg, HasSubstr("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"401\" height=\"321\""));
    EXPECT_THAT(svg, HasSubstr("<rect x=\"0\" y=\"0\" width=\"401\" height=\"321\" fill=\"#FFFFFF\"/>"));
    EXPECT_THAT(svg, HasSubstr("<line x1=\"120\" y1=\"20\" x2=\"220\" y2=\"220\" stroke=\"#FF0000\" stroke-width=\"3\"/>"));
    EXPECT_THAT(svg, HasSubstr("<ellipse cx=\"120\" cy=\"20\" rx=\"5\" ry=\"5\" fill=\"#0000FF\" stroke=\"#000000\""));
    EXPECT_THAT(svg, HasSubstr("<rect x=\"1\" y=\"2\" width=\"3\" height=\"6\" fill=\"none\""));
    EXPECT_THAT(svg, HasSubstr(">a&lt;b &amp; &quot;c&quot;</text>"));
    EXPECT_THAT(svg, testing::EndsWith("</svg>\n"));
}

TEST(SvgCanvas, SavesToAFileAndReportsAFailedSave)
{
    TSvgCanvas canvas(10, 10);
    canvas.Ellipse(0, 0, 3, 3);  // a half-pixel radius
    // The process id keeps test runs at the same time off each other's file.
    const auto path = std::filesystem::temp_directory_path() / ("cladogen_svg_canvas_test_" + std::to_string(::getpid()) + ".svg");
    ASSERT_TRUE(canvas.SaveToFile(path.string()));
    std::vector<std::string> lines;
    ASSERT_TRUE(Host().ReadLines(path.string(), lines));
    std::filesystem::remove(path);
    EXPECT_EQ(lines, SplitLines(canvas.Svg()));
    EXPECT_THAT(canvas.Svg(), HasSubstr("rx=\"1.5\""));
    EXPECT_FALSE(canvas.SaveToFile("/nonexistent-dir/picture.svg"));
}
