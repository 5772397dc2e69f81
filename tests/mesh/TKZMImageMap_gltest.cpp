// Map textures and thumbnail textures uploaded to a real (software) context
// and read back texel by texel.
#include "mesh/TKZMImageMap.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory/KZMVirtualMemory.h"
#include "support/GLTestContext.h"

#ifndef GL_CLAMP_TO_EDGE
// Some platform headers, Windows' among them, declare only OpenGL 1.1, which lacks this constant.
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace {

using Pixels = std::vector<unsigned char>;

// Asks about whichever texture is bound to GL_TEXTURE_2D, so the caller must bind the one it means
// first.
GLint Parameter(GLenum name)
{
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

// Reads level 0 of the bound texture, the full-size image.
GLint LevelParameter(GLenum name)
{
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
    return value;
}

// The texels of texture `name`, tightly packed, read with plain OpenGL.
Pixels Texels(unsigned name, int depth, int& width, int& height)
{
    glBindTexture(GL_TEXTURE_2D, name);
    width = LevelParameter(GL_TEXTURE_WIDTH);
    height = LevelParameter(GL_TEXTURE_HEIGHT);
    // The 0xEE filler makes texels that the read-back did not write stand out in a comparison.
    Pixels texels(size_t(width) * size_t(height) * size_t(depth), 0xEE);
    // With the default pack alignment of 4, a row of 2 RGB texels would be written as 8 bytes
    // instead of 6 and the read would run past the tightly sized vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, depth == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // No texture is left bound, so a caller that wants to query parameters afterwards has to bind
    // the name again.
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

// The tests need a current context and a running pager; the ASSERTs in SetUp keep a test body from
// running without either.
struct MapTextures : testing::Test {
    void SetUp() override
    {
        GLTestContext& gl = GLTestContext::Get();
        ASSERT_TRUE(gl.Ready()) << gl.Failure();
        ASSERT_TRUE(KZMVirtualMemory_InitializeWithoutWriter());
    }
    void TearDown() override { KZMVirtualMemory_Cleanup(); }
};

// Odd map sizes give texture rows whose byte length is no multiple of four
// (2 RGB pixels = 6 bytes): the upload must not assume padded rows.
TEST_F(MapTextures, TexturesHoldTheTexturePixels)
{
    struct Case {
        int width, height, depth;
        int textureWidth, textureHeight;
    };
    // Sides go up to a power of two and stop at the 64 passed below: 5 becomes 8, 60 becomes 64,
    // and 100 also ends at 64. The depth 1 case yields a 3-byte texture.
    const Case cases[] = {{2, 3, 3, 2, 4}, {5, 3, 4, 8, 4}, {3, 3, 1, 4, 4}, {100, 60, 3, 64, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.depth);
        TKZMImageMap map;
        ASSERT_TRUE(map.SetDimensions(c.width, c.height, static_cast<char>(c.depth)));
        Pixels pattern = GLTestPattern(c.width, c.height, c.depth, 3);
        memcpy(map.GetPixels(), pattern.data(), pattern.size());
        ASSERT_TRUE(map.MakeGLTexture(64, 64));
        const unsigned name = map.GetGLTexure();
        ASSERT_NE(name, 0u);
        EXPECT_EQ(map.GetTextureWidth(), c.textureWidth);
        EXPECT_EQ(map.GetTextureHeight(), c.textureHeight);
        const int depth = c.depth == 4 ? 4 : 3;
        int w = 0, h = 0;
        Pixels texels = Texels(name, depth, w, h);
        EXPECT_EQ(w, c.textureWidth);
        EXPECT_EQ(h, c.textureHeight);
        // The reference is the map's own prepared pixel buffer, so this checks the upload alone
        // and not the resampling.
        const Pixels expected(map.GetTexturePixels(), map.GetTexturePixels() + texels.size());
        EXPECT_EQ(texels, expected);
        glBindTexture(GL_TEXTURE_2D, name);
        EXPECT_EQ(Parameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(Parameter(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
        EXPECT_EQ(Parameter(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);

        // A new texture replaces the old one; freeing deletes it.
        ASSERT_TRUE(map.MakeGLTexture(64, 64));
        // OpenGL may hand out a deleted name again, so the old name may still exist only if it is
        // the map's current one.
        EXPECT_FALSE(glIsTexture(name) && map.GetGLTexure() != name);
        map.FreeGLTexture();
        EXPECT_EQ(map.GetGLTexure(), 0u);
    }
}

TEST_F(MapTextures, GreyMapsBecomeAlphaTextures)
{
    TKZMImageMap map;
    ASSERT_TRUE(map.SetDimensions(4, 2, 1));
    const Pixels grey = {0, 10, 20, 30, 40, 50, 60, 70};
    memcpy(map.GetPixels(), grey.data(), grey.size());
    ASSERT_TRUE(map.MakeGLTexture_GreyscaleToAlpha(64, 64));
    int w = 0, h = 0;
    Pixels texels = Texels(map.GetGLTexure(), 4, w, h);
    Pixels expected;
    // Both sides of the 4 x 2 map are already powers of two, so each grey value lands unresampled
    // in the alpha of one white texel.
    for (unsigned char g : grey) expected.insert(expected.end(), {255, 255, 255, g});
    EXPECT_EQ(texels, expected);
}

TEST_F(MapTextures, ThumbnailTexturesAreMadeOnceAndReused)
{
    TKZMImageMap map;
    ASSERT_TRUE(map.SetDimensions(3, 2, 3));
    Pixels pattern = GLTestPattern(3, 2, 3, 5);
    memcpy(map.GetPixels(), pattern.data(), pattern.size());
    ASSERT_TRUE(map.IsThumbnailOutOfDate());
    map.MakeThumbnail(nullptr, nullptr);
    EXPECT_FALSE(map.IsThumbnailOutOfDate());
    const unsigned name = map.GetThumbnailTexture();
    ASSERT_NE(name, 0u);
    Pixels expected;
    int tw = 0, th = 0;
    ASSERT_TRUE(map.BuildThumbnailPixels(expected, tw, th));
    int w = 0, h = 0;
    EXPECT_EQ(Texels(name, 3, w, h), expected);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);

    // A change marks it out of date; the next one reuses the texture name.
    map.OnWholeMapChanged();
    EXPECT_TRUE(map.IsThumbnailOutOfDate());
    map.ClearToValue(9);
    map.MakeThumbnail(nullptr, nullptr);
    EXPECT_EQ(map.GetThumbnailTexture(), name);
    // The 4 x 2 thumbnail has 24 bytes, and all of them must show the new value, which proves the
    // reused name got fresh pixels.
    EXPECT_EQ(Texels(name, 3, w, h), Pixels(4 * 2 * 3, 9));
}

TEST_F(MapTextures, WithoutAContextNothingIsUploaded)
{
    GLTestContext& gl = GLTestContext::Get();
    TKZMImageMap map;
    ASSERT_TRUE(map.SetDimensions(4, 4, 3));
    gl.ReleaseCurrent();
    EXPECT_FALSE(map.MakeGLTexture(64, 64));
    map.MakeThumbnail(nullptr, nullptr);
    // The context is shared between tests, so it has to be current again before this one ends.
    ASSERT_TRUE(gl.MakeCurrent());
    EXPECT_EQ(map.GetGLTexure(), 0u);
    EXPECT_EQ(map.GetThumbnailTexture(), 0u);
    EXPECT_TRUE(map.IsThumbnailOutOfDate());
    // The texture pixels are prepared in memory before the upload is tried, so they exist even
    // though no texture does.
    EXPECT_NE(map.GetTexturePixels(), nullptr);
}

}  // namespace
