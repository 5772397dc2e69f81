/*
 * Carries out morph commands 5001 to 5012. TVX_Events_MorphCB picks by number, running short cases
 * directly on the morph manager and longer ones in the helpers before it. Creating an item takes
 * two events: 5001 or 5002 puts a default name on a static placeholder and opens the rename
 * window, and 5003 or 5004 then does the creating. Where a case only forwards to the manager, a
 * missing manager still counts as handled, while false stands for an unknown number, a failed
 * precondition or a refused rename.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/TVX_UniqueNames.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_CommandTrees.h"
#include "commands/TVX_EventHandlers.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TKZMThingy.h"
#include "core/TOS.h"
#include "core/TVX_Thingy.h"
#include "mesh/TVX_TreeGroup.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "tools/TVX_ToolManager.h"

namespace morphs {

// Static because the rename window is given its address, and the morph itself does not exist until
// 5003.
TVX_Thingy& MorphPlaceholder()
{
    static TVX_Thingy placeholder;
    return placeholder;
}

TVX_Thingy& FolderPlaceholder()
{
    static TVX_Thingy placeholder;
    return placeholder;
}

TVX_MorphManager* Morphs() { return TVX_Hub() ? TVX_Hub()->MorphManager() : nullptr; }

bool AnyChangeableObject()
{
    TVX_ObjectManager* objects = TVX_Objects();
    return objects && objects->GetObjectCountForAction(true) > 0;
}

// ok is a command number: 5003 or 5004 when a placeholder was named, 12022 when an existing item
// was edited and a refresh is all that is left. Folders pass a null check, so no uniqueness test
// is given for their names.
void Rename(TVX_Thingy* item, int ok, TVX_NameCheck check, const std::string& title = "")
{
    TVX_FrontEnd().ExecuteRename(item, ok, 0, check, title, "");
}

bool NewFolder()
{
    TVX_MorphManager* manager = Morphs();
    auto* tree = manager ? dynamic_cast<TVX_TopTreeGroup*>(manager->GetMorphUnions()) : nullptr;
    if (!tree) return true;
    TVX_AddNewTreeFolder(tree, new TVX_MorphUnionGroup());
    return true;
}

// Tries the morph union tree first and turns to the object's own morph tree if nothing there can
// be renamed. With nothing selected in either it returns true and opens no window.
bool RenameMorph()
{
    TVX_MorphManager* manager = Morphs();
    auto* tree = manager ? dynamic_cast<TVX_TopTreeGroup*>(manager->GetMorphUnions()) : nullptr;
    TVX_Thingy* selected = tree ? GetThingyFromID<TVX_Thingy>(tree->GetSelectedItemID()) : nullptr;
    if (auto* morphUnion = dynamic_cast<TVX_MorphUnion*>(selected)) {
        Rename(morphUnion, 12022, IsMorphNameUnique);
        return true;
    }
    // The root is a tree group too, so it is excluded here; selecting it falls through to the mesh
    // tree below.
    if (auto* folder = dynamic_cast<TVX_TreeGroup*>(selected); folder && folder != tree) {
        Rename(folder, 12022, nullptr);
        return true;
    }
    TVX_Object* object = TVX_Objects() ? TVX_Objects()->GetObjectContainingCurrentSelection() : nullptr;
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    auto* meshTree = mesh ? dynamic_cast<TVX_TopTreeGroup*>(mesh->GetMorphTree()) : nullptr;
    TVX_Thingy* item = meshTree ? GetThingyFromID<TVX_Thingy>(meshTree->GetSelectedItemID()) : nullptr;
    if (!item) return true;
    if (item == meshTree) {
        OS.WarningMessage("The main folder cannot be renamed.");
        return false;
    }
    Rename(item, 12022, IsMorphNameUniqueToObjectContainingCurrentSelection);
    return true;
}

// 5006: every selected object's current morph mirrored, or none of them.
bool SwapLeftAndRight()
{
    TVX_MorphManager* manager = Morphs();
    TVX_ObjectManager* objects = TVX_Objects();
    if (!manager || !objects || !manager->GetCurrentMorphUnion()) {
        OS.WarningMessageNoRepeat("%s", Lang.GetText(1019));
        return false;
    }
    // This first pass only checks. One object without a mesh or current morph ends the command
    // before BeforeDeform or a swap has run, which is what makes it all or nothing.
    for (auto queue = objects->GetObjectQueue(1); !queue.IsEmpty(); queue++) {
        TVX_Mesh* mesh = queue.Front()->GetMesh();
        if (!mesh || !mesh->GetCurrentMorph()) {
            TVX_Application::WarningNoCurrentMorph(true);
            return false;
        }
    }
    const char* text = "Swap Left and Right for morphs";
    // Has to come before the first SwapMorphSymmetry, while the shapes are still unchanged.
    if (TVX_ToolManager* tools = TVX_Hub()->ToolManager()) tools->BeforeDeform(text, true, false);
    int count = 0;
    for (auto queue = objects->GetObjectQueue(1); !queue.IsEmpty(); queue++) {
        TVX_Mesh* mesh = queue.Front()->GetMesh();
        OS.PrintMessageNoRepeat("%s", text);
        mesh->SwapMorphSymmetry(mesh->GetCurrentMorph());
        objects->OnShapeChanged(true, true, true);
        ++count;
    }
    // An empty queue passes the check loop, so it ends up here with a warning and still returns
    // true.
    if (count == 0)
        OS.WarningMessage("No objects were affected. Please make sure that you select the object(s) (in whole or in "
                          "part) and make sure there is a current morph set.");
    return true;
}

// 5011 (lower) and 5012 (upper): strength limits typed into a dial.
bool StrengthLimit(KZMEvent* event)
{
    const bool lower = event->GetCommand() == 5011;
    float shown = 0;
    // If the field cannot be read no limit changes, but 12022 at the end is still pushed.
    if (TVX_FrontEnd().EditFieldValue(event->GetDispatcherID(), shown)) {
        // The dial shows percent and the morph stores a fraction, so 150 becomes 1.5.
        const float v = shown * 0.01f;
        const uint32_t field = event->GetDispatcherID();
        const uint32_t gauge = event->idParams[0];
        if (auto* morph = GetThingyFromID<TVX_Morph>(event->GetOwnerID())) {
            float& limit = lower ? morph->minStrength : morph->maxStrength;
            // On a single morph the typed value gives way to the opposite limit. Typing 80 as the
            // lower limit with maxStrength at 0.5 gives min(0.8, 0.5) = 0.5, and the field is then
            // rewritten as 50.
            limit = lower ? std::min(v, morph->maxStrength) : std::max(v, morph->minStrength);
            if (std::fabs(limit - v) > 1e-30f) TVX_FrontEnd().SetEditFieldValue(field, limit * 100.0f);
            if (gauge) TVX_FrontEnd().SetGaugeLimit(gauge, lower, limit * 100.0f);
        } else if (auto* morphUnion = GetThingyFromID<TVX_MorphUnion>(event->GetOwnerID())) {
            // For a union the opposite limit gives way instead. Typing 80 as the lower limit with
            // a maximum of 0.5 sets the minimum to 0.8 and lifts the maximum to 0.8, so the pair
            // stays in order for the members and the union alike.
            auto apply = [&](float& minimum, float& maximum) {
                if (lower) {
                    minimum = v;
                    maximum = std::max(maximum, v);
                } else {
                    maximum = v;
                    minimum = std::min(minimum, v);
                }
            };
            for (int i = 0; i < morphUnion->GetItemCount(); ++i)
                if (TVX_Morph* member = morphUnion->GetItem(i)) apply(member->minStrength, member->maxStrength);
            apply(morphUnion->minStrength, morphUnion->maxStrength);
            TVX_FrontEnd().SetEditFieldValue(field, v * 100.0f);
            if (gauge) TVX_FrontEnd().SetGaugeLimit(gauge, lower, v * 100.0f);
        }
    }
    KZMEvents_PushEvent(12022);
    return true;
}

}  // namespace morphs

bool TVX_Events_MorphCB(KZMEvent* event)
{
    using namespace morphs;
    TVX_MorphManager* manager = Morphs();
    switch (event->GetCommand()) {
    case 5001: {
        if (!AnyChangeableObject()) return false;
        std::string name;
        GetUniqueMorphName("New Morph", name);
        MorphPlaceholder().SetName("%s", name.c_str());
        Rename(&MorphPlaceholder(), 5003, IsMorphNameUnique, "Create New Morph...");
        return true;
    }
    case 5002:
        if (!AnyChangeableObject()) return false;
        FolderPlaceholder().SetName("%s", "New Folder");
        Rename(&FolderPlaceholder(), 5004, nullptr, "Create Morph Folder...");
        return true;
    case 5003:
        if (manager) manager->CreateNewMorph(TVX_FrontEnd().RenameText().c_str());
        return true;
    case 5004: return NewFolder();
    case 5005: return RenameMorph();
    case 5006: return SwapLeftAndRight();
    case 5007:
        if (manager) manager->DeleteHighlightedMorphUnions();
        return true;
    case 5008:
        if (manager) manager->DuplicateMorph();
        return true;
    case 5009:
        if (manager) manager->SpawnMorph();
        return true;
    case 5010:
        if (manager) manager->BakeMorph();
        return true;
    case 5011:
    case 5012: return StrengthLimit(event);
    default: return false;
    }
}
