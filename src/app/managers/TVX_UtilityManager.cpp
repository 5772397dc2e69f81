/*
 * Searches, sorts and edits the trees of groups and items that the managers show, and fills the
 * group and material trees from the scene's meshes. The recursive lookups loop over a group and
 * its following siblings and call themselves on the first child, so a call on a root covers the
 * whole tree and a call on null ends at once. UpdateSpecialSubFolders first empties a tree and
 * matches its sub-folders to the scene's objects, then lists the meshes' items in them. Selected
 * items are held as IDs and looked up again when used.
 */
#include "app/managers/TVX_UtilityManager.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/TVX_AppTexts.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MaterialManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/TVX_UniqueNames.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "mesh/TKZMPolyMesh.h"
#include "mesh/TVX_TreeGroup.h"
#include "app/managers/TVX_ObjectManager.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_Selection.h"

namespace {

constexpr int kTextGroups = 356;

// Builds `path` + the group's name + ':' for the group and its following
// siblings, storing it in each group, its items and (recursively) below.
void StorePaths(TVX_TreeGroup* group, const std::string& path)
{
    for (; group; group = group->GetNext()) {
        // A root "Groups" with a child "Arm" gives the paths "Groups:" and "Groups:Arm:". An item
        // gets the path of the group that holds it, without its own name.
        const std::string own = path + group->GetName() + ":";
        group->SetGroupPath(own.c_str());
        for (TVX_Thingy* item : group->Items().items)
            if (item) item->SetGroupPath(own.c_str());
        StorePaths(group->GetChild(), own);
    }
}

TVX_TreeGroup* FindByPath(TVX_TreeGroup* group, const std::string& path, const std::string& wanted)
{
    for (; group; group = group->GetNext()) {
        const std::string own = path + group->GetName() + ":";
        // Compared from the first colon on, so the root's name does not count: "Groups:Arm:"
        // becomes ":Arm:" and matches under a root with another name. The path built here ends in
        // a colon, so find cannot fail.
        const size_t colon = own.find(':');
        if (KZMstrcmpi(own.c_str() + colon, wanted.c_str()) == 0) return group;
        if (TVX_TreeGroup* found = FindByPath(group->GetChild(), own, wanted)) return found;
    }
    return nullptr;
}

// Clears the highlight of every item of `group`, its sub-groups and theirs.
void UnhighlightBelow(TVX_TreeGroup* group, bool includeGroup)
{
    if (includeGroup) group->SetMultiSelected(false);
    for (TVX_Thingy* item : group->Items().items)
        if (item) item->SetMultiSelected(false);
    for (TVX_TreeGroup* child = group->GetChild(); child; child = child->GetNext()) UnhighlightBelow(child, true);
}

// Opens the group and its ancestors up to the root, since one collapsed ancestor would still hide
// it. Null does nothing.
void Uncollapse(TVX_TreeGroup* group)
{
    for (; group; group = group->GetParent()) group->SetCollapsed(false);
}

// Looks at the direct children of the root and matches by the object ID stored in the folder, not
// by name, so renamed objects and objects with equal names still find their own folder.
TVX_TreeGroup* FindSubFolder(TVX_TopTreeGroup* tree, uint32_t objectID)
{
    for (TVX_TreeGroup* child = tree->GetChild(); child; child = child->GetNext())
        if (static_cast<uint32_t>(child->PropertyInt(TVX_GroupObjectIDProperty)) == objectID) return child;
    return nullptr;
}

void AddMeshItemsToSpecialSubGroups(TVX_TopTreeGroup* tree, bool groups)
{
    const auto objects = TVX_ObjectMeshes(0);
    for (const auto& [object, mesh] : objects) {
        // With fewer than two meshes the items go straight under the root. From two on they go to
        // the folder of their object, or to the root when it has none.
        TVX_TreeGroup* target = objects.size() >= 2 ? FindSubFolder(tree, object->GetID()) : nullptr;
        if (!target) target = tree;
        TVX_TreeGroup* list = groups ? static_cast<TVX_TreeGroup*>(mesh->groups.get())
                                     : static_cast<TVX_TreeGroup*>(mesh->materials.get());
        if (!list) continue;
        // Takes the items directly in the mesh's list; those in its sub-groups are not visited.
        // The tree and the mesh then point at the same items.
        for (TVX_Thingy* item : list->Items().items)
            if (item) target->AddItem(item);
    }
}

}  // namespace

void TVX_RebuildDisplayTrees()
{
    if (TVX_WorkerManager* hub = TVX_Hub())
        if (TVX_UtilityManager* utility = hub->UtilityManager()) utility->UpdateSpecialSubFolders();
}

TVX_UtilityManager::TVX_UtilityManager()
{
    SetName("%s", "TVX_UtilityManager");
    GroupTree = std::make_unique<TVX_TopTreeGroup>();
    GroupTree->SetName("%s", Lang.GetText(kTextGroups));
    GroupTree->SetPropertyBool("NO_RENAME", true);
}

TVX_UtilityManager::~TVX_UtilityManager()
{
    // The tree lists the meshes' groups; the meshes own them.
    GroupTree->ClearAllItemsInTree();
}

void TVX_UtilityManager::GetHighlightTrees(std::vector<TVX_TopTreeGroup*>& trees) { trees.push_back(GroupTree.get()); }

void TVX_UtilityManager::AddSelectedManagerItem(uint32_t id)
{
    // An ID that resolves to nothing now is dropped. The item may still be deleted later, so
    // whoever reads the list has to resolve the ID again. The cast keeps the bits, and casting
    // back to uint32_t gives the same ID.
    if (GetThingyFromID<TVX_Thingy>(id)) SelectedManagerItems.push_back(static_cast<int32_t>(id));
}

void TVX_UtilityManager::AddSelectedManagerItem(TVX_Thingy* item)
{
    if (item) SelectedManagerItems.push_back(static_cast<int32_t>(item->GetID()));
}

// Depth first: a group's own first item, then its children, then its next sibling. A hidden group
// is skipped with everything below it. A group whose first entry is null counts as having no
// items, and the search goes on in its children.
TVX_Thingy* TVX_UtilityManager::GetFirstThingy(TVX_TreeGroup* group)
{
    for (; group; group = group->GetNext()) {
        if (group->IsHidden()) continue;
        if (!group->Items().IsEmpty() && group->Items()[0]) return group->Items()[0];
        if (TVX_Thingy* found = GetFirstThingy(group->GetChild())) return found;
    }
    return nullptr;
}

// Matches items, not groups. Of several items with the same name the first in tree order is
// returned: a group's items before those of its children.
TVX_Thingy* TVX_UtilityManager::FindThingyFromName(TVX_TreeGroup* group, const char* name)
{
    if (!name) return nullptr;
    for (; group; group = group->GetNext()) {
        for (TVX_Thingy* item : group->Items().items)
            if (item && KZMstrcmpi(item->GetName(), name) == 0) return item;
        if (TVX_Thingy* found = FindThingyFromName(group->GetChild(), name)) return found;
    }
    return nullptr;
}

namespace {

void IndexNames(TVX_TreeGroup* group, std::unordered_map<std::string, TVX_Thingy*>& byName)
{
    for (; group; group = group->GetNext()) {
        // emplace keeps an entry that is already there, so of equal names the first in tree order
        // wins, the same item that FindThingyFromName would return.
        for (TVX_Thingy* item : group->Items().items)
            if (item) byName.emplace(TVX_UtilityManager::NameKey(item->GetName()), item);
        IndexNames(group->GetChild(), byName);
    }
}

}  // namespace

std::string TVX_UtilityManager::NameKey(const char* name)
{
    std::string key(name ? name : "");
    // The cast to unsigned char keeps bytes above 127 from reaching KZM_tolower as negative
    // numbers where char is signed.
    for (char& c : key) c = static_cast<char>(KZM_tolower(static_cast<unsigned char>(c)));
    return key;
}

// Saves a tree walk for each name when many are looked up. Look up with NameKey(name), since a
// name with capitals would miss its key. The map holds bare pointers from the time of the call and
// must not outlive changes to the tree.
std::unordered_map<std::string, TVX_Thingy*> TVX_UtilityManager::ThingiesByName(TVX_TreeGroup* group)
{
    std::unordered_map<std::string, TVX_Thingy*> byName;
    IndexNames(group, byName);
    return byName;
}

// An ID that belongs to a group returns that group itself, not its parent.
// CreateNewFolderInManager relies on this to put a folder inside a selected group, and
// DeleteThingy has to rule the case out.
TVX_TreeGroup* TVX_UtilityManager::FindGroupWhichContainsID(TVX_TreeGroup* group, uint32_t id)
{
    for (; group; group = group->GetNext()) {
        if (group->GetID() == id) return group;
        for (TVX_Thingy* item : group->Items().items)
            if (item && item->GetID() == id) return group;
        if (TVX_TreeGroup* found = FindGroupWhichContainsID(group->GetChild(), id)) return found;
    }
    return nullptr;
}

// The stored paths are not updated when a group is renamed or moved; call this again afterwards.
void TVX_UtilityManager::SetGroupPaths(TVX_TreeGroup* group) { StorePaths(group, ""); }

TVX_TreeGroup* TVX_UtilityManager::GetGroupFromPath(TVX_TreeGroup* group, const char* path)
{
    if (!path) return nullptr;
    // The text before the first colon is dropped, and a path without a colon gives null. "Groups:"
    // leaves ":", which matches the first group passed in.
    const char* colon = std::strchr(path, ':');
    if (!colon) return nullptr;
    return FindByPath(group, "", colon);
}

// Returns false once the item is found and its groups are opened, true when it is not there. The
// false passes up through the recursion and stops the search at each level.
bool TVX_UtilityManager::UncollapseAllParentGroups(TVX_TreeGroup* group, TVX_Thingy* item)
{
    for (; group; group = group->GetNext()) {
        if (static_cast<TVX_Thingy*>(group) == item || group->Items().Contains(item)) {
            Uncollapse(group);
            return false;
        }
        if (!UncollapseAllParentGroups(group->GetChild(), item)) return false;
    }
    return true;
}

void TVX_UtilityManager::UnMultiSelectAnyItemInCollapsedGroup(TVX_TreeGroup* group)
{
    for (; group; group = group->GetNext()) {
        // Everything below a collapsed group is out of sight, open sub-groups included, so it
        // loses its highlight. The collapsed group still has its own row and keeps its highlight.
        // For an open group only the sub-groups need checking.
        if (group->Collapsed())
            UnhighlightBelow(group, false);
        else
            UnMultiSelectAnyItemInCollapsedGroup(group->GetChild());
    }
}

void TVX_UtilityManager::SortTreeGroupsByNames(TVX_TreeGroup* group, bool sortGroups, bool sortItems)
{
    // The groups passed in keep their own order; sorting starts with their children and items.
    for (; group; group = group->GetNext()) {
        if (sortGroups) {
            // Bubble passes that move a child in front of a greater one:
            // equal names keep their order.
            bool moved = true;
            while (moved) {
                moved = false;
                // After a move `child` stays the same and meets its new neighbour, so a great name
                // travels on within one pass. C, A, B becomes A, C, B and then A, B, C; a second
                // pass moves nothing and ends the loop.
                for (TVX_TreeGroup* child = group->GetChild(); child && child->GetNext();) {
                    TVX_TreeGroup* later = child->GetNext();
                    if (KZMstrcmpi(child->GetName(), later->GetName()) > 0) {
                        later->Unlink();
                        child->LinkPrev(later);
                        moved = true;
                    } else {
                        child = later;
                    }
                }
            }
        }
        if (sortItems) {
            auto& items = group->Items().items;
            // Null entries compare as empty names and so go to the front. Unlike the groups above,
            // items with equal names may change places, since std::sort is not stable.
            std::sort(items.begin(), items.end(), [](TVX_Thingy* a, TVX_Thingy* b) {
                return KZMstrcmpi(a ? a->GetName() : "", b ? b->GetName() : "") < 0;
            });
        }
        SortTreeGroupsByNames(group->GetChild(), sortGroups, sortItems);
    }
}

TVX_TreeGroup* TVX_UtilityManager::CreateNewFolderInManager(TVX_TopTreeGroup* tree)
{
    if (!tree) return nullptr;
    TVX_TreeGroup* target = tree;
    // With exactly one selected item that still exists, the folder goes into the group that holds
    // it, or into the item itself if it is a group. With none, several or a deleted one it goes
    // under the root.
    if (SelectedManagerItems.size() == 1) {
        const auto id = static_cast<uint32_t>(SelectedManagerItems.front());
        if (GetThingyFromID<TVX_Thingy>(id))
            if (TVX_TreeGroup* found = FindGroupWhichContainsID(tree, id)) target = found;
    }
    // Must come before the new folder is highlighted, or its highlight would be cleared too.
    if (TVX_WorkerManager* hub = TVX_Hub()) hub->ClearHighlightedItems(nullptr);
    auto* folder = new TVX_TreeGroup;
    folder->SetName("%s", Lang.GetText(kTVX_TextNewFolder));
    target->LinkChild(folder);
    folder->SetMultiSelected(true);
    Uncollapse(target);
    return folder;
}

void TVX_UtilityManager::DeleteThingy(TVX_TreeGroup* tree, TVX_Thingy* item)
{
    if (!tree || !item) return;
    TVX_TreeGroup* owner = FindGroupWhichContainsID(tree, item->GetID());
    // Groups are turned away here, because the search returns a group for its own ID;
    // DeleteItemOrGroupFromTree deletes those itself.
    if (!owner || static_cast<TVX_Thingy*>(owner) == item) return;
    owner->Items().Remove(item);
    delete item;
}

// Takes the item out of the lists without deleting it, unlike DeleteThingy.
void TVX_UtilityManager::RemoveThingyFromTree(TVX_TreeGroup* tree, TVX_Thingy* item)
{
    if (!tree || !item) return;
    // Every entry, in every group of the tree.
    std::vector<TVX_TreeGroup*> stack = {tree};
    while (!stack.empty()) {
        TVX_TreeGroup* group = stack.back();
        stack.pop_back();
        while (group->Items().Remove(item)) {
        }
        for (TVX_TreeGroup* child = group->GetChild(); child; child = child->GetNext()) stack.push_back(child);
    }
}

TVX_Thingy* TVX_UtilityManager::GetThingyFromDisplayListIndex(TVX_TreeGroup* group, int row)
{
    for (; group; group = group->GetNext()) {
        if (group->GetDisplayListIndex() == row) return group;
        // The items of a collapsed group are not shown, so a row number still stored in one must
        // not match.
        if (!group->Collapsed())
            for (TVX_Thingy* item : group->Items().items)
                if (item && item->GetDisplayListIndex() == row) return item;
        if (TVX_Thingy* found = GetThingyFromDisplayListIndex(group->GetChild(), row)) return found;
    }
    return nullptr;
}

// Same walk as GetThingyFromDisplayListIndex, but the row of an item gives the group that holds
// it.
TVX_TreeGroup* TVX_UtilityManager::GetGroupNodeFromDisplayListIndex(TVX_TreeGroup* group, int row)
{
    for (; group; group = group->GetNext()) {
        if (group->GetDisplayListIndex() == row) return group;
        if (!group->Collapsed())
            for (TVX_Thingy* item : group->Items().items)
                if (item && item->GetDisplayListIndex() == row) return group;
        if (TVX_TreeGroup* found = GetGroupNodeFromDisplayListIndex(group->GetChild(), row)) return found;
    }
    return nullptr;
}

void TVX_UtilityManager::DeleteItemOrGroupFromTree(TVX_TreeGroup* tree, int row)
{
    TVX_Thingy* shown = GetThingyFromDisplayListIndex(tree, row);
    if (!shown) return;
    // Groups and items share the row numbers, so the type decides: a group is unlinked and deleted
    // here, an item goes through DeleteThingy, which also takes it out of its group's list.
    if (auto* group = dynamic_cast<TVX_TreeGroup*>(shown)) {
        if (!group->GetParent()) return;  // the root stays
        group->Unlink();
        delete group;
        return;
    }
    DeleteThingy(tree, shown);
}

void TVX_UtilityManager::EnforceMorphAndSelectionSizes(TVX_Mesh* mesh)
{
    if (!mesh || !mesh->GetMorphTree() || !mesh->GetSelectionTree()) return;
    std::unique_ptr<KZMList<TVX_Morph*>> morphs(mesh->GetMorphList());
    for (TVX_Morph* morph : morphs->items) {
        // Morphs that already fit are left alone. When a mesh has gone from 8 to 10 vertices, a
        // morph of 8 is set to 10, between the Begin and End calls that must stay paired.
        if (morph->GetVCount() == mesh->GetVertexCount()) continue;
        mesh->BeginUsingMorph(morph);
        morph->SetVCount(mesh->GetVertexCount());
        mesh->EndUsingMorph(morph);
    }
    std::unique_ptr<KZMList<TVX_Selection*>> selections(mesh->GetSelectionList());
    for (TVX_Selection* selection : selections->items) {
        const eSelectionType type = selection->GetSelectionType();
        // -1 marks a selection that is neither of vertices nor of polygons and is left as it is.
        // Zero is a real count: on an empty mesh the selection is resized to 0.
        int count = -1;
        if (type == eSelectionType_Vertices) count = mesh->GetVertexCount();
        if (type == eSelectionType_Polygons) count = mesh->GetPolygonCount();
        if (count < 0 || selection->GetVCount() == count) continue;
        mesh->BeginUsingSelection(selection);
        selection->SetVCount(count);
        mesh->EndUsingSelection(selection);
    }
}

void TVX_UtilityManager::EnforceMorphAndSelectionSizes()
{
    for (const auto& [object, mesh] : TVX_ObjectMeshes(0)) EnforceMorphAndSelectionSizes(mesh);
}

void TVX_UtilityManager::UpdateObjectSubfoldersForSpecialGroup(TVX_TopTreeGroup* tree)
{
    if (!tree) return;
    // Emptied before any folder is deleted, because the listed items belong to the meshes. It also
    // keeps the refill that follows from listing them twice.
    tree->ClearAllItemsInTree();
    const auto objects = TVX_ObjectMeshes(0);
    std::vector<TVX_Thingy*> all;
    if (TVX_ObjectManager* scene = TVX_Objects())
        for (TVX_Queue<TVX_Object*> queue = scene->GetObjectQueue(0); !queue.IsEmpty(); queue++)
            all.push_back(queue.Front());
    // No folders are needed for a single object. The loop ends because deleting a child also takes
    // it out of the tree.
    if (all.size() <= 1) {
        while (TVX_TreeGroup* child = tree->GetChild()) delete child;
        return;
    }
    // An existing folder is kept and given the object's present name, so its place and state in
    // the tree survive the update. Only objects without a folder get a new one.
    for (TVX_Thingy* object : all) {
        if (TVX_TreeGroup* folder = FindSubFolder(tree, object->GetID())) {
            folder->SetName("%s", object->GetName());
            continue;
        }
        auto* folder = new TVX_TreeGroup;
        folder->SetPropertyBool("NO_RENAME", true);
        tree->LinkChild(folder);
        folder->SetName("%s", object->GetName());
        // The key for FindSubFolder; without it the next update would not recognise the folder and
        // would add another.
        folder->SetPropertyInt(TVX_GroupObjectIDProperty, static_cast<int32_t>(object->GetID()));
    }
    for (TVX_TreeGroup* child = tree->GetChild(); child;) {
        // Read before the child may be deleted. Folders whose object is no longer in the scene go
        // here.
        TVX_TreeGroup* next = child->GetNext();
        const auto id = static_cast<uint32_t>(child->PropertyInt(TVX_GroupObjectIDProperty));
        if (std::find_if(all.begin(), all.end(), [id](TVX_Thingy* o) { return o->GetID() == id; }) == all.end())
            delete child;
        child = next;
    }
}

void TVX_UtilityManager::AddMaterialsToSpecialSubGroups(TVX_TopTreeGroup* tree)
{
    if (tree) AddMeshItemsToSpecialSubGroups(tree, false);
}

void TVX_UtilityManager::AddGroupsToSpecialSubGroups(TVX_TopTreeGroup* tree)
{
    if (tree) AddMeshItemsToSpecialSubGroups(tree, true);
}

void TVX_UtilityManager::UpdateSpecialSubFolders()
{
    if (TVX_WorkerManager* hub = TVX_Hub())
        if (TVX_MaterialManager* materials = hub->MaterialManager()) {
            UpdateObjectSubfoldersForSpecialGroup(materials->GetMaterialTree());
            AddMaterialsToSpecialSubGroups(materials->GetMaterialTree());
        }
    UpdateObjectSubfoldersForSpecialGroup(GroupTree.get());
    AddGroupsToSpecialSubGroups(GroupTree.get());
}

std::string TVX_UtilityManager::GetUniqueName(TVX_TreeGroup* tree, const char* name)
{
    std::vector<std::string> candidates;
    if (tree)
        for (TVX_Thingy* item : tree->GetPreOrderList(false, true, false).items)
            if (item) candidates.push_back(item->GetName());
    return TVX_NumberedName(name, candidates);
}

void TVX_UtilityManager::SetupMainUndoMessage(const char* text)
{
    if (TVX_WorkerManager* hub = TVX_Hub())
        if (TVX_UndoManager* undo = hub->UndoManager()) undo->SetupCurrentUndo(nullptr, TVX_Undo_Header, 0, text, false);
}

void TVX_UtilityManager::PrintDescriptionForAction(const char* action, bool onlyHighlighted, bool onlyCurrent,
                                                   bool onlyWithSelectedVertices)
{
    TVX_ObjectManager* scene = TVX_Objects();
    int count = 0;
    TVX_Thingy* first = nullptr;
    if (scene) {
        TVX_Object* current = scene->GetCurrentObject();
        for (TVX_Queue<TVX_Object*> queue = scene->GetObjectQueue(0); !queue.IsEmpty(); queue++) {
            TVX_Object* object = queue.Front();
            TVX_Mesh* mesh = object->GetMesh();
            // The flags add up: an object must pass each one that is set, and with none set every
            // object counts. An object without a mesh counts as having no selected vertices.
            if (onlyHighlighted && !object->MultiSelected()) continue;
            if (onlyCurrent && object != current) continue;
            if (onlyWithSelectedVertices && (!mesh || mesh->GetSelectedVertexCount() == 0)) continue;
            if (!first) first = object;
            ++count;
        }
    }
    const char* text = action ? action : "";
    if (count >= 2)
        OS.PrintMessage(TVX_FormatText(1222), text, count);
    else if (count == 1)
        OS.PrintMessage(TVX_FormatText(1223), text, first->GetName());
    else
        OS.PrintMessage("%s", Lang.GetText(1224));
}

bool TVX_UtilityManager::CheckForAllCurrentOrMultiSelectedObjects(bool& useHighlighted, bool& useCurrent,
                                                                  const char* question, bool warnOnly,
                                                                  const char* warning)
{
    // On a true return at most one flag is set, and neither set means all objects. A false return
    // means the action should not go ahead.
    useHighlighted = useCurrent = false;
    TVX_ObjectManager* scene = TVX_Objects();
    int total = 0, highlighted = 0;
    if (scene)
        for (TVX_Queue<TVX_Object*> queue = scene->GetObjectQueue(0); !queue.IsEmpty(); queue++) {
            ++total;
            if (queue.Front()->MultiSelected()) ++highlighted;
        }
    if (total == 0) return false;
    if (total == 1) {
        useCurrent = true;
        return true;
    }
    // One highlighted object is enough to settle it without a question.
    if (highlighted > 0) {
        useHighlighted = true;
        return true;
    }
    if (warnOnly) {
        if (warning) OS.WarningMessageNoRepeat("%s", warning);
        return false;
    }
    // The question takes the object count; it is a language text, checked
    // before it is used as a format.
    bool yes = false;
    if (question && VerifyPrintfString(question, "%d")) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        yes = OS.MessageYesNo(question, total);
#pragma GCC diagnostic pop
    } else {
        // A text that fails the check is printed as an argument, so its percent signs are shown
        // and not read as formats.
        yes = OS.MessageYesNo("%s", question ? question : "");
    }
    // No does not cancel: with 5 objects and no highlight, Yes leaves both flags false for all 5,
    // while No narrows the action to the current object. Both return true.
    if (!yes) useCurrent = true;
    return true;
}

std::string TVX_UtilityManager::GetChannelHint(const char* channelName)
{
    struct Hint {
        const char* name;
        int text;
    };
    static constexpr Hint kHints[] = {{"Color", 588},        {"Bump", 590},    {"Transparency", 594},
                                      {"Displacement", 604}, {"Ambient", 602}, {"Specular", 596}};
    const char* name = channelName ? channelName : "";
    for (const Hint& hint : kHints)
        if (KZMstrcmpi(hint.name, name) == 0) return Lang.GetText(hint.text);
    // A channel not in the table gets its own name, a line break and a general text. A null name
    // gives an empty first line.
    return std::string(name) + "\n" + Lang.GetText(597);
}
