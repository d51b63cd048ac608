// The process-wide pool of gene objects. Evolution discards thousands of genes a generation;
// they come back here and are handed out again, last in first out, instead of being freed.
#pragma once

#include <vector>

namespace cladogen {

class TConnect;
class TGenotype;
class TNode;
class TTransferFunction;

class TCacheHandler {
public:
    TCacheHandler() = default;
    ~TCacheHandler();
    TCacheHandler(const TCacheHandler&) = delete;
    TCacheHandler& operator=(const TCacheHandler&) = delete;

    TNode* GetNode(TGenotype* Genotype);
    TConnect* GetConnect(TGenotype* Genotype);
    void CacheNode(TNode* Node);
    void CacheConnect(TConnect* Connect);
    void FreeCached();

    int NodeCount() const { return static_cast<int>(nodes_.size()); }
    int ConnectCount() const { return static_cast<int>(connects_.size()); }

    // What of the pool decides later draws and results: the transfer functions of the pooled
    // nodes, first pooled first. A pooled connection is overwritten whole by its next user.
    std::vector<TTransferFunction*> PooledNodeFunctions() const;
    // Replaces the pooled nodes by new ones with these functions, so that the pool hands out
    // what a pool with PooledNodeFunctions() equal to Functions would.
    void RestorePooledNodes(const std::vector<TTransferFunction*>& Functions);

private:
    std::vector<TNode*> nodes_;
    std::vector<TConnect*> connects_;
};

TCacheHandler& CacheHandler();

} // namespace cladogen
