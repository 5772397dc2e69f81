#pragma once
// An allocator for the large arrays of mesh reading and building. Blocks of
// 2 MiB and more are aligned to 2 MiB and offered to the kernel for
// transparent huge pages: a figure of a million polygons touches hundreds of
// megabytes once, and with 4 KiB pages the page faults alone can cost more
// than the work (markedly so on virtual machines). Smaller blocks come from
// malloc as usual.
//
// Threads: as malloc. Failure: std::bad_alloc.

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

// A block of `bytes` bytes (huge-page aligned from 2 MiB on); free it with
// TKZMLargeFree. Throws std::bad_alloc when memory is short.
void* TKZMLargeAllocate(size_t bytes);
void TKZMLargeFree(void* block);
// Maps the pages inside a block of another allocator before it is first
// written, in one call, when they are not mapped yet (fresh memory the
// allocator just took from the system). A first write to each fresh 4 KiB
// page costs a fault, tens of microseconds each on some virtual machines;
// mapping them in one call costs a small part of that. Blocks under 64 KiB,
// blocks already in use and blocks of 2 MiB and more (huge pages) are left
// as they are. Only an optimisation: nothing changes if the kernel declines.
void TKZMPrefault(void* block, size_t bytes);
// Offers the whole 2 MiB pages inside a block from another allocator for
// huge pages, before it is first written; blocks under 4 MiB are left as
// they are. Only advice: nothing changes if the kernel declines.
void TKZMAdviseHugePages(void* block, size_t bytes);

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
