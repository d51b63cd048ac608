// Who owns a genotype handed out: the caller, through TGenotypePtr. Its deleter hands the genes
// back to the genotype's pool, then frees the genotype.
#pragma once

#include <memory>

namespace cladogen {

class TGenotype;

// For a genotype owned alone: its genes go back to the pool, then it is freed. A miscount found
// on the way does not stop the freeing.
struct TGenotypeDeleter {
    void operator()(TGenotype* Genotype) const;
};

using TGenotypePtr = std::unique_ptr<TGenotype, TGenotypeDeleter>;

} // namespace cladogen
