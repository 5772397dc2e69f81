#include "mesh/TKZMLargeAllocator.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kPage = 4096;
constexpr size_t kChunkFrom = size_t{64} << 10;  // smaller blocks: malloc
constexpr size_t kChunkTo = size_t{1} << 20;     // larger blocks: huge pages of their own
constexpr int kMostChunks = 16;
constexpr size_t kEmptyChunksKept = 2;

// A 2 MiB huge-page block of its own; null when memory is short.
void* AllocateHuge(size_t bytes)
{
    const size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void* block = aligned_alloc(kHugePage, rounded);
    // Only advice: without huge pages the block works the same.
    if (block) madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

// The shared chunks: blocks are cut from the front of a chunk in whole
// pages; a chunk starts over when its last block is freed.
struct Chunk {
    char* base = nullptr;
    size_t used = 0;
    int live = 0;
};

class Chunks {
public:
    // Null when every chunk allowed is in use or memory is short.
    void* Take(size_t bytes)
    {
        const size_t rounded = (bytes + kPage - 1) & ~(kPage - 1);
        std::lock_guard<std::mutex> hold(lock);
        Chunk* into = nullptr;
        for (int i = 0; i < count && !into; ++i)
            if (chunks[i].used + rounded <= kHugePage) into = &chunks[i];
        if (!into) {
            if (count == kMostChunks) return nullptr;
            char* base = nullptr;
            if (emptyCount > 0) {
                base = empty[--emptyCount];
            } else {
                base = static_cast<char*>(AllocateHuge(kHugePage));
                if (!base) return nullptr;
            }
            into = &chunks[count++];
            *into = {base, 0, 0};
        }
        char* block = into->base + into->used;
        into->used += rounded;
        ++into->live;
        return block;
    }

    // False when the block is not from a chunk.
    bool Give(void* block)
    {
        const uintptr_t base = reinterpret_cast<uintptr_t>(block) & ~(kHugePage - 1);
        std::lock_guard<std::mutex> hold(lock);
        for (int i = 0; i < count; ++i) {
            Chunk& chunk = chunks[i];
            if (reinterpret_cast<uintptr_t>(chunk.base) != base) continue;
            if (--chunk.live == 0) {
                chunk.used = 0;
                // Emptied: kept for the next blocks, or given back when enough
                // others are free.
                int free = 0;
                for (int j = 0; j < count; ++j) free += chunks[j].live == 0 ? 1 : 0;
                if (free > 1) {
                    if (emptyCount < kEmptyChunksKept)
                        empty[emptyCount++] = chunk.base;
                    else
                        std::free(chunk.base);
                    chunk = chunks[--count];
                }
            }
            return true;
        }
        return false;
    }

private:
    std::mutex lock;
    Chunk chunks[kMostChunks];
    int count = 0;
    char* empty[kEmptyChunksKept] = {};
    size_t emptyCount = 0;
};

Chunks& SharedChunks()
{
    // Never destroyed: blocks of static meshes may come back during exit.
    static Chunks* chunks = new Chunks;
    return *chunks;
}

}  // namespace

void* TKZMLargeAllocate(size_t bytes)
{
    void* block = nullptr;
    if (bytes > kChunkTo)
        block = AllocateHuge(bytes);
    else if (bytes >= kChunkFrom && (block = SharedChunks().Take(bytes)))
        return block;
    else
        block = malloc(bytes > 0 ? bytes : 1);
    if (!block) throw std::bad_alloc();
    return block;
}

void TKZMLargeFree(void* block)
{
    if (!block || SharedChunks().Give(block)) return;
    free(block);
}

void TKZMAdviseHugePages(void* block, size_t bytes)
{
    if (!block || bytes < 2 * kHugePage) return;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHugePage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}
