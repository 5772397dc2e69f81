// The members that read a window of the rendered viewport picture (the
// brush image) around each texel's position in it: EdgeEnhance, Emboss,
// Neutralize; Highlight Remover and the saturation filler that prepares its
// picture. Worked cases, and random pictures at every radius and at
// positions off the picture against a plain per-pixel reference.
#include <cmath>
#include <optional>
#include <random>

#include "BlendCanvas.h"
#include "blend/TVX_BlendWindowSums.h"

namespace {

class PictureMembers : public BlendMemberTest {};

struct Picture {
    int w, h;
    std::vector<unsigned char> rgba;
    Picture(int w, int h, Rgba fill) : w(w), h(h), rgba(static_cast<size_t>(w) * h * 4)
    {
        for (int i = 0; i < w * h; ++i)
            for (int c = 0; c < 4; ++c) rgba[i * 4 + c] = static_cast<unsigned char>(fill[c]);
    }
    void Set(int x, int y, Rgba c)
    {
        for (int k = 0; k < 4; ++k) rgba[(y * w + x) * 4 + k] = static_cast<unsigned char>(c[k]);
    }
    // The nearest pixel, the position held within the picture.
    const unsigned char* At(int x, int y) const
    {
        return &rgba[(std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1)) * 4];
    }
    int Brightness(int x, int y) const { return At(x, y)[0] + At(x, y)[1] + At(x, y)[2]; }
};

struct PictureResult {
    Rgb colour;
    int mask;
    bool painted;
};

// A 2 x 2 layer of `backup` whose every texel reads the picture at (px, py)
// (in pixels); the overlay byte is `alpha`.
PictureResult PaintOnPicture(int blend, Rgb backup, const Picture& picture, float px, float py,
                             TVX_BlendContext context = {}, int alpha = 255, int mask = -1)
{
    Canvas canvas(2, 2);
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c) canvas.layer[i * 3 + c] = static_cast<unsigned char>(backup[c]);
    std::fill(canvas.mask.begin(), canvas.mask.end(), static_cast<unsigned char>(mask < 0 ? 255 : mask));
    std::fill(canvas.overlay.begin(), canvas.overlay.end(), static_cast<unsigned char>(alpha));
    canvas.Prepare();
    TVX_RasterizeOptions o = canvas.Covering(mask >= 0);
    o.colorMapPixels = picture.rgba.data();
    o.colorMapWidth = picture.w;
    o.colorMapHeight = picture.h;
    o.colorMapBytesPerPixel = 4;
    for (auto& uv : o.textureCoordinate) uv[0] = px / picture.w, uv[1] = py / picture.h;
    PictureResult result;
    result.painted = TVX_DispatchBlendTriangle(blend, o, context);
    result.colour = {canvas.layer[0], canvas.layer[1], canvas.layer[2]};
    result.mask = canvas.mask[0];
    for (int i = 1; i < 4; ++i)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(canvas.layer[i * 3 + c], canvas.layer[c]) << "texel " << i;
    return result;
}

TVX_BlendContext Thickness(float t, int strengthByte = 255)
{
    TVX_BlendContext context;
    context.edgeThickness = t;
    context.strength = StrengthByte(strengthByte);
    return context;
}

int Toward(int b, int t, int a) { return b + a * (t - b) / 255; }  // C++ division truncates

// The window measure and both targets, as the formulas give them, pixel by
// pixel in single precision (the sums stay exact below 2^24).
Rgb EdgeReference(bool emboss, const Picture& p, float px, float py, int r, int sigma, Rgb b, int alpha)
{
    const int cx = static_cast<int>(px), cy = static_cast<int>(py);
    float sum = 0.0f;
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x) sum += static_cast<float>(p.Brightness(x, y));
    const float m = sum / static_cast<float>((2 * r + 1) * (2 * r + 1));
    const float difference = m - static_cast<float>(p.Brightness(cx, cy));
    Rgb out;
    if (!emboss) {
        const int d = static_cast<int>(difference * static_cast<float>(sigma) / 255.0f);
        for (int k = 0; k < 3; ++k) out[k] = Toward(b[k], std::clamp(b[k] - d, 0, 255), alpha);
    } else {
        const int e = static_cast<int>(difference * static_cast<float>(4 * sigma) / 255.0f);
        for (int k = 0; k < 3; ++k) out[k] = Toward(b[k], std::clamp(127 - e, 0, 255), alpha);
    }
    return out;
}

TEST_F(PictureMembers, EdgeEnhanceAndEmbossWorkedCases)
{
    const Rgb b{100, 120, 140};
    const int ee = TVX_BLEND_EDGE_ENHANCE, em = TVX_BLEND_EMBOSS;
    const Picture flat(5, 5, {100, 100, 100, 255});
    // Window mean 310 around a centre of 300.
    Picture above(5, 5, {104, 104, 103, 255});
    above.Set(2, 2, {100, 100, 100, 255});
    above.Set(1, 1, {104, 104, 104, 255});
    above.Set(3, 3, {104, 104, 104, 255});
    Picture speck(5, 5, {0, 0, 0, 255});
    speck.Set(2, 2, {255, 255, 255, 255});
    Picture hole(5, 5, {255, 255, 255, 255});
    hole.Set(2, 2, {0, 0, 0, 0});
    // Columns of brightness 0, 90, 180 on every row.
    Picture columns(3, 3, {0, 0, 0, 255});
    for (int y = 0; y < 3; ++y) columns.Set(1, y, {30, 30, 30, 255}), columns.Set(2, y, {60, 60, 60, 255});
    struct Case {
        const char* name;
        int blend;
        const Picture* picture;
        int strength, alpha;
        Rgb expected;
        float px = 2.5f, py = 2.5f;
    } cases[] = {
        {"flat: EdgeEnhance leaves it", ee, &flat, 255, 255, {100, 120, 140}},
        {"flat: Emboss turns mid-grey", em, &flat, 255, 255, {127, 127, 127}},
        {"mean 10 above: EdgeEnhance darkens by 10", ee, &above, 255, 255, {90, 110, 130}},
        {"mean 10 above: Emboss grey 87", em, &above, 255, 255, {87, 87, 87}},
        {"mean 10 above: Emboss at alpha 128", em, &above, 255, 128, {94, 104, 114}},
        {"white speck: EdgeEnhance to white", ee, &speck, 255, 255, {255, 255, 255}},
        {"white speck: Emboss to white", em, &speck, 255, 255, {255, 255, 255}},
        {"white speck at strength 51", ee, &speck, 51, 255, {236, 255, 255}},
        {"black hole: EdgeEnhance to black", ee, &hole, 255, 255, {0, 0, 0}},
        {"black hole: Emboss to black", em, &hole, 255, 255, {0, 0, 0}},
        {"strength 0: EdgeEnhance leaves it", ee, &speck, 0, 255, {100, 120, 140}},
        {"strength 0: Emboss still mid-grey", em, &speck, 0, 255, {127, 127, 127}},
        {"alpha 0 writes the backup", em, &speck, 255, 0, {100, 120, 140}},
        {"first column repeats column 0: mean 30", ee, &columns, 255, 255, {70, 90, 110}, 0.5f, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PictureResult r = PaintOnPicture(c.blend, b, *c.picture, c.px, c.py, Thickness(0.01f, c.strength), c.alpha);
        EXPECT_EQ(r.colour, c.expected);
        EXPECT_EQ(r.painted, c.alpha != 0);
    }
}

TEST_F(PictureMembers, EdgeThicknessSetsTheRadius)
{
    EXPECT_EQ(TVX_WindowRadius(0.01f), 1);
    EXPECT_EQ(TVX_WindowRadius(0.005f), 1);
    EXPECT_EQ(TVX_WindowRadius(0.05f), 5);
    EXPECT_EQ(TVX_WindowRadius(0.2f), 20);
    EXPECT_EQ(TVX_WindowRadius(std::nanf("")), 1);
    // A white pixel 5 pixels right of a black centre: in the window of
    // thickness 0.05 (mean 765 / 121), outside that of 0.04.
    Picture picture(21, 21, {0, 0, 0, 255});
    picture.Set(15, 10, {255, 255, 255, 255});
    EXPECT_EQ(PaintOnPicture(TVX_BLEND_EDGE_ENHANCE, {100, 120, 140}, picture, 10.5f, 10.5f, Thickness(0.05f)).colour,
              (Rgb{94, 114, 134}));
    EXPECT_EQ(PaintOnPicture(TVX_BLEND_EDGE_ENHANCE, {100, 120, 140}, picture, 10.5f, 10.5f, Thickness(0.04f)).colour,
              (Rgb{100, 120, 140}));
    // Without a picture there is nothing to measure: the colour stays.
    Canvas canvas(2, 2, 60);
    canvas.Prepare();
    EXPECT_TRUE(TVX_Blend_EdgeEnhance(canvas.Covering(false), Thickness(0.01f)));
    EXPECT_EQ(canvas.layer, std::vector<unsigned char>(12, 60));
}

// Neutralize's mean and shift as the formulas give them, with the window's
// alpha-weighted sums taken exactly pixel by pixel; the bilinear source is
// `s` (the pictures below are uniform around the centre). No write: nullopt.
std::optional<Rgb> NeutralizeReference(const Picture& p, float px, float py, int radius, float lightness, Rgb s, Rgb b,
                                       int alpha)
{
    const int cx = static_cast<int>(px), cy = static_cast<int>(py);
    long long weighted = 0, weights = 0;
    for (int y = cy - radius; y <= cy + radius; ++y)
        for (int x = cx - radius; x <= cx + radius; ++x) {
            const int a = p.At(x, y)[3] * 255;
            weighted += static_cast<long long>(p.Brightness(x, y)) * a;
            weights += a;
        }
    if (weights < 1) return std::nullopt;
    const int target = static_cast<int>(255.0f * lightness);
    const float mean = static_cast<float>(static_cast<double>(weighted) / (3.0 * static_cast<double>(weights)));
    const int d = static_cast<int>(static_cast<float>(target) - mean);
    Rgb out;
    for (int k = 0; k < 3; ++k) out[k] = Toward(b[k], std::clamp(s[k] + d, 0, 255), alpha);
    return out;
}

TVX_BlendContext Neutral(float lightness, float radius, int strength = 255)
{
    TVX_BlendContext context;
    context.neutralizeLightness = lightness;
    context.neutralizeSampleRadius = radius;
    context.strength = StrengthByte(strength);
    return context;
}

TEST_F(PictureMembers, NeutralizeWorkedCases)
{
    const int n = TVX_BLEND_NEUTRALIZE;
    // A uniform opaque grey 100: target 153, shift 53, whatever the backup.
    const Picture grey(9, 9, {100, 100, 100, 255});
    EXPECT_EQ(PaintOnPicture(n, {0, 200, 30}, grey, 4.5f, 4.5f, Neutral(0.6f, 0.01f)).colour, (Rgb{153, 153, 153}));
    EXPECT_EQ(PaintOnPicture(n, {0, 200, 30}, grey, 4.5f, 4.5f, Neutral(0.6f, 0.1f)).colour, (Rgb{153, 153, 153}));
    // The shift moves the source's own colour: (90, 100, 110) over a mean of 100.
    Picture tinted(9, 9, {90, 100, 110, 255});
    EXPECT_EQ(PaintOnPicture(n, {0, 0, 0}, tinted, 4.5f, 4.5f, Neutral(0.6f, 0.01f)).colour, (Rgb{143, 153, 163}));
    EXPECT_EQ(PaintOnPicture(n, {0, 0, 0}, tinted, 4.5f, 4.5f, Neutral(0.6f, 0.01f), 128).colour, (Rgb{71, 76, 81}));
    // Transparent pixels count for nothing, whatever their colour: white
    // around a grey 100 centre block stays out of the mean.
    Picture ringed(9, 9, {255, 255, 255, 0});
    for (int y = 3; y <= 5; ++y)
        for (int x = 3; x <= 5; ++x) ringed.Set(x, y, {100, 100, 100, 255});
    EXPECT_EQ(PaintOnPicture(n, {0, 0, 0}, ringed, 4.5f, 4.5f, Neutral(0.6f, 0.04f)).colour, (Rgb{153, 153, 153}));
    // A window without an opaque pixel writes no colour; the mask still rises.
    const Picture clear(9, 9, {40, 40, 40, 0});
    const PictureResult none = PaintOnPicture(n, {10, 20, 30}, clear, 4.5f, 4.5f, Neutral(0.6f, 0.1f), 255, 100);
    EXPECT_EQ(none.colour, (Rgb{10, 20, 30}));
    EXPECT_EQ(none.mask, 255);
    EXPECT_TRUE(none.painted);
}

// Random pictures, every radius 1..20, centres inside, on the border and
// off the picture (windows held within it), against the references.
TEST_F(PictureMembers, RandomPicturesMatchTheReferencesAtEveryRadius)
{
    std::mt19937 random(42);
    for (int size : {3, 37}) {
        Picture picture(size, size + 2, {0, 0, 0, 0});
        for (auto& byte : picture.rgba) byte = static_cast<unsigned char>(random() % 256);
        // Some fully transparent pixels, and a uniform 4 x 4 block at the centres.
        for (int i = 0; i < size * (size + 2); i += 3) picture.rgba[i * 4 + 3] = 0;
        const float positions[][2] = {{1.5f, 1.5f}, {0.25f, 2.75f}, {size - 0.5f, size + 1.5f},
                                      {-4.5f, 1.5f}, {size + 30.5f, -9.5f}};
        for (int radius = 1; radius <= 20; ++radius)
            for (const auto& at : positions) {
                SCOPED_TRACE(testing::Message() << "size " << size << ", radius " << radius << " at " << at[0] << ", "
                                                << at[1]);
                const int sigma = static_cast<int>(random() % 256), alpha = static_cast<int>(random() % 256);
                const Rgb b{static_cast<int>(random() % 256), static_cast<int>(random() % 256),
                            static_cast<int>(random() % 256)};
                const float thickness = (static_cast<float>(radius) + 0.5f) / 100.0f;
                ASSERT_EQ(TVX_WindowRadius(thickness), radius);
                for (bool emboss : {false, true}) {
                    const int blend = emboss ? TVX_BLEND_EMBOSS : TVX_BLEND_EDGE_ENHANCE;
                    ASSERT_EQ(PaintOnPicture(blend, b, picture, at[0], at[1], Thickness(thickness, sigma), alpha).colour,
                              EdgeReference(emboss, picture, at[0], at[1], radius, sigma, b, alpha))
                        << (emboss ? "Emboss" : "EdgeEnhance");
                }
                // Neutralize's source: a picture uniform in colour around the sample point.
                Picture flatCentre = picture;
                const int cx = static_cast<int>(at[0]), cy = static_cast<int>(at[1]);
                for (int y = cy - 2; y <= cy + 2; ++y)
                    for (int x = cx - 2; x <= cx + 2; ++x)
                        if (x >= 0 && y >= 0 && x < flatCentre.w && y < flatCentre.h)
                            flatCentre.Set(x, y, {70, 140, 210, static_cast<int>(random() % 256)});
                const Rgb s{flatCentre.At(cx, cy)[0], flatCentre.At(cx, cy)[1], flatCentre.At(cx, cy)[2]};
                // The bilinear sample wraps below half a pixel: a mixed source there.
                if (s != Rgb{70, 140, 210} || at[0] < 0.5f || at[1] < 0.5f) continue;
                const float lightness = static_cast<float>(random() % 101) / 100.0f;
                const std::optional<Rgb> expected =
                    NeutralizeReference(flatCentre, at[0], at[1], radius, lightness, s, b, alpha);
                ASSERT_EQ(PaintOnPicture(TVX_BLEND_NEUTRALIZE, b, flatCentre, at[0], at[1], Neutral(lightness, thickness),
                                         alpha)
                              .colour,
                          expected.value_or(b))
                    << "Neutralize";
            }
    }
}

TEST_F(PictureMembers, HighlightRemoverWeighsByTheTexelsLightness)
{
    // The member's bounds at lightness 0.6: 0.54 and 0.66.
    const float low = std::clamp(0.9f * 0.6f, 0.0f, 1.0f);
    const float high = std::clamp(static_cast<float>(1.1 * static_cast<double>(0.6f)), 0.0f, 1.0f);
    const int telling[][2] = {{0, 0}, {137, 0}, {150, 102}, {153, 127}, {160, 185}, {169, 255}, {255, 255}};
    for (const auto& t : telling) {
        const unsigned char pixel[3] = {static_cast<unsigned char>(t[0]), static_cast<unsigned char>(t[0]),
                                        static_cast<unsigned char>(t[0])};
        EXPECT_EQ(static_cast<int>(255.0f * GetAlphaWeight(pixel, low, high)), t[1]) << "mean " << t[0];
    }
    // The mean is floored: (151, 150, 150) counts as 150.
    const unsigned char floored[3] = {151, 150, 150};
    EXPECT_EQ(static_cast<int>(255.0f * GetAlphaWeight(floored, low, high)), 102);
    // Equal bounds: 1 above them, 0 at them.
    const unsigned char black[3] = {0, 0, 0}, dark[3] = {1, 1, 1};
    EXPECT_EQ(GetAlphaWeight(black, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(GetAlphaWeight(dark, 0.0f, 0.0f), 1.0f);

    const int h = TVX_BLEND_HIGHLIGHT_REMOVER;
    // The picture is 127 plus what the filler removed: (150, 127, 100).
    const Picture removed(4, 4, {150, 127, 100, 255});
    struct Case {
        const char* name;
        Rgb backup;
        float lightness;
        int alpha;
        Rgb expected;
        int mask = -1, maskAfter = 255;
    } cases[] = {
        {"bright texel: the removal taken off", {200, 200, 200}, 0.6f, 255, {177, 200, 227}},
        {"mean 150: weight 102", {150, 150, 150}, 0.6f, 255, {141, 150, 160}},
        {"mean 137 and below: unchanged", {137, 137, 137}, 0.6f, 255, {137, 137, 137}},
        {"lightness 0: every texel above black", {1, 1, 1}, 0.0f, 255, {0, 1, 28}},
        {"lightness 0: black stays", {0, 0, 0}, 0.0f, 255, {0, 0, 0}},
        // Bounds (0.9, 1.0) at lightness 1: mean 240 weighs 0.41, 82 of alpha 200.
        {"lightness 1: bounds 0.9 and 1", {240, 240, 240}, 1.0f, 200, {233, 240, 244}},
        {"the mask rises by the alpha, not the weight", {10, 10, 10}, 0.6f, 128, {10, 10, 10}, 100, 177},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVX_BlendContext context;
        context.neutralizeLightness = c.lightness;
        const PictureResult r = PaintOnPicture(h, c.backup, removed, 1.5f, 1.5f, context, c.alpha, c.mask);
        EXPECT_EQ(r.colour, c.expected);
        EXPECT_EQ(r.mask, c.maskAfter);
    }
}

// The saturation filler on small pictures (depth 0: no surface).
struct FillerCase {
    const char* name;
    int w, h, passes;
    std::vector<Rgba> pixels;
    std::vector<float> depth;
    std::vector<Rgba> expected;
};

TEST_F(PictureMembers, SaturationFillerLeavesWhatTheHighlightsAddedAbove127)
{
    const Rgba g{100, 100, 100, 200}, W{255, 255, 255, 255}, out{127, 127, 127, 200}, outW{127, 127, 127, 255};
    const Rgba lifted{255, 255, 255, 255};  // 255 - 100 + 127, held to 255
    const unsigned char background[3] = {255, 255, 255};
    std::vector<FillerCase> cases = {
        {"grey: nothing filled, 127", 3, 1, 1, {g, g, g}, {1, 1, 1}, {out, out, out}},
        {"no surface: the picture less the background", 2, 1, 1, {{10, 200, 127, 9}, g}, {0, 1},
         {{0, 72, 0, 9}, out}},
        {"a white pixel filled from its neighbours", 3, 1, 1, {g, W, g}, {1, 1, 1}, {out, lifted, out}},
        {"a white run keeps its middle for one pass", 5, 1, 1, {g, W, W, W, g}, {1, 1, 1, 1, 1},
         {out, lifted, outW, lifted, out}},
        {"and fills it in two", 5, 1, 2, {g, W, W, W, g}, {1, 1, 1, 1, 1}, {out, lifted, lifted, lifted, out}},
        // Background pixels feed no average: the grey between them stays grey.
        {"background left out of the average", 3, 1, 1, {W, g, W}, {0, 1, 0}, {{127, 127, 127, 255}, out, {127, 127, 127, 255}}},
    };
    for (FillerCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> pixels;
        for (const Rgba& p : c.pixels)
            for (int k = 0; k < 4; ++k) pixels.push_back(static_cast<unsigned char>(p[k]));
        TVX_GenerateSaturationFiller(pixels.data(), c.w, c.h, c.depth.data(), c.passes, 0.6f, background);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const Rgba got{pixels[i * 4], pixels[i * 4 + 1], pixels[i * 4 + 2], pixels[i * 4 + 3]};
            EXPECT_EQ(got, c.expected[i]) << "pixel " << i;
        }
    }
}

}  // namespace
