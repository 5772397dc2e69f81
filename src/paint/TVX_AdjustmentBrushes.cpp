/*
 * Three retouching brushes built on TVX_TouchupBrush, each narrowing it to a range of blend types
 * and adding percent sliders of its own. The constructors set the range and the icon;
 * UpdateParameters lets the base build its parameters first, then rebuilds the brush's own,
 * enabled according to the current blend type. The light brush can also pick a lightness from the
 * rendered viewport: OnIdle turns the key state into samplingLightness, and OnDraw and OnMouse act
 * on that flag, so they follow the keys as of the last idle.
 */
#include "paint/TVX_PaintBrushes.h"

#include <initializer_list>

#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/TVX_CommandIds.h"
#include "tools/TVX_Parameter.h"

// A fraction from 0 to 1, set either by its slider or by a sampling click in the viewport.
float neutralizeLightness = 0.6f;
float neutralizeSampleRadius = 0.1f;
float EdgeEnhanceThickness = 0.01f;
// OnIdle refreshes this only while the blend type is 29 and otherwise leaves the old value, so
// readers must test the blend type too.
bool samplingLightness = false;

namespace adjustment_brushes {

constexpr int kNeutralize = 29;

// The brush's range and starting type, in the order the constructors set them.
void SetRange(TVX_TouchupBrush& brush, int min, int max)
{
    brush.SetMinBlendType(min);
    brush.SetMaxBlendType(max);
    brush.SetBlendType(min);
}

// One own parameter, rebuilt once, greyed out outside its blend types.
void AddPercent(TVX_Tool& tool, const char* name, const char* hint, float* value, float min, float max, bool enabled)
{
    // The variable's address identifies its parameter, so deleting by it first keeps repeated
    // updates from stacking up sliders for one value.
    tool.DeleteParameter(value);
    tool.AddPercentParameter(name, hint, value, min, max)->SetDisplayEnabled(enabled);
}

}  // namespace adjustment_brushes

// ---- Colour adjustment ----

TVX_ColorCorrectionBrush::TVX_ColorCorrectionBrush()
{
    SetName("%s", "Color Adjustment Brush");
    SetHint("%s", "Color Adjustment Brush");
    adjustment_brushes::SetRange(*this, 7, 16);
    iconImage = TVX_GL_GetTextureFromList("Retouch_ColorCorrect");
}

void TVX_ColorCorrectionBrush::UpdateParameters()
{
    TVX_TouchupBrush::UpdateParameters();
    adjustment_brushes::AddPercent(*this, "Low Saturation Cutoff", "Low Saturation Cutoff", &SaturationLowcutoff,
                                   0.0f, 1.0f, TVX_BlendTypeIsOneOf(GetBlendType(), {7, 12, 14}));
}

bool TVX_ColorCorrectionBrush::DoDrawGenericOverlayToolSpecific()
{
    return TVX_BlendTypeIsOneOf(GetBlendType(), {9, 10, 16});
}

// ---- Light adjustment ----

TVX_LightAdjustBrush::TVX_LightAdjustBrush()
{
    SetName("%s", Lang.GetText(1620));
    SetHint("%s", Lang.GetText(1621));
    adjustment_brushes::SetRange(*this, 22, 30);
    iconImage = TVX_GL_GetTextureFromList("Retouch_LightAdjust");
}

void TVX_LightAdjustBrush::UpdateParameters()
{
    using adjustment_brushes::AddPercent;
    TVX_TouchupBrush::UpdateParameters();
    const int type = GetBlendType();
    // Types 29 and 30 share the lightness and radius sliders; the multiplier below, like the
    // sampling, belongs to 29 alone.
    const bool neutralizing = type == adjustment_brushes::kNeutralize || type == 30;
    AddPercent(*this, "Lightness", "Lightness", &neutralizeLightness, 0.0f, 1.0f, neutralizing);
    AddPercent(*this, "Sample Radius", "Sample Radius", &neutralizeSampleRadius, 0.01f, 0.2f, neutralizing);
    AddPercent(*this, Lang.GetText(1651), Lang.GetText(1652), &ProjectionMultiplier, 1.0f, 10.0f,
               type == adjustment_brushes::kNeutralize);
}

bool TVX_LightAdjustBrush::DoDrawGenericOverlayToolSpecific()
{
    return TVX_BlendTypeIsOneOf(GetBlendType(), {23, 28, 29, 30, 33, 37});
}

bool TVX_LightAdjustBrush::OnIdle(TVX_Mesh* mesh, TVX_Viewport* viewport)
{
    if (!TVX_TouchupBrush::OnIdle(mesh, viewport)) return false;
    if (GetBlendType() != adjustment_brushes::kNeutralize) return true;
    // Alt must be held alone; adding Shift or Ctrl ends sampling.
    const bool sampling = OS.IsAltHeldRightNow() && !OS.IsShiftHeldRightNow() && !OS.IsCtrlHeldRightNow();
    samplingLightness = sampling;
    // Acting only on a change gives one redraw per press or release instead of one per idle; the
    // release needs it too, to replace the cross hairs.
    if (sampling != samplingAtLastIdle) {
        if (sampling) OS.PrintMessageNoRepeat("%s", Lang.GetText(1790));
        KZMEvents_PushEvent(TVX_ToolCommand_RedrawAllViewports);
    }
    samplingAtLastIdle = sampling;
    return true;
}

void TVX_LightAdjustBrush::OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    if (GetBlendType() == adjustment_brushes::kNeutralize && samplingLightness) {
        DrawReferenceCrossHairs(viewport, x, y, true);
        return;
    }
    TVX_TouchupBrush::OnDraw(mesh, viewport, x, y);
}

bool TVX_LightAdjustBrush::OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y)
{
    if (GetBlendType() != adjustment_brushes::kNeutralize || state != 0 || !samplingLightness || !viewport)
        return TVX_TouchupBrush::OnMouse(mesh, viewport, button, state, x, y);
    // A sampling click: no stroke starts.
    const int column = static_cast<int>(viewport->UtoX(x));
    // Maps y from -1..1 to a row: at height 600, y = 0 gives 300, while y = 1 gives 600, which the
    // bounds test rejects for an image that high.
    const int row = static_cast<int>((1.0f + y) * viewport->ViewportHeight / 2.0f);
    const TVX_PaintImageView image = TVX_ViewportRender(viewport, false);
    if (image.pixels && image.bytesPerPixel >= 3 && column >= 0 && row >= 0 && column < image.width &&
        row < image.height) {
        // Rows are packed without padding: width 100, row 2, column 5 and 3 bytes per pixel give
        // offset 615.
        const uint8_t* p = image.pixels + (static_cast<size_t>(row) * image.width + column) * image.bytesPerPixel;
        // A plain mean, so channel order is irrelevant: 255, 128, 0 gives about 0.501, printed as
        // 50.1.
        const float lightness = (p[0] / 255.0f + p[1] / 255.0f + p[2] / 255.0f) / 3.0f;
        neutralizeLightness = lightness;
        OS.PrintMessageNoRepeat("Sampled lightness - %.1f", lightness * 100.0f);
        // The value changed behind its slider, so the panel is asked to rebuild.
        KZMEvents_PushEvent(TVX_Command_RebuildActionPanel);
    }
    // Reached even when no pixel was read; the lightness then keeps its value.
    return false;
}

// ---- Touch-up etc. ----

TVX_TouchupEtcBrush::TVX_TouchupEtcBrush()
{
    SetName("%s", Lang.GetText(1622));
    SetHint("%s", Lang.GetText(1623));
    adjustment_brushes::SetRange(*this, 39, 42);
    iconImage = TVX_GL_GetTextureFromList("Retouch_Etc");
}

void TVX_TouchupEtcBrush::UpdateParameters()
{
    TVX_TouchupBrush::UpdateParameters();
    // The brush starts at type 39, so both sliders begin greyed out until 41 or 42 is chosen.
    adjustment_brushes::AddPercent(*this, Lang.GetText(1624), Lang.GetText(1625), &EdgeEnhanceThickness, 0.01f, 0.2f,
                                   TVX_BlendTypeIsOneOf(GetBlendType(), {41, 42}));
    adjustment_brushes::AddPercent(*this, Lang.GetText(1651), Lang.GetText(1652), &ProjectionMultiplier, 1.0f, 10.0f,
                                   TVX_BlendTypeIsOneOf(GetBlendType(), {41, 42}));
}
