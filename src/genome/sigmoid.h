// The parts of the extended-precision sigmoid, open for tests and benchmarks. SigmoidFunction
// (transfer_function.h) puts them together.
#pragma once

namespace cladogen::sigmoid {

// The sigmoid as the long double formula computes it, rounded to double: the bits every other
// route must give.
double Extended(double x);

// The same bits through double-double arithmetic, without long double exp. Returns false, leaving
// Value alone, where its error bound cannot prove the rounding (sums near 0 and close calls); the
// caller then computes Extended.
// Uses fused multiply-adds where the processor has them.
bool FastRoute(double x, double& Value);
// The same without fused multiply-adds, whatever the processor.
bool FastRouteWithoutFma(double x, double& Value);

} // namespace cladogen::sigmoid
