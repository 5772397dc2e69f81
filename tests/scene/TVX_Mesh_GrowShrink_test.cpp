#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "scene/SceneFixtures.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_SceneHooks.h"
#include "scene/TVX_Selection.h"
#include "scene/TVX_SoftSelection.h"

namespace {

// A 4 x 4 grid of quads: vertex (i, j) is j * 5 + i, the centre vertex 12.
struct GrowShrink : SceneTest {
    void SetUp() override
    {
        SceneTest::SetUp();
        BuildMesh(mesh, GridSpec(4, 4));
        TVX_AssignSelectionTypeSource([this] { return type; });
    }
    float& W(int i, int j) { return mesh.resolvedVertexSelection.data[j * 5 + i]; }
    std::vector<float> Weights() const
    {
        return std::vector<float>(mesh.resolvedVertexSelection.data, mesh.resolvedVertexSelection.data + 25);
    }
    // The Chebyshev ring of vertex (i, j) around the centre.
    static int Ring(int v) { return std::max(std::abs(v % 5 - 2), std::abs(v / 5 - 2)); }

    TVX_Mesh mesh{nullptr};
    int type = 0;
};

TEST_F(GrowShrink, GrowingSpreadsOneRingAtATime)
{
    W(2, 2) = 1.0f;
    mesh.GrowSelection();
    for (int v = 0; v < 25; ++v) EXPECT_EQ(mesh.resolvedVertexSelection.data[v], Ring(v) <= 1 ? 1.0f : 0.0f) << v;
    mesh.GrowSelection();
    for (int v = 0; v < 25; ++v) EXPECT_EQ(mesh.resolvedVertexSelection.data[v], 1.0f) << v;
}

TEST_F(GrowShrink, ShrinkingClearsTheOpenBorderAndNeighboursOfLockedVertices)
{
    std::fill_n(mesh.resolvedVertexSelection.data, 25, 1.0f);
    mesh.vertexInfo[12].flags |= TKZMVertex_Locked;
    mesh.ShrinkSelection();
    for (int v = 0; v < 25; ++v) {
        const float expected = (Ring(v) == 2 || Ring(v) == 1) ? 0.0f : 1.0f;  // the border; around the locked centre
        EXPECT_EQ(mesh.resolvedVertexSelection.data[v], expected) << v;
    }
}

// Growing never lowers a weight and shrinking never raises one, on random weights.
TEST_F(GrowShrink, GrowNeverLowersShrinkNeverRaises)
{
    for (int v = 0; v < 25; ++v) mesh.resolvedVertexSelection.data[v] = float((v * 7) % 11) / 10.0f;
    const std::vector<float> start = Weights();
    mesh.GrowSelection();
    const std::vector<float> grown = Weights();
    for (int v = 0; v < 25; ++v) EXPECT_GE(grown[v], start[v]);
    std::copy(start.begin(), start.end(), mesh.resolvedVertexSelection.data);
    mesh.ShrinkSelection();
    for (int v = 0; v < 25; ++v) EXPECT_LE(mesh.resolvedVertexSelection.data[v], start[v]);
}

TEST_F(GrowShrink, PolygonGrowStaysWithinOne)
{
    type = 1;
    mesh.SetPSelect(5, 3.0f);
    mesh.GrowSelection();
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) EXPECT_LE(mesh.GetResolvedPSelect(p), 1.0f);
    // Quad 5 is (1, 1): every quad sharing a vertex with it took the weight.
    EXPECT_EQ(mesh.GetResolvedPSelect(0), 1.0f);
    EXPECT_EQ(mesh.GetResolvedPSelect(10), 1.0f);
    EXPECT_EQ(mesh.GetResolvedPSelect(15), 0.0f);
}

// The centre vertex of weight 1 averages with its four quads: 16 points, the
// centre counted once per quad, so 4 / 16; a neighbour along an edge sees
// the centre in 2 of its 16 points, a diagonal neighbour in 1.
TEST_F(GrowShrink, SofteningAveragesTheNeighbourhood)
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

TEST_F(GrowShrink, SofteningModesAndHiddenOrLockedElements)
{
    for (int v = 0; v < 25; ++v) mesh.resolvedVertexSelection.data[v] = Ring(v) == 0 ? 1.0f : (Ring(v) == 1 ? 0.5f : 0.0f);
    const std::vector<float> start = Weights();
    mesh.SoftenSelection(false, 1);
    for (int v = 0; v < 25; ++v) EXPECT_GE(mesh.resolvedVertexSelection.data[v], start[v]) << v;
    std::copy(start.begin(), start.end(), mesh.resolvedVertexSelection.data);
    mesh.SoftenSelection(false, 2);
    for (int v = 0; v < 25; ++v) EXPECT_LE(mesh.resolvedVertexSelection.data[v], start[v]) << v;

    std::fill_n(mesh.resolvedVertexSelection.data, 25, 0.7f);
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) mesh.SetPSelect(p, 0.7f);
    mesh.vertexInfo[0].flags |= TKZMVertex_Hidden;
    mesh.polygonFlags[15] |= TKZMPolygon_Locked;
    for (int mode = 0; mode < 3; ++mode) {
        mesh.SoftenSelection(false, mode);
        EXPECT_EQ(W(0, 0), 0.0f);
        EXPECT_EQ(mesh.GetResolvedPSelect(15), 0.0f);
        EXPECT_FLOAT_EQ(W(2, 2), 0.7f) << mode;  // a uniform neighbourhood keeps its weight
        EXPECT_FLOAT_EQ(mesh.GetResolvedPSelect(5), 0.7f) << mode;
        std::fill_n(mesh.resolvedVertexSelection.data, 25, 0.7f);
        for (int p = 0; p < mesh.GetPolygonCount(); ++p) mesh.SetPSelect(p, 0.7f);
    }
}

// The per-element functions follow their modes at a selection's edge: a
// vertex just outside a selected square rises in modes 0 and 1 and stays in
// mode 2; one just inside falls in modes 0 and 2 and stays in mode 1.
TEST_F(GrowShrink, SoftenFunctionsAtTheEdgeOfASquare)
{
    for (int v = 0; v < 25; ++v) mesh.resolvedVertexSelection.data[v] = Ring(v) <= 1 ? 1.0f : 0.0f;
    const int outside = 2 * 5 + 0, inside = 2 * 5 + 1;
    EXPECT_GT(SoftenVertexSelect(&mesh, outside, 1.0f, 0), 0.0f);
    EXPECT_GT(SoftenVertexSelect(&mesh, outside, 1.0f, 1), 0.0f);
    EXPECT_EQ(SoftenVertexSelect(&mesh, outside, 1.0f, 2), 0.0f);
    EXPECT_LT(SoftenVertexSelect(&mesh, inside, 1.0f, 0), 1.0f);
    EXPECT_EQ(SoftenVertexSelect(&mesh, inside, 1.0f, 1), 1.0f);
    EXPECT_LT(SoftenVertexSelect(&mesh, inside, 1.0f, 2), 1.0f);
    // amount 0 keeps the weight whatever the neighbours.
    EXPECT_EQ(SoftenVertexSelect(&mesh, outside, 0.0f, 0), 0.0f);

    // A vertex whose only other neighbours are locked averages with itself.
    TVX_Mesh corner(nullptr);
    BuildMesh(corner, GridSpec(1, 1));
    corner.resolvedVertexSelection.data[0] = 0.4f;
    for (int v = 1; v < 4; ++v) corner.vertexInfo[static_cast<size_t>(v)].flags |= TKZMVertex_Locked;
    EXPECT_FLOAT_EQ(SoftenVertexSelect(&corner, 0, 1.0f, 0), 0.4f);
}

TEST_F(GrowShrink, StoredSetSoftening)
{
    TVX_Selection set(25, mesh.GetID());
    set.SetVSelect(12, 1.0f);
    mesh.SoftenSelection(&set, true, 0);
    float largest = 0.0f;
    for (int v = 0; v < 25; ++v) largest = std::max(largest, set.GetVSelect(v));
    EXPECT_FLOAT_EQ(largest, 1.0f);
    EXPECT_GT(set.GetVSelect(13), 0.0f);

    TVX_Selection other(25, mesh.GetID());
    other.SetVSelect(3, 4.0f);
    EXPECT_EQ(mesh.GetTempVSelect(&set, &other, 3), 1.0f);
    EXPECT_EQ(mesh.GetTempVSelect(nullptr, &other, 3), 0.0f);
}

}  // namespace
