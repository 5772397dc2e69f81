/*
 * Builds scrollable lists and drop-down choices out of ordinary widget nodes. A list box holds one
 * set of events, and its layout copies them into the items, so a click first updates the selection
 * and then runs the base handling with that item's index in the event. The selection is stored
 * twice, as the box's index and as a flag in the item, and code that changes one must change the
 * other. A freshly added item has index -1 and no copied click events until the next layout. A
 * drop-down box has its caption and buttons as children, but looks its menu up by id at each use.
 */
#include "glkit/TGui_ListBox.h"

#include <algorithm>
#include <cstdio>

#include "core/KZMErrors.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Menu.h"
#include "glkit/TGui_Painter.h"
#include "glkit/TGui_Text.h"
#include "glkit/TGui_Theme.h"
#include "glkit/TGui_Window.h"

namespace {

// The box's event refreshed into the item's slot, the item its dispatcher.
void CopyTemplate(const std::unique_ptr<KZMEvent>& boxEvent, std::unique_ptr<KZMEvent>& itemEvent, TGui_Node* item)
{
    // A missing box event leaves the item's event alone, so resetting the box's event later does
    // not remove copies already made.
    if (!boxEvent) return;
    // An existing event is overwritten in place, so its address survives repeated layouts. The
    // dispatcher is set last, because the copied data comes from the box's event and not from the
    // item's.
    if (itemEvent) itemEvent->Copy(boxEvent.get());
    else itemEvent = std::make_unique<KZMEvent>(boxEvent.get());
    itemEvent->SetDispatcher(item);
}

}  // namespace

TGui_ListBox::TGui_ListBox(TGui_Node* parentNode) : TGui_Node(parentNode)
{
    std::copy(KZMglutWigits_DefaultLightBackgroundColor, KZMglutWigits_DefaultLightBackgroundColor + 3,
              backgroundColor);
    std::copy(KZMglutWigits_DefaultTextColorOnLightBackground, KZMglutWigits_DefaultTextColorOnLightBackground + 3,
              textColor);
    autoPositionChildren = true;
    sunkenBevel = true;
    bevelWidth = 1;
    marginY = 0;
    clickable = true;
    CreateVerticalScrollBar();
}

TGui_ListItem* TGui_ListBox::AddItem(const char* text, int indentLevel)
{
    auto* item = new TGui_ListItem(this);
    item->SetName(text ? text : "", true);
    // The text goes in as an argument and not as the format, so a percent sign in an item's text
    // stays a plain character.
    item->SetHint("%s", text ? text : "");
    item->dragDropSource = itemsDraggable;
    if (itemsAcceptDrops && dragDropEvent) item->dragDropEvent = std::make_unique<KZMEvent>(dragDropEvent.get());
    item->indentLevel = indentLevel;
    return item;
}

int TGui_ListBox::GetItemCount() const
{
    int count = 0;
    for (TGui_Node* child = firstChild; child; child = child->nextSibling) ++count;
    return count;
}

void TGui_ListBox::Clear() { TGui_Node::Empty(); }

void TGui_ListBox::EmptyItems()
{
    // New items start unselected, so the index must go back to -1 with the old items, or it would
    // point at an item that is not highlighted.
    TGui_Node::Empty();
    selectedIndex = -1;
}

void TGui_ListBox::SetIndex(int index)
{
    // With 3 items, index 7 becomes -1 and so does -5. The loop counts from 0, so -1 matches no
    // item and clears every flag.
    index = std::max(index, -1);
    if (index >= GetItemCount()) index = -1;
    selectedIndex = index;
    int count = 0;
    for (TGui_Node* child = firstChild; child; child = child->nextSibling)
        if (auto* item = dynamic_cast<TGui_ListItem*>(child)) item->selected = count++ == index;
}

void TGui_ListBox::UpdateSize()
{
    TGui_Node::UpdateSize();
    int position = 0;
    for (TGui_Node* child = firstChild; child; child = child->nextSibling, ++position) {
        // Children of other types are passed over but still use up a position, so the index is the
        // place among all children and not among the items alone.
        auto* item = dynamic_cast<TGui_ListItem*>(child);
        if (!item) continue;
        item->itemIndex = position;
        CopyTemplate(clickEvent, item->clickEvent, item);
        CopyTemplate(doubleClickEvent, item->doubleClickEvent, item);
        CopyTemplate(rightClickEvent, item->rightClickEvent, item);
        CopyTemplate(mouseEvent, item->mouseEvent, item);
        // The indent is applied as an offset from the box's inner edge: with a margin of 2 and a
        // bevel of 1, an item at level 2 starts at 2 + 1 + 32 = 35.
        item->x = marginX + bevelWidth + 16 * item->indentLevel;
    }
    // The visible extent of the box is one page for its scroll bars, so this has to follow each
    // change of size.
    if (verticalScrollBar) verticalScrollBar->page = static_cast<float>(height);
    if (horizontalScrollBar) horizontalScrollBar->page = static_cast<float>(width);
}

// --- Items ---

TGui_ListItem::TGui_ListItem(TGui_Node* parentNode) : TGui_Node(parentNode)
{
    drawSurface = false;
    std::copy(KZMglutWigits_DefaultTextColorOnLightBackground, KZMglutWigits_DefaultTextColorOnLightBackground + 3,
              textColor);
    bevelWidth = 0;
    marginX = 0;
    marginY = 0;
    textAlignment = 1;
    passive = false;
    autoSize = true;
    passThrough = false;
    clickable = true;
}

TGui_ListBox* TGui_ListItem::GetListBox() const { return dynamic_cast<TGui_ListBox*>(parent); }

void TGui_ListItem::UpdateSize()
{
    if (!autoSize) return;
    // Spans the box between its bevels: in a box 200 wide with a bevel of 1 and an item margin of
    // 0, the item is 198 wide. The width comes from the parent as it stands when the item is laid
    // out, which is before the parent's own layout.
    width = parent ? parent->width - 2 * (parent->bevelWidth + marginX) : nameWidth;
    height = textRaise + textHeight + 4;
}

void TGui_ListItem::SelectThisItem()
{
    TGui_ListBox* box = GetListBox();
    if (!box) KZMThrowException("Listbox is NULL in TGui_ListItem::SelectThisItem()");
    // All flags are cleared before this one is set, which keeps the selection single. The index
    // stored in the box is the one from the last layout.
    for (TGui_Node* child = box->firstChild; child; child = child->nextSibling)
        if (auto* item = dynamic_cast<TGui_ListItem*>(child)) item->selected = false;
    box->selectedIndex = itemIndex;
    selected = true;
}

bool TGui_ListItem::OnClick(int px, int py)
{
    if (!GetListBox()) KZMThrowException("Listbox is NULL in TGui_ListItem::OnClick()");
    SelectThisItem();
    // The index must be in the event before the base handling runs, so that a handler started from
    // there sees the clicked position.
    if (clickEvent) clickEvent->SetIndex(itemIndex);
    TGui_Node::OnClick(px, py);
    return true;
}

bool TGui_ListItem::OnRightClick(int px, int py)
{
    TGui_ListBox* box = GetListBox();
    if (!box) KZMThrowException("Listbox is NULL in TGui_ListItem::OnClick()");
    // Without rightClickSelects the selection stays where it was while the event still carries
    // this item's index, so a handler should read the event and not the box's selected index.
    if (box->rightClickSelects) SelectThisItem();
    if (rightClickEvent) rightClickEvent->SetIndex(itemIndex);
    TGui_Node::OnRightClick(px, py);
    return true;
}

bool TGui_ListItem::OnDoubleClick(int px, int py)
{
    SelectThisItem();
    if (doubleClickEvent) doubleClickEvent->SetIndex(itemIndex);
    return TGui_Node::OnDoubleClick(px, py);
}

bool TGui_ListItem::DragDropGetSendString(char* buffer, int size)
{
    TGui_ListBox* box = GetListBox();
    if (size < 1 || !box) return false;
    char index[32];
    snprintf(index, sizeof index, "%d", itemIndex);
    // With the drag text "row" and index 3 the result is "row 3", cut to fit the buffer. A size of
    // 1 leaves room for the terminator alone, so the buffer is empty and the result is false.
    snprintf(buffer, static_cast<size_t>(size), "%s %s", box->dragDropText, index);
    return buffer[0] != 0;
}

void TGui_ListItem::DragDropReceive(const char* text, int, int)
{
    if (!GetListBox() || !dragDropEvent || !dragDropEvent->GetCallBack()) return;
    // Dispatcher, text and index are filled in first because the callback runs directly from here,
    // not from the event queue.
    dragDropEvent->SetDispatcher(this);
    dragDropEvent->AssignStringParameter(text, 0);
    dragDropEvent->SetIndex(itemIndex);
    dragDropEvent->GetCallBack()(dragDropEvent.get());
}

void TGui_ListItem::Draw()
{
    TGui_ListBox* box = GetListBox();
    if (!box) KZMThrowException("Listbox is NULL in TGui_ListItem::Draw()");
    if (!selected) {
        TGui_Node::Draw();
        return;
    }
    // A selected item skips the base drawing: it fills its whole rectangle with the box's
    // selection colour and writes its name in white over it.
    SetColor(box->selectionColor);
    DrawRectangle(0, 0, width, height, false, nullptr);
    DrawNameColored(kGuiWhite);
}

// --- Drop-down box ---

TGui_DropDownBox::TGui_DropDownBox(TGui_Node* parentNode) : TGui_Node(parentNode)
{
    showName = false;
    bevelWidth = 0;
    captionText = AddText("Text", 0, 0, nullptr);
    // Automatic sizing is off for the caption and the value button because the box's own
    // UpdateSize sets their widths.
    captionText->autoSize = false;
    valueButton = AddButton("", 0, 0, nullptr);
    valueButton->textAlignment = 1;
    valueButton->autoSize = false;
    std::copy(KZMglutWigits_DefaultLightBackgroundColor, KZMglutWigits_DefaultLightBackgroundColor + 3,
              valueButton->backgroundColor);
    valueWidth = 50;
    height = 16;
    valueButton->height = 16;
    width = 2 * valueWidth;
    // A box built outside a root gets no menu: menuID stays 0, and AddItem then returns null.
    if (TGui_Master* master = GetMaster()) {
        TGui_Menu* menu = master->AddMenu();
        menuID = menu->GetID();
        valueButton->popupMenuID = menuID;
    }
    dropButton = new TGui_DropDownBoxButton(this);
    dropButton->width = dropButton->height = height;
}

TGui_DropDownBox::~TGui_DropDownBox()
{
    // The menu outlives the box until the next layout pass: it must not
    // name a value button that is gone, nor stay open.
    if (TGui_Menu* menu = GetMenu()) {
        for (TGui_Node* child = menu->firstChild; child; child = child->nextSibling) child->nameTarget = nullptr;
        menu->visible = false;
        menu->pendingDeletion = true;
    }
}

TGui_Menu* TGui_DropDownBox::GetMenu() const { return GetThingyFromID<TGui_Menu>(menuID); }

void TGui_DropDownBox::EmptyMenu()
{
    if (TGui_Menu* menu = GetMenu()) menu->Empty();
}

void TGui_DropDownBox::UpdateSize()
{
    TGui_Node::UpdateSize();
    captionText->x = 0;
    captionText->y = 0;
    dropButton->width = dropButton->height = valueButton->height;
    if (captionAbove) {
        valueButton->x = 0;
        // The caption takes the first text line and the buttons go below it. With width 100 and an
        // arrow 16 wide, the value button is 84 wide and the arrow starts at 84; the box's height
        // follows from the two rows.
        valueButton->y = textHeight + textRaise;
        valueButton->width = width - dropButton->width;
        dropButton->x = width - dropButton->width;
        height = valueButton->y + valueButton->height;
    } else {
        valueButton->height = height;
        // Laid out from the right edge: with width 100, valueWidth 50 and an arrow 16 wide, the
        // caption gets 34, the value button starts at 34 and the arrow at 84. A box too narrow for
        // both keeps the value button at 0.
        valueButton->x = std::max(0, width - valueWidth - dropButton->width);
        valueButton->y = 0;
        valueButton->width = valueWidth;
        captionText->width = width - valueWidth - dropButton->width;
        dropButton->x = width - dropButton->width;
    }
    dropButton->y = valueButton->y;
    captionText->SetName(GetName(), true);
    if (TGui_Menu* menu = GetMenu()) {
        // The menu is no child of the box, so its width and its items' targets are refreshed here.
        // A change of itemsSetValue therefore reaches the existing choices at the next layout.
        menu->minWidth = static_cast<float>(valueButton->width);
        for (TGui_Node* child = menu->firstChild; child; child = child->nextSibling)
            child->nameTarget = itemsSetValue ? valueButton : nullptr;
    }
}

TGui_MenuText* TGui_DropDownBox::AddItem(const char* text, KZMEvent* event, const char* hint)
{
    TGui_Menu* menu = GetMenu();
    if (!menu) {
        // The event belongs to this method from the call on, so it is deleted even when there is
        // no menu to hold it. The caller must not use it after a null result.
        delete event;
        return nullptr;
    }
    TGui_MenuText* item = menu->AddTextItem(text, nullptr, "");
    item->nameTarget = valueButton;
    item->clickEvent.reset(event);
    if (hint) item->SetHint("%s", hint);
    return item;
}
