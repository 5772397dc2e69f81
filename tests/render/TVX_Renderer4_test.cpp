// The frame renderer's software back end, picking and the display box, headless.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "render/ReferenceRasterizer.h"
#include "render/RenderScene.h"
#include "support/GLTestContext.h"

namespace renderer4_test {

constexpr int kSide = 64;

// A software setup of kSide x kSide pixels over the unit square, the
// background captured as a fixed grey.
struct SoftwareFrame : RenderScene {
    void SetUp() override
    {
        RenderScene::SetUp();
        setup.InitializeDefaults(nullptr);
        LookAtUnitSquare(setup.Viewport, kSide, kSide);
        setup.RenderType = TVX_RenderType_Software;
        setup.View = TVX_View_CurrentMapChannel;
        setup.ThreadCount = 1;
        TVX_Render_AssignCaptureBackground([](int, int, int w, int h, unsigned char* rgb) {
            std::memset(rgb, 40, static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
            return true;
        });
    }
    // The colour texture view: the frame draws every mesh marked
    // ForceColorTextureDisplay with it, whatever the view.
    void Render()
    {
        for (auto& object : objects)
            if (TVX_Mesh* mesh = object->GetMesh()) mesh->ForceColorTextureDisplay = true;
        renderer.RenderImage(&setup);
        renderer.WaitForCompletion();
    }
    const unsigned char* Pixel(int x, int y) const { return setup.ColorImage.pixels.data() + 4 * (y * kSide + x); }
    int CountPixels(const unsigned char* rgba) const
    {
        int n = 0;
        for (int i = 0; i < kSide * kSide; ++i) n += std::memcmp(setup.ColorImage.pixels.data() + 4 * i, rgba, 4) == 0;
        return n;
    }
    // Binds a new 3-byte map of `pixels` to the colour channel of material 0 of the mesh.
    TKZMMaterialMapSource* BindColourMap(TVX_Mesh* mesh, const std::vector<unsigned char>& pixels, int w, int h)
    {
        sources.push_back(std::make_unique<TKZMMaterialMapSource>());
        TKZMMaterialMapSource* source = sources.back().get();
        EXPECT_TRUE(source->CreateWithPixelData(const_cast<unsigned char*>(pixels.data()), w, h, 3, false));
        auto* map = new TKZMMaterialMap();
        map->SetMapSource(source->GetID());
        mesh->AddMaterialMap(map);
        mesh->materials->Get(0)->GetChannelFromName("Color")->SetMapID(map->GetID());
        return source;
    }

    std::vector<std::unique_ptr<TKZMMaterialMapSource>> sources;  // outlive the meshes
    TVX_RenderSetup setup;
    TVX_Renderer4 renderer;
};

TEST(Renderer4ViewTable, EntriesAndTheirBackEnds)
{
    struct Row {
        int view;
        const char* openGL;
        const char* software;  // null: none
    };
    const Row rows[] = {
        {1, "DrawOctreeNode_LayerColors_GL", nullptr},
        {2, "DrawOctreeNode_MaterialColors_GL", nullptr},
        {3, "DrawOctreeNode_SimpleGrey_GL", nullptr},  // no row of its own
        {4, "DrawOctreeNode_SimpleGrey_GL", nullptr},
        {5, "DrawOctreeNode_HotSelectionView_GL", nullptr},
        {6, "DrawOctreeNode_BrushTileView_GL", "DrawOctreeNode_BrushTileView_Software"},
        {7, "DrawOctreeNode_ResolutionVisualizer_GL", "DrawOctreeNode_ResolutionVisualizer_Software"},
        {8, "DrawOctreeNode_QuickRender_GL", nullptr},
        {9, "DrawOctreeNode_SimpleGrey_GL", "DrawOctreeNode_CurrentMaplayer_Software"},
        {10, "DrawOctreeNode_CurrentMapChannel_GL", "DrawOctreeNode_CurrentMapChannel_Software"},
        {11, "DrawOctreeNode_SimpleGrey_GL", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.view);
        const TVX_Renderer4::ViewEntry& entry = TVX_Renderer4::GetViewEntry(row.view);
        EXPECT_STREQ(entry.openGLName, row.openGL);
        EXPECT_NE(entry.openGL, nullptr);
        if (row.software) {
            EXPECT_STREQ(entry.softwareName, row.software);
            EXPECT_EQ(TVX_Renderer4::ChooseDrawingFunction(TVX_RenderType_Software, row.view, nullptr), entry.software);
        } else {
            EXPECT_EQ(TVX_Renderer4::ChooseDrawingFunction(TVX_RenderType_Software, row.view, nullptr), nullptr);
        }
        EXPECT_EQ(TVX_Renderer4::ChooseDrawingFunction(TVX_RenderType_OpenGL, row.view, nullptr), entry.openGL);
        // Another render type keeps the previous frame's function.
        const auto previous = TVX_Renderer4::DrawOctreeNode_ColorTextureRender_Software_Static;
        EXPECT_EQ(TVX_Renderer4::ChooseDrawingFunction(2, row.view, previous), previous);
    }
}

// The software frame against the reference fill of the polygon's fan
// triangles (0, j + 1, j + 2): a pentagon whose fan from corner 0 covers a
// different area than any other triangulation would, textured.
TEST_F(SoftwareFrame, PolygonsAreFilledAsFansFromTheirFirstCorner)
{
    MeshSpec spec;
    spec.positions = {0.1f, 0.1f, 0.0f, 0.9f, 0.2f, 0.0f, 0.5f, 0.35f, 0.0f, 0.8f, 0.85f, 0.0f, 0.15f, 0.7f, 0.0f};
    spec.textureVertices = {0.0f, 0.0f, 1.0f, 0.1f, 0.5f, 0.3f, 0.9f, 0.9f, 0.1f, 0.8f};
    spec.polygons = {{0, 1, 2, 3, 4}};
    spec.textureCorners = {{0, 1, 2, 3, 4}};
    TVX_Object* object = AddObject(spec);
    object->GetMesh()->GetPolygon(0).material = 0;
    const std::vector<unsigned char> map = GLTestPattern(16, 16, 3, 1);
    BindColourMap(object->GetMesh(), map, 16, 16);
    Render();

    std::vector<unsigned char> expected(static_cast<size_t>(kSide) * kSide * 4);
    std::vector<float> depth(static_cast<size_t>(kSide) * kSide, 0.0f);
    for (int i = 0; i < kSide * kSide; ++i) expected[4 * i] = expected[4 * i + 1] = expected[4 * i + 2] = 40;
    ReferenceFillTarget target;
    target.width = target.height = kSide;
    target.pixels = expected.data();
    target.depth = depth.data();
    target.depthTest = true;
    target.map = map.data();
    target.mapWidth = target.mapHeight = 16;
    target.vertexColors = true;
    const float* m = setup.Viewport.CombinedMatrix;
    for (int j = 0; j < 3; ++j) {
        ReferenceTriangle triangle;
        const int corners[3] = {0, j + 1, j + 2};
        for (int k = 0; k < 3; ++k) {
            const float* p = &spec.positions[3 * corners[k]];
            const float nx = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
            const float ny = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
            const float nz = p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14];
            triangle.position[k][0] = (nx + 1.0f) * 0.5f * kSide;
            triangle.position[k][1] = (ny + 1.0f) * 0.5f * kSide;
            triangle.position[k][2] = (1.0f - nz) * 0.5f;
            triangle.uv[k][0] = spec.textureVertices[2 * corners[k]];
            triangle.uv[k][1] = spec.textureVertices[2 * corners[k] + 1];
            for (float& c : triangle.color[k]) c = 1.0f;
        }
        ReferenceFillTriangle(target, triangle);
    }
    int filled = 0;
    for (int i = 0; i < kSide * kSide; ++i) {
        ASSERT_EQ(std::memcmp(setup.ColorImage.pixels.data() + 4 * i, expected.data() + 4 * i, 4), 0) << i;
        filled += expected[4 * i + 3] == 255;
    }
    EXPECT_GT(filled, 500);
    EXPECT_EQ(std::memcmp(setup.DepthBuffer.GetDataFloat(), depth.data(), depth.size() * sizeof(float)), 0);
}

// Counts GetColorMapFromPolygon: the view looks the map up once per run of
// polygons of one material.
struct CountingMesh : TVX_Mesh {
    using TVX_Mesh::TVX_Mesh;
    TKZMMaterialMapSource* GetColorMapFromPolygon(TVX_Viewport* viewport, int polygon) override
    {
        lookups.push_back(polygon);
        return TVX_Mesh::GetColorMapFromPolygon(viewport, polygon);
    }
    std::vector<int> lookups;
};

TEST_F(SoftwareFrame, OneMapLookupPerRunOfAMaterial)
{
    objects.push_back(std::make_unique<TVX_Object>());
    TVX_Object* object = objects.back().get();
    auto* mesh = new CountingMesh(object);
    BuildMesh(*mesh, GridSpec(4, 1, true));
    mesh->RecalculateNormals(false);
    auto* second = new TKZMMaterial();
    second->SetName("Second");
    mesh->materials->AddItem(second);
    const int materials[4] = {0, 0, 1, 0};
    for (int p = 0; p < 4; ++p) mesh->GetPolygon(p).material = materials[p];
    object->SetMesh(mesh);
    // The grid spans 4 x 1 world units: look at all of it.
    setup.Viewport.SetLookAtForLoadingOnly({2.0f, 0.5f, 0.0f});
    setup.Viewport.SetZoomForLoadingOnly(2.0f);
    Render();
    // The polygons in drawing order (nodes in list order, one thread), and
    // where a node starts or the material changes.
    std::vector<int> runs;
    int polygons = 0;
    for (TKZMOctreeNode<int>* node : setup.NodeList) {
        int previous = -2;
        for (int i = node->firstPolygon; i < node->endPolygon; ++i, ++polygons) {
            const int polygon = mesh->visiblePolygons[static_cast<size_t>(i)];
            if (materials[polygon] != previous) runs.push_back(polygon);
            previous = materials[polygon];
        }
    }
    EXPECT_EQ(polygons, 4);
    EXPECT_EQ(mesh->lookups, runs);
    EXPECT_LT(mesh->lookups.size(), 4u);
}

// Lighting: shade = clamp(0.2 + |n . d|, 0, 1); a normal along the view
// direction gives 1.2, clamped to 1: white stays white, and the shade byte
// kept per pixel is 255; a normal at 60 degrees gives 0.7.
TEST_F(SoftwareFrame, ShadeIsClampedToOne)
{
    MeshSpec spec;
    AddQuad(spec, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    TVX_Object* object = AddObject(spec);
    setup.UseLighting = true;
    setup.KeepPixelInfo = true;
    Render();
    EXPECT_EQ(Pixel(32, 32)[0], 255);
    EXPECT_EQ(setup.PixelMaskImage.pixels[32 * kSide + 32], 255);

    TVX_Mesh* mesh = object->GetMesh();
    const float tilted[3] = {0.0f, std::sqrt(0.75f), 0.5f};
    for (int v = 0; v < 4; ++v) std::memcpy(mesh->vertexNormals.Element(v), tilted, sizeof tilted);
    Render();
    EXPECT_EQ(setup.PixelMaskImage.pixels[32 * kSide + 32], static_cast<unsigned char>(0.7f * 255.0f));
}

TEST_F(SoftwareFrame, BackFacesAreSkippedUnlessTheObjectIsDoubleSided)
{
    MeshSpec spec;
    AddQuad(spec, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    std::swap(spec.polygons[0][1], spec.polygons[0][3]);  // clockwise seen from the viewer
    TVX_Object* object = AddObject(spec);
    const unsigned char white[4] = {255, 255, 255, 255};
    Render();
    EXPECT_EQ(CountPixels(white), 0);
    object->RenderDoubleSided = true;
    Render();
    EXPECT_EQ(CountPixels(white), kSide * kSide);
}

// ThreadCount 0 draws inline; a cancelled frame and a frame without objects
// make no callback; a frame that finishes makes exactly one.
TEST_F(SoftwareFrame, CompletionCallbackAndCancellation)
{
    MeshSpec spec;
    AddQuad(spec, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
    AddObject(spec);
    int finished = 0;
    setup.OnFinished = [](void* data) { ++*static_cast<int*>(data); };
    setup.OnFinishedData = &finished;

    for (int threads : {0, 1, 2, 100}) {
        SCOPED_TRACE(threads);
        setup.ThreadCount = threads;
        Render();
        EXPECT_EQ(renderer.GetDrawnNodeCount(), 1);
        EXPECT_FALSE(renderer.IsRendering());
    }
    EXPECT_EQ(finished, 4);

    // Cancelled before the frame body ran its first object.
    setup.ThreadCount = 1;
    TVX_Render_AssignObjectQueue([this](int) {
        std::vector<TVX_Object*> queue{objects[0].get()};
        setup.Cancel = true;  // as CancelRender would, right after the start
        return queue;
    });
    renderer.RenderImage(&setup);
    setup.Cancel = true;
    renderer.WaitForCompletion();
    EXPECT_EQ(finished, 4);
    EXPECT_FALSE(setup.IsRendering());

    setup.RenderFlags = TVX_Render_NoObjects;
    Render();
    EXPECT_EQ(finished, 4);
    EXPECT_EQ(renderer.GetDrawnNodeCount(), 0);
    EXPECT_EQ(Pixel(10, 10)[0], 40);  // the background was drawn
}

// The split output: RGB and alpha of the colour image.
TEST_F(SoftwareFrame, SplitOutputCopiesColourAndAlpha)
{
    MeshSpec spec;
    AddQuad(spec, 0.0f, 0.0f, 0.5f, 1.0f, 0.0f);
    AddObject(spec);
    setup.SplitOutput = true;
    Render();
    ASSERT_EQ(setup.OutputRGBImage.width, kSide);
    EXPECT_EQ(setup.OutputAlphaImage.pixels[10 * kSide + 5], 255);
    EXPECT_EQ(setup.OutputAlphaImage.pixels[10 * kSide + 50], 0);
    EXPECT_EQ(setup.OutputRGBImage.pixels[3 * (10 * kSide + 50)], 40);
}

// ---- Overlays ---------------------------------------------------------------------------------

struct LineCase {
    const char* what;
    float a[3], b[3];
    int pixels;  // written
};

// The software line: clipped to the inner frame, the end point left out,
// depth-tested against the stored depth with the bias the caller adds.
TEST(Renderer4Line, ClippingEndPointAndDepth)
{
    constexpr int W = 20, H = 10;
    const LineCase cases[] = {
        {"horizontal of length 5 draws 5", {3, 4, 0.5f}, {8, 4, 0.5f}, 5},
        {"zero length draws nothing", {3, 4, 0.5f}, {3, 4, 0.5f}, 0},
        {"left of x = 1 draws nothing", {-5, 4, 0.5f}, {0.5f, 4, 0.5f}, 0},
        {"crossing the left border is cut at x = 1", {-5, 4, 0.5f}, {6, 4, 0.5f}, 5},
        {"crossing the right border is cut at x = width - 2", {10, 4, 0.5f}, {30, 4, 0.5f}, 8},
        {"vertical from 2 to 7", {5, 2, 0.5f}, {5, 7, 0.5f}, 5},
        {"behind the surface", {3, 4, 0.2f}, {8, 4, 0.2f}, 0},
        {"in the outer frame", {3, 0.5f, 0.5f}, {8, 0.5f, 0.5f}, 0},
    };
    const float colour[3] = {1.0f, 0.5f, 0.0f};
    for (int bytesPerPixel : {4, 3}) {
        for (const LineCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(bytesPerPixel) + " bytes");
            std::vector<unsigned char> image(W * H * bytesPerPixel + 1, 7);  // one guard byte
            std::vector<float> depth(W * H, 0.3f);
            TVX_Renderer4::Rasterize_Line_R4(c.a, c.b, colour, W, W, H, image.data(), bytesPerPixel, depth.data());
            int written = 0;
            for (int i = 0; i < W * H; ++i) {
                const unsigned char* p = image.data() + i * bytesPerPixel;
                if (p[0] == 7) continue;
                ++written;
                EXPECT_EQ(p[0], 255);
                EXPECT_EQ(p[1], 127);
                EXPECT_EQ(p[2], 0);
                if (bytesPerPixel == 4) {
                    EXPECT_EQ(p[3], 255);
                }
            }
            EXPECT_EQ(written, c.pixels);
            EXPECT_EQ(image.back(), 7);  // never past the image's own bytes
        }
    }
}

// The overlays of a frame, in pixels: a quad's four edges and its four
// vertex blocks.
TEST_F(SoftwareFrame, OverlayPixelCounts)
{
    MeshSpec spec;
    AddQuad(spec, 0.25f, 0.25f, 0.75f, 0.75f, 0.0f);  // pixels 16..48
    AddObject(spec);
    TVX_ViewportManager manager;
    manager.WireframeColor[0] = 1.0f;  // red
    const unsigned char red[4] = {255, 0, 0, 255};

    setup.WireFrameOverlay = true;
    Render();
    // Four edges of 32 pixels, each leaving its end point to the next; the
    // first corner is the start of two of them.
    EXPECT_EQ(CountPixels(red), 4 * 32 - 1);
    EXPECT_EQ(std::memcmp(Pixel(16, 16), red, 4), 0);
    EXPECT_EQ(std::memcmp(Pixel(20, 16), red, 4), 0);

    setup.WireFrameOverlay = false;
    setup.VertexOverlay = true;
    Render();
    EXPECT_EQ(CountPixels(red), 4 * 9);
    EXPECT_EQ(std::memcmp(Pixel(47, 47), red, 4), 0);
}

TEST(Renderer4Marquee, ZeroLengthDrawsOnePointAndTheOuterFrameNothing)
{
    std::vector<int> points;
    std::vector<unsigned char> greys;
    const float a[2] = {5.0f, 6.0f};
    TVX_Renderer4::GetMarqueePoints(a, a, 20, 20, true, points, greys);
    EXPECT_EQ(points, (std::vector<int>{5, 6}));
    EXPECT_EQ(greys, (std::vector<unsigned char>{0}));

    const float edge[2] = {0.5f, 6.0f}, edgeEnd[2] = {0.5f, 12.0f};
    TVX_Renderer4::GetMarqueePoints(edge, edgeEnd, 20, 20, false, points, greys);
    EXPECT_TRUE(points.empty());
    TVX_Renderer4::GetMarqueePoints(edge, edge, 20, 20, false, points, greys);
    EXPECT_TRUE(points.empty());

    // Steps along the major axis, both ends included, greys alternating.
    const float from[2] = {2.0f, 3.0f}, to[2] = {8.0f, 6.0f};
    TVX_Renderer4::GetMarqueePoints(from, to, 20, 20, false, points, greys);
    ASSERT_EQ(greys.size(), 7u);
    EXPECT_EQ(points[0], 2);
    EXPECT_EQ(points[1], 3);
    EXPECT_EQ(points[12], 8);
    EXPECT_EQ(points[13], 6);
    EXPECT_EQ(greys[0], 255);
    EXPECT_EQ(greys[1], 0);
}

TEST(Renderer4Facing, NodesFacingAwayAreCulled)
{
    const TVX_Vector3 towards{0, 0, 1};
    struct Case {
        TVX_Vector3 min, max;
        bool kept;
    };
    const Case cases[] = {
        {{0, 0, 0.5f}, {0, 0, 1}, true},
        {{0, 0, -1}, {0, 0, -0.5f}, false},
        {{-1, -1, -1}, {0, 0, 0}, true},  // a zero maximum is never culled
        {{-1, 0, -0.1f}, {-0.5f, 0, -0.1f}, false},
        {{-1, 0, -0.1f}, {1, 0, 0.2f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max.z);
        EXPECT_EQ(TVX_Renderer4::TestOctreeNodeAgaistDirectionVector(c.min, c.max, towards), c.kept);
    }
}

}  // namespace renderer4_test

namespace renderer4_test {

// 50,000 textured quads in two wavy sheets, one in front of the other and
// crossing it, so that the node workers' triangles overlap in the image;
// no two surfaces meet at an equal depth inside a pixel, so the picture does
// not depend on which worker draws first. One worker and eight give the same
// bytes.
TEST_F(SoftwareFrame, OneAndEightWorkersGiveTheSameImage)
{
    constexpr int kWide = 250, kHigh = 100;
    for (int sheet = 0; sheet < 2; ++sheet) {
        MeshSpec spec = GridSpec(kWide, kHigh, true);
        for (size_t v = 0; v < spec.positions.size(); v += 3) {
            float& x = spec.positions[v];
            float& y = spec.positions[v + 1];
            x /= kWide;
            y /= kHigh;
            spec.positions[v + 2] = 0.05f * std::sin(13.0f * x + 7.0f * y + float(sheet)) + (sheet ? 0.01f : 0.0f);
        }
        TVX_Object* object = AddObject(spec);
        object->GetMesh()->SetMaxOctreeDepth(3);
        BindColourMap(object->GetMesh(), GLTestPattern(64, 64, 3, sheet), 64, 64);
    }
    constexpr int kImage = 256;
    LookAtUnitSquare(setup.Viewport, kImage, kImage);
    setup.UseLighting = true;
    setup.KeepPixelInfo = true;
    std::vector<unsigned char> colour[2], pixelColour[2], mask[2];
    std::vector<float> depth[2];
    const int threads[2] = {1, 8};
    for (int run = 0; run < 2; ++run) {
        setup.ThreadCount = threads[run];
        Render();
        colour[run] = setup.ColorImage.pixels;
        pixelColour[run] = setup.PixelColorImage.pixels;
        mask[run] = setup.PixelMaskImage.pixels;
        const float* values = setup.DepthBuffer.GetDataFloat();
        depth[run].assign(values, values + kImage * kImage);
    }
    EXPECT_GT(setup.NodeList.size(), 8u);  // enough nodes to spread
    EXPECT_EQ(colour[0], colour[1]);
    EXPECT_EQ(pixelColour[0], pixelColour[1]);
    EXPECT_EQ(mask[0], mask[1]);
    EXPECT_TRUE(std::memcmp(depth[0].data(), depth[1].data(), depth[0].size() * sizeof(float)) == 0);
    int covered = 0;
    for (int i = 0; i < kImage * kImage; ++i) covered += colour[0][4 * i + 3] == 255;
    EXPECT_GT(covered, kImage * kImage * 9 / 10);
}

}  // namespace renderer4_test

namespace renderer4_test {

// Both sheets of the test above in one mesh: the nodes of one pass then
// overlap in the image, so workers drawing at once contend for the same
// pixels (the tiles that a node takes for itself, and those it shares, under
// the pixel locks). The map channel view and the colour texture view, each
// with one worker and with eight, give the same bytes.
TEST_F(SoftwareFrame, OverlappingNodesOfOneMeshGiveTheSameImageOnOneAndEightWorkers)
{
    constexpr int kWide = 200, kHigh = 120;
    MeshSpec spec;
    for (int sheet = 0; sheet < 2; ++sheet) {
        MeshSpec grid = GridSpec(kWide, kHigh, true);
        const int vertexBase = static_cast<int>(spec.positions.size() / 3);
        const int textureBase = static_cast<int>(spec.textureVertices.size() / 2);
        for (size_t v = 0; v < grid.positions.size(); v += 3) {
            const float x = grid.positions[v] / kWide, y = grid.positions[v + 1] / kHigh;
            spec.positions.insert(spec.positions.end(),
                                  {x, y, 0.05f * std::sin(11.0f * x + 6.0f * y + 2.0f * float(sheet)) +
                                             (sheet ? 0.013f : 0.0f)});
        }
        for (size_t t = 0; t < grid.textureVertices.size(); t += 2)
            spec.textureVertices.insert(spec.textureVertices.end(),
                                        {grid.textureVertices[t] * 0.5f + 0.5f * float(sheet), grid.textureVertices[t + 1]});
        for (auto polygon : grid.polygons) {
            for (int& v : polygon) v += vertexBase;
            spec.polygons.push_back(polygon);
        }
        for (auto corners : grid.textureCorners) {
            for (int& t : corners) t += textureBase;
            spec.textureCorners.push_back(corners);
        }
    }
    TVX_Mesh* mesh = AddObject(spec)->GetMesh();
    mesh->SetMaxOctreeDepth(4);
    BindColourMap(mesh, GLTestPattern(64, 64, 3, 5), 64, 64);
    constexpr int kImage = 300;
    LookAtUnitSquare(setup.Viewport, kImage, kImage);
    setup.UseLighting = true;
    setup.KeepPixelInfo = true;
    for (const bool colourTexture : {false, true}) {
        SCOPED_TRACE(colourTexture ? "colour texture view" : "map channel view");
        mesh->ForceColorTextureDisplay = colourTexture;
        // What a frame leaves in the images, the depths as their bytes.
        const auto frameOn = [&](int threads) {
            setup.ThreadCount = threads;
            renderer.RenderImage(&setup);
            renderer.WaitForCompletion();
            const auto* depth = reinterpret_cast<const unsigned char*>(setup.DepthBuffer.GetDataFloat());
            return std::vector<std::vector<unsigned char>>{
                setup.ColorImage.pixels, setup.PixelColorImage.pixels, setup.PixelMaskImage.pixels,
                std::vector<unsigned char>(depth, depth + kImage * kImage * sizeof(float))};
        };
        const auto one = frameOn(1), eight = frameOn(8);
        EXPECT_GT(setup.NodeList.size(), 16u);
        const char* names[] = {"colour", "pixel colour", "pixel mask", "depth"};
        for (size_t image = 0; image < one.size(); ++image) EXPECT_TRUE(one[image] == eight[image]) << names[image];
        int covered = 0;
        for (int i = 0; i < kImage * kImage; ++i) covered += one[0][4 * i + 3] == 255;
        EXPECT_GT(covered, kImage * kImage * 9 / 10);
    }
}

}  // namespace renderer4_test
