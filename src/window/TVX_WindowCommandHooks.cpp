/*
 * Connects the command handlers' front-end hooks to the main window, its viewport panels and its
 * splash window. A handler passes a panel id or a viewport; the hook looks up the main window at
 * that moment, finds the panel and acts on it, and some hooks then ask for a redraw. No window
 * pointer is held between calls, so installing needs no main window yet. A hook that finds no
 * window or panel does nothing or returns null, 0 or false.
 */
#include "window/TVX_WindowCommandHooks.h"

#include <algorithm>

#include "commands/TVX_CommandHooks.h"
#include "render/raster/TVX_Viewport.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_ViewportPanel.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WindowWrapper.h"

namespace {

TVX_ViewportPanel* PanelFromID(uint32_t id)
{
    TVX_MainWindow* window = TVX_GetMainWindow();
    // 0 is the hooks' value for no panel, so it is refused before the search and cannot match one.
    if (!window || id == 0) return nullptr;
    for (int i = 0; i < 4; ++i)
        if (TVX_ViewportPanel* panel = window->GetPanel(i); panel && panel->GetID() == id) return panel;
    return nullptr;
}

}  // namespace

void TVX_ShowSplashCentred(TVX_MainWindow& window)
{
    TVX_SplashScreenWindow* splash = window.splashWindow;
    if (!splash) return;
    // A 400-wide splash in a 1000-wide window is centred at 300; if viewport 0 begins at 320, it
    // moves to 320. Only the horizontal place is limited this way.
    int x = (window.width - splash->width) / 2;
    if (TVX_ViewportPanel* first = window.GetPanel(0)) x = std::max(x, first->x);
    splash->SetPosition(x, (window.height - splash->height) / 2);
    splash->Show();
    splash->UpdateSize();
    TVX_WindowWrapper_PostRedisplay_Internal();
}

void TVX_InstallWindowCommandHooks()
{
    TVX_CommandHooks& frontEnd = TVX_FrontEnd();
    // Start-up (1011) and the About entry (12023) show the splash; a double
    // click on it, cancelling everything or showing the menu frame hide it (12024).
    auto showSplash = [] {
        if (TVX_MainWindow* window = TVX_GetMainWindow()) TVX_ShowSplashCentred(*window);
    };
    frontEnd.ShowSplashScreen.Install(showSplash);
    frontEnd.ShowSplashWindow.Install(showSplash);
    frontEnd.HideSplashWindow.Install([] {
        TVX_MainWindow* window = TVX_GetMainWindow();
        // A splash that is already hidden causes no redraw.
        if (window && window->splashWindow && window->splashWindow->visible) {
            window->splashWindow->Hide();
            TVX_WindowWrapper_PostRedisplay_Internal();
        }
    });
    // The legacy message node lies under the viewports; only the toolkit
    // window's message list is seen.
    frontEnd.Flash.Install([](TVX_FlashTarget target) {
        if (target != TVX_FlashTarget::MessageBox) return;
        if (TVX::GUI::MainWindow* window = TVX_WindowWrapper_GetMainWindow()) window->FlashMessageBox();
    });
    frontEnd.PostMainWindowRedisplay.Install(TVX_WindowWrapper_PostRedisplay_Internal);
    frontEnd.PanelViewport.Install([](uint32_t id) -> TVX_Viewport* {
        TVX_ViewportPanel* panel = PanelFromID(id);
        return panel ? panel->GetViewport() : nullptr;
    });
    frontEnd.ViewportPanel.Install([](TVX_Viewport* viewport) -> uint32_t {
        TVX_MainWindow* window = TVX_GetMainWindow();
        // The way back from PanelViewport: from the viewport to its panel's id, with 0 when there
        // is none.
        TVX_ViewportPanel* panel = window && viewport ? window->GetViewportPanelFromViewport(viewport) : nullptr;
        return panel ? panel->GetID() : 0;
    });
    frontEnd.CurrentPanelViewport.Install([]() -> TVX_Viewport* {
        TVX_MainWindow* window = TVX_GetMainWindow();
        TVX_ViewportPanel* panel = window ? window->GetCurrentViewportPanel() : nullptr;
        return panel ? panel->GetViewport() : nullptr;
    });
    // The orientation control's flash is drawn as the panel's outline flash,
    // the drop-down's place in the panel's corner.
    frontEnd.FlashPanel.Install([](uint32_t id, bool orientationControl) {
        if (TVX_ViewportPanel* panel = PanelFromID(id)) {
            panel->Flash(orientationControl);
            TVX_WindowWrapper_PostRedisplay_Internal();
        }
    });
    frontEnd.UpdateOrientationMenu.Install([](uint32_t id) {
        TVX_ViewportPanel* panel = PanelFromID(id);
        // False tells the caller that no panel has this id.
        if (!panel) return false;
        UpdateOrientationOptionDDB(panel->orientationDropDown, panel);
        return true;
    });
    frontEnd.ControlHoldsMouse.Install([] {
        TVX_MainWindow* window = TVX_GetMainWindow();
        return window && window->GetOnMouseDownNode() != nullptr;
    });
    frontEnd.FullWindowPanel.Install([]() -> uint32_t {
        TVX_MainWindow* window = TVX_GetMainWindow();
        return window && window->maximisedPanel ? window->maximisedPanel->GetID() : 0;
    });
    frontEnd.SetFullWindowPanel.Install([](uint32_t id) {
        // An id of 0, or one that no panel has, gives null here and so ends the full-window state.
        if (TVX_MainWindow* window = TVX_GetMainWindow()) window->maximisedPanel = PanelFromID(id);
    });
    frontEnd.RaisePanel.Install([](uint32_t id, bool raise) {
        // Unlike FlashPanel, this asks for no redraw itself.
        if (TVX_ViewportPanel* panel = PanelFromID(id)) raise ? panel->Pop() : panel->Push();
    });
}
