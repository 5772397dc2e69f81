// The viewport commands reach the GL main window's panels through the hooks
// the composition root installs: by panel id, by viewport, flashing, and the
// full-window panel of command 7036.
#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "commands/TVX_CommandHooks.h"
#include "render/raster/TVX_Viewport.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_ViewportPanel.h"
#include "window/TVX_WindowCommandHooks.h"

namespace {

class PanelCommands : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        window = std::make_unique<TVX_MainWindow>(nullptr);
        window->Reshape(800, 600);
        viewports.SetConfiguration(4);
        window->UpdateViewports();
        TVX_InstallWindowCommandHooks();
    }
    void TearDown() override
    {
        window.reset();
        WindowTest::TearDown();
    }
    std::unique_ptr<TVX_MainWindow> window;
};

TEST_F(PanelCommands, PanelsAndViewportsAnswerForEachOther)
{
    TVX_CommandHooks& frontEnd = TVX_FrontEnd();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        TVX_ViewportPanel* panel = window->GetPanel(i);
        ASSERT_NE(panel->GetViewport(), nullptr);
        EXPECT_EQ(frontEnd.PanelViewport(panel->GetID()), panel->GetViewport());
        EXPECT_EQ(frontEnd.ViewportPanel(panel->GetViewport()), panel->GetID());
    }
    // Ids that name no panel: nothing, and false for the orientation menu.
    EXPECT_EQ(frontEnd.PanelViewport(0), nullptr);
    EXPECT_EQ(frontEnd.PanelViewport(window->GetID()), nullptr);
    EXPECT_EQ(frontEnd.ViewportPanel(nullptr), 0u);
    EXPECT_FALSE(frontEnd.UpdateOrientationMenu(window->GetID()));
    EXPECT_TRUE(frontEnd.UpdateOrientationMenu(window->GetPanel(2)->GetID()));

    viewports.current = 1;
    EXPECT_EQ(frontEnd.CurrentPanelViewport(), window->GetPanel(1)->GetViewport());
    EXPECT_FALSE(frontEnd.ControlHoldsMouse());
}

TEST_F(PanelCommands, FlashAndFullWindowReachThePanel)
{
    TVX_CommandHooks& frontEnd = TVX_FrontEnd();
    TVX_ViewportPanel* panel = window->GetPanel(2);
    frontEnd.FlashPanel(panel->GetID(), true);
    EXPECT_TRUE(panel->flashFlag) << "the orientation control's flash outlines the panel";
    frontEnd.FlashPanel(panel->GetID(), false);
    EXPECT_FALSE(panel->flashFlag);

    window->maximisedPanel = nullptr;
    EXPECT_EQ(frontEnd.FullWindowPanel(), 0u);
    frontEnd.SetFullWindowPanel(panel->GetID());
    EXPECT_EQ(window->maximisedPanel, panel);
    EXPECT_EQ(frontEnd.FullWindowPanel(), panel->GetID());
    frontEnd.SetFullWindowPanel(0);
    EXPECT_EQ(window->maximisedPanel, nullptr);
}

// 12023 centres the splash but keeps it right of viewport 0's left edge;
// 12024 hides it again.
TEST_F(PanelCommands, SplashShowsCentredAndHides)
{
    TVX_SplashScreenWindow* splash = window->splashWindow;
    if (!splash) {
        window->SetupSplashScreen();
        splash = window->splashWindow;
    }
    ASSERT_NE(splash, nullptr);
    splash->SetSize(200, 100);
    ASSERT_FALSE(splash->visible);
    TVX_FrontEnd().ShowSplashWindow();
    EXPECT_TRUE(splash->visible);
    EXPECT_EQ(splash->x, std::max((800 - 200) / 2, window->GetPanel(0)->x));
    EXPECT_EQ(splash->y, (600 - 100) / 2);
    TVX_FrontEnd().HideSplashWindow();
    EXPECT_FALSE(splash->visible);
}

}  // namespace
