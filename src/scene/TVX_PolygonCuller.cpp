/*
 * Decides which mesh vertices are hidden in a viewport and writes the verdicts into the meshes'
 * value arrays. Start records the viewport, its matrix and the meshes, then launches a worker for
 * the methods that need one. For the occlusion methods the worker sorts the polygons in view into
 * a square grid over the screen, then tests each vertex only against the polygons of its cell; the
 * back-face method needs only normals. Once the ready flag is set, IsPointObscured can query the
 * same grid while the pass runs. One mutex guards the flag, one the grid's set-up and one the
 * values, and a pass is cancelled when its viewport is no longer current or has changed.
 */
#include "scene/TVX_PolygonCuller.h"

#include <algorithm>
#include <cmath>

#include "core/TKZMThingy.h"
#include "core/threads/TThreadCruncher.h"
#include "mesh/TKZMLargeAllocator.h"
#include "mesh/TKZMParallel.h"
#include "mesh/TKZMPolyMesh.h"
#include "mesh/TVX_OctreeParserInfo.h"
#include "render/raster/TVX_Viewport.h"

namespace polygon_culler {

using OctreeNode = TVX_MeshRoot::OctreeNode;

// Vertices are decided in batches: one pass of the values mutex reads which
// of them still need a value, another writes the results, so the manager's
// own tests never wait for more than one batch and the workers rarely meet
// on the lock. Also the distance between two cancellation polls.
constexpr int kBatch = 256;
// Polygons between two viewport checks while the grid is built.
constexpr int kPolygonPoll = 1024;
// Fixed blocks for the bounds, so they do not depend on the pool.
constexpr int kBlock = 16384;
// The grid's box grows by this share of its extent at each end.
constexpr float kBoundsMargin = 0.001f;
// Barycentric tolerance: a point on a shared edge counts as covered.
constexpr float kInsideTolerance = 0.00001f;

// Turns a coordinate into a cell index, held within 0 to n - 1. Low ends of a box round down and
// high ends round up, so the range covers at least the cells the box touches: over bounds 0 to 10
// with n = 10, a box from 2.5 to 4.2 gets cells 2 to 5. Bounds without extent give 0 / 0, which
// ends up in cell 0.
int CellIndex(float value, float low, float high, int n, bool up)
{
    const float f = (value - low) / (high - low) * static_cast<float>(n);
    const float rounded = up ? std::ceil(f) : std::floor(f);
    if (!(rounded >= 0.0f)) return 0;  // also a value that is not a number
    if (rounded > static_cast<float>(n - 1)) return n - 1;
    return static_cast<int>(rounded);
}

}  // namespace polygon_culler

TVX_PolygonCuller::TVX_PolygonCuller() { KZMMatrix_Identity4x4(matrix); }

TVX_PolygonCuller::~TVX_PolygonCuller()
{
    // The pass reads this object's members: it must end before they go.
    CancelThread(true);
    Clean();
}

// Four cells per side for each unit of the root, which is truncated before the multiplication:
// 1000 polygons give 31 and so 124 cells a side. 4 polygons would give 8 and are raised to 10;
// from 250000 on the side stays at 2000.
int TVX_PolygonCuller::GridSizeForPolygons(int64_t count)
{
    const double root = std::sqrt(static_cast<double>(static_cast<float>(count)));
    const int64_t n = 4 * static_cast<int64_t>(std::trunc(root));
    return static_cast<int>(std::clamp<int64_t>(n, 10, 2000));
}

// Copies without a lock, so while a grid is being built the caller has to go through
// WaitForInitialSetup first.
void TVX_PolygonCuller::GetGridBounds(float* min, float* max) const
{
    std::copy(boundsMin, boundsMin + 3, min);
    std::copy(boundsMax, boundsMax + 3, max);
}

void TVX_PolygonCuller::SetReady(bool value)
{
    {
        // The flag changes under the mutex although it is atomic: otherwise a waiter could test
        // it, miss the notification and then sleep on.
        std::lock_guard lock(readyMutex);
        ready = value;
    }
    readyChanged.notify_all();
}

void TVX_PolygonCuller::WaitForInitialSetup()
{
    std::unique_lock lock(readyMutex);
    // The second condition lets callers through when no pass is running that could ever set the
    // flag.
    readyChanged.wait(lock, [&] { return ready.load() || !IsThreadActive(); });
    // The set-up mutex is free once the grid is complete.
    std::lock_guard setup(setupMutex);
}

bool TVX_PolygonCuller::IsValid()
{
    if (WasCancelled()) return false;
    TVX_Viewport* current = TVX_GetCurrentViewport();
    // The saved pointer is followed only after it proved equal to the current viewport, since the
    // viewport seen at Start may be gone by now. The counter then tells whether that viewport has
    // changed since.
    return viewport && current == viewport && validationCount.load() == viewport->GetValidationCounter();
}

// Requests the cancellation without waiting for it. The grid build calls this from inside the
// pass, which would otherwise wait for itself.
void TVX_PolygonCuller::ValidateViewport()
{
    if (!IsValid()) CancelThread(false);
}

bool TVX_PolygonCuller::Poll(int64_t handled)
{
    // fetch_add returns the old count, hence the second addition: 512 before and 256 handled
    // reports 768. Callers that pass 0 use this as a plain cancellation check. Several pool
    // threads can be here at once, so an observer must cope with parallel calls.
    const int64_t total = handledCount.fetch_add(handled) + handled;
    if (pollObserver) pollObserver(total);
    return WasCancelled();
}

TVX_Vector3 TVX_PolygonCuller::ToViewport(const float* p) const
{
    // Row vector times matrix. The fourth column is not used, so there is no perspective division.
    const float* m = matrix;
    return {p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12], p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13],
            p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]};
}

void TVX_PolygonCuller::Clean()
{
    polygons = {};
    cellStart = {};
    entries = {};
    // A size of 0 makes Obscured return its answer for a missing grid instead of reading the
    // emptied arrays.
    gridSize = 0;
    SetReady(true);
}

void TVX_PolygonCuller::InitializeGrid(int n)
{
    n = std::max(n, 1);
    polygons.clear();
    entries = {};
    // One element more than there are cells, so that cell c can always end at cellStart[c + 1].
    // The count pass relies on the zeros.
    cellStart.assign(static_cast<size_t>(n) * static_cast<size_t>(n) + 1, 0);
    gridSize = n;
    for (int axis = 0; axis < 3; ++axis) {
        // The box starts inside out, so the first point within -2 to 2 sets both its ends.
        boundsMin[axis] = 2.0f;
        boundsMax[axis] = -2.0f;
    }
}

bool TVX_PolygonCuller::OnWorkCompletion()
{
    const bool completed = TVX_Workhorse::OnWorkCompletion();
    // Only the grid goes; the verdicts stay in the meshes' value arrays.
    Clean();
    return completed;
}

// ---- Start ------------------------------------------------------------------------------------

void TVX_PolygonCuller::Start(TCullingMethod method)
{
    cullingMethod = method;
    // What follows rewrites the matrix, the mesh list and the values without a lock, which is
    // sound only while no pass runs.
    BeforeStart();
    if (method == TCullingMethod_Smart) {
        SetReady(true);
        return;
    }
    viewport = TVX_GetCurrentViewport();
    // Taken together with the viewport: IsValid compares against this count to notice later
    // changes.
    validationCount = viewport ? viewport->GetValidationCounter() : -1;
    // From here on every way out must make the flag true again. Paths without a pass do it
    // themselves, a launched worker does it, and a failed launch falls back to doing it here;
    // otherwise WaitForInitialSetup could hang on a running pass.
    SetReady(false);
    if (viewport)
        std::copy(viewport->CombinedMatrix, viewport->CombinedMatrix + 16, matrix);
    else
        KZMMatrix_Identity4x4(matrix);
    handledCount = 0;
    meshes = TVX_GetCullingMeshes();
    meshIds.clear();
    for (TVX_CullingMesh& entry : meshes) {
        // Cut to the mesh's vertex count, so an index below valueCount is valid for the values and
        // the mesh alike: 500 values for 300 vertices count as 300. An entry without a mesh or
        // values gets 0 and is never written.
        entry.valueCount = entry.mesh && entry.values ? std::clamp(entry.valueCount, 0, entry.mesh->GetVertexCount()) : 0;
        // Pushed before the test for a missing mesh, so that a slot means the same entry in
        // meshIds and in meshes.
        meshIds.push_back(entry.mesh ? entry.mesh->GetID() : 0);
        if (!entry.mesh) continue;
        // Octrees are built here, before the launch, because the workers only read them.
        if (!entry.mesh->IsOctreeValid()) entry.mesh->BuildOctree();
        entry.mesh->EnsureVertexPolygons();  // the back-face pass reads it on the worker
    }
    // No pass runs now and the manager reads on this thread, so the fills
    // need not (and, using the pool, must not) hold the values mutex: the
    // pass's workers take it inside a batch of the pool.
    auto fillAll = [&](float value) {
        for (const TVX_CullingMesh& entry : meshes)
            if (entry.valueCount > 0) memset_float_Multithread(entry.values, value, static_cast<size_t>(entry.valueCount));
    };
    switch (method) {
    case TCullingMethod_None:
    case TCullingMethod_PerPixel:
    case TCullingMethod_PerPixelHard:
        // These methods start no pass; the values are simply set to culled and the culler is ready
        // at once.
        fillAll(TVX_CullingValue_Culled);
        SetReady(true);
        return;
    case TCullingMethod_PerVertex:
    case TCullingMethod_PerPolygon:
        PreparePolygonsForCulling();
        if (!LaunchThread(&TVX_PolygonCuller::ThreadFuncPerVertex)) SetReady(true);
        return;
    case TCullingMethod_BackFaces:
        // The walk decides only vertices whose value is not yet computed, so without this fill old
        // verdicts would survive.
        fillAll(TVX_CullingValue_NotComputed);
        if (!LaunchThread(&TVX_PolygonCuller::ThreadFuncBackFaces)) SetReady(true);
        return;
    default:
        SetReady(true);  // only the octrees were wanted
        return;
    }
}

void TVX_PolygonCuller::PreparePolygonsForCulling()
{
    if (!viewport) return;
    int64_t total = 0;
    for (const TVX_CullingMesh& entry : meshes) {  // no pass runs: see Start
        if (entry.valueCount > 0)
            memset_float_Multithread(entry.values, TVX_CullingValue_NotComputed, static_cast<size_t>(entry.valueCount));
        // Meshes without values count as well: their vertices get no verdict, but their polygons
        // can still hide those of other meshes.
        if (entry.mesh) total += entry.mesh->GetPolygonCount();
    }
    InitializeGrid(GridSizeForPolygons(total));
}

// ---- Threads ------------------------------------------------------------------------------------

// Whatever ends a pass (also an error), WaitForInitialSetup must not wait on.
struct TVX_PolygonCuller::ReadyOnExit {
    TVX_PolygonCuller* culler;
    ~ReadyOnExit() { culler->SetReady(true); }
};

void* TVX_PolygonCuller::ThreadFuncPerVertex(void* argument)
{
    // The argument is first read as the base pointer and then cast down, since the address of the
    // base part need not equal that of the whole object.
    auto* self = static_cast<TVX_PolygonCuller*>(static_cast<TVX_Workhorse*>(argument));
    const ReadyOnExit guard{self};
    {
        // Held for the whole build; WaitForInitialSetup takes the same mutex to be sure the grid
        // is complete.
        std::lock_guard setup(self->setupMutex);
        self->timer.Start();
        self->PushPolygonsToGrid();
    }
    // Queries may use the grid from now on, alongside the vertex pass. Neither changes the grid,
    // so they need no lock for it.
    self->SetReady(true);
    self->CalculateAllPoints();
    self->timer.Stop();
    return nullptr;
}

void* TVX_PolygonCuller::ThreadFuncBackFaces(void* argument)
{
    auto* self = static_cast<TVX_PolygonCuller*>(static_cast<TVX_Workhorse*>(argument));
    const ReadyOnExit guard{self};
    // This pass uses no grid, so the flag is set only when the values are done.
    self->CalculateAllBackfaceOnly();
    self->SetReady(true);
    self->FinishThread();
    return nullptr;
}

void* TVX_PolygonCuller::ThreadFuncForNoCulling(void* argument)
{
    auto* self = static_cast<TVX_PolygonCuller*>(static_cast<TVX_Workhorse*>(argument));
    self->CalculateAllNoCulling();
    self->FinishThread();
    return nullptr;
}

// Computes no values. Taking and dropping the mutex waits out a set-up in progress before waiting
// threads are released.
void TVX_PolygonCuller::CalculateAllNoCulling()
{
    { std::lock_guard setup(setupMutex); }
    SetReady(true);
}

// ---- The grid -------------------------------------------------------------------------------------

void TVX_PolygonCuller::PushPolygonsToGrid()
{
    // The build runs in stages: collect the polygon ranges of the octree nodes in view, list their
    // polygons as candidates, drop the culled ones and box the rest in viewport space, turn boxes
    // into cell ranges, then fill the cells in a count pass and a fill pass. The parallel stages
    // write to separate elements, blocks or rows, so the result does not depend on how the pool
    // schedules them.
    const int n = gridSize;
    if (!viewport || n <= 0) return;
    const size_t cellCount = static_cast<size_t>(n) * static_cast<size_t>(n);
    // Whatever stops the build leaves an empty grid, never a half-filled one.
    auto abandon = [&] {
        polygons = {};
        entries = {};
        // Full size but all zero: Obscured still accepts the array and finds each cell empty.
        cellStart.assign(cellCount + 1, 0);
    };

    // The walk: every polygon of the nodes in view, mesh by mesh.
    struct Range {
        int32_t slot, first, end;  // a node's range of the mesh's visible polygons
    };
    std::vector<Range> walk;
    int64_t candidateTotal = 0;
    for (int slot = 0; slot < static_cast<int>(meshes.size()); ++slot) {
        if (WasCancelled()) return abandon();
        TKZMPolyMesh* mesh = meshes[static_cast<size_t>(slot)].mesh;
        if (!mesh || !mesh->IsOctreeValid()) continue;
        std::vector<polygon_culler::OctreeNode*> nodes;
        TVX_GetCulledOctreeNodes(mesh, viewport, mesh->GetMaxOctreeDepth() / 2,
                                 !meshes[static_cast<size_t>(slot)].doubleSided, nodes);
        const int visible = static_cast<int>(mesh->visiblePolygons.size());
        for (const polygon_culler::OctreeNode* node : nodes) {
            // The node's range is cut to the mesh's list: with 100 visible polygons, 90 to 120
            // becomes 90 to 100.
            const int first = std::max(node->firstPolygon, 0);
            const int end = std::min(node->endPolygon, visible);
            if (end <= first) continue;
            walk.push_back({slot, first, end});
            candidateTotal += end - first;
        }
    }
    struct Candidate {
        int32_t slot;
        int32_t polygon;
    };
    // The total is summed in 64 bits, but the loops below index with int. Beyond that range the
    // surplus candidates are dropped, which is why the filling loop also tests the size.
    const int candidateCount = static_cast<int>(std::min<int64_t>(candidateTotal, INT32_MAX));
    TKZMLargeVector<Candidate> candidates(static_cast<size_t>(candidateCount));
    {
        size_t at = 0;
        for (const Range& range : walk) {
            const TKZMPolyMesh* mesh = meshes[static_cast<size_t>(range.slot)].mesh;
            for (int i = range.first; i < range.end && at < candidates.size(); ++i)
                candidates[at++] = {range.slot, mesh->visiblePolygons[static_cast<size_t>(i)]};
        }
    }

    // Which of them the meshes keep, and their viewport-space boxes.
    const uint32_t flagMask = viewport->PolygonCullFlag;
    TKZMLargeVector<GridPolygon> boxes(static_cast<size_t>(candidateCount));
    // A byte for each candidate, so that parallel blocks never write to the same memory.
    TKZMLargeVector<uint8_t> kept(static_cast<size_t>(candidateCount));
    struct Bounds {
        float min[3] = {2.0f, 2.0f, 2.0f};
        float max[3] = {-2.0f, -2.0f, -2.0f};
    };
    // Rounded up: 20000 candidates make two blocks, one of 16384 and one of 3616.
    const int blockCount = (candidateCount + polygon_culler::kBlock - 1) / polygon_culler::kBlock;
    std::vector<Bounds> blockBounds(static_cast<size_t>(blockCount));
    std::atomic<bool> stopped{false};
    TKZMForEachIndex(blockCount, [&](int block) {
        // A skipped block leaves its part of the arrays unfilled, so the flag makes the whole
        // build be abandoned after the loop.
        if (Poll(0)) {
            stopped = true;
            return;
        }
        // Each block grows its own box, so no lock is needed; the boxes are merged once the loop
        // is over.
        Bounds& bounds = blockBounds[static_cast<size_t>(block)];
        const int end = std::min(candidateCount, (block + 1) * polygon_culler::kBlock);
        for (int i = block * polygon_culler::kBlock; i < end; ++i) {
            const Candidate candidate = candidates[static_cast<size_t>(i)];
            const TVX_CullingMesh& entry = meshes[static_cast<size_t>(candidate.slot)];
            const TKZMPolyMesh* mesh = entry.mesh;
            kept[static_cast<size_t>(i)] = 0;
            if (mesh->DoCullPolygonInOctreeParsing(candidate.polygon, flagMask, true, !entry.doubleSided, false,
                                                   nullptr, nullptr, false))
                continue;
            kept[static_cast<size_t>(i)] = 1;
            GridPolygon& box = boxes[static_cast<size_t>(i)];
            box = GridPolygon{};
            box.slot = candidate.slot;
            box.polygon = candidate.polygon;
            const int corners = mesh->vGetPolyN(candidate.polygon);
            for (int c = 0; c < corners; ++c) {
                const TVX_Vector3 q = ToViewport(mesh->resolvedVertices.Element(mesh->vGetPolyV(candidate.polygon, c)));
                box.minX = c == 0 ? q.x : std::min(box.minX, q.x);
                box.maxX = c == 0 ? q.x : std::max(box.maxX, q.x);
                box.minY = c == 0 ? q.y : std::min(box.minY, q.y);
                box.maxY = c == 0 ? q.y : std::max(box.maxY, q.y);
                // Only the nearest depth is kept: it is enough to reject a polygon that lies
                // wholly behind a point.
                box.minZ = c == 0 ? q.z : std::min(box.minZ, q.z);
                const float point[3] = {q.x, q.y, q.z};
                for (int axis = 0; axis < 3; ++axis) {
                    bounds.min[axis] = std::min(bounds.min[axis], point[axis]);
                    bounds.max[axis] = std::max(bounds.max[axis], point[axis]);
                }
            }
        }
    });
    if (stopped) return abandon();
    for (const Bounds& bounds : blockBounds)
        for (int axis = 0; axis < 3; ++axis) {
            boundsMin[axis] = std::min(boundsMin[axis], bounds.min[axis]);
            boundsMax[axis] = std::max(boundsMax[axis], bounds.max[axis]);
        }
    for (int axis = 0; axis < 3; ++axis) {
        // Widening the box keeps points on its border strictly inside the grid. Bounds of -1 to 1
        // become -1.002 to 1.002, so with n = 10 a point at 1 maps to about 9.99 and not to 10,
        // which Obscured would treat as outside.
        const float extent = boundsMax[axis] - boundsMin[axis];
        boundsMin[axis] -= extent * polygon_culler::kBoundsMargin;
        boundsMax[axis] += extent * polygon_culler::kBoundsMargin;
    }
    // The kept boxes are packed in candidate order, which preserves the walk order that the cells
    // later show.
    size_t keptCount = 0;
    for (uint8_t keep : kept) keptCount += keep;
    polygons.resize(keptCount);
    for (size_t i = 0, at = 0; i < kept.size(); ++i)
        if (kept[i]) polygons[at++] = boxes[i];
    candidates = {};
    boxes = {};

    // Cell ranges of every polygon.
    struct CellRange {
        int32_t x0, y0, x1, y1;
    };
    const int polygonTotal = static_cast<int>(polygons.size());
    TKZMLargeVector<CellRange> ranges(static_cast<size_t>(polygonTotal));
    TKZMForEachRange(polygonTotal, [&](int first, int end) {
        for (int k = first; k < end; ++k) {
            const GridPolygon& box = polygons[static_cast<size_t>(k)];
            ranges[static_cast<size_t>(k)] = {polygon_culler::CellIndex(box.minX, boundsMin[0], boundsMax[0], n, false),
                                              polygon_culler::CellIndex(box.minY, boundsMin[1], boundsMax[1], n, false),
                                              polygon_culler::CellIndex(box.maxX, boundsMin[0], boundsMax[0], n, true),
                                              polygon_culler::CellIndex(box.maxY, boundsMin[1], boundsMax[1], n, true)};
        }
    });

    // Rows go to bands, one band per job, so that every cell is counted and
    // filled by one job, walking the polygons in order: each cell lists its
    // polygons in walk order whatever the pool. Each band keeps the list of
    // polygons that reach its rows.
    const int bandCount = std::min(n, 4 * TKZMSlotCount(nullptr));
    std::vector<int> bandFirstRow(static_cast<size_t>(bandCount) + 1);
    std::vector<int> rowBand(static_cast<size_t>(n));
    // Splits the rows as evenly as whole numbers allow: 10 rows in 4 bands start at 0, 2, 5 and 7,
    // with 10 as the end. The product is taken in 64 bits before the division.
    for (int b = 0; b <= bandCount; ++b)
        bandFirstRow[static_cast<size_t>(b)] = static_cast<int>(static_cast<int64_t>(b) * n / bandCount);
    for (int b = 0; b < bandCount; ++b)
        for (int row = bandFirstRow[static_cast<size_t>(b)]; row < bandFirstRow[static_cast<size_t>(b) + 1]; ++row)
            rowBand[static_cast<size_t>(row)] = b;
    std::vector<int64_t> bandStart(static_cast<size_t>(bandCount) + 1, 0);
    // Each count goes one place too high, so that the running sum below turns counts into starts:
    // 3 and 1 polygons give 0, 3, 4. A polygon that reaches into several bands is counted in each
    // of them.
    for (const CellRange& range : ranges)
        for (int b = rowBand[static_cast<size_t>(range.y0)]; b <= rowBand[static_cast<size_t>(range.y1)]; ++b)
            ++bandStart[static_cast<size_t>(b) + 1];
    for (int b = 0; b < bandCount; ++b) bandStart[static_cast<size_t>(b) + 1] += bandStart[static_cast<size_t>(b)];
    TKZMLargeVector<int32_t> bandItems(static_cast<size_t>(bandStart.back()));
    {
        // A copy of the starts moves along while bandStart stays intact for the passes below. As k
        // rises, each band's list is in polygon order.
        std::vector<int64_t> cursor(bandStart.begin(), bandStart.end() - 1);
        for (int k = 0; k < polygonTotal; ++k) {
            const CellRange& range = ranges[static_cast<size_t>(k)];
            for (int b = rowBand[static_cast<size_t>(range.y0)]; b <= rowBand[static_cast<size_t>(range.y1)]; ++b)
                bandItems[static_cast<size_t>(cursor[static_cast<size_t>(b)]++)] = k;
        }
    }

    // Visits the cells of the band's rows that each of its polygons covers,
    // the polygons forwards or backwards.
    auto forEachBandCell = [&](int band, bool backwards, auto&& visit) {
        const int rowFirst = bandFirstRow[static_cast<size_t>(band)];
        const int rowEnd = bandFirstRow[static_cast<size_t>(band) + 1];
        const int64_t first = bandStart[static_cast<size_t>(band)];
        const int64_t last = bandStart[static_cast<size_t>(band) + 1];
        int sinceCheck = polygon_culler::kPolygonPoll - 1;  // check before the first polygon too
        for (int64_t step = 0; step < last - first; ++step) {
            if (++sinceCheck == polygon_culler::kPolygonPoll) {
                sinceCheck = 0;
                ValidateViewport();
                if (WasCancelled()) {
                    stopped = true;
                    return;
                }
            }
            const int k = bandItems[static_cast<size_t>(backwards ? last - 1 - step : first + step)];
            const CellRange& range = ranges[static_cast<size_t>(k)];
            // Rows are cut to the band: a polygon on rows 1 to 6 visits only 2 to 4 in a band
            // holding those rows. Other bands visit the rest, so no cell is touched by two jobs.
            for (int y = std::max(range.y0, rowFirst); y <= std::min(range.y1, rowEnd - 1); ++y)
                for (int x = range.x0; x <= range.x1; ++x) visit(static_cast<size_t>(y) * static_cast<size_t>(n) + x, k);
        }
    };
    // Count pass: cellStart[c] = polygons in cell c (the array comes zeroed
    // from InitializeGrid); then the running sum makes it the end of cell c;
    // the fill pass walks backwards and counts each end down to the cell's
    // start, so that every cell lists its polygons in walk order.
    ValidateViewport();
    if (WasCancelled()) return abandon();
    TKZMRunJobsBalanced(nullptr, bandCount, [&](int band) {
        // A plain increment is enough because only one job works on a given cell.
        forEachBandCell(band, false, [&](size_t cell, int) { ++cellStart[cell]; });
    });
    if (stopped) return abandon();
    // Counts 2, 0, 1 become the ends 2, 2, 3. The fill pass lowers them to the starts 0, 2, 2, and
    // the extra last element keeps 3 as the end of the last cell.
    for (size_t cell = 1; cell < cellCount; ++cell) cellStart[cell] += cellStart[cell - 1];
    cellStart[cellCount] = cellStart[cellCount - 1];
    entries.resize(static_cast<size_t>(cellStart[cellCount]));
    TKZMRunJobsBalanced(nullptr, bandCount, [&](int band) {
        // Decrement first, then store: if polygons 4 and 9 share a cell that ends at 2, the
        // backward walk puts 9 at index 1 and 4 at index 0.
        forEachBandCell(band, true, [&](size_t cell, int k) { entries[static_cast<size_t>(--cellStart[cell])] = k; });
    });
    // After a stop some ends are only partly counted down and entries are missing, so the arrays
    // cannot be used.
    if (stopped) return abandon();
}

// ---- The occlusion test -----------------------------------------------------------------------

template <class Resolve>
bool TVX_PolygonCuller::Obscured(Resolve&& meshOfSlot, const TKZMPolyMesh* mesh, int vertex, const TVX_Vector3& p,
                                 bool insideOnly) const
{
    using polygon_culler::kInsideTolerance;
    // Tells whether some polygon lies in front of p. The flag insideOnly settles what happens when
    // the grid cannot tell, because p is outside it or there is none: without the flag such a
    // point counts as obscured, with it as not obscured. Points outside the -1 to 1 window are
    // obscured at once unless the flag is set.
    if (!insideOnly && (p.x < -1.0f || p.x > 1.0f || p.y < -1.0f || p.y > 1.0f)) return true;
    const int n = gridSize;
    if (n <= 0 || cellStart.size() != static_cast<size_t>(n) * static_cast<size_t>(n) + 1) return !insideOnly;
    // Bounds without extent divide by zero here; the result is infinite or not a number, fails the
    // negated range test below and gets the answer for a point outside the grid.
    const float fx = (p.x - boundsMin[0]) / (boundsMax[0] - boundsMin[0]) * static_cast<float>(n);
    const float fy = (p.y - boundsMin[1]) / (boundsMax[1] - boundsMin[1]) * static_cast<float>(n);
    // Truncation: anything above -1 lands in a cell from 0 on.
    if (!(fx > -1.0f && fx < static_cast<float>(n) && fy > -1.0f && fy < static_cast<float>(n))) return !insideOnly;
    const size_t cell = static_cast<size_t>(static_cast<int>(fy)) * static_cast<size_t>(n) + static_cast<size_t>(static_cast<int>(fx));
    for (int64_t k = cellStart[cell]; k < cellStart[cell + 1]; ++k) {
        const GridPolygon& box = polygons[static_cast<size_t>(entries[static_cast<size_t>(k)])];
        // Cheap rejection by box before any triangle is built. Depth grows away from the eye, so a
        // polygon whose nearest corner is behind p cannot hide it.
        if (p.x < box.minX - kEdgeTolerance || p.x > box.maxX + kEdgeTolerance || p.y < box.minY - kEdgeTolerance ||
            p.y > box.maxY + kEdgeTolerance || box.minZ - kEdgeTolerance > p.z)
            continue;
        // The caller supplies the lookup: the pass reads the mesh pointer, an outside query
        // resolves the id. A mesh that no longer exists hides nothing.
        const TKZMPolyMesh* other = meshOfSlot(box.slot);
        if (!other) continue;
        const int polygon = box.polygon;
        const int corners = other->vGetPolyN(polygon);
        // Polygons that use the vertex as a corner are left out, since they touch the point and
        // tolerances alone could make them hide it.
        if (other == mesh) {
            bool own = false;
            for (int c = 0; c < corners && !own; ++c)
                own = other->vGetPolyVN(polygon, c) == vertex || other->vGetPolyV(polygon, c) == vertex;
            if (own) continue;
        }
        if (corners < 3) continue;
        const TVX_Vector3 a = ToViewport(other->resolvedVertices.Element(other->vGetPolyV(polygon, 0)));
        TVX_Vector3 b = ToViewport(other->resolvedVertices.Element(other->vGetPolyV(polygon, 1)));
        // The polygon is cut into a fan around its first corner: corners 0, 1, 2, 3 give the
        // triangles 0 1 2 and 0 2 3, with b moving on at the end of each step.
        for (int c = 2; c < corners; ++c) {
            const TVX_Vector3 d = ToViewport(other->resolvedVertices.Element(other->vGetPolyV(polygon, c)));
            // Triangle (a, b, d); its normal turned to point away from the eye.
            const double e1x = double(b.x) - a.x, e1y = double(b.y) - a.y, e1z = double(b.z) - a.z;
            const double e2x = double(d.x) - a.x, e2y = double(d.y) - a.y, e2z = double(d.z) - a.z;
            double nx = e1y * e2z - e1z * e2y, ny = e1z * e2x - e1x * e2z, nz = e1x * e2y - e1y * e2x;
            // The winding may be either way on screen; turning the normal to positive z gives the
            // sign of the next value one meaning, whichever way the polygon faces.
            if (nz < 0.0) {
                nx = -nx;
                ny = -ny;
                nz = -nz;
            }
            // Positive when p lies behind the triangle's plane. The normal is not of unit length,
            // so the value grows with the triangle's area as well as the distance. For a = (0, 0,
            // 0), b = (1, 0, 0), d = (0, 1, 0) and p = (0.25, 0.25, 0.5) it is 0.5.
            const double beyond = (double(p.x) - a.x) * nx + (double(p.y) - a.y) * ny + (double(p.z) - a.z) * nz;
            if (beyond > kPlaneTolerance) {
                const float u1x = d.x - a.x, u1y = d.y - a.y;  // C - A
                const float u2x = b.x - a.x, u2y = b.y - a.y;  // B - A
                const float wx = p.x - a.x, wy = p.y - a.y;
                const float d00 = u1x * u1x + u1y * u1y;
                const float d11 = u2x * u2x + u2y * u2y;
                const float d01 = u2x * u1x + u2y * u1y;
                const float den = d00 * d11 - d01 * d01;
                // Zero for a triangle seen edge-on or collapsed to a line; it covers no area on
                // screen, and dividing would fail.
                if (std::fabs(den) >= 1e-30f) {
                    const float w1 = wx * u1x + wy * u1y;
                    const float w2 = wx * u2x + wy * u2y;
                    const float u = (d11 * w1 - d01 * w2) / den;
                    const float v = (d00 * w2 - d01 * w1) / den;
                    // u is the weight of d and v that of b. The example above gives 0.25 for both,
                    // with sum 0.5, so the triangle covers the point and hides it.
                    if (u > -kInsideTolerance && v > -kInsideTolerance && u + v < 1.0f + kInsideTolerance) return true;
                }
            }
            b = d;
        }
    }
    return false;
}

bool TVX_PolygonCuller::IsPointObscured(TKZMPolyMesh* mesh, int vertex, const TVX_Vector3& p, bool insideOnly)
{
    // While the grid is being built this gives the same answer as for a missing grid and does not
    // wait; callers that need a true answer call WaitForInitialSetup first.
    if (!ready.load()) return !insideOnly;
    // Meshes by id, looked up again only when the id changes (a cell lists
    // its polygons mesh by mesh).
    int lastSlot = -1;
    const TKZMPolyMesh* last = nullptr;
    auto lookUp = [&](int slot) -> const TKZMPolyMesh* {
        if (slot != lastSlot) {
            lastSlot = slot;
            // Goes by id, not by the pointer saved at Start, so a mesh deleted since then comes
            // back as null and its polygons are skipped.
            last = GetThingyFromID<TKZMPolyMesh>(meshIds[static_cast<size_t>(slot)]);
        }
        return last;
    };
    return Obscured(lookUp, mesh, vertex, p, insideOnly);
}

// ---- The passes -----------------------------------------------------------------------------------

template <class Decide>
void TVX_PolygonCuller::WalkMeshVertices(int slot, Decide&& decide)
{
    // Collects the vertices in view one after another, then decides them in parallel batches. Each
    // batch notes under the lock which values are missing, computes them without it and takes it
    // again to store them, so the costly test never blocks other readers.
    const TVX_CullingMesh& entry = meshes[static_cast<size_t>(slot)];
    TKZMPolyMesh* mesh = entry.mesh;
    if (!mesh || entry.valueCount <= 0 || !mesh->IsOctreeValid()) return;
    float* values = entry.values;
    const int count = entry.valueCount;
    // With symmetry on, only a vertex that maps to itself is decided; its twin receives a copy
    // when results are stored.
    const int32_t* active = entry.useSymmetry ? mesh->activeVertexMap : nullptr;
    const int32_t* opposite = entry.useSymmetry ? mesh->activeInverseVertexMap : nullptr;

    TVX_OctreeParserInfo walker;
    walker.Init(mesh, viewport);
    walker.SetupUVRangeTest(true, true, {-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f});
    std::vector<int32_t> vertices;
    int v = 0;
    // The walker steps from one vertex to the next and cannot be shared, so the list is complete
    // before the batches start.
    for (bool more = walker.GetFirstVertex(v); more; more = walker.GetNextVertex(v)) vertices.push_back(v);

    const int total = static_cast<int>(vertices.size());
    const int batches = (total + polygon_culler::kBatch - 1) / polygon_culler::kBatch;
    TKZMForEachIndex(batches, [&](int batch) {
        const int first = batch * polygon_culler::kBatch;
        const int end = std::min(total, first + polygon_culler::kBatch);
        if (Poll(0)) return;
        uint8_t needed[polygon_culler::kBatch];
        float result[polygon_culler::kBatch];
        {
            std::lock_guard lock(valuesMutex);
            for (int i = first; i < end; ++i) {
                const int vertex = vertices[static_cast<size_t>(i)];
                // The comparison with count comes first because it protects the access to values
                // behind it.
                needed[i - first] = vertex < count && !TVX_IsCullingValueComputed(values[vertex]) &&
                                    (!active || active[vertex] == vertex);
            }
        }
        for (int i = first; i < end; ++i)
            if (needed[i - first]) result[i - first] = decide(mesh, vertices[static_cast<size_t>(i)]);
        {
            std::lock_guard lock(valuesMutex);
            for (int i = first; i < end; ++i) {
                const int vertex = vertices[static_cast<size_t>(i)];
                if (vertex >= count) continue;
                // Tested again because the value may have been stored by someone else while the
                // lock was free; the earlier one stands. An entry of result is set only where
                // needed is, so the order of this condition matters.
                if (needed[i - first] && !TVX_IsCullingValueComputed(values[vertex])) values[vertex] = result[i - first];
                if (opposite) {
                    // The copy happens under the same lock as the store. A twin beyond the value
                    // range is left out.
                    const int twin = opposite[vertex];
                    if (twin != vertex && twin >= 0 && twin < count) values[twin] = values[vertex];
                }
            }
        }
        // Counted only after the work, so batches skipped by a cancellation do not appear as
        // handled.
        handledCount.fetch_add(end - first);
    });
}

void TVX_PolygonCuller::CalculateAllPoints()
{
    if (!viewport) return;
    // Within the pass the pointers saved at Start are used directly, without a lookup by id.
    auto direct = [&](int slot) -> const TKZMPolyMesh* { return meshes[static_cast<size_t>(slot)].mesh; };
    for (int slot = 0; slot < static_cast<int>(meshes.size()); ++slot) {
        if (WasCancelled()) return;
        WalkMeshVertices(slot, [&](const TKZMPolyMesh* mesh, int vertex) {
            const TVX_Vector3 p = ToViewport(mesh->resolvedVertices.Element(vertex));
            // insideOnly is true because the walk is already limited to the view: a vertex the
            // grid does not cover has nothing in front of it and is visible.
            return Obscured(direct, mesh, vertex, p, true) ? TVX_CullingValue_Culled : TVX_CullingValue_Visible;
        });
    }
}

void TVX_PolygonCuller::CalculateAllBackfaceOnly()
{
    if (!viewport) return;
    const TVX_Vector3 view = viewport->ViewDirection;
    for (int slot = 0; slot < static_cast<int>(meshes.size()); ++slot) {
        if (WasCancelled()) return;
        // One polygon around the vertex whose normal has a positive product with the view
        // direction makes it visible. For view (0, 0, 1), normals (0, 0, -1) and (0.6, 0, 0.8)
        // give -1 and 0.8, so the second decides. A vertex without polygons is culled.
        WalkMeshVertices(slot, [&](const TKZMPolyMesh* owner, int vertex) {
            const int around = owner->GetVertexPolygonCount(vertex);
            const int32_t* list = owner->GetVertexPolygons(vertex);
            for (int k = 0; k < around; ++k) {
                const int p = list[k];
                // A polygon that has no normal yet has no say.
                if (p >= owner->polygonNormals.count) continue;
                const float* normal = owner->polygonNormals.Element(p);
                if (normal[0] * view.x + normal[1] * view.y + normal[2] * view.z > 0.0f) return TVX_CullingValue_Visible;
            }
            return TVX_CullingValue_Culled;
        });
    }
}
