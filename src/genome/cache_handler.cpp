/*
 * Supplies the out-of-line part of the gene pool: making nodes when it is empty, freeing its
 * contents, and saving and rebuilding the sequence of pooled transfer functions on which later
 * draws depend.
 */
#include "genome/cache_handler.h"

#include "core/errors.h"
#include "genome/node.h"
#include "genome/transfer_function.h"

#include <new>

namespace cladogen {

TCacheHandler::~TCacheHandler()
{
    FreeCached();
}

TNode* TCacheHandler::NewNode(TGenotype* Genotype)
{
    return newNodesDraw_ ? new TNode(Genotype) : new TNode(Genotype, FirstTransferFunction());
}

void TCacheHandler::NilGene(const char* Kind)
{
    Fail(std::string("Can't cache a nil ") + Kind + "!");
}

TNode* TCacheHandler::GetNode(TGenotype* Genotype, TTransferFunction* Function)
{
    // Tested here because the other GetNode would call NewNode on an empty pool, which may draw a
    // function at random.
    if (nodes_.empty())
        return new TNode(Genotype, Function);
    TNode* node = GetNode(Genotype);
    node->TransferFunction = Function;
    return node;
}

void TCacheHandler::FreeCached()
{
    for (TNode* node : nodes_)
        delete node;
    // Swapping with an empty vector releases the storage too, and leaves a pool that can be used
    // again.
    std::vector<TNode*>().swap(nodes_);
    for (TConnect* connect : connects_)
        delete connect;
    std::vector<TConnect*>().swap(connects_);
}

// The order matters: with A, B, C in the list, C is handed out first.
std::vector<TTransferFunction*> TCacheHandler::PooledNodeFunctions() const
{
    std::vector<TTransferFunction*> functions;
    functions.reserve(nodes_.size());
    for (const TNode* node : nodes_)
        functions.push_back(node->TransferFunction);
    return functions;
}

void TCacheHandler::RestorePooledNodes(const std::vector<TTransferFunction*>& Functions)
{
    // Built in full before the old nodes are deleted, so a failed allocation leaves the pool's
    // contents as they were.
    std::vector<TNode*> nodes;
    nodes.reserve(Functions.size());
    for (TTransferFunction* function : Functions)
        nodes.push_back(new TNode(*this, function));
    for (TNode* node : nodes_)
        delete node;
    nodes_ = std::move(nodes);
}

TCacheHandler& CacheHandler()
{
    static TCacheHandler handler(false);
    return handler;
}

} // namespace cladogen
