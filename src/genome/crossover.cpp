// Comparing and combining genotypes by gene identity: node ids and connection innovations.
#include "core/errors.h"
#include "core/random.h"
#include "genome/gene_layout.h"
#include "genome/genome_context.h"
#include "genome/genotype.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace cladogen {

namespace {

constexpr double FatherGeneChance = 0.5;
constexpr double AverageWeightChance = 0.4;
constexpr double ReenableChance = 0.25;
constexpr double DelayFactor = 0.75;
constexpr double TransferFunctionFactor = 0.75;

// The keys of the gene lists, read without the lists' virtual lookup.
uint32_t NodeKey(const TNode* Node)
{
    return static_cast<uint32_t>(Node->Id);
}

uint32_t ConnectKey(const TConnect* Connect)
{
    return static_cast<uint32_t>(Connect->Innovation);
}

} // namespace

void TGenotype::Crossover(TGenotype* Mother, TGenotype* Father)
{
    if (!Mother)
        Fail("Mother must be set!");
    if (!Father)
        Fail("Father must be set!");
    CopyFrom(*Mother);
    TRandomGenerator& random = Generator();
    // The child's lists and the father's ascend by key, so a merge walk finds the matches.
    int j = 0;
    for (const TNode* fatherNode : Father->Nodes) {
        if (fatherNode->IsInput)
            continue;
        const uint32_t key = NodeKey(fatherNode);
        while (j < Nodes.Count() && NodeKey(Nodes[j]) < key)
            ++j;
        if (j == Nodes.Count() || NodeKey(Nodes[j]) != key)
            continue;
        if (random.Random() > FatherGeneChance) {
            // The level stays the mother's: the child's structure is hers.
            TNode* node = Nodes[j];
            node->IsOutput = fatherNode->IsOutput;
            node->IsBias = fatherNode->IsBias;
            node->IsInput = fatherNode->IsInput;
            node->TransferFunction = fatherNode->TransferFunction;
            node->SetValue(0);
        }
    }
    j = 0;
    for (const TConnect* fatherConnect : Father->Connects) {
        const uint32_t key = ConnectKey(fatherConnect);
        while (j < Connects.Count() && ConnectKey(Connects[j]) < key)
            ++j;
        if (j == Connects.Count() || ConnectKey(Connects[j]) != key)
            continue;
        TConnect* connect = Connects[j];
        if (random.Random() > FatherGeneChance) {
            if (random.Random() <= AverageWeightChance)
                connect->Weight = (connect->Weight + fatherConnect->Weight) / 2;
            else
                connect->CopyFrom(*fatherConnect);
        }
        if (!connect->Enabled && random.Random() <= ReenableChance)
            connect->Enabled = true;
    }
}

bool TGenotype::SameStructureAs(const TGenotype& Other) const
{
    if (Nodes.Count() != Other.Nodes.Count() || Connects.Count() != Other.Connects.Count())
        return false;
    for (int i = 0; i < Connects.Count(); ++i) {
        const TConnect* a = Connects[i];
        const TConnect* b = Other.Connects[i];
        if (a->Innovation != b->Innovation || a->Delay != b->Delay || a->Enabled != b->Enabled ||
            a->Weight != b->Weight)
            return false;
    }
    for (int i = 0; i < Nodes.Count(); ++i)
        if (Nodes[i]->Id != Other.Nodes[i]->Id || Nodes[i]->TransferFunction != Other.Nodes[i]->TransferFunction)
            return false;
    return true;
}

namespace {

// The compatibility distance of A to B. Bounded: false as soon as the genes seen so far put the
// distance at or above Threshold, and otherwise whether it lies below. Every term but the
// weight term is a count or a non-negative multiple of one, and the disjoint connections still
// to come can only add to the count so far, so with a non-negative weight factor the rounded sum
// is at least that count plus the node difference (rounding is monotonic): the answer is the
// full computation's.
template <bool Bounded>
double Distance(const TGenotype& A, const TGenotype& B, double WeightFactor, double Threshold, bool& Below)
{
    const TNodeList& nodes = A.Nodes;
    const TNodeList& otherNodes = B.Nodes;
    // A merge walk as in Crossover; A's genes are visited in their own order, which fixes the
    // order of the weight sum.
    int missingNodes = 0;
    int transferDiffs = 0;
    for (int i = 0, j = 0; i < nodes.Count(); ++i) {
        const uint32_t key = NodeKey(nodes[i]);
        while (j < otherNodes.Count() && NodeKey(otherNodes[j]) < key)
            ++j;
        if (j < otherNodes.Count() && NodeKey(otherNodes[j]) == key) {
            if (otherNodes[j]->TransferFunction != nodes[i]->TransferFunction)
                ++transferDiffs;
        } else {
            ++missingNodes;
        }
    }
    const int nodeDiff = (otherNodes.Count() + missingNodes) - (nodes.Count() - missingNodes);

    const TConnectList& connects = A.Connects;
    const TConnectList& otherConnects = B.Connects;
    const bool bounded = Bounded && WeightFactor >= 0;
    // The connection difference before any disjoint connection, plus the node difference.
    const double floor = static_cast<double>(nodeDiff) + (otherConnects.Count() - connects.Count());
    if (bounded && floor >= Threshold) {
        Below = false;
        return 0;
    }
    double weightDiff = 0;
    // Whole numbers, summed exactly either way.
    int delayDiff = 0;
    int matching = 0;
    int missingConnects = 0;
    for (int i = 0, j = 0; i < connects.Count(); ++i) {
        const TConnect* a = connects[i];
        const uint32_t key = ConnectKey(a);
        while (j < otherConnects.Count() && ConnectKey(otherConnects[j]) < key)
            ++j;
        if (j < otherConnects.Count() && ConnectKey(otherConnects[j]) == key) {
            const TConnect* b = otherConnects[j];
            weightDiff += std::fabs(a->Weight - b->Weight);
            delayDiff += std::abs(a->Delay - b->Delay);
            ++matching;
        } else {
            ++missingConnects;
            if (bounded && floor + 2.0 * missingConnects >= Threshold) {
                Below = false;
                return 0;
            }
        }
    }
    const int connectDiff = (otherConnects.Count() + missingConnects) - (connects.Count() - missingConnects);

    const double meanWeightDiff = matching == 0 ? 0 : weightDiff / matching;
    const double related = WeightFactor * meanWeightDiff + connectDiff + DelayFactor * static_cast<double>(delayDiff) +
                           TransferFunctionFactor * transferDiffs;
    const double distance = related + nodeDiff;
    Below = distance < Threshold;
    return distance;
}

} // namespace

double TGenotype::CompatibilityDistance(const TGenotype& Other) const
{
    bool below = false;
    return Distance<false>(*this, Other, Context->WeightUnrelatednessFactor, 0, below);
}

bool TGenotype::CompatibleWith(const TGenotype& Other, double Threshold) const
{
    bool below = false;
    Distance<true>(*this, Other, Context->WeightUnrelatednessFactor, Threshold, below);
    return below;
}

int TGeneLayouts::Append(const TGenotype& Genotype)
{
    TSketch sketch;
    sketch.NodeCount = Genotype.Nodes.Count();
    sketch.ConnectCount = Genotype.Connects.Count();
    sketch.FirstNode = static_cast<uint32_t>(nodeKeys_.size());
    sketch.FirstConnect = static_cast<uint32_t>(connectKeys_.size());
    nodeKeys_.resize(sketch.FirstNode + static_cast<size_t>(sketch.NodeCount));
    transfers_.resize(nodeKeys_.size());
    uint32_t* nodeKeys = nodeKeys_.data() + sketch.FirstNode;
    const TTransferFunction** transfers = transfers_.data() + sketch.FirstNode;
    for (int i = 0; i < sketch.NodeCount; ++i) {
        const TNode* node = Genotype.Nodes[i];
        const uint32_t key = NodeKey(node);
        if (i > 0 && key <= nodeKeys[i - 1])
            sketch.Distinct = false;
        nodeKeys[i] = key;
        transfers[i] = node->TransferFunction;
        sketch.NodeBits[(key / 64) % NodeWords] |= uint64_t{1} << (key % 64);
    }
    connectKeys_.resize(sketch.FirstConnect + static_cast<size_t>(sketch.ConnectCount));
    weights_.resize(connectKeys_.size());
    delays_.resize(connectKeys_.size());
    uint32_t* connectKeys = connectKeys_.data() + sketch.FirstConnect;
    double* weights = weights_.data() + sketch.FirstConnect;
    int32_t* delays = delays_.data() + sketch.FirstConnect;
    for (int i = 0; i < sketch.ConnectCount; ++i) {
        const TConnect* connect = Genotype.Connects[i];
        const uint32_t key = ConnectKey(connect);
        if (i > 0 && key <= connectKeys[i - 1])
            sketch.Distinct = false;
        connectKeys[i] = key;
        weights[i] = connect->Weight;
        delays[i] = connect->Delay;
        sketch.ConnectBits[(key / 64) % ConnectWords] |= uint64_t{1} << (key % 64);
    }
    sketches_.push_back(sketch);
    return Count() - 1;
}

void TGeneLayouts::Clear()
{
    sketches_.clear();
    nodeKeys_.clear();
    transfers_.clear();
    connectKeys_.clear();
    weights_.clear();
    delays_.clear();
}

namespace {

// The fewest keys two sets of distinct keys can differ by, from their counts and sketches: with
// a keys found only in the first and b only in the second (each at least its sketch's count) and
// a - b fixed by the counts, a + b is at least either bound.
// Bits set in X. The library's count becomes a call where the build may not assume the
// processor's own instruction; this is a few instructions inline.
int BitCount(uint64_t X)
{
    X -= (X >> 1) & 0x5555555555555555u;
    X = (X & 0x3333333333333333u) + ((X >> 2) & 0x3333333333333333u);
    X = (X + (X >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<int>((X * 0x0101010101010101u) >> 56);
}

template <size_t Words>
int SymmetricDifferenceFloor(const std::array<uint64_t, Words>& A, int CountA, const std::array<uint64_t, Words>& B,
                             int CountB)
{
    int onlyA = 0;
    int onlyB = 0;
    for (size_t w = 0; w < Words; ++w) {
        onlyA += BitCount(A[w] & ~B[w]);
        onlyB += BitCount(B[w] & ~A[w]);
    }
    const int d = CountA - CountB;
    return std::max(2 * onlyA - d, 2 * onlyB + d);
}

} // namespace

bool TGeneLayouts::CompatibleWith(int A, const TGeneLayouts& Other, int B, double WeightFactor, double Threshold) const
{
    const TSketch& a = sketches_[static_cast<size_t>(A)];
    const TSketch& b = Other.sketches_[static_cast<size_t>(B)];
    // As in Distance: every term but the node and connection differences is non-negative, so
    // their sum bounds the rounded distance from below.
    const bool bounded = WeightFactor >= 0;
    const bool sketched = bounded && a.Distinct && b.Distinct;
    int connectFloor = 0;
    if (sketched) {
        // The counts alone settle most pairs.
        if (static_cast<double>(std::abs(a.NodeCount - b.NodeCount) + std::abs(a.ConnectCount - b.ConnectCount)) >=
            Threshold)
            return false;
        connectFloor = SymmetricDifferenceFloor(a.ConnectBits, a.ConnectCount, b.ConnectBits, b.ConnectCount);
        const int nodeFloor = SymmetricDifferenceFloor(a.NodeBits, a.NodeCount, b.NodeBits, b.NodeCount);
        if (static_cast<double>(nodeFloor + connectFloor) >= Threshold)
            return false;
    }

    const uint32_t* nodes = nodeKeys_.data() + a.FirstNode;
    const TTransferFunction* const* transfers = transfers_.data() + a.FirstNode;
    const uint32_t* otherNodes = Other.nodeKeys_.data() + b.FirstNode;
    const TTransferFunction* const* otherTransfers = Other.transfers_.data() + b.FirstNode;
    int missingNodes = 0;
    int transferDiffs = 0;
    for (int i = 0, j = 0; i < a.NodeCount; ++i) {
        const uint32_t key = nodes[i];
        while (j < b.NodeCount && otherNodes[j] < key)
            ++j;
        if (j < b.NodeCount && otherNodes[j] == key) {
            if (otherTransfers[j] != transfers[i])
                ++transferDiffs;
        } else {
            ++missingNodes;
        }
    }
    const int nodeDiff = (b.NodeCount + missingNodes) - (a.NodeCount - missingNodes);
    if (sketched && static_cast<double>(nodeDiff + connectFloor) >= Threshold)
        return false;

    const double floor = static_cast<double>(nodeDiff) + (b.ConnectCount - a.ConnectCount);
    if (bounded && floor >= Threshold)
        return false;
    const uint32_t* connects = connectKeys_.data() + a.FirstConnect;
    const double* weights = weights_.data() + a.FirstConnect;
    const int32_t* delays = delays_.data() + a.FirstConnect;
    const uint32_t* otherConnects = Other.connectKeys_.data() + b.FirstConnect;
    const double* otherWeights = Other.weights_.data() + b.FirstConnect;
    const int32_t* otherDelays = Other.delays_.data() + b.FirstConnect;
    double weightDiff = 0;
    int delayDiff = 0;
    int matching = 0;
    int missingConnects = 0;
    for (int i = 0, j = 0; i < a.ConnectCount; ++i) {
        const uint32_t key = connects[i];
        while (j < b.ConnectCount && otherConnects[j] < key)
            ++j;
        if (j < b.ConnectCount && otherConnects[j] == key) {
            weightDiff += std::fabs(weights[i] - otherWeights[j]);
            delayDiff += std::abs(delays[i] - otherDelays[j]);
            ++matching;
        } else {
            ++missingConnects;
            if (bounded && floor + 2.0 * missingConnects >= Threshold)
                return false;
        }
    }
    const int connectDiff = (b.ConnectCount + missingConnects) - (a.ConnectCount - missingConnects);

    // Term for term and in the order of Distance, so that the sum rounds the same way.
    const double meanWeightDiff = matching == 0 ? 0 : weightDiff / matching;
    const double related = WeightFactor * meanWeightDiff + connectDiff + DelayFactor * static_cast<double>(delayDiff) +
                           TransferFunctionFactor * transferDiffs;
    const double distance = related + nodeDiff;
    return distance < Threshold;
}

int TGeneLayouts::FirstCompatible(int A, const TGeneLayouts& Other, int Skip, double WeightFactor,
                                  double Threshold) const
{
    const TSketch& a = sketches_[static_cast<size_t>(A)];
    // CompatibleWith's first test, without a call for each of the many it rules out.
    const bool countsBound = WeightFactor >= 0 && a.Distinct;
    const int count = Other.Count();
    for (int b = 0; b < count; ++b) {
        if (b == Skip)
            continue;
        const TSketch& other = Other.sketches_[static_cast<size_t>(b)];
        if (countsBound && other.Distinct &&
            static_cast<double>(std::abs(a.NodeCount - other.NodeCount) +
                                std::abs(a.ConnectCount - other.ConnectCount)) >= Threshold)
            continue;
        if (CompatibleWith(A, Other, b, WeightFactor, Threshold))
            return b;
    }
    return -1;
}

} // namespace cladogen
