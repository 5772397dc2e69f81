// Quick Render in the program's own window, on a figure painted through the
// program: a small figure imported by a drop, a white colour map given to
// it, a red stroke dragged across it with the colour brush and the real
// pointer, then the main viewport in Quick Render against the same
// viewport in its colour view. Both show the figure where it stands and the
// red paint where the stroke went.
#include <gtest/gtest.h>

#include <wx/uiaction.h>

#include <algorithm>
#include <vector>

#include "ProgramSession.h"
#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "core/KZMEvent.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "paint/TVX_ColorBrush.h"
#include "panels/TVX_InstallPanels.h"
#include "panels/TVX_WX_MenuFrame.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "tools/TVX_ToolManager.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_WX_GL_Canvas.h"
#include "window/TVX_WindowServices.h"

namespace {

// A pixel of a frame read back: painted red (the stroke), the figure, or
// the viewport's background (what the empty viewport shows there).
enum class Seen { Background, Figure, Red };

class QuickRenderWindow : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Ready()) << "the program did not start";
        session.Reinstall();
    }

    // The main viewport as the screen shows it, RGB rows from the top, once
    // it no longer changes (the software views fill in on worker threads).
    std::vector<unsigned char> MainViewport()
    {
        TVX_Viewport* main = TVX_Viewports().Viewport(0);
        width = main->ViewportWidth;
        height = main->ViewportHeight;
        std::vector<unsigned char> last = session.ReadCanvas(main->ViewportX, main->ViewportY, width, height);
        for (int read = 0; read < 50; ++read) {
            session.Run(0.1);
            std::vector<unsigned char> now = session.ReadCanvas(main->ViewportX, main->ViewportY, width, height);
            if (now == last) break;
            last = std::move(now);
        }
        return last;
    }

    // What each pixel shows: background where it is what the empty
    // viewport showed there, red where red clearly leads (the stroke, lit or
    // not), the figure elsewhere.
    std::vector<Seen> Classify(const std::vector<unsigned char>& rgb) const
    {
        std::vector<Seen> seen(rgb.size() / 3, Seen::Figure);
        for (size_t i = 0; i < seen.size(); ++i) {
            const int r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
            if (i < background.size() / 3 && std::equal(&rgb[3 * i], &rgb[3 * i] + 3, &background[3 * i]))
                seen[i] = Seen::Background;
            else if (r > 90 && r > 2 * g && r > 2 * b)
                seen[i] = Seen::Red;
        }
        return seen;
    }

    // Of the pixels that either frame shows as `what` (the figure counts
    // the red on it too), the share both show so.
    static double Agreement(const std::vector<Seen>& a, const std::vector<Seen>& b, Seen what, int& count)
    {
        const auto is = [what](Seen seen) { return what == Seen::Figure ? seen != Seen::Background : seen == what; };
        int both = 0, either = 0;
        count = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            both += is(a[i]) && is(b[i]);
            either += is(a[i]) || is(b[i]);
            count += is(a[i]);
        }
        return either ? static_cast<double>(both) / either : 0.0;
    }

    ProgramSession& session = ProgramSession::Get();
    std::vector<unsigned char> background;  // the empty main viewport
    int width = 0, height = 0;
};

TEST_F(QuickRenderWindow, APaintedFigureShowsItsStrokeWhereTheColourViewDoes)
{
    TVX_WorkerManager* hub = TVX_Hub();
    ASSERT_NE(hub, nullptr);
    KZMEvents_PushEvent(12024);  // the splash goes, as with the user's double click
    session.Run(0.5);
    TVX::GUI::MenuFrame* frame = TVX::GUI::GetMenuFrame();
    ASSERT_NE(frame, nullptr);
    if (frame->IsShown()) TVX_Commands().CallCommandByName("ToggleMenuFrame");
    session.Run(0.3);
    background = MainViewport();
    ASSERT_FALSE(background.empty()) << "the canvas cannot be read";

    // Dropped on the main viewport; OK in the import options imports it.
    TVX_Viewport* main = TVX_Viewports().Viewport(0);
    TVX_MainWindow::DragDropCB(TARVIX_SHARED_DATA "/makehuman/proxies/female1605.obj",
                               main->ViewportX + main->ViewportWidth / 2, main->ViewportY + main->ViewportHeight / 2);
    session.Run(1.0);
    ASSERT_TRUE(frame->IsShown());
    wxWindow* ok = wxWindow::FindWindowByLabel("OK", frame);
    ASSERT_NE(ok, nullptr) << "no import options with an OK button";
    wxUIActionSimulator pointer;
    pointer.MouseMove(ok->GetScreenRect().GetPosition() + wxPoint(ok->GetSize().x / 2, ok->GetSize().y / 2));
    session.Run(0.2);
    pointer.MouseClick();
    session.Run(1.5);
    ASSERT_TRUE(TVX_Commands().CallCommandByName("ToggleMenuFrame"));
    session.Run(0.5);
    ASSERT_EQ(TVX_ObjectMeshes(0).size(), 1u);

    // A new white map bound to the colour channel of every material, as a
    // map dropped on the channel is (command 13007), the colour brush in red.
    TVX_Mesh* mesh = TVX_ObjectMeshes(0).front().second;
    TKZMMaterialMapSource* map = hub->MapManager()->CreateNewImageMap("Skin.PNG", 512, 512);
    ASSERT_NE(map, nullptr);
    const std::vector<TKZMMaterial*> materials = TVX_MeshMaterials(mesh);
    ASSERT_FALSE(materials.empty());
    auto* assign = new KZMEvent(13007);
    assign->idParams[0] = materials.front()->GetChannelFromName("Color")->GetID();
    assign->idParams[1] = mesh->GetID();
    assign->idParams[2] = materials.front()->GetID();
    assign->idParams[3] = map->GetID();
    assign->intParams[0] = 1;  // every material's channel of that name
    KZMEvents_PushEvent(assign);
    session.Run(0.5);
    for (TKZMMaterial* material : materials)
        ASSERT_NE(material->GetChannelFromName("Color")->GetMapID(), 0u) << material->GetName();
    TVX_Tool* brush = hub->ToolManager()->GetToolByName(TVX_ColorBrush().GetName());
    ASSERT_NE(brush, nullptr);
    hub->ToolManager()->ChangeTool(nullptr, nullptr, brush);
    App->PrimaryBrushColor[0] = 1, App->PrimaryBrushColor[1] = 0, App->PrimaryBrushColor[2] = 0;
    session.Run(0.5);

    // A stroke across the figure's chest with the real pointer.
    TVX_WX_GL_Canvas* canvas = session.Canvas();
    const auto at = [&](double fx, double fy) {
        return canvas->ClientToScreen(wxPoint(main->ViewportX + static_cast<int>(main->ViewportWidth * fx),
                                              main->ViewportY + static_cast<int>(main->ViewportHeight * fy)));
    };
    pointer.MouseMove(at(0.45, 0.3));
    session.Run(0.2);
    pointer.MouseDown();
    for (int step = 1; step <= 20; ++step) {
        pointer.MouseMove(at(0.45 + 0.1 * step / 20, 0.3));
        session.Run(0.03);
    }
    pointer.MouseUp();
    session.Run(2.0);
    int redTexels = 0;
    for (int i = 0; i < map->GetWidth() * map->GetHeight(); ++i) {
        const unsigned char* texel = map->GetPixels() + 3 * i;
        redTexels += texel[0] > 200 && texel[1] < 60 && texel[2] < 60;
    }
    ASSERT_GT(redTexels, 50) << "the stroke left no red in the map";
    // Off the canvas: the brush's outline stays where the pointer left it,
    // the same in both frames.
    pointer.MouseMove(canvas->ClientToScreen(wxPoint(-40, -40)));
    session.Run(0.5);

    const std::vector<Seen> colour = Classify(MainViewport());
    ASSERT_TRUE(TVX_Commands().CallCommandByName("SetViewportQuickRender"));
    session.Run(1.0);
    ASSERT_EQ(TVX_Viewports().GetSpecialDisplayMode(), 3);
    const std::vector<Seen> quick = Classify(MainViewport());
    ASSERT_TRUE(TVX_Commands().CallCommandByName("SetViewportQuickRender"));
    session.Run(0.5);

    int figure = 0, red = 0;
    // The same figure in the same place (Quick Render splits it into its
    // own quads: an edge pixel may go either way).
    EXPECT_GT(Agreement(colour, quick, Seen::Figure, figure), 0.95);
    EXPECT_GT(figure, width * height / 50) << "the figure covers a good part of the viewport";
    // The stroke where the colour view shows it; Quick Render samples the
    // map once per quad of its own, so the stroke's edge may differ a little.
    EXPECT_GT(Agreement(colour, quick, Seen::Red, red), 0.7);
    EXPECT_GT(red, 100) << "the colour view shows the stroke";
}

}  // namespace
