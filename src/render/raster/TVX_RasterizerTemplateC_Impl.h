#pragma once
// The walk of TVX_RasterizerTemplateC: included by the source files that
// instantiate rasterizer variants (see TVX_RasterizerTemplateC.h).

#include <bit>

#include "render/raster/TVX_RasterizerTemplateC.h"

namespace TVX_RasterDetail {

// Vertex coordinates beyond this many pixels leave the exact coverage test
// (the 64-bit edge values would overflow).
constexpr float kExactCoordinateLimit = 2097152.0f;  // 2^21
constexpr float kSubpixelScale = 256.0f;

// v limited to [low, high]; a value that is not a number gives `low`.
inline float Clamp(float v, float low, float high)
{
#if defined(__SSE2__)
    // The processor's max returns its second operand for a non-number.
    return _mm_cvtss_f32(_mm_min_ss(_mm_max_ss(_mm_set_ss(v), _mm_set_ss(low)), _mm_set_ss(high)));
#else
    return std::min(high, std::max(low, v));
#endif
}
inline float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }

// std::fmin and std::fmax without the library call (every triangle takes
// eight of them), with the library's results bit for bit: of two equal
// values (+0 and -0) the second, of a number and a quiet non-number the
// number, a non-number when a signalling one is given.
inline bool IsSignalling(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return v != v && !(bits & 0x00400000u);
}
inline float Fmin(float x, float y)
{
    if (x < y) return x;
    if (y <= x) return y;
    if (IsSignalling(x) || IsSignalling(y)) return x + y;
    return y != y ? x : y;
}
inline float Fmax(float x, float y)
{
    if (x > y) return x;
    if (y >= x) return y;
    if (IsSignalling(x) || IsSignalling(y)) return x + y;
    return y != y ? x : y;
}

// trunc(v) as an int, limited to +-2^30 (so sums stay in range); a
// non-number gives 0.
inline int TruncToInt(float v)
{
    constexpr float kLimit = 1073741824.0f;
    if (std::isnan(v)) return 0;
    if (v <= -kLimit) return -1073741824;
    if (v >= kLimit) return 1073741824;
    return static_cast<int>(v);
}

// The value of corner values p0, p1, p2 at clamped weights c0, c1 (c2 =
// 1 - c0 - c1): corner 2's value plus the weighted differences, so that
// equal corners give exactly their value (a sum of three products does
// not, and truncated to a byte 0.8 x 255 would become 203, 1.0 x 255 254).
// The wide kernels repeat it operation for operation.
inline float FromCorner2(float c0, float c1, float p0, float p1, float p2)
{
    return p2 + c0 * (p0 - p2) + c1 * (p1 - p2);
}

// trunc(255 v) limited to 0..255 (a non-number gives 0).
inline unsigned char UnitToByte(float v)
{
    const float scaled = v * 255.0f;
    return scaled >= 0.0f ? (scaled < 255.0f ? static_cast<unsigned char>(scaled) : 255) : 0;
}

// A pixel's last two steps: its colour bytes go into the unshaded image as
// they are (`unshaded` points at the pixel's there; null: none), then they
// are shaded through the divide table.
inline void UnshadedThenShade(unsigned char* bytes, unsigned char* unshaded, bool applyShade, unsigned char shade)
{
    if (unshaded) {
        unshaded[0] = bytes[0];
        unshaded[1] = bytes[1];
        unshaded[2] = bytes[2];
    }
    if (applyShade) {
        bytes[0] = KZMDivideBy255(shade * bytes[0]);
        bytes[1] = KZMDivideBy255(shade * bytes[1]);
        bytes[2] = KZMDivideBy255(shade * bytes[2]);
    }
}

// The vertex colour a pixel takes at clamped weights c0, c1: red, green
// and blue (left at 1 when the colour comes from the map) and the coverage.
inline void VertexColour(float c0, float c1, const float (&color)[3][4], bool colorFromVertices, float (&rgba)[4])
{
    if (colorFromVertices)
        for (int k = 0; k < 3; ++k) rgba[k] = FromCorner2(c0, c1, color[0][k], color[1][k], color[2][k]);
    rgba[3] = FromCorner2(c0, c1, color[0][3], color[1][3], color[2][3]);
}

// llround(v) for |v| below 2^52 (halves away from zero), without the
// library call: the set-up rounds six coordinates of every triangle.
inline long long RoundHalfAway(double v)
{
    long long i = static_cast<long long>(v);         // toward zero
    const double fraction = v - static_cast<double>(i);  // exact at these magnitudes
    if (fraction >= 0.5) ++i;
    if (fraction <= -0.5) --i;
    return i;
}

// floor(a / 256) and ceil(a / 256) of subpixel coordinates (arithmetic shifts).
inline std::int64_t FloorPixel(std::int64_t a) { return a >> 8; }
inline std::int64_t CeilPixel(std::int64_t a) { return -((-a) >> 8); }

// floor(a / b) and ceil(a / b) for b > 0. The exact walk divides three
// times a row, and a 64-bit integer division takes up to a hundred cycles on
// some processors. Below 2^53 in size, a and b are exact doubles, and the
// double quotient rounds to the same side of every integer as the true one:
// a quotient that is not an integer lies at least 1 / b from one, and its
// rounding error is below |a| / b x 2^-53, which is less. So the double
// division gives the integer result; larger operands divide as integers.
inline bool DividesAsDouble(std::int64_t a, std::int64_t b)
{
    constexpr std::int64_t kExact = std::int64_t{1} << 53;
    return a > -kExact && a < kExact && b < kExact;
}
inline std::int64_t FloorDivide(std::int64_t a, std::int64_t b)  // b > 0
{
    if (DividesAsDouble(a, b)) {
        const double q = static_cast<double>(a) / static_cast<double>(b);
        const std::int64_t t = static_cast<std::int64_t>(q);  // toward zero
        return q < static_cast<double>(t) ? t - 1 : t;
    }
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}
inline std::int64_t CeilDivide(std::int64_t a, std::int64_t b)  // b > 0
{
    if (DividesAsDouble(a, b)) {
        const double q = static_cast<double>(a) / static_cast<double>(b);
        const std::int64_t t = static_cast<std::int64_t>(q);  // toward zero
        return q > static_cast<double>(t) ? t + 1 : t;
    }
    const std::int64_t q = a / b;
    return (a % b != 0 && a > 0) ? q + 1 : q;
}

// The exact walk's inside run of each row (what ExactRowInterval finds)
// from a first row on, row after row without a division: along a row's step
// each edge's value changes by the same amount, so each edge's bound is kept
// as a quotient and a remainder, and the step's own quotient and remainder
// are added to them. Integer arithmetic throughout: the same bounds.
class ExactRows {
public:
    // Edges fx, fy (1/256 pixel), their thresholds; `empty` for no area.
    void Start(const long long (&fx)[3], const long long (&fy)[3], const long long (&threshold)[3], int width,
               bool empty, int row)
    {
        this->width = width;
        this->empty = empty;
        this->row = row;
        const long long rowY = static_cast<long long>(row) * 256;
        for (int k = 0; k < 3; ++k) {
            const int n = (k + 1) % 3;
            const long long dx = fx[n] - fx[k], dy = fy[n] - fy[k];
            Edge& e = edges[k];
            // The edge value at pixel x of row y is c + m x, c growing by
            // 256 dx a row; a pixel is inside from `need` = threshold - c on.
            const long long c = dx * (rowY - fy[k]) + dy * fx[k];
            const long long m = -dy * 256;
            const long long need = threshold[k] - c, change = dx * 256;  // need falls by `change` a row
            if (m > 0) {
                // First pixel ceil(need / m): need = q m - r, 0 <= r < m.
                e.kind = kFirst;
                e.divisor = m;
                e.q = CeilDivide(need, m);
                e.r = e.q * m - need;
                // need - change = (q - dq) m - (r + dr).
                e.dq = FloorDivide(change, m);
                e.dr = change - e.dq * m;
            } else if (m < 0) {
                // Last pixel floor(-need / -m): -need = q M + r, 0 <= r < M.
                e.kind = kLast;
                e.divisor = -m;
                e.q = FloorDivide(-need, -m);
                e.r = -need - e.q * -m;
                e.dq = FloorDivide(change, -m);
                e.dr = change - e.dq * -m;
            } else {
                e.kind = kLevel;
                e.need = need;
                e.change = change;
            }
        }
    }
    // Row `y` (never before the last row asked). Kept out of line: inlined
    // into the scanline walk, its edges were copied between stack slots on
    // every row, which cost more than the stepping.
    __attribute__((noinline)) void Row(int y, long long& first, long long& last)
    {
        while (row < y) Step();
        first = 0;
        last = static_cast<long long>(width) - 1;
        if (empty) {
            last = -1;
            return;
        }
        for (const Edge& e : edges) {
            if (e.kind == kFirst) {
                if (e.q > first) first = e.q;
            } else if (e.kind == kLast) {
                if (e.q < last) last = e.q;
            } else if (e.need > 0) {
                last = -1;
                first = 0;
                return;
            }
        }
    }

private:
    enum Kind { kFirst, kLast, kLevel };
    struct Edge {
        Kind kind = kLevel;
        long long divisor = 1, q = 0, r = 0, dq = 0, dr = 0;
        long long need = 0, change = 0;
    };
    void Step()
    {
        ++row;
        for (Edge& e : edges) {
            if (e.kind == kFirst) {
                e.q -= e.dq;
                e.r += e.dr;
                if (e.r >= e.divisor) e.r -= e.divisor, --e.q;
            } else if (e.kind == kLast) {
                e.q += e.dq;
                e.r += e.dr;
                if (e.r >= e.divisor) e.r -= e.divisor, ++e.q;
            } else {
                e.need -= e.change;
            }
        }
    }
    Edge edges[3];
    int width = 0, row = 0;
    bool empty = false;
};

// Squared distance of (px, py) to the nearest of the triangle's edge
// segments (vertex k to k + 1), given their squared lengths and the inverses
// of those.
inline float SquaredDistanceToEdges(const float (&vx)[3], const float (&vy)[3], const float (&lengthSquared)[3],
                                    const float (&inverseLengthSquared)[3], float px, float py)
{
    float best = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const int n = (k + 1) % 3;
        const float ex = vx[n] - vx[k], ey = vy[n] - vy[k];
        const float rx = px - vx[k], ry = py - vy[k];
        const float t = rx * ex + ry * ey;
        float dx, dy;
        if (t <= 0.0f) {
            dx = rx, dy = ry;
        } else if (t >= lengthSquared[k]) {
            dx = px - vx[n], dy = py - vy[n];
        } else {
            const float f = t * inverseLengthSquared[k];
            dx = rx - ex * f, dy = ry - ey * f;
        }
        const float d2 = dx * dx + dy * dy;
        if (k == 0 || d2 < best) best = d2;
    }
    return best;
}

// Shaders whose coverage target differs from pixel to pixel give it with
// CoverageTargetAt(color), `color` the pixel's colour bytes with its
// opacity after them; the others with CoverageTarget(), once per call.
template <class Shader>
concept PerPixelCoverageTarget = requires(const Shader& shader, const unsigned char* color) {
    shader.CoverageTargetAt(color);
};

// Whether a map filter samples four positions at once.
template <class Filter>
constexpr bool SamplesFour()
{
    if constexpr (requires { Filter::kSamplesFour; })
        return Filter::kSamplesFour;
    else
        return false;
}


#if TVX_WIDE_KERNELS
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

// `count` neighbouring pixels from image index `index` on, with their
// unlimited weights (their locks held): eight or sixteen to a step, every
// lane repeating the single-pixel arithmetic operation for operation, so the
// bytes and depths are those of the basic code. `any` records a non-zero
// alpha.
template <bool kDepth, bool kTexture, class Filter>
TVX_TARGET_AVX2 void WidePlainPixels8(const WidePlainFill& fill, std::ptrdiff_t index, int count,
                                      const float* weights0, const float* weights1, bool& any)
{
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 low = _mm256_set1_ps(-0.3f), high = _mm256_set1_ps(1.3f), full = _mm256_set1_ps(255.0f);
    const __m256i laneNumbers = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i laneBits = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    for (int k = 0; k < count; k += 8, index += 8) {
        const int lanes = count - k < 8 ? count - k : 8;
        const __m256i inRun = _mm256_cmpgt_epi32(_mm256_set1_epi32(lanes), laneNumbers);
        const __m256 weight0 = _mm256_maskload_ps(weights0 + k, inRun);
        const __m256 weight1 = _mm256_maskload_ps(weights1 + k, inRun);
        const __m256 l0 = _mm256_min_ps(_mm256_max_ps(weight0, low), high);
        const __m256 l1 = _mm256_min_ps(_mm256_max_ps(weight1, low), high);
        const __m256 l2 = _mm256_sub_ps(_mm256_sub_ps(one, l0), l1);
        const __m256 c0 = _mm256_min_ps(_mm256_max_ps(l0, zero), one);
        const __m256 c1 = _mm256_min_ps(_mm256_max_ps(l1, zero), one);
        const auto sum3 = [&](__m256 a, float p, __m256 b, float q, __m256 c, float r) TVX_TARGET_AVX2 __attribute__((always_inline)) {
            return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(a, _mm256_set1_ps(p)), _mm256_mul_ps(b, _mm256_set1_ps(q))),
                                 _mm256_mul_ps(c, _mm256_set1_ps(r)));
        };
        // FromCorner2 on eight lanes.
        const auto fromCorner2 = [&](float p, float q, float r) TVX_TARGET_AVX2 __attribute__((always_inline)) {
            return _mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(r), _mm256_mul_ps(c0, _mm256_set1_ps(p - r))),
                                 _mm256_mul_ps(c1, _mm256_set1_ps(q - r)));
        };
        int passing = (1 << lanes) - 1;
        __m256 z = zero;
        if constexpr (kDepth) {
            z = _mm256_min_ps(_mm256_max_ps(fromCorner2(fill.z0, fill.z1, fill.z2), _mm256_set1_ps(fill.zLow)),
                              _mm256_set1_ps(fill.zHigh));
            z = _mm256_min_ps(_mm256_max_ps(z, zero), one);
            // A pixel is skipped when the stored depth is greater.
            const __m256 stored = _mm256_maskload_ps(fill.depth + index, inRun);
            passing &= _mm256_movemask_ps(_mm256_cmp_ps(stored, z, _CMP_NGT_UQ));
            if (passing == 0) continue;
        }
        __m256i words;
        if constexpr (kTexture) {
            const __m256 u = sum3(l0, fill.u[0], l1, fill.u[1], l2, fill.u[2]);
            const __m256 v = sum3(l0, fill.v[0], l1, fill.v[1], l2, fill.v[2]);
            words = Filter::SampleWord8(fill.map, fill.mapWidth, fill.mapHeight,
                                        _mm256_mul_ps(u, _mm256_set1_ps(static_cast<float>(fill.mapWidth))),
                                        _mm256_mul_ps(v, _mm256_set1_ps(static_cast<float>(fill.mapHeight))));
        } else if (fill.colors) {
            // trunc(255 v) limited to 0..255, a non-number 0.
            __m256i channel[3];
            for (int c = 0; c < 3; ++c)
                channel[c] = _mm256_cvttps_epi32(_mm256_min_ps(
                    _mm256_max_ps(_mm256_mul_ps(fromCorner2(fill.color[0][c], fill.color[1][c], fill.color[2][c]),
                                                full),
                                  zero),
                    full));
            words = _mm256_or_si256(_mm256_or_si256(channel[0], _mm256_slli_epi32(channel[1], 8)),
                                    _mm256_slli_epi32(channel[2], 16));
        } else {
            words = _mm256_set1_epi32(0x00FFFFFF);
        }
        __m256i alpha = _mm256_set1_epi32(255);
        if (fill.colors) {
            const __m256 a = fromCorner2(fill.color[0][3], fill.color[1][3], fill.color[2][3]);
            alpha = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(a, zero), one), full));
        }
        const __m256i pixels =
            _mm256_or_si256(_mm256_and_si256(words, _mm256_set1_epi32(0x00FFFFFF)), _mm256_slli_epi32(alpha, 24));
        unsigned char* const target = fill.target + index * 4;
        if (passing == 0xFF) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(target), pixels);
            if (kDepth && fill.depthWrite) _mm256_storeu_ps(fill.depth + index, z);
        } else {
            // Only the passing pixels: the others may be another thread's.
            const __m256i store = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(passing), laneBits), laneBits);
            _mm256_maskstore_epi32(reinterpret_cast<int*>(target), store, pixels);
            if (kDepth && fill.depthWrite) _mm256_maskstore_ps(fill.depth + index, store, z);
        }
        // Any passing pixel with a non-zero alpha.
        const int zeroAlpha = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(alpha, _mm256_setzero_si256())));
        any = any || (passing & ~zeroAlpha) != 0;
    }
}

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
#endif

// Pixels whose per-pixel arithmetic the wide pre-pass of RunSpan does at a
// time: the inside pixels of a row, in chunks of this many.
constexpr int kWideSpanChunk = 64;

#if TVX_WIDE_KERNELS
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
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), full = _mm256_set1_ps(255.0f);
    // trunc(255 v) limited to 0..255, a non-number 0 (UnitToByte).
    const auto toByte = [&](__m256 v) TVX_TARGET_AVX2 __attribute__((always_inline)) {
        return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(v, full), zero), full));
    };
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
        const __m256 z = _mm256_min_ps(_mm256_max_ps(_mm256_set1_ps(in.z0), _mm256_set1_ps(in.zLow)), _mm256_set1_ps(in.zHigh));
        in.flatDepthByte = _mm256_cvtsi256_si32(toByte(_mm256_min_ps(_mm256_max_ps(z, zero), one)));
    }
    if (in.flatColour)
        in.flatWord = static_cast<std::uint32_t>(_mm256_cvtsi256_si32(
            _mm256_or_si256(_mm256_or_si256(toByte(_mm256_set1_ps(in.color[0][0])),
                                            _mm256_slli_epi32(toByte(_mm256_set1_ps(in.color[0][1])), 8)),
                            _mm256_slli_epi32(toByte(_mm256_set1_ps(in.color[0][2])), 16))));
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
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), full = _mm256_set1_ps(255.0f);
    const __m256 low = _mm256_set1_ps(-0.3f), high = _mm256_set1_ps(1.3f);
    const __m256i laneNumbers = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // trunc(255 v) limited to 0..255, a non-number 0 (UnitToByte).
    const auto toByte = [&](__m256 v) TVX_TARGET_AVX2 __attribute__((always_inline)) {
        return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(v, full), zero), full));
    };
    // The lanes the same for the whole triangle (SetWideSpanFlats).
    const bool flatDepth = in.flatDepth, colourLanes = in.colourLanes, flatColour = in.flatColour;
    const bool noCoverage = in.noCoverage;
    const __m256i flatDepthBytes = _mm256_set1_epi32(in.flatDepthByte);
    const __m256i flatWord = _mm256_set1_epi32(static_cast<int>(in.flatWord));
    for (int k = 0; k < count; k += 8) {
        const __m256i inRun = _mm256_cmpgt_epi32(_mm256_set1_epi32(count - k), laneNumbers);
        const __m256 l0 = _mm256_min_ps(_mm256_max_ps(_mm256_maskload_ps(weights0 + k, inRun), low), high);
        const __m256 l1 = _mm256_min_ps(_mm256_max_ps(_mm256_maskload_ps(weights1 + k, inRun), low), high);
        const __m256 l2 = _mm256_sub_ps(_mm256_sub_ps(one, l0), l1);
        const __m256 c0 = _mm256_min_ps(_mm256_max_ps(l0, zero), one);
        const __m256 c1 = _mm256_min_ps(_mm256_max_ps(l1, zero), one);
        const auto sum3 = [&](const float (&p)[3]) TVX_TARGET_AVX2 __attribute__((always_inline)) {
            return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(l0, _mm256_set1_ps(p[0])), _mm256_mul_ps(l1, _mm256_set1_ps(p[1]))),
                                 _mm256_mul_ps(l2, _mm256_set1_ps(p[2])));
        };
        const auto fromCorner2 = [&](float p, float q, float r) TVX_TARGET_AVX2 __attribute__((always_inline)) {
            return _mm256_add_ps(_mm256_add_ps(_mm256_set1_ps(r), _mm256_mul_ps(c0, _mm256_set1_ps(p - r))),
                                 _mm256_mul_ps(c1, _mm256_set1_ps(q - r)));
        };
        if (flatDepth) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(out.depthByte + k), flatDepthBytes);
        } else {
            __m256 z = _mm256_min_ps(_mm256_max_ps(fromCorner2(in.z0, in.z1, in.z2), _mm256_set1_ps(in.zLow)),
                                     _mm256_set1_ps(in.zHigh));
            z = _mm256_min_ps(_mm256_max_ps(z, zero), one);
            _mm256_store_si256(reinterpret_cast<__m256i*>(out.depthByte + k), toByte(z));
        }

        __m256 coverage = one;
        if (in.vertexColours) coverage = fromCorner2(in.color[0][3], in.color[1][3], in.color[2][3]);
        const __m256 clampedCoverage = _mm256_min_ps(_mm256_max_ps(coverage, zero), one);
        __m256i alpha;
        if (noCoverage) {
            alpha = _mm256_setzero_si256();
        } else if (in.alphaMap) {
            // The nearest overlay byte, 0 outside the overlay; read a byte at
            // a time (a four-byte gather could pass the overlay's end).
            const __m256 x = sum3(in.ax), y = sum3(in.ay);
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
                word = Filter::SampleWord8(in.colourMap, in.mapWidth, in.mapHeight,
                                           _mm256_mul_ps(sum3(in.u), _mm256_set1_ps(static_cast<float>(in.mapWidth))),
                                           _mm256_mul_ps(sum3(in.v), _mm256_set1_ps(static_cast<float>(in.mapHeight))));
                _mm256_store_si256(reinterpret_cast<__m256i*>(out.word + k), word);
                continue;
            }
        }
        if (flatColour) {
            word = flatWord;
        } else if (colourLanes) {
            word = _mm256_or_si256(
                _mm256_or_si256(toByte(fromCorner2(in.color[0][0], in.color[1][0], in.color[2][0])),
                                _mm256_slli_epi32(toByte(fromCorner2(in.color[0][1], in.color[1][1], in.color[2][1])), 8)),
                _mm256_slli_epi32(toByte(fromCorner2(in.color[0][2], in.color[1][2], in.color[2][2])), 16));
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
#endif

#if TVX_WIDE_KERNELS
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
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), full = _mm256_set1_ps(255.0f);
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
            // UnitToByte(z).
            const __m256i depth = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(z, full), zero), full));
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
#endif

// The locks a span holds: keys of one word of the table, kept while the
// following pixels' keys are in that word, so that a run of pixels takes and
// gives back its word once. A key of another word, or one that is busy, is
// taken only after giving back what is held, so a thread never waits while it
// holds a lock. No table, no locks.
class SpanLocks {
public:
    using Word = TVX_PixelLockTable::Word;

    explicit SpanLocks(TVX_PixelLockTable* table) : table(table) {}
    ~SpanLocks() { Release(); }
    SpanLocks(const SpanLocks&) = delete;
    SpanLocks& operator=(const SpanLocks&) = delete;

    // Holds lock `key` of the next pixel, waiting for it when it is busy;
    // `pixels` is the number of pixels left in the span from this one on,
    // whose keys follow on one by one: those that lie in the key's word are
    // taken with it when they are free.
    void Take(int key, int pixels)
    {
        if (!table) return;
        const Word bit = TVX_PixelLockTable::KeyBit(key);
        if (heldKey >= 0 && SameWord(key) && (held & bit)) return;
        if (TakeRun(key, 1, pixels)) return;
        Release();
        table->Lock(key, bit);
        heldKey = key;
        held = bit;
    }
    // Holds the locks `keys` of the word of `key`, waiting while one is
    // busy; gives back what was held first.
    void TakeKeys(int key, Word keys)
    {
        if (!table) return;
        Release();
        table->Lock(key, keys);
        heldKey = key;
        held = keys;
    }
    void Release()
    {
        if (heldKey < 0) return;
        table->Unlock(heldKey, held);
        heldKey = -1;
    }

private:
    static constexpr int kKeysPerWord = TVX_PixelLockTable::kKeysPerWord;
    bool SameWord(int key) const { return key / kKeysPerWord == heldKey / kKeysPerWord; }

    // Takes keys key .. key + count - 1 with as many of the next `pixels`
    // keys in the word as are free, keeping what is held in the word; false,
    // holding no more than before, when one of the count is busy.
    bool TakeRun(int key, int count, int pixels)
    {
        const int inWord = kKeysPerWord - key % kKeysPerWord;
        const int runCount = pixels < count ? count : pixels < inWord ? pixels : inWord;
        const Word run = TVX_PixelLockTable::KeyRun(key, runCount);
        const Word want = TVX_PixelLockTable::KeyRun(key, count);
        if (heldKey < 0 || !SameWord(key)) {
            Release();
            if (table->TryLock(key, run)) {
                heldKey = key;
                held = run;
                return true;
            }
            if (runCount != count && table->TryLock(key, want)) {
                heldKey = key;
                held = want;
                return true;
            }
            return false;
        }
        if (table->TryLock(key, run & ~held)) {
            held |= run;
            return true;
        }
        if (runCount != count && table->TryLock(key, want & ~held)) {
            held |= want;
            return true;
        }
        return false;
    }

    TVX_PixelLockTable* table;
    int heldKey = -1;  // a key of the word held; -1 none
    Word held = 0;     // the keys held in that word
};

}  // namespace TVX_RasterDetail

template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
bool TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::Rasterize()
{
    using namespace TVX_RasterDetail;
    anyAlpha = false;
    for (int k = 0; k < 3; ++k) {
        vx[k] = this->vertexPosition[k][0];
        vy[k] = this->vertexPosition[k][1];
        vz[k] = this->vertexPosition[k][2];
    }
    // Corners within the exact coordinate limit are numbers and finite: the
    // usual case, tested on all six at once.
    bool withinLimit;
#if defined(__SSE2__)
    {
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        const __m128 limit = _mm_set1_ps(kExactCoordinateLimit);
        const __m128 xs = _mm_and_ps(_mm_setr_ps(vx[0], vx[1], vx[2], 0.0f), magnitude);
        const __m128 ys = _mm_and_ps(_mm_setr_ps(vy[0], vy[1], vy[2], 0.0f), magnitude);
        withinLimit = _mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(xs, limit), _mm_cmple_ps(ys, limit))) == 15;
    }
#else
    withinLimit = true;
    for (int k = 0; k < 3; ++k)
        withinLimit = withinLimit && std::fabs(vx[k]) <= kExactCoordinateLimit && std::fabs(vy[k]) <= kExactCoordinateLimit;
#endif
    if (!withinLimit)
        for (int k = 0; k < 3; ++k)
            if (!std::isfinite(vx[k]) || !std::isfinite(vy[k])) return false;

    // 1. Switches the rasterizer sets itself.
    this->hasColorMap = this->colorMapPixels && this->colorMapWidth > 0 && this->colorMapHeight > 0;
    this->hasAlphaMap = this->alphaMapPixels && this->alphaMapWidth > 0 && this->alphaMapHeight > 0;
    // Full shade: trunc(255 s) is 255, that is 255 <= 255 s < 256.
    bool fullShade = true;
    for (float shade : this->vertexShade) {
        const float scaled = shade * 255.0f;
        fullShade = fullShade && scaled >= 255.0f && scaled < 256.0f;
    }
    this->applyShade = !fullShade;
    if (this->targetWidth <= 0 || this->targetHeight <= 0) return false;

    // 3. Interpolation mode (before the box: the exact walk needs no box of
    // its own).
    const float area = 0.5f * std::fabs((vx[1] - vx[0]) * (vy[2] - vy[0]) - (vx[2] - vx[0]) * (vy[1] - vy[0]));
    areaMode = !this->forceEdgeInterpolation && !(area < 1e-30f);
    if (areaMode) {
        const float d = (vx[0] - vx[2]) * (vy[1] - vy[2]) - (vx[1] - vx[2]) * (vy[0] - vy[2]);
        inverseD = std::fabs(d) > 1e-30f ? 1.0f / d : 0.0f;
        stepLambda0 = (vy[1] - vy[2]) * inverseD;
        stepLambda1 = (vy[2] - vy[0]) * inverseD;
    }

    // Exact coverage on vertices rounded to 1/256 pixel.
    exact = areaMode && withinLimit;
    exactEmpty = false;
    smallTriangle = false;
    if (exact && !this->dilate) {
        // The exact walk: every pixel it fills lies in the rounded corners'
        // box clipped to the target, so a triangle whose box lies outside
        // the target ends in the small test below, as the test of the box
        // against the target would end it. On a dense mesh most triangles are about a pixel
        // large and many of them cover no pixel at all: they end here,
        // before the walk's set-up.
        columns = false;
        if (!ExactSetup() || (SmallExactCoverage() && smallInside == 0)) return false;
        PerCallState();
        ExactAreaWalk();
        return anyAlpha;
    }

    // 2. Bounding box, grown by the dilation margin.
    const float minX = Fmin(vx[0], Fmin(vx[1], vx[2])), maxX = Fmax(vx[0], Fmax(vx[1], vx[2]));
    const float minY = Fmin(vy[0], Fmin(vy[1], vy[2])), maxY = Fmax(vy[0], Fmax(vy[1], vy[2]));
    const int margin = this->dilate ? 2 : 0;
    boxMinX = TruncToInt(minX) - margin;
    boxMaxX = TruncToInt(maxX) + 1 + margin;
    boxMinY = TruncToInt(minY) - margin;
    boxMaxY = TruncToInt(maxY) + 1 + margin;

    // 4. Scan axis: thin slivers in dilation are walked along their long side.
    columns = this->dilate && !areaMode && (boxMaxY - boxMinY) <= (boxMaxX - boxMinX);

    // 5. Reject.
    if (boxMaxX < 0 || boxMinX > this->targetWidth - 1 || boxMaxY < 0 || boxMinY > this->targetHeight - 1)
        return false;
    if (exact) ExactSetup();

    // 6. Vertices sorted on the primary coordinate (ties keep their order).
    for (int k = 0; k < 3; ++k) {
        sorted[k].p = columns ? vx[k] : vy[k];
        sorted[k].q = columns ? vy[k] : vx[k];
        for (int j = 0; j < 3; ++j) sorted[k].w[j] = j == k ? 1.0f : 0.0f;
    }
    if (sorted[0].p > sorted[1].p) std::swap(sorted[0], sorted[1]);
    if (sorted[1].p > sorted[2].p) std::swap(sorted[1], sorted[2]);
    if (sorted[0].p > sorted[1].p) std::swap(sorted[0], sorted[1]);
    primaryFirst = TruncToInt(sorted[0].p);
    primaryLast = TruncToInt(sorted[2].p);

    // 7. Per-call state.
    PerCallState();

    // 8. Dilation: the edges as segments.
    for (int k = 0; k < 3; ++k) {
        const int n = (k + 1) % 3;
        const float ex = vx[n] - vx[k], ey = vy[n] - vy[k];
        edgeLengthSquared[k] = ex * ex + ey * ey;
        edgeInverseLengthSquared[k] = edgeLengthSquared[k] <= 1e-30f ? 1e20f : 1.0f / edgeLengthSquared[k];
    }

    ScanlineWalk();
    return anyAlpha;
}

template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
bool TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::ExactSetup()
{
    using namespace TVX_RasterDetail;
#if defined(__SSE2__)
    // llround(256 v) of the six coordinates at once: 256 v is exact in
    // float, and below 2^29 in size (kExactCoordinateLimit) it fits the
    // lanes; v - trunc(v) is exact in float too, so the halves are found as
    // RoundHalfAway finds them in double.
    const __m128 scale = _mm_set1_ps(kSubpixelScale);
    const auto round = [](__m128 v) {
        const __m128i truncated = _mm_cvttps_epi32(v);
        const __m128 fraction = _mm_sub_ps(v, _mm_cvtepi32_ps(truncated));
        const __m128i up = _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f)));
        const __m128i down = _mm_castps_si128(_mm_cmple_ps(fraction, _mm_set1_ps(-0.5f)));
        return _mm_add_epi32(_mm_sub_epi32(truncated, up), down);
    };
    alignas(16) std::int32_t roundedX[4], roundedY[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(roundedX), round(_mm_mul_ps(_mm_setr_ps(vx[0], vx[1], vx[2], 0.0f), scale)));
    _mm_store_si128(reinterpret_cast<__m128i*>(roundedY), round(_mm_mul_ps(_mm_setr_ps(vy[0], vy[1], vy[2], 0.0f), scale)));
    for (int k = 0; k < 3; ++k) {
        fx[k] = roundedX[k];
        fy[k] = roundedY[k];
    }
#else
    for (int k = 0; k < 3; ++k) {
        fx[k] = RoundHalfAway(static_cast<double>(vx[k]) * kSubpixelScale);
        fy[k] = RoundHalfAway(static_cast<double>(vy[k]) * kSubpixelScale);
    }
#endif
    const long long doubleArea = (fx[1] - fx[0]) * (fy[2] - fy[0]) - (fx[2] - fx[0]) * (fy[1] - fy[0]);
    exactEmpty = doubleArea == 0;
    if (doubleArea < 0) {
        std::swap(fx[1], fx[2]);
        std::swap(fy[1], fy[2]);
    }
    for (int k = 0; k < 3; ++k) {
        const int n = k == 2 ? 0 : k + 1;
        const long long dx = fx[n] - fx[k];
        const long long dy = fy[n] - fy[k];
        // A pixel exactly on an edge goes to the triangle for which it
        // would lie inside after an infinitesimal step right (then up):
        // of two triangles sharing an edge, exactly one owns it.
        edgeThreshold[k] = (dy < 0) | ((dy == 0) & (dx > 0)) ? 0 : 1;
    }
    return !exactEmpty;
}

template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
void TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::PerCallState()
{
    using namespace TVX_RasterDetail;
    this->shadeByte = 255;
    mapColor[0] = this->colorBytes[0];
    mapColor[1] = this->colorBytes[1];
    mapColor[2] = this->colorBytes[2];
    mapColor[3] = this->opacityByte;
    zMin = Fmin(vz[0], Fmin(vz[1], vz[2]));
    zMax = Fmax(vz[0], Fmax(vz[1], vz[2]));
    locks = this->lockTable ? *this->lockTable : nullptr;
    // 9. Soft depth test. Without an alpha map its coordinates are taken as
    // depth-buffer pixels.
    if (this->softDepthPixels) {
        softTolerance = 1e-6f * this->softDepthBias + (1.0f - this->softDepthBias) * 0.01f;
        softScaleX = this->hasAlphaMap ? static_cast<float>(this->softDepthWidth) / this->alphaMapWidth : 1.0f;
        softScaleY = this->hasAlphaMap ? static_cast<float>(this->softDepthHeight) / this->alphaMapHeight : 1.0f;
    }
}

template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
void TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::ExactRowInterval(int y, long long& first,
                                                                                       long long& last) const
{
    using namespace TVX_RasterDetail;
    first = 0;
    last = static_cast<long long>(this->targetWidth) - 1;
    if (exactEmpty) {
        last = -1;
        return;
    }
    const long long rowY = static_cast<long long>(y) * 256;
    for (int k = 0; k < 3; ++k) {
        const int n = (k + 1) % 3;
        const long long dx = fx[n] - fx[k];
        const long long dy = fy[n] - fy[k];
        // Edge value at pixel x of this row: c + m x; inside needs >= threshold.
        const long long c = dx * (rowY - fy[k]) + dy * fx[k];
        const long long m = -dy * 256;
        const long long need = edgeThreshold[k] - c;
        if (m > 0) {
            const long long bound = CeilDivide(need, m);
            if (bound > first) first = bound;
        } else if (m < 0) {
            const long long bound = FloorDivide(-need, -m);
            if (bound < last) last = bound;
        } else if (need > 0) {
            last = -1;
            first = 0;
            return;
        }
    }
}

template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
bool TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::SmallExactCoverage()
{
    using namespace TVX_RasterDetail;
    const long long lowX = std::min(fx[0], std::min(fx[1], fx[2])), highX = std::max(fx[0], std::max(fx[1], fx[2]));
    const long long lowY = std::min(fy[0], std::min(fy[1], fy[2])), highY = std::max(fy[0], std::max(fy[1], fy[2]));
    // Every inside pixel lies in the rounded corners' box, and in the target.
    const long long x0 = std::max<long long>(CeilPixel(lowX), 0);
    const long long x1 = std::min<long long>(FloorPixel(highX), this->targetWidth - 1);
    const long long y0 = std::max<long long>(CeilPixel(lowY), 0);
    const long long y1 = std::min<long long>(FloorPixel(highY), this->targetHeight - 1);
    smallInside = 0;
    smallX = static_cast<int>(std::max<long long>(x0, 0));
    smallY = static_cast<int>(std::max<long long>(y0, 0));
    smallColumns = static_cast<int>(std::max<long long>(x1 - x0 + 1, 0));
    smallRows = static_cast<int>(std::max<long long>(y1 - y0 + 1, 0));
    if (smallColumns == 0 || smallRows == 0) return smallTriangle = true;
    if (smallColumns > kSmallSide || smallRows > kSmallSide) return smallTriangle = false;
    // The edge values of ExactRowInterval, pixel by pixel: at pixel (x, y)
    // edge k has dx (256 y - fy[k]) - dy (256 x - fx[k]), stepped exactly
    // across the box.
    long long atCorner[3], perColumn[3], perRow[3];
    for (int k = 0; k < 3; ++k) {
        const int n = k == 2 ? 0 : k + 1;
        const long long dx = fx[n] - fx[k], dy = fy[n] - fy[k];
        atCorner[k] = dx * (static_cast<long long>(smallY) * 256 - fy[k]) -
                      dy * (static_cast<long long>(smallX) * 256 - fx[k]);
        perColumn[k] = -dy * 256;
        perRow[k] = dx * 256;
    }
    for (int r = 0; r < smallRows; ++r) {
        long long e0 = atCorner[0] + r * perRow[0], e1 = atCorner[1] + r * perRow[1], e2 = atCorner[2] + r * perRow[2];
        for (int c = 0; c < smallColumns; ++c) {
            if (e0 >= edgeThreshold[0] && e1 >= edgeThreshold[1] && e2 >= edgeThreshold[2])
                smallInside |= 1u << (r * kSmallSide + c);
            e0 += perColumn[0];
            e1 += perColumn[1];
            e2 += perColumn[2];
        }
    }
    return smallTriangle = true;
}

template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
void TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::ExactAreaWalk()
{
    using namespace TVX_RasterDetail;
    if (exactEmpty) return;
    if (smallTriangle) {
        // The rows of the set-up's pixel test: the inside pixels of a row
        // run without a gap (the triangle is convex).
        StripRow strip[kSmallSide];
        int rows = 0;
        for (int r = 0; r < smallRows; ++r) {
            const std::uint32_t bits = (smallInside >> (r * kSmallSide)) & ((1u << kSmallSide) - 1);
            if (!bits || smallY + r < this->firstRow || smallY + r > this->lastRow) continue;
            StripRow& span = strip[rows++];
            span.primary = smallY + r;
            span.start = smallX + std::countr_zero(bits);
            span.end = smallX + (31 - std::countl_zero(bits));
            const float x = static_cast<float>(span.start), yf = static_cast<float>(span.primary);
            span.weight0 = ((x - vx[2]) * (vy[1] - vy[2]) - (yf - vy[2]) * (vx[1] - vx[2])) * inverseD;
            span.weight1 = ((vx[0] - vx[2]) * (yf - vy[2]) - (x - vx[2]) * (vy[0] - vy[2])) * inverseD;
        }
        if (rows > 0) FillRows(strip, rows);
        return;
    }
    const long long lowest = std::min(fy[0], std::min(fy[1], fy[2]));
    const long long highest = std::max(fy[0], std::max(fy[1], fy[2]));
    const long long firstRow = std::max<long long>({CeilDivide(lowest, 256), 0, this->firstRow});
    const long long lastRow = std::min<long long>({FloorDivide(highest, 256), this->targetHeight - 1, this->lastRow});
    StripRow strip[kStripRows];
    int rows = 0;
    for (long long row = firstRow; row <= lastRow; ++row) {
        const int y = static_cast<int>(row);
        long long first, last;
        ExactRowInterval(y, first, last);
        if (first > last) continue;
        StripRow& span = strip[rows++];
        span.primary = y;
        span.start = static_cast<int>(first);
        span.end = static_cast<int>(last);
        const float x = static_cast<float>(span.start), yf = static_cast<float>(y);
        span.weight0 = ((x - vx[2]) * (vy[1] - vy[2]) - (yf - vy[2]) * (vx[1] - vx[2])) * inverseD;
        span.weight1 = ((vx[0] - vx[2]) * (yf - vy[2]) - (x - vx[2]) * (vy[0] - vy[2])) * inverseD;
        if (rows == kStripRows) {
            FillRows(strip, rows);
            rows = 0;
        }
    }
    if (rows > 0) FillRows(strip, rows);
}

template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
void TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::ScanlineWalk()
{
    using namespace TVX_RasterDetail;
    const bool dilate = this->dilate;
    const int primaryExtent = columns ? this->targetWidth : this->targetHeight;
    const int secondaryExtent = columns ? this->targetHeight : this->targetWidth;
    const int boxPrimaryMin = columns ? boxMinX : boxMinY, boxPrimaryMax = columns ? boxMaxX : boxMaxY;
    const int boxSecondaryMin = columns ? boxMinY : boxMinX, boxSecondaryMax = columns ? boxMaxY : boxMaxX;

    int first = dilate ? boxPrimaryMin : primaryFirst;
    int last = dilate ? boxPrimaryMax : primaryLast;
    if (first < 0) first = 0;
    if (last > primaryExtent - 1) last = primaryExtent - 1;
    // Rows outside the call's band: every scanline is found on its own, so
    // leaving some out changes none of the others. (Walked in columns, a
    // span's pixels beyond the band are skipped one by one.)
    if (!columns) {
        if (first < this->firstRow) first = this->firstRow;
        if (last > this->lastRow) last = this->lastRow;
    }
    const int middle = TruncToInt(sorted[1].p);
    const WalkVertex& s0 = sorted[0];
    const WalkVertex& s1 = sorted[1];
    const WalkVertex& s2 = sorted[2];
    // Each edge's slope, the same for every scanline it crosses: within one
    // scanline unit the secondary extent, else secondary over primary.
    struct EdgeSlope {
        bool flat;
        float slope;
    };
    const auto edgeSlope = [](const WalkVertex& a, const WalkVertex& b) {
        if (TruncToInt(a.p) == TruncToInt(b.p)) return EdgeSlope{true, std::fabs(b.q - a.q)};
        return EdgeSlope{false, std::fabs((b.q - a.q) / (b.p - a.p))};
    };
    const EdgeSlope slope01 = edgeSlope(s0, s1), slope02 = edgeSlope(s0, s2), slope12 = edgeSlope(s1, s2);
    // The exact inside runs row after row, stepped without a division.
    ExactRows exactRows;
    if (areaMode && exact) exactRows.Start(fx, fy, edgeThreshold, this->targetWidth, exactEmpty, first);
#if TVX_WIDE_KERNELS
    // The whole-span wide walk's reads, gathered once for all the rows.
    WideWalk walk;
    const bool wholeWide = WholeSpansWide(false);
    if (wholeWide) PrepareWideWalk(walk);
#endif

    for (int s = first; s <= last; ++s) {
        // 1. to 4. The span's ends: the extreme edge crossings of this scanline.
        float left = static_cast<float>(secondaryExtent), right = -1.0f;
        float leftWeight[3] = {}, rightWeight[3] = {};
        float leftSlope = 0.0f, rightSlope = 0.0f;
        // The crossings' weights serve the edge walk alone: the area walk
        // finds a span's weights from its first pixel.
        const bool crossingWeights = !areaMode;
        auto candidate = [&](float q, const float* w, float slope) {
            if (q < left) {
                left = q;
                leftSlope = slope;
                if (crossingWeights)
                    for (int j = 0; j < 3; ++j) leftWeight[j] = w[j];
            }
            if (q > right) {
                right = q;
                rightSlope = slope;
                if (crossingWeights)
                    for (int j = 0; j < 3; ++j) rightWeight[j] = w[j];
            }
        };
        auto crossEdge = [&](const WalkVertex& a, const WalkVertex& b, const EdgeSlope& edge) {
            if (edge.flat) {
                candidate(std::trunc(a.q), a.w, edge.slope);
                candidate(std::trunc(b.q), b.w, edge.slope);
                return;
            }
            float t = (static_cast<float>(s) - a.p) / (b.p - a.p);
            if (!dilate) t = Clamp(t, 0.0f, 1.0f);
            float w[3] = {};
            if (crossingWeights)
                for (int j = 0; j < 3; ++j) w[j] = a.w[j] + t * (b.w[j] - a.w[j]);
            candidate(a.q + t * (b.q - a.q), w, edge.slope);
        };
        if (s <= middle) {
            crossEdge(s0, s1, slope01);
            crossEdge(s0, s2, slope02);
        } else {
            crossEdge(s0, s2, slope02);
            crossEdge(s1, s2, slope12);
        }

        // 5. and 6.
        Span span;
        span.primary = s;
        span.truncLeft = TruncToInt(left);
        span.truncRight = TruncToInt(right);
        span.start = span.truncLeft;
        span.end = span.truncRight;
        float weight[3] = {leftWeight[0], leftWeight[1], leftWeight[2]};
        float step[3] = {};
        if (!areaMode) {
            if (span.truncRight - span.truncLeft <= 0) {
                span.dilationFactor = 0.1f;
            } else {
                for (int j = 0; j < 3; ++j) step[j] = (rightWeight[j] - leftWeight[j]) / (right - left);
            }
        }
        // 7. Dilation band: two pixels plus twice the steeper edge's slope.
        if (dilate) {
            const float widen = 2.0f * std::fmax(leftSlope, rightSlope) + 2.0f;
            int start = TruncToInt(static_cast<float>(span.start) - widen);
            int end = TruncToInt(static_cast<float>(span.end) + widen);
            if (start < boxSecondaryMin) start = boxSecondaryMin;
            if (end > boxSecondaryMax) end = boxSecondaryMax;
            if (!areaMode)
                for (int j = 0; j < 3; ++j) weight[j] -= static_cast<float>(span.start - start) * step[j];
            span.start = start;
            span.end = end;
        }
        // 8. Clipping.
        if (span.start < 0) {
            if (!areaMode)
                for (int j = 0; j < 3; ++j) weight[j] += static_cast<float>(-span.start) * step[j];
            span.start = 0;
        }
        if (span.end > secondaryExtent - 1) span.end = secondaryExtent - 1;
        if (span.start >= secondaryExtent || span.start > span.end) continue;

        if (areaMode) {
            // 9. Weights at the first pixel's integer point.
            const float x = static_cast<float>(span.start), y = static_cast<float>(s);
            span.weight0 = ((x - vx[2]) * (vy[1] - vy[2]) - (y - vy[2]) * (vx[1] - vx[2])) * inverseD;
            span.weight1 = ((vx[0] - vx[2]) * (y - vy[2]) - (x - vx[2]) * (vy[0] - vy[2])) * inverseD;
            span.step0 = stepLambda0;
            span.step1 = stepLambda1;
            if (exact) exactRows.Row(s, span.insideFirst, span.insideLast);
        } else {
            span.weight0 = weight[0];
            span.weight1 = weight[1];
            span.step0 = step[0];
            span.step1 = step[1];
            span.leftWeight0 = leftWeight[0];
            span.leftWeight1 = leftWeight[1];
            span.rightWeight0 = rightWeight[0];
            span.rightWeight1 = rightWeight[1];
        }
#if TVX_WIDE_KERNELS
        if (wholeWide) {
            RunWideSpan<false>(span, walk);
            continue;
        }
#endif
        RunSpan<false>(span);
    }
}

template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
void TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::FillRows(const StripRow* spans, int count)
{
    const bool texture = this->useTextureCoordinates && this->hasColorMap;
    const bool general = this->checkerboard || this->applyShade || this->hasAlphaMap || this->softDepthPixels ||
                         this->useMask || this->shadeOutputPixels || this->unshadedOutputPixels || this->depthOwnerPixels ||
                         (this->useTextureCoordinates != this->hasColorMap);
    if (general && LeanStages())
        RunLeanRows(spans, count);
    else if (general)
        for (int i = 0; i < count; ++i) {
            Span span;
            span.primary = spans[i].primary;
            span.start = spans[i].start;
            span.end = spans[i].end;
            span.weight0 = spans[i].weight0;
            span.weight1 = spans[i].weight1;
            span.step0 = stepLambda0;
            span.step1 = stepLambda1;
            RunSpan<true>(span);
        }
    else if (this->depthTest)
        texture ? RunPlainRows<true, true>(spans, count) : RunPlainRows<true, false>(spans, count);
    else
        texture ? RunPlainRows<false, true>(spans, count) : RunPlainRows<false, false>(spans, count);
}

template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
bool TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::LeanStages() const
{
    // Shaders that read the per-pixel fields, and colour filters that set
    // the opacity, take RunSpan, which keeps those fields as it goes.
    if constexpr (Shader::kReadsPixelFields || MapFilterRGB::kBytesWritten > 3)
        return false;
    else
        return !this->checkerboard && !this->hasAlphaMap && !this->softDepthPixels && !this->useMask &&
               !this->depthOwnerPixels && this->useTextureCoordinates == this->hasColorMap;
}

template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
void TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::RunLeanRows(const StripRow* spans, int count)
{
    using namespace TVX_RasterDetail;
    // RunSpan<true>'s stages that LeanStages leaves, in its order and with
    // its arithmetic, read into locals once for all the rows (RunSpan reads
    // them once per row, which for the rows of a pixel or two of a dense
    // mesh cost more than the pixels).
    const std::ptrdiff_t stride = this->targetStride;
    const int bytesPerPixel = this->targetBytesPerPixel;
    unsigned char* const target = this->targetPixels;
    const unsigned char* const source = this->sourcePixels;
    const bool writeTarget = this->writeTarget;
    const bool depthTest = this->depthTest, depthBytes = this->depthBytes, depthWrite = !this->depthReadOnly;
    void* const depthPixels = this->depthPixels;
    const float z0 = vz[0], z1 = vz[1], z2 = vz[2], zLow = zMin, zHigh = zMax;
    const bool useVertexColors = this->useVertexColors;
    const bool colorFromVertices = !(this->mapGivesColor && this->hasColorMap);
    float color[3][4];
    std::memcpy(color, this->vertexColor, sizeof color);
    const bool applyShade = this->applyShade;
    const float shade0 = this->vertexShade[0], shade1 = this->vertexShade[1], shade2 = this->vertexShade[2];
    // LeanStages: texture coordinates exactly when there is a colour map.
    const bool texture = this->hasColorMap;
    const float u0 = this->textureCoordinate[0][0], u1 = this->textureCoordinate[1][0],
                u2 = this->textureCoordinate[2][0];
    const float v0 = this->textureCoordinate[0][1], v1 = this->textureCoordinate[1][1],
                v2 = this->textureCoordinate[2][1];
    const unsigned char* const colorMap = this->colorMapPixels;
    const int colorMapWidthPixels = this->colorMapWidth, colorMapHeightPixels = this->colorMapHeight;
    const float colorMapWidth = static_cast<float>(colorMapWidthPixels);
    const float colorMapHeight = static_cast<float>(colorMapHeightPixels);
    const unsigned char kept[4] = {mapColor[0], mapColor[1], mapColor[2], mapColor[3]};
    unsigned char* const unshadedOutput = this->unshadedOutputPixels;
    const int unshadedBytesPerPixel = this->unshadedOutputBytesPerPixel;
    unsigned char* const shadeOutput = this->shadeOutputPixels;
    const unsigned char opacity = this->opacityByte;  // no filter here sets it
    unsigned char shadeByte = this->shadeByte;
    const float step0 = stepLambda0, step1 = stepLambda1;
    bool any = false;
    SpanLocks spanLocks(locks);

    for (int row = 0; row < count; ++row) {
        const int y = spans[row].primary, end = spans[row].end;
        std::ptrdiff_t index = static_cast<std::ptrdiff_t>(y) * stride + spans[row].start;
        float accumulated0 = spans[row].weight0, accumulated1 = spans[row].weight1;
        for (int x = spans[row].start; x <= end; ++x, ++index, accumulated0 += step0, accumulated1 += step1) {
            const float l0 = Clamp(accumulated0, -0.3f, 1.3f), l1 = Clamp(accumulated1, -0.3f, 1.3f);
            const float l2 = 1.0f - l0 - l1;
            const float c0 = Clamp01(l0), c1 = Clamp01(l1);
            if constexpr (Shader::kReadsPixelIndex) this->pixelIndex = static_cast<int>(index);
            spanLocks.Take((x + y) & TVX_PixelLockTable::kKeyMask, end - x + 1);

            float z = 0.0f;
            if (depthTest) {
                z = Clamp01(Clamp(FromCorner2(c0, c1, z0, z1, z2), zLow, zHigh));
                if (depthBytes) {
                    if (static_cast<const unsigned char*>(depthPixels)[index] > UnitToByte(z)) continue;
                } else if (static_cast<float>(static_cast<const T*>(depthPixels)[index]) > z) {
                    continue;
                }
            }

            float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            if (useVertexColors) VertexColour(c0, c1, color, colorFromVertices, rgba);
            if (applyShade) shadeByte = UnitToByte(FromCorner2(c0, c1, shade0, shade1, shade2));
            const unsigned char alpha = static_cast<unsigned char>(Clamp01(rgba[3]) * 255.0f);

            unsigned char bytes[4] = {0, 0, 0, opacity};
            if (texture) {
                const float u = l0 * u0 + l1 * u1 + l2 * u2;
                const float v = l0 * v0 + l1 * v1 + l2 * v2;
                unsigned char texel[4] = {kept[0], kept[1], kept[2], kept[3]};
                MapFilterRGB::GetColor(texel, colorMap, colorMapWidthPixels, colorMapHeightPixels, u * colorMapWidth,
                                       v * colorMapHeight);
                bytes[0] = texel[0];
                bytes[1] = texel[1];
                bytes[2] = texel[2];
            } else {
                for (int k = 0; k < 3; ++k) bytes[k] = UnitToByte(rgba[k]);
            }
            UnshadedThenShade(bytes, unshadedOutput ? unshadedOutput + index * unshadedBytesPerPixel : nullptr,
                              applyShade, shadeByte);

            const std::ptrdiff_t byteOffset = index * bytesPerPixel;
            this->BlendPixel((writeTarget && target) ? target + byteOffset : target,
                             (writeTarget && source) ? source + byteOffset : source, bytes, alpha);
            if (depthTest && depthWrite) {
                if (depthBytes)
                    static_cast<unsigned char*>(depthPixels)[index] = UnitToByte(z);
                else
                    static_cast<T*>(depthPixels)[index] = static_cast<T>(z);
            }
            if (shadeOutput) shadeOutput[index] = shadeByte;
            any = any || alpha != 0;
        }
    }
    this->shadeByte = shadeByte;
    anyAlpha = anyAlpha || any;
}

template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
void TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::StorePixelFields(
    float l0, float l1, float l2, float c0, float c1, float c2, int x, int y, std::ptrdiff_t index)
{
    this->barycentric[0] = l0;
    this->barycentric[1] = l1;
    this->barycentric[2] = l2;
    this->clampedBarycentric[0] = c0;
    this->clampedBarycentric[1] = c1;
    this->clampedBarycentric[2] = c2;
    this->pixelX = x;
    this->pixelY = y;
    this->pixelIndex = static_cast<int>(index);
    this->pixelByteOffset = static_cast<int>(index * this->targetBytesPerPixel);
    this->pixelColorOffset = static_cast<int>(index * 3);
}

template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
template <bool kDepth, bool kTexture>
void TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::RunPlainRows(const StripRow* spans,
                                                                                   int count)
{
    using namespace TVX_RasterDetail;
    // Everything the loop reads is copied to locals: the stores through byte
    // pointers below may alias this object, which would make the compiler
    // reload its fields after every one of them.
    constexpr bool kFields = Shader::kReadsPixelFields;
    // Replacing the colour of RGBA pixels with float depth goes four pixels at
    // a time, with bilinear filters that sample four at once.
    constexpr bool kFourWide = std::is_same_v<Shader, TVX_Shader_RGBA_Replace> && std::is_same_v<T, float> &&
                               (!kTexture || SamplesFour<MapFilterRGB>());
    // Bilinear filters hand the sample over as one word.
    constexpr bool kWordFilter = requires(const unsigned char* p) {
        requires MapFilterRGB::kBytesWritten >= 3;
        MapFilterRGB::SampleWord(p, 1, 1, 0.0f, 0.0f);
    };
    const std::ptrdiff_t stride = this->targetStride;
    const int bytesPerPixel = this->targetBytesPerPixel;
    unsigned char* const target = this->writeTarget ? this->targetPixels : nullptr;
    const unsigned char* const source = this->writeTarget ? this->sourcePixels : nullptr;
    unsigned char* const fixedTarget = this->targetPixels;
    const unsigned char* const fixedSource = this->sourcePixels;
    const bool depthBytes = this->depthBytes, depthWrite = !this->depthReadOnly;
    T* const depth = static_cast<T*>(this->depthPixels);
    unsigned char* const depth8 = static_cast<unsigned char*>(this->depthPixels);
    const float z0 = vz[0], z1 = vz[1], z2 = vz[2], zLow = zMin, zHigh = zMax;
    const bool colors = this->useVertexColors;
    const float(&vertexColor)[3][4] = this->vertexColor;
    const float a0 = vertexColor[0][3], a1 = vertexColor[1][3], a2 = vertexColor[2][3];
    const float(&uv)[3][3] = this->textureCoordinate;
    const float u0 = uv[0][0], u1 = uv[1][0], u2 = uv[2][0];
    const float v0 = uv[0][1], v1 = uv[1][1], v2 = uv[2][1];
    const unsigned char* const map = this->colorMapPixels;
    const int mapWidth = this->colorMapWidth, mapHeight = this->colorMapHeight;
    const float mapWidthF = static_cast<float>(mapWidth), mapHeightF = static_cast<float>(mapHeight);
    std::uint32_t kept;  // what a filter leaves of the colour and opacity bytes
    std::memcpy(&kept, mapColor, 4);
    SpanLocks spanLocks(locks);
    const float step0 = stepLambda0, step1 = stepLambda1;
    bool any = false;

#if TVX_WIDE_KERNELS
    WideKernel wide = WideKernel::kNone;
    WidePlainFill wideFill{};
    if constexpr (kFourWide) {
        if (bytesPerPixel == 4 && target && !(kDepth && depthBytes)) {
            wide = ChosenWideKernel();
            if constexpr (kTexture)
                if (!MapFilterRGB::GathersFit(mapWidth, mapHeight)) wide = WideKernel::kNone;
        }
        wideFill = {target, reinterpret_cast<float*>(depth), depthWrite, z0, z1, z2, zLow, zHigh,
                    {u0, u1, u2}, {v0, v1, v2}, map, mapWidth, mapHeight, colors, {}};
        std::memcpy(wideFill.color, vertexColor, sizeof wideFill.color);
    }
#endif

    // One pixel of row y, the weights before their limits given; its lock is
    // held.
    auto pixel = [&](int x, int y, float accumulated0, float accumulated1) {
        const std::ptrdiff_t index = static_cast<std::ptrdiff_t>(y) * stride + x;
        const float l0 = Clamp(accumulated0, -0.3f, 1.3f), l1 = Clamp(accumulated1, -0.3f, 1.3f);
        const float l2 = 1.0f - l0 - l1;
        const float c0 = Clamp01(l0), c1 = Clamp01(l1);
        const float c2 = 1.0f - c0 - c1;
        if constexpr (kFields)
            StorePixelFields(l0, l1, l2, c0, c1, c2, x, y, index);
        else if constexpr (Shader::kReadsPixelIndex)
            this->pixelIndex = static_cast<int>(index);

        float z = 0.0f;
        if constexpr (kDepth) {
            z = Clamp01(Clamp(FromCorner2(c0, c1, z0, z1, z2), zLow, zHigh));
            if (depthBytes) {
                if (depth8[index] > UnitToByte(z)) return;
            } else if (static_cast<float>(depth[index]) > z) {
                return;
            }
        }

        // Colour bytes followed by the opacity byte.
        std::uint32_t word;
        if constexpr (kTexture) {
            const float u = l0 * u0 + l1 * u1 + l2 * u2;
            const float v = l0 * v0 + l1 * v1 + l2 * v2;
            const float texelX = u * mapWidthF, texelY = v * mapHeightF;
            if constexpr (kFields) {
                this->textureU = u;
                this->textureV = v;
                this->texelX = texelX;
                this->texelY = texelY;
            }
            if constexpr (kWordFilter) {
                word = MapFilterRGB::SampleWord(map, mapWidth, mapHeight, texelX, texelY);
                if constexpr (MapFilterRGB::kBytesWritten == 3) word |= kept & 0xFF000000u;
            } else {
                unsigned char texel[4];
                std::memcpy(texel, &kept, 4);
                MapFilterRGB::GetColor(texel, map, mapWidth, mapHeight, texelX, texelY);
                std::memcpy(&word, texel, 4);
            }
            if constexpr (kFields && MapFilterRGB::kBytesWritten == 4)
                this->opacityByte = static_cast<unsigned char>(word >> 24);
        } else {
            // Without a colour map: the vertex colour, opaque white without one.
            unsigned char texel[4] = {255, 255, 255, static_cast<unsigned char>(kept >> 24)};
            if (colors) {
                for (int k = 0; k < 3; ++k)
                    texel[k] = UnitToByte(FromCorner2(c0, c1, vertexColor[0][k], vertexColor[1][k], vertexColor[2][k]));
            }
            std::memcpy(&word, texel, 4);
        }
        unsigned char bytes[4];
        std::memcpy(bytes, &word, 4);
        if constexpr (kFields) std::memcpy(this->colorBytes, bytes, 3);
        const unsigned char alpha =
            colors ? static_cast<unsigned char>(Clamp01(FromCorner2(c0, c1, a0, a1, a2)) * 255.0f) : 255;

        const std::ptrdiff_t byteOffset = index * bytesPerPixel;
        this->BlendPixel(target ? target + byteOffset : fixedTarget, source ? source + byteOffset : fixedSource,
                         bytes, alpha);

        if constexpr (kDepth) {
            if (depthWrite) {
                if (depthBytes)
                    depth8[index] = UnitToByte(z);
                else
                    depth[index] = static_cast<T>(z);
            }
        }
        any = any || alpha != 0;
    };

    // Pixels x .. last of row y, from the weights of x on; their locks are
    // held. The weights are stepped one pixel at a time, as the pixel
    // pipeline steps them.
    auto run = [&](int y, int x, int last, float& accumulated0, float& accumulated1) {
#if defined(__SSE2__)
        if constexpr (kFourWide) {
            // Groups of four pixels (the band's locks cover them all).
            if (bytesPerPixel == 4 && target && !(kDepth && depthBytes)) {
                const std::ptrdiff_t rowIndex = static_cast<std::ptrdiff_t>(y) * stride;
                for (; x + 3 <= last; x += 4) {
                    const float a0 = accumulated0, a1 = a0 + step0, a2 = a1 + step0, a3 = a2 + step0;
                    const float b0 = accumulated1, b1 = b0 + step1, b2 = b1 + step1, b3 = b2 + step1;
                    accumulated0 = a3 + step0;
                    accumulated1 = b3 + step1;
                    PixelGroup<kDepth, kTexture>(rowIndex + x, _mm_setr_ps(a0, a1, a2, a3),
                                                 _mm_setr_ps(b0, b1, b2, b3), any);
                }
            }
        }
#endif
        for (; x <= last; ++x, accumulated0 += step0, accumulated1 += step1) pixel(x, y, accumulated0, accumulated1);
    };

    // The strip, band by band of keys: each row's pixels whose keys lie in
    // the band, left to right, so every row still runs from its start.
    constexpr int kBand = TVX_PixelLockTable::kKeysPerWord;
    struct RowState {
        int next;  // first pixel not yet filled
        float accumulated0, accumulated1;  // its weights
    };
    RowState state[kStripRows];
    int keyLow = spans[0].start + spans[0].primary, keyHigh = keyLow;
    for (int i = 0; i < count; ++i) {
        state[i] = {spans[i].start, spans[i].weight0, spans[i].weight1};
        keyLow = std::min(keyLow, spans[i].start + spans[i].primary);
        keyHigh = std::max(keyHigh, spans[i].end + spans[i].primary);
    }
    for (int band = keyLow - keyLow % kBand; band <= keyHigh; band += kBand) {
        // The keys of the band that the rows use.
        TVX_PixelLockTable::Word keys = 0;
        for (int i = 0; i < count; ++i) {
            const int first = std::max(spans[i].start + spans[i].primary, band);
            const int last = std::min(spans[i].end + spans[i].primary, band + kBand - 1);
            if (first <= last) keys |= TVX_PixelLockTable::KeyRun(first, last - first + 1);
        }
        if (keys == 0) continue;
        spanLocks.TakeKeys(band & TVX_PixelLockTable::kKeyMask, keys);
#if TVX_WIDE_KERNELS
        if constexpr (kFourWide) {
            // Rows of a few pixels (the triangles of a dense mesh) cost less
            // pixel by pixel than the wide kernels' set-up and masked lanes.
            constexpr int kWideLeast = 8;
            bool wideRow = false;
            for (int i = 0; i < count && !wideRow; ++i)
                wideRow = std::min(spans[i].end, band + kBand - 1 - spans[i].primary) - state[i].next + 1 >= kWideLeast;
            if (wide != WideKernel::kNone && wideRow) {
                // The weights of every row's pixels stepped one by one (at
                // most a band of them: a pixel's key is x + y), then the
                // pixels on the wide kernel: the rows' steps do not wait for
                // one another, nor for the kernels.
                alignas(64) float weights[kStripRows][2][kBand];
                int first[kStripRows], pixels[kStripRows];
                for (int i = 0; i < count; ++i) {
                    const int last = std::min(spans[i].end, band + kBand - 1 - spans[i].primary);
                    RowState& row = state[i];
                    first[i] = row.next;
                    pixels[i] = row.next > last ? 0 : last - row.next + 1;
                    for (int k = 0; k < pixels[i]; ++k, row.accumulated0 += step0, row.accumulated1 += step1) {
                        weights[i][0][k] = row.accumulated0;
                        weights[i][1][k] = row.accumulated1;
                    }
                    row.next += pixels[i];
                }
                for (int i = 0; i < count; ++i) {
                    if (pixels[i] == 0) continue;
                    const std::ptrdiff_t index = static_cast<std::ptrdiff_t>(spans[i].primary) * stride + first[i];
                    if (wide == WideKernel::kAvx512)
                        WidePlainPixels16<kDepth, kTexture, MapFilterRGB>(wideFill, index, pixels[i], weights[i][0],
                                                                          weights[i][1], any);
                    else
                        WidePlainPixels8<kDepth, kTexture, MapFilterRGB>(wideFill, index, pixels[i], weights[i][0],
                                                                         weights[i][1], any);
                }
                spanLocks.Release();
                continue;
            }
        }
#endif
        for (int i = 0; i < count; ++i) {
            const int y = spans[i].primary;
            const int last = std::min(spans[i].end, band + kBand - 1 - y);
            RowState& row = state[i];
            if (row.next > last) continue;
            run(y, row.next, last, row.accumulated0, row.accumulated1);
            row.next = last + 1;
        }
        spanLocks.Release();
    }
    anyAlpha = anyAlpha || any;
}

#if defined(__SSE2__)
template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
template <bool kDepth, bool kTexture>
void TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::PixelGroup(std::ptrdiff_t index,
                                                                                 __m128 weights0, __m128 weights1,
                                                                                 bool& any)
{
    // Every lane repeats the single-pixel arithmetic operation for operation,
    // so the bytes and depths are those of the one-pixel path.
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    auto clamp = [](__m128 v, __m128 low, __m128 high) { return _mm_min_ps(_mm_max_ps(v, low), high); };
    auto sum3 = [](__m128 a, float p, __m128 b, float q, __m128 c, float r) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, _mm_set1_ps(p)), _mm_mul_ps(b, _mm_set1_ps(q))),
                          _mm_mul_ps(c, _mm_set1_ps(r)));
    };
    auto fromCorner2 = [&](__m128 c0, __m128 c1, float p, float q, float r) {  // FromCorner2 on four lanes
        return _mm_add_ps(_mm_add_ps(_mm_set1_ps(r), _mm_mul_ps(c0, _mm_set1_ps(p - r))), _mm_mul_ps(c1, _mm_set1_ps(q - r)));
    };
    auto toBytes = [&](__m128 v) {  // trunc(255 v) limited to 0..255, a non-number 0
        return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), zero), _mm_set1_ps(255.0f)));
    };
    const __m128 l0 = clamp(weights0, _mm_set1_ps(-0.3f), _mm_set1_ps(1.3f));
    const __m128 l1 = clamp(weights1, _mm_set1_ps(-0.3f), _mm_set1_ps(1.3f));
    const __m128 l2 = _mm_sub_ps(_mm_sub_ps(one, l0), l1);
    const __m128 c0 = clamp(l0, zero, one), c1 = clamp(l1, zero, one);

    float* const depth = static_cast<float*>(this->depthPixels);
    __m128 z = zero;
    int passing = 15;
    if constexpr (kDepth) {
        z = clamp(clamp(fromCorner2(c0, c1, vz[0], vz[1], vz[2]), _mm_set1_ps(zMin), _mm_set1_ps(zMax)), zero, one);
        // A pixel is skipped when the stored depth is greater.
        passing = _mm_movemask_ps(_mm_cmpngt_ps(_mm_loadu_ps(depth + index), z));
    }
    if (passing != 0) {
        __m128i words;
        if constexpr (kTexture) {
            const float(&uv)[3][3] = this->textureCoordinate;
            const __m128 u = sum3(l0, uv[0][0], l1, uv[1][0], l2, uv[2][0]);
            const __m128 v = sum3(l0, uv[0][1], l1, uv[1][1], l2, uv[2][1]);
            words = MapFilterRGB::SampleWord4(this->colorMapPixels, this->colorMapWidth, this->colorMapHeight,
                                              _mm_mul_ps(u, _mm_set1_ps(static_cast<float>(this->colorMapWidth))),
                                              _mm_mul_ps(v, _mm_set1_ps(static_cast<float>(this->colorMapHeight))));
        } else if (this->useVertexColors) {
            const float(&color)[3][4] = this->vertexColor;
            words = _mm_or_si128(
                _mm_or_si128(toBytes(fromCorner2(c0, c1, color[0][0], color[1][0], color[2][0])),
                             _mm_slli_epi32(toBytes(fromCorner2(c0, c1, color[0][1], color[1][1], color[2][1])), 8)),
                _mm_slli_epi32(toBytes(fromCorner2(c0, c1, color[0][2], color[1][2], color[2][2])), 16));
        } else {
            words = _mm_set1_epi32(0x00FFFFFF);
        }
        __m128i alpha = _mm_set1_epi32(255);
        if (this->useVertexColors) {
            const float(&color)[3][4] = this->vertexColor;
            alpha = _mm_cvttps_epi32(_mm_mul_ps(
                clamp(fromCorner2(c0, c1, color[0][3], color[1][3], color[2][3]), zero, one), _mm_set1_ps(255.0f)));
        }
        const __m128i pixels =
            _mm_or_si128(_mm_and_si128(words, _mm_set1_epi32(0x00FFFFFF)), _mm_slli_epi32(alpha, 24));
        unsigned char* const target = this->targetPixels + index * 4;
        const bool depthWrite = kDepth && !this->depthReadOnly;
        if (passing == 15) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target), pixels);
            if (depthWrite) _mm_storeu_ps(depth + index, z);
        } else {
            // Only the passing pixels: the others may be another thread's.
            alignas(16) std::uint32_t words32[4];
            alignas(16) float depths[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(words32), pixels);
            _mm_store_ps(depths, z);
            for (int i = 0; i < 4; ++i)
                if (passing & (1 << i)) {
                    std::memcpy(target + 4 * i, &words32[i], 4);
                    if (depthWrite) depth[index + i] = depths[i];
                }
        }
        // Any passing pixel with a non-zero alpha.
        const int zeroAlpha = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(alpha, _mm_setzero_si128())));
        any = any || (passing & ~zeroAlpha) != 0;
    }
}
#endif

template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
bool TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::WideStages(bool allInside) const
{
#if TVX_WIDE_KERNELS
    using namespace TVX_RasterDetail;
    if constexpr (kWideStageTypes<Shader, MapFilterRGB, MapFilterAlpha>)
        return ChosenWideKernel() != WideKernel::kNone && (allInside || (areaMode && exact)) && !columns &&
               !this->checkerboard && !this->applyShade && !this->unshadedOutputPixels && !this->shadeOutputPixels &&
               !this->softDepthPixels && this->depthTest && this->depthBytes && this->hasAlphaMap &&
               !this->alphaMapUsesColorCoordinates && (this->useTextureCoordinates || !this->hasColorMap) &&
               (!this->hasColorMap || MapFilterRGB::GathersFit(this->colorMapWidth, this->colorMapHeight));
#endif
    (void)allInside;
    return false;
}

#if TVX_WIDE_KERNELS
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
#endif

template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
bool TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::BareStages() const
{
    return !this->checkerboard && !this->depthTest && !locks && !this->useVertexColors && !this->applyShade &&
           !this->useTextureCoordinates && !this->hasColorMap && !this->hasAlphaMap && !this->softDepthPixels &&
           !this->coveragePixels && !this->useMask && !this->unshadedOutputPixels && !this->shadeOutputPixels &&
           !this->protectedPixels;
}

template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
template <bool kAllInside>
void TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::RunSpan(const Span& span)
{
    using namespace TVX_RasterDetail;
    // Every pixel of such a span reaches the shader with the bare stages'
    // bytes and alpha 255, inside the triangle or in its dilation band.
    if constexpr (Shader::kBlendsSpans && !kAllInside)
        if (areaMode && !columns && this->dilate && this->writeTarget && this->targetPixels && BareStages()) {
            const std::ptrdiff_t index = static_cast<std::ptrdiff_t>(span.primary) * this->targetStride + span.start;
            this->BlendSpan(this->targetPixels + index * this->targetBytesPerPixel, this->targetBytesPerPixel,
                            span.primary, span.end - span.start + 1, span.weight0, span.weight1, span.step0,
                            span.step1);
            anyAlpha = true;
            return;
        }
#if TVX_WIDE_KERNELS
    // A call that holds no locks (one paint thread, or a triangle whose tiles
    // its thread holds alone) takes the whole span a chunk at a time.
    if constexpr (kWideStageTypes<Shader, MapFilterRGB, MapFilterAlpha>) if (WholeSpansWide(kAllInside)) {
        WideWalk walk;
        PrepareWideWalk(walk);
        RunWideSpan<kAllInside>(span, walk);
        return;
    }
#endif
    // Everything the loop reads is copied to locals: the byte stores below
    // (the shader's, the depth, mask and side images') may alias this object,
    // and the compiler would reload every field after each of them. The
    // per-pixel fields are written back only for shaders that read them.
    constexpr bool kFields = Shader::kReadsPixelFields;
    constexpr bool kIndex = kFields || Shader::kReadsPixelIndex;
    const std::ptrdiff_t stride = this->targetStride;
    const std::ptrdiff_t indexStep = columns ? stride : 1;
    const int bytesPerPixel = this->targetBytesPerPixel;
    int px = columns ? span.primary : span.start;
    int py = columns ? span.start : span.primary;
    std::ptrdiff_t index = static_cast<std::ptrdiff_t>(py) * stride + px;
    float accumulated0 = span.weight0, accumulated1 = span.weight1;
    bool seenInside = false;
    const bool isAreaMode = areaMode, isExact = exact, isColumns = columns;
    const int bandFirst = this->firstRow, bandLast = this->lastRow;
    const bool dilate = this->dilate;
    const bool edgeClamp = !isAreaMode && !dilate;
    const int inset = this->edgeInset;
    const int firstPrimary = primaryFirst, lastPrimary = primaryLast;
    unsigned char* const target = this->targetPixels;
    const unsigned char* const source = this->sourcePixels;
    const bool writeTarget = this->writeTarget;
    const float colorMapWidth = static_cast<float>(this->colorMapWidth);
    const float colorMapHeight = static_cast<float>(this->colorMapHeight);
    const bool checkerboard = this->checkerboard;
    // Depth.
    const bool depthTest = this->depthTest, depthBytes = this->depthBytes, depthWrite = !this->depthReadOnly;
    const bool protect = this->protectDilation && this->protectedPixels;
    const unsigned char* const protectedPixels = this->protectedPixels;
    void* const depthPixels = this->depthPixels;
    std::uint32_t* const owners = this->depthOwnerPixels;
    const std::uint32_t ownerKey = this->depthOwnerKey;
    const float z0 = vz[0], z1 = vz[1], z2 = vz[2], zLow = zMin, zHigh = zMax;
    const float dilationFactor = span.dilationFactor;
    // The edges for the dilation band's distance.
    const float ex[3] = {vx[0], vx[1], vx[2]}, ey[3] = {vy[0], vy[1], vy[2]};
    const float lengthSquared[3] = {edgeLengthSquared[0], edgeLengthSquared[1], edgeLengthSquared[2]};
    const float inverseLengthSquared[3] = {edgeInverseLengthSquared[0], edgeInverseLengthSquared[1],
                                           edgeInverseLengthSquared[2]};
    // Colour, shade, coordinates.
    const bool useVertexColors = this->useVertexColors;
    const bool colorFromVertices = !(this->mapGivesColor && this->hasColorMap);
    float color[3][4];
    std::memcpy(color, this->vertexColor, sizeof color);
    const bool applyShade = this->applyShade;
    const float shade0 = this->vertexShade[0], shade1 = this->vertexShade[1], shade2 = this->vertexShade[2];
    const bool useTextureCoordinates = this->useTextureCoordinates;
    float uv[3][3];
    std::memcpy(uv, this->textureCoordinate, sizeof uv);
    const bool hasColorMap = this->hasColorMap;
    const unsigned char* const colorMap = this->colorMapPixels;
    const int colorMapWidthPixels = this->colorMapWidth, colorMapHeightPixels = this->colorMapHeight;
    const unsigned char kept[4] = {mapColor[0], mapColor[1], mapColor[2], mapColor[3]};
    // Alpha map and soft depth.
    const bool hasAlphaMap = this->hasAlphaMap;
    const unsigned char* const alphaMap = this->alphaMapPixels;
    const int alphaMapWidth = this->alphaMapWidth, alphaMapHeight = this->alphaMapHeight;
    const bool alphaFromColorCoordinates = this->alphaMapUsesColorCoordinates;
    float alphaCoordinate[3][3];
    std::memcpy(alphaCoordinate, this->alphaCoordinate, sizeof alphaCoordinate);
    const float* const softDepth = this->softDepthPixels;
    const int softWidth = this->softDepthWidth, softHeight = this->softDepthHeight;
    const float softX = softScaleX, softY = softScaleY, tolerance = softTolerance;
    const float contrast = this->softDepthContrast;
    // Side images, mask and coverage.
    unsigned char* const unshadedOutput = this->unshadedOutputPixels;
    const int unshadedBytesPerPixel = this->unshadedOutputBytesPerPixel;
    unsigned char* const coveragePixels = this->coveragePixels;
    unsigned char* const maskImage = this->maskPixels ? this->maskPixels : coveragePixels;
    const bool adjustAlpha = this->useMask && !this->plainAlpha;
    const bool accumulate = this->useMask && !this->noCoverageAccumulation && coveragePixels;
    unsigned char* const shadeOutput = this->shadeOutputPixels;
    const int coverageTarget = static_cast<int>(this->CoverageTarget());
    // Per-pixel state that carries from pixel to pixel (and call to call).
    unsigned char opacity = this->opacityByte;
    unsigned char shadeByte = this->shadeByte;
    bool any = false;
    SpanLocks spanLocks(locks);
    // Without stages the shader gets every pixel with the colour and alpha
    // they leave: the vertex colour's white, full coverage.
    const bool bare = BareStages();
    const unsigned char bareBytes[4] = {UnitToByte(1.0f), UnitToByte(1.0f), UnitToByte(1.0f), opacity};
    const unsigned char bareAlpha = static_cast<unsigned char>(Clamp01(1.0f) * 255.0f);

#if TVX_WIDE_KERNELS
    // The inside pixels of a row go through the wide pre-pass a chunk at a
    // time when the record's stages are the touch-up frame's (byte depth,
    // the overlay through the zero-outside nearest filter, a colour map on a
    // wide sampler or none, no shade, side images, soft depth or per-pixel
    // fields); every other stage, and every stage that reads an image other
    // threads write, stays in the pixel loop under the pixel's lock.
    constexpr bool kWideStages = kWideStageTypes<Shader, MapFilterRGB, MapFilterAlpha>;
    bool wide = false;
    int insideFrom = 0, insideTo = -1;  // the inside run of this span
    WideSpanInput wideInput;  // filled below when the pre-pass goes wide
    if constexpr (kWideStages) {
        insideFrom = kAllInside ? span.start : static_cast<int>(std::max<long long>(span.insideFirst, span.start));
        insideTo = kAllInside ? span.end : static_cast<int>(std::min<long long>(span.insideLast, span.end));
        // Under locks only the inside run's pre-pass goes wide, where it is
        // long enough to pay (without, the whole span went wide above).
        const bool stages = WideStages(kAllInside);
        wide = stages && insideTo - insideFrom + 1 >= 8;
        if (wide) FillWideInput(wideInput);
    }
    WideSpanLanes lanes;
    int laneFirst = 0, laneLast = -1;  // the pixels whose lanes are filled
#endif


    for (int q = span.start; q <= span.end;
         ++q, index += indexStep, accumulated0 += span.step0, accumulated1 += span.step1, isColumns ? ++py : ++px) {
        // The pre-pass's results of this pixel, or null.
        int lane = -1;
#if TVX_WIDE_KERNELS
        if constexpr (kWideStages) if (wide && q >= insideFrom && q <= insideTo) {
            if (q > laneLast) {
                // The weights stepped one by one, as this loop steps them.
                alignas(32) float weights[2][kWideSpanChunk];
                const int count = std::min(insideTo - q + 1, kWideSpanChunk);
                float w0 = accumulated0, w1 = accumulated1;
                for (int k = 0; k < count; ++k, w0 += span.step0, w1 += span.step1) {
                    weights[0][k] = w0;
                    weights[1][k] = w1;
                }
                WideSpanPixels8<MapFilterRGB>(wideInput, count, weights[0], weights[1], lanes);
                laneFirst = q;
                laneLast = q + count - 1;
            }
            lane = q - laneFirst;
        }
#endif
        // 2. Weights.
        float l0 = accumulated0, l1 = accumulated1;
        if (!kAllInside && edgeClamp) {
            if (q >= span.truncRight) {
                l0 = span.rightWeight0;
                l1 = span.rightWeight1;
            } else if (q <= span.truncLeft) {
                l0 = span.leftWeight0;
                l1 = span.leftWeight1;
            }
        }
        if (kAllInside || isAreaMode) {
            // Bounds how far dilation pixels extrapolate beyond the triangle.
            l0 = Clamp(l0, -0.3f, 1.3f);
            l1 = Clamp(l1, -0.3f, 1.3f);
        }
        const float l2 = 1.0f - l0 - l1;
        const float c0 = Clamp01(l0), c1 = Clamp01(l1);
        const float c2 = 1.0f - c0 - c1;
        if constexpr (kFields && Shader::kReadsWeightsAndPositionOnly) {
            this->barycentric[0] = l0;
            this->barycentric[1] = l1;
            this->barycentric[2] = l2;
            this->pixelX = px;
            this->pixelY = py;
        } else if constexpr (kFields) {
            StorePixelFields(l0, l1, l2, c0, c1, c2, px, py, index);
        } else if constexpr (kIndex) {
            this->pixelIndex = static_cast<int>(index);
        }

        // 3. Checkerboard.
        if (checkerboard && ((px + py) & 1)) continue;

        // 4. Inside test.
        bool dilation = false;
        if constexpr (!kAllInside) {
            bool inside;
            if (isAreaMode) {
                inside = isExact ? (q >= span.insideFirst && q <= span.insideLast)
                                 : !(l0 < -0.0001f || l0 > 1.0001f || l1 < -0.0001f || l1 > 1.0001f ||
                                     l2 < -0.0001f || l2 > 1.0001f);
            } else {
                inside = !(q < span.truncLeft + inset || q > span.truncRight - inset ||
                           span.primary < firstPrimary + inset || span.primary > lastPrimary - inset);
            }
            if (!inside) {
                if (!dilate) {
                    if (seenInside) break;
                    continue;
                }
                dilation = true;
            } else {
                seenInside = true;
            }
        }

        // A column's pixel outside the call's band (after the inside test,
        // which only remembers where the inside began).
        if (isColumns && (py < bandFirst || py > bandLast)) continue;

        if (bare) {
            if constexpr (kFields && !Shader::kReadsWeightsAndPositionOnly) {
                std::memcpy(this->colorBytes, bareBytes, 3);
                this->shadeByte = shadeByte;
            }
            const std::ptrdiff_t byteOffset = index * bytesPerPixel;
            this->BlendPixel((writeTarget && target) ? target + byteOffset : target,
                             (writeTarget && source) ? source + byteOffset : source, bareBytes, bareAlpha);
            any = any || bareAlpha != 0;
            continue;
        }

        // 1. The pixel's lock, held at least until it is finished, skipped or
        // ends the span.
        spanLocks.Take((px + py) & TVX_PixelLockTable::kKeyMask, span.end - q + 1);

        // 5. Depth.
        float z = 0.0f;
        unsigned char depthByte = 0;  // UnitToByte(z) with byte depth
        if (depthTest) {
            if (!kAllInside && dilation) {
                if (protect && protectedPixels[index] == 255) continue;
                // A band pixel's depth is at most 0.5: where a greater one is
                // stored it fails the test whatever its distance, and before
                // the inside is reached the distance decides nothing else.
                if (!seenInside && (depthBytes ? static_cast<const unsigned char*>(depthPixels)[index] > 127
                                               : static_cast<float>(static_cast<const T*>(depthPixels)[index]) > 0.5f))
                    continue;
                const float d2 = SquaredDistanceToEdges(ex, ey, lengthSquared, inverseLengthSquared,
                                                        static_cast<float>(px), static_cast<float>(py));
                if (d2 > 4.0f) {
                    if (seenInside) break;
                    continue;
                }
                // Never above 0.5: dilation does not outrank the inside of a
                // neighbouring triangle drawn at depth 0.5 or more.
                z = Clamp01((4.0f - d2) / 4.0f) * 0.5f * dilationFactor;
            } else if (lane < 0) {
                z = Clamp01(Clamp(FromCorner2(c0, c1, z0, z1, z2), zLow, zHigh));
            }
            if (depthBytes) {
                const unsigned char stored = static_cast<const unsigned char*>(depthPixels)[index];
#if TVX_WIDE_KERNELS
                const unsigned char mine = lane >= 0 ? static_cast<unsigned char>(lanes.depthByte[lane]) : UnitToByte(z);
#else
                const unsigned char mine = UnitToByte(z);
#endif
                depthByte = mine;
                if (stored > mine) continue;
                if (stored == mine && owners && owners[index] > ownerKey) continue;
            } else {
                const float stored = static_cast<float>(static_cast<const T*>(depthPixels)[index]);
                if (stored > z) continue;
                if (stored == z && owners && owners[index] > ownerKey) continue;
            }
        }

        unsigned char alpha;
        unsigned char bytes[4] = {0, 0, 0, opacity};
#if TVX_WIDE_KERNELS
        if (lane >= 0) {
            alpha = static_cast<unsigned char>(lanes.alpha[lane]);
            std::memcpy(bytes, &lanes.word[lane], 3);
            if constexpr (MapFilterRGB::kBytesWritten == 4)
                if (hasColorMap) opacity = bytes[3] = static_cast<unsigned char>(lanes.word[lane] >> 24);
        } else
#endif
        {
            // 6. and 7. Vertex colour and shade.
            float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            if (useVertexColors) VertexColour(c0, c1, color, colorFromVertices, rgba);
            const float coverage = rgba[3];
            if (applyShade) shadeByte = UnitToByte(FromCorner2(c0, c1, shade0, shade1, shade2));

            // 8. Texture coordinates, with the unclamped weights.
            float u = 0.0f, v = 0.0f, texelX = 0.0f, texelY = 0.0f;
            if (useTextureCoordinates) {
                u = l0 * uv[0][0] + l1 * uv[1][0] + l2 * uv[2][0];
                v = l0 * uv[0][1] + l1 * uv[1][1] + l2 * uv[2][1];
                if (hasColorMap) {
                    texelX = u * colorMapWidth;
                    texelY = v * colorMapHeight;
                }
                if constexpr (kFields) {
                    this->textureU = u;
                    this->textureV = v;
                    if (hasColorMap) {
                        this->texelX = texelX;
                        this->texelY = texelY;
                    }
                }
            } else if (hasColorMap) {
                // Without coordinates the colour map is sampled where the
                // fields were left.
                texelX = this->texelX;
                texelY = this->texelY;
            }

            // 9. Alpha. The soft depth test needs the alpha coordinates too.
            const float clampedCoverage = Clamp01(coverage);
            alpha = static_cast<unsigned char>(clampedCoverage * 255.0f);
            float alphaTexelX = 0.0f, alphaTexelY = 0.0f, alphaDepth = 0.0f;
            if (hasAlphaMap || softDepth) {
                if (alphaFromColorCoordinates) {
                    alphaTexelX = u * static_cast<float>(alphaMapWidth);
                    alphaTexelY = v * static_cast<float>(alphaMapHeight);
                    alphaDepth = 0.0f;
                } else {
                    const float(*a)[3] = alphaCoordinate;
                    alphaTexelX = l0 * a[0][0] + l1 * a[1][0] + l2 * a[2][0];
                    alphaTexelY = l0 * a[0][1] + l1 * a[1][1] + l2 * a[2][1];
                    alphaDepth = l0 * a[0][2] + l1 * a[1][2] + l2 * a[2][2];
                }
                if constexpr (kFields) {
                    this->alphaTexelX = alphaTexelX;
                    this->alphaTexelY = alphaTexelY;
                    this->alphaDepth = alphaDepth;
                }
            }
            if (hasAlphaMap) {
                unsigned char sample = 255;
                MapFilterAlpha::GetColor(&sample, alphaMap, alphaMapWidth, alphaMapHeight, alphaTexelX, alphaTexelY);
                alpha = static_cast<unsigned char>(static_cast<float>(sample) * clampedCoverage);
            }

            // 10. Soft depth test.
            if (softDepth) {
                const float sx = alphaTexelX * softX, sy = alphaTexelY * softY;
                // Centres closer than 2 pixels to the border are skipped.
                if (!(sx >= 2.0f && sx < static_cast<float>(softWidth - 2) && sy >= 2.0f &&
                      sy < static_cast<float>(softHeight - 2)))
                    continue;
                const int cx = static_cast<int>(sx), cy = static_cast<int>(sy);
                const float reference = alphaDepth + tolerance;
                int nearer = 0;
                for (int j = cy - 2; j <= cy + 2; ++j) {
                    const float* row = softDepth + static_cast<std::ptrdiff_t>(j) * softWidth;
                    for (int i = cx - 2; i <= cx + 2; ++i) nearer += row[i] < reference ? 1 : 0;
                }
                const float f = Clamp01((0.12f * static_cast<float>(nearer) - 0.5f) * contrast + 0.5f);
                alpha = static_cast<unsigned char>(f * static_cast<float>(alpha));
            }

            // 11. Colour bytes (with the opacity byte after them, as the shaders
            // get them).
            bytes[3] = opacity;
            if (hasColorMap) {
                unsigned char texel[4] = {kept[0], kept[1], kept[2], kept[3]};
                MapFilterRGB::GetColor(texel, colorMap, colorMapWidthPixels, colorMapHeightPixels, texelX, texelY);
                bytes[0] = texel[0];
                bytes[1] = texel[1];
                bytes[2] = texel[2];
                if constexpr (MapFilterRGB::kBytesWritten == 4) {
                    opacity = bytes[3] = texel[3];
                    if constexpr (kFields) this->opacityByte = opacity;
                }
            } else {
                for (int k = 0; k < 3; ++k) bytes[k] = UnitToByte(rgba[k]);
            }
        }

        // 12. and 13. Colour before shading, shading.
        UnshadedThenShade(bytes, unshadedOutput ? unshadedOutput + index * unshadedBytesPerPixel : nullptr, applyShade,
                          shadeByte);

        // 14. Opacity and mask.
        unsigned char maskByte = 255;
        if (coveragePixels) {
            maskByte = maskImage[index];
            if constexpr (kFields) {
                this->maskPointer = maskImage + index;
                this->coveragePointer = coveragePixels + index;
            }
        }
        if constexpr (kFields)
            if (protectedPixels) this->protectedPointer = protectedPixels + index;
        unsigned char shaderAlpha = alpha;
        if (adjustAlpha) {
            alpha = KZMDivideBy255(opacity * alpha);
            shaderAlpha = AdjustAlphaConsiderMask_Table[alpha + 256 * maskByte];
        }

        // 15. The shader.
        if constexpr (kFields && !Shader::kReadsWeightsAndPositionOnly) {
            std::memcpy(this->colorBytes, bytes, 3);
            this->shadeByte = shadeByte;
        }
        const std::ptrdiff_t byteOffset = index * bytesPerPixel;
        unsigned char* destination = (writeTarget && target) ? target + byteOffset : target;
        const unsigned char* from = (writeTarget && source) ? source + byteOffset : source;
        this->BlendPixel(destination, from, bytes, shaderAlpha);

        // 16. Depth write.
        if (depthTest && depthWrite) {
            if (depthBytes)
                static_cast<unsigned char*>(depthPixels)[index] = depthByte;
            else
                static_cast<T*>(depthPixels)[index] = static_cast<T>(z);
            if (owners) owners[index] = ownerKey;
        }

        // 17. to 19. Shade image, coverage accumulation, any alpha.
        if (shadeOutput) shadeOutput[index] = shadeByte;
        if (accumulate) {
            int target = coverageTarget;
            if constexpr (PerPixelCoverageTarget<Shader>) target = this->CoverageTargetAt(bytes);
            const int pull = target - maskByte;
            coveragePixels[index] = static_cast<unsigned char>(maskByte + KZMDivideBy255(pull * alpha));
        }
        any = any || alpha != 0;
    }
    this->opacityByte = opacity;
    this->shadeByte = shadeByte;
    anyAlpha = anyAlpha || any;
}
