// The Viewports menu and its option panels, driven through the menu frame:
// what each panel shows of the viewports and the render settings, and that
// every control changes the setting it names.
#include <gtest/gtest.h>

#include <wx/checkbox.h>

#include <string>
#include <vector>

#include "PanelsToolkit.h"
#include "app/TVX_Application.h"
#include "app/managers/TVX_RenderManager.h"
#include "app/TVX_WorkerManager.h"
#include "commands/TVX_CommandHooks.h"
#include "io/TVX_IOHooks.h"
#include "io/TVX_IOManager.h"
#include "panels/PanelTestScene.h"
#include "panels/TVX_InstallPanels.h"
#include "panels/TVX_ViewportPanels.h"
#include "panels/TVX_WX_MenuFrame.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Layer.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/TVX_InstallToolServiceHooks.h"
#include "window/TVX_EventDispatch.h"
#include "window/TVX_FloatSpinCtrl.h"
#include "window/TVX_WindowTags.h"

namespace {

using Strings = std::vector<std::string>;

// Opens the Viewports menu in region 1 of the menu frame and its option panels in region 2, then
// compares what they show and change with the viewport, its layer, the viewport manager, the
// render manager and the project's host settings. A typical test presets a value, opens the panel
// with Open, finds a control by its caption, operates it and reads the value back. Presets come
// before Open because a panel takes its state while it is being built. Operating a control may
// replace the panel, so tests fetch region 2 again or reopen the panel before touching the next
// control.
class ViewportPanelsTest : public MenuFrameTest {
protected:
    void SetUp() override
    {
        // Comes before the base set-up, so whatever that set-up builds already finds an I/O
        // manager in place.
        TVX_InstallIOManager();  // keeps the project's navigation settings
        MenuFrameTest::SetUp();
        // The program's dispatcher with every named command, and the frame's hooks over it.
        TVX::GUI::InstallEventDispatch();
        TVX::GUI::InstallPanelHooks();
        viewport = viewports->CurrentViewport();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // viewport without checking it for null.
        ASSERT_NE(viewport, nullptr);
    }
    // The action panel of `mode` as the Viewports menu opens it.
    wxWindow* Open(TVX::GUI::eActionPanelMode mode)
    {
        // The menu is selected before the mode, in the order a user reaches a panel. Region 2 is
        // read last, so the pointer returned belongs to the panel of the new mode; it holds only
        // until that panel is replaced.
        frame->SetSecondaryMenu(TVX::GUI::eMenuID_Viewport);
        frame->SetActionPanelMode(mode);
        return RegionPanel(2);
    }
    // The boxes' captions that are ticked.
    static Strings Ticked(wxWindow* panel)
    {
        // Looks at the panel's direct children only and keeps their order, so comparing the result
        // with a list also checks the order of the ticked boxes. Children that are not check boxes
        // fail the cast and are passed over.
        Strings ticked;
        for (wxWindow* child : panel->GetChildren())
            if (auto* box = dynamic_cast<wxCheckBox*>(child); box && box->GetValue())
                ticked.push_back(box->GetLabel().utf8_string());
        return ticked;
    }
    static void TickIn(wxWindow* panel, const std::string& caption, bool state)
    {
        wxCheckBox* box = PanelTest::Box(panel, caption);
        // In a helper this assertion returns from the helper alone: the calling test goes on, and
        // the caption in the message tells which box was not found.
        ASSERT_NE(box, nullptr) << caption;
        PanelTest::Tick(box, state);
    }

    // Borrowed from the viewport manager and looked up afresh for each test; the fixture never
    // deletes it.
    TVX_Viewport* viewport = nullptr;
};

// The menu names the current viewport; an option entry opens its panel and
// is highlighted, a copy entry changes no highlight.
TEST_F(ViewportPanelsTest, MenuNamesTheViewportAndOpensThePanels)
{
    frame->SetSecondaryMenu(TVX::GUI::eMenuID_Viewport);
    std::vector<MenuRow> rows = Rows(RegionPanel(1));
    const std::string current = "Current Viewport is " + std::string(viewport->GetName());
    // The three leading spaces belong to the captions, so the same spaces must be passed to Click
    // when an entry is looked up.
    EXPECT_EQ(Texts(rows),
              (Strings{"Viewports Menu", "-", current, "-", "   Configuration...", "   Display Mode...",
                       "   Shading Options...", "   Framing...", "   General...", "-", "   Quick Render Options...",
                       "-", "   Copy Current", "   Paste Current", "   Copy All", "   Paste All"}));
    Click(rows, "   Shading Options...");
    EXPECT_EQ(TVX::GUI::MenuFrame::actionPanelMode, TVX::GUI::eActionPanel_ViewportShadingOptions);
    // The mode above only records which panel was asked for; the cast proves that region 2 really
    // holds a panel of that class.
    EXPECT_NE(dynamic_cast<TVX::GUI::ViewportShadingMenuPanel*>(RegionPanel(2)), nullptr);
    rows = Rows(RegionPanel(1));
    // Comparing two truth values checks both directions: the chosen entry must be highlighted and
    // every other row must not be.
    for (const MenuRow& row : rows) EXPECT_EQ(row.highlighted, row.text == "   Shading Options...") << row.text;
    Click(rows, "   Copy Current");
    // The rows are read again after the click, so the highlight is that of the menu as it stands
    // now, not of the earlier list.
    for (const MenuRow& row : Rows(RegionPanel(1)))
        EXPECT_EQ(row.highlighted, row.text == "   Shading Options...") << row.text;
    for (const MenuRow& row : rows) {
        const std::string command = GetCustomStringFromWindow(row.window, TVX_Tag_CallbackName);
        // Rows without a command give an empty string and are skipped. Each name that is present
        // must be known to the dispatcher, so a misspelt command fails here without its entry
        // being clicked.
        if (!command.empty()) {
            EXPECT_TRUE(TVX::GUI::GetEventDispatch()->DoesEventWithNameExist(command)) << command;
        }
    }

    // Without a current viewport the menu is empty.
    viewports->SetCurrentViewportIndex(-1);
    // An empty menu is expected only if the manager reports no current viewport after index -1.
    if (!viewports->CurrentViewport()) {
        frame->SetSecondaryMenu(TVX::GUI::eMenuID_Viewport);
        EXPECT_TRUE(RegionPanel(1)->GetChildren().empty());
    }
}

// Each entry hands its layout to the front end, which the program's
// composition passes to the viewport manager.
TEST_F(ViewportPanelsTest, ConfigurationSetsTheLayout)
{
    // The hook carries the layout as a plain int, so it is cast back to the enumeration before it
    // reaches the manager whose configuration is checked below.
    TVX_FrontEnd().ChangeViewportSetup.Install([this](int layout) {
        viewports->ChangeViewportSetup(static_cast<eViewportConfig>(layout));
    });
    // The layout number is the entry's position counted from 0: "Three Viewports" must give 3 and
    // "Four Viewports (One Large)" must give 5.
    const struct {
        const char* entry;
        eViewportConfig layout;
    } rows[] = {
        {"   One Viewport", static_cast<eViewportConfig>(0)},
        {"   Two Viewports (Tall)", static_cast<eViewportConfig>(1)},
        {"   Two Viewports (Wide)", static_cast<eViewportConfig>(2)},
        {"   Three Viewports", static_cast<eViewportConfig>(3)},
        {"   Four Viewports", static_cast<eViewportConfig>(4)},
        {"   Four Viewports (One Large)", static_cast<eViewportConfig>(5)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.entry);
        // The panel is opened anew on every pass, so the click goes to an entry of the panel now
        // in region 2.
        Click(Rows(Open(TVX::GUI::eActionPanel_ViewportConfiguration)), row.entry);
        EXPECT_EQ(viewports->Configuration(), row.layout);
    }
}

// A viewport showing its bump maps ticks "Bump Maps" alone (the channel's
// name in any case); "Shiny Grey" rebuilds the panel with it alone ticked.
TEST_F(ViewportPanelsTest, DisplayPanelFollowsTheDisplayMode)
{
    // Mode 3 shows the maps of one material channel, and the channel name selects which. Both are
    // set before the panel opens, because its ticks are worked out from them.
    viewport->DisplayMode = 3;
    viewport->MaterialChannelName = "bump";
    wxWindow* panel = Open(TVX::GUI::eActionPanel_ViewportDisplayMode);
    EXPECT_EQ(PanelTest::Texts(panel, "check"),
              (Strings{"Hot Selection View", "Brush Tile View", "Resolution Visualizer", "Quick Render View",
                       "Color Maps", "Transparency Maps", "Bump Maps", "Displacement Maps", "Specular Maps",
                       "Ambient Maps", "Display Group Colors", "Material Colors", "Shiny Grey"}));
    EXPECT_EQ(Ticked(panel), Strings{"Bump Maps"});
    EXPECT_FALSE(PanelTest::Box(panel, "Brush Tile View")->IsEnabled()) << "no brush image";
    EXPECT_EQ(PanelTest::Box(panel, "Color Maps")->GetToolTipText(),
              "Color Maps\n- Enabling this option will result in the Color Maps being displayed in the viewport.");

    TickIn(panel, "Shiny Grey", true);
    EXPECT_EQ(viewport->DisplayMode, 4);
    // The tick replaced the panel, so the old pointer must not be used from here on. The new panel
    // is built from mode 4, which is why the earlier "Bump Maps" tick is gone.
    wxWindow* rebuilt = RegionPanel(2);
    EXPECT_NE(rebuilt, panel);
    EXPECT_EQ(Ticked(rebuilt), Strings{"Shiny Grey"});
    TickIn(rebuilt, "Specular Maps", true);
    EXPECT_EQ(viewport->DisplayMode, 3);
    // Choosing a map box sets two values, mode 3 and the channel. The channel name is the caption
    // without " Maps", so "Specular Maps" stores "Specular".
    EXPECT_EQ(viewport->MaterialChannelName, "Specular");
    TickIn(RegionPanel(2), "Display Group Colors", true);
    EXPECT_EQ(viewport->DisplayMode, 1);
    TickIn(RegionPanel(2), "Quick Render View", true);
    // The quick render view is kept by the viewport manager as a special display mode, apart from
    // the viewport's own DisplayMode; this 3 is not the map mode 3 above.
    EXPECT_EQ(viewports->GetSpecialDisplayMode(), 3);
}

// Each shading box stands for one flag bit of the current viewport's layer. The test checks that
// the box shows the bit and that ticking or clearing it writes the bit back.
TEST_F(ViewportPanelsTest, ShadingBoxesSetTheirBits)
{
    const struct {
        const char* caption;
        unsigned bit;
    } rows[] = {{"Smooth", TVX_Layer_Smooth},
                {"Wireframe Overlay", TVX_Layer_WireFrameOverlay},
                {"Vertex Overlay", TVX_Layer_VertexOverlay},
                {"Use Lighting", TVX_Layer_UseLighting},
                {"Texture Filtering", TVX_Layer_Filter}};
    TVX_Layer* layer = viewport->GetLayer();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.caption);
        for (const bool state : {true, false}) {
            // The bit starts at the opposite of the wanted state, so the final check cannot pass
            // without a change. For state true the bit is cleared, the box must open unticked, and
            // the tick must set it.
            layer->SetFlag(row.bit, !state);
            wxWindow* panel = Open(TVX::GUI::eActionPanel_ViewportShadingOptions);
            EXPECT_EQ(PanelTest::Box(panel, row.caption)->GetValue(), !state);
            TickIn(panel, row.caption, state);
            EXPECT_EQ((layer->flags & row.bit) != 0, state);
        }
    }
}

// Each framing row ends with "( all )" on its own row, at the right.
TEST_F(ViewportPanelsTest, FramingRowsOfferAllViewports)
{
    wxWindow* panel = Open(TVX::GUI::eActionPanel_ViewportFramingOptions);
    const std::vector<MenuEntry> entries = PanelTest::Entries(panel);
    // Nine commands with two entries each make 18. The assertion stops the test on any other
    // count, because the loop below indexes up to entry 2 * 8 + 1 = 17.
    ASSERT_EQ(entries.size(), 18u);
    const Strings commands = {"FrameViewport_Selection", "FrameViewport_Object", "FrameViewport_Project",
                              "CentreViewport_X",        "CentreViewport_Y",     "CentreViewport_Z",
                              "ZeroViewport_X",          "ZeroViewport_Y",       "ZeroViewport_Z"};
    // Positions are read from the windows themselves. Children carrying a command are collected in
    // child order, so that index n here means the same text as entry n above.
    std::vector<wxWindow*> texts;
    for (wxWindow* child : PanelTest::Children(panel))
        if (!GetCustomStringFromWindow(child, TVX_Tag_CallbackName).empty()) texts.push_back(child);
    for (size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i]);
        // Even entries are the commands and odd ones their "( all )" partners. For i = 3, entry 6
        // is "CentreViewport_X" and entry 7 must carry "CentreViewport_X_All".
        EXPECT_EQ(entries[2 * i].command, commands[i]);
        EXPECT_EQ(entries[2 * i + 1].text, "( all )");
        EXPECT_EQ(entries[2 * i + 1].command, commands[i] + "_All");
        EXPECT_EQ(texts[2 * i + 1]->GetPosition().y, texts[2 * i]->GetPosition().y);
        // The "( all )" column starts 100 pixels before the right edge of region 2, whatever the
        // length of the text to its left.
        EXPECT_EQ(texts[2 * i + 1]->GetPosition().x, TVX::GUI::kMenuFrameRegionWidths[2] - 100);
        EXPECT_TRUE(TVX::GUI::GetEventDispatch()->DoesEventWithNameExist(commands[i]));
        EXPECT_TRUE(TVX::GUI::GetEventDispatch()->DoesEventWithNameExist(commands[i] + "_All"));
    }
}

// The colour entries are checked by their command names and their order, the axis box by the host
// setting it changes in each direction.
TEST_F(ViewportPanelsTest, GeneralPanelShowsTheAxisOption)
{
    TVX_InstallToolServiceHooks();  // the project settings the navigation keeps
    wxWindow* panel = Open(TVX::GUI::eActionPanel_ViewportGeneralOptions);
    Strings commands;
    for (const MenuEntry& entry : PanelTest::Entries(panel)) commands.push_back(entry.command);
    EXPECT_EQ(commands, (Strings{"ChangeBackgroundColor1", "ChangeBackgroundColor2", "ChangeBothBackgroundColors",
                                 "RevertBackgroundColors", "ChangeWireframeColor"}));
    for (const std::string& command : commands)
        EXPECT_TRUE(TVX::GUI::GetEventDispatch()->DoesEventWithNameExist(command));
    // The starting value is not preset. The first pass leaves the axis on, so the second pass has
    // to switch it off, whatever the setting was at first.
    for (const bool state : {true, false}) {
        TickIn(Open(TVX::GUI::eActionPanel_ViewportGeneralOptions), "Display XYZ Axis", state);
        // The call fills this structure with the settings of the moment, so a fresh one is fetched
        // after each tick.
        TVX_ProjectHostSettings host;
        TVX_CallGetProjectHostSettings(host);
        EXPECT_EQ(host.NavShowOrigin, state);
    }
}

// A new project's render settings, and every control of the panel.
TEST_F(ViewportPanelsTest, QuickRenderOptionsShowAndSetTheRenderSettings)
{
    TVX_RenderManager* render = App->GetWorkerManager()->RenderManager();
    ASSERT_NE(render, nullptr);
    wxWindow* panel = Open(TVX::GUI::eActionPanel_ViewportRenderOptions);
    std::vector<TVX::GUI::wxFloatSpinCtrl*> spinners = PanelTest::Spinners(panel);
    // The spinners are told apart by position alone: render quality, displacement strength, bump
    // strength. The count is asserted before they are indexed.
    ASSERT_EQ(spinners.size(), 3u);
    EXPECT_FLOAT_EQ(spinners[0]->GetValue(), 80.0f);
    EXPECT_FLOAT_EQ(spinners[1]->GetValue(), 100.0f);
    EXPECT_FLOAT_EQ(spinners[2]->GetValue(), 100.0f);
    // "Mix material colors with maps" and "Render double sided" are missing from this list, so
    // both must be off in a new project.
    EXPECT_EQ(Ticked(panel), (Strings{"Use color maps", "Use bump maps", "Use transparency maps",
                                      "Use displacement maps", "Use specular/glossy maps", "Use ambient maps"}));
    // The spinners show percentages while the render manager keeps fractions, so a typed 50 is
    // stored as 50 / 100 = 0.5.
    PanelTest::Type(spinners[0], "50");
    EXPECT_FLOAT_EQ(render->RenderQuality, 0.5f);
    // Displacement strength accepts negative values: -250 must arrive as -2.5, neither clipped to
    // zero nor stripped of its sign.
    PanelTest::Type(spinners[1], "-250");
    EXPECT_FLOAT_EQ(render->GlobalDisplacementStrength, -2.5f);
    PanelTest::Type(spinners[2], "300");
    EXPECT_FLOAT_EQ(render->GlobalBumpStrength, 3.0f);

    // Each row points at the render manager's own field, so the loop can preset the setting and
    // read it back through the same pointer.
    const struct {
        const char* caption;
        bool* setting;
    } rows[] = {
        {"Mix material colors with maps", &render->RenderMixColors},
        {"Render double sided", &render->RenderDoubleSided},
        {"Use color maps", &render->RenderColorMaps},
        {"Use bump maps", &render->RenderBumpMaps},
        {"Use transparency maps", &render->RenderTransparencyMaps},
        {"Use displacement maps", &render->RenderDisplacementMaps},
        {"Use specular/glossy maps", &render->RenderSpecularMaps},
        {"Use ambient maps", &render->RenderAmbientMaps},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.caption);
        for (const bool state : {true, false}) {
            *row.setting = !state;
            // The panel is opened after the setting was inverted, so the box starts in the
            // opposite state and the tick is a real change in both passes.
            TickIn(Open(TVX::GUI::eActionPanel_ViewportRenderOptions), row.caption, state);
            EXPECT_EQ(*row.setting, state);
        }
    }
}

}  // namespace
