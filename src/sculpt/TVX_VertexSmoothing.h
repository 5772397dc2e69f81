#pragma once
// Smooth_Vertex: the sculpting tools' smoothing of one vertex towards its
// neighbours, one step of the touch-up hammer's Smooth type; the symmetry
// calculation's pre-smoothing uses it too (through the scene hook that
// TVX_InstallSculptingServices installs).
//
// The neighbourhood is every point of every polygon around the vertex, each
// point standing for its effective vertex (its weld target while welding is
// in force): a neighbour sharing an edge in two polygons counts twice, one
// across a quad once, and the vertex itself once per polygon (never with
// preventShrinking).
//
// Threads: any thread, many vertices at once, while the mesh does not change:
// it reads the mesh and `source` and writes only the vertex's own triple of
// `destination`. The mesh's vertex-to-polygons table must be current
// (EnsureVertexPolygons) before the calls start.

class TVX_MeshRoot;

// Writes the smoothed position of `vertex` into destination[3 * vertex ..]
// from the `source` positions (three floats per vertex of the mesh) and
// returns true; leaves destination unwritten when the vertex has no
// neighbours.
//   weight             how far it moves towards the neighbour average (0..1)
//   preventSpreading   it moves only along its own vertex normal
//   preventShrinking   the vertex itself is not averaged; the average is
//                      pushed back out along the neighbours' mean normal to
//                      the vertex's level, and with preventSpreading it moves
//                      only outward
//   lockedAxes         the current tool's axis-lock triplet, or null: a
//                      locked axis keeps the source coordinate (the deformer
//                      passes its locks; the symmetry pre-smoothing none)
bool Smooth_Vertex(const TVX_MeshRoot* mesh, int vertex, float weight, const float* source, float* destination,
                   bool preventSpreading, bool preventShrinking, const bool* lockedAxes = nullptr);
