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

// The setting's current value as text, in the form ApplySetting reads; "" for an unknown name.
std::string SettingValue(const TNEATPopulation& population, const std::string& name);

} // namespace cladogen
