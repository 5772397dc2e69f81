// The OpenGL main window without a display: the viewport layout of every
// configuration, the frame regulator, messages, hints and file drops.
#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "glkit/TGui_Font.h"
#include "glkit/TGui_Text.h"
#include "support/TempFolder.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_ViewportPanel.h"
#include "window/TVX_WindowWrapper.h"

namespace {

// An aggregate, so a case can leave out its hidden panels or write them as {}; their zeros are
// never compared.
struct Rect {
    int x, y, width, height;
};

// The layouts as the window's geometry gives them: panel widths in multiples
// of 8 and the remainder in the padding strip at the right.
TEST(ViewportLayout, PanelsOfEveryConfiguration)
{
    // Widths are cut to multiples of 8 and the strip takes the rest. In configuration 1 half of
    // 1001 is 500, cut to 496, so two panels cover 992 and the strip is 9 wide. In configuration 5
    // the columns 296 and 704 fill 1000 exactly and the strip is 0. Heights are not cut to 8: 701
    // gives two rows of 350. A maximised panel takes the whole area and the others are hidden.
    struct Case {
        int width, height, configuration, maximised;
        bool shown[4];
        Rect panels[4];
        int strip;
    } cases[] = {
        {1001, 700, 0, -1, {true, false, false, false}, {{0, 0, 1000, 700}}, 1},
        {1001, 700, 1, -1, {true, true, false, false}, {{496, 0, 496, 700}, {0, 0, 496, 700}}, 9},
        {1001, 701, 2, -1, {true, true, false, false}, {{0, 350, 1000, 350}, {0, 0, 1000, 350}}, 1},
        {1001, 700, 3, -1, {true, true, true, false}, {{0, 350, 992, 350}, {0, 0, 496, 350}, {496, 0, 496, 350}}, 9},
        {1001, 700, 4, -1, {true, true, true, true},
         {{496, 350, 496, 350}, {0, 350, 496, 350}, {496, 0, 496, 350}, {0, 0, 496, 350}}, 9},
        {1000, 900, 5, -1, {true, true, true, true},
         {{296, 0, 704, 900}, {0, 0, 296, 300}, {0, 300, 296, 300}, {0, 600, 296, 300}}, 0},
        {1000, 900, 4, 2, {false, false, true, false}, {{}, {}, {0, 0, 1000, 900}}, 0},
        {1003, 600, 7, 1, {false, true, false, false}, {{}, {0, 0, 1000, 600}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " configuration " << c.configuration
                                        << " maximised " << c.maximised);
        // The layout is computed from plain numbers, so these cases need no window.
        const TVX_ViewportLayout layout = TVX_LayoutViewports(c.width, c.height, c.configuration, c.maximised);
        EXPECT_TRUE(layout.placed);
        EXPECT_EQ(layout.strip, c.strip);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(layout.panels[i].shown, c.shown[i]);
            // A hidden panel's rectangle is left unchecked, as the table gives no meaningful one
            // for it.
            if (!c.shown[i]) continue;
            EXPECT_EQ(layout.panels[i].x, c.panels[i].x);
            EXPECT_EQ(layout.panels[i].y, c.panels[i].y);
            EXPECT_EQ(layout.panels[i].width, c.panels[i].width);
            EXPECT_EQ(layout.panels[i].height, c.panels[i].height);
        }
    }
    // Configuration 6 with nothing maximised has no layout, and the result says so through its
    // placed flag.
    EXPECT_FALSE(TVX_LayoutViewports(1000, 900, 6, -1).placed);
}

// Each test starts from a laid-out window in configuration 4, with four panels shown, nothing
// maximised and an empty command queue, so a test can count the commands it causes itself.
class MainWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        window = std::make_unique<TVX_MainWindow>(nullptr);
        window->Reshape(kWidth, kHeight);
        // Construction maximises panel 0 and sets configuration 5. Both are replaced before
        // UpdateViewports runs, so that it lays out four panels.
        window->maximisedPanel = nullptr;
        viewports.SetConfiguration(4);
        window->UpdateViewports();
        window->UpdateViewportZOrder();
        Frame(*window);  // the layout pass gives every node its window position
        TakeQueued();  // the three view commands of Init
    }
    void TearDown() override
    {
        // The window is destroyed before the base fixture is torn down, the reverse of the order
        // in SetUp.
        window.reset();
        WindowTest::TearDown();
    }
    std::unique_ptr<TVX_MainWindow> window;
};

// The same window is laid out twice, as four panels and then as one, to show that viewports,
// panels and the padding strip follow both a new size and a new configuration.
TEST_F(MainWindowTest, LayoutPlacesPanelsCamerasAndThePaddingStrip)
{
    window->Reshape(1001, 700);
    window->UpdateViewports();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        TVX_Viewport* viewport = viewports.Viewport(i);
        EXPECT_EQ(viewport->Shown, 1);
        EXPECT_EQ(viewport->ViewportWidth, 496);
        EXPECT_EQ(viewport->ViewportHeight, 350);
        EXPECT_EQ(window->GetPanel(i)->width, 496);
        EXPECT_EQ(window->GetPanel(i)->bevelWidth, 1);
    }
    // In configuration 4 panel 3 is at the top left and panel 0 at the bottom right, with y
    // counted from the top.
    EXPECT_EQ(viewports.Viewport(3)->ViewportX, 0);
    EXPECT_EQ(viewports.Viewport(0)->ViewportX, 496);
    EXPECT_EQ(viewports.Viewport(0)->ViewportY, 350);
    // The two columns end at 2 x 496 = 992, and the strip covers the remaining 9 of 1001 pixels at
    // full height.
    EXPECT_EQ(window->paddingNode->x, 992);
    EXPECT_EQ(window->paddingNode->width, 9);
    EXPECT_EQ(window->paddingNode->height, 700);

    viewports.SetConfiguration(0);
    window->UpdateViewports();
    EXPECT_EQ(viewports.Viewport(0)->ViewportWidth, 1000);
    EXPECT_EQ(window->paddingNode->x, 1000);
    EXPECT_EQ(window->paddingNode->width, 1);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(viewports.Viewport(i)->Shown, 0) << i;
}

TEST_F(MainWindowTest, InitMaximisesPanelZeroAndQueuesThreeViewCommands)
{
    // Starting from 2 shows that the 0 checked below was set by the construction.
    viewports.current = 2;
    TVX_MainWindow fresh(nullptr);
    EXPECT_EQ(fresh.maximisedPanel, fresh.GetPanel(0));
    EXPECT_EQ(viewports.current, 0);
    EXPECT_EQ(viewports.Configuration(), 5);
    std::vector<std::pair<int, uint32_t>> queued;
    // The commands are kept as pairs of number and owner, because each must go to its own panel
    // and the order matters too.
    for (auto& event : TakeQueued()) queued.push_back({event->GetCommand(), event->GetOwnerID()});
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued[0], std::make_pair(7010, fresh.GetPanel(1)->GetID()));
    EXPECT_EQ(queued[1], std::make_pair(7012, fresh.GetPanel(3)->GetID()));
    EXPECT_EQ(queued[2], std::make_pair(7008, fresh.GetPanel(2)->GetID()));
    // The fixture's window becomes the main window again, since the local one is destroyed at the
    // end of this test.
    TVX_SetMainWindow(window.get());
}

// A frame asked for too early is not drawn and nothing sleeps: the request is
// posted again for the next redraw tick.
TEST_F(MainWindowTest, FrameRegulatorDefersEarlyRequestsWithoutSleeping)
{
    // The result of this first call is ignored; the next request comes a full second later and
    // must pass.
    window->PassFramerateRegulatorTest();  // starts its clock
    FakeClock::now += 1.0f;
    EXPECT_TRUE(window->PassFramerateRegulatorTest());
    // Counting from here shows that the refused request posts exactly one redisplay.
    const int before = redisplays;
    // The time is a variable that the test moves forward, so the intervals are exact and the test
    // does not wait.
    FakeClock::now += 0.005f;
    EXPECT_FALSE(window->PassFramerateRegulatorTest());
    EXPECT_EQ(redisplays, before + 1);
    FakeClock::now += 0.07f;
    EXPECT_TRUE(window->PassFramerateRegulatorTest());
    // While a widget holds the mouse the interval is 0.016665 s.
    window->SetOnMouseDownNode(window->GetPanel(0));
    // 0.02 s is longer than the held-mouse interval and passes; the 0.01 s that follows is shorter
    // and is refused.
    FakeClock::now += 0.02f;
    EXPECT_TRUE(window->PassFramerateRegulatorTest());
    FakeClock::now += 0.01f;
    EXPECT_FALSE(window->PassFramerateRegulatorTest());
}

TEST_F(MainWindowTest, MouseOverAndMouseDownViewportsArePublished)
{
    // With no node under the mouse and none pressed, both indices are -1.
    window->ProcessMouseOverMouseDownViewports();
    EXPECT_EQ(viewports.mouseOver, -1);
    EXPECT_EQ(viewports.mouseDown, -1);
    // Different panels are used for the two states, so a mix-up of hover and press would show.
    window->SetMouseOverNode(window->GetPanel(2));
    window->SetOnMouseDownNode(window->GetPanel(1));
    window->ProcessMouseOverMouseDownViewports();
    EXPECT_EQ(viewports.mouseOver, 2);
    EXPECT_EQ(viewports.mouseDown, 1);
}

// The operations that no caller reaches: every panel's viewport renders
// again; the current viewport is rebuilt and no window stays active.
TEST_F(MainWindowTest, InvalidateAllViewportsAndCurrentViewportChange)
{
    // The status is cleared first, so the 2 found afterwards can come just from the invalidation.
    for (int i = 0; i < 4; ++i) viewports.Viewport(i)->ClearRenderedSceneStatus();
    window->InvalidateAllViewports();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(viewports.Viewport(i)->RenderedSceneStatus, 2) << i;

    viewports.current = 3;
    // Earlier layout calls may have left entries here; emptying the list leaves the rebuild of
    // this call alone in it.
    viewports.changedViewports.clear();
    window->SetActiveWindow(window->messageWindow);
    // A window must be active beforehand, or the 0 expected at the end would prove nothing.
    ASSERT_NE(window->activeWindowID, 0u);
    window->OnCurrentViewportChanged();
    EXPECT_EQ(viewports.changedViewports, std::vector<TVX_Viewport*>{viewports.Viewport(3)});
    EXPECT_EQ(window->activeWindowID, 0u);
}

// The exit question of text 186 with Yes and No: true only for Yes.
TEST_F(MainWindowTest, CanCloseWindowAsksTheExitQuestion)
{
    // The answer has to be queued before the question is asked. Both boxes are recorded and
    // compared below.
    os.QueueAnswer(TOSAnswer::No);
    EXPECT_FALSE(CanCloseWindow());
    os.QueueAnswer(TOSAnswer::Yes);
    EXPECT_TRUE(CanCloseWindow());
    ASSERT_EQ(os.boxes.size(), 2u);
    for (const TOSMessageBox& box : os.boxes) {
        EXPECT_EQ(box.text, "Are you sure that you want to exit the program?\n\n(all unsaved changes will be lost)");
        EXPECT_EQ(box.buttons, TOSButtons::YesNo);
    }
}

TEST_F(MainWindowTest, PanelsAreRaisedAboveEveryOtherChildBeforeAFrame)
{
    // Siblings later in the list lie higher. The padding strip is lowest, the panels follow from 3
    // up to 0, and the lock icon stays on top of them.
    window->UpdateViewportZOrder();
    std::vector<TGui_Node*> order;
    for (TGui_Node* child = window->firstChild; child; child = child->nextSibling) order.push_back(child);
    // The strip, four panels and the lock icon make six children, which also keeps the index n - 5
    // below within range.
    ASSERT_GE(order.size(), 6u);
    EXPECT_EQ(order.front(), window->paddingNode);
    EXPECT_EQ(order.back(), window->lockIconNode);
    const size_t n = order.size();
    EXPECT_EQ(order[n - 2], window->GetPanel(0));
    EXPECT_EQ(order[n - 5], window->GetPanel(3));
}

// The node spans x 10 to 40 and y 20 to 60. A click at 11 or 39 is inside, while one exactly on
// 10, 40, 20 or 60 hides the node.
TEST(HideNodeIfClickOutside, BorderCountsAsOutside)
{
    TGui_Node node(nullptr);
    node.absoluteX = 10;
    node.absoluteY = 20;
    node.width = 30;
    node.height = 40;
    struct Case {
        int x, y;
        bool hidden;
    } cases[] = {{11, 21, false}, {39, 59, false}, {10, 30, true}, {40, 30, true}, {20, 20, true}, {20, 60, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // A hit in an earlier case leaves the node hidden, so it is shown again before each click.
        node.visible = true;
        HideNodeIfClickOutside(&node, c.x, c.y);
        EXPECT_EQ(!node.visible, c.hidden);
    }
}

// --- Messages ---

std::vector<std::string> Lines(TGui_Node* list)
{
    // Walks the children in sibling order. A new message goes to the front of the list, so the
    // result reads from newest to oldest. The name of a line's node holds its text with the
    // markup.
    std::vector<std::string> lines;
    for (TGui_Node* child = list->firstChild; child; child = child->nextSibling) lines.push_back(child->GetName());
    return lines;
}

TEST_F(MainWindowTest, ProgressMessageUpdatesItsLineInPlace)
{
    TGui_Node* list = window->messageListNode;
    // The flags after the text ask for the bold marker in front, for emptying the list first, and
    // for the warning colour. The last argument is the command of a click, with -1 for none.
    window->DoPrintMessage(list, "Loading 10%", true, false, false, -1);
    window->DoPrintMessage(list, "Loading 20%", true, false, false, -1);
    EXPECT_EQ(Lines(list), std::vector<std::string>{"[b]>[/b] Loading 20%"});
    // A message of another kind gets its own line at the front, and printing it again adds no
    // second one.
    window->DoPrintMessage(list, "Saved", true, false, false, -1);
    window->DoPrintMessage(list, "Saved", true, false, false, -1);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"[b]>[/b] Saved", "[b]>[/b] Loading 20%"}));
}

TEST_F(MainWindowTest, LineBreaksWarningsAndCommandLines)
{
    TGui_Node* list = window->messageListNode;
    // One message with a line break makes two nodes, in reading order although new messages go to
    // the front.
    window->DoPrintMessage(list, "one\ntwo", false, false, true, -1);
    ASSERT_EQ(Lines(list), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(list->firstChild->textColor[0], 1.0f);  // a warning is red
    EXPECT_EQ(list->firstChild->textColor[2], 0.0f);
    // The second flag empties the list, so the two lines above are gone and just this one remains.
    window->DoPrintMessage(list, "Click here", true, true, true, 12001);
    ASSERT_EQ(Lines(list), std::vector<std::string>{"[b]>[/b] Click here"});
    TGui_Node* line = list->firstChild;
    EXPECT_EQ(line->textColor[2], 1.0f);  // a line with a command is blue, even as a warning
    EXPECT_TRUE(line->clickable);
    // The event is checked with an assertion that ends the test, because the next line reads
    // through it.
    ASSERT_TRUE(line->clickEvent);
    EXPECT_EQ(line->clickEvent->GetCommand(), 12001);
}

// The OpenGL list breaks at spaces to its width as the toolkit's list does;
// a word longer than a row is cut into rows that each fit (it used to run
// past the list's edge on one row).
TEST_F(MainWindowTest, LongLinesBreakAtSpacesAndLongWordsAreCut)
{
    TGui_Node* list = window->messageListNode;
    // The room for text is the list's width less both margins, 10 more pixels and the scroll bar
    // where there is one. This must agree with the width at which the list itself breaks lines.
    const int usable = list->width - 2 * list->marginX - 10 - (list->verticalScrollBar ? list->verticalScrollBar->width : 0);
    const int perRow = usable / KZM_glFontGetStringWidth("x");
    // The last row expected below has six characters, so the list must be wide enough to hold it.
    ASSERT_GT(perRow, 10);
    // The word fills two rows and leaves three characters over. That rest shares its row with the
    // following word, which gives "xxx cd".
    const std::string word(static_cast<size_t>(2 * perRow + 3), 'x');
    window->DoPrintMessage(list, ("ab " + word + " cd").c_str(), false, true, false, -1);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"ab", std::string(static_cast<size_t>(perRow), 'x'),
                                                     std::string(static_cast<size_t>(perRow), 'x'), "xxx cd"}));
}

TEST_F(MainWindowTest, IdleKeepsTheFortyNewestLines)
{
    // These texts stay separate although they differ just in their number, unlike the percentage
    // above.
    for (int i = 0; i < 45; ++i) window->DoPrintMessage(window->messageListNode, ("message" + std::to_string(i)).c_str(), true, false, false, -1);
    EXPECT_EQ(Lines(window->messageListNode).size(), 45u);
    // Printing does not limit the list: all 45 lines are there until this call, which drops the
    // oldest five, message0 to message4.
    window->CleanupMessageWindow();
    const std::vector<std::string> lines = Lines(window->messageListNode);
    ASSERT_EQ(lines.size(), 40u);
    EXPECT_EQ(lines.front(), "[b]>[/b] message44");
    EXPECT_EQ(lines.back(), "[b]>[/b] message5");
}

TEST_F(MainWindowTest, MessagesDuringAFrameArePrintedAfterIt)
{
    // The messages must travel the whole way from the OS object through the callbacks to the
    // window, so the hooks and both callbacks are set before the first one is sent.
    TVX_InstallMainWindowHooks();
    OS.AssignOnPrintMessage(Tarvix_OnPrintMessage);
    OS.AssignOnWarningMessage(Tarvix_OnWarningMessage);
    // From here until EndDrawing messages are counted as pending and the list is left alone,
    // whether they are plain, warnings or carry a command.
    OS.BeginDrawing();
    OS.PrintMessage("first");
    OS.WarningMessage("second");
    OS.PrintMessageWithEvent(7034, "third");
    EXPECT_TRUE(Lines(window->messageListNode).empty());
    EXPECT_EQ(window->PendingMessageCount(), 3u);
    OS.EndDrawing();
    // The pending messages are printed in the order they came. Each goes to the front, so the
    // third ends up first.
    window->PrintPendingMessagesAfterDraw();
    EXPECT_EQ(window->PendingMessageCount(), 0u);
    EXPECT_EQ(Lines(window->messageListNode),
              (std::vector<std::string>{"[b]>[/b] third", "[b]>[/b] second", "[b]>[/b] first"}));
    // A debug message shows only with its marker.
    OS.DebugMessage("plain debug");
    // Three lines plus this one make four, which shows that the unmarked message added none.
    OS.DebugMessage("ggg- marked");
    EXPECT_EQ(Lines(window->messageListNode).front(), "[b]>[/b] ggg- marked");
    EXPECT_EQ(Lines(window->messageListNode).size(), 4u);
}

TEST_F(MainWindowTest, AHintReplacesThePreviousOne)
{
    // The hint area holds one hint at a time, unlike the message list, where different texts add
    // up.
    window->PrintHint(nullptr, "first hint");
    window->PrintHint(nullptr, "second hint");
    EXPECT_EQ(Lines(window->hintAreaNode), std::vector<std::string>{"second hint"});
}

// --- File drops ---

class DropTest : public MainWindowTest {
protected:
    // The drop callback is called on the class and receives just a path and a position, so it
    // needs the fixture's window registered as the main window. Clearing the wrapper's callbacks
    // keeps those of earlier tests out.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        TVX_SetMainWindow(window.get());
        TVX_WindowWrapper_ClearCallbacks();
    }
    // The content is a single letter, since these tests decide by the file's name and by whether
    // it exists.
    std::string File(const char* name) { return folder.Write(name, "x"); }
    TempFolder folder;
};

TEST_F(DropTest, ProjectFileAsksBeforeOpening)
{
    // The extension is in capitals, so it must be recognised regardless of case.
    const std::string path = File("X.TARVIX");
    // The drop asks its question before it returns, so the answer has to be waiting.
    os.QueueAnswer(TOSAnswer::Yes);
    TVX_MainWindow::DragDropCB(path.c_str(), 700, 500);
    ASSERT_EQ(os.boxes.size(), 1u);
    EXPECT_EQ(os.boxes[0].text, Lang.GetText(381));
    EXPECT_EQ(import.loadedProject, path);
}

TEST_F(DropTest, ObjectImagesSetsAndOtherFiles)
{
    const std::string obj = File("figure.obj"), png = File("map.PNG"), set = File("groups.DisplayGroupSet"),
                      text = File("notes.txt");
    TVX_MainWindow::DragDropCB(obj.c_str(), 700, 500);
    // Taking the queue also empties it, so each later drop is counted on its own.
    auto queued = TakeQueued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]->GetCommand(), 15003);
    EXPECT_EQ(import.considered, obj);

    TVX_MainWindow::DragDropCB(png.c_str(), 700, 500);
    queued = TakeQueued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]->GetCommand(), 15005);
    // The image's command carries the path as its first string parameter.
    EXPECT_STREQ(queued[0]->GetStringParameter(0), png.c_str());

    // A type that needs no options panel is imported at once.
    TVX_MainWindow::DragDropCB(set.c_str(), 700, 500);
    // No command waits in the queue, yet the import has already received the file.
    EXPECT_TRUE(TakeQueued().empty());
    EXPECT_EQ(import.imported, set);

    // An existing file of an unknown type beeps. A missing file, even with a known extension, adds
    // no beep and no command.
    TVX_MainWindow::DragDropCB(text.c_str(), 700, 500);
    EXPECT_EQ(os.beeps, 1);
    TVX_MainWindow::DragDropCB(folder.Path("missing.obj").c_str(), 700, 500);
    EXPECT_EQ(os.beeps, 1);
    EXPECT_TRUE(TakeQueued().empty());
}

// The drop lands where it was dropped: (x, y) from the top left, as the
// toolkit gives it, reaches the panel under it.
TEST_F(DropTest, DropPositionIsNotFlipped)
{
    // With y counted from the bottom instead, this point and the next would find each other's
    // panels, 1 and 3.
    EXPECT_EQ(window->NodeForDrop(40, 30), window->GetPanel(3));            // top left in configuration 4
    EXPECT_EQ(window->NodeForDrop(40, kHeight - 30), window->GetPanel(1));  // bottom left
    EXPECT_EQ(window->NodeForDrop(kWidth - 40, 10), window->GetPanel(2));   // the top bar passes to its panel
}

}  // namespace
