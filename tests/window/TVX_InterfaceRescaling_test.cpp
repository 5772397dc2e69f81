// The arithmetic of interface rescaling: one recorded window's new geometry
// and font, and the menu frame's fitted height.
#include <gtest/gtest.h>

#include "window/TVX_InterfaceRescaling.h"

namespace {

using TVX::GUI::TVX_FittedMenuFrameHeight;
using TVX::GUI::TVX_RescaleRules;
using TVX::GUI::TVX_ScaledFontHeight;
using TVX::GUI::TVX_ScaledGeometry;
using TVX::GUI::wxWindowSizeBuffer;

// Builds the stored geometry a case starts from. The rectangle cases compare no font, so they
// leave the height at 14.
wxWindowSizeBuffer Record(int x, int y, int w, int h, int font = 14)
{
    wxWindowSizeBuffer record;
    record.x = x;
    record.y = y;
    record.width = w;
    record.height = h;
    record.fontHeight = font;
    return record;
}

// The parent width of 300 matters to the cases that place a window relative to its parent:
// centring a width of 50 gives x = (300 - 50) / 2 = 125.
TVX_RescaleRules Ratios(float rx, float ry)
{
    TVX_RescaleRules rules;
    rules.rx = rx;
    rules.ry = ry;
    rules.parentWidth = 300;
    return rules;
}

// Each case would catch a flag applied in the wrong order, the ratio of
// PRESERVE_RATIO multiplied instead of divided, or bottoms scaled from the
// height instead of from the bottom edge.
TEST(InterfaceRescaling, ScaledGeometryFromTheRecord)
{
    struct Case {
        const char* name;
        wxWindowSizeBuffer record;
        TVX_RescaleRules rules;
        wxRect expected;
    };
    // A record of 100 x 50 at half height becomes 25 high, and its width is that height divided by
    // the recorded ratio of 2: 12.5, cut to 12. A recorded width of 0 has to come out as 0.
    TVX_RescaleRules preserve = Ratios(1.0f, 0.5f);
    preserve.preserveRatio = true;
    TVX_RescaleRules fixedHeight = Ratios(2.0f, 3.0f);
    fixedHeight.noScaleHeight = true;
    TVX_RescaleRules fixedSquare = Ratios(2.0f, 3.0f);
    // With both flags the height stays at 20 despite the ratio 3, and the width follows from it:
    // 20 / (40 / 20) = 10, not 40 x 2 = 80.
    fixedSquare.noScaleHeight = fixedSquare.preserveRatio = true;
    TVX_RescaleRules secondHalf = Ratios(1.5f, 1.0f);
    secondHalf.secondHalf = true;
    secondHalf.hasPrevious = true;
    // With this previous sibling the half starts at x 10 and fills the rest of the parent, 300 -
    // 10 = 290. Without one, the plain ratio applies: x 100 x 1.5 = 150 and width 50 x 1.5 = 75.
    secondHalf.previous = wxRect(-2, 40, 10, 2);
    TVX_RescaleRules firstChild = secondHalf;
    firstChild.hasPrevious = false;
    TVX_RescaleRules centred = Ratios(0.5f, 1.0f);
    centred.centreX = true;
    TVX_RescaleRules canvas = Ratios(1.1f, 1.1f);
    // A canvas size is cut down to a multiple of 16 after scaling: 470 x 1.1 = 517 becomes 512.
    // The cut applies at ratio 1 too, where 801 x 470 becomes 800 x 464.
    canvas.role = TVX_RescaleRules::Role::Canvas;
    TVX_RescaleRules restoredCanvas = Ratios(1.0f, 1.0f);
    restoredCanvas.role = TVX_RescaleRules::Role::Canvas;
    TVX_RescaleRules bottomStrip = Ratios(1.5f, 1.5f);
    bottomStrip.role = TVX_RescaleRules::Role::BottomStrip;
    bottomStrip.client = wxSize(1000, 700);
    // The strip starts where the canvas ends, 30 + 560 = 590, and takes what is left of the
    // client, 700 - 590 = 110, whatever its record says.
    bottomStrip.canvas = wxRect(0, 30, 992, 560);
    TVX_RescaleRules topStrip = Ratios(1.5f, 1.5f);
    topStrip.role = TVX_RescaleRules::Role::TopStrip;
    topStrip.client = wxSize(1000, 700);

    // Scaled edges are cut, not rounded. In the second case the top 10 becomes 5 and the bottom 31
    // becomes 15.5, cut to 15, which leaves a height of 10.
    const Case cases[] = {
        {"ratios 1 restore the record", Record(12, 10, 200, 20), Ratios(1.0f, 1.00005f), {12, 10, 200, 20}},
        {"y 10 height 21 at half height", Record(0, 10, 50, 21), Ratios(1.0f, 0.5f), {0, 5, 50, 10}},
        {"both edges scaled", Record(3, 7, 10, 10), Ratios(1.5f, 1.5f), {4, 10, 15, 15}},
        {"preserve ratio: 100 x 50 at half height", Record(0, 0, 100, 50), preserve, {0, 0, 12, 25}},
        {"preserve ratio: a square stays square", Record(0, 0, 40, 40), preserve, {0, 0, 20, 20}},
        {"preserve ratio: no recorded width gives none", Record(0, 0, 0, 40), preserve, {0, 0, 0, 20}},
        {"no scale height", Record(10, 10, 20, 20), fixedHeight, {20, 30, 40, 20}},
        {"preserve ratio divides the fixed height", Record(0, 0, 40, 20), fixedSquare, {0, 0, 10, 20}},
        {"second half of a separator", Record(100, 40, 50, 2), secondHalf, {10, 40, 290, 2}},
        {"second half without a previous sibling", Record(100, 40, 50, 2), firstChild, {150, 40, 75, 2}},
        {"centred after resizing", Record(0, 0, 100, 20), centred, {125, 0, 50, 20}},
        {"canvas scaled to multiples of 16", Record(0, 30, 800, 470), canvas, {0, 33, 880, 512}},
        {"canvas restored to multiples of 16", Record(0, 30, 801, 470), restoredCanvas, {0, 30, 800, 464}},
        {"bottom strip under the canvas", Record(0, 500, 800, 100), bottomStrip, {0, 590, 1000, 110}},
        {"top strip across the client", Record(0, 0, 800, 30), topStrip, {0, 0, 1000, 45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TVX_ScaledGeometry(c.record, c.rules), c.expected);
    }
}

TEST(InterfaceRescaling, FontHeightIsTheSmallerScaledHeight)
{
    // The smaller ratio decides, whichever axis it belongs to, and the result is cut: 15 x 1.3 =
    // 19.5 gives 19 and 15 x 0.9 = 13.5 gives 13.
    EXPECT_EQ(TVX_ScaledFontHeight(14, 1.0f, 0.5f), 7);
    EXPECT_EQ(TVX_ScaledFontHeight(14, 1.0f, 1.0f), 14);
    EXPECT_EQ(TVX_ScaledFontHeight(15, 2.0f, 1.3f), 19);
    EXPECT_EQ(TVX_ScaledFontHeight(15, 0.9f, 2.0f), 13);
}

// Ten pixels below the lowest content, never below the menu's own 488.
TEST(InterfaceRescaling, MenuFrameFitsItsContent)
{
    // 478 is the last content height that the minimum covers, since 478 + 10 = 488; one pixel more
    // makes the frame grow.
    const int cases[][2] = {{0, 488}, {300, 488}, {478, 488}, {479, 489}, {600, 610}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(TVX_FittedMenuFrameHeight(c[0]), c[1]);
    }
}

}  // namespace
