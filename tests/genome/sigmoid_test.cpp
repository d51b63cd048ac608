/*
 * Checks that the fast ways of computing the node curve 2 / (1 + exp(-4.924273 x)) - 1 give the
 * very bits of the long double reference, sigmoid::Extended. SampleArguments produces the
 * arguments and Bits makes the comparison exact. A fast route may refuse an argument by returning
 * false, and its value is compared only when it accepts. The remaining tests cover memos used from
 * several threads and the population setting that switches nodes to the double precision curve.
 */
#include "evolution/population.h"
#include "genome/cache_handler.h"
#include "genome/genotype.h"
#include "genome/sigmoid.h"
#include "genome/transfer_function.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <thread>
#include <vector>

using namespace cladogen;

namespace {

// Comparing the bit patterns tells 0.0 from -0.0 and lets a NaN match itself, neither of which ==
// would do.
uint64_t Bits(double x)
{
    return std::bit_cast<uint64_t>(x);
}

// Arguments of every kind the routes treat apart: plain sums, magnitudes from 2^-40 to 2^12,
// the edges of the cut-offs |t| = 2^-5 and |t| = 64 (t = -4.924273 x), and values next to
// numbers with short binary expansions, where many results fall near a rounding boundary.
std::vector<double> SampleArguments(size_t Count)
{
    // The fixed seed repeats the sample from run to run, so a reported argument can be reproduced.
    std::mt19937_64 engine(20261222);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> kind(0, 5);
    std::vector<double> result;
    result.reserve(Count);
    while (result.size() < Count) {
        // The sign is drawn before the value because case 4 needs it to choose the direction of
        // its step.
        const double sign = (engine() & 1) ? 1.0 : -1.0;
        double x = 0;
        switch (kind(engine)) {
        case 0: x = 8.0 * unit(engine); break;
        // The remainder runs from 0 to 52, so the exponent runs from -40 to 12, and the factor
        // between 1 and 2 fills the space between powers of two.
        case 1: x = std::ldexp(1.0 + unit(engine), static_cast<int>(engine() % 53) - 40); break;
        // The cut-off lies near x = 12.9968; the factor spreads the arguments by 0.05% to either
        // side of it. The next case does the same with 0.5% around |t| = 2^-5.
        case 2: x = 64.0 / 4.924273 * (1.0 + (unit(engine) - 0.5) * 1e-3); break;
        case 3: x = 0x1p-5 / 4.924273 * (1.0 + (unit(engine) - 0.5) * 1e-2); break;
        // The base is at most 4095 / 256, just under 16, so a target of 100 steps up by one
        // representable value and -100 steps down by one.
        case 4: x = std::nextafter(static_cast<double>(engine() % 4096) / 256.0, 100.0 * sign); break;
        // Passing through float leaves at most 24 significant bits in the argument.
        case 5: x = static_cast<double>(static_cast<float>(2.0 * unit(engine))); break;
        }
        result.push_back(sign * x);
    }
    return result;
}

TEST(Sigmoid, EveryRouteGivesTheBitsOfTheLongDoubleFormula)
{
    // 12.99681 gives |t| of about 63.9998, just inside the cut-off at 64. The others are signed
    // zeros, infinities, NaN and the extremes of the double range.
    const std::vector<double> special{0.0, -0.0, 1.0, -1.0, 12.99681, -12.99681,
                                      std::numeric_limits<double>::infinity(),
                                      -std::numeric_limits<double>::infinity(),
                                      std::numeric_limits<double>::quiet_NaN(),
                                      std::numeric_limits<double>::denorm_min(),
                                      std::numeric_limits<double>::min(),
                                      std::numeric_limits<double>::max(),
                                      -std::numeric_limits<double>::max()};
    for (double x : special) {
        EXPECT_EQ(Bits(SigmoidFunction(x)), Bits(sigmoid::Extended(x))) << x;
        const double t = 2.5 * x;
        EXPECT_EQ(Bits(GaussianFunction(x)), Bits(2.0 * std::exp(-(t * t)) - 1.0)) << x;
    }

    const std::vector<double> sample = SampleArguments(10'000'000);
    size_t differ = 0;
    size_t fast = 0;
    for (double x : sample) {
        const uint64_t expected = Bits(sigmoid::Extended(x));
        double value = 0;
        // A refusal is no error here; accepted arguments are counted so that the share can be
        // checked at the end.
        if (sigmoid::FastRoute(x, value)) {
            ++fast;
            // The counter rises only on a mismatch, because && stops earlier otherwise. All
            // mismatches are counted but just the first five are printed.
            if (Bits(value) != expected && ++differ <= 5)
                ADD_FAILURE() << std::hexfloat << "fast route at " << x << ": " << value;
        }
        // The route a processor without fused multiply-adds takes.
        if (sigmoid::FastRouteWithoutFma(x, value) && Bits(value) != expected && ++differ <= 5)
            ADD_FAILURE() << std::hexfloat << "route without FMA at " << x << ": " << value;
        // Through the memos, which see repeats and collisions of this sample too.
        if (Bits(SigmoidFunction(x)) != expected && ++differ <= 5)
            ADD_FAILURE() << std::hexfloat << "SigmoidFunction at " << x;
        // This curve is meant to be the plain double formula, so it is compared with that and not
        // with the long double reference.
        if (Bits(DoublePrecisionSigmoidFunction(x)) != Bits(2.0 / (1.0 + std::exp(-4.924273 * x)) - 1.0) &&
            ++differ <= 5)
            ADD_FAILURE() << std::hexfloat << "DoublePrecisionSigmoidFunction at " << x;
        const double t = 2.5 * x;
        if (Bits(GaussianFunction(x)) != Bits(2.0 * std::exp(-(t * t)) - 1.0) && ++differ <= 5)
            ADD_FAILURE() << std::hexfloat << "GaussianFunction at " << x;
    }
    EXPECT_EQ(differ, 0u);
    // 64 digits identify the x87 extended format. Only there must the fast route accept more than
    // 6 of the 10 million arguments; a route that refused everything would otherwise pass.
    if (std::numeric_limits<long double>::digits == 64) {
        EXPECT_GT(fast, sample.size() * 6 / 10) << "the fast route refuses too much";
    }
}

TEST(Sigmoid, FastRouteProvesOrRefuses)
{
    if (std::numeric_limits<long double>::digits != 64)
        GTEST_SKIP() << "no x87 long double";
    // The value 42 is a marker: the refusals below must leave the output argument untouched. For
    // 0.006, |t| is about 0.0295, still below the cut-off 2^-5 = 0.03125.
    double value = 42;
    // Near 0 the formula's cancellation decides the low bits: always refused.
    for (double x : {0.0, -0.0, 1e-300, 0.004, -0.006})
        EXPECT_FALSE(sigmoid::FastRoute(x, value)) << x;
    EXPECT_FALSE(sigmoid::FastRoute(std::numeric_limits<double>::quiet_NaN(), value));
    EXPECT_EQ(value, 42);
    // Saturation without an exp.
    ASSERT_TRUE(sigmoid::FastRoute(13.0, value));
    // For 13.0, |t| is about 64.016 and past the cut-off, so the result is exactly 1.
    EXPECT_EQ(value, 1.0);
    ASSERT_TRUE(sigmoid::FastRoute(-std::numeric_limits<double>::infinity(), value));
    EXPECT_EQ(value, -1.0);
    ASSERT_TRUE(sigmoid::FastRoute(0.75, value));
    // 0.75 gives |t| of about 3.69, well between the cut-offs, where a route must both accept and
    // match the reference.
    EXPECT_EQ(Bits(value), Bits(sigmoid::Extended(0.75)));
    ASSERT_TRUE(sigmoid::FastRouteWithoutFma(-0.75, value));
    EXPECT_EQ(Bits(value), Bits(sigmoid::Extended(-0.75)));
}

TEST(Sigmoid, ThreadsKeepTheirOwnMemo)
{
    const std::vector<double> sample = SampleArguments(200'000);
    // Each thread writes just its own element and the vector is not resized while they run, so no
    // lock is needed.
    std::vector<size_t> differ(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < differ.size(); ++t)
        threads.emplace_back([&, t] {
            // Thread 0 visits every argument, while thread 3 visits 3, 7, 11 and so on. The
            // threads thus go through different sequences, and a memo shared without protection
            // could return a value for another argument.
            for (size_t i = t; i < sample.size(); i += 1 + t)
                if (Bits(SigmoidFunction(sample[i])) != Bits(sigmoid::Extended(sample[i])))
                    ++differ[t];
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(differ, std::vector<size_t>(4, 0));
}

TEST(Sigmoid, DoublePrecisionSettingSwitchesTheNodesCurve)
{
    TNEATPopulation population;
    TGenotype genotype(&population);
    // Input 0 leads to node 1 with weight 1, so the sum arriving at node 1 is the input value
    // itself.
    for (int32_t id : {0, 1}) {
        TNode* node = CacheHandler().GetNode(&genotype);
        node->Id = id;
        node->IsInput = id == 0;
        genotype.Nodes.Add(node);
    }
    TConnect* connect = CacheHandler().GetConnect(&genotype);
    connect->TailId = 0;
    connect->HeadId = 1;
    connect->Enabled = true;
    connect->Weight = 1;
    genotype.Connects.Add(connect);
    genotype.PreparePhenotype();
    TTransferFunctionSigmoid sigmoid;

    // A sum whose curve value the two precisions round differently.
    const double x = 0.5;
    // If both curves gave the same value here, the checks below could not show which one the node
    // used.
    ASSERT_NE(SigmoidFunction(x), DoublePrecisionSigmoidFunction(x));
    genotype.SetInputs({x});
    TNode& head = *genotype.FindNode(1);
    EXPECT_EQ(sigmoid.CalculateValue(head), SigmoidFunction(x));
    // The setting is changed after the phenotype was prepared and must still take effect at the
    // next calculation.
    population.DoublePrecisionSigmoid = true;
    EXPECT_EQ(sigmoid.CalculateValue(head), 2.0 / (1.0 + std::exp(-4.924273 * x)) - 1.0);
    EXPECT_NEAR(DoublePrecisionSigmoidFunction(x), SigmoidFunction(x), 1e-15);
    EXPECT_EQ(DoublePrecisionSigmoidFunction(0), 0.0);
    // At -50 the exponential is so large that the quotient vanishes beside 1, and the result is
    // exactly -1.
    EXPECT_EQ(DoublePrecisionSigmoidFunction(-50), -1.0);
}

} // namespace
