#include "scene/TVX_LayerBlendModes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/KZMMath.h"
#include "scene/TVX_BlendShaders.h"

namespace {

struct LayerBlendModes : testing::Test {
    void SetUp() override
    {
        CreateDivideBy255Table();
        Create_Adjust_Saturation_Before_Lightness_To_Target_Table();
        // The map source rebuilds it with cutoff 0 before compositing.
        Create_Saturation_Up_Table(0.0f);
    }
};

struct PixelCase {
    int mode;
    unsigned char result[3], layer[3];
    unsigned char layerAlpha;
    float strength;
    unsigned char expected[3];
    unsigned char expectedAlpha;  // from a result alpha of 64
};

// Mixes one pixel in the middle of a 3 x 2 block; the neighbours must stay.
void MixOne(const PixelCase& c, unsigned char* rgbOut, unsigned char* alphaOut)
{
    unsigned char resultRGB[18], resultAlpha[6], layerRGB[18], layerAlpha[6];
    for (int i = 0; i < 6; ++i) {
        std::memcpy(resultRGB + 3 * i, c.result, 3);
        std::memcpy(layerRGB + 3 * i, c.layer, 3);
        resultAlpha[i] = 64;
        layerAlpha[i] = c.layerAlpha;
    }
    TVX_GetMixFunction(c.mode)(c.strength, resultRGB, resultAlpha, layerRGB, layerAlpha, 1, 1, 2, 2, 3, 2);
    for (int i = 0; i < 6; ++i) {
        if (i == 4) continue;
        ASSERT_EQ(std::memcmp(resultRGB + 3 * i, c.result, 3), 0) << "pixel " << i << " outside the rectangle";
        ASSERT_EQ(resultAlpha[i], 64);
    }
    std::memcpy(rgbOut, resultRGB + 12, 3);
    *alphaOut = resultAlpha[4];
}

// Every mode at the byte edges 0, 128 and 255 with half and full coverage,
// and on a mid colour at half strength (where the coverage and amount groups
// take the strength differently).
TEST_F(LayerBlendModes, PixelCasesOfEveryMode)
{
    const PixelCase cases[] = {
        { 0, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {128, 128, 127}, 159},
        { 0, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {255, 128, 0}, 255},
        { 0, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {138, 123, 116}, 138},
        { 1, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {63, 191, 255}, 159},
        { 1, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {127, 255, 255}, 255},
        { 1, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {254, 154, 104}, 138},
        { 2, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 65, 192}, 159},
        { 2, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 1, 128}, 255},
        { 2, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {146, 46, 0}, 138},
        { 3, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {128, 128, 255}, 159},
        { 3, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {255, 128, 255}, 255},
        { 3, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {200, 123, 116}, 138},
        { 4, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 128, 127}, 159},
        { 4, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 128, 0}, 255},
        { 4, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {138, 100, 50}, 138},
        { 5, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 96, 127}, 159},
        { 5, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 64, 0}, 255},
        { 5, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {135, 86, 48}, 138},
        { 6, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 128, 255}, 159},
        { 6, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 128, 255}, 255},
        { 6, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {189, 105, 61}, 138},
        { 7, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {128, 160, 255}, 159},
        { 7, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {255, 192, 255}, 255},
        { 7, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {203, 138, 118}, 138},
        { 8, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {128, 129, 128}, 159},
        { 8, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {255, 130, 1}, 255},
        { 8, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {133, 125, 122}, 138},
        { 9, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {32, 128, 223}, 159},
        { 9, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {64, 128, 191}, 255},
        { 9, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {183, 106, 67}, 138},
        {10, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 191, 255}, 159},
        {10, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 255, 254}, 255},
        {10, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {213, 160, 129}, 138},
        {11, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 66, 255}, 159},
        {11, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {1, 4, 255}, 255},
        {11, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {123, 66, 38}, 138},
        {12, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {128, 128, 255}, 159},
        {12, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {255, 128, 255}, 255},
        {12, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {192, 113, 101}, 138},
        {13, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {128, 64, 255}, 159},
        {13, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {255, 0, 255}, 255},
        {13, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {185, 85, 96}, 138},
        {14, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {127, 127, 127}, 159},
        {14, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {254, 126, 0}, 255},
        {14, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {142, 120, 108}, 138},
        {15, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {60, 64, 255}, 159},
        {15, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {120, 0, 254}, 255},
        {15, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {200, 160, 50}, 213},
        {16, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 191, 191}, 159},
        {16, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 254, 126}, 255},
        {16, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {200, 61, 69}, 213},
        {17, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 129, 254}, 159},
        {17, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {1, 131, 253}, 255},
        {17, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {201, 101, 52}, 138},
        {18, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 129, 255}, 159},
        {18, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 131, 254}, 255},
        {18, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {205, 98, 45}, 138},
        {19, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 129, 255}, 159},
        {19, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 131, 254}, 255},
        {19, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {219, 94, 31}, 138},
        {20, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {31, 128, 223}, 159},
        {20, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {63, 129, 191}, 255},
        {20, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {174, 108, 76}, 138},
        {21, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {128, 191, 255}, 159},
        {21, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {255, 255, 255}, 255},
        {21, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {215, 160, 129}, 138},
        {22, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 64, 255}, 159},
        {22, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 0, 255}, 255},
        {22, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {185, 62, 31}, 138},
        {23, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {127, 127, 127}, 159},
        {23, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {254, 126, 0}, 255},
        {23, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {136, 122, 114}, 138},
        {24, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 128, 255}, 159},
        {24, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 128, 255}, 255},
        {24, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {215, 94, 33}, 213},
        {25, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {36, 128, 219}, 159},
        {25, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {72, 127, 182}, 255},
        {25, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {188, 103, 62}, 213},
        {26, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 129, 254}, 159},
        {26, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 130, 252}, 255},
        {26, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {199, 100, 50}, 213},
        {27, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 129, 255}, 159},
        {27, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 131, 254}, 255},
        {27, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {200, 100, 50}, 213},
        {28, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 128, 255}, 159},
        {28, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 128, 255}, 255},
        {28, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {200, 100, 50}, 213},
        {29, {0, 128, 255}, {255, 128, 0}, 128, 1.0f, {0, 129, 254}, 159},
        {29, {0, 128, 255}, {255, 128, 0}, 255, 1.0f, {0, 130, 252}, 255},
        {29, {200, 100, 50}, {40, 160, 220}, 200, 0.5f, {199, 100, 50}, 213},

    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << TVX_BlendTypeName(c.mode) << ", layer alpha " << int(c.layerAlpha)
                                        << ", strength " << c.strength << ", result " << int(c.result[0]));
        unsigned char rgb[3], alpha;
        MixOne(c, rgb, &alpha);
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
        MixOne({mode, {30, 128, 250}, {255, 0, 128}, 0, 1.0f, {}, 0}, rgb, &alpha);
        EXPECT_EQ(std::memcmp(rgb, result, 3), 0);
        EXPECT_EQ(alpha, 64);
        MixOne({mode, {30, 128, 250}, {255, 0, 128}, 255, 0.0f, {}, 0}, rgb, &alpha);
        const bool amount = mode == 15 || mode == 16 || mode >= 24;
        if (!amount) {
            EXPECT_EQ(std::memcmp(rgb, result, 3), 0);
            EXPECT_EQ(alpha, 64);
        } else {
            EXPECT_EQ(alpha, 255);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(rgb[k], result[k], 4) << "channel " << k;
        }
    }
    (void)layer;
}

TEST_F(LayerBlendModes, EdgeCasesOfTheFormulas)
{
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
    EXPECT_EQ(rgb[0], 12);
    EXPECT_EQ(rgb[1], 128);
    EXPECT_EQ(rgb[2], 250);
    mix(5, {12, 128, 250}, {255, 255, 255}, 255, rgb);
    EXPECT_EQ(rgb[0], 12);
    EXPECT_EQ(rgb[1], 128);
    EXPECT_EQ(rgb[2], 250);
    // Dodge scales channels below 8 down (black stays black); Burn keeps 255.
    mix(10, {0, 4, 8}, {255, 255, 255}, 255, rgb);
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[1], 127);  // min(1020, 255) * 4 / 8
    EXPECT_EQ(rgb[2], 255);
    mix(11, {255, 250, 247}, {0, 0, 0}, 255, rgb);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[1], 255 - 255 * 5 / 8);
    EXPECT_EQ(rgb[2], 0);
    // Soft Light: 127 and 128 change nothing, 0 takes 64 off, 255 adds 64.
    mix(9, {100, 100, 100}, {127, 128, 0}, 255, rgb);
    EXPECT_EQ(rgb[0], 100);
    EXPECT_EQ(rgb[1], 100);
    EXPECT_EQ(rgb[2], 36);
    mix(9, {100, 100, 100}, {255, 255, 255}, 255, rgb);
    EXPECT_EQ(rgb[0], 164);
    // Exclusion of white over 200 at half cover moves toward 55 without passing it.
    mix(12, {200, 200, 200}, {255, 255, 255}, 128, rgb);
    EXPECT_EQ(rgb[0], 128);  // 200 + D(-145 * 128) = 200 - 72
    mix(12, {200, 200, 200}, {255, 255, 255}, 255, rgb);
    EXPECT_EQ(rgb[0], 55);
    // Highlight of a dark pixel keeps its colour but still raises the cover.
    EXPECT_EQ(mix(28, {40, 20, 10}, {255, 255, 255}, 255, rgb), 255);
    EXPECT_EQ(rgb[0], 40);
    EXPECT_EQ(rgb[1], 20);
    EXPECT_EQ(rgb[2], 10);
    // Shade of a light pixel likewise.
    EXPECT_EQ(mix(29, {240, 220, 200}, {255, 255, 255}, 255, rgb), 255);
    EXPECT_EQ(rgb[0], 240);
}

TEST_F(LayerBlendModes, NamesAndMixFunctions)
{
    EXPECT_EQ(TVX_GetBlendTypeCount(), 30);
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
        char name[kTVX_BlendTypeNameSize], shortName[kTVX_BlendTypeNameSize];
        TVX_GetBlendTypeName(c.type, name);
        TVX_GetBlendTypeNameShort(c.type, shortName);
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(shortName, c.shortName);
    }
    // Every long name fits the buffer with its terminator.
    for (int type = 0; type < 30; ++type)
        EXPECT_LT(std::strlen(TVX_BlendTypeName(type)), size_t(kTVX_BlendTypeNameSize));
    EXPECT_EQ(TVX_GetMixFunction(30), &MixMapLayers_Normal);
    EXPECT_EQ(TVX_GetMixFunction(-1), &MixMapLayers_Normal);
    EXPECT_EQ(TVX_GetMixFunction(7), &MixMapLayers_Screen);
    EXPECT_EQ(TVX_GetMixFunction(29), &MixMapLayers_Shade);
}

TEST_F(LayerBlendModes, FillsOfTheCompositingPass)
{
    std::vector<unsigned char> rgb(12 * 10 * 3, 77), alpha(12 * 10, 99);
    const unsigned char a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
    MixMapLayers_FillInGrid(rgb.data(), alpha.data(), 2, 1, 11, 9, 12, 10, a, b);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            const int i = y * 12 + x;
            if (x < 2 || x >= 11 || y < 1 || y >= 9) {
                ASSERT_EQ(rgb[3 * i], 77);
                ASSERT_EQ(alpha[i], 99);
                continue;
            }
            const unsigned char* expected = ((x & 4) != (y & 4)) ? a : b;
            ASSERT_EQ(std::memcmp(&rgb[3 * i], expected, 3), 0) << x << ", " << y;
            ASSERT_EQ(alpha[i], 0);
        }
    MixMapLayers_FillInBlack(rgb.data(), alpha.data(), 0, 0, 3, 2, 12, 10, a, b);
    EXPECT_EQ(rgb[3 * (1 * 12 + 2) + 2], 0);
    EXPECT_EQ(alpha[1 * 12 + 2], 0);
    EXPECT_EQ(rgb[3 * (1 * 12 + 3)], 4);   // column 3 left alone (grid colour b)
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
    normal.BlendPixel(destination, source, color, 128);
    EXPECT_EQ(destination[0], 128);
    EXPECT_EQ(destination[1], 128);
    EXPECT_EQ(destination[2], 127);
    EXPECT_EQ(destination[3], 42);
    normal.SetStrength(0.0f);
    normal.BlendPixel(destination, source, color, 255);
    EXPECT_EQ(std::memcmp(destination, source, 3), 0);
    TVX_Shader_ContrastUp contrast;
    unsigned char same[4] = {0, 128, 255, 0};
    contrast.BlendPixel(same, same, color, 255);  // in place, amount group
    EXPECT_EQ(same[0], 0);
    EXPECT_EQ(same[1], 128);
    EXPECT_EQ(same[2], 255);
}

}  // namespace
