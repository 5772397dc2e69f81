// The brush tip strip of the main window: made by the panels floor, rebuilt
// at every whole-interface refresh with the current colours.
#include <gtest/gtest.h>

#include <wx/button.h>

#include <string>
#include <vector>

#include "PanelsToolkit.h"
#include "app/TVX_Application.h"
#include "panels/PanelTestScene.h"
#include "panels/TVX_BrushControlPanels.h"
#include "panels/TVX_InstallPanels.h"
#include "panels/TVX_WX_MenuFrame.h"
#include "render/TVX_ViewportManager.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_EventDispatch.h"
#include "window/TVX_WX_App.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WindowTags.h"

namespace {

// Adds the event dispatch and the panel hooks to the menu frame fixture, so that a simulated click
// on the strip's button runs the real command and the refresh builds the real strip.
class MiniBrushTipTest : public MenuFrameTest {
protected:
    void SetUp() override
    {
        MenuFrameTest::SetUp();
        TVX::GUI::InstallEventDispatch();
        TVX::GUI::InstallPanelHooks();
    }
    // The strip's shown children (the previous build is staged, hidden).
    static std::vector<wxWindow*> Shown(wxWindow* strip)
    {
        // Keeps the order of GetChildren(), which is what lets the test pick out each control by
        // its index.
        std::vector<wxWindow*> shown;
        for (wxWindow* child : strip->GetChildren())
            if (child->IsShown()) shown.push_back(child);
        return shown;
    }
};

TEST_F(MiniBrushTipTest, TheStripShowsTheBrushAndOpensTheBrushTipPage)
{
    ASSERT_NE(app->mainWindow, nullptr);
    auto* strip = dynamic_cast<TVX::GUI::MiniBrushTipPanel*>(app->mainWindow->miniBrushTipPanel);
    ASSERT_NE(strip, nullptr) << "the main window holds the panels' strip";
    // The two colours differ in the red component only, green and yellow, so swapped swatches
    // would fail below. They are set before the refresh, because the strip takes its colours when
    // it is rebuilt.
    App->PrimaryBrushColor[0] = 0.0f, App->PrimaryBrushColor[1] = 1.0f, App->PrimaryBrushColor[2] = 0.0f;
    App->SecondaryBrushColor[0] = 1.0f, App->SecondaryBrushColor[1] = 1.0f, App->SecondaryBrushColor[2] = 0.0f;
    app->UpdateWholeInterface();

    const std::vector<wxWindow*> shown = Shown(strip);
    // Stops the test here on any other count, since the lines below index shown[0] to shown[4]
    // directly.
    ASSERT_EQ(shown.size(), 5u);
    auto* button = dynamic_cast<wxButton*>(shown[0]);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetLabel(), "Brush Tip");
    EXPECT_EQ(button->GetSize(), wxSize(64, 26));
    // The previews stand side by side under the button: i = 1 gives x = 0 and i = 2 gives x =
    // kMiniBrushTipSize, both at y = 29.
    for (int i : {1, 2}) {
        auto* preview = dynamic_cast<TVX::GUI::wxImagePanel*>(shown[i]);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->Image().GetWidth(), TVX::GUI::kMiniBrushTipSize);
        EXPECT_EQ(preview->GetPosition(), wxPoint((i - 1) * TVX::GUI::kMiniBrushTipSize, 29));
        EXPECT_NE(preview->GetDropTarget(), nullptr);
    }
    EXPECT_FALSE(shown[2]->GetToolTipText().empty());
    EXPECT_EQ(strip->PrimarySwatch(), shown[3]);
    EXPECT_EQ(strip->SecondarySwatch(), shown[4]);
    EXPECT_EQ(shown[3]->GetBackgroundColour(), wxColour(0, 255, 0));
    EXPECT_EQ(shown[4]->GetBackgroundColour(), wxColour(255, 255, 0));
    EXPECT_EQ(shown[3]->GetRect(), wxRect(0, 61, 32, 32));
    EXPECT_EQ(shown[4]->GetRect(), wxRect(32, 61, 32, 32));
    EXPECT_EQ(GetCustomStringFromWindow(shown[3], TVX_Tag_CallbackName), "PrimaryBrushColorChanged");
    EXPECT_EQ(GetCustomStringFromWindow(shown[4], TVX_Tag_CallbackName), "SecondaryBrushColorChanged");

    // The event is handed straight to the button's handlers, which run before ProcessWindowEvent()
    // returns, so the checks below need no event loop.
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
    EXPECT_EQ(TVX::GUI::MenuFrame::secondaryPanelMode, TVX::GUI::eMenuID_BrushControl);
    EXPECT_NE(dynamic_cast<TVX::GUI::BrushControlPanel*>(RegionPanel(1)), nullptr);
}

}  // namespace
