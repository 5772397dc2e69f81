// JPEG files made here by the system's libjpeg, whole, cut and damaged.
#include "core/formats/KZMJpegDecoder.h"

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace kzm_jpeg_decoder_test {

using Pixels = std::vector<unsigned char>;

// Samples of `components` a pixel (1 grey, 3 RGB, 4 CMYK) encoded by libjpeg.
std::string Encode(int width, int height, int components, bool progressive)
{
    Pixels samples(size_t(width) * height * components);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<unsigned char>((i * 7 + i / 5) % 251);
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = samples.data() + size_t(info.next_scanline) * width * components;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string file(reinterpret_cast<char*>(buffer), size);
    free(buffer);
    return file;
}

struct Decoded {
    bool ok = false;
    KZMJpegPicture picture;
    std::string cause;
};

Decoded Decode(const std::string& file, uint64_t mostPixels = uint64_t(1) << 30)
{
    Decoded d;
    d.picture.width = -3;
    d.ok = KZMDecodeJpeg(reinterpret_cast<const unsigned char*>(file.data()), file.size(), mostPixels, d.picture,
                         d.cause);
    return d;
}

// The toolkit's JPEG handler uses the same library: its pixels, for every
// kind of file, are the ones these files gave before.
Pixels ToolkitPixels(const std::string& file)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
    wxLogNull quiet;
    wxMemoryInputStream stream(file.data(), file.size());
    wxImage image;
    if (!image.LoadFile(stream, wxBITMAP_TYPE_JPEG)) return {};
    return Pixels(image.GetData(), image.GetData() + size_t(image.GetWidth()) * image.GetHeight() * 3);
}

struct Kind {
    const char* name;
    std::string file;
    int width, height;
};

std::vector<Kind> Kinds()
{
    return {{"colour", Encode(37, 21, 3, false), 37, 21},
            {"grey", Encode(16, 9, 1, false), 16, 9},
            {"progressive", Encode(40, 24, 3, true), 40, 24},
            {"CMYK", Encode(12, 10, 4, false), 12, 10}};
}

TEST(JpegDecoder, WholeFilesGiveTheToolkitsPixels)
{
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.name);
        const Decoded d = Decode(k.file);
        ASSERT_TRUE(d.ok) << d.cause;
        EXPECT_EQ(d.picture.width, k.width);
        EXPECT_EQ(d.picture.height, k.height);
        const Pixels expected = ToolkitPixels(k.file);
        ASSERT_EQ(expected.size(), size_t(k.width) * k.height * 3);
        EXPECT_EQ(d.picture.rgb, expected);
    }
}

// Where the toolkit's handler pads a cut file out with grey and calls it
// loaded, every cut is refused: in the headers, at the start of the scan,
// inside it, and short of only the end marker.
TEST(JpegDecoder, FilesCutAnywhereAreCutShort)
{
    for (const Kind& k : Kinds()) {
        const size_t scan = k.file.find("\xff\xda");
        ASSERT_NE(scan, std::string::npos);
        const size_t cuts[] = {2, 20, scan, scan + 14, (scan + k.file.size()) / 2, k.file.size() - 10,
                               k.file.size() - 2, k.file.size() - 1};
        for (size_t cut : cuts) {
            SCOPED_TRACE(testing::Message() << k.name << " cut at " << cut << " of " << k.file.size());
            const Decoded d = Decode(k.file.substr(0, cut));
            EXPECT_FALSE(d.ok);
            EXPECT_EQ(d.cause, "it is cut short");
            EXPECT_EQ(d.picture.width, -3);
            EXPECT_TRUE(d.picture.rgb.empty());
        }
        // The toolkit's handler loads the cut file all the same.
        EXPECT_EQ(ToolkitPixels(k.file.substr(0, (scan + k.file.size()) / 2)).size(), size_t(k.width) * k.height * 3);
    }
}

TEST(JpegDecoder, DamagedFilesAreRefusedWithTheCause)
{
    const std::string colour = Encode(37, 21, 3, false);
    const size_t scan = colour.find("\xff\xda");
    const size_t frame = colour.find("\xff\xc0");
    ASSERT_NE(frame, std::string::npos);
    // An end marker in the middle of the entropy-coded data.
    std::string ended = colour;
    ended.replace((scan + colour.size()) / 2, 2, "\xff\xd9");
    std::string lossless = colour;
    lossless[frame + 1] = '\xc3';
    struct Refusal {
        const char* name;
        std::string file;
        uint64_t mostPixels;
        std::string cause;
    };
    const Refusal cases[] = {
        {"a segment that ends before its blocks", ended, uint64_t(1) << 30, "its picture data is corrupt"},
        {"a lossless frame", lossless, uint64_t(1) << 30,
         "it cannot be decoded (Unsupported JPEG process: SOF type 0xc3)"},
        {"no picture", std::string("\xff\xd8\xff\xd9", 4), uint64_t(1) << 30,
         "it cannot be decoded (JPEG datastream contains no image)"},
        {"not a JPEG file", "BM....", uint64_t(1) << 30,
         "it cannot be decoded (Not a JPEG file: starts with 0x42 0x4d)"},
        {"empty", "", uint64_t(1) << 30, "it is empty"},
        {"more pixels than allowed", colour, 37 * 21 - 1, "its picture is larger than a picture may be"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = Decode(c.file, c.mostPixels);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.cause, c.cause);
        EXPECT_EQ(d.picture.width, -3);
    }
    EXPECT_TRUE(Decode(colour, 37 * 21).ok);
}

// Warnings that leave every pixel as the file holds it are no damage: stray
// bytes between two markers, an unknown JFIF revision.
TEST(JpegDecoder, HarmlessWarningsLeaveTheFileWhole)
{
    const std::string colour = Encode(37, 21, 3, false);
    const Decoded whole = Decode(colour);
    ASSERT_TRUE(whole.ok);
    const size_t tables = colour.find("\xff\xdb");
    ASSERT_NE(tables, std::string::npos);
    std::string stray = colour;
    stray.insert(tables, "junk");
    std::string revision = colour;
    ASSERT_EQ(revision.substr(6, 5), std::string("JFIF\0", 5));
    revision[11] = 2;  // version 2.01
    for (const std::string* file : {&stray, &revision}) {
        const Decoded d = Decode(*file);
        ASSERT_TRUE(d.ok) << d.cause;
        EXPECT_EQ(d.picture.rgb, whole.picture.rgb);
    }
}

}  // namespace kzm_jpeg_decoder_test
