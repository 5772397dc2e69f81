#pragma once
// The program's window under the (virtual) display, started once per test
// program the way the program starts it: the application object of the
// front end, a German desktop locale when the machine has one (to prove the
// number format stays "C"), the toolkit frame, the OpenGL main window with
// four viewports, the window callbacks and the start command. Tests drive
// the toolkit's event loop for a while with Run.
//
// Every test's end returns the hooks to their fallbacks, so each test's
// SetUp calls Reinstall.

#include <string>

#include "WindowFixture.h"
#include "window/TVX_WindowWrapper.h"

namespace TVX::GUI {
class MainWindow;
class TVX_WX_App;
}  // namespace TVX::GUI
class TVX_WindowGui;
class TVX_WX_GL_Canvas;

class WindowToolkit {
public:
    static WindowToolkit& Get();
    bool Ready() const { return ready; }
    TVX::GUI::TVX_WX_App* App() const { return app; }
    TVX::GUI::MainWindow* Frame() const;
    TVX_WX_GL_Canvas* Canvas() const;
    // Installs the window's hooks and the doubles again (after a test's reset).
    void Reinstall();
    // Runs the toolkit's event loop for about `seconds` (timers tick, paints happen).
    void Run(double seconds);

    FakeViewports viewports;
    FakeTools tools;
    FakeImport import;
    FakeApplication application;
    std::string desktopLocale;  // the locale of the environment the toolkit started in ("" for none)

private:
    WindowToolkit();
    bool ready = false;
    TVX::GUI::TVX_WX_App* app = nullptr;
    TVX_WindowGui* gui = nullptr;
};

// While a test shows an OpenGL canvas of its own: the window's callbacks are
// set aside, since every canvas of the front end hands its size and paint
// events to them, and the program's window would take the test canvas's size
// as its own (later tests then find no viewport where they press or drop).
// Hide the canvas's frame before this ends.
class ForeignCanvasCallbacks {
public:
    ForeignCanvasCallbacks() : saved(TVX_WindowWrapper_Callbacks()) { TVX_WindowWrapper_ClearCallbacks(); }
    ~ForeignCanvasCallbacks() { TVX_WindowWrapper_Callbacks() = saved; }
    ForeignCanvasCallbacks(const ForeignCanvasCallbacks&) = delete;
    ForeignCanvasCallbacks& operator=(const ForeignCanvasCallbacks&) = delete;

private:
    TVX_WindowCallbacks saved;
};
