#include "core/KZMQuickSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(QuickSort, SortsIntegerArrays)
{
    const std::vector<std::vector<int>> inputs = {
        {},
        {5},
        {2, 1},
        {3, 1, 2, 3, 1, 2},
        {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
        {0, 1, 2, 3, 4, 5, 6},
        {INT_MAX, INT_MIN, 0, -1, INT_MAX, INT_MIN},  // differences beyond the int range
    };
    for (std::vector<int> values : inputs) {
        SCOPED_TRACE(values.size());
        std::vector<int> expected = values;
        std::sort(expected.begin(), expected.end());
        KZMQuickSort(values.data(), 0, int(values.size()) - 1, KZMQuickSort_CompareInt, KZMQuickSort_SwapInt);
        EXPECT_EQ(values, expected);
    }
}

TEST(QuickSort, SortsOnlyTheGivenRange)
{
    std::vector<int> values = {9, 5, 4, 3, 8, 0};
    KZMQuickSort(values.data(), 1, 4, KZMQuickSort_CompareInt, KZMQuickSort_SwapInt);
    EXPECT_EQ(values, (std::vector<int>{9, 3, 4, 5, 8, 0}));
}

// Stack addresses seen by the compare callback: their span is how deep the
// sort recursed.
uintptr_t lowestStack = UINTPTR_MAX;
uintptr_t highestStack = 0;
int CompareRecordingDepth(void* data, int a, int b)
{
    volatile char marker = 0;
    const uintptr_t here = reinterpret_cast<uintptr_t>(&marker);
    lowestStack = std::min(lowestStack, here);
    highestStack = std::max(highestStack, here);
    return KZMQuickSort_CompareInt(data, a, b);
}

// Reverse-sorted input puts every element but the pivot on one side; if that
// side were sorted by recursion the depth would grow with the length and a
// long list would overflow the stack.
TEST(QuickSort, ReverseSortedInputKeepsTheStackShallow)
{
    std::vector<int> values(6000);
    for (size_t i = 0; i < values.size(); ++i) values[i] = int(values.size() - i);
    lowestStack = UINTPTR_MAX;
    highestStack = 0;
    KZMQuickSort(values.data(), 0, int(values.size()) - 1, CompareRecordingDepth, KZMQuickSort_SwapInt);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(values.front(), 1);
    // 6000 nested calls would take far more than 16 KiB.
    EXPECT_LT(highestStack - lowestStack, 16u * 1024u);
}

TEST(QuickSort, CompareIntGivesTheDifference)
{
    int values[] = {7, 3, INT_MIN, INT_MAX};
    EXPECT_EQ(KZMQuickSort_CompareInt(values, 0, 1), 4);
    EXPECT_EQ(KZMQuickSort_CompareInt(values, 1, 0), -4);
    EXPECT_LT(KZMQuickSort_CompareInt(values, 2, 3), 0);
    EXPECT_GT(KZMQuickSort_CompareInt(values, 3, 2), 0);
}

// Strings of different lengths are exchanged by pointer, which cannot overrun
// a short string's buffer.
TEST(QuickSort, SortsStringsIgnoringCase)
{
    char a[] = "pear";
    char b[] = "Apple";
    char c[] = "banana split";
    char d[] = "apricot";
    char* strings[] = {a, b, c, d};
    KZMQuickSort(strings, 0, 3, KZMQuickSort_CompareStr, KZMQuickSort_SwapStr);
    std::vector<std::string> sorted(strings, strings + 4);
    EXPECT_EQ(sorted, (std::vector<std::string>{"Apple", "apricot", "banana split", "pear"}));
    EXPECT_STREQ(a, "pear");  // the buffers themselves are untouched
}

}  // namespace
