/*
 * Copies the brush tiling and the brush image's name between a preset and the live managers, and
 * between the preset and a text stream. Get and Set are mirror images over the same fields, except
 * that Set may also have to load an image. Saving writes one key per field, and loading is handed
 * one key at a time, so the key names in the two methods must stay in step.
 */
#include "tools/brushstate/TVX_BrushTilePreset.h"

#include <algorithm>
#include <cstdio>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "core/KZMString.h"
#include "core/TVX_Text_IO.h"
#include "io/TVX_IOManager.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "tools/brushstate/TVX_BrushTileManager.h"

namespace brush_tile_preset {

TVX_IOManager* IO()
{
    TVX_WorkerManager* hub = TVX_Hub();
    return hub ? hub->IOManager() : nullptr;
}

// The first map source of the project named `name` (ignoring case); null when none.
TKZMMaterialMapSource* MapNamed(const std::string& name)
{
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_MapManager* maps = hub ? hub->MapManager() : nullptr;
    if (!maps) return nullptr;
    // The list can hold null entries, which are skipped. With two maps of the same name, list
    // order decides.
    for (TKZMMaterialMapSource* map : maps->GetMapList().items)
        if (map && KZMstrcmpi(map->GetName(), name.c_str()) == 0) return map;
    return nullptr;
}

}  // namespace brush_tile_preset

void TVX_BrushTilePreset::Get()
{
    // When a manager is not there, the fields it would fill keep their present values.
    if (TVX_BrushTileManager* tiles = TVX_GetBrushTileManager()) {
        style = tiles->GetPaintMappingStyle();
        std::copy_n(tiles->TileRotationMatrix, 16, tileRotationMatrix);
        std::copy_n(tiles->TileCentre, 3, tileCentre);
        tileWidth = tiles->TileWidth;
        tileHeight = tiles->TileHeight;
        tileRepeat = tiles->TileRepeat;
        autoAlignTilingWithViewport = tiles->AutoAlignTilingWithViewport;
    }
    if (TVX_IOManager* io = brush_tile_preset::IO()) brushImageFileName = io->CurrentBrushTextureName;
}

void TVX_BrushTilePreset::Set()
{
    if (TVX_BrushTileManager* tiles = TVX_GetBrushTileManager()) {
        // The number is cast without a check. Loading admits only 0..3, but a style taken from the
        // manager is passed on as it was.
        tiles->SetPaintMappingStyle(static_cast<ePaintMappingStyle>(style));
        std::copy_n(tileRotationMatrix, 16, tiles->TileRotationMatrix);
        std::copy_n(tileCentre, 3, tiles->TileCentre);
        // The sizes go through the setters so that the manager's reciprocals, which the mapping
        // multiplies by, change with them.
        tiles->SetTileWidth(tileWidth);
        tiles->SetTileHeight(tileHeight);
        tiles->TileRepeat = tileRepeat;
        tiles->AutoAlignTilingWithViewport = autoAlignTilingWithViewport;
    }
    TVX_IOManager* io = brush_tile_preset::IO();
    // The tiling is already applied by now, so a preset without an image name still changes how
    // the current image is laid out.
    if (!io || brushImageFileName.empty()) return;
    if (KZMstrcmpi(brushImageFileName.c_str(), io->CurrentBrushTextureName.c_str()) == 0) return;
    // A file takes precedence: the project's maps are searched only after loading by file name has
    // failed.
    if (io->LoadBrushFromFile(brushImageFileName.c_str())) return;
    if (TKZMMaterialMapSource* map = brush_tile_preset::MapNamed(brushImageFileName))
        io->LoadBrushImageFromMaterialMap(map);
}

bool TVX_BrushTilePreset::SaveToStream_Text(FILE* file, bool withBlock)
{
    TStartTextFileBlock block("BrushTilePreset", GetName(), file, withBlock);
    bool written = SaveBasicStuff_Text(file);
    TVX_WriteKeyInt(file, "Style", style);
    TVX_WriteKeyMatrix(file, "TileRotationMatrix", tileRotationMatrix);
    TVX_WriteKeyFloats(file, "TileCentre", tileCentre, 3);
    TVX_WriteKeyFloat(file, "TileWidth", tileWidth);
    TVX_WriteKeyFloat(file, "TileHeight", tileHeight);
    TVX_WriteKeyFloat(file, "TileRepeat", tileRepeat);
    TVX_WriteKeyInt(file, "AutoAlignTilingWithViewport", autoAlignTilingWithViewport ? 1 : 0);
    TVX_WriteKeyText(file, "brushImageFileName", brushImageFileName.c_str());
    // The stream's error flag stays set once a write fails, so this single test covers all the
    // keys written above.
    return written && !ferror(file);
}

// True means that the key belongs to this preset, not that its value was accepted: a malformed
// value is dropped and the field stays as it was. False is returned only for an unknown key.
bool TVX_BrushTilePreset::LoadFromStream_Text_ConsiderCommand(FILE*, const char* key, const char* value)
{
    const std::string k = key ? key : "";
    const char* text = value ? value : "";
    if (KZMstrcmpi(k.c_str(), "Style") == 0) {
        int read = -1;
        // A value such as "7" or "abc" leaves the style unchanged.
        if (sscanf(text, "%d", &read) == 1 && read >= 0 && read <= 3) style = read;
    } else if (KZMstrcmpi(k.c_str(), "brushImageFileName") == 0) {
        brushImageFileName = text;
    } else if (k == "TileCentre") {
        // Numbers are read into a temporary first, so a short line such as "1 2" cannot leave the
        // centre half replaced. The rotation matrix below is handled the same way.
        float read[3];
        if (TVX_TextToFloats(text, read, 3) == 3) std::copy_n(read, 3, tileCentre);
    } else if (k == "TileRotationMatrix") {
        float read[16];
        if (TVX_TextToFloats(text, read, 16) == 16) std::copy_n(read, 16, tileRotationMatrix);
    } else if (k == "TileWidth") {
        tileWidth = static_cast<float>(TVX_TextToDouble(text));
    } else if (k == "TileHeight") {
        tileHeight = static_cast<float>(TVX_TextToDouble(text));
    } else if (k == "TileRepeat") {
        tileRepeat = static_cast<float>(TVX_TextToDouble(text));
    } else if (k == "AutoAlignTilingWithViewport") {
        autoAlignTilingWithViewport = TVX_TextToInt(text) != 0;
    } else {
        return false;
    }
    return true;
}
