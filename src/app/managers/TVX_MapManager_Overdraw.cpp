// The UV overdraw buffers of the maps and the seam bleeding that reads them.
//
// A map's overdraw buffer marks with 255 every texel under a UV triangle of a
// polygon painted through the map in the current viewport. A texel counts as
// under a triangle when its barycentric coordinates at its integer position
// all lie within -0.0001 .. 1.0001: texels exactly on a UV edge are covered
// by both triangles that share it, so the bleed never overwrites a texel the
// renderer samples. The rasterizer (which gives an edge pixel to one
// triangle only) walks each triangle with its two-pixel dilation band, and
// the shader below applies that rule to every pixel it is handed.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "core/threads/TKZMJobRunner.h"
#include "core/threads/TThreadCruncher.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMPolyMesh.h"
#include "render/raster/TVX_RasterizerTemplateC_Impl.h"
#include "app/managers/TVX_ObjectManager.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace {

bool doTestForPaintingOverlap = true;
bool doCreateOverdrawBuffers = true;
bool overdrawBasicWalk = false;

constexpr float kLow = -0.0001f;
constexpr float kHigh = 1.0001f;

// Writes 255 where the pixel's barycentric coordinates lie in the covered
// range, on the rows from the triangle's first to its last.
struct TVX_Shader_Overdraw : TVX_ShaderBase {
    static constexpr bool kReadsWeightsAndPositionOnly = true;

    int firstRow = 0;
    int lastRow = -1;

    void BlendPixel(unsigned char* destination, const unsigned char*, const unsigned char*, unsigned char) const
    {
        if (pixelY < firstRow || pixelY > lastRow) return;
        for (float weight : barycentric)
            if (!(weight >= kLow && weight <= kHigh)) return;
        *destination = 255;
    }
};

// The same bytes a span at a time, without the rasterizer's pixel loop: on a
// dense mesh most spans are a few texels of a triangle and its dilation
// band, and that loop's set-up for each costs more than its pixels. The
// weights' clamping to -0.3 .. 1.3 is left out: it only moves a weight that
// fails the test to another that fails it, and the third weight counts only
// when the first two pass, unclamped.
struct TVX_Shader_OverdrawSpans : TVX_Shader_Overdraw {
    static constexpr bool kBlendsSpans = true;

    void BlendSpan(unsigned char* pixels, int bytesPerPixel, int row, int count, float weight0, float weight1,
                   float step0, float step1) const
    {
        if (row < firstRow || row > lastRow) return;
        // A weight stepped by additions of one step moves one way only (a
        // rounded sum never passes a larger one's), and so does the third
        // while the first two move the same way: once one of them has left
        // the range on the side it moves to, no later pixel is covered.
        const bool rising0 = step0 >= 0.0f, rising1 = step1 >= 0.0f;
        const bool falling2 = rising0 && rising1, rising2 = step0 <= 0.0f && step1 <= 0.0f;
        for (int k = 0; k < count; ++k, weight0 += step0, weight1 += step1) {
            const float weight2 = 1.0f - weight0 - weight1;
            const bool covered = weight0 >= kLow && weight0 <= kHigh && weight1 >= kLow && weight1 <= kHigh &&
                                 weight2 >= kLow && weight2 <= kHigh;
            if (covered) {
                pixels[static_cast<std::ptrdiff_t>(k) * bytesPerPixel] = 255;
                continue;
            }
            if ((rising0 ? weight0 > kHigh : weight0 < kLow) || (rising1 ? weight1 > kHigh : weight1 < kLow) ||
                (falling2 && weight2 < kLow) || (rising2 && weight2 > kHigh))
                return;
        }
    }
};

using OverdrawRasterizer = TVX_RasterizerTemplateC<TVX_Shader_Overdraw, MapFilter, MapFilter, unsigned char>;
using OverdrawSpanRasterizer = TVX_RasterizerTemplateC<TVX_Shader_OverdrawSpans, MapFilter, MapFilter, unsigned char>;

// The rasterizer's dilation margin: in dilation its walk hands the shader
// only pixels of the triangle's box (truncated corners) grown by this many
// pixels, and by one more past the last row and column.
constexpr int kDilationMargin = 2;

// Row bands per slot of the pool (more than one, so that a band of dense
// polygons does not hold up the rest), and the fewest rows a band has: a
// triangle meeting two bands is walked in each.
constexpr int kBandsPerSlot = 4;
constexpr int kRowsPerBandAtLeast = 8;

// A UV triangle with area, its corners in texels, inside the map.
struct UVTriangle {
    float corner[3][2];
    int firstRow, lastRow;        // the rows its shader writes on (truncated lowest and highest corner)
    int firstColumn, lastColumn;  // the columns its walk may hand the shader (clipped to the map)
    bool boxHoldsTexel;           // its corners' box holds a texel's integer position
};

// The basic walk: the triangle whole into a one-byte target of width x height.
void DrawWhole(unsigned char* target, int width, int height, const UVTriangle& triangle)
{
    OverdrawRasterizer rasterizer;
    rasterizer.targetWidth = width;
    rasterizer.targetStride = width;
    rasterizer.targetHeight = height;
    rasterizer.targetPixels = target;
    rasterizer.targetBytesPerPixel = 1;
    rasterizer.dilate = true;  // hands the shader the pixels around the edges too
    for (int k = 0; k < 3; ++k) {
        rasterizer.vertexPosition[k][0] = triangle.corner[k][0];
        rasterizer.vertexPosition[k][1] = triangle.corner[k][1];
    }
    rasterizer.firstRow = triangle.firstRow;
    rasterizer.lastRow = triangle.lastRow;
    rasterizer.Rasterize();
}

// Whether every byte the triangle could write on rows [firstRow, lastRow]
// holds 255 already, so that drawing it there would change nothing: the
// shader writes only 255, and only on pixels the walk hands it. On a small
// map most triangles of a dense mesh fall where others have drawn, and the
// walk of each costs far more than this look.
bool AlreadyCovered(const unsigned char* target, int width, const UVTriangle& triangle, int firstRow, int lastRow)
{
    for (int y = firstRow; y <= lastRow; ++y) {
        const unsigned char* row = target + static_cast<size_t>(y) * width;
        for (int x = triangle.firstColumn; x <= triangle.lastColumn; ++x)
            if (row[x] != 255) return false;
    }
    return true;
}

// The triangle into the rows [bandFirst, bandLast] of the target only, with
// the bytes of the basic walk there. The walk of a small triangle would
// spend most of its time on the dilation margin's rows, which the shader
// refuses: the target is handed over from the triangle's first row up to
// the last row written, and the corners moved down by the rows left out.
// Moving them is exact (a coordinate minus a whole number not above it), and
// the walk uses rows only through differences with them, so every pixel it
// hands the shader has the very weights of the basic walk.
void DrawTriangle(unsigned char* target, int width, const UVTriangle& triangle, int bandFirst, int bandLast)
{
    const int firstRow = std::max(triangle.firstRow, bandFirst);
    const int lastRow = std::min(triangle.lastRow, bandLast);
    if (firstRow > lastRow || AlreadyCovered(target, width, triangle, firstRow, lastRow)) return;
    const int shift = triangle.firstRow;
    OverdrawSpanRasterizer rasterizer;
    rasterizer.targetWidth = width;
    rasterizer.targetStride = width;
    rasterizer.targetHeight = lastRow - shift + 1;
    rasterizer.targetPixels = target + static_cast<size_t>(shift) * width;
    rasterizer.targetBytesPerPixel = 1;
    rasterizer.dilate = true;  // hands the shader the pixels around the edges too
    for (int k = 0; k < 3; ++k) {
        rasterizer.vertexPosition[k][0] = triangle.corner[k][0];
        rasterizer.vertexPosition[k][1] = triangle.corner[k][1] - static_cast<float>(shift);
    }
    rasterizer.firstRow = firstRow - shift;
    rasterizer.lastRow = lastRow - shift;
    rasterizer.Rasterize();
}

// Triangle `fan` of the polygon's fan (corners 0, fan + 1, fan + 2) in
// texels of a width x height map, when its corners lie inside the map and it
// has area; false otherwise.
bool FanTriangle(TKZMPolyMesh* mesh, int polygon, int fan, int width, int height, UVTriangle& t)
{
    const int textureVertices = mesh->GetTVertexCount();
    auto cornerOf = [&](int point, float (&out)[2]) {
        const int vt = mesh->vGetPolyVT(polygon, point);
        if (vt < 0 || vt >= textureVertices) return false;
        const float* uv = mesh->textureVertices.Element(vt);
        out[0] = uv[0] * static_cast<float>(width);
        out[1] = uv[1] * static_cast<float>(height);
        return out[0] >= 0.0f && out[0] < static_cast<float>(width) && out[1] >= 0.0f &&
               out[1] < static_cast<float>(height);
    };
    auto& corner = t.corner;
    if (!cornerOf(0, corner[0]) || !cornerOf(fan + 1, corner[1]) || !cornerOf(fan + 2, corner[2])) return false;
    // A triangle without area has no barycentric coordinates: it covers nothing.
    const double area = (double(corner[1][0]) - corner[0][0]) * (double(corner[2][1]) - corner[0][1]) -
                        (double(corner[2][0]) - corner[0][0]) * (double(corner[1][1]) - corner[0][1]);
    if (area == 0.0) return false;
    float low = corner[0][1], high = corner[0][1], left = corner[0][0], right = corner[0][0];
    for (int c = 1; c < 3; ++c) {
        low = std::min(low, corner[c][1]);
        high = std::max(high, corner[c][1]);
        left = std::min(left, corner[c][0]);
        right = std::max(right, corner[c][0]);
    }
    // The corners lie inside the map: these truncations are the walk's.
    t.firstRow = static_cast<int>(low);
    t.lastRow = static_cast<int>(high);
    t.firstColumn = std::max(0, static_cast<int>(left) - kDilationMargin);
    t.lastColumn = std::min(width - 1, static_cast<int>(right) + 1 + kDilationMargin);
    t.boxHoldsTexel = std::ceil(left) <= right && std::ceil(low) <= high;
    return true;
}

// Calls visit(polygon, fan, triangle) for the fan triangles FanTriangle
// gives of the polygons [first, end) of the binding's list, in order.
template <class Visit>
void ForEachBindingTriangle(TKZMPolyMesh* mesh, const TKZMMaterialMap* binding, int width, int height, size_t first,
                            size_t end, Visit&& visit)
{
    const std::vector<int32_t>& list = binding->GetPolygonList();
    for (size_t i = first; i < end; ++i) {
        const int32_t polygon = list[i];
        if (polygon < 0 || polygon >= mesh->GetPolygonCount()) continue;
        const int points = mesh->vGetPolyN(polygon);
        UVTriangle t;
        for (int k = 0; k + 2 < points; ++k)
            if (FanTriangle(mesh, polygon, k, width, height, t)) visit(polygon, k, t);
    }
}

// A triangle of a binding by its polygon and its place in the polygon's fan:
// made again from the mesh where it is drawn. A dense figure's bindings hold
// hundreds of thousands of triangles, and these take a fifth of the memory
// the triangles would, memory an import after File > New first writes.
struct TriangleRef {
    int32_t polygon, fan;
};

// A binding whose triangles go into its map's overdraw buffer, and for each
// band of the map's rows the triangles meeting it, as two lists: those whose
// box may hold a texel's position, then the others, each in the binding's
// order. List l of the draw (band b: l = 2b, 2b + 1) is
// refs[listStart[l] .. listStart[l + 1]).
struct BindingDraw {
    TKZMPolyMesh* mesh = nullptr;
    const TKZMMaterialMap* binding = nullptr;
    TKZMMaterialMapSource* map = nullptr;
    unsigned char* target = nullptr;  // the map's overdraw buffer
    std::unique_ptr<TriangleRef[]> refs;
    std::vector<size_t> listStart;
    const BindingDraw* sameAs = nullptr;  // an earlier draw that gives this one's buffer, not owned
};

// Marks each draw that is alone on its map and draws the polygons of an
// earlier draw alone on a map of the same size (a material's bump map beside
// its texture): its buffer comes out byte for byte the same, so it is copied.
void FindRepeats(std::vector<BindingDraw>& draws)
{
    auto alone = [&](const BindingDraw& draw) {
        return std::count_if(draws.begin(), draws.end(),
                             [&](const BindingDraw& other) { return other.map == draw.map; }) == 1;
    };
    for (size_t d = 0; d < draws.size(); ++d) {
        BindingDraw& draw = draws[d];
        if (!alone(draw)) continue;
        for (size_t e = 0; e < d && !draw.sameAs; ++e) {
            const BindingDraw& earlier = draws[e];
            if (!earlier.sameAs && earlier.mesh == draw.mesh && alone(earlier) &&
                earlier.map->GetWidth() == draw.map->GetWidth() && earlier.map->GetHeight() == draw.map->GetHeight() &&
                earlier.binding->GetPolygonList() == draw.binding->GetPolygonList())
                draw.sameAs = &earlier;
        }
    }
}

int RowsPerBand(int height)
{
    const int bands = TKZMSlotCount(nullptr) * kBandsPerSlot;
    return std::max(kRowsPerBandAtLeast, (height + bands - 1) / bands);
}

// One band of one map's rows: its bindings drawn one after the other.
struct BandJob {
    TKZMMaterialMapSource* map;
    int band;
    std::vector<const BindingDraw*> draws;  // the map's, in order
};

// Polygons of a binding per slice of its gathering at the least.
constexpr size_t kPolygonsPerSliceAtLeast = 512;

// Lists the triangles of each binding in its bands: its polygons sliced,
// the slices on the worker pool counting their triangles per list and then
// writing them at their places, so each list holds its triangles in the
// binding's order and is made once at its size.
void GatherTriangles(std::vector<BindingDraw>& draws)
{
    struct Slice {
        BindingDraw* draw;
        size_t first, end;       // positions in the binding's polygon list
        std::vector<size_t> at;  // per list: its count, then where it writes
    };
    std::vector<Slice> slices;
    const size_t slots = static_cast<size_t>(TKZMSlotCount(nullptr));
    for (BindingDraw& draw : draws) {
        if (draw.sameAs) continue;
        const int height = draw.map->GetHeight();
        const int rowsPerBand = RowsPerBand(height);
        const size_t lists = 2 * static_cast<size_t>((height + rowsPerBand - 1) / rowsPerBand);
        draw.listStart.assign(lists + 1, 0);
        const size_t polygons = draw.binding->GetPolygonList().size();
        const size_t size = std::max(kPolygonsPerSliceAtLeast, polygons / (slots * kBandsPerSlot) + 1);
        for (size_t first = 0; first < polygons; first += size)
            slices.push_back({&draw, first, std::min(polygons, first + size), std::vector<size_t>(lists, 0)});
    }
    // Calls visit(list, polygon, fan) for each list a triangle of the slice belongs to.
    const auto walk = [](Slice& slice, auto&& visit) {
        const BindingDraw& draw = *slice.draw;
        const int width = draw.map->GetWidth(), height = draw.map->GetHeight();
        const int rowsPerBand = RowsPerBand(height);
        ForEachBindingTriangle(draw.mesh, draw.binding, width, height, slice.first, slice.end,
                               [&](int32_t polygon, int fan, const UVTriangle& t) {
                                   const size_t side = t.boxHoldsTexel ? 0 : 1;
                                   for (int band = t.firstRow / rowsPerBand; band <= t.lastRow / rowsPerBand; ++band)
                                       visit(2 * static_cast<size_t>(band) + side, polygon, fan);
                               });
    };
    const int count = static_cast<int>(slices.size());
    TKZMRunJobsBalanced(nullptr, count, [&](int i) {
        Slice& slice = slices[static_cast<size_t>(i)];
        walk(slice, [&](size_t list, int32_t, int) { ++slice.at[list]; });
    });
    // The lists' sizes, and each slice's places in them, slice after slice.
    for (Slice& slice : slices) {
        std::vector<size_t>& start = slice.draw->listStart;
        for (size_t list = 0; list < slice.at.size(); ++list) {
            const size_t counted = slice.at[list];
            slice.at[list] = start[list + 1];
            start[list + 1] += counted;
        }
    }
    for (BindingDraw& draw : draws) {
        if (draw.sameAs) continue;
        std::vector<size_t>& start = draw.listStart;
        for (size_t list = 1; list < start.size(); ++list) start[list] += start[list - 1];
        // Left unwritten here: the slices write every element, on the pool.
        draw.refs.reset(new TriangleRef[start.back()]);
    }
    TKZMRunJobsBalanced(nullptr, count, [&](int i) {
        Slice& slice = slices[static_cast<size_t>(i)];
        TriangleRef* refs = slice.draw->refs.get();
        const std::vector<size_t>& start = slice.draw->listStart;
        walk(slice, [&](size_t list, int32_t polygon, int fan) {
            refs[start[list] + slice.at[list]++] = {polygon, fan};
        });
    });
}

// The triangles of every binding gathered on the worker pool and the band
// jobs that draw them listed (each band of each map's rows a job of its own
// that draws the bindings of that map one after the other, so jobs write
// apart: a triangle meeting several bands is walked in each, writing only
// that band's rows). Every write is a 255 decided by the pixel alone, so the
// bytes depend neither on the bands nor on the order of the jobs.
std::vector<BandJob> PrepareBandJobs(std::vector<BindingDraw>& draws)
{
    FindRepeats(draws);
    GatherTriangles(draws);
    std::vector<BandJob> jobs;
    std::vector<TKZMMaterialMapSource*> done;
    for (const BindingDraw& first : draws) {
        if (first.sameAs || std::find(done.begin(), done.end(), first.map) != done.end()) continue;
        done.push_back(first.map);
        std::vector<const BindingDraw*> same;
        for (const BindingDraw& draw : draws)
            if (draw.map == first.map) same.push_back(&draw);
        const int bands = static_cast<int>(first.listStart.size() / 2);
        for (int band = 0; band < bands; ++band) jobs.push_back({first.map, band, same});
    }
    return jobs;
}

void RunBandJob(const BandJob& job)
{
    const int width = job.map->GetWidth(), height = job.map->GetHeight();
    const int rowsPerBand = RowsPerBand(height);
    const int first = job.band * rowsPerBand;
    const int last = std::min(height, first + rowsPerBand) - 1;
    // First the triangles that may hold a texel's position, then the
    // others: on a small map the texels then stand covered, and most of
    // a dense mesh's other triangles find their rows covered already
    // (the bytes are the same in any order).
    UVTriangle triangle;
    for (const size_t side : {0, 1})
        for (const BindingDraw* draw : job.draws) {
            const size_t list = 2 * static_cast<size_t>(job.band) + side;
            for (size_t i = draw->listStart[list]; i < draw->listStart[list + 1]; ++i) {
                const TriangleRef& ref = draw->refs[i];
                FanTriangle(draw->mesh, ref.polygon, ref.fan, width, height, triangle);
                DrawTriangle(draw->target, width, triangle, first, last);
            }
        }
}

// The buffers drawn like an earlier one, copied from it once that is drawn.
void CopyRepeats(const std::vector<BindingDraw>& draws)
{
    for (const BindingDraw& draw : draws)
        if (draw.sameAs)
            std::memcpy(draw.target, draw.sameAs->target,
                        static_cast<size_t>(draw.map->GetWidth()) * static_cast<size_t>(draw.map->GetHeight()));
}

}  // namespace

// The band jobs of a rebuild, run by whoever asks for the next, then the copies.
struct TVX_PendingOverdraw::State {
    std::vector<BindingDraw> draws;
    std::vector<BandJob> jobs;
    std::atomic<size_t> next{0};  // the first job nobody took yet
    bool finished = false;
};

TVX_PendingOverdraw::TVX_PendingOverdraw() : state(std::make_unique<State>()) {}
TVX_PendingOverdraw::~TVX_PendingOverdraw() { Finish(); }

bool TVX_PendingOverdraw::RunNextJob()
{
    const size_t job = state->next.fetch_add(1, std::memory_order_relaxed);
    if (job >= state->jobs.size()) return false;
    RunBandJob(state->jobs[job]);
    return true;
}

void TVX_PendingOverdraw::Finish()
{
    if (state->finished) return;
    state->finished = true;
    const size_t first = std::min(state->next.exchange(state->jobs.size()), state->jobs.size());
    TKZMRunJobsBalanced(nullptr, static_cast<int>(state->jobs.size() - first),
                        [&](int j) { RunBandJob(state->jobs[first + static_cast<size_t>(j)]); });
    CopyRepeats(state->draws);
}

namespace {

// Draws every binding into its map's buffer, or leaves the band jobs and the
// copies in `deferred` when it is given (the banded walk only).
void DrawBindings(std::vector<BindingDraw>& draws, std::unique_ptr<TVX_PendingOverdraw>* deferred)
{
    if (overdrawBasicWalk) {
        for (BindingDraw& draw : draws) {
            const int width = draw.map->GetWidth(), height = draw.map->GetHeight();
            ForEachBindingTriangle(draw.mesh, draw.binding, width, height, 0, draw.binding->GetPolygonList().size(),
                                   [&](int32_t, int, const UVTriangle& triangle) {
                                       DrawWhole(draw.target, width, height, triangle);
                                   });
        }
        return;
    }
    auto pending = std::make_unique<TVX_PendingOverdraw>();
    TVX_PendingOverdraw::State& state = *pending->state;
    state.draws = std::move(draws);  // the jobs point into these: moved before they are made
    state.jobs = PrepareBandJobs(state.draws);
    if (deferred)
        *deferred = std::move(pending);
    else
        pending->Finish();
}

}  // namespace

void SetDoTestForPaintingOverlap(bool on) { doTestForPaintingOverlap = on; }
void SetDoCreateOverdrawBuffers(bool on) { doCreateOverdrawBuffers = on; }
void SetOverdrawBasicWalk(bool on) { overdrawBasicWalk = on; }
bool GetDoTestForPaintingOverlap() { return doTestForPaintingOverlap; }
bool GetDoCreateOverdrawBuffers() { return doCreateOverdrawBuffers; }

void TVX_MapManager::OnMapTopologyChanged() { RebuildMapTopology(nullptr); }

void TVX_MapManager::OnMeshMapTopologyChanged(const TKZMPolyMesh* mesh,
                                              const std::vector<const TKZMMaterialMapSource*>& before,
                                              std::unique_ptr<TVX_PendingOverdraw>* deferred)
{
    // Only a drawing rebuild before this one leaves buffers worth keeping.
    if (!mesh || !overdrawBuffersCurrent || !doCreateOverdrawBuffers) {
        RebuildMapTopology(nullptr, deferred);
        return;
    }
    // Asked before the rebuild changes the buffers' sizes.
    std::vector<const TKZMMaterialMapSource*> redraw;
    for (const TKZMMaterialMapSource* map : GetMapList().items) {
        const TKZMImageMap& buffer = map->overdrawBuffer;
        // A buffer of another size was never drawn for the map as it is.
        bool again = std::find(before.begin(), before.end(), map) != before.end() ||
                     buffer.GetWidth() != map->GetWidth() || buffer.GetHeight() != map->GetHeight() ||
                     buffer.GetBytesPerPixel() != 1;
        if (mesh->materialMaps)
            for (TVX_Thingy* item : mesh->materialMaps->items)
                if (auto* binding = dynamic_cast<TKZMMaterialMap*>(item); binding && binding->GetMapSource() == map)
                    again = true;
        if (again) redraw.push_back(map);
    }
    RebuildMapTopology(&redraw, deferred);
}

void TVX_MapManager::RebuildMapTopology(const std::vector<const TKZMMaterialMapSource*>* only,
                                        std::unique_ptr<TVX_PendingOverdraw>* deferred)
{
    if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnFullSurfaceChanged();
    const auto meshes = TVX_ObjectMeshes(0);
    for (const auto& [object, mesh] : meshes) mesh->OnMapTopologyChanged();
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport))
        if (TVX_Viewport* current = viewports->CurrentViewport()) UpdateAllMapBindingRelevantFlags(current);
    if (doTestForPaintingOverlap)
        for (const auto& [object, mesh] : meshes) mesh->TestForPaintingOverlap();

    // The maps whose buffers are made again: all of them, or those listed.
    auto remade = [&](const TKZMMaterialMapSource* map) {
        return !only || std::find(only->begin(), only->end(), map) != only->end();
    };
    KZMList<TKZMMaterialMapSource*> maps = GetMapList();
    maps.items.erase(std::remove_if(maps.items.begin(), maps.items.end(),
                                    [&](const TKZMMaterialMapSource* map) { return !remade(map); }),
                     maps.items.end());
    for (TKZMMaterialMapSource* map : maps.items) {
        map->overdrawBuffer.SetDimensions(map->GetWidth(), map->GetHeight(), 1);
        map->overdrawBuffer.ClearToValue(0);
        map->SetPropertyBool(TVX_OverdrawMapRenderedProperty, false);
        map->NoLongerInUse();
    }
    if (doCreateOverdrawBuffers) {
        std::vector<BindingDraw> draws;
        for (const auto& [object, mesh] : meshes) {
            if (mesh->GetTVertexCount() <= 0 || !mesh->materialMaps) continue;
            for (TVX_Thingy* item : mesh->materialMaps->items) {
                auto* binding = dynamic_cast<TKZMMaterialMap*>(item);
                TKZMMaterialMapSource* map = binding ? binding->GetMapSource() : nullptr;
                if (!map || !binding->relevantToPainting || !remade(map)) continue;
                map->SetPropertyBool(TVX_OverdrawMapRenderedProperty, true);
                if (unsigned char* target = map->overdrawBuffer.GetPixels())
                    draws.push_back({mesh, binding, map, target, {}, {}});
            }
        }
        DrawBindings(draws, deferred);
        // A map none of whose bindings was drawn counts as covered everywhere.
        for (TKZMMaterialMapSource* map : maps.items)
            if (!map->PropertyBool(TVX_OverdrawMapRenderedProperty)) map->overdrawBuffer.ClearToValue(255);
    }
    if (!only) overdrawBuffersCurrent = doCreateOverdrawBuffers;
    OnMapLayerChanged();
}

// The bleed's search, row by row: for every column of a row the distance
// to the nearest covered texel of that row at or left of it and at or right
// of it, so that a texel asks each row of its window once instead of every
// texel of it. The nearest texel of the window is the nearest of the rows'
// nearest ones, the rows asked outward from the texel's own, which ends as
// soon as a row's distance alone cannot win; among equals the first in row
// then column order wins, as a scan of the square would find it.
namespace {

class BleedRows {
public:
    BleedRows(const unsigned char* overdraw, int width, int height, int radius)
        : overdraw(overdraw), width(width), height(height), radius(radius), none(radius + 1),
          ringRows(std::min(2 * radius + 1, height)), left(static_cast<size_t>(ringRows) * width),
          right(static_cast<size_t>(ringRows) * width), near(width, 0)
    {
    }

    // Bleeds rows [first, end): the rows of their windows are made as the
    // band moves down.
    void Band(int first, int end, const std::vector<TVX_BleedImage>& images, float innerSquared)
    {
        for (int row = std::max(0, first - radius); row < std::min(height, first + radius); ++row) Add(row);
        for (int y = first; y < end; ++y) {
            // The row leaving the window first (the band's first window has
            // none): the entering one takes its ring place.
            if (y > first && y - radius - 1 >= 0) Remove(y - radius - 1);
            if (y + radius < height) Add(y + radius);
            const unsigned char* covered = overdraw + static_cast<size_t>(y) * width;
            for (int x = 0; x < width; ++x) {
                if (covered[x] == 255 || near[static_cast<size_t>(x)] == 0) continue;
                const Nearest found = Search(x, y);
                if (found.distance < 0 || !(static_cast<float>(found.distance) > innerSquared)) continue;
                const size_t at = static_cast<size_t>(y) * width + x;
                const size_t from = static_cast<size_t>(found.row) * width + found.column;
                for (const TVX_BleedImage& image : images) {
                    if (image.rgb) std::memcpy(image.rgb + at * 3, image.rgb + from * 3, 3);
                    if (image.alpha) image.alpha[at] = image.alpha[from];
                }
            }
        }
    }

private:
    struct Nearest {
        long distance = -1;
        int row = 0, column = 0;
    };

    int* Left(int row) { return left.data() + static_cast<size_t>(row % ringRows) * width; }
    int* Right(int row) { return right.data() + static_cast<size_t>(row % ringRows) * width; }

    // The row's distances, and its columns counted in `near` where it holds a
    // covered texel within the radius.
    void Add(int row)
    {
        const unsigned char* covered = overdraw + static_cast<size_t>(row) * width;
        int* l = Left(row);
        int* r = Right(row);
        int last = -none;
        for (int x = 0; x < width; ++x) {
            if (covered[x] == 255) last = x;
            l[x] = std::min(x - last, none);
        }
        last = width - 1 + none;
        for (int x = width - 1; x >= 0; --x) {
            if (covered[x] == 255) last = x;
            r[x] = std::min(last - x, none);
            if (std::min(l[x], r[x]) <= radius) ++near[static_cast<size_t>(x)];
        }
    }
    // Takes out the row that leaves the window (its ring place is needed next).
    void Remove(int row)
    {
        const int* l = Left(row);
        const int* r = Right(row);
        for (int x = 0; x < width; ++x)
            if (std::min(l[x], r[x]) <= radius) --near[static_cast<size_t>(x)];
    }
    Nearest Search(int x, int y)
    {
        Nearest best;
        auto ask = [&](int row, long dy) {
            const int l = Left(row)[x], r = Right(row)[x];
            const int dx = std::min(l, r);
            if (dx > radius) return;
            const int column = l <= r ? x - l : x + r;  // the left one first among equals
            const long d = long(dx) * dx + dy * dy;
            if (best.distance < 0 || d < best.distance ||
                (d == best.distance && (row < best.row || (row == best.row && column < best.column))))
                best = {d, row, column};
        };
        ask(y, 0);
        for (long dy = 1; dy <= radius; ++dy) {
            if (best.distance >= 0 && dy * dy > best.distance) break;
            if (y - dy >= 0) ask(static_cast<int>(y - dy), dy);
            if (y + dy < height) ask(static_cast<int>(y + dy), dy);
        }
        return best;
    }

    const unsigned char* overdraw;
    int width, height, radius, none, ringRows;
    std::vector<int> left, right;  // ringRows rows, row r at r % ringRows
    std::vector<int> near;         // per column: rows of the window with a covered texel within the radius
};

// Rows per chunk of the worker pool at the least: each chunk first makes the
// 2 x radius rows around its band, which a smaller band would not repay.
constexpr int kBleedRowGrain = 64;

}  // namespace

bool BleedRGBMapBasedOnOverdrawBuffer(const unsigned char* overdraw, unsigned char* rgb, unsigned char* alpha,
                                      int width, int height, float innerRadius, float outerRadius, bool)
{
    return BleedRGBMapsBasedOnOverdrawBuffer(overdraw, {TVX_BleedImage{rgb, alpha}}, width, height, innerRadius,
                                             outerRadius);
}

bool BleedRGBMapsBasedOnOverdrawBuffer(const unsigned char* overdraw, const std::vector<TVX_BleedImage>& images,
                                       int width, int height, float innerRadius, float outerRadius)
{
    if (!overdraw || width <= 0 || height <= 0) return true;
    const long rounded = std::lround(outerRadius);  // halves away from zero
    // A window of no texel but the uncovered one itself bleeds nothing; one
    // wider than the map is the whole map.
    if (rounded <= 0) return true;
    const int radius = static_cast<int>(std::min<long>(rounded, std::max(width, height)));
    const float innerSquared = innerRadius * innerRadius;
    // The bands write only uncovered texels of their rows and read only
    // covered ones, which nobody writes: each image comes out as if bled
    // alone, and the search for the nearest covered texels is made once.
    auto bleedRows = [&](const TThreadCruncher_ArrayInfo& info) {
        BleedRows rows(overdraw, width, height, radius);
        rows.Band(info.start, info.end, images, innerSquared);
    };
    if (ThreadCruncher)
        ThreadCruncher->ProcessArray(height, kBleedRowGrain, bleedRows);
    else
        bleedRows(TThreadCruncher_ArrayInfo{0, height, 0, 1, nullptr});
    return true;
}
