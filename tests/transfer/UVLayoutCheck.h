#pragma once
// An independent check of a UV layout: its charts found from shared texture
// vertices and every polygon rasterised at texel centres. Used by the
// transfer tests and the automatic-mapping benchmark.

class TVX_Mesh;

// The layout as an independent check sees it.
struct UVLayoutReport {
    int charts = 0;          // groups of polygons joined by shared texture vertices
    int overlaps = 0;        // texels whose centre lies in triangles of two charts
    double coverage = 0.0;   // fraction of texels covered by some chart
    float minimum[2] = {1e30f, 1e30f};  // box of the texture vertices the polygons use
    float maximum[2] = {-1e30f, -1e30f};
};
// Rasterises every polygon's fan at `size` x `size` texel centres.
UVLayoutReport CheckUVLayout(const TVX_Mesh& mesh, int size);
