// The steps of a paint application around its layers: it first makes every
// OpenGL display list stale, paints each triangle through the brush's
// RasterizeTriangle (so a brush that rasterizes its own way is reached), and
// gives its per-texel buffers back when it ends, as the allocator's own
// figures show.
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "PaintSheetTest.h"
#include "core/gl/TVX_glDisplayList.h"
#include "paint/TVX_PaintApplication.h"
#include "tools/TVX_ToolInput.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// The bytes the allocator has handed out and not had back: the sanitizer's
// allocator's count under a sanitizer, else the C library's (its arenas'
// chunks in use and its separately mapped blocks).
long long AllocatedBytes()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
#endif
}

// Records the allocator's figure once while the paint threads run, from the
// first triangle's CustomizeUVs.
struct MeasuringBrush : TVX_TouchupBrush {
    bool CustomizeUVs(TVX_RasterizeOptions&) override
    {
        if (!sampled.exchange(true)) during = AllocatedBytes();
        return true;
    }
    std::atomic<bool> sampled{false};
    std::atomic<long long> during{0};
};

// A brush that rasterizes its own way: it notes each triangle and paints
// nothing.
struct OwnRasterizerBrush : TVX_TouchupBrush {
    bool RasterizeTriangle(const TVX_RasterizeOptions& options, const TVX_BlendContext&) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        triangles.insert({options.polygonIndex, options.triangleIndex});
        return false;
    }
    std::mutex mutex;
    std::set<std::pair<int, int>> triangles;  // polygon, triangle of the fan
};

// Notes the mesh and the viewport each triangle's options name when its
// CustomizeUVs sees them.
struct WhereBrush : TVX_TouchupBrush {
    bool CustomizeUVs(TVX_RasterizeOptions& options) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        meshes.insert(options.mesh);
        viewports.insert(options.viewport);
        return true;
    }
    std::mutex mutex;
    std::set<TVX_Mesh*> meshes;
    std::set<TVX_Viewport*> viewports;
};

struct ApplyPaintSteps : PaintSheetTest {
    // An opaque red stroke over the whole viewport, applied by `brush` on
    // its own (the stroke's screen box covers the sheet, or lies beside it).
    bool Apply(TVX_TouchupBrush& brush, bool overTheSheet = true)
    {
        TVX_PaintStroke stroke;
        stroke.overlay = overlay.data();
        stroke.overlayWidth = stroke.overlayHeight = 100;
        std::memcpy(stroke.viewMatrix, sheet.viewport->CombinedMatrix, sizeof stroke.viewMatrix);
        stroke.color[0] = stroke.color[3] = 1.0f;
        stroke.threadCount = 4;
        brush.strokeMin[0] = brush.strokeMin[1] = overTheSheet ? -1.0f : 1.5f;
        brush.strokeMax[0] = brush.strokeMax[1] = overTheSheet ? 1.0f : 1.6f;
        return TVX_ApplyPaint(brush, sheet.mesh, sheet.viewport, stroke, nullptr);
    }
    std::vector<unsigned char> overlay = std::vector<unsigned char>(100 * 100, 255);
};

// The engine's buffers (5 bytes per texel: backup, mask backup, coverage;
// no owner keys) are made by the first application and stay for the next,
// which makes none, until they are freed: on a 2048 x 2048 map the
// allocator's figure rises by their 21 MB during the first paint (and by
// less than two bytes a texel more), not during the second, and is back
// where it was once they are freed.
TEST_F(ApplyPaintSteps, BuffersStayForTheNextApplicationUntilFreed)
{
    constexpr long long kSide = 2048, kBufferBytes = 5 * kSide * kSide;
    sheet.colour->SetDimensions(kSide, kSide, 3);
    MeasuringBrush& brush = Make<MeasuringBrush>();
    TVX_FreePaintBuffers();
    const long long start = AllocatedBytes();
    ASSERT_TRUE(Apply(brush));
    const long long first = AllocatedBytes();
    std::printf("allocated bytes: start %lld, during the first %lld, after it %lld\n", start, brush.during.load(),
                first);
    EXPECT_GE(brush.during - start, kBufferBytes);
    // Owner keys (4 bytes a texel) would pass this; the stroke's own tables
    // and the sanitizers' bookkeeping stay well below it.
    EXPECT_LT(brush.during - start, kBufferBytes + 2 * kSide * kSide);
    // What stays besides the buffers (each a block of its own, aligned to a
    // 2 MiB page): the paint hit grid (5 bytes for each of its
    // 512 x 512 cells, freed with the application's temporary memory) and a
    // few kilobytes more (the affected list, the threads' arenas).
    EXPECT_GE(first - start, kBufferBytes);
    EXPECT_LT(first - start, kBufferBytes + 3 * (2 << 20) + 5 * 512 * 512 + kBufferBytes / 100);
    brush.sampled = false;
    ASSERT_TRUE(Apply(brush));
    EXPECT_LT(brush.during - first, kBufferBytes / 100);
    EXPECT_LT(AllocatedBytes() - first, kBufferBytes / 100);
    TVX_FreePaintBuffers();
    EXPECT_LT(AllocatedBytes() - start, 5 * 512 * 512 + kBufferBytes / 100);
}

// Each triangle is painted by the brush's RasterizeTriangle: a brush that
// overrides it gets both triangles of every quad its stroke reaches, and
// the layer shows only what it painted (nothing), through the touch-up
// brush's release as through the application itself. The touch-up brush
// itself paints through the blend dispatch.
TEST_F(ApplyPaintSteps, TrianglesGoThroughTheBrushesRasterizer)
{
    const std::vector<unsigned char> start = Colour();
    TVX_TouchupBrush& plain = Make<TVX_TouchupBrush>();
    ASSERT_TRUE(Apply(plain));
    ASSERT_NE(Colour(), start);
    std::memcpy(sheet.colour->GetPixels(), start.data(), start.size());

    OwnRasterizerBrush& own = Make<OwnRasterizerBrush>();
    EXPECT_FALSE(Apply(own));
    EXPECT_EQ(Colour(), start);
    // The sheet's quads on material 0 (all but the right-hand column).
    std::set<std::pair<int, int>> expected;
    for (int quad = 0; quad < 16; ++quad)
        if (quad % 4 != 3) expected.insert({{quad, 0}, {quad, 1}});
    EXPECT_EQ(own.triangles, expected);

    // A whole stroke, press to release.
    own.triangles.clear();
    ASSERT_TRUE(Tools()->Input().Press(&own, sheet.mesh, sheet.viewport, 0, -0.2f, -0.2f, false, false));
    Tools()->Input().Motion(sheet.viewport, 0.0f, 0.0f);
    Tools()->Input().Release(0.2f, 0.2f);
    EXPECT_FALSE(own.triangles.empty());
    for (const auto& [quad, triangle] : own.triangles) {
        SCOPED_TRACE(quad);
        EXPECT_TRUE(expected.count({quad, triangle}));
        EXPECT_TRUE(own.triangles.count({quad, 1 - triangle}));
    }
    EXPECT_EQ(Colour(), start);
}

// The brush's CustomizeUVs is told the mesh and the viewport a triangle is
// painted for: the texture transfer brush finds the object it copies from
// by them, and with neither named its strokes painted nothing.
TEST_F(ApplyPaintSteps, CustomizeUVsIsToldTheMeshAndTheViewport)
{
    WhereBrush& brush = Make<WhereBrush>();
    ASSERT_TRUE(Apply(brush));
    EXPECT_EQ(brush.meshes, std::set<TVX_Mesh*>{sheet.mesh});
    EXPECT_EQ(brush.viewports, std::set<TVX_Viewport*>{sheet.viewport});
}

// The application first makes every display list stale (the views show the
// maps as they were), whether or not the stroke reaches the mesh.
TEST_F(ApplyPaintSteps, EveryDisplayListIsStaleAfterAnApplication)
{
    TVX_TouchupBrush& brush = Make<TVX_TouchupBrush>();
    for (bool overTheSheet : {true, false}) {
        SCOPED_TRACE(overTheSheet);
        const uint32_t before = TVX_glDisplayList_RollingValidCounter.load();
        EXPECT_EQ(Apply(brush, overTheSheet), overTheSheet);
        EXPECT_EQ(TVX_glDisplayList_RollingValidCounter.load(), before + 1);
    }
}

}  // namespace
