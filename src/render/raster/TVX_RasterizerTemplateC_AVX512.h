#pragma once
// The AVX-512 kernels of TVX_RasterizerTemplateC (TVX_RasterizerTemplateC_Impl.h
// includes this file where TVX_WIDE_KERNELS, and the walk picks them while
// KZMCpu_Path is kAvx512): the plain fills sixteen pixels to a step, every
// lane repeating the basic code's arithmetic operation for operation. The
// touch-up frame's span kernels are the AVX2 ones on this path too.

#include "render/raster/TVX_RasterizerTemplateC_AVX2.h"

namespace TVX_RasterDetail {

template <bool kDepth, bool kTexture, class Filter>
TVX_TARGET_AVX512 void WidePlainPixels16(const WidePlainFill& fill, std::ptrdiff_t index, int count,
                                         const float* weights0, const float* weights1, bool& any)
{
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f);
    const __m512 low = _mm512_set1_ps(-0.3f), high = _mm512_set1_ps(1.3f), full = _mm512_set1_ps(255.0f);
    for (int k = 0; k < count; k += 16, index += 16) {
        const int lanes = count - k < 16 ? count - k : 16;
        const __mmask16 inRun = static_cast<__mmask16>((1u << lanes) - 1);
        const __m512 weight0 = _mm512_maskz_loadu_ps(inRun, weights0 + k);
        const __m512 weight1 = _mm512_maskz_loadu_ps(inRun, weights1 + k);
        const __m512 l0 = _mm512_min_ps(_mm512_max_ps(weight0, low), high);
        const __m512 l1 = _mm512_min_ps(_mm512_max_ps(weight1, low), high);
        const __m512 l2 = _mm512_sub_ps(_mm512_sub_ps(one, l0), l1);
        const __m512 c0 = _mm512_min_ps(_mm512_max_ps(l0, zero), one);
        const __m512 c1 = _mm512_min_ps(_mm512_max_ps(l1, zero), one);
        const auto sum3 = [&](__m512 a, float p, __m512 b, float q, __m512 c, float r) TVX_TARGET_AVX512 __attribute__((always_inline)) {
            return _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(a, _mm512_set1_ps(p)), _mm512_mul_ps(b, _mm512_set1_ps(q))),
                                 _mm512_mul_ps(c, _mm512_set1_ps(r)));
        };
        // FromCorner2 on sixteen lanes.
        const auto fromCorner2 = [&](float p, float q, float r) TVX_TARGET_AVX512 __attribute__((always_inline)) {
            return _mm512_add_ps(_mm512_add_ps(_mm512_set1_ps(r), _mm512_mul_ps(c0, _mm512_set1_ps(p - r))),
                                 _mm512_mul_ps(c1, _mm512_set1_ps(q - r)));
        };
        __mmask16 passing = inRun;
        __m512 z = zero;
        if constexpr (kDepth) {
            z = _mm512_min_ps(_mm512_max_ps(fromCorner2(fill.z0, fill.z1, fill.z2), _mm512_set1_ps(fill.zLow)),
                              _mm512_set1_ps(fill.zHigh));
            z = _mm512_min_ps(_mm512_max_ps(z, zero), one);
            // A pixel is skipped when the stored depth is greater.
            const __m512 stored = _mm512_maskz_loadu_ps(inRun, fill.depth + index);
            passing = _mm512_mask_cmp_ps_mask(inRun, stored, z, _CMP_NGT_UQ);
            if (passing == 0) continue;
        }
        __m512i words;
        if constexpr (kTexture) {
            const __m512 u = sum3(l0, fill.u[0], l1, fill.u[1], l2, fill.u[2]);
            const __m512 v = sum3(l0, fill.v[0], l1, fill.v[1], l2, fill.v[2]);
            words = Filter::SampleWord16(fill.map, fill.mapWidth, fill.mapHeight,
                                         _mm512_mul_ps(u, _mm512_set1_ps(static_cast<float>(fill.mapWidth))),
                                         _mm512_mul_ps(v, _mm512_set1_ps(static_cast<float>(fill.mapHeight))));
        } else if (fill.colors) {
            // trunc(255 v) limited to 0..255, a non-number 0.
            __m512i channel[3];
            for (int c = 0; c < 3; ++c)
                channel[c] = _mm512_cvttps_epi32(_mm512_min_ps(
                    _mm512_max_ps(_mm512_mul_ps(fromCorner2(fill.color[0][c], fill.color[1][c], fill.color[2][c]),
                                                full),
                                  zero),
                    full));
            words = _mm512_or_si512(_mm512_or_si512(channel[0], _mm512_slli_epi32(channel[1], 8)),
                                    _mm512_slli_epi32(channel[2], 16));
        } else {
            words = _mm512_set1_epi32(0x00FFFFFF);
        }
        __m512i alpha = _mm512_set1_epi32(255);
        if (fill.colors) {
            const __m512 a = fromCorner2(fill.color[0][3], fill.color[1][3], fill.color[2][3]);
            alpha = _mm512_cvttps_epi32(_mm512_mul_ps(_mm512_min_ps(_mm512_max_ps(a, zero), one), full));
        }
        const __m512i pixels =
            _mm512_or_si512(_mm512_and_si512(words, _mm512_set1_epi32(0x00FFFFFF)), _mm512_slli_epi32(alpha, 24));
        // Only the passing pixels: the others may be another thread's.
        _mm512_mask_storeu_epi32(fill.target + index * 4, passing, pixels);
        if (kDepth && fill.depthWrite) _mm512_mask_storeu_ps(fill.depth + index, passing, z);
        // Any passing pixel with a non-zero alpha.
        any = any || _mm512_mask_cmpneq_epi32_mask(passing, alpha, _mm512_setzero_si512()) != 0;
    }
}

}  // namespace TVX_RasterDetail
