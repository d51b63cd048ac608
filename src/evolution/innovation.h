// A connection split made during the current reproduction, so that the same split in another
// genotype receives the same node id and innovations.
#pragma once

#include <cstdint>

namespace cladogen {

class TSplitInnovation {
public:
    int32_t NodeId = 0;
    int32_t Connect1Innovation = 0;
    int32_t UseCount = 0;
    int32_t SplitInnovation = 0;
    int32_t Connect2Innovation = 0;
};

} // namespace cladogen
