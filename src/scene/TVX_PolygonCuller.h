#pragma once
// TVX_PolygonCuller: the visibility culler. For the current viewport it
// gives every vertex of every mesh of the scene a culling value (1.0
// visible, 0.0 culled, -1.0 not computed yet), on a one-thread worker, so
// that brushes and selection tools leave alone what the user cannot see.
// The culling manager owns one, starts it with the effective method, reads
// the values under the values mutex while tools work, and may test single
// vertices itself (IsPointObscured) while the worker still runs.
//
// Viewport space: a resolved position carried by the current viewport's
// combined matrix (x' = m0 x + m4 y + m8 z + m12, likewise y' and z', no
// division): x' and y' in -1..1 inside the viewport, larger z' farther from
// the eye.
//
// Per vertex (methods 3 and 4): the polygons of the meshes' octree nodes in
// view are entered, by their viewport-space boxes, into a square grid of
// cells (about 4 x sqrt(polygons) a side, 10 to 2000); a vertex inside the
// viewport is culled when a triangle of some polygon in its cell covers it
// in x' and y' and lies nearer to the eye, its own polygons (also through
// weld targets) excepted. With symmetry in use only the vertices that are
// their own masters are tested and their twins take the same value.
//
// What the culler needs of the object, viewport and symmetry managers comes
// through the hooks of scene/TVX_SceneHooks.h: the scene's meshes with their
// value arrays, the current viewport and its octree nodes in view.
//
// Threads: Start, Invalidate, FinishWorkIfNecessary and the destructor on the
// GUI thread. The worker reads the meshes (polygons, resolved positions,
// octree, symmetry maps) without a lock; nobody may change them while it runs
// (geometry edits cancel the viewport workers first). Values are written
// under the values mutex, which the culling manager takes for every read and
// for its own tests; the grid is written only while the set-up mutex is held
// (WaitForInitialSetup returns once it is ready) and read afterwards without
// a lock. A cancelled pass stops within a few hundred vertices per worker
// and leaves the values it did not reach at -1.0. The passes spread over the
// worker pool; results do not depend on the pool's size.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/KZMMath.h"
#include "core/KZMTimer.h"
#include "core/threads/TVX_Workhorse.h"
#include "mesh/TKZMLargeAllocator.h"
#include "scene/TVX_SceneHooks.h"

class TKZMPolyMesh;
class TVX_Viewport;

enum TCullingMethod : int32_t {
    TCullingMethod_None = 0,          // every value 0.0, ready at once (the manager reads none)
    TCullingMethod_BackFaces = 1,     // faces turned away from the viewer, on the worker
    TCullingMethod_Smart = 2,         // nothing: the brush footprint culler works instead
    TCullingMethod_PerVertex = 3,     // occlusion grid, on the worker
    TCullingMethod_PerPolygon = 4,    // as per vertex (the manager widens the result to polygons)
    TCullingMethod_PerPixel = 5,      // every value 0.0 (the paint rasterizer tests depth per texel)
    TCullingMethod_PerPixelHard = 6,  // as per pixel
};

inline constexpr float TVX_CullingValue_Visible = 1.0f;
inline constexpr float TVX_CullingValue_Culled = 0.0f;
inline constexpr float TVX_CullingValue_NotComputed = -1.0f;
inline bool TVX_IsCullingValueComputed(float value) { return value > -0.1f; }

class TVX_PolygonCuller : public TVX_Workhorse {
public:
    // Method 0, ready, no grid (size 1), validation count -1.
    TVX_PolygonCuller();
    // Cancels a running pass and waits for it, then frees the grid.
    ~TVX_PolygonCuller() override;

    // Cancels and joins a running pass, then starts `method` for the current
    // viewport and the scene's meshes (see TCullingMethod): builds missing
    // octrees, fills the values as the method needs and launches the worker
    // for methods 1, 3 and 4. Methods above 6 only build the octrees.
    void Start(TCullingMethod method);
    // IsValid fails until the next Start.
    void Invalidate() { validationCount = -1; }
    // No cancellation was asked for, the viewport's validation counter is
    // the one the pass started with, and it is still the current viewport.
    // Any thread.
    bool IsValid();
    // Cancels the pass (without waiting) when it is no longer valid. The
    // worker calls it while it fills the grid.
    void ValidateViewport();
    // Returns once the grid of a per-vertex pass is ready (at once when no
    // pass is being set up).
    void WaitForInitialSetup();
    // Whether the viewport-space point `p` of `vertex` of `mesh` is hidden
    // behind a polygon of the grid. Without `insideOnly` a point outside the
    // viewport (or the grid) counts as obscured, with it as visible. Meshes
    // of the grid are looked up by id; one that no longer exists is skipped.
    // Call only while the grid is ready (IsReady); without a grid the point
    // counts as outside it.
    bool IsPointObscured(TKZMPolyMesh* mesh, int vertex, const TVX_Vector3& p, bool insideOnly);
    // Frees the grid (size 0) and sets ready.
    void Clean();
    // The base's completion, then Clean(); true unless the pass was cancelled.
    bool OnWorkCompletion() override;
    // A pass that computes nothing: takes and releases the set-up mutex and
    // is ready (nothing in the program uses these two).
    void CalculateAllNoCulling();
    static void* ThreadFuncForNoCulling(void* culler);

    // ---- Read-outs --------------------------------------------------------------------------------
    bool IsReady() const { return ready.load(); }
    TCullingMethod GetCullingMethod() const { return cullingMethod; }
    TVX_Viewport* GetViewport() const { return viewport; }
    // Only while the grid is ready.
    int GetGridSize() const { return gridSize; }
    void GetGridBounds(float* min, float* max) const;
    // The lock of every mesh's values; the culling manager holds it for each
    // read of a value and for its own tests. Never ask the worker pool for a
    // batch while holding it: the pass's workers take it inside one.
    std::mutex& GetValuesMutex() { return valuesMutex; }
    // Seconds the last grid set-up took (after the pass ended).
    double GetSetupSeconds() const { return timer.Read(); }
    // Called on the worker's threads at every cancellation poll with the
    // number of vertices handled so far (tests cancel a pass mid-run through
    // it). Set it only while no pass runs.
    void SetPollObserver(std::function<void(int64_t handled)> observer) { pollObserver = std::move(observer); }

    // Cells per side for a scene of `polygons` polygons: 4 x trunc(sqrt(P)),
    // clamped to 10 .. 2000.
    static int GridSizeForPolygons(int64_t polygons);

    // Steps of Start, public for the culling manager's own use and for tests.
    // Every mesh's values to -1.0 and the grid sized for their polygons;
    // nothing without a viewport. Only while no pass runs.
    void PreparePolygonsForCulling();
    // A grid of n x n empty cells with an empty box.
    void InitializeGrid(int n);

    static constexpr float kEdgeTolerance = 1e-6f;   // polygons' boxes are widened by this
    static constexpr double kPlaneTolerance = 1e-10; // a point must lie this far beyond a triangle's plane

private:
    // One polygon entered into the grid, with its viewport-space box.
    struct GridPolygon {
        int32_t slot = 0;     // index in `meshes`
        int32_t polygon = 0;  // index in that mesh
        float minX = 0.0f, maxX = 0.0f, minY = 0.0f, maxY = 0.0f, minZ = 0.0f;
    };

    struct ReadyOnExit;
    static void* ThreadFuncPerVertex(void* culler);
    static void* ThreadFuncBackFaces(void* culler);
    void PushPolygonsToGrid();
    void CalculateAllPoints();
    void CalculateAllBackfaceOnly();
    // Visits the vertices of the mesh in `slot` that the viewport's octree
    // walk yields; `decide` gives a vertex's value (called without a lock).
    // Writes them and their symmetric twins under the values mutex.
    template <class Decide>
    void WalkMeshVertices(int slot, Decide&& decide);
    template <class Resolve>
    bool Obscured(Resolve&& meshOfSlot, const TKZMPolyMesh* mesh, int vertex, const TVX_Vector3& p,
                  bool insideOnly) const;
    // Marks readiness and wakes WaitForInitialSetup.
    void SetReady(bool value);
    bool Poll(int64_t handled);
    TVX_Vector3 ToViewport(const float* position) const;

    TCullingMethod cullingMethod = TCullingMethod_None;
    std::atomic<int> validationCount{-1};  // the viewport's validation counter when the pass started
    std::atomic<bool> ready{true};
    TVX_Viewport* viewport = nullptr;      // not owned: the viewport of the pass
    float matrix[16];                      // its combined matrix at Start
    std::vector<TVX_CullingMesh> meshes;   // the scene at Start, in object-queue order
    std::vector<uint32_t> meshIds;         // their registry ids
    // The grid: cell (cx, cy) = index cy x N + cx holds entries
    // cellStart[index] .. cellStart[index + 1] - 1 of `entries`, each an
    // index into `polygons`, in walk order.
    TKZMLargeVector<GridPolygon> polygons;
    TKZMLargeVector<int64_t> cellStart;
    TKZMLargeVector<int32_t> entries;
    int gridSize = 1;
    float boundsMin[3] = {2.0f, 2.0f, 2.0f};
    float boundsMax[3] = {-2.0f, -2.0f, -2.0f};
    TKZMTimer timer;                        // times the grid set-up
    std::mutex valuesMutex;                 // guards the culling values of every mesh
    std::mutex setupMutex;                  // held by the worker while it builds the grid
    std::mutex readyMutex;                  // with readyChanged: WaitForInitialSetup's wait
    std::condition_variable readyChanged;
    std::atomic<int64_t> handledCount{0};
    std::function<void(int64_t)> pollObserver;
};
