#pragma once
// TVX_CullingManager: the hidden-surface ("culling") method the user chose,
// the method in force for the current tool and the per-pixel precision; owner
// of the polygon culler, which works out per-vertex visibility for the current
// viewport on its own thread. Tools, vertex weights, the paint engine and the
// hover information ask it whether a vertex is hidden.
//
// Per-vertex values live in the mesh: below -0.9 not computed, 0 hidden, 1
// visible; a value below 1e-30 counts as hidden.
//
// Threads: everything on the GUI thread except the reads of one vertex's
// value. Work that runs on other threads takes a TVX_CullingSnapshot on the
// GUI thread when it starts and reads through it, so the method, view
// direction and matrix it uses never change under it; each read waits for
// the culler's set-up and holds its values mutex.

#include "app/TVX_Manager.h"
#include "app/TVX_ManagerServices.h"
#include "core/KZMMath.h"
#include "scene/TVX_PolygonCuller.h"

class TVX_Mesh;
class TVX_SmartCuller;

// What one batch of visibility reads uses, fixed when the batch starts.
struct TVX_CullingSnapshot {
    TCullingMethod method = TCullingMethod_None;
    TVX_Vector3 viewDirection{0.0f, 0.0f, 1.0f};  // towards the viewer, world space
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // world to screen
    bool hasViewport = false;
};

class TVX_CullingManager : public virtual TVX_Manager,
                           public virtual TVX_ToolManager_Aware,
                           public virtual TVX_ViewportManager_Aware,
                           public TVX_CullingServices {
public:
    // Methods SmartCulling, precision 0.5, no cullers until Initialize.
    TVX_CullingManager();
    ~TVX_CullingManager() override;

    // Creates the polygon culler, then the footprint culler.
    void Initialize() override;
    // Invalidates the culler's results and cancels its pass, waiting for it.
    void CancelWork() override;
    bool IsViewportDependent() override { return true; }

    // Stores the method (PerPixelHard becomes PerPixel) as main and in force,
    // updates the method in force for the tool and invalidates every vertex
    // weight.
    void SetCullingMethod(TCullingMethod method);
    TCullingMethod GetMainCullingMethod() const { return mainCullingMethod; }
    TCullingMethod GetCullingMethod() const { return cullingMethod; }
    // The current tool's GetEffectiveCullingMethod; a change cancels the
    // culler's pass and queues command 12015.
    void UpdateEffectiveCullingMethod() override;
    // Clamped to 0..1.
    void SetPerPixelPrecision(float precision);
    float PerPixelPrecision() const { return perPixelPrecision; }

    void StartVertexCulling();
    void StartVertexCullingIfNecessary(bool wait);
    void WaitForCullingToBecomeReady();
    void WaitForVertexCullingToBeCompleted();
    void InvalidateCulling();
    bool IsCullingValid();

    // The values for the method in force and the current viewport, now.
    TVX_CullingSnapshot TakeSnapshot() const;
    // Visibility of one vertex: 1 visible, 0 hidden (see the .cpp). The
    // first form reads the current state (GUI thread); the second is for
    // workers. A mirrored vertex takes the value of its source through the
    // mesh's active symmetry map.
    float GetVertexCulledValue(TVX_Mesh* mesh, int vertex);
    float GetVertexCulledValue(const TVX_CullingSnapshot& snapshot, TVX_Mesh* mesh, int vertex);
    bool IsVertexObscured(TVX_Mesh* mesh, int vertex) { return GetVertexCulledValue(mesh, vertex) < 1e-30f; }

    TVX_PolygonCuller* PolygonCuller() const { return polygonCuller; }
    // The footprint culler of the stroke brushes; null before Initialize.
    TVX_SmartCuller* SmartCuller() const { return smartCuller; }
    // Frees the footprint culler's tables (TVX_SmartCuller::CleanTemporaryMemory):
    // for the application's cleaning of temporary memory. GUI thread.
    void CleanTemporaryMemory();

private:
    // One vertex's value under PerVertex, computed when missing (mutex held).
    float PerVertexValue(const TVX_CullingSnapshot& snapshot, TVX_Mesh* mesh, int vertex);

    TVX_PolygonCuller* polygonCuller = nullptr;  // owned
    TVX_SmartCuller* smartCuller = nullptr;      // owned
    TCullingMethod mainCullingMethod = TCullingMethod_Smart;
    TCullingMethod cullingMethod = TCullingMethod_Smart;
    float perPixelPrecision = 0.5f;
};

// The hub's culling manager; null while there is none.
TVX_CullingManager* TVX_GetCullingManager();
