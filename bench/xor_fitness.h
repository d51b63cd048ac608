// The workload of the evolution benchmarks: Paritex's population settings and fitness, without
// its listing of every new best individual.
#pragma once

#include "evolution/population.h"
#include "genome/genotype.h"
#include "xor/xor_demo.h"

namespace cladogen::bench {

class TXorWorkload {
public:
    explicit TXorWorkload(TNEATPopulation& Population) : demo_(Population, memo1_, memo2_)
    {
        Population.UseFitnessMonitor = false;
        demo_.FormCreate();
        Population.OnShowBestIndividual = nullptr;
    }
    double Fitness(TNEATPopulation& Population, TGenotype& Genotype)
    {
        return demo_.NEATPopulationCalculateFitness(Population, Genotype);
    }

private:
    TVectorLines memo1_;
    TVectorLines memo2_;
    TXorDemo demo_;
};

} // namespace cladogen::bench
