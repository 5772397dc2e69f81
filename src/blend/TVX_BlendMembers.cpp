/*
 * Turns a blend id into the function that paints with it, and hands that lookup to the paint
 * dispatch. A constant table pairs the ids with their functions, and a lookup scans it and yields
 * null for an id it lacks. A second query tells for which ids a texel painted at alpha 0 comes out
 * as its backup. Nothing here paints; the installer must run before strokes can find their member
 * through the hooks.
 */
#include "blend/TVX_BlendMembers.h"

#include "paint/TVX_PaintApplication.h"

namespace blend_members {

// One table entry. A new blend needs its own row, or the lookup answers null for its id.
struct Row {
    int blend;
    TVX_BlendMember member;
};

// Every member built, by blend id.
constexpr Row kMembers[] = {
    {TVX_BLEND_REPLACE, &TVX_Blend_Replace},
    {TVX_BLEND_BLUR, &TVX_Blend_Blur},
    {TVX_BLEND_SMUDGE, &TVX_Blend_Smudge},
    {TVX_BLEND_PIXEL_BLUR, &TVX_Blend_PixelBlur},
    {TVX_BLEND_COLORIZE, &TVX_Blend_Colorize},
    {TVX_BLEND_MULTIPLY, &TVX_Blend_Multiply},
    {TVX_BLEND_OVERLAY, &TVX_Blend_Overlay},
    {TVX_BLEND_SCREEN, &TVX_Blend_Screen},
    {TVX_BLEND_RGB_UP, &TVX_Blend_RgbUp},
    {TVX_BLEND_SATURATION_UP, &TVX_Blend_SaturationUp},
    {TVX_BLEND_HUE_UP, &TVX_Blend_HueUp},
    {TVX_BLEND_SATURATION_TO_TARGET, &TVX_Blend_SaturationToTarget},
    {TVX_BLEND_HUE_TO_TARGET, &TVX_Blend_HueToTarget},
    {TVX_BLEND_TONE_DRIFT, &TVX_Blend_ToneDrift},
    {TVX_BLEND_RGB_DOWN, &TVX_Blend_RgbDown},
    {TVX_BLEND_SATURATION_DOWN, &TVX_Blend_SaturationDown},
    {TVX_BLEND_HUE_DOWN, &TVX_Blend_HueDown},
    {TVX_BLEND_LIGHTEN, &TVX_Blend_Lighten},
    {TVX_BLEND_LIGHTEN_ONLY, &TVX_Blend_LightenOnly},
    {TVX_BLEND_LIGHTNESS_TO_TARGET, &TVX_Blend_LightnessToTarget},
    {TVX_BLEND_DODGE, &TVX_Blend_Dodge},
    {TVX_BLEND_CONTRAST_UP, &TVX_Blend_ContrastUp},
    {TVX_BLEND_NATURAL_CONTRAST_UP, &TVX_Blend_NaturalContrastUp},
    {TVX_BLEND_HIGHLIGHT, &TVX_Blend_Highlight},
    {TVX_BLEND_NEUTRALIZE, &TVX_Blend_Neutralize},
    {TVX_BLEND_HIGHLIGHT_REMOVER, &TVX_Blend_HighlightRemover},
    {TVX_BLEND_DARKEN, &TVX_Blend_Darken},
    {TVX_BLEND_DARKEN_ONLY, &TVX_Blend_DarkenOnly},
    {TVX_BLEND_BURN, &TVX_Blend_Burn},
    {TVX_BLEND_CONTRAST_DOWN, &TVX_Blend_ContrastDown},
    {TVX_BLEND_NATURAL_CONTRAST_DOWN, &TVX_Blend_NaturalContrastDown},
    {TVX_BLEND_SHADE, &TVX_Blend_Shade},
    {TVX_BLEND_NOISE, &TVX_Blend_Noise},
    {TVX_BLEND_DESPECKLE, &TVX_Blend_Despeckle},
    {TVX_BLEND_EDGE_ENHANCE, &TVX_Blend_EdgeEnhance},
    {TVX_BLEND_EMBOSS, &TVX_Blend_Emboss},
    {TVX_BLEND_CLONE, &TVX_Blend_Clone},
    {TVX_BLEND_ERASE, &TVX_Blend_Erase},
};

}  // namespace blend_members

TVX_BlendMember TVX_BlendMemberFor(int blend)
{
    // The first match wins, so a second row with the same id would never be reached. Row order
    // does not matter otherwise.
    for (const blend_members::Row& row : blend_members::kMembers)
        if (row.blend == blend) return row.member;
    return nullptr;  // not built yet: refused by the dispatch
}

// True promises that alpha 0 rewrites the backup unchanged: with backup 90, colour 200 and alpha
// 0, the plain blend gives 90 + 0 x 110 / 255 = 90. False is the cautious answer, also given for
// ids without a row.
bool TVX_BlendMemberKeepsTexelsWithoutAlpha(int blend)
{
    // The members built on the plain blend alone; a member with a set-up,
    // tables or a shader of its own is not claimed without its own proof.
    return blend == TVX_BLEND_REPLACE || blend == TVX_BLEND_CLONE;
}

// Both hooks are filled before the paint application goes in, so a stroke arriving through it
// finds the lookup in place.
void TVX_InstallBlendMembers()
{
    TVX_BlendMemberHook.Install(&TVX_BlendMemberFor);
    TVX_BlendKeepsTexelsHook.Install(&TVX_BlendMemberKeepsTexelsWithoutAlpha);
    TVX_InstallSaturationFiller();
    // Strokes reach the members only through the paint application.
    TVX_InstallTouchupPaintApplication();
}
