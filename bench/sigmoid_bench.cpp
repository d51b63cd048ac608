// The sigmoid's routes next to the long double formula they reproduce, on the same arguments:
// fresh sums (no repeats, so the memo cannot answer) and the few sums a small network sees again
// and again.
#include "genome/sigmoid.h"
#include "genome/transfer_function.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace cladogen;

namespace {

// Fresh: 4096 distinct sums of typical size. Repeated: 8 sums over and over.
std::vector<double> Arguments(bool Repeated)
{
    std::mt19937_64 engine(7);
    std::normal_distribution<double> sum(0.0, 1.5);
    std::vector<double> values(4096);
    for (double& value : values)
        value = sum(engine);
    if (Repeated)
        for (size_t i = 8; i < values.size(); ++i)
            values[i] = values[i % 8];
    return values;
}

template <double (*Function)(double)>
void BM_Sigmoid(benchmark::State& state)
{
    const std::vector<double> values = Arguments(state.range(0) != 0);
    for (auto _ : state)
        for (double x : values)
            benchmark::DoNotOptimize(Function(x));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}

double ViaFastRoute(double x)
{
    double value;
    return sigmoid::FastRoute(x, value) ? value : sigmoid::Extended(x);
}

} // namespace

// Argument 0: fresh sums; 1: repeated sums.
BENCHMARK(BM_Sigmoid<sigmoid::Extended>)->Name("BM_SigmoidLongDoubleFormula")->Arg(0)->Arg(1);
BENCHMARK(BM_Sigmoid<ViaFastRoute>)->Name("BM_SigmoidFastRouteOnly")->Arg(0)->Arg(1);
BENCHMARK(BM_Sigmoid<SigmoidFunction>)->Name("BM_SigmoidFunction")->Arg(0)->Arg(1);
BENCHMARK(BM_Sigmoid<DoublePrecisionSigmoidFunction>)->Name("BM_DoublePrecisionSigmoidFunction")->Arg(0)->Arg(1);
