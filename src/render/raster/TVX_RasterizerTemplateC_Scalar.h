#pragma once
// The basic kernels of TVX_RasterizerTemplateC (TVX_RasterizerTemplateC_Impl.h
// includes this file): the per-pixel arithmetic that every path repeats,
// the span locks, and the pixel loops that run on every processor (the
// plain fills' four-pixel groups use SSE2, which every x86-64 processor
// has). The wide kernels of the AVX2 and AVX-512 paths repeat this
// arithmetic lane by lane (TVX_RasterizerTemplateC_AVX2.h, _AVX512.h).

#include "render/raster/TVX_RasterizerTemplateC.h"

namespace TVX_RasterDetail {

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
bool TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::BareStages() const
{
    return !this->checkerboard && !this->depthTest && !locks && !this->useVertexColors && !this->applyShade &&
           !this->useTextureCoordinates && !this->hasColorMap && !this->hasAlphaMap && !this->softDepthPixels &&
           !this->coveragePixels && !this->useMask && !this->unshadedOutputPixels && !this->shadeOutputPixels &&
           !this->protectedPixels;
}
