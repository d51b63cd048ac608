// Comparing and combining genotypes by gene identity: node ids and connection innovations.
#include "core/errors.h"
#include "core/random.h"
#include "evolution/population.h"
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

} // namespace

void TGenotype::Crossover(TGenotype* Mother, TGenotype* Father)
{
    if (!Mother)
        Fail("Mother must be set!");
    if (!Father)
        Fail("Father must be set!");
    CopyFrom(*Mother);
    for (const TNode* fatherNode : Father->Nodes) {
        if (fatherNode->IsInput)
            continue;
        TNode* node = FindNode(fatherNode->Id);
        if (node && Random() > FatherGeneChance) {
            // The level stays the mother's: the child's structure is hers.
            node->IsOutput = fatherNode->IsOutput;
            node->IsBias = fatherNode->IsBias;
            node->IsInput = fatherNode->IsInput;
            node->TransferFunction = fatherNode->TransferFunction;
            node->SetValue(0);
        }
    }
    for (const TConnect* fatherConnect : Father->Connects) {
        TConnect* connect = FindConnect(fatherConnect->Innovation);
        if (!connect)
            continue;
        if (Random() > FatherGeneChance) {
            if (Random() <= AverageWeightChance)
                connect->Weight = (connect->Weight + fatherConnect->Weight) / 2;
            else
                connect->CopyFrom(*fatherConnect);
        }
        if (!connect->Enabled && Random() <= ReenableChance)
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

double TGenotype::CompatibilityDistance(const TGenotype& Other) const
{
    // Both gene lists ascend by key, so one merge walk finds every match; this genotype's genes
    // are visited in their own order, which fixes the order of the weight sum.
    int missingNodes = 0;
    int transferDiffs = 0;
    for (int i = 0, j = 0; i < Nodes.Count(); ++i) {
        const uint32_t key = Nodes.GetKey(Nodes[i]);
        while (j < Other.Nodes.Count() && Other.Nodes.GetKey(Other.Nodes[j]) < key)
            ++j;
        if (j < Other.Nodes.Count() && Other.Nodes.GetKey(Other.Nodes[j]) == key) {
            if (Other.Nodes[j]->TransferFunction != Nodes[i]->TransferFunction)
                ++transferDiffs;
        } else {
            ++missingNodes;
        }
    }
    const int nodeDiff = (Other.Nodes.Count() + missingNodes) - (Nodes.Count() - missingNodes);

    double weightDiff = 0;
    double delayDiff = 0;
    int matching = 0;
    int missingConnects = 0;
    for (int i = 0, j = 0; i < Connects.Count(); ++i) {
        const TConnect* a = Connects[i];
        const uint32_t key = Connects.GetKey(a);
        while (j < Other.Connects.Count() && Other.Connects.GetKey(Other.Connects[j]) < key)
            ++j;
        if (j < Other.Connects.Count() && Other.Connects.GetKey(Other.Connects[j]) == key) {
            const TConnect* b = Other.Connects[j];
            weightDiff += std::fabs(a->Weight - b->Weight);
            delayDiff += std::abs(a->Delay - b->Delay);
            ++matching;
        } else {
            ++missingConnects;
        }
    }
    const int connectDiff = (Other.Connects.Count() + missingConnects) - (Connects.Count() - missingConnects);

    const double meanWeightDiff = matching == 0 ? 0 : weightDiff / matching;
    const double related = Population->WeightUnrelatednessFactor * meanWeightDiff + connectDiff +
                           DelayFactor * delayDiff + TransferFunctionFactor * transferDiffs;
    return related + nodeDiff;
}

} // namespace cladogen
