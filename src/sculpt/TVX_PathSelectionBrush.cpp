#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/TVX_Hub.h"
#include "core/gl/KZMglut.h"
#include "core/threads/TKZMJobRunner.h"
#include "core/threads/TThreadCruncher.h"
#include "render/TVX_Renderer4.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "sculpt/TVX_SelectionMarks.h"
#include "sculpt/TVX_SelectionTools.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/TVX_ToolManager.h"
#include "tools/brushstate/TVX_VertexWeightManager.h"

std::vector<TVX_FreehandPoint> FreeHandPolygon;

namespace path_selection {

// One edge of the path polygon, from a to b, e = b - a, with its squared length.
struct Edge {
    float ax, ay, bx, by, ex, ey, length2;
};

// What the path test of one walk reads, fixed when the walk starts: the
// path polygon's edges, the affected rectangle, the strength and the hardness.
struct Shape {
    std::vector<Edge> edges;
    float min[2] = {0, 0}, max[2] = {0, 0};
    float half = 0.0f;  // half the rectangle's diagonal
    float strength = 0.0f, hardness = 0.0f;
    float exponent = 1.0f;  // 1 - hardness
    const float* matrix = nullptr;  // the viewport's combined matrix
};

Shape ShapeOf(const TVX_SelectionBrushBase& tool, float strength, float hardness, const TVX_Viewport* viewport)
{
    Shape shape;
    const int count = static_cast<int>(FreeHandPolygon.size());
    shape.edges.reserve(FreeHandPolygon.size());
    for (int i = 0; i < count; ++i) {
        const TVX_FreehandPoint& a = FreeHandPolygon[static_cast<size_t>(i)];
        const TVX_FreehandPoint& b = FreeHandPolygon[static_cast<size_t>(i + 1 < count ? i + 1 : 0)];
        const float ex = b.x - a.x, ey = b.y - a.y;
        shape.edges.push_back({a.x, a.y, b.x, b.y, ex, ey, ex * ex + ey * ey});
    }
    for (int a = 0; a < 2; ++a) shape.min[a] = tool.affectedMin[a], shape.max[a] = tool.affectedMax[a];
    const float w = shape.max[0] - shape.min[0], h = shape.max[1] - shape.min[1];
    shape.half = 0.5f * std::sqrt(w * w + h * h);
    shape.strength = strength;
    shape.hardness = hardness;
    shape.exponent = 1.0f - hardness;
    shape.matrix = viewport ? viewport->CombinedMatrix : nullptr;
    return shape;
}

// Whether the path winds around (sx, sy), and with `measure` the smallest
// squared distance to an edge: the freehand test of the scene floor
// (TVX_Freehand_PointInsidePolygon), operation for operation, on the edges
// prepared once per walk.
bool WindsAround(const Shape& shape, float sx, float sy, bool measure, float& distance2)
{
    int winding = 0;
    for (const Edge& edge : shape.edges) {
        const float dx = sx - edge.ax, dy = sy - edge.ay;
        if (measure) {
            const float t = dx * edge.ex + dy * edge.ey;
            float d2;
            if (t <= 0.0f) {
                d2 = (edge.ax - sx) * (edge.ax - sx) + (edge.ay - sy) * (edge.ay - sy);
            } else if (edge.length2 <= t) {
                d2 = (edge.bx - sx) * (edge.bx - sx) + (edge.by - sy) * (edge.by - sy);
            } else {
                const float factor = edge.length2 > 1e-30f ? t / edge.length2 : 0.0f;
                const float qx = edge.ax + edge.ex * factor - sx, qy = edge.ay + edge.ey * factor - sy;
                d2 = qx * qx + qy * qy;
            }
            distance2 = std::min(distance2, d2);
        }
        const float side = edge.ex * dy - edge.ey * dx;
        if (edge.ay <= sy) {
            if (edge.by > sy && side > 0.0f) ++winding;
        } else if (edge.by <= sy && side < 0.0f) {
            --winding;
        }
    }
    return winding != 0;
}

// Runs body(slice, start, end) over consecutive slices of 0..count-1 of
// at least `grain` indices, about eight per pool slot, taken by the pool's
// threads as they come free (so that one held back by other work delays
// only its slice); returns the number of slices. Without a pool, or for a
// single slice, on the calling thread.
template <class Body>
int ForEachSlice(int count, int grain, Body&& body)
{
    if (count <= 0) return 0;
    const int slots = ThreadCruncher ? ThreadCruncher->GetSlotCount() : 1;
    const int size = std::max({grain, 1, count / (slots * 8)});
    const int slices = (count + size - 1) / size;
    const auto run = [&](int i) {
        const int start = i * size;
        body(i, start, std::min(count, start + size));
    };
    if (slices == 1 || slots <= 1) {
        for (int i = 0; i < slices; ++i) run(i);
    } else {
        TKZMRunJobsBalanced(ThreadCruncher, slices, run);
    }
    return slices;
}

// The slice count ForEachSlice makes of `count`.
int SliceCount(int count, int grain)
{
    if (count <= 0) return 0;
    const int slots = ThreadCruncher ? ThreadCruncher->GetSlotCount() : 1;
    const int size = std::max({grain, 1, count / (slots * 8)});
    return (count + size - 1) / size;
}

// WindsAround for a block of points: for each point whether the path winds
// around it (a winding number, 0 when not) and its smallest squared
// distance to an edge. Four points at a time where the processor has SSE2,
// edge by edge without branches, with the same operations per point in the
// same order: the results are WindsAround's to the bit. The points left
// over go through WindsAround itself.
void WindAroundBlock(const Shape& shape, const float* xs, const float* ys, int count, float* distance2, int* winding)
{
    int from = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    const auto select = [](__m128 mask, __m128 yes, __m128 no) {
        return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
    };
    for (; from + 4 <= count; from += 4) {
        const __m128 sx = _mm_loadu_ps(xs + from), sy = _mm_loadu_ps(ys + from);
        __m128 nearest = _mm_set1_ps(1e30f);
        __m128i wound = _mm_setzero_si128();
        for (const Edge& edge : shape.edges) {
            const __m128 ax = _mm_set1_ps(edge.ax), ay = _mm_set1_ps(edge.ay);
            const __m128 bx = _mm_set1_ps(edge.bx), by = _mm_set1_ps(edge.by);
            const __m128 ex = _mm_set1_ps(edge.ex), ey = _mm_set1_ps(edge.ey);
            const __m128 length2 = _mm_set1_ps(edge.length2);
            const __m128 dx = _mm_sub_ps(sx, ax), dy = _mm_sub_ps(sy, ay);
            const __m128 t = _mm_add_ps(_mm_mul_ps(dx, ex), _mm_mul_ps(dy, ey));
            const __m128 ax2 = _mm_sub_ps(ax, sx), ay2 = _mm_sub_ps(ay, sy);
            const __m128 toA = _mm_add_ps(_mm_mul_ps(ax2, ax2), _mm_mul_ps(ay2, ay2));
            const __m128 bx2 = _mm_sub_ps(bx, sx), by2 = _mm_sub_ps(by, sy);
            const __m128 toB = _mm_add_ps(_mm_mul_ps(bx2, bx2), _mm_mul_ps(by2, by2));
            const __m128 factor = edge.length2 > 1e-30f ? _mm_div_ps(t, length2) : zero;
            const __m128 qx = _mm_sub_ps(_mm_add_ps(ax, _mm_mul_ps(ex, factor)), sx);
            const __m128 qy = _mm_sub_ps(_mm_add_ps(ay, _mm_mul_ps(ey, factor)), sy);
            const __m128 toLine = _mm_add_ps(_mm_mul_ps(qx, qx), _mm_mul_ps(qy, qy));
            const __m128 d2 = select(_mm_cmple_ps(t, zero), toA, select(_mm_cmple_ps(length2, t), toB, toLine));
            nearest = _mm_min_ps(d2, nearest);  // d2 < nearest ? d2 : nearest
            const __m128 side = _mm_sub_ps(_mm_mul_ps(ex, dy), _mm_mul_ps(ey, dx));
            const __m128 below = _mm_cmple_ps(ay, sy);
            const __m128 up = _mm_and_ps(below, _mm_and_ps(_mm_cmpgt_ps(by, sy), _mm_cmpgt_ps(side, zero)));
            const __m128 down = _mm_andnot_ps(below, _mm_and_ps(_mm_cmple_ps(by, sy), _mm_cmplt_ps(side, zero)));
            // A true comparison is -1 in every bit.
            wound = _mm_add_epi32(_mm_sub_epi32(wound, _mm_castps_si128(up)), _mm_castps_si128(down));
        }
        _mm_storeu_ps(distance2 + from, nearest);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(winding + from), wound);
    }
#endif
    for (int k = from; k < count; ++k) {
        distance2[k] = 1e30f;
        winding[k] = WindsAround(shape, xs[k], ys[k], true, distance2[k]) ? 1 : 0;
    }
}

// The path test's value of a point from whether the path winds around it
// and its smallest squared distance to an edge (read only below hardness 1).
float InsideValue(const Shape& shape, bool winds, float distance2)
{
    if (!winds) return 0.0f;
    // At hardness 1 the factor is the strength wherever the path winds
    // around the point (a power 0 of anything is 1), so no distance is needed.
    float value = shape.strength;
    if (shape.exponent != 0.0f) {
        const float d = std::sqrt(distance2);
        // Below hardness 1 the factor is 0 on the edge, greatest half way to
        // H and lower again further in; the normalised walk makes only its
        // shape count.
        if (d < shape.half)
            value = shape.strength * std::pow(std::sin(std::numbers::pi_v<float> * d / shape.half), shape.exponent);
    }
    return std::clamp(value, 0.0f, 1.0f);
}

float InsidePath(const Shape& shape, float sx, float sy)
{
    float distance2 = 1e30f;
    const bool winds = WindsAround(shape, sx, sy, shape.exponent != 0.0f, distance2);
    return InsideValue(shape, winds, distance2);
}

// The path test's factor of a vertex (0: rejected). Under an active
// symmetry map a vertex takes its master's place: a shape over the driving
// side selects both sides alike. Reads only.
float Factor(const Shape& shape, TVX_Mesh& mesh, TVX_VertexWeightManager* weights, int vertex)
{
    const int u = mesh.activeVertexMap ? mesh.activeVertexMap[vertex] : vertex;
    const float* p = mesh.resolvedVertices.Element(u);
    const float* m = shape.matrix;
    const float sx = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
    const float sy = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
    if (sx < shape.min[0] || sx > shape.max[0] || sy < shape.min[1] || sy > shape.max[1]) return 0.0f;
    if (mesh.VertexFlags(vertex) & TKZMVertex_Locked) return 0.0f;
    const float inside = InsidePath(shape, sx, sy);
    if (inside == 0.0f) return 0.0f;
    const float f = inside * (weights ? weights->VertexWeight(&mesh, u) : 1.0f);
    return f < 1e-30f ? 0.0f : f;
}

// The vertices one walk of a mesh hands to the path test, in the walk's
// order: runs of the mesh's visible vertex list, each with the octree node
// it comes from (null without an octree). Their positions in the walk are
// those in the tool's scratch from `first` on.
struct Run {
    TKZMOctreeNode<int>* node = nullptr;
    int begin = 0, end = 0;  // positions in the scratch
};
struct Walked {
    TVX_Mesh* mesh = nullptr;
    bool skipHidden = false;  // the octree's runs hold hidden and locked vertices too
    int first = 0, end = 0;   // positions in the scratch
    std::vector<Run> runs;
};

// The walk's vertices laid out in the scratch from `used` on (`used` moves
// past them). The scratch keeps its size between walks: growing it from
// empty would write every position twice.
void Collect(Walked& walked, const TVX_SelectableTool& tool, TVX_Viewport* viewport, std::vector<int32_t>& vertices,
             size_t& used)
{
    TVX_Mesh& mesh = *walked.mesh;
    walked.first = static_cast<int>(used);
    // Where each run's vertices come from in the visible list.
    std::vector<const int32_t*> sources;
    const auto append = [&](TKZMOctreeNode<int>* node, const int32_t* from, const int32_t* to) {
        const int begin = static_cast<int>(used);
        used += static_cast<size_t>(to - from);
        walked.runs.push_back({node, begin, static_cast<int>(used)});
        sources.push_back(from);
    };
    if (!mesh.IsOctreeValid()) {
        append(nullptr, mesh.visibleVertices.data(), mesh.visibleVertices.data() + mesh.visibleVertices.size());
    } else {
        walked.skipHidden = true;
        TVX_CullingManager* culling = TVX_GetCullingManager();
        const bool facing = !mesh.DoRenderDoubleSided() && culling && culling->GetCullingMethod() > TCullingMethod_None;
        const TVX_Vector2 rectMin{tool.affectedMin[0], tool.affectedMin[1]};
        const TVX_Vector2 rectMax{tool.affectedMax[0], tool.affectedMax[1]};
        for (TVX_Queue<TKZMOctreeNode<int>*> nodes = TVX_ViewportManager::GetCulledOctreeNodeQueue(
                 &mesh, viewport, mesh.GetOctree(), 0, 0, true, facing, true, &rectMin, &rectMax, true);
             !nodes.IsEmpty(); nodes++) {
            TKZMOctreeNode<int>* node = nodes.Front();
            const int begin = std::max(node->firstVertex, 0), end = node->endVertex;
            if (node->firstVertex < 0 || end <= begin) continue;
            append(node, mesh.visibleVertices.data() + begin, mesh.visibleVertices.data() + end);
        }
    }
    walked.end = static_cast<int>(used);
    if (vertices.size() < used) vertices.resize(used);
    // The copies on the pool, a stretch of positions at a time, whichever
    // runs it crosses: a run is some hundreds of vertices, or without an
    // octree the whole visible list.
    const std::vector<Run>& runs = walked.runs;
    const int count = walked.end - walked.first;
    ForEachSlice(count, 16384, [&](int, int first, int end) {
        first += walked.first, end += walked.first;
        size_t r = static_cast<size_t>(std::upper_bound(runs.begin(), runs.end(), first,
                                                        [](int at, const Run& run) { return at < run.end; }) -
                                       runs.begin());
        for (int at = first; at < end; ++r) {
            const Run& run = runs[r];
            const int to = std::min(end, run.end);
            std::copy(sources[r] + (at - run.begin), sources[r] + (to - run.begin), vertices.begin() + at);
            at = to;
        }
    });
}

}  // namespace path_selection

float TVX_SelectionBrushBase::GetSelectionValueInsidePath(TVX_Mesh* mesh, TVX_Viewport* viewport, int vertex)
{
    if (!mesh || !viewport || vertex < 0 || vertex >= mesh->GetVertexCount()) return 0.0f;
    const float* p = mesh->resolvedVertices.Element(vertex);
    const float* m = viewport->CombinedMatrix;
    return GetSelectionValueInsidePath(p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12],
                                       p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13]);
}

float TVX_SelectionBrushBase::GetSelectionValueInsidePath(float sx, float sy)
{
    return path_selection::InsidePath(path_selection::ShapeOf(*this, GetStrength(), GetHardness(), nullptr), sx, sy);
}

bool TVX_PathSelectionBrush::ConsiderSelectingVertex(TVX_Mesh* mesh, TVX_Viewport* viewport, int vertex, float, float,
                                                     bool)
{
    const float f = path_selection::Factor(path_selection::ShapeOf(*this, GetStrength(), GetHardness(), viewport),
                                           *mesh, TVX_GetVertexWeightManager(), vertex);
    if (f == 0.0f) return false;
    if (measuring) {
        maximumFactor = std::max(maximumFactor, f);
        return true;
    }
    float a = f * normaliser;
    a = mode == Subtract ? -a : std::min(a, GetStrength());
    SetVSelect(mesh, vertex, std::clamp(mesh->GetResolvedVSelect(vertex) + a, 0.0f, 1.0f));
    return true;
}

bool TVX_PathSelectionBrush::SelectVertices_Normalized(TVX_Mesh*, TVX_Viewport* viewport, float, float)
{
    if (!viewport) return false;
    const path_selection::Shape shape = path_selection::ShapeOf(*this, GetStrength(), GetHardness(), viewport);
    TVX_VertexWeightManager* weights = TVX_GetVertexWeightManager();
    // Each vertex costs a projection and the path test, some a root, sine and power.
    constexpr int kGrain = 4096;
    // A run is an octree node's vertices, some hundreds.
    constexpr int kRunGrain = 4;
    // The measuring pass: every walked vertex's factor, on the pool.
    measuring = true;
    maximumFactor = 0.0f;
    normaliser = 0.0f;
    size_t used = 0;  // positions of the scratch the walks take
    std::vector<path_selection::Walked> walks;
    for (auto& [object, m] : TVX_ObjectMeshes(0)) {
        BeforeSelectingVertices(m, viewport);
        path_selection::Walked& walked = walks.emplace_back();
        walked.mesh = m;
        path_selection::Collect(walked, *this, viewport, walkVertices, used);
        walkFactors.resize(walkVertices.size());
        const int count = walked.end - walked.first;
        // The largest factor per slice (a maximum from +0 of factors that
        // are 0 or above: the same for any split).
        std::vector<float> largest(static_cast<size_t>(std::max(1, path_selection::SliceCount(count, kGrain))), 0.0f);
        path_selection::ForEachSlice(count, kGrain, [&, m = m](int slice, int first, int end) {
            const int32_t* vertices = walkVertices.data() + walked.first;
            float* factors = walkFactors.data() + walked.first;
            const float* matrix = shape.matrix;
            // Factor, a block of vertices at a time: the vertices in the
            // rectangle are gathered, the path test runs over all of them
            // together, then each takes its value.
            constexpr int kBlock = 256, kAhead = 16;
            float xs[kBlock], ys[kBlock], distance2[kBlock];
            int winding[kBlock], at[kBlock];
            float best = 0.0f;
            for (int from = first; from < end; from += kBlock) {
                const int to = std::min(end, from + kBlock);
                int count = 0;
                for (int i = from; i < to; ++i) {
                    factors[i] = 0.0f;
                    // An octree node's vertices lie in short runs of the
                    // arrays, which the processor does not fetch ahead.
                    if (i + kAhead < end) {
                        const int next = vertices[i + kAhead];
                        __builtin_prefetch(m->resolvedVertices.Element(m->activeVertexMap ? m->activeVertexMap[next] : next));
                        __builtin_prefetch(&m->vertexInfo[static_cast<size_t>(next)]);
                    }
                    const int v = vertices[i];
                    const int u = m->activeVertexMap ? m->activeVertexMap[v] : v;
                    const float* p = m->resolvedVertices.Element(u);
                    const float sx = p[0] * matrix[0] + p[1] * matrix[4] + p[2] * matrix[8] + matrix[12];
                    const float sy = p[0] * matrix[1] + p[1] * matrix[5] + p[2] * matrix[9] + matrix[13];
                    if (sx < shape.min[0] || sx > shape.max[0] || sy < shape.min[1] || sy > shape.max[1]) continue;
                    // Outside the rectangle the factor is 0, hidden or not: the
                    // flags count only for the vertices inside.
                    const uint32_t flags = m->VertexFlags(v);
                    if ((walked.skipHidden && (flags & TVX_HiddenOrLocked)) || (flags & TKZMVertex_Locked)) continue;
                    xs[count] = sx, ys[count] = sy, at[count] = i;
                    ++count;
                }
                path_selection::WindAroundBlock(shape, xs, ys, count, distance2, winding);
                for (int k = 0; k < count; ++k) {
                    const float inside = path_selection::InsideValue(shape, winding[k] != 0, distance2[k]);
                    if (inside == 0.0f) continue;
                    const int i = at[k], v = vertices[i];
                    const int u = m->activeVertexMap ? m->activeVertexMap[v] : v;
                    const float f = inside * (weights ? weights->VertexWeight(m, u) : 1.0f);
                    factors[i] = f < 1e-30f ? 0.0f : f;
                    best = std::max(best, factors[i]);
                }
            }
            largest[static_cast<size_t>(slice)] = best;
        });
        for (float f : largest) maximumFactor = std::max(maximumFactor, f);
        AfterSelectedVertices(m, viewport);
    }
    measuring = false;
    if (!(maximumFactor > 1e-30f)) return false;
    normaliser = GetStrength() / maximumFactor;
    // The applying pass. Each vertex's value is its own, so in the vertex
    // selection type, without welding, the runs go to the pool; otherwise
    // (a value that raises polygons, or a welded copy that reads its
    // target's) the walk's order holds.
    const float strength = GetStrength();
    const bool subtract = mode == Subtract;
    const auto added = [&](float f) {
        const float a = f * normaliser;
        return subtract ? -a : std::min(a, strength);
    };
    const bool byVertex = !App || App->GetSelectionType() != eSelectionType_Polygons;
    for (path_selection::Walked& walked : walks) {
        TVX_Mesh* m = walked.mesh;
        BeforeSelectingVertices(m, viewport);
        TVX_SelectionMarks marks(*m);
        const float* values = m->resolvedVertexSelection.data;
        const int32_t* vertices = walkVertices.data();
        const float* factors = walkFactors.data();
        if (byVertex && !(m->welded && !m->weldingSuspended)) {
            path_selection::ForEachSlice(static_cast<int>(walked.runs.size()), kRunGrain, [&](int, int first, int end) {
                for (int r = first; r < end; ++r) {
                    const path_selection::Run& run = walked.runs[static_cast<size_t>(r)];
                    bool changed = false;
                    for (int i = run.begin; i < run.end; ++i) {
                        const float f = factors[i];
                        if (f == 0.0f) continue;
                        const int v = vertices[i];
                        const float before = values[v];
                        m->SetVSelect(v, std::clamp(before + added(f), 0.0f, 1.0f));
                        m->AfterVertexSelected(v);
                        if (values[v] == before) continue;
                        marks.VertexChangedOnPool(v);
                        changed = true;
                    }
                    if (changed && run.node) run.node->flags |= TVX_Node_SomeChanged;
                }
            });
            marks.FinishPooled();
        } else {
            for (const path_selection::Run& run : walked.runs)
                for (int i = run.begin; i < run.end; ++i) {
                    const float f = factors[i];
                    if (f == 0.0f) continue;
                    const int v = vertices[i];
                    const float before = values[v];
                    SetVSelect(m, v, std::clamp(before + added(f), 0.0f, 1.0f));
                    if (values[v] == before) continue;
                    marks.VertexChanged(v);
                    if (run.node) run.node->flags |= TVX_Node_SomeChanged;
                }
        }
        AfterSelectedVertices(m, viewport);
    }
    return true;
}

void TVX_PathSelectionBrush::PerformMirroredPasses(TVX_Mesh* mesh, TVX_Viewport* viewport)
{
    TVX_ToolManager* tools = TVX_GetToolManager();
    const uint32_t both = ToolFlag_Mirror | ToolFlag_NoMirrorRepeat;
    if (!tools || (flags & both) != both) return;
    const bool mirrorX = tools->CanMirrorX(), mirrorY = tools->CanMirrorY();
    if (!mirrorX && !mirrorY) return;
    // The enlarged rectangle serves every mirrored pass as its bounds and its H.
    for (int axis = 0; axis < 2; ++axis) {
        if (!(axis == 0 ? mirrorX : mirrorY)) continue;
        affectedMax[axis] = std::max(affectedMax[axis], -affectedMin[axis]);
        affectedMin[axis] = -affectedMax[axis];
    }
    const auto pass = [&](float sx, float sy) {
        for (TVX_FreehandPoint& point : FreeHandPolygon) point.x *= sx, point.y *= sy;
        SelectVertices_Normalized(mesh, viewport, currentX, currentY);
        for (TVX_FreehandPoint& point : FreeHandPolygon) point.x *= sx, point.y *= sy;
    };
    if (mirrorX) pass(-1.0f, 1.0f);
    if (mirrorY) pass(1.0f, -1.0f);
    if (mirrorX && mirrorY) pass(-1.0f, -1.0f);
}

void TVX_PathSelectionBrush::DrawMarqueeChain(TVX_Viewport* viewport, const std::vector<TVX_FreehandPoint>& points,
                                              bool closed)
{
    if (!viewport || points.size() < 2 || !KZMGL_HasCurrentContext()) return;
    const int width = viewport->ViewportWidth, height = viewport->ViewportHeight;
    const auto pixel = [&](const TVX_FreehandPoint& p, float* out) {
        out[0] = (p.x + 1.0f) * 0.5f * static_cast<float>(width);
        out[1] = (p.y + 1.0f) * 0.5f * static_cast<float>(height);
        out[2] = 0.0f;
    };
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glPointSize(1.0f);
    glBegin(GL_POINTS);
    const size_t edges = closed ? points.size() : points.size() - 1;
    for (size_t i = 0; i < edges; ++i) {
        float a[3], b[3];
        pixel(points[i], a);
        pixel(points[(i + 1) % points.size()], b);
        TVX_Renderer4::Rasterize_Line_For_SelectionOverlay_Marquee_With_GL_Points(a, b, width, height, 255);
    }
    glEnd();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}
