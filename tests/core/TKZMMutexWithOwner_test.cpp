#include "core/threads/TKZMMutexWithOwner.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(TKZMMutexWithOwner, OwnerMayAskAgainWithoutBlocking)
{
    TKZMMutexWithOwner mutex;
    EXPECT_FALSE(mutex.IsOwnerCurrentThread());
    EXPECT_TRUE(mutex.Lock());
    EXPECT_TRUE(mutex.IsOwnerCurrentThread());
    EXPECT_FALSE(mutex.Lock());  // nested: nothing taken
    EXPECT_TRUE(mutex.IsOwnerCurrentThread());
    EXPECT_TRUE(mutex.Unlock());
    EXPECT_FALSE(mutex.IsOwnerCurrentThread());
    EXPECT_TRUE(mutex.Lock());  // free again
    EXPECT_TRUE(mutex.Unlock());
}

// One Unlock lets another thread in; until then it is kept out. The plain int
// is guarded by the mutex alone, so a broken exclusion is also a data race.
TEST(TKZMMutexWithOwner, ExcludesOtherThreadsUntilReleased)
{
    TKZMMutexWithOwner mutex;
    int phase = 0;
    int seenByOther = -1;
    bool otherOwned = false;
    bool otherNotOwnerBefore = false;
    ASSERT_TRUE(mutex.Lock());
    ASSERT_FALSE(mutex.Lock());
    std::thread other([&] {
        otherNotOwnerBefore = !mutex.IsOwnerCurrentThread();
        bool took = mutex.Lock();
        seenByOther = phase;
        otherOwned = took && mutex.IsOwnerCurrentThread();
        phase = 2;
        mutex.Unlock();
    });
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    phase = 1;
    EXPECT_TRUE(mutex.Unlock());
    other.join();
    EXPECT_TRUE(otherNotOwnerBefore);
    EXPECT_EQ(seenByOther, 1);
    EXPECT_TRUE(otherOwned);
    EXPECT_TRUE(mutex.Lock());
    EXPECT_EQ(phase, 2);
    mutex.Unlock();
}

// A thread that does not hold the mutex cannot release it under its holder.
TEST(TKZMMutexWithOwner, UnlockByAnotherThreadReleasesNothing)
{
    TKZMMutexWithOwner mutex;
    ASSERT_TRUE(mutex.Lock());
    bool released = true;
    std::thread other([&] { released = mutex.Unlock(); });
    other.join();
    EXPECT_FALSE(released);
    EXPECT_TRUE(mutex.IsOwnerCurrentThread());
    EXPECT_FALSE(mutex.Lock());
    EXPECT_TRUE(mutex.Unlock());
    EXPECT_FALSE(mutex.Unlock());  // not held at all
}

// A hold handed from the thread that took the mutex to another: after
// ClearOwner the first thread no longer counts as holder (its Unlock releases
// nothing), after SetOwner the second does (its nested Lock passes, its Unlock
// releases the mutex for everyone). Other threads stay out until then.
TEST(TKZMMutexWithOwner, HoldHandedToAnotherThread)
{
    TKZMMutexWithOwner mutex;
    ASSERT_TRUE(mutex.Lock());
    mutex.ClearOwner();
    EXPECT_FALSE(mutex.IsOwnerCurrentThread());
    EXPECT_FALSE(mutex.Unlock());
    bool outsiderTook = true;
    std::thread([&] { outsiderTook = mutex.TryLock(); }).join();
    EXPECT_FALSE(outsiderTook);

    bool ownerAfterSet = false, nestedLock = true, released = false;
    std::thread heir([&] {
        mutex.SetOwner();
        ownerAfterSet = mutex.IsOwnerCurrentThread();
        nestedLock = mutex.Lock();  // must not wait on its own hold
        released = mutex.Unlock();
    });
    heir.join();
    EXPECT_TRUE(ownerAfterSet);
    EXPECT_FALSE(nestedLock);
    EXPECT_TRUE(released);
    EXPECT_FALSE(mutex.IsOwnerCurrentThread());
    EXPECT_TRUE(mutex.TryLock());
    EXPECT_TRUE(mutex.Unlock());
}

// A thread waiting in Lock gets the mutex when the heir of a handed-over
// hold releases it.
TEST(TKZMMutexWithOwner, WaiterGetsTheMutexFromTheHeir)
{
    TKZMMutexWithOwner mutex;
    ASSERT_TRUE(mutex.Lock());
    mutex.ClearOwner();
    int phase = 0;
    bool waiterTook = false;
    int seenByWaiter = -1;
    std::thread waiter([&] {
        waiterTook = mutex.Lock();
        seenByWaiter = phase;
        mutex.Unlock();
    });
    std::thread heir([&] {
        mutex.SetOwner();
        for (int i = 0; i < 1000; ++i) std::this_thread::yield();
        phase = 1;
        mutex.Unlock();
    });
    heir.join();
    waiter.join();
    EXPECT_TRUE(waiterTook);
    EXPECT_EQ(seenByWaiter, 1);
}

// SetOwner on a mutex nobody holds takes nothing over: Lock still takes the
// mutex (true), and Unlock without a hold releases nothing.
TEST(TKZMMutexWithOwner, SetOwnerOnAFreeMutexTakesNothing)
{
    TKZMMutexWithOwner mutex;
    mutex.SetOwner();
    EXPECT_FALSE(mutex.IsOwnerCurrentThread());
    EXPECT_FALSE(mutex.Unlock());
    EXPECT_TRUE(mutex.Lock());
    EXPECT_TRUE(mutex.Unlock());
    mutex.ClearOwner();
    EXPECT_TRUE(mutex.TryLock());
    EXPECT_TRUE(mutex.Unlock());
}

}  // namespace

// TryLock never waits: it takes a free mutex, and refuses one that any thread
// holds, the caller itself included (whose hold it must not double).
TEST(TKZMMutexWithOwner, TryLockTakesOnlyAFreeMutex)
{
    TKZMMutexWithOwner mutex;
    EXPECT_TRUE(mutex.TryLock());
    EXPECT_TRUE(mutex.IsOwnerCurrentThread());
    EXPECT_FALSE(mutex.TryLock());
    bool otherTook = true;
    std::thread([&] { otherTook = mutex.TryLock(); }).join();
    EXPECT_FALSE(otherTook);
    EXPECT_TRUE(mutex.Unlock());
    std::thread([&] {
        otherTook = mutex.TryLock();
        if (otherTook) mutex.Unlock();
    }).join();
    EXPECT_TRUE(otherTook);
    EXPECT_FALSE(mutex.IsOwnerCurrentThread());
}
