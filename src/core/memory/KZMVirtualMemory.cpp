#include "core/memory/KZMVirtualMemory.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "core/KZMErrors.h"
#include "core/memory/KZMMemory.h"
#include "core/threads/KZMPThread.h"
#include "core/memory/KZMTempFiles.h"
#include "core/TOS.h"
#include "platform/MemoryStatistics.h"

namespace {

constexpr char kHeaderText[] = "TVX-VIRTUAL-MEMORY-FILE";
constexpr uint64_t kHeaderSize = 256;
// Bytes given out per page file before a new one is started.
constexpr uint64_t kPageFileLimit = 1073741823;
// Below this fraction of free memory a push first writes the whole queue.
constexpr float kLowMemory = 0.05f;
// Longest page-file path kept; diagnostics copy paths into buffers this large.
constexpr size_t kMaxPath = 10000;
// One pread/pwrite moves at most this much (the kernel's own limit is just under 2 GiB).
constexpr uint64_t kIOChunk = 1u << 30;

const char* const kNotInitialized = "Virtual Memory Manager has not been initialized!";
const char* const kDiskFull =
    "You have run out temporary file space. Please free some space on your main hard drive and try again.\n\n"
    "Press Cancel to exit this program now.";

struct PageFile {
    FILE* file = nullptr;
    int fd = -1;
    std::string path;
    uint64_t regionsEnd = kHeaderSize;  // end of the regions given out so far; the next region starts here
};
using PageFileList = std::list<std::unique_ptr<PageFile>>;

struct Node;
using BlockMap = std::map<unsigned, Node*>;
using HoleMap = std::multimap<uint64_t, Node*>;

// One stored block, or a free region waiting for reuse. Every node is in
// exactly one place: the block map (stored), the hole map (free region), or
// in the hands of one pop that reads it back.
struct Node {
    void* data = nullptr;     // the block while it is in memory (owned)
    uint64_t size = 0;        // byte count of the block
    std::string sourceFile;   // the pushing code (diagnostics)
    int sourceLine = 0;
    unsigned id = 0;
    uint64_t slotSize = 0;       // size of the region; 0 while there is none
    uint64_t filePosition = 0;   // start of the region; 0 while there is none (the header is at 0)
    PageFile* file = nullptr;    // the page file of the region (not owned)
    bool busy = false;           // one thread writes it outside the pager mutex; nobody else touches it
    bool queued = false;
    Node* queuePrevious = nullptr;
    Node* queueNext = nullptr;
    // Map entries made when the node is made, so moving a node between the
    // maps under the mutex never allocates.
    BlockMap::node_type blockEntry;
    HoleMap::node_type holeEntry;
};

struct Pager {
    std::mutex lifecycle;   // serialises start-up and clean-up
    KZMPThread writer;      // guarded by `lifecycle`

    std::mutex mutex;                  // guards everything below
    std::condition_variable changed;   // queue, pause, busy nodes and reads in progress changed
    std::mutex ioMutex;                // page-file I/O; taken after `mutex` or alone
    bool initialized = false;
    bool withWriter = true;            // the mode of the last start-up
    bool writerRunning = false;
    bool paused = false;
    bool hardPaused = false;
    BlockMap blocks;
    HoleMap holes;
    Node* queueHead = nullptr;
    Node* queueTail = nullptr;
    size_t queueLength = 0;
    PageFileList files;                // oldest first; the last is the current file
    PageFile* currentFile = nullptr;
    uint64_t currentFileSize = 0;      // bytes given out in the current file, header included
    PageFileList spareFile;            // a file made outside the mutex for the push that needs it
    unsigned nextID = 1;               // never restarts, so no id is handed out twice
    int writesInProgress = 0;          // busy nodes
    int readsInProgress = 0;           // nodes in the hands of a pop
};

Pager& ThePager()
{
    // Never destroyed: the writer thread and late owners may outlive static destruction.
    static Pager* pager = new Pager;
    return *pager;
}

std::atomic<KZMFreeRamSource> freeRamSource{nullptr};
// The system's last memory figures as GetPercentageOfFreeRam gave them, and
// when they were read (steady clock, ns; 0: never).
std::atomic<float> freeRamRead{0.0f};
std::atomic<int64_t> freeRamReadAt{0};
// How long a reading serves: a paint stroke pushes hundreds of undo blocks
// in a few milliseconds, and each push asks (reading /proc/meminfo took
// 7 to 8 ms of a chest stroke's release on one thread).
constexpr int64_t kFreeRamReadServes = 1'000'000;

// --- Page files (no pager lock held) ---

bool WriteAll(int fd, const void* data, uint64_t size, uint64_t position)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        if (position > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
        ssize_t written = pwrite(fd, bytes, std::min(size, kIOChunk), static_cast<off_t>(position));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<uint64_t>(written);
        position += static_cast<uint64_t>(written);
    }
    return true;
}

bool ReadAll(int fd, void* data, uint64_t size, uint64_t position)
{
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        if (position > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
        ssize_t got = pread(fd, bytes, std::min(size, kIOChunk), static_cast<off_t>(position));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;  // an error, or the file ends before the block does
        bytes += got;
        size -= static_cast<uint64_t>(got);
        position += static_cast<uint64_t>(got);
    }
    return true;
}

void ClosePageFile(PageFile& page)
{
    if (!page.file) return;
    fclose(page.file);
    page.file = nullptr;
    page.fd = -1;
    unlink(page.path.c_str());
}

// A new page file with its header, in a one-element list ready to be spliced
// into the pager's list; empty when it cannot be made.
PageFileList CreatePageFile()
{
    PageFileList made;
    auto page = std::make_unique<PageFile>();
    page->file = KZMCreatePrivateTempFile("tmp", page->path);
    if (!page->file) return made;
    page->fd = fileno(page->file);
    char header[kHeaderSize] = {};
    std::copy(kHeaderText, kHeaderText + sizeof kHeaderText - 1, header);
    if (page->path.size() >= kMaxPath || !WriteAll(page->fd, header, kHeaderSize, 0)) {
        ClosePageFile(*page);
        return made;
    }
    made.push_back(std::move(page));
    return made;
}

void ClosePageFiles(PageFileList& files)
{
    for (auto& page : files) ClosePageFile(*page);
    files.clear();
}

// --- Nodes ---

std::unique_ptr<Node> MakeNode()
{
    auto node = std::make_unique<Node>();
    BlockMap blocks;
    blocks.emplace(0u, node.get());
    node->blockEntry = blocks.extract(blocks.begin());
    HoleMap holes;
    holes.emplace(0, node.get());
    node->holeEntry = holes.extract(holes.begin());
    return node;
}

void DestroyNode(Node* node)
{
    KZMfree(node->data);
    delete node;
}

// --- Under the pager mutex ---

void Enqueue(Pager& pager, Node* node, bool atFront)
{
    node->queued = true;
    if (atFront) {
        node->queuePrevious = nullptr;
        node->queueNext = pager.queueHead;
        if (pager.queueHead) pager.queueHead->queuePrevious = node;
        else pager.queueTail = node;
        pager.queueHead = node;
    } else {
        node->queueNext = nullptr;
        node->queuePrevious = pager.queueTail;
        if (pager.queueTail) pager.queueTail->queueNext = node;
        else pager.queueHead = node;
        pager.queueTail = node;
    }
    ++pager.queueLength;
    pager.changed.notify_all();
}

void Dequeue(Pager& pager, Node* node)
{
    if (!node->queued) return;
    if (node->queuePrevious) node->queuePrevious->queueNext = node->queueNext;
    else pager.queueHead = node->queueNext;
    if (node->queueNext) node->queueNext->queuePrevious = node->queuePrevious;
    else pager.queueTail = node->queuePrevious;
    node->queuePrevious = node->queueNext = nullptr;
    node->queued = false;
    --pager.queueLength;
}

void PauseLocked(Pager& pager, bool hard)
{
    pager.hardPaused = hard;
    pager.paused = true;
}

void ResumeLocked(Pager& pager)
{
    if (!pager.paused) return;
    pager.paused = false;
    pager.hardPaused = false;
    pager.changed.notify_all();
}

unsigned NextID(Pager& pager)
{
    for (;;) {
        unsigned id = pager.nextID++;
        if (pager.nextID == 0) pager.nextID = 1;
        // After four billion pushes the counter wraps; it still skips ids in use.
        if (id != 0 && pager.blocks.find(id) == pager.blocks.end()) return id;
    }
}

// The free node with the smallest region of at least `size` bytes; among
// equal regions the one freed last (equal keys keep insertion order).
Node* TakeBestHole(Pager& pager, uint64_t size)
{
    auto fit = pager.holes.lower_bound(size);
    if (fit == pager.holes.end()) return nullptr;
    auto last = std::prev(pager.holes.upper_bound(fit->first));
    Node* node = last->second;
    node->holeEntry = pager.holes.extract(last);
    return node;
}

// A popped or deleted node: its region waits for reuse; a node that never
// got a region is handed back to be destroyed after the mutex is released.
std::unique_ptr<Node> FreeRegion(Pager& pager, Node* node)
{
    uint64_t size = node->size;
    node->data = nullptr;
    node->size = 0;
    if (node->filePosition == 0) {
        // Its bytes were counted against the current file but never written
        // there: give them back, or maps paged out and in again before the
        // writer runs would start page file after page file.
        if (node->file == pager.currentFile) {
            pager.currentFileSize -= std::min(size, pager.currentFileSize - kHeaderSize);
        }
        return std::unique_ptr<Node>(node);
    }
    node->holeEntry.key() = node->slotSize;
    node->holeEntry.mapped() = node;
    pager.holes.insert(std::move(node->holeEntry));
    return nullptr;
}

// Pins a node for writing; it gets its region now if it has none, at the end
// of the regions given out in its file.
void BeginWrite(Pager& pager, Node* node)
{
    Dequeue(pager, node);
    node->busy = true;
    ++pager.writesInProgress;
    // A block pushed while no page file could be made goes to the one there is now.
    if (node->filePosition == 0 && !node->file) node->file = pager.currentFile;
    if (node->filePosition == 0 && node->file) {
        node->filePosition = node->file->regionsEnd;
        node->file->regionsEnd += node->size;
        node->slotSize = node->size;
    }
}

// Unpins a written node; returns the block to free once the mutex is released.
void* EndWrite(Pager& pager, Node* node, bool written)
{
    node->busy = false;
    --pager.writesInProgress;
    pager.changed.notify_all();
    if (!written) return nullptr;
    void* block = node->data;
    node->data = nullptr;
    return block;
}

// Makes sure a spare page file is at hand; `lock` holds the mutex, which is
// released while the file is made. False when the pager was stopped meanwhile.
bool MakeSpareFile(Pager& pager, std::unique_lock<std::mutex>& lock)
{
    if (!pager.spareFile.empty()) return true;
    lock.unlock();
    PageFileList made = CreatePageFile();
    lock.lock();
    if (!pager.initialized) {
        lock.unlock();
        ClosePageFiles(made);
        lock.lock();
        return false;
    }
    pager.spareFile.splice(pager.spareFile.end(), made);
    return true;
}

// Whether a new block of `size` bytes (no hole fits) must start a new page
// file: there is none, or the current one would pass its limit.
bool NeedsNextPageFile(const Pager& pager, uint64_t size)
{
    return !pager.currentFile || size > kPageFileLimit - std::min(pager.currentFileSize, kPageFileLimit);
}

// The spare page file, when there is one, becomes the current file.
void StartNextPageFile(Pager& pager)
{
    if (pager.spareFile.empty()) return;
    pager.files.splice(pager.files.end(), pager.spareFile, pager.spareFile.begin());
    pager.currentFile = pager.files.back().get();
    pager.currentFileSize = kHeaderSize;
}

// --- Writing ---

bool WritePinned(Pager& pager, Node* node)
{
    std::lock_guard io(pager.ioMutex);
    if (!node->file || !node->file->file) return false;
    return WriteAll(node->file->fd, node->data, node->size, node->filePosition);
}

// Writes the pinned `node` on this thread; `lock` holds the pager mutex. A
// block that cannot be written goes back to the front of the queue, still in
// memory. On the main thread the user may then free disk space and try
// again: the first queued block is written next (it is `node`, unless that
// was popped or deleted while the question was up). True when everything
// tried was written.
bool WriteOnThisThread(Pager& pager, std::unique_lock<std::mutex>& lock, Node* node)
{
    for (;;) {
        lock.unlock();
        bool written = WritePinned(pager, node);
        lock.lock();
        void* block = EndWrite(pager, node, written);
        if (written) {
            lock.unlock();
            KZMfree(block);
            lock.lock();
            return true;
        }
        Enqueue(pager, node, true);
        if (!TOS::IsMainThread()) return false;
        lock.unlock();
        // No pager lock is held while the box is up: its event loop may run idle processing.
        if (!OS.MessageOkCancel("%s", kDiskFull)) OS.Exit(1);
        lock.lock();
        if (!pager.initialized) return true;
        if (!pager.currentFile) {
            // No page file could be made so far; there may be room for one now.
            if (!MakeSpareFile(pager, lock)) return true;
            if (!pager.currentFile) StartNextPageFile(pager);
        }
        node = pager.queueHead;
        if (!node) return true;
        BeginWrite(pager, node);
    }
}

void WriterLoop()
{
    Pager& pager = ThePager();
    std::unique_lock lock(pager.mutex);
    while (pager.writerRunning) {
        if (pager.paused || !pager.queueHead) {
            pager.changed.wait(lock);
            continue;
        }
        Node* node = pager.queueHead;
        BeginWrite(pager, node);
        lock.unlock();
        bool written = WritePinned(pager, node);
        lock.lock();
        void* block = EndWrite(pager, node, written);
        if (!written) {
            // Nobody can be asked here: keep the block in memory and sleep
            // until the next push or flush tries again.
            Enqueue(pager, node, true);
            PauseLocked(pager, false);
            continue;
        }
        lock.unlock();
        KZMfree(block);
        lock.lock();
    }
}

[[noreturn]] void RefuseUninitialized()
{
    OS.Message("%s", kNotInitialized);
    OS.Exit(1);
}

bool Start(bool withWriter)
{
    Pager& pager = ThePager();
    std::lock_guard life(pager.lifecycle);
    {
        std::lock_guard lock(pager.mutex);
        if (pager.initialized) return true;
    }
    PageFileList first = CreatePageFile();
    bool fileMade = !first.empty();
    {
        std::lock_guard lock(pager.mutex);
        pager.initialized = true;
        pager.withWriter = withWriter;
        pager.files.splice(pager.files.end(), first);
        pager.currentFile = fileMade ? pager.files.back().get() : nullptr;
        pager.currentFileSize = kHeaderSize;
        PauseLocked(pager, false);  // the writer starts asleep; the first push wakes it
        pager.writerRunning = withWriter;
    }
    bool threadMade = true;
    if (withWriter) {
        threadMade = KZMPThread_Create(pager.writer, [] { WriterLoop(); });
        if (!threadMade) {
            std::lock_guard lock(pager.mutex);
            pager.writerRunning = false;
        }
    }
    return fileMade && threadMade;
}

}  // namespace

bool KZMVirtualMemory_Initialize() { return Start(true); }
bool KZMVirtualMemory_InitializeWithoutWriter() { return Start(false); }

void KZMVirtualMemory_Cleanup()
{
    Pager& pager = ThePager();
    std::lock_guard life(pager.lifecycle);
    {
        std::lock_guard lock(pager.mutex);
        if (!pager.initialized) return;
        ResumeLocked(pager);
        pager.writerRunning = false;
        pager.changed.notify_all();
    }
    KZMPThread_WaitToFinish(pager.writer);
    BlockMap blocks;
    HoleMap holes;
    PageFileList files;
    {
        std::unique_lock lock(pager.mutex);
        pager.changed.wait(lock, [&] { return pager.writesInProgress == 0 && pager.readsInProgress == 0; });
        pager.initialized = false;
        pager.paused = pager.hardPaused = false;
        blocks.swap(pager.blocks);
        holes.swap(pager.holes);
        pager.queueHead = pager.queueTail = nullptr;
        pager.queueLength = 0;
        files.splice(files.end(), pager.files);
        files.splice(files.end(), pager.spareFile);
        pager.currentFile = nullptr;
        pager.currentFileSize = 0;
    }
    for (auto& entry : blocks) DestroyNode(entry.second);
    for (auto& entry : holes) DestroyNode(entry.second);
    ClosePageFiles(files);
}

void KZMVirtualMemory_CleanupEmptyVirtualMemory()
{
    Pager& pager = ThePager();
    bool withWriter;
    {
        std::lock_guard lock(pager.mutex);
        if (!pager.initialized) return;
        withWriter = pager.withWriter;
    }
    KZMVirtualMemory_Cleanup();
    Start(withWriter);
}

void KZMVirtualMemory_Optimize()
{
    Pager& pager = ThePager();
    // The fresh file is made first and swapped in only if the pager is still
    // empty then, so a push racing with this never loses its block and never
    // finds the pager stopped.
    PageFileList fresh = CreatePageFile();
    if (fresh.empty()) return;
    HoleMap holes;
    PageFileList old;
    {
        std::lock_guard lock(pager.mutex);
        if (!pager.initialized || !pager.blocks.empty() || pager.writesInProgress != 0 || pager.readsInProgress != 0) {
            old.splice(old.end(), fresh);
        } else {
            holes.swap(pager.holes);
            old.splice(old.end(), pager.files);
            pager.files.splice(pager.files.end(), fresh);
            pager.currentFile = pager.files.back().get();
            pager.currentFileSize = kHeaderSize;
        }
    }
    for (auto& entry : holes) DestroyNode(entry.second);
    std::lock_guard io(pager.ioMutex);
    ClosePageFiles(old);
}

void KZMVirtualMemory_Push_INTERNAL(void*& data, uint64_t size, unsigned& id, uint64_t, const char* sourceFile,
                                    int sourceLine)
{
    if (GetPercentageOfFreeRam() < kLowMemory) KZMVirtualMemory_Flush();
    Pager& pager = ThePager();
    // Everything the push may need is made before the mutex is taken.
    std::unique_ptr<Node> fresh = MakeNode();
    std::string source = sourceFile ? sourceFile : "";
    std::unique_lock lock(pager.mutex);
    id = 0;
    if (!pager.initialized) {
        lock.unlock();
        RefuseUninitialized();
    }
    if (size == 0) return;

    Node* node = TakeBestHole(pager, size);
    if (!node) {
        if (NeedsNextPageFile(pager, size)) {
            if (!MakeSpareFile(pager, lock)) {
                lock.unlock();
                RefuseUninitialized();
            }
            // Another push may have made room while the mutex was released.
            node = TakeBestHole(pager, size);
            if (!node && NeedsNextPageFile(pager, size)) StartNextPageFile(pager);
            // Without a new file the block goes on in the old one, or stays in
            // memory when there is no page file at all.
        }
        if (!node) {
            pager.currentFileSize += size;
            node = fresh.release();
            node->file = pager.currentFile;
            node->slotSize = 0;
            node->filePosition = 0;
        }
    }
    // A reused region keeps its file, position and size but never its old id.
    node->id = NextID(pager);
    node->sourceFile.swap(source);
    node->sourceLine = sourceLine;
    node->data = data;
    node->size = size;
    node->blockEntry.key() = node->id;
    node->blockEntry.mapped() = node;
    pager.blocks.insert(std::move(node->blockEntry));
    data = nullptr;
    id = node->id;

    if (pager.hardPaused) {
        BeginWrite(pager, node);
        WriteOnThisThread(pager, lock, node);
    } else {
        Enqueue(pager, node, false);
        ResumeLocked(pager);
    }
    lock.unlock();
}

bool KZMVirtualMemory_Pop(void*& data, uint64_t& size, unsigned& id)
{
    Pager& pager = ThePager();
    data = nullptr;
    size = 0;
    std::unique_lock lock(pager.mutex);
    if (!pager.initialized) {
        lock.unlock();
        RefuseUninitialized();
    }
    Node* node = nullptr;
    for (;;) {
        auto found = pager.blocks.find(id);
        if (found == pager.blocks.end()) {
            int missing = static_cast<int>(id);
            lock.unlock();
            KZMThrowException("Cannot find the virtual memory item with ID = %d", missing);
        }
        node = found->second;
        if (!node->busy) break;
        pager.changed.wait(lock);  // a write in progress ends first
    }
    Dequeue(pager, node);
    node->blockEntry = pager.blocks.extract(node->id);

    if (node->data) {
        // Not written yet: the very buffer goes back, no disk access.
        data = node->data;
        size = node->size;
        std::unique_ptr<Node> discard = FreeRegion(pager, node);
        id = 0;
        lock.unlock();
        return true;
    }

    // On disk. The node is in no map now, so nobody else can reach it while
    // the memory is found and the bytes are read without the pager mutex:
    // the allocation may run the memory-shortage hook, which uses the pager.
    ++pager.readsInProgress;
    uint64_t blockSize = node->size;
    lock.unlock();
    void* buffer = KZMalloc(blockSize);
    if (!buffer) {
        lock.lock();
        pager.blocks.insert(std::move(node->blockEntry));
        --pager.readsInProgress;
        pager.changed.notify_all();
        lock.unlock();
        throw std::bad_alloc();
    }
    bool read;
    {
        std::lock_guard io(pager.ioMutex);
        read = node->file && node->file->file && ReadAll(node->file->fd, buffer, blockSize, node->filePosition);
    }
    lock.lock();
    --pager.readsInProgress;
    std::unique_ptr<Node> discard = FreeRegion(pager, node);
    pager.changed.notify_all();
    int poppedID = static_cast<int>(id);
    id = 0;
    lock.unlock();
    if (!read) {
        KZMfree(buffer);
        KZMThrowException("Cannot read the virtual memory item with ID = %d back from its page file", poppedID);
    }
    data = buffer;
    size = blockSize;
    return true;
}

void KZMVirtualMemory_Delete(unsigned id)
{
    if (id == 0) return;
    Pager& pager = ThePager();
    std::unique_ptr<Node> discard;
    void* block = nullptr;
    {
        std::unique_lock lock(pager.mutex);
        if (!pager.initialized) return;
        Node* node = nullptr;
        for (;;) {
            auto found = pager.blocks.find(id);
            if (found == pager.blocks.end()) return;
            node = found->second;
            if (!node->busy) break;
            pager.changed.wait(lock);
        }
        Dequeue(pager, node);
        node->blockEntry = pager.blocks.extract(node->id);
        block = node->data;
        discard = FreeRegion(pager, node);
    }
    KZMfree(block);
}

void KZMVirtualMemory_Flush()
{
    Pager& pager = ThePager();
    std::unique_lock lock(pager.mutex);
    if (!pager.initialized) return;
    PauseLocked(pager, false);
    while (Node* node = pager.queueHead) {
        BeginWrite(pager, node);
        if (!WriteOnThisThread(pager, lock, node)) break;
    }
    // A block the writer has in hand is released before the flush counts as done.
    pager.changed.wait(lock, [&] { return pager.writesInProgress == 0; });
    ResumeLocked(pager);
}

void KZMVirtualMemory_PauseThread(bool hard)
{
    Pager& pager = ThePager();
    std::lock_guard lock(pager.mutex);
    if (!pager.initialized) return;
    PauseLocked(pager, hard);
}

void KZMVirtualMemory_ResumeThread()
{
    Pager& pager = ThePager();
    std::lock_guard lock(pager.mutex);
    ResumeLocked(pager);
}

void KZMVirtualMemory_PauseThread_NoCritical()
{
    Pager& pager = ThePager();
    if (pager.initialized) PauseLocked(pager, false);
}

void KZMVirtualMemory_ResumeThread_NoCritical() { ResumeLocked(ThePager()); }

void KZMVirtualMemory_Checkup()
{
    Pager& pager = ThePager();
    std::lock_guard lock(pager.mutex);
    if (pager.initialized && !pager.queueHead && !pager.paused) PauseLocked(pager, false);
}

float GetPercentageOfFreeRam()
{
    if (KZMFreeRamSource source = freeRamSource.load()) return source();
    const int64_t now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    const int64_t readAt = freeRamReadAt.load(std::memory_order_acquire);
    if (readAt != 0 && now - readAt < kFreeRamReadServes) return freeRamRead.load(std::memory_order_relaxed);
    float fraction = 0;
    TKZMMemoryStatistics statistics;
    if (KZMGetMemoryStatistics(statistics, KZMPageSize())) {
        const double total = static_cast<double>(statistics.freePages) + static_cast<double>(statistics.activePages) +
                             static_cast<double>(statistics.inactivePages) + static_cast<double>(statistics.wiredPages);
        if (total > 0) fraction = static_cast<float>(static_cast<double>(statistics.freePages) / total);
    }
    freeRamRead.store(fraction, std::memory_order_relaxed);
    freeRamReadAt.store(now, std::memory_order_release);
    return fraction;
}

void KZMVirtualMemory_SetFreeRamSource(KZMFreeRamSource source) { freeRamSource.store(source); }

void GetVirtualMemoryHoleSize(uint64_t& total)
{
    Pager& pager = ThePager();
    std::lock_guard lock(pager.mutex);
    total = 0;
    for (const auto& entry : pager.holes) total += entry.second->slotSize;
}

void GetVirtualMemorySizes(uint64_t& stored, uint64_t& slack)
{
    Pager& pager = ThePager();
    std::lock_guard lock(pager.mutex);
    stored = 0;
    slack = 0;
    for (const auto& entry : pager.blocks) {
        const Node& node = *entry.second;
        stored += node.size;
        // A block without a region yet (slot size 0) leaves no slack.
        if (node.slotSize > node.size) slack += node.slotSize - node.size;
    }
}

bool KZMVirtualMemory_IsInitialized()
{
    Pager& pager = ThePager();
    std::lock_guard lock(pager.mutex);
    return pager.initialized;
}

TKZMVirtualMemory_Report KZMVirtualMemory_GetReport()
{
    Pager& pager = ThePager();
    std::lock_guard lock(pager.mutex);
    TKZMVirtualMemory_Report report;
    report.initialized = pager.initialized;
    report.writerRunning = pager.writerRunning;
    report.paused = pager.paused;
    report.hardPaused = pager.hardPaused;
    report.storedBlocks = pager.blocks.size();
    for (const auto& entry : pager.blocks) {
        if (entry.second->data) ++report.blocksInMemory;
    }
    report.queuedBlocks = pager.queueLength;
    report.holes = pager.holes.size();
    report.pageFiles = pager.files.size();
    report.currentFileSize = pager.currentFileSize;
    return report;
}

bool KZMVirtualMemory_GetBlockInfo(unsigned id, TKZMVirtualMemory_BlockInfo& info)
{
    Pager& pager = ThePager();
    std::lock_guard lock(pager.mutex);
    info = {};
    auto found = pager.blocks.find(id);
    if (found == pager.blocks.end()) return false;
    const Node& node = *found->second;
    info.size = node.size;
    info.slotSize = node.slotSize;
    info.filePosition = node.filePosition;
    info.inMemory = node.data != nullptr;
    info.queued = node.queued;
    info.sourceLine = node.sourceLine;
    int index = 0;
    for (const auto& page : pager.files) {
        if (page.get() == node.file) info.pageFile = index;
        ++index;
    }
    return true;
}

std::vector<std::string> KZMVirtualMemory_GetPageFiles()
{
    Pager& pager = ThePager();
    // The buffers are made outside the mutex; paths are shorter than kMaxPath,
    // so copying them in does not allocate.
    std::vector<std::string> paths;
    for (;;) {
        size_t count;
        {
            std::lock_guard lock(pager.mutex);
            count = pager.files.size();
        }
        paths.resize(count);
        for (auto& path : paths) path.reserve(kMaxPath);
        std::lock_guard lock(pager.mutex);
        if (pager.files.size() != count) continue;
        size_t index = 0;
        for (const auto& page : pager.files) paths[index++].assign(page->path);
        return paths;
    }
}
