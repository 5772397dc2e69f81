// The viewport panel between the widget root and the current tool.
#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "core/KZMEvent.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_ViewportPanel.h"

namespace {

FakeViewports* currentViewports = nullptr;

// The handler of command 7034 makes the owning panel's viewport current.
bool MakeCurrent(KZMEvent* event)
{
    auto* panel = GetThingyFromID<TVX_ViewportPanel>(event->GetOwnerID());
    if (!panel || !panel->GetViewport()) return false;
    currentViewports->current = panel->GetViewport()->ViewportIndex;
    return true;
}

class PanelTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        currentViewports = &viewports;
        KZMEvents_RegisterEvent(TVX_Command_MakeViewportCurrent, MakeCurrent);
        window = std::make_unique<TVX_MainWindow>(nullptr);
        window->Reshape(kWidth, kHeight);
        window->maximisedPanel = nullptr;
        viewports.SetConfiguration(4);
        window->UpdateViewports();
        window->UpdateViewportZOrder();
        Frame(*window);  // the layout pass gives every node its window position
        TakeQueued();
        tools.current = &tool;
        application.mesh = reinterpret_cast<TKZMPolyMesh*>(&application);  // any mesh: the tool only passes it on
        viewports.current = 0;
    }
    void TearDown() override
    {
        KZMEvents_RegisterEvent(TVX_Command_MakeViewportCurrent, nullptr);
        window.reset();
        WindowTest::TearDown();
    }
    // Presses and releases through the widget root, as the mouse callback does.
    void Press(int button, int x, int y) { window->ProcessMouseButton(button, 0, x, y, 0); }
    void Release(int button, int x, int y) { window->ProcessMouseButton(button, 1, x, y, 0); }
    void Drain()
    {
        for (auto& event : TakeQueued()) KZMProcessEventNow(event.get());
    }
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> names;
        for (const ToolCall& call : tool.calls) names.push_back(call.what);
        return names;
    }

    std::unique_ptr<TVX_MainWindow> window;
    FakeTool tool{"Brush", TVX_ToolFlag_ViewportInput | TVX_ToolFlag_Mirrors};
};

// In configuration 4 on 800 x 600: panel 0 is the bottom-right quarter,
// panel 3 the top-left one.
TEST_F(PanelTest, FirstClickOnAnotherViewportOnlyMakesItCurrent)
{
    Press(0, 100, 100);  // panel 3
    EXPECT_TRUE(tool.calls.empty());
    window->ProcessMouseMotion(120, 110);
    Release(0, 120, 110);
    EXPECT_TRUE(tool.calls.empty()) << "the drag and the release of that click are dropped";
    Drain();
    EXPECT_EQ(viewports.current, 3);

    Press(0, 100, 100);
    Release(0, 100, 100);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"BeforeUse", "OnMouse", "OnMouse", "AfterUse"}));
    EXPECT_EQ(tool.calls[1].state, 0);
    EXPECT_EQ(tool.calls[2].state, 1);
}

TEST_F(PanelTest, RightPressOnAnotherViewportReachesTheToolWithoutMakingItCurrent)
{
    Press(2, 100, 100);
    ASSERT_EQ(Calls(), (std::vector<std::string>{"BeforeUse", "OnMouse"}));
    EXPECT_EQ(tool.viewports[0], viewports.Viewport(3));
    Drain();
    EXPECT_EQ(viewports.current, 0);
}

// Mirror X and Y: (fx, fy), (-fx, fy), (fx, -fy), (-fx, -fy), the mirror
// flag set for the repeats only; the tool's last pointer is mirrored for each
// repeat and restored after.
TEST_F(PanelTest, MirroredPressReachesTheToolFourTimes)
{
    tools.mirrorX = tools.mirrorY = true;
    // Panel 0 covers (400, 300)-(800, 600); pixel (500, 375) is (100, 75) in it.
    const float fx = 2.0f * 100 / 400 - 1, fy = 1 - 2.0f * 75 / 300;
    Press(0, 500, 375);
    ASSERT_EQ(tool.calls.size(), 5u);
    const float expected[4][2] = {{fx, fy}, {-fx, fy}, {fx, -fy}, {-fx, -fy}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const ToolCall& call = tool.calls[i + 1];
        EXPECT_EQ(call.what, "OnMouse");
        EXPECT_FLOAT_EQ(call.fx, expected[i][0]);
        EXPECT_FLOAT_EQ(call.fy, expected[i][1]);
        EXPECT_EQ(call.mirrorStroke, i > 0);
    }
    EXPECT_FLOAT_EQ(tool.lastFx, fx);
    EXPECT_FLOAT_EQ(tool.lastFy, fy);

    tool.calls.clear();
    tool.flags |= TVX_ToolFlag_NoMirroredRepeat;
    Release(0, 500, 375);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"OnMouse", "AfterUse"}));
}

TEST_F(PanelTest, CornersGiveTheNormalisedEdges)
{
    float fx = 0, fy = 0;
    TVX_ViewportPanel* panel = window->GetPanel(0);
    ASSERT_TRUE(panel->Get_fx_and_fy(0, 0, fx, fy));
    EXPECT_FLOAT_EQ(fx, -1);
    EXPECT_FLOAT_EQ(fy, 1);
    panel->Get_fx_and_fy(200, 150, fx, fy);
    EXPECT_FLOAT_EQ(fx, 0);
    EXPECT_FLOAT_EQ(fy, 0);
}

TEST_F(PanelTest, ReleaseOfAPressThatBeganElsewhereCancels)
{
    window->GetPanel(0)->OnMouse(0, 1, 10, 10);
    EXPECT_TRUE(tool.cancelled);
    EXPECT_TRUE(tool.calls.empty());
}

TEST_F(PanelTest, LockedViewportDropsInputUnlessTheToolIgnoresLocks)
{
    viewports.Viewport(0)->Lock();
    Press(0, 500, 375);
    Release(0, 500, 375);
    EXPECT_TRUE(tool.calls.empty());
    tool.ignoresLocks = true;
    Press(0, 500, 375);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"BeforeUse", "OnMouse"}));
    viewports.Viewport(0)->Unlock();
}

TEST_F(PanelTest, ToolsWithoutViewportInputOrWithoutTheirMeshGetNothing)
{
    tool.flags = TVX_ToolFlag_ViewportInput | TVX_ToolFlag_NeedsMesh;
    application.mesh = nullptr;
    Press(0, 500, 375);
    EXPECT_TRUE(tool.calls.empty());
    Release(0, 500, 375);
    tool.flags = 0;
    application.mesh = reinterpret_cast<TKZMPolyMesh*>(&application);
    Press(0, 500, 375);
    EXPECT_TRUE(tool.calls.empty());
}

}  // namespace
