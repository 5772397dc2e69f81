// BMP files written out here byte by byte, each with the pixels worked out
// by hand from the format's rules.
#include "core/formats/KZMBmpDecoder.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace kzm_bmp_decoder_test {

using Pixels = std::vector<unsigned char>;

std::string U16(uint32_t v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }

// An information header of `size` bytes: the old core header for 12, else
// the 40-byte one followed, for 52 bytes and more, by the red, green and blue
// masks and, from 56 bytes on, the alpha mask (the rest zeros).
std::string Info(uint32_t size, int32_t width, int32_t height, uint32_t bits, uint32_t compression = 0,
                 uint32_t colours = 0, std::array<uint32_t, 4> masks = {})
{
    if (size == 12) return U32(12) + U16(uint32_t(width)) + U16(uint32_t(height)) + U16(1) + U16(bits);
    std::string info = U32(size) + U32(uint32_t(width)) + U32(uint32_t(height)) + U16(1) + U16(bits) +
                       U32(compression) + U32(0) + U32(2835) + U32(2835) + U32(colours) + U32(0);
    for (int i = 0; i < 4 && info.size() + 4 <= size; ++i) info += U32(masks[size_t(i)]);
    info.resize(std::max<size_t>(size, 40), '\0');
    return info;
}

// A file: header, what follows it (masks, colour table), pixels. The data
// offset points at the pixels unless given.
std::string File(const std::string& info, const std::string& between, const std::string& pixels,
                 int64_t offset = -1)
{
    const uint32_t start = offset >= 0 ? uint32_t(offset) : uint32_t(14 + info.size() + between.size());
    return "BM" + U32(uint32_t(14 + info.size() + between.size() + pixels.size())) + U32(0) + U32(start) + info +
           between + pixels;
}

std::string Masks(std::initializer_list<uint32_t> masks)
{
    std::string bytes;
    for (uint32_t m : masks) bytes += U32(m);
    return bytes;
}

// Colours of the tables below (stored blue, green, red, 0) and as decoded.
const std::string kC0("\x1e\x14\x0a\x00", 4), kC1("\x32\x64\xc8\x00", 4), kC2("\x00\xff\x00\x00", 4);
const Pixels c0{10, 20, 30}, c1{200, 100, 50}, c2{0, 255, 0}, black{0, 0, 0};

Pixels Join(std::initializer_list<Pixels> colours)
{
    Pixels all;
    for (const Pixels& p : colours) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The 256 entries of an old core header's table: entry i is (i, 255 - i, 7).
std::string CoreTable()
{
    std::string table;
    for (int i = 0; i < 256; ++i) table += std::string{char(7), char(255 - i), char(i)};
    return table;
}

struct Decoded {
    bool ok = false;
    KZMBmpPicture picture;
    std::string cause;
};

Decoded Decode(const std::string& file, uint64_t mostPixels = uint64_t(1) << 30)
{
    Decoded d;
    d.ok = KZMDecodeBmp(reinterpret_cast<const unsigned char*>(file.data()), file.size(), mostPixels, d.picture,
                        d.cause);
    return d;
}

struct Case {
    const char* name;
    std::string file;
    int width, height;
    Pixels rgb;    // top row first
    Pixels alpha;  // empty: opaque
};

// Every kind of BMP that is read: depths, compressions, headers, row orders.
// The masks' channels are scaled as round(v x 255 / (2^n - 1)): a 5-bit 16
// is 132, a 6-bit 32 is 130, a 4-bit 10 is 170, a 5-bit 1 is 8.
std::vector<Case> ReadCases()
{
    const std::string two = kC0 + kC1, three = kC0 + kC1 + kC2;
    return {
        // 10 pixels a row: two bytes of bits, padded to 4; bottom row first.
        {"1 bit, 10 x 2", File(Info(40, 10, 2, 1, 0, 2), two, std::string("\xa0\xc0\x00\x00\x5f\x40\x00\x00", 8)), 10,
         2, Join({c0, c1, c0, c1, c1, c1, c1, c1, c0, c1, c1, c0, c1, c0, c0, c0, c0, c0, c1, c1}), {}},
        // Top row first; index 15 is past the 3-entry table.
        {"4 bits, 3 x 2, top-down", File(Info(40, 3, -2, 4, 0, 3), three, std::string("\x20\x10\x00\x00\x11\xf0\x00\x00", 8)),
         3, 2, Join({c2, c0, c1, c1, c1, black}), {}},
        {"8 bits, 3 x 1, an index past the table",
         File(Info(40, 3, 1, 8, 0, 2), two, std::string("\x01\x00\x02\x00", 4)), 3, 1, Join({c1, c0, black}), {}},
        {"8 bits, old core header with 3-byte entries",
         File(Info(12, 2, 2, 8), CoreTable(), std::string("\x00\xff\x00\x00\x80\x01\x00\x00", 8)), 2, 2,
         Pixels{128, 127, 7, 1, 254, 7, 0, 255, 7, 255, 0, 7}, {}},
        {"24 bits, old core header", File(Info(12, 1, 2, 24), "", std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8)),
         1, 2, Pixels{6, 5, 4, 3, 2, 1}, {}},
        {"24 bits, top-down",
         File(Info(40, 2, -2, 24), "", std::string("\x01\x02\x03\x04\x05\x06\x00\x00\x07\x08\x09\x0a\x0b\x0c\x00\x00", 16)),
         2, 2, Pixels{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}, {}},
        // 0x7FFF, 0x4210, 0x0001, 0x8000: the top bit is unused.
        {"16 bits, plain 5-5-5", File(Info(40, 4, 1, 16), "", std::string("\xff\x7f\x10\x42\x01\x00\x00\x80", 8)), 4,
         1, Pixels{255, 255, 255, 132, 132, 132, 0, 0, 8, 0, 0, 0}, {}},
        // Bottom row 0xF800, 0x07E0; top row 0x001F, 0x8410.
        {"16 bits, 5-6-5 masks after a 40-byte header",
         File(Info(40, 2, 2, 16, 3), Masks({0xF800, 0x07E0, 0x001F}), std::string("\x00\xf8\xe0\x07\x1f\x00\x10\x84", 8)),
         2, 2, Pixels{0, 0, 255, 132, 130, 132, 255, 0, 0, 0, 255, 0}, {}},
        // Red in the low byte; the fourth byte has no mask.
        {"32 bits, masks after a 40-byte header, red first",
         File(Info(40, 1, 1, 32, 3), Masks({0x0000FF, 0x00FF00, 0xFF0000}), std::string("\x33\x22\x11\x80", 4)), 1, 1,
         Pixels{51, 34, 17}, {}},
        {"32 bits, plain, fourth byte set", File(Info(40, 2, 1, 32), "", std::string("\x01\x02\x03\xff\x04\x05\x06\x7f", 8)),
         2, 1, Pixels{3, 2, 1, 6, 5, 4}, {}},
        {"32 bits, four masks after a 40-byte header (BI_ALPHABITFIELDS)",
         File(Info(40, 2, 1, 32, 6), Masks({0xFF0000, 0xFF00, 0xFF, 0xFF000000}),
              std::string("\x01\x02\x03\x80\x04\x05\x06\x00", 8)),
         2, 1, Pixels{3, 2, 1, 6, 5, 4}, Pixels{128, 0}},
        {"32 bits, 124-byte header, masks with alpha",
         File(Info(124, 2, 1, 32, 3, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}), "",
              std::string("\x0a\x14\x1e\x40\x00\x00\x00\xff", 8)),
         2, 1, Pixels{30, 20, 10, 0, 0, 0}, Pixels{64, 255}},
        {"32 bits, 108-byte header, plain with an alpha mask",
         File(Info(108, 1, 1, 32, 0, 0, {0, 0, 0, 0xFF000000}), "", std::string("\x01\x02\x03\x99", 4)), 1, 1,
         Pixels{3, 2, 1}, Pixels{153}},
        {"32 bits, 124-byte header, an alpha mask and every alpha 0",
         File(Info(124, 2, 1, 32, 3, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}), "",
              std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8)),
         2, 1, Pixels{3, 2, 1, 6, 5, 4}, {}},
        // 0x8F0A: alpha 8, red 15, green 0, blue 10, 4 bits each.
        {"16 bits, 56-byte header, 4-4-4-4 with alpha",
         File(Info(56, 1, 1, 16, 3, 0, {0x0F00, 0x00F0, 0x000F, 0xF000}), "", std::string("\x0a\x8f\x00\x00", 4)), 1, 1,
         Pixels{255, 0, 170}, Pixels{136}},
        // Red 1023 and green 512 of 10 bits.
        {"32 bits, 52-byte header, 10-bit channels",
         File(Info(52, 1, 1, 32, 3, 0, {0x3FF00000, 0x000FFC00, 0x000003FF}), "", std::string("\x00\x00\xf8\x3f", 4)),
         1, 1, Pixels{255, 128, 0}, {}},
        {"8 bits, 108-byte header", File(Info(108, 4, 1, 8, 0, 2), two, std::string("\x00\x01\x01\x00", 4)), 4, 1,
         Join({c0, c1, c1, c0}), {}},
        {"8 bits, 124-byte header, top-down", File(Info(124, 4, -2, 8, 0, 2), two, std::string("\x00\x01\x01\x00\x01\x01\x00\x00", 8)),
         4, 2, Join({c0, c1, c1, c0, c1, c1, c0, c0}), {}},
        // Bottom row: 2 of index 1, end of line. Top row: literal 2, 0, 1
        // (padded), 1 of index 2, end of picture. Unreached pixels take colour 0.
        {"8-bit runs", File(Info(40, 4, 2, 8, 1, 3), three,
                            std::string("\x02\x01\x00\x00\x00\x03\x02\x00\x01\x00\x01\x02\x00\x01", 14)),
         4, 2, Join({c2, c0, c1, c2, c1, c1, c0, c0}), {}},
        // Top row: 5 pixels alternating 1 and 2, then an end of line right
        // after the full row (ignored). Next row: a move of 2 columns, a
        // literal 2, 0, 1, end of picture.
        {"4-bit runs, top-down", File(Info(40, 5, -2, 4, 2, 3), three,
                                      std::string("\x05\x12\x00\x00\x00\x02\x02\x00\x00\x03\x20\x10\x00\x01", 14)),
         5, 2, Join({c1, c2, c1, c2, c1, c0, c0, c2, c0, c1}), {}},
        // The data offset inside the table: the pixels follow the table.
        {"8 bits, data offset inside the table", File(Info(40, 2, 1, 8, 0, 2), two, std::string("\x01\x00\x00\x00", 4), 20),
         2, 1, Join({c1, c0}), {}},
        // A gap between the table and the pixels.
        {"8 bits, pixels after a gap", File(Info(40, 2, 1, 8, 0, 2), two + "gap!", std::string("\x01\x00\x00\x00", 4)),
         2, 1, Join({c1, c0}), {}},
    };
}

TEST(BmpDecoder, ReadsEveryKindWithTheHandWorkedPixels)
{
    for (const Case& c : ReadCases()) {
        SCOPED_TRACE(c.name);
        const Decoded d = Decode(c.file);
        ASSERT_TRUE(d.ok) << d.cause;
        EXPECT_EQ(d.picture.width, c.width);
        EXPECT_EQ(d.picture.height, c.height);
        EXPECT_EQ(d.picture.rgb, c.rgb);
        EXPECT_EQ(d.picture.alpha, c.alpha);
    }
}

// What is refused, and why, in the words that follow "is damaged: ".
TEST(BmpDecoder, RefusesDamagedFilesWithTheCause)
{
    const std::string two = kC0 + kC1;
    const std::string plain24 = File(Info(40, 2, 2, 24), "", std::string(16, '\x01'));
    const std::string masks565 = Masks({0xF800, 0x07E0, 0x001F});
    const std::string endOfPicture("\x00\x01", 2);
    struct Refusal {
        const char* name;
        std::string file;
        const char* cause;
    };
    const Refusal cases[] = {
        {"no signature", "BA" + plain24.substr(2), "it is not a BMP file"},
        {"file header cut", plain24.substr(0, 17), "its header is cut short"},
        {"information header cut", plain24.substr(0, 40), "its header is cut short"},
        {"a 64-byte header", File(Info(64, 1, 1, 24), "", std::string(4, '\0')), "its header is of an unknown kind (64 bytes)"},
        {"a 16-byte header", File(U32(16) + std::string(12, '\0'), "", ""), "its header is of an unknown kind (16 bytes)"},
        {"width 0", File(Info(40, 0, 1, 24), "", std::string(4, '\0')), "its picture size cannot be read"},
        {"negative width", File(Info(40, -3, 1, 24), "", std::string(12, '\0')), "its picture size cannot be read"},
        {"height 0", File(Info(40, 1, 0, 24), "", ""), "its picture size cannot be read"},
        {"height -2^31", File(Info(40, 1, INT32_MIN, 24), "", std::string(4, '\0')), "its picture size cannot be read"},
        {"2 bits a pixel", File(Info(40, 1, 1, 2), std::string(16, '\0'), std::string(4, '\0')),
         "its pixels have an unknown depth (2 bits)"},
        {"64 bits a pixel", File(Info(40, 1, 1, 64), "", std::string(8, '\0')), "its pixels have an unknown depth (64 bits)"},
        {"JPEG inside", File(Info(40, 1, 1, 24, 4), "", std::string(4, '\0')),
         "its pixels are compressed in a way this program does not read (compression 4)"},
        {"8-bit runs at 4 bits", File(Info(40, 1, 1, 4, 1, 2), two, endOfPicture),
         "its compression 1 does not suit its 4 bits a pixel"},
        {"bit masks at 24 bits", File(Info(40, 1, 1, 24, 3), masks565, std::string(4, '\0')),
         "its compression 3 does not suit its 24 bits a pixel"},
        {"16 bits after an old core header", File(Info(12, 1, 1, 16), "", std::string(4, '\0')),
         "its compression 0 does not suit its 16 bits a pixel"},
        {"masks that overlap", File(Info(40, 1, 1, 16, 3), Masks({0xF800, 0x0FE0, 0x001F}), std::string(4, '\0')),
         "its bit masks are not valid"},
        {"a mask in two pieces", File(Info(40, 1, 1, 16, 3), Masks({0xF00F, 0x07E0, 0x0010}), std::string(4, '\0')),
         "its bit masks are not valid"},
        {"a mask past 16 bits", File(Info(40, 1, 1, 16, 3), Masks({0x1F0000, 0x07E0, 0x001F}), std::string(4, '\0')),
         "its bit masks are not valid"},
        {"an alpha mask over red", File(Info(124, 1, 1, 32, 3, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF800000}), "", std::string(4, '\0')),
         "its bit masks are not valid"},
        {"masks cut", File(Info(40, 1, 1, 16, 3), "", "").substr(0, 54 + 8), "its header is cut short"},
        {"colour table cut", File(Info(40, 1, 1, 8, 0, 2), kC0, ""), "its colour table is cut short"},
        {"300 colours", File(Info(40, 1, 1, 8, 0, 300), std::string(300 * 4, '\0'), std::string(4, '\0')),
         "its colour table has 300 entries, more than 256"},
        {"all 256 entries, 255 there", File(Info(40, 1, 1, 8), std::string(255 * 4, '\0'), ""),
         "its colour table is cut short"},
        {"pixels one byte short", plain24.substr(0, plain24.size() - 1), "its pixels are cut short"},
        {"data offset past the end", File(Info(40, 2, 2, 24), "", std::string(16, '\x01'), 0x7FFFFFFF),
         "its pixels are cut short"},
        // 2^31 - 1 square at 24 bits in a file of 70 bytes: nothing is allocated.
        {"an impossible size", File(Info(40, INT32_MAX, INT32_MAX, 24), "", std::string(16, '\x01')),
         "its pixels are cut short"},
        {"runs, a literal run past the row", File(Info(40, 4, 1, 8, 1, 2), two, std::string("\x00\x05\x01\x01\x01\x01\x01\x00", 8)),
         "its pixels run outside the picture"},
        {"runs, a move above the top, then a run",
         File(Info(40, 4, 2, 8, 1, 2), two, std::string("\x00\x02\x00\x02\x04\x01", 6) + endOfPicture),
         "its pixels run outside the picture"},
        {"runs, a move to the last column, then a literal run of 3",
         File(Info(40, 4, 2, 8, 1, 2), two, std::string("\x00\x02\x03\x00\x00\x03\x01\x01\x01\x00", 10)),
         "its pixels run outside the picture"},
        {"4-bit runs, a literal run of 5 on a row of 4",
         File(Info(40, 4, 1, 4, 2, 2), two, std::string("\x00\x05\x11\x11\x10\x00", 6) + endOfPicture),
         "its pixels run outside the picture"},
        {"runs that end before the picture does", File(Info(40, 4, 2, 8, 1, 2), two, std::string("\x04\x01", 2)),
         "its pixels are cut short"},
        {"runs, a move cut short", File(Info(40, 4, 2, 8, 1, 2), two, std::string("\x00\x02\x01", 3)),
         "its pixels are cut short"},
        {"runs, a literal run cut short", File(Info(40, 4, 2, 8, 1, 2), two, std::string("\x00\x04\x01\x01", 4)),
         "its pixels are cut short"},
        {"runs, a data offset past the end", File(Info(40, 4, 2, 8, 1, 2), two, endOfPicture, 0x7ffffc04),
         "its pixels are cut short"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        KZMBmpPicture picture;
        picture.width = 7;
        std::string cause;
        EXPECT_FALSE(KZMDecodeBmp(reinterpret_cast<const unsigned char*>(c.file.data()), c.file.size(), uint64_t(1) << 40,
                                  picture, cause));
        EXPECT_EQ(cause, c.cause);
        EXPECT_EQ(picture.width, 7);
        EXPECT_TRUE(picture.rgb.empty());
    }
}

// A run-length picture can name any size in a few bytes: the limit on its
// pixels holds before anything is allocated.
TEST(BmpDecoder, PicturesPastTheLimitAreRefusedBeforeDecoding)
{
    const std::string file = File(Info(40, 30000, 30000, 8, 1, 1), kC0, std::string("\x00\x01", 2));
    const Decoded refused = Decode(file, uint64_t(30000) * 29999);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.cause, "its picture of 30000 x 30000 pixels is larger than a picture may be");
    const Decoded small = Decode(File(Info(40, 3, 2, 8, 1, 1), kC0, std::string("\x00\x01", 2)), 6);
    ASSERT_TRUE(small.ok) << small.cause;
    EXPECT_EQ(small.picture.rgb, Join({c0, c0, c0, c0, c0, c0}));
}

// Every prefix of a whole file is refused; the sanitizer build checks that
// no byte past the prefix is read.
TEST(BmpDecoder, EveryCutOfAFileIsRefused)
{
    std::vector<Case> cases = ReadCases();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KZMBmpHeader header;
        std::string cause;
        ASSERT_TRUE(KZMReadBmpHeader(reinterpret_cast<const unsigned char*>(c.file.data()), c.file.size(), header, cause));
        for (size_t length = 0; length < c.file.size(); ++length) {
            const std::vector<unsigned char> prefix(c.file.begin(), c.file.begin() + std::ptrdiff_t(length));
            KZMBmpPicture picture;
            if (KZMDecodeBmp(prefix.data(), prefix.size(), uint64_t(1) << 30, picture, cause)) {
                // Runs may stop once every row is complete: the end-of-picture code is not needed.
                EXPECT_TRUE(header.RunLength()) << "length " << length;
                EXPECT_EQ(picture.rgb, c.rgb) << "length " << length;
            }
        }
    }
}

// The header alone gives what the picture's decoding will rely on.
TEST(BmpDecoder, HeadersGiveTheirPlaces)
{
    const std::string file = File(Info(40, 3, -2, 4, 0, 3), kC0 + kC1 + kC2 + "gap!", std::string(8, '\0'));
    KZMBmpHeader header;
    std::string cause;
    ASSERT_TRUE(KZMReadBmpHeader(reinterpret_cast<const unsigned char*>(file.data()), file.size(), header, cause));
    EXPECT_EQ(header.width, 3);
    EXPECT_EQ(header.height, 2);
    EXPECT_TRUE(header.topDown);
    EXPECT_EQ(header.colours, 3u);
    EXPECT_EQ(header.tableStart, 54u);
    EXPECT_EQ(header.pixelStart, 54u + 12u + 4u);
    EXPECT_EQ(header.pixelBytes, 8u);
}

// The toolkit's decoder is the path these files took before: where it reads
// a file soundly, the pixels are the same. (It reads indices past the table
// from beyond it, 16-bit channels as value x 2^(8 - n) so that white is 248,
// the fourth byte of a plain 32-bit pixel as alpha, and no bit masks after a
// 40-byte header: those kinds are left out here.)
TEST(BmpDecoder, GivesTheToolkitsPixelsWhereItReadsSoundly)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP)) wxImage::AddHandler(new wxBMPHandler);
    const char* same[] = {"1 bit, 10 x 2", "8 bits, 108-byte header", "8 bits, 124-byte header, top-down",
                          "24 bits, top-down", "8-bit runs", "8 bits, data offset inside the table",
                          "8 bits, pixels after a gap"};
    std::string everyIndex;
    for (int i = 0; i < 256; ++i) everyIndex += char(i);
    std::string table;
    for (int i = 0; i < 256; ++i) table += std::string{char(i), char(i / 2), char(255 - i), '\0'};
    std::vector<Case> cases = ReadCases();
    cases.push_back({"8 bits, every index of a full table", File(Info(40, 16, 16, 8), table, everyIndex), 16, 16, {}, {}});
    cases.push_back({"4-bit runs", File(Info(40, 5, 2, 4, 2, 16), table.substr(0, 64),
                                        std::string("\x05\x12\x00\x00\x00\x03\x20\x10\x02\xff\x00\x01", 12)),
                     5, 2, {}, {}});
    int compared = 0;
    for (const Case& c : cases) {
        if (c.rgb.empty() ? false : std::find_if(std::begin(same), std::end(same), [&](const char* n) {
                return c.name == std::string(n);
            }) == std::end(same))
            continue;
        SCOPED_TRACE(c.name);
        wxLogNull quiet;
        wxMemoryInputStream stream(c.file.data(), c.file.size());
        wxImage image;
        ASSERT_TRUE(image.LoadFile(stream, wxBITMAP_TYPE_BMP));
        const Decoded d = Decode(c.file);
        ASSERT_TRUE(d.ok) << d.cause;
        ASSERT_EQ(d.picture.width, image.GetWidth());
        ASSERT_EQ(d.picture.height, image.GetHeight());
        EXPECT_EQ(d.picture.rgb, Pixels(image.GetData(), image.GetData() + d.picture.rgb.size()));
        EXPECT_FALSE(image.HasAlpha());
        EXPECT_TRUE(d.picture.alpha.empty());
        ++compared;
    }
    EXPECT_EQ(compared, 9);
}

}  // namespace kzm_bmp_decoder_test
