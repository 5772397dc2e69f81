#pragma once
// The records of a compressed morph or selection block ((index, value)
// pairs) as read from a file: only those naming an element of the item are
// kept, so nothing is ever written outside it.

#include <cstddef>
#include <cstdint>
#include <new>

#include "core/memory/KZMMemory.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"

// Keeps, in their order, the `count` records of `data` (modified in place)
// whose `index` member lies in 0..limit-1, warning when some are left out
// ("The <what> <name> names n elements outside its mesh"). Returns them in a
// new KZMalloc block (null when none are kept) and their number in `kept`.
// Throws std::bad_alloc when memory runs out.
template <class Record, int32_t Record::*index>
Record* TVX_TakeRecordsInRange(void* data, int count, int limit, const char* what, const char* name, int& kept)
{
    auto* records = static_cast<Record*>(data);
    kept = 0;
    for (int i = 0; i < count; ++i)
        if (records[i].*index >= 0 && records[i].*index < limit) records[kept++] = records[i];
    if (kept != count)
        OS.WarningMessage("The %s %s names %d elements outside its mesh; they were left out", what, name, count - kept);
    if (kept == 0) return nullptr;
    const size_t bytes = static_cast<size_t>(kept) * sizeof(Record);
    auto* block = static_cast<Record*>(KZMalloc(bytes));
    if (!block) throw std::bad_alloc();
    memcpy_Multithread(block, records, bytes);
    return block;
}
