#pragma once
// JPEG pictures decoded from bytes in memory through libjpeg, with its error
// manager our own: what the library only warns about is a failure here when
// it means the picture is not whole. A file that ends early (the library
// pads it out with grey and carries on) is "cut short"; entropy-coded data
// that does not decode (a bad code, a segment that ends before its blocks,
// a restart marker out of place) is "corrupt". Warnings that leave every
// pixel as the file holds it (an unknown JFIF revision, stray bytes between
// markers) are not failures. Nothing is printed.
//
// Pixels come as red, green, blue: grey and colour files as the library
// converts them; CMYK and YCCK ones (stored inverted, as Adobe writes them)
// as ceil(C x K / 255) per channel.
//
// Files are untrusted. Failures return false with `cause` set to a phrase
// that follows "is damaged: " ("it is cut short", "its picture data is
// corrupt", "it cannot be decoded (<the library's text>)", ...); the picture
// handed in is then unchanged. Any thread may decode its own bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct KZMJpegPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // width x height red, green, blue triples, top row first
};

// Decodes the file's first picture. Pictures of more than `mostPixels`
// pixels are refused before their pixels are allocated.
bool KZMDecodeJpeg(const unsigned char* bytes, size_t size, uint64_t mostPixels, KZMJpegPicture& picture,
                   std::string& cause);
