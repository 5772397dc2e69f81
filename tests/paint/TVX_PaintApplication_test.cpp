// The paint application's engine buffers and undo blocks on any worker pool:
// a painter that reads the backup and the coverage paints bytes a model
// computes from the map before the stroke, the undo blocks hold that map,
// and the bytes are the same on 1 and 8 slots and paint threads; the pages
// of the buffers are given back before they are freed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/undo/TVX_Undo.h"
#include "app/undo/TVX_UndoManager.h"
#include "core/KZMMath.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMObjReader.h"
#include "mesh/TKZMPolyMesh.h"
#include "paint/TVX_PaintApplication.h"
#include "paint/TVX_PaintBrush_BaseV3.h"
#include "paint/TVX_PaintHitGrid.h"
#include "support/ScopedPool.h"
#include "support/TempFolder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A grid of n x n quads over the unit square, the texture coordinates those
// of the positions; the quads where (i * 5 + j * 3) % 7 == 0 are left out,
// so that the touched cells fall into several undo blocks with gaps between.
std::string GridObj(int n)
{
    std::ostringstream obj;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) obj << "v " << float(i) / n << ' ' << float(j) / n << " 0\n";
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) obj << "vt " << float(i) / n << ' ' << float(j) / n << "\n";
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            if ((i * 5 + j * 3) % 7 == 0) continue;
            const int a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 2, d = a + n + 1;
            obj << "f " << a << '/' << a << ' ' << b << '/' << b << ' ' << c << '/' << c << ' ' << d << '/' << d << "\n";
        }
    return obj.str();
}

// The texels a triangle of corners (texel positions) `p` paints here: its
// corners' box, each side truncated, within the map.
struct Box {
    int x0, y0, x1, y1;  // inclusive; empty when x0 > x1 or y0 > y1
};
Box TexelBox(const float p[3][3], int width, int height)
{
    float lx = p[0][0], hx = lx, ly = p[0][1], hy = ly;
    for (int k = 1; k < 3; ++k) lx = std::min(lx, p[k][0]), hx = std::max(hx, p[k][0]), ly = std::min(ly, p[k][1]), hy = std::max(hy, p[k][1]);
    return {std::max(static_cast<int>(std::floor(lx)), 0), std::max(static_cast<int>(std::floor(ly)), 0),
            std::min(static_cast<int>(std::floor(hx)), width - 1), std::min(static_cast<int>(std::floor(hy)), height - 1)};
}

// Paints every texel of a triangle's box in the rows it is given: the
// coverage counts the triangles, and each colour byte (and the mask byte of
// a map with a mask) becomes its backup plus that count. A stale backup or
// a coverage not cleared shows in the bytes.
struct CountingBrush : TVX_PaintBrush_BaseV3 {
    bool RasterizeTriangle(const TVX_RasterizeOptions& o, const TVX_BlendContext&) override
    {
        const Box box = TexelBox(o.vertexPosition, o.targetWidth, o.targetHeight);
        auto* coverage = static_cast<unsigned char*>(o.depthPixels);
        for (int y = std::max(box.y0, o.firstRow); y <= std::min(box.y1, o.lastRow); ++y)
            for (int x = box.x0; x <= box.x1; ++x) {
                const size_t i = static_cast<size_t>(y) * o.targetStride + x;
                const unsigned char count = ++coverage[i];
                for (int c = 0; c < 3; ++c) o.targetPixels[i * 3 + c] = static_cast<unsigned char>(o.sourcePixels[i * 3 + c] + count);
                if (o.maskPixels) o.coveragePixels[i] = static_cast<unsigned char>(o.maskPixels[i] + count);
            }
        return true;
    }
};

// The map `map` becomes after the brush's stroke over every polygon of `mesh`.
void CountingModel(const TKZMPolyMesh& mesh, int width, int height, Bytes& colour, Bytes& mask)
{
    std::vector<unsigned char> count(static_cast<size_t>(width) * height, 0);
    const float* uv = mesh.textureVertices.GetData();
    for (int polygon = 0; polygon < mesh.GetPolygonCount(); ++polygon)
        for (int t = 0; t + 2 < mesh.vGetPolyN(polygon); ++t) {
            float p[3][3];
            const int corners[3] = {0, t + 1, t + 2};
            for (int k = 0; k < 3; ++k) {
                const int vt = mesh.vGetPolyVT(polygon, corners[k]);
                p[k][0] = uv[vt * 2] * static_cast<float>(width);
                p[k][1] = uv[vt * 2 + 1] * static_cast<float>(height);
                p[k][2] = 1.0f;
            }
            const Box box = TexelBox(p, width, height);
            for (int y = box.y0; y <= box.y1; ++y)
                for (int x = box.x0; x <= box.x1; ++x) ++count[static_cast<size_t>(y) * width + x];
        }
    for (size_t i = 0; i < count.size(); ++i) {
        for (int c = 0; c < 3; ++c) colour[i * 3 + c] = static_cast<unsigned char>(colour[i * 3 + c] + count[i]);
        if (!mask.empty()) mask[i] = static_cast<unsigned char>(mask[i] + count[i]);
    }
}

// A map whose every byte differs from its neighbours' (`salt` gives another
// set of bytes), with or without a mask.
void FillMap(TKZMMaterialMapSource& map, int side, bool withMask, unsigned salt)
{
    map.SetDimensions(side, side, 3);
    unsigned char* pixels = map.GetPixels();
    for (size_t i = 0; i < size_t(side) * side * 3; ++i) pixels[i] = static_cast<unsigned char>(i * 53 + 7 + salt);
    if (!withMask) return;
    map.GetAlphaMask().SetDimensions(side, side, 1);
    unsigned char* mask = map.GetAlphaMaskPixels();
    for (size_t i = 0; i < size_t(side) * side; ++i) mask[i] = static_cast<unsigned char>(90 + (i * 29 + salt) % 166);
}

Bytes Colour(TKZMMaterialMapSource& map)
{
    return Bytes(map.GetPixels(), map.GetPixels() + size_t(map.GetWidth()) * map.GetHeight() * 3);
}
Bytes Mask(TKZMMaterialMapSource& map)
{
    const uint8_t* m = map.GetAlphaMaskPixels();
    return m ? Bytes(m, m + size_t(map.GetWidth()) * map.GetHeight()) : Bytes();
}

// An undo block as it was saved: its place and its images' bytes.
struct SavedBlock {
    int x, y, w, h;
    Bytes colour, mask;
    bool operator==(const SavedBlock&) const = default;
};
std::vector<SavedBlock> SavedBlocks(TVX_Undo_Node_Paint& undo)
{
    std::vector<SavedBlock> saved;
    for (auto& entry : undo.maps)
        for (auto& b : entry->blocks) {
            EXPECT_TRUE(b->colour.PopPixelsFromVirtualMemory());
            const int w = b->GetWidth(), h = b->GetHeight();
            SavedBlock s{b->x, b->y, w, h, Bytes(b->colour.GetPixels(), b->colour.GetPixels() + size_t(w) * h * 3), {}};
            if (b->mask.GetWidth() > 0) {
                EXPECT_TRUE(b->mask.PopPixelsFromVirtualMemory());
                s.mask.assign(b->mask.GetPixels(), b->mask.GetPixels() + size_t(w) * h);
            }
            saved.push_back(std::move(s));
        }
    return saved;
}

class PaintApplicationPools : public testing::Test {
protected:
    void SetUp() override
    {
        CreateDivideBy255Table();
        KZMMath_InitializeLookupTables();
        TempFolder folder;
        ASSERT_TRUE(LoadObjData(folder.Write("grid.obj", GridObj(12)).c_str(), &grid, false, false, false, false));
        ASSERT_TRUE(grid.resolvedVertices.GetData());
        for (int p = 0; p < grid.GetPolygonCount(); ++p) polygons.push_back(p);
    }
    TVX_PaintStroke Stroke(int threads)
    {
        TVX_PaintStroke stroke;
        stroke.overlay = overlay.data();
        stroke.overlayWidth = stroke.overlayHeight = 16;
        stroke.color[3] = 1.0f;
        stroke.brush = &brush;
        stroke.threadCount = threads;
        return stroke;
    }
    TKZMPolyMesh grid;
    std::vector<int> polygons;
    CountingBrush brush;
    Bytes overlay = Bytes(16 * 16, 255);
};

// The layer after the stroke is the model's (every texel its pre-stroke
// bytes plus the triangles over it: the backup and the cleared coverage);
// every undo block holds the pre-stroke layer at its place, and undoing
// restores every byte. Each stroke follows one over other bytes, so a stale
// buffer would show. The same bytes and blocks on pools of 1 and 8 slots
// with 1 and 8 paint threads, with and without a mask, on a map of 1000
// texels (the hit grid's cells end between texels); and on 1 slot and
// thread and on 8 on a map of 3360 texels without a mask, whose backup is
// large enough (32 MiB or more) to be given back page by page.
TEST_F(PaintApplicationPools, LayerAndUndoBlocksOnEveryPool)
{
    struct Map {
        int side;
        bool withMask;
        std::vector<std::pair<int, int>> pools;  // worker slots, paint threads
    };
    const std::vector<std::pair<int, int>> every = {{1, 1}, {1, 8}, {8, 1}, {8, 8}};
    const Map maps[] = {{1000, false, every}, {1000, true, every}, {3360, false, {{1, 1}, {8, 8}}}};
    for (const Map& m : maps) {
        const int side = m.side;
        const bool withMask = m.withMask;
        std::vector<SavedBlock> first;
        Bytes firstColour;
        for (const auto& [slots, threads] : m.pools) {
            SCOPED_TRACE(testing::Message() << side << " texels, " << (withMask ? "with mask, " : "") << slots
                                            << " slots, " << threads << " paint threads");
            const ScopedPool pool(slots);
            {
                TKZMMaterialMapSource other;
                FillMap(other, side, withMask, 101);
                ASSERT_EQ(TVX_ApplyPaintToLayer(&grid, polygons, {&other, nullptr}, Stroke(threads), nullptr).status,
                          TVX_PaintStatus::Painted);
            }
            TKZMMaterialMapSource map;
            FillMap(map, side, withMask, 0);
            const Bytes colourBefore = Colour(map), maskBefore = Mask(map);
            Bytes wantColour = colourBefore, wantMask = maskBefore;
            CountingModel(grid, side, side, wantColour, wantMask);
            TVX_Undo_Node_Paint undo;
            const TVX_PaintResult result = TVX_ApplyPaintToLayer(&grid, polygons, {&map, nullptr}, Stroke(threads), &undo);
            ASSERT_EQ(result.status, TVX_PaintStatus::Painted);
            EXPECT_EQ(result.threads, threads);
            EXPECT_TRUE(Colour(map) == wantColour);
            EXPECT_TRUE(Mask(map) == wantMask);
            const std::vector<SavedBlock> blocks = SavedBlocks(undo);
            ASSERT_GT(blocks.size(), 3u);
            for (const SavedBlock& b : blocks) {
                ASSERT_EQ(b.mask.empty(), !withMask);
                for (int r = 0; r < b.h; ++r) {
                    const size_t at = size_t(b.y + r) * side + b.x, in = size_t(r) * b.w;
                    ASSERT_EQ(0, std::memcmp(&b.colour[in * 3], &colourBefore[at * 3], size_t(b.w) * 3))
                        << "block at " << b.x << ", " << b.y << ", row " << r;
                    if (withMask) {
                        ASSERT_EQ(0, std::memcmp(&b.mask[in], &maskBefore[at], size_t(b.w)));
                    }
                }
            }
            if (first.empty()) {
                first = blocks;
                firstColour = Colour(map);
            } else {
                EXPECT_TRUE(blocks == first);
                EXPECT_TRUE(Colour(map) == firstColour);
            }
            ASSERT_EQ(undo.maps.size(), 1u);
            UndoRedoPaintStroke(undo.maps[0].get(), &map, nullptr);
            EXPECT_TRUE(Colour(map) == colourBefore);
            EXPECT_TRUE(Mask(map) == maskBefore);
        }
    }
}

// The engine's buffers stay from one application to the next, made for the
// largest layer painted, until they are freed; an application running (a
// hold) puts the freeing off.
TEST_F(PaintApplicationPools, BuffersStayUntilFreed)
{
    const ScopedPool pool(1);
    TVX_FreePaintBuffers();
    ASSERT_EQ(TVX_PaintBufferTexels(), 0u);
    TKZMMaterialMapSource large, small;
    FillMap(large, 300, false, 3);
    FillMap(small, 100, false, 4);
    ASSERT_EQ(TVX_ApplyPaintToLayer(&grid, polygons, {&large, nullptr}, Stroke(1), nullptr).status,
              TVX_PaintStatus::Painted);
    EXPECT_EQ(TVX_PaintBufferTexels(), 300u * 300u);
    ASSERT_EQ(TVX_ApplyPaintToLayer(&grid, polygons, {&small, nullptr}, Stroke(1), nullptr).status,
              TVX_PaintStatus::Painted);
    EXPECT_EQ(TVX_PaintBufferTexels(), 300u * 300u);
    {
        const TVX_PaintBufferHold hold;
        TVX_FreePaintBuffers();
        EXPECT_EQ(TVX_PaintBufferTexels(), 300u * 300u);
    }
    TVX_FreePaintBuffers();
    EXPECT_EQ(TVX_PaintBufferTexels(), 0u);
}

// The undo blocks filled a few map rows at a time, in any order of the row
// ranges, hold the bytes of the fill in one go: the pre-stroke copies at
// their places, colour and alpha.
TEST(PaintUndoRowFill, RowRangesFillTheBlocksOfOneFill)
{
    constexpr int kWidth = 300, kHeight = 200;
    Bytes colour(size_t(kWidth) * kHeight * 3), alpha(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < colour.size(); ++i) colour[i] = static_cast<unsigned char>(i * 31 + 5);
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = static_cast<unsigned char>(i * 17 + 3);
    const std::vector<TVX_PaintUndoRect> rects = {{0, 0, 40, 30}, {100, 20, 64, 90}, {260, 150, 40, 50}, {10, 199, 5, 1}};
    struct Split {
        const char* name;
        std::vector<std::pair<int, int>> ranges;  // map rows [first, last), in this order
    };
    const Split splits[] = {
        {"all rows at once", {{0, 200}}},
        {"eight rows at a time", {}},
        {"backwards, ranges past the map", {{150, 400}, {21, 150}, {-50, 21}}},
    };
    for (const Split& split : splits) {
        SCOPED_TRACE(split.name);
        auto blocks = TVX_MakePaintUndoBlocks(rects, true);
        const TVX_PaintUndoRowFill fill(blocks, {colour.data(), alpha.data()}, kWidth);
        EXPECT_EQ(fill.FirstRow(), 0);
        EXPECT_EQ(fill.EndRow(), 200);
        if (split.ranges.empty())
            for (int y = 0; y < kHeight; y += 8) fill.Fill(y, y + 8);
        for (const auto& [first, last] : split.ranges) fill.Fill(first, last);
        ASSERT_EQ(blocks.size(), rects.size());
        for (size_t b = 0; b < blocks.size(); ++b) {
            const TVX_PaintUndoRect& r = rects[b];
            for (int y = 0; y < r.height; ++y) {
                const size_t at = size_t(r.y + y) * kWidth + r.x, in = size_t(y) * r.width;
                ASSERT_EQ(0, std::memcmp(blocks[b]->colour.GetPixels() + in * 3, &colour[at * 3], size_t(r.width) * 3))
                    << "block " << b << ", row " << y;
                ASSERT_EQ(0, std::memcmp(blocks[b]->mask.GetPixels() + in, &alpha[at], size_t(r.width)));
            }
        }
    }
    // No blocks: no rows.
    std::vector<std::unique_ptr<TVX_Undo_Node_Paint_SparceBlock>> none;
    const TVX_PaintUndoRowFill empty(none, {colour.data(), alpha.data()}, kWidth);
    EXPECT_EQ(empty.FirstRow(), 0);
    EXPECT_EQ(empty.EndRow(), 0);
}

}  // namespace
