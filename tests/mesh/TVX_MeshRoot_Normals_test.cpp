#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "mesh/TVX_MeshRoot.h"
#include "mesh/TestMesh.h"

namespace {

using D3 = std::array<double, 3>;

D3 Minus(const D3& a, const D3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
D3 CrossD(const D3& a, const D3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double LengthD(const D3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

D3 Position(const TestMesh& mesh, int v)
{
    const float* p = mesh.resolvedVertices.Element(v);
    return {p[0], p[1], p[2]};
}

// The polygon's fan-triangle area sum in doubles, and the sum of the
// triangles' own lengths (how well conditioned the sum is).
D3 ReferencePolygonSum(const TestMesh& mesh, int p, double& magnitude)
{
    D3 sum = {0, 0, 0};
    magnitude = 0;
    const auto& v = mesh.polygons[p].v;
    for (size_t i = 0; i + 2 < v.size(); ++i) {
        const D3 a = Position(mesh, v[0]), b = Position(mesh, v[i + 1]), c = Position(mesh, v[i + 2]);
        const D3 t = CrossD(Minus(c, b), Minus(a, b));
        for (int axis = 0; axis < 3; ++axis) sum[axis] += t[axis];
        magnitude += LengthD(t);
    }
    return sum;
}

void ExpectUnitOrZero(const float* n)
{
    const double length = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
    if (length != 0.0) {
        EXPECT_NEAR(length, 1.0, 1e-6);
    }
}

// The exact reciprocal square root leaves only float rounding: a few units of
// the last place of a unit vector, far inside this tolerance. Sums that
// nearly cancel (below 1% of their parts) are compared for unit length only.
constexpr double kTolerance = 2e-5;

TEST(MeshNormals, PolygonAndVertexNormalsMatchADoubleReference)
{
    for (uint32_t seed : {21u, 22u, 23u}) {
        SCOPED_TRACE(seed);
        TestMesh mesh;
        BuildRandom(mesh, seed, 2000, 3000);
        mesh.RecalculateNormals(false);
        int compared = 0;
        for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
            double magnitude = 0;
            const D3 sum = ReferencePolygonSum(mesh, p, magnitude);
            const double length = LengthD(sum);
            const float* n = mesh.polygonNormals.Element(p);
            ExpectUnitOrZero(n);
            if (length <= 0.01 * magnitude) continue;
            ++compared;
            for (int axis = 0; axis < 3; ++axis) ASSERT_NEAR(n[axis], sum[axis] / length, kTolerance) << p;
        }
        EXPECT_GT(compared, 2500);
        for (int v = 0; v < mesh.GetVertexCount(); ++v) {
            // Sum of the float polygon normals, once per corner using v.
            D3 sum = {0, 0, 0};
            double magnitude = 0;
            for (int p = 0; p < mesh.GetPolygonCount(); ++p)
                for (int corner : mesh.polygons[p].v)
                    if (corner == v)
                        for (int axis = 0; axis < 3; ++axis) {
                            sum[axis] += mesh.polygonNormals.Element(p)[axis];
                            if (axis == 0) magnitude += 1.0;
                        }
            const double length = LengthD(sum);
            const float* n = mesh.vertexNormals.Element(v);
            ExpectUnitOrZero(n);
            if (magnitude == 0) {
                EXPECT_EQ(n[0], 0.0f);
                EXPECT_EQ(n[2], 0.0f);
                continue;
            }
            if (length < 0.01 * magnitude) continue;
            for (int axis = 0; axis < 3; ++axis) ASSERT_NEAR(n[axis], sum[axis] / length, kTolerance) << v;
        }
    }
}

TEST(MeshNormals, IdenticalBitsForAnyNumberOfThreads)
{
    std::vector<std::vector<float>> results;
    for (int slots : {1, 2, 8}) {
        SCOPED_TRACE(slots);
        ScopedPool pool(slots);
        TestMesh mesh;
        BuildRandom(mesh, 31, 30000, 40000);
        mesh.RecalculateNormals(false);
        std::vector<float> all(mesh.polygonNormals.data, mesh.polygonNormals.data + 3 * mesh.polygonNormals.count);
        all.insert(all.end(), mesh.vertexNormals.data, mesh.vertexNormals.data + 3 * mesh.vertexNormals.count);
        mesh.RecalculateNormals(true);  // the visible passes too
        all.insert(all.end(), mesh.vertexNormals.data, mesh.vertexNormals.data + 3 * mesh.vertexNormals.count);
        results.push_back(std::move(all));
    }
    ASSERT_EQ(results[0].size(), results[1].size());
    EXPECT_EQ(memcmp(results[0].data(), results[1].data(), results[0].size() * 4), 0);
    EXPECT_EQ(memcmp(results[0].data(), results[2].data(), results[0].size() * 4), 0);
}

TEST(MeshNormals, DegenerateAndShortPolygonsGetZero)
{
    TestMesh mesh;
    // 0: all corners on one point; 1: two corners; 2: a proper triangle
    // sharing vertex 0 with polygon 0; 3: a corner outside the mesh.
    mesh.Build({1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 1, 1, 1, 3, 1},
               {TestPolygon({0, 1, 2}), TestPolygon({3, 4}), TestPolygon({0, 3, 4}), TestPolygon({0, 3, 9})});
    mesh.RecalculateNormals(false);
    for (int p : {0, 1, 3})
        for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(mesh.polygonNormals.Element(p)[axis], 0.0f) << p;
    // The degenerate polygon adds nothing to vertex 0, which takes polygon 2's normal.
    const float* n2 = mesh.polygonNormals.Element(2);
    EXPECT_EQ(n2[0], 0.0f);
    EXPECT_EQ(n2[1], 0.0f);
    EXPECT_EQ(n2[2], 1.0f);
    EXPECT_EQ(mesh.vertexNormals.Element(0)[2], 1.0f);
    // Vertex 1 is only in the degenerate polygon.
    EXPECT_EQ(mesh.vertexNormals.Element(1)[2], 0.0f);
}

TEST(MeshNormals, QuadWithOpposedHalvesTakesTheirNormalisedDifference)
{
    TestMesh mesh;
    // Fan halves (0, 1, 2) with area vector +9 z and (0, 2, 3) with -15 z.
    mesh.Build({0, 0, 0, 3, 0, 0, 0, 3, 0, 5, 5, 0}, {TestPolygon({0, 1, 2, 3})});
    mesh.RecalculatePolyNormals(false);
    const float* n = mesh.polygonNormals.Element(0);
    EXPECT_EQ(n[0], 0.0f);
    EXPECT_EQ(n[1], 0.0f);
    EXPECT_EQ(n[2], -1.0f);
}

TEST(MeshNormals, VertexNormalsCountPolygonsNotAreas)
{
    TestMesh mesh;
    // Vertex 0: a huge quad (0-3) and a tiny one (0, 4-6), both in z = 0.
    // Vertex 7: a large quad (7-10) in z = 0 and a tiny one (7, 11-13) in the
    // plane x = 10, facing +x.
    mesh.Build({0, 0, 0, 1000, 0, 0, 1000, 1000, 0, 0, 1000, 0,                //
                -0.001f, 0, 0, -0.001f, -0.001f, 0, 0, -0.001f, 0,             //
                10, 0, 0, 110, 0, 0, 110, 100, 0, 10, 100, 0,                  //
                10, 0.001f, 0, 10, 0.001f, 0.001f, 10, 0, 0.001f},
               {TestPolygon({0, 1, 2, 3}), TestPolygon({0, 4, 5, 6}), TestPolygon({7, 8, 9, 10}),
                TestPolygon({7, 11, 12, 13})});
    mesh.RecalculateNormals(false);
    const float* tiny = mesh.polygonNormals.Element(3);
    EXPECT_EQ(tiny[0], 1.0f);
    EXPECT_EQ(tiny[2], 0.0f);
    // Coplanar neighbours of any size give exactly their common normal.
    const float* shared = mesh.vertexNormals.Element(0);
    EXPECT_EQ(shared[0], 0.0f);
    EXPECT_EQ(shared[1], 0.0f);
    EXPECT_EQ(shared[2], 1.0f);
    // On the bend the two count equally: (1, 0, 1) / sqrt(2).
    const float* bent = mesh.vertexNormals.Element(7);
    const float expected = 1.0f / std::sqrt(2.0f);
    EXPECT_EQ(bent[0], expected);
    EXPECT_EQ(bent[1], 0.0f);
    EXPECT_EQ(bent[2], expected);
}

TEST(MeshNormals, VisibleOnlyPassesLeaveTheRestAlone)
{
    TestMesh mesh;
    BuildGrid(mesh, 3, 3);
    mesh.polygons[4].hidden = true;  // the middle quad
    // An extra vertex without polygons is not visible.
    const float sentinel = 7.0f;
    mesh.RecalculateNormals(false);
    for (int axis = 0; axis < 3; ++axis) {
        mesh.polygonNormals.Element(4)[axis] = sentinel;
        mesh.polygonNormals.Element(0)[axis] = sentinel;
    }
    mesh.vertexNormals.Element(0)[0] = sentinel;
    mesh.RecalculatePolyNormals(true);
    EXPECT_EQ(mesh.polygonNormals.Element(4)[0], sentinel);  // hidden: untouched
    EXPECT_EQ(mesh.polygonNormals.Element(0)[0], 0.0f);      // visible: recomputed
    EXPECT_EQ(mesh.polygonNormals.Element(0)[2], 1.0f);

    // Vertices of only the hidden quad do not exist in a 3 x 3 grid; use a
    // vertex outside the visible set by hiding a corner quad.
    mesh.polygons[0].hidden = true;
    mesh.InvalidateVisibleLookups();
    mesh.RecalculateVertexNormals(true);
    EXPECT_EQ(mesh.vertexNormals.Element(0)[0], sentinel);  // only in hidden quad 0
    mesh.RecalculateVertexNormals(false);
    EXPECT_EQ(mesh.vertexNormals.Element(0)[0], 0.0f);
}

TEST(MeshNormals, OriginalNormalsAreACopy)
{
    TestMesh mesh;
    BuildGrid(mesh, 2, 2);
    mesh.RecalculateNormals(false);
    mesh.SetOriginalVertexNormals();
    ASSERT_EQ(mesh.originalVertexNormals.count, mesh.vertexNormals.count);
    EXPECT_EQ(memcmp(mesh.originalVertexNormals.data, mesh.vertexNormals.data, mesh.vertexNormals.GetByteSize()), 0);
    EXPECT_NE(mesh.originalVertexNormals.data, mesh.vertexNormals.data);
}

TEST(MeshNormals, SingleElementOperationsIgnoreIndicesOutsideTheMesh)
{
    TestMesh mesh;
    BuildGrid(mesh, 1, 1);
    mesh.RecalculatePolyNormal(-1);
    mesh.RecalculatePolyNormal(1);
    mesh.RecalculateVertexNormal(4);
    mesh.RecalculatePolyNormal(0);
    EXPECT_EQ(mesh.polygonNormals.Element(0)[2], 1.0f);
    mesh.EnsureVertexPolygons();
    mesh.RecalculateVertexNormal(3);
    EXPECT_EQ(mesh.vertexNormals.Element(3)[2], 1.0f);
}

}  // namespace
