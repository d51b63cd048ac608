// Runs XOR at population 150 for 2000 generations under the species scheme (the target cannot
// be reached, so the run never ends early) and prints the peak resident memory every 200
// generations and the wall time of every 1000. A steady footprint shows that genes, genotypes
// and species are recycled or freed, not collected; a steady time per 1000 generations shows
// that no step grows with the length of the run. The first argument, if any, seeds the run; the
// second sets the number of generations.
#include "core/random.h"
#include "genome/cache_handler.h"
#include "xor_fitness.h"

#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

using namespace cladogen;

namespace {

long PeakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Every gene object the run has made: those held by genotypes and representatives, and those
// waiting in the pool. The pool never frees, so this is the high-water mark of genes in use.
long GeneObjects(const TNEATPopulation& Population)
{
    long count = CacheHandler().NodeCount() + CacheHandler().ConnectCount();
    auto add = [&count](const TGenotype& genotype) { count += genotype.Nodes.Count() + genotype.Connects.Count(); };
    for (const TGenotype* genotype : Population.Genotypes)
        add(*genotype);
    for (const TGenotype* genotype : Population.PreviousGenotypes)
        add(*genotype);
    for (const TSpecies* species : Population.SpeciesList)
        if (species->Representative)
            add(*species->Representative);
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    const char* const usage =
        "Usage: cladogen_memory_check [SEED [GENERATIONS]]\n"
        "Runs XOR at population 150 for GENERATIONS generations (200 to 1000000, default 2000) and\n"
        "prints the peak resident memory every 200 generations and the time of every 1000; a steady\n"
        "footprint shows that genes and genotypes are recycled or freed. SEED (a whole number,\n"
        "default 1) seeds the run.\n";
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc > 3) {
        std::fputs(usage, stderr);
        return 2;
    }
    // A whole number of the argument, or false.
    const auto whole = [](const std::string& argument, auto& value) {
        const char* end = argument.data() + argument.size();
        const auto [ptr, ec] = std::from_chars(argument.data(), end, value);
        return !argument.empty() && ec == std::errc() && ptr == end;
    };
    uint64_t seed = 1;
    if (argc > 1 && !whole(argv[1], seed)) {
        std::fprintf(stderr, "cladogen_memory_check: the seed must be a whole number, not \"%.80s\"\n%s", argv[1],
                     usage);
        return 2;
    }
    long generations = 2000;
    if (argc > 2 && (!whole(argv[2], generations) || generations < 200 || generations > 1000000)) {
        std::fprintf(stderr, "cladogen_memory_check: generations must be 200 to 1000000, not \"%.80s\"\n%s", argv[2],
                     usage);
        return 2;
    }
    TNEATPopulation population;
    bench::TXorWorkload workload(population);
    population.GenerationsToRun = static_cast<int32_t>(generations);
    population.TargetFitness = 17;
    long peakAt200 = 0;
    using TClock = std::chrono::steady_clock;
    TClock::time_point thousandStart = TClock::now();
    population.OnShowBestIndividual = [&](TNEATPopulation& p, TGenotype&, bool) {
        if (p.Generation % 1000 == 0 && p.Generation > 0) {
            const TClock::time_point now = TClock::now();
            std::printf("generations %6d to %6d  %.3f s\n", p.Generation - 1000, p.Generation,
                        std::chrono::duration<double>(now - thousandStart).count());
            thousandStart = now;
        }
        if (p.Generation % 200 != 0)
            return 0.0;
        const long peak = PeakResidentKilobytes();
        if (p.Generation == 200)
            peakAt200 = peak;
        std::printf("generation %4d  peak RSS %6ld KiB  gene objects %6ld  average size %6.2f  "
                    "species %5d (living %3d)\n",
                    p.Generation, peak, GeneObjects(p), p.AverageSize(), p.SpeciesList.Count(),
                    p.LivingSpeciesCount);
        return 0.0;
    };
    RandSeed(seed);
    population.StartRun(1, false);
    const long peakAtEnd = PeakResidentKilobytes();
    std::printf("peak RSS at generation 200: %ld KiB, at generation %ld: %ld KiB (%+.1f%%)\n", peakAt200,
                generations, peakAtEnd,
                100.0 * static_cast<double>(peakAtEnd - peakAt200) / static_cast<double>(peakAt200));
    return 0;
}
