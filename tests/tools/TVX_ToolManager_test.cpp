/*
 * The tests here drive a tool manager through building its tool lists, switching tools, painting
 * state, idle clean-up and focus, then read its public fields for the outcome. All but one take
 * the manager from the shared fixture's Tools(); the factory test builds its own so that its
 * factory is in place first. Side effects show up in two fixture records: commands, which holds
 * the queued ids in order, and messages, which holds the lines shown to the user. Tests that check
 * ids clear commands just before the step under test, so that earlier switches don't count. Tests
 * that make a tool as a local variable switch back to Picker before it goes out of scope, because
 * currentTool would otherwise keep its address.
 */
#include "tools/TVX_ToolManager.h"

#include "core/TKZMLanguage.h"
#include "render/raster/TVX_DepthBuffer.h"
#include "tools/ToolsFixture.h"
#include "tools/TVX_Brush.h"
#include "tools/TVX_Brush_V4.h"
#include "tools/TVX_CommandIds.h"
#include "tools/TVX_ToolKinds.h"
#include "tools/TVX_ToolHooks.h"
#include "tools/TVX_ToolRegistry.h"

namespace {

using ToolManager = ToolsTest;

// The names as menus, hotkeys and presets spell them (misspellings and the
// double space included), list by list, null for a separator.
TEST_F(ToolManager, CreatesTheFortySixToolsAtTheirPositions)
{
    // An entry's index in names is its position in the list, separators included, so the nulls
    // must stay where the separators are.
    struct ListCase {
        TVX_ToolList* list;
        const char* caption;
        std::vector<const char*> names;
    };
    TVX_ToolManager* tools = Tools();
    ASSERT_NE(tools, nullptr);
    const ListCase cases[] = {
        {tools->navigationTools, "Navigate & Transform Tools",
         {"Pan View", "Zoom View", "Rotate View", nullptr, "Move Object", "Rotate Object", "Scale Object"}},
        {tools->selectionTools, "Selection Tools",
         {"Picker", "Box Select", "Lasso Select", "Selection Brush", "Selection Touch-up", "Selection Eraser"}},
        {tools->deformationTools, "Deformation Tools",
         {"Bulge Chisel", "Resurface Chisel", "Countour Chisel", "Touchup Chisel", "Unwarp Chisel",
          "RavazIzize Chisel", nullptr, "Move Hammer", "Rotate Hammer", "Scale Hammer", "Bulge  Dent Hammer",
          "Geometric Hammer", "Touch-up Hammer", "Unwarp Hammer"}},
        {tools->utilityTools, "Utility Tools",
         {"Weld Vertices", "Subdivide Object", "Tileable Texture Maker", "Paint Setup Wizard", "Brush Tile Setup",
          nullptr, "Skinshift"}},
        {tools->paintTools, "Paint Tools",
         {"Paint Brush", "Clone Brush", "Retouch Brush", "Color Adjustment Brush", "Light Adjustment Brush",
          "Touch-up Etc. Brush", "Shape Brush", "Line", "Flood Fill", "Bleed UV Seams Brush", "Paint Eraser", nullptr,
          "Color Picker", "Texture Picker", nullptr, "Projection Brush", "Texture Transfer Brush"}},
        {tools->transformTools, "Transformation Tools", {}},
    };
    int total = 0;
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_STREQ(c.list->GetName(), c.caption);
        // The counts must match before the loop starts, since the loop indexes the list with
        // positions taken from names. The empty transform list has to have a count of 0.
        ASSERT_EQ(c.list->Count(), static_cast<int>(c.names.size()));
        for (size_t i = 0; i < c.names.size(); ++i) {
            SCOPED_TRACE(i);
            TVX_Tool* tool = (*c.list)[static_cast<int>(i)];
            // A separator takes up a position but is no tool, so it skips the name checks and the
            // total.
            if (!c.names[i]) {
                EXPECT_EQ(tool, nullptr);
                continue;
            }
            ASSERT_NE(tool, nullptr);
            ++total;
            EXPECT_STREQ(tool->GetName(), c.names[i]);
            EXPECT_EQ(tool->toolList, c.list);
            EXPECT_EQ(tools->GetToolByName(c.names[i]), tool);
        }
    }
    // The separators leave 6 navigation, 6 selection, 13 deformation, 6 utility and 15 paint
    // tools, and 6 + 6 + 13 + 6 + 15 = 46.
    EXPECT_EQ(total, 46);
    // The name index has as many entries as there are tools, so no two tools share a name, even
    // across lists.
    EXPECT_EQ(tools->toolsByName.size(), 46u);
    EXPECT_STREQ(tools->moveView->GetName(), "Pan View");
    EXPECT_STREQ(tools->zoomView->GetName(), "Zoom View");
    EXPECT_STREQ(tools->rotateView->GetName(), "Rotate View");
    EXPECT_STREQ(tools->tileSetupTool->GetName(), "Brush Tile Setup");
    // Lookup by name is case sensitive, and an unknown name gives null.
    EXPECT_EQ(tools->GetToolByName("picker"), nullptr);
}

// Family bases stand in for the tools of later floors, so type tests hold.
TEST_F(ToolManager, ToolsStandInAsTheirFamilyBase)
{
    TVX_ToolManager* tools = Tools();
    EXPECT_TRUE(TVX_ToolManager::IsPaintBrush(tools->GetToolByName("Paint Brush")));
    EXPECT_TRUE(TVX_ToolManager::IsPaintBrush(tools->GetToolByName("Texture Transfer Brush")));
    EXPECT_FALSE(TVX_ToolManager::IsPaintBrush(tools->GetToolByName("Picker")));
    EXPECT_TRUE(TVX_ToolManager::IsSelectonBrush(tools->GetToolByName("Box Select")));
    EXPECT_TRUE(TVX_ToolManager::IsSelectonBrush(tools->GetToolByName("Selection Eraser")));
    // Null is a valid argument and counts as no selection brush.
    EXPECT_FALSE(TVX_ToolManager::IsSelectonBrush(nullptr));
    EXPECT_NE(dynamic_cast<TVX_Navigator*>(tools->moveView), nullptr);
    EXPECT_NE(dynamic_cast<TVX_Brush_V4*>(tools->GetToolByName("Bulge Chisel")), nullptr);
    EXPECT_NE(dynamic_cast<TVX_Deformer*>(tools->GetToolByName("Move Hammer")), nullptr);
    EXPECT_NE(dynamic_cast<TVX_TileSetupTool*>(tools->tileSetupTool), nullptr);
}

// A factory of a higher floor supplies its own class; the rest stay bases.
TEST_F(ToolManager, InstalledFactoryBuildsItsClasses)
{
    struct Picker : TVX_Tool {
        Picker() { SetName("%s", "Picker"); }
    };
    // The factory is asked by class name, "TVX_Picker", while tools are later looked up by display
    // name, "Picker". Returning null means the factory has no class of its own for that name; Box
    // Select below still gets a tool that way.
    TVX_AssignToolFactory([](const char* className) -> TVX_Tool* {
        return std::string(className) == "TVX_Picker" ? new Picker : nullptr;
    });
    TVX_ToolManager manager;
    // The tools are built during Initialize, so the factory has to be assigned before this call.
    manager.Initialize();
    EXPECT_NE(dynamic_cast<Picker*>(manager.GetToolByName("Picker")), nullptr);
    EXPECT_EQ(manager.currentTool, manager.GetToolByName("Picker"));
    EXPECT_NE(manager.GetToolByName("Box Select"), nullptr);
}

// At the start the previous tool is the picker itself, not null. Going back then has to do nothing
// at all: an ordinary change to the current tool would still queue its refresh commands, and the
// test demands that none are queued.
TEST_F(ToolManager, StartsOnThePickerWithNothingToGoBackTo)
{
    TVX_ToolManager* tools = Tools();
    TVX_Tool* picker = tools->GetToolByName("Picker");
    EXPECT_EQ(tools->currentTool, picker);
    EXPECT_EQ(tools->previousTool, picker);
    ASSERT_EQ(tools->recentTools.Count(), 1);
    EXPECT_EQ(tools->recentTools[0], picker);
    commands.clear();
    tools->SetCurrentToolToPrevious();
    EXPECT_EQ(tools->currentTool, picker);
    EXPECT_TRUE(commands.empty());
}

TEST_F(ToolManager, PreviousToolTogglesAndNavigatorsStayOutOfTheRecentList)
{
    TVX_ToolManager* tools = Tools();
    TVX_Tool* a = tools->GetToolByName("Box Select");
    TVX_Tool* b = tools->GetToolByName("Move Hammer");
    tools->ChangeTool(nullptr, a->toolList, a);
    tools->ChangeTool(nullptr, b->toolList, b);
    // Going back is itself a change of tool, so the tool just left becomes the previous one. With
    // Box Select and then Move Hammer chosen, the first call returns to Box Select and the second
    // to Move Hammer.
    tools->SetCurrentToolToPrevious();
    EXPECT_EQ(tools->currentTool, a);
    EXPECT_EQ(messages.back(), std::string("> Using the previous tool \"Box Select\"."));
    tools->SetCurrentToolToPrevious();
    EXPECT_EQ(tools->currentTool, b);

    // Two navigators in a row are needed to tell the two fields apart. After Pan View alone both
    // would name Move Hammer; after Zoom View, previousTool is Pan View while
    // previousNonNavigatorTool still holds Move Hammer.
    tools->ChangeTool(nullptr, tools->navigationTools, tools->moveView);
    tools->ChangeTool(nullptr, tools->navigationTools, tools->zoomView);
    EXPECT_EQ(tools->previousTool, tools->moveView);
    EXPECT_EQ(tools->previousNonNavigatorTool, b);
    EXPECT_FALSE(tools->recentTools.Contains(tools->moveView));
    EXPECT_FALSE(tools->recentTools.Contains(tools->zoomView));
}

// Seven tools are chosen after the starting Picker, which makes eight candidates for six places,
// so Picker and Box Select drop off the end.
TEST_F(ToolManager, RecentListKeepsSixNewestFirstWithoutRepeats)
{
    TVX_ToolManager* tools = Tools();
    const char* names[] = {"Box Select", "Lasso Select", "Selection Brush", "Move Hammer", "Rotate Hammer",
                           "Paint Brush", "Line"};
    for (const char* name : names) tools->ChangeTool(nullptr, nullptr, tools->GetToolByName(name));
    ASSERT_EQ(tools->recentTools.Count(), 6);
    // Newest first means the names run backwards: place 0 is names[6], "Line", and place 5 is
    // names[1], "Lasso Select".
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(tools->recentTools[i]->GetName(), names[6 - i]);
    // Move Hammer is already in the list at place 3. Choosing it again moves it to the front,
    // pushes Line to place 1 and leaves the count at six.
    tools->ChangeTool(nullptr, nullptr, tools->GetToolByName("Move Hammer"));
    ASSERT_EQ(tools->recentTools.Count(), 6);
    EXPECT_STREQ(tools->recentTools[0]->GetName(), "Move Hammer");
    EXPECT_STREQ(tools->recentTools[1]->GetName(), "Line");
    // Choosing tools fills the recent list but selects no position in it.
    EXPECT_EQ(tools->recentTools.cursorIndex, -1);
}

// Index counting skips separators; the list's current index is the position.
TEST_F(ToolManager, ChangeToolByIndexSkipsSeparators)
{
    TVX_ToolManager* tools = Tools();
    struct Case {
        int index;
        const char* name;  // null: refused
        int position;
    };
    // The separator sits at position 6 of the deformation list, so indexes 0 to 5 equal their
    // positions and later ones are one lower: index 6 is Move Hammer at position 7, and index 12
    // is Unwarp Hammer at 13. With 13 tools, index 13 is the first one past the end. A refused
    // index also resets the list's current position to -1.
    const Case cases[] = {{3, "Touchup Chisel", 3}, {6, "Move Hammer", 7}, {12, "Unwarp Hammer", 13},
                          {13, nullptr, -1},       {-1, nullptr, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        commands.clear();
        bool changed = tools->ChangeTool(nullptr, tools->deformationTools, c.index);
        EXPECT_EQ(changed, c.name != nullptr);
        EXPECT_EQ(tools->deformationTools->cursorIndex, c.position);
        if (!c.name) continue;
        EXPECT_STREQ(tools->currentTool->GetName(), c.name);
        EXPECT_EQ(messages.back(), std::string("> Using the \"") + c.name + "\" tool.");
        // The index form queues 12014 and 12015, not 1008 (the culling
        // manager may add its own 12015 before them when the method changes).
        EXPECT_EQ(Count(1008), 0);
        ASSERT_GE(commands.size(), 2u);
        EXPECT_EQ(std::vector<int>(commands.end() - 2, commands.end()), (std::vector<int>{12014, 12015}));
    }
}

// Both forms of ChangeTool leave Picker current when the target is disabled. The index form also
// returns false, yet it still moves the list's current position to 1, so that position doesn't
// prove which tool is in use.
TEST_F(ToolManager, DisabledToolIsRefused)
{
    TVX_ToolManager* tools = Tools();
    TVX_Tool* box = tools->GetToolByName("Box Select");
    box->SetEnabled(false);
    tools->ChangeTool(nullptr, box->toolList, box);
    EXPECT_STREQ(tools->currentTool->GetName(), "Picker");
    EXPECT_FALSE(tools->ChangeTool(nullptr, tools->selectionTools, 1));
    EXPECT_EQ(tools->selectionTools->cursorIndex, 1);
    EXPECT_STREQ(tools->currentTool->GetName(), "Picker");
}

// The same tool again refreshes without deactivating or activating.
TEST_F(ToolManager, ChangingToTheCurrentToolOnlyRefreshes)
{
    struct Counting : TVX_Tool {
        void OnActivate() override { ++activations; }
        void OnDeactivate() override { ++deactivations; }
        int activations = 0, deactivations = 0;
    };
    TVX_ToolManager* tools = Tools();
    Counting tool;
    tools->ChangeTool(nullptr, nullptr, &tool);
    EXPECT_EQ(tool.activations, 1);
    commands.clear();
    tools->ChangeTool(nullptr, nullptr, &tool);
    EXPECT_EQ(tool.activations, 1);
    EXPECT_EQ(tool.deactivations, 0);
    // The exact ids and their order are checked. The pointer form used here starts with 1008,
    // which the index form does not queue.
    EXPECT_EQ(commands, (std::vector<int>{1008, 12014, 12015}));
    tools->ChangeTool(nullptr, nullptr, tools->GetToolByName("Picker"));
    EXPECT_EQ(tool.deactivations, 1);
}

// Going from Paint Brush to the tile setup tool keeps the flag at 1. It is read again only after
// two more switches, back to the brush and on to Box Select, by which time it must be 0.
TEST_F(ToolManager, SwitchingBetweenPaintTypesClearsNavigating)
{
    TVX_ToolManager* tools = Tools();
    TVX_Tool* brush = tools->GetToolByName("Paint Brush");
    tools->ChangeTool(nullptr, brush->toolList, brush);
    viewports->IsNavigating = 1;
    tools->ChangeTool(nullptr, tools->tileSetupTool->toolList, tools->tileSetupTool);
    EXPECT_EQ(viewports->IsNavigating, 1);
    tools->ChangeTool(nullptr, brush->toolList, brush);
    tools->ChangeTool(nullptr, nullptr, tools->GetToolByName("Box Select"));
    EXPECT_EQ(viewports->IsNavigating, 0);
}

TEST_F(ToolManager, PaintChannelWarningOncePerRun)
{
    TVX_ToolManager* tools = Tools();
    // This flag is global and outlives the manager, so it is cleared before the test, to make the
    // warning possible, and again at the end, so that later tests don't inherit it.
    WarningAboutNotPaintingOnCurrentChannelWasGiven = false;
    tools->PaintChannelCurrent = false;
    tools->PaintChannelColor = true;
    // Only the color channel is being painted. A viewport showing "Color" therefore gives no
    // warning, while one showing "Bump" gives it on the first stroke and not on the second.
    viewports->CurrentViewport()->MaterialChannelName = "Color";
    tools->BeforePaint("Paint");
    tools->AfterPaint();
    EXPECT_TRUE(messages.empty());
    viewports->CurrentViewport()->MaterialChannelName = "Bump";
    tools->BeforePaint("Paint");
    EXPECT_TRUE(tools->IsPainting());
    tools->AfterPaint();
    tools->BeforePaint("Paint");
    tools->AfterPaint();
    ASSERT_EQ(messages.size(), 1u);
    // rfind with position 0 can match only at the very start, so this compares the beginning of
    // the message and leaves the rest open.
    EXPECT_EQ(messages[0].rfind("! The current viewport is set to display \"", 0), 0u) << messages[0];
    EXPECT_FALSE(tools->IsPainting());
    WarningAboutNotPaintingOnCurrentChannelWasGiven = false;
}

// Mirroring needs both the setting and a tool that supports it: with MirrorX on, Picker still
// answers false and Paint Brush true. Y stays false because MirrorY was not switched on. Restoring
// the defaults resets the manager's settings but keeps the current tool.
TEST_F(ToolManager, DefaultsAndMirrorNeedAMirroringTool)
{
    TVX_ToolManager* tools = Tools();
    tools->MirrorX = true;
    tools->AntiAlias = false;
    tools->SetBrushAdjustmentMode(eBrushAdjustment_Size);
    EXPECT_FALSE(tools->CanMirrorX());  // the picker does not mirror
    tools->ChangeTool(nullptr, nullptr, tools->GetToolByName("Paint Brush"));
    EXPECT_TRUE(tools->CanMirrorX());
    EXPECT_FALSE(tools->CanMirrorY());
    tools->UseDefaultSettings();
    EXPECT_FALSE(tools->MirrorX);
    EXPECT_TRUE(tools->AntiAlias);
    EXPECT_TRUE(tools->PaintChannelCurrent);
    EXPECT_EQ(tools->BrushAdjustmentMode(), eBrushAdjustment_None);
    EXPECT_STREQ(tools->currentTool->GetName(), "Paint Brush");
}

// Without a brush image the request ends in one message and the current tool stays as it was.
TEST_F(ToolManager, BrushTileSetupNeedsABrushImage)
{
    TVX_ToolManager* tools = Tools();
    tools->SetToolToBrushTileSetup();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "! Please specify a brush image before using this feature (Brush Tile Setup)");
    EXPECT_STREQ(tools->currentTool->GetName(), "Picker");
}

TEST_F(ToolManager, SwapBrushColorsExceptWhilePainting)
{
    TVX_ToolManager* tools = Tools();
    App->PrimaryBrushColor[0] = 0.25f;
    App->SecondaryBrushColor[0] = 0.75f;
    // The painting flag blocks the swap, so the primary value stays 0.25. Once the flag is off,
    // the same call exchanges 0.25 and 0.75 and reports it.
    tools->SetPaintingFlag(true);
    tools->SwapBrushColors();
    EXPECT_EQ(App->PrimaryBrushColor[0], 0.25f);
    tools->SetPaintingFlag(false);
    tools->SwapBrushColors();
    EXPECT_EQ(App->PrimaryBrushColor[0], 0.75f);
    EXPECT_EQ(App->SecondaryBrushColor[0], 0.25f);
    EXPECT_EQ(messages.back(), "> Swap primary and secondary colors");
}

// The temporary painting memory (the paint depth buffers and the paint
// engine's buffers) goes at the first idle tick more than 20 s after the
// last paint operation at which no paint brush is current, once.
TEST_F(ToolManager, IdleFreesPaintingMemoryTwentySecondsAfterPaintingWithoutAPaintBrush)
{
    int freed = 0;
    TVX_Tools_AssignFreePaintBuffers([&] { ++freed; });
    TVX_ToolManager* tools = Tools();
    // AfterPaint records a paint operation, and the timer is set by hand afterwards, so the chosen
    // age holds whatever AfterPaint does to the timer and the test need not wait.
    const auto paintedSecondsAgo = [&](double seconds) {
        tools->AfterPaint();
        tools->timeSinceLastPaintOperation.SetTime(seconds);
    };
    // The buffer gets a size so that freeing it can be seen: its width goes from 8 to 0.
    App->GetFloatDepthBuffer()->Resize(8, 8);
    // With Paint Brush current, even 60 seconds free nothing. With Picker, 19 seconds are too few
    // and 21 are enough.
    tools->ChangeTool(nullptr, nullptr, tools->GetToolByName("Paint Brush"));
    paintedSecondsAgo(60.0);
    tools->OnIdle();
    EXPECT_EQ(freed, 0);
    tools->ChangeTool(nullptr, nullptr, tools->GetToolByName("Picker"));
    paintedSecondsAgo(19.0);
    tools->OnIdle();
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(App->GetFloatDepthBuffer()->GetWidth(), 8);
    paintedSecondsAgo(21.0);
    tools->OnIdle();
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(App->GetFloatDepthBuffer()->GetWidth(), 0);
    // No painting happened since the last release, so a further idle tick must not free again,
    // although the time is still past the limit.
    tools->OnIdle();
    EXPECT_EQ(freed, 1);
}

// Taking the focus away calls the current tool's OnClearFocus once, and the manager then reports
// no focus.
TEST_F(ToolManager, FocusLossClearsTheToolsFocus)
{
    struct Focused : TVX_Tool {
        void OnClearFocus() override { ++cleared; }
        int cleared = 0;
    };
    TVX_ToolManager* tools = Tools();
    Focused tool;
    tools->ChangeTool(nullptr, nullptr, &tool);
    tools->SetToolFocus(true);
    EXPECT_TRUE(tools->DoesToolHaveFocus());
    tools->SetToolFocus(false);
    EXPECT_EQ(tool.cleared, 1);
    EXPECT_FALSE(tools->DoesToolHaveFocus());
    tools->ChangeTool(nullptr, nullptr, tools->GetToolByName("Picker"));
}

}  // namespace
