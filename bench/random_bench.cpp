// The process-wide generator against a generator object of the caller's own: the free functions
// should cost what a direct draw costs, since evolution makes millions of them.
#include "core/random.h"

#include <benchmark/benchmark.h>

using namespace cladogen;

namespace {

void BM_RandomOwnGenerator(benchmark::State& state)
{
    TRandomGenerator generator(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(generator.Random());
}
BENCHMARK(BM_RandomOwnGenerator);

void BM_RandomProcessWide(benchmark::State& state)
{
    RandSeed(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(Random());
}
BENCHMARK(BM_RandomProcessWide);

void BM_RandomIntProcessWide(benchmark::State& state)
{
    RandSeed(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(RandomInt(150));
}
BENCHMARK(BM_RandomIntProcessWide);

} // namespace
