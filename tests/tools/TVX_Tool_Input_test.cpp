// The common input handling of the tool base: brush adjustment, Shift
// constraint, the drag-to-angle mapping, and the depth guide's boxes.
#include "tools/ToolsFixture.h"
#include "tools/TVX_Tool.h"

namespace {

using CommonInput = ToolsTest;

// Drives the tool base by hand with presses, motions and releases, and checks what they leave in
// ToolSize, the motion locks and the output arguments. Positions are in tool units, 2 across a
// viewport, so the cases that depend on pixels fix the viewport's size first. ToolSize and the
// held keys live outside the tool, so a test that changes them puts them back at its end.
TEST_F(CommonInput, BrushAdjustmentTakesTheDrag)
{
    TVX_ToolManager* tools = Tools();
    TVX_Tool tool;
    float saved = ToolSize;
    ToolSize = 0.1f;
    tools->SetBrushAdjustmentMode(eBrushAdjustment_Size);
    EXPECT_FALSE(tool.OnMouse(nullptr, nullptr, 0, 0, 0.0f, -0.2f));
    // Up by a quarter of the viewport (0.5 tool units): 0.1 + 0.5.
    EXPECT_FALSE(tool.OnMotion(nullptr, nullptr, 0.0f, 0.3f));
    EXPECT_FLOAT_EQ(ToolSize, 0.6f);
    // Cut to thousandths and clamped.
    tool.OnMotion(nullptr, nullptr, 0.0f, -0.25345f);
    // The size is measured from the press, not from the motion before: -0.25345 lies 0.05345 below
    // -0.2, and 0.1 - 0.05345 = 0.04655 is cut to 0.046, where rounding would give 0.047.
    EXPECT_FLOAT_EQ(ToolSize, 0.046f);
    tool.OnMotion(nullptr, nullptr, 0.0f, 2.0f);
    EXPECT_FLOAT_EQ(ToolSize, 1.0f);
    tool.OnMotion(nullptr, nullptr, 0.0f, -2.0f);
    EXPECT_FLOAT_EQ(ToolSize, 0.0f);
    tool.OnMouse(nullptr, nullptr, 0, 1, 0.0f, 0.0f);
    EXPECT_EQ(tools->BrushAdjustmentMode(), eBrushAdjustment_None);
    EXPECT_TRUE(tool.OnMouse(nullptr, nullptr, 0, 0, 0.0f, 0.0f));
    ToolSize = saved;
}

TEST_F(CommonInput, ShiftConstraintChosenOnTheFirstMotions)
{
    TVX_Tool tool;
    tool.flags |= ToolFlag_ShiftConstraint;
    OS.SetShiftHeld(true);
    tool.OnMouse(nullptr, nullptr, 0, 0, 0.0f, 0.0f);
    tool.OnMotion(nullptr, nullptr, 0.1f, -0.02f);
    EXPECT_TRUE(tool.lockMotionY);
    EXPECT_FALSE(tool.lockMotionX);
    EXPECT_TRUE(tool.firstMotion);
    tool.OnMotion(nullptr, nullptr, 0.1f, -0.02f);
    // This motion is mainly vertical, so a fresh choice would go the other way.
    tool.OnMotion(nullptr, nullptr, 0.1f, 0.9f);  // third motion: the choice holds
    EXPECT_TRUE(tool.lockMotionY);
    EXPECT_FALSE(tool.firstMotion);
    EXPECT_EQ(tool.motionCount, 3);
    OS.SetShiftHeld(false);
}

TEST_F(CommonInput, AngleFromPixelDistance)
{
    struct Case {
        float pixels;
        bool alt;
        float degrees;
    };
    // The rows fit 0.1 degree a pixel up to 10 pixels, 49 degrees over the next 98, then 1 a
    // pixel. Beyond 100 degrees they fit steps of 5: 160 pixels would be 102 and gives 100. -3.7
    // pixels is -0.37, rounded to -0.4. With Alt, 100 pixels make 1 degree and the next 190 add
    // 19.
    const Case cases[] = {
        {0, false, 0},     {5, false, 0.5f},  {10, false, 1},     {108, false, 50},   {158, false, 100},
        {160, false, 100}, {163, false, 105}, {-3.7f, false, -0.4f}, {4, false, 0.4f}, {100, true, 1},
        {290, true, 20},   {295, true, 21},   {50, true, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pixels << (c.alt ? " alt" : ""));
        OS.SetAltHeld(c.alt);
        EXPECT_NEAR(TVX_Tool::GetAngleFromPixelDistanceInDegrees(c.pixels), c.degrees, 1e-4f);
    }
    OS.SetAltHeld(false);
}

TEST_F(CommonInput, TiltAndTwoDimensionalRotations)
{
    TVX_Tool tool;
    TVX_Viewport* viewport = viewports->Viewport(0);
    viewport->ViewportWidth = 200;
    viewport->ViewportHeight = 100;
    float angle = 0, m[16];
    // 0.1 tool units on 200 pixels: 10 pixels, 1 degree.
    tool.GetTiltRotationFromViewportMotion(viewport, 0.1f, angle, m);
    float r = static_cast<float>(M_PI / 180.0);
    EXPECT_FLOAT_EQ(angle, r);
    EXPECT_FLOAT_EQ(m[0], std::cos(r));
    EXPECT_FLOAT_EQ(m[1], -std::sin(r));
    EXPECT_FLOAT_EQ(m[4], std::sin(r));
    EXPECT_EQ(m[10], 1.0f);
    EXPECT_EQ(m[2], 0.0f);
    float h = 0, v = 0;
    // The vertical 0.2 is taken on the height of 100: 0.2 * 50 = 10 pixels, so both angles come to
    // 1 degree.
    tool.GetTwoDimRotationFromViewportMotion(viewport, 0.1f, 0.2f, h, v, m);
    EXPECT_FLOAT_EQ(h, r);
    EXPECT_FLOAT_EQ(v, r);
    // Ry x Rx, written out.
    EXPECT_FLOAT_EQ(m[0], std::cos(h));
    EXPECT_FLOAT_EQ(m[1], -std::sin(h) * std::sin(v));
    EXPECT_FLOAT_EQ(m[2], -std::sin(h) * std::cos(v));
    EXPECT_FLOAT_EQ(m[6], -std::sin(v));
}

TEST_F(CommonInput, DirectionSwitchesLockThePointer)
{
    struct Directed : TVX_Tool {
        bool DirectionIsEnabled() override { return true; }
    };
    Directed tool;
    tool.pressX = 0.1f;
    tool.pressY = 0.2f;
    tool.dirVert = false;
    float x = 0.5f, y = 0.6f;
    tool.PreProcess_fx_fy(x, y);
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(y, 0.2f);
    tool.dirDepth = true;
    // The call writes through its arguments, so y holds 0.2 by now and must be set anew.
    x = 0.5f, y = 0.6f;
    tool.PreProcess_fx_fy(x, y);
    EXPECT_EQ(y, 0.2f);  // depth dragged horizontally
    EXPECT_EQ(tool.currentX, 0.5f);
}

TEST_F(CommonInput, ConcentricBoxesWrap)
{
    const float expected[5] = {0.3f, 0.5f, 0.7f, 0.9f, 0.1f};
    // Each box lies a fifth further out and the whole part is dropped: 0.3 + 4 * 0.2 = 1.1 gives
    // 0.1.
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(2.0f * TVX_Tool_ConcentricBoxFraction(i, 0.3f), 2 * expected[i], 1e-6f);
}

TEST_F(CommonInput, Strengths)
{
    TVX_Viewport* viewport = viewports->Viewport(0);
    viewport->ViewportWidth = 200;
    viewport->ViewportHeight = 100;
    float zoom = viewport->GetZoomFactor();
    EXPECT_FLOAT_EQ(TVX_Tool::GetOneDimStrength(nullptr, viewport, 0, 0.1f, 0, 0.4f, false), 0.3f);
    EXPECT_FLOAT_EQ(TVX_Tool::GetOneDimStrength(nullptr, viewport, 0, 0.1f, 0, 0.4f, true), 0.3f * zoom);
    float out[2];
    TVX_Tool::GetTwoDimStrength(nullptr, viewport, out, 0, 0, 0.2f, 0.4f);
    EXPECT_FLOAT_EQ(out[0], 0.2f * zoom);
    // The 0.5 is height over width: 0.4 up and 0.2 across are both 20 pixels and give equal
    // strengths.
    EXPECT_FLOAT_EQ(out[1], 0.4f * zoom * 0.5f);
}

}  // namespace
