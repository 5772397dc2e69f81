#include "core/threads/TKZMJobRunner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/ScopedPool.h"

namespace {

// Slicing must reach every index exactly once, whatever the count (around
// the inline threshold, not a multiple of the slice), the grain and the pool
// size.
TEST(JobRunner, EveryIndexRunsOnceForAnyCountGrainAndPool)
{
    for (int slots : {1, 2, 8}) {
        ScopedPool pool(slots);
        for (int grain : {1, 32, 1000}) {
            for (int count : {0, 1, 63, 64, 65, 1000, 1999, 2000, 4097, 100003}) {
                SCOPED_TRACE(testing::Message() << "slots " << slots << " grain " << grain << " count " << count);
                std::vector<std::atomic<int>> hits(static_cast<size_t>(count));
                TKZMForEachRange(
                    count,
                    [&](int start, int end) {
                        ASSERT_LE(0, start);
                        ASSERT_LT(start, end);
                        ASSERT_LE(end, count);
                        // A slice is never below the grain, except the whole
                        // range and the last slice.
                        if (end != count) {
                            ASSERT_GE(end - start, grain);
                        }
                        for (int i = start; i < end; ++i) hits[static_cast<size_t>(i)].fetch_add(1);
                    },
                    grain);
                int wrong = 0;
                for (const auto& hit : hits) wrong += hit.load() != 1;
                EXPECT_EQ(wrong, 0);
            }
        }
        for (int count : {0, 1, 7, 8, 9, 1000}) {
            std::vector<std::atomic<int>> jobs(static_cast<size_t>(count));
            TKZMRunJobsBalanced(nullptr, count, [&](int i) { jobs[static_cast<size_t>(i)].fetch_add(1); });
            int wrong = 0;
            for (const auto& job : jobs) wrong += job.load() != 1;
            EXPECT_EQ(wrong, 0) << "slots " << slots << " count " << count;
        }
    }
}

// Under two grains the whole range is one call on the calling thread: small
// meshes must not pay for waking the pool.
TEST(JobRunner, RangesUnderTwoGrainsRunWholeOnTheCallingThread)
{
    ScopedPool pool(8);
    for (int count : {1, 100, 2047}) {
        SCOPED_TRACE(count);
        std::vector<std::pair<int, int>> calls;
        std::vector<std::thread::id> threads;
        TKZMForEachRange(
            count,
            [&](int start, int end) {
                calls.push_back({start, end});
                threads.push_back(std::this_thread::get_id());
            },
            1024);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], std::make_pair(0, count));
        EXPECT_EQ(threads[0], std::this_thread::get_id());
    }
}

// Scratch kept per worker number must never be shared by two jobs running at
// once, and the limit caps the workers (the compositor's one-thread figure).
TEST(JobRunner, WorkerNumbersAreExclusiveAndLimited)
{
    for (int slots : {1, 2, 8}) {
        ScopedPool pool(slots);
        for (int limit : {0, 1, 3, 64}) {
            SCOPED_TRACE(testing::Message() << "slots " << slots << " limit " << limit);
            const int workers = limit > 0 ? std::min(slots, limit) : slots;
            std::vector<std::atomic<int>> busy(static_cast<size_t>(slots));
            std::atomic<int> clashes{0}, outOfRange{0}, done{0};
            TKZMRunJobsBalanced(nullptr, 2000, limit, [&](int, int worker) {
                if (worker < 0 || worker >= workers) {
                    outOfRange.fetch_add(1);
                    return;
                }
                if (busy[static_cast<size_t>(worker)].exchange(1) != 0) clashes.fetch_add(1);
                std::this_thread::yield();  // gives another job the chance to clash
                busy[static_cast<size_t>(worker)].store(0);
                done.fetch_add(1);
            });
            EXPECT_EQ(outOfRange.load(), 0);
            EXPECT_EQ(clashes.load(), 0);
            EXPECT_EQ(done.load(), 2000);
        }
    }
}

// A job that throws reaches the caller after the others are done, and the
// pool takes the next batch.
TEST(JobRunner, AnErrorInAJobComesBackAndThePoolGoesOn)
{
    ScopedPool pool(4);
    std::atomic<int> ran{0};
    EXPECT_THROW(TKZMRunJobsBalanced(nullptr, 100,
                                     [&](int i) {
                                         ran.fetch_add(1);
                                         if (i == 37) throw std::runtime_error("job 37");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 100) << "the other workers finish the remaining indices";
    int sum = 0;
    TKZMForEachRange(10, [&](int start, int end) {
        for (int i = start; i < end; ++i) sum += i;
    });
    EXPECT_EQ(sum, 45);
}

}  // namespace
