// List boxes and drop-down boxes.
#include "glkit/TGui_ListBox.h"

#include <cstring>

#include "GlkitFixture.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Menu.h"
#include "glkit/TGui_Text.h"

namespace {

using ListBoxTest = GlkitTest;

TEST_F(ListBoxTest, ItemLayoutAndSelection)
{
    auto root = MakeRoot();
    TGui_ListBox* box = root->AddListBox();
    box->AddItem("a", 0);
    box->AddItem("b", 0);
    TGui_ListItem* third = box->AddItem("c", 2);
    Frame(*root);
    int y[3], i = 0;
    for (TGui_Node* item = box->firstChild; item; item = item->nextSibling) {
        // Rows stack from y 1 with no gap between them: 1 + 17 = 18, then 18 + 17 = 35.
        EXPECT_EQ(17, item->height);
        y[i++] = item->y;
    }
    EXPECT_EQ(1, y[0]);
    EXPECT_EQ(18, y[1]);
    EXPECT_EQ(35, y[2]);
    EXPECT_EQ(37, third->x);
    // Both values lie outside the three items, -5 below the first index and 3 one past the last
    // index, 2. Either clears the selection to -1 and is not clamped to the nearest item.
    for (int index : {-5, 3}) {
        box->SetIndex(index);
        EXPECT_EQ(-1, box->selectedIndex);
    }
    box->SetIndex(0);
    // The selection is kept twice, as the box's selectedIndex and as a flag on the item, and the
    // two must agree. The cast is needed because firstChild is a plain node pointer.
    EXPECT_TRUE(static_cast<TGui_ListItem*>(box->firstChild)->selected);
    EXPECT_FALSE(third->selected);
}

TEST_F(ListBoxTest, ClicksCarryTheItemIndex)
{
    auto root = MakeRoot();
    TGui_ListBox* box = root->AddListBox();
    box->clickEvent = std::make_unique<KZMEvent>(60);
    box->rightClickEvent = std::make_unique<KZMEvent>(61);
    box->AddItem("a", 0);
    TGui_ListItem* second = box->AddItem("b", 0);
    Frame(*root);
    // The click point is taken from the item's absolute position after a frame has run. Adding 2
    // pixels keeps it clear of the edge.
    root->ProcessMouseButton(0, 0, second->absoluteX + 2, second->absoluteY + 2, 0);
    root->ProcessMouseButton(0, 1, second->absoluteX + 2, second->absoluteY + 2, 0);
    auto events = TakeQueued();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(60, events[0]->GetCommand());
    EXPECT_EQ(1, events[0]->GetIndex());
    // The event belongs to the box, yet it names the clicked item as its dispatcher. A receiver
    // can therefore find both the item and its index.
    EXPECT_EQ(second->GetID(), events[0]->GetDispatcherID());
    EXPECT_EQ(1, box->selectedIndex);
    // Clears the selection left by the left click; otherwise the check after the right click would
    // see the old index 1 and prove nothing.
    box->SetIndex(-1);
    second->OnRightClick(0, 0);
    events = TakeQueued();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(1, events[0]->GetIndex());
    EXPECT_EQ(-1, box->selectedIndex);  // a right click selects only on request
    box->rightClickSelects = true;
    second->OnRightClick(0, 0);
    EXPECT_EQ(1, box->selectedIndex);
}

TEST_F(ListBoxTest, DragTextNamesTheItem)
{
    auto root = MakeRoot();
    TGui_ListBox* box = root->AddListBox();
    for (int i = 0; i < 5; ++i) box->AddItem("x", 0);
    Frame(*root);
    TGui_Node* fifth = box->firstChild;
    for (int i = 0; i < 4; ++i) fifth = fifth->nextSibling;
    char buffer[64];
    ASSERT_TRUE(fifth->DragDropGetSendString(buffer, sizeof buffer));
    // The string is the box's dragDropText, a space and the zero-based item index, so the fifth
    // item ends in 4.
    EXPECT_STREQ(" 4", buffer);
    strcpy(box->dragDropText, "maps");
    fifth->DragDropGetSendString(buffer, sizeof buffer);
    EXPECT_STREQ("maps 4", buffer);
}

TEST_F(ListBoxTest, ItemOutsideABoxReportsAnError)
{
    auto root = MakeRoot();
    // The item's parent is the root and not a list box, which is the condition OnClick must
    // detect.
    auto* orphan = new TGui_ListItem(root.get());
    orphan->SetName("lost", true);
    EXPECT_THROW(orphan->OnClick(0, 0), std::exception);
    // The error's own box comes first (the application's question may follow).
    ASSERT_FALSE(os.boxes.empty());
    EXPECT_EQ("Listbox is NULL in TGui_ListItem::OnClick()", os.boxes.front().text);
    // The item is taken out of the root's child list before it is deleted, so the root keeps no
    // pointer to it.
    orphan->Unlink();
    delete orphan;
}

TEST_F(ListBoxTest, DropDownBoxLayout)
{
    auto root = MakeRoot();
    auto* box = new TGui_DropDownBox(root.get());
    box->SetName("View", true);
    box->UpdateSize();
    EXPECT_EQ(100, box->width);
    EXPECT_EQ(16, box->height);
    EXPECT_EQ(0, box->captionText->x);
    // The three parts fill the default width of 100 side by side: the caption from 0 to 34, the
    // value button from 34 to 84 and the drop button from 84 to 100.
    EXPECT_EQ(34, box->captionText->width);
    EXPECT_EQ(34, box->valueButton->x);
    EXPECT_EQ(50, box->valueButton->width);
    EXPECT_EQ(84, box->dropButton->x);
    EXPECT_EQ(16, box->dropButton->width);
    EXPECT_STREQ("View", box->captionText->GetName());
    box->captionAbove = true;
    box->UpdateSize();
    // With the caption on its own row, the value button moves down 13 pixels and gains the
    // caption's 34: 100 - 16 = 84. The height becomes 13 + 16 = 29.
    EXPECT_EQ(13, box->valueButton->y);
    EXPECT_EQ(84, box->valueButton->width);
    EXPECT_EQ(29, box->height);
}

TEST_F(ListBoxTest, ChoosingAnItem)
{
    auto root = MakeRoot();
    auto* box = new TGui_DropDownBox(root.get());
    TGui_MenuText* front = box->AddItem("Front", new KZMEvent(70), "front view");
    box->AddItem("Back", new KZMEvent(71), nullptr);
    Frame(*root);
    box->dropButton->OnClick(0, 0);
    TGui_Menu* menu = box->GetMenu();
    ASSERT_TRUE(menu->visible);
    EXPECT_FLOAT_EQ(static_cast<float>(box->valueButton->width), menu->minWidth);
    front->OnClick(0, 0);
    EXPECT_STREQ("Front", box->valueButton->GetName());
    auto events = TakeQueued();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(70, events[0]->GetCommand());
    EXPECT_FALSE(menu->visible);
    // With this flag off, choosing an item still runs it but leaves the name on the value button
    // as it was.
    box->itemsSetValue = false;
    box->valueButton->SetName("Kept", true);
    Frame(*root);
    static_cast<TGui_MenuText*>(menu->firstChild->nextSibling)->OnClick(0, 0);
    EXPECT_STREQ("Kept", box->valueButton->GetName());
    box->EmptyMenu();
    EXPECT_EQ(nullptr, menu->firstChild);
    // The box goes first; its menu must not name a deleted button meanwhile.
    box->AddItem("Again", nullptr, nullptr);
    Frame(*root);
    TGui_Node* item = menu->firstChild;
    // The ID is read while the menu still exists. Afterwards a lookup by ID can tell that it is
    // gone without touching the freed object.
    const uint32_t menuID = menu->GetID();
    // Deleting the box does not free its menu at once. The item stays usable until the next frame,
    // which is why it can still be clicked in between.
    box->Unlink();
    delete box;
    item->OnClick(0, 0);  // names nothing (the value button is gone)
    Frame(*root);
    EXPECT_EQ(nullptr, GetThingyFromID<TGui_Menu>(menuID));
}

}  // namespace
