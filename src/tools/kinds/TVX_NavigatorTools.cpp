// The navigator tools: pan, zoom and orbit of a viewport's camera with the
// mouse, auto-centre, the manual rotation buttons and the navigation menu
// entries.
#include "tools/kinds/TVX_NavigatorTools.h"

#include <GL/gl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "core/KZMEvent.h"
#include "core/KZMTimer.h"
#include "core/gl/KZMglut.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_Texture.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "mesh/TKZMMeshHooks.h"
#include "render/TVX_NavigationManager.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/TVX_Parameter.h"
#include "tools/brushstate/TVX_ToolMath.h"

// Both points hold meaning only while NavAutoCentreThisTime is true: AutoCentre fills them at the
// press, and TVX_Navigator::OnMotion blends from the first to the second.
TVX_Vector3 RotateInitialLookAt{0.0f, 0.0f, 0.0f};
TVX_Vector3 RotateDestLookAt{0.0f, 0.0f, 0.0f};
bool NavAutoCentreThisTime = false;
const bool ProcessAutoViewWhileNavigating = true;

namespace navigator_tools {

constexpr int kCommandFinishAutoDepth = 7019;  // OnFinishedNavigating(true)
constexpr int kCommandFinishPlain = 7018;      // OnFinishedNavigating(false)

// Each motion event advances the auto-centre glide by this much on top of
// the pointer's distance, so the centre arrives after 40 events at the latest.
constexpr float kGlidePerMotion = 0.025f;
// A zoom box narrower than this many whole pixels either way is a click.
constexpr int kBoxMinPixels = 8;
// A zoom box drawn faster than this (seconds) is a click.
constexpr float kBoxMinSeconds = 0.3f;

void SingleViewportChanged(TVX_Viewport* viewport)
{
    if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) viewports->OnSingleViewportChanged(viewport);
}

void ProcessAutoViewports()
{
    if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) viewports->ProcessAutoViewports();
}

TVX_Vector3 Transform(const float* m, const TVX_Vector3& p) { return TVX_ToolMath_Transform(m, p); }

// A cursor image of the interface graphics; null when it is not loaded.
TVX_GL_Texture* Image(const char* name) { return TVX_GL_GetTextureFromList(name); }

// The viewport's pixel column and row of a tool position, truncated.
int PixelColumn(const TVX_Viewport* viewport, float u)
{
    // Maps -1..1 to 0..width: in a viewport 800 pixels wide, u = 0 gives 400 and u = 1 gives 800,
    // one past the last column. The zoom box needs just the difference of two such values.
    return static_cast<int>((u + 1.0f) * static_cast<float>(viewport->ViewportWidth) / 2.0f);
}
int PixelRow(const TVX_Viewport* viewport, float v)
{
    // Rows count down from the top while v counts up, hence 1 - v: at a height of 600, v = 0.5
    // gives row 150.
    return static_cast<int>((1.0f - v) * static_cast<float>(viewport->ViewportHeight) / 2.0f);
}

// Places the point (u, v) of the screen at the view's centre, at the depth
// the look-at point has now.
void CentreOn(TVX_Viewport* viewport, float u, float v)
{
    // Taking the depth from the present look-at point keeps the new centre in the same plane
    // parallel to the screen, so the view shifts sideways and not towards the scene. Both matrices
    // must still belong to the picture in which (u, v) was measured.
    const float depth = Transform(viewport->CombinedMatrix, viewport->GetLookAt()).z;
    viewport->SetLookAt(Transform(viewport->InverseCombinedMatrix, {u, v, depth}));
}

}  // namespace navigator_tools

void TVX_SetViewportsNavigating(bool on)
{
    if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) viewports->IsNavigating = on ? 1 : 0;
}

void TVX_AddManualRotateParameters(TVX_Tool* tool, float* angle, TVX_ParameterCallback callback)
{
    tool->AddParameterSeparator("Manual Rotate");
    tool->AddFloatParameter("Angle", "Angle", angle, -360.0f, 360.0f);
    // The ids 0, 1 and 2 come back to the callback as the event's command, and
    // TVX_RotateView::ManualRotateCB passes them on as the rotation axis. Changing their order
    // here changes what the buttons turn.
    tool->AddButtonParameterTriplet("", "", Lang.GetText(91), Lang.GetText(92), callback, 0, Lang.GetText(97),
                                    Lang.GetText(98), callback, 1, Lang.GetText(148), Lang.GetText(149), callback,
                                    2);
}

TVX_Tool* TVX_ToolOfEventOwnerBase(KZMEvent* event)
{
    // The entry is looked up by id and not through a stored pointer, so an event whose entry has
    // gone yields null.
    TVX_Parameter* entry = event ? GetThingyFromID<TVX_Parameter>(event->GetOwnerID()) : nullptr;
    return entry ? entry->owner : nullptr;
}

// ---- TVX_Navigator -----------------------------------------------------------------------

TVX_Navigator::TVX_Navigator()
{
    SetName("%s", "Navigator");
    flags |= ToolFlag_Symmetry | ToolFlag_MotionAnywhere;
    flags &= ~static_cast<uint32_t>(ToolFlag_LockNavigation);
}

// The virtual CanAutoCentre is asked first, so a tool can rule auto-centre out whatever the
// setting: panning does so always, zooming while continuous zoom is off. Without an App the answer
// is false.
bool TVX_Navigator::DoAutoCentre() { return CanAutoCentre() && App && App->AutoCentre; }

void TVX_Navigator::StopFollowing(TVX_Viewport* viewport)
{
    viewport->SetAutoView(false);
    viewport->CopyViewportIndex = -1;
}

void TVX_Navigator::UseCentredCursor(const char* image)
{
    // Cursor and icon share one image. When it is not loaded both are null and the hot spot keeps
    // its earlier value.
    cursorImage = iconImage = navigator_tools::Image(image);
    if (cursorImage) {
        cursorHotSpotX = cursorImage->width / 2;
        cursorHotSpotY = cursorImage->height / 2;
    }
}

bool TVX_Navigator::OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y)
{
    if (!TVX_Tool::OnMouse(mesh, viewport, button, state, x, y)) return false;
    if (!viewport) return false;
    if (state == 0) {
        // The lock has to go before AutoCentre runs, because the camera's setters refuse changes
        // on a locked viewport.
        if (viewport->IsNavLocked()) viewport->NavUnlock();
        TVX_CancelAllViewportDependentWorkers();
        // The history step is opened before AutoCentre can move the look-at point, so it begins
        // with the view as it was at the press.
        if (TVX_NavigationManager* history = TVX_GetNavigationManager()) history->BeginNavigation(viewport);
        // AutoCentre sets this flag on success and leaves it alone on failure, and it may not be
        // called at all. Without the reset, a press that finds no surface could glide to the
        // target of an earlier drag.
        NavAutoCentreThisTime = false;
        const bool found = DoAutoCentre() && AutoCentre(mesh, viewport, x, y);
        if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) viewports->OnBeforeNavigating(!found);
        return true;
    }
    if (state == 1) {
        // The command is queued and not run here, because a derived OnMouse may still change the
        // view after this call returns, as TVX_ZoomView does on release.
        KZMEvents_PushEvent(navigator_tools::kCommandFinishAutoDepth);
        NavAutoCentreThisTime = false;
    }
    return true;
}

bool TVX_Navigator::AutoCentre(TVX_Mesh*, TVX_Viewport* viewport, float x, float y)
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    if (!viewports) return false;
    // A later motion event sets the flag again if DoNavigateOnMotion allows it.
    viewports->IsNavigating = 0;
    TVX_MeshRoot* picked = nullptr;
    int polygon = -1;
    TVX_Vector3 hit;
    // The hit is in tool coordinates plus depth, not in world space, which is why it goes through
    // InverseCombinedMatrix below.
    if (!viewports->GetClosestPolygonAndMesh(viewport, picked, polygon, x, y, nullptr, nullptr, false, true, &hit))
        return false;
    TVX_Object* owner = picked ? picked->GetOwnerObject() : nullptr;
    TVX_Mesh* ownerMesh = owner ? owner->GetMesh() : nullptr;
    if (!ownerMesh || polygon < 0 || polygon >= ownerMesh->GetPolygonCount()) return false;
    int corner = -1, other = -1;
    float end1[3], end2[3];
    GetClosestEdgeOrVertexFromViewport(ownerMesh, viewport, polygon, x, y, corner, other, end1, end2, true, false);
    // The corner serves as a check on the pick. The glide's target stays the hit point itself and
    // does not snap to the vertex.
    if (corner < 0 || corner >= ownerMesh->GetVertexCount()) return false;

    // This projection and the target below are worked out before SetLookAt, while the matrices
    // still match the picture that was picked. If the look-at point shows at (0, 0, 0.6) and the
    // hit is (0.4, 0.2, 0.3), the view is re-centred on the world point at (0, 0, 0.3) and later
    // glides to the one at (0.4, 0.2, 0.3).
    const TVX_Vector3 onScreen = navigator_tools::Transform(viewport->CombinedMatrix, viewport->GetLookAt());
    RotateDestLookAt = navigator_tools::Transform(viewport->InverseCombinedMatrix, hit);
    NavAutoCentreThisTime = true;
    // The point that shows where the look-at point shows, at the surface's
    // depth: the picture does not move at the press.
    viewport->SetLookAt(navigator_tools::Transform(viewport->InverseCombinedMatrix, {onScreen.x, onScreen.y, hit.z}));
    // Read back from the viewport and not taken from the value passed in, since the setter may
    // refuse the change. The glide then starts from where the view really is.
    RotateInitialLookAt = viewport->GetLookAt();
    return true;
}

bool TVX_Navigator::OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    if (!TVX_Tool::OnMotion(mesh, viewport, x, y)) return false;
    if (!viewport) return false;
    if (DoNavigateOnMotion()) TVX_SetViewportsNavigating(true);
    MaxMouseDisplacement += navigator_tools::kGlidePerMotion;
    if (DoAutoCentre() && NavAutoCentreThisTime && !AutoCentreDepthOnly()) {
        // The clamp ends the glide at the target. At t = 0.25 the centre is a quarter of the way
        // there, made of 0.25 of the target and 0.75 of the start.
        const float t = std::clamp(AdjustValueForSensitvity(MaxMouseDisplacement), 0.0f, 1.0f);
        viewport->SetLookAt(RotateDestLookAt * t + RotateInitialLookAt * (1.0f - t));
    }
    return true;
}

void TVX_Navigator::OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    TVX_Tool::OnDraw(mesh, viewport, x, y);
    // State 0 means a button is down, so the guide shows during a drag and goes away on release.
    if (lastState != 0) return;
    if (GetDirDepth())
        DrawDepthMotionHorizontally(mesh, viewport, x, y);
    else
        DrawHorizVertMotion(mesh, viewport, x, y);
}

void TVX_Navigator::OnDeactivate()
{
    TVX_Tool::OnDeactivate();
    // Motion sets the flag and a release merely queues a command, so a tool that is switched off
    // during a drag clears it here.
    TVX_SetViewportsNavigating(false);
}

bool TVX_Navigator::NavigatorCommandsCB(KZMEvent* event)
{
    TVX_NavigationManager* history = TVX_GetNavigationManager();
    if (!event || !history) return true;
    switch (event->GetCommand()) {
    case 536257: history->CopyAllViewports(); break;
    case 536258: history->PasteAllViewports(); break;
    case 536259: history->CopyViewport(); break;
    case 536260: history->PasteViewport(); break;
    case 536261: history->Undo(); break;
    case 536262: history->Redo(); break;
    default: break;
    }
    return true;
}

void TVX_Navigator::GetTwoDimStrengthForViews(TVX_Viewport* viewport, TVX_Vector2& out, float x0, float y0, float x1,
                                              float y1)
{
    // Tool x runs from -1 to 1, so z acts as half the visible width in world units, and Aspect
    // scales it to the height. With z = 2 and Aspect = 0.75, a step of (0.1, 0.2) becomes (0.2,
    // 0.3).
    const float z = viewport->GetZoomFactor();
    out.x = (x1 - x0) * z;
    out.y = (y1 - y0) * z * viewport->Aspect;
}

// ---- TVX_MoveView ------------------------------------------------------------------------

TVX_MoveView::TVX_MoveView()
{
    SetName("%s", Lang.GetText(857));
    SetHint("%s", Lang.GetText(858));
    UseCentredCursor("PanButton");
}

bool TVX_MoveView::OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y)
{
    if (!TVX_Navigator::OnMouse(mesh, viewport, button, state, x, y)) return false;
    // The press sets the starting point of the first pan step. Without it that step would be
    // measured from where the previous drag ended and the view would jump.
    if (button == 0) {
        lastX = x;
        lastY = y;
    }
    return true;
}

bool TVX_MoveView::OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    if (!TVX_Navigator::OnMotion(mesh, viewport, x, y)) return false;
    if (lastButton != 0) return true;
    StopFollowing(viewport);
    TVX_Vector2 d;
    GetTwoDimStrengthForViews(viewport, d, lastX, lastY, x, y);
    // A direction that is switched off contributes nothing, so the pan stays on the other screen
    // axis.
    d.x = GetDirHoriz() ? AdjustValueForSensitvity(d.x) : 0.0f;
    d.y = GetDirVert() ? AdjustValueForSensitvity(d.y) : 0.0f;
    // The step is a direction: the rotation's translation row stays out.
    const float* inverse = viewport->InverseRotationMatrix;
    const TVX_Vector3 world{d.x * inverse[0] + d.y * inverse[4], d.x * inverse[1] + d.y * inverse[5],
                            d.x * inverse[2] + d.y * inverse[6]};
    // The centre moves against the pointer, which makes the scene appear to move with it.
    viewport->SetLookAt(viewport->GetLookAt() - world);
    // Each step is measured from the one before, so the pointer position has to be stored after
    // every pan.
    lastX = x;
    lastY = y;
    navigator_tools::ProcessAutoViewports();
    navigator_tools::SingleViewportChanged(viewport);
    return true;
}

// ---- TVX_ZoomView ------------------------------------------------------------------------

namespace navigator_tools {
bool ContinuousZoom() { return App && App->ContinuousZoom; }
}  // namespace navigator_tools

TVX_ZoomView::TVX_ZoomView()
{
    SetName("%s", Lang.GetText(863));
    SetHint("%s", Lang.GetText(864));
    cursorImage = navigator_tools::Image("ZoomButtonPlus");
    iconImage = navigator_tools::Image("ZoomButton");
    altCursorImage = navigator_tools::Image("ZoomButtonMinus");
    if (cursorImage) cursorHotSpotX = cursorHotSpotY = 8;
}

// These three answers follow the same setting. In click and box mode the picture must stand still
// during the drag, because the box is drawn over it and framed on release, so there is neither
// auto-centre nor a navigating state.
bool TVX_ZoomView::AutoCentreDepthOnly() { return !navigator_tools::ContinuousZoom(); }
bool TVX_ZoomView::DoNavigateOnMotion() { return navigator_tools::ContinuousZoom(); }
bool TVX_ZoomView::CanAutoCentre() { return navigator_tools::ContinuousZoom(); }

void TVX_ZoomView::UpdateParameters()
{
    TVX_Tool::UpdateParameters();
    if (!App) return;
    // The entry is bound to the application's own setting and not to a copy in the tool, so
    // switching it changes the zoom mode wherever that setting is read.
    TVX_Parameter* entry = AddBoolParameter(Lang.GetText(1136), Lang.GetText(1137), &App->ContinuousZoom);
    entry->refreshActionPanel = true;
}

float TVX_ZoomView::ZoomLimit(const TVX_Viewport* viewport)
{
    // Written as a negated comparison so that a NaN Aspect is caught here too, not just zero, tiny
    // and negative values.
    if (!(viewport->Aspect > 1e-30f)) return 1.0f;
    TVX_ObjectManager* objects = TVX_Objects();
    // Without an object manager there is no box to measure, so zooming out is not limited.
    if (!objects) return FLT_MAX;
    float side = 0.0f;
    // For a world box of 10 x 4 x 6 and an Aspect of 0.5, the side is 10 and the limit 2 x 10 /
    // 0.5 = 40.
    for (int axis = 0; axis < 3; ++axis) side = std::max(side, objects->WorldMax[axis] - objects->WorldMin[axis]);
    return 2.0f * side / viewport->Aspect;
}

bool TVX_ZoomView::OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y)
{
    using navigator_tools::kBoxMinPixels;
    using navigator_tools::PixelColumn;
    using navigator_tools::PixelRow;
    if (!TVX_Navigator::OnMouse(mesh, viewport, button, state, x, y)) return false;
    if (button != 0) return true;
    StopFollowing(viewport);
    pressZoom = viewport->Zoom;
    // A box needs more than 8 pixels in both directions, more than 0.3 seconds and no Alt key;
    // anything else counts as a click. The test comes before the corners are clamped below, so it
    // uses the pointer's real travel.
    const bool box = !OS.IsAltHeld() &&
                     std::abs(PixelColumn(viewport, x) - PixelColumn(viewport, pressX)) > kBoxMinPixels &&
                     std::abs(PixelRow(viewport, y) - PixelRow(viewport, pressY)) > kBoxMinPixels &&
                     KZMGetTime() - pressTime > navigator_tools::kBoxMinSeconds;
    // Click and box zoom act on release. Continuous zoom has already done its work in OnMotion, so
    // its release changes nothing here.
    if (state != 1 || navigator_tools::ContinuousZoom()) return true;
    float centreX, centreY, factor;
    if (box) {
        // A drag can end outside the viewport, so the box is cut to the visible area. This also
        // overwrites the stored press position.
        x = std::clamp(x, -1.0f, 1.0f);
        y = std::clamp(y, -1.0f, 1.0f);
        pressX = std::clamp(pressX, -1.0f, 1.0f);
        pressY = std::clamp(pressY, -1.0f, 1.0f);
        centreX = (x + pressX) / 2.0f;
        centreY = (y + pressY) / 2.0f;
        // The larger side decides, so the whole box fits. From (-0.5, 0.2) to (0.3, -0.2) the
        // sides are 0.8 and 0.4, which gives a factor of 0.4 about the centre (-0.1, 0).
        factor = std::max(std::fabs(x - pressX), std::fabs(y - pressY)) / 2.0f;
    } else {
        centreX = x;
        centreY = y;
        factor = OS.IsAltHeld() ? 2.0f : 0.5f;
    }
    // With a zoom of 30 and a limit of 40, an Alt click asks for 60 and gets 40.
    const float zoom = std::min(viewport->Zoom * factor, ZoomLimit(viewport));
    // Centring comes before SetZoom because the centre was measured on screen at the old zoom.
    // After the zoom the same coordinates would mean another point.
    navigator_tools::CentreOn(viewport, centreX, centreY);
    viewport->SetZoom(zoom);
    navigator_tools::SingleViewportChanged(viewport);
    return true;
}

bool TVX_ZoomView::OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    if (!TVX_Navigator::OnMotion(mesh, viewport, x, y)) return false;
    StopFollowing(viewport);
    if (lastButton != 0 || lastState != 0 || !navigator_tools::ContinuousZoom()) return true;
    // Dragging up zooms in and dragging down zooms out: if the sensitivity leaves the value as it
    // is, 0.5 up gives a factor of about 0.61 and 0.5 down about 1.65. The factor applies to
    // pressZoom and not to the current zoom, so steps do not pile up, and one drag changes the
    // zoom tenfold at most.
    const float f = std::clamp(std::exp(-AdjustValueForSensitvity(y - pressY)), 0.1f, 10.0f);
    viewport->SetZoom(std::min(pressZoom * f, ZoomLimit(viewport)));
    navigator_tools::SingleViewportChanged(viewport);
    navigator_tools::ProcessAutoViewports();
    return true;
}

void TVX_ZoomView::OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    // Calls TVX_Tool directly and passes over TVX_Navigator::OnDraw, so no motion guide is drawn
    // with this tool.
    TVX_Tool::OnDraw(mesh, viewport, x, y);
    if (navigator_tools::ContinuousZoom() || lastState != 0 || lastButton != 0 || OS.IsAltHeld()) return;
    if (!KZMGL_HasCurrentContext()) return;
    glEnable(GL_LINE_STIPPLE);
    glLineWidth(1.0f);
    for (int pass = 0; pass < 2; ++pass) {
        const float grey = pass == 0 ? 0.0f : 1.0f;
        glColor3f(grey, grey, grey);
        // The two patterns are complementary: the first pass draws every second pixel black and
        // the other fills the gaps with white, which keeps the outline visible on dark and light
        // scenes alike.
        glLineStipple(1, pass == 0 ? 0xAAAA : 0x5555);
        glBegin(GL_LINE_LOOP);
        glVertex2f(pressX, pressY);
        glVertex2f(x, pressY);
        glVertex2f(x, y);
        glVertex2f(pressX, y);
        glEnd();
    }
    glDisable(GL_LINE_STIPPLE);
}

bool TVX_ZoomView::DoDrawAltGraphic()
{
    // While a continuous zoom drag is on, the minus image shows once the pointer is below the
    // press point, which is where the view zooms out. Otherwise the base class decides.
    if (navigator_tools::ContinuousZoom() && lastState == 0) return altCursorImage && currentY < pressY;
    return TVX_Tool::DoDrawAltGraphic();
}

void TVX_ZoomView::PerformZoom(TVX_Viewport* viewport, float factor, float u, float v)
{
    if (!viewport) return;
    // Moving the centre by (1 - factor) of the way to (u, v) holds that point still. With u = 0.5
    // and factor 0.5 the centre goes to 0.25; the point is then 0.25 away, which shows as 0.5
    // again once the visible width has halved.
    navigator_tools::CentreOn(viewport, u * (1.0f - factor), v * (1.0f - factor));
    viewport->SetZoom(viewport->Zoom * factor);
    navigator_tools::SingleViewportChanged(viewport);
    KZMEvents_PushEvent(navigator_tools::kCommandFinishPlain);
}

// ---- TVX_RotateView ----------------------------------------------------------------------

TVX_RotateView::TVX_RotateView()
{
    SetName("%s", Lang.GetText(859));
    SetHint("%s", Lang.GetText(860));
    UseCentredCursor("Rotate_XY_Button");
    // Gives OnMotion a defined matrix to start from even before a left-button event has stored
    // one.
    TVX_ToolMath_Identity(pressRotation);
}

std::string TVX_RotateView::GetDepthName() { return Lang.GetText(148); }
std::string TVX_RotateView::GetDepthHint() { return Lang.GetText(149); }

void TVX_RotateView::UpdateParameters()
{
    TVX_Tool::UpdateParameters();
    TVX_AddManualRotateParameters(this, &manualAngle, ManualRotateCB);
}

bool TVX_RotateView::OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y)
{
    if (!TVX_Navigator::OnMouse(mesh, viewport, button, state, x, y)) return false;
    if (button == 0) std::copy(viewport->RotationMatrix, viewport->RotationMatrix + 16, pressRotation);
    return true;
}

bool TVX_RotateView::OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    if (!TVX_Navigator::OnMotion(mesh, viewport, x, y)) return false;
    if (lastButton != 0 || lastState != 0) return true;
    StopFollowing(viewport);
    float r[16], angle, vertical;
    if (GetDirDepth())
        GetTiltRotationFromViewportMotion(viewport, x - pressX, angle, r);
    else
        GetTwoDimRotationFromViewportMotion(viewport, x - pressX, y - pressY, angle, vertical, r);
    float rotation[16];
    // Matrices act on row vectors, so the rotation at the press applies first and the drag's turn
    // follows, about the axes of the screen. Starting from the press each time keeps rounding
    // errors from building up over a long drag.
    KZMMatrix_MultiplyMatrix4x4(pressRotation, r, rotation);
    viewport->SetRotationMatrix(rotation);
    navigator_tools::ProcessAutoViewports();
    navigator_tools::SingleViewportChanged(viewport);
    return true;
}

bool TVX_RotateView::ManualRotationMatrix(int axis, float a, float* m)
{
    if (axis < 0 || axis > 2) return false;
    // The cases below write just the cells that are not zero, so the rest must be cleared first.
    std::fill(m, m + 16, 0.0f);
    const float c = std::cos(a), s = std::sin(a);
    m[15] = 1.0f;
    switch (axis) {
    // Each row is the image of one axis, and the axis turned about keeps its 1 on the diagonal.
    // For axis 2 and a quarter turn, c = 0 and s = 1, so (1, 0, 0) becomes (0, -1, 0).
    case 0: m[0] = c, m[2] = -s, m[8] = s, m[10] = c, m[5] = 1.0f; break;
    case 1: m[5] = c, m[6] = -s, m[9] = s, m[10] = c, m[0] = 1.0f; break;
    default: m[0] = c, m[1] = -s, m[4] = s, m[5] = c, m[10] = 1.0f; break;
    }
    return true;
}

bool TVX_RotateView::ManualRotate(int axis)
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    TVX_Viewport* viewport = viewports ? viewports->CurrentViewport() : nullptr;
    // Unlike a mouse press, a button does not lift the lock. Leaving here, before SetupUndo, also
    // keeps a refused turn out of the history.
    if (!viewport || viewport->IsNavLocked()) return false;
    float r[16];
    if (!ManualRotationMatrix(axis, manualAngle / 180.0f * static_cast<float>(M_PI), r)) return false;
    // Recorded before the rotation changes and after the axis has been checked, so undo returns to
    // the old view and a wrong axis leaves no step.
    if (TVX_NavigationManager* history = TVX_GetNavigationManager()) history->SetupUndo(viewport);
    float rotation[16];
    KZMMatrix_MultiplyMatrix4x4(viewport->RotationMatrix, r, rotation);
    viewport->SetRotationMatrix(rotation);
    KZMEvents_PushEvent(navigator_tools::kCommandFinishAutoDepth);
    viewports->OnSingleViewportChanged(viewport);
    return true;
}

bool TVX_RotateView::ManualRotateCB(KZMEvent* event)
{
    auto* tool = TVX_ToolOfEventOwner<TVX_RotateView>(event);
    // A null event also gives a null tool, so the event is not read in that case.
    return tool ? tool->ManualRotate(event->GetCommand()) : false;
}
