/*
 * Answers how visible a vertex is to the brush, from 0 for culled to 1 for visible, under the
 * culling method in force. Changing the method or the tool drops earlier results, and a background
 * pass of the polygon culler is started when a method needs one. Queries wait for that pass's
 * initial setup, then read or fill the mesh's cached culling values under the culler's mutex. A
 * snapshot of method and view lets a series of queries work from the same state.
 */
#include "tools/brushstate/TVX_CullingManager.h"

#include <algorithm>

#include "app/TVX_Hub.h"
#include "core/KZMEvent.h"
#include "mesh/TKZMPolyMesh.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "tools/TVX_CommandIds.h"
#include "tools/brushstate/TVX_SmartCuller.h"
#include "tools/TVX_ToolManager.h"

TVX_CullingManager* TVX_GetCullingManager()
{
    TVX_WorkerManager* hub = TVX_Hub();
    return hub ? hub->CullingManager() : nullptr;
}

namespace culling_manager {

// The methods whose visibility needs no per-vertex pass.
bool NeedsNoPass(TCullingMethod method)
{
    return method == TCullingMethod_None || method == TCullingMethod_Smart || method == TCullingMethod_PerPixel ||
           method == TCullingMethod_PerPixelHard;
}

float* Values(TVX_Mesh* mesh) { return mesh ? mesh->vertexCullingValues.get() : nullptr; }

// The queries here store 0 or 1, so an entry at or below -0.9 stands for a value not worked out
// yet.
bool Computed(float value) { return value > -0.9f; }

}  // namespace culling_manager

TVX_CullingManager::TVX_CullingManager() { SetName("%s", "TVX_CullingManager"); }

// The manager owns both cullers. Deleting them is harmless if Initialize never created them.
TVX_CullingManager::~TVX_CullingManager()
{
    delete smartCuller;
    delete polygonCuller;
}

void TVX_CullingManager::Initialize()
{
    TVX_Manager::Initialize();
    // The null checks let Initialize run again without leaking or replacing a culler that is in
    // use.
    if (!polygonCuller) polygonCuller = new TVX_PolygonCuller;
    if (!smartCuller) smartCuller = new TVX_SmartCuller;
}

void TVX_CullingManager::CancelWork()
{
    if (!polygonCuller) return;
    polygonCuller->Invalidate();
    polygonCuller->CancelThread(true);
}

void TVX_CullingManager::SetCullingMethod(TCullingMethod method)
{
    InvalidateCulling();
    // The hard variant is stored as plain per-pixel, so neither field receives it from this call.
    if (method == TCullingMethod_PerPixelHard) method = TCullingMethod_PerPixel;
    mainCullingMethod = method;
    // Set before the tool is asked, so the update compares the tool's answer with the new choice.
    // If back faces are chosen and the tool answers per vertex, the pass is cancelled and the
    // interface refreshed; if it agrees, neither happens.
    cullingMethod = method;
    UpdateEffectiveCullingMethod();
    if (auto* weights = TVX_HubService<TVX_VertexWeightServices>(TVX_ManagerSlot::VertexWeight)) weights->InvalidateAll();
}

void TVX_CullingManager::UpdateEffectiveCullingMethod()
{
    TCullingMethod before = cullingMethod;
    TVX_ToolManager* tools = TVX_GetToolManager();
    // The tool has the last word on the method in force, while mainCullingMethod keeps what was
    // chosen. Without a current tool the method stays as it is.
    if (tools && tools->currentTool) cullingMethod = tools->currentTool->GetEffectiveCullingMethod();
    if (cullingMethod == before) return;
    CancelWork();
    KZMEvents_PushEvent(TVX_ToolCommand_RefreshToolInterface);
}

void TVX_CullingManager::SetPerPixelPrecision(float precision) { perPixelPrecision = std::clamp(precision, 0.0f, 1.0f); }

void TVX_CullingManager::StartVertexCulling()
{
    // Starts a pass even when the present one is still valid; the next method is the one that
    // checks first.
    if (polygonCuller) polygonCuller->Start(cullingMethod);
}

void TVX_CullingManager::StartVertexCullingIfNecessary(bool wait)
{
    if (culling_manager::NeedsNoPass(cullingMethod)) return;
    if (polygonCuller && !polygonCuller->IsValid()) polygonCuller->Start(cullingMethod);
    // This waits for the initial setup only. Code that needs the whole pass finished must call
    // WaitForVertexCullingToBeCompleted.
    if (wait && polygonCuller) polygonCuller->WaitForInitialSetup();
}

void TVX_CullingManager::WaitForCullingToBecomeReady()
{
    if (culling_manager::NeedsNoPass(cullingMethod)) return;
    if (polygonCuller && polygonCuller->IsValid())
        polygonCuller->WaitForInitialSetup();
    else
        StartVertexCullingIfNecessary(true);
}

void TVX_CullingManager::WaitForVertexCullingToBeCompleted()
{
    if (polygonCuller) polygonCuller->WaitForCompletion();
}

void TVX_CullingManager::CleanTemporaryMemory()
{
    if (smartCuller) smartCuller->CleanTemporaryMemory();
}

void TVX_CullingManager::InvalidateCulling()
{
    if (polygonCuller) polygonCuller->Invalidate();
}

bool TVX_CullingManager::IsCullingValid()
{
    // With no pass to run there is nothing that could be out of date.
    if (culling_manager::NeedsNoPass(cullingMethod)) return true;
    return polygonCuller && polygonCuller->IsValid();
}

TVX_CullingSnapshot TVX_CullingManager::TakeSnapshot() const
{
    TVX_CullingSnapshot snapshot;
    snapshot.method = cullingMethod;
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    TVX_Viewport* viewport = viewports ? viewports->CurrentViewport() : nullptr;
    if (viewport) {
        snapshot.viewDirection = viewport->ViewDirection;
        // The matrix is copied rather than pointed to, so later changes to the viewport do not
        // reach queries made with this snapshot.
        std::copy(viewport->CombinedMatrix, viewport->CombinedMatrix + 16, snapshot.matrix);
        snapshot.hasViewport = true;
    } else if (g_currentViewportMatrix) {
        // This fallback supplies only a matrix; the view direction keeps the snapshot's default.
        std::copy(g_currentViewportMatrix, g_currentViewportMatrix + 16, snapshot.matrix);
        snapshot.hasViewport = true;
    }
    return snapshot;
}

float TVX_CullingManager::GetVertexCulledValue(TVX_Mesh* mesh, int vertex)
{
    // Tested before the snapshot is taken, to spare the matrix copy for methods that treat every
    // vertex as visible.
    if (culling_manager::NeedsNoPass(cullingMethod)) return 1.0f;
    return GetVertexCulledValue(TakeSnapshot(), mesh, vertex);
}

// The caller must hold the values mutex and have checked polygonCuller, because this reads and
// writes the shared cache without locking. An index out of range counts as culled.
float TVX_CullingManager::PerVertexValue(const TVX_CullingSnapshot& snapshot, TVX_Mesh* mesh, int vertex)
{
    float* values = culling_manager::Values(mesh);
    if (!values || vertex < 0 || vertex >= mesh->GetVertexCount()) return 0.0f;
    if (culling_manager::Computed(values[vertex])) return values[vertex];
    const TVX_Vector3& p = mesh->resolvedVertices.begin_Vector()[vertex];
    const float* m = snapshot.matrix;
    // A point is a row vector times the matrix; the translation is in 12..14.
    TVX_Vector3 screen{p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                       p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
    // The occlusion test runs only for an entry not yet computed; its answer is cached, so later
    // queries for this vertex return early.
    bool obscured = polygonCuller->IsPointObscured(mesh, vertex, screen, false);
    values[vertex] = obscured ? 0.0f : 1.0f;
    return values[vertex];
}

float TVX_CullingManager::GetVertexCulledValue(const TVX_CullingSnapshot& snapshot, TVX_Mesh* mesh, int vertex)
{
    // The method comes from the snapshot, so a change of the manager's method in between does not
    // affect this answer.
    if (culling_manager::NeedsNoPass(snapshot.method)) return 1.0f;
    if (!mesh || !polygonCuller) return 0.0f;
    // A mirrored vertex sees what its source vertex sees.
    if (mesh->activeVertexMap && vertex >= 0 && vertex < mesh->GetVertexCount()) {
        // Swapping the index here means the result is also cached under the source vertex, and
        // both sides share one entry. A source out of range leaves the vertex as it is.
        int source = mesh->activeVertexMap[vertex];
        if (source >= 0 && source < mesh->GetVertexCount()) vertex = source;
    }
    // Waiting comes before locking, so the mutex is not held for the length of the setup.
    polygonCuller->WaitForInitialSetup();
    std::lock_guard<std::mutex> hold(polygonCuller->GetValuesMutex());
    float* values = culling_manager::Values(mesh);
    if (!values || vertex < 0 || vertex >= mesh->GetVertexCount()) return 0.0f;
    switch (snapshot.method) {
    case TCullingMethod_BackFaces: {
        if (culling_manager::Computed(values[vertex])) return values[vertex];
        float result = 0.0f;
        int count = mesh->GetVertexPolygonCount(vertex);
        const int32_t* polygons = mesh->GetVertexPolygons(vertex);
        const TVX_Vector3& v = snapshot.viewDirection;
        for (int i = 0; i < count && polygons; ++i) {
            if (polygons[i] < 0 || polygons[i] >= mesh->polygonNormals.count) continue;
            const TVX_Vector3& n = mesh->polygonNormals.begin_Vector()[polygons[i]];
            // One polygon facing the view is enough. With view direction (0, 0, 1), normals (0, 0,
            // -1) and (0, 0.6, 0.8) give -1 and 0.8, so the vertex is visible. If none is
            // positive, it is culled.
            if (n.x * v.x + n.y * v.y + n.z * v.z > 0.0f) {
                result = 1.0f;
                break;
            }
        }
        values[vertex] = result;
        return result;
    }
    case TCullingMethod_PerVertex: return PerVertexValue(snapshot, mesh, vertex);
    case TCullingMethod_PerPolygon: {
        int count = mesh->GetVertexPolygonCount(vertex);
        const int32_t* polygons = mesh->GetVertexPolygons(vertex);
        for (int i = 0; i < count && polygons; ++i) {
            int polygon = polygons[i];
            // Stricter than per vertex: one hidden corner on any surrounding polygon culls this
            // vertex. Corner values are 0 or 1, so the tiny threshold just tests for 0. That
            // outcome is returned but not stored, because the cache holds each vertex's own
            // visibility.
            for (int corner = 0; corner < mesh->vGetPolyN(polygon); ++corner)
                if (PerVertexValue(snapshot, mesh, mesh->vGetPolyV(polygon, corner)) < 1e-30f) return 0.0f;
        }
        return values[vertex];
    }
    default: return 0.0f;
    }
}
