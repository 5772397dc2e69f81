#pragma once
// The std allocator of the large arrays of mesh reading and building
// (TKZMLargeVector): blocks of KZMalloc (core/memory/KZMMemory.h), so an array over
// 2 MiB is a block of its own on huge pages, which goes back to the system
// when freed. allocate() throws std::bad_alloc when KZMalloc gives up, as a
// std allocator must.
//
// Threads: as malloc.

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "core/memory/KZMMemory.h"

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
        void* block = KZMalloc(n > 0 ? n * sizeof(T) : 1);
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) noexcept { KZMfree(block); }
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
