// The named viewport commands on the renderer's viewport manager: families
// that pass their value as the id, the commands that queue a viewport id,
// the check-box commands, the special display modes and the presets.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_RenderManager.h"
#include "commands/NamedGroupTest.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "io/TVX_IOHooks.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Layer.h"
#include "render/raster/TVX_Viewport.h"

namespace {

// Each test runs commands by name through Call, or Click with a check-box state, and then reads
// the outcome from two places. One is the live state: viewports, their layers, the special display
// mode and the render manager. The other is what was recorded, namely queued ids, messages and
// refresh counts. Where a command leaves through the front end, a lambda installed first writes
// its arguments to a local of the test. Many cases check a command twice, once with the gate open
// and once after DisableSetEvents, so the gated part comes last in its test.
class NamedViewport : public NamedGroupTest {
protected:
    TVX_ViewportManager* Manager() { return TVX_GetViewportManager(); }
    TVX_Viewport* At(int i) { return Manager()->Viewport(i); }
    void LookAt(TVX_Viewport* viewport, float x, float y, float z) { viewport->SetLookAt(TVX_Vector3{x, y, z}); }
};

// Zeroing one look-at coordinate: the member's value is the axis; "_All"
// skips hidden and navigation-locked viewports.
TEST_F(NamedViewport, ZeroFamiliesPassTheirAxis)
{
    // Every At() goes through the manager, so a missing one has to stop the test here.
    ASSERT_NE(Manager(), nullptr);
    // The commands without "_All" act on the current viewport, which must therefore be the one
    // that At(0) reads.
    Manager()->SetCurrentViewportIndex(0);
    struct Row {
        const char* name;
        TVX_Vector3 expected;
    };
    // The start 1, 2, 3 has three different non-zero values, so zeroing a wrong axis or touching a
    // second one shows up: "ZeroViewport_Y" must give 1, 0, 3.
    const Row rows[] = {{"ZeroViewport_X", {0, 2, 3}}, {"ZeroViewport_Y", {1, 0, 3}}, {"ZeroViewport_Z", {1, 2, 0}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Set again for each row, since the row before left one coordinate at zero.
        LookAt(At(0), 1, 2, 3);
        Call(row.name);
        EXPECT_FLOAT_EQ(At(0)->GetLookAt().x, row.expected.x);
        EXPECT_FLOAT_EQ(At(0)->GetLookAt().y, row.expected.y);
        EXPECT_FLOAT_EQ(At(0)->GetLookAt().z, row.expected.z);
    }
    for (int i = 0; i < 4; ++i) {
        At(i)->Shown = 1;
        LookAt(At(i), 1, 2, 3);
    }
    At(1)->Shown = 0;
    At(2)->NavLock();
    Call("ZeroViewport_Y_All");
    // Viewport 1 is hidden and viewport 2 is locked, so both keep their y of 2; only 0 and 3 are
    // zeroed.
    const float expectedY[] = {0, 2, 2, 0};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(At(i)->GetLookAt().y, expectedY[i]) << "viewport " << i;
    At(2)->NavUnlock();
}

// Every viewport skipped: the navigation still ends once.
TEST_F(NamedViewport, FrameAllEndsNavigationEvenWhenAllAreSkipped)
{
    // One entry for each end of navigation, holding the autoDepth it was called with, so the size
    // counts the ends.
    std::vector<bool> finished;
    TVX_ProjectViewportCalls calls;
    calls.onFinishedNavigating = [&](bool autoDepth) { finished.push_back(autoDepth); };
    TVX_AssignProjectViewportCalls(calls);
    int undoRecords = 0;
    TVX_FrontEnd().SetupNavigationUndo.Install([&](TVX_Viewport*) { ++undoRecords; });
    for (int i = 0; i < 4; ++i) At(i)->Shown = 0;
    Call("FrameViewport_Project_All");
    // A single false means that the end is reported once for the whole command, not once per
    // viewport. No undo record goes with it because no viewport was framed.
    EXPECT_EQ(finished, (std::vector<bool>{false}));
    EXPECT_EQ(undoRecords, 0);
    // The current viewport frames whatever its lock.
    At(0)->Shown = 1;
    Manager()->SetCurrentViewportIndex(0);
    Call("FrameViewport_Object");
    EXPECT_EQ(undoRecords, 1);
    // The list was not cleared, so the end from the "_All" run is still in it and this command
    // added one more.
    EXPECT_EQ(finished.size(), 2u);
    // The callback holds a reference to the local list, so it has to be taken out before the test
    // returns.
    TVX_AssignProjectViewportCalls({});
}

// Three routes are covered: commands that only queue an id, commands that hand a value to a
// front-end hook, and the resets, which call a hook without arguments.
TEST_F(NamedViewport, CommandsThatQueueOrCallTheFrontEnd)
{
    std::vector<std::pair<float, float>> moves;
    std::vector<int> setups;
    std::vector<std::string> calls;
    TVX_FrontEnd().MoveViewport.Install([&](float dx, float dy) { moves.emplace_back(dx, dy); });
    TVX_FrontEnd().ChangeViewportSetup.Install([&](int c) { setups.push_back(c); });
    TVX_FrontEnd().ResetCurrentViewport.Install([&] { calls.push_back("reset current"); });
    TVX_FrontEnd().ResetAllViewports.Install([&] { calls.push_back("reset all"); });
    const std::pair<const char*, int> posts[] = {
        {"SetViewportToFront", 7008}, {"SetViewportToBack", 7009},   {"SetViewportToLeft", 7010},
        {"SetViewportToRight", 7011}, {"SetViewportToTop", 7012},    {"SetViewportToBottom", 7013},
        {"RefreshAllViewports", 7020},
    };
    for (const auto& [name, command] : posts) {
        SCOPED_TRACE(name);
        // Empties the queue so that the exact comparison below sees this command's id alone, and
        // would also catch an extra one.
        ClearCounts();
        Call(name);
        EXPECT_EQ(queued, (std::vector<int>{command}));
    }
    for (const char* name : {"MoveViewport_Up", "MoveViewport_Down", "MoveViewport_Left", "MoveViewport_Right"})
        Call(name);
    // The offsets run against the names: "Up" passes a negative dy and "Left" a positive dx. A
    // quarter is exact in a float, so comparing with plain equality works.
    EXPECT_EQ(moves, (std::vector<std::pair<float, float>>{{0, -0.25f}, {0, 0.25f}, {0.25f, 0}, {-0.25f, 0}}));
    for (const char* name : {"ChangeViewportSetup_OneViewport", "ChangeViewportSetup_TwoViewportsTall",
                             "ChangeViewportSetup_TwoViewportsWide", "ChangeViewportSetup_ThreeViewports",
                             "ChangeViewportSetup_FourViewports", "ChangeViewportSetup_FourViewportsB"})
        Call(name);
    Call("ChangeViewportSetup", 3);
    // The six names give 0 to 5 in order; the last 3 is the id handed to the generic command,
    // passed on unchanged.
    EXPECT_EQ(setups, (std::vector<int>{0, 1, 2, 3, 4, 5, 3}));
    Call("ResetCurrentViewport");
    Call("ResetAllViewports");
    EXPECT_EQ(calls, (std::vector<std::string>{"reset current", "reset all"}));
    // The layout is gated; the views are not.
    TVX_NamedCommandGate().DisableSetEvents();
    Call("ChangeViewportSetup_OneViewport");
    Call("ChangeViewportSetup", 2);
    // Seven is the count from before the gate closed, so neither the named nor the generic layout
    // command reached the hook.
    EXPECT_EQ(setups.size(), 7u);
    ClearCounts();
    Call("SetViewportToTop");
    EXPECT_EQ(queued, (std::vector<int>{7012}));
}

// A shading flag by name toggles and asks the check box to follow (15001);
// a click takes the box's state.
TEST_F(NamedViewport, ShadingFlagsOfTheCurrentViewport)
{
    // The flags belong to the layer of the current viewport, so the index must match the At(1)
    // read below.
    Manager()->SetCurrentViewportIndex(1);
    TVX_Layer* layer = At(1)->GetLayer();
    ASSERT_NE(layer, nullptr);
    const std::pair<const char*, unsigned int> rows[] = {
        {"SetViewportShadingOption_Smooth", 64u},           {"SetViewportShadingOption_Filter", 128u},
        {"SetViewportShadingOption_WireFrameOverlay", 256u}, {"SetViewportShadingOption_VertexOverlay", 512u},
        {"SetViewportShadingOption_UseLighting", 1024u},
    };
    for (const auto& [name, bit] : rows) {
        SCOPED_TRACE(name);
        layer->SetFlag(bit, false);
        // With the bit cleared first, "others" is the rest of the word. Comparing whole words then
        // proves that the command changes its own bit and no neighbour.
        const unsigned int others = layer->flags;
        ClearCounts();
        Call(name);
        EXPECT_EQ(layer->flags, others | bit);
        EXPECT_EQ(queued, (std::vector<int>{15001}));
        EXPECT_EQ(panelRefreshes, 1);
        Call(name);
        EXPECT_EQ(layer->flags, others);
        // Clicking twice with state 1 leaves the bit set both times, where a toggle would have
        // cleared it on the second click.
        Click(name, 1);
        EXPECT_EQ(layer->flags, others | bit);
        Click(name, 1);
        EXPECT_EQ(layer->flags, others | bit);
        // Both come from the two calls by name. A click queues nothing, as the box already shows
        // the new state.
        EXPECT_EQ(Queued(15001), 2);
    }
    // The generic command takes the bit from the id.
    layer->SetFlag(256, false);
    Call("SetViewportShadingOption", 256);
    EXPECT_TRUE(layer->HasFlag(256));
    TVX_NamedCommandGate().DisableSetEvents();
    Call("SetViewportShadingOption_WireFrameOverlay");
    // The bit was set just before, so a toggle that passed the gate would have cleared it.
    EXPECT_TRUE(layer->HasFlag(256));
}

TEST_F(NamedViewport, SpecialDisplayModes)
{
    struct Row {
        const char* name;
        int mode;
        const char* on;  // the message line when turned on
    };
    const Row rows[] = {
        {"SetViewportHotSelection", 1, "> Hot Selection View -  ON"},
        {"SetViewportResolutionVisualizer", 4, "> Resolution Visualizer - ON"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starting from no mode makes the first call turn the mode on and the second turn it off.
        Manager()->SetSpecialDisplayMode(0);
        ClearCounts();
        Call(row.name);
        EXPECT_EQ(Manager()->GetSpecialDisplayMode(), row.mode);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.back(), row.on);
        Call(row.name);
        EXPECT_EQ(Manager()->GetSpecialDisplayMode(), 0);
    }
    // Quick Render frees its data only when it ends.
    int cleans = 0;
    TVX_FrontEnd().QuickRenderClean.Install([&] { ++cleans; });
    Manager()->SetSpecialDisplayMode(0);
    Call("SetViewportQuickRender");
    EXPECT_EQ(Manager()->GetSpecialDisplayMode(), 3);
    EXPECT_EQ(cleans, 0);
    Call("SetViewportQuickRender");
    EXPECT_EQ(Manager()->GetSpecialDisplayMode(), 0);
    EXPECT_EQ(cleans, 1);
    // The brush tile view without a brush image: warned, no mode left on.
    Manager()->SetSpecialDisplayMode(1);
    ClearCounts();
    Call("SetViewportBrushTile");
    EXPECT_EQ(Manager()->GetSpecialDisplayMode(), 0);
    EXPECT_EQ(messages.back(), "! Please specify a brush image before using this feature (Brush Tile View)");
    EXPECT_EQ(Queued(12029), 1);
    EXPECT_EQ(panelRefreshes, 1);
    // All gated.
    TVX_NamedCommandGate().DisableSetEvents();
    for (const char* name : {"SetViewportHotSelection", "SetViewportQuickRender", "SetViewportResolutionVisualizer"}) {
        Call(name);
        // The mode is 0 when the loop starts, so a command that got through would leave its own
        // number here.
        EXPECT_EQ(Manager()->GetSpecialDisplayMode(), 0) << name;
    }
}

TEST_F(NamedViewport, QuickRenderOptionsAreCheckBoxes)
{
    TVX_RenderManager* render = Hub()->RenderManager();
    ASSERT_NE(render, nullptr);
    // Pointers to members let one loop check that each name reaches its own flag.
    const std::pair<const char*, bool TVX_RenderManager::*> rows[] = {
        {"QuickRenderRenderMixColorsChanged", &TVX_RenderManager::RenderMixColors},
        {"QuickRenderRenderColorMapsChanged", &TVX_RenderManager::RenderColorMaps},
        {"QuickRenderRenderBumpMapsChanged", &TVX_RenderManager::RenderBumpMaps},
        {"QuickRenderRenderTransparencyMapsChanged", &TVX_RenderManager::RenderTransparencyMaps},
        {"QuickRenderRenderDisplacementMapsChanged", &TVX_RenderManager::RenderDisplacementMaps},
        {"QuickRenderRenderSpecularMapsChanged", &TVX_RenderManager::RenderSpecularMaps},
        {"QuickRenderRenderAmbientMapsChanged", &TVX_RenderManager::RenderAmbientMaps},
        {"QuickRenderRenderDoubleSidedChanged", &TVX_RenderManager::RenderDoubleSided},
    };
    for (const auto& [name, flag] : rows) {
        SCOPED_TRACE(name);
        // The flag's starting value is read rather than assumed; the calls are checked as one flip
        // and one flip back.
        const bool start = render->*flag;
        ClearCounts();
        Call(name);
        EXPECT_EQ(render->*flag, !start);
        Call(name);
        EXPECT_EQ(render->*flag, start);
        EXPECT_EQ(queued, (std::vector<int>{15001, 15001}));
        Click(name, 0);
        EXPECT_FALSE(render->*flag);
    }
    // The strength and quality handlers take a number besides the event, so they are called
    // directly instead of by name.
    TVX_NamedCommandEvent event;
    TVX_QuickRenderBumpStrengthChanged(event, 40.0f);
    TVX_QuickRenderDisplacementStrengthChanged(event, 70.0f);
    TVX_QuickRenderQualityChanged(event, 25.0f);
    // The handlers take percent and store a fraction: 40 becomes about 0.4.
    EXPECT_FLOAT_EQ(render->GlobalBumpStrength, 40.0f * 0.01f);
    EXPECT_FLOAT_EQ(render->GlobalDisplacementStrength, 70.0f * 0.01f);
    EXPECT_FLOAT_EQ(render->RenderQuality, 25.0f * 0.01f);
}

TEST_F(NamedViewport, DisplayModesChannelsAndOrigin)
{
    Manager()->SetCurrentViewportIndex(2);
    const std::pair<const char*, int> modes[] = {{"SetViewportDisplayMode_LayerColors", 1},
                                                 {"SetViewportDisplayMode_MaterialColors", 2},
                                                 {"SetViewportDisplayMode_SimpleGrey", 4}};
    for (const auto& [name, mode] : modes) {
        SCOPED_TRACE(name);
        ClearCounts();
        Call(name);
        EXPECT_EQ(At(2)->DisplayMode, mode);
        EXPECT_EQ(panelRefreshes, 1);
    }
    ClearCounts();
    // The channel name travels as the integer id of its interned string, and the command turns it
    // back into text.
    Call("SetViewportDisplayTextureChannel", string2int("Bump"));
    EXPECT_EQ(At(2)->MaterialChannelName, "Bump");
    EXPECT_EQ(panelRefreshes, 1);
    Call("SetViewportDisplayTextureChannel", 1 << 30);  // names no interned string
    EXPECT_EQ(At(2)->MaterialChannelName, "Bump");
    // Still 1 from the valid call: an id without a string changes neither the channel nor the
    // panel.
    EXPECT_EQ(panelRefreshes, 1);

    TVX_ProjectHostSettings stored;
    // Reading and writing the host settings both go to the local "stored", so the command's whole
    // read, change and write can be observed.
    TVX_AssignProjectHostSettings([&](TVX_ProjectHostSettings& s) { s = stored; },
                                  [&](const TVX_ProjectHostSettings& s) { stored = s; });
    ClearCounts();
    Call("SetShowOrigin");
    EXPECT_TRUE(stored.NavShowOrigin);
    EXPECT_EQ(queued, (std::vector<int>{15001}));
    // The flag is already on, so this tells setting from toggling: a toggle would switch it off.
    Click("SetShowOrigin", 1);
    EXPECT_TRUE(stored.NavShowOrigin);
    Call("SetShowOrigin");
    EXPECT_FALSE(stored.NavShowOrigin);
    // Both functions refer to "stored", which ends with this test.
    TVX_AssignProjectHostSettings(nullptr, nullptr);
}

// Presets go to the preset manager; using one lays out the maximized panel.
TEST_F(NamedViewport, PresetsAndMaximizing)
{
    std::vector<TVX_ViewportPresetCommand> presets;
    TVX_FrontEnd().RunViewportPresetCommand.Install([&](TVX_ViewportPresetCommand c) {
        presets.push_back(c);
        return true;
    });
    int layouts = 0;
    TVX_FrontEnd().UpdateViewports.Install([&] { ++layouts; });
    Call("CreateViewportPreset");
    Call("DeleteViewportPreset");
    // Creating and deleting a preset leave the layout alone; the count may rise only with
    // "UseViewportPreset".
    EXPECT_EQ(layouts, 0);
    Call("UseViewportPreset");
    EXPECT_EQ(presets, (std::vector<TVX_ViewportPresetCommand>{TVX_ViewportPresetCommand::Create,
                                                                 TVX_ViewportPresetCommand::Delete,
                                                                 TVX_ViewportPresetCommand::Use}));
    EXPECT_EQ(layouts, 1);  // 7036 ran at once
    // One whole refresh for each of the three preset commands, whether or not it laid out the
    // viewports.
    EXPECT_EQ(wholeRefreshes, 3);
    // The command-id handler maximizes the hub's current viewport.
    TVX_Viewport* current = Viewports()->CurrentViewport();
    ASSERT_NE(current, nullptr);
    // Starting from 0 makes the toggle's result a definite 1.
    current->Maximized = 0;
    Call("ToggleMaximizeViewport");
    EXPECT_EQ(layouts, 2);
    EXPECT_EQ(current->Maximized, 1);
    EXPECT_EQ(wholeRefreshes, 4);
}

}  // namespace
