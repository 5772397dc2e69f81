#pragma once
// The 30 paint-layer blend types: their names and the mix functions with
// which a map source blends a layer onto its resolved image. The per-pixel
// arithmetic is that of the shader classes of TVX_BlendShaders.h; the mix
// functions reproduce it byte for byte on many pixels at once.
//
// A map layer (TVX_MapLayer) forwards its blend-type queries here and calls
// its mix function with its own strength.
//
// Mix functions are pure over their rectangle: they write only the pixels of
// columns x0 <= x < x1 and rows y0 <= y < y1, so the compositing pass may run
// disjoint rectangles on several threads at once. Each call runs the
// variant of the processor path in use (KZMCpuDispatch.h). The
// saturation-before-lightness table of KZMMath.h must be built first
// (start-up); the HLS modes also read ContrastTable and the saturation-up
// table of compositing's cutoff (TVX_HLS.h), neither of which is rewritten
// while they run. The compositor's own steps (fill, finish) and the mix
// function's type are in mesh/TKZMLayerComposite.h.

#include "mesh/TKZMLayerComposite.h"

constexpr int kTVX_BlendTypeCount = 30;
// Longest name with its terminator.
constexpr int kTVX_BlendTypeNameSize = 22;

// 30.
int TVX_GetBlendTypeCount();
// The long ("Normal") or short ("Norm") name of a blend type; "undef" for an
// id outside 0..29. The pointers are to constant texts.
const char* TVX_BlendTypeName(int type);
const char* TVX_BlendTypeNameShort(int type);
// The same copied into `out`, which holds kTVX_BlendTypeNameSize characters.
void TVX_GetBlendTypeName(int type, char* out);
void TVX_GetBlendTypeNameShort(int type, char* out);
// The mix function of a blend type; ids outside 0..29 mix as Normal.
TVX_MixMapLayersFunction TVX_GetMixFunction(int type);

#define TVX_DECLARE_MIX_FUNCTION(name)                                                                        \
    void MixMapLayers_##name(float strength, unsigned char* resultRGB, unsigned char* resultAlpha,           \
                             const unsigned char* layerRGB, const unsigned char* layerAlpha, int x0, int y0, \
                             int x1, int y1, int width, int height);
TVX_DECLARE_MIX_FUNCTION(Normal)
TVX_DECLARE_MIX_FUNCTION(Lighten)
TVX_DECLARE_MIX_FUNCTION(Darken)
TVX_DECLARE_MIX_FUNCTION(LightenOnly)
TVX_DECLARE_MIX_FUNCTION(DarkenOnly)
TVX_DECLARE_MIX_FUNCTION(Multiply)
TVX_DECLARE_MIX_FUNCTION(Overlay)
TVX_DECLARE_MIX_FUNCTION(Screen)
TVX_DECLARE_MIX_FUNCTION(HardLight)
TVX_DECLARE_MIX_FUNCTION(SoftLight)
TVX_DECLARE_MIX_FUNCTION(Dodge)
TVX_DECLARE_MIX_FUNCTION(Burn)
TVX_DECLARE_MIX_FUNCTION(Exclusion)
TVX_DECLARE_MIX_FUNCTION(Difference)
TVX_DECLARE_MIX_FUNCTION(Hue)
TVX_DECLARE_MIX_FUNCTION(HueUp)
TVX_DECLARE_MIX_FUNCTION(HueDown)
TVX_DECLARE_MIX_FUNCTION(Lightness)
TVX_DECLARE_MIX_FUNCTION(Saturation)
TVX_DECLARE_MIX_FUNCTION(SaturationUp)
TVX_DECLARE_MIX_FUNCTION(SaturationDown)
TVX_DECLARE_MIX_FUNCTION(RgbUp)
TVX_DECLARE_MIX_FUNCTION(RgbDown)
TVX_DECLARE_MIX_FUNCTION(Color)
TVX_DECLARE_MIX_FUNCTION(ContrastUp)
TVX_DECLARE_MIX_FUNCTION(ContrastDown)
TVX_DECLARE_MIX_FUNCTION(NaturalContrastUp)
TVX_DECLARE_MIX_FUNCTION(NaturalContrastDown)
TVX_DECLARE_MIX_FUNCTION(Highlight)
TVX_DECLARE_MIX_FUNCTION(Shade)
#undef TVX_DECLARE_MIX_FUNCTION
