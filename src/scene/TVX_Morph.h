#pragma once
// TVX_Morph: one named set of per-vertex displacements ("deltas") of one
// mesh. The resolved shape of a mesh is its base vertices plus every morph's
// deltas times the morph's strength (TVX_Mesh_Morphs.cpp).
//
// Two forms hold the deltas: expanded, one triple per vertex in a vertex map,
// or compressed, a list of (vertex, dx, dy, dz) records of the vertices that
// move (as character files deliver them). At most one form holds data. Every
// write access expands a morph for good; only InitializeCompressed and a
// block read with "Compressed" 1 make one compressed.
//
// Paging: both arrays can be handed to the pager while the morph is not in
// use (NotInUse) and come back on IsInUse; every accessor that finds data
// paged brings it back first (GetPointerToExpandedArray, GetNextDelta, Add
// and Subtract expect resident data: callers bracket their use).
//
// Text: the "morph" block (SaveToStream_Text). Reading checks the block
// against itself: a negative count reads as 0; a "data" array whose size
// does not match the counts is dropped; compressed records naming a vertex
// outside the morph are dropped; a compressed morph whose records are
// missing at the end of its block loads as an empty morph with a warning.
// With a vertex limit (the mesh the morph is read into, SetLoadVertexLimit)
// a "vcount" other than the limit is taken as the limit, with a warning, so
// a morph never covers more or fewer vertices than its mesh.
//
// Errors: data still paged after a retrieve throws "Error retreiving morph
// data in %s"; allocation failures throw std::bad_alloc.
//
// Threads: GUI thread. Clear, Expand, Copy and Add use the worker pool
// inside and return when it is done.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/TVX_Thingy.h"
#include "mesh/TVX_VertexMap.h"

// One record of the compressed form: 16 bytes, the same in memory and in the
// block's "data" array (little-endian).
struct TVX_MorphDelta {
    int32_t vertex;
    float delta[3];
};
static_assert(sizeof(TVX_MorphDelta) == 16, "the morph block's records are 16 bytes");

class TVX_Morph : public virtual TVX_Thingy {
public:
    // Registered for lookup; strength 1, range 0 to 1, expanded with `vertexCount` zero deltas.
    TVX_Morph(int vertexCount, uint32_t ownerMeshID);
    // The same, compressed with room for `deltaCount` records (as
    // InitializeCompressed) and no expanded form ever made, so a sparse morph
    // of a large mesh (a character's channel) costs only its records. The
    // caller owns it.
    static TVX_Morph* NewCompressed(int vertexCount, uint32_t ownerMeshID, int deltaCount,
                                    bool clearRecords = true);
    // Discards paged copies and frees both forms.
    ~TVX_Morph() override;

    // ---- Size ----
    int GetVCount() const { return vertexCount; }
    // Expands, keeps the first min(old, n) deltas, zero deltas for new vertices.
    void SetVCount(int n);
    // Expands and zeroes every delta.
    void Clear();
    // Delta count x 16 when compressed, vertex count x 12 otherwise.
    size_t GetApproximateSize() const override;

    // ---- Forms ----
    bool IsCompressed() const { return compressed; }
    int GetDeltaCount() const { return deltaCount; }
    // Records into deltas (later records of one vertex win; records naming
    // no vertex of the morph are skipped), the records freed.
    void Expand();
    // Ends an editing phase: never converts; an expanded morph's delta count becomes 0.
    void Compress();
    // Empties the expanded form and makes room for `count` records (filled by
    // the caller through GetDelta; their vertices must lie in 0..vertex count - 1).
    // The records are zero unless `clearRecords` is false: then they hold
    // whatever the memory held until the caller writes every one of them
    // (before anything else reads the morph), perhaps on another thread.
    void InitializeCompressed(int count, bool clearRecords = true);
    // Keeps the first `count` records (negative counts as 0; 0 frees them).
    void TruncateDeltaCount(int count);
    // The i-th record (no bounds check), or null without records.
    TVX_MorphDelta* GetDelta(int i);
    TVX_MorphDelta* BeginDeltas();
    TVX_MorphDelta* EndDeltas();

    // ---- Access ----
    // The delta triple of vertex i of the expanded form (expanding first).
    float* GetVertex(int i);
    const float* GetVertexC(int i) { return GetVertex(i); }
    TVX_VertexMap3D& GetVertexMap();
    // Null for a vertex count below 1; throws while paged out.
    float* GetPointerToExpandedArray();
    // The deltas without expanding: the records in stored order when
    // compressed with records, else every vertex. False when there is none (more).
    bool GetFirstDelta(int* vertex, float** delta);
    bool GetNextDelta(int* vertex, float** delta);
    // visit(vertex, delta) for every delta GetFirstDelta and GetNextDelta give,
    // in their order, without their cursor: morphs may be read so side by side
    // on several threads. The morph must be in memory (IsInUse).
    template <class Visit>
    void ForEachDelta(Visit&& visit) const
    {
        if (vertexCount <= 0) return;
        if (compressed && deltas && deltaCount > 0) {
            for (int i = 0; i < deltaCount; ++i) visit(deltas[i].vertex, deltas[i].delta);
            return;
        }
        if (vertices.count <= 0 || !vertices.data) return;
        visit(0, vertices.data);
        // GetNextDelta goes on through the records' count when there are records.
        if (compressed && deltas) return;
        for (int v = 1; v < vertexCount && v < vertices.count; ++v) visit(v, vertices.data + static_cast<size_t>(v) * 3);
    }

    // ---- Arithmetic (both morphs resident) ----
    // this += m per vertex; different vertex counts: a debug message and nothing.
    void Add(TVX_Morph* m);
    void Subtract(TVX_Morph* m);
    // An expanded copy of `source` with its vertex count; its id becomes the source id.
    void Copy(TVX_Morph* source);

    // ---- Change tracking ----
    void OnChanged();
    void OnUpdateWelded() { weldedUpdated = true; }
    bool UpdateWeldingRequired() const { return !weldedUpdated; }

    // ---- Paging (`where` labels debug output) ----
    void StoreInVirtualMemory(const char* where);
    void RetrieveFromVirtualMemory(const char* where);
    void NotInUse(const char* where) { StoreInVirtualMemory(where); }
    void IsInUse(const char* where) { RetrieveFromVirtualMemory(where); }
    bool IsInMainMemory() const { return deltasPagerID == 0 && vertices.pagerID == 0; }

    // ---- Text ----
    bool SaveToStream_Text(FILE* file, bool flag) override;
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value) override;
    // The block reader, then the repair of a compressed morph without records.
    bool LoadFromStream_Text(FILE* file) override;
    // The vertex count a block must declare (the mesh it is read into); -1 for any.
    void SetLoadVertexLimit(int limit) { loadVertexLimit = limit; }

    uint32_t GetOwnerMeshID() const { return ownerMeshID; }
    void SetOwnerMeshID(uint32_t id) { ownerMeshID = id; }

    float strength = 1.0f;     // factor of the deltas in the resolved shape
    float minStrength = 0.0f;  // range of the interface's strength control
    float maxStrength = 1.0f;

private:
    friend void HANDLE_MORPH_NOT_IN_USE_WHEN_IT_SHOULD_BE(TVX_Morph* morph, const char* where);
    bool IsPaged() const { return !IsInMainMemory(); }
    // Brings paged data back (throwing when it stays paged).
    void MakeResident(const char* where);
    void FreeDeltas();
    void AddScaled(TVX_Morph* m, float sign, const char* name);

    TVX_MorphDelta* deltas = nullptr;  // compressed records (KZMalloc), owned; null when absent
    TVX_VertexMap3D vertices;          // expanded deltas, with their own paging id
    unsigned deltasPagerID = 0;        // non-zero while the records are held by the pager
    bool weldedUpdated = false;        // the welded copies were refreshed since the last change
    uint32_t ownerMeshID = 0;          // the TVX_Mesh the morph belongs to; 0 until known
    bool compressed = false;
    int32_t vertexCount = 0;           // mesh vertices the morph covers
    int32_t deltaCount = 0;            // records of the compressed form
    int32_t cursor = 0;                // position of GetFirstDelta / GetNextDelta
    int32_t loadVertexLimit = -1;      // see SetLoadVertexLimit
};

// Brings the morph's data back; throws "Error retreiving morph data in %s"
// when it is still paged afterwards.
void HANDLE_MORPH_NOT_IN_USE_WHEN_IT_SHOULD_BE(TVX_Morph* morph, const char* where);
