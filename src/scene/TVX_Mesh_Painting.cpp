// The mesh's material map bindings and their preparation for painting: a
// polygon names a material, the material's channels name material maps by
// id, and each material map names the map source that is painted. The mesh
// keeps its material maps and, in each, the list of polygons that use it.
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/memory/KZMMemory.h"
#include "core/KZMString.h"
#include "core/threads/TKZMJobRunner.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_Texture.h"
#include "mesh/KZMImageLoader.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_LanguageFormat.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_SceneHooks.h"

namespace mesh_painting {

constexpr int kTextErrorLoadingImage = 1016;  // "Error loading the image %s"

// The last folder separator of either kind starts the short name.
std::string ShortName(const std::string& fileName)
{
    // `find_last_of` matches either character, so a path with mixed separators is cut at the later
    // one: "maps\body/skin.png" gives "skin.png". A name without a separator is returned whole,
    // and one that ends in a separator gives an empty string.
    const size_t at = fileName.find_last_of("/\\");
    return at == std::string::npos ? fileName : fileName.substr(at + 1);
}

// Decides per polygon whether its material satisfies `test`; polygons with
// the same material index as the one before reuse its decision.
template <class Test>
void ForEachPolygonByMaterial(const TKZMPolyMesh& mesh, Test test, const std::function<void(int polygon)>& yes)
{
    // Only the decision for the run in progress is remembered, not one per material: indices 3, 3,
    // 5, 3 run the test three times. Meshes whose polygons are grouped by material gain the most.
    int lastMaterial = -2;
    bool lastAnswer = false;
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        const int m = mesh.vGetPolyM(p);
        if (m != lastMaterial) {
            // An index that yields no material counts as a no, so `test` may use its argument
            // without checking it.
            TKZMMaterial* material = mesh.materials->Get(m);
            lastAnswer = material != nullptr && test(material);
            lastMaterial = m;
        }
        if (lastAnswer) yes(p);
    }
}

}  // namespace mesh_painting

// ---- The list of material maps -----------------------------------------------------------------

int TVX_Mesh::GetMaterialMapCount() const { return materialMaps->Count(); }

// Returns null both for an index outside the list and for an item that is not a `TKZMMaterialMap`,
// so callers must check the result even when looping up to `GetMaterialMapCount()`.
TKZMMaterialMap* TVX_Mesh::GetMaterialMap(int index) const
{
    if (index < 0 || index >= materialMaps->Count()) return nullptr;
    return dynamic_cast<TKZMMaterialMap*>((*materialMaps)[index]);
}

// The mesh takes over the map: `CleanMapBindings` deletes it if no channel names its id by then,
// so bind a channel before the next topology change. The map's polygon list is not filled here;
// that happens in `OnMapTopologyChanged`.
void TVX_Mesh::AddMaterialMap(TKZMMaterialMap* map)
{
    if (map) materialMaps->Append(map);
}

// ---- Preparation ---------------------------------------------------------------------------------

void TVX_Mesh::InitializePainting(bool loadFiles)
{
    // Maps that came with a project keep the pixels they have; for them only the bindings below
    // are rebuilt.
    if (!mapsLoadedFromProject) {
        for (int i = 0; i < GetMaterialMapCount(); ++i) {
            TKZMMaterialMap* map = GetMaterialMap(i);
            TKZMMaterialMapSource* source = map ? map->GetMapSource() : nullptr;
            if (!source) continue;
            std::string name = loadFiles ? source->GetMapFileName() : "";
            bool loaded = false;
            if (loadFiles) {
                // The search works on a copy, so that `name` still holds the original for the
                // warning and for the source's file name below.
                std::string located = name;
                if (TVX_LocateFile(located, true, nullptr)) {
                    unsigned char* pixels = nullptr;
                    int width = 0, height = 0;
                    // The pixel buffer is this function's to release, and it is freed whatever
                    // `InitializeWithPixelData` answered. The warning is for a file that was
                    // located but could not be read; one that was not located passes without a
                    // message here.
                    if (GetMapFromFile(located.c_str(), &pixels, &width, &height, false, nullptr, false, true, false)) {
                        loaded = source->InitializeWithPixelData(width, height, pixels);
                        KZMfree(pixels);
                    } else {
                        OS.WarningMessage(
                            "%s", TVX_LanguageTextWith(mesh_painting::kTextErrorLoadingImage, name.c_str()).c_str());
                    }
                }
            }
            // One fallback serves each way of ending without an image: loading not requested, file
            // not located, file unreadable, or pixels refused by the source. The source then
            // starts as a plain white square.
            if (!loaded) {
                const float white[3] = {1.0f, 1.0f, 1.0f};
                source->Initialize(KZMDefaultTextureSize, KZMDefaultTextureSize, white);
            }
            // With `loadFiles` set, the source ends with the name it had before, not with the
            // located path, even when the load failed.
            source->SetMapFileName(name.c_str());
        }
    }
    OnMapTopologyChanged();
    paintingInitialised = true;
}

// The order matters: `CleanMapBindings` can remove maps and so shift the positions of those after
// them, and `UpdateMapQuadTrees` hands out polygon lists by position. Map pointers fetched before
// this call may be dangling after it.
void TVX_Mesh::OnMapTopologyChanged()
{
    InvalidateAllOctreeNodeDisplayLists();
    CleanMapBindings();
    UpdateMapQuadTrees();
    CleanPolygonNeighbors();
    UpdateDisplacementMapHelpers();
}

void TVX_Mesh::OnVTsChanged()
{
    CleanTVertexPolygons();
    OnMapTopologyChanged();
}

// Cleans in both directions: first it deletes maps that have no source or that no channel names,
// then it resets channels whose map id no longer leads to a map.
void TVX_Mesh::CleanMapBindings()
{
    auto usedByAnyChannel = [&](uint32_t id) {
        for (int m = 0; m < materials->Count(); ++m)
            if (TKZMMaterial* material = materials->Get(m))
                for (TKZMMaterialChannel* channel : material->Channels().items)
                    if (channel && channel->GetMapID() == id) return true;
        return false;
    };
    std::vector<TVX_Thingy*> kept;
    for (TVX_Thingy* item : materialMaps->items) {
        // An item of another type casts to null and is deleted along with the unused maps.
        auto* map = dynamic_cast<TKZMMaterialMap*>(item);
        if (map && map->GetMapSource() && usedByAnyChannel(map->GetID()))
            kept.push_back(item);
        else
            delete item;
    }
    // Deleted items remain in the list as dangling pointers until `Clear`, so nothing may read it
    // in between. `Clear` must drop the pointers without deleting, since the kept items are
    // appended again, in their old order.
    if (kept.size() != materialMaps->items.size()) {
        materialMaps->Clear();
        for (TVX_Thingy* item : kept) materialMaps->Append(item);
    }
    // This runs after the deletions so that a channel naming a map just deleted for want of a
    // source is reset too. Id 0 means no map.
    for (int m = 0; m < materials->Count(); ++m)
        if (TKZMMaterial* material = materials->Get(m))
            for (TKZMMaterialChannel* channel : material->Channels().items)
                if (channel && channel->GetMapID() != 0 && !GetThingyFromID<TKZMMaterialMap>(channel->GetMapID()))
                    channel->SetMapID(0);
}

// Rebuilds the list of one map with a walk over all polygons; `position` is the map's index in the
// mesh's list. To refresh several maps use `UpdateMapQuadTrees`, which shares one walk among them.
void TVX_Mesh::UpdateMapQuadTree(TKZMMaterialMap* map, int position)
{
    if (!map) return;
    if (!map->GetMapSource()) {
        // Without a source the list is not recomputed, but it is still set again so that
        // `SetPolygonList` receives the position.
        map->SetPolygonList(map->GetPolygonList(), position);
        return;
    }
    std::vector<int32_t> list;
    mesh_painting::ForEachPolygonByMaterial(
        *this, [map](TKZMMaterial* material) { return material->IsMapInMaterial(map); },
        [&](int p) { list.push_back(p); });
    map->SetPolygonList(std::move(list), position);
}

void TVX_Mesh::UpdateMapQuadTrees()
{
    const int mapCount = GetMaterialMapCount();
    const int materialCount = materials->Count();
    // Per material, the positions of the maps with a source that it holds:
    // one walk over the polygons then gives every map its list.
    std::vector<std::vector<int>> mapsOf(static_cast<size_t>(materialCount));
    // Indexed by map position. A map whose materials no polygon uses keeps an empty list here, and
    // that empty list replaces its old one at the end.
    std::vector<std::vector<int32_t>> lists(static_cast<size_t>(mapCount));
    std::vector<size_t> sizes(static_cast<size_t>(mapCount), 0);
    bool anyListed = false;
    for (int i = 0; i < mapCount; ++i) {
        TKZMMaterialMap* map = GetMaterialMap(i);
        if (!map || !map->GetMapSource()) continue;
        // A map is entered once per material, even if several of the material's channels name it,
        // so a polygon appears only once in a map's list.
        for (int m = 0; m < materialCount; ++m)
            if (TKZMMaterial* material = materials->Get(m); material && material->IsMapInMaterial(map)) {
                mapsOf[static_cast<size_t>(m)].push_back(i);
                anyListed = true;
            }
    }
    if (anyListed) {
        // Slices of the polygons count their entries per map, then write
        // them from their offsets: each list in polygon order on any pool.
        const int polygonTotal = GetPolygonCount();
        constexpr int kSlice = 16384;
        // Rounded up so that the rest gets a slice of its own: 40000 polygons give (40000 + 16383)
        // / 16384 = 3 slices, the last one covering 32768 to 39999.
        const int sliceCount = (polygonTotal + kSlice - 1) / kSlice;
        // Keeps the index within `mapsOf`; a polygon with a material index out of range goes into
        // no list.
        const auto materialOf = [&](int p) {
            const int m = polygons[static_cast<size_t>(p)].material;
            return m >= 0 && m < materialCount ? m : -1;
        };
        // One row per slice with one counter per map. A slice touches only its own row, so the
        // counting needs no locks.
        std::vector<size_t> at(static_cast<size_t>(sliceCount) * static_cast<size_t>(mapCount), 0);
        const auto slot = [&](int slice, int i) -> size_t& {
            return at[static_cast<size_t>(slice) * static_cast<size_t>(mapCount) + static_cast<size_t>(i)];
        };
        const auto forSlices = [&](auto&& body) {
            TKZMForEachRange(sliceCount, [&](int first, int end) {
                for (int slice = first; slice < end; ++slice)
                    body(slice, slice * kSlice, std::min(polygonTotal, (slice + 1) * kSlice));
            }, 1);
        };
        forSlices([&](int slice, int first, int end) {
            for (int p = first; p < end; ++p)
                if (const int m = materialOf(p); m >= 0)
                    for (int i : mapsOf[static_cast<size_t>(m)]) ++slot(slice, i);
        });
        for (int i = 0; i < mapCount; ++i) {
            // Turns counts into start offsets: `exchange` stores the running total in the slot and
            // returns the count, which is then added to the total. Counts 5, 3, 4 become offsets
            // 0, 5, 8 and a size of 12.
            for (int slice = 0; slice < sliceCount; ++slice)
                sizes[static_cast<size_t>(i)] += std::exchange(slot(slice, i), sizes[static_cast<size_t>(i)]);
            // The lists get their full size before the parallel pass, which writes into existing
            // elements; growing a vector there would move it under the other threads.
            lists[static_cast<size_t>(i)].resize(sizes[static_cast<size_t>(i)]);
        }
        // Each slot now serves as a write cursor. With the offsets 0, 5, 8, slice 1 fills places 5
        // to 7 and stops where slice 2 began. This holds only while both passes select the same
        // polygons and maps.
        forSlices([&](int slice, int first, int end) {
            for (int p = first; p < end; ++p)
                if (const int m = materialOf(p); m >= 0)
                    for (int i : mapsOf[static_cast<size_t>(m)]) lists[static_cast<size_t>(i)][slot(slice, i)++] = p;
        });
    }
    for (int i = 0; i < mapCount; ++i) {
        TKZMMaterialMap* map = GetMaterialMap(i);
        if (!map) continue;
        if (!map->GetMapSource())
            UpdateMapQuadTree(map, i);  // keeps its list
        else
            map->SetPolygonList(std::move(lists[static_cast<size_t>(i)]), i);
    }
}

// Compares ids, so the answer does not depend on whether the map can currently reach its source.
bool TVX_Mesh::UsesSourceMap(TKZMMaterialMapSource* source) const
{
    if (!source) return false;
    for (int i = 0; i < GetMaterialMapCount(); ++i)
        if (TKZMMaterialMap* map = GetMaterialMap(i); map && map->GetMapSourceID() == source->GetID()) return true;
    return false;
}

// Works per map, not per source: a source shared by two maps is announced twice.
void TVX_Mesh::SendColorMapsToOpenGL()
{
    for (int i = 0; i < GetMaterialMapCount(); ++i)
        if (TKZMMaterialMap* map = GetMaterialMap(i))
            if (TKZMMaterialMapSource* source = map->GetMapSource()) TVX_OnWholeMapChanged(source);
}

// Gives each channel that uses a map a binding, first by looking for a source that already carries
// the file's short name, then by locating and importing the file.
void TVX_Mesh::ImportMapsAfterImportObject()
{
    // With map import turned off, the channels lose their file names but keep their map ids.
    if (!TVX_DoImportMaps()) {
        for (int m = 0; m < materials->Count(); ++m)
            if (TKZMMaterial* material = materials->Get(m))
                for (TKZMMaterialChannel* channel : material->Channels().items)
                    if (channel) channel->SetMapFileName("");
        return;
    }
    // A mesh that already has maps is left as it is, without the topology refresh at the end.
    if (GetMaterialMapCount() > 0) return;
    std::set<std::string> notFound;
    bool stopAsking = false;
    for (int m = 0; m < materials->Count(); ++m) {
        TKZMMaterial* material = materials->Get(m);
        if (!material) continue;
        for (TKZMMaterialChannel* channel : material->Channels().items) {
            if (!channel) continue;
            if (!channel->MapInUse()) {
                channel->SetMapID(0);
                continue;
            }
            const std::string fileName = channel->GetMapFileName();
            const std::string shortName = mesh_painting::ShortName(fileName);
            bool bound = false;
            if (TVX_TreeGroup* tree = TVX_GetMapSourceTree()) {
                // Stops at the first source whose name matches, even if no map could be made from
                // it; the channel then falls through to the file search. Only short names are
                // compared, so "body/skin.png" and "head/skin.png" lead to the same source.
                for (TVX_Queue<TKZMMaterialMapSource*> sources = tree->GetItemQueue<TKZMMaterialMapSource*>(0);
                     !sources.IsEmpty(); sources++) {
                    TKZMMaterialMapSource* source = sources.Front();
                    if (KZMstrcmpi(source->GetName(), shortName.c_str()) != 0) continue;
                    if (TKZMMaterialMap* map = TVX_GetMapFromSource(this, source, true)) {
                        channel->SetMapID(map->GetID());
                        bound = true;
                    }
                    break;
                }
            }
            if (bound) continue;
            // The user is asked at most once per file name, and not at all
            // once the search said to stop.
            std::string located = fileName;
            const bool ask = !stopAsking && notFound.count(fileName) == 0;
            if (TVX_LocateFile(located, ask, &stopAsking)) {
                if (TKZMMaterialMapSource* source = TVX_ImportImageMap(located.c_str())) {
                    // The short name is what the search above compares, so a later channel with
                    // the same file can reuse this source instead of importing it again.
                    source->SetName("%s", shortName.c_str());
                    if (TKZMMaterialMap* map = TVX_CreateNewMap(this, source)) channel->SetMapID(map->GetID());
                    source->NoLongerInUse();
                }
            } else {
                // Only names that could not be located are noted. A later channel with such a name
                // is still searched for, but without a question to the user.
                notFound.insert(fileName);
            }
        }
    }
    OnMapTopologyChanged();
}

// ---- Lookups ------------------------------------------------------------------------------------

namespace mesh_painting {

// Returns null when any link is absent: no channel, an id that leads to no map, or a map without a
// source. The three lookups below differ only in how they choose the channel.
TKZMMaterialMapSource* SourceOfChannel(const TKZMMaterialChannel* channel)
{
    if (!channel) return nullptr;
    TKZMMaterialMap* map = GetThingyFromID<TKZMMaterialMap>(channel->GetMapID());
    return map ? map->GetMapSource() : nullptr;
}

}  // namespace mesh_painting

TKZMMaterialMapSource* TVX_Mesh::GetColorMapFromPolygon(TVX_Viewport*, int polygon)
{
    TKZMMaterial* material = materials->Get(vGetPolyM(polygon));
    return material ? mesh_painting::SourceOfChannel(material->GetCachedChannel(TKZMMaterial::Color)) : nullptr;
}

TKZMMaterialMapSource* TVX_Mesh::GetMapFromPolygon(std::string channelName, int polygon)
{
    TKZMMaterial* material = materials->Get(vGetPolyM(polygon));
    return material ? mesh_painting::SourceOfChannel(material->GetChannelFromName(channelName.c_str())) : nullptr;
}

TKZMMaterialMapSource* TVX_Mesh::GetCurrentChannelMapFromPolygon(TVX_Viewport* viewport, int polygon)
{
    TKZMMaterial* material = materials->Get(vGetPolyM(polygon));
    return material ? mesh_painting::SourceOfChannel(TVX_GetActiveChannelFromMaterial(viewport, material)) : nullptr;
}

// Only reads the flags; one marked map is enough, and the mark stays set after the call.
bool TVX_Mesh::HasMaterialsChanged() const
{
    for (int i = 0; i < GetMaterialMapCount(); ++i)
        if (TKZMMaterialMap* map = GetMaterialMap(i); map && map->flags[1]) return true;
    return false;
}

// The flag is cleared everywhere first, so polygons whose material is no longer transparent lose
// it. It is a snapshot: call this again after changing a channel's strength or a polygon's
// material.
void TVX_Mesh::UpdateTransparencyFlags()
{
    for (uint32_t& flags : polygonFlags) flags &= ~TVX_Polygon_Transparent;
    mesh_painting::ForEachPolygonByMaterial(
        *this,
        [](TKZMMaterial* material) {
            TKZMMaterialChannel* channel = material->GetChannelFromName("Transparency");
            // Only the strength decides, not the map's content; a missing channel or a strength of
            // zero leaves the polygon opaque.
            return channel && channel->strength > 1e-30f;
        },
        [&](int p) { polygonFlags[static_cast<size_t>(p)] |= TVX_Polygon_Transparent; });
}

bool TVX_Mesh::AreViewportsUVWsValid(const TVX_Viewport* viewport) const
{
    if (!viewport) return false;
    const int index = viewport->ViewportIndex;
    // The range test comes before the array access, so a viewport with an index outside 0 to 3 is
    // reported as not valid.
    return index >= 0 && index < 4 && viewportUVsValid[index];
}
