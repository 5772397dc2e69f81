#include "scene/TVX_HLS.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "core/KZMCpuDispatch.h"
#include "core/KZMMath.h"

unsigned char ContrastTable[kContrastTableSize];

// The helpers live in a namespace of their own: this file is compiled in a
// batch with the mixers, whose lane helpers carry the same names as the
// planes' below, and with the rasterizer's users, whose floor division takes
// 64-bit numbers.
namespace hls_detail {

// Quotient rounded toward minus infinity: a hue just below 0 must land at the
// top of the byte range, not at 0.
int FloorDivide(int numerator, int denominator)
{
    const int quotient = numerator / denominator;
    return (numerator % denominator != 0 && numerator < 0) ? quotient - 1 : quotient;
}

unsigned char RoundHalfUp(float channel)
{
    const float v = 255.0f * channel;
    const float whole = std::trunc(v);
    const int result = static_cast<int>(whole) + (v - whole >= 0.5f ? 1 : 0);
    return static_cast<unsigned char>(std::clamp(result, 0, 255));
}

void FillContrastTable()
{
    for (int i = 0; i < 256; ++i) {
        const float a = static_cast<float>(i - 127) * 0.0078125f;
        const float factor =
            static_cast<float>(std::pow(32.0, static_cast<double>(a) * std::fabs(static_cast<double>(a))));
        for (int j = 0; j < 256; ++j) {
            float v = (static_cast<float>(j) / 255.0f - 0.5f) * factor + 0.5f;
            v = std::clamp(v, 0.0f, 1.0f);
            ContrastTable[i * 256 + j] = static_cast<unsigned char>(v * 255.0f);
        }
    }
}

// Fills the table before anything can resolve a map.
struct TCreateContrast {
    TCreateContrast() { CreateContrastTable(); }
};
const TCreateContrast createContrast;

}  // namespace hls_detail

void RGBToHLS(unsigned char* out, const unsigned char* rgb)
{
    const int r = rgb[0], g = rgb[1], b = rgb[2];
    const int maximum = std::max({r, g, b});
    const int minimum = std::min({r, g, b});
    const int lightness = (maximum + minimum) / 2;
    int hue = 0;
    int saturation = 0;
    if (maximum != minimum) {
        const int delta = maximum - minimum;
        saturation = lightness <= 127 ? delta * 255 / (maximum + minimum) : delta * 255 / (510 - maximum - minimum);
        int hue6 = 0;
        // Later rules override earlier ones: a tie of red and green takes the
        // green rule, any tie with blue the blue rule.
        if (r == maximum) hue6 = (g - b) * 255 / delta;
        if (g == maximum) hue6 = (b - r) * 255 / delta + 510;
        if (b == maximum) hue6 = (r - g) * 255 / delta + 1020;
        hue = hls_detail::FloorDivide(hue6, 6);
    }
    if (lightness == 255) hue = saturation = 0;
    out[0] = static_cast<unsigned char>(hue & 255);
    out[1] = static_cast<unsigned char>(lightness);
    out[2] = static_cast<unsigned char>(saturation);
}

float QqhToRgb3(float m1, float m2, float hue)
{
    if (hue > 360.0f) hue -= 360.0f;
    if (hue < 0.0f) hue += 360.0f;
    if (hue < 60.0f) return m1 + (m2 - m1) * hue / 60.0f;
    if (hue < 180.0f) return m2;
    if (hue < 240.0f) return m1 + (m2 - m1) * (240.0f - hue) / 60.0f;
    return m1;
}

void HlsToRgb3(unsigned char* rgb, const unsigned char* hls)
{
    const int h = hls[0], l = hls[1], s = hls[2];
    if (l == 255 || l == 0 || s == 0) {
        const unsigned char grey = l == 255 ? 255 : l == 0 ? 0 : static_cast<unsigned char>(l);
        rgb[0] = rgb[1] = rgb[2] = grey;
        return;
    }
    const float lf = static_cast<float>(l) / 255.0f;
    const float sf = static_cast<float>(s) / 255.0f;
    const float m2 = lf <= 0.5f ? lf * (1.0f + sf) : lf + sf - lf * sf;
    const float m1 = 2.0f * lf - m2;
    const float hue = static_cast<float>(h) / 255.0f * 360.0f;
    rgb[0] = hls_detail::RoundHalfUp(QqhToRgb3(m1, m2, hue + 120.0f));
    rgb[1] = hls_detail::RoundHalfUp(QqhToRgb3(m1, m2, hue));
    rgb[2] = hls_detail::RoundHalfUp(QqhToRgb3(m1, m2, hue - 120.0f));
}

// --- The plane conversions ---
//
// Eight colours at a time in GCC vector types, which lower to whatever the
// processor has; the AVX2 variant (KZMCpuDispatch.h) holds them in one
// register, and serves the AVX-512 path too (built for AVX-512F, and with
// sixteen colours to a register, it converted more slowly on the machine
// measured). HlsToRgb3's single-precision steps are repeated operation for
// operation (nothing fused), so they give the same bits;
// RGBToHLS's integer quotients are found another way, shown exact below.
// The tests compare both conversions with the scalar ones over every colour.

namespace hls_detail {

// The helpers are inlined into each variant: the ABI note for 32-byte vectors
// passed between functions does not concern them. (The compiler gives it at
// the end of the file, so it stays off to the end.)
#pragma GCC diagnostic ignored "-Wpsabi"

#define TVX_PLANE_INLINE inline __attribute__((always_inline))

using Ints = int32_t __attribute__((vector_size(32)));
using Floats = float __attribute__((vector_size(32)));
constexpr int kLanes = 8;
// Colours widened to 32-bit lanes at a time (plain loops, which the
// compiler widens and narrows well).
constexpr int kBlock = 64;

TVX_PLANE_INLINE Ints Load(const int32_t* p)
{
    Ints v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
TVX_PLANE_INLINE void Store(int32_t* p, Ints v) { std::memcpy(p, &v, sizeof v); }
TVX_PLANE_INLINE Ints Max(Ints a, Ints b) { return a > b ? a : b; }
TVX_PLANE_INLINE Ints Min(Ints a, Ints b) { return a < b ? a : b; }
// Truncation toward zero, as a cast of a float to int.
TVX_PLANE_INLINE Ints Truncate(Floats v) { return __builtin_convertvector(v, Ints); }
TVX_PLANE_INLINE Floats ToFloat(Ints v) { return __builtin_convertvector(v, Floats); }

// Eight colours of RGBToHLS. Its quotients by the colour's own sums and
// differences are taken in single precision here: every one (saturation and
// hue steps, below 256 in size) lies at least 1/510 from the next whole
// number, far more than the rounding of a float quotient, so truncating
// gives the same whole number. Divisors that would be 0 are replaced where
// the result is unused.
TVX_PLANE_INLINE void RGBToHLS8(int32_t* hOut, int32_t* lOut, int32_t* sOut, Ints r, Ints g, Ints b)
{
    const Ints maximum = Max(r, Max(g, b)), minimum = Min(r, Min(g, b));
    const Ints sum = maximum + minimum, delta = maximum - minimum;
    const Ints lightness = sum >> 1;
    const Ints grey = delta == 0;
    const Ints divisor = grey ? 1 : lightness <= 127 ? sum : 510 - sum;
    const Ints saturation = Truncate(ToFloat(delta * 255) / ToFloat(divisor));
    // A blue maximum takes the blue rule, else a green one the green rule.
    const Ints blueRule = b == maximum, greenRule = ~blueRule & (g == maximum);
    const Ints difference = blueRule ? r - g : greenRule ? b - r : g - b;
    const Ints steps = Truncate(ToFloat(difference * 255) / ToFloat(grey ? 1 : delta));
    // Floor of (steps + offset) / 6, taken on a positive number (1530 is
    // 6 x 255) below 2806, where x / 6 is (x 10923) >> 16.
    const Ints offset = blueRule ? 1020 : greenRule ? 510 : 0;
    const Ints hue = (((steps + offset + 1530) * 10923) >> 16) - 255;
    Store(hOut, grey ? 0 : hue & 255);
    Store(lOut, lightness);
    Store(sOut, grey ? 0 : saturation);
}

// QqhToRgb3 and RoundHalfUp on eight hues: both branches computed, one kept.
TVX_PLANE_INLINE Ints HlsChannel8(Floats m1, Floats m2, Floats hue)
{
    const Floats lowered = hue - 360.0f;
    hue = hue > 360.0f ? lowered : hue;
    const Floats raised = hue + 360.0f;
    hue = hue < 0.0f ? raised : hue;
    const Floats falling = 240.0f - hue;
    const Floats ramp = m1 + (m2 - m1) * (hue < 60.0f ? hue : falling) / 60.0f;
    const Floats value = hue < 60.0f ? ramp : hue < 180.0f ? m2 : hue < 240.0f ? ramp : m1;
    const Floats scaled = 255.0f * value;
    const Ints whole = Truncate(scaled);
    const Ints rounded = whole - (scaled - ToFloat(whole) >= 0.5f);  // a true comparison is -1
    return Min(Max(rounded, Ints{} + 0), Ints{} + 255);
}

TVX_PLANE_INLINE void HlsToRgb8(int32_t* rOut, int32_t* gOut, int32_t* bOut, Ints h, Ints l, Ints s)
{
    const Floats lf = ToFloat(l) / 255.0f;
    const Floats sf = ToFloat(s) / 255.0f;
    const Floats lower = lf * (1.0f + sf), upper = lf + sf - lf * sf;
    const Floats m2 = lf <= 0.5f ? lower : upper;
    const Floats m1 = 2.0f * lf - m2;
    const Floats hue = ToFloat(h) / 255.0f * 360.0f;
    const Ints grey = (l == 255) | (l == 0) | (s == 0);
    Store(rOut, grey ? l : HlsChannel8(m1, m2, hue + 120.0f));
    Store(gOut, grey ? l : HlsChannel8(m1, m2, hue));
    Store(bOut, grey ? l : HlsChannel8(m1, m2, hue - 120.0f));
}

// Whole groups of eight straight from the planes, the rest through padded copies.
struct ToHLS {
    static TVX_PLANE_INLINE void Convert(int32_t* h, int32_t* l, int32_t* s, Ints r, Ints g, Ints b)
    {
        RGBToHLS8(h, l, s, r, g, b);
    }
};
struct ToRGB {
    static TVX_PLANE_INLINE void Convert(int32_t* r, int32_t* g, int32_t* b, Ints h, Ints l, Ints s)
    {
        HlsToRgb8(r, g, b, h, l, s);
    }
};

// A block of kBlock colours; the padding of a short block converts zeros,
// whose results are dropped.
TVX_PLANE_INLINE void Widen(int32_t* __restrict wide, const unsigned char* __restrict bytes, int n)
{
    if (n == kBlock) {
        for (int i = 0; i < kBlock; ++i) wide[i] = bytes[i];
        return;
    }
    for (int i = 0; i < kBlock; ++i) wide[i] = 0;
    for (int i = 0; i < n; ++i) wide[i] = bytes[i];
}
TVX_PLANE_INLINE void Narrow(unsigned char* __restrict bytes, const int32_t* __restrict wide, int n)
{
    if (n == kBlock) {
        for (int i = 0; i < kBlock; ++i) bytes[i] = static_cast<unsigned char>(wide[i]);
        return;
    }
    for (int i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(wide[i]);
}

template <class Conversion>
TVX_PLANE_INLINE void ForEachGroup(unsigned char* out0, unsigned char* out1, unsigned char* out2,
                                   const unsigned char* in0, const unsigned char* in1, const unsigned char* in2,
                                   int count)
{
    alignas(32) int32_t in[3][kBlock], out[3][kBlock];
    for (int first = 0; first < count; first += kBlock) {
        const int n = std::min(kBlock, count - first);
        Widen(in[0], in0 + first, n), Widen(in[1], in1 + first, n), Widen(in[2], in2 + first, n);
        for (int i = 0; i < kBlock; i += kLanes)
            Conversion::Convert(out[0] + i, out[1] + i, out[2] + i, Load(in[0] + i), Load(in[1] + i),
                                Load(in[2] + i));
        Narrow(out0 + first, out[0], n), Narrow(out1 + first, out[1], n), Narrow(out2 + first, out[2], n);
    }
}

// ForEachGroup built for the basic and the AVX2 paths.
using PlaneFunction = void (*)(unsigned char*, unsigned char*, unsigned char*, const unsigned char*,
                               const unsigned char*, const unsigned char*, int);
template <class Conversion>
void ForEachGroupBasic(unsigned char* out0, unsigned char* out1, unsigned char* out2, const unsigned char* in0,
                       const unsigned char* in1, const unsigned char* in2, int count)
{
    ForEachGroup<Conversion>(out0, out1, out2, in0, in1, in2, count);
}
template <class Conversion>
TVX_TARGET_AVX2 void ForEachGroupAvx2(unsigned char* out0, unsigned char* out1, unsigned char* out2,
                                      const unsigned char* in0, const unsigned char* in1, const unsigned char* in2,
                                      int count)
{
    ForEachGroup<Conversion>(out0, out1, out2, in0, in1, in2, count);
}

template <class Conversion>
PlaneFunction ForEachGroupOfThePath()
{
    return KZMCpu_Pick<PlaneFunction>(ForEachGroupBasic<Conversion>, ForEachGroupAvx2<Conversion>,
                                      ForEachGroupAvx2<Conversion>);
}

}  // namespace hls_detail

void RGBToHLSPlanes(unsigned char* h, unsigned char* l, unsigned char* s, const unsigned char* r,
                    const unsigned char* g, const unsigned char* b, int count)
{
    hls_detail::ForEachGroupOfThePath<hls_detail::ToHLS>()(h, l, s, r, g, b, count);
}

void HlsToRgb3Planes(unsigned char* r, unsigned char* g, unsigned char* b, const unsigned char* h,
                     const unsigned char* l, const unsigned char* s, int count)
{
    hls_detail::ForEachGroupOfThePath<hls_detail::ToRGB>()(r, g, b, h, l, s, count);
}

#undef TVX_PLANE_INLINE

void CreateContrastTable()
{
    static std::once_flag built;
    std::call_once(built, hls_detail::FillContrastTable);
}

const unsigned char* TVX_SaturationUpTable(float cutoff)
{
    const int f = static_cast<double>(cutoff) > 0.0001 ? 1 : 0;
    const float end = static_cast<float>(f) + cutoff * 254.0f;
    const int e = end >= 255.0f ? 255 : (end > 0.0f ? static_cast<int>(end) : 0);
    // The entries depend on f and e alone: one table for each pair, in
    // static storage, so none is ever freed or rebuilt.
    static unsigned char tables[2 * 256][256];
    static std::atomic<bool> built[2 * 256];
    static std::mutex building;
    const int key = f * 256 + e;
    unsigned char* table = tables[key];
    if (built[key].load(std::memory_order_acquire)) return table;
    std::lock_guard lock(building);
    if (built[key].load(std::memory_order_relaxed)) return table;
    KZMFillSaturationUpTable(cutoff, table);
    built[key].store(true, std::memory_order_release);
    return table;
}
