/*
 * Checks the text that Format, FormatTabbed, FormatFixed and ClippedText make, by comparing whole
 * strings, and that a template which doesn't fit its values throws EAssertionFailed. The tests
 * call these functions directly and share one thing, the process-wide decimal separator. The last
 * test changes it and has to put the dot back, since the numbers expected elsewhere are written
 * with one.
 */
#include "core/errors.h"
#include "core/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace cladogen;

namespace {


TEST(Format, Templates)
{
    EXPECT_EQ(Format("%d runs", {42}), "42 runs");
    EXPECT_EQ(Format("%d", {-7}), "-7");
    EXPECT_EQ(Format("[%s]", {"text"}), "[text]");
    // With no precision given, %f rounds to two decimals, so 0.666... becomes 0.67.
    EXPECT_EQ(Format("%f", {2.0 / 3.0}), "0.67");
    EXPECT_EQ(Format("%f", {-1.0}), "-1.00");
    EXPECT_EQ(Format("%3.4f", {1.5}), "1.5000");
    EXPECT_EQ(Format("%8.2f|", {3.14159}), "    3.14|");
    EXPECT_EQ(Format("%-8.2f|", {3.14159}), "3.14    |");
    EXPECT_EQ(Format("%-1.02f", {0.5}), "0.50");
    EXPECT_EQ(Format("%0.5f", {0.1}), "0.10000");
    // A width is a minimum: 99.95 rounds to 100.0, whose five characters are kept although the
    // width is two.
    EXPECT_EQ(Format("%2.1f", {99.95}), "100.0");
    EXPECT_EQ(Format("%5d|%-5d|", {12, 34}), "   12|34   |");
    EXPECT_EQ(Format("100%%"), "100%");
    EXPECT_EQ(Format("%f", {3}), "3.00");  // an integer where a number is asked for
}

TEST(Format, NotANumberAndInfinity)
{
    EXPECT_EQ(Format("%f", {std::numeric_limits<double>::quiet_NaN()}), "NAN");
    EXPECT_EQ(Format("%f", {-std::numeric_limits<double>::infinity()}), "-INF");
}

TEST(Format, MismatchedTemplateFails)
{
    EXPECT_THROW(Format("%d", {"text"}), EAssertionFailed);
    EXPECT_THROW(Format("%s", {1}), EAssertionFailed);
    EXPECT_THROW(Format("%d %d", {1}), EAssertionFailed);
    EXPECT_THROW(Format("%q", {1}), EAssertionFailed);
    EXPECT_THROW(Format("50%"), EAssertionFailed);
}

TEST(Format, TabbedReplacesEveryBar)
{
    // The bar that comes in with the value "a|b" becomes a tab just like those of the template.
    EXPECT_EQ(FormatTabbed("%d|%s|%f", {1, "a|b", 2.5}), "1\ta\tb\t2.50");
}

// A bad value is quoted whole up to 80 characters; a longer one is cut to 77 whole characters
// and names its length, so that a huge value gives a short message.
TEST(Format, ClippedTextKeepsMessagesShort)
{
    EXPECT_EQ(ClippedText(""), "");
    EXPECT_EQ(ClippedText(std::string(80, 'a')), std::string(80, 'a'));
    EXPECT_EQ(ClippedText(std::string(81, 'a')), std::string(77, 'a') + "... (81 characters)");
    EXPECT_EQ(ClippedText(std::string(1000000, 'a')), std::string(77, 'a') + "... (1000000 characters)");
    // Characters of two bytes count once, and none is cut in half.
    std::string wide;
    for (int i = 0; i < 80; ++i)
        wide += "\xC3\xA9";
    EXPECT_EQ(ClippedText(wide), wide);
    const std::string cut = ClippedText(wide + "x");
    // The cut keeps 77 characters of two bytes, which is 154 bytes; the 80 wide characters and the
    // x make 81.
    EXPECT_EQ(cut, wide.substr(0, 154) + "... (81 characters)");
}

TEST(DecimalSeparator, UsedForNumbersAndRestoredByTheDotScope)
{
    SetDecimalSeparator(',');
    EXPECT_EQ(Format("%f", {1.25}), "1,25");
    EXPECT_EQ(FormatFixed(-0.5, 3), "-0,500");
    try {
        TDotDecimalSeparator dot;
        EXPECT_EQ(Format("%f", {1.25}), "1.25");
        // Leaving by an exception checks that the comma comes back during unwinding too.
        throw std::runtime_error("leaves the scope");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(DecimalSeparator(), ',');
    EXPECT_EQ(Format("%d", {1000}), "1000");
    SetDecimalSeparator('.');
}

} // namespace
