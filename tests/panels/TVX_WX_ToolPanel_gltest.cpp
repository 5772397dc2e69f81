// The tool panel: the controls it builds from the current tool's parameter
// list, how percentages are shown and stored, and where a change goes.
#include <gtest/gtest.h>

#include <wx/stattext.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/statline.h>
#include <wx/textctrl.h>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "commands/TVX_NamedCommands.h"
#include "core/TKZMLanguage.h"
#include "panels/PanelTestScene.h"
#include "panels/TVX_PanelFactories.h"
#include "panels/TVX_WX_DialogPanels.h"
#include "panels/TVX_WX_ToolPanel.h"
#include "app/managers/TVX_StateVariableManager.h"
#include "tools/TVX_Brush_V4.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/TVX_Parameter.h"
#include "tools/TVX_Tool.h"
#include "tools/TVX_ToolManager.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_EventDispatch.h"
#include "window/TVX_FloatSpinCtrl.h"

namespace {

// A small tool with known parameters and switchable abilities. Its parameters point at its own
// public fields, so a test drives a control on the panel and then reads the field to see what was
// stored.
class PanelTool final : public TVX_Tool {
public:
    bool ActingAsABrush() override { return brush; }
    float* GetStrengthPtr() override { return &strength; }
    bool CanUseSmartCulling() override { return true; }
    bool CanUsePerVertexCulling() override { return true; }
    // Returns a plain field, so a test can choose the method in force before it builds a panel.
    TCullingMethod GetEffectiveCullingMethod() override { return effective; }
    PanelTool()
    {
        SetName("%s", "Test Tool");
        // With no flags set, the panel from SetUp has just the tool's own parameters. Tests that
        // want further sections set bits here and build another panel.
        flags = 0;
    }
    void UpdateParameters() override
    {
        // The range is given in stored units. The panel shows it times 100, so 0.01 to 1.0 becomes
        // 1 to 100 and the starting 0.25 appears as 25.
        AddPercentParameter("Strength", "", &strength, 0.01f, 1.0f);
        // The range is deliberately narrower than one arrow step, which lets a single click run
        // from inside the range to its end.
        AddFloatParameter("Angle", "", &angle, 0.0f, 0.5f);
        AddParameterSeparator();
        AddParameterSeparator();  // a run of unnamed separators shows one line
        AddParameterSeparator("Options");
        AddBoolParameter("Invert", "invert the effect", &invert);
    }
    float strength = 0.25f;
    float angle = 0.2f;
    bool invert = false;
    bool brush = false;
    TCullingMethod effective = TCullingMethod_None;  // the method in force while this tool is current
};

// Makes the test tool current and then builds a tool panel from it. The panel takes its controls
// from the tool while it is being built, so a test that changes flags, abilities or the current
// tool has to build a new panel to see the effect.
class ToolPanelTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        tools = TVX_Hub()->ToolManager();
        ASSERT_NE(tools, nullptr);
        // The previous tool is remembered before it is replaced, because the test tool is a member
        // of the fixture and is destroyed with it. Without the restore in TearDown the manager
        // would keep a pointer to a dead object.
        previous = tools->currentTool;
        tools->currentTool = &tool;
        panel = Build<TVX::GUI::ToolPanel>();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when an assertion has stopped SetUp, so the manager may
        // still be null here.
        if (tools) tools->currentTool = previous;
        PanelTest::TearDown();
    }
    PanelTool tool;
    TVX_ToolManager* tools = nullptr;
    TVX_Tool* previous = nullptr;
    TVX::GUI::ToolPanel* panel = nullptr;
};

// The shown value is the stored one times 100, and typing or clicking stores the shown value times
// 0.01. Spinners come in the order of UpdateParameters, so index 0 is the strength and index 1 the
// angle.
TEST_F(ToolPanelTest, PercentageIsShownTimes100AndStoredTimes001)
{
    const std::vector<TVX::GUI::wxFloatSpinCtrl*> spinners = Spinners(panel);
    ASSERT_EQ(spinners.size(), 2u);
    TVX::GUI::wxFloatSpinCtrl* strength = spinners[0];
    EXPECT_FLOAT_EQ(strength->GetValue(), 25.0f);
    EXPECT_FLOAT_EQ(strength->GetMin(), 1.0f);
    EXPECT_FLOAT_EQ(strength->GetMax(), 100.0f);

    Type(strength, "50");
    EXPECT_FLOAT_EQ(tool.strength, 0.5f);
    Type(strength, "150");  // the spinner clamps to 100, the store to 1.0
    EXPECT_FLOAT_EQ(strength->GetValue(), 100.0f);
    EXPECT_FLOAT_EQ(tool.strength, 1.0f);
    // Back to 25 first, since at the maximum of 100 an upward click would have nowhere to go. One
    // click then adds 1, giving 26 on the spinner and 0.26 in the field.
    Type(strength, "25");
    strength->Spin(true);  // one arrow click
    Drain();
    EXPECT_FLOAT_EQ(strength->GetValue(), 26.0f);
    EXPECT_FLOAT_EQ(tool.strength, 0.26f);
}

// A plain float is shown as it is stored. One click is at least as wide as the whole range and the
// result is clamped: from 0.2 up ends at 0.5, and from 0.5 down ends at 0.0.
TEST_F(ToolPanelTest, PlainFloatIsUnscaledAndOneClickCrossesANarrowRange)
{
    TVX::GUI::wxFloatSpinCtrl* angle = Spinners(panel).at(1);
    EXPECT_FLOAT_EQ(angle->GetValue(), 0.2f);
    EXPECT_FLOAT_EQ(angle->GetMin(), 0.0f);
    EXPECT_FLOAT_EQ(angle->GetMax(), 0.5f);
    angle->Spin(true);
    Drain();
    EXPECT_FLOAT_EQ(tool.angle, 0.5f);
    angle->Spin(false);
    Drain();
    EXPECT_FLOAT_EQ(tool.angle, 0.0f);
}

// The header carries the tool's name, the separators become lines with an optional label, and the
// check box writes straight to the tool's field.
TEST_F(ToolPanelTest, HeaderSeparatorsAndCheckBox)
{
    const std::vector<std::string> labels = Texts(panel, "label");
    // Stops here on an empty list, since calling front() on an empty vector is undefined.
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front(), "Test Tool");
    int lines = 0;
    for (wxWindow* child : panel->GetChildren()) lines += dynamic_cast<wxStaticLine*>(child) ? 1 : 0;
    EXPECT_EQ(lines, 4);  // under the header, the collapsed pair, two beside "Options"
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Options"), labels.end());

    wxCheckBox* invert = nullptr;
    for (wxWindow* child : panel->GetChildren())
        if (auto* box = dynamic_cast<wxCheckBox*>(child)) invert = box;
    ASSERT_NE(invert, nullptr);
    EXPECT_EQ(invert->GetLabel(), "Invert");
    EXPECT_FALSE(invert->GetValue());
    invert->SetValue(true);
    // SetValue changes the box without sending an event, so the click's event is built by hand.
    // Its integer carries the new state, 1 for ticked.
    wxCommandEvent event(wxEVT_CHECKBOX, invert->GetId());
    event.SetEventObject(invert);
    event.SetInt(1);
    invert->ProcessWindowEvent(event);
    EXPECT_TRUE(tool.invert);
}

// A tool with the hidden-surface section: the six methods two to a row,
// enabled by what the tool can use ("Per Polygon" exactly when "Per
// Vertex"), then the brush-control options.
TEST_F(ToolPanelTest, HiddenSurfaceSectionFollowsTheToolsCapabilities)
{
    // The flags are set before this second build, which is the one that gets the extra sections.
    // The panel from SetUp was built without them and stays as it was.
    tool.flags = 0x400 | 0x2;
    TVX::GUI::ToolPanel* culling = Build<TVX::GUI::ToolPanel>();
    std::vector<std::string> captions;
    std::vector<bool> enabled;
    for (wxWindow* child : culling->GetChildren())
        if (auto* box = dynamic_cast<wxCheckBox*>(child)) {
            captions.push_back(box->GetLabel().utf8_string());
            enabled.push_back(box->IsEnabled());
        }
    EXPECT_EQ(captions, (std::vector<std::string>{"Invert", "Smart Culling", "Per Vertex", "None", "Per Polygon",
                                                  "Backface", "Per Pixel", "Fade By Angle"}));
    // Matches the captions above one by one. Smart Culling and Per Vertex are enabled through the
    // two abilities the test tool overrides to true, and Per Polygon goes along with Per Vertex.
    // None, Backface and Per Pixel stay greyed.
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, true, false, true, false, false, true}));
    const std::vector<std::string> labels = Texts(culling, "label");
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Hidden Surface Removal"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Brush Control"), labels.end());
    // Precision, then the two fade spinners, all greyed (no per-pixel method,
    // no angle fade on).
    std::vector<TVX::GUI::wxFloatSpinCtrl*> spinners;
    for (wxWindow* child : culling->GetChildren())
        if (auto* spinner = dynamic_cast<TVX::GUI::wxFloatSpinCtrl*>(child)) spinners.push_back(spinner);
    ASSERT_EQ(spinners.size(), 5u);
    // Indexes 0 and 1 are the tool's own strength and angle, so the section's three spinners start
    // at 2.
    for (size_t i = 2; i < 5; ++i) EXPECT_FALSE(spinners[i]->IsEnabled());
    EXPECT_FLOAT_EQ(spinners[2]->GetMax(), 100.0f);
}

// A tool acting as a brush offers "adjust" beside its strength, which runs
// the brush-adjustment command; a tool that is no brush offers none.
TEST_F(ToolPanelTest, BrushesOfferAdjustBesideTheirStrength)
{
    // Finds the links by their visible text among the panel's direct children, which serves both
    // for proving there are none and for reaching the one to press.
    const auto adjustLinks = [](wxWindow* built) {
        std::vector<wxWindow*> links;
        for (wxWindow* child : built->GetChildren())
            if (auto* text = dynamic_cast<wxStaticText*>(child); text && text->GetLabelText() == "adjust")
                links.push_back(child);
        return links;
    };
    // The panel from SetUp was built while the tool was still no brush.
    EXPECT_TRUE(adjustLinks(panel).empty());
    tool.brush = true;
    TVX::GUI::ToolPanel* brushPanel = Build<TVX::GUI::ToolPanel>();
    const std::vector<wxWindow*> links = adjustLinks(brushPanel);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]->GetToolTipText(),
              "adjust\n\nClick 'adjust', and then click an drag in the viewport to adjust the brush setting.");
    TVX::GUI::wxFloatSpinCtrl* strength = nullptr;
    // Keeps the first spinner found, which is the strength because it is the first parameter the
    // tool adds.
    for (wxWindow* child : brushPanel->GetChildren())
        if (auto* spinner = dynamic_cast<TVX::GUI::wxFloatSpinCtrl*>(child); spinner && !strength) strength = spinner;
    ASSERT_NE(strength, nullptr);
    EXPECT_EQ(links[0]->GetPosition().y, strength->GetPosition().y);  // on the spinner's row
    EXPECT_GT(links[0]->GetPosition().x, strength->GetPosition().x + strength->GetSize().x);

    TVX_ToolManager* manager = tools;
    // Starts from mode 0, so the 2 expected below can come from nothing but the press.
    manager->SetBrushAdjustmentMode(0);
    wxMouseEvent press(wxEVT_LEFT_DOWN);
    press.SetEventObject(links[0]);
    links[0]->ProcessWindowEvent(press);
    EXPECT_EQ(manager->BrushAdjustmentMode(), 2);  // strength
}

// The same command is the strength spinner's: its context menu's "Adjust
// Visually in Viewport" starts the adjustment, and a spinner of a parameter
// with no such command offers neither of the two items.
TEST_F(ToolPanelTest, BrushSpinnerMenuAdjustsVisually)
{
    tool.brush = true;
    TVX::GUI::ToolPanel* brushPanel = Build<TVX::GUI::ToolPanel>();
    std::vector<TVX::GUI::wxFloatSpinCtrl*> spinners;
    for (wxWindow* child : brushPanel->GetChildren())
        if (auto* spinner = dynamic_cast<TVX::GUI::wxFloatSpinCtrl*>(child)) spinners.push_back(spinner);
    ASSERT_GE(spinners.size(), 2u);
    TVX::GUI::wxFloatSpinCtrl* strength = spinners[0];
    TVX::GUI::wxFloatSpinCtrl* angle = spinners[1];
    EXPECT_EQ(strength->GetBinding().name, "SetBrushAdjustmentMode_Strength");
    // The angle has no command bound to it, which makes it the counterpart whose menu items must
    // be disabled.
    EXPECT_FALSE(angle->GetBinding().Binds());

    TVX::GUI::EventDispatch* dispatcher = TVX::GUI::GetEventDispatch();
    ASSERT_NE(dispatcher, nullptr);
    // The dispatcher opens context menus through this replaceable function. Swapping it keeps a
    // real menu from opening and waiting for a user, and lets the test inspect the items and
    // choose one itself.
    const auto savedPopup = dispatcher->popupMenu;
    std::vector<bool> offered;  // the two items' enabled states, per menu
    dispatcher->popupMenu = [&](wxWindow*, wxMenu& menu) {
        // Records true when both items are enabled; a single disabled one already gives false.
        offered.push_back(menu.IsEnabled(TVX::GUI::kFloatSpinAdjustVisually) &&
                          menu.IsEnabled(TVX::GUI::kFloatSpinAssignHotkey));
        // The event goes straight to the menu, whether or not the item is enabled. For the angle
        // spinner this checks that the handler itself does nothing, beyond the item merely looking
        // grey.
        wxCommandEvent chosen(wxEVT_MENU, TVX::GUI::kFloatSpinAdjustVisually);
        menu.ProcessEvent(chosen);
    };
    tools->SetBrushAdjustmentMode(0);
    // The angle goes first, while the mode is still 0. After the strength spinner has set it to 2,
    // a wrong reaction by the angle could no longer be told apart.
    for (TVX::GUI::wxFloatSpinCtrl* spinner : {angle, strength}) {
        wxMouseEvent right(wxEVT_RIGHT_DOWN);
        // The right click is sent to the text field inside the spinner, the part of the control
        // that a user would hit.
        right.SetEventObject(spinner->TextCtrl());
        spinner->TextCtrl()->GetEventHandler()->ProcessEvent(right);
        if (spinner == angle) {
            EXPECT_EQ(tools->BrushAdjustmentMode(), 0) << "a disabled item does nothing";
        }
    }
    // The replacement captures locals of this test by reference, so it must be gone before they go
    // out of scope.
    dispatcher->popupMenu = savedPopup;
    EXPECT_EQ(offered, (std::vector<bool>{false, true}));
    EXPECT_EQ(tools->BrushAdjustmentMode(), 2);  // strength
}

// Without a current tool the panel has no children at all, not even a header. The second half
// checks that the registered maker for action panel mode 1 produces a tool panel.
TEST_F(ToolPanelTest, NoCurrentToolLeavesThePanelEmptyAndModeOneMakesIt)
{
    tools->currentTool = nullptr;
    TVX::GUI::ToolPanel* empty = Build<TVX::GUI::ToolPanel>();
    EXPECT_TRUE(empty->GetChildren().empty());
    // Emptying the registry first proves that the maker found below comes from
    // RegisterDialogPanels and was not left there earlier.
    TVX::GUI::ClearPanelMakers();
    TVX::GUI::RegisterDialogPanels();
    TVX::GUI::PanelMaker maker = TVX::GUI::ActionPanelMaker(1);
    ASSERT_TRUE(maker);
    EXPECT_NE(dynamic_cast<TVX::GUI::ToolPanel*>(maker(Region())), nullptr);
    TVX::GUI::ClearPanelMakers();
}

// The tool control page: "Extra Soft" for a selection brush that offers
// it, the fade options following "Fade By Angle", nothing else.
TEST_F(ToolPanelTest, ControlPageShowsTheBrushControlOptions)
{
    tools->currentTool = nullptr;
    EXPECT_TRUE(Build<TVX::GUI::ControlToolPanel>()->GetChildren().empty());

    tools->currentTool = &tool;
    tool.flags = 0x2;
    // Switched on before the page is built, because the two fade spinners are enabled according to
    // this setting.
    SetDoAngleFade(true);
    TVX::GUI::ControlToolPanel* page = Build<TVX::GUI::ControlToolPanel>();
    EXPECT_EQ(Texts(page, "label"), (std::vector<std::string>{"Brush Control", "        Falloff", "        Cutoff"}));
    EXPECT_EQ(Texts(page, "check"), (std::vector<std::string>{"Extra Soft", "Fade By Angle"}));
    EXPECT_FALSE(Box(page, "Extra Soft")->IsEnabled()) << "no selection brush";
    EXPECT_TRUE(Box(page, "Fade By Angle")->IsEnabled());
    std::vector<TVX::GUI::wxFloatSpinCtrl*> spinners = Spinners(page);
    ASSERT_EQ(spinners.size(), 2u);
    EXPECT_TRUE(spinners[0]->IsEnabled());
    // The cutoff is stored no higher than 0.99, so a typed 100 becomes 0.99. The next line builds
    // a new page, which reads the stored value back and shows 99.
    Type(spinners[1], "100");
    EXPECT_FLOAT_EQ(GetFadeCutoff(), 0.99f);
    EXPECT_FLOAT_EQ(Spinners(Build<TVX::GUI::ControlToolPanel>())[1]->GetValue(), 99.0f);
    Type(spinners[0], "30");
    EXPECT_FLOAT_EQ(GetFadeFalloff(), 0.3f);

    // The count is taken before the tick, so the later comparison shows that this very change
    // asked for an action panel update, through which the spinners can follow the new setting.
    const int updates = actionPanelUpdates;
    Tick(Box(page, "Fade By Angle"), false);
    EXPECT_FALSE(GetDoAngleFade());
    EXPECT_GT(actionPanelUpdates, updates);
    for (TVX::GUI::wxFloatSpinCtrl* spinner : Spinners(Build<TVX::GUI::ControlToolPanel>()))
        EXPECT_FALSE(spinner->IsEnabled());

    // A selection brush offering extra-soft strokes.
    TVX_SelectionBrush_v4 brush;
    // The box needs both a selection brush and this flag: the test tool above failed on the first,
    // and clearing the flag further down fails on the second.
    brush.flags = 0x8;
    tools->currentTool = &brush;
    tools->ExtraSoftBrushStrokes = false;
    TVX::GUI::ControlToolPanel* soft = Build<TVX::GUI::ControlToolPanel>();
    EXPECT_TRUE(Box(soft, "Extra Soft")->IsEnabled());
    Tick(Box(soft, "Extra Soft"), true);
    EXPECT_TRUE(tools->ExtraSoftBrushStrokes);
    brush.flags = 0;
    EXPECT_FALSE(Box(Build<TVX::GUI::ControlToolPanel>(), "Extra Soft")->IsEnabled());
    // The brush is a local and dies at the end of this body, before TearDown runs, so the manager
    // is pointed back at the fixture's tool here.
    tools->currentTool = &tool;
}

// The control page's builders that the page does not use, each on a page of
// its own. "Select" stands on its own row (140 wide, no line above it) over
// "Vertices" and "Polygons", each (width - 144) / 2 wide, ticked by the
// selection type; a tick runs its command.
TEST_F(ToolPanelTest, ControlPageSelectionTypeRow)
{
    // The selection type belongs to the application and outlives the test, so it is saved, set to
    // a known start and put back at the end.
    const eSelectionType saved = App->GetSelectionType();
    App->SetSelectionType(eSelectionType_Vertices);
    const auto build = [this] {
        // There is no matching delete: in wxWidgets a parent window destroys its children.
        auto* page = new TVX::GUI::ControlToolPanel(Region());
        page->ShowSelectionTypeOptions(&tool);
        return page;
    };
    TVX::GUI::ControlToolPanel* page = build();
    EXPECT_EQ(Texts(page, "label"), (std::vector<std::string>{"Select"}));
    EXPECT_EQ(Texts(page, "check"), (std::vector<std::string>{"Vertices", "Polygons"}));
    EXPECT_EQ(First<wxStaticLine>(page), nullptr);
    wxWindow* label = First<wxStaticText>(page);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetSize().x, 140);
    EXPECT_EQ(label->GetToolTipText(), wxString::FromUTF8(Lang.GetText(1301)));
    wxCheckBox* vertices = Box(page, "Vertices");
    wxCheckBox* polygons = Box(page, "Polygons");
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(polygons, nullptr);
    // The division is between integers and drops an odd pixel. A page 400 wide would give boxes of
    // (400 - 144) / 2 = 128, and one of 401 would give 128 as well.
    const int width = (TVX::GUI::GetOriginalSize(page).GetWidth() - 144) / 2;
    EXPECT_EQ(vertices->GetSize().x, width);
    EXPECT_EQ(polygons->GetSize().x, width);
    EXPECT_EQ(vertices->GetPosition().y, polygons->GetPosition().y);
    EXPECT_GT(vertices->GetPosition().y, label->GetPosition().y) << "the boxes stand below the label";
    EXPECT_GT(polygons->GetPosition().x, vertices->GetPosition().x);
    EXPECT_TRUE(vertices->GetValue());
    EXPECT_FALSE(polygons->GetValue());

    Tick(polygons, true);
    EXPECT_EQ(App->GetSelectionType(), eSelectionType_Polygons);
    // A newly built page must take its ticks from the application's selection type, so the choice
    // made on the first page shows up here.
    TVX::GUI::ControlToolPanel* again = build();
    EXPECT_FALSE(Box(again, "Vertices")->GetValue());
    EXPECT_TRUE(Box(again, "Polygons")->GetValue());
    App->SetSelectionType(saved);
}

// The culling methods under "Hidden Surface Removal", as the tool panel
// shows them (ticked by the method in force, enabled by the tool), with no
// precision spinner and no brush control; and the "Deformer" separator.
TEST_F(ToolPanelTest, ControlPageCullingAndDeformerSections)
{
    TVX_CullingManager* culling = TVX_GetCullingManager();
    ASSERT_NE(culling, nullptr);
    const TCullingMethod saved = culling->GetMainCullingMethod();
    tool.effective = TCullingMethod_PerVertex;
    culling->SetCullingMethod(TCullingMethod_PerVertex);
    // The expected ticks rest on Per Vertex being in force, so the test stops if the manager
    // reports another method.
    ASSERT_EQ(culling->GetCullingMethod(), TCullingMethod_PerVertex);
    auto* page = new TVX::GUI::ControlToolPanel(Region());
    page->ShowCullingOptions(&tool);
    // Both settings can go back before the checks, since the boxes got their ticks when the page
    // was built. Restoring this early also means that a failed check cannot leave the method
    // changed.
    tool.effective = TCullingMethod_None;
    culling->SetCullingMethod(saved);
    EXPECT_EQ(Texts(page, "label"), (std::vector<std::string>{"Hidden Surface Removal"}));
    std::vector<std::string> captions;
    std::vector<bool> enabled, ticked;
    std::vector<int> widths;
    for (wxWindow* child : Children(page))
        if (auto* box = dynamic_cast<wxCheckBox*>(child)) {
            captions.push_back(box->GetLabel().utf8_string());
            enabled.push_back(box->IsEnabled());
            ticked.push_back(box->GetValue());
            widths.push_back(box->GetSize().x);
        }
    EXPECT_EQ(captions, (std::vector<std::string>{"Smart Culling", "Per Vertex", "None", "Per Polygon", "Backface",
                                                  "Per Pixel"}));
    EXPECT_EQ(enabled, (std::vector<bool>{true, true, false, true, false, false}));
    EXPECT_EQ(ticked, (std::vector<bool>{false, true, false, false, false, false}));
    // Written in float steps and then truncated, so the result is a whole pixel count. For a page
    // 401 wide, 401 * 0.9 / 2 is 180.45, which gives 180.
    const int half = static_cast<int>(static_cast<float>(TVX::GUI::GetOriginalSize(page).GetWidth()) * 0.9f / 2.0f);
    EXPECT_EQ(widths, std::vector<int>(6, half));
    EXPECT_TRUE(Spinners(page).empty());

    auto* deformer = new TVX::GUI::ControlToolPanel(Region());
    deformer->ShowDeformerOptions(&tool);
    EXPECT_EQ(Texts(deformer, "label"), (std::vector<std::string>{"Deformer"}));
    int lines = 0;
    for (wxWindow* child : Children(deformer)) lines += dynamic_cast<wxStaticLine*>(child) ? 1 : 0;
    EXPECT_EQ(lines, 2);
    // The label and the two lines beside it make up the whole section; no control follows the
    // heading.
    EXPECT_EQ(Children(deformer).size(), 3u);
}

// A list parameter shows every entry its callback counts, with the current
// one chosen: the Brush Tile Setup's "Type" lists the four tiling styles.
TEST_F(ToolPanelTest, ListShowsItsEntriesWithTheCurrentOneChosen)
{
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    ASSERT_NE(tiles, nullptr);
    ASSERT_NE(tools->tileSetupTool, nullptr);
    const ePaintMappingStyle style = tiles->GetPaintMappingStyle();
    tools->currentTool = tools->tileSetupTool;
    tools->tileSetupTool->RebuildParameters();
    // Two styles are tried, neither of them the first entry, so a list that simply showed its
    // first line would fail. Each pair holds the style to set and the caption it must show.
    for (const auto& [set, shown] : {std::pair{ePaintMapping_FixedPlane, "Fixed Plane"},
                                     std::pair{ePaintMapping_Spherical, "Spherical"}}) {
        SCOPED_TRACE(shown);
        // Set before the build, since the list picks its current entry when the panel is made.
        tiles->SetPaintMappingStyle(set);
        std::vector<TVX::GUI::TVXwxComboBox*> lists;
        for (wxWindow* child : Build<TVX::GUI::ToolPanel>()->GetChildren())
            if (auto* list = dynamic_cast<TVX::GUI::TVXwxComboBox*>(child)) lists.push_back(list);
        // Exactly one list is expected, and the check also guards the uses of lists[0] below.
        ASSERT_EQ(lists.size(), 1u);
        std::vector<std::string> entries;
        for (unsigned i = 0; i < lists[0]->GetCount(); ++i) entries.push_back(lists[0]->GetString(i).ToStdString());
        EXPECT_EQ(entries, (std::vector<std::string>{"Viewport Plane", "Fixed Plane", "Cylindrical", "Spherical"}));
        EXPECT_EQ(lists[0]->GetValue().ToStdString(), shown);
    }
    // The style lives in the tile manager and not in the fixture, so TearDown would not restore
    // it.
    tiles->SetPaintMappingStyle(style);
    tools->currentTool = &tool;
}

}  // namespace
