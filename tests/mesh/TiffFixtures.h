#pragma once
// Hand-made TIFF files for the image loader's tests: one directory, 8-bit
// grey, uncompressed, one strip, little-endian.

#include <cstdint>
#include <string>
#include <vector>

namespace tiff_fixtures {

inline std::string U16(uint32_t v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
inline std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }

// A directory entry holding one SHORT.
inline std::string ShortEntry(uint32_t tag, uint32_t value) { return U16(tag) + U16(3) + U32(1) + U16(value) + U16(0); }

// A grey picture whose directory gives the width tag once per entry of
// `widths`, in that order, then the height. The strip holds widths[0] x
// height bytes, the picture a decoder that takes the first tag reads.
inline std::string GreyTiff(const std::vector<uint32_t>& widths, uint32_t height)
{
    std::vector<std::string> entries;
    for (uint32_t width : widths) entries.push_back(ShortEntry(256, width));
    entries.push_back(ShortEntry(257, height));
    entries.push_back(ShortEntry(258, 8));  // bits per sample
    entries.push_back(ShortEntry(259, 1));  // no compression
    entries.push_back(ShortEntry(262, 1));  // black is zero
    const uint32_t stripOffsetAt = static_cast<uint32_t>(entries.size());
    entries.push_back("");                   // strip offset, filled in below
    entries.push_back(ShortEntry(277, 1));   // samples per pixel
    entries.push_back(ShortEntry(278, height));  // rows per strip
    const uint32_t stripBytes = widths.empty() ? 0 : widths[0] * height;
    entries.push_back(U16(279) + U16(4) + U32(1) + U32(stripBytes));
    const uint32_t dataAt = 8 + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
    entries[stripOffsetAt] = U16(273) + U16(4) + U32(1) + U32(dataAt);
    std::string file = std::string("II*\0", 4) + U32(8) + U16(static_cast<uint32_t>(entries.size()));
    for (const std::string& entry : entries) file += entry;
    file += U32(0);  // no next directory
    for (uint32_t i = 0; i < stripBytes; ++i) file += static_cast<char>(i * 7);
    return file;
}

}  // namespace tiff_fixtures
