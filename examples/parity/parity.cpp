// Evolves a network that computes three-bit parity, prints its answers and saves it.
//   parity [SEED [FILE [CHECKPOINT [THREADS]]]]
// Defaults: seed 1, parity_champion.TALMO (or a .cgen record), no checkpoint, every core. With
// CHECKPOINT ("" for none) the run state is saved there after every generation; a run stopped on
// the way (Ctrl-C) goes on from it, bit for bit, when started again. THREADS evaluate each
// generation (0: every core, 1: the calling thread only); the champion is the same for any number.
// The exit status is 0 for a won run, 1 for a lost one, 2 for bad arguments.
#include "parity_problem.h"

#include "app/checkpoint.h"
#include "core/random.h"
#include "evolution/population.h"
#include "genome/genotype.h"
#include "monitor/monitor_factory.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

int main(int argc, char** argv)
{
    using namespace cladogen;
    const std::string seedText = argc > 1 ? argv[1] : "1";
    const std::string championFile = argc > 2 ? argv[2] : "parity_champion.TALMO";
    const std::string checkpointFile = argc > 3 ? argv[3] : "";
    const std::string threadsText = argc > 4 ? argv[4] : "0";
    const auto whole = [](const std::string& text, auto& value) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size();
    };
    uint64_t seed = 0;
    int threads = 0;
    if (argc > 5 || !whole(seedText, seed) || !whole(threadsText, threads) || threads < 0) {
        std::fprintf(stderr, "usage: parity [SEED [FILE [CHECKPOINT [THREADS]]]]  (SEED, THREADS: whole numbers;"
                             " FILE: .TALMO or .cgen)\n");
        return 2;
    }

    TNEATPopulation population;
    parity::SetUp(population);
    // The fitness callback touches only its genotype, so evaluations may run on several threads;
    // the population sums them in index order, so the run is the same on any number of them. A
    // generation too small to gain from threads stays on the calling thread.
    population.Threads = threads;
    // A monitor sees each generation end, where the whole run state may be saved; this one only
    // saves it, replacing the file whole (the program prints its own progress).
    struct TCheckpointer : TfrmFitnessMonitorBase {
        explicit TCheckpointer(std::string Path) : File(std::move(Path)) {}
        std::string File;
        void GenerationDone() override
        {
            std::ostringstream state;
            Population->SaveState(state);
            WriteCheckpointFile(File, "parity", state.str());
        }
    };
    population.UseFitnessMonitor = !checkpointFile.empty();
    SetFitnessMonitorFactory([&](TNEATPopulation&) { return std::make_unique<TCheckpointer>(checkpointFile); });
    population.OnShowBestIndividual = [](TNEATPopulation& p, TGenotype& best, bool changed) {
        if (changed)
            std::printf("generation %3d: best fitness %5.2f, size %d\n", p.Generation, best.Fitness, best.Size());
        return 0.0;
    };

    try {
        TGenotype::CheckSaveFileName(championFile);  // a bad name fails before the run, not after
        if (!checkpointFile.empty() && std::filesystem::exists(checkpointFile)) {
            std::istringstream state(ReadCheckpointFile(checkpointFile, "parity"));
            population.RestoreState(state, checkpointFile);  // settings, generator and all
            population.ResumeRun();
        } else {
            RandSeed(seed);  // the same seed evolves the same networks
            population.StartRun(1, true);
        }
        if (!checkpointFile.empty())
            std::filesystem::remove(checkpointFile);  // the run is over: a new one starts afresh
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
