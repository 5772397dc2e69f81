#include "core/KZMErrors.h"
#include "core/memory/KZMMemory.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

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

// Zeros also where the C library hands out a block written before: one of
// KZMcalloc's own, and ones of its heap (under 2 MiB) and mapped (over).
TEST(KZMcalloc, GivesZerosOnReusedMemory)
{
    const size_t size = size_t{1} << 20;
    auto* block = static_cast<unsigned char*>(KZMcalloc(size));
    ASSERT_NE(block, nullptr);
    memset(block, 0xAB, size);
    KZMfree(block);
    auto* again = static_cast<unsigned char*>(KZMcalloc(size - 100));
    ASSERT_NE(again, nullptr);
    for (size_t i = 0; i < size - 100; i += 4093) ASSERT_EQ(again[i], 0) << i;
    EXPECT_EQ(again[size - 101], 0);
    KZMfree(again);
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

// The one rounding of the page requests: the whole pages inside a range.
TEST(KZMWholePages, RoundInToTheWholePagesInside)
{
    struct Case {
        uintptr_t start;
        size_t bytes, page;
        uintptr_t first, end;  // 0, 0: none
    };
    const Case cases[] = {
        {0x10000, 0x3000, 0x1000, 0x10000, 0x13000},  // whole pages
        {0x10001, 0x3000, 0x1000, 0x11000, 0x13000},  // starts inside a page
        {0x10000, 0x2fff, 0x1000, 0x10000, 0x12000},  // ends inside one
        {0x10800, 0x1000, 0x1000, 0, 0},              // no whole page
        {0x10000, 0, 0x1000, 0, 0},                   // nothing
        {0x200000 - 1, 0x400001, 0x200000, 0x200000, 0x600000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        const KZMPageSpan span = KZMWholePages(reinterpret_cast<void*>(c.start), c.bytes, c.page);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(span.first), c.first);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(span.end), c.end);
        EXPECT_EQ(span.Bytes(), c.end - c.first);
    }
    EXPECT_EQ(KZMWholePages(nullptr, 0x10000).Bytes(), 0u);
    EXPECT_EQ(KZMPageSize(), static_cast<size_t>(sysconf(_SC_PAGESIZE)));
}

TEST(KZMGiveBackPages, GivesBackTheWholePagesInsideAndTheyReadZero)
{
    const FreshPages fresh(8);
    ASSERT_NE(fresh.mapped, MAP_FAILED);
    const size_t page = fresh.page, bytes = fresh.bytes;
    unsigned char* base = fresh.Base();
    memset(base, 0xAB, bytes);
    // From 100 bytes into page 1 to the end of page 5: pages 2 to 5 go.
    EXPECT_TRUE(KZMGiveBackPages(base + page + 100, 5 * page - 100));
    EXPECT_EQ(ResidentPages(base, bytes), (std::vector<bool>{true, true, false, false, false, false, true, true}));
    for (size_t i = 0; i < bytes; i += 509) {
        const bool gone = i >= 2 * page && i < 6 * page;
        ASSERT_EQ(base[i], gone ? 0 : 0xAB) << i;
    }
    EXPECT_FALSE(KZMGiveBackPages(base + 10, page)) << "no whole page inside";
    EXPECT_EQ(base[10], 0xAB);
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

constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

// Over 2 MiB a block of its own, aligned to 2 MiB, whose whole 2 MiB pages
// are offered for huge pages and its tail is not; free() and realloc() take
// it. A map of 2 MiB or less stays the C library's, on 4 KiB pages.
TEST(KZMalloc, BlocksOver2MiBAreAlignedOnHugePagesAndPlainBlocks)
{
    constexpr size_t kBytes = 3 * kHugePage + 300 * 1024;
    for (const bool zeros : {false, true}) {
        SCOPED_TRACE(zeros ? "KZMcalloc" : "KZMalloc");
        auto* block = static_cast<char*>(zeros ? KZMcalloc(kBytes) : KZMalloc(kBytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kHugePage, 0u);
        for (const size_t at : {size_t{0}, 3 * kHugePage - 1}) {
            const std::string flags = MappingFlags(block + at);
            ASSERT_FALSE(flags.empty());
            EXPECT_NE(flags.find(" hg"), std::string::npos) << at << ":" << flags;
        }
        EXPECT_EQ(MappingFlags(block + 3 * kHugePage).find(" hg"), std::string::npos) << "the tail";
        if (zeros) {
            EXPECT_EQ(std::count(block, block + kBytes, 0), static_cast<std::ptrdiff_t>(kBytes));
        }
        std::memset(block, 7, kBytes);
        block = static_cast<char*>(realloc(block, 4 * kHugePage));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block[kBytes - 1], 7);
        free(block);
    }
    auto* small = static_cast<char*>(KZMalloc(kHugePage));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(MappingFlags(small).find(" hg"), std::string::npos) << MappingFlags(small);
    free(small);
}

// Zeros for sparse writes (a morph's deltas) stay on 4 KiB pages, also where
// the C library hands out room that huge pages were offered for before;
// zero, and a plain block.
TEST(KZMcallocSparse, ZerosNeverOfferedForHugePages)
{
    for (const size_t bytes : {size_t{100}, size_t{300} << 10, 3 * kHugePage}) {
        SCOPED_TRACE(bytes);
        void* dirty = KZMalloc(bytes);
        ASSERT_NE(dirty, nullptr);
        memset(dirty, 0xA5, bytes);
        KZMfree(dirty);
        auto* block = static_cast<unsigned char*>(KZMcallocSparse(bytes));
        ASSERT_NE(block, nullptr);
        if (bytes >= size_t{64} << 10) {
            const std::string flags = MappingFlags(block + bytes / 2);
            EXPECT_EQ(flags.find(" hg"), std::string::npos) << flags;
            EXPECT_NE(flags.find(" nh"), std::string::npos) << flags;
        }
        EXPECT_EQ(std::count(block, block + bytes, 0), static_cast<std::ptrdiff_t>(bytes));
        free(block);
    }
    EXPECT_EQ(KZMcallocSparse(0), nullptr);
}

// KZMcalloc's zeros over 2 MiB bring none of a fresh block's pages into
// memory: they are the system's zeros until written (faulting a huge page
// in takes a fraction of a millisecond, on a virtual machine several, on
// the allocating thread). Which pages are in memory is the sanitizer's
// business in its builds (its allocator writes a block's first bytes), and
// the C library's for a block it hands out of its heap.
TEST(KZMcalloc, LeavesEveryPageOfAFreshBlockOutOfMemory)
{
    if (KZMSanitizedBuild) GTEST_SKIP() << "the sanitizer's allocator decides which pages are in memory";
    for (const size_t bytes : {2 * kHugePage + 1, 3 * kHugePage + 5000}) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<unsigned char*>(KZMcalloc(bytes));
        ASSERT_NE(block, nullptr);
        const std::vector<bool> resident = ResidentPages(block, bytes & ~(KZMPageSize() - 1));
        if (std::count(resident.begin(), resident.end(), true) > 0 && !FreedHeapRun::Meaningful()) {
            free(block);
            GTEST_SKIP() << "the C library's heap handed out pages that are in memory";
        }
        EXPECT_EQ(std::count(resident.begin(), resident.end(), true), 0);
        EXPECT_EQ(std::count(block, block + bytes, 0), static_cast<std::ptrdiff_t>(bytes));
        free(block);
    }
}

// An import frees arrays of up to tens of MiB and the next one takes them
// again: every request from 2 MiB on is a mapping of its own each time, not
// only the first time, so that what New Project frees goes back to the
// system. (Left alone, the C library raises its threshold to each large
// block it unmaps and serves the next round from its heap, which keeps the
// pages.) Plain malloc blocks too: the threshold holds for the whole program.
TEST(KZMMemory, LargeBlocksAreMappingsOfTheirOwnRoundAfterRound)
{
    if (!FreedHeapRun::Meaningful()) GTEST_SKIP() << "a sanitizer's allocator places the blocks";
    struct Request {
        const char* name;
        void* (*ask)(size_t);
    };
    const Request requests[] = {
        {"KZMalloc", [](size_t bytes) { return KZMalloc(bytes); }},
        {"KZMcalloc", [](size_t bytes) { return KZMcalloc(bytes); }},
        {"KZMcallocSparse", [](size_t bytes) { return KZMcallocSparse(bytes); }},
        {"malloc", [](size_t bytes) { return malloc(bytes); }},
    };
    const size_t sizes[] = {size_t{3} << 20, size_t{30} << 20, (size_t{2} << 20) + 1, size_t{12} << 20, size_t{2} << 20};
    const struct mallinfo2 start = mallinfo2();
    for (int round = 0; round < 3; ++round)
        for (const Request& request : requests) {
            SCOPED_TRACE(testing::Message() << request.name << ", round " << round);
            std::vector<void*> blocks;
            size_t bytes = 0;
            for (const size_t size : sizes) {
                blocks.push_back(request.ask(size));
                ASSERT_NE(blocks.back(), nullptr);
                memset(blocks.back(), 0x3C, size);
                bytes += size;
            }
            // A block may still come from a free run the heaps had already
            // (other tests leave some): never from room they grow for it.
            const struct mallinfo2 held = mallinfo2();
            EXPECT_LT(held.arena, start.arena + (size_t{1} << 20)) << "the heaps did not grow";
            EXPECT_GE(held.hblkhd + start.fordblks, start.hblkhd + bytes) << "mapped on their own";
            for (void* block : blocks) free(block);
            const struct mallinfo2 freed = mallinfo2();
            EXPECT_LT(freed.hblkhd, start.hblkhd + (size_t{1} << 20)) << "unmapped";
            EXPECT_LT(freed.fordblks, start.fordblks + (size_t{1} << 20)) << "nothing kept free in the heaps";
        }
}

// Every request has the one failure rule: it retries after pushing the maps
// out until memory comes, and gives up with null after 5 s.
TEST(KZMMemory, EveryRequestRetriesThenGivesUp)
{
    struct Request {
        const char* name;
        std::function<void*()> ask;
    };
    void* held = malloc(16);
    const Request requests[] = {
        {"KZMalloc", [] { return KZMalloc(size_t{3} << 20); }},
        {"KZMcalloc", [] { return KZMcalloc(size_t{3} << 20); }},
        {"KZMcallocSparse", [] { return KZMcallocSparse(size_t{300} << 10); }},
        {"KZMrealloc", [&] { return KZMrealloc(nullptr, 0, size_t{100} << 10); }},
    };
    for (const Request& request : requests) {
        SCOPED_TRACE(request.name);
        int pushes = 0;
        KZMAssignOnMemoryShortage([&] { ++pushes; });
        allocatorCalls = 0;
        KZMSetAllocator(CountingAllocator);
        void* block = request.ask();
        EXPECT_NE(block, nullptr);
        EXPECT_EQ(allocatorCalls, 3);
        EXPECT_EQ(pushes, 2);
        free(block);
        KZMSetTimeSource(FakeClock);
        KZMSetAllocator(FailingAllocator);
        pushes = 0;
        EXPECT_EQ(request.ask(), nullptr);
        EXPECT_GT(pushes, 400);
        KZMSetTimeSource(nullptr);
        KZMSetAllocator(nullptr);
        KZMAssignOnMemoryShortage(nullptr);
    }
    free(held);
}

// The address sanitizer sees every block, the large ones too: a use after
// KZMfree and a write past the end are reported, and KZMPoison marks a
// block (the pools that use it are tested through their own blocks: the
// octree's slabs, the polygon points' chunks, Quick Render's fragments).
TEST(KZMMemory, TheAddressSanitizerSeesLargeBlocks)
{
    if (!KZMSanitizedBuild) GTEST_SKIP() << "only an address-sanitizer build reports these";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr size_t kBytes = size_t{3} << 20;
    EXPECT_DEATH(
        {
            auto* block = static_cast<volatile char*>(KZMalloc(kBytes));
            KZMfree(const_cast<char*>(block));
            block[100] = 1;
        },
        "heap-use-after-free");
    EXPECT_DEATH(
        {
            auto* block = static_cast<volatile char*>(KZMcalloc(kBytes));
            block[kBytes + 10] = 1;
        },
        "heap-buffer-overflow");
    EXPECT_DEATH(
        {
            auto* block = static_cast<volatile char*>(KZMalloc(size_t{128} << 10));
            KZMfree(const_cast<char*>(block));
            block[0] = 1;
        },
        "heap-use-after-free");
    EXPECT_DEATH(
        {
            auto* pool = static_cast<char*>(malloc(64));
            KZMPoison(pool, 64);
            static_cast<volatile char*>(pool)[8] = 1;
        },
        "use-after-poison");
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

// After a project closes the free pages in the middle of a worker thread's
// heap go back, which the C library itself never gives back (it trims only
// a heap's top).
TEST(KZMReturnFreeMemory, GivesBackFreeHeapPages)
{
    if (!FreedHeapRun::Meaningful()) GTEST_SKIP() << "a sanitizer's allocator keeps freed blocks aside";
    FreedHeapRun freed;
    EXPECT_GT(freed.ResidentPages(), freed.Pages() * 9 / 10);
    KZMReturnFreeMemory();
    EXPECT_LT(freed.ResidentPages(), freed.Pages() / 10);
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
