// The widget root's input routing: hit test, mouse-over, presses, releases,
// clicks, double clicks, motion, drag and drop, focus, windows, menus and
// hot keys. Every entry point catches what a node's handler throws, reports
// it with its own name and goes on.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/KZMErrors.h"
#include "core/KZMString.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_EditField.h"
#include "glkit/TGui_HintNode.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Menu.h"
#include "glkit/TGui_Window.h"

int MouseDragOffsetX = 0;
int MouseDragOffsetY = 0;

// Only the pressed key is mapped from 8 to 127, so a hot key meant for both Backspace and Delete
// has to be stored as 127.
bool KZMglutWigits_KeysMatch(unsigned char pressed, unsigned char hotKey)
{
    if (pressed == 8) pressed = 127;
    return KZM_tolower(pressed) == KZM_tolower(hotKey);
}

// Both edges count as inside, unlike the node hit test below: with left 10 and right 20, px 20 is
// in the box, while a node at x 10 with width 10 ends at 19.
bool BoxCollision2D(int px, int py, int left, int top, int right, int bottom)
{
    return left <= px && px <= right && top <= py && py <= bottom;
}

namespace {

// Out of view: hidden itself or through an ancestor, or scrolled out.
bool OutOfView(TGui_Node* node)
{
    // The walk starts at the node itself and climbs to the top, so one hidden or scrolled-out
    // ancestor is enough.
    for (TGui_Node* n = node; n; n = n->parent)
        if (!n->visible || TGui_ScrolledOut(n)) return true;
    return false;
}

}  // namespace

// Depth-first search in which the last hit overwrites earlier ones: a later sibling beats an
// earlier one, a child beats its parent, and a control beats the ordinary children. px and py are
// relative to the parent of the list. *found stays untouched when nothing is hit, so the caller
// must set it to null first.
void TGui_Master::GetNodeFromCoordsRecurse(TGui_Node* list, int px, int py, TGui_Node** found)
{
    for (TGui_Node* node = list; node; node = node->nextSibling) {
        // Skipping a node skips its children and controls too.
        if (!node->visible || TGui_ScrolledOut(node) || node->ignoreMouse) continue;
        const bool hit = node->x <= px && px < node->x + node->width && node->y <= py && py < node->y + node->height;
        if (hit) *found = node;
        // A miss prunes the children of a bounded node, but an unbounded one may have children
        // outside its own box, so they are searched anyway. Children move with the scroll offset
        // and controls do not: for a node at x 100 with scrollX -20, a pointer at 130 becomes 50
        // for the children and 30 for the controls.
        if (hit || !node->boundedByParent)
            GetNodeFromCoordsRecurse(node->firstChild, px - node->x - node->scrollX, py - node->y - node->scrollY,
                                     found);
        GetNodeFromCoordsRecurse(node->firstControl, px - node->x, py - node->y, found);
    }
}

// Finds the node under the pointer and records its id in mouseOverNodeID whatever notify says;
// notify governs the exit and enter calls and the hint. Callers that only need a fresh hit test,
// such as the button, motion and wheel handlers, pass false.
TGui_Node* TGui_Master::ProcessMouseOver(int px, int py, bool notify)
{
    // std::bad_alloc derives from std::exception, so its handler must come first or it would never
    // be reached; the last handler takes thrown values of other types. After any of them the
    // result is null.
    try {
        TGui_Node* old = GetMouseOverNode();
        // A node hidden or scrolled out since the last call is forgotten here, so it gets no
        // OnExit.
        if (!old || OutOfView(old)) {
            mouseOverNodeID = 0;
            old = nullptr;
        }
        TGui_Node* found = nullptr;
        // The search begins with the root itself, so the root can be the answer. A pass-through
        // node then hands the hit to its nearest ancestor that is not pass-through, and the climb
        // stops at a node without a parent.
        GetNodeFromCoordsRecurse(this, px, py, &found);
        while (found && found->parent && found->passThrough) found = found->parent;
        if (found) {
            // While a modal window is shown, a node outside it counts as no node at all unless it
            // is exempt. Presses, wheel turns and hover all come through here, so this one test
            // masks them.
            TGui_Window* modal = GetModalWindow();
            if (modal && !found->DoIgnoreModalStatus() && GetParentWindow(found) != modal) {
                mouseOverNodeID = 0;
                return nullptr;
            }
        }
        if (found != old) {
            if (notify && old && old->IsEnabled()) old->OnExit(px, py, found);
            mouseOverNodeID = found ? found->GetID() : 0;
            if (notify && old && found && found->IsEnabled()) found->OnEnter(px, py);
            if (found && notify && hintMode == 1) {
                // A missing hint is passed on as an empty text, so PrintHint is told about nodes
                // without a hint too and never gets null from here.
                const char* hint = found->GetHint();
                PrintHint(found, hint && *hint ? hint : "");
            }
        }
        return found;
    }
    catch (const std::bad_alloc&) {
        ProcessException("Bad memory allocation", "TGui_Master::ProcessMouseOver()");
    }
    catch (const std::exception& error) {
        ProcessException(error.what(), "TGui_Master::ProcessMouseOver()");
    }
    catch (...) {
        ProcessException("Unknown exception, probably and access violation", "TGui_Master::ProcessMouseOver()");
    }
    return nullptr;
}

// One press and its release form a pair: the press stores the node under the pointer as the
// holder, and the release goes to that holder wherever the pointer is by then. Handlers run in
// between may delete nodes, which is why the release part resolves the ids again after each group
// of calls.
bool TGui_Master::ProcessMouseButton(int button, int state, int px, int py, int modifierMask)
{
    try {
        UpdateModifiers(modifierMask);
        TGui_Node* holder = GetOnMouseDownNode();
        // A holder deleted before its release holds nothing any more.
        if (!holder) mouseDownNodeID = 0;
        // A second button pressed during a hold is ignored, and so is a release without a holder,
        // for example after a press on nothing or on a clickOnPress node.
        if (state == TGui_ButtonDown && holder) return false;
        if (state != TGui_ButtonDown && !holder) return false;
        lastMouseX = px;
        lastMouseY = py;
        if (state == TGui_ButtonDown) {
            mouseDownX = px;
            mouseDownY = py;
        }
        // Cleared on press and release alike, which ends a move; a press on a draggable node sets
        // it again below.
        dragging = false;
        if ((hintMode == 1 || hintMode == 2) && hintNode && hintNode->floating) hintNode->Hide();
        mouseState = state;
        mouseButton = button;
        // No exit, enter or hint calls here, but mouseOverNodeID is refreshed, and the hint test
        // at the end of the release compares against it.
        TGui_Node* over = ProcessMouseOver(px, py, false);
        // Over a node, both press and release hide unrelated menus; over nothing, only a press
        // closes them.
        if (over) {
            ConsiderClickedItemWithRespectToMenus(over);
        } else if (state == TGui_ButtonDown && CloseAllMenus()) {
            PostRedisplay();
        }
        // The drop ends here whether or not it is delivered. The receiver is asked first, so the
        // dragged node does not have to produce its text when the receiver refuses.
        if (state == TGui_ButtonUp && button == TGui_LeftButton && dragDropNodeID != 0) {
            if (TGui_Node* dragged = GetDragDropNode()) {
                // The buffer is zeroed and one byte longer than the limit passed on, so a text of
                // 255 characters still ends with a terminator.
                char buffer[256] = {};
                if (over && over->DragDropCanReceive() && dragged->DragDropGetSendString(buffer, 255))
                    over->DragDropReceive(buffer, px - over->absoluteX, py - over->absoluteY);
            }
            dragDropNodeID = 0;
        }
        if (state == TGui_ButtonDown) {
            if (!over) {
                mouseDownNodeID = 0;
                mouseUpNodeID = 0;
            } else {
                // A disabled node becomes the holder as well: it gets no calls, but it keeps other
                // presses out until the release.
                mouseDownNodeID = over->GetID();
                mouseUpNodeID = 0;
                if (over->IsEnabled()) {
                    TGui_Node* active = GetActiveNode();
                    // The press moves the focus only if another node has it. When nothing is
                    // focused, the click at the release sets it.
                    if (button == TGui_LeftButton && active && active != over) SetActiveNode(over);
                    if (over->draggable) dragging = true;
                    SelectParentWindow(over);
                    // Reset before OnMouse, so a handler can set it during the press to suppress
                    // the click that the release would cause.
                    over->clickHandled = false;
                    // Kept for the move in ProcessMouseMotion: pressing at 130 on a node at 100
                    // gives 30, and a pointer at 150 then puts the node at 120.
                    MouseDragOffsetX = px - over->absoluteX;
                    MouseDragOffsetY = py - over->absoluteY;
                    // Enabled is tested again because the focus and window changes above may have
                    // run handlers that disabled the node.
                    if (over->IsEnabled()) over->OnMouse(button, TGui_ButtonDown, px - over->absoluteX,
                                                         py - over->absoluteY);
                    // The click is delivered now and the holder dropped, so the matching release
                    // is rejected at the top and cannot click a second time.
                    if (over->clickOnPress) {
                        if (button == TGui_LeftButton) over->OnClick(px - over->absoluteX, py - over->absoluteY);
                        else if (button == TGui_RightButton)
                            over->OnRightClick(px - over->absoluteX, py - over->absoluteY);
                        mouseDownNodeID = 0;
                    }
                }
            }
            PostRedisplay();
            return true;
        }
        mouseUpNodeID = over ? over->GetID() : 0;
        // The coordinates are relative to the holder and can be negative or beyond its size when
        // the pointer has left it.
        if (holder->IsEnabled())
            holder->OnMouse(button, TGui_ButtonUp, px - holder->absoluteX, py - holder->absoluteY);
        // The release handler may have deleted what it was given.
        holder = GetOnMouseDownNode();
        over = GetOnMouseUpNode();
        // The node under the pointer is told of the release too, but not twice when it is the
        // holder itself.
        if (over && over != holder && over->IsEnabled())
            over->OnMouse(button, TGui_ButtonUp, px - over->absoluteX, py - over->absoluteY);
        holder = GetOnMouseDownNode();
        if (holder) {
            if (holder->clickable) {
                // A click needs the release over the pressed node, unless that node accepts
                // releases elsewhere. Otherwise the focus stays as it is; a holder that is not
                // clickable clears it instead.
                if (holder->IsEnabled() && (holder == GetOnMouseUpNode() || holder->acceptForeignRelease) &&
                    !holder->clickHandled) {
                    // Focuses the node for any button, whereas ProcessClick does so for the left
                    // one only.
                    SetActiveNode(holder);
                    ProcessClick(holder, px, py);
                }
            } else {
                SetActiveNode(nullptr);
            }
        }
        // Resolved once more because the click may have deleted the node.
        holder = GetOnMouseDownNode();
        if (holder && hintMode == 2 && button == TGui_RightButton && shiftHeld && holder == GetMouseOverNode())
            PrintHint(holder, holder->GetHint());
        // Cleared last, since the handlers and tests above still look these ids up.
        mouseDownNodeID = 0;
        mouseUpNodeID = 0;
        PostRedisplay();
        return true;
    }
    catch (const std::bad_alloc&) {
        ProcessException("Bad memory allocation", "TGui_Master::ProcessMouseButton()");
    }
    catch (const std::exception& error) {
        ProcessException(error.what(), "TGui_Master::ProcessMouseButton()");
    }
    catch (...) {
        ProcessException("Unknown exception, probably and access violation", "TGui_Master::ProcessMouseButton()");
    }
    return true;
}

// Delivers a double click or a single click, using the button stored by ProcessMouseButton and the
// position of the latest press. True means the node took the click, even if no handler was called.
bool TGui_Master::ProcessClick(TGui_Node* node, int px, int py)
{
    try {
        if (!node || !node->clickable || !node->IsEnabled()) return false;
        const float now = static_cast<float>(timer.Read());
        if (mouseButton == TGui_LeftButton) SetActiveNode(node);
        // With the default 0.2 seconds, clicks at 1.00 and 1.15 make a double click, while 1.00
        // and 1.25 are two single ones. The distance is measured from this click's own press, at
        // most 4 pixels on each axis. A double click leaves lastClickTime alone, so a third click
        // is still timed from the first.
        if (node->DoDoubleClick() && now - node->lastClickTime < doubleClickTime && std::abs(px - mouseDownX) <= 4 &&
            std::abs(py - mouseDownY) <= 4) {
            if (mouseButton == TGui_LeftButton) node->OnDoubleClick(px - node->absoluteX, py - node->absoluteY);
            return true;
        }
        // A click already dealt with leaves lastClickTime unchanged, so it cannot become the first
        // half of a double click.
        if (node->clickHandled) return true;
        node->lastClickTime = now;
        if (mouseButton == TGui_LeftButton) node->OnClick(px - node->absoluteX, py - node->absoluteY);
        else if (mouseButton == TGui_RightButton) node->OnRightClick(px - node->absoluteX, py - node->absoluteY);
        return true;
    }
    catch (const std::bad_alloc&) {
        ProcessException("Bad memory allocation", "ProcessClick");
    }
    catch (const std::exception& error) {
        ProcessException(error.what(), "ProcessClick");
    }
    catch (...) {
        ProcessException("Unknown exception, probably and access violation", "ProcessClick");
    }
    return false;
}

// Uses the node stored by the last hit test and does not search again at px, py.
bool TGui_Master::ProcessDoubleClick(int px, int py, int)
{
    // Nodes marked for deletion go in a layout pass, so the id is resolved after these calls and
    // not before.
    UpdateSizeAll(this, 0);
    UpdateSize_SecondPass_All(this, 0);
    TGui_Node* node = GetMouseOverNode();
    while (node && node->parent && node->passThrough) node = node->parent;
    if (!node || !node->IsEnabled()) return false;
    return node->OnDoubleClick(px, py);
}

// Motion does one of two things for the holder: it moves a draggable node, or it passes OnMotion
// on. Beside that it starts or follows a drag and drop. False means no enabled node holds the
// mouse.
bool TGui_Master::ProcessMouseMotion(int px, int py)
{
    try {
        lastMouseX = px;
        lastMouseY = py;
        if (GetDragDropNode()) {
            dragDropX = px;
            dragDropY = py;
        }
        const int dx = px - mouseDownX, dy = py - mouseDownY;
        // The length is cut to a whole number and must exceed 10: 8 by 7 gives 10.6, so 10, and
        // starts nothing; 8 by 8 gives 11.3, so 11, and starts the drag. Squaring as double avoids
        // integer overflow.
        const int distance = static_cast<int>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
        TGui_Node* holder = GetOnMouseDownNode();
        if (!GetDragDropNode() && mouseButton == TGui_LeftButton && holder && distance > 10) {
            // Runs once per drag, because afterwards GetDragDropNode gives a node. Half the size
            // as offset relates the outline to the node's centre, not to the point that was
            // grabbed.
            if (holder->dragDropSource) {
                dragDropNodeID = holder->GetID();
                dragDropGrabX = holder->width / 2;
                dragDropGrabY = holder->height / 2;
                dragDropX = px;
                dragDropY = py;
            } else {
                // The id may still name a node that has been deleted; this drops it.
                dragDropNodeID = 0;
            }
        }
        if (mouseButton == TGui_LeftButton && holder && holder->IsEnabled() && dragging) {
            const int targetX = px - MouseDragOffsetX, targetY = py - MouseDragOffsetY;
            // With one axis locked, pointer movement along that axis still makes the target
            // differ, so OnDragged can be called although the position stays the same.
            if (targetX != holder->absoluteX || targetY != holder->absoluteY) {
                // A locked axis gets its present position back.
                holder->SetAbsolutePosition(holder->dragX ? targetX : holder->absoluteX,
                                            holder->dragY ? targetY : holder->absoluteY);
                holder->OnDragged();
            }
            // Returning here skips the hit test, so the mouse-over node is not updated while a
            // node is being moved.
            PostRedisplay();
            return true;
        }
        ProcessMouseOver(px, py, false);
        // Resolved again after the hit test, so that a holder gone by now is not used.
        holder = GetOnMouseDownNode();
        if (!holder || !holder->IsEnabled()) return false;
        if (!dragging) holder->OnMotion(px - holder->absoluteX, py - holder->absoluteY);
        PostRedisplay();
        return true;
    }
    catch (const std::bad_alloc&) {
        ProcessException("Bad memory allocation", "TGui_Master::ProcessMouseMotion()");
    }
    catch (const std::exception& error) {
        ProcessException(error.what(), "TGui_Master::ProcessMouseMotion()");
    }
    catch (...) {
        ProcessException("Unknown exception, probably and access violation", "TGui_Master::ProcessMouseMotion()");
    }
    return false;
}

// Motion with no button down. This is the caller that lets ProcessMouseOver send exit and enter
// calls and show hints.
bool TGui_Master::ProcessPassiveMouseMotion(int px, int py)
{
    try {
        if (mouseDownNodeID != 0) {
            // The release is replayed with the button and modifiers last recorded, so the holder
            // still gets its OnMouse and, if the pointer is over it, its click.
            if (GetOnMouseDownNode()) {
                // The release happened where we could not see it: complete it here.
                ProcessMouseButton(mouseButton, TGui_ButtonUp, px, py, modifiers);
                return true;
            }
            // Its holder is gone: nothing holds the mouse any more.
            mouseDownNodeID = 0;
        }
        // A repeated report of the same position does nothing, so a resting pointer does not flood
        // the nodes with OnPassive.
        if (px == lastPassiveX && py == lastPassiveY) return false;
        lastPassiveX = lastMouseX = px;
        lastPassiveY = lastMouseY = py;
        ProcessMouseOver(px, py, true);
        // Read back through the id, because an exit or enter handler may have deleted the node
        // just found.
        TGui_Node* over = GetMouseOverNode();
        if (!over) return false;
        over->OnPassive(px - over->absoluteX, py - over->absoluteY);
        return true;
    }
    catch (const std::bad_alloc&) {
        ProcessException("Bad memory allocation", "TGui_Master::ProcessPassiveMouseMotion()");
    }
    catch (const std::exception& error) {
        ProcessException(error.what(), "TGui_Master::ProcessPassiveMouseMotion()");
    }
    catch (...) {
        ProcessException("Unknown exception, probably and access violation",
                         "TGui_Master::ProcessPassiveMouseMotion()");
    }
    return true;
}

// A wheel turn brings no position, so the last recorded one is used. The hit test is repeated
// because nodes may have moved under a resting pointer.
bool TGui_Master::ProcessMouseWheel(int direction)
{
    try {
        TGui_Node* over = ProcessMouseOver(lastMouseX, lastMouseY, false);
        if (over) over->OnMouseWheel(direction, lastMouseX - over->absoluteX, lastMouseY - over->absoluteY);
    }
    catch (const std::bad_alloc&) {
        ProcessException("Bad memory allocation", "TGui_Master::ProcessMouseWheel()");
    }
    catch (const std::exception& error) {
        ProcessException(error.what(), "TGui_Master::ProcessMouseWheel()");
    }
    catch (...) {
        ProcessException("Unknown exception, probably and access violation", "TGui_Master::ProcessMouseWheel()");
    }
    return true;
}

// Moves the focus; null clears it. The old node hears of it first, then the new one.
TGui_Node* TGui_Master::SetActiveNode(TGui_Node* node)
{
    TGui_Node* previous = GetActiveNode();
    // When the focused node was deleted, previous is null but activeNodeID is not 0; a call with
    // null then goes on, so that the stale id is cleared.
    if (node == previous && (node || activeNodeID == 0)) return node;
    // Stored before OnDeactivate, so that handler sees the new focus and a change it makes itself
    // is not overwritten.
    activeNodeID = node ? node->GetID() : 0;
    if (previous) previous->OnDeactivate();
    // The deactivated node's handler may have moved the focus itself.
    if (node && activeNodeID == node->GetID()) node->OnActivate();
    return node;
}

// A node outside any window leaves the active window and the window order as they are.
void TGui_Master::SelectParentWindow(TGui_Node* node)
{
    TGui_Window* window = GetParentWindow(node);
    if (!window) return;
    SetActiveWindow(window);
    window->Pop();
}

// Looks at menus that are direct children of the root. Null, as sent by Esc, hides those with a
// popup owner and keeps the others.
void TGui_Master::ConsiderClickedItemWithRespectToMenus(TGui_Node* clicked)
{
    for (TGui_Node* child = firstChild; child; child = child->nextSibling) {
        auto* menu = dynamic_cast<TGui_Menu*>(child);
        if (!menu || !menu->visible) continue;
        if (!clicked) {
            if (menu->popupOwner) menu->Hide();
            continue;
        }
        // A menu stays open for a click on itself, inside it or on its owner, so it is not already
        // hidden when the owner's own handler runs.
        if (clicked == menu || IsNodeInTree(menu, clicked, true) || clicked == menu->popupOwner) continue;
        menu->Hide();
    }
}

// Hides menus with or without a popup owner. The result tells the caller whether a redraw is
// needed.
bool TGui_Master::CloseAllMenus()
{
    bool closed = false;
    for (TGui_Node* child = firstChild; child; child = child->nextSibling) {
        auto* menu = dynamic_cast<TGui_Menu*>(child);
        if (menu && menu->visible && !TGui_ScrolledOut(menu)) {
            menu->Hide();
            closed = true;
        }
    }
    return closed;
}

// Goes by visibility alone; unlike CloseAllMenus, it does not look at scrolling.
bool TGui_Master::AnyMenusOpen()
{
    for (TGui_Node* child = firstChild; child; child = child->nextSibling)
        if (dynamic_cast<TGui_Menu*>(child) && child->visible) return true;
    return false;
}

TGui_MenuBar* TGui_Master::AddMenuBar()
{
    // Repeated calls give the same bar; a new one is made only when there is none or the former
    // one is gone.
    if (TGui_MenuBar* bar = GetMenuBar()) return bar;
    auto* bar = new TGui_MenuBar(this);
    rootMenuBarID = bar->GetID();
    return bar;
}

// Starts a drag at once, without the distance that ProcessMouseMotion demands. dragDropDummyNode
// must already exist, as it is used without a test, and a text too long for its buffer is cut.
void TGui_Master::CreateDummyDragDropNode(int grabX, int grabY, int dummyWidth, int dummyHeight, const char* text)
{
    dragDropGrabX = grabX;
    dragDropGrabY = grabY;
    snprintf(dragDropDummyNode->dragDropText, sizeof dragDropDummyNode->dragDropText, "%s", text ? text : "");
    dragDropDummyNode->width = dummyWidth;
    dragDropDummyNode->height = dummyHeight;
    dragDropNodeID = dragDropDummyNode->GetID();
}

// --- Keys ---

bool TGui_Master::HotKeyMatches(TGui_Node* node, unsigned char key) const
{
    if (!KZMglutWigits_KeysMatch(key, node->hotKey)) return false;
    if (node->hotKeyAnyModifiers) return true;
    // The modifiers must match exactly: a key wanting ctrl (2) does not fire with ctrl and shift
    // held (3). With hotKeyIgnoreShift the shift bit is taken from both sides, so 3 becomes 2 and
    // it fires.
    int held = modifiers, wanted = node->hotKeyModifiers;
    if (node->hotKeyIgnoreShift) {
        held &= ~TGui_ShiftMask;
        wanted &= ~TGui_ShiftMask;
    }
    return held == wanted;
}

// One node of the hot-key search: the node itself, then (with `recurse`)
// its pop-up menu's items and its children.
bool TGui_Master::ProcessHotKeyNode(unsigned char key, TGui_Node* node, bool recurse)
{
    bool eligible = node->visible && node->IsEnabled() && node->hotKey != 0;
    // The search also descends into hidden nodes, so a bounded node has to check its ancestors
    // itself. Controls and unbounded nodes are exempt and can fire under a hidden ancestor.
    if (eligible && !node->isControl && node->boundedByParent) {
        for (TGui_Node* p = node->parent; p; p = p->parent)
            if (!p->visible) eligible = false;
    }
    auto* button = dynamic_cast<TGui_Button*>(node);
    if (eligible && HotKeyMatches(node, key)) {
        // A button with a pop-up menu opens it instead of being clicked. If that menu belongs to a
        // parent menu that is hidden, the key does nothing here and the menu's items are not
        // searched.
        if (TGui_Menu* popup = button ? button->GetPopupMenu() : nullptr) {
            TGui_Menu* parentMenu = GetThingyFromID<TGui_Menu>(popup->parentMenuID);
            if (parentMenu && !parentMenu->visible) return false;
            button->DoPopupMenu();
        } else {
            // There is no pointer position for a key, so the coordinates lie outside the node.
            node->OnClick(-1, -1);
        }
        node->Flash(false);
        return true;
    }
    // A disabled node shuts off its whole subtree, a hidden one does not. The pop-up's items are
    // tried before the children.
    if (recurse && node->IsEnabled()) {
        if (TGui_Menu* popup = button ? button->GetPopupMenu() : nullptr)
            if (ProcessHotKey(key, popup->firstChild, true)) return true;
        if (ProcessHotKey(key, node->firstChild, true)) return true;
    }
    return false;
}

// The first match in list order wins. Nothing fires while a node holds the mouse or an edit field
// has the focus, so typing a letter there cannot trigger a hot key.
bool TGui_Master::ProcessHotKey(unsigned char key, TGui_Node* list, bool recurse)
{
    if (GetOnMouseDownNode()) return false;
    if (dynamic_cast<TGui_EditField*>(GetActiveNode())) return false;
    for (TGui_Node* node = list; node; node = node->nextSibling)
        if (ProcessHotKeyNode(key, node, recurse)) return true;
    return false;
}

// Offers the key in a fixed order: Esc handling, the focused node, the menu bar's own items, open
// menus, the active window, the whole menu bar, and last the root's direct children. The result is
// true in any case; handled only decides whether to redraw.
bool TGui_Master::ProcessKey(unsigned char key, int px, int py, int modifierMask)
{
    bool handled = false;
    try {
        UpdateModifiers(modifierMask);
        lastMouseX = px;
        lastMouseY = py;
        // Esc is not used up here: the focused node and the hot keys still get it.
        if (key == 27) {
            if (hintNode && hintNode->visible) {
                // The hint goes first; a second Esc closes the menus.
                handled = true;
                if (hintNode->floating) hintNode->Hide();
            } else {
                ConsiderClickedItemWithRespectToMenus(nullptr);
                handled = true;
            }
        }
        bool consumed = false;
        if (TGui_Node* active = GetActiveNode()) {
            if (active->OnKeyPress(key)) consumed = handled = true;
        }
        bool fired = false;
        if (TGui_MenuBar* bar = GetMenuBar()) {
            // These tests repeat those of ProcessHotKey, because ProcessHotKeyNode is called
            // directly and makes none itself. The menu bar's items are tried even if the focused
            // node consumed the key.
            if (!GetOnMouseDownNode() && !dynamic_cast<TGui_EditField*>(GetActiveNode())) {
                for (TGui_Node* item = bar->firstChild; item && !fired; item = item->nextSibling)
                    fired = ProcessHotKeyNode(key, item, false);
            }
        }
        if (fired) handled = true;
        if (!fired && !consumed) {
            bool menuOpen = false;
            // Walks from the last child back, as later siblings win the hit test, so the topmost
            // menu gets the key first.
            TGui_Node* last = firstChild;
            while (last && last->nextSibling) last = last->nextSibling;
            for (TGui_Node* child = last; child && !fired; child = child->previousSibling) {
                auto* menu = dynamic_cast<TGui_Menu*>(child);
                if (!menu || !menu->visible || TGui_ScrolledOut(menu)) continue;
                menuOpen = true;
                fired = ProcessHotKey(key, menu->firstChild, true);
            }
            // One open menu is enough to keep the key from the window, the rest of the menu bar
            // and the root's children, even if no item in it matched.
            if (!menuOpen && !fired) {
                if (TGui_Window* window = GetActiveWindow()) fired = ProcessHotKey(key, window->firstChild, true);
                if (!fired)
                    if (TGui_MenuBar* bar = GetMenuBar()) fired = ProcessHotKey(key, bar->firstChild, true);
                // The root's children are not searched deeper, so keys inside inactive windows
                // stay silent, and a shown modal window rules this step out.
                if (!fired && !GetModalWindow()) fired = ProcessHotKey(key, firstChild, false);
            }
            if (fired) handled = true;
        }
        if (handled) PostRedisplay();
    }
    catch (const std::bad_alloc&) {
        ProcessException("Bad memory allocation", "TGui_Master::ProcessKey()");
    }
    catch (const std::exception& error) {
        ProcessException(error.what(), "TGui_Master::ProcessKey()");
    }
    catch (...) {
        ProcessException("Unknown exception, probably and access violation", "TGui_Master::ProcessKey()");
    }
    return true;
}

bool TGui_Master::ProcessSpecialHotKeyNode(int key, TGui_Node* node, bool recurse)
{
    // The modifiers must be equal; the exceptions that HotKeyMatches allows do not apply to
    // special keys.
    if (node->specialHotKey != 0 && node->specialHotKey == key && modifiers == node->hotKeyModifiers) {
        node->OnClick(-1, -1);
        return true;
    }
    return recurse && ProcessSpecialHotKey(key, node->firstChild, true);
}

bool TGui_Master::ProcessSpecialHotKey(int key, TGui_Node* list, bool recurse)
{
    // Made at each level, since the descent from a node comes back through this method.
    if (GetOnMouseDownNode()) return false;
    for (TGui_Node* node = list; node; node = node->nextSibling)
        if (ProcessSpecialHotKeyNode(key, node, recurse)) return true;
    return false;
}

bool TGui_Master::ProcessSpecialKey(int key, int, int, int modifierMask)
{
    try {
        UpdateModifiers(modifierMask);
        bool used = false;
        TGui_Node* active = GetActiveNode();
        // Here the focused node must be enabled to get the key; if it uses it, no hot key is
        // tried.
        if (active && active->IsEnabled()) used = active->OnSpecialKeyPress(key);
        if (!used) {
            // A window's search covers that window's subtree, not the
            // top-level nodes that happen to follow it.
            if (TGui_Window* modal = GetModalWindow()) {
                // A modal window confines the search to itself. The node search is entered
                // directly, so the test for a held mouse has to be made here.
                used = !GetOnMouseDownNode() && ProcessSpecialHotKeyNode(key, modal, true);
            } else {
                // The root's direct children come first, without descending, and then the active
                // window with its whole subtree.
                used = ProcessSpecialHotKey(key, firstChild, false);
                TGui_Window* window = GetActiveWindow();
                if (!used && window && !GetOnMouseDownNode()) used = ProcessSpecialHotKeyNode(key, window, true);
            }
        }
        PostRedisplay();
        return used;
    }
    catch (const std::bad_alloc&) {
        ProcessException("Bad memory allocation", "TGui_Master::ProcessSpecialKey()");
    }
    catch (const std::exception& error) {
        ProcessException(error.what(), "TGui_Master::ProcessSpecialKey()");
    }
    catch (...) {
        ProcessException("Unknown exception, probably and access violation", "TGui_Master::ProcessSpecialKey()");
    }
    return false;
}
