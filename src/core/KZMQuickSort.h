#pragma once
// In-place quick sort of an index range through two callbacks, so any array
// (or several parallel arrays) can be sorted. The first element of a range
// is its pivot. The smaller part is sorted by recursion and the larger by the
// loop, so the call depth stays logarithmic even for sorted input. Not stable.

// compare(data, a, b): below 0 when element a sorts before element b.
using KZMQuickSortCompare = int (*)(void* data, int a, int b);
using KZMQuickSortSwap = void (*)(void* data, int a, int b);

// Sorts the elements low..high (both included); nothing when high <= low.
void KZMQuickSort(void* data, int low, int high, KZMQuickSortCompare compare, KZMQuickSortSwap swap);

// Callbacks for an int array: the difference of the two values (clamped to
// the int range, so extreme values never overflow) and the exchange.
int KZMQuickSort_CompareInt(void* data, int a, int b);
void KZMQuickSort_SwapInt(void* data, int a, int b);
// Callbacks for an array of char* strings: case-insensitive order
// (KZMstrcmpi; a null string sorts first) and the exchange of the two
// pointers, which stays safe whatever the strings' buffer sizes.
int KZMQuickSort_CompareStr(void* data, int a, int b);
void KZMQuickSort_SwapStr(void* data, int a, int b);
