#pragma once
// TVX::GUI::MainWindow: the program's toolkit frame. It holds the OpenGL
// canvas (where the OpenGL main window draws the four viewports), a strip of
// buttons above it, the message and hint lists below it, a narrow side panel
// at its right edge, and small borderless overlays that float the viewport
// controls over the viewports. It owns the two clocks:
//   - the idle timer (200 ms): staged windows, the OpenGL idle work, the end
//     of a message-list flash, the hover information; only after start-up,
//     while the program is active and the frame not minimised;
//   - the redraw timer (16 ms): a pending redraw request becomes one canvas
//     refresh (several requests within a tick give one), deferred while
//     every viewport must be rendered again and the last paint is younger
//     than 1/120 s; then the delayed re-layout (0.25 s after the last size
//     event) and the thaw of interface drawing.
// Nothing paints without a request, so an idle window costs next to nothing.
//
// Messages, warnings and hints printed on any thread reach the lists on the
// GUI thread, in order (TVX_MessageLists.h).
//
// Threads: the GUI thread, except the OS message hooks (any thread).

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include "core/KZMTimer.h"
#include "window/TVX_MessageLists.h"

class wxButton;
class wxComboBox;
class wxListBox;
class wxMenuBar;
class wxPanel;
class TVX_WX_GL_Canvas;
class TVX_MapLayerGroup;
class TVX_Viewport;

namespace TVX::GUI {

class BaseWindowUtilitiesPanel;
class TVXwxComboBox;

// A borderless frame that floats controls over the canvas.
class TransparentOverlayWindow : public wxFrame {
public:
    TransparentOverlayWindow(wxWindow* parent, wxWindowID id, const wxSize& size);
};

// The canvas's file drop target: the first file goes to the drop callback at
// (x, y) as the toolkit delivers it (canvas pixels, origin top left).
class ViewportDropTarget : public wxFileDropTarget {
public:
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names) override;
};

// The orientation and display-mode items of a viewport's boxes, and the
// value shown (pure, for the overlay controls).
std::string GetViewportOrientationDescription(TVX_Viewport* viewport);
std::vector<std::string> TVX_OrientationItems(TVX_Viewport* viewport, const std::string& description);
// The channels a new material lists for display, in its order (every one
// but Glossy), and the text of a channel's display-mode item ("Color Maps").
const std::vector<std::string>& TVX_ViewableChannelNames();
std::string TVX_ChannelMapsText(const std::string& channel);
std::vector<std::string> TVX_DisplayModeItems(TVX_Viewport* viewport, int specialMode, std::string& value);
// Appends the item; when `flag` is set it becomes `current`.
void AddItemToArrayString(std::vector<std::string>& items, const std::string& item, bool flag, std::string& current);
// The same, appending straight to the box. Nothing calls it: the boxes are
// filled from an array, so that an unchanged list is not rebuilt.
void AddItemToComboBox(wxComboBox* box, const std::string& item, bool flag, std::string& current);

// The menu bar that CreateMainMenu builds (null until then).
extern wxMenuBar* menuBar;
// Appends an empty menu titled `title` to the bar and gives menu item 1 the
// help text, when the bar holds an item 1. Nothing calls it.
void CreateMenuEntry(wxMenuBar* bar, const std::string& title, const std::string& help);

// The layer box's rows: the map layers of the group from its last entry
// back, up to the first entry that is no map layer, each name followed by
// " (locked)" and " (hidden)" as they apply. `value` is the current layer's
// row, or "( empty )" when it is not listed.
std::vector<std::string> TVX_LayerBoxItems(TVX_MapLayerGroup* group, std::string& value);

// The brush tip strip at the bottom left is made by the panels floor: the
// maker gives the panel (a child of `parent`) whose Update() rebuilds it
// at every whole-interface refresh. Without a maker the strip stays empty.
// Set it before the main window is made.
using MiniBrushTipMaker = std::function<wxPanel*(wxWindow* parent)>;
void SetMiniBrushTipMaker(MiniBrushTipMaker maker);

inline constexpr int TVX_IdleTimerID = 67152637;
inline constexpr int TVX_WindowManagementTimerID = 90210;

class MainWindow : public wxFrame {
public:
    MainWindow();
    ~MainWindow() override;

    // Sets the redraw request; the redraw timer serves it (any thread).
    void PostRedisplay() { redisplayRequested.store(true, std::memory_order_release); }
    bool IsRedisplayRequested() const { return redisplayRequested.load(std::memory_order_acquire); }
    void TriggerTimedRefresh() { windowSizeTimer.Start(); }
    void HandleInterfaceReshape();
    TVX_WX_GL_Canvas* GetGLCanvas() const { return glCanvas; }
    TVX_WX_GL_Canvas* GetViewportWindow() const { return glCanvas; }
    void ClearFocus();
    void ShowViewportCursor();
    void HideViewportCursor();
    // Connects the empty key-down handler to the window and every child.
    void connectKeyDownEvent(wxWindow* window);
    // The application has started and both lists exist. Nothing calls it.
    bool CanPrintMessage() const;
    // The constructor's resets again: every window pointer null, messages
    // collapsed, the strip's height 100, no redraw request. Nothing calls it
    // (on a built frame it forgets the frame's children, which the toolkit
    // still owns).
    void InitializeVariables();
    // Lets the event go on. Bound to no event.
    void OnCommandEvent(wxCommandEvent& event);
    // A menu bar "&File" with "&Quit" (id 5006) and the sub-menu "Sub Menu"
    // with "&Sub Menu Item" (id 0), kept in `menuBar` and set on the frame.
    // Nothing calls it, so the frame has no menu bar.
    void CreateMainMenu();

    // --- Timers (public for tests, which tick them by hand) ---
    void OnIdleTimer(wxTimerEvent& event);
    void OnWindowManagementTimer(wxTimerEvent& event);
    int canvasRefreshes = 0;  // refreshes the redraw timer asked for

    // --- Message and hint lists ---
    void PrintMessage(const char* text);
    void PrintWarningMessage(const char* text);
    void PrintMessageRaw(const std::string& text);
    void PrintHint(const char* text);
    void PrintMessageToListBox(wxListBox* list, const std::string& text, bool replace);
    void FlashMessageBox();
    void ToggleMessagesExpanded();
    TVX_LineQueue& Lines() { return lineQueue; }
    // The message, warning, hint and repeat hooks of OS (any thread).
    void InstallMessageHooks();

    // --- Viewport overlay controls ---
    void UpdateViewportControls();
    void UpdateViewportControlPositions();
    void UpdateViewportOrientation(TVX_Viewport* viewport, TVXwxComboBox* box);
    void UpdateViewportDisplayMode(TVX_Viewport* viewport, TVXwxComboBox* box);
    void ViewportOrientationSelected(wxCommandEvent& event);
    void ViewportDisplayModeSelected(wxCommandEvent& event);
    void RepositionMainWindowShortcuts();
    // Lists the current map's layers, top layer first, and shows the
    // current one; "( empty )" without layers.
    void UpdateLayerComboBox();
    // A row of the layer box chosen: its layer becomes the current layer.
    void OnCurrentLayerChanged(wxCommandEvent& event);
    void UpdateMiniBrushTipPanel();

    // --- Interface rescaling (TVX_InterfaceRescaling.h) ---
    // Records the window on first sight, then restores it to its record
    // (ratios 1) or scales it from the record; a status bar is left alone.
    void RescaleWXWindow(wxWindow* window, float rx, float ry);
    // Rescales every descendant in the toolkit's child order; with the
    // application's rescale-menu-frame option on, content lower than the
    // parent is shrunk vertically to fit (at most 5 attempts).
    void RecurseAllWXChildren(wxWindow* parent, float rx, float ry);
    // The menu-frame pass of every layout: the menu frame's windows back to
    // (or scaled from) their records, the frame fitted to its content (the
    // option off) or its content to the frame (on), tree controls stretched,
    // then the viewport controls and shortcuts placed again. Nothing without
    // a menu frame or with an empty client area.
    void HandleInterfaceReshapeMenuFrameOnly();
    wxWindow* previousRescaledWindow = nullptr;  // the sibling handled just before, during a pass

    void OnClose(wxCloseEvent& event);
    void OnWindowSized(wxSizeEvent& event);
    void OnWindowMoved(wxMoveEvent& event);

    wxListBox* messageListBox = nullptr;
    wxListBox* hintListBox = nullptr;
    TVX_WX_GL_Canvas* glCanvas = nullptr;
    TVXwxComboBox* orientationComboBoxes[4] = {};
    TVXwxComboBox* displayModeComboBoxes[4] = {};
    TransparentOverlayWindow* viewportOverlayTopLeft[4] = {};
    TransparentOverlayWindow* viewportOverlayTopRight = nullptr;
    wxButton* maximizeButton = nullptr;
    wxButton* currentToolButton = nullptr;
    wxButton* toggleMenuOverlayButton = nullptr;
    wxButton* layersButton = nullptr;
    wxButton* moreLessMessageButton = nullptr;
    wxButton* brushControlButton = nullptr;
    TVXwxComboBox* layersComboBox = nullptr;
    wxPanel* sidePanel = nullptr;
    wxPanel* miniBrushTipPanel = nullptr;  // the place of the panels' brush tip panel
    BaseWindowUtilitiesPanel* topPanel = nullptr;
    BaseWindowUtilitiesPanel* bottomPanel = nullptr;
    wxColour messageListColour;
    bool messagesExpanded = false;
    int bottomPanelHeight = 100;
    std::mutex messageListMutex;

    TKZMTimer paintIntervalTimer;    // since the last paint
    TKZMTimer flashMessageBoxTimer;  // the yellow flash of the message list
    TKZMTimer windowSizeTimer;       // the delayed re-layout

private:
    void CreateGLCanvas();
    void CreatePanels();
    void CreateTopPanelElements();
    void ShowLine(TVX_LineQueue::Kind kind, const std::string& text);

    std::atomic<bool> redisplayRequested{false};
    wxTimer idleTimer;
    wxTimer windowManagementTimer;
    std::string lastMessage;
    std::string lastHint;
    TVX_LineQueue lineQueue;
};

}  // namespace TVX::GUI
