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
#include <cstdint>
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

// v limited to [0, limit]; a non-number gives 0.
inline float ClampPosition(float v, float limit)
{
#if defined(__SSE2__)
    // The processor's max returns its second operand for a non-number.
    return _mm_cvtss_f32(_mm_min_ss(_mm_max_ss(_mm_set_ss(v), _mm_setzero_ps()), _mm_set_ss(limit)));
#else
    return std::min(limit, std::max(0.0f, v));
#endif
}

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
        if constexpr (channels >= 3) {
            const std::uint32_t word = SampleWord(pixels, width, height, x, y);
            std::memcpy(out, &word, channels);
        } else {
            GetBytes(out, pixels, width, height, x, y);
        }
    }

    // The sample's channels in the low bytes of a word, in memory order
    // (three-channel maps leave the top byte 0).
    TVX_MAP_FILTER_INLINE static std::uint32_t SampleWord(const unsigned char* pixels, int width, int height, float x,
                                                          float y)
    {
        static_assert(channels >= 3);
#if defined(__SSE2__)
        Corners c = Locate(pixels, width, height, x, y);
        // All channels at once, with the same operations in the same order as
        // GetBytes, so the bytes are identical. Texels are read as four bytes,
        // except where that would pass the end of a three-channel map: when
        // p11 (the highest corner) is the last texel, any corner may be.
        const bool wholeWords = channels == 4 || c.p11 != pixels + (static_cast<long>(width) * height - 1) * channels;
        const __m128 top = _mm_add_ps(_mm_mul_ps(LoadTexel(c.p00, wholeWords), _mm_set1_ps(c.gx)),
                                      _mm_mul_ps(LoadTexel(c.p10, wholeWords), _mm_set1_ps(c.fx)));
        const __m128 bottom = _mm_add_ps(_mm_mul_ps(LoadTexel(c.p01, wholeWords), _mm_set1_ps(c.gx)),
                                         _mm_mul_ps(LoadTexel(c.p11, wholeWords), _mm_set1_ps(c.fx)));
        const __m128 value = _mm_add_ps(_mm_mul_ps(top, _mm_set1_ps(c.gy)), _mm_mul_ps(bottom, _mm_set1_ps(c.fy)));
        __m128i bytes = _mm_cvttps_epi32(value);
        bytes = _mm_packs_epi32(bytes, bytes);
        bytes = _mm_packus_epi16(bytes, bytes);
        return static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes)) & (channels == 4 ? 0xFFFFFFFFu : 0x00FFFFFFu);
#else
        unsigned char bytes[4] = {};
        GetBytes(bytes, pixels, width, height, x, y);
        std::uint32_t word;
        std::memcpy(&word, bytes, 4);
        return word;
#endif
    }

#if defined(__SSE2__)
    // Four clamped samples at once, for the rasterizer's four-pixel groups:
    // lane k is SampleWord at (x[k], y[k]), computed with the same operations
    // in the same order, so the bytes are identical.
    static constexpr bool kSamplesFour = !repeat && channels >= 3;

    TVX_MAP_FILTER_INLINE static __m128i SampleWord4(const unsigned char* pixels, int width, int height, __m128 x,
                                                     __m128 y)
    {
        static_assert(kSamplesFour);
        const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f);
        // The processor's max returns its second operand for a non-number.
        const __m128 sx = _mm_min_ps(_mm_max_ps(_mm_sub_ps(x, half), _mm_setzero_ps()),
                                     _mm_set1_ps(static_cast<float>(width) - 1.0f));
        const __m128 sy = _mm_min_ps(_mm_max_ps(_mm_sub_ps(y, half), _mm_setzero_ps()),
                                     _mm_set1_ps(static_cast<float>(height) - 1.0f));
        const __m128i i0 = _mm_cvttps_epi32(sx), j0 = _mm_cvttps_epi32(sy);
        const __m128 fx = _mm_sub_ps(sx, _mm_cvtepi32_ps(i0)), fy = _mm_sub_ps(sy, _mm_cvtepi32_ps(j0));
        const __m128 gx = _mm_sub_ps(one, fx), gy = _mm_sub_ps(one, fy);
        const __m128i i1 = NextIndex(i0, width), j1 = NextIndex(j0, height);
        // The texel words of the four corners, each for the four samples,
        // put together in registers (building them in memory would stall on
        // reading back four separate stores as one).
        const unsigned char* last = pixels + (static_cast<long>(width) * height - 1) * channels;
        const long rowBytes = static_cast<long>(width) * channels;
        alignas(16) int index[4][4];  // i0, i1, j0, j1 of each sample
        _mm_store_si128(reinterpret_cast<__m128i*>(index[0]), i0);
        _mm_store_si128(reinterpret_cast<__m128i*>(index[1]), i1);
        _mm_store_si128(reinterpret_cast<__m128i*>(index[2]), j0);
        _mm_store_si128(reinterpret_cast<__m128i*>(index[3]), j1);
        __m128i corner[4];  // 00, 10, 01, 11
        __m128i lanes[4][4];
        for (int k = 0; k < 4; ++k) {
            const unsigned char* row0 = pixels + index[2][k] * rowBytes;
            const unsigned char* row1 = pixels + index[3][k] * rowBytes;
            const long column0 = static_cast<long>(index[0][k]) * channels;
            const long column1 = static_cast<long>(index[1][k]) * channels;
            // The highest corner being the last texel, any corner may be.
            const bool wholeWords = channels == 4 || row1 + column1 != last;
            lanes[0][k] = _mm_cvtsi32_si128(LoadWord(row0 + column0, wholeWords));
            lanes[1][k] = _mm_cvtsi32_si128(LoadWord(row0 + column1, wholeWords));
            lanes[2][k] = _mm_cvtsi32_si128(LoadWord(row1 + column0, wholeWords));
            lanes[3][k] = _mm_cvtsi32_si128(LoadWord(row1 + column1, wholeWords));
        }
        for (int c = 0; c < 4; ++c)
            corner[c] = _mm_unpacklo_epi64(_mm_unpacklo_epi32(lanes[c][0], lanes[c][1]),
                                           _mm_unpacklo_epi32(lanes[c][2], lanes[c][3]));
        const __m128i t00 = corner[0], t10 = corner[1], t01 = corner[2], t11 = corner[3];
        __m128i result = _mm_setzero_si128();
        for (int c = 0; c < channels; ++c) {
            const __m128 top = _mm_add_ps(_mm_mul_ps(Channel(t00, c), gx), _mm_mul_ps(Channel(t10, c), fx));
            const __m128 bottom = _mm_add_ps(_mm_mul_ps(Channel(t01, c), gx), _mm_mul_ps(Channel(t11, c), fx));
            const __m128 value = _mm_add_ps(_mm_mul_ps(top, gy), _mm_mul_ps(bottom, fy));
            result = _mm_or_si128(result, _mm_slli_epi32(_mm_cvttps_epi32(value), 8 * c));
        }
        return result;
    }
#else
    static constexpr bool kSamplesFour = false;
#endif

private:
    struct Corners {
        const unsigned char *p00, *p10, *p01, *p11;  // (i0, j0), (i1, j0), (i0, j1), (i1, j1)
        float fx, fy, gx, gy;                         // weights: f toward i1 / j1, g = 1 - f
    };

    TVX_MAP_FILTER_INLINE static Corners Locate(const unsigned char* pixels, int width, int height, float x, float y)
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
        Corners c;
        c.fx = sx - static_cast<float>(i0);
        c.fy = sy - static_cast<float>(j0);
        c.gx = 1.0f - c.fx;
        c.gy = 1.0f - c.fy;
        const unsigned char* row0 = pixels + static_cast<long>(j0) * width * channels;
        const unsigned char* row1 = pixels + static_cast<long>(j1) * width * channels;
        c.p00 = row0 + i0 * channels;
        c.p10 = row0 + i1 * channels;
        c.p01 = row1 + i0 * channels;
        c.p11 = row1 + i1 * channels;
        return c;
    }

    // One channel at a time: (p00 g + p10 f) g' + (p01 g + p11 f) f', truncated.
    TVX_MAP_FILTER_INLINE static void GetBytes(unsigned char* out, const unsigned char* pixels, int width, int height,
                                               float x, float y)
    {
        const Corners c = Locate(pixels, width, height, x, y);
        for (int k = 0; k < channels; ++k) {
            const float value =
                (static_cast<float>(c.p00[k]) * c.gx + static_cast<float>(c.p10[k]) * c.fx) * c.gy +
                (static_cast<float>(c.p01[k]) * c.gx + static_cast<float>(c.p11[k]) * c.fx) * c.fy;
            out[k] = static_cast<unsigned char>(value);
        }
    }

#if defined(__SSE2__)
    // A texel's bytes as one word, read whole or byte by byte.
    TVX_MAP_FILTER_INLINE static int LoadWord(const unsigned char* texel, bool wholeWord)
    {
        int word;
        if (wholeWord)
            std::memcpy(&word, texel, 4);
        else
            word = texel[0] | texel[1] << 8 | texel[2] << 16;
        return word;
    }

    // The texel's channels as floats.
    TVX_MAP_FILTER_INLINE static __m128 LoadTexel(const unsigned char* texel, bool wholeWord)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i wide =
            _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(LoadWord(texel, wholeWord)), zero), zero);
        return _mm_cvtepi32_ps(wide);
    }

    // Byte c of four words as floats.
    TVX_MAP_FILTER_INLINE static __m128 Channel(__m128i words, int c)
    {
        return _mm_cvtepi32_ps(_mm_and_si128(_mm_srl_epi32(words, _mm_cvtsi32_si128(8 * c)), _mm_set1_epi32(255)));
    }

    // min(index + 1, size - 1) per lane.
    TVX_MAP_FILTER_INLINE static __m128i NextIndex(__m128i index, int size)
    {
        const __m128i next = _mm_add_epi32(index, _mm_set1_epi32(1));
        const __m128i last = _mm_set1_epi32(size - 1);
        const __m128i beyond = _mm_cmpgt_epi32(next, last);
        return _mm_or_si128(_mm_and_si128(beyond, last), _mm_andnot_si128(beyond, next));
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
