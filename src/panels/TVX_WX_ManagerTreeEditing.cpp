// The manager tree's editing: renaming rows in place, dragging the
// highlighted rows (to the tree itself, or as an image map onto a viewport)
// and the move a drop on the tree performs.
#include <wx/dnd.h>

#include "TVX_WX_ManagerTree.h"
#include "app/TVX_AppTexts.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/TVX_UniqueNames.h"
#include "app/managers/TVX_UtilityManager.h"
#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/TOS.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_TreeGroup.h"
#include "render/raster/TVX_Layer.h"
#include "scene/TVX_MapLayer.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SelectionUnion.h"
#include "window/TVX_WX_App.h"

namespace TVX::GUI {
namespace {

constexpr int kTextNameInUse = 1215;
constexpr int kCommandUpdateWholeInterface = 15001;
// A drag that starts sooner after the press is taken as a sloppy click.
constexpr double kMinimumPressBeforeDrag = 0.1;

using NameTest = bool (*)(const char* name, TKZMThingy* item, std::string* message);

// Refuses the name with message 1215 and vetoes the edit (when there is one).
bool Refuse(wxTreeEvent* event, const std::string& label)
{
    // The label is passed as an argument to text 1215 and is not part of the format itself, so a
    // percent sign typed by the user is not read as a format code.
    OS.Message(TVX_FormatText(kTextNameInUse), label.c_str());
    // The veto makes the tree control keep the old text on the row.
    if (event) event->Veto();
    return false;
}

// One instance per item kind; only the instance whose type matches acts.
template <class T>
bool HandleRenaming(wxTreeEvent* event, TVX_Thingy* item, const std::string& label, NameTest test)
{
    // True here means "no objection", not "renamed": an item of another kind passes, so the calls
    // can be chained with && and the matching one decides.
    if (!dynamic_cast<T*>(item)) return true;
    // No message string is handed over, so whatever the test might explain is dropped and the user
    // sees only text 1215.
    if (test(label.c_str(), item, nullptr)) return true;
    return Refuse(event, label);
}

// The preset kinds: their groups come from the preset manager's sections.
bool HandlePresetRenaming(wxTreeEvent* event, TVX_Thingy* item, const std::string& label, ManagerTreeSection section,
                          NameTest test)
{
    // Presets have no item class of their own to test for here, so membership is decided by
    // finding the item's ID in the section's group. Folder rows, and items the section does not
    // hold, pass without a name check.
    TVX_TreeGroup* group = GetManagerTreeSectionGroup(section);
    if (!group || dynamic_cast<TVX_TreeGroup*>(item) || !TVX_TreeGroup::FindFromID(group, item->GetID(), true, false))
        return true;
    if (test(label.c_str(), item, nullptr)) return true;
    return Refuse(event, label);
}

// No other item of `names` but `except` bears `name` (letter case ignored).
template <class List>
bool NoOtherHasName(const List& items, const char* name, const TKZMThingy* except)
{
    // The edited item is skipped by identity, not by name, so changing only the letter case works:
    // "Box" may become "box" unless another item already bears that name.
    for (auto* other : items)
        if (other && static_cast<const TKZMThingy*>(other) != except && KZMstrcmpi(other->GetName(), name) == 0)
            return false;
    return true;
}

// The whole preset tree is searched, the preset under edit included.
bool IsPresetNameFree(ManagerTreeSection section, const char* name)
{
    TVX_TreeGroup* group = GetManagerTreeSectionGroup(section);
    // The name is free when GetUniqueName hands it back unchanged. A section without a group has
    // nothing to clash with and accepts the name.
    return !group || TVX_UtilityManager::GetUniqueName(group, name) == name;
}

bool InTree(TVX_TreeGroup* group, uint32_t id)
{
    // A missing group contains nothing. OnDropItems also asks about destination groups through
    // this lookup, so it has to find folders as well as the items in them.
    return group && TVX_TreeGroup::FindFromID(group, id, true, true);
}

void QueueWholeInterfaceUpdate() { KZMEvents_PushEvent(kCommandUpdateWholeInterface); }

}  // namespace

// --- Uniqueness tests ---

bool IsObjectNameUnique(const char* name, TKZMThingy* item, std::string*)
{
    return NoOtherHasName(TVX_ObjectQueue(0).elements, name, item);
}

bool IsImageMapLayerNameUnique(const char* name, TKZMThingy* item, std::string*)
{
    TVX_MapManager* maps = TVX_Hub() ? TVX_Hub()->MapManager() : nullptr;
    // Without a hub, a map manager or a layer group there is nothing to compare with, and the name
    // passes.
    if (!maps || !maps->GetMapLayerGroup()) return true;
    // Only the group's own list: layers in its sub-groups may share names.
    return NoOtherHasName(maps->GetMapLayerGroup()->Items().items, name, item);
}

bool IsDisplayGroupNameUnique(const char* name, TKZMThingy* item, std::string* message)
{
    return IsLayerNameUnique(name, item, message);
}

bool IsBrushTilePresetUnique(const char* name, TKZMThingy*, std::string*)
{
    return IsPresetNameFree(ManagerTreeSection::BrushTilePresets, name);
}
bool IsViewportPresetUnique(const char* name, TKZMThingy*, std::string*)
{
    return IsPresetNameFree(ManagerTreeSection::ViewportPresets, name);
}
bool IsToolPresetUnique(const char* name, TKZMThingy*, std::string*)
{
    return IsPresetNameFree(ManagerTreeSection::ToolPresets, name);
}

// The item must be found by its ID in the object, selection, morph or image map tree. Each manager
// is tested before use, so a missing one just removes its tree from the search. OnDropItems
// applies this to the row under the pointer and again to the group that will receive the rows.
bool CanDragAndDropItem(TVX_Thingy* item)
{
    TVX_WorkerManager* hub = TVX_Hub();
    if (!item || !hub) return false;
    const uint32_t id = item->GetID();
    return (hub->ObjectManager() && InTree(hub->ObjectManager()->GetObjectTree(), id)) ||
           (hub->SelectionManager() && InTree(hub->SelectionManager()->GetSelectionPresets(), id)) ||
           (hub->MorphManager() && InTree(hub->MorphManager()->GetMorphUnions(), id)) ||
           (hub->MapManager() && InTree(hub->MapManager()->GetMapLayerGroup(), id));
}

// Two spellings count: the bare marker and the path that MakeDragPayload puts in the payload.
// OnDropItems uses this to tell a drag of the tree's own rows from files dropped from elsewhere.
bool IsManagerTreeDragMarker(const std::string& name)
{
    return name == ManagerTreeDragMarker || name == ManagerTreeDragPath;
}

bool CanReorderItemInManager(TVX_Thingy* item) { return dynamic_cast<TVX_MapLayer*>(item) != nullptr; }

// --- Renaming ---

void ManagerTreePanel::OnManagerTreeItemNameChanging(wxTreeEvent& event)
{
    TVX_Thingy* item = ThingyOfRow(event.GetItem());
    if (item && item->PropertyBool("NO_RENAME")) {
        event.Veto();
        return;
    }
    // While this is set, CanStartDrag refuses, so mouse movement in the edit field cannot start a
    // drag. It is set only after the veto check, because a vetoed edit has no end event that would
    // clear it.
    editingLabel = true;
}

void ManagerTreePanel::OnManagerTreeItemNameChanged(wxTreeEvent& event)
{
    // Cleared before any of the early returns below, otherwise a cancelled or refused edit would
    // leave dragging blocked.
    editingLabel = false;
    // The toolkit reports an empty label for a cancelled or unchanged edit too.
    if (event.GetLabel().empty() || event.IsEditCancelled()) {
        event.Veto();
        return;
    }
    TVX_Thingy* item = ThingyOfRow(event.GetItem());
    if (!item) return;
    const std::string label = event.GetLabel().utf8_string();
    // This toolkit reports an unchanged edit with the old text: nothing to
    // check (a preset's own name would be refused).
    if (label == item->GetName()) {
        event.Veto();
        return;
    }
    // Blanks alone, tabs and line breaks make no name.
    if (std::string reason; !TVX_IsUsableName(label.c_str(), &reason)) {
        OS.Message("%s", reason.c_str());
        event.Veto();
        return;
    }
    // The first refusal ends the chain, so one message at most is shown. Example: a map layer
    // renamed to "Sky" beside a layer called "sky" fails IsImageMapLayerNameUnique, Refuse reports
    // it and vetoes, the remaining tests do not run and SetName is skipped.
    const bool allowed = HandleRenaming<TVX_Object>(&event, item, label, IsObjectNameUnique) &&
                         HandleRenaming<TVX_MorphUnion>(&event, item, label, IsMorphNameUnique) &&
                         HandleRenaming<TVX_SelectionUnion>(&event, item, label, IsSelectionNameUnique) &&
                         HandleRenaming<TKZMMaterial>(&event, item, label,
                                                      IsMaterialNameUniqueInObjectsWithHighlightedMaterials) &&
                         HandleRenaming<TKZMGroup2>(&event, item, label,
                                                    IsGroupNameUniqueInObjectsWithHighlightedGroups) &&
                         HandleRenaming<TVX_MapLayer>(&event, item, label, IsImageMapLayerNameUnique) &&
                         HandleRenaming<TVX_Layer>(&event, item, label, IsDisplayGroupNameUnique) &&
                         HandleRenaming<TKZMMaterialMapSource>(&event, item, label, IsMapNameUnique) &&
                         HandlePresetRenaming(&event, item, label, ManagerTreeSection::BrushTilePresets,
                                              IsBrushTilePresetUnique) &&
                         HandlePresetRenaming(&event, item, label, ManagerTreeSection::ViewportPresets,
                                              IsViewportPresetUnique) &&
                         HandlePresetRenaming(&event, item, label, ManagerTreeSection::ToolPresets,
                                              IsToolPresetUnique);
    // Literal text, never a format; SetName turns ':', '\', '/' and '%' into '_'.
    if (allowed) item->SetName("%s", label.c_str());
}

// Feeds a hand-made end-of-edit event straight to OnManagerTreeItemNameChanged, so a rename from
// code passes the same checks as one typed into the row.
bool ManagerTreePanel::RenameRow(const wxTreeItemId& row, const std::string& label)
{
    wxTreeEvent event(wxEVT_TREE_END_LABEL_EDIT, tree, row);
    event.SetLabel(wxString::FromUTF8(label));
    // Copied into a string because the handler may change the item's name before the comparison
    // below.
    const std::string before = ThingyOfRow(row) ? ThingyOfRow(row)->GetName() : "";
    OnManagerTreeItemNameChanged(event);
    // An allowed event is not enough, the name must really differ. Example: relabelling "a_b" as
    // "a:b" is allowed, but SetName turns it back into "a_b" and the result is false.
    return event.IsAllowed() && ThingyOfRow(row) && before != ThingyOfRow(row)->GetName();
}

// --- Dragging ---

bool ManagerTreePanel::CanStartDrag() const
{
    // The timer gives seconds since the press: 0.05 is refused, 0.1 is enough.
    if (!tree || clickTimer.Read() < kMinimumPressBeforeDrag || editingLabel) return false;
    if (OS.IsAltHeldRightNow() || OS.IsShiftHeldRightNow() || OS.IsCtrlHeldRightNow()) return false;
    wxArrayTreeItemIds selected;
    if (tree->GetSelections(selected) == 0) return false;
    // One highlighted row directly under the root is enough to refuse the whole drag, since those
    // top-level rows are the sections themselves.
    for (size_t i = 0; i < selected.size(); ++i)
        if (tree->GetItemParent(selected[i]) == root) return false;
    return true;
}

// The payload is a file list with one marker path and does not name the dragged rows. OnDropItems
// reads them from the tree's highlighting when the drop arrives, so the highlighting must survive
// the drag.
std::unique_ptr<wxFileDataObject> ManagerTreePanel::MakeDragPayload()
{
    auto payload = std::make_unique<wxFileDataObject>();
    payload->AddFile(ManagerTreeDragPath);
    return payload;
}

void ManagerTreePanel::OnDragInit(wxTreeEvent&)
{
    // The event is not allowed, so the toolkit's own in-tree dragging never starts.
    if (!CanStartDrag()) return;
    // The drop source only refers to the payload, and DoDragDrop returns once the drag is over, so
    // the payload has to live until the end of this method.
    std::unique_ptr<wxFileDataObject> payload = MakeDragPayload();
    wxDropSource source(*payload, this);
    source.DoDragDrop(wxDrag_AllowMove);
}

void ManagerTreePanel::ConsiderEnablingDragAndDrop()
{
    if (!tree) return;
    wxArrayTreeItemIds selected;
    // Only the first highlighted row is examined. The tree owns its drop target and deletes the
    // previous one on each call, so a fresh object is passed every time; null switches dropping
    // off.
    if (tree->GetSelections(selected) > 0 && ThingyOfRow(selected[0]))
        tree->SetDropTarget(new ManagerDropTarget(this));
    else
        tree->SetDropTarget(nullptr);
}

bool ManagerTreePanel::HasDropTarget() const { return tree && tree->GetDropTarget(); }

bool ManagerDropTarget::OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& names)
{
    // Only the first name matters, as the tree's own payload holds a single path. False tells the
    // toolkit that the drop was not accepted.
    if (names.empty()) return false;
    if (TVX_WX_App* app = GetTVXApp()) app->SetApplicationToForeground();
    panel->OnDropItems(x, y, names[0].utf8_string());
    return true;
}

// Target, destination, payload and sections are checked before the first row moves. The move then
// changes only the item groups; the tree control keeps its old rows until the queued interface
// update.
void ManagerTreePanel::OnDropItems(int x, int y, const std::string& name)
{
    FreezeTVXInterfaceDrawing();
    if (name.empty() || !tree) return;
    int flags = 0;
    const wxTreeItemId target = tree->HitTest(wxPoint(x, y), flags);
    if (!target.IsOk()) {
        QueueWholeInterfaceUpdate();
        return;
    }
    // The highlighted rows are the ones being moved, so one of them cannot also be the place to
    // move to.
    if (tree->IsSelected(target)) return;
    const wxTreeItemId section = GetTopLevelTreeItemFromItem(target);
    TVX_Thingy* targetItem = ThingyOfRow(target);
    if (!targetItem) {
        QueueWholeInterfaceUpdate();
        return;
    }
    if (!CanDragAndDropItem(targetItem)) {
        OS.Beep();
        return;
    }
    // A folder under the pointer receives the rows itself. Any other item stands for its parent
    // folder, and only a map layer also supplies a position; other kinds are appended.
    TVX_TreeGroup* destination = dynamic_cast<TVX_TreeGroup*>(targetItem);
    int index = -1;  // none: append
    if (!destination) {
        destination = GetThingyFromTreeItem<TVX_TreeGroup>(tree->GetItemParent(target));
        if (!destination) return;
        if (dynamic_cast<TVX_MapLayer*>(targetItem)) index = destination->Items().IndexOf(targetItem);
    }
    if (!CanDragAndDropItem(destination)) {
        OS.Beep();
        return;
    }
    // Example: layers A, B, C are shown as C, B, A. Highlighting C and B yields C, B, which is
    // turned into B, C before inserting, so C still appears above B.
    const bool reversed = destination->PropertyBool("DISPLAY_REVERSED");
    // A file dragged in from outside is not imported here.
    if (!IsManagerTreeDragMarker(name)) {
        QueueWholeInterfaceUpdate();
        return;
    }
    wxArrayTreeItemIds selectedArray;
    tree->GetSelections(selectedArray);
    std::vector<wxTreeItemId> selected(selectedArray.begin(), selectedArray.end());
    // Checked for all rows in a loop of its own, so a single row from another section refuses the
    // drop while nothing has moved yet.
    for (const wxTreeItemId& row : selected)
        if (GetTopLevelTreeItemFromItem(row) != section) {
            OS.Beep();
            return;
        }
    // Layers shown last first keep their shown order.
    if (reversed) std::reverse(selected.begin(), selected.end());
    for (const wxTreeItemId& row : selected) {
        // A row below a highlighted folder travels along with it. Moving it separately would pull
        // it out of that folder and flatten the structure.
        bool ancestorMoves = false;
        for (wxTreeItemId up = tree->GetItemParent(row); up.IsOk() && up != root; up = tree->GetItemParent(up))
            if (tree->IsSelected(up)) ancestorMoves = true;
        if (ancestorMoves) continue;
        TVX_Thingy* item = ThingyOfRow(row);
        if (!item) continue;
        if (auto* group = dynamic_cast<TVX_TreeGroup*>(item)) {
            // Linking a folder below itself or one of its own descendants would close the tree
            // into a loop.
            if (group == destination || TKZMTreeNode::Find(group, destination)) return;
            group->Unlink();
            destination->LinkChild(group);
            continue;
        }
        // The tree control has not been rebuilt yet, so the row's parent still leads to the group
        // that holds the item.
        auto* from = GetThingyFromTreeItem<TVX_TreeGroup>(tree->GetItemParent(row));
        if (!from) continue;
        from->Items().Remove(item);
        if (index < 0) {
            destination->AddItem(item);
        } else {
            // Removing from the same list shortens it, so the index can run past the end. Example:
            // A and B dropped on C in A, B, C start at 2. A gives B, C, A and index 3; removing B
            // leaves two items, 3 becomes 2, and the result is C, A, B.
            index = std::clamp(index, 0, destination->Items().Count());
            destination->Items().Insert(index, item);
            ++index;
        }
    }
    TVX_MapManager* maps = TVX_Hub() ? TVX_Hub()->MapManager() : nullptr;
    // Only a move within the image map layers affects what is drawn from them, so just that case
    // invalidates the layers and notifies the viewports.
    if (maps && destination->GetTopNode<TVX_MapLayerGroup>() == maps->GetMapLayerGroup()) {
        maps->GetMapLayerGroup()->InvalidateAllLayers();
        if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport))
            viewports->OnAllViewportsChanged();
    }
    QueueWholeInterfaceUpdate();
}

}  // namespace TVX::GUI
