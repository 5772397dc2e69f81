#include "TVX_CompositionRoot.h"

#include <wx/image.h>

#include "app/TVX_InstallHooks.h"
#include "app/TVX_Startup.h"
#include "core/KZMEvent.h"
#include "io/TVX_IOManager.h"
#include "render/TVX_InstallRenderHooks.h"
#include "sculpt/TVX_SculptingServices.h"
#include "tools/TVX_InstallToolHooks.h"
#include "window/TVX_WX_App.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WidgetBuilders.h"
#include "window/TVX_WindowGui.h"
#include "window/TVX_WindowHooks.h"

// The services of the floors for the floors below them, in one call each.
// The paint engine, the command handlers and the panels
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
}

namespace {

// Until the command handlers exist, the start command's share of the window.
bool StartCommand(KZMEvent*)
{
    TVX_WindowStarted();
    return true;
}

}  // namespace

bool TVX_StartProgram()
{
    TVX_InstallFactoriesAndHooks();
    if (!TVX_InitializeCoreModules()) return false;
    KZMEvents_RegisterEvent(TVX_Command_StartApplication, StartCommand);
    wxInitAllImageHandlers();
    TVX::GUI::TVX_WX_App* app = TVX::GUI::GetTVXApp();
    app->mainWindow = new TVX::GUI::MainWindow;
    TVX::GUI::SetFontHeight(app->mainWindow, 15);
    app->SetTopWindow(app->mainWindow);
    app->CreateMenuOverlays();
    app->OnInterfaceChanged();
    return TVX_InitializeModules("Tarvix");
}
