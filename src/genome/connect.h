// The connection gene and the innovation-sorted list that holds connections.
#pragma once

#include "core/sorted_list.h"

#include <array>
#include <cstdint>

namespace cladogen {

class TGenotype;
class TNode;

constexpr int MaxDelay = 5;

class TConnect {
public:
    explicit TConnect(TGenotype* Genotype);

    bool Enabled = false;
    double Weight = 1.0;
    int32_t HeadId = 0;
    int32_t Innovation = 0;
    int32_t TailId = 0;
    TGenotype* Genotype;
    TNode* Tail = nullptr;        // looked up by PreparePhenotype
    int32_t Delay = 0;            // 0..MaxDelay, set by SetDelay once wired; d > 0 holds a signal back d + 1 passes
    std::array<double, MaxDelay + 1> DelayLine{};

    void ResetForCache()
    {
        Delay = 0;
        DelayLine.fill(0.0);
    }
    void CopyFrom(const TConnect& Source)
    {
        Innovation = Source.Innovation;
        TailId = Source.TailId;
        HeadId = Source.HeadId;
        Weight = Source.Weight;
        Enabled = Source.Enabled;
        Delay = Source.Delay;
    }
    TConnect* Clone() const;
    bool IsValid() const;
    void SetDelay(int Value);
    void ToggleEnabled() { Enabled = !Enabled; }
    bool SameLinkAs(const TConnect& Other) const;

    // Replaces this enabled connection by a new node and two connections; the connection itself
    // stays, disabled. A connection with a missing end node is left alone, and so is one whose
    // split the genotype already carries.
    void MutateSplit();
    void MutateWeight();
    // Head not above tail; false when either end node is missing.
    bool IsRecurrent() const;

    // The signal delivered in the current pass: tail value times weight in single precision,
    // through the delay line. Defined in node.h, where the tail node is complete.
    inline double GetSignal();
    void ResetValues() { DelayLine.fill(0.0); }
};

class TConnectList : public TSortedList<TConnect, TConnectList> {
public:
    explicit TConnectList(bool sorted = true) : TSortedList(sorted) {}
    uint32_t GetKey(const TConnect* item) const { return static_cast<uint32_t>(item->Innovation); }
};

} // namespace cladogen
