// The selection panel in its two roles: the Edit menu's "Select..." page and
// the item panel of selection presets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/TVX_WorkerManager.h"
#include "panels/PanelTestScene.h"
#include "panels/TVX_SelectionPanel.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SelectionUnion.h"
#include "window/TVX_EventDispatch.h"
#include "window/TVX_WindowTags.h"

namespace {

using Strings = std::vector<std::string>;

// Both tests compare whole lists, so the order here counts as much as the content: a moved,
// missing or extra entry fails. The "Select..." page must show exactly these eight, while a
// preset's panel shows them after its own five commands.
const std::vector<MenuEntry> kOperations = {
    {"Select All", "SelectAll", true},          {"Clear All", "SelectNone", true},
    {"Soften", "SoftenSelection", true},        {"Harden", "HardenSelection", true},
    {"Grow", "GrowSelection", true},            {"Shrink", "ShrinkSelection", true},
    {"Normalize", "NormalizeSelection", true},  {"Invert", "InvertSelection", true}};

class SelectionPanelTest : public PanelTest {
protected:
    // The third argument to Populate follows the item: 1 when there is one, 0 when it is null,
    // which is how the "Select..." page is built.
    TVX::GUI::SelectionPanel* Make(bool actionPanelOnly, TVX_Thingy* item)
    {
        auto* panel = new TVX::GUI::SelectionPanel(Region(), actionPanelOnly);
        Populate(panel, item, item ? 1 : 0);
        return panel;
    }
};

TEST_F(SelectionPanelTest, SelectPageShowsTheOperationsAlone)
{
    TVX::GUI::SelectionPanel* panel = Make(true, nullptr);
    EXPECT_EQ(Texts(panel, "label"), (Strings{"Select..."}));
    EXPECT_EQ(Entries(panel), kOperations);
    // The comparison above only matches texts, so a misspelt command could agree on both sides;
    // this loop asks the event dispatch whether each name is really registered.
    for (const MenuEntry& entry : kOperations)
        EXPECT_TRUE(TVX::GUI::GetEventDispatch()->DoesEventWithNameExist(entry.command)) << entry.command;
}

// A preset's panel: its name and type, the preset commands, the operations.
// Selecting all from it selects every vertex of the figure.
TEST_F(SelectionPanelTest, PresetPanelShowsTheTypeAndRunsTheOperations)
{
    TVX_Object* object = ImportBase();
    ASSERT_NE(object, nullptr);
    TVX_SelectionManager* selections = TVX_Hub()->SelectionManager();
    auto* preset = new TVX_SelectionUnion;
    // The name goes in as an argument to "%s", so a percent sign in it would not be read as a
    // format.
    preset->SetName("%s", "Arms");
    selections->GetSelectionPresets()->AddItem(preset);

    TVX::GUI::SelectionPanel* panel = Make(false, preset);
    // The test sets no type on the new preset, so "Type: Vertex" is what a freshly made one
    // reports.
    EXPECT_EQ(Texts(panel, "label"), (Strings{"Arms", "Type: Vertex"}));
    std::vector<MenuEntry> expected = {{"Create Selection Preset...", "CreateSelectionPreset", true},
                                       {"Create Selection Folder...", "CreateNewSelectionFolder", true},
                                       {"Apply Selection(s)", "ApplySelectionPresets", true},
                                       {"Replace Selection", "ReplaceSelectionPreset", true},
                                       {"Delete", "DeleteSelectionPreset", true}};
    // The eight shared operations follow the five preset commands, so 13 entries are expected in
    // this order.
    expected.insert(expected.end(), kOperations.begin(), kOperations.end());
    EXPECT_EQ(Entries(panel), expected);
    for (const MenuEntry& entry : expected)
        EXPECT_TRUE(TVX::GUI::GetEventDispatch()->DoesEventWithNameExist(entry.command)) << entry.command;
    // The presets' folder shows no type.
    EXPECT_EQ(Texts(Make(false, selections->GetSelectionPresets()), "label").size(), 1u);

    TVX_Mesh* mesh = object->GetMesh();
    // The button is found by its callback tag, not its caption. It belongs to the first panel,
    // which must still work after the folder's panel was built.
    for (wxWindow* child : Children(panel))
        if (GetCustomStringFromWindow(child, TVX_Tag_CallbackName) == "SelectAll") Press(child);
    int selected = 0;
    // A vertex counts as selected only above 0.99, so a value a rounding error below 1 passes
    // while a soft 0.5 does not.
    for (int v = 0; v < mesh->GetVertexCount(); ++v) selected += mesh->GetResolvedVSelect(v) > 0.99f ? 1 : 0;
    EXPECT_EQ(selected, mesh->GetVertexCount());
}

}  // namespace
