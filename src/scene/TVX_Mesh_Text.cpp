// The "mesh" block of a project: placement, symmetry settings, counts,
// arrays (weld targets, vertices, texture vertices, polygons, display-group
// flags), materials with their channels, polygon groups, and the morph and
// selection trees.
//
// Reading trusts nothing in the block: counts must fit in what is left of
// the file (every element takes some bytes there, even deflated), arrays
// must have exactly the size the mesh's counts give, polygon records must
// lie within their array with corners naming vertices of the mesh, and
// morphs and selection sets are fitted to the mesh. Anything that fails a
// check is left out with a warning; the mesh stays consistent.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <sys/types.h>

#include "core/memory/KZMMemory.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/TVX_Text_IO.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "scene/TVX_Material.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_MeshTextArrays.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_SceneHooks.h"
#include "scene/TVX_Selection.h"
#include "scene/TVX_SelectionUnion.h"

// Writes a mesh as a keyed text block and reads it back, checking declared counts and array sizes
// against the file and the mesh. Saving puts the counts first, then the arrays, then materials,
// groups and trees. Loading depends on that order: the vertex counts are only noted, the polygon
// count allocates the mesh, and LoadArrayKey then measures each array against the allocated
// storage. Arrays pass through an owning buffer, and polygons through a packed record format
// shared by GetStaticPolyonArray and ConvertArrayToPolygons. Settings that depend on the whole
// block wait in loadState until the base class has finished reading.
static_assert(std::endian::native == std::endian::little, "the block's arrays are little-endian");

namespace mesh_text {

// Deflate cannot expand data by more than 1032:1 (a 258-byte match in two
// bits), so an array of n bytes takes at least n / 1032 bytes of the file.
constexpr long long kMaxDeflateRatio = 1032;
// Slack for the block syntax around a tiny array.
constexpr long long kSyntaxSlack = 64;

// Bytes between the read position and the end of the file; -1 when the file
// cannot tell (a pipe).
long long RemainingBytes(FILE* file)
{
    if (!file || feof(file)) return 0;
    const off_t position = ftello(file);
    if (position < 0) return -1;
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    const off_t end = ftello(file);
    // The read position has to be restored, because loading goes on from here after the
    // measurement.
    if (fseeko(file, position, SEEK_SET) != 0) return -1;
    return end < position ? 0 : static_cast<long long>(end - position);
}

// Whether `count` elements of `bytesEach` bytes can still arrive.
bool CountFits(long long count, long long bytesEach, long long remaining)
{
    // The upper bound keeps the count within an int and the product below well within a long long.
    if (count < 0 || count > INT32_MAX) return false;
    // A negative remainder means the length is unknown, so the count cannot be refuted and is
    // accepted.
    if (remaining < 0) return true;
    // With 100 bytes left, (100 + 64) * 1032 = 169248 bytes could still unfold, so up to 14104
    // vertices of 12 bytes pass. This is only an upper bound; the exact size is checked when the
    // array arrives.
    return count * bytesEach <= (remaining + kSyntaxSlack) * kMaxDeflateRatio;
}

// The key written tells the reader which decoder to use: LoadArrayKey sends the binary names to
// ReadZlib and the text names to ReadBase64.
void WriteArray(FILE* file, const void* data, size_t bytes, const char* binaryName, const char* textName)
{
    if (SaveAsBinaryFile())
        SaveBinaryDataToTextFile_GZipped(file, data, bytes, binaryName);
    else
        SaveBinaryDataToTextFile(file, data, bytes, textName);
}

// A Base64 array block as owned bytes (the reader frees what it allocated).
struct ArrayBlock {
    KZMBytes data;
    size_t size = 0;
};

ArrayBlock ReadBase64(FILE* file)
{
    int byteCount = 0;
    ArrayBlock block;
    block.data.reset(static_cast<unsigned char*>(LoadBinaryDataArrayFromTextFile(file, byteCount)));
    // Without data the size is 0 whatever count the loader reported, so size never promises bytes
    // that are not there.
    block.size = block.data ? static_cast<size_t>(std::max(byteCount, 0)) : 0;
    return block;
}

// Returns an empty block when the loader fails; callers test data and then leave the mesh's array
// alone.
ArrayBlock ReadZlib(FILE* file)
{
    void* data = nullptr;
    int byteCount = 0;
    ArrayBlock block;
    if (LoadBinaryDataArrayFromTextFile_GZipped(file, data, byteCount, true)) {
        block.data.reset(static_cast<unsigned char*>(data));
        block.size = static_cast<size_t>(std::max(byteCount, 0));
    }
    return block;
}

}  // namespace mesh_text

// ---- The polygon array --------------------------------------------------------------------------

unsigned char* GetStaticPolyonArray(const TKZMPolygon* polygons, int count, unsigned long* outSize, bool withLayerFlags)
{
    // The size is cleared first, so the early return for an empty input gives null together with
    // size 0.
    if (outSize) *outSize = 0;
    if (!polygons || count <= 0) return nullptr;
    // A record starts with material, group and corner count at 2 bytes each, which makes 6; the
    // optional flags add 4. Each corner then takes 8 bytes, 4 for v and 4 for vt.
    // ConvertArrayToPolygons has to use the same layout.
    const size_t head = withLayerFlags ? 10 : 6;
    size_t total = 0;
    // Records vary in length, so the total is summed first: a triangle and a quad without flags
    // take (6 + 24) + (6 + 32) = 68 bytes. A negative corner count adds no corners here, and the
    // writing loop below adds none either.
    for (int p = 0; p < count; ++p) total += head + 8 * static_cast<size_t>(std::max<int>(polygons[p].count, 0));
    auto* bytes = static_cast<unsigned char*>(KZMalloc(total));
    if (!bytes) throw std::bad_alloc();
    unsigned char* at = bytes;
    auto put16 = [&](int value) {
        // Material, group and corner count are narrowed to signed 16 bits, so they have to lie in
        // -32768..32767 to come back unchanged.
        const int16_t v = static_cast<int16_t>(value);
        std::memcpy(at, &v, 2);
        at += 2;
    };
    auto put32 = [&](uint32_t value) {
        std::memcpy(at, &value, 4);
        at += 4;
    };
    for (int p = 0; p < count; ++p) {
        const TKZMPolygon& polygon = polygons[p];
        put16(polygon.material);
        put16(polygon.group);
        put16(polygon.count);
        if (withLayerFlags) put32(polygon.displayGroupFlags);
        for (int c = 0; c < polygon.count; ++c) {
            put32(static_cast<uint32_t>(polygon.points[c].v));
            put32(static_cast<uint32_t>(polygon.points[c].vt));
        }
    }
    if (outSize) *outSize = static_cast<unsigned long>(total);
    // The buffer passes to the caller, which has to free it; SaveToStream_Text does so by wrapping
    // it in KZMBytes.
    return bytes;
}

// Unpacks records straight into the given polygons and returns false as soon as one does not fit
// in the bytes. Records before that one stay in place and are counted in recordsRead; the failing
// polygon and those after it are untouched. Bad corners do not fail the call, they are only
// counted in the report.
bool ConvertArrayToPolygons(TKZMPolyMesh* mesh, TKZMPolygon* polygons, int count, const unsigned char* bytes,
                            size_t byteCount, bool withLayerFlags, TVX_PolygonArrayReport* report)
{
    TVX_PolygonArrayReport local;
    TVX_PolygonArrayReport& r = report ? *report : local;
    r = {};
    if (!polygons || count <= 0) return true;
    if (!bytes) return false;
    // Without a mesh there are no counts to check against, so the limit is INT32_MAX and in
    // practice only negative indices are rejected.
    const int vertexCount = mesh ? mesh->GetVertexCount() : INT32_MAX;
    const int textureCount = mesh ? mesh->GetTVertexCount() : INT32_MAX;
    const size_t head = withLayerFlags ? 10 : 6;
    size_t at = 0;
    auto get16 = [&] {
        int16_t v;
        std::memcpy(&v, bytes + at, 2);
        at += 2;
        return static_cast<int>(v);
    };
    auto get32 = [&] {
        int32_t v;
        std::memcpy(&v, bytes + at, 4);
        at += 4;
        return v;
    };
    for (int p = 0; p < count; ++p) {
        // The subtraction cannot wrap: each record is checked for its head and its corners before
        // it is read, so at never passes byteCount.
        if (byteCount - at < head) return false;  // the array ends before this record
        TKZMPolygon& polygon = polygons[p];
        const int material = get16();
        const int group = get16();
        const int n = get16();
        const uint32_t flags = withLayerFlags ? static_cast<uint32_t>(get32()) : 0;
        // A record's corners must lie within the array (and within what a polygon holds).
        if (n < 0 || n > 999 || static_cast<size_t>(n) * 8 > byteCount - at) return false;
        polygon.DestroyPoints();
        polygon.Init();
        polygon.material = material;
        polygon.group = group;
        if (withLayerFlags) polygon.displayGroupFlags = flags;
        polygon.SetCount(n);
        // Kept corners are packed to the front. If the corners name vertices 5, -1 and 7, then 5
        // goes to slot 0 and 7 to slot 1, and the polygon is cut to two corners.
        int kept = 0;
        for (int c = 0; c < n; ++c) {
            const int v = get32();
            // Both indices are read before either is judged, so a dropped corner still moves the
            // cursor its full 8 bytes and the next one starts in the right place.
            int vt = get32();
            if (v < 0 || v >= vertexCount) {
                ++r.cornersDropped;
                continue;
            }
            // -1 is a legal value for a corner without a texture vertex and is not counted. Other
            // values outside the range become -1, and the corner itself is kept.
            if (vt < -1 || vt >= textureCount) {
                ++r.textureIndicesCleared;
                vt = -1;
            }
            polygon.points[kept].v = v;
            polygon.points[kept].vt = vt;
            // The record holds no vn index, so it is set to -1 rather than left undefined.
            polygon.points[kept].vn = -1;
            ++kept;
        }
        polygon.TruncateCount(kept);
        ++r.recordsRead;
    }
    return true;
}

// ---- Writing --------------------------------------------------------------------------------------

bool TVX_Mesh::SaveToStream_Text(FILE* file, bool flag)
{
    using mesh_text::WriteArray;
    // The block object lives until the method returns, so everything written below, nested blocks
    // included, falls within its lifetime.
    TStartTextFileBlock block("mesh", "", file, flag);
    if (ForceColorTextureDisplay) TVX_WriteKeyInt(file, "ForceColorTextureDisplay", 1);
    if (!CanDrawSelection) TVX_WriteKeyInt(file, "CanDrawSelection", 0);
    TVX_WriteKeyFloats(file, "Transform_Pos", translation, 3);
    TVX_WriteKeyFloats(file, "Transform_Scale", scale, 3);
    TVX_WriteTextFileIndent(file);
    std::string line = "Transform_RotationMatrix\t";
    for (float element : rotationMatrix) line += TVX_FormatFixed(element, 8) + " ";
    line += "\n";
    fputs(line.c_str(), file);
    // The three counts have to precede the arrays, with pcount last: the reader allocates the mesh
    // on pcount from the two counts noted before it.
    TVX_WriteKeyInt(file, "vcount", GetVertexCount());
    TVX_WriteKeyInt(file, "vtcount", GetTVertexCount());
    TVX_WriteKeyInt(file, "pcount", GetPolygonCount());
    TVX_WriteKeyInt(file, "SymmetryAxis", SymmetryAxis);
    TVX_WriteKeyFloat(file, "SymmetryOffset", SymmetryOffset);
    TVX_WriteKeyFloat(file, "SymmetryPrecision", SymmetryPrecision);
    TVX_WriteKeyInt(file, "SymmetryPreSmooth", SymmetryPreSmooth ? 1 : 0);
    TVX_WriteKeyInt(file, "mcount", materials->Count());
    TVX_WriteKeyInt(file, "MapsEdited", MapsEdited ? 1 : 0);
    TVX_WriteKeyInt(file, "Welded", welded ? 1 : 0);

    const int vertexCount = GetVertexCount();
    // Targets are gathered into one contiguous int32 array, 4 bytes per vertex, which is the exact
    // size the reader demands. An unwelded mesh writes no weldmap.
    if (welded && vertexCount > 0) {
        std::vector<int32_t> targets(static_cast<size_t>(vertexCount));
        for (int v = 0; v < vertexCount; ++v) targets[static_cast<size_t>(v)] = WeldTarget(v);
        SaveBinaryDataToTextFile(file, targets.data(), targets.size() * sizeof(int32_t), "weldmap");
    }
    if (vertexCount > 0) WriteArray(file, baseVertices.data, baseVertices.GetByteSize(), "verticesBinary", "vertices");
    if (GetTVertexCount() > 0)
        WriteArray(file, textureVertices.data, textureVertices.GetByteSize(), "tverticesBinary", "tvertices");
    if (GetPolygonCount() > 0) {
        unsigned long size = 0;
        // Display-group flags are left out of the records here and follow as an array of their
        // own, so the reader also unpacks polygons without flags.
        KZMBytes array(GetStaticPolyonArray(polygons.data(), GetPolygonCount(), &size, false));
        WriteArray(file, array.get(), size, "polygonsBinary", "polygons");
        std::vector<uint32_t> layerFlags(static_cast<size_t>(GetPolygonCount()));
        for (int p = 0; p < GetPolygonCount(); ++p) layerFlags[static_cast<size_t>(p)] = GetPolyLayerFlags(p);
        SaveBinaryDataToTextFile(file, layerFlags.data(), layerFlags.size() * sizeof(uint32_t), "PolygonLayerFlags");
    }
    for (int i = 0; i < materials->Count(); ++i) {
        if (TKZMMaterial* material = materials->Get(i)) {
            // The text writer is called on a TVX_Material, so the mesh's own material is copied
            // into a temporary one; groups below are handled in the same way.
            TVX_Material copy;
            copy.Copy(material);
            copy.SaveToStream_Text(file, true);
        }
    }
    for (int i = 0; i < groups->Count(); ++i) {
        if (TKZMGroup2* group = groups->GetGroup(i)) {
            TVX_Group copy;
            // The name is passed as an argument to "%s", so a percent sign in it is not taken as a
            // format.
            copy.SetName("%s", group->GetName());
            copy.SaveToStream_Text(file, true);
        }
    }
    if (morphTree) {
        // The block name has to match the key the reader looks for, whatever the tree was called
        // before.
        morphTree->SetBlockName("morphs");
        morphTree->SaveToStream_Text(file, true);
    }
    if (selectionTree) {
        selectionTree->SetBlockName("selections");
        selectionTree->SaveToStream_Text(file, true);
    }
    return true;
}

// ---- Reading ----------------------------------------------------------------------------------------

bool TVX_Mesh::LoadFromStream_Text(FILE* file)
{
    // State from an earlier load must not leak into this one, so it is reset here and again at the
    // end.
    loadState = {};
    const bool result = TVX_Thingy::LoadFromStream_Text(file);
    // The weld targets came with "weldmap"; the flag that puts them in force
    // is the block's "Welded".
    welded = loadState.weldedKey;
    // The morph the block marks current becomes current again.
    if (!GetCurrentMorph()) {
        for (TVX_Queue<TVX_Morph*> morphs = GetMorphQueue(); !morphs.IsEmpty(); morphs++) {
            if (morphs.Front()->IsCurrent()) {
                TVX_Morph* chosen = morphs.Front();
                // The flag read from the block is lowered first, so the morph reaches
                // SetCurrentMorph as one not yet current. Only the first marked morph is taken; if
                // none is marked, there is no current morph.
                chosen->SetCurrent(false);
                SetCurrentMorph(chosen);
                break;
            }
        }
    }
    loadState = {};
    return result;
}

// Handles one key of the block: plain settings are stored at once, nested blocks are read from the
// file, and whatever is left goes to LoadArrayKey. A null value is treated as empty text.
bool TVX_Mesh::LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value)
{
    if (!key) return true;
    if (!value) value = "";
    if (strcmp(key, "SymmetryOffset") == 0) {
        SymmetryOffset = static_cast<float>(TVX_TextToDouble(value));
    } else if (strcmp(key, "SymmetryPrecision") == 0) {
        SymmetryPrecision = static_cast<float>(TVX_TextToDouble(value));
    } else if (strcmp(key, "SymmetryPreSmooth") == 0) {
        SymmetryPreSmooth = TVX_TextToInt(value) != 0;
    } else if (strcmp(key, "Transform_Pos") == 0) {
        TVX_TextToFloats(value, translation, 3);
    } else if (strcmp(key, "Transform_Scale") == 0) {
        TVX_TextToFloats(value, scale, 3);
    } else if (strcmp(key, "Transform_RotationMatrix") == 0) {
        // Parsing into a local array keeps a short matrix from overwriting part of the current
        // one; fewer than 16 numbers returns false.
        float m[16];
        if (TVX_TextToFloats(value, m, 16) != 16) return false;
        std::copy(m, m + 16, rotationMatrix);
    } else if (strcmp(key, "vcount") == 0) {
        declaredVertexCount = TVX_TextToInt(value);
    } else if (strcmp(key, "vtcount") == 0) {
        declaredTextureVertexCount = TVX_TextToInt(value);
    } else if (strcmp(key, "pcount") == 0) {
        declaredPolygonCount = TVX_TextToInt(value);
        const long long remaining = mesh_text::RemainingBytes(file);
        // The sizes are the least an element takes once unpacked: three floats for a vertex, two
        // for a texture vertex, and the bare 6-byte head for a polygon without corners.
        if (!mesh_text::CountFits(declaredVertexCount, 12, remaining) ||
            !mesh_text::CountFits(declaredTextureVertexCount, 8, remaining) ||
            !mesh_text::CountFits(declaredPolygonCount, 6, remaining)) {
            OS.WarningMessage("The mesh block declares %d vertices, %d texture vertices and %d polygons, more than "
                              "its data can hold; the mesh was left empty",
                              declaredVertexCount, declaredTextureVertexCount, declaredPolygonCount);
            // Returning before Create leaves the storage as it was, so arrays that follow are
            // still measured against the old sizes.
            return true;
        }
        Create(declaredVertexCount, declaredTextureVertexCount, declaredVertexCount, declaredPolygonCount);
        loadState.created = true;
    } else if (strcmp(key, "SymmetryAxis") == 0) {
        const int axis = TVX_TextToInt(value);
        // The axis is used as an index into x, y, z, so anything outside 0..2 falls back to 0.
        SymmetryAxis = axis >= 0 && axis <= 2 ? axis : 0;
    } else if (strcmp(key, "ForceColorTextureDisplay") == 0) {
        ForceColorTextureDisplay = TVX_TextToInt(value) != 0;
    } else if (strcmp(key, "Welded") == 0) {
        // Only remembered here; LoadFromStream_Text applies it once the block has been read, so
        // its place relative to "weldmap" does not matter.
        loadState.weldedKey = TVX_TextToInt(value) != 0;
    } else if (KZMstrcmpi(key, "morphs") == 0) {
        // Without a tree (no counts yet) the block is skipped by its braces.
        if (!morphTree) return true;
        // The tree is emptied first, so the block's content replaces what it held instead of
        // adding to it.
        morphTree->Empty();
        morphTree->LoadFromStream_Text(file);
    } else if (KZMstrcmpi(key, "selections") == 0) {
        if (!selectionTree) return true;
        selectionTree->Empty();
        selectionTree->LoadFromStream_Text(file);
    } else if (KZMstrcmpi(key, "map") == 0) {
        TKZMMaterialMap* map = TVX_CreateNewMap(this, nullptr);
        TKZMMaterialMapSource* source = map ? map->GetMapSource() : nullptr;
        if (!source) return true;
        source->LoadFromStream_Text(file);
        mapsLoadedFromProject = true;
    } else if (KZMstrcmpi(key, "material") == 0) {
        TVX_Material read;
        read.LoadFromStream_Text(file);
        auto* material = new TKZMMaterial();
        material->Copy(&read);
        // The index is the count before the material is added, so with two materials present the
        // new one gets 2. Groups are numbered by the same rule.
        material->materialIndex = materials->Count();
        materials->AddItem(material);
    } else if (KZMstrcmpi(key, "polygroup") == 0) {
        TVX_Group read;
        read.LoadFromStream_Text(file);
        auto* group = new TKZMGroup2();
        group->SetName("%s", read.GetName());
        group->groupIndex = groups->Count();
        groups->AddItem(group);
    } else {
        // The result is dropped, so a key that no branch knows still returns true from here.
        LoadArrayKey(file, key);
    }
    return true;
}

// Decodes one array and stores it if its size suits the mesh. True means the key was recognised,
// even if the data was missing or left out; false means it names no array handled here.
bool TVX_Mesh::LoadArrayKey(FILE* file, const char* key)
{
    // The expected sizes come from the storage as it stands now, so arrays are accepted only after
    // the counts have allocated the mesh.
    const size_t vertexBytes = baseVertices.GetByteSize();
    const size_t textureBytes = textureVertices.GetByteSize();
    const int polygonCount = GetPolygonCount();
    auto warnSize = [&](const char* what, size_t got, size_t wanted) {
        OS.WarningMessage("The mesh block's %s hold %zu bytes instead of %zu; they were left out", what, got, wanted);
    };
    auto readPolygons = [&](const mesh_text::ArrayBlock& array) {
        TVX_PolygonArrayReport report;
        // The records go directly into the live polygons, so after a short array the part already
        // read stays in the mesh and the warning tells how far it got.
        const bool whole =
            ConvertArrayToPolygons(this, polygons.data(), polygonCount, array.data.get(), array.size, false, &report);
        if (!whole)
            OS.WarningMessage("The mesh block's polygons end after %d of %d records", report.recordsRead, polygonCount);
        if (report.cornersDropped > 0)
            OS.WarningMessage("%d polygon corners name no vertex of the mesh; they were left out",
                              report.cornersDropped);
    };

    if (KZMstrcmpi(key, "verticesBinary") == 0 || KZMstrcmpi(key, "tverticesBinary") == 0) {
        const bool vertices = KZMstrcmpi(key, "verticesBinary") == 0;
        mesh_text::ArrayBlock array = mesh_text::ReadZlib(file);
        const size_t wanted = vertices ? vertexBytes : textureBytes;
        if (!array.data) return true;
        if (array.size != wanted) {
            warnSize(vertices ? "vertices" : "texture vertices", array.size, wanted);
            return true;
        }
        void* target = vertices ? static_cast<void*>(baseVertices.data) : static_cast<void*>(textureVertices.data);
        if (wanted > 0) std::memcpy(target, array.data.get(), wanted);
    } else if (KZMstrcmpi(key, "vertices") == 0 || KZMstrcmpi(key, "tvertices") == 0) {
        const bool vertices = KZMstrcmpi(key, "vertices") == 0;
        mesh_text::ArrayBlock array = mesh_text::ReadBase64(file);
        const size_t wanted = vertices ? vertexBytes : textureBytes;
        if (!array.data) return true;
        if (array.size != wanted) {
            warnSize(vertices ? "vertices" : "texture vertices", array.size, wanted);
            return true;
        }
        if (vertices)
            SetBaseVertexArray(reinterpret_cast<const float*>(array.data.get()), GetVertexCount());
        else
            SetTVertexArray(reinterpret_cast<const float*>(array.data.get()), GetTVertexCount());
    } else if (KZMstrcmpi(key, "PolygonLayerFlagsB") == 0 || KZMstrcmpi(key, "PolygonLayerFlags") == 0) {
        mesh_text::ArrayBlock array = mesh_text::ReadBase64(file);
        // Unlike vertex arrays, a flag array of the wrong size is skipped without a warning, and
        // the polygons keep the flags they have.
        if (!array.data || array.size != static_cast<size_t>(polygonCount) * 4) return true;
        for (int p = 0; p < polygonCount; ++p)
            std::memcpy(&GetPolygon(p).displayGroupFlags, array.data.get() + 4 * static_cast<size_t>(p), 4);
    } else if (KZMstrcmpi(key, "weldmap") == 0) {
        mesh_text::ArrayBlock array = mesh_text::ReadBase64(file);
        const int n = GetVertexCount();
        if (!array.data || array.size != static_cast<size_t>(n) * 4) return true;
        for (int v = 0; v < n; ++v) {
            int32_t target;
            std::memcpy(&target, array.data.get() + 4 * static_cast<size_t>(v), 4);
            // A target outside the mesh makes the vertex its own target: with n = 8, vertex 3
            // pointing at 12 is stored as 3. Later uses of weldTarget as an index thus stay in
            // range.
            vertexInfo[static_cast<size_t>(v)].weldTarget = (target < 0 || target >= n) ? v : target;
        }
        loadState.weldMapRead = true;
    } else if (KZMstrcmpi(key, "polygons") == 0) {
        mesh_text::ArrayBlock array = mesh_text::ReadBase64(file);
        if (array.data) readPolygons(array);
    } else if (KZMstrcmpi(key, "polygonsBinary") == 0) {
        mesh_text::ArrayBlock array = mesh_text::ReadZlib(file);
        if (array.data) readPolygons(array);
    } else {
        return false;
    }
    return true;
}
