#pragma once
// TKZMPolyMesh: the polygon mesh container. It adds to the mesh root the
// polygons and their corner points, per-vertex and per-polygon flags, vertex
// welding, polygon groups, materials and material maps, the topology tables
// (edges, polygon neighbours, open edges and texture seams) and the mesh's
// own placement (rotation, scale, translation). The scene mesh derives from
// it; the OBJ reader fills one and the OBJ writer reads one.
//
// Welding: every vertex has a weld target (itself when not welded to
// another). While `welded` is set and `weldingSuspended` is not, every vertex
// index read through the container (vGetPolyV, the topology tables, the
// split normals) is the corner's weld target.
//
// Corner accessors trust their indices: the caller passes valid polygon and
// corner indices.
//
// Threads: counts, geometry, tables and flags change on the GUI thread. The
// heavy passes (geometry repair, split normals, visible lists, open edges,
// the edge tables) spread their work over the worker pool and return when it
// is done; their results do not depend on the number of threads. Worker
// threads may read the arrays (the culling predicates, normals) while the
// GUI thread does not change them.
//
// Errors: memory shortage throws std::bad_alloc; BuildVisiblePolygons raises
// KZMThrowException when its counting passes disagree.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/TKZMLookupTable.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMLargeAllocator.h"
#include "mesh/TKZMParallel.h"
#include "mesh/TKZMPolygon.h"
#include "mesh/TKZMPolygonEdge.h"
#include "mesh/TVX_MeshRoot.h"

// Vertex flag bits of the container (other bits belong to the scene mesh).
inline constexpr uint32_t TKZMVertex_Hidden = 0x1;      // every polygon around it is hidden (or it has none)
inline constexpr uint32_t TKZMVertex_Mark = 0x2;        // scratch mark
inline constexpr uint32_t TKZMVertex_Locked = 0x4;      // locked; tools test hidden and locked together
inline constexpr uint32_t TKZMVertex_OpenEdge = 0x80;   // on an open edge
inline constexpr uint32_t TKZMVertex_Seam = 0x4000;     // its corners use more than one texture vertex
// Polygon flag bits.
inline constexpr uint32_t TKZMPolygon_Hidden = 0x1;
inline constexpr uint32_t TKZMPolygon_Mark = 0x2;       // custom scratch mark
inline constexpr uint32_t TKZMPolygon_Locked = 0x4;

// The combined 4 x 4 matrix of the current viewport: the viewport layer
// points this at its matrix whenever the current viewport changes. Null
// while there is none, and then nothing is culled by view.
extern const float* g_currentViewportMatrix;

struct TKZMVertexInfo {
    uint32_t flags = 0;      // vertex flag bits
    int32_t weldTarget = 0;  // the vertex whose position and flags this one takes while welded
};

class TKZMPolyMesh : public TVX_MeshRoot {
public:
    TKZMPolyMesh();
    // Returns every polygon's points to the pool, empties the groups' vertex
    // maps and frees the lists, tables and arrays.
    ~TKZMPolyMesh() override;

    // ---- Overrides of the mesh root -------------------------------------------

    uint32_t GetPolyLayerFlags(int polygon) const override { return polygons[static_cast<size_t>(polygon)].displayGroupFlags; }
    bool TestPolyLayerFlag(int polygon, uint32_t mask) const override { return (GetPolyLayerFlags(polygon) & mask) != 0; }
    // The root's polygon normals (RecalculatePolyNormals), then the vertex
    // normals, by the root's formula, and the split normals in one pass over
    // the vertices (RecalculateVertexNormals is not called). Above the
    // smoothing limit the root's passes, and the split normals share the
    // vertex normals.
    void RecalculateNormals(bool visibleOnly) override;
    // The corner's vertex; its weld target while welded and not suspended.
    int vGetPolyV(int polygon, int corner) const override { return EffectiveVertex(Point(polygon, corner).v); }
    int vGetPolyVT(int polygon, int corner) const override { return Point(polygon, corner).vt; }
    // The corner's vertex as stored (its vertex normal); never the weld target.
    int vGetPolyVN(int polygon, int corner) const override { return Point(polygon, corner).v; }
    int vGetDiscontinuousPolyVN(int polygon, int corner) const override { return Point(polygon, corner).vn; }
    int vGetPolyM(int polygon) const override { return polygons[static_cast<size_t>(polygon)].material; }
    int vGetPolyN(int polygon) const override { return polygons[static_cast<size_t>(polygon)].count; }
    int vGetPolyVertices(int polygon, int32_t* vertices, int capacity) const override;
    bool IsPolyHidden(int polygon) const override { return (PolygonFlags(polygon) & TKZMPolygon_Hidden) != 0; }
    bool IsPolyLocked(int polygon) const override { return (PolygonFlags(polygon) & TKZMPolygon_Locked) != 0; }
    bool IsPolyLockedOrHidden(int polygon) const override
    {
        return (PolygonFlags(polygon) & (TKZMPolygon_Hidden | TKZMPolygon_Locked)) != 0;
    }
    void SetCustomPFlagToTrue(int polygon) override { polygonFlags[static_cast<size_t>(polygon)] |= TKZMPolygon_Mark; }
    void SetCustomPFlagToFalse(int polygon) override { polygonFlags[static_cast<size_t>(polygon)] &= ~TKZMPolygon_Mark; }
    bool GetCustomPFlag(int polygon) const override { return (PolygonFlags(polygon) & TKZMPolygon_Mark) != 0; }
    // The visible polygon and vertex lists and the display-group unions; see
    // TKZMPolyMesh_Geometry.cpp.
    void BuildVisiblePolygons(bool allVisible) override;
    float GetResolvedPSelect(int polygon) const override { return polygons[static_cast<size_t>(polygon)].resolvedSelection; }
    float GetResolvedVSelect(int vertex) const override { return resolvedVertexSelection.Element(vertex)[0]; }
    // Builds the octree when there is none; otherwise cancels the
    // viewport-dependent workers and recomputes the node bounds.
    void OctreeBoundsChanged() override;
    void BuildOctree() override;
    // After raw geometry was read or built: repair, tables, normals, bounds.
    void AfterRawBuild() override;
    // New vertices at the origin, flags 0, welded to themselves.
    void SetVertexCount(int n) override;
    // New texture vertices (0, 0).
    void SetTVertexCount(int n) override;
    // Dropped polygons return their points; new ones are empty with flags 0.
    void SetPolygonCount(int n) override;

    // ---- Own virtual operations ---------------------------------------------------

    // While welded: every vertex welded to another takes its target's base
    // position, then UpdateWeldedFlags.
    virtual void UpdateWeldedVertices();
    // While welded: every vertex welded to another takes its target's flags.
    virtual void UpdateWeldedFlags();
    // UpdateWeldedVertices, then every vertex its own target, not welded, and
    // the vertex-to-polygons table, the edge tables and visible lookups redone.
    virtual void Unweld();
    // While welded: every corner takes its vertex's weld target (when that is a
    // valid vertex); then not welded. Unused vertices stay.
    virtual void MakeWeldingpermanent();
    // Sizes a new mesh: vertices, polygons, texture vertices. A normal count
    // other than the vertex count shows "GetVNCount() != GetVCount() in
    // TKZMPolyMesh::Create()" and makes a separate normal array (zeroed).
    virtual void Create(int vertexCount, int textureVertexCount, int normalCount, int polygonCount);
    virtual void CleanPolygons() {}
    virtual void BeginEditGeometry() {}
    // After an edit: the octree goes, the tables and bounds are rebuilt, the
    // group vertex maps resolved and the visible lookups discarded.
    virtual void EndEditGeometry();

    // ---- Polygons and flags ---------------------------------------------------------

    TKZMPolygon& GetPolygon(int polygon) { return polygons[static_cast<size_t>(polygon)]; }
    const TKZMPolygon& GetPolygon(int polygon) const { return polygons[static_cast<size_t>(polygon)]; }
    uint32_t PolygonFlags(int polygon) const { return polygonFlags[static_cast<size_t>(polygon)]; }
    uint32_t VertexFlags(int vertex) const { return vertexInfo[static_cast<size_t>(vertex)].flags; }
    int WeldTarget(int vertex) const { return vertexInfo[static_cast<size_t>(vertex)].weldTarget; }
    // The vertex a stored index stands for: its weld target while welded and
    // not suspended (an index outside the mesh is returned as it is).
    int EffectiveVertex(int vertex) const
    {
        if (!welded || weldingSuspended || vertex < 0 || vertex >= GetVertexCount()) return vertex;
        return vertexInfo[static_cast<size_t>(vertex)].weldTarget;
    }
    // The largest point count (0 without polygons) and the sum over all
    // corners of the set bits of the vertex index.
    int GetLargestPointsPerPolygon() const;
    int64_t GetPolygonChecksum() const;

    // ---- Whole arrays: false (nothing copied) unless n matches the count ----------

    bool SetBaseVertexArray(const float* positions, int n);
    bool SetTVertexArray(const float* coordinates, int n);
    bool GetResolvedVertexArray(float* positions, int n) const;
    bool SetVertexNormalArray(const float* normals, int n);
    bool SetResolvedVertexArray(const float* positions, int n);
    bool GetBaseVertexArray(float* positions, int n) const;
    bool GetTVertexArray(float* coordinates, int n) const;
    bool GetVertexNormalArray(float* normals, int n) const;
    void CopyBaseVerticesToResolvedVertices();
    void ClearResolvedVertices() { CopyBaseVerticesToResolvedVertices(); }

    // ---- Placement and bounds ---------------------------------------------------------

    // The six matrices from the rotation, scale, translation and the centre
    // of the base box (row-vector order, see the member notes).
    void GenerateTotalMatrix();
    // Base box, diagonal, its copy and the world box; zeros without vertices.
    void CalculateBounds();

    // ---- Materials --------------------------------------------------------------------

    // The first material named exactly `name`; null when none.
    TVX_Thingy* FindMaterial(const char* name) const;
    // The index of the first material whose name equals `name` ignoring case; -1 when none.
    int FindMaterialIndex(const char* name) const;
    // Empties every channel's map file name and binding.
    void ClearAllMaps();
    // The mesh's own material list, unless the mesh belongs to another mesh
    // (then, as for any mesh root, that mesh's): the items of `materials`;
    // GetMaterial is null for an item that is not a TKZMMaterial.
    int GetMaterialCount() const override;
    TKZMMaterial* GetMaterial(int index) const override;
    // Material `materialIndex`'s channel "Displacement": its strength and
    // offset, and the current pixels of the map source it is bound to (none
    // when the binding or the source no longer exists, or the material has no
    // such channel). False when there is no such material.
    bool GetDisplacementSource(int materialIndex, TVX_DisplacementSource& source) const override;

    // ---- Groups and welding (TKZMPolyMesh.cpp) -------------------------------------------

    // Welds the vertices whose base positions lie within `tolerance` of each
    // other: each takes the lowest-numbered vertex of its cluster as weld
    // target, the mesh becomes welded, and the vertex-to-polygons table, the
    // open edges and the edge tables are rebuilt. Returns the number of
    // vertices welded to another. (The weld command of the managers computes
    // its targets this way and adds its own options.)
    int WeldCoincidentVertices(float tolerance);
    // Its two steps: the weld target of every vertex (only reads the base
    // positions, so it may run on another thread while nothing changes
    // them), and the weld by such targets (one per vertex, else nothing
    // happens and 0 is returned).
    std::vector<int32_t> FindCoincidentVertexTargets(float tolerance) const;
    int WeldToTargets(const std::vector<int32_t>& targets);

    // The vertex maps of the polygon groups; compound groups (names with a
    // blank or tab) lend their polygons to the simple groups named in them.
    void ResolveGroupVertexMaps();
    // File groups with equal names (ignoring case) become "name (n)".
    void MakeGroupNamesUnique();
    // Every polygon into one new unnamed group, then rebuilt.
    void MakeOneGroup();
    // Hides every polygon that uses no vertex of a group's vertex map.
    void HideAllPolygonsWithoutWeightMaps(bool skipFirstGroup);

    // ---- Geometry maintenance (TKZMPolyMesh_Geometry.cpp) --------------------------------

    // Non-finite coordinates become 0; corners naming no vertex are removed;
    // texture indices naming no texture vertex become 0 (or -1 without any).
    void FixUVMapping();
    // Frees the separate normals, the visible lists, the edge list and the octree.
    void DestroySupplementaryDataStructures();
    void InitializeSupplementaryDataStructures() { DestroySupplementaryDataStructures(); }
    // Stores the angle limited to 0..180 degrees.
    void SetMaxSmoothingAngle(float angle);
    float GetMaxSmoothingAngle() const { return maxSmoothingAngle; }
    // Split normals: corners whose polygons meet at more than the smoothing
    // angle get their own normals (see TKZMPolyMesh_Geometry.cpp), from the
    // vertex normals as they are.
    void RecalculateDiscontinuousNormals(bool visibleOnly);
    // The split normals of one vertex: its first smoothing group keeps the
    // vertex's own entry, the others take entries from `nextEntry` on (the
    // map grows by half its size, and by at least what is needed, when
    // full). Returns the next free entry.
    int RecalculateDiscontinuousVertexNormal(int vertex, float threshold, int nextEntry);
    // The split normals share the vertex normals; every corner uses its vertex's.
    void MakeDiscontinuousNormalsSameAsVNormals();
    // Culling predicates of the octree walk; true means culled.
    bool DoCullPolygonInOctreeParsing(int polygon, uint32_t mask, bool testView, bool testFlags, bool,
                                      const TVX_Vector2*, const TVX_Vector2*, bool neverCull) const;
    bool DoCullUVInOctreeParsing(int vertex, uint32_t mask, bool testView, bool testFlags, bool,
                                 const TVX_Vector2*, const TVX_Vector2*, bool neverCull) const;
    // Clears the bounds flag of `node` and all its descendants.
    void ClearOctreeFlags(OctreeNode* node);
    // Mirrored positions for symmetric tools (see TKZMPolyMesh_Geometry.cpp).
    void GetSymmetricBaseVertex_NewStyle(int vertex, TVX_Vector3& point) const;
    void GetSymmetricResolvedVertex_NewStyle(int vertex, TVX_Vector3& point) const;
    void GetSymmetricResolvedPolyCentre_NewStyle(int polygon, TVX_Vector3& point) const;

    // ---- Topology tables (TKZMPolyMesh_Topology.cpp) ---------------------------------------
    // All of them read the vertex-to-polygons table, which is rebuilt when
    // the counts changed; after weld targets or corners change without a
    // resize, BuildVertexPolygons must run first (the weld operations here do).

    // The edge lookup, the edge list and the edge-to-polygons table, from the
    // polygons as they are. The tables are made when first asked for
    // (GetEdgeLookup; GetEdges, GetEdgeCount and GetEdgePolygons also make the
    // list and its table), so an import or an edit that nobody asks about
    // pays nothing for them; the polygons must not change in between without
    // another call here.
    void BuildPolygonEdges();
    // The edge-to-polygons table from the edge list (made first when due).
    void BuildEdgePolygonsTable();
    void BuildPolygonNeighbors();
    void CleanPolygonNeighbors() { polygonNeighbors.Clean(); }
    // The texture-vertex-to-polygons table is built by its reader when it
    // finds it missing; a change of the texture vertices drops it.
    void BuildTVertexPolygons();
    void CleanTVertexPolygons() { textureVertexPolygons.Clean(); }
    // Frees the polygon-neighbour and texture-vertex tables.
    void CleanAllSupplementaryStructures();
    // The open-edge (0x80) and texture-seam (0x4000) bits of every vertex.
    void CalculateOpenEdges();
    // Every side by its vertex pair: one entry per pair, the first polygon
    // side met (in polygon and corner order) with the texture vertices of
    // its first side, of a later side with other texture coordinates, and
    // its first four polygons. Lookups only ever see this first entry.
    const TKZMIntegerPairLookup<TKZMPolygonEdge>& GetEdgeLookup();
    // The edge list: row by row of the lookup (ascending lower vertex), each
    // pair's first entry followed, with texture vertices, by an entry of its
    // own for every later polygon side (its texture vertices, no polygons),
    // in the order the sides were met. Valid until the next BuildPolygonEdges.
    const TKZMPolygonEdge* GetEdges();
    int GetEdgeCount();
    // Per entry of the edge list: the polygons holding both its vertices.
    const TKZMPackedTable& GetEdgePolygons();

    // ---- Data ---------------------------------------------------------------------------

    TKZMLargeVector<TKZMPolygon> polygons;        // polygonCount records
    TKZMLookupTable polygonNeighbors;             // per polygon: polygons sharing a vertex with it
    TKZMLookupTable textureVertexPolygons;        // per texture vertex: polygons using it
    TKZMLargeVector<TKZMVertexInfo> vertexInfo;   // per vertex: flags and weld target
    TKZMLargeVector<uint32_t> polygonFlags;       // per polygon: flag bits
    float maxSmoothingAngle = 89.0f;              // degrees, 0..180
    bool totalMatrixIsIdentity = true;
    bool rotationScaleMatrixIsIdentity = true;
    // Row-vector matrices (a point p becomes p x M; OpenGL element order).
    float totalMatrix[16];                // rotate about the box centre, scale, translate
    float rotationMatrix[16];
    float rotationScaleMatrix[16];        // rotation, then scale
    float inverseTotalMatrix[16];
    float transposedRotationMatrix[16];
    float inverseRotationScaleMatrix[16];
    float scale[3] = {1.0f, 1.0f, 1.0f};
    float translation[3] = {0.0f, 0.0f, 0.0f};
    std::unique_ptr<TKZMMaterialMapList> materialMaps;  // owned, with its maps
    uint32_t visibleDisplayGroups = 0;   // OR of the display-group flags of the visible polygons
    uint32_t allDisplayGroups = 0;       // OR of the display-group flags of all polygons
    int32_t declaredVertexCount = 0;     // counts a mesh block declares while it loads ("vcount" ...)
    int32_t declaredTextureVertexCount = 0;
    int32_t declaredNormalCount = 0;
    int32_t declaredPolygonCount = 0;
    bool welded = false;                 // weld targets are in force
    bool weldingSuspended = false;       // set around work that must see the raw vertices
    std::unique_ptr<TKZMGroup2List> groups;       // owned polygon groups; position = group index
    std::string mtlLibraryName;                   // the last "mtllib" of the OBJ file read
    std::unique_ptr<TKZMMaterialList> materials;  // owned materials; position = material index
    std::unique_ptr<TKZMGroupList> fileGroups;    // owned: one per OBJ file read into the mesh
    std::vector<float> separateNormals;           // float triples, only when Create got another normal count

private:
    // The edge tables (see BuildPolygonEdges): asked for, and made so far.
    void EnsureEdgeLookup();
    void EnsureEdgeList();
    void BuildEdgeLookup();
    void BuildEdgeList();
    void CleanEdges();
    bool edgesWanted = false;                     // BuildPolygonEdges ran since the tables were freed
    bool edgeLookupMade = false;
    bool edgeListMade = false;
    int32_t edgeCount = 0;                        // entries of the edge list
    TKZMIntegerPairLookup<TKZMPolygonEdge> edgeLookup;  // the first entry of every side's vertex pair
    TKZMLargeVector<TKZMPolygonEdge> edgeList;    // the edge list when it has more entries than the lookup
    TKZMPackedTable edgePolygons;                 // per edge of the list: polygons holding both its vertices

    // The corner's vertex under the weld rule, without the virtual call.
    int CornerVertex(const TKZMPolygon& polygon, int corner) const { return EffectiveVertex(polygon.points[corner].v); }
    const TKZMPolygonPoint& Point(int polygon, int corner) const
    {
        return polygons[static_cast<size_t>(polygon)].points[corner];
    }
    // Every vertex its own weld target.
    void ResetWeldTargets();
    // Split normals of one vertex: see TKZMPolyMesh_Geometry.cpp.
    // The split normals' own floats: splitNormals wraps them (an external
    // map) unless it shares the vertex normals. They come from KZMalloc.
    TKZMLargeVector<float> splitNormalStore;
    // Sizes the split normals to n entries of their own, keeping the first
    // ones with `keep` (copied out of the vertex normals when shared);
    // new entries are not set.
    void SizeSplitNormals(int n, bool keep);
    struct SplitScratch;
    // The split normals of the visible vertices (or all), and first each
    // one's vertex normal with `vertexNormalsToo`.
    void SplitNormalPass(bool visibleOnly, bool vertexNormalsToo);
    int CountSplitNormalGroups(int vertex, float threshold, SplitScratch& scratch, const float* vertexSum = nullptr,
                               const float* vertexNormal = nullptr) const;
    void StoreSplitNormalGroups(int vertex, float threshold, int nextEntry, SplitScratch& scratch);

    // What the last pass that set every corner's split-normal index left:
    // each corner's index is its effective vertex, except corners of the
    // polygons around `pointedAway` (vertices of more than one smoothing
    // group). It holds while the vertex-to-polygons table (rebuilt after any
    // change of corners or weld targets), the polygon array and the weld
    // state are those the pass saw; then the indices are made the vertices'
    // again by touching only those polygons (every chisel stroke does it).
    struct CornerIndexState {
        bool known = false;
        uint64_t vertexPolygonsBuild = 0;
        const TKZMPolygon* polygons = nullptr;
        int32_t polygonCount = 0;
        bool welded = false;
        bool weldingSuspended = false;
        std::vector<int32_t> pointedAway;
    };
    CornerIndexState cornerIndices;
    bool CornerIndicesKnown() const;
    // Every corner's split-normal index becomes its effective vertex; the
    // state is then known, with no exceptions.
    void ResetCornerIndices();
};
