/*
 * Checks that morph deltas and selection weights are mirrored or swapped across the plane x = 0.
 * The small tests share a two-quad mesh whose twin maps are written by hand, so each expected
 * value can be worked out from the maps and the starting deltas. The last test loads a real
 * figure, fills the vertex maps by a nearest-mirror search, mirrors a morph read from a file and
 * compares the resolved positions. The maps have to be filled before a mirror call, since they
 * tell it which vertex is whose twin, and weights in resolvedVertexSelection decide how much of a
 * delta is carried over.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "mesh/TKZMObjReader.h"
#include "scene/SceneFixtures.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_SceneHooks.h"

namespace {

// Fills the mesh root's symmetry maps on the x axis by brute force: every
// vertex off the plane (|x| > tolerance) is paired with the vertex nearest
// its mirror image, found in a grid of cells; vertices on the plane and
// those without a partner within `reach` are their own twins. Polygon maps
// pair polygons whose corners are each other's twins.
void FillSymmetryMapsByNearestMirror(TVX_Mesh& mesh, float tolerance, float reach)
{
    const int n = mesh.GetVertexCount();
    int32_t* positive = mesh.GetPositiveVertexMap();
    int32_t* negative = mesh.GetNegativeVertexMap();
    ASSERT_NE(positive, nullptr);
    // With cells as wide as the reach, a vertex within reach of the mirror point lies in that
    // point's cell or one next to it, so the 27 cells searched below are enough.
    const float cell = reach;
    std::map<std::tuple<int, int, int>, std::vector<int>> grid;
    auto key = [&](const float* p) {
        // floor keeps cells equally wide on both sides of zero: with a cell of 0.01, x = -0.004
        // falls in cell -1 and x = 0.004 in cell 0.
        return std::make_tuple(int(std::floor(p[0] / cell)), int(std::floor(p[1] / cell)), int(std::floor(p[2] / cell)));
    };
    for (int v = 0; v < n; ++v) grid[key(mesh.baseVertices.Element(v))].push_back(v);
    for (int v = 0; v < n; ++v) {
        // Both maps start as the identity, so leaving the loop early makes the vertex its own
        // twin.
        positive[v] = negative[v] = v;
        const float* p = mesh.baseVertices.Element(v);
        if (std::fabs(p[0]) <= tolerance) continue;
        const float mirror[3] = {-p[0], p[1], p[2]};
        const auto [cx, cy, cz] = key(mirror);
        int best = -1;
        // Distances are compared squared and strictly, so a vertex exactly at the reach is no
        // partner, and of two equally near ones the first found stays.
        float bestDistance = reach * reach;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    auto found = grid.find({cx + dx, cy + dy, cz + dz});
                    if (found == grid.end()) continue;
                    for (int u : found->second) {
                        const float* q = mesh.baseVertices.Element(u);
                        const float d = (q[0] - mirror[0]) * (q[0] - mirror[0]) + (q[1] - mirror[1]) * (q[1] - mirror[1]) +
                                        (q[2] - mirror[2]) * (q[2] - mirror[2]);
                        if (d < bestDistance) {
                            bestDistance = d;
                            best = u;
                        }
                    }
                }
        // The positive map leads from a vertex with x > 0 to its twin on the negative side, the
        // negative map the other way. The remaining map keeps the vertex itself.
        if (best < 0) continue;
        (p[0] > 0.0f ? positive : negative)[v] = best;
    }
    mesh.SymmetryAxis = 0;
}

// Two quads across the plane x = 0: vertices 0 (-1, 0), 1 (0, 0), 2 (1, 0)
// and 3 (-1, 1), 4 (0, 1), 5 (1, 1); quad 0 (0 1 4 3) on the negative side,
// quad 1 (1 2 5 4) on the positive side.
struct MeshSymmetry : SceneTest {
    void SetUp() override
    {
        SceneTest::SetUp();
        MeshSpec spec;
        spec.positions = {-1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 1, 0, 0, 1, 0, 1, 1, 0};
        spec.polygons = {{0, 1, 4, 3}, {1, 2, 5, 4}};
        BuildMesh(mesh, spec);
        // Vertex 2 at x = 1 has positive[2] = 0 and vertex 0 has negative[0] = 2; vertices 1 and 4
        // on the plane map to themselves in both.
        const int32_t positive[6] = {0, 1, 0, 3, 4, 3}, negative[6] = {2, 1, 2, 5, 4, 5};
        std::copy(positive, positive + 6, mesh.GetPositiveVertexMap());
        std::copy(negative, negative + 6, mesh.GetNegativeVertexMap());
        const int32_t positivePolygons[2] = {0, 0}, negativePolygons[2] = {1, 1};
        std::copy(positivePolygons, positivePolygons + 2, mesh.GetPositivePolygonMap());
        std::copy(negativePolygons, negativePolygons + 2, mesh.GetNegativePolygonMap());
        morph = mesh.GetCurrentMorph();
        // No two components are equal (vertex 2 gets 3, 3.1, 3.2), so a copy from the wrong vertex
        // or axis shows up.
        for (int v = 0; v < 6; ++v)
            for (int k = 0; k < 3; ++k) morph->GetVertex(v)[k] = float(v + 1) + 0.1f * float(k);
    }
    // Returns a copy, so a delta taken before an operation can be compared with the one after it.
    std::array<float, 3> Delta(int v) { return {morph->GetVertex(v)[0], morph->GetVertex(v)[1], morph->GetVertex(v)[2]}; }
    void SelectAll(float w) { std::fill_n(mesh.resolvedVertexSelection.data, 6, w); }

    TVX_Mesh mesh{nullptr};
    TVX_Morph* morph = nullptr;
};

TEST_F(MeshSymmetry, FullySelectedMirrorCopiesThePositiveSideOntoTheNegative)
{
    int before = 0;
    // Counts only calls made for this mesh, so the expected 1 also shows that the hook receives
    // the mesh being mirrored.
    TVX_AssignBeforeSymmetricOperation([&](TVX_MeshRoot* m) { before += m == &mesh; });
    SelectAll(1.0f);
    const auto d2 = Delta(2), d5 = Delta(5), d4 = Delta(4);
    mesh.MakeMorphSymmetric(morph, true, true, nullptr, nullptr);
    EXPECT_EQ(before, 1);
    // Vertex 0 goes from (1, 1.1, 1.2) to (-3, 3.1, 3.2), the delta of vertex 2 with x negated.
    EXPECT_EQ(Delta(0), (std::array<float, 3>{-d2[0], d2[1], d2[2]}));
    EXPECT_EQ(Delta(3), (std::array<float, 3>{-d5[0], d5[1], d5[2]}));
    EXPECT_EQ(Delta(2), d2);  // the side copied from never changes
    EXPECT_EQ(Delta(4), (std::array<float, 3>{0.0f, d4[1], d4[2]}));  // on the plane: no axis component
}

TEST_F(MeshSymmetry, WeightsMaskTheCopyAndLockedVerticesAreNeverWritten)
{
    const auto d0 = Delta(0), d3 = Delta(3), d2 = Delta(2);
    SelectAll(0.0f);
    mesh.MakeMorphSymmetric(morph, true, true, nullptr, nullptr);
    EXPECT_EQ(Delta(0), d0);  // nothing selected: the receiving side stays
    // Vertex 1 lies on the plane and loses its x component even at weight 0.
    EXPECT_EQ(Delta(1)[0], 0.0f);

    mesh.resolvedVertexSelection.data[2] = 0.25f;  // the twin copied from carries the weight
    mesh.vertexInfo[3].flags |= TKZMVertex_Locked;
    SelectAll(0.0f);
    mesh.resolvedVertexSelection.data[2] = 0.25f;
    // Vertex 5 is the twin of locked vertex 3. At full weight the copy would replace that delta,
    // so only the lock can keep it.
    mesh.resolvedVertexSelection.data[5] = 1.0f;
    mesh.MakeMorphSymmetric(morph, true, true, nullptr, nullptr);
    // A quarter of the twin's delta and three quarters of the vertex's own: y is 0.25 * 3.1 + 0.75
    // * 1.1 = 1.6, and x is 0.25 * -3 + 0.75 * 1 = 0.
    EXPECT_FLOAT_EQ(Delta(0)[1], 0.25f * d2[1] + 0.75f * d0[1]);
    EXPECT_FLOAT_EQ(Delta(0)[0], 0.25f * -d2[0] + 0.75f * d0[0]);
    EXPECT_EQ(Delta(3), d3);
}

TEST_F(MeshSymmetry, MatricesApplyBeforeAndAfterTheMirror)
{
    SelectAll(1.0f);
    const auto d2 = Delta(2);
    float twice[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    mesh.MakeVertexMapSymmetric(morph->GetVertexMap(), true, false, shift, twice);
    // x is doubled from 3 to 6, mirrored to -6, then shifted to 4. Shifting before the mirror
    // would give -16.
    EXPECT_EQ(Delta(0), (std::array<float, 3>{-2 * d2[0] + 10, 2 * d2[1], 2 * d2[2]}));
}

TEST_F(MeshSymmetry, SwapExchangesMirroredDeltasWeightedByEachReceiver)
{
    const auto d0 = Delta(0), d2 = Delta(2);
    SelectAll(0.0f);
    // Unlike the mirror above, which reads the weight of the twin copied from, the swap reads the
    // weight of the vertex written to. Vertex 2 has weight 0 and so keeps its delta.
    mesh.resolvedVertexSelection.data[0] = 1.0f;  // the negative vertex receives fully
    mesh.SwapMorphSymmetry(morph);
    EXPECT_EQ(Delta(0), (std::array<float, 3>{-d2[0], d2[1], d2[2]}));
    EXPECT_EQ(Delta(2), d2);
    (void)d0;
}

TEST_F(MeshSymmetry, SwapTurnsDeltasOfVerticesOnThePlaneOnlyWithinATenThousandth)
{
    // The maps still name vertices 1 and 4 as their own twins, so the position alone decides:
    // 0.00005 is within 0.0001 and x turns from 2 to -2, while 0.001 is outside and x stays 5.
    mesh.baseVertices.Element(1)[0] = 0.00005f;
    mesh.baseVertices.Element(4)[0] = 0.001f;
    const auto d1 = Delta(1), d4 = Delta(4);
    mesh.SwapMorphSymmetry(morph);
    EXPECT_EQ(Delta(1)[0], -d1[0]);
    EXPECT_EQ(Delta(4)[0], d4[0]);
}

TEST_F(MeshSymmetry, CompressedMorphEndsExpanded)
{
    TVX_Morph* compressed = mesh.CreateMorph(mesh.GetMorphTree());
    // The one stored entry belongs to vertex 2. Its twin, vertex 0, has no entry to receive the
    // mirrored delta, which the expanded form provides.
    compressed->InitializeCompressed(1);
    *compressed->GetDelta(0) = {2, {0.5f, 1.0f, 2.0f}};
    SelectAll(1.0f);
    mesh.MakeMorphSymmetric(compressed, true, true, nullptr, nullptr);
    EXPECT_FALSE(compressed->IsCompressed());
    EXPECT_EQ(compressed->GetVertex(0)[0], -0.5f);
    EXPECT_EQ(compressed->GetVertex(0)[2], 2.0f);
}

TEST_F(MeshSymmetry, SelectionMirrorAndSwap)
{
    TVX_AssignSelectionTypeSource([] { return 0; });
    float* w = mesh.resolvedVertexSelection.data;
    const float start[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    std::copy(start, start + 6, w);
    mesh.SwapSelectionSymmetry();
    EXPECT_EQ(std::vector<float>(w, w + 6), (std::vector<float>{0.3f, 0.2f, 0.1f, 0.6f, 0.5f, 0.4f}));
    // Swapping twice restores the start exactly, as weights are exchanged and not blended.
    mesh.SwapSelectionSymmetry();
    EXPECT_EQ(std::vector<float>(w, w + 6), std::vector<float>(start, start + 6));
    // Vertices 2 and 5 take 0.1 and 0.4 from vertices 0 and 3; the plane vertices keep 0.2 and
    // 0.5.
    mesh.MakeSelectionSymmetric(false);  // negative side onto the positive
    EXPECT_EQ(std::vector<float>(w, w + 6), (std::vector<float>{0.1f, 0.2f, 0.1f, 0.4f, 0.5f, 0.4f}));
    EXPECT_TRUE(mesh.AreSelectedListsValid());

    TVX_AssignSelectionTypeSource([] { return 1; });
    mesh.SetPSelect(0, 0.0f);
    mesh.SetPSelect(1, 1.5f);
    mesh.MakeSelectionSymmetric(true);
    // Quad 0 receives the weight of quad 1, with 1.5 limited to 1.
    EXPECT_EQ(mesh.GetResolvedPSelect(0), 1.0f);
}

// A morph made on the left ear lobe of a real figure, mirrored onto the
// right side, moves the right ear lobe by the deltas with x negated. The
// target file gives 0-based vertex indices; the symmetry map is filled by
// brute force here (the calculator of the program is tested on its own).
TEST_F(SceneTest, MirroredEarLobeMorphMovesTheRightEarLobe)
{
    const std::string folder = std::string(TARVIX_SHARED_DATA) + "/makehuman/";
    TVX_Mesh mesh(nullptr);
    ASSERT_TRUE(LoadObjData((folder + "base.obj").c_str(), &mesh, false, false, false, false));
    // The target file refers to vertices by index, so its deltas fit only a mesh with the expected
    // vertices.
    ASSERT_EQ(mesh.GetVertexCount(), 19158);
    FillSymmetryMapsByNearestMirror(mesh, 1e-4f, 0.01f);

    std::ifstream target(folder + "targets/l-ear-lobe-incr.target");
    ASSERT_TRUE(target.good());
    TVX_Morph* morph = mesh.CreateMorph(mesh.GetMorphTree());
    std::vector<std::pair<int, std::array<float, 3>>> deltas;
    for (std::string line; std::getline(target, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int v = -1;
        std::array<float, 3> d{};
        fields >> v >> d[0] >> d[1] >> d[2];
        ASSERT_TRUE(v >= 0 && v < mesh.GetVertexCount()) << line;
        // The mirror below copies from the positive side, so a delta on the negative side would be
        // overwritten instead of mirrored.
        ASSERT_GT(mesh.baseVertices.Element(v)[0], 0.0f) << "the left ear lies on the positive side";
        for (int k = 0; k < 3; ++k) morph->GetVertex(v)[k] = d[k];
        deltas.emplace_back(v, d);
    }
    // Without a fixed count, a file with no usable lines would leave the comparison loop below
    // with nothing to check.
    ASSERT_EQ(deltas.size(), 26u);

    std::fill_n(mesh.resolvedVertexSelection.data, mesh.GetVertexCount(), 1.0f);
    mesh.MakeMorphSymmetric(morph, true, true, nullptr, nullptr);
    mesh.SetCurrentMorph(morph);
    // Resolving comes after the mirror and after the morph is made current, because the checks
    // read the resulting positions from resolvedVertices.
    mesh.ResolveMorphs(false);
    const int32_t* positive = mesh.GetPositiveVertexMap();
    int moved = 0;
    for (const auto& [v, d] : deltas) {
        const int twin = positive[v];
        ASSERT_NE(twin, v) << "vertex " << v << " has a mirror partner";
        const float* base = mesh.baseVertices.Element(twin);
        EXPECT_NEAR(base[0], -mesh.baseVertices.Element(v)[0], 1e-4);
        const float* p = mesh.resolvedVertices.Element(twin);
        // Exact equality is meant: the expected value is the base plus the negated delta in one
        // float operation.
        EXPECT_EQ(p[0], base[0] - d[0]);
        EXPECT_EQ(p[1], base[1] + d[1]);
        EXPECT_EQ(p[2], base[2] + d[2]);
        // The left ear keeps its own deltas.
        EXPECT_EQ(mesh.resolvedVertices.Element(v)[1], mesh.baseVertices.Element(v)[1] + d[1]);
        // Counts only deltas with a y or z part, so the total shows that the comparisons were not
        // mostly made on zeros.
        if (d[1] != 0.0f || d[2] != 0.0f) ++moved;
    }
    EXPECT_GT(moved, 20);
    // Nothing else moved (the deltas of the rest stay zero).
    std::vector<uint8_t> touched(static_cast<size_t>(mesh.GetVertexCount()), 0);
    for (const auto& [v, d] : deltas) touched[static_cast<size_t>(v)] = touched[static_cast<size_t>(positive[v])] = 1;
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        if (touched[static_cast<size_t>(v)]) continue;
        for (int k = 0; k < 3; ++k) ASSERT_EQ(morph->GetVertex(v)[k], 0.0f) << v;
    }
}

}  // namespace
