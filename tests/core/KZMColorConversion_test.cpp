#include "core/KZMColorConversion.h"

#include <gtest/gtest.h>

namespace {

struct HlsCase {
    float hue, lightness, saturation;
    float red, green, blue;
};

// Primary hues, grey, both lightness branches and hues that need one turn of
// 360 degrees; the expected channels follow from m1 and m2 by hand.
TEST(ColorConversion, HlsToRgbTable)
{
    const HlsCase cases[] = {
        {0, 0.5f, 1, 1, 0, 0},
        {120, 0.5f, 1, 0, 1, 0},
        {240, 0.5f, 1, 0, 0, 1},
        {30, 0.5f, 1, 1, 0.5f, 0},
        {0, 0.3f, 0, 0.3f, 0.3f, 0.3f},
        {90, 0.3f, 0, 0.3f, 0.3f, 0.3f},
        {400, 0.3f, 0, 0.3f, 0.3f, 0.3f},
        // m2 = 0.375, m1 = 0.125 (lightness at most 0.5)
        {200, 0.25f, 0.5f, 0.125f, 0.125f + 0.25f * 40.0f / 60.0f, 0.375f},
        // m2 = 0.75 + 0.5 - 0.375 = 0.875, m1 = 0.625 (lightness above 0.5)
        {60, 0.75f, 0.5f, 0.875f, 0.875f, 0.625f},
        // 480 acts as 120 once reduced
        {480, 0.5f, 1, 0, 1, 0},
    };
    for (const HlsCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hue << " " << c.lightness << " " << c.saturation);
        float r = -1, g = -1, b = -1;
        HlsToRgb(c.hue, c.lightness, c.saturation, r, g, b);
        EXPECT_FLOAT_EQ(r, c.red);
        EXPECT_FLOAT_EQ(g, c.green);
        EXPECT_FLOAT_EQ(b, c.blue);
    }
}

TEST(ColorConversion, QqhRampsAndTurnsOnce)
{
    const struct {
        float hue, expected;
    } cases[] = {
        {0, 0.2f},   {30, 0.5f},  {60, 0.8f},  {179, 0.8f}, {210, 0.5f}, {240, 0.2f},
        {360, 0.2f}, {390, 0.5f}, {-30, 0.2f}, {-330, 0.5f},
        // only one turn: -400 becomes -40, which lies on the first ramp
        {-400, 0.2f + 0.6f * -40.0f / 60.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hue);
        EXPECT_FLOAT_EQ(QqhToRgb(0.2f, 0.8f, c.hue), c.expected);
    }
}

}  // namespace
