// The UV overlap test: which polygons share texels of their map with another
// polygon (painting one would paint the other), and which leave their map
// (they cannot be painted). Every UV triangle of a map is rasterized at half
// the map's resolution into a plane of byte counters, twice: the first pass
// counts how many triangles cover each texel, the second finds triangles
// that visit a texel some other triangle covers too (its count then passes 2).
//
// The counter plane is the test's own: the application's shared depth
// buffer may be in use by other threads (painting, the renderers).
#include <algorithm>
#include <vector>

#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "render/raster/TVX_RasterizerTemplateC_Impl.h"
#include "scene/TVX_Mesh.h"

// Counts the triangles covering each texel of a one-byte plane.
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

using OverlapRasterizer = TVX_RasterizerTemplateC<TVX_Shader_OverlapTest, MapFilter, MapFilter, float>;

}  // namespace mesh_overlap

using namespace mesh_overlap;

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

    for (TKZMMaterialMap* map : tested) {
        TKZMMaterialMapSource* source = map->GetMapSource();
        const int w = source->GetWidth() / 2, h = source->GetHeight() / 2;
        std::fill(plane.begin(), plane.end(), 0);
        TVX_RasterizeOptions options;
        options.targetPixels = plane.data();
        options.sourcePixels = plane.data();
        options.targetBytesPerPixel = 1;
        options.targetWidth = w;
        options.targetStride = w;
        options.targetHeight = h;
        options.mesh = this;
        for (int pass = 0; pass < 2; ++pass) {
            for (int p : map->GetPolygonList()) {
                if (p < 0 || p >= GetPolygonCount() || (PolygonFlags(p) & TVX_HiddenOrLocked)) continue;
                uint32_t& flags = polygonFlags[static_cast<size_t>(p)];
                flags &= ~TVX_Polygon_OutsideMap;
                bool overlaps = false;
                const TKZMPolygon& polygon = polygons[static_cast<size_t>(p)];
                for (int k = 1; k + 1 < polygon.count; ++k) {
                    const int corners[3] = {0, k, k + 1};
                    float position[3][3] = {};
                    bool inside = true;
                    for (int i = 0; i < 3; ++i) {
                        const int vt = polygon.points[corners[i]].vt;
                        if (vt < 0 || vt >= GetTVertexCount()) {
                            inside = false;
                            break;
                        }
                        const float* uv = textureVertices.Element(vt);
                        position[i][0] = static_cast<float>(static_cast<double>(uv[0]) * w);
                        position[i][1] = static_cast<float>(static_cast<double>(uv[1]) * h);
                        // A coordinate of exactly 1 is still on the map: the bound is w + 1.
                        if (position[i][0] < 0.0f || position[i][0] >= static_cast<float>(w + 1) ||
                            position[i][1] < 0.0f || position[i][1] >= static_cast<float>(h + 1))
                            inside = false;
                    }
                    if (!inside) {
                        flags |= TVX_Polygon_OutsideMap;
                        continue;
                    }
                    if (w <= 0 || h <= 0) continue;
                    OverlapRasterizer rasterizer(options);
                    for (int i = 0; i < 3; ++i)
                        for (int c = 0; c < 3; ++c) rasterizer.vertexPosition[i][c] = position[i][c];
                    rasterizer.Rasterize();
                    if (rasterizer.texelsOverlapped > 0) overlaps = true;
                }
                if (pass == 1 && overlaps) flags |= TVX_Polygon_OverlapsInMap;
            }
        }
    }
}
