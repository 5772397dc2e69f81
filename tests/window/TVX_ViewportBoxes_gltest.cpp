// The orientation and display-mode boxes over the viewports on the virtual
// display: each is at least as wide as its longest item needs, so "Bottom
// (Auto)" shows whole, and laying them out makes GTK print nothing.
#include <gtest/gtest.h>

#include "../panels/GtkDiagnostics.h"
#include "WindowToolkit.h"
#include "render/raster/TVX_Viewport.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_WX_MainWindow.h"

namespace {

using TVX::GUI::MainWindow;
using TVX::GUI::TVXwxComboBox;

class ViewportBoxes : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(GtkDiagnostics::Get().Start()) << "standard error could not be read"; }
    void TearDown() override { GtkDiagnostics::Get().Stop(); }
};

TEST_F(ViewportBoxes, HoldTheirLongestItem)
{
    WindowToolkit& toolkit = WindowToolkit::Get();  // started after the diagnostics, to see its start too
    ASSERT_TRUE(toolkit.Ready()) << "the window could not be shown";
    toolkit.Reinstall();
    MainWindow* frame = toolkit.Frame();
    const int configuration = toolkit.viewports.Configuration();
    TVX_MainWindow* window = TVX_GetMainWindow();
    TVX_ViewportPanel* maximised = window->maximisedPanel;
    window->maximisedPanel = nullptr;
    toolkit.viewports.SetConfiguration(4);  // four viewports side by side
    window->UpdateViewports();
    toolkit.viewports.viewports[1]->SetToBottom(true);
    toolkit.viewports.viewports[2]->DisplayMode = 3;
    toolkit.viewports.viewports[2]->MaterialChannelName = "Displacement";
    frame->UpdateViewportControls();
    toolkit.Run(0.3);
    int shown = 0;
    for (int i = 0; i < 4; ++i) {
        if (!toolkit.viewports.viewports[i]->Shown) continue;
        ++shown;
        for (TVXwxComboBox* box : {frame->orientationComboBoxes[i], frame->displayModeComboBoxes[i]}) {
            SCOPED_TRACE(box->GetValue().utf8_string());
            EXPECT_GE(box->GetSize().x, box->GetBestSize().x);
            EXPECT_GE(box->GetSize().y, box->GetBestSize().y);
        }
    }
    EXPECT_EQ(shown, 4);
    EXPECT_EQ(frame->orientationComboBoxes[1]->GetValue().utf8_string(), "Bottom (Auto)");
    toolkit.viewports.SetConfiguration(configuration);
    window->maximisedPanel = maximised;
    window->UpdateViewports();
    // Drawn once more: the frame's layout puts each panel back where it
    // shows, and later tests find them there.
    frame->PostRedisplay();
    toolkit.Run(0.3);
    EXPECT_TRUE(GtkDiagnostics::Get().Lines().empty()) << ::testing::PrintToString(GtkDiagnostics::Get().Lines());
}

// The box form of AddItemToArrayString, which nothing calls: the item goes
// straight into the box's list.
TEST(ViewportBoxItems, AddItemToComboBoxAppendsToTheBox)
{
    WindowToolkit& toolkit = WindowToolkit::Get();
    ASSERT_TRUE(toolkit.Ready()) << "the window could not be shown";
    auto* box = new TVXwxComboBox(toolkit.Frame(), wxID_ANY, "[item]", wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                  wxCB_READONLY | wxCB_DROPDOWN);
    std::string current;
    TVX::GUI::AddItemToComboBox(box, "Hot Selection View", false, current);
    TVX::GUI::AddItemToComboBox(box, "Shiny Grey", true, current);
    TVX::GUI::AddItemToComboBox(box, "-", false, current);
    EXPECT_EQ(current, "Shiny Grey");
    ASSERT_EQ(box->GetCount(), 3u);
    EXPECT_EQ(box->GetString(0), "Hot Selection View");
    EXPECT_EQ(box->GetString(1), "Shiny Grey");
    EXPECT_EQ(box->GetString(2), "-");
    box->Destroy();
}

}  // namespace
