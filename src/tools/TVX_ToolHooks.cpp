/*
 * Routes four requests from the tool code through replaceable hooks, so the callers need not know
 * the code that answers. Each request has a plain function that runs whatever its hook holds and
 * an Assign function that moves a new callable into the same hook.
 */
#include "tools/TVX_ToolHooks.h"

#include "core/KZMHook.h"

namespace tool_hooks {
// The hooks have namespace scope, so one installation serves the whole process until another
// replaces it.
KZMHook<void()> showSystemCursor{"tools/showSystemCursor"};
KZMHook<void(bool)> lockMouseWheel{"tools/lockMouseWheel"};
KZMHook<void(TVX_Viewport*)> updatePolyInfoNode{"tools/updatePolyInfoNode"};
KZMHook<void()> freePaintBuffers{"tools/freePaintBuffers"};
}  // namespace tool_hooks

void TVX_Tools_ShowSystemCursor() { tool_hooks::showSystemCursor(); }
void TVX_Tools_AssignShowSystemCursor(std::function<void()> hook) { tool_hooks::showSystemCursor.Install(std::move(hook)); }
void TVX_Tools_LockMouseWheel(bool locked) { tool_hooks::lockMouseWheel(locked); }
void TVX_Tools_AssignLockMouseWheel(std::function<void(bool)> hook) { tool_hooks::lockMouseWheel.Install(std::move(hook)); }
void TVX_Tools_UpdatePolyInfoNode(TVX_Viewport* viewport) { tool_hooks::updatePolyInfoNode(viewport); }
void TVX_Tools_AssignUpdatePolyInfoNode(std::function<void(TVX_Viewport*)> hook)
{
    tool_hooks::updatePolyInfoNode.Install(std::move(hook));
}
void TVX_Tools_FreePaintBuffers() { tool_hooks::freePaintBuffers(); }
void TVX_Tools_AssignFreePaintBuffers(std::function<void()> hook) { tool_hooks::freePaintBuffers.Install(std::move(hook)); }
