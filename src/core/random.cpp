#include "core/random.h"

#include "core/errors.h"

#include <chrono>
#include <cstring>
#include <locale>
#include <random>
#include <sstream>
#include <type_traits>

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

// State words as vectors of two and four. They are named outside the template: a vector size
// that depends on a template parameter is not honoured by every compiler. Vectors pass by
// reference, whose calling convention is the same with and without AVX.
using TTwoWords = uint64_t __attribute__((vector_size(16)));
using TFourWords = uint64_t __attribute__((vector_size(32)));

template <int W>
struct TWords {
    using TVector = std::conditional_t<W == 2, TTwoWords, TFourWords>;
    static_assert(sizeof(TVector) == 8 * W);

    [[gnu::always_inline]] static void Load(TVector& Words, const uint64_t* At)
    {
        std::memcpy(&Words, At, sizeof Words);
    }
    [[gnu::always_inline]] static void Store(uint64_t* At, const TVector& Words)
    {
        std::memcpy(At, &Words, sizeof Words);
    }
};

constexpr size_t kWords = TMersenneTwister64::StateSize;
constexpr size_t kShift = 156;
constexpr uint64_t kUpper = ~uint64_t{0} << 31;
constexpr uint64_t kMatrix = 0xB5026F5AA96619E9ull;

inline uint64_t TwistWord(uint64_t Here, uint64_t Next, uint64_t Far)
{
    const uint64_t y = (Here & kUpper) | (Next & ~kUpper);
    return Far ^ (y >> 1) ^ ((0 - (y & 1)) & kMatrix);
}

inline uint64_t TemperWord(uint64_t z)
{
    z ^= (z >> 29) & 0x5555555555555555ull;
    z ^= (z << 17) & 0x71D67FFFEDA60000ull;
    z ^= (z << 37) & 0xFFF7EEE000000000ull;
    return z ^ (z >> 43);
}

template <int W>
[[gnu::always_inline]] inline void Twist(uint64_t* x, size_t k, size_t far)
{
    using V = TWords<W>;
    typename V::TVector here, next, farWords;
    V::Load(here, x + k);
    V::Load(next, x + k + 1);
    V::Load(farWords, x + far);
    const typename V::TVector y = (here & kUpper) | (next & ~kUpper);
    const typename V::TVector out = farWords ^ (y >> 1) ^ ((y - y - (y & 1)) & kMatrix);
    V::Store(x + k, out);
}

// The renewal W words at a time, then the tempering. Every word of the first stretch reads only
// words not yet renewed, and every word of the second reads words the first renewed, so W at a
// time gives what one at a time gives.
template <int W>
[[gnu::always_inline]] inline void RenewWords(uint64_t* x, uint64_t* tempered)
{
    static_assert((kWords - kShift) % W == 0 && kWords % W == 0);
    size_t k = 0;
    for (; k < kWords - kShift; k += W)
        Twist<W>(x, k, k + kShift);
    for (; k + W < kWords; k += W)
        Twist<W>(x, k, k + kShift - kWords);
    for (; k < kWords - 1; ++k)
        x[k] = TwistWord(x[k], x[k + 1], x[k + kShift - kWords]);
    x[kWords - 1] = TwistWord(x[kWords - 1], x[0], x[kShift - 1]);
    using V = TWords<W>;
    for (k = 0; k < kWords; k += W) {
        typename V::TVector z;
        V::Load(z, x + k);
        z ^= (z >> 29) & 0x5555555555555555ull;
        z ^= (z << 17) & 0x71D67FFFEDA60000ull;
        z ^= (z << 37) & 0xFFF7EEE000000000ull;
        V::Store(tempered + k, z ^ (z >> 43));
    }
}

void RenewTwo(uint64_t* x, uint64_t* tempered)
{
    RenewWords<2>(x, tempered);
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] void RenewFour(uint64_t* x, uint64_t* tempered)
{
    RenewWords<4>(x, tempered);
}

bool HasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

const bool UseAvx2 = HasAvx2();
#endif

} // namespace

namespace detail {

void RenewMersenneWords(uint64_t* State, uint64_t* Tempered, int Width)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (Width == 4 && UseAvx2) {
        RenewFour(State, Tempered);
        return;
    }
#else
    (void)Width;
#endif
    RenewTwo(State, Tempered);
}

} // namespace detail

void TMersenneTwister64::Refill()
{
    detail::RenewMersenneWords(state_.data(), tempered_.data(), 4);
    index_ = 0;
}

void TMersenneTwister64::Temper()
{
    for (size_t k = 0; k < StateSize; ++k)
        tempered_[k] = TemperWord(state_[k]);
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
