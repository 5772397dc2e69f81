// The Geometric Hammer's guides under a real (virtual) display: the solid
// placed at the press is drawn where the press projection puts it, black
// under white (dashed black and white for the cylinder's hatch), only while
// the tool manager's deforming flag is set.
#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "core/TKZMLanguage.h"
#include "sculpt/SculptFixture.h"
#include "sculpt/TVX_Deformers.h"
#include "support/GLTestContext.h"

namespace {

constexpr int W = GLTestContext::kWidth;
constexpr int H = GLTestContext::kHeight;

enum class Shade { Background, White, Black, Other };

struct ShaperGuides : SculptTest {
    void SetUp() override
    {
        SculptTest::SetUp();
        ASSERT_TRUE(gl.Ready()) << gl.Failure();
        gl.MakeCurrent();
        viewport->Resize(0, 0, W, H);
        glViewport(0, 0, W, H);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        shaper = ToolNamed<TVX_GeometricShaper>(Lang.GetText(122));
        ASSERT_NE(shaper, nullptr);
        // The press projection halves view x and y and shifts them by
        // (0.1, -0.1): a view point (x, y, z) is drawn at (x / 2 + 0.1, y / 2 - 0.1).
        std::fill_n(shaper->pressProjection, 16, 0.0f);
        shaper->pressProjection[0] = shaper->pressProjection[5] = 0.5f;
        shaper->pressProjection[10] = shaper->pressProjection[15] = 1.0f;
        shaper->pressProjection[12] = 0.1f;
        shaper->pressProjection[13] = -0.1f;
        // The centre is drawn at the centre of pixel (cx, cy), where the press was.
        ViewPointAt(cx, cy, shaper->centre);
        shaper->centre[2] = -3.0f;
        shaper->pressX = Normalised(cx, W);
        shaper->pressY = Normalised(cy, H);
        Tools()->SetDeformingFlag(true);
    }
    void TearDown() override
    {
        Tools()->SetDeformingFlag(false);
        SculptTest::TearDown();
    }
    static float Normalised(int pixel, int size)
    {
        return (static_cast<float>(pixel) + 0.5f) * 2.0f / static_cast<float>(size) - 1.0f;
    }
    // The view-space x and y drawn at the centre of pixel (px, py).
    static void ViewPointAt(int px, int py, float* out)
    {
        out[0] = (Normalised(px, W) - 0.1f) * 2.0f;
        out[1] = (Normalised(py, H) + 0.1f) * 2.0f;
    }
    // Clears the canvas and draws the guide with the pointer in the top
    // right corner, away from every guide checked.
    void Draw()
    {
        glClear(GL_COLOR_BUFFER_BIT);
        shaper->OnDraw(nullptr, viewport, 0.95f, 0.95f);
        glFinish();
    }
    static Shade ShadeAt(int x, int y)
    {
        const std::vector<unsigned char> p = GLTestReadRGB(x, y, 1, 1);
        if (p == std::vector<unsigned char>{255, 255, 255}) return Shade::White;
        if (p == std::vector<unsigned char>{0, 0, 0}) return Shade::Black;
        if (p == std::vector<unsigned char>{128, 128, 128} || p == std::vector<unsigned char>{127, 127, 127})
            return Shade::Background;
        return Shade::Other;
    }
    // A double line crossed at (x, y) going along (dx, dy): white at most one
    // pixel from there, black on both sides of the white, background three
    // pixels further out.
    static void ExpectDoubleLineAcross(int x, int y, int dx, int dy)
    {
        SCOPED_TRACE(testing::Message() << "across (" << x << ", " << y << ")");
        int white = -2;
        for (int k = -1; k <= 1 && white == -2; ++k)
            if (ShadeAt(x + k * dx, y + k * dy) == Shade::White) white = k;
        ASSERT_NE(white, -2) << "no white line there";
        EXPECT_EQ(ShadeAt(x + (white - 1) * dx, y + (white - 1) * dy), Shade::Black);
        EXPECT_EQ(ShadeAt(x + (white + 1) * dx, y + (white + 1) * dy), Shade::Black);
        EXPECT_EQ(ShadeAt(x + (white - 3) * dx, y + (white - 3) * dy), Shade::Background);
        EXPECT_EQ(ShadeAt(x + (white + 3) * dx, y + (white + 3) * dy), Shade::Background);
    }
    // A dashed hatch line crossed at (x, y) across (dx, dy), running along
    // (ax, ay): pure white and black pixels that alternate along it.
    static void ExpectDashesAcross(int x, int y, int dx, int dy, int ax, int ay)
    {
        SCOPED_TRACE(testing::Message() << "hatch across (" << x << ", " << y << ")");
        int at = -2;
        for (int k = -1; k <= 1 && at == -2; ++k)
            if (ShadeAt(x + k * dx, y + k * dy) != Shade::Background) at = k;
        ASSERT_NE(at, -2) << "no hatch line there";
        const int px = x + at * dx, py = y + at * dy;
        const Shade first = ShadeAt(px, py), next = ShadeAt(px + ax, py + ay);
        EXPECT_TRUE(first == Shade::White || first == Shade::Black);
        EXPECT_TRUE(next == Shade::White || next == Shade::Black);
        EXPECT_NE(first, next);
    }
    // Whether the cross-hairs of the press are drawn (6 pixels right of it).
    static bool CrossHairs() { return ShadeAt(cx + 6, cy) != Shade::Background; }

    static constexpr int cx = 150, cy = 110;  // the pixel of the press and the centre
    GLTestContext& gl = GLTestContext::Get();
    TVX_GeometricShaper* shaper = nullptr;
};

// The sphere's circle: a view radius of 0.75 is 0.375 of the normalised
// width, 60 pixels across and 45 up; then the cross-hairs.
TEST_F(ShaperGuides, SphereCircleAroundTheCentre)
{
    shaper->type = TVX_GeometricShaper::Sphere;
    shaper->radii[0] = shaper->radii[1] = shaper->radii[2] = 0.75f;
    Draw();
    ExpectDoubleLineAcross(cx + 60, cy, 1, 0);
    ExpectDoubleLineAcross(cx - 60, cy, 1, 0);
    ExpectDoubleLineAcross(cx, cy + 45, 0, 1);
    ExpectDoubleLineAcross(cx, cy - 45, 0, 1);
    EXPECT_EQ(ShadeAt(cx + 40, cy + 20), Shade::Background);
    EXPECT_TRUE(CrossHairs());
}

// The box: the rectangle of the view box's placed corners, no cross-hairs;
// the Plane type with Depth on draws the same.
TEST_F(ShaperGuides, BoxRectangleOfTheViewBox)
{
    ViewPointAt(100, 70, shaper->viewBox);
    ViewPointAt(220, 180, shaper->viewBox + 3);
    shaper->viewBox[2] = -2.0f;
    shaper->viewBox[5] = -4.0f;
    for (const int type : {TVX_GeometricShaper::Box, TVX_GeometricShaper::Plane}) {
        SCOPED_TRACE(type);
        shaper->type = type;
        shaper->horizontal = shaper->vertical = false;
        shaper->depthOn = true;
        Draw();
        ExpectDoubleLineAcross(100, 125, 1, 0);
        ExpectDoubleLineAcross(220, 125, 1, 0);
        ExpectDoubleLineAcross(160, 70, 0, 1);
        ExpectDoubleLineAcross(160, 180, 0, 1);
        EXPECT_FALSE(CrossHairs());
    }
}

// The plane seen edge-on and the paraboloid's axis: a line through the
// centre across the whole viewport (horizontal with Horiz, vertical with
// Vert), then the cross-hairs.
TEST_F(ShaperGuides, PlaneAndParaboloidLineAcrossTheViewport)
{
    for (const int type : {TVX_GeometricShaper::Plane, TVX_GeometricShaper::Paraboloid}) {
        for (const bool horizontal : {true, false}) {
            SCOPED_TRACE(testing::Message() << "type " << type << (horizontal ? " Horiz" : " Vert"));
            shaper->type = type;
            shaper->horizontal = horizontal;
            shaper->vertical = !horizontal;
            shaper->depthOn = false;
            Draw();
            if (horizontal) {
                ExpectDoubleLineAcross(4, cy, 0, 1);
                ExpectDoubleLineAcross(W - 5, cy, 0, 1);
                EXPECT_EQ(ShadeAt(cx, 10), Shade::Background);
            } else {
                ExpectDoubleLineAcross(cx, 4, 1, 0);
                ExpectDoubleLineAcross(cx, H - 5, 1, 0);
                EXPECT_EQ(ShadeAt(10, cy), Shade::Background);
            }
            EXPECT_TRUE(CrossHairs());
        }
    }
}

// With Depth on, the cylinder and the paraboloid show the circle of their
// radius.
TEST_F(ShaperGuides, CylinderAndParaboloidWithDepthShowTheCircle)
{
    shaper->radii[0] = 0.75f;
    shaper->radii[1] = 0.5f;  // the paraboloid's exponent slot: not a radius of the guide
    for (const int type : {TVX_GeometricShaper::Cylinder, TVX_GeometricShaper::Paraboloid}) {
        SCOPED_TRACE(type);
        shaper->type = type;
        shaper->horizontal = shaper->vertical = false;
        shaper->depthOn = true;
        Draw();
        ExpectDoubleLineAcross(cx + 60, cy, 1, 0);
        ExpectDoubleLineAcross(cx, cy + 45, 0, 1);
        EXPECT_TRUE(CrossHairs());
    }
}

// The cylinder from the side: dashed hatch lines from each side of the
// cylinder toward the axis at fractions (k / 3)^2 of the way (the fourth on
// the axis, the fifth beyond it), and the axis as a double line.
TEST_F(ShaperGuides, CylinderHatchNarrowsTowardTheAxis)
{
    shaper->type = TVX_GeometricShaper::Cylinder;
    shaper->depthOn = false;
    // Radius 0.9 view units: 72 pixels across, 54 up. The box reaches from
    // pixel row 40 to 200 and column 30 to 290.
    shaper->radii[0] = 0.9f;
    ViewPointAt(30, 40, shaper->viewBox);
    ViewPointAt(290, 200, shaper->viewBox + 3);
    const float fractions[] = {0.0f, 1.0f / 9.0f, 4.0f / 9.0f, 16.0f / 9.0f};
    for (const bool vertical : {true, false}) {
        SCOPED_TRACE(vertical ? "Vert" : "Horiz");
        shaper->vertical = vertical;
        shaper->horizontal = !vertical;
        Draw();
        const int reach = vertical ? 72 : 54;
        const int centre = vertical ? cx : cy;
        for (const float s : fractions)
            for (const int side : {-reach, reach}) {
                const int at = static_cast<int>(std::lround(centre + (1.0f - s) * side));
                if (vertical)
                    ExpectDashesAcross(at, 20, 1, 0, 0, 1);  // a row below the box's reach: lines run the height
                else
                    ExpectDashesAcross(60, at, 0, 1, 1, 0);  // inside the box's columns
            }
        if (vertical) {
            ExpectDoubleLineAcross(cx, 4, 1, 0);
            EXPECT_EQ(ShadeAt(cx + 20, 20), Shade::Background);  // between two hatch lines
        } else {
            ExpectDoubleLineAcross(4, cy, 0, 1);
            EXPECT_EQ(ShadeAt(20, cy + 30), Shade::Background);  // left of the box: no hatch
            EXPECT_EQ(ShadeAt(60, cy + 15), Shade::Background);  // between two hatch lines
        }
        EXPECT_TRUE(CrossHairs());
    }
}

// Before a press and after the release (the deforming flag off) nothing is
// drawn; nor without a GL context.
TEST_F(ShaperGuides, NothingOutsideTheDrag)
{
    shaper->type = TVX_GeometricShaper::Plane;
    shaper->horizontal = true;
    shaper->vertical = shaper->depthOn = false;
    Tools()->SetDeformingFlag(false);
    Draw();
    EXPECT_EQ(ShadeAt(4, cy), Shade::Background);
    EXPECT_FALSE(CrossHairs());

    Tools()->SetDeformingFlag(true);
    glClear(GL_COLOR_BUFFER_BIT);
    gl.ReleaseCurrent();
    shaper->OnDraw(nullptr, viewport, 0.95f, 0.95f);
    ASSERT_TRUE(gl.MakeCurrent());
    glFinish();
    EXPECT_EQ(ShadeAt(4, cy), Shade::Background);
}

}  // namespace
