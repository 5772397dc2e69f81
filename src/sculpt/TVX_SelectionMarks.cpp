#include "sculpt/TVX_SelectionMarks.h"

#include <atomic>

#include "scene/TVX_Mesh.h"

TVX_SelectionMarks::TVX_SelectionMarks(TVX_Mesh& marked) : mesh(marked)
{
    if (!mesh.IsOctreeValid()) mesh.BuildOctree();
    mesh.EnsureVertexPolygons();
    leafDone.assign(mesh.leafNodes.size(), 0);
    leafHit.assign(mesh.leafNodes.size(), 0);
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

void TVX_SelectionMarks::VertexChangedOnPool(int vertex)
{
    const int count = mesh.GetVertexPolygonCount(vertex);
    const int32_t* around = mesh.GetVertexPolygons(vertex);
    bool marked = false;
    for (int i = 0; i < count && around; ++i) {
        const int polygon = around[i];
        if (polygon < 0 || polygon >= mesh.GetPolygonCount()) continue;
        // Neighbouring vertices on other threads mark the same polygons, and
        // nothing else writes the flags meanwhile: the mark is the only bit
        // that changes, so a plain load and store (no locked instruction)
        // cannot lose one.
        std::atomic_ref<uint32_t> flags(mesh.polygonFlags[static_cast<size_t>(polygon)]);
        const uint32_t old = flags.load(std::memory_order_relaxed);
        if (old & TKZMPolygon_Hidden) continue;
        if (!(old & TVX_Polygon_Changed)) flags.store(old | TVX_Polygon_Changed, std::memory_order_relaxed);
        marked = true;
        if (static_cast<size_t>(polygon) >= mesh.polygonLeaf.size()) continue;
        const int leaf = mesh.polygonLeaf[static_cast<size_t>(polygon)];
        if (leaf < 0 || static_cast<size_t>(leaf) >= leafHit.size()) continue;
        std::atomic_ref<uint8_t> hit(leafHit[static_cast<size_t>(leaf)]);
        if (!hit.load(std::memory_order_relaxed)) hit.store(1, std::memory_order_relaxed);
    }
    // The mesh's changed flag is set in FinishPooled, on the GUI thread. The
    // note is written once: every thread storing into the one byte for each
    // of its vertices would pull its cache line from core to core.
    std::atomic_ref<uint8_t> noted(anyMarked);
    if (marked && !noted.load(std::memory_order_relaxed)) noted.store(1, std::memory_order_relaxed);
}

void TVX_SelectionMarks::FinishPooled()
{
    if (anyMarked) mesh.polygonsChanged = true;
    anyMarked = 0;
    for (size_t leaf = 0; leaf < leafHit.size(); ++leaf) {
        if (!leafHit[leaf]) continue;
        leafHit[leaf] = 0;
        if (leafDone[leaf]) continue;
        leafDone[leaf] = 1;
        for (TKZMOctreeNode<int>* node = mesh.leafNodes[leaf]; node; node = node->parent) {
            node->flags |= TVX_Node_SomeChanged;
            mesh.InvalidateOctreeNodeDisplay(node, false);
        }
    }
}
