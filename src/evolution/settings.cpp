#include "evolution/settings.h"

#include "core/errors.h"
#include "core/format.h"
#include "evolution/population.h"
#include "genome/str_functions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

namespace cladogen {

namespace {

bool ParseInteger(const std::string& text, int32_t& value)
{
    long long parsed = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
    if (ec != std::errc() || ptr != end || text.empty())
        return false;
    if (parsed < std::numeric_limits<int32_t>::min() || parsed > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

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

const std::vector<std::string> SelectionNames{"stFitProp", "stSpecies", "stTournament", "stLocalTournament"};
const std::vector<std::string> FitnessMethodNames{"sfmAverageFitness", "sfmHighestFitness"};

// One published setting: how to read it and how to set it from text. A setter returns the
// reason the text was refused, or "" when it took the value.
struct TSetting {
    std::string Name;
    std::function<std::string(const TNEATPopulation&)> Get;
    std::function<std::string(TNEATPopulation&, const std::string&)> Set;
    std::string Type;
    std::string Range;
};

std::string IntegerRange(int32_t minimum, int32_t maximum)
{
    return std::to_string(minimum) + " to " + std::to_string(maximum);
}

TSetting Integer(const char* name, int32_t TNEATPopulation::*field,
                 int32_t minimum = std::numeric_limits<int32_t>::min(),
                 int32_t maximum = std::numeric_limits<int32_t>::max())
{
    return {name, [field](const TNEATPopulation& p) { return std::to_string(p.*field); },
            [field, minimum, maximum](TNEATPopulation& p, const std::string& text) -> std::string {
                int32_t value = 0;
                if (!ParseInteger(text, value) || value < minimum || value > maximum)
                    return "a whole number from " + IntegerRange(minimum, maximum) + " is expected";
                p.*field = value;
                return {};
            },
            "integer", IntegerRange(minimum, maximum)};
}

// Every generation is kept in memory and listed in the report's histogram, so a size or limit
// beyond these would only exhaust the machine.
constexpr int32_t MaxPopulationSize = 1000000;
constexpr int32_t MaxGenerationsToRun = 1000000;

TSetting Double(const char* name, double TNEATPopulation::*field)
{
    return {name, [field](const TNEATPopulation& p) { return RoundTripText(p.*field); },
            [field](TNEATPopulation& p, const std::string& text) -> std::string {
                double value = 0;
                if (!ParseNumber(text, value))
                    return "a number with \".\" as decimal separator is expected";
                p.*field = value;
                return {};
            },
            "number", "any finite number"};
}

TSetting Single(const char* name, float TNEATPopulation::*field)
{
    return {name, [field](const TNEATPopulation& p) { return RoundTripText(p.*field); },
            [field](TNEATPopulation& p, const std::string& text) -> std::string {
                double value = 0;
                if (!ParseNumber(text, value) || std::fabs(value) > std::numeric_limits<float>::max())
                    return "a single-precision number with \".\" as decimal separator is expected";
                p.*field = static_cast<float>(value);
                return {};
            },
            "single", "any finite single-precision number"};
}

TSetting Boolean(const char* name, bool TNEATPopulation::*field)
{
    return {name, [field](const TNEATPopulation& p) { return std::string(p.*field ? "true" : "false"); },
            [field](TNEATPopulation& p, const std::string& text) -> std::string {
                bool value = false;
                if (!ParseBoolean(text, value))
                    return "true or false is expected";
                p.*field = value;
                return {};
            },
            "boolean", "true, false"};
}

std::string JoinNames(const std::vector<std::string>& names)
{
    std::string joined;
    for (const auto& n : names)
        joined += (joined.empty() ? "" : ", ") + n;
    return joined;
}

template <typename E>
TSetting Enumeration(const char* name, E TPopulationSettings::*field, const std::vector<std::string>& names)
{
    return {name, [field, &names](const TNEATPopulation& p) { return names[static_cast<size_t>(p.*field)]; },
            [field, &names](TNEATPopulation& p, const std::string& text) -> std::string {
                int value = 0;
                if (!ParseEnum(text, names, value))
                    return "one of " + JoinNames(names) + " is expected";
                p.*field = static_cast<E>(value);
                return {};
            },
            "enumeration", JoinNames(names)};
}

const std::vector<TSetting>& Settings()
{
    using P = TNEATPopulation;
    static const std::vector<TSetting> settings{
        Integer("PopulationSize", &P::PopulationSize, 1, MaxPopulationSize),
        Integer("SpeciesTargetCount", &P::SpeciesTargetCount),
        Double("ReproduceMutateRate", &P::ReproduceMutateRate),
        Double("MinSpeciesRelatedness", &P::MinSpeciesRelatedness),
        Enumeration("SelectionType", &P::SelectionType, SelectionNames),
        Integer("InputNodeCount", &P::InputNodeCount),
        Integer("OutputNodeCount", &P::OutputNodeCount),
        Integer("GenerationsToRun", &P::GenerationsToRun, 0, MaxGenerationsToRun),
        Double("TargetFitness", &P::TargetFitness),
        Boolean("UseFitnessMonitor", &P::UseFitnessMonitor),
        Integer("TournamentSize", &P::TournamentSize),
        Integer("TournamentRange", &P::TournamentRange),
        Double("ConnectionWeightMutationChance", &P::ConnectionWeightMutationChance),
        Double("ConnectionMutationBigChangeChance", &P::ConnectionMutationBigChangeChance),
        Boolean("MutateCrossed", &P::MutateCrossed),
        Boolean("ConnectNodesOfInitialPop", &P::ConnectNodesOfInitialPop),
        Boolean("ConnectOutputOfInitialPop", &P::ConnectOutputOfInitialPop),
        Integer("ActivationIterations", &P::ActivationIterations),
        Boolean("AllowRecurrentLinks", &P::AllowRecurrentLinks),
        {"SurvivalThreshold", [](const P& p) { return RoundTripText(p.GetSurvivalThreshold()); },
         [](P& p, const std::string& text) -> std::string {
             double value = 0;
             if (!ParseNumber(text, value))
                 return "a number with \".\" as decimal separator is expected";
             try {
                 p.SetSurvivalThreshold(value);
             } catch (const EAssertionFailed& error) {
                 return error.what();
             }
             return {};
         },
         "number", "above 0 and below 1"},
        Enumeration("SpeciesFitnessMethod", &P::SpeciesFitnessMethod, FitnessMethodNames),
        Boolean("GenotypeIterationEvent", &P::GenotypeIterationEvent),
        Double("ConnectionSplitChance", &P::ConnectionSplitChance),
        Double("ConnectionAddChance", &P::ConnectionAddChance),
        Single("WeightUnrelatednessFactor", &P::WeightUnrelatednessFactor),
        Single("WeightPeturbationFactor", &P::WeightPeturbationFactor),
        Single("InitialWeightMagnitude", &P::InitialWeightMagnitude),
        Integer("MaxConnectionDelay", &P::MaxConnectionDelay),
        Single("MaxLinkWeight", &P::MaxLinkWeight),
        Boolean("DoublePrecisionSigmoid", &P::DoublePrecisionSigmoid),
    };
    return settings;
}

const TSetting* FindSetting(const std::string& name)
{
    for (const auto& setting : Settings())
        if (SameText(setting.Name, name))
            return &setting;
    return nullptr;
}

} // namespace

const std::vector<std::string>& PublishedSettingNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> result;
        for (const auto& setting : Settings())
            result.push_back(setting.Name);
        return result;
    }();
    return names;
}

const std::vector<TSettingDescription>& PublishedSettings()
{
    // The labels of the monitor report's settings block; the report leaves the others out.
    static const std::vector<std::pair<std::string, std::string>> reportLabels{
        {"PopulationSize", "Individuals"},
        {"GenerationsToRun", "Generations"},
        {"InputNodeCount", "Inputs"},
        {"OutputNodeCount", "Outputs"},
        {"SelectionType", "SelectionType"},
        {"TournamentSize", "TSize"},
        {"TournamentRange", "TRange"},
        {"ConnectionWeightMutationChance", "ConnectionWeightMutationChance"},
        {"ConnectionMutationBigChangeChance", "ConnectionMutationBigChangeChance"},
        {"WeightPeturbationFactor", "WeightPeturbationFactor"},
        {"InitialWeightMagnitude", "InitialWeightMagnitude"},
        {"ReproduceMutateRate", "ReproduceMutateRate"},
        {"SurvivalThreshold", "Survival Threshold"},
        {"MutateCrossed", "MutateCrossed"},
        {"ActivationIterations", "ActivationIterations"},
        {"MinSpeciesRelatedness", "MinSpeciesRelatedness"},
        {"SpeciesTargetCount", "SpeciesTargetCount"},
        {"SpeciesFitnessMethod", "SpeciesFitness"},
        {"AllowRecurrentLinks", "Allow Recurencies"},
    };
    static const std::vector<TSettingDescription> descriptions = [] {
        const TNEATPopulation fresh;
        std::vector<TSettingDescription> result;
        for (const auto& setting : Settings()) {
            std::string label;
            for (const auto& [name, text] : reportLabels)
                if (name == setting.Name)
                    label = text;
            result.push_back({setting.Name, label, setting.Type, setting.Range, setting.Get(fresh)});
        }
        return result;
    }();
    return descriptions;
}

std::vector<std::string> SettingsListing(const TNEATPopulation& population)
{
    std::vector<std::vector<std::string>> rows{{"--set name", "report label", "type", "range", "default", "value"}};
    for (const auto& setting : PublishedSettings())
        rows.push_back({setting.Name, setting.ReportLabel.empty() ? "-" : setting.ReportLabel, setting.Type,
                        setting.Range, setting.Default, SettingValue(population, setting.Name)});
    std::vector<size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows)
        for (size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row[column].size());
    std::vector<std::string> lines;
    for (const auto& row : rows) {
        std::string line;
        for (size_t column = 0; column < row.size(); ++column) {
            line += row[column];
            if (column + 1 < row.size())
                line.append(widths[column] - row[column].size() + 2, ' ');
        }
        lines.push_back(line);
    }
    return lines;
}

bool ApplySetting(TNEATPopulation& population, const std::string& name, const std::string& value,
                  std::string& error)
{
    const TSetting* setting = FindSetting(name);
    if (!setting) {
        error = "Unknown setting \"" + name + "\"";
        return false;
    }
    const std::string refused = setting->Set(population, value);
    if (!refused.empty()) {
        error = "Bad value \"" + value + "\" for " + setting->Name + ": " + refused;
        return false;
    }
    return true;
}

std::string SettingValue(const TNEATPopulation& population, const std::string& name)
{
    const TSetting* setting = FindSetting(name);
    return setting ? setting->Get(population) : std::string();
}

} // namespace cladogen
