// The cost of the messages of --mpi: rank 0 encodes every genotype of a generation as a record
// and decodes every result; an evaluating rank decodes the records. Genotypes grown by 30
// mutations each, about the size of a Trailwise generation after 30 generations.
#include "core/random.h"
#include "evolution/population.h"
#include "mpi/evaluation_wire.h"
#include "xor/xor_headless.h"

#include <benchmark/benchmark.h>

using namespace cladogen;

namespace {

// A freshly created Paritex app whose initial population is grown in place. The app comes from a
// member initializer, so it exists before the constructor body runs, although it is declared last.
struct TGrownGeneration {
    TGrownGeneration()
    {
        // A fixed seed before the population is created, so that each benchmark starts from the
        // same random sequence.
        RandSeed(5);
        TNEATPopulation& p = app->Population();
        p.CreateInitialPopulation();
        for (TGenotype* genotype : p.Genotypes) {
            for (int i = 0; i < 30; ++i)
                genotype->Mutate();
            genotype->PreparePhenotype();
        }
    }
    // A view into the population's own list: it holds only while this object lives and the list is
    // not resized.
    std::span<TGenotype* const> Genotypes()
    {
        return {app->Population().Genotypes.begin(), app->Population().Genotypes.end()};
    }
    std::unique_ptr<THeadlessApp> app = ParitexProgram().Create();
};

void BM_EncodeWork(benchmark::State& state)
{
    TGrownGeneration generation;
    size_t bytes = 0;
    for (auto _ : state) {
        // The message is built and destroyed inside the pass, so its allocation is part of the
        // measured cost.
        const std::string work = EncodeWork(0, generation.Genotypes());
        bytes = work.size();
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * generation.Genotypes().size()));
    state.counters["bytes_per_genotype"] = static_cast<double>(bytes) / static_cast<double>(generation.Genotypes().size());
}
BENCHMARK(BM_EncodeWork)->Unit(benchmark::kMicrosecond);

void BM_DecodeWork(benchmark::State& state)
{
    TGrownGeneration generation;
    const std::string work = EncodeWork(0, generation.Genotypes());
    // A second app plays the evaluating rank, so the records are decoded against a population
    // other than the one that encoded them.
    std::unique_ptr<THeadlessApp> worker = ParitexProgram().Create();
    for (auto _ : state) {
        TWorkChunk chunk = DecodeWork(work, worker->Population());
        benchmark::DoNotOptimize(chunk.Genotypes.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * generation.Genotypes().size()));
}
BENCHMARK(BM_DecodeWork)->Unit(benchmark::kMicrosecond);

void BM_DecodeResults(benchmark::State& state)
{
    TGrownGeneration generation;
    const auto genotypes = generation.Genotypes();
    std::unique_ptr<THeadlessApp> worker = ParitexProgram().Create();
    // Results are encoded from a decoded chunk, so the work message makes its round trip once,
    // before the clock starts.
    const TWorkChunk chunk = DecodeWork(EncodeWork(0, genotypes), worker->Population());
    const std::string results = EncodeResults(chunk, std::vector<TFitnessOutcome>(genotypes.size()));
    // One slot per genotype, allocated ahead of the loop and reused by each pass.
    std::vector<TFitnessOutcome> outcomes(genotypes.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeResults(results, genotypes, outcomes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * genotypes.size()));
}
BENCHMARK(BM_DecodeResults)->Unit(benchmark::kMicrosecond);

} // namespace
