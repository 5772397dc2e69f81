/*
 * Carries out the clicks on the manager tree's rows. A callback turns the ids in its KZMEvent into
 * live items, then has the hub clear the other trees and lets the item's own tree do the
 * highlighting through SelectItem with the held Shift and Alt. Highlight flags read before and
 * after that call usually decide whether a refresh (12022) is queued. Double clicks run the click
 * first and then queue a command; right clicks settle the highlights first, then rebuild a submenu
 * and pop it up. No state is kept here between calls: it lives in the managers, the trees and the
 * items.
 */
#include "legacy/TVX_ManagerTreeActions.h"

#include "app/TVX_Hub.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "core/KZMEvent.h"
#include "core/TKZMThingy.h"
#include "core/TOS.h"
#include "legacy/TVX_LegacyFrontEnd.h"
#include "legacy/TVX_MainMenus.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TVX_TreeGroup.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_Selection.h"
#include "scene/TVX_SelectionUnion.h"

namespace tree_actions {

TVX_WorkerManager* Hub() { return TVX_Hub(); }

// Null without a hub or object manager, and the users here allow for that: HighlightClick refuses
// a null tree, OtherHighlighted returns an empty list for it, and SelectTreeGroupWithMultiSelectCB
// then clears nothing.
TVX_TopTreeGroup* ObjectTree()
{
    return Hub() && Hub()->ObjectManager() ? Hub()->ObjectManager()->GetObjectTree() : nullptr;
}
TVX_TopTreeGroup* SelectionTree()
{
    return Hub() && Hub()->SelectionManager() ? Hub()->SelectionManager()->GetSelectionPresets() : nullptr;
}
TVX_TopTreeGroup* MorphTree() { return Hub() && Hub()->MorphManager() ? Hub()->MorphManager()->GetMorphUnions() : nullptr; }

// The highlight click on `tree`: other trees cleared, SelectItem with the
// held modifiers, and a refresh when the tree's profile changed.
bool HighlightClick(TVX_TopTreeGroup* tree, uint32_t id)
{
    if (!tree) return false;
    // Has to be read before SelectItem runs, or there is nothing to compare with. Flags going from
    // {0,1,0} to {0,0,1} queue a refresh even though the number of highlights is the same; a click
    // that leaves {0,1,0} as it was queues none.
    const std::vector<int> before = GetHighlightProfileFromGroup(tree);
    // The clicked tree is passed as the exception because its present highlights are what a Shift
    // range or an Alt toggle builds on.
    if (Hub()) Hub()->ClearHighlightedItems(tree);
    tree->SelectItem(id, OS.IsShiftHeld(), OS.IsAltHeld());
    if (GetHighlightProfileFromGroup(tree) != before) KZMEvents_PushEvent(12022);
    // True means that the click was handled, not that a highlight changed.
    return true;
}

TVX_ObjectManager* Objects() { return Hub() ? Hub()->ObjectManager() : nullptr; }

void AllViewportsChanged()
{
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport)) viewports->OnAllViewportsChanged();
}

// Records the object's id with the manager, not the pointer. The object is dereferenced unchecked,
// so callers resolve it first.
void HoldsCurrentSelection(TVX_Object* object)
{
    if (TVX_ObjectManager* objects = Objects()) objects->SetObjectContainingCurrentSelectionID(object->GetID());
}

// SelectItem with the held modifiers; true when the tree's highlights changed.
bool SelectWithModifiers(TVX_TopTreeGroup* tree, uint32_t id)
{
    const std::vector<int> before = GetHighlightProfileFromGroup(tree);
    tree->SelectItem(id, OS.IsShiftHeld(), OS.IsAltHeld());
    return GetHighlightProfileFromGroup(tree) != before;
}

// The highlighted entries of type T in `tree` other than `except`.
template <class T>
std::vector<T*> OtherHighlighted(TVX_TreeGroup* tree, TVX_Thingy* except)
{
    std::vector<T*> others;
    if (!tree) return others;
    for (TVX_Queue<T*> queue = tree->GetItemQueue<T*>(1); !queue.IsEmpty(); queue++)
        if (queue.Front() != except) others.push_back(queue.Front());
    return others;
}

// The other highlighted items that share a read-only change with `item`:
// objects of the object tree, or morphs or selections of the item's mesh.
std::vector<TVX_Thingy*> ReadOnlyCompanions(TVX_Thingy* item)
{
    std::vector<TVX_Thingy*> others;
    // A vector of T* does not convert to a vector of TVX_Thingy*, but each pointer in it does, so
    // the list is copied over element by element.
    const auto take = [&others](auto list) { others.assign(list.begin(), list.end()); };
    // An item of another kind, or a morph or selection whose mesh is gone, gets an empty list, and
    // ReadOnlyChangedCB then skips its second question.
    if (dynamic_cast<TVX_Object*>(item)) {
        take(OtherHighlighted<TVX_Object>(ObjectTree(), item));
    } else if (auto* morph = dynamic_cast<TVX_Morph*>(item)) {
        if (auto* mesh = GetThingyFromID<TVX_Mesh>(morph->GetOwnerMeshID()))
            take(OtherHighlighted<TVX_Morph>(mesh->GetMorphTree(), item));
    } else if (auto* selection = dynamic_cast<TVX_Selection*>(item)) {
        if (auto* mesh = GetThingyFromID<TVX_Mesh>(selection->GetOwnerMeshID()))
            take(OtherHighlighted<TVX_Selection>(mesh->GetSelectionTree(), item));
    }
    return others;
}

// Both values must be 0. Any other button or state makes the union and union-group callbacks
// return false before they touch a highlight.
bool LeftPress(const KZMEvent* event) { return event->GetMouseButton() == 0 && event->GetMouseState() == 0; }

// The object of integer parameter 0 with its mesh; null when either is missing.
TVX_Mesh* ObjectMesh(KZMEvent* event)
{
    auto* object = GetThingyFromID<TVX_Object>(static_cast<uint32_t>(event->intParams[0]));
    return object ? object->GetMesh() : nullptr;
}

// The right-click menu: one of the main menus' submenus, rebuilt by
// `rebuild` and popped up at the row that was clicked. False without the
// menus; a row that is gone gets no popup.
bool RightClickMenu(KZMEvent* event, TGui_Menu* TVX_MainMenus::*submenu, void (*rebuild)(TVX_MainMenus&))
{
    TVX_LegacyFrontEnd* frontEnd = TVX_GetLegacyFrontEnd();
    TVX_MainMenus* menus = frontEnd ? frontEnd->Menus() : nullptr;
    if (!menus || !(menus->*submenu)) return false;
    // The rebuild runs on the highlights as they are now, so a caller that wants the click to
    // count must have done its highlighting before calling this. It is a plain function pointer,
    // which is why the callers' lambdas capture nothing.
    rebuild(*menus);
    TVX_PopupAtDispatcher(menus->*submenu, event);
    return true;
}

// A right click on a union keeps the highlights when it hits a highlighted
// one while the tree has highlights; otherwise it is a click.
template <class Union>
bool RightClickUnion(KZMEvent* event, TVX_TopTreeGroup* tree, bool (*click)(KZMEvent*, bool),
                     TGui_Menu* TVX_MainMenus::*submenu, void (*rebuild)(TVX_MainMenus&))
{
    auto* entry = GetThingyFromID<Union>(event->GetOwnerID());
    const bool keep = entry && tree && tree->GetSelectedCount(true, true) > 0 && entry->MultiSelected();
    // Passing false for `fromMouse` matters twice: it skips the LeftPress test, which a right
    // press would fail, and it keeps OnClickingMorphUnion from changing the current morph union.
    if (!keep) click(event, false);
    return RightClickMenu(event, submenu, rebuild);
}

}  // namespace tree_actions

// A null group gives an empty profile, so comparing two of them reports no change. Flags are
// stored by position, so two profiles can be compared only if they were taken from the same group.
std::vector<int> GetHighlightProfileFromGroup(TVX_TreeGroup* group)
{
    std::vector<int> profile;
    if (!group) return profile;
    KZMList<TVX_Thingy*> entries = group->GetPreOrderList(true, true, false);
    profile.reserve(static_cast<size_t>(entries.Count()));
    for (int i = 0; i < entries.Count(); ++i) profile.push_back(entries[i]->MultiSelected() ? 1 : 0);
    return profile;
}

bool ToggleCollapsedThingyCB(KZMEvent* event)
{
    // An owner id of 0 is not looked up at all; it ends in the same error box as an id whose item
    // is gone.
    TKZMThingy* thingy = event->GetOwnerID() ? GetThingyFromID(event->GetOwnerID()) : nullptr;
    if (!thingy) {
        OS.ErrorMessage("Thingy == NULL");
        return false;
    }
    thingy->SetCollapsed(!thingy->Collapsed());
    KZMEvents_PushEvent(12022);
    return true;
}

bool SelectTreeGroupWithMultiSelectCB(KZMEvent* event, TVX_TreeGroup* exceptTree)
{
    auto* group = GetThingyFromID<TVX_TreeGroup>(event->idParams[2]);
    if (!group) return false;
    // With a null `exceptTree` nothing is cleared, so the highlights of the other trees stay.
    if (exceptTree && tree_actions::Hub()) tree_actions::Hub()->ClearHighlightedItems(exceptTree);
    // The click goes to the top of the tree, not to the group, so that a Shift range can reach
    // beyond the clicked group.
    auto* top = group->GetTopNode<TVX_TopTreeGroup>();
    if (!top) return false;
    // Taken after the clearing, so the comparison below measures what SelectItem does.
    const std::vector<int> before = GetHighlightProfileFromGroup(group);
    top->SelectItem(group->GetID(), OS.IsShiftHeld(), OS.IsAltHeld());
    if (GetHighlightProfileFromGroup(group) != before) KZMEvents_PushEvent(12022);
    return true;
}

bool SelectObjectGroupWithMultiSelectCB(KZMEvent* event)
{
    // The result is dropped: the callback answers true even when the group is gone.
    SelectTreeGroupWithMultiSelectCB(event, tree_actions::ObjectTree());
    return true;
}

bool SelectObjectCB(KZMEvent* event)
{
    auto* object = GetThingyFromID<TVX_Object>(event->idParams[0]);
    TVX_ObjectManager* objects = tree_actions::Hub() ? tree_actions::Hub()->ObjectManager() : nullptr;
    if (!object || !objects) return false;
    // With Shift or Alt held only the highlights change and the current object stays. An object
    // that is already current is not set again.
    if (objects->GetCurrentObject() != object && !OS.IsShiftHeld() && !OS.IsAltHeld()) objects->SetCurrentObject(object);
    return tree_actions::HighlightClick(objects->GetObjectTree(), object->GetID());
}

bool DoubleClickObjectCB(KZMEvent* event)
{
    SelectObjectCB(event);
    // The click above has already changed the highlights by the time the queued command runs. It
    // is queued even if the click returned false.
    KZMEvents_PushEvent(6025);
    return true;
}

bool RightClickObjectCB(KZMEvent* event)
{
    // This is the full click, so a right click without modifiers also makes the object current
    // before the menu is rebuilt.
    SelectObjectCB(event);
    return tree_actions::RightClickMenu(event, &TVX_MainMenus::objectsMenu,
                                        [](TVX_MainMenus& menus) { menus.UpdateObjectsMenu(); });
}

bool SelectSelectionUnionGroupWithMultiSelectCB(KZMEvent* event)
{
    // The button is tested here because SelectTreeGroupWithMultiSelectCB does not look at it.
    // After this test the answer is true, whatever the group click returned.
    if (!tree_actions::LeftPress(event)) return false;
    SelectTreeGroupWithMultiSelectCB(event, tree_actions::SelectionTree());
    return true;
}

bool SelectMorphUnionGroupWithMultiSelectCB(KZMEvent* event)
{
    if (!tree_actions::LeftPress(event)) return false;
    SelectTreeGroupWithMultiSelectCB(event, tree_actions::MorphTree());
    return true;
}

bool OnClickingSelectionUnion(KZMEvent* event, bool fromMouse)
{
    // Only a mouse click has to be a left press; RightClickUnion comes in with false to get the
    // highlighting alone.
    if (fromMouse && !tree_actions::LeftPress(event)) return false;
    auto* entry = GetThingyFromID<TVX_Thingy>(event->GetOwnerID());
    if (!entry) return false;
    return tree_actions::HighlightClick(tree_actions::SelectionTree(), entry->GetID());
}

bool OnClickingMorphUnion(KZMEvent* event, bool fromMouse)
{
    using namespace tree_actions;
    if (fromMouse && !LeftPress(event)) return false;
    auto* entry = GetThingyFromID<TVX_Thingy>(event->GetOwnerID());
    TVX_MorphManager* morphs = Hub() ? Hub()->MorphManager() : nullptr;
    if (!entry || !morphs) return false;
    HighlightClick(morphs->GetMorphUnions(), entry->GetID());
    // Only a left click on a union itself goes on to change what is current; a right click, or an
    // entry of another type, stops at the highlights.
    if (fromMouse && dynamic_cast<TVX_MorphUnion*>(entry)) {
        // Each object's mesh drops its own current morph first, so that none stays current beside
        // the union chosen below.
        for (auto queue = Hub()->ObjectManager()->GetObjectQueue(0); !queue.IsEmpty(); queue++)
            if (TVX_Mesh* mesh = queue.Front()->GetMesh()) mesh->SetCurrentMorph(nullptr);
        // The tree's selected item after the click is made current, which need not be the clicked
        // union, for instance when Alt has just toggled that one off. If the id resolves to no
        // union, the current morph union stays as it was.
        if (auto* anchor = GetThingyFromID<TVX_MorphUnion>(morphs->GetMorphUnions()->GetSelectedItemID()))
            morphs->SetCurrentMorphUnion(anchor);
    }
    return true;
}

bool SelectSelectionUnionCB(KZMEvent* event) { return OnClickingSelectionUnion(event, true); }

bool DoubleClickSelectionUnionCB(KZMEvent* event)
{
    OnClickingSelectionUnion(event, true);
    KZMEvents_PushEvent(6022);
    return true;
}

bool RightClickSelectionUnionCB(KZMEvent* event)
{
    // The short form: a right click offers no whole-selection commands.
    return tree_actions::RightClickUnion<TVX_SelectionUnion>(event, tree_actions::SelectionTree(), OnClickingSelectionUnion,
                                                             &TVX_MainMenus::selectionMenu,
                                                             [](TVX_MainMenus& menus) { menus.UpdateSelectionMenu(false); });
}

bool SelectMorphUnionCB(KZMEvent* event) { return OnClickingMorphUnion(event, true); }

bool RightClickMorphUnionCB(KZMEvent* event)
{
    return tree_actions::RightClickUnion<TVX_MorphUnion>(event, tree_actions::MorphTree(), OnClickingMorphUnion,
                                                         &TVX_MainMenus::morphMenu,
                                                         [](TVX_MainMenus& menus) { menus.UpdateMorphMenu(); });
}

bool ClickMaterialCB(KZMEvent* event)
{
    TVX_Mesh* mesh = tree_actions::ObjectMesh(event);
    auto* material = GetThingyFromID<TKZMMaterial>(event->GetOwnerID());
    // The material tree belongs to the mesh of the object in intParams[0], not to a manager, so
    // the object, its mesh, the material and the tree must all be there before anything is
    // cleared.
    if (!mesh || !material || !mesh->materials) return false;
    return tree_actions::HighlightClick(mesh->materials.get(), material->GetID());
}

bool DoubleClickMaterialCB(KZMEvent* event)
{
    ClickMaterialCB(event);
    // Queued after the highlight click and regardless of its result, like the other double-click
    // commands.
    KZMEvents_PushEvent(6023);
    return true;
}

bool RightClickMaterialCB(KZMEvent* event)
{
    return tree_actions::RightClickMenu(event, &TVX_MainMenus::materialMenu,
                                        [](TVX_MainMenus& menus) { menus.UpdateMaterialMenu(); });
}

bool ClickGroup2CB(KZMEvent* event)
{
    TVX_Mesh* mesh = tree_actions::ObjectMesh(event);
    auto* group = GetThingyFromID<TKZMGroup2>(event->GetOwnerID());
    // Same conditions as for materials, with the mesh's own group tree: if one part is missing, no
    // highlight is touched.
    if (!mesh || !group || !mesh->groups) return false;
    return tree_actions::HighlightClick(mesh->groups.get(), group->GetID());
}

bool DoubleClickGroup2CB(KZMEvent* event)
{
    ClickGroup2CB(event);
    KZMEvents_PushEvent(6024);
    return true;
}

bool RightClickGroup2CB(KZMEvent* event)
{
    return tree_actions::RightClickMenu(event, &TVX_MainMenus::groupMenu,
                                        [](TVX_MainMenus& menus) { menus.UpdateGroupMenu(); });
}

bool HighlightProfilesEqual(const std::vector<int>& a, const std::vector<int>& b) { return a == b; }

bool ClickObjectCB(KZMEvent* event)
{
    auto* object = GetThingyFromID<TVX_Object>(event->GetOwnerID());
    TVX_ObjectManager* objects = tree_actions::Objects();
    if (!object || !objects) return false;
    // Held modifiers play no part here, unlike in SelectObjectCB, and no highlight changes. 12016
    // is queued even when the object was already current.
    if (objects->GetCurrentObject() != object) objects->SetCurrentObject(object);
    KZMEvents_PushEvent(12016);
    return true;
}

bool OnClickingSelection(KZMEvent* event, bool)
{
    using namespace tree_actions;
    auto* object = GetThingyFromID<TVX_Object>(static_cast<uint32_t>(event->intParams[0]));
    auto* selection = GetThingyFromID<TVX_Selection>(event->GetOwnerID());
    if (!object || !selection) return false;
    TVX_Mesh* mesh = object->GetMesh();
    // Without a mesh or a selection tree the highlighting is skipped, but the refresh and the
    // redraw below still happen and the answer is true.
    if (mesh && mesh->GetSelectionTree()) {
        Hub()->ClearHighlightedItems(mesh->GetSelectionTree());
        HoldsCurrentSelection(object);
        mesh->GetSelectionTree()->SelectItem(selection->GetID(), OS.IsShiftHeld(), OS.IsAltHeld());
    }
    KZMEvents_PushEvent(12022);
    AllViewportsChanged();
    return true;
}

bool SelectSelectionCB(KZMEvent* event) { return OnClickingSelection(event, true); }

bool ClickOnMorphCB(KZMEvent* event, bool makeCurrent)
{
    using namespace tree_actions;
    auto* object = GetThingyFromID<TVX_Object>(static_cast<uint32_t>(event->intParams[0]));
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    auto* group = GetThingyFromID<TVX_TreeGroup>(static_cast<uint32_t>(event->intParams[2]));
    auto* morph = GetThingyFromID<TVX_Morph>(event->GetOwnerID());
    TVX_TopTreeGroup* tree = mesh ? mesh->GetMorphTree() : nullptr;
    // The group only has to exist; nothing else is read from it.
    if (!tree || !group || !morph) return false;
    Hub()->ClearHighlightedItems(tree);
    HoldsCurrentSelection(object);
    const bool modifiers = OS.IsShiftHeld() || OS.IsAltHeld();
    bool changed = false;
    // A plain click on a highlighted morph skips this step and so leaves the other highlights to
    // the branch below. With a modifier held the step always runs, since Alt may have to take the
    // highlight off again.
    if (!morph->MultiSelected() || modifiers) changed = SelectWithModifiers(tree, morph->GetID());
    // Say three morphs are highlighted and one gets a plain click with `makeCurrent`: the step
    // above was skipped, so the SelectItem call here, with both modifiers false, sets the
    // highlights, and 12022 is queued without comparing profiles. With Alt held, only `changed`
    // decides about the refresh and the current morph stays.
    if (makeCurrent && !modifiers) {
        mesh->SetCurrentMorph(morph);
        tree->SelectItem(morph->GetID(), false, false);
        KZMEvents_PushEvent(1004);
        AllViewportsChanged();
        KZMEvents_PushEvent(12022);
    } else if (changed) {
        KZMEvents_PushEvent(12022);
    }
    return true;
}

bool SelectMorphCB(KZMEvent* event) { return ClickOnMorphCB(event, true); }

bool RightClickMorphCB(KZMEvent* event)
{
    auto* morph = GetThingyFromID<TVX_Morph>(event->GetOwnerID());
    // With `makeCurrent` false, an unhighlighted morph is highlighted without becoming the mesh's
    // current one.
    if (!morph || !morph->MultiSelected()) ClickOnMorphCB(event, false);
    return tree_actions::RightClickMenu(event, &TVX_MainMenus::morphMenu,
                                        [](TVX_MainMenus& menus) { menus.UpdateMorphMenu(); });
}

namespace tree_actions {

// A group click in one of the object's mesh trees; the object then holds
// the current selection.
bool MeshGroupClick(KZMEvent* event, TVX_TopTreeGroup* (*tree)(TVX_Mesh*))
{
    auto* object = GetThingyFromID<TVX_Object>(event->idParams[0]);
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh) return false;
    SelectTreeGroupWithMultiSelectCB(event, tree(mesh));
    HoldsCurrentSelection(object);
    return true;
}

}  // namespace tree_actions

bool SelectSelectionGroupWithMultiSelectCB(KZMEvent* event)
{
    // The return type is spelled out because a lambda converts to a function pointer only if its
    // return type matches exactly.
    return tree_actions::MeshGroupClick(event, [](TVX_Mesh* mesh) -> TVX_TopTreeGroup* { return mesh->GetSelectionTree(); });
}

bool SelectMorphGroupWithMultiSelectCB(KZMEvent* event)
{
    return tree_actions::MeshGroupClick(event, [](TVX_Mesh* mesh) -> TVX_TopTreeGroup* { return mesh->GetMorphTree(); });
}

bool ReadOnlyChangedCB(KZMEvent* event)
{
    auto* item = GetThingyFromID<TVX_Thingy>(event->GetOwnerID());
    if (!item) return false;
    // Read once, before the change, so the highlighted items all get the item's new state instead
    // of each being flipped. If the item goes from read-only to writable, a writable companion
    // stays writable.
    const bool wasReadOnly = item->IsReadOnly();
    // Answering no counts as handled: true is returned with nothing changed and no refresh queued.
    if (wasReadOnly && !OS.MessageYesNo("%s", "Are you sure that you want to remove the read-only status of this item?"))
        return true;
    item->SetReadOnly(!wasReadOnly);
    // The item itself is already changed here, so answering no to the next question limits the
    // change to it and does not undo it.
    const std::vector<TVX_Thingy*> others = tree_actions::ReadOnlyCompanions(item);
    if (!others.empty() && OS.MessageYesNo("%s", "Would you like to do this for all of the highlighted items?"))
        for (TVX_Thingy* other : others) other->SetReadOnly(!wasReadOnly);
    KZMEvents_PushEvent(12022);
    return true;
}

bool ToggleObjectProperties(KZMEvent* event)
{
    auto* object = GetThingyFromID<TVX_Object>(event->GetOwnerID());
    if (!object) return false;
    // The object's show-properties byte: only this toggle touches it.
    object->flag28 = !object->flag28;
    KZMEvents_PushEvent(12022);
    return true;
}

bool ExpandMaterialCB_foo(KZMEvent* event)
{
    auto* object = GetThingyFromID<TVX_Object>(static_cast<uint32_t>(event->intParams[0]));
    auto* material = GetThingyFromID<TKZMMaterial>(event->GetOwnerID());
    // The object is only checked for existence; the flag that flips is the material's.
    if (!object || !material) return false;
    material->SetCollapsed(!material->Collapsed());
    KZMEvents_PushEvent(12022);
    return true;
}

bool ToggleLayersCollapsedCB(KZMEvent*)
{
    KZMEvents_PushEvent(12022);
    return true;
}
