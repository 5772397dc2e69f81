// The shape brush's outline under a real (virtual) display: the rubber band
// from the press to the pointer shows while the button is down, and only
// then; a brush just chosen (never pressed) or released draws nothing.
#include <vector>

#include "paint/TVX_PaintBrushes.h"
#include "tools/ToolsGLFixture.h"

namespace {

struct ShapeOutlineGL : ToolsGLTest {
    // How many pixels of the canvas are not the cleared grey.
    int Marked()
    {
        glFinish();
        const std::vector<unsigned char> all = GLTestReadRGB(0, 0, W, H);
        int n = 0;
        for (size_t i = 0; i < all.size(); i += 3)
            n += all[i] != grey[0] || all[i + 1] != grey[1] || all[i + 2] != grey[2];
        return n;
    }
    TVX_CombinedGeometryBrush shape;
};

TEST_F(ShapeOutlineGL, OnlyWhileTheButtonIsDown)
{
    struct Case {
        const char* what;
        int lastState;
        int shapeType;
        bool drawn;
    };
    const Case cases[] = {
        {"rectangle, never pressed", -1, 0, false},
        {"ellipse, never pressed", -1, 1, false},
        {"rectangle, pressed", 0, 0, true},
        {"ellipse, pressed", 0, 1, true},
        {"rectangle, released", 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        glClear(GL_COLOR_BUFFER_BIT);
        shape.shapeType = c.shapeType;
        shape.lastState = c.lastState;
        shape.pressX = -0.5f;
        shape.pressY = -0.5f;
        shape.OnDraw(nullptr, viewport, 0.5f, 0.4f);
        if (c.drawn)
            EXPECT_GT(Marked(), 100);
        else
            EXPECT_EQ(Marked(), 0);
    }
}

}  // namespace
