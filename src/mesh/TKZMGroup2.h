#pragma once
// The two groupings a mesh read from OBJ files carries.
//
// TKZMGroup2, a polygon group: one per "g" name (or internal name) of the
// file, naming a body part of a figure. Polygons refer to it by index; it
// keeps a vertex map, the sorted vertices its polygons use, with an ignore bit
// per entry that says another group (earlier in the list) owns that vertex.
// The maps are built by TKZMPolyMesh::ResolveGroupVertexMaps.
//
// TKZMGroup, a file group: one per OBJ file read into a mesh, with the index
// ranges of that file's vertices, texture vertices, normals, polygons and
// line elements.
//
// Threads: GUI thread (they are scene items).

#include <cstdint>
#include <vector>

#include "core/KZMList.h"
#include "core/TVX_Thingy.h"
#include "mesh/TVX_TreeGroup.h"

class TKZMCR2TreeNode;

class TKZMGroup2 : public virtual TVX_Thingy {
public:
    TKZMGroup2() = default;
    ~TKZMGroup2() override;

    // Empties the vertex map and the ignore bits; the vertex-map count stays.
    void Clean();
    // Clean, then n entries of vertex 0 with every ignore bit clear.
    void CreateVertexMap(int n);
    // Entry i (0..count-1; not checked).
    int GetVertexMap(int i) const { return vertexMap[static_cast<size_t>(i)]; }
    void SetVertexMap(int i, int vertex) { vertexMap[static_cast<size_t>(i)] = vertex; }
    bool GetIgnoreVertexMap(int i) const { return ignoreBits[static_cast<size_t>(i)] != 0; }
    void SetIgnoreVertexMap(int i, bool on) { ignoreBits[static_cast<size_t>(i)] = on ? 1 : 0; }
    // Entries the map holds (0 after Clean, whatever the count says).
    int GetVertexMapSize() const { return static_cast<int>(vertexMap.size()); }

    int32_t vertexMapCount = 0;            // entries of the vertex map, as last created
    std::vector<int32_t> vertexMap;        // vertices of the group's polygons, ascending
    std::vector<uint8_t> ignoreBits;       // per entry: 1 when another group owns the vertex
    bool flag = true;                      // true after construction; not read by the mesh
    TKZMCR2TreeNode* characterNode = nullptr;  // not owned: the character-file body part, set by its reader
    int32_t groupIndex = -1;               // position in the mesh's group list, set when added
};

class TKZMGroup : public virtual TKZMThingy {
public:
    TKZMGroup() = default;

    // Takes the other's name and its vertex, texture-vertex, normal and
    // polygon ranges (not the line range).
    void Copy(const TKZMGroup& other);

    int32_t firstVertex = -1, lastVertex = -1;
    int32_t firstTextureVertex = -1, lastTextureVertex = -1;
    int32_t firstNormal = -1, lastNormal = -1;
    int32_t firstPolygon = -1, lastPolygon = -1;
    int32_t firstLine = -1, lastLine = -1;
    int32_t extra = -1;  // -1 after construction; not read by the mesh
};

// A tree of scene items whose root's item list is the mesh's list: the
// position of an item in the root's list is its index (a polygon's group or
// material index). The tree owns its items.
template <class T>
class TVX_Group_List_Wrapper : public TVX_TopTreeGroup {
public:
    // Items in the root's list.
    int Count() const { return Items().Count(); }
    // The item at `index` of the root's list; null outside it.
    TVX_Thingy* Item(int index) const { return index >= 0 && index < Count() ? Items()[index] : nullptr; }
    // The same as a T (null when it is another kind of item).
    T* Get(int index) const { return dynamic_cast<T*>(Item(index)); }
    // Deletes every item and sub-group.
    void DeleteAll() { Empty(); }
};

class TKZMMaterial;
using TKZMGroup2ListGroup = TVX_Group_List_Wrapper<TKZMGroup2>;
using TKZMMaterialListGroup = TVX_Group_List_Wrapper<TKZMMaterial>;

// The polygon groups of a mesh; the position of a group is its group index.
class TKZMGroup2List : public TKZMGroup2ListGroup {
public:
    TKZMGroup2* GetGroup(int index) const { return Get(index); }
};

// The materials of a mesh (TKZMMaterial items); the position of a material
// is its material index.
class TKZMMaterialList : public TKZMMaterialListGroup {};

// The file groups of a mesh (owned).
class TKZMGroupList : public KZMList<TKZMGroup*>, public virtual TKZMThingy {
public:
    TKZMGroupList();
    ~TKZMGroupList() override;
    TKZMGroupList(const TKZMGroupList&) = delete;
    TKZMGroupList& operator=(const TKZMGroupList&) = delete;
    void DeleteAll();
};

// The material maps of a mesh (owned; the materials module's maps, held as
// items so this module needs none of their declarations).
class TKZMMaterialMapList : public KZMList<TVX_Thingy*>, public virtual TKZMThingy {
public:
    TKZMMaterialMapList();
    ~TKZMMaterialMapList() override;
    TKZMMaterialMapList(const TKZMMaterialMapList&) = delete;
    TKZMMaterialMapList& operator=(const TKZMMaterialMapList&) = delete;
    void DeleteAll();
};
