#include "core/memory/KZMMemory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/KZMCoreHooks.h"
#include "core/KZMHook.h"
#include "core/KZMTimer.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14 on; older kernels answer EINVAL
#endif

namespace kzm_memory {

constexpr double kRetrySeconds = 5.0;
constexpr unsigned long kReadChunk = 1048576;
constexpr size_t kHugePage = size_t{2} << 20;
// Blocks over a huge page are blocks of their own, aligned to one.
constexpr size_t kOwnBlockFrom = kHugePage + 1;
// From this size on, zeros are made page by page (KZMZeroPages): the C
// library's calloc writes every page of a block from its heap, also the
// pages given back to the system, which then all fault in again.
constexpr size_t kZeroByPagesFrom = size_t{256} << 10;
// Smaller blocks are not worth a system call about their pages.
constexpr size_t kPageRequestsFrom = size_t{64} << 10;

KZMHook<void()> onMemoryShortage{"core/onMemoryShortage"};
KZMAllocator allocator = nullptr;

// The C library maps a block of its own for a request from its mmap
// threshold on, but left alone it raises the threshold to the size of each
// such block freed (up to 32 MiB), and the next import's arrays then come
// from its heaps, whose pages stay in memory after New Project (and take the
// huge-page advice meant for a block of its own). Fixed, the threshold stays
// and so does the heap's trim threshold, which is set back to the library's
// default in case it climbed before this ran. A sanitizer's allocator
// ignores both (false).
constexpr int kMapFrom = static_cast<int>(kHugePage);
constexpr int kTrimFrom = 128 << 10;
bool FixThresholds() { return mallopt(M_MMAP_THRESHOLD, kMapFrom) == 1 && mallopt(M_TRIM_THRESHOLD, kTrimFrom) == 1; }
// Once, before this file's first request reaches the C library.
bool ThresholdsFixed()
{
    static const bool fixed = FixThresholds();
    return fixed;
}
// And at the program's start, for the blocks others take from the C
// library before their first request here.
[[maybe_unused]] const bool thresholdsFixedAtStart = ThresholdsFixed();

// The one failure rule: `request` once, then again after each push of the
// maps (memory is short: the program pages maps out) for up to
// kRetrySeconds; null after a last push.
template <class Request>
void* Retrying(Request request)
{
    if (void* block = request()) return block;
    TKZMTimer timer;
    timer.Start();
    for (;;) {
        onMemoryShortage();
        if (timer.Read() >= kRetrySeconds) return nullptr;
        if (void* block = request()) return block;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool Advise(void* block, size_t bytes, size_t pageSize, int advice)
{
    const KZMPageSpan span = KZMWholePages(block, bytes, pageSize);
    return span.Bytes() > 0 && madvise(span.first, span.Bytes(), advice) == 0;
}

// A block of its own over 2 MiB, aligned to 2 MiB and, with `hugePages`,
// its whole 2 MiB pages offered for huge pages (only advice: declined, the
// block works the same); null when memory is short.
void* OwnBlock(size_t size, bool hugePages)
{
    void* block = nullptr;
    if (posix_memalign(&block, kHugePage, size) != 0) return nullptr;
    if (hugePages) static_cast<void>(Advise(block, size, kHugePage, MADV_HUGEPAGE));
    return block;
}

void* AllocateOnce(size_t size)
{
    if (allocator) return allocator(size);
    ThresholdsFixed();
    return size >= kOwnBlockFrom ? OwnBlock(size, true) : malloc(size);
}

void* ZerosOnce(size_t size, bool sparse)
{
    if (allocator) {
        void* block = allocator(size);
        return block ? memset(block, 0, size) : nullptr;
    }
    ThresholdsFixed();
    if (size >= kOwnBlockFrom) {
        void* block = OwnBlock(size, !sparse);
        return block ? KZMZeroPages(block, size) : nullptr;
    }
    if (size >= kZeroByPagesFrom) {
        void* block = malloc(size);
        return block ? KZMZeroPages(block, size) : nullptr;
    }
    return calloc(1, size);
}

}  // namespace kzm_memory

void KZMAssignOnMemoryShortage(std::function<void()> hook) { kzm_memory::onMemoryShortage.Install(std::move(hook)); }
void KZMSetAllocator(KZMAllocator replacement) { kzm_memory::allocator = replacement; }

void* KZMalloc(unsigned long size, bool)
{
    if (size == 0) return nullptr;
    return kzm_memory::Retrying([size] { return kzm_memory::AllocateOnce(size); });
}

void* KZMcalloc(unsigned long size)
{
    if (size == 0) return nullptr;
    return kzm_memory::Retrying([size] { return kzm_memory::ZerosOnce(size, false); });
}

void* KZMcallocSparse(unsigned long size)
{
    if (size == 0) return nullptr;
    void* block = kzm_memory::Retrying([size] { return kzm_memory::ZerosOnce(size, true); });
    // The C library may place a block where huge pages were offered before
    // (a freed block of its own): a first write would then bring in 2 MiB.
    if (block && !kzm_memory::allocator && size >= kzm_memory::kPageRequestsFrom)
        static_cast<void>(kzm_memory::Advise(block, size, KZMPageSize(), MADV_NOHUGEPAGE));
    return block;
}

void KZMfree(void* block, unsigned long) { free(block); }

void KZMReturnFreeMemory()
{
    // Every arena, not only the main one: their free pages inside, too.
    malloc_trim(0);
}

void* KZMrealloc(void* block, unsigned long oldSize, unsigned long newSize, bool)
{
    if (newSize == 0) {
        KZMfree(block);
        return nullptr;
    }
    // The C library grows a block in place where it can (a large one by
    // moving its pages, not its bytes): the kept part needs no copy and no
    // fresh pages.
    if (block && !kzm_memory::allocator)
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
    unsigned long chunk = kzm_memory::kReadChunk;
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

// ---- Pages -------------------------------------------------------------------

size_t KZMPageSize()
{
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

KZMPageSpan KZMWholePages(const void* block, size_t bytes, size_t pageSize)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t first = (start + pageSize - 1) & ~(pageSize - 1);
    const uintptr_t end = (start + bytes) & ~(pageSize - 1);
    if (!block || end <= first) return {};
    return {reinterpret_cast<char*>(first), reinterpret_cast<char*>(end)};
}

void* KZMZeroPages(void* block, size_t size)
{
    const size_t page = KZMPageSize();
    char* const start = static_cast<char*>(block);
    const KZMPageSpan span = KZMWholePages(block, size);
    if (span.Bytes() == 0) return memset(block, 0, size);
    memset(start, 0, static_cast<size_t>(span.first - start));
    memset(span.end, 0, static_cast<size_t>(start + size - span.end));
    constexpr size_t kPiecePages = 1024;
    unsigned char resident[kPiecePages];
    for (char* piece = span.first; piece < span.end; piece += kPiecePages * page) {
        const size_t pages = std::min(kPiecePages, static_cast<size_t>(span.end - piece) / page);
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

bool KZMPopulate(void* block, size_t bytes)
{
    return block && bytes >= kzm_memory::kPageRequestsFrom &&
           kzm_memory::Advise(block, bytes, KZMPageSize(), MADV_POPULATE_WRITE);
}

bool KZMGiveBackPages(void* block, size_t bytes) { return kzm_memory::Advise(block, bytes, KZMPageSize(), MADV_DONTNEED); }
