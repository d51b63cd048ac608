// An agent steered by a genotype's network: a bias and five range sensors in, one output
// (turn right when positive, else left) or two (turn towards the larger, straight on a tie) out.
#pragma once

#include "navigator/agent.h"

#include <array>

namespace cladogen {

class TGenotype;

class TNEATAgent : public TAgent {
public:
    TGenotype* Genotype = nullptr;  // not owned
    // Straight ahead, 20 and 65 degrees to the left (smaller angles), 20 and 65 to the right.
    std::array<float, 5> Sensors{};

    // Reads the five sensors (drawing their rays on Canvas, if any) and loads the network's
    // inputs: 0 is a bias of 1.0, 1 to 5 the readings.
    void Sense(TCanvas* Canvas);
    void Think() override;
};

} // namespace cladogen
