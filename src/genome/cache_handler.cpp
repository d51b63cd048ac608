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

TNode* TCacheHandler::GetNode(TGenotype* Genotype)
{
    TNode* node = nullptr;
    if (nodes_.empty()) {
        node = newNodesDraw_ ? new TNode(Genotype) : new TNode(Genotype, FirstTransferFunction());
    } else {
        node = nodes_.back();
        nodes_.pop_back();
        node->Genotype = Genotype;
    }
    if (!node)
        Fail("Failed to retrieve a node!");
    return node;
}

TNode* TCacheHandler::GetNode(TGenotype* Genotype, TTransferFunction* Function)
{
    if (nodes_.empty())
        return new TNode(Genotype, Function);
    TNode* node = nodes_.back();
    nodes_.pop_back();
    node->Genotype = Genotype;
    node->TransferFunction = Function;
    return node;
}

TConnect* TCacheHandler::GetConnect(TGenotype* Genotype)
{
    TConnect* connect = nullptr;
    if (connects_.empty()) {
        connect = new TConnect(Genotype);
    } else {
        connect = connects_.back();
        connects_.pop_back();
        connect->Genotype = Genotype;
    }
    if (!connect)
        Fail("Failed to retrieve a Connect!");
    return connect;
}

void TCacheHandler::CacheNode(TNode* Node)
{
    if (!Node)
        Fail("Can't cache a nil node!");
    Node->ResetForCache();
    // Without memory for the pool's slot the gene is freed instead: a caller that has handed it
    // over must never see it again, or it would be freed twice.
    try {
        nodes_.push_back(Node);
    } catch (const std::bad_alloc&) {
        delete Node;
    }
}

void TCacheHandler::CacheConnect(TConnect* Connect)
{
    if (!Connect)
        Fail("Can't cache a nil connect!");
    Connect->ResetForCache();
    try {
        connects_.push_back(Connect);
    } catch (const std::bad_alloc&) {
        delete Connect;
    }
}

void TCacheHandler::FreeCached()
{
    for (TNode* node : nodes_)
        delete node;
    std::vector<TNode*>().swap(nodes_);
    for (TConnect* connect : connects_)
        delete connect;
    std::vector<TConnect*>().swap(connects_);
}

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
