#pragma once
// The window front end's part of the application core (the GUI object): it
// places the main window, builds the OpenGL main window with its viewport
// panels, installs the message and progress hooks and launches the
// interface by queueing the start command 1011. TVX_WindowStarted is the
// window's share of that command: from then on the canvas, the timers, the
// message hooks and the close box act.
//
// Threads: the GUI thread.

#include <memory>

#include "app/TVX_AppHooks.h"

class TVX_MainWindow;

class TVX_WindowGui final : public TVX_Gui {
public:
    TVX_WindowGui();
    ~TVX_WindowGui() override;

    // Centres the main window at the default size (the application's
    // TVX_MainWindow_DefaultWidth x ..._Height) and keeps its handle.
    void InitializeRenderingWindow(const char* title) override;
    // The OpenGL main window, its splash, and the hooks of OS and the queue.
    void CreateGuiWindows() override;
    // Installs the window callbacks, asks for a redraw, queues 1011 and drains.
    void Launch() override;
    TVX_MainWindow* MainWindow() const { return mainWindow.get(); }

    // The legacy option panels start collapsed (paint, tablet, mouse wheel,
    // culling, two unused, symmetric options).
    bool panelCollapsed[7] = {true, true, true, false, true, true, true};

private:
    void* renderingWindow = nullptr;
    std::unique_ptr<TVX_MainWindow> mainWindow;
};

// The window's share of the start command: the application is ready, it
// counts as started, the viewport controls are filled, the welcome lines are
// printed and the main window is shown.
void TVX_WindowStarted();
inline constexpr int TVX_Command_StartApplication = 1011;
