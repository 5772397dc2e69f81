// The software views of the displayed channel's maps (views 10 and 9) and
// the resolution visualizer (view 7), headless, with exact pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/memory/KZMMemory.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "render/RenderScene.h"
#include "scene/TVX_MapLayer.h"
#include "scene/TVX_SceneHooks.h"

namespace renderer4_map_views_test {

constexpr int kSide = 64;

using Bytes = std::vector<unsigned char>;

// Two quads side by side over the unit square, each half of the view: the
// left one material 0, the right one material 1. Lighting off, so every
// shade is the view's own factors plus the 0.2 ambient, clamped at 1.
struct MapViews : RenderScene {
    void SetUp() override
    {
        RenderScene::SetUp();
        CreateDivideBy255Table();
        setup.InitializeDefaults(nullptr);
        LookAtUnitSquare(setup.Viewport, kSide, kSide);
        setup.RenderType = TVX_RenderType_Software;
        setup.View = TVX_View_CurrentMapChannel;
        setup.ThreadCount = 1;
        setup.UseLighting = false;
        setup.Filter = false;
        setup.ShowMissingMapPatterns = false;
        TVX_Render_AssignCaptureBackground([](int, int, int w, int h, unsigned char* rgb) {
            std::memset(rgb, 40, static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
            return true;
        });
        TVX_Render_AssignSceneState([this](const std::vector<TVX_Object*>&) { return state; });
        TVX_GL_InitTextures();
        // The channel the viewport names, as the map manager answers (there is none here).
        TVX_AssignGetActiveChannelFromMaterial([](TVX_Viewport* viewport, TKZMMaterial* material) {
            return material->GetChannelFromName(viewport->MaterialChannelName.c_str());
        });
    }
    void TearDown() override
    {
        TVX_GL_CleanupTextures();
        objects.clear();
        RenderScene::TearDown();
    }
    TVX_Mesh* TwoMaterialQuads(bool textureCoordinates = true)
    {
        MeshSpec spec;
        AddQuad(spec, 0.0f, 0.0f, 0.5f, 1.0f, 0.0f);
        AddQuad(spec, 0.5f, 0.0f, 1.0f, 1.0f, 0.0f);
        if (!textureCoordinates) {
            spec.textureVertices.clear();
            spec.textureCorners.clear();
        }
        TVX_Mesh* mesh = AddObject(spec)->GetMesh();
        mesh->materials->AddItem(new TKZMMaterial());
        mesh->GetPolygon(1).material = 1;
        return mesh;
    }
    // A map of one colour bound to `channel` of `material`.
    TKZMMaterialMapSource* BindMap(TVX_Mesh* mesh, int material, const char* channel, Bytes colour, int side = 4)
    {
        Bytes pixels;
        for (int i = 0; i < side * side; ++i) pixels.insert(pixels.end(), colour.begin(), colour.end());
        sources.push_back(std::make_unique<TKZMMaterialMapSource>());
        TKZMMaterialMapSource* source = sources.back().get();
        EXPECT_TRUE(source->CreateWithPixelData(pixels.data(), side, side, 3, false));
        auto* map = new TKZMMaterialMap();
        map->SetMapSource(source->GetID());
        mesh->AddMaterialMap(map);
        mesh->materials->Get(material)->GetChannelFromName(channel)->SetMapID(map->GetID());
        return source;
    }
    // An interface texture of one colour under `name`.
    static void AddPlaceholder(const char* name, Bytes colour)
    {
        auto* pixels = static_cast<unsigned char*>(KZMalloc(8 * 8 * 3));
        for (int i = 0; i < 64; ++i) std::memcpy(pixels + 3 * i, colour.data(), 3);
        TVX_GL_AddTextureToList(name, pixels, 8, 8, false);
    }
    TVX_FrameSceneState WithPlaceholders()
    {
        TVX_FrameSceneState s = state;
        s.noUVMap = TVX_Render_ReadSceneState({}).noUVMap;
        s.noMapApplied = TVX_Render_ReadSceneState({}).noMapApplied;
        return s;
    }
    void Render()
    {
        renderer.RenderImage(&setup);
        renderer.WaitForCompletion();
    }
    Bytes Pixel(int x, int y) const
    {
        const unsigned char* p = setup.ColorImage.pixels.data() + 4 * (y * kSide + x);
        return {p[0], p[1], p[2]};
    }
    Bytes Left() const { return Pixel(16, 32); }
    Bytes Right() const { return Pixel(48, 32); }

    TVX_FrameSceneState state;
    std::vector<std::unique_ptr<TKZMMaterialMapSource>> sources;
    TVX_RenderSetup setup;
    TVX_Renderer4 renderer;
};

// The placeholder grey-blue (190, 190, 243) / 255 through the rasterizer.
const Bytes kGreyBlue = {190, 190, 243};

// The channel the viewport displays decides the map: the left polygon has
// a colour map and a bump map, the right polygon none; the view shows the
// map of the channel the viewport names, and the grey-blue or the
// "NoMapApplied" placeholder where the polygon's material has no map.
TEST_F(MapViews, TheChannelViewShowsTheDisplayedChannelsMap)
{
    TVX_Mesh* mesh = TwoMaterialQuads();
    BindMap(mesh, 0, "Color", {200, 10, 20});
    BindMap(mesh, 0, "Bump", {30, 60, 90});
    AddPlaceholder("NoMapApplied", {0, 250, 0});
    AddPlaceholder("NoUVMap", {250, 0, 250});

    struct Case {
        const char* channel;
        bool placeholders;
        Bytes left, right;
    };
    const Case cases[] = {
        {"Color", false, {200, 10, 20}, kGreyBlue},
        {"Bump", false, {30, 60, 90}, kGreyBlue},
        {"Bump", true, {30, 60, 90}, {0, 250, 0}},
        {"Specular", false, kGreyBlue, kGreyBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.channel) + (c.placeholders ? " with placeholders" : ""));
        setup.Viewport.MaterialChannelName = c.channel;
        setup.ShowMissingMapPatterns = c.placeholders;
        TVX_Render_AssignSceneState([&](const std::vector<TVX_Object*>&) { return WithPlaceholders(); });
        Render();
        EXPECT_EQ(Left(), c.left);
        EXPECT_EQ(Right(), c.right);
    }
}

// Runs of polygons alternate between materials, and with them between the
// fills the view draws with (its map, another map, the plain placeholder
// colour): each polygon shows its own material's, never the fill or map
// the node used before it.
TEST_F(MapViews, AlternatingMaterialsEachShowTheirOwnMap)
{
    MeshSpec spec;
    for (int i = 0; i < 4; ++i) AddQuad(spec, 0.25f * i, 0.0f, 0.25f * (i + 1), 1.0f, 0.0f);
    TVX_Mesh* mesh = AddObject(spec)->GetMesh();
    mesh->materials->AddItem(new TKZMMaterial());
    mesh->GetPolygon(1).material = mesh->GetPolygon(3).material = 1;
    BindMap(mesh, 0, "Color", {200, 10, 20});
    setup.Viewport.MaterialChannelName = "Color";
    struct Case {
        const char* name;
        bool secondMap, filter;
        Bytes second;
    };
    const Case cases[] = {
        {"map, placeholder colour", false, false, kGreyBlue},
        {"map, placeholder colour, filtered", false, true, kGreyBlue},
        {"two maps", true, false, {15, 220, 35}},
        {"two maps, filtered", true, true, {15, 220, 35}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.secondMap && mesh->materials->Get(1)->GetChannelFromName("Color")->GetMapSource() == nullptr)
            BindMap(mesh, 1, "Color", {15, 220, 35});
        setup.Filter = c.filter;
        Render();
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const Bytes expected = i % 2 ? c.second : Bytes{200, 10, 20};
            EXPECT_EQ(Pixel(8 + 16 * i, 32), expected);
        }
    }
}

// A mesh without texture coordinates: "NoUVMap" with the placeholders on,
// else the grey-blue.
TEST_F(MapViews, AMeshWithoutTextureCoordinatesShowsNoUVMap)
{
    TVX_Mesh* mesh = TwoMaterialQuads(false);
    BindMap(mesh, 0, "Color", {200, 10, 20});
    AddPlaceholder("NoUVMap", {250, 0, 250});
    TVX_Render_AssignSceneState([&](const std::vector<TVX_Object*>&) { return WithPlaceholders(); });
    setup.ShowMissingMapPatterns = true;
    Render();
    EXPECT_EQ(Left(), (Bytes{250, 0, 250}));
    EXPECT_EQ(Right(), (Bytes{250, 0, 250}));
    setup.ShowMissingMapPatterns = false;
    Render();
    EXPECT_EQ(Left(), kGreyBlue);
}

// The layer form shows the current paint layer's image of the map; the
// channel form the map itself. A map without data for the current layer
// falls back to the placeholder colour in the layer form.
TEST_F(MapViews, TheLayerFormShowsTheCurrentPaintLayer)
{
    TVX_Mesh* mesh = TwoMaterialQuads();
    TKZMMaterialMapSource* left = BindMap(mesh, 0, "Color", {200, 10, 20});
    BindMap(mesh, 1, "Color", {5, 6, 7});
    TVX_MapLayer layer;
    TKZMMaterialMapSource* data = left->GetMapLayer(&layer, true);
    ASSERT_NE(data, nullptr);
    unsigned char* pixels = data->GetPixels();
    for (int i = 0; i < data->GetWidth() * data->GetHeight(); ++i) {
        pixels[3 * i] = 11, pixels[3 * i + 1] = 120, pixels[3 * i + 2] = 230;
    }
    std::memset(data->GetAlphaMaskPixels(), 255, static_cast<size_t>(data->GetWidth() * data->GetHeight()));
    state.currentMapLayer = &layer;

    setup.View = TVX_View_CurrentMapLayer;
    Render();
    EXPECT_EQ(Left(), (Bytes{11, 120, 230}));
    EXPECT_EQ(Right(), kGreyBlue) << "the right map has no image for the layer";
    setup.View = TVX_View_CurrentMapChannel;
    Render();
    EXPECT_EQ(Left(), (Bytes{200, 10, 20}));
    EXPECT_EQ(Right(), (Bytes{5, 6, 7}));
}

// Selection tints and the mirrored side: unselected surface at half
// brightness plus the 0.2 ambient, the mirrored side at 0.8.
TEST_F(MapViews, SelectionAndSymmetryDarkenTheSurface)
{
    TVX_Mesh* mesh = TwoMaterialQuads();
    BindMap(mesh, 0, "Color", {200, 100, 50});
    BindMap(mesh, 1, "Color", {200, 100, 50});
    mesh->SetPSelect(0, 1.0f);
    mesh->SetPSelect(1, 0.0f);
    state.selectedVertexTotal = 4;
    state.selectionType = 1;
    Render();
    EXPECT_EQ(Left(), (Bytes{200, 100, 50}));
    // Shade 0.5 + 0.2 = 0.7 of each byte.
    const Bytes dimmed = Right();
    EXPECT_NEAR(dimmed[0], 140, 1) << "the rasterizer's float-to-byte step may round either way";
    EXPECT_NEAR(dimmed[1], 70, 1);
    EXPECT_NEAR(dimmed[2], 35, 1);

    // Symmetry: polygon 1 is sent to polygon 0, so it is on the mirrored side.
    state.selectedVertexTotal = 0;
    state.symmetricMeshes = {mesh};
    int polygonMap[2] = {1, 0};
    int identity[2] = {0, 1};
    mesh->activePolygonMap = identity;
    Render();
    EXPECT_EQ(Right(), (Bytes{200, 100, 50})) << "a polygon sent to itself is not mirrored";
    mesh->activePolygonMap = polygonMap;
    Render();
    // 0.8 + 0.2 = 1.0: the ambient hides the mirroring at full light...
    EXPECT_EQ(Right(), (Bytes{200, 100, 50}));
    // ...and shows it under a selection tint: (1 x 0.5 + 0.5) is 1, so a
    // fully selected mirrored polygon keeps 0.8 + 0.2; an unselected one
    // 0.5 x 0.8 + 0.2 = 0.6.
    state.selectedVertexTotal = 4;
    Render();
    const Bytes mirroredUnselected = Right();
    EXPECT_NEAR(mirroredUnselected[0], 120, 1);
    EXPECT_NEAR(mirroredUnselected[1], 60, 1);
    mesh->activePolygonMap = nullptr;
}

// The resolution visualizer's grid at the map's texel size: a 16 x 16 map
// over 64 pixels gives 4 pixels a texel. The expected colours are written
// from the grid's formulas: r falls and g rises across the width, b rises
// with the rows, texel 0 on the grid line (halved), 8 x 8 checks and the
// alternating shade of neighbouring texels.
TEST_F(MapViews, TheResolutionVisualizerShowsTheTexelGrid)
{
    TVX_Mesh* mesh = TwoMaterialQuads();
    BindMap(mesh, 0, "Color", {1, 2, 3}, 16);
    setup.View = TVX_View_ResolutionVisualizer;
    state.selectedVertexTotal = 4;  // no tint in this view
    state.selectionType = 1;
    Render();
    auto expected = [](int i, int j) {
        float r = (16.0f - 1.0f - i) / 16.0f, g = i / 16.0f, b = j / 16.0f;
        float k = 1.0f;
        if (i % 64 == 0 || j % 64 == 0) k *= 0.5f;
        const bool cell = ((j / 8) + (i / 8)) % 2 == 1, parity = (i + j) % 2 == 1;
        if (cell) k *= parity ? 0.64f : 0.8f;
        else if (!parity) k *= 0.8f;
        return Bytes{static_cast<unsigned char>(255.0f * r * k), static_cast<unsigned char>(255.0f * g * k),
                     static_cast<unsigned char>(255.0f * b * k)};
    };
    // The left polygon covers u 0..1 over x 0..32: 2 pixels a texel across,
    // 4 a texel up.
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(testing::Message() << "texel " << i << ", " << j);
            const Bytes got = Pixel(2 * i + 1, 4 * j + 2);
            const Bytes want = expected(i, j);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1);
        }
    EXPECT_EQ(Right(), kGreyBlue) << "no map on the right polygon";
}

}  // namespace renderer4_map_views_test
