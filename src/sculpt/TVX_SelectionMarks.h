#pragma once
// The redraw marks of a selection change on one mesh: a changed vertex or
// polygon marks its visible polygons changed, and the octree leaves holding
// them and every ancestor changed with their display lists dropped (a node
// drawn whole holds its children's polygons in its own list). One marker
// serves one walk or one dab: each node is handled once, so a walk over
// thousands of vertices in a leaf costs one climb to the root.
//
// Threads: the GUI thread; VertexChangedOnPool may run on several worker
// threads at once (for different vertices), and FinishPooled then follows
// on the GUI thread.

#include <cstdint>
#include <vector>

class TVX_Mesh;

class TVX_SelectionMarks {
public:
    // Builds the mesh's octree and its vertex-to-polygon table when missing.
    explicit TVX_SelectionMarks(TVX_Mesh& mesh);
    // Every polygon of the vertex that is not hidden.
    void VertexChanged(int vertex);
    // The polygon (hidden or not: its weight is drawn when it shows again).
    void PolygonChanged(int polygon);
    // What VertexChanged does, for a walk on the worker pool: the polygons
    // take their changed mark at once, their leaves are only noted.
    void VertexChangedOnPool(int vertex);
    // The marks of the leaves VertexChangedOnPool noted, and the mesh's
    // changed flag: afterwards every mark is as VertexChanged would have left it.
    void FinishPooled();

private:
    void MarkPolygon(int polygon);

    TVX_Mesh& mesh;
    std::vector<uint8_t> leafDone;  // per leaf of the mesh: it and its ancestors are marked
    std::vector<uint8_t> leafHit;   // per leaf: VertexChangedOnPool met a polygon of it
    uint8_t anyMarked = 0;          // VertexChangedOnPool marked some polygon
};
