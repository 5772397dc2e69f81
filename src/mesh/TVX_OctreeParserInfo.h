#pragma once
// TVX_OctreeParserInfo: hands out the vertices of a mesh one at a time, leaf
// by leaf in depth-first octree order, optionally only those of the leaves
// whose vertex box, seen through a camera's combined matrix, overlaps a
// rectangle. The visibility culler and the sculpting brushes use it to visit
// the vertices near a brush or inside the view without touching the rest.
//
// A vertex is reported as its index: the entries firstVertex .. endVertex - 1
// of the mesh's visibleVertices for each accepted node.
//
// Use: Init, optionally SetupUVRangeTest (once per rectangle), GetFirstVertex,
// then GetNextVertex until false. GetFirstVertex appends to the node list, so
// a second walk needs a new Init.
//
// Threads: a walker is a short-lived local object of one thread. The octree
// must not change during a walk; GetFirstVertex builds a missing octree,
// which only the GUI thread may do (workers walk meshes whose octree their
// owner built before starting them).

#include <cstdint>
#include <vector>

#include "core/KZMMath.h"
#include "mesh/TVX_MeshRoot.h"

class TKZM3DViewport;

class TVX_OctreeParserInfo {
public:
    using OctreeNode = TVX_MeshRoot::OctreeNode;

    // Empty node list, then Init(null, null).
    TVX_OctreeParserInfo();

    // Empties the node list, mode and threshold 0, stores the mesh and the
    // camera (not owned), matrix = the camera's CombinedMatrix (the identity
    // without one), no rectangle (boxMin at 1e30).
    void Init(TVX_MeshRoot* mesh, const TKZM3DViewport* viewport);
    // The first call sets the rectangle to (min, max), later calls widen it to
    // the union; only x and y are used. A true flag sets boxTest or
    // secondOption; a false one leaves it.
    void SetupUVRangeTest(bool boxTest, bool secondOption, const TVX_Vector3& min, const TVX_Vector3& max);

    // Builds the mesh's octree when it is missing, collects the accepted nodes
    // and gives the first vertex of the first node that has one; false when
    // there is none (or no mesh).
    bool GetFirstVertex(int& out);
    // The next vertex of the current node, else the first vertex of the next
    // node that has one; false at the end.
    bool GetNextVertex(int& out);
    // With null the first listed node, otherwise the one after the cursor;
    // nodes with an empty vertex range are skipped; null at the end.
    OctreeNode* GetNextNodeWithAVertex(OctreeNode* node);
    // The listed nodes without the vertex filter (nothing else in the program
    // uses these two).
    OctreeNode* GetFirstNode();
    OctreeNode* GetNextNode();

    // Public like the rest of the walker's state; tools set threshold and mode
    // directly (only threshold 0 with mode 0 is used by the program).
    std::vector<OctreeNode*> nodes;  // not owned: the accepted nodes, depth first
    int cursor = 0;                  // position in nodes of the current node
    int first = 0;                   // first position of the iteration
    int last = 0;                    // one past the last position
    int32_t vertexCursor = 0;        // position of the current vertex in the current node's range
    int32_t nodeVertexCount = 0;     // vertices of the current node
    OctreeNode* currentNode = nullptr;
    bool boxSet = false;             // a rectangle has been given
    bool boxTest = false;            // nodes are tested against the rectangle
    bool secondOption = false;       // stored, never consulted by the walk
    float boxMin[3];                 // the rectangle (x and y used); 1e30 until set
    float boxMax[3];
    // A node is appended whole, without descending, when it holds at most
    // this many polygons or vertices (mode 0), vertices (mode 1) or polygons
    // (mode 2); 0 descends to the leaves.
    int32_t threshold = 0;
    int32_t mode = 0;                // 0 leaves with vertices or polygons; 1 with vertices; 2 with polygons
    float matrix[16];                // the camera's combined matrix, or the identity
    TVX_MeshRoot* mesh = nullptr;    // not owned
    const TKZM3DViewport* viewport = nullptr;  // not owned; may be null

private:
    void GenerateOctreeNodeList_Recurse(OctreeNode* node);
    bool PassesBoxTest(const OctreeNode* node) const;
    // The node's first vertex (its range start); the node has one.
    int FirstVertexOf(const OctreeNode* node) const;
};
