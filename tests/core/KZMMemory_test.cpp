#include "core/KZMErrors.h"
#include "core/KZMMemory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/KZMLargeBlocks.h"
#include "core/KZMTimer.h"
#include "core/TOS.h"
#include "support/FreedHeapRun.h"
#include "support/ScriptedOS.h"
#include "support/TempFolder.h"
#include "core/KZMCoreHooks.h"

namespace {

float fakeNow = 0;
float FakeClock() { return fakeNow += 0.01f; }  // every reading advances 10 ms
void* FailingAllocator(size_t) { return nullptr; }
int allocatorCalls = 0;
void* CountingAllocator(size_t size)
{
    ++allocatorCalls;
    return allocatorCalls >= 3 ? malloc(size) : nullptr;
}

TEST(KZMalloc, ZeroSizeDoesNotAllocateOrPushMaps)
{
    int pushes = 0;
    KZMAssignOnMemoryShortage([&] { ++pushes; });
    allocatorCalls = 0;
    KZMSetAllocator(CountingAllocator);
    EXPECT_EQ(KZMalloc(0), nullptr);
    EXPECT_EQ(allocatorCalls, 0);
    EXPECT_EQ(pushes, 0);
    KZMSetAllocator(nullptr);
    KZMAssignOnMemoryShortage(nullptr);
}

TEST(KZMalloc, RetriesAfterPushingMapsUntilMemoryComes)
{
    int pushes = 0;
    KZMAssignOnMemoryShortage([&] { ++pushes; });
    allocatorCalls = 0;
    KZMSetAllocator(CountingAllocator);
    void* block = KZMalloc(64);
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(allocatorCalls, 3);
    EXPECT_EQ(pushes, 2);
    KZMfree(block);
    KZMSetAllocator(nullptr);
    KZMAssignOnMemoryShortage(nullptr);
}

TEST(KZMalloc, GivesUpAfterFiveSecondsWithOneLastPush)
{
    KZMSetTimeSource(FakeClock);
    int pushes = 0;
    KZMAssignOnMemoryShortage([&] { ++pushes; });
    KZMSetAllocator(FailingAllocator);
    EXPECT_EQ(KZMalloc(64), nullptr);
    // One push per attempt (about 500 attempts at 10 ms per reading) plus one at the end.
    EXPECT_GT(pushes, 400);
    EXPECT_LT(pushes, 600);
    KZMSetAllocator(nullptr);
    KZMAssignOnMemoryShortage(nullptr);
    KZMSetTimeSource(nullptr);
}

int recordedCalls = 0;
void* RecordingAllocator(size_t size)
{
    ++recordedCalls;
    return malloc(size);
}

TEST(KZMfree, KeepsLargeBlocksForTheNextRequestOfAboutTheirSize)
{
    KZMReleaseKeptBlocks();
    void* large = KZMalloc(size_t{4} << 20);
    ASSERT_NE(large, nullptr);
    KZMfree(large);
    // A much smaller array does not hold on to it; one of about its size takes it.
    void* smaller = KZMalloc(size_t{256} << 10);
    EXPECT_NE(smaller, large);
    EXPECT_EQ(KZMalloc((size_t{4} << 20) - 1000), large);
    KZMfree(smaller);
    KZMfree(large);
    // A test's allocator sees every request, kept blocks or not.
    recordedCalls = 0;
    KZMSetAllocator(RecordingAllocator);
    void* asked = KZMalloc(size_t{4} << 20);
    EXPECT_EQ(recordedCalls, 1);
    EXPECT_NE(asked, large);
    KZMSetAllocator(nullptr);
    KZMfree(asked);
    KZMReleaseKeptBlocks();
}

TEST(KZMcalloc, GivesZerosFreshOrKept)
{
    KZMReleaseKeptBlocks();
    const size_t size = size_t{1} << 20;
    auto* block = static_cast<unsigned char*>(KZMcalloc(size));
    ASSERT_NE(block, nullptr);
    memset(block, 0xAB, size);
    KZMfree(block);
    // The kept block comes back cleared.
    auto* again = static_cast<unsigned char*>(KZMcalloc(size - 100));
    ASSERT_EQ(again, block);
    for (size_t i = 0; i < size - 100; i += 4093) ASSERT_EQ(again[i], 0) << i;
    EXPECT_EQ(again[size - 101], 0);
    KZMfree(again);
    // A block from the C library's heap, written before: cleared too.
    KZMReleaseKeptBlocks();
    for (const size_t heapSize : {size_t{300} << 10, size_t{3} << 20}) {
        auto* dirty = static_cast<unsigned char*>(malloc(heapSize));
        memset(dirty, 0xAB, heapSize);
        free(dirty);
        auto* zeroed = static_cast<unsigned char*>(KZMcalloc(heapSize));
        ASSERT_NE(zeroed, nullptr);
        for (size_t i = 0; i < heapSize; i += 4093) ASSERT_EQ(zeroed[i], 0) << i;
        EXPECT_EQ(zeroed[heapSize - 1], 0);
        free(zeroed);
    }
    auto* small = static_cast<unsigned char*>(KZMcalloc(100));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(small[i], 0);
    KZMfree(small);
    EXPECT_EQ(KZMcalloc(0), nullptr);
    KZMReleaseKeptBlocks();
}

// Which pages of [block, block + bytes) are in memory, one flag per page.
std::vector<bool> ResidentPages(void* block, size_t bytes)
{
    std::vector<unsigned char> flags(bytes / static_cast<size_t>(sysconf(_SC_PAGESIZE)));
    EXPECT_EQ(mincore(block, bytes, flags.data()), 0);
    std::vector<bool> resident;
    for (unsigned char flag : flags) resident.push_back(flag & 1);
    return resident;
}

// `count` fresh pages of the system's, none in memory yet; unmapped at the end.
struct FreshPages {
    explicit FreshPages(size_t count)
        : bytes(count * page),
          mapped(mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))
    {
    }
    ~FreshPages()
    {
        if (mapped != MAP_FAILED) munmap(mapped, bytes);
    }
    FreshPages(const FreshPages&) = delete;
    FreshPages& operator=(const FreshPages&) = delete;
    unsigned char* Base() const { return static_cast<unsigned char*>(mapped); }

    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t bytes;
    void* const mapped;
};

TEST(KZMPopulate, MapsTheWholePagesInsideABlockAndNothingOutside)
{
    // With a guard page on each side.
    const FreshPages fresh(64);
    ASSERT_NE(fresh.mapped, MAP_FAILED);
    const size_t page = fresh.page, bytes = fresh.bytes;
    unsigned char* base = fresh.Base();
    ASSERT_EQ(ResidentPages(base, bytes), std::vector<bool>(64, false));

    // Under 64 KiB: left alone.
    EXPECT_FALSE(KZMPopulate(base + page, 15 * page));
    EXPECT_FALSE(KZMPopulate(nullptr, bytes));
    EXPECT_EQ(ResidentPages(base, bytes), std::vector<bool>(64, false));

    // A block from 100 bytes into page 1 to 100 bytes before the end of page
    // 61: pages 2 to 60 are wholly inside; the partial pages at its ends are
    // not touched.
    if (!KZMPopulate(base + page + 100, 61 * page - 200)) GTEST_SKIP() << "this kernel does not map pages on request";
    std::vector<bool> expected(64, false);
    for (int p = 2; p <= 60; ++p) expected[static_cast<size_t>(p)] = true;
    EXPECT_EQ(ResidentPages(base, bytes), expected);
    // Mapped for writing, as zeros.
    for (size_t i = 2 * page; i < 61 * page; i += 997) ASSERT_EQ(base[i], 0) << i;
}

TEST(KZMZeroPages, ClearsPagesInMemoryAndLeavesTheOthersOut)
{
    const FreshPages fresh(16);
    ASSERT_NE(fresh.mapped, MAP_FAILED);
    const size_t page = fresh.page, bytes = fresh.bytes;
    unsigned char* base = fresh.Base();
    memset(base, 0xAB, bytes);
    // Pages 4 to 7 given back, as the heap's free pages are after File > New.
    ASSERT_EQ(madvise(base + 4 * page, 4 * page, MADV_DONTNEED), 0);

    // From 100 bytes into page 0 to 100 bytes before the end of page 15.
    EXPECT_EQ(KZMZeroPages(base + 100, bytes - 200), base + 100);
    // The given-back pages are still out of memory (looked at before any
    // read maps them); the others, the partial end pages among them, were
    // written.
    std::vector<bool> expected(16, true);
    for (int p = 4; p <= 7; ++p) expected[static_cast<size_t>(p)] = false;
    EXPECT_EQ(ResidentPages(base, bytes), expected);
    for (size_t i = 0; i < 100; ++i) ASSERT_EQ(base[i], 0xAB) << i;
    for (size_t i = 100; i < bytes - 100; ++i) ASSERT_EQ(base[i], 0) << i;
    for (size_t i = bytes - 100; i < bytes; ++i) ASSERT_EQ(base[i], 0xAB) << i;

    // A block within one page is cleared as it is.
    memset(base, 0xCD, page);
    KZMZeroPages(base + 10, 50);
    EXPECT_EQ(base[9], 0xCD);
    for (size_t i = 10; i < 60; ++i) ASSERT_EQ(base[i], 0) << i;
    EXPECT_EQ(base[60], 0xCD);
}

TEST(KZMfree, KeepsAtMost64MegabytesTheOldestGoingFirst)
{
    KZMReleaseKeptBlocks();
    const size_t size = size_t{30} << 20;
    void* blocks[3];
    for (void*& block : blocks) block = KZMalloc(size);
    for (void* block : blocks) KZMfree(block);
    // Three would pass 64 MiB: the first went back, the other two serve.
    void* again[2] = {KZMalloc(size), KZMalloc(size)};
    for (void* block : again) EXPECT_TRUE(block == blocks[1] || block == blocks[2]);
    EXPECT_NE(again[0], again[1]);
    for (void* block : again) free(block);  // kept blocks are plain malloc blocks
    KZMReleaseKeptBlocks();
}

TEST(KZMrealloc, KeepsTheLeadingBytesOrFrees)
{
    auto* block = static_cast<unsigned char*>(KZMalloc(100));
    for (int i = 0; i < 100; ++i) block[i] = static_cast<unsigned char>(i);
    auto* smaller = static_cast<unsigned char*>(KZMrealloc(block, 100, 40));
    ASSERT_NE(smaller, nullptr);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(smaller[i], i);
    EXPECT_EQ(KZMrealloc(smaller, 40, 0), nullptr);
}

// A block cut from a huge-page chunk is no malloc block (vertex maps hand
// theirs to the pager, which frees with KZMfree). KZMfree must give its
// pages back to the chunk: free() would abort on it, or take the whole chunk
// for a chunk's first block, and keeping it would hand it out again as a
// KZMalloc block. Enough blocks that some start a chunk and others do not.
TEST(KZMfree, GivesBlocksCutFromChunksBackToTheirChunk)
{
    KZMReleaseKeptBlocks();
    constexpr size_t kBytes = 200000;  // 49 pages: ten to a chunk
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 25; ++i) {
        blocks.push_back(static_cast<unsigned char*>(KZMChunkAllocate(kBytes)));
        ASSERT_NE(blocks.back(), nullptr);
        ASSERT_EQ(KZMChunkBlockBytes(blocks.back()), 49u * 4096);
        memset(blocks.back(), i + 1, kBytes);
    }
    const auto startsAChunk = [](unsigned char* block) { return reinterpret_cast<uintptr_t>(block) % (2 << 20) == 0; };
    ASSERT_TRUE(std::any_of(blocks.begin(), blocks.end(), startsAChunk));
    ASSERT_FALSE(std::all_of(blocks.begin(), blocks.end(), startsAChunk));
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        // The others are untouched by the blocks given back before them.
        EXPECT_EQ(blocks[i][0], i + 1);
        EXPECT_EQ(blocks[i][kBytes - 1], i + 1);
        KZMfree(blocks[i], kBytes);
        EXPECT_EQ(KZMChunkBlockBytes(blocks[i]), 0u);
    }
    void* fresh = KZMalloc(kBytes);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(KZMChunkBlockBytes(fresh), 0u);
    free(fresh);  // KZMalloc blocks stay plain malloc blocks
    KZMReleaseKeptBlocks();
}

// Nor may KZMrealloc give one to the C library: its leading bytes move to a
// plain malloc block, growing or shrinking, and its pages go back.
TEST(KZMrealloc, MovesBlocksCutFromChunksToMallocBlocks)
{
    KZMReleaseKeptBlocks();
    constexpr size_t kBytes = 200000;
    for (size_t newSize : {size_t{300000}, size_t{70000}, size_t{1000}}) {
        SCOPED_TRACE(newSize);
        auto* block = static_cast<unsigned char*>(KZMChunkAllocate(kBytes));
        ASSERT_NE(block, nullptr);
        for (size_t i = 0; i < kBytes; ++i) block[i] = static_cast<unsigned char>(i % 251);
        auto* moved = static_cast<unsigned char*>(KZMrealloc(block, kBytes, newSize));
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(KZMChunkBlockBytes(block), 0u);
        EXPECT_EQ(KZMChunkBlockBytes(moved), 0u);
        const size_t kept = std::min(kBytes, newSize);
        size_t firstWrong = kept;
        for (size_t i = 0; i < kept && firstWrong == kept; ++i)
            if (moved[i] != i % 251) firstWrong = i;
        EXPECT_EQ(firstWrong, kept);
        free(moved);
    }
    void* block = KZMChunkAllocate(kBytes);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(KZMrealloc(block, kBytes, 0), nullptr);
    EXPECT_EQ(KZMChunkBlockBytes(block), 0u);
    KZMReleaseKeptBlocks();
}

// After a project closes everything the allocators hold for later goes
// back: the kept blocks, the empty chunks set aside, and the free pages in
// the middle of a worker thread's heap, which the C library itself never
// gives back (it trims only a heap's top).
TEST(KZMReturnFreeMemory, GivesBackKeptBlocksEmptyChunksAndFreeHeapPages)
{
    KZMReleaseKeptBlocks();
    void* kept = KZMalloc(size_t{3} << 20);
    ASSERT_NE(kept, nullptr);
    KZMfree(kept);
    EXPECT_GE(KZMKeptBlockBytes(), size_t{3} << 20);
    KZMPrepareChunks(size_t{6} << 20);
    EXPECT_GT(KZMEmptyChunkCount(), 0u);
    // A chunk with a live block stays.
    void* live = KZMChunkAllocate(size_t{100} << 10);
    ASSERT_NE(live, nullptr);
    FreedHeapRun freed;
    if (FreedHeapRun::Meaningful()) {
        EXPECT_GT(freed.ResidentPages(), freed.Pages() * 9 / 10);
    }

    KZMReturnFreeMemory();
    EXPECT_EQ(KZMKeptBlockBytes(), 0u);
    EXPECT_EQ(KZMEmptyChunkCount(), 0u);
    EXPECT_EQ(KZMChunkBlockBytes(live), size_t{25} * 4096) << "the live block's chunk stays";
    if (FreedHeapRun::Meaningful()) {
        EXPECT_LT(freed.ResidentPages(), freed.Pages() / 10);
    }
    KZMfree(live);
    // Emptied now: kept in the list for the next block until memory is returned again.
    EXPECT_EQ(KZMEmptyChunkCount(), 1u);
    KZMReturnFreeMemory();
    EXPECT_EQ(KZMEmptyChunkCount(), 0u);
}

TEST(KZM_fread, ReadsExactlyOrReportsShort)
{
    TempFolder folder;
    const unsigned long size = 3 * 1048576 + 10;
    std::string path = folder.Path("big.bin");
    std::vector<unsigned char> data(size + 100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
    FILE* out = fopen(path.c_str(), "wb");
    fwrite(data.data(), 1, data.size(), out);
    fclose(out);

    std::vector<unsigned char> buffer(size + 200);
    FILE* in = fopen(path.c_str(), "rb");
    EXPECT_EQ(KZM_fread(buffer.data(), 1, size, in), size);
    EXPECT_EQ(memcmp(buffer.data(), data.data(), size), 0);
    fclose(in);

    in = fopen(path.c_str(), "rb");
    EXPECT_EQ(KZM_fread(buffer.data(), 1, size + 105, in), 0u);  // 5 bytes too short
    fclose(in);
    in = fopen(path.c_str(), "rb");
    EXPECT_EQ(KZM_fread(buffer.data(), 0, 5, in), 0u);
    fclose(in);
}

TEST(KZMThrowException, ShowsTheTextUnchangedAndThrowsIt)
{
    ScriptedOS scripted;
    std::vector<std::string> hooked;
    AssignOnThrowException([&](const char* text) { hooked.push_back(text); });
    try {
        KZMThrowException("Cannot read %s", "100%skin.png");
        FAIL() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Cannot read 100%skin.png");
    }
    AssignOnThrowException(nullptr);
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].caption, "Error...");
    EXPECT_EQ(scripted.boxes[0].text, "Cannot read 100%skin.png");
    EXPECT_EQ(hooked, std::vector<std::string>{"Cannot read 100%skin.png"});
}

TEST(KZMThrowException, OnAWorkerTheErrorTravelsBackWithoutBoxes)
{
    ScriptedOS scripted;
    bool hooked = false;
    AssignOnThrowException([&](const char*) { hooked = true; });
    std::exception_ptr carried;
    std::thread worker([&] {
        try {
            KZMThrowException("worker failed");
        } catch (...) {
            carried = std::current_exception();
        }
    });
    worker.join();
    AssignOnThrowException(nullptr);
    EXPECT_FALSE(hooked);
    EXPECT_TRUE(scripted.boxes.empty());
    ASSERT_TRUE(carried);
    EXPECT_THROW(std::rethrow_exception(carried), KZMException);
}

TEST(ProcessException, CatchClausesReportInOrder)
{
    ScriptedOS scripted;
    try {
        throw std::bad_alloc();
    }
    KZM_CATCH_AND_REPORT("ProcessEvents()")
    try {
        throw std::runtime_error("broken file");
    }
    KZM_CATCH_AND_REPORT("Import")
    try {
        throw 42;
    }
    KZM_CATCH_AND_REPORT("Timer")
    ASSERT_EQ(scripted.boxes.size(), 3u);
    EXPECT_EQ(scripted.boxes[0].caption, "Message...");
    EXPECT_EQ(scripted.boxes[0].text, "Bad memory allocation ProcessEvents()");
    EXPECT_EQ(scripted.boxes[1].text, "broken file Import");
    EXPECT_EQ(scripted.boxes[2].text, "Unknown exception, probably and access violation Timer");
}

TEST(KZMFatalError, ExitsWithANonZeroStatus)
{
    EXPECT_EXIT(KZMFatalError("broken %d", 1), testing::ExitedWithCode(1), "broken 1");
}

}  // namespace
