/*
 * Holds one process-wide callback in a function-local static, which starts out empty and is tested
 * before each call.
 */
#include "app/TVX_ViewportWorkers.h"

#include <utility>

namespace {

std::function<void()>& Hook()
{
    static std::function<void()> hook;
    return hook;
}

}  // namespace

void TVX_CancelAllViewportDependentWorkers()
{
    if (auto& hook = Hook()) hook();
}

void TVX_SetCancelAllViewportDependentWorkers(std::function<void()> hook) { Hook() = std::move(hook); }
