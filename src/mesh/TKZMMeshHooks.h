#pragma once
// The services the mesh code calls but the floors above it provide.
//
// Stopping viewport workers: every worker that reads a mesh's octree or
// visible lists on behalf of a viewport (renderer threads, the visibility
// culler) must stop before that data is discarded or recomputed. The manager
// hub installs its CancelAllViewportDependentWorkers as the hook when it is
// created; until then (and in tests that install nothing) the call does
// nothing, which is right when no such worker can exist.
//
// Threads: called on the GUI thread; the hook must return only when no
// viewport-dependent worker runs any more.

#include <functional>

// Calls the installed hook, if any.
void TVX_CancelAllViewportDependentWorkers();
// Installs the hook (an empty function removes it).
void TVX_SetCancelAllViewportDependentWorkers(std::function<void()> hook);
