/*
 * Checks an edge record that stores its two vertices in ascending order, and a lookup that files
 * records in rows by the first of two integer keys. The lookup tests fill rows either entry by
 * entry through AddItem or in bulk, where the caller lays out capacities, writes the slots and
 * then sets each row's size. Both routes end in Compact, after which the records lie contiguously
 * in row order. The lookup holds its own iteration position, so a walk has to reset it first.
 */
#include "mesh/TKZMPolygonEdge.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Texture index ta belongs to a and tb to b, whichever vertex turns out lower. Init comes first
// because AssignVertices is not given the flag or the polygon slots, which the tests expect at 0
// and -1.
TKZMPolygonEdge Edge(int a, int b, int ta = -1, int tb = -1)
{
    TKZMPolygonEdge edge;
    edge.Init();
    edge.AssignVertices(a, b, ta, tb);
    return edge;
}

// (lower, higher) of every entry in iteration order.
std::vector<std::pair<int, int>> Walk(TKZMIntegerPairLookup<TKZMPolygonEdge>& lookup)
{
    std::vector<std::pair<int, int>> pairs;
    lookup.ResetIteration();
    TKZMPolygonEdge* edge = nullptr;
    while (lookup.GetNextItemPtr(edge)) pairs.emplace_back(edge->lower, edge->higher);
    EXPECT_EQ(edge, nullptr);
    return pairs;
}

TEST(PolygonEdge, AssignVerticesOrdersTheEndsAndCopiesTheFirstSide)
{
    // Since 7 > 3 the ends swap, and each texture index moves with its vertex: 30 goes with 3, 70
    // with 7.
    const TKZMPolygonEdge edge = Edge(7, 3, 70, 30);
    EXPECT_EQ(edge.lower, 3);
    EXPECT_EQ(edge.higher, 7);
    EXPECT_EQ(edge.firstLowerVT, 30);
    EXPECT_EQ(edge.firstHigherVT, 70);
    EXPECT_EQ(edge.secondLowerVT, 30);
    EXPECT_EQ(edge.secondHigherVT, 70);
    EXPECT_EQ(edge.flag, 0);
    EXPECT_EQ(edge.polygons[0], -1);
}

TEST(PolygonEdge, OppositeTextureVerticesAcrossASeam)
{
    // First side: vertex 3 at texture 30, vertex 7 at 70; second side 31, 71.
    TKZMPolygonEdge edge = Edge(3, 7, 30, 70);
    // AssignVertices gave both sides the same texture indices, so the seam has to be set by hand.
    edge.secondLowerVT = 31;
    edge.secondHigherVT = 71;
    int a = 0, b = 0;
    edge.GetOppositeVTs(a, b, 3, 7, 30, 70);
    EXPECT_EQ(a, 31);
    EXPECT_EQ(b, 71);
    edge.GetOppositeVTs(a, b, 7, 3, 70, 30);  // the same side walked the other way
    EXPECT_EQ(a, 71);
    EXPECT_EQ(b, 31);
    edge.GetOppositeVTs(a, b, 3, 7, 31, 71);  // from the second side
    EXPECT_EQ(a, 30);
    EXPECT_EQ(b, 70);
    edge.GetOppositeVTs(a, b, 7, 3, 71, 31);
    EXPECT_EQ(a, 70);
    EXPECT_EQ(b, 30);
}

TEST(PolygonEdge, OnlyTheFirstFourPolygonsAreRecordedOnce)
{
    TKZMPolygonEdge edge = Edge(1, 2);
    // The second 5 is skipped as a duplicate, and 9 finds all four slots taken.
    for (int polygon : {5, 6, 5, 7, 8, 9}) edge.AddPolygon(polygon);
    const int expected[] = {5, 6, 7, 8};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(edge.polygons[i], expected[i]);
}

TEST(IntegerPairLookup, RowsGrowAndIterateInRowAndInsertionOrder)
{
    TKZMIntegerPairLookup<TKZMPolygonEdge> lookup;
    lookup.Setup(4);
    EXPECT_TRUE(lookup.AddItem(Edge(2, 3), 2, 3, true).first);
    EXPECT_TRUE(lookup.AddItem(Edge(0, 9), 0, 9, true).first);
    EXPECT_TRUE(lookup.AddItem(Edge(2, 5), 2, 5, false).first);
    // With true as the last argument an existing key pair is looked for first, so the texture
    // indices 5, 5 are dropped.
    const auto again = lookup.AddItem(Edge(2, 3, 5, 5), 2, 3, true);
    EXPECT_FALSE(again.first);
    ASSERT_NE(again.second, nullptr);
    EXPECT_EQ(again.second->firstLowerVT, -1) << "the existing entry comes back unchanged";
    for (int i = 0; i < 5; ++i) lookup.AddItem(Edge(2, 3), 2, 3, false);  // duplicates grow row 2 past 4
    EXPECT_EQ(lookup.GetTotalCount(), 8);
    // The row comes from the argument 9, not from the record's own lower vertex 1, which would
    // fit.
    EXPECT_FALSE(lookup.AddItem(Edge(1, 2), 9, 10, false).first) << "a row outside the lookup";

    const std::vector<std::pair<int, int>> expected = {{0, 9}, {2, 3}, {2, 5}, {2, 3}, {2, 3},
                                                       {2, 3}, {2, 3}, {2, 3}};
    EXPECT_EQ(Walk(lookup), expected);
    EXPECT_EQ(lookup.Find(2, 5)->higher, 5);
    // Find does not sort its keys: this searches row 3, which is empty.
    EXPECT_EQ(lookup.Find(3, 2), nullptr);

    // Row 2 was moved behind the others when it grew; packing keeps the order.
    lookup.Compact();
    EXPECT_EQ(Walk(lookup), expected);
    const TKZMPolygonEdge* records = lookup.Records();
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(records[i].higher, expected[i].second) << i;
    // Rows still accept entries after packing; row 1 follows the single entry of row 0, hence
    // position 1.
    lookup.AddItem(Edge(1, 5), 1, 5, false);
    EXPECT_EQ(Walk(lookup).at(1), std::make_pair(1, 5));

    lookup.Clean();
    EXPECT_EQ(lookup.GetRowCount(), 0);
    EXPECT_TRUE(Walk(lookup).empty());
}

TEST(IntegerPairLookup, BulkRowsPackWithoutTheirSpareRoom)
{
    TKZMIntegerPairLookup<TKZMPolygonEdge> lookup;
    lookup.Setup(3);
    const int32_t capacities[] = {3, 0, 2};
    lookup.LayOutRows(capacities);
    lookup.RowRecords(0)[0] = Edge(0, 4);
    lookup.SetRowSize(0, 1);
    lookup.RowRecords(2)[0] = Edge(2, 5);
    lookup.RowRecords(2)[1] = Edge(2, 6);
    lookup.SetRowSize(2, 2);
    lookup.CountEntries();
    lookup.Compact();
    EXPECT_EQ(lookup.GetTotalCount(), 3);
    // Row 0 uses one of its three slots, so packing moves row 2 down to indices 1 and 2.
    EXPECT_EQ(lookup.Records()[1].higher, 5);
    EXPECT_EQ(lookup.Records()[2].higher, 6);
    EXPECT_EQ(lookup.Find(2, 6)->lower, 2);
}

// Records without a key of their own keep the keys beside them.
TEST(IntegerPairLookup, PlainRecordsKeepTheirKeys)
{
    struct Plain {
        int value = 0;
    };
    TKZMIntegerPairLookup<Plain> lookup;
    lookup.Setup(2);
    lookup.AddItem({7}, 1, 5, false);
    lookup.AddItem({8}, 1, 3, false);
    for (int i = 0; i < 3; ++i) lookup.AddItem({9 + i}, 0, 4, false);
    EXPECT_EQ(lookup.Find(1, 3)->value, 8);
    EXPECT_EQ(lookup.Find(1, 4), nullptr);
    EXPECT_FALSE(lookup.AddItem({1}, 1, 5, true).first);
    lookup.Compact();
    EXPECT_EQ(lookup.Find(1, 5)->value, 7);
    // Row 0 was filled last but packs first: 9, 10, 11, then 7 and 8 from row 1.
    EXPECT_EQ(lookup.Records()[0].value, 9);
    EXPECT_EQ(lookup.Records()[3].value, 7);
    const int32_t capacities[] = {1, 1};
    lookup.Setup(2);
    lookup.LayOutRows(capacities);
    // Plain has no field to search by, so a bulk fill must write the second key here as well as
    // the record.
    lookup.RowKeys(1)[0] = 6;
    lookup.RowRecords(1)[0] = {42};
    lookup.SetRowSize(1, 1);
    EXPECT_EQ(lookup.Find(1, 6)->value, 42);
}

}  // namespace
