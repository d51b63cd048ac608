/*
 * Builds, clones and checks connection and node genes. Clone takes a gene from the genotype's pool
 * and fills it through CopyFrom, so Genotype must be set first. Validity is judged against the
 * context's id counters.
 */
#include "genome/node.h"

#include "core/errors.h"
#include "genome/cache_handler.h"
#include "genome/genome_context.h"
#include "genome/genotype.h"
#include "genome/transfer_function.h"

namespace cladogen {

TConnect::TConnect(TGenotype* genotype) : Genotype(genotype) {}

TConnect* TConnect::Clone() const
{
    TConnect* copy = Genotype->GenePool().GetConnect(Genotype);
    copy->CopyFrom(*this);
    return copy;
}

bool TConnect::IsValid() const
{
    const TGenomeContext* population = Genotype ? Genotype->Context : nullptr;
    // Without a context there are no counters to compare with, so only negative ids are rejected.
    if (!population)
        return Innovation >= 0 && TailId >= 0 && HeadId >= 0;
    return Innovation >= 0 && Innovation < population->NextInnovation && TailId >= 0 &&
           TailId < population->NextNodeId && HeadId >= 0 && HeadId < population->NextNodeId;
}

void TConnect::SetDelay(int Value)
{
    // Clamped to 0 .. MaxDelay, so -3 becomes 0; the test below sees the clamped value.
    Delay = Value < 0 ? 0 : (Value > MaxDelay ? MaxDelay : Value);
    if (Delay != 0 && Genotype)
        Genotype->ForgetSettlingOrder();
}

bool TConnect::SameLinkAs(const TConnect& Other) const
{
    // Weight and Innovation play no part: links between the same nodes with different delays
    // differ.
    return TailId == Other.TailId && HeadId == Other.HeadId && Delay == Other.Delay;
}

TNode::TNode(TGenotype* genotype) : TransferFunction(nullptr), Genotype(genotype)
{
    if (!genotype)
        Fail("No genotype supplied!");
    // Drawn after the check, because the generator comes from the genotype.
    TransferFunction = RandomTransferFunction(genotype->Generator());
}

TNode::TNode(TGenotype* genotype, TTransferFunction* function) : TransferFunction(function), Genotype(genotype)
{
    if (!genotype)
        Fail("No genotype supplied!");
}

TNode::TNode(const TCacheHandler& /*pool*/, TTransferFunction* function) : TransferFunction(function), Genotype(nullptr)
{
    ResetForCache();
}

TNode::~TNode()
{
    ResetForCache();
}

TNode* TNode::Clone() const
{
    TNode* copy = Genotype->GenePool().GetNode(Genotype);
    // CopyFrom sets Value to 0 and leaves Incoming alone.
    copy->CopyFrom(*this);
    return copy;
}

bool TNode::IsValid() const
{
    const TGenomeContext* population = Genotype ? Genotype->Context : nullptr;
    if (!population)
        return Id >= 0;
    // With NextNodeId 5, ids 0 to 4 pass.
    return Id >= 0 && Id < population->NextNodeId;
}

void TNode::NoTransferFunction()
{
    Fail("The node has no transfer function assigned!");
}

} // namespace cladogen
