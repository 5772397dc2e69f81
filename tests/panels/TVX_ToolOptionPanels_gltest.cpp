// The tool control menu's option pages: which boxes they show and enable
// for the current tool, and that every control reaches the setting it names.
#include <gtest/gtest.h>

#include <wx/checkbox.h>

#include <string>
#include <vector>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMCoreHooks.h"
#include "panels/PanelTestScene.h"
#include "panels/TVX_ToolOptionPanels.h"
#include "tools/TVX_Brush.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/TVX_Tool.h"
#include "tools/TVX_ToolManager.h"
#include "window/TVX_FloatSpinCtrl.h"

namespace {

// A tool that is not a paint brush: the symmetry page shows four boxes for it and leaves out
// "Brush Image Symmetry". Each test sets the flags it needs before building a page.
class OptionTool final : public TVX_Tool {
public:
    OptionTool() { SetName("%s", "Option Tool"); }
};

// Deriving from the paint brush kind is what brings up the fifth box, "Brush Image Symmetry"; the
// flags only decide which boxes are enabled.
class OptionBrush final : public TVX_PaintBrushKind {
public:
    OptionBrush() { SetName("%s", "Option Brush"); }
};

// Tests point the shared tool manager at tools on their own stack, so the fixture remembers the
// tool that was current and puts it back. Settings that a test depends on are written before the
// page is built.
class ToolOptionPanelsTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        tools = TVX_Hub()->ToolManager();
        symmetry = TVX_Hub()->SymmetryManager();
        ASSERT_NE(tools, nullptr);
        ASSERT_NE(symmetry, nullptr);
        ASSERT_NE(App, nullptr);
        // Read before the test body can replace the current tool, so TearDown has the right one to
        // restore.
        previous = tools->currentTool;
    }
    void TearDown() override
    {
        // The test's local tool is already destroyed here, and without this line the manager would
        // keep a dangling pointer to it. The check is needed because TearDown also runs when an
        // assertion in SetUp has failed.
        if (tools) tools->currentTool = previous;
        PanelTest::TearDown();
    }
    // Lists the captions of the panel's direct check box children in child order, skipping other
    // controls. The suffix tells of enabling, not of ticking: a disabled "Vertically" gives
    // "Vertically (off)", ticked or not.
    static std::vector<std::string> Boxes(wxWindow* panel)
    {
        std::vector<std::string> captions;
        for (wxWindow* child : panel->GetChildren())
            if (auto* box = dynamic_cast<wxCheckBox*>(child))
                captions.push_back(box->GetLabel().utf8_string() + (box->IsEnabled() ? "" : " (off)"));
        return captions;
    }

    TVX_ToolManager* tools = nullptr;
    TVX_SymmetryManager* symmetry = nullptr;
    TVX_Tool* previous = nullptr;
};

// The symmetry page follows the tool's capabilities: both mirror boxes
// need mirrored strokes, the symmetry boxes a symmetric tool, the two
// dependent ones symmetry switched on, and the brush-image box a paint brush.
TEST_F(ToolOptionPanelsTest, SymmetryPageFollowsTheCurrentTool)
{
    // Without a current tool the page must come out with no children at all, rather than with
    // disabled boxes.
    tools->currentTool = nullptr;
    EXPECT_TRUE(Build<TVX::GUI::SymmetryPanel>()->GetChildren().empty());

    OptionTool plain;
    // No flags means neither mirrored strokes nor symmetry, so the four boxes are shown but
    // disabled.
    plain.flags = 0;
    tools->currentTool = &plain;
    // Set before the page is built, so that the disabled "Horizontally" box has a true state to
    // show below.
    tools->MirrorX = true;
    TVX::GUI::SymmetryPanel* page = Build<TVX::GUI::SymmetryPanel>();
    EXPECT_EQ(Texts(page, "label"), (std::vector<std::string>{"Mirror and Symmetry", "Mirror", "Symmetry"}));
    EXPECT_EQ(Boxes(page), (std::vector<std::string>{"Horizontally (off)", "Vertically (off)", "Use Symmetry (off)",
                                                     "Left To Right Symmetry (off)"}));
    EXPECT_TRUE(Box(page, "Horizontally")->GetValue()) << "a disabled box still shows its stored state";
    // Equal y positions mean that the two mirror boxes share a row.
    EXPECT_EQ(Box(page, "Horizontally")->GetPosition().y, Box(page, "Vertically")->GetPosition().y);

    OptionBrush brush;
    brush.flags = ToolFlag_Mirror | ToolFlag_Symmetry;
    tools->currentTool = &brush;
    // With both flags set, only this switch holds back the two dependent boxes, so they alone
    // carry "(off)".
    symmetry->UseSymmetry = false;
    EXPECT_EQ(Boxes(Build<TVX::GUI::SymmetryPanel>()),
              (std::vector<std::string>{"Horizontally", "Vertically", "Use Symmetry", "Left To Right Symmetry (off)",
                                        "Brush Image Symmetry (off)"}));
    // A new page is built after the switch, since the enabled state is checked on a page as it is
    // built.
    symmetry->UseSymmetry = true;
    EXPECT_EQ(Boxes(Build<TVX::GUI::SymmetryPanel>()),
              (std::vector<std::string>{"Horizontally", "Vertically", "Use Symmetry", "Left To Right Symmetry",
                                        "Brush Image Symmetry"}));
}

// Ticking "Use Symmetry" switches symmetry on, says so and rebuilds the page.
TEST_F(ToolOptionPanelsTest, UseSymmetryBoxSwitchesSymmetryAndRebuilds)
{
    OptionTool tool;
    tool.flags = ToolFlag_Symmetry;
    tools->currentTool = &tool;
    symmetry->UseSymmetry = false;
    TVX::GUI::SymmetryPanel* page = Build<TVX::GUI::SymmetryPanel>();
    // The count is taken after the build, so the later comparison sees only updates caused by the
    // tick. It asks for at least one more, not for an exact number.
    const int updates = actionPanelUpdates;
    Tick(Box(page, "Use Symmetry"), true);
    EXPECT_TRUE(symmetry->UseSymmetry);
    EXPECT_GT(actionPanelUpdates, updates);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "> Symmetry ON");
    // The effect is checked on a newly built page; the old one stays in use for the second tick
    // below.
    EXPECT_TRUE(Box(Build<TVX::GUI::SymmetryPanel>(), "Left To Right Symmetry")->IsEnabled());
    Tick(Box(page, "Use Symmetry"), false);
    EXPECT_FALSE(symmetry->UseSymmetry);
    EXPECT_EQ(messages.back(), "> Symmetry OFF");
}

// One row per control of the four pages: the control's caption, and the
// setting it must change when ticked (and clear again when unticked).
TEST_F(ToolOptionPanelsTest, EveryBoxReachesItsSetting)
{
    OptionBrush brush;
    // Both flags, a paint brush and symmetry switched on together make every symmetry box in the
    // table present and enabled. "Use Symmetry" has no row, as the test above covers it.
    brush.flags = ToolFlag_Mirror | ToolFlag_Symmetry;
    tools->currentTool = &brush;
    symmetry->UseSymmetry = true;
    TVX_Application& app = *App;
    struct Row {
        // The page is part of the key because captions repeat: "Size" on page 1 is the tablet's
        // setting and on page 2 the mouse wheel's.
        int page;  // 0 symmetry, 1 tablet, 2 mouse wheel, 3 paint channels
        const char* caption;
        bool* setting;
    };
    const Row rows[] = {
        {0, "Horizontally", &tools->MirrorX},
        {0, "Vertically", &tools->MirrorY},
        {0, "Left To Right Symmetry", &symmetry->FlipSymmetry},
        {0, "Brush Image Symmetry", &app.BrushImageSymmetry},
        {1, "Size", &app.TabletPressureVariesPseudoSize},
        {1, "Hardness", &app.TabletPressureVariesHardness},
        {1, "Strength", &app.TabletPressureVariesStrength},
        {1, "Density", &app.TabletPressureVariesDensity},
        {2, "Zoom", &app.MouseWheelNavZoom},
        {2, "Size", &app.MouseWheelVarySize},
        {2, "Hardness", &app.MouseWheelVaryHardness},
        {2, "Strength", &app.MouseWheelVaryStrength},
        {2, "Density", &app.MouseWheelVaryDensity},
        {3, "Current", &tools->PaintChannelCurrent},
        {3, "Transp.", &tools->PaintChannelTransparent},
        {3, "Specular", &tools->PaintChannelSpecular},
        {3, "Color", &tools->PaintChannelColor},
        {3, "Displ.", &tools->PaintChannelDisplacement},
        {3, "Bump", &tools->PaintChannelBump},
        {3, "Ambient", &tools->PaintChannelAmbient},
    };
    // Builds a new page on every call, so each box starts from the setting as it stands at that
    // moment.
    const auto build = [this](int page) -> wxWindow* {
        switch (page) {
        case 0: return Build<TVX::GUI::SymmetryPanel>();
        case 1: return Build<TVX::GUI::TabletPanel>();
        case 2: return Build<TVX::GUI::MouseWheelPanel>();
        default: return Build<TVX::GUI::PaintChannelsPanel>();
        }
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.page) + " " + row.caption);
        // Each pass first stores the opposite value, so the tick has something to change. For
        // true: the setting becomes false, the new box must show false, and after the tick the
        // setting must be true. The second pass does the reverse.
        for (const bool state : {true, false}) {
            *row.setting = !state;
            wxCheckBox* box = Box(build(row.page), row.caption);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->GetValue(), !state);
            Tick(box, state);
            EXPECT_EQ(*row.setting, state);
        }
    }
}

// The pages' texts and the boxes that share a row; several channels and
// several wheel flags may be on together.
TEST_F(ToolOptionPanelsTest, PagesShowTheirTextsAndKeepFlagsIndependent)
{
    TVX::GUI::TabletPanel* tablet = Build<TVX::GUI::TabletPanel>();
    EXPECT_EQ(Texts(tablet, "label"), (std::vector<std::string>{"Tablet", "Sensitivity", "Low Cutoff", "Brush Control"}));
    EXPECT_EQ(Boxes(tablet), (std::vector<std::string>{"Size", "Hardness", "Strength", "Density"}));
    // The boxes run two to a row here: "Size" and "Hardness" share the first, and "Strength"
    // starts lower down.
    EXPECT_EQ(Box(tablet, "Size")->GetPosition().y, Box(tablet, "Hardness")->GetPosition().y);
    EXPECT_LT(Box(tablet, "Size")->GetPosition().y, Box(tablet, "Strength")->GetPosition().y);

    TVX::GUI::MouseWheelPanel* wheel = Build<TVX::GUI::MouseWheelPanel>();
    EXPECT_EQ(Texts(wheel, "label"),
              (std::vector<std::string>{"Mouse Wheel", "Sensitivity", "Navigation", "Brush Control"}));
    // Both start cleared, so ticking "Size" after "Zoom" shows that the second tick does not
    // switch off the first.
    App->MouseWheelNavZoom = App->MouseWheelVarySize = false;
    Tick(Box(wheel, "Zoom"), true);
    Tick(Box(wheel, "Size"), true);
    EXPECT_TRUE(App->MouseWheelNavZoom);
    EXPECT_TRUE(App->MouseWheelVarySize);

    TVX::GUI::PaintChannelsPanel* channels = Build<TVX::GUI::PaintChannelsPanel>();
    EXPECT_EQ(Texts(channels, "label"), (std::vector<std::string>{"Paint Channels"}));
    EXPECT_EQ(Boxes(channels),
              (std::vector<std::string>{"Current", "Transp.", "Specular", "Color", "Displ.", "Bump", "Ambient"}));
    // The shortened captions carry the full word as their tooltip.
    EXPECT_EQ(Box(channels, "Transp.")->GetToolTipText(), "Transparency");
    EXPECT_EQ(Box(channels, "Displ.")->GetToolTipText(), "Displacement");
    // The y of "Current" stands for the first row. "Specular" must share it, "Color" and "Displ."
    // must share a lower row, and "Bump" must be lower still.
    const int row1 = Box(channels, "Current")->GetPosition().y;
    EXPECT_EQ(Box(channels, "Specular")->GetPosition().y, row1);
    EXPECT_GT(Box(channels, "Color")->GetPosition().y, row1);
    EXPECT_EQ(Box(channels, "Displ.")->GetPosition().y, Box(channels, "Color")->GetPosition().y);
    EXPECT_GT(Box(channels, "Bump")->GetPosition().y, Box(channels, "Displ.")->GetPosition().y);
    // "Current" is on before "Color" is ticked and must stay on: the channels are not exclusive
    // choices.
    tools->PaintChannelCurrent = true;
    tools->PaintChannelColor = false;
    Tick(Box(channels, "Color"), true);
    EXPECT_TRUE(tools->PaintChannelCurrent);
    EXPECT_TRUE(tools->PaintChannelColor);
}

// The three spinners show percentages and store fractions, 0 and 100 at the ends.
TEST_F(ToolOptionPanelsTest, SensitivitySpinnersStoreFractions)
{
    // Fractions stored before the build must appear times 100: 0.5 as 50, 0.01 as 1 and 0.25 as
    // 25.
    App->TabletSensitivity = 0.5f;
    App->TabletCutoff = 0.01f;
    App->MouseWheelSensitivity = 0.25f;
    std::vector<TVX::GUI::wxFloatSpinCtrl*> tablet = Spinners(Build<TVX::GUI::TabletPanel>());
    // Checked before indexing; the first spinner is the sensitivity and the second the low cutoff.
    ASSERT_EQ(tablet.size(), 2u);
    EXPECT_FLOAT_EQ(tablet[0]->GetValue(), 50.0f);
    EXPECT_FLOAT_EQ(tablet[1]->GetValue(), 1.0f);
    EXPECT_FLOAT_EQ(tablet[0]->GetMax(), 100.0f);
    // Both ends must be reachable exactly: 100 stores 1.0 and 0 stores 0.0.
    Type(tablet[0], "100");
    EXPECT_FLOAT_EQ(App->TabletSensitivity, 1.0f);
    Type(tablet[0], "0");
    EXPECT_FLOAT_EQ(App->TabletSensitivity, 0.0f);
    Type(tablet[1], "30");
    EXPECT_FLOAT_EQ(App->TabletCutoff, 0.3f);
    std::vector<TVX::GUI::wxFloatSpinCtrl*> wheel = Spinners(Build<TVX::GUI::MouseWheelPanel>());
    ASSERT_EQ(wheel.size(), 1u);
    EXPECT_FLOAT_EQ(wheel[0]->GetValue(), 25.0f);
    Type(wheel[0], "75");
    EXPECT_FLOAT_EQ(App->MouseWheelSensitivity, 0.75f);
}

}  // namespace
