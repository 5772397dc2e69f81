// The paint application end to end with the blend members, headless, with
// the overlay given directly: the same bytes (layer, mask, undo blocks) on 1
// and 8 paint threads and on every processor path, undo restoring every
// byte, every changed byte inside a recorded undo block, and a stroke across
// a UV seam painting both islands without its margins entering the other
// island.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/undo/TVX_Undo.h"
#include "app/undo/TVX_UndoManager.h"
#include "blend/TVX_BlendMembers.h"
#include "core/KZMCpuDispatch.h"
#include "core/KZMMath.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TKZMObjReader.h"
#include "mesh/TKZMPolyMesh.h"
#include "paint/TVX_PaintApplication.h"
#include "support/ScopedPool.h"
#include "support/TempFolder.h"

namespace {

// An n x n-quad plane over -1..1 in x and y (z = 0). The left half of the
// quads maps to the island u in [0.05, 0.49], the right half to
// [0.51, 0.95], v in [0.05, 0.95] for both: the column x = 0 is a UV seam.
// `shift` moves the plane along x (object space), `uOffset` its islands.
std::string PlaneObj(int n, float shift = 0.0f)
{
    std::ostringstream obj;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) obj << "v " << (-1.0f + 2.0f * i / n + shift) << " " << (-1.0f + 2.0f * j / n) << " 0\n";
    const int half = n / 2;
    // Texture vertices: island 0 for columns 0..half, island 1 for half..n.
    for (int island = 0; island < 2; ++island)
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= half; ++i) {
                const float u0 = island == 0 ? 0.05f : 0.51f;
                obj << "vt " << (u0 + 0.44f * i / half) << " " << (0.05f + 0.9f * j / n) << "\n";
            }
    auto vt = [&](int i, int j, int island) { return 1 + island * (n + 1) * (half + 1) + j * (half + 1) + (i - island * half); };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const int island = i < half ? 0 : 1;
            const int corners[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
            obj << "f";
            for (auto [ci, cj] : corners) obj << " " << (1 + cj * (n + 1) + ci) << "/" << vt(ci, cj, island);
            obj << "\n";
        }
    return obj.str();
}

bool LoadObjText(const std::string& text, TKZMPolyMesh& mesh)
{
    TempFolder folder;
    const std::string path = folder.Write("mesh.obj", text);
    return LoadObjData(path.c_str(), &mesh, false, false, false, false);
}

std::vector<int> EveryPolygonOf(const TVX_MeshRoot& mesh)
{
    std::vector<int> all(static_cast<size_t>(mesh.GetPolygonCount()));
    for (int i = 0; i < mesh.GetPolygonCount(); ++i) all[static_cast<size_t>(i)] = i;
    return all;
}

// A map of w x h texels with a pattern that differs from every stroke
// colour, and an alpha mask.
struct Map {
    TKZMMaterialMapSource source;
    Map(int w, int h, bool withMask = true)
    {
        source.SetDimensions(w, h, 3);
        unsigned char* p = source.GetPixels();
        for (int i = 0; i < w * h * 3; ++i) p[i] = static_cast<unsigned char>((i * 37) >> 3);
        if (withMask) {
            source.GetAlphaMask().SetDimensions(w, h, 1);
            unsigned char* m = source.GetAlphaMaskPixels();
            for (int i = 0; i < w * h; ++i) m[i] = static_cast<unsigned char>(128 + (i % 97));
        }
    }
    std::vector<unsigned char> Colour() { return {source.GetPixels(), source.GetPixels() + Bytes()}; }
    std::vector<unsigned char> Mask()
    {
        unsigned char* m = source.GetAlphaMaskPixels();
        return m ? std::vector<unsigned char>(m, m + source.GetWidth() * source.GetHeight()) : std::vector<unsigned char>{};
    }
    size_t Bytes() { return static_cast<size_t>(source.GetWidth()) * source.GetHeight() * 3; }
};

// A soft disc (255 in the middle falling to 0 at its rim) on a w x h overlay.
std::vector<unsigned char> DiscOverlay(int w, int h, float cx, float cy, float radius)
{
    std::vector<unsigned char> overlay(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / radius;
            overlay[static_cast<size_t>(y) * w + x] = d >= 1.0f ? 0 : static_cast<unsigned char>(255.0f * (1.0f - d * d));
        }
    return overlay;
}

// A 32 x 32 picture of random-looking bytes, four to a pixel.
std::vector<unsigned char> BrushPicture()
{
    std::vector<unsigned char> image(32 * 32 * 4);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>((i * 7919 + (i >> 5) * 131) % 251);
    return image;
}

// The undo blocks of one map entry as comparable values.
struct BlockImage {
    int x, y, w, h;
    std::vector<unsigned char> colour, mask;
    bool operator==(const BlockImage&) const = default;
};
std::vector<BlockImage> Blocks(TVX_Undo_Node_Paint& undo)
{
    std::vector<BlockImage> out;
    for (auto& entry : undo.maps)
        for (auto& b : entry->blocks) {
            b->colour.PopPixelsFromVirtualMemory();
            b->mask.PopPixelsFromVirtualMemory();
            BlockImage image{b->x, b->y, b->GetWidth(), b->GetHeight(), {}, {}};
            image.colour.assign(b->colour.GetPixels(), b->colour.GetPixels() + image.w * image.h * 3);
            if (b->mask.GetWidth() == image.w)
                image.mask.assign(b->mask.GetPixels(), b->mask.GetPixels() + image.w * image.h);
            out.push_back(std::move(image));
        }
    return out;
}

// Whether texel (x, y) lies inside some recorded block.
bool InsideABlock(const std::vector<BlockImage>& blocks, int x, int y)
{
    for (const BlockImage& b : blocks)
        if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h) return true;
    return false;
}

class PaintApplication : public testing::Test {
protected:
    void SetUp() override
    {
        CreateDivideBy255Table();
        KZMMath_InitializeLookupTables();
        TVX_InstallBlendMembers();
    }

    // A stroke of `colour` over the overlay, identity view (the plane fills
    // the overlay), in `blend`.
    TVX_PaintStroke Stroke(const std::vector<unsigned char>& overlay, int w, int h, int blend = TVX_BLEND_REPLACE)
    {
        TVX_PaintStroke stroke;
        stroke.overlay = overlay.data();
        stroke.overlayWidth = w;
        stroke.overlayHeight = h;
        stroke.color[0] = 0.9f;
        stroke.color[1] = 0.2f;
        stroke.color[2] = 0.1f;
        stroke.color[3] = 0.8f;
        stroke.blendType = blend;
        return stroke;
    }

    // A stroke of `blend` over a 64 x 64 overlay with the brush image
    // (BrushPicture) that the types reading one take as their source.
    TVX_PaintStroke BlendTypeStroke(const std::vector<unsigned char>& overlay, const std::vector<unsigned char>& image,
                                    int blend)
    {
        TVX_PaintStroke stroke = Stroke(overlay, 64, 64, blend);
        stroke.brushImage = image.data();
        stroke.brushImageWidth = stroke.brushImageHeight = 32;
        stroke.context.randomSeed = 4321;
        stroke.context.neutralizeSampleRadius = 0.05f;
        stroke.context.edgeThickness = 0.03f;
        return stroke;
    }
};

// Paints the same stroke on 1 and on 8 threads from the same start and
// compares layer, mask and undo blocks; then undoes and checks every byte.
void CheckStroke(TKZMPolyMesh& mesh, int mapSize, const TVX_PaintStroke& base, bool withMask)
{
    std::vector<unsigned char> colour[2], mask[2];
    std::vector<BlockImage> blocks[2];
    const int threadCounts[2] = {1, 8};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(testing::Message() << threadCounts[run] << " threads");
        Map map(mapSize, mapSize, withMask);
        const std::vector<unsigned char> before = map.Colour(), beforeMask = map.Mask();
        TVX_PaintStroke stroke = base;
        stroke.threadCount = threadCounts[run];
        TVX_Undo_Node_Paint undo;
        const TVX_PaintResult result = TVX_ApplyPaintToLayer(&mesh, EveryPolygonOf(mesh), {&map.source, nullptr}, stroke, &undo);
        ASSERT_EQ(result.status, TVX_PaintStatus::Painted);
        EXPECT_EQ(result.threads, threadCounts[run]);
        colour[run] = map.Colour();
        mask[run] = map.Mask();
        blocks[run] = Blocks(undo);
        ASSERT_TRUE(colour[run] != before || mask[run] != beforeMask);  // Erase changes only the mask
        // Every changed byte lies inside a recorded block.
        int changed = 0;
        for (int y = 0; y < mapSize; ++y)
            for (int x = 0; x < mapSize; ++x) {
                const size_t i = static_cast<size_t>(y) * mapSize + x;
                const bool differs = std::memcmp(&before[i * 3], &colour[run][i * 3], 3) != 0 ||
                                     (withMask && before.size() && beforeMask[i] != mask[run][i]);
                if (!differs) continue;
                ++changed;
                ASSERT_TRUE(InsideABlock(blocks[run], x, y)) << "texel " << x << ", " << y;
            }
        EXPECT_GT(changed, 0);
        // Undo restores every byte.
        ASSERT_EQ(undo.maps.size(), 1u);
        UndoRedoPaintStroke(undo.maps[0].get(), &map.source, nullptr);
        EXPECT_EQ(map.Colour(), before);
        EXPECT_EQ(map.Mask(), beforeMask);
    }
    EXPECT_EQ(colour[0], colour[1]);
    EXPECT_EQ(mask[0], mask[1]);
    EXPECT_EQ(blocks[0], blocks[1]);
}

TEST_F(PaintApplication, PlaneIsThreadCountIndependentAndUndoable)
{
    TKZMPolyMesh plane;
    ASSERT_TRUE(LoadObjText(PlaneObj(8), plane));
    const std::vector<unsigned char> overlay = DiscOverlay(64, 64, 30.0f, 34.0f, 20.0f);
    for (int blend : {TVX_BLEND_REPLACE, TVX_BLEND_ERASE}) {
        for (bool withMask : {true, false}) {
            SCOPED_TRACE(testing::Message() << "blend " << blend << (withMask ? " with mask" : " without mask"));
            CheckStroke(plane, 128, Stroke(overlay, 64, 64, blend), withMask);
        }
    }
}

// Loads the figure and fits its x and y bounds into -1..1 of the stroke's view.
void LoadFigure(TKZMPolyMesh& figure, TVX_PaintStroke& stroke)
{
    const std::string path = std::string(TARVIX_SHARED_DATA) + "/makehuman/base.obj";
    ASSERT_TRUE(LoadObjData(path.c_str(), &figure, false, false, false, false)) << path;
    ASSERT_TRUE(figure.resolvedVertices.GetData());
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    const float* p = figure.resolvedVertices.GetData();
    for (int v = 0; v < figure.GetVertexCount(); ++v)
        for (int c = 0; c < 3; ++c) lo[c] = std::min(lo[c], p[v * 3 + c]), hi[c] = std::max(hi[c], p[v * 3 + c]);
    const float scale = 1.8f / std::max(hi[0] - lo[0], hi[1] - lo[1]);
    float* m = stroke.viewMatrix;
    m[0] = m[5] = scale;
    m[10] = scale;
    m[12] = -(lo[0] + hi[0]) * 0.5f * scale;
    m[13] = -(lo[1] + hi[1]) * 0.5f * scale;
}

// The figure with a 1024 x 1024 map, seen front on, a disc stroke on its chest.
TEST_F(PaintApplication, FigureIsThreadCountIndependentAndUndoable)
{
    const std::vector<unsigned char> overlay = DiscOverlay(256, 256, 128.0f, 170.0f, 40.0f);
    TVX_PaintStroke stroke = Stroke(overlay, 256, 256);
    TKZMPolyMesh figure;
    ASSERT_NO_FATAL_FAILURE(LoadFigure(figure, stroke));
    CheckStroke(figure, 1024, stroke, true);
}

// Where neighbouring triangles reach a texel with equal coverage, the one
// later in the mesh keeps it whatever order the polygons come in: one thread
// given them ascending, descending or shuffled paints the bytes of eight.
TEST_F(PaintApplication, OneThreadPaintsTheSameBytesInAnyPolygonOrder)
{
    const std::vector<unsigned char> overlay = DiscOverlay(256, 256, 128.0f, 170.0f, 40.0f);
    TVX_PaintStroke stroke = Stroke(overlay, 256, 256);
    TKZMPolyMesh figure;
    ASSERT_NO_FATAL_FAILURE(LoadFigure(figure, stroke));
    const auto paint = [&](const std::vector<int>& polygons, int threads) {
        Map map(1024, 1024, true);
        TVX_PaintStroke each = stroke;
        each.threadCount = threads;
        EXPECT_EQ(TVX_ApplyPaintToLayer(&figure, polygons, {&map.source, nullptr}, each, nullptr).status,
                  TVX_PaintStatus::Painted);
        return std::make_pair(map.Colour(), map.Mask());
    };
    const std::vector<int> ascending = EveryPolygonOf(figure);
    const auto eight = paint(ascending, 8);
    std::vector<int> descending(ascending.rbegin(), ascending.rend()), shuffled = ascending;
    std::mt19937 random(7);
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    const std::pair<const char*, const std::vector<int>*> orders[] = {
        {"ascending", &ascending}, {"descending", &descending}, {"shuffled", &shuffled}};
    for (const auto& [name, polygons] : orders) {
        SCOPED_TRACE(name);
        const auto one = paint(*polygons, 1);
        EXPECT_TRUE(one.first == eight.first);
        EXPECT_TRUE(one.second == eight.second);
    }
}

// The layer and its mask after one stroke from the same start on `threads`
// paint threads and the processor path `path`.
std::pair<std::vector<unsigned char>, std::vector<unsigned char>> PaintOnPath(KZMCpuPath path, TKZMPolyMesh& mesh,
                                                                              int mapSize, TVX_PaintStroke stroke,
                                                                              int threads)
{
    const KZMCpuScopedPath use(path);
    EXPECT_TRUE(use.Ok());
    Map map(mapSize, mapSize, true);
    stroke.threadCount = threads;
    EXPECT_EQ(TVX_ApplyPaintToLayer(&mesh, EveryPolygonOf(mesh), {&map.source, nullptr}, stroke, nullptr).status,
              TVX_PaintStatus::Painted);
    return {map.Colour(), map.Mask()};
}

// What the basic code paints on one thread, every processor path paints on
// 1 and on 8 threads: the figure's stroke (long rows of texels) and a stroke
// of every blend type with a brush image (the plain blend, which the
// rasterizer's wide walk does itself, and the members it hands the texels).
TEST_F(PaintApplication, EveryProcessorPathPaintsTheBytesOfTheBasicCode)
{
    const auto expectEveryPathAlike = [](TKZMPolyMesh& mesh, int mapSize, const TVX_PaintStroke& stroke) {
        const auto basic = PaintOnPath(KZMCpuPath::kBasic, mesh, mapSize, stroke, 1);
        for (KZMCpuPath path : KZMCpu_RunnablePaths())
            for (int threads : {1, 8}) {
                SCOPED_TRACE(testing::Message() << KZMCpu_PathName(path) << ", " << threads << " threads");
                const auto painted = PaintOnPath(path, mesh, mapSize, stroke, threads);
                EXPECT_EQ(painted.first, basic.first);
                EXPECT_EQ(painted.second, basic.second);
            }
    };
    {
        SCOPED_TRACE("figure");
        const std::vector<unsigned char> overlay = DiscOverlay(256, 256, 128.0f, 170.0f, 40.0f);
        TVX_PaintStroke stroke = Stroke(overlay, 256, 256);
        TKZMPolyMesh figure;
        ASSERT_NO_FATAL_FAILURE(LoadFigure(figure, stroke));
        expectEveryPathAlike(figure, 1024, stroke);
    }
    TKZMPolyMesh plane;
    ASSERT_TRUE(LoadObjText(PlaneObj(4), plane));
    const std::vector<unsigned char> overlay = DiscOverlay(64, 64, 30.0f, 34.0f, 20.0f);
    const std::vector<unsigned char> image = BrushPicture();
    for (int blend = 0; blend < TVX_BLEND_TYPE_COUNT; ++blend) {
        if (!TVX_BlendTypeHasMember(blend)) continue;
        SCOPED_TRACE(testing::Message() << "blend " << blend << " " << TVX_BlendTypeLabel(blend));
        expectEveryPathAlike(plane, 96, BlendTypeStroke(overlay, image, blend));
    }
}

// Every blend type of the dispatch table paints (none refuses) the same
// bytes on 1 and 8 threads, undoably, with a brush image that the types
// reading one take as their source (a picture of random bytes).
TEST_F(PaintApplication, EveryBlendTypeIsThreadCountIndependentAndUndoable)
{
    TKZMPolyMesh plane;
    ASSERT_TRUE(LoadObjText(PlaneObj(4), plane));
    const std::vector<unsigned char> overlay = DiscOverlay(64, 64, 30.0f, 34.0f, 20.0f);
    const std::vector<unsigned char> image = BrushPicture();
    int types = 0;
    for (int blend = 0; blend < TVX_BLEND_TYPE_COUNT; ++blend) {
        if (!TVX_BlendTypeHasMember(blend)) continue;
        SCOPED_TRACE(testing::Message() << "blend " << blend << " " << TVX_BlendTypeLabel(blend));
        ASSERT_NE(TVX_BlendMemberFor(blend), nullptr);
        CheckStroke(plane, 64, BlendTypeStroke(overlay, image, blend), true);
        ++types;
    }
    EXPECT_EQ(types, 38);
}

// A stroke across the seam column paints both islands; a stroke on the left
// island only leaves every texel of the right island alone, although the
// islands lie 2.5 texels apart, within the 2-texel margin's reach.
TEST_F(PaintApplication, StrokeAcrossASeamPaintsBothIslandsOnly)
{
    TKZMPolyMesh plane;
    ASSERT_TRUE(LoadObjText(PlaneObj(8), plane));
    const int size = 128;
    // The overdraw buffer: 255 on the texels of the two islands.
    std::vector<unsigned char> overdraw(size * size, 0);
    auto island = [&](int x, int y) {
        const float u = static_cast<float>(x) / size, v = static_cast<float>(y) / size;
        if (v < 0.05f || v > 0.95f) return -1;
        if (u >= 0.05f && u <= 0.49f) return 0;
        if (u >= 0.51f && u <= 0.95f) return 1;
        return -1;
    };
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (island(x, y) >= 0) overdraw[static_cast<size_t>(y) * size + x] = 255;

    struct Case {
        const char* name;
        float centreX;  // on the 64-pixel overlay; the seam is at 32
        bool left, right;
    } cases[] = {{"across the seam", 32.0f, true, true}, {"left island only", 14.0f, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Map map(size, size, false);
        const std::vector<unsigned char> before = map.Colour();
        const std::vector<unsigned char> overlay = DiscOverlay(64, 64, c.centreX, 32.0f, 10.0f);
        // Only the polygons of the overlay's side, as the octree flagging would pick.
        std::vector<int> polygons;
        for (int q = 0; q < plane.GetPolygonCount(); ++q) {
            const int column = q % 8;
            if (c.right || column < 4) polygons.push_back(q);
        }
        TVX_PaintStroke stroke = Stroke(overlay, 64, 64);
        stroke.threadCount = 4;
        TVX_ApplyPaintToLayer(&plane, polygons, {&map.source, overdraw.data()}, stroke, nullptr);
        const std::vector<unsigned char> after = map.Colour();
        int changed[2] = {0, 0};
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const size_t i = static_cast<size_t>(y) * size + x;
                if (std::memcmp(&before[i * 3], &after[i * 3], 3) == 0) continue;
                const int which = island(x, y);
                if (which >= 0) ++changed[which];
                // A margin texel may lie in the gap, never in the other island.
                if (!c.right) {
                    ASSERT_NE(which, 1) << "texel " << x << ", " << y;
                }
            }
        EXPECT_EQ(changed[0] > 0, c.left);
        EXPECT_EQ(changed[1] > 0, c.right);
    }
}

// Two objects painting one map in one stroke: undo brings back every byte
// (the first object's blocks, taken before any paint, win where they overlap).
TEST_F(PaintApplication, TwoObjectsSharingOneMapUndoToTheOriginal)
{
    TKZMPolyMesh a, b;
    ASSERT_TRUE(LoadObjText(PlaneObj(8, -0.3f), a));
    ASSERT_TRUE(LoadObjText(PlaneObj(8, 0.3f), b));
    Map map(128, 128);
    const std::vector<unsigned char> before = map.Colour(), beforeMask = map.Mask();
    const std::vector<unsigned char> overlay = DiscOverlay(64, 64, 32.0f, 32.0f, 16.0f);
    TVX_PaintStroke stroke = Stroke(overlay, 64, 64);
    stroke.threadCount = 8;
    TVX_Undo_Node_Paint undo;
    EXPECT_EQ(TVX_ApplyPaintToLayer(&a, EveryPolygonOf(a), {&map.source, nullptr}, stroke, &undo).status,
              TVX_PaintStatus::Painted);
    const std::vector<unsigned char> afterFirst = map.Colour();
    EXPECT_EQ(TVX_ApplyPaintToLayer(&b, EveryPolygonOf(b), {&map.source, nullptr}, stroke, &undo).status,
              TVX_PaintStatus::Painted);
    EXPECT_NE(map.Colour(), afterFirst);
    ASSERT_EQ(undo.maps.size(), 1u);
    UndoRedoPaintStroke(undo.maps[0].get(), &map.source, nullptr);
    EXPECT_EQ(map.Colour(), before);
    EXPECT_EQ(map.Mask(), beforeMask);
}

// A layer that is not three bytes per texel is refused whole, never overrun.
TEST_F(PaintApplication, LayerOfAnotherLayoutIsRefused)
{
    TKZMPolyMesh plane;
    ASSERT_TRUE(LoadObjText(PlaneObj(2), plane));
    TKZMMaterialMapSource rgba;
    rgba.SetDimensions(16, 16, 4);
    std::memset(rgba.GetPixels(), 7, 16 * 16 * 4);
    const std::vector<unsigned char> overlay(64 * 64, 255);
    TVX_Undo_Node_Paint undo;
    const TVX_PaintResult result = TVX_ApplyPaintToLayer(&plane, EveryPolygonOf(plane), {&rgba, nullptr}, Stroke(overlay, 64, 64), &undo);
    EXPECT_EQ(result.status, TVX_PaintStatus::RefusedLayout);
    EXPECT_EQ(std::vector<unsigned char>(rgba.GetPixels(), rgba.GetPixels() + 16 * 16 * 4),
              std::vector<unsigned char>(16 * 16 * 4, 7));
    EXPECT_TRUE(undo.maps.empty());
}

// Without a thread count the stroke takes one paint thread per processor,
// which is a slot of the worker pool: the pool's size decides, as the
// program's pool has one slot per processor.
TEST_F(PaintApplication, ThreadsFollowTheWorkerPool)
{
    TKZMPolyMesh plane;
    ASSERT_TRUE(LoadObjText(PlaneObj(8), plane));
    const std::vector<unsigned char> overlay(64 * 64, 255);
    for (int slots : {1, 3}) {
        SCOPED_TRACE(testing::Message() << slots << " slots");
        const ScopedPool pool(slots);
        Map map(64, 64);
        TVX_PaintStroke stroke = Stroke(overlay, 64, 64);
        ASSERT_EQ(stroke.threadCount, 0);
        EXPECT_EQ(TVX_ApplyPaintToLayer(&plane, EveryPolygonOf(plane), {&map.source, nullptr}, stroke, nullptr).threads, slots);
    }
}

// One drawable polygon uses one thread whatever is asked; never more than 32.
TEST_F(PaintApplication, ThreadCountIsBoundedByPolygonsAnd32)
{
    TKZMPolyMesh plane;
    ASSERT_TRUE(LoadObjText(PlaneObj(8), plane));
    Map map(64, 64);
    const std::vector<unsigned char> overlay(64 * 64, 255);
    TVX_PaintStroke stroke = Stroke(overlay, 64, 64);
    stroke.threadCount = 8;
    EXPECT_EQ(TVX_ApplyPaintToLayer(&plane, {-2, 5, -2}, {&map.source, nullptr}, stroke, nullptr).threads, 1);
    stroke.threadCount = 100;
    const TVX_PaintResult capped =
        TVX_ApplyPaintToLayer(&plane, EveryPolygonOf(plane), {&map.source, nullptr}, stroke, nullptr);
    EXPECT_EQ(capped.threads, 32);
}

// The undo record's threshold: the painted box's area, clamped to 0..1, in
// texels of the layer; under half a texel no record, NaN one.
TEST(PaintUndoArea, HalfATexelOrNotANumber)
{
    const float nan = std::nanf("");
    struct Case {
        float min[2], max[2];
        int width, height;
        float texels;
        bool undo;
    } cases[] = {
        {{0.25f, 0.25f}, {0.75f, 0.5f}, 64, 32, 256.0f, true},       // 0.125 of 2048 texels
        {{0.5f, 0.5f}, {0.5f + 1.0f / 64, 0.5f + 1.0f / 128}, 64, 64, 0.5f, true},  // exactly half a texel
        {{0.5f, 0.5f}, {0.5f + 1.0f / 64, 0.5f + 1.0f / 256}, 64, 64, 0.25f, false},
        {{0.5f, 0.5f}, {0.5f, 0.9f}, 64, 64, 0.0f, false},           // a line covers nothing
        {{0.6f, 0.1f}, {0.5f, 0.9f}, 64, 64, 0.0f, false},           // inverted in u: clamped to 0
        {{-1.0f, -1.0f}, {2.0f, 2.0f}, 16, 8, 128.0f, true},         // clamped to the whole layer
        {{nan, 0.0f}, {1.0f, 1.0f}, 16, 16, nan, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min[0] << ", " << c.min[1] << " .. " << c.max[0] << ", " << c.max[1]);
        const float texels = TVX_PaintedAreaTexels(c.min, c.max, c.width, c.height);
        if (std::isnan(c.texels)) {
            EXPECT_TRUE(std::isnan(texels));
        } else {
            EXPECT_FLOAT_EQ(texels, c.texels);
        }
        EXPECT_EQ(TVX_PaintAreaNeedsUndo(texels), c.undo);
    }
}

// A polygon whose texture corners all meet in one point has a box of no
// area, but widened by 6 texels every way it covers 144 texels: the stroke
// is still recorded, and undone to the byte.
TEST_F(PaintApplication, CollapsedPolygonIsStillRecorded)
{
    TKZMPolyMesh plane;
    ASSERT_TRUE(LoadObjText(PlaneObj(2), plane));
    for (int k = 0; k < plane.vGetPolyN(0); ++k) {
        float* uv = plane.textureVertices.GetData() + plane.vGetPolyVT(0, k) * 2;
        uv[0] = uv[1] = 0.5f + 0.25f / 64;
    }
    Map map(64, 64);
    const std::vector<unsigned char> before = map.Colour(), beforeMask = map.Mask();
    const std::vector<unsigned char> overlay(64 * 64, 255);
    TVX_Undo_Node_Paint undo;
    const TVX_PaintResult result = TVX_ApplyPaintToLayer(&plane, {0}, {&map.source, nullptr}, Stroke(overlay, 64, 64), &undo);
    ASSERT_EQ(result.drawnPolygons, std::vector<int>{0});
    ASSERT_EQ(undo.maps.size(), 1u);
    UndoRedoPaintStroke(undo.maps[0].get(), &map.source, nullptr);
    EXPECT_EQ(map.Colour(), before);
    EXPECT_EQ(map.Mask(), beforeMask);
}

// Equal corner values paint exactly their value: the corners' colours and
// alphas are the same, so every texel inside the islands gets one colour,
// the Replace of a black layer with trunc(255 c) at alpha trunc(255 a):
// D(alpha x colour). A sum of three weighted corners lost one at scattered
// texels (0.8 gave alpha 203, a full stroke 254).
TEST_F(PaintApplication, EqualCornersPaintOneExactValue)
{
    TKZMPolyMesh plane;
    ASSERT_TRUE(LoadObjText(PlaneObj(8), plane));
    const std::vector<unsigned char> overlay(64 * 64, 255);
    struct Case {
        float color[4];
        unsigned char expected[3];
    } cases[] = {{{0.2f, 0.6f, 1.0f, 0.8f}, {40, 122, 204}},  // 51, 153, 255 at alpha 204
                 {{1.0f, 1.0f, 1.0f, 1.0f}, {255, 255, 255}},
                 {{0.2f, 0.6f, 1.0f, 1.0f}, {51, 153, 255}}};
    for (const Case& c : cases) {
        for (int threads : {1, 8}) {
            SCOPED_TRACE(testing::Message() << "alpha " << c.color[3] << ", " << threads << " threads");
            Map map(64, 64, false);
            std::memset(map.source.GetPixels(), 0, map.Bytes());
            TVX_PaintStroke stroke = Stroke(overlay, 64, 64);
            std::memcpy(stroke.color, c.color, sizeof c.color);
            stroke.threadCount = threads;
            TVX_ApplyPaintToLayer(&plane, EveryPolygonOf(plane), {&map.source, nullptr}, stroke, nullptr);
            // The texels well inside the islands (u 0.05..0.49 and 0.51..0.95,
            // v 0.05..0.95 on 64 texels).
            int wrong = 0, inside = 0;
            for (int y = 5; y <= 59; ++y)
                for (int x = 5; x <= 59; ++x) {
                    if (x >= 31 && x <= 33) continue;  // the gap between the islands
                    ++inside;
                    const unsigned char* t = map.source.GetPixels() + (y * 64 + x) * 3;
                    if (std::memcmp(t, c.expected, 3) != 0 && wrong++ < 3)
                        ADD_FAILURE() << "texel " << x << ", " << y << ": " << int(t[0]) << " " << int(t[1]) << " "
                                      << int(t[2]);
                }
            EXPECT_EQ(wrong, 0) << "of " << inside;
        }
    }
}

// Two islands of 4 x 4 quads far apart on the map and on the screen: the
// left one over x -1..-0.2, u 0.05..0.30, the right one over x 0.2..1,
// u 0.70..0.95, both over y -0.8..0.8, v 0.1..0.9.
std::string TwoIslandsObj()
{
    std::ostringstream obj;
    const float x0[2] = {-1.0f, 0.2f}, u0[2] = {0.05f, 0.70f};
    for (int island = 0; island < 2; ++island)
        for (int j = 0; j <= 4; ++j)
            for (int i = 0; i <= 4; ++i) {
                obj << "v " << (x0[island] + 0.2f * i) << " " << (-0.8f + 0.4f * j) << " 0\n";
                obj << "vt " << (u0[island] + 0.0625f * i) << " " << (0.1f + 0.2f * j) << "\n";
            }
    for (int island = 0; island < 2; ++island)
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 4; ++i) {
                const int c = 1 + island * 25 + j * 5 + i;
                obj << "f " << c << "/" << c << " " << c + 1 << "/" << c + 1 << " " << c + 6 << "/" << c + 6 << " " << c + 5
                    << "/" << c + 5 << "\n";
            }
    return obj.str();
}

// What one stroke leaves: the layer, the undo blocks and the result.
struct Painted {
    std::vector<unsigned char> colour;
    std::vector<BlockImage> blocks;
    TVX_PaintResult result;
};

Painted PaintWithUndo(TKZMPolyMesh& mesh, int mapSize, TVX_PaintStroke stroke, int threads, bool keeps, bool withMask)
{
    Map map(mapSize, mapSize, withMask);
    stroke.threadCount = threads;
    stroke.keepsTexelsWithoutAlpha = keeps;
    TVX_Undo_Node_Paint undo;
    Painted painted;
    painted.result = TVX_ApplyPaintToLayer(&mesh, EveryPolygonOf(mesh), {&map.source, nullptr}, stroke, &undo);
    painted.colour = map.Colour();
    painted.blocks = Blocks(undo);
    return painted;
}

// A painter that keeps texels without alpha leaves out the triangles that
// cannot paint and meet no painting triangle's texels: here the right
// island's 32 triangles, whose corners have no strength (or, in the second
// case, whose overlay is empty). The left island's top row, without
// strength too, lies beside painting triangles and is painted. The layer,
// the undo blocks and the result are those of painting every triangle, on 1
// and 8 threads; with an alpha mask (where a mask byte of 0 gives a texel
// full alpha) nothing is left out.
TEST_F(PaintApplication, TrianglesThatCannotPaintAreLeftOut)
{
    TKZMPolyMesh islands;
    ASSERT_TRUE(LoadObjText(TwoIslandsObj(), islands));
    ASSERT_EQ(islands.GetPolygonCount(), 32);
    // No strength on the right island and on the corners of the left
    // island's top row of quads.
    std::vector<float> strength(50, 1.0f);
    for (int v = 25; v < 50; ++v) strength[static_cast<size_t>(v)] = 0.0f;
    for (int v = 15; v < 25; ++v) strength[static_cast<size_t>(v)] = 0.0f;
    const std::vector<unsigned char> full(64 * 64, 255);
    // The overlay only over the left half of the screen (the right island
    // starts at 0.6 of the width).
    std::vector<unsigned char> leftHalf(64 * 64, 0);
    for (int y = 0; y < 64; ++y) std::fill_n(&leftHalf[static_cast<size_t>(y) * 64], 32, 200);
    struct Case {
        const char* name;
        const std::vector<unsigned char>* overlay;
        const float* strength;
    } cases[] = {{"no strength on the right", &full, strength.data()}, {"no overlay on the right", &leftHalf, nullptr}};
    for (const Case& c : cases)
        for (bool withMask : {false, true})
            for (int threads : {1, 8}) {
                SCOPED_TRACE(testing::Message() << c.name << (withMask ? ", with mask, " : ", ") << threads << " threads");
                TVX_PaintStroke stroke = Stroke(*c.overlay, 64, 64);
                stroke.vertexStrength = c.strength;
                const Painted every = PaintWithUndo(islands, 256, stroke, threads, false, withMask);
                const Painted planned = PaintWithUndo(islands, 256, stroke, threads, true, withMask);
                EXPECT_EQ(every.result.trianglesLeftOut, 0);
                EXPECT_EQ(planned.result.trianglesLeftOut, withMask ? 0 : 32);
                EXPECT_EQ(planned.result.status, TVX_PaintStatus::Painted);
                EXPECT_EQ(planned.result.status, every.result.status);
                EXPECT_EQ(planned.result.drawnPolygons, every.result.drawnPolygons);
                EXPECT_TRUE(planned.colour == every.colour);
                EXPECT_EQ(planned.blocks, every.blocks);
                // The right island (u from 0.70 of 256) keeps every byte.
                Map fresh(256, 256, withMask);
                for (int y = 0; y < 256; ++y)
                    for (int x = 172; x < 256; ++x) {
                        const size_t i = (static_cast<size_t>(y) * 256 + x) * 3;
                        ASSERT_EQ(std::memcmp(&planned.colour[i], fresh.source.GetPixels() + i, 3), 0) << x << ", " << y;
                    }
            }
}

// The undo blocks hold the pre-stroke layer's bytes of every texel of their
// rectangles, also in cells that no painting triangle reaches (which are
// never backed up; here the right island's). Each stroke follows one on a
// map of other bytes, so a texel taken from a stale engine buffer would
// show: every block holds the layer's bytes, the undo restores every byte,
// and the blocks are those of one thread.
TEST_F(PaintApplication, UndoBlocksHoldThePreStrokeLayer)
{
    TKZMPolyMesh islands;
    ASSERT_TRUE(LoadObjText(TwoIslandsObj(), islands));
    std::vector<float> strength(50, 1.0f);
    for (int v = 25; v < 50; ++v) strength[static_cast<size_t>(v)] = 0.0f;
    const std::vector<unsigned char> full(64 * 64, 255);
    constexpr int kSize = 256;
    for (bool withMask : {false, true}) {
        std::vector<BlockImage> blocks[2];
        for (int run = 0; run < 2; ++run) {
            const int threads = run == 0 ? 1 : 8;
            SCOPED_TRACE(testing::Message() << (withMask ? "with mask, " : "") << threads << " threads");
            TVX_PaintStroke stroke = Stroke(full, 64, 64);
            stroke.vertexStrength = strength.data();
            stroke.keepsTexelsWithoutAlpha = true;
            stroke.threadCount = threads;
            {
                // Other bytes through the engine's buffers first.
                Map other(kSize, kSize, withMask);
                unsigned char* p = other.source.GetPixels();
                for (size_t i = 0; i < other.Bytes(); ++i) p[i] = static_cast<unsigned char>(255 - p[i]);
                if (unsigned char* m = other.source.GetAlphaMaskPixels())
                    for (int i = 0; i < kSize * kSize; ++i) m[i] = static_cast<unsigned char>(255 - m[i]);
                ASSERT_EQ(TVX_ApplyPaintToLayer(&islands, EveryPolygonOf(islands), {&other.source, nullptr}, stroke, nullptr).status,
                          TVX_PaintStatus::Painted);
            }
            Map map(kSize, kSize, withMask);
            const std::vector<unsigned char> before = map.Colour(), beforeMask = map.Mask();
            TVX_Undo_Node_Paint undo;
            const TVX_PaintResult result =
                TVX_ApplyPaintToLayer(&islands, EveryPolygonOf(islands), {&map.source, nullptr}, stroke, &undo);
            ASSERT_EQ(result.status, TVX_PaintStatus::Painted);
            EXPECT_EQ(result.trianglesLeftOut, withMask ? 0 : 32);
            blocks[run] = Blocks(undo);
            ASSERT_FALSE(blocks[run].empty());
            for (const BlockImage& b : blocks[run])
                for (int y = 0; y < b.h; ++y)
                    for (int x = 0; x < b.w; ++x) {
                        const size_t at = static_cast<size_t>(b.y + y) * kSize + static_cast<size_t>(b.x + x);
                        const size_t in = static_cast<size_t>(y) * b.w + static_cast<size_t>(x);
                        ASSERT_EQ(std::memcmp(&b.colour[in * 3], &before[at * 3], 3), 0) << "texel " << b.x + x << ", " << b.y + y;
                        if (withMask) {
                            ASSERT_EQ(b.mask[in], beforeMask[at]) << "texel " << b.x + x << ", " << b.y + y;
                        }
                    }
            ASSERT_EQ(undo.maps.size(), 1u);
            UndoRedoPaintStroke(undo.maps[0].get(), &map.source, nullptr);
            EXPECT_EQ(map.Colour(), before);
            EXPECT_EQ(map.Mask(), beforeMask);
        }
        EXPECT_EQ(blocks[0], blocks[1]);
    }
}

// The figure seen front on with the stroke of the program's default brush:
// faces fade out towards the silhouette (so the back of the body cannot
// paint) and the disc covers the chest only. Leaving out what cannot paint
// keeps every byte of the layer and of the undo blocks on 1 and 8 threads.
TEST_F(PaintApplication, LeavingOutKeepsTheFiguresBytes)
{
    const std::vector<unsigned char> overlay = DiscOverlay(256, 256, 128.0f, 170.0f, 40.0f);
    TVX_PaintStroke stroke = Stroke(overlay, 256, 256);
    TKZMPolyMesh figure;
    ASSERT_NO_FATAL_FAILURE(LoadFigure(figure, stroke));
    figure.RecalculateNormals(false);
    for (TVX_PaintStroke::Facing facing : {TVX_PaintStroke::Facing::Fade, TVX_PaintStroke::Facing::Off}) {
        stroke.facing = facing;
        for (int threads : {1, 8}) {
            SCOPED_TRACE(testing::Message() << (facing == TVX_PaintStroke::Facing::Fade ? "fade, " : "no facing, ")
                                            << threads << " threads");
            const Painted every = PaintWithUndo(figure, 1024, stroke, threads, false, false);
            const Painted planned = PaintWithUndo(figure, 1024, stroke, threads, true, false);
            EXPECT_GT(planned.result.trianglesLeftOut, 10000);
            EXPECT_EQ(planned.result.status, every.result.status);
            EXPECT_TRUE(planned.colour == every.colour);
            EXPECT_EQ(planned.blocks, every.blocks);
        }
    }
}

}  // namespace
