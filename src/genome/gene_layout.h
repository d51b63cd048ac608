// Genotypes laid out for many compatibility tests: the keys, weights, delays and transfer
// functions of each one side by side in flat arrays, and a sketch of its key sets that bounds
// the distance from below without a walk. A species step tests each genotype against every
// representative; walking these arrays touches no gene object.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace cladogen {

class TGenotype;
class TTransferFunction;

class TGeneLayouts {
public:
    // Lays out Genotype behind the ones held; returns its index. The genes must not change while
    // they are laid out here.
    int Append(const TGenotype& Genotype);
    void Clear();
    int Count() const { return static_cast<int>(sketches_.size()); }

    // Whether the compatibility distance of the genotype at A (the one measured) to the one at B
    // of Other lies below Threshold: TGenotype::CompatibleWith, bit for bit.
    bool CompatibleWith(int A, const TGeneLayouts& Other, int B, double WeightFactor, double Threshold) const;
    // The first index B of Other, Skip left out, for which CompatibleWith(A, Other, B, ...) holds,
    // or -1: one call for a walk over many.
    int FirstCompatible(int A, const TGeneLayouts& Other, int Skip, double WeightFactor, double Threshold) const;

private:
    // One bit per key modulo the width: a bit one set has and the other lacks is a key that only
    // the first one holds.
    static constexpr int NodeWords = 2;
    static constexpr int ConnectWords = 4;
    struct TSketch {
        std::array<uint64_t, NodeWords> NodeBits{};
        std::array<uint64_t, ConnectWords> ConnectBits{};
        int32_t NodeCount = 0;
        int32_t ConnectCount = 0;
        uint32_t FirstNode = 0;
        uint32_t FirstConnect = 0;
        bool Distinct = true; // no key twice in a list: the sketch bounds hold
    };
    std::vector<TSketch> sketches_;
    std::vector<uint32_t> nodeKeys_;
    std::vector<const TTransferFunction*> transfers_;
    std::vector<uint32_t> connectKeys_;
    std::vector<double> weights_;
    std::vector<int32_t> delays_;
};

} // namespace cladogen
