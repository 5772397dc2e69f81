// The wide kernels that the AVX2 and AVX-512 paths share, written once over
// a lane set: WideSteps<Lanes8> (TVX_RasterizerTemplateC_AVX2.h) and
// WideSteps<Lanes16> (TVX_RasterizerTemplateC_AVX512.h).
//
// A function's target mark cannot be a template argument, so each path
// compiles its own copy of this text: the path's header defines
// TVX_WIDE_LANES (its lane set) and TVX_WIDE_TARGET (its target mark,
// TVX_TARGET_AVX2 or TVX_TARGET_AVX512) and includes this file, which has no
// include guard and undefines both at its end. Every step is inlined into the
// kernel that calls it, with the lane set's operations: each path's kernel is
// the one it was when both were written out by hand.
//
// Float lanes add, subtract and multiply with the operators (the intrinsics
// are those operators); the rest goes through the lane set. Every lane repeats
// the basic code's arithmetic operation for operation, so the bytes and
// depths are those of TVX_RasterizerTemplateC_Scalar.h.

// Included with neither defined, as the build's check that every header of
// src/ compiles after the X11 headers includes it, the file declares nothing.
#if defined(TVX_WIDE_LANES) != defined(TVX_WIDE_TARGET)
#error "define both TVX_WIDE_LANES and TVX_WIDE_TARGET before including this file"
#endif
#if defined(TVX_WIDE_LANES)

#define TVX_WIDE_INLINE TVX_WIDE_TARGET inline __attribute__((always_inline))

namespace TVX_RasterDetail {

template <>
struct WideSteps<TVX_WIDE_LANES> {
    using L = TVX_WIDE_LANES;
    using Float = L::Float;
    using Int = L::Int;
    using Run = L::Run;
    using Bits = L::Bits;

    // min(max(v, low), high), lane by lane: a non-number gives `low` (Clamp).
    TVX_WIDE_INLINE static Float Clamp(Float v, Float low, Float high) { return L::Min(L::Max(v, low), high); }

    // FromCorner2 lane by lane, at clamped weights c0, c1.
    TVX_WIDE_INLINE static Float FromCorner2(Float c0, Float c1, float p0, float p1, float p2)
    {
        return L::Set(p2) + c0 * L::Set(p0 - p2) + c1 * L::Set(p1 - p2);
    }

    // l0 p[0] + l1 p[1] + l2 p[2] at unclamped weights (texture coordinates).
    TVX_WIDE_INLINE static Float Sum3(Float l0, Float l1, Float l2, const float (&p)[3])
    {
        return l0 * L::Set(p[0]) + l1 * L::Set(p[1]) + l2 * L::Set(p[2]);
    }

    // trunc(255 v) limited to 0..255, a non-number 0 (UnitToByte).
    TVX_WIDE_INLINE static Int UnitToByte(Float v)
    {
        const Float full = L::Set(255.0f);
        return L::Truncate(L::Min(L::Max(v * full, L::Zero()), full));
    }

    // Colour bytes 0 to 2 of a pixel word from their lanes.
    TVX_WIDE_INLINE static Int ColourWord(Int red, Int green, Int blue)
    {
        return L::Or(L::Or(red, L::ShiftLeft(green, 8)), L::ShiftLeft(blue, 16));
    }

    // `count` neighbouring pixels of a plain fill that replaces RGBA pixels
    // with float depth (WidePlainFill), from image index `index` on, with
    // their unlimited weights (their locks held), L::kCount to a step. `any`
    // records a non-zero alpha.
    template <bool kDepth, bool kTexture, class Filter>
    TVX_WIDE_TARGET static void PlainPixels(const WidePlainFill& fill, std::ptrdiff_t index, int count,
                                            const float* weights0, const float* weights1, bool& any)
    {
        const Float zero = L::Zero(), one = L::Set(1.0f);
        const Float low = L::Set(-0.3f), high = L::Set(1.3f), full = L::Set(255.0f);
        for (int k = 0; k < count; k += L::kCount, index += L::kCount) {
            const int lanes = count - k < L::kCount ? count - k : L::kCount;
            const Run inRun = L::InRun(lanes);
            const Float weight0 = L::Load(weights0 + k, inRun), weight1 = L::Load(weights1 + k, inRun);
            const Float l0 = Clamp(weight0, low, high), l1 = Clamp(weight1, low, high);
            const Float l2 = one - l0 - l1;
            const Float c0 = Clamp(l0, zero, one), c1 = Clamp(l1, zero, one);
            Bits passing = L::RunBits(lanes);
            Float z = zero;
            if constexpr (kDepth) {
                z = Clamp(FromCorner2(c0, c1, fill.z0, fill.z1, fill.z2), L::Set(fill.zLow), L::Set(fill.zHigh));
                z = Clamp(z, zero, one);
                // A pixel is skipped when the stored depth is greater.
                passing = L::NotGreater(passing, L::Load(fill.depth + index, inRun), z);
                if (passing == 0) continue;
            }
            Int words;
            if constexpr (kTexture) {
                const Float u = Sum3(l0, l1, l2, fill.u), v = Sum3(l0, l1, l2, fill.v);
                const Float texelX = u * L::Set(static_cast<float>(fill.mapWidth));
                const Float texelY = v * L::Set(static_cast<float>(fill.mapHeight));
                words = L::Sample<Filter>(fill.map, fill.mapWidth, fill.mapHeight, texelX, texelY);
            } else if (fill.colors) {
                Int channel[3];
                for (int c = 0; c < 3; ++c)
                    channel[c] = UnitToByte(FromCorner2(c0, c1, fill.color[0][c], fill.color[1][c], fill.color[2][c]));
                words = ColourWord(channel[0], channel[1], channel[2]);
            } else {
                words = L::SetInt(0x00FFFFFF);
            }
            Int alpha = L::SetInt(255);
            if (fill.colors) {
                const Float a = FromCorner2(c0, c1, fill.color[0][3], fill.color[1][3], fill.color[2][3]);
                alpha = L::Truncate(Clamp(a, zero, one) * full);
            }
            const Int pixels = L::Or(L::And(words, L::SetInt(0x00FFFFFF)), L::ShiftLeft(alpha, 24));
            // Only the passing pixels: the others may be another thread's.
            L::StorePassing(passing, reinterpret_cast<int*>(fill.target + index * 4), pixels,
                            kDepth && fill.depthWrite, fill.depth + index, z);
            // Any passing pixel with a non-zero alpha.
            any = any || L::AnyNonZero(passing, alpha);
        }
    }
};

}  // namespace TVX_RasterDetail

#undef TVX_WIDE_INLINE
#undef TVX_WIDE_LANES
#undef TVX_WIDE_TARGET
#endif
