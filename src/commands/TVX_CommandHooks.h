#pragma once
// What the command handlers ask of the window, panel and legacy OpenGL
// floors above them: menus, windows and nodes to rebuild or open. Each is a
// hook that does nothing (or answers false / null) until the composition
// root installs the front end's function; so every handler runs headless,
// and tests install doubles (KZMHookBase::ResetAll clears them between tests).
//
// Threads: GUI thread only.

#include <string>

#include "core/KZMHook.h"

class TVX_Thingy;

struct TVX_CommandHooks {
    // --- Application start (1011) ---
    // The window front end's first set-up of the interface (current tool's
    // menu, action panel, whole-interface refresh).
    KZMHook<void()> ReadyToStartApplication;
    // The splash window shown as a dialog, the tool window placed and the
    // hint line's welcome hint.
    KZMHook<void()> ShowSplashScreen;
    // After the started flag is set: the menu overlays and the viewport controls.
    KZMHook<void()> AfterApplicationStarted;
    KZMHook<void()> ShowMainWindow;
};

// The process-wide table.
TVX_CommandHooks& TVX_FrontEnd();
