// The layout cursor of the widget builders.
#include <gtest/gtest.h>

#include "window/TVX_WidgetBuilders.h"

namespace {

using TVX::GUI::WidgetCursor;

TEST(WidgetCursor, RowsAdvanceByTheTallestControlAndUndoOnce)
{
    WidgetCursor cursor;
    cursor.SetHome(10, 10);
    cursor.SetBuffer(0, 4);
    cursor.SetDefaultRowHeight(20);
    cursor.GoHome();
    int a = 0, b = 0;
    cursor.Using(&a, 140, 20);
    cursor.Using(&a, 140, 20);  // the same control twice advances once
    EXPECT_EQ(cursor.X(), 150);
    cursor.Using(&b, 100, 26);  // a taller control raises the row
    EXPECT_EQ(cursor.X(), 250);
    EXPECT_EQ(cursor.RowHeight(), 26);
    cursor.IncHeight();
    EXPECT_EQ(cursor.X(), 10);
    EXPECT_EQ(cursor.Y(), 10 + 26 + 4);
    EXPECT_EQ(cursor.RowHeight(), 20);
    cursor.UndoIncHeight();
    EXPECT_EQ(cursor.X(), 250);
    EXPECT_EQ(cursor.Y(), 10);
    EXPECT_EQ(cursor.RowHeight(), 26);

    cursor.LockIncHeight(true);
    cursor.IncHeight();
    EXPECT_EQ(cursor.Y(), 10);
    cursor.IncHeight(true);  // forced
    EXPECT_EQ(cursor.Y(), 40);
    cursor.UndoIncHeight();  // locked: nothing
    EXPECT_EQ(cursor.Y(), 40);
    cursor.IncHeight(7, true);
    EXPECT_EQ(cursor.Y(), 40 + 7 + 4);
}

}  // namespace
