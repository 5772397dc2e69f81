#include "paint/TVX_BlendDispatch.h"
#include "paint/TVX_TouchupBrush.h"

#include <set>

#include "app/TVX_Hub.h"
#include "app/undo/TVX_Undo.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/managers/TVX_TouchupRenderManager.h"
#include "core/memory/KZMMemory.h"
#include "core/TKZMLanguage.h"
#include "paint/TVX_InstallStrokeHooks.h"
#include "paint/TVX_TouchupBrush_Render.h"
#include "render/raster/TVX_RenderSetup.h"
#include "paint/PaintTestScene.h"
#include "scene/TVX_MapLayer.h"
#include "tools/TVX_Parameter.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/brushstate/TVX_CullingManager.h"

namespace {

// What the paint application was asked to do.
struct Application {
    TVX_Mesh* mesh;
    bool highResolution;
    int overlayPixels;  // non-zero pixels of the stroke overlay at the call
    float matrix0;      // the press snapshot's first matrix element
};

struct Touchup : ToolsTest {
    void SetUp() override
    {
        ToolsTest::SetUp();
        TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_None);
        sheet.Build(*viewports, 200, 200);
        Tools()->ChangeTool(nullptr, nullptr, &brush);
        TVX_TouchupBrush::paintApplication = [this](TVX_TouchupBrush& b, TVX_Mesh* mesh, TVX_Viewport*) {
            const auto& overlay = TVX_GetBrushShapeManager()->strokeOverlay.pixels;
            applications.push_back({mesh, b.highResolutionPass,
                                    static_cast<int>(overlay.size() - std::count(overlay.begin(), overlay.end(), 0)),
                                    b.pressSnapshot.combinedMatrix[0]});
            return true;
        };
        messages.clear();
        commands.clear();
    }
    void TearDown() override
    {
        if (OverlayWorkhorse) OverlayWorkhorse->CancelOverlayWorkhorse();
        TVX_TouchupBrush::paintApplication = nullptr;
        Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
        PaintBrushStrength = 1.0f;
        PaintBrushStepPercent = 0.1f;
        ToolsTest::TearDown();
    }
    bool Press(float x, float y) { return Tools()->Input().Press(&brush, sheet.mesh, sheet.viewport, 0, x, y, false, false); }
    void Drag(std::initializer_list<std::pair<float, float>> points)
    {
        for (auto [x, y] : points) Tools()->Input().Motion(sheet.viewport, x, y);
    }
    uint8_t OverlayAt(float x, float y)
    {
        const TVX_ByteImage& overlay = TVX_GetBrushShapeManager()->strokeOverlay;
        return overlay.At(static_cast<int>((x + 1) * overlay.width / 2), static_cast<int>((y + 1) * overlay.height / 2));
    }
    bool Warned(int text) const
    {
        return std::find(messages.begin(), messages.end(), std::string("! ") + Lang.GetText(text)) != messages.end();
    }
    PaintSheet sheet;
    TVX_TouchupBrush brush;
    std::vector<Application> applications;
};

TEST_F(Touchup, IdentityAndParameters)
{
    EXPECT_STREQ(brush.GetName(), Lang.GetText(843));
    EXPECT_EQ(brush.GetMinBlendType(), 2);
    EXPECT_EQ(brush.GetMaxBlendType(), 39);
    EXPECT_EQ(brush.GetTrueBlendType(), 0);
    EXPECT_TRUE(brush.flags & ToolFlag_PresetHiddenSurface);
    EXPECT_TRUE(brush.flags & ToolFlag_NoMirrorRepeat);
    EXPECT_STREQ(Lang.GetText(844) + std::string(Lang.GetText(844)).find("Choose the type"),
                 "Choose the type of touch-up by clicking on \"Type\" and choosing one from the list.");
    // Rebuilt twice: Spacing and Density stay once each, at the end; Type
    // once, right behind the header parameters.
    for (int round = 0; round < 2; ++round) {
        brush.ClearParameters();
        brush.UpdateParameters();
        brush.UpdateParameters();
    }
    ASSERT_EQ(brush.parameters.Count(), 5 + 4);  // the paint sliders twice, Type, Spacing and Density
    int typeLists = 0;
    for (int i = 0; i < brush.parameters.Count(); ++i)
        typeLists += brush.parameters[i]->GetData() == reinterpret_cast<const void*>(&TVX_BlendType_ListFunc);
    EXPECT_EQ(typeLists, 1);
    TVX_Parameter* type = brush.parameters[brush.headerParameterCount];
    EXPECT_STREQ(type->GetName(), Lang.GetText(837));
    EXPECT_EQ(type->GetData(), reinterpret_cast<const void*>(&TVX_BlendType_ListFunc));
    TVX_Parameter* spacing = brush.parameters[brush.parameters.Count() - 2];
    TVX_Parameter* density = brush.parameters[brush.parameters.Count() - 1];
    EXPECT_STREQ(spacing->GetName(), Lang.GetText(841));
    EXPECT_STREQ(spacing->GetHint(), Lang.GetText(842));
    EXPECT_EQ(spacing->GetData(), &PaintBrushStepPercent);
    EXPECT_EQ(spacing->GetFloatMin(), 0.01f);
    EXPECT_STREQ(density->GetName(), Lang.GetText(839));
    EXPECT_EQ(density->GetData(), &PaintBrushDensity);
    EXPECT_EQ(density->GetFloatMax(), 1.0f);
}

// Press, drag and release: the stamping thread's overlay reaches the brush
// shape manager, the bounds are the stamp centres widened by the brush
// extent, and every visible mesh with texture coordinates is painted once.
TEST_F(Touchup, StrokeFromPressToRelease)
{
    ASSERT_TRUE(Press(0.0f, 0.0f));
    EXPECT_TRUE(brush.strokeInProgress);
    EXPECT_TRUE(Tools()->IsPainting());
    ASSERT_NE(OverlayWorkhorse, nullptr);
    EXPECT_TRUE(OverlayWorkhorse->IsRunning());
    Drag({{0.1f, 0.0f}, {0.2f, 0.0f}});
    EXPECT_EQ(brush.path.Count(), 1);  // motion adds only pointer samples to the path
    Tools()->Input().Release(0.2f, 0.0f);
    EXPECT_FALSE(OverlayWorkhorse->IsRunning());
    ASSERT_EQ(applications.size(), 1u);
    EXPECT_EQ(applications[0].mesh, sheet.mesh);
    EXPECT_FALSE(applications[0].highResolution);
    EXPECT_GT(applications[0].overlayPixels, 0);
    EXPECT_GT(OverlayAt(0.0f, 0.0f), 0);
    EXPECT_GT(OverlayAt(0.2f, 0.0f), 0);
    EXPECT_EQ(OverlayAt(-0.5f, 0.0f), 0);
    EXPECT_FLOAT_EQ(brush.strokeMin[0], -0.1f);
    // The last stamp lies within one stamp distance (0.02) before the release point.
    EXPECT_GT(brush.strokeMax[0], 0.28f);
    EXPECT_LE(brush.strokeMax[0], 0.3f + 1e-6f);
    EXPECT_FLOAT_EQ(brush.strokeMax[1], 0.1f);
    EXPECT_EQ(brush.path.Count(), 0);
    EXPECT_FALSE(Tools()->IsPainting());
    EXPECT_FALSE(Tools()->DoesToolHaveFocus());
}

// A click without motion still stamps and paints.
TEST_F(Touchup, QuickClickPaintsOneStamp)
{
    ASSERT_TRUE(Press(0.3f, 0.3f));
    Tools()->Input().Release(0.3f, 0.3f);
    ASSERT_EQ(applications.size(), 1u);
    EXPECT_GT(OverlayAt(0.3f, 0.3f), 0);
    EXPECT_EQ(OverlayWorkhorse->StampCount(), 1);  // the release point repeats the press point
}

// Mirror X: the overlay is made symmetric and the bounds span -m..m.
TEST_F(Touchup, MirrorXMirrorsTheOverlayAndTheBounds)
{
    Tools()->MirrorX = true;
    ASSERT_TRUE(Press(0.2f, 0.0f));
    Drag({{0.5f, 0.0f}});
    Tools()->Input().Release(0.5f, 0.0f);
    Tools()->MirrorX = false;
    // Stamps from 0.2 to just before 0.5, widened by the extent 0.1, then made symmetric.
    EXPECT_EQ(brush.strokeMin[0], -brush.strokeMax[0]);
    EXPECT_GT(brush.strokeMax[0], 0.58f);
    EXPECT_LE(brush.strokeMax[0], 0.6f + 1e-6f);
    EXPECT_GT(OverlayAt(-0.3f, 0.0f), 0);
    EXPECT_EQ(OverlayAt(-0.3f, 0.0f), OverlayAt(0.3f - 2.0f / 200, 0.0f));
}

// Points whose strength is at most 0.005 paint nothing, and the stroke still ends.
TEST_F(Touchup, NothingAboveTheStrengthFloorPaintsNothing)
{
    PaintBrushStrength = 0.005f;
    ASSERT_TRUE(Press(0.0f, 0.0f));
    Drag({{0.2f, 0.1f}});
    Tools()->Input().Release(0.2f, 0.1f);
    EXPECT_TRUE(applications.empty());
    EXPECT_EQ(brush.path.Count(), 0);
    EXPECT_FALSE(Tools()->IsPainting());
}

// A stroke that changed no texel left its undo entry, named after the
// brush, and Undo then gave back nothing: the artist's Ctrl+Z went to it
// instead of to the last change. Every brush of the touch-up family ends its
// strokes here. A stroke that paints keeps its entry; the entries before the
// stroke stay; the brush hears of a stroke applied in vain.
TEST_F(Touchup, OnlyAStrokeThatChangesTexelsLeavesAnUndoEntry)
{
    struct Telling : TVX_TouchupBrush {
        bool DoUsePointToPoint() override { return pointToPoint; }
        void OnStrokeChangedNothing(const std::vector<TVX_Mesh*>& meshes, TVX_Viewport* viewport) override
        {
            told.push_back(meshes);
            toldViewport = viewport;
        }
        bool pointToPoint = false;
        std::vector<std::vector<TVX_Mesh*>> told;
        TVX_Viewport* toldViewport = nullptr;
    };
    TVX_UndoManager* undo = App->GetWorkerManager()->UndoManager();
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(undo->SetupUndoForLayerStates("Layer states"), nullptr);
    const TVX_Undo_Node* earlier = undo->PeekLastUndoNode();
    bool paints = true;
    TVX_TouchupBrush::paintApplication = [&paints](TVX_TouchupBrush&, TVX_Mesh*, TVX_Viewport*) { return paints; };
    struct Case {
        const char* name;
        bool paints;         // what the paint application answers
        float strength;
        bool pointToPoint;   // Enter after a path Escape dropped
        bool entry;          // the stroke's entry stays
        bool told;           // the brush hears the stroke changed nothing
    } cases[] = {
        {"a stroke that paints", true, 1.0f, false, true, false},
        {"a stroke applied that paints nothing", false, 1.0f, false, false, true},
        {"nothing above the strength floor", true, 0.005f, false, false, false},
        {"Enter without a path", true, 1.0f, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Telling telling;
        telling.pointToPoint = c.pointToPoint;
        Tools()->ChangeTool(nullptr, nullptr, &telling);
        paints = c.paints;
        PaintBrushStrength = c.strength;
        if (c.pointToPoint) {
            ASSERT_TRUE(Tools()->Input().Press(&telling, sheet.mesh, sheet.viewport, 0, 0.0f, 0.0f, false, false));
            Tools()->Input().Release(0.0f, 0.0f);
            telling.OnKeyPress(sheet.mesh, 27);
            telling.OnKeyPress(sheet.mesh, 13);
        } else {
            ASSERT_TRUE(Tools()->Input().Press(&telling, sheet.mesh, sheet.viewport, 0, 0.0f, 0.0f, false, false));
            Tools()->Input().Motion(sheet.viewport, 0.2f, 0.1f);
            Tools()->Input().Release(0.2f, 0.1f);
        }
        EXPECT_FALSE(Tools()->IsPainting());
        TVX_Undo_Node* last = undo->PeekLastUndoNode();
        ASSERT_NE(last, nullptr);
        if (c.entry) {
            ASSERT_NE(last, earlier);
            EXPECT_EQ(last->kind, TVX_Undo_Paint);
            EXPECT_STREQ(last->message, telling.GetName());
            EXPECT_EQ(last->previous, earlier);
            undo->DeleteLastUndoNode();
        } else {
            EXPECT_EQ(last, earlier);
        }
        EXPECT_EQ(telling.told, c.told ? std::vector<std::vector<TVX_Mesh*>>{{sheet.mesh}}
                                       : std::vector<std::vector<TVX_Mesh*>>{});
        if (c.told) {
            EXPECT_EQ(telling.toldViewport, sheet.viewport);
        }
        Tools()->ChangeTool(nullptr, nullptr, &brush);
    }
    EXPECT_STREQ(undo->PeekLastUndoNode()->message, "Layer states");
}

TEST_F(Touchup, NoTextureChannelShownStartsNothing)
{
    sheet.viewport->DisplayMode = 1;
    Press(0.0f, 0.0f);
    EXPECT_TRUE(Warned(1075));
    EXPECT_FALSE(brush.strokeInProgress);
    EXPECT_TRUE(OverlayWorkhorse == nullptr || !OverlayWorkhorse->IsRunning());
    EXPECT_FALSE(brush.OnMotion(sheet.mesh, sheet.viewport, 0.1f, 0.0f));
    Tools()->Input().Release(0.1f, 0.0f);
    EXPECT_TRUE(applications.empty());
    sheet.viewport->DisplayMode = 3;
}

TEST_F(Touchup, NoPaintChannelFlashesAndWarns)
{
    Tools()->PaintChannelCurrent = false;
    Press(0.0f, 0.0f);
    EXPECT_EQ(Count(1008), 1);
    Tools()->Input().Release(0.0f, 0.0f);
    Tools()->PaintChannelCurrent = true;
    EXPECT_TRUE(Warned(464));
    EXPECT_TRUE(applications.empty());
}

TEST_F(Touchup, LockedOrHiddenLayerRefusesThePress)
{
    TVX_MapLayerGroup* layers = App->GetWorkerManager()->MapManager()->GetMapLayerGroup();
    auto* layer = dynamic_cast<TVX_LayerDefinition*>(layers->CreateNewLayer());
    ASSERT_NE(layer, nullptr);
    layer->SetName("%s", "Freckles");
    layers->SetCurrentLayer(layer);
    layer->Lock();
    EXPECT_FALSE(brush.OnMouse(sheet.mesh, sheet.viewport, 0, 0, 0.0f, 0.0f));
    EXPECT_NE(std::find(messages.begin(), messages.end(), "! The image map layer 'Freckles' is locked"), messages.end());
    layer->Hide();
    EXPECT_FALSE(brush.OnMouse(sheet.mesh, sheet.viewport, 0, 0, 0.0f, 0.0f));
    EXPECT_NE(std::find(messages.begin(), messages.end(), "! The image map layer 'Freckles' is hidden"), messages.end());
    EXPECT_FALSE(brush.strokeInProgress);
}

// Pointer samples from the canvas's events become path points at the next
// motion, in order, repeats dropped; after the release none are taken.
TEST_F(Touchup, PointerSamplesJoinThePath)
{
    ASSERT_TRUE(Press(0.0f, 0.0f));
    ASSERT_NE(MousePointWorkhorse, nullptr);
    TVX_Paint_RecordPointerSample(110, 90);
    TVX_Paint_RecordPointerSample(110, 90);
    TVX_Paint_RecordPointerSample(120, 80);
    Drag({{0.25f, 0.2f}});
    ASSERT_EQ(brush.path.Count(), 3);  // the press point and two samples
    EXPECT_EQ(brush.path[1]->x, sheet.viewport->XtoU(110.0f));
    EXPECT_EQ(brush.path[1]->y, sheet.viewport->YtoV(90.0f));
    EXPECT_EQ(brush.path[2]->x, sheet.viewport->XtoU(120.0f));
    EXPECT_EQ(brush.path[2]->pathIndex, 2);
    Tools()->Input().Release(0.25f, 0.2f);
    EXPECT_FALSE(MousePointWorkhorse->IsSampling());
    TVX_Paint_RecordPointerSample(10, 10);
    EXPECT_TRUE(MousePointWorkhorse->TakeSamples().empty());
}

// A release that never came: the next press joins the running stamping
// thread before it sets a new stroke up, and the new stroke paints once.
TEST_F(Touchup, LostReleaseIsFinishedByTheNextPress)
{
    ASSERT_TRUE(brush.OnMouse(sheet.mesh, sheet.viewport, 0, 0, 0.0f, 0.0f));
    brush.OnMotion(sheet.mesh, sheet.viewport, 0.1f, 0.0f);
    ASSERT_TRUE(brush.OnMouse(sheet.mesh, sheet.viewport, 0, 0, -0.4f, -0.4f));
    EXPECT_TRUE(OverlayWorkhorse->IsRunning());
    EXPECT_TRUE(brush.OnMouse(sheet.mesh, sheet.viewport, 0, 1, -0.4f, -0.4f));
    EXPECT_EQ(applications.size(), 1u);
    EXPECT_GT(OverlayAt(-0.4f, -0.4f), 0);
    EXPECT_EQ(OverlayAt(0.1f, 0.0f), 0);  // the lost stroke's overlay was cleared by the new press
}

// The paint application reads the viewport as it was at the press.
TEST_F(Touchup, PressSnapshotsThePaintingViewport)
{
    ASSERT_TRUE(Press(0.0f, 0.0f));
    const float atPress = sheet.viewport->CombinedMatrix[0];
    sheet.viewport->SetZoomForLoadingOnly(2.0f);
    sheet.viewport->SetupMatrix({0, 0, 0}, {1, 1, 0});
    ASSERT_NE(sheet.viewport->CombinedMatrix[0], atPress);
    Tools()->Input().Release(0.0f, 0.0f);
    ASSERT_EQ(applications.size(), 1u);
    EXPECT_EQ(applications[0].matrix0, atPress);
    EXPECT_EQ(brush.pressSnapshot.width, 200);
    EXPECT_EQ(brush.pressSnapshot.viewport, sheet.viewport);
}

// An untiled brush image at density 1: each mesh is painted twice, the
// second time as the high-resolution pass.
TEST_F(Touchup, HighResolutionSecondPass)
{
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    tiles->HasBrushImage = true;
    tiles->TileBrushTexture = false;
    EXPECT_TRUE(brush.WorkhorseRequiresColorBlending());
    EXPECT_TRUE(brush.RequiresHighResStampAtEnd());
    ASSERT_TRUE(Press(0.0f, 0.0f));
    Drag({{0.2f, 0.0f}});
    Tools()->Input().Release(0.2f, 0.0f);
    ASSERT_EQ(applications.size(), 2u);
    EXPECT_FALSE(applications[0].highResolution);
    EXPECT_TRUE(applications[1].highResolution);
    EXPECT_FALSE(brush.highResolutionPass);
    PaintBrushDensity = 0.5f;
    EXPECT_FALSE(brush.RequiresHighResStampAtEnd());
    PaintBrushDensity = 1.0f;
    brush.SetBlendType(3);
    EXPECT_FALSE(brush.RequiresHighResStampAtEnd());
    tiles->TileBrushTexture = true;
    tiles->HasBrushImage = false;
}

// A blend that paints from the touch-up render (Highlight Remover, 30)
// starts the off-screen frame of the viewport at the press; reading the
// source waits for it, the frame has the viewport's size, and its
// completion (the saturation filler) has run once, before the read.
TEST_F(Touchup, TouchupRenderStartsAtThePressAndEndsBeforeItIsRead)
{
    TVX_InstallStrokeHooks();
    TVX_TouchupRenderManager* manager = TVX_Hub()->TouchupRenderManager();
    manager->Initialize();  // the renderer from the hook just installed
    ASSERT_NE(TVX_GetTouchupRenderer(), nullptr);
    int completions = 0;
    TVX_TouchupBrush* completed = nullptr;
    TouchupBrush_GenerateSaturationFiller_CallBack.Install([&](TVX_TouchupBrush* b) {
        ++completions;
        completed = b;
    });
    brush.SetBlendType(30);
    ASSERT_TRUE(brush.DoRenderCurrentViewport());
    ASSERT_TRUE(Press(0.0f, 0.0f));
    const TVX_PaintImageView source = brush.GetStrokeSourceImage();
    EXPECT_FALSE(TVX_GetTouchupRenderer()->IsRendering());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(completed, &brush);
    ASSERT_NE(source.pixels, nullptr);
    EXPECT_EQ(source.width, 200);
    EXPECT_EQ(source.height, 200);
    EXPECT_EQ(source.bytesPerPixel, 4);
    EXPECT_EQ(manager->GetRenderSetup()->View, 9);
    Tools()->Input().Release(0.0f, 0.0f);
    EXPECT_EQ(completions, 1);
    // Another blend clears the completion: its frame ends without one.
    brush.SetBlendType(41);
    ASSERT_TRUE(Press(0.0f, 0.0f));
    brush.WaitForTouchupRender();
    EXPECT_EQ(completions, 1);
    Tools()->Input().Release(0.0f, 0.0f);
    TouchupBrush_GenerateSaturationFiller_CallBack.Install(nullptr);
}

// Smudge with Spacing above 0.051 advises once per activation.
TEST_F(Touchup, SmudgeSpacingAdviceOncePerActivation)
{
    brush.SetBlendType(3);
    auto advised = [&] {
        return std::count(messages.begin(), messages.end(), std::string("> ") + Lang.GetText(1617));
    };
    Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
    Tools()->ChangeTool(nullptr, nullptr, &brush);
    for (int stroke = 0; stroke < 2; ++stroke) {
        ASSERT_TRUE(Press(0.0f, 0.0f));
        Drag({{0.1f, 0.0f}, {0.2f, 0.0f}});
        Tools()->Input().Release(0.2f, 0.0f);
    }
    EXPECT_EQ(advised(), 1);
    Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
    Tools()->ChangeTool(nullptr, nullptr, &brush);
    ASSERT_TRUE(Press(0.0f, 0.0f));
    Drag({{0.1f, 0.0f}});
    Tools()->Input().Release(0.1f, 0.0f);
    EXPECT_EQ(advised(), 2);
    // At 0.05 no advice.
    PaintBrushStepPercent = 0.05f;
    Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
    Tools()->ChangeTool(nullptr, nullptr, &brush);
    ASSERT_TRUE(Press(0.0f, 0.0f));
    Drag({{0.1f, 0.0f}});
    Tools()->Input().Release(0.1f, 0.0f);
    EXPECT_EQ(advised(), 2);
}

// Point to point: the first click opens the path and asks for Enter, later
// clicks only add points, Enter applies the whole path once, Escape drops it.
TEST_F(Touchup, PointToPoint)
{
    struct Connected : TVX_TouchupBrush {
        bool DoUsePointToPoint() override { return true; }
    };
    Connected connected;
    Tools()->ChangeTool(nullptr, nullptr, &connected);
    auto click = [&](float x, float y) {
        ASSERT_TRUE(Tools()->Input().Press(&connected, sheet.mesh, sheet.viewport, 0, x, y, false, false));
        Tools()->Input().Release(x, y);
    };
    click(-0.2f, -0.2f);
    EXPECT_NE(std::find(messages.begin(), messages.end(), std::string("> ") + Lang.GetText(1155)), messages.end());
    click(0.0f, 0.2f);
    click(0.2f, -0.2f);
    EXPECT_EQ(connected.path.Count(), 3);
    EXPECT_TRUE(applications.empty());
    connected.OnKeyPress(sheet.mesh, 13);
    EXPECT_EQ(applications.size(), 1u);
    EXPECT_EQ(connected.path.Count(), 0);
    click(0.1f, 0.1f);
    click(0.3f, 0.1f);
    connected.OnKeyPress(sheet.mesh, 27);
    EXPECT_EQ(connected.path.Count(), 0);
    EXPECT_EQ(applications.size(), 1u);
    Tools()->ChangeTool(nullptr, nullptr, &brush);
}

TEST_F(Touchup, AffectedMapsAreTheRelevantSources)
{
    ASSERT_TRUE(Press(0.0f, 0.0f));
    EXPECT_EQ(MapsAffectedByBrushStroke, std::vector<uint32_t>{sheet.colour->GetID()});
    Tools()->Input().Release(0.0f, 0.0f);
    EXPECT_FALSE(FullRedrawRequiredAfterPainting);
}

// A map source named by two material maps makes every viewport render again.
TEST_F(Touchup, SharedMapSourceRendersEveryViewportAgain)
{
    PaintSheet second;
    second.Build(*viewports, 200, 200);
    TVX_MapManager* maps = App->GetWorkerManager()->MapManager();
    maps->AssignMapToMaterialChannel(second.mesh, sheet.colour, second.mesh->materials->Get(0), "Color");
    for (int i = 0; i < 4; ++i) viewports->Viewport(i)->ClearRenderedSceneStatus();
    ASSERT_TRUE(Press(0.0f, 0.0f));
    Tools()->Input().Release(0.0f, 0.0f);
    EXPECT_TRUE(FullRedrawRequiredAfterPainting);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(viewports->Viewport(i)->RenderedSceneStatus, 2) << i;
    EXPECT_EQ(applications.size(), 2u);
}

// The brush image shows at the pointer for the blends that lay it down as
// it is (0, 7, 8, 11-16, 18-20, 22, 24-28, 32, 34-37, 39) while it is
// stamped; not while it is tiled, nor without one.
TEST_F(Touchup, CanDisplayBrushImageForStampedImagesOfTheBlendsThatPaintThem)
{
    const std::set<int> shown = {0, 7, 8, 11, 12, 13, 14, 15, 16, 18, 19, 20, 22, 24,
                                 25, 26, 27, 28, 32, 34, 35, 36, 37, 39};
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    auto* pixels = static_cast<unsigned char*>(KZMalloc(8 * 8 * 4));
    std::fill(pixels, pixels + 8 * 8 * 4, 200);
    tiles->CreateBrushFromData(pixels, 8, 8, 4, nullptr);
    for (bool tiled : {false, true})
        for (int blend = 0; blend < TVX_BLEND_TYPE_COUNT; ++blend) {
            SCOPED_TRACE(testing::Message() << blend << (tiled ? " tiled" : " stamped"));
            tiles->TileBrushTexture = tiled;
            brush.SetBlendType(blend);
            EXPECT_EQ(brush.CanDisplayBrushImage(), !tiled && shown.count(blend) == 1);
        }
    tiles->TileBrushTexture = false;
    tiles->HasBrushImage = false;
    brush.SetBlendType(0);
    EXPECT_FALSE(brush.CanDisplayBrushImage());
    tiles->TileBrushTexture = true;
}

}  // namespace
