#include "app/TVX_QuickWeld.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "mesh/TKZMPolyMesh.h"

namespace {

struct PolygonSpec {
    std::vector<int> corners;
    int group = 0;
};

// A mesh of the given base positions and polygons (corners are vertex
// indices; texture vertices follow the vertices), built as a reader builds one.
void Build(TKZMPolyMesh& mesh, const std::vector<float>& xyz, const std::vector<PolygonSpec>& polygons)
{
    const int n = static_cast<int>(xyz.size() / 3);
    mesh.Create(n, n, n, static_cast<int>(polygons.size()));
    for (int i = 0; i < n * 3; ++i) mesh.baseVertices.data[i] = xyz[static_cast<size_t>(i)];
    for (size_t p = 0; p < polygons.size(); ++p) {
        TKZMPolygon& polygon = mesh.GetPolygon(static_cast<int>(p));
        polygon.SetCount(static_cast<int>(polygons[p].corners.size()));
        for (int c = 0; c < polygon.count; ++c)
            polygon.points[c].v = polygon.points[c].vt = polygons[p].corners[static_cast<size_t>(c)];
        polygon.material = 0;
        polygon.group = polygons[p].group;
    }
    mesh.AfterRawBuild();
}

std::vector<int> Targets(const TKZMPolyMesh& mesh)
{
    std::vector<int> targets;
    for (int v = 0; v < mesh.GetVertexCount(); ++v) targets.push_back(mesh.WeldTarget(v));
    return targets;
}

std::vector<int> Corners(const TKZMPolyMesh& mesh, int polygon)
{
    std::vector<int> corners;
    const TKZMPolygon& p = mesh.GetPolygon(polygon);
    for (int c = 0; c < p.count; ++c) corners.push_back(p.points[c].v);
    return corners;
}

// Two unit squares side by side, x 0..1 and 1..2, each with its own four
// vertices: vertices 1 and 4, 2 and 7 lie at the same positions.
const std::vector<float> kTwoSquares = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0,   // square A: 0 1 2 3
                                        1, 0, 0, 2, 0, 0, 2, 1, 0, 1, 1, 0};  // square B: 4 5 6 7

// The shared edge's later vertices (in the order of their distance from the
// box's minimum corner, ties by number) weld to the earlier ones, through
// the weld table: the corners keep their indices.
TEST(QuickWeld, CoincidentVerticesOfTwoPolygonsShareOneInTheWeldTable)
{
    TKZMPolyMesh mesh;
    Build(mesh, kTwoSquares, {{{0, 1, 2, 3}}, {{4, 5, 6, 7}}});
    QuickWeld4(&mesh, 1e-8f, false);
    EXPECT_TRUE(mesh.welded);
    EXPECT_EQ(Targets(mesh), (std::vector<int>{0, 1, 2, 3, 1, 5, 6, 2}));
    EXPECT_EQ(Corners(mesh, 1), (std::vector<int>{4, 5, 6, 7}));
    EXPECT_EQ(mesh.vGetPolyV(1, 0), 1);
    EXPECT_EQ(mesh.vGetPolyV(1, 3), 2);
    // The tables were rebuilt with the welded vertices: vertex 1 now has both squares.
    EXPECT_EQ(mesh.GetVertexPolygonCount(1), 2);
    EXPECT_EQ(mesh.GetVertexPolygonCount(4), 0);
}

TEST(QuickWeld, PermanentWeldRewritesTheCornersAndLeavesTheTableUnwelded)
{
    TKZMPolyMesh mesh;
    Build(mesh, kTwoSquares, {{{0, 1, 2, 3}}, {{4, 5, 6, 7}}});
    QuickWeld4(&mesh, 1e-8f, true);
    EXPECT_FALSE(mesh.welded);
    EXPECT_EQ(Targets(mesh), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(Corners(mesh, 0), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Corners(mesh, 1), (std::vector<int>{1, 5, 6, 2}));
    EXPECT_EQ(mesh.GetVertexPolygonCount(4), 0);  // left in the array without a polygon
}

// Three triangles with a corner at one point all weld to the first vertex
// in sorted order: at equal distance, the lowest number.
TEST(QuickWeld, ThreeAtOnePointWeldToTheFirst)
{
    TKZMPolyMesh mesh;
    Build(mesh,
          {5, 5, 0, 0, 0, 0, 1, 0, 0,   //
           5, 5, 0, 10, 0, 0, 10, 1, 0,  //
           5, 5, 0, 0, 10, 0, 1, 10, 0},
          {{{0, 1, 2}}, {{3, 4, 5}}, {{6, 7, 8}}});
    QuickWeld4(&mesh, 1e-8f, false);
    EXPECT_EQ(mesh.WeldTarget(3), 0);
    EXPECT_EQ(mesh.WeldTarget(6), 0);
}

// A pair inside one polygon is not welded there (it would fold the polygon);
// when every polygon of the later vertex holds the earlier one, it is not
// welded at all.
TEST(QuickWeld, APairInsideOnePolygonStaysApart)
{
    TKZMPolyMesh mesh;
    // Vertices 1 and 2 coincide and both belong to the one quad.
    Build(mesh, {0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0}, {{{0, 1, 2, 3}}});
    QuickWeld4(&mesh, 1e-8f, true);
    EXPECT_EQ(Corners(mesh, 0), (std::vector<int>{0, 1, 2, 3}));
    QuickWeld4(&mesh, 1e-8f, false);
    EXPECT_EQ(mesh.WeldTarget(2), 2);
}

// The tolerance is relative to the largest side of the box: two vertices
// 0.001 apart in a mesh 10 wide weld at 1e-3 (0.01 absolute) and stay
// apart at 1e-5 (0.0001 absolute); a mesh of size 0 welds nothing.
TEST(QuickWeld, ToleranceScalesWithTheMeshAndAPointMeshWeldsNothing)
{
    const std::vector<float> xyz = {0, 0, 0, 10, 0, 0, 10, 1, 0,  //
                                    10.001f, 0, 0, 10, 5, 0, 8, 5, 0};
    for (float tolerance : {1e-3f, 1e-5f}) {
        SCOPED_TRACE(tolerance);
        TKZMPolyMesh mesh;
        Build(mesh, xyz, {{{0, 1, 2}}, {{3, 4, 5}}});
        QuickWeld4(&mesh, tolerance, false);
        EXPECT_EQ(mesh.WeldTarget(3), tolerance > 1e-4f ? 1 : 3);
    }
    TKZMPolyMesh point;
    Build(point, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {{{0, 1, 2}}, {{3, 4, 5}}});
    QuickWeld4(&point, 1.0f, false);
    EXPECT_EQ(Targets(point), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// The options of the import's weld, as a table over the two squares.
TEST(QuickWeld, OptionsOfTheWeldTableWay)
{
    struct Case {
        const char* name;
        int groupB;            // the second square's group (the first is in group 0)
        bool acrossGroupsOnly;
        bool selectedOnly;
        std::vector<int> selected;  // vertices with weight 1
        std::vector<int> targets;
    };
    const std::vector<Case> cases = {
        {"same group, across groups only", 0, true, false, {}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"other group, across groups only", 1, true, false, {}, {0, 1, 2, 3, 1, 5, 6, 2}},
        // Only selected vertices look for partners: the selected vertex 1
        // takes its twin 4, the unselected pair 2 and 7 stays apart.
        {"selected only, vertex 1 selected", 0, false, true, {1}, {0, 1, 2, 3, 1, 5, 6, 7}},
        {"selected only, nothing selected", 0, false, true, {}, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TKZMPolyMesh mesh;
        Build(mesh, kTwoSquares, {{{0, 1, 2, 3}, 0}, {{4, 5, 6, 7}, c.groupB}});
        for (int v = 0; v < mesh.GetVertexCount(); ++v) mesh.resolvedVertexSelection.Element(v)[0] = 0.0f;
        for (int v : c.selected) mesh.resolvedVertexSelection.Element(v)[0] = 1.0f;
        QuickWeld3(&mesh, 1e-8f, false, c.selectedOnly, c.acrossGroupsOnly);
        EXPECT_TRUE(mesh.welded);
        EXPECT_EQ(Targets(mesh), c.targets);
    }
}

// Only vertices on an open edge look for partners: the centre of a fan of
// four closed triangles (not on an open edge) does not weld to the extra
// triangle's corner at the same place, while the rim vertices do.
TEST(QuickWeld, OpenEdgesOnly)
{
    TKZMPolyMesh mesh;
    // A closed fan around vertex 0 (rim 1..4), then a triangle 5 6 7 with 5 at
    // the centre and 6 on rim vertex 1.
    Build(mesh,
          {0, 0, 0, 1, 0, 0, 0, 1, 0, -1, 0, 0, 0, -1, 0,  //
           0, 0, 0, 1, 0, 0, 0.5f, -0.5f, 1},
          {{{0, 1, 2}}, {{0, 2, 3}}, {{0, 3, 4}}, {{0, 4, 1}}, {{5, 6, 7}}});
    ASSERT_FALSE(mesh.VertexFlags(0) & TKZMVertex_OpenEdge);
    ASSERT_TRUE(mesh.VertexFlags(1) & TKZMVertex_OpenEdge);
    QuickWeld3(&mesh, 1e-8f, true, false, false);
    EXPECT_EQ(mesh.WeldTarget(5), 5);
    EXPECT_EQ(mesh.WeldTarget(6), 1);
}

TEST(QuickWeld, VertexGroupMapTakesTheLastPolygonsGroup)
{
    TKZMPolyMesh mesh;
    Build(mesh, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 5, 5, 5}, {{{0, 1, 2}, 3}, {{1, 3, 2}, 7}});
    EXPECT_EQ(GetVertexGroupMap3(&mesh), (std::vector<int32_t>{3, 7, 7, 7, -1}));
}

}  // namespace
