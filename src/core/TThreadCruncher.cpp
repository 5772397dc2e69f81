/*
 * Runs batches of jobs on a fixed set of threads, one batch at a time, with the calling thread
 * doing slot 0's share itself. A batch goes StartUsing, Initialize, PushFunction per slot,
 * WaitForCompletion, and the releaser's destructor then frees the pool. Each threaded slot has a
 * gate that moves through Opened, Running, Returned and Closed; this handover decides whether the
 * batch thread or the worker may touch the slot's plain fields. ProcessArray wraps the whole
 * sequence, and the large copies and fills reach it through ForBlocks on the shared pool.
 */
#include "core/TThreadCruncher.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/KZMErrors.h"
#include "core/KZMMemory.h"
#include "core/TOS.h"

TThreadCruncher* ThreadCruncher = nullptr;

namespace {

constexpr const char* kInsideText = "Absolutely cannot call the thread cruncher from within the thread cruncher!";

std::once_flag poolOnce;

// A few microseconds of polling before a gate waiter sleeps: enough to catch
// back-to-back batches on an idle machine; longer spins were measured to slow
// batches badly when the machine is busy with other work.
constexpr int kSpinsBeforeSleep = 200;

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

// The last range takes the remainder: when 1003 elements are split four ways, chunk is 250 and the
// last range runs from 750 to 1003.
TThreadCruncher_Split TThreadCruncher_SplitRange(int count, int slotCount)
{
    TThreadCruncher_Split split;
    if (count <= 0) return split;
    int threads = std::clamp(slotCount, 1, TThreadCruncher_MaxSlots);
    int chunk = count / threads;
    if (count < TThreadCruncher_MinimumChunk || chunk < TThreadCruncher_MinimumChunk) {
        threads = 1;
        chunk = count;
    }
    split.chunkCount = threads;
    for (int i = 0; i < threads; ++i) {
        split.ranges[i].start = chunk * i;
        split.ranges[i].end = (i == threads - 1) ? count : chunk * (i + 1);
    }
    return split;
}

void TThreadCruncher::Gate::Set(State next)
{
    state.store(next, std::memory_order_seq_cst);
    // A waiter counts itself before its last look at the state (both seq_cst),
    // so either it sees the new state or the notify below finds it.
    if (sleepers.load(std::memory_order_seq_cst) > 0) {
        // Taking the mutex keeps the notify from falling between a waiter's failed check and its
        // sleep, where it would be lost.
        std::lock_guard hold(mutex);
        changed.notify_all();
    }
}

// Returns either the wanted state or Stopped, so callers that can be stopped must check which one
// they got.
TThreadCruncher::Gate::State TThreadCruncher::Gate::WaitFor(State wanted)
{
    auto arrived = [&] {
        int now = state.load(std::memory_order_seq_cst);
        return now == wanted || now == Stopped;
    };
    for (int spin = 0; spin < kSpinsBeforeSleep; ++spin) {
        if (arrived()) return static_cast<State>(state.load(std::memory_order_acquire));
        CpuRelax();
    }
    std::unique_lock hold(mutex);
    sleepers.fetch_add(1, std::memory_order_seq_cst);
    changed.wait(hold, arrived);
    sleepers.fetch_sub(1, std::memory_order_relaxed);
    return static_cast<State>(state.load(std::memory_order_acquire));
}

void TThreadCruncher::Gate::Open() { Set(Opened); }

void TThreadCruncher::Gate::WaitForReturn()
{
    WaitFor(Returned);
    // No one waits for Closed, so a plain store without a notify is enough.
    state.store(Closed, std::memory_order_release);
}

bool TThreadCruncher::Gate::TakeJob()
{
    // False means the gate was stopped, which ends the slot's loop.
    if (WaitFor(Opened) != Opened) return false;
    state.store(Running, std::memory_order_release);
    return true;
}

void TThreadCruncher::Gate::ReturnJob() { Set(Returned); }

void TThreadCruncher::Gate::Stop() { Set(Stopped); }

TThreadCruncher_Releaser::~TThreadCruncher_Releaser()
{
    if (pool) pool->EndBatch();
}

TThreadCruncher::TThreadCruncher() { Create(OS.GetNumberOfCPUs()); }

TThreadCruncher::TThreadCruncher(int processorCount) { Create(processorCount); }

// Slot 0 gets no thread, so a processor count of 0 or 1 gives a pool where the caller runs
// everything.
void TThreadCruncher::Create(int processorCount)
{
    slotCount = std::clamp(processorCount, 1, TThreadCruncher_MaxSlots);
    activeCount = 0;
    callerRunsSlot0 = true;
    for (int i = 0; i < slotCount; ++i) {
        Slot& slot = slots[i];
        slot.hasWork = false;
        if (i == 0 && callerRunsSlot0) continue;
        if (!KZMPThread_Create(slot.thread, [this, i] { SlotLoop(i); })) {
            // Without its thread a slot would wait forever for its job: the
            // pool keeps only the slots that have one.
            slotCount = i;
            break;
        }
        slot.threadID = slot.thread.GetID();
    }
}

TThreadCruncher::~TThreadCruncher()
{
    // All gates are stopped before the first join, so the threads wind down together. The pool
    // must be idle by now, because Stop overwrites whatever state the gate had.
    for (int i = 1; i < slotCount; ++i) slots[i].gate.Stop();
    for (int i = 1; i < slotCount; ++i) {
        try {
            KZMPThread_WaitToFinish(slots[i].thread);
        } catch (...) {
            // The slot loop catches every job error; nothing can arrive here.
        }
    }
}

void TThreadCruncher::SlotLoop(int index)
{
    Slot& slot = slots[index];
    while (slot.gate.TakeJob()) {
        if (slot.function) {
            try {
                slot.function(slot.data);
            } catch (...) {
                slot.error = std::current_exception();
            }
            // Cleared before ReturnJob, because after that the batch thread may fill the slot
            // again.
            slot.function = nullptr;
        }
        slot.gate.ReturnJob();
    }
}

void TThreadCruncher::Refuse() const
{
    OS.ErrorMessage("%s", kInsideText);
    KZMFatalError("%s", kInsideText);
}

// A job in slot 0 runs on the batch thread and has no slot thread ID, so only the batchThread test
// catches it.
void TThreadCruncher::RefuseInsideCalls() const
{
    if (AreWeInsideTheThreadCruncher()) Refuse();
    // `lock` is not re-entrant: the thread running a batch asking for another
    // one through StartUsing would wait for itself forever.
    if (batchThread.load(std::memory_order_acquire) == std::this_thread::get_id()) Refuse();
}

bool TThreadCruncher::AreWeInsideTheThreadCruncher() const
{
    const std::thread::id self = std::this_thread::get_id();
    for (const Slot& slot : slots)
        if (slot.threadID != std::thread::id() && slot.threadID == self) return true;
    return false;
}

void TThreadCruncher::Lock()
{
    lock.lock();
    batchThread.store(std::this_thread::get_id(), std::memory_order_release);
    busy.store(true, std::memory_order_release);
}

void TThreadCruncher::Unlock()
{
    // Both marks are cleared while the lock is still held; later, they could wipe out what the
    // next holder has just set.
    busy.store(false, std::memory_order_release);
    batchThread.store(std::thread::id(), std::memory_order_release);
    lock.unlock();
}

// After a normal WaitForCompletion there is nothing left to wait for or report, and only the
// unlock matters.
void TThreadCruncher::EndBatch() noexcept
{
    // A batch left without WaitForCompletion (an error between the pushes)
    // must not leave jobs running on data the caller is about to free.
    WaitForHandedOutJobs();
    if (std::exception_ptr lost = TakeFirstError()) {
        // The outer try stops anything the reporting itself throws, since an exception leaving a
        // noexcept function ends the program.
        try {
            try {
                std::rethrow_exception(lost);
            }
            KZM_CATCH_AND_REPORT("TThreadCruncher")
        } catch (...) {
        }
    }
    Unlock();
}

void TThreadCruncher::StartUsing(TThreadCruncher_Releaser& releaser)
{
    RefuseInsideCalls();
    Lock();
    // Set only once the lock is held; from here on the releaser's destructor ends the batch, even
    // during unwinding.
    releaser.pool = this;
}

// Call it with the pool held, before any push. Asking for 8 slots when 4 exist gives 4, and
// pushing to slot 4 then throws.
void TThreadCruncher::Initialize(int wanted)
{
    if (AreWeInsideTheThreadCruncher()) Refuse();
    activeCount = std::clamp(wanted, 1, slotCount);
    for (int i = 0; i < slotCount; ++i) {
        slots[i].hasWork = false;
        // An abandoned batch can leave a slot 0 function that never ran; it must not run in this
        // one.
        slots[i].function = nullptr;
        slots[i].error = nullptr;
    }
}

void TThreadCruncher::PushFunction(int slotIndex, TThreadCruncher_Function function, void* data)
{
    if (slotIndex < 0 || slotIndex >= activeCount)
        KZMThrowException("Slot %d is out of range in TThreadCruncher::PushFunction()", slotIndex);
    Slot& slot = slots[slotIndex];
    // Data and function must be in place before Open, as the worker may start at once.
    slot.data = data;
    slot.function = function;
    // Slot 0's job is only stored here and runs in WaitForCompletion, once the other slots have
    // been started.
    if (slotIndex == 0 && callerRunsSlot0) return;
    slot.hasWork = function != nullptr;
    if (slot.hasWork) slot.gate.Open();
}

void TThreadCruncher::WaitForCompletion()
{
    if (callerRunsSlot0 && slots[0].function) {
        // Slot 0's error waits like the others: the other chunks may still be
        // using data that unwinding this thread would destroy.
        try {
            slots[0].function(slots[0].data);
        } catch (...) {
            slots[0].error = std::current_exception();
        }
        slots[0].function = nullptr;
    }
    WaitForHandedOutJobs();
    if (std::exception_ptr first = TakeFirstError()) std::rethrow_exception(first);
}

void TThreadCruncher::WaitForHandedOutJobs()
{
    const int firstThreadSlot = callerRunsSlot0 ? 1 : 0;
    for (int i = firstThreadSlot; i < activeCount; ++i) {
        if (!slots[i].hasWork) continue;
        slots[i].gate.WaitForReturn();
        // Without this, the second wait in EndBatch would block forever on a gate already closed.
        slots[i].hasWork = false;
    }
}

// First means lowest slot, not earliest in time: if slots 1 and 3 threw, slot 1's error is
// returned and slot 3's is dropped.
std::exception_ptr TThreadCruncher::TakeFirstError()
{
    std::exception_ptr first;
    for (int i = 0; i < activeCount; ++i) {
        if (!first) first = slots[i].error;
        slots[i].error = nullptr;
    }
    return first;
}

// The remainder is left to the caller: 1003 elements on 4 slots with a minimum of 100 give 4
// threads and a chunk of 250, leaving 3 over.
void TThreadCruncher::GetThreadCountForArrayCalculations(int count, int minimumChunk, int& threads, int& chunk) const
{
    if (minimumChunk < 1) KZMThrowException("MinimumTheshold cannot be less than 1");
    threads = slotCount;
    chunk = count / threads;
    if (chunk < minimumChunk) {
        threads = 1;
        chunk = count;
    }
}

void TThreadCruncher::ProcessArray(int count, TThreadCruncher_Function function, void* data)
{
    if (count <= 0 || !function) return;
    // A busy pool means running the whole array on this thread, so a job may itself call
    // ProcessArray without being refused. The flag is only a hint: two threads may both see it
    // clear, and one then waits in StartUsing.
    if (count < TThreadCruncher_MinimumChunk || busy.load(std::memory_order_acquire)) {
        TThreadCruncher_ArrayInfo info{0, count, 0, 1, data};
        function(&info);
        return;
    }
    TThreadCruncher_Releaser releaser;
    StartUsing(releaser);
    const TThreadCruncher_Split split = TThreadCruncher_SplitRange(count, slotCount);
    Initialize(split.chunkCount);
    std::array<TThreadCruncher_ArrayInfo, TThreadCruncher_MaxSlots> infos;
    // The split was made with slotCount as its limit, so activeCount equals chunkCount and no
    // range is left out.
    for (int i = 0; i < activeCount; ++i) {
        infos[i] = {split.ranges[i].start, split.ranges[i].end, i, activeCount, data};
        PushFunction(i, function, &infos[i]);
    }
    WaitForCompletion();
}

void ThreadCruncher_Initialize()
{
    std::call_once(poolOnce, [] { ThreadCruncher = new TThreadCruncher(); });
}

// --- Large copies and fills ---

namespace {

// Byte ranges beyond what an int index can count are handed out in blocks.
struct BlockedRange {
    size_t total;
    size_t unit;
    int count;
};

BlockedRange Blocks(size_t total)
{
    // Rounding the unit up keeps count within an int: 5,000,000,000 bytes give a unit of 3 and
    // 1,666,666,667 blocks.
    size_t unit = total / INT_MAX + 1;
    return {total, unit, static_cast<int>((total + unit - 1) / unit)};
}

template <class Apply>
void ForBlocks(size_t total, Apply apply)
{
    if (total == 0) return;
    ThreadCruncher_Initialize();
    const BlockedRange range = Blocks(total);
    ThreadCruncher->ProcessArray(range.count, [&](const TThreadCruncher_ArrayInfo& info) {
        size_t begin = static_cast<size_t>(info.start) * range.unit;
        // The last block may be partial: in that example it would end at 5,000,000,001 and is cut
        // back to the total.
        size_t end = std::min(range.total, static_cast<size_t>(info.end) * range.unit);
        apply(begin, end);
    });
}

}  // namespace

// The chunks are copied at the same time in no fixed order, so source and destination must not
// overlap.
void memcpy_Multithread(void* destination, const void* source, size_t byteCount)
{
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    ForBlocks(byteCount, [&](size_t begin, size_t end) { memcpy(to + begin, from + begin, end - begin); });
}

void memset_Multithread(void* destination, int value, size_t byteCount)
{
    auto* to = static_cast<unsigned char*>(destination);
    ForBlocks(byteCount, [&](size_t begin, size_t end) { memset(to + begin, value, end - begin); });
}

// Here count is in floats, not bytes, so a chunk border never cuts through a value.
void memset_float_Multithread(float* destination, float value, size_t count)
{
    ForBlocks(count, [&](size_t begin, size_t end) { std::fill(destination + begin, destination + end, value); });
}
