#pragma once
// The bitmap fonts of the widget kit and the drawing and measuring of text
// with its small mark-up: "[b]" ... "[/b]" bold, "[u]" ... "[/u]" underline
// (both letters may share one tag; a tag of other letters vanishes, an
// unclosed "[" hides the rest of the line). Text is drawn one textured quad
// per glyph in the current colour; only fully opaque texels are drawn.
//
// Also the small text functions that split hints and messages.
//
// GUI thread only; drawing inside a frame (through the current painter).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Sub-pixel offset added to every node's projection and to the glyphs'
// texture coordinates.
extern float PIXEL_OFFSET_X;
extern float PIXEL_OFFSET_Y;
// Scale of drawn glyphs (widths are measured unscaled).
extern float FontScale;
// The current font: glyph table, atlas and atlas size. The serif font at load.
extern const int32_t (*Font_Chars)[4];
extern const unsigned char* Font_Data;
extern int Font_ImageWidth;
extern int Font_ImageHeight;
// The font texture and whether it holds an atlas (set by the first upload;
// a font change does not clear it).
extern unsigned KZMglut_Font_Texture;
extern bool KZMglut_glFont_FontTextureBound;
// The text shown where a widget has none.
extern const char* const KZMglutWigits_DummyString;

// Make a font current; the texture is not uploaded again.
void KZMglutWigits_SetFontToArial();
void KZMglutWigits_SetFontToTimesNewRoman();
void KZMglutWigits_SetFontToTimesNewRomanFunky();

// (Re)creates the font texture from the current atlas.
void KZMglut_glFont_RebindTexture();
// Uploads the texture when it is not bound yet; true.
bool KZMglut_glFont_PreDraw();
void KZMglut_glFont_Initialize(char*);
// Enter and leave the text state.
void KZMglut_glFontBegin();
void KZMglut_glFontEnd();

// Draws one line of text with mark-up; the glyphs' top edge is (y + 1)
// truncated, the pen starts at x truncated.
void KZM_glFontDrawText(const char* text, float x, float y, float z);
void KZM_glFont_DrawChar(char c, float x, float y);
bool KZM_glFont_IsCharValid(char c);
// Cell width; a tab is four (scaled, truncated) space widths; codes 128..255
// have entry 0's width.
int KZM_glFont_GetCharWidth(char c);
int KZM_glFont_GetCharHeight(char c);
// Width in pixels of a text as KZM_glFontDrawText draws it at scale 1: cell
// widths, +1 per glyph while bold, four space widths per tab; "&" adds
// nothing, a byte of 128 or more counts 0 (1 while bold).
int KZM_glFontGetStringWidth(const char* text);

// --- Text functions ---
// The word after `index` separators (space, tab, line feed) into `word`:
// 1 after a space or tab (or at the start), 2 after a line feed, 0 (word
// unchanged) when the text has fewer separators or ends at the last one.
// `word` must hold the text's length + 1.
int GetWordFromString(const char* text, char* word, int index);
// Rows of a text broken to a width, as the message lists show it: a line
// feed ends a row; the words GetWordFromString gives join a row, one space
// between, while `measure` of the row stays within `limit`, and the space
// where a row breaks is dropped. A word wider than a row of its own is cut
// before the first character that would pass the limit, at least one
// character a row and never inside a UTF-8 sequence. An empty text gives no
// rows.
std::vector<std::string> WrapStringToWidth(const char* text, int limit,
                                           const std::function<int(const std::string&)>& measure);
// The text before the first line feed into `line`; the character after that
// line feed, or null without one. `line` must hold the text's length + 1.
const char* GetFirstLineInString(const char* text, char* line);
int GetLineCountInString(const char* text);
// Removes every "[...]" (to the end without a "]") in place.
void RemoveFormattingFromLine(char* line);
