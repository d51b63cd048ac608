// A generation: a genotype list that owns what it holds.
#pragma once

#include "evolution/species.h"
#include "genome/genotype_ptr.h"

#include <vector>

namespace cladogen {

class TGenomeContext;

// Owns its genotypes: Clear and the destructor hand the genes of each back to the pool and keep
// the genotypes as the context's spares (or free them). Appending a raw pointer hands it over too.
// Read through a TGenotypeList reference, it is a list like any other; Clear through one would
// drop the genotypes unfreed, so owners call it on this type.
class TGenerationList : public TGenotypeList {
public:
    explicit TGenerationList(TGenomeContext& Context) : context_(&Context) {}
    ~TGenerationList();
    TGenerationList(const TGenerationList&) = delete;
    TGenerationList& operator=(const TGenerationList&) = delete;

    using TGenotypeList::Append;
    void Append(TGenotypePtr Genotype) { Append(Genotype.release()); }
    // Frees every genotype, also when one finds its genes miscounted; that error comes afterwards.
    // Wired, when given, holds what CountWiredConnects returned for each genotype.
    void Clear(const std::vector<int>* Wired = nullptr);
    // Empties the list without freeing anything: whoever holds the genotypes now owns them.
    void Release() { TGenotypeList::Clear(); }

private:
    TGenomeContext* context_;
};

} // namespace cladogen
