/*
 * Sorts elements that are reached only through the caller's two callbacks. KZMQuickSort lets
 * Partition settle one element, recurses into the smaller side and loops on the larger. The int
 * and string callbacks treat data as the bare array.
 */
#include "core/KZMQuickSort.h"

#include <climits>
#include <cstdint>
#include <utility>

#include "core/KZMString.h"

namespace {

// Moves the elements that compare below the first one to the front, then the
// first one into place; its final index.
int Partition(void* data, int low, int high, KZMQuickSortCompare compare, KZMQuickSortSwap swap)
{
    int last = low;
    // Elements low+1..last are below the pivot, which waits at low so that compare can reach it by
    // index. 3 1 4 2 becomes 3 1 2 4, then 2 1 3 4 with the pivot at index 2.
    for (int i = low + 1; i <= high; ++i)
        if (compare(data, i, low) < 0) swap(data, ++last, i);
    if (last != low) swap(data, low, last);
    return last;
}

}  // namespace

void KZMQuickSort(void* data, int low, int high, KZMQuickSortCompare compare, KZMQuickSortSwap swap)
{
    if (!compare || !swap) return;
    while (low < high) {
        const int pivot = Partition(data, low, high, compare, swap);
        if (pivot - low < high - pivot) {
            KZMQuickSort(data, low, pivot - 1, compare, swap);
            low = pivot + 1;
        } else {
            KZMQuickSort(data, pivot + 1, high, compare, swap);
            high = pivot - 1;
        }
    }
}

int KZMQuickSort_CompareInt(void* data, int a, int b)
{
    const int* values = static_cast<const int*>(data);
    const int64_t difference = int64_t(values[a]) - int64_t(values[b]);
    if (difference > INT_MAX) return INT_MAX;
    if (difference < INT_MIN) return INT_MIN;
    return static_cast<int>(difference);
}

void KZMQuickSort_SwapInt(void* data, int a, int b)
{
    int* values = static_cast<int*>(data);
    std::swap(values[a], values[b]);
}

int KZMQuickSort_CompareStr(void* data, int a, int b)
{
    char** strings = static_cast<char**>(data);
    // A null counts as 0 and a string as 1, so two nulls are equal and KZMstrcmpi gets no null.
    if (!strings[a] || !strings[b]) return (strings[a] ? 1 : 0) - (strings[b] ? 1 : 0);
    return KZMstrcmpi(strings[a], strings[b]);
}

void KZMQuickSort_SwapStr(void* data, int a, int b)
{
    char** strings = static_cast<char**>(data);
    std::swap(strings[a], strings[b]);
}
