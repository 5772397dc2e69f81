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
#include <cmath>
#include <cstring>

#include "app/TVX_Hub.h"
#include "app/TVX_MapManager.h"
#include "core/TThreadCruncher.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMPolyMesh.h"
#include "render/raster/TVX_RasterizerTemplateC_Impl.h"
#include "app/TVX_ObjectManager.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace {

bool doTestForPaintingOverlap = true;
bool doCreateOverdrawBuffers = true;

constexpr float kLow = -0.0001f;
constexpr float kHigh = 1.0001f;

// Writes 255 where the pixel's barycentric coordinates lie in the covered
// range, on the rows from the triangle's first to its last.
struct TVX_Shader_Overdraw : TVX_ShaderBase {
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

using OverdrawRasterizer = TVX_RasterizerTemplateC<TVX_Shader_Overdraw, MapFilter, MapFilter, unsigned char>;

// One UV triangle (corners in texels) into a one-byte target of width x height.
void DrawTriangle(unsigned char* target, int width, int height, const float (&corner)[3][2])
{
    // A triangle without area has no barycentric coordinates: it covers nothing.
    const double area = (double(corner[1][0]) - corner[0][0]) * (double(corner[2][1]) - corner[0][1]) -
                        (double(corner[2][0]) - corner[0][0]) * (double(corner[1][1]) - corner[0][1]);
    if (area == 0.0) return;
    OverdrawRasterizer rasterizer;
    rasterizer.targetWidth = width;
    rasterizer.targetStride = width;
    rasterizer.targetHeight = height;
    rasterizer.targetPixels = target;
    rasterizer.targetBytesPerPixel = 1;
    rasterizer.dilate = true;  // hands the shader the pixels around the edges too
    float low = corner[0][1], high = corner[0][1];
    for (int k = 0; k < 3; ++k) {
        rasterizer.vertexPosition[k][0] = corner[k][0];
        rasterizer.vertexPosition[k][1] = corner[k][1];
        low = std::min(low, corner[k][1]);
        high = std::max(high, corner[k][1]);
    }
    rasterizer.firstRow = static_cast<int>(low);
    rasterizer.lastRow = static_cast<int>(high);
    rasterizer.Rasterize();
}

// The fan of triangles of every polygon of the binding, corners inside the map only.
void DrawBinding(TKZMPolyMesh* mesh, const TKZMMaterialMap* binding, unsigned char* target, int width, int height)
{
    const int textureVertices = mesh->GetTVertexCount();
    for (int32_t polygon : binding->GetPolygonList()) {
        if (polygon < 0 || polygon >= mesh->GetPolygonCount()) continue;
        const int points = mesh->vGetPolyN(polygon);
        auto cornerOf = [&](int point, float (&out)[2]) {
            const int vt = mesh->vGetPolyVT(polygon, point);
            if (vt < 0 || vt >= textureVertices) return false;
            const float* uv = mesh->textureVertices.Element(vt);
            out[0] = uv[0] * static_cast<float>(width);
            out[1] = uv[1] * static_cast<float>(height);
            return out[0] >= 0.0f && out[0] < static_cast<float>(width) && out[1] >= 0.0f &&
                   out[1] < static_cast<float>(height);
        };
        for (int k = 0; k + 2 < points; ++k) {
            float corner[3][2];
            if (!cornerOf(0, corner[0]) || !cornerOf(k + 1, corner[1]) || !cornerOf(k + 2, corner[2])) continue;
            DrawTriangle(target, width, height, corner);
        }
    }
}

}  // namespace

void SetDoTestForPaintingOverlap(bool on) { doTestForPaintingOverlap = on; }
void SetDoCreateOverdrawBuffers(bool on) { doCreateOverdrawBuffers = on; }
bool GetDoTestForPaintingOverlap() { return doTestForPaintingOverlap; }
bool GetDoCreateOverdrawBuffers() { return doCreateOverdrawBuffers; }

void TVX_MapManager::OnMapTopologyChanged()
{
    if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnFullSurfaceChanged();
    const auto meshes = TVX_ObjectMeshes(0);
    for (const auto& [object, mesh] : meshes) mesh->OnMapTopologyChanged();
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport))
        if (TVX_Viewport* current = viewports->CurrentViewport()) UpdateAllMapBindingRelevantFlags(current);
    if (doTestForPaintingOverlap)
        for (const auto& [object, mesh] : meshes) mesh->TestForPaintingOverlap();

    const KZMList<TKZMMaterialMapSource*> maps = GetMapList();
    for (TKZMMaterialMapSource* map : maps.items) {
        map->overdrawBuffer.SetDimensions(map->GetWidth(), map->GetHeight(), 1);
        map->overdrawBuffer.ClearToValue(0);
        map->SetPropertyBool(TVX_OverdrawMapRenderedProperty, false);
        map->NoLongerInUse();
    }
    if (doCreateOverdrawBuffers) {
        for (const auto& [object, mesh] : meshes) {
            if (mesh->GetTVertexCount() <= 0 || !mesh->materialMaps) continue;
            for (TVX_Thingy* item : mesh->materialMaps->items) {
                auto* binding = dynamic_cast<TKZMMaterialMap*>(item);
                TKZMMaterialMapSource* map = binding ? binding->GetMapSource() : nullptr;
                if (!map || !binding->relevantToPainting) continue;
                map->SetPropertyBool(TVX_OverdrawMapRenderedProperty, true);
                unsigned char* target = map->overdrawBuffer.GetPixels();
                if (target) DrawBinding(mesh, binding, target, map->GetWidth(), map->GetHeight());
            }
        }
        // A map none of whose bindings was drawn counts as covered everywhere.
        for (TKZMMaterialMapSource* map : maps.items)
            if (!map->PropertyBool(TVX_OverdrawMapRenderedProperty)) map->overdrawBuffer.ClearToValue(255);
    }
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
    void Band(int first, int end, unsigned char* rgb, unsigned char* alpha, float innerSquared)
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
                if (rgb) std::memcpy(rgb + at * 3, rgb + from * 3, 3);
                if (alpha) alpha[at] = alpha[from];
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
    if (!overdraw || width <= 0 || height <= 0) return true;
    const long rounded = std::lround(outerRadius);  // halves away from zero
    // A window of no texel but the uncovered one itself bleeds nothing; one
    // wider than the map is the whole map.
    if (rounded <= 0) return true;
    const int radius = static_cast<int>(std::min<long>(rounded, std::max(width, height)));
    const float innerSquared = innerRadius * innerRadius;
    // The bands write only uncovered texels of their rows and read only
    // covered ones, which nobody writes.
    auto bleedRows = [&](const TThreadCruncher_ArrayInfo& info) {
        BleedRows rows(overdraw, width, height, radius);
        rows.Band(info.start, info.end, rgb, alpha, innerSquared);
    };
    if (ThreadCruncher)
        ThreadCruncher->ProcessArray(height, kBleedRowGrain, bleedRows);
    else
        bleedRows(TThreadCruncher_ArrayInfo{0, height, 0, 1, nullptr});
    return true;
}
