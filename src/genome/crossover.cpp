// Comparing and combining genotypes by gene identity: node ids and connection innovations.
#include "core/errors.h"
#include "core/random.h"
#include "genome/genome_context.h"
#include "genome/genotype.h"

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

} // namespace cladogen
