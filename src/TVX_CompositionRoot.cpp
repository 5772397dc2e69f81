#include "TVX_CompositionRoot.h"

#include <wx/image.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include "app/TVX_AppHooks.h"
#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/TVX_InstallHooks.h"
#include "app/TVX_Startup.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_Events.h"
#include "core/KZMEvent.h"
#include "core/TKZMThingy.h"
#include "glkit/TGui_EditField.h"
#include "glkit/TGui_Gauge.h"
#include "blend/TVX_BlendMembers.h"
#include "io/TVX_IOHooks.h"
#include "io/TVX_IOManager.h"
#include "legacy/TVX_LegacyFrontEnd.h"
#include "legacy/TVX_LegacyWindows.h"
#include "legacy/TVX_Tests.h"
#include "panels/TVX_InstallPanels.h"
#include "panels/TVX_SkinshiftWizard.h"
#include "panels/TVX_WX_DialogPanels.h"
#include "paint/TVX_PaintApplication.h"
#include "paint/TVX_PaintBrushes.h"
#include "paint/TVX_InstallStrokeHooks.h"
#include "paint/TVX_PaintBrush_BaseV3.h"
#include "render/TVX_NavigationManager.h"
#include "render/TVX_QuickRender.h"
#include "render/TVX_ViewportManager.h"
#include "scene/TVX_SceneHooks.h"
#include "tools/TVX_Brush.h"
#include "tools/kinds/TVX_NavigatorTools.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/TVX_ToolHooks.h"
#include "tools/TVX_ToolManager.h"
#include "tools/TVX_ToolRegistry.h"
#include "tools/brushstate/TVX_VertexWeightManager.h"
#include "render/TVX_InstallRenderHooks.h"
#include "sculpt/TVX_SculptingServices.h"
#include "tools/TVX_InstallToolHooks.h"
#include "transfer/TVX_TransferTools.h"
#include "window/TOSClipboardPicture_wx.h"
#include "window/TVX_EventDispatch.h"
#include "window/TVX_InterfaceRescaling.h"
#include "window/TVX_MainWindow.h"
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
    // The mouse wheel's zoom step: the zoom navigator's, which the tool
    // manager keeps whatever tool is current.
    frontEnd.PerformZoom.Install([](TVX_Viewport* viewport, float factor, float u, float v) {
        TVX_ToolManager* tools = TVX_GetToolManager();
        auto* zoom = tools ? dynamic_cast<TVX_ZoomView*>(tools->zoomView) : nullptr;
        if (!zoom) return false;
        zoom->PerformZoom(viewport, factor, u, v);
        return true;
    });
    // Leaving Quick Render frees its fragment pools.
    frontEnd.QuickRenderClean.Install(QuickRender_Clean);
    frontEnd.SetWindowTitle.Install([](const std::string& title) { TVX_WindowWrapper_SetWindowTitle(title.c_str()); });
    frontEnd.MainWindowSize.Install([](int& width, int& height) {
        TVX_MainWindow* window = TVX_GetMainWindow();
        width = window ? window->width : 0;
        height = window ? window->height : 0;
    });
    // Brush pictures chosen from the libraries or loaded by name.
    frontEnd.LoadBrushTexture.Install([](const std::string& path) {
        if (TVX_IOManager* io = TVX_Hub() ? TVX_Hub()->IOManager() : nullptr) io->LoadBrushTexture(path.c_str());
    });
    frontEnd.LoadBrushShape.Install([](const std::string& path) {
        if (TVX_IOManager* io = TVX_Hub() ? TVX_Hub()->IOManager() : nullptr) io->LoadBrushShapeFromFile(path.c_str());
    });
}

// The widgets of the widget kit that send commands, found by id: gauges,
// edit fields and any node (the event's dispatcher or owner).
void InstallWidgetKitCommandHooks()
{
    TVX_CommandHooks& frontEnd = TVX_FrontEnd();
    frontEnd.GaugeLimits.Install([](uint32_t id, float& minimum, float& maximum, int& widthPixels) {
        TGui_Gauge* gauge = GetThingyFromID<TGui_Gauge>(id);
        if (!gauge) return false;
        minimum = gauge->minimum;
        maximum = gauge->maximum;
        widthPixels = gauge->width;
        return true;
    });
    frontEnd.GaugeValue.Install([](uint32_t id, float& value) {
        TGui_Gauge* gauge = GetThingyFromID<TGui_Gauge>(id);
        if (!gauge) return false;
        value = gauge->GetValue();
        return true;
    });
    frontEnd.SetGaugeLimit.Install([](uint32_t id, bool minimum, float value) {
        if (TGui_Gauge* gauge = GetThingyFromID<TGui_Gauge>(id)) {
            (minimum ? gauge->minimum : gauge->maximum) = value;
            gauge->PostRedisplay();
        }
    });
    frontEnd.SetGaugeCaption.Install([](uint32_t id, const std::string& caption) {
        if (TGui_Gauge* gauge = GetThingyFromID<TGui_Gauge>(id)) {
            gauge->SetName(caption.c_str(), true);
            gauge->PostRedisplay();
        }
    });
    frontEnd.EditFieldValue.Install([](uint32_t id, float& value) {
        TGui_EditField* field = GetThingyFromID<TGui_EditField>(id);
        if (!field) return false;
        value = field->GetFloatValue();
        return true;
    });
    frontEnd.SetEditFieldValue.Install([](uint32_t id, float value) {
        if (TGui_EditField* field = GetThingyFromID<TGui_EditField>(id)) field->SetFloatValue(value, nullptr, false);
    });
    frontEnd.EditFieldText.Install([](uint32_t id, std::string& text) {
        TGui_EditField* field = GetThingyFromID<TGui_EditField>(id);
        if (!field) return false;
        text = field->GetText();
        return true;
    });
    frontEnd.WidgetHeight.Install([](uint32_t id) {
        TGui_Node* node = GetThingyFromID<TGui_Node>(id);
        return node ? node->height : 0;
    });
    frontEnd.WidgetPosition.Install([](uint32_t id, int& x, int& y) {
        TGui_Node* node = GetThingyFromID<TGui_Node>(id);
        if (!node) return false;
        x = node->absoluteX;
        y = node->absoluteY;
        return true;
    });
    frontEnd.HideWidgetParent.Install([](uint32_t id) {
        TGui_Node* node = GetThingyFromID<TGui_Node>(id);
        if (!node) return false;
        if (node->parent) {
            node->parent->Hide();
            node->parent->PostRedisplay();
        }
        return true;
    });
}

// What the floors below the window ask of it and of each other that no floor
// of their own can give: the cursor, the mouse-wheel lock, the symmetry and
// vertex-weight managers of the tool floor for the scene, the shared brush
// values for the application's start and new projects.
void InstallFloorServices()
{
    TVX_Tools_AssignShowSystemCursor(TVX_WindowWrapper_ShowCursor);
    TVX_Tools_AssignFreePaintBuffers(TVX_FreePaintBuffers);
    TVX_Tools_AssignLockMouseWheel([](bool locked) {
        if (locked)
            LockMouseWheel();
        else
            UnlockMouseWheel();
    });
    TVX_AssignWaitCursor(TVX_WindowWrapper_WaitCursor);
    // The toolkit's busy cursor is the GUI thread's; an import reading on a
    // worker shows none.
    TVX_AssignBusyCursor(
        [] {
            if (wxIsMainThread()) wxBeginBusyCursor();
        },
        [] {
            if (wxIsMainThread()) wxEndBusyCursor();
        });
    TVX_AssignSymmetryRestart([](TVX_MeshRoot* mesh, int axis) {
        if (TVX_SymmetryManager* symmetry = TVX_GetSymmetryManager()) symmetry->Restart(mesh, axis);
    });
    TVX_AssignBeforeSymmetricOperation([](TVX_MeshRoot* mesh) {
        if (TVX_SymmetryManager* symmetry = TVX_GetSymmetryManager()) symmetry->BeforeSymmetricOperation(mesh);
    });
    TVX_AssignValidateVertexWeights([](TVX_MeshRoot* mesh) {
        if (TVX_VertexWeightManager* weights = TVX_GetVertexWeightManager()) weights->Validate(mesh);
    });
    TVX_AssignInitializeTools([] {
        SelectionBrushSize = 0.1f;
        SelectionBrushNewAspect = 1.0f;
        SelectionBrushStrength = 1.0f;
        SelectionBrushHardness = 0.1f;
        PaintBrushSize = 0.1f;
        PaintBrushNewAspect = 1.0f;
        PaintBrushStrength = 1.0f;
        PaintBrushHardness = 0.0f;
    });
    TVX_AssignToolDefaults([] {
        TVX_ProjectHostSettings host;
        TVX_CallGetProjectHostSettings(host);
        host.NavShowOrigin = false;
        TVX_CallSetProjectHostSettings(host);
    });
}

// The tools of the families built above the tool framework, by class name.
TVX_Tool* CreateTool(const char* className)
{
    if (TVX_Tool* tool = TVX_CreatePaintBrush(className)) return tool;
    return TVX_CreateTransferTool(className);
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
    // Pictures on the system clipboard, through the toolkit.
    InstallTOSClipboardPicture_wx();
    // Every layout restores the menu frame's windows to their built geometry.
    TVX::GUI::TVX_InstallInterfaceRescaling();
    // The named commands: every control, menu entry and hotkey runs one by name.
    TVX::GUI::InstallEventDispatch();
    // The command-id ranges and the front end's share of the handlers.
    InstallCommandHooks();
    InstallWidgetKitCommandHooks();
    InstallFloorServices();
    // The menu frame and its panels take over the front end's menu hooks.
    TVX::GUI::InstallPanelHooks();
    TVX::GUI::InstallManagerTreeSections();
    TVX::GUI::RegisterDialogPanels();
    // Command 15011: the Skinshift wizard's window.
    TVX_FrontEnd().OpenSkinshiftWizard.Install(TVX::GUI::OpenSkinshiftWizard);
    // The start-up self-tests the core start-up runs before anything else.
    TVX_InstallTechnicalTests();
    // The legacy GL front end on the main window, and its hooks.
    TVX_InstallLegacyFrontEnd();
    // The legacy GL front end's dialogs and nodes: the commands that open,
    // confirm and refresh them, and the editor every new material gets.
    TVX_InstallLegacyWindowHooks();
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
    if (!TVX_InitializeModules("Tarvix")) return false;
    // The legacy GL front end's dialogs and nodes, hidden on the GL main window.
    TVX_CreateLegacyWindows(TVX_GetMainWindow());
    return true;
}
