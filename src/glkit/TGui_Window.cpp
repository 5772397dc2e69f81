/*
 * Runs a window's life: building its bar, laying it out, showing, hiding and placing it. Dragging
 * is settled in UpdateSize, which reads how far the title bar and the resize handle have strayed
 * from their places, turns that into a new position or size, and puts both back. The bar then
 * takes its width and name from the window in its second pass. Active window, focus and the modal
 * list live in the root, so Show, ShowModal and Hide must keep them in step with the window's own
 * flags.
 */
#include "glkit/TGui_Window.h"

#include <algorithm>

#include "core/gl/TVX_GL_Texture.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_Hooks.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Theme.h"

TGui_Window::TGui_Window(TGui_Node* parentNode) : TGui_Node(parentNode)
{
    titleBar = new TGui_TitleBar(nullptr);
    titleBar->width = width;
    LinkControl(titleBar);
    dropShadow = true;
    draggable = false;
    showName = false;
    keepOriginInsideParent = true;
    // An id that no longer names a texture becomes 0, which leaves the plain button with its
    // cross.
    if (TGui_Master* master = GetMaster())
        if (master->closeButtonGraphicID != 0)
            titleBar->closeButton->graphicID =
                GetThingyFromID<TVX_GL_Texture>(master->closeButtonGraphicID) ? master->closeButtonGraphicID : 0;
}

TGui_Window::~TGui_Window()
{
    // The root's modal list must not keep a pointer to a deleted window.
    if (TGui_Master* master = GetMaster()) master->RemoveModalWindow(this);
}

void TGui_Window::UpdateSize()
{
    TGui_Node::UpdateSize();
    if (autoSize) {
        if (titleBar)
            width = std::max(width, titleBar->GetStringWidth(titleBar->GetName()) + titleBar->closeButton->width +
                                        2 * (marginX + bevelWidth));
        else width = std::max(width, 2 * (marginX + bevelWidth));
    }
    width = std::max(width, minWidth);
    height = std::max(height, minHeight);
    // The bar's resting place is above the window's origin, overlapping it by one pixel: height 20
    // gives -19.
    const int T = titleBar ? 1 - titleBar->height : 0;
    if (resizeHandle) {
        resizeHandle->UpdateSize();
        // The handle's far corner is the requested size: a handle 20 wide dragged to x 280 asks
        // for width 300. This overrides the autoSize result above.
        int proposedWidth = resizeHandle->x > 0 ? resizeHandle->x + resizeHandle->width : resizeHandle->width;
        int proposedHeight = resizeHandle->y > 0 ? resizeHandle->y + resizeHandle->height : resizeHandle->height;
        proposedWidth = std::max(proposedWidth, minWidth);
        proposedHeight = std::max(proposedHeight, minHeight);
        if (proposedWidth != width || proposedHeight != height) {
            if (TGui_Master* master = GetMaster()) {
                proposedWidth = std::min(proposedWidth, master->width - absoluteX);
                proposedHeight = std::min(proposedHeight, master->height - absoluteY);
            }
            width = proposedWidth;
            height = proposedHeight;
            if (titleBar) titleBar->width = width;
        }
        resizeHandle->x = width - resizeHandle->width;
        resizeHandle->y = height - resizeHandle->height;
    }
    // A dragged bar passes its offset to the window and returns to rest: at (5, -16) with T -19,
    // the window moves by 5 and 3. The limits keep the bar's top inside the parent and 10 pixels
    // of the window within its left and right edges.
    if (titleBar && (titleBar->x != 0 || titleBar->y != T)) {
        x += titleBar->x;
        y += titleBar->y - T;
        y = std::max(y, -T);
        if (parent) y = std::min(y, parent->height);
        x = std::max(x, 10 - width);
        if (parent) x = std::min(x, parent->width - 10);
        titleBar->x = 0;
        titleBar->y = T;
    }
    if (keepOriginInsideParent && parent) {
        x = std::min(x, parent->width);
        y = std::min(y, parent->height);
    }
}

void TGui_Window::Show()
{
    visible = true;
    Pop();
    modal = false;
    if (TGui_Master* master = GetMaster()) master->SetActiveWindow(this);
}

void TGui_Window::ShowModal()
{
    if (TGui_IsFullWindowMode()) return;
    if (TGui_Master* master = GetMaster()) master->AddModalWindow(this);
    Pop();
    Show();
    // Set last, because Show clears the flag.
    modal = true;
}

void TGui_Window::Execute()
{
    // Centre needs the final width and height, so the layout comes first.
    UpdateSize();
    if (TGui_Master* master = GetMaster()) master->SetActiveNode(FindNextNonPassiveNode(firstChild));
    Centre();
    Pop();
    ShowModal();
}

void TGui_Window::Hide()
{
    if (TGui_Master* master = GetMaster()) {
        // Every listing goes, whatever the modal flag says now: a window that
        // stayed listed would keep other windows from rising for good.
        master->RemoveModalWindow(this);
        // The window has already left the modal list, so it cannot be chosen again although it is
        // still marked visible.
        if (master->GetActiveWindow() == this) master->SetActiveWindow(master->GetFirstShownModalWindow());
        // Keys must not keep going to a node nobody can see.
        TGui_Node* active = master->GetActiveNode();
        if (active && IsNodeInTree(this, active, true)) master->SetActiveNode(nullptr);
    }
    visible = false;
    modal = false;
}

void TGui_Window::Centre()
{
    TGui_Master* master = GetMaster();
    if (!master) return;
    x = std::max(0, (master->width - width) / 2);
    // The bar stands above the origin, so y is at least its height; otherwise a tall window would
    // push its bar off the top.
    if (titleBar) y = std::max(titleBar->height, (master->height - height - titleBar->height) / 2);
    else y = std::max(0, (master->height - height) / 2);
}

void TGui_Window::CentreIfNotPositioned()
{
    // Later calls leave the window where the user has moved it. Calling Centre directly does not
    // set this flag.
    if (centredOnce) return;
    Centre();
    centredOnce = true;
}

// Unlike Centre it lays out first and has no lower limit: a window 1000 wide in a root of 800 gets
// x -100.
void TGui_Window::CentreToWindow()
{
    TGui_Master* master = GetMaster();
    if (!master) return;
    UpdateSize();
    x = (master->width - width) / 2;
    y = (master->height - height) / 2;
}

void TGui_Window::SetSize(int newWidth, int newHeight)
{
    width = newWidth;
    height = newHeight;
    // Without this the next UpdateSize would read the old size back from the handle.
    if (resizeHandle) ResetResizeHandle();
}

void TGui_Window::MakeResizeable()
{
    if (resizeHandle) return;
    resizeHandle = new TGui_Node(nullptr);
    resizeHandle->draggable = true;
    resizeHandle->width = 20;
    resizeHandle->height = 20;
    resizeHandle->SetName("///", true);
    LinkControl(resizeHandle);
    resizeHandle->x = width - 20;
    resizeHandle->y = height - 20;
    if (titleBar) titleBar->width = width;
}

void TGui_Window::MakeNonResizeable()
{
    // Deletion is only requested here; dropping the pointer at once stops the layout from using
    // the handle and lets MakeResizeable build a new one.
    if (resizeHandle) resizeHandle->pendingDeletion = true;
    resizeHandle = nullptr;
}

void TGui_Window::ResetResizeHandle()
{
    if (!resizeHandle) return;
    resizeHandle->x = width - resizeHandle->width;
    resizeHandle->y = height - resizeHandle->height;
    if (titleBar) titleBar->width = width;
}

// --- Title bar ---

TGui_TitleBar::TGui_TitleBar(TGui_Node* parentNode) : TGui_Node(parentNode)
{
    textAlignment = 1;
    boundedByParent = false;
    height = 20;
    draggable = true;
    textShadow = false;
    backgroundColor[0] = backgroundColor[1] = backgroundColor[2] = 0.4f;
    std::copy(KZMglutWigits_DefaultTextColorOnLightBackground, KZMglutWigits_DefaultTextColorOnLightBackground + 3,
              textColor);
    closeButton = new TGui_CloseButton(this);
    // A plain close button (no picture) shows a cross.
    closeButton->SetName("X", true);
}

void TGui_TitleBar::OnMouse(int button, int state, int px, int py)
{
    TGui_Node::OnMouse(button, state, px, py);
    if (parent) parent->Pop();
}

void TGui_TitleBar::Hide()
{
    if (parent) parent->Hide();
    else TGui_Node::Hide();
}

void TGui_TitleBar::UpdateSize_SecondPass()
{
    if (!parent) return;
    width = parent->width;
    closeButton->x = width - closeButton->width - 1 - bevelWidth;
    closeButton->y = (height - closeButton->height) / 2;
    // TGui_Window::UpdateSize measures this copy of the name, so a new window name counts towards
    // the width only after this pass has run.
    SetName(parent->GetName(), true);
}

void TGui_TitleBar::Draw()
{
    // The flame ends where the title's text does.
    DrawBarFace(KZMglut_FireTheme ? static_cast<float>(GetStringWidth(GetName())) : 0.0f);
}
