#include "mesh/TKZMLargeAllocator.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

void* TKZMLargeAllocate(size_t bytes)
{
    void* block = nullptr;
    if (bytes >= kHugePage) {
        const size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
        block = aligned_alloc(kHugePage, rounded);
        // Only advice: without huge pages the block works the same.
        if (block) madvise(block, rounded, MADV_HUGEPAGE);
    } else {
        block = malloc(bytes > 0 ? bytes : 1);
    }
    if (!block) throw std::bad_alloc();
    return block;
}

void TKZMLargeFree(void* block) { free(block); }

void TKZMAdviseHugePages(void* block, size_t bytes)
{
    if (!block || bytes < 2 * kHugePage) return;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHugePage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}
