// The population's published settings by name, for the command line's --set and anything else
// that configures a population from text.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cladogen {

class TNEATPopulation;

// A published setting as listings show it.
struct TSettingDescription {
    std::string Name;     // as --set takes it
    std::string ReportLabel;  // as the monitor report names it; "" when the report leaves it out
    std::string Type;     // integer, number, single, boolean or enumeration
    std::string Range;    // "1 to 1000000", "above 0", "stFitProp, stSpecies, ..."
    std::string Default;  // the value of a fresh population
};

// Every published setting, in declaration order.
const std::vector<TSettingDescription>& PublishedSettings();

// A table of every published setting, one line each after a header: --set name, report label,
// type, range, default and Population's value, in aligned columns. Adjust, when given, may change
// the range and the value a row shows (a program's narrower range, a value it fixes).
std::vector<std::string> SettingsListing(
    const TNEATPopulation& Population,
    const std::function<void(const TSettingDescription&, std::string& Range, std::string& Value)>& Adjust = {});

// The names of every published setting, in declaration order.
const std::vector<std::string>& PublishedSettingNames();

// Sets the named setting (names compare without letter case) from text: integers and numbers
// with "." as decimal separator, booleans as true/false or 1/0, enumerations by name or ordinal,
// each within the setting's range.
// Returns false with a message and changes nothing when the name or the value is not good.
bool ApplySetting(TNEATPopulation& population, const std::string& name, const std::string& value,
                  std::string& error);

// Whether every published setting of the population lies in its range; otherwise false with a
// message that names the first setting out of range and its range.
bool CheckSettings(const TNEATPopulation& population, std::string& error);

// The setting's current value as text, in the form ApplySetting reads; "" for an unknown name.
std::string SettingValue(const TNEATPopulation& population, const std::string& name);

} // namespace cladogen
