/*
 * Exercises a texture brush and the free image and geometry helpers used with it, checking results
 * against small hand-computed inputs. Ownership is observed by counting destructor calls, and the
 * conversions by comparing bytes. The image loading test writes a real file to a temporary folder
 * and catches warnings through a handler on the shared OS object. The tests share little state:
 * the deletion counter is reset by the test that uses it, and the warning handler is cleared at
 * the end of its test.
 */
#include "scene/TVX_TextureBrushImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/KZMMemory.h"
#include "core/TOS.h"
#include "mesh/KZMImageLoader.h"
#include "mesh/TKZMPolygon.h"
#include "support/TempFolder.h"

namespace {

int deletedImages = 0;
// Deleting through the TKZMImageMap pointer held by the brush still reaches this destructor,
// because it overrides a virtual one.
struct CountedImage : TKZMImageMap {
    ~CountedImage() override { ++deletedImages; }
};

}  // namespace

TEST(TextureBrushImage, OwnsItsAccessoryImages)
{
    deletedImages = 0;
    {
        TVX_TextureBrushImage empty;
    }
    EXPECT_EQ(deletedImages, 0);
    {
        TVX_TextureBrushImage brush;
        brush.SetAccessoryImage(0, new CountedImage);
        // Slot 1 stays unset, so destroying the brush also covers a gap between filled slots.
        brush.SetAccessoryImage(2, new CountedImage);
        brush.SetAccessoryImage(0, new CountedImage);  // replaces, deleting the first
        EXPECT_EQ(deletedImages, 1);
        KZMList<TKZMImageMap*> listed;
        brush.GetListOfAllAccessoryImageMaps(listed);
        EXPECT_EQ(listed.Count(), 1) << "the accessory images are not listed";
    }
    // One deletion came from the replacement in slot 0, and two more come from the brush's
    // destructor for slots 0 and 2.
    EXPECT_EQ(deletedImages, 3);
}

// Clamped bilinear samples, pixel centres at half-integers.
TEST(TextureBrushImage, ClampedBilinearSample)
{
    // 2 x 2: (0,0) black, (1,0) white, (0,1) red, (1,1) blue.
    const unsigned char rgb[12] = {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255};
    struct Case {
        float x, y;
        int r, g, b;
    };
    const Case cases[] = {
        {0.5f, 0.5f, 0, 0, 0},        // pixel (0, 0) exactly
        {-10.0f, -10.0f, 0, 0, 0},    // clamped to it
        {1.0f, 0.5f, 127, 127, 127},  // halfway between 0 and 255, truncated
        {1.5f, 1.5f, 0, 0, 255},      // pixel (1, 1)
        {99.0f, 0.5f, 255, 255, 255}, // clamped to the last column
        {0.5f, 1.0f, 127, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        // Non-zero start values make an output channel that is never written show up where 0 is
        // expected.
        unsigned char out[3] = {1, 2, 3};
        GetColorFromMap_RGB_Clamp(out, rgb, 2, 2, c.x, c.y);
        EXPECT_EQ(out[0], c.r);
        EXPECT_EQ(out[1], c.g);
        EXPECT_EQ(out[2], c.b);
    }
}

TEST(TextureBrushImage, GreyConversions)
{
    const unsigned char rgba[8] = {30, 60, 91, 7, 255, 255, 255, 9};
    unsigned char grey[2];
    ConvertRGBAToBW(grey, rgba, 2, 1);
    // Grey is the truncated mean of the three colours: (30 + 60 + 91) / 3 = 60. Counting the alpha
    // of 7 would give 47.
    EXPECT_EQ(grey[0], 60);
    EXPECT_EQ(grey[1], 255);
    const unsigned char rgb[6] = {1, 2, 3, 10, 10, 11};
    ConvertRGBToBW(grey, rgb, 2, 1);
    EXPECT_EQ(grey[0], 2);
    EXPECT_EQ(grey[1], 10);
    unsigned char target[8] = {};
    // The source is read four bytes per pixel here. The grey goes both to its own buffer and to
    // every fourth byte of the target.
    ConvertRGBToBWAndCopyIntoAlphaChannel(target, grey, rgba, 2, 1);
    EXPECT_EQ(grey[0], 60);
    EXPECT_EQ(target[3], 60);
    EXPECT_EQ(target[7], 255);
    EXPECT_EQ(target[0], 0) << "colours untouched";
    const unsigned char values[2] = {5, 200};
    unsigned char wide[8];
    ConvertBWToRGBA(wide, values, 2, 1);
    EXPECT_EQ(std::vector<unsigned char>(wide, wide + 8), (std::vector<unsigned char>{5, 5, 5, 255, 200, 200, 200, 255}));
    // Only the first six bytes of wide are rewritten, so only those are compared.
    ConvertBWToRGB(wide, values, 2, 1);
    EXPECT_EQ(std::vector<unsigned char>(wide, wide + 6), (std::vector<unsigned char>{5, 5, 5, 200, 200, 200}));
}

TEST(TextureBrushImage, LoadBWMapGivesGreyOrAWarning)
{
    std::vector<std::string> warnings;
    OS.AssignOnWarningMessage([&](const char* text) { warnings.push_back(text); });
    TempFolder folder;
    const std::string path = folder.Path("brush.png");
    const unsigned char rgb[6] = {30, 60, 91, 0, 0, 3};
    ASSERT_TRUE(KZMSaveImageFile(path.c_str(), rgb, 2, 1, 3));
    int w = 0, h = 0;
    unsigned char* grey = nullptr;
    ASSERT_TRUE(LoadBWMap(path.c_str(), &w, &h, &grey));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(grey[0], 60);
    EXPECT_EQ(grey[1], 1);
    // The caller owns the buffer that LoadBWMap hands back and releases it with KZMfree.
    KZMfree(grey);

    warnings.clear();
    // The percent sequences must reach the warning unchanged, which fails if the path is ever used
    // as a format string.
    const std::string missing = folder.Path("%s%n.png");
    EXPECT_FALSE(LoadBWMap(missing.c_str(), &w, &h, &grey));
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.back(), "Error loading the image " + missing);
    // The handler captures warnings by reference, so it must not stay installed once that local
    // vector is gone.
    OS.AssignOnWarningMessage(nullptr);
}

TEST(TextureBrushImage, PointTests)
{
    // A unit square in x and y.
    const float vertices[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    TKZMPolygonPoint points[4];
    // Each point's v is an index into vertices, which holds three floats per vertex.
    for (int i = 0; i < 4; ++i) points[i].v = i;
    TKZMPolygon square;
    square.count = 4;
    square.points = points;
    // The z of 7 lies off the square's plane, yet the point counts as inside: only x and y decide
    // here.
    const float inside[3] = {0.5f, 0.25f, 7.0f}, outside[3] = {1.5f, 0.5f, 0.0f}, corner[3] = {1, 1, 0};
    EXPECT_TRUE(PointInPolygon(inside, &square, vertices));
    EXPECT_FALSE(PointInPolygon(outside, &square, vertices));
    EXPECT_TRUE(PointInPolygon(corner, &square, vertices));
    square.points = nullptr;  // the record must not free the test's points
    square.count = 0;

    const float a[3] = {0, 0, 0}, b[3] = {4, 0, 0}, c[3] = {0, 4, 0};
    // The slanted side is x + y = 4: the sums 2 and 6 fall on either side of it, while edge lies
    // on side ab and counts as inside.
    const float in[3] = {1, 1, 0}, out[3] = {3, 3, 0}, edge[3] = {2, 0, 0};
    EXPECT_TRUE(PointInTriangle2(in, a, b, c));
    EXPECT_FALSE(PointInTriangle2(out, a, b, c));
    EXPECT_TRUE(PointInTriangle2(edge, a, b, c));
    EXPECT_TRUE(SameSide(in, c, a, b));
    EXPECT_FALSE(SameSide(in, out, b, c));
}
