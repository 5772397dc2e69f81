#pragma once
// An item's array that waits in the pager while the item is not in use (a
// morph's records and map, a selection's records and weights): handed to
// the pager and taken back, one array at a time.
//
// Threads: any, as the pager; one item's arrays are paged from one thread
// at a time (their owner's).

#include <cstddef>
#include <cstdint>

#include "core/KZMAssert.h"
#include "core/memory/KZMVirtualMemory.h"
#include "mesh/TVX_VertexMap.h"

// Hands the `count` x `elementBytes` bytes of `data` (a KZMalloc block) to
// the pager: `data` becomes null and `id` names the block. Nothing when the
// array is absent (null), empty (count <= 0) or already paged (id != 0), so
// paging an item out twice changes nothing. The pager's diagnostics name
// the caller's line (the builtins rather than std::source_location, which
// the clang of the fuzz build lacks with this standard library).
template <class T>
void TVX_PageOut(T*& data, int64_t count, size_t elementBytes, unsigned& id,
                 const char* callerFile = __builtin_FILE(), int callerLine = __builtin_LINE())
{
    if (!data || id != 0 || count <= 0) return;
    KZMVirtualMemory_Push_INTERNAL(data, static_cast<uint64_t>(count) * elementBytes, id, 0, callerFile, callerLine);
}

// Takes the block of `id` back into `data`; `id` becomes 0. Nothing when `id`
// is 0. Failures raise as KZMVirtualMemory_Pop's do, with `id` as the pager
// left it.
template <class T>
void TVX_PageIn(T*& data, unsigned& id)
{
    if (id == 0) return;
    uint64_t bytes = 0;
    KZMVirtualMemory_Pop(data, bytes, id);
}

// The same for a vertex map that owns its data; the map keeps its id itself.
template <class T, int N>
void TVX_PageOut(TVX_VertexMap<T, N>& map, const char* callerFile = __builtin_FILE(), int callerLine = __builtin_LINE())
{
    KZM_ASSERT(!map.external || !map.data);  // a wrapped array is its owner's to free
    unsigned id = static_cast<unsigned>(map.pagerID);
    TVX_PageOut(map.data, map.count, N * sizeof(T), id, callerFile, callerLine);
    map.pagerID = static_cast<int32_t>(id);
}

// When the pop fails the map keeps its id, even that of a block the pager
// lost: a later use then fails again instead of finding no data.
template <class T, int N>
void TVX_PageIn(TVX_VertexMap<T, N>& map)
{
    unsigned id = static_cast<unsigned>(map.pagerID);
    TVX_PageIn(map.data, id);
    map.pagerID = static_cast<int32_t>(id);
}
