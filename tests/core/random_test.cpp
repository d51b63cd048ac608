/*
 * Tests the random numbers at three levels: the free functions, the TRandomGenerator objects and
 * the TMersenneTwister64 engine below. The free functions share one default generator, so tests
 * that use them seed it or save its state before comparing draws. The engine is held against
 * std::mt19937_64, both in the words it gives and in its state written as text.
 */
#include "core/random.h"

#include <gtest/gtest.h>

#include <array>
#include <locale>
#include <random>
#include <set>
#include <sstream>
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
    // With 10000 draws over five values, a missing value would point to a range that is cut short.
    // The fixed seed makes the outcome repeatable.
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(RandomInt(1), 0);
    // An empty range gives 0 instead of dividing by zero or failing.
    EXPECT_EQ(RandomInt(0), 0);
}

TEST(Random, RandomizeReturnsItsSeed)
{
    // The returned seed is enough to replay a run that began with Randomize.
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
    // Moves away from the freshly seeded position, so that the state text must also carry how far
    // the sequence has gone.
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
    // Both sides draw in the same order, a fraction and then an integer, since each draw moves its
    // generator on.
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
    // The cases are empty, too short, cut in half, followed by an extra number or letter, and
    // begun with a letter. The last swaps the first number for one too large for 64 bits and keeps
    // the count right, so just the overflow can give it away.
    const std::string cases[] = {"", "1 2 3", good.substr(0, good.size() / 2), good + " 7", good + " x",
                                 "x" + good, "99999999999999999999999 " + good.substr(good.find(' ') + 1)};
    for (const std::string& text : cases) {
        TRandomGenerator generator(11);
        const std::string before = generator.State();
        EXPECT_THROW(generator.SetState(text), std::exception) << text.substr(0, 40);
        EXPECT_EQ(generator.State(), before);
    }
}

std::string StandardText(const std::mt19937_64& engine)
{
    std::ostringstream text;
    // A global locale with digit grouping would put separators into the numbers; the classic one
    // keeps them plain.
    text.imbue(std::locale::classic());
    text << engine;
    return text.str();
}

// The generator's own engine against the library's: the same words from the same seed over
// several refills, the same state text at every point, and a state read back from either.
TEST(MersenneTwister64, GivesTheStandardEnginesNumbersAndStateText)
{
    for (const uint64_t seed : {uint64_t{0}, uint64_t{1}, uint64_t{5489}, uint64_t{20261222}, ~uint64_t{0}}) {
        TMersenneTwister64 own(seed);
        std::mt19937_64 standard(seed);
        EXPECT_EQ(own.Text(), StandardText(standard)) << seed;
        for (int i = 0; i < 1000; ++i) {
            ASSERT_EQ(own(), standard()) << seed << " draw " << i;
            // Compares at draws 0, 311, 622 and 933. The state has 312 words, so after draw 311
            // exactly one block is used up and the next draw must renew it.
            if (i % 311 == 0) {
                ASSERT_EQ(own.Text(), StandardText(standard)) << seed << " draw " << i;
            }
        }
        TMersenneTwister64 restored;
        ASSERT_TRUE(restored.SetText(StandardText(standard)));
        EXPECT_TRUE(restored == own);
        for (int i = 0; i < 400; ++i)
            ASSERT_EQ(restored(), standard());
    }
    TMersenneTwister64 fresh;
    EXPECT_EQ(fresh(), std::mt19937_64()());
}

// The generator renews its state the widest way the processor has; every way gives the state and
// the words of the library's engine, renewal after renewal.
TEST(MersenneTwister64, EveryRenewalWidthGivesTheSameWords)
{
    constexpr size_t n = TMersenneTwister64::StateSize;
    std::mt19937_64 seeder(20261222);
    std::array<uint64_t, n> start{};
    for (uint64_t& word : start)
        word = seeder();
    // The library's engine at the end of that state: its next word renews it.
    std::ostringstream startText;
    startText.imbue(std::locale::classic());
    for (const uint64_t word : start)
        startText << word << ' ';
    // The position comes after the words; n says that all of them have been handed out.
    startText << n;
    for (const int width : {2, 4}) {
        std::mt19937_64 standard;
        std::istringstream in(startText.str());
        in.imbue(std::locale::classic());
        in >> standard;
        // Reading the last number reaches the end of the text, which sets the end flag but not the
        // fail flag, so fail is the one to test.
        ASSERT_FALSE(in.fail());
        // Renewal changes the state in place, so each width starts from its own copy.
        std::array<uint64_t, n> wide = start;
        std::array<uint64_t, n> wideOut{};
        for (int renewal = 0; renewal < 3; ++renewal) {
            // Drawing n words takes the library's engine through one renewal and leaves it at
            // position n again, where its text can be compared with the renewed state.
            std::array<uint64_t, n> standardOut{};
            for (uint64_t& word : standardOut)
                word = standard();
            detail::RenewMersenneWords(wide.data(), wideOut.data(), width);
            std::ostringstream wideText;
            wideText.imbue(std::locale::classic());
            for (const uint64_t word : wide)
                wideText << word << ' ';
            wideText << n;
            ASSERT_EQ(wideText.str(), StandardText(standard)) << width << " renewal " << renewal;
            ASSERT_EQ(wideOut, standardOut) << width << " renewal " << renewal;
        }
    }
}

} // namespace
