#include "scene/TVX_LayerBlendModes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/KZMMath.h"
#include "scene/TVX_HLS.h"
#include "scene/TVX_RasterizeOptions.h"

namespace {

struct BlendTypeNames {
    const char* name;
    const char* shortName;
};

constexpr BlendTypeNames kNames[kTVX_BlendTypeCount] = {
    {"Normal", "Norm"},
    {"Lighten", "Light."},
    {"Darken", "Dark."},
    {"Light Only", "Light Only"},
    {"Dark Only", "Dark Only"},
    {"Multiply", "Mult."},
    {"Overlay", "Overlay"},
    {"Screen", "Screen"},
    {"Hard Light", "Hard L."},
    {"Soft Light", "Soft L."},
    {"Dodge", "Dodge"},
    {"Burn", "Burn"},
    {"Exclusion", "Excl."},
    {"Difference", "Diff."},
    {"Hue", "Hue"},
    {"Hue Up", "Hue.Up"},
    {"Hue Down", "Hue.Dn"},
    {"Lightness", "Ltness"},
    {"Saturation", "Sat."},
    {"Saturation Up", "Sat.Up"},
    {"Saturation Down", "Sat.Dn"},
    {"RGB Up", "RGB.Up"},
    {"RGB Down", "RGB.Dn"},
    {"Color", "Color"},
    {"Contrast Up", "Con.Up"},
    {"Contrast Down", "Con.Down"},
    {"Natural Contrast Up", "Nt.Con.Up"},
    {"Natural Contrast Down", "Nt.Con.Down"},
    {"Highlight", "Highlight"},
    {"Shade", "Shade"},
};

bool IsBlendType(int type) { return type >= 0 && type < kTVX_BlendTypeCount; }

void CopyName(const char* name, char* out)
{
    std::strncpy(out, name, kTVX_BlendTypeNameSize - 1);
    out[kTVX_BlendTypeNameSize - 1] = '\0';
}

// --- The mixers ---
//
// The shaders of TVX_BlendShaders.h give the arithmetic pixel by pixel; the
// mixers below give the same bytes a run of pixels at a time, written as
// plain loops over bytes (and, for the HLS modes, over planes of one
// channel) that the compiler turns into vector code. Each run goes through
// the same steps: the effective alpha of every pixel, the mode's target
// colour, the move toward it, the cover. The tests compare them with the
// shaders over every pair of bytes.

// Pixels mixed together: their scratch buffers stay in the first-level cache.
constexpr int kRun = 64;

// Each mixer is compiled for AVX2 and for the basic instruction set, chosen
// once when the program loads. (No FMA: nothing may be fused.)
#define TVX_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#define TVX_MIX_INLINE inline __attribute__((always_inline))

// n / 255 truncated, for 0 <= n <= 65025: DivideBy255Table without the load
// (checked over the whole range), so it vectorizes.
TVX_MIX_INLINE unsigned Quotient255(unsigned n) { return (n + 1 + (n >> 8)) >> 8; }

// d + D((r - d) a): d moved toward r by a / 255, the quotient truncated
// toward zero; it never passes r, so it needs no wrap.
TVX_MIX_INLINE uint8_t Toward(uint8_t d, uint8_t r, uint8_t a)
{
    const uint8_t distance = static_cast<uint8_t>(std::max(d, r) - std::min(d, r));
    const uint16_t step = static_cast<uint16_t>(Quotient255(static_cast<uint16_t>(distance * a)));
    return r >= d ? static_cast<uint8_t>(d + step) : static_cast<uint8_t>(d - step);
}

// x + D(t m) modulo 256, for t in -255..255 and m in 0..255, the quotient
// taken with its sign.
TVX_MIX_INLINE uint8_t AddSignedQuotient(int x, int t, int m)
{
    const int step = static_cast<int>(Quotient255(static_cast<unsigned>((t < 0 ? -t : t) * m)));
    return static_cast<uint8_t>(t < 0 ? x - step : x + step);
}

TVX_MIX_INLINE int Average(const uint8_t* s) { return (s[0] + s[1] + s[2]) / 3; }

// The effective alpha of each pixel: D(c k) in the coverage group, c in the
// amount group. False when every one is 0 (the run changes nothing).
template <bool kAmount>
TVX_MIX_INLINE bool EffectiveAlphas(uint8_t* a, const uint8_t* coverage, int k, int count)
{
    unsigned any = 0;
    for (int i = 0; i < count; ++i) {
        a[i] = kAmount ? coverage[i] : static_cast<uint8_t>(Quotient255(static_cast<unsigned>(coverage[i] * k)));
        any |= a[i];
    }
    return any != 0;
}

TVX_MIX_INLINE void Triple(uint8_t* out, const uint8_t* in, int count)
{
    for (int i = 0; i < count; ++i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = in[i];
}

TVX_MIX_INLINE void MoveToward(uint8_t* d, const uint8_t* target, const uint8_t* a3, int bytes)
{
    for (int j = 0; j < bytes; ++j) d[j] = Toward(d[j], target[j], a3[j]);
}

// The result's cover grows even where a mode leaves the colour alone.
TVX_MIX_INLINE void Cover(uint8_t* cover, const uint8_t* a, int count)
{
    for (int i = 0; i < count; ++i)
        cover[i] = static_cast<uint8_t>(cover[i] + Quotient255(static_cast<unsigned>((255 - cover[i]) * a[i])));
}

// What a mode does to a run, after the effective alphas are known: `a3` holds
// each pixel's alpha three times (the mode may clear a pixel's to leave its
// colour), `target` is scratch of 3 kRun bytes.
struct MixRun {
    uint8_t* d;           // result RGB
    const uint8_t* s;     // layer RGB
    uint8_t* a3;          // effective alpha per byte
    const uint8_t* a;     // effective alpha per pixel
    uint8_t* target;      // scratch
    int k;                // strength byte
    int count;            // pixels
};

// Modes whose target byte depends on the result and layer bytes of its channel.
template <class Target>
struct ByteMode {
    static constexpr bool kAmount = false;
    static TVX_MIX_INLINE void Mix(const MixRun& run)
    {
        const int bytes = 3 * run.count;
        for (int j = 0; j < bytes; ++j) run.target[j] = Target::Of(run.d[j], run.s[j]);
        MoveToward(run.d, run.target, run.a3, bytes);
    }
};

struct NormalMode {
    static constexpr bool kAmount = false;
    static TVX_MIX_INLINE void Mix(const MixRun& run) { MoveToward(run.d, run.s, run.a3, 3 * run.count); }
};

// Quotients of Dodge and Burn in single precision: below 256 (the only ones
// the modes keep) they truncate to the integer quotient, since a remainder
// lies at least 1/256 from the next whole number; larger ones stay above 255.
TVX_MIX_INLINE int ClampedQuotient(int numerator, int divisor)
{
    return std::min(static_cast<int>(static_cast<float>(numerator) / static_cast<float>(divisor)), 255);
}

struct LightenOnlyTarget { static TVX_MIX_INLINE uint8_t Of(uint8_t d, uint8_t s) { return std::max(d, s); } };
struct DarkenOnlyTarget { static TVX_MIX_INLINE uint8_t Of(uint8_t d, uint8_t s) { return std::min(d, s); } };
struct MultiplyTarget {
    static TVX_MIX_INLINE uint8_t Of(uint8_t d, uint8_t s) { return static_cast<uint8_t>(Quotient255(s * d)); }
};
struct OverlayTarget {
    static TVX_MIX_INLINE uint8_t Of(uint8_t d, uint8_t s)
    {
        const unsigned screen = 255 - Quotient255(static_cast<unsigned>((255 - s) * (255 - d)));
        const unsigned multiplied = Quotient255(static_cast<unsigned>(s * d));
        return static_cast<uint8_t>(Quotient255(screen * d + multiplied * (255u - d)));
    }
};
struct ScreenTarget {
    static TVX_MIX_INLINE uint8_t Of(uint8_t d, uint8_t s)
    {
        return static_cast<uint8_t>(255 - Quotient255(static_cast<unsigned>((255 - d) * (255 - s))));
    }
};
struct HardLightTarget {
    static TVX_MIX_INLINE uint8_t Of(uint8_t d, uint8_t s)
    {
        return static_cast<uint8_t>(std::clamp(d + 2 * s - 254, 0, 255));
    }
};
struct SoftLightTarget {
    static TVX_MIX_INLINE uint8_t Of(uint8_t d, uint8_t s)
    {
        return static_cast<uint8_t>(std::clamp(d + ((s - 127) >> 1), 0, 255));
    }
};
struct DodgeTarget {
    static TVX_MIX_INLINE uint8_t Of(uint8_t d, uint8_t s)
    {
        return static_cast<uint8_t>((ClampedQuotient(d * 255, 256 - s) * std::min<int>(d, 8)) >> 3);
    }
};
struct BurnTarget {
    static TVX_MIX_INLINE uint8_t Of(uint8_t d, uint8_t s)
    {
        const int light = 255 - d;
        return static_cast<uint8_t>(255 - ((ClampedQuotient(light * 255, s + 1) * std::min(light, 8)) >> 3));
    }
};
struct ExclusionTarget {
    static TVX_MIX_INLINE uint8_t Of(uint8_t d, uint8_t s) { return AddSignedQuotient(d, 255 - 2 * d, s); }
};
struct DifferenceTarget {
    static TVX_MIX_INLINE uint8_t Of(uint8_t d, uint8_t s)
    {
        return static_cast<uint8_t>(std::max(d, s) - std::min(d, s));
    }
};
struct RgbUpTarget {
    static TVX_MIX_INLINE uint8_t Of(uint8_t d, uint8_t s) { return static_cast<uint8_t>(std::min(d + s, 255)); }
};
struct RgbDownTarget {
    static TVX_MIX_INLINE uint8_t Of(uint8_t d, uint8_t s) { return static_cast<uint8_t>(std::max(d - s, 0)); }
};

// Lighten and Darken add or take D(avg a) from every channel, limited to the byte.
template <bool kLighten>
struct LiftMode {
    static constexpr bool kAmount = false;
    static TVX_MIX_INLINE void Mix(const MixRun& run)
    {
        uint8_t* lift = run.target;
        for (int i = 0; i < run.count; ++i)
            lift[i] = static_cast<uint8_t>(Quotient255(static_cast<unsigned>(Average(run.s + 3 * i) * run.a[i])));
        uint8_t* lift3 = run.a3;  // the alphas are not needed any more
        Triple(lift3, lift, run.count);
        const int bytes = 3 * run.count;
        for (int j = 0; j < bytes; ++j)
            run.d[j] = kLighten ? static_cast<uint8_t>(std::min(run.d[j] + lift3[j], 255))
                                : static_cast<uint8_t>(std::max(run.d[j] - lift3[j], 0));
    }
};

// The contrast row 127 +- D(avg k) / 2 of the layer pixel.
template <bool kUp>
TVX_MIX_INLINE const unsigned char* ContrastRowOf(const uint8_t* s, int k)
{
    const int g = static_cast<int>(Quotient255(static_cast<unsigned>(Average(s) * k)));
    return ContrastTable + (kUp ? 127 + g / 2 : 127 - g / 2) * 256;
}

template <bool kUp>
struct ContrastMode {
    static constexpr bool kAmount = true;
    static TVX_MIX_INLINE void Mix(const MixRun& run)
    {
        for (int i = 0; i < run.count; ++i) {
            const unsigned char* row = ContrastRowOf<kUp>(run.s + 3 * i, run.k);
            for (int j = 3 * i; j < 3 * i + 3; ++j) run.target[j] = row[run.d[j]];
        }
        MoveToward(run.d, run.target, run.a3, 3 * run.count);
    }
};

// The HLS modes: the run's colours to HLS planes, the mode's change, and back.
struct HLSPlanes {
    uint8_t h[kRun], l[kRun], s[kRun];
};

TVX_MIX_INLINE void ToPlanes(uint8_t (*planes)[kRun], const uint8_t* rgb, int count)
{
    for (int i = 0; i < count; ++i)
        planes[0][i] = rgb[3 * i], planes[1][i] = rgb[3 * i + 1], planes[2][i] = rgb[3 * i + 2];
}

template <class Adjust, bool kAmountGroup, bool kLayerHLS>
struct HLSMode {
    static constexpr bool kAmount = kAmountGroup;
    static TVX_MIX_INLINE void Mix(const MixRun& run)
    {
        alignas(32) uint8_t rgb[3][kRun];
        HLSPlanes result, layer;
        ToPlanes(rgb, run.d, run.count);
        RGBToHLSPlanes(result.h, result.l, result.s, rgb[0], rgb[1], rgb[2], run.count);
        if constexpr (kLayerHLS) {
            ToPlanes(rgb, run.s, run.count);
            RGBToHLSPlanes(layer.h, layer.l, layer.s, rgb[0], rgb[1], rgb[2], run.count);
        }
        for (int i = 0; i < run.count; ++i)
            if (!Adjust::Change(result, layer, i, run.s + 3 * i, run.k)) run.a3[3 * i] = run.a3[3 * i + 1] = run.a3[3 * i + 2] = 0;
        HlsToRgb3Planes(rgb[0], rgb[1], rgb[2], result.h, result.l, result.s, run.count);
        for (int i = 0; i < run.count; ++i)
            run.target[3 * i] = rgb[0][i], run.target[3 * i + 1] = rgb[1][i], run.target[3 * i + 2] = rgb[2][i];
        MoveToward(run.d, run.target, run.a3, 3 * run.count);
    }
};

// Each changes pixel i of the result's planes; false leaves its colour alone.
struct HueChange {
    static TVX_MIX_INLINE bool Change(HLSPlanes& d, const HLSPlanes& s, int i, const uint8_t*, int)
    {
        d.h[i] = s.h[i];
        return true;
    }
};
template <int kDirection>
struct HueShiftChange {
    static TVX_MIX_INLINE bool Change(HLSPlanes& d, const HLSPlanes&, int i, const uint8_t* s, int k)
    {
        const int shift = static_cast<int>(Quotient255(static_cast<unsigned>((s[0] + s[1] + s[2]) / 9 * k)));
        d.h[i] = static_cast<uint8_t>(d.h[i] + kDirection * shift);
        return true;
    }
};
struct LightnessChange {
    static TVX_MIX_INLINE bool Change(HLSPlanes& d, const HLSPlanes& s, int i, const uint8_t*, int)
    {
        d.s[i] = static_cast<uint8_t>(
            Quotient255(static_cast<unsigned>(Adjust_Saturation_Before_Lightness_To_Target_Table[d.l[i]] * d.s[i])));
        d.l[i] = s.l[i];
        return true;
    }
};
struct SaturationChange {
    static TVX_MIX_INLINE bool Change(HLSPlanes& d, const HLSPlanes& s, int i, const uint8_t*, int)
    {
        d.s[i] = AddSignedQuotient(d.s[i], s.s[i] - d.s[i], Saturation_Up_Table[d.s[i]]);
        return true;
    }
};
struct SaturationUpChange {
    static TVX_MIX_INLINE bool Change(HLSPlanes& d, const HLSPlanes&, int i, const uint8_t* s, int)
    {
        const unsigned raise = Quotient255(static_cast<unsigned>(Saturation_Up_Table[d.s[i]] * Average(s)));
        d.s[i] = static_cast<uint8_t>(std::min(d.s[i] + raise, 255u));
        return true;
    }
};
struct SaturationDownChange {
    static TVX_MIX_INLINE bool Change(HLSPlanes& d, const HLSPlanes&, int i, const uint8_t* s, int)
    {
        d.s[i] = static_cast<uint8_t>(std::max(d.s[i] - Average(s), 0));
        return true;
    }
};
struct ColorChange {
    static TVX_MIX_INLINE bool Change(HLSPlanes& d, const HLSPlanes& s, int i, const uint8_t*, int)
    {
        d.h[i] = s.h[i];
        d.s[i] = s.s[i];
        return true;
    }
};
// Natural contrast: the lightness through the contrast row. Highlight (up,
// kKeep 1) lets the colour move only where the lightness does not fall,
// Shade (kKeep -1) only where it does not rise.
template <bool kUp, int kKeep>
struct NaturalContrastChange {
    static TVX_MIX_INLINE bool Change(HLSPlanes& d, const HLSPlanes&, int i, const uint8_t* s, int k)
    {
        const uint8_t old = d.l[i];
        d.l[i] = ContrastRowOf<kUp>(s, k)[old];
        return !((kKeep > 0 && d.l[i] < old) || (kKeep < 0 && d.l[i] > old));
    }
};

// One run of at most kRun pixels.
template <class Mode>
TVX_VECTOR_CLONES void MixRunOf(int k, uint8_t* d, uint8_t* cover, const uint8_t* s, const uint8_t* coverage,
                                int count)
{
    alignas(32) uint8_t a[kRun], a3[3 * kRun], target[3 * kRun];
    if (!EffectiveAlphas<Mode::kAmount>(a, coverage, k, count)) return;
    Triple(a3, a, count);
    Mode::Mix(MixRun{d, s, a3, a, target, k, count});
    Cover(cover, a, count);
}

template <class Mode>
void MixRectangle(float strength, unsigned char* resultRGB, unsigned char* resultAlpha,
                  const unsigned char* layerRGB, const unsigned char* layerAlpha, int x0, int y0, int x1, int y1,
                  int width)
{
    TVX_ShaderBase shader;
    shader.SetStrength(strength);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; x += kRun) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            MixRunOf<Mode>(shader.strengthByte, resultRGB + 3 * i, resultAlpha + i, layerRGB + 3 * i,
                           layerAlpha + i, std::min(kRun, x1 - x));
        }
}

using Mode_Normal = NormalMode;
using Mode_Lighten = LiftMode<true>;
using Mode_Darken = LiftMode<false>;
using Mode_LightenOnly = ByteMode<LightenOnlyTarget>;
using Mode_DarkenOnly = ByteMode<DarkenOnlyTarget>;
using Mode_Multiply = ByteMode<MultiplyTarget>;
using Mode_Overlay = ByteMode<OverlayTarget>;
using Mode_Screen = ByteMode<ScreenTarget>;
using Mode_HardLight = ByteMode<HardLightTarget>;
using Mode_SoftLight = ByteMode<SoftLightTarget>;
using Mode_Dodge = ByteMode<DodgeTarget>;
using Mode_Burn = ByteMode<BurnTarget>;
using Mode_Exclusion = ByteMode<ExclusionTarget>;
using Mode_Difference = ByteMode<DifferenceTarget>;
using Mode_Hue = HLSMode<HueChange, false, true>;
using Mode_HueUp = HLSMode<HueShiftChange<1>, true, false>;
using Mode_HueDown = HLSMode<HueShiftChange<-1>, true, false>;
using Mode_Lightness = HLSMode<LightnessChange, false, true>;
using Mode_Saturation = HLSMode<SaturationChange, false, true>;
using Mode_SaturationUp = HLSMode<SaturationUpChange, false, false>;
using Mode_SaturationDown = HLSMode<SaturationDownChange, false, false>;
using Mode_RgbUp = ByteMode<RgbUpTarget>;
using Mode_RgbDown = ByteMode<RgbDownTarget>;
using Mode_Color = HLSMode<ColorChange, false, true>;
using Mode_ContrastUp = ContrastMode<true>;
using Mode_ContrastDown = ContrastMode<false>;
using Mode_NaturalContrastUp = HLSMode<NaturalContrastChange<true, 0>, true, false>;
using Mode_NaturalContrastDown = HLSMode<NaturalContrastChange<false, 0>, true, false>;
using Mode_Highlight = HLSMode<NaturalContrastChange<true, 1>, true, false>;
using Mode_Shade = HLSMode<NaturalContrastChange<true, -1>, true, false>;

}  // namespace

#define TVX_DEFINE_MIX_FUNCTION(name)                                                                              \
    void MixMapLayers_##name(float strength, unsigned char* resultRGB, unsigned char* resultAlpha,                \
                             const unsigned char* layerRGB, const unsigned char* layerAlpha, int x0, int y0,      \
                             int x1, int y1, int width, int)                                                      \
    {                                                                                                             \
        MixRectangle<Mode_##name>(strength, resultRGB, resultAlpha, layerRGB, layerAlpha, x0, y0, x1, y1, width);   \
    }
TVX_DEFINE_MIX_FUNCTION(Normal)
TVX_DEFINE_MIX_FUNCTION(Lighten)
TVX_DEFINE_MIX_FUNCTION(Darken)
TVX_DEFINE_MIX_FUNCTION(LightenOnly)
TVX_DEFINE_MIX_FUNCTION(DarkenOnly)
TVX_DEFINE_MIX_FUNCTION(Multiply)
TVX_DEFINE_MIX_FUNCTION(Overlay)
TVX_DEFINE_MIX_FUNCTION(Screen)
TVX_DEFINE_MIX_FUNCTION(HardLight)
TVX_DEFINE_MIX_FUNCTION(SoftLight)
TVX_DEFINE_MIX_FUNCTION(Dodge)
TVX_DEFINE_MIX_FUNCTION(Burn)
TVX_DEFINE_MIX_FUNCTION(Exclusion)
TVX_DEFINE_MIX_FUNCTION(Difference)
TVX_DEFINE_MIX_FUNCTION(Hue)
TVX_DEFINE_MIX_FUNCTION(HueUp)
TVX_DEFINE_MIX_FUNCTION(HueDown)
TVX_DEFINE_MIX_FUNCTION(Lightness)
TVX_DEFINE_MIX_FUNCTION(Saturation)
TVX_DEFINE_MIX_FUNCTION(SaturationUp)
TVX_DEFINE_MIX_FUNCTION(SaturationDown)
TVX_DEFINE_MIX_FUNCTION(RgbUp)
TVX_DEFINE_MIX_FUNCTION(RgbDown)
TVX_DEFINE_MIX_FUNCTION(Color)
TVX_DEFINE_MIX_FUNCTION(ContrastUp)
TVX_DEFINE_MIX_FUNCTION(ContrastDown)
TVX_DEFINE_MIX_FUNCTION(NaturalContrastUp)
TVX_DEFINE_MIX_FUNCTION(NaturalContrastDown)
TVX_DEFINE_MIX_FUNCTION(Highlight)
TVX_DEFINE_MIX_FUNCTION(Shade)
#undef TVX_DEFINE_MIX_FUNCTION
#undef TVX_VECTOR_CLONES
#undef TVX_MIX_INLINE

namespace {

constexpr TVX_MixMapLayersFunction kMixFunctions[kTVX_BlendTypeCount] = {
    MixMapLayers_Normal,         MixMapLayers_Lighten,        MixMapLayers_Darken,
    MixMapLayers_LightenOnly,    MixMapLayers_DarkenOnly,     MixMapLayers_Multiply,
    MixMapLayers_Overlay,        MixMapLayers_Screen,         MixMapLayers_HardLight,
    MixMapLayers_SoftLight,      MixMapLayers_Dodge,          MixMapLayers_Burn,
    MixMapLayers_Exclusion,      MixMapLayers_Difference,     MixMapLayers_Hue,
    MixMapLayers_HueUp,          MixMapLayers_HueDown,        MixMapLayers_Lightness,
    MixMapLayers_Saturation,     MixMapLayers_SaturationUp,   MixMapLayers_SaturationDown,
    MixMapLayers_RgbUp,          MixMapLayers_RgbDown,        MixMapLayers_Color,
    MixMapLayers_ContrastUp,     MixMapLayers_ContrastDown,   MixMapLayers_NaturalContrastUp,
    MixMapLayers_NaturalContrastDown, MixMapLayers_Highlight, MixMapLayers_Shade,
};

}  // namespace

int TVX_GetBlendTypeCount() { return kTVX_BlendTypeCount; }

const char* TVX_BlendTypeName(int type) { return IsBlendType(type) ? kNames[type].name : "undef"; }

const char* TVX_BlendTypeNameShort(int type) { return IsBlendType(type) ? kNames[type].shortName : "undef"; }

void TVX_GetBlendTypeName(int type, char* out) { CopyName(TVX_BlendTypeName(type), out); }

void TVX_GetBlendTypeNameShort(int type, char* out) { CopyName(TVX_BlendTypeNameShort(type), out); }

TVX_MixMapLayersFunction TVX_GetMixFunction(int type)
{
    return IsBlendType(type) ? kMixFunctions[type] : MixMapLayers_Normal;
}

void MixMapLayers_FillInBlack(unsigned char* resultRGB, unsigned char* resultAlpha, int x0, int y0, int x1, int y1,
                              int width, int, const unsigned char*, const unsigned char*)
{
    if (x1 <= x0) return;
    const size_t count = static_cast<size_t>(x1 - x0);
    for (int y = y0; y < y1; ++y) {
        const size_t i = static_cast<size_t>(y) * width + x0;
        std::memset(resultRGB + 3 * i, 0, 3 * count);
        std::memset(resultAlpha + i, 0, count);
    }
}

void MixMapLayers_FillInGrid(unsigned char* resultRGB, unsigned char* resultAlpha, int x0, int y0, int x1, int y1,
                             int width, int, const unsigned char* colorA, const unsigned char* colorB)
{
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            const unsigned char* color = ((y ^ x) & 4) ? colorA : colorB;
            std::memcpy(resultRGB + 3 * i, color, 3);
            resultAlpha[i] = 0;
        }
    }
}
