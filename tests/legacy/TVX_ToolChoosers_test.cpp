// The legacy tool choosers' callbacks on the real tool lists: choosing a
// navigation tool makes it current, choosing the current one again asks for
// the previous tool, and an owner that is not the widget root is refused.
#include <string>

#include "LegacyFixture.h"
#include "core/KZMErrors.h"
#include "core/KZMEvent.h"
#include "glkit/TGui_Master.h"
#include "legacy/TVX_ToolChoosers.h"
#include "tools/TVX_Tool.h"
#include "tools/TVX_ToolList.h"

namespace {

using ToolChoosers = LegacyAppTest;

TEST_F(ToolChoosers, ChoosingTheCurrentNavigationToolAgainAsksForThePreviousOne)
{
    TVX_ToolList* list = Tools()->navigationTools;
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->Count(), 2);
    TVX_Tool* first = (*list)[0];
    TVX_Tool* second = (*list)[1];
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    Tools()->ChangeTool(nullptr, list, first);
    commands.clear();

    // The entry is the current tool: 1031, the tool stays.
    KZMEvent same(SelectNavigationToolsChangeToPreviousIfSameCB, root->GetID(), 0);
    EXPECT_TRUE(SelectNavigationToolsChangeToPreviousIfSameCB(&same));
    EXPECT_EQ(commands, std::vector<int>{1031});
    EXPECT_EQ(Tools()->currentTool, first);

    // Another entry becomes current (the tool change refreshes as usual),
    // without asking for the previous tool.
    commands.clear();
    KZMEvent other(SelectNavigationToolsChangeToPreviousIfSameCB, root->GetID(), 1);
    EXPECT_TRUE(SelectNavigationToolsChangeToPreviousIfSameCB(&other));
    EXPECT_EQ(Tools()->currentTool, second);
    EXPECT_EQ(Count(1031), 0);

    // A position past the list names no tool: the tool stays.
    KZMEvent past(SelectNavigationToolsChangeToPreviousIfSameCB, root->GetID(), list->Count());
    EXPECT_TRUE(SelectNavigationToolsChangeToPreviousIfSameCB(&past));
    EXPECT_EQ(Count(1031), 0);
    EXPECT_EQ(Tools()->currentTool, second);

    // The sibling callback asks for the tool menu instead (1032).
    commands.clear();
    KZMEvent again(SelectNavigationToolsCB, root->GetID(), 1);
    EXPECT_TRUE(SelectNavigationToolsCB(&again));
    EXPECT_EQ(commands, std::vector<int>{1032});

    // Not sent by the widget root: refused with the callback's error.
    KZMEvent stray(SelectNavigationToolsChangeToPreviousIfSameCB, 0u, 0);
    try {
        SelectNavigationToolsChangeToPreviousIfSameCB(&stray);
        ADD_FAILURE() << "no exception";
    } catch (const KZMException& error) {
        EXPECT_STREQ(error.what(), "This == NULL in callback, Type = TVX_MainWindow");
    }
    EXPECT_EQ(Tools()->currentTool, second);
}

}  // namespace
