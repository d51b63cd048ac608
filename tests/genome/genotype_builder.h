// Builds small genotypes gene by gene, so tests control every id, weight and value.
#pragma once

#include "genome/genotype.h"
#include "genome/transfer_function.h"

namespace cladogen::testing_support {

enum class Kind { Input, Output, Hidden };

// Hidden nodes all sit at position 50, however deep they are in the network. The genotype's Depth
// is left for the caller to set.
inline TNode& AddNode(TGenotype& genotype, int32_t id, Kind kind)
{
    genotype.AddNode(id);
    TNode& node = *genotype.FindNode(id);
    node.IsInput = kind == Kind::Input;
    node.IsOutput = kind == Kind::Output;
    node.Position = kind == Kind::Input ? 0 : kind == Kind::Output ? 100 : 50;
    node.TransferFunction = TransferFunctionList()->Objects(0);
    return node;
}

// Neither end is looked up, so a test can add a link to a node that doesn't exist. The new link is
// handed to the genotype's Connects.
inline TConnect& AddConnect(TGenotype& genotype, int32_t innovation, int32_t tail, int32_t head,
                            double weight, bool enabled = true)
{
    auto* connect = new TConnect(&genotype);
    connect->Innovation = innovation;
    connect->TailId = tail;
    connect->HeadId = head;
    connect->Weight = weight;
    connect->Enabled = enabled;
    genotype.Connects.Add(connect);
    return *connect;
}

} // namespace cladogen::testing_support
