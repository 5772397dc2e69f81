#pragma once
// Steps that the OpenGL views of the frame renderer share (GUI thread, a
// current context, between the caller's glBegin and glEnd where noted).

class TVX_MeshRoot;

namespace renderer4_gl {

// Between glBegin and glEnd: the corner's split normal, else its vertex
// normal, else nothing.
void SendSplitNormal(const TVX_MeshRoot* mesh, int polygon, int corner, int vertex);
// glBegin of one polygon: triangles for 3 corners, quads for 4, a polygon for more.
void BeginPolygon(int corners);

}  // namespace renderer4_gl
