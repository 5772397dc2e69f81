// Writes the two built-in bitmap fonts of the widget kit as C++ tables:
// every printable ASCII glyph of a TrueType face rendered by FreeType with
// hinting and without anti-aliasing, packed into a 128 x 128 luminance-alpha
// atlas with a glyph table of 128 cells (x, y, width, height).
//
//     fontgen SANS.ttf SERIF.ttf OUTPUT.cpp
//
// The cell width is the glyph's hinted advance, except for the characters
// whose widths the widgets' layout relies on; those are forced, and a wider
// bitmap is cut at the cell's right edge.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kAtlasSize = 128;

struct FontSpec {
    const char* tableName;         // C++ name of the glyph table
    const char* dataName;          // C++ name of the atlas
    const char* sizeName;          // prefix of the atlas size constants, or null
    int pixelSize;                 // FreeType pixel size (em height)
    int cellHeight;                // every cell's height
    int controlWidth;              // width of the blank cells of codes 1..31 and 127
    std::map<char, int> forced;    // widths the layout relies on
};

struct Cell {
    int x = 0, y = 0, w = 0, h = 0;
};

bool Render(FT_Face face, const FontSpec& spec, std::vector<unsigned char>& atlas, std::vector<Cell>& cells)
{
    if (FT_Set_Pixel_Sizes(face, 0, spec.pixelSize) != 0) return false;
    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    atlas.assign(kAtlasSize * kAtlasSize * 2, 0);
    cells.assign(128, Cell{});
    int penX = 0, penY = 0;
    // One blank cell serves every control character.
    auto place = [&](int width, Cell& cell) -> bool {
        if (penX + width > kAtlasSize) {
            penX = 0;
            penY += spec.cellHeight;
        }
        if (penY + spec.cellHeight > kAtlasSize) return false;
        cell = Cell{penX, penY, width, spec.cellHeight};
        penX += width;
        return true;
    };
    Cell blank;
    if (!place(spec.controlWidth, blank)) return false;
    for (int c = 1; c < 32; ++c) cells[c] = blank;
    cells[127] = blank;
    for (int c = 32; c < 127; ++c) {
        if (FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) return false;
        FT_GlyphSlot glyph = face->glyph;
        int width = static_cast<int>(glyph->advance.x >> 6);
        auto forced = spec.forced.find(static_cast<char>(c));
        if (forced != spec.forced.end()) width = forced->second;
        Cell& cell = cells[c];
        if (!place(width, cell)) return false;
        const FT_Bitmap& bitmap = glyph->bitmap;
        // A forced cell narrower than the advance keeps the glyph centred in it.
        int shift = forced != spec.forced.end() ? (width - static_cast<int>(glyph->advance.x >> 6)) / 2 : 0;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            int y = ascender - glyph->bitmap_top + static_cast<int>(row);
            if (y < 0 || y >= spec.cellHeight) continue;
            for (unsigned col = 0; col < bitmap.width; ++col) {
                int x = glyph->bitmap_left + shift + static_cast<int>(col);
                if (x < 0 || x >= width) continue;
                const unsigned char* line = bitmap.buffer + row * bitmap.pitch;
                if (!(line[col / 8] & (0x80 >> (col % 8)))) continue;
                size_t at = (static_cast<size_t>(cell.y + y) * kAtlasSize + cell.x + x) * 2;
                atlas[at] = 255;
                atlas[at + 1] = 255;
            }
        }
    }
    return true;
}

void Write(FILE* out, const FontSpec& spec, const std::vector<unsigned char>& atlas, const std::vector<Cell>& cells)
{
    fprintf(out, "const int32_t %s[128][4] = {\n", spec.tableName);
    for (int c = 0; c < 128; ++c) {
        fprintf(out, "    {%d, %d, %d, %d},", cells[c].x, cells[c].y, cells[c].w, cells[c].h);
        if (c >= 32 && c < 127 && c != '\\') fprintf(out, "  // '%c'", c);
        fprintf(out, "\n");
    }
    fprintf(out, "};\n\n");
    if (spec.sizeName) {
        fprintf(out, "const int32_t %s_ImageWidth = %d;\n", spec.sizeName, kAtlasSize);
        fprintf(out, "const int32_t %s_ImageHeight = %d;\n\n", spec.sizeName, kAtlasSize);
    }
    fprintf(out, "const unsigned char %s[%d] = {\n", spec.dataName, kAtlasSize * kAtlasSize * 2);
    for (size_t i = 0; i < atlas.size(); i += 32) {
        fprintf(out, "   ");
        for (size_t j = i; j < i + 32 && j < atlas.size(); ++j) fprintf(out, " %d,", atlas[j]);
        fprintf(out, "\n");
    }
    fprintf(out, "};\n\n");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s SANS.ttf SERIF.ttf OUTPUT.cpp\n", argv[0]);
        return 2;
    }
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0) return 1;
    // Sans at 11 pixels is 13 rows from ascender to descender; serif at 12
    // pixels gets one blank row more for its 15-row cells.
    FontSpec specs[2] = {
        {"Arial9_Font_Chars", "Arial9_Font_Data", "Arial9_Font", 11, 13, 3,
         {{' ', 3}, {'0', 6}, {'A', 7}, {'M', 9}, {'W', 11}, {'i', 2}}},
        {"TimesNewRoman_9_Chars", "TimesNewRoman_9_Data", "TimesNewRoman_9", 12, 15, 3,
         {{' ', 3}, {'A', 9}, {'M', 12}}},
    };
    FILE* out = fopen(argv[3], "w");
    if (!out) return 1;
    fprintf(out,
            "// Generated by tools/fontgen from Liberation Sans and Liberation Serif\n"
            "// (SIL Open Font License 1.1, see TGui_FontData.LICENSE); do not edit.\n"
            "#include \"glkit/TGui_FontData.h\"\n\n");
    for (int i = 0; i < 2; ++i) {
        FT_Face face;
        if (FT_New_Face(library, argv[1 + i], 0, &face) != 0) {
            fprintf(stderr, "cannot open %s\n", argv[1 + i]);
            return 1;
        }
        std::vector<unsigned char> atlas;
        std::vector<Cell> cells;
        if (!Render(face, specs[i], atlas, cells)) {
            fprintf(stderr, "%s does not fit the atlas\n", specs[i].tableName);
            return 1;
        }
        Write(out, specs[i], atlas, cells);
        FT_Done_Face(face);
    }
    fclose(out);
    FT_Done_FreeType(library);
    return 0;
}
