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

    void Link(int TailId, int HeadId, double Weight, int Delay = 0)
    {
        TConnect* connect = CacheHandler().GetConnect(genotype_.get());
        connect->TailId = TailId;
        connect->HeadId = HeadId;
        connect->Weight = Weight;
        connect->Enabled = true;
        connect->Innovation = innovation_++;
        connect->SetDelay(Delay);
        genotype_->Connects.Add(connect);
        genotype_->PreparePhenotype();
    }

    // Bias and sensors straight to two outputs, found among the initial genotypes of a seeded
    // run: it follows the corridors of all six worlds to their far ends.
    TGenotype& Survivor()
    {
        TGenotype& genotype = Network(2);
        const double weights[2][6] = {
            {0.27168844622398858, 0.032026687173803303, -0.21444148579414612, 0.97952940003283695,
             0.79744065865067792, -0.39837991474574763},
            {0.42469167479808756, 0.20789678208216755, -0.43672086241170738, -0.81837642168647595,
             0.90664142201847286, 0.8657325981473325}};
        const int delays[2][6] = {{0, 0, 0, 1, 0, 1}, {1, 0, 1, 0, 0, 1}};
        for (int output = 0; output < 2; ++output)
            for (int input = 0; input < 6; ++input)
                Link(input, 6 + output, weights[output][input], delays[output][input]);
        return genotype;
    }

    TNEATPopulation Population;

private:
    std::unique_ptr<TGenotype> genotype_;
    int innovation_ = 100;
};

} // namespace cladogen
