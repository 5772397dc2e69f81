/*
 * Checks the state a new tool or brush starts with and the values it works out from settings it
 * shares with others. Sizes and strengths live in globals, one set for plain tools and another for
 * brushes, so tests that write them save the old values and restore them at the end. Direction
 * changes are observed through the count of queued refreshes, hints through a callback, and the
 * brush's falloff through GetRadiusFactor alone.
 */
#include "tools/TVX_Tool.h"

#include "tools/ToolsFixture.h"
#include "tools/TVX_Brush.h"
#include "tools/TVX_Parameter.h"

namespace {

using ToolBase = ToolsTest;

TEST_F(ToolBase, NewToolDefaults)
{
    TVX_Tool tool;
    EXPECT_STREQ(tool.GetName(), "New Tool");
    // The whole word is pinned, so a change to a bit that neither list below names fails here too.
    EXPECT_EQ(tool.flags, 0xff887229u);
    const uint32_t set[] = {ToolFlag_AffectHidden, ToolFlag_CullingOptions, ToolFlag_ViewportInput, ToolFlag_NeedsMesh,
                            ToolFlag_LockNavigation};
    const uint32_t clear[] = {ToolFlag_AngleFade, ToolFlag_Mirror, ToolFlag_Symmetry, ToolFlag_ActOnRelease,
                              ToolFlag_PresetHiddenSurface, ToolFlag_MotionAnywhere, ToolFlag_NoMirrorRepeat,
                              ToolFlag_AxisLocks, ToolFlag_ShiftConstraint};
    for (uint32_t bit : set) EXPECT_NE(tool.flags & bit, 0u) << std::hex << bit;
    for (uint32_t bit : clear) EXPECT_EQ(tool.flags & bit, 0u) << std::hex << bit;
    // The historic word's top byte also holds the deformers' private shaper
    // bit; they set or clear it themselves.
    EXPECT_NE(tool.flags & ToolFlag_ShaperMode, 0u);
    EXPECT_EQ(tool.GetEffectiveCullingMethod(), TCullingMethod_None);
    EXPECT_FALSE(tool.RequiredCullingCalculations());
    EXPECT_FALSE(tool.DrawsOwnMouseCursor());
    EXPECT_EQ(tool.GetDepthName(), "Depth");
    EXPECT_TRUE(tool.dirHoriz && tool.dirVert && !tool.dirDepth);
}

// Switching off the only direction that is on switches it back on; every
// change of a switch queues the tool refresh, any other value nothing.
TEST_F(ToolBase, OneDirectionAlwaysStaysOn)
{
    TVX_Tool tool;
    tool.dirVert = false;
    tool.dirHoriz = false;
    // The switch is changed first and then reported by its address. With dirVert off and dirDepth
    // off by default, no direction is left, so the call turns dirHoriz on again.
    tool.OnDirChange(&tool.dirHoriz);
    EXPECT_TRUE(tool.dirHoriz);
    // The plain assignments queue nothing; the one call does, even though it ends by restoring the
    // switch.
    EXPECT_EQ(Count(12015), 1);
    tool.dirVert = true;
    tool.dirHoriz = false;
    tool.OnDirChange(&tool.dirHoriz);
    EXPECT_FALSE(tool.dirHoriz);
    EXPECT_EQ(Count(12015), 2);
    float other = 0;
    // The address matches none of the tool's switches, so the count stays at 2.
    tool.OnDirChange(&other);
    EXPECT_EQ(Count(12015), 2);
}

TEST_F(ToolBase, PressureVariants)
{
    TVX_Tool tool;
    float savedSize = ToolSize, savedStrength = ToolStrength;
    ToolSize = 0.5f;
    ToolStrength = 0.8f;
    tool.pressure = 0.0f;
    App->TabletPressureVariesPseudoSize = true;
    App->TabletPressureVariesStrength = true;
    // At zero pressure the size would be 0.5 * 0 = 0 but stops at 0.01, while the strength below
    // may fall to 0.
    EXPECT_FLOAT_EQ(tool.GetEffectiveSize(), 0.01f);
    EXPECT_FLOAT_EQ(tool.GetEffectiveStrength(), 0.0f);
    tool.pressure = 0.5f;
    EXPECT_FLOAT_EQ(tool.GetEffectiveSize(), 0.25f);
    App->TabletPressureVariesPseudoSize = false;
    App->TabletPressureVariesStrength = false;
    // The pressure is still 0.5 here; with the options off it no longer counts.
    EXPECT_FLOAT_EQ(tool.GetEffectiveSize(), 0.5f);
    EXPECT_FLOAT_EQ(tool.GetEffectiveStrength(), 0.8f);
    ToolSize = savedSize;
    ToolStrength = savedStrength;
}

// Tools share one value set; brushes share their own.
TEST_F(ToolBase, ValueSetsAreShared)
{
    TVX_Tool a, b;
    TVX_Brush c, d;
    float savedTool = ToolSize, savedBrush = SelectionBrushSize;
    a.SetSize(0.3f);
    EXPECT_EQ(b.GetSize(), 0.3f);
    c.SetSize(0.7f);
    EXPECT_EQ(d.GetSize(), 0.7f);
    EXPECT_EQ(a.GetSize(), 0.3f);
    ToolSize = savedTool;
    SelectionBrushSize = savedBrush;
}

TEST_F(ToolBase, HintIsShownAsData)
{
    std::string hint;
    OS.AssignOnPrintHint([&](const char* text) { hint = text; });
    TVX_Tool tool;
    // The text goes in as an argument, so its own %s and [b] must arrive unchanged; as the format,
    // its %s would ask for an argument nobody passed.
    tool.PrintHint(nullptr, "%s", "100%s [b]x[/b]");
    EXPECT_EQ(hint, "100%s [b]x[/b]");
}

// GetRadiusFactor: exact at the centre and for full hardness, cos^2 for 0.
TEST_F(ToolBase, BrushRadiusFactor)
{
    for (float h : {0.0f, 0.3f, 1.0f}) EXPECT_EQ(GetRadiusFactor(0.0f, 0.2f, h), 1.0f);
    for (float d : {0.0f, 0.05f, 0.2f}) EXPECT_EQ(GetRadiusFactor(d, 0.2f, 1.0f), 1.0f);
    // Halfway out the angle is 45 degrees, and cos^2 of that is 0.5; at the rim it is 90 degrees,
    // which gives 0.
    EXPECT_NEAR(GetRadiusFactor(0.1f, 0.2f, 0.0f), 0.5f, 1e-6f);
    EXPECT_NEAR(GetRadiusFactor(0.2f, 0.2f, 0.0f), 0.0f, 1e-6f);
    // Hardness 0.5: exponent 1, plain cosine.
    EXPECT_NEAR(GetRadiusFactor(0.1f, 0.3f, 0.5f), std::cos(M_PI / 6.0), 1e-6);
}

TEST_F(ToolBase, BrushUsesTheUsersMethodAndItsSliders)
{
    TVX_Brush brush;
    EXPECT_EQ(brush.GetEffectiveCullingMethod(), TCullingMethod_Smart);
    EXPECT_NE(brush.flags & ToolFlag_Mirror, 0u);
    EXPECT_NE(brush.flags & ToolFlag_AngleFade, 0u);
    EXPECT_FALSE(brush.DrawsOwnMouseCursor());
    brush.UpdateAllParameters();
    // This has to stop the test on failure, because the loop below indexes three parameters.
    ASSERT_EQ(brush.parameters.Count(), 3);
    struct Slider {
        const char* name;
        float* value;
        float min, max;
    };
    const Slider sliders[] = {{"Size", &SelectionBrushSize, 0.001f, 1.0f},
                              {"Strength", &SelectionBrushStrength, 0.01f, 1.0f},
                              {"Hardness", &SelectionBrushHardness, 0.0f, 1.0f}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        TVX_Parameter* p = brush.parameters[i];
        EXPECT_STREQ(p->GetName(), sliders[i].name);
        // Addresses are compared, not values: the slider must edit the shared brush global itself
        // rather than a copy.
        EXPECT_EQ(p->GetData(), sliders[i].value);
        EXPECT_EQ(p->GetFloatMin(), sliders[i].min);
        EXPECT_EQ(p->GetFloatMax(), sliders[i].max);
        EXPECT_TRUE(p->percent && p->overlayOnChange);
    }
    EXPECT_EQ(brush.GetSizeParameter(), brush.parameters[0]);
    EXPECT_EQ(brush.GetSpacingParameter(), nullptr);
    brush.path.Append(new TVX_Brush_Point(0.1f, 0.2f));
    // Losing the focus must drop the points gathered so far, so the path is given one first; an
    // empty path would pass without any clearing.
    brush.OnClearFocus();
    EXPECT_TRUE(brush.path.IsEmpty());
}

}  // namespace
