#pragma once
// The pager of large blocks. Owners of big arrays that are not needed at
// every moment (pixels of hidden maps, morphs and selections not in use, undo
// data) hand them to the pager and keep only a numeric id. A push is cheap:
// the block is queued and a background writer thread writes it to a page
// file and frees the memory. A pop gives back the very buffer when it has not
// been written yet, and reads it back otherwise. Freed file regions are
// reused by later pushes: the smallest free region that is large enough,
// among equals the one freed last.
//
// Page files live in the program's private temporary folder (owner-only,
// created exclusively, mode 0600) and are deleted at clean-up. Each starts
// with "TVX-VIRTUAL-MEMORY-FILE" and zero bytes up to offset 256; blocks
// follow as raw bytes at positions the pager keeps in memory only.
//
// Ids: every push gets a new id, also when it reuses the region of a block
// popped or deleted before, and ids are never handed out again in a run. An
// id kept after its block was popped or deleted is refused, never answered
// with somebody else's block.
//
// Threads: every function may be called on any thread. The pager never
// allocates, asks the user or touches another module while it holds its
// locks, so the allocator's memory-shortage hook (which flushes the pager and
// pushes maps) may run inside any pager call, a pop's allocation included.
// Its locks are taken in the order: pager mutex, then the page-file mutex.

#include <cstdint>
#include <string>
#include <vector>

// --- Start-up and exit ---

// Starts the pager once (later calls do nothing and return true): the first
// page file, and the writer thread, which starts paused. False when the page
// file or the thread could not be created; blocks then stay in memory until
// a later push manages to create a page file.
bool KZMVirtualMemory_Initialize();
// The same without a writer thread: blocks are written only by flushes and
// hard pauses (tests and tools that must know when the disk is touched).
bool KZMVirtualMemory_InitializeWithoutWriter();
// Stops and waits for the writer, waits for reads and writes in progress,
// frees every block still held, closes and deletes every page file. Called
// at program exit; the pager is uninitialised afterwards.
void KZMVirtualMemory_Cleanup();
// Discards every stored block (their ids are refused afterwards), then
// Cleanup and start again with a fresh page file.
void KZMVirtualMemory_CleanupEmptyVirtualMemory();
// When no block is stored: replaces the page files by one fresh file (free
// regions are forgotten). Nothing while any block is stored. Called when a
// new project is created.
void KZMVirtualMemory_Optimize();

// --- Blocks ---

// Takes `data` (a block of `size` bytes from KZMalloc, which the pager
// frees with KZMfree): on return `data` is null and `id` names
// the block. A block of 0 bytes is not taken: `id` is 0 and `data` unchanged. `count` is ignored; `sourceFile` and `sourceLine`
// name the pushing code (diagnostics). When free memory is below 5 %, the
// queue is flushed first. Under a hard pause the block is written before
// this returns. Before initialisation: the message "Virtual Memory Manager
// has not been initialized!" and the program ends.
void KZMVirtualMemory_Push_INTERNAL(void*& data, uint64_t size, unsigned& id, uint64_t count, const char* sourceFile,
                                    int sourceLine);
template <class T>
void KZMVirtualMemory_Push_INTERNAL(T*& data, uint64_t size, unsigned& id, uint64_t count, const char* sourceFile,
                                    int sourceLine)
{
    void* block = data;
    KZMVirtualMemory_Push_INTERNAL(block, size, id, count, sourceFile, sourceLine);
    data = static_cast<T*>(block);
}
#define KZMVirtualMemory_Push(data, size, id, count) \
    KZMVirtualMemory_Push_INTERNAL(data, size, id, count, __FILE__, __LINE__)

// Gives the block of `id` back: `data` receives it (the caller frees it with
// KZMfree), `size` its byte count, and `id` becomes 0. Returns true; every
// failure raises an error (KZMThrowException, shown on the main thread):
// - an id the pager does not hold: "Cannot find the virtual memory item with
//   ID = %d" (nothing changes but `data` and `size`, which are cleared);
// - no memory for a block on disk: std::bad_alloc; the block stays stored
//   under the same id, so the caller may try again later;
// - the page file cannot give the block back: "Cannot read the virtual memory
//   item with ID = %d back from its page file"; the block is lost and `id`
//   becomes 0.
// Before initialisation: as for a push.
bool KZMVirtualMemory_Pop(void*& data, uint64_t& size, unsigned& id);
template <class T>
bool KZMVirtualMemory_Pop(T*& data, uint64_t& size, unsigned& id)
{
    void* block = nullptr;
    bool done = false;
    try {
        done = KZMVirtualMemory_Pop(block, size, id);
    } catch (...) {
        data = nullptr;
        throw;
    }
    data = static_cast<T*>(block);
    return done;
}
// Discards a block; id 0, unknown ids and calls while the pager is not
// initialised (owners destroyed after exit clean-up) do nothing.
void KZMVirtualMemory_Delete(unsigned id);

// --- The writer ---

// Writes every queued block on the calling thread and waits for a write the
// writer thread has in hand, so the memory is really released. Always ends
// with the writer running. When a write fails on the main thread the user is
// asked "You have run out temporary file space. Please free some space on
// your main hard drive and try again.\n\nPress Cancel to exit this program
// now." (OK tries again, Cancel ends the program); on other threads a block
// that cannot be written stays queued in memory and the flush stops there.
void KZMVirtualMemory_Flush();
// Pauses the writer; with `hard`, pushes are written at once until resumed.
void KZMVirtualMemory_PauseThread(bool hard);
void KZMVirtualMemory_ResumeThread();
// The same pause (always soft) and resume without taking the pager's mutex,
// for code that already holds it or runs while no other thread can touch the
// pager (a pager started without its writer). Nothing in the program calls
// them; the locked forms above are the ones to use.
void KZMVirtualMemory_PauseThread_NoCritical();
void KZMVirtualMemory_ResumeThread_NoCritical();
// Idle processing: an idle writer with an empty queue is paused (sleeps);
// the next push wakes it.
void KZMVirtualMemory_Checkup();

// Pauses the writer for its lifetime (undo and redo pause hard, so their
// pushes reach the disk before they return).
class TKZMVirtualMemory_AutoPauseResume {
public:
    explicit TKZMVirtualMemory_AutoPauseResume(bool hard) { KZMVirtualMemory_PauseThread(hard); }
    ~TKZMVirtualMemory_AutoPauseResume() { KZMVirtualMemory_ResumeThread(); }
    TKZMVirtualMemory_AutoPauseResume(const TKZMVirtualMemory_AutoPauseResume&) = delete;
    TKZMVirtualMemory_AutoPauseResume& operator=(const TKZMVirtualMemory_AutoPauseResume&) = delete;
};

// --- Memory figures ---

// Free physical memory as a fraction 0..1 of free, active, inactive and wired
// pages; 0 when the statistics cannot be read. The system's figures are read
// at most once a millisecond (every push to the pager asks); a reading up to
// that old is given again.
float GetPercentageOfFreeRam();
// Replaces the source of GetPercentageOfFreeRam (tests); null restores it.
using KZMFreeRamSource = float (*)();
void KZMVirtualMemory_SetFreeRamSource(KZMFreeRamSource source);

// Bytes of free regions waiting for reuse.
void GetVirtualMemoryHoleSize(uint64_t& total);
// Bytes of stored blocks, and bytes of their regions that they leave unused
// (a block in a larger reused region).
void GetVirtualMemorySizes(uint64_t& stored, uint64_t& slack);

// --- Diagnostics ---

// Whether the pager is started: what a push needs (it ends the program
// otherwise), found without walking the blocks as the report does.
bool KZMVirtualMemory_IsInitialized();

struct TKZMVirtualMemory_Report {
    bool initialized = false;
    bool writerRunning = false;  // a writer thread exists
    bool paused = false;
    bool hardPaused = false;
    size_t storedBlocks = 0;     // blocks owners may pop
    size_t blocksInMemory = 0;   // stored blocks not written (yet)
    size_t queuedBlocks = 0;     // blocks waiting for the writer
    size_t holes = 0;            // free regions
    size_t pageFiles = 0;
    uint64_t currentFileSize = 0;  // bytes given out in the current page file, header included
};
TKZMVirtualMemory_Report KZMVirtualMemory_GetReport();

// Where a stored block is.
struct TKZMVirtualMemory_BlockInfo {
    uint64_t size = 0;
    uint64_t slotSize = 0;      // size of its region; 0 while it has none
    uint64_t filePosition = 0;  // start of its region; 0 while it has none
    int pageFile = -1;          // index into KZMVirtualMemory_GetPageFiles(); -1 for none
    bool inMemory = false;
    bool queued = false;
    int sourceLine = 0;
};
// False when `id` names no stored block.
bool KZMVirtualMemory_GetBlockInfo(unsigned id, TKZMVirtualMemory_BlockInfo& info);
// The paths of the page files, oldest first (the last is the current one).
std::vector<std::string> KZMVirtualMemory_GetPageFiles();
