#pragma once
// The blend shaders of the 30 paint-layer blend types (ids in
// TVX_LayerBlendModes.h). One small policy class per mode; the layer mixer
// feeds them pixel by pixel, and the software rasterizer (derived from its
// shader) texel by texel, so every user gets the same arithmetic.
//
// All arithmetic is on bytes held in ints; 8-bit products are divided through
// DivideBy255Table (KZMDivideBy255), which must be built before any shader
// runs (CreateDivideBy255Table at start-up). The HLS modes also read
// ContrastTable and Adjust_Saturation_Before_Lightness_To_Target_Table, and
// the Saturation modes the saturation-up table of their own cutoff
// (TVX_SaturationUpTable: compositing's unless SetSaturationCutoff chose
// another), which nothing rewrites while they read it.
//
// Two groups take the strength byte k differently:
//   coverage group: the effective alpha is a = D(c k), c the coverage;
//   amount group:   a = c, and k scales the size of the colour change.
// A pixel moves toward the mode's target colour r by a / 255 per channel:
//   d = d + D((r - d) a)   (modulo 256).
//
// Shader interface used by the rasterizer:
//   BlendPixel(destination, source, color, alpha): destination bytes 0..2 =
//   source moved toward the mode's target for colour `color` with coverage
//   `alpha`; byte 3 (if any) is left alone. destination may equal source.
// Interface used by the layer mixer:
//   EffectiveAlpha(c), then MixColor(out, d, s, a) for a != 0.

#include <algorithm>

#include "core/KZMMath.h"
#include "scene/TVX_HLS.h"
#include "render/raster/TVX_RasterizeOptions.h"

namespace TVX_Blend {

// D(n) for n in -65025..65025 as a signed quotient (truncated toward zero).
inline int SignedDivideBy255(int n)
{
    const int quotient = KZMDivideBy255(n);
    return (n < 0 && quotient != 0) ? quotient - 256 : quotient;
}

inline int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// (s0 + s1 + s2) / 3
inline int Average(const unsigned char* s) { return (s[0] + s[1] + s[2]) / 3; }

// The contrast row of the contrast modes for layer colour s and strength k.
inline int ContrastRow(const unsigned char* s, int k, bool up)
{
    const int g = KZMDivideBy255(Average(s) * k);
    return up ? 127 + g / 2 : 127 - g / 2;
}

}  // namespace TVX_Blend

// Common body of the layer shaders. Derived provides
//   void Target(unsigned char* r, const unsigned char* d, const unsigned char* s, int& a) const
// which may set a to 0 to leave the colour alone.
template <class Derived, bool kAmount>
struct TVX_LayerShader : TVX_ShaderBase {
    static constexpr bool kAmountGroup = kAmount;
    static constexpr bool kReadsPixelFields = false;

    int EffectiveAlpha(int coverage) const { return kAmount ? coverage : KZMDivideBy255(coverage * strengthByte); }

    void MixColor(unsigned char* out, const unsigned char* d, const unsigned char* s, int a) const
    {
        unsigned char r[3];
        static_cast<const Derived*>(this)->Target(r, d, s, a);
        for (int j = 0; j < 3; ++j)
            out[j] = static_cast<unsigned char>(d[j] + KZMDivideBy255((r[j] - d[j]) * a));
    }

    void BlendPixel(unsigned char* destination, const unsigned char* source, const unsigned char* color,
                    unsigned char alpha) const
    {
        const int a = EffectiveAlpha(alpha);
        if (a == 0) {
            if (destination != source)
                for (int j = 0; j < 3; ++j) destination[j] = source[j];
            return;
        }
        static_cast<const Derived*>(this)->MixColor(destination, source, color, a);
    }
};

// 0: r = s
struct TVX_Shader_Normal : TVX_LayerShader<TVX_Shader_Normal, false> {
    void Target(unsigned char* r, const unsigned char*, const unsigned char* s, int&) const
    {
        r[0] = s[0], r[1] = s[1], r[2] = s[2];
    }
};

// 1: no target: d = min(d + D(avg a), 255)
struct TVX_Shader_Lighten : TVX_LayerShader<TVX_Shader_Lighten, false> {
    void Target(unsigned char*, const unsigned char*, const unsigned char*, int&) const {}
    void MixColor(unsigned char* out, const unsigned char* d, const unsigned char* s, int a) const
    {
        const int lift = KZMDivideBy255(TVX_Blend::Average(s) * a);
        for (int j = 0; j < 3; ++j) out[j] = static_cast<unsigned char>(std::min(d[j] + lift, 255));
    }
};

// 2: no target: d = max(d - D(avg a), 0)
struct TVX_Shader_Darken : TVX_LayerShader<TVX_Shader_Darken, false> {
    void Target(unsigned char*, const unsigned char*, const unsigned char*, int&) const {}
    void MixColor(unsigned char* out, const unsigned char* d, const unsigned char* s, int a) const
    {
        const int drop = KZMDivideBy255(TVX_Blend::Average(s) * a);
        for (int j = 0; j < 3; ++j) out[j] = static_cast<unsigned char>(std::max(d[j] - drop, 0));
    }
};

// 3: r = max(d, s)
struct TVX_Shader_LightenOnly : TVX_LayerShader<TVX_Shader_LightenOnly, false> {
    void Target(unsigned char* r, const unsigned char* d, const unsigned char* s, int&) const
    {
        for (int j = 0; j < 3; ++j) r[j] = std::max(d[j], s[j]);
    }
};

// 4: r = min(d, s)
struct TVX_Shader_DarkenOnly : TVX_LayerShader<TVX_Shader_DarkenOnly, false> {
    void Target(unsigned char* r, const unsigned char* d, const unsigned char* s, int&) const
    {
        for (int j = 0; j < 3; ++j) r[j] = std::min(d[j], s[j]);
    }
};

// 5: r = D(s d)
struct TVX_Shader_Multiply : TVX_LayerShader<TVX_Shader_Multiply, false> {
    void Target(unsigned char* r, const unsigned char* d, const unsigned char* s, int&) const
    {
        for (int j = 0; j < 3; ++j) r[j] = KZMDivideBy255(s[j] * d[j]);
    }
};

// 6: screen and multiply blended by d
struct TVX_Shader_Overlay : TVX_LayerShader<TVX_Shader_Overlay, false> {
    void Target(unsigned char* r, const unsigned char* d, const unsigned char* s, int&) const
    {
        for (int j = 0; j < 3; ++j) {
            const int screen = 255 - KZMDivideBy255((255 - s[j]) * (255 - d[j]));
            const int multiplied = KZMDivideBy255(s[j] * d[j]);
            r[j] = KZMDivideBy255(screen * d[j] + multiplied * (255 - d[j]));
        }
    }
};

// 7: r = 255 - D((255 - d)(255 - s))
struct TVX_Shader_Screen : TVX_LayerShader<TVX_Shader_Screen, false> {
    void Target(unsigned char* r, const unsigned char* d, const unsigned char* s, int&) const
    {
        for (int j = 0; j < 3; ++j)
            r[j] = static_cast<unsigned char>(255 - KZMDivideBy255((255 - d[j]) * (255 - s[j])));
    }
};

// 8: r = clamp(d + 2s - 254)
struct TVX_Shader_HardLight : TVX_LayerShader<TVX_Shader_HardLight, false> {
    void Target(unsigned char* r, const unsigned char* d, const unsigned char* s, int&) const
    {
        for (int j = 0; j < 3; ++j) r[j] = static_cast<unsigned char>(TVX_Blend::Clamp255(d[j] + 2 * s[j] - 254));
    }
};

// 9: r = clamp(d + floor((s - 127) / 2))
struct TVX_Shader_SoftLight : TVX_LayerShader<TVX_Shader_SoftLight, false> {
    void Target(unsigned char* r, const unsigned char* d, const unsigned char* s, int&) const
    {
        // An arithmetic shift: -127 gives -64.
        for (int j = 0; j < 3; ++j) r[j] = static_cast<unsigned char>(TVX_Blend::Clamp255(d[j] + ((s[j] - 127) >> 1)));
    }
};

// 10: m = d 255 / (256 - s); r = min(m, 255) min(d, 8) / 8
struct TVX_Shader_Dodge : TVX_LayerShader<TVX_Shader_Dodge, false> {
    void Target(unsigned char* r, const unsigned char* d, const unsigned char* s, int&) const
    {
        for (int j = 0; j < 3; ++j) {
            const int m = d[j] * 255 / (256 - s[j]);
            r[j] = static_cast<unsigned char>(std::min(m, 255) * std::min<int>(d[j], 8) / 8);
        }
    }
};

// 11: m = (255 - d) 255 / (s + 1); r = 255 - min(m, 255) min(255 - d, 8) / 8
struct TVX_Shader_Burn : TVX_LayerShader<TVX_Shader_Burn, false> {
    void Target(unsigned char* r, const unsigned char* d, const unsigned char* s, int&) const
    {
        for (int j = 0; j < 3; ++j) {
            const int m = (255 - d[j]) * 255 / (s[j] + 1);
            r[j] = static_cast<unsigned char>(255 - std::min(m, 255) * std::min(255 - d[j], 8) / 8);
        }
    }
};

// 12: r = d + (255 - 2d) s / 255, the quotient taken with its sign
struct TVX_Shader_Exclusion : TVX_LayerShader<TVX_Shader_Exclusion, false> {
    void Target(unsigned char* r, const unsigned char* d, const unsigned char* s, int&) const
    {
        for (int j = 0; j < 3; ++j)
            r[j] = static_cast<unsigned char>(d[j] + TVX_Blend::SignedDivideBy255((255 - 2 * d[j]) * s[j]));
    }
};

// 13: r = |d - s|
struct TVX_Shader_Difference : TVX_LayerShader<TVX_Shader_Difference, false> {
    void Target(unsigned char* r, const unsigned char* d, const unsigned char* s, int&) const
    {
        for (int j = 0; j < 3; ++j) r[j] = static_cast<unsigned char>(d[j] > s[j] ? d[j] - s[j] : s[j] - d[j]);
    }
};

// Common body of the modes that work in HLS: Derived provides
//   void AdjustHLS(unsigned char* hd, const unsigned char* hs, const unsigned char* s, int& a) const
// changing the result's HLS triple hd (hs, the layer's, only with kLayerHLS).
template <class Derived, bool kAmount, bool kLayerHLS>
struct TVX_HLSShader : TVX_LayerShader<Derived, kAmount> {
    void Target(unsigned char* r, const unsigned char* d, const unsigned char* s, int& a) const
    {
        unsigned char hd[3], hs[3] = {};
        RGBToHLS(hd, d);
        if constexpr (kLayerHLS) RGBToHLS(hs, s);
        static_cast<const Derived*>(this)->AdjustHLS(hd, hs, s, a);
        HlsToRgb3(r, hd);
    }
};

// 14: the layer's hue
struct TVX_Shader_Hue : TVX_HLSShader<TVX_Shader_Hue, false, true> {
    void AdjustHLS(unsigned char* hd, const unsigned char* hs, const unsigned char*, int&) const { hd[0] = hs[0]; }
};

// 15, 16: hue turned up or down by D(((s0 + s1 + s2) / 9) k), modulo 256
template <class Derived, int kDirection>
struct TVX_HueShiftShader : TVX_HLSShader<Derived, true, false> {
    void AdjustHLS(unsigned char* hd, const unsigned char*, const unsigned char* s, int&) const
    {
        const int shift = KZMDivideBy255((s[0] + s[1] + s[2]) / 9 * this->strengthByte);
        hd[0] = static_cast<unsigned char>(hd[0] + kDirection * shift);
    }
};
struct TVX_Shader_HueUp : TVX_HueShiftShader<TVX_Shader_HueUp, 1> {};
struct TVX_Shader_HueDown : TVX_HueShiftShader<TVX_Shader_HueDown, -1> {};

// 17: the layer's lightness; the result's saturation first weighted by its own lightness
struct TVX_Shader_Lightness : TVX_HLSShader<TVX_Shader_Lightness, false, true> {
    void AdjustHLS(unsigned char* hd, const unsigned char* hs, const unsigned char*, int&) const
    {
        hd[2] = KZMDivideBy255(Adjust_Saturation_Before_Lightness_To_Target_Table[hd[1]] * hd[2]);
        hd[1] = hs[1];
    }
};

// The saturation-up table U of modes 18 and 19, for one cutoff.
struct TVX_SaturationUpCutoff {
    const unsigned char* saturationUp = TVX_SaturationUpTable(kTVX_CompositingSaturationCutoff);
    void SetSaturationCutoff(float cutoff) { saturationUp = TVX_SaturationUpTable(cutoff); }
};

// 18: saturation moved toward the layer's by U[S]
struct TVX_Shader_Saturation : TVX_HLSShader<TVX_Shader_Saturation, false, true>, TVX_SaturationUpCutoff {
    void AdjustHLS(unsigned char* hd, const unsigned char* hs, const unsigned char*, int&) const
    {
        hd[2] = static_cast<unsigned char>(hd[2] + KZMDivideBy255((hs[2] - hd[2]) * saturationUp[hd[2]]));
    }
};

// 19: saturation raised by D(U[S] avg)
struct TVX_Shader_SaturationUp : TVX_HLSShader<TVX_Shader_SaturationUp, false, false>, TVX_SaturationUpCutoff {
    void AdjustHLS(unsigned char* hd, const unsigned char*, const unsigned char* s, int&) const
    {
        hd[2] = static_cast<unsigned char>(
            std::min(hd[2] + KZMDivideBy255(saturationUp[hd[2]] * TVX_Blend::Average(s)), 255));
    }
};

// 20: saturation lowered by avg
struct TVX_Shader_SaturationDown : TVX_HLSShader<TVX_Shader_SaturationDown, false, false> {
    void AdjustHLS(unsigned char* hd, const unsigned char*, const unsigned char* s, int&) const
    {
        hd[2] = static_cast<unsigned char>(std::max(hd[2] - TVX_Blend::Average(s), 0));
    }
};

// 21: r = min(d + s, 255)
struct TVX_Shader_RgbUp : TVX_LayerShader<TVX_Shader_RgbUp, false> {
    void Target(unsigned char* r, const unsigned char* d, const unsigned char* s, int&) const
    {
        for (int j = 0; j < 3; ++j) r[j] = static_cast<unsigned char>(std::min(d[j] + s[j], 255));
    }
};

// 22: r = max(d - s, 0)
struct TVX_Shader_RgbDown : TVX_LayerShader<TVX_Shader_RgbDown, false> {
    void Target(unsigned char* r, const unsigned char* d, const unsigned char* s, int&) const
    {
        for (int j = 0; j < 3; ++j) r[j] = static_cast<unsigned char>(std::max(d[j] - s[j], 0));
    }
};

// 23: the layer's hue and saturation, the result's lightness
struct TVX_Shader_Color : TVX_HLSShader<TVX_Shader_Color, false, true> {
    void AdjustHLS(unsigned char* hd, const unsigned char* hs, const unsigned char*, int&) const
    {
        hd[0] = hs[0];
        hd[2] = hs[2];
    }
};

// 24, 25: every channel through the contrast row 127 +- g / 2
template <class Derived, bool kUp>
struct TVX_ContrastShader : TVX_LayerShader<Derived, true> {
    void Target(unsigned char* r, const unsigned char* d, const unsigned char* s, int&) const
    {
        const unsigned char* row = ContrastTable + TVX_Blend::ContrastRow(s, this->strengthByte, kUp) * 256;
        for (int j = 0; j < 3; ++j) r[j] = row[d[j]];
    }
};
struct TVX_Shader_ContrastUp : TVX_ContrastShader<TVX_Shader_ContrastUp, true> {};
struct TVX_Shader_ContrastDown : TVX_ContrastShader<TVX_Shader_ContrastDown, false> {};

// 26 to 29: the lightness through the contrast row. Highlight (28) and Shade
// (29) raise contrast like 26 but let the colour move only when the lightness
// does not fall (28) or does not rise (29).
enum class TVX_NaturalContrastKind { Up, Down, Highlight, Shade };

template <class Derived, TVX_NaturalContrastKind kKind>
struct TVX_NaturalContrastShader : TVX_HLSShader<Derived, true, false> {
    void AdjustHLS(unsigned char* hd, const unsigned char*, const unsigned char* s, int& a) const
    {
        const bool up = kKind != TVX_NaturalContrastKind::Down;
        const unsigned char old = hd[1];
        hd[1] = ContrastTable[TVX_Blend::ContrastRow(s, this->strengthByte, up) * 256 + old];
        if ((kKind == TVX_NaturalContrastKind::Highlight && hd[1] < old) ||
            (kKind == TVX_NaturalContrastKind::Shade && hd[1] > old))
            a = 0;
    }
};
struct TVX_Shader_NaturalContrastUp
    : TVX_NaturalContrastShader<TVX_Shader_NaturalContrastUp, TVX_NaturalContrastKind::Up> {};
struct TVX_Shader_NaturalContrastDown
    : TVX_NaturalContrastShader<TVX_Shader_NaturalContrastDown, TVX_NaturalContrastKind::Down> {};
struct TVX_Shader_Highlight : TVX_NaturalContrastShader<TVX_Shader_Highlight, TVX_NaturalContrastKind::Highlight> {};
struct TVX_Shader_Shade : TVX_NaturalContrastShader<TVX_Shader_Shade, TVX_NaturalContrastKind::Shade> {};
