#pragma once
// The walk of TVX_RasterizerTemplateC: included by the source files that
// instantiate rasterizer variants (see TVX_RasterizerTemplateC.h).
//
// This file holds the set-up (exact coverage, the bounding box, the sorted
// corners), the two walks (the exact area walk in strips of rows, the
// scanline walk in spans) and the choice of kernel for each run of pixels.
// The kernels are in files of their own, one per processor path of
// KZMCpuDispatch.h: TVX_RasterizerTemplateC_Scalar.h (the basic code, every
// processor), TVX_RasterizerTemplateC_AVX2.h and
// TVX_RasterizerTemplateC_AVX512.h (compiled where TVX_WIDE_KERNELS, picked
// through KZMCpu_Path, which tests force to each path).

#include <bit>

#include "render/raster/TVX_RasterizerTemplateC.h"
#include "render/raster/TVX_RasterizerTemplateC_Scalar.h"
#if TVX_WIDE_KERNELS
#include "render/raster/TVX_RasterizerTemplateC_AVX2.h"
#include "render/raster/TVX_RasterizerTemplateC_AVX512.h"
#endif

namespace TVX_RasterDetail {

// Vertex coordinates beyond this many pixels leave the exact coverage test
// (the 64-bit edge values would overflow).
constexpr float kExactCoordinateLimit = 2097152.0f;  // 2^21
constexpr float kSubpixelScale = 256.0f;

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
                        WideSteps<Lanes16>::PlainPixels<kDepth, kTexture, MapFilterRGB>(
                            wideFill, index, pixels[i], weights[i][0], weights[i][1], any);
                    else
                        WideSteps<Lanes8>::PlainPixels<kDepth, kTexture, MapFilterRGB>(
                            wideFill, index, pixels[i], weights[i][0], weights[i][1], any);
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
    // Otherwise pixel by pixel (TVX_RasterizerTemplateC_Scalar.h).
    RunPixelSpan<kAllInside>(span);
}
