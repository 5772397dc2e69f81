#include "core/threads/TKZMJobRunner.h"

#include "core/memory/KZMMemory.h"

#include <atomic>

namespace {

TThreadCruncher* PoolOrProgramPool(TThreadCruncher* pool)
{
    if (pool) return pool;
    ThreadCruncher_Initialize();
    return ThreadCruncher;
}

}  // namespace

int TKZMSlotCount(TThreadCruncher* pool)
{
    pool = PoolOrProgramPool(pool);
    return pool ? pool->GetSlotCount() : 1;
}

void TKZMRunJobsBalanced(TThreadCruncher* pool, int count, int workerLimit,
                         const std::function<void(int index, int worker)>& job)
{
    if (count <= 0) return;
    pool = PoolOrProgramPool(pool);
    int workers = std::min(count, pool ? pool->GetSlotCount() : 1);
    if (workerLimit > 0) workers = std::min(workers, workerLimit);
    if (workers <= 1) {
        for (int i = 0; i < count; ++i) job(i, 0);
        return;
    }
    // One chunk of one index per worker: the pool's grain form hands each to
    // whichever thread comes free first, the calling thread included, and a
    // chunk whose thread is slow to wake is taken by another that is done.
    std::atomic<int> next{0};
    pool->ProcessArray(workers, 1, [&](const TThreadCruncher_ArrayInfo& info) {
        for (int i = next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = next.fetch_add(1, std::memory_order_relaxed))
            job(i, info.threadIndex);
    });
}

void TKZMRunJobsBalanced(TThreadCruncher* pool, int count, const std::function<void(int)>& job)
{
    TKZMRunJobsBalanced(pool, count, 0, [&](int index, int) { job(index); });
}

void TKZMPopulateOnPool(void* block, size_t bytes)
{
    constexpr size_t kPieceBytes = size_t{1} << 20;
    if (!block || bytes < TThreadCruncher_PoolBytes || TKZMSlotCount(nullptr) < 2) return;
    const KZMPageSpan pages = KZMWholePages(block, bytes);
    const int pieces = static_cast<int>((pages.Bytes() + kPieceBytes - 1) / kPieceBytes);
    TKZMRunJobsBalanced(nullptr, pieces, [&](int i) {
        const size_t from = static_cast<size_t>(i) * kPieceBytes;
        KZMPopulate(pages.first + from, std::min(kPieceBytes, pages.Bytes() - from));
    });
}
