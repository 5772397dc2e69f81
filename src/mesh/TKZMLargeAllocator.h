#pragma once
// An allocator for the large arrays of mesh reading and building, which
// touches hundreds of megabytes once for a figure of a million polygons and
// a few megabytes for a small one: with 4 KiB pages the first write to each
// page costs a fault (tens of microseconds on some virtual machines), more
// than the work. So the blocks live on transparent huge pages:
// - over 2 MiB: a block of its own, aligned to and rounded up to 2 MiB;
// - 64 KiB to 2 MiB: cut in page steps from shared 2 MiB chunks (a small
//   figure's text and tables fill a few chunks; a chunk whose blocks are all
//   freed is used again, so the tables built after the text is freed reuse
//   its pages; a couple are kept empty for the next import, the others go
//   back). At most 32 MiB of chunks: beyond that these come from malloc;
// - under 64 KiB: malloc.
//
// Threads: as malloc. Failure: std::bad_alloc.

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

// A block of `bytes` bytes (4 KiB aligned from 64 KiB on, 2 MiB aligned over
// 2 MiB); free it with TKZMLargeFree. Throws std::bad_alloc when memory is
// short.
void* TKZMLargeAllocate(size_t bytes);
// Frees a block of TKZMLargeAllocate, or any block of malloc (null: nothing).
// Blocks of TKZMLargeAllocate must come back here, never to free(): memory
// that other code may free (the pager takes vertex maps) stays on malloc.
void TKZMLargeFree(void* block);
// Offers the whole 2 MiB pages inside a block from another allocator for
// huge pages, before it is first written; blocks under 4 MiB are left as
// they are. Only advice: nothing changes if the kernel declines. False for a
// block left as it is.
bool TKZMAdviseHugePages(void* block, size_t bytes);

template <class T>
struct TKZMLargeAllocator {
    using value_type = T;

    TKZMLargeAllocator() = default;
    template <class U>
    TKZMLargeAllocator(const TKZMLargeAllocator<U>&) noexcept
    {
    }

    T* allocate(size_t n)
    {
        if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(TKZMLargeAllocate(n * sizeof(T)));
    }
    void deallocate(T* block, size_t) noexcept { TKZMLargeFree(block); }
    // resize() leaves new elements of plain types uninitialised: the arrays
    // are always filled right after, and zeroing would touch every page twice.
    template <class U>
    void construct(U* element) noexcept
    {
        ::new (static_cast<void*>(element)) U;
    }
    template <class U, class... Arguments>
    void construct(U* element, Arguments&&... arguments)
    {
        ::new (static_cast<void*>(element)) U(std::forward<Arguments>(arguments)...);
    }

    template <class U>
    bool operator==(const TKZMLargeAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <class T>
using TKZMLargeVector = std::vector<T, TKZMLargeAllocator<T>>;
