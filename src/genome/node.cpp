#include "genome/node.h"

#include "core/errors.h"
#include "genome/cache_handler.h"
#include "genome/genome_context.h"
#include "genome/genotype.h"
#include "genome/transfer_function.h"

namespace cladogen {

TConnect::TConnect(TGenotype* genotype) : Genotype(genotype) {}

void TConnect::ResetForCache()
{
    Delay = 0;
    DelayLine.fill(0.0);
}

void TConnect::CopyFrom(const TConnect& Source)
{
    Innovation = Source.Innovation;
    TailId = Source.TailId;
    HeadId = Source.HeadId;
    Weight = Source.Weight;
    Enabled = Source.Enabled;
    Delay = Source.Delay;
}

TConnect* TConnect::Clone() const
{
    TConnect* copy = Genotype->GenePool().GetConnect(Genotype);
    copy->CopyFrom(*this);
    return copy;
}

bool TConnect::IsValid() const
{
    const TGenomeContext* population = Genotype ? Genotype->Context : nullptr;
    if (!population)
        return Innovation >= 0 && TailId >= 0 && HeadId >= 0;
    return Innovation >= 0 && Innovation < population->NextInnovation && TailId >= 0 &&
           TailId < population->NextNodeId && HeadId >= 0 && HeadId < population->NextNodeId;
}

void TConnect::SetDelay(int Value)
{
    Delay = Value < 0 ? 0 : (Value > MaxDelay ? MaxDelay : Value);
}

bool TConnect::SameLinkAs(const TConnect& Other) const
{
    return TailId == Other.TailId && HeadId == Other.HeadId && Delay == Other.Delay;
}

TNode::TNode(TGenotype* genotype) : TransferFunction(nullptr), Genotype(genotype)
{
    if (!genotype)
        Fail("No genotype supplied!");
    TransferFunction = RandomTransferFunction();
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

void TNode::ResetForCache()
{
    Id = -1;
    SetValue(0);
    OldValue = 0;
    Incoming.Clear();
    IsInput = false;
    IsOutput = false;
    IsBias = false;
    Position = -1;
}

void TNode::CopyFrom(const TNode& Source)
{
    Id = Source.Id;
    IsInput = Source.IsInput;
    IsOutput = Source.IsOutput;
    TransferFunction = Source.TransferFunction;
    Genotype = Source.Genotype;
    Position = Source.Position;
    IsBias = Source.IsBias;
    SetValue(0);
}

TNode* TNode::Clone() const
{
    TNode* copy = Genotype->GenePool().GetNode(Genotype);
    copy->CopyFrom(*this);
    return copy;
}

bool TNode::IsValid() const
{
    const TGenomeContext* population = Genotype ? Genotype->Context : nullptr;
    if (!population)
        return Id >= 0;
    return Id >= 0 && Id < population->NextNodeId;
}

double TNode::CalculateValue()
{
    if (!TransferFunction)
        Fail("The node has no transfer function assigned!");
    return TransferFunction->CalculateValue(*this);
}

} // namespace cladogen
