// The engine's set-up, its configuration files and the list of destination
// maps (client mode: TVX_TransTextureTransferTool_Client.cpp, output:
// TVX_TransTextureTransferTool_Output.cpp).
#include "transfer/TVX_TransTextureTransferTool.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/TVX_Application.h"
#include "app/managers/TVX_MapManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/TOS.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_VoxelTreeGrid.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "transfer/TVX_TransferText.h"

namespace {

// Null while the application or its worker manager does not exist, so callers have to test the
// result.
TVX_MapManager* Maps() { return App && App->GetWorkerManager() ? App->GetWorkerManager()->MapManager() : nullptr; }

// Reads every line of a configuration text file (at most `limit` characters
// a line) as command and argument; false when the file cannot be opened.
template <class OnLine>
bool ReadCommandFile(const char* fileName, size_t limit, OnLine onLine)
{
    FILE* file = fileName ? fopen(fileName, "rb") : nullptr;
    if (!file) return false;
    std::string line, command, argument;
    for (;;) {
        if (TOS::ReadLine(line, file, limit) && !line.empty()) {
            TVX_SplitCommandLine(line, command, argument);
            if (!command.empty()) onLine(command, argument);
        }
        // The end of the file is tested after the line was handled, so text read together with the
        // end still counts. Stopping on a read error as well keeps the loop from spinning.
        if (feof(file) || ferror(file)) break;
    }
    fclose(file);
    return true;
}

TKZMMaterial* MaterialNamed(TVX_Mesh* mesh, const std::string& name)
{
    // The comparison is case-sensitive and the first material of that name wins; empty slots are
    // passed over.
    for (int m = 0; m < mesh->GetMaterialCount(); ++m)
        if (TKZMMaterial* material = mesh->materials->Get(m); material && name == material->GetName()) return material;
    return nullptr;
}

const char* MeshName(TVX_Mesh* mesh)
{
    // Falls back to an empty string, never null, because the result goes straight into a "%s" of a
    // message.
    return mesh && mesh->GetOwnerObject() ? mesh->GetOwnerObject()->GetName() : "";
}

}  // namespace

// --- MapGroupInfo ---

TKZMMaterialMapSource* MapGroupInfo::GetMapForChannel(const std::string& channel) const
{
    // Null means that the group has no map for this channel yet, which is the cue for
    // CreateOrAssignNewMap to make one.
    auto it = maps.find(channel);
    return it == maps.end() ? nullptr : it->second;
}

bool MapGroupInfo::MaterialInGroup(const TKZMMaterial* material) const
{
    // Compares pointers, not names. A null material belongs to no group, since LoadDestMapGroups
    // adds none.
    return std::find(materials.begin(), materials.end(), material) != materials.end();
}

void MapGroupInfo::Clean()
{
    // The file is closed before it is deleted by name. Both members are cleared afterwards, so a
    // second call does nothing.
    if (writeFile) fclose(writeFile);
    writeFile = nullptr;
    if (!tempFileName.empty()) OS.OS_DeleteFile(tempFileName.c_str(), false);
    tempFileName.clear();
}

// --- The engine ---

TVX_TransTextureTransferTool::TVX_TransTextureTransferTool() : voxelGrid(std::make_unique<TVX_VoxelTreeGrid>()) {}
TVX_TransTextureTransferTool::~TVX_TransTextureTransferTool() = default;

std::string TVX_TransTextureTransferTool::CorrespondenceFileName(const std::string& folder, const std::string& group)
{
    // No separator is inserted, so the folder has to end with one: "out/" and "Head" give
    // "out/S2D_Head".
    return folder + "S2D_" + group;
}

void TVX_TransTextureTransferTool::SetProgress(int percent)
{
    progress = percent;
    // A callback returning false asks for a stop. This just raises the flag; PerformTransfer
    // lowers it again at the start of a run.
    if (progressCallback && !progressCallback(percent)) cancelled = true;
}

void TVX_TransTextureTransferTool::SetStatus(int code)
{
    // OK is ignored, so a later success cannot wipe out an earlier error. SetupTransfer is what
    // puts the status back to OK, while a further error replaces the one before.
    if (code == eTransTextureTransfer_OK) return;
    status = code;
    OS.ErrorMessage("Error %d", code);
}

int TVX_TransTextureTransferTool::AdjustMapDimension(int size) const
{
    // Client mode keeps the size given. Otherwise settings 0 to 3 mean a quarter, half, the same
    // and double, so 1024 becomes 256, 512, 1024 or 2048. Division rounds down: 1026 at setting 0
    // gives 256.
    if (clientMode) return size;
    switch (resolution) {
        case 0: return size / 4;
        case 1: return size / 2;
        case 3: return size * 2;
        default: return size;
    }
}

void TVX_TransTextureTransferTool::SetupTransfer(SkinshiftConfiguration* configuration, TVX_Mesh* source,
                                                 TVX_Mesh* dest, const char* folder, const char* filePrefix,
                                                 const char* format, int outputResolution)
{
    config = configuration;
    sourceMesh = source;
    destMesh = dest;
    outputFolder = folder ? folder : "";
    prefix = filePrefix ? filePrefix : "";
    imageFormat = format ? format : "";
    // Must be set before the map groups are loaded below, because LoadDestMapGroups scales each
    // group's size with it. clientMode influences that scaling too, so it has to be settled before
    // this method is called.
    resolution = std::clamp(outputResolution, 0, 3);
    status = eTransTextureTransfer_OK;
    askBeforeOverwrite = true;
    mapsWritten = 0;
    destMaps.clear();
    const int selected = destMesh ? destMesh->GetSelectedVertexCount() : 0;
    // A partial selection alone restricts the transfer. With 5000 vertices, 1200 selected ones
    // limit it, while 0 or all 5000 mean the whole figure.
    selectedOnly = destMesh && selected > 0 && selected < destMesh->GetVertexCount();
    // PerformTransfer refuses to run without a configuration, so the group settings need no update
    // here.
    if (!config) return;
    // The bleed files are optional: their results are ignored. config->folder is joined without a
    // separator, so it must bring its own.
    LoadBleedIndices(sourceMesh, (config->folder + "SourceBleedIndices.txt").c_str());
    LoadBleedIndices(destMesh, (config->folder + "DestBleedIndices.txt").c_str());
    // Groups are used if the file opened and gave at least one group; otherwise the list of maps
    // comes from the maps the destination already has.
    useMapGroups = LoadDestMapGroups(destMesh, (config->folder + "DestMapGroups.txt").c_str()) && !mapGroups.empty();
}

bool TVX_TransTextureTransferTool::LoadBleedIndices(TVX_Mesh* mesh, const char* fileName)
{
    if (!mesh) return false;
    return ReadCommandFile(fileName, 998, [&](const std::string& name, const std::string& value) {
        if (TKZMMaterial* material = MaterialNamed(mesh, name))
            material->SetPropertyInt("bleedGroup", static_cast<int32_t>(atoi(value.c_str()) & 0xFF));
    });
}

bool TVX_TransTextureTransferTool::LoadDestMapGroups(TVX_Mesh* mesh, const char* fileName)
{
    mapGroups.clear();
    if (!mesh) return false;
    MapGroupInfo* current = nullptr;
    return ReadCommandFile(fileName, 998, [&](const std::string& command, const std::string& argument) {
        // A "group" line opens a group and the "mat" lines after it fill it. "group Head 2048
        // 2048" followed by "mat Face" puts Face into Head, which is 1024 by 1024 in create mode
        // at resolution 1.
        if (strcasecmp(command.c_str(), "group") == 0) {
            // One character more than the 999 that the scan below may store, for the terminating
            // zero.
            char name[1000];
            int width = 0, height = 0;
            if (sscanf(argument.c_str(), "%999s %d %d", name, &width, &height) != 3) return;
            if (!TVX_IsPlainFileNamePart(name)) {  // the name becomes part of file names
                OS.WarningMessage("The map group name \"%s\" was refused: a group name may not hold \"/\", \"\\\" "
                                  "or \"..\".",
                                  name);
                current = nullptr;  // its "mat" lines join no other group
                return;
            }
            if (width <= 0 || height <= 0) return;
            auto group = std::make_unique<MapGroupInfo>();
            group->name = name;
            group->width = AdjustMapDimension(width);
            group->height = AdjustMapDimension(height);
            // The raw pointer remains valid after the move into the list, because the group itself
            // stays where it was allocated and only its ownership changes hands.
            current = group.get();
            mapGroups.push_back(std::move(group));
        } else if (strcasecmp(command.c_str(), "mat") == 0) {
            // Material lines before the first group, or after a refused one, have nowhere to go
            // and are dropped.
            if (!current) return;
            if (TKZMMaterial* material = MaterialNamed(mesh, argument))
                current->materials.push_back(material);
            else
                OS.WarningMessage("The material %s was not found in the object %s", argument.c_str(), MeshName(mesh));
        }
    });
}

void TVX_TransTextureTransferTool::GenerateListOfDestMaps()
{
    destMaps.clear();
    auto addTiles = [&](const std::string& channel, int width, int height, MapGroupInfo* group,
                        TKZMMaterialMapSource* map) {
        // Client mode takes a map as a single tile; create mode cuts it into tiles of at most 1024
        // texels. A 2048 by 1536 map gives four, the lower two covering rows 1024 to 1535.
        const int tile = clientMode ? std::max(width, height) : 1024;
        if (tile <= 0) return;
        for (int y = 0; y < height; y += tile)
            for (int x = 0; x < width; x += tile) {
                auto entry = std::make_unique<TVX_DestMapInfo>();
                entry->channel = channel;
                entry->group = group;
                entry->map = map;
                entry->texelMin[0] = x;
                entry->texelMin[1] = y;
                // The upper texel bound is exclusive and cut at the map's edge, so neighbouring
                // tiles meet without overlapping.
                entry->texelMax[0] = std::min(x + tile, width);
                entry->texelMax[1] = std::min(y + tile, height);
                for (int a = 0; a < 2; ++a) {
                    // Texture coordinates are fractions of the whole map, not of the tile: columns
                    // 1024 to 2048 of a map 2048 wide become 0.5 to 1.
                    const float size = static_cast<float>(a == 0 ? width : height);
                    entry->uvMin[a] = static_cast<float>(entry->texelMin[a]) / size;
                    entry->uvMax[a] = static_cast<float>(entry->texelMax[a]) / size;
                }
                destMaps.push_back(std::move(entry));
            }
    };
    if (useMapGroups) {
        // Group entries start without a map; CreateOrAssignNewMap supplies it later, once the tile
        // is known to be needed.
        for (const auto& group : mapGroups)
            for (TKZMMaterial* material : group->materials)
                for (TKZMMaterialChannel* channel : material->Channels().items)
                    if (channel) addTiles(channel->GetName(), group->width, group->height, group.get(), nullptr);
    } else if (destMesh) {
        for (int i = 0; i < destMesh->GetMaterialMapCount(); ++i) {
            TKZMMaterialMap* binding = destMesh->GetMaterialMap(i);
            TKZMMaterialMapSource* source = binding ? binding->GetMapSource() : nullptr;
            if (!source) continue;
            std::string channelName;
            // The channel name comes from the first material channel showing this map, and stays
            // empty when no material shows it.
            for (int m = 0; m < destMesh->GetMaterialCount() && channelName.empty(); ++m)
                if (TKZMMaterial* material = destMesh->materials->Get(m))
                    for (TKZMMaterialChannel* channel : material->Channels().items)
                        if (channel && channel->GetMapSource() == source) {
                            channelName = channel->GetName();
                            break;
                        }
            addTiles(channelName, source->GetWidth(), source->GetHeight(), nullptr, source);
        }
    }
    // An empty list counts as an error, which makes PerformTransfer stop before any map is
    // created.
    if (destMaps.empty()) SetStatus(eTransTextureTransfer_NoDestMaps);
}

// Finds the box in space around the destination polygons that reach into this tile, so that tiles
// far from the source can be ruled out cheaply. It dereferences the entry's group, which must not
// be null.
void TVX_TransTextureTransferTool::CalculateMinMaxFromDest(TVX_DestMapInfo* entry)
{
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    bool counted = false;
    // Starts at a value that differs even from an index of -1, so the first polygon always
    // triggers the lookup. Runs of polygons with the same material then share one search of the
    // group.
    int lastMaterial = -2;
    bool inGroup = false;
    for (int p = 0; p < destMesh->GetPolygonCount(); ++p) {
        if (selectedOnly && destMesh->GetResolvedPSelect(p) < 1e-30f) continue;
        const int materialIndex = destMesh->vGetPolyM(p);
        if (materialIndex != lastMaterial) {
            lastMaterial = materialIndex;
            inGroup = entry->group->MaterialInGroup(destMesh->materials->Get(materialIndex));
        }
        // A polygon without texture vertices has no place in any map.
        if (!inGroup || !PolygonHasTextureVertices(destMesh, p)) continue;
        const int n = destMesh->vGetPolyN(p);
        float tmin[2] = {1e30f, 1e30f}, tmax[2] = {-1e30f, -1e30f};
        for (int k = 0; k < n; ++k) {
            const float* t = destMesh->textureVertices.Element(destMesh->vGetPolyVT(p, k));
            for (int a = 0; a < 2; ++a) {
                tmin[a] = std::min(tmin[a], t[a]);
                tmax[a] = std::max(tmax[a], t[a]);
            }
        }
        // Compares bounding rectangles in texture space, and merely touching the tile counts as
        // reaching it. A polygon may thus be included although its surface misses the tile, which
        // can enlarge the box but not lose anything.
        if (tmax[0] < entry->uvMin[0] || tmin[0] > entry->uvMax[0] || tmax[1] < entry->uvMin[1] ||
            tmin[1] > entry->uvMax[1])
            continue;
        counted = true;
        for (int k = 0; k < n; ++k) {
            const float* x = destMesh->resolvedVertices.Element(destMesh->vGetPolyV(p, k));
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], x[a]);
                hi[a] = std::max(hi[a], x[a]);
            }
        }
    }
    if (!counted) {
        // Marking the first axis is enough, because both PrepareDestMaps and
        // TestMinMaxAgainstSource check that axis for emptiness.
        entry->boxMin[0] = 1.0f;  // an empty box: min above max
        entry->boxMax[0] = 0.0f;
        return;
    }
    for (int a = 0; a < 3; ++a) {
        // The margin lets a source surface lying slightly off the destination still overlap the
        // box.
        entry->boxMin[a] = lo[a] - boundsMargin;
        entry->boxMax[a] = hi[a] + boundsMargin;
    }
}

// Tells whether the source has at least one usable polygon near the tile; it stops at the first
// whose box meets the entry's box.
bool TVX_TransTextureTransferTool::TestMinMaxAgainstSource(TVX_DestMapInfo* entry)
{
    if (entry->boxMin[0] > entry->boxMax[0]) return false;
    int lastMaterial = -2;
    bool hasMap = false;
    for (int p = 0; p < sourceMesh->GetPolygonCount(); ++p) {
        const int materialIndex = sourceMesh->vGetPolyM(p);
        if (materialIndex != lastMaterial) {
            lastMaterial = materialIndex;
            // Asked once per run of polygons with the same material, which relies on the map
            // depending on the material and channel alone.
            hasMap = sourceMesh->GetMapFromPolygon(entry->channel, p) != nullptr;
        }
        if (!hasMap) continue;
        // Create mode samples the source in texel space: a polygon without
        // texture vertices gives it nothing. Client mode's records need no
        // source coordinates.
        if (!clientMode && !PolygonHasTextureVertices(sourceMesh, p)) continue;
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        for (int k = 0; k < sourceMesh->vGetPolyN(p); ++k) {
            const float* x = sourceMesh->resolvedVertices.Element(sourceMesh->vGetPolyV(p, k));
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], x[a]);
                hi[a] = std::max(hi[a], x[a]);
            }
        }
        bool overlap = true;
        // Boxes have to overlap on all three axes, and touching counts: 0 to 1 and 1 to 2 meet.
        for (int a = 0; a < 3; ++a) overlap = overlap && hi[a] >= entry->boxMin[a] && lo[a] <= entry->boxMax[a];
        if (overlap) return true;
    }
    return false;
}

void TVX_TransTextureTransferTool::CreateOrAssignNewMap(TVX_DestMapInfo* entry)
{
    MapGroupInfo* group = entry->group;
    // Tiles of one group and channel share a single map. The first tile that needs it creates it,
    // and later ones must not clear it again.
    if (TKZMMaterialMapSource* existing = group->GetMapForChannel(entry->channel)) {
        entry->map = existing;
        return;
    }
    TVX_MapManager* maps = Maps();
    // Prefix "A_", group "Head", channel "Color" and format "png" give "A_Head_Color.png".
    const std::string name = prefix + group->name + "_" + entry->channel + "." + imageFormat;
    TKZMMaterialMapSource* map = maps ? maps->CreateNewImageMap(name.c_str(), group->width, group->height) : nullptr;
    if (!map || !map->GetPixels()) {
        OS.ErrorMessage("Error creating new map %s, ( %dx%d)", name.c_str(), group->width, group->height);
        SetStatus(eTransTextureTransfer_CannotCreateMap);
        return;
    }
    TKZMMaterialMapSource* target = maps->GetEditTarget(map, true);
    // Without a separate edit target the new map itself is filled.
    if (!target) target = map;
    // The whole map gets its background before any transfer, so texels that the transfer never
    // reaches hold a defined colour. The mask takes its size from the target being filled.
    target->ClearToColor(FillColourOf(entry->channel).data());
    target->GetAlphaMask().SetDimensions(target->GetWidth(), target->GetHeight(), 1);
    target->GetAlphaMask().ClearToValue(255);
    group->maps[entry->channel] = map;
    entry->map = map;
    TKZMMaterialMap* binding = maps->GetMapFromSource(destMesh, map, true);
    // Every channel of this name in the group's materials is pointed at the new map, so the
    // destination shows the result and IsMapInChannel finds it there.
    for (TKZMMaterial* material : group->materials)
        for (TKZMMaterialChannel* channel : material->Channels().items)
            if (channel && binding && entry->channel == channel->GetName()) channel->SetMapID(binding->GetID());
    map->NoLongerInUse();
}

std::array<unsigned char, 3> TVX_TransTextureTransferTool::FillColourOf(const std::string& channel)
{
    // Transparency starts out black and every other channel white; the name has to match exactly,
    // including case.
    if (channel == "Transparency") return {0, 0, 0};
    return {255, 255, 255};
}

void TVX_TransTextureTransferTool::PrepareDestMaps()
{
    // The maps the destination shows before it is given the new ones.
    std::vector<const TKZMMaterialMapSource*> before;
    // Collected before the loop, since CreateOrAssignNewMap changes these bindings and the map
    // manager is told the earlier state at the end.
    for (int i = 0; destMesh && i < destMesh->GetMaterialMapCount(); ++i)
        if (TKZMMaterialMap* binding = destMesh->GetMaterialMap(i)) before.push_back(binding->GetMapSource());
    for (const auto& entry : destMaps) {
        entry->valid = false;
        // The steps below dereference the group, so an entry without one stops here and remains
        // invalid.
        if (!entry->group) continue;
        CalculateMinMaxFromDest(entry.get());
        if (entry->boxMin[0] > entry->boxMax[0]) continue;
        // Both tests come before the map is created, so a group that the source does not reach
        // costs no image memory.
        if (!TestMinMaxAgainstSource(entry.get())) continue;
        CreateOrAssignNewMap(entry.get());
        if (status != eTransTextureTransfer_OK) return;
        // Called for its side effect: the result is ignored, but a map found in a channel of
        // another name sets the error status checked next.
        IsMapInChannel(destMesh, entry->map, entry->channel);
        if (status != eTransTextureTransfer_OK) return;
        entry->valid = true;
    }
    // Only the destination's bindings changed: the other maps' overdraw
    // buffers (the source figure's, which neither mode reads) keep what the
    // latest rebuild drew for them, the same bytes a full rebuild draws.
    // Client mode reads the new maps' buffers only in the output: they are
    // drawn while the fill waits for its rows.
    if (TVX_MapManager* maps = Maps())
        maps->OnMeshMapTopologyChanged(destMesh, before, clientMode ? &pendingOverdraw : nullptr);
}

void TVX_TransTextureTransferTool::FinishDestOverdraw()
{
    // Nothing is pending in create mode or after an earlier call, so calling this repeatedly does
    // no harm.
    if (!pendingOverdraw) return;
    pendingOverdraw->Finish();
    pendingOverdraw.reset();
}

// False has two meanings: the map sits in a channel of another name, which also sets an error, or
// no material uses it, which does not.
bool TVX_TransTextureTransferTool::IsMapInChannel(TVX_Mesh* mesh, TKZMMaterialMapSource* map,
                                                  const std::string& channel)
{
    bool found = false;
    for (int m = 0; mesh && map && m < mesh->GetMaterialCount(); ++m)
        if (const TKZMMaterial* material = mesh->materials->Get(m))
            for (const TKZMMaterialChannel* c : material->Channels().items) {
                if (!c || c->GetMapSource() != map) continue;
                if (channel != c->GetName()) {
                    SetStatus(eTransTextureTransfer_MapNotInChannel);
                    return false;
                }
                found = true;
            }
    return found;
}

bool TVX_TransTextureTransferTool::IsTheNextMapGroupTheSame(const TVX_DestMapInfo* entry, int index) const
{
    // Invalid entries are skipped, so the answer concerns the next tile that will be processed.
    // With groups A, A (invalid) and B, asking for the first entry from index 1 reaches B and
    // gives false. At the end of the list the answer is false as well.
    for (size_t k = static_cast<size_t>(std::max(index, 0)); k < destMaps.size(); ++k)
        if (destMaps[k]->valid) return destMaps[k]->group == entry->group;
    return false;
}

// Runs the whole transfer on what SetupTransfer stored: checks, list of tiles, maps, transfer,
// output. Each stage reports trouble through the status, which is tested before the next begins.
// As the status is not reset here, SetupTransfer has to be called again after a failed run.
bool TVX_TransTextureTransferTool::PerformTransfer()
{
    cancelled = false;
    mapsWritten = 0;
    matWritten = false;
    filledMaps.clear();
    if (!config || !sourceMesh || !destMesh) return false;
    // The destination's maps are laid out by its texture coordinates, and
    // create mode samples the source by its own.
    if (!CheckFigureHasTextureCoordinates(destMesh)) return false;
    // Client mode is exempt, as it does not need the source's texture coordinates.
    if (!clientMode && !CheckFigureHasTextureCoordinates(sourceMesh)) return false;
    GenerateListOfDestMaps();
    if (status != eTransTextureTransfer_OK) return false;
    PrepareDestMaps();
    if (status != eTransTextureTransfer_OK) return false;
    if (clientMode)
        PerformTransfer_Client();
    else
        PerformTransfer_Create();
    // A failed or cancelled run leaves nothing on disk: its maps would hold
    // only their fill colour where the transfer did not reach.
    if (status != eTransTextureTransfer_OK || cancelled) return false;
    OutputMaps();
    // Cancelling is checked once more because it can also happen during the output. Success
    // further requires at least one written map and the written material file flag, so a run that
    // produced nothing reports false.
    return status == eTransTextureTransfer_OK && !cancelled && mapsWritten > 0 && matWritten;
}
