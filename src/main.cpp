// Toolkit entry point: the composition root. It installs what each floor asks
// of the floors above it and hands control to the window toolkit.
#include <wx/app.h>
#include <wx/display.h>
#include <wx/image.h>

#include <memory>

#include "app/TVX_Startup.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_ProgressDialog.h"
#include "window/TVX_WX_App.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WidgetBuilders.h"
#include "window/TVX_WindowGui.h"
#include "window/TVX_WindowServices.h"
#include "window/TVX_WindowWrapper.h"

namespace {

// Until the application core is composed here, the window keeps the few
// application values itself and the exit question ends the program.
class ProgramApplication final : public TVX_HostApplication {
public:
    bool ExitRequested() override
    {
        if (!OS.MessageYesNo("%s", Lang.GetText(186))) return false;
        KZMEvents_Clean();
        TVX_StopCore();
        OS.Exit(0);
    }
};

ProgramApplication application;
std::unique_ptr<TVX_WindowGui> gui;

bool StartCommand(KZMEvent*)
{
    TVX_WindowStarted();
    return true;
}

// The start-up of the program once the toolkit runs.
bool StartProgram()
{
    TVX_AssignHostApplication(&application);
    if (!TVX_StartCore()) return false;
    TVX_WindowWrapper_InstallHooks();
    TVX::GUI::Progress_InstallDialogGuards();
    KZMEvents_RegisterEvent(TVX_Command_StartApplication, StartCommand);
    wxInitAllImageHandlers();
    TVX::GUI::TVX_WX_App* app = TVX::GUI::GetTVXApp();
    app->mainWindow = new TVX::GUI::MainWindow;
    TVX::GUI::SetFontHeight(app->mainWindow, 15);
    app->SetTopWindow(app->mainWindow);
    app->CreateMenuOverlays();
    app->OnInterfaceChanged();

    const wxRect screen = wxDisplay(0u).GetGeometry();
    if (screen.GetWidth() < 800 || screen.GetHeight() < 600) {
        OS.ErrorMessage(Lang.GetText(476), 800, 600);
        return false;
    }
    TVX_MainWindow_DefaultWidth = screen.GetWidth() * 8 / 10;
    TVX_MainWindow_DefaultHeight = std::min(screen.GetHeight() * 8 / 10, TVX_MainWindow_DefaultWidth);
    gui = std::make_unique<TVX_WindowGui>();
    gui->InitializeRenderingWindow("Tarvix");
    gui->CreateGuiWindows();
    gui->Launch();
    return true;
}

class Program final : public TVX::GUI::TVX_WX_App {
public:
    Program() { TVX_AssignStartModules(StartProgram); }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(Program);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
