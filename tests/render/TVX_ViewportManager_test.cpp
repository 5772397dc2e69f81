// The viewport set and its display state, headless.
#include <gtest/gtest.h>

#include <algorithm>

#include "render/RenderScene.h"
#include "render/raster/TVX_Layer.h"

namespace {

// Drives a viewport manager inside a headless render scene and checks what its calls leave behind
// in the viewports, the global current-matrix pointer, the registered callbacks and the recorded
// commands. Each test gets a fresh manager, and the messages and commands it causes are collected
// in lists that the test inspects. Many checks first clear a list or a viewport's
// RenderedSceneStatus, then make one call, so that a status of 2 (redraw wanted) or 0 (left alone)
// can only come from that call. Callbacks, the tool state and the clock are replaced per test to
// make outcomes depend on nothing but the calls shown.
struct ViewportManagerTest : RenderScene {
    void SetUp() override
    {
        RenderScene::SetUp();
        OS.AssignOnPrintMessage([this](const char* text) { printed.push_back(text); });
        manager = std::make_unique<TVX_ViewportManager>();
        // Drops whatever was recorded while the scene and manager were being set up, so Count sees
        // only commands a test causes itself.
        commands.clear();
    }
    void TearDown() override
    {
        // The manager goes first, while the scene it was built in still exists. A test may already
        // have reset it; resetting an empty pointer does nothing.
        manager.reset();
        KZMEvents_Clean();
        RenderScene::TearDown();
    }
    int Count(int command) const { return static_cast<int>(std::count(commands.begin(), commands.end(), command)); }

    std::unique_ptr<TVX_ViewportManager> manager;
    std::vector<std::string> printed;
};

TEST_F(ViewportManagerTest, FourViewportsNamedNumberedCulledAndLocked)
{
    struct Expected {
        const char* name;
        TVX_StandardView view;
        bool autoView;
        bool locked;
    };
    // Indexed by viewport number. Only the main viewport starts with neither auto-view nor a lock.
    const Expected expected[4] = {{"Main", TVX_StandardView::Front, false, false},
                                  {"Aux 1", TVX_StandardView::Top, true, true},
                                  {"Aux 2", TVX_StandardView::Left, true, true},
                                  {"Aux 3", TVX_StandardView::Back, true, true}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        TVX_Viewport* viewport = manager->Viewport(i);
        ASSERT_NE(viewport, nullptr);
        EXPECT_STREQ(viewport->GetName(), expected[i].name);
        EXPECT_EQ(viewport->ViewportIndex, i);
        // Each viewport owns one cull bit, from bit 20 for viewport 0 to bit 23 for viewport 3, so
        // culling for one view does not disturb the flags of another. Viewport 2, for example, has
        // 1 << 22.
        EXPECT_EQ(viewport->PolygonCullFlag, 1u << (20 + i));
        EXPECT_EQ(viewport->UVCullFlag, 1u << (20 + i));
        EXPECT_EQ(viewport->GetAutoView(), expected[i].autoView);
        EXPECT_EQ(viewport->IsLocked(), expected[i].locked);
        float standard[16];
        TVX_GetStandardViewMatrix(expected[i].view, standard);
        // A tolerance of 0 demands exactly the standard matrix, with no rounding allowed.
        EXPECT_TRUE(KZMMatrix_AreEqual4x4(viewport->RotationMatrix, standard, 0.0f));
        // Only the main viewport's layer speaks for itself.
        EXPECT_EQ(viewport->GetLayer()->HasFlag(TVX_Layer_UseViewportDefault), i != 0);
        EXPECT_EQ(viewport->GetLayer()->IsMainViewportLayer, i == 0 ? 1 : 0);
        EXPECT_NE(viewport->RenderSetup, nullptr);
    }
    EXPECT_EQ(manager->Viewport(4), nullptr);
    EXPECT_EQ(manager->Viewport(-1), nullptr);
    EXPECT_EQ(manager->Configuration(), eViewportConfig_MainAndColumn);
    EXPECT_EQ(manager->Viewport(0)->Maximized, 1);
    // Compares addresses, not contents: the global points straight into the current viewport's own
    // matrix.
    EXPECT_EQ(g_currentViewportMatrix, manager->Viewport(0)->CombinedMatrix);
    EXPECT_EQ(TVX_GetViewportManager(), manager.get());
    // Destroying the manager has to clear both globals, since the matrix pointer would otherwise
    // refer to a viewport that is gone.
    manager.reset();
    EXPECT_EQ(TVX_GetViewportManager(), nullptr);
    EXPECT_EQ(g_currentViewportMatrix, nullptr);
}

TEST_F(ViewportManagerTest, CurrentViewportMovesTheMatrixPointerAndTellsTheTool)
{
    // Pairs of previous and new viewport, in the order the callback receives them.
    std::vector<std::pair<TVX_Viewport*, TVX_Viewport*>> told;
    TVX_Render_AssignOnToolViewportChanged([&](TVX_Viewport* a, TVX_Viewport* b) { told.push_back({a, b}); });
    int topologyChanges = 0;
    TVX_Render_AssignOnMapTopologyChanged([&] { ++topologyChanges; });

    manager->SetCurrentViewportIndex(2);
    EXPECT_EQ(manager->CurrentViewportIndex(), 2);
    EXPECT_EQ(g_currentViewportMatrix, manager->Viewport(2)->CombinedMatrix);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, manager->Viewport(0));
    EXPECT_EQ(told[0].second, manager->Viewport(2));
    EXPECT_EQ(topologyChanges, 1);
    EXPECT_EQ(Count(TVX_Command_AllViewportsChanged), 1);

    // The current viewport again: nothing at all.
    commands.clear();
    // Goes in by pointer rather than index; viewport 2 is already current, so neither a command
    // nor a tool notification may follow.
    manager->SetCurrentViewport(manager->Viewport(2));
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(told.size(), 1u);

    // A viewport that is not one of the four counts as the main viewport.
    TVX_Viewport stranger;
    manager->SetCurrentViewport(&stranger);
    EXPECT_EQ(manager->CurrentViewportIndex(), 0);

    // An index outside 0..3 changes nothing but still tells the tool (new: none).
    told.clear();
    manager->SetCurrentViewportIndex(7);
    EXPECT_EQ(manager->CurrentViewportIndex(), 0);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].second, nullptr);
}

// Display modes: the names printed, and what changing or re-setting a mode does.
TEST_F(ViewportManagerTest, DisplayModesPrintTheirNamesOnceAndAlwaysRedraw)
{
    struct Case {
        int mode;
        const char* printed;  // null: nothing printed
    };
    // The rows run in order on one viewport and build on each other: the second 4 is silent only
    // because the row before it left the mode at 4.
    const Case cases[] = {
        {1, "Display Mode - Display Group Colors"},
        {2, "Display Mode - Material Colors"},
        {4, "Display Mode - Shiny Grey"},
        {4, nullptr},  // the mode it already has
        {3, nullptr},  // a channel is named only through SetViewportDisplayChannel
    };
    TVX_Viewport* viewport = manager->Viewport(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        printed.clear();
        // Without this the status of 2 left by the previous row would hide a call that failed to
        // ask for a redraw.
        viewport->ClearRenderedSceneStatus();
        manager->SetViewportDisplayMode(viewport, c.mode);
        if (c.printed) {
            ASSERT_EQ(printed.size(), 1u);
            EXPECT_EQ(printed[0], c.printed);
        } else {
            EXPECT_TRUE(printed.empty());
        }
        EXPECT_EQ(viewport->DisplayMode, c.mode);
        EXPECT_EQ(viewport->RenderedSceneStatus, 2);
    }
    // The lookup gives the bare name; the "Display Mode - " prefix appears only in the printed
    // message.
    EXPECT_EQ(TVX_ViewportManager::GetDisplayModeName(viewport, 1), "Display Group Colors");
    EXPECT_EQ(TVX_ViewportManager::GetDisplayModeName(viewport, 2), "Material Colors");
    EXPECT_EQ(TVX_ViewportManager::GetDisplayModeName(viewport, 4), "Shiny Grey");
    EXPECT_EQ(TVX_ViewportManager::GetDisplayModeName(viewport, 5), "");
}

TEST_F(ViewportManagerTest, DisplayChannelTakesTheChannelsOwnSpelling)
{
    struct Case {
        const char* asked;
        const char* channel;  // the name kept afterwards
        int mode;
    };
    TVX_Viewport* viewport = manager->Viewport(0);
    // Starts away from mode 3 so the first row shows that choosing a channel also switches the
    // mode, here from 4 to 3.
    viewport->DisplayMode = 4;
    // Order matters here too: the last two rows expect "Transparency" because the second row set
    // it.
    const Case cases[] = {
        {"bump", "Bump", 3},
        {"TRANSPARENCY", "Transparency", 3},
        {"Glossy", "Transparency", 3},  // not a display channel: nothing changes
        {"Nothing", "Transparency", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        viewport->ClearRenderedSceneStatus();
        manager->SetViewportDisplayChannel(viewport, c.asked);
        EXPECT_EQ(viewport->MaterialChannelName, c.channel);
        EXPECT_EQ(viewport->DisplayMode, c.mode);
        EXPECT_EQ(viewport->RenderedSceneStatus, 2);  // redrawn in any case
    }
    // Letter case is ignored here as well, as the lower-case "bump" shows.
    EXPECT_TRUE(TVX_ViewportManager::DoesChannelInvalidateSubDRender("bump"));
    EXPECT_TRUE(TVX_ViewportManager::DoesChannelInvalidateSubDRender("Displacement"));
    EXPECT_FALSE(TVX_ViewportManager::DoesChannelInvalidateSubDRender("Color"));
}

TEST_F(ViewportManagerTest, SpecialModesSetToggleAndFlash)
{
    int fullSurfaceChanges = 0;
    TVX_Render_AssignOnFullSurfaceChanged([&] { ++fullSurfaceChanges; });

    manager->SetSpecialDisplayMode(eSpecialDisplayMode_BrushTile);
    EXPECT_EQ(manager->SpecialDisplayMode, 2);
    EXPECT_EQ(Count(TVX_Command_RefreshViewportControls), 1);
    EXPECT_EQ(fullSurfaceChanges, 1);
    // The same mode: no command, no redraw.
    for (int i = 0; i < 4; ++i) manager->Viewport(i)->ClearRenderedSceneStatus();
    manager->SetSpecialDisplayMode(eSpecialDisplayMode_BrushTile);
    EXPECT_EQ(Count(TVX_Command_RefreshViewportControls), 1);
    EXPECT_EQ(fullSurfaceChanges, 1);
    EXPECT_EQ(manager->Viewport(0)->RenderedSceneStatus, 0);

    // Back to 0 first, so the two toggles run 0 to 2 and then 2 to 0.
    manager->SetSpecialDisplayMode(0);
    manager->ToggleSpecialDisplayMode(2);
    EXPECT_EQ(manager->SpecialDisplayMode, 2);
    manager->ToggleSpecialDisplayMode(2);
    EXPECT_EQ(manager->SpecialDisplayMode, 0);

    // Selecting or a flashed selection reads as hot selection.
    EXPECT_EQ(manager->GetSpecialDisplayMode(), 0);
    // The getter works out its answer from the tool state as well as the stored field: the field
    // is still 0, yet it reports 1.
    TVX_Render_AssignToolState([] { return TVX_ToolState{true, false, false}; });
    EXPECT_EQ(manager->GetSpecialDisplayMode(), 1);
    // Removes the faked selecting state, so that the 1 expected further down can come only from
    // the flash.
    TVX_Render_AssignToolState(nullptr);

    // Writes the field directly, which sets up the mode without the commands and redraws of
    // SetSpecialDisplayMode.
    manager->SpecialDisplayMode = 1;
    manager->SetFlashSelection();
    EXPECT_EQ(manager->FlashSelection, 0);  // the hot selection already shows it
    manager->SpecialDisplayMode = 0;
    manager->SetFlashSelection();
    EXPECT_EQ(manager->FlashSelection, 1);
    EXPECT_EQ(manager->GetSpecialDisplayMode(), 1);

    int redisplays = 0;
    TVX_Render_AssignPostRedisplay([&] { ++redisplays; });
    // The two flashes exclude each other: starting the layer colours ends the selection flash.
    manager->SetFlashLayerColors();
    EXPECT_EQ(manager->FlashSelection, 0);
    EXPECT_EQ(manager->FlashLayerColors, 1);
    EXPECT_EQ(redisplays, 1);
    // The flag lasts until one full draw has shown it. That draw clears it, starts the fade timer
    // and posts another redisplay, taking the count from 1 to 2.
    manager->AfterFullInterfaceDrawn();
    EXPECT_EQ(manager->FlashLayerColors, 0);
    EXPECT_TRUE(manager->FlashTimer.IsTiming());
    EXPECT_EQ(redisplays, 2);
}

// A flash fades 0.5 s after it was shown: idle before that redraws nothing
// for it, idle after it redraws every shown viewport once.
TEST_F(ViewportManagerTest, IdleRedrawsAfterTheFlashFades)
{
    // Static because the clock lambda captures nothing and can still read it.
    static float now = 0.0f;
    KZMSetTimeSource([] { return now; });
    int redisplays = 0;
    TVX_Render_AssignPostRedisplay([&] { ++redisplays; });
    for (int i = 0; i < 4; ++i) manager->Viewport(i)->ClearRenderedSceneStatus();
    manager->SetFlashLayerColors();
    // Starts the timer at time 0, so 0.4 falls before the 0.5 s limit and 0.6 after it.
    manager->AfterFullInterfaceDrawn();
    // Discards the redisplays posted by the flash itself; from here on only idle calls count.
    redisplays = 0;
    now = 0.4f;
    manager->OnIdle();
    EXPECT_EQ(redisplays, 0);
    EXPECT_EQ(manager->Viewport(0)->RenderedSceneStatus, 0);
    now = 0.6f;
    // This idle call marks the viewports and stops the timer; the next one finds them marked, and
    // the total comes to one redisplay for each of the four.
    manager->OnIdle();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(manager->Viewport(i)->RenderedSceneStatus, 2) << i;
    EXPECT_FALSE(manager->FlashTimer.IsTiming());
    manager->OnIdle();  // every shown viewport now asks for a redraw
    EXPECT_EQ(redisplays, 4);
    KZMSetTimeSource(nullptr);
}

TEST_F(ViewportManagerTest, BackgroundColoursThroughTheDialogAndBack)
{
    // These point at the live colours, so they show later changes without being fetched again. The
    // copies below are needed to put the old values back.
    float* first = TVX_Render_BackgroundColor(0);
    float* second = TVX_Render_BackgroundColor(1);
    const float keepFirst[3] = {first[0], first[1], first[2]};
    const float keepSecond[3] = {second[0], second[1], second[2]};
    os.QueueColour(51, 102, 153);
    // Set beforehand so the check below proves that a colour change discards the cached
    // background.
    manager->Viewport(0)->RenderSetup->BackgroundValid = true;
    manager->ChangeBothBackgroundColors();
    EXPECT_FLOAT_EQ(first[1], 102 / 255.0f);
    EXPECT_FLOAT_EQ(second[2], 153 / 255.0f);
    // The dialog started from the second colour.
    ASSERT_EQ(os.colourDialogInitials.size(), 1u);
    EXPECT_FALSE(manager->Viewport(0)->RenderSetup->BackgroundValid);
    // The pattern follows the colours: cell (1, 0) the first, (0, 0) the second,
    // each byte truncated from colour x 255 at full brightness.
    const unsigned char* pattern = TVX_Renderer4::GetBackgroundPattern();
    // Three bytes per cell: offset 3 is the red of cell (1, 0), and offset 1 is the green of cell
    // (0, 0). The expected value repeats the same float arithmetic and cast, because truncation
    // could turn a result just under 51 into 50.
    EXPECT_EQ(pattern[3 * 1 + 0], static_cast<unsigned char>(51 / 255.0f * 255.0f));
    EXPECT_EQ(pattern[0 + 1], static_cast<unsigned char>(102 / 255.0f * 255.0f));
    manager->RevertBackgroundColors();
    EXPECT_FLOAT_EQ(first[0], TVX_Render_DefaultBackgroundColor(0)[0]);
    // Reverting gives the default colours, which need not be those in force before the test, so
    // the saved ones are copied back.
    for (int c = 0; c < 3; ++c) {
        first[c] = keepFirst[c];
        second[c] = keepSecond[c];
    }
    // The colours were just written through raw pointers, so the pattern built from the earlier
    // ones has to be dropped explicitly.
    TVX_Renderer4::InvalidateBackgroundPattern();
}

TEST_F(ViewportManagerTest, DefaultSettingsRestoreTheStandardArrangement)
{
    // Moves four separate settings off their defaults, including the lock of an auxiliary
    // viewport, so a single restoring call has to bring all of them back.
    manager->SpecialDisplayMode = 4;
    manager->WireframeColor[1] = 1.0f;
    manager->SetConfiguration(eViewportConfig_Grid);
    manager->Viewport(1)->Unlock();
    manager->UseDefaultSettings();
    EXPECT_EQ(manager->SpecialDisplayMode, 0);
    EXPECT_EQ(manager->WireframeColor[1], 0.0f);
    EXPECT_EQ(manager->Configuration(), eViewportConfig_MainAndColumn);
    EXPECT_TRUE(manager->Viewport(1)->IsLocked());
}

}  // namespace
