/*
 * Keeps a morph's displacements either as a full vertex map or as a short record list, and
 * converts, sums, pages and serialises them. Most work funnels through Expand, which replays the
 * records into a zeroed map and drops them; AddScaled then sums into that map, reading a
 * compressed source as it stands. The compressed flag, the two counts, the two arrays and their
 * two pager ids must agree, so each method that changes form updates them together. Reading a text
 * block sets the counts and the flag first, then checks the data array against them and pages the
 * result out.
 */
#include "scene/TVX_Morph.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "core/KZMErrors.h"
#include "core/memory/KZMMemory.h"
#include "core/KZMString.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "core/TVX_Text_IO.h"
#include "mesh/TKZMParallel.h"
#include "scene/TVX_Paging.h"
#include "scene/TVX_RecordArray.h"

// The block's records and triples are the memory layout, little-endian.
static_assert(std::endian::native == std::endian::little);

namespace morph_detail {

// These sizes serve allocation, freeing and the text block's length check alike, so a change to
// the record layout also changes which saved blocks are accepted.
constexpr size_t kRecordBytes = sizeof(TVX_MorphDelta);
constexpr size_t kTripleBytes = 3 * sizeof(float);

}  // namespace morph_detail

// The retrieve itself reports no failure, so success is judged by the pager ids: if either is
// still non-zero afterwards, this throws.
void HANDLE_MORPH_NOT_IN_USE_WHEN_IT_SHOULD_BE(TVX_Morph* morph, const char* where)
{
    if (!morph) return;
    morph->RetrieveFromVirtualMemory(where);
    if (morph->IsPaged()) KZMThrowException("Error retreiving morph data in %s", where ? where : "");
}

TVX_Morph::TVX_Morph(int count, uint32_t ownerMeshID) : ownerMeshID(ownerMeshID)
{
    vertexCount = std::max(count, 0);
    // A fresh map of zeros is a cleared morph; a large one's pages are
    // mapped when first written (a joined dial writes a few rows of a
    // figure).
    vertices.SetSizeOfZeros(vertexCount);
}

// The constructor is given 0 vertices and the real count is set directly afterwards, so no
// full-size map is allocated. The unique_ptr frees the morph if allocating the records throws.
TVX_Morph* TVX_Morph::NewCompressed(int count, uint32_t ownerMeshID, int deltaCount, bool clearRecords)
{
    auto morph = std::make_unique<TVX_Morph>(0, ownerMeshID);
    morph->vertexCount = std::max(count, 0);
    morph->InitializeCompressed(deltaCount, clearRecords);
    return morph.release();
}

TVX_Morph::~TVX_Morph()
{
    // A paged copy is deleted in the pager without being read back, since its contents are no
    // longer needed.
    if (deltasPagerID != 0) KZMVirtualMemory_Delete(deltasPagerID);
    deltasPagerID = 0;
    FreeDeltas();
}

// A resident morph costs only the two id tests, which is why accessors can call this on every use.
void TVX_Morph::MakeResident(const char* where)
{
    if (IsPaged()) HANDLE_MORPH_NOT_IN_USE_WHEN_IT_SHOULD_BE(this, where);
}

// The size handed to KZMfree comes from deltaCount, so callers must free first and change the
// count afterwards. The count is left for them to reset.
void TVX_Morph::FreeDeltas()
{
    KZMfree(deltas, static_cast<unsigned long>(deltaCount) * morph_detail::kRecordBytes);
    deltas = nullptr;
}

// ---- Size ----

void TVX_Morph::SetVCount(int n)
{
    n = std::max(n, 0);
    // An equal count returns before anything is expanded, so a compressed morph keeps its records
    // in that case.
    if (n == vertexCount) return;
    MakeResident("TVX_Morph::SetVCount()");
    // A block may declare records before (or without) delivering them.
    if (compressed && !deltas) deltaCount = 0;
    const bool wasCompressed = compressed;
    Expand();
    // Going from 10 vertices to 4 keeps triples 0 to 3; going from 4 to 10 adds zero triples 4 to
    // 9.
    vertices.SetSize(n, true, true);
    vertexCount = n;
    if (wasCompressed) deltaCount = 0;
}

void TVX_Morph::Clear()
{
    MakeResident("TVX_Morph::Clear()");
    const bool wasCompressed = compressed;
    Expand();
    // An empty morph leaves here, before the null test below, because a map of no vertices need
    // not have an array.
    if (vertexCount == 0) return;
    if (vertices.count != vertexCount) vertices.SetSize(vertexCount, false, false);
    if (!vertices.data) KZMFatalError("vertices == NULL in TVX_Morph::Clear()");
    memset_Multithread(vertices.data, 0, vertices.GetByteSize());
    if (wasCompressed) deltaCount = 0;
}

// Works from the counts alone, so paging does not change the result. With 1000 vertices the map
// takes 12000 bytes, which 750 records also take; compression pays only below three quarters of
// the vertices.
size_t TVX_Morph::GetApproximateSize() const
{
    return compressed ? static_cast<size_t>(deltaCount) * morph_detail::kRecordBytes
                      : static_cast<size_t>(vertexCount) * morph_detail::kTripleBytes;
}

// ---- Forms ----

void TVX_Morph::Expand()
{
    // Residency comes first: paged records would otherwise look like missing ones and end in the
    // fatal error below.
    MakeResident("TVX_Morph::Expand()");
    if (!compressed) return;
    if (deltaCount > 0 && !deltas) KZMFatalError("Deltas == NULL in TVX_Morph::Expand()");
    // A new map comes zeroed from the system, its pages untouched until a
    // delta is written.
    vertices.SetSizeOfZeros(vertexCount);
    for (int i = 0; i < deltaCount; ++i) {
        const TVX_MorphDelta& record = deltas[i];
        // Records come from character files: one naming no vertex is skipped
        // rather than written outside the map.
        if (record.vertex < 0 || record.vertex >= vertexCount) continue;
        // The triple is overwritten, not added to, so the order of the records decides which
        // duplicate remains.
        std::memcpy(vertices.Element(record.vertex), record.delta, morph_detail::kTripleBytes);
    }
    FreeDeltas();
    deltaCount = 0;
    compressed = false;
}

// The count is cleared only for an expanded morph; for a compressed one it describes live records
// and stays.
void TVX_Morph::Compress()
{
    MakeResident("TVX_Morph::Compress()");
    if (!compressed) deltaCount = 0;
}

// Old contents are discarded in both forms, so paged copies are deleted instead of retrieved. A
// count of 0 gives a compressed morph with null records, which reads as no displacement. The
// vertex count is not touched.
void TVX_Morph::InitializeCompressed(int count, bool clearRecords)
{
    count = std::max(count, 0);
    if (vertices.pagerID != 0) KZMVirtualMemory_Delete(static_cast<unsigned>(vertices.pagerID));
    vertices.pagerID = 0;
    vertices.SetSize(0, false, false);
    if (deltasPagerID != 0) KZMVirtualMemory_Delete(deltasPagerID);
    deltasPagerID = 0;
    FreeDeltas();
    // The count stays 0 until the allocation has succeeded, so a throw leaves no count that
    // promises absent records.
    deltaCount = 0;
    if (count > 0) {
        const size_t bytes = static_cast<size_t>(count) * morph_detail::kRecordBytes;
        deltas = static_cast<TVX_MorphDelta*>(KZMalloc(bytes));
        if (!deltas) throw std::bad_alloc();
        if (clearRecords) std::memset(deltas, 0, bytes);
    }
    deltaCount = count;
    compressed = true;
}

// Can only shrink: a count at or above the present one changes nothing. Cutting 5 records to 2
// resizes 80 bytes to 32. The block may move, so pointers from GetDelta or BeginDeltas must be
// fetched again.
void TVX_Morph::TruncateDeltaCount(int count)
{
    count = std::max(count, 0);
    if (count >= deltaCount) return;
    MakeResident("TVX_Morph::TruncateDeltaCount()");
    if (count == 0) {
        FreeDeltas();
    } else if (deltas) {
        void* shrunk = KZMrealloc(deltas, static_cast<unsigned long>(deltaCount) * morph_detail::kRecordBytes,
                                  static_cast<unsigned long>(count) * morph_detail::kRecordBytes);
        if (!shrunk) throw std::bad_alloc();
        deltas = static_cast<TVX_MorphDelta*>(shrunk);
    }
    deltaCount = count;
}

// The pointer leads into the morph's own storage and is good only until the records are expanded,
// truncated, replaced or paged out.
TVX_MorphDelta* TVX_Morph::GetDelta(int i)
{
    MakeResident("TVX_Morph::GetDelta()");
    return deltas ? deltas + i : nullptr;
}

TVX_MorphDelta* TVX_Morph::BeginDeltas()
{
    MakeResident("TVX_Morph::BeginDeltas()");
    return deltas;
}

TVX_MorphDelta* TVX_Morph::EndDeltas()
{
    MakeResident("TVX_Morph::EndDeltas()");
    // Without records both ends are null, so a loop from BeginDeltas to EndDeltas runs zero times.
    return deltas ? deltas + deltaCount : nullptr;
}

// ---- Access ----

float* TVX_Morph::GetVertex(int i)
{
    MakeResident("TVX_Morph::GetVertex()");
    if (compressed) Expand();
    if (!vertices.data) Expand();
    if (!vertices.data) KZMThrowException("vertices == NULL in *TVX_Morph::GetVertex(int i)");
    return vertices.Element(i);
}

TVX_VertexMap3D& TVX_Morph::GetVertexMap()
{
    MakeResident("TVX_Morph::GetVertexMap()");
    if (compressed) Expand();
    return vertices;
}

float* TVX_Morph::GetPointerToExpandedArray()
{
    // An empty morph returns null before the paging test, so it does not throw even when paged.
    if (vertexCount < 1) return nullptr;
    if (IsPaged()) KZMThrowException("TVX_Morph::GetPointerToExpandedArray()");
    if (compressed) Expand();
    return vertices.data;
}

// The cursor lives in the morph, so only one such walk can run at a time. The delta pointer leads
// into the morph's storage, and in the expanded form vertices with a zero delta are reported too.
bool TVX_Morph::GetFirstDelta(int* vertex, float** delta)
{
    MakeResident("TVX_Morph::GetFirstDelta()");
    if (vertexCount <= 0) return false;
    cursor = 0;
    if (compressed && deltas && deltaCount > 0) {
        *vertex = deltas[0].vertex;
        *delta = deltas[0].delta;
        return true;
    }
    if (vertices.count > 0 && vertices.data) {
        *vertex = 0;
        *delta = vertices.Element(0);
        return true;
    }
    return false;
}

bool TVX_Morph::GetNextDelta(int* vertex, float** delta)
{
    // The cursor advances before it is tested because GetFirstDelta has already delivered entry 0.
    // With 3 records, the calls here give 1, then 2, then false at 3.
    ++cursor;
    if (compressed && deltas) {
        if (cursor >= deltaCount) return false;
        *vertex = deltas[cursor].vertex;
        *delta = deltas[cursor].delta;
        return true;
    }
    if (cursor >= vertexCount || cursor >= vertices.count || !vertices.data) return false;
    *vertex = cursor;
    *delta = vertices.Element(cursor);
    return true;
}

// ---- Arithmetic ----

void TVX_Morph::AddScaled(TVX_Morph* m, float sign, const char* name)
{
    if (!m) return;
    // The target is expanded before the counts are compared, so it ends up expanded even when the
    // mismatch below rejects the sum.
    Expand();
    if (vertexCount == 0) return;
    if (vertexCount != m->vertexCount) {
        OS.DebugMessage("vcount != m->vcount in  TVX_Morph::%s() (%d, %d)", name, vertexCount, m->vertexCount);
        return;
    }
    // The loops below write through a raw pointer up to vertexCount triples, so the map must
    // really have that size.
    if (vertices.count != vertexCount) KZMThrowException("vertices.GetSize() != vcount in TVX_Morph::%s()", name);
    m->MakeResident("TVX_Morph::Add()");
    float* target = vertices.data;
    // A compressed source is read record by record and keeps its form; the cost follows its record
    // count, not the mesh size.
    if (m->compressed) {
        for (int i = 0; i < m->deltaCount && m->deltas; ++i) {
            const TVX_MorphDelta& record = m->deltas[i];
            if (record.vertex < 0 || record.vertex >= vertexCount) continue;
            float* triple = target + static_cast<size_t>(record.vertex) * 3;
            for (int k = 0; k < 3; ++k) triple[k] += sign * record.delta[k];
        }
        return;
    }
    const float* source = m->vertices.data;
    if (!source || m->vertices.count != vertexCount) return;
    // The range counts floats, not triples: 1000 vertices give indices 0 to 2999. A split may fall
    // inside a triple, which is harmless because each index is written by one range only.
    TKZMForEachRange(vertexCount * 3, [&](int start, int end) {
        for (int i = start; i < end; ++i) target[i] += sign * source[i];
    });
}

void TVX_Morph::Add(TVX_Morph* m) { AddScaled(m, 1.0f, "Add"); }

// Its messages name Add, as they always have.
void TVX_Morph::Subtract(TVX_Morph* m) { AddScaled(m, -1.0f, "Add"); }

// Zeroes this morph, fits its size to the source and then adds the source, so the sum equals the
// source. The source must be another morph, since Clear would wipe it first. Strength and its
// range are not copied.
void TVX_Morph::Copy(TVX_Morph* source)
{
    if (!source) return;
    const bool wasCompressed = compressed;
    Expand();
    Clear();
    SetVCount(source->vertexCount);
    Add(source);
    SetSourceID(static_cast<int32_t>(source->GetID()));
    if (wasCompressed) deltaCount = 0;
}

// ---- Change tracking ----

void TVX_Morph::OnChanged()
{
    SetModified(true);
    weldedUpdated = false;
}

// ---- Paging ----

void TVX_Morph::StoreInVirtualMemory(const char* where)
{
    OS.DebugMessage("Storing the morph %s in VM at location %s", GetName(), where ? where : "");
    TVX_PageOut(deltas, deltaCount, morph_detail::kRecordBytes, deltasPagerID);
    TVX_PageOut(vertices);
}

// Nothing is thrown here if data stays paged; the check is in
// HANDLE_MORPH_NOT_IN_USE_WHEN_IT_SHOULD_BE, so callers of IsInUse do not get it.
void TVX_Morph::RetrieveFromVirtualMemory(const char*)
{
    TVX_PageIn(deltas, deltasPagerID);
    TVX_PageIn(vertices);
}

// ---- Text ----

bool TVX_Morph::SaveToStream_Text(FILE* file, bool)
{
    // The paging state is remembered so that saving leaves a paged morph paged and a resident one
    // resident.
    const bool wasPaged = IsPaged();
    if (wasPaged) RetrieveFromVirtualMemory("TVX_Morph::SaveToStream_Text");
    bool written = false;
    {
        TStartTextFileBlock block("morph", GetName(), file, true);
        if (SaveBasicStuff_Text(file)) {
            // Run before the counts are written, so an expanded morph declares a DeltaCount of 0.
            Compress();
            // The counts and the Compressed flag must come before the data, because the reader
            // checks the array's size against them on arrival.
            TVX_WriteKeyInt(file, GetParameterNameAfterPointer("vcount"), vertexCount);
            TVX_WriteKeyInt(file, GetParameterNameAfterPointer("DeltaCount"), deltaCount);
            TVX_WriteKeyFloat(file, GetParameterNameAfterPointer("Strength"), strength);
            TVX_WriteKeyFloat(file, GetParameterNameAfterPointer("MinStrength"), minStrength);
            TVX_WriteKeyFloat(file, GetParameterNameAfterPointer("MaxStrength"), maxStrength);
            TVX_WriteKeyInt(file, "Compressed", compressed ? 1 : 0);
            if (compressed)
                SaveBinaryDataToTextFile(file, deltas, static_cast<size_t>(deltaCount) * morph_detail::kRecordBytes,
                                         GetParameterNameAfterPointer("data"));
            else
                SaveBinaryDataToTextFile(file, vertices.data, vertices.GetByteSize(),
                                         GetParameterNameAfterPointer("data"));
            written = true;
        }
    }
    if (wasPaged) StoreInVirtualMemory("TVX_Morph::SaveToStream_Text");
    return written;
}

// Unknown keys also return true. The order of keys matters: a vcount that changes the size expands
// the morph and clears the flag, so it must come before Compressed.
bool TVX_Morph::LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value)
{
    if (!key) return true;
    if (!value) value = "";
    if (KZMstrcmpi(key, "vcount") == 0) {
        int count = std::max(TVX_TextToInt(value), 0);
        if (loadVertexLimit >= 0 && count != loadVertexLimit) {
            OS.WarningMessage("The morph %s covers %d vertices, its mesh %d; it was fitted to the mesh", GetName(),
                              count, loadVertexLimit);
            count = loadVertexLimit;
        }
        SetVCount(count);
    } else if (strcmp(key, "DeltaCount") == 0) {
        // Only a declaration: the records come with the data key, and until then the count stands
        // without them.
        deltaCount = std::max(TVX_TextToInt(value), 0);
    } else if (strcmp(key, "Strength") == 0) {
        strength = static_cast<float>(TVX_TextToDouble(value));
    } else if (strcmp(key, "MinStrength") == 0) {
        minStrength = static_cast<float>(TVX_TextToDouble(value));
    } else if (strcmp(key, "MaxStrength") == 0) {
        maxStrength = static_cast<float>(TVX_TextToDouble(value));
    } else if (strcmp(key, "Compressed") == 0) {
        compressed = TVX_TextToInt(value) != 0;
    } else if (KZMstrcmpi(key, "data") == 0) {
        // A second data block replaces the first, which the end of this
        // branch paged out: its arrays come back before anything is written
        // into them.
        MakeResident("LoadFromStream_Text_ConsiderCommand");
        int byteCount = 0;
        KZMBytes owned(static_cast<unsigned char*>(LoadBinaryDataArrayFromTextFile(file, byteCount)));
        void* data = owned.get();
        const size_t bytes = static_cast<size_t>(std::max(byteCount, 0));
        // The byte count must match the declared form exactly: 3 records need 48 bytes, while an
        // expanded morph of 10 vertices needs 120. Anything else is ignored.
        if (data && compressed && bytes == static_cast<size_t>(deltaCount) * morph_detail::kRecordBytes) {
            vertices.SetSize(0, false, false);
            FreeDeltas();
            const int declared = deltaCount;
            deltaCount = 0;  // until the kept records are in place
            int kept = 0;
            deltas = TVX_TakeRecordsInRange<TVX_MorphDelta, &TVX_MorphDelta::vertex>(data, declared, vertexCount,
                                                                                   "morph", GetName(), kept);
            deltaCount = kept;
        } else if (data && !compressed && bytes == static_cast<size_t>(vertexCount) * morph_detail::kTripleBytes) {
            FreeDeltas();
            vertices.SetSize(vertexCount, false, false);
            if (bytes > 0) memcpy_Multithread(vertices.data, data, bytes);
        }
        // The morph goes to the pager whether or not the array was accepted, so a freshly read
        // morph must be brought back before use.
        StoreInVirtualMemory("LoadFromStream_Text_ConsiderCommand");
    }
    return true;
}

bool TVX_Morph::LoadFromStream_Text(FILE* file)
{
    const bool result = TVX_Thingy::LoadFromStream_Text(file);
    // A compressed morph whose records never arrived (or were dropped) would
    // be fatal to expand: it is an empty morph.
    if (compressed && deltaCount > 0 && !deltas && deltasPagerID == 0) {
        OS.WarningMessage("The morph %s has no data; it was loaded as an empty morph", GetName());
        deltaCount = 0;
    }
    return result;
}
