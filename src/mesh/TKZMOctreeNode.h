#pragma once
// TKZMOctreeNode<int>: one node of a mesh's octree (built by TVX_MeshRoot).
// While the tree is built every leaf gathers the indices of its vertices and
// polygons; the finished tree keeps only index ranges into the mesh's
// reordered visible-vertex and visible-polygon arrays, a box around the
// positions of the polygons touching its vertices, a box around their
// normals, and the display list the renderers draw it with.
//
// Child order: children 0 to 3 take the lower half of z, 4 to 7 the upper
// half; within each half 0 low x low y, 1 high x low y, 2 high x high y,
// 3 low x high y.
//
// Threads: built and changed on the GUI thread while no viewport-dependent
// worker runs; workers only read finished nodes.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/KZMAssert.h"
#include "core/gl/TVX_glDisplayList.h"

class TVX_MeshRoot;

// A growable array of indices: count, capacity and the values.
template <class T>
class TKZMSimpleArray {
public:
    TKZMSimpleArray() = default;
    virtual ~TKZMSimpleArray() = default;
    TKZMSimpleArray(const TKZMSimpleArray&) = delete;
    TKZMSimpleArray& operator=(const TKZMSimpleArray&) = delete;

    // n <= 0 frees the values (count and capacity 0); otherwise new storage of
    // n values receives the first min(count, n) old ones.
    void SetCapacity(int n);
    // Appends; a full array grows by its count clamped to 2..10000 values, and
    // always by at least one. Throws std::length_error past 2^31 - 1 values.
    void Add(T value);
    T& operator[](int i)
    {
        KZM_ASSERT(i >= 0 && i < count);
        return data[i];
    }
    const T& operator[](int i) const
    {
        KZM_ASSERT(i >= 0 && i < count);
        return data[i];
    }

    int32_t count = 0;
    int32_t capacity = 0;
    std::unique_ptr<T[]> data;
};

// Data a higher floor keeps per node (picking's finer boxes inside a leaf).
// The node owns it, so it goes with the octree.
class TKZMOctreeNodeAttachment {
public:
    virtual ~TKZMOctreeNodeAttachment() = default;
};

template <class T>
class TKZMOctreeNode {
public:
    using DeleteCallback = void (*)(TKZMOctreeNode* node);

    static constexpr uint32_t kHasChildren = 0x2;            // the node has its eight children
    static constexpr uint32_t kDisplacementValid = 0x100000; // preview displacement of its vertices is up to date

    explicit TKZMOctreeNode(TKZMOctreeNode* parent);
    TKZMOctreeNode(TKZMOctreeNode* parent, const float* min, const float* max);
    // Deletes the display list, calls onDelete, deletes the children.
    virtual ~TKZMOctreeNode();
    TKZMOctreeNode(const TKZMOctreeNode&) = delete;
    TKZMOctreeNode& operator=(const TKZMOctreeNode&) = delete;
    // A build makes and prunes thousands of nodes at once: they come from
    // slabs on huge pages (any thread; derived classes use the heap).
    static void* operator new(size_t bytes);
    static void operator delete(void* node, size_t bytes) noexcept;

    // No display list or callback, depth 0, flags 0, ranges -1, no children,
    // mesh copied from the parent, cell box and vertex box both (min, max)
    // (zero boxes for null).
    void Init(TKZMOctreeNode* parent, const float* min, const float* max);
    // At depth >= maxDepth clears the has-children bit and stops; otherwise
    // makes the eight children (cell = octant of this cell, vertex box = its
    // cell, depth + 1, onDelete copied) and subdivides each.
    void Subdivide(int maxDepth);
    void AddVertex(T vertex) { vertices.Add(vertex); }
    void AddPolygon(T polygon) { polygons.Add(polygon); }
    // Frees the vertex and polygon arrays of the build.
    void CleanTempLists();
    // Deletes the eight children and clears the has-children bit.
    void DeleteChildren();
    // Deletes the display list's compiled drawing (the handle stays for the
    // renderers to compile again).
    void InvalidateDisplayList();

    bool HasChildren() const { return (flags & kHasChildren) != 0; }
    int VertexRangeCount() const { return firstVertex < 0 ? 0 : endVertex - firstVertex; }
    int PolygonRangeCount() const { return firstPolygon < 0 ? 0 : endPolygon - firstPolygon; }
    // Cell centre on each axis.
    void GetCellCentre(float* centre) const;

    std::unique_ptr<TVX_glDisplayList> displayList;  // the node's compiled drawing, made by the renderers; or null
    bool boundsInitialised = false; // the boxes hold a leaf's values in the current bounds pass
    TKZMSimpleArray<T> vertices;    // vertex indices gathered while building
    TKZMSimpleArray<T> polygons;    // polygon indices gathered while building
    DeleteCallback onDelete = nullptr;  // called with the node when it is destroyed
    int32_t depth = 0;              // 0 for the root
    uint32_t flags = 0;             // kHasChildren, kDisplacementValid
    TKZMOctreeNode* parent = nullptr;
    TKZMOctreeNode* children[8] = {};  // owned; null when absent
    TVX_MeshRoot* mesh = nullptr;   // not owned
    float vertexBoundsMin[3] = {};  // around the corners of the polygons touching the node's vertices
    float vertexBoundsMax[3] = {};
    float cellMin[3] = {};          // the node's cell
    float cellMax[3] = {};
    float normalBoundsMin[3] = {};  // around the unit normals of those polygons
    float normalBoundsMax[3] = {};
    int32_t firstPolygon = -1;      // range in the mesh's visiblePolygons; -1 until set
    int32_t endPolygon = -1;
    int32_t firstVertex = -1;       // range in the mesh's visibleVertices; -1 until set
    int32_t endVertex = -1;
    // Advanced whenever the positions under the node may have moved (its
    // display invalidated, its boxes recomputed): what is derived from them
    // is current while this is unchanged.
    uint32_t geometryStamp = 0;
    std::unique_ptr<TKZMOctreeNodeAttachment> attachment;  // or null
};

extern template class TKZMSimpleArray<int>;
extern template class TKZMOctreeNode<int>;
