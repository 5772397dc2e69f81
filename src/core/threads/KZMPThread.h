#pragma once
// The one way the program starts a thread. Every thread is joinable; an error
// that escapes its function is kept and handed to whoever waits for it, so a
// failing background job never ends the process behind the user's back.
//
// Threads: any thread may create a thread; a handle is used by one thread at a
// time (the one that owns it).

#include <exception>
#include <functional>
#include <memory>
#include <thread>

class KZMPThread {
public:
    KZMPThread() = default;
    KZMPThread(KZMPThread&&) noexcept = default;
    // Waits for a thread the handle still holds before taking the other one.
    KZMPThread& operator=(KZMPThread&& other) noexcept;
    KZMPThread(const KZMPThread&) = delete;
    KZMPThread& operator=(const KZMPThread&) = delete;
    // Waits for a thread nobody waited for; an error it raised and nobody
    // took is reported through ProcessException with the place "KZMPThread".
    ~KZMPThread();

    // True from a successful create until the thread has been waited for.
    bool IsJoinable() const { return thread.joinable(); }
    // The thread's id; the default id when the handle holds no thread.
    std::thread::id GetID() const { return thread.get_id(); }

private:
    friend bool KZMPThread_Create(KZMPThread&, std::function<void()>);
    friend void KZMPThread_WaitToFinish(KZMPThread&);
    void JoinAndReportLeftover() noexcept;

    struct Outcome {
        std::exception_ptr error;  // what escaped the thread's function; written by it, read after the join
    };
    std::thread thread;
    std::shared_ptr<Outcome> outcome;  // shared with the running thread, so moving the handle is safe
};

using KZMPThreadFunction = void* (*)(void*);

// Starts `function(argument)` on a new joinable thread with default
// attributes; `priority` is accepted for old callers and has no effect. A
// thread the handle still held is waited for first (as by the destructor).
// False when the system refused a new thread (the handle then holds none).
bool KZMPThread_Create(KZMPThread& thread, KZMPThreadFunction function, void* argument, int priority);
// The same for any callable.
bool KZMPThread_Create(KZMPThread& thread, std::function<void()> body);

// Waits for the thread to end. Returns at once for an empty handle or when
// called by the thread on its own handle. When the thread's function ended by
// an exception, that exception is rethrown here, once, on the waiting thread
// (a destructor that waits must catch it).
void KZMPThread_WaitToFinish(KZMPThread& thread);
