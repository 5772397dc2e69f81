// Touch-up strokes from press to release through the stamping thread and the
// paint application with the blend members: the high-resolution stamp of a
// brush image's last point, and undo of such a stroke.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/undo/TVX_UndoManager.h"
#include "blend/TVX_BlendMembers.h"
#include "core/KZMMath.h"
#include "core/memory/KZMMemory.h"
#include "mesh/TKZMObjReader.h"
#include "paint/PaintTestScene.h"
#include "paint/TVX_BlendDispatch.h"
#include "paint/TVX_PaintApplication.h"
#include "paint/TVX_TouchupBrush.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/TVX_ToolInput.h"
#include "app/undo/TVX_Undo.h"
#include "support/ScopedPool.h"

namespace touchup_stroke_test {

// The same brush without the held-back last point: every stamp goes through
// the stroke overlay and the screen-sized colour image.
struct ScreenOnlyBrush : TVX_TouchupBrush {
    bool RequiresHighResStampAtEnd() override { return false; }
};

// A brush whose stroke reads a picture of its own, as the clone brush reads
// the rendered viewport: one colour over the whole viewport.
struct PictureSourceBrush : ScreenOnlyBrush {
    TVX_PaintImage picture;
    TVX_PaintImageView GetStrokeSourceImage() override
    {
        return {picture.pixels.data(), picture.width, picture.height, picture.bytesPerPixel};
    }
};

constexpr int kMap = 256;    // texels per side of the sheet's colour map
constexpr int kImage = 64;   // brush image side
constexpr int kCell = 8;     // brush image checker cell

struct TouchupStroke : ToolsTest {
    void SetUp() override
    {
        ToolsTest::SetUp();
        CreateDivideBy255Table();
        KZMMath_InitializeLookupTables();
        TVX_InstallBlendMembers();
        TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_None);
        sheet.Build(*viewports, 100, 100);
        sheet.colour->SetDimensions(kMap, kMap, 3);
        unsigned char* p = sheet.colour->GetPixels();
        for (int i = 0; i < kMap * kMap * 3; ++i) p[i] = static_cast<unsigned char>((i * 37) >> 3);
        // A square brush shape, hardness 1: the stamp is 255 over the whole
        // box but its outer half pixel.
        std::vector<uint8_t> square(32 * 32, 255);
        shapes = TVX_GetBrushShapeManager();
        shapes->SetBrushShape(square.data(), 32, 32);
        shapes->InvalidateOverlay();
        // A checker of 8-pixel cells, each its own colour: finer than the
        // screen tip can show.
        // The tile manager takes the pixel block over.
        auto* image = static_cast<unsigned char*>(KZMalloc(kImage * kImage * 4));
        for (int y = 0; y < kImage; ++y)
            for (int x = 0; x < kImage; ++x) {
                unsigned char* q = &image[(static_cast<size_t>(y) * kImage + x) * 4];
                const int cx = x / kCell, cy = y / kCell;
                q[0] = static_cast<unsigned char>(20 + cx * 30);
                q[1] = static_cast<unsigned char>(20 + cy * 30);
                q[2] = (cx + cy) % 2 ? 250 : 5;
                q[3] = 255;
            }
        tiles = TVX_GetBrushTileManager();
        tiles->CreateBrushFromData(image, kImage, kImage, 4, nullptr);
        tiles->TileBrushTexture = false;
        PaintBrushSize = 0.25f;
        PaintBrushHardness = 1.0f;
        PaintBrushStrength = 1.0f;
        PaintBrushDensity = 1.0f;
        original = Colour();
    }
    void TearDown() override
    {
        if (OverlayWorkhorse) OverlayWorkhorse->CancelOverlayWorkhorse();
        Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
        brushObject.reset();
        screenObject.reset();
        tiles->TileBrushTexture = true;
        tiles->HasBrushImage = false;
        PaintBrushSize = 0.1f;
        PaintBrushHardness = 0.0f;
        ToolsTest::TearDown();
    }
    std::vector<unsigned char> Colour() const
    {
        return {sheet.colour->GetPixels(), sheet.colour->GetPixels() + kMap * kMap * 3};
    }
    // Normalised viewport position of the sheet point (u, v) (positions are the UVs).
    void Project(float u, float v, float& sx, float& sy) const
    {
        const float* m = sheet.viewport->CombinedMatrix;
        sx = u * m[0] + v * m[4] + m[12];
        sy = u * m[1] + v * m[5] + m[13];
    }
    // One stroke of `brush` through the given points (press at the first,
    // release at the last).
    void Stroke(TVX_TouchupBrush& brush, const std::vector<std::pair<float, float>>& points,
                int blend = TVX_BLEND_REPLACE)
    {
        Tools()->ChangeTool(nullptr, nullptr, &brush);
        brush.SetBlendType(blend);
        ASSERT_TRUE(Tools()->Input().Press(&brush, sheet.mesh, sheet.viewport, 0, points.front().first,
                                           points.front().second, false, false));
        for (size_t i = 1; i < points.size(); ++i) Tools()->Input().Motion(sheet.viewport, points[i].first, points[i].second);
        Tools()->Input().Release(points.back().first, points.back().second);
    }

    PaintSheet sheet;
    // Made and dropped while the application lives, and never before the
    // tool manager lets go of them.
    std::unique_ptr<TVX_TouchupBrush> brushObject = std::make_unique<TVX_TouchupBrush>();
    std::unique_ptr<ScreenOnlyBrush> screenObject = std::make_unique<ScreenOnlyBrush>();
    TVX_TouchupBrush& brush = *brushObject;
    ScreenOnlyBrush& screen = *screenObject;
    TVX_BrushShapeManager* shapes = nullptr;
    TVX_BrushTileManager* tiles = nullptr;
    std::vector<unsigned char> original;
};

// A click of a brush image at density 1: the thread holds the only stamp
// back, so the first pass paints nothing and the second lays the brush image
// at its own resolution. Every texel well inside a checker cell of the box
// takes that cell's colour exactly; the screen-sized path, which carries the
// image through a tip of 25 pixels, cannot. Undo restores every byte.
TEST_F(TouchupStroke, HighResolutionStampPaintsTheBrushImageAtItsResolution)
{
    float cx, cy;
    Project(0.35f, 0.5f, cx, cy);
    Stroke(brush, {{cx, cy}});
    ASSERT_TRUE(brush.RequiresHighResStampAtEnd());
    ASSERT_NE(OverlayWorkhorse->HeldBackPoint(), nullptr);
    EXPECT_EQ(OverlayWorkhorse->StampCount(), 0);
    EXPECT_EQ(brush.highResolutionStamp.width, kImage);  // the image's side beats the 25-pixel tip
    const std::vector<unsigned char> highRes = Colour();
    const float ex = brush.brushExtent[0], ey = brush.brushExtent[1];
    EXPECT_FLOAT_EQ(ex, 0.25f);

    TKZMImageMap* colourised = tiles->GetCurrentColorizeTextureBrushImage();
    ASSERT_NE(colourised, nullptr);
    int checked = 0, outside = 0;
    for (int ty = 0; ty < kMap; ++ty)
        for (int tx = 0; tx < kMap * 3 / 4 - 4; ++tx) {  // the skin's texels, away from the Glossy column
            float sx, sy;
            Project((tx + 0.5f) / kMap, (ty + 0.5f) / kMap, sx, sy);
            const float bx = (sx - cx) / ex, by = (sy - cy) / ey;
            const unsigned char* texel = &highRes[(static_cast<size_t>(ty) * kMap + tx) * 3];
            const unsigned char* before = &original[(static_cast<size_t>(ty) * kMap + tx) * 3];
            if (std::fabs(bx) > 1.1f || std::fabs(by) > 1.1f) {
                // Outside the box (and the margin's reach) nothing changes.
                ASSERT_EQ(std::memcmp(texel, before, 3), 0) << tx << ", " << ty;
                ++outside;
                continue;
            }
            if (std::fabs(bx) > 0.9f || std::fabs(by) > 0.9f) continue;
            const float px = (bx + 1.0f) * 0.5f * kImage, py = (by + 1.0f) * 0.5f * kImage;
            const float fx = std::fmod(px, kCell), fy = std::fmod(py, kCell);
            if (fx < 1.0f || fx > kCell - 1.0f || fy < 1.0f || fy > kCell - 1.0f) continue;  // near a cell edge
            const unsigned char* expected =
                colourised->GetPixels() + (static_cast<size_t>(py) * kImage + static_cast<size_t>(px)) * 4;
            ASSERT_EQ(texel[0], expected[0]) << tx << ", " << ty;
            ASSERT_EQ(texel[1], expected[1]) << tx << ", " << ty;
            ASSERT_EQ(texel[2], expected[2]) << tx << ", " << ty;
            ++checked;
        }
    EXPECT_GT(checked, 2000);
    EXPECT_GT(outside, 10000);

    // The same click without the high-resolution stamp paints the box too,
    // but with the image blurred through the screen.
    TVX_UndoManager* undo = App->GetWorkerManager()->UndoManager();
    undo->Undo();
    ASSERT_EQ(Colour(), original);
    Stroke(screen, {{cx, cy}});
    const std::vector<unsigned char> screenOnly = Colour();
    ASSERT_NE(screenOnly, original);
    int differing = 0;
    for (size_t i = 0; i < screenOnly.size(); i += 3) differing += std::memcmp(&screenOnly[i], &highRes[i], 3) != 0;
    EXPECT_GT(differing, checked / 4);
    undo->Undo();
    EXPECT_EQ(Colour(), original);
}

// A drag paints in both passes (the stamped path, then the last point at
// high resolution) into one undo record; undo restores every byte.
TEST_F(TouchupStroke, TwoPassStrokeUndoesToEveryByte)
{
    float ax, ay, bx, by;
    Project(0.2f, 0.3f, ax, ay);
    Project(0.5f, 0.7f, bx, by);
    std::vector<std::pair<float, float>> points;
    for (int k = 0; k <= 8; ++k) points.emplace_back(ax + (bx - ax) * k / 8.0f, ay + (by - ay) * k / 8.0f);
    Stroke(brush, points);
    EXPECT_GT(OverlayWorkhorse->StampCount(), 0);
    ASSERT_NE(OverlayWorkhorse->HeldBackPoint(), nullptr);
    ASSERT_TRUE(brush.highResolutionStamp.HasPixels());
    const std::vector<unsigned char> painted = Colour();
    ASSERT_NE(painted, original);
    // Near the press only the stamped path reaches; at the release point the stamp.
    const auto texelChanged = [&](float u, float v) {
        const size_t i = (static_cast<size_t>(v * kMap) * kMap + static_cast<size_t>(u * kMap)) * 3;
        return std::memcmp(&painted[i], &original[i], 3) != 0;
    };
    EXPECT_TRUE(texelChanged(0.2f, 0.3f));
    EXPECT_TRUE(texelChanged(0.5f, 0.7f));
    EXPECT_FALSE(texelChanged(0.1f, 0.9f));
    App->GetWorkerManager()->UndoManager()->Undo();
    EXPECT_EQ(Colour(), original);
}

// The clone brush's blend paints the stroke's source picture (the rendered
// viewport) with no brush image loaded, as the clone brush always is: every
// texel well inside the stamp takes the picture's colour, not the primary
// colour's.
TEST_F(TouchupStroke, CloneStrokePaintsItsSourcePictureWithoutABrushImage)
{
    tiles->HasBrushImage = false;
    PictureSourceBrush cloning;
    const unsigned char colour[4] = {12, 34, 56, 255};
    cloning.picture.Resize(sheet.viewport->ViewportWidth, sheet.viewport->ViewportHeight, 4);
    for (size_t i = 0; i < cloning.picture.pixels.size(); i += 4) std::memcpy(&cloning.picture.pixels[i], colour, 4);
    float cx, cy;
    Project(0.35f, 0.5f, cx, cy);
    Stroke(cloning, {{cx, cy}}, TVX_BLEND_CLONE);
    Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
    const std::vector<unsigned char> painted = Colour();
    const float ex = cloning.brushExtent[0], ey = cloning.brushExtent[1];
    int inside = 0;
    for (int ty = 0; ty < kMap; ++ty)
        for (int tx = 0; tx < kMap * 3 / 4 - 4; ++tx) {
            float sx, sy;
            Project((tx + 0.5f) / kMap, (ty + 0.5f) / kMap, sx, sy);
            if (std::fabs(sx - cx) > 0.5f * ex || std::fabs(sy - cy) > 0.5f * ey) continue;
            const unsigned char* texel = &painted[(static_cast<size_t>(ty) * kMap + tx) * 3];
            ASSERT_EQ(std::vector<unsigned char>(texel, texel + 3), std::vector<unsigned char>(colour, colour + 3))
                << tx << ", " << ty;
            ++inside;
        }
    EXPECT_GT(inside, 100);
}

// The same brush leaving nothing out: every triangle of the stroke painted.
struct EveryTriangleBrush : ScreenOnlyBrush {
    bool KeepsTexelsWithoutAlpha() override { return false; }
};

// The undo blocks of the last paint record, their pixels back from the pager.
struct SavedBlock {
    int x, y, w, h;
    std::vector<unsigned char> colour;
    bool operator==(const SavedBlock&) const = default;
};
std::vector<SavedBlock> LastStrokeBlocks()
{
    std::vector<SavedBlock> out;
    TVX_Undo_Node_Paint* record = App->GetWorkerManager()->UndoManager()->GetCurrentPaintUndoNode();
    if (!record) return out;
    for (auto& entry : record->maps)
        for (auto& block : entry->blocks) {
            block->colour.PopPixelsFromVirtualMemory();
            const unsigned char* p = block->colour.GetPixels();
            const size_t bytes = static_cast<size_t>(block->GetWidth()) * block->GetHeight() * 3;
            out.push_back({block->x, block->y, block->GetWidth(), block->GetHeight(), std::vector<unsigned char>(p, p + bytes)});
        }
    return out;
}

// The click as the user makes it (press, drag, release through the tool
// input) paints the same layer and records the same undo blocks on worker
// pools of 1 and 8 slots (one paint thread a slot: the layer painted whole,
// or in bands of rows), and a brush that leaves no triangle out paints them
// too; undo brings back every byte. The stroke covers a corner of the
// sheet, so most triangles cannot paint and are left out.
TEST_F(TouchupStroke, ReleasePaintsTheSameBytesOnAnyPool)
{
    tiles->HasBrushImage = false;
    PaintBrushSize = 0.06f;  // a small brush: most of the sheet lies far from it
    EveryTriangleBrush every;
    float ax, ay, bx, by;
    Project(0.08f, 0.1f, ax, ay);
    Project(0.15f, 0.12f, bx, by);
    struct Run {
        const char* name;
        int slots;
        TVX_TouchupBrush* brush;
    } runs[] = {{"1 slot", 1, &screen}, {"8 slots", 8, &screen}, {"every triangle, 8 slots", 8, &every}};
    std::vector<unsigned char> painted[3];
    std::vector<SavedBlock> blocks[3];
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(runs[r].name);
        const ScopedPool pool(runs[r].slots);
        if (OverlayWorkhorse) OverlayWorkhorse->RandomNumberCounter = 0;
        Stroke(*runs[r].brush, {{ax, ay}, {(ax + bx) / 2, (ay + by) / 2}, {bx, by}});
        painted[r] = Colour();
        blocks[r] = LastStrokeBlocks();
        ASSERT_NE(painted[r], original);
        ASSERT_FALSE(blocks[r].empty());
        App->GetWorkerManager()->UndoManager()->Undo();
        ASSERT_EQ(Colour(), original);
    }
    Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
    EXPECT_TRUE(painted[1] == painted[0]);
    EXPECT_TRUE(painted[2] == painted[0]);
    EXPECT_EQ(blocks[1], blocks[0]);
    EXPECT_EQ(blocks[2], blocks[0]);
}

// A brush that counts the triangles it paints (on the paint threads).
struct CountingBrush : ScreenOnlyBrush {
    bool RasterizeTriangle(const TVX_RasterizeOptions& options, const TVX_BlendContext& context) override
    {
        ++calls;
        return ScreenOnlyBrush::RasterizeTriangle(options, context);
    }
    bool KeepsTexelsWithoutAlpha() override { return keeps && ScreenOnlyBrush::KeepsTexelsWithoutAlpha(); }
    std::atomic<int> calls{0};
    bool keeps = true;
};

// The figure seen front on, clicked on the chest with the program's default
// culling (per pixel: faces fade out towards the silhouette, so the back of
// the body cannot paint) and a round soft brush: the release leaves out
// triangles (fewer painted than by a brush that leaves none out), and
// on pools of 1 and 8 slots, leaving out or not, the layer and the undo
// blocks are the same bytes; undo brings back every byte.
TEST_F(TouchupStroke, FigureReleaseLeavesOutAndKeepsEveryByte)
{
    tiles->HasBrushImage = false;
    TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_Smart);
    TVX_GetBrushShapeManager()->UseBuiltInRoundShape();
    PaintBrushSize = 0.2f;
    PaintBrushHardness = 0.0f;
    // The figure as the sheet's object's mesh, all of it on the colour map.
    TVX_Mesh* mesh = sheet.mesh;
    const std::string path = std::string(TARVIX_SHARED_DATA) + "/makehuman/base.obj";
    ASSERT_TRUE(LoadObjData(path.c_str(), mesh, false, false, false, false)) << path;
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) mesh->GetPolygon(p).material = 0;
    sheet.colour->SetDimensions(512, 512, 3);
    unsigned char* pixels = sheet.colour->GetPixels();
    for (int i = 0; i < 512 * 512 * 3; ++i) pixels[i] = static_cast<unsigned char>((i * 37) >> 3);
    const std::vector<unsigned char> start(pixels, pixels + 512 * 512 * 3);
    mesh->RecalculateNormals(false);
    mesh->BuildOctree();
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    const float* p = mesh->resolvedVertices.GetData();
    for (int v = 0; v < mesh->GetVertexCount(); ++v)
        for (int c = 0; c < 3; ++c) lo[c] = std::min(lo[c], p[v * 3 + c]), hi[c] = std::max(hi[c], p[v * 3 + c]);
    TVX_Viewport* viewport = sheet.viewport;
    viewport->SetLookAtForLoadingOnly({(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2});
    viewport->SetZoomForLoadingOnly((hi[1] - lo[1]) * 0.6f);
    viewport->SetupMatrix({lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]});
    const float* m = viewport->CombinedMatrix;
    const float chest[3] = {(lo[0] + hi[0]) / 2, lo[1] + 0.72f * (hi[1] - lo[1]), hi[2]};
    const float cx = chest[0] * m[0] + chest[1] * m[4] + chest[2] * m[8] + m[12];
    const float cy = chest[0] * m[1] + chest[1] * m[5] + chest[2] * m[9] + m[13];
    ASSERT_LT(std::fabs(cx), 0.5f);
    ASSERT_LT(std::fabs(cy), 0.9f);

    CountingBrush leaving, every;
    every.keeps = false;
    struct Run {
        const char* name;
        int slots;
        CountingBrush* brush;
    } runs[] = {{"1 slot", 1, &leaving}, {"8 slots", 8, &leaving}, {"every triangle, 1 slot", 1, &every},
                {"every triangle, 8 slots", 8, &every}};
    std::vector<unsigned char> painted[4];
    std::vector<SavedBlock> blocks[4];
    int calls[4] = {};
    std::vector<bool> changed[4];
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(runs[r].name);
        const ScopedPool pool(runs[r].slots);
        if (OverlayWorkhorse) OverlayWorkhorse->RandomNumberCounter = 0;
        runs[r].brush->calls = 0;
        Stroke(*runs[r].brush, {{cx, cy}});
        ASSERT_EQ(runs[r].brush->GetEffectiveCullingMethod(), TCullingMethod_PerPixel);
        calls[r] = runs[r].brush->calls.load();
        painted[r].assign(pixels, pixels + 512 * 512 * 3);
        blocks[r] = LastStrokeBlocks();
        // The drawn polygons are marked changed with their octree leaves, and
        // the brush's object-space box is their corners' box.
        std::vector<bool> leafChanged(mesh->leafNodes.size(), false);
        float boxMin[3] = {1e30f, 1e30f, 1e30f}, boxMax[3] = {-1e30f, -1e30f, -1e30f};
        for (int q = 0; q < mesh->GetPolygonCount(); ++q) {
            const bool marked = (mesh->polygonFlags[static_cast<size_t>(q)] & TVX_Polygon_Changed) != 0;
            changed[r].push_back(marked);
            if (!marked) continue;
            const int leaf = mesh->polygonLeaf[static_cast<size_t>(q)];
            ASSERT_GE(leaf, 0) << q;
            leafChanged[static_cast<size_t>(leaf)] = true;
            for (int k = 0; k < mesh->vGetPolyN(q); ++k)
                for (int c = 0; c < 3; ++c) {
                    const float x = p[mesh->vGetPolyV(q, k) * 3 + c];
                    boxMin[c] = std::min(boxMin[c], x), boxMax[c] = std::max(boxMax[c], x);
                }
        }
        EXPECT_GT(std::count(changed[r].begin(), changed[r].end(), true), 2000);
        for (size_t l = 0; l < mesh->leafNodes.size(); ++l)
            EXPECT_EQ((mesh->leafNodes[l]->flags & TVX_Node_SomeChanged) != 0, leafChanged[l]) << "leaf " << l;
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(runs[r].brush->paintedObjectMin[c], boxMin[c]);
            EXPECT_EQ(runs[r].brush->paintedObjectMax[c], boxMax[c]);
        }
        ASSERT_NE(painted[r], start);
        App->GetWorkerManager()->UndoManager()->Undo();
        ASSERT_TRUE(std::equal(start.begin(), start.end(), sheet.colour->GetPixels()));
    }
    Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
    for (int r = 1; r < 4; ++r) {
        SCOPED_TRACE(runs[r].name);
        EXPECT_TRUE(painted[r] == painted[0]);
        EXPECT_EQ(blocks[r], blocks[0]);
        EXPECT_TRUE(changed[r] == changed[0]);
    }
    // One slot paints each triangle once: leaving out paints fewer.
    EXPECT_LT(calls[0], calls[2]);
}

}  // namespace touchup_stroke_test
