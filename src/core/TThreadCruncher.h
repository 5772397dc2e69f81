#pragma once
// The worker pool: array work of the whole program is split into equal chunks,
// one per processor, and run at once on the pool's threads. The thread that
// asks takes part as slot 0; slots 1 and up each have a thread that sleeps on
// its gate between batches. Small ranges, and requests that find a batch
// running (a chunk asking again, or another thread), run on the calling thread.
//
// Errors: an exception that escapes a chunk, on any slot, is caught there; the
// batch still waits for every chunk, then rethrows on the calling thread the
// first one in slot order. The pool stays usable afterwards.
//
// Threads: any thread may ask for a batch; batches are serialised. A chunk
// may call ProcessArray (it runs inline); asking for a batch through
// StartUsing from a slot thread, or from a thread that already runs a batch,
// is a fatal error ("Absolutely cannot call the thread cruncher from within
// the thread cruncher!").

#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>

#include "core/KZMPThread.h"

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

class TThreadCruncher {
public:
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

    // --- Low-level batch: StartUsing, Initialize, PushFunction per slot
    // below GetActiveCount(), WaitForCompletion; the releaser ends it. ---
    // Takes the pool (waits for a running batch). Fatal on a slot thread or
    // on the thread that already runs a batch.
    void StartUsing(TThreadCruncher_Releaser& releaser);
    // Active slots = `wanted` clamped to 1..slot count; clears every slot's job.
    void Initialize(int wanted);
    // Hands a job to a slot below GetActiveCount(); slot 0 runs on the caller.
    // A slot outside that range raises an error.
    void PushFunction(int slot, TThreadCruncher_Function function, void* data);
    // Runs slot 0's job here, waits for every other job handed out, then
    // rethrows the first error in slot order. Slots given no job are skipped.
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

    int GetSlotCount() const { return slotCount; }
    int GetActiveCount() const { return activeCount; }
    bool IsBusy() const { return busy.load(std::memory_order_acquire); }

private:
    friend class TThreadCruncher_Releaser;
    // A slot's gate: closed while the slot is idle; the controlling side
    // opens it to hand over a job, the slot's thread holds it while the job
    // runs and hands it back, and the controlling side's close waits for
    // that. It is opened and closed by different threads (whichever thread
    // runs the batch), so it cannot be a mutex. It is directed: a thread
    // that just finished a job cannot take the gate again before the
    // controlling side has closed it, which spares the take-back race of an
    // undirected lock. (std::binary_semaphore of the system library was tried
    // and loses wake-ups under this hand-over: a pool hung within a few
    // thousand batches.)
    class Gate {
    public:
        void Open();            // controlling side: the job may run
        void WaitForReturn();   // controlling side: closes it again once the job is back
        bool TakeJob();         // slot thread: waits for a job (true) or Stop (false)
        void ReturnJob();       // slot thread: the job is done
        void Stop();            // ends the slot thread's wait for good

    private:
        enum State : int { Closed, Opened, Running, Returned, Stopped };
        void Set(State next);
        // Spins a little first (back-to-back batches are common and a sleep
        // costs tens of microseconds), then sleeps on the condition.
        State WaitFor(State wanted);

        std::atomic<int> state{Closed};
        std::atomic<int> sleepers{0};  // threads inside changed.wait
        std::mutex mutex;
        std::condition_variable changed;
    };

    struct Slot {
        bool hasWork = false;                        // a job went to this slot's thread in this batch
        void* data = nullptr;                        // argument of the job
        TThreadCruncher_Function function = nullptr; // the job; the thread clears it when done
        std::exception_ptr error;                    // what escaped the job
        Gate gate;
        KZMPThread thread;
        std::thread::id threadID;
    };

    void Create(int processorCount);
    void WaitForHandedOutJobs();
    std::exception_ptr TakeFirstError();
    void EndBatch() noexcept;
    void SlotLoop(int index);
    [[noreturn]] void Refuse() const;
    void RefuseInsideCalls() const;

    int activeCount = 0;          // slots taking part in the current batch
    int slotCount = 1;            // processors, 1..32
    bool callerRunsSlot0 = true;  // slot 0 has no thread: the requesting thread runs it
    std::mutex lock;              // held for the whole of a batch
    std::atomic<bool> busy{false};
    std::atomic<std::thread::id> batchThread{};  // the thread holding `lock`
    std::array<Slot, TThreadCruncher_MaxSlots> slots;
};

// The program's pool; null until ThreadCruncher_Initialize.
extern TThreadCruncher* ThreadCruncher;
// Creates the pool once; later calls do nothing. Safe on any thread.
void ThreadCruncher_Initialize();

// Large copies and fills through the pool (created on first use).
void memcpy_Multithread(void* destination, const void* source, size_t byteCount);
void memset_Multithread(void* destination, int value, size_t byteCount);
void memset_float_Multithread(float* destination, float value, size_t count);
