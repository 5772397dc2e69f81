#pragma once
// BMP pictures decoded from bytes in memory.
//
// Read: the 14-byte file header and an information header of 12 (the old
// core header), 40, 52, 56, 108 or 124 bytes; 1, 4 and 8 bits a pixel through
// a colour table (plain, or run-length at 8 and 4 bits), 16 and 32 bits
// through bit masks (the defaults 5-5-5 and 8-8-8 without compression, the
// file's own with BI_BITFIELDS or BI_ALPHABITFIELDS), 24 bits plain; rows
// stored bottom-up or top-down (a negative height). Anything else is refused.
//
// Rules where files differ or the format leaves a choice:
// - A channel of n bits becomes a byte as round(value x 255 / (2^n - 1)), so
//   a full channel is 255 whatever its width.
// - Alpha comes only from an alpha mask: one of BI_ALPHABITFIELDS, or the one
//   a header of 56 bytes or more holds. A picture whose every alpha value is
//   0 has none (writers leave the field empty); without alpha the picture is
//   opaque, and so is the unused fourth byte of a plain 32-bit pixel.
// - A colour table holds at most 256 entries; an index past it is black.
// - Run-length pictures start as colour 0; a repeated run stops at its row's
//   end, the stream runs on to the next row where a row fills up or a move
//   passes the right edge, and an end of line right after a full row is
//   ignored. A literal run past its row's end, a run after a move off the
//   picture, or data that ends before the picture is complete refuse the file.
// - Pixels start at the header's data offset, or right after the colour
//   table when the offset points inside it.
//
// Files are untrusted: every field is checked against the bytes there are,
// and nothing is allocated before the header and the colour table are read
// and the pixels of a plain picture are known to be in the file (a run-length
// stream is walked through once before its picture is allocated). Failures
// return false with `cause` set to a phrase that follows "is damaged: " (for
// example "its pixels are cut short"); what the caller handed in is then
// unchanged. Any thread may decode its own bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the headers of a BMP file announce, checked.
struct KZMBmpHeader {
    int64_t width = 0;          // pixels
    int64_t height = 0;         // pixels, the top-down sign removed
    bool topDown = false;       // rows stored from the top
    uint32_t headerBytes = 0;   // of the information header: 12, 40, 52, 56, 108 or 124
    uint32_t bitCount = 0;      // bits a pixel: 1, 4, 8, 16, 24 or 32
    uint32_t compression = 0;   // 0 plain, 1 8-bit runs, 2 4-bit runs, 3 bit masks, 6 bit masks with alpha
    uint32_t masks[4] = {};     // red, green, blue, alpha of 16- and 32-bit pixels (an alpha of 0: none)
    uint32_t colours = 0;       // entries of the colour table that indices can name (0 above 8 bits)
    uint64_t tableStart = 0;    // byte where the colour table starts
    uint32_t entryBytes = 0;    // bytes of one table entry: 3 after a core header, else 4
    uint64_t pixelStart = 0;    // byte where the pixels start
    uint64_t pixelBytes = 0;    // bytes of pixels of a plain picture (stride x height); 0 for runs

    bool RunLength() const { return compression == 1 || compression == 2; }
};

// Reads and checks the headers, the masks and the colour table's place;
// for a plain picture also that all its pixels are in the file.
bool KZMReadBmpHeader(const unsigned char* bytes, size_t size, KZMBmpHeader& header, std::string& cause);

// A decoded picture.
struct KZMBmpPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;    // width x height red, green, blue triples, top row first
    std::vector<unsigned char> alpha;  // width x height bytes, top row first; empty when opaque
};

// Decodes a whole file. Pictures of more than `mostPixels` pixels are refused
// before anything is allocated; so is a picture the memory cannot hold.
bool KZMDecodeBmp(const unsigned char* bytes, size_t size, uint64_t mostPixels, KZMBmpPicture& picture,
                  std::string& cause);
