#include "mesh/TKZMMaterialMapSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/KZMMath.h"
#include "core/memory/KZMMemory.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_Texture.h"
#include "core/TVX_Text_IO.h"
#include "mesh/KZMImageLoader.h"
#include "scene/TVX_MapLayer.h"
#include "mesh/TiffFixtures.h"
#include "support/MemoryFile.h"
#include "ReferenceCompositor.h"
#include "support/ScriptedOS.h"
#include "support/TempFolder.h"

namespace {

using RGB = std::array<int, 3>;

// Records the warning lines while it lives.
struct WarningLog {
    WarningLog() { OS.AssignOnWarningMessage([this](const char* text) { lines.push_back(text); }); }
    ~WarningLog() { OS.AssignOnWarningMessage(nullptr); }
    std::vector<std::string> lines;
};

// The map manager's two trees, a grid of known colours, and helpers that
// paint whole layer images.
struct Maps : testing::Test {
    TVX_MapLayerGroup layers;
    TVX_TopTreeGroup maps;

    void SetUp() override
    {
        CreateDivideBy255Table();
        Create_Adjust_Saturation_Before_Lightness_To_Target_Table();
        TVX_SetMapManagerTrees(&maps, &layers);
        TKZMImageMap_AssignBackgroundGridColors([](unsigned char* first, unsigned char* second) {
            const unsigned char a[3] = {10, 20, 30}, b[3] = {240, 230, 220};
            std::memcpy(first, a, 3);
            std::memcpy(second, b, 3);
        });
    }
    void TearDown() override
    {
        TVX_SetMapManagerTrees(nullptr, nullptr);
        TKZMImageMap_AssignBackgroundGridColors(nullptr);
        TKZMMaterialMapSource::SetCompositeThreadLimit(0);
    }

    TKZMMaterialMapSource* NewMap(int width, int height, const char* name = "skin.png")
    {
        auto* map = new TKZMMaterialMapSource;
        map->SetName("%s", name);
        map->SetLayerTopGroup(&layers);
        const float black[3] = {0, 0, 0};
        EXPECT_TRUE(map->Initialize(width, height, black));
        maps.AddItem(map);
        return map;
    }
    TVX_MapLayer* NewLayer(int blendType, const char* name = "Paint")
    {
        auto* layer = dynamic_cast<TVX_MapLayer*>(layers.CreateNewLayer());
        layer->SetName("%s", name);
        layer->SetCurrentBlendType(blendType);
        return layer;
    }
    // Fills the layer's image in `map` with one colour and coverage.
    static void Paint(TKZMMaterialMapSource* map, TVX_MapLayer* layer, RGB colour, int alpha)
    {
        TKZMMaterialMapSource* image = map->GetMapLayer(layer, true);
        ASSERT_NE(image, nullptr);
        const unsigned char bytes[3] = {static_cast<unsigned char>(colour[0]), static_cast<unsigned char>(colour[1]),
                                        static_cast<unsigned char>(colour[2])};
        image->ClearToColor(bytes);
        image->GetAlphaMask().ClearToValue(static_cast<unsigned char>(alpha));
        map->OnWholeMapChanged();
    }
    static RGB Pixel(const unsigned char* pixels, int width, int x, int y)
    {
        const unsigned char* p = pixels + 3 * (static_cast<size_t>(y) * width + x);
        return {p[0], p[1], p[2]};
    }
};

std::vector<int> StaleBlocks(const TKZMMaterialMapSource& map)
{
    std::vector<int> blocks;
    for (int i = 0; i < map.GetStaleCount(); ++i) blocks.push_back(map.GetStaleBlock(i));
    return blocks;
}

}  // namespace

// --- Blocks ------------------------------------------------------------------

TEST(MapSourceBlocks, BlockRectanglesDivideTheMapInSixtyFourths)
{
    int x0, y0, x1, y1;
    TKZMMaterialMapSource::GetBlockRect(65, 1000, 1000, x0, y0, x1, y1);
    EXPECT_EQ(x0, 15);
    EXPECT_EQ(x1, 31);
    EXPECT_EQ(y0, 15);
    EXPECT_EQ(y1, 31);
    // A map narrower than the grid has empty blocks.
    TKZMMaterialMapSource::GetBlockRect(0, 10, 10, x0, y0, x1, y1);
    EXPECT_EQ(x1 - x0, 0);
    TKZMMaterialMapSource::GetBlockRect(63 * 64 + 63, 10, 20000, x0, y0, x1, y1);
    EXPECT_EQ(x0, 9);
    EXPECT_EQ(x1, 10);
    EXPECT_EQ(y0, 19687);
    EXPECT_EQ(y1, 20000);
    TKZMMaterialMapSource fresh;
    EXPECT_EQ(fresh.GetStaleCount(), TKZMMaterialMapSource::kBlockCount);
    EXPECT_STREQ(fresh.GetName(), "Map.PNG");
}

// Which blocks a UV rectangle marks stale: two pixels of margin, measured in
// the width for u and in the height for v. On a map that is not square the
// other way round marks a wrong set of blocks.
TEST_F(Maps, UVRangeMarksTheBlocksItTouchesPlusTwoPixels)
{
    struct Case {
        int width, height;
        TVX_Vector2 min, max;
        std::vector<int> blocks;  // in marking order: row by row
    };
    const Case cases[] = {
        {1024, 1024, {0.5f, 0.5f}, {0.5f, 0.5f}, {31 * 64 + 31, 31 * 64 + 32, 32 * 64 + 31, 32 * 64 + 32}},
        {2048, 128, {0.5f, 0.25f}, {0.5f, 0.25f},
         {15 * 64 + 31, 15 * 64 + 32, 16 * 64 + 31, 16 * 64 + 32, 17 * 64 + 31, 17 * 64 + 32}},
        {128, 2048, {0.25f, 0.5f}, {0.25f, 0.5f},
         {31 * 64 + 15, 31 * 64 + 16, 31 * 64 + 17, 32 * 64 + 15, 32 * 64 + 16, 32 * 64 + 17}},
        {1024, 1024, {-1.0f, 0.99f}, {0.0f, 2.0f}, {63 * 64 + 0}},
    };
    TVX_MapLayer* layer = NewLayer(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        TKZMMaterialMapSource* map = NewMap(c.width, c.height);
        Paint(map, layer, {1, 2, 3}, 255);
        map->ResolveLayers(false);
        ASSERT_EQ(map->GetStaleCount(), 0);
        map->InvalidateResolvedMapInUVRange(c.min, c.max);
        EXPECT_EQ(StaleBlocks(*map), c.blocks);
        for (int b : c.blocks) EXPECT_EQ(map->GetBlockState(b), 0);
        // Blocks already stale are not listed twice.
        map->InvalidateResolvedMapInUVRange(c.min, c.max);
        EXPECT_EQ(map->GetStaleCount(), static_cast<int>(c.blocks.size()));
    }
    TKZMMaterialMapSource empty;
    empty.ResolveLayers(false);
    EXPECT_EQ(empty.GetStaleCount(), TKZMMaterialMapSource::kBlockCount);
}

// A partial change recomposites exactly the stale blocks; the others keep
// what they held even though the layer underneath changed silently.
TEST_F(Maps, OnlyStaleBlocksAreComposited)
{
    TVX_MapLayer* layer = NewLayer(0);
    TKZMMaterialMapSource* map = NewMap(256, 256);  // blocks of 4 x 4 pixels
    Paint(map, layer, {100, 100, 100}, 255);
    map->ResolveLayers(true);
    TKZMMaterialMapSource* image = map->GetMapLayer(layer, false);
    std::memset(image->GetPixels(), 200, 256 * 256 * 3);  // no notification
    map->OnPartialMapChanged({0.5f, 0.5f}, {0.5f, 0.5f});  // blocks 31 and 32 of rows 31 and 32
    map->ResolveLayers(true);
    const unsigned char* pixels = map->GetPixels();
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const bool stale = x >= 124 && x < 132 && y >= 124 && y < 132;
            ASSERT_EQ(Pixel(pixels, 256, x, y)[0], stale ? 200 : 100) << x << ", " << y;
        }
}

// --- Compositing -------------------------------------------------------------

// The export composite holds the plain colour and the coverage; the display
// composite lays it over the checkerboard (first colour where x div 4 + y
// div 4 is odd).
TEST_F(Maps, DisplayCompositeShowsTheCheckerboardAndExportDoesNot)
{
    TVX_MapLayer* layer = NewLayer(0);
    TKZMMaterialMapSource* map = NewMap(128, 128);
    Paint(map, layer, {200, 100, 50}, 128);
    // Over black: 100, 50, 25 at coverage 128; un-premultiplied 199, 99, 49.
    map->ResolveLayers(true);
    EXPECT_EQ(Pixel(map->GetPixels(), 128, 0, 0), (RGB{199, 99, 49}));
    EXPECT_EQ(map->GetAlphaMaskPixels()[0], 128);

    map->InvalidateResolvedMap();
    const unsigned char* shown = map->GetResolvedPixels();
    EXPECT_EQ(Pixel(shown, 128, 0, 0), (RGB{220, 165, 135}));  // second colour 240, 230, 220
    EXPECT_EQ(Pixel(shown, 128, 4, 0), (RGB{104, 59, 39}));    // first colour 10, 20, 30
    EXPECT_EQ(Pixel(shown, 128, 4, 4), (RGB{220, 165, 135}));
    EXPECT_EQ(map->GetResolvedAlphaMaskPixels()[0], 128);
}

// Two half-covering white Lighten layers: the colour sum (255) outgrows the
// coverage (191); un-premultiplied it must saturate at 255, not wrap to 84.
TEST_F(Maps, LightenOverflowSaturatesInsteadOfWrapping)
{
    TVX_MapLayer* first = NewLayer(1, "A");
    TVX_MapLayer* second = NewLayer(1, "B");
    TKZMMaterialMapSource* map = NewMap(64, 64);
    Paint(map, first, {255, 255, 255}, 128);
    Paint(map, second, {255, 255, 255}, 128);
    map->ResolveLayers(true);
    EXPECT_EQ(Pixel(map->GetPixels(), 64, 10, 10), (RGB{255, 255, 255}));
    EXPECT_EQ(map->GetAlphaMaskPixels()[0], 191);
}

// Layers composite bottom to top by order number; equal numbers both take
// part (in ascending layer id) rather than one hiding the other.
TEST_F(Maps, LayersOfEqualOrderNumberAreBothComposited)
{
    TVX_MapLayer* red = NewLayer(0, "Red");
    TVX_MapLayer* green = NewLayer(0, "Green");
    red->SetLayerOrder(3);
    green->SetLayerOrder(3);
    TKZMMaterialMapSource* map = NewMap(64, 64);
    Paint(map, red, {255, 0, 0}, 255);
    Paint(map, green, {0, 255, 0}, 128);
    map->ResolveLayers(true);
    EXPECT_EQ(Pixel(map->GetPixels(), 64, 0, 0), (RGB{127, 128, 0}));

    // Reordered: green at the bottom, red covering it.
    green->SetLayerOrder(0);
    map->InvalidateResolvedMap();
    map->ResolveLayers(true);
    EXPECT_EQ(Pixel(map->GetPixels(), 64, 0, 0), (RGB{255, 0, 0}));

    // New layers get numbers after the ones before them.
    TVX_MapLayer* third = NewLayer(0, "Third");
    EXPECT_EQ(third->GetLayerOrder(), 2);
}

// A new layer image holds the map's default colour under a transparent mask,
// never the memory's leftovers; hidden layers and layers without image leave
// the composite empty.
TEST_F(Maps, NewLayerImagesAreTransparentWithTheDefaultColour)
{
    TVX_MapLayer* layer = NewLayer(0);
    TKZMMaterialMapSource* map = NewMap(64, 32);
    map->defaultColor[0] = 0.2f, map->defaultColor[1] = 0.4f, map->defaultColor[2] = 0.6f;

    map->ResolveLayers(true);  // the layer has no image here yet
    EXPECT_EQ(Pixel(map->GetPixels(), 64, 5, 5), (RGB{0, 0, 0}));
    EXPECT_EQ(map->GetAlphaMaskPixels()[5], 0);
    map->InvalidateResolvedMap();
    EXPECT_EQ(Pixel(map->GetResolvedPixels(), 64, 0, 0), (RGB{240, 230, 220})) << "checkerboard for display";

    TKZMMaterialMapSource* image = map->GetMapLayer(layer, true);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(map->GetMapLayer(layer, true), image) << "made once";
    EXPECT_EQ(image->GetWidth(), 64);
    EXPECT_EQ(image->GetHeight(), 32);
    EXPECT_EQ(image->GetOwnerID(), map->GetID());
    EXPECT_EQ(image->GetLayerDefinitionID(), layer->GetID());
    for (int i = 0; i < 64 * 32; ++i) {
        ASSERT_EQ(Pixel(image->GetPixels(), 64, i % 64, i / 64), (RGB{51, 102, 153})) << i;
        ASSERT_EQ(image->GetAlphaMaskPixels()[i], 0) << i;
    }
    layer->Hide();
    Paint(map, layer, {9, 9, 9}, 255);
    map->ResolveLayers(true);
    EXPECT_EQ(map->GetAlphaMaskPixels()[0], 0) << "hidden layers are left out";
}

// A blank map is a square of the default texture size, or of the largest
// texture size where that is smaller, in the colour given.
TEST_F(Maps, BlankMapsAreSquaresOfTheDefaultTextureSize)
{
    const float colour[3] = {1.0f, 0.5f, 0.0f};
    TKZMMaterialMapSource map;
    ASSERT_TRUE(map.InitializeBlank(colour));
    EXPECT_EQ(map.GetWidth(), 2048);
    EXPECT_EQ(map.GetHeight(), 2048);
    EXPECT_EQ(map.GetWidth(), KZMDefaultTextureSize);
    EXPECT_EQ(Pixel(map.GetPixels(), 2048, 2047, 2047), (RGB{255, 127, 0}));
    const int32_t limit = TVX_MAX_TEXTURE_SIZE;
    TVX_MAX_TEXTURE_SIZE = 29;
    ASSERT_TRUE(map.InitializeBlank(colour));
    TVX_MAX_TEXTURE_SIZE = limit;
    EXPECT_EQ(map.GetWidth(), 29);
    EXPECT_EQ(map.GetHeight(), 29);
    // The side follows the default texture size, whatever it is set to.
    const int32_t defaultSize = KZMDefaultTextureSize;
    KZMDefaultTextureSize = 40;
    ASSERT_TRUE(map.InitializeBlank(colour));
    KZMDefaultTextureSize = defaultSize;
    EXPECT_EQ(map.GetWidth(), 40);
    EXPECT_EQ(map.GetHeight(), 40);
}

TEST_F(Maps, MapsWithoutLayersAreTheirOwnPicture)
{
    TKZMMaterialMapSource* map = NewMap(8, 8);
    const unsigned char colour[3] = {7, 8, 9};
    map->ClearToColor(colour);
    EXPECT_EQ(map->GetCurrentLayerMap(false), map);
    EXPECT_EQ(map->GetMapLayer(nullptr, false), map);
    EXPECT_EQ(map->GetCurrentLayerPixels(false), nullptr);
    EXPECT_EQ(Pixel(map->GetResolvedPixels(), 8, 3, 3), (RGB{7, 8, 9}));
    EXPECT_EQ(map->GetStaleCount(), TKZMMaterialMapSource::kBlockCount) << "nothing composited";

    // The first paint layer takes the picture as its image, fully opaque.
    TVX_MapLayer* layer = NewLayer(0);
    EXPECT_EQ(map->GetMapLayer(nullptr, false), nullptr);
    TKZMMaterialMapSource* image = map->GetCurrentLayerMap(false);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(image, map);
    EXPECT_EQ(map->GetCurrentLayerPixels(false), image->GetPixels());
    EXPECT_EQ(Pixel(image->GetPixels(), 8, 5, 6), (RGB{7, 8, 9}));
    EXPECT_EQ(image->GetAlphaMaskPixels()[20], 255);
    EXPECT_EQ(Pixel(map->GetResolvedPixels(), 8, 3, 3), (RGB{7, 8, 9}));
    EXPECT_EQ(map->GetStaleCount(), 0);

    // A second layer starts empty.
    TVX_MapLayer* second = NewLayer(0);
    EXPECT_EQ(map->GetMapLayer(second, false), nullptr);
    layers.SetCurrentLayer(second);
    unsigned char* painted = map->GetCurrentLayerPixels(true);
    ASSERT_NE(painted, nullptr);
    EXPECT_EQ(painted, map->GetMapLayer(second, false)->GetPixels());
    EXPECT_EQ(map->GetMapLayer(second, false)->GetAlphaMaskPixels()[0], 0);
    EXPECT_NE(map->GetMapLayer(layer, false), map->GetMapLayer(second, false));
}

namespace {

// One layer per mode (the first `modes` of the 30), each at a random
// strength with random colours and coverages, over a map whose blocks are
// not whole multiples of a pixel; hidden layers when asked.
TKZMMaterialMapSource* RandomLayeredMap(Maps& maps, int width, int height, const std::vector<int>& modes,
                                        uint32_t seed, bool hideSome = false)
{
    std::vector<TVX_MapLayer*> all;
    for (int mode : modes) all.push_back(maps.NewLayer(mode, "L"));
    TKZMMaterialMapSource* map = maps.NewMap(width, height);
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 24; };
    for (TVX_MapLayer* layer : all) {
        layer->SetStrength(static_cast<float>(next()) / 255.0f);
        if (hideSome && next() < 64) layer->Hide();
        TKZMMaterialMapSource* image = map->GetMapLayer(layer, true);
        unsigned char* rgb = image->GetPixels();
        unsigned char* mask = image->GetAlphaMaskPixels();
        for (int i = 0; i < width * height * 3; ++i) rgb[i] = static_cast<unsigned char>(next());
        // Runs of empty and full coverage between noise, as paint leaves them.
        for (int i = 0; i < width * height; ++i) {
            const int x = i % width, y = i / width, band = ((x / 23) * 7 + (y / 11) * 3) % 4;
            mask[i] = band == 0 ? 0 : band == 1 ? 255 : static_cast<unsigned char>(next());
        }
    }
    return map;
}

std::vector<int> AllModes()
{
    std::vector<int> modes(30);
    for (int mode = 0; mode < 30; ++mode) modes[mode] = mode;
    return modes;
}

// The pixel rectangle of the blocks that the UV rectangle min..max marks
// stale (two pixels of margin, measured in the width for u and in the height
// for v): columns x0..x1 and rows y0..y1, exclusive ends.
struct PixelRect {
    int x0, y0, x1, y1;
    bool Holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};
PixelRect StaleRect(int width, int height, TVX_Vector2 min, TVX_Vector2 max)
{
    auto cell = [](float value) { return std::clamp(static_cast<int>(value * 64), 0, 63); };
    const float u = 2.0f / static_cast<float>(width), v = 2.0f / static_cast<float>(height);
    const int column0 = cell(min.x - u), column1 = cell(max.x + u), row0 = cell(min.y - v), row1 = cell(max.y + v);
    return {column0 * width / 64, row0 * height / 64, (column1 + 1) * width / 64, (row1 + 1) * height / 64};
}

}  // namespace

// The composite, display and export, against the plain pixel-by-pixel
// compositor built from the shaders (tests/support): the blocks, runs,
// bands, skipped empty rows, workers and vector mixers must not change one
// bit. Scenes: all 30 modes on a map of uneven blocks, with and without
// hidden layers, and the five modes of the compositing benchmark on a
// larger one; each on 1, 2 and 8 workers, and after a partial update of a
// UV region for display over an export composite (the region's blocks
// change, the rest stays export).
TEST_F(Maps, CompositeEqualsThePixelByPixelReference)
{
    const unsigned char first[3] = {10, 20, 30}, second[3] = {240, 230, 220};  // the fixture's grid colours
    const TVX_Vector2 regionMin{0.3f, 0.4f}, regionMax{0.45f, 0.5f};
    const struct {
        int width, height;
        std::vector<int> modes;
        uint32_t seed;
        bool hideSome;
    } scenes[] = {
        {300, 200, AllModes(), 12345, false},
        {300, 200, AllModes(), 777, true},
        {517, 389, {0, 5, 7, 14, 24}, 2024, true},
    };
    size_t hiddenLayers = 0;
    for (const auto& scene : scenes) {
        SCOPED_TRACE(testing::Message() << scene.width << " x " << scene.height << ", seed " << scene.seed);
        TKZMMaterialMapSource* map =
            RandomLayeredMap(*this, scene.width, scene.height, scene.modes, scene.seed, scene.hideSome);
        const std::vector<ReferenceLayerImage> images = ReferenceLayersOf(*map, layers);
        size_t hidden = 0;
        for (int i = 0; i < layers.Items().Count(); ++i)
            if (auto* layer = dynamic_cast<TVX_MapLayer*>(layers.Items()[i]); layer && layer->IsHidden())
                hidden += map->GetMapLayer(layer, false) != nullptr;
        ASSERT_EQ(images.size() + hidden, scene.modes.size());
        hiddenLayers += hidden;
        const ReferencePicture display = ReferenceComposite(scene.width, scene.height, images, first, second);
        const ReferencePicture exported = ReferenceComposite(scene.width, scene.height, images);
        ReferencePicture mixed = exported;
        const PixelRect region = StaleRect(scene.width, scene.height, regionMin, regionMax);
        for (int y = region.y0; y < region.y1; ++y)
            for (int x = region.x0; x < region.x1; ++x) {
                const size_t i = size_t(y) * scene.width + x;
                std::memcpy(&mixed.rgb[3 * i], &display.rgb[3 * i], 3);
            }
        ASSERT_NE(mixed.rgb, display.rgb);
        ASSERT_NE(mixed.rgb, exported.rgb);
        ASSERT_EQ(display.alpha, exported.alpha);

        const size_t texels = size_t(scene.width) * scene.height;
        auto expectComposite = [&](const ReferencePicture& expected, const char* what) {
            const std::vector<unsigned char> rgb(map->GetPixels(), map->GetPixels() + 3 * texels);
            const std::vector<unsigned char> alpha(map->GetAlphaMaskPixels(), map->GetAlphaMaskPixels() + texels);
            EXPECT_EQ(alpha, expected.alpha) << what;
            if (rgb == expected.rgb) return;
            size_t i = 0;
            while (rgb[i] == expected.rgb[i]) ++i;
            ADD_FAILURE() << what << ": first difference at pixel (" << (i / 3) % scene.width << ", "
                          << (i / 3) / scene.width << ") channel " << i % 3 << ": " << int(rgb[i]) << ", expected "
                          << int(expected.rgb[i]);
        };
        for (int threads : {1, 2, 8}) {
            SCOPED_TRACE(testing::Message() << threads << " workers");
            TKZMMaterialMapSource::SetCompositeThreadLimit(threads);
            map->InvalidateResolvedMap();
            map->ResolveLayers(false);
            expectComposite(display, "display");
            map->InvalidateResolvedMap();
            map->ResolveLayers(true);
            expectComposite(exported, "export");
            map->InvalidateResolvedMapInUVRange(regionMin, regionMax);
            map->ResolveLayers(false);
            expectComposite(mixed, "display region over export");
        }
    }
    EXPECT_GT(hiddenLayers, 0u) << "hidden layers are left out";
}

// Exporting writes the composite with its coverage as alpha and leaves every
// block stale, so the next display composite is made again.
TEST_F(Maps, ExportWritesTheCompositeAndMarksEveryBlockStale)
{
    TempFolder folder;
    TVX_MapLayer* layer = NewLayer(0);
    TKZMMaterialMapSource* map = NewMap(16, 8);
    Paint(map, layer, {200, 100, 50}, 128);
    map->ResolveLayers(true);
    const std::string path = folder.Path("out.png");
    ASSERT_TRUE(map->ExportFile(path.c_str()));
    EXPECT_EQ(map->GetStaleCount(), TKZMMaterialMapSource::kBlockCount);
    int w = 0, h = 0, depth = 0;
    unsigned char* loaded = KZMLoadImageFile(path.c_str(), 0, w, h, depth);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);
    ASSERT_EQ(depth, 4);
    EXPECT_EQ(loaded[0], 199);
    EXPECT_EQ(loaded[2], 49);
    EXPECT_EQ(loaded[3], 128);
    KZMfree(loaded);

    // And back in: the transparency goes to the mask.
    TKZMMaterialMapSource reread;
    ASSERT_TRUE(reread.ImportFile(path.c_str()));
    EXPECT_EQ(reread.GetBytesPerPixel(), 3);
    EXPECT_EQ(Pixel(reread.GetPixels(), 16, 3, 3), (RGB{199, 99, 49}));
    ASSERT_TRUE(reread.IsAlphaMaskValid());
    EXPECT_EQ(reread.GetAlphaMaskPixels()[17], 128);
    const std::string opaque = folder.Path("opaque.bmp");
    ASSERT_TRUE(KZMSaveImageFile(opaque.c_str(), map->GetPixels(), 16, 8, 3));
    TKZMMaterialMapSource plain;
    ASSERT_TRUE(plain.ImportFile(opaque.c_str()));
    EXPECT_EQ(plain.GetAlphaMaskPixels(), nullptr) << "opaque everywhere: no mask";
    EXPECT_FALSE(reread.ImportFile(folder.Path("missing.png").c_str()));
    EXPECT_EQ(reread.GetWidth(), 16);
}

TEST_F(Maps, ResizeCarriesMaskAndLayerImagesAlong)
{
    TVX_MapLayer* layer = NewLayer(0);
    TKZMMaterialMapSource* map = NewMap(32, 32);
    Paint(map, layer, {1, 2, 3}, 200);
    map->ResolveLayers(true);  // gives the map its mask
    ASSERT_TRUE(map->Resize(64, 16));
    EXPECT_EQ(map->GetWidth(), 64);
    EXPECT_EQ(map->GetAlphaMask().GetWidth(), 64);
    EXPECT_EQ(map->GetMapLayer(layer, false)->GetHeight(), 16);
    EXPECT_EQ(map->GetMapLayer(layer, false)->GetAlphaMask().GetHeight(), 16);
    KZMList<TKZMImageMap*> accessory;
    map->GetListOfAllAccessoryImageMaps(accessory);
    ASSERT_EQ(accessory.Count(), 4);  // map, mask, layer image, its mask
    EXPECT_EQ(accessory[2], map->GetMapLayer(layer, false));
}

// --- Text blocks -------------------------------------------------------------

namespace {

std::string SaveBlock(TKZMMaterialMapSource& map, bool binary)
{
    SetSaveAsBinaryFile(binary);
    std::string text = CaptureFile([&](FILE* file) {
        TStartTextFileBlock block("map", "", file, true);
        EXPECT_TRUE(map.SaveToStream_Text(file, true));
    });
    SetSaveAsBinaryFile(false);
    return text;
}

void LoadBlock(TKZMMaterialMapSource& map, const std::string& text)
{
    BytesFile file(text);
    map.LoadFromStream_Text(file.get());
}

}  // namespace

TEST_F(Maps, PlainMapBlocksRoundTripWithTheBinarySwitchOnAndOff)
{
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "Base64");
        TKZMMaterialMapSource map;
        map.SetName("%s", "skin.png");
        ASSERT_TRUE(map.Initialize(5, 3, nullptr));
        unsigned char* rgb = map.GetPixels();
        for (int i = 0; i < 5 * 3 * 3; ++i) rgb[i] = static_cast<unsigned char>(i * 7);
        ASSERT_TRUE(map.GetAlphaMask().SetDimensions(5, 3, 1));
        for (int i = 0; i < 15; ++i) map.GetAlphaMask().GetPixels()[i] = static_cast<unsigned char>(i * 17);
        map.SetMapFileName("C:\\maps\\skin.png");
        map.defaultColor[1] = 0.5f, map.defaultColor[2] = 0.25f;

        const std::string text = SaveBlock(map, binary);
        EXPECT_NE(text.find("\tWidth\t5\n\tHeight\t3\n\tMapFileName\tskin.png\n"
                            "\tDefaultColor\t1.00000000 0.50000000 0.25000000\n"),
                  std::string::npos)
            << text.substr(0, 300);
        EXPECT_NE(text.find(binary ? "\tbinaryData\t" : "\tdata\t"), std::string::npos);
        EXPECT_NE(text.find(binary ? "\tmaskBinary\t" : "\tmask\t"), std::string::npos);

        WarningLog log;
        TKZMMaterialMapSource loaded;
        LoadBlock(loaded, text);
        EXPECT_TRUE(log.lines.empty());
        EXPECT_STREQ(loaded.GetName(), "skin.png");
        EXPECT_STREQ(loaded.GetMapFileName(), "skin.png");
        EXPECT_EQ(loaded.defaultColor[2], 0.25f);
        ASSERT_EQ(loaded.GetWidth(), 5);
        ASSERT_EQ(loaded.GetHeight(), 3);
        EXPECT_EQ(std::memcmp(loaded.GetPixels(), map.GetPixels(), 45), 0);
        ASSERT_TRUE(loaded.IsAlphaMaskValid());
        EXPECT_EQ(std::memcmp(loaded.GetAlphaMaskPixels(), map.GetAlphaMaskPixels(), 15), 0);
    }
}

// Layered maps keep their layer images, one nested block per layer; two
// layers of the same name both get their own image back.
TEST_F(Maps, LayeredMapBlocksRoundTripAndSameNamedLayersKeepBothImages)
{
    TVX_MapLayer* lower = NewLayer(0, "Paint");
    TVX_MapLayer* upper = NewLayer(7, "Paint");
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "Base64");
        TKZMMaterialMapSource* map = NewMap(6, 4);
        Paint(map, lower, {10, 20, 30}, 255);
        Paint(map, upper, {200, 150, 100}, 77);
        map->ResolveLayers(true);
        std::vector<unsigned char> expected(map->GetPixels(), map->GetPixels() + 6 * 4 * 3);

        const std::string text = SaveBlock(*map, binary);
        const size_t pixels = text.find(binary ? "\tbinaryData\t" : "\tdata\t");
        ASSERT_NE(pixels, std::string::npos);
        EXPECT_EQ(text[pixels - 1], '\t') << "a layered map writes no pixels of its own, only its layers do";
        TKZMMaterialMapSource* loaded = NewMap(1, 1, "other");
        LoadBlock(*loaded, text);
        ASSERT_NE(loaded->GetMapLayer(lower, false), nullptr);
        ASSERT_NE(loaded->GetMapLayer(upper, false), nullptr);
        EXPECT_EQ(Pixel(loaded->GetMapLayer(lower, false)->GetPixels(), 6, 1, 1), (RGB{10, 20, 30}));
        EXPECT_EQ(Pixel(loaded->GetMapLayer(upper, false)->GetPixels(), 6, 1, 1), (RGB{200, 150, 100}));
        EXPECT_EQ(loaded->GetMapLayer(upper, false)->GetAlphaMaskPixels()[3], 77);
        loaded->ResolveLayers(true);
        EXPECT_EQ(std::vector<unsigned char>(loaded->GetPixels(), loaded->GetPixels() + 72), expected);
    }
}

TEST_F(Maps, LayerBlocksWithoutAMatchingLayerAreSkipped)
{
    const std::string text =
        "map\t\n{\n\tWidth\t2\n\tHeight\t1\n"
        "\tlayer\tGone\n\t{\n\t\tWidth\t2\n\t\tHeight\t1\n\t\tnested\t\n\t\t{\n\t\t}\n\t}\n"
        "\tDefaultColor\t0.5 0.5 0.5\n}\n";
    TKZMMaterialMapSource* map = NewMap(1, 1);
    LoadBlock(*map, text);
    EXPECT_EQ(map->GetWidth(), 2);
    EXPECT_EQ(map->defaultColor[0], 0.5f) << "the keys after the skipped block are read";
    EXPECT_FALSE(map->HasLayerImages());
}

// A layer image may hold layer blocks of its own, and each is read by one
// more reader on the stack: a map whose layer blocks nest thousands deep
// used to exhaust the stack. Past the nesting limit the read fails with one
// warning, no layer image is bound, the layer tree is as it was and the file
// is left after the map's block.
TEST_F(Maps, LayerBlocksNestedPastTheLimitFailTheRead)
{
    TVX_MapLayer* layer = NewLayer(0, "Paint");
    struct Case {
        int depth;
        bool loads;
    };
    // The map is level 1, its layer images levels 2 and on.
    for (const Case c : {Case{3, true}, Case{TVX_TextBlock_MaxNesting - 1, true},
                         Case{TVX_TextBlock_MaxNesting, false}, Case{20000, false}}) {
        SCOPED_TRACE(c.depth);
        std::string text = "map\t\n{\n\tWidth\t2\n\tHeight\t1\n";
        for (int i = 0; i < c.depth; ++i) text += "layer\tPaint\n{\nWidth\t2\nHeight\t1\n";
        for (int i = 0; i < c.depth; ++i) text += "}\n";
        text += "}\nafter\n";
        WarningLog log;
        TKZMMaterialMapSource loaded;
        BytesFile file(text);
        EXPECT_EQ(loaded.LoadFromStream_Text(file.get()), c.loads);
        TVX_TextLineReader line;
        ASSERT_TRUE(line.Read(file.get()));
        EXPECT_STREQ(line.Line(), "after");
        EXPECT_EQ(layers.Items().Count(), 1);
        if (!c.loads) {
            EXPECT_EQ(loaded.GetMapLayer(layer, false), nullptr);
            ASSERT_EQ(log.lines.size(), 1u);
            EXPECT_EQ(log.lines[0], "Blocks in this file are nested deeper than 256 levels; the file is damaged");
            continue;
        }
        EXPECT_TRUE(log.lines.empty());
        int images = 0;
        for (TKZMMaterialMapSource* at = &loaded; (at = at->GetMapLayer(layer, false)) != nullptr;) ++images;
        EXPECT_EQ(images, c.depth);
    }
}

// A picture inside a map block ("data", a Base64 PNG) goes through the same
// checks as a file: a TIFF that repeats its width is refused before it is
// decoded and the map keeps the size its keys gave.
TEST_F(Maps, PicturesInsideMapBlocksAreCheckedAsFiles)
{
    const std::string tiff = tiff_fixtures::GreyTiff({5000, 4}, 4);
    TextFileIndent = 1;
    const std::string data = CaptureFile([&](FILE* file) { SaveBinaryDataToTextFile(file, tiff.data(), tiff.size(), "data"); });
    TextFileIndent = 0;
    const int32_t savedLimit = TVX_MAX_TEXTURE_SIZE;
    TVX_MAX_TEXTURE_SIZE = 64;
    WarningLog log;
    TKZMMaterialMapSource loaded;
    LoadBlock(loaded, "map\t\n{\n\tWidth\t3\n\tHeight\t2\n" + data + "\tDefaultColor\t0 1 0\n}\n");
    TVX_MAX_TEXTURE_SIZE = savedLimit;
    EXPECT_EQ(loaded.GetWidth(), 3);
    EXPECT_EQ(loaded.GetHeight(), 2);
    EXPECT_EQ(loaded.defaultColor[1], 1.0f);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(" is damaged: its picture size cannot be read"), std::string::npos) << log.lines[0];
}

// A mask of the wrong length empties the mask with a warning; a refused size
// leaves the map as it was and the pixel block that does not fit it is not
// taken; the keys after either are still read.
TEST_F(Maps, BadMasksAndSizesFailCleanly)
{
    WarningLog log;
    TKZMMaterialMapSource source;
    ASSERT_TRUE(source.Initialize(4, 2, nullptr));
    ASSERT_TRUE(source.GetAlphaMask().SetDimensions(4, 2, 1));
    source.GetAlphaMask().ClearToValue(9);
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "Base64");
        // A map of 4 x 3 whose mask holds the 8 bytes of a 4 x 2 map.
        const unsigned char eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        TextFileIndent = 1;
        const std::string mask = CaptureFile([&](FILE* file) {
            if (binary)
                SaveBinaryDataToTextFile_GZipped(file, eight, 8, "maskBinary");
            else
                SaveBinaryDataToTextFile(file, eight, 8, "mask");
        });
        TextFileIndent = 0;
        log.lines.clear();
        TKZMMaterialMapSource loaded;
        loaded.SetName("%s", "face");
        ASSERT_TRUE(loaded.GetAlphaMask().SetDimensions(2, 2, 1));
        LoadBlock(loaded, "map\t\n{\n\tWidth\t4\n\tHeight\t3\n" + mask + "\tDefaultColor\t0 1 0\n}\n");
        EXPECT_EQ(loaded.GetHeight(), 3);
        EXPECT_EQ(loaded.GetAlphaMaskPixels(), nullptr);
        EXPECT_EQ(loaded.GetAlphaMask().GetWidth(), 0);
        EXPECT_EQ(loaded.defaultColor[0], 0.0f);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines.back(), "The mask in the map 'face' has the wrong dimensions");
    }

    const char* sizes[] = {"-5", "0", "20001", "2147483647"};
    for (const char* width : sizes) {
        SCOPED_TRACE(width);
        std::string text = SaveBlock(source, true);
        text.replace(text.find("Width\t4"), 7, std::string("Width\t") + width);
        text.replace(text.find("}\n", text.rfind("DATA_END")), 2, "}\n\tDefaultColor\t0 0 0\n");
        log.lines.clear();
        TKZMMaterialMapSource loaded;
        ASSERT_TRUE(loaded.Initialize(3, 3, nullptr));
        const float red[3] = {1, 0, 0};
        loaded.ClearToColor(red);
        LoadBlock(loaded, text);
        EXPECT_EQ(loaded.GetWidth(), 3);
        EXPECT_EQ(loaded.GetHeight(), 3);
        EXPECT_EQ(loaded.GetPixels()[0], 255) << "pixels of another size are not taken";
        EXPECT_EQ(loaded.defaultColor[0], 0.0f);
        EXPECT_FALSE(log.lines.empty());
    }
}

// Every cut of a map block is read without a crash, a leak or a box; a cut
// array block is simply not taken (a cut that turns "maskBinary" into
// "mask" meets a broken Base64 block, which is refused like a cut zlib one).
TEST_F(Maps, TruncatedBlocksAreReadSafely)
{
    TVX_MapLayer* layer = NewLayer(0);
    TKZMMaterialMapSource* map = NewMap(3, 2);
    Paint(map, layer, {5, 6, 7}, 100);
    const std::string text = SaveBlock(*map, true);
    WarningLog log;
    ScriptedOS boxes;
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        TKZMMaterialMapSource* loaded = NewMap(1, 1);
        LoadBlock(*loaded, text.substr(0, cut));
        if (cut == text.size()) {
            EXPECT_EQ(Pixel(loaded->GetMapLayer(layer, false)->GetPixels(), 3, 0, 0), (RGB{5, 6, 7}));
        }
    }
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(Maps, FileFormatRenamesTheMap)
{
    TKZMMaterialMapSource map;
    map.SetName("%s", "skin.png");
    LoadBlock(map, "map\t\n{\n\tFileFormat\ttga\n}\n");
    EXPECT_STREQ(map.GetName(), "skin.tga");
}

TEST(MapSource, GreyCopyOfThePixels)
{
    TKZMMaterialMapSource map;
    ASSERT_TRUE(map.Initialize(2, 1, nullptr));
    const unsigned char rgb[6] = {30, 60, 91, 255, 255, 255};
    std::memcpy(map.GetPixels(), rgb, 6);
    const unsigned char* grey = map.CreateTempGreyValues();
    EXPECT_EQ(grey[0], 60);
    EXPECT_EQ(grey[1], 255);
    map.DestroyTempGreyValues();
}
