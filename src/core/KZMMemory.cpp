#include "core/KZMMemory.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <mutex>
#include <string>
#include <thread>

#include "core/KZMCoreHooks.h"
#include "core/KZMHook.h"
#include "core/KZMLargeBlocks.h"
#include "core/KZMTimer.h"

namespace {

constexpr double kRetrySeconds = 5.0;
constexpr unsigned long kReadChunk = 1048576;

KZMHook<void()> onMemoryShortage{"core/onMemoryShortage"};
KZMAllocator allocator = nullptr;

// Blocks over 2 MiB (maps, undo copies, large morphs) are blocks of their
// own on huge pages (KZMLargeBlocks.h), still plain malloc blocks: their
// first writes take one fault per 2 MiB instead of one per 4 KiB.
constexpr size_t kOwnBlockFrom = kKZMOwnBlockAlignment + 1;
void* Allocate(size_t size)
{
    if (allocator) return allocator(size);
    return size >= kOwnBlockFrom ? KZMLargeAllocate(size) : malloc(size);
}

// Freed large blocks are kept for the next blocks of about their size.
// Imports and edits free and build the same arrays (vertex maps, normals) again
// and again, and the C library gives blocks of this size back to the system
// when they are freed, so every build would write to fresh pages, and the first
// write to a fresh page is a fault (tens of microseconds on some virtual
// machines): for a small figure that costs more than the work. Kept blocks
// are plain malloc blocks, so whatever frees them later may use free().
class KeptBlocks {
public:
    static constexpr size_t kFrom = size_t{64} << 10;  // smaller blocks go back at once
    static constexpr size_t kMostBytes = size_t{64} << 20;
    static constexpr int kMostBlocks = 32;

    // The smallest kept block of at least `size` bytes, if it is not much
    // larger (a small array must not hold on to a large block); null if none.
    // A block of its own is aligned to a huge page, and the C library counts
    // the alignment's slack, up to a huge page, as usable bytes of it.
    void* Take(size_t size)
    {
        const size_t most = size + size / 4 + kFrom + (size >= kOwnBlockFrom ? kKZMOwnBlockAlignment : 0);
        std::lock_guard<std::mutex> hold(lock);
        int best = -1;
        for (int i = 0; i < count; ++i)
            if (blocks[i].bytes >= size && blocks[i].bytes <= most &&
                (best < 0 || blocks[i].bytes < blocks[best].bytes))
                best = i;
        if (best < 0) return nullptr;
        void* block = blocks[best].block;
        bytes -= blocks[best].bytes;
        std::move(blocks + best + 1, blocks + count, blocks + best);
        --count;
        return block;
    }
    // False (the caller frees it) for a small block.
    bool Keep(void* block)
    {
        const size_t usable = malloc_usable_size(block);
        if (usable < kFrom || usable > kMostBytes) return false;
        void* dropped[kMostBlocks];
        int droppedCount = 0;
        {
            std::lock_guard<std::mutex> hold(lock);
            // The oldest make room.
            while (count > 0 && (count == kMostBlocks || bytes + usable > kMostBytes)) {
                dropped[droppedCount++] = blocks[0].block;
                bytes -= blocks[0].bytes;
                std::move(blocks + 1, blocks + count, blocks);
                --count;
            }
            blocks[count++] = {block, usable};
            bytes += usable;
        }
        for (int i = 0; i < droppedCount; ++i) free(dropped[i]);
        return true;
    }
    size_t Bytes()
    {
        std::lock_guard<std::mutex> hold(lock);
        return bytes;
    }
    void ReleaseAll()
    {
        void* dropped[kMostBlocks];
        int droppedCount = 0;
        {
            std::lock_guard<std::mutex> hold(lock);
            for (int i = 0; i < count; ++i) dropped[droppedCount++] = blocks[i].block;
            count = 0;
            bytes = 0;
        }
        for (int i = 0; i < droppedCount; ++i) free(dropped[i]);
    }

private:
    struct Kept {
        void* block;
        size_t bytes;
    };
    std::mutex lock;
    Kept blocks[kMostBlocks] = {};
    int count = 0;
    size_t bytes = 0;
};

KeptBlocks& Kept()
{
    // Never destroyed: blocks may be freed during exit.
    static KeptBlocks* kept = new KeptBlocks;
    return *kept;
}

// Memory is short: the kept blocks go back, and the program pages maps out.
void PushUnusedMaps()
{
    Kept().ReleaseAll();
    onMemoryShortage();
}

// From this size on, KZMcalloc zeros a block page by page (KZMZeroPages).
constexpr size_t kZeroByPagesFrom = size_t{256} << 10;

}  // namespace

void* KZMZeroPages(void* block, size_t size)
{
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    char* const start = static_cast<char*>(block);
    char* const first = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + page - 1) & ~(page - 1));
    char* const end = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + size) & ~(page - 1));
    if (end <= first) return memset(block, 0, size);
    memset(start, 0, static_cast<size_t>(first - start));
    memset(end, 0, static_cast<size_t>(start + size - end));
    constexpr size_t kPiecePages = 1024;
    unsigned char resident[kPiecePages];
    for (char* piece = first; piece < end; piece += kPiecePages * page) {
        const size_t pages = std::min(kPiecePages, static_cast<size_t>(end - piece) / page);
        if (mincore(piece, pages * page, resident) != 0) {
            memset(piece, 0, pages * page);
            continue;
        }
        // Runs of pages alike: cleared, or dropped.
        for (size_t at = 0; at < pages;) {
            const bool inMemory = resident[at] & 1;
            size_t run = at + 1;
            while (run < pages && static_cast<bool>(resident[run] & 1) == inMemory) ++run;
            char* const from = piece + at * page;
            const size_t bytes = (run - at) * page;
            if (inMemory || madvise(from, bytes, MADV_DONTNEED) != 0) memset(from, 0, bytes);
            at = run;
        }
    }
    return block;
}

void KZMAssignOnMemoryShortage(std::function<void()> hook) { onMemoryShortage.Install(std::move(hook)); }
void KZMSetAllocator(KZMAllocator replacement) { allocator = replacement; }

void* KZMalloc(unsigned long size, bool)
{
    if (size == 0) return nullptr;
    // A test's allocator sees every request.
    if (!allocator && size >= KeptBlocks::kFrom)
        if (void* block = Kept().Take(size)) return block;
    if (void* block = Allocate(size)) return block;
    TKZMTimer timer;
    timer.Start();
    for (;;) {
        if (timer.Read() >= kRetrySeconds) {
            PushUnusedMaps();
            return nullptr;
        }
        PushUnusedMaps();
        void* block = Allocate(size);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (block) return block;
    }
}

bool KZMPopulate(void* block, size_t bytes)
{
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14 on; older kernels answer EINVAL
#endif
    if (!block || bytes < KeptBlocks::kFrom) return false;
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
    return end > first && madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) == 0;
}

void* KZMcalloc(unsigned long size)
{
    if (size == 0) return nullptr;
    if (!allocator) {
        if (size >= KeptBlocks::kFrom)
            if (void* block = Kept().Take(size)) return memset(block, 0, size);
        // A block fresh from the system is zero already: its pages are first
        // touched by whoever fills it, perhaps on several threads. So are the
        // heap's free pages that were given back (KZMReturnFreeMemory), but
        // the C library would write zeros into each of them. Over 2 MiB the
        // block is one of its own, wholly on huge pages: such a block (a
        // figure's selection weights) is often read before it is written
        // (KZMLargeAllocateOnHugePages); the first clearing of a 1M-vertex
        // figure's selection on the pool took seconds on 4 KiB pages.
        // The block of its own holds its size rounded up to whole huge
        // pages, so its tail's page is zeroed whole like the rest: written
        // up to the size alone, a fresh tail would be brought in there and
        // then, a whole huge page zeroed by the kernel on this thread (each
        // of a new figure's maps paid one, a fraction of a millisecond and
        // on a virtual machine several).
        if (size >= kOwnBlockFrom) {
            if (void* block = KZMLargeAllocateOnHugePages(size))
                return KZMZeroPages(block, (size + kKZMOwnBlockAlignment - 1) & ~(kKZMOwnBlockAlignment - 1));
        } else if (size >= kZeroByPagesFrom) {
            if (void* block = malloc(size)) return KZMZeroPages(block, size);
        } else if (void* block = calloc(1, size)) {
            return block;
        }
    }
    void* block = KZMalloc(size);
    return block ? memset(block, 0, size) : nullptr;
}

void KZMfree(void* block, unsigned long)
{
    // A block cut from a huge-page chunk (a vertex map's, handed to the
    // pager) goes back to its chunk, a sparse one (a morph's map) to the
    // system: neither is a malloc block.
    if (!block || KZMChunkFree(block) || KZMSparseFree(block)) return;
    if (!Kept().Keep(block)) free(block);
}

void KZMReleaseKeptBlocks() { Kept().ReleaseAll(); }

size_t KZMKeptBlockBytes() { return Kept().Bytes(); }

void KZMReturnFreeMemory()
{
    Kept().ReleaseAll();
    KZMReleaseEmptyChunks();
    // Every arena, not only the main one: their free pages inside, too.
    malloc_trim(0);
}

void* KZMrealloc(void* block, unsigned long oldSize, unsigned long newSize, bool)
{
    if (newSize == 0) {
        KZMfree(block);
        return nullptr;
    }
    // A block cut from a huge-page chunk, or a sparse one, cannot be grown by
    // the C library: its bytes move to a KZMalloc block and its pages go back
    // to the chunk, or to the system.
    size_t held = KZMChunkBlockBytes(block);
    if (!held) held = KZMSparseBlockBytes(block);
    if (held) {
        void* fresh = KZMalloc(newSize);
        if (!fresh) return nullptr;
        memcpy(fresh, block, std::min<size_t>({oldSize, newSize, held}));
        if (!KZMChunkFree(block)) KZMSparseFree(block);
        return fresh;
    }
    // The C library grows a block in place where it can (a large one by
    // moving its pages, not its bytes): the kept part needs no copy and no
    // fresh pages.
    if (block && !allocator)
        if (void* grown = realloc(block, newSize)) return grown;
    void* fresh = KZMalloc(newSize);
    if (!fresh) return nullptr;
    if (block) memcpy(fresh, block, std::min(oldSize, newSize));
    KZMfree(block);
    return fresh;
}

unsigned long KZM_fread(void* buffer, unsigned long size, unsigned long count, FILE* file)
{
    if (size == 0 || count == 0 || !file) return 0;
    if (count > ~0ul / size) return 0;
    unsigned long total = size * count;
    unsigned long done = 0;
    unsigned long chunk = kReadChunk;
    char* bytes = static_cast<char*>(buffer);
    while (!feof(file) && done < total) {
        size_t got = fread(bytes + done, 1, std::min(chunk, total - done), file);
        if (got > 0) {
            done += got;
        } else if (chunk > 1) {
            chunk = 1;  // reach the exact end byte by byte
        } else if (ferror(file)) {
            break;
        }
    }
    return done == total ? count : 0;
}
