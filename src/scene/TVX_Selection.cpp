/*
 * Holds one selection's weights either as a flat float array or as sparse index and weight
 * records, and moves them between memory, the pager and a text block. Methods that read or change
 * weights first page the arrays in through MakeResident, and the random-access ones then turn
 * records into the flat array with Expand. Iteration is the exception: it walks whichever form is
 * present. The counts and the compressed flag stay in memory while the arrays are paged out, so
 * they must keep describing the stored arrays. Loading depends on key order, because vcount resets
 * what the later keys fill in.
 */
#include "scene/TVX_Selection.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "core/KZMErrors.h"
#include "core/memory/KZMMemory.h"
#include "core/KZMString.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "core/TVX_Text_IO.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Paging.h"
#include "scene/TVX_RecordArray.h"

// Weights and records are saved as raw memory and copied back without byte swapping here, so the
// host byte order is part of the file format.
static_assert(std::endian::native == std::endian::little);

namespace selection_detail {

constexpr size_t kRecordBytes = sizeof(TVX_SelectionValue);

// A new block of n zero weights; null for n = 0.
float* NewWeights(int n)
{
    if (n <= 0) return nullptr;
    auto* fresh = static_cast<float*>(KZMalloc(static_cast<size_t>(n) * sizeof(float)));
    if (!fresh) throw std::bad_alloc();
    // Zero bytes read as 0.0f, so a plain memory fill is enough to make every weight unselected.
    memset_Multithread(fresh, 0, static_cast<size_t>(n) * sizeof(float));
    return fresh;
}

}  // namespace selection_detail

void HANDLE_SELECTION_NOT_IN_USE_WHEN_IT_SHOULD_BE(TVX_Selection* selection, const char* where)
{
    if (!selection) return;
    // The retrieve call returns no status, so the pager IDs are tested afterwards to find out
    // whether the data came back.
    selection->RetrieveFromVirtualMemory(where);
    if (!selection->IsInMainMemory())
        KZMThrowException("Error retreiving selection data in %s", where ? where : "");
}

TVX_Selection::TVX_Selection(int count, uint32_t ownerMeshID) : ownerMeshID(ownerMeshID)
{
    SetName("New Selection");
    SetSize(count);
}

TVX_Selection::~TVX_Selection()
{
    // Paged data is dropped by its ID without bringing it back first; the two frees below release
    // whatever is still resident.
    if (recordsPagerID != 0) KZMVirtualMemory_Delete(recordsPagerID);
    if (weightsPagerID != 0) KZMVirtualMemory_Delete(weightsPagerID);
    FreeRecords();
    FreeWeights();
}

void TVX_Selection::MakeResident(const char* where)
{
    if (!IsInMainMemory()) HANDLE_SELECTION_NOT_IN_USE_WHEN_IT_SHOULD_BE(this, where);
}

void TVX_Selection::FreeRecords()
{
    KZMfree(records);
    // Iteration tests this pointer to choose its form, so it must be null once the block is gone.
    records = nullptr;
}

void TVX_Selection::FreeWeights()
{
    KZMfree(weights);
    weights = nullptr;
}

// Estimates from the counts alone, so a paged set is not brought back. Only the current form
// counts: 1000 expanded elements give 4000 bytes, 50 compressed records give 400.
size_t TVX_Selection::GetApproximateSize() const
{
    return compressed ? static_cast<size_t>(recordCount) * selection_detail::kRecordBytes
                      : static_cast<size_t>(elementCount) * sizeof(float);
}

void TVX_Selection::SetSize(int n)
{
    n = std::max(n, 0);
    MakeResident("TVX_Selection::SetSize()");
    // The old weights go whatever they were: records are dropped, not expanded
    // (a block may declare records it never delivers).
    FreeRecords();
    recordCount = 0;
    compressed = false;
    float* fresh = selection_detail::NewWeights(n);
    FreeWeights();
    weights = fresh;
    elementCount = n;
}

void TVX_Selection::SetVCount(int n)
{
    n = std::max(n, 0);
    // An unchanged count returns before any paging or expansion, so a paged or compressed set
    // stays as it is.
    if (n == elementCount) return;
    const bool wasPaged = !IsInMainMemory();
    MakeResident("TVX_Selection::SetVCount()");
    Expand();
    // The new array is allocated before the old one is freed; if the allocation throws, the old
    // weights and count still match.
    float* fresh = selection_detail::NewWeights(n);
    const int kept = std::min(n, elementCount);
    if (kept > 0 && weights) memcpy_Multithread(fresh, weights, static_cast<size_t>(kept) * sizeof(float));
    FreeWeights();
    weights = fresh;
    elementCount = n;
    // A set that was paged out on entry is paged out again, so resizing many idle sets does not
    // leave them all in memory.
    if (wasPaged) StoreInVirtualMemory("TVX_Selection::SetVCount()");
}

// Starts from zeros and writes each record at its index. With 5 elements and records (1, 0.5) and
// (3, 1.0) the result is 0, 0.5, 0, 1, 0. Indexes outside the set are skipped, and of two records
// with the same index the later one wins. Nothing turns the flat array back into records.
void TVX_Selection::Expand()
{
    MakeResident("TVX_Selection::Expand()");
    if (!compressed) return;
    if (recordCount > 0 && !records) KZMFatalError("Deltas == NULL in TVX_Selection::Expand()");
    float* fresh = selection_detail::NewWeights(elementCount);
    for (int i = 0; i < recordCount; ++i)
        if (records[i].index >= 0 && records[i].index < elementCount) fresh[records[i].index] = records[i].weight;
    FreeWeights();
    weights = fresh;
    FreeRecords();
    recordCount = 0;
    compressed = false;
}

float TVX_Selection::GetVSelect(int i)
{
    if (elementCount < 1) return 0.0f;
    MakeResident("TVX_Selection::GetVSelect()");
    if (compressed) Expand();
    return weights ? weights[i] : 0.0f;
}

// The caller keeps i within 0 to GetVCount() - 1. The weight is stored as given, without the
// clamping that Add applies.
void TVX_Selection::SetVSelect(int i, float weight)
{
    MakeResident("TVX_Selection::SetVSelect()");
    if (compressed) Expand();
    if (weights) weights[i] = weight;
}

// The set keeps ownership of the array. SetSize, or a SetVCount that changes the count, frees it,
// so fetch the pointer again after either.
float* TVX_Selection::GetPointerToExpandedArray()
{
    if (elementCount < 1) return nullptr;
    MakeResident("TVX_Selection::GetPointerToExpandedArray()");
    if (compressed) Expand();
    return weights;
}

void TVX_Selection::Clear()
{
    MakeResident("TVX_Selection::Clear()");
    if (compressed) Expand();
    if (elementCount <= 0) return;
    if (!weights) Expand();
    if (!weights) KZMThrowException("vselect == NULL in TVX_Selection::Clear()");
    memset_Multithread(weights, 0, static_cast<size_t>(elementCount) * sizeof(float));
}

void TVX_Selection::Add(TVX_Selection* other)
{
    if (!other) return;
    MakeResident("TVX_Selection::Add()");
    other->MakeResident("TVX_Selection::Add()");
    if (compressed) Expand();
    // The other set is expanded too, so adding changes its storage form though not its weights.
    if (other->compressed) other->Expand();
    if (elementCount <= 0) return;
    if (!weights || !other->weights) KZMThrowException("vselect == NULL in TVX_Selection::Add()");
    // With unequal counts only the common elements are added. Weights of 0.7 and 0.6 sum to 1.3
    // and are stored as 1.
    const int n = std::min(elementCount, other->elementCount);
    for (int i = 0; i < n; ++i) weights[i] = std::clamp(weights[i] + other->weights[i], 0.0f, 1.0f);
}

void TVX_Selection::Copy(TVX_Selection* source)
{
    if (!source) KZMThrowException("Selection == NULL in TVX_Selection::Copy()");
    MakeResident("TVX_Selection::Copy()");
    source->MakeResident("TVX_Selection::Copy()");
    Expand();
    source->Expand();
    // Remembers which set the weights came from. The element count and selection type of this set
    // are left alone, and elements beyond a shorter source keep their old weights.
    SetSourceID(static_cast<int32_t>(source->GetID()));
    const int n = std::min(elementCount, source->elementCount);
    if (n > 0 && weights && source->weights)
        memcpy_Multithread(weights, source->weights, static_cast<size_t>(n) * sizeof(float));
}

// Starts an iteration without expanding. Compressed sets yield just their records, while expanded
// ones yield every element, zeros included, so callers must not assume that each weight is
// non-zero.
bool TVX_Selection::GetFirstValue(int* index, float* weight)
{
    MakeResident("TVX_Selection::GetFirstValue()");
    if (elementCount <= 0) return false;
    cursor = 0;
    if (compressed && records && recordCount > 0) {
        *index = records[0].index;
        *weight = records[0].weight;
        return true;
    }
    if (!weights) return false;
    *index = 0;
    *weight = weights[0];
    return true;
}

// Relies on GetFirstValue having paged the data in and reset the cursor. The cursor is a record
// number in one form and an element index in the other, so a call that expands the set, such as
// GetVSelect, must not come between two steps.
bool TVX_Selection::GetNextValue(int* index, float* weight)
{
    ++cursor;
    if (compressed && records) {
        if (cursor >= recordCount) return false;
        *index = records[cursor].index;
        *weight = records[cursor].weight;
        return true;
    }
    if (!weights || cursor >= elementCount) return false;
    *index = cursor;
    *weight = weights[cursor];
    return true;
}

bool TVX_Selection::SetCurrentValue(float weight)
{
    if (compressed && records) {
        if (cursor < 0 || cursor >= recordCount) return false;
        records[cursor].weight = weight;
        return true;
    }
    if (!weights || cursor < 0 || cursor >= elementCount) return false;
    weights[cursor] = weight;
    return true;
}

void TVX_Selection::ConvertToPolygonSelection()
{
    TVX_Mesh* mesh = GetThingyFromID<TVX_Mesh>(ownerMeshID);
    if (!mesh) return;
    // The type changes only after the mesh has converted the weights, so during the call it still
    // describes the input. Without an owner mesh neither changes.
    mesh->ConvertSelectedVerticesToPolygons(this);
    selectionType = eSelectionType_Polygons;
}

void TVX_Selection::ConvertToVertexSelection()
{
    TVX_Mesh* mesh = GetThingyFromID<TVX_Mesh>(ownerMeshID);
    if (!mesh) return;
    mesh->ConvertSelectedPolygonsToVertices(this);
    selectionType = eSelectionType_Vertices;
}

// SetVSelect, Clear, Add, Copy and SetCurrentValue do not call this. Code that edits through them
// calls it afterwards to mark the set modified and make UpdateWeldingRequired return true again.
void TVX_Selection::OnChanged()
{
    SetModified(true);
    weldedUpdated = false;
}

// The byte sizes come from the current counts, so both counts must match their arrays at this
// point.
void TVX_Selection::StoreInVirtualMemory(const char*)
{
    TVX_PageOut(records, recordCount, selection_detail::kRecordBytes, recordsPagerID);
    TVX_PageOut(weights, elementCount, sizeof(float), weightsPagerID);
}

void TVX_Selection::RetrieveFromVirtualMemory(const char*)
{
    TVX_PageIn(records, recordsPagerID);
    TVX_PageIn(weights, weightsPagerID);
}

bool TVX_Selection::SaveToStream_Text(FILE* file, bool)
{
    const bool wasPaged = !IsInMainMemory();
    if (wasPaged) RetrieveFromVirtualMemory("TVX_Selection::SaveToStream_Text");
    bool written = false;
    {
        TStartTextFileBlock block("selection", GetName(), file, true);
        if (SaveBasicStuff_Text(file)) {
            // The order of the keys matters to the reader: the type chooses the limit applied to
            // vcount, vcount clears the record count and the compressed flag, and the data is
            // checked against all of them.
            TVX_WriteKeyInt(file, GetParameterNameAfterPointer("SelectionType"), selectionType);
            TVX_WriteKeyInt(file, GetParameterNameAfterPointer("vcount"), elementCount);
            TVX_WriteKeyInt(file, GetParameterNameAfterPointer("DeltaCount"), recordCount);
            TVX_WriteKeyInt(file, "Compressed", compressed ? 1 : 0);
            // The set is written in the form it has, so saving does not expand a compressed set.
            if (compressed)
                SaveBinaryDataToTextFile(file, records,
                                         static_cast<size_t>(recordCount) * selection_detail::kRecordBytes,
                                         GetParameterNameAfterPointer("data"));
            else
                SaveBinaryDataToTextFile(file, weights, static_cast<size_t>(elementCount) * sizeof(float),
                                         GetParameterNameAfterPointer("data"));
            written = true;
        }
    }
    if (wasPaged) StoreInVirtualMemory("TVX_Selection::SaveToStream_Text");
    return written;
}

// Picks the limit by the current selection type. With limits of 100 vertices and 180 polygons, a
// polygon set declaring 150 becomes 180 with a warning; a negative limit accepts the declared
// count.
int TVX_Selection::FittedCount(int count) const
{
    count = std::max(count, 0);
    const int limit = selectionType == eSelectionType_Polygons ? loadPolygonLimit : loadVertexLimit;
    if (limit < 0 || count == limit) return count;
    OS.WarningMessage("The selection %s covers %d elements, its mesh %d; it was fitted to the mesh", GetName(), count,
                      limit);
    return limit;
}

bool TVX_Selection::LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value)
{
    if (!key) return true;
    if (!value) value = "";
    if (KZMstrcmpi(key, "vcount") == 0) {
        SetSize(FittedCount(TVX_TextToInt(value)));
    } else if (KZMstrcmpi(key, "SelectionType") == 0) {
        selectionType = TVX_TextToInt(value) == 1 ? eSelectionType_Polygons : eSelectionType_Vertices;
    } else if (strcmp(key, "DeltaCount") == 0) {
        recordCount = std::max(TVX_TextToInt(value), 0);
    } else if (strcmp(key, "Compressed") == 0) {
        compressed = TVX_TextToInt(value) != 0;
    } else if (KZMstrcmpi(key, "data") == 0) {
        // A second data block replaces the first, which the end of this
        // branch paged out: its arrays come back before anything is written
        // into them or replaces them.
        MakeResident("LoadFromStream_Text_ConsiderCommand");
        int byteCount = 0;
        KZMBytes owned(static_cast<unsigned char*>(LoadBinaryDataArrayFromTextFile(file, byteCount)));
        void* data = owned.get();
        const size_t bytes = static_cast<size_t>(std::max(byteCount, 0));
        // The byte size must match exactly: 3 records need 24 bytes, 3 expanded weights need 12.
        // On a mismatch the arrays are left as they were.
        if (data && compressed && bytes == static_cast<size_t>(recordCount) * selection_detail::kRecordBytes) {
            FreeRecords();
            const int declared = recordCount;
            // If taking the records throws, the count is already 0 and does not promise records
            // that were freed.
            recordCount = 0;  // until the kept records are in place
            int kept = 0;
            records = TVX_TakeRecordsInRange<TVX_SelectionValue, &TVX_SelectionValue::index>(
                data, declared, elementCount, "selection", GetName(), kept);
            recordCount = kept;
        } else if (data && !compressed && bytes == static_cast<size_t>(elementCount) * sizeof(float) && weights) {
            memcpy_Multithread(weights, data, bytes);
        }
        // Pages the set out whether or not the data was accepted, so a loaded set takes no main
        // memory until its first use.
        StoreInVirtualMemory("LoadFromStream_Text_ConsiderCommand");
    }
    return true;
}

bool TVX_Selection::LoadFromStream_Text(FILE* file)
{
    const bool result = TVX_Thingy::LoadFromStream_Text(file);
    // Records that did arrive were paged out, so a null pointer alone does not mean they are
    // missing; the pager ID must be zero as well. Clearing the count keeps a later Expand from
    // stopping with its fatal error.
    if (compressed && recordCount > 0 && !records && recordsPagerID == 0) {
        OS.WarningMessage("The selection %s has no data; it was loaded as an empty selection", GetName());
        recordCount = 0;
    }
    return result;
}
