#pragma once
// The quick weld: makes the polygons that meet at one position share one
// vertex. Vertices are sorted by their distance from the minimum corner of
// the mesh's base box (TKZMProximityTester), so the partners of a vertex are
// found by a short forward scan; each later vertex of a coincident set is
// welded to the first one in sorted order. A polygon that already holds the
// first vertex is left alone (welding would fold it).
//
// Two ways: through the weld table (each vertex names the vertex it is welded
// to; the polygons keep their indices and the mesh can be unwelded), or
// permanently, by rewriting the polygons' vertex indices.
//
// `tolerance` is relative to the mesh's size: it is scaled by the largest
// side of the base box (callers pass 10 to the minus the utility manager's
// WeldThreshold). A mesh of size 0 welds nothing. The mesh's base box must be
// current (CalculateBounds).
//
// Afterwards the vertex-to-polygons table, the polygon neighbours and the
// polygon edges are rebuilt.
//
// Threads: the GUI thread.

#include <cstdint>
#include <vector>

class TKZMPolyMesh;

// Weld-table welding; the mesh ends welded. Options: only vertices on an
// open edge (flag 0x80) look for partners; only vertices whose resolved
// selection weight is at least 1e-30; only partners of another polygon group
// (TVX_GetVertexGroupMap3).
void QuickWeld3(TKZMPolyMesh* mesh, float tolerance, bool openEdgesOnly, bool selectedOnly, bool acrossGroupsOnly);
// Weld-table welding (the mesh ends welded), or with `permanent` the
// polygons' vertex indices are rewritten and the mesh ends unwelded with
// every vertex its own weld target.
void QuickWeld4(TKZMPolyMesh* mesh, float tolerance, bool permanent);
// The polygon group of every vertex: for every polygon in order and every
// corner, the entry of the corner's effective vertex becomes the polygon's
// group (so a vertex of several groups has the last polygon's group); -1 for
// a vertex no polygon uses.
std::vector<int32_t> GetVertexGroupMap3(const TKZMPolyMesh* mesh);
