/*
 * Creates, assigns, deletes, copies and pastes materials on object meshes, and edits the map,
 * strength, offset and colour of their channels. Most operations find their targets by walking
 * TVX_ObjectMeshes and testing MultiSelected on materials or channels, so the highlight state is
 * their real input. A polygon stores its material as a position in its mesh's list, so code that
 * changes a list must keep those numbers in step. Create, assign and delete set up undo for an
 * object before they change its mesh. Edits end by notifying managers or viewports or by pushing
 * numbered events.
 */
#include "app/managers/TVX_MaterialManager.h"

#include <memory>
#include <string>

#include "app/TVX_AppTexts.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/TVX_UniqueNames.h"
#include "app/managers/TVX_UtilityManager.h"
#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMPolyMesh.h"
#include "mesh/TVX_TreeGroup.h"
#include "app/managers/TVX_ObjectManager.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace {

// A selection weight counts from just above this.
constexpr float kSelectedWeight = 0.299f;
// Compared without regard to case against the clipboard material's name; a match makes
// PasteMaterial warn and stop.
constexpr const char* kEmptyClipboard = "__TVX_EMPTY__";



// The smallest resolved weight of the polygon's vertices.
float SmallestVertexWeight(TKZMPolyMesh* mesh, int polygon)
{
    const int count = mesh->vGetPolyN(polygon);
    // Zero lies below kSelectedWeight, so a polygon without vertices never counts as selected.
    if (count <= 0) return 0.0f;
    float smallest = mesh->GetResolvedVSelect(mesh->vGetPolyV(polygon, 0));
    for (int k = 1; k < count; ++k) {
        const float weight = mesh->GetResolvedVSelect(mesh->vGetPolyV(polygon, k));
        if (weight < smallest) smallest = weight;
    }
    // Weights 1.0, 0.5 and 0.1 give 0.1, which fails the 0.299 test: a polygon passes only when
    // all its vertices do.
    return smallest;
}

// The total runs across meshes, so one highlighted material in each of two meshes gives 2.
int CountHighlightedMaterials()
{
    int count = 0;
    for (const auto& [object, mesh] : TVX_ObjectMeshes(0))
        for (TKZMMaterial* material : TVX_MeshMaterials(mesh))
            if (material->MultiSelected()) ++count;
    return count;
}

void RefreshMeshForChannel(TKZMPolyMesh* mesh, const char* channel)
{
    // Without a viewport service the channel is treated as one that doesn't affect the subdivision
    // render, and only the octree display lists are invalidated.
    auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport);
    if (viewports && viewports->DoesChannelInvalidateSubDRender(channel))
        mesh->InvalidateAllInOSpace();
    else
        mesh->InvalidateAllOctreeNodeDisplayLists();
}

bool IsTransparency(const TKZMMaterialChannel* channel) { return KZMstrcmpi(channel->GetName(), "Transparency") == 0; }

}  // namespace

TVX_MaterialManager::TVX_MaterialManager()
{
    SetName("%s", "TVX_MaterialManager");
    MaterialTree = std::make_unique<TVX_TopTreeGroup>();
    MaterialTree->SetName("%s", Lang.GetText(346));
    MaterialTree->SetPropertyBool("NO_RENAME", true);
}

// Runs before the unique_ptr member is destroyed, so the tree still exists while its items are
// cleared.
TVX_MaterialManager::~TVX_MaterialManager() { MaterialTree->ClearAllItemsInTree(); }

void TVX_MaterialManager::GetHighlightTrees(std::vector<TVX_TopTreeGroup*>& trees)
{
    // Appends to whatever the caller already gathered; the manager keeps ownership of the tree.
    trees.push_back(MaterialTree.get());
}

void TVX_MaterialManager::CreateNewMaterial(const char* name)
{
    // The name is settled once, before the loop, so the separate material made for each mesh
    // carries the same one. A name passed in is used unchanged; only null asks for a unique one.
    std::string materialName;
    if (name)
        materialName = name;
    else
        GetUniqueMaterialNameInSelectedObject("New Material", materialName);
    const auto objects = TVX_ObjectMeshes(1);
    if (objects.empty()) {
        OS.WarningMessageNoRepeat("%s", Lang.GetText(170));
        return;
    }
    // Must come before the loop, which highlights each new material as it goes.
    if (TVX_WorkerManager* hub = TVX_Hub()) hub->ClearHighlightedItems(nullptr);
    for (const auto& [object, mesh] : objects) {
        // Both undo calls precede the creation of the list and the polygon changes, so they see
        // the object as it was.
        if (TVX_UndoManager* undo = TVX_HubUndo()) {
            undo->SetupUndoForMaterialStates(object, Lang.GetText(220));
            undo->SetupUndoForMaterialAssignments(object, nullptr);
        }
        if (!mesh->materials) mesh->materials = std::make_unique<TKZMMaterialList>();
        object->SetCollapsed(false);
        mesh->materials->SetCollapsed(false);
        auto* material = new TKZMMaterial;
        material->SetName("%s", materialName.c_str());
        material->SetMultiSelected(true);
        mesh->materials->AddItem(material);
        // Read after AddItem: with three items already present, Count is 4 and the new material's
        // index is 3.
        const int index = mesh->materials->Count() - 1;
        material->materialIndex = index;
        // Selection is judged by vertex weights here, while AssignMaterialToSelection uses the
        // polygon's own weight. Other polygons keep their material.
        for (int p = 0; p < mesh->GetPolygonCount(); ++p)
            if (SmallestVertexWeight(mesh, p) > kSelectedWeight) mesh->GetPolygon(p).material = index;
        if (auto callback = TVX_GetExpandMaterialCallback()) {
            // The event carries IDs, so it holds no pointer to the object or the material.
            auto event = std::make_unique<KZMEvent>(callback, 0u, 0);
            event->idParams[0] = object->GetID();
            event->idParams[1] = material->GetID();
            event->intParams[0] = 1;
            KZMEvents_PushEvent(std::move(event));
        }
        // Covers the mesh's whole list, not just the new material; each one drops its cached
        // pointers before its channels are cached again.
        for (TKZMMaterial* each : TVX_MeshMaterials(mesh)) {
            each->ResetCachedPointers();
            each->CacheChannels();
        }
    }
    KZMEvents_PushEvent(7033);
    KZMEvents_PushEvent(1007);
    KZMEvents_PushEvent(12022);
}

void TVX_MaterialManager::AssignMaterialToSelection()
{
    // Exactly one highlighted material is required over all meshes. The index found below is
    // therefore valid for a single mesh, and the others are skipped.
    if (CountHighlightedMaterials() != 1) {
        OS.WarningMessageNoRepeat("%s", Lang.GetText(162));
        KZMEvents_PushEvent(1007);
        return;
    }
    int assigned = 0;
    for (const auto& [object, mesh] : TVX_ObjectMeshes(0)) {
        const auto materials = TVX_MeshMaterials(mesh);
        int index = -1;
        for (size_t i = 0; i < materials.size() && index < 0; ++i)
            if (materials[i]->MultiSelected()) index = static_cast<int>(i);
        if (index < 0) continue;
        if (TVX_UndoManager* undo = TVX_HubUndo()) undo->SetupUndoForMaterialAssignments(object, Lang.GetText(1367));
        for (int p = 0; p < mesh->GetPolygonCount(); ++p)
            if (mesh->GetResolvedPSelect(p) > kSelectedWeight) {
                mesh->GetPolygon(p).material = index;
                // Counts polygons, including those that already had this index.
                ++assigned;
            }
    }
    if (assigned > 0)
        OS.PrintMessageNoRepeat("%s", Lang.GetText(1367));
    else
        OS.WarningMessageNoRepeat("%s", Lang.GetText(1539));
    KZMEvents_PushEvent(7033);
}

void TVX_MaterialManager::DeleteMaterials()
{
    // Taken before anything is deleted, because the message further down reports it.
    const int count = CountHighlightedMaterials();
    const auto objects = TVX_ObjectMeshes(0);
    for (const auto& [object, mesh] : objects) {
        bool any = false;
        for (TKZMMaterial* material : TVX_MeshMaterials(mesh)) any = any || material->MultiSelected();
        // Meshes with nothing highlighted get no undo entry.
        if (!any) continue;
        if (TVX_UndoManager* undo = TVX_HubUndo()) {
            undo->SetupUndoForMaterialStates(object, Lang.GetText(299));
            undo->SetupUndoForMaterialAssignments(object, nullptr);
        }
    }
    if (count == 0) {
        OS.WarningMessageNoRepeat("%s", Lang.GetText(1060));
        KZMEvents_PushEvent(1007);
        return;
    }
    OS.PrintMessage(TVX_FormatText(296), count);
    // The display tree is emptied before any material is deleted, and rebuilt once the lists are
    // final.
    if (MaterialTree) MaterialTree->ClearAllItemsInTree();
    for (const auto& [object, mesh] : objects) {
        if (!mesh->materials) mesh->materials = std::make_unique<TKZMMaterialList>();
        auto& items = mesh->materials->Items();
        const int oldCount = items.Count();
        // Maps old positions to new ones, with 0 as the default for removed materials. Removing B
        // from A, B, C gives {0, 0, 1}: polygons on C move from 2 to 1, and those on B fall back
        // to A.
        std::vector<int> newIndex(static_cast<size_t>(oldCount), 0);
        std::vector<TVX_Thingy*> kept, removed;
        for (int i = 0; i < oldCount; ++i) {
            TVX_Thingy* item = items[i];
            // Null entries and items that aren't materials are kept, so they still take up a
            // position.
            if (item && item->MultiSelected() && dynamic_cast<TKZMMaterial*>(item)) {
                removed.push_back(item);
            } else {
                newIndex[static_cast<size_t>(i)] = static_cast<int>(kept.size());
                kept.push_back(item);
            }
        }
        // The list drops the removed pointers before they are deleted, so it never holds a
        // dangling one.
        items.items = kept;
        for (TVX_Thingy* item : removed) delete item;
        // A mesh is never left without a material. If all were removed, every newIndex entry is 0,
        // which is the position of this replacement.
        if (items.IsEmpty()) {
            auto* material = new TKZMMaterial;
            material->SetName("%s", Lang.GetText(1122));
            mesh->materials->AddItem(material);
            OS.WarningMessageNoRepeat("%s", Lang.GetText(150));
        }
        int position = 0;
        for (TKZMMaterial* material : TVX_MeshMaterials(mesh)) material->materialIndex = position++;
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            int32_t& material = mesh->GetPolygon(p).material;
            // The bound is the old count because the stored value is still an old position.
            // Negative or out-of-range values stay as they are.
            if (material >= 0 && material < oldCount) material = newIndex[static_cast<size_t>(material)];
        }
    }
    TVX_RebuildDisplayTrees();
    KZMEvents_PushEvent(7033);
    KZMEvents_PushEvent(12022);
}

void TVX_MaterialManager::CopyMaterial()
{
    // Only the first highlighted material found is copied; the return leaves both loops.
    for (const auto& [object, mesh] : TVX_ObjectMeshes(0))
        for (TKZMMaterial* material : TVX_MeshMaterials(mesh))
            if (material->MultiSelected()) {
                if (App) App->MaterialClipboard.Copy(material);
                OS.PrintMessageNoRepeat(TVX_FormatText(323), material->GetName());
                return;
            }
    OS.WarningMessage("%s", Lang.GetText(325));
    // The GUI object's materials node opens with the manager's flash.
    KZMEvents_PushEvent(1007);
}

void TVX_MaterialManager::PasteMaterial()
{
    if (!App || KZMstrcmpi(App->MaterialClipboard.GetName(), kEmptyClipboard) == 0) {
        OS.WarningMessage("%s", Lang.GetText(326));
        return;
    }
    int pasted = 0;
    for (const auto& [object, mesh] : TVX_ObjectMeshes(0))
        for (TKZMMaterial* material : TVX_MeshMaterials(mesh)) {
            if (!material->MultiSelected()) continue;
            // Held in its own string so the target's name can be restored after Copy, whatever
            // Copy does to it.
            const std::string name = material->GetName();
            material->Copy(&App->MaterialClipboard);
            material->SetName("%s", name.c_str());
            ++pasted;
        }
    // Called once after all the pastes, not for each material.
    if (TVX_MapManager* maps = TVX_HubMaps()) maps->OnMapTopologyChanged();
    OS.PrintMessageNoRepeat(TVX_FormatText(324), pasted);
    KZMEvents_PushEvent(12017);
    KZMEvents_PushEvent(7033);
}

// The channel name argument is ignored: every highlighted channel is changed. A null source clears
// the maps.
void TVX_MaterialManager::SetMaterialChannelMap(const char*, TKZMMaterialMapSource* source, bool quiet)
{
    TVX_MapManager* maps = TVX_HubMaps();
    bool transparencyRemoved = false;
    for (const auto& [object, mesh] : TVX_ObjectMeshes(0))
        for (TKZMMaterial* material : TVX_MeshMaterials(mesh))
            for (TKZMMaterialChannel* channel : material->Channels().items) {
                if (!channel->MultiSelected()) continue;
                // Looked up for each mesh, since the binding depends on both mesh and source. It
                // is null without a source or map manager, or when the lookup yields nothing, and
                // the channel is then cleared.
                TKZMMaterialMap* binding = source && maps ? maps->GetMapFromSource(mesh, source, true) : nullptr;
                if (binding) {
                    channel->SetMapID(binding->GetID());
                    channel->SetMapFileName(source->GetMapFileName());
                    OS.PrintMessageNoRepeat(TVX_FormatText(1254), source->GetName(), channel->GetName(),
                                            material->GetName(), object->GetName());
                } else {
                    channel->SetMapID(0);
                    channel->SetMapFileName("");
                    OS.PrintMessageNoRepeat(TVX_FormatText(1255), channel->GetName(), material->GetName(),
                                            object->GetName());
                    // Notes that a nearly full-strength transparency channel lost its map: 0.95
                    // counts, 0.9 doesn't.
                    if (IsTransparency(channel) && channel->strength > 0.9f) transparencyRemoved = true;
                }
                RefreshMeshForChannel(mesh, channel->GetName());
            }
    if (maps) maps->OnWholeMapChanged(source);
    // Quiet callers still get the channel changes and the whole-map notice, but no topology
    // notice, events or question.
    if (quiet) return;
    if (maps) maps->OnMapTopologyChanged();
    KZMEvents_PushEvent(7033);
    KZMEvents_PushEvent(12017);
    // The flag can also be set when a given source yields no binding, so the source test limits
    // the question to deliberate clearing.
    if (transparencyRemoved && !source && OS.MessageYesNo("%s", Lang.GetText(635))) {
        // Once confirmed, this zeroes every highlighted transparency channel, including those at
        // 0.9 or below.
        for (const auto& [object, mesh] : TVX_ObjectMeshes(0))
            for (TKZMMaterial* material : TVX_MeshMaterials(mesh))
                for (TKZMMaterialChannel* channel : material->Channels().items)
                    if (channel->MultiSelected() && IsTransparency(channel)) channel->strength = 0.0f;
    }
}

namespace {

// Shared walk for the strength and offset setters: the callable changes one channel, then its mesh
// is refreshed.
template <class Set>
void SetHighlightedChannels(Set set)
{
    for (const auto& [object, mesh] : TVX_ObjectMeshes(0)) {
        for (TKZMMaterial* material : TVX_MeshMaterials(mesh))
            for (TKZMMaterialChannel* channel : material->Channels().items) {
                if (!channel->MultiSelected()) continue;
                set(channel);
                RefreshMeshForChannel(mesh, channel->GetName());
                // Runs for each changed channel, so a mesh with three highlighted channels updates
                // its helpers three times.
                mesh->UpdateDisplacementMapHelpers();
            }
    }
    KZMEvents_PushEvent(7033);
}

}  // namespace

void TVX_MaterialManager::SetMaterialChannelStrength(const char*, float value)
{
    // The value is stored as given, without clamping.
    SetHighlightedChannels([value](TKZMMaterialChannel* channel) { channel->strength = value; });
}

void TVX_MaterialManager::SetMaterialChannelOffset(const char*, float value)
{
    SetHighlightedChannels([value](TKZMMaterialChannel* channel) { channel->offset = value; });
}

// Unlike the other channel edits, this takes its targets from the utility manager's selected item
// IDs, not from highlight flags.
void TVX_MaterialManager::ChangeMaterialChannelColor()
{
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_UtilityManager* utility = hub ? hub->UtilityManager() : nullptr;
    if (!utility) return;
    std::vector<TKZMMaterialChannel*> channels;
    // IDs that don't resolve to a channel are skipped.
    for (int32_t id : utility->GetSelectedManagerItems())
        if (auto* channel = GetThingyFromID<TKZMMaterialChannel>(static_cast<uint32_t>(id))) channels.push_back(channel);
    // The dialog starts from the first selected channel's colour, or white if there is none.
    float colour[3] = {1.0f, 1.0f, 1.0f};
    if (!channels.empty())
        for (int i = 0; i < 3; ++i) colour[i] = channels.front()->color[i];
    // The same array supplies the starting colour and receives the choice; a false result leaves
    // the channels untouched.
    if (!OS.ExecuteColorDialog(colour, colour)) return;
    // IDs are resolved again after the dialog, so no channel pointer obtained before it is used
    // for writing.
    for (int32_t id : utility->GetSelectedManagerItems())
        if (auto* channel = GetThingyFromID<TKZMMaterialChannel>(static_cast<uint32_t>(id)))
            for (int i = 0; i < 3; ++i) channel->color[i] = colour[i];
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport)) viewports->OnAllViewportsChanged();
}
