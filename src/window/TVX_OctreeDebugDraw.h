#pragma once
// Drawings for looking at a mesh's octree while debugging, and the
// segment-against-box test that goes with them. Nothing in the program calls
// them.
//
// Drawing: immediate-mode OpenGL in the current matrices, object space; with
// no current context nothing is drawn. Threads: the GUI thread.

#include "mesh/TVX_MeshRoot.h"

// The twelve edges of the axis-aligned box (min, max) as six line loops, one
// per face: z = min, z = max, x = min, x = max, y = min, y = max.
void DrawBox(const float* min, const float* max);
// The node's cell in green (0, (6 - depth) / 6, 0), then its children with
// depth + 1. Nothing for a null node.
void Octree_DrawNodes(TVX_MeshRoot::OctreeNode* node, TVX_MeshRoot* mesh, int depth);
// One polygon filled in white at its resolved positions, with its polygon
// normal. Nothing for a polygon outside the mesh.
void Octree_DrawPolygon(int polygon, TVX_MeshRoot* mesh);
// True when the segment p0-p1 meets the axis-aligned box (min, max); a
// segment that only touches the box's surface meets it.
bool intersect_boxaa_vs_line(const float* min, const float* max, const float* p0, const float* p1);
