// A species: genotypes of one generation close enough to its representative, sharing fitness.
#pragma once

#include "core/sorted_list.h"
#include "genome/gene_layout.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace cladogen {

class TGenotype;
class TNEATPopulation;

using TGenotypeList = TPointerList<TGenotype>;

class TSpecies {
public:
    explicit TSpecies(TNEATPopulation* Population);
    // Hands the representative's genes back to the pool; the members are not owned.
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

    // Appends Genotype; the fitter one, then the smaller one, then the earlier one is champion.
    void AddGenotype(TGenotype* Genotype);
    // Replaces the representative (genes back to the pool); nullptr leaves none.
    void SetRepresentative(TGenotype* Genotype);
    // Offspring share of the next generation from the shared fitness of all members.
    void CalculateExpectedOffspring();
    // Keeps the fittest part of the members as parents and sums their adjusted fitness.
    void ApplySurvivalThreshold();
    void SumAdjustedFitness();
    // A parent drawn from the survivors in proportion to adjusted fitness.
    TGenotype* SelectGenotype();
};

// The representatives of the species a generation's genotypes may join, laid out once for all of
// them, in the order of the living species. Extinct species and those without representative
// accept no one and are left out.
struct TRepresentativeLayouts {
    TGeneLayouts Layouts;
    std::vector<TSpecies*> Species;
    std::unordered_map<const TSpecies*, int> Index;

    // The species with its own representative, or with Representative standing for it.
    void Add(TSpecies* Species);
    void Add(TSpecies* Species, const TGenotype& Representative);
    void Clear();
};

// Every species of the run in founding order, the extinct ones included. Living holds, in the
// same order, those not extinct and those that died so recently that they still hold their
// last representative, so that the walks of each generation do not grow with the species a long
// run has lost.
class TSpeciesList : public TPointerList<TSpecies> {
public:
    // Either both lists hold Species or, when memory runs out, neither does.
    void Append(TSpecies* Species)
    {
        if (living_.size() == living_.capacity())
            living_.reserve(std::max<size_t>(8, 2 * living_.size()));
        TPointerList::Append(Species);
        living_.push_back(Species);
    }
    void Clear()
    {
        TPointerList::Clear();
        living_.clear();
    }
    void Insert(int, TSpecies*) = delete;
    void Delete(int) = delete;
    void Assign(const TPointerList&) = delete;
    void Swap(TPointerList&) = delete;
    const std::vector<TSpecies*>& Living() const { return living_; }
    // Takes the extinct species without representative out of Living.
    void DropExtinct();

private:
    std::vector<TSpecies*> living_;
};

// Members kept by a cut at Threshold: the ceiling of Count * Threshold taken exactly (no rounding
// of the product), and at least 1.
int SurvivorCount(int Count, double Threshold);

} // namespace cladogen
