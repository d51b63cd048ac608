// The innovation bookkeeping of a population: the counters new node ids and innovation numbers
// come from, and the records of the current reproduction, so that the same structural change made
// by several genotypes of one generation gets the same identifiers.
#pragma once

#include "genome/connect.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace cladogen {

// A connection split made during the current reproduction, so that the same split in another
// genotype receives the same node id and innovations.
class TSplitInnovation {
public:
    int32_t NodeId = 0;
    int32_t Connect1Innovation = 0;
    int32_t UseCount = 0;
    int32_t SplitInnovation = 0;
    int32_t Connect2Innovation = 0;
};

class TInnovationTracker {
public:
    TInnovationTracker() { NewConnects.Duplicates = dupAccept; }
    TInnovationTracker(const TInnovationTracker&) = delete;
    TInnovationTracker& operator=(const TInnovationTracker&) = delete;

    // Links made by the current reproduction, in creation order; they belong to its offspring.
    TConnectList NewConnects{false};
    std::vector<std::unique_ptr<TSplitInnovation>> SplitInnovations;
    int32_t NextInnovation = 0;
    int32_t NextNodeId = 0;

    // Fail once the counter has no room left, rather than overflow.
    int32_t NewNodeId();
    // The innovation of a new link: that of an identical link made earlier in this reproduction,
    // else a fresh number. Connect is nullptr when only a fresh number is wanted.
    int32_t GetInnovation(TConnect* Connect);
};

} // namespace cladogen
