/*
 * Draws and measures text from a bitmap font and cuts strings into words, lines and wrapped rows.
 * Choosing a font swaps the cell table, the pixels and the image size together; the pixels become
 * a texture when text is first drawn or on an explicit rebind. Drawing and measuring run the same
 * tag scanner, so mark-up such as "[b]" takes up no width in either. Wrapping does not depend on
 * the current font: it builds rows from single words and asks the caller's function how wide each
 * one is.
 */
#include "glkit/TGui_Font.h"

#include <algorithm>
#include <cstring>

#include "glkit/TGui_FontData.h"
#include "glkit/TGui_Painter.h"

float PIXEL_OFFSET_X = 0;
float PIXEL_OFFSET_Y = 0;
float FontScale = 1.0f;
// Each row describes one character code: left, top, width and height of its cell, in image pixels.
const int32_t (*Font_Chars)[4] = TimesNewRoman_9_Chars;
const unsigned char* Font_Data = TimesNewRoman_9_Data;
int Font_ImageWidth = 128;
int Font_ImageHeight = 128;
unsigned KZMglut_Font_Texture = 0;
bool KZMglut_glFont_FontTextureBound = false;
const char* const KZMglutWigits_DummyString = "";

namespace {

bool timesFunky = false;  // set by the "funky" selector; nothing reads it

// One glyph cell of the current font; codes 128..255 use entry 0.
const int32_t* Cell(unsigned char c) { return Font_Chars[c < 128 ? c : 0]; }

// The tag scanner shared by drawing and measuring. Returns true when the
// byte was mark-up (or skipped) and must not be drawn or measured.
struct MarkupState {
    bool bold = false;
    bool underline = false;
    bool insideTag = false;
    bool closing = false;

    // For "[b]Hi[/b]" the first tag switches bold on, "H" and "i" are passed through, and the
    // slash makes the next "b" switch it off. Other characters inside a tag are swallowed without
    // effect, and one tag may hold both letters, as in "[bu]".
    bool Consume(unsigned char c)
    {
        if (c == '[') {
            insideTag = true;
            closing = false;
            return true;
        }
        if (c == ']') {
            insideTag = false;
            return true;
        }
        if (!insideTag) return false;
        if (c == '/') closing = true;
        else if (c == 'b') bold = !closing;
        else if (c == 'u') underline = !closing;
        return true;
    }
};

void Glyph(TGui_Painter& painter, const int32_t* cell, float penX, float top, float z)
{
    const float W = static_cast<float>(Font_ImageWidth);
    const float H = static_cast<float>(Font_ImageHeight);
    // Cell pixels become fractions of the image. With a width of 128 and no offset, a cell at 32
    // that is 8 wide runs from 0.25 to 0.3125.
    float uL = (cell[0] + PIXEL_OFFSET_X) / W;
    float vT = (cell[1] + PIXEL_OFFSET_Y) / H;
    float uR = uL + (PIXEL_OFFSET_X + cell[2]) / W;
    float vB = vT + (PIXEL_OFFSET_Y + cell[3]) / H;
    // The drawn size is cut to whole pixels so that glyphs stay on the pixel grid: a width of 7 at
    // scale 1.5 gives 10.
    float sw = static_cast<float>(static_cast<int>(cell[2] * FontScale));
    float sh = static_cast<float>(static_cast<int>(cell[3] * FontScale));
    painter.Begin(TGui_Primitive::Quads);
    painter.TexCoord(uL, vT);
    painter.Vertex(penX, top, z);
    painter.TexCoord(uL, vB);
    painter.Vertex(penX, top + sh, z);
    painter.TexCoord(uR, vB);
    painter.Vertex(penX + sw, top + sh, z);
    painter.TexCoord(uR, vT);
    painter.Vertex(penX + sw, top, z);
    painter.End();
}

}  // namespace

// Once a texture is uploaded, a font switch must be followed by KZMglut_glFont_RebindTexture;
// until then the new cells would be cut out of the old image.
void KZMglutWigits_SetFontToArial()
{
    Font_Chars = Arial9_Font_Chars;
    Font_Data = Arial9_Font_Data;
    Font_ImageWidth = Arial9_Font_ImageWidth;
    Font_ImageHeight = Arial9_Font_ImageHeight;
}

void KZMglutWigits_SetFontToTimesNewRoman()
{
    Font_Chars = TimesNewRoman_9_Chars;
    Font_Data = TimesNewRoman_9_Data;
    Font_ImageWidth = TimesNewRoman_9_ImageWidth;
    Font_ImageHeight = TimesNewRoman_9_ImageHeight;
}

void KZMglutWigits_SetFontToTimesNewRomanFunky()
{
    KZMglutWigits_SetFontToTimesNewRoman();
    timesFunky = true;
}

void KZMglut_glFont_RebindTexture()
{
    KZMglut_Font_Texture =
        TGui_GetPainter().UploadFontTexture(KZMglut_Font_Texture, Font_Data, Font_ImageWidth, Font_ImageHeight);
    // Without a context nothing was uploaded: the first text drawn with one tries again.
    KZMglut_glFont_FontTextureBound = KZMglut_Font_Texture != 0;
}

// Uploads the font ahead of drawing if that has not succeeded yet. The result is true even when
// the upload failed.
bool KZMglut_glFont_PreDraw()
{
    if (!KZMglut_glFont_FontTextureBound) KZMglut_glFont_RebindTexture();
    return true;
}

void KZMglut_glFont_Initialize(char*) {}

void KZMglut_glFontBegin() { TGui_GetPainter().BeginText(KZMglut_Font_Texture); }
void KZMglut_glFontEnd() { TGui_GetPainter().EndText(); }

void KZM_glFontDrawText(const char* text, float x, float y, float z)
{
    if (!text) return;
    if (!KZMglut_glFont_FontTextureBound) KZMglut_glFont_RebindTexture();
    TGui_Painter& painter = TGui_GetPainter();
    // The start is cut to whole pixels and the text sits one pixel lower than asked: x 10.7 and y
    // 5.2 become 10 and 6.
    float penX = static_cast<float>(static_cast<int>(x));
    const float top = static_cast<float>(static_cast<int>(y + 1));
    KZMglut_glFontBegin();
    MarkupState state;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        unsigned char c = *p;
        if (c >= 128) continue;
        if (state.Consume(c)) continue;
        if (c == '\t') {
            penX += 4 * Font_Chars[' '][2];
            continue;
        }
        const int32_t* cell = Cell(c);
        Glyph(painter, cell, penX, top, z);
        const int sw = static_cast<int>(cell[2] * FontScale);
        const int sh = static_cast<int>(cell[3] * FontScale);
        if (state.underline) {
            // A narrow glyph gets a 5-pixel line centred under it.
            int L = std::max(sw, 5);
            // A glyph 2 wide gets L = 5 and d = -1, so its line runs from one pixel left of the
            // pen to four right of it, and one further in bold.
            int d = -(L - sw) / 2;
            float length = static_cast<float>(L + (state.bold ? 1 : 0));
            // Texturing is off for the line, which would otherwise take its colour from the font
            // image, and has to be on again for the next glyph.
            painter.Enable(TGui_Capability::Texture2D, false);
            painter.Begin(TGui_Primitive::Lines);
            painter.Vertex(penX + d + 0.5f, top + sh - 1 + 0.5f, z);
            painter.Vertex(penX + d + length + 0.5f, top + sh - 1 + 0.5f, z);
            painter.End();
            painter.Enable(TGui_Capability::Texture2D, true);
        }
        if (state.bold) {
            if (c == '-' || c == '_') {
                // Thin strokes are thickened upwards instead of widened.
                float dx = c == '-' ? 2.0f : 1.0f;
                Glyph(painter, cell, penX + dx, top, z);
                Glyph(painter, cell, penX + dx, top - 1, z);
                Glyph(painter, cell, penX, top - 1, z);
                penX += sw;
            } else {
                // Bold is a second copy one pixel to the right, so the pen moves on by one pixel
                // more.
                Glyph(painter, cell, penX + 1, top, z);
                penX += sw + 1;
            }
        } else {
            penX += sw;
        }
    }
    KZMglut_glFontEnd();
}

void KZM_glFont_DrawChar(char c, float x, float y)
{
    char text[2] = {c, 0};
    KZM_glFontDrawText(text, x, y, 0);
}

bool KZM_glFont_IsCharValid(char c) { return static_cast<unsigned char>(c) < 128; }

int KZM_glFont_GetCharWidth(char c)
{
    if (c == '\t') return 4 * static_cast<int>(Font_Chars[' '][2] * FontScale);
    return Cell(static_cast<unsigned char>(c))[2];
}

int KZM_glFont_GetCharHeight(char c) { return static_cast<int>(Cell(static_cast<unsigned char>(c))[3] * FontScale); }

int KZM_glFontGetStringWidth(const char* text)
{
    if (!text) return 0;
    int width = 0;
    MarkupState state;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        unsigned char c = *p;
        if (c < 128 && state.Consume(c)) continue;
        // Bytes of 128 and above bypass the scanner, so those inside a tag are left out here.
        if (state.insideTag) continue;
        if (c == '\t') {
            width += 4 * Font_Chars[' '][2];
            continue;
        }
        if (c != '&') width += Cell(c)[2];
        // Allows for the extra pixel of bold drawing: "[b]Hi[/b]" measures as its two letters plus
        // 2.
        if (state.bold) width += 1;
    }
    return width;
}

// Returns 0 when there is no such word, 2 when the word follows a line feed, else 1. Each
// separator ends a word, so "a  b" holds "a", an empty word and "b". The caller's buffer must have
// room for the longest word and its terminator.
int GetWordFromString(const char* text, char* word, int index)
{
    auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    const char* p = text;
    bool afterLineFeed = false;
    for (int skipped = 0; skipped < index; ++skipped) {
        while (*p && !separator(*p)) ++p;
        if (!*p) return 0;
        afterLineFeed = *p == '\n';
        ++p;
        // A separator at the very end starts no further word, so "a " has just one.
        if (!*p) return 0;
    }
    const char* end = p;
    while (*end && !separator(*end)) ++end;
    memcpy(word, p, static_cast<size_t>(end - p));
    word[end - p] = 0;
    return afterLineFeed ? 2 : 1;
}

namespace {

// Bytes 10xxxxxx continue the UTF-8 sequence begun before them.
bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::vector<std::string> WrapStringToWidth(const char* text, int limit,
                                           const std::function<int(const std::string&)>& measure)
{
    std::vector<std::string> rows;
    if (!text || !*text) return rows;
    // No word is longer than the whole text, so this size suits each call.
    std::vector<char> word(strlen(text) + 1);
    std::string row;
    bool rowStarted = false;  // a row of empty words (leading spaces) is still a row
    bool afterBreak = false;  // the last row ended at the width, not at a line feed
    auto endRow = [&] {
        rows.push_back(row);
        row.clear();
        rowStarted = false;
    };
    for (int index = 0;; ++index) {
        const int kind = GetWordFromString(text, word.data(), index);
        if (kind == 0) break;
        if (kind == 2) {
            // A line feed right after a break at the width adds no empty row.
            if (rowStarted) endRow();
            afterBreak = false;
        }
        const std::string piece(word.data());
        if (rowStarted) {
            // The joined row is measured as a whole. With a limit of 5 and one unit per character,
            // "aa bb cc" gives "aa bb" and "cc". Words are rejoined with a space even if a tab
            // stood between them.
            const std::string joined = row + ' ' + piece;
            if (measure(joined) <= limit) {
                row = joined;
                continue;
            }
            endRow();
            afterBreak = true;
        }
        if (afterBreak && piece.empty()) continue;  // spaces at a break are dropped
        afterBreak = false;
        rowStarted = true;
        if (measure(piece) <= limit) {
            row = piece;
            continue;
        }
        // A word no row can hold: as many whole characters a row as fit.
        size_t start = 0;
        while (start < piece.size()) {
            size_t end = start;
            do {
                size_t next = end + 1;
                while (next < piece.size() && IsUtf8Continuation(piece[next])) ++next;
                // The first character is taken even if it is wider than the limit; without that
                // the loop would never advance. With a limit of 3, "abcdefg" gives the rows "abc"
                // and "def", and "g" stays open for the next word to join.
                if (end > start && measure(piece.substr(start, next - start)) > limit) break;
                end = next;
            } while (end < piece.size());
            row = piece.substr(start, end - start);
            start = end;
            if (start < piece.size()) endRow();
        }
        // Ending the full rows reset this flag, but the remainder in row still has to be written
        // out.
        rowStarted = true;
    }
    if (rowStarted) rows.push_back(row);
    return rows;
}

// Call it again with the returned pointer until that is null. A text ending in a line feed yields
// one last empty line. The buffer must hold the longest line and its terminator.
const char* GetFirstLineInString(const char* text, char* line)
{
    const char* feed = strchr(text, '\n');
    size_t length = feed ? static_cast<size_t>(feed - text) : strlen(text);
    memcpy(line, text, length);
    line[length] = 0;
    return feed ? feed + 1 : nullptr;
}

// Empty text counts as one line, which agrees with the number of calls GetFirstLineInString needs.
int GetLineCountInString(const char* text)
{
    int count = 1;
    for (const char* p = text; *p; ++p)
        if (*p == '\n') ++count;
    return count;
}

void RemoveFormattingFromLine(char* line)
{
    // Works in place, as the write position never passes the read position. "[b]Hi[/b]" becomes
    // "Hi".
    char* out = line;
    for (char* p = line; *p;) {
        if (*p == '[') {
            char* close = strchr(p, ']');
            // A bracket that is never closed drops the rest of the line.
            if (!close) break;
            p = close + 1;
            continue;
        }
        *out++ = *p++;
    }
    *out = 0;
}
