// A population with small hand-built genotypes for the mutation and crossover tests.
#pragma once

#include "core/random.h"
#include "evolution/population.h"
#include "genome/cache_handler.h"
#include "genome/genotype.h"
#include "genome/transfer_function.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <set>
#include <vector>

namespace cladogen {

struct NodePlan {
    int32_t Id;
    double Position; // 0 makes an input, 100 an output, anything else a hidden node
};

struct LinkPlan {
    int32_t Innovation;
    int32_t TailId;
    int32_t HeadId;
    double Weight = 1.0;
    int Delay = 0;
    bool Enabled = true;
};

inline TTransferFunction* Sigmoid()
{
    return TransferFunctionList()->Objects(0);
}

class GenomeTest : public testing::Test {
protected:
    GenomeTest()
    {
        population.UseFitnessMonitor = false;
        RandSeed(20240611);
    }

    // Takes ownership of a genotype made elsewhere (a clone, a crossover child).
    TGenotype& Adopt(TGenotype* genotype)
    {
        owned_.emplace_back(genotype);
        return *genotype;
    }
    TGenotype& Adopt(TGenotypePtr genotype) { return Adopt(genotype.release()); }

    TGenotype& Empty() { return Adopt(new TGenotype(&population)); }

    // Every node runs the sigmoid; Depth counts the distinct levels. The population's counters
    // are raised above every id and innovation used, also ids of nodes the genotype lacks.
    TGenotype& Build(std::initializer_list<NodePlan> nodes, std::initializer_list<LinkPlan> links)
    {
        TGenotype& genotype = Empty();
        std::set<double> levels;
        for (const NodePlan& plan : nodes) {
            population.NextNodeId = std::max(population.NextNodeId, plan.Id + 1);
            TNode* node = genotype.FindNode(genotype.AddNode(plan.Id));
            node->IsInput = plan.Position == 0;
            node->IsOutput = plan.Position == 100;
            node->Position = plan.Position;
            node->TransferFunction = Sigmoid();
            node->SetValue(0);
            levels.insert(plan.Position);
        }
        for (const LinkPlan& plan : links)
            AddLink(genotype, plan);
        genotype.Depth = static_cast<int32_t>(levels.size());
        return genotype;
    }

    TConnect& AddLink(TGenotype& genotype, const LinkPlan& plan)
    {
        population.NextNodeId = std::max({population.NextNodeId, plan.TailId + 1, plan.HeadId + 1});
        population.NextInnovation = std::max(population.NextInnovation, plan.Innovation + 1);
        TConnect* connect = genotype.GenePool().GetConnect(&genotype);
        connect->Innovation = plan.Innovation;
        connect->TailId = plan.TailId;
        connect->HeadId = plan.HeadId;
        connect->Weight = plan.Weight;
        connect->Enabled = plan.Enabled;
        connect->SetDelay(plan.Delay);
        genotype.Connects.Add(connect);
        return *connect;
    }

    // Inputs 0 .. InputCount - 1, output InputCount, link i from input i to the output.
    TGenotype& Minimal(int InputCount)
    {
        TGenotype& genotype = Build({}, {});
        for (int i = 0; i <= InputCount; ++i) {
            TNode* node = genotype.FindNode(genotype.AddNode(i));
            node->IsInput = i < InputCount;
            node->IsOutput = i == InputCount;
            node->Position = i < InputCount ? 0 : 100;
            node->TransferFunction = Sigmoid();
        }
        population.NextNodeId = std::max(population.NextNodeId, InputCount + 1);
        for (int i = 0; i < InputCount; ++i)
            AddLink(genotype, {i, i, InputCount});
        genotype.Depth = 2;
        return genotype;
    }

    const TSplitInnovation* SplitRecord(int32_t Innovation) const
    {
        for (const auto& record : population.SplitInnovations)
            if (record->SplitInnovation == Innovation)
                return record.get();
        return nullptr;
    }

    TNEATPopulation population;

private:
    // Declared after the population, so the genotypes go first.
    std::vector<std::unique_ptr<TGenotype>> owned_;
};

} // namespace cladogen
