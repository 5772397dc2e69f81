#include "core/KZMLargeBlocks.h"
#include "core/KZMMemory.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Only 64 KiB to 2 MiB is cut from the chunks, in whole pages; the rest is
// refused, so callers fall back to their own allocator.
TEST(KZMChunkAllocate, CutsWholePagesFor64KiBTo2MiBOnly)
{
    struct Case {
        size_t bytes;
        size_t pageBytes;  // 0: refused
    };
    const Case cases[] = {{0, 0},
                          {65535, 0},
                          {65536, 65536},
                          {65537, 69632},
                          {200000, 200704},
                          {size_t{2} << 20, size_t{2} << 20},
                          {(size_t{2} << 20) + 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        void* block = KZMChunkAllocate(c.bytes);
        EXPECT_EQ(KZMChunkBlockBytes(block), c.pageBytes);
        if (!block) {
            EXPECT_EQ(c.pageBytes, 0u);
            continue;
        }
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4096, 0u);
        EXPECT_TRUE(KZMChunkFree(block));
        EXPECT_EQ(KZMChunkBlockBytes(block), 0u);
    }
    // Pointers that lie in no chunk are left alone.
    void* plain = malloc(100000);
    EXPECT_EQ(KZMChunkBlockBytes(plain), 0u);
    EXPECT_FALSE(KZMChunkFree(plain));
    EXPECT_FALSE(KZMChunkFree(nullptr));
    free(plain);
}

// Preparing maps the pages of the chunks the next blocks come from, on
// another thread: a whole-chunk block taken afterwards is in memory without
// a byte of it written.
TEST(KZMPrepareChunks, MapsThePagesOfTheChunksOnAnotherThread)
{
    constexpr size_t kChunk = size_t{2} << 20;
    const auto resident = [](void* block) {
        std::vector<unsigned char> flags(kChunk / 4096);
        EXPECT_EQ(mincore(block, kChunk, flags.data()), 0);
        return std::all_of(flags.begin(), flags.end(), [](unsigned char flag) { return flag & 1; });
    };
    void* block = KZMChunkAllocate(kChunk);
    ASSERT_NE(block, nullptr);
    if (resident(block)) {
        KZMChunkFree(block);
        GTEST_SKIP() << "an earlier test left the chunk in memory";
    }
    KZMChunkFree(block);
    KZMPrepareChunks(2 * kChunk);
    block = KZMChunkAllocate(kChunk);
    ASSERT_NE(block, nullptr);
    // The other thread takes a fraction of a millisecond per chunk; a loaded
    // machine may hold it back for a while.
    bool mapped = false;
    for (int wait = 0; wait < 500 && !(mapped = resident(block)); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(mapped);
    EXPECT_TRUE(KZMChunkFree(block));
}

namespace {

// The flags the kernel shows for the mapping holding `address` ("VmFlags:"
// of /proc/self/smaps); empty when none holds it.
std::string MappingFlags(const void* address)
{
    FILE* maps = fopen("/proc/self/smaps", "r");
    if (!maps) return {};
    const auto at = reinterpret_cast<uintptr_t>(address);
    char line[512];
    bool inside = false;
    std::string flags;
    while (fgets(line, sizeof line, maps)) {
        unsigned long low = 0, high = 0;
        if (sscanf(line, "%lx-%lx ", &low, &high) == 2 && strchr(line, '-') < strchr(line, ' ')) {
            inside = at >= low && at < high;
            continue;
        }
        if (inside && strncmp(line, "VmFlags:", 8) == 0) {
            flags = line + 8;
            break;
        }
    }
    fclose(maps);
    return flags;
}

}  // namespace

// A block of its own offers its whole 2 MiB pages for huge pages, and only
// those: the tail it was rounded up with stays on 4 KiB pages, so what it
// never writes stays out of memory. Chunks are offered whole.
TEST(KZMLargeAllocate, OffersTheWholeHugePagesOfABlockAndTheChunks)
{
    constexpr size_t kHuge = size_t{2} << 20;
    constexpr size_t kBytes = 4 * kHuge + 300 * 1024;
    auto* block = static_cast<char*>(KZMLargeAllocate(kBytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kHuge, 0u);
    for (const size_t at : {size_t{0}, 4 * kHuge - 1}) {
        const std::string own = MappingFlags(block + at);
        ASSERT_FALSE(own.empty());
        EXPECT_NE(own.find(" hg"), std::string::npos) << at << ":" << own;
    }
    const std::string tail = MappingFlags(block + 4 * kHuge);
    ASSERT_FALSE(tail.empty());
    EXPECT_EQ(tail.find(" hg"), std::string::npos) << tail;
    KZMLargeFree(block);

    void* cut = KZMChunkAllocate(size_t{1} << 20);
    ASSERT_NE(cut, nullptr);
    const std::string chunk = MappingFlags(cut);
    EXPECT_NE(chunk.find(" hg"), std::string::npos) << chunk;
    KZMChunkFree(cut);
}

// KZMalloc takes its blocks over 2 MiB (maps, undo copies) from there too,
// and they stay blocks free() and realloc() take; smaller ones stay malloc's.
TEST(KZMalloc, TakesBlocksOver2MiBOnHugePagesThatFreeTakes)
{
    constexpr size_t kHuge = size_t{2} << 20;
    auto* block = static_cast<char*>(KZMalloc(3 * kHuge));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kHuge, 0u);
    EXPECT_NE(MappingFlags(block + kHuge).find(" hg"), std::string::npos) << MappingFlags(block + kHuge);
    std::memset(block, 7, 3 * kHuge);
    block = static_cast<char*>(realloc(block, 4 * kHuge));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[3 * kHuge - 1], 7);
    free(block);

    auto* small = static_cast<char*>(KZMalloc(kHuge));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(MappingFlags(small).find(" hg"), std::string::npos) << MappingFlags(small);
    free(small);
}

// KZMcalloc's zeros over 2 MiB are offered for huge pages to the end of the
// block, its rounded tail's page too (a 1M-vertex figure's selection, 4 MB,
// is read before it is written, and its pages on 4 KiB pages each cost a
// flush of every processor at their first write); zero, and a block that
// free() takes.
TEST(KZMcalloc, TakesBlocksOver2MiBWhollyOnHugePages)
{
    constexpr size_t kHuge = size_t{2} << 20;
    constexpr size_t kBytes = 2 * kHuge - 100 * 1024;  // under two huge pages
    KZMReleaseKeptBlocks();
    auto* block = static_cast<unsigned char*>(KZMcalloc(kBytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kHuge, 0u);
    for (const size_t at : {size_t{0}, kHuge, kBytes - 1}) {
        const std::string flags = MappingFlags(block + at);
        ASSERT_FALSE(flags.empty());
        EXPECT_NE(flags.find(" hg"), std::string::npos) << at << ":" << flags;
    }
    EXPECT_EQ(std::count(block, block + kBytes, 0), static_cast<std::ptrdiff_t>(kBytes));
    free(block);
}

namespace {

// Pages of [block, block + bytes) in memory now.
size_t ResidentPages(const void* block, size_t bytes)
{
    std::vector<unsigned char> flags((bytes + 4095) / 4096);
    if (mincore(const_cast<void*>(block), bytes, flags.data()) != 0) return ~size_t{0};
    return static_cast<size_t>(std::count_if(flags.begin(), flags.end(), [](unsigned char flag) { return flag & 1; }));
}

}  // namespace

// Whether `address` lies in the C library's main heap (not in a mapping of
// its own).
bool InTheHeap(const void* address)
{
    FILE* maps = fopen("/proc/self/maps", "r");
    if (!maps) return false;
    const auto at = reinterpret_cast<uintptr_t>(address);
    char line[512];
    bool heap = false;
    while (fgets(line, sizeof line, maps)) {
        unsigned long low = 0, high = 0;
        if (sscanf(line, "%lx-%lx ", &low, &high) == 2 && at >= low && at < high) {
            heap = strstr(line, "[heap]") != nullptr;
            break;
        }
    }
    fclose(maps);
    return heap;
}

// KZMcalloc's zeros over 2 MiB bring none of a fresh block's pages into
// memory, its rounded tail's neither: they are the system's zeros until
// written (faulting a huge page in takes a fraction of a millisecond, on a
// virtual machine several, on the allocating thread).
TEST(KZMcalloc, LeavesEveryPageOfAFreshBlockOutOfMemory)
{
    constexpr size_t kHuge = size_t{2} << 20;
    KZMReleaseKeptBlocks();
    for (const size_t bytes : {2 * kHuge - 100 * 1024, 2 * kHuge + 1, 3 * kHuge}) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<unsigned char*>(KZMcalloc(bytes));
        ASSERT_NE(block, nullptr);
        // After large blocks were freed (other tests in this process), the C
        // library hands such sizes out of its heap, whose pages may be in
        // memory already.
        if (InTheHeap(block)) {
            free(block);
            GTEST_SKIP() << "a block of the C library's heap, not a fresh mapping";
        }
        const size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
        EXPECT_EQ(ResidentPages(block, rounded), 0u);
        EXPECT_EQ(std::count(block, block + bytes, 0), static_cast<std::ptrdiff_t>(bytes));
        block[bytes - 1] = 1;
        free(block);
    }
}

// A sparse block is zero, whole 4 KiB pages, never offered for huge pages,
// and its pages come into memory only where written; freed, its pages go
// back, and a block taken in its place reads zero again.
TEST(KZMSparseAllocate, GivesZerosThatTakeOnlyTheWrittenPages)
{
    EXPECT_EQ(KZMSparseAllocate(0), nullptr);
    struct Case {
        size_t bytes;
        size_t pageBytes;
    };
    for (const Case c : {Case{1, 4096}, Case{4096, 4096}, Case{4097, 8192}, Case{size_t{9} << 20, size_t{9} << 20}}) {
        SCOPED_TRACE(c.bytes);
        auto* block = static_cast<unsigned char*>(KZMSparseAllocate(c.bytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 4096, 0u);
        EXPECT_EQ(KZMSparseBlockBytes(block), c.pageBytes);
        EXPECT_EQ(KZMChunkBlockBytes(block), 0u);
        EXPECT_EQ(ResidentPages(block, c.bytes), 0u);
        EXPECT_NE(MappingFlags(block).find(" nh"), std::string::npos) << MappingFlags(block);
        // One byte in the middle brings in its page alone.
        block[c.bytes / 2] = 9;
        EXPECT_EQ(ResidentPages(block, c.bytes), 1u);
        EXPECT_EQ(std::count(block, block + c.bytes, 0), static_cast<std::ptrdiff_t>(c.bytes - 1));
        EXPECT_TRUE(KZMSparseFree(block));
        EXPECT_EQ(KZMSparseBlockBytes(block), 0u);
        // The lowest run that fits is taken: the freed one, now zero again.
        auto* again = static_cast<unsigned char*>(KZMSparseAllocate(c.bytes));
        ASSERT_EQ(again, block);
        EXPECT_EQ(again[c.bytes / 2], 0);
        KZMfree(again);
        EXPECT_EQ(KZMSparseBlockBytes(again), 0u);
    }
    void* plain = malloc(100000);
    EXPECT_FALSE(KZMSparseFree(plain));
    EXPECT_FALSE(KZMSparseFree(nullptr));
    EXPECT_EQ(KZMSparseBlockBytes(plain), 0u);
    free(plain);
}

// Freed runs join their free neighbours, so a block as large as three freed
// side by side fits where they were; KZMrealloc moves a sparse block's bytes
// to a KZMalloc block and gives its pages back.
TEST(KZMSparseAllocate, FreedRunsJoinAndReallocMovesTheBytes)
{
    constexpr size_t kBytes = size_t{1} << 20;
    char* blocks[3];
    for (char*& block : blocks) {
        block = static_cast<char*>(KZMSparseAllocate(kBytes));
        ASSERT_NE(block, nullptr);
    }
    ASSERT_EQ(blocks[1], blocks[0] + kBytes);
    ASSERT_EQ(blocks[2], blocks[1] + kBytes);
    // Freed out of order: the middle run joins the one before and the one after.
    KZMfree(blocks[0]);
    KZMfree(blocks[2]);
    KZMfree(blocks[1]);
    char* whole = static_cast<char*>(KZMSparseAllocate(3 * kBytes));
    EXPECT_EQ(whole, blocks[0]);
    std::memset(whole, 5, 3 * kBytes);
    char* moved = static_cast<char*>(KZMrealloc(whole, 3 * kBytes, 4 * kBytes));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(KZMSparseBlockBytes(whole), 0u);
    EXPECT_EQ(KZMSparseBlockBytes(moved), 0u);
    EXPECT_EQ(std::count(moved, moved + 3 * kBytes, 5), static_cast<std::ptrdiff_t>(3 * kBytes));
    KZMfree(moved);
}

// Populating brings in exactly the pages a range lies on, keeps what they
// hold, and leaves ranges outside the block and other blocks alone.
TEST(KZMSparsePopulate, BringsInThePagesOfTheRangeAndKeepsTheirBytes)
{
    constexpr size_t kBytes = 64 * 4096;
    auto* block = static_cast<unsigned char*>(KZMSparseAllocate(kBytes));
    ASSERT_NE(block, nullptr);
    block[10 * 4096 + 5] = 7;
    KZMSparsePopulate(block, 10 * 4096 + 100, 3 * 4096);  // pages 10 to 13
    if (ResidentPages(block, kBytes) == 1) {
        KZMfree(block);
        GTEST_SKIP() << "this kernel does not populate on request";
    }
    EXPECT_EQ(ResidentPages(block, kBytes), 4u);
    EXPECT_EQ(ResidentPages(block + 10 * 4096, 4 * 4096), 4u);
    EXPECT_EQ(block[10 * 4096 + 5], 7);
    KZMSparsePopulate(block, kBytes - 10, 20);  // past the end
    KZMSparsePopulate(block + 4096, 0, 4096);   // not a block's start
    EXPECT_EQ(ResidentPages(block, kBytes), 4u);
    // (Reading every byte maps the pages of zeros: counted last.)
    EXPECT_EQ(std::count(block, block + kBytes, 0), static_cast<std::ptrdiff_t>(kBytes - 1));
    KZMfree(block);
}
