/*
 * Connects one node of the OpenGL interface with one viewport: it turns mouse events into tool
 * input and draws the viewport with its guides. A press in a viewport that is not current only
 * makes it current, and the rest of that click is swallowed. Otherwise the shared tool input takes
 * the press and captures the viewport; motion is passed on only while that capture holds, and the
 * release ends it. Drawing goes from the scene through the guides to the bevel, switching between
 * normalised and pixel coordinates on the way.
 */
#include "window/TVX_ViewportPanel.h"

#include <GL/gl.h>

#include <algorithm>
#include <string>

#include "core/KZMEvent.h"
#include "core/gl/KZMglut.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "glkit/TGui_Hooks.h"
#include "glkit/TGui_ListBox.h"
#include "glkit/TGui_Master.h"
#include "glkit/TGui_Menu.h"
#include "glkit/TGui_Painter.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "tools/TVX_ToolInput.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_WX_GL_Canvas.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WindowServices.h"
#include "window/TVX_WindowWrapper.h"

namespace {

constexpr int kCommandMouseWheel = 7017;
constexpr int kCommandDropOnViewport = 13008;
constexpr int kCommandFlashLock = 7016;
constexpr int kTextViewportHint = 888;
constexpr int kTextViewportLocked = 1461;
constexpr int kTextOrientationHint = 1458;

// The checkerboard and dotted line of selections and guides.
void SetStipplesToDefault()
{
    // 32 rows of 4 bytes make the 32 by 32 bits OpenGL expects; every second row is shifted by one
    // pixel.
    GLubyte pattern[128];
    for (int row = 0; row < 32; ++row)
        for (int i = 0; i < 4; ++i) pattern[row * 4 + i] = row % 2 == 0 ? 0x55 : 0xAA;
    // OpenGL calls need a current context, so without one the stipples are left alone.
    if (KZMGL_HasCurrentContext()) {
        glPolygonStipple(pattern);
        glLineStipple(1, 0xAAAA);
    }
}

}  // namespace

TVX_ViewportPanel::TVX_ViewportPanel(TGui_Node* parentNode) : TGui_Node(parentNode)
{
    SetHint("%s", Lang.GetText(kTextViewportHint));
    backgroundColor[0] = backgroundColor[1] = backgroundColor[2] = 0;
    // Both events name the panel as owner, so they come back to it when they are sent.
    mouseWheelEvent = std::make_unique<KZMEvent>(0u, kCommandMouseWheel);
    mouseWheelEvent->SetOwner(this);
    dragDropEvent = std::make_unique<KZMEvent>(0u, kCommandDropOnViewport);
    dragDropEvent->SetOwner(this);
    TGui_Node::SetName("ViewportPanel", false);
    SetStipplesToDefault();
}

TVX_Viewport* TVX_ViewportPanel::GetViewport() const
{
    // The viewport is looked up by id on each call instead of being kept as a pointer, so callers
    // must test the result for null.
    return viewportID ? GetThingyFromID<TVX_Viewport>(viewportID) : nullptr;
}

bool TVX_ViewportPanel::Get_fx_and_fy(int px, int py, float& fx, float& fy) const
{
    TVX_Viewport* viewport = GetViewport();
    // On failure fx and fy keep the values the caller gave them.
    if (!viewport) return false;
    viewport->Get_fx_and_fy(px, py, fx, fy);
    return true;
}

bool TVX_ViewportPanel::LockedForInput(TVX_Viewport* viewport) const
{
    TVX_HostTool* tool = TVX_Tools().CurrentTool();
    // A tool may declare that locks do not concern it; its input then passes even in a locked
    // viewport.
    if (tool && tool->IgnoreLockedViewportStatus()) return false;
    return viewport->IsLocked();
}

void TVX_ViewportPanel::OnMouse(int button, int state, int px, int py)
{
    TGui_Node::OnMouse(button, state, px, py);
    TVX_Viewport* viewport = GetViewport();
    if (!viewport) return;
    TVX_ToolInput& input = TVX_Tools().Input();
    const bool press = state == TGui_ButtonDown;
    // The use this viewport took ends with its release even if the viewport
    // was locked meanwhile, so navigation is never left locked.
    const bool endsUse = !press && input.InUse() && input.CapturedViewport() == viewport;
    if (!endsUse && LockedForInput(viewport)) return;
    // This is the release of the click that only made the viewport current. The tool never saw its
    // press, so it must not see the release.
    if (button == TGui_LeftButton && !press && makeCurrentClick) {
        makeCurrentClick = false;
        return;
    }
    // The change is queued, not carried out here, and the flag makes the release and any drag
    // before it do nothing.
    if (button == TGui_LeftButton && press && viewport != TVX_Viewports().CurrentViewport()) {
        auto event = std::make_unique<KZMEvent>(0u, TVX_Command_MakeViewportCurrent);
        event->SetOwner(this);
        KZMEvents_PushEvent(std::move(event));
        makeCurrentClick = true;
        return;
    }
    // Clears a flag left by a click whose release did not get here, which would otherwise block
    // later motion.
    makeCurrentClick = false;
    float fx = 0, fy = 0;
    viewport->Get_fx_and_fy(px, py, fx, fy);
    TVX_HostTool* tool = TVX_Tools().CurrentTool();
    // The tool handles a release position first; the stored pointer and the release below use the
    // pair as the tool leaves it. A press goes on unprocessed.
    if (!press && tool) tool->PreProcess_fx_fy(fx, fy);
    TVX_Viewports().SetLastPointer(fx, fy);
    // Only a viewport that is already current gets this far with a left press. The command is
    // handled at once, before the tool input receives the press.
    if (button == TGui_LeftButton && press) KZMProcessEventNow(nullptr, GetID(), TVX_Command_MakeViewportCurrent);

    if (!press) {
        if (endsUse) {
            input.Release(fx, fy);
        } else if (tool && !input.InUse()) {
            // A release whose press began on another widget.
            TGui_Master* master = GetMaster();
            if (!master || master->GetOnMouseDownNode() != this) tool->SetCancel(true);
        }
        // A release ends here in every case, so the code below deals with presses alone.
        return;
    }
    // The common input decides whether the tool takes the press (viewport
    // input, its mesh, the lock) and repeats it mirrored.
    if (!tool) return;
    TVX_HostTools& tools = TVX_Tools();
    // The cast gives null when there is no current mesh or it is of another class, and the input
    // is called all the same.
    if (input.Press(tool->FrameworkTool(), dynamic_cast<TVX_Mesh*>(TVX_CurrentMesh()), viewport, button, fx, fy,
                    tools.CanMirrorX(), tools.CanMirrorY())) {
        // The pixel position is kept only for a press that was accepted; a refused one leaves the
        // former values.
        pressX = px;
        pressY = py;
    }
}

void TVX_ViewportPanel::OnMotion(int px, int py)
{
    TGui_Node::OnMotion(px, py);
    // Dragging on with the click that made the viewport current must not start any work.
    if (makeCurrentClick) return;
    // Stands before the lock test, so the icon also disappears when dragging in a locked viewport.
    if (TVX_MainWindow* main = TVX_GetMainWindow(); main && main->lockIconNode) main->lockIconNode->Hide();
    TVX_Viewport* viewport = GetViewport();
    if (!viewport || LockedForInput(viewport)) return;
    float fx = 0, fy = 0;
    viewport->Get_fx_and_fy(px, py, fx, fy);
    if (TVX_HostTool* tool = TVX_Tools().CurrentTool()) tool->PreProcess_fx_fy(fx, fy);
    TVX_Viewports().SetLastPointer(fx, fy);
    // A right drag moves the pointer only.
    if (TVX_GetButtonOnMouseDown() != TVX_Canvas_LeftButton) return;
    TVX_ToolInput& input = TVX_Tools().Input();
    // Motion counts only for the viewport that took the press.
    if (input.CapturedViewport() != viewport) return;
    TGui_Master* master = GetMaster();
    // The pointer may have left this panel. Over a neighbouring panel its viewport is passed, over
    // any other widget null, while fx and fy are still measured in this viewport.
    auto* over = master ? dynamic_cast<TVX_ViewportPanel*>(master->GetMouseOverNode()) : nullptr;
    input.Motion(over ? over->GetViewport() : nullptr, fx, fy);
}

// Movement without a button is tracked in locked viewports too, since it only updates the pointer
// and the cursor.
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
    // Such a tool paints its cursor as part of the scene, so each movement needs a redraw and the
    // system cursor has to go.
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
    // Asks the viewport directly, so a tool that ignores locks gets no exception for double
    // clicks. The user sees the lock flash and a warning.
    if (viewport->IsLocked()) {
        auto event = std::make_unique<KZMEvent>(0u, kCommandFlashLock);
        event->SetOwner(viewport);
        KZMEvents_PushEvent(std::move(event));
        OS.WarningMessageNoRepeat(Lang.GetText(kTextViewportLocked), viewport->GetName());
        return false;
    }
    if (viewport->IsRenderedImageDisplayed()) Invalidate();
    // Carried out immediately, so the viewport is already current when the tool is called below.
    KZMProcessEventNow(nullptr, GetID(), TVX_Command_MakeViewportCurrent);
    TKZMPolyMesh* mesh = TVX_CurrentMesh();
    TVX_HostTool* tool = TVX_Tools().CurrentTool();
    // True is returned only when a tool actually received the double click; a missing mesh or a
    // tool without viewport input ends it here.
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
    // Undoes the hiding done on entering or moving, whatever the tool, so other widgets have a
    // visible cursor.
    TVX_WindowWrapper_ShowCursor();
}

void TVX_ViewportPanel::OnReshape()
{
    // The base class goes first, so the node has dealt with its new size before the viewport is
    // told.
    TGui_Node::OnReshape();
    if (TVX_Viewport* viewport = GetViewport()) TVX_Viewports().OnSingleViewportChanged(viewport);
}

void TVX_ViewportPanel::OnUpdateContents()
{
    TVX_Viewport* viewport = GetViewport();
    if (!viewport) return;
    if (topBar) topBar->width = width;
    if (orientationDropDown && orientationDropDown->valueButton) {
        const std::string label = TVX::GUI::GetViewportOrientationDescription(viewport);
        // The button is touched only when the description has changed, as this runs on every
        // content update.
        if (label != orientationDropDown->valueButton->GetName()) {
            orientationDropDown->valueButton->SetName(label.c_str(), true);
            orientationDropDown->valueButton->SetHint(Lang.GetText(kTextOrientationHint), label.c_str());
        }
    }
}

void TVX_ViewportPanel::Draw()
{
    TVX_Viewport* viewport = GetViewport();
    if (!viewport) return;
    TVX_Viewports().DrawViewport(viewport);
    DrawGuides();
    // The guides work in normalised coordinates; this returns to the panel's pixels, which the
    // bevel's width and height need.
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
    // The range is 2 wide and 2 high, and the shift by 1 moves -1 to 0 and 1 to 2, its two ends.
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
    // The origin comes first and the axis ends follow, hence the axis + 1 further down.
    const float world[4][3] = {{0, 0, 0}, {s, 0, 0}, {0, s, 0}, {0, 0, s}};
    float screen[4][2];
    for (int i = 0; i < 4; ++i) ToScreen(viewport->CombinedMatrix, world[i], screen[i]);
    // The cross stays on screen; a yellow line leads to the true origin.
    const float anchor[2] = {std::clamp(screen[0][0], -0.9f, 0.85f), std::clamp(screen[0][1], -0.85f, 0.85f)};
    // Moves the whole cross along with its centre. With the origin at x = 1.4 the anchor is 0.85
    // and the shift -0.55, so an axis end at 1.5 is drawn at 0.95. With the origin in range the
    // shift is 0 and the yellow line has no length.
    const float shift[2] = {anchor[0] - screen[0][0], anchor[1] - screen[0][1]};
    painter.Enable(TGui_Capability::Blend, false);
    painter.LineWidth(1.0f);
    painter.Color(1, 1, 0, 1);
    Line(painter, anchor[0], anchor[1], screen[0][0], screen[0][1]);
    // The origin as a point 5 pixels across.
    const float halfX = 2.5f / std::max(1, viewport->ViewportWidth) * 2.0f;
    // The range of 2 spans the whole viewport: at 800 pixels half the point is 2.5 / 800 * 2 =
    // 0.00625. The lower bound of 1 prevents a division by zero.
    const float halfY = 2.5f / std::max(1, viewport->ViewportHeight) * 2.0f;
    painter.Begin(TGui_Primitive::Quads);
    painter.Vertex(screen[0][0] - halfX, screen[0][1] - halfY);
    painter.Vertex(screen[0][0] + halfX, screen[0][1] - halfY);
    painter.Vertex(screen[0][0] + halfX, screen[0][1] + halfY);
    painter.Vertex(screen[0][0] - halfX, screen[0][1] + halfY);
    painter.End();
    // Red, green and blue stand for x, y and z.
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
    // A navigator shows the mirror settings as they are set, a brush only the mirroring that can
    // be applied; with other tools no line appears.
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
        // A tool bound to the current viewport works there wherever the pointer is. Otherwise a
        // held button requires press and pointer in the same panel: for a drag from panel A to
        // panel B neither shows the outline. With no button held, the panel under the pointer
        // counts.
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
    // The pointer is shared by all viewports: it is the position the mouse handlers stored last,
    // perhaps from another panel.
    TVX_Viewports().GetLastPointer(fx, fy);
    if (!viewport->IsRenderedImageDisplayed()) tools.DrawTileGizmo(mesh, viewport, fx, fy);
    // The mesh can be null here, as only the outline above tests it.
    if (tool && tool->DoCallOnDraw(viewport)) tool->OnDraw(mesh, viewport, fx, fy);

    if (tool && (mirrorX || mirrorY)) {
        // Set again, because the gizmo and the tool have drawn in the meantime.
        NormalisedCoordinates(painter);
        // Black under white, so the line shows on any surface.
        for (const float shade : {0.0f, 1.0f}) {
            painter.LineWidth(shade == 0.0f ? 3.0f : 1.0f);
            painter.Color(shade, shade, shade, 1);
            // Mirroring in x has a vertical axis, mirroring in y a horizontal one. The 3 pixel
            // black line keeps one pixel visible on each side of the white one.
            if (mirrorX) Line(painter, 0.0f, -1.0f, 0.0f, 1.0f);
            if (mirrorY) Line(painter, -1.0f, 0.0f, 1.0f, 0.0f);
        }
        painter.LineWidth(1.0f);
    }

    SetupToDraw(true);
    const int special = TVX_Viewports().GetSpecialDisplayMode();
    // The special mode holds for all viewports, but its banner appears in the first alone. Leaving
    // here is possible because pixel coordinates are already back.
    if (viewport != TVX_Viewports().Viewport(0) || special == 0) return;
    const std::string banner = SpecialModeBanner(special);
    const int textWidth = GetStringWidth(banner.c_str());
    // Centres the text: a width of 400 and a text of 120 give x = 140 and a background from 138 to
    // 262. A text too wide for the panel starts at the left margin.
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
    // Removes the nodes of an earlier call, so the buttons can be built again; the pointers to
    // them are all renewed below.
    Empty();
    topBar = AddNode("", width, 20);
    topBar->passThrough = true;
    topBar->bevelWidth = 0;
    topBar->drawSurface = false;
    topBar->showName = false;
    // The menus of the OpenGL front end; the toolkit overlays carry the
    // controls the user operates, so they stay hidden.
    orientationDropDown = CreateOrientationOptions(topBar, this);
    orientationDropDown->SetPosition(0, 0);
    orientationDropDown->Hide();
    displayDropDown = CreateDisplayOptions(topBar, this);
    // Placed directly to the right of the orientation box, so that one must exist first.
    displayDropDown->SetPosition(orientationDropDown->width, 0);
    displayDropDown->Hide();
    // Its menu shows the viewport's modes as they are when it opens.
    if (TGui_Menu* menu = displayDropDown->GetMenu()) {
        menu->popupEvent = std::make_unique<KZMEvent>(
            [](KZMEvent* event) {
                // The panel is found through the event's owner id and not captured, so the
                // function reports false if no such panel exists any more.
                auto* panel = GetThingyFromID<TVX_ViewportPanel>(event->GetOwnerID());
                if (panel) panel->UpdateDisplayOptions();
                return panel != nullptr;
            },
            0u, 0);
        // Without this owner the function above would find no panel and the menu would keep its
        // old check marks.
        menu->popupEvent->SetOwner(this);
    }
}

void TVX_ViewportPanel::UpdateDisplayOptions() { UpdateDisplayModeMenu(this, displayDropDown); }
