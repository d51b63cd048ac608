// A standalone network: a champion run in a deployed program, without its population. It holds
// its own copy of the genes, so that it outlives the genotype or file it came from, and computes
// what the genotype's own activation computes, bit for bit, for the same number of passes.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace cladogen {

class TGenomeContext;
class TGenotype;

// Copies Source's genes into Copy, a genotype of Context, which then belongs to that context
// alone (no population, no species) and is prepared for activation.
void CopyIntoContext(TGenotype& Copy, const TGenotype& Source, TGenomeContext& Context);

class TNetwork {
public:
    // A ".cgen" or ".TALMO" genotype file. A ".cgen" file names each node's transfer function:
    // "Sigmoid" and "Gaussian" are always known, other names must be registered first
    // (RegisterTransferFunction). ".TALMO" nodes are sigmoids, and their inputs and outputs are
    // the node lines of placement 1 or 3 (inputs) and 2 (outputs). ActivationIterations as for
    // the constructor; files do not hold it, so the default is the population's default.
    static TNetwork FromFile(const std::string& Path, int ActivationIterations = 1);
    // A copy of Genotype's genes, run with ActivationIterations passes as the population setting
    // of that name means them: -1 up to 20, stopping once stable; 0 Depth - 1; n > 0 n. The
    // sigmoid's precision follows the genotype's population (DoublePrecisionSigmoid), extended
    // without one. The network starts at rest. Fails on ActivationIterations below -1.
    TNetwork(const TGenotype& Genotype, int ActivationIterations);
    // A copy carries the values and delay lines of its source and is independent of it: copies
    // may run on different threads at once. One network must not be run by two threads at once.
    TNetwork(const TNetwork& Other);
    TNetwork& operator=(const TNetwork& Other);
    TNetwork(TNetwork&& Other) noexcept;
    TNetwork& operator=(TNetwork&& Other) noexcept;
    ~TNetwork();

    // Sets the inputs (in input id order), runs the network and returns its outputs (in output id
    // order). The state (values, delay lines) carries over to the next call until Reset. Fails
    // unless Inputs holds exactly InputCount() values.
    std::vector<double> Activate(std::span<const double> Inputs);
    // The same without allocation: Outputs must hold exactly OutputCount() values.
    void Activate(std::span<const double> Inputs, std::span<double> Outputs);
    // Back to rest: hidden and output values and delay lines 0.
    void Reset();

    int InputCount() const;
    int OutputCount() const;
    int ActivationIterations() const { return activationIterations_; }
    // The genes run, for listings, drawings and exports. Do not change its structure.
    const TGenotype& Genotype() const { return *genotype_; }

private:
    TNetwork(std::unique_ptr<TGenomeContext> Context, int ActivationIterations);
    void CopyGenes(const TGenotype& Source, bool WithState);

    std::unique_ptr<TGenomeContext> context_;
    std::unique_ptr<TGenotype> genotype_;
    int activationIterations_;
};

} // namespace cladogen
