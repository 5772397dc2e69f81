// Bitmap fonts, string widths, mark-up and the text functions.
#include "glkit/TGui_Font.h"

#include <cstring>
#include <string>
#include <vector>

#include "GlkitFixture.h"
#include "glkit/TGui_FontData.h"
#include "glkit/TGui_Node.h"

namespace {

using FontTest = GlkitTest;

int Width(char c) { return Arial9_Font_Chars[static_cast<unsigned char>(c)][2]; }

// The cells the widgets' layout relies on.
TEST_F(FontTest, TellingCellSizes)
{
    const struct {
        char c;
        int arial, times;
    } cases[] = {{' ', 3, 3}, {'0', 6, -1}, {'A', 7, 9}, {'M', 9, 12}, {'W', 11, -1}, {'i', 2, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.c);
        EXPECT_EQ(c.arial, Arial9_Font_Chars[static_cast<int>(c.c)][2]);
        if (c.times >= 0) {
            EXPECT_EQ(c.times, TimesNewRoman_9_Chars[static_cast<int>(c.c)][2]);
        }
    }
    EXPECT_EQ(0, Arial9_Font_Chars[0][2]);
    EXPECT_EQ(3, Arial9_Font_Chars['\t'][2]);
    for (int c = 1; c < 128; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(13, Arial9_Font_Chars[c][3]);
        EXPECT_EQ(15, TimesNewRoman_9_Chars[c][3]);
        EXPECT_LE(Arial9_Font_Chars[c][0] + Arial9_Font_Chars[c][2], 128);
        EXPECT_LE(Arial9_Font_Chars[c][1] + 13, 128);
        EXPECT_LE(TimesNewRoman_9_Chars[c][1] + 15, 128);
    }
}

TEST_F(FontTest, AtlasTexelsAreTransparentOrOpaqueWhite)
{
    int opaque = 0;
    for (int i = 0; i < 128 * 128; ++i) {
        const unsigned char l = Arial9_Font_Data[2 * i], a = Arial9_Font_Data[2 * i + 1];
        ASSERT_TRUE((l == 0 && a == 0) || (l == 255 && a == 255)) << i;
        opaque += a == 255;
    }
    EXPECT_GT(opaque, 500);  // real glyphs, not an empty picture
    // The letter "l" is one column filled over several rows.
    const int32_t* cell = Arial9_Font_Chars[static_cast<int>('l')];
    int lit = 0;
    for (int y = 0; y < cell[3]; ++y)
        for (int x = 0; x < cell[2]; ++x) lit += Arial9_Font_Data[2 * ((cell[1] + y) * 128 + cell[0] + x) + 1] != 0;
    EXPECT_GE(lit, 8);
}

// Bold adds one per glyph, underline nothing, "&" nothing, a tab four spaces.
TEST_F(FontTest, StringWidthsAndMarkup)
{
    const struct {
        const char* text;
        int width;
    } cases[] = {
        {"OK", 15},         {"[b]OK[/b]", 17}, {"[u]OK[/u]", 15}, {"O&K", 15}, {"\t", 12},
        {"[x]A", 7},        {"[b", 0},         {"A[b", 7},        {"\x80", 0}, {"[b]\x80", 1},
        {"[b]-", Width('-') + 1},
    };
    EXPECT_EQ(15, Width('O') + Width('K'));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.width, KZM_glFontGetStringWidth(c.text));
    }
}

// Glyph quads as drawn: the pen advances by the cell, bold by one more
// (thin strokes excepted), tags draw nothing.
TEST_F(FontTest, DrawnGlyphs)
{
    const struct {
        const char* text;
        int quads;
        float advance;  // left edge of the last quad
    } cases[] = {
        {"[b]", 0, 0},
        {"[q]A", 1, 0},
        {"AA", 2, static_cast<float>(Width('A'))},
        {"[b]AA", 4, static_cast<float>(Width('A') + 1 + 1)},
        {"[b]-A", 6, static_cast<float>(Width('-') + 1)},  // the "-" advances plainly
        {"A\x80" "A", 2, static_cast<float>(Width('A'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        painter->Reset();
        KZM_glFontDrawText(c.text, 0, 0, 0);
        auto rects = painter->GlyphRects();
        ASSERT_EQ(static_cast<size_t>(c.quads), rects.size());
        if (!rects.empty()) {
            EXPECT_FLOAT_EQ(c.advance, painter->primitives.back().vertices[0].x);
        }
    }
}

TEST_F(FontTest, NarrowUnderlineIsFivePixelsCentred)
{
    KZM_glFontDrawText("[u]i", 10, 0, 0);
    const RecordedPrimitive* line = nullptr;
    for (const auto& p : painter->primitives)
        if (p.primitive == TGui_Primitive::Lines) line = &p;
    ASSERT_NE(nullptr, line);
    EXPECT_FLOAT_EQ(9.5f, line->vertices[0].x);   // one pixel left of the glyph
    EXPECT_FLOAT_EQ(14.5f, line->vertices[1].x);  // five pixels long
}

TEST_F(FontTest, WordSplitting)
{
    char word[64];
    const struct {
        const char* text;
        int index;
        int result;
        const char* word;
    } cases[] = {
        {"one two", 0, 1, "one"},  {"one two", 1, 1, "two"}, {"one two", 2, 0, nullptr},
        {"one\ntwo", 1, 2, "two"}, {"one  two", 1, 1, ""},  {"one  two", 2, 1, "two"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.index);
        strcpy(word, "unchanged");
        EXPECT_EQ(c.result, GetWordFromString(c.text, word, c.index));
        EXPECT_STREQ(c.word ? c.word : "unchanged", word);
    }
    char line[64] = "[b]Title[/b]";
    RemoveFormattingFromLine(line);
    EXPECT_STREQ("Title", line);
}

// Ten pixels a character, a character being a whole UTF-8 sequence: a
// limit of 100 holds ten.
int TenPerLetter(const std::string& row)
{
    int letters = 0;
    for (char c : row)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++letters;
    return letters * 10;
}

// Rows break at spaces, never inside a word that a row can hold; a longer
// word is cut between whole characters (a cut by bytes split "ö" into two
// broken halves); a line feed always ends a row.
TEST_F(FontTest, WrapStringToWidthBreaksAtSpaces)
{
    std::string o10;  // ten "ö"
    for (int i = 0; i < 10; ++i) o10 += "\xC3\xB6";
    const struct {
        std::string text;
        int limit;
        std::vector<std::string> rows;
    } cases[] = {
        {"one two three four", 100, {"one two", "three four"}},
        {"aaaaa bbbb", 100, {"aaaaa bbbb"}},  // exactly the limit fits
        {"Could not find the material \"skin\" in the object \"male1591.Obj\".", 200,
         {"Could not find the", "material \"skin\" in", "the object", "\"male1591.Obj\"."}},
        {o10 + o10 + "\xC3\xB6\xC3\xB6", 100, {o10, o10, "\xC3\xB6\xC3\xB6"}},
        {"ab " + std::string(25, 'x') + " cd", 100, {"ab", std::string(10, 'x'), std::string(10, 'x'), "xxxxx cd"}},
        {"one\n\ntwo\n", 100, {"one", "", "two"}},
        {"aaaaaaaaaa \nb", 100, {"aaaaaaaaaa", "b"}},  // the break and the line feed make one row end
        {"a  b", 100, {"a  b"}},
        {"  a", 100, {"  a"}},
        {"aaaaaaaaaa   bb", 100, {"aaaaaaaaaa", "bb"}},  // spaces at a break are dropped
        {"ab", -10, {"a", "b"}},                         // at least one character a row
        {"\xE2\x82\xAC\xC3\xB6x", 0, {"\xE2\x82\xAC", "\xC3\xB6", "x"}},
        {"", 100, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.limit);
        EXPECT_EQ(c.rows, WrapStringToWidth(c.text.c_str(), c.limit, TenPerLetter));
    }
}

TEST_F(FontTest, NodeTextPlacementAndShowName)
{
    TGui_Node node(nullptr);
    node.width = 100;
    node.height = 20;
    node.absoluteX = 40;
    node.absoluteY = 30;
    node.SetupToDraw(false);
    node.SetName("AA", false);
    node.DrawName();
    auto rects = painter->GlyphRects();
    ASSERT_EQ(2u, rects.size());
    // Centred: x = (100 - 14) / 2 = 43; glyph tops at (20 - 9) / 2 - 4 + 1 = 2.
    EXPECT_FLOAT_EQ(40 + 43, rects[0].left);
    EXPECT_FLOAT_EQ(30 + 2, rects[0].top);
    painter->Reset();
    node.showName = false;
    node.DrawTextColored("AA", node.textColor);
    EXPECT_TRUE(painter->GlyphRects().empty());
}

}  // namespace
