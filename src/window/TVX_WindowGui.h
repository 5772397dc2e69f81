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

class TVX_MainWindow;

// The main window's size before it is placed (80 % of the screen once the
// screen is known).
extern int TVX_MainWindow_DefaultWidth;
extern int TVX_MainWindow_DefaultHeight;

class TVX_WindowGui {
public:
    TVX_WindowGui();
    ~TVX_WindowGui();

    // Centres the main window at the default size and keeps its handle.
    void InitializeRenderingWindow(const char* title);
    // The OpenGL main window, its splash, and the hooks of OS and the queue.
    void CreateGuiWindows();
    // Installs the window callbacks, asks for a redraw, queues 1011 and drains.
    void Launch();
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
