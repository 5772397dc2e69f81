#include "mesh/TKZMLargeAllocator.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kSmallPage = 4096;
constexpr size_t kPrefaultFrom = size_t{64} << 10;
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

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
        if (block) TKZMPrefault(block, bytes);
    }
    if (!block) throw std::bad_alloc();
    return block;
}

void TKZMPrefault(void* block, size_t bytes)
{
    if (!block || bytes < kPrefaultFrom || bytes >= kHugePage) return;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kSmallPage - 1) & ~(kSmallPage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kSmallPage - 1);
    if (end <= start) return;
    // Fresh memory comes from the top of the heap or a new mapping, so its
    // last page is unmapped; a reused block's is mapped and the call ends here.
    unsigned char mapped = 0;
    if (mincore(reinterpret_cast<void*>(end - kSmallPage), kSmallPage, &mapped) != 0 || (mapped & 1)) return;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
}

void TKZMLargeFree(void* block) { free(block); }

void TKZMAdviseHugePages(void* block, size_t bytes)
{
    if (!block || bytes < 2 * kHugePage) return;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHugePage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}
