// The population's published settings by name, for the command line's --set and anything else
// that configures a population from text.
#pragma once

#include <fstream>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace cladogen {

class TNEATPopulation;

// A published setting as listings show it.
struct TSettingDescription {
    std::string Name; // as --set takes it
    std::string ReportLabel; // as the monitor report names it; "" when the report leaves it out
    std::string Type; // integer, number, single, boolean or enumeration
    std::string Range; // "1 to 1000000", "above 0", "stFitProp, stSpecies, ..."
    std::string Default; // the value of a fresh population
    std::string Description; // what the setting does, in one line
};

// Every published setting, in declaration order.
const std::vector<TSettingDescription>& PublishedSettings();

// A table of every published setting, one line each after a header: --set name, report label,
// type, range, default, Population's value and what the setting does, in aligned columns. Adjust, when given, may
// change the range and the value a row shows (a program's narrower range, a value it fixes).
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

// The published names nearest to a name that is none of them (a slip of the keyboard, another
// letter case, a prefix), nearest first; empty when none is near.
std::vector<std::string> NearestSettingNames(std::string_view name);

// One NAME = VALUE line of a settings file, with its line number.
struct TSettingLine {
    std::string Name;
    std::string Value;
    int Line = 0;
};

// Reads a settings file: NAME = VALUE lines of published names in any letter case, "#" starting
// a comment, blank lines skipped. A line of another form, an unknown name or a value the setting
// refuses fails with "Source:LINE: why", and Lines then holds nothing. Values are checked one by
// one, as --set checks them.
bool ReadSettingLines(std::istream& in, const std::string& source, std::vector<TSettingLine>& lines,
                      std::string& error);

// Opens a settings file for ReadSettingLines; false with "PATH: why" when it cannot be read.
bool OpenSettingsFile(const std::string& path, std::ifstream& in, std::string& error);

// Sets the population from a settings file, later lines overriding earlier ones; all or nothing:
// on a bad line false with a message naming source (or path) and line, and nothing changed.
bool LoadSettings(TNEATPopulation& population, std::istream& in, const std::string& source, std::string& error);
bool LoadSettings(TNEATPopulation& population, const std::string& path, std::string& error);

// Every published setting of the population as a NAME = VALUE line, in declaration order: what
// LoadSettings reads back to the same values.
std::vector<std::string> SettingsFileLines(const TNEATPopulation& population);
// Writes those lines; false when the stream failed.
bool SaveSettings(const TNEATPopulation& population, std::ostream& out);
// Writes them to path by the rules of every output file; false with the reason in error.
bool SaveSettings(const TNEATPopulation& population, const std::string& path, std::string& error);

// Whether every published setting of the population lies in its range; otherwise false with a
// message that names the first setting out of range and its range.
bool CheckSettings(const TNEATPopulation& population, std::string& error);

// The setting's current value as text, in the form ApplySetting reads; "" for an unknown name.
std::string SettingValue(const TNEATPopulation& population, const std::string& name);

} // namespace cladogen
