/*
 * Runs numbered jobs on the worker pool, or one after another on the calling thread when there is
 * no pool, at most one job, or the caller is already inside the pool. The balanced runner starts
 * no more jobs than there are slots through the plain one, and each of those keeps taking the next
 * index from a shared counter until none is left.
 */
#include "mesh/TKZMParallel.h"

#include <atomic>

namespace {

struct JobArgument {
    const std::function<void(int)>* job;
    int index;
};

void* RunOneJob(void* data)
{
    auto* argument = static_cast<JobArgument*>(data);
    (*argument->job)(argument->index);
    return nullptr;
}

}  // namespace

int TKZMSlotCount(TThreadCruncher* pool)
{
    if (!pool) {
        ThreadCruncher_Initialize();
        pool = ThreadCruncher;
    }
    return pool ? pool->GetSlotCount() : 1;
}

void TKZMRunJobs(TThreadCruncher* pool, int count, const std::function<void(int)>& job)
{
    if (!pool) {
        ThreadCruncher_Initialize();
        pool = ThreadCruncher;
    }
    if (count <= 1 || !pool || pool->AreWeInsideTheThreadCruncher()) {
        for (int i = 0; i < count; ++i) job(i);
        return;
    }
    // Workers read these through pointers, so the array has to outlive WaitForCompletion.
    JobArgument arguments[TThreadCruncher_MaxSlots];
    {
        TThreadCruncher_Releaser releaser;
        pool->StartUsing(releaser);
        pool->Initialize(count);
        const int active = pool->GetActiveCount();
        for (int i = 0; i < active; ++i) {
            arguments[i] = {&job, i};
            pool->PushFunction(i, RunOneJob, &arguments[i]);
        }
        pool->WaitForCompletion();
        count -= active;
        // Jobs beyond the active slots run here afterwards: with 10 jobs and 8 active slots, this
        // thread runs 8 and 9.
        for (int i = 0; i < count; ++i) job(active + i);
    }
}

void TKZMRunJobsBalanced(TThreadCruncher* pool, int count, const std::function<void(int)>& job)
{
    if (count <= 0) return;
    std::atomic<int> next{0};
    TKZMRunJobs(pool, std::min(count, TKZMSlotCount(pool)), [&](int) {
        for (int i = next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = next.fetch_add(1, std::memory_order_relaxed))
            job(i);
    });
}
