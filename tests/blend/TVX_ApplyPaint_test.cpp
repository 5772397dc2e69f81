// A finished stroke applied to a scene mesh: the brush's flagging picks the
// polygons, only the maps the stroke may touch are painted, the undo record
// gets the painted map's blocks, and the painted box reaches the brush.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "app/AppTestScene.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_StateVariableManager.h"
#include "app/undo/TVX_Undo.h"
#include "app/undo/TVX_UndoManager.h"
#include "blend/TVX_BlendMembers.h"
#include "core/KZMMath.h"
#include "core/TOS.h"
#include "mesh/AffectedList.h"
#include "paint/TVX_PaintApplication.h"
#include "paint/TVX_PaintBrush_BaseV3.h"
#include "paint/TVX_PaintBrushes.h"
#include "paint/TVX_TouchupBrush.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/ToolsFixture.h"
#include "tools/brushstate/TVX_CullingManager.h"

namespace {

// A 4 x 4 grid over the unit square filling the main viewport: material 0
// paints its Color map, material 1 (the right-hand column) only a Glossy map.
struct ApplyPaint : ToolsTest {
    void SetUp() override
    {
        ToolsTest::SetUp();
        CreateDivideBy255Table();
        KZMMath_InitializeLookupTables();
        TVX_InstallBlendMembers();
        Tools()->ChangeTool(nullptr, nullptr, &brush);
        object = App->GetWorkerManager()->ObjectManager()->CreateNewObject();
        object->SetMesh(TVX_CreateNewMesh(object));
        mesh = object->GetMesh();
        BuildGridMesh(*mesh, 4, 4);
        for (int y = 0; y < 4; ++y) mesh->GetPolygon(y * 4 + 3).material = 1;
        mesh->materials = std::make_unique<TKZMMaterialList>();
        for (const char* name : {"Skin", "Glossy only"}) {
            auto* material = new TKZMMaterial;
            material->SetName("%s", name);
            mesh->materials->AddItem(material);
        }
        TVX_MapManager* maps = App->GetWorkerManager()->MapManager();
        colour = maps->CreateMapSource();
        colour->SetDimensions(32, 32, 3);
        std::memset(colour->GetPixels(), 20, 32 * 32 * 3);
        glossy = maps->CreateMapSource();
        glossy->SetDimensions(32, 32, 3);
        std::memset(glossy->GetPixels(), 20, 32 * 32 * 3);
        maps->AssignMapToMaterialChannel(mesh, colour, mesh->materials->Get(0), "Color");
        maps->AssignMapToMaterialChannel(mesh, glossy, mesh->materials->Get(1), "Glossy");
        mesh->RecalculateNormals(false);
        mesh->BuildOctree();
        viewport = viewports->Viewport(0);
        viewport->Resize(0, 0, 400, 400);
        viewport->SetLookAtForLoadingOnly({0.5f, 0.5f, 0.0f});
        viewport->SetZoomForLoadingOnly(0.6f);
        viewport->SetupMatrix({0, 0, 0}, {1, 1, 0});
        TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_None);
        brush.strokeMin[0] = brush.strokeMin[1] = -1.0f;
        brush.strokeMax[0] = brush.strokeMax[1] = 1.0f;
    }
    void TearDown() override
    {
        Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
        ToolsTest::TearDown();
    }
    // An opaque stroke over the whole viewport, seen through its matrix.
    TVX_PaintStroke FullStroke()
    {
        TVX_PaintStroke stroke;
        stroke.overlay = overlay.data();
        stroke.overlayWidth = stroke.overlayHeight = 400;
        std::memcpy(stroke.viewMatrix, viewport->CombinedMatrix, sizeof stroke.viewMatrix);
        stroke.color[3] = 1.0f;
        return stroke;
    }
    std::vector<unsigned char> overlay = std::vector<unsigned char>(400 * 400, 255);
    TVX_TouchupBrush brush;  // paints each triangle through the blend dispatch
    TVX_Object* object = nullptr;
    TVX_Mesh* mesh = nullptr;
    TVX_Viewport* viewport = nullptr;
    TKZMMaterialMapSource* colour = nullptr;
    TKZMMaterialMapSource* glossy = nullptr;
};

TEST_F(ApplyPaint, PaintsTheTouchedMapsOnlyWithUndo)
{
    TVX_PaintStroke stroke = FullStroke();
    stroke.color[0] = 1.0f;
    stroke.threadCount = 4;
    const std::vector<unsigned char> before(colour->GetPixels(), colour->GetPixels() + 32 * 32 * 3);
    TVX_Undo_Node_Paint undo;
    ASSERT_TRUE(TVX_ApplyPaint(brush, mesh, viewport, stroke, &undo));

    // The skin's texels (u below 0.75) are red; the glossy map is untouched.
    const unsigned char* c = colour->GetPixels();
    EXPECT_EQ(c[(16 * 32 + 8) * 3 + 0], 255);
    EXPECT_EQ(c[(16 * 32 + 8) * 3 + 1], 0);
    EXPECT_EQ(c[(16 * 32 + 30) * 3 + 0], 20);  // right-hand column: not on the skin
    EXPECT_EQ(std::vector<unsigned char>(glossy->GetPixels(), glossy->GetPixels() + 32 * 32 * 3),
              std::vector<unsigned char>(32 * 32 * 3, 20));
    ASSERT_EQ(undo.maps.size(), 1u);
    EXPECT_EQ(undo.maps[0]->mapSourceID, colour->GetID());
    // The skin's polygons are marked changed for the views, the others not.
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ((mesh->polygonFlags[static_cast<size_t>(p)] & TVX_Polygon_Changed) != 0, p % 4 != 3) << p;
    EXPECT_TRUE(mesh->polygonsChanged);
    // The skin's box, widened by 2 texels of the 32-texel map.
    EXPECT_FLOAT_EQ(brush.paintedUVMin[0], -0.0625f);
    EXPECT_FLOAT_EQ(brush.paintedUVMin[1], -0.0625f);
    EXPECT_FLOAT_EQ(brush.paintedUVMax[0], 0.8125f);
    EXPECT_FLOAT_EQ(brush.paintedUVMax[1], 1.0625f);

    UndoRedoPaintStroke(undo.maps[0].get(), colour, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(colour->GetPixels(), colour->GetPixels() + 32 * 32 * 3), before);
}

// Polygons that share texture space with painted ones are marked changed
// with them when the mesh has overlapping UVs. The flagging picks the 3 x 3
// quads at the bottom left; quad 13 (top row) is given quad 0's texture
// corners, quad 14 a texture line at v = 1, off the painted box. Then quad
// 13 and quad 12 (whose texture box meets the painted one) are marked too,
// quad 14 not, and nothing more is painted. Without the overlap only the
// drawn quads are marked.
TEST_F(ApplyPaint, OverlappingUVsMarkThePolygonsSharingThePaint)
{
    TVX_PaintStroke stroke = FullStroke();
    stroke.color[1] = 1.0f;
    stroke.threadCount = 2;
    brush.strokeMin[0] = brush.strokeMin[1] = -0.5f;
    brush.strokeMax[0] = brush.strokeMax[1] = -0.45f;
    const std::vector<unsigned char> start(colour->GetPixels(), colour->GetPixels() + 32 * 32 * 3);
    TKZMMaterialMap* binding = App->GetWorkerManager()->MapManager()->GetMapFromSource(mesh, colour, false);
    ASSERT_NE(binding, nullptr);
    binding->relevantToPainting = true;  // as the map manager sets it for a colour stroke
    const int line[4] = {23, 24, 24, 23};  // texture vertices (0.75, 1) and (1, 1)
    for (int k = 0; k < 4; ++k) mesh->GetPolygon(14).points[k].vt = line[k];

    std::vector<unsigned char> layers[2];
    for (bool overlapping : {false, true}) {
        SCOPED_TRACE(overlapping ? "overlapping" : "apart");
        if (overlapping)
            for (int k = 0; k < 4; ++k) mesh->GetPolygon(13).points[k].vt = mesh->GetPolygon(0).points[k].vt;
        std::memcpy(colour->GetPixels(), start.data(), start.size());
        for (uint32_t& flags : mesh->polygonFlags) flags &= ~TVX_Polygon_Changed;
        mesh->OnMapTopologyChanged();
        mesh->TestForPaintingOverlap();
        EXPECT_EQ((mesh->polygonFlags[13] & TVX_Polygon_OverlapsInMap) != 0, overlapping);
        ASSERT_TRUE(TVX_ApplyPaint(brush, mesh, viewport, stroke, nullptr));
        layers[overlapping].assign(colour->GetPixels(), colour->GetPixels() + 32 * 32 * 3);
        std::vector<int> drawn;
        for (int i = 0; i < AffectedList::affectedPolygonCount; ++i)
            if (AffectedList::affectedPolygons[i].index % 4 != 3) drawn.push_back(AffectedList::affectedPolygons[i].index);
        std::sort(drawn.begin(), drawn.end());
        ASSERT_EQ(drawn, (std::vector<int>{0, 1, 2, 4, 5, 6, 8, 9, 10}));
        for (int p = 0; p < 16; ++p) {
            SCOPED_TRACE(p);
            const bool expected = std::count(drawn.begin(), drawn.end(), p) || (overlapping && (p == 12 || p == 13));
            EXPECT_EQ((mesh->polygonFlags[static_cast<size_t>(p)] & TVX_Polygon_Changed) != 0, expected);
        }
        // The painted box: the marked quads' texture boxes widened by 2
        // texels of the 32-texel map; quad 12 reaches v = 1.
        EXPECT_FLOAT_EQ(brush.paintedUVMin[0], -0.0625f);
        EXPECT_FLOAT_EQ(brush.paintedUVMax[0], 0.8125f);
        EXPECT_FLOAT_EQ(brush.paintedUVMax[1], overlapping ? 1.0625f : 0.8125f);
    }
    EXPECT_EQ(layers[0], layers[1]);
    EXPECT_NE(layers[0], start);
}

// The painted object-space box starts at (2r, 2r, 2r)..(-2r, -2r, -2r), r
// the mesh's bounding radius (half its box's diagonal: 2r = sqrt 2 for the
// unit grid), and takes in the drawn quads' corners. On the plane z = 5 its
// z range is therefore sqrt 2 .. 5, not 5 .. 5; with nothing drawn it stays
// inverted and nothing is invalidated.
TEST_F(ApplyPaint, ObjectSpaceBoxStartsAtTwiceTheBoundingRadius)
{
    const float twoR = std::sqrt(2.0f);
    struct Case {
        float z;         // of the whole plane
        bool drawsSome;  // the stroke's screen box meets the plane
        float min[3], max[3];
    } cases[] = {{0.0f, true, {0.0f, 0.0f, 0.0f}, {0.75f, 0.75f, 0.0f}},
                 {5.0f, true, {0.0f, 0.0f, twoR}, {0.75f, 0.75f, 5.0f}},
                 {0.0f, false, {twoR, twoR, twoR}, {-twoR, -twoR, -twoR}}};
    App->GetWorkerManager()->MapManager()->GetMapFromSource(mesh, colour, false)->relevantToPainting = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "z " << c.z << (c.drawsSome ? ", drawn" : ", nothing drawn"));
        for (int v = 0; v < mesh->GetVertexCount(); ++v) mesh->baseVertices.data[v * 3 + 2] = mesh->resolvedVertices.data[v * 3 + 2] = c.z;
        mesh->CalculateBounds();
        mesh->BuildOctree();
        // The view follows the plane, so the same quads lie under the stroke.
        viewport->SetLookAtForLoadingOnly({0.5f, 0.5f, c.z});
        viewport->SetupMatrix({0, 0, c.z}, {1, 1, c.z});
        ASSERT_FLOAT_EQ(mesh->boundsDiagonal, twoR);
        brush.strokeMin[0] = brush.strokeMin[1] = c.drawsSome ? -0.5f : 1.5f;
        brush.strokeMax[0] = brush.strokeMax[1] = c.drawsSome ? -0.45f : 1.6f;
        float regionMin[3], regionMax[3];
        for (int k = 0; k < 3; ++k) {
            regionMin[k] = mesh->invalidRegionMin[k] = 100.0f;  // an empty region to widen
            regionMax[k] = mesh->invalidRegionMax[k] = -100.0f;
        }
        TVX_ApplyPaint(brush, mesh, viewport, FullStroke(), nullptr);
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            EXPECT_FLOAT_EQ(brush.paintedObjectMin[k], c.min[k]);
            EXPECT_FLOAT_EQ(brush.paintedObjectMax[k], c.max[k]);
            // The octree cube invalidated is the box's, or none.
            EXPECT_FLOAT_EQ(mesh->invalidRegionMin[k], c.drawsSome ? c.min[k] : regionMin[k]);
            EXPECT_FLOAT_EQ(mesh->invalidRegionMax[k], c.drawsSome ? c.max[k] : regionMax[k]);
        }
    }
}

// After the paint the drawing flag is down, and the painted cube stays
// invalid for the next frame unless the quick render is shown, which needs
// the displaced surface at once.
TEST_F(ApplyPaint, QuickRenderValidatesThePaintedCube)
{
    App->GetWorkerManager()->MapManager()->GetMapFromSource(mesh, colour, false)->relevantToPainting = true;
    for (int mode : {int(eSpecialDisplayMode_None), int(eSpecialDisplayMode_BrushTile), int(eSpecialDisplayMode_QuickRender)}) {
        SCOPED_TRACE(mode);
        viewports->SetSpecialDisplayMode(mode);
        ASSERT_EQ(viewports->GetSpecialDisplayMode(), mode);
        for (int k = 0; k < 3; ++k) {
            mesh->invalidRegionMin[k] = 100.0f;
            mesh->invalidRegionMax[k] = -100.0f;
        }
        OS.BeginDrawing();
        ASSERT_TRUE(TVX_ApplyPaint(brush, mesh, viewport, FullStroke(), nullptr));
        EXPECT_FALSE(OS.IsDrawingInProgress());
        const bool valid = mode == eSpecialDisplayMode_QuickRender;
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(mesh->invalidRegionMin[k] > mesh->invalidRegionMax[k], valid);
            if (!valid) {
                EXPECT_FLOAT_EQ(mesh->invalidRegionMin[k], brush.paintedObjectMin[k]);
            }
        }
    }
    viewports->SetSpecialDisplayMode(eSpecialDisplayMode_None);
}

// The angle fade compares the mesh's object-space normals with the view
// direction taken into object space through the object's transform: a
// rotated object paints as the unrotated one does with every corner scaled
// by the fade of the angle between its world-space normal and the view.
TEST_F(ApplyPaint, AngleFadeFollowsTheObjectsRotation)
{
    App->GetWorkerManager()->MapManager()->GetMapFromSource(mesh, colour, false)->relevantToPainting = true;
    const std::vector<unsigned char> start(colour->GetPixels(), colour->GetPixels() + 32 * 32 * 3);
    std::vector<float> strengths(static_cast<size_t>(mesh->GetVertexCount()));
    auto paint = [&](bool angleFade, float strength) {
        std::memcpy(colour->GetPixels(), start.data(), start.size());
        std::fill(strengths.begin(), strengths.end(), strength);
        TVX_PaintStroke stroke = FullStroke();
        stroke.color[0] = 0.8f;
        stroke.color[1] = 0.4f;
        stroke.vertexStrength = strengths.data();
        SetDoAngleFade(angleFade);
        TVX_ApplyPaint(brush, mesh, viewport, stroke, nullptr);
        SetDoAngleFade(false);
        return std::vector<unsigned char>(colour->GetPixels(), colour->GetPixels() + 32 * 32 * 3);
    };
    const TVX_Vector3 n = mesh->vertexNormals.begin_Vector()[0];
    const TVX_Vector3 view = viewport->ViewDirection;
    struct Case {
        float euler[3];  // degrees about x, y, z
    } cases[] = {{{0.0f, 0.0f, 0.0f}}, {{0.0f, 60.0f, 0.0f}}, {{0.0f, -35.0f, 0.0f}}, {{50.0f, 0.0f, 20.0f}}};
    object->useLookAtPoint = false;
    object->useEulerAngles = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.euler[0] << ", " << c.euler[1] << ", " << c.euler[2]);
        std::memcpy(object->eulerAngles, c.euler, sizeof c.euler);
        object->ResolveTransforms();
        // The normal in world space, through the object's own matrix.
        float origin[3] = {0.0f, 0.0f, 0.0f}, tip[3] = {n.x, n.y, n.z};
        object->TransformPositionIntoWorldSpace(origin);
        object->TransformPositionIntoWorldSpace(tip);
        const float w[3] = {tip[0] - origin[0], tip[1] - origin[1], tip[2] - origin[2]};
        const float d = (w[0] * view.x + w[1] * view.y + w[2] * view.z) / std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        const float cutoff = GetFadeCutoff(), falloff = GetFadeFalloff();
        const float fade = std::clamp((d * d - cutoff) / (1.0f - cutoff) / (1.0f - falloff * falloff * falloff), 0.0f, 1.0f);
        const std::vector<unsigned char> rotated = paint(true, 1.0f);
        std::memcpy(object->eulerAngles, cases[0].euler, sizeof c.euler);
        object->ResolveTransforms();
        EXPECT_EQ(rotated, paint(false, fade));
        if (c.euler[1] == 60.0f) {
            EXPECT_NE(rotated, paint(true, 1.0f));  // the unrotated object fades less
        }
    }
    object->useEulerAngles = false;
    object->useLookAtPoint = true;
    object->ResolveTransforms();
}

// A layer that is not RGB is refused with a warning and left as it was.
TEST_F(ApplyPaint, RefusesAnRGBALayerWithAWarning)
{
    colour->SetDimensions(32, 32, 4);
    std::memset(colour->GetPixels(), 20, 32 * 32 * 4);
    EXPECT_FALSE(TVX_ApplyPaint(brush, mesh, viewport, FullStroke(), nullptr));
    EXPECT_EQ(std::vector<unsigned char>(colour->GetPixels(), colour->GetPixels() + 32 * 32 * 4),
              std::vector<unsigned char>(32 * 32 * 4, 20));
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find("is not an RGB image and was not painted."), std::string::npos) << messages.back();
}

// The touch-up brush's release reaches the paint application installed with
// the members: the brush shape manager's overlay, the matrix of the press,
// the brush's colour and blend type, and the undo record the tool manager
// opens for the stroke.
TEST_F(ApplyPaint, TouchupBrushReleasePaintsThroughTheInstalledApplication)
{
    TVX_TouchupBrush touchup;
    Tools()->ChangeTool(nullptr, nullptr, &touchup);
    touchup.SetBlendType(TVX_BLEND_REPLACE);
    touchup.strokeMin[0] = touchup.strokeMin[1] = -1.0f;
    touchup.strokeMax[0] = touchup.strokeMax[1] = 1.0f;
    touchup.pressSnapshot.viewport = viewport;
    std::memcpy(touchup.pressSnapshot.combinedMatrix, viewport->CombinedMatrix, sizeof viewport->CombinedMatrix);
    float* primary = touchup.primaryColor;
    primary[0] = 0.0f, primary[1] = 1.0f, primary[2] = 0.0f;
    TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager();
    ASSERT_NE(shapes, nullptr);
    shapes->strokeOverlay.Resize(400, 400);
    std::fill(shapes->strokeOverlay.pixels.begin(), shapes->strokeOverlay.pixels.end(), 255);
    ASSERT_TRUE(touchup.ApplyPaint(mesh, viewport));
    const unsigned char* c = colour->GetPixels();
    EXPECT_EQ(c[(16 * 32 + 8) * 3 + 1], 255);
    EXPECT_EQ(c[(16 * 32 + 8) * 3 + 0], 0);
    TVX_UndoManager* undo = App->GetWorkerManager()->UndoManager();
    ASSERT_NE(undo->GetCurrentPaintUndoNode(), nullptr);
    EXPECT_EQ(undo->GetCurrentPaintUndoNode()->maps.size(), 1u);
    Tools()->ChangeTool(nullptr, nullptr, &brush);
}

// A touch-up brush that counts the triangles it paints into each map.
struct CountingBrush : TVX_TouchupBrush {
    bool RasterizeTriangle(const TVX_RasterizeOptions& options, const TVX_BlendContext& context) override
    {
        ++calls[options.targetPixels];
        return TVX_TouchupBrush::RasterizeTriangle(options, context);
    }
    bool KeepsTexelsWithoutAlpha() override { return keeps && TVX_TouchupBrush::KeepsTexelsWithoutAlpha(); }
    std::map<const unsigned char*, int> calls;
    bool keeps = true;
};

// The touch-up brush keeps texels without alpha in the plain blends alone
// (Replace, Clone, and Replace for the colour brush), and the bleed brush,
// with a rasterizer of its own, never does.
TEST_F(ApplyPaint, PlainBlendsKeepTexelsWithoutAlpha)
{
    TVX_TouchupBrush touchup;
    const std::pair<int, bool> cases[] = {{TVX_BLEND_REPLACE, true}, {TVX_BLEND_CLONE, true},   {TVX_BLEND_BLUR, false},
                                          {TVX_BLEND_MULTIPLY, false}, {TVX_BLEND_ERASE, false}, {TVX_BLEND_NOISE, false}};
    for (const auto& [blend, keeps] : cases) {
        SCOPED_TRACE(blend);
        touchup.SetBlendType(blend);
        EXPECT_EQ(touchup.KeepsTexelsWithoutAlpha(), keeps);
        EXPECT_EQ(TVX_BlendTypeKeepsTexelsWithoutAlpha(blend), keeps);
    }
    TVX_BleedBrush bleed;
    bleed.SetBlendType(TVX_BLEND_REPLACE);
    EXPECT_FALSE(bleed.KeepsTexelsWithoutAlpha());
    EXPECT_FALSE(TVX_BlendTypeKeepsTexelsWithoutAlpha(-1));
    EXPECT_FALSE(TVX_BlendTypeKeepsTexelsWithoutAlpha(TVX_BLEND_TYPE_COUNT));
}

// A mesh's stroke leaves out, for a brush that keeps texels without alpha,
// the triangles that cannot paint and meet no painting triangle's texels.
// On a 256-texel map the overlay covers the left half of the first column of
// quads only: that column paints, the second cannot but lies beside it, the
// third (texels 128 to 192) lies far from it, so its 8 triangles are left
// out. The maps are those of painting every triangle.
TEST_F(ApplyPaint, TrianglesThatCannotPaintAreLeftOut)
{
    colour->SetDimensions(256, 256, 3);
    glossy->SetDimensions(256, 256, 3);
    for (TKZMMaterialMapSource* map : {colour, glossy})
        for (int i = 0; i < 256 * 256 * 3; ++i) map->GetPixels()[i] = static_cast<unsigned char>((i * 37) >> 3);
    const std::vector<unsigned char> start(colour->GetPixels(), colour->GetPixels() + 256 * 256 * 3);
    // Overlay pixels whose sheet x (through the viewport's matrix) is below 0.125.
    const float* m = viewport->CombinedMatrix;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) {
            const float sheetX = ((x + 0.5f) / 200.0f - 1.0f - m[12]) / m[0];
            overlay[static_cast<size_t>(y) * 400 + x] = sheetX < 0.125f ? 255 : 0;
        }
    std::vector<unsigned char> painted[2];
    int colourCalls[2] = {0, 0};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "every triangle" : "left out");
        std::memcpy(colour->GetPixels(), start.data(), start.size());
        CountingBrush counting;
        counting.keeps = run == 1;
        counting.SetBlendType(TVX_BLEND_REPLACE);
        counting.strokeMin[0] = counting.strokeMin[1] = -1.0f;
        counting.strokeMax[0] = counting.strokeMax[1] = 1.0f;
        Tools()->ChangeTool(nullptr, nullptr, &counting);
        TVX_PaintStroke stroke = FullStroke();
        stroke.color[0] = 1.0f;
        stroke.threadCount = 1;
        EXPECT_TRUE(TVX_ApplyPaint(counting, mesh, viewport, stroke, nullptr));
        Tools()->ChangeTool(nullptr, nullptr, &brush);
        painted[run].assign(colour->GetPixels(), colour->GetPixels() + 256 * 256 * 3);
        colourCalls[run] = counting.calls[colour->GetPixels()];
        EXPECT_EQ(counting.calls.size(), 1u);  // the glossy map is not painted
    }
    EXPECT_EQ(colourCalls[0], 24);  // three columns of four quads
    EXPECT_EQ(colourCalls[1], 16);
    EXPECT_NE(painted[0], start);
    EXPECT_TRUE(painted[1] == painted[0]);
}

}  // namespace
