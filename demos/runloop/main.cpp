// A headless look at the run loop: one run of an XOR population, a line per generation.
#include "core/errors.h"
#include "core/format.h"
#include "core/random.h"
#include "evolution/population.h"
#include "genome/genotype.h"
#include "genome/toolkit.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

using namespace cladogen;

int main(int argc, char** argv)
{
    // With no argument the seed is 1. strtoull reads decimal digits and gives 0 for text that has
    // none.
    uint64_t seed = 1;
    if (argc > 1)
        seed = std::strtoull(argv[1], nullptr, 10);
    try {
        InitializeToolkit();
        // The generator is seeded before the population is set up and run, so the same seed gives
        // the same run.
        RandSeed(seed);
        TNEATPopulation population;
        population.InputNodeCount = 3;
        population.OutputNodeCount = 1;
        population.PopulationSize = 150;
        population.GenerationsToRun = 5;
        population.TargetFitness = 16;
        population.OnCalculateFitness = [](TNEATPopulation&, TGenotype& genotype) {
            double errorSum = 0;
            for (int a = 0; a <= 1; ++a)
                for (int b = 0; b <= 1; ++b) {
                    // Values are reset before the inputs of each case are set, so a case does not
                    // start from the values the case before it left.
                    genotype.ResetValues();
                    // The first input is a constant 1.0. With the two bits it makes up the
                    // InputNodeCount of 3.
                    genotype.SetInputs({1.0, double(a), double(b)});
                    genotype.Iterate();
                    const double out = genotype.GetOutput(0);
                    const double expected = (a ^ b) ? 1.0 : 0.0;
                    // (out + 1) / 2 maps an output of -1 to 0 and of 1 to 1. An output of 0.5
                    // becomes 0.75, an error of 0.25 where 1 is expected.
                    errorSum += std::abs(expected - (out + 1) / 2);
                }
            // No error in the four cases gives 4 * 4 = 16, the TargetFitness above. An error of
            // 0.5 in each case gives (4 - 2) squared, 4.
            return (4 - errorSum) * (4 - errorSum);
        };
        population.OnShowBestIndividual = [](TNEATPopulation& p, TGenotype& best, bool changed) {
            std::cout << Format("Generation %d: best %3.4f, average %3.4f, size %d%s",
                                {p.Generation, best.Fitness, p.AverageFitness(), best.Size(),
                                 changed ? " (new best)" : ""})
                      << '\n';
            return 0.0;
        };
        std::cout << Format("Run loop, seed %d: %d genotypes, %d generations",
                            {static_cast<long long>(seed), population.PopulationSize,
                             population.GenerationsToRun})
                  << '\n';
        population.StartRun(1, true);
        std::cout << Format("Done after %d evaluations.", {static_cast<long long>(population.Evals)}) << '\n';
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    return 0;
}
