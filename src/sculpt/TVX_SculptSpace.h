#pragma once
// Where sculpting's vectors live. A mesh's resolved positions carry its own
// placement (the total matrix: rotation about the box centre, scale,
// translation); its morph deltas do not. A displacement worked out on
// resolved positions goes through the inverse rotation-scale before it is
// added to a delta, and a delta through the rotation-scale before it moves a
// resolved position, so a moved, turned or scaled mesh never jumps and an
// exported morph equals what was shown. Translation never applies to a
// displacement.
//
// Row vectors (v' = v M), as every matrix of the mesh.

#include "mesh/TKZMPolyMesh.h"

namespace sculpt_space {

inline void MultiplyDirection(const float* m, const float* v, float* out)
{
    const float x = v[0], y = v[1], z = v[2];
    out[0] = x * m[0] + y * m[4] + z * m[8];
    out[1] = x * m[1] + y * m[5] + z * m[9];
    out[2] = x * m[2] + y * m[6] + z * m[10];
}

}  // namespace sculpt_space

// A displacement of the shown shape into the mesh's own space (in place).
inline void TVX_ToMeshSpace(const TKZMPolyMesh* mesh, float* v)
{
    if (mesh && !mesh->rotationScaleMatrixIsIdentity)
        sculpt_space::MultiplyDirection(mesh->inverseRotationScaleMatrix, v, v);
}

// A displacement of the mesh's own space into the space of the shown shape (in place).
inline void TVX_ToShownSpace(const TKZMPolyMesh* mesh, float* v)
{
    if (mesh && !mesh->rotationScaleMatrixIsIdentity)
        sculpt_space::MultiplyDirection(mesh->rotationScaleMatrix, v, v);
}

// Row vector (x, y, z, 1) times m, the first three results.
inline void TVX_SculptCarryPoint(const float* m, const float* p, float* out)
{
    const float x = p[0], y = p[1], z = p[2];
    for (int a = 0; a < 3; ++a) out[a] = x * m[a] + y * m[4 + a] + z * m[8 + a] + m[12 + a];
}

inline float TVX_SculptDot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The vertex that stands for v on the active side of the symmetry plane, and
// v's twin across it (v itself where a map is missing).
inline int TVX_SculptMasterOf(const TVX_MeshRoot* mesh, int v)
{
    return mesh->activeVertexMap ? mesh->activeVertexMap[v] : v;
}
inline int TVX_SculptTwinOf(const TVX_MeshRoot* mesh, int v)
{
    return mesh->activeInverseVertexMap ? mesh->activeInverseVertexMap[v] : v;
}

// The lock factors of the tool manager's Lock X, Y, Z (0 locked, 1 free);
// all 1 without a tool manager.
void TVX_SculptLockFactors(float factors[3]);
