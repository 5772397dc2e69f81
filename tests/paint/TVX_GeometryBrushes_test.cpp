// The geometric paint brushes (shape, line, flood fill) and their base: the
// overlay each computes at the end of a stroke, exact to the pixel, against
// references written from the geometry alone.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/TKZMLanguage.h"
#include "paint/PaintTestScene.h"
#include "paint/TVX_BlendDispatch.h"
#include "paint/TVX_PaintBrushes.h"
#include "paint/TVX_TouchupBrush.h"
#include "render/raster/TVX_RenderSetup.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/TVX_Parameter.h"
#include "tools/brushstate/TVX_ToolMath.h"

namespace {

using Pixels = std::vector<uint8_t>;

// A W x H image that is 255 exactly where `inside(column, row)` holds.
template <class Inside>
Pixels Reference(int W, int H, Inside inside)
{
    Pixels out(static_cast<size_t>(W) * H, 0);
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j)
            if (inside(j, i)) out[static_cast<size_t>(i) * W + j] = 255;
    return out;
}

// The first differing pixel, for a readable failure.
std::string FirstDifference(const Pixels& got, const Pixels& want, int W)
{
    for (size_t k = 0; k < got.size() && k < want.size(); ++k)
        if (got[k] != want[k])
            return "pixel (" + std::to_string(k % W) + ", " + std::to_string(k / W) + ") is " +
                   std::to_string(got[k]) + ", expected " + std::to_string(want[k]);
    return got.size() == want.size() ? "" : "sizes differ";
}

// ---- The scanline triangle fill ----

// A triangle with whole-pixel corners covers exactly the lattice points of
// the closed triangle (the weights' tolerance keeps the edges); corners in
// clockwise order draw nothing; the image's edges clip.
TEST(TriangleFill, CoversTheClosedLatticeTriangle)
{
    constexpr int W = 100, H = 100;
    // Lattice points of the closed counter-clockwise triangle, by exact integer cross products.
    auto closed = [](const int* a, const int* b, const int* c) {
        return [=](int x, int y) {
            auto edge = [&](const int* p, const int* q) {
                return static_cast<long>(q[0] - p[0]) * (y - p[1]) - static_cast<long>(q[1] - p[1]) * (x - p[0]);
            };
            return edge(a, b) >= 0 && edge(b, c) >= 0 && edge(c, a) >= 0;
        };
    };
    struct Case {
        int a[2], b[2], c[2];
    } cases[] = {
        {{10, 10}, {20, 10}, {10, 20}},
        {{5, 3}, {60, 30}, {12, 90}},
        {{-20, -10}, {30, 5}, {4, 40}},    // clipped at the left and bottom
        {{80, 70}, {130, 95}, {90, 140}},  // clipped at the right and top
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a[0] << "," << c.a[1] << " " << c.b[0] << "," << c.b[1] << " " << c.c[0]
                                        << "," << c.c[1]);
        Pixels image(W * H, 0);
        auto point = [](const int* p) { return TVX_TrianglePoint{float(p[0]), float(p[1]), 0.0f}; };
        TVX_DoRasterizeTriangle(point(c.a), point(c.b), point(c.c), W, W, H, image.data(), 1);
        const Pixels want = Reference(W, H, closed(c.a, c.b, c.c));
        EXPECT_EQ(image, want) << FirstDifference(image, want, W);
        // The same corners clockwise: nothing.
        Pixels clockwise(W * H, 0);
        TVX_DoRasterizeTriangle(point(c.a), point(c.c), point(c.b), W, W, H, clockwise.data(), 1);
        EXPECT_EQ(std::count(clockwise.begin(), clockwise.end(), 255), 0);
    }
    // The named pixels of the first case, and a stride and pixel size of 2.
    Pixels wide(W * H * 2, 0);
    TVX_DoRasterizeTriangle({10, 10, 0}, {20, 10, 0}, {10, 20, 0}, W, W, H, wide.data(), 2);
    for (auto [x, y, v] : {std::tuple{10, 10, 255}, {20, 10, 255}, {10, 20, 255}, {15, 15, 255}, {21, 10, 0}, {16, 16, 0}}) {
        EXPECT_EQ(wide[(y * W + x) * 2], v) << x << ", " << y;
        EXPECT_EQ(wide[(y * W + x) * 2 + 1], 0);
    }
    // Wholly outside: nothing, and nothing written out of range.
    Pixels none(W * H, 0);
    TVX_DoRasterizeTriangle({200, 10, 0}, {300, 10, 0}, {200, 50, 0}, W, W, H, none.data(), 1);
    EXPECT_EQ(std::count(none.begin(), none.end(), 255), 0);
}

// ---- The brushes on the paint sheet ----

struct GeometryBrushes : ToolsTest {
    void SetUp() override
    {
        ToolsTest::SetUp();
        TVX_GetCullingManager()->SetCullingMethod(TCullingMethod_None);
        TVX_TouchupBrush::paintApplication = [this](TVX_TouchupBrush&, TVX_Mesh*, TVX_Viewport*) {
            ++applications;
            return true;
        };
        UseBrushShapeForGeometricBrush = false;
        CentreClickGeometricBrush = true;
    }
    void TearDown() override
    {
        TVX_TouchupBrush::paintApplication = nullptr;
        ForgetTheTestsToolAndUseThePicker();
        UseBrushShapeForGeometricBrush = false;
        CentreClickGeometricBrush = true;
        ToolsTest::TearDown();
    }
    void Build(int w, int h) { sheet.Build(*viewports, w, h); }
    void Use(TVX_Tool& tool) { Tools()->ChangeTool(nullptr, nullptr, &tool); }
    void Press(TVX_Tool& tool, float x, float y)
    {
        Tools()->Input().Press(&tool, sheet.mesh, sheet.viewport, 0, x, y, false, false);
    }
    void Drag(float x, float y) { Tools()->Input().Motion(sheet.viewport, x, y); }
    // A pointer sample at (x, y) as the canvas records it, then the motion that takes it into the path.
    void Sample(float x, float y)
    {
        TVX_Paint_RecordPointerSample(sheet.viewport->ViewportX + static_cast<int>(sheet.viewport->UtoX(x)),
                                      sheet.viewport->ViewportY + static_cast<int>(sheet.viewport->VtoY(y)));
        Drag(x, y);
    }
    void Release(float x, float y) { Tools()->Input().Release(x, y); }
    const Pixels& Overlay() const { return TVX_GetBrushShapeManager()->strokeOverlay.pixels; }
    static std::vector<std::string> Names(TVX_Tool& tool)
    {
        std::vector<std::string> names;
        for (int i = 0; i < tool.parameters.Count(); ++i) names.push_back(tool.parameters[i]->GetName());
        return names;
    }
    PaintSheet sheet;
    int applications = 0;
};

// The base's list: Thickness right after the header, without Type, Density,
// Spacing and Size; the shape brush's Type before it and its switches after,
// greyed out for the shapes they do not serve.
TEST_F(GeometryBrushes, ParameterLists)
{
    TVX_CombinedGeometryBrush shape;
    TVX_ConnectedLineBrush line;
    TVX_FloodFillBrush fill;
    for (TVX_Tool* tool : std::initializer_list<TVX_Tool*>{&shape, &line, &fill}) {
        tool->ClearParameters();
        tool->UpdateParameters();
    }
    const std::string strength = Lang.GetText(112), hardness = Lang.GetText(134);
    EXPECT_EQ(Names(line), (std::vector<std::string>{Lang.GetText(421), strength, hardness, Lang.GetText(1471),
                                                     Lang.GetText(1468)}));
    EXPECT_EQ(Names(shape), (std::vector<std::string>{Lang.GetText(665), Lang.GetText(421), strength, hardness,
                                                      Lang.GetText(1626), Lang.GetText(1628), Lang.GetText(1468)}));
    EXPECT_EQ(Names(fill), (std::vector<std::string>{strength, hardness, Lang.GetText(931)}));
    EXPECT_FLOAT_EQ(line.thickness, 0.1f);
    EXPECT_FLOAT_EQ(fill.tolerance, 0.05f);
    EXPECT_TRUE(shape.FindParameter(&CentreClickGeometricBrush)->DisplayEnabled());
    EXPECT_FALSE(shape.FindParameter(&shape.freehand)->DisplayEnabled());
    shape.shapeType = 2;
    shape.UpdateParameters();
    EXPECT_FALSE(shape.FindParameter(&CentreClickGeometricBrush)->DisplayEnabled());
    EXPECT_TRUE(shape.FindParameter(&shape.freehand)->DisplayEnabled());
    // Flags: no mirrored events and no Shift constraint, but the fill mirrors.
    EXPECT_FALSE(line.flags & ToolFlag_Mirror);
    EXPECT_FALSE(shape.flags & ToolFlag_ShiftConstraint);
    EXPECT_TRUE(fill.flags & ToolFlag_Mirror);
    EXPECT_TRUE(line.DoUsePointToPoint());
    EXPECT_FALSE(shape.DoUsePointToPoint() && shape.shapeType != 2);
}

// Rectangles: corner to corner, or from the centre; a drag past the
// viewport's edge writes only inside the overlay.
TEST_F(GeometryBrushes, RectanglesFillTheirPixelBoxClippedToTheOverlay)
{
    constexpr int W = 100, H = 100;
    Build(W, H);
    TVX_CombinedGeometryBrush shape;
    Use(shape);
    struct Case {
        float px, py, rx, ry;
        bool centre;
        int j0, j1, i0, i1;  // half-open pixel box expected
    } cases[] = {
        {-0.5f, 0.5f, 0.5f, -0.5f, false, 25, 75, 25, 75},
        {0.0f, 0.0f, 0.5f, -0.5f, true, 25, 75, 25, 75},
        {0.8f, 0.8f, 0.2f, 0.2f, true, 60, 100, 60, 100},     // the centre's mirror corner lies past the top right
        {0.0f, 0.0f, 1.5f, 1.5f, false, 50, 100, 50, 100},    // released outside the viewport
        {-0.875f, -0.875f, -0.25f, -0.25f, true, 0, 37, 0, 37},  // past the bottom left
        {0.0f, 0.0f, 0.01f, 0.3f, false, 0, 0, 0, 0},          // under a pixel wide: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << "," << c.py << " -> " << c.rx << "," << c.ry);
        CentreClickGeometricBrush = c.centre;
        Press(shape, c.px, c.py);
        Drag(c.rx, c.ry);
        Release(c.rx, c.ry);
        const Pixels want = Reference(W, H, [&](int j, int i) { return j >= c.j0 && j < c.j1 && i >= c.i0 && i < c.i1; });
        EXPECT_EQ(Overlay(), want) << FirstDifference(Overlay(), want, W);
    }
    EXPECT_EQ(applications, 6);
}

// Ellipses: (j - cx)^2 / rx^2 + (i - cy)^2 / ry^2 < 1 over the overlay's
// pixels, clipped at its edges; a click without a drag paints nothing.
TEST_F(GeometryBrushes, EllipsesFillTheirInteriorClippedToTheOverlay)
{
    constexpr int W = 80, H = 60;
    Build(W, H);
    TVX_CombinedGeometryBrush shape;
    shape.shapeType = 1;
    Use(shape);
    struct Case {
        float px, py, rx, ry;
        bool centre;
        int cx, cy, ax, ay;  // pixel centre and radii (exact for these positions)
    } cases[] = {
        {0.0f, 0.0f, 0.5f, 0.5f, true, 40, 30, 20, 15},
        {-0.5f, -0.5f, 0.5f, 0.5f, false, 40, 30, 20, 15},
        {0.75f, 0.0f, 0.25f, 0.5f, true, 70, 30, 20, 15},  // reaches past the right edge
        {-1.0f, 1.0f, -0.5f, 0.0f, true, 0, 60, 20, 30},   // centred on the top left corner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.px << "," << c.py << " -> " << c.rx << "," << c.ry);
        CentreClickGeometricBrush = c.centre;
        Press(shape, c.px, c.py);
        Release(c.rx, c.ry);
        const long rx2 = long(c.ax) * c.ax, ry2 = long(c.ay) * c.ay;
        const Pixels want = Reference(W, H, [&](int j, int i) {
            return long(j - c.cx) * (j - c.cx) * ry2 + long(i - c.cy) * (i - c.cy) * rx2 < rx2 * ry2;
        });
        EXPECT_EQ(Overlay(), want) << FirstDifference(Overlay(), want, W);
    }
    Press(shape, 0.2f, 0.2f);
    Release(0.2f, 0.2f);
    EXPECT_EQ(std::count(Overlay().begin(), Overlay().end(), 255), 0);
}

// The crossing-count test: bottom and left edges outside, top and right inside.
TEST_F(GeometryBrushes, PolygonInsideTestAndFill)
{
    const float square[] = {0, 0, 10, 0, 10, 10, 0, 10};
    for (auto [x, y, v] : {std::tuple{5.0f, 5.0f, 255}, {5.0f, 10.0f, 255}, {10.0f, 5.0f, 255}, {5.0f, 0.0f, 0},
                           {0.0f, 5.0f, 0}, {11.0f, 5.0f, 0}, {5.0f, 10.5f, 0}}) {
        EXPECT_EQ(InsidePolygon4_Return_255(square, 4, x, y), v) << x << ", " << y;
    }
    constexpr int W = 40, H = 40;
    Build(W, H);
    TVX_CombinedGeometryBrush shape;
    shape.shapeType = 2;
    Use(shape);
    // A freehand triangle through pixel corners (0, 0), (20, 0), (0, 20) of the overlay's pixel grid.
    Press(shape, -1.0f, -1.0f);
    Sample(0.0f, -1.0f);
    Release(-1.0f, 0.0f);
    ASSERT_EQ(shape.path.Count(), 0);  // emptied after the paint
    // Solid fill limited to the box's half-open range, inside by the crossing rule.
    const float triangle[] = {0, 0, 20, 0, 0, 20, 0, 20};
    const Pixels want = Reference(W, H, [&](int j, int i) {
        return j < 20 && i < 20 && InsidePolygon4_Return_255(triangle, 4, float(j), float(i)) == 255;
    });
    EXPECT_GT(std::count(want.begin(), want.end(), 255), 150);
    EXPECT_EQ(Overlay(), want) << FirstDifference(Overlay(), want, W);
    // Two points fill nothing.
    Press(shape, -0.5f, -0.5f);
    Release(0.5f, 0.5f);
    EXPECT_EQ(std::count(Overlay().begin(), Overlay().end(), 255), 0);
}

// "Use Brush Shape": the tip shape stretched over the rectangle, sampled
// bilinearly with its edge texels repeated.
TEST_F(GeometryBrushes, BrushShapeFillStretchesTheTipShape)
{
    constexpr int W = 20, H = 20;
    Build(W, H);
    TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager();
    const uint8_t tip[2] = {0, 200};
    shapes->SetBrushShape(tip, 2, 1);
    UseBrushShapeForGeometricBrush = true;
    CentreClickGeometricBrush = false;
    TVX_CombinedGeometryBrush shape;
    Use(shape);
    Press(shape, -1.0f, -1.0f);
    Release(0.0f, 0.0f);  // pixel box 0..10 x 0..10
    // x = j / 10 x 2 sampled at x - 0.5, clamped to 0..1: 0 up to j = 2, then
    // 200 (x - 0.5) truncated, 200 from j = 8 on.
    for (int j = 0; j < 12; ++j) {
        const double x = std::clamp(j / 10.0 * 2.0 - 0.5, 0.0, 1.0);
        const int want = j < 10 ? static_cast<int>(static_cast<float>(200.0 * x)) : 0;
        EXPECT_EQ(TVX_GetBrushShapeManager()->strokeOverlay.At(j, 4), want) << j;
    }
}

// The line: two triangles per piece; the half-width is measured in
// normalised units along the normal, so on a wide viewport a vertical line
// is twice as thick in pixels as a horizontal one.
TEST_F(GeometryBrushes, LinesAndTheirOuterJoins)
{
    constexpr int W = 100, H = 100;
    Build(W, H);
    TVX_ConnectedLineBrush line;
    line.freehand = true;
    line.thickness = 0.25f;  // half-width 0.125: 6.25 pixels
    Use(line);
    auto stroke = [&](std::initializer_list<std::pair<float, float>> points) {
        auto it = points.begin();
        Press(line, it->first, it->second);
        for (++it; it + 1 != points.end(); ++it) Sample(it->first, it->second);
        Release(it->first, it->second);
    };
    stroke({{-0.5f, 0.0f}, {0.5f, 0.0f}});
    Pixels want = Reference(W, H, [](int j, int i) { return j >= 25 && j <= 75 && i >= 44 && i <= 56; });
    EXPECT_EQ(Overlay(), want) << FirstDifference(Overlay(), want, W);
    // The pieces' corners, widened by the brush extent at the stroke's end.
    EXPECT_FLOAT_EQ(line.strokeMin[1], -0.125f - line.brushExtent[1]);
    EXPECT_FLOAT_EQ(line.strokeMax[0], 0.5f + line.brushExtent[0]);
    // An L bending up at the centre: the outer corner is mitred square.
    stroke({{-0.5f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.5f}});
    want = Reference(W, H, [](int j, int i) {
        return (j >= 25 && j <= 56 && i >= 44 && i <= 56) || (j >= 44 && j <= 56 && i >= 44 && i <= 75);
    });
    EXPECT_EQ(Overlay(), want) << FirstDifference(Overlay(), want, W);
    // Thickness 0: every piece degenerate, nothing painted.
    line.thickness = 0.0f;
    stroke({{-0.5f, 0.0f}, {0.5f, 0.2f}});
    EXPECT_EQ(std::count(Overlay().begin(), Overlay().end(), 255), 0);

    Build(800, 400);
    line.thickness = 0.125f;  // half-width 0.0625: 25 pixels across, 12.5 up
    auto covered = [&](bool alongRow, int at) {
        const TVX_ByteImage& overlay = TVX_GetBrushShapeManager()->strokeOverlay;
        int n = 0;
        for (int k = 0; k < (alongRow ? overlay.width : overlay.height); ++k)
            n += (alongRow ? overlay.At(k, at) : overlay.At(at, k)) == 255;
        return n;
    };
    stroke({{0.0f, -0.5f}, {0.0f, 0.5f}});
    const int vertical = covered(true, 200);
    stroke({{-0.5f, 0.0f}, {0.5f, 0.0f}});
    const int horizontal = covered(false, 400);
    EXPECT_EQ(vertical, 51);    // columns 375..425
    EXPECT_EQ(horizontal, 25);  // rows 188..212 (187.5..212.5)
}

// With tiling off, a left press sets the custom mapping and the stroke fits
// the brush image to the shape's box: the viewport's centre, seen inside the
// box (-0.5, -0.25)..(0.5, 0.75), lands on image coordinates (0.5, 0.25). A
// click without a drag has no box: the normal mapping stays. With tiling on,
// or at a right press, the flag is left alone.
TEST_F(GeometryBrushes, CustomMappingStretchesTheImageOverTheBox)
{
    Build(100, 100);
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    tiles->TileBrushTexture = false;
    CentreClickGeometricBrush = false;
    TVX_CombinedGeometryBrush shape;
    Use(shape);
    Press(shape, -0.5f, 0.75f);
    EXPECT_TRUE(tiles->UseCustomMapping);
    Release(0.5f, -0.25f);
    ASSERT_TRUE(shape.pressSnapshot.tiling.UseCustomMapping);
    // The world point under the viewport's centre is the look-at point.
    const TVX_Vector3 mapped = TVX_ToolMath_Transform(shape.pressSnapshot.tiling.CustomMappingMatrix, {0.5f, 0.5f, 0.0f});
    EXPECT_NEAR(mapped.x, 0.5f, 1e-5f);
    EXPECT_NEAR(mapped.y, 0.25f, 1e-5f);
    EXPECT_EQ(shape.pressSnapshot.tiling.PlaneAspectX, 1.0f);
    // A click: no finite fit.
    Press(shape, 0.1f, 0.1f);
    Release(0.1f, 0.1f);
    EXPECT_FALSE(tiles->UseCustomMapping);
    EXPECT_FALSE(shape.pressSnapshot.tiling.UseCustomMapping);
    // Tiling on, or the right button: the flag is not set.
    tiles->UseCustomMapping = false;
    shape.OnMouse(sheet.mesh, sheet.viewport, 1, 0, 0.0f, 0.0f);
    EXPECT_FALSE(tiles->UseCustomMapping);
    shape.OnMouse(sheet.mesh, sheet.viewport, 1, 1, 0.0f, 0.0f);
    tiles->TileBrushTexture = true;
    Press(shape, -0.5f, 0.75f);
    EXPECT_FALSE(tiles->UseCustomMapping);
    Release(0.5f, -0.25f);
}

// ---- Flood fill ----

// The fill's region by an independent breadth-first walk: four-connected
// from the seed over pixels with depth and every channel within m of the seed.
Pixels ReferenceFill(const Pixels& rgb, const std::vector<float>& depth, int W, int H, int sx, int sy, int m)
{
    Pixels out(static_cast<size_t>(W) * H, 0);
    std::deque<std::pair<int, int>> queue{{sx, sy}};
    out[sy * W + sx] = 255;
    const uint8_t* seed = &rgb[(sy * W + sx) * 3];
    while (!queue.empty()) {
        auto [x, y] = queue.front();
        queue.pop_front();
        for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= W || ny >= H || out[ny * W + nx]) continue;
            const int at = ny * W + nx;
            if (depth[at] <= 0.0f) continue;
            bool near = true;
            for (int c = 0; c < 3; ++c) near = near && std::abs(rgb[at * 3 + c] - seed[c]) <= m;
            if (!near) continue;
            out[at] = 255;
            queue.push_back({nx, ny});
        }
    }
    return out;
}

// The one-pixel growth: a square maximum filter of radius 1.
Pixels Grow(const Pixels& in, int W, int H)
{
    Pixels out(in.size(), 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < W && ny < H) out[y * W + x] = std::max(out[y * W + x], in[ny * W + nx]);
                }
    return out;
}

struct FloodScene {
    static constexpr int W = 24, H = 16;
    FloodScene()
    {
        rgb.assign(W * H * 3, 0);
        depth.assign(W * H, 1.0f);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                uint8_t* p = &rgb[(y * W + x) * 3];
                // A flat patch of 100s, a step of 12 in red at x 8..11, 13 beyond x 16,
                // a border of 30s at x 12, a background hole, and a diagonal-only touch.
                p[0] = p[1] = p[2] = 100;
                if (x >= 8 && x < 12) p[0] = 112;
                if (x == 12 && y < 12) p[1] = 30;
                if (x >= 16) p[0] = 113;
                if (x == 3 && y == 3) depth[y * W + x] = 0.0f;
                if (y == 14 && x < 4) p[2] = 0;
            }
    }
    Pixels rgb;
    std::vector<float> depth;
};

TEST(FloodFill, SpreadsOverNearColoursAndVisitsEachPixelOnce)
{
    FloodScene scene;
    constexpr int W = FloodScene::W, H = FloodScene::H;
    struct Case {
        int sx, sy, m;
    } cases[] = {{0, 0, 0}, {0, 0, 12}, {0, 0, 13}, {0, 0, 255}, {20, 5, 0}, {3, 3, 12}, {1, 14, 0}, {23, 15, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sx << "," << c.sy << " m " << c.m);
        TVX_ByteImage overlay;
        overlay.Resize(W, H);
        overlay.Clear();
        const int visits = TVX_FloodFillOverlay(overlay, scene.rgb.data(), 3, scene.depth.data(), W, c.sx, c.sy, c.m);
        const Pixels want = ReferenceFill(scene.rgb, scene.depth, W, H, c.sx, c.sy, c.m);
        EXPECT_EQ(overlay.pixels, want) << FirstDifference(overlay.pixels, want, W);
        // Marked at the push: each pixel taken once.
        EXPECT_EQ(visits, std::count(want.begin(), want.end(), 255));
    }
}

TEST_F(GeometryBrushes, FloodFillClickFillsTheRegionGrownByOnePixel)
{
    FloodScene scene;
    constexpr int W = FloodScene::W, H = FloodScene::H;
    Build(W, H);
    TVX_FloodFillBrush fill;
    Use(fill);
    // The seed row counts from the bottom: (H - 1) - (1 - y) H / 2, truncated.
    const float x = -1.0f + 2.0f * 2.5f / W, y = -0.1875f;
    Press(fill, 0.5f, 0.5f);
    // The press renders the viewport; the scene's picture replaces that render.
    TVX_RenderSetup* setup = sheet.viewport->RenderSetup;
    setup->ColorImage.SetDimensions(W, H, 4);
    setup->DepthBuffer.Resize(W, H);
    for (int i = 0; i < W * H; ++i) {
        std::copy(scene.rgb.begin() + i * 3, scene.rgb.begin() + i * 3 + 3, &setup->ColorImage.pixels[i * 4]);
        setup->ColorImage.pixels[i * 4 + 3] = 255;
        setup->DepthBuffer.GetDataFloat()[i] = scene.depth[i];
    }
    Release(x, y);
    const int sx = static_cast<int>(sheet.viewport->UtoX(x));
    const int sy = static_cast<int>(H - 1 - sheet.viewport->VtoY(y));
    ASSERT_EQ(sx, 2);
    ASSERT_EQ(sy, 5);
    const Pixels want = Grow(ReferenceFill(scene.rgb, scene.depth, W, H, sx, sy, 12), W, H);
    EXPECT_EQ(Overlay(), want) << FirstDifference(Overlay(), want, W);
    EXPECT_EQ(applications, 1);
    float left, lower, right, upper;
    fill.GetBoundsForCustomTiling(left, lower, right, upper, 0, 0);
    int last = 0;
    for (int k = 0; k < W * H; ++k)
        if (want[k]) last = std::max(last, k % W);
    EXPECT_FLOAT_EQ(left, -1.0f);
    EXPECT_FLOAT_EQ(right, 2.0f * last / W - 1.0f);
    EXPECT_EQ(last, 16);  // the fill stops before the step of 13 at column 16, then grows by one
    // Outside the viewport: nothing.
    Press(fill, 0.0f, 0.0f);
    Release(1.5f, 0.0f);
    EXPECT_EQ(std::count(Overlay().begin(), Overlay().end(), 255), 0);
}

}  // namespace
