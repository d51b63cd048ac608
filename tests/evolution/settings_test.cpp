/*
 * Pins down how a population's settings are set by name, shown, checked and stored as text.
 * ApplySetting puts a value in and SettingValue reads it back; the published defaults and the
 * listing are both checked against SettingValue. A refusal is a false result plus an exact
 * message, so the wording is part of what is tested, and StartRun throws with the same text that
 * CheckSettings gives. Each test builds its own populations, so no setting carries over from one
 * test to another.
 */
#include "core/errors.h"
#include "evolution/population.h"
#include "evolution/settings.h"
#include "genome/genotype.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

using namespace cladogen;

namespace {

TEST(Settings, EveryPublishedSettingByNameInAnyCase)
{
    TNEATPopulation population;
    // The count and both ends are fixed here, so a setting added, removed or moved to either end
    // needs this test updated as well.
    EXPECT_EQ(PublishedSettingNames().size(), 30u);
    EXPECT_EQ(PublishedSettingNames().front(), "PopulationSize");
    EXPECT_EQ(PublishedSettingNames().back(), "DoublePrecisionSigmoid");
    std::string error;
    EXPECT_TRUE(ApplySetting(population, "populationsize", "50", error));
    EXPECT_EQ(population.PopulationSize, 50);
    EXPECT_TRUE(ApplySetting(population, "TargetFitness", "15.5", error));
    EXPECT_EQ(population.TargetFitness, 15.5);
    EXPECT_TRUE(ApplySetting(population, "InitialWeightMagnitude", "0.3", error));
    // Compared with 0.3f because the field holds single precision; the double 0.3 is a different
    // number and would not match.
    EXPECT_EQ(population.InitialWeightMagnitude, 0.3f);
    EXPECT_TRUE(ApplySetting(population, "MutateCrossed", "FALSE", error));
    EXPECT_FALSE(population.MutateCrossed);
    EXPECT_TRUE(ApplySetting(population, "SelectionType", "stLocalTournament", error));
    EXPECT_EQ(population.SelectionType, stLocalTournament);
    // An enumeration takes its ordinal as well as its name: "0" selects stFitProp, the first of
    // the four values.
    EXPECT_TRUE(ApplySetting(population, "SelectionType", "0", error));
    EXPECT_EQ(population.SelectionType, stFitProp);
    EXPECT_TRUE(ApplySetting(population, "SpeciesFitnessMethod", "sfmHighestFitness", error));
    EXPECT_TRUE(ApplySetting(population, "SurvivalThreshold", "0.25", error));
    EXPECT_EQ(population.GetSurvivalThreshold(), 0.25);
    // Round trip over the full list: the text SettingValue gives must be accepted by ApplySetting,
    // or a shown value could not be typed back in.
    for (const auto& name : PublishedSettingNames()) {
        const std::string value = SettingValue(population, name);
        EXPECT_FALSE(value.empty()) << name;
        EXPECT_TRUE(ApplySetting(population, name, value, error)) << name << ": " << error;
    }
    // Set as "0" above, yet read back by name: output uses the enumerator's name whichever form
    // was put in.
    EXPECT_EQ(SettingValue(population, "SelectionType"), "stFitProp");
    EXPECT_EQ(SettingValue(population, "Bogus"), "");
}

TEST(Settings, DescriptionsNameEverySettingWithItsDefaultTypeAndRange)
{
    const TNEATPopulation fresh;
    // Stops the test here when the two lists differ in length, since the loop indexes both with
    // the same i.
    ASSERT_EQ(PublishedSettings().size(), PublishedSettingNames().size());
    for (size_t i = 0; i < PublishedSettings().size(); ++i) {
        const TSettingDescription& setting = PublishedSettings()[i];
        EXPECT_EQ(setting.Name, PublishedSettingNames()[i]);
        // The default in the description must equal what an untouched population reports, so a
        // default changed in only one of the two places fails here.
        EXPECT_EQ(setting.Default, SettingValue(fresh, setting.Name));
        EXPECT_FALSE(setting.Type.empty() || setting.Range.empty()) << setting.Name;
    }
    // Returns a copy, or a blank description for a name that is not published, so a missing
    // setting shows up below as a failed comparison.
    auto find = [](const std::string& name) {
        for (const auto& setting : PublishedSettings())
            if (setting.Name == name)
                return setting;
        return TSettingDescription{};
    };
    // Columns are name, report label, type and range text, with one or more settings for each
    // type. An empty label, as for MaxLinkWeight, is an allowed value.
    const std::vector<std::vector<std::string>> cases{
        {"PopulationSize", "Individuals", "integer", "1 to 1000000"},
        {"SelectionType", "SelectionType", "enumeration", "stFitProp, stSpecies, stTournament, stLocalTournament"},
        {"SurvivalThreshold", "Survival Threshold", "number", "above 0 and below 1"},
        {"AllowRecurrentLinks", "Allow Recurencies", "boolean", "true, false"},
        {"MaxLinkWeight", "", "single", "above 0"},
        {"ReproduceMutateRate", "ReproduceMutateRate", "number", "0 to 1"},
        {"WeightPeturbationFactor", "WeightPeturbationFactor", "single", "at least 0"},
    };
    for (const auto& expected : cases) {
        const TSettingDescription setting = find(expected[0]);
        EXPECT_EQ((std::vector<std::string>{setting.Name, setting.ReportLabel, setting.Type, setting.Range}),
                  expected);
    }
}

TEST(Settings, ListingAlignsAColumnPerFieldWithThePopulationsValue)
{
    // PopulationSize is moved off its default of 150 so that the listing can be seen to print this
    // population's value and not the default.
    TNEATPopulation population;
    population.PopulationSize = 42;
    const auto lines = SettingsListing(population);
    // One header line comes first, so the setting at index i stands on line i + 1.
    ASSERT_EQ(lines.size(), PublishedSettings().size() + 1);
    // Column positions are taken from the header, so the widths may change as long as the rows
    // stay aligned with it.
    const size_t valueColumn = lines.front().find("value");
    const size_t meaningColumn = lines.front().find("meaning");
    ASSERT_NE(valueColumn, std::string::npos);
    ASSERT_NE(meaningColumn, std::string::npos);
    // Cuts from the start of the value column to the next space, so it suits values that contain
    // no space themselves.
    const auto value = [&](const std::string& line) {
        return line.substr(valueColumn, line.find(' ', valueColumn) - valueColumn);
    };
    EXPECT_EQ(lines.front().find("--set name"), 0u);
    // rfind with position 0 tests for a prefix, and the trailing space in it makes sure the name
    // ends there.
    EXPECT_EQ(lines[1].rfind("PopulationSize ", 0), 0u);
    EXPECT_EQ(value(lines[1]), "42");
    EXPECT_EQ(lines[1].find("Individuals"), lines.front().find("report label"));
    EXPECT_EQ(value(lines.back()), SettingValue(population, PublishedSettings().back().Name));
    // Every setting says what it does.
    for (size_t i = 1; i < lines.size(); ++i) {
        // Demands at least 11 characters from the start of the meaning column on, so a row that
        // stops short of its description fails.
        EXPECT_GT(lines[i].size(), meaningColumn + 10) << lines[i];
        EXPECT_FALSE(PublishedSettings()[i - 1].Description.empty()) << PublishedSettings()[i - 1].Name;
    }
}

TEST(Settings, RefusedValuesChangeNothing)
{
    // Each case is name, value and full message. Whole numbers are tried as text, as a fraction,
    // empty and out of range; 2147483647 still fits a 32-bit int and is refused by the range
    // alone, while 2147483648 no longer fits. 1e99 is a valid double but beyond single precision,
    // so it gets the single-precision wording. A long value is cut: of 300 nines the first 77 are
    // kept, and with the three dots that makes 80 characters before the length is given.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"Bogus", "1", "Unknown setting \"Bogus\" (--list-settings lists them all)"},
        {"PopulatonSize", "1",
         "Unknown setting \"PopulatonSize\"; did you mean PopulationSize? (--list-settings lists them all)"},
        {"PopulationSize", "abc", "Bad value \"abc\" for PopulationSize: a whole number from 1 to 1000000 is expected"},
        {"PopulationSize", "0", "Bad value \"0\" for PopulationSize: a whole number from 1 to 1000000 is expected"},
        {"GenerationsToRun", "2147483647",
         "Bad value \"2147483647\" for GenerationsToRun: a whole number from 0 to 1000000 is expected"},
        {"SpeciesTargetCount", "2147483648",
         "Bad value \"2147483648\" for SpeciesTargetCount: a whole number from 0 to 1000000 is expected"},
        {"PopulationSize", "", "Bad value \"\" for PopulationSize: a whole number from 1 to 1000000 is expected"},
        {"PopulationSize", "1.5", "Bad value \"1.5\" for PopulationSize: a whole number from 1 to 1000000 is expected"},
        {"TargetFitness", "1,5",
         "Bad value \"1,5\" for TargetFitness: a number with \".\" as decimal separator is expected"},
        {"TargetFitness", "nan",
         "Bad value \"nan\" for TargetFitness: a number with \".\" as decimal separator is expected"},
        {"MaxLinkWeight", "1e99",
         "Bad value \"1e99\" for MaxLinkWeight: a single-precision number with \".\" as decimal separator is expected"},
        {"MutateCrossed", "yes", "Bad value \"yes\" for MutateCrossed: true or false is expected"},
        {"SelectionType", "4",
         "Bad value \"4\" for SelectionType: one of stFitProp, stSpecies, stTournament, stLocalTournament is expected"},
        {"SurvivalThreshold", "1",
         "Bad value \"1\" for SurvivalThreshold: SurvivalThreshold must be above 0 and below 1"},
        {"TournamentSize", "2147483647",
         "Bad value \"2147483647\" for TournamentSize: a whole number from 1 to 10000 is expected"},
        {"TournamentRange", "-3", "Bad value \"-3\" for TournamentRange: a whole number from 1 to 1000000 is expected"},
        {"InputNodeCount", "0", "Bad value \"0\" for InputNodeCount: a whole number from 1 to 100000 is expected"},
        {"OutputNodeCount", "-1", "Bad value \"-1\" for OutputNodeCount: a whole number from 1 to 100000 is expected"},
        {"ActivationIterations", "-5",
         "Bad value \"-5\" for ActivationIterations: a whole number from -1 to 1000 is expected"},
        {"MaxConnectionDelay", "-1", "Bad value \"-1\" for MaxConnectionDelay: a whole number from 0 to 5 is expected"},
        {"ReproduceMutateRate", "5", "Bad value \"5\" for ReproduceMutateRate: a number from 0 to 1 is expected"},
        {"ConnectionAddChance", "-0.1", "Bad value \"-0.1\" for ConnectionAddChance: a number from 0 to 1 is expected"},
        {"MaxLinkWeight", "-1", "Bad value \"-1\" for MaxLinkWeight: a number above 0 is expected"},
        {"InitialWeightMagnitude", "-5", "Bad value \"-5\" for InitialWeightMagnitude: a number above 0 is expected"},
        {"InitialWeightMagnitude", "0", "Bad value \"0\" for InitialWeightMagnitude: a number above 0 is expected"},
        {"MinSpeciesRelatedness", "-2",
         "Bad value \"-2\" for MinSpeciesRelatedness: a number of at least 0 is expected"},
        {"PopulationSize", std::string(300, '9'),
         "Bad value \"" + std::string(77, '9') +
             "... (300 characters)\" for PopulationSize: a whole number from 1 to 1000000 is expected"},
    };
    for (const auto& [name, value, message] : cases) {
        // A new population and an empty error for each case, so neither an earlier change nor an
        // earlier message can make a later case pass.
        TNEATPopulation population;
        std::string error;
        EXPECT_FALSE(ApplySetting(population, name, value, error)) << name << "=" << value;
        EXPECT_EQ(error, message);
        // These are the defaults. They are checked even where the case names another setting, so a
        // refused value may not spill into these fields either.
        EXPECT_EQ(population.PopulationSize, 150);
        EXPECT_EQ(population.TargetFitness, 0.1);
        EXPECT_EQ(population.GetSurvivalThreshold(), 0.4);
        EXPECT_EQ(population.SelectionType, stSpecies);
    }
}

TEST(Settings, RunRefusesAValueOutOfRangeSetInCode)
{
    // The fields are assigned directly, which goes round ApplySetting and its checks. The messages
    // show the value without quotes because it comes from a field and not from typed text, and 9
    // is printed as a number since it matches none of the four names.
    const std::vector<std::pair<std::function<void(TNEATPopulation&)>, std::string>> cases{
        {[](TNEATPopulation& p) { p.TournamentRange = -3; },
         "Bad value -3 for TournamentRange: a whole number from 1 to 1000000 is expected"},
        {[](TNEATPopulation& p) { p.InitialWeightMagnitude = -5; },
         "Bad value -5 for InitialWeightMagnitude: a number above 0 is expected"},
        {[](TNEATPopulation& p) { p.SelectionType = static_cast<TSelectionType>(9); },
         "Bad value 9 for SelectionType: one of stFitProp, stSpecies, stTournament, stLocalTournament is expected"},
    };
    for (const auto& [spoil, message] : cases) {
        TNEATPopulation population;
        population.UseFitnessMonitor = false;
        population.OnCalculateFitness = [](TNEATPopulation&, TGenotype&) { return 1.0; };
        spoil(population);
        std::string error;
        // CheckSettings reports the problem without throwing; StartRun below must refuse for the
        // same reason in the same words.
        EXPECT_FALSE(CheckSettings(population, error));
        EXPECT_EQ(error, message);
        try {
            population.StartRun(1, false);
            // Reached only if StartRun returns, which means the bad value was let through.
            ADD_FAILURE() << "ran with " << message;
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
        // A refused start must leave the population idle and without genotypes.
        EXPECT_FALSE(population.Running);
        EXPECT_TRUE(population.Genotypes.Empty());
    }
    // The counterpart to the cases above: untouched defaults must pass, otherwise the refusals
    // would prove nothing about the spoiled fields.
    TNEATPopulation fresh;
    std::string error;
    EXPECT_TRUE(CheckSettings(fresh, error)) << error;
}

} // namespace

namespace {

TEST(Settings, NearestNamesForASlip)
{
    // The order within a result counts, since whole vectors are compared: "Tournament" must give
    // TournamentSize before TournamentRange. A close slip is not widened to its neighbours, so
    // "TournamentSise" gives one name, and a name close to nothing gives an empty list.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"PopulatonSize", {"PopulationSize"}}, // a letter dropped
        {"populationsize", {"PopulationSize"}}, // letter case is no difference
        {"PopluationSize", {"PopulationSize"}}, // two letters swapped
        {"Population", {"PopulationSize"}}, // a prefix
        {"TournamentSise", {"TournamentSize"}},
        {"Tournament", {"TournamentSize", "TournamentRange"}},
        {"Bogus", {}},
        {"", {}},
    };
    for (const auto& [name, nearest] : cases)
        EXPECT_EQ(NearestSettingNames(name), nearest) << name;
}

// What SaveSettings writes LoadSettings reads back to the same values; a bad line changes nothing.
TEST(Settings, SavedSettingsLoadBackAndABadFileChangesNothing)
{
    TNEATPopulation changed;
    // The changed fields cover an integer, a double, an enumeration, a value behind a setter and a
    // single, so that each kind goes through the file.
    changed.PopulationSize = 77;
    // The sum is 0.30000000000000004, which needs 17 significant digits; written with fewer it
    // would load back as a different double.
    changed.TargetFitness = 0.1 + 0.2; // needs every digit
    changed.SelectionType = stTournament;
    changed.SetSurvivalThreshold(0.3);
    // nextafter gives the single just above 2.5, about 2.5000002, so rounding the text to 2.5
    // would lose the change.
    changed.WeightPeturbationFactor = std::nextafter(2.5f, 3.0f); // single precision, shown short
    std::stringstream file;
    ASSERT_TRUE(SaveSettings(changed, file));
    // The field is a single, and 0.4f widened to double prints as roughly 0.400000006. The
    // newlines on both sides pin the whole line to the short form.
    EXPECT_NE(file.str().find("\nWeightUnrelatednessFactor = 0.4\n"), std::string::npos) << file.str();
    // Twenty characters for the first line with its newline, then two of the next: the file opens
    // directly with PopulationSize and has no heading before it.
    EXPECT_EQ(file.str().substr(0, 22), "PopulationSize = 77\nSp");
    TNEATPopulation loaded;
    std::string error;
    ASSERT_TRUE(LoadSettings(loaded, file, "saved", error)) << error;
    // Compares all the written lines at once, so a setting that loads back differently fails even
    // if it is not checked by name.
    EXPECT_EQ(SettingsFileLines(loaded), SettingsFileLines(changed));
    EXPECT_EQ(loaded.WeightPeturbationFactor, changed.WeightPeturbationFactor);
    EXPECT_EQ(loaded.WeightUnrelatednessFactor, 0.4f);

    // The first line is valid and the second is not. Applying lines as they are read would leave
    // TargetFitness at 5, which the comparison with a fresh population would catch.
    std::istringstream bad("TargetFitness = 5\nMaxLinkWeight = -1\n");
    TNEATPopulation untouched;
    EXPECT_FALSE(LoadSettings(untouched, bad, "bad.conf", error));
    // The message is led by the label passed in and the line number counted from 1, so the user
    // can find the bad line.
    EXPECT_EQ(error, "bad.conf:2: Bad value \"-1\" for MaxLinkWeight: a number above 0 is expected");
    EXPECT_EQ(SettingsFileLines(untouched), SettingsFileLines(TNEATPopulation()));

    // A file saved with a byte order mark and Windows line ends reads as any other.
    std::istringstream marked("\xEF\xBB\xBFPopulationSize = 77\r\n# a comment\r\n\r\nTargetFitness = 2\r\n");
    // The mark's three bytes must not become part of the first name, nor a carriage return part of
    // a value such as 77. The line holding only a carriage return has to count as blank, and the #
    // line is skipped.
    TNEATPopulation fromMarked;
    ASSERT_TRUE(LoadSettings(fromMarked, marked, "marked.conf", error)) << error;
    EXPECT_EQ(fromMarked.PopulationSize, 77);
    EXPECT_EQ(fromMarked.TargetFitness, 2.0);
}

} // namespace
