// The interface refresh, system, brush-library and front-end commands: what
// each asks of the front end, recorded through the command hooks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/TVX_Application.h"
#include "commands/CommandTestScene.h"
#include "commands/TVX_CommandHooks.h"
#include "io/TVX_IOManager.h"

namespace {

// Installs recorders as front-end hooks; they append a line to calls, so a test can check which
// hooks ran, with which argument and in what order. Running a command does not empty the list, so
// a test that wants the calls of one step clears it first.
class InterfaceCommands : public CommandTest {
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        TVX_CommandHooks& hooks = TVX_FrontEnd();
        // The enum is recorded as its number, as it has no text form of its own.
        hooks.Update.Install([this](TVX_LegacyPart part) { calls.push_back("update " + std::to_string(static_cast<int>(part))); });
        hooks.Flash.Install([this](TVX_FlashTarget target) { calls.push_back("flash " + std::to_string(static_cast<int>(target))); });
        hooks.UpdateWholeInterface.Install([this] { calls.push_back("whole"); });
        hooks.UpdateActionPanel.Install([this] { calls.push_back("action"); });
        hooks.PostMainWindowRedisplay.Install([this] { calls.push_back("main redraw"); });
        hooks.ShowMenuFrame.Install([this] { calls.push_back("show frame"); });
        hooks.SetSecondaryMenu.Install([this](int menu) { calls.push_back("menu " + std::to_string(menu)); });
        hooks.SetActionPanelMode.Install([this](int mode) { calls.push_back("panel " + std::to_string(mode)); });
    }
    std::vector<std::string> calls;
};

// Part and Flash must spell their text exactly as the Update and Flash recorders in SetUp do, or
// the comparisons in the table fail.
std::string Part(TVX_LegacyPart part) { return "update " + std::to_string(static_cast<int>(part)); }
std::string Flash(TVX_FlashTarget target) { return "flash " + std::to_string(static_cast<int>(target)); }

// Each refresh id rebuilds what it names, in its order (the front end's
// update before the OpenGL nodes), and every one asks for a redraw.
TEST_F(InterfaceCommands, RefreshIdsAsATable)
{
    struct Case {
        int command;
        std::vector<std::string> calls;
        bool result;
    };
    // An empty list with false marks an id that reaches none of the recorded hooks. Order counts
    // within a row: 12022 has to update the whole interface first, then the object manager, then
    // the brush texture nodes.
    const Case cases[] = {
        {12000, {}, false},
        {12001, {Flash(TVX_FlashTarget::MessageNode), Flash(TVX_FlashTarget::MessageBox)}, true},
        {12006, {Part(TVX_LegacyPart::MorphMenu)}, true},
        {12013, {Part(TVX_LegacyPart::ViewportMenu)}, true},
        {12015, {Part(TVX_LegacyPart::ToolNode), "action"}, true},
        {12016, {"whole"}, true},
        {12017, {Part(TVX_LegacyPart::ObjectManagerNode), Part(TVX_LegacyPart::MapsNode), Part(TVX_LegacyPart::MaterialEditors)}, true},
        {12022, {"whole", Part(TVX_LegacyPart::ObjectManagerNode), Part(TVX_LegacyPart::BrushTextureNodes)}, true},
        {12026, {}, false},  // no viewport panel
        {12028, {Flash(TVX_FlashTarget::PrimaryColor), "main redraw"}, true},
        {12029, {Flash(TVX_FlashTarget::BrushTileButton), "main redraw"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        calls.clear();
        // The redraw is checked for the rows that answer false as well. At least one more is
        // required, so a command may ask more than once.
        const int before = redraws;
        EXPECT_EQ(Run(c.command), c.result);
        EXPECT_EQ(calls, c.calls);
        EXPECT_GE(redraws, before + 1);
    }
    // Posted twice in one drain, the whole interface is updated twice.
    calls.clear();
    // Pushed onto the queue rather than run directly, to show that draining it does not merge
    // equal ids.
    KZMEvents_PushEvent(12016);
    KZMEvents_PushEvent(12016);
    TVX_ProcessEvents();
    EXPECT_EQ(calls, (std::vector<std::string>{"whole", "whole"}));
}

TEST_F(InterfaceCommands, ToolTypeTabs)
{
    // Only the first element spells out std::pair; the other braces take their type from it.
    for (auto [command, tab] : {std::pair{12003, 3}, {12004, 1}, {12005, 2}}) {
        SCOPED_TRACE(command);
        Clear();
        EXPECT_TRUE(Run(command));
        EXPECT_EQ(App->GetToolTypeTab(), tab);
    }
    KZMEvent event(12002);
    // The loop ends on tab 2, so asking for tab 1 here is a real change.
    event.intParams[0] = 1;
    Run(event);
    EXPECT_EQ(App->GetToolTypeTab(), 1);
}

TEST_F(InterfaceCommands, FrontEndAndSystemResults)
{
    EXPECT_TRUE(Run(15000));
    EXPECT_FALSE(Run(14000));
    EXPECT_FALSE(Run(14001));
    EXPECT_FALSE(Run(3000));
    EXPECT_FALSE(Run(15006));  // no name
    // The dropped path travels in string parameter 0, and the IO manager must then hold it as the
    // file being imported.
    KZMEvent drop(15005);
    drop.AssignStringParameter("/tmp/figure.obj", 0);
    EXPECT_TRUE(Run(drop));
    EXPECT_EQ(Hub()->IOManager()->GetFileBeingImported(), "/tmp/figure.obj");
    // The list has not been cleared since SetUp, so these three entries are everything the
    // commands above asked of the recorded hooks.
    EXPECT_EQ(calls, (std::vector<std::string>{"menu 1001", "panel 11", "show frame"}));
    EXPECT_TRUE(Run(3002));
    // Asserted rather than expected, because the next lines index the list.
    ASSERT_EQ(scripted.launched.size(), 1u);
    EXPECT_EQ(messages.back(), "> Launching the 'Help' page at " + scripted.launched[0]);
    EXPECT_NE(scripted.launched[0].find("/help.htm"), std::string::npos);
}

// The pop-up stays inside the window: flush right, ten pixels above the
// bottom, never above or left of the origin.
TEST_F(InterfaceCommands, LibraryPopUpPlacement)
{
    TVX_FrontEnd().MainWindowSize.Install([](int& width, int& height) {
        width = 1000;
        height = 800;
    });
    TVX_FrontEnd().BrushLibrarySize.Install([](bool, int& width, int& height) {
        width = 300;
        height = 200;
    });
    // The event's x and y count from this widget's corner, so 50 and 40 are added to them. Widgets
    // other than 9 are reported as unknown, which the rows with widget 0 rely on.
    TVX_FrontEnd().WidgetPosition.Install([](uint32_t widget, int& x, int& y) {
        x = 50;
        y = 40;
        return widget == 9;
    });
    std::vector<std::string> shown;
    TVX_FrontEnd().ShowBrushLibrary.Install([&](bool shapes, int x, int y) {
        shown.push_back(std::string(shapes ? "shapes " : "images ") + std::to_string(x) + "," + std::to_string(y));
    });
    struct Case {
        int command;
        int x, y;
        uint32_t widget;
        const char* expected;  // null: nothing shown
    };
    // First row: 900 + 50 = 950 is cut to 1000 - 300 = 700, and 700 + 40 = 740 to 800 - 200 - 10 =
    // 590. In the second, -450 and -460 are raised to 0. With an unknown widget the shapes library
    // takes the coordinates as sent, while the images library is not shown.
    const Case cases[] = {
        {14003, 900, 700, 9, "shapes 700,590"}, {14003, -500, -500, 9, "shapes 0,0"}, {14003, 10, 10, 0, "shapes 10,10"},
        {14004, 100, 100, 9, "images 150,140"}, {14004, 100, 100, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        shown.clear();
        KZMEvent event(c.command);
        event.x = c.x;
        event.y = c.y;
        event.dispatcherID = c.widget;
        // The answer is true even in the row where nothing is shown.
        EXPECT_TRUE(Run(event));
        if (c.expected)
            EXPECT_EQ(shown, (std::vector<std::string>{c.expected}));
        else
            EXPECT_TRUE(shown.empty());
    }
}

TEST_F(InterfaceCommands, BrushColours)
{
    App->PrimaryBrushColor[0] = 0.25f;
    App->SecondaryBrushColor[0] = 0.75f;
    // While this flag is set the swap is skipped without a message, though the command still
    // answers true.
    Tools()->SetPaintingFlag(true);
    EXPECT_TRUE(Run(14009));
    EXPECT_FLOAT_EQ(App->PrimaryBrushColor[0], 0.25f);
    EXPECT_TRUE(messages.empty());
    Tools()->SetPaintingFlag(false);
    EXPECT_TRUE(Run(14009));
    EXPECT_FLOAT_EQ(App->PrimaryBrushColor[0], 0.75f);
    EXPECT_FLOAT_EQ(App->SecondaryBrushColor[0], 0.25f);
    EXPECT_EQ(messages.back(), "> Swap primary and secondary colors");
    EXPECT_TRUE(Run(14010));
    // The swap left 0.75 here, so 0 shows that 14010 wrote the primary colour. One component of
    // each colour is sampled.
    EXPECT_FLOAT_EQ(App->PrimaryBrushColor[0], 0.0f);
    EXPECT_FLOAT_EQ(App->SecondaryBrushColor[2], 1.0f);
    EXPECT_FALSE(Run(14011));  // the widget is gone
}

TEST_F(InterfaceCommands, SkinshiftAsksOnlyWhenTheSceneHoldsSomething)
{
    // Ends at 2: once for the empty scene, which opens the wizard without a question, and once for
    // the Yes.
    int opened = 0;
    TVX_FrontEnd().OpenSkinshiftWizard.Install([&] { ++opened; });
    EXPECT_TRUE(Run(15011));
    EXPECT_TRUE(scripted.boxes.empty());
    AddGridObject("Grid");
    // The answer has to be queued before the run that raises the box. A No makes the command
    // answer false and leaves the wizard closed.
    scripted.QueueAnswer(TOSAnswer::No);
    EXPECT_FALSE(Run(15011));
    EXPECT_EQ(scripted.boxes.size(), 1u);
    scripted.QueueAnswer(TOSAnswer::Yes);
    EXPECT_TRUE(Run(15011));
    EXPECT_EQ(opened, 2);
}

}  // namespace
