#pragma once
// The basic kernels of TVX_RasterizerTemplateC (TVX_RasterizerTemplateC_Impl.h
// includes this file): the per-pixel arithmetic that every path repeats,
// the span locks, and the pixel loops that run on every processor: RunSpan's
// pixel loop (RunPixelSpan, in the steps of the pipeline, numbered as its
// stages), the lean rows, and the plain fills' four-pixel groups (SSE2,
// which every x86-64 processor has). The wide kernels of the AVX2 and
// AVX-512 paths repeat this arithmetic lane by lane
// (TVX_RasterizerTemplateC_AVX2.h, _AVX512.h); where the AVX2 pre-pass runs,
// the pixel loop takes an inside pixel's depth, colour and alpha from it.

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

// The record's stages as the pixel loop of RunSpan reads them, copied once a
// span (ReadPixelStages): the byte stores of the loop (the shader's, the
// depth, mask and side images') may alias the rasterizer, and the compiler
// would reload every field after each of them.
struct PixelStages {
    // Target and walk.
    std::ptrdiff_t stride;
    int bytesPerPixel;
    unsigned char* target;
    const unsigned char* source;
    bool writeTarget;
    bool areaMode, exact, columns, dilate;
    bool edgeClamp;  // edge mode without dilation: weights held at the span's ends
    bool checkerboard;
    int bandFirst, bandLast;  // the call's rows
    int inset, firstPrimary, lastPrimary;
    // Depth.
    bool depthTest, depthBytes, depthWrite;
    bool protect;  // dilation leaves the protected pixels alone
    const unsigned char* protectedPixels;
    void* depthPixels;
    std::uint32_t* owners;
    std::uint32_t ownerKey;
    float z0, z1, z2, zLow, zHigh;
    float dilationFactor;
    // The edges for the dilation band's distance.
    float ex[3], ey[3], lengthSquared[3], inverseLengthSquared[3];
    // Colour, shade, coordinates.
    bool useVertexColors, colorFromVertices;
    float color[3][4];
    bool applyShade;
    float shade0, shade1, shade2;
    bool useTextureCoordinates;
    float uv[3][3];
    bool hasColorMap;
    const unsigned char* colorMap;
    int colorMapWidthPixels, colorMapHeightPixels;
    float colorMapWidth, colorMapHeight;
    unsigned char kept[4];  // what the colour filter leaves
    // Alpha map and soft depth.
    bool hasAlphaMap;
    const unsigned char* alphaMap;
    int alphaMapWidth, alphaMapHeight;
    bool alphaFromColorCoordinates;
    float alphaCoordinate[3][3];
    const float* softDepth;
    int softWidth, softHeight;
    float softX, softY, tolerance, contrast;
    // Side images, mask and coverage.
    unsigned char* unshadedOutput;
    int unshadedBytesPerPixel;
    unsigned char* coveragePixels;
    unsigned char* maskImage;
    bool adjustAlpha, accumulate;
    unsigned char* shadeOutput;
    int coverageTarget;
    // Without stages the shader gets every pixel with the colour and alpha
    // they leave: the vertex colour's white, full coverage (the colour bytes
    // are the loop's own, as the shader gets their address).
    bool bare;
    unsigned char bareAlpha;
};

// One pixel of the pixel loop as its steps fill it in.
struct SpanPixel {
    int q = 0, px = 0, py = 0;  // secondary coordinate, x and y
    std::ptrdiff_t index = 0;
    float l0 = 0.0f, l1 = 0.0f, l2 = 0.0f;  // weights, limited in area mode
    float c0 = 0.0f, c1 = 0.0f, c2 = 0.0f;  // clamped to 0..1
    bool dilation = false;                  // in the dilation band, outside the triangle
    float z = 0.0f;
    unsigned char depthByte = 0;  // UnitToByte(z) with byte depth
    unsigned char alpha = 0;
    // Colour bytes, the opacity byte after them: an array of the loop's own
    // (the shader gets its address, which would keep this record in memory).
    unsigned char* bytes = nullptr;
    unsigned char maskByte = 255;  // 255 without a mask
};

// What a step of the pixel loop decides.
enum class PixelStep { kGoOn, kSkip, kEndSpan };

#if TVX_WIDE_KERNELS
// The wide pre-pass of a span's inside run under the pixel locks, which the
// pixel loop takes its lanes from (TVX_RasterizerTemplateC_AVX2.h).
template <class Shader, class MapFilterRGB, class MapFilterAlpha>
struct WideSpanPrePass;
#endif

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

template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
void TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::ReadPixelStages(
    const Span& span, TVX_RasterDetail::PixelStages& st) const
{
    using namespace TVX_RasterDetail;
    // Field by field and element by element: a memcpy into the record keeps
    // it in memory, and its fields are then stored on every span.
    st.stride = this->targetStride;
    st.bytesPerPixel = this->targetBytesPerPixel;
    st.target = this->targetPixels;
    st.source = this->sourcePixels;
    st.writeTarget = this->writeTarget;
    st.areaMode = areaMode;
    st.exact = exact;
    st.columns = columns;
    st.dilate = this->dilate;
    st.edgeClamp = !st.areaMode && !st.dilate;
    st.checkerboard = this->checkerboard;
    st.bandFirst = this->firstRow;
    st.bandLast = this->lastRow;
    st.inset = this->edgeInset;
    st.firstPrimary = primaryFirst;
    st.lastPrimary = primaryLast;
    // Depth.
    st.depthTest = this->depthTest;
    st.depthBytes = this->depthBytes;
    st.depthWrite = !this->depthReadOnly;
    st.protect = this->protectDilation && this->protectedPixels;
    st.protectedPixels = this->protectedPixels;
    st.depthPixels = this->depthPixels;
    st.owners = this->depthOwnerPixels;
    st.ownerKey = this->depthOwnerKey;
    st.z0 = vz[0], st.z1 = vz[1], st.z2 = vz[2], st.zLow = zMin, st.zHigh = zMax;
    st.dilationFactor = span.dilationFactor;
    for (int k = 0; k < 3; ++k) {
        st.ex[k] = vx[k];
        st.ey[k] = vy[k];
        st.lengthSquared[k] = edgeLengthSquared[k];
        st.inverseLengthSquared[k] = edgeInverseLengthSquared[k];
    }
    // Colour, shade, coordinates.
    st.useVertexColors = this->useVertexColors;
    st.colorFromVertices = !(this->mapGivesColor && this->hasColorMap);
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 4; ++c) st.color[k][c] = this->vertexColor[k][c];
    st.applyShade = this->applyShade;
    st.shade0 = this->vertexShade[0], st.shade1 = this->vertexShade[1], st.shade2 = this->vertexShade[2];
    st.useTextureCoordinates = this->useTextureCoordinates;
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) st.uv[k][c] = this->textureCoordinate[k][c];
    st.hasColorMap = this->hasColorMap;
    st.colorMap = this->colorMapPixels;
    st.colorMapWidthPixels = this->colorMapWidth;
    st.colorMapHeightPixels = this->colorMapHeight;
    st.colorMapWidth = static_cast<float>(this->colorMapWidth);
    st.colorMapHeight = static_cast<float>(this->colorMapHeight);
    for (int k = 0; k < 4; ++k) st.kept[k] = mapColor[k];
    // Alpha map and soft depth.
    st.hasAlphaMap = this->hasAlphaMap;
    st.alphaMap = this->alphaMapPixels;
    st.alphaMapWidth = this->alphaMapWidth;
    st.alphaMapHeight = this->alphaMapHeight;
    st.alphaFromColorCoordinates = this->alphaMapUsesColorCoordinates;
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) st.alphaCoordinate[k][c] = this->alphaCoordinate[k][c];
    st.softDepth = this->softDepthPixels;
    st.softWidth = this->softDepthWidth;
    st.softHeight = this->softDepthHeight;
    st.softX = softScaleX, st.softY = softScaleY, st.tolerance = softTolerance;
    st.contrast = this->softDepthContrast;
    // Side images, mask and coverage.
    st.unshadedOutput = this->unshadedOutputPixels;
    st.unshadedBytesPerPixel = this->unshadedOutputBytesPerPixel;
    st.coveragePixels = this->coveragePixels;
    st.maskImage = this->maskPixels ? this->maskPixels : st.coveragePixels;
    st.adjustAlpha = this->useMask && !this->plainAlpha;
    st.accumulate = this->useMask && !this->noCoverageAccumulation && st.coveragePixels;
    st.shadeOutput = this->shadeOutputPixels;
    st.coverageTarget = static_cast<int>(this->CoverageTarget());
    st.bare = BareStages();
    st.bareAlpha = static_cast<unsigned char>(Clamp01(1.0f) * 255.0f);
}

// 2. Weights.
template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
template <bool kAllInside>
void TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::PixelWeights(
    const TVX_RasterDetail::PixelStages& st, const Span& span, float accumulated0, float accumulated1,
    TVX_RasterDetail::SpanPixel& p)
{
    using namespace TVX_RasterDetail;
    constexpr bool kFields = Shader::kReadsPixelFields;
    constexpr bool kIndex = kFields || Shader::kReadsPixelIndex;
    float l0 = accumulated0, l1 = accumulated1;
    if (!kAllInside && st.edgeClamp) {
        if (p.q >= span.truncRight) {
            l0 = span.rightWeight0;
            l1 = span.rightWeight1;
        } else if (p.q <= span.truncLeft) {
            l0 = span.leftWeight0;
            l1 = span.leftWeight1;
        }
    }
    if (kAllInside || st.areaMode) {
        // Bounds how far dilation pixels extrapolate beyond the triangle.
        l0 = Clamp(l0, -0.3f, 1.3f);
        l1 = Clamp(l1, -0.3f, 1.3f);
    }
    const float l2 = 1.0f - l0 - l1;
    const float c0 = Clamp01(l0), c1 = Clamp01(l1);
    const float c2 = 1.0f - c0 - c1;
    p.l0 = l0, p.l1 = l1, p.l2 = l2;
    p.c0 = c0, p.c1 = c1, p.c2 = c2;
    if constexpr (kFields && Shader::kReadsWeightsAndPositionOnly) {
        this->barycentric[0] = l0;
        this->barycentric[1] = l1;
        this->barycentric[2] = l2;
        this->pixelX = p.px;
        this->pixelY = p.py;
    } else if constexpr (kFields) {
        StorePixelFields(l0, l1, l2, c0, c1, c2, p.px, p.py, p.index);
    } else if constexpr (kIndex) {
        this->pixelIndex = static_cast<int>(p.index);
    }
}

// 4. Inside test: kSkip for a pixel outside (without dilation), kEndSpan
// for the first one past the inside.
template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
template <bool kAllInside>
TVX_RasterDetail::PixelStep TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::InsideTest(
    const TVX_RasterDetail::PixelStages& st, const Span& span, TVX_RasterDetail::SpanPixel& p, bool& seenInside)
{
    using namespace TVX_RasterDetail;
    if constexpr (!kAllInside) {
        const int q = p.q;
        bool inside;
        if (st.areaMode) {
            inside = st.exact ? (q >= span.insideFirst && q <= span.insideLast)
                              : !(p.l0 < -0.0001f || p.l0 > 1.0001f || p.l1 < -0.0001f || p.l1 > 1.0001f ||
                                  p.l2 < -0.0001f || p.l2 > 1.0001f);
        } else {
            inside = !(q < span.truncLeft + st.inset || q > span.truncRight - st.inset ||
                       span.primary < st.firstPrimary + st.inset || span.primary > st.lastPrimary - st.inset);
        }
        if (!inside) {
            if (!st.dilate) return seenInside ? PixelStep::kEndSpan : PixelStep::kSkip;
            p.dilation = true;
        } else {
            seenInside = true;
        }
    }
    return PixelStep::kGoOn;
}

// The pixel of a call without stages (BareStages), straight to the shader.
template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
void TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::BarePixel(
    const TVX_RasterDetail::PixelStages& st, const TVX_RasterDetail::SpanPixel& p, const unsigned char* bareBytes,
    unsigned char shadeByte)
{
    if constexpr (Shader::kReadsPixelFields && !Shader::kReadsWeightsAndPositionOnly) {
        std::memcpy(this->colorBytes, bareBytes, 3);
        this->shadeByte = shadeByte;
    }
    const std::ptrdiff_t byteOffset = p.index * st.bytesPerPixel;
    this->BlendPixel((st.writeTarget && st.target) ? st.target + byteOffset : st.target,
                     (st.writeTarget && st.source) ? st.source + byteOffset : st.source, bareBytes, st.bareAlpha);
}

// 5. Depth: the dilation band's depth from the distance to the edges, the
// inside's from the corners (or the pre-pass's byte, `laneDepthByte` when
// not null), then the test against the stored depth and owner. kSkip for a
// pixel that fails, kEndSpan for a band pixel too far out past the inside.
template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
template <bool kAllInside>
TVX_RasterDetail::PixelStep TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::DepthTest(
    const TVX_RasterDetail::PixelStages& st, TVX_RasterDetail::SpanPixel& p, bool seenInside,
    const std::int32_t* laneDepthByte)
{
    using namespace TVX_RasterDetail;
    const std::ptrdiff_t index = p.index;
    if (!kAllInside && p.dilation) {
        if (st.protect && st.protectedPixels[index] == 255) return PixelStep::kSkip;
        // A band pixel's depth is at most 0.5: where a greater one is
        // stored it fails the test whatever its distance, and before
        // the inside is reached the distance decides nothing else.
        if (!seenInside && (st.depthBytes ? static_cast<const unsigned char*>(st.depthPixels)[index] > 127
                                          : static_cast<float>(static_cast<const T*>(st.depthPixels)[index]) > 0.5f))
            return PixelStep::kSkip;
        const float d2 = SquaredDistanceToEdges(st.ex, st.ey, st.lengthSquared, st.inverseLengthSquared,
                                                static_cast<float>(p.px), static_cast<float>(p.py));
        if (d2 > 4.0f) return seenInside ? PixelStep::kEndSpan : PixelStep::kSkip;
        // Never above 0.5: dilation does not outrank the inside of a
        // neighbouring triangle drawn at depth 0.5 or more.
        p.z = Clamp01((4.0f - d2) / 4.0f) * 0.5f * st.dilationFactor;
    } else if (!laneDepthByte) {
        p.z = Clamp01(Clamp(FromCorner2(p.c0, p.c1, st.z0, st.z1, st.z2), st.zLow, st.zHigh));
    }
    if (st.depthBytes) {
        const unsigned char stored = static_cast<const unsigned char*>(st.depthPixels)[index];
        const unsigned char mine = laneDepthByte ? static_cast<unsigned char>(*laneDepthByte) : UnitToByte(p.z);
        p.depthByte = mine;
        if (stored > mine) return PixelStep::kSkip;
        if (stored == mine && st.owners && st.owners[index] > st.ownerKey) return PixelStep::kSkip;
    } else {
        const float stored = static_cast<float>(static_cast<const T*>(st.depthPixels)[index]);
        if (stored > p.z) return PixelStep::kSkip;
        if (stored == p.z && st.owners && st.owners[index] > st.ownerKey) return PixelStep::kSkip;
    }
    return PixelStep::kGoOn;
}

// 6. to 11. The pixel's colour bytes and alpha from the vertex colours, the
// shade, the colour and alpha maps and the soft depth test; false when the
// soft depth test skips the pixel. `opacity` and `shadeByte` carry from
// pixel to pixel.
template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
bool TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::PixelColour(
    const TVX_RasterDetail::PixelStages& st, TVX_RasterDetail::SpanPixel& p, unsigned char& opacity,
    unsigned char& shadeByte)
{
    using namespace TVX_RasterDetail;
    constexpr bool kFields = Shader::kReadsPixelFields;
    const float l0 = p.l0, l1 = p.l1, l2 = p.l2, c0 = p.c0, c1 = p.c1;
    // 6. and 7. Vertex colour and shade.
    float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (st.useVertexColors) VertexColour(c0, c1, st.color, st.colorFromVertices, rgba);
    const float coverage = rgba[3];
    if (st.applyShade) shadeByte = UnitToByte(FromCorner2(c0, c1, st.shade0, st.shade1, st.shade2));

    // 8. Texture coordinates, with the unclamped weights.
    float u = 0.0f, v = 0.0f, texelX = 0.0f, texelY = 0.0f;
    if (st.useTextureCoordinates) {
        u = l0 * st.uv[0][0] + l1 * st.uv[1][0] + l2 * st.uv[2][0];
        v = l0 * st.uv[0][1] + l1 * st.uv[1][1] + l2 * st.uv[2][1];
        if (st.hasColorMap) {
            texelX = u * st.colorMapWidth;
            texelY = v * st.colorMapHeight;
        }
        if constexpr (kFields) {
            this->textureU = u;
            this->textureV = v;
            if (st.hasColorMap) {
                this->texelX = texelX;
                this->texelY = texelY;
            }
        }
    } else if (st.hasColorMap) {
        // Without coordinates the colour map is sampled where the
        // fields were left.
        texelX = this->texelX;
        texelY = this->texelY;
    }

    // 9. Alpha. The soft depth test needs the alpha coordinates too.
    const float clampedCoverage = Clamp01(coverage);
    p.alpha = static_cast<unsigned char>(clampedCoverage * 255.0f);
    float alphaTexelX = 0.0f, alphaTexelY = 0.0f, alphaDepth = 0.0f;
    if (st.hasAlphaMap || st.softDepth) {
        if (st.alphaFromColorCoordinates) {
            alphaTexelX = u * static_cast<float>(st.alphaMapWidth);
            alphaTexelY = v * static_cast<float>(st.alphaMapHeight);
            alphaDepth = 0.0f;
        } else {
            const float(*a)[3] = st.alphaCoordinate;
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
    if (st.hasAlphaMap) {
        unsigned char sample = 255;
        MapFilterAlpha::GetColor(&sample, st.alphaMap, st.alphaMapWidth, st.alphaMapHeight, alphaTexelX, alphaTexelY);
        p.alpha = static_cast<unsigned char>(static_cast<float>(sample) * clampedCoverage);
    }

    // 10. Soft depth test.
    if (st.softDepth) {
        const float sx = alphaTexelX * st.softX, sy = alphaTexelY * st.softY;
        // Centres closer than 2 pixels to the border are skipped.
        if (!(sx >= 2.0f && sx < static_cast<float>(st.softWidth - 2) && sy >= 2.0f &&
              sy < static_cast<float>(st.softHeight - 2)))
            return false;
        const int cx = static_cast<int>(sx), cy = static_cast<int>(sy);
        const float reference = alphaDepth + st.tolerance;
        int nearer = 0;
        for (int j = cy - 2; j <= cy + 2; ++j) {
            const float* row = st.softDepth + static_cast<std::ptrdiff_t>(j) * st.softWidth;
            for (int i = cx - 2; i <= cx + 2; ++i) nearer += row[i] < reference ? 1 : 0;
        }
        const float f = Clamp01((0.12f * static_cast<float>(nearer) - 0.5f) * st.contrast + 0.5f);
        p.alpha = static_cast<unsigned char>(f * static_cast<float>(p.alpha));
    }

    // 11. Colour bytes (with the opacity byte after them, as the shaders
    // get them).
    p.bytes[3] = opacity;
    if (st.hasColorMap) {
        unsigned char texel[4] = {st.kept[0], st.kept[1], st.kept[2], st.kept[3]};
        MapFilterRGB::GetColor(texel, st.colorMap, st.colorMapWidthPixels, st.colorMapHeightPixels, texelX, texelY);
        p.bytes[0] = texel[0];
        p.bytes[1] = texel[1];
        p.bytes[2] = texel[2];
        if constexpr (MapFilterRGB::kBytesWritten == 4) {
            opacity = p.bytes[3] = texel[3];
            if constexpr (kFields) this->opacityByte = opacity;
        }
    } else {
        for (int k = 0; k < 3; ++k) p.bytes[k] = UnitToByte(rgba[k]);
    }
    return true;
}

// 14. Opacity and mask: the alpha the shader gets (p.alpha becomes the
// alpha after the opacity, which the mask is pulled by).
template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
unsigned char TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::MaskedAlpha(
    const TVX_RasterDetail::PixelStages& st, TVX_RasterDetail::SpanPixel& p, unsigned char opacity)
{
    using namespace TVX_RasterDetail;
    constexpr bool kFields = Shader::kReadsPixelFields;
    const std::ptrdiff_t index = p.index;
    if (st.coveragePixels) {
        p.maskByte = st.maskImage[index];
        if constexpr (kFields) {
            this->maskPointer = st.maskImage + index;
            this->coveragePointer = st.coveragePixels + index;
        }
    }
    if constexpr (kFields)
        if (st.protectedPixels) this->protectedPointer = st.protectedPixels + index;
    unsigned char shaderAlpha = p.alpha;
    if (st.adjustAlpha) {
        p.alpha = KZMDivideBy255(opacity * p.alpha);
        shaderAlpha = AdjustAlphaConsiderMask_Table[p.alpha + 256 * p.maskByte];
    }
    return shaderAlpha;
}

// 15. to 18. The shader, the depth write, the shade image and the mask.
template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
void TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::PixelWrites(
    const TVX_RasterDetail::PixelStages& st, const TVX_RasterDetail::SpanPixel& p, unsigned char shaderAlpha,
    unsigned char shadeByte)
{
    const std::ptrdiff_t index = p.index;
    // 15. The shader.
    if constexpr (Shader::kReadsPixelFields && !Shader::kReadsWeightsAndPositionOnly) {
        std::memcpy(this->colorBytes, p.bytes, 3);
        this->shadeByte = shadeByte;
    }
    const std::ptrdiff_t byteOffset = index * st.bytesPerPixel;
    unsigned char* destination = (st.writeTarget && st.target) ? st.target + byteOffset : st.target;
    const unsigned char* from = (st.writeTarget && st.source) ? st.source + byteOffset : st.source;
    this->BlendPixel(destination, from, p.bytes, shaderAlpha);

    // 16. Depth write.
    if (st.depthTest && st.depthWrite) {
        if (st.depthBytes)
            static_cast<unsigned char*>(st.depthPixels)[index] = p.depthByte;
        else
            static_cast<T*>(st.depthPixels)[index] = static_cast<T>(p.z);
        if (st.owners) st.owners[index] = st.ownerKey;
    }

    // 17. and 18. Shade image, coverage accumulation.
    if (st.shadeOutput) st.shadeOutput[index] = shadeByte;
    if (st.accumulate) {
        int target = st.coverageTarget;
        if constexpr (TVX_RasterDetail::PerPixelCoverageTarget<Shader>) target = this->CoverageTargetAt(p.bytes);
        const int pull = target - p.maskByte;
        st.coveragePixels[index] = static_cast<unsigned char>(p.maskByte + KZMDivideBy255(pull * p.alpha));
    }
}

template <class Shader, class MapFilterRGB, class MapFilterAlpha, class T>
template <bool kAllInside>
void TVX_RasterizerTemplateC<Shader, MapFilterRGB, MapFilterAlpha, T>::RunPixelSpan(const Span& span)
{
    using namespace TVX_RasterDetail;
    // Everything the loop reads is copied to a local record (PixelStages).
    // The per-pixel fields are written back only for shaders that read them.
    PixelStages st;
    ReadPixelStages(span, st);
    const std::ptrdiff_t indexStep = st.columns ? st.stride : 1;
    int px = st.columns ? span.primary : span.start;
    int py = st.columns ? span.start : span.primary;
    std::ptrdiff_t index = static_cast<std::ptrdiff_t>(py) * st.stride + px;
    float accumulated0 = span.weight0, accumulated1 = span.weight1;
    bool seenInside = false;
    // Per-pixel state that carries from pixel to pixel (and call to call).
    unsigned char opacity = this->opacityByte;
    unsigned char shadeByte = this->shadeByte;
    bool any = false;
    SpanLocks spanLocks(locks);
    const unsigned char bareBytes[4] = {UnitToByte(1.0f), UnitToByte(1.0f), UnitToByte(1.0f), opacity};

#if TVX_WIDE_KERNELS
    // The inside pixels of a row go through the wide pre-pass a chunk at a
    // time when the record's stages are the touch-up frame's (byte depth,
    // the overlay through the zero-outside nearest filter, a colour map on a
    // wide sampler or none, no shade, side images, soft depth or per-pixel
    // fields); every other stage, and every stage that reads an image other
    // threads write, stays in the pixel loop under the pixel's lock.
    using PrePass = WideSpanPrePass<Shader, MapFilterRGB, MapFilterAlpha>;
    PrePass prePass;
    if constexpr (PrePass::kStageTypes) {
        prePass.insideFrom =
            kAllInside ? span.start : static_cast<int>(std::max<long long>(span.insideFirst, span.start));
        prePass.insideTo = kAllInside ? span.end : static_cast<int>(std::min<long long>(span.insideLast, span.end));
        // Under locks only the inside run's pre-pass goes wide, where it is
        // long enough to pay (without, RunSpan took the whole span wide).
        prePass.on = WideStages(kAllInside) && prePass.insideTo - prePass.insideFrom + 1 >= 8;
        if (prePass.on) FillWideInput(prePass.input);
    }
#endif

    for (int q = span.start; q <= span.end;
         ++q, index += indexStep, accumulated0 += span.step0, accumulated1 += span.step1, st.columns ? ++py : ++px) {
        unsigned char bytes[4];
        SpanPixel p{.q = q, .px = px, .py = py, .index = index, .bytes = bytes};
        // The pre-pass's results of this pixel, or -1 (always -1 where the
        // processor paths are compiled out).
        [[maybe_unused]] int lane = -1;
#if TVX_WIDE_KERNELS
        if constexpr (PrePass::kStageTypes) lane = prePass.Lane(q, accumulated0, accumulated1, span.step0, span.step1);
#endif
        // 2. Weights.
        PixelWeights<kAllInside>(st, span, accumulated0, accumulated1, p);

        // 3. Checkerboard.
        if (st.checkerboard && ((px + py) & 1)) continue;

        // 4. Inside test.
        const PixelStep inside = InsideTest<kAllInside>(st, span, p, seenInside);
        if (inside == PixelStep::kEndSpan) break;
        if (inside == PixelStep::kSkip) continue;

        // A column's pixel outside the call's band (after the inside test,
        // which only remembers where the inside began).
        if (st.columns && (py < st.bandFirst || py > st.bandLast)) continue;

        if (st.bare) {
            BarePixel(st, p, bareBytes, shadeByte);
            any = any || st.bareAlpha != 0;
            continue;
        }

        // 1. The pixel's lock, held at least until it is finished, skipped or
        // ends the span.
        spanLocks.Take((px + py) & TVX_PixelLockTable::kKeyMask, span.end - q + 1);

        // 5. Depth.
        if (st.depthTest) {
            const std::int32_t* laneDepthByte = nullptr;
#if TVX_WIDE_KERNELS
            if (lane >= 0) laneDepthByte = &prePass.lanes.depthByte[lane];
#endif
            const PixelStep depth = DepthTest<kAllInside>(st, p, seenInside, laneDepthByte);
            if (depth == PixelStep::kEndSpan) break;
            if (depth == PixelStep::kSkip) continue;
        }

        p.bytes[0] = p.bytes[1] = p.bytes[2] = 0;
        p.bytes[3] = opacity;
#if TVX_WIDE_KERNELS
        if (lane >= 0) {
            // 6. to 11. as the pre-pass found them.
            p.alpha = static_cast<unsigned char>(prePass.lanes.alpha[lane]);
            std::memcpy(p.bytes, &prePass.lanes.word[lane], 3);
            if constexpr (MapFilterRGB::kBytesWritten == 4)
                if (st.hasColorMap) opacity = p.bytes[3] = static_cast<unsigned char>(prePass.lanes.word[lane] >> 24);
        } else
#endif
        if (!PixelColour(st, p, opacity, shadeByte)) {  // 6. to 11.
            continue;
        }

        // 12. and 13. Colour before shading, shading.
        UnshadedThenShade(p.bytes, st.unshadedOutput ? st.unshadedOutput + index * st.unshadedBytesPerPixel : nullptr,
                          st.applyShade, shadeByte);
        // 14. Opacity and mask; 15. to 18. the shader and the writes.
        const unsigned char shaderAlpha = MaskedAlpha(st, p, opacity);
        PixelWrites(st, p, shaderAlpha, shadeByte);
        // 19. Any alpha.
        any = any || p.alpha != 0;
    }
    this->opacityByte = opacity;
    this->shadeByte = shadeByte;
    anyAlpha = anyAlpha || any;
}
