#include "genome/cache_handler.h"

#include "core/errors.h"
#include "genome/node.h"

namespace cladogen {

TCacheHandler::~TCacheHandler()
{
    FreeCached();
}

TNode* TCacheHandler::GetNode(TGenotype* Genotype)
{
    TNode* node = nullptr;
    if (nodes_.empty()) {
        node = new TNode(Genotype);
    } else {
        node = nodes_.back();
        nodes_.pop_back();
        node->Genotype = Genotype;
    }
    if (!node)
        Fail("Failed to retrieve a node!");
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
    nodes_.push_back(Node);
}

void TCacheHandler::CacheConnect(TConnect* Connect)
{
    if (!Connect)
        Fail("Can't cache a nil connect!");
    Connect->ResetForCache();
    connects_.push_back(Connect);
}

void TCacheHandler::FreeCached()
{
    for (TNode* node : nodes_)
        delete node;
    nodes_.clear();
    for (TConnect* connect : connects_)
        delete connect;
    connects_.clear();
}

TCacheHandler& CacheHandler()
{
    static TCacheHandler handler;
    return handler;
}

} // namespace cladogen
