#include "window/TVX_OctreeDebugDraw.h"

#include <GL/gl.h>

#include <utility>

#include "core/gl/KZMglut.h"

namespace {

// The corner of the box that takes min or max on each axis (bit 0 x, 1 y, 2 z).
void BoxCorner(const float* min, const float* max, int corner)
{
    glVertex3f(corner & 1 ? max[0] : min[0], corner & 2 ? max[1] : min[1], corner & 4 ? max[2] : min[2]);
}

void Face(const float* min, const float* max, const int (&corners)[4])
{
    glBegin(GL_LINE_LOOP);
    for (int corner : corners) BoxCorner(min, max, corner);
    glEnd();
}

}  // namespace

void DrawBox(const float* min, const float* max)
{
    if (!KZMGL_HasCurrentContext()) return;
    Face(min, max, {0, 1, 3, 2});  // z = min
    Face(min, max, {4, 5, 7, 6});  // z = max
    Face(min, max, {0, 2, 6, 4});  // x = min
    Face(min, max, {1, 3, 7, 5});  // x = max
    Face(min, max, {0, 1, 5, 4});  // y = min
    Face(min, max, {2, 3, 7, 6});  // y = max
}

void Octree_DrawNodes(TVX_MeshRoot::OctreeNode* node, TVX_MeshRoot* mesh, int depth)
{
    if (!node || !KZMGL_HasCurrentContext()) return;
    glColor3f(0.0f, static_cast<float>(6 - depth) / 6.0f, 0.0f);
    DrawBox(node->cellMin, node->cellMax);
    for (TVX_MeshRoot::OctreeNode* child : node->children) Octree_DrawNodes(child, mesh, depth + 1);
}

void Octree_DrawPolygon(int polygon, TVX_MeshRoot* mesh)
{
    if (!mesh || polygon < 0 || polygon >= mesh->GetPolygonCount() || !KZMGL_HasCurrentContext()) return;
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_POLYGON);
    glNormal3fv(mesh->polygonNormals.Element(polygon));
    for (int corner = 0; corner < mesh->vGetPolyN(polygon); ++corner) {
        const int vertex = mesh->vGetPolyV(polygon, corner);
        if (vertex >= 0 && vertex < mesh->GetVertexCount()) glVertex3fv(mesh->resolvedVertices.Element(vertex));
    }
    glEnd();
}

bool intersect_boxaa_vs_line(const float* min, const float* max, const float* p0, const float* p1)
{
    for (int axis = 0; axis < 3; ++axis) {
        if (p0[axis] < min[axis] && p1[axis] < min[axis]) return false;
        if (p0[axis] > max[axis] && p1[axis] > max[axis]) return false;
    }
    // Liang-Barsky: the part of t in [0, 1] inside all three slabs.
    float enter = 0.0f, leave = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        const float d = p1[axis] - p0[axis];
        if (d == 0.0f) continue;  // parallel to the slab, and inside it (tested above)
        float t0 = (min[axis] - p0[axis]) / d;
        float t1 = (max[axis] - p0[axis]) / d;
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) enter = t0;
        if (t1 < leave) leave = t1;
        if (enter > leave) return false;
    }
    return true;
}
