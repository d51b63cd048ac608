#include "core/random.h"

#include "core/errors.h"

#include <chrono>
#include <locale>
#include <sstream>

namespace cladogen {

namespace detail {
TRandomGenerator DefaultRandomGenerator;
} // namespace detail

std::string TRandomGenerator::State() const
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << engine_;
    return text.str();
}

void TRandomGenerator::SetState(const std::string& Text)
{
    std::istringstream text(Text);
    text.imbue(std::locale::classic());
    std::mt19937_64 engine;
    text >> engine;
    // The whole text must be the state: a cut one would read as a shorter, wrong state.
    if (text.fail() || !(text >> std::ws).eof())
        Fail("The random generator state is not valid.");
    engine_ = engine;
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
