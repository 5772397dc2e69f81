// Quick Render under a real (virtual) display: a displacement map changes
// the picture exactly where it is not zero, and painting it white moves the
// silhouette there.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "core/gl/KZMglut.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "render/RenderScene.h"
#include "render/TVX_QuickRender.h"
#include "support/GLTestContext.h"

namespace {

constexpr int W = GLTestContext::kWidth;
constexpr int H = GLTestContext::kHeight;
constexpr int kGrid = 32;

struct QuickRenderGL : RenderScene {
    void SetUp() override
    {
        RenderScene::SetUp();
        ASSERT_TRUE(gl.Ready()) << gl.Failure();
        KZMgl_AssignWindowHeightSource([] { return H; });
        manager = std::make_unique<TVX_ViewportManager>();
        viewport = manager->Viewport(0);
        viewport->Resize(0, 0, W, H);
        viewport->SetLookAtForLoadingOnly({0.5f, 0.6f, -0.5f});
        viewport->SetZoomForLoadingOnly(0.8f);
        manager->OnSingleViewportChanged(viewport);
    }
    void TearDown() override
    {
        manager.reset();
        KZMEvents_Clean();
        QuickRender_Clean();
        gl.MakeCurrent();
        KZMglResetState();
        KZMgl_AssignWindowHeightSource(nullptr);
        RenderScene::TearDown();
    }
    // A square of kGrid x kGrid quads tilted towards the viewer: (u, v, -v),
    // its normal (0, 1, 1) / sqrt 2; a colour map of 8 x 8 texels of
    // different colours and a black 16 x 16 displacement map (strength 0.1,
    // offset 0).
    TVX_Mesh* TiltedSquare()
    {
        MeshSpec spec = GridSpec(kGrid, kGrid, true);
        for (size_t i = 0; i < spec.positions.size(); i += 3) {
            const float u = spec.positions[i] / kGrid, v = spec.positions[i + 1] / kGrid;
            spec.positions[i] = u;
            spec.positions[i + 1] = v;
            spec.positions[i + 2] = -v;
        }
        TVX_Mesh* mesh = AddObject(spec)->GetMesh();
        colour = Bind(mesh, "Color", GLTestPattern(8, 8, 3, 1), 8, 1.0f);
        displacement = Bind(mesh, "Displacement", std::vector<unsigned char>(16 * 16 * 3, 0), 16, 0.1f);
        return mesh;
    }
    TKZMMaterialMapSource* Bind(TVX_Mesh* mesh, const char* channel, const std::vector<unsigned char>& pixels, int side,
                                float strength)
    {
        sources.push_back(std::make_unique<TKZMMaterialMapSource>());
        TKZMMaterialMapSource* source = sources.back().get();
        EXPECT_TRUE(source->CreateWithPixelData(const_cast<unsigned char*>(pixels.data()), side, side, 3, false));
        auto* map = new TKZMMaterialMap();
        map->SetMapSource(source->GetID());
        mesh->AddMaterialMap(map);
        TKZMMaterialChannel* bound = mesh->materials->Get(0)->GetChannelFromName(channel);
        bound->SetMapID(map->GetID());
        bound->strength = strength;
        bound->offset = 0.0f;
        return source;
    }
    // A Quick Render frame of the main viewport over magenta, read back.
    std::vector<unsigned char> Frame(TVX_Mesh* mesh)
    {
        mesh->InvalidateAllInOSpace();
        mesh->ValidateAllInOSpace(false);
        gl.MakeCurrent();
        KZMglResetState();
        glViewport(0, 0, W, H);
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        TVX_RenderSetup setup;
        setup.InitializeDefaults(viewport);
        setup.RenderType = TVX_RenderType_OpenGL;
        setup.View = TVX_View_QuickRender;
        setup.UseDisplayLists = false;
        setup.UseLighting = false;
        TVX_Renderer4 renderer;
        renderer.RenderImage(&setup);
        renderer.WaitForCompletion();
        return GLTestReadRGB(0, 0, W, H);
    }
    // The screen column of a point of the square's u.
    int Column(float u) const
    {
        float x = 0.0f;
        const float* m = viewport->CombinedMatrix;
        x = u * m[0] + m[12];
        return static_cast<int>((x + 1.0f) * 0.5f * W);
    }
    static bool Magenta(const std::vector<unsigned char>& image, int x, int y)
    {
        const unsigned char* p = &image[3 * (size_t(y) * W + x)];
        return p[0] == 255 && p[1] == 0 && p[2] == 255;
    }
    // The highest row (from the bottom) of column x that the square covers.
    static int Top(const std::vector<unsigned char>& image, int x)
    {
        for (int y = H - 1; y >= 0; --y)
            if (!Magenta(image, x, y)) return y;
        return -1;
    }

    GLTestContext& gl = GLTestContext::Get();
    std::unique_ptr<TVX_ViewportManager> manager;
    TVX_Viewport* viewport = nullptr;
    std::vector<std::unique_ptr<TKZMMaterialMapSource>> sources;
    TKZMMaterialMapSource* colour = nullptr;
    TKZMMaterialMapSource* displacement = nullptr;
};

// With a black displacement map Quick Render shows the colour map alone.
// Painting the map's right half white (u from 0.5) pushes that half out
// along its normal: the picture changes only in the columns of that half (a
// texel and a quad of margin at its edge, where the map's filter blends),
// within them a good part of the pixels changes, and the silhouette there
// rises while the left half's stays where it was.
TEST_F(QuickRenderGL, TheDisplacementMapMovesTheSurfaceWhereItIsNotZero)
{
    TVX_Mesh* mesh = TiltedSquare();
    const std::vector<unsigned char> flat = Frame(mesh);
    const int left = Column(0.0f), middle = Column(0.5f), right = Column(1.0f);
    ASSERT_GT(middle - left, 40);
    ASSERT_EQ(Top(flat, (left + middle) / 2), Top(flat, (middle + right) / 2));

    unsigned char* pixels = displacement->GetPixels();
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x) std::fill(pixels + 3 * (y * 16 + x), pixels + 3 * (y * 16 + x) + 3, 255);
    displacement->OnWholeMapChanged();
    const std::vector<unsigned char> raised = Frame(mesh);

    const int margin = Column(0.5f - 1.0f / 16.0f - 1.0f / kGrid);
    int changedRight = 0, pixelsRight = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool same = std::equal(&flat[3 * (size_t(y) * W + x)], &flat[3 * (size_t(y) * W + x)] + 3,
                                         &raised[3 * (size_t(y) * W + x)]);
            if (x < margin) {
                ASSERT_TRUE(same) << "pixel " << x << ", " << y << " changed outside the white half";
            } else if (x > middle + 2 && x < right - 2) {
                ++pixelsRight;
                changedRight += !same;
            }
        }
    EXPECT_GT(changedRight, pixelsRight / 10);
    // The displacement, 0.1 of the square's diagonal (sqrt 3) along the
    // normal, lifts the far edge by 0.1 sqrt 3 / sqrt 2 in y.
    const int leftColumn = (left + middle) / 2, rightColumn = (middle + right) / 2;
    EXPECT_EQ(Top(raised, leftColumn), Top(flat, leftColumn));
    const float lift = 0.1f * std::sqrt(3.0f) / std::sqrt(2.0f) * viewport->CombinedMatrix[5] * 0.5f * H;
    EXPECT_NEAR(Top(raised, rightColumn) - Top(flat, rightColumn), lift, 2.0f);
}

}  // namespace
