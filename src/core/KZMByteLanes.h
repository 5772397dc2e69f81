#pragma once
// Byte arithmetic on many pixels at once, in GCC vector types of sixteen
// 16-bit lanes: 32 bytes are taken as their even and their odd bytes in turn,
// so every product of two bytes fits a lane. Shared by the layer mixers and
// the compositor's finish, which must agree on every rounding.
//
// The helpers are always inlined, so each caller compiled for a wider
// instruction set (see KZMCpuDispatch) gets them in its own instructions.

#include <cstdint>
#include <cstring>

// 32-byte vectors passed between functions draw an ABI note; these helpers
// are inlined into their callers, so it does not concern them. (The compiler
// gives the note at the end of the file, so it stays off to the end.)
#pragma GCC diagnostic ignored "-Wpsabi"

#define KZM_LANE_INLINE inline __attribute__((always_inline))

namespace KZMLanes {

using Lanes = uint16_t __attribute__((vector_size(32)));
constexpr int kVectorBytes = 32;

KZM_LANE_INLINE Lanes Load(const uint8_t* p)
{
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
KZM_LANE_INLINE Lanes Max(Lanes a, Lanes b) { return a > b ? a : b; }
KZM_LANE_INLINE Lanes Min(Lanes a, Lanes b) { return a > b ? b : a; }

// n / 255 truncated, for 0 <= n <= 65025: DivideBy255Table without the load
// (checked over the whole range). n + 1 + n / 256 stays below 2^16.
KZM_LANE_INLINE Lanes Quotient255(Lanes n) { return (n + 1 + (n >> 8)) >> 8; }
KZM_LANE_INLINE unsigned Quotient255(unsigned n) { return (n + 1 + (n >> 8)) >> 8; }

// d + D((r - d) a): d moved toward r by a / 255, the quotient truncated
// toward zero; it never passes r, so it needs no wrap.
KZM_LANE_INLINE Lanes Toward(Lanes d, Lanes r, Lanes a)
{
    const Lanes step = Quotient255((Max(d, r) - Min(d, r)) * a);
    return r >= d ? d + step : d - step;
}

// out = f(x, y, z) byte by byte for `bytes` bytes (a multiple of 32), each
// byte widened to a 16-bit lane: the even bytes, then the odd ones.
template <class F>
KZM_LANE_INLINE void ForBytes(uint8_t* out, const uint8_t* x, const uint8_t* y, const uint8_t* z, int bytes, F f)
{
    for (int j = 0; j < bytes; j += kVectorBytes) {
        const Lanes xv = Load(x + j), yv = Load(y + j), zv = Load(z + j);
        const Lanes even = f(xv & 255, yv & 255, zv & 255), odd = f(xv >> 8, yv >> 8, zv >> 8);
        const Lanes both = even | (odd << 8);
        std::memcpy(out + j, &both, sizeof both);
    }
}

// Each byte of `in` three times: a pixel's alpha for its three colour bytes.
template <int kPixels>
KZM_LANE_INLINE void Triple(uint8_t* __restrict out, const uint8_t* __restrict in)
{
    for (int i = 0; i < kPixels; ++i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = in[i];
}

}  // namespace KZMLanes
