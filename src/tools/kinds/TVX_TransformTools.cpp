// The transform tools: move, rotate and scale whole objects by their
// placement, the reset buttons and the manual rotation.
#include "tools/kinds/TVX_TransformTools.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "core/KZMEvent.h"
#include "core/KZMRandom.h"
#include "core/gl/KZMglut.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/kinds/TVX_NavigatorTools.h"
#include "tools/TVX_Parameter.h"
#include "tools/TVX_ToolManager.h"
#include "tools/brushstate/TVX_ToolMath.h"

// Shared by the transform tools: OnMouse restarts it at each accepted press or release, and
// OnMotion reads it to tell a shaking click from a slow drag.
TKZMTimer TransformMouseButtonTimer;

namespace transform_tools {

constexpr int kTextNoSelection = 1540;  // "Please select at least one object in the viewport"
// Motion within this many pixels of the press (and within the time below)
// is a shaking click, not a drag.
constexpr float kDeadZonePixels = 5.0f;
constexpr float kDeadZoneSeconds = 0.5f;
// A scaled object never shrinks below this fraction of its size at the press.
constexpr float kMinimumScale = 0.01f;
// The hint line's bound, as the message line shows it.
constexpr size_t kHintLimit = 10000;

// Called before placements change. Without a tool manager it does nothing.
void BeforeTransform()
{
    if (TVX_ToolManager* tools = TVX_GetToolManager()) tools->BeforeTransform();
}

// The objects a transform acts on: selected vertices, not completely locked.
std::vector<std::pair<TVX_Object*, TVX_Mesh*>> Selected() { return TVX_ObjectMeshes(1); }

// The centre in the mesh's own space, with no placement applied. Callers add the translation
// themselves.
TVX_Vector3 BoxCentre(const TVX_Mesh* mesh)
{
    return {(mesh->boundsMin[0] + mesh->boundsMax[0]) * 0.5f, (mesh->boundsMin[1] + mesh->boundsMax[1]) * 0.5f,
            (mesh->boundsMin[2] + mesh->boundsMax[2]) * 0.5f};
}

TVX_Vector3 Vec(const float* v) { return {v[0], v[1], v[2]}; }

// A direction through a matrix: its translation row stays out.
TVX_Vector3 Rotate(const float* m, const TVX_Vector3& p)
{
    return {p.x * m[0] + p.y * m[4] + p.z * m[8], p.x * m[1] + p.y * m[5] + p.z * m[9],
            p.x * m[2] + p.y * m[6] + p.z * m[10]};
}

void Warn()
{
    OS.WarningMessageNoRepeat("%s", Lang.GetText(kTextNoSelection));
}

// The composed hint text, shown as data.
void Hint(const std::string& text) { OS.PrintHint("%s", text.substr(0, kHintLimit).c_str()); }

// The format must take one string and then three floating point values, in that order. Text beyond
// 511 characters is cut off, still terminated.
std::string Format(const char* format, const char* label, float a, float b, float c)
{
    char line[512];
    std::snprintf(line, sizeof line, format, label, a, b, c);
    return line;
}

// The resolved (morphed) box of a mesh, in its own space.
void ResolvedBox(const TVX_Mesh* mesh, TVX_Vector3& lo, TVX_Vector3& hi)
{
    // The box starts inside out, so the first vertex sets both corners. A mesh with no vertices
    // gets a zero box instead of these huge limits.
    lo = {1e30f, 1e30f, 1e30f};
    hi = {-1e30f, -1e30f, -1e30f};
    const int n = mesh->resolvedVertices.count;
    const TVX_Vector3* p = n ? mesh->resolvedVertices.begin_Vector() : nullptr;
    for (int i = 0; i < n; ++i) {
        lo = {std::min(lo.x, p[i].x), std::min(lo.y, p[i].y), std::min(lo.z, p[i].z)};
        hi = {std::max(hi.x, p[i].x), std::max(hi.y, p[i].y), std::max(hi.z, p[i].z)};
    }
    if (n == 0) lo = hi = {0.0f, 0.0f, 0.0f};
}

void DrawBox(const TVX_Vector3& lo, const TVX_Vector3& hi)
{
    // The two loops draw the faces at the low and high z, and the four lines below join their
    // corners, twelve edges in all. Colour and line width are the caller's.
    for (float z : {lo.z, hi.z}) {
        glBegin(GL_LINE_LOOP);
        glVertex3f(lo.x, lo.y, z);
        glVertex3f(lo.x, hi.y, z);
        glVertex3f(hi.x, hi.y, z);
        glVertex3f(hi.x, lo.y, z);
        glEnd();
    }
    glBegin(GL_LINES);
    for (float x : {lo.x, hi.x})
        for (float y : {lo.y, hi.y}) {
            glVertex3f(x, y, lo.z);
            glVertex3f(x, y, hi.z);
        }
    glEnd();
}

}  // namespace transform_tools

// ---- TVX_Transform -----------------------------------------------------------------------

TVX_Transform::TVX_Transform()
{
    SetName("%s", "Transform");
    flags |= ToolFlag_MotionAnywhere;
}

// An object that is null or has no mesh yields a default placement, the same values that
// ResetSelected resets to.
TVX_Placement TVX_Transform::GetPlacement(const TVX_Object* object)
{
    TVX_Placement placement;
    const TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh) return placement;
    std::copy(mesh->translation, mesh->translation + 3, placement.pos);
    std::copy(mesh->scale, mesh->scale + 3, placement.scale);
    std::copy(mesh->rotationMatrix, mesh->rotationMatrix + 16, placement.rotation);
    return placement;
}

// Writes the three placement fields only. The total matrix stays out of date until ShapeChanged is
// called, so the two belong together.
void TVX_Transform::SetPlacement(TVX_Object* object, const TVX_Placement& placement)
{
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh) return;
    std::copy(placement.pos, placement.pos + 3, mesh->translation);
    std::copy(placement.scale, placement.scale + 3, mesh->scale);
    std::copy(placement.rotation, placement.rotation + 16, mesh->rotationMatrix);
}

// Drags compute each step from this placement instead of the previous step, so rounding does not
// build up and moving the mouse back undoes the change. An object absent from the snapshot is
// recorded at its first lookup, with the placement it has then. The object must not be null.
const TVX_Placement& TVX_Transform::PlacementAtPress(TVX_Object* object)
{
    auto found = atPress.find(object->GetID());
    if (found == atPress.end()) found = atPress.emplace(object->GetID(), GetPlacement(object)).first;
    return found->second;
}

void TVX_Transform::ShapeChanged(TVX_Object* object, bool recalculateNormals)
{
    // The matrix is rebuilt first, so that whoever is told of the change finds it up to date.
    if (TVX_Mesh* mesh = object->GetMesh()) mesh->GenerateTotalMatrix();
    if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnShapeChanged(object, true, true, recalculateNormals);
}

void TVX_Transform::AfterStep(int count)
{
    if (count == 0) return;
    // The navigating state set here lasts through the drag; the release in OnMouse clears it.
    TVX_SetViewportsNavigating(true);
    TVX_AllViewportsChanged();
}

void TVX_Transform::UpdateParameters()
{
    TVX_Tool::UpdateParameters();
    const char* hint = Lang.GetText(624);
    // The numbers 1, 2 and 3 reach ResetSelected as its command: position, rotation and scale.
    AddButtonParameterTriplet(Lang.GetText(623), hint, Lang.GetText(620), hint, CommandCB, 1, Lang.GetText(621), hint,
                              CommandCB, 2, Lang.GetText(622), hint, CommandCB, 3);
}

// State 0 is the press and state 1 the release. A press records all placements, announces the
// transform and then picks, in that order, so the snapshot is taken before the selection can
// change. A release finishes what the motion steps left undone.
bool TVX_Transform::OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y)
{
    if (!TVX_Tool::OnMouse(mesh, viewport, button, state, x, y)) return false;
    TransformMouseButtonTimer.Start();
    if (state == 0) {
        atPress.clear();
        // Asks with 0 where Selected asks with 1, because the pick further down may select objects
        // that are not selected yet.
        for (auto& [object, objectMesh] : TVX_ObjectMeshes(0)) atPress[object->GetID()] = GetPlacement(object);
        transform_tools::BeforeTransform();
        TVX_WorkerManager* hub = TVX_Hub();
        if (TVX_SelectionManager* selection = hub ? hub->SelectionManager() : nullptr)
            selection->BeforeSelect("NO_UNDO_MESSAGE");
        if (viewport && viewport->RenderedSceneStatus != 0) {
            if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) {
                viewports->IsNavigating = 0;
                viewports->DrawViewport(viewport, false);
            }
        }
        if (viewport) PickAtPress(mesh, viewport, x, y);
        return true;
    }
    if (state == 1) {
        // Move and scale steps skip the normals for the sake of speed during the drag, so the
        // tool's own answer on normals is applied here, once.
        for (auto& [object, objectMesh] : transform_tools::Selected()) {
            objectMesh->GenerateTotalMatrix();
            if (TVX_ObjectManager* objects = TVX_Objects())
                objects->OnShapeChanged(object, true, true, DoesRequireRecalculationOfNormals());
        }
        // The world's size is worked out at the end of the drag, not at each step.
        if (TVX_ObjectManager* objects = TVX_Objects()) objects->CalculateWorldDimensions();
        TVX_AllViewportsChanged();
        TVX_SetViewportsNavigating(false);
    }
    return true;
}

// A click on an object selects the whole object. Without Shift or Alt the old selection is cleared
// first. A click that hits nothing returns before that and keeps the selection, while a plain
// click on a hidden or locked polygon clears it and selects nothing.
void TVX_Transform::PickAtPress(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    if (!viewports) return;
    const bool plain = !OS.IsShiftHeld() && !OS.IsAltHeld();
    TVX_MeshRoot* picked = nullptr;
    int polygon = -1;
    if (!viewports->GetClosestPolygonAndMesh(viewport, picked, polygon, x, y, nullptr, nullptr, false, true, nullptr))
        return;
    (void)mesh;
    TVX_Object* owner = picked ? picked->GetOwnerObject() : nullptr;
    TVX_Mesh* ownerMesh = owner ? owner->GetMesh() : nullptr;
    if (!ownerMesh) return;
    const bool usable = polygon >= 0 && polygon < ownerMesh->GetPolygonCount() && !ownerMesh->IsPolyHidden(polygon) &&
                        !ownerMesh->IsPolyLocked(polygon);
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_SelectionManager* selection = hub ? hub->SelectionManager() : nullptr;
    if (plain && selection) selection->ClearSelection(false, true);
    if (!usable) return;
    // Alt works as a toggle: with 8 visible vertices and all 8 selected the object is deselected,
    // with 5 selected it becomes fully selected. Without Alt the value is 1.
    const float v = OS.IsAltHeld() && ownerMesh->GetSelectedVertexCount() >= ownerMesh->GetVisibleVertexCount() ? 0.0f
                                                                                                              : 1.0f;
    // Type 0 selects by vertex and type 1 by polygon. Another type changes no element here, though
    // the follow-up below still runs. With no application object, vertices are taken.
    const int type = App ? static_cast<int>(App->GetSelectionType()) : 0;
    if (type == 0) {
        for (int i = 0; i < ownerMesh->GetVertexCount(); ++i)
            if (!(ownerMesh->vertexInfo[static_cast<size_t>(i)].flags & (TKZMVertex_Hidden | TKZMVertex_Locked)))
                ownerMesh->SetVSelect(i, v);
    } else if (type == 1) {
        for (int p = 0; p < ownerMesh->GetPolygonCount(); ++p)
            if (!ownerMesh->IsPolyLockedOrHidden(p)) ownerMesh->SetPSelect(p, v);
    }
    if (selection) selection->AfterFullSelection(false, true);
    viewports->ClearFlashSelection();
}

// The derived tools call this first and change nothing when it returns false.
bool TVX_Transform::OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    if (!TVX_Tool::OnMotion(mesh, viewport, x, y)) return false;
    // The derived OnMotion methods use the viewport without a check of their own and rely on this
    // one.
    if (!viewport) return false;
    const float width = viewport->ViewportWidth > 0 ? static_cast<float>(viewport->ViewportWidth) : 1.0f;
    // Displacement is in normalised units, two across the viewport, so 5 pixels at a width of 1000
    // make 2 x 5 / 1000 = 0.01. Below that, motion counts only once the button has been down for
    // half a second, which lets a slow, fine drag through.
    if (MaxMouseDisplacement < 2.0f * transform_tools::kDeadZonePixels / width)
        return TransformMouseButtonTimer.Read() >= transform_tools::kDeadZoneSeconds;
    return true;
}

void TVX_Transform::OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    TVX_Tool::OnDraw(mesh, viewport, x, y);
    // State 0 means the button is held, so the decorations appear only during a drag. The context
    // check guards the GL calls that follow.
    if (lastState != 0 || !viewport || !KZMGL_HasCurrentContext()) return;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixf(viewport->ProjectionMatrix);
    if (dynamic_cast<TVX_MoveTransform*>(this) && GetDirDepth() && KZMrandom(2) != 0) {
        // The boxes tremble while the objects move in depth.
        const float i = static_cast<float>(KZMrandom(3) - 1), j = static_cast<float>(KZMrandom(3) - 1);
        float shift[16];
        TVX_ToolMath_Identity(shift);
        shift[12] = i * 0.5f / static_cast<float>(std::max(viewport->ViewportWidth, 1));
        shift[13] = j * 0.5f / static_cast<float>(std::max(viewport->ViewportHeight, 1));
        // Multiplied after the projection is loaded, so the shift acts on eye coordinates, before
        // projection, and moves all the boxes together.
        glMultMatrixf(shift);
    }
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(viewport->ModelViewMatrix);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (auto& [object, objectMesh] : transform_tools::Selected()) {
        glPushMatrix();
        // The box is measured in the mesh's own space and drawn through its total matrix, so it
        // turns and scales with the object.
        glMultMatrixf(objectMesh->totalMatrix);
        TVX_Vector3 lo, hi;
        transform_tools::ResolvedBox(objectMesh, lo, hi);
        // A wide black pass and then a thin white one leave a dark rim on each line, so it shows
        // against light and dark backgrounds.
        for (int pass = 0; pass < 2; ++pass) {
            const float grey = pass == 0 ? 0.0f : 1.0f;
            glColor4f(grey, grey, grey, 0.5f);
            glLineWidth(pass == 0 ? 3.0f : 1.0f);
            transform_tools::DrawBox(lo, hi);
        }
        glPopMatrix();
    }
    glLineWidth(1.0f);
    // The pops undo the pushes in reverse order, giving the motion decorations below the caller's
    // matrices again. Blending stays on until they are drawn.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    if (GetDirDepth())
        DrawDepthMotionViaConcentricBoxes(mesh, viewport, x, y);
    else
        DrawHorizVertMotion(mesh, viewport, x, y);
    glDisable(GL_BLEND);
}

// Resets one part of each selected object's placement and keeps the other two: 1 position, 2
// rotation, 3 scale. Another number leaves the values as they are.
void TVX_Transform::ResetSelected(int commandId)
{
    int count = 0;
    for (auto& [object, mesh] : transform_tools::Selected()) {
        // Runs once, ahead of the first change, and not at all when nothing is selected.
        if (count++ == 0) transform_tools::BeforeTransform();
        TVX_Placement placement = GetPlacement(object);
        const TVX_Placement reset;
        if (commandId == 1) std::copy(reset.pos, reset.pos + 3, placement.pos);
        if (commandId == 2) std::copy(reset.rotation, reset.rotation + 16, placement.rotation);
        if (commandId == 3) std::copy(reset.scale, reset.scale + 3, placement.scale);
        SetPlacement(object, placement);
        ShapeChanged(object, true);
    }
    if (count == 0) {
        transform_tools::Warn();
        return;
    }
    if (TVX_ObjectManager* objects = TVX_Objects()) objects->CalculateWorldDimensions();
    TVX_SetViewportsNavigating(true);
}

bool TVX_Transform::CommandCB(KZMEvent* event)
{
    if (event) ResetSelected(event->GetCommand());
    return true;
}

// ---- TVX_MoveTransform -------------------------------------------------------------------

TVX_MoveTransform::TVX_MoveTransform()
{
    SetName("%s", Lang.GetText(625));
    SetHint("%s", Lang.GetText(626));
    cursorImage = iconImage = TVX_GL_GetTextureFromList("Transform-Move");
}

// Turns the drag since the press into an offset in the view's axes, then into world space, and
// adds it to each object's position at the press. All selected objects move by the same offset, so
// their distances stay.
bool TVX_MoveTransform::OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    if (!TVX_Transform::OnMotion(mesh, viewport, x, y)) return false;
    float step[2];
    GetTwoDimStrength(mesh, viewport, step, pressX, pressY, x, y);
    const float dx = AdjustValueForSensitvity(step[0]) * GetStrength();
    const float dy = AdjustValueForSensitvity(step[1]) * GetStrength();
    TVX_Vector3 d;
    // Depth takes precedence: up and down motion then moves along the view's z axis, and the
    // horizontal and vertical switches are not consulted.
    if (GetDirDepth())
        d = {0.0f, 0.0f, dy};
    else
        d = {GetDirHoriz() ? dx : 0.0f, GetDirVert() ? dy : 0.0f, 0.0f};
    // Only the rotation applies, since an offset is a direction and must not pick up the view's
    // translation.
    const TVX_Vector3 w = transform_tools::Rotate(viewport->InverseRotationMatrix, d);
    const auto selected = transform_tools::Selected();
    for (auto& [object, objectMesh] : selected) {
        TVX_Placement placement = GetPlacement(object);
        const TVX_Vector3 pos = transform_tools::Vec(PlacementAtPress(object).pos) + w;
        placement.pos[0] = pos.x, placement.pos[1] = pos.y, placement.pos[2] = pos.z;
        SetPlacement(object, placement);
        ShapeChanged(object, false);
    }
    if (selected.empty()) return true;
    std::string hint = transform_tools::Format("[b]%s[/b] = {%.4f, %.4f, %.4f}", Lang.GetText(656), w.x, w.y, w.z);
    // The first hint line is the offset of this drag; a single object also gets its resulting
    // position.
    if (selected.size() == 1) {
        const float* pos = selected[0].second->translation;
        hint += transform_tools::Format("\n[b]%s[/b] - {%.4f, %.4f, %.4f}", Lang.GetText(1566), pos[0], pos[1], pos[2]);
    }
    transform_tools::Hint(hint);
    AfterStep(static_cast<int>(selected.size()));
    return true;
}

// ---- TVX_RotateTransform -----------------------------------------------------------------

TVX_RotateTransform::TVX_RotateTransform()
{
    SetName("%s", Lang.GetText(652));
    SetHint("%s", Lang.GetText(653));
    cursorImage = iconImage = TVX_GL_GetTextureFromList("Transform-Rotate");
    // In degrees; ManualRotate converts it to radians.
    manualAngle = 45.0f;
}

std::string TVX_RotateTransform::GetDepthName() { return Lang.GetText(148); }
std::string TVX_RotateTransform::GetDepthHint() { return Lang.GetText(149); }

void TVX_RotateTransform::UpdateParameters()
{
    TVX_Transform::UpdateParameters();
    TVX_AddManualRotateParameters(this, &manualAngle, ManualRotateCB);
}

// Turns the selection from its state at the press. A single object keeps its position, while
// several also circle their common centre, so the group turns as one body.
bool TVX_RotateTransform::OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    if (!TVX_Transform::OnMotion(mesh, viewport, x, y)) return false;
    // Drags with other buttons are accepted but rotate nothing.
    if (lastButton != 0) return true;
    float r[16], horizontal = 0.0f, vertical = 0.0f, tilt = 0.0f;
    const bool depth = GetDirDepth();
    if (depth)
        GetTiltRotationFromViewportMotion(viewport, x - pressX, tilt, r);
    else
        GetTwoDimRotationFromViewportMotion(viewport, x - pressX, y - pressY, horizontal, vertical, r);
    // V ∘ R ∘ V⁻¹: the drag's turn about the view's axes, in world space.
    float turn[16], vr[16];
    // With row vectors the left factor acts first: a point goes into the view's axes, is turned
    // there and comes back. For an unrotated view the result is simply the drag's own rotation.
    KZMMatrix_MultiplyMatrix4x4(viewport->RotationMatrix, r, vr);
    KZMMatrix_MultiplyMatrix4x4(vr, viewport->InverseRotationMatrix, turn);

    const auto selected = transform_tools::Selected();
    const int n = static_cast<int>(selected.size());
    TVX_Vector3 c{0.0f, 0.0f, 0.0f};
    // Box centres plus positions at the press, averaged below. This is the mean of the centres,
    // not the centre of a box around them all: centres at x = 0, 0 and 6 give 2, not 3.
    for (auto& [object, objectMesh] : selected)
        c += transform_tools::BoxCentre(objectMesh) + transform_tools::Vec(PlacementAtPress(object).pos);
    if (n > 0) c = c * (1.0f / static_cast<float>(n));
    for (auto& [object, objectMesh] : selected) {
        const TVX_Placement& press = PlacementAtPress(object);
        TVX_Placement placement = GetPlacement(object);
        // The object's own rotation comes first and the drag's turn second, so the turn follows
        // the view's axes and not the object's.
        KZMMatrix_MultiplyMatrix4x4(press.rotation, turn, placement.rotation);
        if (n > 1) {
            const TVX_Vector3 centre = transform_tools::BoxCentre(objectMesh) + transform_tools::Vec(press.pos);
            // Turns the object's centre about the common one, then takes the box centre off again,
            // because the stored position excludes it. With centres at x = 0 and 4 the common one
            // is 2, and a half turn about y swaps them.
            const TVX_Vector3 pos =
                transform_tools::Rotate(turn, centre - c) + c - transform_tools::BoxCentre(objectMesh);
            placement.pos[0] = pos.x, placement.pos[1] = pos.y, placement.pos[2] = pos.z;
        }
        SetPlacement(object, placement);
        ShapeChanged(object, true);
    }
    if (n == 0) return true;
    const float toDegrees = static_cast<float>(180.0 / M_PI);
    if (depth)
        transform_tools::Hint(transform_tools::Format("[b]%s[/b] = {%.2f, %.2f, %.2f}", Lang.GetText(671),
                                                      0.0f, 0.0f, tilt * toDegrees));
    else
        transform_tools::Hint(transform_tools::Format("[b]%s[/b] = {%.2f, %.2f, %.2f}", Lang.GetText(671),
                                                      GetDirHoriz() ? horizontal * toDegrees : 0.0f,
                                                      GetDirVert() ? vertical * toDegrees : 0.0f, 0.0f));
    AfterStep(n);
    return true;
}

// Unlike a drag, this starts from the current placement, so repeated presses add up: two at 45
// degrees make 90. Positions are not touched, even with several objects selected. It returns false
// only when no matrix can be made for the axis; an empty selection gives a warning and true.
bool TVX_RotateTransform::ManualRotate(int axis)
{
    float r[16];
    if (!TVX_RotateView::ManualRotationMatrix(axis, manualAngle / 180.0f * static_cast<float>(M_PI), r)) return false;
    int count = 0;
    for (auto& [object, mesh] : transform_tools::Selected()) {
        if (count++ == 0) transform_tools::BeforeTransform();
        TVX_Placement placement = GetPlacement(object);
        // A separate result array, since the placement's rotation is still being read as a factor.
        float rotation[16];
        KZMMatrix_MultiplyMatrix4x4(placement.rotation, r, rotation);
        std::copy(rotation, rotation + 16, placement.rotation);
        SetPlacement(object, placement);
        ShapeChanged(object, true);
    }
    if (count > 0)
        TVX_AllViewportsChanged();
    else
        transform_tools::Warn();
    return true;
}

bool TVX_RotateTransform::ManualRotateCB(KZMEvent* event)
{
    auto* tool = TVX_ToolOfEventOwner<TVX_RotateTransform>(event);
    // An event that leads to no rotate tool is reported as not handled.
    return tool ? tool->ManualRotate(event->GetCommand()) : false;
}

// ---- TVX_ScaleTransform ------------------------------------------------------------------

TVX_ScaleTransform::TVX_ScaleTransform()
{
    SetName("%s", Lang.GetText(633));
    SetHint("%s", Lang.GetText(634));
    cursorImage = iconImage = TVX_GL_GetTextureFromList("Transform-Scale");
    // All three directions start on, so a first drag scales evenly.
    dirHoriz = dirVert = dirDepth = true;
}

// Scales from the state at the press by one factor, applied to the directions that are on. Several
// objects also move away from or towards their common centre, so the spacing grows with the size.
bool TVX_ScaleTransform::OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    if (!TVX_Transform::OnMotion(mesh, viewport, x, y)) return false;
    // Vertical travel drives the factor whenever the vertical or depth direction is on; horizontal
    // travel does so only when both are off.
    const float amount = GetDirVert() || GetDirDepth() ? y - pressY : x - pressX;
    const float v = AdjustValueForSensitvity(GetStrength() * amount);
    // The floor keeps the factor above zero, so an object cannot collapse or turn inside out: v =
    // 0.5 gives 1.5, while v = -1.5 would give -0.5 and becomes 0.01.
    const float factor = std::max(1.0f + v, transform_tools::kMinimumScale);
    const float s[3] = {GetDirHoriz() ? factor : 1.0f, GetDirVert() ? factor : 1.0f, GetDirDepth() ? factor : 1.0f};

    const auto selected = transform_tools::Selected();
    const int n = static_cast<int>(selected.size());
    TVX_Vector3 c{0.0f, 0.0f, 0.0f};
    // The mean of the positions alone; box centres are not added here, as they are for rotation.
    for (auto& [object, objectMesh] : selected) c += transform_tools::Vec(PlacementAtPress(object).pos);
    if (n > 0) c = c * (1.0f / static_cast<float>(n));
    const float centre[3] = {c.x, c.y, c.z};
    for (auto& [object, objectMesh] : selected) {
        const TVX_Placement& press = PlacementAtPress(object);
        TVX_Placement placement = GetPlacement(object);
        for (int k = 0; k < 3; ++k) {
            placement.scale[k] = press.scale[k] * s[k];
            // Positions 0 and 4 have their centre at 2; a factor of 1.5 moves them to -1 and 5. A
            // direction that is off has factor 1 and keeps its coordinate.
            if (n > 1) placement.pos[k] = (press.pos[k] - centre[k]) * s[k] + centre[k];
        }
        SetPlacement(object, placement);
        ShapeChanged(object, false);
    }
    if (n == 0) return true;
    // Shown in percent, so a factor of 1.5 reads 150.00. For a single object the second line gives
    // its total scale, which includes what it had before the drag.
    std::string hint = transform_tools::Format("[b]%s[/b] = {%.2f, %.2f, %.2f}", Lang.GetText(460),
                                               100.0f * s[0], 100.0f * s[1], 100.0f * s[2]);
    if (n == 1) {
        const float* scale = selected[0].second->scale;
        hint += transform_tools::Format("\n[b]%s[/b] - {%.4f, %.4f, %.4f}", Lang.GetText(1567),
                                        100.0f * scale[0], 100.0f * scale[1], 100.0f * scale[2]);
    }
    transform_tools::Hint(hint);
    AfterStep(n);
    return true;
}
