#include "tools/TVX_SmartCuller.h"

#include "app/AppTestScene.h"
#include "mesh/AffectedList.h"
#include "scene/TVX_Mesh.h"
#include "tools/ToolsFixture.h"
#include "tools/TVX_BrushTileManager.h"
#include "tools/TVX_CullingManager.h"

namespace {

struct Footprint : ToolsTest {
    void SetUp() override
    {
        ToolsTest::SetUp();
        culler = TVX_GetCullingManager()->SmartCuller();
        ASSERT_NE(culler, nullptr);
    }
    // A w x h tip of one value, the simplified tip non-zero where the tip is.
    void Tip(int w, int h, uint8_t value, float hardness = 0.0f, float size = 0.5f)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h, value);
        culler->PrepareBrush(hardness, size, 1.0f, w, h, pixels.data(), pixels.data());
    }
    TVX_SmartCuller* culler = nullptr;
};

TEST_F(Footprint, AmplitudeFromTheTip)
{
    Tip(8, 8, 128, 0.0f);
    float amplitude = 0;
    EXPECT_TRUE(culler->GetAmplitude_With_Simplified_Shape(amplitude, 0, 0, 0, 0));
    EXPECT_FLOAT_EQ(amplitude, 128.0f / 255.0f);
    Tip(8, 8, 128, 1.0f);
    culler->GetAmplitude_With_Simplified_Shape(amplitude, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(amplitude, 1.0f);
    // px = W exactly (x = half width): outside.
    EXPECT_FALSE(culler->GetAmplitude_With_Simplified_Shape(amplitude, 0, 0, culler->halfWidth, 0));
    EXPECT_EQ(amplitude, 0.0f);
}

TEST_F(Footprint, FlippedTipReadsTheMirroredColumn)
{
    std::vector<uint8_t> pixels(4 * 4);
    for (int i = 0; i < 16; ++i) pixels[i] = static_cast<uint8_t>(10 * (i % 4) + 1);
    culler->PrepareBrush(0.0f, 0.5f, 1.0f, 4, 4, pixels.data(), pixels.data());
    float plain = 0, flipped = 0;
    // Column 0 of the tip: x = -0.5 + a little.
    culler->GetAmplitude_With_Simplified_Shape(plain, 0, 0, 0.45f, 0.0f);
    // The flips are read when the dab prepares its brush.
    TVX_GetBrushTileManager()->FlipBrushTextureX = true;
    culler->GetAmplitude_With_Simplified_Shape(flipped, 0, 0, -0.45f, 0.0f);
    EXPECT_FLOAT_EQ(flipped, 1.0f / 255.0f);
    culler->PrepareBrush(0.0f, 0.5f, 1.0f, 4, 4, pixels.data(), pixels.data());
    culler->GetAmplitude_With_Simplified_Shape(flipped, 0, 0, -0.45f, 0.0f);
    TVX_GetBrushTileManager()->FlipBrushTextureX = false;
    EXPECT_EQ(plain, flipped);
    EXPECT_FLOAT_EQ(plain, 31.0f / 255.0f);
}

TEST_F(Footprint, DepthFactor)
{
    Tip(4, 4, 255, 0.25f);
    culler->depthFadeRange = 2.0f;
    culler->inverseDepthFadeRange = 0.5f;
    culler->startingPoint = {0, 0, 1};
    // The axis is the default view direction, +z.
    EXPECT_FLOAT_EQ(culler->GetDepthFactorForVertex({5, 3, 1}), 1.0f);
    EXPECT_NEAR(culler->GetDepthFactorForVertex({0, 0, 1 + 1.999f}), 0.25f, 1e-3f);
    EXPECT_EQ(culler->GetDepthFactorForVertex({0, 0, 3}), 0.0f);
    EXPECT_EQ(culler->GetDepthFactorForVertex({0, 0, -5}), 0.0f);
}

// A normal along the view's up axis still gives a full frame (the side axis
// stands in as the reference), so the tip does not collapse to its centre.
TEST_F(Footprint, AlignmentNeverCollapses)
{
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float m[16];
    TVX_SmartCuller::CalculateBrushOrientationRotationMatrix(m, identity, {0, 1, 0});
    for (int c = 0; c < 3; ++c) {
        float length = std::sqrt(m[c] * m[c] + m[4 + c] * m[4 + c] + m[8 + c] * m[8 + c]);
        EXPECT_NEAR(length, 1.0f, 1e-6f) << c;
    }
    // A normal facing the viewer gives the identity frame.
    TVX_SmartCuller::CalculateBrushOrientationRotationMatrix(m, identity, {0, 0, 1});
    // a = (0, 0, -1) x (0, 1, 0) = (1, 0, 0); b = a x (0, 0, -1) = (0, 1, 0).
    EXPECT_NEAR(m[0], 1.0f, 1e-6f);
    EXPECT_NEAR(m[5], 1.0f, 1e-6f);
    EXPECT_NEAR(m[10], 1.0f, 1e-6f);
}

TEST_F(Footprint, CentreInTriangle)
{
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    TVX_Vector3 out;
    EXPECT_TRUE(TVX_SmartCuller::Get2DCollisionPointWithTriangle({-1, -1, 2}, {1, -1, 2}, {0, 1, 2}, 0, 0, identity,
                                                                 out));
    EXPECT_NEAR(out.z, 2.0f, 1e-6f);
    EXPECT_FALSE(TVX_SmartCuller::Get2DCollisionPointWithTriangle({1, 1, 0}, {2, 1, 0}, {1, 2, 0}, 0, 0, identity, out));
    // An edge passing within 2^-10 of the centre: the corners' mean depth.
    const float e = 1.0f / 2048.0f;
    EXPECT_TRUE(TVX_SmartCuller::Get2DCollisionPointWithTriangle({-1, e, 3}, {1, e, 6}, {0, 1, 9}, 0, 0, identity, out));
    EXPECT_FLOAT_EQ(out.z, 6.0f);
}

// The fill spreads over connected front-facing polygons from the starting
// polygon and gives no weight across a back-facing strip.
TEST_F(Footprint, FillStopsAtBackFacingPolygons)
{
    TVX_Mesh mesh{nullptr};
    BuildGridMesh(mesh, 6, 1);
    mesh.RecalculateNormals(false);
    mesh.EnsureVertexPolygons();
    // Polygon 2 faces away.
    TVX_Vector3* normals = mesh.polygonNormals.begin_Vector_Writeable();
    normals[2] = {0, 0, -1};
    AffectedList::Prepare(&mesh);
    culler->PrepareMesh(&mesh, 0, nullptr);
    auto accept = [](TVX_SmartCuller*, TVX_MeshRoot*, TVX_Viewport*, void*, float, float, int, float& weight) {
        weight = 1.0f;
        return true;
    };
    culler->PerformIteration_B(nullptr, 0, 0, accept, nullptr);
    std::vector<int> reached;
    for (int i = 0; i < AffectedList::affectedVertexCount; ++i) reached.push_back(AffectedList::affectedVertices[i].index);
    std::sort(reached.begin(), reached.end());
    // Polygons 0 and 1 (columns 0..2, both rows); the corners of polygon 2
    // are reached from polygon 1, but nothing beyond it.
    EXPECT_EQ(reached, (std::vector<int>{0, 1, 2, 7, 8, 9}));
    culler->backfaceTest = false;
    AffectedList::Prepare(&mesh);
    culler->PerformIteration_B(nullptr, 0, 0, accept, nullptr);
    EXPECT_EQ(AffectedList::affectedVertexCount, 14);
    culler->backfaceTest = true;
}

// The fill looks at each polygon once; it must list the same vertices with
// the same weights in the same order as the plain flood that looks at a
// polygon again from each of its corners (written out here), with hidden
// and back-facing polygons and with vertices refused inside the footprint.
TEST_F(Footprint, FillListsWhatThePlainFloodLists)
{
    TVX_Mesh mesh{nullptr};
    BuildGridMesh(mesh, 20, 20);
    mesh.RecalculateNormals(false);
    mesh.EnsureVertexPolygons();
    for (int p : {45, 46, 90, 210, 211, 212}) mesh.polygonFlags[static_cast<size_t>(p)] |= TKZMPolygon_Hidden;
    TVX_Vector3* normals = mesh.polygonNormals.begin_Vector_Writeable();
    for (int p : {120, 121, 300}) normals[p] = {0, 0, -1};
    using Callback = bool (*)(TVX_SmartCuller*, TVX_MeshRoot*, TVX_Viewport*, void*, float, float, int, float&);
    // Inside a disc around the grid's centre; the second also refuses every
    // vertex whose index is a multiple of 7, so refused corners lie inside.
    const Callback disc = [](TVX_SmartCuller*, TVX_MeshRoot*, TVX_Viewport*, void*, float, float, int v, float& w) {
        const int x = v % 21, y = v / 21;
        w = 1.0f / static_cast<float>(1 + v % 5);
        return (x - 10) * (x - 10) + (y - 10) * (y - 10) < 49;
    };
    const Callback holes = [](TVX_SmartCuller*, TVX_MeshRoot*, TVX_Viewport*, void*, float, float, int v, float& w) {
        const int x = v % 21, y = v / 21;
        w = 0.5f;
        return v % 7 != 0 && (x - 10) * (x - 10) + (y - 10) * (y - 10) < 64;
    };
    for (Callback callback : {disc, holes}) {
        SCOPED_TRACE(callback == disc ? "disc" : "holes");
        const int start = 10 * 20 + 10;
        // The plain flood.
        std::vector<std::pair<int, float>> expected;
        std::vector<char> listed(static_cast<size_t>(mesh.GetVertexCount()), 0);
        std::vector<int> stack;
        for (int c = 0; c < mesh.vGetPolyN(start); ++c) stack.push_back(mesh.vGetPolyV(start, c));
        while (!stack.empty()) {
            const int vertex = stack.back();
            stack.pop_back();
            for (int i = 0; i < mesh.GetVertexPolygonCount(vertex); ++i) {
                const int polygon = mesh.GetVertexPolygons(vertex)[i];
                if (mesh.IsPolyHidden(polygon) || normals[polygon].z < 0.0f) continue;
                for (int c = 0; c < mesh.vGetPolyN(polygon); ++c) {
                    const int corner = mesh.vGetPolyV(polygon, c);
                    float weight = 0.0f;
                    if (listed[static_cast<size_t>(corner)] || !callback(culler, &mesh, nullptr, nullptr, 0, 0, corner, weight))
                        continue;
                    expected.emplace_back(corner, weight);
                    listed[static_cast<size_t>(corner)] = 1;
                    stack.push_back(corner);
                }
            }
        }
        ASSERT_GT(expected.size(), 50u);
        AffectedList::Prepare(&mesh);
        culler->PrepareMesh(&mesh, start, nullptr);
        culler->PerformIteration_B(nullptr, 0, 0, callback, nullptr);
        ASSERT_EQ(AffectedList::affectedVertexCount, static_cast<int>(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(AffectedList::affectedVertices[i].index, expected[i].first) << i;
            EXPECT_EQ(AffectedList::affectedVertices[i].weight, expected[i].second) << i;
        }
    }
}

}  // namespace
