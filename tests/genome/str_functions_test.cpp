/*
 * Pins down the small text helpers with tables of inputs and exact results, mainly their behaviour
 * at the edges.
 */
#include "genome/str_functions.h"

#include <gtest/gtest.h>

namespace cladogen {
namespace {

TEST(StrFunctionsTest, TextBeforeAndAfterSplitAtTheFirstSeparator)
{
    struct Case {
        const char* separator;
        const char* text;
        const char* before;
        const char* after;
    };
    // A separator that does not occur gives two empty strings, not the whole text, and an empty
    // separator counts as not occurring. Later separators stay in the second part, as in "1 2".
    const Case cases[] = {
        {" ", "node 12", "node", "12"},
        {" ", "node", "", ""},
        {" ", "gene 1 2", "gene", "1 2"},
        {" ", " lead", "", "lead"},
        {" ", "trail ", "trail", ""},
        {"->", "4 -> 3", "4 ", " 3"},
        {"", "text", "", ""},
        {" ", "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextBefore(c.separator, c.text), c.before) << '"' << c.text << '"';
        EXPECT_EQ(TextAfter(c.separator, c.text), c.after) << '"' << c.text << '"';
    }
}

TEST(StrFunctionsTest, LeftAndRightStrClampTheCount)
{
    EXPECT_EQ(LeftStr("Genotype", 4), "Geno");
    EXPECT_EQ(RightStr("Genotype", 4), "type");
    EXPECT_EQ(LeftStr("abc", 10), "abc");
    EXPECT_EQ(RightStr("abc", 10), "abc");
    // A count of zero or below gives an empty string, and one beyond the length gives the whole
    // text.
    EXPECT_EQ(LeftStr("abc", 0), "");
    EXPECT_EQ(RightStr("abc", -2), "");
}

TEST(StrFunctionsTest, PickStrAndFormatTabbed)
{
    EXPECT_EQ(PickStr(true, "yes", "no"), "yes");
    EXPECT_EQ(PickStr(false, "yes", "no"), "no");
    // The bar becomes a tab in the finished text, including the one inside the argument "a|b".
    EXPECT_EQ(FormatTabbed("%d|%s|%f", {3, "a|b", 0.5}), "3\ta\tb\t0.50");
}

} // namespace
} // namespace cladogen
