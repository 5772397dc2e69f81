#pragma once
// Fits a mesh into the unit box: every base vertex v becomes
// (v - centre) / extent, with the centre and the largest side (extent) of
// the base-vertex bounding box, so the mesh ends centred on the origin with
// its largest side 1. The edit is bracketed by BeginEditGeometry and
// EndEditGeometry, which bring the rest of the mesh up to date.
//
// Threads: the GUI thread.

class TKZMPolyMesh;

// False, with the mesh unchanged, when it has no vertices or no extent (all
// its vertices at one point: there is no size to scale to), or when the box
// is not finite.
bool TKZMNormalizeMeshToUnitBox(TKZMPolyMesh& mesh);
