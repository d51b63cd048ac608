// The node gene and the id-sorted list that holds nodes.
#pragma once

#include "genome/connect.h"
#include "genome/transfer_function.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace cladogen {

class TCacheHandler;
class TTransferFunction;

// A node has cache lines of its own: threads evaluating different genotypes write the values of
// their nodes, and the pool hands out nodes of one genotype next to those of another (on eight
// threads, Trailwise's evaluations ran a fifth faster once they stopped sharing lines). The
// fields activation writes lie in the first line.
class alignas(64) TNode {
public:
    // Fails with "No genotype supplied!" without a genotype.
    explicit TNode(TGenotype* Genotype);
    // The same with a given transfer function instead of a random one: no draw.
    TNode(TGenotype* Genotype, TTransferFunction* Function);
    ~TNode();
    TNode(const TNode&) = delete;
    TNode& operator=(const TNode&) = delete;

    double Value = 0;
    bool IsOutput = false;
    bool IsBias = false;   // set by the application on an input; never split, drawn apart
    bool IsInput = false;
    double OldValue = 0;   // value at the end of the previous activation pass
    // In the first line: activation, copying and the compatibility walk read it with the id.
    TTransferFunction* TransferFunction;
    double Position = 0;   // 0 inputs, 100 outputs, between for hidden nodes, -1 after a reset
    int32_t Id = -1;
    int32_t SettleMark = 0;  // scratch of PreparePhenotype's ordering
    // Activation steps of TGenotype::Iterate: when the value last changed, when it was last
    // brought up to date.
    uint64_t ChangedAt = 0;
    uint64_t ComputedAt = 0;
    TConnectList Incoming{true}; // enabled connections ending here, wired by PreparePhenotype
    TGenotype* Genotype;
    double DrawX = 0; // belongs to the genotype drawing

    void ResetForCache()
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
    void CopyFrom(const TNode& Source)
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
    TNode* Clone() const;
    bool IsValid() const;
    // Flags the node as the bias. Written only when it changes, so that a fitness callback may
    // call it on every evaluation: breeding may copy a genotype while threads evaluate it.
    void MarkAsBias()
    {
        if (!IsBias)
            IsBias = true;
    }
    double GetValue() const { return Value; }
    void SetValue(double NewValue)
    {
        Value = NewValue;
        if (IsInput)
            OldValue = NewValue;
    }
    double CalculateValue()
    {
        if (!TransferFunction)
            NoTransferFunction();
        return TransferFunction->CalculateValue(*this);
    }
    // One listing line without line end, e.g. "N 3 : Output (Sigmoid, Value=0.97)".
    std::string AsText() const;
    void MutateTransferFunction();
    void ResetValues()
    {
        if (!IsInput) {
            Value = 0;
            OldValue = 0;
        }
    }

private:
    friend class TCacheHandler;
    // Fails with "The node has no transfer function assigned!".
    [[noreturn]] static void NoTransferFunction();
    // A node made straight into Pool, reset; the pool sets its genotype when it hands it out.
    TNode(const TCacheHandler& Pool, TTransferFunction* Function);
};

class TNodeList : public TSortedList<TNode, TNodeList> {
public:
    explicit TNodeList(bool sorted = true) : TSortedList(sorted) {}
    uint32_t GetKey(const TNode* item) const { return static_cast<uint32_t>(item->Id); }
};

inline double TConnect::GetSignal()
{
    const double exact = Tail->Value * Weight;
    // Rounded to single precision; beyond its range that is an infinity (a cast would be undefined).
    const double product = std::fabs(exact) <= std::numeric_limits<float>::max()
                               ? static_cast<double>(static_cast<float>(exact))
                               : exact * std::numeric_limits<double>::infinity();
    if (Delay == 0)
        return product;
    const double out = DelayLine[0];
    for (int i = 0; i < Delay; ++i)
        DelayLine[static_cast<size_t>(i)] = DelayLine[static_cast<size_t>(i) + 1];
    DelayLine[static_cast<size_t>(Delay)] = product;
    return out;
}

} // namespace cladogen
