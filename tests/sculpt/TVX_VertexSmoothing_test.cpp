#include "sculpt/TVX_VertexSmoothing.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "mesh/TKZMObjReader.h"
#include "scene/SceneFixtures.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_SymmetryCalculator.h"
#include "sculpt/TVX_SculptingServices.h"

namespace {

// A 4 x 4 grid of unit quads in z = 0 (vertex (i, j) at (i, j, 0), index
// 5 j + i) whose centre vertex 12 is moved; every vertex normal (0, 0, 1),
// as the flat grid had before the move.
struct Smoothing : SceneTest {
    void SetUp() override
    {
        SceneTest::SetUp();
        BuildMesh(mesh, GridSpec(4, 4));
        mesh.EnsureVertexPolygons();
        mesh.vertexNormals.SetSize(25, false, true);
        for (int v = 0; v < 25; ++v) mesh.vertexNormals.Element(v)[2] = 1.0f;
        source.assign(mesh.baseVertices.data, mesh.baseVertices.data + 75);
    }
    // Moves the centre in source and in the resolved positions.
    void MoveCentre(float x, float y, float z)
    {
        const float p[3] = {x, y, z};
        for (int a = 0; a < 3; ++a) source[36 + a] = mesh.resolvedVertices.Element(12)[a] = p[a];
    }
    // The smoothed centre (destination starts as NaN, to see what is written).
    std::vector<float> Smooth(float weight, bool spreading, bool shrinking, const bool* locks = nullptr)
    {
        std::vector<float> destination(75, std::nanf(""));
        EXPECT_TRUE(Smooth_Vertex(&mesh, 12, weight, source.data(), destination.data(), spreading, shrinking, locks));
        return {destination[36], destination[37], destination[38]};
    }

    TVX_Mesh mesh{nullptr};
    std::vector<float> source;
};

// The centre's four quads give 16 points: itself once per quad, each edge
// neighbour twice, each diagonal neighbour once. Raised by 1 it comes down
// to 4 / 16; moved to x = 2.5 its average x is (4 x 2.5 + 24) / 16.
TEST_F(Smoothing, EveryPointOfEveryPolygonAroundCounts)
{
    struct Row {
        const char* name;
        float x, z, weight;
        bool spreading, shrinking;
        float expected[3];
    };
    const Row rows[] = {
        {"raised, full weight", 2.0f, 1.0f, 1.0f, false, false, {2.0f, 2.0f, 0.25f}},
        {"raised, half weight", 2.0f, 1.0f, 0.5f, false, false, {2.0f, 2.0f, 0.625f}},
        {"moved sideways", 2.5f, 0.0f, 1.0f, false, false, {2.125f, 2.0f, 0.0f}},
        // Along its normal only: a sideways move on a flat area stays.
        {"sideways, spreading prevented", 2.5f, 0.0f, 1.0f, true, false, {2.5f, 2.0f, 0.0f}},
        {"raised, spreading prevented", 2.0f, 1.0f, 1.0f, true, false, {2.0f, 2.0f, 0.25f}},
        // Both prevented: it only moves outward along its normal.
        {"raised, both prevented", 2.0f, 1.0f, 1.0f, true, true, {2.0f, 2.0f, 1.0f}},
        {"lowered, both prevented", 2.0f, -1.0f, 1.0f, true, true, {2.0f, 2.0f, 0.0f}},
        // Shrinking prevented: the average (without the vertex) is pushed
        // back out along the mean normal to the vertex's level, never in.
        {"raised, shrinking prevented", 2.0f, 1.0f, 1.0f, false, true, {2.0f, 2.0f, 1.0f}},
        {"lowered, shrinking prevented", 2.0f, -1.0f, 0.5f, false, true, {2.0f, 2.0f, -0.5f}},
        {"sideways, shrinking prevented", 2.5f, 0.0f, 1.0f, false, true, {2.0f, 2.0f, 0.0f}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MoveCentre(row.x, 2.0f, row.z);
        const std::vector<float> out = Smooth(row.weight, row.spreading, row.shrinking);
        for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(out[static_cast<size_t>(a)], row.expected[a]) << a;
    }
}

// A locked axis keeps the source coordinate; the others are smoothed.
TEST_F(Smoothing, LockedAxesKeepTheirCoordinate)
{
    MoveCentre(2.5f, 2.0f, 1.0f);
    const bool lockZ[3] = {false, false, true};
    EXPECT_EQ(Smooth(1.0f, false, false, lockZ), (std::vector<float>{2.125f, 2.0f, 1.0f}));
    const bool lockX[3] = {true, false, false};
    EXPECT_EQ(Smooth(1.0f, false, false, lockX), (std::vector<float>{2.5f, 2.0f, 0.25f}));
}

// Only the vertex's own triple is written, and nothing for a vertex without
// polygons.
TEST_F(Smoothing, WritesOnlyItsOwnTripleAndNothingWithoutNeighbours)
{
    MoveCentre(2.0f, 2.0f, 1.0f);
    std::vector<float> destination(75, -7.0f);
    ASSERT_TRUE(Smooth_Vertex(&mesh, 12, 1.0f, source.data(), destination.data(), false, false));
    for (int i = 0; i < 75; ++i) {
        if (i < 36 || i > 38) {
            EXPECT_EQ(destination[static_cast<size_t>(i)], -7.0f) << i;
        }
    }

    MeshSpec spec = GridSpec(1, 1);
    spec.positions.insert(spec.positions.end(), {5.0f, 5.0f, 5.0f});  // vertex 4: no polygon
    TVX_Mesh lone(nullptr);
    BuildMesh(lone, spec);
    lone.EnsureVertexPolygons();
    std::vector<float> from(lone.baseVertices.data, lone.baseVertices.data + 15), to(15, -7.0f);
    EXPECT_TRUE(Smooth_Vertex(&lone, 4, 1.0f, from.data(), to.data(), false, false));
    EXPECT_EQ(to, std::vector<float>(15, -7.0f));
}

// With the sculpting services installed, the symmetry calculation
// pre-smooths the figure of ../shared/data with this smoothing: mirror
// images stay mirror images (up to rounding), so every vertex still finds
// its partner at -x.
TEST_F(Smoothing, PreSmoothedFigureKeepsItsMirrorPartners)
{
    TVX_InstallSculptingServices();
    const std::string path = TARVIX_SHARED_DATA "/makehuman/base.obj";
    TKZMPolyMesh figure;
    ASSERT_TRUE(LoadObjData(path.c_str(), &figure, false, false, false, false)) << path;
    ASSERT_TRUE(figure.SymmetryPreSmooth);
    TVX_SymmetryCalculator calculator;
    ASSERT_TRUE(calculator.Restart(&figure, 0));

    // Partners by exact mirror positions of the unsmoothed figure.
    const int n = figure.GetVertexCount();
    std::map<std::array<float, 3>, int> byPosition;
    for (int v = 0; v < n; ++v) {
        const float* p = figure.baseVertices.Element(v);
        byPosition[{p[0], p[1], p[2]}] = v;
    }
    const int32_t* positive = figure.GetPositiveVertexMap();
    const int32_t* negative = figure.GetNegativeVertexMap();
    int wrong = 0;
    for (int v = 0; v < n && wrong < 10; ++v) {
        const float* p = figure.baseVertices.Element(v);
        const auto found = byPosition.find({-p[0], p[1], p[2]});
        ASSERT_NE(found, byPosition.end()) << v;
        const int twin = positive[v] != v ? positive[v] : negative[v];
        if (twin != found->second) {
            ADD_FAILURE() << "vertex " << v << " at x = " << p[0] << " twin " << twin << ", partner " << found->second;
            ++wrong;
        }
    }
}

}  // namespace
