// The three population settings the user edits before each start, held as the editor's rows of
// name and text. A start reads all of them first and applies them only when every one is good.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cladogen {

class TNEATPopulation;

struct TSettingRow {
    std::string Name;
    std::string Value;
};
using TSettingRows = std::vector<TSettingRow>;

struct TEditorSettings {
    int32_t ActivationIterations = 0;
    int32_t PopulationSize = 0;
    double MinSpeciesRelatedness = 0;
};

constexpr int32_t MaxActivationIterations = 1000;
constexpr int32_t MaxPopulationSize = 100000;

// "ActivationIterations=0", "PopulationSize=500", "MinSpeciesRelatedness=2.5".
TSettingRows DefaultSettingRows();

// Reads the three rows; fails with a message naming the first row that is missing, empty, not a
// number or out of range. MinSpeciesRelatedness is written with a point whatever the locale.
TEditorSettings ReadSettingRows(const TSettingRows& Rows);

void ApplySettings(TNEATPopulation& Population, const TEditorSettings& Settings);

} // namespace cladogen
