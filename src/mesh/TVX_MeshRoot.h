#pragma once
// TVX_MeshRoot: the common base of every mesh that can be drawn, painted and
// sculpted (the polygon mesh TKZMPolyMesh and through it the scene mesh, and
// the subdivision meshes of the viewports). It holds the arrays all meshes
// share (positions, texture positions, normals, displacement and deformation
// scratch maps), the visible-vertex and visible-polygon lookups, the
// vertex-to-polygons table, the octree, the symmetry maps, four channels of
// cheap visited-marks for tool passes, and the virtual operations through
// which the rest of the program reads a mesh without knowing its class.
//
// The base versions of the topology operations answer "nothing" (-1, 0,
// false, null): a root by itself has no polygons. Derived meshes override the
// corner accessors (vGetPolyN, vGetPolyV, ...), the polygon flags and
// BuildVisiblePolygons, which fills visiblePolygons and visibleVertices and
// then calls the base version.
//
// No operation reports errors; memory shortage throws std::bad_alloc.
//
// Threads: the GUI thread, except that the normal passes read the mesh from
// the worker pool while the GUI thread waits, and viewport-dependent workers
// read the octree and the visible arrays (they are cancelled first, through
// TVX_CancelAllViewportDependentWorkers, whenever either is discarded). The
// flag channels have no lock: one pass at a time per channel.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/KZMList.h"
#include "core/TVX_Thingy.h"
#include "mesh/TKZMLargeAllocator.h"
#include "mesh/TKZMOctreeNode.h"
#include "mesh/TVX_VertexMap.h"

class TVX_Mesh;
class TVX_Object;
class TVX_Viewport;
class TKZMMaterial;
class TKZMMaterialMap;
class TKZMMaterialMapSource;
struct TVX_DisplacementPass;

// Flag channels of the visited-marks.
enum eCFlag_Channel : int {
    eCFlag_Channel_BrushStroke = 0,    // the brush stroke of the sculpting tools
    eCFlag_Channel_General = 1,        // general tool and mesh passes, the displacement preview
    eCFlag_Channel_PaintOverlay = 2,   // the paint overlay passes
    eCFlag_Channel_VertexWeights = 3,  // the vertex-weight manager
};
inline constexpr int TVX_CFlag_ChannelCount = 4;

// What the displacement preview samples for one material: the displacement
// map's pixels (rows of `width` pixels one after another, `bytesPerPixel` 1,
// 3 or 4, the first byte read) and the displacement channel's strength and
// offset. The pixels stay owned by the map and must stay valid for the pass.
struct TVX_DisplacementSource {
    const unsigned char* pixels = nullptr;  // null: the channel has no map
    int width = 0;
    int height = 0;
    int bytesPerPixel = 3;
    float strength = 0.0f;
    float offset = 0.0f;
};

// The four symmetry maps of a mesh: the twin of each element, or the element
// itself. Filled by the symmetry calculator.
struct TVX_SymmetryMaps {
    TKZMLargeVector<int32_t> positiveVertices;  // twin vertex of each positive-side vertex
    TKZMLargeVector<int32_t> negativeVertices;  // twin vertex of each negative-side vertex
    TKZMLargeVector<int32_t> positivePolygons;
    TKZMLargeVector<int32_t> negativePolygons;
};

class TVX_MeshRoot : public virtual TVX_Thingy {
public:
    using OctreeNode = TKZMOctreeNode<int>;

    TVX_MeshRoot();
    // Discards the octree (cancelling viewport-dependent workers first) and
    // frees everything the root owns.
    ~TVX_MeshRoot() override;

    // ---- Virtual operations ------------------------------------------------

    // Displacement preview: widen the out-of-date region and drop the
    // display lists and valid bits of the octree nodes it touches; recompute
    // the deltas of every invalid leaf (`flag` is not consulted).
    virtual void InvalidateCubeInOSpace(const float* min, const float* max);
    virtual void InvalidateAllInOSpace();
    virtual void ValidateAllInOSpace(bool flag);
    // Drops the display list and displacement-valid bit of every node.
    virtual void InvalidateAllOctreeNodeDisplayLists();
    // The map source a polygon paints into through the viewport's channel,
    // or through its Color channel; the root has no materials (null).
    virtual TKZMMaterialMapSource* GetCurrentChannelMapFromPolygon(TVX_Viewport*, int) { return nullptr; }
    virtual TKZMMaterialMapSource* GetColorMapFromPolygon(TVX_Viewport*, int) { return nullptr; }
    // Lean-and-mean: the mesh keeps no symmetry maps. Switching it on frees them.
    virtual void SetLeanAndMean(bool on);
    virtual bool IsLeanAndMean() const { return leanAndMean; }
    virtual bool KeepVertexPolygonsInMemory() const { return !IsLeanAndMean(); }
    // maxDisplacement = the largest boundsDiagonal x strength over the
    // materials whose displacement channel has a map; 0 when none.
    virtual void UpdateDisplacementMapHelpers();
    virtual uint32_t GetPolyLayerFlags(int) const { return 0; }
    virtual bool TestPolyLayerFlag(int, uint32_t) const { return false; }
    // The owner mesh's materials. The base asks the owner mesh when it is
    // another mesh (a subdivision level asks its source) and otherwise has
    // none; a mesh that holds a material list overrides both.
    virtual int GetMaterialCount() const;
    // Null for an index outside 0..GetMaterialCount()-1.
    virtual TKZMMaterial* GetMaterial(int index) const;
    // The displacement map and channel values of material `materialIndex`;
    // false when the material does not exist. The base has no materials. The
    // mesh that owns materials overrides it; a subdivision level asks its
    // source mesh, as the base does for any other owner.
    virtual bool GetDisplacementSource(int materialIndex, TVX_DisplacementSource& source) const;
    virtual TVX_VertexMap3D* GetCurrentDeltas() { return nullptr; }

    // Normals from resolvedVertices (see TVX_MeshRoot_Normals.cpp). Each
    // polygon normal is the normalised sum of its fan triangles' area
    // vectors; each vertex normal the normalised sum of the normals of the
    // polygons listed for it (once per corner). Zero-length sums give
    // (0, 0, 0). Whole passes run on the worker pool; results do not depend
    // on the number of threads.
    virtual void RecalculatePolyNormal(int polygon);
    virtual void RecalculateVertexNormal(int vertex);
    // Every polygon (vertex), or with `visibleOnly` only those of the visible
    // lookups, which are made valid first. Others keep their normals.
    virtual void RecalculatePolyNormals(bool visibleOnly);
    virtual void RecalculateVertexNormals(bool visibleOnly);
    // Polygon normals, then vertex normals.
    virtual void RecalculateNormals(bool visibleOnly);
    // originalVertexNormals = a copy of vertexNormals.
    virtual void SetOriginalVertexNormals();

    virtual TVX_Mesh* GetOwnerMesh() const { return ownerMesh; }
    // Corner accessors: vertex, texture vertex, vertex normal and split normal
    // of a corner, the material and the corner count of a polygon. -1 in the
    // base. Callers pass valid indices.
    virtual int vGetPolyV(int, int) const { return -1; }
    virtual int vGetPolyVT(int, int) const { return -1; }
    virtual int vGetPolyVN(int, int) const { return -1; }
    virtual int vGetDiscontinuousPolyVN(int, int) const { return -1; }
    virtual int vGetPolyM(int) const { return -1; }
    virtual int vGetPolyN(int) const { return -1; }
    // The corners' vertices of a polygon (vGetPolyV of each) in one call:
    // the first `capacity` of them into `vertices`; returns vGetPolyN, which
    // may be larger than `capacity`.
    virtual int vGetPolyVertices(int polygon, int32_t* vertices, int capacity) const;
    virtual bool IsPolyHidden(int) const { return false; }
    virtual bool IsPolyLocked(int) const { return false; }
    virtual bool IsPolyLockedOrHidden(int) const { return false; }
    virtual void SetCustomPFlagToTrue(int) {}
    virtual void SetCustomPFlagToFalse(int) {}
    virtual bool GetCustomPFlag(int) const { return false; }
    // Derived meshes fill visiblePolygons and visibleVertices and then call
    // this, which marks the lookups valid.
    virtual void BuildVisiblePolygons(bool force);
    virtual int GetOwnerIP(int index) const { return index; }
    virtual int GetSelectedVertexCount() const { return 0; }
    virtual TVX_Object* GetOwnerObject() const { return nullptr; }
    virtual float GetResolvedPSelect(int) const { return 0.0f; }
    virtual float GetResolvedVSelect(int) const { return 1.0f; }
    // Whether the owner object draws both sides; false without an object (a
    // mesh with an owner object overrides it with the object's setting).
    virtual bool DoRenderDoubleSided() const { return false; }
    virtual void OctreeBoundsChanged() {}
    // Octree build (see TVX_MeshRoot_Octree.cpp).
    virtual void BuildOctree();
    // Steps of the build: the ranges and reordered visible arrays, pruning,
    // and the per-polygon leaf index.
    virtual void OptimizeOctree();
    virtual void OptimizeOctree_LinkNodesToItems();
    // After the geometry was built or replaced wholesale: discards the octree
    // and the visible lookups and copies baseVertices into resolvedVertices.
    virtual void AfterRawBuild();
    // How often this mesh ran the after-build sequence, a polygon-normals
    // pass and (scene meshes) the resolution of its vertices. Each is a pass
    // over the whole mesh; the imports promise one of each, and tests hold
    // them to it.
    struct BuildCounts {
        int afterRawBuilds = 0;
        int normalPasses = 0;
        int vertexResolves = 0;
        int windowedVertexPolygons = 0;  // vertex-to-polygons tables built by slices with windows
    };
    const BuildCounts& GetBuildCounts() const { return buildCounts; }
    // Resizes the per-vertex maps (kept, new ones zero), empties
    // displacementDeltas and originalVertexNormals, resizes (or in lean mode
    // frees) the vertex symmetry maps, clears the active maps and frees the
    // flag channel marks (stamps 0). A changed count also discards the
    // visible lookups and the octree, whose indices would no longer fit.
    virtual void SetVertexCount(int n);
    virtual void SetTVertexCount(int n);
    // The same for the per-polygon data; stores n in polygonCount.
    virtual void SetPolygonCount(int n);

    // ---- Counts ------------------------------------------------------------

    int GetVertexCount() const { return baseVertices.count; }
    int GetTVertexCount() const { return textureVertices.count; }
    int GetPolygonCount() const { return polygonCount; }

    // ---- Vertex-to-polygons table --------------------------------------------

    // Rebuilds the table from vGetPolyN / vGetPolyV: for each vertex the
    // polygons using it, in polygon order, a polygon once per corner that
    // uses the vertex (in corner order), with that corner. Corners whose
    // vertex is outside the mesh are left out.
    void BuildVertexPolygons();
    // True when the table was built for the current vertex and polygon counts
    // and has not been invalidated since.
    bool AreVertexPolygonsCurrent() const;
    // Builds the table when it is not current.
    void EnsureVertexPolygons();
    // Marks the table out of date (after corners changed without a resize).
    void InvalidateVertexPolygons() { vertexPolygonsValid = false; }
    // A number no other build of the table in the process had (0 before the
    // first): a copy derived from the table and the polygons' corners knows it
    // is current while this is unchanged.
    uint64_t VertexPolygonsBuild() const { return vertexPolygonsBuild; }
    // Polygons of a vertex, and the corner of each at the vertex; 0 and null
    // for a vertex outside the table.
    int GetVertexPolygonCount(int vertex) const
    {
        if (vertex < 0 || static_cast<size_t>(vertex) + 1 >= vertexPolygonStart.size()) return 0;
        return static_cast<int>(vertexPolygonStart[static_cast<size_t>(vertex) + 1] -
                                vertexPolygonStart[static_cast<size_t>(vertex)]);
    }
    const int32_t* GetVertexPolygons(int vertex) const
    {
        if (vertex < 0 || static_cast<size_t>(vertex) + 1 >= vertexPolygonStart.size()) return nullptr;
        return vertexPolygonItems.data() + vertexPolygonStart[static_cast<size_t>(vertex)];
    }
    const int16_t* GetVertexPolygonCorners(int vertex) const
    {
        if (vertex < 0 || static_cast<size_t>(vertex) + 1 >= vertexPolygonStart.size()) return nullptr;
        return vertexPolygonCorners.data() + vertexPolygonStart[static_cast<size_t>(vertex)];
    }

    // ---- Visible lookups ---------------------------------------------------

    bool AreVisibleLookupsValid() const { return visibleLookupsValid; }
    // Discards the octree and marks the lookups out of date.
    void InvalidateVisibleLookups();
    // Each first rebuilds out-of-date lookups (BuildVisiblePolygons(false)):
    // not valid, or a count larger than the polygon or vertex count. The
    // arrays stay owned by the mesh.
    int GetVisibleVertexCount();
    int GetVisiblePolygonCount();
    int32_t* GetVisibleVerticesArray();
    int32_t* GetVisiblePolygonsArray();
    // The check above, without returning anything.
    void EnsureVisibleLookups();

    // ---- Octree ------------------------------------------------------------

    static int GetIdealOctreeDepth() { return 4; }
    // Builds never subdivide deeper than this, whatever maxOctreeDepth says:
    // every level multiplies the nodes by eight.
    static constexpr int kDeepestOctreeDepth = 6;
    int GetMaxOctreeDepth() const { return maxOctreeDepth; }
    // A changed depth discards the octree; the same depth changes nothing.
    void SetMaxOctreeDepth(int depth);
    bool IsOctreeValid() const { return octree != nullptr; }
    // A number no other octree build of the process had (0 without an
    // octree): a table made from the leaves knows it still fits while this
    // is unchanged. A rebuilt root may come back at the old one's address,
    // so the address cannot tell.
    uint64_t OctreeBuildNumber() const { return octreeBuild; }
    // Cancels every viewport-dependent worker, deletes the octree, frees
    // polygonLeaf and empties leafNodes.
    void InvalidateOctree();
    OctreeNode* GetOctree() const { return octree.get(); }
    // Vertices into the leaves of an already subdivided tree by base
    // position, and polygons into the first leaf (depth first) holding one of
    // their vertices. BuildOctree places both while it grows the tree, with
    // the same result, and does not call these.
    void AddVerticesToOctree(OctreeNode* node);
    void AddPolygonsToOctree(OctreeNode* node);
    // On a depth-0 node first empties leafNodes; then appends every leaf
    // below `node` in depth-first order.
    void GenerateBottomLevelOctreeNodeList(OctreeNode* node);
    std::vector<OctreeNode*> GetBottomLevelOctreeNodeList() const { return leafNodes; }
    TVX_Queue<OctreeNode*> GetBottomLevelOctreeNodeQueue() const;
    // Builds the octree when missing, then recomputes every node's vertex and
    // normal box from the resolved positions and polygon normals.
    void RecalculateOctreePolyBounds();
    // The bounds pass limited to nodes whose cell overlaps (min, max); null
    // boxes mean the whole tree. Advances the geometry stamp of every leaf
    // it recomputes.
    void RecalculateOctreePolyBoundsRecurse(OctreeNode* node, const float* min, const float* max);
    // Drops the node's display list and displacement-valid bit and advances
    // its geometry stamp; with `recursive` the same for all its descendants.
    void InvalidateOctreeNodeDisplay(OctreeNode* node, bool recursive);
    // Builds the octree when missing, then invalidates the display of the
    // leaf holding the polygon (nothing for a polygon in no leaf).
    void InvalidateOctreeNodeDisplayFromPolygon(int polygon);
    // Clears boundsInitialised on every node.
    void ClearOctreeFlags();

    // ---- Owner ---------------------------------------------------------------

    // The editable mesh this mesh belongs to (itself, or the source of a
    // subdivision level). The template takes the complete mesh type, which
    // converts to both views; the two-argument form names them separately
    // (both views of the same mesh, or null).
    template <class Mesh>
    void SetOwnerMesh(Mesh* mesh)
    {
        SetOwnerMesh(mesh, mesh);
    }
    void SetOwnerMesh(std::nullptr_t) { SetOwnerMesh(nullptr, nullptr); }
    void SetOwnerMesh(TVX_Mesh* mesh, TVX_MeshRoot* meshAsRoot)
    {
        ownerMesh = mesh;
        ownerRoot = meshAsRoot;
    }

    // ---- Symmetry maps -------------------------------------------------------

    // With `none`: activeSymmetry 0 and no active maps. Otherwise with
    // `direction` activeSymmetry 1 and the negative-side maps active (the
    // positive-side ones their inverses); without it activeSymmetry 2 and the
    // positive-side maps active.
    void SetActiveSymmetryMap(bool direction, bool none);
    // Uses `lender`'s maps (a subdivision level borrowing its source's); they
    // are never resized or freed through this mesh. A later resize of this
    // mesh gives it maps of its own again.
    void BorrowSymmetryMaps(const TVX_MeshRoot& lender);
    // The maps' arrays; null in lean-and-mean mode.
    int32_t* GetPositiveVertexMap() const;
    int32_t* GetNegativeVertexMap() const;
    int32_t* GetPositivePolygonMap() const;
    int32_t* GetNegativePolygonMap() const;

    // ---- Flag channels ---------------------------------------------------------
    //
    // A pass calls StartUsingCFlags(channel) and then flags and tests
    // elements: a mark counts only when it equals the channel's current
    // stamp, so no array is cleared between passes (only when the stamp wraps
    // after 255 passes). A channel must be started after every resize.
    // Channels outside 0..3 and elements outside the mesh are ignored (tests
    // answer false).

    // Allocates zeroed marks when missing, then advances the stamp (255 wraps
    // to 1 and clears both mark arrays).
    void StartUsingCFlags(int channel);
    void CFlag_FlagVertex(int channel, int vertex);
    void CFlag_FlagPolygon(int channel, int polygon);
    bool CFlag_TestVertex(int channel, int vertex) const;
    bool CFlag_TestPolygon(int channel, int polygon) const;

    // ---- Unused module facilities --------------------------------------------

    // For every fan triangle adds the sum of its three resolved corner
    // positions to each corner's entry of `sums` and 1 to its `counts`; then
    // each vertex with a count above 1 gets sum / count, others their resolved
    // position. Both maps are sized to the vertex count.
    static void TestSmoothing(TVX_MeshRoot* mesh, TVX_VertexMap3D& sums, TVX_VertexMap1D& counts);
    // The largest |cosine| (clamped to 0..1) of the angle at corner 0 over the
    // polygon's fan triangles; 1 as soon as a triangle has an edge shorter
    // than 1e-30; 0 for a polygon without triangles.
    static float GetMaxThinnessForPolygon(TVX_MeshRoot* mesh, int polygon);

    // ---- Data ------------------------------------------------------------------

    TVX_VertexMap1D resolvedVertexSelection;  // per vertex: selection weight after resolving (0..1)
    TVX_VertexMap3D baseVertices;             // per vertex: rest position; the octree is built on these
    TVX_VertexMap3D resolvedVertices;         // per vertex: position with morphs applied; normals use these
    TVX_VertexMap2D textureVertices;          // per texture vertex: (u, v)
    TVX_VertexMap3D vertexNormals;            // per vertex: unit normal
    TVX_VertexMap3D polygonNormals;           // per polygon: unit normal
    TVX_VertexMap3D originalVertexNormals;    // saved copy of vertexNormals
    TVX_VertexMap3D displacementDeltas;       // per vertex: preview displacement offset
    TVX_VertexMap3D workingDisplacements;     // per vertex: the deformers' working displacement
    TVX_VertexMap3D allDeformationsMinusCurrent;  // per vertex: sum of the active morphs but the current
    TVX_VertexMap3D splitNormals;             // split normals; entries 0..vertexCount-1 belong to the vertices
    int32_t polygonCount = 0;                 // number of polygons
    int32_t vertexNormalCount = 0;            // vertex normals the mesh was created with
    TVX_Mesh* ownerMesh = nullptr;            // not owned: the editable mesh this mesh belongs to
    bool leanAndMean = false;                 // no symmetry maps are kept
    float maxDisplacement = 0.0f;             // largest possible preview displacement
    std::vector<int32_t> polygonLeaf;         // per polygon: index in leafNodes of its leaf, -1 for none
    bool borrowedSymmetryMaps = false;        // symmetryMaps belong to another mesh
    std::shared_ptr<TVX_SymmetryMaps> symmetryMaps;  // null in lean-and-mean mode
    int32_t* activeVertexMap = nullptr;       // not owned: the direction in use
    int32_t* activeInverseVertexMap = nullptr;
    int32_t* activePolygonMap = nullptr;
    int32_t* activeInversePolygonMap = nullptr;
    int32_t activeSymmetry = 0;               // 0 none, 1 negative-side maps active, 2 positive-side
    int32_t SymmetryAxis = 0;                 // axis 0, 1 or 2 of the symmetry plane
    float SymmetryOffset = 0.0f;              // position of the plane on that axis
    float SymmetryPrecision = 0.0f;           // precision setting of the symmetry calculation
    bool SymmetryPreSmooth = true;
    bool visibleLookupsValid = false;         // the two arrays below are up to date
    // Blocks of KZMalloc. resize() leaves new entries unset.
    TKZMLargeVector<int32_t> visibleVertices;  // vertices of visible polygons, reordered by the octree
    TKZMLargeVector<int32_t> visiblePolygons;  // visible polygons, reordered by the octree
    int32_t maxOctreeDepth = 2;               // depth the octree is subdivided to
    std::unique_ptr<OctreeNode> octree;       // the root, or null
    std::vector<OctreeNode*> leafNodes;       // not owned: the leaves in depth-first order
    float invalidRegionMin[3] = {};           // object-space box whose preview displacement is out of date
    float invalidRegionMax[3] = {};
    float boundsDiagonal = 0.0f;              // diagonal of the base-vertex bounding box
    float boundsMin[3] = {};                  // base-vertex bounding box, filled by the polygon mesh
    float boundsMax[3] = {};
    float boundsMinCopy[3] = {};
    float boundsMaxCopy[3] = {};
    float worldBoundsMin[3] = {};             // the box moved by the object's matrix
    float worldBoundsMax[3] = {};
    int32_t flagStamps[TVX_CFlag_ChannelCount] = {};  // current stamp of each channel
    std::vector<uint8_t> vertexFlagMarks[TVX_CFlag_ChannelCount];   // one byte per vertex, or empty
    std::vector<uint8_t> polygonFlagMarks[TVX_CFlag_ChannelCount];  // one byte per polygon, or empty

    // The vertex-to-polygons table: the polygons of vertex v are
    // vertexPolygonItems[vertexPolygonStart[v] .. vertexPolygonStart[v + 1]),
    // in ascending order, a polygon once per corner at v; the same entry of
    // vertexPolygonCorners is that corner.
    TKZMLargeVector<int64_t> vertexPolygonStart;  // vertex count + 1 entries (64-bit: corners may pass 2^31)
    TKZMLargeVector<int32_t> vertexPolygonItems;
    TKZMLargeVector<int16_t> vertexPolygonCorners;

protected:
    BuildCounts buildCounts;
    // The vertex normal of `vertex` (see RecalculateVertexNormal) into
    // `normal`, from the polygon normals and the vertex-to-polygons table as
    // they are, and the sum before normalising into `sum` when given; for
    // passes of derived meshes that walk the table anyway.
    void ComputeVertexNormal(int vertex, float* normal, float* sum = nullptr) const;
    // The owner mesh is another mesh (a subdivision level's source).
    bool BelongsToAnotherMesh() const { return ownerRoot && ownerRoot != this; }
    // Frees the flag marks of every channel and sets the stamps to 0.
    void FreeFlagChannels();
    // Gives the mesh maps of its own (after borrowing) sized to the counts.
    TVX_SymmetryMaps& OwnSymmetryMaps();
    void ClearActiveSymmetryMaps();
    // Resizes two of the maps to n entries (lean-and-mean: frees them).
    using SymmetryMapMember = TKZMLargeVector<int32_t> TVX_SymmetryMaps::*;
    void ResizeSymmetryPair(SymmetryMapMember first, SymmetryMapMember second, int n);

private:
    // `seen`: scratch of the calling thread.
    void RecomputeLeafBounds(OctreeNode* leaf, std::vector<int32_t>& seen);
    // The bounds pass over leaves with vertices, then their ancestors.
    // `leafOfVertex`: each vertex's index in `leaves` (-1 for none), or null
    // to find them. `lowestLeaf`: null, or per polygon; entries of -2 become
    // the lowest leaf index among the polygon's corners (-1 for none), and
    // then `leafOfVertex` must be given.
    void RecalculateLeafBounds(const std::vector<OctreeNode*>& leaves, const int32_t* leafOfVertex,
                               int32_t* lowestLeaf);
    void MergeLeafBoundsIntoAncestors(OctreeNode* leaf);
    void ValidateDisplacementDeltas(OctreeNode* node, TVX_DisplacementPass& pass);
    // Gives the octree a build number of its own (OctreeBuildNumber).
    void StampOctreeBuildNumber();

    TVX_MeshRoot* ownerRoot = nullptr;  // ownerMesh seen as a root; not owned
    bool vertexPolygonsValid = false;   // the table matches the counts below
    int32_t vertexPolygonsVertexCount = 0;
    int32_t vertexPolygonsPolygonCount = 0;
    uint64_t vertexPolygonsBuild = 0;   // see VertexPolygonsBuild
    uint64_t octreeBuild = 0;           // see OctreeBuildNumber
};

// A polygon's corners (vGetPolyVertices) in one virtual call: into a buffer
// for the polygons of a figure, into a list of its own for one of more
// corners (up to 999 in a file). A reader serves one thread.
class TVX_PolygonCorners {
public:
    explicit TVX_PolygonCorners(const TVX_MeshRoot& mesh) : mesh(mesh) {}
    // The corners of `polygon`, valid until the next call; `corners` gets
    // their count (vGetPolyN).
    const int32_t* Of(int polygon, int& corners)
    {
        corners = mesh.vGetPolyVertices(polygon, buffer, kBuffer);
        if (corners <= kBuffer) return buffer;
        more.resize(static_cast<size_t>(corners));
        mesh.vGetPolyVertices(polygon, more.data(), corners);
        return more.data();
    }

private:
    static constexpr int kBuffer = 64;
    const TVX_MeshRoot& mesh;
    int32_t buffer[kBuffer];
    std::vector<int32_t> more;
};

// Work counters of the last displacement validation.
extern int32_t TotalValidatedNodes;
extern int32_t TotalValidatedVertices;

// Bilinear sample of the first byte of a pixel: x and y move by -0.5 and are
// clamped into the picture; the four neighbours are weighted by the
// fractional parts; the result is truncated. `bytesPerPixel` (1 to 4) is the
// pixel stride; rows of `width` pixels follow one another. Never reads
// outside the picture; an empty picture (or null pixels) gives 0.
void GetRawdisplacementPixelFromGreyscaleRGBMap(unsigned char& out, const unsigned char* pixels, int width,
                                                int height, float x, float y, int bytesPerPixel = 3);
