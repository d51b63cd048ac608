// Fuzz target of the settings file reader (--config): any input sets the population and saves
// to lines that load back to the same settings, or is refused with a message and the population
// left as it was.
#include "core/errors.h"
#include "evolution/population.h"
#include "evolution/settings.h"
#include "fuzz/fuzz_support.h"

#include <sstream>

using namespace cladogen;
using cladogen::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TNEATPopulation population;
    const std::vector<std::string> before = SettingsFileLines(population);
    std::istringstream in(fuzz::Text(data, size));
    std::string error;
    if (!LoadSettings(population, in, "fuzz.conf", error)) {
        Require(!error.empty() && SettingsFileLines(population) == before);
        return 0;
    }
    std::ostringstream saved;
    Require(SaveSettings(population, saved));
    TNEATPopulation again;
    std::istringstream back(saved.str());
    Require(LoadSettings(again, back, "saved.conf", error));
    Require(SettingsFileLines(again) == SettingsFileLines(population));
    return 0;
}
