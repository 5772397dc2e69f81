/*
 * Checks a table that keeps a list of integers for each row, packed into one block. A build counts
 * the items per row, lays out the storage, adds the items and finalizes; a call out of that order
 * throws KZMException and also raises a message box, which ScriptedOS records. Build drives both
 * passes over a list of polygons, and Row reads a row back out. The tests cover the packed layout,
 * reuse of the blocks after a reset, the refusals and the release of memory by Clean.
 */
#include "core/TKZMLookupTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/KZMErrors.h"
#include "core/memory/KZMMemory.h"
#include "support/ScriptedOS.h"

namespace {

// A row starts with its item count and the items follow, so a row stored as 2, 0, 2 comes back as
// {0, 2}.
std::vector<int> Row(const TKZMLookupTable& table, int row)
{
    const int32_t* entry = table.rows[size_t(row)];
    return std::vector<int>(entry + 1, entry + 1 + entry[0]);
}

// Builds the vertex-to-polygon table of polygons given as vertex lists.
void Build(TKZMLookupTable& table, int vertexCount, const std::vector<std::vector<int>>& polygons)
{
    table.PrepareFirstPass(vertexCount);
    for (const auto& polygon : polygons)
        for (int vertex : polygon) table.CountItem(vertex);
    // The counts fix each row's room here, so the second loop must add no more items to a row than
    // the first loop counted.
    table.PrepareSecondPass();
    for (size_t p = 0; p < polygons.size(); ++p)
        for (int vertex : polygons[p]) table.AddItem(vertex, int(p));
    table.Finalize();
}

TEST(LookupTable, TwoPassBuildGivesEveryRowItsItems)
{
    ScriptedOS scripted;
    TKZMLookupTable table;
    Build(table, 5, {{0, 1, 2}, {1, 2, 3}, {2, 3, 0}});
    EXPECT_TRUE(table.finalized);
    EXPECT_EQ(table.rowCount, 5);
    // Each row costs its items plus one integer for the count, even the empty row 4: 9 items and 5
    // counts make 14.
    EXPECT_EQ(table.totalSize, 2 + 1 + 2 + 1 + 3 + 1 + 2 + 1 + 0 + 1);
    EXPECT_TRUE(table.histogram.empty());
    EXPECT_EQ(table.histogramCapacity, 0);
    EXPECT_EQ(Row(table, 0), (std::vector<int>{0, 2}));
    EXPECT_EQ(Row(table, 1), (std::vector<int>{0, 1}));
    EXPECT_EQ(Row(table, 2), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Row(table, 3), (std::vector<int>{1, 2}));
    EXPECT_EQ(Row(table, 4), (std::vector<int>{}));
    EXPECT_EQ(table.GetRowCount(2), 3);
    EXPECT_EQ(table.GetRowCount(5), 0);
    // Rows lie back to back: count, items, next count ...
    EXPECT_EQ(table.storage, (std::vector<int32_t>{2, 0, 2, 2, 0, 1, 3, 0, 1, 2, 2, 1, 2, 0}));
    EXPECT_TRUE(scripted.boxes.empty());
}

TEST(LookupTable, RebuildingTheSameShapeKeepsTheBlocks)
{
    ScriptedOS scripted;
    TKZMLookupTable table;
    Build(table, 4, {{0, 1, 2}, {1, 2, 3}});
    const int32_t* storage = table.storage.data();
    int32_t* const* rows = table.rows.data();
    table.ResetWithoutDeallocation();
    EXPECT_EQ(table.rowCount, 0);
    EXPECT_EQ(table.totalSize, 0);
    EXPECT_FALSE(table.finalized);
    EXPECT_EQ(table.storageCapacity, 10);

    // Rows 0 to 3 again hold 1, 2, 2 and 1 items, in all 6 items and 4 counts, which fits the kept
    // capacity of 10.
    Build(table, 4, {{3, 2, 1}, {0, 1, 2}});
    EXPECT_EQ(table.storage.data(), storage);
    EXPECT_EQ(table.rows.data(), rows);
    EXPECT_EQ(Row(table, 1), (std::vector<int>{0, 1}));
    EXPECT_EQ(Row(table, 3), (std::vector<int>{0}));
}

TEST(LookupTable, OneItemTooManyRaisesAndLeavesTheRow)
{
    ScriptedOS scripted;
    TKZMLookupTable table;
    table.PrepareFirstPass(3);
    table.CountItem(1);
    table.CountItem(1);
    table.PrepareSecondPass();
    table.AddItem(1, 10);
    table.AddItem(1, 11);
    try {
        table.AddItem(1, 12);
        FAIL() << "no error for the third item";
    } catch (const KZMException& error) {
        EXPECT_STREQ(error.what(), "(Table[i][0] > Histogram[i]) 3, 2, i = 1 of 3, value = 12");
    }
    ASSERT_EQ(scripted.boxes.size(), 1u);
    EXPECT_EQ(scripted.boxes[0].text, "(Table[i][0] > Histogram[i]) 3, 2, i = 1 of 3, value = 12");
    EXPECT_EQ(Row(table, 1), (std::vector<int>{10, 11}));
    // Row 0 takes index 0 and row 1 takes 1 to 3, so a third item in row 1 would have landed on
    // index 4.
    EXPECT_EQ(table.storage[4], 0);  // the next row's count is untouched
    // A row that was never counted takes nothing either.
    EXPECT_THROW(table.AddItem(0, 5), KZMException);
    EXPECT_EQ(Row(table, 0), (std::vector<int>{}));
}

// Rows from damaged mesh data, or calls out of order, must never reach
// memory outside the table.
TEST(LookupTable, RowsOutsideTheTableAndCallsOutOfOrderAreRefused)
{
    ScriptedOS scripted;
    TKZMLookupTable table;
    table.PrepareFirstPass(2);
    EXPECT_THROW(table.CountItem(2), KZMException);
    EXPECT_THROW(table.CountItem(-1), KZMException);
    EXPECT_THROW(table.AddItem(0, 1), KZMException);  // before the second pass
    table.CountItem(0);
    table.PrepareSecondPass();
    EXPECT_THROW(table.CountItem(0), KZMException);  // a late count would spill into the next row
    EXPECT_THROW(table.AddItem(2, 1), KZMException);
    table.AddItem(0, 7);
    table.Finalize();
    EXPECT_THROW(table.AddItem(0, 8), KZMException);
    EXPECT_EQ(Row(table, 0), (std::vector<int>{7}));

    // After a reset the old layout must not be filled by new counts.
    table.ResetWithoutDeallocation();
    table.PrepareFirstPass(2);
    for (int i = 0; i < 5; ++i) table.CountItem(0);
    // The old layout had 3 integers, two counts and one item, while five items are now counted for
    // row 0. Adding has to wait for the next PrepareSecondPass.
    EXPECT_THROW(table.AddItem(0, 1), KZMException);
    // One box for each EXPECT_THROW above.
    EXPECT_EQ(scripted.boxes.size(), 7u);
}

TEST(LookupTable, CleanFreesEverything)
{
    ScriptedOS scripted;
    TKZMLookupTable table;
    Build(table, 3, {{0, 1, 2}});
    table.Clean();
    EXPECT_EQ(table.rowCount, 0);
    EXPECT_EQ(table.totalSize, 0);
    EXPECT_EQ(table.storageCapacity, 0);
    EXPECT_EQ(table.rowCapacity, 0);
    EXPECT_EQ(table.histogramCapacity, 0);
    EXPECT_FALSE(table.finalized);
    // A capacity of 0 shows that the memory was given back, not just that the vector was emptied.
    EXPECT_EQ(table.storage.capacity(), 0u);
    EXPECT_EQ(table.rows.capacity(), 0u);
    EXPECT_EQ(table.GetRowCount(0), 0);
    // An empty table builds fine.
    Build(table, 0, {});
    EXPECT_EQ(table.totalSize, 0);
}

}  // namespace
