// A network as C++ source: a self-contained struct that a deployed program compiles in, with no
// part of the toolkit beside it.
#pragma once

#include <string>

namespace cladogen {

class TGenotype;
class TNetwork;

// The source of a struct named Name (a C++ identifier) with
//   static constexpr int InputCount, OutputCount;
//   void Activate(const double* Inputs, double* Outputs);
//   void Reset();
// that computes what Network computes, bit for bit: the same passes, node order, single-precision
// signals, delay lines and stability test, with values and delay lines carried from call to call
// until Reset, as TNetwork carries them. The bits hold when the code is compiled without
// floating-point contraction (-ffp-contract=off; GCC's ISO modes such as -std=c++20 have it off)
// for a machine with the same long double and maths library. Nodes may use the transfer functions
// "Sigmoid" (the extended-precision formula, or the double one under DoublePrecisionSigmoid) and
// "Gaussian"; another function, a NaN weight or ActivationIterations 0 on a network of depth 1
// fails with a message naming it.
std::string ExportCppCode(const TNetwork& Network, const std::string& Name = "TExportedNetwork");
// The same for Genotype run with ActivationIterations passes, as TNetwork(Genotype, ...) runs it.
std::string ExportCppCode(const TGenotype& Genotype, int ActivationIterations,
                          const std::string& Name = "TExportedNetwork");

} // namespace cladogen
