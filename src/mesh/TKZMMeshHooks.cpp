/*
 * Keeps one process-wide hook through which the mesh code's stop request reaches the function
 * installed for it.
 */
#include "mesh/TKZMMeshHooks.h"

#include <utility>

#include "core/KZMHook.h"

namespace {
KZMHook<void()> cancelViewportWorkers{"mesh/cancelViewportWorkers"};
}  // namespace

void TVX_CancelAllViewportDependentWorkers() { cancelViewportWorkers(); }

void TVX_SetCancelAllViewportDependentWorkers(std::function<void()> hook) { cancelViewportWorkers.Install(std::move(hook)); }
