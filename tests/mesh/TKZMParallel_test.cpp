#include "mesh/TKZMParallel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/ScopedPool.h"

namespace {

// The stable counting sort against one pass in index order: every index goes
// to the end of its bucket's list, the buckets one after the other. The
// cases cross the slice size (several slices, placed in slice order), leave
// indices out, use one bucket and so many buckets that the slices are fewer;
// each on 1, 2 and 8 slots.
TEST(StableBuckets, ListsAsOnePassInIndexOrderOnAnyNumberOfSlots)
{
    struct Case {
        const char* name;
        int count;
        int buckets;
    };
    const Case cases[] = {{"nothing", 0, 3},          {"one index", 1, 1},        {"one slice", 900, 7},
                          {"many slices", 100000, 23}, {"one bucket", 70000, 1},   {"many buckets", 90000, 40000}};
    for (const Case& test : cases)
        for (int slots : {1, 2, 8}) {
            SCOPED_TRACE(testing::Message() << test.name << ", " << slots << " slots");
            ScopedPool pool(slots);
            // A scrambled bucket per index; every ninth index is left out.
            const auto key = [&](int i) {
                if (i % 9 == 4) return -1;
                return static_cast<int>((static_cast<uint32_t>(i) * 2654435761u >> 7) % static_cast<uint32_t>(test.buckets));
            };
            std::vector<std::vector<int32_t>> rows(static_cast<size_t>(test.buckets));
            for (int i = 0; i < test.count; ++i)
                if (key(i) >= 0) rows[static_cast<size_t>(key(i))].push_back(i);
            std::vector<int32_t> expected;
            std::vector<int64_t> expectedStarts;
            for (const auto& row : rows) {
                expectedStarts.push_back(static_cast<int64_t>(expected.size()));
                expected.insert(expected.end(), row.begin(), row.end());
            }
            expectedStarts.push_back(static_cast<int64_t>(expected.size()));

            TKZMStableBuckets buckets;
            buckets.Count(test.count, test.buckets, key);
            ASSERT_EQ(buckets.Total(), static_cast<int64_t>(expected.size()));
            for (int b = 0; b <= test.buckets; ++b) ASSERT_EQ(buckets.Start(b), expectedStarts[static_cast<size_t>(b)]) << b;
            for (int b = 0; b < test.buckets; ++b)
                ASSERT_EQ(buckets.Size(b), static_cast<int64_t>(rows[static_cast<size_t>(b)].size())) << b;
            // One entry past the list stays as it was: nothing is written beyond it.
            std::vector<int32_t> list(expected.size() + 1, -7);
            buckets.Place(key, list.data());
            EXPECT_EQ(list.back(), -7);
            list.pop_back();
            EXPECT_EQ(list, expected);
        }
}

}  // namespace
