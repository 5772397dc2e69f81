// Screen grabs against a real (software) canvas: what Draw puts back must be
// exactly the frame that was grabbed, in every mode.
#include "core/gl/TKZMGrabTexture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "core/gl/KZMglut.h"
#include "support/GLTestContext.h"
#include "core/KZMCoreHooks.h"

namespace {

constexpr int W = GLTestContext::kWidth;
constexpr int H = GLTestContext::kHeight;

// The rectangle (x, y, width, height) of a full-canvas picture, y upwards.
std::vector<unsigned char> Crop(const std::vector<unsigned char>& picture, int x, int y, int width, int height)
{
    std::vector<unsigned char> part;
    for (int row = y; row < y + height; ++row)
        part.insert(part.end(), picture.begin() + (size_t(row) * W + x) * 3,
                    picture.begin() + (size_t(row) * W + x + width) * 3);
    return part;
}

void Clear()
{
    KZMglResetState();
    glViewport(0, 0, W, H);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Fills the whole canvas with a picture and returns it.
std::vector<unsigned char> DrawPicture(int seed)
{
    Clear();
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, W, 0, H, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    std::vector<unsigned char> picture = GLTestPattern(W, H, 3, seed);
    KZMglRasterPos2f_For_DrawPixels(0, 0);
    EXPECT_TRUE(KZMglDrawPixels(W, H, GL_RGB, GL_UNSIGNED_BYTE, picture.data()));
    return picture;
}

class Grab : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.Ready()) << gl.Failure();
        KZMgl_AssignWindowHeightSource([] { return H; });
    }
    void TearDown() override { TVX_GL_NonPowerfTwoSupported = false; }

    // Grabs (x, y from the top, width, height), clears, draws the grab back
    // and checks the rectangle against the picture and its surroundings
    // against the cleared background.
    void CheckRoundTrip(TKZMGrabTexture& grab, int x, int y, int width, int height, int seed)
    {
        SCOPED_TRACE(testing::Message() << "mode " << grab.mode << ", " << width << " x " << height << " at " << x
                                        << ", " << y);
        const std::vector<unsigned char> picture = DrawPicture(seed);
        ASSERT_TRUE(grab.Get(x, y, width, height));
        EXPECT_TRUE(grab.IsValid());
        Clear();
        grab.Draw();
        const int bottom = H - y - height;
        EXPECT_EQ(GLTestReadRGB(x, bottom, width, height), Crop(picture, x, bottom, width, height));
        const std::vector<unsigned char> blackColumn(size_t(height) * 3, 0);
        if (x > 0) {
            EXPECT_EQ(GLTestReadRGB(x - 1, bottom, 1, height), blackColumn);
        }
        if (x + width < W) {
            EXPECT_EQ(GLTestReadRGB(x + width, bottom, 1, height), blackColumn);
        }
        if (bottom > 0) {
            EXPECT_EQ(GLTestReadRGB(x, bottom - 1, width, 1), std::vector<unsigned char>(size_t(width) * 3, 0));
        }
    }

    GLTestContext& gl = GLTestContext::Get();
};

std::vector<unsigned> TileTextures(const TKZMGrabTexture& grab)
{
    std::vector<unsigned> names;
    for (const TKZM_SubDiv_Rect_To_Power_Of_2_Node* tile : grab.tiles.items) names.push_back(tile->texture);
    return names;
}

TEST_F(Grab, TilesGiveBackTheGrabbedFrame)
{
    TKZMGrabTexture grab;
    ASSERT_EQ(grab.mode, 2);
    CheckRoundTrip(grab, 30, 20, 100, 70, 1);
    // 100 x 70: 64 x 64 with two 32 x 64 beside it, 64 x 32 above, two 32 x 32 in the corner.
    EXPECT_EQ(grab.tiles.Count(), 6);
    const std::vector<unsigned> textures = TileTextures(grab);
    for (unsigned texture : textures) EXPECT_TRUE(glIsTexture(texture));

    // Same size elsewhere with a new frame: the textures are reused.
    CheckRoundTrip(grab, 200, 150, 100, 70, 2);
    EXPECT_EQ(TileTextures(grab), textures);

    // Another size builds the tiles again.
    CheckRoundTrip(grab, 0, 0, W, H, 3);
    // 256 x 128 with 64 x 128 beside it; above, 256 x 64 and two 256 x 32
    // (the last raised from 16); the corner 64 x 64 and two 64 x 32.
    EXPECT_EQ(grab.tiles.Count(), 8);
    EXPECT_EQ(grab.tiles[0]->width, 256);
    EXPECT_EQ(grab.tiles[0]->height, 128);
    for (unsigned texture : textures) EXPECT_FALSE(glIsTexture(texture));

    CheckRoundTrip(grab, 5, 7, 20, 20, 4);
    ASSERT_EQ(grab.tiles.Count(), 1);
    EXPECT_EQ(grab.tiles[0]->width, 32);
    EXPECT_EQ(grab.tiles[0]->height, 32);
}

TEST_F(Grab, OneTextureWhenAnySizeIsAvailable)
{
    TVX_GL_NonPowerfTwoSupported = true;
    TKZMGrabTexture grab;
    ASSERT_EQ(grab.mode, 1);
    CheckRoundTrip(grab, 11, 13, 101, 67, 5);
    const unsigned texture = grab.texture;
    EXPECT_TRUE(glIsTexture(texture));
    EXPECT_TRUE(grab.tiles.IsEmpty());
    CheckRoundTrip(grab, 50, 60, 101, 67, 6);
    EXPECT_EQ(grab.texture, texture);
    grab.Clean();
    EXPECT_EQ(grab.texture, 0u);
    EXPECT_FALSE(glIsTexture(texture));
}

TEST_F(Grab, PixelCopyMode)
{
    TKZMGrabTexture grab;
    grab.mode = 0;
    CheckRoundTrip(grab, 3, 4, 37, 29, 7);
    EXPECT_EQ(grab.pixels.size(), size_t(37 * 29 * 3));
}

TEST_F(Grab, FailsWithoutAWindowHeightOrForEmptyRectangles)
{
    TKZMGrabTexture grab;
    EXPECT_FALSE(grab.Get(0, 0, 0, 10));
    EXPECT_FALSE(grab.Get(0, 0, 10, -1));
    KZMgl_AssignWindowHeightSource(nullptr);
    EXPECT_FALSE(grab.Get(0, 0, 10, 10));
    EXPECT_FALSE(grab.IsValid());
    grab.Invalidate();
    Clear();
    grab.Draw();  // not valid: draws nothing
    EXPECT_EQ(GLTestReadRGB(0, 0, 4, 4), std::vector<unsigned char>(4 * 4 * 3, 0));
}

TEST_F(Grab, InvalidatedGrabDrawsNothing)
{
    TKZMGrabTexture grab;
    DrawPicture(8);
    ASSERT_TRUE(grab.Get(0, 0, 40, 40));
    grab.Invalidate();
    Clear();
    grab.Draw();
    EXPECT_EQ(GLTestReadRGB(0, H - 40, 40, 40), std::vector<unsigned char>(40 * 40 * 3, 0));
}

// Pictures from memory instead of the window: drawn back at the grab's place.
TEST_F(Grab, PicturesFromMemoryDrawExactly)
{
    const int width = 150;
    const int height = 90;
    const std::vector<unsigned char> picture = GLTestPattern(width, height, 3, 9);
    const int x = 20;
    const int y = 30;  // from the top
    const int bottom = H - y - height;

    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        TKZMGrabTexture grab;
        grab.mode = mode;
        ASSERT_TRUE(grab.SetFromExternalData(x, y, width, height, picture.data()));
        EXPECT_EQ(grab.mode, mode);
        Clear();
        grab.Draw();
        EXPECT_EQ(GLTestReadRGB(x, bottom, width, height), picture);
    }

    TKZMGrabTexture grab;
    grab.x = x;
    grab.y = y;
    ASSERT_TRUE(grab.AssignPixels(width, height, picture.data()));
    for (const TKZM_SubDiv_Rect_To_Power_Of_2_Node* tile : grab.tiles.items) {
        EXPECT_LE(tile->width, 128);
        EXPECT_LE(tile->height, 128);
    }
    Clear();
    grab.Draw();
    EXPECT_EQ(GLTestReadRGB(x, bottom, width, height), picture);
    EXPECT_FALSE(grab.AssignPixels(width, height, nullptr));
    EXPECT_FALSE(grab.IsValid());
}

}  // namespace
