#include "evolution/species.h"

#include "core/random.h"
#include "genome/genotype.h"

namespace cladogen {

TSpecies::TSpecies(TNEATPopulation* population)
    : Population(population), Color(RandomInt(16777216))
{
}

TSpecies::~TSpecies() = default;

} // namespace cladogen
