/*
 * Checks that TVX_Workhorse runs one job at a time on its own thread and runs the completion step
 * on the thread that asks for it. The usual path is LaunchThread, then FinishWorkIfNecessary,
 * which waits for the job and calls OnWorkCompletion; cancelling drops that step. Some tests hold
 * a job open with a promise or a cancel loop, so they can check the flags while it certainly runs.
 * The started and ended counters are shared across tests, which therefore compare differences and
 * not totals.
 */
#include "core/threads/TVX_Workhorse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/KZMErrors.h"
#include "core/memory/KZMMemory.h"
#include "support/ScriptedOS.h"
#include "core/KZMCoreHooks.h"

namespace {

// Counts job threads that have really ended: a thread-local object is
// destroyed as its thread exits, before a join of it returns.
std::atomic<int> threadsStarted{0};
std::atomic<int> threadsEnded{0};
struct ThreadExitMark {
    ThreadExitMark() { ++threadsStarted; }
    ~ThreadExitMark() { ++threadsEnded; }
};
// Has to be called from within the job. The mark is built at the first call on a thread and
// destroyed at its end, so further calls by the same thread count nothing twice.
void MarkJobThread()
{
    thread_local ThreadExitMark mark;
    (void)mark;
}

// Does not return unless the worker is cancelled, so a job that calls it must not be waited for
// without cancelling it first.
void WaitUntilCancelled(TVX_Workhorse& worker)
{
    while (!worker.WasCancelled()) TVX_Workhorse::YieldThread();
}

// A worker that publishes the sum its job computed, as the culler and the
// symmetry calculator publish theirs.
class SumWorker : public TVX_Workhorse {
public:
    // Waiting here matters: the job uses release, jobResult and jobEnded, which are gone by the
    // time the base destructor runs.
    ~SumWorker() override { CancelThread(true); }

    std::shared_future<void> release;  // the job waits for it before ending
    int jobResult = 0;                 // written by the job
    bool jobEnded = false;             // the job's very last write
    int published = -1;                // written by the completion step
    int completions = 0;
    std::thread::id completionThread;

    bool Start()
    {
        return LaunchThread([this](TVX_Workhorse&) {
            MarkJobThread();
            int sum = 0;
            for (int i = 1; i <= 100; ++i) sum += i;
            // A default-made future has no state to wait for, so only a test that sets release
            // before Start holds the job back.
            if (release.valid()) release.wait();
            jobResult = sum;
            jobEnded = true;
        });
    }

    // Counts every call, but publishes only when the base step reports completion and the job
    // reached its last line. A job passed straight to LaunchThread never sets jobEnded, so it
    // publishes nothing by itself.
    bool OnWorkCompletion() override
    {
        ++completions;
        completionThread = std::this_thread::get_id();
        bool completed = TVX_Workhorse::OnWorkCompletion();
        if (completed && jobEnded) published = jobResult;
        return completed;
    }
};

TEST(TVX_Workhorse, CompletionRunsOnceOnTheCallerAfterTheJobEnded)
{
    SumWorker worker;
    std::promise<void> go;
    worker.release = go.get_future().share();
    EXPECT_FALSE(worker.IsEngaged());
    EXPECT_FALSE(worker.FinishWorkIfNecessary());  // nothing engaged yet
    ASSERT_TRUE(worker.Start());
    EXPECT_TRUE(worker.IsThreadActive());
    EXPECT_TRUE(worker.IsEngaged());
    EXPECT_FALSE(worker.WasCancelled());

    // The job is still held when the owner asks to finish: the call waits for it.
    std::thread releaser([&] { go.set_value(); });
    // This call blocks until the job ends, so another thread has to release it. The job adds 1 to
    // 100, which gives the 5050 expected below.
    EXPECT_TRUE(worker.FinishWorkIfNecessary());
    releaser.join();
    EXPECT_EQ(worker.completions, 1);
    EXPECT_EQ(worker.published, 5050);
    EXPECT_EQ(worker.completionThread, std::this_thread::get_id());
    EXPECT_FALSE(worker.IsEngaged());
    EXPECT_FALSE(worker.IsThreadActive());

    EXPECT_FALSE(worker.FinishWorkIfNecessary());
    EXPECT_EQ(worker.completions, 1);
}

TEST(TVX_Workhorse, CancelWithoutWaitingLosesTheCompletionStep)
{
    SumWorker worker;
    ASSERT_TRUE(worker.LaunchThread([](TVX_Workhorse& self) {
        MarkJobThread();
        WaitUntilCancelled(self);
    }));
    worker.CancelThread(false);  // returns although the job still runs
    EXPECT_TRUE(worker.WasCancelled());
    // Cancelling ends the engagement at once, while the thread may still be running;
    // WaitForCompletion below is what waits for it.
    EXPECT_FALSE(worker.IsEngaged());
    EXPECT_FALSE(worker.FinishWorkIfNecessary());
    EXPECT_EQ(worker.completions, 0);
    worker.WaitForCompletion();
    EXPECT_FALSE(worker.IsThreadActive());
    EXPECT_FALSE(worker.IsEngaged());
    EXPECT_FALSE(worker.FinishWorkIfNecessary());
    EXPECT_EQ(worker.completions, 0);
}

// A job cancelled after it finished has all flags but `cancelled` cleared.
TEST(TVX_Workhorse, CancelAfterTheJobFinishedKeepsOnlyTheCancelledFlag)
{
    SumWorker worker;
    ASSERT_TRUE(worker.Start());
    // Waiting lets the thread end but does not run the completion step, so the worker stays
    // engaged until it is finished or cancelled.
    worker.WaitForCompletion();
    EXPECT_FALSE(worker.IsThreadActive());
    EXPECT_TRUE(worker.IsEngaged());  // finished, completion pending
    worker.CancelThread(true);
    EXPECT_TRUE(worker.WasCancelled());
    EXPECT_FALSE(worker.IsEngaged());
    EXPECT_FALSE(worker.IsThreadActive());
    EXPECT_FALSE(worker.FinishWorkIfNecessary());
    EXPECT_EQ(worker.completions, 0);
}

// Every started thread has ended once launch, cancel and destruction return,
// whatever order the owner calls them in.
TEST(TVX_Workhorse, EveryThreadIsWaitedForByRelaunchCancelAndDestruction)
{
    // Held jobs run until they are cancelled; quick jobs end by themselves.
    enum class Step { LaunchHeld, LaunchQuick, CancelWait, CancelNoWait, Wait, Finish, BeforeStart };
    const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
        {"launch, destroy", {Step::LaunchHeld}},
        {"launch, cancel and wait twice", {Step::LaunchHeld, Step::CancelWait, Step::CancelWait}},
        {"launch, cancel, relaunch, finish", {Step::LaunchHeld, Step::CancelNoWait, Step::LaunchQuick, Step::Finish}},
        {"launch three times", {Step::LaunchHeld, Step::LaunchHeld, Step::LaunchHeld}},
        {"launch, before start, launch", {Step::LaunchHeld, Step::BeforeStart, Step::LaunchHeld, Step::CancelWait}},
        {"launch, wait, wait, finish", {Step::LaunchQuick, Step::Wait, Step::Wait, Step::Finish, Step::Finish}},
        {"quick job left to the destructor", {Step::LaunchQuick}},
        {"cancel and wait with nothing launched", {Step::CancelWait, Step::Wait, Step::BeforeStart}},
    };
    for (const auto& [name, steps] : cases) {
        SCOPED_TRACE(name);
        int startedBefore = threadsStarted.load();
        int endedBefore = threadsEnded.load();
        int launches = 0;
        {
            TVX_Workhorse worker;
            for (Step step : steps) {
                switch (step) {
                case Step::LaunchHeld:
                case Step::LaunchQuick: {
                    bool held = step == Step::LaunchHeld;
                    ASSERT_TRUE(worker.LaunchThread([held](TVX_Workhorse& self) {
                        MarkJobThread();
                        if (held) WaitUntilCancelled(self);
                    }));
                    // The count now includes the new job, so the number of earlier threads that
                    // must have ended is launches - 1: the third held launch finds two.
                    ++launches;
                    EXPECT_TRUE(worker.IsEngaged());
                    EXPECT_FALSE(worker.WasCancelled());
                    // The job launched before this one has really ended (a
                    // quick job may have ended as well by now).
                    if (held) EXPECT_EQ(threadsEnded.load() - endedBefore, launches - 1);
                    else EXPECT_GE(threadsEnded.load() - endedBefore, launches - 1);
                    break;
                }
                case Step::CancelWait:
                    worker.CancelThread(true);
                    EXPECT_EQ(threadsEnded.load() - endedBefore, launches);
                    EXPECT_FALSE(worker.IsThreadActive());
                    break;
                case Step::CancelNoWait:
                    worker.CancelThread(false);
                    break;
                case Step::Wait:
                    // The cases place this step only after quick jobs or with nothing launched,
                    // since a held job would never end.
                    worker.WaitForCompletion();
                    EXPECT_EQ(threadsEnded.load() - endedBefore, launches);
                    break;
                case Step::Finish:
                    worker.FinishWorkIfNecessary();
                    EXPECT_FALSE(worker.IsEngaged());
                    break;
                case Step::BeforeStart:
                    // Has to end a held job too, so it must cancel before it waits, and all
                    // threads have ended on return.
                    worker.BeforeStart();
                    EXPECT_EQ(threadsEnded.load() - endedBefore, launches);
                    break;
                }
            }
        }
        EXPECT_EQ(threadsStarted.load() - startedBefore, launches);
        EXPECT_EQ(threadsEnded.load() - endedBefore, launches);
    }
}

// The old job's own end must not clear the flags of the job that replaced it.
TEST(TVX_Workhorse, RelaunchCancelsTheRunningJobAndKeepsTheNewFlags)
{
    SumWorker worker;
    std::atomic<bool> firstSawCancel{false};
    ASSERT_TRUE(worker.LaunchThread([&](TVX_Workhorse& self) {
        WaitUntilCancelled(self);
        firstSawCancel = true;
    }));
    std::promise<void> go;
    // The first job does not read release, so it may be set while that job runs. It has to be set
    // before Start, whose job reads it.
    worker.release = go.get_future().share();
    ASSERT_TRUE(worker.Start());
    EXPECT_TRUE(firstSawCancel);
    EXPECT_TRUE(worker.IsThreadActive());
    EXPECT_TRUE(worker.IsEngaged());
    EXPECT_FALSE(worker.WasCancelled());
    go.set_value();
    EXPECT_TRUE(worker.FinishWorkIfNecessary());
    EXPECT_EQ(worker.published, 5050);
    EXPECT_EQ(worker.completions, 1);
}

TEST(TVX_Workhorse, FailingJobIsReportedAndHasNoCompletion)
{
    ScriptedOS scripted;
    std::vector<std::pair<std::string, std::string>> reports;
    // The hook refers to the local reports, so it is removed before this test ends. The list is
    // read only after FinishWorkIfNecessary has waited for the job.
    AssignOnException([&](const char* what, const char* where) { reports.push_back({what, where}); });
    SumWorker worker;
    ASSERT_TRUE(worker.LaunchThread([](TVX_Workhorse&) { throw std::runtime_error("grid too large"); }));
    // A job that throws has no completion step; its exception is reported through the hook and
    // does not leave the thread, where it would end the program.
    EXPECT_FALSE(worker.FinishWorkIfNecessary());
    EXPECT_EQ(worker.completions, 0);
    EXPECT_FALSE(worker.IsThreadActive());
    EXPECT_FALSE(worker.IsEngaged());
    AssignOnException(nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, "grid too large");
    EXPECT_EQ(reports[0].second, "TVX_Workhorse");

    // The next job starts clean.
    ASSERT_TRUE(worker.Start());
    EXPECT_TRUE(worker.FinishWorkIfNecessary());
    EXPECT_EQ(worker.published, 5050);
}

TEST(TVX_Workhorse, JobEndsEarlyThroughExitThreadAndStillCompletes)
{
    SumWorker worker;
    std::atomic<bool> passedExit{false};
    ASSERT_TRUE(worker.LaunchThread([&](TVX_Workhorse& self) {
        // Does not return to the job. Unlike an exception it counts as a normal end, so the
        // completion step follows.
        self.ExitThread();
        passedExit = true;
    }));
    EXPECT_TRUE(worker.FinishWorkIfNecessary());
    EXPECT_FALSE(passedExit);
    EXPECT_EQ(worker.completions, 1);
}

TEST(TVX_Workhorse, JobCancelsItselfWithoutWaitingForItself)
{
    SumWorker worker;
    std::atomic<bool> relaunchRefused{false};
    ASSERT_TRUE(worker.LaunchThread([&](TVX_Workhorse& self) {
        self.CancelThread(true);  // a thread does not wait for itself
        self.WaitForCompletion();
        // A launch first waits for the previous job, and here that is the caller itself, so it is
        // refused with false.
        relaunchRefused = !self.LaunchThread([](TVX_Workhorse&) {});
    }));
    worker.WaitForCompletion();
    EXPECT_TRUE(relaunchRefused);
    EXPECT_TRUE(worker.WasCancelled());
    EXPECT_FALSE(worker.FinishWorkIfNecessary());
    EXPECT_EQ(worker.completions, 0);
}

// Raises both counters by hand, before its thread has exited, so a reader must wait for the job
// first. The argument is the workhorse itself.
void* AddToCounter(void* argument)
{
    auto* worker = static_cast<TVX_Workhorse*>(argument);
    worker->BeginCritical();
    worker->EndCritical();
    ++threadsStarted;
    ++threadsEnded;
    return nullptr;
}

TEST(TVX_Workhorse, PlainFunctionReceivesTheWorkhorse)
{
    TVX_Workhorse worker;
    int before = threadsEnded.load();
    // The cast picks the overload for plain functions. A null function is refused and leaves
    // nothing engaged.
    EXPECT_FALSE(worker.LaunchThread(static_cast<KZMPThreadFunction>(nullptr)));
    EXPECT_FALSE(worker.IsEngaged());
    ASSERT_TRUE(worker.LaunchThread(AddToCounter));
    EXPECT_TRUE(worker.FinishWorkIfNecessary());
    EXPECT_EQ(threadsEnded.load(), before + 1);
}

}  // namespace
