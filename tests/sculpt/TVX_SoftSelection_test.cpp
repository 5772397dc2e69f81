#include "sculpt/TVX_SoftSelection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "scene/SceneFixtures.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_SceneHooks.h"
#include "scene/TVX_Selection.h"
#include "sculpt/TVX_SculptingServices.h"

namespace {

// A 4 x 4 grid of quads: vertex (i, j) is j * 5 + i, the centre vertex 12;
// quad (i, j) is j * 4 + i. The mesh's soften step reaches the functions
// through the services the program installs at start-up.
struct Softening : SceneTest {
    void SetUp() override
    {
        SceneTest::SetUp();
        TVX_InstallSculptingServices();
        BuildMesh(mesh, GridSpec(4, 4));
    }
    float& W(int i, int j) { return mesh.resolvedVertexSelection.data[j * 5 + i]; }
    std::vector<float> Weights() const
    {
        return std::vector<float>(mesh.resolvedVertexSelection.data, mesh.resolvedVertexSelection.data + 25);
    }
    // The Chebyshev ring of vertex v around the centre.
    static int Ring(int v) { return std::max(std::abs(v % 5 - 2), std::abs(v / 5 - 2)); }

    TVX_Mesh mesh{nullptr};
};

// The centre vertex of weight 1 averages with its four quads: 16 points, the
// centre counted once per quad, so 4 / 16; a neighbour along an edge sees
// the centre in 2 of its 16 points, a diagonal neighbour in 1.
TEST_F(Softening, OneStepAveragesEveryPointOfEveryPolygonAround)
{
    W(2, 2) = 1.0f;
    mesh.SoftenSelection(false, 0);
    EXPECT_FLOAT_EQ(W(2, 2), 0.25f);
    EXPECT_FLOAT_EQ(W(1, 2), 2.0f / 16.0f);
    EXPECT_FLOAT_EQ(W(1, 1), 1.0f / 16.0f);
    EXPECT_EQ(W(0, 0), 0.0f);

    std::fill_n(mesh.resolvedVertexSelection.data, 25, 0.0f);
    W(2, 2) = 1.0f;
    mesh.SoftenSelection(true, 0);
    EXPECT_FLOAT_EQ(*std::max_element(mesh.resolvedVertexSelection.data, mesh.resolvedVertexSelection.data + 25), 1.0f);
}

// A polygon's neighbourhood is every polygon around each of its corners,
// weighted by the corners it shares: quad 5 alone at weight 1 gives itself
// 4 / 16, a quad across an edge 2 / 16, one across a corner 1 / 16, and the
// corner quad 0 (9 polygons around its corners) 1 / 9.
TEST_F(Softening, PolygonsAverageThePolygonsAroundTheirCorners)
{
    mesh.SetPSelect(5, 1.0f);
    const struct {
        int polygon;
        float expected;
    } rows[] = {{5, 4.0f / 16.0f}, {6, 2.0f / 16.0f}, {10, 1.0f / 16.0f}, {0, 1.0f / 9.0f}, {15, 0.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.polygon);
        EXPECT_FLOAT_EQ(SoftenPolygonSelect(&mesh, row.polygon, 1.0f, 0), row.expected);
    }
    // Half the way with amount 0.5; mode 1 keeps quad 5's own weight.
    EXPECT_FLOAT_EQ(SoftenPolygonSelect(&mesh, 5, 0.5f, 0), 0.5f + 0.5f * 4.0f / 16.0f);
    EXPECT_EQ(SoftenPolygonSelect(&mesh, 5, 1.0f, 1), 1.0f);
    EXPECT_EQ(SoftenPolygonSelect(&mesh, 6, 1.0f, 2), 0.0f);
    mesh.polygonFlags[5] |= TKZMPolygon_Hidden;
    EXPECT_EQ(SoftenPolygonSelect(&mesh, 6, 1.0f, 0), 0.0f);  // a hidden neighbour does not count
}

// At a selected square's edge: a vertex just outside rises in modes 0 and 1
// and stays in mode 2; one just inside falls in modes 0 and 2 and stays in
// mode 1. Amount 0 keeps the weight; locked neighbours do not pull.
TEST_F(Softening, ModesAtTheEdgeOfASelectedSquare)
{
    for (int v = 0; v < 25; ++v) mesh.resolvedVertexSelection.data[v] = Ring(v) <= 1 ? 1.0f : 0.0f;
    const int outside = 2 * 5 + 0, inside = 2 * 5 + 1;
    EXPECT_GT(SoftenVertexSelect(&mesh, outside, 1.0f, 0), 0.0f);
    EXPECT_GT(SoftenVertexSelect(&mesh, outside, 1.0f, 1), 0.0f);
    EXPECT_EQ(SoftenVertexSelect(&mesh, outside, 1.0f, 2), 0.0f);
    EXPECT_LT(SoftenVertexSelect(&mesh, inside, 1.0f, 0), 1.0f);
    EXPECT_EQ(SoftenVertexSelect(&mesh, inside, 1.0f, 1), 1.0f);
    EXPECT_LT(SoftenVertexSelect(&mesh, inside, 1.0f, 2), 1.0f);
    EXPECT_EQ(SoftenVertexSelect(&mesh, outside, 0.0f, 0), 0.0f);

    // A vertex whose only other neighbours are locked averages with itself.
    TVX_Mesh corner(nullptr);
    BuildMesh(corner, GridSpec(1, 1));
    corner.resolvedVertexSelection.data[0] = 0.4f;
    for (int v = 1; v < 4; ++v) corner.vertexInfo[static_cast<size_t>(v)].flags |= TKZMVertex_Locked;
    EXPECT_FLOAT_EQ(SoftenVertexSelect(&corner, 0, 1.0f, 0), 0.4f);
}

// A vertex with no countable neighbour keeps its weight in every mode, and
// so does a stored set's: one whose corners are all locked (itself too), and
// one without polygons.
TEST_F(Softening, AVertexWithNothingToAverageKeepsItsWeight)
{
    MeshSpec spec = GridSpec(1, 1);
    spec.positions.insert(spec.positions.end(), {5.0f, 5.0f, 0.0f});  // vertex 4 belongs to no polygon
    TVX_Mesh corner(nullptr);
    BuildMesh(corner, spec);
    for (int v = 0; v < 4; ++v) corner.vertexInfo[static_cast<size_t>(v)].flags |= TKZMVertex_Locked;
    corner.resolvedVertexSelection.data[0] = 0.4f;
    corner.resolvedVertexSelection.data[4] = 0.6f;
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(SoftenVertexSelect(&corner, 0, 1.0f, mode), 0.4f);
        EXPECT_EQ(SoftenVertexSelect(&corner, 4, 1.0f, mode), 0.6f);
    }
    TVX_Selection set(5, corner.GetID());
    set.SetVSelect(4, 0.6f);
    SoftenVertexSelect(&corner, &set, 4, 0, 1.0f);
    EXPECT_EQ(set.GetVSelect(4), 0.6f);
}

TEST_F(Softening, StepModesAndHiddenOrLockedElements)
{
    for (int v = 0; v < 25; ++v) mesh.resolvedVertexSelection.data[v] = Ring(v) == 0 ? 1.0f : (Ring(v) == 1 ? 0.5f : 0.0f);
    const std::vector<float> start = Weights();
    mesh.SoftenSelection(false, 1);
    for (int v = 0; v < 25; ++v) EXPECT_GE(mesh.resolvedVertexSelection.data[v], start[v]) << v;
    std::copy(start.begin(), start.end(), mesh.resolvedVertexSelection.data);
    mesh.SoftenSelection(false, 2);
    for (int v = 0; v < 25; ++v) EXPECT_LE(mesh.resolvedVertexSelection.data[v], start[v]) << v;

    mesh.vertexInfo[0].flags |= TKZMVertex_Hidden;
    mesh.polygonFlags[15] |= TKZMPolygon_Locked;
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        std::fill_n(mesh.resolvedVertexSelection.data, 25, 0.7f);
        for (int p = 0; p < mesh.GetPolygonCount(); ++p) mesh.SetPSelect(p, 0.7f);
        mesh.SoftenSelection(false, mode);
        EXPECT_EQ(W(0, 0), 0.0f);
        EXPECT_EQ(mesh.GetResolvedPSelect(15), 0.0f);
        EXPECT_FLOAT_EQ(W(2, 2), 0.7f);  // a uniform neighbourhood keeps its weight
        EXPECT_FLOAT_EQ(mesh.GetResolvedPSelect(5), 0.7f);
    }
}

// A stored set: mode 0 softens the set itself, vertex by vertex in index
// order, each reading the set as the vertices before it left it, then
// rescaled to its old largest weight; modes 1 and 2 leave the set and write
// the mesh's live weights. The reference walks the grid's quads directly.
TEST_F(Softening, StoredSets)
{
    std::vector<double> expected(25, 0.0);
    expected[12] = 1.0;
    double newMax = 0.0;
    for (int v = 0; v < 25; ++v) {
        double sum = 0.0;
        int n = 0;
        for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
            bool has = false;
            for (int c = 0; c < 4; ++c) has = has || mesh.vGetPolyV(p, c) == v;
            if (!has) continue;
            for (int c = 0; c < 4; ++c, ++n) sum += expected[static_cast<size_t>(mesh.vGetPolyV(p, c))];
        }
        expected[static_cast<size_t>(v)] = sum / n;
        newMax = std::max(newMax, expected[static_cast<size_t>(v)]);
    }
    TVX_Selection set(25, mesh.GetID());
    set.SetVSelect(12, 1.0f);
    mesh.SoftenSelection(&set, true, 0);
    for (int v = 0; v < 25; ++v) EXPECT_NEAR(set.GetVSelect(v), expected[static_cast<size_t>(v)] / newMax, 1e-6) << v;

    TVX_Selection other(25, mesh.GetID());
    other.SetVSelect(12, 1.0f);
    SoftenVertexSelect(&mesh, &other, 13, 1, 1.0f);
    EXPECT_EQ(other.GetVSelect(13), 0.0f);
    EXPECT_FLOAT_EQ(W(3, 2), 2.0f / 16.0f);
    SoftenVertexSelect(&mesh, &other, 12, 2, 1.0f);
    EXPECT_EQ(other.GetVSelect(12), 1.0f);
    EXPECT_FLOAT_EQ(W(2, 2), 0.25f);
}

// Welded copies stand for their targets: a copy's corners count as the
// target's weight, whatever weight the copy holds itself.
TEST_F(Softening, WeldedCornersReadTheirTargets)
{
    // Two quads side by side that do not share their middle vertices until
    // welded: 1 -> 4 and 5 -> 6.
    MeshSpec spec;
    spec.positions = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 2, 1, 0, 1, 1, 0, 2, 0, 0};
    spec.polygons = {{0, 1, 2, 3}, {4, 7, 5, 6}};
    TVX_Mesh pair(nullptr);
    BuildMesh(pair, spec);
    pair.resolvedVertexSelection.data[7] = 1.0f;
    EXPECT_EQ(SoftenVertexSelect(&pair, 0, 1.0f, 0), 0.0f);  // apart, quad 0 never sees vertex 7
    pair.vertexInfo[1].weldTarget = 4;
    pair.vertexInfo[2].weldTarget = 6;
    pair.welded = true;
    pair.InvalidateVertexPolygons();
    pair.resolvedVertexSelection.data[4] = 0.5f;
    pair.resolvedVertexSelection.data[1] = 0.0f;
    // Vertex 4 after welding: its corners in quad 0 (0, 4, 6, 3) and quad 1
    // (4, 7, 5, 6): itself twice, 6 twice, 7, 5, 0, 3 once: (2 x 0.5 + 1) / 8.
    EXPECT_FLOAT_EQ(SoftenVertexSelect(&pair, 4, 1.0f, 0), 2.0f / 8.0f);
}

}  // namespace
