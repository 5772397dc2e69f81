/*
 * Walks a mesh's triangles over the texels of one map and turns each covered texel into a surface
 * point that is counted, stored, matched or tabulated. RasterizeFanTriangle loads the corners and
 * key into the shader's fields, then the rasterizer hands covered texels to BlendPixel, which
 * interpolates the point and acts on the stage. Counting must come before populating, over the
 * same triangles, and the direct colour stage needs a populated grid.
 */
#include "transfer/TVX_TransTextureTransferTool_Voxel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_VoxelTreeGrid.h"
#include "render/raster/TVX_RasterizerTemplateC_Impl.h"
#include "scene/TVX_Mesh.h"

// Pairs with the extern template in the header: other units rely on this one instantiation to
// link.
template class TVX_RasterizerTemplateC<TVX_Shader_CreateVoxel, MapFilter_RGB_Linear_Repeat,
                                       MapFilter_Alpha_Closest_Clamp_ZeroOutOfRange, unsigned char>;

namespace transfer_voxel {

// Texel centres at half-integers in texture space, at integer points for the rasterizer.
constexpr float kTexelCentre = 0.5f;

}  // namespace transfer_voxel

void TVX_Shader_CreateVoxel::Interpolate(float* point, float* uv) const
{
    // The texel's weights afresh, in double, from its position: the
    // rasterizer's, stepped along the row in float, drift by a few units in
    // the last place, and a point of the surface should not depend on which
    // end of a row the walk started from. Limited to the triangle, so that a
    // texel on an edge stays on it.
    const float(&t)[3][3] = vertexPosition;
    const double px = pixelX, py = pixelY;
    // Twice the signed area in texel space. For corners (0,0), (4,0), (0,4) and texel (1,1), d is
    // 16 and the weights come out as 0.5, 0.25, 0.25.
    const double d = (double(t[1][1]) - t[2][1]) * (double(t[0][0]) - t[2][0]) +
                     (double(t[2][0]) - t[1][0]) * (double(t[0][1]) - t[2][1]);
    // The rasterizer's own weights remain as the fallback when d is zero.
    double w[3] = {clampedBarycentric[0], clampedBarycentric[1], clampedBarycentric[2]};
    if (d != 0.0) {
        w[0] = ((double(t[1][1]) - t[2][1]) * (px - t[2][0]) + (double(t[2][0]) - t[1][0]) * (py - t[2][1])) / d;
        w[1] = ((double(t[2][1]) - t[0][1]) * (px - t[2][0]) + (double(t[0][0]) - t[2][0]) * (py - t[2][1])) / d;
        w[2] = 1.0 - w[0] - w[1];
        // Clamping can push the sum off 1, so the weights are scaled back: 0.6, 0.5, -0.1 becomes
        // 0.6, 0.5, 0, then about 0.545, 0.455, 0.
        double sum = 0.0;
        for (double& weight : w) sum += (weight = std::clamp(weight, 0.0, 1.0));
        if (sum > 0.0)
            for (double& weight : w) weight /= sum;
    }
    for (int a = 0; a < 3; ++a)
        point[a] = static_cast<float>(w[0] * corner3D[0][a] + w[1] * corner3D[1][a] + w[2] * corner3D[2][a]);
    for (int a = 0; a < 2; ++a)
        uv[a] = static_cast<float>(w[0] * cornerUV[0][a] + w[1] * cornerUV[1][a] + w[2] * cornerUV[2][a]);
}

void TVX_Shader_CreateVoxel::BlendPixel(unsigned char* destination, const unsigned char*, const unsigned char*,
                                        unsigned char) const
{
    float point[3], uv[2];
    Interpolate(point, uv);
    switch (stage) {
        case eVoxelStage_Count:
            grid->CountItem(point);
            return;
        case eVoxelStage_Populate: {
            TVX_Voxel voxel;
            if (destination && targetBytesPerPixel >= 3)
                std::memcpy(voxel.userBytes, destination, 3);
            else if (destination)
                std::memset(voxel.userBytes, destination[0], 3);  // a grey map
            std::memcpy(voxel.position, point, sizeof point);
            voxel.key = bleedKey;
            // The raw bytes of u and v are stored, not converted values, so a reader has to copy
            // them back into floats the same way.
            std::memcpy(&voxel.userValues[0], &uv[0], 4);
            std::memcpy(&voxel.userValues[1], &uv[1], 4);
            voxel.userValues[2] = polygonIndex;
            grid->PopulateVoxel(voxel);
            return;
        }
        case eVoxelStage_DirectColor: {
            if (!closest || !destination || targetBytesPerPixel < 3) return;
            grid->FindClosestVoxelsInSurroundingNodes(*closest, point, window, bleedKey, 1, false);
            const int found = closest->Found();
            if (found == 0) return;
            // A texel practically on a voxel takes its colour outright; an inverse weight at
            // distance zero would be infinite and spoil the mean.
            if (closest->distances[0] < 1e-30f) {
                std::memcpy(destination, closest->voxels[0]->userBytes, 3);
                return;
            }
            // Mean weighted by inverse distance: values 200 at distance 1 and 100 at distance 3
            // give (200 + 33.3) / 1.333 = 175.
            float sum[3] = {}, weights = 0.0f;
            for (int k = 0; k < found; ++k) {
                const float weight = 1.0f / closest->distances[static_cast<size_t>(k)];
                for (int c = 0; c < 3; ++c) sum[c] += weight * closest->voxels[static_cast<size_t>(k)]->userBytes[c];
                weights += weight;
            }
            for (int c = 0; c < 3; ++c)
                destination[c] = static_cast<unsigned char>(std::clamp(sum[c] / weights, 0.0f, 255.0f));
            return;
        }
        case eVoxelStage_Dest:
            // Both tables must be set, at the map's size, before rasterizing. The map's own bytes
            // stay as they are.
            std::memcpy(positionTable + static_cast<size_t>(pixelIndex) * 3, point, sizeof point);
            keyTable[pixelIndex] = bleedKey;
            return;
    }
}

VoxelRasterizer::VoxelRasterizer(TVX_Mesh* rasterizedMesh, TKZMMaterialMapSource* map, TVX_VoxelTreeGrid* voxelGrid,
                                 eVoxelStage voxelStage)
{
    mesh = rasterizedMesh;
    mapSource = map;
    grid = voxelGrid;
    stage = voxelStage;
    // The pixel pointer is read once here, so the rasterizer is valid only while the map keeps
    // this buffer.
    unsigned char* pixels = map ? map->GetPixels() : nullptr;
    if (!pixels) return;  // no target: nothing is covered
    targetWidth = targetStride = map->GetWidth();
    targetHeight = map->GetHeight();
    targetPixels = pixels;
    sourcePixels = pixels;
    targetBytesPerPixel = map->GetBytesPerPixel();
}

bool VoxelRasterizer::RasterizeFanTriangle(int polygon, int i, unsigned char key)
{
    // With i running from 2, a quad gives (0, 1, 2) and (0, 2, 3), as triangles 0 and 1.
    const int corners[3] = {0, i - 1, i};
    const int textureVertices = mesh->GetTVertexCount();
    for (int k = 0; k < 3; ++k) {
        const int vt = mesh->vGetPolyVT(polygon, corners[k]);
        // Leaving midway is harmless: nothing has been rasterized, and the next call refills all
        // three corners.
        if (vt < 0 || vt >= textureVertices) return false;
        const float* uv = mesh->textureVertices.Element(vt);
        const float* p = mesh->resolvedVertices.Element(mesh->vGetPolyV(polygon, corners[k]));
        for (int a = 0; a < 3; ++a) corner3D[k][a] = p[a];
        cornerUV[k][0] = uv[0];
        cornerUV[k][1] = uv[1];
        // On a map 4 texels wide, u = 0.125 is the centre of the first texel and lands on 0.
        vertexPosition[k][0] = uv[0] * static_cast<float>(targetWidth) - transfer_voxel::kTexelCentre;
        vertexPosition[k][1] = uv[1] * static_cast<float>(targetHeight) - transfer_voxel::kTexelCentre;
        vertexPosition[k][2] = 1.0f;  // the coverage of stage 4: shaded texels get 255
    }
    // A triangle without area has no barycentric weights: it samples nothing.
    const float(&t)[3][3] = vertexPosition;
    const double area = (double(t[1][0]) - t[0][0]) * (double(t[2][1]) - t[0][1]) -
                        (double(t[2][0]) - t[0][0]) * (double(t[1][1]) - t[0][1]);
    // The sign is dropped, so islands mirrored in texture space pass this test too.
    if (std::fabs(area) < 1e-20) return false;
    polygonIndex = polygon;
    triangleIndex = i - 2;
    bleedKey = key;
    Rasterize();
    return true;
}
