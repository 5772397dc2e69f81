#include "mesh/KZMImageLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/memory/KZMMemory.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "core/TVX_Text_IO.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TiffFixtures.h"
#include "support/MemoryFile.h"
#include "support/ScriptedOS.h"
#include "support/TempFolder.h"
#include "support/TestHash.h"

namespace {

using Pixels = std::vector<unsigned char>;

const std::string kBrownEye = std::string(TARVIX_SHARED_DATA) + "/makehuman/eyes/brown_eye.png";

// Collects the warning lines of the loader for the life of a test.
struct Warnings {
    std::vector<std::string> lines;
    Warnings()
    {
        OS.AssignOnWarningMessage([this](const char* text) { lines.push_back(text); });
    }
    ~Warnings() { OS.AssignOnWarningMessage(nullptr); }
};

// A buffer owned by the loader (KZMalloc), freed at scope end.
struct Loaded {
    unsigned char* pixels = nullptr;
    int width = -7;
    int height = -9;
    ~Loaded() { KZMfree(pixels); }
    bool From(const std::string& path, bool rgbOnly, bool powerOfTwo = false, float* aspect = nullptr)
    {
        return GetMapFromFile(path.c_str(), &pixels, &width, &height, false, aspect, false, rgbOnly, powerOfTwo);
    }
    Pixels Bytes(int depth) const
    {
        return Pixels(pixels, pixels + static_cast<size_t>(width) * height * depth);
    }
};

// A picture whose every byte differs from its neighbours', bottom-up.
Pixels Pattern(int width, int height, int depth)
{
    Pixels p(static_cast<size_t>(width) * height * depth);
    for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<unsigned char>((i * 37 + i / 7) & 0xFF);
    return p;
}

std::string LittleEndian16(int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string LittleEndian32(uint32_t v)
{
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
}
std::string BigEndian32(uint32_t v)
{
    return std::string{char((v >> 24) & 0xFF), char((v >> 16) & 0xFF), char((v >> 8) & 0xFF), char(v & 0xFF)};
}

// A 2 x 2 picture: top row red, white; bottom row blue, green.
// TGA with the top-left origin bit set: rows are stored top first, BGR.
std::string HandMadeTGA()
{
    std::string header(18, '\0');
    header[2] = 2;  // uncompressed true colour
    header.replace(12, 2, LittleEndian16(2));
    header.replace(14, 2, LittleEndian16(2));
    header[16] = 24;
    header[17] = 0x20;  // top-left origin
    std::string data = std::string("\x00\x00\xFF", 3) + std::string("\xFF\xFF\xFF", 3) +  // red, white
                       std::string("\xFF\x00\x00", 3) + std::string("\x00\xFF\x00", 3);   // blue, green
    return header + data;
}

// A colour-mapped TGA of `entryBits` entries (24-bit ones given as blue,
// green, red bytes) and one pixel row of indices at `depth` bits, top-left
// origin. `mapType`, `firstEntry` and the entry count are written as given.
std::string PaletteTGA(int imageType, int mapType, int firstEntry, const std::string& entries,
                       const std::string& indices, int depth = 8, int entryBits = 24)
{
    std::string header(18, '\0');
    header[1] = char(mapType);
    header[2] = char(imageType);
    header.replace(3, 2, LittleEndian16(firstEntry));
    header.replace(5, 2, LittleEndian16(int(entries.size() / ((entryBits + 7) / 8))));
    header[7] = char(entryBits);
    header.replace(12, 2, LittleEndian16(int(indices.size() * 8 / depth)));
    header.replace(14, 2, LittleEndian16(1));
    header[16] = char(depth);
    header[17] = 0x20;
    return header + entries + indices;
}

// The same picture as a BMP, which stores the bottom row first, BGR, rows padded to 4 bytes.
std::string HandMadeBMP()
{
    std::string rows = std::string("\xFF\x00\x00", 3) + std::string("\x00\xFF\x00", 3) + std::string(2, '\0') +
                       std::string("\x00\x00\xFF", 3) + std::string("\xFF\xFF\xFF", 3) + std::string(2, '\0');
    std::string info = LittleEndian32(40) + LittleEndian32(2) + LittleEndian32(2) + LittleEndian16(1) +
                       LittleEndian16(24) + LittleEndian32(0) + LittleEndian32(uint32_t(rows.size())) +
                       LittleEndian32(2835) + LittleEndian32(2835) + LittleEndian32(0) + LittleEndian32(0);
    std::string file = "BM" + LittleEndian32(uint32_t(14 + info.size() + rows.size())) + LittleEndian32(0) +
                       LittleEndian32(54);
    return file + info + rows;
}

// A colour-mapped BMP of `bitCount` bits per pixel and `compression` (0
// none, 1: 8-bit runs, 2: 4-bit runs) of the given size (a negative height
// stores the top row first) whose colour table holds `colours` (blue, green,
// red, 0 each) and whose pixel data is `pixels`. The data offset is the end of
// the table unless given; the header counts the table's colours unless
// `colourCount` is given. The pixels always follow the table.
std::string IndexedBMP(int width, int height, int bitCount, int compression, const std::string& colours,
                       const std::string& pixels, int64_t offset = -1, int64_t colourCount = -1, uint32_t infoSize = 40)
{
    std::string info = LittleEndian32(infoSize) + LittleEndian32(uint32_t(width)) + LittleEndian32(uint32_t(height)) +
                       LittleEndian16(1) + LittleEndian16(bitCount) + LittleEndian32(uint32_t(compression)) +
                       LittleEndian32(uint32_t(pixels.size())) + LittleEndian32(2835) + LittleEndian32(2835) +
                       LittleEndian32(uint32_t(colourCount >= 0 ? colourCount : int64_t(colours.size() / 4))) +
                       LittleEndian32(0);
    if (infoSize > 40 && infoSize < 4096) info += std::string(infoSize - 40, '\0');
    const uint32_t start = offset >= 0 ? uint32_t(offset) : uint32_t(14 + info.size() + colours.size());
    return "BM" + LittleEndian32(0) + LittleEndian32(0) + LittleEndian32(start) + info + colours + pixels;
}

// A run-length BMP (`compression` 1: 8-bit runs, 2: 4-bit runs), as IndexedBMP.
std::string RunLengthBMP(int width, int height, int compression, const std::string& colours, const std::string& runs,
                         int64_t offset = -1, int64_t colourCount = -1, uint32_t infoSize = 40)
{
    return IndexedBMP(width, height, compression == 1 ? 8 : 4, compression, colours, runs, offset, colourCount,
                      infoSize);
}

// A BMP of 16 or 32 bits a pixel with bit masks: after a 40-byte header
// (`compression` 3: red, green, blue; 6: and alpha), or inside a larger one
// (red, green, blue, alpha from byte 40 of it). Rows as given, bottom first.
std::string MaskedBMP(int width, int height, int bitCount, int compression, const std::vector<uint32_t>& masks,
                      const std::string& pixels, uint32_t infoSize = 40)
{
    std::string info = LittleEndian32(infoSize) + LittleEndian32(uint32_t(width)) + LittleEndian32(uint32_t(height)) +
                       LittleEndian16(1) + LittleEndian16(bitCount) + LittleEndian32(uint32_t(compression)) +
                       LittleEndian32(uint32_t(pixels.size())) + LittleEndian32(2835) + LittleEndian32(2835) +
                       LittleEndian32(0) + LittleEndian32(0);
    std::string after;
    for (uint32_t mask : masks) (infoSize > 40 ? info : after) += LittleEndian32(mask);
    info.resize(std::max<size_t>(info.size(), infoSize), '\0');
    return "BM" + LittleEndian32(0) + LittleEndian32(0) + LittleEndian32(uint32_t(14 + info.size() + after.size())) +
           info + after + pixels;
}

// The file that had the run-length BMP decoder write a row of colours just
// before the picture's buffer: 16 x 4 pixels, a move up past the top row,
// then a run of 16 pixels (fuzz/regressions/image/bmp_rle8_move_past_the_top.bmp).
const std::string kBmpMovePastTheTop(
    "\x42\x4d\x46\x00\x00\x00\x00\x00\x00\x00\x3e\x00\x00\x00\x28\x00\x00\x00\x10\x00\x00\x00\x04\x00"
    "\x00\x00\x01\x00\x08\x00\x01\x00\x00\x00\x08\x00\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00\x02\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x03\x85\x00\xff\xff\xff\x00\x00\x02\x00\x04\x10\x01\x00\x01",
    70);

// The file with which the image fuzzer had the BMP decoder read past its
// colour table: 4 x 1 pixels of 8 bits, one colour, every pixel index 255
// (fuzz/regressions/image/bmp_8_bit_index_past_the_colour_table.bmp).
const std::string kBmpIndexPastTheTable(
    "\x42\x4d\x3e\x00\x00\x00\x00\x00\x00\x00\x3a\x00\x00\x00\x28\x00\x00\x00\x04\x00\x00\x00\x01\x00"
    "\x00\x00\x01\x00\x08\x00\x00\x00\x00\x00\x04\x00\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00\x01\x00"
    "\x00\x00\x00\x00\x00\x00\x0a\x14\x1e\x00\xff\xff\xff\xff",
    62);

// The signature and IHDR chunk of a PNG announcing the given size (RGBA, 8 bits).
std::string PngHeader(uint32_t width, uint32_t height)
{
    return std::string("\x89PNG\r\n\x1a\n", 8) + BigEndian32(13) + "IHDR" + BigEndian32(width) +
           BigEndian32(height) + std::string("\x08\x06\x00\x00\x00", 5) + std::string(4, '\0');
}

struct ImageFiles : testing::Test {
    TempFolder folder;
    ScriptedOS scripted;
    Warnings warnings;
    int32_t savedLimit = TVX_MAX_TEXTURE_SIZE;
    void TearDown() override { TVX_MAX_TEXTURE_SIZE = savedLimit; }

    // What KZMLoadImageFile gives for `bytes` written as `name`: the whole
    // buffer (empty when refused), the sides and the depth (-1 untouched).
    struct Result {
        Pixels pixels;
        int width = -1, height = -1, depth = -1;
    };
    Result LoadBytes(const std::string& name, const std::string& bytes, int depth)
    {
        warnings.lines.clear();
        Result r;
        unsigned char* loaded = KZMLoadImageFile(folder.Write(name, bytes).c_str(), depth, r.width, r.height, r.depth);
        if (loaded) r.pixels.assign(loaded, loaded + static_cast<size_t>(r.width) * r.height * r.depth);
        KZMfree(loaded);
        return r;
    }

    std::string SavePattern(const std::string& name, int width, int height, bool alpha, Pixels& pattern)
    {
        pattern = Pattern(width, height, alpha ? 4 : 3);
        std::string path = folder.Path(name);
        EXPECT_TRUE(SaveMapToFile(path.c_str(), pattern.data(), width, height, alpha)) << name;
        return path;
    }
};

// --- Resampling -----------------------------------------------------------------

// Bilinear resampling with corners aligned: every destination value below is
// worked out by hand from the sampling rule, so an off-by-half-pixel or a
// rounding instead of truncation shows at once.
TEST(Resample, BilinearGivesTheHandWorkedValues)
{
    const unsigned char row[2] = {0, 255};
    unsigned char out[4] = {};
    ASSERT_TRUE(ResizeImage(out, 4, 1, row, 2, 1, 1));
    EXPECT_EQ(Pixels(out, out + 4), (Pixels{0, 127, 255, 255}));

    // Rows bottom-up: row 0 = (0, 100), row 1 = (200, 255).
    const unsigned char square[4] = {0, 100, 200, 255};
    unsigned char big[16] = {};
    ASSERT_TRUE(ResizeImage(big, 4, 4, square, 2, 2, 1));
    EXPECT_EQ(Pixels(big, big + 16), (Pixels{0, 50, 100, 100,        //
                                             100, 138, 177, 177,     //
                                             200, 227, 255, 255,     //
                                             200, 227, 255, 255}));

    // Alpha is interpolated like the colours, not premultiplied.
    const unsigned char rgba[8] = {255, 0, 0, 0, 0, 0, 255, 255};
    unsigned char wide[16] = {};
    ASSERT_TRUE(ResizeImage(wide, 4, 1, rgba, 2, 1, 4));
    EXPECT_EQ(Pixels(wide, wide + 16), (Pixels{255, 0, 0, 0, 127, 0, 127, 127, 0, 0, 255, 255, 0, 0, 255, 255}));

    const unsigned char rgb[6] = {10, 20, 30, 110, 220, 130};
    unsigned char three[9] = {};
    ASSERT_TRUE(ResizeImage(three, 3, 1, rgb, 2, 1, 3));
    // u = 0, 1/3, 2/3: x = 0, 0.6666667, 1.3333334 (clamped to 1).
    EXPECT_EQ(Pixels(three, three + 9), (Pixels{10, 20, 30, 76, 153, 96, 110, 220, 130}));
}

TEST(Resample, SingleSamplesClampOutsideTheMap)
{
    const unsigned char square[4] = {0, 100, 200, 255};
    struct Case {
        float u, v;
        unsigned char expected;
    };
    const Case cases[] = {
        {0.25f, 0.25f, 138}, {0.0f, 0.0f, 0},   {-3.0f, -1.0f, 0},   {0.5f, 0.0f, 100},
        {7.0f, 7.0f, 255},   {0.25f, 9.0f, 227}, {NAN, NAN, 0},      {0.0f, 0.5f, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "u " << c.u << " v " << c.v);
        unsigned char out = 1;
        GetColorFromMap_uchar_Greyscale(&out, square, 2, 2, c.u, c.v);
        EXPECT_EQ(out, c.expected);
    }
    const unsigned char rgb[12] = {0, 10, 20, 100, 110, 120, 200, 210, 220, 255, 255, 255};
    unsigned char colour[3] = {};
    GetColorFromMap_uchar_RGB(colour, rgb, 2, 2, 0.25f, 0.25f);
    EXPECT_EQ(Pixels(colour, colour + 3), (Pixels{138, 146, 153}));
    unsigned char rgba[4] = {1, 1, 1, 1};
    GetColorFromMap_uchar_RGBA(rgba, nullptr, 2, 2, 0.5f, 0.5f);
    EXPECT_EQ(Pixels(rgba, rgba + 4), (Pixels{0, 0, 0, 0}));
}

// The nearest-pixel resamplers pick columns by their own rules; the table
// lists the chosen source columns of a one-row source whose values are its
// column numbers.
TEST(Resample, NearestPixelResamplersPickTheDocumentedColumns)
{
    struct Case {
        const char* name;
        int from, to;
        Pixels expected;
    };
    const Case cases[] = {
        {"Pixel", 3, 2, {0, 1}},           {"Pixel", 2, 5, {0, 0, 0, 1, 1}},
        {"Pixel", 5, 3, {0, 1, 3}},        {"Closest", 3, 2, {0, 1}},
        {"Closest", 2, 5, {0, 0, 0, 1, 1}}, {"Closest", 5, 3, {0, 1, 3}},
        {"Generic", 3, 2, {0, 1}},         {"Generic", 7, 4, {0, 1, 3, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.from << " -> " << c.to);
        Pixels source;
        for (int i = 0; i < c.from; ++i) {
            for (int k = 0; k < 4; ++k) source.push_back(static_cast<unsigned char>(i));
        }
        std::string name = c.name;
        int depth = name == "Generic" ? 3 : 1;
        Pixels grey;
        for (size_t i = 0; i < source.size(); i += 4) grey.push_back(source[i]);
        Pixels rgb;
        for (size_t i = 0; i < source.size(); i += 4) rgb.insert(rgb.end(), {source[i], source[i], source[i]});
        const Pixels& input = depth == 1 ? grey : rgb;
        Pixels out(static_cast<size_t>(c.to) * depth, 99);
        bool ok = name == "Pixel"     ? PixelResizeImage(out.data(), c.to, 1, input.data(), c.from, 1, depth)
                  : name == "Closest" ? ResizeImageClosest(out.data(), c.to, 1, input.data(), c.from, 1, depth)
                                      : ResizeImage_Generic(out.data(), c.to, 1, input.data(), c.from, 1, true);
        ASSERT_TRUE(ok);
        Pixels columns;
        for (size_t i = 0; i < out.size(); i += depth) columns.push_back(out[i]);
        EXPECT_EQ(columns, c.expected);
    }
}

TEST(Resample, NearestPixelResamplersKeepWholePixelsInRows)
{
    // Rows are chosen like columns; a 4-byte pixel moves as one.
    Pixels source = Pattern(3, 3, 4);
    Pixels out(2 * 2 * 4);
    ASSERT_TRUE(ResizeImageClosest(out.data(), 2, 2, source.data(), 3, 3, 4));
    auto pixel = [&](const Pixels& p, int width, int x, int y) {
        size_t at = (static_cast<size_t>(y) * width + x) * 4;
        return Pixels(p.begin() + at, p.begin() + at + 4);
    };
    EXPECT_EQ(pixel(out, 2, 0, 0), pixel(source, 3, 0, 0));
    EXPECT_EQ(pixel(out, 2, 1, 0), pixel(source, 3, 1, 0));
    EXPECT_EQ(pixel(out, 2, 0, 1), pixel(source, 3, 0, 1));
    EXPECT_EQ(pixel(out, 2, 1, 1), pixel(source, 3, 1, 1));
}

TEST(Resample, UnsupportedDepthShowsTheErrorAndLeavesTheDestination)
{
    ScriptedOS scripted;
    Pixels source(2 * 2 * 2, 50);
    struct Case {
        const char* expected;
        bool (*resize)(unsigned char*, int, int, const unsigned char*, int, int, int);
    };
    const Case cases[] = {
        {"The color depth 2 is not supported by ResizeImage()", ResizeImage},
        {"The color depth 2 is not supported by ResizeImage()", PixelResizeImage},
        {"The color depth 2 is not supported by ResizeImageClosest()", ResizeImageClosest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        scripted.boxes.clear();
        Pixels out(4 * 4 * 2, 7);
        EXPECT_FALSE(c.resize(out.data(), 4, 4, source.data(), 2, 2, 2));
        ASSERT_EQ(scripted.boxes.size(), 1u);
        EXPECT_EQ(scripted.boxes[0].text, c.expected);
        EXPECT_EQ(out, Pixels(4 * 4 * 2, 7));
    }
    // Empty sizes and null buffers fail quietly.
    Pixels out(4, 7);
    EXPECT_FALSE(ResizeImage(out.data(), 0, 1, source.data(), 2, 2, 1));
    EXPECT_FALSE(ResizeImage(out.data(), 4, 1, nullptr, 2, 2, 1));
    EXPECT_FALSE(ResizeImageClosest(out.data(), 4, 1, source.data(), -2, 2, 1));
    EXPECT_FALSE(ResizeImage_Generic(nullptr, 4, 1, source.data(), 2, 2, true));
    EXPECT_EQ(out, Pixels(4, 7));
    EXPECT_EQ(scripted.boxes.size(), 1u);
}

// Rows are spread over the worker pool; the output may not depend on how many
// threads there are.
TEST(Resample, OutputIsTheSameForAnyPoolSize)
{
    ThreadCruncher_Initialize();
    TThreadCruncher* saved = ThreadCruncher;
    Pixels source = Pattern(301, 203, 4);
    std::vector<Pixels> results;
    for (int threads : {1, 2, 8}) {
        TThreadCruncher pool(threads);
        ThreadCruncher = &pool;
        Pixels smooth(517u * 389u * 4u), nearest(517u * 389u * 4u), closest(150u * 99u * 4u);
        ResizeImage(smooth.data(), 517, 389, source.data(), 301, 203, 4);
        PixelResizeImage(nearest.data(), 517, 389, source.data(), 301, 203, 4);
        ResizeImageClosest(closest.data(), 150, 99, source.data(), 301, 203, 4);
        ThreadCruncher = saved;
        smooth.insert(smooth.end(), nearest.begin(), nearest.end());
        smooth.insert(smooth.end(), closest.begin(), closest.end());
        results.push_back(std::move(smooth));
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

// --- Headers ----------------------------------------------------------------------

TEST(ImageHeader, ReadsTheAnnouncedSizeOfEveryFormat)
{
    std::string tga = HandMadeTGA();
    std::string bmp = HandMadeBMP();
    std::string png = PngHeader(100, 60);
    std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string("\x00\x04\x00\x00", 4) +  // APP0
                       std::string("\xFF\xFF\xC0\x00\x11\x08", 6) + std::string("\x00\x30\x01\x40", 4) +
                       std::string(12, '\x01');  // SOF0 after a fill byte: 320 x 48
    std::string tiffLE = std::string("II*\0", 4) + LittleEndian32(8) + LittleEndian16(2) +          //
                         LittleEndian16(256) + LittleEndian16(3) + LittleEndian32(1) + LittleEndian32(640) +
                         LittleEndian16(257) + LittleEndian16(4) + LittleEndian32(1) + LittleEndian32(480);
    std::string tiffBE = std::string("MM\0*", 4) + BigEndian32(8) + std::string("\x00\x01", 2) +
                         std::string("\x01\x01\x00\x03", 4) + BigEndian32(1) + std::string("\x00\x07\x00\x00", 4);
    struct Case {
        const char* name;
        std::string bytes;
        KZMImageFormat format;
        int64_t width, height;
        uint64_t minimum;
    };
    const Case cases[] = {
        {"TGA", tga, KZMImageFormat::TGA, 2, 2, 18 + 12},
        {"BMP", bmp, KZMImageFormat::BMP, 2, 2, 54 + 16},
        // (100 x 4 + 1) x 60 raw bytes, at most 1032 : 1 deflated, after 33 header bytes.
        {"PNG", png, KZMImageFormat::PNG, 100, 60, 33 + 24060 / 1032},
        // 40 x 6 blocks of 2 bits after the frame header's length field at offset 11.
        {"JPEG", jpeg, KZMImageFormat::JPEG, 320, 48, 11 + 240 / 4},
        {"TIFF little-endian", tiffLE, KZMImageFormat::TIFF, 640, 480, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KZMImageFileHeader header;
        ASSERT_TRUE(KZMReadImageFileHeader(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(),
                                           header));
        EXPECT_EQ(header.format, c.format);
        EXPECT_EQ(header.width, c.width);
        EXPECT_EQ(header.height, c.height);
        EXPECT_EQ(header.minimumFileBytes, c.minimum);
    }
    // A TIFF directory that names only the height has no size.
    KZMImageFileHeader header;
    EXPECT_FALSE(KZMReadImageFileHeader(reinterpret_cast<const unsigned char*>(tiffBE.data()), tiffBE.size(), header));
    EXPECT_EQ(header.format, KZMImageFormat::TIFF);
    EXPECT_EQ(header.height, 7);
}

// The toolkit's TGA decoder keeps a palette from entry 0 up to what an
// index of the pixel depth can name, and puts each colour-map entry at its
// own index: a map that starts past 0, or runs past that palette, would be
// written beyond it; it reads indices wider than a byte through memory it
// never set up. Such headers, and colour-mapped pictures without a map, are
// no TGA the loader reads; maps that fit are.
TEST(ImageHeader, ColourMapsTheDecoderCannotHoldAreRefused)
{
    const std::string entry(3, '\x7f');
    struct Case {
        const char* name;
        std::string bytes;
        bool accepted;
    };
    const Case cases[] = {
        {"first entry 60000 (the file that corrupted the heap)",
         std::string("\x00\x01\x01\x60\xea\x01\x00\x18\x00\x00\x00\x00\x01\x00\x01\x00\x08\x00\x01\x02\x03\x00", 22),
         false},
        {"first entry 1", PaletteTGA(1, 1, 1, entry, "\x01"), false},
        {"run-length, first entry 1", PaletteTGA(9, 1, 1, entry, std::string("\x00\x01", 2)), false},
        {"257 entries for 8-bit indices", PaletteTGA(1, 1, 0, std::string(257 * 3, 'e'), std::string(1, '\0')), false},
        {"256 entries for 8-bit indices", PaletteTGA(1, 1, 0, std::string(256 * 3, 'e'), std::string(1, '\0')), true},
        {"colour-mapped without a map", PaletteTGA(1, 0, 0, "", std::string(1, '\0')), false},
        {"run-length colour-mapped without a map", PaletteTGA(9, 0, 0, "", std::string(2, '\0')), false},
        {"true colour with a map starting at 5", PaletteTGA(2, 1, 5, entry, std::string(3, '\0'), 24), false},
        {"true colour with a map from 0", PaletteTGA(2, 1, 0, entry, std::string(3, '\0'), 24), true},
        {"one entry from 0", PaletteTGA(1, 1, 0, entry, std::string(1, '\0')), true},
        // Found by the image fuzzer: 16-bit indices into a map of 256 entries.
        {"16-bit indices", PaletteTGA(1, 1, 0, std::string(256 * 3, 'e'), std::string(2, '\0'), 16), false},
        {"run-length 16-bit indices", PaletteTGA(9, 1, 0, entry, std::string(3, '\0'), 16), false},
        // The decoder gives the picture an alpha channel only when the map's
        // entries have alpha, but writes the alpha of 16- and 32-bit pixels
        // whatever the map: through a null pointer. Found by the image
        // fuzzer: grey 16-bit pixels with a map of one 24-bit entry.
        {"grey 16-bit pixels, map of 24-bit entries (the file that crashed)",
         std::string("\x00\x01\x03\x00\x00\x01\x00\x18\x00\x00\x00\x00\x01\x00\x01\x00\x10\x2a\x10\x2a\x01\x00"
                     "\xb0\x60\x00\x00\x08\x00\xf8\x01\x02\x03\x00\x01\x8b\x0d\x00\x30\x61\x00\x00",
                     39),
         false},
        {"true colour 32-bit pixels, map of 24-bit entries", PaletteTGA(2, 1, 0, entry, std::string(4, '\0'), 32), false},
        {"run-length true colour 16-bit pixels, map of 15-bit entries",
         PaletteTGA(10, 1, 0, std::string(2, '\x7f'), std::string("\x80\x01\x02", 3), 16, 15), false},
        {"true colour 32-bit pixels, map of 32-bit entries",
         PaletteTGA(2, 1, 0, std::string(4, '\x7f'), std::string(4, '\0'), 32, 32), true},
        {"true colour 16-bit pixels, map of 16-bit entries",
         PaletteTGA(2, 1, 0, std::string(2, '\x7f'), std::string(2, '\0'), 16, 16), true},
        {"grey 8-bit pixels, map of 24-bit entries", PaletteTGA(3, 1, 0, entry, std::string(1, '\0'), 8), true},
        {"true colour 32-bit pixels without a map", PaletteTGA(2, 0, 0, "", std::string(4, '\0'), 32), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KZMImageFileHeader header;
        EXPECT_EQ(KZMReadImageFileHeader(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), header),
                  c.accepted);
        EXPECT_EQ(header.format, c.accepted ? KZMImageFormat::TGA : KZMImageFormat::Unknown);
    }
}

TEST(ImageHeader, RunLengthAndTopDownHeadersGiveTheirBounds)
{
    // Run-length TGA: 100 x 3 pixels need at least 3 packets of 1 + 4 bytes.
    std::string tga = HandMadeTGA();
    tga[2] = 10;
    tga[16] = 32;
    tga.replace(12, 2, LittleEndian16(100));
    tga.replace(14, 2, LittleEndian16(3));
    KZMImageFileHeader header;
    ASSERT_TRUE(KZMReadImageFileHeader(reinterpret_cast<const unsigned char*>(tga.data()), tga.size(), header));
    EXPECT_EQ(header.minimumFileBytes, 18u + 3u * 5u);

    // A top-down BMP (negative height) has the same size and bound.
    std::string bmp = HandMadeBMP();
    bmp.replace(22, 4, LittleEndian32(uint32_t(-2)));
    ASSERT_TRUE(KZMReadImageFileHeader(reinterpret_cast<const unsigned char*>(bmp.data()), bmp.size(), header));
    EXPECT_EQ(header.height, 2);
    EXPECT_EQ(header.minimumFileBytes, 70u);
}

// The TIFF decoder takes the first of repeated tags and reads a size only
// from one unsigned value; a check that took the last tag passed a small
// width while the decoder allocated for the first. A directory whose sizes
// the decoder could read otherwise has no readable size.
TEST(ImageHeader, TiffSizesAreReadOnlyWhereTheDecoderReadsTheSame)
{
    using tiff_fixtures::U16;
    using tiff_fixtures::U32;
    const auto entry = [](uint32_t tag, uint32_t type, uint32_t count, const std::string& value) {
        return U16(tag) + U16(type) + U32(count) + value;
    };
    const std::string height = entry(257, 3, 1, U16(30) + U16(0));
    struct Case {
        const char* name;
        std::vector<std::string> entries;
        int64_t width;  // 0: no readable size
    };
    const Case cases[] = {
        {"BYTE width", {entry(256, 1, 1, std::string("\x28\0\0\0", 4)), height}, 40},
        {"LONG width", {entry(256, 4, 1, U32(70000)), height}, 70000},
        {"width repeated, large first", {entry(256, 3, 1, U32(60000)), entry(256, 3, 1, U32(4)), height}, 0},
        {"width repeated, large last", {entry(256, 3, 1, U32(4)), entry(256, 4, 1, U32(60000)), height}, 0},
        {"height repeated", {entry(256, 3, 1, U32(4)), height, height}, 0},
        {"width of two values", {entry(256, 3, 2, U16(4) + U16(60000)), height}, 0},
        {"width of no value", {entry(256, 3, 0, U32(4)), height}, 0},
        {"signed width", {entry(256, 8, 1, U32(4)), height}, 0},
        {"LONG8 width in a classic file", {entry(256, 16, 1, U32(4)), height}, 0},
        // The decoder's row buffers grow with the samples per pixel: a file
        // found by the image fuzzer claimed 64515 of them for a picture of
        // 20482 x 38 pixels, and the decoder asked for 2.6 GB.
        {"4 samples per pixel", {entry(256, 3, 1, U32(40)), height, entry(277, 3, 1, U32(4))}, 40},
        {"8 samples per pixel", {entry(256, 3, 1, U32(40)), height, entry(277, 3, 1, U32(8))}, 40},
        {"9 samples per pixel", {entry(256, 3, 1, U32(40)), height, entry(277, 3, 1, U32(9))}, 0},
        {"64515 samples per pixel", {entry(256, 3, 1, U32(20482)), height, entry(277, 3, 1, U32(64515))}, 0},
        {"0 samples per pixel", {entry(256, 3, 1, U32(40)), height, entry(277, 3, 1, U32(0))}, 0},
        {"samples per pixel repeated",
         {entry(256, 3, 1, U32(40)), height, entry(277, 3, 1, U32(3)), entry(277, 3, 1, U32(3))},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = std::string("II*\0", 4) + U32(8) + U16(static_cast<uint32_t>(c.entries.size()));
        for (const std::string& e : c.entries) file += e;
        file += U32(0);
        KZMImageFileHeader header;
        const bool read =
            KZMReadImageFileHeader(reinterpret_cast<const unsigned char*>(file.data()), file.size(), header);
        EXPECT_EQ(header.format, KZMImageFormat::TIFF);
        EXPECT_EQ(read, c.width != 0);
        if (c.width != 0) {
            EXPECT_EQ(header.width, c.width);
            EXPECT_EQ(header.height, 30);
        }
    }
}

// Every prefix of a header that is cut before its size fields fails; the
// reader never reads past the bytes it is given (the sanitizer build checks).
TEST(ImageHeader, TruncatedHeadersFail)
{
    const std::string files[] = {PngHeader(5, 5), HandMadeBMP().substr(0, 26), HandMadeTGA().substr(0, 18)};
    for (const std::string& file : files) {
        for (size_t length = 0; length < file.size(); ++length) {
            SCOPED_TRACE(testing::Message() << "length " << length);
            std::vector<unsigned char> prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
            KZMImageFileHeader header;
            EXPECT_FALSE(KZMReadImageFileHeader(prefix.data(), prefix.size(), header));
        }
    }
    const char text[] = "v 1 2 3\nv 4 5 6\nf 1 2 3\n";
    KZMImageFileHeader header;
    EXPECT_FALSE(KZMReadImageFileHeader(reinterpret_cast<const unsigned char*>(text), sizeof text - 1, header));
    EXPECT_EQ(header.format, KZMImageFormat::Unknown);
}

// --- Rows and alpha -------------------------------------------------------------

TEST(ImageRows, PicturesBecomeBottomUpWithMaskAndAlphaRules)
{
    // 2 x 2 top-down picture: top row (1,2,3) (10,20,30); bottom row (4,5,6) (10,20,30).
    const unsigned char rgb[12] = {1, 2, 3, 10, 20, 30, 4, 5, 6, 10, 20, 30};
    const unsigned char alpha[4] = {11, 22, 33, 44};
    const unsigned char mask[3] = {10, 20, 30};
    struct Case {
        const char* name;
        const unsigned char* alpha;
        const unsigned char* mask;
        int depth;
        Pixels expected;
    };
    const Case cases[] = {
        {"colour", nullptr, nullptr, 3, {4, 5, 6, 10, 20, 30, 1, 2, 3, 10, 20, 30}},
        {"grey", nullptr, nullptr, 1, {5, 20, 2, 20}},
        {"alpha channel", alpha, mask, 4, {4, 5, 6, 33, 10, 20, 30, 44, 1, 2, 3, 11, 10, 20, 30, 22}},
        {"mask colour", nullptr, mask, 4, {4, 5, 6, 255, 10, 20, 30, 0, 1, 2, 3, 255, 10, 20, 30, 0}},
        {"opaque", nullptr, nullptr, 4, {4, 5, 6, 255, 10, 20, 30, 255, 1, 2, 3, 255, 10, 20, 30, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pixels out(static_cast<size_t>(4 * c.depth), 0xEE);
        KZMImage_CopyRowsBottomUp(rgb, c.alpha, c.mask, 2, 2, c.depth, out.data());
        EXPECT_EQ(out, c.expected);
    }
    // A mask colour only matches exactly: (10, 20, 31) stays opaque.
    const unsigned char near[3] = {10, 20, 31};
    Pixels out(4, 0);
    KZMImage_CopyRowsBottomUp(near, nullptr, mask, 1, 1, 4, out.data());
    EXPECT_EQ(out[3], 255);
}

// --- Files ----------------------------------------------------------------------

TEST_F(ImageFiles, HandMadeFilesLoadBottomUp)
{
    const Pixels expected = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};  // blue, green / red, white
    for (const char* kind : {"tga", "bmp"}) {
        SCOPED_TRACE(kind);
        std::string path = folder.Write(std::string("picture.") + kind, kind == std::string("tga") ? HandMadeTGA()
                                                                                                  : HandMadeBMP());
        Loaded loaded;
        float aspect = 0;
        ASSERT_TRUE(loaded.From(path, true, false, &aspect));
        EXPECT_EQ(loaded.width, 2);
        EXPECT_EQ(loaded.height, 2);
        EXPECT_EQ(aspect, 1.0f);
        EXPECT_EQ(loaded.Bytes(3), expected);
    }
    EXPECT_TRUE(warnings.lines.empty());
}

TEST_F(ImageFiles, SavedFilesPutTheLastRowOnTop)
{
    // Bottom-up buffer: row 0 blue, row 1 red. The hand-made BMP reader of
    // the file proves the red row ends on top without using our loader.
    const unsigned char buffer[6] = {0, 0, 255, 255, 0, 0};
    std::string path = folder.Path("rows.bmp");
    ASSERT_TRUE(SaveMapToFile(path.c_str(), const_cast<unsigned char*>(buffer), 1, 2, false));
    std::string bytes = ReadWholeFile(path);
    ASSERT_GE(bytes.size(), 54u + 8u);
    uint32_t offset = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
    int32_t height = 0;
    memcpy(&height, bytes.data() + 22, 4);
    // Stored bottom row first unless the height is negative (top-down).
    const unsigned char* first = reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
    const unsigned char* second = first + 4;
    const unsigned char* top = height > 0 ? second : first;
    const unsigned char* bottom = height > 0 ? first : second;
    EXPECT_EQ(Pixels(top, top + 3), (Pixels{0, 0, 255}));     // BGR red
    EXPECT_EQ(Pixels(bottom, bottom + 3), (Pixels{255, 0, 0})); // BGR blue
}

// Lossless formats give back exactly the bytes saved, with and without alpha.
TEST_F(ImageFiles, LosslessFormatsRoundTripExactly)
{
    struct Case {
        const char* extension;
        bool alpha;
    };
    const Case cases[] = {{"png", false}, {"png", true},  {"tga", false}, {"tga", true},   {"tif", false},
                          {"tiff", true}, {"bmp", false}, {"PNG", true},  {"TIFF", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.extension << (c.alpha ? " with alpha" : ""));
        Pixels pattern;
        std::string path = SavePattern(std::string("round.") + c.extension, 7, 5, c.alpha, pattern);
        Loaded loaded;
        ASSERT_TRUE(loaded.From(path, !c.alpha));
        ASSERT_EQ(loaded.width, 7);
        ASSERT_EQ(loaded.height, 5);
        EXPECT_EQ(loaded.Bytes(c.alpha ? 4 : 3), pattern);
    }
    EXPECT_TRUE(warnings.lines.empty());
}

TEST_F(ImageFiles, JpegRoundTripsCloselyAndDropsAlpha)
{
    // A smooth gradient, which JPEG at quality 100 keeps within a few steps:
    // the format is lossy and stores colour at half resolution, so the bytes
    // may differ a little.
    const int w = 32, h = 16;
    Pixels smooth(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &smooth[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<unsigned char>(x * 8);
            p[1] = static_cast<unsigned char>(y * 16);
            p[2] = 128;
            p[3] = 10;
        }
    }
    for (const char* name : {"smooth.jpg", "smooth.jpeg"}) {
        SCOPED_TRACE(name);
        std::string path = folder.Path(name);
        ASSERT_TRUE(SaveMapToFile(path.c_str(), smooth.data(), w, h, true));
        Loaded loaded;
        ASSERT_TRUE(loaded.From(path, false));
        ASSERT_EQ(loaded.width, w);
        ASSERT_EQ(loaded.height, h);
        int worst = 0;
        for (size_t i = 0; i < smooth.size(); ++i) {
            if (i % 4 == 3) {
                EXPECT_EQ(loaded.pixels[i], 255) << "JPEG has no alpha";
            } else {
                worst = std::max(worst, std::abs(int(loaded.pixels[i]) - int(smooth[i])));
            }
        }
        EXPECT_LE(worst, 8);
    }
}

// 16- and 32-bit BMPs with bit masks, which common image tools read, were
// refused as files that cannot be read. They load bottom-up; one with an
// alpha mask keeps its alpha (4 bytes a pixel when the caller leaves it to
// the picture), one without is opaque.
TEST_F(ImageFiles, BmpsWithBitMasksLoad)
{
    struct Case {
        const char* name;
        std::string bytes;
        int depth;        // as KZMLoadImageFile gives it for depth 0
        Pixels expected;  // bottom-up
    };
    const Case cases[] = {
        // Bottom row red, green; top row blue, white.
        {"5-6-5 after a 40-byte header",
         MaskedBMP(2, 2, 16, 3, {0xF800, 0x07E0, 0x001F}, std::string("\x00\xf8\xe0\x07\x1f\x00\xff\xff", 8)), 3,
         {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}},
        {"32 bits, masks after a 40-byte header, fourth byte unmasked",
         MaskedBMP(1, 2, 32, 3, {0xFF0000, 0xFF00, 0xFF}, std::string("\x01\x02\x03\x80\x04\x05\x06\x80", 8)), 3,
         {3, 2, 1, 6, 5, 4}},
        {"32 bits, four masks after a 40-byte header",
         MaskedBMP(1, 2, 32, 6, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, std::string("\x01\x02\x03\x80\x04\x05\x06\xff", 8)),
         4, {3, 2, 1, 128, 6, 5, 4, 255}},
        {"32 bits, 124-byte header with an alpha mask",
         MaskedBMP(1, 2, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, std::string("\x01\x02\x03\x00\x04\x05\x06\x40", 8), 124),
         4, {3, 2, 1, 0, 6, 5, 4, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = LoadBytes("masks.bmp", c.bytes, 0);
        EXPECT_TRUE(warnings.lines.empty()) << warnings.lines[0];
        EXPECT_EQ(r.depth, c.depth);
        EXPECT_EQ(r.pixels, c.expected);
    }
}

// A BMP the decoder refuses is a damaged BMP file, whatever the name, with
// the decoder's cause; nothing is handed back.
TEST_F(ImageFiles, DamagedBmpsAreRefusedWithTheCause)
{
    const std::string masks565 = MaskedBMP(2, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, std::string(4, '\x01'));
    struct Case {
        const char* name;
        std::string bytes;
        std::string cause;
    };
    const Case cases[] = {
        {"masks.bmp", MaskedBMP(2, 1, 16, 3, {0xF800, 0x0FE0, 0x001F}, std::string(4, '\x01')), "its bit masks are not valid"},
        {"cut.bmp", masks565.substr(0, masks565.size() - 1), "its pixels are cut short"},
        {"masks cut.bmp", masks565.substr(0, 60), "its header is cut short"},
        {"V2.bmp", MaskedBMP(2, 1, 16, 3, {}, std::string(4, '\x01'), 64), "its header is of an unknown kind (64 bytes)"},
        {"png inside.bmp", MaskedBMP(2, 1, 32, 5, {}, std::string(8, '\x01')),
         "its pixels are compressed in a way this program does not read (compression 5)"},
        {"vast.dat", MaskedBMP(INT32_MAX, INT32_MAX, 32, 3, {0xFF0000, 0xFF00, 0xFF}, std::string(8, '\x01')),
         "its pixels are cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.lines.clear();
        const std::string path = folder.Write(c.name, c.bytes);
        int width = -1, height = -1, depth = -1;
        EXPECT_EQ(KZMLoadImageFile(path.c_str(), 3, width, height, depth), nullptr);
        EXPECT_EQ(width, -1);
        EXPECT_EQ(depth, -1);
        ASSERT_EQ(warnings.lines.size(), 1u);
        EXPECT_EQ(warnings.lines[0], "The BMP file " + path + " is damaged: " + c.cause);
    }
}

// A JPEG cut short used to load as a map with its missing rows grey (the
// decoder only warned). It is a damaged file wherever it is cut: inside its
// headers, in the frame, the scan, or short of the end marker alone.
TEST_F(ImageFiles, JpegsCutShortAreDamaged)
{
    Pixels pattern;
    const std::string whole = ReadWholeFile(SavePattern("whole.jpg", 40, 24, false, pattern));
    const size_t frame = whole.find("\xff\xc0"), scan = whole.find("\xff\xda");
    ASSERT_NE(frame, std::string::npos);
    ASSERT_NE(scan, std::string::npos);
    const std::string cutShort = " is damaged: it is cut short";
    const struct {
        size_t length;
        std::string warning;  // after the path
    } cuts[] = {
        {2, " is damaged: its header is cut short"},
        {frame, " is damaged: its picture size cannot be read"},
        {frame + 12, cutShort},
        {scan, cutShort},
        {scan + 20, cutShort},
        {(scan + whole.size()) / 2, cutShort},
        {whole.size() - 2, cutShort},
        {whole.size() - 1, cutShort},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut.length << " of " << whole.size());
        warnings.lines.clear();
        const std::string path = folder.Write("cut.jpg", whole.substr(0, cut.length));
        Loaded loaded;
        EXPECT_FALSE(loaded.From(path, true));
        EXPECT_EQ(loaded.pixels, nullptr);
        ASSERT_EQ(warnings.lines.size(), 1u);
        EXPECT_EQ(warnings.lines[0], "The JPEG file " + path + cut.warning);
    }
    warnings.lines.clear();
    Loaded loaded;
    EXPECT_TRUE(loaded.From(folder.Write("again.jpg", whole), true));
    EXPECT_TRUE(warnings.lines.empty());
}

TEST_F(ImageFiles, SizesFollowThePowerOfTwoAndMinimumRules)
{
    struct Case {
        int width, height;
        bool powerOfTwo;
        int expectedWidth, expectedHeight;
        float aspect;
    };
    const Case cases[] = {
        {100, 60, true, 128, 64, 2.0f},  {100, 60, false, 100, 60, 100.0f / 60.0f},
        {1, 1, true, 2, 2, 1.0f},        {1, 1, false, 2, 2, 1.0f},
        {64, 3, true, 64, 4, 16.0f},     {1, 5, false, 2, 5, 0.4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.powerOfTwo ? " power of two" : ""));
        Pixels pattern;
        std::string path = SavePattern("size.png", c.width, c.height, false, pattern);
        Loaded loaded;
        float aspect = -1;
        ASSERT_TRUE(loaded.From(path, true, c.powerOfTwo, &aspect));
        EXPECT_EQ(loaded.width, c.expectedWidth);
        EXPECT_EQ(loaded.height, c.expectedHeight);
        EXPECT_FLOAT_EQ(aspect, c.aspect);
        if (c.expectedWidth == c.width && c.expectedHeight == c.height) {
            EXPECT_EQ(loaded.Bytes(3), pattern);
        } else {
            // The stretched buffer is the smooth resampling of the picture.
            Pixels resampled(static_cast<size_t>(c.expectedWidth) * c.expectedHeight * 3);
            ResizeImage(resampled.data(), c.expectedWidth, c.expectedHeight, pattern.data(), c.width, c.height, 3);
            EXPECT_EQ(loaded.Bytes(3), resampled);
        }
    }
}

// A PNG's transparent colour (its tRNS chunk: how these formats mark a mask
// colour) becomes alpha 0 on exactly the pixels of that colour; a pixel one
// step away stays opaque.
TEST_F(ImageFiles, TransparentColourBecomesAlpha)
{
    // 3 x 2 RGB, top row (10, 20, 30), (40, 50, 60), (10, 20, 31), bottom row
    // (1, 2, 3), (10, 20, 30), (7, 8, 9); tRNS names (10, 20, 30).
    static const unsigned char png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
        0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0x12, 0x16, 0xf1,
        0x4d, 0x00, 0x00, 0x00, 0x06, 0x74, 0x52, 0x4e, 0x53, 0x00, 0x0a, 0x00, 0x14, 0x00, 0x1e, 0xc5,
        0x36, 0x29, 0xff, 0x00, 0x00, 0x00, 0x1a, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xe0, 0x12,
        0x91, 0xd3, 0x30, 0xb2, 0xe1, 0x12, 0x91, 0x67, 0x60, 0x64, 0x62, 0x06, 0x72, 0xd8, 0x39, 0x38,
        0x01, 0x11, 0x29, 0x01, 0x6a, 0x96, 0xcd, 0xc0, 0x11, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e,
        0x44, 0xae, 0x42, 0x60, 0x82};
    std::string path = folder.Write("keyed.png", std::string(reinterpret_cast<const char*>(png), sizeof png));
    Loaded rgba;
    ASSERT_TRUE(rgba.From(path, false));
    ASSERT_EQ(rgba.width, 3);
    ASSERT_EQ(rgba.height, 2);
    EXPECT_EQ(rgba.Bytes(4), (Pixels{1, 2, 3, 255, 10, 20, 30, 0, 7, 8, 9, 255,  //
                                     10, 20, 30, 0, 40, 50, 60, 255, 10, 20, 31, 255}));
    Loaded rgb;
    ASSERT_TRUE(rgb.From(path, true));
    EXPECT_EQ(rgb.Bytes(3), (Pixels{1, 2, 3, 10, 20, 30, 7, 8, 9, 10, 20, 30, 40, 50, 60, 10, 20, 31}));
    EXPECT_TRUE(warnings.lines.empty());
}

TEST_F(ImageFiles, RgbOnlyDropsTheAlphaChannel)
{
    Pixels pattern;
    std::string path = SavePattern("alpha.png", 3, 2, true, pattern);
    Loaded loaded;
    ASSERT_TRUE(loaded.From(path, true));
    Pixels expected;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (i % 4 != 3) expected.push_back(pattern[i]);
    EXPECT_EQ(loaded.Bytes(3), expected);

    int width = 0, height = 0, depth = 0;
    unsigned char* grey = KZMLoadImageFile(path.c_str(), 1, width, height, depth);
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(depth, 1);
    EXPECT_EQ(grey[0], (pattern[0] + pattern[1] + pattern[2]) / 3);
    KZMfree(grey);
    unsigned char* automatic = KZMLoadImageFile(path.c_str(), 0, width, height, depth);
    EXPECT_EQ(depth, 4);
    KZMfree(automatic);
}

// A real picture nobody here wrote: 1024 x 1024 RGBA. The expected values were
// decoded independently (a plain PNG decoder: inflate and undo the filters);
// the hashes are FNV-1a 64 of the bottom-up buffers.
TEST_F(ImageFiles, RealPictureLoadsWithItsExactPixels)
{
    Loaded rgba;
    float aspect = 0;
    ASSERT_TRUE(rgba.From(kBrownEye, false, true, &aspect));
    ASSERT_EQ(rgba.width, 1024);
    ASSERT_EQ(rgba.height, 1024);
    EXPECT_EQ(aspect, 1.0f);
    EXPECT_EQ(Fnv1a(rgba.pixels, 1024u * 1024u * 4u), 0xc3a5ade513217fa3ull);
    auto at = [&](int x, int yFromTop) {
        const unsigned char* p = rgba.pixels + ((1023u - yFromTop) * 1024u + x) * 4u;
        return Pixels(p, p + 4);
    };
    EXPECT_EQ(at(512, 512), (Pixels{152, 145, 139, 255}));
    EXPECT_EQ(at(100, 900), (Pixels{151, 138, 130, 255}));
    EXPECT_EQ(at(953, 891), (Pixels{181, 192, 244, 0}));
    EXPECT_EQ(at(450, 560), (Pixels{170, 156, 145, 255}));

    Loaded rgb;
    ASSERT_TRUE(rgb.From(kBrownEye, true));
    EXPECT_EQ(Fnv1a(rgb.pixels, 1024u * 1024u * 3u), 0xe6fa8662c61548c9ull);

    // Saved again in every lossless format with alpha, it comes back identical.
    for (const char* name : {"eye.png", "eye.tga", "eye.tif"}) {
        SCOPED_TRACE(name);
        std::string path = folder.Path(name);
        ASSERT_TRUE(SaveMapToFile(path.c_str(), rgba.pixels, 1024, 1024, true));
        Loaded back;
        ASSERT_TRUE(back.From(path, false));
        EXPECT_EQ(Fnv1a(back.pixels, 1024u * 1024u * 4u), 0xc3a5ade513217fa3ull);
    }
}

TEST_F(ImageFiles, BrokenAndOversizedFilesFailCleanly)
{
    std::string eye = ReadWholeFile(kBrownEye);
    ASSERT_EQ(eye.size(), 610817u);
    std::string text = "v 1 2 3\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::string warning;  // after the path
    };
    const Case cases[] = {
        {"cut.png", eye.substr(0, 3000), " is damaged or cut short"},
        {"half.png", eye.substr(0, eye.size() / 2), " cannot be read"},
        {"huge.png", PngHeader(30000, 30000) + std::string(100000, '\0'),
         " is 30000 x 30000 pixels, more than the 20000 x 20000 pixels of the largest map"},
        // One pixel row more than the largest map holds.
        {"over.png", PngHeader(20000, 20001) + std::string(64, '\0'),
         " is 20000 x 20001 pixels, more than the 20000 x 20000 pixels of the largest map"},
        // Sides whose product overflows 64 bits.
        {"vast.png", PngHeader(0xFFFFFFFFu, 0xFFFFFFFFu),
         " is 4294967295 x 4294967295 pixels, more than the 20000 x 20000 pixels of the largest map"},
        // A long side is allowed, but this file cannot hold what its header announces.
        {"tall.png", PngHeader(2, 20001), " is damaged or cut short"},
        {"claims.png", PngHeader(20000, 20000) + std::string(64, '\0'), " is damaged or cut short"},
        {"cut.bmp", HandMadeBMP().substr(0, 60), " is damaged: its pixels are cut short"},
        {"cut.tga", HandMadeTGA().substr(0, 25), " is damaged or cut short"},
        {"empty.png", std::string(), ""},
        {"mesh.obj", text, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.lines.clear();
        std::string path = folder.Write(c.name, c.bytes);
        unsigned char* pixels = reinterpret_cast<unsigned char*>(0x1);
        int width = 5, height = 4;
        float aspect = 0;
        EXPECT_FALSE(GetMapFromFile(path.c_str(), &pixels, &width, &height, false, &aspect, false, false, false));
        EXPECT_EQ(pixels, reinterpret_cast<unsigned char*>(0x1));
        EXPECT_EQ(width, 5);
        EXPECT_EQ(height, 4);
        EXPECT_FLOAT_EQ(aspect, 1.25f);
        ASSERT_EQ(warnings.lines.size(), 1u);
        if (c.warning.empty())
            EXPECT_EQ(warnings.lines[0], "The file " + path + " is not a PNG, JPEG, BMP, TGA or TIFF image");
        else
            EXPECT_NE(warnings.lines[0].find(path + c.warning), std::string::npos) << warnings.lines[0];
    }
    warnings.lines.clear();
    std::string missing = folder.Path("missing %s %n.png");
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    EXPECT_FALSE(GetMapFromFile(missing.c_str(), &pixels, &width, &height, false, nullptr, false, true, false));
    ASSERT_EQ(warnings.lines.size(), 1u);
    EXPECT_EQ(warnings.lines[0], "The image file " + missing + " cannot be opened");
}

// The largest map side is read on every call: a longer side is resampled
// down to it, and a picture with more pixels than the largest map is refused
// before it is decoded.
// A palette picture whose map fits decodes to its colours; the file whose
// colour map starts at entry 60000 (a heap overrun in the toolkit's decoder)
// is refused before any decoding, from every way in (import, a project's map
// block and brush images all load through here).
TEST_F(ImageFiles, PalettePicturesLoadAndMapsPastThePaletteAreRefused)
{
    const std::string entries = std::string("\x1e\x14\x0a", 3) + std::string("\x3c\x32\x28", 3);
    const std::string good = folder.Write("palette.tga", PaletteTGA(1, 1, 0, entries, std::string("\x01\x00", 2)));
    int width = 0, height = 0, depth = 0;
    unsigned char* pixels = KZMLoadImageFile(good.c_str(), 3, width, height, depth);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(std::vector<unsigned char>(pixels, pixels + 6), (std::vector<unsigned char>{40, 50, 60, 10, 20, 30}));
    KZMfree(pixels);

    const std::string bad = folder.Write(
        "heap.tga",
        std::string("\x00\x01\x01\x60\xea\x01\x00\x18\x00\x00\x00\x00\x01\x00\x01\x00\x08\x00\x01\x02\x03\x00", 22));
    warnings.lines.clear();
    width = height = depth = -1;
    EXPECT_EQ(KZMLoadImageFile(bad.c_str(), 3, width, height, depth), nullptr);
    EXPECT_EQ(width, -1);
    ASSERT_EQ(warnings.lines.size(), 1u);
    EXPECT_EQ(warnings.lines[0], "The TGA file " + bad + " is damaged: its colour map does not fit its pixels");
}

// A file whose name gives an image format and whose bytes begin as that
// format's do, but which its reader refuses, is a damaged file of that
// format (the 22-byte TGA whose colour map starts at entry 60000 was called
// no image at all). Bytes that begin as no format's do are no image whatever
// the name, and the same bytes under another name are no image either.
TEST_F(ImageFiles, RefusedFilesAreCalledDamagedFilesOfTheFormatTheirNameGives)
{
    const std::string heapTga(
        "\x00\x01\x01\x60\xea\x01\x00\x18\x00\x00\x00\x00\x01\x00\x01\x00\x08\x00\x01\x02\x03\x00", 22);
    const std::string notAnImage = " is not a PNG, JPEG, BMP, TGA or TIFF image";
    struct Case {
        const char* name;
        std::string bytes;
        std::string warning;  // "The <format> file <path><warning>", or "The file <path><warning>"
        const char* format;   // null: no format
    };
    const Case cases[] = {
        {"heap.tga", heapTga, " is damaged: its colour map does not fit its pixels", "TGA"},
        {"HEAP.TGA", heapTga, " is damaged: its colour map does not fit its pixels", "TGA"},
        {"indices.tga", PaletteTGA(1, 1, 0, std::string(256 * 3, 'e'), std::string(2, '\0'), 16),
         " is damaged: its colour map does not fit its pixels", "TGA"},
        {"cut.tga", HandMadeTGA().substr(0, 17), " is damaged: its header is cut short", "TGA"},
        {"cut.png", PngHeader(4, 4).substr(0, 7), " is damaged: its header is cut short", "PNG"},
        {"cut.jpg", std::string("\xff\xd8", 2), " is damaged: its header is cut short", "JPEG"},
        {"cut.jpeg", std::string("\xff", 1), " is damaged: its header is cut short", "JPEG"},
        {"cut.bmp", "B", " is damaged: its header is cut short", "BMP"},
        {"cut.tif", std::string("II*\0\x08\0\0", 7), " is damaged: its header is cut short", "TIFF"},
        {"cut.TIFF", std::string("MM\0+", 4), " is damaged: its header is cut short", "TIFF"},
        // Bytes a reader took by their signature were always named by it.
        {"sizeless.png", PngHeader(4, 4).substr(0, 20), " is damaged: its picture size cannot be read", "PNG"},
        {"sizeless.tga", HandMadeTGA().replace(12, 2, LittleEndian16(0)),
         " is damaged: its picture size cannot be read", "TGA"},
        // The same damaged bytes under a name of no format or another one.
        {"heap.dat", heapTga, notAnImage, nullptr},
        {"heap", heapTga, notAnImage, nullptr},
        {"heap.png", heapTga, notAnImage, nullptr},
        {"cut.bmp.txt", "B", notAnImage, nullptr},
        // Bytes that begin as no file of the format the name gives.
        {"text.tga", "v 1 2 3\n", notAnImage, nullptr},
        {"type 4.tga", HandMadeTGA().replace(2, 1, 1, '\x04'), notAnImage, nullptr},
        {"text.png", "v 1 2 3\n", notAnImage, nullptr},
        {"jfif.jpg", std::string("\xff\xd9", 2), notAnImage, nullptr},
        {"bm.bmp", "BA", notAnImage, nullptr},
        {"empty.tga", "", notAnImage, nullptr},
        {"ii.tif", std::string("II*\x01", 4), notAnImage, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.lines.clear();
        const std::string path = folder.Write(c.name, c.bytes);
        int width = -1, height = -1, depth = -1;
        EXPECT_EQ(KZMLoadImageFile(path.c_str(), 3, width, height, depth), nullptr);
        EXPECT_EQ(width, -1);
        ASSERT_EQ(warnings.lines.size(), 1u);
        const std::string start = c.format ? std::string("The ") + c.format + " file " : std::string("The file ");
        EXPECT_EQ(warnings.lines[0], start + path + c.warning);
    }
}

// The TGA decoder gives a picture an alpha channel when its colour map's
// entries have alpha, even when its pixels carry none and leave that channel
// as the heap had it: such a picture loads without alpha (4 bytes a pixel
// only when asked for, alpha 255).
TEST_F(ImageFiles, TgaPixelsWithoutAlphaHaveNoneWhateverTheirColourMap)
{
    struct Case {
        const char* name;
        std::string bytes;
        Pixels colours;  // of the two pixels, left to right
    };
    const Case cases[] = {
        {"24-bit true colour, map of 32-bit entries",
         PaletteTGA(2, 1, 0, std::string(4, '\x7f'), std::string("\x1e\x14\x0a\x3c\x32\x28", 6), 24, 32),
         {10, 20, 30, 40, 50, 60}},
        {"8-bit grey, map of 16-bit entries", PaletteTGA(3, 1, 0, std::string(2, '\x7f'), std::string("\x11\x22", 2), 8, 16),
         {17, 17, 17, 34, 34, 34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Write("mapped.tga", c.bytes);
        int width = 0, height = 0, depth = 0;
        unsigned char* pixels = KZMLoadImageFile(path.c_str(), 0, width, height, depth);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(depth, 3);
        EXPECT_EQ(Pixels(pixels, pixels + 6), c.colours);
        KZMfree(pixels);
        pixels = KZMLoadImageFile(path.c_str(), 4, width, height, depth);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(pixels[3], 255);
        EXPECT_EQ(pixels[7], 255);
        KZMfree(pixels);
    }
}

// The toolkit's run-length BMP decoder cut a repeated run at the row's end
// but wrote a literal run's pixels, and followed a move, without looking at
// the picture's edges: a stream could have it write colours before or after
// the picture's buffer, the heap damage the image fuzzer met long after the
// file that did it. Our decoder walks the stream the same way and refuses a
// file in which a pixel would land outside the picture, or whose stream
// ends before the picture does.
TEST_F(ImageFiles, RunLengthBmpsWhosePixelsLeaveThePictureAreRefused)
{
    const std::string two = std::string("\x00\x00\x00\x00\xff\xff\xff\x00", 8);  // black, white
    const std::string endOfPicture("\x00\x01", 2);
    const char* outside = "its pixels run outside the picture";
    struct Case {
        const char* name;
        std::string bytes;
        const char* cause;  // null: the file loads
    };
    const Case cases[] = {
        {"the file that wrote before the picture's buffer", kBmpMovePastTheTop, outside},
        {"repeated runs cut at the row's end", RunLengthBMP(4, 2, 1, two, std::string("\x09\x01\x09\x01", 4)), nullptr},
        {"literal run filling the first row",
         RunLengthBMP(4, 2, 1, two, std::string("\x00\x04\x01\x01\x01\x01", 6) + endOfPicture), nullptr},
        {"literal run one pixel past the first row",
         RunLengthBMP(4, 2, 1, two, std::string("\x00\x05\x01\x01\x01\x01\x01\x00", 8) + endOfPicture), outside},
        {"literal run past a middle row",
         RunLengthBMP(4, 3, 1, two, std::string("\x04\x00\x02\x00\x00\x03\x01\x01\x01\x00", 10)), outside},
        {"move to the last column, then a literal run of 3",
         RunLengthBMP(4, 2, 1, two, std::string("\x00\x02\x03\x00\x00\x03\x01\x01\x01\x00", 10)), outside},
        {"move to the last column, then a repeated run of 2",
         RunLengthBMP(4, 2, 1, two, std::string("\x00\x02\x03\x00\x02\x01", 6) + endOfPicture), nullptr},
        {"move above the top row, then a run",
         RunLengthBMP(4, 2, 1, two, std::string("\x00\x02\x00\x02\x04\x01", 6) + endOfPicture), outside},
        {"top-down: move below the bottom row, then a run",
         RunLengthBMP(4, -2, 1, two, std::string("\x00\x02\x00\x02\x04\x01", 6) + endOfPicture), outside},
        {"move above the top row, then the end of the picture",
         RunLengthBMP(4, 2, 1, two, std::string("\x00\x02\x00\x02", 4) + endOfPicture), nullptr},
        {"move to the top row, then a run", RunLengthBMP(4, 2, 1, two, std::string("\x00\x02\x00\x01\x04\x01", 6)),
         nullptr},
        {"end of line right after a full row, then a literal run",
         RunLengthBMP(4, 2, 1, two, std::string("\x04\x01\x00\x00\x00\x04\x01\x01\x01\x01", 10)), nullptr},
        // That end of line is ignored, so the move leaves the top row.
        {"end of line right after a full row, then a move up one row and a run",
         RunLengthBMP(4, 2, 1, two, std::string("\x04\x01\x00\x00\x00\x02\x00\x01\x01\x01", 10)), outside},
        {"4-bit literal run of 5 on a row of 4",
         RunLengthBMP(4, 1, 2, two, std::string("\x00\x05\x11\x11\x10\x00", 6) + endOfPicture), outside},
        {"4-bit literal run of 3, a move to the top row and a pixel",
         RunLengthBMP(4, 2, 2, two, std::string("\x00\x03\x11\x10\x00\x02\x00\x01\x01\x11", 10)), nullptr},
        {"data that stops in a literal run's count", RunLengthBMP(4, 1, 1, two, std::string("\x00", 1)),
         "its pixels are cut short"},
        // The pixels start at the data offset when it lies past the colour
        // table, else right after the table.
        {"offset past the table, a run past the row there",
         RunLengthBMP(4, 1, 1, two, std::string("\x00\x01\x00\x00\x00\x06\x01\x01\x01\x01\x01\x01", 12), 66),
         outside},
        {"offset inside the table, the data after it",
         RunLengthBMP(4, 1, 1, two, std::string("\x04\x01", 2) + endOfPicture, 20), nullptr},
        {"offset inside the table, a run past the row after it",
         RunLengthBMP(4, 1, 1, two, std::string("\x00\x06\x01\x01\x01\x01\x01\x01", 8), 20), outside},
        {"300 colours", RunLengthBMP(4, 1, 1, std::string(300 * 4, '\0'), std::string("\x04\x01", 2), -1, 300),
         "its colour table has 300 entries, more than 256"},
        {"a header size above INT32_MAX", RunLengthBMP(4, 1, 1, two, std::string("\x04\x01", 2), -1, -1, 0x80000028u),
         "its header is of an unknown kind (2147483688 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.lines.clear();
        const std::string path = folder.Write("runs.bmp", c.bytes);
        int width = -1, height = -1, depth = -1;
        unsigned char* pixels = KZMLoadImageFile(path.c_str(), 3, width, height, depth);
        KZMfree(pixels);
        if (!c.cause) {
            EXPECT_NE(pixels, nullptr) << (warnings.lines.empty() ? "" : warnings.lines[0]);
            EXPECT_TRUE(warnings.lines.empty());
            continue;
        }
        EXPECT_EQ(pixels, nullptr);
        EXPECT_EQ(width, -1);
        ASSERT_EQ(warnings.lines.size(), 1u);
        EXPECT_EQ(warnings.lines[0], "The BMP file " + path + " is damaged: " + c.cause);
    }
}

// A run-length BMP decodes as its runs, literal runs, ends of line and moves
// say, pixels no run reaches taking colour 0; the file whose run the decoder
// wrote before the picture's buffer is refused before decoding, with why.
TEST_F(ImageFiles, RunLengthBmpsLoadAndRunsOutsideThePictureAreRefused)
{
    // Colours 0 to 3, stored blue first: (10, 20, 30) (40, 50, 60) (70, 80, 90) (100, 110, 120).
    const std::string colours = std::string("\x1e\x14\x0a\x00\x3c\x32\x28\x00", 8) +
                                std::string("\x5a\x50\x46\x00\x78\x6e\x64\x00", 8);
    // Bottom row: two pixels of colour 1, end of line. Middle row: literal
    // 2, 3, 2 (padded), then a move up one row: the top row's last pixel is 3.
    const std::string runs = std::string("\x02\x01\x00\x00", 4) + std::string("\x00\x03\x02\x03\x02\x00", 6) +
                             std::string("\x00\x02\x00\x01\x01\x03", 6);
    const std::string good = folder.Write("runs.bmp", RunLengthBMP(4, 3, 1, colours, runs));
    int width = 0, height = 0, depth = 0;
    unsigned char* pixels = KZMLoadImageFile(good.c_str(), 3, width, height, depth);
    ASSERT_NE(pixels, nullptr) << (warnings.lines.empty() ? "" : warnings.lines[0]);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 3);
    const Pixels c0{10, 20, 30}, c1{40, 50, 60}, c2{70, 80, 90}, c3{100, 110, 120};
    Pixels expected;
    for (const Pixels* p : {&c1, &c1, &c0, &c0, &c2, &c3, &c2, &c0, &c0, &c0, &c0, &c3})
        expected.insert(expected.end(), p->begin(), p->end());
    EXPECT_EQ(Pixels(pixels, pixels + 36), expected);
    KZMfree(pixels);

    const std::string bad = folder.Write("moved.bmp", kBmpMovePastTheTop);
    warnings.lines.clear();
    width = height = depth = -1;
    EXPECT_EQ(KZMLoadImageFile(bad.c_str(), 3, width, height, depth), nullptr);
    EXPECT_EQ(width, -1);
    EXPECT_EQ(height, -1);
    ASSERT_EQ(warnings.lines.size(), 1u);
    EXPECT_EQ(warnings.lines[0], "The BMP file " + bad + " is damaged: its pixels run outside the picture");
}

// The BMP decoder looks pixel indices up in the colour table the header
// counts, unchecked: an index past it read the heap beyond the table (the
// image fuzzer's file read 765 bytes past it). Such pixels show black, and
// those the table names their own colour, whichever way the pixels are
// stored; a table short of what its depth can name but enough for its
// pixels gives the colours it always gave.
TEST_F(ImageFiles, BmpPixelsPastTheColourTableShowBlack)
{
    // Stored blue first: (10, 20, 30), (40, 50, 60), (70, 80, 90).
    const std::string c0("\x1e\x14\x0a\x00", 4), c1("\x3c\x32\x28\x00", 4), c2("\x5a\x50\x46\x00", 4);
    const Pixels red{10, 20, 30}, green{40, 50, 60}, blue{70, 80, 90}, grey{127, 127, 127}, black{0, 0, 0};
    const auto row = [](std::initializer_list<std::pair<int, const Pixels*>> runs) {
        Pixels pixels;
        for (const auto& [count, colour] : runs)
            for (int i = 0; i < count; ++i) pixels.insert(pixels.end(), colour->begin(), colour->end());
        return pixels;
    };
    std::string everyIndex;
    for (int i = 0; i < 256; ++i) everyIndex += char(i);
    const std::string endOfPicture("\x00\x01", 2);
    struct Case {
        const char* name;
        std::string bytes;
        int width;
        Pixels expected;  // bottom-up, 3 bytes a pixel
    };
    const Case cases[] = {
        {"the file the fuzzer found", kBmpIndexPastTheTable, 4, row({{4, &black}})},
        {"8 bits, every index, two colours", IndexedBMP(256, 1, 8, 0, c0 + c1, everyIndex), 256,
         row({{1, &red}, {1, &green}, {254, &black}})},
        {"4 bits, every index, three colours",
         IndexedBMP(16, 1, 4, 0, c0 + c1 + c2, std::string("\x01\x23\x45\x67\x89\xab\xcd\xef", 8)), 16,
         row({{1, &red}, {1, &green}, {1, &blue}, {13, &black}})},
        // A literal run of indices 0, 1, 2, 255, 128, 64, 3, 4, then two of 200.
        {"8-bit runs, two colours",
         RunLengthBMP(10, 1, 1, c0 + c1, std::string("\x00\x08\x00\x01\x02\xff\x80\x40\x03\x04\x02\xc8", 12) +
                                              endOfPicture),
         10, row({{1, &red}, {1, &green}, {8, &black}})},
        // A literal run of indices 0 to 5, then two pixels of 15, 1.
        {"4-bit runs, two colours",
         RunLengthBMP(8, 1, 2, c0 + c1, std::string("\x00\x06\x01\x23\x45\x00\x02\xf1", 8) + endOfPicture), 8,
         row({{1, &red}, {1, &green}, {4, &black}, {1, &black}, {1, &green}})},
        // 1, 0, 1, 0, 0, 1, 0, 1: index 1 is not in the table.
        {"1 bit, one colour", IndexedBMP(8, 1, 1, 0, c0, std::string("\xa5\x00\x00\x00", 4)), 8,
         row({{1, &black}, {1, &red}, {1, &black}, {2, &red}, {1, &black}, {1, &red}, {1, &black}})},
        // The pixels start 6 bytes past the table: the added entries must not
        // be read as pixels.
        {"8 bits, pixels after a gap",
         IndexedBMP(4, 1, 8, 0, c0 + c1, std::string("gap...", 6) + std::string("\x01\x09\x00\x01", 4),
                    14 + 40 + 8 + 6),
         4, row({{1, &green}, {1, &black}, {1, &red}, {1, &green}})},
        // Two rows, bottom first: runs of 1 then 7 below, 2 then 0 above.
        {"8-bit runs, two rows, two colours",
         RunLengthBMP(2, 2, 1, c0 + c1, std::string("\x01\x01\x01\x07\x01\x02\x01\x00", 8) + endOfPicture),
         2, row({{1, &green}, {1, &black}, {1, &black}, {1, &red}})},
        // Tables shorter than the depth can name, enough for their pixels.
        {"8 bits, three colours, all named", IndexedBMP(4, 1, 8, 0, c0 + c1 + c2, std::string("\x02\x00\x01\x02", 4)),
         4, row({{1, &blue}, {1, &red}, {1, &green}, {1, &blue}})},
        {"4 bits, two colours, all named", IndexedBMP(4, 1, 4, 0, c0 + c1, std::string("\x10\x01\x00\x00", 4)), 4,
         row({{1, &green}, {2, &red}, {1, &green}})},
        // The data offset inside the table: the runs start right after it.
        {"8-bit runs from inside the table, all named",
         RunLengthBMP(4, 1, 1, c0 + c1 + c2, std::string("\x02\x02\x02\x01", 4) + endOfPicture, 20), 4,
         row({{2, &blue}, {2, &green}})},
        // More colours than 4 bits name: the table is used as it is.
        {"4 bits, twenty colours",
         IndexedBMP(4, 1, 4, 0, c2 + std::string(19 * 4, '\x7f'), std::string("\x01\x00\x00\x00", 4)), 4,
         row({{1, &blue}, {1, &grey}, {2, &blue}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = LoadBytes("indexed.bmp", c.bytes, 3);
        EXPECT_TRUE(warnings.lines.empty()) << warnings.lines[0];
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.pixels, c.expected);
    }
}

// A data offset past the end of the file, near INT32_MAX (where the old
// path's moved offset wrapped round), leaves no pixels to read.
TEST_F(ImageFiles, BmpDataOffsetsPastTheFileAreRefused)
{
    const std::string table("\x1e\x14\x0a\x00", 4);
    const std::string runs("\x04\x05\x00\x01", 4);
    for (const uint32_t offset : {0x7ffffc04u, 0x7ffffc03u, 0xfffffff0u}) {
        SCOPED_TRACE(testing::Message() << "offset " << offset);
        warnings.lines.clear();
        const std::string path = folder.Write("far.bmp", RunLengthBMP(4, 1, 1, table, runs, offset));
        int width = -1, height = -1, depth = -1;
        unsigned char* pixels = KZMLoadImageFile(path.c_str(), 3, width, height, depth);
        EXPECT_EQ(pixels, nullptr);
        EXPECT_EQ(width, -1);
        ASSERT_EQ(warnings.lines.size(), 1u);
        EXPECT_EQ(warnings.lines[0], "The BMP file " + path + " is damaged: its pixels are cut short");
    }
}

// A picture inside a project's map block ("data", in Base64) is decoded
// through the same loader: its pixels past the colour table show black.
TEST_F(ImageFiles, BmpsInsideMapBlocksShowPixelsPastTheTableBlack)
{
    std::string everyIndex;
    for (int i = 0; i < 256; ++i) everyIndex += char(i);
    const std::string bmp = IndexedBMP(16, 16, 8, 0, std::string("\x1e\x14\x0a\x00", 4), everyIndex);
    TextFileIndent = 1;
    const std::string data =
        CaptureFile([&](FILE* file) { SaveBinaryDataToTextFile(file, bmp.data(), bmp.size(), "data"); });
    TextFileIndent = 0;
    TKZMMaterialMapSource map;
    BytesFile file("map\t\n{\n\tWidth\t16\n\tHeight\t16\n" + data + "}\n");
    ASSERT_TRUE(map.LoadFromStream_Text(file.get()));
    ASSERT_EQ(map.GetWidth(), 16);
    ASSERT_EQ(map.GetHeight(), 16);
    // The bottom row is stored first: pixel 0 holds index 0, every other none.
    Pixels expected(16u * 16u * 3u, 0);
    expected[0] = 10;
    expected[1] = 20;
    expected[2] = 30;
    EXPECT_EQ(Pixels(map.GetPixels(), map.GetPixels() + expected.size()), expected);
    EXPECT_TRUE(warnings.lines.empty());
}

TEST_F(ImageFiles, TheSideLimitIsReadOnEveryCall)
{
    Pixels pattern;
    std::string path = SavePattern("limit.png", 100, 60, false, pattern);
    struct Case {
        int32_t limit;
        bool powerOfTwo;
        int expectedWidth, expectedHeight;  // 0: refused
    };
    const Case cases[] = {
        {99, false, 99, 60},   // 100 lowered to the limit
        {99, true, 99, 64},    // 128 lowered to the limit, 64 kept
        {100, true, 100, 64},  // at the limit
        {40, false, 0, 0},     // 6000 pixels, more than 40 x 40
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << (c.powerOfTwo ? " power of two" : ""));
        warnings.lines.clear();
        TVX_MAX_TEXTURE_SIZE = c.limit;
        Loaded loaded;
        if (c.expectedWidth == 0) {
            EXPECT_FALSE(loaded.From(path, true, c.powerOfTwo));
            ASSERT_EQ(warnings.lines.size(), 1u);
            EXPECT_EQ(warnings.lines[0],
                      "The image " + path + " is 100 x 60 pixels, more than the 40 x 40 pixels of the largest map");
            continue;
        }
        ASSERT_TRUE(loaded.From(path, true, c.powerOfTwo));
        EXPECT_TRUE(warnings.lines.empty());
        ASSERT_EQ(loaded.width, c.expectedWidth);
        ASSERT_EQ(loaded.height, c.expectedHeight);
        Pixels resampled(static_cast<size_t>(c.expectedWidth) * c.expectedHeight * 3);
        ResizeImage(resampled.data(), c.expectedWidth, c.expectedHeight, pattern.data(), 100, 60, 3);
        EXPECT_EQ(loaded.Bytes(3), resampled);
    }
}

// A TIFF that gives a width of 5000 and then one of 4: the check used to read
// 4 x 4 pixels and let the decoder allocate for 5000 x 4, more than the
// largest map; now the file is refused before anything is decoded. The same
// file with one width is checked with the size the decoder uses.
TEST_F(ImageFiles, TiffsThatRepeatASizeAreRefusedBeforeDecoding)
{
    TVX_MAX_TEXTURE_SIZE = 64;
    struct Case {
        const char* name;
        std::vector<uint32_t> widths;
        std::string warning;  // after the path; empty: loads as 4 x 4
    };
    const Case cases[] = {
        {"repeated.tif", {5000, 4}, " is damaged: its picture size cannot be read"},
        {"wide.tif", {5000}, " is 5000 x 4 pixels, more than the 64 x 64 pixels of the largest map"},
        {"plain.tif", {4}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.lines.clear();
        const std::string path = folder.Write(c.name, tiff_fixtures::GreyTiff(c.widths, 4));
        Loaded loaded;
        if (c.warning.empty()) {
            ASSERT_TRUE(loaded.From(path, true));
            EXPECT_EQ(loaded.width, 4);
            EXPECT_EQ(loaded.height, 4);
            EXPECT_EQ(loaded.pixels[3], 91) << "bottom row first: its second pixel is strip byte 13, 13 x 7";
            continue;
        }
        EXPECT_FALSE(loaded.From(path, true));
        EXPECT_EQ(loaded.pixels, nullptr);
        ASSERT_EQ(warnings.lines.size(), 1u);
        EXPECT_NE(warnings.lines[0].find(path + c.warning), std::string::npos) << warnings.lines[0];
    }
}

// PNG and JPEG decoders take the size from the first IHDR chunk or frame
// header and refuse a file with a second one, so the size the check reads
// (the first) is the only one a decoder can allocate for. A second header
// announcing 30000 x 30000 pixels leaves the check at the real size and the
// file is refused by its decoder.
TEST_F(ImageFiles, SecondSizeHeadersOfPngAndJpegAreRefusedByTheirDecoders)
{
    Pixels pattern;
    for (const char* name : {"second.png", "second.jpg"}) {
        SCOPED_TRACE(name);
        const std::string path = SavePattern(name, 6, 4, false, pattern);
        std::string bytes = ReadWholeFile(path);
        if (std::string(name) == "second.png") {
            // After the signature and the 25-byte IHDR chunk.
            const std::string body = "IHDR" + BigEndian32(30000) + BigEndian32(30000) + std::string("\x08\x02\0\0\0", 5);
            const uint32_t crc = static_cast<uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
            bytes.insert(33, BigEndian32(13) + body + BigEndian32(crc));
        } else {
            // A copy of the first frame header, sides 30000, right after it.
            const size_t sof = bytes.find("\xFF\xC0");
            ASSERT_NE(sof, std::string::npos);
            const size_t length = (static_cast<unsigned char>(bytes[sof + 2]) << 8) | static_cast<unsigned char>(bytes[sof + 3]);
            std::string second = bytes.substr(sof, 2 + length);
            second.replace(5, 4, std::string("\x75\x30\x75\x30", 4));
            bytes.insert(sof + 2 + length, second);
        }
        KZMImageFileHeader header;
        ASSERT_TRUE(KZMReadImageFileHeader(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), header));
        EXPECT_EQ(header.width, 6);
        EXPECT_EQ(header.height, 4);
        const std::string hostile = folder.Write(name, bytes);
        warnings.lines.clear();
        Loaded loaded;
        EXPECT_FALSE(loaded.From(hostile, true));
        ASSERT_EQ(warnings.lines.size(), 1u);
        const bool png = std::string(name) == "second.png";
        EXPECT_EQ(warnings.lines[0], png ? "The image file " + hostile + " cannot be read"
                                         : "The JPEG file " + hostile +
                                               " is damaged: it cannot be decoded (Invalid JPEG file structure: two "
                                               "SOF markers)");
    }
}

TEST_F(ImageFiles, FailedSavesLeaveTheOldFile)
{
    const unsigned char pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The GIF writer refuses true-colour pictures after it was handed one.
    std::string gif = folder.Write("old.gif", "previous contents");
    EXPECT_FALSE(SaveMapToFile(gif.c_str(), const_cast<unsigned char*>(pixels), 2, 2, false));
    EXPECT_EQ(ReadWholeFile(gif), "previous contents");
    std::string unknown = folder.Write("old.xyz", "kept");
    EXPECT_FALSE(SaveMapToFile(unknown.c_str(), const_cast<unsigned char*>(pixels), 2, 2, false));
    EXPECT_EQ(ReadWholeFile(unknown), "kept");
    EXPECT_FALSE(SaveMapToFile(folder.Path("no/such/folder.png").c_str(), const_cast<unsigned char*>(pixels), 2, 2,
                               false));
    EXPECT_FALSE(SaveMapToFile(folder.Path("x.png").c_str(), nullptr, 2, 2, false));
    EXPECT_FALSE(SaveMapToFile(folder.Path("x.png").c_str(), const_cast<unsigned char*>(pixels), 0, 2, false));
    EXPECT_FALSE(Save8BitMapToRGBFile(folder.Path("x.png").c_str(), nullptr, 2, 2));
    // Refused before a pixel is read: the toolkit would overflow its int sizes.
    EXPECT_FALSE(SaveMapToFile(folder.Path("x.png").c_str(), const_cast<unsigned char*>(pixels), 40000, 40000,
                               true));
    EXPECT_EQ(warnings.lines.back(),
              "The image " + folder.Path("x.png") + " cannot be saved: 40000 x 40000 pixels are too many");
    EXPECT_EQ(warnings.lines.size(), 6u);
    EXPECT_EQ(warnings.lines[1], "The image " + unknown + " cannot be saved: no image format has the extension \"xyz\"");
    // Nothing but the two old files is left in the folder.
    EXPECT_FALSE(OS.FileExists(folder.Path("x.png").c_str()));
}

TEST_F(ImageFiles, GreyMapsSaveAsColour)
{
    const unsigned char grey[6] = {0, 50, 100, 150, 200, 250};
    std::string path = folder.Path("grey.png");
    ASSERT_TRUE(Save8BitMapToRGBFile(path.c_str(), const_cast<unsigned char*>(grey), 3, 2));
    Loaded loaded;
    ASSERT_TRUE(loaded.From(path, false));
    Pixels expected;
    for (unsigned char g : grey) expected.insert(expected.end(), {g, g, g, 255});
    EXPECT_EQ(loaded.Bytes(4), expected);
}

}  // namespace
