// The members that blend byte by byte toward a target of texel and source:
// Darken, Darken Only, Lightness Up-Down, Lighten-Darken Only, Dodge, Burn,
// RGB Up and Down, Overlay and Screen, each against the exact texels its
// worked examples give.
#include "BlendCanvas.h"

namespace {

// Runs tables of worked examples through the byte-wise blend members, a test for each member or
// pair of members. A row names its case, builds a paint from a blend constant, a texel, a brush
// colour or image and an optional alpha, then gives the texel expected back, with a mask byte
// where the mask matters. ExpectMemberTable does the comparing, so the tests hold little but data.
// The expected bytes rest on division by 255 rounded down, written D(...) in the row comments:
// 19840 / 255 = 77.8 counts as 77, and a member that rounds to nearest fails.
class ByteMembers : public BlendMemberTest {};

// Darken takes one amount off the three bytes alike and stops at 0. With an image the amount is
// its mean times alpha over 255: mean 60 at alpha 128 gives 7680 / 255 = 30, so 200 becomes 170.
TEST_F(ByteMembers, Darken)
{
    const int b = TVX_BLEND_DARKEN;
    // The expected 72 is 200 - 128, so a mask byte of 100 must not change how far the colour
    // moves; an alpha adjusted by the mask would give another value.
    UniformPaint masked = WithColour(b, {200, 100, 10}, {255, 255, 255}, 128);
    masked.mask = 100;
    // Copied after the mask is set, so both paints start from mask 100 and differ in the lock
    // alone.
    UniformPaint locked = masked;
    locked.lock = true;
    // The image (1, 1, 2) sums to 4 and so has mean 1, rounded down. At alpha 255 that takes 1
    // off; at 254 it takes 254 / 255 = 0.
    ExpectMemberTable({
        {"alpha 50 takes 50 off every byte", WithColour(b, {200, 100, 10}, {255, 255, 255}, 50), {150, 50, 0}},
        {"alpha 255 turns black", WithColour(b, {200, 100, 10}, {255, 255, 255}), {0, 0, 0}},
        {"the brush colour plays no part", WithColour(b, {200, 100, 10}, {255, 0, 0}, 50), {150, 50, 0}},
        {"black brush colour alike", WithColour(b, {200, 100, 10}, {0, 0, 0}, 50), {150, 50, 0}},
        {"image mean 60", WithImage(b, {200, 100, 10}, {30, 60, 90, 255}), {140, 40, 0}},
        {"image mean 60, alpha 128", WithImage(b, {200, 100, 10}, {30, 60, 90, 255}, 128), {170, 70, 0}},
        {"image alpha plays no part", WithImage(b, {200, 100, 10}, {30, 60, 90, 0}, 128), {170, 70, 0}},
        {"black image changes nothing", WithImage(b, {200, 100, 10}, {0, 0, 0, 255}), {200, 100, 10}},
        {"white image as no image", WithImage(b, {200, 100, 10}, {255, 255, 255, 255}, 50), {150, 50, 0}},
        {"image mean 1 at alpha 255", WithImage(b, {200, 100, 10}, {1, 1, 2, 255}), {199, 99, 9}},
        {"image mean 1 at alpha 254", WithImage(b, {200, 100, 10}, {1, 1, 2, 255}, 254), {200, 100, 10}},
        {"alpha 0 leaves the texel", WithColour(b, {200, 100, 10}, {255, 255, 255}, 0), {200, 100, 10}},
        // The mask rises by the plain alpha: 100 + D(155 x 128) = 177.
        {"mask rises", masked, {72, 0, 0}, 177},
        {"Lock Alpha Mask keeps the mask", locked, {72, 0, 0}, 100},
    });
}

// Darken Only moves a byte toward the source byte when the source is darker and leaves it
// otherwise, channel by channel. At alpha 128 the step from 200 toward 128 is 72 x 128 / 255 = 36,
// giving 164.
TEST_F(ByteMembers, DarkenOnly)
{
    const int b = TVX_BLEND_DARKEN_ONLY;
    // Because the step rounds down, small differences vanish at low alpha: at alpha 1 a difference
    // of 255 gives a step of 1, while 254 gives 0.
    ExpectMemberTable({
        {"toward a darker image byte", WithImage(b, {200, 100, 50}, {128, 128, 128, 255}), {128, 100, 50}},
        {"alpha 128", WithImage(b, {200, 100, 50}, {128, 128, 128, 255}, 128), {164, 100, 50}},
        {"white source changes nothing", WithColour(b, {200, 100, 255}, {255, 255, 255}), {200, 100, 255}},
        {"a difference of 1 moves at alpha 255", WithImage(b, {100, 100, 100}, {99, 99, 99, 255}), {99, 99, 99}},
        {"but not at 254", WithImage(b, {100, 100, 100}, {99, 99, 99, 255}, 254), {100, 100, 100}},
        {"alpha 1 moves only a difference of 255", WithImage(b, {255, 254, 0}, {0, 0, 0, 255}, 1), {254, 254, 0}},
        {"image alpha plays no part", WithImage(b, {200, 100, 50}, {128, 128, 128, 0}), {128, 100, 50}},
        {"alpha 0", WithImage(b, {200, 100, 50}, {0, 0, 0, 255}, 0), {200, 100, 50}},
    });
}

// The counterpart of Darken: one amount is added to the three bytes and the sum stops at 255. Mean
// 60 at alpha 128 adds 30, so 10 becomes 40.
TEST_F(ByteMembers, Lighten)
{
    const int b = TVX_BLEND_LIGHTEN;
    ExpectMemberTable({
        {"alpha 50 adds 50", WithColour(b, {200, 100, 10}, {255, 255, 255}, 50), {250, 150, 60}},
        {"alpha 255 turns white", WithColour(b, {200, 100, 10}, {255, 255, 255}), {255, 255, 255}},
        {"the brush colour plays no part", WithColour(b, {200, 100, 10}, {0, 0, 255}, 50), {250, 150, 60}},
        {"image mean 60, alpha 128", WithImage(b, {200, 100, 10}, {30, 60, 90, 255}, 128), {230, 130, 40}},
        {"black image changes nothing", WithImage(b, {200, 100, 10}, {0, 0, 0, 255}), {200, 100, 10}},
        {"image mean 1 at alpha 255", WithImage(b, {200, 100, 10}, {1, 1, 2, 255}), {201, 101, 11}},
        {"image mean 1 at alpha 254", WithImage(b, {200, 100, 10}, {1, 1, 2, 255}, 254), {200, 100, 10}},
        {"alpha 0", WithColour(b, {200, 100, 10}, {255, 255, 255}, 0), {200, 100, 10}},
    });
}

// The counterpart of Darken Only, moving a byte up toward a lighter source byte only. From 50
// toward 128 at alpha 128 the step is 78 x 128 / 255 = 39, giving 89.
TEST_F(ByteMembers, LightenOnly)
{
    const int b = TVX_BLEND_LIGHTEN_ONLY;
    ExpectMemberTable({
        {"toward a lighter image byte", WithImage(b, {200, 100, 50}, {128, 128, 128, 255}), {200, 128, 128}},
        {"alpha 128", WithImage(b, {200, 100, 50}, {128, 128, 128, 255}, 128), {200, 114, 89}},
        {"white source, alpha 128", WithColour(b, {200, 100, 50}, {255, 255, 255}, 128), {227, 177, 152}},
        {"white source, alpha 255", WithColour(b, {200, 100, 50}, {255, 255, 255}), {255, 255, 255}},
        {"a darker source leaves the byte", WithImage(b, {200, 100, 50}, {10, 100, 49, 255}), {200, 100, 50}},
        {"alpha 1 moves only a difference of 255", WithImage(b, {0, 1, 200}, {255, 255, 255, 255}, 1), {1, 1, 200}},
        {"alpha 0", WithColour(b, {200, 100, 50}, {255, 255, 255}, 0), {200, 100, 50}},
    });
}

// The two modes mirror each other in these rows: burn of a base and source equals 255 less dodge
// of 255 - base and 255 - source. Dodge takes base 7 under white to 223, and burn takes base 248
// under black to 255 - 223 = 32. A change to one member therefore needs its mirror in the other.
TEST_F(ByteMembers, DodgeAndBurn)
{
    const int d = TVX_BLEND_DODGE, u = TVX_BLEND_BURN;
    // Under a white source the dodge results for bases below 8 fit 32 x base - 1, so 5 gives 159,
    // and base 8 just reaches 255. Partial alpha then moves the texel toward the full result: from
    // 100 toward 199 at alpha 128 the step is 99 x 128 / 255 = 49, giving 149.
    ExpectMemberTable({
        {"dodge: base 0 stays for any source", WithImage(d, {0, 0, 0}, {255, 128, 0, 255}), {0, 0, 0}},
        {"dodge: white source, bases 8 and up", WithImage(d, {8, 100, 254}, {255, 255, 255, 255}), {255, 255, 255}},
        {"dodge: white source, bases 1 to 3", WithImage(d, {1, 2, 3}, {255, 255, 255, 255}), {31, 63, 95}},
        {"dodge: white source, bases 4, 5, 7", WithImage(d, {4, 5, 7}, {255, 255, 255, 255}), {127, 159, 223}},
        {"dodge: black source, bases 255, 128, 8", WithImage(d, {255, 128, 8}, {0, 0, 0, 255}), {254, 127, 7}},
        {"dodge: black source, bases 3, 4, 7", WithImage(d, {3, 4, 7}, {0, 0, 0, 255}), {0, 1, 5}},
        {"dodge: source 128, and black", WithImage(d, {64, 127, 6}, {128, 128, 0, 255}), {127, 253, 3}},
        {"dodge: alpha 128 toward 199", WithImage(d, {100, 100, 100}, {128, 128, 128, 255}, 128), {149, 149, 149}},
        {"dodge: image alpha plays no part", WithImage(d, {64, 127, 6}, {128, 128, 0, 0}), {127, 253, 3}},
        {"burn: base 255 stays for any source", WithImage(u, {255, 255, 255}, {0, 128, 255, 255}), {255, 255, 255}},
        {"burn: black source, bases up to 247", WithImage(u, {0, 128, 247}, {0, 0, 0, 255}), {0, 0, 0}},
        {"burn: black source, bases 248, 251, 254", WithImage(u, {248, 251, 254}, {0, 0, 0, 255}), {32, 128, 224}},
        {"burn: white source", WithImage(u, {0, 100, 248}, {255, 255, 255, 255}), {1, 101, 250}},
        {"burn: source 128", WithImage(u, {128, 200, 200}, {128, 128, 255, 255}), {4, 147, 201}},
        {"burn: alpha 128 toward 4", WithImage(u, {128, 128, 128}, {128, 128, 128, 255}, 128), {66, 66, 66}},
        {"alpha 0", WithImage(u, {128, 128, 128}, {0, 0, 0, 255}, 0), {128, 128, 128}},
    });
}

// The sum or difference is clamped first and alpha applied afterwards. For 200 + 100 at alpha 128
// the target is 255, so the step is 55 x 128 / 255 = 27 and the result 227; scaling the 100 first
// would give 250.
TEST_F(ByteMembers, RgbUpAndDown)
{
    const int up = TVX_BLEND_RGB_UP, down = TVX_BLEND_RGB_DOWN;
    ExpectMemberTable({
        {"up: white source", WithColour(up, {0, 100, 200}, {255, 255, 255}), {255, 255, 255}},
        {"up: 100 + 100, 200 + 100, 255 + 7", WithColour(up, {100, 200, 255}, {100, 100, 7}), {200, 255, 255}},
        {"up: alpha 128", WithColour(up, {100, 200, 0}, {100, 100, 0}, 128), {150, 227, 0}},
        {"up: channels apart", WithColour(up, {10, 10, 10}, {255, 0, 0}), {255, 10, 10}},
        {"up: black source", WithColour(up, {10, 20, 30}, {0, 0, 0}), {10, 20, 30}},
        {"up: image alpha plays no part", WithImage(up, {100, 200, 255}, {100, 100, 7, 0}), {200, 255, 255}},
        {"down: white source", WithColour(down, {0, 100, 200}, {255, 255, 255}), {0, 0, 0}},
        {"down: 100 - 30, 20 - 30, 0 - 30", WithColour(down, {100, 20, 0}, {30, 30, 30}), {70, 0, 0}},
        {"down: alpha 128", WithColour(down, {100, 20, 0}, {30, 30, 30}, 128), {85, 10, 0}},
        {"down: black source", WithColour(down, {10, 20, 30}, {0, 0, 0}), {10, 20, 30}},
        {"alpha 0", WithColour(down, {10, 20, 30}, {255, 255, 255}, 0), {10, 20, 30}},
    });
}

// The expected bytes fit a mix of product and screen, weighted by the texel. For 100 under white
// the product is 100 and the screen 255, so (155 x 100 + 100 x 255) / 255 = 160.
TEST_F(ByteMembers, Overlay)
{
    const int b = TVX_BLEND_OVERLAY;
    // Mid-grey is nearly neutral, but the rounding of each part shows. For 83 the product is 41
    // and the screen 170, and (172 x 41 + 83 x 170) / 255 falls just short of 83, giving 82.
    ExpectMemberTable({
        {"0 and 255 keep their value", WithColour(b, {0, 128, 255}, {255, 255, 255}), {0, 191, 255}},
        {"white", WithColour(b, {200, 100, 50}, {255, 255, 255}), {243, 160, 90}},
        {"black", WithColour(b, {200, 100, 50}, {0, 0, 0}), {156, 39, 9}},
        {"mid-grey", WithColour(b, {200, 100, 50}, {128, 128, 128}), {200, 100, 50}},
        {"grey under white", WithColour(b, {128, 128, 128}, {255, 255, 255}), {191, 191, 191}},
        {"grey under black", WithColour(b, {128, 128, 128}, {0, 0, 0}), {64, 64, 64}},
        {"channels apart", WithColour(b, {128, 128, 128}, {255, 0, 128}), {191, 64, 128}},
        {"alpha 128", WithColour(b, {200, 100, 50}, {255, 255, 255}, 128), {221, 130, 70}},
        {"mid-grey lowers odd values up to 83", WithColour(b, {1, 83, 85}, {128, 128, 128}), {0, 82, 85}},
        {"image alpha plays no part", WithImage(b, {200, 100, 50}, {255, 255, 255, 0}), {243, 160, 90}},
        {"alpha 0", WithColour(b, {200, 100, 50}, {255, 255, 255}, 0), {200, 100, 50}},
    });
}

// Screen raises a byte toward 255 less the product of the two complements, so it never darkens
// here. White at alpha 128 lifts 100 by 155 x 128 / 255 = 77, to 177.
TEST_F(ByteMembers, Screen)
{
    const int b = TVX_BLEND_SCREEN;
    // Black is the neutral source for Screen, so this paint separates the two outputs: the colour
    // must stay while the mask still rises from 100 to 177.
    UniformPaint black = WithColour(b, {10, 100, 200}, {0, 0, 0}, 128);
    black.mask = 100;
    ExpectMemberTable({
        {"black source: colour stays, mask rises", black, {10, 100, 200}, 177},
        {"white source at alpha 128", WithColour(b, {100, 0, 255}, {255, 255, 255}, 128), {177, 128, 255}},
        {"black texel takes the source", WithColour(b, {0, 0, 0}, {200, 100, 50}), {200, 100, 50}},
        {"white texel stays", WithColour(b, {255, 255, 255}, {0, 100, 200}), {255, 255, 255}},
        {"full alpha: 255 - D(155 x 155)", WithColour(b, {100, 100, 100}, {100, 100, 100}), {161, 161, 161}},
        {"image alpha plays no part", WithImage(b, {100, 100, 100}, {100, 100, 100, 0}), {161, 161, 161}},
        {"alpha 0", WithColour(b, {100, 100, 100}, {255, 255, 255}, 0), {100, 100, 100}},
    });
}

}  // namespace
