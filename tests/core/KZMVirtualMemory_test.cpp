/*
 * Drives the pager that moves memory blocks to page files and back, and checks its reports as well
 * as the bytes in the files. Blocks are filled with a pattern made from a seed, so a pop that
 * returned another block's bytes would show. Many tests start the pager without its writer thread:
 * blocks then stay queued until a flush, and file positions can be predicted. Tests with the
 * writer poll the report until it has caught up. Full disks and lack of memory are played by a
 * file-size limit and by failing allocators, which must be undone before the next test.
 */
#include "core/memory/KZMVirtualMemory.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/KZMErrors.h"
#include "core/memory/KZMMemory.h"
#include "core/memory/KZMTempFiles.h"
#include "core/KZMTimer.h"
#include "core/TOS.h"
#include "support/ScriptedOS.h"
#include "support/TempFolder.h"
#include "core/KZMCoreHooks.h"

namespace {

// Half of the memory free is well above the 5 % below which a push flushes, so a test machine
// short of memory cannot upset the expected order of writes.
float Plenty() { return 0.5f; }

// Without the i >> 8 term the pattern would repeat every 256 bytes and hide a shift by that
// distance. With seed 1, byte 0 is 31 and byte 256 is 32.
unsigned char PatternByte(int seed, uint64_t i) { return static_cast<unsigned char>(seed * 31 + i * 7 + (i >> 8)); }

// The block comes from KZMalloc because the pager takes it over on a push, and ExpectPop hands the
// popped block to KZMfree.
unsigned char* MakeBlock(uint64_t size, int seed)
{
    auto* block = static_cast<unsigned char*>(KZMalloc(size));
    for (uint64_t i = 0; i < size; ++i) block[i] = PatternByte(seed, i);
    return block;
}

std::string Pattern(uint64_t size, int seed)
{
    std::string bytes(size, '\0');
    for (uint64_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(PatternByte(seed, i));
    return bytes;
}

// The pager takes over the block and clears the caller's pointer. An id of 0 stands for no block,
// so a successful push must return another number.
unsigned Push(uint64_t size, int seed)
{
    unsigned char* block = MakeBlock(size, seed);
    unsigned id = 0;
    KZMVirtualMemory_Push(block, size, id, size);
    EXPECT_EQ(block, nullptr);
    EXPECT_NE(id, 0u);
    return id;
}

// Pops `id` and checks it holds the pattern of `seed`.
void ExpectPop(unsigned id, uint64_t size, int seed)
{
    unsigned char* block = nullptr;
    uint64_t popped = 0;
    // Pop sets the id it is given to 0, so a copy goes in and the original remains for the failure
    // message.
    unsigned held = id;
    ASSERT_TRUE(KZMVirtualMemory_Pop(block, popped, held));
    EXPECT_EQ(held, 0u);
    ASSERT_EQ(popped, size);
    ASSERT_NE(block, nullptr);
    // Comparing inside EXPECT_TRUE keeps a failure from printing thousands of raw bytes.
    EXPECT_TRUE(std::string(reinterpret_cast<char*>(block), size) == Pattern(size, seed)) << "block " << id;
    KZMfree(block);
}

TKZMVirtualMemory_BlockInfo Info(unsigned id)
{
    TKZMVirtualMemory_BlockInfo info;
    EXPECT_TRUE(KZMVirtualMemory_GetBlockInfo(id, info)) << "block " << id;
    return info;
}

std::string PageFile(size_t index = 0)
{
    std::vector<std::string> files = KZMVirtualMemory_GetPageFiles();
    // An index without a page file gives an empty text, so the caller's size check fails instead
    // of the test reading past the list.
    if (index >= files.size()) return {};
    return ReadWholeFile(files[index]);
}

std::string PopError(unsigned id)
{
    // Starts with a pointer that is not null and a size that is not 0, to show that a failed pop
    // clears both. The id is a parameter by value, so the caller keeps its own.
    void* block = reinterpret_cast<void*>(1);
    uint64_t size = 1;
    try {
        KZMVirtualMemory_Pop(block, size, id);
    } catch (const KZMException& error) {
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(size, 0u);
        return error.what();
    }
    return "no error";
}

// Returns only once no block is held in memory, so the writer must be running and able to write;
// without it this would loop forever.
void WaitUntilAllWritten()
{
    while (KZMVirtualMemory_GetReport().blocksInMemory != 0) std::this_thread::yield();
}

class KZMVirtualMemory : public testing::Test {
protected:
    void SetUp() override { KZMVirtualMemory_SetFreeRamSource(Plenty); }
    void TearDown() override
    {
        // The pager goes first, as it may still hold blocks and a writer thread, and the temp
        // folder last, since the page files live in it.
        KZMVirtualMemory_Cleanup();
        KZMVirtualMemory_SetFreeRamSource(nullptr);
        KZMSetAllocator(nullptr);
        KZMAssignOnMemoryShortage(nullptr);
        KZMSetTimeSource(nullptr);
        // The dialog hooks refer to locals of a test body that has ended by now, so none may
        // remain for the next test.
        OS.OnDialogOpen = nullptr;
        KZMRemovePrivateTempFolder();
    }
    // Collects the message boxes that the pager opens and answers them from a queue, so no test
    // waits for a user.
    ScriptedOS scripted;
};

TEST_F(KZMVirtualMemory, PageFileHasItsHeaderAndTheFirstBlockAt256)
{
    ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
    std::string header = PageFile();
    // The signature has 23 characters; 233 zero bytes fill the header up to 256, where the first
    // block starts.
    std::string expected = "TVX-VIRTUAL-MEMORY-FILE" + std::string(233, '\0');
    ASSERT_EQ(header.size(), 256u);
    EXPECT_TRUE(header == expected);

    unsigned id = Push(100, 1);
    EXPECT_EQ(Info(id).filePosition, 0u);  // no region before the write
    EXPECT_EQ(PageFile().size(), 256u);
    KZMVirtualMemory_Flush();
    TKZMVirtualMemory_BlockInfo info = Info(id);
    EXPECT_EQ(info.filePosition, 256u);
    EXPECT_EQ(info.slotSize, 100u);
    EXPECT_FALSE(info.inMemory);
    std::string file = PageFile();
    // 256 bytes of header and 100 of the block: nothing is added or rounded up.
    ASSERT_EQ(file.size(), 356u);
    EXPECT_TRUE(file.substr(0, 256) == expected);
    EXPECT_TRUE(file.substr(256) == Pattern(100, 1));
    ExpectPop(id, 100, 1);
}

// Page files must not be readable or guessable by other local users.
TEST_F(KZMVirtualMemory, PageFilesArePrivateAndDeletedAtCleanup)
{
    ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
    EXPECT_TRUE(KZMVirtualMemory_IsInitialized());
    std::vector<std::string> files = KZMVirtualMemory_GetPageFiles();
    ASSERT_EQ(files.size(), 1u);
    std::string folder = KZMPrivateTempFolder();
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // folder is a prefix of the path.
    EXPECT_EQ(files[0].rfind(folder, 0), 0u);
    EXPECT_EQ(files[0].substr(files[0].size() - 4), ".tmp");
    struct stat info {};
    ASSERT_EQ(stat(files[0].c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A block is still stored when the clean-up runs; the clean-up must discard it and delete the
    // file all the same.
    Push(50, 2);
    KZMVirtualMemory_Cleanup();
    EXPECT_FALSE(std::filesystem::exists(files[0]));
    EXPECT_FALSE(KZMVirtualMemory_GetReport().initialized);
    EXPECT_FALSE(KZMVirtualMemory_IsInitialized());
    EXPECT_TRUE(KZMVirtualMemory_GetPageFiles().empty());
    KZMVirtualMemory_Delete(1);  // owners destroyed after exit clean-up
}

TEST_F(KZMVirtualMemory, BlockPoppedBeforeItIsWrittenComesBackWithoutDiskAccess)
{
    ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
    unsigned char* block = MakeBlock(300, 3);
    // Keeps the address, because the push clears the block pointer and the pop must return this
    // very buffer.
    unsigned char* pushed = block;
    unsigned id = 0;
    // The pager records the line of the push, so the push must stay directly below this one.
    const int pushLine = __LINE__ + 1;
    KZMVirtualMemory_Push(block, 300, id, 300);
    EXPECT_EQ(block, nullptr);
    TKZMVirtualMemory_BlockInfo info = Info(id);
    EXPECT_TRUE(info.inMemory);
    EXPECT_TRUE(info.queued);
    EXPECT_EQ(info.sourceLine, pushLine);

    uint64_t size = 0;
    ASSERT_TRUE(KZMVirtualMemory_Pop(block, size, id));
    EXPECT_EQ(block, pushed);  // the very buffer
    EXPECT_EQ(size, 300u);
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(std::string(reinterpret_cast<char*>(block), 300) == Pattern(300, 3));
    KZMfree(block);
    EXPECT_EQ(PageFile().size(), 256u);

    // It never had a region, so it leaves none to reuse.
    TKZMVirtualMemory_Report report = KZMVirtualMemory_GetReport();
    EXPECT_EQ(report.holes, 0u);
    EXPECT_EQ(report.queuedBlocks, 0u);
    EXPECT_EQ(report.storedBlocks, 0u);
    // Starts at 1 so that a call which wrote nothing would be noticed.
    uint64_t holeBytes = 1;
    GetVirtualMemoryHoleSize(holeBytes);
    EXPECT_EQ(holeBytes, 0u);
    KZMVirtualMemory_Flush();
    EXPECT_EQ(PageFile().size(), 256u);
    EXPECT_EQ(KZMVirtualMemory_GetReport().currentFileSize, 256u);
}

// Blocks taken back before they were written use up no page file, however
// large and however often (a stand-in buffer: nothing is written).
TEST_F(KZMVirtualMemory, BlocksPoppedBeforeTheirWriteStartNoNewPageFile)
{
    ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
    unsigned char standIn[16] = {};
    // Two blocks of this size do not fit below the limit of 1073741823 bytes. If a pop did not
    // give back the size it had reserved, the second round would already start another page file.
    const uint64_t size = 600000000;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        void* block = standIn;
        unsigned id = 0;
        KZMVirtualMemory_Push(block, size, id, size);
        // The size is reserved at the push, before anything is written, so the report runs ahead
        // of the real file.
        EXPECT_EQ(KZMVirtualMemory_GetReport().currentFileSize, 256u + size);
        uint64_t popped = 0;
        ASSERT_TRUE(KZMVirtualMemory_Pop(block, popped, id));
        EXPECT_EQ(block, static_cast<void*>(standIn));
        TKZMVirtualMemory_Report report = KZMVirtualMemory_GetReport();
        EXPECT_EQ(report.pageFiles, 1u);
        EXPECT_EQ(report.currentFileSize, 256u);
    }
}

TEST_F(KZMVirtualMemory, ZeroBytesAreNotTaken)
{
    ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
    unsigned char byte = 9;
    // The address of a local is allowed here only because a push of zero bytes leaves the block
    // with its owner; nothing will free it.
    unsigned char* block = &byte;
    // The 77 shows that the id is set to 0, so an owner cannot mistake an old number for a stored
    // block.
    unsigned id = 77;
    KZMVirtualMemory_Push(block, 0, id, 0);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(block, &byte);
    EXPECT_EQ(KZMVirtualMemory_GetReport().storedBlocks, 0u);
}

// A popped block's region is reused by a later push that fits, under a new id.
TEST_F(KZMVirtualMemory, PoppedRegionIsReusedByABlockThatFits)
{
    // A reused region keeps its full size: 80 bytes in the hole of 100 have a slot of 100 and a
    // slack of 20. 120 bytes do not fit, so they go to 256 + 100 = 356, the file grows to 476 and
    // the hole remains.
    struct Case {
        uint64_t second;
        uint64_t position;
        uint64_t slot;
        uint64_t fileSize;
        uint64_t holeLeft;
    };
    const Case cases[] = {
        {80, 256, 100, 356, 0},
        {100, 256, 100, 356, 0},
        {120, 356, 120, 476, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        // Each round starts and cleans up its own pager, so positions count from 256 again.
        ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
        unsigned first = Push(100, 4);
        KZMVirtualMemory_Flush();
        ExpectPop(first, 100, 4);
        uint64_t holeBytes = 0;
        GetVirtualMemoryHoleSize(holeBytes);
        EXPECT_EQ(holeBytes, 100u);

        unsigned second = Push(c.second, 5);
        EXPECT_NE(second, first);
        TKZMVirtualMemory_BlockInfo info = Info(second);
        // A block that gets a new region has no position until it is written, so only a reused
        // region can be checked before the flush.
        if (c.holeLeft == 0) {
            // Taken over at once, before it is written.
            EXPECT_EQ(info.filePosition, 256u);
            EXPECT_EQ(info.slotSize, 100u);
        }
        KZMVirtualMemory_Flush();
        info = Info(second);
        EXPECT_EQ(info.filePosition, c.position);
        EXPECT_EQ(info.slotSize, c.slot);
        EXPECT_EQ(info.pageFile, 0);
        std::string file = PageFile();
        EXPECT_EQ(file.size(), c.fileSize);
        EXPECT_TRUE(file.substr(c.position, c.second) == Pattern(c.second, 5));
        GetVirtualMemoryHoleSize(holeBytes);
        EXPECT_EQ(holeBytes, c.holeLeft);
        uint64_t stored = 0, slack = 0;
        GetVirtualMemorySizes(stored, slack);
        EXPECT_EQ(stored, c.second);
        EXPECT_EQ(slack, c.slot - c.second);

        // The old id must fail even though its region may hold the second block by now.
        EXPECT_EQ(PopError(first), "Cannot find the virtual memory item with ID = " + std::to_string(first));
        ExpectPop(second, c.second, 5);
        KZMVirtualMemory_Cleanup();
    }
}

// The smallest free region that is large enough wins.
TEST_F(KZMVirtualMemory, BestFitTakesTheSmallestAdequateHole)
{
    struct Case {
        uint64_t size;
        uint64_t position;  // where the block lands once written
    };
    // Holes: 200 bytes at 256 and 150 bytes at 456; new regions start at 606.
    const Case cases[] = {{140, 456}, {150, 456}, {1, 456}, {151, 256}, {200, 256}, {201, 606}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
        unsigned large = Push(200, 6);
        unsigned small = Push(150, 7);
        // Both blocks must be written before they are popped, because a block taken back from the
        // queue never had a region and would leave no hole.
        KZMVirtualMemory_Flush();
        ASSERT_EQ(Info(large).filePosition, 256u);
        ASSERT_EQ(Info(small).filePosition, 456u);
        ExpectPop(large, 200, 6);
        ExpectPop(small, 150, 7);

        // 151 bytes just miss the hole of 150 and take the one of 200; 201 bytes fit neither and
        // go to 256 + 200 + 150 = 606. Even a single byte takes the smaller hole, not the first in
        // the file.
        unsigned id = Push(c.size, 8);
        KZMVirtualMemory_Flush();
        EXPECT_EQ(Info(id).filePosition, c.position);
        EXPECT_TRUE(PageFile().substr(c.position, c.size) == Pattern(c.size, 8));
        ExpectPop(id, c.size, 8);
        KZMVirtualMemory_Cleanup();
    }
}

// Among regions of the same size, the one freed last is reused first.
TEST_F(KZMVirtualMemory, EqualHolesAreReusedLastFreedFirst)
{
    // Both orders are tried, so a rule based on file position could not pass. One region is freed
    // by a pop and the other by a delete, which must count alike.
    for (bool firstFreedFirst : {true, false}) {
        SCOPED_TRACE(firstFreedFirst);
        ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
        unsigned a = Push(100, 1);
        unsigned b = Push(100, 2);
        KZMVirtualMemory_Flush();
        ASSERT_EQ(Info(a).filePosition, 256u);
        ASSERT_EQ(Info(b).filePosition, 356u);
        if (firstFreedFirst) {
            ExpectPop(a, 100, 1);
            KZMVirtualMemory_Delete(b);
        } else {
            KZMVirtualMemory_Delete(b);
            ExpectPop(a, 100, 1);
        }
        // 50 bytes fit either hole of 100, so the order of freeing alone decides.
        unsigned c = Push(50, 3);
        EXPECT_EQ(Info(c).filePosition, firstFreedFirst ? 356u : 256u);
        KZMVirtualMemory_Cleanup();
    }
}

// An id is never handed out again, so an owner that kept one cannot reach
// another owner's block.
TEST_F(KZMVirtualMemory, StaleIdsAreRefused)
{
    ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
    unsigned popped = Push(100, 1);
    unsigned deleted = Push(100, 2);
    KZMVirtualMemory_Flush();
    ExpectPop(popped, 100, 1);
    KZMVirtualMemory_Delete(deleted);
    // These two fill the regions just freed, so the stale ids below belong to regions that have
    // new owners.
    unsigned reuser1 = Push(100, 3);
    unsigned reuser2 = Push(90, 4);
    EXPECT_NE(reuser1, popped);
    EXPECT_NE(reuser1, deleted);
    EXPECT_NE(reuser2, popped);
    EXPECT_NE(reuser2, deleted);
    EXPECT_EQ(KZMVirtualMemory_GetReport().holes, 0u);  // both regions were reused

    for (unsigned stale : {popped, deleted}) {
        SCOPED_TRACE(stale);
        TKZMVirtualMemory_BlockInfo info;
        EXPECT_FALSE(KZMVirtualMemory_GetBlockInfo(stale, info));
        EXPECT_EQ(PopError(stale), "Cannot find the virtual memory item with ID = " + std::to_string(stale));
        KZMVirtualMemory_Delete(stale);  // ignored: the new owners keep their blocks
    }
    // Deleting 0 or an id never handed out does nothing, whereas popping one throws and shows a
    // message box.
    KZMVirtualMemory_Delete(0);
    KZMVirtualMemory_Delete(999999);
    EXPECT_EQ(PopError(0), "Cannot find the virtual memory item with ID = 0");
    ASSERT_FALSE(scripted.boxes.empty());
    EXPECT_EQ(scripted.boxes.back().text, "Cannot find the virtual memory item with ID = 0");

    // Not even a fresh start of the page files restarts the ids.
    ExpectPop(reuser1, 100, 3);
    ExpectPop(reuser2, 90, 4);
    // Nothing is stored at this point, so the page files really are started afresh; the ids must
    // still go on rising.
    KZMVirtualMemory_Optimize();
    unsigned after = Push(10, 5);
    EXPECT_GT(after, reuser2);
    ExpectPop(after, 10, 5);
}

TEST_F(KZMVirtualMemory, DeleteDiscardsQueuedAndWrittenBlocks)
{
    ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
    unsigned written = Push(64, 1);
    KZMVirtualMemory_Flush();
    // Pushed after the flush, so this block is still waiting and has no region when it is deleted.
    unsigned queued = Push(32, 2);
    KZMVirtualMemory_Delete(queued);
    KZMVirtualMemory_Delete(written);
    TKZMVirtualMemory_Report report = KZMVirtualMemory_GetReport();
    EXPECT_EQ(report.storedBlocks, 0u);
    EXPECT_EQ(report.queuedBlocks, 0u);
    EXPECT_EQ(report.holes, 1u);  // only the written one had a region
    KZMVirtualMemory_Flush();
    // 256 + 64 = 320: the flush wrote nothing for the deleted block that had been queued.
    EXPECT_EQ(PageFile().size(), 320u);
}

TEST_F(KZMVirtualMemory, HardPauseWritesBeforeThePushReturns)
{
    ASSERT_TRUE(KZMVirtualMemory_Initialize());
    {
        // Under a hard pause the push does the writing itself, so the file can be checked at once
        // without waiting for the writer. The pause ends with this scope.
        TKZMVirtualMemory_AutoPauseResume pause(true);
        TKZMVirtualMemory_Report report = KZMVirtualMemory_GetReport();
        EXPECT_TRUE(report.paused);
        EXPECT_TRUE(report.hardPaused);
        unsigned id = Push(120, 1);
        TKZMVirtualMemory_BlockInfo info = Info(id);
        EXPECT_FALSE(info.inMemory);
        EXPECT_FALSE(info.queued);
        EXPECT_EQ(info.filePosition, 256u);
        EXPECT_TRUE(PageFile().substr(256) == Pattern(120, 1));
        ExpectPop(id, 120, 1);
    }
    TKZMVirtualMemory_Report report = KZMVirtualMemory_GetReport();
    EXPECT_FALSE(report.paused);
    EXPECT_FALSE(report.hardPaused);
}

// 1073741823 bytes fit in one page file; one byte more starts the next file.
TEST_F(KZMVirtualMemory, NewPageFileOnceTheCurrentOneIsFull)
{
    ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
    // A stand-in for a block of almost a gigabyte: it is popped back before
    // anything writes, so only its size is ever used.
    unsigned char standIn[16] = {};
    void* big = standIn;
    unsigned bigID = 0;
    // Leaves exactly 1000 bytes below the limit, after the header of 256 and this block.
    const uint64_t bigSize = 1073741823 - 256 - 1000;
    KZMVirtualMemory_Push(big, bigSize, bigID, bigSize);
    // Fills the file to its last allowed byte, 1073741823, and must still go into the first one.
    unsigned fits = Push(1000, 1);
    TKZMVirtualMemory_Report report = KZMVirtualMemory_GetReport();
    EXPECT_EQ(report.pageFiles, 1u);
    EXPECT_EQ(report.currentFileSize, 1073741823u);
    EXPECT_EQ(Info(fits).pageFile, 0);

    unsigned next = Push(1, 2);
    report = KZMVirtualMemory_GetReport();
    EXPECT_EQ(report.pageFiles, 2u);
    // The new file counts its own header, so one byte makes 257.
    EXPECT_EQ(report.currentFileSize, 257u);
    EXPECT_EQ(Info(next).pageFile, 1);

    uint64_t size = 0;
    // This pop must come before the flush, which would otherwise read almost a gigabyte from an
    // array of 16 bytes.
    ASSERT_TRUE(KZMVirtualMemory_Pop(big, size, bigID));
    EXPECT_EQ(big, static_cast<void*>(standIn));
    EXPECT_EQ(size, bigSize);

    KZMVirtualMemory_Flush();
    // The page file was chosen at the push but the position only at the write. The big block was
    // never written, so this one lands right behind the header.
    EXPECT_EQ(Info(fits).filePosition, 256u);
    EXPECT_EQ(Info(next).filePosition, 256u);
    EXPECT_EQ(PageFile(1).substr(0, 23), "TVX-VIRTUAL-MEMORY-FILE");
    EXPECT_TRUE(PageFile(1).substr(256) == Pattern(1, 2));
    ExpectPop(fits, 1000, 1);
    ExpectPop(next, 1, 2);
}

TEST_F(KZMVirtualMemory, OptimizeStartsAFreshFileOnlyWhenNothingIsStored)
{
    ASSERT_TRUE(KZMVirtualMemory_Initialize());
    unsigned kept = Push(100, 1);
    unsigned gone = Push(100, 2);
    KZMVirtualMemory_Flush();
    ExpectPop(gone, 100, 2);
    std::vector<std::string> before = KZMVirtualMemory_GetPageFiles();
    // One stored block is enough to make this call change nothing; even the hole stays.
    KZMVirtualMemory_Optimize();
    EXPECT_EQ(KZMVirtualMemory_GetPageFiles(), before);
    EXPECT_EQ(KZMVirtualMemory_GetReport().holes, 1u);
    ExpectPop(kept, 100, 1);

    KZMVirtualMemory_Optimize();
    std::vector<std::string> after = KZMVirtualMemory_GetPageFiles();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0], before[0]);
    EXPECT_FALSE(std::filesystem::exists(before[0]));
    EXPECT_EQ(ReadWholeFile(after[0]).size(), 256u);
    TKZMVirtualMemory_Report report = KZMVirtualMemory_GetReport();
    EXPECT_EQ(report.holes, 0u);
    EXPECT_EQ(report.currentFileSize, 256u);
    EXPECT_TRUE(report.initialized);

    // The pager goes on working, writer included.
    unsigned id = Push(40, 3);
    // Ends only if the writer was started again along with the fresh file.
    WaitUntilAllWritten();
    EXPECT_EQ(Info(id).filePosition, 256u);
    ExpectPop(id, 40, 3);
}

TEST_F(KZMVirtualMemory, CleanupEmptyVirtualMemoryDiscardsEverythingAndStartsAgain)
{
    ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
    // The block is still stored when the clean-up is called; despite the function's name it is
    // thrown away and its id no longer works.
    unsigned id = Push(100, 1);
    std::vector<std::string> before = KZMVirtualMemory_GetPageFiles();
    KZMVirtualMemory_CleanupEmptyVirtualMemory();
    EXPECT_EQ(PopError(id), "Cannot find the virtual memory item with ID = " + std::to_string(id));
    std::vector<std::string> after = KZMVirtualMemory_GetPageFiles();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0], before[0]);
    TKZMVirtualMemory_Report report = KZMVirtualMemory_GetReport();
    EXPECT_TRUE(report.initialized);
    EXPECT_FALSE(report.writerRunning);  // the same mode as before
    EXPECT_EQ(report.storedBlocks, 0u);
}

TEST_F(KZMVirtualMemory, WriterThreadWritesQueuedBlocksAndSleepsWhenIdle)
{
    ASSERT_TRUE(KZMVirtualMemory_Initialize());
    TKZMVirtualMemory_Report report = KZMVirtualMemory_GetReport();
    EXPECT_TRUE(report.writerRunning);
    EXPECT_TRUE(report.paused);  // starts asleep

    std::vector<std::pair<unsigned, uint64_t>> ids;
    // Nothing is popped while the eight blocks are pushed, so there are no holes to fill and the
    // file is the plain sum: 256 + 8000 + 333 * 28 = 17580 bytes.
    uint64_t total = 256;
    for (int i = 0; i < 8; ++i) {
        uint64_t size = 1000 + 333 * i;
        ids.push_back({Push(size, i), size});
        total += size;
    }
    EXPECT_FALSE(KZMVirtualMemory_GetReport().paused);  // a push wakes it
    WaitUntilAllWritten();
    EXPECT_EQ(KZMVirtualMemory_GetReport().queuedBlocks, 0u);
    EXPECT_EQ(PageFile().size(), total);

    // With an empty queue the checkup puts the writer to sleep, so the wait above has to come
    // first. The next push must wake it again.
    KZMVirtualMemory_Checkup();
    EXPECT_TRUE(KZMVirtualMemory_GetReport().paused);
    unsigned late = Push(10, 20);
    EXPECT_FALSE(KZMVirtualMemory_GetReport().paused);
    WaitUntilAllWritten();
    for (int i = 0; i < 8; ++i) ExpectPop(ids[i].first, ids[i].second, i);
    ExpectPop(late, 10, 20);
}

// The pause and resume that take no lock act as the locked ones do, except
// that the pause is always soft: a hard pause becomes soft (a push is then
// queued, not written at once), and the resume clears both flags.
TEST_F(KZMVirtualMemory, PauseAndResumeWithoutTheLock)
{
    // Without a writer thread nothing but these calls changes the flags, so they can be read
    // without a race.
    ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
    KZMVirtualMemory_ResumeThread_NoCritical();
    EXPECT_FALSE(KZMVirtualMemory_GetReport().paused);
    KZMVirtualMemory_PauseThread_NoCritical();
    TKZMVirtualMemory_Report report = KZMVirtualMemory_GetReport();
    EXPECT_TRUE(report.paused);
    EXPECT_FALSE(report.hardPaused);

    KZMVirtualMemory_PauseThread(true);
    ASSERT_TRUE(KZMVirtualMemory_GetReport().hardPaused);
    KZMVirtualMemory_PauseThread_NoCritical();
    report = KZMVirtualMemory_GetReport();
    EXPECT_TRUE(report.paused);
    EXPECT_FALSE(report.hardPaused);
    // Had the hard pause survived, this push would have written the block at once instead of
    // queueing it.
    unsigned id = Push(50, 1);
    TKZMVirtualMemory_BlockInfo info = Info(id);
    EXPECT_TRUE(info.inMemory);
    EXPECT_TRUE(info.queued);

    KZMVirtualMemory_PauseThread(true);
    KZMVirtualMemory_ResumeThread_NoCritical();
    report = KZMVirtualMemory_GetReport();
    EXPECT_FALSE(report.paused);
    EXPECT_FALSE(report.hardPaused);
    ExpectPop(id, 50, 1);
}

// Before start-up (and after clean-up) the lock-free pause changes nothing.
TEST_F(KZMVirtualMemory, PauseWithoutTheLockBeforeStartUpDoesNothing)
{
    KZMVirtualMemory_PauseThread_NoCritical();
    EXPECT_FALSE(KZMVirtualMemory_GetReport().paused);
    ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
    EXPECT_TRUE(KZMVirtualMemory_GetReport().paused);  // the writer starts asleep
    KZMVirtualMemory_ResumeThread_NoCritical();
    EXPECT_FALSE(KZMVirtualMemory_GetReport().paused);
}

TEST_F(KZMVirtualMemory, CheckupLeavesAWriterWithWorkRunning)
{
    ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
    // No thread empties the queue, so the block is sure to be waiting when the checkup looks.
    unsigned id = Push(10, 1);
    KZMVirtualMemory_Checkup();
    EXPECT_FALSE(KZMVirtualMemory_GetReport().paused);
    ExpectPop(id, 10, 1);
    // The pop has emptied the queue, and now the same call does pause.
    KZMVirtualMemory_Checkup();
    EXPECT_TRUE(KZMVirtualMemory_GetReport().paused);
}

TEST_F(KZMVirtualMemory, FlushWritesEverythingAndLeavesTheWriterRunning)
{
    ASSERT_TRUE(KZMVirtualMemory_Initialize());
    std::vector<unsigned> ids;
    for (int i = 0; i < 5; ++i) ids.push_back(Push(5000, i));
    // A soft pause puts the writer to sleep with blocks possibly waiting; the flush must write
    // them regardless and leave the writer awake.
    KZMVirtualMemory_PauseThread(false);
    KZMVirtualMemory_Flush();
    TKZMVirtualMemory_Report report = KZMVirtualMemory_GetReport();
    EXPECT_EQ(report.blocksInMemory, 0u);
    EXPECT_EQ(report.queuedBlocks, 0u);
    EXPECT_FALSE(report.paused);
    EXPECT_EQ(PageFile().size(), 256u + 5 * 5000);
    for (int i = 0; i < 5; ++i) ExpectPop(ids[i], 5000, i);
}

float lowRam = 0;
float LowRam() { return lowRam; }

// Below 5 % free memory a push first writes what is queued.
TEST_F(KZMVirtualMemory, LowMemoryPushFlushesTheQueueFirst)
{
    // The limit itself does not count as low: at 0.05 the first block stays queued, at 0.04 it is
    // written.
    const std::pair<float, bool> cases[] = {{0.04f, true}, {0.0f, true}, {0.05f, false}, {0.5f, false}};
    for (const auto& [free, flushes] : cases) {
        SCOPED_TRACE(free);
        ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
        unsigned first = Push(100, 1);
        lowRam = free;
        // The low reading is in force for the second push alone; during the first one, that block
        // would be the one under test.
        KZMVirtualMemory_SetFreeRamSource(LowRam);
        unsigned second = Push(100, 2);
        KZMVirtualMemory_SetFreeRamSource(Plenty);
        EXPECT_EQ(Info(first).inMemory, !flushes);
        EXPECT_TRUE(Info(second).inMemory);  // the flush came before this push
        ExpectPop(first, 100, 1);
        ExpectPop(second, 100, 2);
        KZMVirtualMemory_Cleanup();
    }
}

TEST_F(KZMVirtualMemory, FreeRamIsAFractionOfThisMachinesPages)
{
    KZMVirtualMemory_SetFreeRamSource(nullptr);
    // The real figure changes from moment to moment, so only its range as a fraction can be
    // checked.
    float free = GetPercentageOfFreeRam();
    EXPECT_GT(free, 0.0f);
    EXPECT_LE(free, 1.0f);
}

// Atomic because a writer thread may allocate at the same time as the test.
std::atomic<int> failuresLeft{0};
void* FailSomeAllocations(size_t size)
{
    // fetch_sub returns the value before the subtraction, so a start of 3 fails three calls and
    // lets the fourth through; below zero it goes on allocating.
    if (failuresLeft.fetch_sub(1) > 0) return nullptr;
    return malloc(size);
}

// The allocator's shortage hook flushes the pager and pushes maps; it runs
// inside the pop's allocation and must find the pager free.
TEST_F(KZMVirtualMemory, PopWhoseAllocationRunsShortStillCompletes)
{
    for (bool withWriter : {false, true}) {
        SCOPED_TRACE(withWriter);
        ASSERT_TRUE(withWriter ? KZMVirtualMemory_Initialize() : KZMVirtualMemory_InitializeWithoutWriter());
        unsigned onDisk = Push(4096, 1);
        // The block has to be on disk, since a queued one would come back in its own buffer and
        // the pop would need no allocation.
        KZMVirtualMemory_Flush();
        unsigned queued = Push(2048, 2);
        unsigned char* map = MakeBlock(512, 3);
        unsigned mapID = 0;
        int hookCalls = 0;
        // The hook flushes and pushes while the pop is waiting for its memory. If the pop held the
        // pager's lock during that allocation, these calls could not get through.
        KZMAssignOnMemoryShortage([&] {
            ++hookCalls;
            KZMVirtualMemory_Flush();
            // The hook may run once for each failed allocation; the push clears the pointer, so
            // the map is handed over only once.
            if (map) KZMVirtualMemory_Push(map, 512, mapID, 512);
            KZMVirtualMemory_Flush();
        });
        failuresLeft = 3;
        KZMSetAllocator(FailSomeAllocations);
        ExpectPop(onDisk, 4096, 1);
        KZMSetAllocator(nullptr);
        // The hook captures locals of this loop round, so it is taken out before they end.
        KZMAssignOnMemoryShortage(nullptr);
        EXPECT_GE(hookCalls, 1);
        EXPECT_EQ(map, nullptr);
        EXPECT_FALSE(Info(queued).inMemory);
        EXPECT_FALSE(Info(mapID).inMemory);
        ExpectPop(queued, 2048, 2);
        ExpectPop(mapID, 512, 3);
        KZMVirtualMemory_Cleanup();
    }
}

float pagerNow = 0;
// Each reading moves the clock on by 0.05, so retries limited by this clock run out without real
// waiting.
float PagerClock() { return pagerNow += 0.05f; }
void* NoMemory(size_t) { return nullptr; }

// When memory never comes, the block stays with the pager for a later try.
TEST_F(KZMVirtualMemory, PopWithoutMemoryKeepsTheBlockStored)
{
    ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
    unsigned id = Push(1000, 1);
    KZMVirtualMemory_Flush();
    KZMSetTimeSource(PagerClock);
    KZMSetAllocator(NoMemory);
    void* block = nullptr;
    uint64_t size = 0;
    unsigned held = id;
    EXPECT_THROW(KZMVirtualMemory_Pop(block, size, held), std::bad_alloc);
    // The allocator is put back before the last pop, which needs memory to succeed.
    KZMSetAllocator(nullptr);
    KZMSetTimeSource(nullptr);
    // The id is kept when memory runs out, so the owner can try again; a failed read, by contrast,
    // gives the block up.
    EXPECT_EQ(held, id);
    EXPECT_EQ(block, nullptr);
    TKZMVirtualMemory_BlockInfo info = Info(id);
    EXPECT_FALSE(info.inMemory);
    EXPECT_EQ(info.filePosition, 256u);
    ExpectPop(id, 1000, 1);
}

// A page file cut short behind the program's back: the pop says so instead
// of handing back undefined bytes.
TEST_F(KZMVirtualMemory, PageInReadFailureIsReported)
{
    ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
    unsigned intact = Push(100, 1);
    unsigned cut = Push(100, 2);
    KZMVirtualMemory_Flush();
    ASSERT_EQ(Info(cut).filePosition, 356u);
    // The second block covers bytes 356 to 455, so a cut at 400 leaves 44 of its 100 bytes, and
    // the first block stays whole.
    ASSERT_EQ(truncate(KZMVirtualMemory_GetPageFiles()[0].c_str(), 400), 0);

    const std::string expected =
        "Cannot read the virtual memory item with ID = " + std::to_string(cut) + " back from its page file";
    unsigned held = cut;
    // Any address but null will do; it shows that the failed pop clears the pointer.
    unsigned char* block = reinterpret_cast<unsigned char*>(&held);
    uint64_t size = 0;
    try {
        KZMVirtualMemory_Pop(block, size, held);
        FAIL() << "the short read was not reported";
    } catch (const KZMException& error) {
        EXPECT_EQ(error.what(), expected);
    }
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(held, 0u);  // the block is gone
    ASSERT_FALSE(scripted.boxes.empty());
    EXPECT_EQ(scripted.boxes.back().text, expected);
    TKZMVirtualMemory_BlockInfo info;
    EXPECT_FALSE(KZMVirtualMemory_GetBlockInfo(cut, info));
    ExpectPop(intact, 100, 1);
}

// Makes every write past `bytes` fail as on a full disk, for one scope.
class SwapFileSizeLimit {
public:
    explicit SwapFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        // By default the signal for a file past its limit ends the process; once it is ignored,
        // the write returns an error that the pager can handle.
        previousHandler = signal(SIGXFSZ, SIG_IGN);
        Set(bytes);
    }
    ~SwapFileSizeLimit()
    {
        // The limit is restored before the signal handler, so a write in between cannot end the
        // process.
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previousHandler);
    }
    void Set(rlim_t bytes)
    {
        // Starting from the saved limits leaves the hard limit alone. Only the soft one is
        // lowered, and a process may raise that again without special rights.
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    void Lift() { setrlimit(RLIMIT_FSIZE, &saved); }

private:
    rlimit saved{};
    sighandler_t previousHandler = SIG_DFL;
};

const char* const kDiskFull =
    "You have run out temporary file space. Please free some space on your main hard drive and try again.\n\n"
    "Press Cancel to exit this program now.";

// Nobody can be asked on the writer thread: the block stays in memory and
// the writer sleeps until the next push or flush.
TEST_F(KZMVirtualMemory, FailedWriteOnTheWriterThreadKeepsTheBlockInMemory)
{
    ASSERT_TRUE(KZMVirtualMemory_Initialize());
    // Set after the start, so the header of 256 bytes is already written; the block would end at
    // 356 and fails.
    SwapFileSizeLimit limit(300);
    unsigned id = Push(100, 1);
    for (;;) {
        TKZMVirtualMemory_Report report = KZMVirtualMemory_GetReport();
        // The push woke the writer, so a pause seen here comes from the failed write. All counts
        // are taken from the same report and belong together.
        if (report.paused) {
            EXPECT_EQ(report.queuedBlocks, 1u);
            EXPECT_EQ(report.blocksInMemory, 1u);
            break;
        }
        std::this_thread::yield();
    }
    EXPECT_TRUE(scripted.boxes.empty());
    ExpectPop(id, 100, 1);

    // Once there is room again the next push gets through.
    limit.Lift();
    // The push wakes the sleeping writer, which nothing else in this test would do.
    unsigned next = Push(100, 2);
    WaitUntilAllWritten();
    EXPECT_EQ(Info(next).filePosition, 256u);  // the region of the failed write, freed by the pop
    ExpectPop(next, 100, 2);
}

TEST_F(KZMVirtualMemory, FailedWriteOnTheMainThreadAsksAndRetries)
{
    ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
    SwapFileSizeLimit limit(300);
    unsigned first = Push(100, 1);
    unsigned second = Push(100, 2);
    // The user frees space, then presses OK.
    OS.OnDialogOpen = [&] { limit.Lift(); };
    scripted.QueueAnswer(TOSAnswer::Ok);
    KZMVirtualMemory_Flush();
    // One question for two blocks: the limit is lifted while the box is open, so the retry and the
    // second write both succeed.
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, kDiskFull);
    EXPECT_EQ(scripted.boxes[0].buttons, TOSButtons::OkCancel);
    TKZMVirtualMemory_Report report = KZMVirtualMemory_GetReport();
    EXPECT_EQ(report.blocksInMemory, 0u);
    EXPECT_FALSE(report.paused);
    EXPECT_TRUE(PageFile().substr(256) == Pattern(100, 1) + Pattern(100, 2));
    ExpectPop(first, 100, 1);
    ExpectPop(second, 100, 2);
}

// Without room for even a page file the pager keeps blocks in memory, and
// makes its file once the user has freed space.
TEST_F(KZMVirtualMemory, StartsWithoutAPageFileWhenThereIsNoRoom)
{
    // 100 bytes do not even hold the header of 256, so making the page file fails.
    SwapFileSizeLimit limit(100);
    // The result only says that there is no page file; the pager is running and accepts blocks, as
    // the report shows.
    EXPECT_FALSE(KZMVirtualMemory_InitializeWithoutWriter());
    TKZMVirtualMemory_Report report = KZMVirtualMemory_GetReport();
    EXPECT_TRUE(report.initialized);
    EXPECT_EQ(report.pageFiles, 0u);
    EXPECT_TRUE(std::filesystem::is_empty(KZMPrivateTempFolder()));  // the half-made file is gone

    unsigned id = Push(100, 1);
    // -1 marks a block that has no page file assigned yet.
    EXPECT_EQ(Info(id).pageFile, -1);
    OS.OnDialogOpen = [&] { limit.Lift(); };
    scripted.QueueAnswer(TOSAnswer::Ok);
    KZMVirtualMemory_Flush();
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, kDiskFull);
    TKZMVirtualMemory_BlockInfo info = Info(id);
    EXPECT_FALSE(info.inMemory);
    EXPECT_EQ(info.pageFile, 0);
    EXPECT_EQ(info.filePosition, 256u);
    EXPECT_TRUE(PageFile().substr(256) == Pattern(100, 1));
    ExpectPop(id, 100, 1);
}

TEST_F(KZMVirtualMemory, FailedWriteElsewhereLeavesTheBlockQueued)
{
    ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
    SwapFileSizeLimit limit(300);
    unsigned queued = Push(100, 1);
    // Only the main thread may ask the user. A flush on another thread gives up on the write and
    // returns with the block still queued.
    std::thread([] { KZMVirtualMemory_Flush(); }).join();
    unsigned hard = 0;
    std::thread([&] {
        TKZMVirtualMemory_AutoPauseResume pause(true);
        // A hard pause normally writes during the push; when that fails, the block is queued like
        // any other and its owner still gets a valid id.
        hard = Push(100, 2);
    }).join();
    EXPECT_TRUE(scripted.boxes.empty());
    TKZMVirtualMemory_Report report = KZMVirtualMemory_GetReport();
    EXPECT_EQ(report.queuedBlocks, 2u);
    EXPECT_EQ(report.blocksInMemory, 2u);
    ExpectPop(queued, 100, 1);
    ExpectPop(hard, 100, 2);
}

TEST_F(KZMVirtualMemory, CancellingTheDiskFullQuestionEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The limit of 300 lets the header through but not the block, so the flush asks, and the
    // answer Cancel must end the child with code 1.
    EXPECT_EXIT(
        {
            KZMVirtualMemory_InitializeWithoutWriter();
            SwapFileSizeLimit limit(300);
            Push(100, 1);
            scripted.QueueAnswer(TOSAnswer::Cancel);
            KZMVirtualMemory_Flush();
        },
        testing::ExitedWithCode(1), "");
}

TEST_F(KZMVirtualMemory, PushBeforeInitialisationEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Nothing has started the pager in the child; a push then ends the program instead of
    // returning an error, so start-up must come before the first push.
    EXPECT_EXIT(
        {
            Push(10, 1);
        },
        testing::ExitedWithCode(1), "");
}

// Owners on several threads push, pop and delete while the writer writes,
// flushes run and idle checkups pause it; every block comes back intact.
TEST_F(KZMVirtualMemory, ConcurrentOwnersGetTheirOwnBytesBack)
{
    ASSERT_TRUE(KZMVirtualMemory_Initialize());
    constexpr int kThreads = 4;
    constexpr int kRounds = 150;
    std::atomic<int> mismatches{0};
    std::atomic<int> running{kThreads};
    std::vector<std::thread> owners;
    for (int t = 0; t < kThreads; ++t) {
        owners.emplace_back([t, &mismatches, &running] {
            // Each thread has a fixed seed, so sizes and choices repeat from run to run, though
            // the order between threads does not.
            std::mt19937 random(1234 + t);
            // Maps each id this thread holds to its size and seed. No other thread touches it, so
            // it needs no lock.
            std::map<unsigned, std::pair<uint64_t, int>> mine;
            for (int round = 0; round < kRounds; ++round) {
                int seed = t * 1000 + round;
                uint64_t size = 1 + random() % 6000;
                unsigned char* block = MakeBlock(size, seed);
                unsigned id = 0;
                KZMVirtualMemory_Push(block, size, id, size);
                mine[id] = {size, seed};
                if (random() % 3 == 0) {
                    // The new block was added just above, so the map is never empty here; the
                    // choice may fall on that block, which is perhaps still queued.
                    auto victim = std::next(mine.begin(), random() % mine.size());
                    if (random() % 2 == 0) {
                        KZMVirtualMemory_Delete(victim->first);
                    } else {
                        unsigned char* back = nullptr;
                        uint64_t backSize = 0;
                        unsigned backID = victim->first;
                        KZMVirtualMemory_Pop(back, backSize, backID);
                        if (backSize != victim->second.first ||
                            std::string(reinterpret_cast<char*>(back), backSize) !=
                                Pattern(victim->second.first, victim->second.second)) {
                            // Counted rather than asserted, so the thread goes on, frees its
                            // blocks and reaches the end; the total is checked after the joins.
                            ++mismatches;
                        }
                        KZMfree(back);
                    }
                    mine.erase(victim);
                }
            }
            for (const auto& [id, what] : mine) {
                unsigned char* back = nullptr;
                uint64_t backSize = 0;
                unsigned backID = id;
                KZMVirtualMemory_Pop(back, backSize, backID);
                if (backSize != what.first ||
                    std::string(reinterpret_cast<char*>(back), backSize) != Pattern(what.first, what.second)) {
                    ++mismatches;
                }
                KZMfree(back);
            }
            // Counted down last, when this thread has taken back its blocks, so the loop below
            // keeps disturbing the pager until then.
            --running;
        });
    }
    int pass = 0;
    while (running.load() > 0) {
        // Every third pass flushes, while each pass runs a checkup that may pause the writer. The
        // size queries read the pager's books while the owners change them.
        if (++pass % 3 == 0) KZMVirtualMemory_Flush();
        KZMVirtualMemory_Checkup();
        uint64_t stored = 0, slack = 0, holes = 0;
        GetVirtualMemorySizes(stored, slack);
        GetVirtualMemoryHoleSize(holes);
        std::this_thread::yield();
    }
    for (auto& owner : owners) owner.join();
    EXPECT_EQ(mismatches.load(), 0);
    TKZMVirtualMemory_Report report = KZMVirtualMemory_GetReport();
    // Every block was popped or deleted by its owner, so anything left over would be a block the
    // pager lost track of.
    EXPECT_EQ(report.storedBlocks, 0u);
    EXPECT_EQ(report.queuedBlocks, 0u);
}

}  // namespace
