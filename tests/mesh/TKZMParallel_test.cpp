#include "mesh/TKZMParallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "mesh/TestMesh.h"

namespace {

// Slicing must reach every index exactly once, whatever the count (around
// the inline threshold, not a multiple of the slice) and the pool size.
TEST(MeshParallel, EveryIndexRunsOnceForAnyCountAndPool)
{
    for (int slots : {1, 2, 8}) {
        ScopedPool pool(slots);
        for (int count : {0, 1, 63, 64, 65, 1000, 4097, 100003}) {
            SCOPED_TRACE(testing::Message() << "slots " << slots << " count " << count);
            std::vector<std::atomic<int>> hits(static_cast<size_t>(count));
            TKZMForEachRange(count, [&](int start, int end) {
                ASSERT_LE(0, start);
                ASSERT_LT(start, end);
                ASSERT_LE(end, count);
                for (int i = start; i < end; ++i) hits[static_cast<size_t>(i)].fetch_add(1);
            });
            int wrong = 0;
            for (const auto& hit : hits) wrong += hit.load() != 1;
            EXPECT_EQ(wrong, 0);

            std::vector<std::atomic<int>> jobs(static_cast<size_t>(count));
            TKZMRunJobsBalanced(nullptr, count, [&](int i) { jobs[static_cast<size_t>(i)].fetch_add(1); });
            wrong = 0;
            for (const auto& job : jobs) wrong += job.load() != 1;
            EXPECT_EQ(wrong, 0);
        }
    }
}

// A job that throws reaches the caller after the others are done, and the
// pool takes the next batch.
TEST(MeshParallel, AnErrorInAJobComesBackAndThePoolGoesOn)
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
