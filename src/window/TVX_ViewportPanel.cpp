#include "window/TVX_ViewportPanel.h"

#include <GL/gl.h>

#include <algorithm>
#include <string>

#include "core/KZMEvent.h"
#include "core/KZMglut.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "glkit/TGui_Hooks.h"
#include "glkit/TGui_ListBox.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Painter.h"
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
    DrawGuides();
    SetupToDraw(true);
    DrawBevel(0, 0, width, height, false, bevelWidth);
}

namespace {

// A world point through the viewport's world-to-screen matrix (no division).
void ToScreen(const float* m, const float* p, float out[2])
{
    out[0] = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
    out[1] = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
}

// From here on vertices are the viewport's normalised coordinates: -1..1 on
// both axes, y up.
void NormalisedCoordinates(TGui_Painter& painter)
{
    painter.Ortho(2.0, 2.0, -1.0, 1.0);
    painter.Translate(1.0f, 1.0f, 0.0f);
}

void Line(TGui_Painter& painter, float x0, float y0, float x1, float y1)
{
    painter.Begin(TGui_Primitive::Lines);
    painter.Vertex(x0, y0);
    painter.Vertex(x1, y1);
    painter.End();
}

// The banner texts of the special display modes 1 to 4.
std::string SpecialModeBanner(int mode)
{
    switch (mode) {
    case 1: return std::string(Lang.GetText(1588)) + " - " + Lang.GetText(1660);
    case 2: return std::string(Lang.GetText(1481)) + " - " + Lang.GetText(1487);
    case 3: return std::string(Lang.GetText(1657)) + " - " + Lang.GetText(1659);
    case 4: return Lang.GetText(1717);
    default: return "(unknown)";
    }
}

}  // namespace

void TVX_ViewportPanel::DrawAxisGuides()
{
    TVX_Viewport* viewport = GetViewport();
    if (!viewport) return;
    TGui_Painter& painter = TGui_GetPainter();
    NormalisedCoordinates(painter);
    const float s = 0.1f * viewport->GetZoom();
    const float world[4][3] = {{0, 0, 0}, {s, 0, 0}, {0, s, 0}, {0, 0, s}};
    float screen[4][2];
    for (int i = 0; i < 4; ++i) ToScreen(viewport->CombinedMatrix, world[i], screen[i]);
    // The cross stays on screen; a yellow line leads to the true origin.
    const float anchor[2] = {std::clamp(screen[0][0], -0.9f, 0.85f), std::clamp(screen[0][1], -0.85f, 0.85f)};
    const float shift[2] = {anchor[0] - screen[0][0], anchor[1] - screen[0][1]};
    painter.Enable(TGui_Capability::Blend, false);
    painter.LineWidth(1.0f);
    painter.Color(1, 1, 0, 1);
    Line(painter, anchor[0], anchor[1], screen[0][0], screen[0][1]);
    // The origin as a point 5 pixels across.
    const float halfX = 2.5f / std::max(1, viewport->ViewportWidth) * 2.0f;
    const float halfY = 2.5f / std::max(1, viewport->ViewportHeight) * 2.0f;
    painter.Begin(TGui_Primitive::Quads);
    painter.Vertex(screen[0][0] - halfX, screen[0][1] - halfY);
    painter.Vertex(screen[0][0] + halfX, screen[0][1] - halfY);
    painter.Vertex(screen[0][0] + halfX, screen[0][1] + halfY);
    painter.Vertex(screen[0][0] - halfX, screen[0][1] + halfY);
    painter.End();
    const float colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int axis = 0; axis < 3; ++axis) {
        painter.Color(colours[axis][0], colours[axis][1], colours[axis][2], 1);
        Line(painter, anchor[0], anchor[1], screen[axis + 1][0] + shift[0], screen[axis + 1][1] + shift[1]);
    }
}

void TVX_ViewportPanel::DrawGuides()
{
    TVX_Viewport* viewport = GetViewport();
    if (!viewport) return;
    if (TVX_App().ShowOrigin()) DrawAxisGuides();
    TKZMPolyMesh* mesh = TVX_CurrentMesh();
    if (KZMGL_HasCurrentContext()) glDisable(GL_LIGHTING);
    TGui_Painter& painter = TGui_GetPainter();
    NormalisedCoordinates(painter);

    TVX_HostTools& tools = TVX_Tools();
    TVX_HostTool* tool = tools.CurrentTool();
    bool mirrorX = false, mirrorY = false;
    if (tool && tool->IsNavigator()) {
        mirrorX = tools.MirrorXSetting();
        mirrorY = tools.MirrorYSetting();
    } else if (tool && tool->IsBrush()) {
        mirrorX = tools.CanMirrorX();
        mirrorY = tools.CanMirrorY();
    }

    // The brush outline follows the pointer in the panel it works in.
    TGui_Master* master = GetMaster();
    if (mesh && tool && master && master->dragDropNodeID == 0) {
        bool atWork;
        if (tool->WorksInCurrentViewport())
            atWork = viewport == TVX_Viewports().CurrentViewport();
        else if (master->GetOnMouseDownNode())
            atWork = master->GetOnMouseDownNode() == this && master->GetMouseOverNode() == this;
        else
            atWork = master->GetMouseOverNode() == this;
        if (atWork) tool->ValidateBrushShape(viewport);
    }

    float fx = 0.0f, fy = 0.0f;
    TVX_Viewports().GetLastPointer(fx, fy);
    if (!viewport->IsRenderedImageDisplayed()) tools.DrawTileGizmo(mesh, viewport, fx, fy);
    if (tool && tool->DoCallOnDraw(viewport)) tool->OnDraw(mesh, viewport, fx, fy);

    if (tool && (mirrorX || mirrorY)) {
        NormalisedCoordinates(painter);
        // Black under white, so the line shows on any surface.
        for (const float shade : {0.0f, 1.0f}) {
            painter.LineWidth(shade == 0.0f ? 3.0f : 1.0f);
            painter.Color(shade, shade, shade, 1);
            if (mirrorX) Line(painter, 0.0f, -1.0f, 0.0f, 1.0f);
            if (mirrorY) Line(painter, -1.0f, 0.0f, 1.0f, 0.0f);
        }
        painter.LineWidth(1.0f);
    }

    SetupToDraw(true);
    const int special = TVX_Viewports().GetSpecialDisplayMode();
    if (viewport != TVX_Viewports().Viewport(0) || special == 0) return;
    const std::string banner = SpecialModeBanner(special);
    const int textWidth = GetStringWidth(banner.c_str());
    const int x = std::max((width - textWidth) / 2, marginX);
    painter.Enable(TGui_Capability::Blend, true);
    painter.BlendFunc(TGui_BlendMode::Alpha);
    painter.Color(1.0f, 1.0f, 1.0f, 0.7f);
    painter.Begin(TGui_Primitive::Quads);
    painter.Vertex(x - 2, 18);
    painter.Vertex(x + textWidth + 2, 18);
    painter.Vertex(x + textWidth + 2, 32);
    painter.Vertex(x - 2, 32);
    painter.End();
    SetColor(1.0f, 0.0f, 0.0f);
    DrawActualText(x, 20, banner.c_str());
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
