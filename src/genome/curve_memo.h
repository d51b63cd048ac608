// A direct-mapped memo of a transfer curve's recent arguments, by their bits. Networks of the
// demos see the same sums again and again (their inputs take few values), and a curve is a pure
// function of its argument, so a hit gives the bits the curve would.
#pragma once

#include <bit>
#include <cstdint>

namespace cladogen {

// atZero is the curve's value at +0: every entry starts as the pair (+0, atZero), and the constexpr
// constructor keeps a constinit memo constant-initialised (no guard on a thread_local).
struct TCurveMemo {
    struct TEntry {
        uint64_t Key;
        double Value;
    };
    static constexpr int Bits = 10;
    TEntry Entries[1 << Bits];

    constexpr explicit TCurveMemo(double atZero)
    {
        for (TEntry& entry : Entries)
            entry = {0, atZero};
    }

    template <double (*Compute)(double)>
    double Get(double x)
    {
        const uint64_t key = std::bit_cast<uint64_t>(x);
        TEntry& entry = Entries[(key * 0x9E3779B97F4A7C15ull) >> (64 - Bits)];
        if (entry.Key == key)
            return entry.Value;
        const double value = Compute(x);
        entry.Key = key;
        entry.Value = value;
        return value;
    }
};

} // namespace cladogen
