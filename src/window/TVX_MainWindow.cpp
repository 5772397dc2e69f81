/*
 * Runs the main window: it places four viewport panels, paces and draws frames, and passes mouse
 * input and idle time to the application. A size change goes from UpdateSize to UpdateViewports,
 * which gets its rectangles from the pure function TVX_LayoutViewports and applies them to the
 * panels and their viewports. Display first asks the frame regulator, then orders the nodes and
 * draws, turning exceptions into reports. Whether a node holds the mouse is the shared state that
 * speeds up frames and holds back idle work. The window registers itself in a process-wide pointer
 * before Init runs.
 */
#include "window/TVX_MainWindow.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "app/TVX_Hub.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMErrors.h"
#include "core/KZMEvent.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/gl/KZMglut.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_Texture.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "glkit/TGui_Hooks.h"
#include "io/TVX_IOManager.h"
#include "render/raster/TVX_Viewport.h"
#include "window/TVX_TilePresets.h"
#include "window/TVX_ViewportPanel.h"
#include "window/TVX_WindowServices.h"
#include "window/TVX_WindowWrapper.h"

// IsMirrorStroke is the tool framework's (tools/TVX_Tool.cpp).

namespace {

TVX_MainWindow* theMainWindow = nullptr;
bool mouseWheelLocked = false;

// Frames while a widget holds the mouse (a stroke, a drag) and otherwise.
constexpr double kBusyFrameInterval = 0.016665;
// Roughly 15 frames a second, against 60 for the busy interval.
constexpr double kIdleFrameInterval = 0.06666;

// 1003 becomes 1000. The layout gives panels widths in multiples of 8 and leaves the remainder to
// the padding strip.
int Down8(int value) { return value / 8 * 8; }

// "Are you sure that you want to exit the program?..."
constexpr int kTextExitQuestion = 186;

// The three view commands Init queues; their handler finds no viewport in
// the owning panel and so turns the current viewport, which ends in front view.
constexpr int kCommandLeftView = 7010;
constexpr int kCommandTopView = 7012;
constexpr int kCommandFrontView = 7008;

}  // namespace

// Null until a window is constructed and again after it is destroyed, so callers have to check.
TVX_MainWindow* TVX_GetMainWindow() { return theMainWindow; }
void TVX_SetMainWindow(TVX_MainWindow* window) { theMainWindow = window; }

// A flag and not a count: one unlock ends any number of locks.
void LockMouseWheel() { mouseWheelLocked = true; }
void UnlockMouseWheel() { mouseWheelLocked = false; }
bool IsMouseWheelLocked() { return mouseWheelLocked; }

// True while any node holds the mouse, whether or not it is a viewport panel; false without a main
// window.
bool IsMouseDownInViewport()
{
    TVX_MainWindow* window = TVX_GetMainWindow();
    return window && window->GetOnMouseDownNode() != nullptr;
}

// The question is passed as an argument, so a percent sign in a translation is not read as a
// format.
bool CanCloseWindow() { return OS.MessageYesNo("%s", Lang.GetText(kTextExitQuestion)); }

void SetApplicationTitleToDefault() { TVX_WindowWrapper_SetWindowTitle(TVX_App().Title().c_str()); }

void HideNodeIfClickOutside(TGui_Node* node, int px, int py)
{
    if (!node || !node->visible) return;
    const int ax = node->absoluteX, ay = node->absoluteY;
    // Both comparisons are strict, so the node's first column counts as outside: at x 10 with
    // width 100, the inside runs from 11 to 109.
    if (ax < px && px < ax + node->width && ay < py && py < ay + node->height) return;
    node->Hide();
}

// Works out rectangles only and touches no panel. Widths are rounded down to multiples of 8,
// heights are not, and the strip is the width left over at the right.
TVX_ViewportLayout TVX_LayoutViewports(int W, int H, int configuration, int maximised)
{
    TVX_ViewportLayout layout;
    auto place = [&layout](int i, int x, int y, int w, int h) { layout.panels[i] = {true, x, y, w, h}; };
    layout.placed = true;
    switch (configuration) {
    case 0:
        place(0, 0, 0, Down8(W), H);
        layout.strip = W - Down8(W);
        break;
    case 1: {
        // For W 1003 each half is Down8(501) = 496, which leaves a strip of 11.
        const int h = Down8(W / 2);
        place(1, 0, 0, h, H);
        place(0, h, 0, h, H);
        layout.strip = W - 2 * h;
        break;
    }
    case 2: {
        const int v = H / 2;
        place(1, 0, 0, Down8(W), v);
        place(0, 0, v, Down8(W), v);
        layout.strip = W - Down8(W);
        break;
    }
    case 3: {
        const int h = Down8(W / 2), v = H / 2;
        place(1, 0, 0, h, v);
        place(2, h, 0, h, v);
        // Twice the rounded half, not Down8(W), so that the lower panel ends where the upper pair
        // does: 992 and not 1000 for W 1003.
        place(0, 0, v, 2 * h, v);
        layout.strip = W - 2 * h;
        break;
    }
    case 4: {
        const int h = Down8(W / 2), v = H / 2;
        place(3, 0, 0, h, v);
        place(2, h, 0, h, v);
        place(1, 0, v, h, v);
        place(0, h, v, h, v);
        layout.strip = W - 2 * h;
        break;
    }
    case 5: {
        const int t = H / 3;
        // The side column takes a quarter of the width or a third of the height, whichever is
        // larger. For 1003 x 900 that is max(250, 300), rounded to 296; the main panel gets
        // Down8(707) = 704 and the strip 3.
        const int k = Down8(std::max(W / 4, t));
        const int r = Down8(W - k);
        place(0, k, 0, r, H);
        place(1, 0, 0, k, t);
        place(2, 0, t, k, t);
        // The last panel takes the rows lost in dividing by 3: for H 902 the heights are 300, 300
        // and 302.
        place(3, 0, 2 * t, k, H - 2 * t);
        layout.strip = (W - k) - r;
        break;
    }
    // An unknown configuration makes UpdateViewports leave panels and strip as they are, unless a
    // maximised panel is placed below.
    default: layout.placed = false; break;
    }
    if (maximised >= 0 && maximised < 4) {
        // Clearing must come before placing, since place marks its panel as shown. This overrides
        // the configuration's layout, strip included.
        for (TVX_PanelPlacement& panel : layout.panels) panel.shown = false;
        place(maximised, 0, 0, Down8(W), H);
        layout.strip = W - Down8(W);
        layout.placed = true;
    }
    return layout;
}

TVX_MainWindow::TVX_MainWindow(void* handle) : TGui_BlankApp(handle)
{
    // Registered before Init, so code that Init calls can already find the window.
    TVX_SetMainWindow(this);
    Init();
}

TVX_MainWindow::~TVX_MainWindow()
{
    // The check keeps another window registered if it has taken this one's place.
    if (theMainWindow == this) theMainWindow = nullptr;
}

void TVX_MainWindow::Init()
{
    lockIconNode = AddNode("", 16, 16);
    lockIconNode->ignoreMouse = true;
    lockIconNode->showName = false;
    // Without the texture the icon node keeps its 16 x 16 size and has no graphic.
    if (TVX_GL_Texture* icon = TVX_GL_GetTextureFromList("Lock_icon")) {
        lockIconNode->SetGraphic(icon);
        lockIconNode->width = icon->width;
        lockIconNode->height = icon->height;
    }
    lockIconNode->Hide();
    pendingMessages.clear();
    // Halved in place, so running Init again would darken the colour once more.
    for (float& channel : backgroundColor) channel *= 0.5f;

    maximisedPanel = nullptr;
    // All four panels must exist before the first UpdateViewports, which uses them without a null
    // check.
    for (int i = 0; i < 4; ++i) {
        panels[i] = new TVX_ViewportPanel(this);
        if (TVX_Viewport* viewport = TVX_Viewports().Viewport(i)) panels[i]->AssignViewport(viewport->GetID());
        panels[i]->CreateButtons();
        panels[i]->SetName("Viewport %d", i);
    }
    paddingNode = AddNode("", 1, 1);
    TVX_Viewports().SetCurrentViewportIndex(0);
    // While this is set, UpdateViewports shows panel 0 alone across the window, whichever
    // configuration is chosen.
    maximisedPanel = panels[0];
    TVX_Viewports().SetConfiguration(5);
    for (auto [owner, command] : {std::pair{1, kCommandLeftView}, {3, kCommandTopView}, {2, kCommandFrontView}}) {
        auto event = std::make_unique<KZMEvent>(0u, command);
        event->SetOwner(panels[owner]);
        KZMEvents_PushEvent(std::move(event));
    }
    hideActiveOutline = true;
    SetupMessageWindow();
    TVX_WindowWrapper_SetWindowTitle(TVX_App().Title().c_str());
    hintMode = TVX_App().HintsEnabled() ? 1 : 0;
    TVX_App().RestartLastInputTimer();
    TVX_CreateTilePresetHotKeys(this);
}

void TVX_MainWindow::SetMasterCallbacks()
{
    TVX_WindowWrapper_DisplayFunc(DisplayCB);
    TVX_WindowWrapper_DragFunc(DragCB);
    TVX_WindowWrapper_ExitFunc(ExitCB);
    TVX_WindowWrapper_ReshapeFunc(ReshapeCB);
    TVX_WindowWrapper_MouseFunc(MouseCB);
    TVX_WindowWrapper_DoubleClickFunc(DoubleClickCB);
    TVX_WindowWrapper_MouseWheelFunc(MouseWheelCB);
    TVX_WindowWrapper_MotionFunc(MotionCB);
    TVX_WindowWrapper_PassiveFunc(PassiveCB);
    TVX_WindowWrapper_IdleFunc(IdleCB);
    TVX_WindowWrapper_KeyboardFunc(KeyboardCB);
    TVX_WindowWrapper_SpecialFunc(SpecialCB);
    TVX_WindowWrapper_VisibilityFunc(VisibilityCB);
    TVX_WindowWrapper_MinimizeFunc(MinimizeCB);
    TVX_WindowWrapper_DragDropFunc(DragDropCB);
}

void TVX_MainWindow::UpdateSize()
{
    LayoutMessageWindow();
    UpdateViewports();
}

void TVX_MainWindow::UpdateViewports()
{
    // Every viewport counts as not shown while the panels are rearranged; the loop at the end sets
    // the flags again from the panels' visibility.
    for (TVX_ViewportPanel* panel : panels)
        if (TVX_Viewport* viewport = panel->GetViewport()) viewport->Shown = 0;
    // Stays -1 when no panel is maximised, which the layout function takes as the plain
    // configuration.
    int maximised = -1;
    for (int i = 0; i < 4; ++i)
        if (maximisedPanel == panels[i]) maximised = i;
    const int configuration = TVX_Viewports().Configuration();
    const TVX_ViewportLayout layout = TVX_LayoutViewports(width, height, configuration, maximised);
    if (layout.placed) {
        // In the four-way layout all panels share one size. Setting it here also reaches a panel
        // without a viewport, which SetViewportSize_ConsiderAspect skips.
        if (configuration == 4 && maximised < 0)
            for (TVX_ViewportPanel* panel : panels) {
                panel->width = layout.panels[0].width;
                panel->height = layout.panels[0].height;
            }
        for (int i = 0; i < 4; ++i) {
            const TVX_PanelPlacement& place = layout.panels[i];
            // Show and Hide are called only on a change of visibility.
            if (place.shown != panels[i]->visible) place.shown ? panels[i]->Show() : panels[i]->Hide();
            if (place.shown)
                SetViewportSize_ConsiderAspect(panels[i], static_cast<float>(place.x), static_cast<float>(place.y),
                                               static_cast<float>(place.width), static_cast<float>(place.height));
        }
        leftOverRightSpace = layout.strip;
    }
    // Puts the strip against the right edge: width 1003 with 11 left over gives x 992.
    paddingNode->SetPosition(width - leftOverRightSpace, 0);
    paddingNode->width = leftOverRightSpace;
    paddingNode->height = height;
    paddingNode->bevelWidth = 0;
    // Must follow the Show and Hide calls above, whose result it copies.
    for (TVX_ViewportPanel* panel : panels)
        if (TVX_Viewport* viewport = panel->GetViewport()) viewport->Shown = panel->visible ? 1 : 0;
}

// Applies the rectangle as given, with no aspect correction. The layout's whole numbers pass
// through float unchanged at window sizes. A panel without a viewport is neither moved nor
// resized.
void TVX_MainWindow::SetViewportSize_ConsiderAspect(TVX_ViewportPanel* panel, float fx, float fy, float fw, float fh)
{
    TVX_Viewport* viewport = panel->GetViewport();
    if (!viewport) return;
    const int px = static_cast<int>(fx), py = static_cast<int>(fy);
    const int pw = static_cast<int>(fw), ph = static_cast<int>(fh);
    panel->SetPosition(px, py);
    panel->width = pw;
    panel->height = ph;
    panel->bevelWidth = 1;
    viewport->Resize(px, py, pw, ph);
}

void TVX_MainWindow::UpdateViewportZOrder()
{
    for (int i = 3; i >= 0; --i) panels[i]->Pop();
    lockIconNode->Pop();
    paddingNode->Push();
}

bool TVX_MainWindow::PassFramerateRegulatorTest()
{
    // The first call only starts the clock, so it reads next to nothing and the frame is put off
    // to a later tick.
    if (!fpsRegulator.IsTiming()) fpsRegulator.Start();
    // After 0.03 seconds a redraw passes while a node holds the mouse, but has to wait otherwise.
    const double threshold = GetOnMouseDownNode() ? kBusyFrameInterval : kIdleFrameInterval;
    if (fpsRegulator.Read() < threshold) {
        // Too early: the request waits for a later redraw tick instead of
        // sleeping on the GUI thread.
        TGui_PostRedisplay();
        return false;
    }
    // Restarted only for an accepted frame; restarting on refusals would let frequent requests
    // hold off drawing for good.
    fpsRegulator.Start();
    return true;
}

void TVX_MainWindow::Display()
{
    // Stands before NextFrame, so a refused redraw does not count as a frame.
    if (!PassFramerateRegulatorTest()) return;
    TVX_App().NextFrame();
    UpdateViewportZOrder();
    constexpr const char* kPlace = "TVX_MainWindow::DisplayCB()";
    // std::bad_alloc derives from std::exception, so its handler must come first to give its own
    // message. The last handler takes whatever is not derived from std::exception.
    try {
        KZMglResetState();
        OS.BeginDrawing();
        Redisplay(true);
        TVX_Viewports().AfterFullInterfaceDrawn();
        OS.EndDrawing();
        // Runs after EndDrawing, so no pending message is printed in the middle of a frame.
        PrintPendingMessagesAfterDraw();
    } catch (const std::bad_alloc&) {
        ProcessException("Bad memory allocation", kPlace);
    } catch (const std::exception& error) {
        ProcessException(error.what(), kPlace);
    } catch (...) {
        ProcessException("Unknown exception, probably and access violation", kPlace);
    }
}

void TVX_MainWindow::Draw()
{
    // The panels and the padding strip cover the whole window in full-window
    // mode: nothing of the window's own surface shows.
}

void TVX_MainWindow::ProcessIdle()
{
    // Read once, so both tests below agree even if the calls between them change the held node.
    // The work they guard waits until the mouse is released.
    const bool held = GetOnMouseDownNode() != nullptr;
    if (!held) TVX_App().OnIdleOrPassive();
    TVX_App().OnIdle();
    KZMVirtualMemory_Checkup();
    if (!held) TVX_App().OptimizeUndo(0.0165);
    CleanupMessageWindow();
    TGui_Master::ProcessIdle();
}

void TVX_MainWindow::OnMouse(int button, int state, int px, int py)
{
    // Checked on the press alone, before the click is processed and can start any work.
    if (state == TGui_ButtonDown) TVX_App().CheckForLowRAM();
    ProcessMouseButton(button, state, px, py, TVX_GetKeyModifiers());
    // Restarted after the processing, so the time spent handling the click does not count as time
    // without input.
    TVX_App().RestartLastInputTimer();
}

void TVX_MainWindow::OnDoubleClick2(int px, int py)
{
    ProcessDoubleClick(px, py, TVX_GetKeyModifiers());
    TVX_App().RestartLastInputTimer();
}

TVX_ViewportPanel* TVX_MainWindow::GetViewportPanelFromViewport(TVX_Viewport* viewport)
{
    // Null must be refused here: a panel without a viewport would otherwise match it in the loop.
    if (!viewport) return nullptr;
    for (TVX_ViewportPanel* panel : panels)
        if (panel->GetViewport() == viewport) return panel;
    return nullptr;
}

TVX_ViewportPanel* TVX_MainWindow::GetCurrentViewportPanel()
{
    return GetViewportPanelFromViewport(TVX_Viewports().CurrentViewport());
}

void TVX_MainWindow::InvalidateAllViewports()
{
    // Tests for missing panels, unlike the other loops over them.
    for (TVX_ViewportPanel* panel : panels)
        if (panel) panel->Invalidate();
}

void TVX_MainWindow::OnCurrentViewportChanged()
{
    TVX_Viewports().OnSingleViewportChanged(TVX_Viewports().CurrentViewport());
    SetActiveWindow(nullptr);
}

void TVX_MainWindow::AfterLoadOrNewProject()
{
    TVX_WorkerManager* hub = TVX_Hub();
    // Does nothing when there is no hub or the hub has no IO manager.
    if (TVX_IOManager* io = hub ? hub->IOManager() : nullptr) io->AfterLoadOrNewProject();
}

void TVX_MainWindow::ProcessMouseOverMouseDownViewports()
{
    // Gives -1 for no node, for a node that is not a viewport panel and for a panel without a
    // viewport. The index is the viewport's own, not the panel's place in the array.
    auto indexOf = [](TGui_Node* node) {
        auto* panel = dynamic_cast<TVX_ViewportPanel*>(node);
        TVX_Viewport* viewport = panel ? panel->GetViewport() : nullptr;
        return viewport ? viewport->ViewportIndex : -1;
    };
    // Both indices are written on every call, so moving off a viewport or releasing the mouse sets
    // them back to -1.
    TVX_Viewports().SetMouseOverIndex(indexOf(GetMouseOverNode()));
    TVX_Viewports().SetMouseDownIndex(indexOf(GetOnMouseDownNode()));
}
