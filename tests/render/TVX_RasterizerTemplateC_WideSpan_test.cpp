// The wide walk of the general span loop (the touch-up paint frame's
// stages: byte coverage with owner keys, the stroke overlay through the
// zero-outside nearest filter, a brush image through a bilinear filter or
// none, the alpha mask) against the basic code, byte for byte, on every
// processor path this machine runs: the pre-pass under the pixel locks, and
// without locks the whole of a chunk's pixels, for the plain blend that the
// walk does itself and for a blend it hands the pixels to one by one.
#include "render/raster/TVX_RasterizerTemplateC_Impl.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/KZMCpuDispatch.h"
#include "core/KZMMath.h"

namespace rasterizer_template_c_wide_span_test {

// The touch-up blend: from the pixel's backup (three bytes a texel at its
// index) toward the colour by the alpha, as the paint frame's Replace does.
// Marked as that blend, so the wide walk does it itself where it may.
struct BackupShader : TVX_ShaderBase {
    static constexpr bool kReadsPixelFields = false;
    static constexpr bool kReadsPixelIndex = true;
    static constexpr bool kMovesBackupTowardColour = true;

    void BlendPixel(unsigned char* destination, const unsigned char*, const unsigned char* color,
                    unsigned char alpha) const
    {
        const unsigned char* backup = sourcePixels + static_cast<std::ptrdiff_t>(pixelIndex) * 3;
        for (int j = 0; j < 3; ++j)
            destination[j] = static_cast<unsigned char>(backup[j] + KZMDivideBy255(alpha * (color[j] - backup[j])));
    }
};

// A blend the wide walk does not know, which reads every byte it is handed
// (the colour, the opacity after it, the alpha, the backup) and pulls the
// mask toward a target of each pixel's own.
struct MixingShader : TVX_ShaderBase {
    static constexpr bool kReadsPixelFields = false;
    static constexpr bool kReadsPixelIndex = true;

    void BlendPixel(unsigned char* destination, const unsigned char*, const unsigned char* color,
                    unsigned char alpha) const
    {
        const unsigned char* backup = sourcePixels + static_cast<std::ptrdiff_t>(pixelIndex) * 3;
        destination[0] = static_cast<unsigned char>(backup[2] ^ color[0]);
        destination[1] = static_cast<unsigned char>(alpha + color[1]);
        destination[2] = static_cast<unsigned char>(color[3] + backup[0] + color[2]);
    }
    unsigned char CoverageTargetAt(const unsigned char* color) const { return color[1]; }
};

template <class Filter, class Shader = BackupShader>
using Frame = TVX_RasterizerTemplateC<Shader, Filter, MapFilter_Alpha_Closest_Clamp_ZeroOutOfRange, unsigned char>;

constexpr int kWidth = 150, kHeight = 56;
constexpr int kOverlayWidth = 120, kOverlayHeight = 50;

// A layer with its backup (three bytes a texel whatever the layer's own),
// mask, mask backup, coverage and owners, as the paint application hands
// them over.
struct Layer {
    std::vector<unsigned char> pixels, backup, mask, maskBackup, coverage;
    std::vector<std::uint32_t> owners;

    explicit Layer(int bytesPerPixel = 3)
        : pixels(size_t(kWidth) * kHeight * bytesPerPixel), backup(size_t(kWidth) * kHeight * 3),
          mask(size_t(kWidth) * kHeight), maskBackup(mask.size()), coverage(mask.size(), 0), owners(mask.size(), 0)
    {
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 37 + 11);
        for (size_t i = 0; i < backup.size(); ++i) backup[i] = static_cast<unsigned char>(i * 53 + 17);
        for (size_t i = 0; i < mask.size(); ++i) mask[i] = maskBackup[i] = static_cast<unsigned char>(i * 91 + 3);
    }
};

// What varies: the brush image's filter (none, four channels repeating,
// three clamped), the triangles' size and place, how far the brush-image and
// overlay coordinates leave their maps (wrapped, clamped, zero outside), the
// corners' alphas and whether the layer has a mask.
enum class Brush { None, RGBARepeat, RGBClamp };
struct Case {
    const char* name;
    Brush brush;
    float size;        // the triangles' extent in texels
    float x, y;        // where the first one starts (fractions: unaligned row starts)
    float uvLow, uvHigh;  // brush-image coordinates across the triangle
    float overlayScale;   // overlay pixels per texel (larger: leaves the overlay)
    float alphas[3];
    bool mask;
};

// How the frame is set up around the case: under the lock table (the
// pre-pass only), a layer of four bytes a texel (the plain blend then goes
// pixel by pixel), the alpha without the opacity and mask adjustment, the
// mask locked, the coverage read only, UV islands that the margin may not
// enter; the corners at depths of their own (a paint stroke's lie at 1)
// and of one colour (as a brush colour).
struct Setup {
    const char* name;
    bool locks;
    int bytesPerPixel;
    bool plainAlpha, lockMask, depthReadOnly, islands;
    bool slopedDepth, flatColour;
};

// Rows [first, last] that one pass of calls may touch.
struct Band {
    int first, last;
};

// Paints a fan of overlapping triangles of the case into a fresh layer, one
// pass over every triangle for each band of rows (by default one band, the
// whole layer). With `slivers`, two triangles without area follow, walked
// along their edges: one in rows, one in columns.
template <class Filter, class Shader>
Layer Paint(const Case& c, const Setup& setup, const std::vector<Band>& bands = {{0, 0x7FFFFFFF}},
            bool slivers = false)
{
    Layer layer(setup.bytesPerPixel);
    TVX_PixelLockTable table;
    TVX_PixelLockTable* const tablePointer = &table;
    // Islands: diagonal stripes 255 (on an island) and other values, so the
    // margin meets them on every side of the triangles.
    std::vector<unsigned char> islands(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            islands[size_t(y) * kWidth + x] = (x + 2 * y) % 11 < 5 ? 255 : static_cast<unsigned char>(x * 7 + y);
    std::vector<unsigned char> overlay(size_t(kOverlayWidth) * kOverlayHeight);
    for (size_t i = 0; i < overlay.size(); ++i) {
        const int x = static_cast<int>(i % kOverlayWidth);
        // Full, empty and graded stretches: alpha edges in every row.
        overlay[i] = x % 40 < 10 ? 255 : x % 40 < 17 ? 0 : static_cast<unsigned char>(i * 13 + 7);
    }
    const int brushChannels = c.brush == Brush::RGBClamp ? 3 : 4;
    std::vector<unsigned char> brush(size_t(13) * 11 * brushChannels);
    for (size_t i = 0; i < brush.size(); ++i) brush[i] = static_cast<unsigned char>(i * 29 + 5);

    TVX_RasterizeOptions o;
    o.targetWidth = o.targetStride = kWidth;
    o.targetHeight = kHeight;
    o.targetBytesPerPixel = setup.bytesPerPixel;
    o.targetPixels = layer.pixels.data();
    o.sourcePixels = layer.backup.data();
    o.coveragePixels = c.mask ? layer.mask.data() : nullptr;
    o.maskPixels = c.mask ? layer.maskBackup.data() : nullptr;
    if (c.brush != Brush::None) {
        o.colorMapPixels = brush.data();
        o.colorMapWidth = 13;
        o.colorMapHeight = 11;
    }
    o.alphaMapPixels = overlay.data();
    o.alphaMapWidth = kOverlayWidth;
    o.alphaMapHeight = kOverlayHeight;
    o.dilate = true;
    o.depthPixels = layer.coverage.data();
    o.depthOwnerPixels = layer.owners.data();
    o.lockTable = setup.locks ? &tablePointer : nullptr;
    o.plainAlpha = setup.plainAlpha;
    o.noCoverageAccumulation = setup.lockMask;
    o.depthReadOnly = setup.depthReadOnly;
    o.protectedPixels = setup.islands ? islands.data() : nullptr;

    // Triangles of many shapes: their rows hold inside runs of every length
    // from 0 to the size, so also the lane widths and the chunk and one
    // either side of them.
    const float s = c.size;
    std::vector<std::array<float, 6>> shapes = {{0, 0, s, 0.3f, 0.2f, 0.5f * s},
                                                {0, 0.4f, s, 0, s * 0.6f, s * 0.7f},
                                                {s, 0, 0, s * 0.3f, s * 0.9f, s * 0.6f},
                                                {0.3f, 0.1f, 1.1f * s, 0.9f, 0.5f, 2.0f}};
    if (slivers) {
        shapes.push_back({0.5f, 0.25f * s, 0.5f * s, 0.25f * s, s, 0.25f * s});  // a row
        shapes.push_back({0.75f * s, 0.1f, 0.75f * s, 0.5f * s, 0.75f * s, s});  // a column
    }
    for (const Band& band : bands) {
        o.firstRow = band.first;
        o.lastRow = band.last;
        std::uint32_t key = 1;
        for (int repeat = 0; repeat < 2; ++repeat)
            for (const auto& shape : shapes) {
                Frame<Filter, Shader> frame(o);
                frame.depthTest = true;
                frame.depthBytes = true;
                frame.useVertexColors = true;
                frame.mapGivesColor = true;
                frame.useTextureCoordinates = true;
                frame.protectDilation = true;
                frame.useMask = true;
                frame.depthOwnerKey = repeat == 0 ? key * 2 : key;  // the second round ties and loses, or wins
                ++key;
                const float dx = c.x + static_cast<float>(repeat) * 1.5f, dy = c.y + static_cast<float>(repeat) * 0.75f;
                for (int k = 0; k < 3; ++k) {
                    const float px = dx + shape[2 * k], py = dy + shape[2 * k + 1];
                    frame.vertexPosition[k][0] = px;
                    frame.vertexPosition[k][1] = py;
                    frame.vertexPosition[k][2] = setup.slopedDepth ? 0.2f + 0.35f * static_cast<float>(k) : 1.0f;
                    const float t = k == 0 ? 0.0f : (k == 1 ? 1.0f : 0.5f);
                    frame.textureCoordinate[k][0] = c.uvLow + (c.uvHigh - c.uvLow) * t;
                    frame.textureCoordinate[k][1] = c.uvHigh - (c.uvHigh - c.uvLow) * t * 0.8f;
                    frame.alphaCoordinate[k][0] = px * c.overlayScale - 7.0f;
                    frame.alphaCoordinate[k][1] = py * c.overlayScale - 3.0f;
                    frame.alphaCoordinate[k][2] = 0.5f;
                    const float colour[4] = {0.9f, setup.flatColour ? 0.3f : 0.25f * static_cast<float>(k), 0.6f, c.alphas[k]};
                    std::memcpy(frame.vertexColor[k], colour, sizeof colour);
                }
                frame.Rasterize();
            }
    }
    return layer;
}

template <class Filter, class Shader>
void ExpectEveryPathMatchesTheBasicCode(const Case& c, const Setup& setup)
{
    Layer basic;
    {
        KZMCpuScopedPath use(KZMCpuPath::kBasic);
        ASSERT_TRUE(use.Ok());
        basic = Paint<Filter, Shader>(c, setup);
    }
    // The case painted something, and left something alone.
    const Layer untouched(setup.bytesPerPixel);
    ASSERT_NE(basic.pixels, untouched.pixels);
    for (KZMCpuPath path : KZMCpu_RunnablePaths()) {
        if (path == KZMCpuPath::kBasic) continue;
        SCOPED_TRACE(KZMCpu_PathName(path));
        KZMCpuScopedPath use(path);
        ASSERT_TRUE(use.Ok());
        const Layer wide = Paint<Filter, Shader>(c, setup);
        EXPECT_EQ(wide.pixels, basic.pixels);
        EXPECT_EQ(wide.mask, basic.mask);
        EXPECT_EQ(wide.coverage, basic.coverage);
        EXPECT_EQ(wide.owners, basic.owners);
    }
}

template <class Shader>
void ExpectEveryCaseMatchesTheBasicCode()
{
    CreateDivideBy255Table();
    KZMMath_InitializeLookupTables();
    // Fault caught: a lane whose arithmetic differs from the one-pixel code
    // (weights, coverage byte, overlay or brush-image sample, alpha, the
    // coverage test and its owner keys, the opacity and mask adjustment, the
    // blend, the mask pull), a run whose first, last or chunk-crossing
    // pixels take the wrong lane, or a write of a pixel that failed the
    // coverage test.
    const Case cases[] = {
        {"no brush image, small", Brush::None, 9.0f, 4.0f, 3.0f, 0.1f, 0.9f, 0.4f, {1.0f, 1.0f, 1.0f}, true},
        {"no brush image, long rows", Brush::None, 70.0f, 2.37f, 1.5f, 0.1f, 0.9f, 0.45f, {0.8f, 0.3f, 1.0f}, true},
        {"no brush image, no mask", Brush::None, 40.0f, 5.9f, 2.2f, 0.1f, 0.9f, 0.7f, {0.0f, 1.0f, 0.5f}, false},
        {"corners without coverage", Brush::None, 40.0f, 5.9f, 2.2f, 0.1f, 0.9f, 0.7f, {0.0f, -0.0f, 0.0f}, true},
        {"brush image, corners without coverage", Brush::RGBARepeat, 30.0f, 3.5f, 2.0f, -1.7f, 2.3f, 0.5f, {0.0f, 0.0f, 0.0f}, false},
        {"tiny triangles", Brush::None, 0.6f, 10.3f, 20.7f, 0.1f, 0.9f, 0.4f, {1.0f, 1.0f, 1.0f}, true},
        {"overlay left on every side", Brush::None, 52.0f, 1.0f, 0.5f, 0.0f, 1.0f, 2.7f, {1.0f, 0.6f, 0.9f}, true},
        {"past the layer's right and bottom edges", Brush::None, 160.0f, 0.0f, 0.0f, 0.1f, 0.9f, 0.3f, {1.0f, 0.9f, 1.0f}, true},
        {"brush image wrapped", Brush::RGBARepeat, 65.0f, 3.5f, 2.0f, -1.7f, 2.3f, 0.5f, {1.0f, 0.7f, 0.2f}, true},
        {"brush image inside", Brush::RGBARepeat, 17.0f, 7.13f, 4.0f, 0.2f, 0.8f, 0.6f, {0.5f, 0.5f, 0.5f}, true},
        {"brush image far out", Brush::RGBARepeat, 33.0f, 0.0f, 0.0f, -40.5f, 37.25f, 0.8f, {1.0f, 1.0f, 0.0f}, false},
        {"brush image clamped", Brush::RGBClamp, 64.0f, 1.25f, 3.0f, -1.7f, 2.3f, 0.5f, {1.0f, 0.9f, 0.8f}, true},
        {"brush image clamped, short rows", Brush::RGBClamp, 16.0f, 0.5f, 30.0f, -0.2f, 1.2f, 0.4f, {0.3f, 1.0f, 0.7f}, true},
    };
    const Setup setups[] = {
        {"the frame's stages", false, 3, false, false, false, false, false, false},
        {"under the lock table", true, 3, false, false, false, false, false, false},
        {"four bytes a texel", false, 4, false, false, false, false, false, false},
        {"plain alpha", false, 3, true, false, false, false, false, false},
        {"mask locked", false, 3, false, true, false, false, false, false},
        {"coverage read only", false, 3, false, false, true, false, false, false},
        {"UV islands", false, 3, false, false, false, true, false, false},
        {"UV islands under the lock table", true, 3, false, false, false, true, false, false},
        {"corners at depths of their own", false, 3, false, false, false, false, true, false},
        {"corners of one colour", false, 3, false, false, false, false, false, true},
        {"one colour under the lock table", true, 3, false, false, false, false, false, true},
    };
    for (const Setup& setup : setups)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << setup.name << ", " << c.name);
            switch (c.brush) {
            case Brush::None:
            case Brush::RGBARepeat: ExpectEveryPathMatchesTheBasicCode<MapFilter_RGBA_Linear_Repeat, Shader>(c, setup); break;
            case Brush::RGBClamp: ExpectEveryPathMatchesTheBasicCode<MapFilter_RGB_Linear_Clamp, Shader>(c, setup); break;
            }
        }
}

// A layer painted in bands of rows, each band a pass over every triangle
// with the calls limited to its rows (as the paint threads share a layer
// out), holds the bytes of one pass over the whole layer: on every
// processor path, in rows and, for triangles without area, in columns.
// Fault caught: a row painted twice or not at all at a band's edge, a
// span whose weights depend on the rows walked before it, a column's pixel
// beyond its band written.
void ExpectBandsToPaintTheBytesOfOnePass()
{
    CreateDivideBy255Table();
    KZMMath_InitializeLookupTables();
    const Case cases[] = {
        {"no brush image, long rows", Brush::None, 70.0f, 2.37f, 1.5f, 0.1f, 0.9f, 0.45f, {0.8f, 0.3f, 1.0f}, true},
        {"brush image wrapped", Brush::RGBARepeat, 45.0f, 3.5f, 2.0f, -1.7f, 2.3f, 0.5f, {1.0f, 0.7f, 0.2f}, false},
        {"tiny triangles", Brush::None, 2.6f, 10.3f, 20.7f, 0.1f, 0.9f, 0.4f, {1.0f, 1.0f, 1.0f}, true},
    };
    const Setup setups[] = {
        {"the frame's stages", false, 3, false, false, false, false, false, false},
        {"four bytes a texel", false, 4, false, false, false, false, false, false},
        {"UV islands", false, 3, false, false, false, true, false, false},
        {"corners at depths of their own", false, 3, false, false, false, false, true, true},
    };
    const std::vector<Band> bands = {{0, 6}, {7, 7}, {8, 20}, {21, 38}, {39, kHeight - 1}};
    for (KZMCpuPath path : KZMCpu_RunnablePaths())
        for (const Setup& setup : setups)
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << KZMCpu_PathName(path) << ", " << setup.name << ", " << c.name);
                KZMCpuScopedPath use(path);
                ASSERT_TRUE(use.Ok());
                const Layer whole = Paint<MapFilter_RGBA_Linear_Repeat, BackupShader>(c, setup, {{0, 0x7FFFFFFF}}, true);
                const Layer banded = Paint<MapFilter_RGBA_Linear_Repeat, BackupShader>(c, setup, bands, true);
                ASSERT_NE(whole.pixels, Layer(setup.bytesPerPixel).pixels);
                EXPECT_EQ(banded.pixels, whole.pixels);
                EXPECT_EQ(banded.mask, whole.mask);
                EXPECT_EQ(banded.coverage, whole.coverage);
                EXPECT_EQ(banded.owners, whole.owners);
                // A band alone leaves every other row as it was.
                const Layer one = Paint<MapFilter_RGBA_Linear_Repeat, BackupShader>(c, setup, {{8, 20}}, true);
                const Layer fresh(setup.bytesPerPixel);
                const size_t row = size_t(kWidth) * setup.bytesPerPixel;
                for (int y = 0; y < kHeight; ++y) {
                    const auto from = [&](const Layer& l) {
                        return std::vector<unsigned char>(l.pixels.begin() + y * row, l.pixels.begin() + (y + 1) * row);
                    };
                    EXPECT_EQ(from(one), y >= 8 && y <= 20 ? from(whole) : from(fresh)) << "row " << y;
                }
            }
}

#if TVX_WIDE_KERNELS
// The short reads and writes at the end of a span's last eight pixels, for
// every length, at the very end of a buffer (so a read or write past the
// length would leave it under the address sanitizer). Fault caught: a byte
// taken from the wrong place or left out, a byte beyond the length read
// into the word or written.
TEST(RasterizerWideSpan, ShortByteRunsAreReadAndWrittenExactly)
{
    using namespace TVX_RasterDetail;
    for (int count = 0; count <= 8; ++count) {
        SCOPED_TRACE(testing::Message() << count << " bytes");
        std::vector<unsigned char> bytes(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(0xA1 + 0x11 * i);
        std::uint64_t expected = 0;
        for (int i = 0; i < count; ++i) expected |= static_cast<std::uint64_t>(bytes[static_cast<size_t>(i)]) << (8 * i);
        EXPECT_EQ(ReadBytes8(bytes.data(), count), expected);

        // Written into a buffer of exactly `count` bytes inside a larger
        // one, whose bytes either side stay as they were.
        std::vector<unsigned char> out(static_cast<size_t>(count) + 16, 0x5C);
        WriteBytes8(out.data() + 8, 0x0807060504030201ull, count);
        for (int i = 0; i < static_cast<int>(out.size()); ++i) {
            const int at = i - 8;
            EXPECT_EQ(out[static_cast<size_t>(i)], at >= 0 && at < count ? at + 1 : 0x5C) << "byte " << i;
        }
        std::vector<unsigned char> exact(static_cast<size_t>(count));
        WriteBytes8(exact.data(), expected, count);
        EXPECT_EQ(exact, bytes);
    }
}
#endif

TEST(RasterizerWideSpan, BandsOfRowsPaintTheBytesOfOnePass) { ExpectBandsToPaintTheBytesOfOnePass(); }

TEST(RasterizerWideSpan, EveryPathPaintsTheBytesOfTheBasicCode)
{
    ExpectEveryCaseMatchesTheBasicCode<BackupShader>();
}

TEST(RasterizerWideSpan, EveryPathHandsAnUnknownBlendTheBytesOfTheBasicCode)
{
    ExpectEveryCaseMatchesTheBasicCode<MixingShader>();
}

}  // namespace rasterizer_template_c_wide_span_test
