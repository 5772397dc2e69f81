/*
 * Checks how a tool's panel entries pass values to the variables bound to them, and how the list
 * of entries is built, ordered and searched. A tool gets its entries from the Add functions or
 * from UpdateAllParameters, and the tests then act as the panel would, calling free functions that
 * find an entry by its ID. The fixture's recorded commands show what such a call asked the
 * application to do, so they are cleared or counted around the call under test.
 */
#include "tools/TVX_Parameter.h"

#include "tools/ToolsFixture.h"
#include "tools/TVX_Tool.h"

namespace {

using Parameters = ToolsTest;

// A tool with the direction switches in use and a few entries of its own.
struct DirectionalTool : TVX_Tool {
    bool IsDirectionEverUsed() override { return true; }
    bool DirectionIsEnabled() override { return true; }
    void UpdateParameters() override { AddFloatParameter("Amount", "hint", &amount, 0.0f, 2.0f); }
    // Counts the notification and then passes it on, so that the base class's own handling of a
    // change still runs.
    void OnParameterChange(TVX_Parameter* p) override
    {
        ++changes;
        TVX_Tool::OnParameterChange(p);
    }
    float amount = 1.0f;
    int changes = 0;
};

// The bound variable holds a fraction and the panel shows it a hundred times larger: the range
// 0.001 to 1 displays as 0.1 to 100, and 50 from the panel stores 0.5.
TEST_F(Parameters, PercentEntryShowsAndStoresHundredths)
{
    TVX_Tool tool;
    float value = 0.2f;
    TVX_Parameter* p = tool.AddPercentParameter("Size", nullptr, &value, 0.001f, 1.0f);
    EXPECT_FLOAT_EQ(p->GetFloatMinDisplay(), 0.1f);
    EXPECT_FLOAT_EQ(p->GetFloatMaxDisplay(), 100.0f);
    EXPECT_TRUE(TVX_Parameter_SetFloatFromPanel(p->GetID(), 50.0f));
    EXPECT_FLOAT_EQ(value, 0.5f);
    // Clamped to the range after the scaling.
    TVX_Parameter_SetFloatFromPanel(p->GetID(), 500.0f);
    EXPECT_FLOAT_EQ(value, 1.0f);
    TVX_Parameter_SetFloatFromPanel(p->GetID(), 0.0f);
    // Zero lies below the range, so its lower end is stored instead.
    EXPECT_FLOAT_EQ(value, 0.001f);
}

TEST_F(Parameters, StaleEntryAsksForAPanelRebuild)
{
    TVX_Tool tool;
    float value = 0;
    // The ID is kept instead of the pointer, because it can still be presented after
    // ClearParameters has removed the entry.
    uint32_t id = tool.AddFloatParameter("A", nullptr, &value, 0, 1)->GetID();
    tool.ClearParameters();
    commands.clear();
    EXPECT_FALSE(TVX_Parameter_SetFloatFromPanel(id, 0.5f));
    EXPECT_FALSE(TVX_Parameter_SetBoolFromPanel(id, true, true));
    // Each of the two refused setters adds one 15002; the refused list choice below adds none, so
    // the count stays at 2.
    EXPECT_EQ(Count(15002), 2);
    EXPECT_FALSE(TVX_Parameter_ChooseListItem(id, 0));
    EXPECT_EQ(Count(15002), 2);
}

TEST_F(Parameters, HeaderFooterAndDisabling)
{
    DirectionalTool tool;
    tool.UpdateAllParameters();
    // Direction row, separator, then the tool's own entry.
    ASSERT_EQ(tool.parameters.Count(), 3);
    // The header is the direction row plus its separator, and this count is also the index where a
    // front insertion lands, as the list at the end shows.
    EXPECT_EQ(tool.headerParameterCount, 2);
    TVX_Parameter* row = tool.parameters[0];
    EXPECT_STREQ(row->GetName(), "Direction");
    EXPECT_EQ(row->GetType(), TVX_Parameter_BoolTriplet);
    EXPECT_STREQ(row->children[0]->GetName(), "Horiz");
    EXPECT_STREQ(row->children[1]->GetName(), "Vert");
    EXPECT_STREQ(row->children[2]->GetName(), "Depth");
    EXPECT_EQ(row->children[2]->GetData(), &tool.dirDepth);
    EXPECT_EQ(tool.parameters[1]->GetType(), TVX_Parameter_Separator);
    // Depth on and exclusive: horizontal and vertical show disabled.
    EXPECT_FALSE(tool.ConsiderDisablingParameter(row->children[0]));
    tool.dirDepth = true;
    EXPECT_TRUE(tool.ConsiderDisablingParameter(row->children[0]));
    EXPECT_TRUE(tool.ConsiderDisablingParameter(row->children[1]));
    tool.dirDepth = false;
    // A member of a disabled row shows disabled.
    row->SetDisplayEnabled(false);
    EXPECT_TRUE(tool.ConsiderDisablingParameter(row->children[2]));
    bool gate = false;
    // The entry shows disabled while the bool behind enableSwitch is false. It is a pointer, so
    // the bool must outlive its use by the entry.
    tool.parameters[2]->enableSwitch = &gate;
    EXPECT_TRUE(tool.ConsiderDisablingParameter(tool.parameters[2]));

    // A list after the header goes before the tool's own entries.
    TVX_Parameter* list = tool.AddListParameter("L", nullptr, [](KZMEvent*) { return true; }, true);
    EXPECT_EQ(tool.parameters[2], list);
}

TEST_F(Parameters, NoHeaderForToolsWithoutDirections)
{
    TVX_Tool tool;
    tool.UpdateAllParameters();
    EXPECT_EQ(tool.headerParameterCount, 0);
    EXPECT_TRUE(tool.parameters.IsEmpty());
    TVX_Parameter* list = tool.AddListParameter("L", nullptr, nullptr, true);
    float v = 0;
    tool.AddFloatParameter("F", nullptr, &v, 0, 1);
    // A later front insertion goes ahead of an earlier one, so the order becomes M, L, F.
    TVX_Parameter* front = tool.AddListParameter("M", nullptr, nullptr, true);
    EXPECT_EQ(tool.parameters[0], front);
    EXPECT_EQ(tool.parameters[1], list);
}

TEST_F(Parameters, AxisLocksAndSnapInTheFooter)
{
    struct Deforming : TVX_Tool {
        // The flag has to be set before UpdateAllParameters, which decides then whether the lock
        // row is added.
        Deforming() { flags |= ToolFlag_AxisLocks; }
        bool CanSnapToClosestVertex() override { return true; }
    };
    Deforming tool;
    tool.UpdateAllParameters();
    ASSERT_EQ(tool.parameters.Count(), 3);
    EXPECT_EQ(tool.parameters[0]->GetType(), TVX_Parameter_Separator);
    TVX_Parameter* lock = tool.parameters[1];
    EXPECT_STREQ(lock->GetName(), "Lock");
    // The lock buttons are bound to the tool manager's fields and not to members of the tool,
    // unlike the direction switches.
    EXPECT_EQ(lock->children[0]->GetData(), &Tools()->DeformerLockX);
    EXPECT_EQ(lock->children[2]->GetData(), &Tools()->DeformerLockZ);
    EXPECT_STREQ(tool.parameters[2]->GetName(), "Snap To Closest Vertex");
    EXPECT_EQ(tool.parameters[2]->GetData(), &App->SnapToClosestVertex);
}

TEST_F(Parameters, TripletsAndSearches)
{
    TVX_Tool tool;
    auto cb = [](KZMEvent*) { return true; };
    // B and C come without a callback, so their slots stay null; code walking the children of a
    // row must expect that.
    TVX_Parameter* row = tool.AddButtonParameterTriplet("Row", nullptr, "A", nullptr, cb, 5, "B", nullptr, nullptr, 6,
                                                        "C", nullptr, nullptr, 7);
    EXPECT_NE(row->children[0], nullptr);
    EXPECT_EQ(row->children[1], nullptr);
    EXPECT_EQ(row->children[2], nullptr);
    EXPECT_EQ(row->children[0]->commandId, 5);
    EXPECT_EQ(row->commandId, 0);
    float size = 0;
    TVX_Parameter* f = tool.AddFloatParameter("Brush Size", nullptr, &size, 0, 1);
    EXPECT_EQ(tool.FindParameter("brush size"), f);
    // FindParameter ignores case, while GetParameterFromName needs the exact spelling.
    EXPECT_EQ(tool.GetParameterFromName("brush size"), nullptr);
    EXPECT_EQ(tool.GetParameterFromName("Brush Size"), f);
    EXPECT_EQ(tool.FindParameter(static_cast<const void*>(&size)), f);
    tool.DeleteParameter(&size);
    EXPECT_EQ(tool.FindParameter(static_cast<const void*>(&size)), nullptr);
    tool.DeleteParameter(&size);  // nothing bound: nothing happens
    EXPECT_EQ(tool.parameters.Count(), 1);
}

// A check box from a hotkey flips and rebuilds the interface; from the panel
// it takes the control's state. Direction switches keep one on.
TEST_F(Parameters, CheckBoxProtocol)
{
    DirectionalTool tool;
    tool.UpdateAllParameters();
    TVX_Parameter* horiz = tool.parameters[0]->children[0];
    TVX_Parameter_SetBoolFromPanel(horiz->GetID(), false, true);
    EXPECT_FALSE(tool.dirHoriz);
    EXPECT_EQ(tool.changes, 1);
    TVX_Parameter* vert = tool.parameters[0]->children[1];
    TVX_Parameter_SetBoolFromPanel(vert->GetID(), false, false);  // a hotkey flips it off...
    // Horizontal went off above and depth was never on, so this flip would leave no direction at
    // all.
    EXPECT_TRUE(tool.dirVert);                                    // ...and the last direction comes back
    EXPECT_EQ(Count(15001), 1);
}

TEST_F(Parameters, ButtonQueuesItsCallbackAndListAnswersAtOnce)
{
    TVX_Tool tool;
    // Static, because a lambda without captures can still reach it.
    static int lastIndex = -2;
    auto list = [](KZMEvent* event) {
        if (event->GetCommand() == 3) lastIndex = event->GetIndex();
        return true;
    };
    TVX_Parameter* l = tool.AddListParameter("L", nullptr, list, false);
    EXPECT_TRUE(TVX_Parameter_ChooseListItem(l->GetID(), 4));
    EXPECT_EQ(lastIndex, 4);
    TVX_Parameter* b = tool.AddButtonParameter("B", nullptr, [](KZMEvent*) { return true; }, 4321);
    commands.clear();
    EXPECT_TRUE(TVX_Parameter_PressButton(b->GetID()));
    EXPECT_EQ(commands, std::vector<int>{4321});
}

}  // namespace
