/*
 * Turns rows of names and text into checked numbers and copies them into a population.
 * ReadSettingRows finds each row by name, so row order does not matter, and the first bad value
 * ends the read through Fail before any settings are returned. ApplySettings checks nothing
 * itself, so the ranges hold only for settings that came through ReadSettingRows.
 */
#include "ant/settings_editor.h"

#include "core/errors.h"
#include "core/format.h"
#include "evolution/population.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace cladogen {

namespace {

std::string_view Trimmed(std::string_view text)
{
    // Only spaces and tabs count as blanks; the result is a view into the caller's text, not a
    // copy.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// The row's text without surrounding blanks; fails when the row is missing or empty.
std::string_view RowValue(const TSettingRows& Rows, const std::string& Name, const std::string& Expected)
{
    // The first row with the name wins; later duplicates are ignored.
    for (const TSettingRow& row : Rows)
        if (row.Name == Name) {
            const std::string_view value = Trimmed(row.Value);
            if (value.empty())
                Fail(Format("%s is empty; enter %s.", {Name, Expected}));
            return value;
        }
    Fail(Format("The setting %s is missing.", {Name}));
}

// The bad value is quoted as every refusal quotes it.
[[noreturn]] void FailValue(const std::string& Name, const std::string& Expected, std::string_view Value)
{
    Fail(Format("%s must be %s, not \"%s\".", {Name, Expected, ClippedText(Value)}));
}

int32_t ReadInteger(const TSettingRows& Rows, const std::string& Name, int32_t Low, int32_t High)
{
    const std::string expected = Format("a whole number from %d to %d", {Low, High});
    const std::string_view text = RowValue(Rows, Name, expected);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing stops at the first character that does not fit, so "12x" or "2.5" leaves end short
    // of the text and is refused. The wider long long lets a value just past int32_t reach the
    // range check, which makes the cast below lossless.
    if (error != std::errc() || end != text.data() + text.size() || value < Low || value > High)
        FailValue(Name, expected, text);
    return static_cast<int32_t>(value);
}

double ReadPositiveNumber(const TSettingRows& Rows, const std::string& Name)
{
    const std::string expected = "a number above 0 written with a point, such as 2.5";
    const std::string_view text = RowValue(Rows, Name, expected);
    double value = 0;
    // from_chars ignores the locale: the point is the separator everywhere.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts "inf" and "nan", hence the isfinite test. "2,5" stops at the comma and
    // fails the end test.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || !(value > 0))
        FailValue(Name, expected, text);
    return value;
}

} // namespace

TSettingRows DefaultSettingRows()
{
    return {{"ActivationIterations", "0"}, {"PopulationSize", "500"}, {"MinSpeciesRelatedness", "2.5"}};
}

TEditorSettings ReadSettingRows(const TSettingRows& Rows)
{
    TEditorSettings settings;
    // -1 and 0 pick the network's own iteration counts.
    settings.ActivationIterations = ReadInteger(Rows, "ActivationIterations", -1, MaxActivationIterations);
    settings.PopulationSize = ReadInteger(Rows, "PopulationSize", 1, MaxPopulationSize);
    settings.MinSpeciesRelatedness = ReadPositiveNumber(Rows, "MinSpeciesRelatedness");
    return settings;
}

void ApplySettings(TNEATPopulation& Population, const TEditorSettings& Settings)
{
    Population.ActivationIterations = Settings.ActivationIterations;
    Population.PopulationSize = Settings.PopulationSize;
    Population.MinSpeciesRelatedness = Settings.MinSpeciesRelatedness;
}

} // namespace cladogen
