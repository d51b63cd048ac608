// What a population reports of each generation once it is evaluated: the figures of the
// monitor's charts and of the --history rows, and more, for reporters of a host's own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cladogen {

struct TSpeciesSize {
    int32_t Id = 0;    // the species' number within its run
    int32_t Size = 0;  // its members this generation, before the species is cut to its survivors
    bool operator==(const TSpeciesSize&) const = default;
};

struct TGenerationRecord {
    int Run = 0;               // the run of the series, counted from 0
    int Generation = 0;        // 0 for a run's initial population
    double BestFitness = 0;    // of the generation's best genotype (BestIndividual)
    double AverageFitness = 0;
    int BestSize = 0;          // Size() of the best genotype: nodes plus enabled connections
    double AverageSize = 0;
    int LivingSpecies = 0;     // LivingSpeciesCount: 0 unless SelectionType is stSpecies
    // The living species in founding order; empty unless SelectionType is stSpecies.
    std::vector<TSpeciesSize> Species;
    int64_t Evaluations = 0;   // fitness evaluations of the run so far
    double Threshold = 0;      // the speciation threshold, MinSpeciesRelatedness
    double WallSeconds = 0;    // since the run began in this process (a resumed run: since the resume)
    bool operator==(const TGenerationRecord&) const = default;
};

// Called once a generation is evaluated (and, under stSpecies, speciated), after
// OnShowBestIndividual and before the fitness monitor. It only reads: the record is a copy, and
// nothing a reporter does to it changes the run. An exception from it ends the run, as one from
// any event does.
using TGenerationReporter = std::function<void(const TGenerationRecord& Record)>;

// The record as one line of JSON without line end: keys run, generation, best, average,
// size_of_best, average_size, living_species, species (an array of {"id", "size"}), evaluations,
// threshold, wall_s. Numbers are written in the shortest text that reads back exactly.
std::string GenerationRecordJson(const TGenerationRecord& Record);

} // namespace cladogen
