// Key presses into commands, and the binding of a key by the user.
#include <string>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_SelectionManager.h"
#include "scene/TVX_SelectionUnion.h"
#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "mesh/TVX_TreeGroup.h"
#include "tools/presets/TVX_HotkeyManager.h"
#include "tools/TVX_Parameter.h"
#include "tools/presets/TVX_PresetManager.h"
#include "tools/TVX_Tool.h"
#include "tools/TVX_ToolManager.h"

namespace hotkey_dispatch {

// The window front end's command that runs a named command: string 0 the
// name, integer 0 its id.
constexpr int kCallCommandByName = 15006;

// A command listed here has its argument held as a preset name in auxName01 and looked up in the
// group that PresetGroupForCommand returns. The two lists must agree: a command named here without
// a group there can be neither bound nor dispatched, since both paths stop on a null group.
bool IsPresetCommand(const std::string& command)
{
    return command == "UseToolPreset" || command == "UseViewportPreset" || command == "UseBrushTilePreset" ||
           command == "ApplySelectionPresets";
}

// What a binding held before it was changed, to put back when it fails.
struct Previous {
    // Tells a combination that had no record from one whose record was merely unbound: the first
    // is erased again after a failed binding, the second gets its old fields back.
    bool existed = false;
    std::string eventCommand, auxName01, auxName02;
    int32_t eventID = -1;
};

}  // namespace hotkey_dispatch

// The selection presets live in the selection manager, so they are looked up first and do not
// depend on the preset manager being there. The group stays owned by its manager.
TVX_TreeGroup* TVX_HotkeyManager::PresetGroupForCommand(const std::string& command)
{
    if (command == "ApplySelectionPresets") {
        TVX_WorkerManager* hub = TVX_Hub();
        TVX_SelectionManager* selections = hub ? hub->SelectionManager() : nullptr;
        return selections ? selections->GetSelectionPresets() : nullptr;
    }
    TVX_PresetManager* presets = TVX_GetPresetManager();
    if (!presets) return nullptr;
    if (command == "UseToolPreset") return presets->ToolPresets();
    if (command == "UseViewportPreset") return presets->ViewportPresets();
    if (command == "UseBrushTilePreset") return presets->BrushTilePresets();
    return nullptr;
}

// Arming again simply replaces the waiting command. The id is kept as given and is not checked
// until a key press reaches StoreArgumentByName.
void TVX_HotkeyManager::ArmHotkeyAssignment(const char* commandName, int id)
{
    armedCommandID = id;
    armedCommandName = commandName ? commandName : "";
    armed = true;
}

void TVX_HotkeyManager::DisarmHotkeyAssignment()
{
    armedCommandID = -1;
    armedCommandName.clear();
    armed = false;
}

// An armed assignment lasts for one key press. Whether the binding succeeds or not, the assignment
// is disarmed and the key consumed, so after a refusal (a reserved key, for example) the user has
// to arm it again. The prompt flag changes how the outcome is shown, not what is bound.
bool TVX_HotkeyManager::ProcessHotkey(int keyCode, int modifiers, bool prompt)
{
    if (!armed) return ProcessHotkeyB(keyCode, modifiers);
    const std::string name = armedCommandName;
    if (BindEventToHotkey(keyCode, modifiers, name.c_str(), armedCommandID)) {
        const char* text = Lang.GetText(1777);
        if (prompt) {
            OS.Message("%s", text);
            OS.PrintMessage("%s", text);
        } else {
            OS.WarningMessage("%s", text);
        }
    } else {
        const char* text = Lang.GetText(1778);
        if (prompt) OS.Message("%s", text);
        OS.WarningMessage("%s", text);
    }
    DisarmHotkeyAssignment();
    return true;
}

// Turns the name stored at binding time into an id valid now, on each press. For "SetCurrentTool"
// the tool named by auxName01 is looked up and its present id goes into integer 0 of the event.
// Commands without a branch here send the eventID they were bound or loaded with.
bool TVX_HotkeyManager::ProcessHotkeyB(int keyCode, int modifiers)
{
    HotkeyInfo* record = GetHotkeyNode(keyCode, modifiers, false);
    if (!record || record->eventCommand.empty()) return false;
    const std::string& command = record->eventCommand;
    if (command == "SetViewportDisplayTextureChannel") {
        // Reverses the int2string of StoreArgumentByName: channel 2 is stored as "2" and read back
        // as 2.
        record->eventID = string2int(record->auxName01.c_str());
    } else if (command == "SetCurrentTool") {
        TVX_ToolManager* tools = TVX_GetToolManager();
        TVX_Tool* tool = tools ? tools->GetToolByName(record->auxName01) : nullptr;
        if (!tool) return false;
        record->eventID = static_cast<int32_t>(tool->GetID());
    } else if (hotkey_dispatch::IsPresetCommand(command)) {
        TVX_TreeGroup* group = PresetGroupForCommand(command);
        if (!group || !ProcessForPreset(record, group)) return false;
    } else if (command == "ToolCheckBoxChecked") {
        bool consumed = false;
        // A key that finds no current tool is passed on as not consumed; one that finds a tool but
        // no usable option is swallowed after a warning.
        if (!ResolveOption(record, consumed)) return consumed;
    }
    KZMEvent event(hotkey_dispatch::kCallCommandByName);
    event.intParams[0] = record->eventID;
    event.AssignStringParameter(record->eventCommand.c_str(), 0);
    // The command runs before this returns and could alter the table (ResetAllHotkeys deletes the
    // records), so the record and the reference to its command must not be used after this call.
    return KZMProcessEventNow(&event);
}

// Looks the option up by name in whichever tool is current, so a key bound while one tool was
// active also works in another tool that has an option of that name.
bool TVX_HotkeyManager::ResolveOption(HotkeyInfo* record, bool& consumed)
{
    consumed = false;
    TVX_ToolManager* tools = TVX_GetToolManager();
    TVX_Tool* tool = tools ? tools->currentTool : nullptr;
    if (!tool) return false;
    consumed = true;
    TVX_Parameter* option = tool->GetParameterFromName(record->auxName01);
    if (!option) {
        OS.WarningMessage("The option '%s' is not present in the current tool", record->auxName01.c_str());
        return false;
    }
    if (option->GetType() == TVX_Parameter_BoolTriplet) {
        if (record->auxName02.empty()) {
            OS.WarningMessage("%s", "An error occured with this hotkey (#1)");
            return false;
        }
        TVX_Parameter* member = nullptr;
        // The loop does not stop at a match, so the last matching member is used. A stored "Tilt"
        // also finds a member named "Depth".
        for (TVX_Parameter* child : option->children)
            if (child && AreParametersEqual_ConsiderTiltDepth(record->auxName02.c_str(), child->GetName())) member = child;
        if (!member) {
            OS.WarningMessage("%s", "An error occured with this hotkey (#2)");
            return false;
        }
        // From here on the member stands in for the triple: the disabled check, the warning text
        // and the id sent all concern the member.
        option = member;
    }
    TVX_Tool* owner = option->owner ? option->owner : tool;
    if (owner->ConsiderDisablingParameter(option)) {
        OS.WarningMessage("The option '%s' is disabled in the current tool", option->GetName());
        return false;
    }
    record->eventID = static_cast<int32_t>(option->GetID());
    return true;
}

// The record is changed first and checked afterwards, because StoreArgumentByName reads the
// command from the record itself. The copy in previous makes that reversible.
bool TVX_HotkeyManager::BindEventToHotkey(int keyCode, int modifiers, const char* commandName, int id)
{
    hotkey_dispatch::Previous previous;
    // Looked up without creating, so that a reserved record is refused before anything changes and
    // previous.existed reflects the table as it was.
    if (const HotkeyInfo* held = GetHotkeyNode(keyCode, modifiers, false)) {
        if (held->reserved) return false;
        previous = {true, held->eventCommand, held->auxName01, held->auxName02, held->eventID};
    }
    HotkeyInfo* record = GetHotkeyNode(keyCode, modifiers, true);
    record->eventCommand = commandName ? commandName : "";
    record->eventID = id;
    // StoreArgumentByName writes just the names its command needs. Without clearing, a key moved
    // from a triple's member to a plain option would keep the old member name in auxName02.
    record->auxName01.clear();
    record->auxName02.clear();
    if (!StoreArgumentByName(record, id)) {
        // A binding that cannot be made leaves the key as it was.
        if (!previous.existed) {
            // The panel's tree points at records it does not own, so it has to let go of them
            // before the erase destroys this one.
            EmptyManagerGroup();
            table.erase(GetKeyFromKeyAndModifier(keyCode, modifiers));
        } else {
            record->eventCommand = previous.eventCommand;
            record->eventID = previous.eventID;
            record->auxName01 = previous.auxName01;
            record->auxName02 = previous.auxName02;
        }
        return false;
    }
    Save();
    return true;
}

// Commands without a branch here need no name: they succeed with the numeric id alone.
// ProcessHotkeyB must resolve whatever is stored here, so a new branch is needed in both.
bool TVX_HotkeyManager::StoreArgumentByName(HotkeyInfo* record, int id)
{
    const std::string& command = record->eventCommand;
    if (command == "SetViewportDisplayTextureChannel") {
        const char* name = int2string(id);
        record->auxName01 = name ? name : "";
    } else if (command == "SetCurrentTool") {
        auto* tool = GetThingyFromID<TVX_Tool>(static_cast<uint32_t>(id));
        if (!tool) return false;
        record->auxName01 = tool->GetName();
    } else if (hotkey_dispatch::IsPresetCommand(command)) {
        TVX_TreeGroup* group = PresetGroupForCommand(command);
        if (!group || !BindForPreset(record, group)) return false;
    } else if (command == "ToolCheckBoxChecked") {
        TVX_ToolManager* tools = TVX_GetToolManager();
        if (!tools || !tools->currentTool) return false;
        auto* option = GetThingyFromID<TVX_Parameter>(static_cast<uint32_t>(id));
        if (!option) return false;
        // A member of a triple is stored as a pair, the triple's name and its own, because
        // ResolveOption first finds the triple among the tool's options and then the member among
        // its children.
        if (option->parent) {
            record->auxName01 = option->parent->GetName();
            record->auxName02 = option->GetName();
        } else {
            record->auxName01 = option->GetName();
        }
    }
    return true;
}

// The preset comes from the highlight in the group, not from the id passed to BindEventToHotkey;
// that id is replaced when ProcessForPreset resolves the name.
bool TVX_HotkeyManager::BindForPreset(HotkeyInfo* record, TVX_TreeGroup* group)
{
    TVX_Thingy* preset = TVX_PresetManager::GetFirstHighlightedPreset(group);
    if (!preset) {
        OS.Message("%s", "Please highlight a preset in the manager first");
        return false;
    }
    record->auxName01 = preset->GetName();
    return true;
}

bool TVX_HotkeyManager::ProcessForPreset(HotkeyInfo* record, TVX_TreeGroup* group)
{
    TVX_Thingy* preset = TVX_PresetManager::GetPresetByName(group, record->auxName01.c_str());
    if (!preset) {
        OS.WarningMessage("The preset named '%s' does not exist in this project", record->auxName01.c_str());
        return false;
    }
    // UsePreset applies the first highlighted preset rather than one given by id, so the highlight
    // has to be moved before the command event is sent.
    ExclusivelyHighlightTreeItemByName(group, record->auxName01.c_str());
    record->eventID = static_cast<int32_t>(preset->GetID());
    return true;
}

// The pair is accepted in either order. A null name counts as empty, so two null names are equal.
bool TVX_HotkeyManager::AreParametersEqual_ConsiderTiltDepth(const char* first, const char* second)
{
    const char* a = first ? first : "";
    const char* b = second ? second : "";
    if (KZMstrcmpi(a, b) == 0) return true;
    const char* tilt = Lang.GetText(148);
    const char* depth = Lang.GetText(99);
    return (KZMstrcmpi(a, tilt) == 0 && KZMstrcmpi(b, depth) == 0) ||
           (KZMstrcmpi(a, depth) == 0 && KZMstrcmpi(b, tilt) == 0);
}

void TVX_HotkeyManager::ExclusivelyHighlightTreeItemByName(TVX_TreeGroup* group, const char* name)
{
    if (!group) return;
    const char* wanted = name ? name : "";
    // Items that do not match lose their highlight in the same pass. Items sharing the name are
    // all highlighted.
    for (TVX_Thingy* item : group->Items().items)
        if (item) item->SetMultiSelected(KZMstrcmpi(item->GetName(), wanted) == 0);
    for (TVX_TreeGroup* child = group->GetChild(); child; child = child->GetNext())
        ExclusivelyHighlightTreeItemByName(child, name);
}
