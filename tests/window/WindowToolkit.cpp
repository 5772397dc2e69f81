/*
 * Brings up the toolkit, the frame and the main window once, on the first call of Get, and keeps
 * them for the later tests. The constructor sets `ready` as its last step, so any early return
 * leaves Ready() false. The hooks are installed twice on the way, because Reinstall reaches the
 * frame and the main window only once they exist. Run then drives events for a limited time.
 */
#include "WindowToolkit.h"

#include <wx/evtloop.h>
#include <wx/init.h>

#include <chrono>
#include <clocale>
#include <cstdlib>

#include "commands/TVX_Events.h"
#include "core/KZMEvent.h"
#include "core/TOS.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_WX_App.h"
#include "window/TVX_WX_GL_Canvas.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WindowGui.h"
#include "window/TVX_WindowWrapper.h"

namespace {

bool StartCommand(KZMEvent*)
{
    TVX_WindowStarted();
    return true;
}

}  // namespace

WindowToolkit& WindowToolkit::Get()
{
    static WindowToolkit toolkit;
    return toolkit;
}

WindowToolkit::WindowToolkit()
{
    // A desktop in German, if the machine has the locale: GTK takes it when
    // the toolkit starts.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        desktopLocale = "de_DE.UTF-8";
        setenv("LC_ALL", "de_DE.UTF-8", 1);
    }
    // The probe above has already changed the process locale if it succeeded; the toolkit's start
    // begins from "C" either way.
    std::setlocale(LC_ALL, "C");
    // Static storage, because the toolkit takes argc by reference and may hold on to argv after
    // the call returns.
    static int argc = 1;
    static char name[] = "test_window_gl";
    static char* argv[] = {name, nullptr};
    app = new TVX::GUI::TVX_WX_App;
    wxApp::SetInstance(app);
    if (!wxEntryStart(argc, argv)) return;
    // The desktop's locale, as the toolkit's start takes it on a desktop.
    std::setlocale(LC_ALL, "");
    Reinstall();
    if (!app->StartUp()) return;
    app->mainWindow->SetClientSize(1000, 700);
    gui = new TVX_WindowGui;
    gui->InitializeRenderingWindow("Tarvix");
    gui->CreateGuiWindows();
    // Now the frame exists too, so its message hooks are covered by this second pass.
    Reinstall();
    gui->Launch();
    app->mainWindow->SetClientSize(1000, 700);
    app->OnInterfaceChanged();
    Run(0.5);
    ready = app->mainWindow->IsShown();
}

TVX::GUI::MainWindow* WindowToolkit::Frame() const { return app ? app->mainWindow : nullptr; }

TVX_WX_GL_Canvas* WindowToolkit::Canvas() const { return Frame() ? Frame()->GetGLCanvas() : nullptr; }

void WindowToolkit::Reinstall()
{
    tools.input = TVX_ToolInput();  // no use left over from the test before
    TVX_AssignHostViewports(&viewports);
    TVX_AssignHostTools(&tools);
    TVX_AssignHostImport(&import);
    TVX_AssignHostApplication(&application);
    TVX_WindowWrapper_InstallHooks();
    KZMEvents_RegisterEvent(TVX_Command_StartApplication, StartCommand);
    if (Frame()) Frame()->InstallMessageHooks();
    if (TVX_GetMainWindow()) TVX_InstallMainWindowHooks();
}

void WindowToolkit::Run(double seconds)
{
    // A loop of its own, made the active one until Run returns.
    wxEventLoop loop;
    wxEventLoopActivator activate(&loop);
    // Each wait lasts 5 ms at most, so the deadline is checked even when no event comes. Events
    // still pending at the end are handled as well, so a run can last longer than asked.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) loop.DispatchTimeout(5);
    while (loop.Pending()) loop.Dispatch();
}
