// The material, material channel and display group panels: their values,
// their command lists and the controls that change the scene.
#include <gtest/gtest.h>

#include <wx/panel.h>

#include <string>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/TVX_WorkerManager.h"
#include "commands/TVX_CommandHooks.h"
#include "io/TVX_IOManager.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "panels/PanelTestScene.h"
#include "panels/TVX_MaterialPanels.h"
#include "render/raster/TVX_Layer.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_EventDispatch.h"
#include "window/TVX_FloatSpinCtrl.h"
#include "window/TVX_WindowTags.h"

namespace {

using Strings = std::vector<std::string>;

// Builds material, material channel and display group panels for scene items, reads back their
// captions, entries and values, then works the controls and checks the item behind them. SetUp
// imports the base object and keeps the first material of its mesh; the channel test takes its
// channels from that material by name. The whole-interface hook is replaced by a counter, which
// shows the display group test that a choice asks for a refresh. A panel takes its values when it
// is built, so the tests set the scene first and build a fresh panel to see a later state.
class MaterialPanelsTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        TVX_Object* object = ImportBase();
        ASSERT_NE(object, nullptr);
        const std::vector<TKZMMaterial*> materials = TVX_MeshMaterials(object->GetMesh());
        // front() on an empty vector is undefined, so this check must come before it. A fatal
        // failure in SetUp also makes GoogleTest skip the test body.
        ASSERT_FALSE(materials.empty());
        material = materials.front();
        TVX_FrontEnd().UpdateWholeInterface.Install([this] { ++wholeUpdates; });
    }
    TKZMMaterialChannel* Channel(const char* name) const { return material->GetChannelFromName(name); }
    // Chooses the box's entry at `index` as the popup menu does.
    static void Choose(TVX::GUI::TVXwxComboBox* box, int index)
    {
        box->RebuildItemMap();
        // The popup's entry numbers lie two above the box's zero-based indices: index 3 is sent as
        // 5, and index 0 as 2.
        box->ChooseEntry(index + 2);
    }

    TKZMMaterial* material = nullptr;
    // GoogleTest makes a new fixture object for each test, so the count starts at 0 every time.
    int wholeUpdates = 0;
};

TEST_F(MaterialPanelsTest, MaterialPanelListsTheMaterialCommands)
{
    // The second argument is the number of highlighted items. With 1 the heading is the bare name,
    // which is why the first label can be compared with the material's name directly.
    TVX::GUI::MaterialPanel* panel = Build<TVX::GUI::MaterialPanel>(material, 1);
    EXPECT_EQ(Texts(panel, "label").front(), material->GetName());
    const std::vector<MenuEntry> expected = {{"Create New Material...", "CreateNewMaterial", true},
                                             {"Assign Selection Polygons To Material", "AssignMaterialToSelection", true},
                                             {"Delete", "DeleteMaterials", true},
                                             {"Copy Material", "CopyMaterial", true},
                                             {"Paste Material", "PasteMaterial", true}};
    // Comparing whole vectors checks order, text, command and enabled state together, so a moved
    // entry fails as well as a changed one.
    EXPECT_EQ(Entries(panel), expected);
    for (const MenuEntry& entry : expected)
        EXPECT_TRUE(TVX::GUI::GetEventDispatch()->DoesEventWithNameExist(entry.command)) << entry.command;
}

// The map box lists "<NONE>" and the maps in tree order; choosing the third
// map binds it, and the rebuilt panel shows it chosen. Strength and offset
// go to the highlighted channel as fractions.
TEST_F(MaterialPanelsTest, ChannelPanelBindsMapsAndSetsStrengthAndOffset)
{
    TVX_MapManager* maps = TVX_Hub()->MapManager();
    for (const char* name : {"First.png", "Second.png", "Third.png"}) ASSERT_NE(maps->CreateNewImageMap(name, 8, 8), nullptr);
    TKZMMaterialChannel* bump = Channel("Bump");
    ASSERT_NE(bump, nullptr);
    // The highlight is a state of the channel itself, separate from the count given to Build, so
    // the test has to supply both.
    bump->SetMultiSelected(true);
    // Both flags must be set before the panel is built: each one adds a caption and a spinner, and
    // with both off, as for the colour channel below, there are none.
    bump->useStrength = true;
    bump->useOffset = true;
    bump->strength = 0.5f;

    TVX::GUI::MaterialChannelPanel* panel = Build<TVX::GUI::MaterialChannelPanel>(bump, 1);
    EXPECT_EQ(Texts(panel, "label"), (Strings{"Bump", "Map", "Strength", "Offset"}));  // Bump has no colour
    auto* box = First<TVX::GUI::TVXwxComboBox>(panel);
    ASSERT_NE(box, nullptr);
    // Three maps and "<NONE>" make four, so this also shows that the import left no other map in
    // the list.
    EXPECT_EQ(box->GetCount(), 4u);
    EXPECT_EQ(box->GetString(0), "<NONE>");
    EXPECT_EQ(box->GetString(3), "Third.png");
    EXPECT_EQ(box->GetValue(), "<NONE>");
    Choose(box, 3);
    ASSERT_NE(bump->GetMapSource(), nullptr);
    EXPECT_STREQ(bump->GetMapSource()->GetName(), "Third.png");
    EXPECT_EQ(First<TVX::GUI::TVXwxComboBox>(Build<TVX::GUI::MaterialChannelPanel>(bump, 1))->GetValue(), "Third.png");

    // These come from the first panel, which still works after a second one was built for the same
    // channel. Their order follows the captions: strength, then offset.
    std::vector<TVX::GUI::wxFloatSpinCtrl*> spinners = Spinners(panel);
    ASSERT_EQ(spinners.size(), 2u);
    // The spinners show percent while the channel holds fractions: 0.5 appears as 50, and 40 typed
    // is stored as 0.4.
    EXPECT_FLOAT_EQ(spinners[0]->GetValue(), 50.0f);
    Type(spinners[0], "40");
    EXPECT_FLOAT_EQ(bump->strength, 0.4f);
    Type(spinners[1], "25");
    EXPECT_FLOAT_EQ(bump->offset, 0.25f);
    // Index 0 is "<NONE>", which removes the binding; a channel without a map has a null map
    // source.
    Choose(box, 0);
    EXPECT_EQ(bump->GetMapSource(), nullptr);

    // A channel with a colour alone: the map box, the swatch and the line.
    TKZMMaterialChannel* color = Channel("Color");
    color->useStrength = color->useOffset = false;
    color->usesColor = true;
    color->color[0] = 1.0f, color->color[1] = 0.5f, color->color[2] = 0.0f;
    TVX::GUI::MaterialChannelPanel* colourPanel = Build<TVX::GUI::MaterialChannelPanel>(color, 1);
    EXPECT_TRUE(Spinners(colourPanel).empty());
    EXPECT_EQ(Texts(colourPanel, "label"), (Strings{"Color", "Map", "Color"}));
    wxPanel* swatch = nullptr;
    // The kind of a control is the first word of its window name. BeforeFirst returns the whole
    // name if it has no space, so a plain "panel" matches too.
    for (wxWindow* child : Children(colourPanel))
        if (child->GetName().BeforeFirst(' ') == "panel") swatch = static_cast<wxPanel*>(child);
    ASSERT_NE(swatch, nullptr);
    // Each component is scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 127.
    EXPECT_EQ(swatch->GetBackgroundColour(), wxColour(255, 127, 0));
    EXPECT_EQ(GetCustomStringFromWindow(swatch, TVX_Tag_CallbackName), "MaterialChannelColorChanged");
}

// The state box follows and sets the group's state; the action entries
// need a current group other than group 0.
TEST_F(MaterialPanelsTest, DisplayGroupStateAndCommands)
{
    TVX_LayerManager* layers = TVX_Hub()->LayerManager();
    TVX_Layer* group = layers->GetDisplayGroup(1);
    ASSERT_NE(group, nullptr);
    // Gives the box a known start: index 1 reads "Locked", so choosing index 2 below is a real
    // change.
    layers->SetDisplayGroupsStateByIndex(group, 1, false);
    TVX::GUI::DisplayGroupPanel* panel = Build<TVX::GUI::DisplayGroupPanel>(group, 1);
    auto* state = First<TVX::GUI::TVXwxComboBox>(panel);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetValue(), "Locked");
    Choose(state, 2);
    EXPECT_EQ(TVX_LayerManager::GetDisplayGroupsStateIndex(group), 2);
    // The total is 1, so the direct state change above did not call the hook and the choice called
    // it once.
    EXPECT_EQ(wholeUpdates, 1);
    EXPECT_EQ(First<TVX::GUI::TVXwxComboBox>(Build<TVX::GUI::DisplayGroupPanel>(group, 1))->GetValue(), "Hidden");
    Choose(state, 0);
    EXPECT_EQ(TVX_LayerManager::GetDisplayGroupsStateIndex(group), 0);

    // The current group is written before the build because the panel settles its enabled states
    // then. The group shown stays group 1, so any difference comes from the current group alone.
    const auto entries = [&](int current) {
        layers->CurrentDisplayGroup = current;
        return Entries(Build<TVX::GUI::DisplayGroupPanel>(group, 1));
    };
    const std::vector<MenuEntry> atZero = {
        {"Create Display Group", "CreateNewDisplayGroup", true},
        {"Delete Display Group(s)", "DeleteDisplayGroups", true},
        {"Add Selection to Display Group(s)", "AddSelectionToCurrentDisplayGroup", false},
        {"Remove Selection from Display Group(s)", "RemoveSelectionFromCurrentDisplayGroup", false},
        {"Add Object(s) to Display Group(s)", "AddObjectsToLayer", false},
        {"Remove Object(s) from Display Group(s)", "RemoveObjectsFromLayer", false},
        {"Select Display Group(s)", "SelectLayer", true},
        {"Unselect Display Group(s)", "UnselectLayer", true}};
    EXPECT_EQ(entries(0), atZero);
    std::vector<MenuEntry> atOne = atZero;
    for (MenuEntry& entry : atOne) entry.enabled = true;
    EXPECT_EQ(entries(1), atOne);
    for (const MenuEntry& entry : atZero)
        EXPECT_TRUE(TVX::GUI::GetEventDispatch()->DoesEventWithNameExist(entry.command)) << entry.command;
}

}  // namespace
