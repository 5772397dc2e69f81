// Noise: every texel of a 16 x 16 field moved by floor((r - k) x Y / 2048)
// for the strength byte k, its draw r and the source brightness Y (white
// without a brush image), against that formula texel by texel; the draw's
// range and spread; the same seed, the same grain.
#include "BlendCanvas.h"

namespace {

class Noise : public BlendMemberTest {};

struct NoiseField {
    Canvas canvas{16, 16};
    std::vector<unsigned char> before;
    NoiseField(Rgb fill)
    {
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c) canvas.layer[i * 3 + c] = static_cast<unsigned char>(fill[c] + (i % 7) * c);
        before = canvas.layer;
    }
    // Paints at strength byte k, overlay byte alpha, with a 1 x 1 brush image of `image` (R < 0: none).
    void Paint(int k, int alpha, int seed, Rgba image = {-1, 0, 0, 0})
    {
        canvas.layer = before;
        std::fill(canvas.overlay.begin(), canvas.overlay.end(), static_cast<unsigned char>(alpha));
        canvas.Prepare();
        TVX_RasterizeOptions o = canvas.Covering(false);
        SetColor(o, 0.0f, 0.0f, 0.0f);  // not the source: white without an image
        unsigned char pixel[4];
        if (image[0] >= 0) {
            for (int c = 0; c < 4; ++c) pixel[c] = static_cast<unsigned char>(image[c]);
            o.colorMapPixels = pixel;
            o.colorMapWidth = o.colorMapHeight = 1;
            o.colorMapBytesPerPixel = 4;
        }
        TVX_BlendContext context;
        context.strength = StrengthByte(k);
        context.randomSeed = seed;
        EXPECT_EQ(TVX_DispatchBlendTriangle(TVX_BLEND_NOISE, o, context), alpha != 0);
    }
    // The texel as the formula gives it for brightness Y, with its own draw.
    Rgb Expected(int i, int k, int alpha, int seed, int brightness) const
    {
        const int r = TVX_NoiseDraw(static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(i), 2 * k);
        const int v = static_cast<int>(std::floor((r - k) * brightness / 2048.0));
        Rgb out;
        for (int c = 0; c < 3; ++c) {
            const int b = before[i * 3 + c];
            out[c] = b + alpha * (std::clamp(b + v, 0, 255) - b) / 255;
        }
        return out;
    }
    Rgb At(int i) const { return {canvas.layer[i * 3], canvas.layer[i * 3 + 1], canvas.layer[i * 3 + 2]}; }
};

TEST_F(Noise, EveryTexelFollowsItsDraw)
{
    struct Case {
        const char* name;
        Rgb fill;
        int k, alpha;
        Rgba image = {-1, 0, 0, 0};
        int brightness = 765;
    } cases[] = {
        {"full strength on grey 128", {128, 128, 128}, 255, 255},
        {"near white: clamped before the blend", {250, 250, 250}, 255, 255},
        {"near black", {3, 3, 3}, 200, 255},
        {"alpha 128", {128, 128, 128}, 255, 128},
        {"strength byte 1", {128, 128, 128}, 1, 255},
        {"strength 0", {128, 128, 128}, 0, 255},
        {"alpha 0 writes the backup", {128, 128, 128}, 255, 0},
        {"a grey brush image: its brightness", {128, 128, 128}, 255, 255, {100, 50, 150, 0}, 300},
        {"a black brush image: no offset", {128, 128, 128}, 255, 255, {0, 0, 0, 255}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoiseField field(c.fill);
        field.Paint(c.k, c.alpha, 123456, c.image);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(field.At(i), field.Expected(i, c.k, c.alpha, 123456, c.brightness)) << i;
    }
}

TEST_F(Noise, RangesAndSpread)
{
    // Full strength on grey 128: every texel grey within 32..222, many values.
    NoiseField grey({128, 128, 128});
    grey.before.assign(grey.before.size(), 128);
    grey.Paint(255, 255, 7);
    std::vector<int> seen(256, 0);
    for (int i = 0; i < 256; ++i) {
        const Rgb t = grey.At(i);
        ASSERT_EQ(t[0], t[1]);
        ASSERT_EQ(t[0], t[2]);
        ASSERT_GE(t[0], 32);
        ASSERT_LE(t[0], 222);
        ++seen[t[0]];
    }
    EXPECT_GT(std::count_if(seen.begin(), seen.end(), [](int n) { return n > 0; }), 80);
    // Strength byte 1 only darkens, by one, about half the texels.
    grey.Paint(1, 255, 7);
    int darker = 0;
    for (int i = 0; i < 256; ++i) {
        ASSERT_TRUE(grey.At(i)[0] == 127 || grey.At(i)[0] == 128);
        darker += grey.At(i)[0] == 127;
    }
    EXPECT_GT(darker, 90);
    EXPECT_LT(darker, 166);
    // The same seed paints the same grain, another seed another.
    grey.Paint(255, 255, 7);
    const std::vector<unsigned char> first = grey.canvas.layer;
    grey.Paint(255, 255, 7);
    EXPECT_EQ(grey.canvas.layer, first);
    grey.Paint(255, 255, 8);
    EXPECT_NE(grey.canvas.layer, first);
}

TEST_F(Noise, DrawsCoverTheirRangeEvenly)
{
    EXPECT_EQ(TVX_NoiseDraw(5, 9, 0), 0);
    EXPECT_EQ(TVX_NoiseDraw(5, 9, 1), 0);
    for (int n : {2, 6, 510}) {
        SCOPED_TRACE(n);
        std::vector<int> counts(static_cast<size_t>(n), 0);
        const int draws = 2000 * n;
        for (int i = 0; i < draws; ++i) {
            const int r = TVX_NoiseDraw(99, static_cast<std::uint32_t>(i), n);
            ASSERT_GE(r, 0);
            ASSERT_LT(r, n);
            ++counts[static_cast<size_t>(r)];
        }
        // Each value within 10% of its share (2000 draws each: a deviation of about 2.2%).
        for (int v = 0; v < n; ++v) EXPECT_NEAR(counts[static_cast<size_t>(v)], 2000, 200) << "value " << v;
    }
}

}  // namespace
