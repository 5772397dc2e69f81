/*
 * Checks an image map without an OpenGL context: its size rules, paging of pixels to disk,
 * editing, file import and export, and the texture and thumbnail pixels it prepares in memory. The
 * fixture starts the pager before each test and collects warnings, so a refused operation can be
 * checked by its return value, its message and the unchanged map. Expected pixels come from worked
 * numbers, from a repeatable byte pattern, or from calling the resampling functions directly.
 * Reading pixels through the map also pages them in and marks it as in use, so the paging tests
 * must release it again before they expect a page-out.
 */
#include "mesh/TKZMImageMap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/memory/KZMMemory.h"
#include "core/KZMTimer.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_Texture.h"
#include "mesh/KZMImageLoader.h"
#include "support/ScopedPool.h"
#include "support/TempFolder.h"
#include "core/KZMCoreHooks.h"
#include "support/TestHash.h"

namespace {

using Pixels = std::vector<unsigned char>;

// A constant answer keeps the pager's view of free memory the same on every machine.
float PlentyOfMemory() { return 0.5f; }

// Counts the change notifications and lets tests hold the lock.
struct Map : TKZMImageMap {
    // Tests compare this count before and after an operation, since some edits must notify exactly
    // once and others not at all.
    int wholeChanges = 0;
    void OnWholeMapChanged() override
    {
        ++wholeChanges;
        // The base version must still run, because the map's own reaction to a change, such as
        // marking the thumbnail out of date, happens there.
        TKZMImageMap::OnWholeMapChanged();
    }
    using TKZMImageMap::lock;
    // Goes through GetPixels, so calling it on a paged-out map brings the pixels back and marks
    // the map as in use.
    Pixels Bytes() { return Pixels(GetPixels(), GetPixels() + GetByteCount()); }
    // Writes straight into the buffer and sends no change notification. The sizes must match
    // exactly; a failed ASSERT leaves only this helper, not the calling test.
    void Fill(const Pixels& bytes)
    {
        ASSERT_EQ(bytes.size(), GetByteCount());
        memcpy(GetPixels(), bytes.data(), bytes.size());
    }
};

// Gives repeatable bytes that depend on the position. With seed 0, byte 0 is 0, byte 1 is 37 and
// byte 7 is 7 x 37 + 7 / 7 = 260, which wraps to 4. The i / 7 term keeps the sequence from simply
// repeating every 256 bytes, so shifted rows show up.
Pixels MapPattern(int width, int height, int depth, int seed = 0)
{
    Pixels p(static_cast<size_t>(width) * height * depth);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<unsigned char>((i * 37 + i / 7 + seed * 11) & 0xFF);
    return p;
}

struct ImageMap : testing::Test {
    std::vector<std::string> warnings;
    // The texture size limit is global and one test lowers it; TearDown puts this value back even
    // when that test stops early.
    int32_t savedLimit = TVX_MAX_TEXTURE_SIZE;

    void SetUp() override
    {
        // The memory source is set before the pager starts, so the pager has it from its first
        // moment.
        KZMVirtualMemory_SetFreeRamSource(PlentyOfMemory);
        ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
        // The handler captures the fixture, so it must not outlive it; TearDown removes it first.
        OS.AssignOnWarningMessage([this](const char* text) { warnings.push_back(text); });
    }
    void TearDown() override
    {
        OS.AssignOnWarningMessage(nullptr);
        KZMVirtualMemory_Cleanup();
        KZMVirtualMemory_SetFreeRamSource(nullptr);
        TVX_MAX_TEXTURE_SIZE = savedLimit;
    }
    // Tests compare this count with an earlier reading, to see that a page-out adds one block and
    // that its block is released afterwards.
    static size_t StoredBlocks() { return KZMVirtualMemory_GetReport().storedBlocks; }
};

// --- Sizes -------------------------------------------------------------------------

TEST_F(ImageMap, SizesAreCheckedBeforeAnythingChanges)
{
    struct Case {
        int width, height, depth;
        bool valid;
    };
    // All three values zero is the valid empty map, while a single zero side is refused. 20000 is
    // the last side allowed and 20001 the first one refused; a depth of 2 is refused although 1, 3
    // and 4 pass.
    const Case cases[] = {
        {0, 0, 0, true},      {1, 1, 1, true},         {1, 1, 3, true},      {1, 1, 4, true},
        {1, 1, 2, false},     {1, 1, 0, false},        {20000, 1, 3, true},  {20001, 1, 3, false},
        {1, 20001, 1, false}, {-1, 5, 3, false},       {0, 5, 3, false},     {5, 0, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.depth);
        EXPECT_EQ(TKZMImageMap::IsValidSize(c.width, c.height, c.depth), c.valid);
        Map map;
        ASSERT_TRUE(map.SetDimensions(2, 2, 3));
        // Comparing the buffer address as well as the size shows that a refused call did not free
        // and reallocate the pixels.
        const unsigned char* before = map.GetPixels();
        // Cleared for each case, so the count of one below belongs to this call alone.
        warnings.clear();
        EXPECT_EQ(map.SetDimensions(c.width, c.height, static_cast<char>(c.depth)), c.valid);
        if (!c.valid) {
            EXPECT_EQ(map.GetWidth(), 2);
            EXPECT_EQ(map.GetBytesPerPixel(), 3);
            EXPECT_EQ(map.GetPixels(), before);
            ASSERT_EQ(warnings.size(), 1u);
        }
    }
    // Reads the message of the last case in the table, 5 x 0 x 3. That case has to stay last, or
    // the expected text must change with it.
    EXPECT_EQ(warnings.back(), "A map of 5 x 0 pixels at 3 bytes per pixel is refused: each side must be 1 to 20000 "
                               "pixels and a pixel 1, 3 or 4 bytes");
}

uint64_t lastRequest = 0;
// Stands in for the allocator: notes the size asked for and fails, so no huge block is really
// requested.
void* Refuse(size_t size)
{
    lastRequest = size;
    return nullptr;
}
float fastClockNow = 0;
// Each reading is one second later than the one before, so code waiting for a time to pass gets
// there after a few readings.
float FastClock() { return fastClockNow += 1.0f; }

// The largest map's byte count does not fit 32 bits; the request that reaches
// the allocator is the full 64-bit count, and a refused allocation leaves the
// map as it was.
TEST_F(ImageMap, ByteCountsAre64BitAndFailedAllocationsChangeNothing)
{
    Map map;
    ASSERT_TRUE(map.SetDimensions(3, 2, 4));
    map.Fill(MapPattern(3, 2, 4));
    // Both replacements are global and are taken off again before the map is read, so later
    // allocations work normally.
    KZMSetAllocator(Refuse);
    KZMSetTimeSource(FastClock);  // the allocator's five seconds of retries pass at once
    EXPECT_FALSE(map.SetDimensions(20000, 20000, 4));
    EXPECT_FALSE(map.Resize(20000, 19999, KZMImageMap_Resize_Smooth));
    KZMSetTimeSource(nullptr);
    KZMSetAllocator(nullptr);
    // The last request came from Resize, 1599920000 bytes. SetDimensions asked for 1600000000, so
    // the odd height of 19999 tells the two apart and shows that Resize got as far as the
    // allocator.
    EXPECT_EQ(lastRequest, 20000ull * 19999ull * 4ull);
    EXPECT_EQ(map.GetWidth(), 3);
    EXPECT_EQ(map.Bytes(), MapPattern(3, 2, 4));
    // One warning for each of the two failed calls, in call order.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("(1600000000 bytes)"), std::string::npos) << warnings[0];
}

TEST_F(ImageMap, SameDimensionsKeepThePixelsQuietly)
{
    Map map;
    // A new map owns no buffer, and its thumbnail counts as out of date from the start.
    EXPECT_EQ(map.GetPixels(), nullptr);
    EXPECT_TRUE(map.IsThumbnailOutOfDate());
    ASSERT_TRUE(map.SetDimensions(4, 3, 3));
    EXPECT_EQ(map.wholeChanges, 1);
    map.Fill(MapPattern(4, 3, 3));
    // Asking for the current size succeeds without a notification and without touching the pixels;
    // otherwise a caller that repeats its size would lose its picture.
    EXPECT_TRUE(map.SetDimensions(4, 3, 3));
    EXPECT_EQ(map.wholeChanges, 1);
    EXPECT_EQ(map.Bytes(), MapPattern(4, 3, 3));
    ASSERT_TRUE(map.SetDimensions(4, 3, 1));  // another depth is another size
    // 4 x 3 pixels at one byte each.
    EXPECT_EQ(map.GetByteCount(), 12u);
    EXPECT_EQ(map.wholeChanges, 2);
}

// --- Paging --------------------------------------------------------------------------

TEST_F(ImageMap, PixelsPageOutAndBackUnchanged)
{
    Map map;
    ASSERT_TRUE(map.SetDimensions(64, 32, 4));
    const Pixels pattern = MapPattern(64, 32, 4);
    map.Fill(pattern);
    // Filling went through GetPixels and marked the map as in use, so it is released here before
    // paging.
    map.NoLongerInUse();
    const size_t storedBefore = StoredBlocks();
    map.PushPixelsToVirtualMemory();
    EXPECT_TRUE(map.ArePixelsInVirtualMemory());
    EXPECT_EQ(StoredBlocks(), storedBefore + 1);
    // Until the flush, the block may still sit in the pager's memory. Emptying that memory makes
    // the read below come from disk.
    KZMVirtualMemory_Flush();  // really on disk now
    EXPECT_EQ(KZMVirtualMemory_GetReport().blocksInMemory, 0u);
    EXPECT_FALSE(map.MaybeInUse());
    EXPECT_EQ(map.Bytes(), pattern);  // GetPixels brings them back
    EXPECT_TRUE(map.MaybeInUse());
    EXPECT_FALSE(map.ArePixelsInVirtualMemory());
    // Bringing the pixels back also removes the stored block, so a block exists only while the map
    // is paged out.
    EXPECT_EQ(StoredBlocks(), storedBefore);

    // Popping explicitly, and deleting a paged copy.
    map.PushPixelsToVirtualMemory();
    EXPECT_TRUE(map.PopPixelsFromVirtualMemory());
    EXPECT_EQ(map.Bytes(), pattern);
    map.PushPixelsToVirtualMemory();
    // Deleting has to drop the stored block too. Otherwise the block would leak, or the next
    // GetPixels would bring the deleted picture back.
    map.DeletePixels();
    EXPECT_FALSE(map.ArePixelsInVirtualMemory());
    EXPECT_EQ(StoredBlocks(), storedBefore);
    EXPECT_EQ(map.GetPixels(), nullptr);

    // A paged-out map deletes its stored block when it is destroyed.
    {
        Map other;
        ASSERT_TRUE(other.SetDimensions(8, 8, 3));
        other.PushPixelsToVirtualMemory();
        EXPECT_EQ(StoredBlocks(), storedBefore + 1);
    }
    EXPECT_EQ(StoredBlocks(), storedBefore);
}

TEST_F(ImageMap, NothingIsPagedBeforeThePagerRuns)
{
    // Stops the pager that SetUp started. TearDown cleans up once more, so a second cleanup has to
    // be harmless.
    KZMVirtualMemory_Cleanup();
    Map map;
    ASSERT_TRUE(map.SetDimensions(2, 2, 3));
    map.NoLongerInUse();
    map.PushPixelsToVirtualMemory();
    EXPECT_FALSE(map.PushPixelsIfNotInUse());
    EXPECT_FALSE(map.ArePixelsInVirtualMemory());
    // The page-out request had no effect, so the pixels are still in memory.
    EXPECT_NE(map.GetPixels(), nullptr);
}

// The page-out of unused maps skips maps in use and maps whose lock another
// thread holds, without waiting for it.
TEST_F(ImageMap, UnusedPageOutSkipsMapsInUseOrLocked)
{
    Map map;
    ASSERT_TRUE(map.SetDimensions(16, 16, 3));
    map.Fill(MapPattern(16, 16, 3));
    // Filling took the pixel pointer, and the map stays marked until NoLongerInUse, so the
    // page-out below must decline.
    EXPECT_TRUE(map.MaybeInUse());
    EXPECT_FALSE(map.PushPixelsIfNotInUse());
    EXPECT_FALSE(map.ArePixelsInVirtualMemory());

    map.NoLongerInUse();
    // The handshake between the threads: 1 means the holder has the lock, 2 tells it to let go.
    std::atomic<int> step{0};
    std::thread holder([&] {
        map.lock.Lock();
        step = 1;
        while (step.load() != 2) std::this_thread::yield();
        map.lock.Unlock();
    });
    while (step.load() != 1) std::this_thread::yield();
    // The holder keeps the lock until step becomes 2, which happens only after this call returns.
    // A page-out that waited for the lock would therefore hang the test instead of failing it.
    EXPECT_FALSE(map.PushPixelsIfNotInUse());
    step = 2;
    holder.join();
    EXPECT_FALSE(map.ArePixelsInVirtualMemory());

    // With the lock free and the map unused, the same call now succeeds, so the refusal above was
    // due to the lock alone.
    EXPECT_TRUE(map.PushPixelsIfNotInUse());
    EXPECT_TRUE(map.ArePixelsInVirtualMemory());
    EXPECT_FALSE(map.PushPixelsIfNotInUse());  // nothing left to page out
    EXPECT_EQ(map.Bytes(), MapPattern(16, 16, 3));
}

// When memory runs short inside a locked operation, the application's
// page-out of unused maps runs on the same thread: it must page out other
// maps and skip the one being worked on, never waiting for its own lock.
std::vector<Map*> shortageMaps;
int refusals = 0;
// Fails only the first request of exactly 77 x 77 x 3 = 17787 bytes, the buffer the test below
// asks for. Other sizes, and the retry of this one, go to malloc.
void* RefuseOnce(size_t size)
{
    // The size is tested first, so requests of other sizes do not use up the single refusal.
    if (size == 77 * 77 * 3 && refusals++ == 0) return nullptr;
    return malloc(size);
}

TEST_F(ImageMap, ShortageHookPagesOutOtherMapsDuringALockedOperation)
{
    Map working, idle;
    ASSERT_TRUE(working.SetDimensions(4, 4, 3));
    ASSERT_TRUE(idle.SetDimensions(8, 8, 4));
    idle.Fill(MapPattern(8, 8, 4));
    idle.NoLongerInUse();
    // The working map is released as well, so only the lock held by its own operation can keep the
    // hook from paging it out.
    working.NoLongerInUse();
    shortageMaps = {&working, &idle};
    int calls = 0;
    // The hook captures a local variable and reaches maps on this stack frame, so it is removed
    // before the test ends.
    KZMAssignOnMemoryShortage([&] {
        ++calls;
        for (Map* map : shortageMaps) map->PushPixelsIfNotInUse();
    });
    refusals = 0;
    KZMSetAllocator(RefuseOnce);
    // The first allocation is refused, the shortage hook runs and pages out the idle map, and the
    // retried allocation succeeds, all inside this one call.
    EXPECT_TRUE(working.SetDimensions(77, 77, 3));
    KZMSetAllocator(nullptr);
    KZMAssignOnMemoryShortage(nullptr);
    EXPECT_GE(calls, 1);
    EXPECT_TRUE(idle.ArePixelsInVirtualMemory());
    EXPECT_FALSE(working.ArePixelsInVirtualMemory());
    EXPECT_EQ(working.GetWidth(), 77);
    // Read last, because reading brings the idle map back from the pager.
    EXPECT_EQ(idle.Bytes(), MapPattern(8, 8, 4));
}

// One thread uses the pixels while another keeps trying to page them out;
// the user always sees its bytes (the sanitizer builds watch the memory).
TEST_F(ImageMap, PagingRacesWithAUserSafely)
{
    Map map;
    ASSERT_TRUE(map.SetDimensions(32, 32, 4));
    const Pixels pattern = MapPattern(32, 32, 4);
    map.Fill(pattern);
    map.NoLongerInUse();
    // Atomic, since the pager thread polls it while this thread sets it.
    std::atomic<bool> done{false};
    std::atomic<int> pushes{0};
    std::thread pager([&] {
        while (!done.load())
            if (map.PushPixelsIfNotInUse()) ++pushes;
    });
    int mismatches = 0;
    for (int round = 0; round < 300; ++round) {
        // The pointer is good only from here to NoLongerInUse. GetPixels marks the map as in use,
        // which is what holds the other thread off during the comparison.
        const unsigned char* p = map.GetPixels();
        // A null pointer counts as a mismatch and is tested first, so memcmp is not given one.
        if (!p || memcmp(p, pattern.data(), pattern.size()) != 0) ++mismatches;
        map.NoLongerInUse();
        // Every fiftieth round forces the stored blocks out to disk, so that both ways of
        // restoring are met: from the pager's memory and from the file.
        if (round % 50 == 0) KZMVirtualMemory_Flush();
    }
    done = true;
    // The pager thread uses the map and the flags by reference, so it must have ended before they
    // go out of scope.
    pager.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(map.Bytes(), pattern);
}

// --- Editing -------------------------------------------------------------------------

TEST_F(ImageMap, ClearingFollowsTheDepth)
{
    const unsigned char colour[4] = {10, 20, 30, 40};
    struct Case {
        int depth;
        Pixels pixel;
    };
    // One colour of four bytes serves all depths: a map takes as many leading bytes as its pixels
    // have, so a grey map gets just the 10.
    const Case cases[] = {{1, {10}}, {3, {10, 20, 30}}, {4, {10, 20, 30, 40}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        Map map;
        ASSERT_TRUE(map.SetDimensions(3, 2, static_cast<char>(c.depth)));
        const int before = map.wholeChanges;
        map.ClearToColor(colour);
        EXPECT_EQ(map.wholeChanges, before + 1);
        Pixels expected;
        for (int i = 0; i < 6; ++i) expected.insert(expected.end(), c.pixel.begin(), c.pixel.end());
        EXPECT_EQ(map.Bytes(), expected);
        map.ClearToValue(7);
        EXPECT_EQ(map.Bytes(), Pixels(expected.size(), 7));
    }
    // A map of rows enough for the worker pool, every texel on 1 and 8 slots.
    for (int slots : {1, 8}) {
        SCOPED_TRACE(testing::Message() << slots << " slots");
        ScopedPool pool(slots);
        Map large;
        // 1001 and 257 are no round multiples of the slot count, so the rows do not divide evenly
        // among 8 slots.
        ASSERT_TRUE(large.SetDimensions(1001, 257, 3));
        large.ClearToColor(colour);
        Pixels expected;
        for (int i = 0; i < 1001 * 257; ++i) expected.insert(expected.end(), {10, 20, 30});
        EXPECT_EQ(large.Bytes(), expected);
        // ClearToValue on the pool too: every byte, at every depth.
        for (int depth : {1, 3, 4}) {
            SCOPED_TRACE(depth);
            Map cleared;
            ASSERT_TRUE(cleared.SetDimensions(2049, 130, static_cast<char>(depth)));
            // Filled with another colour first, so that a byte missed by the clear still shows 10,
            // 20, 30 or 40 instead of 201.
            cleared.ClearToColor(colour);
            const int before = cleared.wholeChanges;
            cleared.ClearToValue(201);
            EXPECT_EQ(cleared.wholeChanges, before + 1);
            EXPECT_TRUE(cleared.Bytes() == Pixels(size_t(2049) * 130 * depth, 201));
        }
    }
    // Floats: truncated, clamped, and a 4-byte map becomes opaque.
    const float floats[3] = {0.5f, 1.7f, -0.2f};
    Map map;
    ASSERT_TRUE(map.SetDimensions(1, 1, 4));
    map.ClearToColor(floats);
    // 0.5 x 255 = 127.5 is cut to 127, 1.7 is clamped to 255 and -0.2 to 0; the fourth byte is 255
    // although only three floats were given.
    EXPECT_EQ(map.Bytes(), (Pixels{127, 255, 0, 255}));
}

TEST_F(ImageMap, ResizingResamplesAtTheSameDepth)
{
    for (auto type : {KZMImageMap_Resize_Smooth, KZMImageMap_Resize_Nearest}) {
        SCOPED_TRACE(type);
        Map map;
        ASSERT_TRUE(map.SetDimensions(5, 3, 3));
        const Pixels source = MapPattern(5, 3, 3);
        map.Fill(source);
        // 7 x 4 pixels of 3 bytes, filled by calling the same resampling function that the resize
        // type should select.
        Pixels expected(7u * 4u * 3u);
        if (type == KZMImageMap_Resize_Smooth)
            ResizeImage(expected.data(), 7, 4, source.data(), 5, 3, 3);
        else
            PixelResizeImage(expected.data(), 7, 4, source.data(), 5, 3, 3);
        ASSERT_TRUE(map.Resize(7, 4, type));
        EXPECT_EQ(map.GetWidth(), 7);
        EXPECT_EQ(map.GetHeight(), 4);
        EXPECT_EQ(map.Bytes(), expected);
        EXPECT_TRUE(map.Resize(7, 4, type));  // unchanged size: nothing
        // One pixel over the limit is refused, and the map keeps its 7 x 4 size.
        EXPECT_FALSE(map.Resize(20001, 4, type));
        EXPECT_EQ(map.GetWidth(), 7);
    }

    Map big, small, grey;
    ASSERT_TRUE(big.SetDimensions(6, 6, 3));
    big.Fill(MapPattern(6, 6, 3));
    ASSERT_TRUE(small.SetDimensions(3, 3, 3));
    // The target keeps its own 3 x 3 size and only its contents change. The result is compared
    // with ResizeImageClosest, the sampling that the true selects.
    ASSERT_TRUE(small.ResizeFrom(&big, true));
    Pixels closest(27);
    ResizeImageClosest(closest.data(), 3, 3, MapPattern(6, 6, 3).data(), 6, 6, 3);
    EXPECT_EQ(small.Bytes(), closest);
    ASSERT_TRUE(grey.SetDimensions(3, 3, 1));
    grey.ClearToValue(9);
    EXPECT_FALSE(grey.ResizeFrom(&big, false));  // another depth: untouched
    EXPECT_EQ(grey.Bytes(), Pixels(9, 9));
}

TEST_F(ImageMap, ColourDepthConversions)
{
    Map map;
    ASSERT_TRUE(map.SetDimensions(2, 1, 3));
    map.Fill({30, 60, 91, 255, 0, 1});
    ASSERT_TRUE(map.SetColorDepth(1));
    EXPECT_EQ(map.GetBytesPerPixel(), 1);
    // Grey is the plain average of the three channels, truncated: (30 + 60 + 91) / 3 gives 60 and
    // (255 + 0 + 1) / 3 gives 85.
    EXPECT_EQ(map.Bytes(), (Pixels{60, 85}));
    ASSERT_TRUE(map.SetColorDepth(3));
    EXPECT_EQ(map.Bytes(), (Pixels{60, 60, 60, 85, 85, 85}));
    ASSERT_TRUE(map.SetColorDepth(4));
    // Going from 3 to 4 bytes adds an opaque alpha of 255 and leaves the colours as they were.
    EXPECT_EQ(map.Bytes(), (Pixels{60, 60, 60, 255, 85, 85, 85, 255}));
    EXPECT_TRUE(map.SetColorDepth(4));  // already: nothing

    struct Case {
        int from, to;
        const char* warning;
    };
    // The message names the requested depth first and the current one second, so going from 4 to 3
    // reads "3 4".
    const Case refused[] = {{4, 3, "Case not yet supported in SetColorDepth, 3 4"},
                            {4, 1, "Case not yet supported in SetColorDepth, 1 4"},
                            {1, 4, "Case not yet supported in SetColorDepth, 4 1"}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.warning);
        Map other;
        ASSERT_TRUE(other.SetDimensions(1, 1, static_cast<char>(c.from)));
        other.ClearToValue(5);
        warnings.clear();
        // A refused conversion returns false with one warning, and both the depth and the bytes
        // stay as they were.
        EXPECT_FALSE(other.SetColorDepth(c.to));
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0], c.warning);
        EXPECT_EQ(other.GetBytesPerPixel(), c.from);
        EXPECT_EQ(other.Bytes(), Pixels(static_cast<size_t>(c.from), 5));
    }
}

TEST_F(ImageMap, CopiesTakeSizeOrKeepDepth)
{
    Map source, target;
    ASSERT_TRUE(source.SetDimensions(3, 2, 3));
    source.Fill(MapPattern(3, 2, 3));
    // The target starts empty and takes over both the size and the depth of the source.
    ASSERT_TRUE(target.Copy(&source));
    EXPECT_EQ(target.GetWidth(), 3);
    EXPECT_EQ(target.Bytes(), MapPattern(3, 2, 3));
    source.ClearToValue(1);
    const unsigned char* buffer = target.GetPixels();
    ASSERT_TRUE(target.Copy(&source));  // same size: into the existing buffer
    // An unchanged address shows that no new buffer was allocated; a pointer taken earlier now
    // shows the new contents.
    EXPECT_EQ(target.GetPixels(), buffer);
    EXPECT_EQ(target.Bytes(), Pixels(18, 1));
    // Copying a map onto itself or from null is refused.
    EXPECT_FALSE(target.Copy(&target));
    EXPECT_FALSE(target.Copy(nullptr));

    Map rgba;
    ASSERT_TRUE(rgba.SetDimensions(1, 1, 4));
    source.Fill({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
    // The 1 x 1 target grows to the source's 3 x 2 but stays at 4 bytes per pixel. The second
    // argument, 99, becomes the alpha that the RGB source cannot supply.
    ASSERT_TRUE(rgba.CopyPreserveColorDepth(&source, 99));
    EXPECT_EQ(rgba.GetWidth(), 3);
    EXPECT_EQ(rgba.GetBytesPerPixel(), 4);
    EXPECT_EQ(rgba.Bytes(), (Pixels{1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99, 10, 11, 12, 99, 13, 14, 15, 99, 16, 17,
                                    18, 99}));
    Map rgb;
    ASSERT_TRUE(rgb.SetDimensions(3, 2, 3));
    rgba.Fill(MapPattern(3, 2, 4));
    // From RGBA to RGB the fourth byte of each pixel is dropped, so the alpha argument has no
    // effect here.
    ASSERT_TRUE(rgb.CopyPreserveColorDepth(&rgba, 0));
    Pixels expected;
    const Pixels four = MapPattern(3, 2, 4);
    for (size_t i = 0; i < four.size(); ++i)
        if (i % 4 != 3) expected.push_back(four[i]);
    EXPECT_EQ(rgb.Bytes(), expected);
    Map grey;
    ASSERT_TRUE(grey.SetDimensions(3, 2, 1));
    warnings.clear();
    EXPECT_FALSE(grey.CopyPreserveColorDepth(&rgba, 0));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Only RGB and RGBA images are supported by CopyPreserveColorDepth()");
}

TEST_F(ImageMap, MultiplyInvertBlurAndBleedGiveTheWorkedValues)
{
    Map map;
    ASSERT_TRUE(map.SetDimensions(2, 1, 3));
    map.Fill({255, 128, 10, 100, 200, 51});
    const unsigned char colour[3] = {128, 255, 51};
    const int changes = map.wholeChanges;
    map.MultiplyByColor(colour);
    // Each channel is multiplied by the colour's and divided by 255, truncated: 10 x 51 / 255 = 2
    // and 100 x 128 / 255 = 50. A factor of 255 leaves the 200 unchanged.
    EXPECT_EQ(map.Bytes(), (Pixels{128, 128, 2, 50, 200, 10}));
    map.InvertColors();
    EXPECT_EQ(map.Bytes(), (Pixels{127, 127, 253, 205, 55, 245}));
    EXPECT_EQ(map.wholeChanges, changes);  // neither sends a notification
    Map rgba;
    ASSERT_TRUE(rgba.SetDimensions(1, 1, 4));
    rgba.Fill({1, 2, 3, 4});
    rgba.MultiplyByColor(colour);  // 3 bytes per pixel only
    rgba.InvertColors();           // alpha too
    // Multiplying left the RGBA pixel alone, so these are the starting values 1 to 4 taken from
    // 255, alpha included.
    EXPECT_EQ(rgba.Bytes(), (Pixels{254, 253, 252, 251}));

    // An opaque 4 x 3 map: a ninth of the neighbours inside the map.
    Map opaque;
    ASSERT_TRUE(opaque.SetDimensions(4, 3, 4));
    opaque.ClearToValue(255);
    opaque.BlurAlphaMap(1);
    // A radius of 1 covers 3 x 3 pixels, and those outside the map add nothing while the divisor
    // stays 9. A corner has 4 pixels inside, 255 x 4 / 9 = 113; an edge has 6, giving 170; the two
    // inner pixels have all 9 and keep 255.
    const Pixels expectedAlpha = {113, 170, 170, 113, 170, 255, 255, 170, 113, 170, 170, 113};
    Pixels alpha;
    for (int i = 0; i < 12; ++i) alpha.push_back(opaque.GetPixels()[i * 4 + 3]);
    EXPECT_EQ(alpha, expectedAlpha);
    EXPECT_EQ(opaque.GetPixels()[0], 255);  // colours unchanged

    // Bleeding a 3 x 1 map: the transparent middle takes its neighbours'
    // average; after two passes the half-transparent pixel has moved toward
    // it too. The alpha values are restored.
    Map bleed;
    ASSERT_TRUE(bleed.SetDimensions(3, 1, 4));
    const Pixels start = {200, 100, 50, 255, 0, 0, 0, 0, 10, 20, 30, 128};
    bleed.Fill(start);
    bleed.BleedColorsInNullAlphaZone(1);
    // The middle pixel gets (200 + 10) / 2 = 105, (100 + 20) / 2 = 60 and (50 + 30) / 2 = 40. Its
    // alpha is still 0, so it stays invisible.
    EXPECT_EQ(bleed.Bytes(), (Pixels{200, 100, 50, 255, 105, 60, 40, 0, 10, 20, 30, 128}));
    bleed.Fill(start);
    bleed.BleedColorsInNullAlphaZone(2);
    // The opaque pixel keeps its colour in both runs; only the one with alpha 128 shifts, from 10,
    // 20, 30 to 34, 30, 33.
    EXPECT_EQ(bleed.Bytes(), (Pixels{200, 100, 50, 255, 105, 60, 40, 0, 34, 30, 33, 128}));
}

// --- Files ---------------------------------------------------------------------------

TEST_F(ImageMap, FilesImportBottomUpAndExportTopDown)
{
    TempFolder folder;
    // A picture 2 wide, 3 high: top row red, middle green, bottom blue.
    const Pixels bottomUp = {0, 0, 255, 0, 0, 255, 0, 255, 0, 0, 255, 0, 255, 0, 0, 255, 0, 0};
    std::string path = folder.Path("rows.png");
    // The saver takes rows bottom first, the same order as the map's own buffer, so one array
    // serves for writing and for comparing.
    ASSERT_TRUE(SaveMapToFile(path.c_str(), const_cast<unsigned char*>(bottomUp.data()), 2, 3, false));
    Map map;
    ASSERT_TRUE(map.ImportFile(path.c_str(), false));
    EXPECT_EQ(map.GetBytesPerPixel(), 3);
    EXPECT_EQ(map.Bytes(), bottomUp);
    const Pixels row0 = {0, 0, 255, 0, 0, 255};
    EXPECT_EQ(Pixels(map.GetPixels(), map.GetPixels() + 6), row0);  // blue at the bottom

    // Exported and read back with the file loader, the red row is the picture's top.
    std::string out = folder.Path("out.tga");
    ASSERT_TRUE(map.ExportFile(out.c_str()));
    int w = 0, h = 0, depth = 0;
    // The loader returns a buffer that the caller owns and must release with KZMfree; size and
    // depth come back through the reference arguments.
    unsigned char* loaded = KZMLoadImageFile(out.c_str(), 3, w, h, depth);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Pixels(loaded, loaded + 18), bottomUp);
    KZMfree(loaded);

    ASSERT_TRUE(map.ImportFileAsGreyscale(path.c_str()));
    EXPECT_EQ(map.GetBytesPerPixel(), 1);
    // Each pixel has one channel at 255 and two at 0, and 255 / 3 = 85, so red, green and blue
    // rows all turn into the same grey.
    EXPECT_EQ(map.Bytes(), (Pixels{85, 85, 85, 85, 85, 85}));
    std::string greyOut = folder.Path("grey.png");
    ASSERT_TRUE(map.ExportFile(greyOut.c_str()));
    loaded = KZMLoadImageFile(greyOut.c_str(), 0, w, h, depth);
    ASSERT_NE(loaded, nullptr);
    // The grey map is written as a three-channel picture, so its 6 pixels come back as 18 bytes of
    // 85.
    EXPECT_EQ(depth, 3);
    EXPECT_EQ(Pixels(loaded, loaded + 18), Pixels(18, 85));
    KZMfree(loaded);
}

TEST_F(ImageMap, FailedImportsLeaveTheMapAlone)
{
    TempFolder folder;
    Map map;
    ASSERT_TRUE(map.SetDimensions(2, 2, 3));
    map.Fill(MapPattern(2, 2, 3));
    const int changes = map.wholeChanges;
    // The bytes start with the PNG signature but hold no picture data, so the failure comes from
    // the contents and not from an unknown format.
    EXPECT_FALSE(map.ImportFile(folder.Write("broken.png", "\x89PNG\r\n\x1a\nrubbish").c_str(), false));
    EXPECT_FALSE(map.ImportFileAsGreyscale(folder.Path("missing.png").c_str()));
    Pixels picture = MapPattern(30, 2, 3);
    std::string wide = folder.Path("wide.png");
    ASSERT_TRUE(SaveMapToFile(wide.c_str(), picture.data(), 30, 2, false));
    // One less than the picture's width of 30, so the file itself is fine and only the size limit
    // refuses it.
    TVX_MAX_TEXTURE_SIZE = 29;
    EXPECT_FALSE(map.ImportFile(wide.c_str(), false));
    EXPECT_EQ(map.GetWidth(), 2);
    EXPECT_EQ(map.Bytes(), MapPattern(2, 2, 3));
    EXPECT_EQ(map.wholeChanges, changes);
    // One warning for each failed import: the broken file, the missing one and the one that is too
    // wide.
    EXPECT_EQ(warnings.size(), 3u);
    Map empty;
    // A map without pixels has nothing to write, so the export reports failure.
    EXPECT_FALSE(empty.ExportFile(folder.Path("empty.png").c_str()));
}

TEST_F(ImageMap, RealPictureImportsWithItsAlpha)
{
    Map map;
    const std::string path = std::string(TARVIX_SHARED_DATA) + "/makehuman/eyes/brown_eye.png";
    ASSERT_TRUE(map.ImportFile(path.c_str(), false));
    EXPECT_EQ(map.GetWidth(), 1024);
    EXPECT_EQ(map.GetHeight(), 1024);
    EXPECT_EQ(map.GetBytesPerPixel(), 4);
    // The hash covers all 1024 x 1024 x 4 decoded bytes. It depends on the picture in the shared
    // data folder and has to be renewed if that picture changes.
    EXPECT_EQ(Fnv1a(map.GetPixels(), map.GetByteCount()), 0xc3a5ade513217fa3ull);
    // Paged out to disk and back, every byte is the same.
    map.NoLongerInUse();
    map.PushPixelsToVirtualMemory();
    KZMVirtualMemory_Flush();
    EXPECT_EQ(Fnv1a(map.GetPixels(), map.GetByteCount()), 0xc3a5ade513217fa3ull);
}

// --- Textures and thumbnails (the memory part; the uploads are in the GL tests) --

TEST_F(ImageMap, TextureSizesArePowersOfTwoWithinTheMaximum)
{
    struct Case {
        int width, height, depth, maxSide;
        int textureWidth, textureHeight;
    };
    // Sides round up to a power of two and are then capped: 600 becomes 1024, 3000 would need 4096
    // and stops at 2048, and 1025 becomes 2048. With a maximum of 4, the 5 also ends at 4.
    const Case cases[] = {
        {1000, 600, 3, 2048, 1024, 1024},
        {3000, 3000, 3, 2048, 2048, 2048},
        {1024, 1025, 4, 4096, 1024, 2048},
        {5, 3, 1, 4, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Map map;
        ASSERT_TRUE(map.SetDimensions(c.width, c.height, static_cast<char>(c.depth)));
        // A single value survives any resampling, so the pixel check below does not depend on the
        // filter.
        map.ClearToValue(77);
        EXPECT_FALSE(map.MakeGLTexture(c.maxSide, c.maxSide));  // no context: nothing uploaded
        EXPECT_EQ(map.GetGLTexure(), 0u);
        EXPECT_EQ(map.GetTextureWidth(), c.textureWidth);
        EXPECT_EQ(map.GetTextureHeight(), c.textureHeight);
        ASSERT_NE(map.GetTexturePixels(), nullptr);
        // Only RGBA maps give 4-byte texture pixels; grey ones are widened to three equal
        // channels.
        const int textureDepth = c.depth == 4 ? 4 : 3;
        const size_t bytes = static_cast<size_t>(c.textureWidth) * c.textureHeight * textureDepth;
        EXPECT_EQ(Pixels(map.GetTexturePixels(), map.GetTexturePixels() + bytes), Pixels(bytes, 77));
    }
    Map empty;
    EXPECT_FALSE(empty.MakeGLTexture(2048, 2048));
    EXPECT_EQ(empty.GetTexturePixels(), nullptr);
}

TEST_F(ImageMap, TexturePixelsAreTheSmoothResampling)
{
    Map map;
    ASSERT_TRUE(map.SetDimensions(5, 3, 1));
    map.Fill(MapPattern(5, 3, 1));
    // The result is not checked, since without a context the call reports failure; what matters
    // here is the pixel buffer it leaves behind.
    map.MakeGLTexture(1024, 1024);
    Pixels grey(8 * 4);
    ResizeImage(grey.data(), 8, 4, MapPattern(5, 3, 1).data(), 5, 3, 1);
    Pixels rgb;
    // The grey picture is resampled at one byte per pixel to 8 x 4, and each result is then
    // repeated for the three channels.
    for (unsigned char g : grey) rgb.insert(rgb.end(), {g, g, g});
    EXPECT_EQ(Pixels(map.GetTexturePixels(), map.GetTexturePixels() + rgb.size()), rgb);
    map.MakeGLTexture_GreyscaleToAlpha(1024, 1024);
    Pixels white;
    for (unsigned char g : grey) white.insert(white.end(), {255, 255, 255, g});
    EXPECT_EQ(Pixels(map.GetTexturePixels(), map.GetTexturePixels() + white.size()), white);
    Map colour;
    ASSERT_TRUE(colour.SetDimensions(2, 2, 3));
    // Only one-byte maps can be turned into alpha; an RGB map is refused before a texture buffer
    // is made.
    EXPECT_FALSE(colour.MakeGLTexture_GreyscaleToAlpha(64, 64));
    EXPECT_EQ(colour.GetTexturePixels(), nullptr);
}

TEST_F(ImageMap, ThumbnailSizesAndSampling)
{
    struct Case {
        int width, height, thumbWidth, thumbHeight;
    };
    // Thumbnail sides are powers of two but not always rounded up: 300 gives 256 and 700 gives
    // 512, while 384 gives 512 and 5 gives 8. 3000 is held at 1024.
    const Case sizes[] = {{300, 700, 256, 512}, {200, 3000, 256, 1024}, {3, 5, 4, 8}, {384, 256, 512, 256}};
    for (const Case& c : sizes) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Map map;
        ASSERT_TRUE(map.SetDimensions(c.width, c.height, 1));
        Pixels out;
        int w = 0, h = 0;
        ASSERT_TRUE(map.BuildThumbnailPixels(out, w, h));
        EXPECT_EQ(w, c.thumbWidth);
        EXPECT_EQ(h, c.thumbHeight);
        EXPECT_EQ(out, Pixels(static_cast<size_t>(w) * h * 3, 255));  // grey maps stay white
    }

    // RGB: nearest sampling, column j x 3 / 4 and row i x 2 / 2.
    Map rgb;
    ASSERT_TRUE(rgb.SetDimensions(3, 2, 3));
    rgb.Fill(MapPattern(3, 2, 3));
    Pixels out;
    int w = 0, h = 0;
    ASSERT_TRUE(rgb.BuildThumbnailPixels(out, w, h));
    ASSERT_EQ(w, 4);
    ASSERT_EQ(h, 2);
    const Pixels source = MapPattern(3, 2, 3);
    // The values of j x 3 / 4 for j = 0 to 3, truncated, so the first map column is shown twice.
    const int columns[4] = {0, 0, 1, 2};
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 4; ++j) {
            SCOPED_TRACE(testing::Message() << "row " << i << " column " << j);
            const unsigned char* expected = &source[(static_cast<size_t>(i) * 3 + columns[j]) * 3];
            EXPECT_EQ(Pixels(&out[(i * 4 + j) * 3], &out[(i * 4 + j) * 3] + 3), Pixels(expected, expected + 3));
        }
    }

    // RGBA over the checkerboard of 4 x 4 pixel squares with the application's colours.
    TKZMImageMap_AssignBackgroundGridColors([](unsigned char* first, unsigned char* second) {
        first[0] = first[1] = first[2] = 200;
        second[0] = second[1] = second[2] = 100;
    });
    Map rgba;
    ASSERT_TRUE(rgba.SetDimensions(8, 1, 4));
    Pixels pixels;
    // The left four pixels are fully transparent and must show the bare background; the right four
    // have alpha 128 and are mixed with it.
    for (int x = 0; x < 8; ++x) pixels.insert(pixels.end(), {0, 255, 50, static_cast<unsigned char>(x < 4 ? 0 : 128)});
    rgba.Fill(pixels);
    ASSERT_TRUE(rgba.BuildThumbnailPixels(out, w, h));
    // The colour callback is global, so it is removed before other tests build thumbnails.
    TKZMImageMap_AssignBackgroundGridColors(nullptr);
    ASSERT_EQ(w, 8);
    ASSERT_EQ(h, 1);
    // Row 0: columns 0-3 lie on the second colour (bit 2 of x equals bit 2 of
    // y), columns 4-7 on the first; alpha 128 moves 200 toward the pixel.
    EXPECT_EQ(Pixels(&out[0], &out[3]), (Pixels{100, 100, 100}));
    EXPECT_EQ(Pixels(&out[12], &out[15]), (Pixels{200 + (0 - 200) * 128 / 255, 200 + 55 * 128 / 255,
                                                   200 + (50 - 200) * 128 / 255}));
    // The green channel, for example, is 200 + 55 * 128 / 255 = 200 + 27. Differences below zero
    // are truncated toward zero, so the red one is 200 - 100.
    EXPECT_EQ(Pixels(&out[12], &out[15]), (Pixels{100, 227, 125}));

    // Without a context nothing is uploaded and the thumbnail stays out of date.
    rgba.MakeThumbnail(nullptr, nullptr);
    EXPECT_TRUE(rgba.IsThumbnailOutOfDate());
    EXPECT_EQ(rgba.GetThumbnailTexture(), 0u);
    // The thumbnail size is recorded even though no texture was made.
    EXPECT_EQ(rgba.GetThumbnailTextureWidth(), 8);
    Map empty;
    EXPECT_FALSE(empty.BuildThumbnailPixels(out, w, h));
}

// Thumbnails of large maps, shrunk and grown, in RGB and RGBA: thumbnail
// pixel (j, i) is map pixel (j x width / thumbnail width, i x height /
// thumbnail height), truncated; RGBA over the checkerboard of 4 x 4 squares.
TEST_F(ImageMap, ThumbnailOfLargeMapsTakesTheNearestPixels)
{
    TKZMImageMap_AssignBackgroundGridColors([](unsigned char* first, unsigned char* second) {
        // Three different values per colour, so that swapped channels or swapped squares change
        // the result.
        first[0] = 210, first[1] = 190, first[2] = 170;
        second[0] = 90, second[1] = 60, second[2] = 30;
    });
    struct Case {
        int width, height, depth, thumbWidth, thumbHeight;
    };
    for (const Case& c : {Case{2048, 2048, 3, 1024, 1024}, Case{1000, 37, 3, 1024, 64}, Case{700, 300, 4, 512, 256},
                          Case{2048, 1536, 4, 1024, 1024}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.depth);
        Map map;
        ASSERT_TRUE(map.SetDimensions(c.width, c.height, char(c.depth)));
        const Pixels source = MapPattern(c.width, c.height, c.depth, 7);
        map.Fill(source);
        Pixels out;
        int w = 0, h = 0;
        ASSERT_TRUE(map.BuildThumbnailPixels(out, w, h));
        ASSERT_EQ(w, c.thumbWidth);
        ASSERT_EQ(h, c.thumbHeight);
        Pixels expected(size_t(w) * h * 3);
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j) {
                // Truncation keeps the source position inside the map: at 1000 x 37 shown as 1024
                // x 64, the last column 1023 maps to 999 and the last row 63 to 36.
                const long long x = (long long)j * c.width / w, y = (long long)i * c.height / h;
                const unsigned char* in = &source[size_t(y * c.width + x) * c.depth];
                unsigned char* to = &expected[(size_t(i) * w + j) * 3];
                // The squares are laid out in map pixels, not thumbnail pixels, so they shrink and
                // grow with the picture. Map pixel (4, 0) lies on the first colour and (0, 0) on
                // the second.
                const bool firstSquare = ((x >> 2) & 1) != ((y >> 2) & 1);
                const unsigned char first[3] = {210, 190, 170}, second[3] = {90, 60, 30};
                for (int k = 0; k < 3; ++k) {
                    const int back = firstSquare ? first[k] : second[k];
                    // RGB pixels are copied as they are. For RGBA, alpha 0 leaves the background,
                    // 255 gives the pixel's own colour, and values between move from one to the
                    // other in integer steps.
                    to[k] = c.depth == 3 ? in[k] : static_cast<unsigned char>(back + (in[k] - back) * in[3] / 255);
                }
            }
        EXPECT_TRUE(out == expected);
    }
    TKZMImageMap_AssignBackgroundGridColors(nullptr);
}

TEST_F(ImageMap, ThumbnailMapsAreKeptPerSize)
{
    Map grey;
    ASSERT_TRUE(grey.SetDimensions(2, 1, 1));
    grey.Fill({0, 255});
    TKZMImageMap* thumbnail = grey.CreateThumbnail(2, 1);
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->GetBytesPerPixel(), 3);
    const unsigned char* t = thumbnail->GetPixels();
    // Grey maps come out as inverted RGB here: 0 turns white and 255 turns black.
    EXPECT_EQ(Pixels(t, t + 6), (Pixels{255, 255, 255, 0, 0, 0}));
    grey.Fill({64, 128});
    // CreateThumbnail adds a new map even when one of that size exists; the earlier one stays in
    // the list.
    TKZMImageMap* another = grey.CreateThumbnail(2, 1);
    t = another->GetPixels();
    // 255 - truncate(sqrt(v / 255) x 255): 64 gives 128, 128 gives 75.
    EXPECT_EQ(Pixels(t, t + 6), (Pixels{128, 128, 128, 75, 75, 75}));
    EXPECT_EQ(grey.GetThumbnail(2, 1, false), thumbnail);  // the first of that size
    // With false as the last argument a missing size is only reported as null and nothing is
    // added.
    EXPECT_EQ(grey.GetThumbnail(4, 4, false), nullptr);
    TKZMImageMap* made = grey.GetThumbnail(4, 4, true);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetWidth(), 4);
    // Two of 2 x 1 and one of 4 x 4. The map owns them, so the pointers above must not be used
    // once DeleteThumbnails has run.
    EXPECT_EQ(grey.GetThumbnailCount(), 3);
    grey.DeleteThumbnails();
    EXPECT_EQ(grey.GetThumbnailCount(), 0);
    Map rgba;
    ASSERT_TRUE(rgba.SetDimensions(4, 4, 4));
    rgba.Fill(MapPattern(4, 4, 4));
    TKZMImageMap* half = rgba.CreateThumbnail(2, 2);
    // An RGBA map keeps its depth in the thumbnail, 2 x 2 pixels of 4 bytes, and is resampled
    // smoothly.
    Pixels expected(16);
    ResizeImage(expected.data(), 2, 2, MapPattern(4, 4, 4).data(), 4, 4, 4);
    EXPECT_EQ(Pixels(half->GetPixels(), half->GetPixels() + 16), expected);
    EXPECT_EQ(rgba.CreateThumbnail(0, 5), nullptr);
}

TEST_F(ImageMap, TextureWrappingFollowsTheBuffer)
{
    Map grey;
    ASSERT_TRUE(grey.SetDimensions(2, 2, 1));
    // One-byte pixels cannot be offered as a texture, so a grey map has no wrapping.
    EXPECT_EQ(grey.GetTextureWrapping(), nullptr);

    Map map;
    ASSERT_TRUE(map.SetDimensions(4, 2, 4));
    TVX_GL_Texture* wrapping = map.GetTextureWrapping();
    ASSERT_NE(wrapping, nullptr);
    // The wrapping is made once and kept, so its address stays valid for callers while its fields
    // follow the map.
    EXPECT_EQ(map.GetTextureWrapping(), wrapping);
    EXPECT_EQ(wrapping->pixels, map.GetPixels());
    // The wrapping only points at the map's buffer, and this flag marks the pixels as not its own.
    EXPECT_TRUE(wrapping->externalPixels);
    EXPECT_TRUE(wrapping->hasAlpha);
    map.NoLongerInUse();
    map.PushPixelsToVirtualMemory();
    EXPECT_EQ(wrapping->pixels, nullptr);  // never a freed buffer
    const unsigned char* back = map.GetPixels();
    // Paging back in may place the pixels at a new address, so GetPixels has to update the
    // wrapping as well.
    EXPECT_EQ(wrapping->pixels, back);
    ASSERT_TRUE(map.SetDimensions(8, 8, 3));
    EXPECT_EQ(wrapping->pixels, map.GetPixels());
    EXPECT_EQ(wrapping->width, 8);
    // Changing from 4 to 3 bytes per pixel must update the alpha flag along with the pointer and
    // the size.
    EXPECT_FALSE(wrapping->hasAlpha);
    ASSERT_TRUE(map.SetColorDepth(1));
    EXPECT_EQ(wrapping->pixels, nullptr);  // grey pixels cannot be shown through it

    KZMList<TKZMImageMap*> list;
    map.GetListOfAllAccessoryImageMaps(list);
    // A plain map reports just itself.
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0], &map);
}

}  // namespace
