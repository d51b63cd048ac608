/*
 * Returns each genotype's genes, keeps the emptied genotype as a spare, and reports the first
 * failure only once the list is empty.
 */
#include "evolution/generation_list.h"

#include "genome/genome_context.h"
#include "genome/genotype.h"

#include <exception>

namespace cladogen {

TGenerationList::~TGenerationList()
{
    try {
        Clear();
    } catch (...) {
    }
}

void TGenerationList::Clear(const std::vector<int>* Wired)
{
    std::exception_ptr failure;
    size_t index = 0;
    for (TGenotype* genotype : *this) {
        try {
            // Wired is read by list position, so it needs one entry per genotype, in list order.
            if (Wired)
                genotype->ReturnGenes((*Wired)[index]);
            else
                genotype->ClearGenes();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        context_->KeepSpareGenotype(genotype);
        ++index;
    }
    TGenotypeList::Clear();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace cladogen
