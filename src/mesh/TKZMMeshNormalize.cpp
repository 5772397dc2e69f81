/*
 * Centres and scales a mesh in place: it computes the bounds, makes every check that can refuse,
 * and only then opens the edit.
 */
#include "mesh/TKZMMeshNormalize.h"

#include <algorithm>
#include <cmath>

#include "mesh/TKZMPolyMesh.h"

bool TKZMNormalizeMeshToUnitBox(TKZMPolyMesh& mesh)
{
    const int count = mesh.GetVertexCount();
    if (count == 0) return false;
    mesh.CalculateBounds();
    float centre[3];
    float extent = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        centre[axis] = (mesh.boundsMin[axis] + mesh.boundsMax[axis]) * 0.5f;
        // The largest side scales all axes alike: sides 2, 4 and 1 give 4 and end as 0.5, 1 and
        // 0.25.
        extent = std::max(extent, mesh.boundsMax[axis] - mesh.boundsMin[axis]);
    }
    // A mesh of one point would become not-a-number everywhere.
    if (!(extent > 0.0f) || !std::isfinite(extent)) return false;
    mesh.BeginEditGeometry();
    for (int v = 0; v < count; ++v) {
        float* p = mesh.baseVertices.Element(v);
        for (int axis = 0; axis < 3; ++axis) p[axis] = (p[axis] - centre[axis]) / extent;
    }
    mesh.EndEditGeometry();
    return true;
}
