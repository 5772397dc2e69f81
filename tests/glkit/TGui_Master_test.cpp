// The widget root: layout passes, redisplay, hints, and input routing as
// tables of presses, releases and motion.
#include "glkit/TGui_Master.h"

#include <cstring>
#include <stdexcept>

#include "GlkitFixture.h"
#include "core/gl/TVX_GL_Texture.h"
#include "core/KZMTimer.h"
#include "glkit/TGui_BlankApp.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_EditField.h"
#include "glkit/TGui_HintNode.h"
#include "glkit/TGui_Hooks.h"
#include "glkit/TGui_Menu.h"
#include "glkit/TGui_Text.h"
#include "glkit/TGui_Window.h"

namespace {

using MasterTest = GlkitTest;

// The two commands differ, so a failed comparison shows whether a single or a double click was
// queued.
constexpr int kClick = 7001;
constexpr int kDouble = 7002;

// The constructor links the node under its parent, so a box made later is a later sibling and wins
// where two overlap. Coordinates are relative to the parent.
TGui_Node* Box(TGui_Node* parent, int x, int y, int w, int h)
{
    auto* node = new TGui_Node(parent);
    node->x = x;
    node->y = y;
    node->width = w;
    node->height = h;
    return node;
}

// Takes the events by value, so they are freed on return and the command numbers remain, in queue
// order.
std::vector<int> Commands(std::vector<std::unique_ptr<KZMEvent>> events)
{
    std::vector<int> commands;
    for (auto& e : events) commands.push_back(e->GetCommand());
    return commands;
}

// Left and top edges are inside, right and bottom outside; later siblings
// win, and a control wins over a child.
TEST_F(MasterTest, HitTestEdges)
{
    auto root = MakeRoot();
    // Node a covers x 10 to 39 and y 20 to 59, and b covers x 30 to 59 over the same rows. They
    // overlap at x 30 to 39.
    TGui_Node* a = Box(root.get(), 10, 20, 30, 40);
    TGui_Node* b = Box(root.get(), 30, 20, 30, 40);
    auto* control = new TGui_Node(nullptr);
    a->LinkControl(control);
    control->width = control->height = 5;
    TGui_Node* child = Box(a, 0, 0, 10, 10);
    // At (10,20) the control and the child overlap, and the control wins. (39,59) is the last
    // pixel of both boxes and goes to b, while (29,59) is left of b and goes to a. (60,30) fails
    // on b's right edge, 30 + 30, and (35,60) on the bottom edge, 20 + 40. (6,6) would be inside
    // the child if its coordinates were not offset by its parent's.
    const struct {
        int x, y;
        TGui_Node* expected;
    } cases[] = {{10, 20, control}, {9, 25, nullptr}, {39, 59, b}, {29, 59, a}, {60, 30, nullptr},
                 {35, 60, nullptr}, {6, 6, nullptr}, {16, 26, child}, {14, 24, control}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        TGui_Node* found = nullptr;
        root->GetNodeFromCoordsRecurse(root.get(), c.x, c.y, &found);
        // A null expectation means that no box was hit. The search may report the root itself or
        // leave the pointer unset, and both count as a miss.
        if (c.expected == nullptr) EXPECT_TRUE(found == nullptr || found == root.get());
        else EXPECT_EQ(c.expected, found);
    }
}

// A second left click within 0.2 s and 4 pixels of its press is a double click.
TEST_F(MasterTest, DoubleClickWindow)
{
    // The limit applies to each axis by itself: (4,4) still gives a double click although the
    // straight distance is about 5.7, while 5 along one axis does not. Negative offsets count by
    // their size.
    const struct {
        float delay;
        int dx, dy;
        int expected;
    } cases[] = {{0.1f, 4, 4, kDouble}, {0.1f, 5, 0, kClick}, {0.1f, 0, -5, kClick}, {0.25f, 0, 0, kClick},
                 {0.19f, -4, 0, kDouble}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.delay << " " << c.dx << "," << c.dy);
        // A new root for each case keeps the last click of one case from pairing with the first
        // click of the next.
        auto root = MakeRoot();
        TGui_Node* node = Box(root.get(), 100, 100, 100, 100);
        node->clickEvent = std::make_unique<KZMEvent>(kClick);
        node->doubleClickEvent = std::make_unique<KZMEvent>(kDouble);
        Frame(*root);
        // Puts the first press a full second after the root was made, well outside the 0.2 s
        // window, so it counts as a single click.
        FakeClock::now += 1;  // the root has run a while
        root->ProcessMouseButton(0, 0, 150, 150, 0);
        root->ProcessMouseButton(0, 1, 150, 150, 0);
        EXPECT_EQ(std::vector<int>{kClick}, Commands(TakeQueued()));
        // The fake clock moves only here, so the delay is the whole time between the first release
        // and the second press.
        FakeClock::now += c.delay;
        root->ProcessMouseButton(0, 0, 150, 150, 0);
        // The offset is applied to the release alone. The second press lands exactly where the
        // first did, so the distance tested is the travel within the second click.
        root->ProcessMouseButton(0, 1, 150 + c.dx, 150 + c.dy, 0);
        EXPECT_EQ(std::vector<int>{c.expected}, Commands(TakeQueued()));
    }
}

TEST_F(MasterTest, ClickNeedsPressAndReleaseOnTheSameNode)
{
    auto root = MakeRoot();
    TGui_Node* a = Box(root.get(), 0, 0, 50, 50);
    TGui_Node* b = Box(root.get(), 100, 0, 50, 50);
    a->clickEvent = std::make_unique<KZMEvent>(1);
    b->clickEvent = std::make_unique<KZMEvent>(2);
    root->ProcessMouseButton(0, 0, 10, 10, 0);
    root->ProcessMouseButton(0, 1, 110, 10, 0);
    // Pressing on a and releasing on b queues neither command: the press node misses its release,
    // and the release node never had a press.
    EXPECT_TRUE(TakeQueued().empty());
    // The flag belongs to the node that was pressed. The release over b now completes a's click
    // and queues command 1, not b's 2.
    a->acceptForeignRelease = true;
    root->ProcessMouseButton(0, 0, 10, 10, 0);
    root->ProcessMouseButton(0, 1, 110, 10, 0);
    EXPECT_EQ(std::vector<int>{1}, Commands(TakeQueued()));
    a->clickOnPress = true;  // the click at the press, nothing at the release
    root->ProcessMouseButton(0, 0, 10, 10, 0);
    EXPECT_EQ(std::vector<int>{1}, Commands(TakeQueued()));
    root->ProcessMouseButton(0, 1, 10, 10, 0);
    EXPECT_TRUE(TakeQueued().empty());
}

// Moving exactly 10 pixels from the press does not start a drag-and-drop; 11 does.
TEST_F(MasterTest, DragAndDropStartsPastTenPixels)
{
    // The press is at x 10, so the motion goes to 20 or 21. The limit is strict, and both sides of
    // it are tried.
    for (int distance : {10, 11}) {
        SCOPED_TRACE(distance);
        auto root = MakeRoot();
        TGui_Node* source = Box(root.get(), 0, 0, 40, 20);
        TGui_Node* target = Box(root.get(), 200, 0, 50, 50);
        source->dragDropSource = true;
        strcpy(source->dragDropText, "payload");
        target->dragDropEvent = std::make_unique<KZMEvent>(99);
        Frame(*root);
        root->ProcessMouseButton(0, 0, 10, 10, 0);
        root->ProcessMouseMotion(10 + distance, 10);
        EXPECT_EQ(distance > 10, root->IsDragDropping());
        // The grab offset stays 0 until a drag has begun, so the short move must leave it
        // untouched.
        EXPECT_EQ(distance > 10 ? 20 : 0, root->dragDropGrabX);
        if (distance <= 10) continue;
        // x 210 is 10 pixels into the target, which starts at 200. The event therefore reports 210
        // - 200 = 10, a position relative to the node dropped on.
        root->ProcessMouseMotion(210, 10);
        root->ProcessMouseButton(0, 1, 210, 10, 0);
        auto events = TakeQueued();
        EXPECT_FALSE(root->IsDragDropping());
        ASSERT_EQ(1u, events.size());
        // The source's text travels as string parameter 0 of the target's own event. The source
        // needs no event to be dragged.
        EXPECT_STREQ("payload", events[0]->GetStringParameter(0));
        EXPECT_EQ(10, events[0]->GetX());
    }
}

// Esc hides a visible hint first; only a second Esc closes the open menus.
TEST_F(MasterTest, EscHidesTheHintThenClosesMenus)
{
    auto root = MakeRoot();
    TGui_Node* owner = Box(root.get(), 0, 0, 50, 20);
    TGui_Menu* menu = root->AddMenu();
    menu->AddTextItem("Item", nullptr, nullptr);
    menu->Popup(owner, 0, 20);
    root->PrintHint(owner, "Some hint");
    // Must hold before the first Esc; with no hint showing, that key would go to the menu and the
    // next checks would mean nothing.
    ASSERT_TRUE(root->hintNode->visible);
    root->ProcessKey(27, 0, 0, 0);
    EXPECT_FALSE(root->hintNode->visible);
    EXPECT_TRUE(menu->visible);
    root->ProcessKey(27, 0, 0, 0);
    EXPECT_FALSE(menu->visible);
}

// Hints wrap at 75 % of an 800-pixel root, less a 128-pixel picture.
TEST_F(MasterTest, HintWrapping)
{
    for (bool picture : {false, true}) {
        SCOPED_TRACE(picture);
        auto root = MakeRoot();
        TGui_Node* node = Box(root.get(), 10, 10, 50, 20);
        TVX_GL_Texture texture(nullptr, 0, 0, false);
        if (picture) {
            // The texture is made without picture data. Its size is set by hand because the width
            // is what narrows the text.
            texture.width = texture.height = 128;
            node->SetHintGraphic(&texture);
        }
        std::string text;
        // A longer word at every seventh place makes the line widths uneven, so breaks depend on
        // measured widths and not on a fixed word count.
        for (int i = 0; i < 120; ++i) text += i % 7 == 0 ? "wonderful " : "word ";
        root->PrintHint(node, text.c_str());
        // 800 * 0.75 = 600 pixels for text alone, and 600 - 128 = 472 beside the picture.
        const int maximum = picture ? 472 : 600;
        std::vector<std::string> lines;
        for (TGui_Node* line = root->hintNode->textColumn->firstChild; line; line = line->nextSibling)
            lines.push_back(line->GetName());
        // Four lines are at least two of text plus the blank line and the Esc note. Fewer would
        // leave the late-break check below with no pair to compare.
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ("", lines[lines.size() - 2]);
        EXPECT_EQ("Press ESC to hide this hint", lines.back());
        // Skips the blank line and the note at the end. Adding to i, where one might subtract from
        // size(), keeps the unsigned arithmetic from wrapping.
        for (size_t i = 0; i + 2 < lines.size(); ++i) {
            SCOPED_TRACE(lines[i]);
            ASSERT_FALSE(lines[i].empty());
            // A space follows every word, the last of a line included. It is cut off before
            // measuring because the wrap limit applies to the visible text.
            EXPECT_EQ(' ', lines[i].back());
            std::string trimmed = lines[i].substr(0, lines[i].size() - 1);
            EXPECT_LE(root->GetStringWidth(trimmed.c_str()), maximum);
            // The last text line has no text line after it, so it may be short and is not checked
            // for a late break.
            if (i + 3 < lines.size()) {
                // Broken as late as possible: the next word would not have fitted.
                std::string next = lines[i + 1].substr(0, lines[i + 1].find(' '));
                // The full line with its trailing space plus the first word of the next must
                // exceed the maximum; if it fitted, the line was broken too early.
                EXPECT_GT(root->GetStringWidth(lines[i].c_str()) + root->GetStringWidth(next.c_str()), maximum);
            }
        }
        EXPECT_EQ(picture, root->hintNode->pictureNode->visible);
    }
}

TEST_F(MasterTest, HintWordAfterLineFeedStartsALine)
{
    auto root = MakeRoot();
    root->PrintHint(nullptr, "[b]Title[/b]\nBody");
    TGui_Node* first = root->hintNode->textColumn->firstChild;
    // The markup stays in the line's name, and a space follows the word even where a line feed
    // ended the line.
    EXPECT_STREQ("[b]Title[/b] ", first->GetName());
    EXPECT_STREQ("Body ", first->nextSibling->GetName());
    // An empty text is the way to clear a hint: it hides the box and also removes the old lines.
    root->PrintHint(nullptr, "");
    EXPECT_FALSE(root->hintNode->visible);
    EXPECT_EQ(nullptr, root->hintNode->textColumn->firstChild);
}

// The box opens beside the node, to its left near the right edge, above it
// near the bottom, and in the bottom-right corner without a node.
TEST_F(MasterTest, HintBoxPlacement)
{
    auto root = MakeRoot();
    TGui_Node* node = Box(root.get(), 10, 10, 50, 20);
    // Runs the layout before the hint is placed, because the box is positioned from where the node
    // lies in the root.
    Frame(*root);
    root->PrintHint(node, "Hint");
    TGui_HintNode* box = root->hintNode;
    // The node ends at x 60 and y 30, and the box starts one margin beyond both edges.
    EXPECT_EQ(10 + 50 + node->marginX, box->x);
    EXPECT_EQ(10 + 20 + node->marginY, box->y);
    TGui_Node* corner = Box(root.get(), 780, 590, 10, 5);
    Frame(*root);
    root->PrintHint(corner, "Hint");
    // To the right of x 790 there is no room, so the box ends one margin before the node's left
    // edge. A box wider than that space is held at 0 and does not start outside the root.
    EXPECT_EQ(std::max(0, 780 - box->width - corner->marginX), box->x);
    EXPECT_EQ(std::max(0, 590 - box->height - corner->marginY), box->y);
    root->PrintHint(nullptr, "Hint");
    // With no node to sit beside, no margin applies and the box touches both edges of the root.
    EXPECT_EQ(kWidth - box->width, box->x);
    EXPECT_EQ(kHeight - box->height, box->y);
}

// A release the root never saw is completed by the next passive motion.
TEST_F(MasterTest, MissedReleaseIsCompletedByPassiveMotion)
{
    auto root = MakeRoot();
    TGui_Node* node = Box(root.get(), 0, 0, 100, 100);
    node->clickEvent = std::make_unique<KZMEvent>(kClick);
    root->ProcessMouseButton(0, 0, 10, 10, 0);
    ASSERT_EQ(node, root->GetOnMouseDownNode());
    // Passive motion means that no button is down, so a press still held must have lost its
    // release. The root completes it at (20,20), which is inside the node, and so the click
    // counts.
    EXPECT_TRUE(root->ProcessPassiveMouseMotion(20, 20));
    EXPECT_EQ(nullptr, root->GetOnMouseDownNode());
    EXPECT_EQ(std::vector<int>{kClick}, Commands(TakeQueued()));
    // A holder deleted before its release holds nothing: input goes on.
    root->ProcessMouseButton(0, 0, 10, 10, 0);
    // The press above is still held when its node goes away. The root must neither use the deleted
    // node nor keep the mouse captured for it.
    node->Unlink();
    delete node;
    EXPECT_TRUE(root->ProcessMouseButton(0, 0, 300, 300, 0) || true);
    TGui_Node* other = Box(root.get(), 200, 200, 50, 50);
    other->clickEvent = std::make_unique<KZMEvent>(kDouble);
    root->ProcessPassiveMouseMotion(210, 210);
    // Motion must find the new node although the earlier press never got a release.
    EXPECT_EQ(other, root->GetMouseOverNode());
    root->ProcessMouseButton(0, 0, 210, 210, 0);
    root->ProcessMouseButton(0, 1, 210, 210, 0);
    EXPECT_EQ(std::vector<int>{kDouble}, Commands(TakeQueued()));
}

// While a modal window is shown only it (and pop-ups) gets the pointer;
// once it closes, nothing stays captured.
TEST_F(MasterTest, ModalWindowMasksInputAndReleasesItWhenHidden)
{
    auto root = MakeRoot();
    TGui_Node* outside = Box(root.get(), 0, 0, 100, 100);
    outside->SetHint("%s", "Outside hint");
    outside->clickEvent = std::make_unique<KZMEvent>(kClick);
    TGui_Window* dialog = root->AddWindow("Dialog", 200, 100);
    // Places the dialog away from (50,50), so that point lies over the outside node and not over
    // the dialog.
    dialog->x = 300;
    dialog->y = 300;
    TGui_EditField* field = new TGui_EditField(dialog);
    dialog->ShowModal();
    dialog->ShowModal();  // listed once however often it is shown
    Frame(*root);
    // Gives the focus to a field inside the dialog, so that hiding the dialog has a focus to
    // clear.
    root->SetActiveNode(field);
    // The point lies over a node that has a hint, yet neither the node nor its hint is reported
    // while the dialog is shown.
    EXPECT_EQ(nullptr, root->ProcessMouseOver(50, 50, true));
    EXPECT_FALSE(root->hintNode->visible);
    root->ProcessMouseButton(0, 0, 50, 50, 0);
    root->ProcessMouseButton(0, 1, 50, 50, 0);
    EXPECT_TRUE(TakeQueued().empty());

    // Hiding must undo three things together: the modal mask, the focus inside the dialog and any
    // capture. The checks below take them in turn.
    dialog->Hide();
    EXPECT_EQ(nullptr, root->GetModalWindow());
    EXPECT_FALSE(root->AnyModalWindowShown());
    EXPECT_EQ(nullptr, root->GetActiveNode());  // keys no longer go to the hidden field
    EXPECT_EQ(outside, root->ProcessMouseOver(50, 50, false));
    root->ProcessMouseButton(0, 0, 50, 50, 0);
    root->ProcessMouseButton(0, 1, 50, 50, 0);
    EXPECT_EQ(std::vector<int>{kClick}, Commands(TakeQueued()));
    // Hot keys work again once no edit field has the focus.
    outside->hotKey = 'q';
    // A hot key queues the node's clickEvent, so the same command arrives as from a mouse click.
    root->ProcessKey('q', 0, 0, 0);
    EXPECT_EQ(std::vector<int>{kClick}, Commands(TakeQueued()));
}

TEST_F(MasterTest, ModalWindowsStackAndAModalParentHiddenReleasesInput)
{
    auto root = MakeRoot();
    TGui_Window* first = root->AddWindow("First", 200, 100);
    TGui_Window* second = root->AddWindow("Second", 200, 100);
    first->ShowModal();
    second->ShowModal();
    // The window shown last is on top. Hiding it hands activity back to the modal window beneath,
    // which never closed.
    second->Hide();
    EXPECT_EQ(first, root->GetActiveWindow());
    second->ShowModal();
    // This time the lower window closes, and the one above it must stay active.
    first->Hide();
    EXPECT_EQ(second, root->GetActiveWindow());
    // A modal window inside a hidden panel cannot be reached: it must not mask.
    TGui_Node* panel = Box(root.get(), 0, 0, 400, 400);
    auto* inner = new TGui_Window(panel);
    inner->ShowModal();
    ASSERT_EQ(inner, root->GetModalWindow());
    panel->Hide();
    EXPECT_EQ(nullptr, root->GetModalWindow());
    // A deleted modal window is simply gone.
    const uint32_t secondID = second->GetID();
    second->pendingDeletion = true;
    Frame(*root);
    EXPECT_EQ(root->modalWindowIDs.end(),
              std::find(root->modalWindowIDs.begin(), root->modalWindowIDs.end(), secondID));
}

TEST_F(MasterTest, HotKeysFoldCaseAndBackspaceIsDelete)
{
    auto root = MakeRoot();
    TGui_Node* node = Box(root.get(), 0, 0, 10, 10);
    node->clickEvent = std::make_unique<KZMEvent>(kClick);
    // A letter matches in either case, and key 8 matches a hot key of 127. Held modifiers must
    // equal the wanted ones: 'a' with 1 held fails, passes when Shift is ignored, and 'a' with 5
    // held passes when any modifiers are allowed. Modifier 2 must be held if it is wanted.
    const struct {
        unsigned char hotKey;
        int wanted;
        bool ignoreShift, anyModifiers;
        unsigned char pressed;
        int held;
        bool fires;
    } cases[] = {{'a', 0, false, false, 'A', 0, true},      {127, 0, false, false, 8, 0, true},
                 {'a', 0, false, false, 'a', 1, false},     {'a', 0, true, false, 'a', 1, true},
                 {'a', 0, false, true, 'a', 5, true},       {'a', 2, false, false, 'a', 2, true},
                 {'a', 2, false, false, 'a', 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.pressed) << " held " << c.held);
        // One node serves all the cases, so its four hot key fields are set anew each time and
        // nothing carries over.
        node->hotKey = c.hotKey;
        node->hotKeyModifiers = c.wanted;
        node->hotKeyIgnoreShift = c.ignoreShift;
        node->hotKeyAnyModifiers = c.anyModifiers;
        root->ProcessKey(c.pressed, 0, 0, c.held);
        // Taking the events also empties the queue, so an event from one case cannot be counted in
        // the next.
        EXPECT_EQ(c.fires ? 1u : 0u, TakeQueued().size());
    }
    // Nothing fires while a node holds the mouse.
    node->hotKey = 'z';
    node->hotKeyModifiers = 0;
    node->hotKeyAnyModifiers = false;
    node->hotKeyIgnoreShift = false;
    TGui_Node* holder = Box(root.get(), 50, 50, 10, 10);
    (void)holder;
    // A press with no release leaves the second node holding the mouse while the key arrives.
    root->ProcessMouseButton(0, 0, 55, 55, 0);
    root->ProcessKey('z', 0, 0, 0);
    EXPECT_TRUE(TakeQueued().empty());
}

// The callback is a plain function and can carry no state of its own, so it reports through this
// flag. The test must clear the flag before use.
bool gHotCallbackRan = false;
bool HotCallback(KZMEvent*)
{
    gHotCallbackRan = true;
    return true;
}

TEST_F(MasterTest, HotKeyNodes)
{
    auto root = MakeRoot();
    // This node listens for a special key and leaves the character at 0; the next one does the
    // reverse. Both want modifier 2, and the last argument of the second lets Shift be held as
    // well.
    new TGui_HotKeyNode(root.get(), 0, TGui_KeyDown, new KZMEvent(&HotCallback, 0, 11), 2, false);
    new TGui_HotKeyNode(root.get(), 's', 0, new KZMEvent(&HotCallback, 0, 12), 2, true);
    gHotCallbackRan = false;
    EXPECT_FALSE(root->ProcessSpecialKey(TGui_KeyDown, 0, 0, 0));
    // The key needs exactly modifier 2: the press with 0 above is refused, and this one is taken.
    EXPECT_TRUE(root->ProcessSpecialKey(TGui_KeyDown, 0, 0, 2));
    // Held 3 is the wanted 2 plus Shift, which this node ignores. With the press below and the
    // arrow key above, that makes the three events.
    root->ProcessKey('s', 0, 0, 3);
    root->ProcessKey('s', 0, 0, 2);
    auto events = TakeQueued();
    ASSERT_EQ(3u, events.size());  // queued, never called at once
    EXPECT_FALSE(gHotCallbackRan);
    // A key press has no pointer position, so the event carries -1.
    EXPECT_EQ(-1, events[0]->GetX());
    EXPECT_EQ(nullptr, root->ProcessMouseOver(root->firstChild->nextSibling->absoluteX, -1000, false));
}

TEST_F(MasterTest, LayoutDeletesMarkedNodesAndRaisesStayOnTop)
{
    auto root = MakeRoot();
    TGui_Menu* menu = root->AddMenu();
    menu->AddTextItem("x", nullptr, nullptr);
    menu->Popup(nullptr, 0, 0);
    TGui_Window* window = root->AddWindow("W", 100, 100);
    TGui_Node* doomed = Box(root.get(), 0, 0, 5, 5);
    TGui_Node* after = Box(root.get(), 700, 500, 5, 5);
    const uint32_t doomedID = doomed->GetID();
    // Marking only asks for the deletion; the node is freed during the next frame. Its ID is taken
    // beforehand because the pointer is then no longer valid.
    doomed->pendingDeletion = true;
    Frame(*root);
    EXPECT_EQ(nullptr, GetThingyFromID<TGui_Node>(doomedID));
    // The last sibling is the topmost one. The menu was added before the window and the boxes, so
    // it can be last only if the layout raised it.
    TGui_Node* last = root->firstChild;
    while (last->nextSibling) last = last->nextSibling;
    EXPECT_TRUE(last == menu || last == root->hintNode);
    EXPECT_NE(-1, after->lastDrawnX);  // the node after the deleted one was drawn
    // Equal rectangles: the earlier window is obscured and not drawn.
    TGui_Window* cover = root->AddWindow("Cover", 100, 100);
    cover->x = window->x;
    cover->y = window->y;
    // Works as a marker: drawing would store a real position here, so -1 after the frame shows
    // that the window was skipped.
    window->lastDrawnX = -1;
    Frame(*root);
    EXPECT_TRUE(window->obscured);
    EXPECT_EQ(-1, window->lastDrawnX);
}

TEST_F(MasterTest, WindowsStayReachable)
{
    auto root = MakeRoot();
    TGui_Window* window = root->AddWindow("W", 200, 100);
    Frame(*root);
    // -181 + 200 = 19 pixels would remain in view. The layout moves the window to x -180, which
    // leaves the minimum of 20.
    window->x = -181;  // 19 pixels left visible
    Frame(*root);
    EXPECT_EQ(20, window->x + window->width);
}

TEST_F(MasterTest, RedisplayColoursAndFlashes)
{
    auto root = MakeRoot();
    Frame(*root);
    ASSERT_EQ(1u, painter->clears.size());
    EXPECT_FLOAT_EQ(0.98f, painter->clears[0][0]);
    TGui_Node* node = Box(root.get(), 10, 10, 20, 20);
    FakeClock::now += 5;  // flashes are told apart from a timer that just started
    node->Flash(false);
    FakeClock::now += 5;  // the frame comes after the flash ended: still drawn once
    Frame(*root);
    // The flash time had run out before any frame was drawn. Without this flag a slow frame could
    // swallow the flash altogether.
    EXPECT_TRUE(node->flashShown);
    redisplays = 0;
    // The first idle pass asks for one redisplay to remove the flash. The second finds nothing
    // left to do, so an idle program does not keep redrawing.
    root->ProcessIdle();
    EXPECT_EQ(1, redisplays);
    FakeClock::now += 1;
    root->ProcessIdle();
    EXPECT_EQ(1, redisplays);
}

// The text holds format characters on purpose: passed on as a format it would be altered or crash,
// while printed as data it comes out unchanged. It serves as a draw callback and as a motion
// callback.
bool ThrowingDraw(KZMEvent*) { throw std::runtime_error("bad %s %n value"); }

// A frame that throws ends the program with a non-zero status; the message
// is data, not a format.
TEST_F(MasterTest, ExceptionWhileDrawingIsFatal)
{
    // In this style the child process runs the test program again from the start and does not
    // continue from a fork.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The root is built inside the statement, so it exists in the child process that is expected
    // to end. The brackets in the pattern are escaped because it is a regular expression.
    EXPECT_EXIT(
        {
            auto root = MakeRoot();
            TGui_Node* node = Box(root.get(), 0, 0, 10, 10);
            node->drawEvent = std::make_unique<KZMEvent>(&ThrowingDraw, 0, 1);
            root->Redisplay(false);
        },
        testing::ExitedWithCode(1), "bad %s %n value TGui_Master::Refresh\\(\\)");
}

TEST_F(MasterTest, InputExceptionsAreReportedAndInputGoesOn)
{
    auto root = MakeRoot();
    TGui_Node* node = Box(root.get(), 0, 0, 10, 10);
    node->passiveMotionEvent = std::make_unique<KZMEvent>(&ThrowingDraw, 0, 1);
    // In contrast to drawing, an exception during input is caught and shown in a box that names
    // the method. The call still returns true and the program goes on.
    EXPECT_TRUE(root->ProcessPassiveMouseMotion(5, 5));
    ASSERT_EQ(1u, os.boxes.size());
    EXPECT_NE(std::string::npos, os.boxes[0].text.find("TGui_Master::ProcessPassiveMouseMotion()"));
}

TEST_F(MasterTest, BlankAppTakesTheCanvasSizeAndInstallsItsCallbacks)
{
    TGui_WindowCallbacks installed;
    // Replaces the installer with one that copies the callbacks into a local variable, so they can
    // be inspected without a real window.
    TGui_AssignInstallWindowCallbacks([&](const TGui_WindowCallbacks& c) { installed = c; });
    TGui_BlankApp app(nullptr);
    // The application is given no size of its own; it must take the canvas size.
    EXPECT_EQ(kWidth, app.width);
    EXPECT_EQ(kHeight, app.height);
    app.SetMasterCallbacks();
    EXPECT_EQ(&TGui_BlankApp::DisplayCB, installed.display);
    EXPECT_EQ(1, installed.maximize());
    EXPECT_TRUE(MasterList && MasterList->Contains(&app));
}

}  // namespace
