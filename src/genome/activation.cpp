// Running a genotype as a network, in place on its genes.
#include "core/errors.h"
#include "core/format.h"
#include "genome/genome_context.h"
#include "genome/genotype.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace cladogen {

namespace {

// A tail's change at the node's own last step counts too: a node feeding itself read its value
// from before that step.
bool InputsChanged(const TNode& Node)
{
    for (const TConnect* connect : Node.Incoming)
        if (connect->Delay != 0 || connect->Tail->ChangedAt >= Node.ComputedAt)
            return true;
    return false;
}

bool HasDelayedWiring(const TNodeList& Order)
{
    for (const TNode* node : Order)
        if (!node->IsInput)
            for (const TConnect* connect : node->Incoming)
                if (connect->Delay != 0)
                    return true;
    return false;
}

} // namespace

void TGenotype::PreparePhenotype()
{
    Inputs.Clear();
    Outputs.Clear();
    for (TNode* node : Nodes) {
        node->Incoming.Clear();
        if (node->IsInput)
            Inputs.Append(node);
        if (node->IsOutput)
            Outputs.Append(node);
    }
    // Innovations that ascend strictly reach every incoming list in its own order.
    const bool ascending = Connects.Sorted && Connects.Duplicates != dupAccept;
    for (TConnect* connect : Connects) {
        if (!connect->Enabled)
            continue;
        connect->Tail = FindNode(connect->TailId);
        // A connection with a missing end (a loaded file can hold one) carries no signal.
        if (connect->Tail)
            if (TNode* head = FindNode(connect->HeadId)) {
                if (ascending && head->Incoming.Sorted)
                    head->Incoming.Append(connect);
                else
                    head->Incoming.Add(connect);
            }
    }
    ActivationOrder.Assign(Nodes);
    OrderForSettling();
    Prepared = true;
}

// A node's value depends on its tails only, so without delays and cycles a node whose longest
// chain of non-input tails has n - 1 links is final after n passes, in any order of computation,
// from any starting values. In an order where tails come first, one pass gives it.
void TGenotype::OrderForSettling()
{
    settleOrder_.clear();
    settlePasses_ = 0;
    for (TNode* node : Nodes)
        node->SettleMark = 0;  // 0 not reached, -1 being ordered, n > 0 final after n passes
    struct TStep {
        TNode* Node;
        int Next;
    };
    thread_local std::vector<TStep> stack;
    int passes = 0;
    for (TNode* root : Nodes) {
        if (root->IsInput || root->SettleMark != 0)
            continue;
        stack.clear();
        stack.push_back({root, 0});
        root->SettleMark = -1;
        while (!stack.empty()) {
            TStep& step = stack.back();
            TNode* node = step.Node;
            if (step.Next < node->Incoming.Count()) {
                const TConnect* connect = node->Incoming[step.Next++];
                TNode* tail = connect->Tail;
                if (connect->Delay != 0 || tail->SettleMark == -1) {
                    settleOrder_.clear();
                    return;
                }
                if (!tail->IsInput && tail->SettleMark == 0) {
                    tail->SettleMark = -1;
                    stack.push_back({tail, 0});
                }
                continue;
            }
            int mark = 1;
            for (const TConnect* connect : node->Incoming)
                if (!connect->Tail->IsInput)
                    mark = std::max(mark, connect->Tail->SettleMark + 1);
            node->SettleMark = mark;
            passes = std::max(passes, mark);
            settleOrder_.push_back(node);
            stack.pop_back();
        }
    }
    settlePasses_ = passes;
}

void TGenotype::ResetValues()
{
    for (TNode* node : Nodes)
        node->ResetValues();
    // A connection without delay never reads its delay line, and one that gets a delay later
    // is cleared here before it runs.
    for (TConnect* connect : Connects)
        if (connect->Delay != 0)
            connect->ResetValues();
}

void TGenotype::SetInputs(const std::vector<double>& Values)
{
    // Fewer values would leave inputs of the previous case in place without a word.
    if (Values.size() != static_cast<size_t>(Inputs.Count()))
        Fail(Format("The genotype takes %d inputs, not %d!", {Inputs.Count(), static_cast<long long>(Values.size())}));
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
    // Passes beyond settlePasses_ would change nothing, and what they would give is one pass in
    // settling order.
    if (!events && settlePasses_ > 0 && settlePasses_ <= Iterations) {
        for (TNode* node : settleOrder_) {
            node->Value = node->CalculateValue();
            node->OldValue = node->Value;
        }
        return;
    }
    if (events)
        Context->OnGenotypeIteration(*Population, *this, isPreIterations);
    // A node is computed again only when the value of one of its tails changed since its last
    // computation, or when a delay line feeds it: its transfer function would give the same bits.
    // A handler of the iteration event may change anything, so with events every node is computed.
    uint64_t step = 1;
    // OldValue is read between passes only by the stability test and the event handlers; without
    // them it is enough to bring it up to date once, after the last pass.
    const bool oldValuesEachPass = stopWhenStable || events;
    for (int pass = 0; pass < Iterations; ++pass) {
        bool changed = false;
        bool computed = false;
        const bool everyNode = pass == 0 || events;
        for (TNode* node : ActivationOrder) {
            if (pass == 0)
                node->ChangedAt = 0;
            if (node->IsInput)
                continue;
            if (everyNode || InputsChanged(*node)) {
                const double before = node->Value;
                node->SetValue(node->CalculateValue());
                computed = true;
                if (std::bit_cast<uint64_t>(before) != std::bit_cast<uint64_t>(node->Value)) {
                    node->ChangedAt = step;
                    changed = true;
                }
            }
            node->ComputedAt = step++;
        }
        if (stopWhenStable && IsStable())
            break;
        if (events)
            Context->OnGenotypeIteration(*Population, *this, isMidIterations);
        if (oldValuesEachPass)
            for (TNode* node : ActivationOrder)
                if (!node->IsInput)
                    node->OldValue = node->Value;
        // A pass that computed nothing, or changed no value where no delay line moves, leaves
        // every later pass with nothing to compute: the network has settled.
        if (!events && pass + 1 < Iterations && (!computed || (!changed && !HasDelayedWiring(ActivationOrder))))
            break;
    }
    if (!oldValuesEachPass)
        for (TNode* node : ActivationOrder)
            if (!node->IsInput)
                node->OldValue = node->Value;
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
