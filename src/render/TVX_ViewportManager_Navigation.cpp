// Moving, centring and framing viewport cameras, the auto views that follow
// another viewport, and the layout.
#include <algorithm>
#include <cmath>
#include <optional>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "render/TVX_NavigationManager.h"
#include "render/TVX_RenderHooks.h"
#include "render/TVX_ViewportManager.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace {

constexpr int kCommandFlashViewport = 7016;
constexpr int kCommandLayoutChanged = 7018;
constexpr int kTextViewportLocked = 1461;
constexpr int kTextFramingSelection = 1186;
constexpr int kTextFramingAll = 1188;

// Hands the viewport to the navigation manager's undo, so callers run it before they touch the
// camera; run afterwards, the step would hold the new view. Without a manager nothing is recorded
// and the caller still moves the camera.
void RecordCamera(TVX_Viewport* viewport)
{
    if (TVX_NavigationManager* navigation = TVX_GetNavigationManager()) navigation->SetupUndo(viewport);
}

// Multiplies p as a row vector with w = 1: the translation sits in m[12] to m[14], and there is no
// division by w.
TVX_Vector3 Transform(const float* m, const TVX_Vector3& p)
{
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

// The scene's objects and, unless Shift is held, their selected vertices.
struct SceneCount {
    int objects = 0;
    long selectedVertices = 0;
};
SceneCount CountScene()
{
    SceneCount count;
    // Shift is read once per count. While it is held, selectedVertices stays 0, so both resets
    // frame the whole scene even when vertices are selected.
    const bool ignoreSelection = OS.IsShiftHeldRightNow();
    for (TVX_Object* object : TVX_Render_GetObjectQueue(0)) {
        if (!object) continue;
        // An object without a mesh still counts here, so it is enough to make a reset frame the
        // scene.
        ++count.objects;
        if (TVX_Mesh* mesh = object->GetMesh(); mesh && !ignoreSelection)
            count.selectedVertices += mesh->GetSelectedVertexCount();
    }
    return count;
}

TVX_Object* CurrentObject()
{
    TVX_ObjectManager* objects = TVX_Objects();
    return objects ? objects->GetCurrentObject() : nullptr;
}

// Returns a reference so that callers can assign to the component. Any axis other than 0 or 1
// gives z, which is why callers check for 0 to 2 first.
float& Axis(TVX_Vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

}  // namespace

// Shifts the look-at point in the space of the combined matrix and brings it back through the
// inverse. Its z there is left alone, so the move runs across the view: a point placed at (0.1, 0,
// 0.4) with dx = 0.2 becomes (0.3, 0, 0.4). The two matrices must belong to the same camera state.
// No undo step is recorded here.
void TVX_ViewportManager::MoveViewport(float dx, float dy)
{
    TVX_Viewport* viewport = CurrentViewport();
    if (!viewport) return;
    TVX_Vector3 onScreen = Transform(viewport->CombinedMatrix, viewport->GetLookAt());
    onScreen.x += dx;
    onScreen.y += dy;
    viewport->SetLookAt(Transform(viewport->InverseCombinedMatrix, onScreen));
    IsNavigating = 1;
    OnSingleViewportChanged(viewport);
}

void TVX_ViewportManager::ZeroViewport(TVX_Viewport* viewport, int axis)
{
    // A bad axis leaves before RecordCamera, so a call that changes nothing adds no undo step.
    if (!viewport || axis < 0 || axis > 2) return;
    RecordCamera(viewport);
    TVX_Vector3 lookAt = viewport->GetLookAt();
    Axis(lookAt, axis) = 0.0f;
    viewport->SetLookAt(lookAt);
    OnSingleViewportChanged(viewport);
}

void TVX_ViewportManager::CentreViewport(TVX_Viewport* viewport, int axis)
{
    if (!viewport || axis < 0 || axis > 2) return;
    // The meshes' own boxes, without the objects' matrices.
    TVX_Vector3 min, max;
    bool first = true;
    for (TVX_Object* object : TVX_Render_GetObjectQueue(0)) {
        TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
        if (!mesh) continue;
        const TVX_Vector3 low{mesh->boundsMin[0], mesh->boundsMin[1], mesh->boundsMin[2]};
        const TVX_Vector3 high{mesh->boundsMax[0], mesh->boundsMax[1], mesh->boundsMax[2]};
        // The first mesh's box replaces min and max instead of being merged, so their starting
        // values cannot stretch the result.
        min = first ? low : TVX_Vector3{std::min(min.x, low.x), std::min(min.y, low.y), std::min(min.z, low.z)};
        max = first ? high : TVX_Vector3{std::max(max.x, high.x), std::max(max.y, high.y), std::max(max.z, high.z)};
        first = false;
    }
    RecordCamera(viewport);
    TVX_Vector3 lookAt = viewport->GetLookAt();
    // Only the chosen axis moves to the middle of the box: bounds of -2 and 6 give 2. The other
    // two components keep their values.
    Axis(lookAt, axis) = (Axis(min, axis) + Axis(max, axis)) * 0.5f;
    viewport->SetLookAt(lookAt);
    OnSingleViewportChanged(viewport);
}

// Frames the selection if there is one, otherwise everything. A locked viewport answers with an
// event and a warning, a navigation-locked one returns silently; both leave before the undo step
// is recorded.
void TVX_ViewportManager::ResetCurrentViewport()
{
    TVX_Viewport* viewport = CurrentViewport();
    if (!viewport) return;
    if (viewport->IsLocked()) {
        auto event = std::make_unique<KZMEvent>(0u, kCommandFlashViewport);
        // The owner is set first because the next line gives the event away.
        event->SetOwner(viewport);
        KZMEvents_PushEvent(std::move(event));
        OS.WarningMessage(Lang.GetText(kTextViewportLocked), viewport->GetName());
        return;
    }
    if (viewport->IsNavLocked()) return;
    RecordCamera(viewport);
    const SceneCount scene = CountScene();
    if (scene.selectedVertices > 0) {
        OS.PrintMessage("%s", Lang.GetText(kTextFramingSelection));
        viewport->FrameView(CurrentObject(), TVX_Framing_Selection);
    } else if (scene.objects > 0) {
        OS.PrintMessage("%s", Lang.GetText(kTextFramingAll));
        viewport->FrameView(CurrentObject(), TVX_Framing_All);
    }
    // Also reached with an empty scene, where the camera was recorded but not framed.
    OnFinishedNavigating(false);
}

void TVX_ViewportManager::ResetAllViewports()
{
    const SceneCount scene = CountScene();
    // Every viewport frames the same points: the box is found once.
    std::optional<TVX_FramingBox> box;
    for (int i = 0; i < 4; ++i) {
        TVX_Viewport* viewport = Viewport(i);
        if (!viewport || !viewport->Shown || viewport->IsNavLocked()) continue;
        RecordCamera(viewport);
        if (scene.selectedVertices == 0 && scene.objects == 0) continue;
        const TVX_Framing_Style style = scene.selectedVertices > 0 ? TVX_Framing_Selection : TVX_Framing_All;
        // The same text comes up for each viewport framed, up to four times in one call, hence the
        // variant that does not repeat it.
        OS.PrintMessageNoRepeat("%s", Lang.GetText(style == TVX_Framing_Selection ? kTextFramingSelection
                                                                                  : kTextFramingAll));
        // Found only when a viewport really needs it; if all are hidden or navigation-locked, the
        // search never runs.
        if (!box) box = TVX_FindFramingBox(CurrentObject(), style);
        viewport->FrameBox(*box, style);
    }
    OnFinishedNavigating(false);
}

// Viewports 1 to 3 are updated in order, so one that copies a lower index receives the view
// already updated in this pass. The state from before is kept to tell whether anything moved.
void TVX_ViewportManager::ProcessAutoViewports()
{
    TVX_Viewport* main = Viewport(0);
    for (int i = 1; i < 4; ++i) {
        TVX_Viewport* viewport = Viewport(i);
        if (!viewport || !viewport->Shown || viewport == main || !viewport->GetAutoView()) continue;
        float rotationBefore[16];
        std::copy_n(viewport->RotationMatrix, 16, rotationBefore);
        const TVX_Vector3 lookAtBefore = viewport->GetLookAt();
        const float zoomBefore = viewport->GetZoom();

        const TVX_Viewport* followed = Viewport(viewport->CopyViewportIndex);
        float rotation[16];
        if (followed) {
            std::copy_n(followed->RotationMatrix, 16, rotation);
        } else {
            // The main view's rotation, back out of the global orientation,
            // then this viewport's standard view.
            followed = main;
            // Starts as the identity, so without a global orientation the product below is just
            // the main view's rotation.
            float inverseGlobal[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            // The transpose serves as the inverse, which holds for a pure rotation. The
            // destination comes first here, but last in the multiplications.
            if (const float* global = TVX_GetGlobalOrientationMatrix()) KZMMatrix_Transpose4x4(inverseGlobal, global);
            float mainThenBack[16];
            KZMMatrix_MultiplyMatrix4x4(main->RotationMatrix, inverseGlobal, mainThenBack);
            KZMMatrix_MultiplyMatrix4x4(mainThenBack, viewport->DefaultRotationMatrix, rotation);
        }
        viewport->SetRotationMatrix(rotation);
        viewport->SetLookAt(followed->GetLookAt());
        viewport->SetZoom(followed->GetZoom());

        const TVX_Vector3 lookAt = viewport->GetLookAt();
        // Compares what the viewport holds now, not the values handed to the setters, so a setter
        // that left the view alone counts as no change. The tolerance is practically zero: a shift
        // of 0.000001 still notifies, while an idle pass does not.
        const bool unchanged = KZMMatrix_AreEqual4x4(viewport->RotationMatrix, rotationBefore, 1e-30f) &&
                               std::fabs(lookAt.x - lookAtBefore.x) < 1e-30f &&
                               std::fabs(lookAt.y - lookAtBefore.y) < 1e-30f &&
                               std::fabs(lookAt.z - lookAtBefore.z) < 1e-30f &&
                               Float_Equal(viewport->GetZoom(), zoomBefore, 1e-30f);
        if (!unchanged) OnSingleViewportChanged(viewport);
    }
}

// Only the main-and-column layout sets standard views; other layouts leave the four cameras as
// they are here. The layout event is pushed last, once the configuration and views are in place.
void TVX_ViewportManager::ChangeViewportSetup(eViewportConfig config)
{
    ConfigurationValue = config;
    TVX_Render_ForgetMaximizedPanel();
    if (config == eViewportConfig_MainAndColumn) {
        if (TVX_Viewport* main = Viewport(0)) main->SetAutoView(false);
        if (TVX_Viewport* top = Viewport(1)) top->SetToTop(true);
        if (TVX_Viewport* left = Viewport(2)) left->SetToLeft(true);
        if (TVX_Viewport* back = Viewport(3)) back->SetToBack(true);
    }
    OnFinishedNavigating(false);
    KZMEvents_PushEvent(kCommandLayoutChanged);
}

void TVX_ViewportManager::OnBeforeNavigating(bool autoDepth)
{
    // Moves the look-at point to the weighted depth of the selected vertices while keeping its
    // place on screen. It has to come before the navigation that uses that point.
    if (autoDepth) DoAutoCalculateDepthLookAt();
}
