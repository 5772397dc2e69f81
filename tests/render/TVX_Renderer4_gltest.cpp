// The frame renderer's OpenGL back end and the drawing of a viewport, under a
// real (virtual) display with Mesa.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>

#include "core/gl/KZMglut.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMObjReader.h"
#include "render/RenderScene.h"
#include "render/TOpenGLTempEnableDisable.h"
#include "render/raster/TVX_Layer.h"
#include "support/GLTestContext.h"

namespace renderer4_gltest {

constexpr int W = GLTestContext::kWidth;
constexpr int H = GLTestContext::kHeight;

struct RendererGL : RenderScene {
    void SetUp() override
    {
        RenderScene::SetUp();
        ASSERT_TRUE(gl.Ready()) << gl.Failure();
        KZMgl_AssignWindowHeightSource([] { return H; });
        manager = std::make_unique<TVX_ViewportManager>();
        viewport = manager->Viewport(0);
        viewport->Resize(0, 0, W, H);
    }
    void TearDown() override
    {
        manager.reset();
        KZMEvents_Clean();
        gl.MakeCurrent();
        KZMglResetState();
        KZMgl_AssignWindowHeightSource(nullptr);
        RenderScene::TearDown();
    }
    // The figure of the shared data with the eye texture as its colour map
    // (as RGB), framed in the main viewport.
    TVX_Object* LoadFigure()
    {
        objects.push_back(std::make_unique<TVX_Object>());
        TVX_Object* object = objects.back().get();
        auto* mesh = new TVX_Mesh(object);
        const std::string folder = std::string(TARVIX_SHARED_DATA) + "/makehuman/";
        EXPECT_TRUE(LoadObjData((folder + "base.obj").c_str(), mesh, false, false, false, false));
        mesh->RecalculateNormals(false);
        object->SetMesh(mesh);
        TKZMImageMap picture;
        EXPECT_TRUE(picture.ImportFile((folder + "eyes/brown_eye.png").c_str(), false));
        source = std::make_unique<TKZMMaterialMapSource>();
        const float grey[3] = {0.5f, 0.5f, 0.5f};
        source->Initialize(1, 1, grey);
        EXPECT_TRUE(source->CopyPreserveColorDepth(&picture, 255));
        auto* map = new TKZMMaterialMap();
        map->SetMapSource(source->GetID());
        mesh->AddMaterialMap(map);
        // A material of its own, at the end of the list, for every polygon.
        mesh->materials->AddItem(new TKZMMaterial());
        const int material = mesh->materials->Count() - 1;
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) mesh->GetPolygon(p).material = material;
        mesh->materials->Get(material)->GetChannelFromName("Color")->SetMapID(map->GetID());
        // The figure's box, filling the viewport's height.
        const float* low = mesh->boundsMin;
        const float* high = mesh->boundsMax;
        viewport->SetLookAtForLoadingOnly({(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2});
        viewport->SetZoomForLoadingOnly(0.55f * (high[1] - low[1]) / viewport->Aspect);
        manager->OnSingleViewportChanged(viewport);
        return object;
    }
    // A frame of the main viewport with a fresh renderer; the canvas cleared to magenta first.
    void RenderFrame(TVX_RenderSetup& setup, int renderType)
    {
        gl.MakeCurrent();
        KZMglResetState();
        glViewport(0, 0, W, H);
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        setup.InitializeDefaults(viewport);
        setup.RenderType = renderType;
        setup.View = TVX_View_CurrentMapChannel;
        TVX_Renderer4 renderer;
        renderer.RenderImage(&setup);
        renderer.WaitForCompletion();
    }

    GLTestContext& gl = GLTestContext::Get();
    std::unique_ptr<TVX_ViewportManager> manager;
    TVX_Viewport* viewport = nullptr;
    std::unique_ptr<TKZMMaterialMapSource> source;
};

// The OpenGL frame shows the figure's silhouette where the software frame
// shows it. The two differ only along the outline, where OpenGL's and the
// rasterizer's coverage rules may take a boundary pixel differently: at
// least 98 % of the pixels agree, and the figure covers a fair part of both.
TEST_F(RendererGL, OpenGLAndSoftwareFramesShowTheSameSilhouette)
{
    LoadFigure();
    TVX_RenderSetup setup;
    RenderFrame(setup, TVX_RenderType_OpenGL);
    const std::vector<unsigned char> fromGL = GLTestReadRGB(0, 0, W, H);

    // The software frame over a magenta background of its own.
    TVX_Render_AssignCaptureBackground([](int, int, int w, int h, unsigned char* rgb) {
        for (int i = 0; i < w * h; ++i) {
            rgb[3 * i] = 255;
            rgb[3 * i + 1] = 0;
            rgb[3 * i + 2] = 255;
        }
        return true;
    });
    RenderFrame(setup, TVX_RenderType_Software);
    ASSERT_EQ(setup.ColorImage.width, W);
    int agree = 0, figureGL = 0, figureSoftware = 0;
    for (int i = 0; i < W * H; ++i) {
        const bool inGL = !(fromGL[3 * i] == 255 && fromGL[3 * i + 1] == 0 && fromGL[3 * i + 2] == 255);
        const bool inSoftware = setup.ColorImage.pixels[4 * i + 3] == 255;
        agree += inGL == inSoftware;
        figureGL += inGL;
        figureSoftware += inSoftware;
    }
    EXPECT_GT(figureGL, W * H / 20);
    EXPECT_GT(figureSoftware, W * H / 20);
    EXPECT_GE(agree, W * H * 98 / 100) << figureGL << " " << figureSoftware;
}

// Display lists: compiled at the first OpenGL frame, replayed at the next,
// dropped (made stale and compiled again) when the view changes.
TEST_F(RendererGL, DisplayListsCompiledReplayedAndDroppedWhenTheViewChanges)
{
    TVX_Object* object = LoadFigure();
    TVX_RenderSetup setup;
    RenderFrame(setup, TVX_RenderType_OpenGL);
    ASSERT_FALSE(setup.NodeList.empty());
    std::vector<uint32_t> stamps;
    for (TKZMOctreeNode<int>* node : setup.NodeList) {
        ASSERT_TRUE(node->displayList);
        EXPECT_TRUE(node->displayList->IsValid());
        stamps.push_back(node->displayList->validStamp);
    }
    const uint32_t counter = TVX_glDisplayList_RollingValidCounter.load();

    RenderFrame(setup, TVX_RenderType_OpenGL);  // the same view: replayed
    EXPECT_EQ(TVX_glDisplayList_RollingValidCounter.load(), counter);
    for (size_t i = 0; i < setup.NodeList.size(); ++i) EXPECT_EQ(setup.NodeList[i]->displayList->validStamp, stamps[i]);

    // Another view: every list made stale first, then compiled anew.
    gl.MakeCurrent();
    setup.InitializeDefaults(viewport);
    setup.RenderType = TVX_RenderType_OpenGL;
    setup.View = TVX_View_ShinyGrey;
    TVX_Renderer4 renderer;
    renderer.RenderImage(&setup);
    EXPECT_EQ(TVX_glDisplayList_RollingValidCounter.load(), counter + 1);
    for (TKZMOctreeNode<int>* node : setup.NodeList) EXPECT_EQ(node->displayList->validStamp, counter + 1);
    (void)object;
}

// The drawing decision: which view and back end each situation gets, and
// that a valid cache means no render while busy means OpenGL and no cache.
TEST_F(RendererGL, DrawingDecisionTable)
{
    MeshSpec spec;
    AddQuad(spec, -0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
    AddObject(spec);
    TVX_Render_AssignCaptureBackground([](int, int, int w, int h, unsigned char* rgb) {
        std::memset(rgb, 0, size_t(w) * size_t(h) * 3);
        return true;
    });
    bool brushImage = false;
    TVX_Render_AssignHasBrushImage([&] { return brushImage; });
    TVX_ToolState tools;
    TVX_Render_AssignToolState([&] { return tools; });

    struct Case {
        const char* what;
        std::function<void()> arrange;
        int viewportIndex;
        int view, renderType;
        bool cached;
    };
    const Case cases[] = {
        {"display mode 3: current map channel in software", [&] { viewport->DisplayMode = 3; }, 0, 10, 0, true},
        {"display mode 1", [&] { viewport->DisplayMode = 1; }, 0, 1, 1, true},
        {"display mode 2", [&] { viewport->DisplayMode = 2; }, 0, 2, 1, true},
        {"display mode 4", [&] { viewport->DisplayMode = 4; }, 0, 4, 1, true},
        {"another mode", [&] { viewport->DisplayMode = 7; }, 0, 4, 1, true},
        {"selecting: hot selection, not cached",
         [&] {
             viewport->DisplayMode = 3;
             tools.selecting = true;
         },
         0, 5, 1, false},
        {"navigating: OpenGL also in mode 3, not cached",
         [&] {
             tools.selecting = false;
             manager->IsNavigating = 1;
         },
         0, 10, 1, false},
        {"brush tile with an image: software",
         [&] {
             manager->IsNavigating = 0;
             brushImage = true;
             manager->SpecialDisplayMode = 2;
         },
         0, 6, 0, true},
        {"brush tile without an image: mode off, drawn normally",
         [&] { brushImage = false; }, 0, 10, 0, true},
        {"Quick Render in the main viewport", [&] { manager->SpecialDisplayMode = 3; }, 0, 8, 1, true},
        {"Quick Render elsewhere: the viewport's own mode", [] {}, 1, 10, 0, true},
        {"resolution visualizer", [&] { manager->SpecialDisplayMode = 4; }, 0, 7, 0, true},
        {"group colours flashing", [&] {
             manager->SpecialDisplayMode = 0;
             manager->FlashLayerColors = 1;
         },
         0, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        TVX_Viewport* drawn = manager->Viewport(c.viewportIndex);
        drawn->Resize(0, 0, W, H);
        manager->OnSingleViewportChanged(drawn);
        gl.MakeCurrent();
        manager->DrawViewport(drawn, false);
        const auto& decision = manager->GetLastDrawDecision();
        EXPECT_FALSE(decision.fromCache);
        EXPECT_EQ(decision.view, c.view);
        EXPECT_EQ(decision.renderType, c.renderType);
        EXPECT_EQ(decision.cached, c.cached);
        EXPECT_EQ(drawn->IsCachedViewportValid(), c.cached);
        EXPECT_EQ(drawn->RenderedSceneStatus, c.cached ? 0 : 2);
        if (c.cached) {
            // Nothing changed: the next drawing shows the cached frame.
            manager->DrawViewport(drawn, false);
            EXPECT_TRUE(manager->GetLastDrawDecision().fromCache);
        }
    }
}

// An auxiliary viewport that defers to the main one draws with its display
// mode, and loses the shared display lists when it shows something else.
TEST_F(RendererGL, AuxiliaryViewportDefersToTheMainViewport)
{
    MeshSpec spec;
    AddQuad(spec, -0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
    AddObject(spec);
    TVX_Viewport* aux = manager->Viewport(1);
    aux->Resize(0, 0, W / 2, H / 2);
    viewport->DisplayMode = 2;
    aux->DisplayMode = 2;
    gl.MakeCurrent();
    manager->DrawViewport(aux, false);
    EXPECT_EQ(manager->GetLastDrawDecision().view, 2);
    EXPECT_TRUE(manager->GetLastDrawDecision().useDisplayLists);
    aux->DisplayMode = 1;  // its own mode differs; it still shows the main viewport's
    manager->OnSingleViewportChanged(aux);
    manager->DrawViewport(aux, false);
    EXPECT_EQ(manager->GetLastDrawDecision().view, 2);
    EXPECT_FALSE(manager->GetLastDrawDecision().useDisplayLists);
}

// The overlays leave lighting, culling, colour material and depth test as
// they found them, in both states, and the polygon mode at fill.
TEST_F(RendererGL, OverlaysRestoreEveryCapabilityTheyChange)
{
    MeshSpec spec;
    AddQuad(spec, -0.5f, -0.5f, 0.5f, 0.5f, 0.0f);
    TVX_Object* object = AddObject(spec);
    TVX_Mesh* mesh = object->GetMesh();
    mesh->BuildOctree();
    const GLenum capabilities[4] = {GL_LIGHTING, GL_CULL_FACE, GL_COLOR_MATERIAL, GL_DEPTH_TEST};
    TVX_Renderer4 renderer;
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        gl.MakeCurrent();
        for (GLenum capability : capabilities) on ? glEnable(capability) : glDisable(capability);
        GLboolean depthWrites = GL_FALSE;
        renderer.DrawOctreeNode_Wireframe_GL(mesh->GetOctree(), TVX_NodeView{});
        renderer.DrawOctreeNode_VertexOverlay_GL(mesh->GetOctree(), TVX_NodeView{});
        for (GLenum capability : capabilities) EXPECT_EQ(glIsEnabled(capability), on ? GL_TRUE : GL_FALSE) << capability;
        GLint modes[2] = {0, 0};
        glGetIntegerv(GL_POLYGON_MODE, modes);
        EXPECT_EQ(modes[0], GL_FILL);
        EXPECT_EQ(modes[1], GL_FILL);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
        EXPECT_EQ(depthWrites, GL_TRUE);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // A scope restores what it changed, and an inactive one touches nothing.
    glDisable(GL_BLEND);
    {
        TOpenGLTempEnableDisable blend(GL_BLEND, true);
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        TOpenGLTempEnableDisable idle(GL_BLEND, false, true);
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
    }
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

}  // namespace renderer4_gltest
