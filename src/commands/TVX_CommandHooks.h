#pragma once
// What the command handlers ask of the window, panel and legacy OpenGL
// floors above them: menus, windows and nodes to rebuild or open. Each is a
// hook that does nothing (or answers false / null) until the composition
// root installs the front end's function; so every handler runs headless,
// and tests install doubles (KZMHookBase::ResetAll clears them between tests).
//
// Threads: GUI thread only.

#include <cstdint>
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

    // --- Widget kit gauges, found by id (the dispatcher of an event) ---
    // A gauge's limits and width in pixels; false when the id names no gauge.
    KZMHook<bool(uint32_t gauge, float& minimum, float& maximum, int& widthPixels)> GaugeLimits;
    // A gauge's value (clamped to its enabled limits); false when none.
    KZMHook<bool(uint32_t gauge, float& value)> GaugeValue;
    // Sets a gauge's caption and redraws it.
    KZMHook<void(uint32_t gauge, const std::string& caption)> SetGaugeCaption;

    // --- Renderer state above the viewports ---
    // Frees the quick-render data when its special display mode ends.
    KZMHook<void()> QuickRenderClean;
};

// The process-wide table.
TVX_CommandHooks& TVX_FrontEnd();
