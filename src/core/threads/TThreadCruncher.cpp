#include "core/threads/TThreadCruncher.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/KZMErrors.h"
#include "core/memory/KZMMemory.h"
#include "core/TOS.h"

TThreadCruncher* ThreadCruncher = nullptr;

namespace {

constexpr const char* kInsideText = "Absolutely cannot call the thread cruncher from within the thread cruncher!";

std::once_flag poolOnce;

// The pool whose slot thread this is (null elsewhere).
thread_local const TThreadCruncher* slotThreadOf = nullptr;

#if defined(TARVIX_ASSERTS) && TARVIX_ASSERTS
// Test builds: the hand-ons of this slot thread in the current round of its loop.
thread_local int handOnsThisRound = 0;
#endif

// How long a slot thread looks for the next batch before it sleeps: batches
// that come back to back (a loop of small passes) find the threads awake. A
// longer look costs processor time on every thread for every gap between
// batches (a mesh import has a dozen gaps of serial work, mostly longer than
// this), and on a loaded machine it takes processors from other programs; a
// batch after a longer gap does not wait for the sleepers, since the calling
// thread takes chunks itself while they wake. The first part spins on the
// processor; the rest yields it between looks.
constexpr auto kSpinBeforeYield = std::chrono::microseconds(4);
constexpr auto kLookBeforeSleep = std::chrono::microseconds(10);
// Live TThreadCruncher_Awake scopes, on all threads.
std::atomic<int> awakeScopes{0};
// Sleepers a thread wakes at a time for a batch of shared chunks.
constexpr int kWakesAtOnce = 2;
// How long the batch thread looks for the last chunks before it sleeps.
constexpr auto kCallerLookBeforeSleep = std::chrono::microseconds(200);

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Spins, then yields, until `arrived` or the look time is over; the look
// time is asked for again at each look, so that a change ends a long look.
template <class Arrived, class LookTime>
bool LookFor(Arrived arrived, LookTime lookTime)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (unsigned round = 0;; ++round) {
        for (int i = 0; i < 16; ++i) {
            if (arrived()) return true;
            CpuRelax();
        }
        const Clock::duration waited = Clock::now() - start;
        if (waited >= lookTime()) return arrived();
        if (waited >= kSpinBeforeYield) std::this_thread::yield();
    }
}

// The 32-bit words the threads sleep on: a futex waits only while the word
// still holds `expected`, so a change between the last look and the sleep is
// never missed.
uint32_t* Word(std::atomic<uint32_t>& word) { return reinterpret_cast<uint32_t*>(&word); }
uint32_t* Word(std::atomic<int32_t>& word) { return reinterpret_cast<uint32_t*>(&word); }

void FutexWait(uint32_t* word, uint32_t expected)
{
    syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void FutexWake(uint32_t* word, int count) { syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0); }

constexpr uint32_t kClaimChunkShift = 16;
constexpr uint32_t kClaimNextMask = (1u << kClaimChunkShift) - 1;

// `count` indices in `chunks` equal chunks, the last taking the remainder.
TThreadCruncher_ArrayInfo ChunkOf(int count, int chunks, int index, void* data)
{
    const int size = count / chunks;
    return {size * index, index == chunks - 1 ? count : size * (index + 1), index, chunks, data};
}

}  // namespace

std::chrono::microseconds TThreadCruncher_LookTime()
{
    return awakeScopes.load(std::memory_order_relaxed) > 0 ? TThreadCruncher_AwakeLookTime : kLookBeforeSleep;
}

TThreadCruncher_Awake::TThreadCruncher_Awake(TThreadCruncher* pool)
{
    awakeScopes.fetch_add(1, std::memory_order_seq_cst);
    if (pool) pool->WakeSleepers();
}

TThreadCruncher_Awake::~TThreadCruncher_Awake() { awakeScopes.fetch_sub(1, std::memory_order_relaxed); }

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

TThreadCruncher_Releaser::~TThreadCruncher_Releaser()
{
    if (pool) pool->EndBatch();
}

TThreadCruncher::TThreadCruncher() { Create(OS.GetNumberOfCPUs()); }

TThreadCruncher::TThreadCruncher(int processorCount) { Create(processorCount); }

void TThreadCruncher::Create(int processorCount)
{
    slotCount = std::clamp(processorCount, 1, TThreadCruncher_MaxSlots);
    activeCount = 0;
    callerRunsSlot0 = true;
    for (int i = 0; i < slotCount; ++i) {
        Slot& slot = slots[i];
        slot.hasWork = false;
        if (i == 0 && callerRunsSlot0) continue;
        starting.fetch_add(1, std::memory_order_relaxed);
        if (!KZMPThread_Create(slot.thread, [this, i] { SlotLoop(i); })) {
            starting.fetch_sub(1, std::memory_order_relaxed);
            // Without its thread a slot would never run its job: the pool
            // keeps only the slots that have one.
            slotCount = i;
            break;
        }
        slot.threadID = slot.thread.GetID();
    }
    // The pool is ready when it is made: threads still setting up their heap
    // in the first batch would map memory while the batch's threads fault
    // pages in, and both wait on the process's memory map.
    for (uint32_t now; (now = starting.load(std::memory_order_acquire)) != 0;) FutexWait(Word(starting), now);
}

TThreadCruncher::~TThreadCruncher()
{
    stopping.store(true, std::memory_order_seq_cst);
    published.fetch_add(1, std::memory_order_seq_cst);
    FutexWake(Word(published), INT_MAX);
    for (int i = 1; i < slotCount; ++i) {
        try {
            KZMPThread_WaitToFinish(slots[i].thread);
        } catch (...) {
            // The slot loop catches every job error; nothing can arrive here.
        }
    }
}

void TThreadCruncher::WakeSleepers()
{
    // A thread between its last look and its sleep misses this and wakes
    // with the next batch, as it would without it.
    if (sleepers.load(std::memory_order_seq_cst) > 0) FutexWake(Word(published), INT_MAX);
}

uint32_t TThreadCruncher::AwaitBatch(uint32_t seen)
{
    auto arrived = [&] { return published.load(std::memory_order_acquire) != seen; };
    while (!LookFor(arrived, TThreadCruncher_LookTime)) {
        // Counted before the last look (both sequentially consistent), so
        // either this thread sees the new number or Publish sees a sleeper.
        sleepers.fetch_add(1, std::memory_order_seq_cst);
        if (published.load(std::memory_order_seq_cst) == seen) FutexWait(Word(published), seen);
        sleepers.fetch_sub(1, std::memory_order_seq_cst);
    }
    return published.load(std::memory_order_acquire);
}

void TThreadCruncher::SlotLoop(int index)
{
    slotThreadOf = this;
    // The C library gives a thread its own heap at its first allocation
    // (mapping and first touching it, with the process's memory map locked):
    // done here, when the pool starts, rather than in the first batch, where
    // it would hold up the page faults of the other slots. (Through a
    // volatile pointer: the compiler drops a malloc freed unused.)
    void* volatile first = malloc(1);
    free(first);
    if (starting.fetch_sub(1, std::memory_order_acq_rel) == 1) FutexWake(Word(starting), 1);
    Slot& slot = slots[index];
    uint32_t seen = 0;
    for (;;) {
#if defined(TARVIX_ASSERTS) && TARVIX_ASSERTS
        handOnsThisRound = 0;
#endif
        seen = AwaitBatch(seen);
        if (stopping.load(std::memory_order_acquire)) return;
        PassOnWakes();
        // The job is written before the slot's batch number, and that before
        // the published number: finding both equal, the job is this batch's.
        if (slot.assigned.load(std::memory_order_acquire) == seen && slot.function) {
            try {
                slot.function(slot.data);
            } catch (...) {
                slot.error = std::current_exception();
            }
            slot.function = nullptr;
            FinishOne();
        }
        RunSharedChunks();
    }
}

void TThreadCruncher::RunSharedChunks()
{
    for (;;) {
        if (claim.load(std::memory_order_relaxed) >> kClaimChunkShift == 0) return;
        // Taking a chunk before reading the batch: the batch cannot end, and
        // its record cannot be reused, while a chunk of it is still running.
        const uint32_t taken = claim.fetch_add(1, std::memory_order_acq_rel);
        const int chunks = static_cast<int>(taken >> kClaimChunkShift);
        const int index = static_cast<int>(taken & kClaimNextMask);
        if (index >= chunks) return;
        TThreadCruncher_ArrayInfo info = ChunkOf(shared.count, chunks, index, shared.data);
        try {
            shared.function(&info);
        } catch (...) {
            shared.errors[static_cast<size_t>(index)] = std::current_exception();
        }
        FinishOne();
    }
}

void TThreadCruncher::FinishOne()
{
    if (left.fetch_sub(1, std::memory_order_seq_cst) == 1 && callerAsleep.load(std::memory_order_seq_cst))
        FutexWake(Word(left), 1);
}

void TThreadCruncher::WaitUntilNoneLeft()
{
    auto done = [&] { return left.load(std::memory_order_acquire) == 0; };
    if (LookFor(done, [] { return kCallerLookBeforeSleep; })) return;
    for (;;) {
        callerAsleep.store(true, std::memory_order_seq_cst);
        const int32_t now = left.load(std::memory_order_seq_cst);
        if (now == 0) break;
        FutexWait(Word(left), static_cast<uint32_t>(now));
    }
    callerAsleep.store(false, std::memory_order_relaxed);
    left.load(std::memory_order_acquire);  // the last chunk's writes are seen from here on
}

void TThreadCruncher::Publish(int wake, bool handOn)
{
    // Each wake of a sleeping thread costs the waker the kernel's hand-over
    // to that thread's processor (on a virtual machine, tens of
    // microseconds): a batch thread waking every sleeper paid them all
    // before it took its first chunk, for each batch of a click. Handed on,
    // the wakes spread out as a tree over the threads that find the batch.
    const int now = handOn ? std::min(wake, kWakesAtOnce) : wake;
    wakesToHandOn.store(handOn ? wake - now : 0, std::memory_order_relaxed);
    published.store(++batchNumber, std::memory_order_seq_cst);
    if (now > 0 && sleepers.load(std::memory_order_seq_cst) > 0) FutexWake(Word(published), now);
}

void TThreadCruncher::PassOnWakes()
{
    // A sleeper left unwoken (the count taken by a thread of a later batch,
    // or read stale) only misses chunks that the threads awake take.
    for (int owed = wakesToHandOn.load(std::memory_order_relaxed); owed > 0;) {
        const int now = std::min(owed, kWakesAtOnce);
        if (wakesToHandOn.compare_exchange_weak(owed, owed - now, std::memory_order_relaxed)) {
#if defined(TARVIX_ASSERTS) && TARVIX_ASSERTS
            const int made = ++handOnsThisRound;
            int most = mostHandOnsInOneRound.load(std::memory_order_relaxed);
            while (made > most && !mostHandOnsInOneRound.compare_exchange_weak(most, made, std::memory_order_acq_rel)) {
            }
#endif
            if (sleepers.load(std::memory_order_seq_cst) > 0) FutexWake(Word(published), now);
            return;
        }
    }
}

void TThreadCruncher::Refuse() const
{
    OS.ErrorMessage("%s", kInsideText);
    KZMFatalError("%s", kInsideText);
}

void TThreadCruncher::RefuseInsideCalls() const
{
    if (AreWeInsideTheThreadCruncher()) Refuse();
    // `lock` is not re-entrant: the thread running a batch asking for another
    // one through StartUsing would wait for itself forever.
    if (batchThread.load(std::memory_order_acquire) == std::this_thread::get_id()) Refuse();
}

bool TThreadCruncher::AreWeInsideTheThreadCruncher() const { return slotThreadOf == this; }

void TThreadCruncher::Lock()
{
    lock.lock();
    batchThread.store(std::this_thread::get_id(), std::memory_order_release);
    busy.store(true, std::memory_order_release);
}

void TThreadCruncher::Unlock()
{
    busy.store(false, std::memory_order_release);
    batchThread.store(std::thread::id(), std::memory_order_release);
    lock.unlock();
}

void TThreadCruncher::EndBatch() noexcept
{
    // A batch left without WaitForCompletion (an error between the pushes)
    // must not leave jobs behind: they run, and are waited for, before the
    // caller frees their data.
    PublishHandedOutJobs();
    WaitForHandedOutJobs();
    if (std::exception_ptr lost = TakeFirstError()) {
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
    releaser.pool = this;
}

void TThreadCruncher::Initialize(int wanted)
{
    if (AreWeInsideTheThreadCruncher()) Refuse();
    activeCount = std::clamp(wanted, 1, slotCount);
    handedOut = false;
    for (int i = 0; i < slotCount; ++i) {
        slots[i].hasWork = false;
        slots[i].function = nullptr;
        slots[i].error = nullptr;
    }
}

void TThreadCruncher::PushFunction(int slotIndex, TThreadCruncher_Function function, void* data)
{
    if (slotIndex < 0 || slotIndex >= activeCount)
        KZMThrowException("Slot %d is out of range in TThreadCruncher::PushFunction()", slotIndex);
    Slot& slot = slots[slotIndex];
    slot.data = data;
    slot.function = function;
    if (slotIndex == 0 && callerRunsSlot0) return;
    slot.hasWork = function != nullptr;
    handedOut = handedOut || slot.hasWork;
}

void TThreadCruncher::PublishHandedOutJobs()
{
    if (!handedOut) return;
    handedOut = false;
    const int firstThreadSlot = callerRunsSlot0 ? 1 : 0;
    const uint32_t number = batchNumber + 1;
    int jobs = 0;
    for (int i = firstThreadSlot; i < activeCount; ++i) {
        if (!slots[i].hasWork) continue;
        slots[i].assigned.store(number, std::memory_order_relaxed);
        ++jobs;
    }
    left.store(jobs, std::memory_order_relaxed);
    // Every slot thread wakes: the shared word cannot name the ones with a job.
    Publish(INT_MAX);
}

void TThreadCruncher::WaitForCompletion()
{
    PublishHandedOutJobs();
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
    WaitUntilNoneLeft();
    for (int i = 0; i < activeCount; ++i) slots[i].hasWork = false;
}

std::exception_ptr TThreadCruncher::TakeFirstError()
{
    std::exception_ptr first;
    for (int i = 0; i < activeCount; ++i) {
        if (!first) first = slots[i].error;
        slots[i].error = nullptr;
    }
    return first;
}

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
    for (int i = 0; i < activeCount; ++i) {
        infos[i] = {split.ranges[i].start, split.ranges[i].end, i, activeCount, data};
        PushFunction(i, function, &infos[i]);
    }
    WaitForCompletion();
}

int TThreadCruncher::GetChunkCount(int count, int grain) const
{
    if (count <= 0) return 0;
    return std::clamp(count / std::max(grain, 1), 1, slotCount);
}

void TThreadCruncher::ProcessArray(int count, int grain, TThreadCruncher_Function function, void* data)
{
    if (count <= 0 || !function) return;
    const int chunks = GetChunkCount(count, grain);
    if (chunks == 1 || busy.load(std::memory_order_acquire) || AreWeInsideTheThreadCruncher()) {
        TThreadCruncher_ArrayInfo info{0, count, 0, 1, data};
        function(&info);
        return;
    }
    TThreadCruncher_Releaser releaser;
    StartUsing(releaser);
    Initialize(1);
    shared.function = function;
    shared.data = data;
    shared.count = count;
    shared.chunks = chunks;
    left.store(chunks, std::memory_order_relaxed);
    claim.store(static_cast<uint32_t>(chunks) << kClaimChunkShift, std::memory_order_release);
    Publish(chunks - 1, true);
    RunSharedChunks();
    WaitUntilNoneLeft();
    // No chunk is left to take: threads that wake late find nothing.
    claim.store(0, std::memory_order_relaxed);
    std::exception_ptr first;
    for (int i = 0; i < chunks; ++i) {
        if (!first) first = shared.errors[static_cast<size_t>(i)];
        shared.errors[static_cast<size_t>(i)] = nullptr;
    }
    if (first) std::rethrow_exception(first);
}

void ThreadCruncher_Initialize()
{
    std::call_once(poolOnce, [] { ThreadCruncher = new TThreadCruncher(); });
}

// --- Copies and fills ---

namespace {

// Copies and fills go to the pool in chunks of whole 4 KiB blocks (page
// aligned when the buffer is), of at least half the inline limit each.
constexpr size_t kBlockBytes = 4096;
constexpr size_t kChunkBytes = TThreadCruncher_PoolBytes / 2;

// Applies apply(first, end) over elements [0, count) of `elementSize` bytes
// (1 or 4: a block holds whole elements).
template <class Apply>
void ForBlocks(size_t count, size_t elementSize, Apply apply)
{
    if (count == 0) return;
    ThreadCruncher_Initialize();
    const size_t perBlock = kBlockBytes / elementSize;
    // Beyond what an int can count, blocks grow to keep their number in range.
    const size_t unit = perBlock * ((count / perBlock) / INT_MAX + 1);
    const int units = static_cast<int>((count + unit - 1) / unit);
    const int grain = static_cast<int>(std::max<size_t>(1, kChunkBytes / (unit * elementSize)));
    ThreadCruncher->ProcessArray(units, grain, [&](const TThreadCruncher_ArrayInfo& info) {
        apply(static_cast<size_t>(info.start) * unit, std::min(count, static_cast<size_t>(info.end) * unit));
    });
}

}  // namespace

void memcpy_OnThePool(void* destination, const void* source, size_t byteCount)
{
    auto* to = static_cast<unsigned char*>(destination);
    const auto* from = static_cast<const unsigned char*>(source);
    ForBlocks(byteCount, 1, [&](size_t begin, size_t end) { memcpy(to + begin, from + begin, end - begin); });
}

void memset_OnThePool(void* destination, int value, size_t byteCount)
{
    auto* to = static_cast<unsigned char*>(destination);
    ForBlocks(byteCount, 1, [&](size_t begin, size_t end) { memset(to + begin, value, end - begin); });
}

bool memequal_OnThePool(const void* a, const void* b, size_t byteCount)
{
    const auto* left = static_cast<const unsigned char*>(a);
    const auto* right = static_cast<const unsigned char*>(b);
    // Blocks past a difference found elsewhere are skipped, not compared.
    std::atomic<bool> differ{false};
    ForBlocks(byteCount, 1, [&](size_t begin, size_t end) {
        if (!differ.load(std::memory_order_relaxed) && memcmp(left + begin, right + begin, end - begin) != 0)
            differ.store(true, std::memory_order_relaxed);
    });
    return !differ.load();
}

void memset_float_OnThePool(float* destination, float value, size_t count)
{
    ForBlocks(count, sizeof(float),
              [&](size_t begin, size_t end) { std::fill(destination + begin, destination + end, value); });
}
