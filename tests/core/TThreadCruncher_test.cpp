#include "core/threads/TThreadCruncher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "core/KZMErrors.h"
#include "core/memory/KZMMemory.h"
#include "core/TOS.h"
#include "support/ScopedPool.h"
#include "support/ScriptedOS.h"

namespace {

using Ranges = std::vector<std::pair<int, int>>;

// Ranges of n equal chunks of `chunk` indices, the last one ending at `end`.
Ranges Even(int chunk, int n, int end)
{
    Ranges ranges;
    for (int i = 0; i < n; ++i) ranges.push_back({chunk * i, i == n - 1 ? end : chunk * (i + 1)});
    return ranges;
}

struct SplitCase {
    int count;
    int slots;
    Ranges ranges;
};

// The split decides which thread touches which index; an off-by-one here
// loses or doubles indices, and a wrong threshold puts tiny chunks on threads.
const std::vector<SplitCase> kSplitCases = {
    {0, 8, {}},
    {-3, 8, {}},
    {1, 8, {{0, 1}}},
    {31, 1, {{0, 31}}},
    {31, 32, {{0, 31}}},
    {32, 1, {{0, 32}}},
    {32, 2, {{0, 32}}},  // chunk 16 < 32
    {63, 2, {{0, 63}}},
    {64, 2, {{0, 32}, {32, 64}}},
    {65, 2, {{0, 32}, {32, 65}}},
    {95, 3, {{0, 95}}},
    {96, 3, {{0, 32}, {32, 64}, {64, 96}}},
    {100, 4, {{0, 100}}},
    {1000, 1, {{0, 1000}}},
    {1000, 3, {{0, 333}, {333, 666}, {666, 1000}}},
    {255, 8, {{0, 255}}},
    {256, 8, {{0, 32}, {32, 64}, {64, 96}, {96, 128}, {128, 160}, {160, 192}, {192, 224}, {224, 256}}},
    {263, 8, {{0, 32}, {32, 64}, {64, 96}, {96, 128}, {128, 160}, {160, 192}, {192, 224}, {224, 263}}},
    {1000, 8, {{0, 125}, {125, 250}, {250, 375}, {375, 500}, {500, 625}, {625, 750}, {750, 875}, {875, 1000}}},
    {1023, 32, {{0, 1023}}},
    {1024, 32, Even(32, 32, 1024)},
    {1055, 32, Even(32, 32, 1055)},  // the last chunk is [992, 1055): 31 longer than the others
    {10000000, 8, {{0, 1250000}, {1250000, 2500000}, {2500000, 3750000}, {3750000, 5000000},
                   {5000000, 6250000}, {6250000, 7500000}, {7500000, 8750000}, {8750000, 10000000}}},
    {10000007, 3, {{0, 3333335}, {3333335, 6666670}, {6666670, 10000007}}},
    {2048, 40, Even(64, 32, 2048)},  // more processors than slots: 32 slots
    {100, 0, {{0, 100}}},            // no processor count: one slot
};

TEST(TThreadCruncherSplit, RangesForEveryProcessorCount)
{
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE("count " + std::to_string(c.count) + " slots " + std::to_string(c.slots));
        TThreadCruncher_Split split = TThreadCruncher_SplitRange(c.count, c.slots);
        Ranges got;
        for (int i = 0; i < split.chunkCount; ++i) got.push_back({split.ranges[i].start, split.ranges[i].end});
        EXPECT_EQ(got, c.ranges);
    }
}

// One pool per slot count, kept for the whole program.
TThreadCruncher& Pool(int slots)
{
    static std::map<int, std::unique_ptr<TThreadCruncher>> pools;
    auto& pool = pools[slots];
    if (!pool) pool = std::make_unique<TThreadCruncher>(slots);
    return *pool;
}

struct Seen {
    TThreadCruncher_ArrayInfo info;
    std::thread::id thread;
    bool insidePool;
};

struct Recorder {
    TThreadCruncher* pool = nullptr;
    std::mutex mutex;
    std::vector<Seen> seen;
};

void* Record(void* argument)
{
    auto* info = static_cast<TThreadCruncher_ArrayInfo*>(argument);
    auto* recorder = static_cast<Recorder*>(info->data);
    bool inside = recorder->pool->AreWeInsideTheThreadCruncher();
    std::lock_guard lock(recorder->mutex);
    recorder->seen.push_back({*info, std::this_thread::get_id(), inside});
    return nullptr;
}

// The pool must hand out exactly the split's chunks, slot 0 on the caller and
// every other chunk on a thread of its own.
TEST(TThreadCruncher, BatchesFollowTheSplit)
{
    for (const SplitCase& c : kSplitCases) {
        if (c.slots < 1 || c.slots > 32 || c.count > 100000) continue;
        SCOPED_TRACE("count " + std::to_string(c.count) + " slots " + std::to_string(c.slots));
        Recorder recorder;
        recorder.pool = &Pool(c.slots);
        recorder.pool->ProcessArray(c.count, Record, &recorder);
        std::sort(recorder.seen.begin(), recorder.seen.end(),
                  [](const Seen& a, const Seen& b) { return a.info.threadIndex < b.info.threadIndex; });
        Ranges got;
        std::set<std::thread::id> threads;
        for (size_t i = 0; i < recorder.seen.size(); ++i) {
            const Seen& s = recorder.seen[i];
            got.push_back({s.info.start, s.info.end});
            EXPECT_EQ(s.info.threadIndex, static_cast<int>(i));
            EXPECT_EQ(s.info.threadCount, static_cast<int>(c.ranges.size()));
            EXPECT_EQ(s.info.data, &recorder);
            EXPECT_EQ(s.insidePool, i != 0);
            EXPECT_EQ(s.thread == std::this_thread::get_id(), i == 0);
            threads.insert(s.thread);
        }
        EXPECT_EQ(got, c.ranges);
        EXPECT_EQ(threads.size(), recorder.seen.size());
        EXPECT_FALSE(recorder.pool->IsBusy());
    }
}

TEST(TThreadCruncher, SlotCountIsTheProcessorCountWithinOneTo32)
{
    EXPECT_EQ(TThreadCruncher(0).GetSlotCount(), 1);
    EXPECT_EQ(TThreadCruncher(3).GetSlotCount(), 3);
    EXPECT_EQ(TThreadCruncher(40).GetSlotCount(), 32);
    // A pool made without a count has one slot per processor of this
    // machine, within the same bounds (a machine may have more than 32).
    const int processors = std::clamp(OS.GetNumberOfCPUs(), 1, TThreadCruncher_MaxSlots);
    EXPECT_EQ(TThreadCruncher().GetSlotCount(), processors);
    ThreadCruncher_Initialize();
    TThreadCruncher* first = ThreadCruncher;
    ThreadCruncher_Initialize();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ThreadCruncher, first);
    // The program's pool is such a pool, unless the test run asked for
    // another slot count (TARVIX_TEST_SLOTS, see the test main).
    const char* asked = std::getenv("TARVIX_TEST_SLOTS");
    EXPECT_EQ(ThreadCruncher->GetSlotCount(),
              asked ? std::clamp(std::atoi(asked), 1, TThreadCruncher_MaxSlots) : processors);
}

TEST(TThreadCruncher, ThreadCountForArrayCalculations)
{
    struct Case {
        int slots, count, minimum, threads, chunk;
    } cases[] = {
        {4, 1000, 32, 4, 250},
        {4, 100, 32, 1, 100},
        {3, 1000, 1, 3, 333},
        {8, 7, 1, 1, 7},
        {1, 5000, 32, 1, 5000},
        {8, 800, 100, 8, 100},
        {8, 799, 100, 1, 799},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slots) + " " + std::to_string(c.count) + " " + std::to_string(c.minimum));
        int threads = -1, chunk = -1;
        Pool(c.slots).GetThreadCountForArrayCalculations(c.count, c.minimum, threads, chunk);
        EXPECT_EQ(threads, c.threads);
        EXPECT_EQ(chunk, c.chunk);
    }
    ScriptedOS scripted;
    int threads = 0, chunk = 0;
    try {
        Pool(2).GetThreadCountForArrayCalculations(100, 0, threads, chunk);
        FAIL() << "no error raised";
    } catch (const KZMException& error) {
        EXPECT_STREQ(error.what(), "MinimumTheshold cannot be less than 1");
    }
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "MinimumTheshold cannot be less than 1");
}

// Output must not depend on how many processors the machine has, in either
// form (grain 0: the classic split); scratch kept per threadIndex must never
// be shared by two running chunks.
TEST(TThreadCruncher, EveryIndexOnceAndTheSameOutputForOneTwoAndEightSlots)
{
    constexpr int kCount = 1000003;
    for (int grain : {0, 1000}) {
        std::vector<std::vector<uint32_t>> outputs;
        for (int slots : {1, 2, 8}) {
            SCOPED_TRACE(testing::Message() << "slots " << slots << " grain " << grain);
            std::vector<uint32_t> out(kCount, 0);
            std::vector<int> visits(kCount, 0);
            std::array<std::atomic<int>, TThreadCruncher_MaxSlots> inUse{};
            std::atomic<int> clashes{0};
            auto body = [&](const TThreadCruncher_ArrayInfo& info) {
                if (inUse[static_cast<size_t>(info.threadIndex)].exchange(1) != 0) clashes.fetch_add(1);
                for (int i = info.start; i < info.end; ++i) {
                    ++visits[i];
                    out[i] = static_cast<uint32_t>(i) * 2654435761u ^ static_cast<uint32_t>(i >> 3);
                }
                inUse[static_cast<size_t>(info.threadIndex)].store(0);
            };
            if (grain == 0)
                Pool(slots).ProcessArray(kCount, body);
            else
                Pool(slots).ProcessArray(kCount, grain, body);
            EXPECT_EQ(std::count(visits.begin(), visits.end(), 1), kCount);
            EXPECT_EQ(clashes.load(), 0);
            outputs.push_back(std::move(out));
        }
        EXPECT_EQ(outputs[0][12345], 2703969902u);
        EXPECT_EQ(outputs[0], outputs[1]);
        EXPECT_EQ(outputs[0], outputs[2]);
    }
}

// Batches back to back: a slot that takes its own gate back after a job, or
// a job handed over while the slot still loops, hangs the caller or runs a
// chunk twice. Thousands of short batches meet those windows every time.
TEST(TThreadCruncher, BatchesBackToBackEachRunEveryChunkOnce)
{
    constexpr int kBatches = 5000;
    constexpr int kCount = 256;  // eight chunks of 32 on eight slots
    TThreadCruncher pool(8);
    std::vector<int> visits(kCount, 0);
    for (int batch = 0; batch < kBatches; ++batch)
        pool.ProcessArray(kCount, [&](const TThreadCruncher_ArrayInfo& info) {
            for (int i = info.start; i < info.end; ++i) ++visits[i];
        });
    EXPECT_EQ(std::count(visits.begin(), visits.end(), kBatches), kCount);
}

// An awake scope lengthens every pool's look while any lives, on any
// thread; and its nudge wakes sleeping slot threads with no new batch, which
// must send them back to looking, not run the last job again.
TEST(TThreadCruncher, AwakeScopesNestAcrossThreadsAndTheirWakesRunNoJobTwice)
{
    const std::chrono::microseconds normal = TThreadCruncher_LookTime();
    EXPECT_LT(normal, TThreadCruncher_AwakeLookTime);
    {
        auto outer = std::make_unique<TThreadCruncher_Awake>(nullptr);
        EXPECT_EQ(TThreadCruncher_LookTime(), TThreadCruncher_AwakeLookTime);
        std::promise<void> made, end;
        std::thread other([&] {
            const TThreadCruncher_Awake inner(nullptr);
            made.set_value();
            end.get_future().wait();
        });
        made.get_future().wait();
        outer.reset();
        EXPECT_EQ(TThreadCruncher_LookTime(), TThreadCruncher_AwakeLookTime);
        end.set_value();
        other.join();
    }
    EXPECT_EQ(TThreadCruncher_LookTime(), normal);

    constexpr int kBatches = 2000;
    constexpr int kCount = 256;
    TThreadCruncher pool(8);
    std::atomic<bool> running{true};
    std::thread waker([&] {
        while (running.load()) {
            {
                const TThreadCruncher_Awake awake(&pool);
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    std::vector<int> visits(kCount, 0), chunks(kCount, 0);
    for (int batch = 0; batch < kBatches; ++batch) {
        // Gaps long enough for the threads to sleep between some batches.
        if (batch % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
        pool.ProcessArray(kCount, [&](const TThreadCruncher_ArrayInfo& info) {
            for (int i = info.start; i < info.end; ++i) ++visits[i];
        });
        pool.ProcessArray(kCount, 32, [&](const TThreadCruncher_ArrayInfo& info) {
            for (int i = info.start; i < info.end; ++i) ++chunks[i];
        });
    }
    running = false;
    waker.join();
    EXPECT_EQ(std::count(visits.begin(), visits.end(), kBatches), kCount);
    EXPECT_EQ(std::count(chunks.begin(), chunks.end(), kBatches), kCount);
    EXPECT_EQ(TThreadCruncher_LookTime(), normal);
}

TEST(TThreadCruncher, SmallRangesRunOnTheCallingThreadWithoutTheLock)
{
    TThreadCruncher& pool = Pool(8);
    Recorder recorder;
    recorder.pool = &pool;
    pool.Lock();  // a batch that needed the lock would wait forever here
    pool.Unlock();
    pool.ProcessArray(31, Record, &recorder);
    ASSERT_EQ(recorder.seen.size(), 1u);
    const TThreadCruncher_ArrayInfo& info = recorder.seen[0].info;
    EXPECT_EQ(info.start, 0);
    EXPECT_EQ(info.end, 31);
    EXPECT_EQ(info.threadIndex, 0);
    EXPECT_EQ(info.threadCount, 1);
    EXPECT_EQ(recorder.seen[0].thread, std::this_thread::get_id());
}

// A chunk that asks for another batch finds the pool busy and runs it itself.
TEST(TThreadCruncher, ChunkAskingForABatchRunsItInline)
{
    TThreadCruncher& pool = Pool(3);
    std::mutex mutex;
    std::vector<std::pair<std::thread::id, TThreadCruncher_ArrayInfo>> inner;
    pool.ProcessArray(300, [&](const TThreadCruncher_ArrayInfo&) {
        pool.ProcessArray(5000, [&](const TThreadCruncher_ArrayInfo& info) {
            std::lock_guard lock(mutex);
            inner.push_back({std::this_thread::get_id(), info});
        });
    });
    ASSERT_EQ(inner.size(), 3u);
    std::set<std::thread::id> threads;
    for (const auto& [thread, info] : inner) {
        EXPECT_EQ(info.start, 0);
        EXPECT_EQ(info.end, 5000);
        EXPECT_EQ(info.threadIndex, 0);
        EXPECT_EQ(info.threadCount, 1);
        threads.insert(thread);
    }
    EXPECT_EQ(threads.size(), 3u);  // each outer chunk ran its inner range on its own thread
}

// Another thread asking while a batch runs gets its range run on itself.
TEST(TThreadCruncher, RequestDuringABatchRunsOnTheRequestingThread)
{
    TThreadCruncher& pool = Pool(2);
    std::promise<void> batchRunning;
    std::promise<void> otherDone;
    std::shared_future<void> otherDoneFuture = otherDone.get_future().share();
    std::thread owner([&] {
        pool.ProcessArray(64, [&](const TThreadCruncher_ArrayInfo& info) {
            if (info.threadIndex != 0) return;
            batchRunning.set_value();
            otherDoneFuture.wait();
        });
    });
    batchRunning.get_future().wait();
    std::vector<TThreadCruncher_ArrayInfo> seen;
    std::vector<std::thread::id> threads;
    pool.ProcessArray(1000, [&](const TThreadCruncher_ArrayInfo& info) {
        seen.push_back(info);
        threads.push_back(std::this_thread::get_id());
    });
    otherDone.set_value();
    owner.join();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].start, 0);
    EXPECT_EQ(seen[0].end, 1000);
    EXPECT_EQ(seen[0].threadCount, 1);
    EXPECT_EQ(threads[0], std::this_thread::get_id());
}

struct ThrowCase {
    int slots;
    std::set<int> throwing;  // slots whose chunk throws
    const char* expected;    // the first in slot order
};

// A job's error must reach the caller, the first in slot order, after every
// other chunk has finished; the pool must work afterwards.
TEST(TThreadCruncher, ErrorsOfChunksReachTheCallerAndThePoolGoesOn)
{
    const ThrowCase cases[] = {
        {1, {0}, "chunk 0"},
        {2, {1}, "chunk 1"},
        {2, {0, 1}, "chunk 0"},
        {8, {7}, "chunk 7"},
        {8, {3, 5}, "chunk 3"},
        {8, {1, 2, 3, 4, 5, 6, 7}, "chunk 1"},
        {8, {0, 4}, "chunk 0"},
    };
    constexpr int kCount = 8000;
    for (const ThrowCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.slots) + " slots, expecting " + c.expected);
        TThreadCruncher& pool = Pool(c.slots);
        std::vector<int> visits(kCount, 0);
        try {
            pool.ProcessArray(kCount, [&](const TThreadCruncher_ArrayInfo& info) {
                for (int i = info.start; i < info.end; ++i) ++visits[i];
                if (c.throwing.count(info.threadIndex))
                    throw std::runtime_error("chunk " + std::to_string(info.threadIndex));
            });
            ADD_FAILURE() << "no error reached the caller";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.expected);
        }
        // Every chunk ran to its end before the error came back.
        EXPECT_EQ(std::count(visits.begin(), visits.end(), 1), kCount);
        EXPECT_FALSE(pool.IsBusy());

        std::vector<int> again(kCount, 0);
        pool.ProcessArray(kCount, [&](const TThreadCruncher_ArrayInfo& info) {
            for (int i = info.start; i < info.end; ++i) again[i] = i;
        });
        for (int i = 0; i < kCount; ++i) ASSERT_EQ(again[i], i);
    }
}

// KZMThrowException off the main thread shows nothing and throws; the
// caller gets the exception with its text. Foreign exception types come too.
TEST(TThreadCruncher, RaisedErrorsAndForeignExceptionsFromWorkers)
{
    ScriptedOS scripted;
    TThreadCruncher& pool = Pool(2);
    try {
        pool.ProcessArray(64, [](const TThreadCruncher_ArrayInfo& info) {
            if (info.threadIndex == 1) KZMThrowException("Map %s is broken", "skin%d.png");
        });
        ADD_FAILURE() << "no error";
    } catch (const KZMException& error) {
        EXPECT_STREQ(error.what(), "Map skin%d.png is broken");
    }
    EXPECT_TRUE(scripted.boxes.empty());

    try {
        pool.ProcessArray(64, [](const TThreadCruncher_ArrayInfo& info) {
            if (info.threadIndex == 1) throw 42;
        });
        ADD_FAILURE() << "no error";
    } catch (int value) {
        EXPECT_EQ(value, 42);
    }
}

// The paint-layer resolver hands different data to each slot.
TEST(TThreadCruncher, LowLevelBatchWithDataPerSlot)
{
    ScriptedOS scripted;
    TThreadCruncher& pool = Pool(3);
    int values[3] = {0, 0, 0};
    std::thread::id threads[3];
    struct Job {
        int* value;
        std::thread::id* thread;
        int result;
    } jobs[3] = {{&values[0], &threads[0], 10}, {&values[1], &threads[1], 11}, {&values[2], &threads[2], 12}};
    auto run = [](void* argument) -> void* {
        auto* job = static_cast<Job*>(argument);
        *job->value = job->result;
        *job->thread = std::this_thread::get_id();
        return nullptr;
    };
    {
        TThreadCruncher_Releaser releaser;
        pool.StartUsing(releaser);
        EXPECT_TRUE(pool.IsBusy());
        pool.Initialize(5);
        EXPECT_EQ(pool.GetActiveCount(), 3);
        for (int i = 0; i < 3; ++i) pool.PushFunction(i, run, &jobs[i]);
        EXPECT_THROW(pool.PushFunction(3, run, &jobs[0]), KZMException);
        pool.WaitForCompletion();
        pool.Initialize(0);
        EXPECT_EQ(pool.GetActiveCount(), 1);
    }
    EXPECT_FALSE(pool.IsBusy());
    EXPECT_EQ(values[0], 10);
    EXPECT_EQ(values[1], 11);
    EXPECT_EQ(values[2], 12);
    EXPECT_EQ(threads[0], std::this_thread::get_id());
    EXPECT_NE(threads[1], std::this_thread::get_id());
    EXPECT_NE(threads[2], threads[1]);
}

// A batch left by an error between the pushes must not leave a job running
// on the caller's data.
TEST(TThreadCruncher, ReleaserWaitsForJobsNobodyWaitedFor)
{
    TThreadCruncher& pool = Pool(2);
    std::atomic<int> done{0};
    auto job = [](void* argument) -> void* {
        static_cast<std::atomic<int>*>(argument)->fetch_add(1);
        return nullptr;
    };
    try {
        TThreadCruncher_Releaser releaser;
        pool.StartUsing(releaser);
        pool.Initialize(2);
        pool.PushFunction(1, job, &done);
        throw std::runtime_error("caller failed before waiting");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(done.load(), 1);
    EXPECT_FALSE(pool.IsBusy());
    std::vector<int> out(100, 0);
    pool.ProcessArray(100, [&](const TThreadCruncher_ArrayInfo& info) {
        for (int i = info.start; i < info.end; ++i) out[i] = 1;
    });
    EXPECT_EQ(std::count(out.begin(), out.end(), 1), 100);
}

// --- The grain form ---

struct GrainCase {
    int count;
    int grain;
    int slots;
    Ranges ranges;
};

// The grain decides how many chunks a range gets: too many wake threads for
// nothing, too few leave processors idle; an off-by-one loses indices.
const std::vector<GrainCase> kGrainCases = {
    {0, 10, 8, {}},
    {-5, 10, 8, {}},
    {1, 10, 8, {{0, 1}}},
    {19, 10, 8, {{0, 19}}},                      // under two grains: one chunk
    {20, 10, 8, {{0, 10}, {10, 20}}},
    {29, 10, 8, {{0, 14}, {14, 29}}},
    {1000, 1, 8, Even(125, 8, 1000)},            // at most one chunk per slot
    {1000, 0, 3, {{0, 333}, {333, 666}, {666, 1000}}},  // a grain below 1 counts as 1
    {1000, 300, 8, {{0, 333}, {333, 666}, {666, 1000}}},
    {1000, 1000, 8, {{0, 1000}}},
    {5, 1, 8, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}},  // chunks below 32 indices are allowed
    {100000, 16384, 8, {{0, 16666}, {16666, 33332}, {33332, 49998}, {49998, 66664}, {66664, 83330}, {83330, 100000}}},
    {1000, 1, 1, {{0, 1000}}},
};

TEST(TThreadCruncherGrain, ChunkCountsAndRanges)
{
    for (const GrainCase& c : kGrainCases) {
        SCOPED_TRACE("count " + std::to_string(c.count) + " grain " + std::to_string(c.grain) + " slots " +
                     std::to_string(c.slots));
        TThreadCruncher& pool = Pool(c.slots);
        EXPECT_EQ(pool.GetChunkCount(c.count, c.grain), static_cast<int>(c.ranges.size()));
        Recorder recorder;
        recorder.pool = &pool;
        pool.ProcessArray(c.count, c.grain, Record, &recorder);
        std::sort(recorder.seen.begin(), recorder.seen.end(),
                  [](const Seen& a, const Seen& b) { return a.info.threadIndex < b.info.threadIndex; });
        Ranges got;
        for (size_t i = 0; i < recorder.seen.size(); ++i) {
            const Seen& s = recorder.seen[i];
            got.push_back({s.info.start, s.info.end});
            EXPECT_EQ(s.info.threadIndex, static_cast<int>(i)) << "each chunk number once";
            EXPECT_EQ(s.info.threadCount, static_cast<int>(c.ranges.size()));
            EXPECT_EQ(s.info.data, &recorder);
        }
        EXPECT_EQ(got, c.ranges);
        EXPECT_FALSE(pool.IsBusy());
    }
}

// One chunk runs on the calling thread without the pool's lock (a batch
// that needed it would wait forever while another thread holds it).
TEST(TThreadCruncherGrain, OneChunkRunsInlineWithoutTheLock)
{
    TThreadCruncher& pool = Pool(8);
    std::promise<void> holding;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::thread holder([&] {
        TThreadCruncher_Releaser releaser;
        pool.StartUsing(releaser);
        holding.set_value();
        released.wait();
    });
    holding.get_future().wait();
    Recorder recorder;
    recorder.pool = &pool;
    pool.ProcessArray(1999, 1000, Record, &recorder);
    pool.ProcessArray(100000, 10, Record, &recorder);  // busy: inline as well
    release.set_value();
    holder.join();
    ASSERT_EQ(recorder.seen.size(), 2u);
    for (const Seen& s : recorder.seen) {
        EXPECT_EQ(s.info.start, 0);
        EXPECT_EQ(s.info.threadIndex, 0);
        EXPECT_EQ(s.info.threadCount, 1);
        EXPECT_EQ(s.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(recorder.seen[0].info.end, 1999);
    EXPECT_EQ(recorder.seen[1].info.end, 100000);
}

// Grain batches and classic batches back to back, thousands of them: a late
// slot thread that takes a chunk of the next batch, or a job of a classic
// batch run twice or never, shows here.
TEST(TThreadCruncherGrain, MixedBatchesBackToBackEachRunEveryChunkOnce)
{
    constexpr int kBatches = 4000;
    constexpr int kCount = 256;
    TThreadCruncher pool(8);
    std::vector<std::atomic<int>> visits(kCount);
    for (int batch = 0; batch < kBatches; ++batch) {
        auto body = [&](const TThreadCruncher_ArrayInfo& info) {
            for (int i = info.start; i < info.end; ++i) visits[static_cast<size_t>(i)].fetch_add(1);
        };
        if (batch % 3 == 0)
            pool.ProcessArray(kCount, body);
        else
            pool.ProcessArray(kCount, batch % 3 == 1 ? 1 : 40, body);
    }
    int wrong = 0;
    for (const auto& visit : visits) wrong += visit.load() != kBatches;
    EXPECT_EQ(wrong, 0);
}

// A batch of shared chunks after a gap finds every slot thread asleep; the
// batch thread wakes only a couple and the rest are woken by those, so every
// thread still joins: each chunk here waits for all of them to run at once.
TEST(TThreadCruncherGrain, EverySleepingThreadJoinsABatchOfSharedChunks)
{
    constexpr int kSlots = 8;
    TThreadCruncher pool(kSlots);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // far past the threads' look
        std::atomic<int> arrived{0}, together{0};
        std::mutex mutex;
        std::set<std::thread::id> threads;
        pool.ProcessArray(kSlots, 1, [&](const TThreadCruncher_ArrayInfo&) {
            {
                const std::lock_guard<std::mutex> hold(mutex);
                threads.insert(std::this_thread::get_id());
            }
            arrived.fetch_add(1);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (arrived.load() < kSlots && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            together.fetch_add(arrived.load() == kSlots);
        });
        EXPECT_EQ(together.load(), kSlots);
        EXPECT_EQ(threads.size(), static_cast<size_t>(kSlots));
    }
}

// A sleeper woken by a batch of shared chunks hands the batch's wakes on once,
// from its slot loop, like a thread that found the batch awake. Handing them
// on also as it left its sleep, each woken thread woke twice its share (four
// threads, not two) before it took a chunk. Every slot thread is asleep when
// each batch starts, and each chunk waits until all 32 run at once, so every
// thread has been woken and has handed on by the batch's end. The 31 threads
// leave 29 wakes to hand on: a second hand-on of a thread always finds some.
TEST(TThreadCruncherGrain, AWokenSleeperHandsABatchsWakesOnOnce)
{
#if !(defined(TARVIX_ASSERTS) && TARVIX_ASSERTS)
    GTEST_SKIP() << "the pool counts its hand-ons in test builds only";
#else
    constexpr int kSlots = TThreadCruncher_MaxSlots;
    TThreadCruncher pool(kSlots);
    const auto allAsleep = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pool.SleepingThreads() < kSlots - 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return pool.SleepingThreads() == kSlots - 1;
    };
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(allAsleep());
        pool.ForgetHandOns();
        std::atomic<int> arrived{0}, together{0};
        pool.ProcessArray(kSlots, 1, [&](const TThreadCruncher_ArrayInfo&) {
            arrived.fetch_add(1);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (arrived.load() < kSlots && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
            together.fetch_add(arrived.load() == kSlots);
        });
        ASSERT_EQ(together.load(), kSlots);
        EXPECT_EQ(pool.MostHandOnsInOneRound(), 1);
    }
#endif
}

// An awake scope's nudge wakes every sleeping slot thread. Seen from each
// thread's own processor clock, which stands still while the thread sleeps
// and moves once it runs: nothing else wakes an idle pool, so no clock moves
// unless the nudge reached its thread. (All awake at the same moment is not
// asked for: how soon a woken thread gets a processor is the machine's
// business.)
TEST(TThreadCruncher, AnAwakeScopeWakesEverySleeper)
{
    constexpr int kThreads = 7;  // slot 0 is the caller's
    TThreadCruncher pool(kThreads + 1);
    // Waits on the state, with a deadline only against a hang.
    const auto waitFor = [](const auto& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    };
    // The slot threads, each met in a chunk of a batch whose chunks wait
    // for one another (so no thread takes two).
    struct SlotThread {
        pid_t id;
        clockid_t clock;
    };
    std::mutex mutex;
    std::vector<SlotThread> threads;
    std::atomic<int> arrived{0};
    const std::thread::id caller = std::this_thread::get_id();
    pool.ProcessArray(kThreads + 1, 1, [&](const TThreadCruncher_ArrayInfo&) {
        if (std::this_thread::get_id() != caller) {
            SlotThread thread{static_cast<pid_t>(syscall(SYS_gettid)), {}};
            if (pthread_getcpuclockid(pthread_self(), &thread.clock) == 0) {
                std::lock_guard hold(mutex);
                threads.push_back(thread);
            }
        }
        arrived.fetch_add(1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (arrived.load() < kThreads + 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    });
    ASSERT_EQ(threads.size(), static_cast<size_t>(kThreads));
    // Asleep: counted as sleepers and blocked in the kernel (state S in
    // /proc), so that no clock moves on its way into the sleep.
    const auto blocked = [](pid_t id) {
        std::ifstream file("/proc/self/task/" + std::to_string(id) + "/stat");
        const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const size_t name = stat.rfind(')');
        return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] == 'S';
    };
    const auto cpuTime = [](clockid_t clock) {
        timespec now{};
        clock_gettime(clock, &now);
        return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    };
    ASSERT_TRUE(waitFor([&] {
        return pool.SleepingThreads() == kThreads &&
               std::all_of(threads.begin(), threads.end(), [&](const SlotThread& t) { return blocked(t.id); });
    }));
    std::vector<int64_t> before;
    for (const SlotThread& thread : threads) before.push_back(cpuTime(thread.clock));
    const TThreadCruncher_Awake awake(&pool);
    const auto woken = [&](size_t k) { return cpuTime(threads[k].clock) > before[k]; };
    EXPECT_TRUE(waitFor([&] {
        for (size_t k = 0; k < threads.size(); ++k)
            if (!woken(k)) return false;
        return true;
    }));
    for (size_t k = 0; k < threads.size(); ++k) EXPECT_TRUE(woken(k)) << "slot thread " << threads[k].id;
}

// The first error in chunk order reaches the caller after every chunk has
// run; the pool takes the next batch.
TEST(TThreadCruncherGrain, ErrorsComeBackInChunkOrderAndThePoolGoesOn)
{
    TThreadCruncher& pool = Pool(8);
    constexpr int kCount = 8000;
    for (const std::set<int>& throwing : {std::set<int>{0}, std::set<int>{5}, std::set<int>{2, 6}}) {
        std::vector<std::atomic<int>> visits(kCount);
        try {
            pool.ProcessArray(kCount, 100, [&](const TThreadCruncher_ArrayInfo& info) {
                for (int i = info.start; i < info.end; ++i) visits[static_cast<size_t>(i)].fetch_add(1);
                if (throwing.count(info.threadIndex))
                    throw std::runtime_error("chunk " + std::to_string(info.threadIndex));
            });
            ADD_FAILURE() << "no error reached the caller";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), "chunk " + std::to_string(*throwing.begin()));
        }
        int wrong = 0;
        for (const auto& visit : visits) wrong += visit.load() != 1;
        EXPECT_EQ(wrong, 0);
        EXPECT_FALSE(pool.IsBusy());
    }
    std::vector<int> again(kCount, 0);
    pool.ProcessArray(kCount, 100, [&](const TThreadCruncher_ArrayInfo& info) {
        for (int i = info.start; i < info.end; ++i) again[i] = i;
    });
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(again[i], i);
}

// A chunk asking for another grain batch runs it itself.
TEST(TThreadCruncherGrain, ChunkAskingForABatchRunsItInline)
{
    TThreadCruncher& pool = Pool(3);
    std::mutex mutex;
    std::vector<std::pair<std::thread::id, TThreadCruncher_ArrayInfo>> inner;
    pool.ProcessArray(300, 100, [&](const TThreadCruncher_ArrayInfo&) {
        pool.ProcessArray(5000, 10, [&](const TThreadCruncher_ArrayInfo& info) {
            std::lock_guard lock(mutex);
            inner.push_back({std::this_thread::get_id(), info});
        });
    });
    ASSERT_EQ(inner.size(), 3u);
    for (const auto& [thread, info] : inner) {
        EXPECT_EQ(info.start, 0);
        EXPECT_EQ(info.end, 5000);
        EXPECT_EQ(info.threadCount, 1);
    }
}

// Asking for a batch from inside the pool is a programming error the pool
// cannot survive (its lock would wait for itself): the program ends with an
// error status.
class TThreadCruncherDeathTest : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

constexpr const char* kInsideText = "Absolutely cannot call the thread cruncher from within the thread cruncher!";

void AskForABatchFromSlot(int slot)
{
    TThreadCruncher pool(2);
    pool.ProcessArray(64, [&](const TThreadCruncher_ArrayInfo& info) {
        if (info.threadIndex != slot) return;
        TThreadCruncher_Releaser releaser;
        pool.StartUsing(releaser);
    });
}

// Slot 1 is a pool thread; slot 0 is the caller, already inside its own batch.
TEST_F(TThreadCruncherDeathTest, AskingForABatchFromInsideABatchEndsTheProgram)
{
    for (int slot : {1, 0}) {
        SCOPED_TRACE(slot);
        EXPECT_EXIT(AskForABatchFromSlot(slot), testing::ExitedWithCode(1), kInsideText);
    }
}

TEST_F(TThreadCruncherDeathTest, WorkerInitializingABatchEndsTheProgram)
{
    EXPECT_EXIT(
        {
            TThreadCruncher pool(2);
            pool.ProcessArray(64, [&](const TThreadCruncher_ArrayInfo& info) {
                if (info.threadIndex == 1) pool.Initialize(2);
            });
        },
        testing::ExitedWithCode(1), kInsideText);
}

TEST(TThreadCruncherMemory, CopiesAndFills)
{
    // Zero bytes touch nothing, not even the pointers.
    memcpy_Multithread(nullptr, nullptr, 0);
    memset_Multithread(nullptr, 7, 0);
    memset_float_Multithread(nullptr, 1.0f, 0);

    // Sizes around the point where the pool takes over, and ones that are
    // not whole blocks of the pool's chunks.
    for (size_t size : {size_t{31}, size_t{32}, size_t{1000003}, size_t{(256 << 10) - 1}, size_t{256 << 10},
                        size_t{(256 << 10) + 1}, size_t{(3 << 20) + 4093}}) {
        SCOPED_TRACE(size);
        std::vector<unsigned char> source(size), copy(size + 1, 0xEE);
        for (size_t i = 0; i < size; ++i) source[i] = static_cast<unsigned char>(i * 7 + 3);
        memcpy_Multithread(copy.data(), source.data(), size);
        EXPECT_EQ(memcmp(copy.data(), source.data(), size), 0);
        EXPECT_EQ(copy[size], 0xEE);  // nothing past the end

        std::vector<unsigned char> bytes(size + 1, 0);
        memset_Multithread(bytes.data(), 0x5A, size);
        EXPECT_EQ(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), 0x5A)), size);
        EXPECT_EQ(bytes[size], 0);

        std::vector<float> floats(size + 1, 0.0f);
        memset_float_Multithread(floats.data(), 0.75f, size);
        EXPECT_EQ(static_cast<size_t>(std::count(floats.begin(), floats.end(), 0.75f)), size);
        EXPECT_EQ(floats[size], 0.0f);
    }
}

// Equal bytes, and one different byte at the start, in the middle, at the
// end of a block or at the very end, for sizes on both sides of the point
// where the pool takes over, on 1 and 8 slots.
TEST(TThreadCruncherMemory, ComparesForEquality)
{
    EXPECT_TRUE(memequal_Multithread(nullptr, nullptr, 0));
    for (int slots : {1, 8})
        for (size_t size : {size_t{1}, size_t{(256 << 10) - 1}, size_t{256 << 10}, size_t{(3 << 20) + 4093}}) {
            SCOPED_TRACE(testing::Message() << slots << " slots, " << size << " bytes");
            ScopedPool pool(slots);
            std::vector<unsigned char> a(size), b(size);
            for (size_t i = 0; i < size; ++i) a[i] = b[i] = static_cast<unsigned char>(i * 13 + 1);
            EXPECT_TRUE(memequal_Multithread(a.data(), b.data(), size));
            for (size_t at : {size_t{0}, size / 2, std::min(size - 1, size_t{65535}), size - 1}) {
                SCOPED_TRACE(at);
                b[at] ^= 0x40;
                EXPECT_FALSE(memequal_Multithread(a.data(), b.data(), size));
                EXPECT_EQ(memequal_Multithread(a.data(), b.data(), at), true) << "the bytes before it";
                b[at] ^= 0x40;
            }
        }
}

}  // namespace
