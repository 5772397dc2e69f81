// The members that work on the byte HLS triple of each texel (hue modes,
// Colorize, the saturation modes, Lightness To Target, Highlight, Shade, the
// contrast and natural contrast modes) and Tone Drift, each against the
// exact texels of its worked examples.
#include "BlendCanvas.h"
#include "scene/TVX_HLS.h"

namespace {

// Checks the hue, saturation, lightness and contrast members, and Tone Drift, against tables of
// exact texels. Most expected texels are literal bytes; others are computed by ThroughHLS, which
// converts a colour to HLS bytes, edits them and converts back. That round trip is itself lossy,
// (200, 100, 50) returning as (200, 99, 50), so a row where nothing seems to change can still
// expect a byte one lower. Members that read stroke settings, such as the saturation cutoff or the
// primary and secondary colours, get them through a TVX_BlendContext passed beside the table.
class HLSMembers : public BlendMemberTest {};

// The colour back from HLS after `change` edits the HLS triple of `rgb`.
template <class Change>
Rgb ThroughHLS(Rgb rgb, Change change)
{
    // Rgb holds ints, since Tone Drift below compares components as low as -254, while the
    // converters work on bytes. A component outside 0 to 255 would wrap in these casts.
    const unsigned char in[3] = {static_cast<unsigned char>(rgb[0]), static_cast<unsigned char>(rgb[1]),
                                 static_cast<unsigned char>(rgb[2])};
    unsigned char hls[3], out[3];
    // The converters take the output first and the input second. The triple is ordered hue,
    // lightness, saturation, so the edits in this file use index 0 for hue and index 2 for
    // saturation.
    RGBToHLS(hls, in);
    change(hls);
    HlsToRgb3(out, hls);
    return {out[0], out[1], out[2]};
}
Rgb HueTurned(Rgb rgb, int shift)
{
    // The cast back to a byte makes the hue wrap round modulo 256, so a negative shift works too:
    // hue 0 turned by -28 becomes 228.
    return ThroughHLS(rgb, [&](unsigned char* hls) { hls[0] = static_cast<unsigned char>(hls[0] + shift); });
}

// Hue Up and Down turn the hue by a third of a byte, at most 85, and Hue To Target takes over the
// source's hue while the texel keeps its lightness and saturation. A grey target has hue 0, which
// is why blue turns red there.
TEST_F(HLSMembers, HueUpDownAndToTarget)
{
    const int up = TVX_BLEND_HUE_UP, down = TVX_BLEND_HUE_DOWN, to = TVX_BLEND_HUE_TO_TARGET;
    // An image (200, 100, 50) has mean 116 and turns by 116 / 3 = 38; a red source has mean 85 and
    // turns by 28. Down 85 from red does not land on pure blue: hue 0 - 85 wraps to 171, one step
    // past blue's 170, hence the 6 in the red byte.
    std::vector<MemberCase> cases = {
        {"up 85 turns red green", Paint(up, {255, 0, 0}), {0, 254, 0}},
        {"up at alpha 128", Paint(up, {255, 0, 0}, 128), {127, 127, 0}},
        {"up: shift 0 still goes through HLS", AtStrength(Paint(up, {255, 0, 0}), 2), {254, 0, 0}},
        {"up: shift 0, (200, 100, 50)", AtStrength(Paint(up, {200, 100, 50}), 2), {200, 99, 50}},
        {"up: the brush colour plays no part", WithColour(up, {255, 0, 0}, {255, 0, 0}), {0, 254, 0}},
        {"up: a black image turns nothing", WithImage(up, {255, 0, 0}, {0, 0, 0, 255}), {254, 0, 0}},
        {"up: an image (200, 100, 50) turns by 38", WithImage(up, {255, 0, 0}, {200, 100, 50, 0}),
         HueTurned({255, 0, 0}, 38)},
        {"down 85 from red", Paint(down, {255, 0, 0}), {6, 0, 254}},
        {"down by a red source's 28", WithColour(down, {255, 0, 0}, {255, 0, 0}), HueTurned({255, 0, 0}, -28)},
        {"to target blue", WithColour(to, {200, 100, 50}, {0, 0, 255}), {50, 50, 200}},
        {"to a grey target: hue 0", WithColour(to, {200, 100, 50}, {128, 128, 128}), {200, 50, 50}},
        {"blue to a grey target", WithColour(to, {0, 0, 255}, {128, 128, 128}), {254, 0, 0}},
        {"to target: image alpha plays no part", WithImage(to, {200, 100, 50}, {0, 0, 255, 0}), {50, 50, 200}},
        {"alpha 0", Paint(up, {200, 100, 50}, 0), {200, 100, 50}},
    };
    // The hue shift of the strength byte without a brush image.
    const struct {
        // The shift is k / 3 rounded down: 191 gives 63 and 25 gives 8. At k = 2 the shift is 0,
        // yet the texel still makes the round trip, so red is expected as (254, 0, 0).
        int k, shift;
    } shifts[] = {{255, 85}, {191, 63}, {127, 42}, {63, 21}, {25, 8}, {2, 0}};
    // These rows compute their expected texel with the same converters, so they pin the size of
    // the shift, while the literal rows above pin the exact bytes.
    for (const auto& s : shifts) cases.push_back({"shift of the strength byte", AtStrength(Paint(up, {255, 0, 0}), s.k), HueTurned({255, 0, 0}, s.shift)});
    // Greys, black and white come out as they were in all three.
    for (int blend : {up, down, to})
        for (Rgb grey : {Rgb{128, 128, 128}, Rgb{0, 0, 0}, Rgb{255, 255, 255}})
            cases.push_back({"grey stays", WithColour(blend, grey, {0, 0, 255}), grey});
    ExpectMemberTable(cases);
}

// Colorize keeps the texel's lightness and takes hue and saturation from the source. (200, 100,
// 50) has lightness (200 + 50) / 2 = 125, so blue gives (0, 0, 250), and a source without
// saturation, white or black, gives the grey 125.
TEST_F(HLSMembers, Colorize)
{
    const int b = TVX_BLEND_COLORIZE;
    ExpectMemberTable({
        {"blue source", WithColour(b, {200, 100, 50}, {0, 0, 255}), {0, 0, 250}},
        {"white source: the texel's grey", WithColour(b, {200, 100, 50}, {255, 255, 255}), {125, 125, 125}},
        {"black source: the texel's grey", WithColour(b, {200, 100, 50}, {0, 0, 0}), {125, 125, 125}},
        {"grey texel under red", WithColour(b, {128, 128, 128}, {255, 0, 0}), {255, 1, 1}},
        {"grey texel under (0, 128, 255)", WithColour(b, {100, 100, 100}, {0, 128, 255}), {0, 104, 200}},
        {"black stays", WithColour(b, {0, 0, 0}, {255, 0, 0}), {0, 0, 0}},
        {"white stays", WithColour(b, {255, 255, 255}, {255, 0, 0}), {255, 255, 255}},
        {"red under red", WithColour(b, {255, 0, 0}, {255, 0, 0}), {254, 0, 0}},
        {"alpha 128", WithColour(b, {200, 100, 50}, {0, 0, 255}, 128), {100, 50, 150}},
        {"image alpha plays no part", WithImage(b, {200, 100, 50}, {0, 0, 255, 0}), {0, 0, 250}},
        {"alpha 0", WithColour(b, {200, 100, 50}, {0, 0, 255}, 0), {200, 100, 50}},
    });
}

// Saturation Down subtracts the source's mean from the saturation byte and stops at 0. (200, 100,
// 50) has saturation 153, so an image of mean 128 leaves 25 and one of mean 85 leaves 68.
// Saturation To Target moves toward the source's saturation instead, more slowly for texels that
// are nearly grey.
TEST_F(HLSMembers, SaturationDownAndToTarget)
{
    const int down = TVX_BLEND_SATURATION_DOWN, to = TVX_BLEND_SATURATION_TO_TARGET;
    // A cutoff of 0 turns off the slow rate for nearly grey texels, so the same texel can be
    // checked with and without it.
    TVX_BlendContext noCutoff;
    noCutoff.saturationCutoff = 0.0f;
    // (130, 126, 124) has saturation 6 and moves at rate 51 out of 255. Toward grey that is 6 - 6
    // x 51 / 255 = 5, the product divided before the subtraction, so the texel barely changes.
    ExpectMemberTable({
        {"down: grey stays", WithColour(down, {128, 128, 128}, {255, 255, 255}), {128, 128, 128}},
        {"down: black image keeps S", WithImage(down, {255, 0, 0}, {0, 0, 0, 255}), {254, 0, 0}},
        {"down: black image, (200, 100, 50)", WithImage(down, {200, 100, 50}, {0, 0, 0, 255}), {200, 99, 50}},
        {"down: white source, the grey", WithColour(down, {200, 100, 50}, {255, 255, 255}), {125, 125, 125}},
        {"down: image mean 128", WithImage(down, {200, 100, 50}, {128, 128, 128, 255}), {137, 121, 113}},
        {"down: image mean 85", WithImage(down, {200, 100, 50}, {255, 0, 0, 0}), {158, 114, 92}},
        {"to red", WithColour(to, {200, 100, 50}, {255, 0, 0}), {250, 82, 0}},
        {"to red from saturation 6, rate 51", WithColour(to, {130, 126, 124}, {255, 0, 0}), {154, 118, 100}},
        {"to grey", WithColour(to, {200, 100, 50}, {128, 128, 128}), {125, 125, 125}},
        {"to grey from saturation 6", WithColour(to, {130, 126, 124}, {128, 128, 128}),
         ThroughHLS({130, 126, 124}, [](unsigned char* h) { h[2] = 6 - 6 * 51 / 255; })},
        {"alpha 0", WithColour(to, {200, 100, 50}, {255, 0, 0}, 0), {200, 100, 50}},
    });
    // The cutoff is the stroke's: without one, saturation 6 takes the red's outright.
    ExpectMemberTable({{"to red without a cutoff", WithColour(to, {130, 126, 124}, {255, 0, 0}),
                        ThroughHLS({130, 126, 124}, [](unsigned char* h) { h[2] = 255; })}},
                      noCutoff);
}

// Saturation Up pushes the saturation toward 255, again at a reduced rate near grey. A true grey
// has no hue of its own, and the default cutoff keeps it from being tinted.
TEST_F(HLSMembers, SaturationUp)
{
    const int b = TVX_BLEND_SATURATION_UP;
    // A grey keeps its colour here, so the paint shows that the mask is raised even where the
    // member changes nothing visible.
    UniformPaint masked = WithColour(b, {128, 128, 128}, {255, 255, 255}, 128);
    masked.mask = 100;
    // Saturation 6 at rate 51 gains 255 x 51 / 255 = 51 and ends at 57, whereas saturation 153
    // goes to 255 in one step.
    ExpectMemberTable({
        {"grey stays", WithColour(b, {128, 128, 128}, {255, 255, 255}), {128, 128, 128}},
        {"black and white stay", WithColour(b, {0, 0, 0}, {255, 255, 255}), {0, 0, 0}},
        {"white stays", WithColour(b, {255, 255, 255}, {255, 255, 255}), {255, 255, 255}},
        {"saturation 153 goes to 255", WithColour(b, {200, 100, 50}, {255, 255, 255}), {250, 82, 0}},
        {"saturation 6 gains its rate 51", WithColour(b, {130, 126, 124}, {255, 255, 255}),
         ThroughHLS({130, 126, 124}, [](unsigned char* h) { h[2] = 57; })},
        {"black image: the round trip", WithImage(b, {200, 100, 50}, {0, 0, 0, 255}), {200, 99, 50}},
        {"alpha 0", WithColour(b, {200, 100, 50}, {255, 255, 255}, 0), {200, 100, 50}},
        {"the mask rises by the plain alpha", masked, {128, 128, 128}, 177},
    });
    // The grey in the next table takes saturation 255 at hue 0, which is red, so a cutoff of 0
    // tints neutral areas.
    TVX_BlendContext noCutoff;
    noCutoff.saturationCutoff = 0.0f;
    // Without a cutoff a grey is pushed toward saturation at hue 0.
    ExpectMemberTable({{"grey without a cutoff", WithColour(b, {100, 100, 100}, {255, 255, 255}),
                        ThroughHLS({100, 100, 100}, [](unsigned char* h) { h[2] = 255; })}},
                      noCutoff);
}

// The texel takes the source's lightness, and the source's hue and saturation do not count: (255,
// 1, 255) has lightness (255 + 1) / 2 = 128 and acts exactly like the grey 128.
TEST_F(HLSMembers, LightnessToTarget)
{
    const int b = TVX_BLEND_LIGHTNESS_TO_TARGET;
    // (200, 100, 50) and (20, 10, 5) have the same saturation, 150 / 250 and 15 / 25, yet at
    // lightness 128 the dark one comes out far paler. Its low lightness costs it saturation, so
    // the two rows must not be expected to match.
    ExpectMemberTable({
        {"black source", WithColour(b, {200, 100, 50}, {0, 0, 0}), {0, 0, 0}},
        {"white source", WithColour(b, {200, 100, 50}, {255, 255, 255}), {255, 255, 255}},
        {"grey takes the lightness", WithColour(b, {128, 128, 128}, {60, 60, 60}), {60, 60, 60}},
        {"to 128", WithColour(b, {200, 100, 50}, {128, 128, 128}), {203, 102, 53}},
        {"to 60", WithColour(b, {200, 100, 50}, {60, 60, 60}), {96, 48, 24}},
        {"a dark texel loses its saturation", WithColour(b, {20, 10, 5}, {128, 128, 128}), {146, 122, 110}},
        {"red to its own lightness", WithColour(b, {255, 0, 0}, {255, 0, 0}), {253, 1, 1}},
        {"only the source's lightness counts", WithColour(b, {200, 100, 50}, {255, 1, 255}), {203, 102, 53}},
        {"image alpha plays no part", WithImage(b, {200, 100, 50}, {128, 128, 128, 0}), {203, 102, 53}},
        {"alpha 0", WithColour(b, {200, 100, 50}, {0, 0, 0}, 0), {200, 100, 50}},
    });
}

// Both modes look the lightness up in the Contrast Up curve. Highlight keeps the texel when the
// curve would lower it, and Shade keeps it when the curve would raise it. At full strength 128
// maps to 142 and 127 to 112, so Highlight changes the first and Shade the second.
TEST_F(HLSMembers, HighlightAndShade)
{
    const int h = TVX_BLEND_HIGHLIGHT, s = TVX_BLEND_SHADE;
    // Lightness (100 + 20) / 2 = 60 would fall on the curve, so Highlight keeps the colour. The
    // mask must still rise, from 100 to 255 at full alpha.
    UniformPaint kept = Paint(h, {100, 50, 20});
    kept.mask = 100;
    UniformPaint shadeKept = Paint(s, {200, 150, 100});
    shadeKept.mask = 100;
    // At k 0 the curve lowers 40 to 39, so Highlight keeps grey 40 while Shade gives 39. Lightness
    // 150 is unchanged by that curve, and an unchanged lightness is not a kept texel: it goes
    // through HLS and (200, 150, 100) loses 1 in green.
    ExpectMemberTable({
        {"highlight: lightness 150 to white", Paint(h, {200, 150, 100}), {255, 255, 255}},
        {"highlight: grey 128", Paint(h, {128, 128, 128}), {142, 142, 142}},
        {"highlight: grey 127 stays", Paint(h, {127, 127, 127}), {127, 127, 127}},
        {"highlight: lightness 60 stays", Paint(h, {100, 50, 20}), {100, 50, 20}},
        {"highlight at k 127", AtStrength(Paint(h, {200, 150, 100}), 127), {215, 179, 143}},
        {"highlight at k 127, grey 180", AtStrength(Paint(h, {180, 180, 180}), 127), {249, 249, 249}},
        {"highlight at k 127, grey 64 stays", AtStrength(Paint(h, {64, 64, 64}), 127), {64, 64, 64}},
        {"highlight at k 0: the round trip", AtStrength(Paint(h, {200, 150, 100}), 0), {200, 149, 100}},
        {"highlight at k 0: lightness 40 keeps", AtStrength(Paint(h, {40, 40, 40}), 0), {40, 40, 40}},
        {"highlight: black image as k 0", WithImage(h, {200, 150, 100}, {0, 0, 0, 255}), {200, 149, 100}},
        {"highlight: white image as none", WithImage(h, {128, 128, 128}, {255, 255, 255, 255}), {142, 142, 142}},
        {"highlight: the brush colour plays no part", WithColour(h, {128, 128, 128}, {0, 0, 255}), {142, 142, 142}},
        {"highlight: a kept colour still raises the mask", kept, {100, 50, 20}, 255},
        {"shade at k 0: the round trip", AtStrength(Paint(s, {200, 150, 100}), 0), {200, 149, 100}},
        {"shade at k 0: lightness 40 one darker", AtStrength(Paint(s, {40, 40, 40}), 0), {39, 39, 39}},
        {"shade: lightness 100 to black", Paint(s, {100, 100, 100}), {0, 0, 0}},
        {"shade: lightness 124 to 21", Paint(s, {124, 124, 124}), {21, 21, 21}},
        {"shade: lightness 127 to 112", Paint(s, {127, 127, 127}), {112, 112, 112}},
        {"shade: lightness 150 keeps, the mask rises", shadeKept, {200, 150, 100}, 255},
        {"shade: white keeps", Paint(s, {255, 255, 255}), {255, 255, 255}},
        {"shade: the brush colour plays no part", WithColour(s, {124, 124, 124}, {255, 0, 0}), {21, 21, 21}},
        {"alpha 0", Paint(s, {100, 100, 100}, 0), {100, 100, 100}},
    });
}

// These modes map each colour byte by itself through a curve chosen by the strength, so the
// balance between channels can shift. Row 127 is the weakest curve but not an identity, since it
// lowers 1 to 63 by 1.
TEST_F(HLSMembers, ContrastUpAndDown)
{
    const int up = TVX_BLEND_CONTRAST_UP, down = TVX_BLEND_CONTRAST_DOWN;
    // Full strength up is close to a threshold: only 124 to 131 land between 0 and 255. Full
    // strength down squeezes the whole range into 123 to 131. An image scales the strength by its
    // brightness, so 128 picks the same curve as k 128.
    ExpectMemberTable({
        {"row 127 lowers 1 to 63", AtStrength(Paint(up, {1, 63, 64}), 1), {0, 62, 64}},
        {"row 127 keeps 0 and 255", AtStrength(Paint(down, {0, 255, 128}), 0), {0, 255, 128}},
        {"up, full: 0 to 123 go to 0", Paint(up, {0, 100, 123}), {0, 0, 0}},
        {"up, full: 132 to 255 go to 255", Paint(up, {132, 200, 255}), {255, 255, 255}},
        {"up, full: 124 to 126", Paint(up, {124, 125, 126}), {21, 51, 82}},
        {"up, full: 127 to 129", Paint(up, {127, 128, 129}), {112, 142, 172}},
        {"up, full: 130, 131", Paint(up, {130, 131, 131}), {203, 233, 233}},
        {"down, full", Paint(down, {0, 128, 255}), {123, 127, 131}},
        {"up at k 128", AtStrength(Paint(up, {100, 160, 192}), 128), {62, 204, 255}},
        {"down at k 128", AtStrength(Paint(down, {0, 100, 255}), 128), {73, 115, 181}},
        {"a black image: row 127", WithImage(up, {1, 63, 64}, {0, 0, 0, 255}), {0, 62, 64}},
        {"a white image: as none", WithImage(up, {100, 160, 192}, {255, 255, 255, 0}), {0, 255, 255}},
        {"an image of 128 at full strength: row 191", WithImage(up, {100, 160, 192}, {128, 128, 128, 255}),
         {62, 204, 255}},
        {"the brush colour plays no part", WithColour(up, {124, 125, 126}, {255, 0, 0}), {21, 51, 82}},
        {"alpha 128", Paint(up, {100, 100, 100}, 128), {50, 50, 50}},
        {"alpha 0", Paint(up, {100, 100, 100}, 0), {100, 100, 100}},
    });
}

// The natural modes put only the lightness through the contrast curve and keep hue and saturation,
// so colours do not shift as they can under plain contrast.
TEST_F(HLSMembers, NaturalContrastUpAndDown)
{
    const int up = TVX_BLEND_NATURAL_CONTRAST_UP, down = TVX_BLEND_NATURAL_CONTRAST_DOWN;
    // (200, 100, 50) has lightness 125, which the full curve takes to 51; at the same saturation
    // that gives (82, 41, 20). Red goes from lightness 127 to 112, hence 2 x 112 = 224.
    ExpectMemberTable({
        {"up: grey 100 to black", Paint(up, {100, 100, 100}), {0, 0, 0}},
        {"up: grey 200 to white", Paint(up, {200, 200, 200}), {255, 255, 255}},
        {"up: grey 128", Paint(up, {128, 128, 128}), {142, 142, 142}},
        {"up: black stays", Paint(up, {0, 0, 0}), {0, 0, 0}},
        {"up: white stays", Paint(up, {255, 255, 255}), {255, 255, 255}},
        {"up: red", Paint(up, {255, 0, 0}), {224, 0, 0}},
        {"up: (200, 100, 50)", Paint(up, {200, 100, 50}), {82, 41, 20}},
        {"up: alpha 128", Paint(up, {100, 100, 100}, 128), {50, 50, 50}},
        {"up: k 127", AtStrength(Paint(up, {100, 100, 100}), 127), {63, 63, 63}},
        {"down: black", Paint(down, {0, 0, 0}), {123, 123, 123}},
        {"down: white", Paint(down, {255, 255, 255}), {131, 131, 131}},
        {"down: grey 100", Paint(down, {100, 100, 100}), {126, 126, 126}},
        {"down: grey 128", Paint(down, {128, 128, 128}), {127, 127, 127}},
        {"down: red", Paint(down, {255, 0, 0}), {254, 0, 0}},
        {"down: (200, 100, 50)", Paint(down, {200, 100, 50}), {203, 101, 51}},
        {"down: k 127", AtStrength(Paint(down, {100, 100, 100}), 127), {115, 115, 115}},
        {"black image: row 127", WithImage(up, {40, 40, 40}, {0, 0, 0, 255}), {39, 39, 39}},
        {"black image: the round trip", WithImage(down, {200, 100, 50}, {0, 0, 0, 255}), {200, 99, 50}},
        {"the brush colour plays no part", WithColour(up, {128, 128, 128}, {0, 0, 0}), {142, 142, 142}},
    });
}

// The drift is the primary colour less the secondary colour brought to the primary's lightness. It
// is worked out from the stroke's two colours, and the member then adds it to the texel, whatever
// the brush source or image.
TEST_F(HLSMembers, ToneDrift)
{
    const float black[3] = {0, 0, 0}, white[3] = {1, 1, 1}, red[3] = {1, 0, 0}, blue[3] = {0, 0, 1};
    // The drift is signed and can reach -254 in this test, so it needs ints, not bytes.
    int drift[3];
    // The start colours: both lightnesses give black, so nothing drifts.
    TVX_ToneDrift(black, white, drift);
    // The extra parentheses are needed: without them the preprocessor would split the braced
    // triple at its commas into separate macro arguments.
    EXPECT_EQ((Rgb{drift[0], drift[1], drift[2]}), (Rgb{0, 0, 0}));
    // Red from blue: (255, 0, 0) - (0, 0, 254), blue's round trip at red's lightness 127.
    TVX_ToneDrift(red, blue, drift);
    EXPECT_EQ((Rgb{drift[0], drift[1], drift[2]}), (Rgb{255, 0, -254}));
    // One colour twice: the colour less its own round trip.
    TVX_ToneDrift(red, red, drift);
    EXPECT_EQ((Rgb{drift[0], drift[1], drift[2]}), (Rgb{1, 0, 0}));

    const int b = TVX_BLEND_TONE_DRIFT;
    // startColours keeps the context's defaults, whose drift is zero; the other two get their
    // colours copied in below.
    TVX_BlendContext startColours, redFromBlue, redTwice;
    std::copy(red, red + 3, redFromBlue.primaryColor);
    std::copy(blue, blue + 3, redFromBlue.secondaryColor);
    std::copy(red, red + 3, redTwice.primaryColor);
    std::copy(red, red + 3, redTwice.secondaryColor);
    UniformPaint masked = WithColour(b, {10, 20, 30}, {255, 0, 0}, 128);
    masked.mask = 100;
    ExpectMemberTable({{"start colours: no drift, the mask rises", masked, {10, 20, 30}, 177}}, startColours);
    // The sum is clamped before alpha is applied. Red drifts by 255, so 100 aims at 255 and at
    // alpha 128 gains 155 x 128 / 255 = 77, giving 177; half the raw drift would give 228.
    ExpectMemberTable({
        {"full alpha: the clamped drift", Paint(b, {100, 100, 100}), {255, 100, 0}},
        {"alpha 128", Paint(b, {100, 100, 100}, 128), {177, 100, 50}},
        {"source and image play no part", WithImage(b, {100, 100, 100}, {0, 0, 0, 0}), {255, 100, 0}},
        {"alpha 0", Paint(b, {100, 100, 100}, 0), {100, 100, 100}},
    }, redFromBlue);
    ExpectMemberTable({{"one colour twice", Paint(b, {100, 100, 100}), {101, 100, 100}}}, redTwice);
}

}  // namespace
