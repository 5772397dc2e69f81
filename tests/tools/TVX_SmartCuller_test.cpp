#include "tools/brushstate/TVX_SmartCuller.h"

#include <cmath>

#include "app/AppTestScene.h"
#include "mesh/AffectedList.h"
#include "scene/TVX_Mesh.h"
#include "tools/ToolsFixture.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/TVX_Brush_V4.h"
#include "tools/brushstate/TVX_CullingManager.h"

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

namespace {

// The plain flood with the brushes' own callback called for every corner it
// meets, a polygon looked at again from each of its corners.
std::vector<std::pair<int, float>> PlainBrushFlood(TVX_SmartCuller* culler, TVX_Mesh& mesh, int start, void* brush)
{
    std::vector<std::pair<int, float>> listed;
    std::vector<char> taken(static_cast<size_t>(mesh.GetVertexCount()), 0);
    std::vector<int> stack;
    for (int c = 0; c < mesh.vGetPolyN(start); ++c) stack.push_back(mesh.vGetPolyV(start, c));
    const TVX_Vector3* normals = mesh.polygonNormals.begin_Vector();
    while (!stack.empty()) {
        const int vertex = stack.back();
        stack.pop_back();
        for (int i = 0; i < mesh.GetVertexPolygonCount(vertex); ++i) {
            const int polygon = mesh.GetVertexPolygons(vertex)[i];
            if (mesh.IsPolyHidden(polygon) || Dot(normals[polygon], culler->WorldToBrushZDir()) < 0.0f) continue;
            for (int c = 0; c < mesh.vGetPolyN(polygon); ++c) {
                const int corner = mesh.vGetPolyV(polygon, c);
                float weight = 0.0f;
                if (taken[static_cast<size_t>(corner)] ||
                    !SmartBackface_ConsiderVertex(culler, &mesh, nullptr, brush, 0, 0, corner, weight))
                    continue;
                if (weight > 1e-30f) listed.emplace_back(corner, weight);
                taken[static_cast<size_t>(corner)] = 1;
                stack.push_back(corner);
            }
        }
    }
    return listed;
}

// A grid of `side` x `side` quads centred on the origin, its height a gentle
// wave (so the depth fade varies), with its tables.
void CentredGrid(TVX_Mesh& mesh, int side)
{
    BuildGridMesh(mesh, side, side);
    float* p = mesh.baseVertices.data;
    for (int v = 0; v < mesh.GetVertexCount(); ++v) {
        p[3 * v] -= 0.5f;
        p[3 * v + 1] -= 0.5f;
        p[3 * v + 2] = 0.05f * std::sin(7.0f * p[3 * v]) * std::cos(5.0f * p[3 * v + 1]);
    }
    mesh.CopyBaseVerticesToResolvedVertices();
    mesh.RecalculateNormals(false);
    mesh.EnsureVertexPolygons();
}

}  // namespace

// The brushes' dab reads the mesh through its own flat copy of the polygons'
// corners and weighs vertices inline; it must list what the plain flood
// with the brushes' callback lists, in the same order with the same weights:
// over triangles and quads and over larger polygons, with a vertex at two
// corners of a polygon, a vertex with many polygons, hidden and back-facing
// polygons, hidden and locked vertices, flipped tips, the depth fade and a
// symmetric brush; and again after the mesh's corners change.
// Cleaning the temporary memory, the culling manager's or the application's,
// frees the corner table (16 bytes a quad) and the fill's stack; the next
// dab makes them again and lists the same.
TEST_F(Footprint, CleaningTemporaryMemoryFreesTheTablesAndChangesNoDab)
{
    struct Brush : TVX_Brush_V4 {};
    Brush brush;
    brush.dabCullingMethod = TCullingMethod_Smart;
    TVX_Mesh mesh{nullptr};
    CentredGrid(mesh, 30);
    std::vector<uint8_t> tip(16 * 16, 200);
    culler->PrepareBrush(0.3f, 0.4f, 1.0f, 16, 16, tip.data(), tip.data());
    const TVX_Vector3 point{0.0f, 0.0f, 0.0f};
    culler->PrepareMesh(&mesh, 15 * 30 + 15, &point);
    const auto dab = [&] {
        AffectedList::Prepare(&mesh);
        culler->PerformIteration_B(nullptr, 0, 0, SmartBackface_ConsiderVertex, &brush);
        return std::vector<TVX_AffectedEntry>(AffectedList::affectedVertices.get(),
                                              AffectedList::affectedVertices.get() + AffectedList::affectedVertexCount);
    };
    const std::vector<TVX_AffectedEntry> first = dab();
    ASSERT_GT(first.size(), 10u);
    EXPECT_GE(culler->TemporaryBytes(), 16u * 30 * 30);
    TVX_GetCullingManager()->CleanTemporaryMemory();
    EXPECT_EQ(culler->TemporaryBytes(), 0u);
    const std::vector<TVX_AffectedEntry> again = dab();
    // The application's cleaning reaches the culler too.
    ASSERT_GE(culler->TemporaryBytes(), 16u * 30 * 30);
    App->CleanTemporaryMemory();
    EXPECT_EQ(culler->TemporaryBytes(), 0u);
    ASSERT_EQ(again.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(again[i].index, first[i].index);
        EXPECT_EQ(again[i].weight, first[i].weight);
    }
}

TEST_F(Footprint, BrushDabListsWhatThePlainFloodLists)
{
    struct Case {
        const char* name;
        void (*edit)(TVX_Mesh& mesh);
        bool flipX, flipY, smart, symmetric;
    };
    const Case cases[] = {
        {"quads", [](TVX_Mesh&) {}, false, false, false, false},
        {"hidden, back-facing, locked, flipped, faded",
         [](TVX_Mesh& mesh) {
             for (int p : {300, 301, 302, 333, 420}) mesh.polygonFlags[static_cast<size_t>(p)] |= TKZMPolygon_Hidden;
             TVX_Vector3* normals = mesh.polygonNormals.begin_Vector_Writeable();
             for (int p : {500, 501, 530}) normals[p] = {0, 0, -1};
             for (int v : {470, 471, 600}) mesh.vertexInfo[static_cast<size_t>(v)].flags |= TKZMVertex_Locked;
             for (int v : {640, 700}) mesh.vertexInfo[static_cast<size_t>(v)].flags |= TKZMVertex_Hidden;
         },
         true, true, true, false},
        {"symmetric", [](TVX_Mesh&) {}, false, true, true, true},
        {"triangles and a pentagon",
         [](TVX_Mesh& mesh) {
             // Quad 0 becomes a pentagon through vertex 2; quad 470 a triangle.
             TKZMPolygon& pentagon = mesh.GetPolygon(0);
             pentagon.SetCount(5);
             const int five[5] = {0, 1, 2, 32, 31};
             for (int k = 0; k < 5; ++k) pentagon.points[k].v = pentagon.points[k].vt = five[k];
             mesh.GetPolygon(470).TruncateCount(3);
             mesh.InvalidateVertexPolygons();
         },
         false, false, false, false},
        {"a vertex at two corners",
         [](TVX_Mesh& mesh) {
             TKZMPolygon& quad = mesh.GetPolygon(465);
             quad.points[2].v = quad.points[1].v;
             mesh.InvalidateVertexPolygons();
         },
         false, false, false, false},
        {"a vertex with many polygons",
         [](TVX_Mesh& mesh) {
             // Eight quads around vertex 480 become sixteen triangles
             // through it (the grid's last eight quads are reused).
             const int side = 30, centre = 15 * (side + 1) + 15;
             const int ring[8] = {centre - side - 2, centre - side - 1, centre - side, centre + 1,
                                  centre + side + 2, centre + side + 1, centre + side, centre - 1};
             const int quads[4] = {14 * side + 14, 14 * side + 15, 15 * side + 14, 15 * side + 15};
             int next = 0;
             for (int k = 0; k < 8; ++k) {
                 const int polygon = k < 4 ? quads[k] : side * side - 1 - (k - 4);
                 TKZMPolygon& triangle = mesh.GetPolygon(polygon);
                 triangle.SetCount(3);
                 const int corners[3] = {centre, ring[k], ring[(k + 1) % 8]};
                 for (int c = 0; c < 3; ++c) triangle.points[c].v = triangle.points[c].vt = corners[c];
                 ++next;
             }
             for (int k = 0; k < 8; ++k) {
                 TKZMPolygon& triangle = mesh.GetPolygon(side * side - 5 - k);
                 triangle.SetCount(3);
                 const int corners[3] = {centre, ring[(k + 1) % 8], ring[k]};
                 for (int c = 0; c < 3; ++c) triangle.points[c].v = triangle.points[c].vt = corners[c];
             }
             mesh.InvalidateVertexPolygons();
             mesh.RecalculateNormals(false);
         },
         false, false, false, false},
    };
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    ASSERT_NE(tiles, nullptr);
    // A round tip whose values fall off towards its rim, its simplified tip
    // only the inner part, so amplitude and inside-ness differ.
    constexpr int kTip = 40;
    std::vector<uint8_t> tip(kTip * kTip), simplified(kTip * kTip);
    for (int y = 0; y < kTip; ++y)
        for (int x = 0; x < kTip; ++x) {
            const float r = std::hypot(x + 0.5f - kTip / 2.0f, y + 0.25f - kTip / 2.0f) / (kTip / 2.0f);
            tip[static_cast<size_t>(y * kTip + x)] = r < 1.0f ? static_cast<uint8_t>(255 * (1.0f - r) + x % 3) : 0;
            simplified[static_cast<size_t>(y * kTip + x)] = r < 0.85f && (x + y) % 11 ? 1 : 0;
        }
    struct Brush : TVX_Brush_V4 {};
    Brush brush;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVX_Mesh mesh{nullptr};
        CentredGrid(mesh, 30);
        // The symmetry map pairs each vertex with its mirror across x = 0;
        // the positive side is the master.
        std::vector<int32_t> mirror(static_cast<size_t>(mesh.GetVertexCount()));
        for (int v = 0; v < mesh.GetVertexCount(); ++v) mirror[static_cast<size_t>(v)] = v % 31 < 15 ? v - v % 31 + 30 - v % 31 : v;
        if (c.symmetric) mesh.activeVertexMap = mirror.data();
        tiles->FlipBrushTextureX = c.flipX;
        tiles->FlipBrushTextureY = c.flipY;
        brush.symmetric = c.symmetric;
        brush.dabCullingMethod = c.smart ? TCullingMethod_Smart : TCullingMethod_BackFaces;
        culler->PrepareBrush(0.3f, 0.4f, 1.0f, kTip, kTip, tip.data(), simplified.data());
        const int start = 15 * 30 + 15;
        const TVX_Vector3 point{0.0f, 0.0f, 0.0f};
        culler->PrepareMesh(&mesh, start, &point);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "as built" : "after the edit");
            if (round == 1) c.edit(mesh);
            AffectedList::Prepare(&mesh);
            culler->PerformIteration_B(nullptr, 0, 0, SmartBackface_ConsiderVertex, &brush);
            mesh.EnsureVertexPolygons();
            const std::vector<std::pair<int, float>> expected = PlainBrushFlood(culler, mesh, start, &brush);
            ASSERT_GT(expected.size(), 100u);
            ASSERT_EQ(AffectedList::affectedVertexCount, static_cast<int>(expected.size()));
            for (size_t i = 0; i < expected.size(); ++i) {
                ASSERT_EQ(AffectedList::affectedVertices[i].index, expected[i].first) << i;
                ASSERT_EQ(AffectedList::affectedVertices[i].weight, expected[i].second) << i;
            }
        }
        mesh.activeVertexMap = nullptr;
    }
    tiles->FlipBrushTextureX = tiles->FlipBrushTextureY = false;
}
