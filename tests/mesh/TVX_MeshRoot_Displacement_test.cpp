#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "mesh/TVX_MeshRoot.h"
#include "mesh/TestMesh.h"

namespace {

using Node = TKZMOctreeNode<int>;

// ---- Sampler ---------------------------------------------------------------------

struct SampleCase {
    float x, y;
    int expected;
};

TEST(DisplacementSampler, BilinearWithClampedEdges)
{
    // 3 x 2 picture, 3 bytes per pixel, the first byte read; rows bottom first.
    const unsigned char pixels[] = {10, 1, 1, 20, 1, 1, 40, 1, 1,  //
                                    90, 1, 1, 110, 1, 1, 250, 1, 1};
    const std::vector<SampleCase> cases = {
        {0.0f, 0.0f, 10},      // the corner reads pixel (0, 0) alone
        {0.5f, 0.5f, 10},      // its centre
        {1.5f, 0.5f, 20},      // the next pixel's centre
        {1.0f, 0.5f, 15},      // halfway between 10 and 20
        {2.5f, 1.5f, 250},     // last pixel
        {99.0f, 99.0f, 250},   // clamped beyond the top right
        {-5.0f, 1.5f, 90},     // clamped to the left
        {0.5f, 1.0f, 50},      // halfway between rows: 10 and 90
        {1.25f, 1.0f, 61},     // rows 17.5 and 105, halfway: 61.25
        {std::numeric_limits<float>::quiet_NaN(), 0.5f, 10},
    };
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        unsigned char out = 77;
        GetRawdisplacementPixelFromGreyscaleRGBMap(out, pixels, 3, 2, c.x, c.y);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(DisplacementSampler, OtherStridesAndEmptyPictures)
{
    const unsigned char grey[] = {0, 100, 200, 255};  // 2 x 2, one byte per pixel
    unsigned char out = 0;
    GetRawdisplacementPixelFromGreyscaleRGBMap(out, grey, 2, 2, 2.0f, 2.0f, 1);
    EXPECT_EQ(out, 255);
    GetRawdisplacementPixelFromGreyscaleRGBMap(out, grey, 2, 2, 1.5f, 0.5f, 1);
    EXPECT_EQ(out, 100);
    const unsigned char rgba[] = {5, 0, 0, 0, 9, 0, 0, 0};  // 2 x 1, four bytes per pixel
    GetRawdisplacementPixelFromGreyscaleRGBMap(out, rgba, 2, 1, 1.5f, 0.5f, 4);
    EXPECT_EQ(out, 9);
    out = 3;
    GetRawdisplacementPixelFromGreyscaleRGBMap(out, nullptr, 2, 2, 0.0f, 0.0f);
    EXPECT_EQ(out, 0);
    GetRawdisplacementPixelFromGreyscaleRGBMap(out, grey, 0, 2, 0.0f, 0.0f);
    EXPECT_EQ(out, 0);
}

// ---- Preview on a mesh --------------------------------------------------------------

// A grid of n x n unit quads in z = 0 whose texture vertices map the grid
// onto the unit square, material 0 on every quad.
void BuildTexturedGrid(TestMesh& mesh, int n)
{
    std::vector<float> positions;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) positions.insert(positions.end(), {float(i), float(j), 0.0f});
    std::vector<TestPolygon> polygons;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int a = j * (n + 1) + i;
            const std::vector<int> corners = {a, a + 1, a + n + 2, a + n + 1};
            polygons.push_back(TestPolygon(corners, corners, 0));
        }
    const int count = (n + 1) * (n + 1);
    mesh.Build(positions, std::move(polygons), count);
    for (int v = 0; v < count; ++v) {
        mesh.textureVertices.Element(v)[0] = mesh.baseVertices.Element(v)[0] / float(n);
        mesh.textureVertices.Element(v)[1] = mesh.baseVertices.Element(v)[1] / float(n);
    }
    mesh.SetMaxOctreeDepth(2);
    mesh.RecalculateNormals(false);
}

struct Picture {
    int width, height;
    std::vector<unsigned char> pixels;
    Picture(int w, int h, unsigned char grey) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 3, grey) {}
    TVX_DisplacementSource Source(float strength, float offset) const
    {
        TVX_DisplacementSource source;
        source.pixels = pixels.data();
        source.width = width;
        source.height = height;
        source.bytesPerPixel = 3;
        source.strength = strength;
        source.offset = offset;
        return source;
    }
};

TEST(DisplacementPreview, FullGreyMovesAlongTheNormalByOffsetAndStrength)
{
    TestMesh mesh;
    BuildTexturedGrid(mesh, 6);
    Picture white(8, 8, 255);
    mesh.materials = {white.Source(0.1f, 0.5f)};
    mesh.ValidateAllInOSpace(false);
    // g / 255 = 1: every vertex moves by (1 - 0.5) x 0.1 x diagonal along +z.
    const float expected = 0.5f * (mesh.boundsDiagonal * 0.1f);
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        SCOPED_TRACE(v);
        EXPECT_FLOAT_EQ(mesh.displacementDeltas.Element(v)[2], expected);
        EXPECT_EQ(mesh.displacementDeltas.Element(v)[0], 0.0f);
    }
    EXPECT_EQ(TotalValidatedVertices, mesh.GetVertexCount());
    // Leaves without polygons have nothing to validate and keep their bit clear.
    int withPolygons = 0;
    for (Node* leaf : mesh.leafNodes) {
        const bool has = leaf->PolygonRangeCount() > 0;
        withPolygons += has;
        EXPECT_EQ((leaf->flags & Node::kDisplacementValid) != 0, has);
    }
    EXPECT_EQ(TotalValidatedNodes, withPolygons);
    // The invalid region is empty afterwards.
    EXPECT_EQ(mesh.invalidRegionMin[0], 1000000.0f * mesh.boundsDiagonal);
    EXPECT_EQ(mesh.invalidRegionMax[2], -1000000.0f * mesh.boundsDiagonal);

    // Nothing is out of date: a second pass does no work.
    mesh.ValidateAllInOSpace(false);
    EXPECT_EQ(TotalValidatedNodes, 0);
    EXPECT_EQ(TotalValidatedVertices, 0);
}

TEST(DisplacementPreview, OnlyLeavesInTheInvalidatedBoxAreRecomputed)
{
    TestMesh mesh;
    BuildTexturedGrid(mesh, 8);
    Picture grey(4, 4, 51);  // 0.2
    mesh.materials = {grey.Source(1.0f, 0.0f)};
    mesh.ValidateAllInOSpace(false);
    const float before = mesh.displacementDeltas.Element(0)[2];
    EXPECT_FLOAT_EQ(before, 0.2f * mesh.boundsDiagonal);

    // A box around the corner vertex 0 only.
    const float min[3] = {-0.1f, -0.1f, -0.1f}, max[3] = {0.1f, 0.1f, 0.1f};
    mesh.InvalidateCubeInOSpace(min, max);
    EXPECT_EQ(mesh.invalidRegionMin[0], -0.1f);
    EXPECT_EQ(mesh.invalidRegionMax[0], 0.1f);
    int invalid = 0;
    for (Node* leaf : mesh.leafNodes) invalid += leaf->PolygonRangeCount() > 0 && !(leaf->flags & Node::kDisplacementValid);
    EXPECT_EQ(invalid, 1);
    std::fill(grey.pixels.begin(), grey.pixels.end(), 102);  // the map changed: 0.4
    mesh.ValidateAllInOSpace(false);
    EXPECT_EQ(TotalValidatedNodes, 1);
    EXPECT_FLOAT_EQ(mesh.displacementDeltas.Element(0)[2], 0.4f * mesh.boundsDiagonal);
    // Far vertices kept their old delta.
    EXPECT_FLOAT_EQ(mesh.displacementDeltas.Element(mesh.GetVertexCount() - 1)[2], 0.2f * mesh.boundsDiagonal);
}

TEST(DisplacementPreview, BoxOutsideTheMeshWidensTheRegionOnly)
{
    TestMesh mesh;
    BuildTexturedGrid(mesh, 4);
    mesh.ValidateAllInOSpace(false);
    const float min[3] = {50, 50, 50}, max[3] = {60, 60, 60};
    mesh.InvalidateCubeInOSpace(min, max);
    EXPECT_EQ(mesh.invalidRegionMin[0], 50.0f);
    EXPECT_EQ(mesh.invalidRegionMax[1], 60.0f);
    for (Node* leaf : mesh.leafNodes)
        EXPECT_EQ((leaf->flags & Node::kDisplacementValid) != 0, leaf->PolygonRangeCount() > 0);
    mesh.ValidateAllInOSpace(false);
    EXPECT_EQ(TotalValidatedNodes, 0);
}

TEST(DisplacementPreview, ResizingRecomputesEveryVertex)
{
    TestMesh mesh;
    BuildTexturedGrid(mesh, 5);
    Picture white(2, 2, 255);
    mesh.materials = {white.Source(0.5f, 0.0f)};
    mesh.ValidateAllInOSpace(false);
    mesh.ValidateAllInOSpace(false);
    EXPECT_EQ(TotalValidatedVertices, 0);
    // Same count again: the deltas are emptied all the same.
    mesh.SetVertexCount(mesh.GetVertexCount());
    EXPECT_EQ(mesh.displacementDeltas.count, 0);
    mesh.ValidateAllInOSpace(false);
    EXPECT_EQ(TotalValidatedVertices, mesh.GetVertexCount());
    EXPECT_EQ(mesh.displacementDeltas.count, mesh.GetVertexCount());
}

TEST(DisplacementPreview, CornersWithoutTextureOrMapAddNothing)
{
    TestMesh mesh;
    BuildTexturedGrid(mesh, 2);
    Picture white(2, 2, 255);
    mesh.materials = {white.Source(1.0f, 0.0f), TVX_DisplacementSource{}};
    // Quad 0 loses its texture corners: vertex 0 (only in quad 0) gets no
    // sample; vertex 1 keeps the samples of quad 1.
    mesh.polygons[0].vt = {-1, -1, -1, -1};
    // Quad 3 uses material 1, which has no map, quad 2 a material that does not exist.
    mesh.polygons[3].material = 1;
    mesh.polygons[2].material = 7;
    mesh.ValidateAllInOSpace(false);
    const float full = mesh.boundsDiagonal;
    EXPECT_EQ(mesh.displacementDeltas.Element(0)[2], 0.0f);
    EXPECT_FLOAT_EQ(mesh.displacementDeltas.Element(1)[2], full);
    EXPECT_EQ(mesh.displacementDeltas.Element(8)[2], 0.0f);  // only in quad 3
    EXPECT_EQ(mesh.displacementDeltas.Element(6)[2], 0.0f);  // only in quad 2
}

TEST(DisplacementPreview, MaximumDisplacementComesFromMaterialsWithMaps)
{
    TestMesh mesh;
    BuildTexturedGrid(mesh, 2);
    Picture white(2, 2, 255);
    TVX_DisplacementSource noMap;
    noMap.strength = 9.0f;
    mesh.materials = {white.Source(0.25f, 0.0f), noMap, white.Source(0.75f, 0.0f)};
    mesh.UpdateDisplacementMapHelpers();
    EXPECT_FLOAT_EQ(mesh.maxDisplacement, mesh.boundsDiagonal * 0.75f);
    mesh.materials.clear();
    mesh.UpdateDisplacementMapHelpers();
    EXPECT_EQ(mesh.maxDisplacement, 0.0f);
}

TEST(DisplacementPreview, InvalidateAllReachesEveryNodeEvenWithoutExtent)
{
    TestMesh mesh;
    // Every vertex at one point: the diagonal is 0.
    mesh.Build(std::vector<float>(3 * 12, 1.0f),
               {TestPolygon({0, 1, 2}), TestPolygon({3, 4, 5}), TestPolygon({6, 7, 8}), TestPolygon({9, 10, 11})});
    mesh.ValidateAllInOSpace(false);
    ASSERT_TRUE(mesh.IsOctreeValid());
    mesh.InvalidateAllInOSpace();
    for (Node* leaf : mesh.leafNodes) EXPECT_FALSE(leaf->flags & Node::kDisplacementValid);
    mesh.ValidateAllInOSpace(false);
    EXPECT_EQ(TotalValidatedVertices, 12);
}

}  // namespace
