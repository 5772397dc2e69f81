// The colour picker: the colour under the pointer at the release becomes the
// primary colour, or with ALT the secondary one.
#include <gtest/gtest.h>

#include "app/TVX_Application.h"
#include "core/TKZMLanguage.h"
#include "paint/PaintTestScene.h"
#include "paint/TVX_PaintBrushes.h"
#include "render/raster/TVX_RenderSetup.h"
#include "tools/TVX_Parameter.h"

namespace {

// Checks which pixel a click of the colour picker reads and where that colour goes. The fixture
// fills a lit and an unlit render with known values, makes the picker the current tool and resets
// both brush colours and the recorded commands and messages. The tests then click through Click
// and compare the brush colours with values that Expected reads straight from the same images.
constexpr int kW = 8, kH = 6;

struct ColorPicker : ToolsTest {
    void SetUp() override
    {
        ToolsTest::SetUp();
        sheet.Build(*viewports, kW, kH);
        TVX_RenderSetup* setup = sheet.viewport->RenderSetup;
        // A fatal failure here makes gtest skip the test body, so nothing writes through a null
        // setup; TearDown still runs.
        ASSERT_NE(setup, nullptr);
        // Lit and unlit renders with a distinct colour at every pixel.
        setup->ColorImage.SetDimensions(kW, kH, 4);
        setup->PixelColorImage.SetDimensions(kW, kH, 3);
        // The values stay within a byte: lit ones run from 200 down to 53, unlit ones from 0 up to
        // 237. Red alone differs at every pixel, so a wrong column, row or image shows up.
        for (int i = 0; i < kW * kH; ++i) {
            for (int c = 0; c < 3; ++c) {
                setup->ColorImage.pixels[i * 4 + c] = static_cast<uint8_t>(200 - i - c * 50);
                setup->PixelColorImage.pixels[i * 3 + c] = static_cast<uint8_t>(i * 5 + c);
            }
            setup->ColorImage.pixels[i * 4 + 3] = 255;
        }
        Tools()->ChangeTool(nullptr, nullptr, &picker);
        // Neither 0.5 nor 0.25 is a whole number of 255ths, so an untouched colour can't pass for
        // a picked one.
        std::fill(App->PrimaryBrushColor, App->PrimaryBrushColor + 3, 0.5f);
        std::fill(App->SecondaryBrushColor, App->SecondaryBrushColor + 3, 0.25f);
        // Cleared last, so whatever the setup and the tool change recorded doesn't count in the
        // tests.
        commands.clear();
        messages.clear();
    }
    void TearDown() override
    {
        OS.SetAltHeld(false);
        // The picker is a member of the fixture, so another tool must be current before it is
        // destroyed.
        Tools()->ChangeTool(nullptr, nullptr, Tools()->GetToolByName("Picker"));
        ToolsTest::TearDown();
    }
    // A click pressed at one place and released at another.
    bool Click(float px, float py, float rx, float ry)
    {
        // The press result is dropped; the caller judges the release.
        picker.OnMouse(sheet.mesh, sheet.viewport, 0, 0, px, py);
        return picker.OnMouse(sheet.mesh, sheet.viewport, 0, 1, rx, ry);
    }
    static std::array<float, 3> Expected(const TVX_RenderImage& image, int column, int row)
    {
        const uint8_t* p = image.pixels.data() + (row * image.width + column) * image.bytesPerPixel;
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
    }
    static std::array<float, 3> Colour(const float* c) { return {c[0], c[1], c[2]}; }
    PaintSheet sheet;
    TVX_ColorGrabberBrush picker;
};

TEST_F(ColorPicker, IdentityAndTheOneParameter)
{
    EXPECT_STREQ(picker.GetName(), Lang.GetText(900));
    EXPECT_FALSE(picker.flags & ToolFlag_Mirror);
    EXPECT_FALSE(picker.flags & ToolFlag_Symmetry);
    picker.ClearParameters();
    picker.UpdateParameters();
    // The second rebuild must not add the parameter again.
    picker.UpdateParameters();
    ASSERT_EQ(picker.parameters.Count(), 1);
    EXPECT_STREQ(picker.parameters[0]->GetName(), Lang.GetText(998));
    EXPECT_EQ(picker.parameters[0]->GetData(), &picker.pickUnlitColors);
    EXPECT_TRUE(picker.pickUnlitColors);
}

// The release position decides; columns and rows count from the bottom
// left, (fx + 1) / 2 x size truncated.
TEST_F(ColorPicker, TakesTheReleasePixelIntoTheChosenColour)
{
    TVX_RenderSetup* setup = sheet.viewport->RenderSetup;
    struct Case {
        float x, y;
        int column, row;
        bool unlit, alt;
    } cases[] = {
        {-1.0f, -1.0f, 0, 0, true, false},   {0.99f, 0.99f, 7, 5, true, false},
        {0.0f, 0.0f, 4, 3, false, false},    {-0.3f, 0.4f, 2, 4, true, true},
        {0.26f, -0.34f, 5, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        std::fill(App->PrimaryBrushColor, App->PrimaryBrushColor + 3, 0.5f);
        std::fill(App->SecondaryBrushColor, App->SecondaryBrushColor + 3, 0.25f);
        commands.clear();
        picker.pickUnlitColors = c.unlit;
        OS.SetAltHeld(c.alt);
        ASSERT_TRUE(Click(0.9f, 0.9f, c.x, c.y));
        const auto expected = Expected(c.unlit ? setup->PixelColorImage : setup->ColorImage, c.column, c.row);
        const std::array<float, 3> untouchedPrimary = {0.5f, 0.5f, 0.5f}, untouchedSecondary = {0.25f, 0.25f, 0.25f};
        EXPECT_EQ(Colour(App->PrimaryBrushColor), c.alt ? untouchedPrimary : expected);
        EXPECT_EQ(Colour(App->SecondaryBrushColor), c.alt ? expected : untouchedSecondary);
        // The order counts too: the command of the changed colour comes first.
        EXPECT_EQ(commands, (std::vector<int>{c.alt ? 12030 : 12028, 15001, 12015}));
    }
}

TEST_F(ColorPicker, OutsideTheRenderOrWithoutTextureChannelPicksNothing)
{
    // 1.0 lands on column 8 or row 6, one past the end; -1.3 and -1.5 are far enough out to
    // truncate to -1 rather than 0.
    for (auto [x, y] : {std::pair{1.0f, 0.0f}, {0.0f, 1.0f}, {-1.3f, 0.0f}, {0.0f, -1.5f}}) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        EXPECT_FALSE(Click(0.0f, 0.0f, x, y));
    }
    // A render smaller than the viewport (a resize since): its own size limits.
    sheet.viewport->RenderSetup->PixelColorImage.SetDimensions(4, 3, 3);
    // The position is scaled by the viewport, giving column 6 and row 4, outside the 4 x 3 image.
    // Scaled by the image it would be column 3, row 2, and would pick.
    EXPECT_FALSE(Click(0.0f, 0.0f, 0.5f, 0.5f));
    EXPECT_EQ(Colour(App->PrimaryBrushColor), (std::array<float, 3>{0.5f, 0.5f, 0.5f}));
    EXPECT_TRUE(commands.empty());
    sheet.viewport->DisplayMode = 1;
    EXPECT_FALSE(picker.OnMouse(sheet.mesh, sheet.viewport, 0, 0, 0.0f, 0.0f));
    EXPECT_EQ(messages, (std::vector<std::string>{std::string("! ") + Lang.GetText(1075)}));
    // The refusal is reported at the press; the release fails without a second message.
    EXPECT_FALSE(picker.OnMouse(sheet.mesh, sheet.viewport, 0, 1, 0.0f, 0.0f));
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(ColorPicker, TheFactoryBuildsIt)
{
    std::unique_ptr<TVX_Tool> tool(TVX_CreatePaintBrush("TVX_ColorGrabberBrush"));
    EXPECT_NE(dynamic_cast<TVX_ColorGrabberBrush*>(tool.get()), nullptr);
    std::unique_ptr<TVX_Tool> colour(TVX_CreatePaintBrush("TVX_ColorBrush"));
    EXPECT_NE(dynamic_cast<TVX_ColorBrush*>(colour.get()), nullptr);
    EXPECT_EQ(TVX_CreatePaintBrush("TVX_NoSuchBrush"), nullptr);
}

}  // namespace
