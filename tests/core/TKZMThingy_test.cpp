/*
 * Checks the identity, lookup and naming of TKZMThingy objects. Each object gets its ID on
 * construction, but GetThingyFromID finds it only between RegisterForLookup and its destruction.
 * The registry and the ID counter are shared by the whole process, so the tests compare against a
 * baseline or run in a child process, and the last one uses them from eight threads at once.
 */
#include "core/TKZMThingy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Apple : TKZMThingy {};
struct Pear : TKZMThingy {};

TEST(TKZMThingy, FirstObjectOfARunHasId70000)
{
    // A re-executed child runs only this test, so its first object is the first of its run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The comparison travels back as the exit status, because objects made in the child leave the
    // parent's counter alone.
    EXPECT_EXIT(
        {
            Apple first;
            Apple second;
            std::exit(first.GetID() == 70000 && second.GetID() == 70001 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(TVX_GetMinimumUniqueID(), 70000u);
}

TEST(TKZMThingy, LookupGivesNothingForZeroStaleAndWrongType)
{
    EXPECT_EQ(GetThingyFromID(0), nullptr);
    EXPECT_EQ(GetThingyFromID<Apple>(0), nullptr);

    // Declared outside the block so that the ID outlives its object.
    uint32_t staleID;
    {
        Apple apple;
        apple.RegisterForLookup();
        staleID = apple.GetID();
        EXPECT_EQ(GetThingyFromID<Apple>(staleID), &apple);
        // The typed lookup checks the object's real type, so a live ID still gives null for the
        // wrong one.
        EXPECT_EQ(GetThingyFromID<Pear>(staleID), nullptr);
        EXPECT_EQ(GetThingyFromID(staleID), &apple);
    }
    EXPECT_EQ(GetThingyFromID(staleID), nullptr);

    Pear unregistered;
    EXPECT_FALSE(unregistered.IsRegisteredForLookup());
    EXPECT_EQ(GetThingyFromID(unregistered.GetID()), nullptr);
}

TEST(TKZMThingy, RegisteringTwiceKeepsOneEntry)
{
    // Objects registered elsewhere may still be alive, so only the difference from this baseline
    // counts.
    int before = GetLeakedThingyCount();
    {
        Apple apple;
        apple.RegisterForLookup();
        apple.RegisterForLookup();
        EXPECT_TRUE(apple.IsRegisteredForLookup());
        EXPECT_EQ(GetLeakedThingyCount(), before + 1);
        { Pear unregistered; }
        EXPECT_EQ(GetLeakedThingyCount(), before + 1);
    }
    EXPECT_EQ(GetLeakedThingyCount(), before);
}

TEST(TKZMThingy, NamesAreCutAt999AndNullKeepsTheOld)
{
    Apple apple;
    EXPECT_STREQ(apple.GetName(), "");
    EXPECT_TRUE(apple.IsEnabled());
    EXPECT_TRUE(apple.Collapsed());
    apple.SetName("%s-%d", "skin", 7);
    EXPECT_STREQ(apple.GetName(), "skin-7");
    apple.SetName(nullptr);
    EXPECT_STREQ(apple.GetName(), "skin-7");
    std::string longName(1500, 'x');
    apple.SetName("%s", longName.c_str());
    EXPECT_EQ(std::string(apple.GetName()), std::string(999, 'x'));
    apple.SetHint("%s", "a hint");
    EXPECT_STREQ(apple.GetHint(), "a hint");
}

TEST(TKZMThingy, ConcurrentCreateAndDestroyKeepsIdsUnique)
{
    constexpr int kThreads = 8, kPerThread = 2000;
    std::vector<std::vector<uint32_t>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                Apple apple;
                apple.RegisterForLookup();
                if (GetThingyFromID<Apple>(apple.GetID()) != &apple) std::abort();
                // Each thread appends only to its own vector, and the outer vector is sized before
                // the threads start, so no lock is needed.
                seen[t].push_back(apple.GetID());
            }
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<uint32_t> all;
    for (auto& ids : seen) all.insert(ids.begin(), ids.end());
    // A set drops duplicates, so any ID given out twice would leave fewer than 8 * 2000 = 16000.
    EXPECT_EQ(all.size(), size_t(kThreads * kPerThread));
    EXPECT_GE(*all.begin(), 70000u);
    for (uint32_t id : all) EXPECT_EQ(GetThingyFromID(id), nullptr);
}

}  // namespace
