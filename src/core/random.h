// The uniform random generator. A run's draws go through one generator object; its state can be
// read and restored as text, so a run can be saved and continued exactly. The process-wide
// generator, which every draw of the toolkit and the demos uses, is its default instance.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace cladogen {

// The 64-bit Mersenne Twister of the language standard (std::mt19937_64): the same numbers from
// the same seed, and its state written and read in the same text. Its own refill has no
// data-dependent branch, where the library's mispredicts on every other word.
class TMersenneTwister64 {
public:
    static constexpr size_t StateSize = 312;

    explicit TMersenneTwister64(uint64_t Seed = 5489u) { seed(Seed); }
    void seed(uint64_t Value);
    uint64_t operator()()
    {
        if (index_ >= StateSize)
            Refill();
        return tempered_[index_++];
    }
    bool operator==(const TMersenneTwister64& Other) const
    {
        return state_ == Other.state_ && index_ == Other.index_;
    }
    // The text std::mt19937_64 writes with operator<<: the state words and the position.
    std::string Text() const;
    // Reads what the standard engine's operator>> reads; false, changing nothing, on a bad text.
    bool SetText(const std::string& Text);

private:
    void Refill();
    // The output of every state word, made at once after a refill or a restore.
    void Temper();

    std::array<uint64_t, StateSize> state_{};
    std::array<uint64_t, StateSize> tempered_{};
    size_t index_ = StateSize;
};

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
    TMersenneTwister64 engine_;
};

namespace detail {
// Constructed before main; nothing draws during static initialisation.
extern TRandomGenerator DefaultRandomGenerator;
// Renews a Mersenne Twister state of StateSize words and writes the tempered outputs, Width
// words at a time: 2, or 4 where the processor has AVX2 (2 otherwise). Both give the same words;
// the generator takes the wider.
void RenewMersenneWords(uint64_t* State, uint64_t* Tempered, int Width);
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
