#include "TVX_CompositionRoot.h"

#include <wx/image.h>

#include "app/TVX_AppHooks.h"
#include "app/TVX_InstallHooks.h"
#include "app/TVX_Startup.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_Events.h"
#include "io/TVX_IOManager.h"
#include "render/TVX_InstallRenderHooks.h"
#include "sculpt/TVX_SculptingServices.h"
#include "tools/TVX_InstallToolHooks.h"
#include "window/TVX_WX_App.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WidgetBuilders.h"
#include "window/TVX_WindowGui.h"
#include "window/TVX_WindowHooks.h"
#include "window/TVX_WindowWrapper.h"

namespace {

// The command handlers' ranges, and their share of the window front end.
void InstallCommandHooks()
{
    TVX_AssignInitializeEvents(TVX_InitializeEvents);
    TVX_CommandHooks& frontEnd = TVX_FrontEnd();
    frontEnd.ReadyToStartApplication.Install([] {
        if (TVX::GUI::TVX_WX_App* app = TVX::GUI::GetTVXApp()) app->OnReadyToStartApplication();
    });
    frontEnd.AfterApplicationStarted.Install([] {
        if (TVX::GUI::TVX_WX_App* app = TVX::GUI::GetTVXApp()) app->CreateMenuOverlays();
        if (TVX::GUI::MainWindow* window = TVX_WindowWrapper_GetMainWindow()) window->UpdateViewportControls();
    });
    frontEnd.ShowMainWindow.Install([] {
        TVX_WindowWrapper_ShowWindow();
        TVX_WindowWrapper_PostRedisplay_Internal();
    });
    frontEnd.UpdateWholeInterface.Install([] {
        if (TVX::GUI::TVX_WX_App* app = TVX::GUI::GetTVXApp()) app->UpdateWholeInterface();
    });
    frontEnd.UpdateActionPanel.Install([] {
        if (TVX::GUI::TVX_WX_App* app = TVX::GUI::GetTVXApp()) app->UpdateActionPanel();
    });
    frontEnd.ShowMenuFrame.Install([] {
        if (TVX::GUI::TVX_WX_App* app = TVX::GUI::GetTVXApp()) app->ShowMenuFrame();
    });
    frontEnd.ToggleMenuFrame.Install([] {
        if (TVX::GUI::TVX_WX_App* app = TVX::GUI::GetTVXApp()) app->ToggleMenuFrame();
    });
    frontEnd.UpdateViewports.Install([] {
        if (TVX::GUI::MainWindow* window = TVX_WindowWrapper_GetMainWindow()) window->UpdateViewportControls();
    });
}

}  // namespace

// The services of the floors for the floors below them, in one call each.
// The paint engine and the panels
// are not wired in yet: their manager slots keep the hub's plain managers
// and their hooks keep their fallbacks. Each registers here as it arrives,
// slots in hub order.
void TVX_InstallFactoriesAndHooks()
{
    TVX_InstallApplicationHooks();
    // The viewport manager in its slot, and the renderer's answers from the managers.
    TVX_InstallRenderHooks();
    // The tool manager in its slot, and its answers to the viewports.
    TVX_InstallToolHooks();
    // Files in and out: the project, imports and exports.
    TVX_InstallIOManager();
    // The selection tools' smoothing and softening for the scene model.
    TVX_InstallSculptingServices();
    TVX_InstallWindowHooks();
    // The command-id ranges and the front end's share of the handlers.
    InstallCommandHooks();
}

bool TVX_StartProgram()
{
    TVX_InstallFactoriesAndHooks();
    if (!TVX_InitializeCoreModules()) return false;
    wxInitAllImageHandlers();
    TVX::GUI::TVX_WX_App* app = TVX::GUI::GetTVXApp();
    app->mainWindow = new TVX::GUI::MainWindow;
    TVX::GUI::SetFontHeight(app->mainWindow, 15);
    app->SetTopWindow(app->mainWindow);
    app->CreateMenuOverlays();
    app->OnInterfaceChanged();
    return TVX_InitializeModules("Tarvix");
}
