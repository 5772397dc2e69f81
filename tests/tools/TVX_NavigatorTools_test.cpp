#include "tools/kinds/TVX_NavigatorTools.h"

#include <cmath>
#include <string>

#include "core/KZMEvent.h"
#include "mesh/TKZMObjReader.h"
#include "tools/TVX_Parameter.h"
#include "tools/NavigationFixture.h"

namespace {

using Navigators = NavigationTools;

TVX_Vector3 Through(const float* m, const TVX_Vector3& p)
{
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

// The registry's rows are the real tools, under their names and flags.
TEST_F(Navigators, TheToolManagerCreatesTheRealTools)
{
    TVX_ToolManager* tools = Tools();
    ASSERT_NE(dynamic_cast<TVX_MoveView*>(tools->moveView), nullptr);
    ASSERT_NE(dynamic_cast<TVX_ZoomView*>(tools->zoomView), nullptr);
    ASSERT_NE(dynamic_cast<TVX_RotateView*>(tools->rotateView), nullptr);
    EXPECT_NE(dynamic_cast<TVX_MoveTransform*>(tools->GetToolByName("Move Object")), nullptr);
    EXPECT_NE(dynamic_cast<TVX_RotateTransform*>(tools->GetToolByName("Rotate Object")), nullptr);
    EXPECT_NE(dynamic_cast<TVX_ScaleTransform*>(tools->GetToolByName("Scale Object")), nullptr);
    for (TVX_Tool* tool : {tools->moveView, tools->zoomView, tools->rotateView}) {
        SCOPED_TRACE(tool->GetName());
        EXPECT_EQ(tool->flags & ToolFlag_LockNavigation, 0u) << "a navigator moves the cameras it would lock";
        EXPECT_NE(tool->flags & ToolFlag_MotionAnywhere, 0u);
        EXPECT_NE(tool->flags & ToolFlag_Symmetry, 0u);
    }
    EXPECT_NE(tools->GetToolByName("Move Object")->flags & ToolFlag_LockNavigation, 0u);
    EXPECT_EQ(std::string(tools->moveView->GetHint()).rfind("Pan View\n- Moves the viewing position", 0), 0u);
    EXPECT_FALSE(static_cast<TVX_Navigator*>(tools->moveView)->CanAutoCentre());
    EXPECT_TRUE(static_cast<TVX_Navigator*>(tools->rotateView)->CanAutoCentre());
    EXPECT_EQ(tools->rotateView->GetDepthName(), "Tilt");
    EXPECT_FLOAT_EQ(static_cast<TVX_RotateView*>(tools->rotateView)->manualAngle, 45.0f);
}

// A drag with each navigator: the camera moves by the exact amounts of the
// drag, the press opens one history step whose undo restores the camera
// exactly, and a viewport whose navigation is locked mid-drag keeps its view.
TEST_F(Navigators, DragsMoveTheCameraByTheirAmountsAndUndoRestoresIt)
{
    struct Case {
        const char* tool;
        float toX, toY;   // the pointer's end, from a press at the centre
        bool tilt;        // the depth switch on
        TVX_Vector3 lookAt;
        float zoom;
        int rotationAxis;  // -1: the rotation stays
        double degrees;
    };
    // Pan: 0.5 tool units are Zoom / 2 = 1 world unit sideways, 0.4 up are
    // 0.4 x Zoom x Aspect = 0.6; the scene follows the pointer, so the
    // look-at point moves the other way. Orbit: 20 pixels are 6 degrees
    // (1 over the first 10 pixels, 0.5 a pixel after). Continuous zoom: a
    // tool unit up divides the zoom by e.
    const Case cases[] = {
        {"Pan View", 0.5f, 0.4f, false, {-1.0f, -0.6f, 0.0f}, 2.0f, -1, 0.0},
        {"Rotate View", 0.1f, 0.0f, false, {0, 0, 0}, 2.0f, 0, 6.0},
        {"Rotate View", 0.1f, 0.3f, true, {0, 0, 0}, 2.0f, 2, 6.0},
        {"Zoom View", 0.0f, 1.0f, false, {0, 0, 0}, 2.0f / std::exp(1.0f), -1, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + (c.tilt ? " tilt" : ""));
        History()->CleanUndoAndRedoStacks();
        App->ContinuousZoom = std::string(c.tool) == "Zoom View";
        TVX_Tool* tool = Tools()->GetToolByName(c.tool);
        tool->SetDirDepth(c.tilt);
        const Camera before = Shot(viewport);

        ASSERT_TRUE(tool->OnMouse(nullptr, viewport, 0, 0, 0.0f, 0.0f));
        EXPECT_EQ(History()->UndoStack.size(), 1u);
        tool->OnMotion(nullptr, viewport, c.toX / 2, c.toY / 2);
        tool->OnMotion(nullptr, viewport, c.toX, c.toY);
        EXPECT_EQ(viewports->IsNavigating, 1);
        commands.clear();
        tool->OnMouse(nullptr, viewport, 0, 1, c.toX, c.toY);
        EXPECT_EQ(Count(7019), 1) << "the release finishes with automatic depth";

        EXPECT_NEAR(viewport->GetLookAt().x, c.lookAt.x, 1e-5);
        EXPECT_NEAR(viewport->GetLookAt().y, c.lookAt.y, 1e-5);
        EXPECT_NEAR(viewport->GetLookAt().z, c.lookAt.z, 1e-5);
        EXPECT_NEAR(viewport->Zoom, c.zoom, 1e-5);
        if (c.rotationAxis >= 0) ExpectRotation(viewport->RotationMatrix, c.rotationAxis, c.degrees);
        else ExpectRotation(viewport->RotationMatrix, 0, 0.0);

        ASSERT_EQ(History()->UndoStack.size(), 1u) << "one drag, one step";
        History()->Undo();
        ExpectSame(Shot(viewport), before);
        History()->Redo();
        EXPECT_NEAR(viewport->Zoom, c.zoom, 1e-5);
        History()->Undo();

        // Locked after the press (as a transform tool's BeforeUse does): the
        // gated setters refuse every step of the drag.
        tool->OnMouse(nullptr, viewport, 0, 0, 0.0f, 0.0f);
        const Camera pressed = Shot(viewport);
        viewport->NavLock();
        tool->OnMotion(nullptr, viewport, c.toX, c.toY);
        tool->OnMouse(nullptr, viewport, 0, 1, c.toX, c.toY);
        viewport->NavUnlock();
        ExpectSame(Shot(viewport), pressed);
        tool->SetDirDepth(false);
    }
}

TEST_F(Navigators, PanSwitchesKeepTheirAxisStill)
{
    auto* pan = static_cast<TVX_MoveView*>(Tools()->moveView);
    pan->SetDirHoriz(false);
    pan->OnMouse(nullptr, viewport, 0, 0, 0.0f, 0.0f);
    pan->OnMotion(nullptr, viewport, 0.5f, 0.2f);
    EXPECT_EQ(viewport->GetLookAt().x, 0.0f);
    EXPECT_NEAR(viewport->GetLookAt().y, -0.2f * 2.0f * 0.75f, 1e-6);
    // Incremental: the second step moves by the step since the first.
    pan->OnMotion(nullptr, viewport, 0.5f, 0.4f);
    EXPECT_NEAR(viewport->GetLookAt().y, -0.4f * 2.0f * 0.75f, 1e-6);
    pan->SetDirHoriz(true);
}

// The zoom tool's click, Alt click and box, with the zoom limit: 2 x the
// largest side of the world box (2 by default) / Aspect 0.75.
TEST_F(Navigators, ZoomClicksAndBoxes)
{
    auto* zoom = static_cast<TVX_ZoomView*>(Tools()->zoomView);
    const float limit = 2.0f * 2.0f / 0.75f;
    EXPECT_FLOAT_EQ(TVX_ZoomView::ZoomLimit(viewport), limit);

    struct Case {
        const char* what;
        bool alt;
        float fromX, fromY, toX, toY;
        float seconds;
        float zoom;              // Zoom after, from 2
        float centreX, centreY;  // where the new look-at point was on the screen
    };
    const Case cases[] = {
        {"click at the centre", false, 0, 0, 0, 0, 0.1f, 1.0f, 0, 0},
        {"Alt click", false, 0, 0, 0, 0, 0.1f, 4.0f, 0, 0},
        {"box after 0.5 s", false, -0.5f, -0.2f, 0.5f, 0.3f, 0.5f, 1.0f, 0.0f, 0.05f},
        {"box within 0.3 s is a click", false, -0.5f, -0.2f, 0.5f, 0.3f, 0.2f, 1.0f, 0.5f, 0.3f},
        {"box of 8 pixels is a click", false, 0.0f, 0.0f, 0.04f, 0.5f, 0.5f, 1.0f, 0.04f, 0.5f},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        c.alt = std::string(c.what) == "Alt click";
        viewport->SetZoomForLoadingOnly(2.0f);
        viewport->SetLookAtForLoadingOnly({0, 0, 0});
        viewport->SetupMatrix({-1, -1, -1}, {1, 1, 1});
        float before[16];
        std::copy(viewport->CombinedMatrix, viewport->CombinedMatrix + 16, before);
        OS.SetAltHeld(c.alt);
        zoom->OnMouse(nullptr, viewport, 0, 0, c.fromX, c.fromY);
        now += c.seconds;
        zoom->OnMotion(nullptr, viewport, c.toX, c.toY);
        zoom->OnMouse(nullptr, viewport, 0, 1, c.toX, c.toY);
        OS.SetAltHeld(false);
        EXPECT_FLOAT_EQ(viewport->Zoom, c.zoom);
        const TVX_Vector3 shown = Through(before, viewport->GetLookAt());
        EXPECT_NEAR(shown.x, c.centreX, 1e-5);
        EXPECT_NEAR(shown.y, c.centreY, 1e-5);
        EXPECT_NEAR(shown.z, Through(before, {0, 0, 0}).z, 1e-5) << "the depth stays";
    }
    // Alt clicks stop at the limit.
    viewport->SetZoomForLoadingOnly(4.0f);
    OS.SetAltHeld(true);
    zoom->OnMouse(nullptr, viewport, 0, 0, 0, 0);
    zoom->OnMouse(nullptr, viewport, 0, 1, 0, 0);
    EXPECT_FLOAT_EQ(viewport->Zoom, limit);
}

TEST_F(Navigators, ContinuousZoomIsClampedToTenTimesThePressZoom)
{
    App->ContinuousZoom = true;
    auto* zoom = static_cast<TVX_ZoomView*>(Tools()->zoomView);
    viewport->SetZoomForLoadingOnly(0.2f);
    zoom->OnMouse(nullptr, viewport, 0, 0, 0, 0);
    zoom->OnMotion(nullptr, viewport, 0, -3.0f);  // e^3 = 20.1, clamped to 10
    EXPECT_FLOAT_EQ(viewport->Zoom, 2.0f);
    zoom->OnMotion(nullptr, viewport, 0, -30.0f);
    EXPECT_FLOAT_EQ(viewport->Zoom, 2.0f);
    zoom->OnMouse(nullptr, viewport, 0, 1, 0, -30.0f);
    EXPECT_FLOAT_EQ(viewport->Zoom, 2.0f) << "no second zoom on the release";
}

TEST_F(Navigators, PerformZoomKeepsThePointUnderThePointer)
{
    auto* zoom = static_cast<TVX_ZoomView*>(Tools()->zoomView);
    const TVX_Vector3 under = Through(viewport->InverseCombinedMatrix, {0.5f, 0.0f, 0.0f});
    zoom->PerformZoom(viewport, 0.5f, 0.5f, 0.0f);
    // An eighth of the visible width (2 x Zoom = 4) to the right.
    EXPECT_NEAR(viewport->GetLookAt().x, 0.5f, 1e-5);
    EXPECT_FLOAT_EQ(viewport->Zoom, 1.0f);
    EXPECT_EQ(Count(7018), 1);
    const TVX_Vector3 shown = Through(viewport->CombinedMatrix, under);
    EXPECT_NEAR(shown.x, 0.5f, 1e-5);
    EXPECT_NEAR(shown.y, 0.0f, 1e-5);

    const Camera before = Shot(viewport);
    viewport->NavLock();
    zoom->PerformZoom(viewport, 0.5f, 0.5f, 0.0f);
    viewport->NavUnlock();
    ExpectSame(Shot(viewport), before);
}

TEST_F(Navigators, ManualRotationTurnsTheCurrentViewport)
{
    auto* orbit = static_cast<TVX_RotateView*>(Tools()->rotateView);
    EXPECT_FALSE(orbit->ManualRotate(3));
    EXPECT_TRUE(History()->UndoStack.empty());
    ASSERT_TRUE(orbit->ManualRotate(2));
    EXPECT_EQ(History()->UndoStack.size(), 1u);
    EXPECT_EQ(Count(7019), 1);
    ExpectRotation(viewport->RotationMatrix, 2, 45.0);

    viewport->NavLock();
    EXPECT_FALSE(orbit->ManualRotate(0));
    viewport->NavUnlock();
    EXPECT_EQ(History()->UndoStack.size(), 1u);

    // The button row's callback finds the tool through its entry.
    orbit->ClearParameters();
    orbit->UpdateAllParameters();
    TVX_Parameter* row = nullptr;
    for (int i = 0; i < orbit->parameters.Count(); ++i)
        if (orbit->parameters[i]->GetType() == 7) row = orbit->parameters[i];
    ASSERT_NE(row, nullptr);
    KZMEvent event(1);
    event.SetOwner(row);
    EXPECT_TRUE(TVX_RotateView::ManualRotateCB(&event));
    EXPECT_EQ(History()->UndoStack.size(), 2u);
    orbit->ClearParameters();
    EXPECT_FALSE(TVX_RotateView::ManualRotateCB(&event)) << "the entry is gone";
}

TEST_F(Navigators, MenuCommandsStepTheHistory)
{
    auto* orbit = static_cast<TVX_RotateView*>(Tools()->rotateView);
    const Camera before = Shot(viewport);
    orbit->ManualRotate(0);
    KZMEvent undo(536261);
    EXPECT_TRUE(TVX_Navigator::NavigatorCommandsCB(&undo));
    ExpectSame(Shot(viewport), before);
    KZMEvent other(536263);
    EXPECT_TRUE(TVX_Navigator::NavigatorCommandsCB(&other));
    ExpectSame(Shot(viewport), before);
    KZMEvent redo(536262);
    TVX_Navigator::NavigatorCommandsCB(&redo);
    ExpectRotation(viewport->RotationMatrix, 0, 45.0);
}

// An auto view follows the main viewport through its drag, unless its own
// navigation is locked.
TEST_F(Navigators, AutoViewsFollowUnlessLocked)
{
    TVX_Viewport* top = viewports->Viewport(1);
    top->Resize(0, 0, 200, 150);
    top->CloneViewport(viewport, true);
    top->Shown = 1;
    auto* pan = static_cast<TVX_MoveView*>(Tools()->moveView);
    pan->OnMouse(nullptr, viewport, 0, 0, 0, 0);
    pan->OnMotion(nullptr, viewport, 0.5f, 0.0f);
    EXPECT_NEAR(top->GetLookAt().x, -1.0f, 1e-5);
    top->NavLock();
    pan->OnMotion(nullptr, viewport, 1.0f, 0.0f);
    EXPECT_NEAR(viewport->GetLookAt().x, -2.0f, 1e-5);
    EXPECT_NEAR(top->GetLookAt().x, -1.0f, 1e-5);
    top->NavUnlock();
    pan->OnMouse(nullptr, viewport, 0, 1, 1.0f, 0.0f);
}

// Auto-centre on the MakeHuman base mesh: the press keeps the picture, and
// the look-at point reaches the surface point under the press after at
// most 40 motion events.
TEST_F(Navigators, AutoCentreGlidesToTheSurfacePoint)
{
    TVX_Object* object = App->GetWorkerManager()->ObjectManager()->CreateNewObject();
    object->SetMesh(TVX_CreateNewMesh(object));
    TVX_Mesh* mesh = object->GetMesh();
    const std::string path = std::string(TARVIX_SHARED_DATA) + "/makehuman/base.obj";
    ASSERT_TRUE(LoadObjData(path.c_str(), mesh, false, false, false, false));
    mesh->ResolveMorphs(false);
    mesh->RecalculateNormals(false);
    mesh->CalculateBounds();
    mesh->BuildOctree();
    TVX_Vector3 lo{mesh->boundsMin[0], mesh->boundsMin[1], mesh->boundsMin[2]};
    TVX_Vector3 hi{mesh->boundsMax[0], mesh->boundsMax[1], mesh->boundsMax[2]};
    viewport->Resize(0, 0, 400, 400);
    viewport->SetLookAtForLoadingOnly((lo + hi) * 0.5f);
    viewport->SetZoomForLoadingOnly((hi.y - lo.y) / 2);
    viewport->SetupMatrix(lo, hi);
    App->AutoCentre = true;

    auto* orbit = static_cast<TVX_RotateView*>(Tools()->rotateView);
    const TVX_Vector3 screenBefore = Through(viewport->CombinedMatrix, viewport->GetLookAt());
    const float pressX = 0.05f, pressY = 0.3f;  // the chest
    ASSERT_TRUE(orbit->OnMouse(mesh, viewport, 0, 0, pressX, pressY));
    ASSERT_TRUE(NavAutoCentreThisTime);
    const TVX_Vector3 screenAfter = Through(viewport->CombinedMatrix, viewport->GetLookAt());
    EXPECT_NEAR(screenAfter.x, screenBefore.x, 1e-4) << "the picture does not move at the press";
    EXPECT_NEAR(screenAfter.y, screenBefore.y, 1e-4);
    const TVX_Vector3 surface = Through(viewport->CombinedMatrix, RotateDestLookAt);
    EXPECT_NEAR(surface.x, pressX, 1e-4) << "the destination is the point under the press";
    EXPECT_NEAR(surface.y, pressY, 1e-4);

    // Tiny shakes: only the per-event advance moves the glide.
    for (int i = 0; i < 39; ++i) orbit->OnMotion(mesh, viewport, pressX, pressY);
    EXPECT_GT(std::fabs(viewport->GetLookAt().x - RotateDestLookAt.x) +
                  std::fabs(viewport->GetLookAt().y - RotateDestLookAt.y),
              1e-4f);
    orbit->OnMotion(mesh, viewport, pressX, pressY);
    EXPECT_NEAR(viewport->GetLookAt().x, RotateDestLookAt.x, 1e-5);
    EXPECT_NEAR(viewport->GetLookAt().y, RotateDestLookAt.y, 1e-5);
    EXPECT_NEAR(viewport->GetLookAt().z, RotateDestLookAt.z, 1e-5);
    orbit->OnMouse(mesh, viewport, 0, 1, pressX, pressY);
    EXPECT_FALSE(NavAutoCentreThisTime);

    // The pan tool never auto-centres.
    Tools()->moveView->OnMouse(mesh, viewport, 0, 0, pressX, pressY);
    EXPECT_FALSE(NavAutoCentreThisTime);
}

}  // namespace
