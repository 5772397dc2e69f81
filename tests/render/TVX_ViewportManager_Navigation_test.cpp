// Moving and framing viewport cameras, the auto views and the navigation history.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/TOS.h"
#include "render/RenderScene.h"
#include "render/TVX_NavigationManager.h"

namespace {

// Drives a viewport manager with four 400 x 300 viewports and checks how cameras move, how
// viewports 1 to 3 follow viewport 0, and what lands on the undo and redo stacks. The fixture
// collects printed lines and warnings in vectors, so a test that compares a whole vector also
// proves that nothing else was reported. Moves made through the manager show up in the history
// object although neither is handed to the other. New records go to the front of the undo stack,
// so the tests read index 0 for the latest one.
struct NavigationTest : RenderScene {
    void SetUp() override
    {
        RenderScene::SetUp();
        // Each text is copied into a std::string, so the pointer need not outlive the callback.
        OS.AssignOnPrintMessage([this](const char* text) { printed.push_back(text); });
        OS.AssignOnWarningMessage([this](const char* text) { warned.push_back(text); });
        viewports = std::make_unique<TVX_ViewportManager>();
        for (int i = 0; i < 4; ++i) viewports->Viewport(i)->Resize(0, 0, 400, 300);
        // Drops whatever the set-up steps recorded, so Count() sees only commands sent by the test
        // body.
        commands.clear();
    }
    void TearDown() override
    {
        // Released here rather than with the fixture's members, which would outlive the event
        // clean-up and the base class's TearDown.
        history.reset();
        viewports.reset();
        KZMEvents_Clean();
        RenderScene::TearDown();
    }
    TVX_Viewport* Main() const { return viewports->Viewport(0); }
    int Count(int command) const { return static_cast<int>(std::count(commands.begin(), commands.end(), command)); }
    static void ClearStatus(TVX_Viewport* viewport) { viewport->ClearRenderedSceneStatus(); }
    static bool SameRotation(const float* a, const float* b) { return KZMMatrix_AreEqual4x4(a, b, 1e-6f); }

    std::unique_ptr<TVX_ViewportManager> viewports;
    // Made with the fixture itself, so it exists before SetUp() creates the manager.
    std::unique_ptr<TVX_NavigationManager> history = std::make_unique<TVX_NavigationManager>();
    std::vector<std::string> printed, warned;
};

TEST_F(NavigationTest, AxisOperationsOutsideTheThreeAxesDoNothing)
{
    AddObject(MeshSpec{{0, 2, 0, 4, 2, 0, 4, 6, 0}, {{0, 1, 2}}, {}, {}});
    Main()->SetLookAt({1, 1, 1});
    // 3 and -1 lie just past either end of the valid axes 0 to 2. The empty stack below shows that
    // a refused axis leaves no undo record either.
    viewports->ZeroViewport(Main(), 3);
    viewports->CentreViewport(Main(), -1);
    EXPECT_TRUE(history->UndoStack.empty());
    EXPECT_EQ(Main()->GetLookAt().y, 1.0f);

    viewports->CentreViewport(Main(), 1);  // the box's middle height, y 2..6
    EXPECT_FLOAT_EQ(Main()->GetLookAt().y, 4.0f);
    viewports->ZeroViewport(Main(), 0);
    EXPECT_FLOAT_EQ(Main()->GetLookAt().x, 0.0f);
    EXPECT_FLOAT_EQ(Main()->GetLookAt().z, 1.0f);
    // A record holds the camera from before its move. ZeroViewport made the newest one, when y had
    // already been centred at 4; the older one, from CentreViewport, was taken while y was still
    // 1.
    ASSERT_EQ(history->UndoStack.size(), 2u);
    EXPECT_FLOAT_EQ(history->UndoStack[0]->LookAt.y, 4.0f) << "the top is the newest record";
}

TEST_F(NavigationTest, MovingPansTheLookAtPointAcrossTheScreen)
{
    TVX_Vector3 min{-1, -1, -1}, max{1, 1, 1};
    Main()->SetupMatrix(min, max);
    const TVX_Vector3 before = Main()->GetLookAt();
    viewports->MoveViewport(0.25f, 0.0f);
    Main()->SetupMatrix(min, max);
    // A quarter of the viewport's two units is an eighth of its width.
    const float worldWidth = 2.0f * Main()->GetZoom();
    // The expected shift reduces to 0.25 times the zoom. The sign counts too: a positive
    // horizontal move raises the look-at point's x.
    EXPECT_NEAR(Main()->GetLookAt().x - before.x, 0.25f * worldWidth / 2.0f, 1e-4);
    EXPECT_EQ(viewports->IsNavigating, 1);
}

TEST_F(NavigationTest, ResettingALockedViewportWarnsAndRecordsNothing)
{
    Main()->Lock();
    viewports->ResetCurrentViewport();
    EXPECT_EQ(warned, std::vector<std::string>{"The viewport \"Main\" is locked."});
    // The command is sent once even though the reset was refused.
    EXPECT_EQ(Count(7016), 1);
    EXPECT_TRUE(history->UndoStack.empty());
    Main()->Unlock();
}

// Without objects every shown viewport that navigation may move gets a
// record and none is framed.
TEST_F(NavigationTest, ResettingAllWithoutObjectsRecordsEachMovableViewport)
{
    viewports->Viewport(3)->Shown = 0;
    viewports->Viewport(2)->NavLock();
    viewports->ResetAllViewports();
    ASSERT_EQ(history->UndoStack.size(), 2u);
    // Viewport 3 is hidden and viewport 2 is navigation-locked, which leaves 0 and 1. They are
    // recorded in index order, so viewport 1 ends up on top.
    EXPECT_EQ(history->UndoStack[0]->ViewportIndex, 1);
    EXPECT_EQ(history->UndoStack[1]->ViewportIndex, 0);
    EXPECT_TRUE(printed.empty());
}

TEST_F(NavigationTest, ResettingFramesAllObjectsWithoutASelection)
{
    std::vector<TVX_Framing_Style> framed;
    TVX_AssignFramingPointSource([&](TVX_Object*, TVX_Framing_Style style, const TVX_FramingPointVisitor& visit) {
        framed.push_back(style);
        visit({0, 0, 0});
        visit({10, 0, 0});
        return true;
    });
    AddObject(MeshSpec{{0, 0, 0, 10, 0, 0, 10, 10, 0}, {{0, 1, 2}}, {}, {}});
    viewports->ResetCurrentViewport();
    EXPECT_EQ(printed, std::vector<std::string>{"Framing viewport around all objects"});
    EXPECT_EQ(framed, std::vector<TVX_Framing_Style>{TVX_Framing_All});
    EXPECT_FLOAT_EQ(Main()->GetLookAt().x, 5.0f) << "the centre of the framed points";
    EXPECT_EQ(history->UndoStack.size(), 1u);
    // The source captures the local vector by reference, so it must be removed before the test
    // returns.
    TVX_AssignFramingPointSource(nullptr);
}

// Resetting every viewport frames each shown one that navigation may move
// on the same points, which are looked at once.
TEST_F(NavigationTest, ResettingAllFramesEveryMovableViewportFromOneLookAtTheScene)
{
    std::vector<TVX_Framing_Style> framed;
    TVX_AssignFramingPointSource([&](TVX_Object*, TVX_Framing_Style style, const TVX_FramingPointVisitor& visit) {
        framed.push_back(style);
        visit({0, 2, 0});
        visit({10, 4, 0});
        return true;
    });
    AddObject(MeshSpec{{0, 0, 0, 10, 0, 0, 10, 10, 0}, {{0, 1, 2}}, {}, {}});
    viewports->Viewport(2)->NavLock();
    OS.PrintMessage("start");  // a line an earlier test left is not repeated
    printed.clear();
    viewports->ResetAllViewports();
    // With one object and three movable viewports, gathering the points once per viewport would
    // give three entries here instead of one.
    EXPECT_EQ(framed, std::vector<TVX_Framing_Style>{TVX_Framing_All});
    EXPECT_EQ(printed, std::vector<std::string>{"Framing viewport around all objects"});
    for (int i : {0, 1, 3}) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(viewports->Viewport(i)->GetLookAt().x, 5.0f);
        // The source's points give (2 + 4) / 2 = 3, while the triangle's own box, y 0..10, would
        // give 5. So the framing used the source and not the mesh.
        EXPECT_FLOAT_EQ(viewports->Viewport(i)->GetLookAt().y, 3.0f);
    }
    EXPECT_EQ(viewports->Viewport(2)->GetLookAt().x, 0.0f) << "navigation-locked: not framed";
    EXPECT_EQ(history->UndoStack.size(), 3u);
    TVX_AssignFramingPointSource(nullptr);
}

// An auto view follows the main view from its own standard view: after
// SetToTop(true) on viewport 1 and a rotation R of viewport 0, viewport 1
// turns by R then shows the top.
TEST_F(NavigationTest, AutoViewsFollowTheMainViewAndRedrawOnlyWhenChanged)
{
    viewports->ProcessAutoViewports();
    for (int i = 1; i < 4; ++i) ClearStatus(viewports->Viewport(i));
    // The first pass brought the auto views up to date and their status was then cleared. With the
    // main view unchanged, this second pass must leave it at 0.
    viewports->ProcessAutoViewports();
    for (int i = 1; i < 4; ++i) EXPECT_EQ(viewports->Viewport(i)->RenderedSceneStatus, 0) << i;

    TVX_Viewport* top = viewports->Viewport(1);
    top->SetToTop(true);
    const float quarterTurn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Main()->SetRotationMatrix(quarterTurn);
    Main()->SetLookAt({3, 4, 5});
    viewports->ProcessAutoViewports();
    float topView[16], expected[16];
    TVX_GetStandardViewMatrix(TVX_StandardView::Top, topView);
    KZMMatrix_MultiplyMatrix4x4(quarterTurn, topView, expected);
    EXPECT_TRUE(SameRotation(top->RotationMatrix, expected));
    EXPECT_FLOAT_EQ(top->GetLookAt().x, 3.0f);
    EXPECT_EQ(top->RenderedSceneStatus, 2);
}

TEST_F(NavigationTest, LayoutFiveRestoresTheStandardAuxiliaryViews)
{
    const float turned[16] = {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1};
    // All three get the same matrix, so the three different views checked below can only come from
    // the layout change.
    for (int i = 1; i < 4; ++i) viewports->Viewport(i)->SetRotationMatrixForLoadingOnly(turned);
    viewports->ChangeViewportSetup(eViewportConfig_MainAndColumn);
    const TVX_StandardView views[3] = {TVX_StandardView::Top, TVX_StandardView::Left, TVX_StandardView::Back};
    for (int i = 1; i < 4; ++i) {
        float standard[16];
        TVX_GetStandardViewMatrix(views[i - 1], standard);
        EXPECT_TRUE(SameRotation(viewports->Viewport(i)->RotationMatrix, standard)) << i;
        EXPECT_TRUE(viewports->Viewport(i)->GetAutoView());
    }
    EXPECT_EQ(Count(7018), 1);
}

// ---- History ----

TEST_F(NavigationTest, OneUndoStepsBackEveryCameraOfTheNewestAction)
{
    // Undoing with nothing recorded still prints its line and leaves the main viewport at status
    // 2.
    history->Undo();
    EXPECT_EQ(printed, std::vector<std::string>{"Undoing Navigation"});
    EXPECT_EQ(Main()->RenderedSceneStatus, 2);

    const float zooms[4] = {2, 3, 4, 5};
    const int actions[4] = {1, 2, 2, 2};  // an earlier action, then three cameras of one
    for (int i = 0; i < 4; ++i) {
        TVX_Viewport* viewport = viewports->Viewport(i);
        viewport->NavUnlock();
        viewport->SetZoomForLoadingOnly(zooms[i]);
        history->SetupUndo(viewport);
        // SetupUndo() has just put its record in front, so index 0 is this viewport's. The number
        // is overwritten by hand to group the records: from the top, viewports 3, 2 and 1 share
        // action 2, and viewport 0 has action 1.
        history->UndoStack[0]->actionNumber = actions[i];
        viewport->SetZoomForLoadingOnly(10);
    }
    // Takes records while they carry the top one's action number: three go to the redo stack, and
    // the action 1 record stays, so the main zoom remains 10.
    history->Undo();
    for (int i = 1; i < 4; ++i) EXPECT_FLOAT_EQ(viewports->Viewport(i)->GetZoom(), zooms[i]) << i;
    EXPECT_FLOAT_EQ(Main()->GetZoom(), 10.0f);
    EXPECT_EQ(history->UndoStack.size(), 1u);
    ASSERT_EQ(history->RedoStack.size(), 3u);

    // The undo kept the cameras it replaced, zoom 10, and redo brings those back. The three
    // records return to the undo stack: 1 + 3 = 4.
    history->Redo();
    for (int i = 1; i < 4; ++i) EXPECT_FLOAT_EQ(viewports->Viewport(i)->GetZoom(), 10.0f) << i;
    EXPECT_EQ(history->UndoStack.size(), 4u);

    history->Undo();
    history->SetupUndo(Main());
    EXPECT_EQ(history->RedoStack.size(), 3u) << "a recorded camera keeps the redo steps";
    history->BeginNavigation(Main());
    EXPECT_TRUE(history->RedoStack.empty()) << "a new drag drops them";
}

TEST_F(NavigationTest, PastingAppliesTheCopiedCameraToTheCurrentViewport)
{
    history->PasteAllViewports();
    EXPECT_EQ(Count(7015), 1) << "nothing copied: nothing moves, the panels still flash";
    EXPECT_TRUE(history->UndoStack.empty());

    TVX_Viewport* source = viewports->Viewport(2);
    source->SetAutoView(false);  // its own camera, not the main one's
    source->SetZoomForLoadingOnly(7);
    source->SetLookAtForLoadingOnly({1, 2, 3});
    // Copy and paste both work on the current viewport, so the index is switched before each.
    viewports->SetCurrentViewportIndex(2);
    history->CopyViewport();
    viewports->SetCurrentViewportIndex(0);
    history->PasteViewport();
    EXPECT_FLOAT_EQ(Main()->GetZoom(), 7.0f);
    EXPECT_FLOAT_EQ(Main()->GetLookAt().z, 3.0f);
    // Only the paste is recorded; copying adds nothing to the stack.
    ASSERT_EQ(history->UndoStack.size(), 1u);
    EXPECT_EQ(history->UndoStack[0]->ViewportIndex, 0);

    // A camera locked against navigation keeps its view; its camera is still recorded.
    Main()->NavLock();
    // A zoom different from the 7 pasted earlier, so a paste that ignored the lock would show.
    source->SetZoomForLoadingOnly(9);
    viewports->SetCurrentViewportIndex(2);
    history->CopyViewport();
    viewports->SetCurrentViewportIndex(0);
    history->PasteViewport();
    EXPECT_FLOAT_EQ(Main()->GetZoom(), 7.0f);
    EXPECT_EQ(history->UndoStack.size(), 2u);
    Main()->NavUnlock();
}

}  // namespace
