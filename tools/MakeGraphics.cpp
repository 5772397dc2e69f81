// Draws the interface graphics and packs them into the archive that start-up
// loads (Data/Graphics.dat): every texture that start-up and the application
// core ask for by name, as simple pictures drawn here, so the archive is made
// from source and is the same bytes on every machine. It also draws the
// product icon that the character and pose exports copy beside their files
// (Data/Tarvix-Icon-91-91.PNG, 91 x 91 RGBA).
//
//   tarvix_make_graphics <archive path> <icon path>
//
// Each picture of the archive is an uncompressed 32-bit TGA (bottom row
// first, with alpha) named after its texture. Both files are written beside
// their destinations and then renamed over them, so a reader never sees half
// a file.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "PNGFile.h"
#include "core/formats/TKZMWadFile.h"

namespace {

struct Colour {
    uint8_t r, g, b, a;
};

constexpr Colour kClear = {0, 0, 0, 0};
constexpr Colour kWhite = {255, 255, 255, 255};
constexpr Colour kBlack = {0, 0, 0, 255};
constexpr Colour kLightGrey = {200, 200, 200, 255};
constexpr Colour kMidGrey = {150, 150, 150, 255};
constexpr Colour kRed = {220, 30, 30, 255};
constexpr Colour kGold = {230, 180, 40, 255};
constexpr Colour kDarkGold = {150, 105, 20, 255};
constexpr Colour kBlue = {70, 110, 200, 255};
constexpr Colour kPaleBlue = {170, 195, 240, 255};

// A picture with (0, 0) at the top left as it is drawn; written bottom row first.
class Picture {
public:
    Picture(int width, int height, Colour fill) : width(width), height(height), pixels(size_t(width) * height, fill) {}

    void Set(int x, int y, Colour c)
    {
        if (x >= 0 && x < width && y >= 0 && y < height) pixels[size_t(y) * width + x] = c;
    }
    void Fill(int x0, int y0, int x1, int y1, Colour c)  // inclusive corners
    {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) Set(x, y, c);
    }
    void Frame(int x0, int y0, int x1, int y1, int thickness, Colour c)
    {
        Fill(x0, y0, x1, y0 + thickness - 1, c);
        Fill(x0, y1 - thickness + 1, x1, y1, c);
        Fill(x0, y0, x0 + thickness - 1, y1, c);
        Fill(x1 - thickness + 1, y0, x1, y1, c);
    }
    void Checker(int cell, Colour a, Colour b)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) Set(x, y, ((x / cell) + (y / cell)) % 2 ? b : a);
    }
    // A line `thickness` pixels wide from (x0, y0) to (x1, y1).
    void Line(int x0, int y0, int x1, int y1, int thickness, Colour c)
    {
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= steps; ++i) {
            const int x = x0 + (x1 - x0) * i / (steps ? steps : 1);
            const int y = y0 + (y1 - y0) * i / (steps ? steps : 1);
            Fill(x - thickness / 2, y - thickness / 2, x + (thickness - 1) / 2, y + (thickness - 1) / 2, c);
        }
    }
    // Text in a 5 x 7 font, each font pixel `scale` x `scale`, centred on row `top`.
    void Text(const std::string& text, int top, int scale, Colour c);

    // The TGA file: 18-byte header, BGRA pixels bottom row first, 26-byte footer.
    std::string Tga() const
    {
        std::string bytes(18, '\0');
        bytes[2] = 2;  // uncompressed true colour
        bytes[12] = static_cast<char>(width & 0xFF);
        bytes[13] = static_cast<char>(width >> 8);
        bytes[14] = static_cast<char>(height & 0xFF);
        bytes[15] = static_cast<char>(height >> 8);
        bytes[16] = 32;  // bits per pixel
        bytes[17] = 8;   // 8 alpha bits, rows bottom-up
        for (int y = height - 1; y >= 0; --y)
            for (int x = 0; x < width; ++x) {
                const Colour& p = pixels[size_t(y) * width + x];
                bytes += static_cast<char>(p.b);
                bytes += static_cast<char>(p.g);
                bytes += static_cast<char>(p.r);
                bytes += static_cast<char>(p.a);
            }
        bytes += std::string(8, '\0');  // no extension or developer area
        bytes += std::string("TRUEVISION-XFILE.") + '\0';
        return bytes;
    }

    // The pixels as RGBA bytes, top row first.
    std::vector<uint8_t> Rgba() const
    {
        std::vector<uint8_t> bytes;
        bytes.reserve(pixels.size() * 4);
        for (const Colour& p : pixels) bytes.insert(bytes.end(), {p.r, p.g, p.b, p.a});
        return bytes;
    }

    const int width, height;

private:
    std::vector<Colour> pixels;
};

// Rows of the glyphs the pictures use, top row first, bit 4 the leftmost pixel.
struct Glyph {
    char c;
    uint8_t rows[7];
};
constexpr Glyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}}, {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}}, {' ', {0, 0, 0, 0, 0, 0, 0}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'.', {0, 0, 0, 0, 0, 0x0C, 0x0C}},
};

void Picture::Text(const std::string& text, int top, int scale, Colour c)
{
    const int advance = 6 * scale;
    int x = (width - static_cast<int>(text.size()) * advance + scale) / 2;
    for (char letter : text) {
        for (const Glyph& glyph : kFont) {
            if (glyph.c != letter) continue;
            for (int row = 0; row < 7; ++row)
                for (int column = 0; column < 5; ++column)
                    if (glyph.rows[row] & (0x10 >> column))
                        Fill(x + column * scale, top + row * scale, x + column * scale + scale - 1,
                             top + row * scale + scale - 1, c);
        }
        x += advance;
    }
}

// The brush-tile tool's icon: a tiled square with a brush stroke across it.
Picture BrushTileTool()
{
    Picture p(64, 64, kClear);
    for (int ty = 0; ty < 4; ++ty)
        for (int tx = 0; tx < 4; ++tx) p.Fill(4 + tx * 14, 4 + ty * 14, 15 + tx * 14, 15 + ty * 14, (tx + ty) % 2 ? kPaleBlue : kBlue);
    p.Frame(3, 3, 60, 60, 1, kBlack);
    p.Line(10, 52, 52, 12, 6, kGold);
    p.Line(10, 52, 52, 12, 2, kDarkGold);
    return p;
}

// A padlock: a shackle over a body with a keyhole.
Picture Lock()
{
    Picture p(64, 64, kClear);
    p.Frame(20, 8, 43, 34, 5, kMidGrey);
    p.Fill(12, 28, 51, 58, kGold);
    p.Frame(12, 28, 51, 58, 2, kDarkGold);
    p.Fill(29, 36, 34, 44, kBlack);
    p.Fill(30, 44, 33, 51, kBlack);
    return p;
}

// A map crossed out in red.
Picture MapDisabled()
{
    Picture p(64, 64, kClear);
    p.Fill(8, 8, 55, 55, kWhite);
    p.Frame(8, 8, 55, 55, 2, kBlack);
    p.Line(10, 10, 53, 53, 5, kRed);
    p.Line(10, 53, 53, 10, 5, kRed);
    return p;
}

// What a surface without a map shows: a light checker saying so.
Picture Notice(const std::string& text)
{
    Picture p(128, 128, kClear);
    p.Checker(16, kWhite, kLightGrey);
    p.Frame(0, 0, 127, 127, 3, kMidGrey);
    p.Text(text, 57, 2, kRed);
    return p;
}

// The brush tip's image preview while no brush image is loaded: a see-through
// checker, framed and crossed.
Picture NoTexture(int side)
{
    constexpr Colour kSeeThroughLight = {255, 255, 255, 160};
    constexpr Colour kSeeThroughDark = {170, 170, 170, 160};
    Picture p(side, side, kClear);
    p.Checker(side / 4, kSeeThroughLight, kSeeThroughDark);
    p.Frame(0, 0, side - 1, side - 1, 1, kMidGrey);
    p.Line(2, side - 3, side - 3, 2, std::max(1, side / 16), kRed);
    return p;
}

// The splash and About window: the program's name and version on a tiled ground.
Picture Splash()
{
    Picture p(384, 224, kWhite);
    p.Checker(32, kWhite, kPaleBlue);
    p.Fill(24, 48, 359, 175, kWhite);
    p.Frame(24, 48, 359, 175, 3, kBlue);
    p.Frame(0, 0, 383, 223, 2, kMidGrey);
    p.Text("TARVIX", 72, 8, kBlue);
    p.Line(120, 140, 264, 140, 4, kGold);
    p.Text("V 5.1", 150, 2, kDarkGold);
    return p;
}

// The product icon: a tiled blue tile with a gold brush stroke and a white T,
// its corners cut off (transparent).
Picture ProductIcon()
{
    constexpr int kSide = 91;
    Picture p(kSide, kSide, kClear);
    for (int ty = 0; ty < 4; ++ty)
        for (int tx = 0; tx < 4; ++tx)
            p.Fill(3 + tx * 21, 3 + ty * 21, 23 + tx * 21, 23 + ty * 21, (tx + ty) % 2 ? kPaleBlue : kBlue);
    p.Frame(2, 2, kSide - 3, kSide - 3, 2, kBlack);
    p.Line(12, 78, 78, 12, 9, kGold);
    p.Line(12, 78, 78, 12, 3, kDarkGold);
    p.Text("T", 24, 6, kWhite);
    // Rounded corners: a quarter circle of radius 10 in each.
    constexpr int kRadius = 10;
    for (int y = 0; y < kRadius; ++y)
        for (int x = 0; x < kRadius; ++x) {
            const int dx = kRadius - x, dy = kRadius - y;
            if (dx * dx + dy * dy <= kRadius * kRadius) continue;
            p.Set(x, y, kClear);
            p.Set(kSide - 1 - x, y, kClear);
            p.Set(x, kSide - 1 - y, kClear);
            p.Set(kSide - 1 - x, kSide - 1 - y, kClear);
        }
    return p;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <archive path> <icon path>\n", argv[0]);
        return 2;
    }
    const std::string destination = argv[1];
    // One partial file per writer: two builds may draw the files at once.
    const std::string partial = destination + "." + std::to_string(getpid()) + ".partial";
    const std::string icon = argv[2];
    const Picture drawn = ProductIcon();
    if (!tarvix_tools::WriteFileReplacing(icon, tarvix_tools::EncodePNG(drawn.width, drawn.height, 4, drawn.Rgba()),
                                          icon + "." + std::to_string(getpid()) + ".partial")) {
        std::fprintf(stderr, "cannot write %s\n", icon.c_str());
        return 1;
    }
    const std::vector<std::pair<std::string, Picture>> pictures = {
        {"BrushTileTool.tga", BrushTileTool()},
        {"Lock.tga", Lock()},
        {"MapDisabled.tga", MapDisabled()},
        {"NoMapApplied.tga", Notice("NO MAP")},
        {"NoUVMap.tga", Notice("NO UV")},
        {"NoTexture-64.tga", NoTexture(64)},
        {"NoTexture.tga", NoTexture(32)},
        {"SplashScreen-Tarvix-v5.tga", Splash()},
    };
    TKZMWadFile archive;
    if (!archive.Create(partial.c_str())) {
        std::fprintf(stderr, "cannot create %s\n", partial.c_str());
        return 1;
    }
    for (const auto& [name, picture] : pictures) {
        const std::string bytes = picture.Tga();
        if (!archive.PushFileFromMemory(name.c_str(), bytes.data(), bytes.size())) {
            std::fprintf(stderr, "cannot write %s into %s\n", name.c_str(), partial.c_str());
            archive.Close();
            std::remove(partial.c_str());
            return 1;
        }
    }
    if (!archive.Close() || std::rename(partial.c_str(), destination.c_str()) != 0) {
        std::fprintf(stderr, "cannot write %s\n", destination.c_str());
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
