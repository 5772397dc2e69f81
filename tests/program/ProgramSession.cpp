/*
 * Brings the toolkit and the application up by hand inside the test process, then lets tests pump
 * events and look at the result. The constructor does the start-up, lets the window settle and
 * takes a snapshot of the viewport layout and the unanswered hooks. Later calls work on that same
 * running application. Pixel reads go through the X server, so events must be run after a change
 * before the screen can show it.
 */
#include "ProgramSession.h"

#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/glcanvas.h>
#include <wx/init.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>

#include "TVX_CompositionRoot.h"
#include "core/KZMHook.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "window/TOSBackend_wx.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_WX_App.h"
#include "window/TVX_WX_GL_Canvas.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WindowWrapper.h"

ProgramSession& ProgramSession::Get()
{
    // Built on the first call only, so a failed start is not retried: later callers get the same
    // session with Ready() false.
    static ProgramSession session;
    return session;
}

ProgramSession::ProgramSession()
{
    // Static storage keeps the arguments valid after the constructor returns, as the toolkit may
    // refer to them for as long as it runs.
    static int argc = 1;
    static char name[] = "test_program_gl";
    static char* argv[] = {name, nullptr};
    app = new TVX::GUI::TVX_WX_App;
    // Must come before wxEntryStart, which uses the application object already set instead of
    // creating one.
    wxApp::SetInstance(app);
    TVX_AssignStartModules(TVX_StartProgram);
    if (!wxEntryStart(argc, argv)) return;
    if (!app->StartUp() || !app->mainWindow) return;
    app->mainWindow->SetClientSize(1000, 700);
    // Showing the window takes events, so they are run before the shown state and the layout are
    // read.
    Run(1.0);
    ready = app->mainWindow->IsShown();
    layoutAtStart = CurrentLayout();
    for (const KZMHookBase* hook : KZMHookBase::All())
        if (!hook->IsInstalled()) emptyHooksAtStart.push_back(hook->Name());
    std::sort(emptyHooksAtStart.begin(), emptyHooksAtStart.end());
}

ProgramSession::ViewportLayout ProgramSession::CurrentLayout()
{
    ViewportLayout layout;
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    TVX_MainWindow* window = TVX_GetMainWindow();
    // Without a manager or window the lists stay empty and both numbers stay -1.
    if (!viewports || !window) return layout;
    for (int i = 0; i < 4; ++i) {
        const TVX_Viewport* viewport = viewports->Viewport(i);
        layout.shown.push_back(viewport->Shown);
        layout.maximized.push_back(viewport->Maximized);
        // The first test keeps a null maximisedPanel from matching a null panel.
        if (window->maximisedPanel && window->maximisedPanel == window->GetPanel(i)) layout.fullWindow = i;
    }
    layout.configuration = viewports->Configuration();
    if (TVX::GUI::TVX_WX_App* app = TVX::GUI::GetTVXApp(); app && app->mainWindow && app->mainWindow->maximizeButton)
        layout.maximizeButton = app->mainWindow->maximizeButton->GetLabel().utf8_string();
    return layout;
}

TVX_WX_GL_Canvas* ProgramSession::Canvas() const { return app && app->mainWindow ? app->mainWindow->GetGLCanvas() : nullptr; }

void ProgramSession::Reinstall()
{
    TVX_InstallFactoriesAndHooks();
    InstallTOSBackend_wx();
    if (app && app->mainWindow) app->mainWindow->InstallMessageHooks();
    if (TVX_GetMainWindow()) TVX_InstallMainWindowHooks();
}

void ProgramSession::Run(double seconds)
{
    wxEventLoop loop;
    wxEventLoopActivator activate(&loop);
    // The deadline is checked between dispatches, and what is still pending is then drained, so a
    // call can last longer than asked; 0 seconds only drains.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) loop.DispatchTimeout(5);
    while (loop.Pending()) loop.Dispatch();
}

std::vector<unsigned char> ProgramSession::ReadCanvas(int x, int y, int width, int height)
{
    TVX_WX_GL_Canvas* canvas = Canvas();
    if (!canvas || width <= 0 || height <= 0) return {};
    // The canvas paints on the redraw timer's tick after a request.
    TVX_WindowWrapper_PostRedisplay_Internal();
    Run(0.1);
    // What the display shows, as a user sees it: the pixels of the screen
    // under the canvas, read from the X server on a connection of our own
    // (the toolkit's screen reading keeps a stale copy after its first use).
    const wxPoint origin = canvas->ClientToScreen(wxPoint(x, y));
    return ReadScreen(origin.x, origin.y, width, height);
}

std::vector<unsigned char> ProgramSession::ReadScreen(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0) return {};
    Display* display = XOpenDisplay(nullptr);
    if (!display) return {};
    std::vector<unsigned char> rgb;
    if (XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, width, height, AllPlanes,
                                  ZPixmap)) {
        rgb.reserve(static_cast<size_t>(width) * height * 3);
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column) {
                const unsigned long pixel = XGetPixel(image, column, row);
                // The shifts fit masks of 0xff0000, 0xff00 and 0xff: pixel 0x336699 gives bytes
                // 0x33, 0x66, 0x99.
                rgb.push_back(static_cast<unsigned char>((pixel & image->red_mask) >> 16));
                rgb.push_back(static_cast<unsigned char>((pixel & image->green_mask) >> 8));
                rgb.push_back(static_cast<unsigned char>(pixel & image->blue_mask));
            }
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return rgb;
}
