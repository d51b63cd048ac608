// A pool of gene objects. Evolution discards thousands of genes a generation; they come back to
// the pool and are handed out again, last in first out, instead of being freed. A gene is reset
// when it is handed out, where its new owner writes it anyway, not when it comes back. A recycled
// node keeps its transfer function while a new one draws it, so what a pool holds decides later
// random draws: every population therefore owns the pool its run draws from, and copies made only
// to be shown use the process-wide pool, whose new nodes draw nothing.
#pragma once

#include "genome/node.h"

#include <new>
#include <vector>

namespace cladogen {

class TConnect;
class TGenotype;
class TNode;
class TTransferFunction;

class TCacheHandler {
public:
    // NewNodesDraw: a new node draws its transfer function at random; otherwise it gets the first
    // registered function without a draw.
    explicit TCacheHandler(bool NewNodesDraw = true) : newNodesDraw_(NewNodesDraw) {}
    ~TCacheHandler();
    TCacheHandler(const TCacheHandler&) = delete;
    TCacheHandler& operator=(const TCacheHandler&) = delete;

    // The hand-out and return of pooled genes run in the innermost loops of breeding, so their
    // common case is inline; a new gene is made out of line.
    TNode* GetNode(TGenotype* Genotype)
    {
        if (nodes_.empty())
            return NewNode(Genotype);
        TNode* node = nodes_.back();
        nodes_.pop_back();
        node->ResetForCache();
        node->Genotype = Genotype;
        return node;
    }
    // A node with Function, new or recycled alike: no draw, so that what a file holds loads the
    // same whatever the pool held.
    TNode* GetNode(TGenotype* Genotype, TTransferFunction* Function);
    TConnect* GetConnect(TGenotype* Genotype)
    {
        if (connects_.empty())
            return new TConnect(Genotype);
        TConnect* connect = connects_.back();
        connects_.pop_back();
        connect->ResetForCache();
        connect->Genotype = Genotype;
        return connect;
    }
    // Take the gene over for good, also when the pool cannot grow (the gene is freed then: a
    // caller that has handed it over must never see it again, or it would be freed twice). Fail
    // with "Can't cache a nil node!" or "Can't cache a nil connect!" on nullptr.
    void CacheNode(TNode* Node) { Keep(nodes_, Node, "node"); }
    void CacheConnect(TConnect* Connect) { Keep(connects_, Connect, "connect"); }
    void FreeCached();

    int NodeCount() const { return static_cast<int>(nodes_.size()); }
    int ConnectCount() const { return static_cast<int>(connects_.size()); }

    // What of the pool decides later draws and results: the transfer functions of the pooled
    // nodes, first pooled first. The rest of a gene is reset when it is handed out.
    std::vector<TTransferFunction*> PooledNodeFunctions() const;
    // Replaces the pooled nodes by new ones with these functions (drawing nothing), so that the
    // pool hands out what a pool with PooledNodeFunctions() equal to Functions would.
    void RestorePooledNodes(const std::vector<TTransferFunction*>& Functions);

private:
    template <class TGene>
    static void Keep(std::vector<TGene*>& Pool, TGene* Gene, const char* Kind)
    {
        if (!Gene)
            NilGene(Kind);
        try {
            Pool.push_back(Gene);
        } catch (const std::bad_alloc&) {
            delete Gene;
        }
    }
    TNode* NewNode(TGenotype* Genotype);
    [[noreturn]] static void NilGene(const char* Kind);

    bool newNodesDraw_;
    std::vector<TNode*> nodes_;
    std::vector<TConnect*> connects_;
};

// The process-wide pool: genotypes of no population and copies made to be shown. Its new nodes
// draw nothing, so using it never moves a run's random sequence.
TCacheHandler& CacheHandler();

} // namespace cladogen
