/*
 * Keeps two forms of a morph aligned: a union in the manager's own tree, and the per-mesh morphs
 * that the union refers to. Making a union current also makes its morphs current in their meshes
 * and pushes the union's parameters down to them. CreateUnionsFromMissingMorphs works upward, from
 * morph names and folders to unions; CleanupMeshMorphGroupings works downward, from union folders
 * to mesh folders, so it belongs after the first. The current union is stored as an id and
 * resolved again at each use. The undo functions exchange payloads with single mesh morphs and
 * read or write union strengths.
 */
#include "app/managers/TVX_MorphManager.h"

#include <map>
#include <set>
#include <string>

#include "app/TVX_AppTexts.h"
#include "app/TVX_Application.h"
#include "app/TVX_GroupFromPath.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/undo/TVX_Undo.h"
#include "app/TVX_UniqueNames.h"
#include "app/managers/TVX_UtilityManager.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"

namespace {

constexpr int kTextMorphs = 266;
constexpr int kTextMorphsHint = 267;
constexpr int kTextMorphsMainFolder = 305;
constexpr int kTextMorphCreated = 1329;


// Goes through the owner's id, so the result is null both for a null morph and for an id that no
// longer resolves to a mesh; callers skip such morphs.
TVX_Mesh* OwnerMesh(TVX_Morph* morph) { return morph ? GetThingyFromID<TVX_Mesh>(morph->GetOwnerMeshID()) : nullptr; }

// The union folders that mirror read-only folders of a mesh's morph tree (a
// character's groups, as its import made them) become read-only too, so the
// union tree keeps the mark, and the project with it, after the mesh's
// folders are rebuilt from the union folders. `folder` is the union folder
// of `path`, the morph's group path in the mesh.
void MirrorReadOnlyFolders(TVX_Mesh* mesh, const char* path, TVX_TreeGroup* folder)
{
    TVX_MorphTreeGroup* root = mesh ? mesh->GetMorphTree() : nullptr;
    TVX_TreeGroup* group = root ? GetGroupFromPath(root, path, false) : nullptr;
    // Both chains are climbed in step, innermost folder first: for folder B inside A, B's mark
    // goes to the union's B, then A's to the union's A. The walk ends at the mesh tree's root or
    // at the union folder that has no parent, so neither root is marked.
    for (; group && folder && group != root && folder->GetParent();
         group = group->GetParent(), folder = folder->GetParent())
        if (group->IsReadOnly()) folder->SetReadOnly(true);
}

}  // namespace

TVX_MorphManager::TVX_MorphManager() : MorphUnions(std::make_unique<TVX_MorphUnionGroup>())
{
    SetName("%s", "TVX_MorphManager");
    MorphUnions->SetName("%s", Lang.GetText(kTextMorphs));
    MorphUnions->SetHint("%s", Lang.GetText(kTextMorphsHint));
    MorphUnions->SetPropertyBool("NO_RENAME", true);
    MorphUnions->SetBlockName("morphs");
}

TVX_MorphManager::~TVX_MorphManager() = default;

void TVX_MorphManager::GetHighlightTrees(std::vector<TVX_TopTreeGroup*>& trees) { trees.push_back(MorphUnions.get()); }

// CurrentMorphUnionID is not reset here; GetCurrentMorphUnionID turns it to 0 at the next read,
// once the id no longer resolves.
void TVX_MorphManager::DeleteAllUnions() { MorphUnions->Empty(); }

// --- The current union ---

TVX_MorphUnion* TVX_MorphManager::GetCurrentMorphUnion() { return GetThingyFromID<TVX_MorphUnion>(GetCurrentMorphUnionID()); }

uint32_t TVX_MorphManager::GetCurrentMorphUnionID()
{
    // Reading the id also repairs it. Code that needs the current union should come through here
    // or GetCurrentMorphUnion, since the raw field can still name a deleted union.
    if (!GetThingyFromID<TVX_MorphUnion>(CurrentMorphUnionID)) CurrentMorphUnionID = 0;
    return CurrentMorphUnionID;
}

void TVX_MorphManager::SetCurrentMorphUnion(TVX_MorphUnion* morphUnion)
{
    // Checked before any flag is cleared, so a refused call leaves the previous union current and
    // its marks in place.
    if (morphUnion)
        for (int i = 0; i < morphUnion->GetItemCount(); ++i)
            if (TVX_Morph* morph = morphUnion->GetItem(i); morph && morph->IsReadOnly()) return;
    // The marks are cleared across the whole union tree and every mesh's morph tree, not just on
    // the previous union, so no stale mark depends on the stored id being valid.
    for (TVX_Thingy* item : MorphUnions->GetPreOrderList(false, true, false).items) item->SetCurrent(false);
    for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(0); !queue.IsEmpty(); queue++)
        if (TVX_Mesh* mesh = queue.Front()->GetMesh(); mesh && mesh->GetMorphTree())
            for (TVX_Thingy* item : mesh->GetMorphTree()->GetPreOrderList(false, true, false).items)
                item->SetCurrent(false);
    // Null means no current union: the marks and the id are cleared, but SetCurrentMorph is not
    // called on the meshes.
    if (!morphUnion) {
        CurrentMorphUnionID = 0;
        return;
    }
    CurrentMorphUnionID = morphUnion->GetID();
    morphUnion->SetCurrent(true);
    // A union fresh from CreateNewMorph has no items, so this loop does nothing for it;
    // CreateCurrentMorphForMeshIfNecessary supplies a mesh's morph later.
    for (int i = 0; i < morphUnion->GetItemCount(); ++i) {
        TVX_Morph* morph = morphUnion->GetItem(i);
        if (TVX_Mesh* mesh = OwnerMesh(morph)) {
            mesh->SetCurrentMorph(morph);
            // A morph that already was its mesh's current one lost its mark above.
            morph->SetCurrent(true);
        }
    }
    morphUnion->CopyParametersToAllItems();
}

void TVX_MorphManager_UseFirstMorphIfNoneCurrent()
{
    TVX_MorphManager* manager = TVX_Hub() ? TVX_Hub()->MorphManager() : nullptr;
    // An existing current union is left alone; only when there is none does the tree's first item
    // come into question.
    if (!manager || manager->GetCurrentMorphUnion()) return;
    const KZMList<TVX_Thingy*>& items = manager->GetMorphUnions()->Items();
    auto* first = items.IsEmpty() ? nullptr : dynamic_cast<TVX_MorphUnion*>(items[0]);
    if (!first) return;
    manager->SetCurrentMorphUnion(first);
    OS.WarningMessage("Deforming the morph '%s'", first->GetName());
}

void TVX_MorphManager::CreateCurrentMorphForMeshIfNecessary(TVX_Mesh* mesh)
{
    TVX_MorphUnion* current = GetCurrentMorphUnion();
    if (!current || !mesh) return;
    // Membership is decided by the owner mesh's id. If the union has morphs for meshes 4 and 7, a
    // call for mesh 9 creates one, and a second call for mesh 9 finds it and creates nothing.
    bool found = false;
    for (int i = 0; i < current->GetItemCount() && !found; ++i)
        if (TVX_Morph* morph = current->GetItem(i)) found = morph->GetOwnerMeshID() == mesh->GetID();
    if (!found) {
        TVX_Morph* morph = mesh->CreateMorph(mesh->GetMorphTree());
        // The morph must carry the union's exact name: CreateUnionsFromMissingMorphs purges items
        // of a different name and matches morphs to unions by name.
        morph->SetName("%s", current->GetName());
        current->AddItem(morph);
        current->CopyParametersToMorph(morph);
        mesh->SetCurrentMorph(morph);
    }
    current->CopyParametersToAllItems();
}

void TVX_MorphManager::SyncCurrrentMorphs()
{
    // A lighter SetCurrentMorphUnion for a union that is already current: it pushes parameters and
    // sets each mesh's current morph again, without clearing marks or testing for read-only
    // morphs.
    TVX_MorphUnion* current = GetCurrentMorphUnion();
    if (!current) return;
    current->CopyParametersToAllItems();
    for (int i = 0; i < current->GetItemCount(); ++i) {
        TVX_Morph* morph = current->GetItem(i);
        if (TVX_Mesh* mesh = OwnerMesh(morph)) mesh->SetCurrentMorph(morph);
    }
}

// --- Undo payloads ---

namespace {

TVX_Mesh* MeshOfObject(TVX_Thingy* object)
{
    // Null, an object of another type and an object without a mesh all give null, so the undo
    // functions below need just one test.
    auto* owner = dynamic_cast<TVX_Object*>(object);
    return owner ? owner->GetMesh() : nullptr;
}

}  // namespace

TVX_Thingy* TVX_MorphManager::CreateMorphPayload(TVX_Thingy* object)
{
    TVX_Mesh* mesh = MeshOfObject(object);
    TVX_Morph* current = mesh ? mesh->GetCurrentMorph() : nullptr;
    if (!current) return nullptr;
    // Created with no parent group, so the copy stays out of the mesh's morph tree and does not
    // show up as one of its morphs.
    TVX_Morph* copy = mesh->CreateMorph(nullptr);
    // Both morphs are held in use while Copy runs, and released in reverse order. Keep each Begin
    // paired with its End.
    mesh->BeginUsingMorph(current);
    mesh->BeginUsingMorph(copy);
    copy->Copy(current);
    mesh->EndUsingMorph(copy);
    mesh->EndUsingMorph(current);
    copy->NotInUse("Undo-Redo");
    return copy;
}

TVX_Thingy* TVX_MorphManager::GetCurrentMorph(TVX_Thingy* object)
{
    TVX_Mesh* mesh = MeshOfObject(object);
    return mesh ? mesh->GetCurrentMorph() : nullptr;
}

void TVX_MorphManager::SetCurrentMorph(TVX_Thingy* object, TVX_Thingy* morph)
{
    // A null `morph`, or one that is not a TVX_Morph, reaches the mesh as null.
    if (TVX_Mesh* mesh = MeshOfObject(object)) mesh->SetCurrentMorph(dynamic_cast<TVX_Morph*>(morph));
}

TVX_Thingy* TVX_MorphManager::GetPayloadSource(TVX_Thingy* payload)
{
    // There are two kinds of payload: a patch that stores the id of its morph, and a full copy
    // that stores the id of its source. Either way the original is looked up by id, so null comes
    // back when it no longer exists.
    if (auto* patch = dynamic_cast<TVX_MorphPatchUndoNode*>(payload)) return GetThingyFromID<TVX_Morph>(patch->MorphID());
    auto* copy = dynamic_cast<TVX_Morph*>(payload);
    return copy ? GetThingyFromID<TVX_Morph>(static_cast<uint32_t>(copy->GetSourceID())) : nullptr;
}

bool TVX_MorphManager::ApplyMorphPayload(TVX_Thingy* object, TVX_Thingy* payload)
{
    TVX_Mesh* mesh = MeshOfObject(object);
    auto* source = dynamic_cast<TVX_Morph*>(GetPayloadSource(payload));
    // Without a mesh or a surviving source morph there is nothing to write to, and false tells the
    // caller that nothing was applied.
    if (!mesh || !source) return false;
    if (auto* patch = dynamic_cast<TVX_MorphPatchUndoNode*>(payload)) {
        mesh->BeginUsingMorph(source);
        // The patch works directly on the source's expanded array, so it has to run between Begin
        // and End. The vertex count goes along with the pointer because the array carries no
        // length of its own.
        const bool swapped = patch->Swap(source->GetPointerToExpandedArray(), source->GetVCount());
        mesh->EndUsingMorph(source);
        // The morph becomes current whether or not the swap succeeded; only the return value
        // reports the difference.
        mesh->SetCurrentMorph(source);
        return swapped;
    }
    auto* copy = dynamic_cast<TVX_Morph*>(payload);
    if (!copy) return false;
    mesh->BeginUsingMorph(copy);
    mesh->BeginUsingMorph(source);
    // The reverse direction of CreateMorphPayload: here the payload overwrites the live morph.
    source->Copy(copy);
    mesh->EndUsingMorph(source);
    mesh->EndUsingMorph(copy);
    mesh->SetCurrentMorph(source);
    return true;
}

std::vector<TVX_MorphStrengthUndoNode> TVX_MorphManager::GetUnionStrengths()
{
    // Strengths are paired with ids, not pointers, so a record can outlive its union;
    // SetUnionStrength then returns false for it.
    std::vector<TVX_MorphStrengthUndoNode> strengths;
    for (TVX_Thingy* item : MorphUnions->GetPreOrderList(false, true, false).items)
        if (auto* morphUnion = dynamic_cast<TVX_MorphUnion*>(item))
            strengths.push_back({morphUnion->strength, morphUnion->GetID()});
    return strengths;
}

bool TVX_MorphManager::SetUnionStrength(uint32_t unionID, float strength)
{
    auto* morphUnion = GetThingyFromID<TVX_MorphUnion>(unionID);
    if (!morphUnion) return false;
    morphUnion->strength = strength;
    // The meshes' morphs hold their own parameters, so setting the union's field alone would not
    // reach them.
    morphUnion->CopyParametersToAllItems();
    return true;
}

// --- Creating and deleting ---

void TVX_MorphManager::CreateNewMorph(const char* name)
{
    TVX_ObjectManager* objects = TVX_Objects();
    // With no object to act on, no union is made and no message appears.
    if (!objects || objects->GetObjectCountForAction(true) == 0) return;
    // A name passed in is used as it is, without a uniqueness check; only the default goes through
    // GetUniqueMorphName.
    std::string chosen;
    if (name)
        chosen = name;
    else
        GetUniqueMorphName("New Morph", chosen);
    TVX_TreeGroup* folder =
        TVX_UtilityManager::FindGroupWhichContainsID(MorphUnions.get(), MorphUnions->GetSelectedItemID());
    // A read-only folder (a character's own morphs) takes no new member; the
    // nearest folder above it that is not read-only does.
    while (folder && folder->IsReadOnly()) folder = folder->GetParent();
    // Reached when nothing selected gives a folder, or when the climb above ran out of parents;
    // the union then goes to the root.
    if (!folder) folder = MorphUnions.get();
    auto* morphUnion = new TVX_MorphUnion();
    morphUnion->SetName("%s", chosen.c_str());
    folder->AddItem(morphUnion);
    OS.PrintMessage(TVX_FormatText(kTextMorphCreated), chosen.c_str());
    SetCurrentMorphUnion(morphUnion);
    MorphUnions->SetCollapsed(false);
    // Highlights are cleared before the new union is selected; the other way round, its own
    // highlight would be lost too.
    if (TVX_WorkerManager* hub = TVX_Hub()) hub->ClearHighlightedItems(nullptr);
    MorphUnions->SelectItem(morphUnion->GetID(), false, false);
    KZMEvents_PushEvent(1007);
    KZMEvents_PushEvent(12022);
}

bool TVX_MorphManager::DeleteHighlightedMorphUnions()
{
    const int count = MorphUnions->GetSelectedCount(true, true);
    if (count == 0) return false;
    if (__withPrompts) {
        const bool yes = TVX_ConfirmDeleteItems(count);
        if (!yes) return false;
    }
    // Has to come before the walk below, so that unions inside a highlighted folder count as
    // highlighted and their mesh morphs are deleted with them.
    TVX_SelectionManager::SpreadFolderHighlights(MorphUnions.get());
    // A set, so an object is refreshed once however many of its morphs go: two unions with a morph
    // each on object 5 lead to one refresh.
    std::set<uint32_t> changedObjects;  // ascending ids: refreshed in that order
    for (TVX_Thingy* item : MorphUnions->GetPreOrderList(false, true, true).items) {
        auto* morphUnion = dynamic_cast<TVX_MorphUnion*>(item);
        if (!morphUnion) continue;
        // Collected first: counting the union drops the ids of deleted ones.
        std::vector<TVX_Morph*> morphs;
        for (int i = 0; i < morphUnion->GetItemCount(); ++i) morphs.push_back(morphUnion->GetItem(i));
        for (TVX_Morph* morph : morphs) {
            TVX_Mesh* mesh = OwnerMesh(morph);
            if (!mesh) continue;
            // The morph's share is taken out of the mesh's accumulated deformation while the morph
            // still exists; after DeleteThingy there would be nothing left to subtract.
            mesh->SubtractMorphFrom_AllDeformationsMinusCurrent(morph);
            if (TVX_Object* object = mesh->GetOwnerObject()) changedObjects.insert(object->GetID());
            TVX_UtilityManager::DeleteThingy(mesh->GetMorphTree(), morph);
        }
    }
    // Runs after all the morphs are gone, so each refresh sees the final state. The ids are
    // resolved again here instead of keeping object pointers.
    if (TVX_ObjectManager* objects = TVX_Objects())
        for (uint32_t id : changedObjects)
            objects->OnShapeChanged(GetThingyFromID<TVX_Object>(id), true, true, true);
    // The unions go last because the loop above reads their items to find the mesh morphs.
    MorphUnions->DeleteSelectedItems();
    KZMEvents_PushEvent(12022);
    return true;
}

bool TVX_MorphManager::DeleteHighlightedMorphs()
{
    TVX_ObjectManager* objects = TVX_Objects();
    TVX_Object* object = objects ? objects->GetObjectContainingCurrentSelection() : nullptr;
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh || !mesh->GetMorphTree()) {
        KZMEvents_PushEvent(12022);
        return true;
    }
    TVX_MorphTreeGroup* tree = mesh->GetMorphTree();
    // A highlighted root would mean deleting the main folder itself, so it is refused with a
    // warning before anything is counted.
    if (tree->MultiSelected()) {
        OS.WarningMessage("%s", Lang.GetText(kTextMorphsMainFolder));
        return false;
    }
    const int count = tree->GetSelectedCount(true, true);
    if (count == 0) return false;
    bool yes = true;
    if (count == 1) {
        if (TVX_Thingy* selected = GetThingyFromID<TVX_Thingy>(tree->GetSelectedItemID()))
            yes = OS.MessageYesNo("Are you sure that you would like delete the item '%s'", selected->GetName());
    } else {
        yes = OS.MessageYesNo("Are you sure you want to delete the %d selected items?", count);
    }
    if (!yes) return false;
    // Only the mesh's own morphs go here. The unions naming them stay in the union tree, and drop
    // the dead ids when their items are next counted.
    tree->DeleteSelectedItems();
    objects->OnShapeChanged(true, true, true);
    KZMEvents_PushEvent(1007);
    KZMEvents_PushEvent(12022);
    return true;
}

// --- Keeping unions and morphs in step ---

KZMList<TVX_MorphUnion*>* TVX_MorphManager::GetMorphUnionList()
{
    auto* list = new KZMList<TVX_MorphUnion*>;
    for (TVX_Thingy* item : MorphUnions->GetPreOrderList(false, true, false).items)
        if (auto* morphUnion = dynamic_cast<TVX_MorphUnion*>(item)) list->Append(morphUnion);
    return list;
}

KZMList<TVX_Morph*>* TVX_MorphManager::GetDuplicateMorphs(TVX_Morph* morph)
{
    // A null morph yields an empty list, not null, so callers can iterate and delete the result
    // without a test. Names are compared without regard to case: "Smile" and "smile" are
    // duplicates here, although CreateUnionsFromMissingMorphs treats them as two names.
    auto* list = new KZMList<TVX_Morph*>;
    if (!morph) return list;
    for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(0); !queue.IsEmpty(); queue++) {
        TVX_Mesh* mesh = queue.Front()->GetMesh();
        if (!mesh || !mesh->GetMorphTree()) continue;
        std::unique_ptr<KZMList<TVX_Morph*>> morphs(mesh->GetMorphList());
        for (TVX_Morph* other : morphs->items)
            if (other != morph && KZMstrcmpi(other->GetName(), morph->GetName()) == 0) list->Append(other);
    }
    return list;
}

KZMList<TVX_Morph*>* TVX_MorphManager::GetAllMorphs(bool onlyHighlighted, bool withDuplicates)
{
    // Keying by id also removes repeats. If morphs 12 and 5 share a name and both are highlighted,
    // each is found twice but listed once, as 5, 12.
    std::map<uint32_t, TVX_Morph*> byID;  // ascending id: creation order
    for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(0); !queue.IsEmpty(); queue++) {
        TVX_Mesh* mesh = queue.Front()->GetMesh();
        if (!mesh || !mesh->GetMorphTree()) continue;
        std::unique_ptr<KZMList<TVX_Morph*>> morphs(mesh->GetMorphList());
        for (TVX_Morph* morph : morphs->items) {
            if (onlyHighlighted && !morph->MultiSelected()) continue;
            byID[morph->GetID()] = morph;
            // Every morph's duplicates are morphs of these meshes: unless some
            // are left out, the walk takes them all anyway.
            if (!withDuplicates || !onlyHighlighted) continue;
            std::unique_ptr<KZMList<TVX_Morph*>> duplicates(GetDuplicateMorphs(morph));
            for (TVX_Morph* duplicate : duplicates->items) byID[duplicate->GetID()] = duplicate;
        }
    }
    auto* list = new KZMList<TVX_Morph*>;
    for (const auto& [id, morph] : byID) list->Append(morph);
    return list;
}

void TVX_MorphManager::CreateUnionsFromMissingMorphs()
{
    std::map<std::string, TVX_MorphUnion*> byName;  // exact names, as strcmp compares them
    std::unique_ptr<KZMList<TVX_MorphUnion*>> unions(GetMorphUnionList());
    for (TVX_MorphUnion* morphUnion : unions->items) {
        // Purging comes first, so a morph that was renamed leaves its old union and is matched by
        // its present name below.
        morphUnion->PurgeItemsOfDifferentName();
        // If two unions share a name, the later one in tree order takes the entry and receives the
        // morphs.
        byName[morphUnion->GetName()] = morphUnion;
    }
    std::unique_ptr<KZMList<TVX_Morph*>> morphs(GetAllMorphs(false, true));
    for (TVX_Morph* morph : morphs->items) {
        if (!OwnerMesh(morph)) continue;
        auto found = byName.find(morph->GetName());
        if (found != byName.end()) {
            // Also reached for morphs the union already holds, so this counts on AddItem accepting
            // a repeat.
            found->second->AddItem(morph);
            continue;
        }
        // The morphs arrive in ascending id, so the lowest id of a name shapes the union. With
        // "Smile" morphs 3, 8 and 9 and no union yet, 3 decides its folder and parameters, and 8
        // and 9 join it through `byName`.
        auto* morphUnion = new TVX_MorphUnion();
        morphUnion->AddItem(morph);
        morphUnion->SetName("%s", morph->GetName());
        byName[morph->GetName()] = morphUnion;
        TVX_MorphUnionGroup* folder = GetGroupFromPath(MorphUnions.get(), morph->GetGroupPath(), true);
        (folder ? static_cast<TVX_TreeGroup*>(folder) : MorphUnions.get())->AddItem(morphUnion);
        if (folder) MirrorReadOnlyFolders(OwnerMesh(morph), morph->GetGroupPath(), folder);
        morphUnion->CopyParametersFromMorph(morph);
    }
}

void TVX_MorphManager::CleanupMeshMorphGroupings()
{
    // The unions' group paths must be current before the loop, which reads them to choose each
    // morph's folder.
    TVX_UtilityManager::SetGroupPaths(MorphUnions.get());
    // The unions stay as they are below: found by name once, not per morph.
    const std::unordered_map<std::string, TVX_Thingy*> unionsByName = TVX_UtilityManager::ThingiesByName(MorphUnions.get());
    for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(0); !queue.IsEmpty(); queue++) {
        TVX_Mesh* mesh = queue.Front()->GetMesh();
        if (!mesh || !mesh->GetMorphTree()) continue;
        TVX_MorphTreeGroup* tree = mesh->GetMorphTree();
        // Taken before the tree is emptied: from then until AddItem below, this list is what still
        // leads to the morphs.
        std::unique_ptr<KZMList<TVX_Morph*>> morphs(mesh->GetMorphList());
        // The items are released first so that Empty, which deletes what the tree holds, removes
        // the old folders but not the morphs.
        tree->ClearAllItemsInTree();
        tree->Empty();
        auto* hidden = new TVX_MorphTreeGroup();
        hidden->SetName("%s", "Hidden Morphs");
        hidden->SetHidden(true);
        tree->LinkChild(hidden);
        for (TVX_Morph* morph : morphs->items) {
            // The hidden folder is the default; a morph leaves it only when its name leads to a
            // union. That is why morphs should be given their unions before this runs.
            TVX_TreeGroup* target = hidden;
            // The key must come from NameKey, as the map's keys do; a raw name could miss its
            // entry.
            const auto found = unionsByName.find(TVX_UtilityManager::NameKey(morph->GetName()));
            auto* morphUnion = found == unionsByName.end() ? nullptr : dynamic_cast<TVX_MorphUnion*>(found->second);
            if (morphUnion) {
                TVX_MorphTreeGroup* folder = GetGroupFromPath(tree, morphUnion->GetGroupPath(), true);
                // If no folder comes back for the union's path, the morph goes to the root of the
                // mesh's tree and stays visible.
                target = folder ? static_cast<TVX_TreeGroup*>(folder) : tree;
            }
            target->AddItem(morph);
        }
        // Refreshes the paths stored with the morphs, which CreateUnionsFromMissingMorphs reads
        // when it places a new union.
        TVX_UtilityManager::SetGroupPaths(tree);
    }
}
