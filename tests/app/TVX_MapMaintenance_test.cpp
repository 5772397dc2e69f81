// The relief filter on the depths and sizes the developer command may meet
// (the command itself is tested through its handler, tests/window).
#include "app/managers/TVX_MapMaintenance.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Texels = std::vector<unsigned char>;

// Four bytes a texel: the first three take the grey, the fourth is kept.
// Texel (0, 0) of a 3 x 2 map: mean (100 + 20 + 60 + 0) / 4 = 45, grey
// 255 - (45 - 100 + 128) = 182; the other texels are in the last row or
// the last two columns.
TEST(ReliefFilter, FourByteTexelsKeepTheirAlpha)
{
    Texels pixels = {100, 1, 2, 9, 20, 3, 4, 8, 7, 7, 7, 7,  //
                    60, 5, 6, 6, 0, 0, 0, 5, 9, 9, 9, 9};
    Texels expected = pixels;
    expected[0] = expected[1] = expected[2] = 182;
    TVX_ReliefFilter(pixels.data(), 3, 2, 4);
    EXPECT_EQ(pixels, expected);
}

// Maps too narrow or too low for a texel with all its neighbours, and depths
// without three channels, are left alone.
TEST(ReliefFilter, NothingToFilter)
{
    struct Case {
        int width, height, depth;
    } cases[] = {{2, 4, 3}, {5, 1, 3}, {4, 4, 1}, {4, 4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.depth);
        Texels pixels(static_cast<size_t>(c.width * c.height * c.depth));
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 37);
        const Texels before = pixels;
        TVX_ReliefFilter(pixels.data(), c.width, c.height, c.depth);
        EXPECT_EQ(pixels, before);
    }
}

}  // namespace
