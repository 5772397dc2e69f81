#include "core/KZMLargeBlocks.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "core/KZMAssert.h"

namespace {

constexpr size_t kHugePage = kKZMOwnBlockAlignment;
constexpr size_t kPage = 4096;
constexpr size_t kChunkFrom = size_t{64} << 10;  // smaller blocks: malloc
constexpr size_t kChunkTo = kHugePage;           // larger blocks: huge pages of their own
constexpr int kMostChunks = 16;
constexpr size_t kEmptyChunksKept = 2;
// Empty chunks made ahead for an import (KZMPrepareChunks): a small figure's
// text, tables and maps take three.
constexpr size_t kPreparedChunks = 4;

// A block of its own, aligned to and rounded up to 2 MiB, its whole 2 MiB
// pages up to `bytes` offered for huge pages (the rounded tail's pages come
// into memory only as far as they are written), or with `wholeTail` its
// tail's page too; null when memory is short.
void* AllocateAligned(size_t bytes, bool wholeTail = false)
{
    const size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void* block = aligned_alloc(kHugePage, rounded);
    // Only advice: without huge pages the block works the same.
    const size_t offered = wholeTail ? rounded : bytes & ~(kHugePage - 1);
    if (block && bytes >= kHugePage) madvise(block, offered, MADV_HUGEPAGE);
    return block;
}

// The shared chunks: blocks are runs of whole pages, placed at the first
// run of free pages large enough (a page map per chunk), so the pages of a
// freed block serve the next blocks.
constexpr int kChunkPages = static_cast<int>(kHugePage / kPage);

struct Chunk {
    char* base = nullptr;
    uint64_t taken[kChunkPages / 64] = {};  // a bit per page
    uint16_t pagesAt[kChunkPages] = {};     // a block's page count, at its first page
    int live = 0;

    bool Taken(int page) const { return (taken[page / 64] >> (page % 64)) & 1; }
    void Mark(int first, int pages, bool take)
    {
        for (int page = first; page < first + pages; ++page) {
            const uint64_t bit = uint64_t{1} << (page % 64);
            taken[page / 64] = take ? taken[page / 64] | bit : taken[page / 64] & ~bit;
        }
    }
    // The first page of the first run of `pages` free pages; -1 when none.
    int FindRun(int pages) const
    {
        for (int first = 0, length = 0, page = 0; page < kChunkPages; ++page) {
            if (Taken(page)) {
                first = page + 1;
                length = 0;
                continue;
            }
            if (++length == pages) return first;
        }
        return -1;
    }
};

// Blocks cut from a chunk start on a page boundary. Most malloc blocks do
// not (its large ones sit 16 bytes past one, behind its header), so KZMfree
// turns them away without taking the chunks' lock.
bool MayBeChunkBlock(const void* block) { return block && (reinterpret_cast<uintptr_t>(block) & (kPage - 1)) == 0; }

class Chunks {
public:
    // Null when every chunk allowed is full or memory is short.
    void* Take(size_t bytes)
    {
        const int pages = static_cast<int>((bytes + kPage - 1) / kPage);
        std::lock_guard<std::mutex> hold(lock);
        for (int i = 0; i < count; ++i)
            if (void* block = TakeFrom(chunks[i], pages)) return block;
        if (count == kMostChunks) return nullptr;
        char* base = nullptr;
        if (emptyCount > 0) {
            base = empty[--emptyCount];
        } else {
            base = static_cast<char*>(AllocateAligned(kHugePage));
            if (!base) return nullptr;
        }
        Chunk& chunk = chunks[count++];
        chunk = Chunk();
        chunk.base = base;
        return TakeFrom(chunk, pages);
    }

    // Makes empty chunks until their room and the chunks' own come to
    // `bytes` (at most kPreparedChunks empty ones, within kMostChunks); the
    // bases of every chunk, live or empty.
    std::vector<char*> Prepare(size_t bytes)
    {
        std::lock_guard<std::mutex> hold(lock);
        size_t room = 0;
        for (int i = 0; i < count; ++i)
            for (int page = 0; page < kChunkPages; ++page) room += chunks[i].Taken(page) ? 0 : kPage;
        room += emptyCount * kHugePage;
        while (room < bytes && emptyCount < kPreparedChunks && count + static_cast<int>(emptyCount) < kMostChunks) {
            char* base = static_cast<char*>(AllocateAligned(kHugePage));
            if (!base) break;
            empty[emptyCount++] = base;
            room += kHugePage;
        }
        std::vector<char*> bases;
        for (int i = 0; i < count; ++i) bases.push_back(chunks[i].base);
        bases.insert(bases.end(), empty, empty + emptyCount);
        return bases;
    }

    // The bytes of the block's pages; 0 when it is not a block of a chunk.
    size_t Bytes(const void* block)
    {
        std::lock_guard<std::mutex> hold(lock);
        int first = 0;
        const Chunk* chunk = Find(block, first);
        return chunk ? size_t{chunk->pagesAt[first]} * kPage : 0;
    }

    // False when the block is not from a chunk.
    bool Give(void* block)
    {
        std::lock_guard<std::mutex> hold(lock);
        int first = 0;
        Chunk* chunk = Find(block, first);
        if (!chunk) return false;
        // Anything else inside a chunk (a block freed twice, a pointer into
        // one) is our bug; it must not reach free(), which would take the
        // whole chunk when it is the chunk's first page.
        KZM_ASSERT(chunk->pagesAt[first] != 0);
        if (chunk->pagesAt[first] == 0) return true;
        chunk->Mark(first, chunk->pagesAt[first], false);
        chunk->pagesAt[first] = 0;
        if (--chunk->live == 0) {
            // Emptied: kept for the next blocks while no other chunk is
            // empty; otherwise set aside for the next import, or given back.
            int emptied = 0;
            for (int j = 0; j < count; ++j) emptied += chunks[j].live == 0 ? 1 : 0;
            if (emptied > 1) {
                if (emptyCount < kEmptyChunksKept)
                    empty[emptyCount++] = chunk->base;
                else
                    std::free(chunk->base);
                *chunk = chunks[--count];
            }
        }
        return true;
    }

    // Frees the chunks without live blocks, those set aside and the one kept
    // in the list; the number of chunks freed.
    int ReleaseEmpty()
    {
        char* freed[kMostChunks + kPreparedChunks];
        int freedCount = 0;
        {
            std::lock_guard<std::mutex> hold(lock);
            for (int i = count - 1; i >= 0; --i)
                if (chunks[i].live == 0) {
                    freed[freedCount++] = chunks[i].base;
                    chunks[i] = chunks[--count];
                }
            for (size_t i = 0; i < emptyCount; ++i) freed[freedCount++] = empty[i];
            emptyCount = 0;
        }
        for (int i = 0; i < freedCount; ++i) std::free(freed[i]);
        return freedCount;
    }

    // Chunks without a live block, set aside or in the list.
    size_t EmptyCount()
    {
        std::lock_guard<std::mutex> hold(lock);
        size_t empties = emptyCount;
        for (int i = 0; i < count; ++i) empties += chunks[i].live == 0 ? 1 : 0;
        return empties;
    }

private:
    // The chunk holding `block` and the page it starts; null when the block
    // lies in no chunk. Called with the lock held.
    Chunk* Find(const void* block, int& first)
    {
        if (!MayBeChunkBlock(block)) return nullptr;
        const uintptr_t base = reinterpret_cast<uintptr_t>(block) & ~(kHugePage - 1);
        for (int i = 0; i < count; ++i) {
            if (reinterpret_cast<uintptr_t>(chunks[i].base) != base) continue;
            first = static_cast<int>((reinterpret_cast<uintptr_t>(block) - base) / kPage);
            return &chunks[i];
        }
        return nullptr;
    }

    static void* TakeFrom(Chunk& chunk, int pages)
    {
        const int first = chunk.FindRun(pages);
        if (first < 0) return nullptr;
        chunk.Mark(first, pages, true);
        chunk.pagesAt[first] = static_cast<uint16_t>(pages);
        ++chunk.live;
        return chunk.base + static_cast<size_t>(first) * kPage;
    }

    std::mutex lock;
    Chunk chunks[kMostChunks];
    int count = 0;
    char* empty[kPreparedChunks] = {};  // taken from the end
    size_t emptyCount = 0;
};

Chunks& SharedChunks()
{
    // Never destroyed: blocks of static meshes may come back during exit.
    static Chunks* chunks = new Chunks;
    return *chunks;
}

}  // namespace

void* KZMChunkAllocate(size_t bytes)
{
    if (bytes < kChunkFrom || bytes > kChunkTo) return nullptr;
    return SharedChunks().Take(bytes);
}

void* KZMLargeAllocate(size_t bytes)
{
    if (bytes > kChunkTo) return AllocateAligned(bytes);
    if (void* block = KZMChunkAllocate(bytes)) return block;
    return malloc(bytes > 0 ? bytes : 1);
}

void* KZMLargeAllocateOnHugePages(size_t bytes) { return bytes > kChunkTo ? AllocateAligned(bytes, true) : nullptr; }

void KZMPrepareChunks(size_t bytes)
{
    std::vector<char*> bases;
    try {
        // Blocks take empty chunks from the end of the list and the thread
        // maps them from its start: the caller's first block (a file's text,
        // written at once) maps its own chunk while the thread readies the
        // ones taken after it.
        bases = SharedChunks().Prepare(bytes);
        if (bases.empty()) return;
        // Mapping a page changes no byte of it, so the blocks cut from these
        // chunks meanwhile, even a chunk freed meanwhile, are safe: mapping
        // pages that are in memory already, or that are no longer this
        // allocator's, does nothing harmful.
        std::thread([bases] {
            for (char* base : bases) madvise(base, kHugePage, MADV_POPULATE_WRITE);
        }).detach();
    } catch (const std::exception&) {
        // Without a list or a thread, each block maps its pages when written.
    }
}

size_t KZMChunkBlockBytes(const void* block) { return MayBeChunkBlock(block) ? SharedChunks().Bytes(block) : 0; }

bool KZMChunkFree(void* block) { return MayBeChunkBlock(block) && SharedChunks().Give(block); }

void KZMLargeFree(void* block)
{
    if (!block || KZMChunkFree(block)) return;
    free(block);
}

void KZMReleaseEmptyChunks() { SharedChunks().ReleaseEmpty(); }

size_t KZMEmptyChunkCount() { return SharedChunks().EmptyCount(); }

bool KZMAdviseHugePages(void* block, size_t bytes)
{
    if (!block || bytes < 2 * kHugePage) return false;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHugePage - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    return true;
}

bool KZMHugePagesOn()
{
    static const bool on = [] {
        char setting[128] = {};
        if (FILE* file = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r")) {
            const size_t read = std::fread(setting, 1, sizeof setting - 1, file);
            setting[read] = '\0';
            std::fclose(file);
        }
        // The setting in force is the one in brackets: "always [madvise] never".
        return std::strstr(setting, "[always]") != nullptr || std::strstr(setting, "[madvise]") != nullptr;
    }();
    return on;
}

namespace {

// The stretch of address space the sparse blocks are cut from: reserved
// whole at the first block, never written and costing no memory until a
// block maps pages in it. Smaller stretches are tried where the system
// refuses the first.
constexpr size_t kSparseStretches[] = {size_t{64} << 30, size_t{8} << 30, size_t{1} << 30};

class SparseBlocks {
public:
    void* Take(size_t bytes)
    {
        if (bytes == 0) return nullptr;
        const size_t pages = (bytes + kPage - 1) / kPage;
        size_t first = 0;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (!Reserved()) return nullptr;
            // The lowest free run that holds the block: the stretch is
            // large, so low runs are reused and the high ones stay untouched.
            auto run = freeRuns.begin();
            while (run != freeRuns.end() && run->second < pages) ++run;
            if (run == freeRuns.end()) return nullptr;
            first = run->first;
            const size_t left = run->second - pages;
            freeRuns.erase(run);
            if (left) freeRuns.emplace(first + pages, left);
            taken.emplace(first, pages);
        }
        // The run is this caller's now: its pages are mapped without the lock.
        char* const at = base.load(std::memory_order_relaxed) + first * kPage;
        const size_t length = pages * kPage;
        if (mmap(at, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) {
            Return(first);
            return nullptr;
        }
        // Small pages even where the system puts every large mapping on huge ones.
        madvise(at, length, MADV_NOHUGEPAGE);
        return at;
    }

    bool Give(void* block)
    {
        if (!Inside(block)) return false;
        const size_t first = Offset(block) / kPage;
        size_t pages = 0;
        {
            std::lock_guard<std::mutex> hold(lock);
            const auto entry = taken.find(first);
            // A pointer into the stretch that is no live block (freed twice,
            // or inside one) is our bug; nothing else may take it.
            KZM_ASSERT(entry != taken.end());
            if (entry == taken.end()) return true;
            pages = entry->second;
        }
        // The pages go back to the system, and the run is reserved again.
        mmap(block, pages * kPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
        Return(first);
        return true;
    }

    size_t Bytes(const void* block)
    {
        if (!Inside(block)) return 0;
        std::lock_guard<std::mutex> hold(lock);
        const auto entry = taken.find(Offset(block) / kPage);
        return entry == taken.end() ? 0 : entry->second * kPage;
    }

private:
    // Called with the lock held.
    bool Reserved()
    {
        if (base.load(std::memory_order_relaxed)) return true;
        if (refused) return false;
        for (const size_t bytes : kSparseStretches) {
            void* stretch = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (stretch == MAP_FAILED) continue;
            size = bytes;
            freeRuns.emplace(0, bytes / kPage);
            base.store(static_cast<char*>(stretch), std::memory_order_release);
            return true;
        }
        refused = true;
        return false;
    }

    // Without the lock: the stretch, once reserved, never moves.
    bool Inside(const void* block) const
    {
        const char* const start = base.load(std::memory_order_acquire);
        const char* const at = static_cast<const char*>(block);
        return start && at >= start && at < start + size;
    }
    size_t Offset(const void* block) const
    {
        return static_cast<size_t>(static_cast<const char*>(block) - base.load(std::memory_order_relaxed));
    }

    // The taken run at `first` becomes free, joined with free neighbours.
    void Return(size_t first)
    {
        std::lock_guard<std::mutex> hold(lock);
        const auto entry = taken.find(first);
        if (entry == taken.end()) return;
        size_t pages = entry->second;
        taken.erase(entry);
        auto next = freeRuns.lower_bound(first);
        if (next != freeRuns.end() && next->first == first + pages) {
            pages += next->second;
            next = freeRuns.erase(next);
        }
        if (next != freeRuns.begin()) {
            const auto previous = std::prev(next);
            if (previous->first + previous->second == first) {
                previous->second += pages;
                return;
            }
        }
        freeRuns.emplace(first, pages);
    }

    std::mutex lock;
    std::atomic<char*> base{nullptr};
    size_t size = 0;      // set before `base`
    bool refused = false;  // no stretch could be reserved
    std::map<size_t, size_t> freeRuns;  // first page -> pages
    std::map<size_t, size_t> taken;     // first page -> pages of a live block
};

SparseBlocks& TheSparseBlocks()
{
    // Never destroyed: morphs of static meshes may be freed during exit.
    static SparseBlocks* blocks = new SparseBlocks;
    return *blocks;
}

}  // namespace

void* KZMSparseAllocate(size_t bytes) { return TheSparseBlocks().Take(bytes); }

bool KZMSparseFree(void* block) { return block && TheSparseBlocks().Give(block); }

size_t KZMSparseBlockBytes(const void* block) { return block ? TheSparseBlocks().Bytes(block) : 0; }

void KZMSparsePopulate(void* block, size_t from, size_t bytes)
{
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14 on; older kernels answer EINVAL
#endif
    const size_t held = KZMSparseBlockBytes(block);
    if (bytes == 0 || from >= held || bytes > held - from) return;
    char* const base = static_cast<char*>(block);
    const size_t first = from & ~(kPage - 1);
    const size_t end = (from + bytes + kPage - 1) & ~(kPage - 1);
    madvise(base + first, end - first, MADV_POPULATE_WRITE);
}
