// The exclusive-or task the evolution benchmarks run: input 0 a bias, inputs 1 and 2 the bits,
// fitness (4 - error sum)^2 where a case on the right side of 0.5 adds no error.
#pragma once

#include "evolution/population.h"
#include "genome/genotype.h"

#include <cmath>

namespace cladogen::bench {

inline double XorFitness(TNEATPopulation&, TGenotype& Genotype)
{
    double errorSum = 0;
    for (int c = 0; c < 4; ++c) {
        Genotype.ResetValues();
        Genotype.Inputs[0]->SetValue(1.0);
        Genotype.Inputs[0]->IsBias = true;
        const bool a = (c & 1) != 0;
        const bool b = (c & 2) != 0;
        Genotype.SetInput(1, a ? 1.0 : 0.0);
        Genotype.SetInput(2, b ? 1.0 : 0.0);
        Genotype.Iterate(-1);
        const double output = Genotype.GetOutput(0);
        const double target = a != b ? 1.0 : 0.0;
        if ((output > 0.5) != (target > 0.5))
            errorSum += std::abs(target - output);
    }
    return (4 - errorSum) * (4 - errorSum);
}

// The XOR demo's settings at population 150.
inline void SetUpXor(TNEATPopulation& Population)
{
    Population.UseFitnessMonitor = false;
    Population.PopulationSize = 150;
    Population.TargetFitness = 16;
    Population.SetSurvivalThreshold(0.2);
    Population.MinSpeciesRelatedness = 2.5;
    Population.InputNodeCount = 3;
    Population.TournamentSize = 14;
    Population.ActivationIterations = 0;
    Population.AllowRecurrentLinks = false;
    Population.OnCalculateFitness = XorFitness;
}

} // namespace cladogen::bench
