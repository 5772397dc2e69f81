/*
 * Pins the layer mixers byte for byte, first against hand-worked pixels and then against a plain
 * reference built from the shaders. A mixer changes the result colour and alpha in place, as far
 * as the layer's effective coverage allows, so tests that need the input afterwards copy it before
 * mixing. The fixture builds the lookup tables before each test. Other tests cover the compositing
 * steps around the mixers: the fills that prepare a block, and the row pass that turns covered
 * colour into plain colour or lays it over a background.
 */
#include "scene/TVX_LayerBlendModes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/KZMMath.h"
#include "scene/TVX_BlendShaders.h"
#include "ReferenceCompositor.h"

namespace {

// Fixture of the mixer tests. googletest makes a fresh one for each test, so the tables are
// rebuilt every time and no test depends on another having run first.
struct LayerBlendModes : testing::Test {
    void SetUp() override
    {
        // Has to come before any expected value is computed with KZMDivideBy255, whose results
        // stand for this table in the last test.
        CreateDivideBy255Table();
        Create_Adjust_Saturation_Before_Lightness_To_Target_Table();
        // The map source rebuilds it with cutoff 0 before compositing.
        Create_Saturation_Up_Table(0.0f);
    }
};

// One row of the hand-worked table. The mode is the id given to TVX_GetMixFunction, and the
// expected colour and alpha are what the mixed pixel must hold after a single mix. Tests that only
// want the mixed bytes leave the expected fields empty, since MixOne does not read them.
struct PixelCase {
    int mode;
    unsigned char result[3], layer[3];
    // Coverage of the layer, 0 to 255. In the coverage group the strength scales it; in the amount
    // group it is used as it stands and the strength acts on the target colour instead.
    unsigned char layerAlpha;
    float strength;
    unsigned char expected[3];
    unsigned char expectedAlpha;  // from a result alpha of 64
};

// Mixes one pixel in the middle of a 3 x 2 block; the neighbours must stay.
void MixOne(const PixelCase& c, unsigned char* rgbOut, unsigned char* alphaOut)
{
    // Six pixels in row order, so pixel (1, 1) has index 1 * 3 + 1 = 4 and its colour starts at
    // byte 12. All six begin alike, which makes a write to a wrong pixel show up as a difference
    // from the inputs.
    unsigned char resultRGB[18], resultAlpha[6], layerRGB[18], layerAlpha[6];
    for (int i = 0; i < 6; ++i) {
        std::memcpy(resultRGB + 3 * i, c.result, 3);
        std::memcpy(layerRGB + 3 * i, c.layer, 3);
        resultAlpha[i] = 64;
        layerAlpha[i] = c.layerAlpha;
    }
    // The rectangle is half open: x from 1 up to 2 and y from 1 up to 2 is the single pixel 4. The
    // last two arguments are the size of the whole block; its width turns a row number into an
    // offset.
    TVX_GetMixFunction(c.mode)(c.strength, resultRGB, resultAlpha, layerRGB, layerAlpha, 1, 1, 2, 2, 3, 2);
    for (int i = 0; i < 6; ++i) {
        if (i == 4) continue;
        // A fatal assertion returns from the enclosing function and so needs it to be void, which
        // is why the mixed pixel leaves through pointers.
        ASSERT_EQ(std::memcmp(resultRGB + 3 * i, c.result, 3), 0) << "pixel " << i << " outside the rectangle";
        ASSERT_EQ(resultAlpha[i], 64);
    }
    std::memcpy(rgbOut, resultRGB + 12, 3);
    *alphaOut = resultAlpha[4];
}

// Every mode at the byte edges 0, 128 and 255 with half and full coverage,
// and on a mid colour at half strength (where the coverage and amount groups
// take the strength differently). The three edge pixels of each mode pair
// result and layer channels so that all nine pairs of 0, 128 and 255 occur
// (255 over 255 and 0 over 0 are where products and quotients overflow or
// divide by one). Expected values are worked from the mode's formula, the
// mixing step d + D((r - d) a) and the cover step A + D((255 - A) a).
TEST_F(LayerBlendModes, PixelCasesOfEveryMode)
{
    // Worked row, Normal over {200, 100, 50} with layer {40, 160, 220}: strength 0.5 is byte 127,
    // so coverage 200 becomes D(200 x 127) = 99. Red is 200 + D(-160 x 99) = 200 - 62 = 138, and
    // the alpha is 64 + D(191 x 99) = 64 + 74 = 138. In the amount group the same inputs keep
    // coverage 200 and give 64 + D(191 x 200) = 64 + 149 = 213, so the last column tells the two
    // groups apart.
    const PixelCase cases[] = {
        { 0, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {128, 128, 127}, 159},
        { 0, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {255, 128, 0}, 255},
        { 0, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {138, 123, 116}, 138},
        { 0, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {255, 0, 191}, 159},
        { 0, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {255, 0, 255}, 255},
        { 0, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {64, 192, 64}, 159},
        { 0, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {0, 128, 128}, 255},
        { 1, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {63, 191, 255}, 159},
        { 1, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {127, 255, 255}, 255},
        { 1, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {254, 154, 104}, 138},
        { 1, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {255, 85, 213}, 159},
        { 1, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {255, 170, 255}, 255},
        { 1, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {170, 255, 42}, 159},
        { 1, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {213, 255, 85}, 255},
        { 2, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 65, 192}, 159},
        { 2, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 1, 128}, 255},
        { 2, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {146, 46, 0}, 138},
        { 2, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {170, 0, 43}, 159},
        { 2, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {85, 0, 0}, 255},
        { 2, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {86, 213, 0}, 159},
        { 2, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {43, 170, 0}, 255},
        { 3, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {128, 128, 255}, 159},
        { 3, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {255, 128, 255}, 255},
        { 3, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {200, 123, 116}, 138},
        { 3, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {255, 0, 191}, 159},
        { 3, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {255, 0, 255}, 255},
        { 3, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {128, 255, 64}, 159},
        { 3, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {128, 255, 128}, 255},
        { 4, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 128, 127}, 159},
        { 4, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 128, 0}, 255},
        { 4, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {138, 100, 50}, 138},
        { 4, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {255, 0, 128}, 159},
        { 4, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {255, 0, 128}, 255},
        { 4, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {64, 192, 0}, 159},
        { 4, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {0, 128, 0}, 255},
        { 5, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 96, 127}, 159},
        { 5, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 64, 0}, 255},
        { 5, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {135, 86, 48}, 138},
        { 5, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {255, 0, 128}, 159},
        { 5, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {255, 0, 128}, 255},
        { 5, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {64, 192, 0}, 159},
        { 5, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {0, 128, 0}, 255},
        { 6, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 128, 255}, 159},
        { 6, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 128, 255}, 255},
        { 6, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {189, 105, 61}, 138},
        { 6, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {255, 0, 159}, 159},
        { 6, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {255, 0, 191}, 255},
        { 6, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {96, 255, 0}, 159},
        { 6, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {64, 255, 0}, 255},
        { 7, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {128, 160, 255}, 159},
        { 7, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {255, 192, 255}, 255},
        { 7, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {203, 138, 118}, 138},
        { 7, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {255, 0, 191}, 159},
        { 7, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {255, 0, 255}, 255},
        { 7, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {128, 255, 64}, 159},
        { 7, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {128, 255, 128}, 255},
        { 8, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {128, 129, 128}, 159},
        { 8, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {255, 130, 1}, 255},
        { 8, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {133, 125, 122}, 138},
        { 8, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {255, 0, 191}, 159},
        { 8, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {255, 0, 255}, 255},
        { 8, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {64, 255, 1}, 159},
        { 8, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {0, 255, 2}, 255},
        { 9, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {32, 128, 223}, 159},
        { 9, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {64, 128, 191}, 255},
        { 9, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {183, 106, 67}, 138},
        { 9, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {255, 0, 160}, 159},
        { 9, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {255, 0, 192}, 255},
        { 9, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {96, 255, 0}, 159},
        { 9, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {64, 255, 0}, 255},
        {10, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 191, 255}, 159},
        {10, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 255, 254}, 255},
        {10, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {213, 160, 129}, 138},
        {10, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {255, 0, 191}, 159},
        {10, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {255, 0, 255}, 255},
        {10, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {128, 255, 0}, 159},
        {10, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {127, 255, 0}, 255},
        {11, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 66, 255}, 159},
        {11, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {1, 4, 255}, 255},
        {11, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {123, 66, 38}, 138},
        {11, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {255, 0, 128}, 159},
        {11, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {255, 0, 129}, 255},
        {11, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {64, 255, 0}, 159},
        {11, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {0, 255, 0}, 255},
        {12, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {128, 128, 255}, 159},
        {12, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {255, 128, 255}, 255},
        {12, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {192, 113, 101}, 138},
        {12, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {127, 0, 128}, 159},
        {12, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {0, 0, 127}, 255},
        {12, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {128, 191, 64}, 159},
        {12, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {128, 127, 128}, 255},
        {13, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {128, 64, 255}, 159},
        {13, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {255, 0, 255}, 255},
        {13, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {185, 85, 96}, 138},
        {13, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {127, 0, 128}, 159},
        {13, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {0, 0, 127}, 255},
        {13, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {128, 191, 64}, 159},
        {13, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {128, 127, 128}, 255},
        {14, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {127, 127, 127}, 159},
        {14, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {254, 126, 0}, 255},
        {14, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {142, 120, 108}, 138},
        {14, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {253, 0, 191}, 159},
        {14, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {251, 0, 254}, 255},
        {14, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {64, 255, 125}, 159},
        {14, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {0, 254, 251}, 255},
        {15, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {60, 64, 255}, 159},
        {15, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {120, 0, 254}, 255},
        {15, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {200, 160, 50}, 213},
        {15, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {255, 101, 64}, 159},
        {15, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {254, 203, 0}, 255},
        {15, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {64, 255, 18}, 159},
        {15, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {0, 254, 36}, 255},
        {16, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 191, 191}, 159},
        {16, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 254, 126}, 255},
        {16, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {200, 61, 69}, 213},
        {16, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {152, 0, 191}, 159},
        {16, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {48, 0, 254}, 255},
        {16, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {191, 232, 0}, 159},
        {16, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {254, 209, 0}, 255},
        {17, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 129, 254}, 159},
        {17, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {1, 131, 253}, 255},
        {17, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {201, 101, 52}, 138},
        {17, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {254, 0, 127}, 159},
        {17, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {253, 1, 126}, 255},
        {17, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {97, 191, 0}, 159},
        {17, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {66, 127, 1}, 255},
        {18, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 129, 255}, 159},
        {18, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 131, 254}, 255},
        {18, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {205, 98, 45}, 138},
        {18, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {255, 0, 127}, 159},
        {18, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {254, 0, 126}, 255},
        {18, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {129, 255, 0}, 159},
        {18, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {131, 254, 0}, 255},
        {19, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 129, 255}, 159},
        {19, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 131, 254}, 255},
        {19, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {219, 94, 31}, 138},
        {19, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {255, 0, 127}, 159},
        {19, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {254, 0, 126}, 255},
        {19, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {129, 255, 0}, 159},
        {19, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {131, 254, 0}, 255},
        {20, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {31, 128, 223}, 159},
        {20, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {63, 129, 191}, 255},
        {20, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {174, 108, 76}, 138},
        {20, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {212, 42, 128}, 159},
        {20, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {169, 85, 127}, 255},
        {20, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {129, 234, 21}, 159},
        {20, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {130, 212, 42}, 255},
        {21, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {128, 191, 255}, 159},
        {21, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {255, 255, 255}, 255},
        {21, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {215, 160, 129}, 138},
        {21, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {255, 0, 191}, 159},
        {21, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {255, 0, 255}, 255},
        {21, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {128, 255, 64}, 159},
        {21, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {128, 255, 128}, 255},
        {22, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 64, 255}, 159},
        {22, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 0, 255}, 255},
        {22, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {185, 62, 31}, 138},
        {22, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {127, 0, 64}, 159},
        {22, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {0, 0, 0}, 255},
        {22, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {128, 191, 0}, 159},
        {22, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {128, 127, 0}, 255},
        {23, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {127, 127, 127}, 159},
        {23, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {254, 126, 0}, 255},
        {23, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {136, 122, 114}, 138},
        {23, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {253, 0, 191}, 159},
        {23, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {251, 0, 254}, 255},
        {23, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {64, 255, 125}, 159},
        {23, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {0, 254, 251}, 255},
        {24, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 128, 255}, 159},
        {24, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 128, 255}, 255},
        {24, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {215, 94, 33}, 213},
        {24, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {255, 0, 128}, 159},
        {24, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {255, 0, 129}, 255},
        {24, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {128, 255, 0}, 159},
        {24, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {128, 255, 0}, 255},
        {25, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {36, 128, 219}, 159},
        {25, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {72, 127, 182}, 255},
        {25, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {188, 103, 62}, 213},
        {25, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {205, 49, 128}, 159},
        {25, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {155, 99, 127}, 255},
        {25, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {128, 235, 19}, 159},
        {25, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {127, 215, 39}, 255},
        {26, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 129, 254}, 159},
        {26, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 130, 252}, 255},
        {26, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {199, 100, 50}, 213},
        {26, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {253, 0, 126}, 159},
        {26, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {250, 0, 124}, 255},
        {26, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {129, 254, 0}, 159},
        {26, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {130, 252, 0}, 255},
        {27, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 129, 255}, 159},
        {27, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 131, 254}, 255},
        {27, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {200, 100, 50}, 213},
        {27, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {255, 0, 127}, 159},
        {27, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {254, 0, 126}, 255},
        {27, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {129, 255, 0}, 159},
        {27, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {131, 254, 0}, 255},
        {28, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 128, 255}, 159},
        {28, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 128, 255}, 255},
        {28, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {200, 100, 50}, 213},
        {28, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {255, 0, 128}, 159},
        {28, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {255, 0, 128}, 255},
        {28, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {128, 255, 0}, 159},
        {28, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {128, 255, 0}, 255},
        {29, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 129, 254}, 159},
        {29, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 130, 252}, 255},
        {29, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {199, 100, 50}, 213},
        {29, {255, 0, 128}, {255, 0, 255}, 128, 1.0f, {253, 0, 126}, 159},
        {29, {255, 0, 128}, {255, 0, 255}, 255, 1.0f, {250, 0, 124}, 255},
        {29, {128, 255, 0}, {0, 128, 128}, 128, 1.0f, {129, 254, 0}, 159},
        {29, {128, 255, 0}, {0, 128, 128}, 255, 1.0f, {130, 252, 0}, 255},
    };
    // Each row starts from a fresh block, so their order does not matter. The rows of modes 1 and
    // 2 shift all channels by one amount, the layer's mean times the coverage: {40, 160, 220} has
    // mean 140 and D(140 x 99) = 54, so 200 becomes 254 in mode 1 and 146 in mode 2, clamped at
    // 255 and 0.
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << TVX_BlendTypeName(c.mode) << ", layer alpha " << int(c.layerAlpha)
                                        << ", strength " << c.strength << ", result " << int(c.result[0]));
        unsigned char rgb[3], alpha;
        MixOne(c, rgb, &alpha);
        // Non-fatal checks, so a wrong formula reports all its channels and the later rows still
        // run.
        EXPECT_EQ(rgb[0], c.expected[0]);
        EXPECT_EQ(rgb[1], c.expected[1]);
        EXPECT_EQ(rgb[2], c.expected[2]);
        EXPECT_EQ(alpha, c.expectedAlpha);
    }
}

// Zero coverage changes nothing in any mode; zero strength changes nothing in
// the coverage group, while the amount group still grows the result alpha and
// moves the colour only by rounding toward an unchanged target.
TEST_F(LayerBlendModes, ZeroCoverageAndZeroStrength)
{
    const unsigned char result[3] = {30, 128, 250}, layer[3] = {255, 0, 128};
    for (int mode = 0; mode < 30; ++mode) {
        SCOPED_TRACE(TVX_BlendTypeName(mode));
        unsigned char rgb[3], alpha;
        // Full strength without coverage: the effective coverage is 0 in both groups, so neither
        // colour nor alpha may leave its starting value.
        MixOne({mode, {30, 128, 250}, {255, 0, 128}, 0, 1.0f, {}, 0}, rgb, &alpha);
        EXPECT_EQ(std::memcmp(rgb, result, 3), 0);
        EXPECT_EQ(alpha, 64);
        // The opposite corner, full coverage at strength 0. D(255 x 0) = 0 leaves the coverage
        // group idle, while the amount group still mixes at coverage 255 and takes the alpha to 64
        // + D(191 x 255) = 255.
        MixOne({mode, {30, 128, 250}, {255, 0, 128}, 255, 0.0f, {}, 0}, rgb, &alpha);
        // The amount group by id: Hue Up and Hue Down (15, 16), then the contrast, natural
        // contrast, Highlight and Shade modes (24 to 29). If the ids move or a mode changes group,
        // this condition has to follow.
        const bool amount = mode == 15 || mode == 16 || mode >= 24;
        if (!amount) {
            EXPECT_EQ(std::memcmp(rgb, result, 3), 0);
            EXPECT_EQ(alpha, 64);
        } else {
            EXPECT_EQ(alpha, 255);
            // Contrast row 127 takes 30 to 29 (its factor 1 is applied in
            // single precision); hue shifts of 0 and the HLS trip of this
            // colour give it back unchanged.
            const unsigned char rounded[3] = {29, 128, 250};
            // Only Contrast Up and Contrast Down read that table row. Of the three bytes just the
            // 30 moves, so the other amount modes are held to the exact input.
            const bool contrastRow = mode == 24 || mode == 25;
            EXPECT_EQ(std::memcmp(rgb, contrastRow ? rounded : result, 3), 0)
                << int(rgb[0]) << " " << int(rgb[1]) << " " << int(rgb[2]);
        }
    }
    (void)layer;
}

// Lighten adds light without the layer's cover limiting it: two
// half-covering white Lighten layers over a cleared block give full white at
// a cover of 191. The composite's colour then exceeds its cover (255 x 255 /
// 191 is 340), which is why un-premultiplying it must clamp to 255 instead
// of keeping the low byte (84, a dark speck).
TEST_F(LayerBlendModes, LightenCanExceedTheCover)
{
    // Starts from nonzero bytes so that the fill has something to clear; left in place, the 9s
    // would be added into every sum below. The fill's two colour arguments can be null here
    // because black needs neither.
    unsigned char rgb[3] = {9, 9, 9}, alpha = 9;
    MixMapLayers_FillInBlack(rgb, &alpha, 0, 0, 1, 1, 1, 1, nullptr, nullptr);
    const unsigned char white[3] = {255, 255, 255}, half = 128;
    // Two half covers do not add up to a full one: each layer takes its share of what is still
    // open, first of 255 and then of 127. Lighten adds the same 128 of light both times, which is
    // how the colour gets ahead of the alpha.
    MixMapLayers_Lighten(1.0f, rgb, &alpha, white, &half, 0, 0, 1, 1, 1, 1);
    EXPECT_EQ(rgb[0], 128);  // 0 + D(255 x 128)
    EXPECT_EQ(alpha, 128);   // 0 + D(255 x 128)
    MixMapLayers_Lighten(1.0f, rgb, &alpha, white, &half, 0, 0, 1, 1, 1, 1);
    EXPECT_EQ(rgb[0], 255);  // min(128 + 128, 255)
    EXPECT_EQ(rgb[1], 255);
    EXPECT_EQ(rgb[2], 255);
    EXPECT_EQ(alpha, 191);  // 128 + D(127 x 128)
}

// Single formulas at inputs where they clip, divide by a small number or change sides. All mixes
// but one use full coverage, so that the target itself can be read back, and each starts from a
// fresh pixel, so nothing carries over between them.
TEST_F(LayerBlendModes, EdgeCasesOfTheFormulas)
{
    // Runs MixOne at strength 1 and returns the mixed alpha, which starts at 64; full coverage
    // raises it to 64 + D(191 x 255) = 255. The lists are copied into three-byte fields, so they
    // must hold no more than three values.
    auto mix = [](int mode, std::initializer_list<unsigned char> d, std::initializer_list<unsigned char> s,
                  unsigned char alpha, unsigned char* rgb) {
        PixelCase c{mode, {}, {}, alpha, 1.0f, {}, 0};
        std::copy(d.begin(), d.end(), c.result);
        std::copy(s.begin(), s.end(), c.layer);
        unsigned char a;
        MixOne(c, rgb, &a);
        return a;
    };
    unsigned char rgb[3];
    // Normal, full alpha and strength: an exact copy, full cover.
    EXPECT_EQ(mix(0, {12, 34, 56}, {200, 150, 100}, 255, rgb), 255);
    EXPECT_EQ(rgb[0], 200);
    EXPECT_EQ(rgb[1], 150);
    EXPECT_EQ(rgb[2], 100);
    // Screen of black and Multiply of white leave the colour.
    mix(7, {12, 128, 250}, {0, 0, 0}, 255, rgb);
    // Screen multiplies the inverted bytes: 255 - D((255 - 12) x 255) = 255 - 243 = 12.
    EXPECT_EQ(rgb[0], 12);
    EXPECT_EQ(rgb[1], 128);
    EXPECT_EQ(rgb[2], 250);
    mix(5, {12, 128, 250}, {255, 255, 255}, 255, rgb);
    // D(12 x 255) = 12. Truncation loses nothing here because the product is an exact multiple of
    // 255.
    EXPECT_EQ(rgb[0], 12);
    EXPECT_EQ(rgb[1], 128);
    EXPECT_EQ(rgb[2], 250);
    // Dodge scales channels below 8 down (black stays black); Burn keeps 255.
    mix(10, {0, 4, 8}, {255, 255, 255}, 255, rgb);
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 127);  // min(1020, 255) * 4 / 8
    // 8 is the first byte past the scaled range and gets the clamped quotient in full.
    EXPECT_EQ(rgb[2], 255);
    mix(11, {255, 250, 247}, {0, 0, 0}, 255, rgb);
    EXPECT_EQ(rgb[0], 255);
    // The 5 is the distance 255 - 250, so this is 255 - 159 = 96. At 247 the distance is 8, the
    // fraction reaches one, and the result below falls all the way to 0.
    EXPECT_EQ(rgb[1], 255 - 255 * 5 / 8);
    EXPECT_EQ(rgb[2], 0);
    // Soft Light: 127 and 128 change nothing, 0 takes 64 off, 255 adds 64.
    mix(9, {100, 100, 100}, {127, 128, 0}, 255, rgb);
    EXPECT_EQ(rgb[0], 100);
    EXPECT_EQ(rgb[1], 100);
    // Layer byte 0 lies 128 below the middle, and half of that is taken off: 100 - 64 = 36.
    EXPECT_EQ(rgb[2], 36);
    mix(9, {100, 100, 100}, {255, 255, 255}, 255, rgb);
    EXPECT_EQ(rgb[0], 164);
    // Exclusion of white over 200 at half cover moves toward 55 without passing it.
    mix(12, {200, 200, 200}, {255, 255, 255}, 128, rgb);
    // The target is 200 + 255 - 2 x D(200 x 255) = 55. The exact step would be -145 x 128 / 255 =
    // -72.8; the division truncates toward zero, so it becomes -72 and a partial mix stops short
    // of the target from either side.
    EXPECT_EQ(rgb[0], 128);  // 200 + D(-145 * 128) = 200 - 72
    mix(12, {200, 200, 200}, {255, 255, 255}, 255, rgb);
    EXPECT_EQ(rgb[0], 55);
    // Highlight of a dark pixel keeps its colour but still raises the cover.
    EXPECT_EQ(mix(28, {40, 20, 10}, {255, 255, 255}, 255, rgb), 255);
    // The colour alone could not tell a processed pixel from a skipped one; the returned alpha of
    // 255 above is what shows that the mix took place.
    EXPECT_EQ(rgb[0], 40);
    EXPECT_EQ(rgb[1], 20);
    EXPECT_EQ(rgb[2], 10);
    // Shade of a light pixel likewise.
    EXPECT_EQ(mix(29, {240, 220, 200}, {255, 255, 255}, 255, rgb), 255);
    EXPECT_EQ(rgb[0], 240);
}

TEST_F(LayerBlendModes, NamesAndMixFunctions)
{
    // Samples from the start, middle and end of the id range, then the ids just outside it on both
    // sides. An id is a mode's position in the list, so a mode inserted in between shifts the
    // later ones and breaks these rows.
    const struct {
        int type;
        const char *name, *shortName;
    } cases[] = {
        {0, "Normal", "Norm"},       {1, "Lighten", "Light."},
        {12, "Exclusion", "Excl."},  {16, "Hue Down", "Hue.Dn"},
        {17, "Lightness", "Ltness"}, {25, "Contrast Down", "Con.Down"},
        {27, "Natural Contrast Down", "Nt.Con.Down"},
        {29, "Shade", "Shade"},      {30, "undef", "undef"},
        {-1, "undef", "undef"},
    };
    for (const auto& c : cases) {
        // The getters write into the caller's buffer and are not told its length, so both buffers
        // have the full kTVX_BlendTypeNameSize.
        char name[kTVX_BlendTypeNameSize], shortName[kTVX_BlendTypeNameSize];
        TVX_GetBlendTypeName(c.type, name);
        TVX_GetBlendTypeNameShort(c.type, shortName);
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(shortName, c.shortName);
    }
    // Every id below the count is a mode of its own: a name that fits the
    // buffer with its terminator and a mix function no other id has; the
    // count is the first id without one (so the table above pins it).
    const int count = TVX_GetBlendTypeCount();
    std::vector<TVX_MixMapLayersFunction> mixers;
    for (int type = 0; type < count; ++type) {
        SCOPED_TRACE(type);
        EXPECT_STRNE(TVX_BlendTypeName(type), "undef");
        EXPECT_LT(std::strlen(TVX_BlendTypeName(type)), size_t(kTVX_BlendTypeNameSize));
        // Looked up among the mixers of the smaller ids before its own is added, so each pair of
        // ids is compared once and an entry repeated for two modes is caught.
        EXPECT_EQ(std::count(mixers.begin(), mixers.end(), TVX_GetMixFunction(type)), 0);
        mixers.push_back(TVX_GetMixFunction(type));
    }
    EXPECT_STREQ(TVX_BlendTypeName(count), "undef");
    // An id on either side of the range yields the Normal mixer and not a null pointer, so the
    // result can still be called.
    EXPECT_EQ(TVX_GetMixFunction(30), &MixMapLayers_Normal);
    EXPECT_EQ(TVX_GetMixFunction(-1), &MixMapLayers_Normal);
    EXPECT_EQ(TVX_GetMixFunction(7), &MixMapLayers_Screen);
    EXPECT_EQ(TVX_GetMixFunction(29), &MixMapLayers_Shade);
}

TEST_F(LayerBlendModes, FillsOfTheCompositingPass)
{
    // 77 and 99 are values neither fill writes, so an untouched pixel can be told from a filled
    // one.
    std::vector<unsigned char> rgb(12 * 10 * 3, 77), alpha(12 * 10, 99);
    const unsigned char a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    // Covers columns 2 to 10 and rows 1 to 8. It begins inside a grid cell in both directions, so
    // a pattern counted from the rectangle's own corner would not match.
    MixMapLayers_FillInGrid(rgb.data(), alpha.data(), 2, 1, 11, 9, 12, 10, a, b);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            const int i = y * 12 + x;
            if (x < 2 || x >= 11 || y < 1 || y >= 9) {
                ASSERT_EQ(rgb[3 * i], 77);
                ASSERT_EQ(alpha[i], 99);
                continue;
            }
            // Cells are 4 x 4 pixels counted from the image's corner, so fills of neighbouring
            // rectangles join in one pattern. Pixel (2, 1) has the bit of value 4 clear in both
            // coordinates and gets b; (4, 1) differs and gets a; (4, 4) has it set in both and
            // gets b again.
            const unsigned char* expected = ((x & 4) != (y & 4)) ? a : b;
            ASSERT_EQ(std::memcmp(&rgb[3 * i], expected, 3), 0) << x << ", " << y;
            // The grid sets a colour but no cover, so the first layer mixed over it starts from
            // alpha 0.
            ASSERT_EQ(alpha[i], 0);
        }
    // A corner of 3 x 2 pixels that meets the grid only at pixel (2, 1). The third byte there was
    // 6 from colour b, so reading 0 shows that black went over it even though a and b are passed
    // again.
    MixMapLayers_FillInBlack(rgb.data(), alpha.data(), 0, 0, 3, 2, 12, 10, a, b);
    EXPECT_EQ(rgb[3 * (1 * 12 + 2) + 2], 0);
    EXPECT_EQ(alpha[1 * 12 + 2], 0);
    EXPECT_EQ(rgb[3 * (1 * 12 + 3)], 4);   // column 3 left alone (grid colour b)
    // Pixel (0, 2) is just below the black rectangle and left of the grid, so it still has its
    // first alpha.
    EXPECT_EQ(alpha[2 * 12 + 0], 99);
}

// The rasterizer hands a shader the image's previous pixel, the brush colour
// and the stroke's alpha: the destination is the source moved toward the
// mode's target, byte 3 left alone.
TEST_F(LayerBlendModes, ShadersBlendForTheRasterizer)
{
    TVX_Shader_Normal normal;
    const unsigned char source[4] = {0, 128, 255, 9}, color[3] = {255, 128, 0};
    unsigned char destination[4] = {1, 1, 1, 42};
    // No strength has been set yet and the bytes below are those of full strength, so a new shader
    // mixes unscaled: the first channel is 0 + D(255 x 128) = 128, the third 255 - 128 = 127.
    normal.BlendPixel(destination, source, color, 128);
    EXPECT_EQ(destination[0], 128);
    EXPECT_EQ(destination[1], 128);
    EXPECT_EQ(destination[2], 127);
    EXPECT_EQ(destination[3], 42);
    // Strength 0 brings the effective coverage to 0, but the destination still holds 128, 128, 127
    // from the blend above. The comparison therefore passes only if BlendPixel writes the source
    // colour through instead of skipping the pixel.
    normal.SetStrength(0.0f);
    normal.BlendPixel(destination, source, color, 255);
    EXPECT_EQ(std::memcmp(destination, source, 3), 0);
    TVX_Shader_ContrastUp contrast;
    unsigned char same[4] = {0, 128, 255, 0};
    // Source and destination are one buffer here, so blending must not depend on their being
    // separate. The expected bytes agree with the mode 24 row for 0, 128 and 255 at full coverage,
    // where both ends and the middle stay in place.
    contrast.BlendPixel(same, same, color, 255);  // in place, amount group
    EXPECT_EQ(same[0], 0);
    EXPECT_EQ(same[1], 128);
    EXPECT_EQ(same[2], 255);
}

}  // namespace

// --- The mixers against the shaders -------------------------------------------

namespace {

// Bytes that favour the edges of the formulas (0, 1, 127, 128, 254, 255).
struct EdgeRandom {
    // The generator's whole state. The same seed gives the same bytes on every run, so a failure
    // can be repeated.
    uint32_t seed;
    unsigned char Next()
    {
        // Unsigned arithmetic wraps at 32 bits, so the product needs no reduction of its own.
        seed = seed * 1664525u + 1013904223u;
        static constexpr unsigned char kEdges[] = {0, 1, 127, 128, 254, 255};
        // The top two bits choose: when both are 0, about one draw in four, the byte comes from
        // kEdges, otherwise it is bits 20 to 27. From seed 1 the next state is 1015568748, which
        // is below 2^30, and (1015568748 >> 8) % 6 = 3 picks 128.
        return (seed >> 30) == 0 ? kEdges[(seed >> 8) % 6] : static_cast<unsigned char>(seed >> 20);
    }
};

// One mixing of a rectangle of a width x height scene, by the mixer under
// test and by the reference, on the same inputs.
struct MixScene {
    int width, height;
    // Colours take three bytes a pixel and alphas one, row by row. rgb and alpha must stay
    // declared before the layer planes: members are initialised in declaration order, and the
    // layer planes take their sizes from the first two.
    std::vector<unsigned char> rgb, alpha, layerRGB, layerAlpha;
    // Takes the generator by reference so that its state moves on: the caller's next draw
    // continues after the scene's last byte.
    MixScene(int w, int h, EdgeRandom& random)
        : width(w), height(h), rgb(size_t(w) * h * 3), alpha(size_t(w) * h), layerRGB(rgb.size()),
          layerAlpha(alpha.size())
    {
        for (auto* bytes : {&rgb, &alpha, &layerRGB, &layerAlpha})
            for (unsigned char& byte : *bytes) byte = random.Next();
    }
    // Writes over rgb and alpha and only reads the layer planes. Repeated calls therefore build on
    // the earlier result, and a test that needs the input must copy the scene first.
    void Mix(int mode, float strength, int x0, int y0, int x1, int y1)
    {
        TVX_GetMixFunction(mode)(strength, rgb.data(), alpha.data(), layerRGB.data(), layerAlpha.data(), x0, y0, x1,
                                 y1, width, height);
    }
    // The same with the plain pixel-by-pixel mixer built from the shaders,
    // which every faster mixer must reproduce byte for byte.
    void MixReference(int mode, float strength, int x0, int y0, int x1, int y1)
    {
        ReferenceMix(mode, strength, rgb.data(), alpha.data(), layerRGB.data(), layerAlpha.data(), x0, y0, x1, y1,
                     width);
    }
};

// Both ends, some fractions between them, and 0.999, which is close to full strength but must not
// be treated as exactly 1.
constexpr float kStrengths[] = {0.0f, 1.0f / 255.0f, 0.25f, 0.5f, 0.8f, 0.999f, 1.0f};

}  // namespace

// Every mode on a fixed scene (edge-heavy random colours, coverages and
// result alphas, a rectangle inside the image at seven strengths, each
// mixing onto the previous result) gives the shaders' bytes, and nothing
// outside the rectangle changes.
TEST_F(LayerBlendModes, SuccessiveMixesOfARectangleEqualTheShaders)
{
    for (int mode = 0; mode < kTVX_BlendTypeCount; ++mode) {
        SCOPED_TRACE(TVX_BlendTypeName(mode));
        EdgeRandom random{static_cast<uint32_t>(7 + mode)};
        // The rectangle used below spans 57 of 61 columns and 5 of 7 rows. That leaves a border on
        // all four sides to check for stray writes, and 57 is odd, so a row never divides evenly
        // into vector-sized runs.
        MixScene scene(61, 7, random);
        MixScene reference = scene;
        // Kept from before the first mix; both the border check and the count of changed pixels
        // compare with it.
        const MixScene before = scene;
        // Both scenes take the strengths in the same order without a reset, so later mixes also
        // run on alphas and colours that earlier ones produced.
        for (float strength : kStrengths) {
            scene.Mix(mode, strength, 2, 1, 59, 6);
            reference.MixReference(mode, strength, 2, 1, 59, 6);
        }
        ASSERT_EQ(scene.rgb, reference.rgb);
        ASSERT_EQ(scene.alpha, reference.alpha);
        int changed = 0;
        for (int i = 0; i < 61 * 7; ++i) {
            const int x = i % 61, y = i / 61;
            const bool inside = x >= 2 && x < 59 && y >= 1 && y < 6;
            const bool same = scene.alpha[i] == before.alpha[i] &&
                              std::memcmp(&scene.rgb[3 * i], &before.rgb[3 * i], 3) == 0;
            if (!inside) {
                ASSERT_TRUE(same) << x << ", " << y;
            }
            changed += !same;
        }
        // Guards against a mixer and a reference that agree because neither does anything: of 57 x
        // 5 = 285 pixels, more than 142 must differ from the start.
        EXPECT_GT(changed, 57 * 5 / 2) << "the mixes change most of the rectangle";
    }
}

// Every pair of result and layer bytes in every channel position, at
// coverages around the edges and strengths of both groups' interest, and a
// quarter of a million random pixels per mode: the mixers equal the shaders.
TEST_F(LayerBlendModes, MixersEqualTheShadersOverEveryBytePair)
{
    const unsigned char coverages[] = {0, 1, 128, 200, 255};
    // The constructor fills all four planes, but only the result alphas stay random: the loop
    // below overwrites both colour planes, and each mix sets its own layer alpha.
    EdgeRandom alphas{1};
    MixScene pairs(256, 256, alphas);
    for (int i = 0; i < 256 * 256; ++i) {
        // Row d and column s run through all 65536 byte pairs. The first channel mixes s onto d,
        // the second d onto s, and the third 255 - s onto d ^ 0x5a; both of those mappings are
        // one-to-one, so the third channel meets every pair as well. Pixel 0 has result {0, 0, 90}
        // and layer {0, 0, 255}.
        const int d = i >> 8, s = i & 255;
        const unsigned char result[3] = {static_cast<unsigned char>(d), static_cast<unsigned char>(s),
                                         static_cast<unsigned char>(d ^ 0x5a)};
        const unsigned char layer[3] = {static_cast<unsigned char>(s), static_cast<unsigned char>(d),
                                        static_cast<unsigned char>(255 - s)};
        std::memcpy(&pairs.rgb[3 * i], result, 3);
        std::memcpy(&pairs.layerRGB[3 * i], layer, 3);
    }
    for (int mode = 0; mode < kTVX_BlendTypeCount; ++mode) {
        SCOPED_TRACE(TVX_BlendTypeName(mode));
        // Three strengths by five coverages make fifteen mixes of all pairs for each mode.
        // Coverages 0 and 1 lie on either side of the point where a pixel drops out entirely.
        for (float strength : {0.0f, 0.5f, 1.0f})
            for (unsigned char coverage : coverages) {
                MixScene scene = pairs;
                std::fill(scene.layerAlpha.begin(), scene.layerAlpha.end(), coverage);
                // Copied before either mix runs, because both write over their input.
                MixScene reference = scene;
                scene.Mix(mode, strength, 0, 0, 256, 256);
                reference.MixReference(mode, strength, 0, 0, 256, 256);
                ASSERT_EQ(scene.rgb, reference.rgb) << "coverage " << int(coverage) << ", strength " << strength;
                ASSERT_EQ(scene.alpha, reference.alpha) << "coverage " << int(coverage) << ", strength " << strength;
            }
        EdgeRandom random{static_cast<uint32_t>(1000 + mode)};
        MixScene scene(500, 500, random);
        MixScene reference = scene;
        // Drawn from the same generator after the scene has used 500 x 500 x 8 bytes, so it
        // differs between modes yet repeats on every run. Dividing a byte by 255 keeps it within 0
        // to 1.
        const float strength = static_cast<float>(random.Next()) / 255.0f;
        scene.Mix(mode, strength, 0, 0, 500, 500);
        reference.MixReference(mode, strength, 0, 0, 500, 500);
        ASSERT_EQ(scene.rgb, reference.rgb) << "random pixels, strength " << strength;
        ASSERT_EQ(scene.alpha, reference.alpha) << "random pixels, strength " << strength;
    }
}

// The last step of compositing, for every pair of coverage and colour byte:
// plain colour c x 255 / a limited to 255 (0 where a is 0; a colour above its
// coverage saturates), then over a background b + D((c - b) a). Rows of odd
// lengths check the tail of a row; nothing past it is written.
TEST_F(LayerBlendModes, PostMixOfEveryCoverageAndColour)
{
    for (int length : {256, 61, 1}) {
        SCOPED_TRACE(testing::Message() << length << " pixels");
        for (bool overBackground : {false, true})
            for (int a = 0; a < 256; ++a) {
                // The three bytes of 0xEE past the row are a guard. expected is copied while rgb
                // holds nothing else, so the final comparison covers the guard along with the
                // colours.
                std::vector<unsigned char> rgb(3 * length + 3, 0xEE), alpha(length, static_cast<unsigned char>(a));
                std::vector<unsigned char> background(3 * length), expected(rgb);
                for (int i = 0; i < 3 * length; ++i) {
                    // 7 shares no factor with 256, so 256 steps in a row visit each byte value
                    // once. The longest row has 768 colour bytes and so meets every value three
                    // times at each coverage; the shorter rows only sample them.
                    const int c = (i * 7 + a) & 255;
                    rgb[i] = static_cast<unsigned char>(c);
                    background[i] = static_cast<unsigned char>(255 - i % 200);
                    // Undoes the coverage: colour 64 at coverage 128 is 64 x 255 / 128 = 127. Over
                    // background byte 255 that becomes 255 + D((127 - 255) x 128) = 255 - 64 =
                    // 191. Coverage 0 is handled first because it cannot be a divisor; over a
                    // background it adds D(0) and leaves the background byte.
                    const int plain = a == 0 ? 0 : std::min(c * 255 / a, 255);
                    expected[i] = static_cast<unsigned char>(
                        overBackground ? background[i] + KZMDivideBy255((plain - background[i]) * a) : plain);
                }
                // Converts the row in place; a null background asks for the plain colour.
                MixMapLayers_PostMixRow(rgb.data(), alpha.data(), overBackground ? background.data() : nullptr,
                                        length);
                ASSERT_EQ(rgb, expected) << "coverage " << a << (overBackground ? ", over the background" : "");
            }
    }
}

// The mixers divide by 255 without the table. Every product they divide is
// one of two bytes or of a byte and a byte difference: every result byte d,
// layer byte s and coverage c (Normal at full strength moves d by D((s - d)
// c) and the cover A by D((255 - A) c)), and every coverage and strength
// byte (D(c k), shown by moving 0 toward 255), against DivideBy255Table.
TEST_F(LayerBlendModes, MixersDivideBy255AsTheTableForEveryByteTriple)
{
    // One image of 256 x 256 pixels holds every pair of d (row) and s (column). The loop over c
    // adds the coverage, which makes 2^24 triples in all.
    std::vector<unsigned char> rgb(3 * 65536), alpha(65536), layer(3 * 65536), coverage(65536);
    for (int c = 0; c < 256; ++c) {
        for (int i = 0; i < 65536; ++i) {
            const int d = i >> 8, s = i & 255;
            // Written again for each coverage, since the mix before has changed rgb and alpha.
            // Strength 1 leaves the coverage unscaled, as D(c x 255) = c.
            rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = static_cast<unsigned char>(d);
            layer[3 * i] = layer[3 * i + 1] = layer[3 * i + 2] = static_cast<unsigned char>(s);
            // The result alpha takes d too, so the cover step goes through every pair of d and c
            // in the same pass.
            alpha[i] = static_cast<unsigned char>(d);
            coverage[i] = static_cast<unsigned char>(c);
        }
        MixMapLayers_Normal(1.0f, rgb.data(), alpha.data(), layer.data(), coverage.data(), 0, 0, 256, 256, 256, 256);
        int differences = 0;
        for (int i = 0; i < 65536; ++i) {
            const int d = i >> 8, s = i & 255;
            // s - d runs from -255 to 255, so negative products are divided as well: d = 200, s =
            // 55 and c = 128 give 200 + D(-18560) = 200 - 72 = 128.
            const unsigned char moved = static_cast<unsigned char>(d + KZMDivideBy255((s - d) * c));
            const unsigned char covered = static_cast<unsigned char>(d + KZMDivideBy255((255 - d) * c));
            // Counted here and asserted once per coverage, which avoids an assertion for each of
            // the 65536 pixels.
            differences += rgb[3 * i] != moved || rgb[3 * i + 2] != moved || alpha[i] != covered;
        }
        ASSERT_EQ(differences, 0) << "coverage " << c;
    }
    for (int k = 0; k < 256; ++k) {
        // The added half puts the strength in the middle of byte k's range, so single-precision
        // rounding cannot push it into a neighbouring byte; k = 127 gives exactly 0.5. For k = 255
        // the strength is slightly above 1 and must still act as byte 255.
        const float strength = (static_cast<float>(k) + 0.5f) / 255.0f;  // strength byte k
        // This part uses only the first row of the large buffers: 256 pixels, or 768 colour bytes.
        std::fill(rgb.begin(), rgb.begin() + 768, 0);
        std::fill(layer.begin(), layer.begin() + 768, 255);
        // Coverage follows the column. With the result alpha at 0, the cover step D(255 x e) gives
        // back the effective coverage e itself.
        for (int c = 0; c < 256; ++c) coverage[c] = static_cast<unsigned char>(c), alpha[c] = 0;
        MixMapLayers_Normal(strength, rgb.data(), alpha.data(), layer.data(), coverage.data(), 0, 0, 256, 1, 256, 1);
        for (int c = 0; c < 256; ++c) {
            // Moving 0 toward 255 by e also gives D(255 x e) = e, so colour and alpha both show e
            // = D(c x k) directly. For c = 200 and k = 127 that is 99, the value used in the
            // worked Normal row.
            ASSERT_EQ(rgb[3 * c], KZMDivideBy255(c * k)) << "coverage " << c << ", strength byte " << k;
            ASSERT_EQ(alpha[c], KZMDivideBy255(c * k)) << "coverage " << c << ", strength byte " << k;
        }
    }
}
