// The extended-precision sigmoid, fast. f(x) = 2 / (1 + exp(-s x)) - 1 with s = 4.924273 in
// long double, rounded to double, is what every run computes; its bits are fixed by the long double
// formula (Extended). SigmoidFunction gives those bits in three ways, cheapest first:
//
// 1. A small per-thread memo of recent arguments (curve_memo.h). Networks see the same sums again
//    and again (an input pattern of zeros, clones, discrete sensors), and a pure function may
//    answer from memory.
// 2. A double-double route (FastRoute) that evaluates g(t) = (1 - e^t) / (1 + e^t), t = -s x, to
//    better than 2^-65 and proves the rounding. The formula's result r departs from g(t_r), t_r
//    being its long double product, by less than (c/2 + 5) 2^-64, where c 2^-64 bounds the
//    relative error of the library's long double exp: each of the three roundings after the exp
//    costs at most 2^-64 relative, and 2 e / (1 + e)^2 <= 1/2 damps the exp's. The route with
//    fused multiply-adds starts from the unrounded product instead, which moves g by at most
//    |t| g'(t) 2^-64 <= 0.37 2^-64. So B = 2^-60 bounds the distance from r for any exp within
//    10 ulps. When the double-double value out + low lies further than B from every rounding
//    boundary of double, that is |low| + B is below half the spacing of doubles on either side
//    of out (the spacing of its binade, or half of it below a power of two), r rounds to out.
//    That rejects every result below 2^-6 in size, whose low bits the formula's cancellation
//    decides.
// 3. Otherwise the long double formula itself.
//
// Sizes |t| >= 64 need no exp at all: there e^t is above 2^92 or below 2^-92, so the formula
// rounds to exactly -1 or 1.
//
// The error-free transformations below rely on every operation being rounded on its own, so this
// file is compiled without floating-point contraction; fused multiply-adds are written out.
#include "genome/sigmoid.h"

#include "genome/curve_memo.h"
#include "genome/transfer_function.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace cladogen {

namespace {

constexpr long double kSlope = 4.924273L;

// 2^(j/128) as hi + lo, from a 100-digit evaluation.
struct TTableEntry {
    double Hi;
    double Lo;
};
constexpr TTableEntry kExp2Table[128] = {
    {0x1.0000000000000p+0, 0.0},
    {0x1.0163da9fb3335p+0, 0x1.b61299ab8cdb7p-54},
    {0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56},
    {0x1.04315e86e7f85p+0, -0x1.0a31c1977c96ep-54},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0706b29ddf6dep+0, -0x1.c91dfe2b13c27p-55},
    {0x1.0874518759bc8p+0, 0x1.186be4bb284ffp-57},
    {0x1.09e3ecac6f383p+0, 0x1.1487818316136p-54},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.0cc922b7247f7p+0, 0x1.01edc16e24f71p-54},
    {0x1.0e3ec32d3d1a2p+0, 0x1.03a1727c57b53p-59},
    {0x1.0fb66affed31bp+0, -0x1.b9bedc44ebd7bp-57},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.12abdc06c31ccp+0, -0x1.1b514b36ca5c7p-58},
    {0x1.1429aaea92de0p+0, -0x1.32fbf9af1369ep-54},
    {0x1.15a98c8a58e51p+0, 0x1.2406ab9eeab0ap-55},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.18af9388c8deap+0, -0x1.11023d1970f6cp-54},
    {0x1.1a35beb6fcb75p+0, 0x1.e5b4c7b4968e4p-55},
    {0x1.1bbe084045cd4p+0, -0x1.95386352ef607p-54},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.1ed5022fcd91dp+0, -0x1.1df98027bb78cp-54},
    {0x1.2063b88628cd6p+0, 0x1.dc775814a8495p-55},
    {0x1.21f49917ddc96p+0, 0x1.2a97e9494a5eep-55},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.251ce4fb2a63fp+0, 0x1.ac155bef4f4a4p-55},
    {0x1.26b4565e27cddp+0, 0x1.2bd339940e9d9p-55},
    {0x1.284dfe1f56381p+0, -0x1.a4c3a8c3f0d7ep-54},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.2b87fd0dad990p+0, -0x1.10adcd6381aa4p-59},
    {0x1.2d285a6e4030bp+0, 0x1.0024754db41d5p-54},
    {0x1.2ecafa93e2f56p+0, 0x1.1ca0f45d52383p-56},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.32170fc4cd831p+0, 0x1.a9ce78e18047cp-55},
    {0x1.33c08b26416ffp+0, 0x1.32721843659a6p-54},
    {0x1.356c55f929ff1p+0, -0x1.b5cee5c4e4628p-55},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.38cae6d05d866p+0, -0x1.e958d3c9904bdp-54},
    {0x1.3a7db34e59ff7p+0, -0x1.5e436d661f5e3p-56},
    {0x1.3c32dc313a8e5p+0, -0x1.efff8375d29c3p-54},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.3fa4504ac801cp+0, -0x1.7d023f956f9f3p-54},
    {0x1.4160a21f72e2ap+0, -0x1.ef3691c309278p-58},
    {0x1.431f5d950a897p+0, -0x1.1c7dde35f7999p-55},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80d0p-59},
    {0x1.46a41ed1d0057p+0, 0x1.c944bd1648a76p-54},
    {0x1.486a2b5c13cd0p+0, 0x1.3c1a3b69062f0p-56},
    {0x1.4a32af0d7d3dep+0, 0x1.9cb62f3d1be56p-54},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.4dcb299fddd0dp+0, 0x1.8ecdbbc6a7833p-54},
    {0x1.4f9b2769d2ca7p+0, -0x1.4b309d25957e3p-54},
    {0x1.516daa2cf6642p+0, -0x1.f768569bd93efp-55},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.551a4ca5d920fp+0, -0x1.d689cefede59bp-55},
    {0x1.56f4736b527dap+0, 0x1.9bb2c011d93adp-54},
    {0x1.58d12d497c7fdp+0, 0x1.295e15b9a1de8p-55},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.5c9268a5946b7p+0, 0x1.c4b1b816986a2p-60},
    {0x1.5e76f15ad2148p+0, 0x1.ba6f93080e65ep-54},
    {0x1.605e1b976dc09p+0, -0x1.3e2429b56de47p-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6434634ccc320p+0, -0x1.c483c759d8933p-55},
    {0x1.6623882552225p+0, -0x1.bb60987591c34p-54},
    {0x1.68155d44ca973p+0, 0x1.038ae44f73e65p-57},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.6c012750bdabfp+0, -0x1.2895667ff0b0dp-56},
    {0x1.6dfb23c651a2fp+0, -0x1.bbe3a683c88abp-57},
    {0x1.6ff7df9519484p+0, -0x1.83c0f25860ef6p-55},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.73f9a48a58174p+0, -0x1.0a8d96c65d53cp-54},
    {0x1.75feb564267c9p+0, -0x1.0245957316dd3p-54},
    {0x1.780694fde5d3fp+0, 0x1.866b80a02162dp-54},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.7c1ed0130c132p+0, 0x1.f124cd1164dd6p-54},
    {0x1.7e2f336cf4e62p+0, 0x1.05d02ba15797ep-56},
    {0x1.80427543e1a12p+0, -0x1.27c86626d972bp-54},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.8471a4623c7adp+0, -0x1.8d684a341cdfbp-55},
    {0x1.868d99b4492edp+0, -0x1.fc6f89bd4f6bap-54},
    {0x1.88ac7d98a6699p+0, 0x1.994c2f37cb53ap-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.8cf3216b5448cp+0, -0x1.0d55e32e9e3aap-56},
    {0x1.8f1ae99157736p+0, 0x1.5cc13a2e3976cp-55},
    {0x1.9145b0b91ffc6p+0, -0x1.dd6792e582524p-54},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.95a44cbc8520fp+0, -0x1.64b7c96a5f039p-56},
    {0x1.97d829fde4e50p+0, -0x1.d185b7c1b85d1p-54},
    {0x1.9a0f170ca07bap+0, -0x1.173bd91cee632p-54},
    {0x1.9c49182a3f090p+0, 0x1.c7c46b071f2bep-56},
    {0x1.9e86319e32323p+0, 0x1.824ca78e64c6ep-56},
    {0x1.a0c667b5de565p+0, -0x1.359495d1cd533p-54},
    {0x1.a309bec4a2d33p+0, 0x1.6305c7ddc36abp-54},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.a799e1330b358p+0, 0x1.bcb7ecac563c7p-54},
    {0x1.a9e6b5579fdbfp+0, 0x1.0fac90ef7fd31p-54},
    {0x1.ac36bbfd3f37ap+0, -0x1.f9234cae76cd0p-55},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b0e07298db666p+0, -0x1.bdef54c80e425p-54},
    {0x1.b33a2b84f15fbp+0, -0x1.2805e3084d708p-57},
    {0x1.b59728de5593ap+0, -0x1.c71dfbbba6de3p-54},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.ba5b030a1064ap+0, -0x1.efcd30e54292ep-54},
    {0x1.bcc1e904bc1d2p+0, 0x1.23dd07a2d9e84p-55},
    {0x1.bf2c25bd71e09p+0, -0x1.efdca3f6b9c73p-54},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.c40ab5fffd07ap+0, 0x1.b4537e083c60ap-54},
    {0x1.c67f12e57d14bp+0, 0x1.2884dff483cadp-54},
    {0x1.c8f6d9406e7b5p+0, 0x1.1acbc48805c44p-56},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.cdf0b555dc3fap+0, -0x1.dd83b53829d72p-55},
    {0x1.d072d4a07897cp+0, -0x1.cbc3743797a9cp-54},
    {0x1.d2f87080d89f2p+0, -0x1.d487b719d8578p-54},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.d80e316c98398p+0, -0x1.11ec18beddfe8p-54},
    {0x1.da9e603db3285p+0, 0x1.c2300696db532p-54},
    {0x1.dd321f301b460p+0, 0x1.2da5778f018c3p-54},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.e264614f5a129p+0, -0x1.7b627817a1496p-54},
    {0x1.e502ee78b3ff6p+0, 0x1.39e8980a9cc8fp-55},
    {0x1.e7a51fbc74c83p+0, 0x1.2d522ca0c8de2p-54},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.ecf482d8e67f1p+0, -0x1.c93f3b411ad8cp-54},
    {0x1.efa1bee615a27p+0, 0x1.dc7f486a4b6b0p-54},
    {0x1.f252b376bba97p+0, 0x1.3a1a5bf0d8e43p-54},
    {0x1.f50765b6e4540p+0, 0x1.9d3e12dd8a18bp-54},
    {0x1.f7bfdad9cbe14p+0, -0x1.dbb12d006350ap-54},
    {0x1.fa7c1819e90d8p+0, 0x1.74853f3a5931ep-55},
    {0x1.fd3c22b8f71f1p+0, 0x1.2eb74966579e7p-57},
};

// x = hi + lo with hi of at most 26 bits, so that products of halves are exact.
inline void Split(double x, double& hi, double& lo)
{
    const double scaled = 134217729.0 * x;  // 2^27 + 1
    hi = scaled - (scaled - x);
    lo = x - hi;
}

// The rounding error of the product p = a * b: a * b - p exactly, by a fused multiply-add or by
// Dekker's splitting.
template <bool Fused>
[[gnu::always_inline]] inline double ProductError(double a, double b, double p)
{
    if constexpr (Fused)
        return __builtin_fma(a, b, -p);
    double aHi, aLo, bHi, bLo;
    Split(a, aHi, aLo);
    Split(b, bHi, bLo);
    return ((aHi * bHi - p) + aHi * bLo + aLo * bHi) + aLo * bLo;
}

// One memo per curve and thread; both curves are 0 at +0.
constinit thread_local TCurveMemo ExtendedMemo{0.0};
constinit thread_local TCurveMemo DoubleMemo{0.0};

template <bool Fused>
[[gnu::always_inline]] inline bool Route(double x, double& Value)
{
    double tHi, tLo;
    if constexpr (Fused) {
        // t = -s x as an unrounded double-double: s = S1 + S2 exactly, S2 of 11 bits.
        constexpr double kS1 = static_cast<double>(kSlope);
        constexpr double kS2 = static_cast<double>(kSlope - kS1);
        tHi = -kS1 * x;
        tLo = __builtin_fma(-kS1, x, -tHi) - kS2 * x;
    } else {
        // t = -s x as the formula rounds it; its 64 bits are hi + lo exactly.
        const long double t = -kSlope * static_cast<long double>(x);
        tHi = static_cast<double>(t);
        tLo = static_cast<double>(t - tHi);
    }
    if (!(std::fabs(tHi) < 64.0)) {
        if (tHi >= 64.0)
            Value = -1.0;
        else if (tHi <= -64.0)
            Value = 1.0;
        else
            return false;  // NaN
        return true;
    }
    // Results below 2^-6 in size never pass the test at the end.
    if (std::fabs(tHi) < 0x1p-5)
        return false;

    // exp(t) = 2^(k/128) exp(u) with u = t - k ln2/128, |u| <= ln2/256. ln2/128 = C1 + C2 with C1
    // of 37 bits, so k C1 is exact for |k| < 2^14 and t - k C1 by Sterbenz.
    constexpr double kInvC = 0x1.71547652b82fep+7;    // 128 / ln2
    constexpr double kC1 = 0x1.62e42fefa0000p-8;
    constexpr double kC2 = 0x1.cf79abc9e3b3ap-47;
    constexpr double kShifter = 0x1.8p52;            // rounds to an integer held in the low bits
    const double shifted = tHi * kInvC + kShifter;
    const int k = static_cast<int32_t>(static_cast<uint32_t>(std::bit_cast<uint64_t>(shifted)));
    const double kd = shifted - kShifter;
    const double a = tHi - kd * kC1;
    const double b = tLo - kd * kC2;
    const double uHi = a + b;
    const double uLo = (a - uHi) + b;

    // exp(u) - 1 - u to degree 6 (truncation below 2^-71), in Estrin's form.
    const double u2 = uHi * uHi;
    const double p = u2 * ((0.5 + uHi * (1.0 / 6)) +
                           u2 * ((1.0 / 24 + uHi * (1.0 / 120)) + u2 * (1.0 / 720)));
    const double eHi = 1.0 + uHi;
    const double eLo = ((1.0 - eHi) + uHi) + (uLo + p);

    const TTableEntry& entry = kExp2Table[k & 127];
    const double scale = std::bit_cast<double>(static_cast<uint64_t>(1023 + (k >> 7)) << 52);
    const double pHi = eHi * entry.Hi;
    const double pLo = ProductError<Fused>(eHi, entry.Hi, pHi) + (eHi * entry.Lo + eLo * entry.Hi);
    // Normalised, so that the low parts below stay below an ulp of the high ones.
    const double pSum = pHi + pLo;
    const double expHi = pSum * scale;
    const double expLo = ((pHi - pSum) + pLo) * scale;

    // f = (1 - exp) / (1 + exp), numerator and denominator by two-sum.
    const double nHi = 1.0 - expHi;
    const double nBack = nHi - 1.0;
    const double nLo = ((1.0 - (nHi - nBack)) + (-expHi - nBack)) - expLo;
    const double dHi = 1.0 + expHi;
    const double dBack = dHi - 1.0;
    const double dLo = ((1.0 - (dHi - dBack)) + (expHi - dBack)) + expLo;
    const double inverse = 1.0 / dHi;
    const double qHi = nHi * inverse;
    double remainder = nLo - qHi * dLo;
    if constexpr (Fused) {
        remainder += __builtin_fma(-qHi, dHi, nHi);
    } else {
        const double product = qHi * dHi;
        remainder += (nHi - product) - ProductError<Fused>(qHi, dHi, product);
    }
    const double qLo = remainder * inverse;
    const double out = qHi + qLo;
    const double low = (qHi - out) + qLo;

    // Half the spacing of doubles next to out, on its narrower side: 2^(e-53) for out in
    // (2^e, 2^(e+1)), 2^(e-54) at out = 2^e, where the spacing below is half the one above.
    // |out| lies in [2^-7, 1] here, so the exponent field stays positive.
    constexpr uint64_t kFraction = (uint64_t{1} << 52) - 1;
    const uint64_t outBits = std::bit_cast<uint64_t>(std::fabs(out));
    const double halfSpacing = std::bit_cast<double>((outBits & ~kFraction) -
                                                     ((outBits & kFraction) == 0 ? 54 : 53) * (uint64_t{1} << 52));
    constexpr double kBound = 0x1p-60;
    if (!(std::fabs(low) + kBound < halfSpacing))
        return false;
    Value = out;
    return true;
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("fma")]] bool RouteFused(double x, double& Value)
{
    return Route<true>(x, Value);
}

bool HasFma()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma");
}

const bool UseFma = HasFma();
#endif

} // namespace

namespace sigmoid {

double Extended(double x)
{
    return static_cast<double>(2.0L / (1.0L + std::exp(-kSlope * static_cast<long double>(x))) - 1.0L);
}

bool FastRoute(double x, double& Value)
{
    // The bound is for the x87 format's 64-bit significand; elsewhere the formula is the route.
    if constexpr (std::numeric_limits<long double>::digits != 64)
        return false;
#if defined(__x86_64__) && defined(__GNUC__)
    if (UseFma)
        return RouteFused(x, Value);
#endif
    return Route<false>(x, Value);
}

bool FastRouteWithoutFma(double x, double& Value)
{
    if constexpr (std::numeric_limits<long double>::digits != 64)
        return false;
    return Route<false>(x, Value);
}

} // namespace sigmoid

namespace {

double ComputeExtended(double x)
{
    double value;
    return sigmoid::FastRoute(x, value) ? value : sigmoid::Extended(x);
}

double ComputeDouble(double x)
{
    return 2.0 / (1.0 + std::exp(-4.924273 * x)) - 1.0;
}

} // namespace

double SigmoidFunction(double x)
{
    return ExtendedMemo.Get<ComputeExtended>(x);
}

double DoublePrecisionSigmoidFunction(double x)
{
    return DoubleMemo.Get<ComputeDouble>(x);
}

} // namespace cladogen
