/*
 * Connects the window front end to the application core, the viewport manager and the lower floors
 * by filling their hook slots. Two host objects forward each call to the application object or a
 * manager, looked up at the time of the call, so the hooks can be installed before those exist.
 * Until then a call gives a default answer or does nothing. The remaining slots take small
 * functions that reach the window wrapper, the main window or the widget kit.
 */
#include "window/TVX_WindowHooks.h"

#include <wx/app.h>
#include <wx/display.h>

#include "app/TVX_AppHooks.h"
#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "glkit/TGui_Font.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Theme.h"
#include "io/TVX_IOHooks.h"
#include "io/TVX_IOManager.h"
#include "render/TVX_RenderHooks.h"
#include "render/TVX_ViewportManager.h"
#include "scene/TVX_Mesh.h"
#include "tools/TVX_ToolHooks.h"
#include "tools/brushstate/TVX_ViewportHoverManager.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_ProgressDialog.h"
#include "window/TVX_ViewportPanel.h"
#include "window/TVX_WindowFloorHosts.h"
#include "window/TVX_WindowGui.h"
#include "window/TVX_WindowServices.h"
#include "window/TVX_WindowWrapper.h"

namespace {

// The application object's values, while it exists; the base's before.
class ApplicationHost final : public TVX_HostApplication {
public:
    // Before the application object exists the answer is the flag kept by the base class, which
    // SetStarted below also writes.
    bool IsStarted() override { return App ? App->ApplicationStarted : TVX_HostApplication::IsStarted(); }
    void SetStarted(bool value) override
    {
        // Both copies are written, so a value set while App is null is kept in the base and one
        // set later reads the same from either place.
        if (App) App->ApplicationStarted = value;
        TVX_HostApplication::SetStarted(value);
    }
    void RestartLastInputTimer() override
    {
        if (App) App->LastInputTimer.Start();
    }
    // Without an application object the exit question is not asked and the answer is false, as on
    // No.
    bool ExitRequested() override { return App && App->ExitRequested(); }
    void OnIdle() override
    {
        if (App) App->OnIdle();
    }
    void OnIdleOrPassive() override
    {
        if (App) App->OnIdleOrPassive();
    }
    // The undo journal's idle compaction: the undo list, then the redo list.
    void OptimizeUndo(double seconds) override
    {
        // Each list gets the full time, not half of it: a call with 0.5 may spend about 0.5
        // seconds on undo and another 0.5 on redo.
        TVX_WorkerManager* hub = TVX_Hub();
        if (TVX_UndoManager* undo = hub ? hub->UndoManager() : nullptr) {
            undo->OptimizeUndoNodes(static_cast<float>(seconds));
            undo->OptimizeRedoNodes(static_cast<float>(seconds));
        }
    }
    bool GetContinuousZoom() override { return App ? App->ContinuousZoom : TVX_HostApplication::GetContinuousZoom(); }
    void SetContinuousZoom(bool value) override
    {
        if (App) App->ContinuousZoom = value;
        TVX_HostApplication::SetContinuousZoom(value);
    }
    void NextFrame() override
    {
        // The undo group and the frame number advance together, one step for each call; without an
        // application object neither counts.
        if (!App) return;
        ++App->UndoActionGroup;
        ++App->FrameCounter;
    }
    void ResetOneTimeNotices() override
    {
        if (App) App->OneTimeNotices = 0;
    }
    // True without an application object, which matches the base answer; the same holds for
    // GetPromptForHotkeyAssignment, while GetRescaleMenuFrame is false then.
    bool HintsEnabled() override { return !App || App->Hints; }
    std::string Title() override { return App ? App->ApplicationName : TVX_HostApplication::Title(); }
    std::string CustomProgressMessage() override { return App ? App->GetCustomProgressMessage() : std::string(); }
    TKZMPolyMesh* CurrentMesh() override
    {
        TVX_ObjectManager* objects = TVX_Objects();
        return objects ? objects->GetCurrentMesh() : nullptr;
    }
    bool GetRescaleMenuFrame() override { return App && App->rescaleMenuFrame; }
    bool GetPromptForHotkeyAssignment() override { return !App || App->doPromptforHotkeyAssignment; }
    // Kept with the project's navigation settings (the import/export
    // manager's own record while no floor above holds them).
    bool ShowOrigin() override
    {
        // The installed project settings win. The import/export manager's record is read only when
        // none are installed, and without that manager the origin counts as hidden.
        TVX_ProjectHostSettings settings;
        if (TVX_ProjectHostSettingsInstalled()) {
            TVX_CallGetProjectHostSettings(settings);
            return settings.NavShowOrigin;
        }
        TVX_WorkerManager* hub = TVX_Hub();
        TVX_IOManager* io = hub ? hub->IOManager() : nullptr;
        return io && io->HostSettings.NavShowOrigin;
    }
};

// The viewport manager, while it exists; no viewports before.
class ViewportHost final : public TVX_HostViewports {
public:
    // The index goes to the manager unchecked here; null is the answer only for a missing manager
    // or whatever null the manager itself returns.
    TVX_Viewport* Viewport(int i) override { return Manager() ? Manager()->Viewport(i) : nullptr; }
    TVX_Viewport* CurrentViewport() override { return Manager() ? Manager()->CurrentViewport() : nullptr; }
    void SetCurrentViewportIndex(int i) override
    {
        if (Manager()) Manager()->SetCurrentViewportIndex(i);
    }
    int Configuration() override
    {
        // Without a manager this is the base's layout, 5 from its initial value.
        return Manager() ? static_cast<int>(Manager()->Configuration()) : TVX_HostViewports::Configuration();
    }
    void SetConfiguration(int value) override
    {
        // The range is checked before the cast, so no number outside 0 to 5 reaches the manager as
        // a layout: 5 is passed on, -1 and 6 are ignored. Without a manager the value is dropped
        // and not kept in the base.
        if (Manager() && value >= 0 && value <= 5) Manager()->SetConfiguration(static_cast<eViewportConfig>(value));
    }
    void OnAllViewportsChanged() override
    {
        if (Manager()) Manager()->OnAllViewportsChanged();
    }
    void OnSingleViewportChanged(TVX_Viewport* viewport) override
    {
        if (Manager()) Manager()->OnSingleViewportChanged(viewport);
    }
    void DrawViewport(TVX_Viewport* viewport) override
    {
        if (Manager()) Manager()->DrawViewport(viewport, false);
    }
    void AfterFullInterfaceDrawn() override
    {
        if (Manager()) Manager()->AfterFullInterfaceDrawn();
    }
    bool DoFlashSelection() override { return Manager() && Manager()->DoFlashSelection(); }
    int GetSpecialDisplayMode() override { return Manager() ? Manager()->GetSpecialDisplayMode() : 0; }
    void SetMouseOverIndex(int i) override
    {
        // Written straight into the manager's field, so -1 for no viewport is stored like an
        // index.
        if (Manager()) Manager()->MouseOverViewportIndex = i;
    }
    void SetMouseDownIndex(int i) override
    {
        if (Manager()) Manager()->MouseDownViewportIndex = i;
    }
    // The hover worker searches under the pointer; the idle step shows its result.
    void SetMouseOver(TVX_Viewport* viewport, int x, int y) override
    {
        // The hover manager is fetched by its own accessor, independent of Manager(), so hovering
        // depends only on that object being there.
        if (TVX_ViewportHoverManager* hover = TVX_GetViewportHoverManager()) hover->SetMouseOver(viewport, x, y);
    }
    void ProcessViewportHoverInfo() override
    {
        if (TVX_ViewportHoverManager* hover = TVX_GetViewportHoverManager()) hover->ProcessViewportHoverInfo();
    }

private:
    static TVX_ViewportManager* Manager() { return TVX_GetViewportManager(); }
};

// The hook slots keep plain pointers to these two hosts without owning them, so they have static
// storage and are not locals of the install function.
ApplicationHost applicationHost;
ViewportHost viewportHost;
// The wrapper's idle callback as last read by the getter installed below; null when there was
// none.
TVX_VoidCallback idleSetAside = nullptr;

}  // namespace

void TVX_InstallWindowHooks()
{
    // The hosts are assigned first; assigning only stores their addresses and calls nothing in the
    // application core or the viewport manager.
    TVX_AssignHostApplication(&applicationHost);
    TVX_AssignHostViewports(&viewportHost);
    TVX_InstallWindowFloorHosts();
    TVX_WindowWrapper_InstallHooks();
    TVX::GUI::Progress_InstallDialogGuards();
    // The application argument is not used; the new GUI object is handed over to the caller, who
    // owns it.
    TVX_AssignCreateGui([](TVX_Application*) -> std::unique_ptr<TVX_Gui> { return std::make_unique<TVX_WindowGui>(); });
    // The sizes are written even when the result is false, which tells the caller that at least
    // one of them is zero or negative and no screen size is known.
    TVX_AssignScreenSize([](int& width, int& height) {
        width = TVX_WindowWrapper_GetScreenWidth();
        height = TVX_WindowWrapper_GetScreenHeight();
        return width > 0 && height > 0;
    });
    // The idle callback is a plain function of the wrapper: the one set aside
    // is kept here and put back.
    TVX_AssignIdleFunction(
        [] {
            // Must run before the setter below, which relies on the pointer stored here. The
            // returned function is empty when no idle callback was set.
            idleSetAside = TVX_WindowWrapper_GetIdleFunc();
            // A std::function cannot be turned back into the plain pointer the wrapper takes, so
            // the setter uses its argument only as a yes or no: non-empty puts idleSetAside back,
            // empty removes the idle callback.
            return idleSetAside ? std::function<void()>(idleSetAside) : std::function<void()>();
        },
        [](std::function<void()> function) { TVX_WindowWrapper_IdleFunc(function ? idleSetAside : nullptr); });
    TVX_AssignShowCursor(TVX_WindowWrapper_ShowCursor);
    TVX_AssignPostRedisplay(TVX_WindowWrapper_PostRedisplay_Internal);
    TVX_AssignCleanMasterList(Gui_CleanMasterList);
    // A viewport without a panel, or a call before the main window exists, is passed over
    // silently.
    TVX_Tools_AssignUpdatePolyInfoNode([](TVX_Viewport* viewport) {
        TVX_MainWindow* window = TVX_GetMainWindow();
        if (TVX_ViewportPanel* panel = window ? window->GetViewportPanelFromViewport(viewport) : nullptr)
            panel->UpdatePolyInfoNode(0, 0);
    });
    // Only the window's pointer is cleared; the panel itself is neither deleted nor laid out again
    // here.
    TVX_Render_AssignForgetMaximizedPanel([] {
        if (TVX_MainWindow* window = TVX_GetMainWindow()) window->maximisedPanel = nullptr;
    });
    // Read anew on each call, so a later change of the brightness reaches the renderer without
    // installing the hook again.
    TVX_Render_AssignInterfaceBrightness([] { return KZMglutWigits_InterfaceBrightness; });
    // Only 1 selects the second colour; 0 and every other value give the first. The caller gets a
    // pointer to the kit's own values, not a copy.
    TVX_Render_AssignDefaultBackgroundColors([](int which) -> const float* {
        return which == 1 ? KZMglutWigits_DefaultBackgroundColorB : KZMglutWigits_DefaultBackgroundColor;
    });
    TVX_AssignInterfaceStyle([] {
        KZMglutWigits_SetFontToArial();
        KZMglutWigits_SetThemeToBlue();
    });
}
