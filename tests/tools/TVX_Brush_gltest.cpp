// The brush base's outline guides under a real (virtual) display: a white
// outline with a black one exactly one pixel outside it, in both directions,
// on a viewport wider than high.
#include "tools/TVX_Brush.h"
#include "tools/ToolsGLFixture.h"

namespace {

struct BrushGuidesGL : ToolsGLTest {
    TVX_Brush brush;
};

enum class Shade { Background, White, Black, Other };
Shade ShadeAt(int x, int y)
{
    const std::vector<unsigned char> p = ToolsGLTest::Pixel(x, y);
    if (p == std::vector<unsigned char>{255, 255, 255}) return Shade::White;
    if (p == std::vector<unsigned char>{0, 0, 0}) return Shade::Black;
    if (p == GLTestReadRGB(0, 0, 1, 1)) return Shade::Background;  // the canvas's corner stays grey
    return Shade::Other;
}

// Walking out from the centre (cx, cy) by (dx, dy): background up to the
// white outline at `reach` pixels, the black one right after it, then
// background again.
void ExpectOutlineAt(int cx, int cy, int dx, int dy, int reach)
{
    SCOPED_TRACE(testing::Message() << "direction " << dx << ", " << dy);
    for (int step = 0; step < reach; ++step)
        ASSERT_EQ(ShadeAt(cx + dx * step, cy + dy * step), Shade::Background) << step;
    EXPECT_EQ(ShadeAt(cx + dx * reach, cy + dy * reach), Shade::White);
    EXPECT_EQ(ShadeAt(cx + dx * (reach + 1), cy + dy * (reach + 1)), Shade::Black);
    EXPECT_EQ(ShadeAt(cx + dx * (reach + 2), cy + dy * (reach + 2)), Shade::Background);
}

// Both guides around pixel (160, 120), 60 pixels out horizontally and 40
// vertically.
TEST_F(BrushGuidesGL, BlackOutlineOnePixelOutsideTheWhite)
{
    const int cx = W / 2, cy = H / 2, reachX = 60, reachY = 40;
    const float x = Centre(cx, W), y = Centre(cy, H);
    const float rx = reachX * 2.0f / W, ry = reachY * 2.0f / H;
    for (bool round : {true, false}) {
        SCOPED_TRACE(round ? "round" : "rectangular");
        glClear(GL_COLOR_BUFFER_BIT);
        if (round)
            brush.DrawRoundGuide(nullptr, viewport, x, y, rx, ry);
        else
            brush.DrawRectangularGuide(nullptr, viewport, x, y, rx, ry);
        glFinish();
        ExpectOutlineAt(cx, cy, 1, 0, reachX);
        ExpectOutlineAt(cx, cy, -1, 0, reachX);
        ExpectOutlineAt(cx, cy, 0, 1, reachY);
        ExpectOutlineAt(cx, cy, 0, -1, reachY);
    }
    // The rectangle's corner: the black loop's corner one pixel out diagonally.
    EXPECT_EQ(ShadeAt(cx + reachX, cy + reachY), Shade::White);
    EXPECT_EQ(ShadeAt(cx + reachX + 1, cy + reachY + 1), Shade::Black);
}

// Without a context nothing is drawn and nothing fails.
TEST_F(BrushGuidesGL, NothingWithoutAContext)
{
    gl.ReleaseCurrent();
    brush.DrawRoundGuide(nullptr, viewport, 0.0f, 0.0f, 0.5f, 0.5f);
    brush.DrawRectangularGuide(nullptr, viewport, 0.0f, 0.0f, 0.5f, 0.5f);
    ASSERT_TRUE(gl.MakeCurrent());
    glFinish();
    EXPECT_EQ(ShadeAt(W / 2 + W / 4, H / 2), Shade::Background);
}

}  // namespace
