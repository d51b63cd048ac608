// A species: genotypes of one generation close enough to its representative, sharing fitness.
#pragma once

#include "core/sorted_list.h"

#include <cstdint>
#include <memory>

namespace cladogen {

class TGenotype;
class TNEATPopulation;

using TGenotypeList = TPointerList<TGenotype>;

class TSpecies {
public:
    explicit TSpecies(TNEATPopulation* Population);
    ~TSpecies();
    TSpecies(const TSpecies&) = delete;
    TSpecies& operator=(const TSpecies&) = delete;

    TNEATPopulation* Population;
    bool Extinct = false;
    double FitnessSum = 0;
    double AdjustedFitnessSum = 0;
    double SpeciesPunish = 0;
    double LastChampionFitness = 0;
    int32_t BornGeneration = 0;
    int32_t MemberCount = 0;
    int32_t Id = 0;
    int32_t Color = 0;  // 24-bit colour the monitor plots the members in
    int32_t ExpectedOffspringCount = 0;
    int32_t LastImprovementGeneration = 0;
    std::unique_ptr<TGenotype> Representative;  // private copy
    TGenotype* Champion = nullptr;              // into the population's lists
    TGenotypeList Members;                      // not owning
};

using TSpeciesList = TPointerList<TSpecies>;

} // namespace cladogen
