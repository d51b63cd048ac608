// Evolves a network that computes three-bit parity, prints its answers and saves it.
//   parity [SEED [FILE]]   defaults: seed 1, parity_champion.TALMO (or a .cgen record)
// The exit status is 0 for a won run, 1 for a lost one, 2 for bad arguments.
#include "parity_problem.h"

#include "core/random.h"
#include "evolution/population.h"
#include "genome/genotype.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    using namespace cladogen;
    const std::string seedText = argc > 1 ? argv[1] : "1";
    const std::string championFile = argc > 2 ? argv[2] : "parity_champion.TALMO";
    uint64_t seed = 0;
    const auto [end, error] = std::from_chars(seedText.data(), seedText.data() + seedText.size(), seed);
    if (argc > 3 || error != std::errc() || end != seedText.data() + seedText.size()) {
        std::fprintf(stderr, "usage: parity [SEED [FILE.TALMO or FILE.cgen]]  (SEED: a whole number from 0)\n");
        return 2;
    }

    TNEATPopulation population;
    parity::SetUp(population);
    population.UseFitnessMonitor = false;  // this program prints its own progress
    // Here a program would pick the threads that evaluate a generation and a checkpoint file for
    // the run state; this version of the toolkit evaluates on the calling thread and keeps none.
    population.OnShowBestIndividual = [](TNEATPopulation& p, TGenotype& best, bool changed) {
        if (changed)
            std::printf("generation %3d: best fitness %5.2f, size %d\n", p.Generation, best.Fitness, best.Size());
        return 0.0;
    };

    try {
        TGenotype::CheckSaveFileName(championFile);  // a bad name fails before the run, not after
        RandSeed(seed);  // the same seed evolves the same networks
        population.StartRun(1, true);
        TGenotype& champion = *population.BestIndividual;
        for (int bits = 0; bits < parity::Cases; ++bits)
            std::printf("bits %d %d %d: output %6.3f, parity %d\n", bits & 1, bits >> 1 & 1, bits >> 2 & 1,
                        parity::Answer(champion, bits), parity::Odd(bits) ? 1 : 0);
        champion.SaveToFile(championFile);
        std::printf("%s after %d generations; champion saved to %s\n",
                    population.TargetReached() ? "Won" : "Not won", population.Generation, championFile.c_str());
        return population.TargetReached() ? 0 : 1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "parity: %s\n", failure.what());
        return 1;
    }
}
