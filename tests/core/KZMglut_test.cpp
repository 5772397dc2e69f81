// The OpenGL layer without a context (this program never makes one): every
// call fails cleanly or does nothing, and the parts that need no OpenGL
// (widened rows, tiling, pixel-store arithmetic) give exact results.
#include "core/gl/KZMglut.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "core/gl/TKZMGrabTexture.h"
#include "core/gl/TVX_glDisplayList.h"
#include "support/ScriptedOS.h"
#include "core/KZMCoreHooks.h"

namespace {

// OpenGL's own enumerant values, written out because these tests include no OpenGL header
// directly.
constexpr unsigned kRGB = 0x1907;          // GL_RGB
constexpr unsigned kRGBA = 0x1908;         // GL_RGBA
constexpr unsigned kLuminance = 0x1909;    // GL_LUMINANCE
constexpr unsigned kUnsignedByte = 0x1401; // GL_UNSIGNED_BYTE
constexpr unsigned kFloat = 0x1406;        // GL_FLOAT
constexpr unsigned kTexture2D = 0x0DE1;    // GL_TEXTURE_2D

TEST(GLWithoutContext, EveryCallFailsCleanly)
{
    ScriptedOS scripted;
    // The rest of the test holds only with no context current, so it stops here if one is.
    ASSERT_FALSE(KZMGL_HasCurrentContext());
    // 768 bytes, enough for a 64 x 4 RGB image. The fill value 7 makes a write by one of the read
    // calls below show up.
    std::vector<unsigned char> pixels(64 * 4 * 3, 7);

    EXPECT_FALSE(KZMglDrawPixels(64, 4, kRGB, kUnsignedByte, pixels.data()));
    EXPECT_FALSE(KZMglDrawPixels(64, 4, kLuminance, kUnsignedByte, pixels.data()));
    // This call answers with a status code instead of a bool, so the missing context has its own
    // value to compare against.
    EXPECT_EQ(KZMglDrawPixels2(3, 4, kRGB, kUnsignedByte, pixels.data()), KZMGL_NO_CONTEXT);
    EXPECT_FALSE(KZMglReadPixels(0, 0, 64, 4, kRGB, kUnsignedByte, pixels.data()));
    EXPECT_FALSE(KZMglReadPixels2(0, 0, 64, 4, kRGB, kUnsignedByte, pixels.data()));
    EXPECT_FALSE(KZMglGetTexImage(kTexture2D, 0, kRGB, kUnsignedByte, pixels.data()));
    // The two pixel reads and the texture read were all handed this buffer, and a failed read must
    // leave the caller's memory as it was.
    EXPECT_EQ(pixels, std::vector<unsigned char>(64 * 4 * 3, 7));
    EXPECT_TRUE(scripted.boxes.empty());  // nothing was drawn, so no format warning either

    unsigned names[2] = {0, 0};
    KZMglGenTextures(2, names);
    // OpenGL never hands out 0 as a generated texture name, so 0 here means no texture was made.
    EXPECT_EQ(names[0], 0u);
    EXPECT_EQ(names[1], 0u);
    // From here on the calls return nothing to check: the test passes if they come back without a
    // context. The store in the braces also runs its destructor here.
    KZMglDeleteTextures(2, names);
    KZMglBindTexture(kTexture2D, 5);
    KZMglResetState();
    KZMglRasterPos2f_For_DrawPixels(3, 4);
    KZMglRasterPos2i_For_DrawPixels(3, 4);
    { KZMglPixelStore store(KZMglPixelStore::Unpack, 3, 3); }
}

TEST(GLWithoutContext, DisplayListsAreNeverMade)
{
    TVX_glDisplayList list;
    EXPECT_FALSE(list.BeginCompile());
    // Ending a compile that never began must be harmless, so a caller need not remember whether
    // BeginCompile succeeded.
    list.EndCompile();
    EXPECT_EQ(list.listName, 0u);
    EXPECT_FALSE(list.IsValid());
    EXPECT_FALSE(list.CallList());
    list.Invalidate();
}

TEST(GLWithoutContext, InvalidateAllBumpsTheCounter)
{
    // The counter is global and other code may already have moved it, so the test compares with
    // the value read here instead of a fixed number.
    const uint32_t before = TVX_glDisplayList_RollingValidCounter.load();
    TVX_glDisplayList::InvalidateAll();
    EXPECT_EQ(TVX_glDisplayList_RollingValidCounter.load(), before + 1);
    TVX_glDisplayList list;
    // A new list takes the counter's current value as its stamp, so one built after InvalidateAll
    // starts with the raised number.
    EXPECT_EQ(list.validStamp, before + 1);
}

TEST(GLWithoutContext, GrabsStayInvalid)
{
    // The source is global state. It is installed so that a window height is available, and
    // removed again at the end of the test, because a later test expects a height of 0 when no
    // source is set.
    KZMgl_AssignWindowHeightSource([] { return 480; });
    TKZMGrabTexture grab;
    EXPECT_EQ(grab.mode, 2);
    EXPECT_FALSE(grab.Get(0, 0, 64, 64));
    EXPECT_FALSE(grab.IsValid());
    // A full 64 x 64 RGB image, so the refusals below do not come from missing pixel data.
    const std::vector<unsigned char> rgb(64 * 64 * 3, 1);
    EXPECT_FALSE(grab.AssignPixels(64, 64, rgb.data()));
    EXPECT_FALSE(grab.SetFromExternalData(0, 0, 64, 64, rgb.data()));
    EXPECT_FALSE(grab.IsValid());
    // A failed assignment must leave no tiles behind. Draw and Clean then have to cope with an
    // empty grab.
    EXPECT_TRUE(grab.tiles.IsEmpty());
    grab.Draw();
    grab.Clean();
    KZMgl_AssignWindowHeightSource(nullptr);
}

TEST(GLUtilities, WindowHeightComesFromTheInstalledSource)
{
    EXPECT_EQ(KZMgl_GetWindowHeight(), 0);
    KZMgl_AssignWindowHeightSource([] { return 240; });
    EXPECT_EQ(KZMgl_GetWindowHeight(), 240);
    // A negative height from the source is reported as 0, the same as having no source.
    KZMgl_AssignWindowHeightSource([] { return -3; });
    EXPECT_EQ(KZMgl_GetWindowHeight(), 0);
    KZMgl_AssignWindowHeightSource(nullptr);
    EXPECT_EQ(KZMgl_GetWindowHeight(), 0);
}

TEST(GLUtilities, WidenedRowsAreZeroPadded)
{
    // 3 x 2 RGB: each row becomes 8 pixels, the image at the start of each.
    const unsigned char src[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    // The function sets this to either the source itself or the shared scratch buffer. The caller
    // does not own it, and a later widening can overwrite what it points to.
    const unsigned char* out = nullptr;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(GetPixelsWithWidthRoundedUpToMultipleOf8(src, 3, 2, 3, out, width, height));
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 2);
    ASSERT_NE(out, src);
    std::vector<unsigned char> expected(8 * 2 * 3, 0);
    // Source rows are 9 bytes without gaps, widened rows 8 * 3 = 24 bytes. The second row
    // therefore starts at byte 24, and the last 15 bytes of each row stay zero.
    memcpy(&expected[0], src, 9);
    memcpy(&expected[24], src + 9, 9);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 48), expected);

    // A width that already is a multiple of 8 comes back as it is.
    const std::vector<unsigned char> wide(16 * 3, 9);
    ASSERT_TRUE(GetPixelsWithWidthRoundedUpToMultipleOf8(wide.data(), 16, 1, 3, out, width, height));
    // The same pointer means nothing was copied, so the result lives only as long as the caller's
    // pixels.
    EXPECT_EQ(out, wide.data());
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 1);

    // 8 is not below 8: width 8 stays, width 9 becomes 16.
    const std::vector<unsigned char> grey(9, 200);
    ASSERT_TRUE(GetPixelsWithWidthRoundedUpToMultipleOf8(grey.data(), 9, 1, 1, out, width, height));
    EXPECT_EQ(width, 16);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 16),
              (std::vector<unsigned char>{200, 200, 200, 200, 200, 200, 200, 200, 200, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(GLUtilities, WideningRefusesBadSizes)
{
    const unsigned char src[16] = {};
    // The outputs start non-null and non-zero, so a refusal has to clear them itself to pass the
    // checks below.
    const unsigned char* out = src;
    int width = 5;
    int height = 5;
    const struct {
        const unsigned char* pixels;
        int width, height, bytesPerPixel;
    } cases[] = {
        {nullptr, 3, 1, 3}, {src, 0, 1, 3}, {src, 3, 0, 3}, {src, -3, 1, 3}, {src, 3, 1, 0}, {src, 3, 1, 5},
        // a width that cannot be widened without overflowing
        {src, INT_MAX, 1, 3}, {src, INT_MAX - 5, 1, 3},
    };
    // INT_MAX - 5 is 2147483642, and the next multiple of 8 is 2147483648, one more than an int
    // holds. Since src has only 16 bytes, such a size must be refused before any pixel is read.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.bytesPerPixel);
        EXPECT_FALSE(GetPixelsWithWidthRoundedUpToMultipleOf8(c.pixels, c.width, c.height, c.bytesPerPixel, out,
                                                              width, height));
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
    }
}

TEST(GLUtilities, ScratchBufferOnlyGrowsUntilCleaned)
{
    // Earlier tests may have left a scratch buffer behind, so the size is brought to a known 0
    // first.
    KZMglut_Ext_Clean();
    EXPECT_EQ(KZMglut_GetScratchSize(), 0);
    std::vector<unsigned char> big(100 * 10 * 4, 1);
    const unsigned char* out = nullptr;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(GetPixelsWithWidthRoundedUpToMultipleOf8(big.data(), 100, 10, 4, out, width, height));
    // The width 100 rounds up to 104, so the buffer takes 104 * 10 * 4 = 4160 bytes.
    EXPECT_EQ(KZMglut_GetScratchSize(), 104 * 10 * 4);
    const unsigned char* first = out;
    // This image needs only 8 bytes, so it goes into the existing buffer: same address, same size.
    ASSERT_TRUE(GetPixelsWithWidthRoundedUpToMultipleOf8(big.data(), 3, 1, 1, out, width, height));
    EXPECT_EQ(out, first);
    EXPECT_EQ(KZMglut_GetScratchSize(), 104 * 10 * 4);
    KZMglut_Ext_Clean();
    EXPECT_EQ(KZMglut_GetScratchSize(), 0);
}

TEST(GLUtilities, DepthBecomesAlphaOfWidenedRows)
{
    const unsigned char src[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Alpha becomes a mask, not a scaled depth: 0 gives 0, 0.5 gives 255, and 1e-31 is small
    // enough to count as 0.
    const float depth[] = {0.0f, 0.5f, 1e-31f};
    const unsigned char* out = nullptr;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(GetPixelsWithWidthRoundedUpToMultipleOf8_DepthAsAlphaBuffer(src, 3, 1, 4, out, width, height, depth));
    EXPECT_EQ(width, 8);
    std::vector<unsigned char> expected(32, 0);
    // The source alphas 4, 8 and 12 are replaced by the mask, while the colour bytes stay as they
    // were.
    const unsigned char pixels[] = {1, 2, 3, 0, 5, 6, 7, 255, 9, 10, 11, 0};
    memcpy(expected.data(), pixels, 12);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 32), expected);

    // Only 4 bytes per pixel; a width of 8 is passed through untouched.
    EXPECT_FALSE(GetPixelsWithWidthRoundedUpToMultipleOf8_DepthAsAlphaBuffer(src, 3, 1, 3, out, width, height, depth));
    const std::vector<unsigned char> eight(32, 4);
    const std::vector<float> eightDepth(8, 1.0f);
    ASSERT_TRUE(GetPixelsWithWidthRoundedUpToMultipleOf8_DepthAsAlphaBuffer(eight.data(), 8, 1, 4, out, width, height,
                                                                            eightDepth.data()));
    EXPECT_EQ(out, eight.data());
    // The depths of 1.0 would have turned each alpha into 255. At a width that needs no widening
    // the depth is not applied, and the alphas keep their 4.
    EXPECT_EQ(eight, std::vector<unsigned char>(32, 4));
    KZMglut_Ext_Clean();
}

TEST(GLUtilities, PixelStoreAlignmentFollowsTheRowBytes)
{
    // The expected value is the largest of 1, 2, 4 and 8 that divides the row's bytes: 2 * 3 = 6
    // gives 2, 5 * 4 = 20 gives 4, 8 * 3 = 24 gives 8. Empty or negative sizes fall back to 1.
    const struct {
        int width, bytesPerPixel, alignment;
    } cases[] = {
        {1, 3, 1}, {2, 3, 2}, {4, 3, 4}, {8, 3, 8}, {65, 3, 1}, {101, 3, 1}, {5, 4, 4},
        {2, 4, 8}, {3, 2, 2}, {7, 1, 1}, {0, 3, 1}, {3, 0, 1}, {-4, 4, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.bytesPerPixel);
        EXPECT_EQ(KZMglPixelStore::AlignmentFor(c.width, c.bytesPerPixel), c.alignment);
    }
}

TEST(GLUtilities, BytesPerPixelOfFormatAndType)
{
    EXPECT_EQ(KZMgl_BytesPerPixel(kRGB, kUnsignedByte), 3);
    EXPECT_EQ(KZMgl_BytesPerPixel(kRGBA, kUnsignedByte), 4);
    EXPECT_EQ(KZMgl_BytesPerPixel(kLuminance, kUnsignedByte), 1);
    // Three components of four bytes each. An unknown format or type gives 0 instead.
    EXPECT_EQ(KZMgl_BytesPerPixel(kRGB, kFloat), 12);
    EXPECT_EQ(KZMgl_BytesPerPixel(0x1234, kUnsignedByte), 0);
    EXPECT_EQ(KZMgl_BytesPerPixel(kRGB, 0x1234), 0);
}

TEST(GLUtilities, LargestPowerOfTwoNotAbove)
{
    // Zero and negative input give 0. For INT_MAX the answer is 1 << 30, the largest power of two
    // an int can hold.
    const int cases[][2] = {{-5, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 4}, {31, 16}, {640, 512}, {1024, 1024},
                            {INT_MAX, 1 << 30}};
    for (const auto& c : cases) EXPECT_EQ(KZMLargestPowerOfTwoNotAbove(c[0]), c[1]) << c[0];
}

struct Tile {
    int x, y, width, height;
    bool operator==(const Tile&) const = default;
};

// Runs the subdivision from the origin and copies each node into a comparable Tile, keeping the
// list's order. The list holds plain pointers, so the nodes are deleted here.
std::vector<Tile> Tiles(int width, int height, int maxWidth, int maxHeight)
{
    KZMList<TKZM_SubDiv_Rect_To_Power_Of_2_Node*> list;
    SubdivideRectToPowerOfTwo(list, 0, 0, width, height, maxWidth, maxHeight);
    std::vector<Tile> tiles;
    for (TKZM_SubDiv_Rect_To_Power_Of_2_Node* node : list.items) {
        EXPECT_EQ(node->texture, 0u);
        tiles.push_back({node->x, node->y, node->width, node->height});
        delete node;
    }
    return tiles;
}

TEST(GrabTiling, KnownTilings)
{
    // 640 splits into 512 + 128 and 480 into 256 + 128 + 64 + 32. The largest tile comes first,
    // then the strip to its right, the strip below it, and last the corner between them.
    EXPECT_EQ(Tiles(640, 480, 0, 0), (std::vector<Tile>{{0, 0, 512, 256},
                                                         {512, 0, 128, 256},
                                                         {0, 256, 512, 128},
                                                         {0, 384, 512, 64},
                                                         {0, 448, 512, 32},
                                                         {512, 256, 128, 128},
                                                         {512, 384, 128, 64},
                                                         {512, 448, 128, 32}}));
    // 32 is the smallest tile side, so a 20 x 20 rectangle gets one tile that reaches past it. An
    // empty rectangle gets none.
    EXPECT_EQ(Tiles(20, 20, 0, 0), (std::vector<Tile>{{0, 0, 32, 32}}));
    EXPECT_EQ(Tiles(0, 20, 0, 0), (std::vector<Tile>{}));
    // The maximum caps the tiles.
    // 300 = 128 + 128 + 44; 44 gives a 32 tile and leaves 12, which the minimum raises to 32.
    EXPECT_EQ(Tiles(300, 64, 128, 128),
              (std::vector<Tile>{{0, 0, 128, 64}, {128, 0, 128, 64}, {256, 0, 32, 64}, {288, 0, 32, 64}}));
}

// Every pixel of the rectangle lies in exactly one tile, tiles are powers of
// two of at least 32 within the maxima, and a tile reaches beyond the
// rectangle only where it is 32 wide or high.
TEST(GrabTiling, TilesCoverEveryRectangleOnce)
{
    const int sizes[][4] = {{640, 480, 0, 0}, {1, 1, 0, 0},     {33, 95, 0, 0},     {100, 60, 0, 0},
                            {257, 300, 64, 128}, {1000, 17, 256, 256}, {513, 513, 512, 512}, {97, 200, 16, 16}};
    for (const auto& size : sizes) {
        const int width = size[0];
        const int height = size[1];
        SCOPED_TRACE(testing::Message() << width << " x " << height << " max " << size[2]);
        // One counter per pixel: a 0 left at the end is a gap, a 2 an overlap.
        std::vector<int> covered(size_t(width) * size_t(height), 0);
        for (const Tile& tile : Tiles(width, height, size[2], size[3])) {
            EXPECT_EQ(tile.width & (tile.width - 1), 0);
            EXPECT_EQ(tile.height & (tile.height - 1), 0);
            EXPECT_GE(tile.width, 32);
            EXPECT_GE(tile.height, 32);
            // A maximum of 0 means no cap, and the 16 in the last case is below the minimum side
            // of 32, so the limit is checked only above 32.
            if (size[2] > 32) {
                EXPECT_LE(tile.width, size[2]);
                EXPECT_LE(tile.height, size[3]);
            }
            // For a width of 33, a 32 tile leaves one column, which takes another 32 tile ending
            // at 64.
            if (tile.x + tile.width > width) {
                EXPECT_EQ(tile.width, 32);
            }
            if (tile.y + tile.height > height) {
                EXPECT_EQ(tile.height, 32);
            }
            // The overhang is cut off before counting: in x it would spill into the next row's
            // counters, in y past the end of the vector.
            for (int y = tile.y; y < std::min(tile.y + tile.height, height); ++y)
                for (int x = tile.x; x < std::min(tile.x + tile.width, width); ++x) ++covered[size_t(y) * width + x];
        }
        EXPECT_EQ(covered, std::vector<int>(covered.size(), 1));
    }
}

}  // namespace
