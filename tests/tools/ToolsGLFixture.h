#pragma once
// The tool tests that draw: the headless application of ToolsFixture.h with
// the shared OpenGL context current, viewport 0 covering the whole canvas,
// identity matrices (normalised coordinates), no depth test or blending, and
// the canvas cleared to mid grey (`grey`, as read back).

#include <GL/gl.h>

#include <vector>

#include "render/raster/TVX_Viewport.h"
#include "support/GLTestContext.h"
#include "tools/ToolsFixture.h"

struct ToolsGLTest : ToolsTest {
    static constexpr int W = GLTestContext::kWidth;
    static constexpr int H = GLTestContext::kHeight;

    void SetUp() override
    {
        ToolsTest::SetUp();
        ASSERT_TRUE(gl.Ready()) << gl.Failure();
        gl.MakeCurrent();
        viewport = viewports->Viewport(0);
        viewport->Resize(0, 0, W, H);
        glViewport(0, 0, W, H);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
        grey = GLTestReadRGB(0, 0, 1, 1);
    }
    // The RGB bytes of one pixel of the canvas.
    static std::vector<unsigned char> Pixel(int x, int y) { return GLTestReadRGB(x, y, 1, 1); }
    // Normalised coordinate of the centre of pixel `pixel` of `size`.
    static float Centre(int pixel, int size)
    {
        return (static_cast<float>(pixel) + 0.5f) * 2.0f / static_cast<float>(size) - 1.0f;
    }

    GLTestContext& gl = GLTestContext::Get();
    TVX_Viewport* viewport = nullptr;
    std::vector<unsigned char> grey;  // the cleared canvas
};
