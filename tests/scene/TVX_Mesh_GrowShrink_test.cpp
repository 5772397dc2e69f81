#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "scene/SceneFixtures.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_SceneHooks.h"
#include "scene/TVX_Selection.h"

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

// The step around the per-element softening (which the sculpting floor
// provides through the scene hooks, tested there): every result is computed
// from the weights before the step, hidden and locked elements end at 0,
// rescaling restores the largest weight and polygon weights are clamped.
// A double that halves every free weight and reports the order it saw.
TEST_F(GrowShrink, SofteningStepRescalesClampsAndZeroesHiddenOrLocked)
{
    std::vector<int> seen;
    TVX_AssignSoftenVertexSelect([&](TVX_Mesh* target, int v, float amount, int mode) {
        EXPECT_EQ(target, &mesh);
        EXPECT_EQ(amount, 1.0f);
        EXPECT_EQ(mode, 2);
        seen.push_back(v);
        // Reads a neighbour already visited: it must still hold its old weight.
        if (v > 0) {
            EXPECT_EQ(target->resolvedVertexSelection.data[v - 1], float(v - 1) / 25.0f);
        }
        return target->resolvedVertexSelection.data[v] * 0.5f;
    });
    TVX_AssignSoftenPolygonSelect([](TVX_Mesh* target, int p, float, int) { return target->GetResolvedPSelect(p) * 3.0f; });
    for (int v = 0; v < 25; ++v) mesh.resolvedVertexSelection.data[v] = float(v) / 25.0f;
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) mesh.SetPSelect(p, 0.25f);
    mesh.vertexInfo[3].flags |= TKZMVertex_Hidden;
    mesh.polygonFlags[2] |= TKZMPolygon_Locked;

    mesh.SoftenSelection(false, 2);
    EXPECT_EQ(seen.size(), 24u);  // the hidden vertex is not softened
    EXPECT_EQ(W(3, 0), 0.0f);
    EXPECT_FLOAT_EQ(W(4, 4), 24.0f / 50.0f);
    EXPECT_EQ(mesh.GetResolvedPSelect(2), 0.0f);
    EXPECT_EQ(mesh.GetResolvedPSelect(0), 0.75f);

    for (int v = 0; v < 25; ++v) mesh.resolvedVertexSelection.data[v] = float(v) / 25.0f;
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) mesh.SetPSelect(p, 0.5f);
    mesh.SoftenSelection(true, 2);
    EXPECT_FLOAT_EQ(W(4, 4), 24.0f / 25.0f);     // halved, then scaled back to the old largest
    EXPECT_FLOAT_EQ(W(1, 0), 1.0f / 25.0f);
    EXPECT_FLOAT_EQ(mesh.GetResolvedPSelect(0), 0.5f);  // tripled, scaled back
}

// Without the sculpting floor (no services installed) softening keeps every
// free weight; the stored-set form changes nothing.
TEST_F(GrowShrink, WithoutTheSelectionToolsSofteningKeepsTheWeights)
{
    for (int v = 0; v < 25; ++v) mesh.resolvedVertexSelection.data[v] = float(v % 3) / 2.0f;
    const std::vector<float> before = Weights();
    mesh.SoftenSelection(true, 0);
    EXPECT_EQ(Weights(), before);
    TVX_Selection set(25, mesh.GetID());
    set.SetVSelect(12, 1.0f);
    mesh.SoftenSelection(&set, true, 0);
    EXPECT_EQ(set.GetVSelect(12), 1.0f);
    EXPECT_EQ(set.GetVSelect(13), 0.0f);
}

TEST_F(GrowShrink, TemporaryWeightOfAStoredSet)
{
    TVX_Selection set(25, mesh.GetID());
    TVX_Selection other(25, mesh.GetID());
    other.SetVSelect(3, 4.0f);
    other.SetVSelect(4, 0.25f);
    EXPECT_EQ(mesh.GetTempVSelect(&set, &other, 3), 1.0f);
    EXPECT_EQ(mesh.GetTempVSelect(&set, &other, 4), 0.25f);
    EXPECT_EQ(mesh.GetTempVSelect(nullptr, &other, 3), 0.0f);
    EXPECT_EQ(mesh.GetTempVSelect(&set, nullptr, 3), 0.0f);
}

}  // namespace
