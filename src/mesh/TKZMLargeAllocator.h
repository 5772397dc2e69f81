#pragma once
// The allocator of the large arrays of mesh reading and building: the
// huge-page blocks of core/KZMLargeBlocks.h (over 2 MiB a block of its own,
// 64 KiB to 2 MiB cut from shared 2 MiB chunks, smaller from malloc) under
// the names and the failure of the mesh code, and as a std allocator.
//
// Threads: as malloc. Failure: std::bad_alloc.

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "core/KZMLargeBlocks.h"

// A block of `bytes` bytes (4 KiB aligned from 64 KiB on, 2 MiB aligned over
// 2 MiB); free it with TKZMLargeFree (or KZMfree). Throws std::bad_alloc when
// memory is short.
void* TKZMLargeAllocate(size_t bytes);
// Frees a block of TKZMLargeAllocate, or any block of malloc (null: nothing).
// A block cut from a chunk must never reach free(); KZMfree knows it, so it
// may be handed to code that frees with KZMfree (the pager).
inline void TKZMLargeFree(void* block) { KZMLargeFree(block); }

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
