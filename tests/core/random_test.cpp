#include "core/random.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace cladogen;

namespace {

TEST(Random, SameSeedSameSequence)
{
    RandSeed(42);
    std::vector<double> first;
    for (int i = 0; i < 5; ++i)
        first.push_back(Random());
    RandSeed(42);
    for (double value : first)
        EXPECT_EQ(Random(), value);
}

TEST(Random, RangesHold)
{
    RandSeed(7);
    std::set<int> seen;
    for (int i = 0; i < 10000; ++i) {
        const double r = Random();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        const int k = RandomInt(5);
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 5);
        seen.insert(k);
    }
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(RandomInt(1), 0);
    EXPECT_EQ(RandomInt(0), 0);
}

TEST(Random, RandomizeReturnsItsSeed)
{
    const uint64_t seed = Randomize();
    const double first = Random();
    RandSeed(seed);
    EXPECT_EQ(Random(), first);
}

} // namespace
