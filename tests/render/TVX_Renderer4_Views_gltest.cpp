// The OpenGL views under Xvfb: the colour views, the current map channel,
// the resolution visualizer and the brush tile view, read back from the
// canvas; lighting off, so colours arrive as sent.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/gl/KZMglut.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMOctreeNode.h"
#include "render/RenderScene.h"
#include "scene/TVX_SceneHooks.h"
#include "support/GLTestContext.h"

namespace renderer4_views_gltest {

constexpr int W = GLTestContext::kWidth;
constexpr int H = GLTestContext::kHeight;
using Bytes = std::vector<unsigned char>;

// Two quads side by side, x 0..0.5 (material 0) and 0.5..1 (material 1),
// filling the canvas's width.
struct ViewsGL : RenderScene {
    void SetUp() override
    {
        RenderScene::SetUp();
        ASSERT_TRUE(gl.Ready()) << gl.Failure();
        CreateDivideBy255Table();
        KZMgl_AssignWindowHeightSource([] { return H; });
        manager = std::make_unique<TVX_ViewportManager>();
        viewport = manager->Viewport(0);
        viewport->Resize(0, 0, W, H);
        viewport->SetLookAtForLoadingOnly({0.5f, 0.5f, 0.0f});
        viewport->SetZoomForLoadingOnly(0.5f);
        TVX_Render_AssignSceneState([this](const std::vector<TVX_Object*>&) { return state; });
        // The channel the viewport names, as the map manager answers (there is none here).
        TVX_AssignGetActiveChannelFromMaterial([](TVX_Viewport* v, TKZMMaterial* material) {
            return material->GetChannelFromName(v->MaterialChannelName.c_str());
        });
        TVX_Render_AssignCaptureBackground([](int, int, int w, int h, unsigned char* rgb) {
            std::memset(rgb, 40, static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
            return true;
        });
        MeshSpec spec;
        AddQuad(spec, 0.0f, 0.0f, 0.5f, 1.0f, 0.0f);
        AddQuad(spec, 0.5f, 0.0f, 1.0f, 1.0f, 0.0f);
        mesh = AddObject(spec)->GetMesh();
        mesh->materials->AddItem(new TKZMMaterial());
        mesh->GetPolygon(1).material = 1;
        manager->OnSingleViewportChanged(viewport);
    }
    void TearDown() override
    {
        manager.reset();
        KZMEvents_Clean();
        gl.MakeCurrent();
        KZMglResetState();
        KZMgl_AssignWindowHeightSource(nullptr);
        objects.clear();
        RenderScene::TearDown();
    }
    void Frame(int view, int renderType = TVX_RenderType_OpenGL)
    {
        gl.MakeCurrent();
        KZMglResetState();
        glViewport(0, 0, W, H);
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        setup.InitializeDefaults(viewport);
        setup.RenderType = renderType;
        setup.View = view;
        setup.UseLighting = false;
        setup.UseDisplayLists = false;
        setup.ShadeSelection = shadeSelection;
        setup.ShowMissingMapPatterns = false;
        setup.ThreadCount = 1;
        renderer.RenderImage(&setup);
        renderer.WaitForCompletion();
    }
    // The canvas pixel, or the software image's (rows from the bottom both).
    Bytes At(int x, int y) const { return GLTestReadRGB(x, y, 1, 1); }
    Bytes SoftwareAt(int x, int y) const
    {
        const unsigned char* p = setup.ColorImage.pixels.data() + 4 * (y * W + x);
        return {p[0], p[1], p[2]};
    }
    Bytes Left() const { return At(W / 4, H / 2); }
    Bytes Right() const { return At(3 * W / 4, H / 2); }
    TKZMMaterialMapSource* BindMap(int material, Bytes colour)
    {
        Bytes pixels;
        for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), colour.begin(), colour.end());
        sources.push_back(std::make_unique<TKZMMaterialMapSource>());
        TKZMMaterialMapSource* source = sources.back().get();
        EXPECT_TRUE(source->CreateWithPixelData(pixels.data(), 4, 4, 3, false));
        auto* map = new TKZMMaterialMap();
        map->SetMapSource(source->GetID());
        mesh->AddMaterialMap(map);
        mesh->materials->Get(material)->GetChannelFromName("Color")->SetMapID(map->GetID());
        return source;
    }
    static void ExpectNear(const Bytes& got, const Bytes& want, int tolerance)
    {
        ASSERT_EQ(got.size(), want.size());
        for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], tolerance) << "channel " << k;
    }

    GLTestContext& gl = GLTestContext::Get();
    std::unique_ptr<TVX_ViewportManager> manager;
    TVX_Viewport* viewport = nullptr;
    TVX_Mesh* mesh = nullptr;
    TVX_FrameSceneState state;
    bool shadeSelection = false;
    std::vector<std::unique_ptr<TKZMMaterialMapSource>> sources;
    TVX_RenderSetup setup;
    TVX_Renderer4 renderer;
};

// Colours to the byte as OpenGL stores them (its rounding: one step).
constexpr int kGLRounding = 1;

TEST_F(ViewsGL, TheColourViewsSendTheirColours)
{
    mesh->materials->Get(0)->GetChannelFromName("Color")->color[0] = 1.0f;
    mesh->materials->Get(0)->GetChannelFromName("Color")->color[1] = 0.0f;
    mesh->materials->Get(0)->GetChannelFromName("Color")->color[2] = 0.0f;
    mesh->materials->Get(1)->GetChannelFromName("Color")->color[0] = 0.0f;
    mesh->materials->Get(1)->GetChannelFromName("Color")->color[1] = 0.0f;
    mesh->materials->Get(1)->GetChannelFromName("Color")->color[2] = 1.0f;

    Frame(TVX_View_ShinyGrey);
    ExpectNear(Left(), {178, 178, 204}, kGLRounding);  // (0.7, 0.7, 0.8)
    Frame(TVX_View_MaterialColors);
    ExpectNear(Left(), {255, 0, 0}, kGLRounding);
    ExpectNear(Right(), {0, 0, 255}, kGLRounding);

    // Polygon selection, shading on: the unselected polygon at half brightness.
    mesh->SetPSelect(0, 1.0f);
    mesh->SetPSelect(1, 0.0f);
    state.selectedVertexTotal = 4;
    state.selectionType = 1;
    shadeSelection = true;
    Frame(TVX_View_MaterialColors);
    ExpectNear(Left(), {255, 0, 0}, kGLRounding);
    ExpectNear(Right(), {0, 0, 128}, kGLRounding);

    // The heat scale: weight 1 pure red; weight 0 HLS (240, 0.4, 0.5), which
    // is (0.2, 0.2, 0.6); the mirrored side at 0.8.
    Frame(TVX_View_HotSelection);
    ExpectNear(Left(), {255, 0, 0}, kGLRounding);
    ExpectNear(Right(), {51, 51, 153}, kGLRounding);
    int polygonMap[2] = {1, 0};
    mesh->activePolygonMap = polygonMap;
    state.symmetricMeshes = {mesh};
    Frame(TVX_View_HotSelection);
    ExpectNear(Left(), {204, 0, 0}, kGLRounding);
    mesh->activePolygonMap = nullptr;
}

// A cancelled colour view leaves no primitive open: OpenGL reports no error
// afterwards and takes state changes again.
TEST_F(ViewsGL, ACancelledColourViewClosesItsPrimitive)
{
    Frame(TVX_View_MaterialColors);
    ASSERT_FALSE(setup.NodeList.empty());
    while (glGetError() != GL_NO_ERROR) {
    }
    setup.Cancel = true;
    renderer.DrawOctreeNode_LayerColors_GL(setup.NodeList.front(), TVX_NodeView{});
    renderer.DrawOctreeNode_MaterialColors_GL(setup.NodeList.front(), TVX_NodeView{});
    glDisable(GL_TEXTURE_2D);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The current map channel in OpenGL shows the map's thumbnail where a map
// is, as the software form does; a polygon without a map is drawn
// untextured in white without the placeholder textures.
TEST_F(ViewsGL, TheMapChannelViewMatchesItsSoftwareForm)
{
    BindMap(0, {200, 10, 20});
    Frame(TVX_View_CurrentMapChannel);
    const Bytes fromGL = Left();
    ExpectNear(fromGL, {200, 10, 20}, kGLRounding);
    ExpectNear(Right(), {255, 255, 255}, kGLRounding);
    Frame(TVX_View_CurrentMapChannel, TVX_RenderType_Software);
    ExpectNear(SoftwareAt(W / 4, H / 2), fromGL, kGLRounding);
}

// The resolution visualizer in OpenGL: a gradient of the texture
// coordinates, (0.6 (1 - u), 0.6 u, 0.6 v), on polygons with a map.
TEST_F(ViewsGL, TheResolutionVisualizerShowsTheGradient)
{
    BindMap(0, {1, 2, 3});
    Frame(TVX_View_ResolutionVisualizer);
    // The left quad's texture runs u 0..1 over x 0..W/2 and v 0..1 over its height.
    const int x = W / 8, y = H / 2;  // u = 0.25
    const float v = 0.5f + (static_cast<float>(y) + 0.5f - H / 2.0f) / (H / 2.0f) * 0.375f / 0.5f * 0.5f;
    ExpectNear(At(x, y), {static_cast<unsigned char>(255 * 0.6f * 0.75f), static_cast<unsigned char>(255 * 0.6f * 0.25f),
                          static_cast<unsigned char>(255 * 0.6f * v)},
               2);  // interpolated across the pixel's centre
    ExpectNear(Right(), {255, 255, 255}, kGLRounding);
}

// The brush tile view lays the brush thumbnail by the mapping, repeated.
struct Tiles : TVX_BrushTileViewSource {
    TVX_BrushTileViewImages GetBrushTileViewImages() override
    {
        TVX_BrushTileViewImages images;
        images.rgb = rgb;
        images.width = images.height = 2;
        return images;
    }
    unsigned GetBrushTileThumbnailTexture(float*, float*) override { return texture; }
    void GetTiledUVMapForVertex(const TVX_Viewport*, TVX_Vector3& out, const TVX_Vector3& p, const TVX_Vector3&,
                                int) const override
    {
        out = {p.x * 4.0f, p.y * 4.0f, 0.0f};  // four repeats across the unit square
    }
    const unsigned char* rgb = nullptr;
    unsigned texture = 0;
};

TEST_F(ViewsGL, TheBrushTileViewRepeatsTheBrush)
{
    gl.MakeCurrent();
    // 2 x 2 texels: red, green / blue, white (rows from the bottom).
    const unsigned char texels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    Tiles tiles;
    tiles.rgb = texels;
    glGenTextures(1, &tiles.texture);
    glBindTexture(GL_TEXTURE_2D, tiles.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    glBindTexture(GL_TEXTURE_2D, 0);
    TVX_Render_AssignBrushTileViewSource([&]() -> TVX_BrushTileViewSource* { return &tiles; });

    Frame(TVX_View_BrushTile);
    // x = 0.1 and 0.35 of the width: u 0.4 and 1.4, the first texel column
    // both times (the second repeat); x = 0.2: u 0.8, the second column.
    const int row = H / 2 - 20;  // below the middle: v in the lower half of a repeat
    const float worldY = 0.5f + (row + 0.5f - H / 2.0f) * (0.75f / H);
    const int texelRow = static_cast<int>((worldY * 4.0f - std::floor(worldY * 4.0f)) * 2.0f);
    const Bytes first = texelRow == 0 ? Bytes{255, 0, 0} : Bytes{0, 0, 255};
    const Bytes second = texelRow == 0 ? Bytes{0, 255, 0} : Bytes{255, 255, 255};
    ExpectNear(At(static_cast<int>(0.1f * W), row), first, kGLRounding);
    ExpectNear(At(static_cast<int>(0.35f * W), row), first, kGLRounding);
    ExpectNear(At(static_cast<int>(0.2f * W), row), second, kGLRounding);

    // Without a brush image: white, untextured.
    tiles.rgb = nullptr;
    Frame(TVX_View_BrushTile);
    ExpectNear(Left(), {255, 255, 255}, kGLRounding);
    glDeleteTextures(1, &tiles.texture);
}

}  // namespace renderer4_views_gltest
