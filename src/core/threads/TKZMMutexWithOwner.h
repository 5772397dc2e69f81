#pragma once
// A mutex that knows the thread holding it. A thread that already holds it
// and asks again is told so (Lock returns false) instead of blocking on
// itself, so nested operations on one thread neither block nor release the
// outer hold. Every image map guards its pixels with one.
//
// The hold can be handed to another thread: the holder calls ClearOwner, the
// thread that carries on calls SetOwner, and from then on that thread's
// nested Lock calls pass and its Unlock releases the mutex. So the mutex is
// not tied to the thread that took it (unlike std::mutex), and releasing it
// from the new holder is well defined.
//
// Usage: call Unlock() only when your own Lock() returned true (or after
// SetOwner() took over a hold).
// Threads: any thread.

#include <condition_variable>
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
    // thread, or while nobody holds it, it does nothing and returns false.
    bool Unlock();
    // Whether the calling thread holds the mutex.
    bool IsOwnerCurrentThread();
    // Records the calling thread as the holder of a mutex that another thread
    // locked and handed over (see ClearOwner); takes nothing and never waits.
    // On a mutex nobody holds it records nothing.
    void SetOwner();
    // Forgets the holder while the mutex stays taken: the holder hands the
    // hold on, and until some thread calls SetOwner nobody may release it.
    void ClearOwner();

private:
    std::mutex ownerLock;                // guards `held` and `owner`
    std::condition_variable released;    // signalled when `held` is cleared
    bool held = false;                   // the guarded mutex is taken
    std::thread::id owner;               // the thread holding it; the default id when none
};
