#include "mesh/TKZMLayerComposite.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/KZMByteLanes.h"
#include "core/KZMCpuDispatch.h"

// A namespace of its own, which takes the lane steps by name: this file is
// compiled in a batch with its neighbours, and a using-directive would carry
// every lane step into the files after it.
namespace layer_composite {

using KZMLanes::ForBytes;
using KZMLanes::Lanes;
using KZMLanes::Toward;
using KZMLanes::Triple;

// Pixels finished together, as the mixers run them: a whole number of
// vectors whose scratch stays in the first-level cache.
constexpr int kRun = 64;
constexpr int kRunBytes = 3 * kRun;

#define TVX_MIX_INLINE KZM_LANE_INLINE
#define TVX_LAMBDA_INLINE __attribute__((always_inline))

using Ints = int32_t __attribute__((vector_size(32)));
using Floats = float __attribute__((vector_size(32)));
constexpr int kIntLanes = 8;

// c x 255 / a limited to 255, 0 where a is 0. The quotient (below 255 where
// it counts, c < a) is taken in single precision: a remainder lies at least
// 1/a >= 1/255 from the next whole number, so truncating gives the integer
// quotient.
TVX_MIX_INLINE void Unpremultiply(uint8_t* __restrict rgb, const uint8_t* __restrict a3)
{
    alignas(32) int32_t c[kRunBytes], a[kRunBytes];
    for (int j = 0; j < kRunBytes; ++j) c[j] = rgb[j], a[j] = a3[j];
    for (int j = 0; j < kRunBytes; j += kIntLanes) {
        Ints cv, av;
        std::memcpy(&cv, c + j, sizeof cv);
        std::memcpy(&av, a + j, sizeof av);
        const Floats quotient = __builtin_convertvector(cv * 255, Floats) /
                                __builtin_convertvector(av == 0 ? Ints{} + 1 : av, Floats);
        const Ints plain = av == 0 ? Ints{} : cv >= av ? Ints{} + 255 : __builtin_convertvector(quotient, Ints);
        std::memcpy(c + j, &plain, sizeof plain);
    }
    for (int j = 0; j < kRunBytes; ++j) rgb[j] = static_cast<uint8_t>(c[j]);
}

TVX_MIX_INLINE void PostMixRun(uint8_t* rgb, const uint8_t* alpha, const uint8_t* background)
{
    alignas(32) uint8_t a3[kRunBytes];
    Triple<kRun>(a3, alpha);
    Unpremultiply(rgb, a3);
    if (background)
        ForBytes(rgb, background, rgb, a3, kRunBytes,
                 [](Lanes b, Lanes c, Lanes a) TVX_LAMBDA_INLINE { return Toward(b, c, a); });
}

// PostMixRun built for the basic and the AVX2 paths (the AVX-512 path runs
// the AVX2 build: wider registers finished no faster).
void PostMixRunBasic(uint8_t* rgb, const uint8_t* alpha, const uint8_t* background)
{
    PostMixRun(rgb, alpha, background);
}
TVX_TARGET_AVX2 void PostMixRunAvx2(uint8_t* rgb, const uint8_t* alpha, const uint8_t* background)
{
    PostMixRun(rgb, alpha, background);
}

}  // namespace layer_composite

#undef TVX_MIX_INLINE
#undef TVX_LAMBDA_INLINE

void MixMapLayers_FillInBlack(unsigned char* resultRGB, unsigned char* resultAlpha, int x0, int y0, int x1, int y1,
                              int width, int, const unsigned char*, const unsigned char*)
{
    if (x1 <= x0) return;
    const size_t count = static_cast<size_t>(x1 - x0);
    for (int y = y0; y < y1; ++y) {
        const size_t i = static_cast<size_t>(y) * width + x0;
        std::memset(resultRGB + 3 * i, 0, 3 * count);
        std::memset(resultAlpha + i, 0, count);
    }
}

void MixMapLayers_PostMixRow(unsigned char* rgb, const unsigned char* alpha, const unsigned char* background,
                             int count)
{
    using layer_composite::kRun, layer_composite::kRunBytes;
    const auto postMixRun = KZMCpu_Pick(layer_composite::PostMixRunBasic, layer_composite::PostMixRunAvx2,
                                        layer_composite::PostMixRunAvx2);
    for (int first = 0; first < count; first += kRun) {
        const size_t n = static_cast<size_t>(std::min(kRun, count - first));
        unsigned char* c = rgb + 3 * first;
        const unsigned char* a = alpha + first;
        const unsigned char* b = background ? background + 3 * first : nullptr;
        if (n == kRun) {
            postMixRun(c, a, b);
            continue;
        }
        alignas(32) uint8_t cCopy[kRunBytes] = {}, aCopy[kRun] = {}, bCopy[kRunBytes] = {};
        std::memcpy(cCopy, c, 3 * n), std::memcpy(aCopy, a, n);
        if (b) std::memcpy(bCopy, b, 3 * n);
        postMixRun(cCopy, aCopy, b ? bCopy : nullptr);
        std::memcpy(c, cCopy, 3 * n);
    }
}

void MixMapLayers_FillInGrid(unsigned char* resultRGB, unsigned char* resultAlpha, int x0, int y0, int x1, int y1,
                             int width, int, const unsigned char* colorA, const unsigned char* colorB)
{
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            const unsigned char* color = ((y ^ x) & 4) ? colorA : colorB;
            std::memcpy(resultRGB + 3 * i, color, 3);
            resultAlpha[i] = 0;
        }
    }
}
