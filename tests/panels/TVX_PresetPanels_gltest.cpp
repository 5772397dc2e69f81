// The preset and hotkey panels: what they show of the highlighted item and
// which commands they offer, and the item panel the menu frame picks for them.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/font.h>

#include <memory>
#include <string>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_UtilityManager.h"
#include "app/TVX_WorkerManager.h"
#include "panels/PanelTestScene.h"
#include "panels/TVX_InstallPanels.h"
#include "panels/TVX_PanelFactories.h"
#include "panels/TVX_PresetPanels.h"
#include "tools/brushstate/TVX_BrushTilePreset.h"
#include "tools/presets/TVX_HotkeyManager.h"
#include "tools/presets/TVX_PresetManager.h"
#include "tools/TVX_Tool.h"
#include "tools/TVX_ToolManager.h"
#include "tools/presets/TVX_ToolPreset.h"
#include "tools/presets/TVX_ViewportPresetB.h"
#include "window/TVX_EventDispatch.h"
#include "window/TVX_WindowFloorHosts.h"

namespace {

using Strings = std::vector<std::string>;

// Adds presets and hotkeys to their managers, builds the panels for them and checks the captions
// and which commands are enabled. The item given to a panel decides its heading, while the hotkey
// panel's "Delete" depends on the highlights held by the hotkeys themselves. Ticking a store
// option is checked in the preset manager's own fields. The last test goes one level higher: it
// selects an item in the utility manager and lets the registered maker choose the panel class.
class PresetPanelsTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        presets = TVX_GetPresetManager();
        hotkeys = TVX_GetHotkeyManager();
        ASSERT_NE(presets, nullptr);
        ASSERT_NE(hotkeys, nullptr);
        TVX_InstallWindowFloorHosts();  // the preset and hotkey commands' host
    }
    template <class Preset>
    Preset* Add(TVX_TopTreeGroup* group, const char* name)
    {
        auto* preset = new Preset;
        // SetName takes a format string, so the name goes in as an argument and a percent sign in
        // it would stay plain text.
        preset->SetName("%s", name);
        // The preset is made with new and handed to the group; the test never deletes it and uses
        // the returned pointer only for access.
        group->AddItem(preset);
        return preset;
    }
    // Lists the enabled entries in panel order. A disabled entry and an absent one look the same
    // here, so tests that must tell them apart compare Entries instead.
    static Strings Enabled(wxWindow* panel)
    {
        Strings enabled;
        for (const MenuEntry& entry : Entries(panel))
            if (entry.enabled) enabled.push_back(entry.text);
        return enabled;
    }

    TVX_PresetManager* presets = nullptr;
    TVX_HotkeyManager* hotkeys = nullptr;
};

// The group: "Create" alone enabled, no tool line, the three store options;
// a preset: "Tool: " line, all enabled; two highlighted: no tool line.
TEST_F(PresetPanelsTest, ToolPresetPanel)
{
    auto* preset = Add<TVX_ToolPreset>(presets->ToolPresets(), "Soft Smudge");
    // Set before the build, since the panel's "Tool: " line is made from this name.
    preset->toolName = "Smudge";

    TVX::GUI::ToolPresetPanel* group = Build<TVX::GUI::ToolPresetPanel>(presets->ToolPresets(), 1);
    EXPECT_EQ(Texts(group, "label"), (Strings{"Tool Presets", "Addition options to store"}));
    EXPECT_EQ(Entries(group), (std::vector<MenuEntry>{{"Create", "CreateToolPreset", true},
                                                      {"Delete", "DeleteToolPreset", false},
                                                      {"Apply", "UseToolPreset", false}}));
    EXPECT_EQ(Texts(group, "check"), (Strings{"Fade By Angle", "Hidden Surface Removal", "Lock Alpha Mask"}));

    TVX::GUI::ToolPresetPanel* one = Build<TVX::GUI::ToolPresetPanel>(preset, 1);
    EXPECT_EQ(Texts(one, "label"), (Strings{"Soft Smudge", "Tool: Smudge", "Addition options to store"}));
    EXPECT_EQ(Enabled(one), (Strings{"Create", "Delete", "Apply"}));
    EXPECT_EQ(Texts(Build<TVX::GUI::ToolPresetPanel>(preset, 2), "label"),
              (Strings{"Soft Smudge ( Multiple Selected )", "Addition options to store"}));

    // The store options follow the current tool and reach the preset manager.
    const struct {
        // The rows point at the manager's fields, so the checks below read the stored option and
        // not the state of the box.
        const char* caption;
        bool* option;
    } rows[] = {{"Fade By Angle", &presets->toolPresetsStoreFadeByAngle},
                {"Hidden Surface Removal", &presets->toolPresetsStoreHiddenSurfaceRemoval},
                {"Lock Alpha Mask", &presets->toolPresetsStoreLockAlpha}};
    TVX_Tool* tool = TVX_Hub()->ToolManager()->currentTool;
    // The expected state comes from the preset class's own rule for the current tool, so the test
    // holds whichever tool that is.
    EXPECT_EQ(Box(one, "Fade By Angle")->IsEnabled(), TVX_ToolPreset::CanStoreAngleFade(tool));
    EXPECT_EQ(Box(one, "Lock Alpha Mask")->IsEnabled(), TVX_ToolPreset::CanStoreLockAlpha(tool));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.caption);
        // Going through true and then false makes at least one pass a real change, whatever value
        // the option started with.
        for (const bool state : {true, false}) {
            Tick(Box(Build<TVX::GUI::ToolPresetPanel>(preset, 1), row.caption), state);
            EXPECT_EQ(*row.option, state);
        }
    }
    for (const MenuEntry& entry : Entries(one))
        EXPECT_TRUE(TVX::GUI::GetEventDispatch()->DoesEventWithNameExist(entry.command));
}

// Each panel offers the same three actions under commands of its own kind. An item that is not a
// preset of that kind, be it another preset or the group, leaves "Create" as the one enabled
// entry.
TEST_F(PresetPanelsTest, ViewportAndBrushTilePresetPanels)
{
    auto* view = Add<TVX_ViewportPresetB>(presets->ViewportPresets(), "Close Up");
    auto* tile = Add<TVX_BrushTilePreset>(presets->BrushTilePresets(), "Wide Tiles");
    const std::vector<MenuEntry> viewEntries = {{"Create", "CreateViewportPreset", true},
                                                {"Delete", "DeleteViewportPreset", true},
                                                {"Apply", "UseViewportPreset", true}};
    const std::vector<MenuEntry> tileEntries = {{"Create", "CreateBrushTilePreset", true},
                                                {"Delete", "DeleteBrushTilePreset", true},
                                                {"Apply", "UseBrushTilePreset", true}};
    EXPECT_EQ(Entries(Build<TVX::GUI::ViewportPresetPanel>(view, 1)), viewEntries);
    EXPECT_EQ(Entries(Build<TVX::GUI::BrushTilePresetPanel>(tile, 1)), tileEntries);
    // A preset of another kind is no preset of this panel.
    EXPECT_EQ(Enabled(Build<TVX::GUI::ViewportPresetPanel>(tile, 1)), Strings{"Create"});
    EXPECT_EQ(Enabled(Build<TVX::GUI::BrushTilePresetPanel>(presets->BrushTilePresets(), 1)), Strings{"Create"});
    for (const auto* list : {&viewEntries, &tileEntries})
        for (const MenuEntry& entry : *list)
            EXPECT_TRUE(TVX::GUI::GetEventDispatch()->DoesEventWithNameExist(entry.command));
}

// A reserved hotkey among the highlighted ones keeps "Delete" disabled.
TEST_F(PresetPanelsTest, HotkeyPanelGuardsReservedHotkeys)
{
    HotkeyInfo* reserved = hotkeys->CreateReservedHotkey('Q', 0, "ExitRequested");
    HotkeyInfo* own = hotkeys->CreateDefaultHotkey('J', 1, "Undo");
    ASSERT_NE(reserved, nullptr);
    ASSERT_NE(own, nullptr);
    // Without this the later loss of "Delete" could not be put down to the other, reserved hotkey.
    ASSERT_FALSE(own->reserved);
    hotkeys->UpdateManagerGroup();
    // The panel looks at the highlights of the hotkeys, so one left set in the table would change
    // which entries are enabled.
    for (const auto& [key, record] : hotkeys->Table()) record->SetMultiSelected(false);

    TVX::GUI::HotkeyPanel* panel = Build<TVX::GUI::HotkeyPanel>(own, 1);
    EXPECT_EQ(Texts(panel, "label"),
              (Strings{own->GetName(), "Key(s): " + own->keyText, "Action: " + own->actionText,
                       "Note: Right click most interface items to assign a hotkey"}));
    // The caption above is built from the same field, so an empty key text would match there
    // unnoticed.
    EXPECT_FALSE(own->keyText.empty());
    // The panel was built with a count of 1, yet "Delete" is off: the highlights decide, not the
    // count.
    EXPECT_EQ(Enabled(panel), Strings{"Reset All To Default"}) << "nothing highlighted";

    own->SetMultiSelected(true);
    EXPECT_EQ(Enabled(Build<TVX::GUI::HotkeyPanel>(own, 1)), (Strings{"Delete", "Reset All To Default"}));
    // The own hotkey stays highlighted, so the next panel sees one that could be deleted and one
    // that could not.
    reserved->SetMultiSelected(true);
    TVX::GUI::HotkeyPanel* both = Build<TVX::GUI::HotkeyPanel>(reserved, 2);
    // For a reserved hotkey this word stands in the second label, where the panel of the own
    // hotkey has its "Key(s): " line. at() throws if the label is missing, where an index would be
    // undefined.
    EXPECT_EQ(Texts(both, "label").at(1), "Reserved");
    EXPECT_EQ(Enabled(both), Strings{"Reset All To Default"});
    EXPECT_EQ(Texts(both, "label").front(), std::string(reserved->GetName()) + " ( Multiple Selected )");

    // The folder: its name, the commands and the note.
    TVX::GUI::HotkeyPanel* folder = Build<TVX::GUI::HotkeyPanel>(hotkeys->GetManagerGroup(), 1);
    EXPECT_EQ(Texts(folder, "label").size(), 2u);
    for (const MenuEntry& entry : Entries(folder)) EXPECT_TRUE(TVX::GUI::GetEventDispatch()->DoesEventWithNameExist(entry.command));
}

// The menu frame's item panel is the preset or hotkey panel of the first
// selected item, or of the tree a selected folder belongs to.
TEST_F(PresetPanelsTest, TheFrameChoosesThePanelOfTheSelectedItem)
{
    auto* view = Add<TVX_ViewportPresetB>(presets->ViewportPresets(), "Close Up");
    auto* tile = Add<TVX_BrushTilePreset>(presets->BrushTilePresets(), "Wide Tiles");
    HotkeyInfo* key = hotkeys->CreateDefaultHotkey('J', 1, "Undo");
    hotkeys->UpdateManagerGroup();
    // Registration must come before the maker is asked for; the check below stops the test if the
    // maker is empty, since it could not be called.
    TVX::GUI::RegisterMenuPanels();
    const TVX::GUI::PanelMaker maker = TVX::GUI::ActionPanelMaker(2);
    ASSERT_TRUE(maker);
    TVX_UtilityManager* selection = TVX_Hub()->UtilityManager();
    const struct {
        TVX_Thingy* item;
        bool (*isPanel)(wxWindow*);
    } rows[] = {
        {view, [](wxWindow* w) { return !!dynamic_cast<TVX::GUI::ViewportPresetPanel*>(w); }},
        {tile, [](wxWindow* w) { return !!dynamic_cast<TVX::GUI::BrushTilePresetPanel*>(w); }},
        {presets->ToolPresets(), [](wxWindow* w) { return !!dynamic_cast<TVX::GUI::ToolPresetPanel*>(w); }},
        {key, [](wxWindow* w) { return !!dynamic_cast<TVX::GUI::HotkeyPanel*>(w); }},
        {hotkeys->GetManagerGroup(), [](wxWindow* w) { return !!dynamic_cast<TVX::GUI::HotkeyPanel*>(w); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.item->GetName());
        // The first selected item decides the panel, so without clearing, the first row's item
        // would decide for all the later rows.
        selection->ClearSelectedManagerItems();
        selection->AddSelectedManagerItem(row.item);
        // The maker receives only the parent window; the item reaches it through the selection set
        // just above.
        EXPECT_TRUE(row.isPanel(maker(Region())));
    }
    // Drops the registered makers again so that they do not carry over into tests that run later
    // in the same process.
    TVX::GUI::ClearPanelMakers();
}

}  // namespace
