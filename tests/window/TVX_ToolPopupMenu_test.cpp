// The viewports' tool menu: its sections, ids and what choosing does.
#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "window/TVX_ToolPopupMenu.h"

namespace {

using Entry = TVX_ToolPopupEntry;

// Checks the tool menu in two stages: the building of its entries and of the map from ids to
// tools, then the choosing of an id. The fixture fills the five category lists and leaves the
// recent one empty, so a test that wants recent tools adds them before building. Choosing shows
// its effect in the current tool of the fake tool manager and, with shift held, in the command
// name recorded here.
class RecordingCommands final : public TVX_HostCommands {
public:
    bool CallCommandByName(const char* name) override
    {
        called.push_back(name);
        return true;
    }
    std::vector<std::string> called;
};

class ToolPopupTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        TVX_AssignHostCommands(&commands);
        for (FakeTool* navigator : {&tools.move, &tools.rotate, &tools.zoom}) navigator->navigator = true;
        // A null in a list stands for a separator: here it falls between Zoom and Scale Object,
        // and in the paint list it ends the sub-menu.
        tools.lists[TVX_ToolListKind::NavigateAndTransform] = {"Navigate & Transform Tools",
                                                                {&tools.move, &tools.rotate, &tools.zoom, nullptr, &scale}};
        tools.lists[TVX_ToolListKind::Selection] = {"Selection Tools", {&picker}};
        tools.lists[TVX_ToolListKind::Paint] = {"Paint Tools", {&brush, nullptr}};
        // A category without tools still gets its sub-menu, opened and closed with nothing
        // between.
        tools.lists[TVX_ToolListKind::Deformation] = {"Deformation Tools", {}};
        tools.lists[TVX_ToolListKind::Utility] = {"Utility Tools", {}};
    }

    FakeTool scale{"Scale Object"}, picker{"Picker"}, brush{"Paint Brush"};
    RecordingCommands commands;
};

// Right after start the recent list is empty: two separators around its heading.
TEST_F(ToolPopupTest, SectionsThenOneSubMenuPerCategory)
{
    const TVX_ToolPopup popup = TVX_BuildToolPopup(tools);
    // Headings share id 1, while separators and sub-menu marks have 0. Items count up from 2
    // without restarting at a section, so Move is 2 under navigation and 5 in its category, and
    // Picker is 9.
    const std::vector<Entry> expected = {
        {Entry::Heading, "- Navigation Tools -", 1},
        {Entry::Item, "Move", 2},
        {Entry::Item, "Rotate", 3},
        {Entry::Item, "Zoom", 4},
        {Entry::Separator, "", 0},
        {Entry::Heading, "- Recent Tools -", 1},
        {Entry::Separator, "", 0},
        {Entry::Separator, "", 0},
        {Entry::Heading, "- Tool Categories -", 1},
        {Entry::Separator, "", 0},
        {Entry::SubMenu, "Navigate & Transform Tools", 0},
        {Entry::Item, "Move", 5},
        {Entry::Item, "Rotate", 6},
        {Entry::Item, "Zoom", 7},
        {Entry::Separator, "", 0},
        {Entry::Item, "Scale Object", 8},
        {Entry::EndSubMenu, "", 0},
        {Entry::SubMenu, "Selection Tools", 0},
        {Entry::Item, "Picker", 9},
        {Entry::EndSubMenu, "", 0},
        {Entry::SubMenu, "Paint Tools", 0},
        {Entry::Item, "Paint Brush", 10},
        {Entry::Separator, "", 0},
        {Entry::EndSubMenu, "", 0},
        {Entry::SubMenu, "Deformation Tools", 0},
        {Entry::EndSubMenu, "", 0},
        {Entry::SubMenu, "Utility Tools", 0},
        {Entry::EndSubMenu, "", 0},
    };
    EXPECT_EQ(popup.entries, expected);
    EXPECT_EQ(popup.tools.count(1), 0u) << "headings pick nothing";
}

// The first recent tool takes the id after the navigators; a tool in three
// places has three ids for one tool.
TEST_F(ToolPopupTest, RecentToolsFollowTheNavigators)
{
    // Set before the build, since the popup takes its entries from the lists as they are then.
    tools.lists[TVX_ToolListKind::Recent] = {"", {&brush, &picker}};
    const TVX_ToolPopup popup = TVX_BuildToolPopup(tools);
    // The three navigators hold ids 2 to 4, so the first recent tool gets 5.
    EXPECT_EQ(popup.tools.at(5), &brush);
    EXPECT_EQ(popup.tools.at(6), &picker);
    int brushIDs = 0;
    for (const auto& [id, tool] : popup.tools) brushIDs += tool == &brush;
    // Once as a recent tool and once under Paint Tools: being recent does not take a tool out of
    // its category.
    EXPECT_EQ(brushIDs, 2);
    int moveIDs = 0;
    for (const auto& [id, tool] : popup.tools) moveIDs += tool == &tools.move;
    EXPECT_EQ(moveIDs, 2) << "the navigation section and its category";
}

TEST_F(ToolPopupTest, ChoosingMakesTheToolCurrentAndShiftOpensItsPanel)
{
    const TVX_ToolPopup& popup = TVX_PrepareToolPopup();
    // The map leads from id to tool, so the id is searched for by its tool. The result is
    // dereferenced without a check, which relies on the selection list holding the picker.
    const int pickerID = std::find_if(popup.tools.begin(), popup.tools.end(), [&](const auto& entry) {
                             return entry.second == &picker;
                         })->first;
    EXPECT_TRUE(TVX_ChooseFromToolPopup(pickerID, false));
    EXPECT_EQ(tools.current, &picker);
    EXPECT_TRUE(commands.called.empty());
    // Id 2 is Move, the first item of the navigation section. Shift adds the panel command to the
    // choice and does not replace it.
    EXPECT_TRUE(TVX_ChooseFromToolPopup(2, true));
    EXPECT_EQ(tools.current, &tools.move);
    EXPECT_EQ(commands.called, std::vector<std::string>{"SetActionPanelMode_CurrentToolShowPanel"});

    // Id 1 has no tool in the map, so the choice is refused and Move stays current.
    EXPECT_FALSE(TVX_ChooseFromToolPopup(1, false)) << "a heading";
    EXPECT_EQ(tools.current, &tools.move);
    // The same id worked above; once the application counts as not started, it is refused and the
    // current tool is left alone.
    application.SetStarted(false);
    EXPECT_FALSE(TVX_ChooseFromToolPopup(pickerID, false));
    EXPECT_EQ(tools.current, &tools.move);
}

}  // namespace
