#pragma once
// A mutex that knows the thread holding it. A thread that already holds it
// and asks again is told so (Lock returns false) instead of blocking on
// itself, so nested operations on one thread neither block nor release the
// outer hold. Every image map guards its pixels with one.
//
// Usage: call Unlock() only when your own Lock() returned true.
// Threads: any thread.

#include <mutex>
#include <thread>

class TKZMMutexWithOwner {
public:
    TKZMMutexWithOwner() = default;
    TKZMMutexWithOwner(const TKZMMutexWithOwner&) = delete;
    TKZMMutexWithOwner& operator=(const TKZMMutexWithOwner&) = delete;

    // False at once (nothing taken) when the calling thread already holds the
    // mutex; otherwise waits for it, records the caller as owner and returns true.
    bool Lock();
    // Takes the mutex only when no thread holds it (the caller included) and
    // returns whether it did; never waits. For code that must not block, such
    // as paging out memory on behalf of a thread that may hold the mutex.
    bool TryLock();
    // Releases the mutex. Only its holder can release it: called by any other
    // thread it does nothing and returns false.
    bool Unlock();
    // Whether the calling thread holds the mutex.
    bool IsOwnerCurrentThread();

private:
    std::mutex lock;        // the guarded mutex
    std::mutex ownerLock;   // guards `owner`
    std::thread::id owner;  // the thread holding `lock`; the default id when none
};
