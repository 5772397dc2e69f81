// The map manager's commands on the highlighted maps: greyscale, invert,
// normalize, clear, resize and delete, export and import through the
// import/export manager, the clipboard notices and a map dropped on a viewport.
#include <algorithm>
#include <memory>

#include "app/TVX_AppTexts.h"
#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/gl/TVX_glDisplayList.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_MapLayer.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace map_commands_detail {

// Shared by the commands that find no map to work on. With `flash` event 1009 follows the warning.
// The text is passed through "%s" so that a percent sign in a translation is not read as a format.
void WarnNoHighlightedMap(bool flash)
{
    OS.WarningMessageNoRepeat("%s", Lang.GetText(1541));
    if (flash) KZMEvents_PushEvent(1009);
}

// Has to run before the target's first byte is changed, so that undo sees the old image. Without a
// hub or an undo manager nothing is recorded and the edit still goes ahead.
void RecordEdit(TKZMMaterialMapSource* target)
{
    if (TVX_UndoManager* undo = TVX_Hub() ? TVX_Hub()->UndoManager() : nullptr) undo->SetupUndoForMapEdit(target, false);
}

void AllViewportsChanged()
{
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport))
        viewports->OnAllViewportsChanged();
}

}  // namespace map_commands_detail

// The queue is copied into a list first, so the callers edit and resize maps without walking the
// tree's queue at the same time.
std::vector<TKZMMaterialMapSource*> TVX_MapManager::GetHighlightedMaps()
{
    std::vector<TKZMMaterialMapSource*> list;
    for (TVX_Queue<TKZMMaterialMapSource*> queue = MapTree->GetItemQueue<TKZMMaterialMapSource*>(1); !queue.IsEmpty();
         queue++)
        list.push_back(queue.Front());
    return list;
}

// Null is a normal answer that callers must check: there are layers but none is current, or the
// map has no image on the current layer and `create` is false. The map itself is returned only
// while the layer group is empty.
TKZMMaterialMapSource* TVX_MapManager::GetEditTarget(TKZMMaterialMapSource* map, bool create)
{
    if (MapLayerGroup->Items().IsEmpty()) return map;
    auto* layer = MapLayerGroup->GetCurrentLayer<TVX_MapLayer>();
    return layer ? map->GetMapLayer(layer, create) : nullptr;
}

// Common loop of greyscale, invert and normalize. It returns the number of maps really edited, not
// highlighted: with three highlighted and one lacking an image on the current layer it returns 2.
// A result of 0 makes the callers warn. `edit` must record its own undo before it writes.
int TVX_MapManager::EditHighlightedMaps(const std::function<void(TKZMMaterialMapSource* map,
                                                                 TKZMMaterialMapSource* target)>& edit)
{
    int count = 0;
    for (TKZMMaterialMapSource* map : GetHighlightedMaps()) {
        TKZMMaterialMapSource* target = GetEditTarget(map, false);
        // Skips a map without an image on the current layer and one that has no pixels yet, so
        // `edit` may use both pointers unchecked.
        if (!target || !target->GetPixels()) continue;
        edit(map, target);
        // The notice names the map even when a layer's image was edited, since the map is what the
        // tree lists and the bindings refer to.
        OnWholeMapChanged(map);
        ++count;
    }
    return count;
}

void TVX_MapManager::ConvertImageMapsToGreyscale()
{
    const int count = EditHighlightedMaps([](TKZMMaterialMapSource* map, TKZMMaterialMapSource* target) {
        map_commands_detail::RecordEdit(target);
        // The loop below steps three bytes per texel, so an image of another pixel size must not
        // enter it.
        if (target->GetBytesPerPixel() == 3) {
            unsigned char* pixels = target->GetPixels();
            const size_t texels = static_cast<size_t>(target->GetWidth()) * target->GetHeight();
            for (size_t i = 0; i < texels; ++i) {
                unsigned char* texel = pixels + i * 3;
                // The plain mean of the three channels, rounded down: 200, 100, 50 add up to 350
                // and give 116. The sum is made in int, so it cannot overflow a byte.
                const unsigned char grey = static_cast<unsigned char>((texel[0] + texel[1] + texel[2]) / 3);
                texel[0] = texel[1] = texel[2] = grey;
            }
        }
        OS.PrintMessage(TVX_FormatText(230), map->GetName());
    });
    if (count == 0) map_commands_detail::WarnNoHighlightedMap(true);
    map_commands_detail::AllViewportsChanged();
    KZMEvents_PushEvent(12017);
}

void TVX_MapManager::InvertImageMaps()
{
    const int count = EditHighlightedMaps([](TKZMMaterialMapSource* map, TKZMMaterialMapSource* target) {
        map_commands_detail::RecordEdit(target);
        // The map's size: a layer's data always has it.
        const size_t bytes = std::min<size_t>(static_cast<size_t>(map->GetWidth()) * map->GetHeight() * 3,
                                              target->GetByteCount());
        // `bytes` is the smaller of the map's size at three bytes per texel and the target's own
        // byte count, so the loop stays inside the target's buffer. Inverting twice gives the old
        // bytes back (200 becomes 55, then 200 again).
        unsigned char* pixels = target->GetPixels();
        for (size_t i = 0; i < bytes; ++i) pixels[i] = static_cast<unsigned char>(255 - pixels[i]);
        OS.PrintMessage(TVX_FormatText(773), map->GetName());
    });
    if (count == 0) map_commands_detail::WarnNoHighlightedMap(true);
    KZMEvents_PushEvent(12017);
}

// Works in two passes: the first finds the smallest and largest value, the second stretches that
// range. One range serves all three channels, so they are scaled alike instead of each being
// stretched by itself.
void TVX_MapManager::NormalizeImageMaps()
{
    const int count = EditHighlightedMaps([](TKZMMaterialMapSource*, TKZMMaterialMapSource* target) {
        OS.DoProgress();
        map_commands_detail::RecordEdit(target);
        OS.DoProgress();
        if (target->GetBytesPerPixel() != 3) return;
        const unsigned char* mask = target->GetAlphaMaskPixels();
        unsigned char* pixels = target->GetPixels();
        const size_t texels = static_cast<size_t>(target->GetWidth()) * target->GetHeight();
        // Starts as a reversed range. If the mask leaves out every texel it stays 255 and 0, and
        // the test before the second pass fails.
        int smallest = 255, largest = 0;
        for (size_t i = 0; i < texels; ++i) {
            if (mask && mask[i] == 0) continue;
            for (int c = 0; c < 3; ++c) {
                smallest = std::min<int>(smallest, pixels[i * 3 + c]);
                largest = std::max<int>(largest, pixels[i * 3 + c]);
            }
        }
        // Also keeps out an image of a single value, where the division below would be by zero.
        if (smallest < largest)
            for (size_t i = 0; i < texels; ++i) {
                // Must skip the same texels as the first pass: the range was not measured on the
                // others.
                if (mask && mask[i] == 0) continue;
                for (int c = 0; c < 3; ++c) {
                    // Multiplies before dividing, as the integer quotient alone would be 0 for
                    // nearly every value. With a range of 50 to 200, 125 becomes 75 * 255 / 150 =
                    // 127, while 50 gives 0 and 200 gives 255.
                    const int v = (pixels[i * 3 + c] - smallest) * 255 / (largest - smallest);
                    pixels[i * 3 + c] = static_cast<unsigned char>(std::clamp(v, 0, 255));
                }
            }
        OS.DoProgress();
    });
    if (count == 0) map_commands_detail::WarnNoHighlightedMap(true);
    KZMEvents_PushEvent(7033);
    KZMEvents_PushEvent(12017);
}

void TVX_MapManager::ClearImageMaps()
{
    if (MapTree->GetSelectedCount(true, false) == 0) {
        map_commands_detail::WarnNoHighlightedMap(false);
        return;
    }
    // Read once, so every map of this run is treated alike even if the key is released meanwhile.
    const bool altHeld = OS.IsAltHeld();
    OS.DoProgress();
    const KZMList<TVX_Thingy*> items = MapTree->GetPreOrderList(false, true, true);
    const float white[3] = {1.0f, 1.0f, 1.0f};
    const float* colour = App ? App->SecondaryBrushColor : white;
    for (TVX_Thingy* item : items.items) {
        auto* map = dynamic_cast<TKZMMaterialMapSource*>(item);
        // Items that are not maps give a null target and are passed over. Alt is handed on as
        // `create`; without it a map lacking an image on the current layer is left alone.
        TKZMMaterialMapSource* target = map ? GetEditTarget(map, altHeld) : nullptr;
        if (!target) continue;
        map_commands_detail::RecordEdit(target);
        target->ClearToColor(colour);
        // Only a mask that already counts as valid is filled; none is made here.
        if (target->IsAlphaMaskValid()) {
            TKZMImageMap& mask = target->GetAlphaMask();
            std::fill(mask.GetPixels(), mask.GetPixels() + mask.GetByteCount(), altHeld ? 255 : 0);
        }
        map->InvalidateResolvedMap();
        OnWholeMapChanged(map);
        if (items.Count() == 1) OS.PrintMessageNoRepeat(TVX_FormatText(1106), map->GetName());
    }
    if (items.Count() > 1) OS.PrintMessage(TVX_FormatText(1107), items.Count());
    map_commands_detail::AllViewportsChanged();
    KZMEvents_PushEvent(12030);
    KZMEvents_PushEvent(12017);
}

bool TVX_MapManager::ResizeImageMaps(int width, int height)
{
    if (App) App->CleanTemporaryMemory();
    if (MapTree->GetSelectedCount(true, false) == 0) {
        map_commands_detail::WarnNoHighlightedMap(true);
        return false;
    }
    OS.DoProgress();
    int count = 0;
    for (TKZMMaterialMapSource* map : GetHighlightedMaps()) {
        // A map that already has the size gets no undo record and is not counted, so if all have
        // it no message is printed, yet the result is still true.
        if (map->GetWidth() == width && map->GetHeight() == height) continue;
        OS.DoProgress();
        map_commands_detail::RecordEdit(map);
        // The images of all paint layers are recorded, not just the current one's, because they
        // keep the map's size. This must come before Resize. Passing false avoids making images
        // for layers the map does not use.
        for (TVX_Thingy* item : MapLayerGroup->Items().items)
            if (auto* layer = dynamic_cast<TVX_MapLayer*>(item))
                if (TKZMMaterialMapSource* data = map->GetMapLayer(layer, false)) map_commands_detail::RecordEdit(data);
        OS.DoProgress();
        map->Resize(width, height);
        ++count;
        OS.DoProgress();
        OnWholeMapChanged(map);
    }
    if (count == 1) OS.PrintMessage(TVX_FormatText(1104), width, height);
    else if (count > 1) OS.PrintMessage(TVX_FormatText(1105), count, width, height);
    OS.DoProgress();
    // The overdraw buffers have their map's dimensions and must be made again after a resize. One
    // rebuild after the loop serves all the maps.
    OnMapTopologyChanged();
    KZMEvents_PushEvent(12017);
    return true;
}

void TVX_MapManager::DeleteImageMaps()
{
    const int n = MapTree->GetSelectedCount(true, false);
    if (n == 0) {
        map_commands_detail::WarnNoHighlightedMap(true);
        return;
    }
    const bool yes = n == 1 ? OS.MessageYesNo("%s", Lang.GetText(304))
                            : OS.MessageYesNo("Are you sure you want to delete the %d selected items?", n);
    if (!yes) return;
    // Collected before the deletion, because the way from channel through binding to map, and the
    // map's highlight, can only be followed while the map exists.
    std::vector<TKZMMaterialChannel*> transparencies;
    for (const auto& [object, mesh] : TVX_ObjectMeshes(0))
        for (TKZMMaterial* material : TVX_MeshMaterials(mesh)) {
            TKZMMaterialChannel* channel = material->GetChannelFromName("Transparency");
            TKZMMaterialMap* binding = channel ? GetThingyFromID<TKZMMaterialMap>(channel->GetMapID()) : nullptr;
            TKZMMaterialMapSource* source = binding ? binding->GetMapSource() : nullptr;
            if (source && source->MultiSelected()) transparencies.push_back(channel);
        }
    // Answering no here keeps the strengths but does not stop the deletion; only the first
    // question can do that.
    if (!transparencies.empty() && OS.MessageYesNo("%s", Lang.GetText(636)))
        for (TKZMMaterialChannel* channel : transparencies) channel->strength = 0.0f;
    TVX_glDisplayList::InvalidateAll();
    MapTree->DeleteSelectedItems();
    // Has to follow the deletion: only then are the bindings of the deleted maps without a source
    // and dropped.
    CleanMapBindings();
    KZMEvents_PushEvent(7033);
    KZMEvents_PushEvent(12016);
}

void TVX_MapManager::ExportImageMap()
{
    auto* files = TVX_HubService<TVX_MapFileServices>(TVX_ManagerSlot::IO);
    // The destructor takes the busy cursor away on every way out, including the early return
    // inside ExportHighlightedMaps when nothing is highlighted.
    struct Busy {
        TVX_MapFileServices* files;
        explicit Busy(TVX_MapFileServices* f) : files(f) { if (files) files->ShowBusyCursor(true); }
        ~Busy() { if (files) files->ShowBusyCursor(false); }
    } busy(files);
    ExportHighlightedMaps(false);
}

void TVX_MapManager::ExportMapFromCurrentLayer() { ExportHighlightedMaps(true); }

void TVX_MapManager::ExportHighlightedMaps(bool currentLayer)
{
    if (MapTree->GetSelectedCount(true, true) == 0) {
        map_commands_detail::WarnNoHighlightedMap(true);
        return;
    }
    auto* files = TVX_HubService<TVX_MapFileServices>(TVX_ManagerSlot::IO);
    for (TKZMMaterialMapSource* map : GetHighlightedMaps())
        if (!files)
            continue;
        else if (currentLayer)
            files->ExportMapCurrentLayer(map);
        else
            files->ExportMap(map);
    KZMEvents_PushEvent(12018);
}

void TVX_MapManager::ImportMapIntoCurrentLayer()
{
    const std::vector<TKZMMaterialMapSource*> maps = GetHighlightedMaps();
    if (maps.empty()) {
        map_commands_detail::WarnNoHighlightedMap(false);
        return;
    }
    auto* files = TVX_HubService<TVX_MapFileServices>(TVX_ManagerSlot::IO);
    if (!files) return;
    std::string filter, path;
    files->GetFileDialogDescriptionForAllImportImageFileTypes(filter);
    // The dialog works on a copy of the folder, which is stored back only after a file was chosen,
    // so cancelling leaves ImportPath as it was.
    std::string folder = App ? App->ImportPath : std::string();
    if (!OS.ExecuteOpenFileDialogMultipleTypes(path, folder, filter.c_str(), "", true, nullptr)) return;
    if (App) App->ImportPath = folder;
    for (TKZMMaterialMapSource* map : maps) files->ImportMapIntoCurrentLayer(map, path.c_str());
}

void TVX_MapManager::CopyImageMap() { OS.Message("%s", Lang.GetText(1632)); }
void TVX_MapManager::PasteImageMap() { OS.Message("%s", Lang.GetText(1632)); }
void TVX_MapManager::PasteNewImageMap() { OS.Message("%s", Lang.GetText(1632)); }

// True means the drop was queued or landed on a viewport with no polygon under the pointer; every
// other outcome is false. Nothing is bound here.
bool TVX_MapManager::DragAndDropImageMapIntoMainWindow(TKZMMaterialMapSource* source, int x, int y)
{
    auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport);
    if (!viewports || !source) return false;
    TVX_Viewport* hit = nullptr;
    for (int i = 0; i < 4 && !hit; ++i) {
        TVX_Viewport* viewport = viewports->GetViewport(i);
        // Ends the whole search, so a viewport after a missing or hidden one is not tested.
        if (!viewport || !viewport->Shown) return false;
        // The right and bottom limits are exclusive: a viewport at 400 with width 400 takes pixels
        // 400 to 799, and 800 belongs to its neighbour.
        if (x >= viewport->ViewportX && x < viewport->ViewportX + viewport->ViewportWidth && y >= viewport->ViewportY &&
            y < viewport->ViewportY + viewport->ViewportHeight)
            hit = viewport;
    }
    if (!hit) return false;
    TVX_MeshRoot* root = nullptr;
    int polygon = -1;
    // The pick wants pixels relative to the viewport: x = 950 in a viewport starting at 800 is
    // passed as 150.
    if (!viewports->GetClosestPolygonAndMesh(hit, x - hit->ViewportX, y - hit->ViewportY, root, polygon)) return true;
    auto* mesh = dynamic_cast<TVX_Mesh*>(root);
    // The polygon index is checked against the mesh before it is used to look up a material.
    if (!mesh || polygon < 0 || polygon >= mesh->GetPolygonCount()) return false;
    TKZMMaterial* material = TVX_PolygonMaterialOrWarn(mesh, polygon);
    if (!material) return false;
    TKZMMaterialChannel* channel = GetActiveChannelFromMaterial(hit, material);
    if (!channel) {
        OS.WarningMessageNoRepeat("%s", Lang.GetText(1075));
        return false;
    }
    bool wholeObject = false;
    // With a single material there is nothing to choose, so the question is left out and the flag
    // stays false.
    if (TVX_MeshMaterials(mesh).size() > 1) {
        TVX_Object* object = mesh->GetOwnerObject();
        wholeObject = OS.MessageYesNo(TVX_FormatText(1252), object ? object->GetName() : "", material->GetName());
    }
    auto event = std::make_unique<KZMEvent>(13007);
    // The event carries ids instead of pointers, since it waits in the queue and an object could
    // be deleted before it is handled. The order channel, mesh, material, map is what the handler
    // of 13007 has to read.
    event->idParams[0] = channel->GetID();
    event->idParams[1] = mesh->GetID();
    event->idParams[2] = material->GetID();
    event->idParams[3] = source->GetID();
    event->intParams[0] = wholeObject ? 1 : 0;
    KZMEvents_PushEvent(std::move(event));
    return true;
}
