// Structural and weight mutation, and the bookkeeping that gives the same structural change made
// by several genotypes of one reproduction the same node id and innovation numbers.
#include "core/errors.h"
#include "core/format.h"
#include "core/random.h"
#include "genome/cache_handler.h"
#include "genome/genome_context.h"
#include "genome/genotype.h"
#include "genome/transfer_function.h"

#include <limits>
#include <memory>

namespace cladogen {

namespace {

// From this many enabled connections on, the link to split is drawn at random; below, scanned for.
constexpr int SplitScanLimit = 15;
// Draws that meet a disabled connection are used up too, so a genotype with mostly disabled links
// can run through all 20 without a split.
constexpr int SplitDraws = 20;
constexpr int ConnectionAttempts = 21;
constexpr double SplitScanChance = 0.3;
constexpr double ToggleChance = 0.025;
constexpr double TransferFunctionChance = 0.005;
constexpr double KeepDelayChance = 0.8;

// Weight 0 carries nothing worth splitting, and links from a bias stay direct. Both end nodes
// must be present: a loaded genotype may lack one, and such a link has no level to split at.
bool IsSplitCandidate(const TConnect& Connect)
{
    if (!Connect.Enabled || Connect.Weight == 0)
        return false;
    const TNode* tail = Connect.Genotype->FindNode(Connect.TailId);
    return tail && !tail->IsBias && Connect.Genotype->FindNode(Connect.HeadId);
}

// Makes at most one split and may make none. With 15 or more enabled connections, the first
// enabled one drawn decides: it is split if it qualifies, otherwise the search ends there. Below
// that, the list is walked in order and each candidate is taken with chance 0.3, so the second
// candidate is reached with 0.7 and split with about 0.7 * 0.3 = 0.21.
void SplitRandomConnection(TGenotype& Genotype)
{
    const int enabled = Genotype.EnabledConnectCount();
    if (enabled >= SplitScanLimit) {
        for (int draw = 0; draw < SplitDraws; ++draw) {
            TConnect* connect = Genotype.GetRandomConnect();
            if (!connect->Enabled)
                continue;
            if (IsSplitCandidate(*connect) && !connect->IsRecurrent())
                connect->MutateSplit();
            return;
        }
        return;
    }
    for (TConnect* connect : Genotype.Connects)
        if (IsSplitCandidate(*connect) && Genotype.Generator().Random() <= SplitScanChance) {
            // MutateSplit adopts new connections into the genotype whose list is being walked
            // here, so the loop must be left right after it.
            connect->MutateSplit();
            return;
        }
}

} // namespace

int32_t TInnovationTracker::NewNodeId()
{
    // The largest value is never handed out: 2147483646 is the last id returned, which leaves the
    // counter at 2147483647, and the next call fails here.
    if (NextNodeId == std::numeric_limits<int32_t>::max())
        Fail("No node id is left for a new node!");
    return NextNodeId++;
}

// Searches the links made so far in this reproduction and takes a number from the counter only
// when none matches. A null Connect skips both the search and the recording; MutateSplit asks that
// way because its two links are shared through SplitInnovations instead.
int32_t TInnovationTracker::GetInnovation(TConnect* Connect)
{
    if (Connect)
        for (const TConnect* made : NewConnects)
            if (made->SameLinkAs(*Connect))
                return made->Innovation;
    if (NextInnovation == std::numeric_limits<int32_t>::max())
        Fail("No innovation number is left for a new connection!");
    const int32_t result = NextInnovation++;
    // Connect is listed before its Innovation is set. The caller must store the result at once,
    // since a later match returns the Innovation found in the listed connection.
    if (Connect)
        NewConnects.Add(Connect);
    return result;
}

// Structural changes exclude everything after them: once an add or a split is chosen, the call
// ends, even if no suitable link was found. With an add chance of 0.05 and a split chance of 0.03,
// a split is tried in about 0.95 * 0.03 = 2.85% of calls, and weights are considered in the rest.
void TGenotype::Mutate()
{
    const TGenomeContext& population = *Context;
    TRandomGenerator& random = population.Generator();
    if (random.Random() <= population.ConnectionAddChance) {
        AddRandomConnection();
        return;
    }
    if (random.Random() <= population.ConnectionSplitChance) {
        SplitRandomConnection(*this);
        return;
    }
    for (TConnect* connect : Connects)
        if (random.Random() <= population.ConnectionWeightMutationChance)
            connect->MutateWeight();
    // The number is drawn before the test for an empty list, so a genotype without connections
    // uses up the same draw. The test keeps GetRandomConnect from being asked for a connection
    // when there is none.
    if (random.Random() <= ToggleChance && !Connects.Empty())
        GetRandomConnect()->ToggleEnabled();
    for (int i = Nodes.Count() - 1; i >= 0; --i)
        if (random.Random() <= TransferFunctionChance)
            Nodes[i]->MutateTransferFunction();
}

// Tries up to 21 random pairs of nodes and leaves the genotype unchanged if none fits, as can
// happen when it is already densely linked.
void TGenotype::AddRandomConnection()
{
    const bool recurrent = Context->AllowRecurrentLinks;
    TNode* tail = nullptr;
    TNode* head = nullptr;
    bool found = false;
    for (int attempt = 0; attempt < ConnectionAttempts && !found; ++attempt) {
        tail = GetRandomNode(false);
        head = GetRandomNode(true);
        if (!recurrent && head == tail)
            continue;
        if (ConnectionExists(tail->Id, head->Id))
            continue;
        // Without recurrent links the head must lie strictly above the tail, so two nodes both at
        // 0.5 are not joined. With them, a node may also link to itself.
        found = recurrent || head->Position > tail->Position;
    }
    if (!found)
        return;
    TConnect* connect = GenePool().GetConnect(this);
    connect->TailId = tail->Id;
    connect->HeadId = head->Id;
    connect->Weight = Context->RandomWeight();
    connect->Enabled = true;
    // The delay is still 0 here, so only an earlier delay-0 link of the same ends is matched.
    connect->Delay = 0;
    // The connection is not yet in the genotype, so nothing else would return it to the pool if
    // numbering fails.
    try {
        connect->Innovation = Context->GetInnovation(connect);
    } catch (...) {
        GenePool().CacheConnect(connect);
        throw;
    }
    // The delay is set after numbering, and NewConnects refers to this same object. A link from 3
    // to 7 that ends up with delay 2 is therefore no match for a later 3 to 7, which is compared
    // with delay 0.
    connect->SetDelay(Context->RandomDelay());
    AdoptConnect(connect);
    if (!connect->IsValid())
        Fail(Format("%d AddRandomConnection failed.", {connect->Innovation}));
}

// Replaces this connection by a new node and two links through it, then disables it. A disabled
// connection, a missing end node or a split this genotype already holds ends the call without a
// change; an invalid connection fails.
void TConnect::MutateSplit()
{
    if (!IsValid())
        Fail("MutateSplit failed, connections is allready invalid!");
    if (!Enabled)
        return;
    TGenotype& genotype = *Genotype;
    const TNode* tail = genotype.FindNode(TailId);
    const TNode* head = genotype.FindNode(HeadId);
    if (!tail || !head)
        return;
    TGenomeContext& population = *genotype.Context;
    TSplitInnovation* record = nullptr;
    // Splits are matched by the innovation of the connection being split. If one genotype splits
    // innovation 12 into node 40 with links 101 and 102, the next one to split 12 gets 40, 101 and
    // 102 as well.
    for (const auto& made : population.SplitInnovations)
        if (made->SplitInnovation == Innovation) {
            record = made.get();
            break;
        }
    if (record) {
        // A genotype that already made this split (and re-enabled the connection since) would
        // get the node and its links twice.
        if (genotype.FindNode(record->NodeId))
            return;
        ++record->UseCount;
    } else {
        auto made = std::make_unique<TSplitInnovation>();
        made->SplitInnovation = Innovation;
        made->UseCount = 1;
        made->NodeId = population.NewNodeId();
        made->Connect1Innovation = population.GetInnovation(nullptr);
        made->Connect2Innovation = population.GetInnovation(nullptr);
        // The pointer is to the record on the heap, so it stays right when the vector takes
        // ownership or grows. Storing the record after all three numbers are drawn keeps a
        // half-filled one out of the list if a counter runs out.
        record = made.get();
        population.SplitInnovations.push_back(std::move(made));
    }

    TNode* node = genotype.GenePool().GetNode(&genotype);
    node->MutateTransferFunction();
    node->Id = record->NodeId;
    genotype.AdoptNode(node);

    TConnect* into = genotype.GenePool().GetConnect(&genotype);
    into->TailId = TailId;
    into->HeadId = node->Id;
    into->Enabled = true;
    into->Innovation = record->Connect1Innovation;
    // The first link keeps the old delay in about four of five splits and otherwise draws a new
    // one; the second link draws its own each time.
    if (population.Generator().Random() < KeepDelayChance)
        into->Delay = Delay;
    else
        into->SetDelay(population.RandomDelay());
    genotype.AdoptConnect(into);

    TConnect* out = genotype.GenePool().GetConnect(&genotype);
    out->TailId = node->Id;
    out->HeadId = HeadId;
    out->Enabled = true;
    out->Innovation = record->Connect2Innovation;
    out->SetDelay(population.RandomDelay());
    genotype.AdoptConnect(out);

    // The node goes halfway between its ends: splitting a link from 0 to 1 puts it at 0.5, and
    // splitting the link from there to 1 gives 0.75. The old weight moves to the outgoing link,
    // while the incoming 1.0 hands the tail's value on unscaled.
    node->Position = (head->Position + tail->Position) / 2;
    into->Weight = 1.0;
    out->Weight = Weight;

    if (!into->IsValid())
        Fail("MutateSplit failed, Connect1 is invalid!");
    if (!out->IsValid())
        Fail("MutateSplit failed, Connect2 is invalid!");
    if (!node->IsValid())
        Fail("MutateSplit failed, Node is invalid!");

    // Depth counts distinct levels: it grows unless a node of lower id already sits at this one.
    for (const TNode* other : genotype.Nodes)
        if (other->Position == node->Position) {
            // If node 4 already sits at 0.5 and the new node 9 lands there too, the walk meets 4
            // first and Depth stays as it is.
            if (other == node)
                ++genotype.Depth;
            break;
        }
    // The old connection stays in the genotype, so a later toggle can enable it again beside the
    // new path.
    Enabled = false;
}

// Either replaces the weight or shifts it by up to the perturbation factor in either direction.
// With a factor of 0.5, a draw of 0.75 adds (2 * 0.75 - 1) * 0.5 = 0.25.
void TConnect::MutateWeight()
{
    if (!Enabled)
        return;
    const TGenomeContext& population = *Genotype->Context;
    TRandomGenerator& random = population.Generator();
    if (random.Random() <= population.ConnectionMutationBigChangeChance)
        Weight = population.RandomWeight();
    else
        Weight = Weight + (2 * random.Random() - 1) * population.WeightPeturbationFactor;
    // The limit holds for both kinds of change: with a limit of 5, 4.9 + 0.25 becomes 5.
    const double limit = population.MaxLinkWeight;
    if (Weight > limit)
        Weight = limit;
    else if (Weight < -limit)
        Weight = -limit;
}

// Equal positions count as recurrent, which includes a node linked to itself. A missing end node
// gives false, so false alone does not prove that the link runs forward.
bool TConnect::IsRecurrent() const
{
    const TNode* tail = Genotype->FindNode(TailId);
    const TNode* head = Genotype->FindNode(HeadId);
    return tail && head && head->Position <= tail->Position;
}

void TNode::MutateTransferFunction()
{
    // The current function plays no part in the draw, so the node may get the same one again.
    TransferFunction = RandomTransferFunction(Genotype->Generator());
}

} // namespace cladogen
