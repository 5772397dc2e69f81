#include "scene/TVX_LayerBlendModes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/KZMByteLanes.h"
#include "core/KZMCpuDispatch.h"
#include "core/KZMMath.h"
#include "scene/TVX_HLS.h"
#include "render/raster/TVX_RasterizeOptions.h"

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

}  // namespace

// --- The mixers ---
//
// The shaders of TVX_BlendShaders.h give the arithmetic pixel by pixel; the
// mixers below give the same bytes 64 pixels at a time. Each run goes
// through the same steps: the effective alpha of every pixel, the mode's
// target colour, the move toward it, the cover. Byte arithmetic runs in
// GCC vector types of sixteen 16-bit lanes, the even and the odd bytes of 32
// in turn (every product of two bytes fits 16 bits); the HLS modes convert
// planes of one channel (TVX_HLS.h). The tests compare all of it with the
// shaders over every pair of bytes.

// The mixers have a namespace of their own, which takes the lane steps by
// name: this file is compiled in a batch with its neighbours (the HLS planes'
// lanes of other types carry the same names), and a using-directive would
// carry every lane step into the files after it.
namespace blend_mixers {

using KZMLanes::ForBytes;
using KZMLanes::kVectorBytes;
using KZMLanes::Lanes;
using KZMLanes::Max;
using KZMLanes::Min;
using KZMLanes::Quotient255;
using KZMLanes::Toward;

// Pixels mixed together: a whole number of vectors, and their scratch
// buffers stay in the first-level cache. Shorter runs (the end of a row)
// are mixed in padded copies.
constexpr int kRun = 64;
constexpr int kRunBytes = 3 * kRun;

// Each mixer's run is compiled for the basic and the AVX2 processor paths
// (KZMCpuDispatch.h), everything it calls inlined into it, and a mix call
// uses the variant of the path in use when it starts. The AVX-512 path runs
// the AVX2 build: the mixers work in 32-byte vectors, and built for
// AVX-512F they ran more slowly on the machine measured.
#define TVX_MIX_INLINE inline __attribute__((always_inline))
#define TVX_LAMBDA_INLINE __attribute__((always_inline))

TVX_MIX_INLINE int Average(const uint8_t* s) { return (s[0] + s[1] + s[2]) / 3; }

// x + D(t m) modulo 256, for t in -255..255 and m in 0..255, the quotient
// taken with its sign.
TVX_MIX_INLINE uint8_t AddSignedQuotient(int x, int t, int m)
{
    const int step = static_cast<int>(Quotient255(static_cast<unsigned>((t < 0 ? -t : t) * m)));
    return static_cast<uint8_t>(t < 0 ? x - step : x + step);
}

// One run: kRun pixels of the result (RGB `d`, cover) and the layer (RGB
// `s`, `coverage`), the strength byte, the saturation-up table of the
// Saturation modes (TVX_HLS.h), and scratch: the effective alpha
// per pixel `a` and per byte `a3` (a mode may clear a pixel's three to leave
// its colour), and `target` for the mode's colours.
struct MixRun {
    uint8_t* __restrict d;
    uint8_t* __restrict cover;
    const uint8_t* __restrict s;
    const uint8_t* __restrict coverage;
    int k;
    const uint8_t* saturationUp;
    alignas(32) uint8_t a[kRun];
    alignas(32) uint8_t a3[kRunBytes];
    alignas(32) uint8_t target[kRunBytes];
};

TVX_MIX_INLINE void Triple(uint8_t* __restrict out, const uint8_t* __restrict in) { KZMLanes::Triple<kRun>(out, in); }

// The colour of every pixel moved toward `target` by its alpha.
TVX_MIX_INLINE void MoveToward(MixRun& run, const uint8_t* target)
{
    ForBytes(run.d, run.d, target, run.a3, kRunBytes, [](Lanes d, Lanes r, Lanes a) TVX_LAMBDA_INLINE { return Toward(d, r, a); });
}

// Modes whose target byte depends on the result and layer bytes of its
// channel, in 16-bit lanes.
template <class Target>
struct ByteMode {
    static constexpr bool kAmount = false;
    static TVX_MIX_INLINE void Mix(MixRun& run)
    {
        ForBytes(run.target, run.d, run.s, run.s, kRunBytes, [](Lanes d, Lanes s, Lanes) TVX_LAMBDA_INLINE { return Target::Of(d, s); });
        MoveToward(run, run.target);
    }
};

// Modes whose target bytes need a division: one byte at a time.
template <class Target>
struct DivisionMode {
    static constexpr bool kAmount = false;
    static TVX_MIX_INLINE void Mix(MixRun& run)
    {
        for (int j = 0; j < kRunBytes; ++j) run.target[j] = Target::Of(run.d[j], run.s[j]);
        MoveToward(run, run.target);
    }
};

struct NormalMode {
    static constexpr bool kAmount = false;
    static TVX_MIX_INLINE void Mix(MixRun& run) { MoveToward(run, run.s); }
};

struct LightenOnlyTarget { static TVX_MIX_INLINE Lanes Of(Lanes d, Lanes s) { return Max(d, s); } };
struct DarkenOnlyTarget { static TVX_MIX_INLINE Lanes Of(Lanes d, Lanes s) { return Min(d, s); } };
struct MultiplyTarget { static TVX_MIX_INLINE Lanes Of(Lanes d, Lanes s) { return Quotient255(s * d); } };
struct OverlayTarget {
    static TVX_MIX_INLINE Lanes Of(Lanes d, Lanes s)
    {
        const Lanes screen = 255 - Quotient255((255 - s) * (255 - d));
        const Lanes multiplied = Quotient255(s * d);
        // A mix of two bytes by d: at most 255 x 255.
        return Quotient255(screen * d + multiplied * (255 - d));
    }
};
struct ScreenTarget {
    static TVX_MIX_INLINE Lanes Of(Lanes d, Lanes s) { return 255 - Quotient255((255 - d) * (255 - s)); }
};
// clamp(d + 2s - 254) without going below 0 in unsigned lanes.
struct HardLightTarget {
    static TVX_MIX_INLINE Lanes Of(Lanes d, Lanes s)
    {
        const Lanes sum = d + 2 * s;
        return sum > 254 ? Min(sum - 254, Lanes{} + 255) : Lanes{};
    }
};
// clamp(d + floor((s - 127) / 2)), where floor((s - 127) / 2) is
// floor((s + 1) / 2) - 64.
struct SoftLightTarget {
    static TVX_MIX_INLINE Lanes Of(Lanes d, Lanes s)
    {
        const Lanes sum = d + ((s + 1) >> 1);
        return sum > 64 ? Min(sum - 64, Lanes{} + 255) : Lanes{};
    }
};
// d + D((255 - 2d) s), the quotient with its sign: toward 255 - d.
struct ExclusionTarget {
    static TVX_MIX_INLINE Lanes Of(Lanes d, Lanes s)
    {
        const Lanes dark = d <= 127;
        const Lanes step = Quotient255((dark ? 255 - 2 * d : 2 * d - 255) * s);
        return dark ? d + step : d - step;
    }
};
struct DifferenceTarget { static TVX_MIX_INLINE Lanes Of(Lanes d, Lanes s) { return Max(d, s) - Min(d, s); } };
struct RgbUpTarget { static TVX_MIX_INLINE Lanes Of(Lanes d, Lanes s) { return Min(d + s, Lanes{} + 255); } };
struct RgbDownTarget { static TVX_MIX_INLINE Lanes Of(Lanes d, Lanes s) { return d > s ? d - s : Lanes{}; } };

// Quotients of Dodge and Burn in single precision: below 256 (the only ones
// the modes keep) they truncate to the integer quotient, since a remainder
// lies at least 1/256 from the next whole number; larger ones stay above 255.
TVX_MIX_INLINE int ClampedQuotient(int numerator, int divisor)
{
    return std::min(static_cast<int>(static_cast<float>(numerator) / static_cast<float>(divisor)), 255);
}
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

// Lighten and Darken add or take D(avg a) from every channel, limited to the byte.
template <bool kLighten>
struct LiftMode {
    static constexpr bool kAmount = false;
    static TVX_MIX_INLINE void Mix(MixRun& run)
    {
        alignas(32) uint8_t lift[kRun];
        for (int i = 0; i < kRun; ++i)
            lift[i] = static_cast<uint8_t>(Quotient255(static_cast<unsigned>(Average(run.s + 3 * i) * run.a[i])));
        Triple(run.target, lift);
        ForBytes(run.d, run.d, run.target, run.target, kRunBytes, [](Lanes d, Lanes lift3, Lanes) TVX_LAMBDA_INLINE {
            return kLighten ? Min(d + lift3, Lanes{} + 255) : d > lift3 ? d - lift3 : Lanes{};
        });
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
    static TVX_MIX_INLINE void Mix(MixRun& run)
    {
        // Each pixel's contrast row first (a loop the compiler vectorises),
        // then the table reads.
        alignas(32) uint16_t rows[kRun];
        const uint8_t* __restrict s = run.s;
        for (int i = 0; i < kRun; ++i) {
            const uint16_t average = static_cast<uint16_t>((s[3 * i] + s[3 * i + 1] + s[3 * i + 2]) / 3);
            const uint16_t g = static_cast<uint16_t>(Quotient255(static_cast<unsigned>(average * run.k)));
            rows[i] = static_cast<uint16_t>((kUp ? 127 + g / 2 : 127 - g / 2) * 256);
        }
        for (int i = 0; i < kRun; ++i) {
            const unsigned char* row = ContrastTable + rows[i];
            const uint8_t* d = run.d + 3 * i;
            uint8_t* target = run.target + 3 * i;
            target[0] = row[d[0]], target[1] = row[d[1]], target[2] = row[d[2]];
        }
        MoveToward(run, run.target);
    }
};

// The HLS modes: the run's colours to HLS planes, the mode's change, and back.
struct HLSPlanes {
    alignas(32) uint8_t h[kRun];
    alignas(32) uint8_t l[kRun];
    alignas(32) uint8_t s[kRun];
};

TVX_MIX_INLINE void ToPlanes(uint8_t (*__restrict planes)[kRun], const uint8_t* __restrict rgb)
{
    for (int i = 0; i < kRun; ++i)
        planes[0][i] = rgb[3 * i], planes[1][i] = rgb[3 * i + 1], planes[2][i] = rgb[3 * i + 2];
}

template <class Change, bool kAmountGroup, bool kLayerHLS>
struct HLSMode {
    static constexpr bool kAmount = kAmountGroup;
    static TVX_MIX_INLINE void Mix(MixRun& run)
    {
        alignas(32) uint8_t rgb[3][kRun];
        HLSPlanes result, layer;
        ToPlanes(rgb, run.d);
        RGBToHLSPlanes(result.h, result.l, result.s, rgb[0], rgb[1], rgb[2], kRun);
        if constexpr (kLayerHLS) {
            ToPlanes(rgb, run.s);
            RGBToHLSPlanes(layer.h, layer.l, layer.s, rgb[0], rgb[1], rgb[2], kRun);
        }
        for (int i = 0; i < kRun; ++i)
            if (!Change::Apply(result, layer, i, run))
                run.a3[3 * i] = run.a3[3 * i + 1] = run.a3[3 * i + 2] = 0;
        HlsToRgb3Planes(rgb[0], rgb[1], rgb[2], result.h, result.l, result.s, kRun);
        for (int i = 0; i < kRun; ++i)
            run.target[3 * i] = rgb[0][i], run.target[3 * i + 1] = rgb[1][i], run.target[3 * i + 2] = rgb[2][i];
        MoveToward(run, run.target);
    }
};

// Each changes pixel i of the result's planes; false leaves its colour alone.
struct HueChange {
    static TVX_MIX_INLINE bool Apply(HLSPlanes& d, const HLSPlanes& s, int i, const MixRun&)
    {
        d.h[i] = s.h[i];
        return true;
    }
};
template <int kDirection>
struct HueShiftChange {
    static TVX_MIX_INLINE bool Apply(HLSPlanes& d, const HLSPlanes&, int i, const MixRun& run)
    {
        const uint8_t* s = run.s + 3 * i;
        const int shift = static_cast<int>(Quotient255(static_cast<unsigned>((s[0] + s[1] + s[2]) / 9 * run.k)));
        d.h[i] = static_cast<uint8_t>(d.h[i] + kDirection * shift);
        return true;
    }
};
struct LightnessChange {
    static TVX_MIX_INLINE bool Apply(HLSPlanes& d, const HLSPlanes& s, int i, const MixRun&)
    {
        d.s[i] = static_cast<uint8_t>(
            Quotient255(static_cast<unsigned>(Adjust_Saturation_Before_Lightness_To_Target_Table[d.l[i]] * d.s[i])));
        d.l[i] = s.l[i];
        return true;
    }
};
struct SaturationChange {
    static TVX_MIX_INLINE bool Apply(HLSPlanes& d, const HLSPlanes& s, int i, const MixRun& run)
    {
        d.s[i] = AddSignedQuotient(d.s[i], s.s[i] - d.s[i], run.saturationUp[d.s[i]]);
        return true;
    }
};
struct SaturationUpChange {
    static TVX_MIX_INLINE bool Apply(HLSPlanes& d, const HLSPlanes&, int i, const MixRun& run)
    {
        const unsigned raise =
            Quotient255(static_cast<unsigned>(run.saturationUp[d.s[i]] * Average(run.s + 3 * i)));
        d.s[i] = static_cast<uint8_t>(std::min(d.s[i] + raise, 255u));
        return true;
    }
};
struct SaturationDownChange {
    static TVX_MIX_INLINE bool Apply(HLSPlanes& d, const HLSPlanes&, int i, const MixRun& run)
    {
        d.s[i] = static_cast<uint8_t>(std::max(d.s[i] - Average(run.s + 3 * i), 0));
        return true;
    }
};
struct ColorChange {
    static TVX_MIX_INLINE bool Apply(HLSPlanes& d, const HLSPlanes& s, int i, const MixRun&)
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
    static TVX_MIX_INLINE bool Apply(HLSPlanes& d, const HLSPlanes&, int i, const MixRun& run)
    {
        const uint8_t old = d.l[i];
        d.l[i] = ContrastRowOf<kUp>(run.s + 3 * i, run.k)[old];
        return !((kKeep > 0 && d.l[i] < old) || (kKeep < 0 && d.l[i] > old));
    }
};

// The effective alphas, D(c k) in the coverage group and c in the amount
// group; false when all are 0 (the run changes nothing).
template <bool kAmount>
TVX_MIX_INLINE bool EffectiveAlphas(MixRun& run)
{
    Lanes any{};
    const Lanes k = Lanes{} + static_cast<uint16_t>(run.k);
    ForBytes(run.a, run.coverage, run.coverage, run.coverage, kRun, [&](Lanes c, Lanes, Lanes) TVX_LAMBDA_INLINE {
        const Lanes a = kAmount ? c : Quotient255(c * k);
        any |= a;
        return a;
    });
    for (int j = 0; j < kVectorBytes / 2; ++j)
        if (any[j]) return true;
    return false;
}

// The result's cover grows even where a mode leaves the colour alone.
TVX_MIX_INLINE void Cover(MixRun& run)
{
    ForBytes(run.cover, run.cover, run.a, run.a, kRun,
             [](Lanes cover, Lanes a, Lanes) TVX_LAMBDA_INLINE { return cover + Quotient255((255 - cover) * a); });
}

template <class Mode>
TVX_MIX_INLINE void MixFullRun(MixRun& run)
{
    if (!EffectiveAlphas<Mode::kAmount>(run)) return;
    Triple(run.a3, run.a);
    Mode::Mix(run);
    Cover(run);
}

// MixFullRun built for the basic and the AVX2 paths.
using FullRunFunction = void (*)(MixRun&);
template <class Mode>
void MixFullRunBasic(MixRun& run)
{
    MixFullRun<Mode>(run);
}
template <class Mode>
TVX_TARGET_AVX2 void MixFullRunAvx2(MixRun& run)
{
    MixFullRun<Mode>(run);
}

// `count` pixels (1..kRun) from d and s on; a short run through padded
// copies, the padding's coverage 0.
void MixRunOf(FullRunFunction mixFullRun, int k, const uint8_t* saturationUp, uint8_t* d, uint8_t* cover,
              const uint8_t* s, const uint8_t* coverage, int count)
{
    MixRun run;
    run.k = k;
    run.saturationUp = saturationUp;
    if (count == kRun) {
        run.d = d, run.cover = cover, run.s = s, run.coverage = coverage;
        mixFullRun(run);
        return;
    }
    alignas(32) uint8_t dCopy[kRunBytes] = {}, coverCopy[kRun] = {}, sCopy[kRunBytes] = {}, coverageCopy[kRun] = {};
    const size_t n = static_cast<size_t>(count);
    std::memcpy(dCopy, d, 3 * n), std::memcpy(coverCopy, cover, n);
    std::memcpy(sCopy, s, 3 * n), std::memcpy(coverageCopy, coverage, n);
    run.d = dCopy, run.cover = coverCopy, run.s = sCopy, run.coverage = coverageCopy;
    mixFullRun(run);
    std::memcpy(d, dCopy, 3 * n), std::memcpy(cover, coverCopy, n);
}

template <class Mode>
void MixRectangle(float strength, unsigned char* resultRGB, unsigned char* resultAlpha,
                  const unsigned char* layerRGB, const unsigned char* layerAlpha, int x0, int y0, int x1, int y1,
                  int width)
{
    TVX_ShaderBase shader;
    shader.SetStrength(strength);
    const FullRunFunction mixFullRun =
        KZMCpu_Pick<FullRunFunction>(MixFullRunBasic<Mode>, MixFullRunAvx2<Mode>, MixFullRunAvx2<Mode>);
    // Compositing's own table, built once and never rewritten.
    const uint8_t* saturationUp = TVX_SaturationUpTable(kTVX_CompositingSaturationCutoff);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; x += kRun) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            MixRunOf(mixFullRun, shader.strengthByte, saturationUp, resultRGB + 3 * i, resultAlpha + i,
                     layerRGB + 3 * i, layerAlpha + i, std::min(kRun, x1 - x));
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
using Mode_Dodge = DivisionMode<DodgeTarget>;
using Mode_Burn = DivisionMode<BurnTarget>;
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

}  // namespace blend_mixers

#define TVX_DEFINE_MIX_FUNCTION(name)                                                                              \
    void MixMapLayers_##name(float strength, unsigned char* resultRGB, unsigned char* resultAlpha,                \
                             const unsigned char* layerRGB, const unsigned char* layerAlpha, int x0, int y0,      \
                             int x1, int y1, int width, int)                                                      \
    {                                                                                                             \
        blend_mixers::MixRectangle<blend_mixers::Mode_##name>(strength, resultRGB, resultAlpha, layerRGB,          \
                                                              layerAlpha, x0, y0, x1, y1, width);               \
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
#undef TVX_MIX_INLINE
#undef TVX_LAMBDA_INLINE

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
