// The members whose alpha mask follows their source, through the frame's
// coverage target per texel: Blur (toward the blurred picture's alpha, with
// its square-root ramp), Smudge (toward the smudge image's alpha, the mask
// adjustment applied twice) and Multiply (toward the source's grey, the
// colour never written).
#include <cmath>

#include "BlendCanvas.h"

namespace {

class MaskMembers : public BlendMemberTest {};

UniformPaint Masked(UniformPaint p, int mask, bool lock = false)
{
    p.mask = mask;
    p.lock = lock;
    return p;
}

// The ramp's entries, against the formula with its own precisions and
// against the telling values.
TEST_F(MaskMembers, BlurRampIsTheSquareRootOfTheAlpha)
{
    const unsigned char* table = TVX_BlurAlphaScalingMap();
    for (int i = 0; i < 256; ++i) {
        const float share = static_cast<float>(i) / 255.0f;
        ASSERT_EQ(table[i], static_cast<int>(std::sqrt(static_cast<double>(share)) * 255.0)) << i;
        ASSERT_EQ(table[i], static_cast<int>(std::floor(std::sqrt(255.0 * i)))) << i;
        if (i != 0 && i < 253) {
            ASSERT_GT(table[i], i) << i;
        }
    }
    const int telling[][2] = {{0, 0},    {1, 15},   {2, 22},   {3, 27},   {4, 31},   {8, 45},   {16, 63},
                              {32, 90},  {64, 127}, {100, 159}, {128, 180}, {192, 221}, {250, 252}, {253, 253},
                              {254, 254}, {255, 255}};
    for (const auto& t : telling) EXPECT_EQ(table[t[0]], t[1]) << t[0];
}

TEST_F(MaskMembers, Blur)
{
    const int b = TVX_BLEND_BLUR;
    auto blur = [&](int sourceAlpha, int alpha) { return WithImage(b, {0, 0, 0}, {200, 200, 200, sourceAlpha}, alpha); };
    ExpectMemberTable({
        {"alpha 0 keeps the backup", blur(255, 0), {0, 0, 0}},
        {"no surface keeps the backup", blur(0, 255), {0, 0, 0}},
        {"full alpha takes the picture", blur(255, 255), {200, 200, 200}},
        {"alpha 64 ramps to 127", blur(255, 64), {99, 99, 99}},
        {"alpha 1 ramps to 15", blur(255, 1), {11, 11, 11}},
        {"picture alpha 128: 180", blur(128, 255), {141, 141, 141}},
        {"mask 255, no surface: nothing moves", Masked(blur(0, 255), 255), {0, 0, 0}, 255},
        {"mask 0: the picture outright, the mask to 64", Masked(blur(255, 64), 0), {200, 200, 200}, 64},
        // Alpha 100 after the picture's; the mask falls toward it: 200 + D(-100 x 100).
        {"mask 200 toward the picture's 100", Masked(blur(100, 255), 200), {131, 131, 131}, 161},
        {"Lock Alpha Mask: the colour alike, the mask kept", Masked(blur(100, 255), 200, true), {131, 131, 131}, 200},
    });
}

TEST_F(MaskMembers, Smudge)
{
    const int b = TVX_BLEND_SMUDGE;
    auto smudge = [&](int sourceAlpha, int alpha) {
        return WithImage(b, {10, 20, 30}, {200, 100, 50, sourceAlpha}, alpha);
    };
    ExpectMemberTable({
        {"image alpha 0 keeps an opaque texel", Masked(smudge(0, 255), 255), {10, 20, 30}, 255},
        {"alpha 0 keeps an opaque texel", Masked(smudge(255, 0), 255), {10, 20, 30}, 255},
        // Mask 0 adjusts every alpha to 255: the image comes through even at alpha 0,
        // and the mask becomes D(image alpha x alpha).
        {"mask 0 takes the image at alpha 0", Masked(smudge(255, 0), 0), {200, 100, 50}, 0},
        {"mask 0 at alpha 128", Masked(smudge(200, 128), 0), {200, 100, 50}, 78},
        {"no mask, full alpha: the image", smudge(255, 255), {200, 100, 50}},
        {"no mask: a plain lerp by alpha 128", smudge(255, 128), {105, 60, 40}},
        {"image alpha halves the alpha", smudge(128, 255), {105, 60, 40}},
        // c = 95, then w = 126: 10 + D(190 x 126), and the mask 128 + D(127 x 64).
        {"mask 128, alpha 64: weight 126", Masked(smudge(255, 64), 128), {103, 59, 39}, 159},
        // Alpha 100 after the image's: the colour by 100, the mask 255 + D(-155 x 100).
        {"the mask follows the image's alpha down", Masked(smudge(100, 255), 255), {84, 51, 37}, 195},
        {"Lock Alpha Mask keeps the mask", Masked(smudge(255, 64), 128, true), {103, 59, 39}, 128},
    });
}

// Multiply moves the mask toward the source's grey while "Lock Alpha Mask" is
// off and leaves every mask byte while it is on; the colour never changes.
TEST_F(MaskMembers, MultiplyMovesTheMaskOnlyWhileUnlocked)
{
    const int b = TVX_BLEND_MULTIPLY;
    ExpectMemberTable({
        {"white source: 255", Masked(WithColour(b, {10, 20, 30}, {255, 255, 255}), 0), {10, 20, 30}, 255},
        {"black source: 0", Masked(WithColour(b, {10, 20, 30}, {0, 0, 0}), 200), {10, 20, 30}, 0},
        {"(200, 100, 50): 116", Masked(WithColour(b, {10, 20, 30}, {200, 100, 50}), 100), {10, 20, 30}, 116},
        {"alpha 128 from 200", Masked(WithColour(b, {10, 20, 30}, {200, 100, 50}, 128), 200), {10, 20, 30}, 158},
        {"alpha 0: the backup", Masked(WithColour(b, {10, 20, 30}, {0, 0, 0}, 0), 90), {10, 20, 30}, 90},
        {"image grey, its alpha no part", Masked(WithImage(b, {10, 20, 30}, {200, 100, 50, 0}), 100), {10, 20, 30}, 116},
        {"locked: white", Masked(WithColour(b, {10, 20, 30}, {255, 255, 255}), 0, true), {10, 20, 30}, 0},
        {"locked: black", Masked(WithColour(b, {10, 20, 30}, {0, 0, 0}), 200, true), {10, 20, 30}, 200},
        {"locked: (200, 100, 50)", Masked(WithColour(b, {10, 20, 30}, {200, 100, 50}), 100, true), {10, 20, 30}, 100},
        {"no mask: nothing changes", WithColour(b, {10, 20, 30}, {0, 0, 0}), {10, 20, 30}, 255},
    });
    // The strength reaches it only through the vertex alpha, and it reports a non-zero alpha.
    UniformPaint weak = Masked(WithColour(b, {10, 20, 30}, {200, 100, 50}), 100);
    weak.strength = 0.1f;
    EXPECT_EQ(PaintUniform(weak).mask, 116);
    EXPECT_TRUE(PaintUniform(WithColour(b, {10, 20, 30}, {0, 0, 0})).painted);
}

}  // namespace
