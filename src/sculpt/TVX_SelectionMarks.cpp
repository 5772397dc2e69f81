#include "sculpt/TVX_SelectionMarks.h"

#include "scene/TVX_Mesh.h"

TVX_SelectionMarks::TVX_SelectionMarks(TVX_Mesh& marked) : mesh(marked)
{
    if (!mesh.IsOctreeValid()) mesh.BuildOctree();
    mesh.EnsureVertexPolygons();
    leafDone.assign(mesh.leafNodes.size(), 0);
}

void TVX_SelectionMarks::VertexChanged(int vertex)
{
    const int count = mesh.GetVertexPolygonCount(vertex);
    const int32_t* around = mesh.GetVertexPolygons(vertex);
    for (int i = 0; i < count && around; ++i)
        if (!(mesh.PolygonFlags(around[i]) & TKZMPolygon_Hidden)) MarkPolygon(around[i]);
}

void TVX_SelectionMarks::PolygonChanged(int polygon) { MarkPolygon(polygon); }

void TVX_SelectionMarks::MarkPolygon(int polygon)
{
    if (polygon < 0 || polygon >= mesh.GetPolygonCount()) return;
    mesh.polygonFlags[static_cast<size_t>(polygon)] |= TVX_Polygon_Changed;
    mesh.polygonsChanged = true;
    if (static_cast<size_t>(polygon) >= mesh.polygonLeaf.size()) return;
    const int leaf = mesh.polygonLeaf[static_cast<size_t>(polygon)];
    if (leaf < 0 || static_cast<size_t>(leaf) >= leafDone.size() || leafDone[static_cast<size_t>(leaf)]) return;
    leafDone[static_cast<size_t>(leaf)] = 1;
    // Ancestors are shared by many leaves: marking one twice only costs a
    // stamp, so the climb does not track them.
    for (TKZMOctreeNode<int>* node = mesh.leafNodes[static_cast<size_t>(leaf)]; node; node = node->parent) {
        node->flags |= TVX_Node_SomeChanged;
        mesh.InvalidateOctreeNodeDisplay(node, false);
    }
}
