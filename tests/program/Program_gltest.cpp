// The program as a user runs it, in this process: the composition root's
// services reach every floor, so a figure dropped on the window is imported
// through the command queue and drawn in the main viewport.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ProgramSession.h"
#include "app/TVX_Hub.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/TVX_ToolManager.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_WindowServices.h"

namespace {

class Program : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Ready()) << "the program did not start";
        session.Reinstall();
    }

    // A 40 x 40 square of the main viewport, its centre at (fx, fy) of the
    // viewport's width and height from its top-left.
    std::vector<unsigned char> Square(double fx, double fy)
    {
        TVX_Viewport* main = TVX_Viewports().Viewport(0);
        if (!main) return {};
        const int x = main->ViewportX + static_cast<int>(main->ViewportWidth * fx) - 20;
        const int y = main->ViewportY + static_cast<int>(main->ViewportHeight * fy) - 20;
        return session.ReadCanvas(x, y, 40, 40);
    }

    static std::set<unsigned> Colours(const std::vector<unsigned char>& rgb)
    {
        std::set<unsigned> colours;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) colours.insert(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
        return colours;
    }

    // The share of the pixels whose colour is none of `background`.
    static double ForegroundShare(const std::vector<unsigned char>& rgb, const std::set<unsigned>& background)
    {
        if (rgb.empty()) return -1;
        int foreground = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3)
            foreground += !background.count(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
        return foreground / (rgb.size() / 3.0);
    }

    ProgramSession& session = ProgramSession::Get();
};

// One session: the test main returns every hook to its fallback after each
// test, and not every service the start-up installed can be put back.
TEST_F(Program, ImportedFigureIsDrawnInTheMainViewport)
{
    TVX_WorkerManager* hub = TVX_Hub();
    ASSERT_NE(hub, nullptr);
    EXPECT_NE(hub->ViewportManager(), nullptr);
    EXPECT_EQ(hub->ViewportManager(), TVX_GetViewportManager());
    ASSERT_NE(hub->ToolManager(), nullptr);
    ASSERT_NE(hub->IOManager(), nullptr);
    // The window's panels drive the tool manager's current tool.
    ASSERT_NE(TVX_Tools().CurrentTool(), nullptr);
    EXPECT_EQ(TVX_Tools().CurrentTool()->GetName(), std::string(hub->ToolManager()->currentTool->GetName()));
    EXPECT_EQ(TVX_Viewports().Viewport(0), hub->ViewportManager()->Viewport(0));

    session.Run(0.5);
    // The empty viewport shows its background pattern everywhere.
    const std::set<unsigned> background = Colours(Square(0.1, 0.9));
    ASSERT_FALSE(background.empty()) << "the canvas cannot be read";
    ASSERT_EQ(ForegroundShare(Square(0.5, 0.5), background), 0.0);
    // Dropped on the main viewport: the import runs through the command
    // queue, frames every viewport and draws them again.
    TVX_Viewport* main = TVX_Viewports().Viewport(0);
    TVX_MainWindow::DragDropCB(TARVIX_SHARED_DATA "/makehuman/base.obj", main->ViewportX + main->ViewportWidth / 2,
                               main->ViewportY + main->ViewportHeight / 2);
    session.Run(2.0);
    ASSERT_EQ(TVX_ObjectMeshes(0).size(), 1u);
    // The standing figure, framed in the front view, covers the middle of
    // the viewport and leaves its lower left corner to the background.
    EXPECT_GT(ForegroundShare(Square(0.5, 0.5), background), 0.9);
    EXPECT_EQ(ForegroundShare(Square(0.1, 0.9), background), 0.0);
}

}  // namespace
