// Runs XOR at population 150 for 2000 generations under the species scheme (the target cannot
// be reached, so the run never ends early) and prints the peak resident memory at generation
// 200 and at generation 2000. A steady footprint shows that genes, genotypes and species are
// recycled or freed, not collected.
#include "core/random.h"
#include "genome/cache_handler.h"
#include "genome/toolkit.h"
#include "xor_fitness.h"

#include <sys/resource.h>

#include <cstdio>

using namespace cladogen;

namespace {

long PeakResidentKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main()
{
    InitializeToolkit();
    TNEATPopulation population;
    bench::SetUpXor(population);
    population.GenerationsToRun = 2000;
    population.TargetFitness = 17;
    long peakAt200 = 0;
    population.OnShowBestIndividual = [&](TNEATPopulation& p, TGenotype&, bool) {
        if (p.Generation % 200 != 0)
            return 0.0;
        const long peak = PeakResidentKilobytes();
        if (p.Generation == 200)
            peakAt200 = peak;
        std::printf("generation %4d  peak RSS %6ld KiB  species %5d (living %3d)  average size %6.2f  "
                    "pooled nodes %6d connects %6d\n",
                    p.Generation, peak, p.SpeciesList.Count(), p.LivingSpeciesCount, p.AverageSize(),
                    CacheHandler().NodeCount(), CacheHandler().ConnectCount());
        return 0.0;
    };
    RandSeed(1);
    population.StartRun(1, false);
    const long peakAt2000 = PeakResidentKilobytes();
    std::printf("peak RSS at generation 200: %ld KiB, at generation 2000: %ld KiB (%+.1f%%)\n", peakAt200,
                peakAt2000, 100.0 * static_cast<double>(peakAt2000 - peakAt200) / static_cast<double>(peakAt200));
    return 0;
}
