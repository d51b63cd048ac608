/*
 * Builds the JSON line by appending text in a fixed key order, floating-point figures going
 * through Number and integers through std::to_string.
 */
#include "evolution/generation_record.h"

#include "core/format.h"

#include <cmath>

namespace cladogen {

namespace {

std::string Number(double Value)
{
    // JSON has no literal for NaN or infinity, so such a figure becomes null and the line still
    // parses.
    return std::isfinite(Value) ? RoundTripText(Value) : std::string("null");
}

} // namespace

std::string GenerationRecordJson(const TGenerationRecord& Record)
{
    std::string line = "{\"run\":" + std::to_string(Record.Run) + ",\"generation\":" +
                       std::to_string(Record.Generation) + ",\"best\":" + Number(Record.BestFitness) +
                       ",\"average\":" + Number(Record.AverageFitness) + ",\"size_of_best\":" +
                       std::to_string(Record.BestSize) + ",\"average_size\":" + Number(Record.AverageSize) +
                       ",\"living_species\":" + std::to_string(Record.LivingSpecies) + ",\"species\":[";
    for (size_t i = 0; i < Record.Species.size(); ++i) {
        // The comma precedes every entry but the first: sizes 10 and 5 give two objects with one
        // comma between, no species gives [].
        if (i > 0)
            line += ',';
        line += "{\"id\":" + std::to_string(Record.Species[i].Id) + ",\"size\":" +
                std::to_string(Record.Species[i].Size) + '}';
    }
    line += "],\"evaluations\":" + std::to_string(Record.Evaluations) + ",\"threshold\":" +
            Number(Record.Threshold) + ",\"wall_s\":" + Number(Record.WallSeconds) + '}';
    return line;
}

} // namespace cladogen
