// The program's window on the virtual display: the frame's layout, the
// redraw timer, canvas input, hot keys, drops, lines from other threads and
// the number format after the toolkit started.
#include <gtest/gtest.h>

#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/panel.h>

#include <clocale>
#include <cstdio>
#include <thread>

#include "WindowToolkit.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "support/TempFolder.h"
#include "render/raster/TVX_Viewport.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_ViewportPanel.h"
#include "window/TVX_WX_App.h"
#include "window/TVX_WX_GL_Canvas.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WidgetBuilders.h"
#include "window/TVX_WindowWrapper.h"

namespace {

using TVX::GUI::MainWindow;

class FrameTest : public testing::Test {
protected:
    void SetUp() override
    {
        WindowToolkit& toolkit = WindowToolkit::Get();
        ASSERT_TRUE(toolkit.Ready()) << "the window could not be shown";
        toolkit.Reinstall();
        // Taken once the toolkit is up: the first test's fixture is made
        // before the window has installed its callbacks.
        saved = TVX_WindowWrapper_Callbacks();
        toolkit.tools.changes.clear();
        toolkit.tools.hotkeys.clear();
        toolkit.tools.current = nullptr;
        frame = toolkit.Frame();
        canvas = toolkit.Canvas();
        scripted = std::make_unique<ScriptedOS>();
        TVX_ResetCanvasState();
        KZMEvents_Clean();
    }
    void TearDown() override
    {
        KZMEvents_Clean();
        TVX_WindowWrapper_Callbacks() = saved;
    }
    wxMouseEvent MouseEvent(wxEventType type, int x, int y, bool shift = false, bool control = false)
    {
        wxMouseEvent event(type);
        event.m_x = x;
        event.m_y = y;
        event.m_shiftDown = shift;
        event.m_controlDown = control;
        event.SetEventObject(canvas);
        return event;
    }

    MainWindow* frame = nullptr;
    TVX_WX_GL_Canvas* canvas = nullptr;
    std::unique_ptr<ScriptedOS> scripted;
    TVX_WindowCallbacks saved;
};

TEST_F(FrameTest, LayoutOfAThousandBySevenHundredClientArea)
{
    frame->SetClientSize(1000, 700);
    frame->HandleInterfaceReshape();
    EXPECT_EQ(canvas->GetPosition(), wxPoint(0, 30));
    EXPECT_EQ(canvas->GetSize(), wxSize(992, 560));
    EXPECT_EQ(frame->sidePanel->GetRect(), wxRect(992, 30, 8, 560));
    EXPECT_EQ(static_cast<wxWindow*>(frame->bottomPanel)->GetRect(), wxRect(0, 590, 1000, 110));
    EXPECT_EQ(frame->messageListBox->GetRect(), wxRect(76, 30, 455, 76));
    EXPECT_EQ(frame->hintListBox->GetRect(), wxRect(541, 30, 455, 76));
    // Expanded messages: the strip takes 200 and the canvas the rest.
    frame->ToggleMessagesExpanded();
    EXPECT_EQ(canvas->GetSize(), wxSize(992, 464));
    EXPECT_EQ(frame->messageListBox->GetSize().GetHeight(), 700 - 30 - 464 - 34);
    frame->ToggleMessagesExpanded();
    EXPECT_EQ(canvas->GetSize(), wxSize(992, 560));
}

// Nothing asks for frames while nothing happens: an idle window paints at
// most a few times (the paints the toolkit itself asks for).
TEST_F(FrameTest, IdleWindowHardlyPaints)
{
    WindowToolkit::Get().Run(0.3);
    const int before = canvas->paints;
    WindowToolkit::Get().Run(3.0);
    EXPECT_LE(canvas->paints - before, 3);
    // A request is served by the next ticks.
    const int idle = canvas->paints;
    TVX_WindowWrapper_PostRedisplay_Internal();
    WindowToolkit::Get().Run(0.2);
    EXPECT_GE(canvas->paints, idle + 1);
}

TEST_F(FrameTest, SeveralRequestsWithinATickGiveOneRefresh)
{
    wxTimer timer;
    wxTimerEvent tick(timer);
    frame->OnWindowManagementTimer(tick);  // serves anything pending
    const int before = frame->canvasRefreshes;
    for (int i = 0; i < 5; ++i) frame->PostRedisplay();
    frame->paintIntervalTimer.SetTime(1.0);
    frame->OnWindowManagementTimer(tick);
    frame->OnWindowManagementTimer(tick);
    EXPECT_EQ(frame->canvasRefreshes, before + 1);
    EXPECT_FALSE(frame->IsRedisplayRequested());
    // Every viewport must render again and the last paint is 1 ms old: wait.
    frame->PostRedisplay();
    frame->paintIntervalTimer.Start();
    frame->OnWindowManagementTimer(tick);
    EXPECT_TRUE(frame->IsRedisplayRequested());
    EXPECT_EQ(frame->canvasRefreshes, before + 1);
}

std::vector<std::array<int, 4>> mouseCalls;
void RecordMouse(int button, int state, int x, int y) { mouseCalls.push_back({button, state, x, y}); }

TEST_F(FrameTest, SecondPressWithoutReleaseIsIgnoredAndCtrlLeftStaysLeft)
{
    mouseCalls.clear();
    TVX_WindowWrapper_MouseFunc(RecordMouse);
    wxMouseEvent press = MouseEvent(wxEVT_LEFT_DOWN, 10, 20, false, true);
    canvas->OnMouseLeftDown(press);
    EXPECT_TRUE(OS.IsCtrlHeld());
    wxMouseEvent again = MouseEvent(wxEVT_LEFT_DOWN, 11, 21);
    canvas->OnMouseLeftDown(again);
    wxMouseEvent rightUp = MouseEvent(wxEVT_RIGHT_UP, 12, 22);
    canvas->OnMouseRightUp(rightUp);
    wxMouseEvent release = MouseEvent(wxEVT_LEFT_UP, 13, 23);
    canvas->OnMouseLeftUp(release);
    ASSERT_EQ(mouseCalls.size(), 2u);
    EXPECT_EQ(mouseCalls[0], (std::array<int, 4>{0, 0, 10, 20}));
    EXPECT_EQ(mouseCalls[1], (std::array<int, 4>{0, 1, 13, 23}));
    int x = 0, y = 0;
    TVX_WindowWrapper_GetMousePos_WindowCoords(x, y);
    EXPECT_EQ(x, 13);
    EXPECT_EQ(y, 23);
}

TEST_F(FrameTest, ShiftMiddleDragPansThenRestoresTheTool)
{
    WindowToolkit& toolkit = WindowToolkit::Get();
    FakeTool brush("Brush");
    toolkit.tools.current = &brush;
    toolkit.application.SetContinuousZoom(false);
    toolkit.tools.move.dirD = true;
    mouseCalls.clear();
    TVX_WindowWrapper_MouseFunc(RecordMouse);
    wxMouseEvent press = MouseEvent(wxEVT_MIDDLE_DOWN, 50, 60, true);
    canvas->OnMouseMiddleDown(press);
    EXPECT_EQ(toolkit.tools.current, &toolkit.tools.move);
    EXPECT_TRUE(toolkit.application.GetContinuousZoom());
    EXPECT_FALSE(toolkit.tools.move.dirD);
    EXPECT_EQ(TVX_GetButtonOnMouseDown(), TVX_Canvas_LeftButton);
    wxMouseEvent release = MouseEvent(wxEVT_MIDDLE_UP, 70, 80);
    canvas->OnMouseMiddleUp(release);
    EXPECT_EQ(toolkit.tools.current, &brush);
    EXPECT_FALSE(toolkit.application.GetContinuousZoom());
    EXPECT_TRUE(toolkit.tools.move.dirD);
    EXPECT_EQ(TVX_GetButtonOnMouseDown(), TVX_Canvas_NoButton);
    ASSERT_EQ(mouseCalls.size(), 2u);
    EXPECT_EQ(mouseCalls[0], (std::array<int, 4>{0, 0, 50, 60}));
    EXPECT_EQ(mouseCalls[1], (std::array<int, 4>{0, 1, 70, 80}));
    // Alt with the middle button chooses no tool.
    wxMouseEvent alt = MouseEvent(wxEVT_MIDDLE_DOWN, 5, 5);
    alt.m_altDown = true;
    canvas->OnMouseMiddleDown(alt);
    EXPECT_EQ(toolkit.tools.current, &brush);
    canvas->OnMouseMiddleUp(release);
    toolkit.tools.current = nullptr;
}

// ---- From the canvas through the viewport panels to the tool ----

// The centre of viewport panel i in canvas pixels.
wxPoint PanelCentre(int i)
{
    TVX_ViewportPanel* panel = TVX_GetMainWindow()->GetPanel(i);
    return {panel->absoluteX + panel->width / 2, panel->absoluteY + panel->height / 2};
}

std::vector<std::string> CallNames(const FakeTool& tool)
{
    std::vector<std::string> names;
    for (const ToolCall& call : tool.calls) names.push_back(call.what);
    return names;
}

const std::vector<std::string> kOneUse = {"BeforeUse", "OnMouse", "OnMouse", "AfterUse"};

// Shift+middle drives the pan tool through the common input on the viewport
// under the pointer; the tool before it gets nothing and comes back.
TEST_F(FrameTest, ShiftMiddlePansThroughTheToolsCommonInput)
{
    WindowToolkit& toolkit = WindowToolkit::Get();
    FakeTool brush("Brush");
    toolkit.tools.current = &brush;
    toolkit.viewports.current = 0;
    toolkit.tools.move.calls.clear();
    toolkit.tools.move.viewports.clear();
    const wxPoint at = PanelCentre(0);
    wxMouseEvent press = MouseEvent(wxEVT_MIDDLE_DOWN, at.x, at.y, true);
    canvas->OnMouseMiddleDown(press);
    EXPECT_EQ(CallNames(toolkit.tools.move), (std::vector<std::string>{"BeforeUse", "OnMouse"}));
    EXPECT_TRUE(toolkit.tools.Input().InUse());
    wxMouseEvent release = MouseEvent(wxEVT_MIDDLE_UP, at.x + 5, at.y + 5);
    canvas->OnMouseMiddleUp(release);
    EXPECT_EQ(CallNames(toolkit.tools.move), kOneUse);
    EXPECT_EQ(toolkit.tools.move.viewports,
              (std::vector<TVX_Viewport*>{toolkit.viewports.Viewport(0), toolkit.viewports.Viewport(0)}));
    EXPECT_TRUE(brush.calls.empty());
    EXPECT_EQ(toolkit.tools.current, &brush);
    EXPECT_FALSE(toolkit.tools.Input().InUse());
    toolkit.tools.current = nullptr;
}

// A release over another viewport, or a lost mouse capture, ends the use on
// the viewport that took the press.
TEST_F(FrameTest, TheViewportThatTookThePressEndsTheUse)
{
    WindowToolkit& toolkit = WindowToolkit::Get();
    FakeTool brush("Brush");
    toolkit.tools.current = &brush;
    toolkit.viewports.current = 0;
    const wxPoint at = PanelCentre(0), elsewhere = PanelCentre(1);
    ASSERT_NE(at, elsewhere);

    wxMouseEvent press = MouseEvent(wxEVT_LEFT_DOWN, at.x, at.y);
    canvas->OnMouseLeftDown(press);
    wxMouseEvent release = MouseEvent(wxEVT_LEFT_UP, elsewhere.x, elsewhere.y);
    canvas->OnMouseLeftUp(release);
    EXPECT_EQ(CallNames(brush), kOneUse);
    EXPECT_EQ(brush.viewports, (std::vector<TVX_Viewport*>{toolkit.viewports.Viewport(0),
                                                           toolkit.viewports.Viewport(0)}));

    brush.calls.clear();
    canvas->OnMouseLeftDown(press);
    wxMouseCaptureLostEvent lost;
    canvas->OnMouseCaptureLost(lost);
    EXPECT_EQ(CallNames(brush), kOneUse);
    EXPECT_EQ(brush.calls[2].state, 1);
    EXPECT_FALSE(toolkit.tools.Input().InUse());
    EXPECT_EQ(TVX_GetButtonOnMouseDown(), TVX_Canvas_NoButton);
    toolkit.tools.current = nullptr;
}

// A key event from the window through the application's hot keys.
bool SendKey(wxWindow* window, wxEventType type, int code, bool control = false)
{
    wxKeyEvent event(type);
    event.m_keyCode = code;
    event.m_controlDown = control;
    event.SetEventObject(window);
    return WindowToolkit::Get().App()->HandleMajorInterfaceHotkeys(event);
}

// Pure modifier keys are never hot keys; the rest go to the hotkey manager
// with the modifier mask (Ctrl+S, Ctrl+Z, Space).
TEST_F(FrameTest, KeysBecomeHotkeysExceptModifiers)
{
    WindowToolkit& toolkit = WindowToolkit::Get();
    canvas->SetFocus();
    auto key = [&](int code, bool control) { return SendKey(canvas, wxEVT_KEY_DOWN, code, control); };
    for (int code : {306, 307, 308, 309, 396}) EXPECT_FALSE(key(code, false)) << code;
    EXPECT_TRUE(toolkit.tools.hotkeys.empty());
    EXPECT_TRUE(key('S', true));
    EXPECT_TRUE(key('Z', true));
    EXPECT_TRUE(key(' ', false));
    ASSERT_EQ(toolkit.tools.hotkeys.size(), 3u);
    EXPECT_EQ(toolkit.tools.hotkeys[0], std::make_pair(int('S'), 2));
    EXPECT_EQ(toolkit.tools.hotkeys[1], std::make_pair(int('Z'), 2));
    EXPECT_EQ(toolkit.tools.hotkeys[2], std::make_pair(int(' '), 0));
    // Esc while an assignment is armed cancels it with text 1770.
    toolkit.tools.armed = true;
    EXPECT_TRUE(key(WXK_ESCAPE, false));
    EXPECT_FALSE(toolkit.tools.armed);
    ASSERT_EQ(scripted->boxes.size(), 1u);
    EXPECT_EQ(scripted->boxes[0].text, Lang.GetText(1770));
}

// A held key: Escape down again before it comes up (the key's repeats) is
// taken and goes nowhere, so a held Escape cancels once; after the release
// it cancels again. Other keys' repeats stay hot keys.
TEST_F(FrameTest, HeldEscapeCancelsOnce)
{
    WindowToolkit& toolkit = WindowToolkit::Get();
    canvas->SetFocus();
    auto key = [&](wxEventType type, int code) { return SendKey(canvas, type, code); };
    EXPECT_FALSE(key(wxEVT_KEY_UP, WXK_ESCAPE));  // whatever came before
    toolkit.tools.hotkeys.clear();
    EXPECT_TRUE(key(wxEVT_KEY_DOWN, WXK_ESCAPE));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(key(wxEVT_KEY_DOWN, WXK_ESCAPE));
    EXPECT_FALSE(key(wxEVT_KEY_UP, WXK_ESCAPE));
    EXPECT_TRUE(key(wxEVT_KEY_DOWN, WXK_ESCAPE));
    EXPECT_FALSE(key(wxEVT_KEY_UP, WXK_ESCAPE));
    EXPECT_TRUE(key(wxEVT_KEY_DOWN, 'B'));
    EXPECT_TRUE(key(wxEVT_KEY_DOWN, 'B'));
    EXPECT_EQ(toolkit.tools.hotkeys,
              (std::vector<std::pair<int, int>>{{WXK_ESCAPE, 0}, {WXK_ESCAPE, 0}, {'B', 0}, {'B', 0}}));
}

// Members of the frame that nothing calls or binds.
TEST_F(FrameTest, CanPrintMessageOnceStartedWithBothLists)
{
    WindowToolkit& toolkit = WindowToolkit::Get();
    EXPECT_TRUE(frame->CanPrintMessage());
    toolkit.application.SetStarted(false);
    EXPECT_FALSE(frame->CanPrintMessage());
    toolkit.application.SetStarted(true);
    wxListBox* hints = frame->hintListBox;
    frame->hintListBox = nullptr;
    EXPECT_FALSE(frame->CanPrintMessage());
    frame->hintListBox = hints;
    wxListBox* messages = frame->messageListBox;
    frame->messageListBox = nullptr;
    EXPECT_FALSE(frame->CanPrintMessage());
    frame->messageListBox = messages;
}

TEST_F(FrameTest, InitializeVariablesRepeatsTheConstructorsResets)
{
    // Every window pointer of the frame, taken and put back so the shared
    // frame keeps its children for the tests after this one.
    std::vector<void**> pointers = {
        reinterpret_cast<void**>(&frame->messageListBox), reinterpret_cast<void**>(&frame->hintListBox),
        reinterpret_cast<void**>(&frame->glCanvas), reinterpret_cast<void**>(&frame->viewportOverlayTopRight),
        reinterpret_cast<void**>(&frame->maximizeButton), reinterpret_cast<void**>(&frame->currentToolButton),
        reinterpret_cast<void**>(&frame->toggleMenuOverlayButton), reinterpret_cast<void**>(&frame->layersButton),
        reinterpret_cast<void**>(&frame->moreLessMessageButton), reinterpret_cast<void**>(&frame->brushControlButton),
        reinterpret_cast<void**>(&frame->layersComboBox), reinterpret_cast<void**>(&frame->sidePanel),
        reinterpret_cast<void**>(&frame->miniBrushTipPanel), reinterpret_cast<void**>(&frame->topPanel),
        reinterpret_cast<void**>(&frame->bottomPanel)};
    for (int i = 0; i < 4; ++i) {
        pointers.push_back(reinterpret_cast<void**>(&frame->orientationComboBoxes[i]));
        pointers.push_back(reinterpret_cast<void**>(&frame->displayModeComboBoxes[i]));
        pointers.push_back(reinterpret_cast<void**>(&frame->viewportOverlayTopLeft[i]));
    }
    std::vector<void*> saved;
    for (void** pointer : pointers) {
        ASSERT_NE(*pointer, nullptr);
        saved.push_back(*pointer);
    }
    wxWindow* previous = frame->previousRescaledWindow;
    frame->previousRescaledWindow = canvas;
    frame->messagesExpanded = true;
    frame->bottomPanelHeight = 200;
    frame->PostRedisplay();

    frame->InitializeVariables();
    for (size_t i = 0; i < pointers.size(); ++i) EXPECT_EQ(*pointers[i], nullptr) << i;
    EXPECT_EQ(frame->previousRescaledWindow, nullptr);
    EXPECT_FALSE(frame->messagesExpanded);
    EXPECT_EQ(frame->bottomPanelHeight, 100);
    EXPECT_FALSE(frame->IsRedisplayRequested());

    for (size_t i = 0; i < pointers.size(); ++i) *pointers[i] = saved[i];
    frame->previousRescaledWindow = previous;
}

// The menu bar that nothing builds: File with Quit (5006) and a sub-menu.
TEST_F(FrameTest, MainMenuOfTheUnusedMenuBar)
{
    const wxSize client = frame->GetClientSize();
    frame->CreateMainMenu();
    ASSERT_NE(TVX::GUI::menuBar, nullptr);
    EXPECT_EQ(frame->GetMenuBar(), TVX::GUI::menuBar);
    ASSERT_EQ(TVX::GUI::menuBar->GetMenuCount(), 1u);
    EXPECT_EQ(TVX::GUI::menuBar->GetMenuLabel(0), "&File");
    wxMenu* file = TVX::GUI::menuBar->GetMenu(0);
    ASSERT_EQ(file->GetMenuItemCount(), 2u);
    const wxMenuItemList& items = file->GetMenuItems();
    EXPECT_EQ(items[0]->GetId(), 5006);
    EXPECT_EQ(items[0]->GetItemLabel(), "&Quit");
    ASSERT_TRUE(items[1]->IsSubMenu());
    EXPECT_EQ(items[1]->GetItemLabel(), "Sub Menu");
    wxMenu* sub = items[1]->GetSubMenu();
    ASSERT_EQ(sub->GetMenuItemCount(), 1u);
    EXPECT_EQ(sub->GetMenuItems()[0]->GetId(), 0);
    EXPECT_EQ(sub->GetMenuItems()[0]->GetItemLabel(), "&Sub Menu Item");
    frame->SetMenuBar(nullptr);
    delete TVX::GUI::menuBar;
    TVX::GUI::menuBar = nullptr;
    frame->SetClientSize(client);
}

// A menu entry gives item 1 its help text, and a bar without an item 1 gets
// its menu without the toolkit's assertion.
std::vector<std::string> toolkitAsserts;
void RecordAssert(const wxString&, int, const wxString&, const wxString& condition, const wxString& message)
{
    toolkitAsserts.push_back((condition + " " + message).utf8_string());
}

TEST_F(FrameTest, MenuEntryAppendsAMenuAndHelpsItemOne)
{
    toolkitAsserts.clear();
    wxAssertHandler_t previous = wxSetAssertHandler(RecordAssert);
    wxMenuBar bar;
    TVX::GUI::CreateMenuEntry(&bar, "Tools", "first help");
    ASSERT_EQ(bar.GetMenuCount(), 1u);
    EXPECT_EQ(bar.GetMenuLabel(0), "Tools");
    EXPECT_EQ(bar.GetMenu(0)->GetMenuItemCount(), 0u);
    bar.GetMenu(0)->Append(1, "One");
    TVX::GUI::CreateMenuEntry(&bar, "More", "help of one");
    ASSERT_EQ(bar.GetMenuCount(), 2u);
    EXPECT_EQ(bar.GetMenuLabel(1), "More");
    EXPECT_EQ(bar.GetHelpString(1), "help of one");
    wxSetAssertHandler(previous);
    EXPECT_TRUE(toolkitAsserts.empty()) << toolkitAsserts.front();
}

TEST_F(FrameTest, CommandEventIsPassedOn)
{
    wxCommandEvent event(wxEVT_MENU, 5006);
    event.Skip(false);
    frame->OnCommandEvent(event);
    EXPECT_TRUE(event.GetSkipped());
}

// The title operation that nothing calls: the frame's title becomes the
// application's title again.
TEST_F(FrameTest, ApplicationTitleBackToTheDefault)
{
    WindowToolkit& toolkit = WindowToolkit::Get();
    const wxString before = frame->GetTitle();
    toolkit.application.title = "Tarvix 7";
    frame->SetTitle("Tarvix-Working...");
    SetApplicationTitleToDefault();
    EXPECT_EQ(frame->GetTitle(), "Tarvix 7");
    toolkit.application.title = "Tarvix";
    frame->SetTitle(before);
}

// The keyboard forwarder that nothing in the program calls: a key-down goes
// to the keyboard slot and a key-up to the key-up slot, both as the key code
// cut to 8 bits at (0, 0), modifier and special keys included; other events
// and empty slots are ignored.
std::vector<std::string> forwardedKeys;
void RecordKeyDown(unsigned char key, int x, int y)
{
    forwardedKeys.push_back("down " + std::to_string(key) + " " + std::to_string(x) + " " + std::to_string(y));
}
void RecordKeyUp(unsigned char key, int x, int y)
{
    forwardedKeys.push_back("up " + std::to_string(key) + " " + std::to_string(x) + " " + std::to_string(y));
}

TEST_F(FrameTest, ViewportKeyboardEventsGoStraightToTheKeyboardSlots)
{
    forwardedKeys.clear();
    TVX_WindowWrapper_KeyboardFunc(RecordKeyDown);
    TVX_WindowWrapper_KeyboardUpFunc(RecordKeyUp);
    auto send = [&](wxEventType type, int code, int x = 0, int y = 0) {
        wxKeyEvent event(type);
        event.m_keyCode = code;
        event.m_x = x;
        event.m_y = y;
        event.SetEventObject(canvas);
        WindowToolkit::Get().App()->HandleViewportWindowKeyboardEvents(event);
    };
    send(wxEVT_KEY_DOWN, 'A', 40, 50);
    send(wxEVT_KEY_UP, 'A', 40, 50);
    send(wxEVT_KEY_DOWN, WXK_SHIFT);  // 306: no filter here
    send(wxEVT_KEY_DOWN, WXK_F1);     // 340 cut to 8 bits: 84
    send(wxEVT_CHAR, 'B');
    EXPECT_EQ(forwardedKeys, (std::vector<std::string>{"down 65 0 0", "up 65 0 0", "down 50 0 0", "down 84 0 0"}));
    TVX_WindowWrapper_KeyboardFunc(nullptr);
    TVX_WindowWrapper_KeyboardUpFunc(nullptr);
    send(wxEVT_KEY_DOWN, 'C');
    send(wxEVT_KEY_UP, 'C');
    EXPECT_EQ(forwardedKeys.size(), 4u);
}

std::vector<std::pair<int, std::string>> handled;
bool RecordCommand(KZMEvent* event)
{
    const char* path = event->GetStringParameter(0);
    handled.push_back({event->GetCommand(), path ? path : ""});
    return true;
}

TEST_F(FrameTest, DroppedFilesReachTheViewports)
{
    WindowToolkit& toolkit = WindowToolkit::Get();
    handled.clear();
    KZMEvents_RegisterEvent(15003, RecordCommand);
    KZMEvents_RegisterEvent(15005, RecordCommand);
    TempFolder folder;
    const std::string obj = folder.Write("figure.obj", "v 0 0 0\n");
    const std::string png = folder.Write("map.png", "x");
    const std::string project = folder.Write("X.TARVIX", "x");
    TVX::GUI::ViewportDropTarget target;
    wxArrayString names;
    names.Add(obj);
    names.Add(png);  // only the first of several is taken
    EXPECT_TRUE(target.OnDropFiles(200, 200, names));
    EXPECT_EQ(toolkit.import.considered, obj);
    names.Clear();
    names.Add(png);
    EXPECT_TRUE(target.OnDropFiles(200, 200, names));
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[0].first, 15003);
    EXPECT_EQ(handled[1], std::make_pair(15005, png));
    names.Clear();
    names.Add(project);
    scripted->QueueAnswer(TOSAnswer::No);
    target.OnDropFiles(200, 200, names);
    ASSERT_EQ(scripted->boxes.size(), 1u);
    EXPECT_EQ(scripted->boxes[0].text, Lang.GetText(381));
    EXPECT_TRUE(toolkit.import.loadedProject.empty());
    EXPECT_FALSE(target.OnDropFiles(200, 200, wxArrayString()));
    KZMEvents_RegisterEvent(15003, nullptr);
    KZMEvents_RegisterEvent(15005, nullptr);
}

// A line printed on a worker thread reaches the list through the GUI thread.
TEST_F(FrameTest, LinePrintedOnAWorkerThreadAppears)
{
    std::thread worker([] { OS.PrintMessage("from a worker %d", 7); });
    worker.join();
    WindowToolkit::Get().Run(0.3);
    ASSERT_GT(frame->messageListBox->GetCount(), 0u);
    EXPECT_EQ(frame->messageListBox->GetString(0), "> from a worker 7");
    // The same line again only flashes the list.
    const unsigned rows = frame->messageListBox->GetCount();
    OS.PrintMessage("from a worker %d", 7);
    EXPECT_EQ(frame->messageListBox->GetCount(), rows);
    EXPECT_TRUE(frame->flashMessageBoxTimer.IsTiming());
}

TEST_F(FrameTest, NumbersKeepTheirPointAfterTheToolkitStarted)
{
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5");
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    if (WindowToolkit::Get().desktopLocale.empty()) GTEST_SKIP() << "no German locale on this machine";
    // The rest of the desktop's language stays (the toolkit took it).
    EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "de_DE.UTF-8");
}

// Before start-up the close box is ignored: no question, the frame stays.
TEST_F(FrameTest, CloseBeforeStartUpIsIgnored)
{
    WindowToolkit& toolkit = WindowToolkit::Get();
    toolkit.application.SetStarted(false);
    wxCloseEvent close(wxEVT_CLOSE_WINDOW);
    close.SetCanVeto(true);
    frame->OnClose(close);
    EXPECT_FALSE(close.GetVeto());
    EXPECT_TRUE(scripted->boxes.empty());
    EXPECT_TRUE(frame->IsShown());
    toolkit.application.SetStarted(true);
    // Started: the exit callback answers (here: stay), and the close is vetoed.
    frame->OnClose(close);
    EXPECT_TRUE(close.GetVeto());
}

}  // namespace

// Rebuilds stage a panel's children and, later, windows that hold them: a
// staged window whose parent went first, staged too or destroyed by its
// owner, is not destroyed a second time.
TEST_F(FrameTest, StagedWindowsThatGoWithTheirParentAreDestroyedOnce)
{
    TVX::GUI::TVX_WX_App* app = WindowToolkit::Get().App();
    ASSERT_NE(app, nullptr);
    app->DeleteWindowsStagedForDeletion();

    auto* outer = new wxPanel(frame->bottomPanel);
    auto* inner = new wxPanel(outer);
    wxWeakRef<wxWindow> leaf = new wxPanel(inner);
    app->StageChildrenForDeletion(inner);  // the leaf
    app->StageWindowForDeletion(inner);
    app->StageChildrenForDeletion(outer);  // inner again: staged once
    EXPECT_EQ(app->StagedWindowCount(), 2u);

    auto* owner = new wxPanel(frame->bottomPanel);
    app->StageWindowForDeletion(new wxPanel(owner));
    owner->Destroy();  // its staged child goes with it

    app->DeleteWindowsStagedForDeletion();
    EXPECT_FALSE(leaf);
    EXPECT_EQ(app->StagedWindowCount(), 0u);
    EXPECT_EQ(outer->GetChildren().size(), 0u);
    outer->Destroy();
}
