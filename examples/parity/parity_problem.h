// Three-bit parity as a problem of one's own: the network sees a bias and three bits and must
// say whether an odd number of the bits is on. Both examples evolve it.
#pragma once

#include "evolution/population.h"
#include "genome/genotype.h"

#include <bit>
#include <cmath>

namespace parity {

constexpr int Bits = 3;
constexpr int Cases = 1 << Bits;
constexpr double WinningFitness = Cases * Cases;

inline bool Odd(int bits)
{
    return std::popcount(static_cast<unsigned>(bits)) % 2 == 1;
}

// The network's answer for one case: the output after the bias and the bits are set.
inline double Answer(cladogen::TGenotype& genotype, int bits)
{
    genotype.ResetValues();
    genotype.SetInput(0, 1.0);  // the bias
    for (int k = 0; k < Bits; ++k)
        genotype.SetInput(k + 1, (bits >> k) & 1);
    genotype.Iterate();
    return genotype.GetOutput(0);
}

// The fitness callback's work. It reads and writes nothing but the genotype, so evaluations may
// run in any order or at once, and it draws no random numbers, so a seeded run repeats.
inline double Fitness(cladogen::TGenotype& genotype)
{
    int hits = 0;
    double errorSum = 0;
    for (int bits = 0; bits < Cases; ++bits) {
        const double output = Answer(genotype, bits);
        if ((output > 0.5) == Odd(bits))
            ++hits;
        else
            errorSum += std::fabs((Odd(bits) ? 1.0 : 0.0) - output);
    }
    // All eight right is a win; below that, smaller errors on the misses rank higher.
    return hits == Cases ? WinningFitness : (Cases - errorSum) * (Cases - errorSum);
}

// The settings and the fitness callback; the caller adds what it shows and where.
inline void SetUp(cladogen::TNEATPopulation& population)
{
    population.InputNodeCount = 1 + Bits;
    population.OutputNodeCount = 1;
    population.PopulationSize = 150;
    population.GenerationsToRun = 400;
    population.TargetFitness = WinningFitness;
    population.SpeciesTargetCount = 10;  // the threshold follows the species count
    population.AllowRecurrentLinks = false;
    population.ActivationIterations = 0;  // one pass fewer than the network has levels
    population.OnCalculateFitness = [](cladogen::TNEATPopulation&, cladogen::TGenotype& genotype) {
        return Fitness(genotype);
    };
}

} // namespace parity
