#pragma once
// The one service of the manager hub that the mesh code needs before the hub
// exists: stopping every worker that reads a mesh's octree or visible lists
// on behalf of a viewport (renderer threads, the visibility culler) before
// that data is discarded or recomputed.
//
// The hub installs its CancelAllViewportDependentWorkers as the hook when it
// is created; until then (and in tests that install nothing) the call does
// nothing, which is right when no such worker can exist.
//
// Threads: called on the GUI thread; the hook must return only when no
// viewport-dependent worker runs any more.

#include <functional>

// Calls the installed hook, if any.
void TVX_CancelAllViewportDependentWorkers();
// Installs the hook (an empty function removes it).
void TVX_SetCancelAllViewportDependentWorkers(std::function<void()> hook);
