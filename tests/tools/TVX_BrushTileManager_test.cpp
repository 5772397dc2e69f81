#include "tools/brushstate/TVX_BrushTileManager.h"

#include "app/AppTestScene.h"
#include "app/managers/TVX_ObjectManager.h"
#include "core/memory/KZMMemory.h"
#include "render/raster/TVX_RenderSetup.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/ToolsFixture.h"
#include "tools/TVX_Brush.h"
#include "tools/brushstate/TVX_SymmetryManager.h"

namespace {

struct BrushTiles : ToolsTest {
    void SetUp() override
    {
        ToolsTest::SetUp();
        tiles = TVX_GetBrushTileManager();
        ASSERT_NE(tiles, nullptr);
        tiles->UseDefaultSettings();
    }
    void TearDown() override
    {
        Tools()->UseBrushImageAsStencil = false;
        ToolsTest::TearDown();
    }
    // Loads a w x h brush image whose every pixel is `rgba`.
    void Load(int w, int h, std::array<unsigned char, 4> rgba = {30, 60, 90, 255})
    {
        auto* pixels = static_cast<unsigned char*>(KZMalloc(static_cast<unsigned long>(w) * h * 4));
        for (int i = 0; i < w * h; ++i) std::copy(rgba.begin(), rgba.end(), pixels + 4 * i);
        tiles->CreateBrushFromData(pixels, w, h, 4, nullptr);
    }
    TVX_Vector3 Map(TVX_Vector3 p, TVX_Vector3 reference)
    {
        TVX_Vector3 out{-9, -9, -9};
        tiles->GetTiledUVMapForVertex(viewports->CurrentViewport(), out, p, reference, 0);
        return out;
    }
    TVX_Vector3 Map(TVX_Vector3 p) { return Map(p, p); }
    TVX_BrushTileManager* tiles = nullptr;
};

void ExpectNear(const TVX_Vector3& a, float x, float y, float z)
{
    EXPECT_NEAR(a.x, x, 1e-5f);
    EXPECT_NEAR(a.y, y, 1e-5f);
    EXPECT_NEAR(a.z, z, 1e-5f);
}

TEST_F(BrushTiles, FixedPlane)
{
    tiles->SetPaintMappingStyle(ePaintMapping_FixedPlane);
    tiles->BeforeConsiderTiling(viewports->CurrentViewport());
    ExpectNear(Map({0.25f, -0.25f, 7.0f}), 0.75f, 0.25f, 0.0f);
    tiles->TileRepeat = 2.0f;
    ExpectNear(Map({0.25f, -0.25f, 7.0f}), 1.5f, 0.5f, 0.0f);
    tiles->SetTileWidth(1e-31f);
    EXPECT_EQ(tiles->InverseTileWidth, 0.0f);
    ExpectNear(Map({0.25f, -0.25f, 7.0f}), 1.0f, 0.5f, 0.0f);
    // The frame's centre moves the origin.
    tiles->SetTileWidth(1.0f);
    tiles->TileCentre[0] = 0.25f;
    tiles->BeforeConsiderTiling(viewports->CurrentViewport());
    ExpectNear(Map({0.25f, 0.0f, 0.0f}), 1.0f, 1.0f, 0.0f);
}

TEST_F(BrushTiles, ViewportPlaneAspects)
{
    TVX_Viewport* viewport = viewports->CurrentViewport();
    viewport->Aspect = 0.75f;
    tiles->BeforeConsiderTiling(viewport);
    EXPECT_EQ(tiles->PlaneAspectX, 1.0f);
    EXPECT_EQ(tiles->PlaneAspectY, 1.0f);
    Load(200, 100);
    tiles->BeforeConsiderTiling(viewport);
    EXPECT_FLOAT_EQ(tiles->PlaneAspectX, 1.0f);
    EXPECT_FLOAT_EQ(tiles->PlaneAspectY, 1.5f);
    Load(100, 200);
    tiles->BeforeConsiderTiling(viewport);
    EXPECT_FLOAT_EQ(tiles->PlaneAspectX, 2.0f);
    EXPECT_FLOAT_EQ(tiles->PlaneAspectY, 0.75f);
}

TEST_F(BrushTiles, CylindricalAndItsSeam)
{
    tiles->SetPaintMappingStyle(ePaintMapping_Cylindrical);
    tiles->TileRepeat = 2.0f;
    tiles->BeforeConsiderTiling(viewports->CurrentViewport());
    struct Case {
        TVX_Vector3 p;
        float u;
    };
    const Case cases[] = {{{0, 0, -1}, 0.0f}, {{-1, 0, 0}, 0.5f}, {{0, 0, 1}, 1.0f}, {{1, 0, 0}, 1.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.u);
        EXPECT_NEAR(Map(c.p).x, c.u, 1e-5f);
    }
    EXPECT_NEAR(Map({0, 0.5f, -1}).y, 0.0f, 1e-6f);
    // On the axis: u 0, v as usual.
    ExpectNear(Map({0, 1.5f, 0}), 0.0f, 2.0f, 0.0f);
    // A corner at 0.1 rad with its polygon's reference at 6.0 rad stays on the same turn.
    TVX_Vector3 corner{-std::sin(0.1f), 0, -std::cos(0.1f)};
    TVX_Vector3 reference{-std::sin(6.0f), 0, -std::cos(6.0f)};
    EXPECT_NEAR(Map(corner, reference).x, (0.1f + 2 * M_PI) / (2 * M_PI) * 2.0f, 1e-4f);
    EXPECT_GT(Map(corner, reference).x, tiles->TileRepeat);
}

// The cylinder coordinates of a point in the tiling frame, which the
// cylindrical mapping reads: the angle about y from -z (the side of negative
// x first), the height above half a tile and the distance from the axis; a
// point on the axis has angle 0 and answers false. The mapping's radius is
// that of the point's frame position (the frame's centre moved by 1 in x).
TEST_F(BrushTiles, CylindricalCoordsOfAFramePoint)
{
    tiles->SetTileHeight(1.5f);
    const float pi = static_cast<float>(M_PI);
    struct Case {
        TVX_Vector3 q;
        float angle, height, radius;
        bool offAxis;
    } cases[] = {{{0, 0, -1}, 0.0f, -0.75f, 1.0f, true},          {{-1, 0.75f, 0}, pi / 2, 0.0f, 1.0f, true},
                 {{0, 1, 2}, pi, 0.25f, 2.0f, true},              {{3, 0, 0}, 1.5f * pi, -0.75f, 3.0f, true},
                 {{-1, 0, -1}, pi / 4, -0.75f, std::sqrt(2.0f), true}, {{0, 4, 0}, 0.0f, 3.25f, 0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.q.x << ", " << c.q.y << ", " << c.q.z);
        float angle = -9, height = -9, radius = -9;
        EXPECT_EQ(tiles->GetCylindricalCoordsFromPoint(angle, height, radius, c.q), c.offAxis);
        EXPECT_NEAR(angle, c.angle, 1e-6f);
        EXPECT_FLOAT_EQ(height, c.height);
        EXPECT_FLOAT_EQ(radius, c.radius);
    }
    tiles->TileCentre[0] = 1.0f;
    tiles->BeforeConsiderTiling(viewports->CurrentViewport());
    TVX_Vector3 out;
    float radius = -9;
    EXPECT_TRUE(tiles->ConvertVertexToCylindricalCoordinates(out, {4, 0, 0}, {4, 0, 0}, &radius));
    EXPECT_FLOAT_EQ(radius, 3.0f);
    EXPECT_NEAR(out.x, 0.75f, 1e-6f);
    EXPECT_FALSE(tiles->ConvertVertexToCylindricalCoordinates(out, {1, 2, 0}, {1, 2, 0}, &radius));
    EXPECT_EQ(radius, 0.0f);
}

// The triangle form over mesh vertices maps their resolved positions, or
// under brush-image symmetry (the application's switch and the symmetry
// manager's symmetry on the mesh) those of their sources through the active
// symmetry map; a map entry out of range keeps the vertex's own. In the
// fixed plane u = x + 0.5 of the position mapped.
TEST_F(BrushTiles, SymmetricTriangleReadsTheSourcePositions)
{
    TKZMPolyMesh mesh;
    BuildGridMesh(mesh, 2, 1);  // x = 0, 0.5, 1 in rows y = 0 and 1
    std::vector<std::int32_t> mirror = {2, 1, 0, -1, 4, 3};  // x <-> 1 - x; vertex 3's entry out of range
    mesh.activeVertexMap = mirror.data();
    tiles->SetPaintMappingStyle(ePaintMapping_FixedPlane);
    tiles->BeforeConsiderTiling(viewports->CurrentViewport());
    TVX_SymmetryManager* symmetry = TVX_GetSymmetryManager();
    ASSERT_NE(symmetry, nullptr);
    TVX_Tool* tool = Tools()->currentTool;
    ASSERT_NE(tool, nullptr);
    const uint32_t flags = tool->flags;
    tool->flags |= ToolFlag_Symmetry;
    struct Case {
        bool imageSymmetry, useSymmetry;
        float u[3];  // of vertices 0, 3, 4
    } cases[] = {{true, true, {1.5f, 0.5f, 1.0f}}, {false, true, {0.5f, 0.5f, 1.0f}}, {true, false, {0.5f, 0.5f, 1.0f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.imageSymmetry << c.useSymmetry);
        App->BrushImageSymmetry = c.imageSymmetry;
        symmetry->UseSymmetry = c.useSymmetry;
        TVX_Vector3 out[3];
        tiles->GetTiledUVMapForTriangle_ConsiderSymmetry_etc(&mesh, viewports->CurrentViewport(), 0, 3, 4, out[0], out[1],
                                                            out[2], {0.5f, 0.5f, 0.0f});
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(out[k].x, c.u[k]) << k;
        EXPECT_FLOAT_EQ(out[0].y, 0.5f);
        EXPECT_FLOAT_EQ(out[1].y, 1.5f);
    }
    App->BrushImageSymmetry = true;
    symmetry->UseSymmetry = false;
    tool->flags = flags;
    mesh.activeVertexMap = nullptr;
}

TEST_F(BrushTiles, Spherical)
{
    tiles->SetPaintMappingStyle(ePaintMapping_Spherical);
    tiles->TileRepeat = 3.0f;
    tiles->BeforeConsiderTiling(viewports->CurrentViewport());
    EXPECT_NEAR(Map({0, -2, 0}).y, 0.0f, 1e-6f);
    EXPECT_NEAR(Map({0, 2, 0}).y, 3.0f, 1e-5f);
    ExpectNear(Map({0, 0, 0}), 0.0f, 0.0f, 0.0f);
    tiles->SetPaintMappingStyle(static_cast<ePaintMappingStyle>(7));
    ExpectNear(Map({1, 1, 1}), -9, -9, -9);  // an unknown style writes nothing
}

TEST_F(BrushTiles, StencilMixAndFlips)
{
    App->PrimaryBrushColor[0] = 1.0f;
    App->PrimaryBrushColor[1] = 0.5f;
    App->PrimaryBrushColor[2] = 0.0f;
    Tools()->UseBrushImageAsStencil = true;
    tiles->MixColorAndTexture = true;  // the stencil wins
    Load(2, 2);
    const unsigned char* c = tiles->ColorizedImage.GetPixels();
    EXPECT_EQ(std::vector<int>(c, c + 4), (std::vector<int>{255, 127, 0, 60}));
    const unsigned char* rgb = tiles->ColorizedImageRGB.GetPixels();
    EXPECT_EQ(std::vector<int>(rgb, rgb + 3), (std::vector<int>{255, 127, 0}));
    EXPECT_EQ(tiles->ColorizedImageAlpha.GetPixels()[0], 60);

    Tools()->UseBrushImageAsStencil = false;
    for (float& k : App->PrimaryBrushColor) k = 0.5f;
    Load(1, 1, {200, 100, 50, 77});
    c = tiles->ColorizedImage.GetPixels();
    EXPECT_EQ(std::vector<int>(c, c + 4), (std::vector<int>{100, 50, 25, 77}));

    // Flips: columns 0 and 2 of a 3-wide image swap; the middle row of 5 stays.
    tiles->MixColorAndTexture = false;
    auto* pixels = static_cast<unsigned char*>(KZMalloc(3 * 5 * 4));
    for (int i = 0; i < 15; ++i) pixels[4 * i] = static_cast<unsigned char>(i), pixels[4 * i + 3] = 255;
    tiles->CreateBrushFromData(pixels, 3, 5, 4, nullptr);
    tiles->FlipBrushTextureX = tiles->FlipBrushTextureY = true;
    tiles->CreateColorizedBrushImage();
    c = tiles->ColorizedImage.GetPixels();
    // Pixel (x, y) now holds the original (2 - x, 4 - y).
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(c[4 * (y * 3 + x)], (4 - y) * 3 + (2 - x)) << x << "," << y;
    EXPECT_EQ(tiles->BrushImage.GetPixels()[0], 0);  // the loaded image keeps its orientation
}

TEST_F(BrushTiles, Checker)
{
    Load(48, 20);
    const unsigned char* p = tiles->RenderedTileImage.GetPixels();
    auto at = [&](int x, int y) { return p[4 * (y * 48 + x)]; };
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(16, 16), 0);
    EXPECT_EQ(at(16, 0), 255);
    EXPECT_EQ(at(0, 16), 255);
    EXPECT_EQ(at(31, 0), 255);
    EXPECT_EQ(at(32, 0), 0);
    EXPECT_EQ(p[3], 255);
}

TEST_F(BrushTiles, BrushTextureAspectForStampingBrushes)
{
    struct Stamping : TVX_PaintBrushKind {
        int GetBlendType() override { return 1; }
        bool UseBrushTiling() override { return false; }
    };
    Load(4, 4);
    tiles->BrushTextureAspect = 0.0001f;
    EXPECT_EQ(tiles->GetBrushTextureAspect(), 1.0f);  // the picker
    Stamping brush;
    Tools()->ChangeTool(nullptr, nullptr, &brush);
    EXPECT_FLOAT_EQ(tiles->GetBrushTextureAspect(), 0.001f);
    Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Paint Brush"));
    EXPECT_EQ(tiles->GetBrushTextureAspect(), 1.0f);  // tiles its image
    EXPECT_TRUE(tiles->UseBrushTiling());
    Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
}

}  // namespace

namespace {

// The rendered tile image: the current viewport drawn in the brush tile view
// over a grid of quads that fills it, through the real frame renderer.
struct RenderedTiles : BrushTiles {
    void SetUp() override
    {
        BrushTiles::SetUp();
        object = App->GetWorkerManager()->ObjectManager()->CreateNewObject();
        object->SetMesh(TVX_CreateNewMesh(object));
        BuildGridMesh(*object->GetMesh(), 2, 2);
        object->GetMesh()->ResolveMorphs(false);
        object->GetMesh()->RecalculateNormals(false);
        viewport = viewports->CurrentViewport();
        viewport->Resize(0, 0, 80, 60);
        viewport->SetLookAtForLoadingOnly({0.5f, 0.5f, 0.0f});
        viewport->SetZoomForLoadingOnly(0.5f);
        viewport->SetupMatrix({0.0f, 0.0f, -1.0f}, {1.0f, 1.0f, 1.0f});
    }
    std::vector<unsigned char> Pixel(TVX_TextureBrushImage* image, int x, int y)
    {
        const unsigned char* p = image->GetPixels() + 4 * (y * image->GetWidth() + x);
        return {p[0], p[1], p[2], p[3]};
    }
    TVX_Object* object = nullptr;
    TVX_Viewport* viewport = nullptr;
};

TEST_F(RenderedTiles, RendersTheViewportInTheBrushTileView)
{
    EXPECT_EQ(tiles->GetRenderedTileBrushImage(), nullptr);  // no brush image
    Load(8, 8, {30, 60, 90, 255});
    tiles->BeforeConsiderTiling(viewport);
    TVX_TextureBrushImage* image = tiles->GetRenderedTileBrushImage();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(tiles->TiledPixelsValid);
    ASSERT_EQ(image->GetWidth(), 80);
    ASSERT_EQ(image->GetHeight(), 60);
    ASSERT_EQ(image->GetBytesPerPixel(), 4);
    using Bytes = std::vector<unsigned char>;
    EXPECT_EQ(Pixel(image, 40, 30), (Bytes{30, 60, 90, 255}));
    EXPECT_EQ(Pixel(image, 3, 57), (Bytes{30, 60, 90, 255}));
}

// A valid render is reused while the viewport keeps the size of its last
// software frame; invalidating, a new brush image or a new viewport size
// renders again.
TEST_F(RenderedTiles, RendersAgainOnlyWhenInvalid)
{
    viewport->RenderSetup->ColorImage.SetDimensions(80, 60, 4);  // the viewport's last software frame
    using Bytes = std::vector<unsigned char>;
    Load(8, 8, {30, 60, 90, 255});
    EXPECT_EQ(Pixel(tiles->GetRenderedTileBrushImage(), 40, 30), (Bytes{30, 60, 90, 255}));
    // The colourised image changes without an invalidation: the old render stays.
    tiles->MixColorAndTexture = true;
    App->PrimaryBrushColor[0] = App->PrimaryBrushColor[1] = App->PrimaryBrushColor[2] = 0.5f;
    tiles->CreateColorizedBrushImage();
    EXPECT_EQ(Pixel(tiles->GetRenderedTileBrushImage(), 40, 30), (Bytes{30, 60, 90, 255}));
    tiles->InvalidateTiledPixels();
    EXPECT_EQ(Pixel(tiles->GetRenderedTileBrushImage(), 40, 30), (Bytes{15, 30, 45, 255}));
    tiles->MixColorAndTexture = false;
    Load(8, 8, {1, 2, 3, 255});
    EXPECT_EQ(Pixel(tiles->GetRenderedTileBrushImage(), 40, 30), (Bytes{1, 2, 3, 255}));
    // A viewport whose size differs from its last software frame renders at its new size.
    tiles->GetRenderedTileBrushImage();
    viewport->Resize(0, 0, 40, 30);
    viewport->SetupMatrix({0.0f, 0.0f, -1.0f}, {1.0f, 1.0f, 1.0f});
    EXPECT_EQ(tiles->GetRenderedTileBrushImage()->GetWidth(), 40);
}

}  // namespace
