#include "monitor/chart_svg.h"

#include <cmath>
#include <gtest/gtest.h>
#include <regex>

using namespace cladogen;

namespace {

int Count(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(ChartSvgTest, AxesLegendsAndTheOddCases)
{
    TChart flat{"Flat <zero> & co", "generation", "value", {{"zeros", "#000000", {{0, 0}, {1, 0}, {2, 0}}}}};
    TChart gaps{"Gaps",
                "x",
                "y",
                {{"a \"b\"", "#ff0000", {{0, 1}, {1, NAN}, {2, INFINITY}, {3, 4}}}, {"one", "#00ff00", {{5, 2}}}}};
    TChart empty{"Empty", "x", "y", {{"nothing", "#0000ff", {}}}};
    const std::string svg = ChartsSvg("All", {flat, gaps, empty});
    EXPECT_EQ(Count(svg, "<svg "), 1);
    EXPECT_NE(svg.find("height=\"820\""), std::string::npos) << "a title and three charts";
    // Text is escaped, so the document stays well formed.
    EXPECT_NE(svg.find(">Flat &lt;zero&gt; &amp; co<"), std::string::npos);
    EXPECT_NE(svg.find(">a &quot;b&quot;<"), std::string::npos);
    // A flat curve at 0 gets an axis from 0 to 1 with round ticks.
    EXPECT_NE(svg.find(">0.2<"), std::string::npos);
    EXPECT_NE(svg.find(">1<"), std::string::npos);
    // Non-finite points are left out; a single point is drawn as a dot.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(svg, match, std::regex("points=\"([^\"]*)\"><title>a &quot;b&quot;</title>")));
    EXPECT_EQ(Count(match[1], ","), 2);
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    EXPECT_EQ(svg.find("inf"), std::string::npos);
    EXPECT_EQ(Count(svg, "<circle "), 1);
    EXPECT_EQ(Count(svg, ">no data yet<"), 1);
}

} // namespace
