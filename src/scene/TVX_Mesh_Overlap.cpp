// The UV overlap test: which polygons share texels of their map with another
// polygon (painting one would paint the other), and which leave their map
// (they cannot be painted). Every UV triangle of a map is rasterized at half
// the map's resolution into a plane of byte counters, twice: the first pass
// counts how many triangles cover each texel, the second finds triangles
// that visit a texel some other triangle covers too (its count then passes 2).
//
// The first pass runs on the worker pool: its counts are sums (wrapping
// bytes), the same in any order. The second goes in the polygons' order,
// since what a triangle finds depends on the ones before it; it walks only
// the polygons whose triangles handed the counters a texel in the first
// pass (on a small map, most triangles of a dense mesh fall between texel
// centres, and one that hands none in the first pass hands none again).
//
// The counter plane is the test's own: the application's shared depth
// buffer may be in use by other threads (painting, the renderers).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "core/threads/TKZMJobRunner.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "render/raster/TVX_RasterizerTemplateC_Impl.h"
#include "scene/TVX_Mesh.h"

// The first pass: counts the triangles covering each texel of a one-byte
// plane that other threads count into at the same time.
struct TVX_Shader_OverlapCount : TVX_ShaderBase {
    static constexpr bool kReadsPixelFields = false;

    void BlendPixel(unsigned char* destination, const unsigned char*, const unsigned char*, unsigned char)
    {
        std::atomic_ref<unsigned char>(destination[0]).fetch_add(1, std::memory_order_relaxed);
        ++texelsVisited;
    }

    int32_t texelsVisited = 0;
};

// The second pass: counts again and notes texels another triangle covers too.
struct TVX_Shader_OverlapTest : TVX_ShaderBase {
    static constexpr bool kReadsPixelFields = false;

    void BlendPixel(unsigned char* destination, const unsigned char*, const unsigned char*, unsigned char)
    {
        ++destination[0];
        ++texelsVisited;
        if (destination[0] > 2) ++texelsOverlapped;
    }

    int32_t texelsVisited = 0;
    int32_t texelsOverlapped = 0;
};

namespace mesh_overlap {

using CountRasterizer = TVX_RasterizerTemplateC<TVX_Shader_OverlapCount, MapFilter, MapFilter, float>;
using OverlapRasterizer = TVX_RasterizerTemplateC<TVX_Shader_OverlapTest, MapFilter, MapFilter, float>;

// Positions of the polygon list a chunk of the first pass takes at least:
// each costs a few rasterizer set-ups.
constexpr int kPolygonsPerChunk = 256;

// What the first pass notes of each position of a map's polygon list.
enum : char { kVisited = 1, kOutside = 2 };

// Whether the rasterizer hands a triangle (corners in texels) no texel for
// sure, so that its walk can be left out. A triangle with area is walked
// exactly on its corners rounded to 1/256 texel, and every texel it hands
// over lies in their box: when no whole number lies within 1/256 of the
// corners' span along x or y, there is none. A triangle whose area is not
// far above the float rounding of its products may be walked along its
// edges instead (as having none), which follows other rules: it is walked.
bool MeetsNoTexel(const float (&position)[3][3])
{
    const double x0 = position[0][0], y0 = position[0][1];
    const double first = (position[1][0] - x0) * (position[2][1] - y0);
    const double second = (position[2][0] - x0) * (position[1][1] - y0);
    // A thousandth of the products: the float rounding is some millionths.
    if (!(std::fabs(first - second) > 1e-3 * (std::fabs(first) + std::fabs(second)) + 1e-20)) return false;
    auto noWholeNumber = [](float a, float b, float c) {
        const double low = std::min({a, b, c}) - 1.0 / 256, high = std::max({a, b, c}) + 1.0 / 256;
        return std::ceil(low) > high;
    };
    return noWholeNumber(position[0][0], position[1][0], position[2][0]) ||
           noWholeNumber(position[0][1], position[1][1], position[2][1]);
}

}  // namespace mesh_overlap

void TVX_Mesh::TestForPaintingOverlap()
{
    for (uint32_t& flags : polygonFlags) flags &= ~TVX_Polygon_OverlapsInMap;
    if (GetTVertexCount() == 0) return;

    std::vector<TKZMMaterialMap*> tested;
    int planeWidth = 0, planeHeight = 0;
    for (int i = 0; i < GetMaterialMapCount(); ++i) {
        TKZMMaterialMap* map = GetMaterialMap(i);
        TKZMMaterialMapSource* source = map ? map->GetMapSource() : nullptr;
        if (!source || !map->relevantToPainting) continue;
        tested.push_back(map);
        planeWidth = std::max(planeWidth, source->GetWidth() / 2);
        planeHeight = std::max(planeHeight, source->GetHeight() / 2);
    }
    std::vector<unsigned char> plane(static_cast<size_t>(planeWidth) * static_cast<size_t>(planeHeight));

    std::vector<char> noted;  // per position of the list: kVisited, kOutside
    const TKZMMaterialMap* previous = nullptr;
    for (TKZMMaterialMap* map : tested) {
        TKZMMaterialMapSource* source = map->GetMapSource();
        const int w = source->GetWidth() / 2, h = source->GetHeight() / 2;
        const std::vector<int32_t>& list = map->GetPolygonList();
        // A map of the same plane size and polygons as the one just tested
        // (a material's bump map beside its texture) would set every mark
        // to what that one has just set.
        const bool repeat = previous && previous->GetPolygonList() == list &&
                            previous->GetMapSource()->GetWidth() / 2 == w &&
                            previous->GetMapSource()->GetHeight() / 2 == h;
        previous = map;
        if (repeat) continue;
        std::fill(plane.begin(), plane.end(), 0);
        noted.assign(list.size(), 0);
        TVX_RasterizeOptions options;
        options.targetPixels = plane.data();
        options.sourcePixels = plane.data();
        options.targetBytesPerPixel = 1;
        options.targetWidth = w;
        options.targetStride = w;
        options.targetHeight = h;
        options.mesh = this;
        // The fan triangle (0, k, k + 1) of polygon p in plane texels; false
        // when a corner has no texture vertex or lies off the map.
        auto triangle = [&](const TKZMPolygon& polygon, int k, float (&position)[3][3]) {
            const int corners[3] = {0, k, k + 1};
            bool inside = true;
            for (int i = 0; i < 3; ++i) {
                const int vt = polygon.points[corners[i]].vt;
                if (vt < 0 || vt >= GetTVertexCount()) return false;
                const float* uv = textureVertices.Element(vt);
                position[i][0] = static_cast<float>(static_cast<double>(uv[0]) * w);
                position[i][1] = static_cast<float>(static_cast<double>(uv[1]) * h);
                position[i][2] = 0.0f;
                // A coordinate of exactly 1 is still on the map: the bound is w + 1.
                if (position[i][0] < 0.0f || position[i][0] >= static_cast<float>(w + 1) || position[i][1] < 0.0f ||
                    position[i][1] >= static_cast<float>(h + 1))
                    inside = false;
            }
            return inside;
        };
        auto counted = [&](int p) {
            return p >= 0 && p < GetPolygonCount() && !(PolygonFlags(p) & TVX_HiddenOrLocked);
        };

        TKZMForEachRange(static_cast<int>(list.size()), [&](int first, int end) {
            for (int at = first; at < end; ++at) {
                const int p = list[static_cast<size_t>(at)];
                if (!counted(p)) continue;
                const TKZMPolygon& polygon = polygons[static_cast<size_t>(p)];
                char note = 0;
                for (int k = 1; k + 1 < polygon.count; ++k) {
                    float position[3][3];
                    if (!triangle(polygon, k, position)) {
                        note |= mesh_overlap::kOutside;
                        continue;
                    }
                    if (w <= 0 || h <= 0 || mesh_overlap::MeetsNoTexel(position)) continue;
                    mesh_overlap::CountRasterizer rasterizer(options);
                    std::copy(&position[0][0], &position[0][0] + 9, &rasterizer.vertexPosition[0][0]);
                    rasterizer.Rasterize();
                    if (rasterizer.texelsVisited > 0) note |= mesh_overlap::kVisited;
                }
                noted[static_cast<size_t>(at)] = note;
            }
        }, mesh_overlap::kPolygonsPerChunk);

        // Each pass sets a polygon's outside mark anew, the same both times.
        for (size_t at = 0; at < list.size(); ++at) {
            const int p = list[at];
            if (!counted(p)) continue;
            uint32_t& flags = polygonFlags[static_cast<size_t>(p)];
            flags &= ~TVX_Polygon_OutsideMap;
            if (noted[at] & mesh_overlap::kOutside) flags |= TVX_Polygon_OutsideMap;
        }

        for (size_t at = 0; at < list.size(); ++at) {
            if (!(noted[at] & mesh_overlap::kVisited)) continue;
            const int p = list[at];
            const TKZMPolygon& polygon = polygons[static_cast<size_t>(p)];
            bool overlaps = false;
            for (int k = 1; k + 1 < polygon.count; ++k) {
                float position[3][3];
                if (!triangle(polygon, k, position)) continue;
                mesh_overlap::OverlapRasterizer rasterizer(options);
                std::copy(&position[0][0], &position[0][0] + 9, &rasterizer.vertexPosition[0][0]);
                rasterizer.Rasterize();
                if (rasterizer.texelsOverlapped > 0) overlaps = true;
            }
            if (overlaps) polygonFlags[static_cast<size_t>(p)] |= TVX_Polygon_OverlapsInMap;
        }
    }
}
