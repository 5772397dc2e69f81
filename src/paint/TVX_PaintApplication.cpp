#include "paint/TVX_PaintApplication.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>

#include "core/memory/KZMMemory.h"
#include "core/threads/TKZMJobRunner.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "app/managers/TVX_StateVariableManager.h"
#include "app/undo/TVX_Undo.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_MeshRoot.h"
#include "paint/TVX_PaintBrush_BaseV3.h"
#include "paint/TVX_PaintHitGrid.h"
#include "tools/brushstate/TVX_BrushTileMapping.h"

namespace paint_application {

// Texels around a triangle's corners that its walk may read or write: the
// dilation margin reaches 2 texels past the truncated bounds, one more
// covers the truncation.
constexpr float kReachTexels = 3.0f;

// Frees a block of KZMalloc at once, never kept for later: the buffers are
// freed to give their memory back (TVX_FreePaintBuffers).
struct LargeFree {
    void operator()(void* block) const { free(block); }
};
template <class T>
using LargeArray = std::unique_ptr<T[], LargeFree>;

// An uncleared block of `count` T; empty when memory is short.
template <class T>
LargeArray<T> MakeLarge(size_t count)
{
    return LargeArray<T>(static_cast<T*>(KZMalloc(count * sizeof(T))));
}

// Rows of the backup pass a slot takes at a time: 32 rows of a 4096-texel
// layer are 384 KB of backup. On the figure's chest stroke on 8 slots (a
// loaded machine) runs of 16, 32 and 64 rows measured alike within the
// noise; runs of 170 rows (2 MB of backup) were slower, too few to share out.
constexpr int kCopyRunRows = 32;

// The engine's per-texel buffers (5 bytes a texel: 84 MB for a 4096 x 4096
// map), made for the largest layer of a paint application and kept from
// one application to the next until TVX_FreePaintBuffers. They are not
// cleared when made: only the touched cells are written before the paint
// threads read them, so a cell no stroke reaches never costs its pages.
// Fresh buffers for every application would cost their first writes a
// page fault per page: per 4 KiB page on a virtual machine as long as the
// whole stroke again, and on a machine whose host backs a fresh huge page
// only when it is first written, about 1.3 ms per MB (the figure's chest
// stroke on 8 slots took 25 to 28 ms with buffers made afresh, 18.2 to
// 18.8 ms with them kept).
struct Buffers {
    LargeArray<unsigned char> backup;      // 3 bytes per texel
    LargeArray<unsigned char> maskBackup;  // 1 byte per texel
    LargeArray<unsigned char> coverage;    // 1 byte per texel
    size_t texels = 0;                     // the size they were made for
    int holders = 0;                       // paint applications running (nested)

    bool Reserve(size_t count)
    {
        if (count <= texels) return true;
        Free();
        backup = MakeLarge<unsigned char>(count * 3);
        maskBackup = MakeLarge<unsigned char>(count);
        coverage = MakeLarge<unsigned char>(count);
        if (!backup || !maskBackup || !coverage) {
            Free();
            return false;
        }
        texels = count;
        return true;
    }
    void Free()
    {
        backup.reset();
        maskBackup.reset();
        coverage.reset();
        texels = 0;
    }
};

Buffers buffers;

// A polygon's texture box.
struct UVBox {
    float lo[2], hi[2];
};

// A map's texel rectangle [x0, x1) x [y0, y1).
struct Rect {
    int x0, y0, x1, y1;
};

// The texels of hit-grid cell `index` with the one pixel past its end that
// the undo blocks take, clipped to the map.
Rect CellTexels(int index, int mapWidth, int mapHeight)
{
    const int w = PaintHitWidth, h = PaintHitHeight;
    const int cx = index % w, cy = index / w;
    auto toPixels = [](int cell, int cells, int pixels) {
        return static_cast<int>(static_cast<float>(cell) / static_cast<float>(cells) * static_cast<float>(pixels));
    };
    return {toPixels(cx, w, mapWidth), toPixels(cy, h, mapHeight),
            std::min(toPixels(cx + 1, w, mapWidth) + 1, mapWidth), std::min(toPixels(cy + 1, h, mapHeight) + 1, mapHeight)};
}

// A polygon's corner as the rasterizer gets it.
struct Corner {
    float texel[3];   // u x width, v x height, 1
    float screen[3];  // overlay pixels and depth
    float brush[3];   // brush-image u, v
    float color[4];
};

// The texels [x0, x1] x [y0, y1] a triangle may read or write.
struct Reach {
    int x0, y0, x1, y1;
};

// The stroke's triangles looked at before the paint threads start (for
// several paint threads, or for a painter that keeps texels without alpha
// on a layer without a mask): every queue entry's corners, placed once,
// each triangle's reach, and which triangles are left out
// (TVX_PaintStroke::keepsTexelsWithoutAlpha).
struct Plan {
    std::vector<int> firstCorner;         // per queue entry, into `corners`
    std::vector<int> firstTriangle;       // per queue entry, into `leaveOut` and `reach`
    std::vector<Corner> corners;
    std::vector<Reach> reach;             // per triangle; x0 > x1 when it has none (a corner not a number)
    std::vector<unsigned char> leaveOut;  // per triangle
    std::vector<unsigned char> paints;    // per queue entry: some triangle is painted
    std::vector<int> firstRow, lastRow;   // per queue entry: the rows its painted triangles reach
    int leftOut = 0;
};

// A band of the layer's rows that one paint thread paints at a time, with
// the queue entries (in queue order) that reach it.
struct Band {
    int first = 0, last = -1;
    std::vector<int> entries;
};

// What the paint threads share; read-only while they run, except the queue
// position and the painted flag.
struct Job {
    TVX_MeshRoot* mesh;
    const TVX_PaintStroke* stroke;
    const std::vector<int>* queue;  // candidates in the order they are taken
    TVX_RasterizeOptions base;      // the layer's and the stroke's fields
    const float* positions;
    const float* textureVertices;
    int textureVertexCount;
    // The mesh's active symmetry maps (null when none is active): a mirrored
    // vertex takes its twin's position, weight and normal, a mirrored
    // polygon its twin's corner normals, so one side paints as the other.
    const std::int32_t* twinVertices = nullptr;
    const std::int32_t* twinPolygons = nullptr;
    const Plan* plan = nullptr;  // null: every triangle is painted, its corners placed as it comes
    // The bands of rows the threads share out (empty: one thread paints the
    // queue in order over the whole layer).
    const std::vector<Band>* bands = nullptr;
    std::atomic<int> next{0};
    std::atomic<bool> painted{false};
};

// The vertex and the polygon whose data a corner takes: the twin under
// the active symmetry maps, else itself (also for a twin out of range).
int TwinVertex(const Job& job, int vertex)
{
    if (!job.twinVertices) return vertex;
    const int twin = job.twinVertices[vertex];
    return twin >= 0 && twin < job.mesh->GetVertexCount() ? twin : vertex;
}
int TwinPolygon(const Job& job, int polygon)
{
    if (!job.twinPolygons) return polygon;
    const int twin = job.twinPolygons[polygon];
    return twin >= 0 && twin < job.mesh->GetPolygonCount() ? twin : polygon;
}

// A corner's unit normal for the fades: the split normal of the twin
// polygon's corner at the twin vertex, else that vertex's normal; null when
// the mesh has neither or the twin polygon has no corner at the twin vertex.
const TVX_Vector3* CornerNormal(const Job& job, int polygon, int corner, int vertex)
{
    const TVX_MeshRoot* mesh = job.mesh;
    const int twinPolygon = TwinPolygon(job, polygon), twin = TwinVertex(job, vertex);
    if (twinPolygon != polygon || twin != vertex) {
        corner = -1;
        for (int k = 0; k < mesh->vGetPolyN(twinPolygon) && corner < 0; ++k)
            if (mesh->vGetPolyV(twinPolygon, k) == twin) corner = k;
        if (corner < 0) return nullptr;
    }
    const int split = mesh->vGetDiscontinuousPolyVN(twinPolygon, corner);
    if (split >= 0 && split < mesh->splitNormals.count) return mesh->splitNormals.begin_Vector() + split;
    if (twin >= 0 && twin < mesh->vertexNormals.count) return mesh->vertexNormals.begin_Vector() + twin;
    return nullptr;
}

// The corner strength beyond the vertex weight, multiplied in one factor at
// a time in the application's order.
float AdjustVertexStrength(const Job& job, int polygon, int corner, int vertex, float s)
{
    const TVX_PaintStroke& stroke = *job.stroke;
    if (stroke.vertexStrength) s *= stroke.vertexStrength[TwinVertex(job, vertex)];
    const TVX_Vector3 view{stroke.viewDirection[0], stroke.viewDirection[1], stroke.viewDirection[2]};
    const bool perPixelFade = stroke.facing == TVX_PaintStroke::Facing::Fade;
    const TVX_Vector3* normal =
        stroke.angleFade || perPixelFade ? CornerNormal(job, polygon, corner, vertex) : nullptr;
    if (stroke.angleFade && normal) s *= GetFadeByAngleFactor(stroke.fadeCutoff, stroke.fadeFalloff, view, *normal);
    if (stroke.polygonSelection) s *= job.mesh->GetResolvedPSelect(polygon);
    if (perPixelFade && normal) s *= TVX_PerPixelFacingFade(normal->x * view.x + normal->y * view.y + normal->z * view.z);
    return s;
}

// Whether the triangle of corners a, b, c of `polygon` faces away from the
// viewer by more than 89 degrees (object-space face normal of the twin
// vertices' positions; a triangle without area has none and is kept). The
// twins of a mirrored polygon's corners wind the other way round, so its
// normal is reversed.
bool TurnedAway(const Job& job, int polygon, int a, int b, int c)
{
    const float* p = job.positions;
    a = TwinVertex(job, a);
    b = TwinVertex(job, b);
    c = TwinVertex(job, c);
    const TVX_Vector3 p0{p[a * 3], p[a * 3 + 1], p[a * 3 + 2]};
    const TVX_Vector3 e1{p[b * 3] - p0.x, p[b * 3 + 1] - p0.y, p[b * 3 + 2] - p0.z};
    const TVX_Vector3 e2{p[c * 3] - p0.x, p[c * 3 + 1] - p0.y, p[c * 3 + 2] - p0.z};
    const float nx = e1.y * e2.z - e1.z * e2.y, ny = e1.z * e2.x - e1.x * e2.z, nz = e1.x * e2.y - e1.y * e2.x;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (!(length > 0.0f)) return false;
    const float* v = job.stroke->viewDirection;
    const float d = (nx * v[0] + ny * v[1] + nz * v[2]) / length;
    return TVX_FaceTurnedAway(TwinPolygon(job, polygon) != polygon ? -d : d);
}

void PlaceCorner(const Job& job, int polygon, int corner, int vertex, int textureVertex, Corner& out)
{
    const TVX_PaintStroke& s = *job.stroke;
    const float* uv = job.textureVertices + static_cast<size_t>(textureVertex) * 2;
    out.texel[0] = uv[0] * static_cast<float>(job.base.targetWidth);
    out.texel[1] = uv[1] * static_cast<float>(job.base.targetHeight);
    out.texel[2] = 1.0f;
    const float* p = job.positions + static_cast<size_t>(TwinVertex(job, vertex)) * 3;
    const float* m = s.viewMatrix;
    const float sx = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
    const float sy = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
    const float sz = p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14];
    out.screen[0] = (sx + 1.0f) * 0.5f * static_cast<float>(s.overlayWidth);
    out.screen[1] = (sy + 1.0f) * 0.5f * static_cast<float>(s.overlayHeight);
    out.screen[2] = (1.0f - sz) * 0.5f;
    out.brush[0] = (sx + s.brushImageOffset[0] + 1.0f) * 0.5f;
    out.brush[1] = (sy + s.brushImageOffset[1] + 1.0f) * 0.5f;
    out.brush[2] = (1.0f - sz) * 0.5f;
    std::memcpy(out.color, s.color, sizeof out.color);
    out.color[3] = AdjustVertexStrength(job, polygon, corner, vertex, out.color[3]);
}

// The corners' brush-image coordinates from the stroke's brush tiling: the
// first triangle's through the mapping's symmetric triangle form, each later
// corner's through its vertex form at the position the mapping reads for it;
// all around the mean of those positions, so that the seam of a cylinder or
// sphere never falls inside the polygon.
void TileCorners(const Job& job, int polygon, Corner* corners, int n)
{
    const TVX_PaintStroke& s = *job.stroke;
    TVX_MeshRoot* mesh = job.mesh;
    TVX_Vector3 centre{0.0f, 0.0f, 0.0f};
    for (int k = 0; k < n; ++k) {
        const TVX_Vector3 p = s.tiling->TilingPosition(mesh, mesh->vGetPolyV(polygon, k));
        centre = {centre.x + p.x, centre.y + p.y, centre.z + p.z};
    }
    centre = {centre.x / static_cast<float>(n), centre.y / static_cast<float>(n), centre.z / static_cast<float>(n)};
    // An unknown mapping style writes nothing: those corners read (0, 0, 0).
    TVX_Vector3 uvw[3] = {};
    s.tiling->GetTiledUVMapForTriangle_ConsiderSymmetry_etc(mesh, s.tilingViewport, mesh->vGetPolyV(polygon, 0),
                                                            mesh->vGetPolyV(polygon, 1), mesh->vGetPolyV(polygon, 2),
                                                            uvw[0], uvw[1], uvw[2], centre);
    auto store = [&](int k, const TVX_Vector3& v) {
        corners[static_cast<size_t>(k)].brush[0] = v.x;
        corners[static_cast<size_t>(k)].brush[1] = v.y;
        corners[static_cast<size_t>(k)].brush[2] = v.z;
    };
    for (int k = 0; k < 3; ++k) store(k, uvw[k]);
    for (int k = 3; k < n; ++k) {
        const int vertex = mesh->vGetPolyV(polygon, k);
        TVX_Vector3 v{0.0f, 0.0f, 0.0f};
        s.tiling->GetTiledUVMapForVertex(s.tilingViewport, v, s.tiling->TilingPosition(mesh, vertex), centre, vertex);
        store(k, v);
    }
}

// One triangle through the stroke's brush or blend member.
bool PaintTriangle(const Job& job, const TVX_RasterizeOptions& options)
{
    const TVX_PaintStroke& stroke = *job.stroke;
    return stroke.brush ? stroke.brush->RasterizeTriangle(options, stroke.context)
                        : TVX_DispatchBlendTriangle(stroke.blendType, options, stroke.context);
}

// The corners of `polygon` (as many as it has) into `corners`.
void PlaceCorners(const Job& job, int polygon, Corner* corners)
{
    TVX_MeshRoot* mesh = job.mesh;
    const int n = mesh->vGetPolyN(polygon);
    for (int k = 0; k < n; ++k)
        PlaceCorner(job, polygon, k, mesh->vGetPolyV(polygon, k), mesh->vGetPolyVT(polygon, k), corners[k]);
    if (job.stroke->tiling && job.stroke->brushImage) TileCorners(job, polygon, corners, n);
}

// Triangle t of the fan (0, t + 1, t + 2) of `polygon` into `options`, which
// holds the polygon's fields (from the job's base record) and what the
// polygon's earlier triangles left: the corners, CustomizeUVs (with
// `customize`), the back-face test and the owner key.
void TriangleOptions(const Job& job, int polygon, const Corner* corners, int t, TVX_RasterizeOptions& options,
                     bool customize = true)
{
    TVX_MeshRoot* mesh = job.mesh;
    const Corner* fan[3] = {&corners[0], &corners[t + 1], &corners[t + 2]};
    for (int k = 0; k < 3; ++k) {
        std::memcpy(options.vertexPosition[k], fan[k]->texel, sizeof fan[k]->texel);
        std::memcpy(options.alphaCoordinate[k], fan[k]->screen, sizeof fan[k]->screen);
        std::memcpy(options.textureCoordinate[k], fan[k]->brush, sizeof fan[k]->brush);
        std::memcpy(options.vertexColor[k], fan[k]->color, sizeof fan[k]->color);
        options.vertexShade[k] = 1.0f;
    }
    options.triangleIndex = t;
    const bool backFaces = job.stroke->facing == TVX_PaintStroke::Facing::BackFace;
    const bool customized = !customize || !job.stroke->uvCustomizer || job.stroke->uvCustomizer->CustomizeUVs(options);
    if (!customized || (backFaces && TurnedAway(job, polygon, mesh->vGetPolyV(polygon, 0),
                                                mesh->vGetPolyV(polygon, t + 1), mesh->vGetPolyV(polygon, t + 2))))
        for (int k = 0; k < 3; ++k) options.vertexColor[k][3] = 0.0f;
    // Unique per triangle of the mesh (for polygons of up to 256 corners):
    // of two triangles that reach a texel with equal coverage, the one
    // later in the mesh keeps it, on any number of threads.
    options.depthOwnerKey = static_cast<std::uint32_t>(polygon) * 256u + static_cast<std::uint32_t>(std::min(t, 255));
}

// The fan of queue entry `entry` (polygon `polygon`) within rows
// [firstRow, lastRow]; true when some texel got alpha. The triangles the
// plan leaves out, and those that reach no row of the band, are not painted.
bool DrawPolygon(const Job& job, int entry, int polygon, std::vector<Corner>& scratch, int firstRow, int lastRow)
{
    const int n = job.mesh->vGetPolyN(polygon);
    const Plan* plan = job.plan;
    const Corner* corners = nullptr;
    if (plan) {
        if (!plan->paints[static_cast<size_t>(entry)]) return false;
        corners = &plan->corners[static_cast<size_t>(plan->firstCorner[static_cast<size_t>(entry)])];
    } else {
        scratch.resize(static_cast<size_t>(n));
        PlaceCorners(job, polygon, scratch.data());
        corners = scratch.data();
    }
    TVX_RasterizeOptions options = job.base;
    options.polygonIndex = polygon;
    options.firstRow = firstRow;
    options.lastRow = lastRow;
    bool any = false;
    for (int t = 0; t + 2 < n; ++t) {
        TriangleOptions(job, polygon, corners, t, options);
        if (plan) {
            const size_t at = static_cast<size_t>(plan->firstTriangle[static_cast<size_t>(entry)] + t);
            const Reach& r = plan->reach[at];
            if (plan->leaveOut[at] || (r.x0 <= r.x1 && (r.y1 < firstRow || r.y0 > lastRow))) continue;
        }
        any = PaintTriangle(job, options) || any;
    }
    return any;
}

// A paint thread: the whole queue in order over the whole layer (one
// thread), or band after band of rows as they come free, each band's
// entries in queue order. Every texel of a band is painted by one thread in
// queue order, as one thread paints it: the bytes do not depend on the
// number of threads.
void PaintThread(Job* job)
{
    std::vector<Corner> corners;
    corners.reserve(8);
    bool any = false;
    const std::vector<int>& queue = *job->queue;
    if (!job->bands) {
        for (size_t entry = 0; entry < queue.size(); ++entry)
            any = DrawPolygon(*job, static_cast<int>(entry), queue[entry], corners, 0, 0x7FFFFFFF) || any;
    } else {
        const std::vector<Band>& bands = *job->bands;
        for (int b = job->next.fetch_add(1); b < static_cast<int>(bands.size()); b = job->next.fetch_add(1))
            for (int entry : bands[static_cast<size_t>(b)].entries)
                any = DrawPolygon(*job, entry, queue[static_cast<size_t>(entry)], corners, bands[static_cast<size_t>(b)].first,
                                  bands[static_cast<size_t>(b)].last) ||
                      any;
    }
    if (any) job->painted.store(true);
}

// Whether the polygon can be drawn: shown, unlocked, three corners or more,
// every corner with a vertex and texture vertex in range.
bool Drawable(TVX_MeshRoot* mesh, int polygon, int textureVertexCount)
{
    if (polygon < 0 || polygon >= mesh->GetPolygonCount() || mesh->IsPolyLockedOrHidden(polygon)) return false;
    const int n = mesh->vGetPolyN(polygon);
    if (n < 3) return false;
    for (int k = 0; k < n; ++k) {
        const int v = mesh->vGetPolyV(polygon, k), vt = mesh->vGetPolyVT(polygon, k);
        if (v < 0 || v >= mesh->GetVertexCount() || vt < 0 || vt >= textureVertexCount) return false;
    }
    return true;
}

// Which blocks of kSide x kSide pixels of the stroke overlay hold a pixel
// above 0.
class OverlayBlocks {
public:
    static constexpr int kSide = 16;

    void Build(const unsigned char* overlay, int width, int height)
    {
        columns = (width + kSide - 1) / kSide;
        rows = (height + kSide - 1) / kSide;
        w = width;
        h = height;
        any.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows), 0);
        auto blockRows = [&](int first, int last) {
            for (int by = first; by < last; ++by)
                for (int y = by * kSide; y < std::min((by + 1) * kSide, height); ++y) {
                    const unsigned char* row = overlay + static_cast<size_t>(y) * static_cast<size_t>(width);
                    for (int bx = 0; bx < columns; ++bx) {
                        unsigned char& seen = any[static_cast<size_t>(by) * columns + bx];
                        if (seen) continue;
                        const int x0 = bx * kSide, x1 = std::min(x0 + kSide, width);
                        unsigned char bits = 0;
                        for (int x = x0; x < x1; ++x) bits |= row[x];
                        seen = bits != 0;
                    }
                }
        };
        if (ThreadCruncher)
            ThreadCruncher->ProcessArray(rows, 4, [&](const TThreadCruncher_ArrayInfo& info) { blockRows(info.start, info.end); });
        else
            blockRows(0, rows);
    }
    // Whether a pixel above 0 may lie in columns x0..x1, rows y0..y1
    // (inclusive, clipped to the overlay).
    bool Any(int x0, int y0, int x1, int y1) const
    {
        x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, w - 1), y1 = std::min(y1, h - 1);
        for (int by = y0 / kSide; by <= y1 / kSide && x0 <= x1 && y0 <= y1; ++by)
            for (int bx = x0 / kSide; bx <= x1 / kSide; ++bx)
                if (any[static_cast<size_t>(by) * columns + bx]) return true;
        return false;
    }

private:
    std::vector<unsigned char> any;
    int columns = 0, rows = 0, w = 0, h = 0;
};

// Whether the triangle of `options` paints nothing anywhere: its corners all
// have strength 0 (the alpha of every texel is then 0), or `overlay` is 0
// wherever it may read it. The walk of a triangle with area reads the
// overlay at weights l0, l1 limited to -0.3..1.3, at
// a2 + l0 (a0 - a2) + l1 (a1 - a2), the nearest pixel, 0 outside the
// overlay; the bounds of that below take a pixel of slack for the rounding.
// A triangle with next to no area (walked along its edges, with weights
// without limits) is never taken as silent by its overlay.
bool Silent(const TVX_RasterizeOptions& options, const OverlayBlocks* overlay)
{
    const auto& colour = options.vertexColor;
    if (colour[0][3] == 0.0f && colour[1][3] == 0.0f && colour[2][3] == 0.0f) return true;
    if (!overlay || options.forceEdgeInterpolation) return false;
    const auto& p = options.vertexPosition;
    const double area = std::fabs((static_cast<double>(p[1][0]) - p[0][0]) * (static_cast<double>(p[2][1]) - p[0][1]) -
                                  (static_cast<double>(p[2][0]) - p[0][0]) * (static_cast<double>(p[1][1]) - p[0][1]));
    // Far above the walk's own threshold (half of this below 1e-30), so the
    // rounding of its sum cannot put the triangle on the other side.
    if (!(area >= 1e-20)) return false;
    double bound[2][2];
    for (int axis = 0; axis < 2; ++axis) {
        const double a0 = options.alphaCoordinate[0][axis], a1 = options.alphaCoordinate[1][axis];
        const double a2 = options.alphaCoordinate[2][axis];
        const double d0 = a0 - a2, d1 = a1 - a2;
        const double low = a2 + std::min(-0.3 * d0, 1.3 * d0) + std::min(-0.3 * d1, 1.3 * d1);
        const double high = a2 + std::max(-0.3 * d0, 1.3 * d0) + std::max(-0.3 * d1, 1.3 * d1);
        if (!std::isfinite(low) || !std::isfinite(high)) return false;
        bound[axis][0] = low - 1.0;
        bound[axis][1] = high + 1.0;
    }
    const auto pixel = [](double v) { return static_cast<int>(std::clamp(std::floor(v), -2.0, 1e9)); };
    return !overlay->Any(pixel(bound[0][0]), pixel(bound[1][0]), pixel(bound[0][1]), pixel(bound[1][1]));
}

// The texels a triangle of `options` may read or write: its corners' box
// (texel-space corners in vertexPosition) with kReachTexels around it,
// limited to -1 .. the layer's size + 1. False when a corner is not a
// finite number (the walk then ends at once).
bool TriangleReach(const TVX_RasterizeOptions& options, Reach& r)
{
    float lowX = options.vertexPosition[0][0], highX = lowX;
    float lowY = options.vertexPosition[0][1], highY = lowY;
    bool finite = true;
    for (const auto& corner : options.vertexPosition) {
        finite = finite && std::isfinite(corner[0]) && std::isfinite(corner[1]);
        lowX = std::min(lowX, corner[0]), highX = std::max(highX, corner[0]);
        lowY = std::min(lowY, corner[1]), highY = std::max(highY, corner[1]);
    }
    if (!finite) return false;
    // Limited in float first, so far-off corners cannot overflow the ints.
    const auto texel = [](float v, float limit) { return static_cast<int>(std::clamp(v, -1.0f, limit + 1.0f)); };
    const float width = static_cast<float>(options.targetWidth), height = static_cast<float>(options.targetHeight);
    r.x0 = texel(std::floor(lowX - kReachTexels), width);
    r.y0 = texel(std::floor(lowY - kReachTexels), height);
    r.x1 = texel(std::ceil(highX + kReachTexels), width);
    r.y1 = texel(std::ceil(highY + kReachTexels), height);
    return true;
}

// The plan of the job's queue: every entry's corners; each triangle's
// options as the paint threads will build them, its reach and, with
// `leaveOut`, whether it is silent; the texels that painting triangles
// reach, marked on tiles of kTileSide; then a silent triangle whose reach
// meets no marked tile is left out. At a texel that no painting triangle
// reaches, the triangles that reach it all write its backup, so without
// them it keeps its bytes as well; at every other texel the same triangles
// meet as before. Last, the rows each entry's painted triangles reach.
constexpr int kTileSide = 16;

void PlanTriangles(const Job& job, bool leaveOut, const OverlayBlocks* overlay, Plan& plan)
{
    const std::vector<int>& queue = *job.queue;
    TVX_MeshRoot* mesh = job.mesh;
    const size_t entries = queue.size();
    plan.firstCorner.resize(entries + 1);
    plan.firstTriangle.resize(entries + 1);
    int corners = 0, triangles = 0;
    for (size_t entry = 0; entry < entries; ++entry) {
        plan.firstCorner[entry] = corners;
        plan.firstTriangle[entry] = triangles;
        const int n = mesh->vGetPolyN(queue[entry]);
        corners += n;
        triangles += n - 2;  // drawable polygons have three corners or more
    }
    plan.firstCorner[entries] = corners;
    plan.firstTriangle[entries] = triangles;
    plan.corners.resize(static_cast<size_t>(corners));
    plan.reach.resize(static_cast<size_t>(triangles));
    plan.leaveOut.assign(static_cast<size_t>(triangles), 0);
    plan.paints.assign(entries, 1);
    plan.firstRow.resize(entries);
    plan.lastRow.resize(entries);

    // What each triangle is: 0 paints, 1 silent, 2 without a reach (kept,
    // reaching no texel).
    std::vector<unsigned char> kind(static_cast<size_t>(triangles));
    const auto look = [&](int first, int last) {
        for (int entry = first; entry < last; ++entry) {
            const int polygon = queue[static_cast<size_t>(entry)];
            Corner* placed = &plan.corners[static_cast<size_t>(plan.firstCorner[static_cast<size_t>(entry)])];
            PlaceCorners(job, polygon, placed);
            TVX_RasterizeOptions options = job.base;
            options.polygonIndex = polygon;
            const int n = mesh->vGetPolyN(polygon);
            for (int t = 0; t + 2 < n; ++t) {
                const size_t at = static_cast<size_t>(plan.firstTriangle[static_cast<size_t>(entry)] + t);
                // Without CustomizeUVs, which may rewrite a triangle's other
                // options but never its corners' texel positions; a painter
                // that leaves triangles out has none of its own.
                TriangleOptions(job, polygon, placed, t, options, false);
                Reach& r = plan.reach[at];
                if (!TriangleReach(options, r)) {
                    r = {0, 0, -1, -1};
                    kind[at] = 2;
                } else {
                    kind[at] = leaveOut && Silent(options, overlay) ? 1 : 0;
                }
            }
        }
    };
    const int width = job.base.targetWidth, height = job.base.targetHeight;
    const int columns = (width + kTileSide - 1) / kTileSide, rows = (height + kTileSide - 1) / kTileSide;
    // The reach's tiles, clipped to the layer; false when it misses it.
    const auto tilesOf = [&](const Reach& r, int& tx0, int& ty0, int& tx1, int& ty1) {
        const int x0 = std::max(r.x0, 0), y0 = std::max(r.y0, 0);
        const int x1 = std::min(r.x1, width - 1), y1 = std::min(r.y1, height - 1);
        if (x0 > x1 || y0 > y1) return false;
        tx0 = x0 / kTileSide, ty0 = y0 / kTileSide, tx1 = x1 / kTileSide, ty1 = y1 / kTileSide;
        return true;
    };
    std::vector<unsigned char> painting(leaveOut ? static_cast<size_t>(columns) * static_cast<size_t>(rows) : 0, 0);
    const auto decide = [&](int first, int last) {
        for (int entry = first; entry < last; ++entry) {
            bool paints = false;
            int firstRow = height, lastRow = -1;
            for (int at = plan.firstTriangle[static_cast<size_t>(entry)]; at < plan.firstTriangle[static_cast<size_t>(entry) + 1];
                 ++at) {
                const Reach& r = plan.reach[static_cast<size_t>(at)];
                bool meets = false;
                int tx0, ty0, tx1, ty1;
                if (kind[static_cast<size_t>(at)] == 1 && tilesOf(r, tx0, ty0, tx1, ty1))
                    for (int ty = ty0; ty <= ty1 && !meets; ++ty)
                        for (int tx = tx0; tx <= tx1 && !meets; ++tx)
                            meets = painting[static_cast<size_t>(ty) * columns + tx] != 0;
                const bool out = kind[static_cast<size_t>(at)] == 1 && !meets;
                plan.leaveOut[static_cast<size_t>(at)] = out;
                paints = paints || !out;
                if (!out && r.x0 <= r.x1) firstRow = std::min(firstRow, r.y0), lastRow = std::max(lastRow, r.y1);
            }
            plan.paints[static_cast<size_t>(entry)] = paints;
            plan.firstRow[static_cast<size_t>(entry)] = std::max(firstRow, 0);
            plan.lastRow[static_cast<size_t>(entry)] = std::min(lastRow, height - 1);
        }
    };
    const int count = static_cast<int>(entries);
    if (ThreadCruncher)
        ThreadCruncher->ProcessArray(count, 64, [&](const TThreadCruncher_ArrayInfo& info) { look(info.start, info.end); });
    else
        look(0, count);
    if (leaveOut)
        for (int at = 0; at < triangles; ++at) {
            int tx0, ty0, tx1, ty1;
            if (kind[static_cast<size_t>(at)] != 0 || !tilesOf(plan.reach[static_cast<size_t>(at)], tx0, ty0, tx1, ty1))
                continue;
            for (int ty = ty0; ty <= ty1; ++ty)
                std::memset(&painting[static_cast<size_t>(ty) * columns + tx0], 1, static_cast<size_t>(tx1 - tx0 + 1));
        }
    if (ThreadCruncher)
        ThreadCruncher->ProcessArray(count, 256, [&](const TThreadCruncher_ArrayInfo& info) { decide(info.start, info.end); });
    else
        decide(0, count);
    plan.leftOut = static_cast<int>(std::count(plan.leaveOut.begin(), plan.leaveOut.end(), 1));
}

// The layer's rows cut into bands for `threads` paint threads: about
// kBandsPerThread bands a thread, so that a thread that finishes early (or
// was held up by the system) takes another, each band about as much work as
// the others by the painted triangles' reach (texels of its box per row,
// and kRowSetupTexels for each row a triangle crosses), at least
// kLeastBandRows rows. Each band lists the entries that reach it,
// in queue order; an entry crossing bands is walked in each, its rows
// shared out.
// Eight: on the figure's chest stroke on 8 threads the last thread then
// ends about 1 ms after the mean instead of 2.5 ms with four (each band is
// 1/64 of the paint), and the setups of the triangles walked in two bands
// cost no processor time that shows.
constexpr int kBandsPerThread = 8;
constexpr int kLeastBandRows = 8;
// A triangle's row costs about as much as 32 texels of its walk besides
// them: the crossings, the weights and the wide lanes of its span. Measured
// on the figure's chest stroke on a 4096 x 4096 map (small triangles, spans
// of about 20 texels): by the texels alone, the bands' processor times
// ranged from 0.7 to 2.1 times their mean (the last band, of the smallest
// triangles, the largest, and painted last); with this, from 0.9 to 1.1.
constexpr double kRowSetupTexels = 32.0;

std::vector<Band> CutBands(const Plan& plan, int height, int threads)
{
    // Work per row, by a running sum of the reaches' widths and setups.
    std::vector<double> change(static_cast<size_t>(height) + 1, 0.0);
    for (size_t at = 0; at < plan.reach.size(); ++at) {
        const Reach& r = plan.reach[at];
        if (plan.leaveOut[at] || r.x0 > r.x1) continue;
        const int y0 = std::max(r.y0, 0), y1 = std::min(r.y1, height - 1);
        if (y0 > y1) continue;
        const double width = static_cast<double>(r.x1 - r.x0 + 1) + kRowSetupTexels;
        change[static_cast<size_t>(y0)] += width;
        change[static_cast<size_t>(y1) + 1] -= width;
    }
    std::vector<double> work(static_cast<size_t>(height));
    double total = 0.0, running = 0.0;
    for (int y = 0; y < height; ++y) {
        running += change[static_cast<size_t>(y)];
        work[static_cast<size_t>(y)] = running;
        total += running;
    }
    const int wanted = std::max(threads * kBandsPerThread, 1);
    std::vector<Band> bands;
    Band band;
    band.first = 0;
    double done = 0.0;
    for (int y = 0; y < height; ++y) {
        done += work[static_cast<size_t>(y)];
        const double share = total * static_cast<double>(bands.size() + 1) / wanted;
        if (y == height - 1 || (done >= share && y - band.first + 1 >= kLeastBandRows && static_cast<int>(bands.size()) < wanted - 1)) {
            band.last = y;
            bands.push_back(band);
            band.first = y + 1;
        }
    }
    for (size_t entry = 0; entry < plan.paints.size(); ++entry) {
        if (!plan.paints[entry] || plan.firstRow[entry] > plan.lastRow[entry]) continue;
        // The first band that reaches the entry's first row, and on.
        auto it = std::lower_bound(bands.begin(), bands.end(), plan.firstRow[entry],
                                   [](const Band& b, int row) { return b.last < row; });
        for (; it != bands.end() && it->first <= plan.lastRow[entry]; ++it) it->entries.push_back(static_cast<int>(entry));
    }
    return bands;
}

// The steps of TVX_ApplyPaintToLayer, in the order it takes them.

// The layer as every step reads it.
struct LayerTarget {
    TKZMMaterialMapSource* source = nullptr;  // the undo blocks' map
    unsigned char* pixels = nullptr;          // 3 bytes per texel
    unsigned char* mask = nullptr;            // null: the layer has no valid alpha mask
    const unsigned char* overdraw = nullptr;  // the map's UV overdraw buffer, or null
    int width = 0, height = 0;                // texels
    float reachU = 0.0f, reachV = 0.0f;       // kReachTexels in texture units
};

// The polygons to draw, in the order they are painted.
struct DrawQueue {
    std::vector<int> polygons;
    std::vector<UVBox> boxes;  // per entry, its polygon's texture box
};

// How the paint threads share the layer; the job points at it while they run.
struct RowSharing {
    Plan plan;
    std::vector<Band> bands;  // empty: one thread paints the queue over the whole layer
    bool planned = false;     // false: no plan, every triangle is painted
};

// The stroke's undo blocks, cut before the paint and filled with the backups.
using PaintUndoBlocks = std::vector<std::unique_ptr<TVX_Undo_Node_Paint_SparceBlock>>;

// Per row of hit-grid cells, the texels of its touched cells that the backup pass copies.
using CellRows = std::vector<std::vector<Rect>>;

// The map rows [first, end) the backup pass copies.
struct RowSpan {
    int first = 0, end = 0;
};

// Reads the layer's pixels, mask and size into `target`; false (with `status`) when there is nothing to paint into.
bool OpenLayer(const TVX_PaintLayer& layer, LayerTarget& target, TVX_PaintStatus& status)
{
    TKZMMaterialMapSource* source = layer.source;
    if (!source) return false;
    unsigned char* pixels = source->GetPixels();
    const int width = source->GetWidth(), height = source->GetHeight();
    // The members, backups and undo blocks all take 3 bytes per texel; a layer
    // of another layout would be overrun or misread, so it is refused whole.
    if (!pixels || width <= 0 || height <= 0 || source->GetBytesPerPixel() != 3) {
        status = TVX_PaintStatus::RefusedLayout;
        return false;
    }
    target.source = source;
    target.pixels = pixels;
    target.mask = source->IsAlphaMaskValid() ? source->GetAlphaMaskPixels() : nullptr;
    target.overdraw = layer.overdraw;
    target.width = width;
    target.height = height;
    target.reachU = kReachTexels / static_cast<float>(width);
    target.reachV = kReachTexels / static_cast<float>(height);
    return true;
}

// Makes the engine's buffers and the hit grid fit the layer; false (with `status`) when memory is short.
bool ReserveBuffers(const LayerTarget& target, TVX_PaintStatus& status)
{
    const size_t texels = static_cast<size_t>(target.width) * static_cast<size_t>(target.height);
    if (!buffers.Reserve(texels) || !PaintGridInitialize(target.width, target.height)) {
        status = TVX_PaintStatus::OutOfMemory;
        return false;
    }
    return true;
}

// Queues the drawable polygons with their boxes and marks the hit grid; sets the result's box and drawn polygons.
DrawQueue QueuePolygons(TVX_MeshRoot* mesh, const std::vector<int>& polygons, const LayerTarget& target,
                        TVX_PaintResult& result)
{
    // The queue, in the order the polygons are taken (from the end), and
    // the hit grid marked in that order, before any thread starts.
    const float* textureVertices = mesh->textureVertices.GetData();
    const int textureVertexCount = mesh->GetTVertexCount();
    DrawQueue queue;
    queue.polygons.reserve(polygons.size());
    const float reachU = target.reachU, reachV = target.reachV;
    // Which candidates can be drawn, and their texture boxes, on the pool;
    // the queue (with each entry's box) and the grid then in order on this
    // thread.
    const int candidates = static_cast<int>(polygons.size());
    std::vector<unsigned char> drawable(polygons.size(), 0);
    std::vector<UVBox> candidateBoxes(polygons.size());
    const auto look = [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            const int polygon = polygons[static_cast<size_t>(i)];
            if (polygon == -2 || !textureVertices || !Drawable(mesh, polygon, textureVertexCount)) continue;
            drawable[static_cast<size_t>(i)] = 1;
            UVBox& box = candidateBoxes[static_cast<size_t>(i)];
            TVX_PolygonUVBox(mesh, polygon, box.lo, box.hi);
        }
    };
    if (ThreadCruncher)
        ThreadCruncher->ProcessArray(candidates, 1024, [&](const TThreadCruncher_ArrayInfo& info) { look(info.start, info.end); });
    else
        look(0, candidates);
    queue.boxes.reserve(polygons.size());
    for (int i = candidates - 1; i >= 0; --i) {
        if (!drawable[static_cast<size_t>(i)]) continue;
        const int polygon = polygons[static_cast<size_t>(i)];
        queue.polygons.push_back(polygon);
        const UVBox& box = candidateBoxes[static_cast<size_t>(i)];
        queue.boxes.push_back(box);
        for (int k = 0; k < 2; ++k) {
            result.uvMin[k] = std::min(result.uvMin[k], box.lo[k]);
            result.uvMax[k] = std::max(result.uvMax[k], box.hi[k]);
        }
        PaintGridHitSquare({box.lo[0] - reachU, box.lo[1] - reachV}, {box.hi[0] + reachU, box.hi[1] + reachV});
    }
    result.drawnPolygons = queue.polygons;
    return queue;
}

// Counts the paint threads for a queue of `queued` entries: the stroke's count or one per processor, within limits.
int PaintThreadCount(const TVX_PaintStroke& stroke, size_t queued)
{
    // The number of processors is the worker pool's: one slot per processor
    // in the program, and the pool size the tests and benchmarks choose.
    const int processors =
        ThreadCruncher ? ThreadCruncher->GetSlotCount() : OS.GetNumberOfCPUs();
    const int threads = stroke.threadCount > 0 ? stroke.threadCount : processors;
    return std::clamp(std::min(threads, static_cast<int>(queued)), 1, TVX_MAX_PAINT_THREADS);
}

// Sorts the queue by polygon, boxes with their entries; hands on the order the triangles are painted in.
void SortQueue(DrawQueue& queue)
{
    // Of two triangles that reach a texel with equal coverage, the later in
    // the mesh keeps it: the triangles are painted in the order of their
    // keys (polygon, then fan triangle), by one thread over the whole layer
    // or by several over bands of rows, each band by one thread at a time.
    // No texel is ever written by two threads, so no owner keys, locks or
    // claims are needed, and the bytes are the same on any number of threads.
    std::vector<int>& polygons = queue.polygons;
    std::vector<UVBox>& boxes = queue.boxes;
    // The boxes go with their entries (entries of one polygon have one box).
    std::vector<std::pair<int, UVBox>> sorted(polygons.size());
    for (size_t entry = 0; entry < polygons.size(); ++entry) sorted[entry] = {polygons[entry], boxes[entry]};
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t entry = 0; entry < polygons.size(); ++entry) polygons[entry] = sorted[entry].first, boxes[entry] = sorted[entry].second;
}

// Fixes what the paint threads read into `job`: the mesh, stroke and queue, and the layer's raster record.
void FixJob(Job& job, TVX_MeshRoot* mesh, const TVX_PaintStroke& stroke, const std::vector<int>& queue,
            const LayerTarget& target)
{
    // What the paint threads read, fixed now.
    job.mesh = mesh;
    job.stroke = &stroke;
    job.queue = &queue;
    job.positions = mesh->resolvedVertices.GetData();
    job.textureVertices = mesh->textureVertices.GetData();
    job.textureVertexCount = mesh->GetTVertexCount();
    job.twinVertices = mesh->activeVertexMap;
    job.twinPolygons = mesh->activePolygonMap;
    TVX_RasterizeOptions& o = job.base;
    o.targetWidth = o.targetStride = target.width;
    o.targetHeight = target.height;
    o.targetBytesPerPixel = 3;
    o.targetPixels = target.pixels;
    o.sourcePixels = buffers.backup.get();
    o.coveragePixels = target.mask;  // this map's own mask, per call
    o.maskPixels = target.mask ? buffers.maskBackup.get() : nullptr;
    o.colorMapPixels = stroke.brushImage;
    o.colorMapWidth = stroke.brushImageWidth;
    o.colorMapHeight = stroke.brushImageHeight;
    o.colorMapBytesPerPixel = 4;
    o.alphaMapPixels = stroke.overlay;
    o.alphaMapWidth = stroke.overlayWidth;
    o.alphaMapHeight = stroke.overlayHeight;
    o.dilate = true;
    o.protectedPixels = target.overdraw;
    o.depthPixels = buffers.coverage.get();
    o.depthOwnerPixels = nullptr;
    o.lockTable = nullptr;
    o.softDepthPixels = stroke.depth;
    o.softDepthWidth = stroke.depthWidth;
    o.softDepthHeight = stroke.depthHeight;
    o.softDepthBias = stroke.depthOffsetRoot;
    o.softDepthContrast = stroke.depthSharpness;
}

// Plans the triangles and cuts the rows into bands where that is needed; points the job at `sharing`.
void PlanRows(Job& job, const LayerTarget& target, int threads, RowSharing& sharing)
{
    // The triangles that cannot paint where it matters are left out (a mask
    // byte of 0 gives a texel full alpha whatever the triangle's, so not on
    // a layer with a mask); several threads share the rows out by the
    // triangles' reach.
    const TVX_PaintStroke& stroke = *job.stroke;
    const bool leaveOut = stroke.keepsTexelsWithoutAlpha && !target.mask;
    sharing.planned = job.positions && (leaveOut || threads > 1);
    if (!sharing.planned) return;
    OverlayBlocks overlay;
    const bool withOverlay = leaveOut && stroke.overlay && stroke.overlayWidth > 0 && stroke.overlayHeight > 0;
    if (withOverlay) overlay.Build(stroke.overlay, stroke.overlayWidth, stroke.overlayHeight);
    PlanTriangles(job, leaveOut, withOverlay ? &overlay : nullptr, sharing.plan);
    job.plan = &sharing.plan;
    if (threads > 1) {
        sharing.bands = CutBands(sharing.plan, target.height, threads);
        job.bands = &sharing.bands;
    }
}

// Marks the hit-grid cells that a triangle to be painted reaches; empty (every cell) when none was left out.
std::vector<unsigned char> ReachedCells(const RowSharing& sharing, const DrawQueue& queue, const LayerTarget& target)
{
    std::vector<unsigned char> reached;
    if (!sharing.planned || sharing.plan.leftOut <= 0) return reached;
    const float reachU = target.reachU, reachV = target.reachV;
    reached.assign(static_cast<size_t>(PaintHitWidth) * static_cast<size_t>(PaintHitHeight), 0);
    for (size_t entry = 0; entry < queue.polygons.size(); ++entry) {
        if (!sharing.plan.paints[entry]) continue;
        const UVBox& box = queue.boxes[entry];
        int x0, y0, x1, y1;
        PaintGridCells({box.lo[0] - reachU, box.lo[1] - reachV}, {box.hi[0] + reachU, box.hi[1] + reachV}, x0, y0,
                       x1, y1);
        for (int y = y0; y < y1; ++y)
            std::memset(&reached[static_cast<size_t>(y) * PaintHitWidth + x0], 1, static_cast<size_t>(x1 - x0));
    }
    return reached;
}

// Lists the texels of the touched cells that `reached` keeps, by row of cells; hands them to the backup pass.
CellRows TouchedCellRows(const std::vector<unsigned char>& reached, const LayerTarget& target)
{
    CellRows cellRows(static_cast<size_t>(PaintHitHeight));
    for (int entry = 0; entry < PaintHitGridListCount; ++entry) {
        const int index = PaintHitGridList[entry];
        if (!reached.empty() && !reached[static_cast<size_t>(index)]) continue;
        cellRows[static_cast<size_t>(index / PaintHitWidth)].push_back(CellTexels(index, target.width, target.height));
    }
    return cellRows;
}

// Cuts the unfilled undo blocks of the hit grid when the stroke is worth an undo record; empty otherwise.
PaintUndoBlocks CutUndoBlocks(const TVX_PaintResult& result, const LayerTarget& target, TVX_Undo_Node_Paint* undo)
{
    // The undo blocks are cut now, while the layer still holds the pre-stroke
    // pixels, and filled in the same pass as the backups, row by row, so
    // that each row of the layer is read from memory once for both (their
    // first writes fault fresh pages, which on one thread after the paint
    // threads took as long as the paint). A stroke whose painted box,
    // widened by the marking's 2 texels and the undo's 4, covers less than
    // half a texel is not worth an undo record.
    const int width = target.width, height = target.height;
    const float widen = 6.0f;
    const float boxMin[2] = {result.uvMin[0] - widen / static_cast<float>(width), result.uvMin[1] - widen / static_cast<float>(height)};
    const float boxMax[2] = {result.uvMax[0] + widen / static_cast<float>(width), result.uvMax[1] + widen / static_cast<float>(height)};
    PaintUndoBlocks undoBlocks;
    if (undo && TVX_PaintAreaNeedsUndo(TVX_PaintedAreaTexels(boxMin, boxMax, width, height)))
        undoBlocks = TVX_MakePaintUndoBlocks(TVX_MergePaintHitGrid(width, height), target.mask != nullptr);
    return undoBlocks;
}

// Backs up the touched cells' texels of rows [first, last) and clears their coverage, for the paint threads.
void BackUpRows(const CellRows& cellRows, const LayerTarget& target, int first, int last)
{
    const unsigned char* pixels = target.pixels;
    const unsigned char* mask = target.mask;
    const int width = target.width, height = target.height;
    for (int y = first; y < last; ++y) {
        // Cell rows whose texels (with the extra pixel) reach row y.
        const int c = std::min(static_cast<int>(static_cast<long long>(y) * PaintHitHeight / height), PaintHitHeight - 1);
        for (int cy = std::max(c - 1, 0); cy <= std::min(c + 1, PaintHitHeight - 1); ++cy)
            for (const Rect& r : cellRows[static_cast<size_t>(cy)]) {
                if (y < r.y0 || y >= r.y1) continue;
                const size_t run = static_cast<size_t>(r.x1 - r.x0);
                const size_t at = static_cast<size_t>(y) * width + r.x0;
                std::memcpy(&buffers.backup[at * 3], pixels + at * 3, run * 3);
                // A map without a mask reads 255 for its mask everywhere
                // (the members read the backup only with a mask).
                if (mask) std::memcpy(&buffers.maskBackup[at], mask + at, run);
                std::memset(&buffers.coverage[at], 0, run);
            }
    }
}

// Finds the rows the touched cells and the undo blocks reach; hands the band to the copy's share-out.
RowSpan CopiedRows(const CellRows& cellRows, const TVX_PaintUndoRowFill& undoRows, int height)
{
    // The rows the touched cells and the undo blocks reach (a band of the
    // layer), shared out in runs of neighbouring rows: threads that took
    // turns at single rows would fault the same pages of the fresh buffers
    // at once and wait for each other, slower than one thread alone.
    int bandFirst = height, bandEnd = 0;
    for (const std::vector<Rect>& row : cellRows)
        for (const Rect& r : row) bandFirst = std::min(bandFirst, r.y0), bandEnd = std::max(bandEnd, r.y1);
    if (undoRows.FirstRow() < undoRows.EndRow())
        bandFirst = std::min(bandFirst, undoRows.FirstRow()), bandEnd = std::max(bandEnd, undoRows.EndRow());
    return {bandFirst, bandEnd};
}

// Runs copyRows(first, last) over the band in runs, on the pool or the stroke's threads; returns when all are done.
template <class CopyRows>
void ShareOutCopy(const RowSpan& band, int threads, const CopyRows& copyRows)
{
    const int bandFirst = band.first, bandEnd = band.end;
    const int bandRows = std::max(bandEnd - bandFirst, 0);
    if (ThreadCruncher) {
        // Runs of rows taken one at a time by whichever slot comes free: the
        // touched cells crowd into part of the band (on the figure's chest
        // stroke, one slot's equal share of the rows took 0.7 ms of processor
        // time and another's 6.9), and a slot held up by the system leaves
        // its rows to the others.
        const int runs = (bandRows + kCopyRunRows - 1) / kCopyRunRows;
        TKZMRunJobsBalanced(ThreadCruncher, runs, [&](int run) {
            copyRows(bandFirst + run * kCopyRunRows, std::min(bandFirst + (run + 1) * kCopyRunRows, bandEnd));
        });
    } else if (threads > 1) {
        // Without the worker pool the stroke's own threads share the band,
        // so that a stroke on several threads does not wait for one to back
        // up and clear all of it.
        const auto share = [&](int i) {
            copyRows(bandFirst + static_cast<int>(static_cast<long long>(bandRows) * i / threads),
                     bandFirst + static_cast<int>(static_cast<long long>(bandRows) * (i + 1) / threads));
        };
        std::vector<std::thread> helpers;
        helpers.reserve(static_cast<size_t>(threads - 1));
        for (int i = 1; i < threads; ++i) helpers.emplace_back(share, i);
        share(0);
        for (std::thread& helper : helpers) helper.join();
    } else {
        copyRows(bandFirst, bandEnd);
    }
}

// Backs up the touched cells and fills the undo blocks with the pre-stroke pixels; hands on what the paint reads.
void CopyPreStrokeRows(const CellRows& cellRows, PaintUndoBlocks& undoBlocks,
                       const LayerTarget& target, int threads)
{
    // Backups and cleared coverage, only in the touched cells (each with
    // the pixel past its end that the undo blocks take) that a triangle to be
    // painted reaches. Rows are shared out to the worker pool; a row's
    // rectangles are all done by one chunk, so the one-pixel overlaps of
    // neighbouring cells never meet across threads.
    const TVX_PaintUndoRowFill undoRows(undoBlocks, {target.pixels, target.mask}, target.width);
    const RowSpan band = CopiedRows(cellRows, undoRows, target.height);
    // A few rows at a time for both, while the layer's rows are still in
    // the processor's cache: 8 rows of a 4096-texel layer are 96 KB.
    const auto copyRows = [&](int first, int last) {
        for (int y = first; y < last; y += 8) {
            BackUpRows(cellRows, target, y, std::min(y + 8, last));
            undoRows.Fill(y, std::min(y + 8, last));
        }
    };
    ShareOutCopy(band, threads, copyRows);
}

// Runs the paint threads over the job, on the pool or threads of their own; the job's painted flag tells the outcome.
void RunPaintThreads(Job& job, int threads)
{
    if (!job.bands) {
        PaintThread(&job);
        return;
    }
    // No more threads than bands. With the thread count the pool's, its
    // threads paint, already started and the calling thread among them:
    // threads made here for each stroke started one after another, the
    // last some milliseconds late, since the maker had to wait for a
    // processor beside the painters already running. A count of the
    // caller's own, or a pool that is busy or is running this thread,
    // gets threads of its own, the calling thread waiting.
    const int started = std::min(threads, static_cast<int>(job.bands->size()));
    const bool onPool = job.stroke->threadCount <= 0 && ThreadCruncher && ThreadCruncher->GetSlotCount() > 1 &&
                        !ThreadCruncher->IsBusy() && !ThreadCruncher->AreWeInsideTheThreadCruncher();
    if (onPool) {
        TKZMRunJobsBalanced(ThreadCruncher, started, [&](int) { PaintThread(&job); });
    } else {
        std::vector<std::thread> workers;
        workers.reserve(static_cast<size_t>(started));
        for (int i = 0; i < started; ++i) workers.emplace_back(PaintThread, &job);
        for (std::thread& worker : workers) worker.join();
    }
}

// Paints the layer, the undo blocks pushed to the pager meanwhile on several threads; true when they were pushed.
bool PaintAndPushUndo(Job& job, int threads, TVX_Undo_Node_Paint* undo, PaintUndoBlocks& undoBlocks)
{
    // With several paint threads the finished undo blocks go to the pager
    // meanwhile, in order, on a thread of their own (hundreds of pushes,
    // each of which reads the system's memory figures): the stroke no
    // longer waits for them after its paint. One thread pushes them after.
    const bool pushAlongside = job.bands && undo && !undoBlocks.empty();
    std::thread pusher;
    std::exception_ptr pushError;
    if (pushAlongside)
        pusher = std::thread([&] {
            try {
                TVX_PushPaintUndoBlocks(undoBlocks);
            } catch (...) {
                pushError = std::current_exception();
            }
        });
    RunPaintThreads(job, threads);
    if (pusher.joinable()) pusher.join();
    if (pushError) std::rethrow_exception(pushError);
    return pushAlongside;
}

}  // namespace paint_application

// Computed once, in double as the angles are given, then kept as floats.
const float TVX_MinFalloffForPerPixel = static_cast<float>(std::cos(89.9 * 3.14159265358979323846 / 180.0));
const float TVX_MaxFalloffForPerPixel = static_cast<float>(std::cos(89.0 * 3.14159265358979323846 / 180.0));
const float TVX_OneDivMaxMinusMinFalloffPerPixel = 1.0f / (TVX_MaxFalloffForPerPixel - TVX_MinFalloffForPerPixel);

float TVX_PerPixelFacingFade(float d)
{
    const float f = (d - TVX_MinFalloffForPerPixel) * TVX_OneDivMaxMinusMinFalloffPerPixel;
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

TVX_PaintResult TVX_ApplyPaintToLayer(TVX_MeshRoot* mesh, const std::vector<int>& polygons, const TVX_PaintLayer& layer,
                                      const TVX_PaintStroke& stroke, TVX_Undo_Node_Paint* undo)
{
    TVX_PaintResult result;
    paint_application::LayerTarget target;
    if (!mesh || !paint_application::OpenLayer(layer, target, result.status)) return result;
    const TVX_PaintBufferHold hold;
    if (!paint_application::ReserveBuffers(target, result.status)) return result;

    paint_application::DrawQueue queue = paint_application::QueuePolygons(mesh, polygons, target, result);
    if (queue.polygons.empty()) return result;
    const int threads = paint_application::PaintThreadCount(stroke, queue.polygons.size());
    paint_application::SortQueue(queue);

    paint_application::Job job;
    paint_application::FixJob(job, mesh, stroke, queue.polygons, target);
    paint_application::RowSharing sharing;
    paint_application::PlanRows(job, target, threads, sharing);
    result.trianglesLeftOut = sharing.plan.leftOut;

    const paint_application::CellRows cellRows =
        paint_application::TouchedCellRows(paint_application::ReachedCells(sharing, queue, target), target);
    paint_application::PaintUndoBlocks undoBlocks = paint_application::CutUndoBlocks(result, target, undo);
    paint_application::CopyPreStrokeRows(cellRows, undoBlocks, target, threads);

    if (!job.positions) return result;
    result.threads = threads;
    const bool pushed = paint_application::PaintAndPushUndo(job, threads, undo, undoBlocks);
    result.status = job.painted.load() ? TVX_PaintStatus::Painted : TVX_PaintStatus::NothingPainted;

    // The touched cells' pre-stroke pixels, cut before the paint, become
    // the undo blocks.
    TVX_AddPaintUndoBlocks(undo, target.source, undoBlocks, pushed);
    return result;
}

float TVX_PaintedAreaTexels(const float min[2], const float max[2], int width, int height)
{
    const float area = (max[0] - min[0]) * (max[1] - min[1]);
    // NaN stays NaN through the clamp (both comparisons are false).
    const float clamped = area < 0.0f ? 0.0f : (area > 1.0f ? 1.0f : area);
    return clamped * static_cast<float>(width) * static_cast<float>(height);
}

bool TVX_PaintAreaNeedsUndo(float texels) { return !(texels < 0.5f); }

bool TVX_PolygonUVBox(const TVX_MeshRoot* mesh, int polygon, float min[2], float max[2])
{
    const float* uv = mesh->textureVertices.GetData();
    const int n = mesh->vGetPolyN(polygon), count = mesh->GetTVertexCount();
    min[0] = min[1] = 1e30f;
    max[0] = max[1] = -1e30f;
    if (!uv || n <= 0) return false;
    for (int k = 0; k < n; ++k) {
        const int vt = mesh->vGetPolyVT(polygon, k);
        if (vt < 0 || vt >= count) return false;
        for (int c = 0; c < 2; ++c) {
            min[c] = std::min(min[c], uv[vt * 2 + c]);
            max[c] = std::max(max[c], uv[vt * 2 + c]);
        }
    }
    return true;
}

TVX_PaintBufferHold::TVX_PaintBufferHold() { ++paint_application::buffers.holders; }

TVX_PaintBufferHold::~TVX_PaintBufferHold() { --paint_application::buffers.holders; }

void TVX_FreePaintBuffers()
{
    if (paint_application::buffers.holders == 0) paint_application::buffers.Free();
}

size_t TVX_PaintBufferTexels() { return paint_application::buffers.texels; }
