/*
 * Builds, copies and dismantles genotypes, and gives their context its random generator and its
 * stock of emptied genotypes. Genes are drawn from the genotype's pool, filled in, and then handed
 * to AdoptNode or AdoptConnect, or appended directly when a copy arrives in order. On the way out
 * TGenotypeDeleter sends them back through ClearGenes before the object itself is deleted. A
 * genotype holds a plain pointer to its pool, so that pool, often the context's GenePool, has to
 * outlive it.
 */
#include "genome/genotype.h"

#include "core/errors.h"
#include "core/format.h"
#include "core/random.h"
#include "genome/cache_handler.h"
#include "genome/genome_context.h"
#include "genome/transfer_function.h"

namespace cladogen {

// Without a context the genes come from the pool that CacheHandler() returns.
TGenotype::TGenotype(TGenomeContext* context) : TGenotype(context, context ? context->GenePool : CacheHandler()) {}

TGenotype::TGenotype(TGenomeContext* context, TCacheHandler& pool)
    : Population(context ? context->Population() : nullptr), Context(context), pool_(&pool)
{
}

// Frees the genes still listed instead of pooling them. After a successful ClearGenes both lists
// are empty and the loops do nothing.
TGenotype::~TGenotype()
{
    for (TNode* node : Nodes)
        delete node;
    for (TConnect* connect : Connects)
        delete connect;
}

// Ids and innovations count up from 0 in creation order, so genotypes built with the same counts
// and settings agree on them and Crossover can match their genes. With 2 inputs, 1 output and both
// settings on, the inputs are 0 and 1, the output is 2, and innovations 0, 1 and 2 are the links
// 2->2, 0->2 and 1->2. Needs a context, for its settings and draws.
void TGenotype::CreateInitialNetwork(int InputCount, int OutputCount)
{
    int32_t innovation = 0;
    int32_t id = 0;
    for (int i = 0; i < InputCount; ++i) {
        TNode* node = GenePool().GetNode(this);
        node->Id = id++;
        node->IsInput = true;
        node->Position = 0;
        node->TransferFunction = FirstTransferFunction();
        // The id is the list's key, so it has to be set before the node is adopted.
        AdoptNode(node);
    }
    auto addConnect = [&](int32_t tail, int32_t head) {
        TConnect* connect = GenePool().GetConnect(this);
        // Weight, enabled state and delay are drawn in this order; rearranging them changes the
        // networks a given seed produces.
        connect->Weight = Context->RandomWeight();
        connect->Enabled = true;
        if (Context->Generator().Random() >= 0.9)
            connect->Enabled = false;
        connect->TailId = tail;
        connect->HeadId = head;
        connect->Innovation = innovation++;
        connect->SetDelay(Context->RandomDelay());
        AdoptConnect(connect);
    };
    for (int o = 0; o < OutputCount; ++o) {
        const int32_t outputId = id++;
        TNode* node = GenePool().GetNode(this);
        node->Id = outputId;
        node->IsOutput = true;
        node->TransferFunction = RandomTransferFunction(Context->Generator());
        node->Position = 100;
        AdoptNode(node);
        if (Context->ConnectOutputOfInitialPop)
            addConnect(outputId, outputId);
        if (Context->ConnectNodesOfInitialPop)
            for (int32_t j = 0; j < InputCount; ++j)
                addConnect(j, outputId);
    }
    Depth = 2;
}

namespace {

// Copies of the genes of Source into List, each taken from the pool by Take and owned by Owner.
// In order, the list gets its room first and the copies are appended, so that adding one cannot
// fail; otherwise Adopt adds each.
template <class TList, class TTake, class TAdopt>
void CopyGenes(TList& List, const TList& Source, bool InOrder, TGenotype& Owner, TTake Take, TAdopt Adopt)
{
    const auto copyOf = [&](const auto* gene) {
        auto* copy = Take();
        copy->CopyFrom(*gene);
        copy->Genotype = &Owner;
        return copy;
    };
    if (InOrder) {
        List.Reserve(Source.Count());
        for (const auto* gene : Source)
            List.Append(copyOf(gene));
    } else {
        for (const auto* gene : Source)
            Adopt(copyOf(gene));
    }
}

} // namespace

// Both gene lists must be empty on entry. Context and Population are taken from Source but the
// pool is not, so the copied genes come from this genotype's own pool and later go back there.
void TGenotype::CopyFrom(const TGenotype& Source)
{
    Species = Source.Species;
    if (!Nodes.Empty())
        Fail("Still nodes in the Genotype!");
    if (!Connects.Empty())
        Fail("Still connects in the Genotype!");
    // A sorted source without equal keys hands its genes over in ascending order, so that
    // adding each to the end is what its sorted insertion would do.
    const bool nodesInOrder = Nodes.Sorted && Source.Nodes.Sorted && Source.Nodes.Duplicates != dupAccept;
    const bool connectsInOrder =
        Connects.Sorted && Source.Connects.Sorted && Source.Connects.Duplicates != dupAccept;
    TCacheHandler& pool = GenePool();
    CopyGenes(Nodes, Source.Nodes, nodesInOrder, *this, [&] { return pool.GetNode(this); },
              [this](TNode* copy) { AdoptNode(copy); });
    CopyGenes(Connects, Source.Connects, connectsInOrder, *this, [&] { return pool.GetConnect(this); },
              [this](TConnect* copy) { AdoptConnect(copy); });
    Fitness = Source.Fitness;
    AdjustedFitness = Source.AdjustedFitness;
    Population = Source.Population;
    Context = Source.Context;
    Depth = Source.Depth;
}

// ClearGenes can throw when its connection count check fails. The error is swallowed because
// deleters run during destruction and unwinding, and the destructor then deletes the connections
// left in the list.
void TGenotypeDeleter::operator()(TGenotype* Genotype) const
{
    try {
        Genotype->ClearGenes();
    } catch (...) {
    }
    delete Genotype;
}

TGenotypePtr TGenotype::Clone() const
{
    return CloneInto(GenePool());
}

TGenotypePtr TGenotype::CloneInto(TCacheHandler& Pool) const
{
    // Spares are tied to their context's own pool, so a clone into another pool needs a new
    // object.
    TGenotype* spare = Context && &Pool == &Context->GenePool ? Context->TakeSpareGenotype() : nullptr;
    // Owned before the copy starts, so that a failing CopyFrom releases the genotype and the genes
    // it already has.
    TGenotypePtr copy(spare ? spare : new TGenotype(Context, Pool));
    copy->CopyFrom(*this);
    return copy;
}

void TGenomeContext::UseOwnGenerator(uint64_t Seed)
{
    if (!ownGenerator_)
        ownGenerator_ = std::make_unique<TRandomGenerator>(Seed);
    else
        ownGenerator_->Seed(Seed);
    generator_ = ownGenerator_.get();
}

void TGenomeContext::UseProcessGenerator()
{
    // Redirected before the reset, so that generator_ does not point at a destroyed generator.
    // References obtained earlier from the context's own generator end here.
    generator_ = &DefaultRandomGenerator();
    ownGenerator_.reset();
}

TGenotype* TGenomeContext::TakeSpareGenotype()
{
    if (spareGenotypes_.empty())
        return nullptr;
    TGenotype* genotype = spareGenotypes_.back();
    spareGenotypes_.pop_back();
    return genotype;
}

TGenotypePtr TGenomeContext::NewGenotype()
{
    TGenotype* genotype = TakeSpareGenotype();
    return TGenotypePtr(genotype ? genotype : new TGenotype(this));
}

// Takes ownership whatever happens: the genotype is stored, or deleted if it does not qualify or
// the list cannot grow.
void TGenomeContext::KeepSpareGenotype(TGenotype* Genotype)
{
    // Context and pool are tested separately because CopyFrom can replace the context while the
    // pool stays.
    if (Genotype->Context != this || &Genotype->GenePool() != &GenePool || !Genotype->Nodes.Empty() ||
        !Genotype->Connects.Empty()) {
        delete Genotype;
        return;
    }
    // As a new genotype of this context.
    Genotype->Prepared = false;
    Genotype->Fitness = 0;
    Genotype->AdjustedFitness = 0;
    Genotype->Depth = 0;
    Genotype->Tag = 0;
    Genotype->Inputs.Clear();
    Genotype->ActivationOrder.Clear();
    Genotype->Outputs.Clear();
    Genotype->Species = nullptr;
    Genotype->Population = Population();
    try {
        spareGenotypes_.push_back(Genotype);
    } catch (...) {
        delete Genotype;
    }
}

// Runs before the members are destroyed, so GenePool still exists while the spares go.
TGenomeContext::~TGenomeContext()
{
    for (TGenotype* genotype : spareGenotypes_)
        delete genotype;
}

// The wired count is taken as an argument, hence before ReturnGenes gives away the nodes whose
// Incoming lists it reads.
void TGenotype::ClearGenes()
{
    ReturnGenes(CountWiredConnects());
}

int TGenotype::CountWiredConnects() const
{
    int wired = 0;
    for (const TNode* node : Nodes)
        if (node)
            wired += node->Incoming.Count();
    return wired;
}

void TGenotype::ReturnGenes(int Wired)
{
    for (TNode* node : Nodes)
        GenePool().CacheNode(node);
    Nodes.Clear();
    settleOrder_.clear();
    // Fewer listed connections than wired ones is an error; more is accepted. With 4 wired, 5
    // listed pass and 3 fail, at which point the nodes are already back in the pool and the
    // connections are still listed.
    if (Connects.Count() < Wired)
        Fail(Format("There is an error in counting connections, ConnectList.Count = %d <>  NodeConnectCount = %d!",
                    {Connects.Count(), Wired}));
    for (TConnect* connect : Connects)
        GenePool().CacheConnect(connect);
    Connects.Clear();
}

// An Id of -1 asks the context for a new one, so only then is a context needed. The node is not in
// a list yet, so it is returned to the pool by hand if that call throws.
int TGenotype::AddNode(int Id)
{
    TNode* node = GenePool().GetNode(this);
    try {
        node->Id = Id == -1 ? Context->NewNodeId() : Id;
    } catch (...) {
        GenePool().CacheNode(node);
        throw;
    }
    AdoptNode(node);
    return node->Id;
}

namespace {

// Adds Gene to List; when that fails, GiveBack returns it to the pool before the error goes on.
template <class TList, class TGene, class TGiveBack>
void Adopt(TList& List, TGene* Gene, bool InOrder, TGiveBack GiveBack)
{
    try {
        // Append skips the sorted insertion, so the caller must know that Gene belongs at the end.
        if (InOrder)
            List.Append(Gene);
        else
            List.Add(Gene);
    } catch (...) {
        GiveBack(Gene);
        throw;
    }
}

} // namespace

void TGenotype::AdoptNode(TNode* Node, bool InOrder)
{
    Adopt(Nodes, Node, InOrder, [this](TNode* gene) { GenePool().CacheNode(gene); });
}

void TGenotype::AdoptConnect(TConnect* Connect, bool InOrder)
{
    Adopt(Connects, Connect, InOrder, [this](TConnect* gene) { GenePool().CacheConnect(gene); });
}

TRandomGenerator& TGenotype::Generator() const
{
    return Context ? Context->Generator() : DefaultRandomGenerator();
}

// Fails on an empty list, and with ExcludeInputs also when every node is an input.
TNode* TGenotype::GetRandomNode(bool ExcludeInputs) const
{
    if (Nodes.Empty())
        Fail("No nodes to choose from!");
    TRandomGenerator& random = Generator();
    TNode* node = Nodes[random.RandomInt(Nodes.Count())];
    if (ExcludeInputs && node->IsInput) {
        // Drawing again can only end when some node qualifies.
        bool anyCandidate = false;
        for (const TNode* candidate : Nodes)
            anyCandidate = anyCandidate || !candidate->IsInput;
        if (!anyCandidate)
            Fail("No nodes to choose from!");
        // Redrawing from the whole list keeps the choice even among the non-inputs. The number of
        // draws varies: with 3 inputs and 1 other node it takes 4 on average.
        while (node->IsInput)
            node = Nodes[random.RandomInt(Nodes.Count())];
    }
    if (!node->IsValid())
        Fail("GetRandomNode failed");
    return node;
}

// An empty list gives nullptr and uses up no draw. Disabled connections can be chosen too.
TConnect* TGenotype::GetRandomConnect() const
{
    if (Connects.Empty())
        return nullptr;
    return Connects[Generator().RandomInt(Connects.Count())];
}

// Direction matters, and a disabled connection counts as existing.
bool TGenotype::ConnectionExists(int32_t TailId, int32_t HeadId) const
{
    for (const TConnect* connect : Connects)
        if (connect->TailId == TailId && connect->HeadId == HeadId)
            return true;
    return false;
}

// Disabled connections add nothing: 5 nodes and 7 connections, 2 of them disabled, give 10.
int TGenotype::Size() const
{
    return Nodes.Count() + EnabledConnectCount();
}

int TGenotype::EnabledConnectCount() const
{
    int enabled = 0;
    for (const TConnect* connect : Connects)
        enabled += connect->Enabled ? 1 : 0;
    return enabled;
}

// Goes by the input and output flags alone, so a bias node with neither flag counts as hidden.
int TGenotype::HiddenNodeCount() const
{
    int hidden = 0;
    for (const TNode* node : Nodes)
        hidden += (!node->IsInput && !node->IsOutput) ? 1 : 0;
    return hidden;
}

} // namespace cladogen
