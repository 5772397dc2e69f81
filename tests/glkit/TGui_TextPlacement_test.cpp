// Where captions stand: a node's text and a button's caption by alignment.
#include "glkit/TGui_TextPlacement.h"

#include "GlkitFixture.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_Node.h"

namespace {

using TextPlacementTest = GlkitTest;

// Every alignment, worked out by hand for a 100 x 20 node with a bevel of 2,
// margins of 4 across and 6 down and the text "AA" (14 pixels wide, 9
// high): x and y as DrawActualText takes them, before any shift. Distinct
// margins catch one used for the other; the node's text shift and the
// button's pressed offset are checked on top.
struct Place {
    int alignment;
    int x, y;
};
const Place kPlaces[] = {
    {0, 43, 5},  // centred: (100 - 14) / 2, (20 - 9) / 2
    {1, 6, 5},   // left: 2 + 4
    {2, 80, 5},  // right: 100 - 14 - 2 - 4
    {3, 6, 8},   // title row: 2 + 6 down
    {4, 16, 8},  // title row, 10 further right
    {7, 43, 5},  // any other: centred
};

void Shape(TGui_Node& node, int alignment)
{
    node.width = 100;
    node.height = 20;
    node.bevelWidth = 2;
    node.marginX = 4;
    node.marginY = 6;
    node.textHeight = 9;
    node.textRaise = 4;
    node.textShiftX = 3;
    node.textShiftY = -2;
    node.absoluteX = 40;
    node.absoluteY = 30;
    node.textAlignment = alignment;
    node.SetName("AA", false);
    node.SetupToDraw(false);
}

TEST_F(TextPlacementTest, NodeTextAndButtonCaptionByAlignment)
{
    for (const Place& p : kPlaces) {
        SCOPED_TRACE(testing::Message() << "alignment " << p.alignment);
        const TGui_TextOrigin origin = [&] {
            TGui_Node node(nullptr);
            Shape(node, p.alignment);
            return TGui_PlaceText(node, 14);
        }();
        EXPECT_EQ(p.x, origin.x);
        EXPECT_EQ(p.y, origin.y);

        // A node's text moves by its shift; glyph tops lie textRaise - 1
        // above y.
        {
            TGui_Node node(nullptr);
            Shape(node, p.alignment);
            painter->Reset();
            node.DrawTextColored("AA", node.textColor);
            const auto rects = painter->GlyphRects();
            ASSERT_EQ(2u, rects.size());
            EXPECT_FLOAT_EQ(40 + p.x + 3, rects[0].left);
            EXPECT_FLOAT_EQ(30 + p.y - 2 - 3, rects[0].top);
        }
        // A button caption takes no shift; pressed, it moves right and up.
        for (const bool pressed : {false, true}) {
            SCOPED_TRACE(pressed ? "pressed" : "released");
            TGui_Button button(nullptr);
            Shape(button, p.alignment);
            button.pressed = pressed;
            painter->Reset();
            button.DrawName();
            const auto rects = painter->GlyphRects();
            ASSERT_EQ(2u, rects.size());
            EXPECT_FLOAT_EQ(40 + p.x + (pressed ? 1 : 0), rects[0].left);
            EXPECT_FLOAT_EQ(30 + p.y - (pressed ? 1 : 0) - 3, rects[0].top);
        }
    }
}

}  // namespace
