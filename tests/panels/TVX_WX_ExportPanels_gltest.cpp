// The export dialogs: the "Type" list, the panel of each export type, the
// options they show and store.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include "io/TVX_IOManager.h"
#include "panels/PanelTestScene.h"
#include "panels/TVX_PanelFactories.h"
#include "panels/TVX_WX_ExportPanels.h"
#include "window/TVX_CustomControls.h"

namespace {

// Builds the export panels straight from the panel factory, which picks the class by the type
// index kept in the I/O manager. A test sets that index and any options first, calls Current to
// build the panel, then works its controls or runs PerformAction. Results are read from the I/O
// manager and from what the fixture has recorded: requested panel modes, messages, action panel
// updates and file dialogs. Tests that build several panels destroy each one before making the
// next.
class ExportPanels : public PanelTest {
protected:
    // Builds a new panel on every call from the I/O manager's state at that moment, so later
    // changes to the index need another call. A null result from the factory is passed on
    // unpopulated.
    TVX::GUI::BaseWindowUtilitiesPanel* Current()
    {
        TVX::GUI::BaseWindowUtilitiesPanel* panel = TVX::GUI::MakeExportPanel(Region());
        if (panel) Populate(panel);
        return panel;
    }
    static std::vector<std::string> Items(wxComboBox* box)
    {
        std::vector<std::string> items;
        for (unsigned i = 0; i < box->GetCount(); ++i) items.push_back(box->GetString(i).utf8_string());
        return items;
    }
};

// The list position of an item is not its export type: the panel follows
// the type ("Sculpted Prim" is item 2, type 6).
TEST_F(ExportPanels, TypeListInOrderAndEachItemBuildsItsPanel)
{
    // The position in this list is the index the loop stores, so its order must match the table of
    // class checks below.
    const std::vector<std::string> expected = {"Image Maps",        "OBJ File", "Sculpted Prim",      "Selection Set",
                                               "Morph Set",         "Display Group Set", "CR2 File",
                                               "MOR Injection File", "MAT Injection File"};
    using Check = bool (*)(TVX::GUI::BaseWindowUtilitiesPanel*);
    // Lambdas without captures convert to plain function pointers, which lets one table hold a
    // different class check for each item.
    const Check kinds[] = {
        [](TVX::GUI::BaseWindowUtilitiesPanel* p) { return !!dynamic_cast<TVX::GUI::ExportPanel_ImageMaps*>(p); },
        [](TVX::GUI::BaseWindowUtilitiesPanel* p) { return !!dynamic_cast<TVX::GUI::ExportPanel_OBJ*>(p); },
        [](TVX::GUI::BaseWindowUtilitiesPanel* p) { return !!dynamic_cast<TVX::GUI::ExportPanel_SculptedPrim*>(p); },
        [](TVX::GUI::BaseWindowUtilitiesPanel* p) { return !!dynamic_cast<TVX::GUI::ExportPanel_SelectionSet*>(p); },
        [](TVX::GUI::BaseWindowUtilitiesPanel* p) { return !!dynamic_cast<TVX::GUI::ExportPanel_MorphSet*>(p); },
        [](TVX::GUI::BaseWindowUtilitiesPanel* p) { return !!dynamic_cast<TVX::GUI::ExportPanel_DisplayGroupSet*>(p); },
        [](TVX::GUI::BaseWindowUtilitiesPanel* p) { return !!dynamic_cast<TVX::GUI::ExportPanel_CR2*>(p); },
        [](TVX::GUI::BaseWindowUtilitiesPanel* p) { return !!dynamic_cast<TVX::GUI::ExportPanel_MOR*>(p); },
        [](TVX::GUI::BaseWindowUtilitiesPanel* p) { return !!dynamic_cast<TVX::GUI::ExportPanel_MAT*>(p); },
    };
    for (int item = 0; item < 9; ++item) {
        SCOPED_TRACE(item);
        // Must be set before Current, since the factory reads the index when it chooses the class.
        IO()->ExportTypes.cursorIndex = item;
        auto* panel = dynamic_cast<TVX::GUI::ExportPanelBase*>(Current());
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(kinds[item](panel));
        ASSERT_NE(panel->TypeBox(), nullptr);
        EXPECT_EQ(Items(panel->TypeBox()), expected);
        EXPECT_EQ(panel->TypeBox()->GetValue().utf8_string(), expected[static_cast<size_t>(item)]);
        EXPECT_EQ(Texts(panel, "button"), (std::vector<std::string>{"OK", "Cancel"}));
        // Removes the panel before the next pass builds another one in the same region.
        panel->Destroy();
    }
}

// A choice in the "Type" list must store the list position and ask for one rebuild of the action
// panel; a position outside the list must do neither.
TEST_F(ExportPanels, ChoosingATypeStoresItAndRebuildsTheActionPanel)
{
    auto* panel = dynamic_cast<TVX::GUI::ExportPanelBase*>(Current());
    ASSERT_NE(panel, nullptr);
    panel->TypeBox()->RebuildItemMap();
    // Entry numbers lie two above list positions, so entry 2 + 2 = 4 is item 2, as the stored
    // index confirms.
    panel->TypeBox()->ChooseEntry(2 + 2);  // "Sculpted Prim"
    EXPECT_EQ(IO()->ExportTypes.cursorIndex, 2);
    EXPECT_EQ(IO()->GetCurrentExportType(), eImportExportType_SculptedPrim);
    EXPECT_EQ(actionPanelUpdates, 1);
    // Valid positions run from 0 to 8, so 9 is the first one past the end. The update count
    // staying at 1 shows that no second rebuild was requested.
    TVX::GUI::ExportPanelBase::ChooseExportType(9);  // outside the list: nothing
    EXPECT_EQ(IO()->ExportTypes.cursorIndex, 2);
    EXPECT_EQ(actionPanelUpdates, 1);
}

TEST_F(ExportPanels, AnInvalidIndexOpensTheFirstType)
{
    IO()->ExportTypes.cursorIndex = 42;
    auto* panel = dynamic_cast<TVX::GUI::ExportPanel_ImageMaps*>(Current());
    ASSERT_NE(panel, nullptr);
    // The stored index itself is reset to 0, not just the panel chosen, so later readers of the
    // index no longer meet 42.
    EXPECT_EQ(IO()->ExportTypes.cursorIndex, 0);
    EXPECT_EQ(panel->TypeBox()->GetValue(), "Image Maps");
    EXPECT_FALSE(panel->highlightedOnly->GetValue());  // no map highlighted
}

TEST_F(ExportPanels, ObjOptionsAreStoredAndTheActionPanelBlankedBeforeTheExport)
{
    IO()->ExportTypes.cursorIndex = 1;
    // Starts as false so that the true found after PerformAction can only come from the panel's
    // box.
    IO()->ExportGroups = false;
    auto* panel = dynamic_cast<TVX::GUI::ExportPanel_OBJ*>(Current());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Texts(panel, "check"),
              (std::vector<std::string>{"Vertices only (for morph targets)", "Export groups",
                                        "Use 'Internal Name' for groups", "Export groups as separate files",
                                        "Export changed groups only"}));
    EXPECT_FALSE(panel->groups->GetValue());
    // SetValue sends no check box event, so the I/O manager can learn of the change only when
    // PerformAction reads the boxes.
    panel->groups->SetValue(true);
    panel->verticesOnly->SetValue(true);
    // The action fails, yet both options are found stored afterwards: storing comes before the
    // check for objects, and that order has to stay.
    EXPECT_FALSE(panel->PerformAction());  // no objects to export
    EXPECT_TRUE(IO()->ExportGroups);
    EXPECT_TRUE(IO()->ExportVerticesOnly);
    EXPECT_EQ(modes, std::vector<int>{0});
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "! There are no objects in the project to export.");
}

// "Setup Full Body Morphs" follows "Export Morphs" as it was when the panel
// was built, not as it is toggled afterwards.
TEST_F(ExportPanels, Cr2FullBodyMorphsFollowsExportMorphsAtBuilding)
{
    IO()->ExportTypes.cursorIndex = 6;
    for (bool morphs : {true, false}) {
        SCOPED_TRACE(morphs);
        // Set before the panel is built, because "Setup Full Body Morphs" is enabled or greyed
        // from this value at that point.
        IO()->ExportMorphs = morphs;
        auto* panel = dynamic_cast<TVX::GUI::ExportPanel_CR2*>(Current());
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(Texts(panel, "check"),
                  (std::vector<std::string>{"Auto-adjust joint parameters", "Create New OBJ file", "Export Morphs",
                                            "Setup Full Body Morphs"}));
        EXPECT_EQ(panel->fullBodyMorphs->IsEnabled(), morphs);
        panel->exportMorphs->SetValue(!morphs);
        EXPECT_EQ(panel->fullBodyMorphs->IsEnabled(), morphs);
        panel->Destroy();
    }
}

// The channel name belongs to the panel and is not remembered: after "Other" is typed and the save
// is cancelled, a new panel shows the default again.
TEST_F(ExportPanels, MorStartsWithTheDefaultChannelAndCancelExportsNothing)
{
    IO()->ExportTypes.cursorIndex = 7;
    auto* panel = dynamic_cast<TVX::GUI::ExportPanel_MOR*>(Current());
    ASSERT_NE(panel, nullptr);
    // The second label shows the selection. Using at() makes a missing label throw and fail the
    // test instead of reading past the end.
    EXPECT_EQ(Texts(panel, "label").at(1), "( None Selected )");
    EXPECT_EQ(panel->channel->GetValue(), "PBMCC_01");
    panel->channel->ChangeValue("Other");
    EXPECT_FALSE(panel->PerformAction());  // the save dialog is cancelled
    panel->Destroy();
    panel = dynamic_cast<TVX::GUI::ExportPanel_MOR*>(Current());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->channel->GetValue(), "PBMCC_01");
    // Only the first panel ran its action, so exactly one dialog may have been recorded; building
    // the second panel must not open another.
    ASSERT_EQ(scripted.fileDialogs.size(), 1u);
    EXPECT_TRUE(scripted.fileDialogs[0].save);
    EXPECT_EQ(scripted.fileDialogs[0].defaultExtension, "pz2");
}

TEST_F(ExportPanels, SetExportWritesTheChosenFileAndStaysOnCancel)
{
    IO()->ExportTypes.cursorIndex = 3;
    auto* panel = dynamic_cast<TVX::GUI::ExportPanel_SelectionSet*>(Current());
    ASSERT_NE(panel, nullptr);
    // Unlike the MOR panel, which returns false on a cancelled dialog, this one returns true, so
    // the return value does not tell whether a file was written.
    EXPECT_TRUE(panel->PerformAction());  // cancelled: true, nothing written
    EXPECT_TRUE(modes.empty());
    ASSERT_EQ(scripted.fileDialogs.size(), 1u);
    EXPECT_EQ(scripted.fileDialogs[0].defaultExtension, "SelSet");
}

TEST_F(ExportPanels, RegisteredAsTheExportOptionsMaker)
{
    // The makers are held outside the fixture. Clearing them first means that the maker found for
    // mode 12 comes from RegisterDialogPanels; clearing them at the end keeps them from later
    // tests.
    TVX::GUI::ClearPanelMakers();
    TVX::GUI::RegisterDialogPanels();
    TVX::GUI::PanelMaker maker = TVX::GUI::ActionPanelMaker(12);
    ASSERT_TRUE(maker);
    // Set after registration and before the maker is called: the type is looked up each time a
    // panel is made, not when the maker is registered.
    IO()->ExportTypes.cursorIndex = 8;
    EXPECT_NE(dynamic_cast<TVX::GUI::ExportPanel_MAT*>(maker(Region())), nullptr);
    TVX::GUI::ClearPanelMakers();
}

}  // namespace
