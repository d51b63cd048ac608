// The uniform random generator. A run's draws go through one generator object; its state can be
// read and restored as text, so a run can be saved and continued exactly. The process-wide
// generator, which every draw of the toolkit and the demos uses, is its default instance.
#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace cladogen {

class TRandomGenerator {
public:
    explicit TRandomGenerator(uint64_t Seed = 0) : engine_(Seed) {}

    // A uniform real in [0, 1).
    double Random() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    // A uniform integer in 0 .. n - 1; 0 when n is 0 or less.
    int RandomInt(int n) { return n <= 0 ? 0 : static_cast<int>(Random() * n); }
    void Seed(uint64_t Value) { engine_.seed(Value); }

    // The whole state as one line of decimal numbers.
    std::string State() const;
    // Restores a state State gave, so the same numbers follow. Fails with "The random generator
    // state is not valid." on any other text and keeps the state it had.
    void SetState(const std::string& Text);

    bool operator==(const TRandomGenerator& Other) const { return engine_ == Other.engine_; }

private:
    // Its sequence is fixed by the language standard, so a seed repeats on every platform.
    std::mt19937_64 engine_;
};

namespace detail {
// Constructed before main; nothing draws during static initialisation.
extern TRandomGenerator DefaultRandomGenerator;
} // namespace detail

// The process-wide generator.
inline TRandomGenerator& DefaultRandomGenerator()
{
    return detail::DefaultRandomGenerator;
}

// Draws and seeding of the process-wide generator.
inline double Random()
{
    return detail::DefaultRandomGenerator.Random();
}

inline int RandomInt(int n)
{
    return detail::DefaultRandomGenerator.RandomInt(n);
}

inline void RandSeed(uint64_t seed)
{
    detail::DefaultRandomGenerator.Seed(seed);
}

// Seeds from the clock; returns the seed it used so a run can be repeated.
uint64_t Randomize();

} // namespace cladogen
