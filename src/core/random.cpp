#include "core/random.h"

#include "core/errors.h"

#include <chrono>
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

void TMersenneTwister64::Refill()
{
    constexpr size_t n = StateSize;
    constexpr size_t m = 156;
    constexpr uint64_t upper = ~uint64_t{0} << 31;
    constexpr uint64_t lower = ~upper;
    constexpr uint64_t matrix = 0xB5026F5AA96619E9ull;
    uint64_t* x = state_.data();
    for (size_t k = 0; k < n - m; ++k) {
        const uint64_t y = (x[k] & upper) | (x[k + 1] & lower);
        x[k] = x[k + m] ^ (y >> 1) ^ ((0 - (y & 1)) & matrix);
    }
    for (size_t k = n - m; k < n - 1; ++k) {
        const uint64_t y = (x[k] & upper) | (x[k + 1] & lower);
        x[k] = x[k + m - n] ^ (y >> 1) ^ ((0 - (y & 1)) & matrix);
    }
    const uint64_t y = (x[n - 1] & upper) | (x[0] & lower);
    x[n - 1] = x[m - 1] ^ (y >> 1) ^ ((0 - (y & 1)) & matrix);
    index_ = 0;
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
