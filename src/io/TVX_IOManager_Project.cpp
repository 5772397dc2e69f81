// The project file (writer and top-level reader) and the project commands of
// the import/export manager.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/TVX_AppTexts.h"
#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_RenderManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/managers/TVX_StateVariableManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "app/TVX_WorkerManager.h"
#include "app/TVX_GroupFromPath.h"
#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/KZMTimer.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/TVX_SaveItemIDs.h"
#include "core/TVX_Text_IO.h"
#include "io/TVX_IOManager.h"
#include "io/TVX_SafeFile.h"
#include "mesh/KZMImageLoader.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMPolygonPointAllocator.h"
#include "render/raster/TVX_Layer.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_MapLayer.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_Selection.h"
#include "scene/TVX_SelectionUnion.h"

namespace project_detail {

constexpr int kUserGroupCount = 30;  // display groups 0..29 are written; 30 and 31 are rebuilt

const char* const kAcceptedHeaders[] = {"Tarvix-5.1 Project File", "Velmora Project File", "Tarvix Project File"};

// Compares only as many characters as each accepted header has and ignores case, so "TARVIX
// PROJECT FILE 2" passes by the third entry. IsProjectFile and LoadProject_v2 both decide by this
// test, so a header that is written must begin with one of the entries to be readable again.
bool IsAcceptedHeader(const char* line)
{
    for (const char* header : kAcceptedHeaders)
        if (KZMstrncmpi(line, header, static_cast<unsigned>(std::strlen(header))) == 0) return true;
    return false;
}

void WriteFlag(FILE* file, const char* key, bool value) { TVX_WriteKeyInt(file, key, value ? 1 : 0); }

// Exactly 16 numbers, or the matrix stays.
bool ReadMatrix(const char* text, float* matrix)
{
    // Room for a seventeenth number lets a line with too many be told from a good one. The numbers
    // land here first, so a refused line leaves the caller's matrix untouched.
    float values[17];
    if (TVX_TextToFloats(text, values, 17) != 16) return false;
    std::memcpy(matrix, values, sizeof(float) * 16);
    return true;
}

// Any integer other than 0 counts as true, while WriteFlag writes only 1 or 0.
bool Flag(const char* value) { return TVX_TextToInt(value) != 0; }
float Decimal(const char* value) { return static_cast<float>(TVX_TextToDouble(value)); }
bool Is(const char* command, const char* key) { return std::strcmp(command, key) == 0; }
bool IsAnyCase(const char* command, const char* key) { return KZMstrcmpi(command, key) == 0; }

// Says where a tiling key is read from or written to. With a tiling service the state is copied
// into scratch and live is true, so a change reaches the service only through ApplyTiling. Without
// one the result points at io->HostTiling itself, and a change there takes effect at once.
TVX_TilingState* TilingOf(TVX_IOManager* io, TVX_TilingState& scratch, bool& live)
{
    auto* tiling = TVX_HubService<TVX_BrushTiling>(TVX_ManagerSlot::BrushTile);
    live = tiling != nullptr;
    if (!tiling) return &io->HostTiling;
    scratch = tiling->GetTilingState();
    return &scratch;
}

void ApplyTiling(const TVX_TilingState& state)
{
    if (auto* tiling = TVX_HubService<TVX_BrushTiling>(TVX_ManagerSlot::BrushTile)) tiling->SetTilingState(state);
}

// The folder path of a map in the map tree as GetGroupFromPath reads it
// ("Image Maps:Folder:Sub:"); empty for a map in the root.
std::string FolderPathOf(TVX_TreeGroup* root, TKZMMaterialMapSource* map)
{
    TVX_TreeGroup* holder = TVX_UtilityManager::FindGroupWhichContainsID(root, map->GetID());
    // A map that no group holds is treated like one in the root: no mapFolder key is written for
    // it.
    if (!holder || holder == root) return "";
    std::vector<std::string> names;
    // The walk goes from the map's own group up towards the root, so the names come innermost
    // first and are joined in reverse below: "Sub", "Folder" ends as "Folder:Sub:" behind the
    // root's name.
    for (TVX_TreeGroup* group = holder; group && group != root; group = group->GetParent()) names.push_back(group->GetName());
    std::string path = std::string(root->GetName()) + ":";
    for (auto name = names.rbegin(); name != names.rend(); ++name) path += *name + ":";
    return path;
}

// Every map source of the map tree, in the order the project numbers them.
std::vector<TKZMMaterialMapSource*> ProjectMaps(TVX_MapManager* maps)
{
    // Writing and loading both depend on this order. WriteProjectBody numbers the map blocks by
    // it, and SetupSceneAfterLoad uses a channel's textureIndex as a position in this list.
    std::vector<TKZMMaterialMapSource*> list;
    if (maps)
        for (TKZMMaterialMapSource* map : maps->GetMapList().items) list.push_back(map);
    return list;
}

// Missing unions are created first and the groupings cleaned up after that, so the clean-up also
// sees the new unions. SaveProject_v2 runs this before writing, and SetupSceneAfterLoad runs it
// once the morphs and selections know their meshes.
void BringUnionsInLine(TVX_WorkerManager* hub)
{
    TVX_MorphManager* morphs = hub->MorphManager();
    TVX_SelectionManager* selections = hub->SelectionManager();
    if (morphs) morphs->CreateUnionsFromMissingMorphs();
    if (selections) selections->CreateUnionsFromMissingSelections();
    if (morphs) morphs->CleanupMeshMorphGroupings();
    if (selections) selections->CleanupMeshSelectionGroupings();
}

// With no current morph union, the first of the union tree becomes current
// (none when it cannot: a read-only morph).
void MakeFirstUnionCurrentIfNone(TVX_MorphManager* morphs)
{
    if (!morphs || morphs->GetCurrentMorphUnion()) return;
    TVX_Thingy* first = TVX_UtilityManager::GetFirstThingy(morphs->GetMorphUnions());
    // The cast gives null for a first item that is not a morph union, and then the call sets no
    // current union.
    morphs->SetCurrentMorphUnion(dynamic_cast<TVX_MorphUnion*>(first));
}

// While a project is written, arrays go as zlib blocks and item ids stay
// out (they are fresh in every run: left out, the same scene gives the same bytes).
class ProjectWriting {
public:
    // Both switches act on every writer, not only on this object's user. The object should
    // therefore live just as long as the writing does, which is why its users put it in an inner
    // block.
    ProjectWriting()
    {
        SetSaveAsBinaryFile(true);
        TVX_SetSaveItemIDs(false);
    }
    // Sets fixed values rather than the earlier ones, so two of these must not be nested: the end
    // of the inner one would switch the modes back while the outer one is still writing.
    ~ProjectWriting()
    {
        TVX_SetSaveItemIDs(true);
        SetSaveAsBinaryFile(false);
    }
    // A copy would run the destructor a second time and could end the modes in the middle of a
    // write.
    ProjectWriting(const ProjectWriting&) = delete;
    ProjectWriting& operator=(const ProjectWriting&) = delete;
};

// The whole-scene texts of the failures, with the cause.
void WarnSaveFailed(const char* path, const std::string& reason)
{
    OS.WarningMessage("%s: %s (%s)", Lang.GetText(1100), path, reason.c_str());
}


// A file refused for a reason the user can act on (not plain damage); what()
// is that reason, shown in the refusal that names the file.
class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The size a "map" block declares, read ahead (the file is put back): a size
// no map can have refuses the file, rather than leaving the new map at its
// blank default. A block without a size, or a file that cannot be
// repositioned, is left to the map's own reader.
void CheckMapBlockSize(FILE* file)
{
    // The stream stands just after the "map" line here, and the map's own reader must start from
    // the same place.
    const off_t start = ftello(file);
    if (start < 0) return;
    TVX_TextLineReader reader;
    std::string key, value;
    bool haveWidth = false, haveHeight = false;
    int width = 0, height = 0, depth = 0;
    while (!haveHeight && reader.Read(file)) {
        if (reader.LineIs("{")) {
            // The block's own brace brings depth to 1. A second brace opens a nested block, whose
            // Width or Height could belong to something else, so reading ahead ends there.
            if (++depth > 1) break;  // only the block's own keys
            continue;
        }
        if (reader.LineIs("}")) break;
        // Lines before the opening brace are not keys of the block.
        if (depth != 1) continue;
        reader.Split(key, value);
        if (KZMstrcmpi(key.c_str(), "Width") == 0) {
            width = TVX_TextToInt(value.c_str());
            haveWidth = true;
        } else if (KZMstrcmpi(key.c_str(), "Height") == 0) {
            height = TVX_TextToInt(value.c_str());
            haveHeight = true;
        }
    }
    // After a failed seek the stream stands somewhere inside the block and the map's reader would
    // start in the wrong place, so the whole load is given up.
    if (fseeko(file, start, SEEK_SET) != 0) throw std::runtime_error("the file cannot be repositioned");
    if (!haveWidth && !haveHeight) return;
    // The last two tests refuse zero and negative sides whatever IsValidSize says of them. A block
    // that declares 0 x 512 ends in the refusal below, and both numbers appear in its message.
    if (TKZMImageMap::IsValidSize(width, height, 3) && width > 0 && height > 0) return;
    throw Refusal("a map of the project declares " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels; each side must be 1 to " + std::to_string(TVX_MAX_TEXTURE_SIZE) + " pixels");
}

}  // namespace project_detail

// ---- Viewports ----

TVX_Viewport* TVX_IOManager::GetViewport(int index)
{
    // The index can come straight from a "viewport" line of a file, so this range test also
    // protects the array below.
    if (index < 0 || index > 3) return nullptr;
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport))
        return viewports->GetViewport(index);
    if (!standInViewports[index]) {
        standInViewports[index] = std::make_unique<TVX_Viewport>();
        standInViewports[index]->ViewportIndex = index;
    }
    return standInViewports[index].get();
}

// ---- Writing ----

void TVX_IOManager::WriteSettingsKeys(FILE* file, const TVX_ProjectHostSettings& host)
{
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_RenderManager* render = hub ? hub->RenderManager() : nullptr;
    TVX_UtilityManager* utility = hub ? hub->UtilityManager() : nullptr;
    // Supplies the render values when there is no render manager, so that the file holds the same
    // keys either way.
    TVX_RenderManager renderDefaults;
    if (!render) render = &renderDefaults;
    bool liveTiling = false;
    TVX_TilingState scratch;
    const TVX_TilingState* tiling = project_detail::TilingOf(this, scratch, liveTiling);

    // The names written here must match the tables in ConsiderSettingsKey. A key added only here
    // would be written, but skipped without a message when the project is read.
    project_detail::WriteFlag(file, "NavShowOrigin", host.NavShowOrigin);
    project_detail::WriteFlag(file, "MirrorX", host.MirrorX);
    project_detail::WriteFlag(file, "MirrorY", host.MirrorY);
    project_detail::WriteFlag(file, "ExtraSoftBrushStrokes", host.ExtraSoftBrushStrokes);
    TVX_WriteKeyFloat(file, "TileRepeat", host.TileRepeat);
    project_detail::WriteFlag(file, "ExportVerticesOnly", ExportVerticesOnly);
    project_detail::WriteFlag(file, "ExportGroups", ExportGroups);
    project_detail::WriteFlag(file, "ExportGroupsAsSeparateFiles", ExportGroupsAsSeparateFiles);
    project_detail::WriteFlag(file, "ExportChangedGroups", ExportChangedGroups);
    project_detail::WriteFlag(file, "ExportMorphs", ExportMorphs);
    project_detail::WriteFlag(file, "FlipNormalsOnImport", FlipNormalsOnImport);
    project_detail::WriteFlag(file, "FlipUVsHorizontallyOnImport", FlipUVsHorizontallyOnImport);
    project_detail::WriteFlag(file, "FlipUVsVerticallyOnImport", FlipUVsVerticallyOnImport);
    project_detail::WriteFlag(file, "ScaleOnImport", ScaleOnImport);
    project_detail::WriteFlag(file, "UseInternalNameforGroups", UseInternalNameforGroups);
    TVX_WriteKeyFloat(file, "ScaleFactor", ScaleFactor);
    project_detail::WriteFlag(file, "CenterOnImport", CenterOnImport);
    // Without a utility manager the value is 8, the same fallback SetupImportedMesh uses, where it
    // stands for a weld distance of 10 to the power of -8.
    TVX_WriteKeyFloat(file, "WeldThreshold", utility ? utility->WeldThreshold : 8.0f);
    project_detail::WriteFlag(file, "ImportMaps", ImportMaps);
    project_detail::WriteFlag(file, "ImportMorphs", ImportMorphs);
    TVX_WriteKeyFloat(file, "GlobalDisplacementStrength", render->GlobalDisplacementStrength);
    TVX_WriteKeyFloat(file, "GlobalBumpStrength", render->GlobalBumpStrength);
    TVX_WriteKeyFloat(file, "RenderQuality", render->RenderQuality);
    project_detail::WriteFlag(file, "RenderMixColors", render->RenderMixColors);
    project_detail::WriteFlag(file, "RenderColorMaps", render->RenderColorMaps);
    project_detail::WriteFlag(file, "RenderBumpMaps", render->RenderBumpMaps);
    project_detail::WriteFlag(file, "RenderSpecularMaps", render->RenderSpecularMaps);
    project_detail::WriteFlag(file, "RenderAmbientMaps", render->RenderAmbientMaps);
    project_detail::WriteFlag(file, "RenderDoubleSided", render->RenderDoubleSided);
    project_detail::WriteFlag(file, "RenderTransparencyMaps", render->RenderTransparencyMaps);
    project_detail::WriteFlag(file, "RenderDisplacementMaps", render->RenderDisplacementMaps);
    project_detail::WriteFlag(file, "CR2AutoRig", CR2AutoRig);
    project_detail::WriteFlag(file, "CR2SetupFullBodyMorphs", CR2SetupFullBodyMorphs);
    project_detail::WriteFlag(file, "CR2SaveNewOBJ", CR2SaveNewOBJ);
    project_detail::WriteFlag(file, "UseSymmetry", host.UseSymmetry);
    project_detail::WriteFlag(file, "FlipSymmetry", host.FlipSymmetry);
    project_detail::WriteFlag(file, "TileBrushTexture", host.TileBrushTexture);
    project_detail::WriteFlag(file, "FlipBrushTextureX", host.FlipBrushTextureX);
    project_detail::WriteFlag(file, "FlipBrushTextureY", host.FlipBrushTextureY);
    const float defaultBackground1[3] = {0.9f, 0.9f, 0.97f}, defaultBackground2[3] = {0.97f, 0.97f, 1.0f};
    // Without an application fixed colours are written. In that case ConsiderSettingsKey accepts
    // both colour keys on reading and drops their values.
    TVX_WriteKeyFloats(file, "BackgroundColor1b", App ? App->BackgroundColor1b : defaultBackground1, 3);
    TVX_WriteKeyFloats(file, "BackgroundColor2b", App ? App->BackgroundColor2b : defaultBackground2, 3);
    TVX_WriteKeyFloats(file, "WireframeColor", host.WireframeColor, 3);
    TVX_WriteKeyInt(file, "BrushTilingStyle", tiling->paintMappingStyle);
    project_detail::WriteFlag(file, "AutoAlignTilingWithViewport", host.AutoAlignTilingWithViewport);
    TVX_WriteKeyFloats(file, "TileCentre", tiling->centre, 3);
    TVX_WriteKeyFloat(file, "TileWidth", tiling->width);
    TVX_WriteKeyFloat(file, "TileHeight", tiling->height);
    TVX_WriteKeyMatrix(file, "TileRotationMatrix", tiling->rotationMatrix);
}

bool TVX_IOManager::SaveToStream_Text(FILE* file, bool) { return WriteProjectBody(file, true); }

// Writes everything from the header line up to the closing brace, but not the brace:
// TextFileIndent is left one higher, and WriteProject lowers it and closes the block. With
// withScene false only the viewports, the settings and the presets are written, which is the text
// KeepSceneAside stores.
bool TVX_IOManager::WriteProjectBody(FILE* file, bool withScene)
{
    if (!file) return false;
    TVX_WorkerManager* hub = TVX_Hub();
    // A copy, so that writing never changes HostSettings. When host settings calls are installed,
    // they fill the copy with the values in use now.
    TVX_ProjectHostSettings host = HostSettings;
    if (TVX_ProjectHostSettingsInstalled()) TVX_CallGetProjectHostSettings(host);

    // IsProjectFile and LoadProject_v2 check this first line, and it is read off before
    // ReadProject starts.
    fputs(TVX_ProjectFileHeader, file);
    fputs("\n", file);
    // The reader has no command for this line or for the dashes below it, so both are passed over
    // on loading and no decision rests on the version.
    fprintf(file, "Version %d.%d.%d.%d\n", 5, 1, 0, 4);
    fputs("---------------------------\n", file);
    TVX_WriteTextFileIndent(file);
    fputs("{\n", file);
    ++TextFileIndent;

    TVX_WriteKeyInt(file, "ViewportConfiguration", host.ViewportConfiguration);
    // "Current" marks the viewport that is current now, so the project
    // reopens on it (the maximized one, when one is).
    auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport);
    TVX_Viewport* current = viewports ? viewports->CurrentViewport() : nullptr;
    for (int i = 0; i < 4; ++i)
        if (TVX_Viewport* viewport = GetViewport(i)) {
            // The marks are rewritten only when the service names a current viewport; otherwise
            // each viewport is written with the mark it has.
            if (current) viewport->Current = viewport == current ? 1 : 0;
            viewport->SaveToStream_Text(file, true);
        }
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    TVX_WriteKeyMatrix(file, "GlobalOrientationMatrix", App ? App->GlobalOrientationMatrix : identity);
    WriteSettingsKeys(file, host);
    // The short form ends here, but with the presets: a failed load has to bring them back along
    // with the settings.
    if (!withScene) {
        TVX_CallWriteProjectPresets(file);
        return !ferror(file);
    }

    if (TVX_LayerManager* groups = hub ? hub->LayerManager() : nullptr)
        for (int g = 0; g < project_detail::kUserGroupCount; ++g)
            if (TVX_Layer* group = groups->GetDisplayGroup(g); group && group->IsEnabled())
                group->SaveToStream_Text(file, true);

    TVX_MapManager* maps = hub ? hub->MapManager() : nullptr;
    if (maps) {
        // The block names set here and further down are the commands by which
        // LoadFromStream_Text_ConsiderCommand chooses a tree, so the names on both sides must stay
        // the same.
        maps->GetMapLayerGroup()->SetBlockName("mapLayers");
        maps->GetMapLayerGroup()->SaveToStream_Text(file, false);
        // Maps in folders are numbered with the others, in tree order; the
        // folder travels in a key before the map's block.
        int n = 0;
        for (TKZMMaterialMapSource* map : project_detail::ProjectMaps(maps)) {
            const std::string folder = project_detail::FolderPathOf(maps->GetMapTree(), map);
            if (!folder.empty()) TVX_WriteKeyText(file, "mapFolder", folder.c_str());
            // The number is the map's place in ProjectMaps, counted alike for maps in the root and
            // in folders: three maps get 0, 1 and 2, wherever they lie.
            TStartTextFileBlock block("map", std::to_string(n++).c_str(), file, true);
            map->SaveToStream_Text(file, false);
        }
    }
    if (TVX_ObjectManager* objects = hub ? hub->ObjectManager() : nullptr) {
        objects->GetObjectTree()->SetBlockName("objects");
        objects->GetObjectTree()->SaveToStream_Text(file, false);
    }
    if (TVX_MorphManager* morphs = hub ? hub->MorphManager() : nullptr) {
        morphs->GetMorphUnions()->SetBlockName("morphs");
        morphs->GetMorphUnions()->SaveToStream_Text(file, false);
    }
    if (TVX_SelectionManager* selections = hub ? hub->SelectionManager() : nullptr) {
        selections->GetSelectionPresets()->SetBlockName("selections");
        selections->GetSelectionPresets()->SaveToStream_Text(file, false);
    }
    TVX_CallWriteProjectPresets(file);
    // The error mark of a stream stays set once a write has failed, so one test at the end also
    // covers the writes before it.
    return !ferror(file);
}

// ---- Reading ----

bool TVX_IOManager::ConsiderSettingsKey(const char* command, const char* value, TVX_ProjectHostSettings& host)
{
    using project_detail::Is;
    using project_detail::IsAnyCase;
    // The result is true for each known key, even when its value has nowhere to go, so that the
    // caller does not look for another meaning of the line. The one exception is a tiling matrix
    // that does not hold 16 numbers.
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_RenderManager* render = hub ? hub->RenderManager() : nullptr;
    TVX_UtilityManager* utility = hub ? hub->UtilityManager() : nullptr;

    // A null target stands for a key whose owner does not exist now. The key is still taken and
    // only its value is dropped.
    struct FlagKey {
        const char* key;
        bool* target;
    };
    // The table is built anew in each call because it holds addresses inside host and the render
    // manager, and host may be loadingHost in one call and HostSettings in another.
    const FlagKey flags[] = {
        {"NavShowOrigin", &host.NavShowOrigin},
        {"MirrorX", &host.MirrorX},
        {"MirrorY", &host.MirrorY},
        {"ExtraSoftBrushStrokes", &host.ExtraSoftBrushStrokes},
        {"ExportVerticesOnly", &ExportVerticesOnly},
        {"ExportGroups", &ExportGroups},
        {"ExportGroupsAsSeparateFiles", &ExportGroupsAsSeparateFiles},
        {"ExportChangedGroups", &ExportChangedGroups},
        {"ExportMorphs", &ExportMorphs},
        {"FlipNormalsOnImport", &FlipNormalsOnImport},
        {"FlipUVsHorizontallyOnImport", &FlipUVsHorizontallyOnImport},
        {"FlipUVsVerticallyOnImport", &FlipUVsVerticallyOnImport},
        {"ScaleOnImport", &ScaleOnImport},
        {"UseInternalNameforGroups", &UseInternalNameforGroups},
        {"CenterOnImport", &CenterOnImport},
        {"ImportMaps", &ImportMaps},
        {"ImportMorphs", &ImportMorphs},
        {"CR2AutoRig", &CR2AutoRig},
        {"CR2SetupFullBodyMorphs", &CR2SetupFullBodyMorphs},
        {"CR2SaveNewOBJ", &CR2SaveNewOBJ},
        {"RenderMixColors", render ? &render->RenderMixColors : nullptr},
        {"RenderColorMaps", render ? &render->RenderColorMaps : nullptr},
        {"RenderBumpMaps", render ? &render->RenderBumpMaps : nullptr},
        {"RenderSpecularMaps", render ? &render->RenderSpecularMaps : nullptr},
        {"RenderTransparencyMaps", render ? &render->RenderTransparencyMaps : nullptr},
        {"RenderDisplacementMaps", render ? &render->RenderDisplacementMaps : nullptr},
        {"RenderAmbientMaps", render ? &render->RenderAmbientMaps : nullptr},
        {"RenderDoubleSided", render ? &render->RenderDoubleSided : nullptr},
        {"UseSymmetry", &host.UseSymmetry},
        {"FlipSymmetry", &host.FlipSymmetry},
        {"TileBrushTexture", &host.TileBrushTexture},
        {"FlipBrushTextureX", &host.FlipBrushTextureX},
        {"FlipBrushTextureY", &host.FlipBrushTextureY},
        {"AutoAlignTilingWithViewport", &host.AutoAlignTilingWithViewport},
    };
    // These keys must match exactly, upper and lower case included, unlike TileSize and most of
    // the tiling keys below.
    for (const FlagKey& flag : flags) {
        if (!Is(command, flag.key)) continue;
        if (flag.target) *flag.target = project_detail::Flag(value);
        return true;
    }
    struct DecimalKey {
        const char* key;
        float* target;
    };
    // The same rule as for the flags: without a utility or render manager the target is null and
    // the number is dropped.
    const DecimalKey decimals[] = {
        {"TileRepeat", &host.TileRepeat},
        {"ScaleFactor", &ScaleFactor},
        {"WeldThreshold", utility ? &utility->WeldThreshold : nullptr},
        {"GlobalDisplacementStrength", render ? &render->GlobalDisplacementStrength : nullptr},
        {"GlobalBumpStrength", render ? &render->GlobalBumpStrength : nullptr},
        {"RenderQuality", render ? &render->RenderQuality : nullptr},
    };
    for (const DecimalKey& decimal : decimals) {
        if (!Is(command, decimal.key)) continue;
        if (decimal.target) *decimal.target = project_detail::Decimal(value);
        return true;
    }
    // The size of a tile is the inverse of TileRepeat, so a TileSize of 0.25 gives 4 repeats.
    // Zero, a negative number or one too small to divide by leaves TileRepeat as it was, but the
    // key still counts as taken.
    if (IsAnyCase(command, "TileSize")) {
        const float size = project_detail::Decimal(value);
        if (size > 1e-30f) host.TileRepeat = 1.0f / size;
        return true;
    }
    float* triple = nullptr;
    if (Is(command, "BackgroundColor1b") && App) triple = App->BackgroundColor1b;
    else if (Is(command, "BackgroundColor2b") && App) triple = App->BackgroundColor2b;
    else if (Is(command, "WireframeColor")) triple = host.WireframeColor;
    if (triple) {
        TVX_TextToFloats(value, triple, 3);
        return true;
    }
    // Reached only without an application: the colours are known keys, but there is nowhere to put
    // them.
    if (Is(command, "BackgroundColor1b") || Is(command, "BackgroundColor2b")) return true;

    const bool tilingKey = Is(command, "TileCentre") || IsAnyCase(command, "TileWidth") ||
                           IsAnyCase(command, "TileHeight") || IsAnyCase(command, "BrushTilingStyle") ||
                           IsAnyCase(command, "TileRotationMatrix");
    // Any other key leaves here, before TilingOf asks the service for its state.
    if (!tilingKey) return false;
    bool live = false;
    TVX_TilingState scratch;
    TVX_TilingState* tiling = project_detail::TilingOf(this, scratch, live);
    // Only a rotation matrix without exactly 16 numbers turns this to false; the other tiling keys
    // count as taken whatever their value.
    bool taken = true;
    if (Is(command, "TileCentre")) TVX_TextToFloats(value, tiling->centre, 3);
    else if (IsAnyCase(command, "TileWidth")) tiling->width = project_detail::Decimal(value);
    else if (IsAnyCase(command, "TileHeight")) tiling->height = project_detail::Decimal(value);
    else if (IsAnyCase(command, "BrushTilingStyle")) tiling->paintMappingStyle = TVX_TextToInt(value);
    else taken = project_detail::ReadMatrix(value, tiling->rotationMatrix);
    // With a service the change so far stands only in scratch and would be lost on return. Without
    // one TilingOf pointed at HostTiling, so the change is already in place.
    if (live) project_detail::ApplyTiling(*tiling);
    return taken;
}

// Handles one line of the top level. For a block command the block's reader takes further lines
// from the file, and ReadProject goes on behind them. False means that the line was not used,
// which is no error, while a known block that its reader refuses throws and so ends the whole
// load.
bool TVX_IOManager::LoadFromStream_Text_ConsiderCommand(FILE* file, const char* command, const char* parameter)
{
    using project_detail::Is;
    using project_detail::IsAnyCase;
    OS.DoProgress();
    if (!command) return false;
    const char* value = parameter ? parameter : "";
    TVX_WorkerManager* hub = TVX_Hub();
    // While ReadProjectWithHostSettings runs with an installed host, the values gather in
    // loadingHost and are handed over together at the end. At other times they go straight into
    // HostSettings.
    TVX_ProjectHostSettings& host = readingHostSettings ? loadingHost : HostSettings;

    if (IsAnyCase(command, "ViewportConfiguration")) {
        // LoadProjectFromFile looks at this after the load: a file that never had the key gets the
        // viewports initialized instead.
        viewportConfigurationRead = true;
        host.ViewportConfiguration = TVX_TextToInt(value);
        return true;
    }
    if (Is(command, "GlobalOrientationMatrix")) {
        // Without an application the matrix is still parsed, so that the result tells whether the
        // line was well formed.
        float scratch[16];
        return project_detail::ReadMatrix(value, App ? App->GlobalOrientationMatrix : scratch);
    }
    if (ConsiderSettingsKey(command, value, host)) return true;

    if (IsAnyCase(command, "layer")) {
        TVX_LayerManager* groups = hub ? hub->LayerManager() : nullptr;
        if (!groups || groups->CurrentDisplayGroup < 0 || groups->CurrentDisplayGroup >= TVX_LayerManager::kCount)
            return false;  // its lines reach the top level one by one
        // The counter gives the blocks their groups in turn. LoadProject_v2 sets it to 0, so the
        // first block fills group 0 and the second group 1.
        TVX_Layer* group = groups->GetDisplayGroup(groups->CurrentDisplayGroup++);
        if (!group->LoadFromStream_Text(file)) throw std::runtime_error("a display group block is damaged");
        // Only enabled groups are written, so the presence of a block means that its group was
        // enabled.
        group->Enable();
        return true;
    }
    if (IsAnyCase(command, "viewport")) {
        const int index = TVX_TextToInt(value);
        // An index outside 0 to 3 gives no viewport. The command then returns false, and the
        // block's lines come to the top level one by one, where its braces are counted.
        TVX_Viewport* viewport = GetViewport(index);
        if (!viewport) return false;
        // Cleared before the read, so that a mark left from earlier cannot pass for one from the
        // file.
        viewport->Current = 0;
        if (!viewport->LoadFromStream_Text(file)) throw std::runtime_error("a viewport block is damaged");
        // Keeps the highest index that carries the mark, starting from -1 for none. If viewports 1
        // and 3 are both marked, 3 is kept, in whichever order their blocks come.
        if (viewport->Current && index > viewportsMarkedCurrent) viewportsMarkedCurrent = index;
        return true;
    }
    TVX_TreeGroup* tree = nullptr;
    if (IsAnyCase(command, "mapLayers") && hub && hub->MapManager()) tree = hub->MapManager()->GetMapLayerGroup();
    else if (IsAnyCase(command, "objects") && hub && hub->ObjectManager()) tree = hub->ObjectManager()->GetObjectTree();
    else if (IsAnyCase(command, "morphs") && hub && hub->MorphManager()) tree = hub->MorphManager()->GetMorphUnions();
    else if (IsAnyCase(command, "selections") && hub && hub->SelectionManager())
        tree = hub->SelectionManager()->GetSelectionPresets();
    if (tree) {
        // The earlier contents go first, so a block replaces what the tree held instead of adding
        // to it.
        tree->Empty();
        if (!tree->LoadFromStream_Text(file)) throw std::runtime_error("a tree block is damaged");
        return true;
    }
    if (Is(command, "mapFolder")) {
        // Only remembered here, because the folder belongs to the "map" block that follows.
        pendingMapFolder = value;
        return true;
    }
    if (IsAnyCase(command, "map")) {
        TVX_MapManager* maps = hub ? hub->MapManager() : nullptr;
        if (!maps) return false;
        TKZMMaterialMapSource* map = maps->CreateMapSource();
        // Taken and cleared together, so that the folder serves this one map. A following map
        // without a mapFolder key then stays in the root.
        const std::string folder = std::move(pendingMapFolder);
        pendingMapFolder.clear();
        if (!folder.empty()) {
            if (TVX_TreeGroup* group = GetGroupFromPath<TVX_TreeGroup>(maps->GetMapTree(), folder.c_str(), true);
                group && group != maps->GetMapTree()) {
                // The new map was put in the root when it was created. It is taken out there
                // before it joins the folder, or it would be listed twice.
                maps->GetMapTree()->ClearItem(map);
                group->AddItem(map);
            }
        }
        // Comes before the map's own reader, so that an impossible size is reported with its
        // numbers rather than as plain damage.
        project_detail::CheckMapBlockSize(file);
        if (!map->LoadFromStream_Text(file)) throw std::runtime_error("a map block is damaged");
        return true;
    }
    if (IsAnyCase(command, "toolPreset") || IsAnyCase(command, "brushTilePreset") ||
        IsAnyCase(command, "viewportPreset"))
        return TVX_CallReadProjectPreset(file, command);
    return false;
}

// Looks at the first line only and closes the file again. LoadProjectFromFile can therefore turn
// away a wrong file before it touches the scene.
bool TVX_IOManager::IsProjectFile(const char* path)
{
    FILE* file = path ? fopen(path, "rb") : nullptr;
    if (!file) return false;
    TVX_TextLineReader reader;
    reader.Read(file);
    fclose(file);
    return project_detail::IsAcceptedHeader(reader.Line());
}

// Reads what follows the header line, which the caller must have taken off already. The result is
// true only if the project's own braces closed, nothing but blank lines came after them and no
// reader refused anything on the way.
bool TVX_IOManager::ReadProject(FILE* file)
{
    TextFileIndent = 0;
    pendingMapFolder.clear();
    refusalCause.clear();
    // Every line is read whole: a long one (a deep map folder) cut in two
    // would put the map in the wrong folder, and its tail would be read as a
    // line of its own. One too long to be read at all fails the file, and so
    // does an array block that is cut or damaged anywhere in it.
    const size_t refusedBefore = TVX_TextLinesRefused();
    // The counters are not reset here, so a change since the start of this read, not the value
    // itself, shows that something in this file was refused.
    const size_t blocksBefore = TVX_TextBlocksRefused();
    TVX_TextLineReader reader;
    // The braces the top level sees itself: the project's own pair and those
    // of blocks nobody reads. A block reader that stops early (a broken
    // array, a hostile size) leaves its closing lines to the top level, which
    // then closes the project before the file ends, or never.
    int depth = 0;
    bool closed = false, damaged = false;
    try {
        std::string command, parameter;
        while (!damaged && reader.Read(file)) {
            reader.Split(command, parameter);
            if (command.empty()) continue;  // blank lines change nothing
            // Text behind the closing brace, or an array mark at the top level, shows that a
            // block's reader stopped early and left its remaining lines behind.
            if (closed || command == "DATA_BEGIN" || command == "DATA_END") {
                damaged = true;
                break;
            }
            if (command == "{" && parameter.empty()) {
                ++depth;
            } else if (command == "}" && parameter.empty()) {
                // Example: the project's brace, an unread block with its own pair, then the last
                // brace take depth through 1, 2, 1 and 0, and closed turns true only at the 0. One
                // closing brace too many gives -1 and marks the file as damaged.
                if (--depth < 0) damaged = true;
                closed = depth == 0;
            }
            // The result is not used, because an unknown line is simply skipped. Real failures
            // arrive as exceptions or show in the test below.
            LoadFromStream_Text_ConsiderCommand(file, command.c_str(), parameter.c_str());
            // Tested after each command because a block's reader may have met a refused line or
            // array deep inside without saying so in its result.
            if (ferror(file) || TVX_TextLinesRefused() != refusedBefore || TVX_TextBlocksRefused() != blocksBefore)
                damaged = true;
        }
    } catch (const std::bad_alloc&) {
        // This handler and the next must stand before the general one: both types derive from
        // std::exception, and the first handler that fits is the one that runs.
        refusalCause = "there was not enough memory to read it";
        return false;
    } catch (const project_detail::Refusal& refusal) {
        refusalCause = refusal.what();
        return false;
    } catch (const std::exception&) {
        return false;  // a block its reader refused: the file is damaged
    }
    // Only a line that is too long gets a reason here. For other damage refusalCause stays empty,
    // and LoadProjectFromFile then says that the file is damaged.
    if (TVX_TextLinesRefused() != refusedBefore)
        refusalCause = "a line of the project is longer than " + std::to_string(TVX_TextLine_MaxLength) +
                       " characters and cannot be read";
    return closed && !damaged;
}

bool TVX_IOManager::ReadProjectWithHostSettings(FILE* file)
{
    // The floors above take the settings as a whole once the file is read.
    readingHostSettings = TVX_ProjectHostSettingsInstalled();
    // Starts from the host's present settings, so a key that the file lacks keeps its present
    // value.
    if (readingHostSettings) TVX_CallGetProjectHostSettings(loadingHost);
    // Begins anew with each read and is left set afterwards: LoadProjectFromFile uses it after a
    // good load, and PutKeptSceneBack after its own read of the kept settings.
    viewportsMarkedCurrent = -1;
    const bool complete = ReadProject(file);
    // Handed over even when the read failed. In LoadProjectFromFile that does not last, since
    // PutKeptSceneBack then reads the kept settings and hands those over.
    if (readingHostSettings) TVX_CallSetProjectHostSettings(loadingHost);
    readingHostSettings = false;
    return complete;
}

// Reads into whatever scene is there and does not empty it first. LoadProjectFromFile prepares an
// empty project and keeps the old scene, so a caller that comes here directly has to see to both
// itself.
bool TVX_IOManager::LoadProject_v2(const char* path)
{
    if (App) App->CleanTemporaryMemory();
    FILE* file = path ? fopen(path, "rb") : nullptr;
    if (!file) return false;
    if (App) {
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // A file without a GlobalOrientationMatrix key must not take over the matrix of the
        // project before it.
        std::memcpy(App->GlobalOrientationMatrix, identity, sizeof identity);
    }
    // Set before the header is tested, so a refused file has already changed it; PutKeptSceneBack
    // restores the earlier name.
    ProjectFileName = path;
    for (int i = 0; i < 4; ++i)
        if (TVX_Viewport* viewport = GetViewport(i)) {
            // Leftovers of the earlier project are cleared before the file's viewport blocks are
            // read, so that they cannot mix with what the file says.
            viewport->Loaded = 0;
            viewport->SetAutoView(false);
            viewport->Unlock();
            viewport->CopyViewportIndex = -1;
        }
    TVX_CallShowWaitCursor();
    TVX_TextLineReader header;
    header.Read(file);
    // Lets the first "layer" block of the file fill group 0.
    if (TVX_LayerManager* groups = TVX_Hub() ? TVX_Hub()->LayerManager() : nullptr) groups->CurrentDisplayGroup = 0;
    if (!project_detail::IsAcceptedHeader(header.Line())) {
        fclose(file);
        TVX_CallShowCursor();
        return false;
    }
    bool complete = ReadProjectWithHostSettings(file);
    // A mesh block the mesh refused (a hostile count) leaves a mesh that was
    // never built: the file is damaged.
    for (const auto& [object, mesh] : TVX_ObjectMeshes(0))
        if (!mesh->GetMorphTree() || !mesh->GetSelectionTree()) complete = false;
    fclose(file);
    // The set-up runs only for a complete scene. What a broken file left behind is not worked on
    // and is for the caller to discard.
    if (complete) SetupAfterLoad();
    TVX_CallShowCursor();
    return complete;
}

// ---- Set-up after loading ----

namespace project_detail {

// What a mesh's resolved positions are made of, as far as the set-up after
// loading may change it: its morphs in order with their strengths and sizes,
// the current morph, whether the deformation cache is valid, the mesh's own
// transform and bounds, and whether every vertex is visible (a resolution
// writes only the visible ones). The set-up never moves base positions.
struct ResolveInputs {
    // Same compares these pointers and never follows them, so an entry does no harm if its morph
    // is deleted in the meantime.
    std::vector<std::pair<const TVX_Morph*, float>> morphs;
    std::vector<int> morphSizes;
    const TVX_Morph* current = nullptr;
    bool cacheValid = false;
    bool allVisible = false;
    std::vector<float> transform;  // scale, translation, rotation, bounds

    // SetupSceneAfterLoad calls this for the settled mesh once at the start and once just before
    // it would resolve that mesh, and compares the two.
    static ResolveInputs Of(TVX_Mesh& mesh)
    {
        ResolveInputs inputs;
        for (TVX_Queue<TVX_Morph*> queue = mesh.GetMorphQueue(); !queue.IsEmpty(); queue++) {
            inputs.morphs.emplace_back(queue.Front(), queue.Front()->strength);
            inputs.morphSizes.push_back(queue.Front()->GetVCount());
        }
        inputs.current = mesh.GetCurrentMorph();
        inputs.cacheValid = mesh.PropertyBool(TVX_AllDeformationsMinusCurrentValid);
        inputs.allVisible = mesh.GetVisibleVertexCount() == mesh.GetVertexCount();
        // Always in the same order: three numbers each for scale, translation and the two bounds,
        // then 16 for the rotation, 28 in all. Same relies on that equal length when it compares
        // the bytes.
        for (const float* part : {mesh.scale, mesh.translation, mesh.boundsMin, mesh.boundsMax})
            inputs.transform.insert(inputs.transform.end(), part, part + 3);
        inputs.transform.insert(inputs.transform.end(), mesh.rotationMatrix, mesh.rotationMatrix + 16);
        return inputs;
    }
    // The transform bit for bit, strengths as numbers (a NaN counts as a
    // change); a mesh with hidden vertices or an invalid cache is never the same.
    bool Same(const ResolveInputs& other) const
    {
        // The flags are tested first. A default-made ResolveInputs has allVisible false, so its
        // empty transform never reaches the byte comparison, which would otherwise read past its
        // end.
        return allVisible && other.allVisible && cacheValid && other.cacheValid && current == other.current &&
               morphs == other.morphs && morphSizes == other.morphSizes &&
               std::memcmp(transform.data(), other.transform.data(), transform.size() * sizeof(float)) == 0;
    }
};

}  // namespace project_detail

// No object counts as settled, so every mesh is resolved and lit.
void TVX_IOManager::SetupAfterLoad() { SetupSceneAfterLoad(nullptr); }

// With settledVisibility false, UpdateVisibleLayers is given no mesh to treat apart. The built
// mesh can still keep its positions and normals if its ResolveInputs come out the same.
void TVX_IOManager::SetupAfterBuild(TVX_Object* built) { SetupSceneAfterLoad(built, false); }

// Brings a newly filled scene into working order: fixed display groups, current object and morphs,
// owner ids, map bindings and unions, and after these the positions, normals and scene scale that
// depend on them. `settled` is an object whose mesh is already resolved and lit, and it is spared
// a second pass if nothing that matters has changed.
void TVX_IOManager::SetupSceneAfterLoad(TVX_Object* settled, bool settledVisibility)
{
    using project_detail::ResolveInputs;
    TVX_Mesh* settledMesh = settled ? settled->GetMesh() : nullptr;
    // Taken before any step below, because the group, morph and union steps may change the very
    // things it records.
    const ResolveInputs settledBefore = settledMesh ? ResolveInputs::Of(*settledMesh) : ResolveInputs();
    TVX_WorkerManager* hub = TVX_Hub();
    if (!hub) return;
    TVX_ObjectManager* objects = hub->ObjectManager();
    TVX_MapManager* maps = hub->MapManager();
    TVX_MorphManager* morphs = hub->MorphManager();
    TVX_LayerManager* groups = hub->LayerManager();

    for (int i = 0; i < 4; ++i)
        if (TVX_Viewport* viewport = GetViewport(i)) {
            if (i == 0)
                viewport->SetName("%s", Lang.GetText(120));
            else
                viewport->SetName("%s %d", Lang.GetText(121), i);
        }
    TVX_CallOnBackgroundChanged();

    if (groups) {
        // During the read this counted the "layer" blocks; from here on it names the current group
        // again.
        groups->CurrentDisplayGroup = 0;
        // Groups 30 and 31 are not in the file, since only the first 30 are written. Their flags
        // and names are therefore set again after each load.
        TVX_Layer* hidden = groups->GetDisplayGroup(30);
        hidden->SetFlag(TVX_Layer_Hidden, true);
        hidden->IsSystemGroup = 1;
        hidden->SetName("%s", "Hidden Layer");
        TVX_Layer* locked = groups->GetDisplayGroup(31);
        locked->Locked = 1;
        locked->IsSystemGroup = 1;
        locked->SetName("%s", "Locked Layer");
        TVX_Layer* all = groups->GetDisplayGroup(0);
        all->SetName("%s", Lang.GetText(544));
        all->IsSystemGroup = 1;
        all->Enable();
    }
    TVX_UtilityManager::EnforceMorphAndSelectionSizes();
    if (groups) groups->CleanupLayerFlagsAndSuch();

    if (objects) {
        TVX_TreeGroup* tree = objects->GetObjectTree();
        // The first object in pre-order that carries "Current" becomes current.
        TVX_TreeGroup::Traverse(tree, 0, [objects](TVX_TreeGroup* group, int, void*) {
            for (TVX_Thingy* item : group->Items().items)
                if (auto* object = dynamic_cast<TVX_Object*>(item); object && object->IsCurrent()) {
                    objects->SetCurrentObject(object);
                    // False ends the walk, so a second object marked as current is not looked at.
                    return false;
                }
            return true;
        }, nullptr, false);
        // The last morph in walk order that carries "Current" becomes its mesh's current morph.
        TVX_TreeGroup::Traverse(tree, 0, [](TVX_TreeGroup* group, int, void*) {
            for (TVX_Thingy* item : group->Items().items) {
                auto* object = dynamic_cast<TVX_Object*>(item);
                TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
                if (!mesh || !mesh->GetMorphTree()) continue;
                TVX_TreeGroup::Traverse(mesh->GetMorphTree(), 0, [mesh](TVX_TreeGroup* morphs, int, void*) {
                    for (TVX_Thingy* morphItem : morphs->Items().items)
                        if (auto* morph = dynamic_cast<TVX_Morph*>(morphItem); morph && morph->IsCurrent())
                            mesh->SetCurrentMorph(morph);
                    return true;
                }, nullptr, false);
            }
            return true;
        }, nullptr, false);
        // If no object carried the mark, the first one in the tree is taken.
        if (!objects->GetCurrentObject())
            objects->SetCurrentObject(dynamic_cast<TVX_Object*>(TVX_UtilityManager::GetFirstThingy(tree)));
    }
    TVX_CallOnSymmetrySettingsChanged(true);

    // The list has the order in which WriteProjectBody numbered the maps, so a textureIndex of 2
    // means the map of block 2. It can be made only now, when all the maps have been read.
    const std::vector<TKZMMaterialMapSource*> mapList = project_detail::ProjectMaps(maps);
    for (const auto& [object, mesh] : TVX_ObjectMeshes(0)) {
        // A mesh whose block was refused has no trees.
        if (mesh->GetSelectionTree())
            for (TVX_Queue<TVX_Selection*> queue = mesh->GetSelectionTree()->GetItemQueue<TVX_Selection*>(0);
                 !queue.IsEmpty(); queue++)
                queue.Front()->SetOwnerMeshID(mesh->GetID());
        // Ids are new in every run and stay out of the file, so the morphs, like the selections
        // above, are told the id their mesh has now.
        if (mesh->GetMorphTree())
            for (TVX_Queue<TVX_Morph*> queue = mesh->GetMorphTree()->GetItemQueue<TVX_Morph*>(0); !queue.IsEmpty();
                 queue++)
                queue.Front()->SetOwnerMeshID(mesh->GetID());
        for (TKZMMaterial* material : TVX_MeshMaterials(mesh))
            for (TKZMMaterialChannel* channel : material->Channels().items) {
                if (!channel || channel->textureIndex == -1) continue;
                const int index = channel->textureIndex;
                // Used up before the range test, so that a later set-up does not bind the channel
                // again. With three maps an index of 5 is dropped here, and the channel gets no
                // binding from it.
                channel->textureIndex = -1;
                if (!maps || index < 0 || index >= static_cast<int>(mapList.size())) continue;
                if (TKZMMaterialMap* binding = maps->GetMapFromSource(mesh, mapList[static_cast<size_t>(index)], true))
                    channel->SetMapID(binding->GetID());
            }
    }
    if (maps) maps->OnMapTopologyChanged();
    if (objects) {
        // Starts at 0 so that the loop over the meshes further down can raise it to the largest
        // half diagonal.
        objects->SceneScale = 0.0f;
        objects->UpdateVisibleLayers(settledVisibility ? settledMesh : nullptr);
        objects->UpdateLockedLayers();
    }
    // Must come before the unions pass their parameters on, so that unions made here for morphs
    // without one take part as well.
    project_detail::BringUnionsInLine(hub);
    if (morphs)
        for (TVX_Queue<TVX_MorphUnion*> queue = morphs->GetMorphUnions()->GetItemQueue<TVX_MorphUnion*>(0);
             !queue.IsEmpty(); queue++)
            queue.Front()->CopyParametersToAllItems();

    // Resolving has to wait until the unions have passed their parameters to the morphs; done
    // earlier, it would build the positions from the old ones.
    if (objects) {
        for (const auto& [object, mesh] : TVX_ObjectMeshes(0)) {
            // The settled mesh keeps its positions and normals when nothing
            // they are made of changed meanwhile.
            if (mesh != settledMesh || !settledBefore.Same(ResolveInputs::Of(*mesh))) {
                object->ResolveVertices(true);
                mesh->RecalculateNormals(true);
            }
            const float dx = mesh->boundsMax[0] - mesh->boundsMin[0];
            const float dy = mesh->boundsMax[1] - mesh->boundsMin[1];
            const float dz = mesh->boundsMax[2] - mesh->boundsMin[2];
            // Half the diagonal of the mesh's bounds: a box of 2 x 3 x 6 has a diagonal of 7 and
            // gives 3.5. The largest value of all the meshes becomes the scene scale.
            const float half = 0.5f * std::sqrt(dx * dx + dy * dy + dz * dz);
            if (half > objects->SceneScale) objects->SceneScale = half;
        }
        // A scene without meshes, or one whose meshes have no extent, would leave 0 here; 1 takes
        // its place so that the scale is never zero.
        if (std::fabs(objects->SceneScale) < 1e-30f) objects->SceneScale = 1.0f;
    }
    if (morphs)
        for (TVX_Queue<TVX_MorphUnion*> queue = morphs->GetMorphUnions()->GetItemQueue<TVX_MorphUnion*>(0);
             !queue.IsEmpty(); queue++)
            if (queue.Front()->IsCurrent()) {
                // The first union in the queue that carries the mark wins, and the break keeps a
                // later one from replacing it.
                morphs->SetCurrentMorphUnion(queue.Front());
                break;
            }
    if (maps) {
        maps->OnMapLayerChanged();
        // Answering No keeps every map's pixels: they are the user's work.
        if (maps->IsAPaintLayerNeededForAlpha() && OS.MessageYesNo("%s", Lang.GetText(1643))) {
            TVX_LayerDefinition* layer = maps->GetMapLayerGroup()->CreateNewLayer();
            layer->SetName("%s", "Background");
            maps->GetMapLayerGroup()->SetCurrentLayer(layer);
            // Called a second time because the new layer did not exist yet at the first call.
            maps->OnMapLayerChanged();
            if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport))
                viewports->OnAllViewportsChanged();
            KZMEvents_PushEvent(12019);
        }
    }
    RestartTimeAnalysis();
}

// The common last part of NewProject and LoadProjectFromFile. It renews what a project file does
// not settle, such as highlights, the default brush shape and the navigation history, and sends
// its event last, when the scene is ready.
void TVX_IOManager::AfterLoadOrNewProject()
{
    TVX_WorkerManager* hub = TVX_Hub();
    if (!hub) return;
    if (TVX_UtilityManager* utility = hub->UtilityManager()) utility->UpdateSpecialSubFolders();
    hub->ClearHighlightedItems(nullptr);
    if (TVX_SelectionManager* selections = hub->SelectionManager()) selections->AfterFullSelection(false, true);
    if (auto* shapes = hub->Service<TVX_BrushShapeServices>(TVX_ManagerSlot::BrushShape))
        shapes->InitializeDefaultBrushShape(false);
    TVX_CallCleanNavigationStacks();
    auto* viewports = hub->Service<TVX_ViewportServices>(TVX_ManagerSlot::Viewport);
    if (viewports) viewports->OnAllViewportsChanged();
    project_detail::MakeFirstUnionCurrentIfNone(hub->MorphManager());
    // With no object there is nothing to take a size from, so the scale and the zoom of each
    // viewport are set to 1.
    if (TVX_ObjectManager* objects = hub->ObjectManager(); objects && objects->GetObjectCount() == 0) {
        objects->SceneScale = 1.0f;
        for (int i = 0; i < 4; ++i)
            if (TVX_Viewport* viewport = GetViewport(i)) viewport->SetZoomForLoadingOnly(1.0f);
    }
    OptimizePolygonMemory();
    TVX_CallOnFinishedNavigating(false);
    KZMEvents_PushEvent(12016);
}

// ---- Commands ----

bool TVX_IOManager::SceneHoldsAnything()
{
    TVX_WorkerManager* hub = TVX_Hub();
    if (!hub) return false;
    TVX_ObjectManager* objects = hub->ObjectManager();
    TVX_MapManager* maps = hub->MapManager();
    // Objects and image maps are what make the user be asked before a scene is replaced. Changed
    // settings, groups or layers alone do not.
    return (objects && objects->GetObjectCount() > 0) || (maps && !maps->GetMapList().IsEmpty());
}

void TVX_IOManager::NewProject()
{
    // An empty scene is replaced without a question. Answering No returns before anything is
    // reset.
    if (SceneHoldsAnything() && !OS.MessageYesNo("%s", Lang.GetText(388))) return;
    OS.PrintMessageNoRepeat("%s", Lang.GetText(1118));
    if (App) App->CreateNewProject();
    TVX_CallInitializeViewports();
    AfterLoadOrNewProject();
    KZMEvents_PushEvent(7033);
}

bool TVX_IOManager::WriteProject(FILE* file, bool withScene)
{
    // The indent is shared by the text writers, so it starts from 0 here and is put back to 0 at
    // the end, whatever was written before.
    TextFileIndent = 0;
    bool ok = WriteProjectBody(file, withScene);
    // Takes back the step WriteProjectBody made after its opening brace, so that the closing brace
    // lines up with it.
    --TextFileIndent;
    TVX_WriteTextFileIndent(file);
    fputs("}\n", file);
    TextFileIndent = 0;
    return ok && !ferror(file);
}

bool TVX_IOManager::SaveProject_v2(const char* path, bool setAsCurrent)
{
    TVX_BusyCursor busy;
    // An empty path is refused like a null one, before a writer is opened on it.
    if (!path || !*path) return false;
    if (App) App->CleanTemporaryMemory();
    TVX_SafeFileWriter writer(path);
    if (!writer.File()) {
        project_detail::WarnSaveFailed(path, writer.Reason());
        return false;
    }
    if (TVX_WorkerManager* hub = TVX_Hub()) {
        // Done before the writing starts, so that the morph and selection blocks already contain
        // the unions made here.
        project_detail::BringUnionsInLine(hub);
        // A project opens with the first union current when none is; it is
        // made current now, so the file says what the reopened project holds
        // and a save after the open writes the same morphs block.
        project_detail::MakeFirstUnionCurrentIfNone(hub->MorphManager());
    }
    TVX_CallShowWaitCursor();
    bool written;
    {
        project_detail::ProjectWriting writing;
        // The inner block ends right after this call, so the array and id modes are switched back
        // before the commit and before any message.
        written = WriteProject(writer.File());
    }
    TVX_CallShowCursor();
    // Commit is called only after a complete write, because || stops at the first true operand. A
    // text that broke off is therefore never committed.
    if (!written || !writer.Commit()) {
        project_detail::WarnSaveFailed(path, writer.Reason().empty() ? std::string("write error") : writer.Reason());
        return false;
    }
    // Changed only once the file is in place. With setAsCurrent false, later plain saves keep
    // going to the earlier file.
    if (setAsCurrent) ProjectFileName = path;
    return true;
}

namespace project_detail {

// The word is looked for anywhere in the text, without regard to case. SaveProject passes the full
// path, so a folder name that contains the word counts too.
bool IsAutoSaveName(const std::string& name)
{
    std::string lower = name, word = Lang.GetText(418);
    // The step through unsigned char is needed because tolower accepts only values an unsigned
    // char can hold, and a byte of an accented letter may be negative as a plain char.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(word) != std::string::npos;
}

}  // namespace project_detail

void TVX_IOManager::SaveProject()
{
    // Saves without asking only to a file that still exists and does not look like an automatic
    // save. In any other case SaveProjectAs asks for a name.
    if (!ProjectFileName.empty() && TOS::FileExists(ProjectFileName.c_str()) &&
        !project_detail::IsAutoSaveName(ProjectFileName)) {
        // A copy, because SaveProject_v2 assigns to ProjectFileName and its argument should not
        // point into the string being assigned.
        const std::string path = ProjectFileName;
        if (App) App->SetCustomProgressMessage(Lang.GetText(580));
        if (SaveProject_v2(path.c_str(), true)) OS.PrintMessageNoRepeat(TVX_FormatText(1099), path.c_str());
        if (App) App->ClearCustomProgressMessage();
        return;
    }
    SaveProjectAs();
}

void TVX_IOManager::SaveProjectAs()
{
    if (!App) return;
    std::string path;
    if (!OS.ExecuteSaveFileDialog(path, App->ProjectsPath, "Project Files", "tarvix", "", true)) return;
    App->SetCustomProgressMessage(Lang.GetText(580));
    // "Saved" only once the file is in place.
    if (SaveProject_v2(path.c_str(), true)) OS.PrintMessageNoRepeat(TVX_FormatText(1099), path.c_str());
    App->ClearCustomProgressMessage();
}

void TVX_IOManager::LoadProject()
{
    if (SceneHoldsAnything() && !OS.MessageYesNo("%s", Lang.GetText(381))) return;
    KZMList<ImportExportInfo*> types;
    ImportExportInfo project{eImportExportType_Project, "tarvix", "Project", "Project", false};
    ImportExportInfo legacy{eImportExportType_Project, "Velmora", "Legacy Project", "Legacy Project", false};
    // The list stores the addresses of the two local records, so both must live until the filter
    // text has been made.
    types.Append(&project);
    types.Append(&legacy);
    std::string filter;
    GetFileDialogDescription(filter, types, "All Project Files");
    std::string path;
    if (!App || !OS.ExecuteOpenFileDialogMultipleTypes(path, App->ProjectsPath, filter.c_str(), "", true, nullptr))
        return;
    OS.PrintMessage(TVX_FormatText(1092), path.c_str());
    LoadProjectFromFile(path.c_str());
}

// LoadProject without the file dialog. False stands both for a No to the question and for a failed
// load, so a caller cannot tell the two apart.
bool TVX_IOManager::ConfirmAndLoadProject(const char* path)
{
    if (SceneHoldsAnything() && !OS.MessageYesNo("%s", Lang.GetText(381))) return false;
    return LoadProjectFromFile(path);
}

// ---- The scene kept aside while a project loads ----

namespace project_detail {

// Moves the items and sub-groups of `from` behind those of `to`, in order.
void MoveTreeContents(TVX_TreeGroup* from, TVX_TreeGroup* to)
{
    for (TVX_Thingy* item : from->Items().items) to->AddItem(item);
    // Drops only the pointers, since the items now belong to the other tree. Left here they would
    // stand in two trees, and emptying one would reach the items of the other.
    from->Items().Clear();
    // The first child is asked for anew on each pass, because Unlink takes it away and the next
    // one moves up. Each folder moves as a whole, with the items and folders inside it.
    while (TVX_TreeGroup* child = from->GetChild()) {
        child->Unlink();
        to->LinkChild(child);
    }
}

// A display group's state, from one group to another (the layer manager
// makes new groups for a new project).
void CopyDisplayGroup(const TVX_Layer& from, TVX_Layer& to)
{
    // Used in both directions, into KeptScene and back. State added to a display group must be
    // carried by Copy or by a line below, or it is lost when a load fails.
    to.Copy(&from);
    to.IsMainViewportLayer = from.IsMainViewportLayer;
    to.IsSystemGroup = from.IsSystemGroup;
    to.DisplayGroupNumber = from.DisplayGroupNumber;
    to.SetReadOnly(from.IsReadOnly());
    to.SetMultiSelected(from.MultiSelected());
    to.SetCurrent(from.IsCurrent());
    to.SetCollapsed(from.Collapsed());
}

// The window shows the layout the viewports hold: command 7036 with the
// owner id 1 keeps the current viewport's maximized state instead of
// toggling it.
void ShowViewportLayout() { KZMEvents_PushEvent(new KZMEvent(1u, 7036)); }

}  // namespace project_detail

// The very items of the scene (so the undo records that name them by id stay
// good), the display groups' states, the undo journal, the search paths, the
// managers' current items and what a new project resets; the settings, the
// viewports and the presets as the project writes them.
struct TVX_IOManager::KeptScene {
    TVX_UndoManager* undo = nullptr;  // whose records undoList and redoList are
    TVX_Undo_Node* undoList = nullptr;
    TVX_Undo_Node* redoList = nullptr;
    std::string settings;  // a project text without the scene (WriteProject without it)
    std::string projectFileName;
    std::vector<std::pair<std::string, bool>> searchPaths;  // folder, recursive
    bool brushImageSymmetry = true, autoCentre = true, snapToClosestVertex = false, doAngleFade = false;
    float fadeFalloff = 0.0f, fadeCutoff = 0.0f;
    TVX_TopTreeGroup objects, mapLayers, maps, morphUnions, selectionUnions;  // the trees' items and folders
    TVX_Layer displayGroups[TVX_LayerManager::kCount];  // their states
    int currentDisplayGroup = 0;
    uint32_t currentObject = 0, currentMorphUnion = 0, currentMapLayer = 0;
    float worldMin[3] = {}, worldMax[3] = {}, worldCentre[3] = {};
    float worldSize = 2.0f, sceneScale = 1.0f;

    // Deletes what is still kept, in the order a new project deletes the scene.
    ~KeptScene()
    {
        // The records go before the items they name. After PutKeptSceneBack these lists hold what
        // the undo manager gave back in the swap, not the restored journal.
        if (undo) {
            undo->EmptyUndoRedoStack(undoList);
            undo->EmptyUndoRedoStack(redoList);
        }
        // The objects are listed while the tree still holds them and deleted only once it is
        // empty, so the tree never points to an object that is being deleted.
        KZMList<TVX_Thingy*> doomed = objects.GetPreOrderList(false, true, false);
        objects.ClearAllItemsInTree();
        objects.Empty();
        for (TVX_Thingy* item : doomed.items) delete item;
        // After a failed load PutKeptSceneBack has moved the contents of these trees back, so they
        // are empty here and nothing of the restored scene is deleted.
        mapLayers.Empty();
        maps.Empty();
        morphUnions.Empty();
        selectionUnions.Empty();
    }
};

std::unique_ptr<TVX_IOManager::KeptScene> TVX_IOManager::KeepSceneAside()
{
    // The scene is moved out of the managers, not copied, and from then on the result owns it. The
    // caller must either hand it to PutKeptSceneBack or let it go, which deletes the scene.
    auto kept = std::make_unique<KeptScene>();
    char* text = nullptr;
    size_t length = 0;
    // Opens a stream that writes into growing memory, so the ordinary project writer can produce
    // the settings text without a file on disk.
    if (FILE* file = open_memstream(&text, &length)) {
        {
            project_detail::ProjectWriting writing;
            WriteProject(file, false);
        }
        // The pointer and the length are sure to be up to date only after a flush or a close, so
        // the text is copied after this line.
        fclose(file);
        kept->settings.assign(text, length);
    }
    // The stream leaves its buffer to the caller. If it could not be opened, text is still null
    // and freeing it does nothing.
    free(text);
    kept->projectFileName = ProjectFileName;
    if (App) {
        for (int i = 0; i < App->ProjectSearchPaths.Count(); ++i)
            kept->searchPaths.emplace_back(App->ProjectSearchPaths.Get(i)->Path, App->ProjectSearchPaths.Get(i)->Recursive);
        kept->brushImageSymmetry = App->BrushImageSymmetry;
        kept->autoCentre = App->AutoCentre;
        kept->snapToClosestVertex = App->SnapToClosestVertex;
    }
    kept->doAngleFade = GetDoAngleFade();
    kept->fadeFalloff = GetFadeFalloff();
    kept->fadeCutoff = GetFadeCutoff();
    TVX_WorkerManager* hub = TVX_Hub();
    if (!hub) return kept;
    // Exchanges the undo and redo lists for the empty ones of KeptScene, so the journal is out of
    // the way when the new project is made.
    if ((kept->undo = hub->UndoManager())) kept->undo->SwapLists(kept->undoList, kept->redoList);
    if (TVX_ObjectManager* objects = hub->ObjectManager()) {
        // The id is enough: the object stays alive while it is aside, so the same id finds it when
        // it is back in the tree.
        kept->currentObject = objects->CurrentObjectID;
        project_detail::MoveTreeContents(objects->GetObjectTree(), &kept->objects);
        std::copy_n(objects->WorldMin, 3, kept->worldMin);
        std::copy_n(objects->WorldMax, 3, kept->worldMax);
        std::copy_n(objects->WorldCentre, 3, kept->worldCentre);
        kept->worldSize = objects->WorldSize;
        kept->sceneScale = objects->SceneScale;
    }
    if (TVX_MapManager* maps = hub->MapManager()) {
        kept->currentMapLayer = maps->GetMapLayerGroup()->GetCurrentLayerID();
        project_detail::MoveTreeContents(maps->GetMapLayerGroup(), &kept->mapLayers);
        project_detail::MoveTreeContents(maps->GetMapTree(), &kept->maps);
    }
    if (TVX_MorphManager* morphs = hub->MorphManager()) {
        kept->currentMorphUnion = morphs->CurrentMorphUnionID;
        project_detail::MoveTreeContents(morphs->GetMorphUnions(), &kept->morphUnions);
    }
    if (TVX_SelectionManager* selections = hub->SelectionManager())
        project_detail::MoveTreeContents(selections->GetSelectionPresets(), &kept->selectionUnions);
    if (TVX_LayerManager* groups = hub->LayerManager()) {
        kept->currentDisplayGroup = groups->CurrentDisplayGroup;
        for (int g = 0; g < TVX_LayerManager::kCount; ++g)
            project_detail::CopyDisplayGroup(*groups->GetDisplayGroup(g), kept->displayGroups[g]);
    }
    return kept;
}

// Undoes KeepSceneAside after a failed load. The order matters: the half-read scene is cleared
// first, then the settings text is read, and only then do the names, options, journal and trees
// return, so that the read cannot overwrite them.
void TVX_IOManager::PutKeptSceneBack(KeptScene& kept)
{
    // What the failed read left goes, and the settings come back first, with
    // no scene yet to react to them.
    CreateProjectToLoadInto();
    if (!kept.settings.empty()) {
        // Reads directly from the kept string, which must not change until the stream is closed.
        if (FILE* file = fmemopen(kept.settings.data(), kept.settings.size(), "rb")) {
            TVX_TextLineReader header;
            // The settings text begins with the same header line as a file, and ReadProject
            // expects that line to be gone.
            header.Read(file);
            ReadProjectWithHostSettings(file);
            fclose(file);
        }
    }
    // LoadProject_v2 may have put the name of the refused file here.
    ProjectFileName = kept.projectFileName;
    if (App) {
        for (const auto& [folder, recursive] : kept.searchPaths) App->ProjectSearchPaths.AddPath(folder.c_str(), recursive);
        App->BrushImageSymmetry = kept.brushImageSymmetry;
        App->AutoCentre = kept.autoCentre;
        App->SnapToClosestVertex = kept.snapToClosestVertex;
    }
    SetDoAngleFade(kept.doAngleFade);
    SetFadeFalloff(kept.fadeFalloff);
    SetFadeCutoff(kept.fadeCutoff);
    if (TVX_WorkerManager* hub = TVX_Hub()) {
        if (kept.undo) kept.undo->SwapLists(kept.undoList, kept.redoList);  // the new project's lists are empty
        if (TVX_ObjectManager* objects = hub->ObjectManager()) {
            project_detail::MoveTreeContents(&kept.objects, objects->GetObjectTree());
            // The id is assigned directly instead of going through SetCurrentObject, since the
            // object was current before and its scene returns unchanged, with the bounds and scale
            // below.
            objects->CurrentObjectID = kept.currentObject;
            std::copy_n(kept.worldMin, 3, objects->WorldMin);
            std::copy_n(kept.worldMax, 3, objects->WorldMax);
            std::copy_n(kept.worldCentre, 3, objects->WorldCentre);
            objects->WorldSize = kept.worldSize;
            objects->SceneScale = kept.sceneScale;
        }
        if (TVX_MapManager* maps = hub->MapManager()) {
            project_detail::MoveTreeContents(&kept.mapLayers, maps->GetMapLayerGroup());
            project_detail::MoveTreeContents(&kept.maps, maps->GetMapTree());
            maps->GetMapLayerGroup()->SetCurrentLayer(GetThingyFromID<TVX_LayerDefinition>(kept.currentMapLayer));
        }
        if (TVX_MorphManager* morphs = hub->MorphManager()) {
            project_detail::MoveTreeContents(&kept.morphUnions, morphs->GetMorphUnions());
            morphs->CurrentMorphUnionID = kept.currentMorphUnion;
        }
        if (TVX_SelectionManager* selections = hub->SelectionManager())
            project_detail::MoveTreeContents(&kept.selectionUnions, selections->GetSelectionPresets());
        if (TVX_LayerManager* groups = hub->LayerManager()) {
            for (int g = 0; g < TVX_LayerManager::kCount; ++g)
                project_detail::CopyDisplayGroup(kept.displayGroups[g], *groups->GetDisplayGroup(g));
            groups->CurrentDisplayGroup = kept.currentDisplayGroup;
        }
        if (auto* viewports = hub->Service<TVX_ViewportServices>(TVX_ManagerSlot::Viewport))
            viewports->OnAllViewportsChanged();
    }
    // The value comes from the viewport blocks of the settings text read above, not from the
    // refused file. It is -1 if none of them was marked.
    if (viewportsMarkedCurrent >= 0) TVX_CallSetCurrentViewport(viewportsMarkedCurrent);
    project_detail::ShowViewportLayout();
    KZMEvents_PushEvent(12016);
}

void TVX_IOManager::CreateProjectToLoadInto()
{
    // A new project queues the switch of the main viewport to full window
    // when viewport 0 is not maximized; run after the file was read, it would
    // undo the file's layout. The viewports start as that switch leaves them
    // (the main one maximized), so it is not queued, and the file's blocks
    // then say what stands.
    for (int i = 0; i < 4; ++i)
        if (TVX_Viewport* viewport = GetViewport(i)) viewport->Maximized = i == 0 ? 1 : 0;
    if (App) App->CreateNewProject();
}

bool TVX_IOManager::LoadProjectFromFile(const char* path)
{
    // The header is tested before the scene is set aside, so choosing a wrong file changes nothing
    // and costs only the reading of one line.
    if (!path || !IsProjectFile(path)) {
        OS.WarningMessage("\"%s\" is not a project file; nothing was loaded.", path ? path : "");
        return false;
    }
    // A broken file is found only while it is read into the new scene: the
    // scene that was there waits aside, whole, and comes back untouched.
    std::unique_ptr<KeptScene> kept = KeepSceneAside();
    CreateProjectToLoadInto();
    // Cleared after the scene was put aside and before the read, so that it speaks of this file
    // alone.
    viewportConfigurationRead = false;
    refusalCause.clear();
    bool loaded = false;
    {
        // What the readers say about the file's items counts only when the
        // file is taken; a refused file gets the one line below.
        TOSWarningHold held;
        loaded = LoadProject_v2(path);
        if (loaded) held.Release();
    }
    if (!loaded) {
        const std::string cause = std::move(refusalCause);  // putting the scene back reads a project too
        PutKeptSceneBack(*kept);
        if (cause.empty())
            OS.WarningMessage("\"%s\" is damaged and could not be loaded; the project is as it was.", path);
        else
            OS.WarningMessage("\"%s\" could not be loaded: %s. The project is as it was.", path, cause.c_str());
        return false;
    }
    kept.reset();  // the scene that was there goes for good
    // A file without the ViewportConfiguration key names no layout, so the viewports are
    // initialized as for a new project.
    if (!viewportConfigurationRead) TVX_CallInitializeViewports();
    AfterLoadOrNewProject();
    // When no viewport block of the file carried the mark, the value is -1 and the current
    // viewport is left as it is.
    if (viewportsMarkedCurrent >= 0) TVX_CallSetCurrentViewport(viewportsMarkedCurrent);
    project_detail::ShowViewportLayout();
    return true;
}
