// The three adjustment brushes: their blend ranges, the own parameters
// greyed out for the blend types that do not read them, and the light
// adjustment brush's lightness sampling with ALT.
#include <gtest/gtest.h>

#include "core/TKZMLanguage.h"
#include "paint/PaintTestScene.h"
#include "paint/TVX_PaintBrushes.h"
#include "render/raster/TVX_RenderSetup.h"
#include "tools/TVX_Parameter.h"
#include "tools/TVX_ToolManager.h"
#include "tools/presets/TVX_ToolPreset.h"

namespace {

struct AdjustmentBrushes : ToolsTest {
    void TearDown() override
    {
        OS.SetAltHeld(false);
        scripted.SetKeyDown(TOSKey::Alt, false);
        neutralizeLightness = 0.6f;
        samplingLightness = false;
        ForgetTheTestsToolAndUseThePicker();
        ToolsTest::TearDown();
    }
    static bool Enabled(TVX_Tool& tool, const void* data)
    {
        TVX_Parameter* entry = tool.FindParameter(data);
        EXPECT_NE(entry, nullptr);
        return entry && entry->DisplayEnabled();
    }
};

TEST_F(AdjustmentBrushes, RangesAndOwnParametersByBlendType)
{
    TVX_ColorCorrectionBrush colour;
    TVX_LightAdjustBrush light;
    TVX_TouchupEtcBrush etc;
    EXPECT_STREQ(colour.GetName(), "Color Adjustment Brush");
    EXPECT_STREQ(light.GetName(), Lang.GetText(1620));
    EXPECT_STREQ(etc.GetName(), Lang.GetText(1622));
    struct Range {
        TVX_TouchupBrush* brush;
        int min, max;
    } ranges[] = {{&colour, 7, 16}, {&light, 22, 30}, {&etc, 39, 42}};
    for (const Range& r : ranges) {
        EXPECT_EQ(r.brush->GetMinBlendType(), r.min);
        EXPECT_EQ(r.brush->GetMaxBlendType(), r.max);
        EXPECT_EQ(r.brush->GetTrueBlendType(), r.min);
    }
    // Which own parameter shows enabled, per stored type (no ALT).
    struct Case {
        TVX_TouchupBrush* brush;
        int type;
        const void* parameter;
        bool enabled;
    } cases[] = {
        {&colour, 7, &SaturationLowcutoff, true},       {&colour, 12, &SaturationLowcutoff, true},
        {&colour, 14, &SaturationLowcutoff, true},      {&colour, 8, &SaturationLowcutoff, false},
        {&light, 29, &neutralizeLightness, true},       {&light, 29, &neutralizeSampleRadius, true},
        {&light, 29, &ProjectionMultiplier, true},      {&light, 30, &neutralizeLightness, true},
        {&light, 30, &ProjectionMultiplier, false},     {&light, 22, &neutralizeLightness, false},
        {&light, 22, &neutralizeSampleRadius, false},   {&light, 22, &ProjectionMultiplier, false},
        {&etc, 39, &EdgeEnhanceThickness, false},       {&etc, 40, &ProjectionMultiplier, false},
        {&etc, 41, &EdgeEnhanceThickness, true},        {&etc, 42, &ProjectionMultiplier, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.brush->GetName() << " type " << c.type);
        c.brush->SetBlendType(c.type);
        c.brush->ClearParameters();
        c.brush->UpdateParameters();
        c.brush->UpdateParameters();  // rebuilt: still one entry each
        EXPECT_EQ(Enabled(*c.brush, c.parameter), c.enabled);
        int entries = 0;
        for (int i = 0; i < c.brush->parameters.Count(); ++i) entries += c.brush->parameters[i]->GetData() == c.parameter;
        EXPECT_EQ(entries, 1);
    }
    // ALT at the last press: Saturation Up-Down paints its twin (19), which
    // does not read the cutoff.
    colour.SetBlendType(12);
    colour.altAtPress = true;
    EXPECT_EQ(colour.GetBlendType(), 19);
    colour.UpdateParameters();
    EXPECT_FALSE(Enabled(colour, &SaturationLowcutoff));
    // The Resolution of one brush is the value of all.
    light.SetBlendType(29);
    light.UpdateParameters();
    etc.UpdateParameters();
    EXPECT_EQ(light.FindParameter(&ProjectionMultiplier)->GetData(), etc.FindParameter(&ProjectionMultiplier)->GetData());
    EXPECT_TRUE(etc.DoDrawGenericOverlayToolSpecific());
    colour.altAtPress = false;
    colour.SetBlendType(9);
    EXPECT_TRUE(colour.DoDrawGenericOverlayToolSpecific());
    colour.SetBlendType(7);
    EXPECT_FALSE(colour.DoDrawGenericOverlayToolSpecific());
}

// Neutralize with ALT alone: the idle step announces sampling once, and a
// click takes the lightness of the render's pixel without painting.
TEST_F(AdjustmentBrushes, LightnessSamplingWithAlt)
{
    PaintSheet sheet;
    sheet.Build(*viewports, 8, 6);
    TVX_LightAdjustBrush light;
    light.SetBlendType(29);
    Tools()->ChangeTool(nullptr, nullptr, &light);
    messages.clear();
    commands.clear();
    scripted.SetKeyDown(TOSKey::Alt, true);
    EXPECT_TRUE(light.OnIdle(sheet.mesh, sheet.viewport));
    EXPECT_TRUE(light.OnIdle(sheet.mesh, sheet.viewport));
    EXPECT_TRUE(samplingLightness);
    EXPECT_EQ(messages, (std::vector<std::string>{std::string("> ") + Lang.GetText(1790)}));
    EXPECT_EQ(commands, (std::vector<int>{1004}));
    TVX_RenderSetup* setup = sheet.viewport->RenderSetup;
    setup->ColorImage.SetDimensions(8, 6, 4);
    for (int i = 0; i < 48; ++i) {
        uint8_t* p = &setup->ColorImage.pixels[i * 4];
        p[0] = p[1] = p[2] = i == 5 * 8 + 6 ? 255 : uint8_t(i * 3);
        p[3] = 255;
    }
    messages.clear();
    commands.clear();
    // Column (0.7 + 1) x 4 = 6.8, row (0.9 + 1) x 3 = 5.7: pixel (6, 5).
    EXPECT_FALSE(light.OnMouse(sheet.mesh, sheet.viewport, 0, 0, 0.7f, 0.9f));
    EXPECT_EQ(neutralizeLightness, 1.0f);
    EXPECT_EQ(messages, (std::vector<std::string>{"> Sampled lightness - 100.0"}));
    EXPECT_EQ(commands, (std::vector<int>{15002}));
    EXPECT_FALSE(light.strokeInProgress);
    // Pixel (1, 2): (9 + 9 + 9) / 3 / 255 each.
    EXPECT_FALSE(light.OnMouse(sheet.mesh, sheet.viewport, 0, 0, -0.7f, -0.1f));
    EXPECT_FLOAT_EQ(neutralizeLightness, (51 / 255.0f + 51 / 255.0f + 51 / 255.0f) / 3.0f);
    // Outside the render: nothing.
    EXPECT_FALSE(light.OnMouse(sheet.mesh, sheet.viewport, 0, 0, 1.2f, 0.0f));
    EXPECT_FLOAT_EQ(neutralizeLightness, 51 / 255.0f);
    // ALT released: the next idle ends sampling and redraws once more.
    scripted.SetKeyDown(TOSKey::Alt, false);
    commands.clear();
    EXPECT_TRUE(light.OnIdle(sheet.mesh, sheet.viewport));
    EXPECT_FALSE(samplingLightness);
    EXPECT_EQ(commands, (std::vector<int>{1004}));
}

TEST_F(AdjustmentBrushes, TheFactoryBuildsThem)
{
    for (const char* name : {"TVX_ColorCorrectionBrush", "TVX_LightAdjustBrush", "TVX_TouchupEtcBrush",
                             "TVX_BleedBrush", "TVX_FloodFillBrush", "TVX_ConnectedLineBrush",
                             "TVX_CombinedGeometryBrush"}) {
        std::unique_ptr<TVX_Tool> tool(TVX_CreatePaintBrush(name));
        ASSERT_NE(tool, nullptr) << name;
        EXPECT_NE(dynamic_cast<TVX_TouchupBrush*>(tool.get()), nullptr) << name;
    }
}

}  // namespace

namespace {

// A tool preset is the user's file. Its "Type" index went to the list
// unchecked: -7 made the Color Adjustment Brush (blend types 7 to 16) blend
// 0, which paints the primary colour, and 10 made it blend 17, which has no
// member, so strokes painted nothing. An index outside the list is refused
// as a value that is not a number is: the type stays as it was.
TEST_F(AdjustmentBrushes, APresetsTypeOutsideTheListIsRefused)
{
    auto* brush = new TVX_ColorCorrectionBrush;  // the list owns it
    Tools()->AddToolToList(brush, Tools()->paintTools);
    ASSERT_EQ(Tools()->GetToolByName("Color Adjustment Brush"), brush);
    TVX_ToolPreset preset;
    preset.toolName = brush->GetName();
    preset.values.push_back({Lang.GetText(837), ""});
    struct Case {
        const char* stored;
        int blend;
    } cases[] = {{"0", 7}, {"3", 10}, {"9", 16}, {"-7", 9}, {"-1", 9}, {"10", 9}, {"2147483647", 9}, {"Type", 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        brush->SetBlendType(9);
        preset.values[0].value = c.stored;
        preset.Set();
        EXPECT_EQ(Tools()->currentTool, brush);
        EXPECT_EQ(brush->GetTrueBlendType(), c.blend);
    }
}

}  // namespace
