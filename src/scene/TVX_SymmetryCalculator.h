#pragma once
// TVX_SymmetryCalculator: finds, for every vertex of a mesh, its twin on the
// other side of the symmetry plane, and for every polygon its twin polygon,
// on a thread of its own; then writes the mesh root's four symmetry maps and
// marks the vertices that lie on the plane (vertex flag 0x800 of a polygon
// mesh). The symmetry manager owns one calculator per mesh; the scene mesh
// restarts it after loading and after geometry edits (Restart below is that
// call: start, then wait for the result).
//
// How twins are found:
//  - A vertex farther than the tolerance from the plane belongs to its own
//    side (class 1 positive, 2 negative). One nearer takes the sides of its
//    polygons, each polygon's side coming from its extent along the axis (a
//    flat polygon in the plane by its normal): 1 or 2 when they agree, 12
//    when both occur (a vertex on the plane, its own twin), 0 without
//    polygons. An open-edge vertex within the tolerance of the plane is its
//    own twin as well.
//  - Any other vertex takes as twin the nearest vertex of another class to
//    its mirror image among those the search window reaches: all vertices
//    are binned on a grid of one cell per vertex (at least 4) along the
//    symmetry axis and 4 cells along the second axis (the other axis of
//    larger extent) over the box of the used vertices; cell (x, y) lies in
//    bucket y x 4 + x (cells may share a bucket). The window around the
//    mirror image's cell reaches 2 cells either way along the axis and
//    across the rows, nearer cells first; a near-exact match (closer than
//    1e-8 of the box diagonal) ends the search of its bucket. No distance
//    limit applies: the nearest candidate seen wins, the first seen of
//    equals. Distances involving an open-edge vertex add half the squared
//    distance between the mirrored averages of the two vertices' polygons,
//    which keeps the two rims of a slit apart.
//  - Only mutual pairs survive (FixNonMatchingSymmetricVertices).
//
// Tolerance = 10^-precision x the diagonal of the used vertices' box.
//
// Threads: Start, Restart, Setup, OnWorkCompletion (through
// FinishWorkIfNecessary), IsValid, Invalidate and the destructor belong to
// the owner's thread (the GUI thread), which must not change the mesh while
// a job runs. The job reads the mesh without a lock, writes only the
// calculator's own arrays, and spreads its passes over the worker pool;
// results do not depend on the pool's size. Cancelling stops the job within
// a thousand vertices per worker; a cancelled job writes nothing.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/KZMList.h"
#include "core/threads/TVX_Workhorse.h"
#include "mesh/TKZMLargeAllocator.h"

class TVX_MeshRoot;

// Precision passed by the symmetry manager: the mesh's setting clamped into 3 .. 10.
inline constexpr float TVX_SymmetryPrecisionMin = 3.0f;
inline constexpr float TVX_SymmetryPrecisionMax = 10.0f;

// ---- Centre-first search order ------------------------------------------------------------

// A cell offset of a search window.
struct TVX_CentreFirst_Point {
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
    bool operator==(const TVX_CentreFirst_Point&) const = default;
};
// Chebyshev distance of an offset from the centre: max(|a|, |b|, |c|).
int CentreFirst_DistanceFunction(const TVX_CentreFirst_Point& point);
// Less-than on that distance.
bool TKZMStaticList_CompareDistanceFromCentrePoints(const TVX_CentreFirst_Point& first,
                                                    const TVX_CentreFirst_Point& second);
// Empties the list and appends every offset with c from -rc to rc, within
// that b from -rb to rb, within that a from -ra to ra; then orders it by
// distance from the centre (stably: equal distances keep that order).
void CentreFirst_Init(KZMList<TVX_CentreFirst_Point>& list, int ra, int rb, int rc);

// ---- Module functions -------------------------------------------------------------------

// Euclidean distance between two points of three values.
template <class T>
T tVec_DifferenceModulus3(const T* a, const T* b);
extern template float tVec_DifferenceModulus3<float>(const float*, const float*);
extern template double tVec_DifferenceModulus3<double>(const double*, const double*);

// The average base position of every corner of every polygon listed for v
// (a polygon listed twice counts twice); v's own base position when it has
// no polygon. The vertex-to-polygons table must be current.
void GetAverageBasePositionForAllAttachedPolygons(float* out, TVX_MeshRoot* mesh, int v);
// The twin polygon of p through the mesh's vertex maps: the first polygon q
// (other than p) around the twin of one of p's corners that has p's corner
// count and whose corners' twins are p's corners; p when none qualifies or
// the maps are missing. The vertex-to-polygons table must be current.
int GetBestSymmetricPolygon(TVX_MeshRoot* mesh, int p, bool negative);
// Keeps only mutual pairs: for each vertex i in ascending order, when its
// positive twin a is not i and negativeTwins[a] is not i, or its negative
// twin b is not i and positiveTwins[b] is not i, both entries of i become i
// (in place, so later vertices see the change). Twins must lie in 0..n-1.
void FixNonMatchingSymmetricVertices(int n, int* positiveTwins, int* negativeTwins);

// ---- The calculator -------------------------------------------------------------------------

class TVX_SymmetryCalculator : public TVX_Workhorse {
public:
    // Nothing held, not complete, not valid.
    TVX_SymmetryCalculator();
    // Cancels a running job and waits for it, then frees everything.
    ~TVX_SymmetryCalculator() override;

    // Stops a running job, runs Setup on this thread, then starts the job's
    // thread. False when the thread could not be started.
    bool Start(TVX_MeshRoot* mesh, int axis, float precision);
    // What the symmetry manager's restart does: Start with the mesh's
    // SymmetryPrecision clamped into 3 .. 10, then wait for the job and
    // publish its result (FinishWorkIfNecessary). True when the maps were
    // written (or the mesh is flat on the plane and has nothing to map).
    bool Restart(TVX_MeshRoot* mesh, int axis);
    // Set-up on the calling thread: stores the mesh and axis (also as the
    // mesh's SymmetryAxis; an axis outside 0..2 is taken as 0), copies (and
    // with SymmetryPreSmooth and a smoothing hook, pre-smooths) the base
    // positions, measures the box of the used vertices and the tolerance. A
    // mesh flat on the plane (no extent along the axis) or without polygons
    // is complete at once and gets no maps.
    void Setup(TVX_MeshRoot* mesh, int axis, float precision);
    // The job's body (argument: the calculator as a TVX_Workhorse*).
    static void* ThreadFunc(void* calculator);

    // Runs the base's completion; when the job completed: writes the maps
    // into the mesh (when its vertex count is still the one set up), marks
    // the result valid when they were written (or nothing needed writing),
    // and frees the arrays. False with no mesh or for a cancelled job.
    bool OnWorkCompletion() override;

    bool IsValid() const { return valid; }
    void Invalidate() { valid = false; }
    bool AreCalculationsComplete() const { return complete.load(); }
    // Frees every array; counts 0.
    void Clean();
    // Does nothing (nothing in the program calls it).
    int CalculatePoints(TVX_MeshRoot*, int) { return 0; }

    // ---- Read-outs of the last set-up -------------------------------------------------
    float GetTolerance() const { return tolerance; }
    float GetDiagonal() const { return diagonal; }
    // Cells along the symmetry axis (0 before a set-up that bins), and the
    // second axis of the grid (-1 then).
    int GetBinsX() const { return binsX; }
    int GetSecondAxis() const { return secondAxis; }
    float GetPlane() const { return plane; }
    int GetAxis() const { return axis; }
    // Vertices the search has handled so far in the current job.
    int64_t GetSearchedVertexCount() const { return searched.load(); }
    // Called on the job's threads at every cancellation poll with the
    // searched count (tests cancel a job mid-run through it). Set it only
    // while no job runs.
    void SetPollObserver(std::function<void(int64_t searched)> observer) { pollObserver = std::move(observer); }

private:
    // The bins of the vertices (see the .cpp).
    struct Grid;

    // The cell of a position: x along the axis, y along the second axis,
    // each clamped into the grid.
    void GetBinXandY(int& x, int& y, const float* p) const;

    void PolulateBins();
    void ClassifySides();
    void CalculateAllPoints();
    // False when the maps could not be written (vertex count changed, no maps).
    bool CopyDataBackToMesh();
    // True when the job should stop; reports progress to the observer.
    bool Poll(int64_t handled);

    TVX_MeshRoot* mesh = nullptr;       // not owned: the mesh being analysed
    std::atomic<bool> complete{false};  // the calculation finished (or had nothing to do)
    int axis = 0;                       // 0 x, 1 y, 2 z
    float plane = 0.0f;                 // position of the symmetry plane on `axis`
    float boxMin[3] = {};               // box of the used vertices; `axis` measured from the plane
    float boxMax[3] = {};
    float diagonal = 0.0f;              // length of that box's diagonal
    float tolerance = 0.0f;             // side tolerance in mesh units
    int binsX = 0;                      // cells along `axis`: the vertex count, at least 4
    int secondAxis = -1;                // the other axis of larger extent, binned in 4 cells
    int32_t vertexCount = 0;            // vertex count at set-up
    bool valid = false;                 // the mesh's maps were written by this calculator and are current
    TKZMLargeVector<int32_t> positiveTwins; // per vertex: twin of a positive-side vertex, else itself
    TKZMLargeVector<int32_t> negativeTwins; // per vertex: twin of a negative-side vertex, else itself
    TKZMLargeVector<uint8_t> sides;         // per vertex: side class 0, 1, 2 or 12
    TKZMLargeVector<float> positions;       // 3 per vertex: base positions, pre-smoothed when asked
    TKZMLargeVector<uint8_t> onPlane;       // per vertex: 1 for a vertex that is its own twin
    std::unique_ptr<Grid> grid;
    std::atomic<int64_t> searched{0};   // vertices handled by the search in this job
    std::function<void(int64_t)> pollObserver;
};
