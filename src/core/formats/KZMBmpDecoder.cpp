/*
 * Turns the bytes of a BMP file into red, green, blue triples, top row first, with alpha bytes
 * where the file has an alpha mask that is used. KZMDecodeBmp first has KZMReadBmpHeader check the
 * fields and work out where masks, colour table and pixels lie; the later steps index by those
 * values without checking them again. Plain pixels then go through DecodePlain. Run-length ones go
 * through WalkRuns twice, once only to check the stream and once to write. Results are built in
 * local objects and handed over at the very end, so a failure leaves the caller's picture or
 * header as it was.
 */
#include "core/formats/KZMBmpDecoder.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/KZMAssert.h"

namespace kzm_bmp_decoder {

// Little-endian fields, read only where Has() said they are.
struct Bytes {
    const unsigned char* data;
    size_t size;

    // Comparing `count` with what is left after `offset` avoids the sum of the two, which could
    // wrap. With 100 bytes, offset 98 and count 4, only 2 are left and the answer is false.
    bool Has(uint64_t offset, uint64_t count) const { return offset <= size && count <= size - offset; }
    uint32_t U8(uint64_t at) const { return data[at]; }
    uint32_t U16(uint64_t at) const { return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8; }
    uint32_t U32(uint64_t at) const { return U16(at) | U16(at + 2) << 16; }
};

constexpr uint64_t kFileHeaderBytes = 14;
constexpr const char* kHeaderCutShort = "its header is cut short";
constexpr const char* kPixelsCutShort = "its pixels are cut short";
constexpr const char* kOutside = "its pixels run outside the picture";

enum Compression : uint32_t { kPlain = 0, kRuns8 = 1, kRuns4 = 2, kMasks = 3, kAlphaMasks = 6 };

bool Fail(std::string& cause, const char* text)
{
    cause = text;
    return false;
}

// A call with nothing to format picks the plain overload above, so its text is never read as a
// format string. Longer results are cut to the buffer by snprintf.
template <class... Args>
bool Fail(std::string& cause, const char* format, Args... args)
{
    char text[160];
    std::snprintf(text, sizeof text, format, args...);
    cause = text;
    return false;
}

bool KnownHeaderSize(uint32_t size)
{
    return size == 12 || size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// Bits a pixel with the compressions that go with them.
bool Suits(uint32_t bits, uint32_t compression, uint32_t headerBytes)
{
    // A 12-byte header has no compression field, so only the depth is judged.
    if (headerBytes == 12) return bits == 1 || bits == 4 || bits == 8 || bits == 24;
    switch (compression) {
    case kPlain: return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case kRuns8: return bits == 8;
    case kRuns4: return bits == 4;
    case kMasks:
    case kAlphaMasks: return bits == 16 || bits == 32;
    default: return false;
    }
}

// Every mask one run of bits within the pixel, no two sharing a bit.
bool MasksAreSound(const uint32_t (&masks)[4], uint32_t bits)
{
    uint32_t seen = 0;
    for (uint32_t mask : masks) {
        // Shifting a 32-bit value by 32 is undefined, so the test is left out at 32 bits, where no
        // mask can reach past the pixel.
        if (bits < 32 && (mask >> bits) != 0) return false;
        if (mask & seen) return false;
        seen |= mask;
        if (mask == 0) continue;
        // The lowest set bit. Adding it to an unbroken run leaves a single bit: 0x7C00 + 0x0400 =
        // 0x8000. A gap leaves more: 0x5000 + 0x1000 = 0x6000, which is refused.
        const uint32_t low = mask & (~mask + 1);
        const uint64_t run = uint64_t(mask) + low;  // a single run of bits carries into one bit past it
        if ((run & (run - 1)) != 0) return false;
    }
    return true;
}

// A channel under a mask, as a byte: round(value x 255 / largest value).
struct Channel {
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint64_t largest = 0;  // 0 for no channel

    explicit Channel(uint32_t m) : mask(m)
    {
        // Without this return the loop below would look for a set bit that is not there.
        if (mask == 0) return;
        while (((mask >> shift) & 1) == 0) ++shift;
        // Relies on the mask being one run, as MasksAreSound requires: 0x03E0 gives shift 5 and
        // largest 31.
        largest = mask >> shift;
    }
    unsigned char Of(uint32_t pixel) const
    {
        if (largest == 0) return 0;
        const uint64_t value = (pixel & mask) >> shift;
        if (largest == 255) return static_cast<unsigned char>(value);
        // Adding half the divisor rounds to the nearest: 16 of 31 gives (4080 + 15) / 31 = 132.
        // The 64-bit value leaves room for the product under wide masks.
        return static_cast<unsigned char>((value * 255 + largest / 2) / largest);
    }
};

// The colour table as red, green, blue, black past its entries.
using Palette = std::array<unsigned char, 256 * 3>;

Palette ReadPalette(const Bytes& b, const KZMBmpHeader& h)
{
    // Starts all zero, so each index up to 255 has a colour, black where the table has no entry.
    // Above 8 bits `colours` is 0 and nothing is read.
    Palette palette{};
    for (uint32_t i = 0; i < h.colours; ++i) {
        const uint64_t at = h.tableStart + uint64_t(i) * h.entryBytes;  // blue, green, red
        palette[i * 3] = static_cast<unsigned char>(b.U8(at + 2));
        palette[i * 3 + 1] = static_cast<unsigned char>(b.U8(at + 1));
        palette[i * 3 + 2] = static_cast<unsigned char>(b.U8(at));
    }
    return palette;
}

// Where the pixels of stored row `row` (0 the first in the file) go.
size_t PictureRow(const KZMBmpHeader& h, int64_t row)
{
    // In a bottom-up picture of 3 rows, stored row 0 goes to picture row 2.
    return static_cast<size_t>(h.topDown ? row : h.height - 1 - row);
}

void DecodePlain(const Bytes& b, const KZMBmpHeader& h, KZMBmpPicture& picture)
{
    const size_t width = static_cast<size_t>(h.width);
    // Stored rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, so 3 units or
    // 12 bytes. This must stay the same formula as in KZMReadBmpHeader, whose size check covers
    // the reads below.
    const uint64_t stride = (uint64_t(h.width) * h.bitCount + 31) / 32 * 4;
    const Palette palette = ReadPalette(b, h);
    const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);
    for (int64_t row = 0; row < h.height; ++row) {
        const unsigned char* in = b.data + h.pixelStart + uint64_t(row) * stride;
        const size_t target = PictureRow(h, row) * width;
        unsigned char* out = picture.rgb.data() + target * 3;
        // KZMDecodeBmp sizes the alpha only when there is an alpha mask; otherwise no alpha is
        // written.
        unsigned char* outAlpha = picture.alpha.empty() ? nullptr : picture.alpha.data() + target;
        for (size_t x = 0; x < width; ++x, out += 3) {
            uint32_t pixel = 0;
            switch (h.bitCount) {
            // The leftmost pixel sits in the highest bit: x = 10 is bit 5 of byte 1. At 4 bits the
            // even x is the high half in the same way.
            case 1: pixel = (in[x / 8] >> (7 - x % 8)) & 1; break;
            case 4: pixel = (in[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15; break;
            case 8: pixel = in[x]; break;
            case 16: pixel = uint32_t(in[2 * x]) | uint32_t(in[2 * x + 1]) << 8; break;
            case 24:
                out[0] = in[3 * x + 2];
                out[1] = in[3 * x + 1];
                out[2] = in[3 * x];
                // Skips the palette and the masks; the loop header still moves `out` on by one
                // pixel.
                continue;
            default:
                pixel = uint32_t(in[4 * x]) | uint32_t(in[4 * x + 1]) << 8 | uint32_t(in[4 * x + 2]) << 16 |
                        uint32_t(in[4 * x + 3]) << 24;
                break;
            }
            if (h.bitCount <= 8) {
                memcpy(out, &palette[pixel * 3], 3);
                continue;
            }
            out[0] = red.Of(pixel);
            out[1] = green.Of(pixel);
            out[2] = blue.Of(pixel);
            if (outAlpha) outAlpha[x] = alpha.Of(pixel);
        }
    }
}

// Walks a run-length stream; with a picture, writes its pixels. False with
// the cause when the stream leaves the picture or ends before it is complete.
bool WalkRuns(const Bytes& b, const KZMBmpHeader& h, const Palette& palette, KZMBmpPicture* picture,
              std::string& cause)
{
    // The position advances by the same rules with or without a picture, so a walk that passes
    // without one also passes with one.
    const bool fourBit = h.compression == kRuns4;
    const int64_t width = h.width;
    uint64_t at = h.pixelStart;
    // Index `k` of a run whose two 4-bit indices share `both`.
    const auto nibble = [](uint32_t both, int64_t k) { return k % 2 == 0 ? both >> 4 : both & 15; };
    // Checks no bounds itself: the callers below make sure that row and column lie inside the
    // picture first.
    const auto put = [&](int64_t row, int64_t column, uint32_t index) {
        if (!picture) return;
        const size_t target = (PictureRow(h, row) * static_cast<size_t>(width) + static_cast<size_t>(column)) * 3;
        memcpy(picture->rgb.data() + target, &palette[index * 3], 3);
    };
    for (int64_t row = 0; row < h.height; ++row) {
        int64_t column = 0;
        // A column past the width is not carried over: at width 10, a move from column 8 by 5 ends
        // this loop, and the next row starts at column 0.
        while (column < width) {
            if (!b.Has(at, 2)) return Fail(cause, kPixelsCutShort);
            const uint32_t count = b.U8(at), code = b.U8(at + 1);
            at += 2;
            if (count > 0) {  // `count` pixels of one index (two alternating ones at 4 bits), cut at the row's end
                // A move can raise `row` inside the inner loop, past what the outer condition last
                // checked.
                if (row >= h.height) return Fail(cause, kOutside);
                // At width 10, a run of 5 from column 8 writes 2 pixels and drops the other 3.
                const int64_t end = std::min<int64_t>(column + count, width);
                for (int64_t k = 0; column < end; ++column, ++k) put(row, column, fourBit ? nibble(code, k) : code);
            } else if (code == 0) {  // end of line
                if (column != 0) column = width;
            } else if (code == 1) {  // end of picture
                // Accepted at any point; pixels not reached keep the colour 0 that KZMDecodeBmp
                // filled in.
                return true;
            } else if (code == 2) {  // move right and up
                if (!b.Has(at, 2)) return Fail(cause, kPixelsCutShort);
                // Both offsets are unsigned bytes, so a move never goes back. Landing outside the
                // picture is refused only once pixels follow there.
                column += b.U8(at);
                row += b.U8(at + 1);
                at += 2;
            } else {  // `code` indices as stored, padded to 16 bits
                if (row >= h.height || column + code > width) return Fail(cause, kOutside);
                // Two indices share a byte at 4 bits, an odd last one taking a byte of its own: 5
                // indices need 3 bytes, and the padding makes it 4.
                const uint64_t stored = fourBit ? (code + 1) / 2 : code;
                if (!b.Has(at, stored + (stored & 1))) return Fail(cause, kPixelsCutShort);
                for (uint32_t k = 0; k < code; ++k, ++column)
                    put(row, column, fourBit ? nibble(b.U8(at + k / 2), k) : b.U8(at + k));
                at += stored + (stored & 1);
            }
        }
    }
    // Reached when the rows run out with no end-of-picture code, which is accepted too.
    return true;
}

}  // namespace kzm_bmp_decoder

bool KZMReadBmpHeader(const unsigned char* bytes, size_t size, KZMBmpHeader& header, std::string& cause)
{
    namespace d = kzm_bmp_decoder;
    // A null pointer counts as zero bytes, so the first check below fails before anything is read.
    const d::Bytes b{bytes, bytes ? size : 0};
    if (!b.Has(0, 2) || b.U8(0) != 'B' || b.U8(1) != 'M') return d::Fail(cause, "it is not a BMP file");
    // The 4 bytes after the file header give the size of the information header, which decides how
    // the rest is read.
    if (!b.Has(0, d::kFileHeaderBytes + 4)) return d::Fail(cause, d::kHeaderCutShort);
    KZMBmpHeader h;
    h.headerBytes = b.U32(14);
    if (!d::KnownHeaderSize(h.headerBytes))
        return d::Fail(cause, "its header is of an unknown kind (%u bytes)", h.headerBytes);
    if (!b.Has(d::kFileHeaderBytes, h.headerBytes)) return d::Fail(cause, d::kHeaderCutShort);
    uint32_t colourCount = 0;
    // This header has no compression, colour count or sign for the height, so these keep their
    // defaults: plain, a full table, bottom-up.
    if (h.headerBytes == 12) {
        h.width = b.U16(18);
        h.height = b.U16(20);
        h.bitCount = b.U16(24);
        h.entryBytes = 3;
    } else {
        h.width = int32_t(b.U32(18));
        // Widened to 64 bits before the sign is removed, so negating cannot overflow. A stored
        // -480 becomes top-down with height 480.
        const int64_t height = int32_t(b.U32(22));
        h.topDown = height < 0;
        h.height = height < 0 ? -height : height;
        h.bitCount = b.U16(28);
        h.compression = b.U32(30);
        colourCount = b.U32(46);
        h.entryBytes = 4;
    }
    // A height of -2^31 has no positive side.
    if (h.width < 1 || h.height < 1 || h.height > INT32_MAX) return d::Fail(cause, "its picture size cannot be read");
    const uint32_t bits = h.bitCount;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return d::Fail(cause, "its pixels have an unknown depth (%u bits)", bits);
    const uint32_t c = h.compression;
    if (c != d::kPlain && c != d::kRuns8 && c != d::kRuns4 && c != d::kMasks && c != d::kAlphaMasks)
        return d::Fail(cause, "its pixels are compressed in a way this program does not read (compression %u)", c);
    if (!d::Suits(bits, c, h.headerBytes))
        return d::Fail(cause, "its compression %u does not suit its %u bits a pixel", c, bits);

    uint64_t at = d::kFileHeaderBytes + h.headerBytes;  // past the headers and what follows them
    if (bits == 16 || bits == 32) {
        if (c == d::kPlain) {
            h.masks[0] = bits == 16 ? 0x7C00 : 0xFF0000;
            h.masks[1] = bits == 16 ? 0x03E0 : 0x00FF00;
            h.masks[2] = bits == 16 ? 0x001F : 0x0000FF;
        }
        // The masks a header holds, then those the compression needs that
        // it does not hold, right after it.
        const uint32_t inHeader = h.headerBytes >= 56 ? 4 : h.headerBytes >= 52 ? 3 : 0;
        const uint32_t needed = c == d::kMasks ? 3 : c == d::kAlphaMasks ? 4 : 0;
        for (uint32_t i = 0; i < 4; ++i) {
            if (i < inHeader) {
                // Without compression the colour masks in the header are passed over for the
                // defaults above, and only the alpha mask is taken.
                if (c != d::kPlain || i == 3) h.masks[i] = b.U32(d::kFileHeaderBytes + 40 + 4 * uint64_t(i));
            } else if (i < needed) {
                // After a 40-byte header, kMasks reads masks at bytes 54, 58 and 62, and `at`
                // moves to 66, where a colour table or the pixels may follow.
                if (!b.Has(at, 4)) return d::Fail(cause, d::kHeaderCutShort);
                h.masks[i] = b.U32(at);
                at += 4;
            }
        }
        if (!d::MasksAreSound(h.masks, bits)) return d::Fail(cause, "its bit masks are not valid");
    }
    h.tableStart = at;
    if (bits <= 8) {
        const uint32_t named = 1u << bits;
        // A count past what the indices name leaves the rest unused; none
        // means all of them. The old core header always has all of them.
        if (colourCount > 256) return d::Fail(cause, "its colour table has %u entries, more than 256", colourCount);
        const uint64_t entries = colourCount == 0 ? named : colourCount;
        // At 4 bits with a count of 20, 16 entries are kept and must be present, while `at` below
        // passes all 20, or stops at the end of the file.
        h.colours = static_cast<uint32_t>(std::min<uint64_t>(entries, named));
        if (!b.Has(at, uint64_t(h.colours) * h.entryBytes)) return d::Fail(cause, "its colour table is cut short");
        at += std::min<uint64_t>(entries * h.entryBytes, b.size - at);
    }
    // An offset that points into the headers or the table is raised to their end; a later one is
    // kept.
    h.pixelStart = std::max<uint64_t>(b.U32(10), at);
    if (!h.RunLength()) {
        const uint64_t stride = (uint64_t(h.width) * bits + 31) / 32 * 4;
        // Asking for 0 bytes tests only that the start is not past the end, which keeps the
        // subtraction from wrapping.
        const uint64_t room = b.Has(h.pixelStart, 0) ? b.size - h.pixelStart : 0;
        // Counts the whole rows that fit: 100 bytes at a stride of 12 hold 8 rows, so a height of
        // 9 is refused. The stride is at least 4, as the width is at least 1.
        if (uint64_t(h.height) > room / stride) return d::Fail(cause, d::kPixelsCutShort);
        h.pixelBytes = stride * uint64_t(h.height);
    } else if (!b.Has(h.pixelStart, 0)) {
        return d::Fail(cause, d::kPixelsCutShort);
    }
    header = h;
    return true;
}

bool KZMDecodeBmp(const unsigned char* bytes, size_t size, uint64_t mostPixels, KZMBmpPicture& picture,
                  std::string& cause)
{
    namespace d = kzm_bmp_decoder;
    KZMBmpHeader h;
    if (!KZMReadBmpHeader(bytes, size, h, cause)) return false;
    // Both sides are at most 2^31 - 1 after the header check, so the product fits and the casts to
    // int below lose nothing.
    const uint64_t pixels = uint64_t(h.width) * uint64_t(h.height);
    if (pixels > mostPixels)
        return d::Fail(cause, "its picture of %lld x %lld pixels is larger than a picture may be",
                       static_cast<long long>(h.width), static_cast<long long>(h.height));
    const d::Bytes b{bytes, size};
    const d::Palette palette = d::ReadPalette(b, h);
    // The stream is walked once before anything is allocated.
    if (h.RunLength() && !d::WalkRuns(b, h, palette, nullptr, cause)) return false;
    KZMBmpPicture decoded;
    try {
        decoded.width = static_cast<int>(h.width);
        decoded.height = static_cast<int>(h.height);
        decoded.rgb.resize(static_cast<size_t>(pixels) * 3);
        if (h.masks[3] != 0) decoded.alpha.resize(static_cast<size_t>(pixels));
    } catch (const std::bad_alloc&) {
        return d::Fail(cause, "there is not enough memory for its %lld x %lld pixels",
                       static_cast<long long>(h.width), static_cast<long long>(h.height));
    }
    if (h.RunLength()) {
        // Moves and early ends leave pixels that the stream never writes, so all of them get
        // colour 0 first.
        for (size_t i = 0; i < decoded.rgb.size(); i += 3) memcpy(&decoded.rgb[i], &palette[0], 3);
        const bool walked = d::WalkRuns(b, h, palette, &decoded, cause);
        KZM_ASSERT(walked);  // the same walk succeeded above
        (void)walked;
    } else {
        d::DecodePlain(b, h, decoded);
    }
    // Writers that do not use the alpha field leave it 0 everywhere.
    if (std::all_of(decoded.alpha.begin(), decoded.alpha.end(), [](unsigned char a) { return a == 0; }))
        decoded.alpha.clear();
    picture = std::move(decoded);
    return true;
}
