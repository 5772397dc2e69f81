/*
 * Implements the base node of the widget tree: linking, lookup, layout, events and colours. A node
 * owns two sibling lists, ordinary children and controls such as scroll bars, and its destructor
 * deletes both. UpdateSize works out sizes and scroll offsets in parent coordinates,
 * UpdateAbsolutePosition then turns them into root coordinates, and the hit test and the events
 * read those. Input handlers either queue a copy of the node's event or call its callback at once.
 * Questions about the mouse, modifier keys or active window go up the parent chain to the master
 * and get a neutral answer when the tree has none.
 */
#include "glkit/TGui_Node.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/gl/TVX_GL_Texture.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_CollapsiblePanel.h"
#include "glkit/TGui_EditField.h"
#include "glkit/TGui_Font.h"
#include "glkit/TGui_Gauge.h"
#include "glkit/TGui_Hooks.h"
#include "glkit/TGui_ListBox.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Menu.h"
#include "glkit/TGui_Painter.h"
#include "glkit/TGui_Text.h"
#include "glkit/TGui_Theme.h"
#include "glkit/TGui_Window.h"

namespace {

void CopyColor(float* out, const float* in)
{
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
}

// Fires a callback slot: the node becomes the dispatcher, then the callback.
void CallAtOnce(KZMEvent* event, TGui_Node* node)
{
    // Nothing is queued or copied here: the callback works on the node's own event and sees the
    // fields the caller has just filled in.
    if (!event) return;
    event->SetDispatcher(node);
    if (KZMEventFunc callback = event->GetCallBack()) callback(event);
}

// Textures are held by id, so a deleted one is simply not found. The id is a reference and is set
// to 0 then, which spares later calls the lookup.
TVX_GL_Texture* ResolveTexture(uint32_t& id)
{
    if (id == 0) return nullptr;
    auto* texture = GetThingyFromID<TVX_GL_Texture>(id);
    if (!texture) {
        id = 0;
        return nullptr;
    }
    texture->used = true;
    return texture;
}

}  // namespace

// The vertical scroll test of the layout and hit test: a bounded child whose
// rectangle, moved by its parent's scroll offset, lies above or below the parent.
bool TGui_ScrolledOut(const TGui_Node* node)
{
    // For a parent 100 high scrolled by -30, a child at y 5 with height 20 has its top at -25 and
    // its bottom at -5, so it is out. Merely touching an edge still counts as in.
    if (node->isControl || !node->boundedByParent || !node->parent) return false;
    int top = node->y + node->parent->scrollY;
    return top + node->height < 0 || top > node->parent->height;
}

TGui_Node::TGui_Node(TGui_Node* parentNode)
{
    RegisterForLookup();
    CopyColor(textColor, KZMglutWigits_DefaultTextColor);
    CopyColor(disabledTextColor, KZMglutWigits_DefaultDisabledTextColor);
    CopyColor(backgroundColor, KZMglutWigits_DefaultBackgroundColor);
    CopyColor(backgroundColorB, KZMglutWigits_DefaultBackgroundColorB);
    TGui_Node::SetName("", true);
    // From here the parent owns the node and deletes it. A node made without a parent belongs to
    // its creator until it is linked.
    if (parentNode) parentNode->LinkChild(this);
}

TGui_Node::~TGui_Node()
{
    // The event records go first; then controls and children. The node is
    // not unlinked: it dies with its parent's list or after Unlink.
    liveFloatEvent.reset();
    liveBoolEvent.reset();
    liveIntEvent.reset();
    changeEvent.reset();
    clickEvent.reset();
    drawEvent.reset();
    rightClickEvent.reset();
    doubleClickEvent.reset();
    mouseEvent.reset();
    mouseWheelEvent.reset();
    motionEvent.reset();
    passiveMotionEvent.reset();
    reshapeEvent.reset();
    dragDropEvent.reset();
    keyPressEvent.reset();
    // The next pointer is read before the delete, since the control takes its links with it.
    for (TGui_Node* control = firstControl; control;) {
        TGui_Node* next = control->nextSibling;
        delete control;
        control = next;
    }
    firstControl = nullptr;
    // The scroll bars were in the control list just deleted, so these pointers must not outlive
    // it.
    verticalScrollBar = nullptr;
    horizontalScrollBar = nullptr;
    Empty();
}

// --- Tree ---

void TGui_Node::Detach(TGui_Node* node)
{
    // Without a previous sibling the node may be the head of its parent's list, and then the head
    // pointer has to move on. isControl tells which of the two lists that is.
    if (node->previousSibling) {
        node->previousSibling->nextSibling = node->nextSibling;
    } else if (node->parent) {
        if (node->isControl) {
            if (node->parent->firstControl == node) node->parent->firstControl = node->nextSibling;
        } else if (node->parent->firstChild == node) {
            node->parent->firstChild = node->nextSibling;
        }
    }
    if (node->nextSibling) node->nextSibling->previousSibling = node->previousSibling;
    // Clearing the links lets the node be linked elsewhere at once. isControl is kept, and Pop and
    // Push rely on the node returning to the same kind of list.
    node->nextSibling = nullptr;
    node->previousSibling = nullptr;
    node->parent = nullptr;
}

namespace {

// Puts the node last by walking the whole list. It does not detach the node or set isControl, so
// callers must have done both.
void Append(TGui_Node*& first, TGui_Node* node, TGui_Node* parent)
{
    node->parent = parent;
    node->nextSibling = nullptr;
    if (!first) {
        first = node;
        node->previousSibling = nullptr;
        return;
    }
    TGui_Node* last = first;
    while (last->nextSibling) last = last->nextSibling;
    last->nextSibling = node;
    node->previousSibling = last;
}

void Prepend(TGui_Node*& first, TGui_Node* node, TGui_Node* parent)
{
    node->parent = parent;
    node->previousSibling = nullptr;
    node->nextSibling = first;
    if (first) first->previousSibling = node;
    first = node;
}

}  // namespace

// Moves the node to the end of the child list, taking it out of its old place first. The node must
// not be this one or an ancestor of it, or the tree would become a loop.
void TGui_Node::LinkChild(TGui_Node* node)
{
    if (!node) return;
    Detach(node);
    node->isControl = false;
    Append(firstChild, node, this);
}

void TGui_Node::LinkChildFirst(TGui_Node* node)
{
    if (!node) return;
    Detach(node);
    node->isControl = false;
    Prepend(firstChild, node, this);
}

void TGui_Node::LinkNext(TGui_Node* node)
{
    if (!node || node == this) return;
    // Detaching comes before nextSibling is read: if the node already follows this one, detaching
    // it changes that very pointer.
    Detach(node);
    node->isControl = isControl;
    node->parent = parent;
    node->previousSibling = this;
    node->nextSibling = nextSibling;
    if (nextSibling) nextSibling->previousSibling = node;
    // The node goes in behind an existing one, so the parent's head pointer needs no change.
    nextSibling = node;
}

void TGui_Node::LinkControl(TGui_Node* node)
{
    if (!node) return;
    Detach(node);
    node->isControl = true;
    Append(firstControl, node, this);
}

// Extends a list that has no parent. Unlike the other link methods it does not detach, so the node
// must be free when it is passed in.
void TGui_Node::LinkSibling(TGui_Node* node)
{
    if (!node) return;
    TGui_Node* last = this;
    while (last->nextSibling) last = last->nextSibling;
    last->nextSibling = node;
    node->previousSibling = last;
    node->parent = nullptr;
}

// Nobody in the tree owns the node afterwards; the caller has to link it again or delete it.
void TGui_Node::Unlink() { Detach(this); }

void TGui_Node::Pop()
{
    // The owner has to be kept, as Detach clears the parent.
    TGui_Node* owner = parent;
    if (!owner) return;
    bool control = isControl;
    Detach(this);
    // Last in the list means found last by GetNodeFromPoint, which lets later matches replace
    // earlier ones.
    Append(control ? owner->firstControl : owner->firstChild, this, owner);
}

// The counterpart of Pop: the node goes first in its list, so overlapping siblings win the hit
// test over it.
void TGui_Node::Push()
{
    TGui_Node* owner = parent;
    if (!owner) return;
    bool control = isControl;
    Detach(this);
    Prepend(control ? owner->firstControl : owner->firstChild, this, owner);
}

void TGui_Node::InsertBefore(TGui_Node* node, bool asControl)
{
    if (!node || node == this) return;
    // As in LinkNext, detaching comes first because the node may be this one's previous sibling
    // already.
    Detach(node);
    node->parent = parent;
    node->isControl = isControl;
    node->nextSibling = this;
    node->previousSibling = previousSibling;
    if (previousSibling) previousSibling->nextSibling = node;
    else if (parent) {
        // Inserting before the head of a list makes the node the new head. asControl must name the
        // list this node is in, or the head pointer stays where it was.
        if (asControl && parent->firstControl == this) parent->firstControl = node;
        else if (!asControl && parent->firstChild == this) parent->firstChild = node;
    }
    previousSibling = node;
}

void TGui_Node::Empty()
{
    for (TGui_Node* child = firstChild; child;) {
        // A child does not unlink itself when it dies, so the next pointer is saved first and the
        // list head is cleared after the loop.
        TGui_Node* next = child->nextSibling;
        delete child;
        child = next;
    }
    firstChild = nullptr;
}

void TGui_Node::TestAllAtoms(TGui_Node* list)
{
    for (TGui_Node* node = list; node; node = node->nextSibling) {
        TestAllAtoms(node->firstChild);
        TestAllAtoms(node->firstControl);
    }
}

// Deletes nothing: it appends the nodes of the list and of their child lists to out, parents
// before their children. Controls are not collected.
void EmptyRecurse(TGui_Node* list, KZMList<TGui_Node*>* out)
{
    for (TGui_Node* node = list; node; node = node->nextSibling) {
        out->Append(node);
        EmptyRecurse(node->firstChild, out);
    }
}

void BringNodeToTopAndFront(TGui_Node* node)
{
    if (!node || !node->parent) return;
    TGui_Node* top = node->GetTop();
    // The node becomes the last ordinary child of the root. Its x and y are left as they are and
    // count from the root from now on.
    top->LinkChild(node);
}

// --- Builders ---

TGui_Node* TGui_Node::AddNode(const char* name, int w, int h)
{
    auto* node = new TGui_Node(this);
    if (name) node->SetName(name, true);
    // The size is set after the name, because naming with update runs UpdateSize, which can
    // replace width and height. The constructor has linked the node already, so the caller gets a
    // pointer it does not own.
    node->width = w;
    node->height = h;
    return node;
}

TGui_Window* TGui_Node::AddWindow(const char* name, int w, int h)
{
    auto* window = new TGui_Window(this);
    if (name) window->SetName(name, true);
    window->width = w;
    window->height = h;
    return window;
}

TGui_Button* TGui_Node::AddButton(const char* name, int bx, int by, const char* hint)
{
    auto* button = new TGui_Button(this);
    if (name) button->SetName(name, true);
    if (hint) button->SetHint("%s", hint);
    // Mode 0 is a plain push button; AddOnOffButton uses mode 1 for one that toggles.
    button->buttonMode = 0;
    button->x = bx;
    button->y = by;
    button->UpdateSize();
    return button;
}

TGui_Button* TGui_Node::AddOnOffButton(const char* name, int bx, int by)
{
    auto* button = new TGui_Button(this);
    if (name) button->SetName(name, true);
    button->buttonMode = 1;
    button->x = bx;
    button->y = by;
    return button;
}

TGui_Button* TGui_Node::AddMenuButton(TGui_Menu* menu, const char* name, int bx, int by, const char* hint)
{
    auto* button = new TGui_Button(this);
    if (name) button->SetName(name, true);
    button->buttonMode = 0;
    button->x = bx;
    button->y = by;
    // Zero stands for no menu, which is also what a null argument gives.
    button->popupMenuID = menu ? menu->GetID() : 0;
    if (hint) button->SetHint("%s", hint);
    button->bevelWidth = 1;
    button->drawSurface = false;
    // Together with the bevel of 1 this gives a flat button whose edge shows on hover or while
    // pressed, as ShouldDrawBevel decides.
    button->flatUntilHover = true;
    return button;
}

TGui_CheckBox* TGui_Node::AddCheckBox(const char* name, int bx, int by, const char* hint)
{
    auto* box = new TGui_CheckBox(this);
    if (name) box->SetName(name, true);
    if (hint) box->SetHint("%s", hint);
    box->x = bx;
    box->y = by;
    return box;
}

TGui_RadioGroup* TGui_Node::AddRadioGroup(int* value)
{
    auto* group = new TGui_RadioGroup(this);
    group->SetLiveIndex(value);
    return group;
}

TGui_Text* TGui_Node::AddText(const char* name, int tx, int ty, const char* hint)
{
    auto* text = new TGui_Text(this);
    text->x = tx;
    text->y = ty;
    text->SetName(name ? name : "", true);
    if (hint) text->SetHint("%s", hint);
    return text;
}

TGui_EditText* TGui_Node::AddEditText(const char* name, int valueType)
{
    auto* edit = new TGui_EditText(this);
    edit->SetName(name ? name : "", true);
    edit->field->valueType = valueType;
    // Places the caret behind the last character: a text of "12.5" gives 4.
    edit->field->caret = static_cast<int>(strlen(edit->field->GetText()));
    edit->field->UpdateText(false);
    edit->UpdateSize();
    return edit;
}

TGui_Separator* TGui_Node::AddSeparator(const char* name, int sx, int sy)
{
    auto* separator = new TGui_Separator(this);
    // The name is stored without an update, so no layout runs for it here.
    if (name) separator->SetName(name, false);
    separator->x = sx;
    separator->y = sy;
    return separator;
}

TGui_Gauge* TGui_Node::AddGauge(const char* name, const char* hint, float minimum, float maximum)
{
    auto* gauge = new TGui_Gauge(this);
    if (name) gauge->SetName(name, true);
    if (hint) gauge->SetHint("%s", hint);
    // The range the caller asks for, both ends.
    gauge->minimum = minimum;
    gauge->maximum = maximum;
    return gauge;
}

TGui_HueGauge* TGui_Node::AddHueGauge(const char* name, const char* hint)
{
    auto* gauge = new TGui_HueGauge(this);
    if (name) gauge->SetName(name, true);
    if (hint) gauge->SetHint("%s", hint);
    return gauge;
}

TGui_Menu* TGui_Node::AddMenu() { return new TGui_Menu(this); }
TGui_CollapsiblePanel* TGui_Node::AddCollapsiblePanel() { return new TGui_CollapsiblePanel(this); }
TGui_ListBox* TGui_Node::AddListBox() { return new TGui_ListBox(this); }
TGui_ScrollBar* TGui_Node::AddScrollBar() { return new TGui_ScrollBar(this); }

// --- Scroll bars ---

void TGui_Node::CreateVerticalScrollBar()
{
    if (verticalScrollBar) return;
    // Made without a parent on purpose: the constructor would link the bar as an ordinary child,
    // and it would then be laid out and measured as content. LinkControl puts it in the control
    // list instead.
    auto* bar = new TGui_ScrollBar(nullptr);
    bar->orientation = 1;
    bar->width = bar->thickness;
    LinkControl(bar);
    verticalScrollBar = bar;
}

void TGui_Node::CreateHorizontalScrollBar()
{
    if (horizontalScrollBar) return;
    auto* bar = new TGui_ScrollBar(nullptr);
    bar->orientation = 0;
    bar->height = 16;
    LinkControl(bar);
    horizontalScrollBar = bar;
}

void TGui_Node::DestroyVerticalScrollBar()
{
    // The bar is only marked and stays in the control list, so this can be called while the bar is
    // still in use. Clearing the pointer takes it out of the layout at once.
    if (verticalScrollBar) verticalScrollBar->pendingDeletion = true;
    verticalScrollBar = nullptr;
}

void TGui_Node::DestroyHorizontalScrollBar()
{
    if (horizontalScrollBar) horizontalScrollBar->pendingDeletion = true;
    horizontalScrollBar = nullptr;
}

// --- Queries ---

TGui_Node* TGui_Node::GetTop()
{
    TGui_Node* node = this;
    while (node->parent) node = node->parent;
    return node;
}

// Null when the topmost node is not a master, as in a tree that has not been linked to a root or
// has been unlinked from it. Callers have to check.
TGui_Master* TGui_Node::GetMaster() { return dynamic_cast<TGui_Master*>(GetTop()); }

const TGui_Master* TGui_Node::GetMaster() const { return const_cast<TGui_Node*>(this)->GetMaster(); }

// The search begins with the node itself, so a window is its own parent window.
TGui_Window* GetParentWindow(TGui_Node* node)
{
    for (; node; node = node->parent)
        if (auto* window = dynamic_cast<TGui_Window*>(node)) return window;
    return nullptr;
}

TGui_Node* TGui_Node::GetNodeAffectedByMouse()
{
    TGui_Node* node = this;
    while (node->passThrough && node->parent) node = node->parent;
    return node;
}

// With firstOnly just the first node of the list is searched, with all that lies below it. The
// flag is not passed down, since it concerns the siblings at the top level only.
bool TGui_Node::IsNodeInTree(TGui_Node* list, TGui_Node* node, bool firstOnly)
{
    for (TGui_Node* current = list; current; current = current->nextSibling) {
        if (current == node) return true;
        if (IsNodeInTree(current->firstChild, node, false)) return true;
        if (IsNodeInTree(current->firstControl, node, false)) return true;
        if (firstOnly) break;
    }
    return false;
}

bool IsNodeInTreeAndNotHidden(TGui_Node* list, TGui_Node* node)
{
    for (TGui_Node* current = list; current; current = current->nextSibling) {
        // A hidden node ends the search of its whole branch, even if the nodes below it are marked
        // visible.
        if (!current->visible) continue;
        if (current == node) return true;
        if (IsNodeInTreeAndNotHidden(current->firstChild, node)) return true;
        if (IsNodeInTreeAndNotHidden(current->firstControl, node)) return true;
    }
    return false;
}

// Later matches overwrite earlier ones, so children win over parents, controls over children and
// later siblings over earlier ones. Without a hit, found is left alone and the caller must have
// set it to null.
void TGui_Node::GetNodeFromPoint(TGui_Node* list, int px, int py, TGui_Node** found)
{
    for (TGui_Node* node = list; node; node = node->nextSibling) {
        if (!node->visible) continue;
        // Both bounds are exclusive: a node at 10 with width 20 is hit from 11 to 29. Its children
        // are tested even when the node itself is missed.
        if (node->absoluteX < px && px < node->absoluteX + node->width && node->absoluteY < py &&
            py < node->absoluteY + node->height)
            *found = node;
        GetNodeFromPoint(node->firstChild, px, py, found);
        GetNodeFromPoint(node->firstControl, px, py, found);
    }
}

TGui_Node* TGui_Node::FindNextNonPassiveNode(TGui_Node* start)
{
    for (TGui_Node* node = start; node;) {
        // The node the method is called on is skipped, so starting from the active node gives the
        // one after it.
        if (!node->passive && node != this && node->visible) return node;
        if (node->firstChild) node = node->firstChild;
        else if (node->nextSibling) node = node->nextSibling;
        else if (node->parent && !dynamic_cast<TGui_Window*>(node->parent)) node = node->parent->nextSibling;
        else return nullptr;
    }
    return nullptr;
}

TGui_Node* TGui_Node::FindPrevNonPassiveNode(TGui_Node* start)
{
    for (TGui_Node* node = start; node;) {
        if (!node->passive && node != this && node->visible) return node;
        // Mirrors the forward search by going down to the last child first, then to the previous
        // sibling, then to the one before the parent.
        if (node->firstChild) {
            TGui_Node* last = node->firstChild;
            while (last->nextSibling) last = last->nextSibling;
            node = last;
        } else if (node->previousSibling) {
            node = node->previousSibling;
        } else if (node->parent && !dynamic_cast<TGui_Window*>(node->parent)) {
            node = node->parent->previousSibling;
        } else {
            return nullptr;
        }
    }
    return nullptr;
}

bool TGui_Node::IsVisible(bool ignoreScroll)
{
    if (!visible) return false;
    // For these nodes the own flag decides alone, and the ancestors are not asked.
    if (isControl || !boundedByParent || !parent) return true;
    // Only this node's place in its parent is tested for scrolling; IsVisibleRecursive repeats the
    // test at each level.
    if (!ignoreScroll && TGui_ScrolledOut(this)) return false;
    for (TGui_Node* node = parent; node; node = node->parent)
        if (!node->visible) return false;
    return true;
}

bool TGui_Node::IsVisibleRecursive(TGui_Node* node)
{
    for (; node; node = node->parent) {
        if (!node->visible) return false;
        if (TGui_ScrolledOut(node)) return false;
    }
    return true;
}

// A single unbounded node on the way up is enough to lift the bounds for everything below it.
bool TGui_Node::DoDrawBounded() const
{
    for (const TGui_Node* node = this; node; node = node->parent)
        if (!node->boundedByParent) return false;
    return true;
}

bool TGui_Node::DoIgnoreModalStatus() const
{
    for (const TGui_Node* node = this; node; node = node->parent)
        if (node->ignoreModalStatus) return true;
    return false;
}

bool TGui_Node::ShouldDrawBevel(bool pressed) const
{
    if (bevelWidth <= 0) return false;
    // A flat node shows its bevel only under the pointer or while pressed; others with a bevel
    // width above 0 show it all the time.
    if (!flatUntilHover || mouseOver) return true;
    return pressed;
}

int TGui_Node::GetMouseButton() const
{
    const TGui_Master* master = GetMaster();
    // Without a master there is no mouse state, and -1 says so.
    return master ? master->mouseButton : -1;
}

bool TGui_Node::IsAltHeld() const
{
    const TGui_Master* master = GetMaster();
    return master && master->altHeld;
}

bool TGui_Node::IsCtrlHeld() const
{
    const TGui_Master* master = GetMaster();
    return master && master->ctrlHeld;
}

bool TGui_Node::IsShiftHeld() const
{
    const TGui_Master* master = GetMaster();
    return master && master->shiftHeld;
}

int TGui_Node::GetStringWidth(const char* text) const { return KZM_glFontGetStringWidth(text); }

// --- Graphics ---

void TGui_Node::SetGraphic(TVX_GL_Texture* texture) { graphicID = texture ? texture->GetID() : 0; }
void TGui_Node::SetAltGraphic(TVX_GL_Texture* texture) { altGraphicID = texture ? texture->GetID() : 0; }
void TGui_Node::SetHintGraphic(TVX_GL_Texture* texture) { hintGraphicID = texture ? texture->GetID() : 0; }
void TGui_Node::SetTexture(TVX_GL_Texture* texture) { textureID = texture ? texture->GetID() : 0; }
TVX_GL_Texture* TGui_Node::GetGraphic() { return ResolveTexture(graphicID); }
TVX_GL_Texture* TGui_Node::GetAltGraphic() { return ResolveTexture(altGraphicID); }
TVX_GL_Texture* TGui_Node::GetHintGraphic() { return ResolveTexture(hintGraphicID); }
TVX_GL_Texture* TGui_Node::GetTexture() { return ResolveTexture(textureID); }

// --- Enabling ---

bool TGui_Node::IsEnabled() const
{
    for (const TGui_Node* node = this; node; node = node->parent)
        if (!node->TKZMThingy::IsEnabled()) return false;
    return true;
}

void TGui_Node::SetEnabled(bool enabled)
{
    if (enabled) Enable();
    else Disable();
}

// Sets the state of the whole child tree, so a child disabled on its own before is enabled again
// too. Controls are not visited, but IsEnabled still finds a disabled parent above them.
void TGui_Node::Enable()
{
    TKZMThingy::Enable();
    SetEnableRecursive(firstChild, true);
}

void TGui_Node::Disable()
{
    TKZMThingy::Disable();
    SetEnableRecursive(firstChild, false);
}

void TGui_Node::SetEnableRecursive(TGui_Node* list, bool enabled)
{
    for (TGui_Node* node = list; node; node = node->nextSibling) {
        // SetEnabled of a node passes the state on to its own children.
        node->SetEnabled(enabled);
    }
}

// --- Names and hints ---

void TGui_Node::SetName(const char* name, bool update)
{
    AssignName(name ? name : "");
    // A text 40 wide with a margin of 3 gives 46. The width is taken before UpdateSize, so an
    // override of that can use it.
    nameWidth = GetStringWidth(GetName()) + 2 * marginX;
    if (update) UpdateSize();
}

void TGui_Node::SetName(const char* format, ...)
{
    if (!format) return;
    char text[1000] = {};
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The two-argument form with a bool is chosen here, as a variadic match ranks lower, so the
    // call does not recurse. Text beyond 999 characters is cut.
    SetName(text, true);
}

// Turns the first line of a multi-line hint into a bold title; a single line is passed on as it
// is. The out buffer must hold TGui_HintBufferSize bytes, and longer results are cut to that.
void AdjustFormatForNewHintType(const char* in, char* out)
{
    if (!strchr(in, '\n')) {
        snprintf(out, TGui_HintBufferSize, "%s", in);
        return;
    }
    std::vector<std::string> lines;
    std::string line;
    for (const char* p = in;; ++p) {
        // The end of the text closes a line as well, so there is at least one entry and lines[0]
        // exists.
        if (*p == '\n' || *p == 0) {
            lines.push_back(line.substr(0, TGui_HintBufferSize));
            line.clear();
            if (*p == 0) break;
        } else {
            line += *p;
        }
    }
    std::string result = lines[0].rfind("[b]", 0) == 0 ? lines[0] : "[b]" + lines[0] + "[/b]";
    for (size_t i = 1; i < lines.size(); ++i) {
        // Drops one blank line after the title: "Title\n\nBody" becomes "[b]Title[/b]\nBody".
        // Later blank lines are kept.
        if (i == 1 && lines[i].empty()) continue;
        result += "\n" + lines[i];
    }
    snprintf(out, TGui_HintBufferSize, "%s", result.c_str());
}

void TGui_Node::SetHint(const char* format, ...)
{
    // The hint is read from the parent in this case, so a text set here would not be shown.
    if (hintFromParent && parent) return;
    if (!format || !*format) {
        TKZMThingy::SetHint("%s", "");
        return;
    }
    std::vector<char> formatted(TGui_HintBufferSize, 0);
    std::vector<char> adjusted(TGui_HintBufferSize, 0);
    va_list args;
    va_start(args, format);
    vsnprintf(formatted.data(), formatted.size(), format, args);
    va_end(args);
    AdjustFormatForNewHintType(formatted.data(), adjusted.data());
    // The finished text is passed as an argument, since it may contain percent signs that must not
    // be formatted a second time.
    TKZMThingy::SetHint("%s", adjusted.data());
}

const char* TGui_Node::GetHint() const
{
    if (hintFromParent && parent) return parent->GetHint();
    return TKZMThingy::GetHint();
}

// --- Events ---

bool TGui_Node::QueueWithPosition(KZMEvent* event, int px, int py)
{
    if (!event) return false;
    event->SetX(px);
    event->SetY(py);
    event->SetDispatcher(this);
    // The node keeps its own event for the next use and queues a copy. Only the copy gets root
    // coordinates: px 5 in a node at 100 gives 105.
    auto copy = std::make_unique<KZMEvent>(event);
    copy->SetXAbs(px + absoluteX);
    copy->SetYAbs(py + absoluteY);
    KZMEvents_PushEvent(std::move(copy));
    return true;
}

// Closes the open menus first if this is a menu item, then hands its name to nameTarget and queues
// the click event. The result tells whether there was an event to queue.
bool TGui_Node::OnClick(int px, int py)
{
    clickHandled = true;
    if (CloseMenusOnClick() && dynamic_cast<TGui_Menu*>(parent) && strcmp(GetName(), "-") != 0) {
        if (TGui_Master* master = GetMaster()) master->CloseAllMenus();
    }
    if (nameTarget) nameTarget->SetName(GetName(), true);
    return QueueWithPosition(clickEvent.get(), px, py);
}

bool TGui_Node::OnRightClick(int px, int py)
{
    clickHandled = true;
    QueueWithPosition(rightClickEvent.get(), px, py);
    // The result is false even when an event was queued.
    return false;
}

bool TGui_Node::OnDoubleClick(int px, int py)
{
    clickHandled = true;
    QueueWithPosition(doubleClickEvent.get(), px, py);
    return false;
}

void TGui_Node::OnMouse(int button, int state, int px, int py)
{
    if (!mouseEvent) return;
    // Button and state must be set before queueing, because the queued copy takes them from here.
    mouseEvent->SetMouseButton(static_cast<unsigned char>(button));
    mouseEvent->SetMouseState(static_cast<unsigned char>(state));
    QueueWithPosition(mouseEvent.get(), px, py);
}

bool TGui_Node::OnMouseWheel(int direction, int px, int py)
{
    if (mouseWheelEvent) {
        mouseWheelEvent->intParams[0] = direction;
        QueueWithPosition(mouseWheelEvent.get(), px, py);
    }
    // Counts as handled even when no wheel event is set.
    return true;
}

void TGui_Node::DragDropReceive(const char* text, int px, int py)
{
    if (!dragDropEvent) return;
    dragDropEvent->AssignStringParameter(text, 0);
    QueueWithPosition(dragDropEvent.get(), px, py);
}

bool TGui_Node::DragDropGetSendString(char* buffer, int size)
{
    // Without room for the terminator nothing could be written, and the check of buffer[0] below
    // would read outside the buffer.
    if (size < 1) return false;
    snprintf(buffer, static_cast<size_t>(size), "%s", dragDropText);
    // An empty text means there is nothing to drag.
    return buffer[0] != 0;
}

void TGui_Node::OnMotion(int px, int py)
{
    if (!motionEvent) return;
    motionEvent->SetX(px);
    motionEvent->SetY(py);
    if (TGui_Master* master = GetMaster()) {
        // A motion call brings no button with it, so the state last kept by the master is used.
        motionEvent->SetMouseButton(static_cast<unsigned char>(master->mouseButton));
        motionEvent->SetMouseState(static_cast<unsigned char>(master->mouseState));
    }
    // Called directly, so the callback has run by the time this returns, unlike the queued click
    // and mouse events.
    CallAtOnce(motionEvent.get(), this);
}

void TGui_Node::OnPassive(int px, int py)
{
    if (!passiveMotionEvent) return;
    passiveMotionEvent->SetX(px);
    passiveMotionEvent->SetY(py);
    CallAtOnce(passiveMotionEvent.get(), this);
}

void TGui_Node::OnEnter(int, int)
{
    mouseOver = true;
    if (highlightOnHover) PostRedisplay();
}

void TGui_Node::OnExit(int, int, TGui_Node*)
{
    mouseOver = false;
    if (highlightOnHover) PostRedisplay();
}

void TGui_Node::OnDraw()
{
    if (!drawEvent) return;
    // The callback gets root coordinates here, whereas the mouse handlers fill X and Y with node
    // coordinates.
    drawEvent->SetX(absoluteX);
    drawEvent->SetY(absoluteY);
    drawEvent->SetWidth(width);
    drawEvent->SetHeight(height);
    CallAtOnce(drawEvent.get(), this);
}

void TGui_Node::OnReshape()
{
    if (!reshapeEvent || !reshapeEvent->GetCallBack()) return;
    reshapeEvent->SetX(absoluteX);
    reshapeEvent->SetY(absoluteY);
    reshapeEvent->SetWidth(width);
    reshapeEvent->SetHeight(height);
    CallAtOnce(reshapeEvent.get(), this);
}

bool TGui_Node::OnKeyPress(unsigned char) { return false; }
bool TGui_Node::OnSpecialKeyPress(int) { return false; }

void TGui_Node::OnDeactivate()
{
    if (hideOnDeactivate) Hide();
}

// With a callback the change is reported before this returns; without one a copy goes to the queue
// for whoever reads it.
void TGui_Node::OnChange()
{
    if (!changeEvent) return;
    changeEvent->SetDispatcher(this);
    if (KZMEventFunc callback = changeEvent->GetCallBack()) {
        callback(changeEvent.get());
        return;
    }
    KZMEvents_PushEvent(std::make_unique<KZMEvent>(changeEvent.get()));
}

namespace {

// The live-value protocol: mode 1 hands the value to the setting, mode 0
// asks the setting for its value (the default stays when it gives none).
bool LiveCall(KZMEvent* event, TGui_Node* node, int mode)
{
    // Only prepares the event; the caller fills the parameter slot and makes the call. False means
    // there is no setting to talk to.
    if (!event || !event->GetCallBack()) return false;
    event->SetDispatcher(node);
    event->liveAccess = mode;
    return true;
}

}  // namespace

void TGui_Node::SetLiveIntFromEvent(int value)
{
    if (!LiveCall(liveIntEvent.get(), this, 1)) return;
    liveIntEvent->intParams[0] = value;
    liveIntEvent->GetCallBack()(liveIntEvent.get());
}

int TGui_Node::GetLiveIntFromEvent(int defaultValue)
{
    if (!LiveCall(liveIntEvent.get(), this, 0)) return defaultValue;
    // The default goes into the slot first, so a callback that writes nothing hands it back
    // unchanged.
    liveIntEvent->intParams[0] = defaultValue;
    liveIntEvent->GetCallBack()(liveIntEvent.get());
    return liveIntEvent->intParams[0];
}

void TGui_Node::SetLiveBoolFromEvent(bool value)
{
    if (!LiveCall(liveBoolEvent.get(), this, 1)) return;
    liveBoolEvent->intParams[0] = value ? 1 : 0;
    liveBoolEvent->GetCallBack()(liveBoolEvent.get());
}

bool TGui_Node::GetLiveBoolFromEvent(bool defaultValue)
{
    if (!LiveCall(liveBoolEvent.get(), this, 0)) return defaultValue;
    // Booleans travel through the integer slot as 0 or 1, and any other non-zero answer reads as
    // true.
    liveBoolEvent->intParams[0] = defaultValue ? 1 : 0;
    liveBoolEvent->GetCallBack()(liveBoolEvent.get());
    return liveBoolEvent->intParams[0] != 0;
}

void TGui_Node::SetLiveFloatFromEvent(float value)
{
    if (!LiveCall(liveFloatEvent.get(), this, 1)) return;
    liveFloatEvent->floatParams[0] = value;
    liveFloatEvent->GetCallBack()(liveFloatEvent.get());
}

float TGui_Node::GetLiveFloatFromEvent(float defaultValue)
{
    if (!LiveCall(liveFloatEvent.get(), this, 0)) return defaultValue;
    liveFloatEvent->floatParams[0] = defaultValue;
    liveFloatEvent->GetCallBack()(liveFloatEvent.get());
    return liveFloatEvent->floatParams[0];
}

void TGui_Node::MakeActiveNode()
{
    if (TGui_Master* master = GetMaster()) master->SetActiveNode(this);
}

void TGui_Node::Flash(bool outline)
{
    TGui_Master* master = GetMaster();
    if (!master) return;
    flashFlag = outline;
    flashShown = false;
    // Only the start time is noted; a node outside a master has no timer and does not flash.
    flashStart = static_cast<float>(master->timer.Read());
}

void TGui_Node::PostRedisplay() { TGui_PostRedisplay(); }
void TGui_Node::PostQuickRedisplay() { TGui_PostRedisplay(); }

// --- Geometry ---

void TGui_Node::SetPosition(int newX, int newY)
{
    x = newX;
    y = newY;
}

void TGui_Node::SetAbsolutePosition(int newX, int newY)
{
    if (parent) {
        // Turns root coordinates into parent coordinates: with the parent at 100, 130 becomes 30.
        // The parent's absolute position must be up to date.
        newX -= parent->absoluteX;
        newY -= parent->absoluteY;
    }
    SetPosition(newX, newY);
}

void TGui_Node::UpdateAbsolutePosition()
{
    absoluteX = x;
    absoluteY = y;
    // Adds up the whole chain instead of using the parent's absolute values, so the order of
    // updates does not matter. At y 5 in a parent at 40 scrolled by -30 the result is 15. The
    // node's own scroll offset moves only what is inside it.
    for (TGui_Node* node = parent; node; node = node->parent) {
        absoluteX += node->x + node->scrollX;
        absoluteY += node->y + node->scrollY;
    }
}

void TGui_Node::ReshapeIfNecessary()
{
    // Compares with the geometry AfterDraw saved. Without that call after drawing, the same change
    // would be reported again and again.
    if (x != lastDrawnX || y != lastDrawnY || width != lastDrawnWidth || height != lastDrawnHeight) OnReshape();
}

void TGui_Node::AfterDraw()
{
    lastDrawnX = x;
    lastDrawnY = y;
    lastDrawnWidth = width;
    lastDrawnHeight = height;
}

void TGui_Node::DoAutoPositionChildren(bool includeHidden)
{
    const int left = bevelWidth + marginX;
    int top = bevelWidth + 2 * marginY;
    // Leaves a line for the name where it is drawn as a heading above the children.
    if (textAlignment == 3 && showName) top += marginY + textHeight + textRaise;
    for (TGui_Node* child = firstChild; child; child = child->nextSibling) {
        child->x = left;
        child->y = top;
        // A hidden child gets a position but takes no room, so the next one lands on the same y.
        // With a bevel of 1, a marginY of 2 and visible children 20 high, the positions are 5 and
        // 27.
        if (child->visible || includeHidden) top += child->height + marginY;
    }
}

// Measures the visible children as they are, without updating them, so they must have their own
// sizes first. The proposal is used only with autoSize, but the scroll bars are adjusted either
// way.
void TGui_Node::UpdateSize()
{
    if (autoPositionChildren) DoAutoPositionChildren(false);
    int right = 0, bottom = 0;
    for (TGui_Node* child = firstChild; child; child = child->nextSibling) {
        if (!child->visible) continue;
        right = std::max(right, child->x + child->width);
        bottom = std::max(bottom, child->y + child->height);
    }
    int proposedWidth = right + 2 * (bevelWidth + marginX);
    int proposedHeight = bottom + 2 * (bevelWidth + marginY);
    if (showName) {
        proposedWidth = std::max(proposedWidth, GetStringWidth(GetName()));
        proposedHeight = std::max(proposedHeight, textHeight + textRaise);
    }
    if (autoSize) {
        width = proposedWidth;
        height = proposedHeight;
    }
    auto fraction = [](int overflow) {
        // The handle shrinks as more is hidden: an overflow of 100 gives 0.5, 20 is held at 0.9
        // and 1000 at 0.1. Zero is handled apart, which also avoids the division.
        return overflow == 0 ? 1.0f : std::clamp(50.0f / static_cast<float>(overflow), 0.1f, 0.9f);
    };
    if (TGui_ScrollBar* bar = verticalScrollBar) {
        TGui_ScrollBar* other = horizontalScrollBar;
        // Stops short of a visible horizontal bar, so the two do not overlap in the corner.
        bar->height = height - (other && other->visible ? other->height : 0);
        bar->step = static_cast<float>(height / 4);
        bar->x = width - bar->width;
        // The range is the part that does not fit: content down to 500 in a height of 300 gives
        // 200, plus the height of a horizontal bar if there is one.
        int overflow = std::max(0, bottom - height + (other ? other->height : 0));
        bar->maximum = static_cast<float>(overflow);
        bar->handleFraction = fraction(overflow);
        // Scrolling down moves the content up, hence the minus: a bar value of 50 with a base of 0
        // gives -50.
        scrollY = scrollBaseY - static_cast<int>(bar->GetValue());
    }
    if (TGui_ScrollBar* bar = horizontalScrollBar) {
        bar->width = width - (verticalScrollBar ? verticalScrollBar->width : 0);
        bar->step = static_cast<float>(width / 4);
        bar->y = height - bar->height;
        int overflow = std::max(0, right - width);
        bar->maximum = static_cast<float>(overflow);
        bar->handleFraction = fraction(overflow);
        scrollX = -static_cast<int>(bar->GetValue());
    }
}

// Widens the given box and does not reset it, so the caller must seed the four values. The far
// edges are inclusive: x 10 with width 20 reaches 29.
void TGui_Node::GetBounds(TGui_Node* list, int* minX, int* minY, int* maxX, int* maxY, int offsetX, int offsetY)
{
    for (TGui_Node* node = list; node; node = node->nextSibling) {
        if (!node->visible || dynamic_cast<TGui_Separator*>(node)) continue;
        *minX = std::min(*minX, offsetX + node->x);
        *minY = std::min(*minY, offsetY + node->y);
        *maxX = std::max(*maxX, offsetX + node->x + node->width - 1);
        *maxY = std::max(*maxY, offsetY + node->y + node->height - 1);
    }
}

void TGui_Node::GetBoundsRecursively(TGui_Node* list, int* minX, int* minY, int* maxX, int* maxY, int offsetX,
                                     int offsetY)
{
    for (TGui_Node* node = list; node; node = node->nextSibling) {
        if (!node->visible || dynamic_cast<TGui_Separator*>(node)) continue;
        *minX = std::min(*minX, offsetX + node->x);
        *minY = std::min(*minY, offsetY + node->y);
        *maxX = std::max(*maxX, offsetX + node->x + node->width - 1);
        *maxY = std::max(*maxY, offsetY + node->y + node->height - 1);
        // The offsets grow by the node's position on the way down, so the whole box stays in the
        // coordinates of the first list.
        if (node->CanDrawChildren())
            GetBoundsRecursively(node->firstChild, minX, minY, maxX, maxY, offsetX + node->x, offsetY + node->y);
    }
}

// --- Colours ---

void TGui_Node::GetDisplayColor(float* out, const float* in, bool highlighted) const
{
    // Works on a copy, so out and in may be the same array.
    float rgb[3] = {in[0], in[1], in[2]};
    bool brighten = applyBrightness;
    if (!DoIgnoreModalStatus()) {
        bool dims = true;
        for (const TGui_Node* node = this; node; node = node->parent) {
            // One ancestor that opts out is enough to switch dimming or brightness off for the
            // whole branch.
            brighten = brighten && node->applyBrightness;
            dims = dims && node->dimWithWindows;
        }
        const TGui_Master* master = GetMaster();
        TGui_Window* active = master ? master->GetActiveWindow() : nullptr;
        if (dims && active && active->dimOthers) {
            TGui_Window* own = GetParentWindow(const_cast<TGui_Node*>(this));
            // Behind a visible modal window colours drop to 0.7, so 0.5 becomes 0.35. Otherwise
            // inactive windows drop to 0.8 if the master asks for it. A node outside any window
            // has no own window and counts as inactive.
            if (active->modal && active->visible && active != own) {
                for (float& c : rgb) c *= 0.7f;
            } else if (active != own && master->dimInactiveWindows) {
                for (float& c : rgb) c = std::clamp(c * 0.8f, 0.0f, 1.0f);
            }
        }
    }
    if (brighten) {
        // A brightness of 0 gives a factor of 0.75 and 1 gives 1. A highlighted node goes halfway
        // back to 1, so 0.75 becomes 0.875.
        float factor = 0.25f * KZMglutWigits_InterfaceBrightness + 0.75f;
        if (highlighted) factor += (1 - factor) * 0.5f;
        for (float& c : rgb) c = std::clamp(c * factor, 0.0f, 1.0f);
    }
    CopyColor(out, rgb);
}

void TGui_Node::SetColor(const float* rgb, bool highlighted) const
{
    float out[3];
    GetDisplayColor(out, rgb, highlighted);
    TGui_GetPainter().Color(out[0], out[1], out[2], 1.0f);
}

void TGui_Node::SetColor(float r, float g, float b, bool highlighted) const
{
    const float rgb[3] = {r, g, b};
    SetColor(rgb, highlighted);
}

void TGui_Node::SetColorRGBA(const float* rgba, bool highlighted) const
{
    float out[3];
    GetDisplayColor(out, rgba, highlighted);
    // Alpha is passed on unchanged; dimming and brightness touch only the three colour values.
    TGui_GetPainter().Color(out[0], out[1], out[2], rgba[3]);
}

void TGui_Node::SetColorRGBA(float r, float g, float b, float a, bool highlighted) const
{
    const float rgba[4] = {r, g, b, a};
    SetColorRGBA(rgba, highlighted);
}
