#include "TVX_CompositionRoot.h"

#include <wx/image.h>

#include "app/TVX_AppHooks.h"
#include "app/TVX_Hub.h"
#include "app/TVX_InstallHooks.h"
#include "app/TVX_Startup.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_Events.h"
#include "core/KZMEvent.h"
#include "blend/TVX_BlendMembers.h"
#include "io/TVX_IOManager.h"
#include "legacy/TVX_Tests.h"
#include "panels/TVX_InstallPanels.h"
#include "panels/TVX_WX_DialogPanels.h"
#include "paint/TVX_ColorBrush.h"
#include "paint/TVX_InstallStrokeHooks.h"
#include "render/TVX_NavigationManager.h"
#include "render/TVX_ViewportManager.h"
#include "tools/TVX_ToolRegistry.h"
#include "render/TVX_InstallRenderHooks.h"
#include "sculpt/TVX_SculptingServices.h"
#include "tools/TVX_InstallToolHooks.h"
#include "window/TVX_EventDispatch.h"
#include "window/TVX_InterfaceRescaling.h"
#include "window/TVX_WX_App.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WidgetBuilders.h"
#include "window/TVX_WindowGui.h"
#include "window/TVX_WindowHooks.h"
#include "window/TVX_WindowWrapper.h"
#include "window/TVX_WindowCommandHooks.h"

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
    TVX_InstallWindowCommandHooks();
    frontEnd.UpdateViewports.Install([] {
        if (TVX::GUI::MainWindow* window = TVX_WindowWrapper_GetMainWindow()) window->UpdateViewportControls();
    });
    // Camera commands: the viewport manager's navigation and its history.
    frontEnd.SetupNavigationUndo.Install([](TVX_Viewport* viewport) {
        if (TVX_NavigationManager* navigation = TVX_GetNavigationManager()) navigation->SetupUndo(viewport);
    });
    frontEnd.MoveViewport.Install([](float dx, float dy) {
        if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) viewports->MoveViewport(dx, dy);
    });
    frontEnd.ResetCurrentViewport.Install([] {
        if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) viewports->ResetCurrentViewport();
    });
    frontEnd.ResetAllViewports.Install([] {
        if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) viewports->ResetAllViewports();
    });
    frontEnd.ChangeViewportSetup.Install([](int configuration) {
        TVX_ViewportManager* viewports = TVX_GetViewportManager();
        if (viewports && configuration >= 0 && configuration <= 5)
            viewports->ChangeViewportSetup(static_cast<eViewportConfig>(configuration));
    });
    // Brush pictures chosen from the libraries or loaded by name.
    frontEnd.LoadBrushTexture.Install([](const std::string& path) {
        if (TVX_IOManager* io = TVX_Hub() ? TVX_Hub()->IOManager() : nullptr) io->LoadBrushTexture(path.c_str());
    });
    frontEnd.LoadBrushShape.Install([](const std::string& path) {
        if (TVX_IOManager* io = TVX_Hub() ? TVX_Hub()->IOManager() : nullptr) io->LoadBrushShapeFromFile(path.c_str());
    });
}

// The tools of the families built above the tool framework, by class name.
TVX_Tool* CreateTool(const char* className)
{
    return TVX_CreateColorOrEraserBrush(className);
}

}  // namespace

// The services of the floors for the floors below them, in one call each.
// The panels are not wired in yet: their hooks keep their fallbacks. Each
// floor registers here as it arrives, slots in hub order.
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
    // The paint engine: the stamping worker, the blend modes and the paint
    // application, and the paint tools for the tool manager.
    TVX_InstallStrokeHooks();
    TVX_InstallBlendMembers();
    TVX_AssignToolFactory(CreateTool);
    TVX_InstallWindowHooks();
    // Every layout restores the menu frame's windows to their built geometry.
    TVX::GUI::TVX_InstallInterfaceRescaling();
    // The named commands: every control, menu entry and hotkey runs one by name.
    TVX::GUI::InstallEventDispatch();
    // The command-id ranges and the front end's share of the handlers.
    InstallCommandHooks();
    // The menu frame and its panels take over the front end's menu hooks.
    TVX::GUI::InstallPanelHooks();
    TVX::GUI::RegisterDialogPanels();
    // The start-up self-tests the core start-up runs before anything else.
    TVX_InstallTechnicalTests();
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
