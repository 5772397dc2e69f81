// The software brush tile view (view 6): the brush image laid on the model
// by the brush tile manager's mapping, plain or over the grid.
#include <gtest/gtest.h>

#include <cstring>

#include "core/KZMMath.h"
#include "render/RenderScene.h"

namespace {

constexpr int kSide = 64;

// A brush of one colour and one alpha over side x side texels, mapped as
// u = x, v = y of the world (so texel = pixel over the unit square).
struct FakeTiles : TVX_BrushTileViewSource {
    TVX_BrushTileViewImages GetBrushTileViewImages() override
    {
        TVX_BrushTileViewImages images;
        if (rgb.empty()) return images;
        images.rgb = rgb.data();
        images.alpha = alpha.empty() ? nullptr : alpha.data();
        images.width = images.height = side;
        std::memcpy(images.gridA, gridA, 3);
        std::memcpy(images.gridB, gridB, 3);
        ++imageRequests;
        return images;
    }
    void GetTiledUVMapForVertex(const TVX_Viewport*, TVX_Vector3& out, const TVX_Vector3& p, const TVX_Vector3&,
                                int) const override
    {
        out = {p.x, p.y, 0.0f};
    }
    void Fill(const unsigned char* colour, int a)
    {
        rgb.clear();
        for (int i = 0; i < side * side; ++i) rgb.insert(rgb.end(), colour, colour + 3);
        alpha.assign(a < 0 ? 0 : static_cast<size_t>(side) * side, static_cast<unsigned char>(a < 0 ? 0 : a));
    }
    int side = kSide;
    std::vector<unsigned char> rgb, alpha;
    unsigned char gridA[3] = {200, 0, 0};
    unsigned char gridB[3] = {0, 0, 200};
    int imageRequests = 0;
};

struct BrushTileView : RenderScene {
    void SetUp() override
    {
        RenderScene::SetUp();
        CreateDivideBy255Table();  // the grid shader divides through it, as start-up builds it
        setup.InitializeDefaults(nullptr);
        LookAtUnitSquare(setup.Viewport, kSide, kSide);
        setup.RenderType = TVX_RenderType_Software;
        setup.View = 6;
        setup.ThreadCount = 1;
        TVX_Render_AssignCaptureBackground([](int, int, int w, int h, unsigned char* rgb) {
            std::memset(rgb, 40, static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
            return true;
        });
        TVX_Render_AssignBrushTileViewSource([this]() -> TVX_BrushTileViewSource* { return &tiles; });
        MeshSpec spec;
        AddQuad(spec, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f);
        AddObject(spec);
    }
    void Render()
    {
        renderer.RenderImage(&setup);
        renderer.WaitForCompletion();
    }
    std::vector<unsigned char> Pixel(int x, int y) const
    {
        const unsigned char* p = setup.ColorImage.pixels.data() + 4 * (y * kSide + x);
        return {p[0], p[1], p[2], p[3]};
    }
    FakeTiles tiles;
    TVX_RenderSetup setup;
    TVX_Renderer4 renderer;
};

using Bytes = std::vector<unsigned char>;

// The brush's colour and alpha replace the pixels; an image without an alpha
// part is drawn opaque.
TEST_F(BrushTileView, BrushReplacesThePixels)
{
    const unsigned char colour[3] = {10, 200, 30};
    const std::pair<int, int> cases[] = {{128, 128}, {255, 255}, {-1, 255}};
    for (auto [alpha, shown] : cases) {
        SCOPED_TRACE(alpha);
        tiles.Fill(colour, alpha);
        Render();
        EXPECT_EQ(Pixel(32, 32), (Bytes{10, 200, 30, static_cast<unsigned char>(shown)}));
        EXPECT_EQ(Pixel(5, 60), (Bytes{10, 200, 30, static_cast<unsigned char>(shown)}));
    }
    EXPECT_EQ(tiles.imageRequests, 3);  // once per frame, not per node or polygon
}

// Without a brush image (or without a brush tile manager) the view draws
// nothing: the background stays.
TEST_F(BrushTileView, NothingWithoutABrushImage)
{
    Render();
    const Bytes background = Pixel(32, 32);
    EXPECT_EQ(background[0], 40);
    TVX_Render_AssignBrushTileViewSource(nullptr);
    const unsigned char colour[3] = {10, 200, 30};
    tiles.Fill(colour, 255);
    Render();
    EXPECT_EQ(Pixel(32, 32), background);
}

// Over the grid: cells of 4 x 4 brush texels alternate between the two grid
// colours (grid A where the cell sum is odd); a transparent brush shows the
// grid, an opaque one covers it, a half-transparent one mixes by the
// divide-by-255 table.
TEST_F(BrushTileView, GridShowsThroughTransparentTexels)
{
    setup.ShadeSelection = true;
    const unsigned char colour[3] = {10, 200, 30};
    struct Case {
        int alpha;
        Bytes odd, even;
    };
    // Half: background + trunc((c - background) x 128 / 255) per byte.
    const Case cases[] = {
        {0, {200, 0, 0, 0}, {0, 0, 200, 0}},
        {255, {10, 200, 30, 255}, {10, 200, 30, 255}},
        {128, {static_cast<unsigned char>(200 - 95), 100, 15, 128}, {5, 100, static_cast<unsigned char>(200 - 85), 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        tiles.Fill(colour, c.alpha);
        Render();
        // Pixels away from cell borders: (1..2) mod 4.
        for (int y = 1; y < kSide; y += 4)
            for (int x = 2; x < kSide; x += 4) {
                SCOPED_TRACE(testing::Message() << x << ", " << y);
                const bool odd = (((y >> 2) + (x >> 2)) & 1) == 1;
                ASSERT_EQ(Pixel(x, y), odd ? c.odd : c.even);
            }
    }
}

}  // namespace
