#pragma once
// The touch-up blend members of the blend floor: one function per blend id,
// each painting one triangle of a finished stroke into a map's current layer
// (contract of TVX_BlendMember, paint/TVX_BlendDispatch.h). Each is a
// complete instance of the software rasterizer over its own shader, built on
// the frame of TVX_BlendFrame.h.
//
// Threads: any; many calls at once on one map share the lock table of the
// options. A member keeps nothing between calls.

#include <cstdint>

#include "paint/TVX_BlendDispatch.h"

// 0, Replace: the texel moves from its backup toward the stroke colour (or
// the brush image) by the texel's mask-adjusted alpha.
bool TVX_Blend_Replace(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
// 44, Clone: Replace fed with the clone brush's picture of the viewport at
// the clone offset (all in the options).
bool TVX_Blend_Clone(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
// 45, Erase: on a map with an alpha mask the mask falls by the alpha byte's
// share and the colour stays; without one it is Replace (with the secondary
// colour the caller put into the vertex colours).
bool TVX_Blend_Erase(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);

// 32, Darken: every byte drops by D(alpha x mean of the source), white
// without a brush image. 33, Darken Only: each byte toward the source's
// where that is darker.
bool TVX_Blend_Darken(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
bool TVX_Blend_DarkenOnly(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
// 22, Lightness Up-Down, and 23, Lighten-Darken Only: their mirror images.
bool TVX_Blend_Lighten(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
bool TVX_Blend_LightenOnly(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
// 25, Dodge-Burn: colour dodge eased in over the darkest 8 values. 34, Burn:
// colour burn eased in over the brightest 8.
bool TVX_Blend_Dodge(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
bool TVX_Blend_Burn(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
// 11, RGB Up-Down: min(texel + source, 255) per byte. 18: max(texel - source, 0).
bool TVX_Blend_RgbUp(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
bool TVX_Blend_RgbDown(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
// 9, Overlay, and 10, Screen, of the source over the texel.
bool TVX_Blend_Overlay(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
bool TVX_Blend_Screen(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);

// The byte HLS members (scene/TVX_HLS.h): each texel goes to HLS and back.
// 13, Hue Up-Down: hue + D(((R + G + B) / 9) x strength byte) of the source,
// white without a brush image; 20, Hue Down: hue minus that shift; 15, Hue
// To Target: the source's hue.
bool TVX_Blend_HueUp(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
bool TVX_Blend_HueDown(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
bool TVX_Blend_HueToTarget(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
// 7, Colorize: the source's hue and saturation at the texel's lightness.
bool TVX_Blend_Colorize(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
// 19, Saturation Down: saturation - the source's mean. 14, Saturation To
// Target: toward the source's saturation at the rate of the context's
// cutoff. 12, Saturation Up-Down: + D(rate x source mean).
bool TVX_Blend_SaturationDown(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
bool TVX_Blend_SaturationToTarget(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
bool TVX_Blend_SaturationUp(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
// 24, Lightness To Target: the source's lightness, the saturation weighted
// by the texel's own lightness.
bool TVX_Blend_LightnessToTarget(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
// 28, Highlight-Shade, and 37, Shade: the natural contrast raise, keeping
// only texels whose lightness rises (28) or falls (37).
bool TVX_Blend_Highlight(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
bool TVX_Blend_Shade(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
// 26, Contrast Up-Down, and 35: every byte through the contrast row 127 +-
// half the strength byte times the source's brightness (white without a
// brush image).
bool TVX_Blend_ContrastUp(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
bool TVX_Blend_ContrastDown(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
// 27, Natural Contrast Up-Down, and 36: the same rows on the lightness alone.
bool TVX_Blend_NaturalContrastUp(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
bool TVX_Blend_NaturalContrastDown(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
// 16, Tone Drift: every channel + the drift of the context's brush colours
// (TVX_ToneDrift), clamped to 0..255.
bool TVX_Blend_ToneDrift(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
// The drift: the primary colour's bytes (trunc(255 x c)) minus the
// secondary's brought to the primary's HLS lightness.
void TVX_ToneDrift(const float primary[3], const float secondary[3], int drift[3]);

// The members whose mask follows their source's alpha or grey (the
// frame's per-texel coverage target).
// 2, Blur: toward the blurred viewport picture (the brush image) by
// TVX_BlurAlphaScalingMap of the mask-adjusted alpha; the mask toward the
// picture's alpha.
bool TVX_Blend_Blur(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
// Entry i = floor(sqrt(255 i)), the ramp of Blur's alpha (256 entries,
// constant).
const unsigned char* TVX_BlurAlphaScalingMap();
// 3, Smudge: toward the smudge image (the brush image) by the alpha adjusted
// twice by the mask; the mask toward the image's alpha.
bool TVX_Blend_Smudge(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
// 8, Multiply: the mask toward the source's grey level by the plain alpha,
// the colour untouched; nothing under "Lock Alpha Mask".
bool TVX_Blend_Multiply(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);

// The neighbourhood members of the map: windows held within the map, whose
// texels off its UV islands never count (TVX_OnIsland).
// 40, Despeckle: toward the mean of the up to 8 neighbours in the stroke
// backup, by the plain alpha times an ease-out of the largest deviation.
bool TVX_Blend_Despeckle(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
// 4, Pixel Blur: colour and mask toward the means of the 3 x 3 block (the
// texel included) by the mask-adjusted alpha; under "Lock Alpha Mask" only
// the colour.
bool TVX_Blend_PixelBlur(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);

// The neighbourhood members of the rendered viewport picture (the brush
// image): square windows whose positions off the picture read its nearest
// edge pixel, summed in time independent of the radius (TVX_WindowSums).
// 41, EdgeEnhance, and 42, Emboss: from the brightness R + G + B of the
// picture's window of radius TVX_WindowRadius(context.edgeThickness) against
// its centre pixel, the colour shifted away from the window's mean, or moved
// toward a grey relief. Without a brush image the colour stays.
bool TVX_Blend_EdgeEnhance(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
bool TVX_Blend_Emboss(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
// 29, Neutralize: toward the picture's colour shifted so that its window's
// alpha-weighted mean lightness becomes trunc(255 x lightness); a window
// without an opaque pixel leaves the colour. 30, Highlight Remover: the
// filler's picture (127 + what it removed) taken off the texel, by the alpha
// times the texel's lightness weight between 0.9 and 1.1 x lightness.
bool TVX_Blend_Neutralize(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
bool TVX_Blend_HighlightRemover(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
// The lightness weight of a pixel's first three bytes, their floored mean
// m: (m / 255 - weightMin) / (weightMax - weightMin) held to 0..1 in single
// precision (equal bounds: 1 above them, else 0).
float GetAlphaWeight(const unsigned char* pixel, float weightMin, float weightMax);
// The saturation filler, in place on a width x height RGBA picture with one
// depth per pixel (0: no surface): `passes` passes of a 3 x 3 average over
// the surface pixels, each weighted 1 - w^4 by its lightness weight between
// 0.9 x lightness and 1 (highlights feed nothing); pixels without a surface
// become `background` with alpha 0; then each colour byte becomes the
// picture's less the filled one's plus 127, held to 0..255. The passes run
// on the worker pool. Any thread (blend 30's render completion).
void TVX_GenerateSaturationFiller(unsigned char* pixels, int width, int height, const float* depth, int passes,
                                  float lightness, const unsigned char background[3]);
// Installs the filler on the brush's render-completion hook
// (TouchupBrush_GenerateSaturationFiller_CallBack); TVX_InstallBlendMembers does it.
void TVX_InstallSaturationFiller();

// 39, Noise: every byte of a texel moved by one offset
// floor((r - k) x (R + G + B) / 2048), r drawn from 0..2k - 1 for the
// strength byte k, R, G, B the source (white without a brush image).
bool TVX_Blend_Noise(const TVX_RasterizeOptions& options, const TVX_BlendContext& context);
// The draw of a texel: a number in 0..n-1 (0 for n <= 1) that depends only
// on the stroke's seed and the texel's index, so a stroke paints the same
// grain whichever triangle paints a texel on whichever thread.
int TVX_NoiseDraw(std::uint32_t seed, std::uint32_t texel, int n);

// The member of a blend id built so far, or null.
TVX_BlendMember TVX_BlendMemberFor(int blend);

// Whether the member of a blend id leaves a texel as it was, colour and
// mask, where its alpha is 0, and reports no paint for a triangle whose
// alpha is 0 everywhere: Replace and Clone (the plain blend, which writes
// the texel's backup back at alpha 0). False for every other id.
bool TVX_BlendMemberKeepsTexelsWithoutAlpha(int blend);

// Installs TVX_BlendMemberFor as the paint floor's TVX_BlendMemberHook (and
// TVX_BlendMemberKeepsTexelsWithoutAlpha as its TVX_BlendKeepsTexelsHook) and
// the paint application as the touch-up brush's: the one call that makes
// strokes paint (the composition root's). GUI thread, while no stroke is
// applied (start-up, tests).
void TVX_InstallBlendMembers();
