// Buttons, check boxes, radio groups and pop-up placement.
#include "glkit/TGui_Button.h"

#include "GlkitFixture.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Menu.h"

namespace {

using ButtonTest = GlkitTest;

// A new button has a placeholder size of 100 by 20, which UpdateSize replaces with a height of 19
// and the caption width plus 10. The width is checked against nameWidth, so changing the default
// caption does not break that line.
TEST_F(ButtonTest, SizeFromCaption)
{
    TGui_Button button(nullptr);
    EXPECT_EQ(100, button.width);
    EXPECT_EQ(20, button.height);
    EXPECT_STREQ("Button", button.GetName());
    button.UpdateSize();
    EXPECT_EQ(19, button.height);
    EXPECT_EQ(button.nameWidth + 10, button.width);
}

TEST_F(ButtonTest, PushButtonIsPressedOnlyWhileTheLeftButtonIsHeld)
{
    TGui_Button button(nullptr);
    // The first argument is the mouse button and the second its state, 0 for down and 1 for up.
    // Button 2 must leave the pressed flag alone even though this is a press.
    button.OnMouse(2, 0, 1, 1);
    EXPECT_FALSE(button.pressed);
    button.OnMouse(0, 0, 1, 1);
    EXPECT_TRUE(button.pressed);
    button.OnMouse(0, 1, 1, 1);
    EXPECT_FALSE(button.pressed);
}

TEST_F(ButtonTest, OnOffButtonsToggleTheirBoundValue)
{
    TGui_Node parent(nullptr);
    auto* button = parent.AddOnOffButton("On", 0, 0);
    // Starting from 5 shows that a non-zero value counts as on: the first click writes 0 and the
    // second writes 1, not the old 5. The pressed flag follows the bound value.
    int bound = 5;
    button->boundValue = &bound;
    button->OnClick(0, 0);
    EXPECT_EQ(0, bound);
    EXPECT_FALSE(button->pressed);
    button->OnClick(0, 0);
    EXPECT_EQ(1, bound);
    EXPECT_TRUE(button->pressed);
    // Exclusive without a bound value: a row that behaves like radio buttons.
    auto* a = parent.AddOnOffButton("A", 0, 0);
    auto* b = parent.AddOnOffButton("B", 0, 0);
    a->exclusive = b->exclusive = true;
    a->pressed = true;
    // Clicking b releases its exclusive sibling a under the same parent. A second click on b
    // leaves it pressed, where the plain on/off button above would have switched off.
    b->OnClick(0, 0);
    EXPECT_FALSE(a->pressed);
    EXPECT_TRUE(b->pressed);
    b->OnClick(0, 0);
    EXPECT_TRUE(b->pressed);
}

TEST_F(ButtonTest, ClickQueuesClickAndChange)
{
    TGui_Button button(nullptr);
    button.clickEvent = std::make_unique<KZMEvent>(1);
    button.changeEvent = std::make_unique<KZMEvent>(2);
    // One click queues both events, and the order matters to receivers: the click comes before the
    // change.
    EXPECT_TRUE(button.OnClick(0, 0));
    auto events = TakeQueued();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(1, events[0]->GetCommand());
    EXPECT_EQ(2, events[1]->GetCommand());
}

TEST_F(ButtonTest, CheckBox)
{
    TGui_CheckBox box(nullptr);
    box.UpdateSize();
    EXPECT_EQ(15, box.height);
    // The check box is 12 pixels wider than a plain button, which adds only 10 to its caption.
    EXPECT_EQ(12 + box.nameWidth + 10, box.width);
    box.clickEvent = std::make_unique<KZMEvent>(3);
    box.OnClick(0, 0);
    auto events = TakeQueued();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(1, events[0]->intParams[0]);  // the state the click produces
    EXPECT_TRUE(box.pressed);
    // Without "CheckMark" textures the tick is two lines, only while on.
    box.Draw();
    int lines = 0;
    // The tick is recognised as one line primitive with four vertices, two for each stroke, so
    // other lines drawn by the box are not counted.
    for (const auto& p : painter->primitives) lines += p.primitive == TGui_Primitive::Lines && p.vertices.size() == 4;
    EXPECT_EQ(1, lines);
    painter->Reset();
    box.pressed = false;
    box.Draw();
    lines = 0;
    for (const auto& p : painter->primitives) lines += p.primitive == TGui_Primitive::Lines && p.vertices.size() == 4;
    EXPECT_EQ(0, lines);
}

TEST_F(ButtonTest, RadioGroupFollowsItsInteger)
{
    int value = 2;
    TGui_Node parent(nullptr);
    TGui_RadioGroup* group = parent.AddRadioGroup(&value);
    TGui_RadioButton* first = group->AddItem("One", 0);
    TGui_RadioButton* second = group->AddItem("Two", 0);
    TGui_RadioButton* third = group->AddItem("Three", 0);
    group->changeEvent = std::make_unique<KZMEvent>(77);
    // UpdateSize copies the integer into the pressed flags. Items are numbered from 0 in the order
    // they were added, so the value 2 selects the third.
    group->UpdateSize();
    EXPECT_TRUE(third->pressed);
    EXPECT_FALSE(first->pressed || second->pressed);
    EXPECT_TRUE(first->OnClick(0, 0));
    EXPECT_EQ(0, value);
    EXPECT_TRUE(first->pressed);
    EXPECT_FALSE(third->pressed);
    auto events = TakeQueued();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(0, events[0]->GetIndex());
    // The event comes from the group rather than the clicked radio button, and its index is the
    // newly selected item.
    EXPECT_EQ(group->GetID(), events[0]->GetDispatcherID());
    EXPECT_FALSE(first->OnClick(0, 0));  // the selected one does nothing
    EXPECT_TRUE(TakeQueued().empty());
}

// Placement 0 opens below the button; 4 beside it, flipped left at the edge.
TEST_F(ButtonTest, PopupPlacement)
{
    auto root = MakeRoot(640, 480);
    TGui_Menu* menu = root->AddMenu();
    menu->AddTextItem("Item", nullptr, nullptr);
    TGui_Button* button = root->AddMenuButton(menu, "File", 10, 20, nullptr);
    // No frame runs here, so the position and size that placement reads are set by hand. Below the
    // button means y = 20 + 19 = 39, and beside it means x = 10 + 60 = 70.
    button->absoluteX = 10;
    button->absoluteY = 20;
    button->width = 60;
    button->height = 19;
    button->DoPopupMenu();
    EXPECT_EQ(10, menu->x);
    EXPECT_EQ(39, menu->y);
    button->popupPlacement = 4;
    button->DoPopupMenu();
    EXPECT_EQ(70, menu->x);
    EXPECT_EQ(20, menu->y);
    EXPECT_EQ(menu->width, button->hintOffsetX);
    // At 600 the button ends at 660, past the 640-pixel root, so the menu's right edge is put
    // against the button's left edge instead.
    button->absoluteX = 600;
    button->DoPopupMenu();
    EXPECT_EQ(600 - menu->width, menu->x);
}

TEST_F(ButtonTest, PopupOpensOnTheConfiguredButtonOrOnHover)
{
    auto root = MakeRoot();
    TGui_Menu* menu = root->AddMenu();
    menu->AddTextItem("Item", nullptr, nullptr);
    TGui_Button* button = root->AddMenuButton(menu, "Edit", 0, 0, nullptr);
    button->popupMouseButton = 2;
    button->OnMouse(0, 0, 1, 1);
    EXPECT_FALSE(menu->visible);
    button->OnMouse(2, 0, 1, 1);
    EXPECT_TRUE(menu->visible);
    menu->Hide();
    // With hovering on, the press that opened the menu a moment ago no longer does, and OnEnter
    // takes over.
    button->popupOnHover = true;
    button->OnMouse(2, 0, 1, 1);
    EXPECT_FALSE(menu->visible);
    button->OnEnter(0, 0);
    EXPECT_TRUE(menu->visible);
    // The last argument is the node the pointer moves to. Closing the menu on the way into its own
    // items would make it unusable.
    button->OnExit(0, 0, menu->firstChild);  // into the menu: stays
    EXPECT_TRUE(menu->visible);
    button->OnExit(0, 0, root.get());
    EXPECT_FALSE(menu->visible);
    // A menu deleted first: the button notices and forgets it.
    const uint32_t id = menu->GetID();
    menu->Unlink();
    delete menu;
    // The button refers to its menu by ID, so deleting the menu must yield null here rather than a
    // dangling pointer. After that the stored ID has to read 0.
    EXPECT_EQ(nullptr, button->GetPopupMenu());
    EXPECT_EQ(0u, button->popupMenuID);
    (void)id;
}

}  // namespace
