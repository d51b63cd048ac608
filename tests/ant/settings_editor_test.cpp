/*
 * Checks how the text rows of the settings editor become numbers and how a bad row is refused. The
 * tests start from DefaultSettingRows, mostly with one value swapped by With, and hand the rows to
 * ReadSettingRows, which gives parsed values or fails with a message. The first test goes on
 * through ApplySettings into a real population; the others stop at the parsed values or compare
 * the whole message.
 */
#include "ant/settings_editor.h"
#include "core/format.h"
#include "evolution/population.h"
#include "test_support.h"

#include <string>

using namespace cladogen;

namespace {

// Leaves the other rows at their defaults, so a failure can come from the named row alone. A name
// that matches no row changes nothing, and the caller would then be testing the defaults.
TSettingRows With(const std::string& name, const std::string& value)
{
    TSettingRows rows = DefaultSettingRows();
    for (TSettingRow& row : rows)
        if (row.Name == name)
            row.Value = value;
    return rows;
}

TEST(SettingsEditorTest, DefaultRowsReadAndApply)
{
    const TSettingRows rows = DefaultSettingRows();
    // Asserted rather than expected, because the lines below index three rows.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].Name, "ActivationIterations");
    EXPECT_EQ(rows[1].Name, "PopulationSize");
    EXPECT_EQ(rows[2].Name, "MinSpeciesRelatedness");
    TNEATPopulation population;
    ApplySettings(population, ReadSettingRows(rows));
    EXPECT_EQ(population.ActivationIterations, 0);
    EXPECT_EQ(population.PopulationSize, 500);
    EXPECT_EQ(population.MinSpeciesRelatedness, 2.5);
}

// Both ends of the two whole-number ranges belong to the range. The threshold has no smallest
// value to test, so a small positive one stands for its lower side.
TEST(SettingsEditorTest, GoodValuesAtTheLimitsAndWithBlanks)
{
    EXPECT_EQ(ReadSettingRows(With("ActivationIterations", "-1")).ActivationIterations, -1);
    EXPECT_EQ(ReadSettingRows(With("ActivationIterations", "1000")).ActivationIterations, 1000);
    EXPECT_EQ(ReadSettingRows(With("PopulationSize", " 1\t")).PopulationSize, 1);
    EXPECT_EQ(ReadSettingRows(With("PopulationSize", "100000")).PopulationSize, 100000);
    EXPECT_EQ(ReadSettingRows(With("MinSpeciesRelatedness", "0.001")).MinSpeciesRelatedness, 0.001);
    EXPECT_EQ(ReadSettingRows(With("MinSpeciesRelatedness", "3")).MinSpeciesRelatedness, 3.0);
}

TEST(SettingsEditorTest, ThresholdUsesAPointWhateverTheLocale)
{
    // The separator outlives the test, so it is kept here and put back at the end for the tests
    // that follow.
    const char saved = DecimalSeparator();
    SetDecimalSeparator(',');
    EXPECT_EQ(ReadSettingRows(With("MinSpeciesRelatedness", "2.75")).MinSpeciesRelatedness, 2.75);
    EXPECT_FAILS_WITH(ReadSettingRows(With("MinSpeciesRelatedness", "2,75")),
                      "MinSpeciesRelatedness must be a number above 0 written with a point, such as 2.5, not \"2,75\".");
    // Still a comma after one good and one refused value: reading must not leave the separator
    // changed on either path.
    EXPECT_EQ(DecimalSeparator(), ',');
    SetDecimalSeparator(saved);
}

TEST(SettingsEditorTest, BadValuesNameTheirRow)
{
    const std::string population = "a whole number from 1 to 100000";
    const std::string iterations = "a whole number from -1 to 1000";
    const std::string threshold = "a number above 0 written with a point, such as 2.5";
    struct Case {
        std::string Name, Value, Message;
    };
    // The values fail in different ways: out of range, 20 digits that overflow 64 bits, a fraction
    // or exponent where a whole number is due, trailing text, and blanks, which count as empty.
    // The 200 nines show that a long value is quoted by its first 77 characters and its length.
    const Case cases[] = {
        {"PopulationSize", "-5", "PopulationSize must be " + population + ", not \"-5\"."},
        {"PopulationSize", "0", "PopulationSize must be " + population + ", not \"0\"."},
        {"PopulationSize", "1e99", "PopulationSize must be " + population + ", not \"1e99\"."},
        {"PopulationSize", "100001", "PopulationSize must be " + population + ", not \"100001\"."},
        {"PopulationSize", "99999999999999999999",
         "PopulationSize must be " + population + ", not \"99999999999999999999\"."},
        {"PopulationSize", "50.5", "PopulationSize must be " + population + ", not \"50.5\"."},
        {"PopulationSize", std::string(200, '9'),
         "PopulationSize must be " + population + ", not \"" + std::string(77, '9') + "... (200 characters)\"."},
        {"PopulationSize", "", "PopulationSize is empty; enter " + population + "."},
        {"PopulationSize", "  ", "PopulationSize is empty; enter " + population + "."},
        {"ActivationIterations", "-2", "ActivationIterations must be " + iterations + ", not \"-2\"."},
        {"ActivationIterations", "two", "ActivationIterations must be " + iterations + ", not \"two\"."},
        {"ActivationIterations", "", "ActivationIterations is empty; enter " + iterations + "."},
        {"MinSpeciesRelatedness", "abc", "MinSpeciesRelatedness must be " + threshold + ", not \"abc\"."},
        {"MinSpeciesRelatedness", "0", "MinSpeciesRelatedness must be " + threshold + ", not \"0\"."},
        {"MinSpeciesRelatedness", "-1.5", "MinSpeciesRelatedness must be " + threshold + ", not \"-1.5\"."},
        {"MinSpeciesRelatedness", "inf", "MinSpeciesRelatedness must be " + threshold + ", not \"inf\"."},
        {"MinSpeciesRelatedness", "nan", "MinSpeciesRelatedness must be " + threshold + ", not \"nan\"."},
        {"MinSpeciesRelatedness", "2.5x", "MinSpeciesRelatedness must be " + threshold + ", not \"2.5x\"."},
        {"MinSpeciesRelatedness", "", "MinSpeciesRelatedness is empty; enter " + threshold + "."},
    };
    for (const Case& c : cases)
        EXPECT_FAILS_WITH(ReadSettingRows(With(c.Name, c.Value)), c.Message);
}

TEST(SettingsEditorTest, AMissingRowIsNamed)
{
    TSettingRows rows = DefaultSettingRows();
    // Index 1 is PopulationSize, by the order the first test checks.
    rows.erase(rows.begin() + 1);
    EXPECT_FAILS_WITH(ReadSettingRows(rows), "The setting PopulationSize is missing.");
}

} // namespace
