// The widget root: construction, the list of roots, the layout passes, the
// draw pass, idle processing and hints. Input routing is TGui_MasterInput.cpp.
#include "glkit/TGui_Master.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "core/KZMErrors.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_Texture.h"
#include "glkit/TGui_Font.h"
#include "glkit/TGui_HintNode.h"
#include "glkit/TGui_Hooks.h"
#include "glkit/TGui_Menu.h"
#include "glkit/TGui_Painter.h"
#include "glkit/TGui_Window.h"

// Null until the first root is built and again after Gui_CleanMasterList, so code that may run
// outside that span tests it first.
KZMList<TGui_Master*>* MasterList = nullptr;

void InitializeMasterListIfNecessary()
{
    if (!MasterList) MasterList = new KZMList<TGui_Master*>();
}

void Gui_CleanMasterList()
{
    delete MasterList;
    // Cleared so that a root destroyed later skips the list and a root built later creates a new
    // one.
    MasterList = nullptr;
}

void KZMglutWigits_Cleanup() { Gui_CleanMasterList(); }
void KZMglutWigits_Initialize(char*) {}

void KZMglutWigits_PushToGarbage(TGui_Node* node)
{
    // Only marks the node, so a handler can discard the node it is running in. The deletion itself
    // happens in UpdateSizeAll during a later layout.
    if (node) node->pendingDeletion = true;
}

TGui_Master::TGui_Master(TGui_Node* parentNode) : TGui_Node(parentNode)
{
    // Flash times and the idle interval are compared with this timer, so it has to run before the
    // first frame.
    timer.Start();
    InitializeMasterListIfNecessary();
    MasterList->Append(this);
    dragDropDummyNode = std::make_unique<TGui_Node>(nullptr);
    passive = true;
    skipDraw = false;
    showName = false;
    // The box is a child of the root and hintNode only refers to it, so the destructor clears the
    // pointer without deleting. With stayOnTop set, each layout raises the box again while it is
    // visible.
    hintNode = new TGui_HintNode(this);
    hintNode->dimWithWindows = false;
    hintNode->showName = false;
    hintNode->stayOnTop = true;
    hintNode->Hide();
    hintNode->backgroundColor[0] = 1;
    hintNode->backgroundColor[1] = 1;
    hintNode->backgroundColor[2] = 0.7f;
    hintNode->marginX = 2;
    hintNode->marginY = 2;
    hintNode->autoSize = true;
    hintNode->autoPositionChildren = true;
    hintNode->ignoreMouse = true;
    TGui_Node::SetName("Master", false);
}

TGui_Master::~TGui_Master()
{
    if (MasterList) {
        // Counting down keeps the remaining indexes valid when an entry is removed.
        for (int i = MasterList->Count() - 1; i >= 0; --i)
            if ((*MasterList)[i] == this) MasterList->RemoveAt(i);
    }
    dragDropDummyNode.reset();
    hintNode = nullptr;
}

// --- Accessors ---

TGui_Node* TGui_Master::GetActiveNode() const { return GetThingyFromID<TGui_Node>(activeNodeID); }
// Nodes are remembered by id and not by pointer, so one deleted between two events is found as
// null instead of leaving a dangling pointer. Id 0 stands for none.
TGui_Node* TGui_Master::GetMouseOverNode() const { return GetThingyFromID<TGui_Node>(mouseOverNodeID); }
TGui_Node* TGui_Master::GetOnMouseDownNode() const { return GetThingyFromID<TGui_Node>(mouseDownNodeID); }
TGui_Node* TGui_Master::GetOnMouseUpNode() const { return GetThingyFromID<TGui_Node>(mouseUpNodeID); }
TGui_Window* TGui_Master::GetActiveWindow() const { return GetThingyFromID<TGui_Window>(activeWindowID); }
TGui_MenuBar* TGui_Master::GetMenuBar() const { return GetThingyFromID<TGui_MenuBar>(rootMenuBarID); }

TGui_Node* TGui_Master::GetDragDropNode() const
{
    if (dragDropNodeID == 0) return nullptr;
    if (dragDropDummyNode && dragDropNodeID == dragDropDummyNode->GetID()) return dragDropDummyNode.get();
    return GetThingyFromID<TGui_Node>(dragDropNodeID);
}

TGui_Node* TGui_Master::SetMouseOverNode(TGui_Node* node)
{
    mouseOverNodeID = node ? node->GetID() : 0;
    return node;
}

TGui_Node* TGui_Master::SetOnMouseDownNode(TGui_Node* node)
{
    mouseDownNodeID = node ? node->GetID() : 0;
    return node;
}

TGui_Node* TGui_Master::SetOnMouseUpNode(TGui_Node* node)
{
    mouseUpNodeID = node ? node->GetID() : 0;
    return node;
}

TGui_Window* TGui_Master::SetActiveWindow(TGui_Window* window)
{
    activeWindowID = window ? window->GetID() : 0;
    return window;
}

void TGui_Master::SetDragDropNode(TGui_Node* node) { dragDropNodeID = node ? node->GetID() : 0; }

void TGui_Master::TraverseTree(TGui_Node* list)
{
    for (TGui_Node* node = list; node; node = node->nextSibling) TraverseTree(node->firstChild);
}

void TGui_Master::ExitRequested() { OS.Exit(0); }

void TGui_Master::UpdateModifiers(int mask)
{
    altHeld = (mask & TGui_AltMask) != 0;
    ctrlHeld = (mask & TGui_CtrlMask) != 0;
    shiftHeld = (mask & TGui_ShiftMask) != 0;
    modifiers = mask;
}

// --- Modal windows ---

void TGui_Master::AddModalWindow(TGui_Window* window)
{
    if (!window) return;
    // Removing first keeps a window in the list once, and adding it again moves it to the front.
    // The list therefore runs from the newest modal window to the oldest.
    RemoveModalWindow(window);
    modalWindowIDs.insert(modalWindowIDs.begin(), window->GetID());
}

void TGui_Master::RemoveModalWindow(TGui_Window* window)
{
    if (!window) return;
    const uint32_t id = window->GetID();
    modalWindowIDs.erase(std::remove(modalWindowIDs.begin(), modalWindowIDs.end(), id), modalWindowIDs.end());
}

bool TGui_Master::IsModalWindow(const TGui_Window* window) const
{
    return window && std::find(modalWindowIDs.begin(), modalWindowIDs.end(), window->GetID()) != modalWindowIDs.end();
}

TGui_Window* TGui_Master::GetFirstShownModalWindow() const
{
    // The newest shown window wins. Ids of deleted windows, windows of another root and windows
    // hidden by themselves or through an ancestor are passed over.
    for (uint32_t id : modalWindowIDs) {
        auto* window = GetThingyFromID<TGui_Window>(id);
        if (window && window->GetMaster() == this && window->IsVisibleRecursive(window)) return window;
    }
    return nullptr;
}

TGui_Window* TGui_Master::GetModalWindow() const
{
    // Looks only at the active window and its modal flag, not at the modal list, so a modal window
    // that is shown but not active gives null here while GetFirstShownModalWindow can still find
    // it.
    TGui_Window* window = GetActiveWindow();
    if (!window || !window->modal || window->GetMaster() != this) return nullptr;
    // A window hidden with an ancestor cannot be reached: it must not mask.
    return window->IsVisibleRecursive(window) ? window : nullptr;
}

// --- Layout ---

void TGui_Master::UpdateSizeAll(TGui_Node* list, int depth)
{
    if (!list) return;

    // Garbage and stacking, up to the node that was last when the pass began.
    TGui_Node* last = list;
    while (last->nextSibling) last = last->nextSibling;
    // Read before the loop, because the loop may delete the node that list points to.
    TGui_Node* owner = list->parent;
    const bool controls = list->isControl;
    const bool modalShown = AnyModalWindowShown();
    for (TGui_Node* node = list; node;) {
        // The successor is fetched before the node can be deleted or moved in the list. Stopping
        // at the old last node keeps raised nodes from being visited again without end.
        TGui_Node* next = node == last ? nullptr : node->nextSibling;
        if (node->pendingDeletion) {
            node->Unlink();
            node->Empty();
            delete node;
        } else if (node->visible && node->stayOnTop) {
            auto* window = dynamic_cast<TGui_Window*>(node);
            // While a modal window is shown, other stay-on-top windows are not raised, so they do
            // not climb over it. Nodes that are not windows, such as the hint box, still are.
            if (!(modalShown && window && !IsModalWindow(window))) node->Pop();
        }
        node = next;
    }
    // Deleting and raising may have changed the head of the list, so it is read again from the
    // owner.
    TGui_Node* first = owner ? (controls ? owner->firstControl : owner->firstChild) : list;
    if (owner == nullptr && list->pendingDeletion) return;
    for (TGui_Node* node = first; node; node = node->nextSibling) {
        // Children and controls are sized before their parent, so a node's UpdateSize can build on
        // their new sizes. The obscured mark is cleared here and set anew by CheckObscuredWindows
        // in the same frame.
        if (node->CanDrawChildren()) UpdateSizeAll(node->firstChild, depth + 1);
        UpdateSizeAll(node->firstControl, depth + 1);
        node->obscured = false;
        node->UpdateSize();
        auto* window = dynamic_cast<TGui_Window*>(node);
        if (!window) continue;
        bool changed = false;
        auto limit = [&changed](int& value, int bound) {
            if (value > bound) {
                value = bound;
                changed = true;
            }
        };
        if (window->keepInsideMaster) {
            limit(window->width, width - 20);
            // In a root of 800 by 600, a window with a visible title bar 24 high is held to 780 by
            // 556.
            int title = window->titleBar && window->titleBar->visible ? window->titleBar->height : 0;
            limit(window->height, height - 20 - title);
        }
        limit(window->x, width - 20);
        limit(window->y, height - 20);
        // Keeps at least 20 pixels within reach at the left and top: a window 200 wide at x = -190
        // ends at 10, so it is moved to -180 and ends at 20. The limits above do the same for the
        // right and bottom edges.
        if (window->x + window->width <= 19) {
            window->x = 20 - window->width;
            changed = true;
        }
        if (window->y + window->height <= 19) {
            window->y = 20 - window->height;
            changed = true;
        }
        if (changed) {
            if (window->resizeHandle) {
                // The handle and the title bar were placed for the size before the limits, so they
                // are moved to the new edges, and the window's own layout runs a second time with
                // the final values.
                window->resizeHandle->x = window->width - window->resizeHandle->width;
                window->resizeHandle->y = window->height - window->resizeHandle->height;
                if (window->titleBar) window->titleBar->width = window->width;
            }
            window->UpdateSize();
        }
    }
}

void TGui_Master::UpdateSize_SecondPass_All(TGui_Node* list, int depth)
{
    if (depth == 0) {
        // Windows deleted without being hidden leave the modal list here,
        // after the first pass deleted what was marked.
        modalWindowIDs.erase(std::remove_if(modalWindowIDs.begin(), modalWindowIDs.end(),
                                            [](uint32_t id) { return !GetThingyFromID<TGui_Window>(id); }),
                             modalWindowIDs.end());
    }
    for (TGui_Node* node = list; node; node = node->nextSibling) {
        // Here a node goes before its children, the reverse of the first pass, so sizes settled by
        // a parent can be used further down.
        node->UpdateSize_SecondPass();
        if (node->CanDrawChildren()) UpdateSize_SecondPass_All(node->firstChild, depth + 1);
        UpdateSize_SecondPass_All(node->firstControl, depth + 1);
    }
}

void TGui_Master::UpdatePositionAll(TGui_Node* list, int depth, int originX, int originY)
{
    for (TGui_Node* node = list; node; node = node->nextSibling) {
        node->absoluteX = originX + node->x;
        node->absoluteY = originY + node->y;
        // Children move with the node's scroll offset and controls do not. For a node at absolute
        // y 100 with scrollY -40, a child at y 50 lands at 110, while a control at y 0 stays at
        // 100.
        UpdatePositionAll(node->firstChild, depth + 1, node->absoluteX + node->scrollX,
                          node->absoluteY + node->scrollY);
        UpdatePositionAll(node->firstControl, depth + 1, node->absoluteX, node->absoluteY);
    }
}

void TGui_Master::UpdateContents(TGui_Node* list)
{
    for (TGui_Node* node = list; node; node = node->nextSibling) {
        // There is no test for visibility, so hidden nodes refresh their contents as well.
        // Positions are already computed in this frame, so a node moved here gets its new absolute
        // position in the next one.
        node->OnUpdateContents();
        UpdateContents(node->firstControl);
        UpdateContents(node->firstChild);
    }
}

bool TGui_Master::IsNodeObscured(TGui_Node* a, TGui_Node* b)
{
    // True if b lies entirely within a, shared edges included: a spanning 0 to 100 covers b
    // spanning 20 to 100, but not 20 to 101. The stacking order is not looked at, so the caller
    // must know that a is above b.
    return b->absoluteX >= a->absoluteX && b->absoluteX + b->width <= a->absoluteX + a->width &&
           b->absoluteY >= a->absoluteY && b->absoluteY + b->height <= a->absoluteY + a->height;
}

void TGui_Master::CheckObscuredWindows()
{
    for (TGui_Node* top = firstChild; top; top = top->nextSibling) {
        if (!top->visible || TGui_ScrolledOut(top)) continue;
        // Later siblings are drawn over earlier ones, so only the nodes before top can be hidden
        // by it. The test needs absolute positions and therefore follows UpdatePositionAll.
        for (TGui_Node* below = firstChild; below && below != top; below = below->nextSibling)
            if (below->visible && IsNodeObscured(top, below)) below->obscured = true;
    }
}

void TGui_Master::RecursivelyTestObstructions(TGui_Node* a, TGui_Node* list)
{
    for (TGui_Node* node = list; node; node = node->nextSibling) {
        // Nested children are tested too, even if their parent is not covered. Node a must not be
        // in the list, since a rectangle covers itself.
        if (IsNodeObscured(a, node)) node->obscured = true;
        RecursivelyTestObstructions(a, node->firstChild);
    }
}

void TGui_Master::TestDrawObscured(TGui_Node* list)
{
    for (TGui_Node* node = list; node; node = node->nextSibling) {
        if (!node->visible || TGui_ScrolledOut(node)) continue;
        if (node->obscured) {
            node->SetupToDraw(false);
            // Fills covered nodes with solid red, which makes visible what RecursivelyDraw leaves
            // out.
            TGui_GetPainter().Color(1, 0, 0, 1);
            node->DrawRectangle(0, 0, node->width, node->height, false, nullptr);
        }
        TestDrawObscured(node->firstChild);
    }
}

void TGui_Master::RecursivelyDraw(TGui_Node* list, bool controls)
{
    for (TGui_Node* node = list; node; node = node->nextSibling) {
        if (!node->visible || TGui_ScrolledOut(node)) continue;
        bool outside = false;
        if (!controls && node->parent) {
            TGui_Node* p = node->parent;
            // A node that lies beyond its parent's rectangle after scrolling is not drawn. In a
            // parent 200 wide, a child at 210 is skipped, while one at exactly 200 still counts as
            // inside.
            int sx = node->x + p->scrollX, sy = node->y + p->scrollY;
            outside = sx > p->width || sx + node->width < 0 || sy > p->height || sy + node->height < 0;
        }
        if (!outside && !node->obscured && !node->skipDraw) {
            if (node->dropShadow) {
                // The shadow reaches beyond the node, so it is drawn unclipped and before the
                // node, which then covers the inner part.
                node->SetupToDraw(false);
                node->DrawShadow();
            }
            const bool clip = node->DoDrawBounded();
            node->SetupToDraw(clip);
            // Compared with the geometry of the last drawing, so OnReshape runs before the node is
            // drawn at a new place or size.
            if (node->x != node->lastDrawnX || node->y != node->lastDrawnY || node->width != node->lastDrawnWidth ||
                node->height != node->lastDrawnHeight)
                node->OnReshape();
            if (node->CanCallOnDraw()) node->OnDraw();
            else node->Draw();
            const float now = static_cast<float>(timer.Read());
            // The second condition draws a flash at least once, even if its time ran out before
            // this frame. The latest end time is kept so that ProcessIdle can ask for the frame
            // that removes the flash.
            if ((node->flashStart > 1 && node->flashStart + node->flashDuration > now) || !node->flashShown) {
                node->DrawFlash();
                flashEndTime = std::max(flashEndTime, node->flashStart + node->flashDuration);
            }
            if (node->mouseOver && node->highlightOnHover) node->DrawHighlight();
            node->AfterDraw();
            if (node == GetActiveNode() && !hideActiveOutline && node->parent) {
                // The outline lies on the parent, clipped like the node.
                TGui_Node* p = node->parent;
                int savedX = p->absoluteX, savedY = p->absoluteY;
                p->SetupToDraw(clip);
                // Drawing is now set up for the parent, so the origin is shifted back to the node:
                // for a node at absolute x 150 in a parent at 100, by 50.
                TGui_GetPainter().Translate(static_cast<float>(node->absoluteX - savedX),
                                            static_cast<float>(node->absoluteY - savedY), 0);
                node->DrawStippledOutline();
            }
        }
        if (node->CanDrawChildren() && !node->obscured) RecursivelyDraw(node->firstChild, controls);
        // Controls come after the children and so lie over them. The flag is handed down, so the
        // test against the parent's rectangle stays off for everything below a control.
        RecursivelyDraw(node->firstControl, true);
    }
}

void TGui_Master::Draw()
{
    // A texture is drawn like that of any other node. Otherwise the whole frame is cleared, which
    // works because the root is drawn before its descendants.
    if (GetTexture()) {
        TGui_Node::Draw();
        return;
    }
    float color[3];
    GetDisplayColor(color, backgroundColor, false);
    TGui_GetPainter().Clear(color[0], color[1], color[2]);
}

void TGui_Master::Redisplay(bool swap)
{
    // A hidden root skips the layout too, so nodes marked for deletion in it wait until it is
    // shown again.
    if (!visible) return;
    try {
        TGui_Painter& painter = TGui_GetPainter();
        painter.BeginFrame();
        // The order matters: sizes must be settled before absolute positions, positions before the
        // test for covered windows, and its marks before drawing.
        UpdateSizeAll(this, 0);
        UpdateSize_SecondPass_All(this, 0);
        UpdatePositionAll(this, 0, 0, 0);
        UpdateContents(this);
        CheckObscuredWindows();
        RecursivelyDraw(this, false);
        if (TGui_Node* dragged = GetDragDropNode()) {
            // Subtracting the grab offset keeps the grabbed point under the mouse: with the mouse
            // at 300 and a grab 12 pixels inside the node, the outline starts at 288.
            SetupToDrawAt(dragDropX - dragDropGrabX, dragDropY - dragDropGrabY);
            // The outline needs a parent to draw: the dummy node borrows the root.
            TGui_Node* savedParent = dragged->parent;
            if (!savedParent) dragged->parent = this;
            dragged->DrawStippledOutline();
            dragged->parent = savedParent;
        }
        if (swap && TGui_CanSwapBuffers()) TGui_SwapBuffers();
        else painter.Flush();
    } catch (const std::bad_alloc&) {
        // This handler stands first because bad_alloc is itself a std::exception and would
        // otherwise be caught by the general one.
        KZMFatalError("%s %s", "Bad memory allocation", "TGui_Master::Refresh()");
    } catch (const std::exception& error) {
        // The message is data, never a format.
        KZMFatalError("%s %s", error.what(), "TGui_Master::Refresh()");
    } catch (...) {
        KZMFatalError("%s %s", "Unknown exception, probably and access violation", "TGui_Master::Refresh()");
    }
}

void TGui_Master::Reshape(int newWidth, int newHeight)
{
    x = 0;
    y = 0;
    width = newWidth;
    height = newHeight;
    // Nothing is laid out here; the requested frame does that with the new size.
    KZMglut_glFont_RebindTexture();
    TGui_PostRedisplay();
}

// --- Idle ---

void TGui_Master::ProcessIdle()
{
    const float now = static_cast<float>(timer.Read());
    // Limits how often idle work runs: after a pass at 1.00, a call at 1.01 returns at once and
    // one at 1.03 goes on.
    if (!(now > lastIdleTime && now - lastIdleTime > 0.02f)) return;
    // Asks for one more frame once the last flash is over, so that it disappears. The reset to 0
    // keeps this from repeating on each pass.
    if (flashEndTime > 1 && now > flashEndTime) {
        flashEndTime = 0;
        PostRedisplay();
    }
    lastIdleTime = now;
    ProcessIdleRecurse(this);
}

void TGui_Master::ProcessIdleRecurse(TGui_Node* list)
{
    for (TGui_Node* node = list; node; node = node->nextSibling) {
        // The node is used again after OnIdle to reach its children and its successor, so a
        // handler must not delete it directly but mark it with KZMglutWigits_PushToGarbage.
        node->OnIdle();
        ProcessIdleRecurse(node->firstChild);
    }
}

// --- Hints ---

void TGui_Master::PrintHint(TGui_Node* node, const char* text)
{
    if (hintEvent) {
        // With a hint event set, the hint goes to the event queue and the built-in box stays
        // untouched. A copy is sent because the queue takes ownership, while hintEvent remains the
        // template for the next hint. The node is not passed along.
        auto copy = std::make_unique<KZMEvent>(hintEvent.get());
        copy->AssignStringParameter(text, 0);
        KZMEvents_PushEvent(std::move(copy));
        return;
    }
    if (hintNode) hintNode->PrintHint(node, text);
}

void TGui_Master::PrintHintParam(TGui_Node* node, const char* format, ...)
{
    // Longer hints are cut to 4999 characters and a terminator. Text that may contain percent
    // signs has to be passed as an argument to "%s", not as the format.
    char text[5000] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    PrintHint(node, text);
}
