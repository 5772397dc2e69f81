/*
 * Checks the allocator by filling each block with a byte pattern derived from the block and
 * reading it back before the block is freed. Both tests share one file-level allocator, so the
 * second runs on whatever state the first left in it. The first test takes one block at a time at
 * sizes around likely limits; the second keeps many blocks alive and takes and frees them in a
 * repeatable pseudo-random order.
 */
#include "mesh/TKZMLargeAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

TKZMLargeAllocator<unsigned char> blocks;

struct Block {
    unsigned char* start = nullptr;
    size_t bytes = 0;
    unsigned char pattern = 0;
};

// With pattern 7, byte 61 should hold 7 + 61 % 13 = 16; sums above 255 wrap in the cast.
unsigned char Expected(const Block& block, size_t i) { return static_cast<unsigned char>(block.pattern + i % 13); }

// Every 61st byte and the last: enough to see a block written by another.
void Fill(const Block& block)
{
    for (size_t i = 0; i < block.bytes; i += 61) block.start[i] = Expected(block, i);
    if (block.bytes > 0) block.start[block.bytes - 1] = Expected(block, block.bytes - 1);
}

// The first byte that differs from the block's pattern; bytes when none does.
size_t FirstWrong(const Block& block)
{
    // A block of zero bytes skips both checks and returns 0, which equals its size and so counts
    // as correct.
    for (size_t i = 0; i < block.bytes; i += 61)
        if (block.start[i] != Expected(block, i)) return i;
    if (block.bytes > 0 && block.start[block.bytes - 1] != Expected(block, block.bytes - 1)) return block.bytes - 1;
    return block.bytes;
}

}  // namespace

TEST(TKZMLargeAllocator, BlocksOfEverySizeHoldWhatIsWrittenAndAreAligned)
{
    const size_t sizes[] = {0, 1, 4095, 65535, 65536, 65537, 300000, size_t{1} << 20, (size_t{1} << 20) + 1,
                            size_t{2} << 20, size_t{5} << 20};
    for (size_t bytes : sizes) {
        SCOPED_TRACE(bytes);
        Block block{blocks.allocate(bytes), bytes, 7};
        ASSERT_NE(block.start, nullptr);
        const uintptr_t address = reinterpret_cast<uintptr_t>(block.start);
        EXPECT_EQ(address % alignof(std::max_align_t), 0u);
        // The comparison is strict, so of the sizes above only 5 MiB must start on a 2 MiB
        // boundary.
        if (bytes > (size_t{2} << 20)) {
            EXPECT_EQ(address % (size_t{2} << 20), 0u);
        }
        Fill(block);
        EXPECT_EQ(FirstWrong(block), bytes);
        blocks.deallocate(block.start, bytes);
    }
}

// Blocks must never overlap, whatever the order of taking and freeing, the
// freed blocks handed out again among them.
TEST(TKZMLargeAllocator, MixedBlocksNeverOverlapWhileTakenAndFreedInAnyOrder)
{
    std::vector<Block> live;
    uint32_t state = 99;
    // The lowest bit of this generator simply alternates, because multiplier and increment are
    // both odd; callers therefore shift by 8 before taking a remainder.
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    size_t liveBytes = 0, mostLive = 0;
    for (int step = 0; step < 600; ++step) {
        const bool take = live.empty() || (next() >> 8) % 2 == 0 || step < 50;
        if (take) {
            // Sizes run from 16 KiB to one byte below 2116 KiB, so some can exceed 2 MiB.
            const size_t bytes = (size_t{16} << 10) + (next() >> 8) % (size_t{2100} << 10);
            Block block{blocks.allocate(bytes), bytes, static_cast<unsigned char>(step)};
            ASSERT_NE(block.start, nullptr);
            for (const Block& other : live) {
                // The ranges are half-open: blocks that merely touch count as apart.
                const bool apart = block.start + block.bytes <= other.start || other.start + other.bytes <= block.start;
                ASSERT_TRUE(apart) << "step " << step;
            }
            Fill(block);
            live.push_back(block);
            liveBytes += bytes;
            mostLive = std::max(mostLive, liveBytes);
        } else {
            const size_t at = (next() >> 8) % live.size();
            ASSERT_EQ(FirstWrong(live[at]), live[at].bytes) << "step " << step;
            liveBytes -= live[at].bytes;
            blocks.deallocate(live[at].start, live[at].bytes);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    // The 50 forced takes average about 1 MiB each, so a lower peak would mean the test hardly
    // loaded the allocator.
    EXPECT_GT(mostLive, size_t{40} << 20);
    for (const Block& block : live) {
        EXPECT_EQ(FirstWrong(block), block.bytes);
        blocks.deallocate(block.start, block.bytes);
    }
}
