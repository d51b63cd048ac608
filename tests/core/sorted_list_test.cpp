/*
 * Tests TSortedList through a small list of items with integer keys, in sorted and unsorted mode.
 * The list holds pointers to items that live in the test, and compares them by the key that GetKey
 * returns. Sorted mode places items by key and applies the Duplicates setting; unsorted mode
 * appends.
 */
#include "core/sorted_list.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace cladogen;

namespace {

struct TItem {
    int32_t Key;
};

class TItemList : public TSortedList<TItem, TItemList> {
public:
    explicit TItemList(bool sorted) : TSortedList(sorted) {}
    // The cast turns -1 into 4294967295, the largest key, which is why it sorts last.
    uint32_t GetKey(const TItem* item) const { return static_cast<uint32_t>(item->Key); }
};

std::vector<int32_t> Keys(const TItemList& list)
{
    std::vector<int32_t> keys;
    for (const TItem* item : list)
        keys.push_back(item->Key);
    return keys;
}

TEST(SortedList, KeepsUnsignedOrderSoMinusOneSortsLast)
{
    TItem a{5}, b{-1}, c{0}, d{3}, e{7};
    TItemList list(true);
    for (TItem* item : {&a, &b, &c, &d, &e})
        list.Add(item);
    EXPECT_EQ(Keys(list), (std::vector<int32_t>{0, 3, 5, 7, -1}));
    EXPECT_EQ(list.FindItem(static_cast<uint32_t>(-1)), &b);
    EXPECT_EQ(list.FindItem(4), nullptr);
}

TEST(SortedList, DuplicateHandling)
{
    TItem a{1}, b{2}, twin{1};
    TItemList list(true);
    list.Add(&a);
    list.Add(&b);
    EXPECT_FAILS_WITH(list.Add(&twin), "Duplicates are not allowed!");
    list.Duplicates = dupIgnore;
    // An ignored duplicate gives the index of the item already there, and the count stays at 2.
    EXPECT_EQ(list.Add(&twin), 0);
    EXPECT_EQ(list.Count(), 2);
    list.Duplicates = dupAccept;
    list.Add(&twin);
    EXPECT_EQ(Keys(list), (std::vector<int32_t>{1, 1, 2}));
    int index = -1;
    EXPECT_TRUE(list.BisectFind(1, index));
    // With equal keys at 0 and 1, the search settles on the first.
    EXPECT_EQ(index, 0);
}

TEST(SortedList, MissingKeyGivesInsertionPoint)
{
    TItem a{10}, b{20}, c{30};
    TItemList list(true);
    for (TItem* item : {&a, &b, &c})
        list.Add(item);
    int index = -1;
    EXPECT_FALSE(list.BisectFind(25, index));
    // 25 belongs between 20 at index 1 and 30 at index 2, so it would go in at 2.
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(list.BisectFind(5, index));
    EXPECT_EQ(index, 0);
}

TEST(SortedList, UnsortedListAppendsAndSearchesLinearly)
{
    TItem a{3}, b{1}, twin{3};
    TItemList list(false);
    list.Add(&a);
    list.Add(&b);
    EXPECT_EQ(list.Add(&twin), 2);
    EXPECT_EQ(list.Add(nullptr), 3);
    // GetKey reads through the pointer, so the null entry has to go before searching by key.
    list.Delete(3);
    int index = -1;
    EXPECT_TRUE(list.Find(1, index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(list.LinearFind(9, index));
    // A failed linear search sets the index to -1, not to an insertion point.
    EXPECT_EQ(index, -1);
}

TEST(SortedList, NilIsRefusedWhenSorted)
{
    TItemList list(true);
    EXPECT_FAILS_WITH(list.Add(nullptr), "Sorted list can't contain nil!");
}

TEST(SortedList, IndexOutsideTheListFails)
{
    TItemList list(true);
    EXPECT_THROW(list.Items(0), EAssertionFailed);
}

} // namespace
