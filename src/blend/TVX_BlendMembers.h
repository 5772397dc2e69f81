#pragma once
// The touch-up blend members of the blend floor: one function per blend id,
// each painting one triangle of a finished stroke into a map's current layer
// (contract of TVX_BlendMember, paint/TVX_BlendDispatch.h). Each is a
// complete instance of the software rasterizer over its own shader, built on
// the frame of TVX_BlendFrame.h.
//
// Threads: any; many calls at once on one map share the lock table of the
// options. A member keeps nothing between calls.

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

// The member of a blend id built so far, or null.
TVX_BlendMember TVX_BlendMemberFor(int blend);

// Installs TVX_BlendMemberFor as the paint floor's TVX_BlendMemberHook and
// the paint application as the touch-up brush's: the one call that makes
// strokes paint (the composition root's). GUI thread, while no stroke is
// applied (start-up, tests).
void TVX_InstallBlendMembers();
