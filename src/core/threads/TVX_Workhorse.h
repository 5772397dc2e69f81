#pragma once
// One-thread workers: a job that runs on a background thread of its own while
// the interface stays responsive (the visibility culler, the symmetry
// calculator). The owner launches the job, may ask whether it still runs or
// cancel it, and runs the completion step on its own thread once the job has
// ended (FinishWorkIfNecessary).
//
// Threads: LaunchThread, CancelThread, FinishWorkIfNecessary, WaitForCompletion
// and the destructor belong to the owning thread (normally the main thread);
// the job's own thread may call FinishThread, WasCancelled, IsThreadActive,
// IsEngaged, CancelThread (it then never waits for itself), BeginCritical and
// EndCritical. Every thread a workhorse starts is waited for exactly once: by
// the next launch, a cancel that waits, FinishWorkIfNecessary,
// WaitForCompletion or the destructor, whichever comes first.
//
// Errors: an exception that escapes the job is caught on its thread and
// reported through ProcessException (place "TVX_Workhorse") when the thread is
// waited for; such a job has no completion step.
//
// A subclass whose job reads the subclass's own members must call
// CancelThread(true) in its own destructor: the base destructor runs after
// those members are gone.

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "core/threads/KZMPThread.h"

class TVX_Workhorse {
public:
    TVX_Workhorse() = default;
    // Cancels a running job and waits for its thread.
    virtual ~TVX_Workhorse();
    TVX_Workhorse(const TVX_Workhorse&) = delete;
    TVX_Workhorse& operator=(const TVX_Workhorse&) = delete;

    // Starts function(this) on a new thread and marks the job active and
    // engaged. A job still running is cancelled and waited for first, so two
    // jobs of one workhorse never overlap. False (all flags cleared) when the
    // system refused a thread, or when called from the job's own thread.
    bool LaunchThread(KZMPThreadFunction function);
    // The same for any callable; it receives this workhorse.
    bool LaunchThread(std::function<void(TVX_Workhorse&)> job);

    // The job's last step: the thread is no longer active; a cancelled job
    // loses its completion step. Run for the job when it returns (or throws),
    // so calling it is optional and calling it twice is harmless.
    void FinishThread();
    // FinishThread, then ends the job at once. Only on the job's own thread;
    // elsewhere it is FinishThread alone.
    void ExitThread();

    bool IsThreadActive();
    bool IsEngaged();
    // Jobs poll this at convenient points and return early when it is true.
    bool WasCancelled();

    // The completion step, on the thread that calls FinishWorkIfNecessary,
    // after the job's thread has ended. Clears the engaged flag; true unless
    // the job was cancelled. Subclasses publish their results and call the base.
    virtual bool OnWorkCompletion();
    // When a job is engaged: waits for its thread, then runs OnWorkCompletion
    // once and returns its result (false, with no completion step, when the
    // job failed with an error). Always leaves the job disengaged. False when
    // nothing was engaged.
    bool FinishWorkIfNecessary();
    // Marks the job cancelled (it loses its completion step); with `wait`,
    // returns after its thread has ended.
    void CancelThread(bool wait);
    // Before a new job: cancels and waits for a running one.
    void BeforeStart();
    // Returns once the current job's thread has ended (at once when none runs).
    void WaitForCompletion();

    // Take and release the flag mutex (subclasses guard small shared state
    // with it). No other call of this class may be made in between.
    void BeginCritical() { lock.lock(); }
    void EndCritical() { lock.unlock(); }
    static void YieldThread() { std::this_thread::yield(); }

private:
    bool Launch(std::function<void(TVX_Workhorse&)> job);
    void RunJob(const std::function<void(TVX_Workhorse&)>& job);
    // Waits for the job's thread unless it already was; reports an error the
    // job raised. Nothing when called from the job's own thread.
    void JoinThread();
    bool IsJobThread() const { return jobThread.load() == std::this_thread::get_id(); }

    std::mutex lock;          // guards the flags below and `error`
    bool cancelled = false;   // a cancel was requested for the current job
    bool threadActive = false;// the job's thread was started and has not finished
    bool engaged = false;     // a job was started and its completion step has not run
    bool failed = false;      // the current job ended by an error (reported once)
    std::exception_ptr error; // what escaped the job, until it is reported

    std::mutex threadLock;    // serialises starting and waiting for `thread`
    KZMPThread thread;        // the job's thread; guarded by threadLock
    std::atomic<std::thread::id> jobThread{};  // id of the running job's thread
};
