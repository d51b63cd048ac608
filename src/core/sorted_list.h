// A list of object references that can keep itself in ascending key order. Keys are compared as
// unsigned 32-bit integers, so a key of -1 sorts after every other one. The list never owns
// its items.
#pragma once

#include "core/errors.h"
#include "core/format.h"

#include <cstdint>
#include <vector>

namespace cladogen {

enum TDuplicates { dupIgnore, dupAccept, dupError };

template <typename T>
class TPointerList {
public:
    using iterator = typename std::vector<T*>::iterator;
    using const_iterator = typename std::vector<T*>::const_iterator;

    int Count() const { return static_cast<int>(items_.size()); }
    bool Empty() const { return items_.empty(); }
    // Fails with the list's index error outside 0 .. Count - 1.
    T* Items(int index) const
    {
        if (index < 0 || index >= Count())
            Fail(Format("List index out of bounds (%d)", {index}));
        return items_[static_cast<size_t>(index)];
    }
    T* operator[](int index) const { return items_[static_cast<size_t>(index)]; }
    T* Last() const { return items_.back(); }
    void Insert(int index, T* item) { items_.insert(items_.begin() + index, item); }
    void Delete(int index) { items_.erase(items_.begin() + index); }
    void Clear() { items_.clear(); }
    void Reserve(int capacity) { items_.reserve(static_cast<size_t>(capacity)); }
    void Append(T* item) { items_.push_back(item); }
    void Assign(const TPointerList& other) { items_ = other.items_; }
    void Swap(TPointerList& other) { items_.swap(other.items_); }
    int IndexOf(const T* item) const
    {
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i] == item)
                return static_cast<int>(i);
        return -1;
    }

    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

protected:
    std::vector<T*> items_;
};

// Derived names the key: it defines uint32_t GetKey(const T*) const, called without virtual
// dispatch, since lookups and insertions ask for keys in the innermost loops.
template <typename T, typename Derived>
class TSortedList : public TPointerList<T> {
public:
    explicit TSortedList(bool sorted) : Sorted(sorted) {}

    bool Sorted;
    TDuplicates Duplicates = dupError;


    int Add(T* item)
    {
        auto& items = this->items_;
        if (!Sorted) {
            items.push_back(item);
            return static_cast<int>(items.size()) - 1;
        }
        if (item == nullptr)
            Fail("Sorted list can't contain nil!");
        const uint32_t key = KeyOf(item);
        if (items.empty() || key > KeyOf(items.back())) {
            items.push_back(item);
            return static_cast<int>(items.size()) - 1;
        }
        int index = 0;
        if (BisectFind(key, index)) {
            if (Duplicates == dupIgnore)
                return index;
            if (Duplicates == dupError)
                Fail("Duplicates are not allowed!");
        }
        this->Insert(index, item);
        return index;
    }

    bool Find(uint32_t key, int& index) const
    {
        return Sorted ? BisectFind(key, index) : LinearFind(key, index);
    }

    T* FindItem(uint32_t key) const
    {
        int index = 0;
        return Find(key, index) ? this->items_[static_cast<size_t>(index)] : nullptr;
    }

    // With dupAccept the index is the first of equal keys; a missing key gives its insertion point.
    bool BisectFind(uint32_t key, int& index) const
    {
        const auto& items = this->items_;
        int low = 0;
        int high = static_cast<int>(items.size()) - 1;
        bool found = false;
        while (low <= high) {
            const int i = (low + high) / 2;
            const uint32_t k = KeyOf(items[static_cast<size_t>(i)]);
            if (k < key) {
                low = i + 1;
            } else {
                high = i - 1;
                if (k == key) {
                    found = true;
                    if (Duplicates != dupAccept)
                        low = i;
                }
            }
        }
        index = low;
        return found;
    }

    bool LinearFind(uint32_t key, int& index) const
    {
        const auto& items = this->items_;
        index = -1;
        for (size_t i = 0; i < items.size(); ++i)
            if (KeyOf(items[i]) == key) {
                index = static_cast<int>(i);
                return true;
            }
        return false;
    }

private:
    uint32_t KeyOf(const T* item) const { return static_cast<const Derived*>(this)->GetKey(item); }
};

} // namespace cladogen
