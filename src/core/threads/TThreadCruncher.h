#pragma once
// The worker pool: array work of the whole program is split into equal chunks,
// one per processor, and run at once on the pool's threads. The thread that
// asks takes part as slot 0; slots 1 and up each have a thread that waits
// between batches (spinning a little, then asleep on one shared word that a
// new batch changes). Small ranges, and requests that find a batch running (a
// chunk asking again, or another thread), run on the calling thread.
//
// Two ways to split a range:
//   ProcessArray(count, function, data): the classic split (see
//     TThreadCruncher_SplitRange); chunk i runs on slot i.
//   ProcessArray(count, grain, ...): for callers that know what an index
//     costs. `grain` is the fewest indices worth a chunk of their own; a
//     range under two grains runs on the calling thread without touching the
//     pool, larger ones in at most one chunk per slot. Chunks go to whichever
//     thread comes free first, the calling thread included, so a slot thread
//     that is slow to wake holds up nothing.
// In both, `threadIndex` is the chunk's number: each number runs once per
// batch, so scratch kept per threadIndex stays private to its chunk.
//
// Errors: an exception that escapes a chunk, on any slot, is caught there; the
// batch still waits for every chunk, then rethrows on the calling thread the
// first one in slot (chunk) order. The pool stays usable afterwards.
//
// Threads: any thread may ask for a batch; batches are serialised. A chunk
// may call ProcessArray (it runs inline); asking for a batch through
// StartUsing from a slot thread, or from a thread that already runs a batch,
// is a fatal error ("Absolutely cannot call the thread cruncher from within
// the thread cruncher!").

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>

#include "core/threads/KZMPThread.h"

inline constexpr int TThreadCruncher_MaxSlots = 32;
// Chunks smaller than this stay off other threads; ranges below it never touch the pool.
inline constexpr int TThreadCruncher_MinimumChunk = 32;

// What one chunk's function receives (through its void* argument).
struct TThreadCruncher_ArrayInfo {
    int start = 0;        // first index of the chunk
    int end = 0;          // one past the last index
    int threadIndex = 0;  // slot number, 0..threadCount-1; 0 is the calling thread
    int threadCount = 0;  // number of chunks of the batch
    void* data = nullptr; // the caller's pointer
};

using TThreadCruncher_Function = void* (*)(void*);

// How ProcessArray splits 0..count-1 for a pool of `slotCount` slots: the
// chunk is count / slotCount; when that is under 32 (or count is under 32)
// the whole range is one chunk; the last chunk takes the remainder. No chunks
// for count <= 0.
struct TThreadCruncher_Split {
    struct Range {
        int start = 0;
        int end = 0;
        bool operator==(const Range&) const = default;
    };
    int chunkCount = 0;
    std::array<Range, TThreadCruncher_MaxSlots> ranges{};
};
TThreadCruncher_Split TThreadCruncher_SplitRange(int count, int slotCount);

class TThreadCruncher;

// Holds the pool's lock while it lives (see StartUsing). Its end first waits
// for jobs that were handed out and never waited for (an error between the
// pushes), reporting their errors through ProcessException.
class TThreadCruncher_Releaser {
public:
    TThreadCruncher_Releaser() = default;
    ~TThreadCruncher_Releaser();
    TThreadCruncher_Releaser(const TThreadCruncher_Releaser&) = delete;
    TThreadCruncher_Releaser& operator=(const TThreadCruncher_Releaser&) = delete;

private:
    friend class TThreadCruncher;
    TThreadCruncher* pool = nullptr;  // not owned; set by StartUsing
};

// While one lives, the slot threads of every pool look for the next batch
// for up to TThreadCruncher_AwakeLookTime before they sleep, and the given
// pool's sleeping threads are woken at once to start looking. A user's click
// runs batch after batch with serial steps between them, mostly shorter than
// a sleeping processor takes to wake (on a virtual machine, some hundreds of
// microseconds each time): the click's thread would do most chunks alone.
// Made on the thread that runs the click's batches; scopes may nest and live
// on several threads. When the last one ends, threads still looking sleep at
// their next look.
class TThreadCruncher_Awake {
public:
    explicit TThreadCruncher_Awake(TThreadCruncher* pool);
    ~TThreadCruncher_Awake();
    TThreadCruncher_Awake(const TThreadCruncher_Awake&) = delete;
    TThreadCruncher_Awake& operator=(const TThreadCruncher_Awake&) = delete;
};
inline constexpr std::chrono::microseconds TThreadCruncher_AwakeLookTime{2000};
// How long a slot thread looks for the next batch before it sleeps, now:
// TThreadCruncher_AwakeLookTime while a TThreadCruncher_Awake lives,
// otherwise a few microseconds (batches back to back still find the threads
// awake, and a loaded machine keeps its processors for other programs).
std::chrono::microseconds TThreadCruncher_LookTime();

class TThreadCruncher {
public:
    // Both return once every slot thread has started and set up its heap.
    // One slot per processor (OS.GetNumberOfCPUs(), 1..32).
    TThreadCruncher();
    // A pool as on a machine with `processorCount` processors (clamped to 1..32).
    explicit TThreadCruncher(int processorCount);
    // Stops and joins the slot threads. The global pool is never destroyed.
    ~TThreadCruncher();
    TThreadCruncher(const TThreadCruncher&) = delete;
    TThreadCruncher& operator=(const TThreadCruncher&) = delete;

    // Runs function(&info) over the chunks of 0..count-1 (see
    // TThreadCruncher_SplitRange) and returns when all are done. The result
    // of `function` is ignored. Chunks run concurrently and must write
    // disjoint data. Rethrows the first error of the batch in slot order.
    void ProcessArray(int count, TThreadCruncher_Function function, void* data);
    // The same with any callable taking `const TThreadCruncher_ArrayInfo&`.
    template <class Body>
    void ProcessArray(int count, Body&& body)
    {
        using Stored = std::remove_reference_t<Body>;
        ProcessArray(
            count,
            [](void* argument) -> void* {
                auto* info = static_cast<TThreadCruncher_ArrayInfo*>(argument);
                (*static_cast<Stored*>(info->data))(static_cast<const TThreadCruncher_ArrayInfo&>(*info));
                return nullptr;
            },
            const_cast<void*>(static_cast<const void*>(&body)));
    }

    // The grain form (see the top of this file): GetChunkCount(count, grain)
    // equal chunks, the last taking the remainder.
    void ProcessArray(int count, int grain, TThreadCruncher_Function function, void* data);
    template <class Body>
    void ProcessArray(int count, int grain, Body&& body)
    {
        using Stored = std::remove_reference_t<Body>;
        ProcessArray(
            count, grain,
            [](void* argument) -> void* {
                auto* info = static_cast<TThreadCruncher_ArrayInfo*>(argument);
                (*static_cast<Stored*>(info->data))(static_cast<const TThreadCruncher_ArrayInfo&>(*info));
                return nullptr;
            },
            const_cast<void*>(static_cast<const void*>(&body)));
    }
    // The chunks the grain form makes of `count` indices: count / grain,
    // at most the slot count, at least 1 (one chunk runs on the calling
    // thread); 0 for count <= 0.
    int GetChunkCount(int count, int grain) const;

    // --- Low-level batch: StartUsing, Initialize, PushFunction per slot
    // below GetActiveCount(), WaitForCompletion; the releaser ends it. ---
    // Takes the pool (waits for a running batch). Fatal on a slot thread or
    // on the thread that already runs a batch.
    void StartUsing(TThreadCruncher_Releaser& releaser);
    // Active slots = `wanted` clamped to 1..slot count; clears every slot's job.
    void Initialize(int wanted);
    // Hands a job to a slot below GetActiveCount(); slot 0 runs on the caller.
    // The jobs of a batch start together, when WaitForCompletion (or the
    // releaser) publishes them. A slot outside that range raises an error.
    void PushFunction(int slot, TThreadCruncher_Function function, void* data);
    // Starts the jobs handed out, runs slot 0's job here, waits for the
    // others, then rethrows the first error in slot order. Slots given no job
    // are skipped.
    void WaitForCompletion();

    // Take and release the batch lock without a batch.
    void Lock();
    void Unlock();

    // True on one of this pool's slot threads.
    bool AreWeInsideTheThreadCruncher() const;
    // threads = slot count, chunk = count / threads; when chunk < minimumChunk,
    // threads = 1 and chunk = count. Raises "MinimumTheshold cannot be less
    // than 1" when minimumChunk < 1.
    void GetThreadCountForArrayCalculations(int count, int minimumChunk, int& threads, int& chunk) const;

    // Wakes the slot threads asleep between batches; they look for the
    // next batch again (TThreadCruncher_LookTime) before they sleep.
    void WakeSleepers();
    // The slot threads asleep between batches now.
    int SleepingThreads() const { return sleepers.load(std::memory_order_acquire); }
#if defined(TARVIX_ASSERTS) && TARVIX_ASSERTS
    // Test builds: the most hand-ons (PassOnWakes calls that took wakes) one
    // slot thread made in one round of its loop, from one batch found to the
    // next. A thread hands on once for the batch it found; more is a batch's
    // wakes handed on twice. ForgetHandOns starts the count again.
    int MostHandOnsInOneRound() const { return mostHandOnsInOneRound.load(std::memory_order_acquire); }
    void ForgetHandOns() { mostHandOnsInOneRound.store(0, std::memory_order_release); }
#endif

    int GetSlotCount() const { return slotCount; }
    int GetActiveCount() const { return activeCount; }
    bool IsBusy() const { return busy.load(std::memory_order_acquire); }

private:
    friend class TThreadCruncher_Releaser;

    struct Slot {
        bool hasWork = false;                        // a job went to this slot's thread in this batch
        void* data = nullptr;                        // argument of the job
        TThreadCruncher_Function function = nullptr; // the job; the thread clears it when done
        std::exception_ptr error;                    // what escaped the job
        std::atomic<uint32_t> assigned{0};           // the batch number whose job this slot holds
        KZMPThread thread;
        std::thread::id threadID;
    };

    // The grain form's batch: chunks are taken through `claim`.
    struct SharedBatch {
        TThreadCruncher_Function function = nullptr;
        void* data = nullptr;
        int count = 0;
        int chunks = 0;
        std::array<std::exception_ptr, TThreadCruncher_MaxSlots> errors;  // per chunk
    };

    void Create(int processorCount);
    // Starts the jobs handed out since Initialize: one new batch number for
    // the slot threads to find.
    void PublishHandedOutJobs();
    // A new batch number for the slot threads, waking up to `wake` of those
    // asleep; with `handOn`, this thread wakes a couple of them and leaves
    // the rest to the threads that find the batch (PassOnWakes).
    void Publish(int wake, bool handOn = false);
    // Wakes a couple more sleepers of the wakes Publish left to hand on.
    void PassOnWakes();
    void WaitForHandedOutJobs();
    std::exception_ptr TakeFirstError();
    void EndBatch() noexcept;
    void SlotLoop(int index);
    // Waits until the batch number is no longer `seen`; returns the new one.
    uint32_t AwaitBatch(uint32_t seen);
    // Takes chunks of the shared batch until none is left.
    void RunSharedChunks();
    // One job or chunk done: the waiting caller is woken by the last.
    void FinishOne();
    void WaitUntilNoneLeft();
    [[noreturn]] void Refuse() const;
    void RefuseInsideCalls() const;

    int activeCount = 0;          // slots taking part in the current batch
    int slotCount = 1;            // processors, 1..32
    bool callerRunsSlot0 = true;  // slot 0 has no thread: the requesting thread runs it
    bool handedOut = false;       // jobs were handed out and not yet published
    uint32_t batchNumber = 0;     // the last number published (the batch thread's copy)
    std::mutex lock;              // held for the whole of a batch
    std::atomic<bool> busy{false};
    std::atomic<std::thread::id> batchThread{};  // the thread holding `lock`
    // The words the threads meet on, each on a cache line of its own (64
    // bytes): waiting threads read `published` over and over, and must not
    // slow down the threads that write the others.
    // Slot threads wait for this word to change (a futex on Linux).
    alignas(64) std::atomic<uint32_t> published{0};
    std::atomic<int> sleepers{0};         // slot threads asleep on `published`
    std::atomic<int> wakesToHandOn{0};    // wakes of the last batch not made yet
#if defined(TARVIX_ASSERTS) && TARVIX_ASSERTS
    std::atomic<int> mostHandOnsInOneRound{0};  // see MostHandOnsInOneRound
#endif
    alignas(64) std::atomic<int32_t> left{0};  // jobs and chunks of the batch not finished
    std::atomic<bool> callerAsleep{false};     // the batch thread sleeps on `left`
    // Chunk count (high 16 bits) and next chunk to take (low 16 bits) of the
    // shared batch; taking a chunk is one fetch_add.
    alignas(64) std::atomic<uint32_t> claim{0};
    std::atomic<bool> stopping{false};
    std::atomic<uint32_t> starting{0};  // slot threads not yet through their set-up
    SharedBatch shared;
    std::array<Slot, TThreadCruncher_MaxSlots> slots;
};

// The program's pool; null until ThreadCruncher_Initialize.
extern TThreadCruncher* ThreadCruncher;
// Creates the pool once; later calls do nothing. Safe on any thread.
void ThreadCruncher_Initialize();

// Copies, fills and comparisons: below TThreadCruncher_PoolBytes on the calling thread
// (waking other processors costs more than it saves there), larger ones
// through the pool (created on first use) in chunks of the grain form.
// Nothing is touched for 0 bytes.
inline constexpr size_t TThreadCruncher_PoolBytes = size_t(256) << 10;
void memcpy_OnThePool(void* destination, const void* source, size_t byteCount);
void memset_OnThePool(void* destination, int value, size_t byteCount);
void memset_float_OnThePool(float* destination, float value, size_t count);
// Whether the byteCount bytes at a and at b are the same (memcmp == 0).
bool memequal_OnThePool(const void* a, const void* b, size_t byteCount);

// The small cases are inline: they cost what memcpy and memset cost.
inline void memcpy_Multithread(void* destination, const void* source, size_t byteCount)
{
    if (byteCount >= TThreadCruncher_PoolBytes)
        memcpy_OnThePool(destination, source, byteCount);
    else if (byteCount > 0)
        std::memcpy(destination, source, byteCount);
}

inline void memset_Multithread(void* destination, int value, size_t byteCount)
{
    if (byteCount >= TThreadCruncher_PoolBytes)
        memset_OnThePool(destination, value, byteCount);
    else if (byteCount > 0)
        std::memset(destination, value, byteCount);
}

inline bool memequal_Multithread(const void* a, const void* b, size_t byteCount)
{
    if (byteCount >= TThreadCruncher_PoolBytes) return memequal_OnThePool(a, b, byteCount);
    return byteCount == 0 || std::memcmp(a, b, byteCount) == 0;
}

inline void memset_float_Multithread(float* destination, float value, size_t count)
{
    if (count >= TThreadCruncher_PoolBytes / sizeof(float))
        memset_float_OnThePool(destination, value, count);
    else
        for (size_t i = 0; i < count; ++i) destination[i] = value;
}
