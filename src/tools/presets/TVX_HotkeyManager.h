#pragma once
// The hotkey table: one HotkeyInfo record per key combination, the fixed
// (reserved) bindings, the editable defaults, the per-user file
// "Hotkeys.ini" that holds the user's bindings, the "Hotkeys" tree the
// manager panel shows, key dispatch (a key becomes command 15006 carrying a
// command name) and the binding of a key by the user.
//
// A combination is a key code (the toolkit's: printable keys by their
// upper-case character, 13 Enter, 27 Escape, 314..317 arrows, 340.. F1..)
// and a modifier mask (1 Shift, 2 Ctrl, 4 Alt). The table is ordered by
// GetKeyFromKeyAndModifier.
//
// Ownership: the manager owns the records; its tree group only refers to
// them (its lists are emptied before the group is rebuilt or destroyed).
//
// Threads: the GUI thread only; no locks. Dispatch processes its command
// event synchronously inside the key handling.

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "app/TVX_Manager.h"
#include "core/TVX_Thingy.h"

class TVX_TopTreeGroup;
class TVX_TreeGroup;

// Modifier bits of a combination.
inline constexpr int TVX_Hotkey_Shift = 1;
inline constexpr int TVX_Hotkey_Ctrl = 2;
inline constexpr int TVX_Hotkey_Alt = 4;

// One binding.
class HotkeyInfo : public virtual TVX_Thingy {
public:
    // Texts empty, eventID -1, not reserved, custom property "NO_RENAME" true.
    HotkeyInfo(int keyCode, int modifiers, const char* desc);
    ~HotkeyInfo() override = default;

    // The "hotKey" block (see the file format in the .cpp); nothing for a
    // record that is reserved or unbound (true: nothing to write). False
    // when a write failed.
    bool SaveToStream_Text(FILE* file, bool withBlock) override;
    // "desc", "eventCommand", "auxName01", "auxName02" (any case), "keyCode",
    // "modifiers", "eventID" (exact case, decimal integers; no number reads
    // as 0). Other keys are taken and ignored.
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value) override;

    // Fills actionText, keyText and displayName and renames the record to displayName.
    void GenerateNames();

    bool reserved = false;     // fixed: never written, replaced by the file, rebound or deleted
    std::string desc;          // "keyCode_%d_mod_%d" for records the system makes
    std::string auxName01;     // the command's argument by name (tool, preset, option, channel)
    std::string auxName02;     // the member of an option triple
    std::string keyText;       // "CTRL+S"
    std::string displayName;   // actionText + " ( " + keyText + " )"
    std::string actionText;    // display text of the bound command
    std::string eventCommand;  // name of the bound command; empty means unbound
    int32_t eventID = -1;      // the command's numeric argument; -1 when none
    int32_t keyCode = 0;
    int32_t modifiers = 0;
};

// The display text of a command name: common prefixes removed or replaced.
std::string RemoveCommonPrefixes(const std::string& command);
// "SHIFT+", "CTRL+", "ALT+" as set, then the key's name.
std::string TVX_HotkeyKeyText(int keyCode, int modifiers);
// The name of a key code: the character for 33..126, a table name for the
// special keys, else "KEYCODE=<code>".
std::string GetNameFromKeycode(int keyCode);
// True when the first record's command sorts before the second's (bytes).
bool HotkeyInfoSortPredicate(const HotkeyInfo* first, const HotkeyInfo* second);

class TVX_HotkeyManager : public virtual TVX_Manager {
public:
    TVX_HotkeyManager();
    ~TVX_HotkeyManager() override;

    // The reserved table, the default table, then the file merged over them.
    void UseDefaultSettings() override;

    // Key code in the low 16 bits, the modifier mask above them.
    static uint32_t GetKeyFromKeyAndModifier(int keyCode, int modifiers);

    // The record of the combination; null when there is none and `create` is
    // false, else a new record entered in the table.
    HotkeyInfo* GetHotkeyNode(int keyCode, int modifiers, bool create);
    // Get or create, bind the command and mark the record reserved.
    HotkeyInfo* CreateReservedHotkey(int keyCode, int modifiers, const char* command);
    void CreateAllReservedHotkeys();
    // Get or create and set the command only.
    HotkeyInfo* CreateDefaultHotkey(int keyCode, int modifiers, const char* command);
    void CreateAllDefaultHotkeys();

    // "<settings folder>Hotkeys.ini"; empty while there is no settings folder.
    std::string GetHotkeysFileName() const;
    // Writes the file atomically: a block for every editable bound record in
    // table order. False (no message) when it could not be written; the old
    // file is then as it was.
    bool Save();
    // Merges the file over the table (a missing file is first copied from
    // the earlier product's settings folder); a block without a command is
    // passed over, as Save never writes one. False when there is no file to
    // read, and when the file is damaged (a block header without "{", a
    // block cut short, a stray brace): then the warning "The hotkeys file
    // '<path>' is damaged; its hotkeys were not loaded" is shown and the
    // table is left exactly as it was.
    bool Load();

    // Asks (text 1708), then deletes every record, enters the reserved and
    // default tables again and saves.
    void ResetAllHotkeys();
    // Asks (text 304 or 1062) and deletes the highlighted records, then
    // saves; nothing at all when none is highlighted or any highlighted
    // record is reserved.
    void DeleteHighlightedHotkeys();
    // Rebuilds the "Hotkeys" tree: sub-groups "User Editable" and "Reserved",
    // each sorted by command name, every record named by GenerateNames.
    void UpdateManagerGroup();
    TVX_TopTreeGroup* GetManagerGroup() { return managerGroup.get(); }

    // ---- Dispatch and assignment (TVX_HotkeyManager_Dispatch.cpp) ----
    // A key press: binds the armed command when an assignment is armed
    // (then reports, disarms and consumes the key), else dispatches. True
    // when the key was consumed. `modifiers` is the mask held at the press.
    bool ProcessHotkey(int keyCode, int modifiers, bool prompt);
    // Runs the bound command through command 15006 (processed at once);
    // false when the key has no bound record or its argument cannot be
    // resolved.
    bool ProcessHotkeyB(int keyCode, int modifiers);
    void ArmHotkeyAssignment(const char* commandName, int id);
    void DisarmHotkeyAssignment();
    bool IsHotkeyAssignmentArmed() const { return armed; }
    const std::string& ArmedCommandName() const { return armedCommandName; }
    int32_t ArmedCommandID() const { return armedCommandID; }
    // Binds the command with its argument to the combination and saves. False
    // for a reserved combination and when the argument cannot be stored by
    // name; the combination then keeps the binding it had (or stays unbound).
    bool BindEventToHotkey(int keyCode, int modifiers, const char* commandName, int id);
    // The preset steps of binding and dispatch for the record's group.
    bool BindForPreset(HotkeyInfo* record, TVX_TreeGroup* group);
    bool ProcessForPreset(HotkeyInfo* record, TVX_TreeGroup* group);
    // Names equal ignoring case, or "Tilt" (text 148) against "Depth" (text 99).
    static bool AreParametersEqual_ConsiderTiltDepth(const char* first, const char* second);
    // Highlights exactly the items named `name` (ignoring case) in the group
    // and its sub-groups.
    static void ExclusivelyHighlightTreeItemByName(TVX_TreeGroup* group, const char* name);

    // The table, in key order.
    const std::map<uint32_t, std::unique_ptr<HotkeyInfo>>& Table() const { return table; }

private:
    // The preset group a preset command refers to; null for other commands
    // and while its manager is missing.
    static TVX_TreeGroup* PresetGroupForCommand(const std::string& command);
    // Stores the argument a binding needs by name (a channel, a tool, a
    // preset, a tool option) so it outlives the ids; false when the
    // argument cannot be stored.
    bool StoreArgumentByName(HotkeyInfo* record, int id);
    // The option argument of "ToolCheckBoxChecked"; false when the key is
    // not to be dispatched (and `consumed` whether it is consumed anyway).
    bool ResolveOption(HotkeyInfo* record, bool& consumed);
    void EmptyManagerGroup();

    std::map<uint32_t, std::unique_ptr<HotkeyInfo>> table;  // owned records
    int32_t armedCommandID = -1;
    bool armed = false;
    std::string armedCommandName;
    std::unique_ptr<TVX_TopTreeGroup> managerGroup;  // refers to records, owns only its sub-groups
};

// The hub's hotkey manager; null without an application or while the slot
// holds another manager.
TVX_HotkeyManager* TVX_GetHotkeyManager();
