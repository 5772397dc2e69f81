#include "scene/TVX_SymmetryCalculator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/KZMMath.h"
#include "core/threads/TThreadCruncher.h"
#include "mesh/TKZMLargeAllocator.h"
#include "mesh/TKZMParallel.h"
#include "mesh/TKZMPolyMesh.h"
#include "mesh/TVX_MeshRoot.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_SceneHooks.h"

namespace symmetry_calculator {

constexpr uint8_t kSideNone = 0;
constexpr uint8_t kSidePositive = 1;
constexpr uint8_t kSideNegative = 2;
constexpr uint8_t kSideSkipped = 4;  // never produced; such candidates are passed over
constexpr uint8_t kSideBoth = 12;

// The search polls for cancellation at every vertex index divisible by this.
constexpr int kPollInterval = 1000;
// Fixed blocks for reductions, so sums come out the same for any pool size.
constexpr int kBlock = 65536;
// The pre-smoothing's weight: moves each vertex a thousandth of the way to
// its neighbours' average, which separates coincident seam vertices (their
// neighbours differ) without moving true twins apart.
constexpr float kPreSmoothAmount = 0.001f;
// The grid across the symmetry axis: 4 cells along the second axis.
constexpr int kBinsY = 4;
// A near-exact match (closer than this fraction of the box diagonal) ends
// the search of its bucket.
constexpr double kExactMatch = 1e-8;

template <class Body>
void ForEachBlock(int count, Body&& body)
{
    const int blocks = (count + kBlock - 1) / kBlock;
    TKZMForEachIndex(blocks, [&](int block) {
        const int start = block * kBlock;
        body(block, start, std::min(count, start + kBlock));
    });
}

int BlockCount(int count) { return (count + kBlock - 1) / kBlock; }

}  // namespace symmetry_calculator

// ---- Centre-first order -------------------------------------------------------------------

int CentreFirst_DistanceFunction(const TVX_CentreFirst_Point& point)
{
    return std::max({std::abs(point.a), std::abs(point.b), std::abs(point.c)});
}

bool TKZMStaticList_CompareDistanceFromCentrePoints(const TVX_CentreFirst_Point& first,
                                                    const TVX_CentreFirst_Point& second)
{
    return CentreFirst_DistanceFunction(first) < CentreFirst_DistanceFunction(second);
}

void CentreFirst_Init(KZMList<TVX_CentreFirst_Point>& list, int ra, int rb, int rc)
{
    list.Clear();
    for (int c = -rc; c <= rc; ++c)
        for (int b = -rb; b <= rb; ++b)
            for (int a = -ra; a <= ra; ++a) list.Append({a, b, c});
    std::stable_sort(list.items.begin(), list.items.end(), TKZMStaticList_CompareDistanceFromCentrePoints);
}

// ---- Module functions ---------------------------------------------------------------------------

template <class T>
T tVec_DifferenceModulus3(const T* a, const T* b)
{
    const T x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return std::sqrt(x * x + y * y + z * z);
}
template float tVec_DifferenceModulus3<float>(const float*, const float*);
template double tVec_DifferenceModulus3<double>(const double*, const double*);

void GetAverageBasePositionForAllAttachedPolygons(float* out, TVX_MeshRoot* mesh, int v)
{
    const int vertexCount = mesh->GetVertexCount();
    const int around = mesh->GetVertexPolygonCount(v);
    const int32_t* polygons = mesh->GetVertexPolygons(v);
    double sum[3] = {0.0, 0.0, 0.0};
    int64_t count = 0;
    for (int k = 0; k < around; ++k) {
        const int p = polygons[k];
        const int corners = mesh->vGetPolyN(p);
        for (int c = 0; c < corners; ++c) {
            const int w = mesh->vGetPolyV(p, c);
            if (w < 0 || w >= vertexCount) continue;
            const float* position = mesh->baseVertices.Element(w);
            for (int axis = 0; axis < 3; ++axis) sum[axis] += position[axis];
            ++count;
        }
    }
    if (count == 0) {
        const float* own = mesh->baseVertices.Element(v);
        for (int axis = 0; axis < 3; ++axis) out[axis] = own[axis];
        return;
    }
    for (int axis = 0; axis < 3; ++axis) out[axis] = static_cast<float>(sum[axis] / static_cast<double>(count));
}

int GetBestSymmetricPolygon(TVX_MeshRoot* mesh, int p, bool negative)
{
    const int32_t* map = negative ? mesh->GetNegativeVertexMap() : mesh->GetPositiveVertexMap();
    const int32_t* other = negative ? mesh->GetPositiveVertexMap() : mesh->GetNegativeVertexMap();
    if (!map || !other) return p;
    const int vertexCount = mesh->GetVertexCount();
    const int corners = mesh->vGetPolyN(p);
    if (corners <= 0) return p;
    // The corners of p, and of each candidate mapped back through the other
    // map, read once.
    constexpr int kInline = 16;
    int ownInline[kInline], backInline[kInline];
    std::vector<int> ownHeap, backHeap;
    if (corners > kInline) {
        ownHeap.resize(static_cast<size_t>(corners));
        backHeap.resize(static_cast<size_t>(corners));
    }
    int* own = corners > kInline ? ownHeap.data() : ownInline;
    int* back = corners > kInline ? backHeap.data() : backInline;
    for (int a = 0; a < corners; ++a) own[a] = mesh->vGetPolyV(p, a);
    for (int i = 0; i < corners; ++i) {
        const int v = own[i];
        if (v < 0 || v >= vertexCount || map[v] == v) continue;
        const int twin = map[v];
        const int around = mesh->GetVertexPolygonCount(twin);
        const int32_t* polygons = mesh->GetVertexPolygons(twin);
        for (int k = 0; k < around; ++k) {
            const int q = polygons[k];
            if (q == p || mesh->vGetPolyN(q) != corners) continue;
            for (int b = 0; b < corners; ++b) {
                const int qv = mesh->vGetPolyV(q, b);
                back[b] = qv >= 0 && qv < vertexCount ? other[qv] : -1;
            }
            int pairs = 0;
            for (int a = 0; a < corners; ++a)
                for (int b = 0; b < corners; ++b) pairs += own[a] == back[b] && back[b] >= 0;
            if (pairs == corners) return q;
        }
    }
    return p;
}

void FixNonMatchingSymmetricVertices(int n, int* positiveTwins, int* negativeTwins)
{
    for (int i = 0; i < n; ++i) {
        const int a = positiveTwins[i];
        const int b = negativeTwins[i];
        KZM_ASSERT(a >= 0 && a < n && b >= 0 && b < n);
        if ((a != i && negativeTwins[a] != i) || (b != i && positiveTwins[b] != i)) {
            positiveTwins[i] = i;
            negativeTwins[i] = i;
        }
    }
}

// ---- The grid ------------------------------------------------------------------------------------
//
// All vertices binned on a grid of `binsX` cells along the symmetry axis
// (one per vertex, at least 4) and 4 along the second axis (the other axis
// of larger extent), over the box of the used vertices; the third axis is
// not binned. A cell (x, y) lands in the bucket y x 4 + x, so a bucket may
// hold several cells (every candidate in it is measured anyway). Each
// bucket lists its vertices in ascending order.

struct TVX_SymmetryCalculator::Grid {
    int binsX = 4;
    int binsY = symmetry_calculator::kBinsY;
    int secondAxis = 1;
    TKZMLargeVector<uint32_t> start;  // binsX x binsY + 1 offsets into items
    TKZMLargeVector<int32_t> items;   // every vertex, by bucket, ascending within one
    // The search window around a cell, nearer cells first: (a, b) is the
    // cell (y + a, x + b). Offsets that can never land in the 4 rows are left
    // out, which keeps the order of the rest.
    std::vector<TVX_CentreFirst_Point> order;

    int Key(int x, int y) const { return y * binsY + x; }
};

// ---- The calculator ----------------------------------------------------------------------------

TVX_SymmetryCalculator::TVX_SymmetryCalculator() = default;

TVX_SymmetryCalculator::~TVX_SymmetryCalculator()
{
    // The job reads this object's members: it must end before they go.
    CancelThread(true);
    Clean();
}

void TVX_SymmetryCalculator::Clean()
{
    positiveTwins = {};
    negativeTwins = {};
    sides = {};
    positions = {};
    onPlane = {};
    grid.reset();
    vertexCount = 0;
}

bool TVX_SymmetryCalculator::Start(TVX_MeshRoot* newMesh, int newAxis, float precision)
{
    BeforeStart();
    Setup(newMesh, newAxis, precision);
    searched = 0;
    return LaunchThread(&TVX_SymmetryCalculator::ThreadFunc);
}

bool TVX_SymmetryCalculator::Restart(TVX_MeshRoot* newMesh, int newAxis)
{
    if (!newMesh) return false;
    const float precision =
        std::clamp(newMesh->SymmetryPrecision, TVX_SymmetryPrecisionMin, TVX_SymmetryPrecisionMax);
    if (!Start(newMesh, newAxis, std::isnan(precision) ? TVX_SymmetryPrecisionMin : precision)) return false;
    return FinishWorkIfNecessary() && valid;
}

void TVX_SymmetryCalculator::Setup(TVX_MeshRoot* newMesh, int newAxis, float precision)
{
    BeforeStart();
    Clean();
    valid = false;
    complete = false;
    mesh = newMesh;
    axis = newAxis >= 0 && newAxis <= 2 ? newAxis : 0;
    tolerance = diagonal = 0.0f;
    binsX = 0;
    secondAxis = -1;
    if (!mesh) {
        complete = true;
        return;
    }
    mesh->SymmetryAxis = axis;
    tolerance = static_cast<float>(std::pow(10.0, -static_cast<double>(precision)));
    plane = mesh->SymmetryOffset;
    vertexCount = mesh->GetVertexCount();
    mesh->EnsureVertexPolygons();

    const size_t n = static_cast<size_t>(vertexCount);
    onPlane.assign(n, 0);
    positiveTwins.resize(n);
    negativeTwins.resize(n);
    positions.resize(n * 3);
    memcpy_Multithread(positions.data(), mesh->baseVertices.data, n * 3 * sizeof(float));
    if (mesh->SymmetryPreSmooth && TVX_HasSmoothVertex()) {
        // Every vertex reads the unsmoothed positions; one without
        // neighbours keeps its own.
        TKZMLargeVector<float> smoothed(positions);
        TVX_MeshRoot* target = mesh;
        const float* source = positions.data();
        float* destination = smoothed.data();
        TKZMForEachRange(vertexCount, [&](int first, int end) {
            for (int v = first; v < end; ++v)
                TVX_SmoothVertex(target, v, symmetry_calculator::kPreSmoothAmount, source, destination);
        });
        positions.swap(smoothed);
    }

    // The box of the used vertices; each twin starts as its own vertex.
    struct Box {
        float min[3] = {1e30f, 1e30f, 1e30f};
        float max[3] = {-1e30f, -1e30f, -1e30f};
        bool any = false;
    };
    std::vector<Box> boxes(static_cast<size_t>(symmetry_calculator::BlockCount(vertexCount)));
    symmetry_calculator::ForEachBlock(vertexCount, [&](int block, int first, int end) {
        Box& box = boxes[static_cast<size_t>(block)];
        for (int v = first; v < end; ++v) {
            positiveTwins[static_cast<size_t>(v)] = negativeTwins[static_cast<size_t>(v)] = v;
            if (mesh->GetVertexPolygonCount(v) == 0) continue;
            const float* p = &positions[static_cast<size_t>(v) * 3];
            for (int a = 0; a < 3; ++a) {
                box.min[a] = std::min(box.min[a], p[a]);
                box.max[a] = std::max(box.max[a], p[a]);
            }
            box.any = true;
        }
    });
    Box total;
    for (const Box& box : boxes) {
        if (!box.any) continue;
        total.any = true;
        for (int a = 0; a < 3; ++a) {
            total.min[a] = std::min(total.min[a], box.min[a]);
            total.max[a] = std::max(total.max[a], box.max[a]);
        }
    }
    if (!total.any) {
        // No polygons: nothing has a side, nothing has a twin.
        complete = true;
        return;
    }
    for (int a = 0; a < 3; ++a) {
        boxMin[a] = total.min[a];
        boxMax[a] = total.max[a];
    }
    boxMin[axis] -= plane;
    boxMax[axis] -= plane;
    double squared = 0.0;
    for (int a = 0; a < 3; ++a) {
        const double d = static_cast<double>(boxMax[a]) - static_cast<double>(boxMin[a]);
        squared += d * d;
    }
    diagonal = static_cast<float>(std::sqrt(squared));
    if (diagonal > 1e-30f) tolerance *= diagonal;
    if (std::fabs(boxMax[axis] - boxMin[axis]) < 1e-30f) {
        // Flat on the plane: every vertex is its own twin already.
        complete = true;
        return;
    }
    binsX = std::max(vertexCount, 4);
    // Of the two other axes the one of largest extent; the lower axis wins a tie.
    float widest = -1.0f;
    for (int a = 0; a < 3; ++a) {
        if (a == axis) continue;
        const float extent = std::fabs(boxMax[a] - boxMin[a]);
        if (extent > widest) {
            widest = extent;
            secondAxis = a;
        }
    }
    sides.assign(n, symmetry_calculator::kSideNone);
}

void TVX_SymmetryCalculator::GetBinXandY(int& x, int& y, const float* p) const
{
    const double alongAxis = static_cast<double>(boxMax[axis]) - boxMin[axis];
    const double across = static_cast<double>(boxMax[secondAxis]) - boxMin[secondAxis];
    const double fx = (binsX - 1) * ((static_cast<double>(p[axis]) - plane - boxMin[axis]) / alongAxis);
    // A mesh without extent along the second axis has all its vertices in row 0.
    const double fy = across > 0.0 ? (symmetry_calculator::kBinsY - 1) *
                                         ((static_cast<double>(p[secondAxis]) - boxMin[secondAxis]) / across)
                                   : 0.0;
    x = fx >= binsX - 1 ? binsX - 1 : fx > 0.0 ? static_cast<int>(fx) : 0;
    y = fy >= symmetry_calculator::kBinsY - 1 ? symmetry_calculator::kBinsY - 1 : fy > 0.0 ? static_cast<int>(fy) : 0;
}

void* TVX_SymmetryCalculator::ThreadFunc(void* argument)
{
    auto* self = static_cast<TVX_SymmetryCalculator*>(static_cast<TVX_Workhorse*>(argument));
    if (!self->complete) self->PolulateBins();
    if (self->complete)
        self->Clean();
    else
        self->CalculateAllPoints();
    return nullptr;
}

bool TVX_SymmetryCalculator::Poll(int64_t handled)
{
    const int64_t total = searched.fetch_add(handled) + handled;
    if (pollObserver) pollObserver(total);
    return WasCancelled();
}

void TVX_SymmetryCalculator::PolulateBins()
{
    auto cells = std::make_unique<Grid>();
    cells->binsX = binsX;
    cells->secondAxis = secondAxis;
    const size_t bucketCount = static_cast<size_t>(binsX) * symmetry_calculator::kBinsY;
    // Every vertex's bucket, then a counting sort: ascending within a bucket.
    TKZMLargeVector<uint32_t> keys(static_cast<size_t>(vertexCount));
    TKZMForEachRange(vertexCount, [&](int first, int end) {
        for (int v = first; v < end; ++v) {
            int x = 0, y = 0;
            GetBinXandY(x, y, &positions[static_cast<size_t>(v) * 3]);
            keys[static_cast<size_t>(v)] = static_cast<uint32_t>(cells->Key(x, y));
        }
    });
    cells->start.assign(bucketCount + 1, 0);
    for (uint32_t key : keys) ++cells->start[key + 1];
    for (size_t b = 1; b <= bucketCount; ++b) cells->start[b] += cells->start[b - 1];
    cells->items.resize(static_cast<size_t>(vertexCount));
    TKZMLargeVector<uint32_t> fill(cells->start.begin(), cells->start.end() - 1);
    for (size_t v = 0; v < keys.size(); ++v) cells->items[fill[keys[v]]++] = static_cast<int32_t>(v);

    // The window: as many cells as the tolerance spans along the axis,
    // doubled (at least 2), across the rows; 2 cells either way along the axis.
    float corner[3] = {boxMin[0], boxMin[1], boxMin[2]};
    corner[axis] = boxMin[axis] + plane + tolerance;
    int x0 = 0, y0 = 0;
    GetBinXandY(x0, y0, corner);
    const int reach = std::max(2 * (y0 * symmetry_calculator::kBinsY + x0), 2);
    KZMList<TVX_CentreFirst_Point> order;
    CentreFirst_Init(order, reach, 2, 0);
    for (const TVX_CentreFirst_Point& offset : order.items)
        if (std::abs(offset.a) < symmetry_calculator::kBinsY) cells->order.push_back(offset);
    grid = std::move(cells);
}

void TVX_SymmetryCalculator::ClassifySides()
{
    using symmetry_calculator::kSideBoth;
    using symmetry_calculator::kSideNegative;
    using symmetry_calculator::kSideNone;
    using symmetry_calculator::kSidePositive;
    const int polygonCount = mesh->GetPolygonCount();
    TKZMLargeVector<uint8_t> polygonSides(static_cast<size_t>(polygonCount));
    const float tol = tolerance;
    TKZMForEachRange(polygonCount, [&](int first, int end) {
        for (int p = first; p < end; ++p) {
            uint8_t side = kSideNone;
            const int corners = mesh->vGetPolyN(p);
            float lo = 0.0f, hi = 0.0f;
            bool any = false;
            for (int c = 0; c < corners; ++c) {
                const int v = mesh->vGetPolyV(p, c);
                if (v < 0 || v >= vertexCount) continue;
                const float x = positions[static_cast<size_t>(v) * 3 + static_cast<size_t>(axis)];
                lo = any ? std::min(lo, x) : x;
                hi = any ? std::max(hi, x) : x;
                any = true;
            }
            if (any) {
                lo -= plane;
                hi -= plane;
                const float centre = (lo + hi) / 2.0f;
                if (lo > tol) {
                    side = kSidePositive;
                } else if (hi < -tol) {
                    side = kSideNegative;
                } else if (hi - lo < tol && centre < tol) {
                    // Flat in the plane: the side its normal faces away from.
                    const int v0 = corners >= 3 ? mesh->vGetPolyV(p, 0) : -1;
                    const int v1 = corners >= 3 ? mesh->vGetPolyV(p, 1) : -1;
                    const int v2 = corners >= 3 ? mesh->vGetPolyV(p, 2) : -1;
                    if (std::min({v0, v1, v2}) >= 0 && std::max({v0, v1, v2}) < vertexCount) {
                        const float* p0 = mesh->baseVertices.Element(v0);
                        const float* p1 = mesh->baseVertices.Element(v1);
                        const float* p2 = mesh->baseVertices.Element(v2);
                        const TVX_Vector3 e1{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
                        const TVX_Vector3 e2{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
                        const TVX_Vector3 normal = Cross(e1, e2);
                        side = normal.Data()[axis] > 0.0f ? kSideNegative : kSidePositive;
                    }
                } else {
                    side = centre > tol ? kSidePositive : kSideNegative;
                }
            }
            polygonSides[static_cast<size_t>(p)] = side;
        }
    });
    // A vertex's class: the one side all its polygons have, or both. Only
    // near the plane, though: a vertex farther than the tolerance lies on its
    // own side whatever its polygons, or a polygon crossing the plane (a
    // helper box around the midline) would make its outer vertices "both
    // sides", their own twins, flagged as lying on the plane.
    TKZMForEachRange(vertexCount, [&](int first, int end) {
        for (int v = first; v < end; ++v) {
            uint8_t vertexClass = kSideNone;
            const int around = mesh->GetVertexPolygonCount(v);
            const int32_t* polygons = mesh->GetVertexPolygons(v);
            const float d = positions[static_cast<size_t>(v) * 3 + static_cast<size_t>(axis)] - plane;
            if (around > 0 && (d > tol || d < -tol)) {
                sides[static_cast<size_t>(v)] = d > tol ? kSidePositive : kSideNegative;
                continue;
            }
            for (int k = 0; k < around; ++k) {
                const uint8_t side = polygonSides[static_cast<size_t>(polygons[k])];
                if (side == kSideNone) continue;
                if (vertexClass == kSideNone)
                    vertexClass = side;
                else if (vertexClass != side)
                    vertexClass = kSideBoth;
            }
            sides[static_cast<size_t>(v)] = vertexClass;
        }
    });
}

void TVX_SymmetryCalculator::CalculateAllPoints()
{
    if (complete || !grid) return;
    if (Poll(0)) return;
    ClassifySides();
    if (Poll(0)) return;

    // Open edges come from a polygon mesh's vertex flags; any other mesh root
    // (a subdivision level) is taken to have none.
    const TKZMPolyMesh* polyMesh = dynamic_cast<const TKZMPolyMesh*>(mesh);
    TKZMLargeVector<uint8_t> open;
    bool anyOpen = false;
    if (polyMesh) {
        open.resize(static_cast<size_t>(vertexCount));
        std::vector<uint8_t> openPerBlock(static_cast<size_t>(symmetry_calculator::BlockCount(vertexCount)), 0);
        symmetry_calculator::ForEachBlock(vertexCount, [&](int block, int first, int end) {
            for (int v = first; v < end; ++v) {
                const bool edge = (polyMesh->VertexFlags(v) & TKZMVertex_OpenEdge) != 0;
                open[static_cast<size_t>(v)] = edge;
                if (edge) openPerBlock[static_cast<size_t>(block)] = 1;
            }
        });
        anyOpen = std::find(openPerBlock.begin(), openPerBlock.end(), 1) != openPerBlock.end();
    }
    // Averages of the polygons around each vertex, axis measured from the plane.
    TKZMLargeVector<float> averages;
    if (anyOpen) {
        averages.resize(static_cast<size_t>(vertexCount) * 3);
        TKZMForEachRange(vertexCount, [&](int first, int end) {
            for (int v = first; v < end; ++v) {
                float* average = &averages[static_cast<size_t>(v) * 3];
                GetAverageBasePositionForAllAttachedPolygons(average, mesh, v);
                average[axis] -= plane;
            }
        });
    }
    if (Poll(0)) return;

    const Grid& cells = *grid;
    const float tol = tolerance;
    const double exact = symmetry_calculator::kExactMatch * static_cast<double>(diagonal);
    const double eps2 = exact * exact;
    auto isOpen = [&](int v) { return anyOpen && open[static_cast<size_t>(v)] != 0; };
    auto used = [&](int v) { return mesh->GetVertexPolygonCount(v) > 0; };

    auto search = [&](int i) {
        const size_t at = static_cast<size_t>(i);
        if (!used(i)) return;
        const uint8_t own = sides[at];
        const float* p = &positions[at * 3];
        const float d = p[axis] - plane;
        if ((own & symmetry_calculator::kSideSkipped) || (polyMesh && std::fabs(d) < tol && isOpen(i))) {
            positiveTwins[at] = negativeTwins[at] = i;
            onPlane[at] = 1;
            return;
        }
        float mirror[3] = {p[0], p[1], p[2]};
        mirror[axis] = plane - d;
        int x = 0, y = 0;
        GetBinXandY(x, y, mirror);
        int best = -1;
        double bestD = 1e30;
        for (const TVX_CentreFirst_Point& offset : cells.order) {
            const int row = y + offset.a, column = x + offset.b;
            if (row < 0 || row >= cells.binsY || column < 0 || column >= cells.binsX) continue;
            const int bucket = cells.Key(column, row);
            for (uint32_t m = cells.start[static_cast<size_t>(bucket)]; m < cells.start[static_cast<size_t>(bucket) + 1];
                 ++m) {
                const int c = cells.items[m];
                const uint8_t theirs = sides[static_cast<size_t>(c)];
                if (c == i || !used(c) || theirs == symmetry_calculator::kSideSkipped || theirs == own) continue;
                // The vertex against the mirror image of c.
                const float* q = &positions[static_cast<size_t>(c) * 3];
                double squared = 0.0;
                for (int a = 0; a < 3; ++a) {
                    const double delta = a == axis ? static_cast<double>(d) + static_cast<double>(q[a] - plane)
                                                   : static_cast<double>(p[a]) - static_cast<double>(q[a]);
                    squared += delta * delta;
                }
                bool raised = false;
                if (isOpen(i) || isOpen(c)) {
                    const float* mine = &averages[at * 3];
                    const float* their = &averages[static_cast<size_t>(c) * 3];
                    double extra = 0.0;
                    for (int a = 0; a < 3; ++a) {
                        const double delta = a == axis ? static_cast<double>(mine[a]) + static_cast<double>(their[a])
                                                       : static_cast<double>(mine[a]) - static_cast<double>(their[a]);
                        extra += delta * delta;
                    }
                    squared += 0.5 * extra;
                    raised = true;
                }
                if (squared < bestD) {
                    best = c;
                    bestD = squared;
                }
                if (!raised && squared < eps2) break;  // a near-exact match: the rest of this bucket is passed over
            }
        }
        if (best < 0) return;
        if (own == symmetry_calculator::kSidePositive)
            positiveTwins[at] = best;
        else
            negativeTwins[at] = best;
    };

    std::atomic<bool> stopped{false};
    TKZMForEachRange(vertexCount, [&](int first, int end) {
        int handled = 0;
        for (int k = first; k < end; ++k) {
            if (k == first || k % symmetry_calculator::kPollInterval == 0) {
                if (Poll(handled)) {
                    stopped = true;
                    return;
                }
                handled = 0;
            }
            ++handled;
            search(k);
        }
        searched.fetch_add(handled);
    });
    if (!stopped && !WasCancelled()) complete = true;
}

bool TVX_SymmetryCalculator::CopyDataBackToMesh()
{
    if (positiveTwins.empty()) return true;  // nothing was computed, nothing to write
    if (!mesh || mesh->GetVertexCount() != vertexCount) return false;
    const int n = vertexCount;
    FixNonMatchingSymmetricVertices(n, positiveTwins.data(), negativeTwins.data());

    // Maps lent by another mesh are not this mesh's to write.
    const TVX_SymmetryMaps* maps = mesh->borrowedSymmetryMaps ? nullptr : mesh->symmetryMaps.get();
    const bool vertexMaps = maps && maps->positiveVertices.size() == static_cast<size_t>(n) &&
                            maps->negativeVertices.size() == static_cast<size_t>(n);
    int32_t* positiveMap = vertexMaps ? mesh->GetPositiveVertexMap() : nullptr;
    int32_t* negativeMap = vertexMaps ? mesh->GetNegativeVertexMap() : nullptr;
    TKZMPolyMesh* polyMesh = dynamic_cast<TKZMPolyMesh*>(mesh);
    const bool flags = polyMesh && polyMesh->vertexInfo.size() == static_cast<size_t>(n);
    TKZMForEachRange(n, [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            const size_t at = static_cast<size_t>(i);
            if (positiveMap) {
                positiveMap[at] = onPlane[at] ? i : positiveTwins[at];
                negativeMap[at] = onPlane[at] ? i : negativeTwins[at];
            }
            if (flags) {
                uint32_t& bits = polyMesh->vertexInfo[at].flags;
                bits = onPlane[at] ? bits | TVX_Vertex_OnSymmetryPlane : bits & ~TVX_Vertex_OnSymmetryPlane;
            }
        }
    });

    const int polygonCount = mesh->GetPolygonCount();
    const bool polygonMaps = vertexMaps && maps->positivePolygons.size() == static_cast<size_t>(polygonCount) &&
                             maps->negativePolygons.size() == static_cast<size_t>(polygonCount);
    if (polygonMaps) {
        mesh->EnsureVertexPolygons();
        int32_t* positive = mesh->GetPositivePolygonMap();
        int32_t* negative = mesh->GetNegativePolygonMap();
        TKZMForEachRange(polygonCount, [&](int first, int end) {
            for (int p = first; p < end; ++p) {
                const int plus = GetBestSymmetricPolygon(mesh, p, false);
                const int minus = GetBestSymmetricPolygon(mesh, p, true);
                positive[p] = plus >= 0 && plus < polygonCount ? plus : p;
                negative[p] = minus >= 0 && minus < polygonCount ? minus : p;
            }
        });
    }
    return true;
}

bool TVX_SymmetryCalculator::OnWorkCompletion()
{
    const bool completed = TVX_Workhorse::OnWorkCompletion();
    if (!mesh) return false;
    if (completed) {
        valid = CopyDataBackToMesh();
        Clean();
    }
    return completed;
}
