// The hooks of every floor as the running program has them: each is
// installed by the composition root, or waits on the list below for the code
// that will answer it; and the services installed here reach the code that
// answers them (the mouse wheel zooms, the widget kit's widgets answer the
// command handlers, the lower floors reach the cursor, the wheel lock, the
// symmetry and vertex-weight managers and the map import).
#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/utils.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "ProgramSession.h"
#include "app/TVX_AppHooks.h"
#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "commands/TVX_CommandHooks.h"
#include "core/KZMEvent.h"
#include "core/KZMHook.h"
#include "core/TOS.h"
#include "glkit/TGui_EditField.h"
#include "glkit/TGui_Gauge.h"
#include "io/TVX_IOHooks.h"
#include "io/TVX_IOManager.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "paint/TVX_PaintBrush_BaseV3.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_SceneHooks.h"
#include "support/TempFolder.h"
#include "tools/TVX_Brush.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/TVX_ToolHooks.h"
#include "tools/brushstate/TVX_VertexWeightManager.h"
#include "window/TVX_MainWindow.h"
#include "window/TVX_WX_GL_Canvas.h"
#include "window/TVX_WX_MainWindow.h"
#include "window/TVX_WindowServices.h"
#include "window/TVX_WindowWrapper.h"

namespace {

class Hooks : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(session.Ready()) << "the program did not start";
        session.Reinstall();
    }

    ProgramSession& session = ProgramSession::Get();
};

// The started program answers every hook of every floor.
TEST_F(Hooks, EveryHookIsAnswered)
{
    for (const std::string& name : session.EmptyHooksAtStart()) ADD_FAILURE() << name << " is empty at start";

    // Names are unique and say the floor: a listing names one hook.
    std::set<std::string> names;
    for (const KZMHookBase* hook : KZMHookBase::All()) {
        SCOPED_TRACE(hook->Name());
        EXPECT_TRUE(names.insert(hook->Name()).second) << "two hooks share the name";
        EXPECT_NE(hook->Name().find_first_of("/."), std::string::npos);
    }
    // The front end's whole table is among them.
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& name) { return name.rfind("FrontEnd.", 0) == 0; }),
              85);
}

// A turn of the wheel over the main viewport zooms it about the pointer by
// the wheel's factor: 1.05 x m + 2 x (1 - m) at sensitivity m, in and out.
TEST_F(Hooks, TheMouseWheelZoomsTheViewportUnderThePointer)
{
    TVX_WX_GL_Canvas* canvas = session.Canvas();
    TVX_Viewport* viewport = TVX_Viewports().Viewport(0);
    ASSERT_NE(canvas, nullptr);
    ASSERT_NE(viewport, nullptr);
    KZMEvents_PushEvent(12024);  // the splash out of the way
    UnlockMouseWheel();
    App->SetAllMouseWheelDudesToFalse();
    App->MouseWheelNavZoom = true;
    App->MouseWheelSensitivity = 0.5f;
    session.Run(0.3);
    const int x = viewport->ViewportX + viewport->ViewportWidth / 4;
    const int y = viewport->ViewportY + viewport->ViewportHeight * 3 / 4;
    const auto turn = [&](int rotation) {
        wxMouseEvent motion(wxEVT_MOTION);
        motion.m_x = x;
        motion.m_y = y;
        canvas->GetEventHandler()->ProcessEvent(motion);
        wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
        wheel.m_x = x;
        wheel.m_y = y;
        wheel.m_wheelRotation = rotation;
        wheel.m_wheelDelta = 120;
        wheel.m_linesPerAction = 3;
        canvas->GetEventHandler()->ProcessEvent(wheel);
        session.Run(0.3);
    };
    const float start = viewport->Zoom;
    turn(-120);
    const float out = viewport->Zoom;
    EXPECT_EQ(out, start * 1.525f);
    turn(120);
    EXPECT_EQ(viewport->Zoom, out * (1.0f / 1.525f));
    EXPECT_STREQ(OS.GetLastMessage(), "Zooming via the mouse wheel");
    App->SetAllMouseWheelDudesToFalse();
}

// The command handlers find the widget kit's gauges, edit fields and nodes
// by id, read them and change them; an id that names no such widget answers
// false (or nothing).
TEST_F(Hooks, TheWidgetKitAnswersTheCommandHandlers)
{
    TVX_CommandHooks& frontEnd = TVX_FrontEnd();
    auto* panel = new TGui_Node(nullptr);
    TGui_Gauge* gauge = panel->AddGauge("Strength", "", -100.0f, 100.0f);
    gauge->width = 200;
    gauge->height = 17;
    gauge->absoluteX = 123;
    gauge->absoluteY = 45;
    gauge->SetValue(150.0f, false);  // clamped to the maximum
    auto* field = new TGui_EditField(panel);
    field->SetText("Skin");
    const uint32_t gaugeID = gauge->GetID(), fieldID = field->GetID();

    float minimum = 0, maximum = 0, value = 0;
    int width = 0, x = 0, y = 0;
    ASSERT_TRUE(frontEnd.GaugeLimits(gaugeID, minimum, maximum, width));
    EXPECT_EQ(minimum, -100.0f);
    EXPECT_EQ(maximum, 100.0f);
    EXPECT_EQ(width, 200);
    ASSERT_TRUE(frontEnd.GaugeValue(gaugeID, value));
    EXPECT_EQ(value, 100.0f);
    frontEnd.SetGaugeLimit(gaugeID, true, -50.0f);
    frontEnd.SetGaugeLimit(gaugeID, false, 80.0f);
    EXPECT_EQ(gauge->minimum, -50.0f);
    EXPECT_EQ(gauge->maximum, 80.0f);
    frontEnd.SetGaugeCaption(gaugeID, "99");
    EXPECT_STREQ(gauge->GetName(), "99");
    EXPECT_EQ(frontEnd.WidgetHeight(gaugeID), 17);
    ASSERT_TRUE(frontEnd.WidgetPosition(gaugeID, x, y));
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, 45);

    std::string text;
    ASSERT_TRUE(frontEnd.EditFieldText(fieldID, text));
    EXPECT_EQ(text, "Skin");
    frontEnd.SetEditFieldValue(fieldID, 37.5f);
    ASSERT_TRUE(frontEnd.EditFieldValue(fieldID, value));
    EXPECT_EQ(value, 37.5f);

    ASSERT_TRUE(panel->visible);
    EXPECT_TRUE(frontEnd.HideWidgetParent(fieldID));
    EXPECT_FALSE(panel->visible);
    EXPECT_TRUE(frontEnd.HideWidgetParent(panel->GetID()));  // no parent: nothing to hide

    // A gauge is no edit field, and a gone widget is nothing.
    EXPECT_FALSE(frontEnd.EditFieldValue(gaugeID, value));
    EXPECT_FALSE(frontEnd.GaugeValue(fieldID, value));
    delete panel;
    EXPECT_FALSE(frontEnd.GaugeLimits(gaugeID, minimum, maximum, width));
    EXPECT_EQ(frontEnd.WidgetHeight(gaugeID), 0);
    EXPECT_FALSE(frontEnd.WidgetPosition(fieldID, x, y));
    EXPECT_FALSE(frontEnd.HideWidgetParent(fieldID));
    EXPECT_FALSE(frontEnd.EditFieldText(fieldID, text));

    // The main window: its size is the canvas's, its title the frame's.
    int windowWidth = 0, windowHeight = 0;
    frontEnd.MainWindowSize(windowWidth, windowHeight);
    EXPECT_EQ(wxSize(windowWidth, windowHeight), session.Canvas()->GetClientSize());
    TVX::GUI::MainWindow* frame = TVX_WindowWrapper_GetMainWindow();
    ASSERT_NE(frame, nullptr);
    const wxString title = frame->GetTitle();
    frontEnd.SetWindowTitle("Tarvix - Figure.tarvix");
    EXPECT_EQ(frame->GetTitle(), "Tarvix - Figure.tarvix");
    frame->SetTitle(title);
}

// What the lower floors ask of the window: the system cursor, the wait and
// busy cursors, the mouse-wheel lock; and the shared brush values and the
// navigation flag that the application resets.
TEST_F(Hooks, TheLowerFloorsReachTheWindowAndTheToolFloor)
{
    TVX_WindowWrapper_HideCursor();
    TVX_Tools_ShowSystemCursor();
    EXPECT_FALSE(TVX_WindowWrapper_IsCursorHidden());
    TVX_WindowWrapper_HideCursor();
    TVX_CallShowWaitCursor();
    EXPECT_FALSE(TVX_WindowWrapper_IsCursorHidden());
    {
        TVX_BusyCursor busy;
        EXPECT_TRUE(wxIsBusy());
    }
    EXPECT_FALSE(wxIsBusy());
    TVX_Tools_LockMouseWheel(true);
    EXPECT_TRUE(IsMouseWheelLocked());
    TVX_Tools_LockMouseWheel(false);
    EXPECT_FALSE(IsMouseWheelLocked());

    SelectionBrushSize = SelectionBrushNewAspect = SelectionBrushStrength = SelectionBrushHardness = 0.5f;
    PaintBrushSize = PaintBrushNewAspect = PaintBrushStrength = PaintBrushHardness = 0.5f;
    App->InitializeTools();
    EXPECT_EQ((std::vector<float>{SelectionBrushSize, SelectionBrushNewAspect, SelectionBrushStrength,
                                  SelectionBrushHardness}),
              (std::vector<float>{0.1f, 1.0f, 1.0f, 0.1f}));
    EXPECT_EQ((std::vector<float>{PaintBrushSize, PaintBrushNewAspect, PaintBrushStrength, PaintBrushHardness}),
              (std::vector<float>{0.1f, 1.0f, 1.0f, 0.0f}));
    // The navigation flag is kept with the project's settings.
    TVX_ProjectHostSettings& host = TVX_Hub()->IOManager()->HostSettings;
    host.NavShowOrigin = true;
    App->UseDefaultSettings();
    EXPECT_FALSE(host.NavShowOrigin);
}

// The scene's mesh reaches the tool floor's managers and the map import: a
// built mesh has its vertex weights validated, its symmetry is computed
// before a mirrored edit and on a restart, and a map file is imported as a
// map of the project.
TEST_F(Hooks, TheSceneReachesTheToolFloorAndTheMapImport)
{
    TempFolder files;
    // A square of two quads, symmetric about x = 0.
    const std::string obj = files.Write("Square.obj",
                                        "v -1 0 0\nv 0 0 0\nv 1 0 0\nv -1 1 0\nv 0 1 0\nv 1 1 0\n"
                                        "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                        "f 1/1 2/2 5/3 4/4\nf 2/1 3/2 6/3 5/4\n");
    TVX_IOManager* io = TVX_Hub()->IOManager();
    ASSERT_TRUE(io->ImportObject(obj.c_str()));
    TVX_Mesh* mesh = TVX_Hub()->ObjectManager()->GetCurrentMesh();
    ASSERT_NE(mesh, nullptr);
    TVX_VertexWeightManager* weights = TVX_GetVertexWeightManager();
    TVX_SymmetryManager* symmetry = TVX_GetSymmetryManager();
    ASSERT_NE(weights, nullptr);
    ASSERT_NE(symmetry, nullptr);
    weights->Invalidate(mesh);
    TVX_ValidateVertexWeights(mesh);  // as a mesh does once it is built
    EXPECT_TRUE(weights->IsValid(mesh));

    symmetry->Invalidate(mesh);
    ASSERT_FALSE(symmetry->IsValid(mesh));
    mesh->MakeSelectionSymmetric(true);
    EXPECT_TRUE(symmetry->IsValid(mesh));
    symmetry->Invalidate(mesh);
    TVX_SymmetryRestart(mesh, 0);
    EXPECT_TRUE(symmetry->IsValid(mesh));

    wxImage picture(4, 2);
    picture.SetRGB(wxRect(0, 0, 4, 2), 200, 100, 50);
    const std::string png = files.Path("Skin.png");
    ASSERT_TRUE(picture.SaveFile(png, wxBITMAP_TYPE_PNG));
    TKZMMaterialMapSource* map = TVX_ImportImageMap(png.c_str());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->GetWidth(), 4);
    EXPECT_EQ(map->GetHeight(), 2);
    EXPECT_EQ(TVX_Hub()->MapManager()->GetMapTree()->GetItemQueue<TKZMMaterialMapSource*>(0).Count(), 1);
    EXPECT_EQ(TVX_ImportImageMap(files.Path("Missing.png").c_str()), nullptr);

    TVX_Hub()->MapManager()->DeleteAllMaps();
    TVX_Hub()->ObjectManager()->DeleteAllObjects();
}

}  // namespace
