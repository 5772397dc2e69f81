#pragma once
// TVX_Selection: a stored, named selection of one mesh: one weight per
// vertex (type 0) or per polygon (type 1). The live selection is inside the
// mesh (TVX_Mesh_Selection.cpp); sets are what presets, set files, projects
// and the undo journal keep.
//
// Like a morph, a set holds its weights expanded (one float per element) or
// compressed ((index, weight) records, 8 bytes each); only a block read with
// "Compressed" 1 is compressed, and the first access expands it for good.
// Both arrays go to the pager while the set is not in use.
//
// Text: the "selection" block. Reading checks the block against itself: a
// negative count reads as 0, a "data" array whose size does not match the
// counts is dropped, records naming an element outside the set are dropped,
// and a compressed set whose records are missing at the end of its block
// loads as an empty set with a warning. With an element limit (the mesh a
// set is read into, SetLoadElementLimits) a "vcount" that fits neither the
// vertex nor the polygon count of the mesh is taken as the count of its type,
// with a warning.
//
// Errors: data still paged after a retrieve throws "Error retreiving
// selection data in %s"; allocation failures throw std::bad_alloc.
//
// Threads: GUI thread; Clear and Copy use the worker pool inside.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/TVX_Thingy.h"

enum eSelectionType : int32_t {
    eSelectionType_Vertices = 0,
    eSelectionType_Polygons = 1,
};

// One record of the compressed form, 8 bytes, as in the block's "data" array.
struct TVX_SelectionValue {
    int32_t index;
    float weight;
};
static_assert(sizeof(TVX_SelectionValue) == 8, "the selection block's records are 8 bytes");

class TVX_Selection : public virtual TVX_Thingy {
public:
    // Registered for lookup, named "New Selection", type 0, `count` zero weights.
    TVX_Selection(int count, uint32_t ownerMeshID);
    ~TVX_Selection() override;

    bool IsReadOnly() const override { return false; }
    size_t GetApproximateSize() const override;

    int GetVCount() const { return elementCount; }
    eSelectionType GetSelectionType() const { return selectionType; }
    void SetSelectionType(eSelectionType type) { selectionType = type; }
    // Expands, then `n` zero weights in place of the old ones.
    void SetSize(int n);
    // Keeps the first min(old, n) weights, zeros after them.
    void SetVCount(int n);

    bool IsCompressed() const { return compressed; }
    int GetRecordCount() const { return recordCount; }
    void Compress() {}
    void Expand();
    // 0 for an empty set; otherwise weight i (expanding first). No bounds check.
    float GetVSelect(int i);
    void SetVSelect(int i, float weight);
    // Null for an empty set.
    float* GetPointerToExpandedArray();
    void Clear();
    // weight = clamp(weight + other's, 0, 1); equal counts expected.
    void Add(TVX_Selection* other);
    // This set's weights become the source's (equal counts expected; the
    // caller sizes first); throws for a null source.
    void Copy(TVX_Selection* source);
    bool GetFirstValue(int* index, float* weight);
    bool GetNextValue(int* index, float* weight);
    // Writes at the iteration cursor; false without an array.
    bool SetCurrentValue(float weight);
    // Through the owner mesh (nothing without one).
    void ConvertToPolygonSelection();
    void ConvertToVertexSelection();

    void OnChanged();
    void OnUpdateWelded() { weldedUpdated = true; }
    bool UpdateWeldingRequired() const { return !weldedUpdated; }

    void StoreInVirtualMemory(const char* where);
    void RetrieveFromVirtualMemory(const char* where);
    void NotInUse(const char* where) { StoreInVirtualMemory(where); }
    void IsInUse(const char* where) { RetrieveFromVirtualMemory(where); }
    bool IsInMainMemory() const { return recordsPagerID == 0 && weightsPagerID == 0; }

    bool SaveToStream_Text(FILE* file, bool flag) override;
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value) override;
    bool LoadFromStream_Text(FILE* file) override;
    // The mesh's vertex and polygon counts a block's count must match (-1: any).
    void SetLoadElementLimits(int vertices, int polygons)
    {
        loadVertexLimit = vertices;
        loadPolygonLimit = polygons;
    }

    uint32_t GetOwnerMeshID() const { return ownerMeshID; }
    void SetOwnerMeshID(uint32_t id) { ownerMeshID = id; }

private:
    friend void HANDLE_SELECTION_NOT_IN_USE_WHEN_IT_SHOULD_BE(TVX_Selection* selection, const char* where);
    void MakeResident(const char* where);
    void FreeRecords();
    void FreeWeights();
    // A count from a block, fitted to the limits of its type.
    int FittedCount(int count) const;

    bool compressed = false;
    int32_t cursor = 0;                 // position of GetFirstValue / GetNextValue
    unsigned recordsPagerID = 0;        // non-zero while the records are paged out
    unsigned weightsPagerID = 0;        // non-zero while the weights are paged out
    bool weldedUpdated = false;
    eSelectionType selectionType = eSelectionType_Vertices;
    uint32_t ownerMeshID = 0;           // the TVX_Mesh it belongs to; 0 until known
    float* weights = nullptr;           // elementCount floats (KZMalloc), owned
    TVX_SelectionValue* records = nullptr;  // recordCount records (KZMalloc), owned
    int32_t elementCount = 0;
    int32_t recordCount = 0;
    int32_t loadVertexLimit = -1;
    int32_t loadPolygonLimit = -1;
};

// Brings the set's data back; throws "Error retreiving selection data in %s"
// when it is still paged afterwards.
void HANDLE_SELECTION_NOT_IN_USE_WHEN_IT_SHOULD_BE(TVX_Selection* selection, const char* where);
