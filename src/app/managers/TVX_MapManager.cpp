/*
 * Owns the tree of image maps and the group of paint layers, and ties maps to the materials of
 * meshes. The tie has two steps: a material channel names a binding by ID, and the binding, kept
 * in the mesh's list, names the map source by ID. New sources enter the tree, bindings are added
 * to a mesh when first needed, and a separate pass marks which bindings and sources the current
 * brush paints on. Changes to maps or layers are passed on to the meshes and objects, and a map
 * can be taken out of the tree and later put back in its place.
 */
#include "app/managers/TVX_MapManager.h"

#include <algorithm>

#include <cstring>
#include <string>

#include "app/TVX_AppTexts.h"
#include "app/TVX_Hub.h"
#include "app/TVX_UniqueNames.h"
#include "core/KZMErrors.h"
#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMPolyMesh.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_MapLayer.h"
#include "app/managers/TVX_ObjectManager.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace {

constexpr int kTextNewMap = 1065;
constexpr int kTextNameInUse = 1215;
constexpr int kTextViewportDependentChannel = 463;

// The six named paint-channel switches with the channel each paints.
struct NamedSwitch {
    TVX_PaintChannel which;
    const char* channel;
};
// The spelling must match the material channels exactly, since IsMapBindingRelevantToPainting
// compares these names with strcmp.
constexpr NamedSwitch kNamedSwitches[] = {
    {TVX_PaintChannel::Color, "Color"},
    {TVX_PaintChannel::Bump, "Bump"},
    {TVX_PaintChannel::Transparency, "Transparency"},
    {TVX_PaintChannel::Displacement, "Displacement"},
    {TVX_PaintChannel::Ambient, "Ambient"},
    {TVX_PaintChannel::Specular, "Specular"},
};

// A mesh gets its list only with its first binding (see CreateNewMap), so a missing list is normal
// and gives an empty result.
std::vector<TKZMMaterialMap*> Bindings(TKZMPolyMesh* mesh)
{
    std::vector<TKZMMaterialMap*> result;
    if (!mesh || !mesh->materialMaps) return result;
    for (TVX_Thingy* item : mesh->materialMaps->items)
        if (auto* binding = dynamic_cast<TKZMMaterialMap*>(item)) result.push_back(binding);
    return result;
}

}  // namespace

TVX_MapManager::TVX_MapManager()
{
    SetName("%s", "TVX_MapManager");
    MapLayerGroup = std::make_unique<TVX_MapLayerGroup>();
    MapLayerGroup->SetName("%s", "Image Map Layers");
    MapLayerGroup->SetPropertyBool("NO_RENAME", true);
    MapLayerGroup->SetPropertyBool("DISPLAY_REVERSED", true);
    MapTree = std::make_unique<TVX_TopTreeGroup>();
    MapTree->SetName("%s", "Image Maps");
    MapTree->SetPropertyBool("NO_RENAME", true);
    // Comes last, when both trees exist and are named, because from here on other code can reach
    // them.
    TVX_SetMapManagerTrees(MapTree.get(), MapLayerGroup.get());
}

TVX_MapManager::~TVX_MapManager()
{
    // The registration is withdrawn only if it is still this manager's, so that destroying one
    // manager does not cut off another that registered later. It goes before the trees do, so no
    // pointer to a destroyed tree stays registered.
    if (TVX_GetImageMapTree() == MapTree.get()) TVX_SetMapManagerTrees(nullptr, nullptr);
    // The maps go before the layer group, because CreateMapSource gave each new map a pointer to
    // that group.
    MapTree.reset();
    MapLayerGroup.reset();
}

void TVX_MapManager::GetHighlightTrees(std::vector<TVX_TopTreeGroup*>& trees)
{
    trees.push_back(MapTree.get());
    trees.push_back(MapLayerGroup.get());
}

// --- Project level ---

void TVX_MapManager::DeleteAllMaps()
{
    // Folders and the maps in them go too: a new project keeps no map.
    MapTree->Empty();
    // The bindings in the meshes name their maps by ID and do not go with the tree, so they are
    // cleaned once the maps are gone.
    CleanMapBindings();
}

void TVX_MapManager::CleanMapBindings()
{
    for (const auto& [object, mesh] : TVX_ObjectMeshes(0)) mesh->CleanMapBindings();
}

// Builds a new list on each call, so callers can change the tree while they walk it.
KZMList<TKZMMaterialMapSource*> TVX_MapManager::GetMapList()
{
    KZMList<TKZMMaterialMapSource*> list;
    for (TVX_Queue<TKZMMaterialMapSource*> queue = MapTree->GetItemQueue<TKZMMaterialMapSource*>(0); !queue.IsEmpty();
         queue++)
        list.Append(queue.Front());
    return list;
}

// The index counts the items directly in the top group, whatever their type, so it is not an index
// into GetMapList. An item that is not a map gives null, just like an index out of range.
TKZMMaterialMapSource* TVX_MapManager::GetMapSourceFromIndex(int index)
{
    if (index < 0 || index >= MapTree->Items().Count()) return nullptr;
    return dynamic_cast<TKZMMaterialMapSource*>(MapTree->Items()[index]);
}

void TVX_MapManager::ResolveMapLayers()
{
    for (TKZMMaterialMapSource* map : GetMapList().items) map->ResolveLayers(false);
}

TVX_MapLayer* TVX_MapManager::GetBaseMapLayer()
{
    for (TVX_Thingy* item : MapLayerGroup->Items().items)
        if (auto* layer = dynamic_cast<TVX_MapLayer*>(item); layer && layer->IsBase()) return layer;
    return nullptr;
}

void TVX_MapManager::UpdateAllChannelMapFileNames()
{
    for (const auto& [object, mesh] : TVX_ObjectMeshes(0))
        for (TKZMMaterial* material : TVX_MeshMaterials(mesh))
            for (TKZMMaterialChannel* channel : material->Channels().items) {
                // A map ID of 0 means that the channel has no map.
                if (channel->GetMapID() == 0) continue;
                TKZMMaterialMap* binding = channel->GetMapBinding();
                if (!binding) continue;
                TKZMMaterialMapSource* source = binding->GetMapSource();
                // The binding is there but its map is gone, so the channel's file name is cleared
                // instead of pointing to the old file. A missing binding, by contrast, leaves the
                // name alone.
                if (!source) {
                    channel->SetMapFileName("");
                    continue;
                }
                std::string folder;
                GetPathFromFileName(folder, source->GetMapFileName());
                // Keeps the folder of the old file name and puts the map's present name behind it.
                // No separator or extension is added here.
                const std::string name = folder + source->GetName();
                source->SetMapFileName(name.c_str());
                channel->SetMapFileName(name.c_str());
            }
}

// --- Maps and bindings ---

bool TVX_MapManager::MapNeedsAPaintLayerForAlpha(TKZMMaterialMapSource* map)
{
    // The mask is scanned over the map's width and height below, so it has to be valid for the map
    // first.
    if (!map || !map->IsAlphaMaskValid()) return false;
    const unsigned char* mask = map->GetAlphaMaskPixels();
    // Each factor is widened before multiplying: 65536 by 65536 would overflow a 32-bit int.
    const size_t count = static_cast<size_t>(map->GetWidth()) * static_cast<size_t>(map->GetHeight());
    // One pixel below 255 is enough, and the scan stops there.
    return mask && std::any_of(mask, mask + count, [](unsigned char alpha) { return alpha != 255; });
}

bool TVX_MapManager::IsAPaintLayerNeededForAlpha()
{
    // Once there is any paint layer the answer is no, without looking at the masks.
    if (!MapLayerGroup->Items().IsEmpty()) return false;
    const KZMList<TKZMMaterialMapSource*> maps = GetMapList();
    return std::any_of(maps.items.begin(), maps.items.end(), MapNeedsAPaintLayerForAlpha);
}

TKZMMaterialMapSource* TVX_MapManager::CreateMapSource(bool blank)
{
    auto* map = new TKZMMaterialMapSource;
    map->SetName("%s", Lang.GetText(kTextNewMap));
    map->SetLayerTopGroup(MapLayerGroup.get());
    const float white[3] = {1.0f, 1.0f, 1.0f};
    if (blank) map->InitializeBlank(white);
    MapTree->AddItem(map);
    return map;
}

TKZMMaterialMapSource* TVX_MapManager::CreateNewImageMap(const char* name, int width, int height)
{
    std::string message;
    // The check comes before the map is created, so a refused name leaves nothing in the tree. If
    // it gives no message of its own, the general text with the name is shown.
    if (!IsMapNameUnique(name, nullptr, &message)) {
        if (!message.empty())
            OS.ErrorMessage("%s", message.c_str());
        else
            OS.ErrorMessage(TVX_FormatText(kTextNameInUse), name ? name : "");
        return nullptr;
    }
    TKZMMaterialMapSource* map = CreateMapSource();
    map->SetDimensions(width, height, 3);
    map->SetName("%s", name ? name : "");
    unsigned char colour[3];
    for (int i = 0; i < 3; ++i) {
        // Limited to 0 to 255 before the cast, because converting a float outside the range of the
        // byte type is undefined. 0.5 becomes 127.5 and is cut to 127, and 1.2 becomes 255.
        const float value = map->defaultColor[i] * 255.0f;
        colour[i] = static_cast<unsigned char>(value <= 0.0f ? 0.0f : (value >= 255.0f ? 255.0f : value));
    }
    map->ClearToColor(colour);
    MapTree->SelectItem(map->GetID(), false, false);
    // The thumbnail is made before the pixels are pushed to virtual memory on the next line.
    if (App) map->MakeThumbnail(App->BackgroundColor1b, App->BackgroundColor2b);
    map->PushPixelsToVirtualMemory();
    KZMEvents_PushEvent(12018);
    KZMEvents_PushEvent(12017);
    KZMEvents_PushEvent(1009);
    return map;
}

// Always adds a binding, even if the mesh already has one for this source, so GetMapFromSource is
// the way to avoid duplicates. Without a source a new map is created for it.
TKZMMaterialMap* TVX_MapManager::CreateNewMap(TKZMPolyMesh* mesh, TKZMMaterialMapSource* source)
{
    if (!mesh) return nullptr;
    if (!source) source = CreateMapSource();
    if (!mesh->materialMaps) mesh->materialMaps = std::make_unique<TKZMMaterialMapList>();
    auto* binding = new TKZMMaterialMap;
    binding->SetMapSource(source->GetID());
    mesh->materialMaps->Append(binding);
    return binding;
}

TKZMMaterialMap* TVX_MapManager::GetMapFromSource(TKZMPolyMesh* mesh, TKZMMaterialMapSource* source, bool create)
{
    if (!source || !mesh) return nullptr;
    // The first binding with the source's ID is used, so channels of one mesh that show the same
    // map share a binding.
    for (TKZMMaterialMap* binding : Bindings(mesh))
        if (binding->GetMapSourceID() == source->GetID()) return binding;
    return create ? CreateNewMap(mesh, source) : nullptr;
}

void TVX_MapManager::AssignMapToMaterialChannel(TKZMPolyMesh* mesh, TKZMMaterialMapSource* source,
                                                TKZMMaterial* material, const char* channelName)
{
    // Missing objects are ignored quietly, but a channel name that the material does not have
    // throws below.
    if (!mesh || !source || !material) return;
    TKZMMaterialChannel* channel = material->GetChannelFromName(channelName);
    if (!channel) KZMThrowException("%s", "Channel == NULL in AssignMapToMaterialChannel");
    TKZMMaterialMap* binding = GetMapFromSource(mesh, source, true);
    if (!binding) KZMThrowException("%s", "Map == NULL in AssignMapToMaterialChannel");
    // The channel stores the ID of the binding, not that of the map source.
    channel->SetMapID(binding->GetID());
}

// --- Painting relevance ---

bool TVX_MapManager::IsMapBindingRelevantToPainting(TKZMMaterialMap* binding, TKZMPolyMesh* mesh,
                                                    TVX_Viewport* viewport)
{
    auto* tools = TVX_HubService<TVX_ToolServices>(TVX_ManagerSlot::Tool);
    const std::string shown = viewport ? viewport->MaterialChannelName : std::string();
    const bool dependsOnViewport = tools && tools->DoesBrushDependOnViewport();
    // Warns about each switched-on channel that the viewport does not show, since such a brush
    // cannot paint there. This runs before the null check below, so the warning does not depend on
    // the binding.
    if (dependsOnViewport)
        for (const NamedSwitch& named : kNamedSwitches)
            if (tools->GetPaintChannel(named.which) && KZMstrcmpi(named.channel, shown.c_str()) != 0)
                OS.WarningMessageNoRepeat(TVX_FormatText(kTextViewportDependentChannel), named.channel);
    if (!binding || !mesh) return false;
    // Without the tool service the shown channel counts as switched on and the named switches as
    // off.
    const bool current = tools ? tools->GetPaintChannel(TVX_PaintChannel::Current) : true;
    for (TKZMMaterial* material : TVX_MeshMaterials(mesh))
        for (TKZMMaterialChannel* channel : material->Channels().items) {
            if (channel->GetMapID() != binding->GetID()) continue;
            const char* name = channel->GetName();
            if (current && shown == name) return true;
            for (const NamedSwitch& named : kNamedSwitches) {
                if (std::strcmp(named.channel, name) != 0) continue;
                const bool on = tools && tools->GetPaintChannel(named.which);
                // With the Bump switch on and "Color" shown, a binding used by Bump is relevant
                // for an ordinary brush, but not for one that depends on the viewport.
                if (on && (!dependsOnViewport || shown == name)) return true;
            }
        }
    return false;
}

void TVX_MapManager::UpdateAllMapBindingRelevantFlags(TVX_Viewport* viewport)
{
    for (TKZMMaterialMapSource* map : GetMapList().items) map->relevantToPainting = false;
    const auto objects = TVX_ObjectMeshes(0);
    // All flags are cleared before any is set. Meshes can share a source, so clearing and setting
    // in one loop could wipe a flag that an earlier mesh had just set.
    for (const auto& [object, mesh] : objects)
        for (TKZMMaterialMap* binding : Bindings(mesh)) binding->relevantToPainting = false;
    for (const auto& [object, mesh] : objects)
        for (TKZMMaterialMap* binding : Bindings(mesh)) {
            if (!IsMapBindingRelevantToPainting(binding, mesh, viewport)) continue;
            binding->relevantToPainting = true;
            if (TKZMMaterialMapSource* source = binding->GetMapSource()) source->relevantToPainting = true;
        }
}

TKZMMaterialChannel* TVX_MapManager::GetActiveChannelFromMaterial(TVX_Viewport* viewport, TKZMMaterial* material)
{
    if (!viewport || !material) return nullptr;
    for (TKZMMaterialChannel* channel : material->Channels().items)
        if (KZMstrcmpi(channel->GetName(), viewport->MaterialChannelName.c_str()) == 0) return channel;
    return nullptr;
}

// --- Notifications ---

void TVX_MapManager::OnWholeMapChanged(TKZMMaterialMapSource* source)
{
    if (source) source->OnWholeMapChanged();
    // Runs for a null source too, so the meshes are invalidated in any case.
    for (const auto& [object, mesh] : TVX_ObjectMeshes(0)) mesh->InvalidateAllInOSpace();
}

void TVX_MapManager::OnMapLayerChanged()
{
    if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnFullSurfaceChanged();
    MapLayerGroup->GetCurrentLayer<TVX_LayerDefinition>();
    // The order follows the list position and empty slots use no number: A, null, B gives A 0 and
    // B 1.
    int order = 0;
    for (TVX_Thingy* item : MapLayerGroup->Items().items)
        if (item) item->SetLayerOrder(order++);
}

// --- Taking a map out and putting it back ---

bool TVX_MapManager::TakeMapOutOfTree(TKZMMaterialMapSource* source, uint32_t& groupID, int32_t& position)
{
    // `groupID` and `position` are written only on success, and PutMapBackInTree needs both to
    // restore the place.
    if (!source) return false;
    // A list of groups still to search replaces recursion, so folders at any depth are covered.
    std::vector<TVX_TreeGroup*> stack = {MapTree.get()};
    while (!stack.empty()) {
        TVX_TreeGroup* group = stack.back();
        stack.pop_back();
        const int index = group->Items().IndexOf(source);
        if (index >= 0) {
            groupID = group->GetID();
            position = index;
            group->Items().RemoveAt(index);
            return true;
        }
        for (TVX_TreeGroup* child = group->GetChild(); child; child = child->GetNext()) stack.push_back(child);
    }
    return false;
}

void TVX_MapManager::PutMapBackInTree(TKZMMaterialMapSource* source, uint32_t groupID, int32_t position)
{
    if (!source) return;
    TVX_TreeGroup* group = GetThingyFromID<TVX_TreeGroup>(groupID);
    // Only a group of this tree takes it back.
    if (!group || group->GetTopNode<TVX_TopTreeGroup>() != MapTree.get()) {
        MapTree->AddItem(source);
        return;
    }
    // The position fits only if the group is as it was after the removal, so several maps must go
    // back in reverse order. From A B C, taking A and then B records 0 both times; putting back B
    // and then A restores A B C.
    group->Items().Insert(position, source);
}
