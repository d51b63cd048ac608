// What a genotype reads and draws from while it is built, mutated, run and discarded: the
// settings, the innovation bookkeeping, the gene pool and the genotype-iteration event. A
// population is one (TNEATPopulation derives from it); the genome knows no more of it than this.
#pragma once

#include "core/random.h"
#include "genome/cache_handler.h"
#include "genome/genotype_ptr.h"
#include "genome/innovation_tracker.h"
#include "genome/population_settings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace cladogen {

class TGenotype;
class TNEATPopulation;

enum TIterationState { isPreIterations = 0, isMidIterations = 1, isPostIterations = 2 };

using TOnGenotypeIteration = std::function<void(TNEATPopulation& NEATPopulation, TGenotype& Genotype,
                                                TIterationState IterationState)>;

class TGenomeContext : public TPopulationSettings, public TInnovationTracker {
public:
    // Population is the population this context is part of, or nullptr for genotypes of none.
    explicit TGenomeContext(TNEATPopulation* Population) : population_(Population) {}
    TGenomeContext(const TGenomeContext&) = delete;
    TGenomeContext& operator=(const TGenomeContext&) = delete;

    // Fired during activation while GenotypeIterationEvent is set and a population is known.
    TOnGenotypeIteration OnGenotypeIteration;
    // The pool the genotypes of this context draw their genes from.
    TCacheHandler GenePool;

    TNEATPopulation* Population() const { return population_; }

    // The generator every draw for this context comes from: breeding, mutation, initial weights,
    // selection, new species' colours. The process-wide one, unless UseOwnGenerator gave the
    // context one of its own, so that populations of one process do not share their sequence.
    TRandomGenerator& Generator() const { return *generator_; }
    // A generator of its own seeded with Seed (UseOwnGenerator again reseeds it)...
    void UseOwnGenerator(uint64_t Seed);
    // ...or back to the process-wide one.
    void UseProcessGenerator();
    bool OwnsGenerator() const { return ownGenerator_ != nullptr; }
    double RandomWeight() const { return TPopulationSettings::RandomWeight(*generator_); }
    int RandomDelay() const { return TPopulationSettings::RandomDelay(*generator_); }

    // Freed genotypes of this context, kept empty with the room of their lists, so that the next
    // generation's clones need no allocation. Clones of a genotype of this context drawing on its
    // pool take one; KeepSpareGenotype takes a genotype without genes (others it frees).
    TGenotype* TakeSpareGenotype();
    // A spare genotype, or a new one of this context, owned by the caller.
    TGenotypePtr NewGenotype();
    void KeepSpareGenotype(TGenotype* Genotype);
    ~TGenomeContext();

private:
    TNEATPopulation* population_;
    std::vector<TGenotype*> spareGenotypes_;
    std::unique_ptr<TRandomGenerator> ownGenerator_;
    TRandomGenerator* generator_ = &DefaultRandomGenerator();
};

} // namespace cladogen
