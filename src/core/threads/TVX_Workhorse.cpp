#include "core/threads/TVX_Workhorse.h"

#include <utility>

#include "core/KZMErrors.h"
#include "core/memory/KZMMemory.h"

namespace {

// Thrown by ExitThread to leave the job; the thread's runner swallows it.
struct TVX_WorkhorseExit {};

void ReportJobError(std::exception_ptr error) noexcept
{
    try {
        try {
            std::rethrow_exception(error);
        }
        KZM_CATCH_AND_REPORT("TVX_Workhorse")
    } catch (...) {
        // A failing report hook must not escape a wait or a destructor.
    }
}

}  // namespace

TVX_Workhorse::~TVX_Workhorse() { CancelThread(true); }

bool TVX_Workhorse::LaunchThread(KZMPThreadFunction function)
{
    if (!function) return false;
    return Launch([function](TVX_Workhorse& self) { function(&self); });
}

bool TVX_Workhorse::LaunchThread(std::function<void(TVX_Workhorse&)> job)
{
    if (!job) return false;
    return Launch(std::move(job));
}

bool TVX_Workhorse::Launch(std::function<void(TVX_Workhorse&)> job)
{
    if (IsJobThread()) return false;  // a job cannot replace itself: it would wait for its own end
    {
        std::lock_guard guard(lock);
        if (threadActive) {
            cancelled = true;
            engaged = false;
        }
    }
    // The previous job's thread is gone before the flags are reset, so its
    // FinishThread can never clear the new job's flags.
    JoinThread();
    {
        std::lock_guard guard(lock);
        threadActive = true;
        cancelled = false;
        engaged = true;
        failed = false;
        error = nullptr;
    }
    bool started;
    {
        std::lock_guard guard(threadLock);
        started = KZMPThread_Create(thread, [this, job = std::move(job)] { RunJob(job); });
    }
    if (!started) {
        std::lock_guard guard(lock);
        threadActive = false;
        engaged = false;
    }
    return started;
}

void TVX_Workhorse::RunJob(const std::function<void(TVX_Workhorse&)>& job)
{
    jobThread.store(std::this_thread::get_id());
    try {
        job(*this);
    } catch (const TVX_WorkhorseExit&) {
    } catch (...) {
        std::lock_guard guard(lock);
        error = std::current_exception();
    }
    FinishThread();
    jobThread.store(std::thread::id{});
}

void TVX_Workhorse::FinishThread()
{
    std::lock_guard guard(lock);
    threadActive = false;
    if (cancelled) engaged = false;
}

void TVX_Workhorse::ExitThread()
{
    FinishThread();
    if (IsJobThread()) throw TVX_WorkhorseExit{};
}

bool TVX_Workhorse::IsThreadActive()
{
    std::lock_guard guard(lock);
    return threadActive;
}

bool TVX_Workhorse::IsEngaged()
{
    std::lock_guard guard(lock);
    return engaged;
}

bool TVX_Workhorse::WasCancelled()
{
    std::lock_guard guard(lock);
    return cancelled;
}

bool TVX_Workhorse::OnWorkCompletion()
{
    std::lock_guard guard(lock);
    engaged = false;
    return !cancelled;
}

bool TVX_Workhorse::FinishWorkIfNecessary()
{
    if (!IsEngaged()) return false;
    JoinThread();
    bool jobFailed;
    {
        std::lock_guard guard(lock);
        jobFailed = failed;
    }
    bool result = jobFailed ? false : OnWorkCompletion();
    std::lock_guard guard(lock);
    engaged = false;
    return result;
}

void TVX_Workhorse::CancelThread(bool wait)
{
    {
        std::lock_guard guard(lock);
        cancelled = true;
        engaged = false;
    }
    // A finished thread nobody waited for is collected here as well.
    if (wait) JoinThread();
}

void TVX_Workhorse::BeforeStart()
{
    if (IsThreadActive()) CancelThread(true);
}

void TVX_Workhorse::WaitForCompletion() { JoinThread(); }

void TVX_Workhorse::JoinThread()
{
    if (IsJobThread()) return;
    {
        std::lock_guard guard(threadLock);
        if (!thread.IsJoinable()) return;
        try {
            KZMPThread_WaitToFinish(thread);
        } catch (...) {
            // RunJob catches everything the job raises; nothing else can arrive.
        }
    }
    std::exception_ptr pending;
    {
        std::lock_guard guard(lock);
        pending = std::exchange(error, nullptr);
        if (pending) failed = true;
    }
    if (pending) ReportJobError(pending);
}
