/*
 * Gives a TNEATPopulation's settings a text form, so they can be listed, set by name, loaded from
 * and saved as NAME = VALUE lines, and checked against their ranges. One table, built on the first
 * call to Settings(), pairs a description with the functions that read, set and check a setting;
 * the public functions walk that table or search it by name. Lines from a file are first tried on
 * a scratch population in ReadSettingLines and then applied to the real one. A refusal travels
 * back as text, with an empty string meaning accepted, and callers add the setting, source and
 * line number.
 */
#include "evolution/settings.h"

#include "core/errors.h"
#include "core/format.h"
#include "core/output_file.h"
#include "evolution/population.h"
#include "genome/connect.h"
#include "genome/str_functions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>
#include <type_traits>

namespace cladogen {

namespace {

// A value as messages quote it: in double quotes, cut to about 80 characters.
std::string QuotedText(const std::string& text)
{
    return "\"" + ClippedText(text) + "\"";
}

// Accepts the text only when all of it is one decimal number: from_chars skips no blanks and takes
// no plus sign, so " 5", "+5" and "12x" are refused. The value is left alone on failure.
bool ParseInteger(const std::string& text, int32_t& value)
{
    long long parsed = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
    if (ec != std::errc() || ptr != end || text.empty())
        return false;
    // Parsing into a long long lets a number such as 3000000000 be read whole and then refused
    // here, as it exceeds 2147483647; the cast below would otherwise change it.
    if (parsed < std::numeric_limits<int32_t>::min() || parsed > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

// from_chars ignores the locale, so the decimal separator is a point on every system. It also
// reads "inf" and "nan", which the isfinite test turns away. The value may already be overwritten
// when this returns false, so callers must not use it then.
bool ParseNumber(const std::string& text, double& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty() && std::isfinite(value);
}

bool ParseBoolean(const std::string& text, bool& value)
{
    if (SameText(text, "true") || text == "1") {
        value = true;
        return true;
    }
    if (SameText(text, "false") || text == "0") {
        value = false;
        return true;
    }
    return false;
}

// Names are tried first, then the position in the list: with SelectionNames, both "stSpecies" and
// "1" give 1. A number outside the list, such as "4" for those four names, is refused.
bool ParseEnum(const std::string& text, const std::vector<std::string>& names, int& value)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (SameText(text, names[i])) {
            value = static_cast<int>(i);
            return true;
        }
    int32_t ordinal = 0;
    if (ParseInteger(text, ordinal) && ordinal >= 0 && ordinal < static_cast<int32_t>(names.size())) {
        value = ordinal;
        return true;
    }
    return false;
}

// The position of a name is the numeric value of its enumerator, for reading and for writing
// alike, so these lists must keep the order of the enums they describe.
const std::vector<std::string> SelectionNames{"stFitProp", "stSpecies", "stTournament", "stLocalTournament"};
const std::vector<std::string> FitnessMethodNames{"sfmAverageFitness", "sfmHighestFitness"};

// One published setting: how to read it, how to set it from text and the range it must keep. A
// setter returns the reason the text was refused, or "" when it took the value; Check does the
// same for the value a population holds.
struct TSetting {
    // The functions below that build a TSetting leave the default and the description empty;
    // Settings() fills both in once the whole table exists.
    TSettingDescription Info;
    std::function<std::string(const TNEATPopulation&)> Get;
    std::function<std::string(TNEATPopulation&, const std::string&)> Set;
    std::function<std::string(const TNEATPopulation&)> Check;
};

// Set and Check of a whole-number setting share this wording, so a refused text and a bad value
// already held by a population give the same reason.
std::string WholeNumberExpected(int32_t minimum, int32_t maximum)
{
    return "a whole number from " + std::to_string(minimum) + " to " + std::to_string(maximum) + " is expected";
}

// Builds the entry for a whole-number field. The pointer to member names the field without tying
// the entry to one population, and the bounds are captured by value because the functions outlive
// this call. Both bounds are allowed values.
TSetting Integer(const char* name, const char* label, int32_t TPopulationSettings::*field, int32_t minimum,
                 int32_t maximum)
{
    auto inRange = [minimum, maximum](int32_t value) { return value >= minimum && value <= maximum; };
    return {{name, label, "integer", std::to_string(minimum) + " to " + std::to_string(maximum), {}, {}},
            [field](const TNEATPopulation& p) { return std::to_string(p.*field); },
            [field, minimum, maximum, inRange](TNEATPopulation& p, const std::string& text) -> std::string {
                int32_t value = 0;
                if (!ParseInteger(text, value) || !inRange(value))
                    return WholeNumberExpected(minimum, maximum);
                // Reached only after the text has parsed and passed the range, so a refused text
                // leaves the field as it was.
                p.*field = value;
                return {};
            },
            [field, minimum, maximum, inRange](const TNEATPopulation& p) -> std::string {
                return inRange(p.*field) ? std::string() : WholeNumberExpected(minimum, maximum);
            }};
}

// The range of a real setting: from Minimum (left out when MinimumOpen) to Maximum, either end
// unbounded when infinite.
struct TRealRange {
    double Minimum = -std::numeric_limits<double>::infinity();
    double Maximum = std::numeric_limits<double>::infinity();
    bool MinimumOpen = false;

    bool Holds(double value) const
    {
        // Unbounded takes what the field can hold (a target of NaN is never reached).
        if (!std::isfinite(Minimum) && !std::isfinite(Maximum))
            return true;
        // With at least one finite end, infinities and NaN are refused even on the open side:
        // AtLeastZero takes 1e300 but not infinity. MinimumOpen affects only the lower end; the
        // upper end is always included.
        return std::isfinite(value) && (MinimumOpen ? value > Minimum : value >= Minimum) && value <= Maximum;
    }
    // The wording for the range column of the listing. MinimumOpen shows only when there is no
    // upper end, which fits AboveZero, the one open range defined here: it reads "above 0".
    std::string Text() const
    {
        const bool low = std::isfinite(Minimum);
        const bool high = std::isfinite(Maximum);
        if (low && high)
            return RoundTripText(Minimum) + " to " + RoundTripText(Maximum);
        if (low)
            return (MinimumOpen ? "above " : "at least ") + RoundTripText(Minimum);
        if (high)
            return "at most " + RoundTripText(Maximum);
        return "any number";
    }
    // The same range worded as the reason for a refusal, as in "a number from 0 to 1 is expected"
    // for Chance.
    std::string Expected() const
    {
        const bool low = std::isfinite(Minimum);
        const bool high = std::isfinite(Maximum);
        if (low && high)
            return "a number from " + RoundTripText(Minimum) + " to " + RoundTripText(Maximum) + " is expected";
        if (low)
            return std::string("a number ") + (MinimumOpen ? "above " : "of at least ") + RoundTripText(Minimum) +
                   " is expected";
        return "a number is expected";
    }
};

const TRealRange AnyNumber{};
// Ends not given keep their infinite defaults, so a single 0 means a lower bound alone. Chance
// includes both 0 and 1, while AboveZero leaves out 0 itself.
const TRealRange Chance{0, 1};
const TRealRange AtLeastZero{0};
const TRealRange AboveZero{0, std::numeric_limits<double>::infinity(), true};

// Builds the entry for a float or double field. Text is always parsed as a double; R decides the
// type name shown, whether the size limit of a float applies, and which refusal text is used.
template <typename R>
TSetting Real(const char* name, const char* label, R TPopulationSettings::*field, const TRealRange& range)
{
    constexpr bool single = std::is_same_v<R, float>;
    return {{name, label, single ? "single" : "number", range.Text(), {}, {}},
            [field](const TNEATPopulation& p) { return RoundTripText(p.*field); },
            [field, range](TNEATPopulation& p, const std::string& text) -> std::string {
                double value = 0;
                // The magnitude is tested before the casts below, since converting a double beyond
                // the range of float is undefined. For example, 1e39 parses as a double but is
                // refused for a float field.
                if (!ParseNumber(text, value) || (single && std::fabs(value) > std::numeric_limits<float>::max()))
                    return single ? "a single-precision number with \".\" as decimal separator is expected"
                                  : "a number with \".\" as decimal separator is expected";
                // The range is tested on the value as the field will hold it. For a float field
                // limited by AboveZero, 1e-60 is above 0 as a double but becomes 0 as a float, and
                // so is refused.
                if (!range.Holds(static_cast<R>(value)))
                    return range.Expected();
                p.*field = static_cast<R>(value);
                return {};
            },
            [field, range](const TNEATPopulation& p) -> std::string {
                return range.Holds(p.*field) ? std::string() : range.Expected();
            }};
}

// Both values of a bool are valid, so Check has nothing to refuse and returns an empty string.
TSetting Boolean(const char* name, const char* label, bool TPopulationSettings::*field)
{
    return {{name, label, "boolean", "true, false", {}, {}},
            [field](const TNEATPopulation& p) { return std::string(p.*field ? "true" : "false"); },
            [field](TNEATPopulation& p, const std::string& text) -> std::string {
                bool value = false;
                if (!ParseBoolean(text, value))
                    return "true or false is expected";
                p.*field = value;
                return {};
            },
            [](const TNEATPopulation&) { return std::string(); }};
}

std::string Joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const auto& n : names)
        text += (text.empty() ? "" : ", ") + n;
    return text;
}

// The functions keep a reference to the list of names, not a copy, so the list passed in must live
// as long as the table. The two namespace-scope lists above do.
template <typename E>
TSetting Enumeration(const char* name, const char* label, E TPopulationSettings::*field,
                     const std::vector<std::string>& names)
{
    auto inRange = [&names](E value) { return value >= 0 && static_cast<size_t>(value) < names.size(); };
    return {{name, label, "enumeration", Joined(names), {}, {}},
            [field, &names, inRange](const TNEATPopulation& p) {
                // A value outside the list is given as its number instead of indexing past the
                // end. CheckSettings relies on this, because it quotes the value it has just found
                // to be out of range.
                return inRange(p.*field) ? names[static_cast<size_t>(p.*field)] : std::to_string(p.*field);
            },
            [field, &names](TNEATPopulation& p, const std::string& text) -> std::string {
                int value = 0;
                if (!ParseEnum(text, names, value))
                    return "one of " + Joined(names) + " is expected";
                p.*field = static_cast<E>(value);
                return {};
            },
            [field, &names, inRange](const TNEATPopulation& p) -> std::string {
                return inRange(p.*field) ? std::string() : "one of " + Joined(names) + " is expected";
            }};
}

// Every generation is kept in memory and listed in the report's histogram, so a size or limit
// beyond these would only exhaust the machine; a tournament draws TournamentSize candidates per
// parent, and activation makes up to ActivationIterations passes per network.
constexpr int32_t MaxPopulationSize = 1000000;
constexpr int32_t MaxGenerationsToRun = 1000000;
constexpr int32_t MaxNodeCount = 100000;
constexpr int32_t MaxTournamentSize = 10000;
constexpr int32_t MaxActivationIterations = 1000;

// What each setting does, as --list-settings shows it.
const std::vector<std::pair<const char*, const char*>> Descriptions{
    {"PopulationSize", "genotypes in every generation"},
    {"SpeciesTargetCount", "living species to steer the species threshold toward (0: the threshold stays as set)"},
    {"ReproduceMutateRate", "chance that an offspring is a mutated copy of one parent instead of a crossover child"},
    {"MinSpeciesRelatedness", "species threshold: a genotype joins a species closer than this to its representative"},
    {"SelectionType", "how parents are chosen; stSpecies also groups genotypes into species that share fitness"},
    {"InputNodeCount", "input nodes of every genotype"},
    {"OutputNodeCount", "output nodes of every genotype"},
    {"GenerationsToRun", "generations a run may last"},
    {"TargetFitness", "best fitness that wins a run and ends it"},
    {"UseFitnessMonitor", "whether the fitness monitor records the runs (the report comes from it)"},
    {"TournamentSize", "candidates drawn for each tournament"},
    {"TournamentRange", "width of the window of neighbours a local tournament draws from"},
    {"ConnectionWeightMutationChance", "chance that a weight mutation changes a connection's weight"},
    {"ConnectionMutationBigChangeChance",
     "chance that a weight change draws a fresh weight instead of nudging the old"},
    {"MutateCrossed", "whether crossover children are mutated as well"},
    {"ConnectNodesOfInitialPop", "whether first genotypes connect every input to every output"},
    {"ConnectOutputOfInitialPop", "whether first genotypes connect each output to itself"},
    {"ActivationIterations", "passes of a network activation (0: as deep as the network, -1: until it settles)"},
    {"AllowRecurrentLinks", "whether mutation may add connections that loop back"},
    {"SurvivalThreshold", "share of each species that survives to be parents"},
    {"SpeciesFitnessMethod", "how a species' fitness, and with it its share of offspring, is reckoned"},
    {"GenotypeIterationEvent", "whether activation calls OnGenotypeIteration around its passes"},
    {"ConnectionSplitChance", "chance of a mutation that splits a connection with a new node"},
    {"ConnectionAddChance", "chance of a mutation that adds a connection"},
    {"WeightUnrelatednessFactor", "weight of the mean weight difference in the distance between genotypes"},
    {"WeightPeturbationFactor", "largest nudge of a weight change"},
    {"InitialWeightMagnitude", "fresh weights are drawn between minus and plus this"},
    {"MaxConnectionDelay", "largest delay, in passes, a new connection may draw"},
    {"MaxLinkWeight", "weights are held between minus and plus this after every change"},
    {"DoublePrecisionSigmoid", "computes the sigmoid in double precision: faster, but runs differ"},
};

// Built once, on the first call, and unchanged afterwards, so pointers and references into it stay
// valid. The first call must come after this file's namespace-scope vectors are constructed,
// because the build reads the descriptions and the enum names.
const std::vector<TSetting>& Settings()
{
    using P = TNEATPopulation;
    static const std::vector<TSetting> settings = [] {
        // The order of the entries shows outside: it is the order of the listing and of saved
        // files, the order in which CheckSettings looks for a bad value, and the order of equally
        // close name suggestions.
        std::vector<TSetting> table{
            Integer("PopulationSize", "Individuals", &P::PopulationSize, 1, MaxPopulationSize),
            Integer("SpeciesTargetCount", "SpeciesTargetCount", &P::SpeciesTargetCount, 0, MaxPopulationSize),
            Real("ReproduceMutateRate", "ReproduceMutateRate", &P::ReproduceMutateRate, Chance),
            Real("MinSpeciesRelatedness", "MinSpeciesRelatedness", &P::MinSpeciesRelatedness, AtLeastZero),
            Enumeration("SelectionType", "SelectionType", &P::SelectionType, SelectionNames),
            Integer("InputNodeCount", "Inputs", &P::InputNodeCount, 1, MaxNodeCount),
            Integer("OutputNodeCount", "Outputs", &P::OutputNodeCount, 1, MaxNodeCount),
            Integer("GenerationsToRun", "Generations", &P::GenerationsToRun, 0, MaxGenerationsToRun),
            Real("TargetFitness", "", &P::TargetFitness, AnyNumber),
            Boolean("UseFitnessMonitor", "", &P::UseFitnessMonitor),
            Integer("TournamentSize", "TSize", &P::TournamentSize, 1, MaxTournamentSize),
            Integer("TournamentRange", "TRange", &P::TournamentRange, 1, MaxPopulationSize),
            Real("ConnectionWeightMutationChance", "ConnectionWeightMutationChance", &P::ConnectionWeightMutationChance,
                 Chance),
            Real("ConnectionMutationBigChangeChance", "ConnectionMutationBigChangeChance",
                 &P::ConnectionMutationBigChangeChance, Chance),
            Boolean("MutateCrossed", "MutateCrossed", &P::MutateCrossed),
            Boolean("ConnectNodesOfInitialPop", "", &P::ConnectNodesOfInitialPop),
            Boolean("ConnectOutputOfInitialPop", "", &P::ConnectOutputOfInitialPop),
            // -1 and 0 ask the network to settle or to follow its depth.
            Integer("ActivationIterations", "ActivationIterations", &P::ActivationIterations, -1,
                    MaxActivationIterations),
            Boolean("AllowRecurrentLinks", "Allow Recurencies", &P::AllowRecurrentLinks),
            {{"SurvivalThreshold", "Survival Threshold", "number", "above 0 and below 1", {}, {}},
             [](const P& p) { return RoundTripText(p.GetSurvivalThreshold()); },
             [](P& p, const std::string& text) -> std::string {
                 // SurvivalThreshold goes through its accessors instead of a pointer to member, so
                 // the range is enforced by SetSurvivalThreshold and the range text of this entry
                 // is for display only.
                 double value = 0;
                 if (!ParseNumber(text, value))
                     return "a number with \".\" as decimal separator is expected";
                 try {
                     p.SetSurvivalThreshold(value);
                 } catch (const EAssertionFailed& error) {
                     // The exception's message becomes the reason for the refusal. It must not be
                     // empty, since an empty string would be read as success.
                     return error.what();
                 }
                 return {};
             },
             [](const P&) { return std::string(); }},
            Enumeration("SpeciesFitnessMethod", "SpeciesFitness", &P::SpeciesFitnessMethod, FitnessMethodNames),
            Boolean("GenotypeIterationEvent", "", &P::GenotypeIterationEvent),
            Real("ConnectionSplitChance", "", &P::ConnectionSplitChance, Chance),
            Real("ConnectionAddChance", "", &P::ConnectionAddChance, Chance),
            Real("WeightUnrelatednessFactor", "", &P::WeightUnrelatednessFactor, AtLeastZero),
            Real("WeightPeturbationFactor", "WeightPeturbationFactor", &P::WeightPeturbationFactor, AtLeastZero),
            Real("InitialWeightMagnitude", "InitialWeightMagnitude", &P::InitialWeightMagnitude, AboveZero),
            Integer("MaxConnectionDelay", "", &P::MaxConnectionDelay, 0, MaxDelay),
            Real("MaxLinkWeight", "", &P::MaxLinkWeight, AboveZero),
            Boolean("DoublePrecisionSigmoid", "", &P::DoublePrecisionSigmoid),
        };
        // Defaults are read from a newly constructed population, so changing an initial value in
        // the class changes the listed default without an edit here.
        const TNEATPopulation fresh;
        for (auto& setting : table) {
            setting.Info.Default = setting.Get(fresh);
            // Descriptions are matched by exact name. A setting renamed in only one of the two
            // tables still works, but its description stays empty.
            for (const auto& [name, description] : Descriptions)
                if (setting.Info.Name == name)
                    setting.Info.Description = description;
        }
        return table;
    }();
    return settings;
}

// Returns a pointer into the static table, or nullptr for an unknown name; the caller does not own
// it.
const TSetting* FindSetting(const std::string& name)
{
    for (const auto& setting : Settings())
        if (SameText(setting.Info.Name, name))
            return &setting;
    return nullptr;
}

} // namespace

// Copies out the descriptions alone, in table order, so that callers can see what settings exist
// without reaching the functions behind them. The copy is made once and the reference stays valid.
const std::vector<TSettingDescription>& PublishedSettings()
{
    static const std::vector<TSettingDescription> infos = [] {
        std::vector<TSettingDescription> result;
        for (const auto& setting : Settings())
            result.push_back(setting.Info);
        return result;
    }();
    return infos;
}

namespace {

// A single-precision setting is shown in the fewest digits that read back to the same single
// (0.4, not the 0.4000000059604645 of its double); checkpoints keep the double's text.
std::string ShownValue(const std::string& type, const std::string& value)
{
    // Text that does not parse as a finite number is returned unchanged, so a single holding
    // infinity or NaN keeps the text Get gave it.
    double number = 0;
    if (type != "single" || !ParseNumber(value, number))
        return value;
    char buffer[32];
    // The cast back to float picks the to_chars overload that writes the shortest text for a
    // single; passing the double would bring back the long form. to_chars adds no terminating
    // zero, so the string is built from the end pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(number));
    return std::string(buffer, result.ptr);
}

} // namespace

// Collects all rows before laying out any line, because the width of a column is known only once
// its longest cell has been seen. The heading is a row like the others and counts toward the
// widths.
std::vector<std::string>
SettingsListing(const TNEATPopulation& population,
                const std::function<void(const TSettingDescription&, std::string& range, std::string& value)>& adjust)
{
    std::vector<std::vector<std::string>> rows{
        {"--set name", "report label", "type", "range", "default", "value", "meaning"}};
    for (const auto& setting : PublishedSettings()) {
        std::string range = setting.Range;
        std::string value = ShownValue(setting.Type, SettingValue(population, setting.Name));
        // The callback may replace the range and value shown for a setting. It works on local
        // copies and runs before the widths are measured, so a longer text still lines up. An
        // empty function is skipped.
        if (adjust)
            adjust(setting, range, value);
        rows.push_back({setting.Name, setting.ReportLabel.empty() ? "-" : setting.ReportLabel, setting.Type, range,
                        ShownValue(setting.Type, setting.Default), value, setting.Description});
    }
    std::vector<size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows)
        for (size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row[column].size());
    std::vector<std::string> lines;
    for (const auto& row : rows) {
        std::string line;
        for (size_t column = 0; column < row.size(); ++column) {
            line += row[column];
            // Pads to the column's width plus two blanks: in a column 12 wide, a cell of 7
            // characters is followed by 7 blanks. The last column gets none, so lines have no
            // padding at their end.
            if (column + 1 < row.size())
                line.append(widths[column] - row[column].size() + 2, ' ');
        }
        lines.push_back(line);
    }
    return lines;
}

const std::vector<std::string>& PublishedSettingNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result;
        for (const auto& setting : Settings())
            result.push_back(setting.Info.Name);
        return result;
    }();
    return names;
}

// Sets one setting from text. On failure the error names the setting and the reason; on success
// the error is left as it was, so callers must go by the result and not by whether the error is
// empty.
bool ApplySetting(TNEATPopulation& population, const std::string& name, const std::string& value,
                  std::string& error)
{
    const TSetting* setting = FindSetting(name);
    if (!setting) {
        error = "Unknown setting " + QuotedText(name);
        const auto nearest = NearestSettingNames(name);
        // Joins the suggestions as a sentence would: one gives "A", two give "A or B", three give
        // "A, B or C". The first test covers a lone name, which is both first and last.
        for (size_t i = 0; i < nearest.size(); ++i)
            error += (i == 0 ? "; did you mean " : i + 1 == nearest.size() ? " or " : ", ") + nearest[i];
        error += nearest.empty() ? " (--list-settings lists them all)" : "? (--list-settings lists them all)";
        return false;
    }
    const std::string refused = setting->Set(population, value);
    if (!refused.empty()) {
        error = "Bad value " + QuotedText(value) + " for " + setting->Info.Name + ": " + refused;
        return false;
    }
    return true;
}

namespace {

// The edits (a letter added, dropped, changed, or two neighbours swapped) from one text to the
// other, letter case aside.
size_t EditDistance(std::string_view from, std::string_view to)
{
    // tolower is defined only for values of unsigned char and EOF, so a byte above 127 must be
    // converted first where char is signed.
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    // d[i][j] holds the edits needed to turn the first i characters of one text into the first j
    // of the other. Row and column 0 stand for an empty text, reached by dropping or adding every
    // character.
    std::vector<std::vector<size_t>> d(from.size() + 1, std::vector<size_t>(to.size() + 1));
    for (size_t i = 0; i <= from.size(); ++i)
        d[i][0] = i;
    for (size_t j = 0; j <= to.size(); ++j)
        d[0][j] = j;
    for (size_t i = 1; i <= from.size(); ++i)
        for (size_t j = 1; j <= to.size(); ++j) {
            const bool same = lower(from[i - 1]) == lower(to[j - 1]);
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same ? 0 : 1)});
            // Two swapped neighbours cost one edit instead of two changes: for "on" and "no", the
            // cell d[2][2] becomes d[0][0] + 1 = 1.
            if (i > 1 && j > 1 && lower(from[i - 1]) == lower(to[j - 2]) && lower(from[i - 2]) == lower(to[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[from.size()][to.size()];
}

// The length test comes first so that a text shorter than the start is refused instead of being
// compared with only part of it.
bool StartsWithText(std::string_view text, std::string_view start)
{
    return start.size() <= text.size() && SameText(text.substr(0, start.size()), start);
}

// Where a line's comment begins; values never hold a "#".
std::string_view Uncommented(std::string_view line)
{
    const size_t hash = line.find('#');
    return hash == std::string_view::npos ? line : line.substr(0, hash);
}

// Dropping "\r" lets files with Windows line ends be read on systems where getline leaves that
// character at the end of the line. The result is a view into the caller's text and must not
// outlive it.
std::string_view Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

// Suggests up to three known names for a mistyped one, closest first, or none when nothing is near
// enough. The limit grows with length: 2 characters allow 1 edit, 6 allow 2, and 9 or more allow
// 3.
std::vector<std::string> NearestSettingNames(std::string_view name)
{
    // A third of the name may be wrong, but no more than three letters: further off, a
    // suggestion is more likely to mislead than to help.
    const size_t allowed = std::clamp<size_t>(name.size() / 3, 1, 3);
    std::vector<std::pair<size_t, std::string>> near;
    for (const auto& setting : PublishedSettingNames()) {
        // "Population" is 4 edits from PopulationSize but only 3 are allowed, so the rule below
        // lowers the distance to 3. A name matched by its beginning is thus accepted but ranks
        // behind closer spellings.
        size_t distance = EditDistance(name, setting);
        // "Population" for PopulationSize, "Tournament" for the two tournament settings.
        if (distance > allowed && name.size() >= 4 && StartsWithText(setting, name))
            distance = allowed;
        if (distance <= allowed)
            near.emplace_back(distance, setting);
    }
    // The stable sort keeps table order among names at the same distance.
    std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> names;
    // Names more than one edit further off than the best are dropped: if the best is at distance
    // 1, one at 2 stays and one at 3 goes.
    for (const auto& entry : near)
        if (names.size() < 3 && entry.first <= near.front().first + 1)
            names.push_back(entry.second);
    return names;
}

// Reads and checks every line without touching a real population. The result is filled only when
// the whole input is good; on failure it is left empty and the error gives the source and line
// number.
bool ReadSettingLines(std::istream& in, const std::string& source, std::vector<TSettingLine>& lines, std::string& error)
{
    lines.clear();
    // Values are checked on a population of their own, so that a bad one changes nothing.
    TNEATPopulation trial;
    std::vector<TSettingLine> read;
    std::string text;
    // Blank and comment lines are counted as well, so the reported number matches the one an
    // editor shows.
    for (int number = 1; std::getline(in, text); ++number) {
        const auto fault = [&](const std::string& why) {
            error = source + ":" + std::to_string(number) + ": " + why;
            return false;
        };
        // Editors on some systems start a UTF-8 file with a byte order mark; it is no part of a name.
        if (number == 1 && text.starts_with("\xEF\xBB\xBF"))
            text.erase(0, 3);
        // This is a view into text, which the next getline overwrites; name and value are
        // therefore copied into strings of their own.
        const std::string_view line = Trimmed(Uncommented(text));
        if (line.empty())
            continue;
        const size_t equals = line.find('=');
        // Only the first "=" splits the line, so any later one belongs to the value. Without an
        // "=" the name comes out empty, and the test below returns before the value is cut out.
        const std::string name(Trimmed(line.substr(0, equals == std::string_view::npos ? 0 : equals)));
        if (equals == std::string_view::npos || name.empty())
            return fault("NAME = VALUE expected, not " + QuotedText(std::string(line)));
        const std::string value(Trimmed(line.substr(equals + 1)));
        std::string refused;
        if (!ApplySetting(trial, name, value, refused))
            return fault(refused);
        // A setting given twice is kept twice, in order, so when the lines are applied the later
        // one wins.
        read.push_back({name, value, number});
    }
    // getline ends the loop both at the end of the input and on a read error; bad() tells them
    // apart, so that a partly read file is not taken for a complete one.
    if (in.bad()) {
        error = source + ": cannot be read";
        return false;
    }
    lines = std::move(read);
    return true;
}

bool OpenSettingsFile(const std::string& path, std::ifstream& in, std::string& error)
{
    std::error_code code;
    // Checked first because on some systems a directory can be opened as a stream and fails only
    // when read. The error_code overloads report failure through their result instead of throwing.
    if (std::filesystem::is_directory(path, code)) {
        error = path + ": is a directory, not a settings file";
        return false;
    }
    in.open(path);
    if (!in) {
        error = path + (std::filesystem::exists(path, code) ? ": cannot be read" : ": doesn't exist");
        return false;
    }
    return true;
}

// Works in two passes: all lines are checked before the first is applied, so a mistake on the last
// line does not leave the population half changed.
bool LoadSettings(TNEATPopulation& population, std::istream& in, const std::string& source, std::string& error)
{
    std::vector<TSettingLine> lines;
    if (!ReadSettingLines(in, source, lines, error))
        return false;
    for (const auto& line : lines)
        if (!ApplySetting(population, line.Name, line.Value, error)) {
            // The error already holds the reason from ApplySetting; the source and line number are
            // put in front in the same form ReadSettingLines uses.
            error = source + ":" + std::to_string(line.Line) + ": " + error;
            return false;
        }
    return true;
}

bool LoadSettings(TNEATPopulation& population, const std::string& path, std::string& error)
{
    std::ifstream in;
    if (!OpenSettingsFile(path, in, error))
        return false;
    return LoadSettings(population, in, path, error);
}

// Writes the form ReadSettingLines takes back. Values are written as the population holds them,
// with no range check; CheckSettings is the function for that.
std::vector<std::string> SettingsFileLines(const TNEATPopulation& population)
{
    std::vector<std::string> lines;
    for (const auto& setting : Settings())
        lines.push_back(setting.Info.Name + " = " + ShownValue(setting.Info.Type, setting.Get(population)));
    return lines;
}

bool SaveSettings(const TNEATPopulation& population, std::ostream& out)
{
    for (const auto& line : SettingsFileLines(population))
        out << line << '\n';
    // Stream errors stay set once they occur, so this single test after the flush also catches a
    // line that failed to write earlier.
    return static_cast<bool>(out.flush());
}

bool SaveSettings(const TNEATPopulation& population, const std::string& path, std::string& error)
{
    // The whole text is put together in memory before WriteOutputFile is given the path.
    std::ostringstream text;
    SaveSettings(population, text);
    return WriteOutputFile(path, text.str(), error);
}

// Covers values assigned directly to the fields, which bypass the setters and their ranges. It
// stops at the first bad value in table order. Booleans and SurvivalThreshold always pass, as
// their Check returns an empty string.
bool CheckSettings(const TNEATPopulation& population, std::string& error)
{
    for (const auto& setting : Settings()) {
        const std::string refused = setting.Check(population);
        if (!refused.empty()) {
            error = "Bad value " + setting.Get(population) + " for " + setting.Info.Name + ": " + refused;
            return false;
        }
    }
    return true;
}

// Gives an empty string for an unknown name, so a caller that must tell a wrong name apart has to
// test for that.
std::string SettingValue(const TNEATPopulation& population, const std::string& name)
{
    const TSetting* setting = FindSetting(name);
    return setting ? setting->Get(population) : std::string();
}

} // namespace cladogen
