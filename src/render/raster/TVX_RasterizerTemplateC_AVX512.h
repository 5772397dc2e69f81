#pragma once
// The AVX-512 kernels of TVX_RasterizerTemplateC (TVX_RasterizerTemplateC_Impl.h
// includes this file where TVX_WIDE_KERNELS, and the walk picks them while
// KZMCpu_Path is kAvx512): the plain fills sixteen pixels to a step
// (WideSteps<Lanes16>, the steps the AVX2 path takes eight lanes wide), every
// lane repeating the basic code's arithmetic operation for operation. The
// touch-up frame's span kernels are the AVX2 ones on this path too.

#include "render/raster/TVX_RasterizerTemplateC_AVX2.h"

// Empty where the processor paths are compiled out, as the AVX2 file is.
#if TVX_WIDE_KERNELS

#define TVX_AVX512_INLINE TVX_TARGET_AVX512 inline __attribute__((always_inline))

namespace TVX_RasterDetail {

// Sixteen lanes of AVX-512F: floats, 32-bit integers, and a run of the first
// few lanes as a mask (bit k: lane k), for masked loads and stores alike.
struct Lanes16 {
    static constexpr int kCount = 16;
    using Float = __m512;
    using Int = __m512i;
    using Run = __mmask16;
    using Bits = __mmask16;

    TVX_AVX512_INLINE static Float Set(float v) { return _mm512_set1_ps(v); }
    TVX_AVX512_INLINE static Float Zero() { return _mm512_setzero_ps(); }
    TVX_AVX512_INLINE static Float Min(Float a, Float b) { return _mm512_min_ps(a, b); }
    TVX_AVX512_INLINE static Float Max(Float a, Float b) { return _mm512_max_ps(a, b); }
    TVX_AVX512_INLINE static Int Truncate(Float v) { return _mm512_cvttps_epi32(v); }
    TVX_AVX512_INLINE static Int SetInt(int v) { return _mm512_set1_epi32(v); }
    TVX_AVX512_INLINE static Int Or(Int a, Int b) { return _mm512_or_si512(a, b); }
    TVX_AVX512_INLINE static Int And(Int a, Int b) { return _mm512_and_si512(a, b); }
    TVX_AVX512_INLINE static Int ShiftLeft(Int a, int bits) { return _mm512_slli_epi32(a, bits); }
    // The first `lanes` lanes (1 to kCount).
    TVX_AVX512_INLINE static Run InRun(int lanes) { return static_cast<__mmask16>((1u << lanes) - 1); }
    TVX_AVX512_INLINE static Bits RunBits(int lanes) { return InRun(lanes); }
    // The lanes of `run` read from `from`, the others 0 (and not read).
    TVX_AVX512_INLINE static Float Load(const float* from, Run run) { return _mm512_maskz_loadu_ps(run, from); }
    // Those of `passing` where `stored` is not greater than `z`.
    TVX_AVX512_INLINE static Bits NotGreater(Bits passing, Float stored, Float z)
    {
        return _mm512_mask_cmp_ps_mask(passing, stored, z, _CMP_NGT_UQ);
    }
    template <class Filter>
    TVX_AVX512_INLINE static Int Sample(const unsigned char* map, int width, int height, Float x, Float y)
    {
        return Filter::SampleWord16(map, width, height, x, y);
    }
    // The lanes `passing` of `words` to `target`, and with `writeDepth` of
    // `z` to `depth`; the other lanes' memory is not written.
    TVX_AVX512_INLINE static void StorePassing(Bits passing, int* target, Int words, bool writeDepth, float* depth,
                                               Float z)
    {
        _mm512_mask_storeu_epi32(target, passing, words);
        if (writeDepth) _mm512_mask_storeu_ps(depth, passing, z);
    }
    // Whether a lane of `passing` holds a non-zero value in `v`.
    TVX_AVX512_INLINE static bool AnyNonZero(Bits passing, Int v)
    {
        return _mm512_mask_cmpneq_epi32_mask(passing, v, _mm512_setzero_si512()) != 0;
    }
};

}  // namespace TVX_RasterDetail

#define TVX_WIDE_LANES Lanes16
#define TVX_WIDE_TARGET TVX_TARGET_AVX512
#include "render/raster/TVX_RasterizerTemplateC_WideLanes.h"

#endif  // TVX_WIDE_KERNELS
