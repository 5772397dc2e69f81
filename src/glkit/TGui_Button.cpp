/*
 * Implements the clickable buttons and how a click turns into state, events and pop-up menus.
 * Layout copies live values into the pressed flag, drawing shows that flag, and a click changes it
 * before the click and change events go out, so receivers find the new state. Check boxes reuse
 * the on/off logic of the base button, while radio buttons replace it and let their group hold the
 * selected position. A pop-up menu is looked up by id for each use and placed from the button's
 * absolute rectangle.
 */
#include "glkit/TGui_Button.h"

#include <algorithm>
#include <cstring>

#include "core/TOS.h"
#include "core/gl/TVX_GL_Texture.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "glkit/TGui_ListBox.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Menu.h"
#include "glkit/TGui_Painter.h"
#include "glkit/TGui_TextPlacement.h"
#include "glkit/TGui_Theme.h"
#include "glkit/TGui_Window.h"

namespace {

// Position of a node among all its parent's children; -1 without a parent.
int PositionAmongChildren(const TGui_Node* node)
{
    // Counts siblings of every type, as the radio group does in UpdateSize and SetIndex, so the
    // positions agree: with a label first and two radio buttons after it, the second radio button
    // is at 2.
    if (!node->parent) return -1;
    int position = 0;
    for (const TGui_Node* child = node->parent->firstChild; child; child = child->nextSibling, ++position)
        if (child == node) return position;
    return -1;
}

}  // namespace

TGui_Button::TGui_Button(TGui_Node* parentNode) : TGui_Node(parentNode)
{
    roundedSurface = true;
    gradientFollowsScreen = false;
    passive = false;
    SetName("Button", true);
    width = 100;
    height = 20;
    autoSize = true;
    clickable = true;
    std::copy(KZMglutWigits_DefaultButtonColor, KZMglutWigits_DefaultButtonColor + 3, backgroundColor);
}

void TGui_Button::SetPopupMenu(TGui_Menu* menu) { popupMenuID = menu ? menu->GetID() : 0; }

// Id 0 means no menu. Because only the id is kept, a menu that no longer exists is noticed here
// and forgotten, so callers must check for null each time instead of keeping the pointer.
TGui_Menu* TGui_Button::GetPopupMenu()
{
    if (popupMenuID == 0) return nullptr;
    auto* menu = GetThingyFromID<TGui_Menu>(popupMenuID);
    if (!menu) popupMenuID = 0;
    return menu;
}

void TGui_Button::UpdateSize()
{
    // Read before the autoSize test, so that a button of fixed size follows its live value too.
    if (buttonMode == 1 && liveBoolEvent) pressed = GetLiveBoolFromEvent(pressed);
    if (!autoSize) return;
    // A picture sets the size alone, without bevel or margins. A caption adds both on each side:
    // bevel 2, margin 4 and a 50 pixel name give a width of 62.
    if (TVX_GL_Texture* picture = GetGraphic()) {
        width = picture->width;
        height = picture->height;
        return;
    }
    width = 2 * (bevelWidth + marginX) + nameWidth;
    height = 2 * (bevelWidth + marginY) + textHeight;
}

void TGui_Button::DrawSurfaceOrPicture()
{
    TGui_Painter& painter = TGui_GetPainter();
    TVX_GL_Texture* picture = GetGraphic();
    TVX_GL_Texture* alternative = GetAltGraphic();
    TVX_GL_Texture* texture = GetTexture();
    // A flat button gets its bevel only under the mouse or while pressed.
    const bool bevel = bevelWidth > 0 && (!flatUntilHover || mouseOver || pressed);
    if (picture) {
        painter.SmoothShading(false);
        // The alternative picture stands for "on" in modes 1 and 2; a push button keeps its normal
        // picture while held down.
        TVX_GL_Texture* shown = (buttonMode == 1 || buttonMode == 2) && pressed && alternative ? alternative : picture;
        // The background goes down first, so that it shows through the transparent parts of the
        // picture.
        if (shown->hasAlpha && drawSurface) {
            SetColor(backgroundColor);
            DrawRectangle(0, 0, width, height, false, nullptr);
        }
        bool bound = painter.BindTexture(shown);
        SetColor(kGuiWhite, true);
        DrawRectangle(0, 0, width, height, false, bound ? shown : nullptr);
        if (bound) painter.UnbindTexture(shown);
        if (bevel) DrawBevel(0, 0, width, height, pressed, bevelWidth);
        return;
    }
    if (drawSurface) {
        if (texture && texture->hasAlpha) {
            SetColor(backgroundColor);
            DrawRectangle(0, 0, width, height, false, nullptr);
        }
        DrawBeveledSurface(0, 0, width, height, pressed, backgroundColor, texture);
    } else if (bevel) {
        DrawBevel(0, 0, width, height, pressed, bevelWidth);
    }
}

void TGui_Button::Draw()
{
    DrawSurfaceOrPicture();
    if (!GetGraphic()) DrawName();
}

void TGui_Button::DrawName()
{
    if (!showName) return;
    const TGui_TextOrigin origin = TGui_PlaceText(*this, GetStringWidth(GetName()));
    int tx = origin.x, ty = origin.y;
    if (pressed) {
        tx += 1;
        ty -= 1;
    }
    if (textShadow) {
        SetColor(0.7f, 0.7f, 0.7f);
        DrawActualText(tx + 1, ty + 1, GetName());
    }
    SetColor(IsEnabled() ? textColor : disabledTextColor);
    DrawActualText(tx, ty, GetName());
}

// In mode 0 the pressed flag only means "held down" and follows the left button here; modes 1 and
// 2 leave it alone. A menu opens on the press, not on the completed click, unless it already opens
// on hover.
void TGui_Button::OnMouse(int button, int state, int px, int py)
{
    TGui_Node::OnMouse(button, state, px, py);
    if (state == TGui_ButtonDown) {
        if (button == TGui_LeftButton && buttonMode == 0) pressed = true;
        if (GetPopupMenu() && button == popupMouseButton && !popupOnHover) DoPopupMenu();
    } else if (state == TGui_ButtonUp) {
        if (button == TGui_LeftButton && buttonMode == 0) pressed = false;
    }
}

bool TGui_Button::OnClick(int px, int py)
{
    if (buttonMode == 1) {
        if (parent && exclusive) {
            // The loop clears this button too. Without a bound integer, the toggle below then
            // always ends at on, so clicking an exclusive button that is already on leaves it on.
            for (TGui_Node* sibling = parent->firstChild; sibling; sibling = sibling->nextSibling)
                if (auto* button = dynamic_cast<TGui_Button*>(sibling)) button->pressed = false;
        }
        // The bound integer decides, not the old flag: any value other than 0 counts as on, so 5
        // becomes 0 and 0 becomes 1.
        if (boundValue) {
            *boundValue = *boundValue == 0 ? 1 : 0;
            pressed = *boundValue != 0;
        } else {
            pressed = !pressed;
        }
        // The setting is written before the events below are raised, so whoever handles them reads
        // the new value.
        if (liveBoolEvent) SetLiveBoolFromEvent(pressed);
    }
    TGui_Node::OnClick(px, py);
    TGui_Node::OnChange();
    return true;
}

void TGui_Button::OnEnter(int px, int py)
{
    TGui_Node::OnEnter(px, py);
    if (popupOnHover) {
        DoPopupMenu();
        PostRedisplay();
    }
}

// Hides a hover menu unless the mouse moved into the menu itself or something inside it, found by
// walking up the parents of the entered node. A null `entered` counts as leaving.
void TGui_Button::OnExit(int px, int py, TGui_Node* entered)
{
    TGui_Node::OnExit(px, py, entered);
    if (!popupOnHover) return;
    TGui_Menu* menu = GetPopupMenu();
    if (!menu) return;
    bool intoMenu = false;
    if (entered) {
        if (entered == menu) intoMenu = true;
        for (TGui_Node* node = entered->parent; node && !intoMenu; node = node->parent)
            if (node == menu) intoMenu = true;
    }
    if (!intoMenu) {
        menu->Hide();
        PostRedisplay();
    }
}

// Computes the menu's top left corner in absolute coordinates. The starting value, below the
// button with left edges aligned, stands for placement 0 and for unknown values; placements 1 to 6
// lay the menu out first because they depend on its size.
void TGui_Button::DoPopupMenu()
{
    if (popupMenuID == 0) return;
    TGui_Menu* menu = GetPopupMenu();
    if (!menu) return;
    TGui_Master* master = GetMaster();
    if (CloseMenusOnClick() && master) master->CloseAllMenus();
    const int AX = absoluteX, AY = absoluteY, W = width, H = height;
    const int heightBefore = menu->height;
    if (popupPlacement >= 1 && popupPlacement <= 6) menu->UpdateSize();
    const int MW = menu->width, MH = menu->height;
    const int RW = master ? master->width : 0;
    int px = AX, py = AY + H;
    // Moves a menu that would cross the root's right edge to the button's left, if there is room.
    // With a root 800 wide, a button at 700 of width 60 and a menu of width 100, px 760 would end
    // at 860, so it becomes 600. Without room on the left it stays on the right.
    auto flipLeft = [&] {
        if (master && px + MW > RW && AX - MW > 0) px = AX - MW;
    };
    switch (popupPlacement) {
    case 1:
        px = AX + W;
        py = AY + (H - heightBefore) / 2;
        flipLeft();
        break;
    case 2:
        px = AX - MW;
        py = AY;
        // The opposite flip: a menu cut off at the left edge goes to the right only if it fits
        // there completely.
        if (master && px < 0 && AX + W + MW < RW) px = AX + W;
        break;
    case 3:
        px = AX + W;
        py = std::max(0, AY + H - MH);
        flipLeft();
        break;
    case 4:
        px = AX + W;
        py = AY;
        flipLeft();
        if (master && master->hintMode == 1) hintOffsetX = MW;
        break;
    case 5:
        px = AX;
        py = AY - MH;
        if (master) {
            if (master->hintMode == 1) hintOffsetX = MW;
            // Without room above, the menu drops below the button instead.
            if (py < 0) py = AY + H;
        }
        break;
    case 6:
        // Above the button, right edges aligned, kept inside the root.
        px = std::max(0, AX + W - MW);
        py = std::max(0, AY - MH);
        if (master && master->hintMode == 1) hintOffsetX = MW;
        break;
    default: break;
    }
    menu->Popup(this, px, py);
}

// --- Check box ---

TGui_CheckBox::TGui_CheckBox(TGui_Node* parentNode) : TGui_Button(parentNode)
{
    roundedSurface = false;
    gradientFollowsScreen = true;
    passive = false;
    TGui_Node::SetName("CheckBox", true);
    buttonMode = 1;
    bevelWidth = 1;
    // These pictures are the tick, not the face of the button: Draw uses the first when the box is
    // enabled and the alternative when it is disabled.
    SetGraphic(TVX_GL_GetTextureFromList("CheckMark"));
    SetAltGraphic(TVX_GL_GetTextureFromList("CheckMarkDisabled"));
}

// Does not call the base version, which would take the tick's picture size for the whole widget.
// Box 12, name 50, bevel 1 and margin 4 give a width of 72.
void TGui_CheckBox::UpdateSize()
{
    if (liveBoolEvent) pressed = GetLiveBoolFromEvent(pressed);
    if (!autoSize) return;
    width = boxWidth + nameWidth + 2 * (bevelWidth + marginX);
    height = std::max(boxHeight, textHeight + textRaise + 2);
}

void TGui_CheckBox::Draw()
{
    TGui_Painter& painter = TGui_GetPainter();
    const int top = std::max(0, (height - boxHeight) / 2);
    DrawRoundedBeveledSurface(marginX, top, boxWidth, boxHeight, true, true, true, gradientDirection, false,
                              backgroundColor, backgroundColorB);
    if (pressed) {
        TVX_GL_Texture* tick = IsEnabled() ? GetGraphic() : GetAltGraphic();
        if (tick && painter.BindTexture(tick)) {
            SetColor(kGuiWhite, true);
            DrawRectangle(marginX, top, tick->width, tick->height, false, tick);
            painter.UnbindTexture(tick);
        } else {
            // Without a usable texture the tick is drawn as two strokes meeting at its low point.
            // For a 12 pixel box with margin 4, bevel 1 and top 0 they run from (15.5, 1.5) and
            // (5.5, 6.5) to (9.5, 10.5).
            SetColor(IsEnabled() ? KZMglutWigits_DefaultTextColor : disabledTextColor);
            painter.LineWidth(2);
            const float lowX = bevelWidth + marginX + boxWidth / 3 + 0.5f;
            const float lowY = top + boxHeight - 1 - bevelWidth + 0.5f;
            painter.Begin(TGui_Primitive::Lines);
            painter.Vertex(boxWidth + marginX - bevelWidth + 0.5f, top + bevelWidth + 0.5f);
            painter.Vertex(lowX, lowY);
            painter.Vertex(marginX + bevelWidth + 0.5f, top + boxHeight / 2 + 0.5f);
            painter.Vertex(lowX, lowY);
            painter.End();
            painter.LineWidth(1);
        }
    }
    DrawName();
}

void TGui_CheckBox::DrawName()
{
    if (!showName) return;
    const int tx = 2 * marginX + boxWidth, ty = (height - textHeight) / 2;
    if (textShadow) {
        SetColor(0, 0, 0);
        DrawActualText(tx + 1, ty + 1, GetName());
    }
    SetColor(IsEnabled() ? textColor : disabledTextColor);
    DrawActualText(tx, ty, GetName());
}

bool TGui_CheckBox::OnClick(int px, int py)
{
    // Must come before the base call, which toggles the flag and raises the click: the flag still
    // holds the old state, so an unticked box stores 1 in the event.
    if (clickEvent) clickEvent->intParams[0] = pressed ? 0 : 1;
    TGui_Button::OnClick(px, py);
    return true;
}

// --- Radio buttons ---

TGui_RadioButton::TGui_RadioButton(TGui_Node* parentNode) : TGui_CheckBox(parentNode) { passive = false; }

// Bypasses the base toggle, since a click can only select. Clicking the selected button, or one
// outside a group, returns false and raises no events.
bool TGui_RadioButton::OnClick(int px, int py)
{
    auto* group = dynamic_cast<TGui_RadioGroup*>(parent);
    if (pressed || !group) return false;
    for (TGui_Node* child = group->firstChild; child; child = child->nextSibling)
        if (auto* radio = dynamic_cast<TGui_RadioButton*>(child)) radio->pressed = false;
    pressed = true;
    // Updates the group's index and bound integer and queues its change event before this button
    // raises its own click and change.
    group->SetIndex(PositionAmongChildren(this));
    TGui_Node::OnClick(px, py);
    TGui_Node::OnChange();
    pressed = true;
    return true;
}

TGui_RadioGroup::TGui_RadioGroup(TGui_Node* parentNode) : TGui_Node(parentNode)
{
    passive = true;
    autoSize = true;
    textAlignment = 3;
}

// Null unbinds the integer and clears the selection to -1. The buttons themselves follow at the
// next UpdateSize.
void TGui_RadioGroup::SetLiveIndex(int* value)
{
    boundIndex = value;
    selectedIndex = value ? *value : -1;
}

TGui_RadioButton* TGui_RadioGroup::AddItem(const char* text, int)
{
    auto* button = new TGui_RadioButton(this);
    button->SetName(text ? text : "", true);
    UpdateSize();
    return button;
}

// Stacks the children below the caption, using the heights they already have, and refreshes the
// selection from the bound integer. With bevel 1, margin 3, text height 14 and two buttons 16
// high, they land at 21 and 40 and the group becomes 60 high.
void TGui_RadioGroup::UpdateSize()
{
    const int left = bevelWidth + marginX;
    int top = bevelWidth + 2 * marginY + textHeight;
    int widest = GetStringWidth(GetName());
    if (boundIndex) selectedIndex = *boundIndex;
    int position = 0;
    for (TGui_Node* child = firstChild; child; child = child->nextSibling, ++position) {
        child->x = left;
        child->y = top;
        if (auto* radio = dynamic_cast<TGui_RadioButton*>(child)) radio->pressed = position == selectedIndex;
        top += child->height + marginY;
        widest = std::max(widest, child->width);
    }
    if (autoSize) {
        height = top + bevelWidth;
        width = widest + 2 * (bevelWidth + marginX);
    }
}

// An index that matches no radio button, such as -1, turns them all off. The change event is sent
// even when the index stays the same.
void TGui_RadioGroup::SetIndex(int index)
{
    selectedIndex = index;
    if (boundIndex) *boundIndex = index;
    int position = 0;
    for (TGui_Node* child = firstChild; child; child = child->nextSibling, ++position)
        if (auto* radio = dynamic_cast<TGui_RadioButton*>(child)) radio->pressed = position == index;
    if (changeEvent) {
        // The stored event serves as a template: index and sender are filled in first, then a copy
        // is queued, so the group keeps its own.
        changeEvent->SetIndex(index);
        changeEvent->SetDispatcher(this);
        KZMEvents_PushEvent(std::make_unique<KZMEvent>(changeEvent.get()));
    }
}

// --- Close buttons ---

bool TGui_CloseButton::OnClick(int px, int py)
{
    TGui_Node::OnClick(px, py);
    // In a title bar the window is two levels up, the parent being the bar; anywhere else the
    // direct parent is hidden.
    if (TGui_Node* owner = parent) {
        if (auto* window = dynamic_cast<TGui_Window*>(owner->parent)) window->Hide();
        else owner->Hide();
    }
    return true;
}

TGui_MenuBar_CloseButton::TGui_MenuBar_CloseButton(TGui_Node* parentNode) : TGui_Button(parentNode)
{
    autoSize = false;
    width = height = 16;
    SetName("X", true);
}

bool TGui_MenuBar_CloseButton::OnClick(int px, int py)
{
    TGui_Button::OnClick(px, py);
    // Ends the process only when the button belongs to a root.
    if (GetMaster()) OS.Exit(0);
    return true;
}

TGui_MenuBar_MinimizeButton::TGui_MenuBar_MinimizeButton(TGui_Node* parentNode) : TGui_Button(parentNode)
{
    autoSize = false;
    width = height = 16;
    SetName("_", true);
}

bool TGui_MenuBar_MinimizeButton::OnClick(int px, int py)
{
    TGui_Button::OnClick(px, py);
    if (TGui_Master* master = GetMaster()) OS.MinimizeWindow(master->platformWindow);
    return true;
}

// --- Drop-down arrow ---

TGui_DropDownBoxButton::TGui_DropDownBoxButton(TGui_Node* parentNode) : TGui_Button(parentNode)
{
    TGui_Node::SetName("", false);
}

void TGui_DropDownBoxButton::Draw()
{
    TGui_Button::Draw();
    DrawUpDownTriangle(0, 0, width, height, false, 2 * bevelWidth);
}

// Acts for the value button next to it: the menu opens by that button's placement and rectangle,
// not the arrow's. The arrow raises no click or change event of its own.
bool TGui_DropDownBoxButton::OnClick(int, int)
{
    auto* box = dynamic_cast<TGui_DropDownBox*>(parent);
    if (!box) return false;
    TGui_Button* value = box->valueButton;
    // Set before opening, so that the menu can be at least as wide as the value field.
    if (TGui_Menu* menu = value->GetPopupMenu()) menu->minWidth = static_cast<float>(value->width);
    value->DoPopupMenu();
    return true;
}
