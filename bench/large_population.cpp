// How a generation's cost grows with the population: seeded Paritex generations of 150, 1,500
// and 15,000 genotypes at the program's settings and with SpeciesTargetCount 36, on one thread
// and on every core. Not a test: run by hand.
//
//   cladogen_large_population [--sizes 150,1500,15000] [--generations N] [--threads 1,0]
//
// Beside each generation, the species matching it did is done again twice in this process on the
// same genotypes and representatives: once as the build does it (laid-out representatives, the
// own species first), once by the reference kept here, the gene-by-gene distance walk and
// matching the toolkit used before, with its walk over every genotype for each species that dies.
// "baseline" is the generation's time with the reference's matching in place of the build's. The
// matches of all three must agree, or the table says so. The build lays each child out as it is
// bred, where this bench lays each genotype out again before its walk, so "match ms" is at most
// what the build's own matching costs and "speedup" is short of the build's gain, which covers
// the matching only: what else changed in breeding needs the build before it, run beside this
// one. On every core the bench starts its threads for each matching it times (a millisecond or
// two, which is most of those columns at 150 and 1,500).
#include "core/random.h"
#include "evolution/population.h"
#include "genome/gene_layout.h"
#include "genome/genotype.h"
#include "xor_fitness.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace cladogen;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The distance as the toolkit computed it before: a merge walk over the gene objects, all of it,
// then the sum.
double ReferenceDistance(const TGenotype& A, const TGenotype& B, double WeightFactor)
{
    int missingNodes = 0;
    int transferDiffs = 0;
    for (int i = 0, j = 0; i < A.Nodes.Count(); ++i) {
        const auto key = static_cast<uint32_t>(A.Nodes[i]->Id);
        while (j < B.Nodes.Count() && static_cast<uint32_t>(B.Nodes[j]->Id) < key)
            ++j;
        if (j < B.Nodes.Count() && static_cast<uint32_t>(B.Nodes[j]->Id) == key) {
            if (B.Nodes[j]->TransferFunction != A.Nodes[i]->TransferFunction)
                ++transferDiffs;
        } else {
            ++missingNodes;
        }
    }
    const int nodeDiff = (B.Nodes.Count() + missingNodes) - (A.Nodes.Count() - missingNodes);
    double weightDiff = 0;
    int delayDiff = 0;
    int matching = 0;
    int missingConnects = 0;
    for (int i = 0, j = 0; i < A.Connects.Count(); ++i) {
        const TConnect* a = A.Connects[i];
        const auto key = static_cast<uint32_t>(a->Innovation);
        while (j < B.Connects.Count() && static_cast<uint32_t>(B.Connects[j]->Innovation) < key)
            ++j;
        if (j < B.Connects.Count() && static_cast<uint32_t>(B.Connects[j]->Innovation) == key) {
            weightDiff += std::fabs(a->Weight - B.Connects[j]->Weight);
            delayDiff += std::abs(a->Delay - B.Connects[j]->Delay);
            ++matching;
        } else {
            ++missingConnects;
        }
    }
    const int connectDiff = (B.Connects.Count() + missingConnects) - (A.Connects.Count() - missingConnects);
    const double meanWeightDiff = matching == 0 ? 0 : weightDiff / matching;
    const double related =
        WeightFactor * meanWeightDiff + connectDiff + 0.75 * static_cast<double>(delayDiff) + 0.75 * transferDiffs;
    return related + nodeDiff;
}

// Runs Task(i) for i below Count on Threads threads (0: every core), each taking every Threads-th.
void Spread(size_t Count, int Threads, const std::function<void(size_t)>& Task)
{
    const auto threads = static_cast<size_t>(Threads == 1  ? 1
                                             : Threads > 0 ? Threads
                                                           : std::max(1u, std::thread::hardware_concurrency()));
    if (threads == 1) {
        for (size_t i = 0; i < Count; ++i)
            Task(i);
        return;
    }
    std::vector<std::thread> workers;
    for (size_t t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (size_t i = t; i < Count; i += threads)
                Task(i);
        });
    for (std::thread& worker : workers)
        worker.join();
}

struct TRow {
    double Generation = 0; // seconds, summed over the generations
    double Matching = 0;
    double Reference = 0;
    bool Agree = true;
    int Species = 0;
};

TRow Run(int Size, int Target, int Threads, int Generations)
{
    TNEATPopulation population;
    bench::TXorWorkload workload(population);
    population.OnCalculateFitness = [&workload](TNEATPopulation& p, TGenotype& g) { return workload.Fitness(p, g); };
    population.PopulationSize = Size;
    population.SpeciesTargetCount = Target;
    population.Threads = Threads;
    RandSeed(1);
    population.CreateInitialPopulation();
    population.EvaluateGeneration();
    TRow row;
    for (int generation = 1; generation <= Generations; ++generation) {
        ++population.Generation;
        population.PreviousBestFitness = population.BestIndividual->Fitness;
        const auto start = Clock::now();
        population.Reproduce();
        const auto bred = Clock::now();
        // What the species step will match against: the species living now, as they are now.
        std::vector<TSpecies*> own;
        for (TGenotype* genotype : population.Genotypes)
            own.push_back(genotype->Species);
        std::vector<TSpecies*> living;
        for (TSpecies* species : population.SpeciesList.Living())
            if (!species->Extinct)
                living.push_back(species);
        const auto resumed = Clock::now();
        population.EvaluateGeneration();
        row.Generation += Seconds(bred - start) + Seconds(Clock::now() - resumed);

        // The species step left each representative as it matched against it.
        const double threshold = population.MinSpeciesRelatedness;
        const double factor = population.WeightUnrelatednessFactor;
        std::vector<TSpecies*> candidates;
        for (TSpecies* species : living)
            if (species->Representative)
                candidates.push_back(species);
        const auto count = static_cast<size_t>(population.Genotypes.Count());
        std::vector<TSpecies*> reference(count, nullptr);
        std::vector<TSpecies*> laidOut(count, nullptr);

        auto begin = Clock::now();
        Spread(count, Threads, [&](size_t i) {
            const TGenotype& genotype = *population.Genotypes[static_cast<int>(i)];
            TSpecies* mine = own[i];
            if (mine && mine->Representative &&
                ReferenceDistance(genotype, *mine->Representative, factor) < threshold) {
                reference[i] = mine;
                return;
            }
            for (TSpecies* species : candidates)
                if (species != mine && ReferenceDistance(genotype, *species->Representative, factor) < threshold) {
                    reference[i] = species;
                    return;
                }
        });
        // The walk over the generation for each species that died in the step.
        size_t seen = 0;
        for (TSpecies* species : living)
            if (species->Extinct)
                for (const TGenotype* genotype : population.Genotypes)
                    seen += genotype->Species == species;
        row.Reference += Seconds(Clock::now() - begin);

        begin = Clock::now();
        TGeneLayouts representatives;
        for (TSpecies* species : candidates)
            representatives.Append(*species->Representative);
        Spread(count, Threads, [&](size_t i) {
            thread_local TGeneLayouts layout;
            const TGenotype& genotype = *population.Genotypes[static_cast<int>(i)];
            TSpecies* mine = own[i];
            if (mine && mine->Representative && genotype.CompatibleWith(*mine->Representative, threshold)) {
                laidOut[i] = mine;
                return;
            }
            layout.Clear();
            layout.Append(genotype);
            for (size_t k = 0; k < candidates.size(); ++k)
                if (candidates[k] != mine &&
                    layout.CompatibleWith(0, representatives, static_cast<int>(k), factor, threshold)) {
                    laidOut[i] = candidates[k];
                    return;
                }
        });
        row.Matching += Seconds(Clock::now() - begin);

        for (size_t i = 0; i < count; ++i) {
            const TSpecies* joined = population.Genotypes[static_cast<int>(i)]->Species;
            const bool founded = joined && joined->BornGeneration == population.Generation;
            if (reference[i] != laidOut[i] || (reference[i] ? joined != reference[i] : !founded))
                row.Agree = false;
        }
        row.Agree = row.Agree && seen == 0;
    }
    row.Species = population.LivingSpeciesCount;
    return row;
}

std::vector<int> Numbers(const std::string& Text)
{
    std::vector<int> numbers;
    std::stringstream stream(Text);
    std::string item;
    while (std::getline(stream, item, ','))
        numbers.push_back(std::stoi(item));
    return numbers;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes{150, 1500, 15000};
    std::vector<int> threads{1, 0};
    int generations = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--sizes")
            sizes = Numbers(argv[i + 1]);
        else if (option == "--threads")
            threads = Numbers(argv[i + 1]);
        else if (option == "--generations")
            generations = std::stoi(argv[i + 1]);
        else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    std::printf("%-7s %-7s %-7s %7s %12s %12s %12s %12s %8s  %s\n", "size", "target", "threads", "species", "ms/gen",
                "baseline", "match ms", "ref match", "speedup", "matches");
    for (const int target : {0, 36})
        for (const int size : sizes)
            for (const int thread : threads) {
                // Fewer generations for the big ones: the time per generation is what is compared.
                const int runFor = generations > 0 ? generations : size >= 15000 ? 12 : size >= 1500 ? 40 : 200;
                const TRow row = Run(size, target, thread, runFor);
                const double perGeneration = row.Generation / runFor * 1000;
                const double baseline = (row.Generation - row.Matching + row.Reference) / runFor * 1000;
                std::printf("%-7d %-7d %-7s %7d %12.3f %12.3f %12.3f %12.3f %7.2fx  %s\n", size, target,
                            thread == 0 ? "all" : std::to_string(thread).c_str(), row.Species, perGeneration, baseline,
                            row.Matching / runFor * 1000, row.Reference / runFor * 1000, baseline / perGeneration,
                            row.Agree ? "agree" : "DIFFER");
                std::fflush(stdout);
            }
    return 0;
}
