// The members that read the map's own texels around the one they paint:
// Despeckle (toward the mean of up to 8 neighbours by an ease-out of the
// largest deviation) and Pixel Blur (colour and mask toward the 3 x 3 means).
// Worked cases on a small field, and a random map against a plain reference
// of each formula, windows held within the map and its UV islands.
#include <cstdlib>
#include <random>

#include "BlendCanvas.h"

namespace {

class MapWindowMembers : public BlendMemberTest {};

// A field of w x h texels, all on the UV islands unless told otherwise,
// painted once over every texel at one overlay byte.
struct Field {
    Canvas canvas;
    Field(int w, int h, Rgb fill) : canvas(w, h)
    {
        std::fill(canvas.overdraw.begin(), canvas.overdraw.end(), 255);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) Set(x, y, fill);
    }
    void Set(int x, int y, Rgb c)
    {
        for (int k = 0; k < 3; ++k) canvas.Texel(x, y)[k] = static_cast<unsigned char>(c[k]);
    }
    Rgb At(int x, int y) { return {canvas.Texel(x, y)[0], canvas.Texel(x, y)[1], canvas.Texel(x, y)[2]}; }
    unsigned char& MaskByte(int x, int y) { return canvas.mask[y * canvas.w + x]; }
    void OffIsland(int x, int y) { canvas.overdraw[y * canvas.w + x] = 0; }
    bool Paint(int blend, int alpha = 255, bool withMask = false, bool lock = false)
    {
        std::fill(canvas.overlay.begin(), canvas.overlay.end(), static_cast<unsigned char>(alpha));
        canvas.Prepare();
        TVX_BlendContext context;
        context.lockAlphaMask = lock;
        return TVX_DispatchBlendTriangle(blend, canvas.Covering(withMask), context);
    }
};

// The worked cases; each paints a 5 x 5 field and checks texel (cx, cy).
struct WindowCase {
    const char* name;
    Rgb fill;       // every texel
    Rgb centre;     // texel (cx, cy)
    Rgb ring;       // its up to 8 neighbours (those in the map)
    int alpha;
    Rgb expected;   // texel (cx, cy) afterwards
    int cx = 2, cy = 2;
    bool ringOffIsland = false;
};

void RunWindowCases(int blend, const std::vector<WindowCase>& cases)
{
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        Field field(5, 5, c.fill);
        for (int y = c.cy - 1; y <= c.cy + 1; ++y)
            for (int x = c.cx - 1; x <= c.cx + 1; ++x) {
                if (x < 0 || y < 0 || x > 4 || y > 4 || (x == c.cx && y == c.cy)) continue;
                field.Set(x, y, c.ring);
                if (c.ringOffIsland) field.OffIsland(x, y);
            }
        field.Set(c.cx, c.cy, c.centre);
        EXPECT_EQ(field.Paint(blend, c.alpha), c.alpha != 0);  // some texel had a non-zero alpha
        EXPECT_EQ(field.At(c.cx, c.cy), c.expected);
    }
}

TEST_F(MapWindowMembers, DespeckleWorkedCases)
{
    RunWindowCases(TVX_BLEND_DESPECKLE, {
        {"flat: unchanged", {100, 100, 100}, {100, 100, 100}, {100, 100, 100}, 255, {100, 100, 100}},
        {"white speck among black", {0, 0, 0}, {255, 255, 255}, {0, 0, 0}, 255, {0, 0, 0}},
        {"white speck at alpha 128", {0, 0, 0}, {255, 255, 255}, {0, 0, 0}, 128, {127, 127, 127}},
        {"deviation 10: the moves truncate away", {100, 100, 100}, {100, 100, 100}, {110, 100, 90}, 255, {100, 100, 100}},
        {"deviation 100: weight 161", {100, 60, 40}, {200, 50, 50}, {100, 60, 40}, 255, {137, 56, 44}},
        // Only (1, 0), (0, 1) and (1, 1) count: the far texels are white too.
        {"corner: three neighbours", {255, 255, 255}, {255, 255, 255}, {30, 60, 90}, 255, {33, 63, 92}, 0, 0},
        {"neighbours off the islands: nothing", {0, 0, 0}, {255, 255, 255}, {0, 0, 0}, 255, {255, 255, 255}, 2, 2, true},
        {"alpha 0 writes the backup", {0, 0, 0}, {255, 255, 255}, {0, 0, 0}, 0, {255, 255, 255}},
    });
}

TEST_F(MapWindowMembers, DespeckleFloorsTheMeanAndKeepsTheMaskRule)
{
    // Three counting neighbours of bytes 10, 10 and 11 average to 10: D = 190, w = 239.
    Field field(5, 5, {200, 200, 200});
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 5; ++y) field.OffIsland(x, y);
    field.canvas.overdraw[1 * 5 + 1] = field.canvas.overdraw[1 * 5 + 2] = field.canvas.overdraw[1 * 5 + 3] = 255;
    field.Set(1, 1, {10, 10, 10});
    field.Set(2, 1, {10, 10, 10});
    field.Set(3, 1, {11, 11, 11});
    std::fill(field.canvas.mask.begin(), field.canvas.mask.end(), 100);
    EXPECT_TRUE(field.Paint(TVX_BLEND_DESPECKLE, 255, true));
    EXPECT_EQ(field.At(2, 2), (Rgb{22, 22, 22}));
    // The frame's mask update, also where no neighbour counts (texel 0, 4).
    EXPECT_EQ(field.MaskByte(2, 2), 255);
    EXPECT_EQ(field.MaskByte(0, 4), 255);
    EXPECT_EQ(field.At(0, 4), (Rgb{200, 200, 200}));
}

TEST_F(MapWindowMembers, PixelBlurWorkedCases)
{
    RunWindowCases(TVX_BLEND_PIXEL_BLUR, {
        {"flat: unchanged", {90, 90, 90}, {90, 90, 90}, {90, 90, 90}, 255, {90, 90, 90}},
        {"white among black: 255 / 9", {0, 0, 0}, {255, 255, 255}, {0, 0, 0}, 255, {28, 28, 28}},
        {"white among black at alpha 128", {0, 0, 0}, {255, 255, 255}, {0, 0, 0}, 128, {142, 142, 142}},
        {"corner: four texels", {255, 255, 255}, {0, 0, 0}, {100, 40, 0}, 255, {75, 30, 0}, 0, 0},
        {"alpha 0 writes the backup", {0, 0, 0}, {255, 255, 255}, {0, 0, 0}, 0, {255, 255, 255}},
    });
    // Each neighbour of the white texel takes 28 too; two steps away stays black.
    Field field(5, 5, {0, 0, 0});
    field.Set(2, 2, {255, 255, 255});
    field.Paint(TVX_BLEND_PIXEL_BLUR);
    EXPECT_EQ(field.At(1, 1), (Rgb{28, 28, 28}));
    EXPECT_EQ(field.At(3, 2), (Rgb{28, 28, 28}));
    EXPECT_EQ(field.At(0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(field.At(4, 2), (Rgb{0, 0, 0}));
}

TEST_F(MapWindowMembers, PixelBlurTakesTheIslandsColourAndBlursTheMask)
{
    // A texel off the islands with three covered texels of (90, 60, 30) in its window.
    Field off(5, 5, {200, 200, 200});
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 5; ++y)
            if (y != 1 || x < 1 || x > 3) off.OffIsland(x, y);
    for (int x = 1; x <= 3; ++x) off.Set(x, 1, {90, 60, 30});
    off.Paint(TVX_BLEND_PIXEL_BLUR, 255, true);
    EXPECT_EQ(off.At(2, 2), (Rgb{90, 60, 30}));
    // No covered texel in the window: colour and mask stay.
    std::fill(off.canvas.mask.begin(), off.canvas.mask.end(), 40);
    off.Paint(TVX_BLEND_PIXEL_BLUR, 255, true);
    EXPECT_EQ(off.At(2, 4), (Rgb{200, 200, 200}));
    EXPECT_EQ(off.MaskByte(2, 4), 40);

    // Three of nine window texels with mask 0: floor(6 x 255 / 9) = 170; under
    // "Lock Alpha Mask" the colour blurs and every mask byte stays.
    for (bool lock : {false, true}) {
        SCOPED_TRACE(lock ? "locked" : "unlocked");
        Field field(5, 5, {60, 60, 60});
        field.Set(1, 1, {240, 240, 240});
        field.MaskByte(1, 1) = field.MaskByte(2, 1) = field.MaskByte(3, 1) = 0;
        field.Paint(TVX_BLEND_PIXEL_BLUR, 255, true, lock);
        EXPECT_EQ(field.At(2, 2), (Rgb{80, 80, 80}));
        EXPECT_EQ(field.MaskByte(2, 2), lock ? 255 : 170);
        EXPECT_EQ(field.MaskByte(1, 1), lock ? 0 : 198);  // 2 of its 9 at 0; from mask 0 the weight is 255
    }
}

// Plain references of the two formulas, read from the stroke backup.
struct Reference {
    int w, h;
    std::vector<unsigned char> colour, mask, overdraw;
    bool On(int x, int y) const { return overdraw[y * w + x] == 255; }
    int Byte(int x, int y, int k) const { return colour[(y * w + x) * 3 + k]; }

    Rgb Despeckle(int x, int y, int alpha) const
    {
        int sum[3] = {0, 0, 0}, n = 0;
        for (int j = y - 1; j <= y + 1; ++j)
            for (int i = x - 1; i <= x + 1; ++i) {
                if (i < 0 || j < 0 || i >= w || j >= h || (i == x && j == y) || !On(i, j)) continue;
                for (int k = 0; k < 3; ++k) sum[k] += Byte(i, j, k);
                ++n;
            }
        Rgb out{Byte(x, y, 0), Byte(x, y, 1), Byte(x, y, 2)};
        if (n == 0) return out;
        int deviation = 0;
        for (int k = 0; k < 3; ++k) deviation = std::max(deviation, std::abs(sum[k] / n - out[k]));
        const int gain = 255 - (255 - deviation) * (255 - deviation) / 255;
        const int weight = gain * alpha / 255;
        for (int k = 0; k < 3; ++k) out[k] += (sum[k] / n - out[k]) * weight / 255;  // C++ division truncates
        return out;
    }
    // The colour and the mask byte.
    Rgba PixelBlur(int x, int y, int adjusted) const
    {
        int sum[4] = {0, 0, 0, 0}, n = 0;
        for (int j = y - 1; j <= y + 1; ++j)
            for (int i = x - 1; i <= x + 1; ++i) {
                if (i < 0 || j < 0 || i >= w || j >= h || !On(i, j)) continue;
                for (int k = 0; k < 3; ++k) sum[k] += Byte(i, j, k);
                sum[3] += mask[j * w + i];
                ++n;
            }
        const int m = mask[y * w + x];
        Rgba out{Byte(x, y, 0), Byte(x, y, 1), Byte(x, y, 2), m};
        if (n == 0) return out;
        for (int k = 0; k < 3; ++k) out[k] += (sum[k] / n - out[k]) * adjusted / 255;
        out[3] += (sum[3] / n - m) * adjusted / 255;
        return out;
    }
};

// A random 13 x 9 map (a fifth of it off the islands, a random mask) painted
// at one overlay byte, every texel against the reference.
TEST_F(MapWindowMembers, RandomMapsMatchTheReference)
{
    std::mt19937 random(41);
    for (int blend : {TVX_BLEND_DESPECKLE, TVX_BLEND_PIXEL_BLUR}) {
        for (int alpha : {255, 131, 0}) {
            SCOPED_TRACE(testing::Message() << "blend " << blend << ", alpha " << alpha);
            Field field(13, 9, {0, 0, 0});
            for (auto& b : field.canvas.layer) b = static_cast<unsigned char>(random() % 256);
            for (auto& m : field.canvas.mask) m = static_cast<unsigned char>(random() % 256);
            for (auto& o : field.canvas.overdraw) o = random() % 5 == 0 ? 0 : 255;
            const Reference ref{13, 9, field.canvas.layer, field.canvas.mask, field.canvas.overdraw};
            field.Paint(blend, alpha, true);
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 13; ++x) {
                    const int m = ref.mask[y * 13 + x];
                    if (blend == TVX_BLEND_DESPECKLE) {
                        ASSERT_EQ(field.At(x, y), ref.Despeckle(x, y, alpha)) << x << ", " << y;
                        ASSERT_EQ(field.MaskByte(x, y), m + (255 - m) * alpha / 255) << x << ", " << y;
                    } else {
                        const Rgba expected = ref.PixelBlur(x, y, AdjustAlphaConsiderMask_Table[m * 256 + alpha]);
                        ASSERT_EQ(field.At(x, y), (Rgb{expected[0], expected[1], expected[2]})) << x << ", " << y;
                        ASSERT_EQ(field.MaskByte(x, y), expected[3]) << x << ", " << y;
                    }
                }
        }
    }
}

}  // namespace
