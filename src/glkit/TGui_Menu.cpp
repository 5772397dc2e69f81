/*
 * Sizes, opens and draws menus, their items and the bar that holds menu buttons. Popup queues the
 * pop-up event, lays out the item column through UpdateSize, closes the menus outside its parent
 * chain, then fits the menu into the root and moves it to the end of the root's child list. Items
 * take the pointer and key calls: entering one highlights it, a release inside it goes to OnClick,
 * and the up and down keys move the root's active node. An item passes its own exit on to a menu
 * that closes on exit.
 */
#include "glkit/TGui_Menu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/KZMString.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Painter.h"
#include "glkit/TGui_Text.h"
#include "glkit/TGui_Theme.h"
#include "glkit/TGui_Window.h"

namespace {

const float kHighlight[3] = {0, 0, 0.4f};

}  // namespace

TGui_Menu::TGui_Menu(TGui_Node* parentNode) : TGui_Node(parentNode)
{
    // DoIgnoreModalStatus finds this flag from any node below the menu, so GetDisplayColor leaves
    // the items undimmed while a modal window is active.
    ignoreModalStatus = true;
    dimWithWindows = false;
    stayOnTop = true;
    // Keyboard navigation skips passive nodes, so the active node lands on the items and not on
    // the menu.
    passive = true;
    dropShadow = true;
    showName = false;
    SetName("Menu", true);
    clickable = true;
    visible = false;
    boundedByParent = true;
    std::copy(KZMglutWigits_DefaultLightBackgroundColor, KZMglutWigits_DefaultLightBackgroundColor + 3,
              backgroundColor);
}

TGui_MenuText* TGui_Menu::AddTextItem(const char* text, KZMEvent* event, const char* hint)
{
    auto* item = new TGui_MenuText(this);
    item->SetName(text ? text : "", true);
    // The item owns the event from here on; the caller must not delete it.
    item->clickEvent.reset(event);
    // The hint goes in as an argument of "%s", so a percent sign in it is not read as a format.
    if (hint) item->SetHint("%s", hint);
    if (int key = GetHotkeyFromUnderlinedLetterInText(text ? text : "")) {
        item->hotKey = static_cast<unsigned char>(key);
        item->hotKeyAnyModifiers = true;
    }
    // A separator that is not clickable gets no highlight in OnEnter and no click in OnMouse.
    if (text && strcmp(text, "-") == 0) item->clickable = false;
    return item;
}

void TGui_Menu::OnPopup()
{
    if (!popupEvent) return;
    // A copy is queued, so popupEvent stays with the menu and can be queued again at the next
    // opening.
    auto copy = std::make_unique<KZMEvent>(popupEvent.get());
    copy->SetX(0);
    copy->SetY(0);
    copy->SetXAbs(absoluteX);
    copy->SetYAbs(absoluteY);
    copy->SetDispatcher(this);
    KZMEvents_PushEvent(std::move(copy));
}

void TGui_Menu::Popup(TGui_Node* owner, int px, int py)
{
    OnPopup();
    visible = true;
    popupOwner = owner;
    // Clears highlights left from the last opening, so the menu does not open with an old item
    // marked.
    for (TGui_Node* child = firstChild; child; child = child->nextSibling)
        if (auto* item = dynamic_cast<TGui_MenuText*>(child)) item->highlighted = false;
    // Must run before the position is fitted below, which needs the final width and height.
    UpdateSize();
    TGui_Master* master = GetMaster();
    if (!master) return;
    for (TGui_Node* child = master->firstChild; child; child = child->nextSibling) {
        auto* menu = dynamic_cast<TGui_Menu*>(child);
        if (!menu || menu == this) continue;
        // A menu stays open only if it is reached by following parentMenuID upwards from this one.
        // With File > Recent > More, opening More keeps Recent and File and hides the other menus
        // of the root.
        bool inChain = false;
        int guard = 0;  // a cycle of parent ids must not hang the kit
        for (auto* p = GetThingyFromID<TGui_Menu>(parentMenuID); p && guard < 64;
             p = GetThingyFromID<TGui_Menu>(p->parentMenuID), ++guard)
            if (p == menu) inChain = true;
        if (!inChain) menu->Hide();
    }
    // Keyboard navigation starts at the first usable item; an empty menu leaves the root with no
    // active node.
    master->SetActiveNode(FindNextNonPassiveNode(firstChild));
    // Keeps 10 units free at the far edges where the menu fits. In a root 600 high, a menu of 200
    // asked for at 450 moves up to 390; one as tall as the root would get -10, so max holds it at
    // 0.
    if (py + height >= master->height - 10) py = std::max(0, master->height - 10 - height);
    if (px + width >= master->width - 10) px = std::max(0, master->width - 10 - width);
    x = px;
    y = py;
    // The hit test lets the last match win, so the menu has to come after its siblings in the
    // root's list.
    Pop();
}

void TGui_Menu::UpdateSize()
{
    // The column is measured here, so the base class must not replace width and height with its
    // own proposal.
    autoSize = false;
    autoPositionChildren = true;
    contentHeight = 0;
    TGui_Node::UpdateSize();
    if (!firstChild) {
        width = 2 * (bevelWidth + marginX);
        height = 2 * (bevelWidth + marginY);
        return;
    }
    // With a bevel of 2, a marginY of 3 and two items 20 high, the items land at y 5 and 28, top
    // ends at 48 and the height becomes 2 + 3 + 48 = 53.
    int top = bevelWidth;
    int widest = 0;
    const int spaces = GetStringWidth("      ");
    for (TGui_Node* child = firstChild; child; child = child->nextSibling) {
        child->x = bevelWidth + marginX;
        child->y = top + marginY;
        top += child->height + marginY;
        widest = std::max(widest, child->textShiftX + GetStringWidth(child->GetName()) + spaces);
    }
    width = widest + 2 * (2 * marginX + bevelWidth);
    height = bevelWidth + marginY + top;
    width = std::max(width, static_cast<int>(minWidth));
    height = std::max(height, static_cast<int>(minHeight));
    // Keeps the full height before it may be cut below; OnIdle derives its scroll limit from it.
    contentHeight = height;
    // Items share one width, so the highlight and the clickable area span the whole column.
    for (TGui_Node* child = firstChild; child; child = child->nextSibling) child->width = widest;
    TGui_Master* master = GetMaster();
    if (!master) return;
    if (master->height >= height) {
        if (verticalScrollBar && verticalScrollBar->visible) verticalScrollBar->Hide();
        return;
    }
    // A column taller than the root starts at its top edge and is cut to its height; the rest is
    // reached by scrolling.
    y = 0;
    height = master->height;
    if (verticalScrollBar) {
        verticalScrollBar->Show();
        width += verticalScrollBar->width;
        // Run again because the scroll bar's range and place depend on the cut height and the
        // widened menu.
        TGui_Node::UpdateSize();
    }
}

void TGui_Menu::OnIdle()
{
    TGui_Master* master = GetMaster();
    if (!visible || !master) return;
    TGui_Node* over = master->GetMouseOverNode();
    // Only the menu itself and its direct children count, so a pointer over an item's own child
    // does not scroll.
    if (!over || (over != this && over->parent != this)) return;
    const int pointer = master->lastPassiveY;
    if (pointer < absoluteY + 10) {
        scrollY = std::min(0, scrollY + 10);
        PostRedisplay();
    } else if (pointer > absoluteY + height - 10) {
        // The lower limit brings the last item to the bottom edge: content of 500 in a height of
        // 400 stops at -100. An uncut menu has a limit of 0 and stays put.
        scrollY = std::max(scrollY - 10, height - contentHeight);
        PostRedisplay();
    }
}

void TGui_Menu::OnExit(int px, int py, TGui_Node* entered)
{
    TGui_Node::OnExit(px, py, entered);
    // Moving onto one of the menu's own nodes keeps it open. A null node counts as outside and
    // hides it.
    if (closeOnExit && !(entered && (entered == this || IsNodeInTree(firstChild, entered, false)))) Hide();
}

// --- Items ---

TGui_MenuText::TGui_MenuText(TGui_Node* parentNode) : TGui_Button(parentNode)
{
    gradientFollowsScreen = true;
    passive = false;
    std::copy(KZMglutWigits_DefaultMenuTextColor, KZMglutWigits_DefaultMenuTextColor + 3, textColor);
    autoSize = false;
    bevelWidth = 0;
    marginX = 1;
    marginY = 1;
    height = textHeight + textRaise + 2;
    // Linked as a child by its constructor, so the item's destructor deletes it.
    rightLabel = new TGui_Text(this);
    rightLabel->SetName("", true);
    rightLabel->ignoreMouse = true;
    SetName("MenuText", true);
    clickable = true;
    clickOnPress = true;
    textAlignment = 1;
    drawSurface = false;
    // GetTexture checks that the parent's texture still exists, so a stale id is not passed on.
    textureID = parentNode && parentNode->GetTexture() ? parentNode->textureID : 0;
}

void TGui_MenuText::SetName(const char* name, bool update)
{
    TGui_Node::SetName(name, update);
    width = nameWidth + GetStringWidth("    ") + textShiftX;
}

// An item that opens a sub-menu must leave the menus open, or its click would close the chain the
// sub-menu hangs from.
bool TGui_MenuText::CloseMenusOnClick() { return GetPopupMenu() == nullptr; }

void TGui_MenuText::UpdateSize()
{
    TGui_Button::UpdateSize();
    if (!rightLabel) return;
    // The label keeps colours of its own, so it has to follow the highlight to match the rest of
    // the row.
    if (highlighted) {
        std::copy(kHighlight, kHighlight + 3, rightLabel->backgroundColor);
        std::copy(kGuiWhite, kGuiWhite + 3, rightLabel->textColor);
    } else {
        std::copy(backgroundColor, backgroundColor + 3, rightLabel->backgroundColor);
        std::copy(textColor, textColor + 3, rightLabel->textColor);
    }
    rightLabel->UpdateSize();
    rightLabel->x = width - rightLabel->width;
}

void TGui_MenuText::Draw()
{
    if (parent) std::copy(parent->backgroundColor, parent->backgroundColor + 3, backgroundColor);
    TGui_Painter& painter = TGui_GetPainter();
    if (strcmp(GetName(), "-") == 0) {
        SetColor(0, 0, 0);
        // The half unit puts the line on pixel centres: a height of 15 gives 7.5.
        const float middle = static_cast<float>(height / 2) + 0.5f;
        painter.Begin(TGui_Primitive::Lines);
        painter.Vertex(0.5f, middle);
        painter.Vertex(width + 0.5f, middle);
        painter.End();
        return;
    }
    if (highlighted) {
        // The highlight is drawn as a flat, square bar; the item's own settings are put back
        // afterwards.
        const bool savedRounded = roundedSurface, savedGradient = gradient;
        roundedSurface = false;
        gradient = false;
        DrawBeveledSurface(0, 0, width, height, false, kHighlight, nullptr);
        roundedSurface = savedRounded;
        gradient = savedGradient;
    } else if (drawSurface) {
        DrawBeveledSurface(0, 0, width, height, false, backgroundColor, GetTexture());
    }
    char text[264];
    // The tab moves the name clear of the left edge, where the check mark goes. Names over 262
    // characters are cut.
    snprintf(text, sizeof text, "\t%s", GetName());
    DrawTextColored(text, highlighted ? kGuiWhite : (IsEnabled() ? textColor : disabledTextColor));
    if (showCheckMark && pressed) {
        // Centres a mark 10 high. For height 20, bevel 0 and margin 1, two strokes run from (11.5,
        // 5.5) and (1.5, 10.5) and meet at (4.5, 14.5).
        const float t = static_cast<float>(std::max(0, (height - 10) / 2));
        const float b = static_cast<float>(bevelWidth), m = static_cast<float>(marginX);
        SetColor(0, 0, 0);
        painter.LineWidth(2);
        painter.Begin(TGui_Primitive::Lines);
        painter.Vertex(m + 10 - b + 0.5f, t + b + 0.5f);
        painter.Vertex(b + m + 3 + 0.5f, t - b + 9 + 0.5f);
        painter.Vertex(m + b + 0.5f, t + 5 + 0.5f);
        painter.Vertex(b + m + 3 + 0.5f, t - b + 9 + 0.5f);
        painter.End();
        painter.LineWidth(1);
    }
}

void TGui_MenuText::OnEnter(int px, int py)
{
    TGui_Button::OnEnter(px, py);
    if (clickable) {
        highlighted = true;
        // Leaves one highlighted item per menu, whatever the order of enter and exit calls.
        if (parent)
            for (TGui_Node* sibling = parent->firstChild; sibling; sibling = sibling->nextSibling)
                if (auto* item = dynamic_cast<TGui_MenuText*>(sibling); item && item != this) item->highlighted = false;
    }
    if (visible) PostRedisplay();
}

void TGui_MenuText::OnExit(int px, int py, TGui_Node* entered)
{
    TGui_Button::OnExit(px, py, entered);
    // The pointer can leave the menu straight from an item, so the menu must judge this exit as
    // well.
    if (auto* menu = dynamic_cast<TGui_Menu*>(parent); menu && menu->closeOnExit) menu->OnExit(px, py, entered);
    highlighted = false;
    if (visible) PostRedisplay();
}

void TGui_MenuText::OnMouse(int button, int state, int px, int py)
{
    TGui_Button::OnMouse(button, state, px, py);
    // The bounds are half open: a width of 80 takes px 0 to 79. A release outside the item is no
    // click.
    if (button == TGui_LeftButton && state == TGui_ButtonUp && px >= 0 && px < width && py >= 0 && py < height &&
        clickable)
        OnClick(px, py);
}

void TGui_MenuText::Hide()
{
    visible = false;
    // An item hidden under the pointer gets its exit now. As the entered node is null, a parent
    // that closes on exit hides too.
    if (mouseOver) OnExit(-1, -1, nullptr);
}

bool TGui_MenuText::OnSpecialKeyPress(int key)
{
    TGui_Master* master = GetMaster();
    if (!master || master->disableMenuKeyNavigation) return false;
    if (key != TGui_KeyUp && key != TGui_KeyDown) return false;
    // When there is no further node the active one stays, yet the key still counts as handled.
    if (TGui_Node* active = master->GetActiveNode()) {
        TGui_Node* found =
            key == TGui_KeyUp ? active->FindPrevNonPassiveNode(active) : active->FindNextNonPassiveNode(active);
        if (found) master->SetActiveNode(found);
    }
    return true;
}

// --- Menu bar ---

TGui_MenuBar::TGui_MenuBar(TGui_Node* parentNode) : TGui_Node(parentNode)
{
    boundedByParent = true;
    passive = true;
    dropShadow = true;
    shadowSize = 0;
    bevelWidth = 1;
    height = textHeight + textRaise + 2 * (marginY + 1);
    showName = false;
    std::copy(KZMglutWigits_DefaultTextColorOnLightBackground, KZMglutWigits_DefaultTextColorOnLightBackground + 3,
              textColor);
}

void TGui_MenuBar::CreateCloseButton()
{
    if (!closeButton) closeButton = new TGui_MenuBar_CloseButton(this);
}

void TGui_MenuBar::CreateMinimizeButton()
{
    if (!minimizeButton) minimizeButton = new TGui_MenuBar_MinimizeButton(this);
}

void TGui_MenuBar::UpdateSize()
{
    if (parent) width = parent->width;
    int running = marginX + bevelWidth;
    int tallest = 0;
    for (TGui_Node* child = firstChild; child; child = child->nextSibling) {
        // The minimize button has a fixed place at the right and must not open a gap in the row.
        if (child == minimizeButton) continue;
        child->x = running;
        child->y = bevelWidth + marginY;
        running += child->width + child->marginX + child->bevelWidth;
        tallest = std::max(tallest, y + child->height);
    }
    height = tallest + 2 * (marginY + bevelWidth);
    if (minimizeButton) {
        // Leaves room for a close button of the same width: in a bar 400 wide with margin 3 and
        // buttons of 16, this one lands at 365 and the close button at 381.
        minimizeButton->x = width - 2 * minimizeButton->width - marginX;
        minimizeButton->y = marginY;
    }
    if (closeButton) {
        closeButton->x = width - closeButton->width - marginX;
        closeButton->y = marginY;
    }
}

void TGui_MenuBar::Draw()
{
    // The flame ends where the last item does.
    float R = 0;
    // Only the last child in the list sets R; a bar without children passes 0.
    for (TGui_Node* child = firstChild; child; child = child->nextSibling)
        if (!child->nextSibling) R = static_cast<float>(child->x + child->width);
    DrawBarFace(R);
}
