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
    TVX_SceneObjects* objects = TVX_Objects();
    if (objects) objects->OnFullSurfaceChanged();
    const auto meshes = TVX_ObjectMeshes(0);
    if (objects)
        for (const auto& [object, mesh] : meshes) objects->OnMeshMapTopologyChanged(object);
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport))
        if (TVX_Viewport* current = viewports->CurrentViewport()) UpdateAllMapBindingRelevantFlags(current);
    if (doTestForPaintingOverlap && objects)
        for (const auto& [object, mesh] : meshes) objects->TestForPaintingOverlap(object);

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

bool BleedRGBMapBasedOnOverdrawBuffer(const unsigned char* overdraw, unsigned char* rgb, unsigned char* alpha,
                                      int width, int height, float innerRadius, float outerRadius, bool)
{
    if (!overdraw || width <= 0 || height <= 0) return true;
    const long radius = std::lround(outerRadius);  // halves away from zero
    const float innerSquared = innerRadius * innerRadius;
    // Worker i of n takes the rows i, i + n, ...: it writes only uncovered
    // texels of its rows and reads only covered ones, which nobody writes.
    auto bleedRows = [&](const TThreadCruncher_ArrayInfo& info) {
        const int step = info.threadCount > 0 ? info.threadCount : 1;
        for (int y = info.threadIndex; y < height; y += step) {
            for (int x = 0; x < width; ++x) {
                const size_t at = static_cast<size_t>(y) * width + x;
                if (overdraw[at] == 255) continue;
                const long top = std::max<long>(0, y - radius), bottom = std::min<long>(y + radius, height - 1);
                const long left = std::max<long>(0, x - radius), right = std::min<long>(x + radius, width - 1);
                long best = -1;
                size_t bestAt = 0;
                for (long row = top; row <= bottom; ++row)
                    for (long column = left; column <= right; ++column) {
                        const size_t candidate = static_cast<size_t>(row) * width + column;
                        if (overdraw[candidate] != 255) continue;
                        const long d = (x - column) * (x - column) + (y - row) * (y - row);
                        if (best < 0 || d < best) {
                            best = d;
                            bestAt = candidate;
                        }
                    }
                if (best < 0 || !(static_cast<float>(best) > innerSquared)) continue;
                if (rgb) std::memcpy(rgb + at * 3, rgb + bestAt * 3, 3);
                if (alpha) alpha[at] = alpha[bestAt];
            }
        }
    };
    const int count = width * height;
    if (ThreadCruncher)
        ThreadCruncher->ProcessArray(count, bleedRows);
    else
        bleedRows(TThreadCruncher_ArrayInfo{0, count, 0, 1, nullptr});
    return true;
}
