#include "scene/TVX_SymmetryCalculator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "core/KZMMath.h"
#include "core/TThreadCruncher.h"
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
// Cells are never smaller than an eighth of the match radius, so a search
// out to the radius visits at most 17 cells along each axis.
constexpr double kCellsPerMatchRadius = 8.0;
// Cell indices stay below 2^40 along each axis however far one vertex lies
// from the rest.
constexpr double kMaxCellsPerAxis = 1099511627776.0;
// A vertex's match radius is never below this many float steps of its
// largest coordinate: finer than that, positions that are mirror images up
// to rounding (pre-smoothing sums in another order) would lose their twins.
constexpr double kFloatStepsInMatchRadius = 64.0;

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

constexpr uint32_t kUnusedVertex = 0xFFFFFFFFu;

// Counting sort: the indices whose key is not kUnusedVertex, by key, ascending
// within a key (`count` of them); with `starts`, each key's first position
// (bucketCount + 1 entries).
void SortByKey(const TKZMLargeVector<uint32_t>& keys, size_t bucketCount, int count, TKZMLargeVector<int32_t>& out,
               TKZMLargeVector<uint32_t>* starts)
{
    TKZMLargeVector<uint32_t> local;
    TKZMLargeVector<uint32_t>& start = starts ? *starts : local;
    start.assign(bucketCount + 1, 0);
    for (uint32_t key : keys)
        if (key != kUnusedVertex) ++start[key + 1];
    for (size_t b = 1; b <= bucketCount; ++b) start[b] += start[b - 1];
    out.resize(static_cast<size_t>(count));
    TKZMLargeVector<uint32_t> fill(start.begin(), start.end() - 1);
    for (size_t v = 0; v < keys.size(); ++v)
        if (keys[v] != kUnusedVertex) out[fill[keys[v]]++] = static_cast<int32_t>(v);
}

uint32_t BucketOf(int64_t x, int64_t y, int64_t z, int bits)
{
    uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    h ^= static_cast<uint64_t>(z) * 0x165667B19E3779F9ull;
    h ^= h >> 32;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 31;
    return static_cast<uint32_t>(h >> (64 - bits));
}

}  // namespace symmetry_calculator

using namespace symmetry_calculator;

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
// A spatial hash of the used vertices: cubic cells of side `cellSize` from
// `origin`, each hashed to one of 2^bits buckets; a bucket lists its vertices
// in ascending order (a bucket may hold several cells: every candidate is
// measured anyway). Cells are about one edge long, so a vertex whose mirror
// image has a twin looks at one or two buckets; and since no twin lies
// beyond the match radius, no search goes farther than that, wherever the
// vertices are (one far-away vertex neither coarsens the grid nor slows the
// others down).

struct TVX_SymmetryCalculator::Grid {
    double origin[3] = {};
    double cellSize = 1.0;
    int bits = 4;
    TKZMLargeVector<uint32_t> start;  // 2^bits + 1 offsets into items
    // The used vertices by bucket, ascending within one, with copies of
    // their positions and classes, so that a bucket is read in one sweep.
    TKZMLargeVector<int32_t> items;
    TKZMLargeVector<float> itemPositions;  // 3 per item
    TKZMLargeVector<uint8_t> itemSides;
    std::vector<TVX_CentreFirst_Point> order;  // cell offsets, nearer rings first
    std::vector<int> orderRing;                // the ring (Chebyshev distance) of each
    // The used vertices in the bucket order of their mirror images: searched
    // in this order, neighbouring searches read neighbouring buckets.
    TKZMLargeVector<int32_t> queries;
    TKZMLargeVector<float> queryPositions;  // 3 per query
    TKZMLargeVector<uint8_t> querySides;

    void CellOf(const double* p, int64_t* cell) const
    {
        for (int axis = 0; axis < 3; ++axis)
            cell[axis] = static_cast<int64_t>(std::floor((p[axis] - origin[axis]) / cellSize));
    }
    // Squared distance from p to the cell's box, slightly under-estimated so
    // that rounding never drops a cell that holds a candidate.
    double BoxDistance2(const double* p, const int64_t* cell) const
    {
        double sum = 0.0;
        for (int axis = 0; axis < 3; ++axis) {
            const double low = origin[axis] + static_cast<double>(cell[axis]) * cellSize;
            const double high = low + cellSize;
            double d = std::max({low - p[axis], 0.0, p[axis] - high});
            d = std::max(0.0, d - 1e-6 * cellSize);
            sum += d * d;
        }
        return sum;
    }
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
    tolerance = diagonal = matchRadius = 0.0f;
    typicalEdge = 0.0;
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
            for (int v = first; v < end; ++v) TVX_SmoothVertex(target, v, kPreSmoothAmount, source, destination);
        });
        positions.swap(smoothed);
    }

    // The box of the used vertices; each twin starts as its own vertex.
    struct Box {
        float min[3] = {1e30f, 1e30f, 1e30f};
        float max[3] = {-1e30f, -1e30f, -1e30f};
        bool any = false;
    };
    std::vector<Box> boxes(static_cast<size_t>(BlockCount(vertexCount)));
    ForEachBlock(vertexCount, [&](int block, int first, int end) {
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
    typicalEdge = MeasureTypicalEdge();
    double radius = static_cast<double>(TVX_SymmetryMatchToleranceMultiple) * tolerance;
    if (typicalEdge > 0.0) radius = std::min(radius, TVX_SymmetryMatchEdgeMultiple * typicalEdge);
    matchRadius = static_cast<float>(radius);
    if (std::fabs(boxMax[axis] - boxMin[axis]) < 1e-30f) {
        // Flat on the plane: every vertex is its own twin already.
        complete = true;
        return;
    }
    sides.assign(n, kSideNone);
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

double TVX_SymmetryCalculator::MeasureTypicalEdge() const
{
    // The geometric mean of the edge lengths, which a few huge edges (a
    // stray vertex) hardly move; summed in fixed blocks so that it does not
    // depend on the pool.
    const int polygonCount = mesh->GetPolygonCount();
    struct EdgeSum {
        double logs = 0.0;
        int64_t count = 0;
    };
    std::vector<EdgeSum> sums(static_cast<size_t>(BlockCount(polygonCount)));
    ForEachBlock(polygonCount, [&](int block, int first, int end) {
        EdgeSum& sum = sums[static_cast<size_t>(block)];
        for (int p = first; p < end; ++p) {
            const int corners = mesh->vGetPolyN(p);
            if (corners < 2) continue;
            // Two edges of each polygon (across and along) are sample enough.
            for (int c = 0; c < std::min(corners, 2); ++c) {
                const int a = mesh->vGetPolyV(p, c);
                const int b = mesh->vGetPolyV(p, (c + 1) % corners);
                if (a < 0 || b < 0 || a >= vertexCount || b >= vertexCount) continue;
                const double length = tVec_DifferenceModulus3(&positions[static_cast<size_t>(a) * 3],
                                                              &positions[static_cast<size_t>(b) * 3]);
                if (length > 0.0 && std::isfinite(length)) {
                    sum.logs += std::log(length);
                    ++sum.count;
                }
            }
        }
    });
    EdgeSum edges;
    for (const EdgeSum& sum : sums) {
        edges.logs += sum.logs;
        edges.count += sum.count;
    }
    return edges.count > 0 ? std::exp(edges.logs / static_cast<double>(edges.count)) : 0.0;
}

void TVX_SymmetryCalculator::PolulateBins()
{
    auto cells = std::make_unique<Grid>();
    const double meanEdge = typicalEdge;
    // The grid covers the used vertices and their mirror images.
    double low[3], high[3];
    for (int a = 0; a < 3; ++a) {
        low[a] = boxMin[a];
        high[a] = boxMax[a];
    }
    low[axis] = plane + std::min(static_cast<double>(boxMin[axis]), -static_cast<double>(boxMax[axis]));
    high[axis] = plane + std::max(static_cast<double>(boxMax[axis]), -static_cast<double>(boxMin[axis]));
    double widest = 0.0;
    for (int a = 0; a < 3; ++a) {
        cells->origin[a] = low[a];
        widest = std::max(widest, high[a] - low[a]);
    }
    const double radius = matchRadius;
    double cellSize = std::max({meanEdge, radius / kCellsPerMatchRadius, widest / kMaxCellsPerAxis});
    if (!(cellSize > 0.0)) cellSize = std::max(radius, 1e-30);
    cells->cellSize = cellSize;
    const int rings = static_cast<int>(std::ceil(radius / cellSize)) + 1;
    KZMList<TVX_CentreFirst_Point> order;
    CentreFirst_Init(order, rings, rings, rings);
    cells->order = std::move(order.items);
    for (const TVX_CentreFirst_Point& offset : cells->order) cells->orderRing.push_back(CentreFirst_DistanceFunction(offset));

    std::vector<int> usedPerBlock(static_cast<size_t>(BlockCount(vertexCount)), 0);
    ForEachBlock(vertexCount, [&](int block, int first, int end) {
        for (int v = first; v < end; ++v)
            if (mesh->GetVertexPolygonCount(v) > 0) ++usedPerBlock[static_cast<size_t>(block)];
    });
    int used = 0;
    for (int count : usedPerBlock) used += count;
    int bits = 4;
    while (bits < 31 && (int64_t{1} << bits) < 2 * static_cast<int64_t>(used)) ++bits;
    cells->bits = bits;
    const size_t bucketCount = size_t{1} << bits;

    // The used vertices by the bucket of their position, and by the bucket
    // of their mirror image (each ascending within a bucket).
    TKZMLargeVector<uint32_t> keys(static_cast<size_t>(vertexCount));
    auto bucketKeys = [&](bool mirrored) {
        TKZMForEachRange(vertexCount, [&](int first, int end) {
            for (int v = first; v < end; ++v) {
                if (mesh->GetVertexPolygonCount(v) == 0) {
                    keys[static_cast<size_t>(v)] = kUnusedVertex;
                    continue;
                }
                const float* p = &positions[static_cast<size_t>(v) * 3];
                double point[3] = {p[0], p[1], p[2]};
                if (mirrored) point[axis] = 2.0 * static_cast<double>(plane) - point[axis];
                int64_t cell[3];
                cells->CellOf(point, cell);
                keys[static_cast<size_t>(v)] = BucketOf(cell[0], cell[1], cell[2], bits);
            }
        });
    };
    bucketKeys(false);
    SortByKey(keys, bucketCount, used, cells->items, &cells->start);
    bucketKeys(true);
    SortByKey(keys, bucketCount, used, cells->queries, nullptr);
    cells->itemPositions.resize(static_cast<size_t>(used) * 3);
    cells->itemSides.resize(static_cast<size_t>(used));
    cells->queryPositions.resize(static_cast<size_t>(used) * 3);
    cells->querySides.resize(static_cast<size_t>(used));
    TKZMForEachRange(used, [&](int first, int end) {
        for (int k = first; k < end; ++k) {
            const float* p = &positions[static_cast<size_t>(cells->items[static_cast<size_t>(k)]) * 3];
            std::copy(p, p + 3, &cells->itemPositions[static_cast<size_t>(k) * 3]);
            const float* q = &positions[static_cast<size_t>(cells->queries[static_cast<size_t>(k)]) * 3];
            std::copy(q, q + 3, &cells->queryPositions[static_cast<size_t>(k) * 3]);
        }
    });
    grid = std::move(cells);
}

void TVX_SymmetryCalculator::ClassifySides()
{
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
    {
        Grid& cells = *grid;
        TKZMForEachRange(static_cast<int>(cells.items.size()), [&](int first, int end) {
            for (int k = first; k < end; ++k) {
                cells.itemSides[static_cast<size_t>(k)] = sides[static_cast<size_t>(cells.items[static_cast<size_t>(k)])];
                cells.querySides[static_cast<size_t>(k)] = sides[static_cast<size_t>(cells.queries[static_cast<size_t>(k)])];
            }
        });
    }
    if (Poll(0)) return;

    // Open edges come from a polygon mesh's vertex flags; any other mesh root
    // (a subdivision level) is taken to have none.
    const TKZMPolyMesh* polyMesh = dynamic_cast<const TKZMPolyMesh*>(mesh);
    TKZMLargeVector<uint8_t> open;
    bool anyOpen = false;
    if (polyMesh) {
        open.resize(static_cast<size_t>(vertexCount));
        std::vector<uint8_t> openPerBlock(static_cast<size_t>(BlockCount(vertexCount)), 0);
        ForEachBlock(vertexCount, [&](int block, int first, int end) {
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
    const double radius = matchRadius;
    const float tol = tolerance;
    const int bits = cells.bits;
    auto isOpen = [&](int v) { return anyOpen && open[static_cast<size_t>(v)] != 0; };

    // Query k of the search order: vertex i.
    auto search = [&](int k, int i) {
        const size_t at = static_cast<size_t>(i);
        const uint8_t own = cells.querySides[static_cast<size_t>(k)];
        const float* p = &cells.queryPositions[static_cast<size_t>(k) * 3];
        const float d = p[axis] - plane;
        if (own == kSideBoth || (polyMesh && std::fabs(d) < tol && isOpen(i))) {
            positiveTwins[at] = negativeTwins[at] = i;
            onPlane[at] = 1;
            return;
        }
        double mirror[3] = {p[0], p[1], p[2]};
        mirror[axis] = static_cast<double>(plane) - static_cast<double>(d);
        const double largest = std::max({std::fabs(mirror[0]), std::fabs(mirror[1]), std::fabs(mirror[2]),
                                         std::fabs(static_cast<double>(p[axis])), std::fabs(static_cast<double>(plane))});
        const double reachable = std::max(radius, kFloatStepsInMatchRadius * FLT_EPSILON * largest);
        const double limit = reachable * reachable;
        int64_t centre[3];
        cells.CellOf(mirror, centre);
        int best = -1;
        double bestD = std::numeric_limits<double>::infinity();
        for (size_t o = 0; o < cells.order.size(); ++o) {
            const TVX_CentreFirst_Point& offset = cells.order[o];
            const double reach = std::min(bestD, limit);
            const int ring = cells.orderRing[o];
            if (ring >= 2) {
                const double lower = 0.999 * static_cast<double>(ring - 1) * cells.cellSize;
                if (lower * lower > reach) break;  // the order is by ring: nothing nearer follows
            }
            const int64_t cell[3] = {centre[0] + offset.a, centre[1] + offset.b, centre[2] + offset.c};
            if (cells.BoxDistance2(mirror, cell) > reach) continue;
            const uint32_t bucket = BucketOf(cell[0], cell[1], cell[2], bits);
            for (uint32_t m = cells.start[bucket]; m < cells.start[bucket + 1]; ++m) {
                const uint8_t theirs = cells.itemSides[m];
                const int c = cells.items[m];
                if (c == i || theirs == kSideNone || theirs == kSideSkipped || theirs == own) continue;
                // The vertex against the mirror image of c.
                const float* q = &cells.itemPositions[static_cast<size_t>(m) * 3];
                double squared = 0.0;
                for (int a = 0; a < 3; ++a) {
                    const double delta = a == axis ? static_cast<double>(d) + static_cast<double>(q[a] - plane)
                                                   : static_cast<double>(p[a]) - static_cast<double>(q[a]);
                    squared += delta * delta;
                }
                if (squared > limit) continue;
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
                }
                if (squared < bestD || (squared == bestD && c < best)) {
                    best = c;
                    bestD = squared;
                }
            }
        }
        if (best < 0) return;
        if (own == kSidePositive)
            positiveTwins[at] = best;
        else
            negativeTwins[at] = best;
    };

    std::atomic<bool> stopped{false};
    const int queryCount = static_cast<int>(cells.queries.size());
    TKZMForEachRange(queryCount, [&](int first, int end) {
        int handled = 0;
        for (int k = first; k < end; ++k) {
            if (k == first || k % kPollInterval == 0) {
                if (Poll(handled)) {
                    stopped = true;
                    return;
                }
                handled = 0;
            }
            ++handled;
            search(k, cells.queries[static_cast<size_t>(k)]);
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
