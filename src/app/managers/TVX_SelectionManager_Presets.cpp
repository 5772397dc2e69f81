// Selection presets: storing, replacing, applying, deleting and duplicating
// them, and the repairs that keep presets, per-mesh selections and their
// folders in step.

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "app/TVX_AppTexts.h"
#include "app/TVX_Application.h"
#include "app/TVX_GroupFromPath.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/TVX_UniqueNames.h"
#include "app/managers/TVX_UtilityManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SelectionUnion.h"

namespace {

// These ids go to Lang.GetText for plain text or to TVX_FormatText for a format string. The
// arguments of a call must fit its text: a name for kTextReplaceQuestion, kTextUsingSelection and
// kTextDuplicatedOne, an int for kTextDuplicatedMany.
constexpr int kTextChooseSelection = 256;
constexpr int kTextReplaceQuestion = 257;
constexpr int kTextApply = 940;
constexpr int kTextUsingSelection = 813;
constexpr int kTextApplyingMultiple = 939;
constexpr int kTextDuplicatedOne = 1011;
constexpr int kTextDuplicatedMany = 1012;

// The mesh that owns a per-mesh selection; null when it is gone.
TVX_Mesh* OwnerMesh(TVX_Selection* selection)
{
    return selection ? GetThingyFromID<TVX_Mesh>(selection->GetOwnerMeshID()) : nullptr;
}

// Callers run this last, once the trees hold their final contents.
void PushRefresh()
{
    KZMEvents_PushEvent(1007);
    KZMEvents_PushEvent(12022);
}

// The highlighted unions of the preset tree, in pre-order.
std::vector<TVX_SelectionUnion*> HighlightedUnions(TVX_SelectionUnionGroup* tree)
{
    // A highlighted folder is not a union and is dropped here, so DeleteSelectedSelectionUnions
    // spreads folder highlights to the contents before it calls this.
    std::vector<TVX_SelectionUnion*> unions;
    for (TVX_Thingy* item : tree->GetPreOrderList(false, true, true).items)
        if (auto* preset = dynamic_cast<TVX_SelectionUnion*>(item)) unions.push_back(preset);
    return unions;
}

// Every selection of the union whose mesh still exists, deleted from its mesh's tree.
void DeleteUnionSelections(TVX_SelectionUnion* preset)
{
    // Collected first: counting the union drops the ids of deleted ones.
    std::vector<TVX_Selection*> selections;
    for (int i = 0; i < preset->GetItemCount(); ++i) selections.push_back(preset->GetItem(i));
    for (TVX_Selection* selection : selections)
        if (TVX_Mesh* mesh = OwnerMesh(selection)) TVX_UtilityManager::DeleteThingy(mesh->GetSelectionTree(), selection);
}

// Without a hub or utility manager the message is dropped and the caller's work still stands.
void ReportAction(const std::string& action)
{
    if (TVX_WorkerManager* hub = TVX_Hub())
        if (TVX_UtilityManager* utility = hub->UtilityManager())
            utility->PrintDescriptionForAction(action.c_str(), false, false, true);
}

}  // namespace

// --- Tree helpers ---

void TVX_SelectionManager::SetMultiSelectAllChildrenAndItems(TVX_TreeGroup* group, bool flag)
{
    // The loop covers the siblings and the recursion the depth, so a call on one folder also marks
    // the folders after it. To mark only what a folder holds, pass its first child, as
    // SpreadFolderHighlights does. A null group ends the recursion.
    for (; group; group = group->GetNext()) {
        group->SetMultiSelected(flag);
        for (TVX_Thingy* item : group->Items().items) item->SetMultiSelected(flag);
        SetMultiSelectAllChildrenAndItems(group->GetChild(), flag);
    }
}

void TVX_SelectionManager::SpreadFolderHighlights(TVX_TreeGroup* root)
{
    // The list is built before any mark changes, so folders marked along the way are not visited
    // themselves. They need no visit, since the recursion already reaches every depth below a
    // highlighted folder.
    for (TVX_Thingy* thing : root->GetPreOrderList(true, false, true).items) {
        auto* group = dynamic_cast<TVX_TreeGroup*>(thing);
        if (!group) continue;
        // The folder's own subtree only: its items and every folder below it.
        for (TVX_Thingy* item : group->Items().items) item->SetMultiSelected(true);
        SetMultiSelectAllChildrenAndItems(group->GetChild(), true);
    }
}

TVX_Selection* TVX_SelectionManager::StoreSelection(TVX_Mesh* mesh, const char* name)
{
    TVX_TreeGroup* folder = mesh->GetSelectionTree();
    const uint32_t selectedID = mesh->GetSelectionTree()->GetSelectedItemID();
    // The selected item may be a selection instead of a folder, or the id may resolve to nothing.
    // The cast then gives null and the root of the mesh's tree stays the target.
    if (auto* group = dynamic_cast<TVX_TreeGroup*>(GetThingyFromID<TVX_Thingy>(selectedID))) folder = group;
    auto* selection = new TVX_Selection(mesh->GetVertexCount(), mesh->GetID());
    folder->AddItem(selection);
    // Weights are written between the Begin and End calls, the same bracket that copying and
    // applying a selection use.
    mesh->BeginUsingSelection(selection);
    mesh->StoreCurrentSelectionValues(selection, false);
    mesh->EndUsingSelection(selection);
    // The "%s" keeps a percent sign in a name from being read as a format directive.
    selection->SetName("%s", name);
    return selection;
}

// --- Storing and replacing ---

void TVX_SelectionManager::CreateNewSelectionPreset(const char* name)
{
    // With no objects this returns silently; with objects but an empty queue it warns. Both tests
    // come before the union is made, so a refusal leaves no empty preset in the tree.
    TVX_ObjectManager* objects = TVX_Objects();
    if (!objects || objects->GetObjectCountForAction(true) == 0) return;
    if (TVX_ObjectQueue(1).IsEmpty()) {
        OS.WarningMessage("%s", "There is no selection to store as a preset");
        return;
    }
    std::string chosen;
    // A caller's name is used as it stands; only a null name gets a generated one. The union and
    // its per-mesh selections all receive the same text, because the repairs match selections to
    // presets by name.
    if (name)
        chosen = name;
    else
        GetUniqueSelectionName("New Selection", chosen);
    // The new preset goes into the folder that holds the selected item, or into the root when no
    // such folder is found.
    TVX_TreeGroup* folder = TVX_UtilityManager::FindGroupWhichContainsID(SelectionPresets.get(),
                                                                         SelectionPresets->GetSelectedItemID());
    if (!folder) folder = SelectionPresets.get();
    auto* preset = new TVX_SelectionUnion();
    preset->SetName("%s", chosen.c_str());
    folder->AddItem(preset);
    int stored = 0;
    // Each queued object adds one selection to its own mesh's tree, so a preset made from three
    // objects names three selections.
    for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(1); !queue.IsEmpty(); queue++) {
        preset->AddItem(StoreSelection(queue.Front()->GetMesh(), chosen.c_str()));
        ++stored;
    }
    ReportAction("Created the selection \"" + chosen + "\"");
    if (stored > 0) SelectionPresets->SetCollapsed(false);
    // The old highlights go before the new preset is selected; in the reverse order the new preset
    // would lose its highlight as well.
    if (TVX_WorkerManager* hub = TVX_Hub()) hub->ClearHighlightedItems(nullptr);
    SelectionPresets->SelectItem(preset->GetID(), false, false);
    PushRefresh();
}

void TVX_SelectionManager::ReplaceSelectionPresets()
{
    std::vector<TVX_SelectionUnion*> presets;
    for (TVX_Queue<TVX_SelectionUnion*> queue = SelectionPresets->GetItemQueue<TVX_SelectionUnion*>(1);
         !queue.IsEmpty(); queue++)
        presets.push_back(queue.Front());
    if (presets.empty()) {
        OS.WarningMessageNoRepeat("%s", Lang.GetText(kTextChooseSelection));
        KZMEvents_PushEvent(1007);
        return;
    }
    const char* shown = presets.size() == 1 ? presets[0]->GetName() : "(multiple)";
    // One preset is asked about by name, several with a single question. A refusal returns before
    // anything is deleted.
    if (!OS.MessageYesNo(TVX_FormatText(kTextReplaceQuestion), shown)) return;
    // The old selections of every preset are deleted before the first new one is stored. The
    // unions themselves stay, so a preset keeps its id and name while its contents change.
    for (TVX_SelectionUnion* preset : presets) DeleteUnionSelections(preset);
    for (TVX_SelectionUnion* preset : presets) {
        GetGroupFromPath(SelectionPresets.get(), preset->GetGroupPath(), true);
        for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(1); !queue.IsEmpty(); queue++)
            preset->AddItem(StoreSelection(queue.Front()->GetMesh(), preset->GetName()));
        ReportAction(std::string("Replaced the selection \"") + preset->GetName() + "\"");
    }
    PushRefresh();
}

// --- Applying ---

void TVX_SelectionManager::ApplyPresetSelection(TVX_Mesh* mesh, TVX_Selection* selection, bool add)
{
    if (!mesh || !selection) return;
    // Every path from here on reaches EndUsingSelection, the count mismatch included, so a return
    // must not be added in between. Expand runs before the count and the weights are read.
    mesh->BeginUsingSelection(selection);
    selection->Expand();
    // When several selections are applied in a row, the type of the last one is what remains set.
    if (App) App->SetSelectionType(selection->GetSelectionType());
    const bool polygons = selection->GetSelectionType() == eSelectionType_Polygons;
    const int count = polygons ? mesh->GetPolygonCount() : mesh->GetVertexCount();
    // The count is read again after the resize, because SetVCount may not reach the size asked
    // for. The loops below index the selection with the mesh's count, so they run only on an exact
    // match.
    if (selection->GetVCount() != count) selection->SetVCount(count);
    if (selection->GetVCount() != count) {
        OS.DebugMessage(polygons ? "Selection->vcount != np %d, %d" : "Selection->vcount != nv %d, %d",
                        selection->GetVCount(), count);
    } else if (polygons) {
        for (int p = 0; p < count; ++p) {
            if (mesh->PolygonFlags(p) & TVX_HiddenOrLocked) continue;
            const float stored = selection->GetVSelect(p);
            // Adding starts from the mesh's current weight: 0.7 with a stored 0.6 makes 1.3, which
            // is clamped to 1. Without `add` the stored weight replaces the current one.
            mesh->SetPSelect(p, std::clamp(add ? mesh->GetResolvedPSelect(p) + stored : stored, 0.0f, 1.0f));
        }
    } else {
        for (int v = 0; v < count; ++v) {
            if (mesh->VertexFlags(v) & TVX_HiddenOrLocked) continue;
            const float stored = selection->GetVSelect(v);
            // Vertex weights are written straight into the resolved array. Nothing is refreshed
            // here; both callers run AfterFullSelection once, after their last selection.
            mesh->resolvedVertexSelection.Element(v)[0] =
                add ? std::clamp(mesh->GetResolvedVSelect(v) + stored, 0.0f, 1.0f) : stored;
        }
    }
    mesh->EndUsingSelection(selection);
}

void TVX_SelectionManager::ApplyHighlightedSelectionPresets()
{
    OS.PrintMessageNoRepeat("%s", Lang.GetText(kTextApply));
    // The undo record must hold the old weights, so it is made before any of them change.
    // ApplySelectedSelectionUnions records nothing itself and relies on this call.
    BeforeSelect(Lang.GetText(kTextApply));
    ApplySelections();
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport)) viewports->SetFlashSelection();
}

bool TVX_SelectionManager::ApplySelections()
{
    // Highlighted presets take precedence; per-mesh selections are tried only when no preset is
    // highlighted. The first call also returns true when there are no objects, which ends the
    // attempt with nothing applied.
    if (ApplySelectedSelectionUnions()) return true;
    return ApplySelectedSelections();
}

bool TVX_SelectionManager::ApplySelectedSelectionUnions()
{
    TVX_ObjectManager* objects = TVX_Objects();
    if (!objects || objects->GetObjectCountForAction(true) == 0) return true;
    const std::vector<TVX_SelectionUnion*> presets = HighlightedUnions(SelectionPresets.get());
    // OwnerMesh finds meshes by id, so the ids are synchronised before the loop below looks them
    // up.
    objects->SyncMeshIDs();
    if (presets.empty()) return false;
    for (TVX_SelectionUnion* preset : presets)
        for (int i = 0; i < preset->GetItemCount(); ++i) {
            TVX_Selection* selection = preset->GetItem(i);
            // Weights accumulate over the highlighted presets: a vertex at 0 with stored weights
            // 0.25 and 0.5 ends at 0.75. Selections whose mesh is gone are passed over.
            if (TVX_Mesh* mesh = OwnerMesh(selection)) ApplyPresetSelection(mesh, selection, true);
        }
    AfterFullSelection(false, true);
    return true;
}

bool TVX_SelectionManager::ApplySelectedSelections()
{
    // Only the mesh of the object with the current selection is changed, whereas a preset reaches
    // every mesh its selections belong to. The result is false when there is no such mesh or
    // nothing in it is highlighted.
    TVX_ObjectManager* objects = TVX_Objects();
    TVX_Object* object = objects ? objects->GetObjectContainingCurrentSelection() : nullptr;
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh) return false;
    std::vector<TVX_Selection*> highlighted;
    for (TVX_Thingy* item : mesh->GetSelectionTree()->GetPreOrderList(false, true, true).items)
        if (auto* selection = dynamic_cast<TVX_Selection*>(item)) highlighted.push_back(selection);
    if (highlighted.empty()) {
        KZMEvents_PushEvent(1007);
        return false;
    }
    // The name is only for the message. When the lookup gives null, the first highlighted
    // selection supplies it; the list is known not to be empty here.
    auto* named = GetThingyFromID<TVX_Selection>(mesh->GetSelectionTree()->GetSelectedItemID());
    if (!named) named = highlighted.front();
    // snprintf keeps at most 999 characters and the terminator, so a very long name only shortens
    // the message.
    char text[1000];
    if (highlighted.size() == 1 && named)
        snprintf(text, sizeof text, TVX_FormatText(kTextUsingSelection), named->GetName());
    else
        snprintf(text, sizeof text, "%s", Lang.GetText(kTextApplyingMultiple));
    OS.PrintMessageNoRepeat("%s", text);
    BeforeSelect(text);
    for (TVX_Selection* selection : highlighted) ApplyPresetSelection(mesh, selection, true);
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport))
        viewports->OnAllViewportsChanged();
    AfterFullSelection(false, true);
    return true;
}

// --- Deleting and duplicating ---

bool TVX_SelectionManager::DeleteSelectedSelectionUnions()
{
    // The count is taken before the highlights spread, and a refusal returns before that step, so
    // the user's highlights stay as they were.
    const int count = SelectionPresets->GetSelectedCount(true, true);
    if (count == 0) return false;
    const bool yes = TVX_ConfirmDeleteItems(count);
    if (!yes) return false;
    // The order matters. Highlights first reach the contents of highlighted folders, then the
    // per-mesh selections are deleted, and the unions go last because they are what leads to those
    // selections.
    SpreadFolderHighlights(SelectionPresets.get());
    for (TVX_SelectionUnion* preset : HighlightedUnions(SelectionPresets.get())) DeleteUnionSelections(preset);
    SelectionPresets->DeleteSelectedItems();
    AfterFullSelection(false, true);
    KZMEvents_PushEvent(12022);
    return true;
}

bool TVX_SelectionManager::DeleteHighlightedSelections()
{
    TVX_ObjectManager* objects = TVX_Objects();
    TVX_Object* object = objects ? objects->GetObjectContainingCurrentSelection() : nullptr;
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh) return false;
    TVX_SelectionTreeGroup* tree = mesh->GetSelectionTree();
    // The walk holds folders and items whether highlighted or not, since the loop below uses each
    // folder to know where the items after it belong. It is taken beforehand, so inserted copies
    // are not visited and copied again.
    const KZMList<TVX_Thingy*> walk = tree->GetPreOrderList(true, true, false);
    int count = 0;
    for (TVX_Thingy* entry : walk.items) count += entry->MultiSelected() ? 1 : 0;
    if (count == 0) return false;
    // Items met before any folder entry are taken to belong to the root.
    TVX_TreeGroup* group = tree;
    std::vector<TVX_Selection*> copies;
    for (TVX_Thingy* entry : walk.items) {
        if (auto* folder = dynamic_cast<TVX_TreeGroup*>(entry)) {
            group = folder;
            continue;
        }
        auto* source = dynamic_cast<TVX_Selection*>(entry);
        if (!source || !source->MultiSelected()) continue;
        auto* copy = new TVX_Selection(source->GetVCount(), mesh->GetID());
        copy->SetSelectionType(source->GetSelectionType());
        if (count == 1) OS.PrintMessage(TVX_FormatText(kTextDuplicatedOne), source->GetName());
        // Source and copy are both in use while the weights are copied, and are released in
        // reverse order.
        mesh->BeginUsingSelection(source);
        mesh->BeginUsingSelection(copy);
        copy->Copy(source);
        mesh->EndUsingSelection(copy);
        mesh->EndUsingSelection(source);
        std::string name;
        GetCopyOfName(name, source->GetName(), nullptr);
        copy->SetName("%s", name.c_str());
        // Right after its source in the group last passed.
        KZMList<TVX_Thingy*>& items = group->Items();
        // A source at index 2 puts its copy at index 3; a source not found in this group puts it
        // at the end.
        const int at = items.IndexOf(source);
        items.Insert(at < 0 ? items.Count() : at + 1, copy);
        copies.push_back(copy);
    }
    // The copies are selected only after the loop, because the loop reads the highlights to find
    // its sources.
    for (size_t i = 0; i < copies.size(); ++i) tree->SelectItem(copies[i]->GetID(), false, i > 0);
    if (count > 1) OS.PrintMessage(TVX_FormatText(kTextDuplicatedMany), count);
    PushRefresh();
    return true;
}

bool TVX_SelectionManager::DeleteHighlightedSelectionUnions()
{
    const std::vector<TVX_SelectionUnion*> presets = HighlightedUnions(SelectionPresets.get());
    if (presets.empty()) {
        PushRefresh();
        return false;
    }
    // This counts per-mesh copies, not presets: duplicating one preset that covers three meshes
    // reports 3.
    int made = 0;
    std::string lastSource;
    for (TVX_SelectionUnion* preset : presets) {
        std::string name;
        // Every mesh's copy gets this one name, made with GetUniqueSelectionName. No union is
        // created here; CreateUnionsFromMissingSelections is what gathers selections of one name
        // into a preset.
        GetCopyOfName(name, preset->GetName(), GetUniqueSelectionName);
        for (int i = 0; i < preset->GetItemCount(); ++i) {
            TVX_Selection* source = preset->GetItem(i);
            TVX_Mesh* mesh = OwnerMesh(source);
            if (!mesh) continue;
            auto* copy = new TVX_Selection(source->GetVCount(), mesh->GetID());
            copy->SetSelectionType(source->GetSelectionType());
            mesh->GetSelectionTree()->AddItem(copy);
            copy->SetName("%s", name.c_str());
            mesh->BeginUsingSelection(source);
            mesh->BeginUsingSelection(copy);
            copy->Copy(source);
            mesh->EndUsingSelection(copy);
            mesh->EndUsingSelection(source);
            ++made;
            lastSource = source->GetName();
        }
    }
    // As for the per-mesh selections: the name for one copy, the count for more.
    if (made == 1) OS.PrintMessage(TVX_FormatText(kTextDuplicatedOne), lastSource.c_str());
    if (made > 1) OS.PrintMessage(TVX_FormatText(kTextDuplicatedMany), made);
    PushRefresh();
    return true;
}

// --- Repairs ---

KZMList<TVX_SelectionUnion*>* TVX_SelectionManager::GetSelectionUnionList()
{
    auto* list = new KZMList<TVX_SelectionUnion*>;
    for (TVX_Thingy* item : SelectionPresets->GetPreOrderList(false, true, false).items)
        if (auto* preset = dynamic_cast<TVX_SelectionUnion*>(item)) list->Append(preset);
    return list;
}

KZMList<TVX_Selection*>* TVX_SelectionManager::GetDuplicateSelections(TVX_Selection* selection)
{
    auto* list = new KZMList<TVX_Selection*>;
    if (!selection) return list;
    // All meshes are searched, the selection's own included. Only the selection itself is left
    // out, so a namesake in the same mesh counts as a duplicate.
    for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(0); !queue.IsEmpty(); queue++) {
        TVX_Mesh* mesh = queue.Front()->GetMesh();
        if (!mesh) continue;
        std::unique_ptr<KZMList<TVX_Selection*>> selections(mesh->GetSelectionList());
        for (TVX_Selection* other : selections->items)
            if (other != selection && KZMstrcmpi(other->GetName(), selection->GetName()) == 0) list->Append(other);
    }
    return list;
}

KZMList<TVX_Selection*>* TVX_SelectionManager::GetAllSelections(bool onlyHighlighted, bool withDuplicates)
{
    // Keying by id lists a selection once even when it is reached both directly and as a
    // duplicate, and puts the result in ascending id order. The highlight filter does not apply to
    // duplicates: a highlighted "Head" on one mesh brings in an unhighlighted "Head" on another.
    std::map<uint32_t, TVX_Selection*> byID;
    for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(0); !queue.IsEmpty(); queue++) {
        TVX_Mesh* mesh = queue.Front()->GetMesh();
        if (!mesh) continue;
        std::unique_ptr<KZMList<TVX_Selection*>> selections(mesh->GetSelectionList());
        for (TVX_Selection* selection : selections->items) {
            if (onlyHighlighted && !selection->MultiSelected()) continue;
            byID[selection->GetID()] = selection;
            if (!withDuplicates) continue;
            std::unique_ptr<KZMList<TVX_Selection*>> duplicates(GetDuplicateSelections(selection));
            for (TVX_Selection* duplicate : duplicates->items) byID[duplicate->GetID()] = duplicate;
        }
    }
    auto* list = new KZMList<TVX_Selection*>;
    for (const auto& [id, selection] : byID) list->Append(selection);
    return list;
}

void TVX_SelectionManager::CreateUnionsFromMissingSelections()
{
    std::map<std::string, TVX_SelectionUnion*> byName;  // exact names, as strcmp compares them
    std::unique_ptr<KZMList<TVX_SelectionUnion*>> presets(GetSelectionUnionList());
    for (TVX_SelectionUnion* preset : presets->items) {
        // Purging comes first, so a selection that was renamed leaves its old preset and then
        // joins the one of its present name. If two presets share a name, the later one in
        // pre-order receives the selections.
        preset->PurgeItemsOfDifferentName();
        byName[preset->GetName()] = preset;
    }
    std::unique_ptr<KZMList<TVX_Selection*>> selections(GetAllSelections(false, true));
    for (TVX_Selection* selection : selections->items) {
        if (!OwnerMesh(selection)) continue;
        auto found = byName.find(selection->GetName());
        if (found != byName.end()) {
            found->second->AddItem(selection);
            continue;
        }
        auto* preset = new TVX_SelectionUnion();
        preset->AddItem(selection);
        preset->SetName("%s", selection->GetName());
        // Recording the new preset at once lets the next selection of that name join it: three
        // meshes with an unmatched "Arm" yield one preset. Selections arrive in id order, so the
        // lowest id decides the folder.
        byName[selection->GetName()] = preset;
        TVX_SelectionUnionGroup* folder =
            GetGroupFromPath(SelectionPresets.get(), selection->GetGroupPath(), true);
        (folder ? static_cast<TVX_TreeGroup*>(folder) : SelectionPresets.get())->AddItem(preset);
    }
}

void TVX_SelectionManager::CleanupMeshSelectionGroupings()
{
    // The preset paths are brought up to date before any mesh's folders are built from them.
    TVX_UtilityManager::SetGroupPaths(SelectionPresets.get());
    for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(0); !queue.IsEmpty(); queue++) {
        TVX_Mesh* mesh = queue.Front()->GetMesh();
        if (!mesh) continue;
        TVX_SelectionTreeGroup* tree = mesh->GetSelectionTree();
        // The list is taken before the tree is cleared, because afterwards the tree no longer
        // leads to its selections.
        std::unique_ptr<KZMList<TVX_Selection*>> selections(mesh->GetSelectionList());
        TVX_UtilityManager::SetGroupPaths(tree);
        // Items leave their folders before Empty runs, since the same selections are added back
        // below.
        tree->ClearAllItemsInTree();
        tree->Empty();
        for (TVX_Selection* selection : selections->items) {
            TVX_TreeGroup* target = tree;
            auto* preset = dynamic_cast<TVX_SelectionUnion*>(
                TVX_UtilityManager::FindThingyFromName(SelectionPresets.get(), selection->GetName()));
            // A selection whose preset lies in a folder gets the folder of the same path in its
            // mesh. Without a preset or a folder it goes to the root.
            if (preset)
                if (TVX_SelectionTreeGroup* folder = GetGroupFromPath(tree, preset->GetGroupPath(), true))
                    target = folder;
            target->AddItem(selection);
        }
        // The folders have just been rebuilt, so the paths are set again;
        // CreateUnionsFromMissingSelections reads a selection's path to place a new preset.
        TVX_UtilityManager::SetGroupPaths(tree);
    }
}
