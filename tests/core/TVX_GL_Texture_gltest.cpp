// Texture uploads against a real (software) context, read back texel by texel.
#include "core/gl/TVX_GL_Texture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/memory/KZMMemory.h"
#include "core/gl/KZMglut.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "support/GLTestContext.h"

namespace {

// The texture keeps the block it is built with and frees it, so callers here don't. Handing over a
// copy also leaves the source vector free to be compared with the texels after the upload.
unsigned char* Block(const std::vector<unsigned char>& bytes)
{
    auto* block = static_cast<unsigned char*>(KZMalloc(bytes.size()));
    memcpy(block, bytes.data(), bytes.size());
    return block;
}

// An OpenGL query that fails writes nothing, so the zero it starts from is what a failed one
// returns.
GLint GLInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Asks about level 0 of whatever is bound to GL_TEXTURE_2D, so the texture under test must still
// be bound when this is called.
GLint LevelParameter(GLenum name)
{
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &value);
    return value;
}

// The texels of the bound texture, tightly packed, read with plain OpenGL.
std::vector<unsigned char> BoundTexels(int depth)
{
    const int width = LevelParameter(GL_TEXTURE_WIDTH);
    const int height = LevelParameter(GL_TEXTURE_HEIGHT);
    // Filled with 0xEE, not zero, so that a read-back that writes nothing can't pass for the zero
    // texels expected in the padding.
    std::vector<unsigned char> texels(size_t(width) * size_t(height) * size_t(depth), 0xEE);
    // With the default alignment of 4, rows would be padded in memory: a 37-texel RGB row is 111
    // bytes but would take 112, shifting each later row and running past the end of the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, depth == 4 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return texels;
}

// `image` (width x height x depth) in the lower-left corner of a zeroed
// uploadWidth x uploadHeight picture.
std::vector<unsigned char> Padded(const std::vector<unsigned char>& image, int width, int height, int depth,
                                  int uploadWidth, int uploadHeight)
{
    // The two pictures have different row strides. For 100 x 60 RGB padded to 128 x 64, row 1 is
    // read at byte 300 and written at byte 384; the 84 bytes between stay zero, as do the four
    // rows beyond the image.
    std::vector<unsigned char> padded(size_t(uploadWidth) * uploadHeight * depth, 0);
    for (int row = 0; row < height; ++row)
        memcpy(&padded[size_t(row) * uploadWidth * depth], &image[size_t(row) * width * depth], size_t(width) * depth);
    return padded;
}

// The context is borrowed by reference, not made by the fixture, so state set by one test can
// reach the next. SetUp and TearDown both put state back for that reason.
class GLTextures : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test makes OpenGL calls
        // when the context isn't ready.
        ASSERT_TRUE(gl.Ready()) << gl.Failure();
        KZMglResetState();
    }
    void TearDown() override
    {
        // These are OpenGL's defaults. One test deliberately leaves 8 and 5 here, and later
        // uploads would otherwise start from those.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    GLTestContext& gl = GLTestContext::Get();
};

// Interface graphics are padded to powers of two with the image in the
// lower-left corner and zero texels elsewhere; maps keep their size.
TEST_F(GLTextures, UploadSizesAndPadding)
{
    // Each side is rounded up by itself: 37 x 5 becomes 64 x 8, while 64 x 32 is already exact and
    // must not grow. The unpadded 37 x 5 RGB case has rows of 111 bytes, not a multiple of four.
    const struct {
        int width, height, depth;
        bool pad;
        int uploadWidth, uploadHeight;
    } cases[] = {
        {100, 60, 3, true, 128, 64},
        {100, 60, 4, true, 128, 64},
        {64, 32, 3, true, 64, 32},
        {100, 60, 3, false, 100, 60},
        {37, 5, 3, false, 37, 5},
        {37, 5, 4, true, 64, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.depth
                                        << (c.pad ? " padded" : ""));
        const std::vector<unsigned char> image = GLTestPattern(c.width, c.height, c.depth);
        TVX_GL_Texture texture(Block(image), c.width, c.height, c.depth == 4);
        texture.padToPowerOfTwo = c.pad;
        ASSERT_TRUE(texture.Set());
        EXPECT_TRUE(texture.used);
        EXPECT_NE(texture.texture, 0u);
        EXPECT_EQ(GLInteger(GL_TEXTURE_BINDING_2D), GLint(texture.texture));
        EXPECT_EQ(LevelParameter(GL_TEXTURE_WIDTH), c.uploadWidth);
        EXPECT_EQ(LevelParameter(GL_TEXTURE_HEIGHT), c.uploadHeight);
        // Compares the whole upload, padding included. Where no padding is asked for, both sizes
        // are equal and the expected picture is the image itself.
        EXPECT_EQ(BoundTexels(c.depth), Padded(image, c.width, c.height, c.depth, c.uploadWidth, c.uploadHeight));
        texture.Remove();
    }
}

// An odd-width RGB upload right after a draw that left another unpack state
// behind: the rows must not shear, and the caller's state must come back.
TEST_F(GLTextures, OddWidthAfterADrawThatChangedTheUnpackState)
{
    // Rows of 8 RGBA pixels take 32 bytes, a multiple of 8, so this draw is itself correct under
    // the alignment set next.
    const std::vector<unsigned char> block = GLTestPattern(8, 2, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
    glDrawPixels(8, 2, GL_RGBA, GL_UNSIGNED_BYTE, block.data());
    // Set after the draw so that only the uploads meet it. Taken at face value, it would put RGB
    // rows 16 bytes apart (5 x 3 = 15, rounded up to 8s), while a 3-pixel image has them 9 bytes
    // apart.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 5);

    // Row sizes are 3, 9, 111 and 303 bytes; none is a multiple of four, so any alignment above 1
    // would shear them.
    for (int width : {1, 3, 37, 101}) {
        SCOPED_TRACE(width);
        const std::vector<unsigned char> image = GLTestPattern(width, 7, 3, width);
        TVX_GL_Texture texture(Block(image), width, 7, false);
        ASSERT_TRUE(texture.Set());
        EXPECT_EQ(BoundTexels(3), image);
        // Checked on each pass, because the state left by one upload is also what the next width
        // starts from.
        EXPECT_EQ(GLInteger(GL_UNPACK_ALIGNMENT), 8);
        EXPECT_EQ(GLInteger(GL_UNPACK_ROW_LENGTH), 5);
    }
}

// The unchanged name shows that no second object is made, and the old texels show that nothing is
// uploaded again into the first. Code that edits pixels must therefore call Unbind before the next
// Set.
TEST_F(GLTextures, SetUploadsOnceUntilUnbound)
{
    std::vector<unsigned char> image = GLTestPattern(4, 4, 3);
    TVX_GL_Texture texture(Block(image), 4, 4, false);
    ASSERT_TRUE(texture.Set());
    const unsigned name = texture.texture;

    // Changed pixels are not seen while the texture object stays.
    memset(texture.pixels, 9, 4 * 4 * 3);
    ASSERT_TRUE(texture.Set());
    EXPECT_EQ(texture.texture, name);
    EXPECT_EQ(BoundTexels(3), image);

    // Deletes the object and clears the name; the zero name makes the next Set upload the current
    // pixels, here all nines.
    texture.Unbind();
    EXPECT_EQ(texture.texture, 0u);
    EXPECT_FALSE(glIsTexture(name));
    ASSERT_TRUE(texture.Set());
    EXPECT_EQ(BoundTexels(3), std::vector<unsigned char>(4 * 4 * 3, 9));
}

// A new texture with alpha blends, repeats and filters nearest while set.
TEST_F(GLTextures, AlphaTexturesBlendWhileSet)
{
    TVX_GL_Texture texture(Block(GLTestPattern(2, 2, 4)), 2, 2, true);
    ASSERT_TRUE(texture.Set());
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GLInteger(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(GLInteger(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    GLint wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_REPEAT);
    GLint minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_NEAREST);
    EXPECT_EQ(LevelParameter(GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA);
    // Remove has to undo both switches that Set turned on, or later drawing would be textured and
    // blended.
    texture.Remove();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // Without blend (what ConvertToRGB leaves) blending stays off. Asking
    // for compression changes nothing until a platform check says the
    // context supports it.
    const unsigned name = texture.texture;
    // The RGBA object already uploaded no longer matches the three-byte pixels, so the conversion
    // deletes it and the following Set makes an RGB one.
    ASSERT_TRUE(texture.ConvertToRGB());
    EXPECT_FALSE(glIsTexture(name));
    texture.compress = true;
    ASSERT_TRUE(texture.Set());
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(LevelParameter(GL_TEXTURE_INTERNAL_FORMAT), GL_RGB);
    texture.Remove();
}

TEST_F(GLTextures, ExternalTexturesAreOnlyBound)
{
    GLuint foreign = 0;
    glGenTextures(1, &foreign);
    std::vector<unsigned char> map = GLTestPattern(8, 8, 3);
    {
        // The inner scope runs the destructor before the check that the foreign object still
        // exists.
        TVX_GL_Texture texture;
        texture.SetupWithExternalImage(map.data(), 8, 8, true, false);
        texture.texture = foreign;
        ASSERT_TRUE(texture.Set());
        EXPECT_EQ(GLInteger(GL_TEXTURE_BINDING_2D), GLint(foreign));
        texture.Unbind();
        EXPECT_TRUE(glIsTexture(foreign));
        // The name is given again so that the destructor also runs with a foreign object in hand,
        // and not only Unbind.
        texture.texture = foreign;
        texture.Remove();
    }
    EXPECT_TRUE(glIsTexture(foreign));
    glDeleteTextures(1, &foreign);

    // Borrowed pixels with an own texture object: uploaded and deleted here.
    TVX_GL_Texture* wrapped = new TVX_GL_Texture;
    wrapped->SetupWithExternalImage(map.data(), 8, 8, false, false);
    ASSERT_TRUE(wrapped->Set());
    EXPECT_EQ(BoundTexels(3), map);
    // Copied first, since the wrapper can't be asked for its name once deleted.
    const unsigned name = wrapped->texture;
    delete wrapped;
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(map, GLTestPattern(8, 8, 3));
}

// The failure must come without side effects: no texture name taken and texturing not left
// switched on.
TEST_F(GLTextures, SetWithoutPixelsFails)
{
    TVX_GL_Texture texture;
    EXPECT_FALSE(texture.Set());
    EXPECT_EQ(texture.texture, 0u);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(GLTextures, GreyscaleUploadsRepeatTheByte)
{
    GLuint name = 0;
    ASSERT_TRUE(TVX_GL_GenTextures(1, &name));
    EXPECT_NE(name, 0u);
    // The upload function takes no texture name; it fills whichever texture is bound, so binding
    // comes first.
    glBindTexture(GL_TEXTURE_2D, name);
    const unsigned char grey[] = {10, 20, 30, 40, 50, 60};
    // With the fifth argument true, one byte makes one pixel: six bytes cover 3 x 2, and 10 comes
    // back as 10, 10, 10. With it false, 18 bytes would be needed.
    ASSERT_TRUE(TVX_GL_SetActualTexture(grey, 3, 2, GL_LINEAR, true, false));
    EXPECT_EQ(BoundTexels(3),
              (std::vector<unsigned char>{10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40, 50, 50, 50, 60, 60, 60}));
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
    EXPECT_FALSE(TVX_GL_SetActualTexture(nullptr, 3, 2, GL_LINEAR, false, false));
    EXPECT_FALSE(TVX_GL_SetActualTexture(grey, 0, 2, GL_LINEAR, false, false));
    glDeleteTextures(1, &name);
    TVX_GL_RemoveTexture();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

// The older cache binds the same texture for the same buffer and reuses the
// entry's texture (never leaking one) for another buffer.
TEST_F(GLTextures, BufferCacheReusesItsEntry)
{
    // Clears the start of the table, so the first buffer is sure to land in BindID[0].
    TVX_GL_InitTextures();
    const std::vector<unsigned char> first = GLTestPattern(3, 3, 3, 1);
    const std::vector<unsigned char> second = GLTestPattern(3, 3, 3, 2);
    ASSERT_TRUE(TVX_GL_SetTexture(first.data(), 3, 3, GL_NEAREST));
    const unsigned name = BindID[0].texture;
    EXPECT_NE(name, 0u);
    EXPECT_EQ(BindID[0].pixels, first.data());
    EXPECT_EQ(BoundTexels(3), first);
    ASSERT_TRUE(TVX_GL_SetTexture(first.data(), 3, 3, GL_NEAREST));
    EXPECT_EQ(GLInteger(GL_TEXTURE_BINDING_2D), GLint(name));

    // The second buffer takes over the entry and its texture name, with new texels uploaded. The
    // zero name in BindID[1] shows that no other entry was used.
    ASSERT_TRUE(TVX_GL_SetTexture(second.data(), 3, 3, GL_NEAREST));
    EXPECT_EQ(BindID[0].texture, name);
    EXPECT_EQ(BindID[0].pixels, second.data());
    EXPECT_EQ(BoundTexels(3), second);
    EXPECT_EQ(BindID[1].texture, 0u);
    // Deleted by hand here, which leaves a dead name in the table until the second
    // TVX_GL_InitTextures clears it for later tests.
    glDeleteTextures(1, &name);
    TVX_GL_CleanupTextures();
    TVX_GL_InitTextures();
    TVX_GL_CleanupTextures();
}

TEST_F(GLTextures, ListCleanUpDeletesTheTextureObjects)
{
    TVX_GL_InitTextures();
    TVX_GL_Texture* icon = TVX_GL_AddTextureToList("Icon", Block(GLTestPattern(2, 2, 3)), 2, 2, false);
    TVX_GL_Texture* knob = TVX_GL_AddTextureToList("Knob", Block(GLTestPattern(2, 2, 4)), 2, 2, true);
    ASSERT_TRUE(icon->Set());
    ASSERT_TRUE(knob->Set());
    // One texture is left set and the other removed, so that unbinding is shown to delete objects
    // in either state.
    knob->Remove();
    const unsigned iconName = icon->texture;
    const unsigned knobName = knob->texture;

    TVX_GL_UnbindAllTextures();
    EXPECT_EQ(icon->texture, 0u);
    EXPECT_FALSE(glIsTexture(iconName));
    EXPECT_FALSE(glIsTexture(knobName));

    ASSERT_TRUE(icon->Set());
    const unsigned again = icon->texture;
    EXPECT_TRUE(glIsTexture(again));
    // Clean-up destroys the textures as well as their OpenGL objects, so both pointers are
    // dangling from here on; only the copied name may be used.
    TVX_GL_CleanupTextures();
    EXPECT_FALSE(glIsTexture(again));
    EXPECT_EQ(TVX_GetTextureCount(), 0);
}

TEST_F(GLTextures, OptimizeDrawPixelsSwitchesOffWhatSlowsBlits)
{
    for (GLenum capability : {GL_BLEND, GL_DEPTH_TEST, GL_LIGHTING, GL_TEXTURE_2D, GL_FOG}) glEnable(capability);
    // A scale other than 1 alters each pixel that glDrawPixels sends, so it must be reset along
    // with the switches. 1.0 is exact in a float, which allows the plain comparison.
    glPixelTransferf(GL_GREEN_SCALE, 0.5f);
    TVX_GL_Optimize_DrawPixels();
    for (GLenum capability : {GL_BLEND, GL_DEPTH_TEST, GL_LIGHTING, GL_TEXTURE_2D, GL_FOG})
        EXPECT_FALSE(glIsEnabled(capability)) << capability;
    GLfloat scale = 0;
    glGetFloatv(GL_GREEN_SCALE, &scale);
    EXPECT_EQ(scale, 1.0f);
}

}  // namespace
