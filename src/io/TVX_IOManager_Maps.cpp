// Image maps imported from and exported to image files.
#include <string>

#include "app/TVX_AppTexts.h"
#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/TVX_UniqueNames.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "io/TVX_IOManager.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "scene/TVX_MapLayer.h"
#include "scene/TVX_Mesh.h"

namespace map_files_detail {

std::string ShortName(const std::string& path)
{
    std::string name;
    GetShortNameFromFileName(name, path.c_str(), false);
    return name;
}

// With no viewport service nothing happens, so callers need no check of their own.
void AllViewportsChanged()
{
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport))
        viewports->OnAllViewportsChanged();
}

// Null without a hub or a map manager; the callers test for it before they ask for the current
// layer.
TVX_MapLayerGroup* Layers()
{
    TVX_MapManager* maps = TVX_Hub() ? TVX_Hub()->MapManager() : nullptr;
    return maps ? maps->GetMapLayerGroup() : nullptr;
}

// The image straight to the chosen name: the image writer saves through a
// temporary file of its own beside it and renames that over it only once it
// is complete, so its warnings name the file the user chose, never the
// temporary one.
bool WriteMapImage(TKZMMaterialMapSource& source, const std::string& path)
{
    if (!source.ExportFile(path.c_str())) return false;
    OS.PrintMessage("Exported the image file %s", path.c_str());
    return true;
}

}  // namespace map_files_detail

// The index into ImageExportTypes, or -1. Case is ignored, so "png" finds a type listed as "PNG".
int TVX_IOManager::FindExportType(const std::string& extension) const
{
    for (int i = 0; i < ImageExportTypes.Count(); ++i)
        if (KZMstrcmpi(ImageExportTypes[i]->extension.c_str(), extension.c_str()) == 0) return i;
    return -1;
}

// A name that already ends in a known export extension is offered unchanged. Any other gets the
// first listed type added, or PNG when the list is empty: "skin" then becomes "skin.PNG".
std::string TVX_IOManager::SuggestedMapFileName(TKZMMaterialMapSource* map) const
{
    const std::string name = map->GetName();
    if (FindExportType(GetExtensionFromFileName(name.c_str())) >= 0) return name;
    return name + "." + (ImageExportTypes.IsEmpty() ? std::string("PNG") : ImageExportTypes[0]->extension);
}

// Makes the path end in a known export type, changing the caller's string in place. A known
// extension is left alone without a question; an unknown or absent one gives way to the first
// listed type.
bool TVX_IOManager::CompleteExportPath(std::string& path)
{
    std::string base, extension;
    if (path.find('.') != std::string::npos)
        GetExtensionFromFileName(path.c_str(), &base, extension);
    else
        base = path;
    if (FindExportType(extension) >= 0) return true;
    path = base + "." + (ImageExportTypes.IsEmpty() ? std::string("PNG") : ImageExportTypes[0]->extension);
    // The name has just changed, so this may be a file the user did not pick in the dialog.
    // Answering No returns false, and the callers stop before anything is written.
    if (TOS::FileExists(path.c_str()) &&
        !OS.MessageYesNo("The file %s exists.\n\nDo you want to overwrite it?", path.c_str()))
        return false;
    return true;
}

bool TVX_IOManager::AskForMapExportPath(TKZMMaterialMapSource* map, std::string& path, const std::string& suggested)
{
    std::string filter;
    GetFileDialogDescription(filter, ImageExportTypes, nullptr);
    std::string scratch;
    // Without an application a local string stands in for the export folder, so the dialog call
    // has one to work with.
    std::string& folder = App ? App->ExportPath : scratch;
    (void)map;
    return OS.ExecuteSaveFileDialogMultipleTypes(path, folder, filter.c_str(), suggested.c_str(), true, nullptr);
}

// A known extension is recorded in the map's FileFormat property. Any other path goes through
// CompleteExportPath, which may still ask about overwriting and so may still cancel the export.
bool TVX_IOManager::ChooseMapExportPath(TKZMMaterialMapSource* map, std::string& path)
{
    if (!AskForMapExportPath(map, path, SuggestedMapFileName(map))) return false;
    std::string extension;
    GetExtensionFromFileName(extension, path.c_str());
    // The test for a dot comes first so that a path without one counts as having no type, whatever
    // the extension helper returned for it.
    const int type = path.find('.') != std::string::npos ? FindExportType(extension) : -1;
    if (type < 0) return CompleteExportPath(path);
    map->SetPropertyString("FileFormat", ImageExportTypes[type]->extension.c_str());
    return true;
}

bool TVX_IOManager::SaveMap(TKZMMaterialMapSource* map, const char* path, bool deleteFirst)
{
    if (!map || !path) return false;
    if (deleteFirst) OS.OS_DeleteFile(path);
    // The old resolved picture is dropped before the layers are resolved, so the file shows the
    // layers as they are now. It is dropped again after writing, whether or not the write
    // succeeded.
    map->InvalidateResolvedMap();
    map->ResolveLayers(true);
    const bool written = map_files_detail::WriteMapImage(*map, path);
    map->InvalidateResolvedMap();
    return written;
}

bool TVX_IOManager::SaveMapToFileWithPrompt(TKZMMaterialMapSource* map, bool deleteFirst)
{
    if (!map) return false;
    std::string path;
    if (!AskForMapExportPath(map, path, map->GetName())) return false;
    if (!CompleteExportPath(path)) return false;
    // The map takes its new name and file name only after this succeeds, so a cancelled or failed
    // save leaves both as they were.
    if (!SaveMap(map, path.c_str(), deleteFirst)) {
        OS.ErrorMessage("Error saving the file...\n\n%s", path.c_str());
        return false;
    }
    map->SetName("%s", map_files_detail::ShortName(path).c_str());
    map->SetMapFileName(path.c_str());
    return true;
}

void TVX_IOManager::SaveProjectMaps(bool highlightedOnly)
{
    TVX_MapManager* maps = TVX_Hub() ? TVX_Hub()->MapManager() : nullptr;
    if (!maps) return;
    int saved = 0;
    for (TVX_Queue<TKZMMaterialMapSource*> queue =
             maps->GetMapTree()->GetItemQueue<TKZMMaterialMapSource*>(highlightedOnly ? 1u : 0u);
         !queue.IsEmpty(); queue++) {
        // A cancelled dialog and a failed save both return false, and either one ends the whole
        // run: with five maps and a cancel at the third, two are saved and the last two are not
        // asked about.
        if (!SaveMapToFileWithPrompt(queue.Front(), false)) break;
        ++saved;
    }
    OS.PrintMessage("Exported %d image maps", saved);
    // Also needed after an early stop, since the maps saved before it already have new file names.
    maps->UpdateAllChannelMapFileNames();
    KZMEvents_PushEvent(12018);
}

void TVX_IOManager::ExportMap(TKZMMaterialMapSource* map)
{
    if (!map) return;
    TVX_BusyCursor busy;
    if (App) App->CleanTemporaryMemory();
    CurrentIndexForMultiFileDialog = FindExportType(GetExtensionFromFileName(map->GetName()));
    std::string path;
    if (!ChooseMapExportPath(map, path)) return;
    // A map that has no resolved pixels is neither written nor renamed.
    if (!map->GetResolvedPixels()) return;
    if (SaveMap(map, path.c_str(), false)) {
        map->SetMapFileName(path.c_str());
        map->SetName("%s", map_files_detail::ShortName(path).c_str());
        // Channels hold a map file name of their own, so each channel that uses this map must get
        // the new path too. The way leads from the channel's map ID to a TKZMMaterialMap and from
        // there to its source, and a channel without such a binding is passed over.
        for (const auto& [object, mesh] : TVX_ObjectMeshes(0))
            for (TKZMMaterial* material : TVX_MeshMaterials(mesh))
                for (TKZMMaterialChannel* channel : material->Channels().items) {
                    TKZMMaterialMap* binding = channel ? GetThingyFromID<TKZMMaterialMap>(channel->GetMapID()) : nullptr;
                    if (binding && binding->GetMapSource() == map) channel->SetMapFileName(path.c_str());
                }
    } else {
        OS.WarningMessage(TVX_FormatText(1020), path.c_str());
    }
    map->SetModified(false);
}

// Writes the pixels of the current layer alone, without resolving the layers together as SaveMap
// does. The map keeps its name and file name, because the file holds only a part of it.
void TVX_IOManager::ExportMapCurrentLayer(TKZMMaterialMapSource* map)
{
    if (!map) return;
    TVX_BusyCursor busy;
    if (App) App->CleanTemporaryMemory();
    std::string path;
    if (!ChooseMapExportPath(map, path)) return;
    TVX_MapLayerGroup* layers = map_files_detail::Layers();
    auto* layer = layers ? layers->GetCurrentLayer<TVX_MapLayer>() : nullptr;
    // With false no layer data is made: a layer this map has no data for gives null and leads to
    // the warning below.
    TKZMMaterialMapSource* data = layer ? map->GetMapLayer(layer, false) : nullptr;
    if (!data) {
        OS.WarningMessage("%s", Lang.GetText(1633));
        return;
    }
    if (data->GetPixels() && !map_files_detail::WriteMapImage(*data, path))
        OS.WarningMessage(TVX_FormatText(1020), path.c_str());
    map->SetModified(false);
}

// A null path opens the file dialog, while a given path is used as it is. Null comes back when the
// dialog is cancelled or the file cannot be read.
TKZMMaterialMapSource* TVX_IOManager::ImportImageMap(const char* givenPath)
{
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_MapManager* maps = hub ? hub->MapManager() : nullptr;
    if (!maps) return nullptr;
    if (App) App->CleanTemporaryMemory();
    std::string path = givenPath ? givenPath : "";
    if (!givenPath) {
        std::string filter;
        GetFileDialogDescription(filter, ImageImportTypes, "All Image Files");
        if (!App || !OS.ExecuteOpenFileDialogMultipleTypes(path, App->ImportPath, filter.c_str(), "", true, nullptr))
            return nullptr;
    }
    // The file gives the map its size and every pixel.
    TKZMMaterialMapSource* map = maps->CreateMapSource(false);
    if (!map->ImportFile(path.c_str())) {
        // The new map is in the tree already, so it must be taken out before it is deleted, or the
        // tree would keep a pointer to freed memory.
        maps->GetMapTree()->ClearItem(map);
        delete map;
        return nullptr;
    }
    TVX_MapLayerGroup* layers = maps->GetMapLayerGroup();
    // This concerns only a project without paint layers. The mask survives if the map needs a
    // layer for it and the user agrees to a new "Background" layer; otherwise it is cut to 0 by 0.
    if (layers->Items().IsEmpty() && map->IsAlphaMaskValid()) {
        bool keepMask = TVX_MapManager::MapNeedsAPaintLayerForAlpha(map);
        if (keepMask) {
            if (OS.MessageYesNo("%s", Lang.GetText(1643))) {
                TVX_LayerDefinition* layer = layers->CreateNewLayer();
                layer->SetName("%s", "Background");
                layers->SetCurrentLayer(layer);
                maps->OnMapLayerChanged();
                map_files_detail::AllViewportsChanged();
                KZMEvents_PushEvent(12019);
            } else {
                keepMask = false;
            }
        }
        if (!keepMask) map->GetAlphaMask().SetDimensions(0, 0, 1);
    }
    const std::string fileName = map_files_detail::ShortName(path);
    std::string unique;
    // The new map is in the tree already: its default name must not count.
    map->SetName("%s", "");
    GetUniqueMapName(fileName.c_str(), unique);
    // A difference means the file's own name could not be used, so the user is told which name the
    // map gets instead.
    if (KZMstrcmpi(unique.c_str(), fileName.c_str()) != 0)
        OS.WarningMessage(TVX_FormatText(1221), fileName.c_str(), unique.c_str());
    map->SetName("%s", unique.c_str());
    map->SetMapFileName(path.c_str());
    // When the project has layers, the pixels and the mask are also copied into the map's data for
    // the first layer. The resolved map is then dropped so that the next one is made with that
    // data.
    if (auto* first = layers->GetFirstLayer<TVX_MapLayer>()) {
        if (TKZMMaterialMapSource* data = map->GetMapLayer(first, true)) {
            data->Copy(map);
            data->GetAlphaMask().Copy(&map->GetAlphaMask());
        }
        map->InvalidateResolvedMap();
    }
    hub->ClearHighlightedItems(nullptr);
    maps->GetMapTree()->SelectItem(map->GetID(), false, false);
    KZMEvents_PushEvent(1009);
    KZMEvents_PushEvent(12017);
    KZMEvents_PushEvent(12018);
    return map;
}

TKZMMaterialMapSource* TVX_IOManager::ImportMapIntoCurrentLayer(TKZMMaterialMapSource* map, const char* path)
{
    TVX_WorkerManager* hub = TVX_Hub();
    if (!map || !path || !hub) return nullptr;
    if (App) App->CleanTemporaryMemory();
    TVX_MapLayerGroup* layers = map_files_detail::Layers();
    auto* layer = layers ? layers->GetCurrentLayer<TVX_MapLayer>() : nullptr;
    if (!layer) return nullptr;
    TKZMMaterialMapSource* data = map->GetMapLayer(layer, false);
    if (data) {
        // Existing layer pixels are recorded for undo before ImportFile overwrites them. A layer
        // without data has nothing to record, so its data is created instead.
        if (TVX_UndoManager* undo = hub->UndoManager()) undo->SetupUndoForMapEdit(data, false);
    } else if (!(data = map->GetMapLayer(layer, true))) {
        return nullptr;
    }
    if (!data->ImportFile(path)) return nullptr;
    // Layer data is brought to the size of its map: a 512 x 512 image read into a layer of a 1024
    // x 1024 map is resized to 1024 x 1024.
    if (data->GetWidth() != map->GetWidth() || data->GetHeight() != map->GetHeight())
        data->Resize(map->GetWidth(), map->GetHeight());
    map->InvalidateResolvedMap();
    map_files_detail::AllViewportsChanged();
    KZMEvents_PushEvent(12017);
    KZMEvents_PushEvent(12018);
    return map;
}

// The file is read into the same map source, so whatever refers to that source now refers to the
// new picture. A failed read returns before the ratio, the file name or the events are touched.
bool TVX_IOManager::ReplaceMap(TKZMMaterialMapSource* map, const char* path)
{
    TVX_MapManager* maps = TVX_Hub() ? TVX_Hub()->MapManager() : nullptr;
    if (!map || !path || !map->ImportFile(path)) return false;
    // The test keeps a height of 0 out of the division. A 2048 x 1024 image gives a ratio of 2.
    if (map->GetHeight() != 0)
        map->SetPropertyFloat("AspectRatio", static_cast<float>(map->GetWidth()) / static_cast<float>(map->GetHeight()));
    if (maps) maps->OnWholeMapChanged(map);
    map->SetMapFileName(path);
    if (maps) maps->OnMapTopologyChanged();
    KZMEvents_PushEvent(12017);
    KZMEvents_PushEvent(12018);
    return true;
}
