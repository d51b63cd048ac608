// Small hand-wired navigator networks: six inputs (0 to 5), then the outputs, no connections
// until Link adds them.
#pragma once

#include "evolution/population.h"
#include "genome/cache_handler.h"
#include "genome/genotype.h"

#include <memory>

namespace cladogen {

class TNetworkFixture {
public:
    TNetworkFixture()
    {
        Population.UseFitnessMonitor = false;
        Population.ConnectNodesOfInitialPop = false;
        Population.ActivationIterations = 0;
    }

    // The genotype with the given outputs (ids 6 and up), prepared for activation.
    TGenotype& Network(int Outputs)
    {
        genotype_ = std::make_unique<TGenotype>(&Population);
        genotype_->CreateInitialNetwork(6, Outputs);
        genotype_->PreparePhenotype();
        return *genotype_;
    }

    void Link(int TailId, int HeadId, double Weight)
    {
        TConnect* connect = CacheHandler().GetConnect(genotype_.get());
        connect->TailId = TailId;
        connect->HeadId = HeadId;
        connect->Weight = Weight;
        connect->Enabled = true;
        connect->Innovation = innovation_++;
        genotype_->Connects.Add(connect);
        genotype_->PreparePhenotype();
    }

    TNEATPopulation Population;

private:
    std::unique_ptr<TGenotype> genotype_;
    int innovation_ = 100;
};

} // namespace cladogen
