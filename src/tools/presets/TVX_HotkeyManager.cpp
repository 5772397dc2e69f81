/*
 * Keeps the key bindings in a table with one record per pair of key code and modifiers, and
 * carries them between fixed lists, a text file in the settings folder and a tree for display. At
 * start the reserved bindings go in first, the defaults next and the file's blocks last, so the
 * file can replace a default but not a reserved key. The table owns the records and the tree only
 * refers to them, so the tree is emptied before a record is destroyed or replaced. Resetting and
 * deleting save the file at once.
 */
#include "tools/presets/TVX_HotkeyManager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/TVX_AppTexts.h"
#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "core/KZMAtomicFile.h"
#include "core/KZMString.h"
#include "core/KZMWholeFile.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/TVX_Text_IO.h"
#include "mesh/TVX_TreeGroup.h"

// The hotkeys file is a series of blocks, nothing before, between or after:
//     hotKey<TAB><display name, informational>
//     {
//     <TAB>desc<TAB>keyCode_71_mod_0
//     <TAB>eventCommand<TAB>SetViewportShadingOption_UseLighting
//     <TAB>keyCode<TAB>71
//     <TAB>modifiers<TAB>0
//     <TAB>eventID<TAB>-1
//     <TAB>auxName01<TAB>
//     <TAB>auxName02<TAB>
//     }

namespace hotkey_table {

// Two entries with the same key code and modifiers would share one record, the later command
// replacing the earlier. One command may have several keys, as SoftenSelection does.
struct Binding {
    int keyCode;
    int modifiers;
    const char* command;
};

// The fixed bindings, in the order they are entered.
constexpr Binding kReserved[] = {
    {13, 0, "EnterPressedForTool"},
    {32, 0, "ToggleMenuFrame"},
    {27, 0, "CancelEverything"},
    {32, 1, "SetViewportHotSelection"},
    {32, 2, "ToggleMaximizeViewport"},
    {83, 2, "SaveProject"},
    {83, 3, "SaveProjectAs"},
    {79, 2, "LoadProject"},
    {81, 2, "ExitRequested"},
    {340, 0, "ToggleMoveView"},
    {341, 0, "ToggleZoomView"},
    {342, 0, "ToggleRotateView"},
    {344, 0, "RefreshAllViewports"},
    {315, 2, "MoveViewport_Up"},
    {317, 2, "MoveViewport_Down"},
    {314, 2, "MoveViewport_Left"},
    {316, 2, "MoveViewport_Right"},
    {317, 0, "SetViewportToFront"},
    {315, 0, "SetViewportToBack"},
    {314, 0, "SetViewportToLeft"},
    {316, 0, "SetViewportToRight"},
    {317, 1, "SetViewportToTop"},
    {315, 1, "SetViewportToBottom"},
    {86, 0, "SetViewportBrushTile"},
    {86, 1, "SetToolToBrushTileSetup"},
    {82, 0, "SetViewportQuickRender"},
    {65, 2, "SelectAll"},
    {85, 2, "SelectNone"},
    {83, 0, "SoftenSelection"},
    {83, 1, "SoftenSelection"},
    {83, 4, "SoftenSelection"},
    {78, 0, "HardenSelection"},
    {78, 4, "HardenSelection"},
    {90, 2, "Undo"},
    {90, 3, "Redo"},
    {340, 4, "ExitRequested"},
};

// The editable bindings a new table starts with.
constexpr Binding kDefaults[] = {
    {71, 0, "SetViewportShadingOption_UseLighting"},
    {79, 0, "SetViewportShadingOption_WireFrameOverlay"},
    {79, 1, "SetViewportShadingOption_VertexOverlay"},
    {67, 1, "SwapBrushColors"},
    {8, 0, "SetCurrentToolToPrevious"},
};

struct Prefix {
    const char* marker;
    const char* replacement;
};
// Tried in order; the first marker found anywhere in the name wins.
constexpr Prefix kPrefixes[] = {
    {"SetViewportShadingOption_", ""}, {"SetBrushAdjustmentMode_", "AdjustBrush"},
    {"OnSelectSecondaryMenu_", "Menu_"}, {"SetActionPanelMode_", ""},
    {"ChangeViewportSetup_", ""},      {"SetViewportDisplayMode_", ""},
    {"CentreViewport_", "CenterViewport_"},
};

// GetNameFromKeycode indexes names by code minus first without checking the size, so a range needs
// exactly last - first + 1 names: 334 to 339 needs six. A name missing in the middle would also
// shift those after it.
struct KeyRange {
    int first;
    int last;
    std::vector<const char*> names;  // one per code from `first`
};

const std::vector<KeyRange>& SpecialKeyNames()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid.
    static const std::vector<KeyRange> ranges = [] {
        std::vector<KeyRange> table = {
            {8, 9, {"BACKSPACE", "TAB"}},
            {13, 13, {"ENTER"}},
            {27, 27, {"ESCAPE"}},
            {32, 32, {"SPACE"}},
            {127, 127, {"DELETE"}},
            {300, 323, {"START", "LBUTTON", "RBUTTON", "CANCEL", "MBUTTON", "CLEAR", "SHIFT", "ALT", "CONTROL",
                        "MENU", "PAUSE", "CAPITAL", "END", "HOME", "LEFT", "UP", "RIGHT", "DOWN", "SELECT", "PRINT",
                        "EXECUTE", "SNAPSHOT", "INSERT", "HELP"}},
            {334, 339, {"MULTIPLY", "ADD", "FOO", "SUBTRACT", "DECIMAL", "DIVIDE"}},
            {364, 367, {"NUMLOCK", "SCROLL", "PAGEUP", "PAGEDOWN"}},
            {368, 370, {"SPACE", "TAB", "ENTER"}},
            {375, 386, {"NUMPAD_HOME", "NUMPAD_LEFT", "NUMPAD_UP", "NUMPAD_RIGHT", "NUMPAD_DOWN", "NUMPAD_PAGEUP",
                        "NUMPAD_PAGEDOWN", "NUMPAD_END", "NUMPAD_BEGIN", "NUMPAD_INSERT",
                        // The keypad's delete key, named like its neighbours.
                        "NUMPAD_DELETE", "NUMPAD_EQUAL"}},
            {387, 392, {"NUMPAD_MULTIPLY", "NUMPAD_ADD", "NUMPAD_SEPARATOR", "NUMPAD_SUBTRACT", "NUMPAD_DECIMAL",
                        "NUMPAD_DIVIDE"}},
            {393, 396, {"WINDOWS_LEFT", "WINDOWS_RIGHT", "WINDOWS_MENU", "CONTROL"}},
        };
        return table;
    }();
    return ranges;
}

// "<prefix><first + offset>" for the numbered runs of key names.
bool NumberedKeyName(int keyCode, std::string& name)
{
    // base is the number shown for the first code of the run. Code 344 lies in 340 to 363 with
    // base 1, so it gives 344 - 340 + 1 = 5, "F5"; code 324 has base 0 and gives "NUMPAD0".
    struct Run {
        int first, last, base;
        const char* prefix;
    };
    static constexpr Run kRuns[] = {
        {193, 212, 1, "SPECIAL"}, {324, 333, 0, "NUMPAD"}, {340, 363, 1, "F"}, {371, 374, 1, "NUMPAD_F"}};
    for (const Run& run : kRuns) {
        if (keyCode < run.first || keyCode > run.last) continue;
        name = run.prefix;
        KZMAppendInt(name, keyCode - run.first + run.base);
        return true;
    }
    // name is untouched here, so the caller can go on to the other names with it still empty.
    return false;
}

// Exact match, used for the three numeric keys; the text keys go through KZMIsKeyAnyCase instead.
bool IsKey(const std::string& key, const char* name) { return key == name; }

// True when the text has the shape of a hotkeys file: every "hotKey" header
// opens its block on the next line, braces balance, and no block is cut
// short. Lines outside blocks that are not headers are skipped by the
// reader and allowed here.
bool IsWholeHotkeysText(const std::string& text)
{
    // depth counts the open braces, and expectOpen is set between a header and its brace. Both
    // must be back at rest when the text ends.
    int depth = 0;
    bool expectOpen = false;
    size_t at = 0;
    while (at < text.size()) {
        // Either character ends a line, so a CR LF pair yields an additional empty line, which is
        // skipped below for having no key.
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // A NUL byte left in the line would end it early for c_str() and hide the rest from the
        // check.
        line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
        std::string key, value;
        GetCommandAndParameter(line.c_str(), key, value);
        // This comes before the expectOpen test, so blank lines between a header and its brace are
        // accepted.
        if (key.empty()) continue;
        if (expectOpen) {
            if (key != "{") return false;
            expectOpen = false;
            depth = 1;
            continue;
        }
        if (depth == 0) {
            // A brace outside a block has no header to belong to. Refusing it here also keeps
            // depth from going below zero.
            if (key == "{" || key == "}") return false;
            if (KZMIsKeyAnyCase(key, "hotKey")) expectOpen = true;
            continue;
        }
        if (key == "{") {
            if (++depth > TVX_TextBlock_MaxNesting) return false;
        } else if (key == "}") {
            --depth;
        }
    }
    // Empty text passes as well; Load then adds nothing and still succeeds.
    return depth == 0 && !expectOpen;
}

// Erasing the entry destroys the record, because the map holds it by unique_ptr. The tree must
// have let go of it before.
void DeleteRecord(std::map<uint32_t, std::unique_ptr<HotkeyInfo>>& table, uint32_t key) { table.erase(key); }

}  // namespace hotkey_table

// ---- HotkeyInfo ----

HotkeyInfo::HotkeyInfo(int keyCode, int modifiers, const char* desc)
    : desc(desc ? desc : ""), keyCode(keyCode), modifiers(modifiers)
{
    // GenerateNames sets the name anew whenever the tree is rebuilt, so a name given by other
    // means would not last.
    SetPropertyBool("NO_RENAME", true);
}

bool HotkeyInfo::SaveToStream_Text(FILE* file, bool withBlock)
{
    // Skipping counts as success, otherwise Save would give up the whole file. Reserved records
    // need no block because they are created from the fixed list at each start.
    if (reserved || eventCommand.empty()) return true;
    GenerateNames();
    {
        // The inner scope destroys the block object before ferror is asked, so anything written at
        // its end is covered by the result too.
        TStartTextFileBlock block("hotKey", GetName(), file, withBlock);
        TVX_WriteKeyText(file, "desc", desc.c_str());
        TVX_WriteKeyText(file, "eventCommand", eventCommand.c_str());
        TVX_WriteKeyInt(file, "keyCode", keyCode);
        TVX_WriteKeyInt(file, "modifiers", modifiers);
        TVX_WriteKeyInt(file, "eventID", eventID);
        TVX_WriteKeyText(file, "auxName01", auxName01.c_str());
        TVX_WriteKeyText(file, "auxName02", auxName02.c_str());
    }
    return !ferror(file);
}

// Takes one key and value of a block. Unknown keys are ignored and still return true, and a field
// the block doesn't mention keeps the value from the constructor.
bool HotkeyInfo::LoadFromStream_Text_ConsiderCommand(FILE*, const char* key, const char* value)
{
    const std::string k = key ? key : "";
    const char* text = value ? value : "";
    if (KZMIsKeyAnyCase(k, "desc")) desc = text;
    else if (KZMIsKeyAnyCase(k, "eventCommand")) eventCommand = text;
    else if (KZMIsKeyAnyCase(k, "auxName01")) auxName01 = text;
    else if (KZMIsKeyAnyCase(k, "auxName02")) auxName02 = text;
    else if (hotkey_table::IsKey(k, "keyCode")) keyCode = TVX_TextToInt(text);
    else if (hotkey_table::IsKey(k, "modifiers")) modifiers = TVX_TextToInt(text);
    else if (hotkey_table::IsKey(k, "eventID")) eventID = TVX_TextToInt(text);
    return true;
}

// Rebuilds the texts from the current binding, so it must run again after a change. Code 71
// without modifiers and SetViewportShadingOption_UseLighting give "UseLighting ( G )".
void HotkeyInfo::GenerateNames()
{
    actionText = RemoveCommonPrefixes(eventCommand);
    // These commands act on something named in auxName01; showing that name tells several bindings
    // of the same command apart.
    if (actionText == "SetCurrentTool" || actionText == "ToolCheckBoxChecked" ||
        actionText == "SetViewportDisplayTextureChannel")
        actionText = auxName01;
    else if (actionText == "UseToolPreset")
        actionText = "Tool Preset-" + auxName01;
    else if (actionText == "UseViewportPreset")
        actionText = "Viewport Preset-" + auxName01;
    else if (actionText == "UseBrushTilePreset")
        actionText = "Brush Tile Preset-" + auxName01;
    else if (actionText == "ApplySelectionPresets")
        actionText = "Selection Preset-" + auxName01;
    keyText = TVX_HotkeyKeyText(keyCode, modifiers);
    displayName = actionText + " ( " + keyText + " )";
    // The text goes in as an argument, not as the format, because it can contain a percent sign:
    // key code 37 is named "%".
    SetName("%s", displayName.c_str());
}

// Drops everything up to and including the marker, then puts the replacement in front:
// "SetBrushAdjustmentMode_Size" would become "AdjustBrushSize". A command without a marker comes
// back unchanged.
std::string RemoveCommonPrefixes(const std::string& command)
{
    for (const hotkey_table::Prefix& prefix : hotkey_table::kPrefixes) {
        const size_t at = command.find(prefix.marker);
        if (at == std::string::npos) continue;
        return prefix.replacement + command.substr(at + std::char_traits<char>::length(prefix.marker));
    }
    return command;
}

// Codes 33 to 126 are printable ASCII and name themselves, so 71 is "G"; 32 and 127 fall outside
// and get words from the table. The ranges don't overlap, so the order of the lookups only matters
// for speed. An unlisted code such as 250 gives "KEYCODE=250".
std::string GetNameFromKeycode(int keyCode)
{
    if (keyCode >= 33 && keyCode <= 126) return std::string(1, static_cast<char>(keyCode));
    std::string name;
    if (hotkey_table::NumberedKeyName(keyCode, name)) return name;
    for (const hotkey_table::KeyRange& range : hotkey_table::SpecialKeyNames())
        if (keyCode >= range.first && keyCode <= range.last) return range.names[static_cast<size_t>(keyCode - range.first)];
    name = "KEYCODE=";
    KZMAppendInt(name, keyCode);
    return name;
}

// The modifiers are tested as separate bits and written in a fixed order, so shift and control
// with code 83 always read "SHIFT+CTRL+S".
std::string TVX_HotkeyKeyText(int keyCode, int modifiers)
{
    std::string text;
    if (modifiers & TVX_Hotkey_Shift) text += "SHIFT+";
    if (modifiers & TVX_Hotkey_Ctrl) text += "CTRL+";
    if (modifiers & TVX_Hotkey_Alt) text += "ALT+";
    return text + GetNameFromKeycode(keyCode);
}

// Compares by character code, so upper case sorts before lower case. Records with the same command
// count as equal.
bool HotkeyInfoSortPredicate(const HotkeyInfo* first, const HotkeyInfo* second)
{
    return first->eventCommand < second->eventCommand;
}

// ---- TVX_HotkeyManager ----

TVX_HotkeyManager::TVX_HotkeyManager() : managerGroup(std::make_unique<TVX_TopTreeGroup>())
{
    SetName("TVX_HotkeyManager");
    managerGroup->SetName("Hotkeys");
}

TVX_HotkeyManager::~TVX_HotkeyManager()
{
    // The group refers to the records; it must not delete them.
    EmptyManagerGroup();
}

// Null while there is no hub, so callers must check the result.
TVX_HotkeyManager* TVX_GetHotkeyManager()
{
    TVX_WorkerManager* hub = TVX_Hub();
    return hub ? hub->HotkeyManager() : nullptr;
}

// The low 16 bits hold the key code and the high 16 the modifiers: code 83 with modifiers 2 gives
// 2 * 65536 + 83 = 131155. The mask keeps a large or negative code from spilling into the
// modifiers.
uint32_t TVX_HotkeyManager::GetKeyFromKeyAndModifier(int keyCode, int modifiers)
{
    return (static_cast<uint32_t>(keyCode) & 0xffffu) | (static_cast<uint32_t>(modifiers) << 16);
}

// Load must come last, since it looks for reserved records to protect and replaces defaults. Its
// result is not needed: when it fails, the bindings made here stand.
void TVX_HotkeyManager::UseDefaultSettings()
{
    CreateAllReservedHotkeys();
    CreateAllDefaultHotkeys();
    Load();
}

// Returns an existing record unchanged even when create is true. The table keeps ownership, so the
// pointer is good only until the record is deleted or replaced.
HotkeyInfo* TVX_HotkeyManager::GetHotkeyNode(int keyCode, int modifiers, bool create)
{
    const uint32_t key = GetKeyFromKeyAndModifier(keyCode, modifiers);
    if (auto found = table.find(key); found != table.end()) return found->second.get();
    if (!create) return nullptr;
    auto record = std::make_unique<HotkeyInfo>(keyCode, modifiers,
                                               std_string_printf("keyCode_%d_mod_%d", keyCode, modifiers).c_str());
    HotkeyInfo* made = record.get();
    table[key] = std::move(record);
    return made;
}

HotkeyInfo* TVX_HotkeyManager::CreateReservedHotkey(int keyCode, int modifiers, const char* command)
{
    HotkeyInfo* record = GetHotkeyNode(keyCode, modifiers, true);
    record->eventCommand = command ? command : "";
    // This flag keeps the record out of the file, out of reach of a loaded block and out of
    // deletion.
    record->reserved = true;
    return record;
}

void TVX_HotkeyManager::CreateAllReservedHotkeys()
{
    for (const hotkey_table::Binding& binding : hotkey_table::kReserved)
        CreateReservedHotkey(binding.keyCode, binding.modifiers, binding.command);
}

// Leaves the reserved flag as it finds it, so a pair in kDefaults must not also appear in
// kReserved: the reserved command would be overwritten.
HotkeyInfo* TVX_HotkeyManager::CreateDefaultHotkey(int keyCode, int modifiers, const char* command)
{
    HotkeyInfo* record = GetHotkeyNode(keyCode, modifiers, true);
    record->eventCommand = command ? command : "";
    return record;
}

void TVX_HotkeyManager::CreateAllDefaultHotkeys()
{
    for (const hotkey_table::Binding& binding : hotkey_table::kDefaults)
        CreateDefaultHotkey(binding.keyCode, binding.modifiers, binding.command);
}

// The file name is appended directly, so SettingsFolder must end with a separator. An empty result
// makes Save and Load return false.
std::string TVX_HotkeyManager::GetHotkeysFileName() const
{
    if (!App || App->SettingsFolder.empty()) return {};
    return App->SettingsFolder + "Hotkeys.ini";
}

bool TVX_HotkeyManager::Save()
{
    const std::string path = GetHotkeysFileName();
    if (path.empty()) return false;
    // The blocks are gathered in memory and replace the file in one step, so
    // a failed write never leaves a half-written file for the next start.
    char* buffer = nullptr;
    size_t size = 0;
    FILE* memory = open_memstream(&buffer, &size);
    if (!memory) return false;
    // TextFileIndent is shared by the text writers, so it is set to zero for these blocks and put
    // back afterwards.
    const int savedIndent = TextFileIndent;
    TextFileIndent = 0;
    bool written = true;
    // The call stands left of the && so that the remaining records are still written after one
    // fails.
    for (auto& [key, record] : table) written = record->SaveToStream_Text(memory, true) && written;
    TextFileIndent = savedIndent;
    // The stream must be closed before buffer and size are read, as only a flush or close makes
    // them final. The close is also a write that can fail.
    written = fclose(memory) == 0 && written;
    const std::string bytes(buffer ? buffer : "", buffer ? size : 0);
    free(buffer);
    return written && KZMReplaceFileAtomically(path, bytes);
}

bool TVX_HotkeyManager::Load()
{
    const std::string path = GetHotkeysFileName();
    if (path.empty()) return false;
    std::vector<unsigned char> bytes;
    if (!KZMReadWholeFile(path.c_str(), bytes)) {
        // When the first read fails, a hotkeys file in a neighbouring folder is tried as a source.
        // The second read alone decides whether that worked.
        const std::string older = std_string_printf("%s..%cVelmora%cHotkeys.ini", App->SettingsFolder.c_str(), '/', '/');
        KZMCopyFileIfAbsent(path.c_str(), older.c_str());
        if (!KZMReadWholeFile(path.c_str(), bytes)) return false;
    }
    const std::string text(bytes.begin(), bytes.end());
    if (!hotkey_table::IsWholeHotkeysText(text)) {
        OS.WarningMessage("The hotkeys file '%s' is damaged; its hotkeys were not loaded", path.c_str());
        return false;
    }
    // Every block is read before the table changes.
    std::vector<std::unique_ptr<HotkeyInfo>> read;
    // fmemopen may refuse a buffer of length zero, so empty text bypasses it.
    if (!text.empty()) {
        FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
        if (!file) return false;
        TVX_TextLineReader reader;
        bool whole = true;
        while (reader.Read(file)) {
            std::string key, value;
            reader.Split(key, value);
            if (!KZMIsKeyAnyCase(key, "hotKey")) continue;
            // The zeros are placeholders; the real codes come from the block, so the table key can
            // be worked out only after reading.
            auto record = std::make_unique<HotkeyInfo>(0, 0, "");
            if (!record->LoadFromStream_Text(file)) {
                whole = false;
                break;
            }
            read.push_back(std::move(record));
        }
        // Closed before whole is tested, so both outcomes release the stream.
        fclose(file);
        if (!whole) {
            OS.WarningMessage("The hotkeys file '%s' is damaged; its hotkeys were not loaded", path.c_str());
            return false;
        }
    }
    for (std::unique_ptr<HotkeyInfo>& record : read) {
        // A block that binds no command is passed over: the file never keeps
        // one (Save skips unbound records), so taking it would unbind a
        // default key only until the next save.
        if (record->eventCommand.empty()) continue;
        // Looked up without creating, so a block that is then skipped leaves no empty record
        // behind.
        const HotkeyInfo* held = GetHotkeyNode(record->keyCode, record->modifiers, false);
        // A block for code 83 with modifiers 2, for example, is ignored because SaveProject holds
        // that pair.
        if (held && held->reserved) continue;
        if (held) EmptyManagerGroup();  // the tree must not keep the record replaced here
        // If the file has two blocks for the same pair, the later one wins. std::move is only a
        // cast here, so the record can still be read for its key.
        table[GetKeyFromKeyAndModifier(record->keyCode, record->modifiers)] = std::move(record);
    }
    return true;
}

// Once confirmed, this also rewrites the file, which then holds just the five default bindings.
void TVX_HotkeyManager::ResetAllHotkeys()
{
    if (!OS.MessageYesNo("%s", Lang.GetText(1708))) return;
    EmptyManagerGroup();
    table.clear();
    CreateAllReservedHotkeys();
    CreateAllDefaultHotkeys();
    Save();
}

void TVX_HotkeyManager::DeleteHighlightedHotkeys()
{
    int highlighted = 0;
    std::vector<uint32_t> doomed;
    for (auto& [key, record] : table) {
        if (!record->MultiSelected()) continue;
        ++highlighted;
        // One reserved record among the highlighted ones cancels the whole deletion, before any
        // question is asked.
        if (record->reserved) return;
        // Keys are collected first and erased later, since erasing inside the loop would
        // invalidate its iterator and act before the user has agreed.
        doomed.push_back(key);
    }
    if (highlighted == 0) return;
    const bool yes = highlighted == 1 ? OS.MessageYesNo("%s", Lang.GetText(304))
                                      : OS.MessageYesNo(TVX_FormatText(1062), highlighted);
    if (!yes) return;
    EmptyManagerGroup();
    for (uint32_t key : doomed) hotkey_table::DeleteRecord(table, key);
    Save();
}

// Afterwards the tree shows nothing until UpdateManagerGroup runs again.
void TVX_HotkeyManager::EmptyManagerGroup()
{
    managerGroup->ClearAllItemsInTree();
    managerGroup->Empty();
}

void TVX_HotkeyManager::UpdateManagerGroup()
{
    EmptyManagerGroup();
    managerGroup->SetName("Hotkeys");
    std::vector<HotkeyInfo*> reservedRecords, editable;
    for (auto& [key, record] : table) {
        if (record->eventCommand == "DummyEvent") continue;
        (record->reserved ? reservedRecords : editable).push_back(record.get());
    }
    // The stable sort keeps records with equal commands in table order, which is by modifiers and
    // then by key code.
    std::stable_sort(editable.begin(), editable.end(), HotkeyInfoSortPredicate);
    std::stable_sort(reservedRecords.begin(), reservedRecords.end(), HotkeyInfoSortPredicate);
    auto addGroup = [this](const char* name, const std::vector<HotkeyInfo*>& records) {
        auto* group = new TVX_TreeGroup;
        group->SetName("%s", name);
        managerGroup->LinkChild(group);
        for (HotkeyInfo* record : records) {
            // Records don't get their names when created or loaded, so they are made here, just
            // before display.
            record->GenerateNames();
            group->AddItem(record);
        }
    };
    addGroup("User Editable", editable);
    addGroup("Reserved", reservedRecords);
}
