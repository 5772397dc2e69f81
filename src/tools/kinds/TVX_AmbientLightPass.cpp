/*
 * Lights the scene's meshes by raising their vertex selection values. Every hundredth vertex of a
 * control mesh gives a direction from that mesh's centre; the current viewport is turned to look
 * from there, vertex culling runs to its end, and AddLight adds to the vertices seen, by the angle
 * fade and the intensity stored for that control vertex. The views run one after another because
 * they share the viewport and the culling result. The checks come before the first change, so a
 * refused pass leaves selections and view as they were.
 */
#include "tools/kinds/TVX_AmbientLightPass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/managers/TVX_StateVariableManager.h"
#include "core/TOS.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_Selection.h"
#include "tools/brushstate/TVX_CullingManager.h"

namespace ambient_pass_detail {

constexpr const char* kControlObjectName = ".Ambient";
constexpr const char* kIntensitiesName = "Light-Intensities";
constexpr const char* kInUseReason = "Ambient Selection";
constexpr const char* kUndoStepName = "Ambient Pass";
// Every this many control vertices one view is taken.
constexpr int kControlVertexStep = 100;

// The whole queue is walked and the name must match exactly; of several objects with that name the
// last one is taken, unlike FindIntensities, which takes the first.
TVX_Object* FindControlObject()
{
    TVX_Object* found = nullptr;
    for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(0); !queue.IsEmpty(); queue++)
        if (std::strcmp(queue.Front()->GetName(), kControlObjectName) == 0) found = queue.Front();
    return found;
}

TVX_Selection* FindIntensities(TVX_Mesh* mesh)
{
    for (TVX_Queue<TVX_Selection*> queue = mesh->GetSelectionQueue(); !queue.IsEmpty(); queue++)
        if (std::strcmp(queue.Front()->GetName(), kIntensitiesName) == 0) return queue.Front();
    return nullptr;
}

TVX_Vector3 WorldPosition(TVX_Object* object, const float* p)
{
    // The transform works in place, so it gets a copy and the mesh keeps its local position.
    float world[3] = {p[0], p[1], p[2]};
    object->TransformPositionIntoWorldSpace(world);
    return {world[0], world[1], world[2]};
}

// The rotation (row vectors, as the camera keeps it) whose view direction,
// the direction towards the viewer, is `towardsViewer` (a unit vector): its
// columns are the eye's x, y and z axes in world space.
void RotationLookingAlong(const TVX_Vector3& towardsViewer, float* m)
{
    const TVX_Vector3 z = towardsViewer;
    // Up is world y, unless the view runs along it.
    const TVX_Vector3 up = std::fabs(z.y) > 0.99f ? TVX_Vector3{0.0f, 0.0f, -1.0f} : TVX_Vector3{0.0f, 1.0f, 0.0f};
    // Were up parallel to z, this product would be zero and could not be scaled to length 1. For z
    // = (0, 0, 1) the axes become x = (1, 0, 0) and y = (0, 1, 0), the identity. y needs no
    // scaling, as z and x are perpendicular unit vectors.
    TVX_Vector3 x = Cross(up, z);
    x *= 1.0f / std::sqrt(Dot(x, x));
    const TVX_Vector3 y = Cross(z, x);
    const float rotation[16] = {x.x, y.x, z.x, 0.0f, x.y, y.y, z.y, 0.0f, x.z, y.z, z.z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    std::copy(rotation, rotation + 16, m);
}

// Adds one view's light to the vertices of every visible object but the control.
void AddLight(TVX_Object* control, TVX_CullingManager& culling, const TVX_Vector3& viewDirection, float amount)
{
    const float cutoff = GetFadeCutoff(), falloff = GetFadeFalloff();
    for (auto [object, mesh] : TVX_ObjectMeshes(0)) {
        if (object == control || !object->visible) continue;
        for (int v = 0; v < mesh->GetVertexCount(); ++v) {
            if (mesh->VertexFlags(v) & (TKZMVertex_Hidden | TKZMVertex_Locked)) continue;
            if (culling.IsVertexObscured(mesh, v)) continue;
            const float* n = mesh->vertexNormals.Element(v);
            const float fade = GetFadeByAngleFactor(cutoff, falloff, viewDirection, {n[0], n[1], n[2]});
            // Adds to the value already there, so light gathers over the views and on top of an
            // earlier selection; past 1 it is cut.
            mesh->SetVSelect(v, std::clamp(mesh->GetResolvedVSelect(v) + fade * amount, 0.0f, 1.0f));
        }
    }
}

}  // namespace ambient_pass_detail

TVX_AmbientPassResult TVX_AmbientLightPass()
{
    TVX_CullingManager* culling = TVX_GetCullingManager();
    if (!culling || culling->GetCullingMethod() != TCullingMethod_PerVertex) {
        OS.WarningMessage("%s", "Please set culling method to 'Per Vertex'");
        return TVX_AmbientPassResult::WrongCullingMethod;
    }
    TVX_Object* control = ambient_pass_detail::FindControlObject();
    TVX_Mesh* controlMesh = control ? control->GetMesh() : nullptr;
    if (!controlMesh) {
        OS.WarningMessage("%s", "Ambient control mesh not found");
        return TVX_AmbientPassResult::NoControlMesh;
    }
    TVX_Selection* intensities = ambient_pass_detail::FindIntensities(controlMesh);
    if (!intensities) {
        OS.WarningMessage("%s", "Ambient selection values not found in control mesh");
        return TVX_AmbientPassResult::NoIntensities;
    }
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    TVX_Viewport* viewport = viewports ? viewports->CurrentViewport() : nullptr;
    if (!viewport) return TVX_AmbientPassResult::NoViewport;

    TVX_WorkerManager* hub = TVX_Hub();
    TVX_SelectionManager* selections = hub ? hub->SelectionManager() : nullptr;
    // No return lies between here and the end, so NotInUse and AfterFullSelection below match
    // these calls.
    intensities->IsInUse(ambient_pass_detail::kInUseReason);
    if (selections) selections->BeforeSelect(ambient_pass_detail::kUndoStepName);
    intensities->Expand();

    const int count = controlMesh->GetVertexCount();
    // Shares the total over the views: 1000 vertices give 10 views of 0.1 each, 250 give 3 views
    // of 0.4. With no vertices the quotient is infinite, but the loop does not run.
    const float weight = 100.0f / static_cast<float>(count);
    controlMesh->CalculateBounds();
    float boxCentre[3];
    for (int axis = 0; axis < 3; ++axis)
        boxCentre[axis] = (controlMesh->boundsMin[axis] + controlMesh->boundsMax[axis]) * 0.5f;
    const TVX_Vector3 centre = ambient_pass_detail::WorldPosition(control, boxCentre);
    TVX_Object* current = TVX_Objects() ? TVX_Objects()->GetCurrentObject() : nullptr;

    for (int i = 0; i < count; i += ambient_pass_detail::kControlVertexStep) {
        TVX_Vector3 towardsLight =
            ambient_pass_detail::WorldPosition(control, controlMesh->resolvedVertices.Element(i)) - centre;
        const float length = std::sqrt(Dot(towardsLight, towardsLight));
        // A vertex on the centre has no direction, and a NaN length fails this test as well.
        if (!(length > 0.0f)) continue;
        towardsLight *= 1.0f / length;
        float rotation[16];
        ambient_pass_detail::RotationLookingAlong(towardsLight, rotation);
        // The order matters: rotation, framing and matrices must stand before culling is
        // restarted, and AddLight may read the obscured state only once the wait is over.
        viewport->SetRotationMatrix(rotation);
        viewport->FrameView(current, TVX_Framing_Object);
        viewports->OnSingleViewportChanged(viewport);  // the matrices the culler reads
        culling->InvalidateCulling();
        culling->StartVertexCulling();
        culling->WaitForVertexCullingToBeCompleted();
        // Control vertices past the end of the selection count as intensity 0.
        const float intensity = i < intensities->GetVCount() ? intensities->GetVSelect(i) : 0.0f;
        ambient_pass_detail::AddLight(control, *culling, viewport->ViewDirection, weight * intensity);
    }

    intensities->NotInUse(ambient_pass_detail::kInUseReason);
    if (selections) selections->AfterFullSelection();
    viewports->OnFinishedNavigating(false);
    return TVX_AmbientPassResult::Done;
}
