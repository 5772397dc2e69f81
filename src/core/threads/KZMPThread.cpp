/*
 * Starts and joins threads, and carries an exception that escapes a thread's function back to the
 * handle's user. Thread and handle share one Outcome record: the thread stores its error there,
 * and the join makes that write visible to the handle. KZMPThread_WaitToFinish rethrows the error,
 * while destroying, reassigning or reusing the handle reports it instead.
 */
#include "core/threads/KZMPThread.h"

#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/KZMErrors.h"
#include "core/memory/KZMMemory.h"

KZMPThread& KZMPThread::operator=(KZMPThread&& other) noexcept
{
    if (this != &other) {
        // Must come first: assigning over a std::thread that is still joinable calls
        // std::terminate.
        JoinAndReportLeftover();
        thread = std::move(other.thread);
        outcome = std::move(other.outcome);
    }
    return *this;
}

KZMPThread::~KZMPThread() { JoinAndReportLeftover(); }

void KZMPThread::JoinAndReportLeftover() noexcept
{
    if (thread.joinable()) {
        if (thread.get_id() == std::this_thread::get_id()) {
            // A thread that drops its own handle cannot wait for itself.
            thread.detach();
        } else {
            thread.join();
        }
    }
    if (!outcome || !outcome->error) return;
    std::exception_ptr error = std::exchange(outcome->error, nullptr);
    try {
        try {
            std::rethrow_exception(error);
        }
        KZM_CATCH_AND_REPORT("KZMPThread")
    } catch (...) {
        // A failing report hook must not escape a destructor.
    }
}

bool KZMPThread_Create(KZMPThread& handle, std::function<void()> body)
{
    handle.JoinAndReportLeftover();
    handle.outcome = std::make_shared<KZMPThread::Outcome>();
    try {
        // The lambda owns a reference to the record, so a detached thread can still store its
        // error after the handle is gone.
        handle.thread = std::thread([outcome = handle.outcome, body = std::move(body)] {
            try {
                body();
            } catch (...) {
                outcome->error = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        handle.outcome.reset();
        return false;
    } catch (const std::bad_alloc&) {
        handle.outcome.reset();
        return false;
    }
    return true;
}

bool KZMPThread_Create(KZMPThread& handle, KZMPThreadFunction function, void* argument, int)
{
    // Refused before the handle is touched, so a thread it already holds stays there, not waited
    // for.
    if (!function) return false;
    return KZMPThread_Create(handle, [function, argument] { function(argument); });
}

void KZMPThread_WaitToFinish(KZMPThread& handle)
{
    if (!handle.thread.joinable()) return;
    if (handle.thread.get_id() == std::this_thread::get_id()) return;
    handle.thread.join();
    if (handle.outcome && handle.outcome->error) {
        // Leaves null in the record, so the destructor does not report the same error again.
        std::exception_ptr error = std::exchange(handle.outcome->error, nullptr);
        std::rethrow_exception(error);
    }
}
