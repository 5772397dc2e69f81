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

// The lock factors of the tool manager's Lock X, Y, Z (0 locked, 1 free);
// all 1 without a tool manager.
void TVX_SculptLockFactors(float factors[3]);
