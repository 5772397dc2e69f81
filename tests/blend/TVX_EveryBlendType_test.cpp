// One table over every blend type of the dispatch table: a stroke whose
// overlay is a disc changes texels (colour or mask) only inside the disc,
// changes some inside it, and no type refuses; under "Lock Alpha Mask" no
// type changes a mask byte; the ids without a member refuse and write
// nothing.
#include "BlendCanvas.h"

namespace {

class EveryBlendType : public BlendMemberTest {};

// The sources of the table: a 12 x 12 map of mixed colours and masks, a
// picture of mixed pixels, a disc of overlay bytes 255 around texel (5, 6).
struct Footprint {
    Canvas canvas{12, 12};
    std::vector<unsigned char> picture;
    Footprint() : picture(16 * 16 * 4)
    {
        for (size_t i = 0; i < canvas.layer.size(); ++i) canvas.layer[i] = static_cast<unsigned char>((i * 89) % 256);
        for (size_t i = 0; i < canvas.mask.size(); ++i) canvas.mask[i] = static_cast<unsigned char>(60 + (i * 37) % 150);
        for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<unsigned char>((i * 53 + 11) % 256);
        std::fill(canvas.overdraw.begin(), canvas.overdraw.end(), 255);
        std::fill(canvas.overlay.begin(), canvas.overlay.end(), 0);
        // Texel (x, y) reads overlay pixel (x + 8, y + 8).
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                if (Inside(x, y)) canvas.overlay[(y + 8) * canvas.overlayW + x + 8] = 255;
    }
    static bool Inside(int x, int y) { return (x - 5) * (x - 5) + (y - 6) * (y - 6) <= 9; }
};

TEST_F(EveryBlendType, ChangesOnlyInsideTheStrokeAndNeverRefuses)
{
    int members = 0;
    for (int run = 0; run < 2 * (TVX_BLEND_TYPE_COUNT + 2); ++run) {
        const int blend = run / 2 - 1;
        const bool lock = run % 2 == 1;
        SCOPED_TRACE(testing::Message() << "blend " << blend << " " << TVX_BlendTypeLabel(blend)
                                        << (lock ? ", Lock Alpha Mask" : ""));
        Footprint f;
        f.canvas.Prepare();
        const std::vector<unsigned char> colour = f.canvas.layer, mask = f.canvas.mask;
        TVX_RasterizeOptions o = f.canvas.Covering();
        SetColor(o, ByteToUnit(200), ByteToUnit(90), ByteToUnit(30));
        // The picture spans the map: texel (x, y) reads pixel (x + 2, y + 2).
        o.colorMapPixels = f.picture.data();
        o.colorMapWidth = o.colorMapHeight = 16;
        o.colorMapBytesPerPixel = 4;
        const float corners[3][2] = {{-4.0f, -4.0f}, {40.0f, -4.0f}, {-4.0f, 40.0f}};
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 2; ++a) o.textureCoordinate[k][a] = (corners[k][a] + 2.0f) / 16.0f;
        TVX_BlendContext context;
        context.strength = 0.8f;
        context.randomSeed = 99;
        context.lockAlphaMask = lock;
        context.edgeThickness = 0.02f;
        context.neutralizeSampleRadius = 0.03f;
        context.neutralizeLightness = 0.3f;
        const bool painted = TVX_DispatchBlendTriangle(blend, o, context);
        if (!TVX_BlendTypeHasMember(blend)) {
            EXPECT_FALSE(painted);
            EXPECT_EQ(f.canvas.layer, colour);
            EXPECT_EQ(f.canvas.mask, mask);
            continue;
        }
        members += lock ? 0 : 1;
        EXPECT_TRUE(painted);
        if (lock) {
            EXPECT_EQ(f.canvas.mask, mask);
        }
        int changedInside = 0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x) {
                const size_t i = static_cast<size_t>(y) * 12 + x;
                const bool changed = std::equal(colour.begin() + i * 3, colour.begin() + i * 3 + 3,
                                                f.canvas.layer.begin() + i * 3) == false ||
                                     mask[i] != f.canvas.mask[i];
                if (!changed) continue;
                ASSERT_TRUE(Footprint::Inside(x, y)) << "texel " << x << ", " << y;
                ++changedInside;
            }
        if (!lock) {
            EXPECT_GT(changedInside, 0);
        }
    }
    EXPECT_EQ(members, 38);
}

}  // namespace
