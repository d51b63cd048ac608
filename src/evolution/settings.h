// The population's published settings by name, for the command line's --set and anything else
// that configures a population from text.
#pragma once

#include <string>
#include <vector>

namespace cladogen {

class TNEATPopulation;

// The names of every published setting, in declaration order.
const std::vector<std::string>& PublishedSettingNames();

// Sets the named setting (names compare without letter case) from text: integers and numbers
// with "." as decimal separator, booleans as true/false or 1/0, enumerations by name or ordinal.
// Returns false with a message and changes nothing when the name or the value is not good.
bool ApplySetting(TNEATPopulation& population, const std::string& name, const std::string& value,
                  std::string& error);

// What a listing shows of a published setting beside its value.
struct TSettingDescription {
    std::string Name;         // the name --set and ApplySetting take
    std::string ReportLabel;  // its label in the monitor report's settings, "" when the report leaves it out
    std::string Type;         // integer, number, single, boolean or enumeration
    std::string Range;        // the values ApplySetting takes
    std::string Default;      // a new population's value
};

// Every published setting, in declaration order.
const std::vector<TSettingDescription>& PublishedSettings();

// A table of every published setting, one line each after a header: name, report label, type,
// range, default and Population's value, in aligned columns.
std::vector<std::string> SettingsListing(const TNEATPopulation& Population);

// The setting's current value as text, in the form ApplySetting reads; "" for an unknown name.
std::string SettingValue(const TNEATPopulation& population, const std::string& name);

} // namespace cladogen
