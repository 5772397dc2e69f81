#pragma once
// Steps that the software views of the frame renderer share (node workers;
// any thread).

#include <vector>

#include "render/TVX_Renderer4.h"

template <class T>
class TKZMOctreeNode;
class TVX_MeshRoot;
class TVX_RenderSetup;
struct TVX_RasterizeOptions;

namespace renderer4_software {

// A polygon's corner placed on the image: n = M p without division (the
// projection is orthographic), x and y in pixels, depth (1 - z) / 2 so that
// nearer is larger.
inline void PlaceVertex(const float* m, const float* p, float width, float height, float* out)
{
    const float x = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
    const float y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
    const float z = p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14];
    out[0] = (x + 1.0f) * 0.5f * width;
    out[1] = (y + 1.0f) * 0.5f * height;
    out[2] = (1.0f - z) * 0.5f;
}

// One corner of a polygon on the image: position (x, y, depth), shade and
// texture coordinates.
struct Corner {
    float position[3];
    float shade;
    float uv[2];
};

// Loads the fan triangle (0, j + 1, j + 2) of a polygon's corners into the
// record (texture w 0); false, with nothing loaded, for a triangle that faces
// away (or has no area) unless `doubleSided`.
bool LoadFanTriangle(TVX_RasterizeOptions& options, const Corner* corners, int j, bool doubleSided);

// The double-sided setting of the object a node's mesh belongs to: the scene
// mesh's own, or for a subdivision level its source mesh's. False in
// `drawable` for any other mesh.
bool DoubleSided(TVX_MeshRoot* mesh, bool& drawable);

// The start of a software view's node: the node's mesh, its double-sided
// setting and the record aimed at the frame; false when the node has no
// drawable mesh or the frame nothing to draw into.
bool BeginSoftwareNode(const TVX_Renderer4& renderer, TVX_RenderSetup& setup, const TKZMOctreeNode<int>* node,
                       TVX_MeshRoot*& mesh, bool& doubleSided, TVX_RasterizeOptions& options);

// Runs of polygons of one material: the views look a material's map up once
// per run.
struct MaterialRun {
    int previous = 0;
    bool first = true;
    // True at the first polygon and whenever the material changes.
    bool Starts(int material)
    {
        const bool starts = first || material != previous;
        first = false;
        previous = material;
        return starts;
    }
};

// The corners of a node's polygons placed on the image (PlaceVertex), polygon
// after polygon in the node's order, polygons of fewer than three corners
// left out; and the box of pixels their triangles can write, for the node's
// pixel claim (a triangle with a corner that is not a number writes nothing,
// so such corners widen nothing).
struct PlacedCorners {
    std::vector<float> xyz;  // x, y, depth of each corner
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive, within the image; empty when x0 > x1
};
// What a view's drawing of a node reads per corner beside the positions,
// brought in while the corners are placed; null: not read.
struct NodeReads {
    const TVX_Vector3* vertexNormals = nullptr;  // by vertex, where a corner has no split normal
    const TVX_Vector3* splitNormals = nullptr;   // by the corner's split normal index
    int splitNormalCount = 0;
    const float* textureVertices = nullptr;      // by the corner's texture vertex
};
// Placing every corner first reads the node's polygon records, corners and
// positions (and brings in what the drawing reads next) in one pass ahead
// of the drawing.
void PlaceNodeCorners(const TVX_MeshRoot* mesh, const TKZMOctreeNode<int>* node, const float* matrix, int width,
                      int height, const NodeReads& reads, PlacedCorners& placed);

// Asks for the rows of the record's images (target, depth, pixel colour and
// shade) that the node's box covers, ahead of its triangles: a node's pixels
// are some rows of a few cache lines each, read and written at random by
// triangles of a pixel or two. Nothing for a box of more than 64K pixels.
void PrefetchNodePixels(const TVX_RasterizeOptions& options, const PlacedCorners& placed);

// The mean of a polygon's corner positions.
TVX_Vector3 PolygonCentre(const TVX_MeshRoot* mesh, int polygon, const TVX_Vector3* positions);

// The record aimed at the setup's colour image and float depth buffer with
// the renderer's lock table and white vertex colours; false when the frame
// has no image or depth to draw into.
bool AimAtFrame(const TVX_Renderer4& renderer, TVX_RenderSetup& setup, TVX_RasterizeOptions& options);

}  // namespace renderer4_software
