#pragma once
// The AVX2 kernels of TVX_RasterizerTemplateC (TVX_RasterizerTemplateC_Impl.h
// includes this file where TVX_WIDE_KERNELS, and the walk picks them while
// KZMCpu_Path is kAvx2 or kAvx512): the plain fills eight pixels to a step,
// the wide pre-pass of a span's inside pixels under the pixel locks, and the
// whole-span wide walk of the touch-up frame's stages without locks. Every
// lane repeats the basic code's arithmetic (TVX_RasterizerTemplateC_Scalar.h)
// operation for operation, so the bytes are the same.

#include <bit>

#include "render/raster/TVX_RasterizerTemplateC_Scalar.h"

// Where the processor paths are compiled out (TVX_WIDE_KERNELS is 0, as
// under the thread sanitizer) the file declares nothing, so the build's check
// that every header of src/ compiles after the X11 headers can include it in
// every mode.
#if TVX_WIDE_KERNELS

namespace TVX_RasterDetail {

// What the wide kernels of a plain fill that replaces RGBA pixels with float
// depth read: the fill's images and constants.
struct WidePlainFill {
    unsigned char* target;  // RGBA pixels
    float* depth;
    bool depthWrite;
    float z0, z1, z2, zLow, zHigh;  // vertex depths and their range
    float u[3], v[3];               // texture coordinates
    const unsigned char* map;
    int mapWidth, mapHeight;
    bool colors;  // vertex colours
    float color[3][4];
};

// The AVX2 kernels' helpers are expanded where they are used: spans are
// short, and calls between the kernels (their arguments, saved registers)
// cost as much as their steps.
#define TVX_AVX2_INLINE TVX_TARGET_AVX2 inline __attribute__((always_inline))

// The steps of the wide kernels written once over a lane set (Lanes8 here,
// Lanes16 in TVX_RasterizerTemplateC_AVX512.h); TVX_RasterizerTemplateC_WideLanes.h.
template <class Lanes>
struct WideSteps;

// Eight lanes of AVX2: floats, 32-bit integers, and a run of the first few
// lanes both as a vector (for masked loads) and as bits (bit k: lane k).
struct Lanes8 {
    static constexpr int kCount = 8;
    using Float = __m256;
    using Int = __m256i;
    using Run = __m256i;  // all ones in the lanes of the run
    using Bits = int;

    TVX_AVX2_INLINE static Float Set(float v) { return _mm256_set1_ps(v); }
    TVX_AVX2_INLINE static Float Zero() { return _mm256_setzero_ps(); }
    TVX_AVX2_INLINE static Float Min(Float a, Float b) { return _mm256_min_ps(a, b); }
    TVX_AVX2_INLINE static Float Max(Float a, Float b) { return _mm256_max_ps(a, b); }
    TVX_AVX2_INLINE static Int Truncate(Float v) { return _mm256_cvttps_epi32(v); }
    TVX_AVX2_INLINE static Int SetInt(int v) { return _mm256_set1_epi32(v); }
    TVX_AVX2_INLINE static Int Or(Int a, Int b) { return _mm256_or_si256(a, b); }
    TVX_AVX2_INLINE static Int And(Int a, Int b) { return _mm256_and_si256(a, b); }
    TVX_AVX2_INLINE static Int ShiftLeft(Int a, int bits) { return _mm256_slli_epi32(a, bits); }
    // The first `lanes` lanes (1 to kCount).
    TVX_AVX2_INLINE static Run InRun(int lanes)
    {
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(lanes), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    TVX_AVX2_INLINE static Bits RunBits(int lanes) { return (1 << lanes) - 1; }
    // The lanes of `run` read from `from`, the others 0 (and not read).
    TVX_AVX2_INLINE static Float Load(const float* from, Run run) { return _mm256_maskload_ps(from, run); }
    // Those of `passing` where `stored` is not greater than `z`.
    TVX_AVX2_INLINE static Bits NotGreater(Bits passing, Float stored, Float z)
    {
        return passing & _mm256_movemask_ps(_mm256_cmp_ps(stored, z, _CMP_NGT_UQ));
    }
    template <class Filter>
    TVX_AVX2_INLINE static Int Sample(const unsigned char* map, int width, int height, Float x, Float y)
    {
        return Filter::SampleWord8(map, width, height, x, y);
    }
    // The lanes `passing` of `words` to `target`, and with `writeDepth` of
    // `z` to `depth`; the other lanes' memory is not written.
    TVX_AVX2_INLINE static void StorePassing(Bits passing, int* target, Int words, bool writeDepth, float* depth,
                                             Float z)
    {
        if (passing == 0xFF) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(target), words);
            if (writeDepth) _mm256_storeu_ps(depth, z);
        } else {
            const __m256i laneBits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
            const __m256i store = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(passing), laneBits), laneBits);
            _mm256_maskstore_epi32(target, store, words);
            if (writeDepth) _mm256_maskstore_ps(depth, store, z);
        }
    }
    // Whether a lane of `passing` holds a non-zero value in `v`.
    TVX_AVX2_INLINE static bool AnyNonZero(Bits passing, Int v)
    {
        const int zero = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(v, _mm256_setzero_si256())));
        return (passing & ~zero) != 0;
    }
};

}  // namespace TVX_RasterDetail

#define TVX_WIDE_LANES Lanes8
#define TVX_WIDE_TARGET TVX_TARGET_AVX2
#include "render/raster/TVX_RasterizerTemplateC_WideLanes.h"

namespace TVX_RasterDetail {

// Pixels whose per-pixel arithmetic the wide pre-pass of RunSpan does at a
// time: the inside pixels of a row, in chunks of this many.
constexpr int kWideSpanChunk = 64;

// What the wide pre-pass of a span's inside pixels reads (RunSpan with the
// touch-up frame's stages: byte depth, vertex colours, the overlay through
// the zero-outside nearest filter, a colour map or none).
struct WideSpanInput {
    float z0, z1, z2, zLow, zHigh;  // vertex depths and their range
    bool vertexColours;             // useVertexColors
    bool colourFromVertices;        // red, green and blue from the vertices
    float color[3][4];
    float u[3], v[3];               // colour-map coordinates
    float ax[3], ay[3];             // alpha-map coordinates
    const unsigned char* colourMap;  // null: none
    int mapWidth, mapHeight;
    const unsigned char* alphaMap;   // null: none
    int alphaWidth, alphaHeight;
    // The lanes that are the same for every pixel of a triangle, found once
    // by SetWideSpanFlats (spans are short: per span this cost as much as a
    // step of eight pixels).
    bool flatDepth;           // corners of one finite depth
    bool colourLanes;         // vertexColours and colourFromVertices
    bool flatColour;          // colourLanes with corners of one finite colour
    bool noCoverage;          // corners without coverage: every alpha 0
    std::int32_t flatDepthByte;  // flatDepth: every pixel's depth byte
    std::uint32_t flatWord;      // flatColour: every pixel's colour word
};

// Its results per pixel: everything of a pixel that reads no image another
// thread writes, so it may be computed before the pixel's lock is taken.
struct WideSpanLanes {
    alignas(32) std::int32_t depthByte[kWideSpanChunk];  // UnitToByte of the pixel's depth
    alignas(32) std::int32_t alpha[kWideSpanChunk];      // the alpha byte before the mask
    alignas(32) std::uint32_t word[kWideSpanChunk];      // colour bytes, the map's fourth byte above
};

// Fills the flat fields of `in` from the others, with the lanes' own
// arithmetic.
TVX_TARGET_AVX2 inline void SetWideSpanFlats(WideSpanInput& in)
{
    using W = WideSteps<Lanes8>;
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    // Corners of equal finite values give every pixel that value: FromCorner2
    // adds c0 x 0 and c1 x 0 to it, whatever the weights (a paint stroke's
    // corners all lie at depth 1, and the brush colour is the same at every
    // corner).
    const auto flat = [](float p, float q, float r) { return p == q && q == r && std::isfinite(p); };
    in.flatDepth = flat(in.z0, in.z1, in.z2);
    in.colourLanes = in.vertexColours && in.colourFromVertices;
    in.flatColour = in.colourLanes && flat(in.color[0][0], in.color[1][0], in.color[2][0]) &&
                    flat(in.color[0][1], in.color[1][1], in.color[2][1]) &&
                    flat(in.color[0][2], in.color[1][2], in.color[2][2]);
    // Corners without coverage give every pixel alpha 0, whatever the
    // overlay holds: no overlay byte is read.
    in.noCoverage = in.vertexColours && in.color[0][3] == 0.0f && in.color[1][3] == 0.0f && in.color[2][3] == 0.0f;
    in.flatDepthByte = 0;
    in.flatWord = 0;
    if (in.flatDepth) {
        const __m256 z = W::Clamp(_mm256_set1_ps(in.z0), _mm256_set1_ps(in.zLow), _mm256_set1_ps(in.zHigh));
        in.flatDepthByte = _mm256_cvtsi256_si32(W::UnitToByte(W::Clamp(z, zero, one)));
    }
    if (in.flatColour)
        in.flatWord = static_cast<std::uint32_t>(_mm256_cvtsi256_si32(W::ColourWord(
            W::UnitToByte(_mm256_set1_ps(in.color[0][0])), W::UnitToByte(_mm256_set1_ps(in.color[0][1])),
            W::UnitToByte(_mm256_set1_ps(in.color[0][2])))));
}

// `count` (at most kWideSpanChunk) neighbouring inside pixels with their
// unlimited weights: eight to a step, every lane repeating RunSpan's
// arithmetic for an inside pixel operation for operation, so the bytes are
// those of the basic code. `Filter` samples the colour map. Inlined into
// the whole-span walk (WideSpanPixels8 is its build for the pre-pass).
template <class Filter>
TVX_TARGET_AVX2 inline __attribute__((always_inline)) void WideSpanSteps8(const WideSpanInput& in, int count,
                                                                         const float* weights0, const float* weights1,
                                                                         WideSpanLanes& out)
{
    using W = WideSteps<Lanes8>;
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), full = _mm256_set1_ps(255.0f);
    const __m256 low = _mm256_set1_ps(-0.3f), high = _mm256_set1_ps(1.3f);
    // The lanes the same for the whole triangle (SetWideSpanFlats).
    const bool flatDepth = in.flatDepth, colourLanes = in.colourLanes, flatColour = in.flatColour;
    const bool noCoverage = in.noCoverage;
    const __m256i flatDepthBytes = _mm256_set1_epi32(in.flatDepthByte);
    const __m256i flatWord = _mm256_set1_epi32(static_cast<int>(in.flatWord));
    for (int k = 0; k < count; k += 8) {
        const __m256i inRun = Lanes8::InRun(count - k);
        const __m256 l0 = W::Clamp(Lanes8::Load(weights0 + k, inRun), low, high);
        const __m256 l1 = W::Clamp(Lanes8::Load(weights1 + k, inRun), low, high);
        const __m256 l2 = one - l0 - l1;
        const __m256 c0 = W::Clamp(l0, zero, one), c1 = W::Clamp(l1, zero, one);
        if (flatDepth) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(out.depthByte + k), flatDepthBytes);
        } else {
            __m256 z = W::Clamp(W::FromCorner2(c0, c1, in.z0, in.z1, in.z2), _mm256_set1_ps(in.zLow),
                                _mm256_set1_ps(in.zHigh));
            z = W::Clamp(z, zero, one);
            _mm256_store_si256(reinterpret_cast<__m256i*>(out.depthByte + k), W::UnitToByte(z));
        }

        __m256 coverage = one;
        if (in.vertexColours) coverage = W::FromCorner2(c0, c1, in.color[0][3], in.color[1][3], in.color[2][3]);
        const __m256 clampedCoverage = W::Clamp(coverage, zero, one);
        __m256i alpha;
        if (noCoverage) {
            alpha = _mm256_setzero_si256();
        } else if (in.alphaMap) {
            // The nearest overlay byte, 0 outside the overlay; read a byte at
            // a time (a four-byte gather could pass the overlay's end).
            const __m256 x = W::Sum3(l0, l1, l2, in.ax), y = W::Sum3(l0, l1, l2, in.ay);
            const __m256 width = _mm256_set1_ps(static_cast<float>(in.alphaWidth));
            const __m256 height = _mm256_set1_ps(static_cast<float>(in.alphaHeight));
            const __m256 minusOne = _mm256_set1_ps(-1.0f);
            const __m256 inside = _mm256_and_ps(
                _mm256_and_ps(_mm256_cmp_ps(x, minusOne, _CMP_GT_OQ), _mm256_cmp_ps(x, width, _CMP_LT_OQ)),
                _mm256_and_ps(_mm256_cmp_ps(y, minusOne, _CMP_GT_OQ), _mm256_cmp_ps(y, height, _CMP_LT_OQ)));
            const __m256i i = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(x, zero), _mm256_sub_ps(width, one)));
            const __m256i j = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(y, zero), _mm256_sub_ps(height, one)));
            const __m256i offsets = _mm256_add_epi32(_mm256_mullo_epi32(j, _mm256_set1_epi32(in.alphaWidth)), i);
            const int insideBits = _mm256_movemask_ps(inside);
            __m256i bytes;
            // Four bytes read at each inside lane's offset, the first kept:
            // below the overlay's last row (of at least 4 pixels) none of
            // them lies past its end. Lanes outside are not read.
            const __m256i belowLastRow = _mm256_cmpgt_epi32(_mm256_set1_epi32(in.alphaHeight - 1), j);
            if (in.alphaWidth >= 4 &&
                (_mm256_movemask_ps(_mm256_castsi256_ps(belowLastRow)) & insideBits) == insideBits) {
                bytes = _mm256_and_si256(
                    _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(in.alphaMap), offsets,
                                                _mm256_castps_si256(inside), 1),
                    _mm256_set1_epi32(255));
            } else {
                alignas(32) std::int32_t offset[8];
                _mm256_store_si256(reinterpret_cast<__m256i*>(offset), offsets);
                const auto sample = [&](int lane) {
                    return (insideBits >> lane) & 1 ? static_cast<int>(in.alphaMap[offset[lane]]) : 0;
                };
                // Built in registers: eight small stores read back as one
                // vector would wait for the stores to drain.
                bytes = _mm256_setr_epi32(sample(0), sample(1), sample(2), sample(3), sample(4), sample(5), sample(6),
                                          sample(7));
            }
            const __m256 samples = _mm256_cvtepi32_ps(bytes);
            alpha = _mm256_cvttps_epi32(_mm256_mul_ps(samples, clampedCoverage));
        } else {
            alpha = _mm256_cvttps_epi32(_mm256_mul_ps(clampedCoverage, full));
        }
        _mm256_store_si256(reinterpret_cast<__m256i*>(out.alpha + k), alpha);

        __m256i word;
        if constexpr (requires { requires Filter::kSamplesWide; }) {
            if (in.colourMap) {
                const __m256 texelX = W::Sum3(l0, l1, l2, in.u) * _mm256_set1_ps(static_cast<float>(in.mapWidth));
                const __m256 texelY = W::Sum3(l0, l1, l2, in.v) * _mm256_set1_ps(static_cast<float>(in.mapHeight));
                word = Filter::SampleWord8(in.colourMap, in.mapWidth, in.mapHeight, texelX, texelY);
                _mm256_store_si256(reinterpret_cast<__m256i*>(out.word + k), word);
                continue;
            }
        }
        if (flatColour) {
            word = flatWord;
        } else if (colourLanes) {
            const float(&color)[3][4] = in.color;
            word = W::ColourWord(W::UnitToByte(W::FromCorner2(c0, c1, color[0][0], color[1][0], color[2][0])),
                                 W::UnitToByte(W::FromCorner2(c0, c1, color[0][1], color[1][1], color[2][1])),
                                 W::UnitToByte(W::FromCorner2(c0, c1, color[0][2], color[1][2], color[2][2])));
        } else {
            word = _mm256_set1_epi32(0x00FFFFFF);
        }
        _mm256_store_si256(reinterpret_cast<__m256i*>(out.word + k), word);
    }
}

// WideSpanSteps8 on its own, for the pre-pass under the pixel locks.
template <class Filter>
TVX_TARGET_AVX2 void WideSpanPixels8(const WideSpanInput& in, int count, const float* weights0,
                                     const float* weights1, WideSpanLanes& out)
{
    WideSpanSteps8<Filter>(in, count, weights0, weights1, out);
}

// The rest of a chunk's inside pixels when the call holds no locks (one
// paint thread, or a triangle whose tiles its thread holds alone): the
// coverage test, the opacity and mask adjustment of the alpha, and for the
// plain blend the blend and every write, eight pixels to a step. Nothing else
// writes these texels meanwhile, and each pixel reads only the coverage,
// owner and mask bytes that it alone writes, so testing all of a chunk's
// pixels before writing any gives the bytes of the pixel loop.
struct WideFinishInput {
    unsigned char* depth;           // the coverage bytes, at the chunk's first pixel
    std::uint32_t* owners;          // their owner keys, or null
    std::uint32_t ownerKey;
    const unsigned char* mask;      // the mask bytes read (null: 255)
    int opacity;                    // the opacity byte going in
    bool opacityFromMap;            // a pixel's opacity is its colour-map sample's fourth byte
    bool adjustAlpha;               // the opacity and the mask adjust the alpha
};

struct WideFinishLanes {
    alignas(32) std::int32_t alpha[kWideSpanChunk];        // the alpha byte after the opacity
    alignas(32) std::int32_t shaderAlpha[kWideSpanChunk];  // the alpha the shader gets
    alignas(32) std::int32_t maskByte[kWideSpanChunk];
    std::uint64_t passing;  // bit k: pixel k passes the coverage test
    std::uint64_t alphaSet;  // bit k: pixel k's alpha (after the opacity) is not 0
};

// Bytes [0, count) of `from` (count at most eight) as the low bytes of a
// word, the rest 0, read in at most two overlapping loads inside them: the
// short rows of a dense mesh end most chunks in a part of eight, and a
// word assembled by small stores and read back whole waits for the stores
// to drain.
inline __attribute__((always_inline)) std::uint64_t ReadBytes8(const unsigned char* from, int count)
{
    if (count >= 8) {
        std::uint64_t word;
        std::memcpy(&word, from, 8);
        return word;
    }
    if (count >= 4) {
        std::uint32_t low, high;
        std::memcpy(&low, from, 4);
        std::memcpy(&high, from + count - 4, 4);
        return low | static_cast<std::uint64_t>(high) << (8 * (count - 4));
    }
    if (count >= 2) {
        std::uint16_t low, high;
        std::memcpy(&low, from, 2);
        std::memcpy(&high, from + count - 2, 2);
        return low | static_cast<std::uint64_t>(high) << (8 * (count - 2));
    }
    return count == 1 ? from[0] : 0;
}

// The low `count` (at most eight) bytes of `word` stored to `to`, in at
// most three stores; the bytes past `count` are not written.
inline __attribute__((always_inline)) void WriteBytes8(unsigned char* to, std::uint64_t word, int count)
{
    if (count >= 8) {
        std::memcpy(to, &word, 8);
        return;
    }
    if (count & 4) {
        const std::uint32_t part = static_cast<std::uint32_t>(word);
        std::memcpy(to, &part, 4);
        to += 4;
        word >>= 32;
    }
    if (count & 2) {
        const std::uint16_t part = static_cast<std::uint16_t>(word);
        std::memcpy(to, &part, 2);
        to += 2;
        word >>= 16;
    }
    if (count & 1) *to = static_cast<unsigned char>(word);
}

// `count` bytes from `from` (at most eight) widened to 32-bit lanes; the
// bytes past `count` are not read.
TVX_TARGET_AVX2 inline __attribute__((always_inline)) __m256i LoadBytes8(const unsigned char* from, int count)
{
    return _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(ReadBytes8(from, count))));
}

// The low byte of each 32-bit lane stored to `count` (at most eight) bytes.
TVX_TARGET_AVX2 inline __attribute__((always_inline)) void StoreBytes8(unsigned char* to, __m256i lanes, int count)
{
    const __m256i lowBytes = _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                              0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(lanes, lowBytes),
                                                       _mm256_setr_epi32(0, 4, 1, 1, 1, 1, 1, 1));
    WriteBytes8(to, static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm256_castsi256_si128(packed))), count);
}

// n / 255 truncated for 0 <= n <= 65025 (KZMDivideBy255 there), in 32-bit lanes.
TVX_TARGET_AVX2 inline __attribute__((always_inline)) __m256i Quotient255x8(__m256i n)
{
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(n, _mm256_set1_epi32(1)), _mm256_srli_epi32(n, 8)), 8);
}

// b + D((t - b) a) in 32-bit lanes of bytes (KZMLanes::Toward): b moved
// toward t by a / 255, truncated toward zero.
TVX_TARGET_AVX2 inline __attribute__((always_inline)) __m256i Toward8(__m256i b, __m256i t, __m256i a)
{
    // The products stay below 2^16, so the 16-bit multiply serves (the
    // lanes' upper halves are 0 x 0).
    const __m256i step = Quotient255x8(
        _mm256_mullo_epi16(_mm256_sub_epi32(_mm256_max_epi32(b, t), _mm256_min_epi32(b, t)), a));
    return _mm256_blendv_epi8(_mm256_add_epi32(b, step), _mm256_sub_epi32(b, step), _mm256_cmpgt_epi32(b, t));
}

// Asks for the cache lines of bytes [from, from + bytes) ahead of their use
// (for writing with `write`).
inline void PrefetchBytes(const void* from, std::ptrdiff_t bytes, bool write)
{
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(from) & ~std::uintptr_t{63};
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(from) + static_cast<std::uintptr_t>(bytes) - 1;
    for (std::uintptr_t line = first; line <= last; line += 64) {
        if (write)
            __builtin_prefetch(reinterpret_cast<const void*>(line), 1, 3);
        else
            __builtin_prefetch(reinterpret_cast<const void*>(line), 0, 3);
    }
}

// The triangle's edges (vertex k to k + 1) for the margin's distance.
struct WideEdges {
    float x[3], y[3];
    float lengthSquared[3], inverseLengthSquared[3];
    float dx[3], dy[3];  // x[k + 1] - x[k], y[k + 1] - y[k] (k + 1 taken round), found once a triangle
};

// Whether a rasterizer's types allow the wide pre-pass: a shader that reads
// no per-pixel fields, the overlay through the zero-outside nearest filter
// and a colour filter with a wide sampler.
template <class Shader, class MapFilterRGB, class MapFilterAlpha>
constexpr bool kWideStageTypes = !Shader::kReadsPixelFields &&
                                 std::is_same_v<MapFilterAlpha, MapFilter_Alpha_Closest_Clamp_ZeroOutOfRange> &&
                                 requires { requires MapFilterRGB::kSamplesWide; };

// What the whole-span wide walk of one triangle reads: the same for all its
// spans, so gathered once (TVX_RasterizerTemplateC::PrepareWideWalk).
struct WideWalk {
    WideSpanInput input;
    WideEdges edges;
    unsigned char* target;
    const unsigned char* source;
    std::ptrdiff_t stride, sourceTexels;  // sourceTexels: readable past a chunk (0: none)
    int bytesPerPixel, targetWidth, targetHeight;
    unsigned char* depth;                 // the byte coverage
    std::uint32_t* owners;                // their owner keys, or null
    std::uint32_t ownerKey;
    unsigned char* coverage;              // the mask written, or null
    const unsigned char* mask;            // the mask bytes read
    const unsigned char* protectedPixels;  // null: none protected
    bool dilate, writeTarget, depthWrite, accumulate, adjustAlpha, opacityFromMap, towardWide;
    int coverageTarget;
};

// SquaredDistanceToEdges of eight pixels, operation for operation.
TVX_TARGET_AVX2 inline __attribute__((always_inline)) __m256 SquaredDistanceToEdges8(const WideEdges& e, __m256 px,
                                                                                    __m256 py)
{
    const __m256 zero = _mm256_setzero_ps();
    __m256 best = zero;
    for (int k = 0; k < 3; ++k) {
        const int n = (k + 1) % 3;
        const __m256 ex = _mm256_set1_ps(e.dx[k]), ey = _mm256_set1_ps(e.dy[k]);
        const __m256 rx = _mm256_sub_ps(px, _mm256_set1_ps(e.x[k])), ry = _mm256_sub_ps(py, _mm256_set1_ps(e.y[k]));
        const __m256 t = _mm256_add_ps(_mm256_mul_ps(rx, ex), _mm256_mul_ps(ry, ey));
        // Along the edge, past its end, before its start (in that order of precedence last to first).
        const __m256 f = _mm256_mul_ps(t, _mm256_set1_ps(e.inverseLengthSquared[k]));
        __m256 dx = _mm256_sub_ps(rx, _mm256_mul_ps(ex, f)), dy = _mm256_sub_ps(ry, _mm256_mul_ps(ey, f));
        const __m256 pastEnd = _mm256_cmp_ps(t, _mm256_set1_ps(e.lengthSquared[k]), _CMP_GE_OQ);
        dx = _mm256_blendv_ps(dx, _mm256_sub_ps(px, _mm256_set1_ps(e.x[n])), pastEnd);
        dy = _mm256_blendv_ps(dy, _mm256_sub_ps(py, _mm256_set1_ps(e.y[n])), pastEnd);
        const __m256 beforeStart = _mm256_cmp_ps(t, zero, _CMP_LE_OQ);
        dx = _mm256_blendv_ps(dx, rx, beforeStart);
        dy = _mm256_blendv_ps(dy, ry, beforeStart);
        const __m256 d2 = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
        best = k == 0 ? d2 : _mm256_blendv_ps(best, d2, _mm256_cmp_ps(d2, best, _CMP_LT_OQ));
    }
    return best;
}

// Which of `count` (at most kWideSpanChunk) pixels of row y from x = first
// on the pixel loop would paint, as bits (bit k: pixel first + k), with the
// depth of each margin pixel in its lane: the inside run
// [insideFrom, insideTo], and with `dilate` the pixels within 2 texels of the
// edges, at depth Clamp01((4 - d2) / 4) x 0.5 x dilationFactor, unless
// their byte in `protectedPixels` (null: none) is 255. Past the inside run
// the first unprotected pixel beyond 2 texels ends the span: `cut` is set
// and no later pixel is taken.
TVX_TARGET_AVX2 inline __attribute__((always_inline)) std::uint64_t WideMargin(int first, int count, int y, int insideFrom, int insideTo, bool dilate,
                                                const unsigned char* protectedPixels, const WideEdges& edges,
                                                float dilationFactor, WideSpanLanes& lanes, bool& cut)
{
    const __m256i laneNumbers = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 four = _mm256_set1_ps(4.0f);
    const __m256 py = _mm256_set1_ps(static_cast<float>(y));
    const bool anyInside = insideFrom <= insideTo;
    std::uint64_t active = 0;
    cut = false;
    for (int k = 0; k < count && !cut; k += 8) {
        const int n = std::min(count - k, 8);
        const __m256i inRun = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), laneNumbers);
        const __m256i x = _mm256_add_epi32(_mm256_set1_epi32(first + k), laneNumbers);
        const __m256i inside =
            anyInside ? _mm256_andnot_si256(_mm256_or_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(insideFrom), x),
                                                            _mm256_cmpgt_epi32(x, _mm256_set1_epi32(insideTo))),
                                            inRun)
                      : _mm256_setzero_si256();
        __m256i keep = inside;
        if (dilate) {
            __m256i margin = _mm256_andnot_si256(inside, inRun);
            if (protectedPixels)
                margin = _mm256_andnot_si256(_mm256_cmpeq_epi32(LoadBytes8(protectedPixels + k, n), _mm256_set1_epi32(255)),
                                             margin);
            // Eight inside (or protected) pixels: no distance to find.
            if (_mm256_testz_si256(margin, margin)) {
                active |= static_cast<std::uint64_t>(_mm256_movemask_ps(_mm256_castsi256_ps(keep))) << k;
                continue;
            }
            const __m256 d2 = SquaredDistanceToEdges8(edges, _mm256_cvtepi32_ps(x), py);
            const __m256i far = _mm256_castps_si256(_mm256_cmp_ps(d2, four, _CMP_GT_OQ));
            if (anyInside) {
                const int ends = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(
                    _mm256_and_si256(margin, far), _mm256_cmpgt_epi32(x, _mm256_set1_epi32(insideTo)))));
                if (ends) {
                    margin = _mm256_and_si256(margin, _mm256_cmpgt_epi32(_mm256_set1_epi32(std::countr_zero(
                                                                             static_cast<unsigned>(ends))),
                                                                         laneNumbers));
                    cut = true;
                }
            }
            margin = _mm256_andnot_si256(far, margin);
            const __m256 unit = _mm256_min_ps(_mm256_max_ps(_mm256_div_ps(_mm256_sub_ps(four, d2), four), zero), one);
            const __m256 z = _mm256_mul_ps(_mm256_mul_ps(unit, _mm256_set1_ps(0.5f)), _mm256_set1_ps(dilationFactor));
            const __m256i depth = WideSteps<Lanes8>::UnitToByte(z);
            __m256i* const stored = reinterpret_cast<__m256i*>(lanes.depthByte + k);
            _mm256_store_si256(stored, _mm256_blendv_epi8(_mm256_load_si256(stored), depth, margin));
            keep = _mm256_or_si256(keep, margin);
        }
        active |= static_cast<std::uint64_t>(_mm256_movemask_ps(_mm256_castsi256_ps(keep))) << k;
    }
    return active;
}

// The coverage test and the alphas of pixels k .. k + n - 1 (n at most
// eight) whose pre-pass lanes are `lanes`; only the pixels of `active` (bit
// k: pixel k) may pass.
struct WideCoverageLanes {
    __m256i pass;         // all ones: the pixel passes
    __m256i alpha;        // the alpha after the opacity
    __m256i shaderAlpha;  // the alpha the shader gets
    __m256i maskByte;
    __m256i stored;       // the coverage bytes read
    __m256i mine;         // the pixels' own coverage bytes
    int bits;             // pass as bits (bit j: pixel k + j)
};
TVX_TARGET_AVX2 inline __attribute__((always_inline)) WideCoverageLanes WideCoverageStep(const WideFinishInput& in,
                                                                                        const WideSpanLanes& lanes,
                                                                                        int k, int n,
                                                                                        std::uint64_t active)
{
    const __m256i laneNumbers = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i laneBits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    const __m256i sign = _mm256_set1_epi32(static_cast<int>(0x80000000u));
    const __m256i full = _mm256_set1_epi32(255);
    WideCoverageLanes out;
    const __m256i inRun = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), laneNumbers);
    out.stored = LoadBytes8(in.depth + k, n);
    out.mine = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.depthByte + k));
    __m256i fail = _mm256_cmpgt_epi32(out.stored, out.mine);
    if (in.owners) {
        // Ties go to the larger owner key (unsigned, compared with the sign bits flipped).
        const __m256i key = _mm256_xor_si256(_mm256_set1_epi32(static_cast<int>(in.ownerKey)), sign);
        const __m256i owner = _mm256_maskload_epi32(reinterpret_cast<const int*>(in.owners + k), inRun);
        fail = _mm256_or_si256(fail, _mm256_and_si256(_mm256_cmpeq_epi32(out.stored, out.mine),
                                                      _mm256_cmpgt_epi32(_mm256_xor_si256(owner, sign), key)));
    }
    const __m256i activeLanes = _mm256_cmpeq_epi32(
        _mm256_and_si256(_mm256_set1_epi32(static_cast<int>((active >> k) & 255)), laneBits), laneBits);
    out.pass = _mm256_andnot_si256(fail, activeLanes);
    out.bits = _mm256_movemask_ps(_mm256_castsi256_ps(out.pass));

    __m256i alpha = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.alpha + k));
    const __m256i mask = in.mask ? LoadBytes8(in.mask + k, n) : full;
    __m256i shaderAlpha = alpha;
    if (in.adjustAlpha) {
        const __m256i opacity =
            in.opacityFromMap ? _mm256_srli_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.word + k)), 24)
                              : _mm256_set1_epi32(in.opacity);
        alpha = Quotient255x8(_mm256_mullo_epi16(opacity, alpha));
        if (_mm256_testc_si256(_mm256_cmpeq_epi32(mask, full), inRun)) {
            // A full mask leaves the alpha as it is (the table's row for
            // mask 255 is alpha^1), as on most of a layer: no gather.
            shaderAlpha = alpha;
        } else {
            // AdjustAlphaConsiderMask_Table[alpha + 256 mask], read as the
            // aligned four bytes around the entry, so no read passes the
            // table's end.
            const __m256i entry = _mm256_add_epi32(alpha, _mm256_slli_epi32(mask, 8));
            const __m256i words = _mm256_mask_i32gather_epi32(
                _mm256_setzero_si256(), reinterpret_cast<const int*>(AdjustAlphaConsiderMask_Table),
                _mm256_andnot_si256(_mm256_set1_epi32(3), entry), inRun, 1);
            shaderAlpha = _mm256_and_si256(
                _mm256_srlv_epi32(words, _mm256_slli_epi32(_mm256_and_si256(entry, _mm256_set1_epi32(3)), 3)), full);
        }
    }
    out.alpha = alpha;
    out.shaderAlpha = shaderAlpha;
    out.maskByte = mask;
    return out;
}

// Bit j set where lane j of `alpha` is not 0 within the first n lanes.
TVX_TARGET_AVX2 inline __attribute__((always_inline)) std::uint64_t AlphaSetBits(__m256i alpha, int n)
{
    const __m256i inRun = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    return static_cast<unsigned>(_mm256_movemask_ps(
        _mm256_castsi256_ps(_mm256_andnot_si256(_mm256_cmpeq_epi32(alpha, _mm256_setzero_si256()), inRun))));
}

// WideCoverageStep over `count` (at most kWideSpanChunk) pixels, its lanes
// kept for the pixels handed on one by one.
TVX_TARGET_AVX2 inline __attribute__((always_inline)) void WideCoverageTest(const WideFinishInput& in, const WideSpanLanes& lanes, int count,
                                             std::uint64_t active, WideFinishLanes& out)
{
    out.passing = 0;
    out.alphaSet = 0;
    for (int k = 0; k < count; k += 8) {
        const int n = std::min(count - k, 8);
        const WideCoverageLanes step = WideCoverageStep(in, lanes, k, n, active);
        out.passing |= static_cast<std::uint64_t>(step.bits) << k;
        out.alphaSet |= AlphaSetBits(step.alpha, n) << k;
        _mm256_store_si256(reinterpret_cast<__m256i*>(out.alpha + k), step.alpha);
        _mm256_store_si256(reinterpret_cast<__m256i*>(out.shaderAlpha + k), step.shaderAlpha);
        _mm256_store_si256(reinterpret_cast<__m256i*>(out.maskByte + k), step.maskByte);
    }
}

// Three-byte texels of `count` (at most eight) pixels from `from` as the
// low three bytes of 32-bit lanes; bytes past the texels are not read.
TVX_TARGET_AVX2 inline __attribute__((always_inline)) __m256i LoadTexels8(const unsigned char* from, int count)
{
    alignas(32) unsigned char bytes[32] = {};
    std::memcpy(bytes, from, static_cast<size_t>(count) * 3);
    const __m256i raw = _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
    // Texels 4 to 7 start at byte 12: their words moved into the upper half.
    const __m256i halves = _mm256_permutevar8x32_epi32(raw, _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6));
    return _mm256_shuffle_epi8(halves, _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                                        0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
}

// The same from 24 bytes read at once, which the caller knows are all
// readable: bytes stored one texel at a time and read back as a vector
// would wait for the stores to drain.
TVX_TARGET_AVX2 inline __attribute__((always_inline)) __m256i LoadTexels8Whole(const unsigned char* from)
{
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + 16));
    const __m256i raw = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    const __m256i halves = _mm256_permutevar8x32_epi32(raw, _mm256_setr_epi32(0, 1, 2, 3, 3, 4, 5, 6));
    return _mm256_shuffle_epi8(halves, _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                                        0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
}

// The coverage test and the plain blend's writes of `count` (at most
// kWideSpanChunk) pixels, a step of eight at a time (each pixel reads only
// the coverage, owner and mask bytes that it alone writes, so a step's
// writes change no later step's test): each passing pixel's three target
// bytes moved from its backup toward its colour by its shader alpha, its
// coverage byte and owner key, and its mask byte pulled toward
// `coverageTarget` by its alpha (`coverage` null: no mask update). The
// target and backup hold three bytes a texel; `backupReadable` texels of the
// backup from the first pixel on may be read (it is not written meanwhile).
// `depthWrite` false leaves the coverage bytes and owners alone. The passing
// pixels and those with an alpha go to `passing` and `alphaSet`.
TVX_TARGET_AVX2 inline __attribute__((always_inline)) void WideTowardColour(
    const WideFinishInput& in, const WideSpanLanes& lanes, int count, std::uint64_t active, unsigned char* target,
    const unsigned char* backup, std::ptrdiff_t backupReadable, bool depthWrite, unsigned char* coverage,
    int coverageTarget, std::uint64_t& passing, std::uint64_t& alphaSet)
{
    const __m256i laneNumbers = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i byteMask = _mm256_set1_epi32(255);
    const __m256i packTexels = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                                0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    passing = 0;
    alphaSet = 0;
    for (int k = 0; k < count; k += 8) {
        const int n = std::min(count - k, 8);
        const WideCoverageLanes step = WideCoverageStep(in, lanes, k, n, active);
        passing |= static_cast<std::uint64_t>(step.bits) << k;
        alphaSet |= AlphaSetBits(step.alpha, n) << k;
        const int bits = step.bits;
        if (!bits) continue;
        const __m256i inRun = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), laneNumbers);
        const __m256i pass = step.pass;

        // The target bytes.
        const __m256i from = backupReadable - k >= 8 ? LoadTexels8Whole(backup + static_cast<std::ptrdiff_t>(k) * 3)
                                                     : LoadTexels8(backup + static_cast<std::ptrdiff_t>(k) * 3, n);
        const __m256i colour = _mm256_load_si256(reinterpret_cast<const __m256i*>(lanes.word + k));
        __m256i blended = _mm256_setzero_si256();
        for (int c = 0; c < 3; ++c) {
            const __m256i b = _mm256_and_si256(_mm256_srli_epi32(from, 8 * c), byteMask);
            const __m256i t = _mm256_and_si256(_mm256_srli_epi32(colour, 8 * c), byteMask);
            blended = _mm256_or_si256(blended, _mm256_slli_epi32(Toward8(b, t, step.shaderAlpha), 8 * c));
        }
        unsigned char* to = target + static_cast<std::ptrdiff_t>(k) * 3;
        const __m256i packed = _mm256_shuffle_epi8(blended, packTexels);
        alignas(32) unsigned char texels[32];
        _mm256_store_si256(reinterpret_cast<__m256i*>(texels), packed);
        if (bits == 255) {
            std::memcpy(to, texels, 12);
            std::memcpy(to + 12, texels + 16, 12);
        } else {
            for (int lane = 0; lane < n; ++lane)
                if ((bits >> lane) & 1) std::memcpy(to + lane * 3, texels + (lane < 4 ? 0 : 4) + lane * 3, 3);
        }

        // The coverage bytes and owners.
        if (depthWrite) {
            StoreBytes8(in.depth + k, _mm256_blendv_epi8(step.stored, step.mine, pass), n);
            if (in.owners)
                _mm256_maskstore_epi32(reinterpret_cast<int*>(in.owners + k), _mm256_and_si256(pass, inRun),
                                       _mm256_set1_epi32(static_cast<int>(in.ownerKey)));
        }
        // The mask.
        if (coverage) {
            const __m256i pulled = Toward8(step.maskByte, _mm256_set1_epi32(coverageTarget), step.alpha);
            StoreBytes8(coverage + k, _mm256_blendv_epi8(LoadBytes8(coverage + k, n), pulled, pass), n);
        }
    }
}

// The wide pre-pass of a span's inside run under the pixel locks: the lanes
// of its pixels (WideSpanPixels8) a chunk at a time, as the pixel loop of
// RunSpan reaches them. The rasterizer sets the run and `on`, and fills
// `input` when on.
template <class Shader, class MapFilterRGB, class MapFilterAlpha>
struct WideSpanPrePass {
    static constexpr bool kStageTypes = kWideStageTypes<Shader, MapFilterRGB, MapFilterAlpha>;
    WideSpanInput input;
    WideSpanLanes lanes;
    bool on = false;
    int insideFrom = 0, insideTo = -1;  // the inside run of this span
    int laneFirst = 0, laneLast = -1;   // the pixels whose lanes are filled

    // Pixel q's lane in `lanes`, or -1 outside the inside run or when off;
    // `accumulated0`, `accumulated1` are its unlimited weights.
    __attribute__((always_inline)) int Lane(int q, float accumulated0, float accumulated1, float step0, float step1)
    {
        if (!on || q < insideFrom || q > insideTo) return -1;
        if (q > laneLast) {
            // The weights stepped one by one, as the pixel loop steps them.
            alignas(32) float weights[2][kWideSpanChunk];
            const int count = std::min(insideTo - q + 1, kWideSpanChunk);
            float w0 = accumulated0, w1 = accumulated1;
            for (int k = 0; k < count; ++k, w0 += step0, w1 += step1) {
                weights[0][k] = w0;
                weights[1][k] = w1;
            }
            WideSpanPixels8<MapFilterRGB>(input, count, weights[0], weights[1], lanes);
            laneFirst = q;
            laneLast = q + count - 1;
        }
        return q - laneFirst;
    }
};

}  // namespace TVX_RasterDetail

template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
void TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::FillWideInput(
    TVX_RasterDetail::WideSpanInput& input) const
{
    const bool hasColorMap = this->hasColorMap;
    input = {vz[0], vz[1], vz[2], zMin, zMax, this->useVertexColors, !(this->mapGivesColor && hasColorMap), {},
             {this->textureCoordinate[0][0], this->textureCoordinate[1][0], this->textureCoordinate[2][0]},
             {this->textureCoordinate[0][1], this->textureCoordinate[1][1], this->textureCoordinate[2][1]},
             {this->alphaCoordinate[0][0], this->alphaCoordinate[1][0], this->alphaCoordinate[2][0]},
             {this->alphaCoordinate[0][1], this->alphaCoordinate[1][1], this->alphaCoordinate[2][1]},
             hasColorMap ? this->colorMapPixels : nullptr, this->colorMapWidth, this->colorMapHeight,
             this->alphaMapPixels, this->alphaMapWidth, this->alphaMapHeight,
             false, false, false, false, 0, 0};  // the flat lanes: below
    std::memcpy(input.color, this->vertexColor, sizeof input.color);
    TVX_RasterDetail::SetWideSpanFlats(input);
}

template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
void TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::PrepareWideWalk(
    TVX_RasterDetail::WideWalk& walk) const
{
    using namespace TVX_RasterDetail;
    FillWideInput(walk.input);
    walk.edges = {{vx[0], vx[1], vx[2]},
                  {vy[0], vy[1], vy[2]},
                  {edgeLengthSquared[0], edgeLengthSquared[1], edgeLengthSquared[2]},
                  {edgeInverseLengthSquared[0], edgeInverseLengthSquared[1], edgeInverseLengthSquared[2]},
                  {vx[1] - vx[0], vx[2] - vx[1], vx[0] - vx[2]},
                  {vy[1] - vy[0], vy[2] - vy[1], vy[0] - vy[2]}};
    walk.target = this->targetPixels;
    walk.source = this->sourcePixels;
    walk.stride = this->targetStride;
    walk.bytesPerPixel = this->targetBytesPerPixel;
    walk.targetWidth = this->targetWidth;
    walk.targetHeight = this->targetHeight;
    // The texels of the source image (its rows lie a stride apart), which
    // the blend may read past a chunk's pixels when nothing writes it.
    walk.sourceTexels = walk.source != walk.target
                            ? static_cast<std::ptrdiff_t>(walk.targetHeight - 1) * walk.stride + walk.targetWidth
                            : 0;
    walk.depth = static_cast<unsigned char*>(this->depthPixels);
    walk.owners = this->depthOwnerPixels;
    walk.ownerKey = this->depthOwnerKey;
    walk.coverage = this->coveragePixels;
    walk.mask = this->maskPixels ? this->maskPixels : this->coveragePixels;
    walk.protectedPixels = this->protectDilation ? this->protectedPixels : nullptr;
    walk.dilate = this->dilate;
    walk.writeTarget = this->writeTarget;
    walk.depthWrite = !this->depthReadOnly;
    walk.accumulate = this->useMask && !this->noCoverageAccumulation && this->coveragePixels;
    walk.adjustAlpha = this->useMask && !this->plainAlpha;
    walk.opacityFromMap = MapFilterRGB::kBytesWritten == 4 && this->hasColorMap;
    walk.coverageTarget = static_cast<int>(this->CoverageTarget());
    constexpr bool kTowardColour =
        requires { requires Shader::kMovesBackupTowardColour; } && !PerPixelCoverageTarget<Shader>;
    walk.towardWide = kTowardColour && walk.writeTarget && walk.target && walk.source && walk.bytesPerPixel == 3;
}

// The pre-pass, the margin, the coverage test and the alpha adjustment eight
// pixels to a step; then the plain blend of three-byte texels with every
// write likewise, any other shader the passing pixels one by one in order.
// Built for AVX2 with the kernels inlined: spans are short, and calls
// between the kernels (their arguments, saved registers) cost as much as
// their steps.
template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
template <bool kAllInside>
TVX_TARGET_AVX2 void TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::RunWideSpan(const Span& span,
                                                                                   const TVX_RasterDetail::WideWalk& walk)
{
    using namespace TVX_RasterDetail;
    constexpr bool kIndex = Shader::kReadsPixelIndex;
    const int py = span.primary;
    const std::ptrdiff_t stride = walk.stride;
    const std::ptrdiff_t index = static_cast<std::ptrdiff_t>(py) * stride + span.start;
    const int bytesPerPixel = walk.bytesPerPixel;
    unsigned char* const target = walk.target;
    const unsigned char* const source = walk.source;
    unsigned char* const depthPixels = walk.depth;
    std::uint32_t* const owners = walk.owners;
    const std::uint32_t ownerKey = walk.ownerKey;
    unsigned char* const coveragePixels = walk.coverage;
    const unsigned char* const maskImage = walk.mask;
    const unsigned char* const protectedPixels = walk.protectedPixels;
    const bool protect = protectedPixels != nullptr;
    const bool dilate = walk.dilate, writeTarget = walk.writeTarget, depthWrite = walk.depthWrite;
    const bool accumulate = walk.accumulate, adjustAlpha = walk.adjustAlpha, opacityFromMap = walk.opacityFromMap;
    const bool towardWide = walk.towardWide;
    const int coverageTarget = walk.coverageTarget;
    const std::ptrdiff_t sourceTexels = walk.sourceTexels;
    const WideEdges& edges = walk.edges;
    const WideSpanInput& wideInput = walk.input;
    const float dilationFactor = span.dilationFactor;
    const int insideFrom = kAllInside ? span.start : static_cast<int>(std::max<long long>(span.insideFirst, span.start));
    const int insideTo = kAllInside ? span.end : static_cast<int>(std::min<long long>(span.insideLast, span.end));
    const float accumulated0 = span.weight0, accumulated1 = span.weight1;
    unsigned char opacity = this->opacityByte;
    bool any = false;
    WideSpanLanes lanes;

    // A triangle's rows lie a layer's row apart, too far apart for the
    // processor to fetch them ahead by itself: the texels of the next
    // row under this span (and a few either side, where its margin may
    // reach) are asked for now, and are in the cache when that row's
    // span comes.
    if (py + 1 < walk.targetHeight) {
        const int from = std::max(span.start - 4, 0), to = std::min(span.end + 4, walk.targetWidth - 1);
        const std::ptrdiff_t next = static_cast<std::ptrdiff_t>(py + 1) * stride + from, count = to - from + 1;
        if (target) PrefetchBytes(target + next * bytesPerPixel, count * bytesPerPixel, true);
        if (source) PrefetchBytes(source + next * 3, count * 3, false);
        PrefetchBytes(depthPixels + next, count, true);
        if (owners) PrefetchBytes(owners + next, count * 4, true);
        if (coveragePixels) PrefetchBytes(coveragePixels + next, count, true);
        if (coveragePixels && maskImage != coveragePixels) PrefetchBytes(maskImage + next, count, false);
        if (protect) PrefetchBytes(protectedPixels + next, count, false);
    }
    float w0 = accumulated0, w1 = accumulated1;
    bool cut = false;
    for (int first = span.start; first <= span.end && !cut; first += kWideSpanChunk) {
        // The weights stepped one by one, as the pixel loop steps them.
        alignas(32) float weights[2][kWideSpanChunk];
        const int count = std::min(span.end - first + 1, kWideSpanChunk);
        for (int k = 0; k < count; ++k, w0 += span.step0, w1 += span.step1) {
            weights[0][k] = w0;
            weights[1][k] = w1;
        }
        WideSpanSteps8<MapFilterRGB>(wideInput, count, weights[0], weights[1], lanes);
        const std::ptrdiff_t at = index + (first - span.start);
        std::uint64_t active = count == kWideSpanChunk ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
        if constexpr (!kAllInside)
            active = WideMargin(first, count, py, insideFrom, insideTo, dilate, protect ? protectedPixels + at : nullptr,
                                edges, dilationFactor, lanes, cut);
        if (!active) continue;
        const WideFinishInput finishInput{depthPixels + at,
                                          owners ? owners + at : nullptr,
                                          ownerKey,
                                          coveragePixels ? maskImage + at : nullptr,
                                          opacity,
                                          opacityFromMap,
                                          adjustAlpha};
        WideFinishLanes finish;
        if (towardWide) {
            WideTowardColour(finishInput, lanes, count, active, target + at * 3, source + at * 3, sourceTexels - at,
                             depthWrite, accumulate ? coveragePixels + at : nullptr, coverageTarget, finish.passing,
                             finish.alphaSet);
        } else {
            WideCoverageTest(finishInput, lanes, count, active, finish);
            for (std::uint64_t left = finish.passing; left; left &= left - 1) {
                const int k = std::countr_zero(left);
                const std::ptrdiff_t pixel = at + k;
                if constexpr (kIndex) this->pixelIndex = static_cast<int>(pixel);
                unsigned char bytes[4];
                std::memcpy(bytes, &lanes.word[k], 3);
                bytes[3] = opacityFromMap ? static_cast<unsigned char>(lanes.word[k] >> 24) : opacity;
                const std::ptrdiff_t byteOffset = pixel * bytesPerPixel;
                this->BlendPixel((writeTarget && target) ? target + byteOffset : target,
                                 (writeTarget && source) ? source + byteOffset : source, bytes,
                                 static_cast<unsigned char>(finish.shaderAlpha[k]));
                if (depthWrite) {
                    depthPixels[pixel] = static_cast<unsigned char>(lanes.depthByte[k]);
                    if (owners) owners[pixel] = ownerKey;
                }
                if (accumulate) {
                    int pullTarget = coverageTarget;
                    if constexpr (PerPixelCoverageTarget<Shader>) pullTarget = this->CoverageTargetAt(bytes);
                    const int maskByte = finish.maskByte[k];
                    coveragePixels[pixel] = static_cast<unsigned char>(
                        maskByte + KZMDivideBy255((pullTarget - maskByte) * finish.alpha[k]));
                }
            }
        }
        any = any || (finish.passing & finish.alphaSet) != 0;
        if (opacityFromMap && finish.passing)
            opacity = static_cast<unsigned char>(lanes.word[63 - std::countl_zero(finish.passing)] >> 24);
    }
    this->opacityByte = opacity;
    anyAlpha = anyAlpha || any;
}

#endif  // TVX_WIDE_KERNELS
