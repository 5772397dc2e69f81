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

#include "core/KZMCpuDispatch.h"

// The wider sampling of the rasterizer's plain fills, compiled for AVX2 and
// AVX-512 beside the basic code and chosen at run time: where the processor
// paths of KZMCpuDispatch.h are compiled.
#define TVX_WIDE_KERNELS TVX_CPU_PATHS
#if TVX_WIDE_KERNELS
// GCC 12 takes the undefined lanes of the AVX-512 intrinsics for
// uninitialised variables where it inlines them.
#if defined(__clang__)
#include <immintrin.h>
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#endif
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

    // Whether the wide samplers below serve this filter (wrapped or clamped).
    static constexpr bool kSamplesWide = channels >= 3;

#if TVX_WIDE_KERNELS
    // Whether the wide samplers below can address a map of this size (byte
    // offsets in 32-bit lanes).
    static constexpr bool GathersFit(int width, int height)
    {
        return static_cast<long long>(width) * height * channels < (1ll << 31) - 4;
    }

    // The repeat wrap of WrapPosition on eight lanes, operation for operation.
    TVX_TARGET_AVX2 TVX_MAP_FILTER_INLINE static __m256 Wrap8(__m256 s, float size)
    {
        constexpr int kTrunc = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
        const __m256 sizes = _mm256_set1_ps(size);
        const __m256 magnitude = _mm256_xor_ps(s, _mm256_set1_ps(-0.0f));
        const __m256 below = _mm256_sub_ps(
            sizes, _mm256_sub_ps(magnitude, _mm256_mul_ps(_mm256_round_ps(_mm256_div_ps(magnitude, sizes), kTrunc), sizes)));
        s = _mm256_blendv_ps(s, below, _mm256_cmp_ps(s, _mm256_setzero_ps(), _CMP_LT_OQ));
        const __m256 above = _mm256_sub_ps(s, _mm256_mul_ps(_mm256_round_ps(_mm256_div_ps(s, sizes), kTrunc), sizes));
        return _mm256_blendv_ps(s, above, _mm256_cmp_ps(s, _mm256_set1_ps(size - 1.0f), _CMP_GT_OQ));
    }

    // Eight or sixteen samples at once (GathersFit must hold): lane k is
    // SampleWord at (x[k], y[k]), with the same operations in the same order
    // as SampleWord4 (and as Locate's wrap for the repeating members).
    TVX_TARGET_AVX2 TVX_MAP_FILTER_INLINE static __m256i SampleWord8(const unsigned char* pixels, int width,
                                                                     int height, __m256 x, __m256 y)
    {
        static_assert(kSamplesWide);
        const __m256 half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
        __m256 sx = _mm256_sub_ps(x, half), sy = _mm256_sub_ps(y, half);
        if constexpr (repeat) {
            sx = Wrap8(sx, static_cast<float>(width));
            sy = Wrap8(sy, static_cast<float>(height));
        }
        sx = _mm256_min_ps(_mm256_max_ps(sx, zero), _mm256_set1_ps(static_cast<float>(width) - 1.0f));
        sy = _mm256_min_ps(_mm256_max_ps(sy, zero), _mm256_set1_ps(static_cast<float>(height) - 1.0f));
        const __m256i i0 = _mm256_cvttps_epi32(sx), j0 = _mm256_cvttps_epi32(sy);
        const __m256 fx = _mm256_sub_ps(sx, _mm256_cvtepi32_ps(i0)), fy = _mm256_sub_ps(sy, _mm256_cvtepi32_ps(j0));
        const __m256 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
        const __m256i j1 =
            _mm256_min_epi32(_mm256_add_epi32(j0, _mm256_set1_epi32(1)), _mm256_set1_epi32(height - 1));
        const __m256i rowBytes = _mm256_set1_epi32(width * channels);
        const __m256i column0 = _mm256_mullo_epi32(i0, _mm256_set1_epi32(channels));
        const __m256i read0 = _mm256_add_epi32(_mm256_mullo_epi32(j0, rowBytes), column0);
        const __m256i read1 = _mm256_add_epi32(_mm256_mullo_epi32(j1, rowBytes), column0);
        // The two texels of a row, i0 and i0 + 1, lie side by side: one
        // eight-byte read per row fetches both, unless a read would pass the
        // map's end (the last texels of its last row). At the right column
        // i1 is i0 and the read's second texel is the next row's first (or
        // bytes after the row); it does not matter, as its weight fx is 0
        // there (sx is width - 1), and any byte times 0 adds +0 as texel i1
        // would. Likewise the bottom row reads row j0 twice, with fy 0.
        const int lastRead = width * height * channels - 8;
        __m256i corner[4];  // 00, 10, 01, 11
        if (_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(read1, _mm256_set1_epi32(lastRead)))) == 0) {
            RowPair8(pixels, read0, corner[0], corner[1]);
            RowPair8(pixels, read1, corner[2], corner[3]);
        } else {
            SampleCorners8(pixels, width, height, i0, j0, corner);
        }
        __m256i result = _mm256_setzero_si256();
        for (int c = 0; c < channels; ++c) {
            const __m256 top =
                _mm256_add_ps(_mm256_mul_ps(Channel256(c, corner[0]), gx), _mm256_mul_ps(Channel256(c, corner[1]), fx));
            const __m256 bottom =
                _mm256_add_ps(_mm256_mul_ps(Channel256(c, corner[2]), gx), _mm256_mul_ps(Channel256(c, corner[3]), fx));
            const __m256 value = _mm256_add_ps(_mm256_mul_ps(top, gy), _mm256_mul_ps(bottom, fy));
            result = _mm256_or_si256(result, _mm256_slli_epi32(_mm256_cvttps_epi32(value), 8 * c));
        }
        return result;
    }

    TVX_TARGET_AVX512 TVX_MAP_FILTER_INLINE static __m512i SampleWord16(const unsigned char* pixels, int width,
                                                                        int height, __m512 x, __m512 y)
    {
        static_assert(kSamplesFour);
        const __m512 half = _mm512_set1_ps(0.5f), one = _mm512_set1_ps(1.0f), zero = _mm512_setzero_ps();
        const __m512 sx = _mm512_min_ps(_mm512_max_ps(_mm512_sub_ps(x, half), zero),
                                        _mm512_set1_ps(static_cast<float>(width) - 1.0f));
        const __m512 sy = _mm512_min_ps(_mm512_max_ps(_mm512_sub_ps(y, half), zero),
                                        _mm512_set1_ps(static_cast<float>(height) - 1.0f));
        const __m512i i0 = _mm512_cvttps_epi32(sx), j0 = _mm512_cvttps_epi32(sy);
        const __m512 fx = _mm512_sub_ps(sx, _mm512_cvtepi32_ps(i0)), fy = _mm512_sub_ps(sy, _mm512_cvtepi32_ps(j0));
        const __m512 gx = _mm512_sub_ps(one, fx), gy = _mm512_sub_ps(one, fy);
        const __m512i j1 =
            _mm512_min_epi32(_mm512_add_epi32(j0, _mm512_set1_epi32(1)), _mm512_set1_epi32(height - 1));
        const __m512i rowBytes = _mm512_set1_epi32(width * channels);
        const __m512i column0 = _mm512_mullo_epi32(i0, _mm512_set1_epi32(channels));
        const __m512i read0 = _mm512_add_epi32(_mm512_mullo_epi32(j0, rowBytes), column0);
        const __m512i read1 = _mm512_add_epi32(_mm512_mullo_epi32(j1, rowBytes), column0);
        // As in SampleWord8: one eight-byte read per row, unless that would
        // pass the map's end.
        const int lastRead = width * height * channels - 8;
        __m512i corner[4];  // 00, 10, 01, 11
        if (_mm512_cmpgt_epi32_mask(read1, _mm512_set1_epi32(lastRead)) == 0) {
            RowPair16(pixels, read0, corner[0], corner[1]);
            RowPair16(pixels, read1, corner[2], corner[3]);
        } else {
            SampleCorners16(pixels, width, height, i0, j0, corner);
        }
        __m512i result = _mm512_setzero_si512();
        for (int c = 0; c < channels; ++c) {
            const __m512 top =
                _mm512_add_ps(_mm512_mul_ps(Channel512(c, corner[0]), gx), _mm512_mul_ps(Channel512(c, corner[1]), fx));
            const __m512 bottom =
                _mm512_add_ps(_mm512_mul_ps(Channel512(c, corner[2]), gx), _mm512_mul_ps(Channel512(c, corner[3]), fx));
            const __m512 value = _mm512_add_ps(_mm512_mul_ps(top, gy), _mm512_mul_ps(bottom, fy));
            result = _mm512_or_si512(result, _mm512_slli_epi32(_mm512_cvttps_epi32(value), 8 * c));
        }
        return result;
    }

private:
    // The corners of eight samples by four-byte reads, for the samples
    // whose row reads would pass the map's end; lanes whose highest corner
    // is the last texel of a three-channel map read bytes (a four-byte read
    // of it passes the end).
    TVX_TARGET_AVX2 static void SampleCorners8(const unsigned char* pixels, int width, int height, __m256i i0,
                                               __m256i j0, __m256i* corner)
    {
        const __m256i i1 = _mm256_min_epi32(_mm256_add_epi32(i0, _mm256_set1_epi32(1)), _mm256_set1_epi32(width - 1));
        const __m256i j1 =
            _mm256_min_epi32(_mm256_add_epi32(j0, _mm256_set1_epi32(1)), _mm256_set1_epi32(height - 1));
        const __m256i rowBytes = _mm256_set1_epi32(width * channels), texelBytes = _mm256_set1_epi32(channels);
        const __m256i row0 = _mm256_mullo_epi32(j0, rowBytes), row1 = _mm256_mullo_epi32(j1, rowBytes);
        const __m256i column0 = _mm256_mullo_epi32(i0, texelBytes), column1 = _mm256_mullo_epi32(i1, texelBytes);
        const __m256i offset[4] = {_mm256_add_epi32(row0, column0), _mm256_add_epi32(row0, column1),
                                   _mm256_add_epi32(row1, column0), _mm256_add_epi32(row1, column1)};
        const int* base = reinterpret_cast<const int*>(pixels);
        const int lastTexel = (width * height - 1) * channels;
        const int atLast = channels == 4 ? 0
                                         : _mm256_movemask_ps(_mm256_castsi256_ps(
                                               _mm256_cmpeq_epi32(offset[3], _mm256_set1_epi32(lastTexel))));
        if (atLast == 0) {
            for (int c = 0; c < 4; ++c) corner[c] = _mm256_i32gather_epi32(base, offset[c], 1);
        } else {
            alignas(32) int lanes[4][8];
            for (int c = 0; c < 4; ++c) _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[c]), offset[c]);
            for (int c = 0; c < 4; ++c) {
                for (int k = 0; k < 8; ++k) lanes[c][k] = LoadWord(pixels + lanes[c][k], !(atLast & (1 << k)));
                corner[c] = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes[c]));
            }
        }
    }

    // As SampleCorners8, for sixteen samples.
    TVX_TARGET_AVX512 static void SampleCorners16(const unsigned char* pixels, int width, int height, __m512i i0,
                                                  __m512i j0, __m512i* corner)
    {
        const __m512i i1 = _mm512_min_epi32(_mm512_add_epi32(i0, _mm512_set1_epi32(1)), _mm512_set1_epi32(width - 1));
        const __m512i j1 =
            _mm512_min_epi32(_mm512_add_epi32(j0, _mm512_set1_epi32(1)), _mm512_set1_epi32(height - 1));
        const __m512i rowBytes = _mm512_set1_epi32(width * channels), texelBytes = _mm512_set1_epi32(channels);
        const __m512i row0 = _mm512_mullo_epi32(j0, rowBytes), row1 = _mm512_mullo_epi32(j1, rowBytes);
        const __m512i column0 = _mm512_mullo_epi32(i0, texelBytes), column1 = _mm512_mullo_epi32(i1, texelBytes);
        const __m512i offset[4] = {_mm512_add_epi32(row0, column0), _mm512_add_epi32(row0, column1),
                                   _mm512_add_epi32(row1, column0), _mm512_add_epi32(row1, column1)};
        const int lastTexel = (width * height - 1) * channels;
        const __mmask16 atLast =
            channels == 4 ? 0 : _mm512_cmpeq_epi32_mask(offset[3], _mm512_set1_epi32(lastTexel));
        for (int c = 0; c < 4; ++c) corner[c] = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(),
                                                                          static_cast<__mmask16>(~atLast),
                                                                          offset[c], pixels, 1);
        if (atLast != 0) {
            alignas(64) int lanes[4][16];
            for (int c = 0; c < 4; ++c) {
                _mm512_store_si512(lanes[c], offset[c]);
                for (int k = 0; k < 16; ++k)
                    if (atLast & (1 << k)) lanes[c][k] = LoadWord(pixels + lanes[c][k], false);
                corner[c] = _mm512_mask_load_epi32(corner[c], atLast, lanes[c]);
            }
        }
    }

    // The texels at byte offsets `read` and the ones after them, for eight
    // samples, from one eight-byte read each: `left` and `right` get their
    // words, lane by lane. The reads must end within the map.
    TVX_TARGET_AVX2 TVX_MAP_FILTER_INLINE static void RowPair8(const unsigned char* pixels, __m256i read,
                                                               __m256i& left, __m256i& right)
    {
        // Lanes 0, 1, 4, 5 into one read and 2, 3, 6, 7 into the other, so
        // that taking words from both in turn puts the lanes back in order.
        const __m256i order = _mm256_permute4x64_epi64(read, _MM_SHUFFLE(3, 1, 2, 0));
        const auto* base = reinterpret_cast<const long long*>(pixels);
        const __m256i a = _mm256_i32gather_epi64(base, _mm256_castsi256_si128(order), 1);
        const __m256i b = _mm256_i32gather_epi64(base, _mm256_extracti128_si256(order, 1), 1);
        const __m256 shiftedA = _mm256_castsi256_ps(_mm256_srli_epi64(a, 8 * channels));
        const __m256 shiftedB = _mm256_castsi256_ps(_mm256_srli_epi64(b, 8 * channels));
        left = _mm256_castps_si256(
            _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
        right = _mm256_castps_si256(_mm256_shuffle_ps(shiftedA, shiftedB, _MM_SHUFFLE(2, 0, 2, 0)));
    }

    // As RowPair8, for sixteen samples.
    TVX_TARGET_AVX512 TVX_MAP_FILTER_INLINE static void RowPair16(const unsigned char* pixels, __m512i read,
                                                                  __m512i& left, __m512i& right)
    {
        const __m512i a = _mm512_i32gather_epi64(_mm512_castsi512_si256(read), pixels, 1);
        const __m512i b = _mm512_i32gather_epi64(_mm512_extracti64x4_epi64(read, 1), pixels, 1);
        const __m512i evens = _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
        left = _mm512_permutex2var_epi32(a, evens, b);
        right = _mm512_permutex2var_epi32(_mm512_srli_epi64(a, 8 * channels), evens, _mm512_srli_epi64(b, 8 * channels));
    }

public:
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

#if TVX_WIDE_KERNELS
    // Byte c of the words as floats.
    TVX_TARGET_AVX2 TVX_MAP_FILTER_INLINE static __m256 Channel256(int c, __m256i words)
    {
        return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(words, 8 * c), _mm256_set1_epi32(255)));
    }
    TVX_TARGET_AVX512 TVX_MAP_FILTER_INLINE static __m512 Channel512(int c, __m512i words)
    {
        return _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(words, 8 * c), _mm512_set1_epi32(255)));
    }
#endif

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

    // Inline: the paint frame samples the stroke overlay with it at every texel.
    static void GetColor(unsigned char* out, const unsigned char* pixels, int width, int height, float x, float y)
    {
        if constexpr (zeroOutside) {
            // Truncation toward zero keeps (-1, 0) on texel 0.
            if (!(x > -1.0f && x < static_cast<float>(width) && y > -1.0f && y < static_cast<float>(height))) {
                out[0] = 0;
                return;
            }
        }
        // The texel index truncated toward zero and limited to 0..size - 1
        // (limited in float first, so far-off positions cannot overflow).
        const long i = static_cast<int>(TVX_MapFilterDetail::ClampPosition(x, static_cast<float>(width - 1)));
        const long j = static_cast<int>(TVX_MapFilterDetail::ClampPosition(y, static_cast<float>(height - 1)));
        const unsigned char* texel = pixels + (j * width + i) * channels;
        for (int k = 0; k < channels; ++k) out[k] = texel[k];
    }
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
