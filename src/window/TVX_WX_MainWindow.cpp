/*
 * Builds the main window around the OpenGL canvas and keeps its panels, floating viewport controls
 * and message lists in step with the application. The constructor creates the controls before
 * binding the frame's own events. From then on a 16 ms timer turns redraw requests into canvas
 * refreshes and acts on settled size changes, while a 200 ms timer runs the idle callback and ends
 * the message flash. Printed text enters a line queue through global hooks and comes back through
 * ShowLine into the list boxes. Choices in the combo boxes are matched by their text and sent on
 * as events or named commands.
 */
#include "window/TVX_WX_MainWindow.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/panel.h>

#include <algorithm>
#include <cmath>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "commands/TVX_Events.h"
#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "mesh/TKZMMaterial.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_MapLayer.h"
#include "window/TVX_CompactStyle.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_DisplayText.h"
#include "window/TVX_InterfaceRescaling.h"
#include "window/TVX_WX_App.h"
#include "window/TVX_WX_GL_Canvas.h"
#include "window/TVX_ToolPopupMenu.h"
#include "window/TVX_ViewportPanel.h"
#include "window/TVX_WidgetBuilders.h"
#include "window/TVX_WindowServices.h"
#include "window/TVX_WindowTags.h"
#include "window/TVX_WindowWrapper.h"

namespace TVX::GUI {

namespace {

// The function-local static is built on first use, so SetMiniBrushTipMaker can store a maker at
// any moment, even during static initialization. An unset maker is an empty function, which
// CreatePanels tests for.
MiniBrushTipMaker& BrushTipMaker()
{
    static MiniBrushTipMaker maker;
    return maker;
}

// Top edge of the canvas. It has to equal the height HandleInterfaceReshape gives the top panel
// (30), otherwise the two overlap or leave a gap.
constexpr int kCanvasY = 30;
constexpr int kCommandUpdateViewportControls = 15007;
// A repaint that needs all four viewports rendered again waits this long
// after the previous paint (the single-precision value of 1/120).
constexpr double kAllViewportsRepaintInterval = static_cast<double>(1.0f / 120.0f);
// How long the frame size must stay unchanged before the interface is laid out again; measured by
// windowSizeTimer, which OnWindowSized starts.
constexpr double kTimedRefreshDelay = 0.25;
// Minimum length of the message flash. It is compared on the 200 ms idle tick, so the colour goes
// back at the first tick past this value and not exactly on it.
constexpr double kFlashDuration = 0.5;

bool Started() { return TVX_App().IsStarted(); }

// False without a registered window or while it is iconized. Both timer handlers then return
// early, so a pending redraw request keeps its flag and is taken up once the window is restored.
bool MainWindowUsable()
{
    MainWindow* window = TVX_WindowWrapper_GetMainWindow();
    return window && !window->IsIconized();
}

// Rounds down to a multiple of 16, for example 1000 to 992. Integer division rounds a negative
// value towards zero instead, so callers clamp to 0 first.
int Down16(int value) { return value / 16 * 16; }

const char* Text(int id) { return Lang.GetText(id); }

// The hooks are plain functions without an object, so each looks up the registered window at call
// time and drops the text when there is none. They push to the queue instead of touching the list
// boxes, because those may be used on the GUI thread alone.
void TVX_WX_OnPrintMessage(const char* text)
{
    if (MainWindow* window = TVX_WindowWrapper_GetMainWindow()) window->Lines().Push(TVX_LineQueue::Kind::Message, text);
}
void TVX_WX_OnPrintWarningMessage(const char* text)
{
    if (MainWindow* window = TVX_WindowWrapper_GetMainWindow()) window->Lines().Push(TVX_LineQueue::Kind::Warning, text);
}
void TVX_WX_OnPrintHint(const char* text)
{
    if (MainWindow* window = TVX_WindowWrapper_GetMainWindow()) window->Lines().Push(TVX_LineQueue::Kind::Hint, text);
}
// Serves both "no repeat" hooks. ShowLine answers this kind with a flash and does not print the
// text.
void TVX_WX_OnPrintMessageFailed(const char* text)
{
    if (MainWindow* window = TVX_WindowWrapper_GetMainWindow()) window->Lines().Push(TVX_LineQueue::Kind::Repeat, text);
}

// Refills the box only when its rows differ from the wanted ones, which leaves an unchanged box
// undisturbed. The count is compared first, so the loop never asks the box for a row it does not
// have.
void UpdateComboBox(TVXwxComboBox* box, const std::vector<std::string>& items, const std::string& value)
{
    bool same = box->GetCount() == items.size();
    for (size_t i = 0; same && i < items.size(); ++i)
        same = box->GetString(static_cast<unsigned>(i)).utf8_string() == items[i];
    if (!same) {
        box->Clear();
        for (const std::string& item : items) box->Append(wxString::FromUTF8(item));
    }
    // Compared after a possible refill, so a selection lost together with the old rows is set
    // again.
    if (box->GetValue().utf8_string() != value) box->SetValue(wxString::FromUTF8(value));
}

TVX_MapManager* Maps()
{
    TVX_WorkerManager* hub = TVX_Hub();
    return hub ? hub->MapManager() : nullptr;
}

TVX_MapLayerGroup* CurrentMapLayerGroup() { return Maps() ? Maps()->GetMapLayerGroup() : nullptr; }

// Finds the viewport through the ID that UpdateViewportControls stored on the box. A non-null
// result implies that box is set too, so callers need to test just the viewport; box may be set
// although the result is null.
TVX_Viewport* ViewportFromEvent(wxCommandEvent& event, TVXwxComboBox*& box)
{
    box = dynamic_cast<TVXwxComboBox*>(event.GetEventObject());
    if (!box) return nullptr;
    return GetThingyFromID<TVX_Viewport>(static_cast<uint32_t>(GetIDFromEvent(event)));
}

}  // namespace

// The overlay is a frame of its own that floats above its parent, not a child inside the parent's
// client area. It is therefore placed in screen coordinates and has to be moved whenever the main
// window moves.
TransparentOverlayWindow::TransparentOverlayWindow(wxWindow* parent, wxWindowID id, const wxSize& size) :
    wxFrame(parent, id, "", wxDefaultPosition, size, wxBORDER_NONE | wxFRAME_FLOAT_ON_PARENT | wxFRAME_NO_TASKBAR,
            "frame")
{
    if (parent) SetBackgroundColour(parent->GetBackgroundColour());
}

// Takes the first name of the drop and ignores further ones; an empty list is refused. The main
// window is brought to the front before the drop is acted on, since the drag usually started in
// another window.
bool ViewportDropTarget::OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names)
{
    if (names.empty()) return false;
    if (TVX_WX_App* app = GetTVXApp()) {
        app->SetApplicationToForeground();
        if (app->mainWindow) app->SetTopWindow(static_cast<wxWindow*>(app->mainWindow));
    }
    const char* name = wxStringToUTF8(names[0]);
    // The toolkit's file lists carry absolute paths, so the manager's drag
    // marker arrives as "/managerTreeCtrl".
    if (std::string(name) == "managerTreeCtrl" || std::string(name) == "/managerTreeCtrl") {
        // A drag from the manager tree carries a marker instead of a path, so it must be caught
        // before the general callback would take the marker for a file name.
        TVX_Import().DropSelectedMapSource(x, y);
        return true;
    }
    if (TVX_DropCallback drop = TVX_WindowWrapper_Callbacks().fOnDragDrop) {
        drop(name, x, y);
        TVX_WindowWrapper_PostRedisplay_Internal();
    }
    TVX_ProcessEvents();
    return true;
}

// The order of steps matters. The window is registered before its parts are made, so code reached
// from there can already find it. Keys are connected after the controls exist, because that walk
// covers the children present at the time. Size and move handlers are bound last, so the sizes set
// here do not reach OnWindowSized. The line queue gets three functions: one shows a line, one
// defers its draining to the event loop through CallAfter, one tells whether the caller is on the
// GUI thread.
MainWindow::MainWindow() :
    wxFrame(nullptr, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame"),
    idleTimer(this, TVX_IdleTimerID),
    windowManagementTimer(this, TVX_WindowManagementTimerID),
    lineQueue([this](TVX_LineQueue::Kind kind, const std::string& text) { ShowLine(kind, text); },
              [this](std::function<void()> drain) { CallAfter(std::move(drain)); }, [] { return wxIsMainThread(); })
{
    // Before any control is made, so every natural size is the compact one.
    TVX_InstallCompactStyle();
    SetMinSize(wxSize(800, 600));
    idleTimer.Start(200, wxTIMER_CONTINUOUS);
    windowManagementTimer.Start(16, wxTIMER_CONTINUOUS);
    SetClientSize(800, 600);
    SetBackgroundColour(wxColour(240, 240, 255));
    TVX_WindowWrapper_SetMainWindow(this);
    CreateGLCanvas();
    CreatePanels();
    CreateTopPanelElements();
    connectKeyDownEvent(this);

    Bind(wxEVT_TIMER, &MainWindow::OnIdleTimer, this, TVX_IdleTimerID);
    Bind(wxEVT_TIMER, &MainWindow::OnWindowManagementTimer, this, TVX_WindowManagementTimerID);
    // Without Skip the event ends here, so a left press on the frame has no effect until the
    // application has started.
    Bind(wxEVT_LEFT_DOWN, [](wxMouseEvent& event) {
        if (Started()) event.Skip();
    });
    // An empty handler that does not skip keeps the toolkit from erasing the background before a
    // paint, which would flicker.
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_CLOSE_WINDOW, &MainWindow::OnClose, this);
    // Fires for hiding as well as for showing; UpdateViewportControlPositions checks IsShown and
    // hides the floating overlays together with the frame.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        if (Started()) UpdateViewportControlPositions();
        event.Skip();
    });
    // The cursor may have been hidden over the canvas, so it is brought back when the pointer
    // leaves the frame.
    Bind(wxEVT_LEAVE_WINDOW, [](wxMouseEvent& event) {
        if (Started()) TVX_WindowWrapper_ShowCursor();
        event.Skip();
    });
    Bind(wxEVT_IDLE, [](wxIdleEvent& event) {
        if (Started()) EmptyStringGarbage();
        event.Skip();
    });
    Bind(wxEVT_MOVE, &MainWindow::OnWindowMoved, this);
    Bind(wxEVT_SIZE, &MainWindow::OnWindowSized, this);
    Bind(wxEVT_CHAR, [](wxKeyEvent& event) {
        if (Started()) event.Skip();
    });
}

// The timers stop first so that no tick runs on a half-destroyed window. The five hooks set by
// InstallMessageHooks are then removed, and the registration is cleared only if it still names
// this window, so a successor that registered itself stays in place.
MainWindow::~MainWindow()
{
    idleTimer.Stop();
    windowManagementTimer.Stop();
    OS.AssignOnPrintMessage(nullptr);
    OS.AssignOnWarningMessage(nullptr);
    OS.AssignOnPrintHint(nullptr);
    OS.AssignOnPrintMessageNoRepeatFailed(nullptr);
    OS.AssignOnWarningMessageNoRepeatFailed(nullptr);
    if (TVX_WindowWrapper_GetMainWindow() == this) TVX_WindowWrapper_SetMainWindow(nullptr);
}

// Creates the canvas, then the floating controls that lie over it. The first size is provisional:
// with bottomPanelHeight at 100 it is 800 x 470, the 600 pixel client height less 30 for the top
// panel and 100 for the bottom one. HandleInterfaceReshape replaces it later.
void MainWindow::CreateGLCanvas()
{
    glCanvas = new TVX_WX_GL_Canvas(this, wxID_ANY, wxPoint(0, kCanvasY), wxSize(800, 570 - bottomPanelHeight), 0,
                                    "TVX_WX_GL_Canvas");
    // The window takes ownership of the drop target and deletes it.
    glCanvas->SetDropTarget(new ViewportDropTarget);
    // The tool menu takes every right press before the canvas's own handling.
    glCanvas->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent&) { TVX_ShowToolPopup(glCanvas); });
    // One overlay for each of the four viewport slots, hidden until UpdateViewportControlPositions
    // has placed it. Both boxes start at x 0; that method also moves the display mode box to the
    // right of the orientation box.
    for (int i = 0; i < 4; ++i) {
        viewportOverlayTopLeft[i] = new TransparentOverlayWindow(this, wxID_ANY, wxSize(200, 26));
        viewportOverlayTopLeft[i]->Hide();
        orientationComboBoxes[i] = new TVXwxComboBox(viewportOverlayTopLeft[i], wxID_ANY, "[item]", wxPoint(0, 0),
                                                     wxSize(85, 26), 0, nullptr, wxCB_READONLY | wxCB_DROPDOWN);
        orientationComboBoxes[i]->SetToolTip(wxString::FromUTF8(Text(1344)));
        SetFontHeight(orientationComboBoxes[i], 12);
        displayModeComboBoxes[i] = new TVXwxComboBox(viewportOverlayTopLeft[i], wxID_ANY, "[item]", wxPoint(0, 0),
                                                     wxSize(100, 26), 0, nullptr, wxCB_READONLY | wxCB_DROPDOWN);
        displayModeComboBoxes[i]->SetToolTip(wxString::FromUTF8(Text(139)));
        SetFontHeight(displayModeComboBoxes[i], 12);
    }
    // A single maximize button serves the four viewports: its overlay moves to whichever viewport
    // is current.
    viewportOverlayTopRight = new TransparentOverlayWindow(this, wxID_ANY, wxDefaultSize);
    viewportOverlayTopRight->Hide();
    viewportOverlayTopRight->SetSize(40, 22);
    maximizeButton = new wxButton(viewportOverlayTopRight, wxID_ANY, wxString::FromUTF8(Text(1737)), wxPoint(0, 0),
                                  wxSize(40, 20), 0, wxDefaultValidator, "button");
    SetFontHeight(maximizeButton, 15);
    maximizeButton->SetToolTip(wxString::FromUTF8(Text(786)));
    SetupClickEventWithHotkeyMapping(maximizeButton, "ToggleMaximizeViewport");
    SetFontHeight(maximizeButton, 14);
    glCanvas->Show();
    glCanvas->Refresh(false);
}

// Creates the controls of the top and bottom panels at provisional places;
// RepositionMainWindowShortcuts aligns the buttons and the layer box once the panels have their
// real widths. UndoIncHeight takes back the cursor's step down after a button, so that the next
// control can share its row.
void MainWindow::CreatePanels()
{
    topPanel = new BaseWindowUtilitiesPanel(this);
    topPanel->Show();
    BaseWindowUtilities& top = topPanel->Builder();
    top.BeginCreatingWidgets(topPanel);
    top.Cursor().SetX(topPanel->GetSize().GetWidth() - 100);
    top.Cursor().SetY(2);
    currentToolButton = top.Button("Tool Settings", "", "SetActionPanelMode_CurrentToolShowPanel");
    currentToolButton->SetSize(120, 26);
    SetFontHeight(currentToolButton, 14);
    top.Cursor().UndoIncHeight();
    top.EndCreatingWidgets();
    top.BeginCreatingWidgets(topPanel);
    top.Cursor().SetX((topPanel->GetSize().GetWidth() - 80) / 2);
    top.Cursor().SetY(2);
    toggleMenuOverlayButton = top.Button(Text(1754), Text(1755), "ToggleMenuFrame");
    toggleMenuOverlayButton->SetSize(100, 26);
    SetFontHeight(toggleMenuOverlayButton, 14);
    top.EndCreatingWidgets();

    bottomPanel = new BaseWindowUtilitiesPanel(this);
    bottomPanel->Show();
    // The maker may be unset or may return null. The plain panel made in that case guarantees that
    // miniBrushTipPanel is not null, which HandleInterfaceReshape relies on.
    miniBrushTipPanel = BrushTipMaker() ? BrushTipMaker()(bottomPanel) : nullptr;
    if (!miniBrushTipPanel) miniBrushTipPanel = new wxPanel(bottomPanel, wxID_ANY);
    miniBrushTipPanel->Hide();
    sidePanel = new wxPanel(this, wxID_ANY, wxPoint(0, 0), wxDefaultSize, wxBORDER_SIMPLE, "panel");
    sidePanel->Show();

    BaseWindowUtilities& bottom = bottomPanel->Builder();
    bottom.BeginCreatingWidgets(bottomPanel);
    const int bottomWidth = bottomPanel->GetSize().GetWidth();
    bottom.Cursor().SetX(bottomWidth - 165);
    bottom.Cursor().SetY(4);
    layersButton = bottom.Button(Text(1742), Text(1743), "ShowLayersInManager");
    layersButton->SetSize(70, 26);
    bottom.Cursor().UndoIncHeight();
    SetFontHeight(layersButton, 14);
    layersComboBox = new TVXwxComboBox(bottomPanel, wxID_ANY, "[item]", wxPoint(bottom.Cursor().X(), 2),
                                       wxSize(150, 26), 0, nullptr, wxCB_READONLY | wxCB_DROPDOWN);
    SetFontHeight(layersComboBox, 14);
    bottom.Cursor().SetX((bottomWidth - 80) / 2);
    bottom.Cursor().SetY(2);
    moreLessMessageButton = bottom.Button("Expand Messages", "", "ToggleMessagesExpanded");
    moreLessMessageButton->SetSize(160, 26);
    SetFontHeight(moreLessMessageButton, 14);
    bottom.Cursor().SetX(10);
    bottom.Cursor().SetY(2);
    brushControlButton = bottom.Button(Text(1710), Text(1711), "OnSelectSecondaryMenu_BrushControl");
    brushControlButton->SetSize(brushControlButton->GetSize().GetWidth(), 26);
    SetFontHeight(brushControlButton, 14);
    bottom.EndCreatingWidgets();

    messageListBox = new wxListBox(bottomPanel, wxID_ANY, wxPoint(10, 30), wxSize(400, bottomPanelHeight - 20), 0,
                                   nullptr, 0, wxDefaultValidator, "listBox");
    // Remembered before the first flash can change it; OnIdleTimer puts this colour back when the
    // flash ends.
    messageListColour = messageListBox->GetBackgroundColour();
    SetFontHeight(messageListBox, 14);
    hintListBox = new wxListBox(bottomPanel, wxID_ANY, wxPoint(420, 30), wxSize(400, bottomPanelHeight - 20), 0,
                                nullptr, 0, wxDefaultValidator, "listBox");
    SetFontHeight(hintListBox, 14);
    // Installed after both list boxes exist, since PrintMessageToListBox discards a line while
    // either of them is missing.
    InstallMessageHooks();
    for (wxWindow* panel : {static_cast<wxWindow*>(topPanel), static_cast<wxWindow*>(bottomPanel), static_cast<wxWindow*>(sidePanel)})
        panel->SetBackgroundColour(wxColour(229, 229, 247));
}

// Connects the global output to this window. The destructor must reset the same five hooks, so a
// hook added here needs its counterpart there.
void MainWindow::InstallMessageHooks()
{
    OS.AssignOnPrintMessage(TVX_WX_OnPrintMessage);
    OS.AssignOnWarningMessage(TVX_WX_OnPrintWarningMessage);
    OS.AssignOnPrintHint(TVX_WX_OnPrintHint);
    OS.AssignOnWarningMessageNoRepeatFailed(TVX_WX_OnPrintMessageFailed);
    OS.AssignOnPrintMessageNoRepeatFailed(TVX_WX_OnPrintMessageFailed);
}

void MainWindow::CreateTopPanelElements()
{
    auto* name = new TVXwxStaticText(topPanel, wxID_ANY, "Tarvix", wxPoint(10, 0), wxDefaultSize, 0, "staticText");
    name->Bind(wxEVT_LEFT_DOWN, [](wxMouseEvent&) { TVX_Commands().CallCommandByName("ClickApplicationName"); });
    name->SetForegroundColour(wxColour(255, 255, 255));
    wxFont font = name->GetFont();
    // A width of 0 leaves the character width to the toolkit, so just the height of 22 pixels is
    // fixed.
    font.SetPixelSize(wxSize(0, 22));
    font.SetWeight(wxFONTWEIGHT_BOLD);
    name->SetOwnFont(font);
    // As large as its large font's text, so the name is never cut.
    MakeTextAutoscale(name);
}

// Refers to the bar made by CreateMainMenu and is null until then.
wxMenuBar* menuBar = nullptr;

void CreateMenuEntry(wxMenuBar* bar, const std::string& title, const std::string& help)
{
    bar->Append(new wxMenu, wxString::FromUTF8(title));
    // The toolkit asserts on a help text for an item the bar does not hold.
    if (bar->FindItem(1)) bar->SetHelpString(1, wxString::FromUTF8(help));
}

bool MainWindow::CanPrintMessage() const { return Started() && messageListBox && hintListBox; }

// Only forgets the pointers and destroys nothing, as the windows belong to their parents in the
// toolkit. Called on a finished window, it would cut it off from its live controls. The height of
// 100 goes with messagesExpanded being false, the same pair ToggleMessagesExpanded uses.
void MainWindow::InitializeVariables()
{
    messageListBox = hintListBox = nullptr;
    glCanvas = nullptr;
    for (int i = 0; i < 4; ++i) {
        orientationComboBoxes[i] = displayModeComboBoxes[i] = nullptr;
        viewportOverlayTopLeft[i] = nullptr;
    }
    viewportOverlayTopRight = nullptr;
    maximizeButton = currentToolButton = toggleMenuOverlayButton = nullptr;
    layersButton = moreLessMessageButton = brushControlButton = nullptr;
    layersComboBox = nullptr;
    sidePanel = miniBrushTipPanel = nullptr;
    topPanel = bottomPanel = nullptr;
    previousRescaledWindow = nullptr;
    messagesExpanded = false;
    bottomPanelHeight = 100;
    redisplayRequested.store(false, std::memory_order_release);
}

void MainWindow::OnCommandEvent(wxCommandEvent& event) { event.Skip(); }

void MainWindow::CreateMainMenu()
{
    menuBar = new wxMenuBar;
    auto* file = new wxMenu;
    file->Append(5006, "&Quit");
    auto* sub = new wxMenu;
    sub->Append(0, "&Sub Menu Item");
    file->AppendSubMenu(sub, "Sub Menu");
    menuBar->Append(file, "&File");
    // The frame owns the bar from here on and deletes it; menuBar merely refers to it.
    SetMenuBar(menuBar);
}

// Recurses through the children that exist at the time of the call. A control created afterwards
// is not covered and needs a call of its own.
void MainWindow::connectKeyDownEvent(wxWindow* window)
{
    if (!window) return;
    // Consumed here, after the application's event filter saw it (hot keys).
    window->Bind(wxEVT_KEY_DOWN, [](wxKeyEvent&) {});
    for (wxWindow* child : window->GetChildren()) connectKeyDownEvent(child);
}

// Lays out the whole window from its client size. With W 1000, H 700 and a bottom height of 100,
// the canvas becomes 992 x 560 (570 rounded down), the bottom panel starts at y 590 with height
// 110, and the side panel gets the remaining 8 pixels of width. The panels and both list boxes
// must exist, as they are used without a test.
void MainWindow::HandleInterfaceReshape()
{
    if (TVX_InterfaceRescalingInstalled()) HandleInterfaceReshapeMenuFrameOnly();
    const wxSize client = GetClientSize();
    const int W = client.GetWidth(), H = client.GetHeight();
    topPanel->SetSize(W, 30);
    bottomPanel->SetSize(W, bottomPanelHeight);
    // A client area smaller than the fixed parts (while the window manager
    // is still placing the window) leaves them no room, never a negative size.
    const int canvasWidth = Down16(std::max(W, 0));
    const int canvasHeight = Down16(std::max(H - kCanvasY - bottomPanelHeight, 0));
    glCanvas->SetSize(0, kCanvasY, canvasWidth, canvasHeight);
    // Second sizing of the bottom panel: it also takes the rows the canvas lost to rounding, up to
    // 15 pixels, so no gap opens between them.
    bottomPanel->SetSize(0, canvasHeight + kCanvasY, W, std::max(H - canvasHeight - kCanvasY, 0));
    int offset = 0;
    const int bottomHeight = bottomPanel->GetSize().GetHeight();
    // A missing application object counts as showing the brush tip. The tip covers x 4 to 72, and
    // offset moves the two lists to the right of it.
    if (TVX_WX_App* app = GetTVXApp(); !app || app->showMiniBrushTip) {
        miniBrushTipPanel->SetSize(4, 2, 68, bottomHeight);
        miniBrushTipPanel->Show();
        offset = 72;
    } else {
        miniBrushTipPanel->Hide();
    }
    sidePanel->SetSize(canvasWidth, kCanvasY, W - canvasWidth, canvasHeight);
    // Two equal columns. For W 1000 and offset 72 the width is (1000 - 10 - 72) / 2 - 4 = 455, so
    // messages span x 76 to 531 and hints 541 to 996. The clamp keeps a very narrow window from
    // giving a negative size.
    const int listWidth = std::max((W - 10 - offset) / 2 - 4, 0);
    const int listHeight = std::max(bottomHeight - 34, 0);
    messageListBox->SetSize(offset + 4, 30, listWidth, listHeight);
    hintListBox->SetSize(listWidth + offset + 14, 30, listWidth, listHeight);
    // These two come last because they read the new panel widths and the new screen position of
    // the canvas.
    RepositionMainWindowShortcuts();
    UpdateViewportControls();
}

// Hands the keyboard focus to the canvas, which takes it away from a list or combo box that would
// otherwise go on reacting to keys.
void MainWindow::ClearFocus()
{
    if (glCanvas) glCanvas->SetFocus();
}

// Sets the cursor on the frame and on the canvas, because the canvas has one of its own that
// HideViewportCursor may have made blank.
void MainWindow::ShowViewportCursor()
{
    SetCursor(*wxSTANDARD_CURSOR);
    if (glCanvas) glCanvas->SetCursor(*wxSTANDARD_CURSOR);
}

void MainWindow::HideViewportCursor()
{
    if (glCanvas) glCanvas->SetCursor(wxCursor(wxCURSOR_BLANK));
}

// Does nothing while another application is active, so the idle callback, the end of a flash and
// the hover check all wait until this one is active again.
void MainWindow::OnIdleTimer(wxTimerEvent&)
{
    if (!Started() || !MainWindowUsable() || !wxTheApp->IsActive()) return;
    if (TVX_WX_App* app = GetTVXApp()) app->DeleteWindowsStagedForDeletion();
    if (TVX_VoidCallback idle = TVX_WindowWrapper_Callbacks().fOnIdle) idle();
    if (flashMessageBoxTimer.IsTiming() && messageListBox && flashMessageBoxTimer.Read() > kFlashDuration) {
        messageListBox->SetBackgroundColour(messageListColour);
        flashMessageBoxTimer.Stop();
        messageListBox->Refresh(false);
    }
    TVX_Viewports().ProcessViewportHoverInfo();
}

// Handles two separate jobs on each tick: a pending redraw request, then a pending size change.
// Painting is thus limited to one refresh per tick, however many requests arrive in between.
void MainWindow::OnWindowManagementTimer(wxTimerEvent&)
{
    if (!Started() || !MainWindowUsable()) return;
    if (IsRedisplayRequested()) {
        // Gives the interval a starting point when the timer is not running yet; otherwise Read
        // below would have nothing to measure from.
        if (!paintIntervalTimer.IsTiming()) paintIntervalTimer.Start();
        bool anyCurrent = false;
        for (int i = 0; i < 4; ++i)
            if (TVX_Viewport* viewport = TVX_Viewports().Viewport(i); viewport && viewport->RenderedSceneStatus == 0)
                anyCurrent = true;
        // A viewport whose status is 0 lets the refresh go at once. Otherwise it waits for the
        // interval of about 8.3 ms, which is shorter than the 16 ms between ticks, so a request
        // held back is normally served on the next one.
        if (anyCurrent || paintIntervalTimer.Read() >= kAllViewportsRepaintInterval) {
            // Cleared before the refresh, so a request made from here on, even during the paint,
            // sets the flag again and is not lost.
            redisplayRequested.store(false, std::memory_order_release);
            ++canvasRefreshes;
            glCanvas->Refresh(false);
        }
    }
    if (windowSizeTimer.IsTiming()) {
        // Returns while the size is still settling, which also postpones the thaw below until the
        // new layout is in place.
        if (windowSizeTimer.Read() <= kTimedRefreshDelay) return;
        TVX_OnInterfaceChanged();
        // Stopped after the layout call, so a size event raised by that call cannot start another
        // round.
        windowSizeTimer.Stop();
    }
    // Counterpart of the FreezeInterfaceDrawing calls in the update methods: several updates
    // between two ticks are released together here.
    if (TVX_WX_App* app = GetTVXApp()) app->ThawInterfaceDrawing();
}

void MainWindow::OnClose(wxCloseEvent& event)
{
    TVX_IntCallback exitQuery = TVX_WindowWrapper_Callbacks().fOnExitQuery;
    // Before start-up (or without an exit question) the close is neither
    // passed on nor vetoed: the frame stays.
    if (!Started() || !exitQuery) return;
    // The answer is not used here. The close is vetoed in either case, so the frame stays open and
    // the actual exit is left to what the callback sets in motion.
    exitQuery();
    if (event.CanVeto()) event.Veto();
}

// Just notes the time; the costly layout runs from OnWindowManagementTimer once the size has
// settled. Skip lets the toolkit do its own size handling.
void MainWindow::OnWindowSized(wxSizeEvent& event)
{
    if (Started()) windowSizeTimer.Start();
    event.Skip();
}

void MainWindow::OnWindowMoved(wxMoveEvent& event)
{
    if (Started()) {
        if (TVX_App().GetRescaleMenuFrame()) {
            TVX_MenuFrame().ResetCentering();
            TVX_MenuFrame().ShowMenuFrame(false);
        }
        // The overlays are placed in screen coordinates, so they have to be moved along with the
        // frame.
        UpdateViewportControlPositions();
    }
    event.Skip();
}

// --- Message and hint lists ---

void MainWindow::ShowLine(TVX_LineQueue::Kind kind, const std::string& text)
{
    // Reached through the line queue. The text of a Repeat line is dropped, as it stands for a
    // message that is already shown.
    switch (kind) {
    case TVX_LineQueue::Kind::Message: PrintMessage(text.c_str()); break;
    case TVX_LineQueue::Kind::Warning: PrintWarningMessage(text.c_str()); break;
    case TVX_LineQueue::Kind::Hint: PrintHint(text.c_str()); break;
    case TVX_LineQueue::Kind::Repeat: FlashMessageBox(); break;
    }
}

// The prefix becomes part of the text compared with lastMessage, so the same words printed once as
// a message and once as a warning count as two different lines. A null text prints the bare
// prefix.
void MainWindow::PrintMessage(const char* text) { PrintMessageRaw(std::string("> ") + (text ? text : "")); }

void MainWindow::PrintWarningMessage(const char* text)
{
    PrintMessageRaw(std::string("! ") + (text ? text : ""));
    FlashMessageBox();
}

// Suppresses just an immediate repeat: A, A gives one entry and a flash, while A, B, A gives three
// entries.
void MainWindow::PrintMessageRaw(const std::string& text)
{
    if (text.empty()) return;
    if (text == lastMessage) {
        FlashMessageBox();
        return;
    }
    PrintMessageToListBox(messageListBox, text, false);
    lastMessage = text;
}

// A new hint replaces the previous one instead of being added below it. A repeated hint returns
// silently, without the flash a repeated message gets.
void MainWindow::PrintHint(const char* text)
{
    const std::string hint = text ? text : "";
    if (hint == lastHint) return;
    lastHint = hint;
    PrintMessageToListBox(hintListBox, hint, true);
}

// Common end of both message paths: cleans the text, breaks it into rows that fit the list's width
// and shows them, replacing the old content for a hint. The mutex is not recursive, so nothing
// called while it is held may print to a list directly.
void MainWindow::PrintMessageToListBox(wxListBox* list, const std::string& text, bool replace)
{
    if (!Started() || !messageListBox || !hintListBox || !list) return;
    std::lock_guard<std::mutex> lock(messageListMutex);
    // Outside text (a path, a name from a file) may hold bytes that are not
    // UTF-8: the toolkit would show the whole row empty.
    const std::string plain = GetUnformattedString(TVX_ValidUTF8(text).c_str());
    // Keeps the list from redrawing for each row. Freeze and Thaw must stay paired, so an early
    // return between them would leave the list frozen.
    list->Freeze();
    wxClientDC dc(list);
    // The text is measured in the list's own font; with another font the computed breaks would not
    // match what is drawn.
    dc.SetFont(list->GetFont());
    // Keeps 40 pixels of the width free, so a list 455 pixels wide breaks its rows at 415.
    const int rowLimit = list->GetSize().GetWidth() - 40;
    const std::vector<std::string> rows = TVX_BuildMessageRows(
        plain, !replace, rowLimit,
        [&dc](const std::string& row) { return dc.GetTextExtent(wxString::FromUTF8(row)).GetWidth(); });
    TVX_ShowMessageRows(*list, rows, replace);
    list->Thaw();
}

// Sets the colour and starts the timer; OnIdleTimer restores the old colour later, so this returns
// at once. A further flash during the first one prolongs it.
void MainWindow::FlashMessageBox()
{
    if (!messageListBox) return;
    messageListBox->SetBackgroundColour(wxColour(255, 255, 64));
    flashMessageBoxTimer.Start();
    messageListBox->Refresh(false);
}

void MainWindow::ToggleMessagesExpanded()
{
    messagesExpanded = !messagesExpanded;
    // Must change before TVX_OnInterfaceChanged, so that a layout made from there sees the new
    // height. At a client height of 700, expanding takes the canvas from 560 to 464 rows (470
    // rounded down to a multiple of 16).
    bottomPanelHeight = messagesExpanded ? 200 : 100;
    moreLessMessageButton->SetLabel(messagesExpanded ? "Collapse Messages" : "Expand Messages");
    TVX_OnInterfaceChanged();
}

// --- Viewport overlay controls ---

std::string GetViewportOrientationDescription(TVX_Viewport* viewport)
{
    std::string description;
    // An automatic view that follows one of the viewports 0 to 3 has its own text. With an index
    // outside that range the rotation is named instead.
    if (viewport->GetAutoView() && viewport->CopyViewportIndex >= 0 && viewport->CopyViewportIndex <= 3) {
        description = Text(1455);
    } else {
        // In automatic mode the viewport's default rotation is the one named, not its current
        // rotation.
        const float* matrix = viewport->GetAutoView() ? viewport->DefaultRotationMatrix : viewport->RotationMatrix;
        const TVX_StandardView views[] = {TVX_StandardView::Front, TVX_StandardView::Back, TVX_StandardView::Left,
                                          TVX_StandardView::Right, TVX_StandardView::Top,  TVX_StandardView::Bottom};
        // Runs parallel to views: entry i is the text of view i, so the two arrays must be changed
        // together.
        const int texts[] = {874, 875, 877, 878, 879, 880};
        // Stays in place when the rotation matches none of the six standard views.
        description = Text(873);
        for (int i = 0; i < 6; ++i) {
            float standard[16];
            TVX_GetStandardViewMatrix(views[i], standard);
            if (DoMatricesMatch(matrix, standard)) {
                description = Text(texts[i]);
                break;
            }
        }
    }
    if (viewport->GetAutoView()) description += Text(1007);
    return description;
}

// Builds the rows of the orientation box. ViewportOrientationSelected recognizes a choice by its
// text, so a row added here needs an entry there. Headings and "-" rows have none and start no
// command.
std::vector<std::string> TVX_OrientationItems(TVX_Viewport* viewport, const std::string& description)
{
    std::vector<std::string> items = {Text(876), "-"};
    if (viewport->IsLocked()) {
        // The description is added as a row of its own because a read-only combo box can display
        // only a text that it contains.
        items.insert(items.end(), {"Unlock", "-", description});
        return items;
    }
    items.insert(items.end(), {Text(1459), "-", Text(874), Text(875), Text(877), Text(878), Text(879), Text(880)});
    // The first viewport gets no automatic rows.
    if (viewport->ViewportIndex > 0) {
        items.insert(items.end(), {Text(1455), "-", Text(1457)});
        for (int text = 1352; text <= 1357; ++text) items.push_back(Text(text));
    }
    items.insert(items.end(), {"-", Text(873)});
    return items;
}

const std::vector<std::string>& TVX_ViewableChannelNames()
{
    // A new material's channels never change: listed once.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> viewable;
        const TKZMMaterial material;
        for (int i = 0; i < material.GetChannelCount(); ++i)
            if (const TKZMMaterialChannel* channel = material.GetChannel(i); channel->displayFlags[0])
                viewable.push_back(channel->GetName());
        return viewable;
    }();
    return names;
}

// ViewportDisplayModeSelected takes this text apart again by searching for Text(1126), so both
// must keep the same form: name, space, suffix.
std::string TVX_ChannelMapsText(const std::string& channel)
{
    return TVX_Application::GetDisplayNameForChannel(channel.c_str()) + " " + Text(1126);
}

// A flagged item overwrites current, so when several are flagged the last one added stands.
void AddItemToArrayString(std::vector<std::string>& items, const std::string& item, bool flag, std::string& current)
{
    items.push_back(item);
    if (flag) current = item;
}

void AddItemToComboBox(wxComboBox* box, const std::string& item, bool flag, std::string& current)
{
    box->Append(wxString::FromUTF8(item));
    if (flag) current = item;
}

// Builds the rows of the display mode box and reports the current one in value, which stays empty
// when no row matches. With specialMode 0 and DisplayMode 3, for instance, value becomes the row
// whose channel name equals the viewport's, ignoring case.
std::vector<std::string> TVX_DisplayModeItems(TVX_Viewport* viewport, int specialMode, std::string& value)
{
    std::vector<std::string> items;
    auto add = [&](const std::string& item, bool current) { AddItemToArrayString(items, item, current, value); };
    value.clear();
    add(Text(1588), specialMode == 1);
    add(Text(1481), specialMode == 2);
    add(Text(1717), specialMode == 4);
    add(Text(1657), specialMode == 3);
    items.push_back("-");
    for (const std::string& channel : TVX_ViewableChannelNames()) {
        const bool current = viewport->DisplayMode == 3 &&
                             KZMstrcmpi(viewport->MaterialChannelName.c_str(), channel.c_str()) == 0 &&
                             specialMode == 0;
        add(TVX_ChannelMapsText(channel), current);
    }
    items.push_back("-");
    add(Text(1133), viewport->DisplayMode == 1);
    add(Text(1134), viewport->DisplayMode == 2);
    add(Text(1135), viewport->DisplayMode == 4);
    return items;
}

// The same description goes in as the source of the rows and as the value to select, so the two
// cannot disagree.
void MainWindow::UpdateViewportOrientation(TVX_Viewport* viewport, TVXwxComboBox* box)
{
    const std::string description = GetViewportOrientationDescription(viewport);
    if (TVX_WX_App* app = GetTVXApp()) app->FreezeInterfaceDrawing();
    UpdateComboBox(box, TVX_OrientationItems(viewport, description), description);
}

void MainWindow::UpdateViewportDisplayMode(TVX_Viewport* viewport, TVXwxComboBox* box)
{
    if (TVX_WX_App* app = GetTVXApp()) app->FreezeInterfaceDrawing();
    // A locked viewport keeps showing its mode, but the mode cannot be changed.
    box->Enable(!viewport->IsLocked());
    std::string value;
    const std::vector<std::string> items =
        TVX_DisplayModeItems(viewport, TVX_Viewports().GetSpecialDisplayMode(), value);
    UpdateComboBox(box, items, value);
}

// Refreshes positions, rows and selection of the boxes of each shown viewport; boxes of hidden
// ones keep their old content until they are shown and updated.
void MainWindow::UpdateViewportControls()
{
    if (!Started()) return;
    if (TVX_WX_App* app = GetTVXApp()) app->FreezeInterfaceDrawing();
    UpdateViewportControlPositions();
    for (int i = 0; i < 4; ++i) {
        TVX_Viewport* viewport = TVX_Viewports().Viewport(i);
        if (!viewport || !viewport->Shown) continue;
        TVXwxComboBox* orientation = orientationComboBoxes[i];
        // Unbound while the box is refilled, so that no event raised by the refill can be taken
        // for a user's choice. The same handler has to be bound again afterwards, or the box would
        // stop responding.
        orientation->Unbind(wxEVT_COMBOBOX, &MainWindow::ViewportOrientationSelected, this);
        UpdateViewportOrientation(viewport, orientation);
        // ViewportFromEvent reads this ID to learn which viewport the box belongs to.
        SetTVXIDToWindow(orientation, static_cast<int>(viewport->GetID()));
        orientation->Bind(wxEVT_COMBOBOX, &MainWindow::ViewportOrientationSelected, this);
        // The mode box is left as it is during a selection flash, so a temporary state does not
        // appear as the chosen mode.
        if (!TVX_Viewports().DoFlashSelection()) {
            TVXwxComboBox* mode = displayModeComboBoxes[i];
            mode->Unbind(wxEVT_COMBOBOX, &MainWindow::ViewportDisplayModeSelected, this);
            UpdateViewportDisplayMode(viewport, mode);
            SetTVXIDToWindow(mode, static_cast<int>(viewport->GetID()));
            mode->Bind(wxEVT_COMBOBOX, &MainWindow::ViewportDisplayModeSelected, this);
        }
        if (viewport == TVX_Viewports().CurrentViewport()) {
            maximizeButton->SetLabel(viewport->Maximized ? "Res" : "Max");
            ResizeFontToFitWidget(maximizeButton);
        }
    }
}

// Moves the overlays over their viewports, then sizes the boxes inside them. It runs on each move
// of the frame, so sizes and visibility are mostly changed only where they differ.
void MainWindow::UpdateViewportControlPositions()
{
    if (!Started()) return;
    if (!IsShown()) {
        for (TransparentOverlayWindow* overlay : viewportOverlayTopLeft) overlay->Hide();
        viewportOverlayTopRight->Hide();
        return;
    }
    // Viewport coordinates count from the canvas's corner, while the overlays are separate frames
    // placed on the screen, hence the conversion.
    const wxPoint origin = glCanvas->ClientToScreen(wxPoint(0, 0));
    for (int i = 0; i < 4; ++i) {
        TVX_Viewport* viewport = TVX_Viewports().Viewport(i);
        const bool visible = viewport && viewport->Shown;
        if (!viewport) {
            if (viewportOverlayTopLeft[i]->IsShown()) viewportOverlayTopLeft[i]->Hide();
            continue;
        }
        const int left = origin.x + viewport->ViewportX + 2;
        const int top = origin.y + viewport->ViewportY + 2;
        if (viewport == TVX_Viewports().CurrentViewport()) {
            // Right-aligns the button 2 pixels inside the viewport. With origin.x 100, ViewportX
            // 496 and ViewportWidth 496, left is 598, and an overlay 40 wide goes to x 1050 and
            // ends at 1090, the viewport's edge being at 1092.
            viewportOverlayTopRight->Move(left + viewport->ViewportWidth - 4 - viewportOverlayTopRight->GetSize().x,
                                          top);
            if (!viewportOverlayTopRight->IsShown()) viewportOverlayTopRight->Show();
        }
        if (visible) {
            viewportOverlayTopLeft[i]->Move(left, top);
            if (!viewportOverlayTopLeft[i]->IsShown()) viewportOverlayTopLeft[i]->Show();
        } else if (viewportOverlayTopLeft[i]->IsShown()) {
            viewportOverlayTopLeft[i]->Hide();
        }
    }
    for (int i = 0; i < 4; ++i) {
        TVX_Viewport* viewport = TVX_Viewports().Viewport(i);
        if (!viewport || !viewport->Shown) continue;
        TVXwxComboBox* orientation = orientationComboBoxes[i];
        TVXwxComboBox* mode = displayModeComboBoxes[i];
        // The negative y pushes the top border of the box out of the overlay, which clips it.
        orientation->Move(orientation->GetPosition().x, -2);
        // Each box at least as wide as its longest item needs ("Bottom (Auto)").
        const int orientationWidth = std::max(85, orientation->GetBestSize().x);
        if (orientation->GetSize().x != orientationWidth) orientation->SetSize(orientationWidth, 26);
        // Overlaps the orientation box by 3 pixels, so the two borders do not stand side by side.
        // An orientation width of 85 puts the mode box at x 82.
        const wxPoint modePosition(orientation->GetSize().x - 3, -2);
        if (mode->GetPosition() != modePosition) mode->Move(modePosition);
        // The box's natural width is the lower bound even where the viewport is narrower;
        // otherwise it grows to at most 150. With a natural width of 100 at x 82, a viewport at x
        // 0 that is 496 wide gives 150, one that is 150 wide gives 100.
        const wxSize modeSize(std::max(mode->GetBestSize().x,
                                       std::min(150, viewport->ViewportX + viewport->ViewportWidth - modePosition.x)),
                              26);
        if (mode->GetSize() != modeSize) mode->SetSize(modeSize);
        if (!mode->IsShown()) mode->Show();
        // Makes the overlay slightly smaller than its boxes, so their right and bottom borders are
        // clipped too. For a mode box 150 wide at x 82 the overlay is 229 x 23.
        viewportOverlayTopLeft[i]->SetSize(modePosition.x + modeSize.x - 3, modeSize.y - 3);
    }
}

// Translates the chosen text into an event for the viewport that owns the box. Matching by text
// keeps it independent of the row number, which differs between locked, first and other viewports.
void MainWindow::ViewportOrientationSelected(wxCommandEvent& event)
{
    TVXwxComboBox* box = nullptr;
    TVX_Viewport* viewport = ViewportFromEvent(event, box);
    if (!viewport) return;
    const std::string value = box->GetValue().utf8_string();
    struct Choice {
        const char* text;
        int command;
        bool automatic;
    };
    // A fixed view and its automatic form share a command: Text(875) sends 7009 as it is,
    // Text(1353) sends 7009 with intParams[0] set to 1. Text(1459) and "Unlock" both send 7006.
    const Choice choices[] = {{Text(874), 7008, false}, {Text(875), 7009, false}, {Text(1459), 7006, false},
                              {"Unlock", 7006, false},  {Text(877), 7010, false}, {Text(878), 7011, false},
                              {Text(879), 7012, false}, {Text(880), 7013, false}, {Text(1455), 7007, false},
                              {Text(1457), 7007, true}, {Text(1352), 7008, true}, {Text(1353), 7009, true},
                              {Text(1354), 7010, true}, {Text(1355), 7011, true}, {Text(1356), 7012, true},
                              {Text(1357), 7013, true}};
    for (const Choice& choice : choices) {
        if (value != choice.text) continue;
        auto command = std::make_unique<KZMEvent>(viewport->GetID(), choice.command);
        if (choice.automatic) command->intParams[0] = 1;
        // Ownership of the event passes to the queue, so command must not be used after this call.
        KZMEvents_PushEvent(std::move(command));
        break;
    }
    // Pushed even when nothing matched, so that a chosen heading or "-" row does not remain
    // displayed as if it were the orientation.
    KZMEvents_PushEvent(kCommandUpdateViewportControls);
}

// Tries three groups in turn: special modes, plain modes, then channel rows. The done flag makes
// sure that one choice starts at most one command.
void MainWindow::ViewportDisplayModeSelected(wxCommandEvent& event)
{
    TVXwxComboBox* box = nullptr;
    TVX_Viewport* viewport = ViewportFromEvent(event, box);
    if (!viewport) return;
    const std::string value = box->GetValue().utf8_string();
    const std::pair<int, const char*> special[] = {{1588, "SetViewportHotSelection"},
                                                   {1481, "SetViewportBrushTile"},
                                                   {1717, "SetViewportResolutionVisualizer"},
                                                   {1657, "SetViewportQuickRender"}};
    bool done = false;
    // Special modes are started by command name without a viewport, whereas the groups below send
    // events that carry the viewport's ID.
    for (auto [text, command] : special)
        if (!done && value == Text(text)) {
            TVX_Commands().CallCommandByName(command);
            done = true;
        }
    const std::pair<int, int> modes[] = {{1133, 1}, {1134, 2}, {1135, 4}};
    for (auto [text, mode] : modes)
        if (!done && value == Text(text)) {
            auto command = std::make_unique<KZMEvent>(viewport->GetID(), 7038);
            command->intParams[0] = mode;
            KZMEvents_PushEvent(std::move(command));
            done = true;
        }
    if (!done) {
        // Undoes TVX_ChannelMapsText: for a channel displayed as Color, substr keeps "Color " with
        // its space, and the trimming leaves "Color". Headings and "-" rows do not contain the
        // suffix and fall through.
        if (size_t at = value.find(Text(1126)); at != std::string::npos) {
            std::string channel = value.substr(0, at);
            DeleteLeadingAndTrailingWhiteSpace(channel);
            auto command = std::make_unique<KZMEvent>(viewport->GetID(), 7037);
            command->AssignStringParameter(channel.c_str(), 0);
            KZMEvents_PushEvent(std::move(command));
        }
    }
    KZMEvents_PushEvent(kCommandUpdateViewportControls);
}

// Aligns the shortcuts to the current panel widths. The layer box goes first because its button is
// placed against it: at a bottom width of 1000, a box 150 wide lands at x 846 and a button 70 wide
// at x 774.
void MainWindow::RepositionMainWindowShortcuts()
{
    const int bottomWidth = bottomPanel->GetSize().GetWidth();
    const int topWidth = topPanel->GetSize().GetWidth();
    layersComboBox->Move(bottomWidth - layersComboBox->GetSize().x - 4, 2);
    layersButton->Move(layersComboBox->GetPosition().x - layersButton->GetSize().x - 2, 2);
    moreLessMessageButton->Move((bottomWidth - moreLessMessageButton->GetSize().x) / 2, 2);
    currentToolButton->Move(topWidth - currentToolButton->GetSize().x - 4, 2);
    toggleMenuOverlayButton->Move((topWidth - toggleMenuOverlayButton->GetSize().x) / 2, 2);
}

// Lists the layers from the last entry to the first, so the entries Base and Paint, with Paint
// locked, give "Paint (locked)" and then "Base". A null group gives no rows and leaves the
// placeholder in value.
std::vector<std::string> TVX_LayerBoxItems(TVX_MapLayerGroup* group, std::string& value)
{
    value = Text(1748);
    std::vector<std::string> items;
    if (!group) return items;
    const TVX_MapLayer* current = group->GetCurrentLayer<TVX_MapLayer>();
    const KZMList<TVX_Thingy*>& layers = group->Items();
    for (int i = layers.Count() - 1; i >= 0; --i) {
        auto* layer = dynamic_cast<TVX_MapLayer*>(layers[i]);
        if (!layer) break;  // the list ends at its first entry that is no map layer
        std::string row = layer->GetName();
        if (layer->IsLocked()) row += " (locked)";
        if (layer->IsHidden()) row += " (hidden)";
        items.push_back(row);
        // Takes the complete row with its suffixes, because the value must equal one of the box's
        // rows to be selected.
        if (layer == current) value = row;
    }
    return items;
}

// Rebuilds the layer box with its handler unbound, so that refilling cannot switch the current
// layer.
void MainWindow::UpdateLayerComboBox()
{
    if (TVX_WX_App* app = GetTVXApp()) app->FreezeInterfaceDrawing();
    layersComboBox->Unbind(wxEVT_COMBOBOX, &MainWindow::OnCurrentLayerChanged, this);
    std::string value;
    std::vector<std::string> items = TVX_LayerBoxItems(CurrentMapLayerGroup(), value);
    // Adds the placeholder as the single row, since a read-only box could not display it
    // otherwise.
    if (items.empty()) items.push_back(value);
    layersComboBox->Clear();
    for (const std::string& item : items) layersComboBox->Append(wxString::FromUTF8(item));
    layersComboBox->SetValue(wxString::FromUTF8(value));
    layersComboBox->Bind(wxEVT_COMBOBOX, &MainWindow::OnCurrentLayerChanged, this);
}

void MainWindow::OnCurrentLayerChanged(wxCommandEvent& event)
{
    if (!Started()) return;
    TVX_MapLayerGroup* group = CurrentMapLayerGroup();
    if (!group) return;
    // The box lists the top layer first: row i is entry n - 1 - i.
    const int n = group->Items().Count();
    const int i = event.GetInt();
    // Also catches a choice of the placeholder row: the group is empty then, n is 0, and row 0 is
    // out of range.
    if (i < 0 || i >= n) return;
    // The reversed index is valid because TVX_LayerBoxItems stops at an entry that is no map layer
    // instead of skipping it; a skipped entry would shift the rows that follow.
    auto* layer = dynamic_cast<TVX_MapLayer*>(group->Items()[n - 1 - i]);
    if (!layer) return;
    // The new layer is set before the manager is notified and the interface is updated, so both
    // already find it as the current one.
    group->SetCurrentLayer(layer);
    Maps()->OnMapLayerChanged();
    if (TVX_WX_App* app = GetTVXApp()) app->UpdateWholeInterface();
}

// The brush control button gives way to the brush tip, which occupies the same left corner of the
// bottom panel.
void MainWindow::UpdateMiniBrushTipPanel()
{
    TVX_WX_App* app = GetTVXApp();
    const bool inUse = app && app->showMiniBrushTip;
    brushControlButton->Show(!inUse);
    if (inUse && miniBrushTipPanel) miniBrushTipPanel->Update();
}

// Has to be called before the main window is constructed: CreatePanels asks for the maker once,
// and a later change does not replace a panel that already exists.
void SetMiniBrushTipMaker(MiniBrushTipMaker maker) { BrushTipMaker() = std::move(maker); }

}  // namespace TVX::GUI
