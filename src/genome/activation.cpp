// Running a genotype as a network, in place on its genes.
#include "core/errors.h"
#include "genome/genome_context.h"
#include "genome/genotype.h"

namespace cladogen {

void TGenotype::PreparePhenotype()
{
    Inputs.Clear();
    Outputs.Clear();
    for (TNode* node : Nodes) {
        node->Incoming.Clear();
        if (node->IsInput)
            Inputs.Add(node);
        if (node->IsOutput)
            Outputs.Add(node);
    }
    for (TConnect* connect : Connects) {
        if (!connect->Enabled)
            continue;
        connect->Tail = FindNode(connect->TailId);
        // A connection with a missing end (a loaded file can hold one) carries no signal.
        if (connect->Tail)
            if (TNode* head = FindNode(connect->HeadId))
                head->Incoming.Add(connect);
    }
    ActivationOrder.Assign(Nodes);
    Prepared = true;
}

void TGenotype::ResetValues()
{
    for (TNode* node : Nodes)
        node->ResetValues();
    for (TConnect* connect : Connects)
        connect->ResetValues();
}

void TGenotype::SetInputs(const std::vector<double>& Values)
{
    for (size_t i = 0; i < Values.size(); ++i)
        SetInput(static_cast<int>(i), Values[i]);
}

void TGenotype::Iterate(int Iterations)
{
    bool stopWhenStable = false;
    if (Iterations == -1) {
        const int setting = Context->ActivationIterations;
        if (setting == 0) {
            Iterations = Depth - 1;
        } else if (setting == -1) {
            Iterations = 20;
            stopWhenStable = true;
        } else {
            Iterations = setting;
        }
    }
    if (Iterations < 1)
        Fail("At least 1 iteration is required!");
    if (!Prepared)
        Fail("The phenotype hasn't been prepared, can't iterate!");
    const bool events = Population && Context->GenotypeIterationEvent && Context->OnGenotypeIteration;
    if (events)
        Context->OnGenotypeIteration(*Population, *this, isPreIterations);
    for (int pass = 0; pass < Iterations; ++pass) {
        for (TNode* node : ActivationOrder)
            if (!node->IsInput)
                node->SetValue(node->CalculateValue());
        if (stopWhenStable && IsStable())
            break;
        if (events)
            Context->OnGenotypeIteration(*Population, *this, isMidIterations);
        for (TNode* node : ActivationOrder)
            if (!node->IsInput)
                node->OldValue = node->Value;
    }
    if (events)
        Context->OnGenotypeIteration(*Population, *this, isPostIterations);
}

bool TGenotype::IsStable() const
{
    for (const TNode* node : Nodes)
        if (node->OldValue != node->Value)
            return false;
    return true;
}

} // namespace cladogen
