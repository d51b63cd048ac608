#include "core/random.h"

#include <chrono>
#include <random>

namespace cladogen {

namespace {

// The engine's sequence is fixed by the language standard, so a seed repeats on every platform.
std::mt19937_64& Engine()
{
    static std::mt19937_64 engine(0);
    return engine;
}

} // namespace

double Random()
{
    return static_cast<double>(Engine()() >> 11) * 0x1.0p-53;
}

int RandomInt(int n)
{
    if (n <= 0)
        return 0;
    return static_cast<int>(Random() * n);
}

void RandSeed(uint64_t seed)
{
    Engine().seed(seed);
}

uint64_t Randomize()
{
    // Below 2^53, so that the seed survives JSON readers that hold numbers as doubles.
    const auto seed = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) &
                      ((uint64_t{1} << 53) - 1);
    RandSeed(seed);
    return seed;
}

} // namespace cladogen
