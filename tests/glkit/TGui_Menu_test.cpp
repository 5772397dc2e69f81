// Menus, items and the menu bar.
#include "glkit/TGui_Menu.h"

#include <cstdlib>

#include "GlkitFixture.h"
#include "glkit/TGui_Master.h"

namespace {

using MenuTest = GlkitTest;

TEST_F(MenuTest, Sizes)
{
    auto root = MakeRoot();
    TGui_Menu* menu = root->AddMenu();
    menu->UpdateSize();
    // An empty menu still has a small size of its own; the first item raises it to at least 100 by
    // 20.
    EXPECT_EQ(10, menu->width);
    EXPECT_EQ(10, menu->height);
    menu->AddTextItem("One", nullptr, nullptr);
    menu->UpdateSize();
    EXPECT_GE(menu->width, 100);
    EXPECT_GE(menu->height, 20);
    menu->AddTextItem("Two", nullptr, nullptr);
    menu->AddTextItem("Three", nullptr, nullptr);
    menu->UpdateSize();
    int y[3], i = 0;
    for (TGui_Node* item = menu->firstChild; item; item = item->nextSibling) y[i++] = item->y;
    // Items start 5 pixels down and follow at steps of 19: 5, 24, 43. The menu ends 20 pixels
    // below the top of the last one, at 63.
    EXPECT_EQ(5, y[0]);
    EXPECT_EQ(24, y[1]);
    EXPECT_EQ(43, y[2]);
    EXPECT_EQ(63, menu->height);
}

TEST_F(MenuTest, UnderlinedLetterIsTheHotKey)
{
    auto root = MakeRoot();
    TGui_Menu* menu = root->AddMenu();
    TGui_MenuText* save = menu->AddTextItem("[u]S[/u]ave", new KZMEvent(81), nullptr);
    TGui_MenuText* plain = menu->AddTextItem("Plain", nullptr, nullptr);
    // The letter between the underline tags becomes the hot key, stored in lower case. A name
    // without the tags gets none, which is 0.
    EXPECT_EQ('s', save->hotKey);
    EXPECT_TRUE(save->hotKeyAnyModifiers);
    EXPECT_EQ(0, plain->hotKey);
    menu->Popup(nullptr, 0, 0);
    // Sends a capital letter with modifiers held. It fires because case is folded and the item
    // accepts any modifiers.
    root->ProcessKey('S', 0, 0, 6);
    auto events = TakeQueued();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(81, events[0]->GetCommand());
    EXPECT_FALSE(menu->visible);
}

TEST_F(MenuTest, SeparatorIsALineThatCannotBeClicked)
{
    auto root = MakeRoot();
    TGui_Menu* menu = root->AddMenu();
    TGui_MenuText* separator = menu->AddTextItem("-", nullptr, nullptr);
    menu->Popup(nullptr, 0, 0);
    EXPECT_FALSE(separator->clickable);
    // Calls the handler directly, past the hit test, so the separator itself must refuse the
    // highlight.
    separator->OnEnter(0, 0);
    EXPECT_FALSE(separator->highlighted);
    // Drops what was recorded before, so the separator's line is the one primitive left to count.
    painter->Reset();
    separator->Draw();
    ASSERT_EQ(1u, painter->primitives.size());
    EXPECT_EQ(TGui_Primitive::Lines, painter->primitives[0].primitive);
    // The half pixel puts the line in the middle of a pixel row. The height is halved as an
    // integer, so a height of 19 would give 9 + 0.5 = 9.5.
    EXPECT_FLOAT_EQ(static_cast<float>(separator->height / 2) + 0.5f, painter->primitives[0].vertices[0].y);
}

TEST_F(MenuTest, PopupStaysInsideTheRoot)
{
    auto root = MakeRoot(400, 300);
    TGui_Menu* menu = root->AddMenu();
    menu->AddTextItem("Item", nullptr, nullptr);
    // The wanted corner leaves too little room, so the menu moves back on both axes until it ends
    // 10 pixels inside the root.
    menu->Popup(nullptr, 390, 290);
    EXPECT_EQ(300 - 10 - menu->height, menu->y);
    EXPECT_EQ(400 - 10 - menu->width, menu->x);
    menu->minHeight = 1000;  // taller than the root: cut to it, at the top
    menu->Popup(nullptr, 0, 100);
    EXPECT_EQ(0, menu->y);
    EXPECT_EQ(300, menu->height);
    // The full height is kept apart from the cut one; the difference is the distance that can be
    // scrolled.
    EXPECT_EQ(1000, menu->contentHeight);
    // Resting near the bottom scrolls by 10 per idle pass, down to the end.
    root->mouseOverNodeID = menu->GetID();
    root->lastPassiveY = 295;
    // The end lies 1000 - 300 = 700 pixels away, or 70 passes at 10 each. The other 30 show that
    // scrolling stops there.
    for (int i = 0; i < 100; ++i) menu->OnIdle();
    EXPECT_EQ(300 - 1000, menu->scrollY);
}

TEST_F(MenuTest, SubMenusKeepTheirParentOpen)
{
    auto root = MakeRoot();
    TGui_Menu* parentMenu = root->AddMenu();
    parentMenu->AddTextItem("Parent", nullptr, nullptr);
    TGui_Menu* sub = root->AddMenu();
    sub->AddTextItem("Sub", nullptr, nullptr);
    // The link is what spares the parent when the sub-menu opens. Without it, opening one menu
    // closes the other, as the unrelated menu shows.
    sub->parentMenuID = parentMenu->GetID();
    TGui_Menu* unrelated = root->AddMenu();
    unrelated->AddTextItem("Other", nullptr, nullptr);
    parentMenu->Popup(nullptr, 0, 0);
    sub->Popup(nullptr, 100, 0);
    EXPECT_TRUE(parentMenu->visible);
    unrelated->Popup(nullptr, 200, 0);
    EXPECT_FALSE(parentMenu->visible);
    EXPECT_FALSE(sub->visible);
}

TEST_F(MenuTest, ItemClickQueuesOnceAndClosesTheMenu)
{
    auto root = MakeRoot();
    TGui_Menu* menu = root->AddMenu();
    TGui_MenuText* item = menu->AddTextItem("Go", new KZMEvent(90), nullptr);
    menu->popupEvent = std::make_unique<KZMEvent>(91);
    menu->Popup(nullptr, 50, 50);
    Frame(*root);
    // Discards what opening the menu queued, so the count below covers the item's click alone.
    TakeQueued();
    const int px = item->absoluteX + 3, py = item->absoluteY + 3;
    root->ProcessMouseButton(0, 0, px, py, 0);  // items click at the press
    // The press has already clicked the item and closed the menu. The release must not queue a
    // second event.
    root->ProcessMouseButton(0, 1, px, py, 0);
    auto events = TakeQueued();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(90, events[0]->GetCommand());
    EXPECT_FALSE(menu->visible);
}

TEST_F(MenuTest, OnOffItemTogglesItsCheckMark)
{
    auto root = MakeRoot();
    TGui_Menu* menu = root->AddMenu();
    TGui_MenuText* item = menu->AddTextItem("Check", nullptr, nullptr);
    // In this mode each click flips the pressed state, which the check mark shows. The item needs
    // no event for that.
    item->buttonMode = 1;
    item->showCheckMark = true;
    item->OnClick(0, 0);
    EXPECT_TRUE(item->pressed);
    item->OnClick(0, 0);
    EXPECT_FALSE(item->pressed);
}

TEST_F(MenuTest, ArrowKeysMoveBetweenItems)
{
    auto root = MakeRoot();
    TGui_Menu* menu = root->AddMenu();
    TGui_MenuText* first = menu->AddTextItem("One", nullptr, nullptr);
    TGui_MenuText* second = menu->AddTextItem("Two", nullptr, nullptr);
    menu->Popup(nullptr, 0, 0);
    // Opening the menu gives the first item the focus, which is where the arrow keys start from.
    EXPECT_EQ(first, root->GetActiveNode());
    root->ProcessSpecialKey(TGui_KeyDown, 0, 0, 0);
    EXPECT_EQ(second, root->GetActiveNode());
    root->ProcessSpecialKey(TGui_KeyUp, 0, 0, 0);
    EXPECT_EQ(first, root->GetActiveNode());
}

TEST_F(MenuTest, MenuBarLayout)
{
    auto root = MakeRoot(640, 480);
    TGui_MenuBar* bar = root->AddMenuBar();
    // A root has a single menu bar: asking again returns the existing one.
    EXPECT_EQ(bar, root->AddMenuBar());
    TGui_Menu* menu = root->AddMenu();
    menu->AddTextItem("Open", nullptr, nullptr);
    TGui_Button* file = bar->AddMenuButton(menu, "File", 0, 0, nullptr);
    Frame(*root);
    EXPECT_EQ(640, bar->width);
    EXPECT_EQ(5, file->x);
    EXPECT_EQ(29, bar->height);
    // A left press on the menu-bar button opens its menu below it.
    root->ProcessMouseButton(0, 0, file->absoluteX + 2, file->absoluteY + 2, 0);
    EXPECT_TRUE(menu->visible);
    // The menu's top meets the button's bottom edge. The button's absolute position is used
    // because the menu hangs under the root and not under the bar.
    EXPECT_EQ(file->absoluteY + file->height, menu->y);
}

// The close and minimise buttons sit at the bar's right end; close quits the program.
TEST_F(MenuTest, MenuBarCloseAndMinimize)
{
    auto root = MakeRoot(640, 480);
    TGui_MenuBar* bar = root->AddMenuBar();
    bar->CreateMinimizeButton();
    bar->CreateCloseButton();
    bar->CreateCloseButton();  // once only
    Frame(*root);
    EXPECT_EQ(640 - 16 - bar->marginX, bar->closeButton->x);
    // Each button is 16 wide, so the minimise button sits 32 pixels from the end, left of the
    // close button, although it was created first.
    EXPECT_EQ(640 - 32 - bar->marginX, bar->minimizeButton->x);
    EXPECT_EQ(bar->marginY, bar->closeButton->y);
    EXPECT_STREQ("X", bar->closeButton->GetName());
    EXPECT_STREQ("_", bar->minimizeButton->GetName());
    const int cx = bar->closeButton->absoluteX + 4, cy = bar->closeButton->absoluteY + 4;
    // The child process reaches _Exit(3) only if the click did not end the program. Status 0
    // therefore proves that the close button did.
    EXPECT_EXIT(
        {
            root->ProcessMouseButton(0, 0, cx, cy, 0);
            root->ProcessMouseButton(0, 1, cx, cy, 0);
            std::_Exit(3);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
