/*
 * Handles object commands 4001 to 4007, group commands 10001 to 10005 and material commands 9001
 * to 9007, with one callback for each set. Groups and materials share a path: NewNamedItem opens
 * the rename window on a placeholder, the next command number creates the item from the typed
 * text, and RenameHighlighted edits an existing one in place. The switches 4005 to 4007 look up
 * the object by the event's owner ID, pass a flag to ProcessLiveBoolEvent and refresh only when
 * the event sets a value.
 */
#include <string>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MaterialManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/TVX_UniqueNames.h"
#include "app/managers/TVX_UtilityManager.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_EventHandlers.h"
#include "commands/TVX_LiveSettings.h"
#include "core/KZMEvent.h"
#include "core/TKZMThingy.h"
#include "core/TOS.h"
#include "core/TVX_Thingy.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TVX_TreeGroup.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/brushstate/TVX_SymmetryManager.h"

namespace objects {

// The rename window edits these names before a group or material exists.
TVX_Thingy& GroupPlaceholder()
{
    static TVX_Thingy placeholder;
    return placeholder;
}

TVX_Thingy& MaterialPlaceholder()
{
    static TVX_Thingy placeholder;
    return placeholder;
}

void AllViewportsChanged()
{
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport)) viewports->OnAllViewportsChanged();
}

void Rename(TVX_Thingy* item, int ok, TVX_NameCheck check, const std::string& title = "")
{
    TVX_FrontEnd().ExecuteRename(item, ok, 0, check, title, "");
}

// Null if the owner ID does not lead to an object; the switches 4005 to 4007 then return false.
TVX_Object* OwnerObject(KZMEvent* event) { return GetThingyFromID<TVX_Object>(event->GetOwnerID()); }

// 4001: a new folder in the object tree, named through the rename window;
// cancelling it deletes the folder again.
bool NewObjectFolder()
{
    TVX_ObjectManager* objects = TVX_Objects();
    TVX_TopTreeGroup* tree = objects ? objects->GetObjectTree() : nullptr;
    if (!tree) return true;
    // The lookup asks for a folder. With an object or nothing selected it gives null, and the new
    // folder goes under the root.
    auto* parent = GetThingyFromID<TVX_TreeGroup>(tree->GetSelectedItemID());
    if (!parent) parent = tree;
    auto* folder = new TVX_TreeGroup();
    folder->SetName("%s", "New Folder");
    // The folder joins the tree before it is named, unlike groups and materials, which is why a
    // cancelled rename has something to delete.
    parent->LinkChild(folder);
    auto* rename = new KZMEvent(1023);
    rename->SetOwner(folder);
    // The command for an accepted name, a plain refresh; the next slot holds 1010, the command for
    // a cancel.
    rename->intParams[0] = 12022;
    rename->intParams[1] = 1010;
    rename->AssignStringParameter("Create Object Folder...", 0);
    KZMEvents_PushEvent(rename);
    // Opens the new folder and every folder above it up to the root, as one collapsed parent would
    // hide it.
    for (TVX_TreeGroup* group = folder; group; group = group->GetParent()) group->SetCollapsed(false);
    KZMEvents_PushEvent(1007);
    KZMEvents_PushEvent(12022);
    return true;
}

bool RenameObject()
{
    TVX_ObjectManager* objects = TVX_Objects();
    if (!objects) return true;
    TVX_TopTreeGroup* tree = objects->GetObjectTree();
    // The tree selection wins over the current object, which is used only when the tree has no
    // selected item.
    auto* item = tree ? GetThingyFromID<TVX_Thingy>(tree->GetSelectedItemID()) : nullptr;
    if (!item) item = objects->GetCurrentObject();
    if (!item) return true;
    if (item == tree) {
        OS.WarningMessage("The main folder cannot be renamed.");
        return false;
    }
    Rename(item, 12022, nullptr);
    return true;
}

// 4003: the next object of the current one's folder (previous with Shift).
bool NextObject()
{
    TVX_ObjectManager* objects = TVX_Objects();
    TVX_Object* current = objects ? objects->GetCurrentObject() : nullptr;
    TVX_TreeGroup* group = current ? TVX_Mesh::GetGroupFromThingy(objects->GetObjectTree(), current) : nullptr;
    if (!group) {
        KZMEvents_PushEvent(12016);
        return true;
    }
    KZMList<TVX_Thingy*>& items = group->Items();
    // Stays -1 if the current object is not found in the list, so a forward step then starts at
    // item 0.
    int d = -1;
    for (int i = 0; i < items.Count(); ++i)
        if (items[i] == current) d = i;
    // The step wraps at both ends. With three items, going on from index 2 gives 3 and becomes 0;
    // going back from index 0 gives -1 and becomes 2.
    int target = OS.IsShiftHeld() ? d - 1 : d + 1;
    const int n = items.Count();
    if (target >= n) {
        if (n == 0) {
            KZMEvents_PushEvent(12016);
            return true;
        }
        target = 0;
    }
    if (target < 0) target = n - 1;
    // The cast gives null for an entry that is not an object, and then nothing is switched. A
    // folder with one object leads back to the current one, which is skipped too.
    auto* next = dynamic_cast<TVX_Object*>(items[target]);
    if (next && next != current) {
        OS.PrintMessage("Switching to the object \"%s\"", next->GetName());
        objects->SetCurrentObject(next);
    }
    KZMEvents_PushEvent(12016);
    return true;
}

// 10001 and 9001: the first step of a new group or material.
bool NewNamedItem(TVX_Thingy& placeholder, void (*unique)(const char*, std::string&), const char* base, int ok,
                  TVX_NameCheck check, const char* title, const char* warning)
{
    // Checked before the window opens: the new item takes the selected polygons, as the warning
    // texts say, so an empty selection ends here with false.
    TVX_ObjectManager* objects = TVX_Objects();
    if (!objects || objects->GetObjectQueue(1).IsEmpty()) {
        OS.WarningMessageNoRepeat("%s", warning);
        return false;
    }
    std::string name;
    unique(base, name);
    placeholder.SetName("%s", name.c_str());
    Rename(&placeholder, ok, check, title);
    return true;
}

// 10005 and 9005: the first highlighted group or material in tree order.
template <class Item>
bool RenameHighlighted(bool groups, TVX_NameCheck check, const char* warning)
{
    TVX_ObjectManager* objects = TVX_Objects();
    if (objects) {
        // Stops at the first match, so with several items highlighted, even on different objects,
        // only one is renamed.
        for (auto queue = objects->GetObjectQueue(0); !queue.IsEmpty(); queue++) {
            TVX_Mesh* mesh = queue.Front()->GetMesh();
            if (!mesh) continue;
            TVX_TreeGroup* list = groups ? static_cast<TVX_TreeGroup*>(mesh->groups.get())
                                         : static_cast<TVX_TreeGroup*>(mesh->materials.get());
            if (!list) continue;
            for (TVX_Thingy* item : list->Items().items) {
                if (!dynamic_cast<Item*>(item) || !item->MultiSelected()) continue;
                Rename(item, 12022, check);
                return true;
            }
        }
    }
    // Reached when nothing matched, also without an object manager. The warning replaces the
    // rename, but the command still counts as handled.
    OS.WarningMessageNoRepeat("%s", warning);
    KZMEvents_PushEvent(1007);
    return true;
}

}  // namespace objects

bool TVX_Events_ObjectCB(KZMEvent* event)
{
    using namespace objects;
    // True only for a write. Other accesses to the flag go through the same cases but must not set
    // off a refresh.
    const bool set = event->liveAccess == TVX_LiveSet;
    switch (event->GetCommand()) {
    case 4001: return NewObjectFolder();
    case 4002: return RenameObject();
    case 4003: return NextObject();
    case 4004:
        if (TVX_ObjectManager* objects = TVX_Objects()) objects->DeleteHighlightedObjectsWithPrompts();
        return true;
    case 4005: {
        TVX_Object* object = OwnerObject(event);
        if (!object) return false;
        ProcessLiveBoolEvent(event, object->RenderDoubleSided, 0);
        if (set) AllViewportsChanged();
        return true;
    }
    case 4006: {
        TVX_Object* object = OwnerObject(event);
        if (!object || !object->GetMesh()) return false;
        ProcessLiveBoolEvent(event, object->SymmetryEnabled, 0);
        if (set) {
            if (TVX_SymmetryManager* symmetry = TVX_Hub() ? TVX_Hub()->SymmetryManager() : nullptr) {
                // Runs only on a write, after ProcessLiveBoolEvent has dealt with the flag. The
                // general call comes before the one for this mesh.
                symmetry->OnSymmetrySettingsChanged(false);
                symmetry->OnSymmetrySettingsChanged(object->GetMesh(), true);
            }
            // Queued, not run at once. 12015 updates the tool node and action panel, 12022 the
            // whole interface.
            for (int command : {7033, 12015, 12022}) KZMEvents_PushEvent(command);
        }
        return true;
    }
    case 4007: {
        TVX_Object* object = OwnerObject(event);
        // The flag lives on the mesh, so an object without one returns false; 4005 needs only the
        // object.
        if (!object || !object->GetMesh()) return false;
        ProcessLiveBoolEvent(event, object->GetMesh()->ForceColorTextureDisplay, 0);
        if (set) AllViewportsChanged();
        return true;
    }
    default: return false;
    }
}

bool TVX_Events_GroupCB(KZMEvent* event)
{
    using namespace objects;
    TVX_UtilityManager* utility = TVX_Hub() ? TVX_Hub()->UtilityManager() : nullptr;
    switch (event->GetCommand()) {
    case 10001:
        return NewNamedItem(GroupPlaceholder(), GetUniqueGroupNameInSelectedObject, "New Group", 10002,
                            IsGroupNameUniqueInSelectedObject, "Create New Group...",
                            "Please select at least one polygon to assign to the newly created group.");
    case 10002:
        // The text comes from the rename window that 10001 opened, so this command belongs after
        // that one.
        if (utility) utility->CreateNewGroup(TVX_FrontEnd().RenameText().c_str());
        return true;
    case 10003:
        if (utility) utility->AssignGroupToSelection();
        return true;
    case 10004:
        if (utility) utility->DeleteGroups();
        return true;
    case 10005:
        // true picks the mesh's group list. The Item type has to agree with it, or the casts would
        // match nothing.
        return RenameHighlighted<TKZMGroup2>(true, IsGroupNameUniqueInObjectsWithHighlightedGroups,
                                             "Please highlight one group in the manager.");
    default: return false;
    }
}

bool TVX_Events_MaterialCB(KZMEvent* event)
{
    using namespace objects;
    TVX_MaterialManager* materials = TVX_Hub() ? TVX_Hub()->MaterialManager() : nullptr;
    switch (event->GetCommand()) {
    case 9001:
        return NewNamedItem(MaterialPlaceholder(), GetUniqueMaterialNameInSelectedObject, "New Material", 9002,
                            IsMaterialNameUniqueInSelectedObject, "Create New Material...",
                            "Please select at least one polygon to assign to the newly created material.");
    case 9002:
        if (materials) materials->CreateNewMaterial(TVX_FrontEnd().RenameText().c_str());
        return true;
    case 9003:
        if (materials) materials->AssignMaterialToSelection();
        return true;
    case 9004:
        if (materials) materials->DeleteMaterials();
        return true;
    case 9005:
        return RenameHighlighted<TKZMMaterial>(false, IsMaterialNameUniqueInObjectsWithHighlightedMaterials,
                                               "Please highlight one material in the manager.");
    case 9006:
        if (materials) materials->CopyMaterial();
        return true;
    case 9007:
        if (materials) materials->PasteMaterial();
        return true;
    default: return false;
    }
}
