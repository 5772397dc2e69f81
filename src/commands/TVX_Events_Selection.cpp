/*
 * Handles selection commands 6001 to 6026. Many go straight to the selection manager, and 6011 to
 * 6014 to the layer manager, while the helpers change vertex and polygon weights on the meshes
 * themselves. Those helpers call BeforeSelect first, write the weights, then finish with the
 * after-selection calls and a viewport flash, and that order has to stay. New presets and folders
 * take two events: 6002 or 6003 opens the rename window, and 6001 or 6004 creates the item.
 */
#include <string>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/TVX_UniqueNames.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_CommandTrees.h"
#include "commands/TVX_EventHandlers.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TKZMThingy.h"
#include "core/TOS.h"
#include "core/TVX_Thingy.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMPolyMesh.h"
#include "mesh/TVX_TreeGroup.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SelectionUnion.h"

namespace selections {

// Shared by 6002 and 6003. Each sets the name before opening the window, so text left from the
// other is overwritten.
TVX_Thingy& NewSelectionThingy()
{
    static TVX_Thingy placeholder;
    return placeholder;
}

TVX_SelectionManager* Selections() { return TVX_Hub() ? TVX_Hub()->SelectionManager() : nullptr; }

void FlashSelection()
{
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport)) viewports->SetFlashSelection();
}

// Ending for SelectByList and SelectHighlightedObjects; the flash is requested even without a
// selection manager.
void CommonEnding()
{
    if (TVX_SelectionManager* selections = Selections()) selections->AfterFullSelection(false, true);
    FlashSelection();
}

// The highlight of each entry of a mesh's material or group list, in order.
std::vector<bool> Highlights(TVX_TreeGroup* list)
{
    // A missing list gives an empty vector, so every index fails the range test in SelectByList
    // and the mesh stays as it was.
    std::vector<bool> flags;
    if (list)
        for (TVX_Thingy* item : list->Items().items) flags.push_back(item->MultiSelected());
    return flags;
}

// Writes in the current selection mode: type 0 sets each corner vertex of the polygon, type 1 the
// polygon itself, and any other type changes nothing.
void SetPolygonWeight(TVX_Mesh& mesh, int p, float weight, int type)
{
    const TKZMPolygon& polygon = mesh.GetPolygon(p);
    if (type == 0)
        for (int k = 0; k < polygon.count; ++k) mesh.SetVSelect(polygon.points[k].v, weight);
    else if (type == 1)
        mesh.SetPSelect(p, weight);
}

// 6023 (materials, adds) and 6024 (groups, replaces on the visited polygons).
void SelectByList(bool groups)
{
    const int text = groups ? 986 : 942;
    OS.PrintMessageNoRepeat("%s", Lang.GetText(text));
    TVX_SelectionManager* manager = Selections();
    // Must run before the first weight is written; it gets the same text that was just shown.
    if (manager) manager->BeforeSelect(Lang.GetText(text));
    // Without App the mode falls back to 0, the vertex mode.
    const int type = App ? static_cast<int>(App->GetSelectionType()) : 0;
    for (auto& [object, mesh] : TVX_ObjectMeshes(0)) {
        const std::vector<bool> highlighted =
            Highlights(groups ? static_cast<TVX_TreeGroup*>(mesh->groups.get()) : static_cast<TVX_TreeGroup*>(mesh->materials.get()));
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            // Hidden and locked polygons are passed over, so replacing by group reaches only the
            // visible, unlocked ones.
            if (mesh->IsPolyLockedOrHidden(p)) continue;
            const int index = groups ? mesh->GetPolygon(p).group : mesh->GetPolygon(p).material;
            // A polygon whose index has no entry in the list is left alone, also for groups, where
            // it is passed over instead of being cleared.
            if (index < 0 || index >= static_cast<int>(highlighted.size())) continue;
            // With highlights {true, false}, a polygon at index 0 gets 1.0 for groups and
            // materials alike. One at index 1 gets 0.0 for groups and is not touched for
            // materials.
            if (highlighted[static_cast<size_t>(index)])
                SetPolygonWeight(*mesh, p, 1.0f, type);
            else if (groups)
                SetPolygonWeight(*mesh, p, 0.0f, type);
        }
    }
    CommonEnding();
}

// 6025 (every visible, unlocked vertex or polygon) and 6026 (every vertex cleared).
void SelectHighlightedObjects(bool select)
{
    if (TVX_SelectionManager* manager = Selections()) manager->BeforeSelect(Lang.GetText(17));
    const int type = App ? static_cast<int>(App->GetSelectionType()) : 0;
    for (auto& [object, mesh] : TVX_ObjectMeshes(4)) {
        // Clearing works on vertices in either mode and comes before the read-only, hidden and
        // locked tests, so none of those hold it back.
        if (!select) {
            for (int v = 0; v < mesh->GetVertexCount(); ++v) mesh->SetVSelect(v, 0.0f);
            continue;
        }
        // A read-only object is skipped with a warning and the loop goes on to the next one.
        if (object->IsReadOnly()) {
            OS.WarningMessageNoRepeat(Lang.GetText(1193), object->GetName());
            continue;
        }
        // Same modes as SetPolygonWeight, but each has its own hidden and locked test: vertex
        // flags here, IsPolyLockedOrHidden for polygons.
        if (type == 0) {
            for (int v = 0; v < mesh->GetVertexCount(); ++v)
                if (!(mesh->VertexFlags(v) & (TKZMVertex_Hidden | TKZMVertex_Locked))) mesh->SetVSelect(v, 1.0f);
        } else if (type == 1) {
            for (int p = 0; p < mesh->GetPolygonCount(); ++p)
                if (!mesh->IsPolyLockedOrHidden(p)) mesh->SetPSelect(p, 1.0f);
        }
    }
    CommonEnding();
}

bool SwapLeftAndRight()
{
    std::vector<std::pair<TVX_Object*, TVX_Mesh*>> selected = TVX_ObjectMeshes(1);
    if (selected.empty()) {
        OS.WarningMessage("%s", Lang.GetText(1291));
        return false;
    }
    OS.PrintMessageNoRepeat("%s", Lang.GetText(153));
    if (TVX_SelectionManager* manager = Selections()) manager->BeforeSelect(Lang.GetText(153));
    for (auto& [object, mesh] : selected) {
        mesh->SwapSelectionSymmetry();
        // Finishes each mesh on its own, so CommonEnding with the manager's AfterFullSelection is
        // not used here.
        mesh->AfterFullSelection();
    }
    FlashSelection();
    KZMEvents_PushEvent(7033);
    return true;
}

bool AnyChangeableObject()
{
    TVX_ObjectManager* objects = TVX_Objects();
    return objects && objects->GetObjectCountForAction(true) > 0;
}

// Null both without a manager and when the presets are not a top tree. NewFolder then does
// nothing, and Rename moves on to the mesh's own tree.
TVX_TopTreeGroup* PresetTree()
{
    return Selections() ? dynamic_cast<TVX_TopTreeGroup*>(Selections()->GetSelectionPresets()) : nullptr;
}

bool NewFolder()
{
    TVX_TopTreeGroup* tree = PresetTree();
    if (!tree) return true;
    TVX_AddNewTreeFolder(tree, new TVX_SelectionUnionGroup());
    return true;
}

// Looks in the preset tree first, then in the selection tree of the object holding the current
// selection. Only presets get a uniqueness check; folders and mesh items pass null.
bool Rename()
{
    TVX_TopTreeGroup* tree = PresetTree();
    TVX_Thingy* selected = tree ? GetThingyFromID<TVX_Thingy>(tree->GetSelectedItemID()) : nullptr;
    if (auto* preset = dynamic_cast<TVX_SelectionUnion*>(selected)) {
        TVX_FrontEnd().ExecuteRename(preset, 12022, 0, IsSelectionNameUnique, "", "");
        return true;
    }
    if (auto* folder = dynamic_cast<TVX_SelectionUnionGroup*>(selected)) {
        TVX_FrontEnd().ExecuteRename(folder, 12022, 0, nullptr, "", "");
        return true;
    }
    TVX_Object* object = TVX_Objects() ? TVX_Objects()->GetObjectContainingCurrentSelection() : nullptr;
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    auto* meshTree = mesh ? dynamic_cast<TVX_TopTreeGroup*>(mesh->GetSelectionTree()) : nullptr;
    TVX_Thingy* item = meshTree ? GetThingyFromID<TVX_Thingy>(meshTree->GetSelectedItemID()) : nullptr;
    if (!item) return true;
    if (item == meshTree) {
        OS.WarningMessage("%s", Lang.GetText(562));
        return false;
    }
    TVX_FrontEnd().ExecuteRename(item, 12022, 0, nullptr, "", "");
    return true;
}

}  // namespace selections

bool TVX_Events_SelectionCB(KZMEvent* event)
{
    using namespace selections;
    TVX_SelectionManager* manager = Selections();
    TVX_LayerManager* layers = TVX_Hub() ? TVX_Hub()->LayerManager() : nullptr;
    switch (event->GetCommand()) {
    case 6001:
        if (manager) manager->CreateNewSelectionPreset(TVX_FrontEnd().RenameText().c_str());
        return true;
    case 6002: {
        if (!AnyChangeableObject()) return false;
        // Tested before the window opens, so no name is asked for when there is nothing to store.
        if (TVX_ObjectMeshes(1).empty()) {
            OS.WarningMessage("There is no selection to store as a preset");
            return false;
        }
        std::string name;
        GetUniqueSelectionName("New Selection", name);
        NewSelectionThingy().SetName("%s", name.c_str());
        TVX_FrontEnd().ExecuteRename(&NewSelectionThingy(), 6001, 0, IsSelectionNameUnique, Lang.GetText(310), "");
        return true;
    }
    case 6003:
        if (!AnyChangeableObject()) return false;
        NewSelectionThingy().SetName("%s", Lang.GetText(1325));
        TVX_FrontEnd().ExecuteRename(&NewSelectionThingy(), 6004, 0, nullptr, Lang.GetText(312), "");
        return true;
    case 6004: return NewFolder();
    case 6005: return Rename();
    case 6006: return SwapLeftAndRight();
    case 6007:
        if (manager) manager->DeleteSelectedSelectionUnions();
        return true;
    case 6008:
        if (manager) manager->SelectAll();
        return true;
    case 6009:
        OS.PrintMessageNoRepeat("%s", Lang.GetText(577));
        if (manager) manager->SelectNone();
        return true;
    case 6010:
        if (manager) manager->InvertSelection();
        return true;
    case 6011:
        if (layers) layers->HideSelection();
        return true;
    case 6012:
        if (layers) layers->UnhideAll();
        return true;
    case 6013:
        if (layers) layers->LockSelection();
        return true;
    case 6014:
        if (layers) layers->UnlockAll();
        return true;
    case 6015:
        if (manager) manager->SoftenSelection();
        return true;
    case 6016:
        if (manager) manager->HardenSelection();
        return true;
    case 6017:
        if (manager) manager->NormalizeSelection();
        return true;
    case 6018:
        if (manager) manager->GrowSelection();
        return true;
    case 6019:
        if (manager) manager->ShrinkSelection();
        return true;
    case 6020:
        // Unions are deleted only if DeleteHighlightedSelections returned false; swapping the two
        // calls would change which highlight wins.
        if (manager && !manager->DeleteHighlightedSelections()) manager->DeleteHighlightedSelectionUnions();
        return true;
    case 6021:
        if (manager) manager->ReplaceSelectionPresets();
        return true;
    case 6022:
        if (manager) manager->ApplyHighlightedSelectionPresets();
        return true;
    case 6023: SelectByList(false); return true;
    case 6024: SelectByList(true); return true;
    case 6025: SelectHighlightedObjects(true); return true;
    case 6026: SelectHighlightedObjects(false); return true;
    default: return false;
    }
}
