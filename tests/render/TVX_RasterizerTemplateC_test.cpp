#include "render/raster/TVX_RasterizerTemplateC_Impl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/KZMCpuDispatch.h"
#include "core/KZMMath.h"
#include "core/threads/TThreadCruncher.h"
#include "scene/TVX_BlendShaders.h"

namespace rasterizer_template_c_test {

// Adds 1 to the first byte of every pixel it is handed.
struct CountShader : TVX_ShaderBase {
    void BlendPixel(unsigned char* destination, const unsigned char*, const unsigned char*, unsigned char) const
    {
        ++destination[0];
    }
};

using FlatRasterizer = TVX_RasterizerTemplateC<TVX_Shader_RGBA_Replace, MapFilter, MapFilter, float>;
using CountRasterizer = TVX_RasterizerTemplateC<CountShader, MapFilter, MapFilter, float>;
using TexturedRasterizer =
    TVX_RasterizerTemplateC<TVX_Shader_RGBA_Replace, MapFilter_RGB_Closest_Clamp, MapFilter, float>;
using LinearRasterizer =
    TVX_RasterizerTemplateC<TVX_Shader_RGBA_Replace, MapFilter_RGB_Linear_Repeat, MapFilter, float>;
using PaintRasterizer = TVX_RasterizerTemplateC<TVX_Shader_Normal, MapFilter_RGB_Linear_Repeat,
                                                MapFilter_Alpha_Closest_Clamp_ZeroOutOfRange, unsigned char>;

struct Vertex {
    float x, y, z;
};

// An image with its float depth buffer, both cleared to 0.
struct Target {
    int width, height, bytesPerPixel;
    std::vector<unsigned char> pixels;
    std::vector<float> depth;

    Target(int width, int height, int bytesPerPixel)
        : width(width), height(height), bytesPerPixel(bytesPerPixel),
          pixels(size_t(width) * height * bytesPerPixel, 0), depth(size_t(width) * height, 0.0f)
    {
    }

    TVX_RasterizeOptions Options()
    {
        TVX_RasterizeOptions options;
        options.targetWidth = width;
        options.targetHeight = height;
        options.targetStride = width;
        options.targetPixels = pixels.data();
        options.sourcePixels = pixels.data();
        options.targetBytesPerPixel = bytesPerPixel;
        options.depthPixels = depth.data();
        return options;
    }
    unsigned char At(int x, int y, int byte = 0) const
    {
        return pixels[(size_t(y) * width + x) * bytesPerPixel + byte];
    }
    float DepthAt(int x, int y) const { return depth[size_t(y) * width + x]; }
    // Rows top (y = 0) to bottom: '#' where the first byte is set, '.' elsewhere.
    std::string Picture() const
    {
        std::string text;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) text += At(x, y) ? '#' : '.';
            text += '\n';
        }
        return text;
    }
};

void SetTriangle(TVX_RasterizeOptions& options, Vertex a, Vertex b, Vertex c)
{
    const Vertex corners[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
        options.vertexPosition[k][0] = corners[k].x;
        options.vertexPosition[k][1] = corners[k].y;
        options.vertexPosition[k][2] = corners[k].z;
    }
}

template <class Rasterizer>
bool Fill(const TVX_RasterizeOptions& options)
{
    Rasterizer rasterizer(options);
    return rasterizer.Rasterize();
}

std::string Join(std::initializer_list<const char*> rows)
{
    std::string text;
    for (const char* row : rows) (text += row) += '\n';
    return text;
}

// A lock table shared by rasterize calls, as the record refers to it.
struct SharedLocks {
    TVX_PixelLockTable table;
    TVX_PixelLockTable* pointer = &table;

    void ExpectAllFree() const
    {
        for (const auto& word : table.words) EXPECT_EQ(word.value.load(), 0u);
    }
};

// Makes the plain fills use the kernel of one processor path while it
// lives (KZMCpu_RunnablePaths: the basic code always, the wide kernels
// where they exist).
struct UseKernel : KZMCpuScopedPath {
    explicit UseKernel(KZMCpuPath path) : KZMCpuScopedPath(path) { EXPECT_TRUE(Ok()); }
};

struct Rasterizer : testing::Test {
    void SetUp() override
    {
        CreateDivideBy255Table();
        KZMMath_InitializeLookupTables();
    }
};

// ---------------------------------------------------------------- coverage

// The exact walk's row bounds: floor and ceil of a / b (b > 0) against
// 128-bit integer division, at quotients a hair from an integer, around the
// 2^53 size below which a double division stands in, and at random.
TEST(RasterizerDivide, FloorAndCeilAreExactAtEverySize)
{
    using TVX_RasterDetail::CeilDivide;
    using TVX_RasterDetail::FloorDivide;
    const auto floorOf = [](std::int64_t a, std::int64_t b) {
        const __int128 q = static_cast<__int128>(a) / b, r = static_cast<__int128>(a) % b;
        return static_cast<std::int64_t>(r != 0 && a < 0 ? q - 1 : q);
    };
    const auto check = [&](std::int64_t a, std::int64_t b) {
        const std::int64_t low = floorOf(a, b);
        const std::int64_t high = low * b == a ? low : low + 1;
        EXPECT_EQ(FloorDivide(a, b), low) << a << " / " << b;
        EXPECT_EQ(CeilDivide(a, b), high) << a << " / " << b;
    };
    const std::int64_t p53 = std::int64_t{1} << 53;
    const std::int64_t bigB = (std::int64_t{1} << 52) + 1;  // quotients 1/b from an integer
    const std::int64_t table[][2] = {
        {0, 1}, {7, 256}, {-7, 256}, {256, 256}, {-256, 256}, {-1, 3}, {1, 3},
        {p53 - 1, 1}, {-(p53 - 1), 1}, {p53 - 1, 3}, {-(p53 - 1), 3},
        {p53 - 1, bigB}, {-(p53 - 1), bigB}, {p53 - 2, p53 - 1}, {-(p53 - 2), p53 - 1},
        {p53, 3}, {-p53, 3}, {p53 + 1, 2}, {-(p53 + 1), 2}, {(p53 + 1) * 3, 3}, {INT64_MAX, 256},
        {INT64_MIN + 1, 256}, {INT64_MAX, INT64_MAX}, {INT64_MIN + 1, 7}};
    for (const auto& c : table) check(c[0], c[1]);
    std::mt19937_64 random(53);
    for (int i = 0; i < 200000; ++i) {
        const int bits = 1 + static_cast<int>(random() % 62);
        const std::int64_t a = static_cast<std::int64_t>(random() >> (64 - bits)) * (random() & 1 ? 1 : -1);
        const std::int64_t b = 1 + static_cast<std::int64_t>(random() >> (64 - 1 - static_cast<int>(random() % 60)));
        check(a, b);
        if (b < (std::int64_t{1} << 40)) check(b * (a % 1000) + (random() & 1 ? 1 : -1), b);  // either side of a multiple
    }
}

// The exact walk's inside runs stepped row after row (TVX_RasterDetail::
// ExactRows) against each row worked out on its own in 128-bit integers,
// and for small triangles against the edge functions pixel by pixel: edges
// up, down and level, either winding, corners on pixels and between them,
// rows asked one by one and with gaps, and corners near the 2^29 limit of
// the 1/256-pixel coordinates, where the edge values pass 2^53.
TEST(RasterizerExactRows, SteppedRowsAreTheRowsWorkedOutAlone)
{
    using TVX_RasterDetail::ExactRows;
    // A row's run from the definition: edge k's value at pixel x of row y is
    // dx (256 y - fy[k]) - dy (256 x - fx[k]); inside where all three reach
    // their thresholds.
    const auto alone = [](const long long (&fx)[3], const long long (&fy)[3], const long long (&threshold)[3], int width,
                          int y, long long& first, long long& last) {
        first = 0;
        last = width - 1;
        for (int k = 0; k < 3; ++k) {
            const int n = (k + 1) % 3;
            const __int128 dx = fx[n] - fx[k], dy = fy[n] - fy[k];
            const __int128 c = dx * (static_cast<__int128>(y) * 256 - fy[k]) + dy * fx[k];
            const __int128 m = -dy * 256, need = threshold[k] - c;
            const auto floorDiv = [](__int128 a, __int128 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
            if (m > 0) {
                const __int128 bound = -floorDiv(-need, m);  // ceil
                if (bound > first) first = static_cast<long long>(bound);
            } else if (m < 0) {
                const __int128 bound = floorDiv(-need, -m);
                if (bound < last) last = static_cast<long long>(bound);
            } else if (need > 0) {
                first = 0;
                last = -1;
                return;
            }
        }
    };
    // Corners (x, y) in 1/256 pixels, wound so that the area is positive,
    // and the thresholds the set-up gives each edge.
    const auto setUp = [](long long (&fx)[3], long long (&fy)[3], long long (&threshold)[3]) {
        const long long area = (fx[1] - fx[0]) * (fy[2] - fy[0]) - (fx[2] - fx[0]) * (fy[1] - fy[0]);
        if (area < 0) std::swap(fx[1], fx[2]), std::swap(fy[1], fy[2]);
        for (int k = 0; k < 3; ++k) {
            const int n = (k + 1) % 3;
            const long long dx = fx[n] - fx[k], dy = fy[n] - fy[k];
            threshold[k] = (dy < 0) | ((dy == 0) & (dx > 0)) ? 0 : 1;
        }
    };
    std::mt19937_64 random(29);
    int rowsChecked = 0, pixelsChecked = 0;
    for (int i = 0; i < 3000; ++i) {
        const bool huge = i % 10 == 9;
        const long long span = huge ? (1LL << 29) : 256LL * (1 + static_cast<long long>(random() % 40));
        const long long base = huge ? -(1LL << 28) : 256LL * 20;
        long long fx[3], fy[3], threshold[3];
        for (int k = 0; k < 3; ++k) {
            fx[k] = base + static_cast<long long>(random() % static_cast<unsigned long long>(span));
            fy[k] = base + static_cast<long long>(random() % static_cast<unsigned long long>(span));
            if (i % 7 == 0) fx[k] &= ~255LL, fy[k] &= ~255LL;  // on pixels
        }
        if (i % 11 == 0) fy[1] = fy[0];  // a level edge
        setUp(fx, fy, threshold);
        const long long area = (fx[1] - fx[0]) * (fy[2] - fy[0]) - (fx[2] - fx[0]) * (fy[1] - fy[0]);
        const int width = huge ? (1 << 21) : 100;
        const long long lowY = std::min({fy[0], fy[1], fy[2]}), highY = std::max({fy[0], fy[1], fy[2]});
        int row = static_cast<int>(lowY >> 8) - 1;
        const int lastRow = huge ? row + 300 : static_cast<int>(highY >> 8) + 1;
        ExactRows rows;
        rows.Start(fx, fy, threshold, width, area == 0, row);
        for (; row <= lastRow; row += 1 + static_cast<int>(random() % 3 == 0 ? random() % 4 : 0)) {
            SCOPED_TRACE(testing::Message() << "triangle " << i << ", row " << row);
            long long first, last, expectedFirst, expectedLast;
            rows.Row(row, first, last);
            alone(fx, fy, threshold, width, row, expectedFirst, expectedLast);
            if (area == 0) expectedFirst = 0, expectedLast = -1;
            ASSERT_EQ(first, expectedFirst);
            ASSERT_EQ(last, expectedLast);
            ++rowsChecked;
            if (huge) continue;
            for (int x = 0; x < width; ++x) {
                bool inside = area != 0;
                for (int k = 0; k < 3 && inside; ++k) {
                    const int n = (k + 1) % 3;
                    const long long dx = fx[n] - fx[k], dy = fy[n] - fy[k];
                    inside = dx * (256LL * row - fy[k]) - dy * (256LL * x - fx[k]) >= threshold[k];
                }
                ASSERT_EQ(inside, x >= first && x <= last) << "pixel " << x;
                ++pixelsChecked;
            }
        }
    }
    EXPECT_GT(rowsChecked, 30000);
    EXPECT_GT(pixelsChecked, 1000000);
}

// A triangle whose box misses the target draws nothing and says so.
TEST_F(Rasterizer, TrianglesOutsideTheTargetTouchNothing)
{
    const Vertex cases[][3] = {
        {{-9, 1, 1}, {-2, 1, 1}, {-5, 6, 1}},   // left
        {{16, 1, 1}, {20, 1, 1}, {18, 6, 1}},   // right (x = width)
        {{1, -9, 1}, {6, -9, 1}, {3, -1.5, 1}}, // above
        {{1, 16, 1}, {6, 16, 1}, {3, 30, 1}},   // below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "first corner " << c[0].x << ", " << c[0].y);
        Target target(16, 16, 4);
        TVX_RasterizeOptions options = target.Options();
        SetTriangle(options, c[0], c[1], c[2]);
        EXPECT_FALSE(Fill<FlatRasterizer>(options));
        EXPECT_EQ(target.Picture(), Target(16, 16, 4).Picture());
    }
}

// Pixels are sampled at integer points; a pixel on an edge belongs to the
// triangle only on its owned edges (here the bottom and the left one), while
// edge mode takes every pixel between the crossings, ends included.
TEST_F(Rasterizer, CoverageRuleInAreaAndEdgeMode)
{
    Target area(7, 6, 4);
    TVX_RasterizeOptions options = area.Options();
    SetTriangle(options, {0, 0, 1}, {4, 0, 1}, {0, 4, 1});
    EXPECT_TRUE(Fill<FlatRasterizer>(options));
    EXPECT_EQ(area.Picture(), Join({"####...", "###....", "##.....", "#......", ".......", "......."}));

    Target edge(7, 6, 4);
    options = edge.Options();
    SetTriangle(options, {0, 0, 1}, {4, 0, 1}, {0, 4, 1});
    options.forceEdgeInterpolation = true;
    EXPECT_TRUE(Fill<FlatRasterizer>(options));
    EXPECT_EQ(edge.Picture(), Join({"#####..", "####...", "###....", "##.....", "#......", "......."}));

    // The same triangle with the other winding covers the same pixels.
    Target reversed(7, 6, 4);
    options = reversed.Options();
    SetTriangle(options, {0, 0, 1}, {0, 4, 1}, {4, 0, 1});
    Fill<FlatRasterizer>(options);
    EXPECT_EQ(reversed.Picture(), area.Picture());

    // Edge mode trims edgeInset pixels from both span ends and both end rows.
    Target inset(7, 6, 4);
    options = inset.Options();
    SetTriangle(options, {0, 0, 1}, {4, 0, 1}, {0, 4, 1});
    options.forceEdgeInterpolation = true;
    options.edgeInset = 1;
    Fill<FlatRasterizer>(options);
    EXPECT_EQ(inset.Picture(), Join({".......", ".##....", ".#.....", ".......", ".......", "......."}));
}

struct Point {
    double x, y;
};

// Exact for coordinates on the 1/256 grid that the rasterizer rounds to.
double EdgeValue(Point a, Point b, Point p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

bool InClosedTriangle(Point a, Point b, Point c, Point p)
{
    double e0 = EdgeValue(a, b, p), e1 = EdgeValue(b, c, p), e2 = EdgeValue(c, a, p);
    if (EdgeValue(a, b, c) < 0) e0 = -e0, e1 = -e1, e2 = -e2;
    return e0 >= 0 && e1 >= 0 && e2 >= 0;
}

bool OnSegment(Point a, Point b, Point p)
{
    return EdgeValue(a, b, p) == 0 && p.x >= std::min(a.x, b.x) && p.x <= std::max(a.x, b.x) &&
           p.y >= std::min(a.y, b.y) && p.y <= std::max(a.y, b.y);
}

// Draws the triangles with a counting shader and checks every pixel: none is
// hit twice, and every pixel inside the union that is not on its outer
// boundary is hit exactly once (shared edges and vertices included).
void ExpectFilledOnce(const std::vector<std::array<Point, 3>>& triangles,
                      const std::vector<std::array<Point, 2>>& outline, int size)
{
    Target target(size, size, 1);
    for (const auto& t : triangles) {
        TVX_RasterizeOptions options = target.Options();
        SetTriangle(options, {float(t[0].x), float(t[0].y), 0}, {float(t[1].x), float(t[1].y), 0},
                    {float(t[2].x), float(t[2].y), 0});
        Fill<CountRasterizer>(options);
    }
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int count = target.At(x, y);
            ASSERT_LE(count, 1) << "pixel " << x << ", " << y << " filled twice";
            const Point p{double(x), double(y)};
            bool inside = false;
            for (const auto& t : triangles) inside = inside || InClosedTriangle(t[0], t[1], t[2], p);
            bool onOutline = false;
            for (const auto& s : outline) onOutline = onOutline || OnSegment(s[0], s[1], p);
            if (inside && !onOutline) {
                ASSERT_EQ(count, 1) << "gap at pixel " << x << ", " << y;
            }
            if (!inside) {
                ASSERT_EQ(count, 0) << "pixel " << x << ", " << y << " outside filled";
            }
        }
    }
}

// Coordinates on integer, half-integer and 1/256 grids, so that many pixels
// lie exactly on shared edges and vertices.
double RandomCoordinate(std::mt19937& random, int kind)
{
    std::uniform_int_distribution<int> steps(-2560, 2 * 2560 + 2560);
    const double value = steps(random) / 256.0;
    switch (kind) {
        case 0: return std::round(value);
        case 1: return std::round(value * 2) / 2;
        default: return value;
    }
}

TEST_F(Rasterizer, SharedEdgesOfTrianglePairsAreFilledOnce)
{
    std::mt19937 random(7);
    for (int trial = 0; trial < 1500; ++trial) {
        SCOPED_TRACE(testing::Message() << "pair " << trial);
        const int kind = trial % 3;
        Point a{RandomCoordinate(random, kind), RandomCoordinate(random, kind)};
        Point b{RandomCoordinate(random, kind), RandomCoordinate(random, kind)};
        Point c{RandomCoordinate(random, kind), RandomCoordinate(random, kind)};
        Point d{RandomCoordinate(random, kind), RandomCoordinate(random, kind)};
        const double sc = EdgeValue(a, b, c), sd = EdgeValue(a, b, d);
        if (!(sc * sd < 0)) continue;  // c and d must lie on opposite sides of ab
        ExpectFilledOnce({{a, b, c}, {b, a, d}}, {{b, c}, {c, a}, {a, d}, {d, b}}, 40);
        if (HasFatalFailure()) return;
    }
}

TEST_F(Rasterizer, ClosedFansAreFilledOnce)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(testing::Message() << "fan " << trial);
        const int kind = trial % 3;
        // Integer centres put a pixel exactly on the shared vertex.
        const Point centre{std::round(RandomCoordinate(random, kind) / 4 + 15),
                           std::round(RandomCoordinate(random, kind) / 4 + 15)};
        const int count = 3 + trial % 6;
        std::vector<Point> rim;
        double angle = unit(random) * 6.283185307179586;
        for (int i = 0; i < count; ++i) {
            // Steps below half a turn keep the fan closed around its centre.
            angle += (0.3 + 0.6 * unit(random)) * 6.283185307179586 / count * 1.2;
            const double radius = 4 + 18 * unit(random);
            double x = centre.x + radius * std::cos(angle), y = centre.y + radius * std::sin(angle);
            if (kind == 0) {
                x = std::round(x), y = std::round(y);
            } else {
                x = std::round(x * 256) / 256, y = std::round(y * 256) / 256;
            }
            rim.push_back({x, y});
        }
        std::vector<std::array<Point, 3>> triangles;
        std::vector<std::array<Point, 2>> outline;
        bool closed = true;
        for (int i = 0; i < count; ++i) {
            const Point p = rim[i], q = rim[(i + 1) % count];
            closed = closed && EdgeValue(centre, p, q) > 0;
            triangles.push_back({centre, p, q});
            outline.push_back({p, q});
        }
        if (!closed) continue;
        ExpectFilledOnce(triangles, outline, 40);
        if (HasFatalFailure()) return;
    }
}

// A regular grid of quads split along alternating diagonals: every vertex and
// edge falls on pixel centres.
TEST_F(Rasterizer, IntegerGridMeshFillsItsInteriorOnce)
{
    std::vector<std::array<Point, 3>> triangles;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 5; ++i) {
            const Point p00{3.0 + 6 * i, 2.0 + 5 * j}, p10{9.0 + 6 * i, 2.0 + 5 * j};
            const Point p01{3.0 + 6 * i, 7.0 + 5 * j}, p11{9.0 + 6 * i, 7.0 + 5 * j};
            if ((i + j) % 2) {
                triangles.push_back({p00, p10, p11});
                triangles.push_back({p00, p11, p01});
            } else {
                triangles.push_back({p00, p10, p01});
                triangles.push_back({p10, p11, p01});
            }
        }
    const Point corners[4] = {{3, 2}, {33, 2}, {33, 27}, {3, 27}};
    std::vector<std::array<Point, 2>> outline;
    for (int k = 0; k < 4; ++k) outline.push_back({corners[k], corners[(k + 1) % 4]});
    ExpectFilledOnce(triangles, outline, 40);
}

// Vertices far beyond the exact range fall back to the barycentric test.
TEST_F(Rasterizer, HugeTrianglesStillCoverTheTarget)
{
    Target target(16, 16, 1);
    TVX_RasterizeOptions options = target.Options();
    SetTriangle(options, {-1e7f, -1e7f, 0}, {1e7f, -1e7f, 0}, {0, 1e7f, 0});
    Fill<CountRasterizer>(options);
    for (unsigned char count : target.pixels) EXPECT_EQ(count, 1);
}

TEST_F(Rasterizer, VerticesThatAreNotNumbersDrawNothing)
{
    const float nan = std::nanf(""), infinity = INFINITY;
    for (float bad : {nan, infinity, -infinity}) {
        Target target(8, 8, 1);
        TVX_RasterizeOptions options = target.Options();
        SetTriangle(options, {0, 0, 0}, {7, 0, 0}, {bad, 7, 0});
        EXPECT_FALSE(Fill<CountRasterizer>(options));
        for (unsigned char count : target.pixels) EXPECT_EQ(count, 0);
    }
}

// ---------------------------------------------------------------- edge mode

// Collinear vertices: one pixel per scanline between the endpoints, with the
// weights of the crossing (here halfway between vertices 0 and 1).
TEST_F(Rasterizer, CollinearTrianglesDrawTheirLine)
{
    Target target(10, 10, 4);
    TVX_RasterizeOptions options = target.Options();
    SetTriangle(options, {0, 0, 1}, {4, 4, 1}, {8, 8, 1});
    options.useVertexColors = true;
    const float colors[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    std::memcpy(options.vertexColor, colors, sizeof colors);
    EXPECT_TRUE(Fill<FlatRasterizer>(options));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(target.At(x, y, 3) != 0, x == y && x <= 8) << x << ", " << y;
    EXPECT_EQ(target.At(2, 2, 0), 127);
    EXPECT_EQ(target.At(2, 2, 1), 127);
    EXPECT_EQ(target.At(2, 2, 2), 0);
    // Below vertex 1 the crossing of edge 0-2 comes first and keeps the tie:
    // a quarter of vertex 0, three quarters of vertex 2.
    EXPECT_EQ(target.At(6, 6, 0), 63);
    EXPECT_EQ(target.At(6, 6, 1), 0);
    EXPECT_EQ(target.At(6, 6, 2), 191);

    // All three on one scanline: the span runs between the outer endpoints,
    // weighted along it.
    Target row(10, 10, 4);
    options = row.Options();
    SetTriangle(options, {0, 5, 1}, {6, 5, 1}, {3, 5, 1});
    options.useVertexColors = true;
    std::memcpy(options.vertexColor, colors, sizeof colors);
    Fill<FlatRasterizer>(options);
    for (int x = 0; x < 10; ++x) EXPECT_EQ(row.At(x, 5, 3) != 0, x <= 6) << x;
    EXPECT_EQ(row.At(3, 5, 0), 127);
    EXPECT_EQ(row.At(3, 5, 1), 127);
    EXPECT_EQ(row.At(6, 5, 1), 255);
    EXPECT_EQ(row.At(0, 5, 0), 255);
}

// ---------------------------------------------------------------- interpolation

// Weights at pixel (2, 2) of the triangle (0,0) (8,0) (0,8): 0.5, 0.25, 0.25.
TEST_F(Rasterizer, VertexColoursAndShadeAreInterpolated)
{
    Target target(9, 9, 4);
    TVX_RasterizeOptions options = target.Options();
    SetTriangle(options, {0, 0, 1}, {8, 0, 1}, {0, 8, 1});
    options.useVertexColors = true;
    const float colors[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 0.5f}, {0, 0, 1, 0}};
    std::memcpy(options.vertexColor, colors, sizeof colors);
    std::vector<unsigned char> shades(81, 0), unshaded(81 * 3, 0);
    options.vertexShade[0] = 0.5f;
    options.shadeOutputPixels = shades.data();
    options.unshadedOutputPixels = unshaded.data();
    options.unshadedOutputBytesPerPixel = 3;
    EXPECT_TRUE(Fill<FlatRasterizer>(options));
    const int at22 = 2 * 9 + 2;
    // Colour before shading: trunc(255 * (0.5, 0.25, 0.25)).
    EXPECT_EQ(unshaded[3 * at22 + 0], 127);
    EXPECT_EQ(unshaded[3 * at22 + 1], 63);
    EXPECT_EQ(unshaded[3 * at22 + 2], 63);
    // Shade 0.5 * 0.5 + 0.25 + 0.25 = 0.75: byte 191.
    EXPECT_EQ(shades[at22], 191);
    // Shaded through the divide table: D(191 * 127) = 95, D(191 * 63) = 47.
    EXPECT_EQ(target.At(2, 2, 0), 95);
    EXPECT_EQ(target.At(2, 2, 1), 47);
    EXPECT_EQ(target.At(2, 2, 2), 47);
    // Alpha 0.5 * 1 + 0.25 * 0.5 = 0.625: trunc(159.375).
    EXPECT_EQ(target.At(2, 2, 3), 159);
    // Pixels outside stay untouched, also in the side images.
    EXPECT_EQ(shades[8 * 9 + 8], 0);
    EXPECT_EQ(target.At(8, 8, 3), 0);
}

// u, v across the map times its size give the texel position: with a 1:1
// mapping the nearest filter returns each pixel's own texel.
TEST_F(Rasterizer, TextureCoordinatesAddressTheColourMap)
{
    std::vector<unsigned char> map(16 * 16 * 3);
    for (int i = 0; i < 16 * 16; ++i) {
        map[3 * i + 0] = static_cast<unsigned char>(i % 16 * 16);
        map[3 * i + 1] = static_cast<unsigned char>(i / 16 * 16);
        map[3 * i + 2] = static_cast<unsigned char>(i);
    }
    Target target(16, 16, 4);
    TVX_RasterizeOptions options = target.Options();
    SetTriangle(options, {0, 0, 1}, {16, 0, 1}, {0, 16, 1});
    options.useTextureCoordinates = true;
    options.textureCoordinate[1][0] = 1.0f;
    options.textureCoordinate[2][1] = 1.0f;
    options.colorMapPixels = map.data();
    options.colorMapWidth = 16;
    options.colorMapHeight = 16;
    EXPECT_TRUE(Fill<TexturedRasterizer>(options));
    int filled = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x + y < 16; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            ASSERT_EQ(target.At(x, y, 0), x * 16);
            ASSERT_EQ(target.At(x, y, 1), y * 16);
            ASSERT_EQ(target.At(x, y, 2), y * 16 + x);
            ++filled;
        }
    EXPECT_EQ(filled, 136);
    EXPECT_EQ(target.At(8, 8, 3), 0);  // on the hypotenuse, which this triangle does not own
}

// ---------------------------------------------------------------- depth

TEST_F(Rasterizer, DepthTestKeepsTheNearerAndTiesGoToTheLater)
{
    struct Case {
        const char* name;
        float firstZ, secondZ;
        unsigned char expectedRed;  // first triangle red 100, second red 200
        float expectedDepth;
    };
    const Case cases[] = {
        {"second nearer", 0.25f, 0.75f, 200, 0.75f},
        {"second farther", 0.75f, 0.25f, 100, 0.75f},
        {"equal depth: later wins", 0.5f, 0.5f, 200, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target target(8, 8, 4);
        for (int pass = 0; pass < 2; ++pass) {
            TVX_RasterizeOptions options = target.Options();
            const float z = pass == 0 ? c.firstZ : c.secondZ;
            SetTriangle(options, {0, 0, z}, {8, 0, z}, {0, 8, z});
            options.depthTest = true;
            options.useVertexColors = true;
            for (auto& color : options.vertexColor) color[0] = pass == 0 ? 100.5f / 255 : 200.5f / 255, color[3] = 1;
            Fill<FlatRasterizer>(options);
        }
        EXPECT_EQ(target.At(2, 2, 0), c.expectedRed);
        EXPECT_EQ(target.DepthAt(2, 2), c.expectedDepth);
    }
}

// Depth is interpolated with the clamped weights, limited to the corners'
// range and to 0..1; byte buffers hold trunc(255 z); read-only tests write none.
TEST_F(Rasterizer, DepthValuesBytesAndReadOnly)
{
    Target target(9, 9, 4);
    TVX_RasterizeOptions options = target.Options();
    SetTriangle(options, {0, 0, 0.0f}, {8, 0, 1.0f}, {0, 8, 0.5f});
    options.depthTest = true;
    Fill<FlatRasterizer>(options);
    EXPECT_EQ(target.DepthAt(2, 2), 0.375f);  // 0.25 * 1 + 0.25 * 0.5
    EXPECT_EQ(target.DepthAt(0, 0), 0.0f);
    EXPECT_EQ(target.DepthAt(4, 0), 0.5f);

    Target over(4, 4, 4);
    options = over.Options();
    SetTriangle(options, {0, 0, 1.5f}, {8, 0, 1.5f}, {0, 8, 1.5f});  // beyond 1: limited
    options.depthTest = true;
    Fill<FlatRasterizer>(options);
    EXPECT_EQ(over.DepthAt(1, 1), 1.0f);

    Target bytes(4, 4, 4);
    std::vector<unsigned char> depth8(16, 100);
    options = bytes.Options();
    options.depthPixels = depth8.data();
    options.depthBytes = true;
    options.depthTest = true;
    SetTriangle(options, {0, 0, 0.4f}, {8, 0, 0.4f}, {0, 8, 0.4f});  // d8 = 102 > 100: passes
    Fill<FlatRasterizer>(options);
    EXPECT_EQ(depth8[5], 102);
    EXPECT_NE(bytes.At(1, 1, 3), 0);
    SetTriangle(options, {0, 0, 0.39f}, {8, 0, 0.39f}, {0, 8, 0.39f});  // d8 = 99 < 102: fails
    options.useVertexColors = true;
    Target before = bytes;
    Fill<FlatRasterizer>(options);
    EXPECT_EQ(bytes.pixels, before.pixels);

    Target readOnly(4, 4, 4);
    options = readOnly.Options();
    SetTriangle(options, {0, 0, 0.5f}, {8, 0, 0.5f}, {0, 8, 0.5f});
    options.depthTest = true;
    options.depthReadOnly = true;
    EXPECT_TRUE(Fill<FlatRasterizer>(options));
    EXPECT_NE(readOnly.At(1, 1, 3), 0);
    EXPECT_EQ(readOnly.DepthAt(1, 1), 0.0f);
}

// ---------------------------------------------------------------- dilation

struct DilatedPixel {
    int x, y;
    bool written;
    float depth;
};

// The triangle (10,10) (20,10) (10,20) with the depth test: dilation pixels
// lie within 2 pixels of an edge and get the depth 0.5 (4 - d^2) / 4.
TEST_F(Rasterizer, DilationBandWithTheDepthTest)
{
    Target target(32, 32, 4);
    TVX_RasterizeOptions options = target.Options();
    SetTriangle(options, {10, 10, 1}, {20, 10, 1}, {10, 20, 1});
    options.dilate = true;
    options.depthTest = true;
    EXPECT_TRUE(Fill<FlatRasterizer>(options));
    const DilatedPixel cases[] = {
        {12, 12, true, 1.0f},    // inside
        {10, 15, true, 1.0f},    // on the owned left edge: inside
        {9, 15, true, 0.375f},   // d^2 = 1
        {8, 15, true, 0.0f},     // d^2 = 4: still written
        {7, 15, false, 0.0f},    // d^2 = 9
        {15, 15, true, 0.5f},    // on the hypotenuse, not owned: a dilation pixel at d^2 = 0
        {16, 16, true, 0.25f},   // d^2 = 2
        {17, 16, false, 0.0f},   // d^2 = 4.5 ends the span
        {15, 9, true, 0.375f},   // above the top edge
        {10, 8, true, 0.0f},     // d^2 = 4 above the corner
        {9, 21, true, 0.25f},    // below the bottom corner: d^2 = 2
        {10, 21, true, 0.375f},
        {11, 21, true, 0.25f},
        {12, 21, false, 0.0f},   // d^2 = 4.5
        {10, 22, true, 0.0f},
        {9, 22, false, 0.0f},    // d^2 = 5
        {10, 23, false, 0.0f},
    };
    for (const DilatedPixel& c : cases) {
        SCOPED_TRACE(testing::Message() << "pixel " << c.x << ", " << c.y);
        EXPECT_EQ(target.At(c.x, c.y, 3) != 0, c.written);
        EXPECT_EQ(target.DepthAt(c.x, c.y), c.depth);
    }
}

// Protected pixels stop dilation but not the inside; without the depth test
// the whole widened span is drawn as if inside.
TEST_F(Rasterizer, DilationProtectionAndBandWithoutDepth)
{
    Target target(32, 32, 4);
    std::vector<unsigned char> protectedPixels(32 * 32, 0);
    protectedPixels[15 * 32 + 9] = 255;
    protectedPixels[12 * 32 + 12] = 255;
    TVX_RasterizeOptions options = target.Options();
    SetTriangle(options, {10, 10, 1}, {20, 10, 1}, {10, 20, 1});
    options.dilate = true;
    options.depthTest = true;
    options.protectDilation = true;
    options.protectedPixels = protectedPixels.data();
    Fill<FlatRasterizer>(options);
    EXPECT_EQ(target.At(9, 15, 3), 0);
    EXPECT_NE(target.At(8, 15, 3), 0);
    EXPECT_NE(target.At(12, 12, 3), 0);

    // Row 15 crosses the edges at 10 (slope 0) and 15 (slope 1): the span
    // grows by 2 * 1 + 2 on both sides, limited to the box (8..23).
    Target wide(32, 32, 4);
    options = wide.Options();
    SetTriangle(options, {10, 10, 1}, {20, 10, 1}, {10, 20, 1});
    options.dilate = true;
    for (int x = 0; x < 32; ++x) EXPECT_EQ(wide.At(x, 15, 3), 0);
    Fill<FlatRasterizer>(options);
    for (int x = 0; x < 32; ++x) EXPECT_EQ(wide.At(x, 15, 3) != 0, x >= 8 && x <= 19) << x;
}

// A flat sliver wider than tall is walked in columns with dilation: each
// column gets the 5 pixels around the line, within the box.
TEST_F(Rasterizer, DilatedSliverIsWalkedInColumns)
{
    Target target(16, 12, 4);
    TVX_RasterizeOptions options = target.Options();
    SetTriangle(options, {2, 5, 1}, {10, 5, 1}, {6, 5, 1});
    options.dilate = true;
    Fill<FlatRasterizer>(options);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(target.At(x, y, 3) != 0, x <= 13 && y >= 3 && y <= 7) << x << ", " << y;
}

// ---------------------------------------------------------------- alpha stages

// A collinear sliver has spans of one pixel: its dilation band gets a tenth
// of the depth, 0.05 (4 - d^2) / 4, so it never covers a neighbour.
TEST_F(Rasterizer, DilatedLineUsesTheSingleSpanFactor)
{
    Target target(14, 14, 4);
    TVX_RasterizeOptions options = target.Options();
    SetTriangle(options, {2, 2, 1}, {6, 6, 1}, {10, 10, 1});
    options.dilate = true;
    options.depthTest = true;
    Fill<FlatRasterizer>(options);
    const DilatedPixel cases[] = {
        {5, 5, true, 1.0f},       // on the line
        {5, 4, true, 0.04375f},   // d^2 = 0.5
        {5, 6, true, 0.04375f},
        {5, 3, true, 0.025f},     // d^2 = 2
        {5, 7, true, 0.025f},
        {5, 8, false, 0.0f},      // d^2 = 4.5
        {5, 2, false, 0.0f},
        {1, 1, true, 0.025f},     // beyond the end: d^2 = 2 to (2, 2)
        {1, 2, true, 0.0375f},    // d^2 = 1
        {0, 0, false, 0.0f},      // d^2 = 8
    };
    for (const DilatedPixel& c : cases) {
        SCOPED_TRACE(testing::Message() << "pixel " << c.x << ", " << c.y);
        EXPECT_EQ(target.At(c.x, c.y, 3) != 0, c.written);
        EXPECT_FLOAT_EQ(target.DepthAt(c.x, c.y), c.depth);
    }
}

// Records the weights the shader is handed, as floats at the pixel's index
// of the image that callerData points to.
struct WeightShader : TVX_ShaderBase {
    void BlendPixel(unsigned char*, const unsigned char*, const unsigned char*, unsigned char) const
    {
        float* weights = static_cast<float*>(callerData) + 3 * pixelIndex;
        for (int k = 0; k < 3; ++k) weights[k] = barycentric[k];
    }
};

// Dilation pixels far off a thin triangle get weights limited to
// [-0.3, 1.3] for vertices 0 and 1 (vertex 2 takes the rest), so their
// texture coordinates stay near the triangle.
TEST_F(Rasterizer, DilationWeightsAreBounded)
{
    Target target(40, 20, 1);
    std::vector<float> weights(40 * 20 * 3, -9.0f);
    TVX_RasterizeOptions options = target.Options();
    options.callerData = weights.data();
    SetTriangle(options, {10, 10, 1}, {30, 10, 1}, {10, 11, 1});
    options.dilate = true;
    Fill<TVX_RasterizerTemplateC<WeightShader, MapFilter, MapFilter, float>>(options);
    const float* at = &weights[3 * (13 * 40 + 12)];  // unbounded: -2.1, 0.1, 3
    EXPECT_NEAR(at[0], -0.3f, 1e-5f);
    EXPECT_NEAR(at[1], 0.1f, 1e-5f);
    EXPECT_NEAR(at[2], 1.2f, 1e-5f);
    const float* inside = &weights[3 * (10 * 40 + 20)];
    EXPECT_NEAR(inside[0], 0.5f, 1e-5f);
    EXPECT_NEAR(inside[1], 0.5f, 1e-5f);
    EXPECT_NEAR(inside[2], 0.0f, 1e-5f);
}

// The alpha map read at the colour map's coordinates scaled to its own size;
// with a colour map the vertex colours give only the alpha.
TEST_F(Rasterizer, AlphaAtColourCoordinatesAndMapColour)
{
    std::vector<unsigned char> stroke(8 * 8);
    for (int i = 0; i < 64; ++i) stroke[i] = static_cast<unsigned char>(10 * (i % 8) + i / 8);
    const unsigned char colorMap[3] = {40, 50, 60};
    Target target(8, 8, 4);
    TVX_RasterizeOptions options = target.Options();
    SetTriangle(options, {0, 0, 1}, {8, 0, 1}, {0, 8, 1});
    options.useTextureCoordinates = true;
    options.textureCoordinate[1][0] = 1.0f;
    options.textureCoordinate[2][1] = 1.0f;
    options.colorMapPixels = colorMap;
    options.colorMapWidth = options.colorMapHeight = 1;
    options.alphaMapPixels = stroke.data();
    options.alphaMapWidth = options.alphaMapHeight = 8;
    options.alphaMapUsesColorCoordinates = true;
    options.useVertexColors = true;
    options.mapGivesColor = true;
    for (auto& color : options.vertexColor) color[0] = 1, color[1] = 0, color[2] = 0, color[3] = 0.5f;
    using Raster = TVX_RasterizerTemplateC<TVX_Shader_RGBA_Replace, MapFilter_RGB_Closest_Clamp,
                                           MapFilter_Alpha_Closest_Clamp, float>;
    EXPECT_TRUE(Fill<Raster>(options));
    EXPECT_EQ(target.At(3, 2, 0), 40);  // the map's colour, not the vertices' red
    EXPECT_EQ(target.At(3, 2, 2), 60);
    EXPECT_EQ(target.At(3, 2, 3), 16);  // trunc(32 * 0.5): texel (3, 2)
    EXPECT_EQ(target.At(5, 1, 3), 25);  // trunc(51 * 0.5)
}

// With writeTarget off the shader gets the images' first pixel for every
// pixel (the caller's shader writes elsewhere).
TEST_F(Rasterizer, UnpositionedTargetWithoutWriteTarget)
{
    Target target(8, 8, 1);
    TVX_RasterizeOptions options = target.Options();
    SetTriangle(options, {0, 0, 0}, {4, 0, 0}, {0, 4, 0});
    options.writeTarget = false;
    EXPECT_TRUE(Fill<CountRasterizer>(options));
    EXPECT_EQ(target.At(0, 0), 10);
    EXPECT_EQ(target.At(1, 0), 0);
}

TEST_F(Rasterizer, CheckerboardSkipsOddPixels)
{
    Target target(8, 8, 1);
    TVX_RasterizeOptions options = target.Options();
    SetTriangle(options, {-1, -1, 0}, {20, -1, 0}, {-1, 20, 0});
    options.checkerboard = true;
    Fill<CountRasterizer>(options);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(target.At(x, y), (x + y) % 2 == 0 ? 1 : 0);
}

// The paint pipeline: alpha from the stroke image, opacity, the mask
// adjustment and the coverage accumulation, into the Normal shader.
TEST_F(Rasterizer, AlphaMapOpacityMaskAndCoverage)
{
    struct Case {
        const char* name;
        unsigned char stroke, opacity, mask;
        bool separateMask, plainAlpha, noAccumulation;
        unsigned char expectedColor, expectedCoverage;
        bool expectedAny;
    };
    const Case cases[] = {
        // The coverage (0) is the mask: a mask of 0 lets the full alpha through.
        {"coverage as mask", 128, 255, 0, false, false, false, 200, 128, true},
        // A mask of 255 leaves the alpha: D((200 - 0) * 128) = 100.
        {"full mask", 128, 255, 255, true, false, false, 100, 255, true},
        // Opacity 128 of 128: D(128 * 128) = 64; mask 255; D(200 * 64) = 50.
        {"half opacity", 128, 128, 255, true, false, false, 50, 255, true},
        {"no stroke", 0, 255, 255, true, false, false, 0, 255, false},
        // Plain alpha skips opacity and mask: 128 goes to the shader as it is,
        // and still accumulates: 0 + D(255 * 128).
        {"plain alpha", 128, 64, 0, true, true, false, 100, 128, true},
        {"no accumulation", 128, 255, 0, false, false, true, 200, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target target(8, 8, 3);
        std::vector<unsigned char> stroke(8 * 8, c.stroke), coverage(8 * 8, 0), mask(8 * 8, c.mask);
        std::vector<unsigned char> depth(8 * 8, 0);
        const unsigned char colorMap[3] = {200, 200, 200};
        TVX_RasterizeOptions options = target.Options();
        options.depthPixels = depth.data();
        SetTriangle(options, {0, 0, 1}, {8, 0, 1}, {0, 8, 1});
        options.alphaCoordinate[1][0] = 8;
        options.alphaCoordinate[2][1] = 8;
        options.alphaMapPixels = stroke.data();
        options.alphaMapWidth = 8;
        options.alphaMapHeight = 8;
        options.colorMapPixels = colorMap;
        options.colorMapWidth = 1;
        options.colorMapHeight = 1;
        options.useTextureCoordinates = true;
        options.useMask = true;
        options.opacityByte = c.opacity;
        options.coveragePixels = coverage.data();
        if (c.separateMask) options.maskPixels = mask.data();
        options.plainAlpha = c.plainAlpha;
        options.noCoverageAccumulation = c.noAccumulation;
        EXPECT_EQ(Fill<PaintRasterizer>(options), c.expectedAny);
        EXPECT_EQ(target.At(2, 2, 0), c.expectedColor);
        EXPECT_EQ(coverage[2 * 8 + 2], c.expectedCoverage);
        EXPECT_EQ(coverage[7 * 8 + 7], 0);  // outside
    }
}

// 5 x 5 neighbours of the view depth below the pixel's depth (plus the
// tolerance) decide how much alpha is left.
TEST_F(Rasterizer, SoftDepthTest)
{
    struct Case {
        const char* name;
        float pixelDepth, contrast;
        unsigned char expectedAlpha;
    };
    const Case cases[] = {
        {"all 25 nearer, steep", 0.6f, 1.0f, 255},
        {"none nearer, steep", 0.4f, 1.0f, 0},
        {"no contrast: half", 0.6f, 0.0f, 127},
        {"all nearer, gentle", 0.6f, 0.2f, 255},  // (3 - 0.5) * 0.2 + 0.5 = 1
        {"none nearer, gentle", 0.4f, 0.2f, 102}, // -0.5 * 0.2 + 0.5 = 0.4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target target(16, 16, 4);
        std::vector<float> view(16 * 16, 0.5f);
        const std::vector<unsigned char> full(16 * 16, 255);
        TVX_RasterizeOptions options = target.Options();
        // Weights in 32nds: the alpha coordinates are exact.
        SetTriangle(options, {-2, -2, 1}, {30, -2, 1}, {-2, 30, 1});
        for (int k = 0; k < 3; ++k) {
            options.alphaCoordinate[k][0] = options.vertexPosition[k][0];
            options.alphaCoordinate[k][1] = options.vertexPosition[k][1];
            options.alphaCoordinate[k][2] = c.pixelDepth;
        }
        options.alphaMapPixels = full.data();
        options.alphaMapWidth = 16;  // the view depth's size: scale 1
        options.alphaMapHeight = 16;
        options.softDepthPixels = view.data();
        options.softDepthWidth = 16;
        options.softDepthHeight = 16;
        options.softDepthContrast = c.contrast;
        using SoftRasterizer =
            TVX_RasterizerTemplateC<TVX_Shader_RGBA_Replace, MapFilter, MapFilter_Alpha_Closest_Clamp, float>;
        SoftRasterizer rasterizer(options);
        rasterizer.Rasterize();
        // Centres closer than 2 pixels to the border are skipped.
        for (auto [x, y] : {std::pair{5, 5}, {2, 5}, {13, 2}, {5, 13}})
            EXPECT_EQ(target.At(x, y, 3), c.expectedAlpha) << x << ", " << y;
        for (auto [x, y] : {std::pair{1, 5}, {5, 1}, {14, 5}, {5, 14}})
            EXPECT_EQ(target.At(x, y, 3), 0) << x << ", " << y;
    }
}

// The view depth is read at the alpha position scaled from the alpha map's
// size to its own: here a 32 x 32 map over a 16 x 16 view, whose right half
// (from column 8) is nearer to the viewer than the pixels drawn.
TEST_F(Rasterizer, SoftDepthIsReadAtTheScaledPosition)
{
    Target target(16, 16, 4);
    std::vector<float> view(16 * 16);
    for (int i = 0; i < 16 * 16; ++i) view[i] = i % 16 < 8 ? 0.7f : 0.3f;
    const std::vector<unsigned char> full(32 * 32, 255);
    TVX_RasterizeOptions options = target.Options();
    SetTriangle(options, {-2, -2, 1}, {30, -2, 1}, {-2, 30, 1});
    for (int k = 0; k < 3; ++k) {
        options.alphaCoordinate[k][0] = 2 * options.vertexPosition[k][0];
        options.alphaCoordinate[k][1] = 2 * options.vertexPosition[k][1];
        options.alphaCoordinate[k][2] = 0.5f;
    }
    options.alphaMapPixels = full.data();
    options.alphaMapWidth = options.alphaMapHeight = 32;
    options.softDepthPixels = view.data();
    options.softDepthWidth = options.softDepthHeight = 16;
    options.softDepthContrast = 1.0f;
    Fill<TVX_RasterizerTemplateC<TVX_Shader_RGBA_Replace, MapFilter, MapFilter_Alpha_Closest_Clamp, float>>(options);
    // Of the 25 view pixels around (x, 5): none, 15 and 25 are below the
    // pixel's depth.
    EXPECT_EQ(target.At(5, 5, 3), 0);
    EXPECT_EQ(target.At(8, 5, 3), 255);
    EXPECT_EQ(target.At(11, 5, 3), 255);
}

// ---------------------------------------------------------------- fast and general kernels

// The same shader reading the per-pixel fields: its fills take the general
// kernel (RunSpan), which keeps those fields pixel by pixel.
template <class Shader>
struct ReadingFields : Shader {
    static constexpr bool kReadsPixelFields = true;
};
template <class Raster>
struct GeneralOf;
template <class Shader, class Colour, class Alpha, class T>
struct GeneralOf<TVX_RasterizerTemplateC<Shader, Colour, Alpha, T>> {
    using type = TVX_RasterizerTemplateC<ReadingFields<Shader>, Colour, Alpha, T>;
};

// Plain fills run on kernels with fewer stages compiled in (replacing RGBA
// pixels with float depth, four pixels at a time); switching on a stage that
// changes nothing (a shade image) sends the same fill through the lean rows,
// and with a shader that reads the pixel fields through the general kernel:
// all three must give the same pixels and depths.
template <class Raster>
void ExpectPlainKernelsMatchTheGeneralKernel()
{
    std::vector<unsigned char> map(64 * 64 * 4);  // room for four channels
    std::mt19937 random(3);
    for (unsigned char& byte : map) byte = static_cast<unsigned char>(random());
    std::uniform_real_distribution<float> coordinate(-8.0f, 72.0f), unit(0.0f, 1.0f);
    for (int variant = 0; variant < 8; ++variant) {
        SCOPED_TRACE(testing::Message() << "variant " << variant);
        const bool depth = variant & 1, texture = variant & 2, colors = variant & 4;
        Target plain(64, 64, 4), lean(64, 64, 4), general(64, 64, 4);
        std::vector<unsigned char> shades(64 * 64);
        for (int i = 0; i < 60; ++i) {
            const Vertex a{coordinate(random), coordinate(random), unit(random)};
            const Vertex b{coordinate(random), coordinate(random), unit(random)};
            const Vertex c{coordinate(random), coordinate(random), unit(random)};
            float uv[3][3], rgba[3][4];
            for (auto& t : uv) t[0] = unit(random) * 3 - 1, t[1] = unit(random) * 3 - 1, t[2] = 0;
            for (auto& color : rgba)
                for (float& channel : color) channel = unit(random) * 1.2f - 0.1f;
            for (Target* target : {&plain, &lean, &general}) {
                TVX_RasterizeOptions options = target->Options();
                SetTriangle(options, a, b, c);
                options.depthTest = depth;
                if (texture) {
                    options.useTextureCoordinates = true;
                    std::memcpy(options.textureCoordinate, uv, sizeof uv);
                    options.colorMapPixels = map.data();
                    options.colorMapWidth = options.colorMapHeight = 64;
                }
                if (colors) {
                    options.useVertexColors = true;
                    std::memcpy(options.vertexColor, rgba, sizeof rgba);
                }
                if (target != &plain) options.shadeOutputPixels = shades.data();
                if (target == &general)
                    Fill<typename GeneralOf<Raster>::type>(options);
                else
                    Fill<Raster>(options);
            }
        }
        EXPECT_EQ(plain.pixels, general.pixels);
        EXPECT_EQ(plain.depth, general.depth);
        EXPECT_EQ(lean.pixels, general.pixels);
        EXPECT_EQ(lean.depth, general.depth);
        EXPECT_GT(std::count(plain.pixels.begin(), plain.pixels.end(), 0), 0);
    }
}

TEST_F(Rasterizer, PlainKernelsMatchTheGeneralKernel)
{
    for (KZMCpuPath path : KZMCpu_RunnablePaths()) {
        SCOPED_TRACE(KZMCpu_PathName(path));
        UseKernel use(path);
        {
            SCOPED_TRACE("bilinear, repeated");
            ExpectPlainKernelsMatchTheGeneralKernel<LinearRasterizer>();
        }
        {
            SCOPED_TRACE("bilinear, clamped (several samples at once)");
            ExpectPlainKernelsMatchTheGeneralKernel<
                TVX_RasterizerTemplateC<TVX_Shader_RGBA_Replace, MapFilter_RGB_Linear_Clamp, MapFilter, float>>();
        }
        {
            SCOPED_TRACE("four channels, clamped");
            ExpectPlainKernelsMatchTheGeneralKernel<
                TVX_RasterizerTemplateC<TVX_Shader_RGBA_Replace, MapFilter_Linear<4, false>, MapFilter, float>>();
        }
        {
            SCOPED_TRACE("nearest");
            ExpectPlainKernelsMatchTheGeneralKernel<TexturedRasterizer>();
        }
    }
}

// The lean rows (the stages of a software frame: depth, a colour map or
// vertex colours, shade, the shade and unshaded-colour images) against the
// general kernel, byte for byte in every image: triangles from a tenth of a
// pixel to a few pixels across (the small-triangle walk) and some larger,
// shaded and not, float and byte depths, read-only depth, no target write,
// with and without a lock table.
template <class Raster>
void ExpectLeanRowsMatchTheGeneralKernel()
{
    constexpr int kSide = 48;
    std::vector<unsigned char> map(64 * 64 * 3);
    std::mt19937 random(11);
    for (unsigned char& byte : map) byte = static_cast<unsigned char>(random());
    std::uniform_real_distribution<float> position(-3.0f, kSide + 3.0f), unit(0.0f, 1.0f), offset(-1.0f, 1.0f);
    const float sizes[] = {0.1f, 0.7f, 1.0f, 1.5f, 2.5f, 4.0f, 12.0f};
    for (int variant = 0; variant < 64; ++variant) {
        SCOPED_TRACE(testing::Message() << "variant " << variant);
        const bool depth = variant & 1, bytes = variant & 2, texture = variant & 4, shaded = variant & 8,
                   locked = variant & 16, sides = variant & 32;
        const bool readOnly = variant % 7 == 3, noTarget = variant % 11 == 5;
        struct Images {
            Target target{kSide, kSide, 4};
            std::vector<unsigned char> depthBytes = std::vector<unsigned char>(kSide * kSide, 0);
            std::vector<unsigned char> shades = std::vector<unsigned char>(kSide * kSide, 7);
            std::vector<unsigned char> unshaded = std::vector<unsigned char>(kSide * kSide * 3, 9);
        } lean, general;
        for (Images* images : {&lean, &general})
            for (size_t i = 0; i < images->target.depth.size(); ++i) {
                images->target.depth[i] = float(i % 5) * 0.2f;
                images->depthBytes[i] = static_cast<unsigned char>(i % 5 * 51);
            }
        SharedLocks locks;
        for (int i = 0; i < 400; ++i) {
            const float size = sizes[i % std::size(sizes)];
            const float x = position(random), y = position(random);
            const Vertex a{x, y, unit(random)};
            const Vertex b{x + size * offset(random), y + size * offset(random), unit(random)};
            const Vertex c{x + size * offset(random), y + size * offset(random), unit(random)};
            float uv[3][3] = {}, rgba[3][4], shade[3];
            for (auto& t : uv) t[0] = unit(random) * 1.4f - 0.2f, t[1] = unit(random) * 1.4f - 0.2f;
            for (auto& color : rgba)
                for (float& channel : color) channel = unit(random) * 1.2f - 0.1f;
            for (float& s : shade) s = shaded ? unit(random) : 1.0f;
            bool leanAny = false, generalAny = false;
            for (Images* images : {&lean, &general}) {
                TVX_RasterizeOptions options = images->target.Options();
                SetTriangle(options, a, b, c);
                options.depthTest = depth;
                options.depthReadOnly = readOnly;
                if (bytes) {
                    options.depthBytes = true;
                    options.depthPixels = images->depthBytes.data();
                }
                options.writeTarget = !noTarget;
                options.useVertexColors = true;
                options.mapGivesColor = true;
                std::memcpy(options.vertexColor, rgba, sizeof rgba);
                std::memcpy(options.vertexShade, shade, sizeof shade);
                if (texture) {
                    options.useTextureCoordinates = true;
                    std::memcpy(options.textureCoordinate, uv, sizeof uv);
                    options.colorMapPixels = map.data();
                    options.colorMapWidth = options.colorMapHeight = 64;
                }
                if (sides) {
                    options.shadeOutputPixels = images->shades.data();
                    options.unshadedOutputPixels = images->unshaded.data();
                    options.unshadedOutputBytesPerPixel = 3;
                }
                if (locked) options.lockTable = &locks.pointer;
                if (images == &general)
                    generalAny = Fill<typename GeneralOf<Raster>::type>(options);
                else
                    leanAny = Fill<Raster>(options);
            }
            EXPECT_EQ(leanAny, generalAny) << "triangle " << i;
        }
        EXPECT_EQ(lean.target.pixels, general.target.pixels);
        EXPECT_EQ(0, std::memcmp(lean.target.depth.data(), general.target.depth.data(), lean.target.depth.size() * 4));
        EXPECT_EQ(lean.depthBytes, general.depthBytes);
        EXPECT_EQ(lean.shades, general.shades);
        EXPECT_EQ(lean.unshaded, general.unshaded);
        EXPECT_GT(std::count(lean.target.pixels.begin(), lean.target.pixels.end(), 0), 0);
        if (!noTarget) {
            EXPECT_GT(std::count_if(lean.target.pixels.begin(), lean.target.pixels.end(), [](unsigned char v) { return v; }),
                      0);
        }
        locks.ExpectAllFree();
    }
}

TEST_F(Rasterizer, LeanRowsMatchTheGeneralKernel)
{
    {
        SCOPED_TRACE("bilinear, clamped (the software frame's)");
        ExpectLeanRowsMatchTheGeneralKernel<
            TVX_RasterizerTemplateC<TVX_Shader_RGBA_Replace, MapFilter_RGB_Linear_Clamp, MapFilter, float>>();
    }
    {
        SCOPED_TRACE("nearest");
        ExpectLeanRowsMatchTheGeneralKernel<TexturedRasterizer>();
    }
}

// The wide kernels of the plain fills against the basic code on the same
// scenes, byte for byte: stored depths that are not numbers, infinite or
// equal to the triangles' (so runs of pixels pass the test in part), a
// read-only depth buffer, rows of every length (the last piece of a row
// fills some lanes only), and tiny three-channel maps whose last texel many
// clamped samples read (where a four-byte read would pass the map's end).
template <class Raster>
void ExpectWideKernelsMatchTheBasicCode(int channels)
{
    const std::vector<KZMCpuPath> kernels = KZMCpu_RunnablePaths();
    if (kernels.size() < 2) GTEST_SKIP() << "no wide kernel in this build or on this processor";
    const float stored[] = {0.0f, 0.5f, 1.0f, std::nanf(""), INFINITY, -INFINITY, 0.25f, 0.75f};
    // Tiny maps, then a larger one of odd width whose right column, bottom
    // row and last texels the wide samplers read in their own ways.
    for (int variant = 0; variant < 32; ++variant) {
        SCOPED_TRACE(testing::Message() << "variant " << variant);
        const bool depth = variant & 1, texture = variant & 2, colors = variant & 4, readOnly = variant & 8;
        const int mapWidth = variant < 16 ? 1 + variant % 3 : 37, mapHeight = variant < 16 ? 1 + variant % 2 : 23;
        std::vector<unsigned char> map(size_t(mapWidth) * mapHeight * channels);
        std::mt19937 random(5 + variant);
        for (unsigned char& byte : map) byte = static_cast<unsigned char>(random());
        std::uniform_real_distribution<float> coordinate(-6.0f, 76.0f), unit(0.0f, 1.0f);
        std::vector<TVX_RasterizeOptions> triangles;
        for (int i = 0; i < 40; ++i) {
            TVX_RasterizeOptions options;
            // Flat triangles at the stored depths now and then.
            const float flat = i % 4 == 0 ? stored[i % 8] : -1.0f;
            const Vertex a{coordinate(random), coordinate(random), flat >= 0.0f ? flat : unit(random)};
            const Vertex b{coordinate(random), coordinate(random), flat >= 0.0f ? flat : unit(random)};
            const Vertex c{coordinate(random), coordinate(random), flat >= 0.0f ? flat : unit(random)};
            SetTriangle(options, a, b, c);
            for (auto& t : options.textureCoordinate) t[0] = unit(random) * 3 - 1, t[1] = unit(random) * 3 - 1;
            for (auto& color : options.vertexColor)
                for (float& channel : color) channel = unit(random) * 1.2f - 0.1f;
            triangles.push_back(options);
        }
        std::vector<Target> results;
        for (KZMCpuPath kernel : kernels) {
            UseKernel use(kernel);
            Target& target = results.emplace_back(70, 67, 4);
            for (size_t i = 0; i < target.depth.size(); ++i) target.depth[i] = stored[(i * 7 + i / 70) % 8];
            for (const TVX_RasterizeOptions& triangle : triangles) {
                TVX_RasterizeOptions options = target.Options();
                std::memcpy(options.vertexPosition, triangle.vertexPosition, sizeof options.vertexPosition);
                options.depthTest = depth;
                options.depthReadOnly = readOnly;
                if (texture) {
                    options.useTextureCoordinates = true;
                    std::memcpy(options.textureCoordinate, triangle.textureCoordinate, sizeof options.textureCoordinate);
                    options.colorMapPixels = map.data();
                    options.colorMapWidth = mapWidth;
                    options.colorMapHeight = mapHeight;
                }
                if (colors) {
                    options.useVertexColors = true;
                    std::memcpy(options.vertexColor, triangle.vertexColor, sizeof options.vertexColor);
                }
                Fill<Raster>(options);
            }
        }
        for (size_t k = 1; k < kernels.size(); ++k) {
            SCOPED_TRACE(KZMCpu_PathName(kernels[k]));
            EXPECT_EQ(results[k].pixels, results[0].pixels);
            // Bits, so that stored non-numbers compare.
            EXPECT_EQ(0, std::memcmp(results[k].depth.data(), results[0].depth.data(), results[0].depth.size() * 4));
        }
        EXPECT_GT(std::count(results[0].pixels.begin(), results[0].pixels.end(), 0), 0);
        EXPECT_GT(std::count_if(results[0].pixels.begin(), results[0].pixels.end(), [](unsigned char b) { return b; }),
                  0);
    }
}

TEST_F(Rasterizer, WideKernelsMatchTheBasicCode)
{
    {
        SCOPED_TRACE("three channels");
        ExpectWideKernelsMatchTheBasicCode<
            TVX_RasterizerTemplateC<TVX_Shader_RGBA_Replace, MapFilter_RGB_Linear_Clamp, MapFilter, float>>(3);
    }
    {
        SCOPED_TRACE("four channels");
        ExpectWideKernelsMatchTheBasicCode<
            TVX_RasterizerTemplateC<TVX_Shader_RGBA_Replace, MapFilter_Linear<4, false>, MapFilter, float>>(4);
    }
}

// ---------------------------------------------------------------- threads

// A busy lock in the way of the four-pixel kernel: the fill waits for the
// band of keys that holds it, holding no other lock meanwhile, and finishes
// once it is given back. (The fill reaches the busy band before the lock is
// given back nearly always; the outcome is the same either way.)
TEST_F(Rasterizer, BusyLockIsWaitedFor)
{
    Target target(64, 2, 4);
    SharedLocks locks;
    TVX_RasterizeOptions options = target.Options();
    options.lockTable = &locks.pointer;
    SetTriangle(options, {-1, -1, 0}, {200, -1, 0}, {-1, 200, 0});
    locks.table.Lock(43);
    std::atomic<bool> started{false};
    std::thread filler([&] {
        started = true;
        EXPECT_TRUE(Fill<FlatRasterizer>(options));
    });
    while (!started) std::this_thread::yield();
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();
    locks.table.Unlock(43);
    filler.join();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 64; ++x) EXPECT_EQ(target.At(x, y, 3), 255) << x << ", " << y;
    locks.ExpectAllFree();
}

// Adds 1 to a 16-bit count at the destination.
struct Count16Shader : TVX_ShaderBase {
    void BlendPixel(unsigned char* destination, const unsigned char*, const unsigned char*, unsigned char) const
    {
        std::uint16_t count;
        std::memcpy(&count, destination, 2);
        ++count;
        std::memcpy(destination, &count, 2);
    }
};

// With a shared lock table the read-modify-write of a pixel is never
// interleaved: sixteen pool threads counting into the same pixels lose nothing.
TEST_F(Rasterizer, LockTableSerialisesPixels)
{
    Target target(32, 32, 2);
    SharedLocks locks;
    TThreadCruncher pool(16);
    constexpr int kPasses = 512;  // 16 chunks of 32 passes
    pool.ProcessArray(kPasses, [&](const TThreadCruncher_ArrayInfo& info) {
        for (int pass = info.start; pass < info.end; ++pass) {
            TVX_RasterizeOptions options = target.Options();
            options.lockTable = &locks.pointer;
            SetTriangle(options, {-1, -1, 0}, {100, -1, 0}, {-1, 100, 0});
            Fill<TVX_RasterizerTemplateC<Count16Shader, MapFilter, MapFilter, float>>(options);
        }
    });
    for (size_t i = 0; i < target.pixels.size(); i += 2) {
        std::uint16_t count;
        std::memcpy(&count, &target.pixels[i], 2);
        ASSERT_EQ(count, kPasses) << "pixel " << i / 2;
    }
    locks.ExpectAllFree();
}

// Records, for every pixel it is handed, whether the pixel's lock (x + y)
// mod 1024 of the table in callerData was held at that moment.
struct LockCheckShader : TVX_ShaderBase {
    void BlendPixel(unsigned char* destination, const unsigned char*, const unsigned char*, unsigned char) const
    {
        const auto* table = static_cast<const TVX_PixelLockTable*>(callerData);
        destination[0] = table->IsHeld((pixelX + pixelY) % 1024) ? 1 : 2;
    }
};

// Each pixel is shaded under its own lock, keyed by (x + y) mod 1024 (the
// rows cross key 1023 and wrap to 0), whatever run of its span, or band of
// its strip of rows, the pixel falls in; every lock is given back when the
// call ends.
TEST_F(Rasterizer, EachPixelIsShadedUnderItsLock)
{
    for (bool general : {true, false}) {
        SCOPED_TRACE(general ? "general kernel" : "plain kernel, in bands of keys");
        Target target(1100, 20, 1);
        SharedLocks locks;
        TVX_RasterizeOptions options = target.Options();
        options.lockTable = &locks.pointer;
        options.callerData = &locks.table;
        options.useMask = general;  // the shader reads its pixel fields either way
        SetTriangle(options, {-1, -1, 0}, {2300, -1, 0}, {-1, 2300, 0});
        Fill<TVX_RasterizerTemplateC<LockCheckShader, MapFilter, MapFilter, float>>(options);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 1100; ++x) ASSERT_EQ(target.At(x, y), 1) << "pixel " << x << ", " << y;
        locks.ExpectAllFree();
    }
}

// A lock held elsewhere in a word the fill needs: the fill takes only the
// keys it needs, so it does not wait for that one, and gives back only those.
template <class Raster>
void ExpectLockHeldElsewhereIsLeftAlone()
{
    Target target(42, 1, 4);  // keys 0 .. 41
    SharedLocks locks;
    locks.table.Lock(43);  // in the word of keys 40 .. 43
    TVX_RasterizeOptions options = target.Options();
    options.lockTable = &locks.pointer;
    SetTriangle(options, {-1, -1, 0}, {200, -1, 0}, {-1, 200, 0});
    EXPECT_TRUE(Fill<Raster>(options));
    for (int x = 0; x < 42; ++x) EXPECT_NE(target.At(x, 0), 0) << x;
    for (int key = 0; key < 1024; ++key) EXPECT_EQ(locks.table.IsHeld(key), key == 43) << key;
    locks.table.Unlock(43);
    locks.ExpectAllFree();
}

TEST_F(Rasterizer, LockHeldElsewhereIsLeftAlone)
{
    {
        SCOPED_TRACE("four pixels at a time");
        ExpectLockHeldElsewhereIsLeftAlone<FlatRasterizer>();
    }
    {
        SCOPED_TRACE("one pixel at a time");
        ExpectLockHeldElsewhereIsLeftAlone<CountRasterizer>();
    }
}

struct Scene {
    std::vector<TVX_RasterTriangle> triangles;
    std::vector<unsigned char> map;
};

// Overlapping textured triangles, each at a depth of its own, so the nearest
// one decides every pixel whatever the order of drawing.
Scene OverlappingScene(int count)
{
    Scene scene;
    std::mt19937 random(5);
    scene.map.resize(32 * 32 * 3);
    for (unsigned char& byte : scene.map) byte = static_cast<unsigned char>(random());
    std::uniform_real_distribution<float> coordinate(-10.0f, 90.0f), unit(0.0f, 1.0f);
    for (int i = 0; i < count; ++i) {
        TVX_RasterTriangle t;
        const float z = (i + 1.0f) / (count + 1.0f);
        for (int k = 0; k < 3; ++k) {
            t.position[k][0] = coordinate(random);
            t.position[k][1] = coordinate(random);
            t.position[k][2] = z;
            t.textureCoordinate[k][0] = unit(random);
            t.textureCoordinate[k][1] = unit(random);
        }
        scene.triangles.push_back(t);
    }
    std::shuffle(scene.triangles.begin(), scene.triangles.end(), random);
    return scene;
}

// Runs the triangles on a worker pool of `slots` threads, one range per slot.
template <class Raster>
void FillWithPool(const TVX_RasterizeOptions& options, const std::vector<TVX_RasterTriangle>& triangles, int slots)
{
    TThreadCruncher pool(slots);
    pool.ProcessArray(static_cast<int>(triangles.size()), [&](const TThreadCruncher_ArrayInfo& info) {
        TVX_RasterizeTriangles<Raster>(options, triangles.data(), info.start, info.end);
    });
}

template <class Raster>
void ExpectThreadedFillIdenticalForOneAndSixteenThreads()
{
    const Scene scene = OverlappingScene(1024);  // 16 chunks of 64
    Target one(80, 80, 4), sixteen(80, 80, 4);
    SharedLocks locks;
    for (auto [target, threads] : {std::pair{&one, 1}, std::pair{&sixteen, 16}}) {
        TVX_RasterizeOptions options = target->Options();
        options.lockTable = &locks.pointer;
        options.depthTest = true;
        options.useTextureCoordinates = true;
        options.colorMapPixels = scene.map.data();
        options.colorMapWidth = options.colorMapHeight = 32;
        FillWithPool<Raster>(options, scene.triangles, threads);
    }
    EXPECT_EQ(one.pixels, sixteen.pixels);
    EXPECT_EQ(one.depth, sixteen.depth);
    EXPECT_GT(std::count_if(one.depth.begin(), one.depth.end(), [](float z) { return z > 0; }), 6000);
    locks.ExpectAllFree();
}

TEST_F(Rasterizer, ThreadedFillIsIdenticalForOneAndSixteenThreads)
{
    {
        SCOPED_TRACE("one pixel at a time (repeated map)");
        ExpectThreadedFillIdenticalForOneAndSixteenThreads<LinearRasterizer>();
    }
    {
        SCOPED_TRACE("four pixels at a time (clamped map)");
        ExpectThreadedFillIdenticalForOneAndSixteenThreads<
            TVX_RasterizerTemplateC<TVX_Shader_RGBA_Replace, MapFilter_RGB_Linear_Clamp, MapFilter, float>>();
    }
}

// Blending over the image: a mesh whose triangles share edges, so no pixel is
// blended twice and the order of the threads cannot show.
TEST_F(Rasterizer, ThreadedBlendingOfAMeshIsIdentical)
{
    std::vector<TVX_RasterTriangle> mesh;
    // 648 triangles (16 chunks of 40) on a jittered grid whose quads share
    // their corners.
    auto corner = [](int i, int j) {
        return std::array<float, 2>{2.3f + 4.1f * i + 0.37f * ((i * 7 + j * 3) % 5 - 2),
                                    1.7f + 4.2f * j + 0.29f * ((i * 5 + j * 11) % 7 - 3)};
    };
    for (int j = 0; j < 18; ++j)
        for (int i = 0; i < 18; ++i) {
            const std::array<float, 2> quad[4] = {corner(i, j), corner(i + 1, j), corner(i + 1, j + 1),
                                                  corner(i, j + 1)};
            const int halves[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (const int* corners : halves) {
                TVX_RasterTriangle t;
                for (int k = 0; k < 3; ++k) {
                    t.position[k][0] = quad[corners[k]][0];
                    t.position[k][1] = quad[corners[k]][1];
                    t.textureCoordinate[k][0] = quad[corners[k]][0] / 40;
                    t.textureCoordinate[k][1] = quad[corners[k]][1] / 40;
                }
                mesh.push_back(t);
            }
        }
    std::vector<unsigned char> map(16 * 16 * 3);
    for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<unsigned char>(i * 7);
    Target one(80, 80, 3), sixteen(80, 80, 3);
    std::fill(one.pixels.begin(), one.pixels.end(), 90);
    sixteen.pixels = one.pixels;
    SharedLocks locks;
    for (auto [target, threads] : {std::pair{&one, 1}, std::pair{&sixteen, 16}}) {
        TVX_RasterizeOptions options = target->Options();
        options.lockTable = &locks.pointer;
        options.useTextureCoordinates = true;
        options.useVertexColors = true;  // alpha 0.5 everywhere
        for (auto& color : options.vertexColor) color[3] = 0.5f;
        options.colorMapPixels = map.data();
        options.colorMapWidth = options.colorMapHeight = 16;
        std::vector<unsigned char> depth(80 * 80);
        options.depthPixels = depth.data();
        FillWithPool<PaintRasterizer>(options, mesh, threads);
    }
    EXPECT_EQ(one.pixels, sixteen.pixels);
    EXPECT_GT(std::count_if(one.pixels.begin(), one.pixels.end(), [](unsigned char b) { return b != 90; }), 10000);
}

}  // namespace rasterizer_template_c_test
