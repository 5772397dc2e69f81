#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "transfer/TVX_AutoUVMap.h"
#include "transfer/TVX_ChartPacker.h"
#include "transfer/TransferFixtures.h"
#include "support/ScopedPool.h"

namespace {

using ChartPacker = TransferTest;

// Charts made of quads whose texture vertices already lie in each chart's
// own rectangle, as the layout step leaves them.
struct PackFixture {
    TVX_Mesh mesh{nullptr};
    std::vector<std::unique_ptr<TVX_AutoMapNode>> charts;
    std::vector<TVX_AutoMapNode*> list;
    float totalArea = 0.0f;

    // One chart per entry: its quads as (u0, v0, u1, v1) boxes.
    explicit PackFixture(const std::vector<std::vector<std::array<float, 4>>>& spec)
    {
        std::string obj;
        int polygon = 0, corner = 1;
        for (const auto& quads : spec)
            for (const auto& q : quads) {
                const float u[4] = {q[0], q[2], q[2], q[0]}, v[4] = {q[1], q[1], q[3], q[3]};
                for (int k = 0; k < 4; ++k) {
                    obj += "v " + std::to_string(polygon) + " " + std::to_string(k) + " 0\n";
                    obj += "vt " + std::to_string(u[k]) + " " + std::to_string(v[k]) + "\n";
                }
                obj += "f";
                for (int k = 0; k < 4; ++k, ++corner) obj += " " + std::to_string(corner) + "/" + std::to_string(corner);
                obj += "\n";
                ++polygon;
            }
        LoadObjText(mesh, obj);
        polygon = 0;
        for (const auto& quads : spec) {
            auto chart = std::make_unique<TVX_AutoMapNode>();
            for (const auto& q : quads) {
                chart->polygons.Append(polygon++);
                chart->rectangle[2] = std::max(chart->rectangle[2], q[2]);
                chart->rectangle[3] = std::max(chart->rectangle[3], q[3]);
            }
            totalArea += chart->rectangle[2] * chart->rectangle[3];
            list.push_back(chart.get());
            charts.push_back(std::move(chart));
        }
    }
    const float* UV(int polygon, int corner) const
    {
        return mesh.textureVertices.Element(mesh.vGetPolyVT(polygon, corner));
    }
};

// One square chart takes c - 1 cells at column 0, row 0, and runs from the
// margin to (c - 1) / c minus the margin on both axes.
TEST_F(ChartPacker, OneSquareChartFillsTheGridMinusOneCell)
{
    PackFixture f({{{0, 0, 1, 1}}});
    const float m = 3.0f / 1024.0f;
    ASSERT_TRUE(BinPack3(&f.mesh, f.list.data(), 1, f.totalArea, {m, m}, 200));
    EXPECT_TRUE(f.charts[0]->placed);
    EXPECT_EQ(f.charts[0]->maskWidth, 199);
    EXPECT_EQ(f.charts[0]->maskHeight, 199);
    EXPECT_EQ(f.charts[0]->placementColumn, 0);
    EXPECT_EQ(f.charts[0]->placementRow, 0);
    EXPECT_FLOAT_EQ(f.UV(0, 0)[0], m);
    EXPECT_FLOAT_EQ(f.UV(0, 0)[1], m);
    EXPECT_FLOAT_EQ(f.UV(0, 2)[0], 199.0f / 200.0f - m);
    EXPECT_FLOAT_EQ(f.UV(0, 2)[1], 199.0f / 200.0f - m);
}

// Two equal charts without margin on a 200-cell grid: the scales of
// attempts 0 to 4 leave each chart too wide (102 cells at attempt 4); the
// scale of attempt 5, 1.625 x sqrt(2), makes each 88 cells wide, side by side in row 0.
TEST_F(ChartPacker, TwoEqualChartsGoSideBySideAtTheSixthScale)
{
    PackFixture f({{{0, 0, 1, 1}}, {{0, 0, 1, 1}}});
    ASSERT_TRUE(BinPack3(&f.mesh, f.list.data(), 2, f.totalArea, {0, 0}, 200));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.charts[size_t(i)]->maskWidth, 88);
        EXPECT_EQ(f.charts[size_t(i)]->placementRow, 0);
        EXPECT_EQ(f.charts[size_t(i)]->placementColumn, 88 * i);
    }
    EXPECT_FLOAT_EQ(f.UV(1, 0)[0], 88.0f / 200.0f);
    EXPECT_FLOAT_EQ(f.UV(1, 2)[0], 176.0f / 200.0f);
}

// Only occupied cells collide: a small chart sits in the empty corner of an
// L-shaped chart (the L covers cells 0..178 with its arms 90 cells thick).
TEST_F(ChartPacker, SmallChartInterlocksWithTheCornerOfAnL)
{
    PackFixture f({{{0, 0, 1, 1}, {1, 0, 2, 1}, {0, 1, 1, 2}}, {{0, 0, 1, 1}}});
    ASSERT_TRUE(BinPack3(&f.mesh, f.list.data(), 2, f.totalArea, {0, 0}, 200));
    EXPECT_EQ(f.charts[0]->maskWidth, 179);
    EXPECT_EQ(f.charts[1]->maskWidth, 90);
    EXPECT_EQ(f.charts[1]->placementColumn, 90);
    EXPECT_EQ(f.charts[1]->placementRow, 90);
    EXPECT_EQ(CheckUVLayout(f.mesh, 1024).overlaps, 0);
}

// A chart all of whose corners share one u gets u = x / c + margin.
TEST_F(ChartPacker, ChartWithoutWidthSitsOnItsLeftMargin)
{
    PackFixture f({{{0, 0, 0, 1}}});
    const float m = 0.01f;
    ASSERT_TRUE(BinPack3(&f.mesh, f.list.data(), 1, f.totalArea, {m, m}, 200));
    for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(f.UV(0, c)[0], m);
}

// Twelve unit charts do not fit a 4-cell grid at any scale (nine places at
// most); the packer goes on to a finer grid instead of giving up, and no two
// charts meet. Margins that meet in the middle leave no room for any chart:
// then nothing is written.
TEST_F(ChartPacker, ChartsThatDoNotFitMoveToAFinerGridOrLeaveTheLayoutAlone)
{
    std::vector<std::vector<std::array<float, 4>>> spec(12, {{0, 0, 1, 1}});
    PackFixture f(spec);
    ASSERT_TRUE(BinPack3(&f.mesh, f.list.data(), 12, f.totalArea, {0, 0}, 4));
    for (const auto& chart : f.charts) EXPECT_TRUE(chart->placed);
    const UVLayoutReport report = CheckUVLayout(f.mesh, 256);
    EXPECT_EQ(report.charts, 12);
    EXPECT_EQ(report.overlaps, 0);

    PackFixture g({{{0, 0, 1, 1}}, {{0, 0, 1, 1}}});
    EXPECT_FALSE(BinPack3(&g.mesh, g.list.data(), 2, g.totalArea, {0.5f, 0.5f}, 200));
    EXPECT_FLOAT_EQ(g.UV(1, 2)[0], 1.0f);
    EXPECT_FALSE(BinPack3(&g.mesh, g.list.data(), 1, 1.0f, {0.01f, 0.5f}, 200));
    EXPECT_FALSE(BinPack3(&g.mesh, g.list.data(), 0, 0.0f, {0, 0}, 200));
}

// A margin below 0 or that is no number is refused with a warning and
// writes nothing: below 0 the charts would be stretched over each other and
// out of the square, and no number gives coordinates that are no numbers.
TEST_F(ChartPacker, MarginsBelowZeroOrNotANumberAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        TVX_Vector2 margin;
        const char* warning;
    } cases[] = {
        {{-0.6f, 0.01f}, "The charts were not packed: the margin (-0.6, 0.01) must be 0 or more on both axes."},
        {{0.01f, -0.001f}, "The charts were not packed: the margin (0.01, -0.001) must be 0 or more on both axes."},
        {{nan, 0.01f}, "The charts were not packed: the margin (nan, 0.01) must be 0 or more on both axes."},
        {{nan, nan}, "The charts were not packed: the margin (nan, nan) must be 0 or more on both axes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        warnings.clear();
        PackFixture f({{{0, 0, 1, 1}}, {{0, 0, 0.5f, 1}}});
        std::vector<float> before;
        for (int p = 0; p < 2; ++p)
            for (int k = 0; k < 4; ++k) before.insert(before.end(), {f.UV(p, k)[0], f.UV(p, k)[1]});
        EXPECT_FALSE(BinPack3(&f.mesh, f.list.data(), 2, f.totalArea, c.margin, 200));
        std::vector<float> after;
        for (int p = 0; p < 2; ++p)
            for (int k = 0; k < 4; ++k) after.insert(after.end(), {f.UV(p, k)[0], f.UV(p, k)[1]});
        EXPECT_EQ(after, before);
        for (const auto& chart : f.charts) EXPECT_FALSE(chart->placed);
        EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
    }
}

// The attempts at several scales run side by side on the pool; any number
// of slots gives the placements and coordinates of trying the scales one
// after the other: the sixth scale for two equal charts, and for twelve
// charts on a 4-cell grid the move to a finer grid.
TEST_F(ChartPacker, AnyNumberOfSlotsGivesTheSameLayout)
{
    const std::vector<std::vector<std::array<float, 4>>> cases[] = {
        {{{0, 0, 1, 1}}, {{0, 0, 1, 1}}},
        std::vector<std::vector<std::array<float, 4>>>(12, {{0, 0, 1, 1}}),
    };
    const int grids[] = {200, 4};
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        // Per chart: mask size, place, placed; then every corner's u and v.
        std::vector<float> first;
        for (const int slots : {1, 2, 3, 8}) {
            SCOPED_TRACE(slots);
            ScopedPool pool(slots);
            PackFixture f(cases[c]);
            const int count = static_cast<int>(f.list.size());
            ASSERT_TRUE(BinPack3(&f.mesh, f.list.data(), count, f.totalArea, {0, 0}, grids[c]));
            std::vector<float> layout;
            for (const auto& chart : f.charts)
                layout.insert(layout.end(), {float(chart->maskWidth), float(chart->maskHeight), float(chart->placementColumn),
                                             float(chart->placementRow), chart->placed ? 1.0f : 0.0f});
            for (int p = 0; p < count; ++p)
                for (int k = 0; k < 4; ++k) layout.insert(layout.end(), {f.UV(p, k)[0], f.UV(p, k)[1]});
            if (first.empty())
                first = layout;
            else
                EXPECT_EQ(layout, first);
        }
        if (c == 0) {
            EXPECT_EQ(first[0], 88.0f);  // the sixth scale's width
            EXPECT_EQ(first[7], 88.0f);  // the second chart's column
        }
    }
}

}  // namespace
