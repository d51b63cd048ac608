#include "core/random.h"

#include "core/errors.h"

#include <chrono>
#include <cstring>
#include <locale>
#include <random>
#include <sstream>

namespace cladogen {

namespace detail {
TRandomGenerator DefaultRandomGenerator;
} // namespace detail

void TMersenneTwister64::seed(uint64_t Value)
{
    state_[0] = Value;
    for (size_t i = 1; i < StateSize; ++i)
        state_[i] = 6364136223846793005ull * (state_[i - 1] ^ (state_[i - 1] >> 62)) + i;
    index_ = StateSize;
}

namespace {

// Two state words at a time; every word of the first stretch reads only words not yet renewed,
// and every word of the second reads words renewed in the first, so pairs give what one word at
// a time gives.
using TWordPair = uint64_t __attribute__((vector_size(16)));

inline TWordPair LoadPair(const uint64_t* At)
{
    TWordPair pair;
    std::memcpy(&pair, At, sizeof pair);
    return pair;
}

inline void Twist(uint64_t* Out, const uint64_t* Here, const uint64_t* Far)
{
    constexpr uint64_t upper = ~uint64_t{0} << 31;
    constexpr uint64_t matrix = 0xB5026F5AA96619E9ull;
    const TWordPair y = (LoadPair(Here) & upper) | (LoadPair(Here + 1) & ~upper);
    const TWordPair one = {1, 1};
    const TWordPair out = LoadPair(Far) ^ (y >> 1) ^ ((TWordPair{} - (y & one)) & matrix);
    std::memcpy(Out, &out, sizeof out);
}

} // namespace

void TMersenneTwister64::Refill()
{
    constexpr size_t n = StateSize;
    constexpr size_t m = 156;
    constexpr uint64_t upper = ~uint64_t{0} << 31;
    constexpr uint64_t lower = ~upper;
    constexpr uint64_t matrix = 0xB5026F5AA96619E9ull;
    static_assert((n - m) % 2 == 0 && (n - 1 - (n - m)) % 2 == 1);
    uint64_t* x = state_.data();
    size_t k = 0;
    for (; k < n - m; k += 2)
        Twist(x + k, x + k, x + k + m);
    for (; k + 1 < n - 1; k += 2)
        Twist(x + k, x + k, x + k + m - n);
    for (; k < n - 1; ++k) {
        const uint64_t y = (x[k] & upper) | (x[k + 1] & lower);
        x[k] = x[k + m - n] ^ (y >> 1) ^ ((0 - (y & 1)) & matrix);
    }
    const uint64_t y = (x[n - 1] & upper) | (x[0] & lower);
    x[n - 1] = x[m - 1] ^ (y >> 1) ^ ((0 - (y & 1)) & matrix);
    index_ = 0;
    Temper();
}

void TMersenneTwister64::Temper()
{
    static_assert(StateSize % 2 == 0);
    for (size_t k = 0; k < StateSize; k += 2) {
        TWordPair z = LoadPair(state_.data() + k);
        z ^= (z >> 29) & 0x5555555555555555ull;
        z ^= (z << 17) & 0x71D67FFFEDA60000ull;
        z ^= (z << 37) & 0xFFF7EEE000000000ull;
        z ^= z >> 43;
        std::memcpy(tempered_.data() + k, &z, sizeof z);
    }
}

std::string TMersenneTwister64::Text() const
{
    std::string text;
    text.reserve(StateSize * 21 + 4);
    for (const uint64_t word : state_) {
        text += std::to_string(word);
        text += ' ';
    }
    text += std::to_string(index_);
    return text;
}

bool TMersenneTwister64::SetText(const std::string& Text)
{
    // The standard engine reads and checks the text; what it holds then comes over word by word.
    std::istringstream in(Text);
    in.imbue(std::locale::classic());
    std::mt19937_64 engine;
    in >> engine;
    // The whole text must be the state: a cut one would read as a shorter, wrong state.
    if (in.fail() || !(in >> std::ws).eof())
        return false;
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << engine;
    std::istringstream words(out.str());
    words.imbue(std::locale::classic());
    std::array<uint64_t, StateSize> state{};
    size_t index = 0;
    for (uint64_t& word : state)
        words >> word;
    words >> index;
    if (words.fail())
        return false;
    state_ = state;
    index_ = index;
    Temper();
    return true;
}

std::string TRandomGenerator::State() const
{
    return engine_.Text();
}

void TRandomGenerator::SetState(const std::string& Text)
{
    if (!engine_.SetText(Text))
        Fail("The random generator state is not valid.");
}

uint64_t Randomize()
{
    // Below 2^53, so that the seed survives JSON readers that hold numbers as doubles.
    const auto seed =
        static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) & ((uint64_t{1} << 53) - 1);
    RandSeed(seed);
    return seed;
}

} // namespace cladogen
