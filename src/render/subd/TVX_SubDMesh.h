#pragma once
// TVX_SubDMesh: one subdivision level of an editable mesh (TVX_Mesh). Level 0
// turns the mesh's polygons into quads (a triangle is a quad whose last two
// corners hold the same vertex); every further level splits the quads of the
// level below at the edges a controller (TVX_SubDController) chooses, by
// edge midpoints and a face centre. The renderer, Quick Render and the tools
// see a level as any other TVX_MeshRoot: it answers the corner accessors from
// its quads and forwards the per-polygon attributes (material, hidden,
// locked, display groups, maps) to the polygon of the editable mesh it came
// from, its base polygon.
//
// Vertex numbering: a level keeps every vertex of the level below at the same
// index and appends its new ones, in the order in which they are made
// (polygon by polygon: the midpoints of its split edges in corner order, an
// edge's midpoint made by the first polygon that splits it, then its face
// centre). So a higher level's per-vertex arrays hold every lower level's
// vertex in place, and the lower levels can borrow the highest level's
// arrays. Texture vertices are numbered the same way, a texture midpoint
// shared by every split edge with the same pair of texture vertices.
//
// Parent table: 4 integers per vertex, also the pointer property
// "VertexParentLookup": a vertex taken over from below lists itself four
// times, a midpoint (end a, end b, v, v), a face centre its polygon's corners
// (v fourth for a triangle). A list ends at the first entry equal to v.
//
// Errors: a level that cannot get its memory is not built: Subdivide and
// CreateFromMesh warn ("Not enough memory ...") and return false.
//
// Threads: built on the GUI thread (the passes use the worker pool inside);
// readers as for any mesh root.

#include <cstdint>
#include <cstring>
#include <new>

#include "core/memory/KZMMemory.h"
#include "mesh/TVX_MeshRoot.h"

class TVX_SubDController;

// One polygon of a level: the vertices of corners 0 to 3, then the base
// polygon's index in the editable mesh. A triangle repeats corner 2 as 3.
struct SubDQuad {
    int32_t v[4];
    int32_t basePolygon;
};
// The texture vertices of the four corners, with the same repetition.
struct SubDQuadUVs {
    int32_t vt[4];
};

// The record of one midpoint table entry: the midpoint, the two end indices
// (lower first) and the index of the element made for it.
struct TKZMSubdivideNewVertexB {
    float position[3];
    int32_t lower;
    int32_t higher;
    int32_t index;
    uint8_t flag;
};

// A plain array of plain records in one KZMalloc block (so the allocator's
// failure reaches it, and tests can force one): Resize keeps the leading
// records and throws std::bad_alloc, leaving the array as it was, when the
// block cannot be had.
template <class T>
class TVX_SubDArray {
public:
    TVX_SubDArray() = default;
    ~TVX_SubDArray() { KZMfree(items); }
    TVX_SubDArray(const TVX_SubDArray&) = delete;
    TVX_SubDArray& operator=(const TVX_SubDArray&) = delete;

    void Resize(int64_t n)
    {
        if (n < 0) n = 0;
        if (n == count) return;
        if (n == 0) return Free();
        auto* block = static_cast<T*>(KZMalloc(static_cast<unsigned long>(n) * sizeof(T)));
        if (!block) throw std::bad_alloc();
        if (items) std::memcpy(block, items, static_cast<size_t>(std::min(n, count)) * sizeof(T));
        KZMfree(items);
        items = block;
        count = n;
    }
    void Free()
    {
        KZMfree(items);
        items = nullptr;
        count = 0;
    }
    T* Data() { return items; }
    const T* Data() const { return items; }
    T& operator[](int64_t i) { return items[i]; }
    const T& operator[](int64_t i) const { return items[i]; }
    int64_t Count() const { return count; }

private:
    T* items = nullptr;
    int64_t count = 0;
};

class TVX_SubDMesh : public TVX_MeshRoot {
public:
    static constexpr const char* kParentProperty = "VertexParentLookup";

    // An empty level: no arrays, counters 0, level 0, arrays not borrowed.
    TVX_SubDMesh();
    // Frees the quads, texture corners, marks, parent table and (unless
    // borrowed) the interpolated positions, then the mesh root's arrays.
    ~TVX_SubDMesh() override;

    // Level 0 from an editable mesh: its selected polygons when some are
    // selected, else all; its vertex numbering; its resolved positions. A
    // mesh without texture vertices gives one texture vertex (0, 0). False
    // (with a warning) when memory ran out.
    bool CreateFromMesh(TVX_Mesh* mesh);
    // This level from the level below under `controller`. False when the
    // polygon bound (4 per polygon with a split edge, 1 per other) exceeds
    // `polygonLimit`, when no edge is split, or (with a warning) when memory
    // ran out; the controller's OnFinishIteration has then been called.
    bool Subdivide(TVX_SubDMesh* previous, int polygonLimit, TVX_SubDController& controller);
    // One pass of face-centre averaging: each vertex's base position becomes
    // the mean, over its corner entries (a triangle's repeated corner twice),
    // of the sum of its quad's four corner positions divided by 4.
    void SmoothVertices();
    // The owner mesh, its bounding box and derived bounds; the whole level
    // invalidated.
    void InitializeFromSource(TVX_Mesh* mesh);
    // Carries a per-vertex array of `mesh` (3 floats per vertex of the mesh,
    // whatever `components` says) up to level `level`: copies the mesh's
    // vertex count x 3 floats from `source` to `destination` (room for the
    // level's vertex count x 3), then for each level from startLevel + 1 up to
    // `level` averages every vertex's parents. Stops quietly at a missing
    // level or one without parent table; nothing when `mesh` has no level
    // `level`. Uses the worker pool.
    static void Interpolate_VArray_From_Base(TVX_Mesh* mesh, int level, const float* source, float* destination,
                                             int components, int startLevel);

    // ---- The mesh root's operations ----
    TKZMMaterialMapSource* GetCurrentChannelMapFromPolygon(TVX_Viewport* viewport, int polygon) override;
    TKZMMaterialMapSource* GetColorMapFromPolygon(TVX_Viewport* viewport, int polygon) override;
    uint32_t GetPolyLayerFlags(int polygon) const override;
    bool TestPolyLayerFlag(int polygon, uint32_t flag) const override;
    TVX_VertexMap3D* GetCurrentDeltas() override { return nullptr; }
    // Normals from the resolved positions: a quad's normal is
    // (b - a) x (c - a) + (c - a) x (d - a) (the second term only when corner
    // 3 differs from corner 2), normalised; a vertex normal the normalised
    // sum over its corner entries (a triangle's repeated corner twice).
    void RecalculatePolyNormal(int polygon) override;
    void RecalculateNormals(bool ignored) override;
    // The owner's vertex normals carried up to this level, normalised.
    void SetOriginalVertexNormals() override;
    int vGetPolyV(int polygon, int corner) const override { return quads[polygon].v[corner]; }
    int vGetPolyVT(int polygon, int corner) const override
    {
        return quadUVs.Count() ? quadUVs[polygon].vt[corner] : -1;
    }
    int vGetPolyVN(int polygon, int corner) const override { return quads[polygon].v[corner]; }
    int vGetDiscontinuousPolyVN(int polygon, int corner) const override { return quads[polygon].v[corner]; }
    int vGetPolyM(int polygon) const override { return GetPolyM(polygon); }
    int GetPolyM(int polygon) const;
    int vGetPolyN(int polygon) const override { return quads[polygon].v[2] == quads[polygon].v[3] ? 3 : 4; }
    int vGetPolyVertices(int polygon, int32_t* vertices, int capacity) const override;
    bool IsPolyHidden(int polygon) const override;
    bool IsPolyLocked(int polygon) const override;
    bool IsPolyLockedOrHidden(int polygon) const override;
    void SetCustomPFlagToTrue(int polygon) override { customMarks[polygon] = 1; }
    void SetCustomPFlagToFalse(int polygon) override { customMarks[polygon] = 0; }
    bool GetCustomPFlag(int polygon) const override { return customMarks[polygon] != 0; }
    // With `all` every polygon and vertex in index order; otherwise the
    // polygons that are not hidden and the vertices they use, in order of
    // first use.
    void BuildVisiblePolygons(bool all) override;
    int GetOwnerIP(int polygon) const override { return quads[polygon].basePolygon; }
    // The mesh root's build, resolved = base positions, visible lookups,
    // normals, vertex-to-polygons table and octree.
    void AfterRawBuild() override;
    // Also the quads, texture corners (with texture vertices) and custom
    // marks; the octree depth becomes the ideal one.
    void SetPolygonCount(int n) override;

    // ---- Level data ----
    int GetLevel() const { return level; }
    const SubDQuad* GetQuads() const { return quads.Data(); }
    const SubDQuadUVs* GetQuadUVs() const { return quadUVs.Count() ? quadUVs.Data() : nullptr; }
    // 4 per vertex; null before the level is built.
    const int32_t* GetParentTable() const { return parents.Count() ? parents.Data() : nullptr; }
    // The interpolated positions (3 floats per vertex of the highest level),
    // owned unless borrowed; null when none.
    float* GetInterpolatedPositions() const { return interpolatedPositions; }
    // Takes a new array (a KZMalloc block of `floats` floats), freeing an
    // owned one.
    void SetInterpolatedPositions(float* positions, int64_t floats);
    // Points every array the highest level keeps for all (base and resolved
    // positions, normals, interpolated positions, symmetry maps) at `top`'s,
    // freeing this level's own. `top` must outlive this level.
    void BorrowArraysFrom(TVX_SubDMesh& top);
    bool AreArraysBorrowed() const { return arraysBorrowed; }
    // Frees what only the highest level needs: base and resolved positions,
    // vertex normals, original vertex normals and the symmetry maps.
    void FreeTopLevelArrays();

    // A level made only to be baked into a plain mesh and then deleted (the
    // Subdivide Object tool): CreateFromMesh and Subdivide then leave out
    // what only drawing and editing a level read (the visible lists,
    // normals and octree, and the resolved positions and vertex-to-polygons
    // table unless Smooth Vertices needs them). Quads, texture corners,
    // positions, texture vertices and parent table are the same as a full
    // level's. Set before building.
    void SetBakeOnly(bool on) { bakeOnly = on; }
    bool IsBakeOnly() const { return bakeOnly; }

    // Counters of the last Subdivide.
    struct BuildCounters {
        int previousPolygons = 0;
        int previousVertices = 0;
        int previousTextureVertices = 0;
        int faceCentres = 0;
        int64_t polygonBound = 0;
        int splitEdges = 0;  // a shared edge counts once for each polygon that splits it
    };
    const BuildCounters& GetBuildCounters() const { return counters; }

private:
    bool BuildLevel(TVX_SubDMesh* previous, TVX_SubDController& controller, const uint8_t* splitMasks);
    void StoreParentTable();

    TVX_SubDArray<SubDQuad> quads;         // one per polygon
    TVX_SubDArray<SubDQuadUVs> quadUVs;    // one per polygon; empty without texture vertices
    TVX_SubDArray<uint8_t> customMarks;    // one per polygon
    TVX_SubDArray<int32_t> parents;        // 4 per vertex
    float* interpolatedPositions = nullptr;  // KZMalloc block, 3 floats per vertex; owned unless borrowed
    int64_t interpolatedFloats = 0;
    bool arraysBorrowed = false;           // positions, normals and interpolated positions are the top level's
    bool bakeOnly = false;                 // see SetBakeOnly
    int level = 0;                         // 0 for the base level, previous + 1 above
    BuildCounters counters;
};
