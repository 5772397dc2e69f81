#include "core/threads/KZMPThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/KZMErrors.h"
#include "core/memory/KZMMemory.h"
#include "support/ScriptedOS.h"
#include "core/KZMCoreHooks.h"

namespace {

void* AddOne(void* argument)
{
    ++*static_cast<int*>(argument);
    return nullptr;
}

TEST(KZMPThread, RunsTheFunctionAndWaitsForIt)
{
    int value = 41;
    KZMPThread thread;
    EXPECT_FALSE(thread.IsJoinable());
    ASSERT_TRUE(KZMPThread_Create(thread, AddOne, &value, 99));
    EXPECT_TRUE(thread.IsJoinable());
    KZMPThread_WaitToFinish(thread);
    EXPECT_FALSE(thread.IsJoinable());
    EXPECT_EQ(value, 42);
    KZMPThread_WaitToFinish(thread);  // an empty handle returns at once
    EXPECT_FALSE(KZMPThread_Create(thread, nullptr, &value, 0));
    EXPECT_FALSE(thread.IsJoinable());
}

// A thread that waits for its own handle would wait for ever.
TEST(KZMPThread, WaitingOnItsOwnHandleReturnsAtOnce)
{
    KZMPThread thread;
    std::promise<void> created;
    std::shared_future<void> createdFuture = created.get_future().share();
    std::atomic<bool> returned{false};
    ASSERT_TRUE(KZMPThread_Create(thread, [&] {
        createdFuture.wait();
        KZMPThread_WaitToFinish(thread);
        returned = true;
    }));
    created.set_value();
    KZMPThread_WaitToFinish(thread);
    EXPECT_TRUE(returned);
}

// An error escaping a thread reaches the thread that waits for it, once.
TEST(KZMPThread, ErrorIsRethrownToTheWaiterOnce)
{
    KZMPThread thread;
    ASSERT_TRUE(KZMPThread_Create(thread, [] { KZMThrowException("Culling failed on %s", "mesh"); }));
    try {
        KZMPThread_WaitToFinish(thread);
        FAIL() << "no error reached the waiter";
    } catch (const KZMException& error) {
        EXPECT_STREQ(error.what(), "Culling failed on mesh");
    }
    EXPECT_NO_THROW(KZMPThread_WaitToFinish(thread));
}

// A handle dropped without a wait still waits, and an error nobody took is
// reported rather than lost.
TEST(KZMPThread, DroppedHandleWaitsAndReportsALeftoverError)
{
    ScriptedOS scripted;
    std::vector<std::pair<std::string, std::string>> reports;
    AssignOnException([&](const char* what, const char* where) { reports.push_back({what, where}); });
    std::atomic<bool> finished{false};
    {
        KZMPThread thread;
        ASSERT_TRUE(KZMPThread_Create(thread, [&] {
            finished = true;
            throw std::runtime_error("stroke thread failed");
        }));
    }
    EXPECT_TRUE(finished);
    AssignOnException(nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, "stroke thread failed");
    EXPECT_EQ(reports[0].second, "KZMPThread");
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "stroke thread failed KZMPThread");
}

TEST(KZMPThread, MovedHandleStillWaitsForItsThread)
{
    int value = 0;
    KZMPThread first;
    ASSERT_TRUE(KZMPThread_Create(first, AddOne, &value, 0));
    KZMPThread second(std::move(first));
    EXPECT_FALSE(first.IsJoinable());
    KZMPThread_WaitToFinish(second);
    EXPECT_EQ(value, 1);

    // Creating on a handle that still holds a thread waits for that one first.
    ASSERT_TRUE(KZMPThread_Create(second, AddOne, &value, 0));
    ASSERT_TRUE(KZMPThread_Create(second, AddOne, &value, 0));
    KZMPThread_WaitToFinish(second);
    EXPECT_EQ(value, 3);
}

}  // namespace
