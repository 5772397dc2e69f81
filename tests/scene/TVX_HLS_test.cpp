#include "scene/TVX_HLS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

struct Triple {
    unsigned char a, b, c;
};

// Hue is a byte (255 = 360 degrees); the tie rules decide between the
// formulas of the maximum channels, and a hue below 0 wraps to the top.
TEST(HLS, RGBToHLSCases)
{
    const struct {
        Triple rgb, hls;
    } cases[] = {
        {{255, 0, 0}, {0, 127, 255}},       {{0, 255, 0}, {85, 127, 255}},
        {{0, 0, 255}, {170, 127, 255}},     {{255, 0, 1}, {255, 127, 255}},   // just below red: wraps
        {{128, 128, 128}, {0, 128, 0}},     {{255, 255, 255}, {0, 255, 0}},
        {{0, 0, 0}, {0, 0, 0}},             {{0, 128, 255}, {148, 127, 255}},
        {{255, 128, 0}, {21, 127, 255}},    {{10, 20, 30}, {148, 20, 127}},
        {{200, 100, 50}, {14, 125, 153}},   {{255, 255, 0}, {42, 127, 255}},  // red-green tie: green rule
        {{0, 255, 255}, {127, 127, 255}},   {{255, 0, 255}, {212, 127, 255}}, // ties with blue: blue rule
        {{255, 200, 200}, {0, 227, 255}},   {{1, 0, 0}, {0, 0, 255}},         // lightness above 127
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "rgb " << int(c.rgb.a) << " " << int(c.rgb.b) << " " << int(c.rgb.c));
        const unsigned char rgb[3] = {c.rgb.a, c.rgb.b, c.rgb.c};
        unsigned char hls[3];
        RGBToHLS(hls, rgb);
        EXPECT_EQ(hls[0], c.hls.a);
        EXPECT_EQ(hls[1], c.hls.b);
        EXPECT_EQ(hls[2], c.hls.c);
    }
}

TEST(HLS, HlsToRgb3Cases)
{
    const struct {
        Triple hls, rgb;
    } cases[] = {
        {{0, 127, 255}, {254, 0, 0}},     {{85, 128, 255}, {1, 255, 1}},
        {{170, 64, 128}, {32, 32, 96}},   {{43, 200, 100}, {221, 222, 178}},
        {{200, 250, 10}, {250, 250, 250}}, {{0, 255, 17}, {255, 255, 255}},  // L = 255: white
        {{99, 0, 200}, {0, 0, 0}},        {{12, 90, 0}, {90, 90, 90}},       // L = 0 black, S = 0 grey
        {{255, 128, 255}, {255, 1, 1}},   {{128, 1, 255}, {0, 2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "hls " << int(c.hls.a) << " " << int(c.hls.b) << " " << int(c.hls.c));
        const unsigned char hls[3] = {c.hls.a, c.hls.b, c.hls.c};
        unsigned char rgb[3];
        HlsToRgb3(rgb, hls);
        EXPECT_EQ(rgb[0], c.rgb.a);
        EXPECT_EQ(rgb[1], c.rgb.b);
        EXPECT_EQ(rgb[2], c.rgb.c);
    }
    EXPECT_FLOAT_EQ(QqhToRgb3(0.2f, 0.8f, 30.0f), 0.5f);
    EXPECT_FLOAT_EQ(QqhToRgb3(0.2f, 0.8f, 420.0f), 0.8f);   // reduced by 360 once
    EXPECT_FLOAT_EQ(QqhToRgb3(0.2f, 0.8f, -150.0f), 0.5f);  // raised by 360 once
    EXPECT_FLOAT_EQ(QqhToRgb3(0.2f, 0.8f, 300.0f), 0.2f);
}

// Bytes lose precision on the way (a hue step is 1.4 degrees, which moves a
// saturated channel by up to 6), but greys come back exactly and no colour
// moves further than the hue step plus rounding.
TEST(HLS, RoundTripsOverTheWholeCube)
{
    int worst = 0;
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                const unsigned char rgb[3] = {static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                                              static_cast<unsigned char>(b)};
                unsigned char hls[3], back[3], again[3];
                RGBToHLS(hls, rgb);
                HlsToRgb3(back, hls);
                for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(back[k] - rgb[k]));
                if (r == g && g == b) {
                    ASSERT_EQ(back[0], r);
                    ASSERT_EQ(back[1], r);
                    ASSERT_EQ(back[2], r);
                }
                // Lightness survives a second trip within one step.
                RGBToHLS(again, back);
                ASSERT_LE(std::abs(again[1] - hls[1]), 1) << r << " " << g << " " << b;
            }
    EXPECT_LE(worst, 8);
}

// Row 127 has factor 1 (single-precision rounding takes some values one down),
// rows above raise contrast, rows below lower it.
TEST(HLS, ContrastTableEntries)
{
    const struct {
        int row;
        unsigned char columns[6];  // at 0, 64, 127, 128, 200, 255
    } rows[] = {
        {0, {123, 125, 127, 127, 129, 131}}, {64, {72, 100, 127, 127, 158, 182}},
        {127, {0, 64, 127, 128, 200, 255}}, {200, {0, 0, 125, 129, 255, 255}},
        {255, {0, 0, 111, 143, 255, 255}},
    };
    const int columns[6] = {0, 64, 127, 128, 200, 255};
    for (const auto& r : rows)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(ContrastTable[r.row * 256 + columns[i]], r.columns[i])
                << "row " << r.row << " column " << columns[i];
    EXPECT_EQ(ContrastTable[127 * 256 + 1], 0);
    EXPECT_EQ(ContrastTable[127 * 256 + 11], 10);
    for (int row = 0; row < 256; ++row)
        for (int j = 1; j < 256; ++j) ASSERT_GE(ContrastTable[row * 256 + j], ContrastTable[row * 256 + j - 1]);
}

}  // namespace

// The plane conversions take the scalar ones' quotients in single precision
// and both branches of every choice: every one of the 2^24 colours and HLS
// triples must still come out the same.
TEST(HLS, PlaneConversionsEqualTheScalarOnesForEveryColour)
{
    std::vector<unsigned char> in0(65536), in1(65536), in2(65536), out0(65536), out1(65536), out2(65536);
    for (int i = 0; i < 65536; ++i) {
        in1[i] = static_cast<unsigned char>(i >> 8);
        in2[i] = static_cast<unsigned char>(i);
    }
    int hlsDifferences = 0, rgbDifferences = 0;
    for (int first = 0; first < 256; ++first) {
        std::fill(in0.begin(), in0.end(), static_cast<unsigned char>(first));
        RGBToHLSPlanes(out0.data(), out1.data(), out2.data(), in0.data(), in1.data(), in2.data(), 65536);
        for (int i = 0; i < 65536; ++i) {
            const unsigned char rgb[3] = {in0[i], in1[i], in2[i]};
            unsigned char hls[3];
            RGBToHLS(hls, rgb);
            hlsDifferences += hls[0] != out0[i] || hls[1] != out1[i] || hls[2] != out2[i];
        }
        HlsToRgb3Planes(out0.data(), out1.data(), out2.data(), in0.data(), in1.data(), in2.data(), 65536);
        for (int i = 0; i < 65536; ++i) {
            const unsigned char hls[3] = {in0[i], in1[i], in2[i]};
            unsigned char rgb[3];
            HlsToRgb3(rgb, hls);
            rgbDifferences += rgb[0] != out0[i] || rgb[1] != out1[i] || rgb[2] != out2[i];
        }
    }
    EXPECT_EQ(hlsDifferences, 0);
    EXPECT_EQ(rgbDifferences, 0);
}

// Counts that are no multiple of the vector width, from unaligned starts:
// the last colours are converted too and nothing past them is written.
TEST(HLS, PlaneConversionsOfShortAndUnalignedRuns)
{
    unsigned char planes[6][40];
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 40; ++i) planes[c][i] = static_cast<unsigned char>(i * 37 + c * 101 + 11);
    for (int count = 1; count <= 19; ++count)
        for (int start = 0; start < 3; ++start) {
            SCOPED_TRACE(testing::Message() << count << " colours from " << start);
            for (int c = 3; c < 6; ++c) std::fill(planes[c], planes[c] + 40, 0xAB);
            RGBToHLSPlanes(planes[3] + start, planes[4] + start, planes[5] + start, planes[0] + start,
                           planes[1] + start, planes[2] + start, count);
            for (int i = 0; i < 40; ++i) {
                if (i < start || i >= start + count) {
                    ASSERT_EQ(planes[3][i], 0xAB);
                    ASSERT_EQ(planes[5][i], 0xAB);
                    continue;
                }
                const unsigned char rgb[3] = {planes[0][i], planes[1][i], planes[2][i]};
                unsigned char hls[3];
                RGBToHLS(hls, rgb);
                ASSERT_EQ(hls[0], planes[3][i]);
                ASSERT_EQ(hls[1], planes[4][i]);
                ASSERT_EQ(hls[2], planes[5][i]);
            }
            HlsToRgb3Planes(planes[3] + start, planes[4] + start, planes[5] + start, planes[0] + start,
                            planes[1] + start, planes[2] + start, count);
            for (int i = start; i < start + count; ++i) {
                const unsigned char hls[3] = {planes[0][i], planes[1][i], planes[2][i]};
                unsigned char rgb[3];
                HlsToRgb3(rgb, hls);
                ASSERT_EQ(rgb[0], planes[3][i]);
                ASSERT_EQ(rgb[1], planes[4][i]);
                ASSERT_EQ(rgb[2], planes[5][i]);
            }
        }
}
