// The program as a user runs it, in this process: the composition root's
// services reach every floor, so a figure dropped on the window is imported
// through the command queue and drawn in the main viewport.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ProgramSession.h"
#include <wx/uiaction.h>

#include "app/TVX_Application.h"
#include "core/KZMEvent.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "panels/TVX_InstallPanels.h"
#include "panels/TVX_WX_MenuFrame.h"
#include "paint/TVX_ColorBrush.h"
#include "scene/TVX_Mesh.h"
#include "window/TVX_WX_GL_Canvas.h"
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
TEST_F(Program, ImportedFigureIsDrawnAndTakesAStrokeThatUndoes)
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

    // Start-up shows the splash over the viewports; the user closes it
    // (a double click on it queues 12024).
    KZMEvents_PushEvent(12024);
    session.Run(0.5);
    // The Menu button (or Space) shows the menu frame with its three regions
    // in their colours, and hides it again.
    ASSERT_TRUE(TVX_Commands().CallCommandByName("ToggleMenuFrame"));
    session.Run(0.5);
    TVX::GUI::MenuFrame* frame = TVX::GUI::GetMenuFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->IsShown());
    const wxPoint corner = frame->GetScreenPosition();
    const struct {
        int x;
        unsigned colour;
    } regions[] = {{96, 0xAEFECC}, {326, 0xEAFDAF}, {615, 0xFDE6B1}};
    for (const auto& region : regions) {
        SCOPED_TRACE(region.x);
        EXPECT_EQ(Colours(ProgramSession::ReadScreen(corner.x + region.x, corner.y + 440, 8, 8)),
                  std::set<unsigned>{region.colour});
    }
    ASSERT_TRUE(TVX_Commands().CallCommandByName("ToggleMenuFrame"));
    session.Run(0.5);
    EXPECT_FALSE(frame->IsShown());
    // The empty viewport shows its background pattern everywhere.
    const std::set<unsigned> background = Colours(Square(0.1, 0.9));
    ASSERT_FALSE(background.empty()) << "the canvas cannot be read";
    ASSERT_EQ(ForegroundShare(Square(0.5, 0.5), background), 0.0);
    // Dropped on the main viewport: the import runs through the command
    // queue, frames every viewport and draws them again.
    TVX_Viewport* main = TVX_Viewports().Viewport(0);
    TVX_MainWindow::DragDropCB(TARVIX_SHARED_DATA "/makehuman/base.obj", main->ViewportX + main->ViewportWidth / 2,
                               main->ViewportY + main->ViewportHeight / 2);
    session.Run(1.0);
    // The drop opens the OBJ import options in the menu frame; OK imports.
    ASSERT_TRUE(frame->IsShown());
    wxWindow* ok = wxWindow::FindWindowByLabel("OK", frame);
    ASSERT_NE(ok, nullptr) << "no import options with an OK button";
    wxUIActionSimulator click;
    click.MouseMove(ok->GetScreenRect().GetPosition() + wxPoint(ok->GetSize().x / 2, ok->GetSize().y / 2));
    session.Run(0.2);
    click.MouseClick();
    session.Run(2.0);
    // The frame goes out of the way of the viewport again.
    ASSERT_TRUE(TVX_Commands().CallCommandByName("ToggleMenuFrame"));
    session.Run(0.5);
    ASSERT_EQ(TVX_ObjectMeshes(0).size(), 1u);
    // The standing figure, framed in the front view, covers the middle of
    // the viewport and leaves its lower left corner to the background.
    EXPECT_GT(ForegroundShare(Square(0.5, 0.5), background), 0.9);
    EXPECT_EQ(ForegroundShare(Square(0.1, 0.9), background), 0.0);

    // A white map on the figure's colour channel, the colour brush in red,
    // and a stroke dragged across the chest with the real pointer: the map
    // takes red texels, the viewport shows them, and undo takes them back.
    TVX_Mesh* mesh = TVX_ObjectMeshes(0).front().second;
    const std::vector<TKZMMaterial*> materials = TVX_MeshMaterials(mesh);
    ASSERT_FALSE(materials.empty());
    TKZMMaterialMapSource* map = hub->MapManager()->CreateNewImageMap("Skin.PNG", 512, 512);
    ASSERT_NE(map, nullptr);
    for (TKZMMaterial* material : materials) hub->MapManager()->AssignMapToMaterialChannel(mesh, map, material, "Color");
    TVX_Tool* brush = hub->ToolManager()->GetToolByName(TVX_ColorBrush().GetName());
    ASSERT_NE(dynamic_cast<TVX_ColorBrush*>(brush), nullptr);
    hub->ToolManager()->ChangeTool(nullptr, nullptr, brush);
    App->PrimaryBrushColor[0] = 1, App->PrimaryBrushColor[1] = 0, App->PrimaryBrushColor[2] = 0;
    auto redTexels = [&] {
        int red = 0;
        const unsigned char* pixels = map->GetPixels();
        for (int i = 0; i < map->GetWidth() * map->GetHeight(); ++i)
            red += pixels[i * 3] > 200 && pixels[i * 3 + 1] < 60 && pixels[i * 3 + 2] < 60;
        return red;
    };
    ASSERT_EQ(redTexels(), 0);
    auto redPixels = [](const std::vector<unsigned char>& rgb) {
        int red = 0;
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) red += rgb[i] > 150 && rgb[i + 1] < 90 && rgb[i + 2] < 90;
        return red;
    };
    session.Run(0.5);
    const std::vector<unsigned char> before = Square(0.5, 0.35);

    wxUIActionSimulator pointer;
    TVX_WX_GL_Canvas* canvas = session.Canvas();
    auto at = [&](double fx) {
        return canvas->ClientToScreen(wxPoint(main->ViewportX + static_cast<int>(main->ViewportWidth * fx),
                                              main->ViewportY + static_cast<int>(main->ViewportHeight * 0.35)));
    };
    pointer.MouseMove(at(0.44));
    session.Run(0.2);
    pointer.MouseDown();
    for (int step = 1; step <= 20; ++step) {
        pointer.MouseMove(at(0.44 + 0.12 * step / 20));
        session.Run(0.03);
    }
    // While the button is held the stroke shows as a preview; the map is untouched until the release.
    EXPECT_GT(redPixels(Square(0.5, 0.35)), 20) << "no preview while the button is held";
    EXPECT_EQ(redTexels(), 0);
    pointer.MouseUp();
    session.Run(2.0);
    const int painted = redTexels();
    EXPECT_GT(painted, 50) << "the stroke left no red texels in the map";
    ASSERT_EQ(redPixels(before), 0);
    EXPECT_GT(redPixels(Square(0.5, 0.35)), 20) << "the viewport does not show the stroke";

    ASSERT_TRUE(hub->UndoManager()->UndoAvailable());
    hub->UndoManager()->Undo();
    session.Run(1.0);
    EXPECT_EQ(redTexels(), 0);
    // (The brush's outline still follows the pointer, so only the paint is compared.)
    EXPECT_EQ(redPixels(Square(0.5, 0.35)), 0);
    hub->UndoManager()->Redo();
    session.Run(1.0);
    EXPECT_EQ(redTexels(), painted);
}

// The window started with four viewports, and the first New Project showed
// the main one alone ("Max" became "Res"): start-up made its empty project
// through the defaults New Project uses, then switched the main viewport out
// of full window. Both show the layout the defaults name: the main and
// column configuration with the main viewport filling the canvas.
TEST_F(Program, StartUpShowsTheViewportLayoutOfANewProject)
{
    const ProgramSession::ViewportLayout start = session.LayoutAtStart();
    ProgramSession::ViewportLayout named;
    named.shown = {1, 0, 0, 0};
    named.maximized = {1, 0, 0, 0};
    named.fullWindow = 0;
    named.configuration = eViewportConfig_MainAndColumn;
    named.maximizeButton = "Res";
    EXPECT_EQ(start, named);
    // Nothing to lose, so New Project asks nothing.
    TVX_WorkerManager* hub = TVX_Hub();
    ASSERT_NE(hub, nullptr);
    hub->ObjectManager()->DeleteAllObjects();
    hub->MapManager()->DeleteAllMaps();
    ASSERT_TRUE(TVX_Commands().CallCommandByName("NewProject"));
    session.Run(1.0);
    EXPECT_EQ(ProgramSession::CurrentLayout(), start);
}

}  // namespace
