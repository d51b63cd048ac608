/*
 * Drives the line containers through edits by index, whole-text replacement, echoing to a stream
 * and a failed save. Bad indices throw, while a save that cannot be done returns false.
 */
#include "core/errors.h"
#include "core/lines.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace cladogen;

namespace {

TEST(Lines, EditsByIndex)
{
    TVectorLines lines;
    lines.Add("a");
    lines.Add("b");
    lines.Add("c");
    lines.Set(1, "B");
    lines.Delete(0);
    EXPECT_EQ(lines.Count(), 2);
    EXPECT_EQ(lines.Get(0), "B");
    EXPECT_EQ(lines.Text(), "B\nc\n");
    EXPECT_THROW(lines.Get(2), EAssertionFailed);
    EXPECT_THROW(lines.Delete(-1), EAssertionFailed);
    lines.SetText("x\r\ny");
    EXPECT_EQ(lines.ToVector(), (std::vector<std::string>{"x", "y"}));
    lines.AddLines({"p", "q", "r"});
    // Keeps the lines below index 3, so x, y, p, q, r becomes x, y, p. An index of 4 is then
    // beyond the end and throws.
    lines.DeleteFrom(3);
    EXPECT_EQ(lines.ToVector(), (std::vector<std::string>{"x", "y", "p"}));
    EXPECT_THROW(lines.DeleteFrom(4), EAssertionFailed);
    lines.Clear();
    EXPECT_EQ(lines.Count(), 0);
}

TEST(Lines, StreamLinesEchoEveryAddedLine)
{
    std::ostringstream out;
    TStreamLines lines(out);
    lines.Add("first");
    lines.AddLines({"second", "third"});
    EXPECT_EQ(out.str(), "first\nsecond\nthird\n");
    EXPECT_EQ(lines.Count(), 3);
}

TEST(Lines, SaveToAnUnwritablePathReportsFailure)
{
    TVectorLines lines;
    lines.Add("x");
    EXPECT_FALSE(lines.SaveToFile("/nonexistent-folder/report.txt"));
}

} // namespace
