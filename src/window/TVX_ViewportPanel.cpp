#include "window/TVX_ViewportPanel.h"

#include <GL/gl.h>

#include "core/KZMEvent.h"
#include "core/KZMglut.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "glkit/TGui_Hooks.h"
#include "glkit/TGui_ListBox.h"
#include "glkit/TGui_Master.h"
#include "render/raster/TVX_Viewport.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_WX_GL_Canvas.h"
#include "window/TVX_WindowServices.h"
#include "window/TVX_WindowWrapper.h"

namespace {

constexpr int kCommandMouseWheel = 7017;
constexpr int kCommandDropOnViewport = 13008;
constexpr int kCommandFlashLock = 7016;
constexpr int kTextViewportHint = 888;
constexpr int kTextViewportLocked = 1461;

// The checkerboard and dotted line of selections and guides.
void SetStipplesToDefault()
{
    GLubyte pattern[128];
    for (int row = 0; row < 32; ++row)
        for (int i = 0; i < 4; ++i) pattern[row * 4 + i] = row % 2 == 0 ? 0x55 : 0xAA;
    if (KZMGL_HasCurrentContext()) {
        glPolygonStipple(pattern);
        glLineStipple(1, 0xAAAA);
    }
}

// Calls `deliver` with the primary position, then its mirrored repeats:
// (-fx, fy) for mirror X, (fx, -fy) for mirror Y, (-fx, -fy) for both, each
// with the tool's last pointer set to the mirrored value and restored after.
template <class Deliver>
void DeliverMirrored(TVX_HostTool* tool, float fx, float fy, bool setMirrorFlag, Deliver deliver)
{
    float sx = 0, sy = 0;
    tool->GetLastPointer(sx, sy);
    if (setMirrorFlag) IsMirrorStroke = true;
    const bool mirrorX = TVX_Tools().CanMirrorX();
    const bool mirrorY = TVX_Tools().CanMirrorY();
    if (mirrorX) {
        tool->SetLastPointer(-sx, sy);
        deliver(-fx, fy);
    }
    if (mirrorY) {
        tool->SetLastPointer(sx, -sy);
        deliver(fx, -fy);
    }
    if (mirrorX && mirrorY) {
        tool->SetLastPointer(-sx, -sy);
        deliver(-fx, -fy);
    }
    tool->SetLastPointer(sx, sy);
}

}  // namespace

TVX_ViewportPanel::TVX_ViewportPanel(TGui_Node* parentNode) : TGui_Node(parentNode)
{
    SetHint("%s", Lang.GetText(kTextViewportHint));
    backgroundColor[0] = backgroundColor[1] = backgroundColor[2] = 0;
    mouseWheelEvent = std::make_unique<KZMEvent>(0u, kCommandMouseWheel);
    mouseWheelEvent->SetOwner(this);
    dragDropEvent = std::make_unique<KZMEvent>(0u, kCommandDropOnViewport);
    dragDropEvent->SetOwner(this);
    TGui_Node::SetName("ViewportPanel", false);
    SetStipplesToDefault();
}

TVX_Viewport* TVX_ViewportPanel::GetViewport() const
{
    return viewportID ? GetThingyFromID<TVX_Viewport>(viewportID) : nullptr;
}

bool TVX_ViewportPanel::Get_fx_and_fy(int px, int py, float& fx, float& fy) const
{
    TVX_Viewport* viewport = GetViewport();
    if (!viewport) return false;
    viewport->Get_fx_and_fy(px, py, fx, fy);
    return true;
}

bool TVX_ViewportPanel::LockedForInput(TVX_Viewport* viewport) const
{
    TVX_HostTool* tool = TVX_Tools().CurrentTool();
    if (tool && tool->IgnoreLockedViewportStatus()) return false;
    return viewport->IsLocked();
}

bool TVX_ViewportPanel::MirroringApplies(unsigned flags) const
{
    const bool canMirror = TVX_Tools().CanMirrorX() || TVX_Tools().CanMirrorY();
    return canMirror && (flags & (TVX_ToolFlag_Mirrors | TVX_ToolFlag_NoMirroredRepeat)) == TVX_ToolFlag_Mirrors;
}

void TVX_ViewportPanel::OnMouse(int button, int state, int px, int py)
{
    TGui_Node::OnMouse(button, state, px, py);
    TVX_Viewport* viewport = GetViewport();
    if (!viewport || LockedForInput(viewport)) return;
    const bool leftPress = button == TGui_LeftButton && state == TGui_ButtonDown;
    if (button == TGui_LeftButton && state == TGui_ButtonUp && makeCurrentClick) {
        makeCurrentClick = false;
        return;
    }
    if (leftPress && viewport != TVX_Viewports().CurrentViewport()) {
        auto event = std::make_unique<KZMEvent>(0u, TVX_Command_MakeViewportCurrent);
        event->SetOwner(this);
        KZMEvents_PushEvent(std::move(event));
        makeCurrentClick = true;
        return;
    }
    makeCurrentClick = false;
    float fx = 0, fy = 0;
    viewport->Get_fx_and_fy(px, py, fx, fy);
    if (state == TGui_ButtonUp)
        if (TVX_HostTool* tool = TVX_Tools().CurrentTool()) tool->PreProcess_fx_fy(fx, fy);
    TVX_Viewports().SetLastPointer(fx, fy);
    if (leftPress) KZMProcessEventNow(nullptr, GetID(), TVX_Command_MakeViewportCurrent);

    TKZMPolyMesh* mesh = TVX_CurrentMesh();
    TVX_HostTool* tool = TVX_Tools().CurrentTool();
    if (!tool) return;
    const unsigned flags = tool->GetFlags();
    if (((flags & TVX_ToolFlag_NeedsMesh) && !mesh) || !(flags & TVX_ToolFlag_ViewportInput)) return;
    if (state == TGui_ButtonUp) {
        TGui_Master* master = GetMaster();
        if (!master || master->GetOnMouseDownNode() != this) {
            tool->SetCancel(true);
            return;
        }
    } else {
        pressX = px;
        pressY = py;
        tool->SetLastPointer(fx, fy);
    }
    const bool mirror = MirroringApplies(flags);
    if (state == TGui_ButtonDown) tool->BeforeUse();
    IsMirrorStroke = false;
    tool->OnMouse(mesh, viewport, button, state, fx, fy);
    if (mirror)
        DeliverMirrored(tool, fx, fy, true,
                        [&](float mx, float my) { tool->OnMouse(mesh, viewport, button, state, mx, my); });
    if (state == TGui_ButtonUp) tool->AfterUse();
}

void TVX_ViewportPanel::OnMotion(int px, int py)
{
    TGui_Node::OnMotion(px, py);
    if (makeCurrentClick) return;
    if (TVX_MainWindow* main = TVX_GetMainWindow(); main && main->lockIconNode) main->lockIconNode->Hide();
    TVX_Viewport* viewport = GetViewport();
    if (!viewport || LockedForInput(viewport)) return;
    float fx = 0, fy = 0;
    viewport->Get_fx_and_fy(px, py, fx, fy);
    TVX_HostTool* tool = TVX_Tools().CurrentTool();
    if (tool) tool->PreProcess_fx_fy(fx, fy);
    TVX_Viewports().SetLastPointer(fx, fy);
    TKZMPolyMesh* mesh = TVX_CurrentMesh();
    if (!mesh || !tool) return;
    const unsigned flags = tool->GetFlags();
    if (!(flags & TVX_ToolFlag_ViewportInput)) return;
    if (!(flags & TVX_ToolFlag_DragLeavesPanel)) {
        TGui_Master* master = GetMaster();
        if (!master || master->GetMouseOverNode() != this) return;
    }
    const bool mirror = MirroringApplies(flags);
    if (TVX_GetButtonOnMouseDown() != TVX_Canvas_LeftButton) return;
    tool->OnMotion(mesh, viewport, fx, fy);
    if (mirror)
        DeliverMirrored(tool, fx, fy, false, [&](float mx, float my) { tool->OnMotion(mesh, viewport, mx, my); });
    tool->SetLastPointer(fx, fy);
}

void TVX_ViewportPanel::OnPassive(int px, int py)
{
    TGui_Node::OnPassive(px, py);
    TVX_Viewport* viewport = GetViewport();
    if (!viewport) return;
    float fx = 0, fy = 0;
    viewport->Get_fx_and_fy(px, py, fx, fy);
    TVX_Viewports().SetLastPointer(fx, fy);
    TVX_Viewports().SetMouseOver(viewport, px, py);
    TVX_HostTool* tool = TVX_Tools().CurrentTool();
    if (tool && tool->DrawsOwnMouseCursor()) {
        TVX_WindowWrapper_HideCursor();
        TGui_PostRedisplay();
    }
}

bool TVX_ViewportPanel::OnDoubleClick(int px, int py)
{
    TGui_Node::OnDoubleClick(px, py);
    TVX_Viewport* viewport = GetViewport();
    if (!viewport) return false;
    if (viewport->IsLocked()) {
        auto event = std::make_unique<KZMEvent>(0u, kCommandFlashLock);
        event->SetOwner(viewport);
        KZMEvents_PushEvent(std::move(event));
        OS.WarningMessageNoRepeat(Lang.GetText(kTextViewportLocked), viewport->GetName());
        return false;
    }
    if (viewport->IsRenderedImageDisplayed()) Invalidate();
    KZMProcessEventNow(nullptr, GetID(), TVX_Command_MakeViewportCurrent);
    TKZMPolyMesh* mesh = TVX_CurrentMesh();
    TVX_HostTool* tool = TVX_Tools().CurrentTool();
    if (!mesh || !tool || !(tool->GetFlags() & TVX_ToolFlag_ViewportInput)) return false;
    float fx = 0, fy = 0;
    viewport->Get_fx_and_fy(px, py, fx, fy);
    tool->OnDoubleClick(mesh, viewport, fx, fy);
    return true;
}

void TVX_ViewportPanel::OnEnter(int px, int py)
{
    TGui_Node::OnEnter(px, py);
    if (!GetViewport()) return;
    TVX_HostTool* tool = TVX_Tools().CurrentTool();
    if (tool && tool->DrawsOwnMouseCursor())
        TVX_WindowWrapper_HideCursor();
    else
        TVX_WindowWrapper_ShowCursor();
}

void TVX_ViewportPanel::OnExit(int px, int py, TGui_Node* entered)
{
    TGui_Node::OnExit(px, py, entered);
    TVX_WindowWrapper_ShowCursor();
}

void TVX_ViewportPanel::OnReshape()
{
    TGui_Node::OnReshape();
    if (TVX_Viewport* viewport = GetViewport()) TVX_Viewports().OnSingleViewportChanged(viewport);
}

void TVX_ViewportPanel::OnUpdateContents()
{
    if (!GetViewport()) return;
    if (topBar) topBar->width = width;
}

void TVX_ViewportPanel::Draw()
{
    TVX_Viewport* viewport = GetViewport();
    if (!viewport) return;
    TVX_Viewports().DrawViewport(viewport);
    SetupToDraw(true);
    DrawBevel(0, 0, width, height, false, bevelWidth);
}

void TVX_ViewportPanel::Invalidate()
{
    if (TVX_Viewport* viewport = GetViewport()) viewport->SetRenderedSceneStatus(2);
}

void TVX_ViewportPanel::CreateButtons()
{
    Empty();
    topBar = AddNode("", width, 20);
    topBar->passThrough = true;
    topBar->bevelWidth = 0;
    topBar->drawSurface = false;
    topBar->showName = false;
    // The orientation menu of the OpenGL front end; the toolkit overlays carry
    // the controls the user operates, so it stays hidden.
    orientationDropDown = new TGui_DropDownBox(topBar);
    orientationDropDown->width = 110;
    orientationDropDown->height = 16;
    orientationDropDown->SetPosition(0, 0);
    orientationDropDown->Hide();
}
