#pragma once
// Map filters: the policy classes with which the rasterizer template samples
// a byte image. Stateless; every member has
//   static void GetColor(unsigned char* out, const unsigned char* pixels,
//                        int width, int height, float x, float y)
// writing kBytesWritten bytes to `out` for the sample position (x, y) in
// texels. Maps are rows of `width` texels stored one after another from row 0,
// with the number of bytes per texel fixed by the filter; width and height
// must be at least 1. A position that is not a number samples the first texel
// (the zero-outside member gives 0).
//
// Bilinear members put texel centres at half-integer positions; nearest
// members truncate toward zero, so positions in (-1, 0) count as texel 0.
// Safe on any thread; no member allocates.

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The bilinear members are expanded into the rasterizer's pixel loop.
#if defined(__GNUC__)
#define TVX_MAP_FILTER_INLINE inline __attribute__((always_inline))
#else
#define TVX_MAP_FILTER_INLINE inline
#endif

namespace TVX_MapFilterDetail {

// v limited to [0, limit]; a non-number gives 0 (min and max in this argument
// order compile to the processor's min and max instructions).
inline float ClampPosition(float v, float limit) { return std::min(limit, std::max(0.0f, v)); }

// The repeat wrap of one coordinate (before clamping).
inline float WrapPosition(float s, float size)
{
    if (s < 0.0f) {
        const float magnitude = -s;
        s = size - (magnitude - std::trunc(magnitude / size) * size);
    }
    if (s > size - 1.0f) s = s - std::trunc(s / size) * size;
    return s;
}

}  // namespace TVX_MapFilterDetail

// Writes nothing: the rasterizer's byte keeps its value.
struct MapFilter {
    static constexpr int kBytesWritten = 0;
    static void GetColor(unsigned char*, const unsigned char*, int, int, float, float) {}
};

// Bilinear sampling of `channels` bytes per texel; outside the map the
// position is clamped, or with `repeat` first wrapped. There is no blending
// across the wrap seam: the last texel's neighbour is itself.
template <int channels, bool repeat>
struct MapFilter_Linear {
    static constexpr int kBytesWritten = channels;

    TVX_MAP_FILTER_INLINE static void GetColor(unsigned char* out, const unsigned char* pixels, int width, int height,
                                               float x, float y)
    {
        using namespace TVX_MapFilterDetail;
        const float w = static_cast<float>(width);
        const float h = static_cast<float>(height);
        float sx = x - 0.5f;
        float sy = y - 0.5f;
        if constexpr (repeat) {
            sx = WrapPosition(sx, w);
            sy = WrapPosition(sy, h);
        }
        sx = ClampPosition(sx, w - 1.0f);
        sy = ClampPosition(sy, h - 1.0f);
        const int i0 = static_cast<int>(sx);
        const int j0 = static_cast<int>(sy);
        const int i1 = i0 + 1 < width ? i0 + 1 : width - 1;
        const int j1 = j0 + 1 < height ? j0 + 1 : height - 1;
        const float fx = sx - static_cast<float>(i0);
        const float fy = sy - static_cast<float>(j0);
        const float gx = 1.0f - fx;
        const float gy = 1.0f - fy;
        const unsigned char* row0 = pixels + static_cast<long>(j0) * width * channels;
        const unsigned char* row1 = pixels + static_cast<long>(j1) * width * channels;
        const unsigned char* p00 = row0 + i0 * channels;
        const unsigned char* p10 = row0 + i1 * channels;
        const unsigned char* p01 = row1 + i0 * channels;
        const unsigned char* p11 = row1 + i1 * channels;
#if defined(__SSE2__)
        if constexpr (channels >= 3) {
            // All channels at once, with the same operations in the same order
            // as the scalar form below, so the bytes are identical. Each texel
            // is read as four bytes, except that the last texel of a
            // three-channel map (only ever p11) is read byte by byte.
            const bool wholeWords =
                channels == 4 || p11 != pixels + (static_cast<long>(width) * height - 1) * channels;
            const __m128 top = _mm_add_ps(_mm_mul_ps(LoadTexel(p00, true), _mm_set1_ps(gx)),
                                          _mm_mul_ps(LoadTexel(p10, true), _mm_set1_ps(fx)));
            const __m128 bottom = _mm_add_ps(_mm_mul_ps(LoadTexel(p01, true), _mm_set1_ps(gx)),
                                             _mm_mul_ps(LoadTexel(p11, wholeWords), _mm_set1_ps(fx)));
            const __m128 value = _mm_add_ps(_mm_mul_ps(top, _mm_set1_ps(gy)), _mm_mul_ps(bottom, _mm_set1_ps(fy)));
            __m128i bytes = _mm_cvttps_epi32(value);
            bytes = _mm_packs_epi32(bytes, bytes);
            bytes = _mm_packus_epi16(bytes, bytes);
            const int packed = _mm_cvtsi128_si32(bytes);
            std::memcpy(out, &packed, channels);
            return;
        }
#endif
        for (int k = 0; k < channels; ++k) {
            const float value = (static_cast<float>(p00[k]) * gx + static_cast<float>(p10[k]) * fx) * gy +
                                (static_cast<float>(p01[k]) * gx + static_cast<float>(p11[k]) * fx) * fy;
            out[k] = static_cast<unsigned char>(value);
        }
    }

#if defined(__SSE2__)
private:
    // The texel's channels as floats, read as one word or byte by byte.
    TVX_MAP_FILTER_INLINE static __m128 LoadTexel(const unsigned char* texel, bool wholeWord)
    {
        int word;
        if (wholeWord)
            std::memcpy(&word, texel, 4);
        else
            word = texel[0] | texel[1] << 8 | texel[2] << 16;
        const __m128i zero = _mm_setzero_si128();
        const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
        return _mm_cvtepi32_ps(wide);
    }
#endif
};

struct MapFilter_RGB_Linear_Clamp : MapFilter_Linear<3, false> {};
struct MapFilter_Alpha_Linear_Clamp : MapFilter_Linear<1, false> {};
struct MapFilter_RGB_Linear_Repeat : MapFilter_Linear<3, true> {};
// Also sets the opacity from the texel's fourth byte.
struct MapFilter_RGBA_Linear_Repeat : MapFilter_Linear<4, true> {};
struct MapFilter_Alpha_Linear_Repeat : MapFilter_Linear<1, true> {};

// Nearest texel, clamped to the map. With zeroOutside a position whose texel
// lies outside the map gives the single byte 0 instead.
template <int channels, bool zeroOutside>
struct MapFilter_Closest_Clamp {
    static constexpr int kBytesWritten = zeroOutside ? 1 : channels;
    static_assert(!zeroOutside || channels == 1, "the zero-outside member has one channel");

    static void GetColor(unsigned char* out, const unsigned char* pixels, int width, int height, float x, float y);
};
extern template struct MapFilter_Closest_Clamp<3, false>;
extern template struct MapFilter_Closest_Clamp<1, false>;
extern template struct MapFilter_Closest_Clamp<1, true>;

using MapFilter_RGB_Closest_Clamp = MapFilter_Closest_Clamp<3, false>;
using MapFilter_Alpha_Closest_Clamp = MapFilter_Closest_Clamp<1, false>;
using MapFilter_Alpha_Closest_Clamp_ZeroOutOfRange = MapFilter_Closest_Clamp<1, true>;

// Samples nothing: a procedural colour that shows the texel grid (red falling
// and green rising across the width, blue rising with the rows, alternating
// shades per texel, an 8 x 8 checkerboard and a darker line every 64 texels).
struct MapFilter_ResolutionVisualizer {
    static constexpr int kBytesWritten = 3;
    static void GetColor(unsigned char* out, const unsigned char* pixels, int width, int height, float x, float y);
};
