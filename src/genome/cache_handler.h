// The process-wide pool of gene objects. Evolution discards thousands of genes a generation;
// they come back here and are handed out again, last in first out, instead of being freed.
#pragma once

#include <vector>

namespace cladogen {

class TConnect;
class TGenotype;
class TNode;

class TCacheHandler {
public:
    TCacheHandler() = default;
    ~TCacheHandler();
    TCacheHandler(const TCacheHandler&) = delete;
    TCacheHandler& operator=(const TCacheHandler&) = delete;

    TNode* GetNode(TGenotype* Genotype);
    TConnect* GetConnect(TGenotype* Genotype);
    // Take the gene over for good, also when the pool cannot grow (the gene is freed then).
    void CacheNode(TNode* Node);
    void CacheConnect(TConnect* Connect);
    void FreeCached();

    int NodeCount() const { return static_cast<int>(nodes_.size()); }
    int ConnectCount() const { return static_cast<int>(connects_.size()); }

private:
    std::vector<TNode*> nodes_;
    std::vector<TConnect*> connects_;
};

TCacheHandler& CacheHandler();

} // namespace cladogen
