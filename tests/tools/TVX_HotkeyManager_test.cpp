/*
 * Tests the hotkey table from key press to command and from table to file and back. Each test gets
 * a worker manager with a started-up hotkey manager and replaces the handler of event 15006 with a
 * recorder, so a press shows up as a recorded name and id instead of running a command. User
 * messages and boxes are checked through the lists the base fixture collects. Several tests create
 * further managers that read and write the same hotkeys file, which makes the file the only link
 * between the tables being compared.
 */
#include "tools/presets/TVX_HotkeyManager.h"

#include <filesystem>
#include <map>
#include <tuple>

#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "mesh/TVX_TreeGroup.h"
#include "tools/TVX_Parameter.h"
#include "tools/presets/TVX_PresetManager.h"
#include "tools/presets/TVX_ToolPreset.h"
#include "tools/ToolsFixture.h"

namespace {

// Every command event 15006 the dispatch processed: name and id.
std::vector<std::pair<std::string, int>> g_called;
// The recorder returns this value, and ProcessHotkey passes it on as whether the key was consumed.
// A test sets it to false to play a front end that does not know the command.
bool g_answer = true;

// Stands in for the front end's command handler. It notes string parameter 0 as the command name
// and integer parameter 0 as the id, so a test can tell both how often a press dispatched and with
// what argument.
bool RecordCallByName(KZMEvent* event)
{
    // The name may come as null, and building a std::string from null is undefined, so null is
    // recorded as an empty name.
    const char* name = event->GetStringParameter(0);
    g_called.emplace_back(name ? name : "", event->intParams[0]);
    return g_answer;
}

// A tool with one check box and a check-box triple whose last member is "Tilt".
class CheckBoxTool : public TVX_Tool {
public:
    CheckBoxTool() { SetName("Check Box Tool"); }
    void UpdateParameters() override
    {
        AddBoolParameter("Antialias", "", &antialias);
        AddBoolParameterTriplet("Axes", "", "X", "", &axes[0], "Y", "", &axes[1], "Tilt", "", &axes[2]);
        TVX_Parameter* locked = AddBoolParameter("Locked", "", &lockedValue);
        // The option exists but is disabled, which is what leads a hotkey for it to the "is
        // disabled" warning rather than to "is not present".
        locked->SetDisplayEnabled(false);
    }
    // The parameters are handed the addresses of these members, so the members belong to the tool
    // and not to the function that registers them.
    bool antialias = false;
    bool axes[3] = {false, false, false};
    bool lockedValue = false;
};

// Fixture for the tests below: it installs the recorder, gives short access to the worker
// manager's hotkey manager and its file, and can photograph the table for before-and-after
// comparisons.
class Hotkeys : public ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        // The recorder's globals outlive a test, so calls or a false answer left by the previous
        // one must be reset here before anything is pressed.
        g_called.clear();
        g_answer = true;
        KZMEvents_RegisterEvent(15006, RecordCallByName);
        ASSERT_NE(Manager(), nullptr);
    }
    void TearDown() override
    {
        // The recorder is taken out before the base fixture tears down, so it does not stay
        // registered for tests that run later in the same process.
        KZMEvents_RegisterEvent(15006, nullptr);
        ToolsTest::TearDown();
    }
    TVX_HotkeyManager* Manager() const { return App->GetWorkerManager()->HotkeyManager(); }
    // The path is asked of the manager rather than built here, so a file a test writes, removes or
    // reads is the very one Load and Save use.
    std::string FileName() const { return Manager()->GetHotkeysFileName(); }
    std::string FileBytes() const { return ReadWholeFile(FileName()); }
    void WriteFile(const std::string& bytes) const
    {
        // Binary mode keeps every "\n" as one byte. Text mode on Windows would write "\r\n", which
        // would upset the byte-for-byte comparisons and the test that cuts the file at each
        // offset.
        FILE* file = fopen(FileName().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
    // What a binding does, per combination.
    using Row = std::tuple<std::string, int, std::string, std::string, bool>;
    // Copies the values out of the records instead of keeping their pointers, so a record changed
    // in place shows up as a difference. Texts derived from the binding and the highlight are not
    // part of a row, so a comparison says nothing about them.
    std::map<uint32_t, Row> Snapshot() const
    {
        std::map<uint32_t, Row> rows;
        for (const auto& [key, record] : Manager()->Table())
            rows[key] = {record->eventCommand, record->eventID, record->auxName01, record->auxName02, record->reserved};
        return rows;
    }
    // Makes the new tool the current one, since check-box hotkeys are resolved against the current
    // tool. The tool must be put in its list first, because ChangeTool is given tool->toolList.
    CheckBoxTool* AddCheckBoxTool()
    {
        auto* tool = new CheckBoxTool;
        Tools()->AddToolToList(tool, Tools()->utilityTools);
        Tools()->ChangeTool(nullptr, tool->toolList, tool);
        return tool;
    }
};

// One expected table entry. The modifiers are bits that add up: 1 is Shift, 2 is Ctrl and 4 is
// Alt, so 3 means Shift+Ctrl and 7 means all three.
struct Binding {
    int keyCode;
    int modifiers;
    const char* command;
};

// The fixed table, in the order the user guide lists it.
const Binding kReserved[] = {
    {13, 0, "EnterPressedForTool"},     {32, 0, "ToggleMenuFrame"},        {27, 0, "CancelEverything"},
    {32, 1, "SetViewportHotSelection"}, {32, 2, "ToggleMaximizeViewport"}, {83, 2, "SaveProject"},
    {83, 3, "SaveProjectAs"},           {79, 2, "LoadProject"},            {81, 2, "ExitRequested"},
    {340, 0, "ToggleMoveView"},         {341, 0, "ToggleZoomView"},        {342, 0, "ToggleRotateView"},
    {344, 0, "RefreshAllViewports"},    {315, 2, "MoveViewport_Up"},       {317, 2, "MoveViewport_Down"},
    {314, 2, "MoveViewport_Left"},      {316, 2, "MoveViewport_Right"},    {317, 0, "SetViewportToFront"},
    {315, 0, "SetViewportToBack"},      {314, 0, "SetViewportToLeft"},     {316, 0, "SetViewportToRight"},
    {317, 1, "SetViewportToTop"},       {315, 1, "SetViewportToBottom"},   {86, 0, "SetViewportBrushTile"},
    {86, 1, "SetToolToBrushTileSetup"}, {82, 0, "SetViewportQuickRender"}, {65, 2, "SelectAll"},
    {85, 2, "SelectNone"},              {83, 0, "SoftenSelection"},        {83, 1, "SoftenSelection"},
    {83, 4, "SoftenSelection"},         {78, 0, "HardenSelection"},        {78, 4, "HardenSelection"},
    {90, 2, "Undo"},                    {90, 3, "Redo"},                   {340, 4, "ExitRequested"},
};
// The bindings present at start-up that the user may change or delete. No combination here may
// also occur in kReserved, because a combination has one record and the size checks add the
// lengths of both arrays.
const Binding kDefaults[] = {
    {71, 0, "SetViewportShadingOption_UseLighting"},
    {79, 0, "SetViewportShadingOption_WireFrameOverlay"},
    {79, 1, "SetViewportShadingOption_VertexOverlay"},
    {67, 1, "SwapBrushColors"},
    {8, 0, "SetCurrentToolToPrevious"},
};

// A key press must reach exactly the command the table names, with no id,
// whatever the modifiers: Ctrl+Z undoes, Shift+Ctrl+Z redoes, plain S softens.
TEST_F(Hotkeys, StartUpTableDispatchesEveryBindingByName)
{
    // With 36 reserved and 5 default bindings the table must hold 41 records. An extra record in
    // the manager, or a combination listed twice in the arrays, would break the sum.
    EXPECT_EQ(Manager()->Table().size(), std::size(kReserved) + std::size(kDefaults));
    for (bool reserved : {true, false}) {
        const Binding* first = reserved ? std::begin(kReserved) : std::begin(kDefaults);
        const Binding* last = reserved ? std::end(kReserved) : std::end(kDefaults);
        for (const Binding* b = first; b != last; ++b) {
            SCOPED_TRACE(std::string(b->command) + " " + std::to_string(b->keyCode) + "/" + std::to_string(b->modifiers));
            const HotkeyInfo* record = Manager()->GetHotkeyNode(b->keyCode, b->modifiers, false);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->reserved, reserved);
            // Cleared for each binding, so that a size of 1 below means this press dispatched
            // exactly once.
            g_called.clear();
            EXPECT_TRUE(Manager()->ProcessHotkey(b->keyCode, b->modifiers, true));
            ASSERT_EQ(g_called.size(), 1u);
            EXPECT_EQ(g_called[0].first, b->command);
            // An id of -1 is how a binding without an argument is stored and dispatched.
            EXPECT_EQ(g_called[0].second, -1);
        }
    }
    // The table key: code low, modifiers high.
    EXPECT_EQ(TVX_HotkeyManager::GetKeyFromKeyAndModifier(90, 2), 0x2005Au);
}

// Three ways for a press to return false: no record, a record without a command, and a command the
// handler declines. The last GetHotkeyNode argument decides whether a missing record is created,
// so asking with false leaves the table alone.
TEST_F(Hotkeys, KeyWithoutBindingOrCommandIsNotConsumed)
{
    EXPECT_FALSE(Manager()->ProcessHotkey(75, 0, false));  // K: no record
    Manager()->GetHotkeyNode(75, 0, true);                // a record without a command
    EXPECT_FALSE(Manager()->ProcessHotkey(75, 0, false));
    // A command the front end does not know is not consumed either.
    g_answer = false;
    EXPECT_FALSE(Manager()->ProcessHotkey(90, 2, false));
    // The single recorded call is Ctrl+Z: it was dispatched and declined, while the two presses of
    // K never reached the handler.
    EXPECT_EQ(g_called.size(), 1u);
}

TEST_F(Hotkeys, KeyTextsAndDisplayNames)
{
    // The codes are mostly the two ends of each named range and the first code past it. For
    // instance 193 to 212 give SPECIAL1 to SPECIAL20 and 213 falls back to "KEYCODE=213"; 340 to
    // 363 give F1 to F24 and 364 is already NUMLOCK. Modifier prefixes come in the fixed order
    // SHIFT, CTRL, ALT, whatever the key.
    const std::pair<std::pair<int, int>, const char*> keys[] = {
        {{65, 3}, "SHIFT+CTRL+A"}, {{1000, 0}, "KEYCODE=1000"}, {{7, 0}, "KEYCODE=7"}, {{33, 7}, "SHIFT+CTRL+ALT+!"},
        {{126, 4}, "ALT+~"},       {{8, 0}, "BACKSPACE"},       {{9, 0}, "TAB"},       {{127, 0}, "DELETE"},
        {{193, 0}, "SPECIAL1"},    {{212, 0}, "SPECIAL20"},     {{213, 0}, "KEYCODE=213"}, {{300, 0}, "START"},
        {{314, 0}, "LEFT"},        {{323, 0}, "HELP"},          {{324, 0}, "NUMPAD0"},  {{333, 0}, "NUMPAD9"},
        {{336, 0}, "FOO"},         {{339, 0}, "DIVIDE"},        {{340, 0}, "F1"},       {{363, 0}, "F24"},
        {{364, 0}, "NUMLOCK"},     {{367, 0}, "PAGEDOWN"},      {{368, 0}, "SPACE"},    {{370, 0}, "ENTER"},
        {{371, 0}, "NUMPAD_F1"},   {{374, 0}, "NUMPAD_F4"},     {{375, 0}, "NUMPAD_HOME"}, {{384, 0}, "NUMPAD_INSERT"},
        {{385, 0}, "NUMPAD_DELETE"}, {{386, 0}, "NUMPAD_EQUAL"}, {{387, 0}, "NUMPAD_MULTIPLY"},
        {{392, 0}, "NUMPAD_DIVIDE"}, {{393, 0}, "WINDOWS_LEFT"}, {{395, 0}, "WINDOWS_MENU"}, {{396, 0}, "CONTROL"},
        {{397, 0}, "KEYCODE=397"},
    };
    for (const auto& [combination, text] : keys) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TVX_HotkeyKeyText(combination.first, combination.second), text);
    }
    // Each row is command, stored argument and expected action text. A plain command keeps its
    // name, a known prefix is cut off, and where the command takes an argument the argument's name
    // replaces the command, with the kind of preset put in front for presets.
    const std::tuple<const char*, const char*, const char*> actions[] = {
        {"SaveProject", "", "SaveProject"},
        {"SetViewportShadingOption_UseLighting", "", "UseLighting"},
        {"OnSelectSecondaryMenu_Viewport", "", "Menu_Viewport"},
        {"CentreViewport_All", "", "CenterViewport_All"},
        {"SetBrushAdjustmentMode_Size", "", "AdjustBrushSize"},
        {"SetActionPanelMode_Paint", "", "Paint"},
        {"XChangeViewportSetup_Quad", "", "Quad"},  // the marker anywhere in the name
        {"SetCurrentTool", "Paint Brush", "Paint Brush"},
        {"ToolCheckBoxChecked", "Antialias", "Antialias"},
        {"SetViewportDisplayTextureChannel", "Bump", "Bump"},
        {"UseToolPreset", "Soft", "Tool Preset-Soft"},
        {"UseViewportPreset", "Four", "Viewport Preset-Four"},
        {"UseBrushTilePreset", "Bricks", "Brush Tile Preset-Bricks"},
        {"ApplySelectionPresets", "Head", "Selection Preset-Head"},
    };
    for (const auto& [command, aux, action] : actions) {
        SCOPED_TRACE(command);
        HotkeyInfo record(83, 2, "");
        record.eventCommand = command;
        record.auxName01 = aux;
        // The texts are derived from the fields at the moment of this call, so the command and
        // argument must be set before it. For key 83 with modifier 2 the display name becomes the
        // action followed by " ( CTRL+S )".
        record.GenerateNames();
        EXPECT_EQ(record.actionText, action);
        EXPECT_EQ(record.displayName, std::string(action) + " ( CTRL+S )");
        EXPECT_STREQ(record.GetName(), record.displayName.c_str());
    }
}

// The file holds the editable bound records in key order, nothing else; a
// second manager reads it back to the same table and writes the same bytes.
TEST_F(Hotkeys, FileBytesWrittenAndReadBack)
{
    // Binding saves by itself: no Save call stands between this line and the check of the file's
    // bytes.
    ASSERT_TRUE(Manager()->BindEventToHotkey(75, 2, "SetActionPanelMode_Paint", 7));
    Manager()->GetHotkeyNode(76, 0, true);  // unbound: not written
    // Blocks follow the numeric table key, which is the modifiers times 65536 plus the key code.
    // All unmodified keys therefore come first (8, 71, 79), then Shift (67, 79), then Ctrl (75),
    // so C with Shift stands after O without. An empty argument still gets its line, with the tab
    // and nothing after it.
    const std::string expected =
        "hotKey\tSetCurrentToolToPrevious ( BACKSPACE )\n{\n\tdesc\tkeyCode_8_mod_0\n"
        "\teventCommand\tSetCurrentToolToPrevious\n\tkeyCode\t8\n\tmodifiers\t0\n\teventID\t-1\n"
        "\tauxName01\t\n\tauxName02\t\n}\n"
        "hotKey\tUseLighting ( G )\n{\n\tdesc\tkeyCode_71_mod_0\n"
        "\teventCommand\tSetViewportShadingOption_UseLighting\n\tkeyCode\t71\n\tmodifiers\t0\n\teventID\t-1\n"
        "\tauxName01\t\n\tauxName02\t\n}\n"
        "hotKey\tWireFrameOverlay ( O )\n{\n\tdesc\tkeyCode_79_mod_0\n"
        "\teventCommand\tSetViewportShadingOption_WireFrameOverlay\n\tkeyCode\t79\n\tmodifiers\t0\n\teventID\t-1\n"
        "\tauxName01\t\n\tauxName02\t\n}\n"
        "hotKey\tSwapBrushColors ( SHIFT+C )\n{\n\tdesc\tkeyCode_67_mod_1\n"
        "\teventCommand\tSwapBrushColors\n\tkeyCode\t67\n\tmodifiers\t1\n\teventID\t-1\n"
        "\tauxName01\t\n\tauxName02\t\n}\n"
        "hotKey\tVertexOverlay ( SHIFT+O )\n{\n\tdesc\tkeyCode_79_mod_1\n"
        "\teventCommand\tSetViewportShadingOption_VertexOverlay\n\tkeyCode\t79\n\tmodifiers\t1\n\teventID\t-1\n"
        "\tauxName01\t\n\tauxName02\t\n}\n"
        "hotKey\tPaint ( CTRL+K )\n{\n\tdesc\tkeyCode_75_mod_2\n"
        "\teventCommand\tSetActionPanelMode_Paint\n\tkeyCode\t75\n\tmodifiers\t2\n\teventID\t7\n"
        "\tauxName01\t\n\tauxName02\t\n}\n";
    EXPECT_EQ(FileBytes(), expected);
    // No temporary file is left beside it.
    int files = 0;
    // Counts every name containing "Hotkeys", so a temporary file with an added prefix or suffix
    // would be counted too and make the total 2.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(FileName()).parent_path()))
        files += entry.path().filename().string().find("Hotkeys") != std::string::npos ? 1 : 0;
    EXPECT_EQ(files, 1);

    // Only the reserved bindings are created here, not the defaults. The defaults found in the
    // table afterwards must then have come from the file, and 36 + 5 + 1 records proves that all
    // of them did.
    TVX_HotkeyManager other;
    other.CreateAllReservedHotkeys();
    ASSERT_TRUE(other.Load());
    const HotkeyInfo* paint = other.GetHotkeyNode(75, 2, false);
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(paint->eventCommand, "SetActionPanelMode_Paint");
    EXPECT_EQ(paint->eventID, 7);
    EXPECT_EQ(paint->desc, "keyCode_75_mod_2");
    EXPECT_EQ(other.Table().size(), std::size(kReserved) + std::size(kDefaults) + 1);
    // Removed first, so that the bytes compared below can only be those the second manager wrote.
    std::filesystem::remove(FileName());
    ASSERT_TRUE(other.Save());
    EXPECT_EQ(FileBytes(), expected);
}

TEST_F(Hotkeys, FileMergesOverDefaultsButNeverOverReservedKeys)
{
    // Four blocks, each for one rule. The first aims at the reserved Ctrl+S. The second has header
    // and field names in capitals, an unknown field and no modifiers, which counts as 0, so it
    // rebinds plain G. The last two name the same combination, 72 with Alt, to show which one
    // stays.
    WriteFile(
        "hotKey\tignored\n{\n\tdesc\tmine\n\teventCommand\tTakeOver\n\tkeyCode\t83\n\tmodifiers\t2\n}\n"
        "stray text outside blocks is skipped\n"
        "HOTKEY\tx\n{\n\tEVENTCOMMAND\tSwapBrushColors\n\tkeyCode\t71\n\tunknown\t5\n}\n"
        "hotKey\ty\n{\n\teventCommand\tFirst\n\tkeyCode\t72\n\tmodifiers\t4\n\teventID\t12abc\n}\n"
        "hotKey\tz\n{\n\teventCommand\tSecond\n\tkeyCode\t72\n\tmodifiers\t4\n\tauxName01\tSome Tool\n}\n");
    // Rebuilds the table and reads the file just written on top of it; the manager was set up
    // before the test wrote the file and would not know of it otherwise.
    Manager()->UseDefaultSettings();
    EXPECT_EQ(Manager()->GetHotkeyNode(83, 2, false)->eventCommand, "SaveProject");
    EXPECT_EQ(Manager()->GetHotkeyNode(71, 0, false)->eventCommand, "SwapBrushColors");
    const HotkeyInfo* later = Manager()->GetHotkeyNode(72, 4, false);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->eventCommand, "Second");
    EXPECT_EQ(later->auxName01, "Some Tool");
    // The later block has no eventID line and the record ends at -1, so nothing of the earlier
    // block's fields carries over into it.
    EXPECT_EQ(later->eventID, -1);
    // A default the file lacks is back after a new project.
    EXPECT_EQ(Manager()->GetHotkeyNode(8, 0, false)->eventCommand, "SetCurrentToolToPrevious");
}

// A block that binds no command leaves the key as it was: the table that was
// read is the one a save keeps (found by fuzzing: the default of G was
// unbound after reading, bound again after a save and a new start).
TEST_F(Hotkeys, ABlockWithoutACommandChangesNothing)
{
    // Two ways to lack a command: the first block has only a field name the reader does not know,
    // the second an eventCommand with an empty value. The first aims at a key with a default,
    // which must stay, the second at a free key, which must not even get an empty record.
    WriteFile("hotKey\tG\n{\n\tdesc\tkeyCode_71_mod_0\n\teventSaveProject\tx\n\tkeyCode\t71\n\tmodifiers\t0\n}\n"
              "hotKey\tH\n{\n\teventCommand\t\n\tkeyCode\t72\n\tmodifiers\t4\n}\n");
    Manager()->UseDefaultSettings();
    EXPECT_EQ(Manager()->GetHotkeyNode(71, 0, false)->eventCommand, "SetViewportShadingOption_UseLighting");
    EXPECT_EQ(Manager()->GetHotkeyNode(72, 4, false), nullptr);
    // Saving, reading into a fresh manager and saving again must give the same bytes. If reading
    // had altered a binding without a command, the two files would differ.
    ASSERT_TRUE(Manager()->Save());
    const std::string saved = FileBytes();
    TVX_HotkeyManager again;
    again.UseDefaultSettings();
    ASSERT_TRUE(again.Save());
    EXPECT_EQ(FileBytes(), saved);
}

TEST_F(Hotkeys, EarlierProductFileIsCopiedWhenNoneExists)
{
    // The older file is looked at only when the manager's own file is absent, so that one has to
    // go first.
    std::filesystem::remove(FileName());
    const std::string older = config.Write("Velmora/Hotkeys.ini",
                                           "hotKey\t\n{\n\teventCommand\tOldCommand\n\tkeyCode\t74\n\tmodifiers\t0\n}\n");
    ASSERT_TRUE(Manager()->Load());
    EXPECT_EQ(Manager()->GetHotkeyNode(74, 0, false)->eventCommand, "OldCommand");
    EXPECT_EQ(FileBytes(), ReadWholeFile(older));
}

// A file cut anywhere is either taken whole (the cut falls between blocks)
// or refused with a warning; the table never takes part of it.
TEST_F(Hotkeys, DamagedFileIsRefusedAndTheTableUnchanged)
{
    // The middle block rebinds G, which has a default, while the outer two use keys without a
    // binding. That makes each block visible on its own: 72 and 73 by having a record at all, 71
    // by which command it holds.
    const std::string blocks[] = {
        "hotKey\ta\n{\n\teventCommand\tFirst\n\tkeyCode\t72\n\tmodifiers\t0\n}\n",
        "hotKey\tb\n{\n\teventCommand\tSecond\n\tkeyCode\t71\n\tmodifiers\t0\n}\n",
        "hotKey\tc\n{\n\teventCommand\tThird\n\tkeyCode\t73\n\tmodifiers\t0\n}\n",
    };
    const std::string whole = blocks[0] + blocks[1] + blocks[2];
    const std::map<uint32_t, Row> before = Snapshot();
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        const std::string prefix = whole.substr(0, cut);
        // Blocks opened and closed within the prefix.
        int opened = 0, closed = 0;
        // Works out from the text alone how many blocks are complete, so the expectation does not
        // depend on the reader under test. A brace counts only at the start of a line.
        for (size_t i = 0; i < prefix.size(); ++i) {
            const bool lineStart = i == 0 || prefix[i - 1] == '\n';
            opened += lineStart && prefix[i] == '{';
            closed += lineStart && prefix[i] == '}';
        }
        WriteFile(prefix);
        messages.clear();
        // A new manager for each cut, since bindings taken from an earlier prefix would otherwise
        // still be in the table. It starts with the defaults, so the command of G can show whether
        // the second block was applied.
        TVX_HotkeyManager probe;
        probe.CreateAllReservedHotkeys();
        probe.CreateAllDefaultHotkeys();
        const size_t base = probe.Table().size();
        const bool loaded = probe.Load();
        // After the last whole block only the start of a header may follow;
        // once "hotKey" is there, its block is missing.
        size_t tail = 0;
        for (size_t i = 0; i < prefix.size(); ++i)
            if ((i == 0 || prefix[i - 1] == '\n') && prefix[i] == '}') tail = i + 1;
        while (tail < prefix.size() && prefix[tail] == '\n') ++tail;
        // Refused when a block is left open, or when at least the 6 letters of "hotKey" follow the
        // last closed block. The first block is 58 bytes long: a cut at 58 loads one block, a cut
        // at 63 leaves "hotKe" and still loads, and a cut at 64 completes the word and is refused.
        // An empty file loads as well, with no blocks.
        const bool refused = opened > closed || prefix.size() - tail >= 6;
        EXPECT_EQ(loaded, !refused);
        if (!loaded) {
            // G alone would not show the first block slipping in, so the table's size is compared
            // too.
            EXPECT_EQ(probe.Table().size(), base);
            EXPECT_EQ(probe.GetHotkeyNode(71, 0, false)->eventCommand, "SetViewportShadingOption_UseLighting");
            ASSERT_FALSE(messages.empty());
            EXPECT_EQ(messages.back(), "! The hotkeys file '" + FileName() + "' is damaged; its hotkeys were not loaded");
            continue;
        }
        EXPECT_EQ(opened, closed);
        // Exactly the complete blocks were taken.
        EXPECT_EQ(probe.GetHotkeyNode(72, 0, false) != nullptr, closed >= 1);
        EXPECT_EQ(probe.GetHotkeyNode(71, 0, false)->eventCommand,
                  closed >= 2 ? "Second" : "SetViewportShadingOption_UseLighting");
        EXPECT_EQ(probe.GetHotkeyNode(73, 0, false) != nullptr, closed >= 3);
    }
    // Other damage: a header without its brace, a stray closing brace.
    for (const char* damaged : {"hotKey\ta\n\teventCommand\tX\n\tkeyCode\t71\n}\n", "}\nhotKey\ta\n{\n}\n",
                                "hotKey\ta\n{\n\tkeyCode\t71\n{\n}\n"}) {
        SCOPED_TRACE(damaged);
        WriteFile(damaged);
        EXPECT_FALSE(Manager()->Load());
        // The rows taken at the start still serve here, because the cuts above were loaded into
        // separate managers and not into this one.
        EXPECT_EQ(Snapshot(), before);
    }
}

// Reserved keys take no binding: the user is told, the key stays reserved,
// the assignment ends, and the file is not written.
TEST_F(Hotkeys, ArmedAssignmentToReservedKeyIsRefused)
{
    // With the file gone, its absence after the refusal proves that nothing was saved.
    std::filesystem::remove(FileName());
    Manager()->ArmHotkeyAssignment("SwapBrushColors", -1);
    // While an assignment is armed the next press is the key to assign: it counts as consumed even
    // when refused, and its own command does not run.
    EXPECT_TRUE(Manager()->ProcessHotkey(83, 2, true));
    EXPECT_TRUE(g_called.empty());
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "Cannot assign this hotkey to this action ( reserved? )");
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "! Cannot assign this hotkey to this action ( reserved? )");
    EXPECT_FALSE(Manager()->IsHotkeyAssignmentArmed());
    EXPECT_EQ(Manager()->GetHotkeyNode(83, 2, false)->eventCommand, "SaveProject");
    EXPECT_FALSE(std::filesystem::exists(FileName()));
    // Disarmed: the next Ctrl+S saves again.
    EXPECT_TRUE(Manager()->ProcessHotkey(83, 2, true));
    ASSERT_EQ(g_called.size(), 1u);
    EXPECT_EQ(g_called[0].first, "SaveProject");
}

// Arming holds for one key press. The same combination is then armed again, which shows that an
// editable key may be rebound and that the new command and id replace the old ones.
TEST_F(Hotkeys, ArmedAssignmentBindsTheKeyAndSaves)
{
    Manager()->ArmHotkeyAssignment("SelectInvert", 5);
    // The last argument decides how the result is told: with false it goes to the message list
    // alone, with true it also appears in a box.
    EXPECT_TRUE(Manager()->ProcessHotkey(73, 2, false));
    EXPECT_TRUE(scripted.boxes.empty());
    EXPECT_EQ(messages.back(), "! Hotkey successfully assigned to this action");
    EXPECT_NE(FileBytes().find("\teventCommand\tSelectInvert\n\tkeyCode\t73\n\tmodifiers\t2\n\teventID\t5\n"),
              std::string::npos);
    Manager()->ArmHotkeyAssignment("SelectGrow", 6);
    EXPECT_TRUE(Manager()->ProcessHotkey(73, 2, true));
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "Hotkey successfully assigned to this action");
    EXPECT_EQ(messages.back(), "> Hotkey successfully assigned to this action");
    EXPECT_TRUE(Manager()->ProcessHotkey(73, 2, true));
    ASSERT_EQ(g_called.size(), 1u);
    EXPECT_EQ(g_called[0], std::make_pair(std::string("SelectGrow"), 6));
}

// A binding whose argument cannot be stored by name leaves the key exactly as
// it was (and the file unwritten); a new key that fails leaves no record.
TEST_F(Hotkeys, FailedRebindingKeepsTheOldBinding)
{
    TVX_Tool* paint = Tools()->GetToolByName("Paint Brush");
    ASSERT_NE(paint, nullptr);
    // The id given for SetCurrentTool is turned into the tool's name when the binding is made, and
    // it is this name that is looked up at each press. An id without a tool therefore cannot be
    // bound.
    ASSERT_TRUE(Manager()->BindEventToHotkey(80, 1, "SetCurrentTool", static_cast<int>(paint->GetID())));
    const std::string saved = FileBytes();
    const std::map<uint32_t, Row> before = Snapshot();
    EXPECT_FALSE(Manager()->BindEventToHotkey(80, 1, "SetCurrentTool", 3));  // 3 names no tool
    EXPECT_FALSE(Manager()->BindEventToHotkey(80, 1, "UseToolPreset", -1));  // nothing highlighted
    // One box for two failures: the unknown tool id is refused without a box, and only the missing
    // preset highlight is told to the user.
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "Please highlight a preset in the manager first");
    // The failed attempts asked for another argument and another command, so the unchanged rows
    // show that neither was written into the record before the failure was noticed.
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(FileBytes(), saved);
    EXPECT_FALSE(Manager()->BindEventToHotkey(81, 1, "SetCurrentTool", 3));
    EXPECT_EQ(Manager()->GetHotkeyNode(81, 1, false), nullptr);
    // The tool is found by its stored name, whatever id it has now.
    Manager()->GetHotkeyNode(80, 1, false)->eventID = 3;
    EXPECT_TRUE(Manager()->ProcessHotkey(80, 1, false));
    ASSERT_EQ(g_called.size(), 1u);
    // The record's id was overwritten with 3 just before, yet the tool's real id is dispatched, so
    // it was looked up by name at the press.
    EXPECT_EQ(g_called[0], std::make_pair(std::string("SetCurrentTool"), static_cast<int>(paint->GetID())));
    // A tool that is gone: nothing runs and the key is not consumed.
    Manager()->GetHotkeyNode(80, 1, false)->auxName01 = "No Such Tool";
    EXPECT_FALSE(Manager()->ProcessHotkey(80, 1, false));
    EXPECT_EQ(g_called.size(), 1u);
}

TEST_F(Hotkeys, PresetHotkeysFollowThePresetName)
{
    TVX_PresetManager* presets = App->GetWorkerManager()->PresetManager();
    ASSERT_NE(presets, nullptr);
    presets->CreateToolPreset()->SetName("Soft");
    presets->CreateToolPreset()->SetName("Hard");
    // Both highlights are set explicitly, so the binding does not depend on what creating the
    // presets leaves highlighted.
    presets->GetPresetByName(presets->ToolPresets(), "Soft")->SetMultiSelected(true);
    presets->GetPresetByName(presets->ToolPresets(), "Hard")->SetMultiSelected(false);
    // Binding takes the first highlighted preset's name.
    ASSERT_TRUE(Manager()->BindEventToHotkey(49, 0, "UseToolPreset", -1));
    EXPECT_EQ(Manager()->GetHotkeyNode(49, 0, false)->auxName01, "Soft");
    // At the press the preset of that name becomes the only highlighted one.
    presets->GetPresetByName(presets->ToolPresets(), "Soft")->SetMultiSelected(false);
    presets->GetPresetByName(presets->ToolPresets(), "Hard")->SetMultiSelected(true);
    // Found although spelled in capitals, so the lookup by name ignores case. The pointer is kept
    // because the preset is renamed further down and could not be found by this name again.
    TVX_Thingy* soft = presets->GetPresetByName(presets->ToolPresets(), "SOFT");
    EXPECT_TRUE(Manager()->ProcessHotkey(49, 0, false));
    EXPECT_TRUE(soft->MultiSelected());
    EXPECT_FALSE(presets->GetPresetByName(presets->ToolPresets(), "Hard")->MultiSelected());
    ASSERT_EQ(g_called.size(), 1u);
    EXPECT_EQ(g_called[0], std::make_pair(std::string("UseToolPreset"), static_cast<int>(soft->GetID())));
    // Renamed: the key warns and runs nothing.
    soft->SetName("Softer");
    // A preset that cannot be found leaves the key unconsumed, unlike the check-box failures in
    // the next test, which consume it.
    EXPECT_FALSE(Manager()->ProcessHotkey(49, 0, false));
    EXPECT_EQ(messages.back(), "! The preset named 'Soft' does not exist in this project");
    EXPECT_EQ(g_called.size(), 1u);
}

TEST_F(Hotkeys, CheckBoxHotkeysResolveTheOptionOfTheCurrentTool)
{
    CheckBoxTool* tool = AddCheckBoxTool();
    ASSERT_EQ(Tools()->currentTool, tool);
    TVX_Parameter* axes = tool->GetParameterFromName("Axes");
    ASSERT_NE(axes, nullptr);
    // Bound to the triple's member "Tilt": stored as triple name and member name.
    ASSERT_TRUE(Manager()->BindEventToHotkey(84, 0, "ToolCheckBoxChecked", static_cast<int>(axes->children[2]->GetID())));
    // This pointer is read before the member is renamed; the record stores names, so the rename
    // leaves its "Tilt" as it is.
    const HotkeyInfo* record = Manager()->GetHotkeyNode(84, 0, false);
    EXPECT_EQ(record->auxName01, "Axes");
    EXPECT_EQ(record->auxName02, "Tilt");
    // A member named "Depth" answers a hotkey stored as "Tilt".
    axes->children[2]->SetName("Depth");
    // "Tilt" and "Depth" count as the same member name, in either direction and in any case, while
    // other names must match. Without this the stored "Tilt" would find no member here.
    EXPECT_TRUE(Manager()->ProcessHotkey(84, 0, false));
    ASSERT_EQ(g_called.size(), 1u);
    EXPECT_EQ(g_called[0], std::make_pair(std::string("ToolCheckBoxChecked"), static_cast<int>(axes->children[2]->GetID())));
    EXPECT_TRUE(TVX_HotkeyManager::AreParametersEqual_ConsiderTiltDepth("depth", "TILT"));
    EXPECT_FALSE(TVX_HotkeyManager::AreParametersEqual_ConsiderTiltDepth("Tilt", "X"));

    struct Case {
        const char* aux01;
        const char* aux02;
        const char* warning;
    };
    // In order: no such option, a triple stored without a member name, a member name that fits
    // none of the triple's children, and an option that is disabled. The second and third differ
    // only in the number in the warning.
    const Case cases[] = {
        {"Missing", "", "! The option 'Missing' is not present in the current tool"},
        {"Axes", "", "! An error occured with this hotkey (#1)"},
        {"Axes", "Z", "! An error occured with this hotkey (#2)"},
        {"Locked", "", "! The option 'Locked' is disabled in the current tool"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        // Creates the record on the first round and returns the same one afterwards, so all three
        // fields are set anew each time. They are written directly because a binding would have to
        // name an existing option.
        HotkeyInfo* bad = Manager()->GetHotkeyNode(85, 1, true);
        bad->eventCommand = "ToolCheckBoxChecked";
        bad->auxName01 = c.aux01;
        bad->auxName02 = c.aux02;
        EXPECT_TRUE(Manager()->ProcessHotkey(85, 1, false));  // consumed, but nothing runs
        EXPECT_EQ(messages.back(), c.warning);
        EXPECT_EQ(g_called.size(), 1u);
    }
    // Without a current tool the key is not consumed.
    Tools()->ChangeTool(nullptr, nullptr, nullptr);
    EXPECT_FALSE(Manager()->ProcessHotkey(84, 0, false));
}

TEST_F(Hotkeys, DeletingHighlightedHotkeysAsksOnceAndSaves)
{
    Manager()->GetHotkeyNode(71, 0, false)->SetMultiSelected(true);
    Manager()->GetHotkeyNode(83, 2, false)->SetMultiSelected(true);  // reserved: nothing at all
    // One reserved record among the highlighted ones stops the whole deletion: no question is
    // asked, and the editable G stays too.
    Manager()->DeleteHighlightedHotkeys();
    EXPECT_TRUE(scripted.boxes.empty());
    EXPECT_NE(Manager()->GetHotkeyNode(71, 0, false), nullptr);

    Manager()->GetHotkeyNode(83, 2, false)->SetMultiSelected(false);
    Manager()->GetHotkeyNode(79, 0, false)->SetMultiSelected(true);
    Manager()->UpdateManagerGroup();  // the tree refers to the records about to go
    // The answer is queued beforehand because the question is asked and answered within the delete
    // call.
    scripted.QueueAnswer(TOSAnswer::Yes);
    Manager()->DeleteHighlightedHotkeys();
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "Are you sure you want to delete the 2 selected items?");
    EXPECT_EQ(Manager()->GetHotkeyNode(71, 0, false), nullptr);
    EXPECT_EQ(Manager()->GetHotkeyNode(79, 0, false), nullptr);
    // The tree is emptied along with the deletion, so it holds no reference to the deleted
    // records.
    EXPECT_EQ(Manager()->GetManagerGroup()->GetChild(), nullptr);
    // The deletion has already saved the file. The newline after the number makes the search match
    // the whole key code, and 67 still being there shows that only the highlighted records went.
    const std::string file = FileBytes();
    EXPECT_EQ(file.find("keyCode\t71\n"), std::string::npos);
    EXPECT_NE(file.find("keyCode\t67\n"), std::string::npos);
    // A default deleted by the user comes back with the next new project.
    Manager()->UseDefaultSettings();
    EXPECT_NE(Manager()->GetHotkeyNode(71, 0, false), nullptr);
}

TEST_F(Hotkeys, ResetRestoresTheTablesAndTheTreeListsThem)
{
    ASSERT_TRUE(Manager()->BindEventToHotkey(71, 0, "SelectAll", -1));
    // The reset asks before it discards the user's bindings, so a Yes has to be waiting.
    scripted.QueueAnswer(TOSAnswer::Yes);
    Manager()->ResetAllHotkeys();
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "This action cannot be undone. Are you sure that you want to proceed?");
    EXPECT_EQ(Manager()->GetHotkeyNode(71, 0, false)->eventCommand, "SetViewportShadingOption_UseLighting");

    Manager()->GetHotkeyNode(50, 0, true)->eventCommand = "DummyEvent";  // never listed
    Manager()->GetHotkeyNode(51, 0, true);                               // unbound: listed
    Manager()->UpdateManagerGroup();
    TVX_TopTreeGroup* tree = Manager()->GetManagerGroup();
    EXPECT_STREQ(tree->GetName(), "Hotkeys");
    TVX_TreeGroup* editable = tree->GetChild();
    ASSERT_NE(editable, nullptr);
    TVX_TreeGroup* reserved = editable->GetNext();
    ASSERT_NE(reserved, nullptr);
    EXPECT_STREQ(editable->GetName(), "User Editable");
    EXPECT_STREQ(reserved->GetName(), "Reserved");
    std::vector<std::string> names;
    for (TVX_Thingy* item : editable->Items().items) names.emplace_back(item->GetName());
    // The order is that of the full command names, not of the shown texts or the table keys:
    // SetViewportShadingOption_WireFrameOverlay sorts before SwapBrushColors although
    // "WireFrameOverlay" would not. The unbound record for key 51 has an empty command, so it
    // comes first, shown as just " ( 3 )".
    EXPECT_EQ(names, (std::vector<std::string>{" ( 3 )", "SetCurrentToolToPrevious ( BACKSPACE )",
                                               "UseLighting ( G )", "VertexOverlay ( SHIFT+O )",
                                               "WireFrameOverlay ( O )", "SwapBrushColors ( SHIFT+C )"}));
    // Each record is its own entry, so SoftenSelection, bound to three combinations, is listed
    // three times and the count equals the table's length.
    EXPECT_EQ(reserved->Items().Count(), static_cast<int>(std::size(kReserved)));
    EXPECT_STREQ(reserved->Items()[0]->GetName(), "CancelEverything ( ESCAPE )");
}

}  // namespace
