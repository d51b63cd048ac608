// Runs XOR at population 150 for 2000 generations under the species scheme (the target cannot
// be reached, so the run never ends early) and prints the peak resident memory at generation
// 200 and at generation 2000. A steady footprint shows that genes, genotypes and species are
// recycled or freed, not collected. The first argument, if any, seeds the run.
#include "core/random.h"
#include "genome/cache_handler.h"
#include "xor_fitness.h"

#include <sys/resource.h>

#include <charconv>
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
        "Usage: cladogen_memory_check [SEED]\n"
        "Runs XOR at population 150 for 2000 generations and prints the peak resident memory every\n"
        "200 generations; a steady footprint shows that genes and genotypes are recycled or freed.\n"
        "SEED (a whole number, default 1) seeds the run.\n";
    uint64_t seed = 1;
    if (argc > 2) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (argc == 2) {
        const std::string argument = argv[1];
        if (argument == "--help" || argument == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        const char* end = argument.data() + argument.size();
        const auto [ptr, ec] = std::from_chars(argument.data(), end, seed);
        if (ec != std::errc() || ptr != end || argument.empty()) {
            std::fprintf(stderr, "cladogen_memory_check: the seed must be a whole number, not \"%.80s\"\n%s",
                         argument.c_str(), usage);
            return 2;
        }
    }
    TNEATPopulation population;
    bench::TXorWorkload workload(population);
    population.GenerationsToRun = 2000;
    population.TargetFitness = 17;
    long peakAt200 = 0;
    population.OnShowBestIndividual = [&](TNEATPopulation& p, TGenotype&, bool) {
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
    const long peakAt2000 = PeakResidentKilobytes();
    std::printf("peak RSS at generation 200: %ld KiB, at generation 2000: %ld KiB (%+.1f%%)\n", peakAt200,
                peakAt2000, 100.0 * static_cast<double>(peakAt2000 - peakAt200) / static_cast<double>(peakAt200));
    return 0;
}
