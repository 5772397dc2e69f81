#pragma once
// Developer geometry routines that no command reaches: three experimental
// variants of per-vertex smoothing (one for a mesh vertex, two for a texture
// vertex) beside the live Smooth_Vertex of the sculpting tools, and a test
// that appends one triangle to the current mesh.
//
// The smoothing routines read `input` (three floats a mesh vertex, two a
// texture vertex) and write `output` only for the one vertex smoothed. A
// neighbour is a corner next to one of the vertex's corners in a polygon of
// the vertex's list; one shared with two polygons counts twice. The last
// four arguments are not read.
//
// Threads: any, for the smoothing (nothing shared is written); the GUI
// thread for TestNewGeometry.

class TVX_Mesh;

// Equal-weight average of texture vertex `index`'s neighbours, blended by
// the selection weight of its mesh vertex. False (nothing written) when the
// texture vertex has no polygon or no mesh vertex.
bool Smooth_TVertexRegular(TVX_Mesh* mesh, int index, float strength, float* input, float* output, bool, bool, float,
                           bool);
// The same weighted by how much more each edge is stretched in texture space
// than on the mesh (relative to the maximum edge length), blended by
// strength x selection weight x 0.01.
bool Smooth_TVertex4(TVX_Mesh* mesh, int index, float strength, float* input, float* output, bool, bool, float,
                     bool);
// Pulls mesh vertex `index` towards its neighbours along the edges that are
// longer than at rest, the more the more stretched; `strength` in percent.
bool Smooth_Vertex3(TVX_Mesh* mesh, int index, float strength, float* input, float* output, bool, bool, float,
                    bool);
// Appends the triangle (0, 1, 0), (1, 1, 0), (1, 2, 0) to the current mesh
// and says "Done!"; nothing without a current mesh.
void TestNewGeometry();
