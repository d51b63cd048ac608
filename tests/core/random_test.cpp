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

namespace {

TEST(RandomGenerator, StateRestoresTheSequence)
{
    TRandomGenerator generator(9);
    for (int i = 0; i < 400; ++i)
        generator.Random();
    const std::string state = generator.State();
    TRandomGenerator restored;
    restored.SetState(state);
    EXPECT_TRUE(restored == generator);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(restored.Random(), generator.Random());
    EXPECT_EQ(restored.State(), generator.State());
}

TEST(RandomGenerator, FreeFunctionsDrawFromTheDefaultInstance)
{
    RandSeed(5);
    TRandomGenerator own(5);
    EXPECT_EQ(Random(), own.Random());
    EXPECT_EQ(RandomInt(1000), own.RandomInt(1000));
    const std::string state = DefaultRandomGenerator().State();
    const double next = Random();
    DefaultRandomGenerator().SetState(state);
    EXPECT_EQ(Random(), next);
}

TEST(RandomGenerator, BadStatesAreRefusedAndChangeNothing)
{
    const std::string good = TRandomGenerator(3).State();
    const std::string cases[] = {"", "1 2 3", good.substr(0, good.size() / 2), good + " 7", good + " x",
                                 "x" + good, "99999999999999999999999 " + good.substr(good.find(' ') + 1)};
    for (const std::string& text : cases) {
        TRandomGenerator generator(11);
        const std::string before = generator.State();
        EXPECT_THROW(generator.SetState(text), std::exception) << text.substr(0, 40);
        EXPECT_EQ(generator.State(), before);
    }
}

} // namespace
