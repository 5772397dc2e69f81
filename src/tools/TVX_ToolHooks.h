#pragma once
// What the tool framework asks of the floors above it (the window front end,
// the brush shape manager until it exists). Each is a hook
// whose fallback does nothing; the composition root installs the real ones,
// tests install doubles, and every hook returns to its fallback between tests.
//
// Threads: the GUI thread.

#include <functional>

class TVX_Viewport;

// The window shows the system cursor (a tool that draws no cursor of its own became current).
void TVX_Tools_ShowSystemCursor();
void TVX_Tools_AssignShowSystemCursor(std::function<void()> hook);
// The window locks (true) or unlocks the mouse wheel around a left-button use.
void TVX_Tools_LockMouseWheel(bool locked);
void TVX_Tools_AssignLockMouseWheel(std::function<void(bool)> hook);
// The main window's panel of `viewport`, when it has one, refreshes its info
// node (UpdatePolyInfoNode(0, 0)) after the hover hint changed.
void TVX_Tools_UpdatePolyInfoNode(TVX_Viewport* viewport);
void TVX_Tools_AssignUpdatePolyInfoNode(std::function<void(TVX_Viewport*)> hook);
// The paint engine frees the buffers it keeps from one paint operation to
// the next, with the rest of the temporary painting memory.
void TVX_Tools_FreePaintBuffers();
void TVX_Tools_AssignFreePaintBuffers(std::function<void()> hook);
