// The developer smoothing variants on a 2 x 2 grid of unit quads (vertex
// and texture vertex (i, j) at index 3 j + i, the centre is 4): what each
// writes for the centre, compared with the averages worked out by hand.
#include "legacy/TVX_DeveloperGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene/SceneFixtures.h"
#include "scene/TVX_Mesh.h"

namespace {

struct DeveloperSmoothing : SceneTest {
    void SetUp() override
    {
        SceneTest::SetUp();
        MeshSpec spec = GridSpec(2, 2, true);
        spec.textureVertices.insert(spec.textureVertices.end(), {0.25f, 0.75f});  // 9: used by no polygon
        BuildMesh(mesh, spec);
        mesh.maxEdgeLength = 1.0f;
        SetSelection(1.0f);
    }
    void SetSelection(float weight)
    {
        for (int v = 0; v < mesh.GetVertexCount(); ++v) mesh.resolvedVertexSelection.Element(v)[0] = weight;
    }
    std::vector<float> Texture() const
    {
        std::vector<float> uv;
        for (int j = 0; j <= 2; ++j)
            for (int i = 0; i <= 2; ++i) uv.insert(uv.end(), {i / 2.0f, j / 2.0f});
        uv.insert(uv.end(), {0.25f, 0.75f});
        return uv;
    }

    TVX_Mesh mesh{nullptr};
};

// The centre's neighbours are the four edge neighbours, each met in two
// quads: the plain average is (0.5, 0.5); the selection weight blends it
// with the input, and a texture vertex without polygons writes nothing.
TEST_F(DeveloperSmoothing, RegularTextureSmoothingAveragesTheNeighbours)
{
    std::vector<float> input = Texture();
    input[8] = 0.9f;
    input[9] = 0.8f;
    for (float weight : {1.0f, 0.0f, 0.25f}) {
        SCOPED_TRACE(weight);
        SetSelection(weight);
        std::vector<float> output(input.size(), std::nanf(""));
        ASSERT_TRUE(Smooth_TVertexRegular(&mesh, 4, 0.0f, input.data(), output.data(), false, false, 0, false));
        EXPECT_FLOAT_EQ(output[8], weight * 0.5f + (1 - weight) * 0.9f);
        EXPECT_FLOAT_EQ(output[9], weight * 0.5f + (1 - weight) * 0.8f);
        for (size_t i = 0; i < output.size(); ++i) {
            if (i == 8 || i == 9) continue;
            EXPECT_TRUE(std::isnan(output[i])) << i;
        }
    }
    std::vector<float> output(input.size(), std::nanf(""));
    EXPECT_FALSE(Smooth_TVertexRegular(&mesh, 9, 0.0f, input.data(), output.data(), false, false, 0, false));
    EXPECT_FALSE(Smooth_TVertex4(&mesh, 9, 100.0f, input.data(), output.data(), false, false, 0, false));
    for (float value : output) EXPECT_TRUE(std::isnan(value));
}

// Each neighbour weighs its texture distance (in hundredths) over its mesh
// distance (edge length 1 = the maximum): moved to u = 0.6, the centre is
// pulled by the farther neighbours harder.
TEST_F(DeveloperSmoothing, StretchWeightedTextureSmoothing)
{
    std::vector<float> input = Texture();
    input[8] = 0.6f;
    const double neighbours[4][2] = {{0.5, 0.0}, {0.0, 0.5}, {1.0, 0.5}, {0.5, 1.0}};
    double sum[2] = {0, 0}, weights = 0;
    for (const auto& n : neighbours) {
        const double w = std::hypot(n[0] - 0.6, n[1] - 0.5) / 0.01;
        sum[0] += 2 * w * n[0];
        sum[1] += 2 * w * n[1];
        weights += 2 * w;
    }
    std::vector<float> output(input.size(), std::nanf(""));
    ASSERT_TRUE(Smooth_TVertex4(&mesh, 4, 50.0f, input.data(), output.data(), false, false, 0, false));
    // strength 50 x selection 1 x 0.01: halfway
    EXPECT_NEAR(output[8], 0.5 * sum[0] / weights + 0.5 * 0.6, 1e-6);
    EXPECT_NEAR(output[9], 0.5 * sum[1] / weights + 0.5 * 0.5, 1e-6);
}

// Edges at their rest length pull with weight 0 (nothing is written);
// raised by 1, all four edges are stretched alike and the centre moves
// towards their average by the strength in percent.
TEST_F(DeveloperSmoothing, RestLengthSmoothingPullsOnlyAlongStretchedEdges)
{
    std::vector<float> input(mesh.baseVertices.data, mesh.baseVertices.data + 27);
    std::vector<float> output(27, std::nanf(""));
    EXPECT_TRUE(Smooth_Vertex3(&mesh, 4, 100.0f, input.data(), output.data(), false, false, 0, false));
    for (float value : output) EXPECT_TRUE(std::isnan(value));
    input[14] = 1.0f;
    ASSERT_TRUE(Smooth_Vertex3(&mesh, 4, 50.0f, input.data(), output.data(), false, false, 0, false));
    EXPECT_FLOAT_EQ(output[12], 1.0f);
    EXPECT_FLOAT_EQ(output[13], 1.0f);
    EXPECT_FLOAT_EQ(output[14], 0.5f);
    EXPECT_TRUE(std::isnan(output[11]));
}

// Without a current object the triangle test does nothing and says nothing.
TEST_F(DeveloperSmoothing, TheTriangleTestNeedsACurrentMesh)
{
    TestNewGeometry();
    EXPECT_TRUE(os.boxes.empty());
}

}  // namespace
