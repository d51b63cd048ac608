#include "evolution/population.h"
#include "genome/genotype.h"

namespace cladogen {

void TNEATPopulation::ProcessSpecies()
{
    // Speciation and fitness sharing arrive with the species step; until then every genotype
    // keeps its raw fitness as adjusted fitness.
}

void TNEATPopulation::Reproduce()
{
    Genotypes.Swap(PreviousGenotypes);
    ClearGenotypes();
    ReproduceByCloning();
}

void TNEATPopulation::ReproduceByCloning()
{
    const int parents = PreviousGenotypes.Count();
    if (parents == 0)
        return;
    Genotypes.Reserve(PopulationSize);
    for (int i = 0; i < PopulationSize; ++i) {
        TGenotype* child = PreviousGenotypes[i % parents]->Clone();
        Genotypes.Append(child);
        child->PreparePhenotype();
    }
}

} // namespace cladogen
