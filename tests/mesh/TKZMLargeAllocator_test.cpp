#include "mesh/TKZMLargeAllocator.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kPage = 4096;

// How many of the `pages` pages from `start` are mapped.
size_t MappedPages(const unsigned char* start, size_t pages)
{
    std::vector<unsigned char> mapped(pages);
    if (mincore(const_cast<unsigned char*>(start), pages * kPage, mapped.data()) != 0) return 0;
    size_t count = 0;
    for (unsigned char page : mapped) count += page & 1;
    return count;
}

// A fresh anonymous mapping, unmapped on destruction.
struct FreshMapping {
    explicit FreshMapping(size_t pages) : bytes(pages * kPage)
    {
        void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        start = block == MAP_FAILED ? nullptr : static_cast<unsigned char*>(block);
    }
    ~FreshMapping()
    {
        if (start) munmap(start, bytes);
    }
    size_t bytes;
    unsigned char* start = nullptr;
};

}  // namespace

TEST(TKZMLargeAllocator, PrefaultMapsFreshPagesAndKeepsWhatBlocksHold)
{
    {
        FreshMapping probe(1);
        if (!probe.start || madvise(probe.start, kPage, 23 /* MADV_POPULATE_WRITE */) != 0)
            GTEST_SKIP() << "the kernel cannot map pages ahead (Linux 5.14 and later can)";
    }
    {
        SCOPED_TRACE("a fresh block of 64 pages is mapped whole, and reads as zeros");
        FreshMapping fresh(64);
        ASSERT_NE(fresh.start, nullptr);
        ASSERT_EQ(MappedPages(fresh.start, 64), 0u);
        TKZMPrefault(fresh.start, fresh.bytes);
        EXPECT_EQ(MappedPages(fresh.start, 64), 64u);
        for (size_t i = 0; i < fresh.bytes; i += 512) ASSERT_EQ(fresh.start[i], 0) << i;
    }
    {
        SCOPED_TRACE("a block in use keeps its bytes");
        FreshMapping used(32);
        ASSERT_NE(used.start, nullptr);
        for (size_t i = 0; i < used.bytes; ++i) used.start[i] = static_cast<unsigned char>(i * 7 + 3);
        TKZMPrefault(used.start, used.bytes);
        for (size_t i = 0; i < used.bytes; ++i) ASSERT_EQ(used.start[i], static_cast<unsigned char>(i * 7 + 3)) << i;
    }
    {
        SCOPED_TRACE("blocks under 64 KiB are left alone");
        FreshMapping small(15);
        ASSERT_NE(small.start, nullptr);
        TKZMPrefault(small.start, small.bytes);
        EXPECT_EQ(MappedPages(small.start, 15), 0u);
    }
    {
        SCOPED_TRACE("only whole pages inside the block: the pages it shares with its neighbours stay as they were");
        FreshMapping around(40);
        ASSERT_NE(around.start, nullptr);
        TKZMPrefault(around.start + 100, 38 * kPage);
        EXPECT_EQ(MappedPages(around.start, 1), 0u);
        EXPECT_EQ(MappedPages(around.start + kPage, 37), 37u);
        EXPECT_EQ(MappedPages(around.start + 38 * kPage, 2), 0u);
    }
    TKZMPrefault(nullptr, size_t{1} << 20);  // nothing to do
}

TEST(TKZMLargeAllocator, BlocksOfEverySizeHoldWhatIsWritten)
{
    for (size_t bytes : {size_t{1}, size_t{4095}, size_t{65536}, size_t{300000}, size_t{2} << 20, size_t{5} << 20}) {
        SCOPED_TRACE(bytes);
        auto* block = static_cast<unsigned char*>(TKZMLargeAllocate(bytes));
        ASSERT_NE(block, nullptr);
        if (bytes >= (size_t{2} << 20)) EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (size_t{2} << 20), 0u);
        for (size_t i = 0; i < bytes; ++i) block[i] = static_cast<unsigned char>(i % 251);
        for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(block[i], static_cast<unsigned char>(i % 251)) << i;
        TKZMLargeFree(block);
    }
}
