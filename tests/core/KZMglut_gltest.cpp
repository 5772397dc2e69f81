// The OpenGL layer with a real (software) context: pixel blits of any width,
// read-back, the raster position trick, the state reset and display lists.
#include "core/gl/KZMglut.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/TOS.h"
#include "core/gl/TVX_glDisplayList.h"
#include "support/GLTestContext.h"
#include "support/ScriptedOS.h"

namespace {

// Only for names that hold a single value: GL would write a longer answer past the one GLint. An
// unknown name leaves the 0 in place.
GLint Integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Pixel space: the viewport is the whole canvas and one unit is one pixel.
void PixelSpace()
{
    // The reset comes first because it loads identity into the matrices and would wipe out the
    // projection set below.
    KZMglResetState();
    glViewport(0, 0, GLTestContext::kWidth, GLTestContext::kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, GLTestContext::kWidth, 0, GLTestContext::kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

class GLDrawing : public testing::Test {
protected:
    void SetUp() override
    {
        // A failure here leaves SetUp before any GL call is made, and the test body is then
        // skipped.
        ASSERT_TRUE(gl.Ready()) << gl.Failure();
        PixelSpace();
    }
    GLTestContext& gl = GLTestContext::Get();
};

TEST_F(GLDrawing, ContextIsSeenAndItsLossToo)
{
    EXPECT_TRUE(KZMGL_HasCurrentContext());
    gl.ReleaseCurrent();
    EXPECT_FALSE(KZMGL_HasCurrentContext());
    std::vector<unsigned char> pixels = GLTestPattern(5, 5, 3);
    EXPECT_EQ(KZMglDrawPixels2(5, 5, GL_RGB, GL_UNSIGNED_BYTE, pixels.data()), KZMGL_NO_CONTEXT);
    // SetUp does not call MakeCurrent, so the context is put back here before another test draws.
    ASSERT_TRUE(gl.MakeCurrent());
    EXPECT_TRUE(KZMGL_HasCurrentContext());
}

// Rows of an RGB picture are 3 x width bytes; with the default unpack
// alignment of 4 (or the 8 another draw left behind) every odd width would
// come out sheared. The caller's pixel state must be back afterwards.
TEST_F(GLDrawing, RGBPicturesOfAnyWidthDrawExactly)
{
    // At width 5 a row is 15 bytes; an alignment of 8 would make GL step 16, and each row would
    // start one byte further off than the last. At 8 and 64 the rows are 24 and 192 bytes and need
    // no padding.
    for (int width : {1, 2, 3, 5, 7, 8, 13, 64, 65, 101}) {
        SCOPED_TRACE(width);
        PixelSpace();
        glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
        // A row length of 3 would make GL step 3 pixels per row whatever the width, and the skip
        // below would start each row 3 bytes late. Both must be neutralised during the draw.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 3);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
        const int height = 9;
        const std::vector<unsigned char> pixels = GLTestPattern(width, height, 3, width);
        KZMglRasterPos2f_For_DrawPixels(0, 0);
        EXPECT_TRUE(KZMglDrawPixels(width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data()));
        EXPECT_EQ(GLTestReadRGB(0, 0, width, height), pixels);
        EXPECT_EQ(Integer(GL_UNPACK_ALIGNMENT), 8);
        EXPECT_EQ(Integer(GL_UNPACK_ROW_LENGTH), 3);
        EXPECT_EQ(Integer(GL_UNPACK_SKIP_PIXELS), 1);
        // A leftover row length or skip could reach GetTexImageReadsTightRows, whose raw
        // glTexImage2D upload sets only the alignment.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    }
}

// An 8-byte-aligned buffer of a width that is a multiple of 8 only takes RGB
// and RGBA; any other width draws whatever the format.
TEST_F(GLDrawing, MultipleOfEightTakesOnlyRGBAndRGBA)
{
    ScriptedOS scripted;
    std::vector<uint64_t> storage(64 * 4);  // 8-byte aligned
    unsigned char* grey = reinterpret_cast<unsigned char*>(storage.data());
    // 65 x 4 grey pixels take 260 bytes, enough for both luminance draws. The storage holds 2048
    // bytes, so the 1024 of the RGBA picture fit as well.
    for (int i = 0; i < 65 * 4; ++i) grey[i] = 200;

    std::vector<std::string> warnings;
    OS.AssignOnWarningMessage([&](const char* text) { warnings.push_back(text); });
    KZMglRasterPos2f_For_DrawPixels(0, 0);
    // Aligned buffer, width 64 and luminance together are refused: the call returns false, warns
    // once and leaves the canvas black.
    EXPECT_FALSE(KZMglDrawPixels(64, 4, GL_LUMINANCE, GL_UNSIGNED_BYTE, grey));
    EXPECT_EQ(warnings, (std::vector<std::string>{"Only RGB and RGBA are supported by KZMglDrawPixels"}));
    EXPECT_EQ(GLTestReadRGB(0, 0, 64, 4), std::vector<unsigned char>(64 * 4 * 3, 0));

    // The same buffer passes at width 65. Luminance 200 spreads to red, green and blue alike,
    // hence 200 in every byte read back, and no second warning arrives.
    EXPECT_TRUE(KZMglDrawPixels(65, 4, GL_LUMINANCE, GL_UNSIGNED_BYTE, grey));
    EXPECT_EQ(GLTestReadRGB(0, 0, 65, 4), std::vector<unsigned char>(65 * 4 * 3, 200));
    EXPECT_EQ(warnings.size(), 1u);

    const std::vector<unsigned char> rgba = GLTestPattern(64, 4, 4);
    // Copying into the uint64_t storage keeps the 8-byte alignment that a vector of bytes does not
    // promise by its type.
    std::memcpy(storage.data(), rgba.data(), rgba.size());
    EXPECT_TRUE(KZMglDrawPixels(64, 4, GL_RGBA, GL_UNSIGNED_BYTE, storage.data()));
    const std::vector<unsigned char> shown = GLTestReadRGB(0, 0, 64, 4);
    // The read-back has three channels and the source four, so pixel 10 is compared at bytes 30
    // and 40. Alpha does not change the colours because the reset has turned blending off.
    for (size_t i = 0; i < 64 * 4; ++i) {
        ASSERT_EQ(shown[i * 3], rgba[i * 4]) << i;
        ASSERT_EQ(shown[i * 3 + 1], rgba[i * 4 + 1]) << i;
        ASSERT_EQ(shown[i * 3 + 2], rgba[i * 4 + 2]) << i;
    }
    // The handler captures the local warnings vector by reference, so it must not outlive this
    // test.
    OS.AssignOnWarningMessage(nullptr);
}

// Reading an odd-width rectangle fills exactly width x height x 3 bytes: a
// padded pack alignment would write past the end of the buffer.
TEST_F(GLDrawing, ReadPixelsFillsTightRowsOnly)
{
    const int width = 7;
    const int height = 5;
    const std::vector<unsigned char> pixels = GLTestPattern(width, height, 3);
    KZMglRasterPos2i_For_DrawPixels(0, 0);
    ASSERT_TRUE(KZMglDrawPixels(width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data()));

    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    // Tight rows are 21 bytes, 105 in all. Padded to 24 they would end at 4 x 24 + 21 = 117, and
    // those 12 extra bytes would land in the 16 guard bytes, where the check below sees them.
    std::vector<unsigned char> buffer(pixels.size() + 16, 0xAB);
    EXPECT_TRUE(KZMglReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, buffer.data()));
    EXPECT_EQ(std::vector<unsigned char>(buffer.begin(), buffer.begin() + pixels.size()), pixels);
    EXPECT_EQ(std::vector<unsigned char>(buffer.begin() + pixels.size(), buffer.end()),
              std::vector<unsigned char>(16, 0xAB));
    EXPECT_EQ(Integer(GL_PACK_ALIGNMENT), 8);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);

    EXPECT_FALSE(KZMglReadPixels(0, 0, 2, 2, GL_RGB, GL_UNSIGNED_BYTE, nullptr));
    EXPECT_FALSE(KZMglReadPixels(0, 0, -1, 2, GL_RGB, GL_UNSIGNED_BYTE, buffer.data()));
}

TEST_F(GLDrawing, RasterPositionMovesByTheNegatedOffset)
{
    const std::vector<unsigned char> block = GLTestPattern(2, 2, 3);
    // The arguments are offsets that get negated: (-10, -5) puts the lower left corner of the
    // block at pixel (10, 5).
    KZMglRasterPos2f_For_DrawPixels(-10, -5);
    ASSERT_TRUE(KZMglDrawPixels(2, 2, GL_RGB, GL_UNSIGNED_BYTE, block.data()));
    EXPECT_EQ(GLTestReadRGB(10, 5, 2, 2), block);

    // A position left of the window still draws the visible part.
    PixelSpace();
    const std::vector<unsigned char> row = GLTestPattern(30, 1, 3);
    KZMglRasterPos2i_For_DrawPixels(20, 0);
    GLint valid = 0;
    // GL marks a raster position set outside the view volume as invalid and then ignores
    // glDrawPixels, so the position has to get to x = -20 while staying valid.
    glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    EXPECT_EQ(valid, GL_TRUE);
    ASSERT_TRUE(KZMglDrawPixels(30, 1, GL_RGB, GL_UNSIGNED_BYTE, row.data()));
    // Pixels 0 to 19 fall left of the window and 20 to 29 land at x = 0 to 9. Pixel 20 starts at
    // byte 20 x 3 = 60.
    EXPECT_EQ(GLTestReadRGB(0, 0, 10, 1), std::vector<unsigned char>(row.begin() + 60, row.end()));

    // (0, 0) is the origin itself.
    PixelSpace();
    KZMglRasterPos2f_For_DrawPixels(0, 0);
    GLfloat position[4] = {-1, -1, -1, -1};
    glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
    EXPECT_EQ(position[0], 0.0f);
    EXPECT_EQ(position[1], 0.0f);
}

TEST_F(GLDrawing, ResetStateRestoresTheNeutralPipeline)
{
    // Neutral here is not the same as GL's initial state: GL starts with dithering on, yet the
    // reset must leave it off. The ambient light checked below, (0, 0, 0, 1), also differs from
    // GL's own default.
    const GLenum capabilities[] = {GL_TEXTURE_2D, GL_COLOR_MATERIAL, GL_LINE_SMOOTH, GL_POLYGON_SMOOTH,
                                   GL_LINE_STIPPLE, GL_CULL_FACE, GL_POLYGON_STIPPLE, GL_POLYGON_OFFSET_FILL,
                                   GL_ALPHA_TEST, GL_BLEND, GL_DEPTH_TEST, GL_DITHER, GL_FOG, GL_LIGHTING,
                                   GL_COLOR_LOGIC_OP, GL_STENCIL_TEST, GL_TEXTURE_1D};
    for (GLenum capability : capabilities) glEnable(capability);
    glColor4f(0.2f, 0.3f, 0.4f, 0.5f);
    const GLfloat ambient[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glPixelTransferf(GL_RED_SCALE, 0.5f);
    glPixelTransferf(GL_ALPHA_BIAS, 0.25f);
    glPixelTransferi(GL_MAP_COLOR, GL_TRUE);
    for (GLenum matrix : {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW}) {
        glMatrixMode(matrix);
        glTranslatef(1, 2, 3);
    }
    // The loop ends on GL_MODELVIEW, the very mode expected after the reset, so another one is
    // selected to make that check count.
    glMatrixMode(GL_PROJECTION);
    glLineWidth(3);
    glPointSize(4);

    KZMglResetState();

    for (GLenum capability : capabilities) EXPECT_FALSE(glIsEnabled(capability)) << std::hex << capability;
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{1, 1, 1, 1}));
    GLfloat lightAmbient[4];
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, lightAmbient);
    EXPECT_EQ(std::vector<float>(lightAmbient, lightAmbient + 4), (std::vector<float>{0, 0, 0, 1}));
    GLfloat value = -1;
    // Only the red scale and the alpha bias were changed above; the other channels are read to
    // show that the reset leaves them neutral too.
    for (GLenum scale : {GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE}) {
        glGetFloatv(scale, &value);
        EXPECT_EQ(value, 1.0f);
    }
    for (GLenum bias : {GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS}) {
        glGetFloatv(bias, &value);
        EXPECT_EQ(value, 0.0f);
    }
    EXPECT_EQ(Integer(GL_MAP_COLOR), GL_FALSE);
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (GLenum matrix : {GL_TEXTURE_MATRIX, GL_PROJECTION_MATRIX, GL_MODELVIEW_MATRIX}) {
        GLfloat m[16];
        glGetFloatv(matrix, m);
        EXPECT_EQ(std::vector<float>(m, m + 16), identity) << std::hex << matrix;
    }
    EXPECT_EQ(Integer(GL_MATRIX_MODE), GL_MODELVIEW);
    glGetFloatv(GL_LINE_WIDTH, &value);
    EXPECT_EQ(value, 1.0f);
    glGetFloatv(GL_POINT_SIZE, &value);
    EXPECT_EQ(value, 1.0f);
}

TEST_F(GLDrawing, GetTexImageReadsTightRows)
{
    const int width = 5;
    const int height = 3;
    const std::vector<unsigned char> pixels = GLTestPattern(width, height, 3);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Rows of 5 RGB pixels are 15 bytes, so the default alignment of 4 would read them as 16 and
    // shear the texture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    // With a pack alignment of 8 the rows would end at 2 x 16 + 15 = 47 instead of 45, and the 8
    // guard bytes would show the overrun.
    std::vector<unsigned char> buffer(pixels.size() + 8, 0xCD);
    EXPECT_TRUE(KZMglGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, buffer.data()));
    EXPECT_EQ(std::vector<unsigned char>(buffer.begin(), buffer.begin() + pixels.size()), pixels);
    EXPECT_EQ(std::vector<unsigned char>(buffer.begin() + pixels.size(), buffer.end()),
              std::vector<unsigned char>(8, 0xCD));
    EXPECT_EQ(Integer(GL_PACK_ALIGNMENT), 8);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glDeleteTextures(1, &texture);
}

// Draws a quad of one colour through a display list.
void CompileQuad(TVX_glDisplayList& list, float red)
{
    ASSERT_TRUE(list.BeginCompile());
    // The colour is recorded in the list with the quad, so calling the list also sets the current
    // colour. The quad covers pixels 0 to 3 each way, which includes the probe at (1, 1).
    glColor3f(red, 0, 0);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(4, 0);
    glVertex2f(4, 4);
    glVertex2f(0, 4);
    glEnd();
    list.EndCompile();
}

TEST_F(GLDrawing, DisplayListsGoStaleTogether)
{
    TVX_glDisplayList first;
    TVX_glDisplayList second;
    CompileQuad(first, 1.0f);
    CompileQuad(second, 1.0f);
    ASSERT_NE(first.listName, 0u);
    // Compiling draws nothing.
    EXPECT_EQ(GLTestReadRGB(1, 1, 1, 1), (std::vector<unsigned char>{0, 0, 0}));
    EXPECT_TRUE(first.IsValid());
    EXPECT_TRUE(first.CallList());
    EXPECT_EQ(GLTestReadRGB(1, 1, 1, 1), (std::vector<unsigned char>{255, 0, 0}));

    // Kept aside because listName goes to 0 once the stale list is called, and the GL name must be
    // shown to be freed as well.
    const GLuint oldName = first.listName;
    TVX_glDisplayList::InvalidateAll();
    for (TVX_glDisplayList* list : {&first, &second}) {
        EXPECT_FALSE(list->CallList());
        EXPECT_EQ(list->listName, 0u);
        // The second call meets a list whose name is already 0 and must fail in the same way.
        EXPECT_FALSE(list->CallList());
    }
    EXPECT_FALSE(glIsList(oldName));

    // The canvas still holds the red quad from before; clearing it makes the next read prove that
    // the recompiled list draws.
    PixelSpace();
    CompileQuad(first, 1.0f);
    EXPECT_TRUE(first.CallList());
    EXPECT_EQ(GLTestReadRGB(1, 1, 1, 1), (std::vector<unsigned char>{255, 0, 0}));

    const GLuint name = first.listName;
    // Unlike the check after InvalidateAll, this one expects the name to be gone at once, with no
    // CallList in between.
    first.Invalidate();
    EXPECT_EQ(first.listName, 0u);
    EXPECT_FALSE(glIsList(name));
    // Held by pointer so that reset() runs the destructor at a known point, while the context is
    // current; the name is copied first because the object is gone afterwards.
    auto temporary = std::make_unique<TVX_glDisplayList>();
    CompileQuad(*temporary, 1.0f);
    const GLuint temporaryName = temporary->listName;
    ASSERT_TRUE(glIsList(temporaryName));
    temporary.reset();
    EXPECT_FALSE(glIsList(temporaryName));
}

}  // namespace
