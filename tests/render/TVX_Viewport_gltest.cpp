// The viewport's matrices and frame cache against OpenGL itself, under a
// real (virtual) display.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <vector>

#include "core/gl/KZMglut.h"
#include "render/raster/TVX_Viewport.h"
#include "support/GLTestContext.h"
#include "core/KZMCoreHooks.h"

namespace viewport_gltest {

constexpr int W = GLTestContext::kWidth;
constexpr int H = GLTestContext::kHeight;

class ViewportGL : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.Ready()) << gl.Failure();
        KZMgl_AssignWindowHeightSource([] { return H; });
    }
    void TearDown() override
    {
        gl.MakeCurrent();
        KZMgl_AssignWindowHeightSource(nullptr);
    }

    GLTestContext& gl = GLTestContext::Get();
};

void ClearCanvas()
{
    KZMglResetState();
    glViewport(0, 0, W, H);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Fills the canvas with a picture in which every pixel differs from its
// neighbours.
void DrawPicture()
{
    ClearCanvas();
    glMatrixMode(GL_PROJECTION);
    glOrtho(0, W, 0, H, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    std::vector<unsigned char> picture = GLTestPattern(W, H, 3, 7);
    KZMglRasterPos2f_For_DrawPixels(0, 0);
    EXPECT_TRUE(KZMglDrawPixels(W, H, GL_RGB, GL_UNSIGNED_BYTE, picture.data()));
}

// The projection is computed by formula; it must be the matrix OpenGL's own
// orthographic call builds for the same volume.
TEST_F(ViewportGL, ProjectionMatchesOpenGLsOrthographicCall)
{
    struct Case {
        int width, height;
        float zoom;
        TVX_Vector3 min, max;
    } cases[] = {
        {640, 480, 1.0f, {-1, -1, -1}, {1, 1, 1}},
        {300, 900, 0.25f, {-5, 0, -2}, {5, 8, 7}},
        {1920, 1080, 40.0f, {0, 0, 0.5f}, {1, 1, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        TVX_Viewport viewport;
        viewport.Resize(0, 0, c.width, c.height);
        viewport.SetZoom(c.zoom);
        viewport.SetupMatrix(c.min, c.max);

        const double r = static_cast<double>(c.height) / c.width;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1.0, 1.0, -r, r, viewport.NearDistance, viewport.FarDistance);
        float fromGL[16];
        glGetFloatv(GL_PROJECTION_MATRIX, fromGL);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(viewport.ProjectionMatrix[i], fromGL[i], 1e-6f) << i;
    }
}

// SetupMatrix leaves the projection stack reset and selected; loading puts
// both matrices into OpenGL as they are.
TEST_F(ViewportGL, SetupLeavesProjectionResetAndLoadingLoads)
{
    TVX_Viewport viewport;
    viewport.SetToLeft(false);
    viewport.SetZoom(3.0f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glScalef(2.0f, 2.0f, 2.0f);
    glMatrixMode(GL_MODELVIEW);
    viewport.SetupMatrix({-1, -2, -3}, {3, 2, 1});

    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION);
    float m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    EXPECT_TRUE(KZMMatrix_IsIdentity4x4(m, 0.0f));

    viewport.LoadMatricesIntoGL();
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    EXPECT_TRUE(KZMMatrix_AreEqual4x4(m, viewport.ProjectionMatrix, 0.0f));
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    EXPECT_TRUE(KZMMatrix_AreEqual4x4(m, viewport.ModelViewMatrix, 0.0f));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The frame cache grabs exactly the viewport's rectangle (its y counted from
// the top of the window) and draws it back there.
TEST_F(ViewportGL, FrameCacheRoundTrip)
{
    TVX_Viewport viewport;
    viewport.Resize(40, 30, 100, 80);
    EXPECT_FALSE(viewport.IsCachedViewportValid());
    DrawPicture();
    const int bottom = H - 30 - 80;
    const std::vector<unsigned char> shown = GLTestReadRGB(40, bottom, 100, 80);
    viewport.OnCacheViewport();
    ASSERT_TRUE(viewport.IsCachedViewportValid());

    ClearCanvas();
    viewport.DrawCachedViewport();
    EXPECT_EQ(GLTestReadRGB(40, bottom, 100, 80), shown);
    // Nothing outside the rectangle.
    EXPECT_EQ(GLTestReadRGB(39, bottom, 1, 80), std::vector<unsigned char>(80 * 3, 0));
    EXPECT_EQ(GLTestReadRGB(40, bottom + 80, 100, 1), std::vector<unsigned char>(100 * 3, 0));

    // An invalidated cache draws nothing.
    viewport.InvalidateCachedViewport();
    EXPECT_FALSE(viewport.IsCachedViewportValid());
    ClearCanvas();
    viewport.DrawCachedViewport();
    EXPECT_EQ(GLTestReadRGB(40, bottom, 100, 80), std::vector<unsigned char>(100 * 80 * 3, 0));
}

// Without a current context nothing is grabbed and no GL state is touched.
TEST_F(ViewportGL, WithoutAContextNothingHappens)
{
    ClearCanvas();
    glMatrixMode(GL_PROJECTION);
    glScalef(3.0f, 3.0f, 3.0f);
    glMatrixMode(GL_MODELVIEW);

    TVX_Viewport viewport;
    gl.ReleaseCurrent();
    viewport.SetupMatrix({-1, -1, -1}, {1, 1, 1});
    viewport.LoadMatricesIntoGL();
    viewport.OnCacheViewport();
    viewport.DrawCachedViewport();
    EXPECT_FALSE(viewport.IsCachedViewportValid());
    EXPECT_NEAR(viewport.NearDistance, 0.9f, 1e-6f);  // the camera itself still works
    ASSERT_TRUE(gl.MakeCurrent());

    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    float m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    EXPECT_EQ(m[0], 3.0f);
}

}  // namespace viewport_gltest
