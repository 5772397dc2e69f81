#pragma once
// The voxel rasterizer of the transfer engine's create mode: the software
// triangle rasterizer walking a mesh's triangles in the texel space of one
// map, with a shader that turns every covered texel into a sample of the
// surface.
//
// Stages of one run (eVoxelStage):
//   0 count     - source triangles: each texel's 3D point counted into the grid
//   1 populate  - the same triangles again: each texel stored as a voxel
//                 {map colour, 3D point, bleed key, u, v, polygon}
//   3 direct    - destination triangles: each texel takes the colour of the
//                 nearest voxels of its bleed key (an operation the engine's
//                 run does not use; it writes correspondence files instead)
//   4 dest      - destination triangles: each texel's 3D point and bleed key
//                 into the per-texel tables the matching reads
//
// Texel (x, y) of a map stands for the texture coordinates around its centre
// ((x + 0.5) / width, (y + 0.5) / height), as the correspondence files and
// their sampling have it; the rasterizer samples at integer points, so the
// corners are placed at (u width - 0.5, v height - 0.5). Stages 0 and 1 walk
// the same triangles to the same texels, so the two passes of the grid match.
//
// Threads: one rasterizer per thread; stages 0 and 1 write the grid and run
// on one thread; stage 3 only reads it.

#include "render/raster/TVX_MapFilters.h"
#include "render/raster/TVX_RasterizerTemplateC.h"

class TKZMMaterialMapSource;
class TVX_Mesh;
class TVX_VoxelTreeGrid;
struct TVX_ClosestVoxels;

enum eVoxelStage : int {
    eVoxelStage_Count = 0,
    eVoxelStage_Populate = 1,
    eVoxelStage_DirectColor = 3,
    eVoxelStage_Dest = 4,
};

// What the engine sets before each triangle (the record's own fields: the
// target is the map, vertexPosition the corners in texel space, polygonIndex
// the triangle's polygon).
struct TVX_Shader_CreateVoxel : TVX_ShaderBase {
    TKZMMaterialMapSource* mapSource = nullptr;  // not owned
    TVX_VoxelTreeGrid* grid = nullptr;           // not owned
    eVoxelStage stage = eVoxelStage_Count;
    float corner3D[3][3] = {};  // the corners' 3D positions, as the mesh resolves them
    float cornerUV[3][2] = {};  // their texture coordinates, as stored
    unsigned char bleedKey = 0;
    // Stage 4: per-texel tables of the map's size (not owned).
    float* positionTable = nullptr;        // three floats a texel
    unsigned char* keyTable = nullptr;     // one byte a texel
    // Stage 3: the search result (its capacity is how many voxels are
    // averaged; not owned) and the kd-tree window (a squared distance).
    TVX_ClosestVoxels* closest = nullptr;
    float window = 0.0f;

    // The texel's work for the stage; `destination` is the texel's bytes.
    void BlendPixel(unsigned char* destination, const unsigned char* source, const unsigned char* color,
                    unsigned char alpha) const;

private:
    // The texel's 3D point and texture coordinate from the weights.
    void Interpolate(float* point, float* uv) const;
};

using TVX_VoxelRasterizerTemplate = TVX_RasterizerTemplateC<TVX_Shader_CreateVoxel, MapFilter_RGB_Linear_Repeat,
                                                            MapFilter_Alpha_Closest_Clamp_ZeroOutOfRange, unsigned char>;
extern template class TVX_RasterizerTemplateC<TVX_Shader_CreateVoxel, MapFilter_RGB_Linear_Repeat,
                                              MapFilter_Alpha_Closest_Clamp_ZeroOutOfRange, unsigned char>;

// The rasterizer for one mesh and one map: the map (its current pixels) is
// the target. A map without pixels gives a rasterizer that covers nothing.
class VoxelRasterizer : public TVX_VoxelRasterizerTemplate {
public:
    VoxelRasterizer(TVX_Mesh* mesh, TKZMMaterialMapSource* map, TVX_VoxelTreeGrid* grid, eVoxelStage stage);

    // Fan triangle (0, i - 1, i) of `polygon` with the given bleed key: its
    // corners from the mesh, then rasterized. False, covering nothing, when a
    // corner has no texture vertex or the triangle has no area in texel
    // space.
    bool RasterizeFanTriangle(int polygon, int i, unsigned char key);
};
