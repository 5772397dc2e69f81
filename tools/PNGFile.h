#pragma once
// The PNG writer of the build-time generators (tools/Make*.cpp): 8-bit grey,
// RGB or RGBA pictures, every row unfiltered and the whole packed at zlib's
// best level, so a generator draws the same bytes on every machine. Header
// only: each generator is a program of its own.

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tarvix_tools {

inline void PutBigEndian(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

inline void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// The PNG file of `width` x `height` pixels of `channels` bytes (1 grey,
// 3 RGB, 4 RGBA), rows top-down in `pixels`; empty when packing fails.
inline std::vector<uint8_t> EncodePNG(int width, int height, int channels, const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> raw;
    const size_t row = static_cast<size_t>(width) * channels;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), pixels.begin() + y * row, pixels.begin() + (y + 1) * row);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return {};
    packed.resize(packedSize);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBigEndian(header, static_cast<uint32_t>(width));
    PutBigEndian(header, static_cast<uint32_t>(height));
    const uint8_t colourType = channels == 4 ? 6 : channels == 3 ? 2 : 0;
    header.insert(header.end(), {8, colourType, 0, 0, 0});
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", packed);
    PutChunk(file, "IEND", {});
    return file;
}

// Writes the bytes beside `path` and renames them over it: a broken build
// never leaves half a picture behind. `partial` names the file written first.
inline bool WriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes, const std::string& partial)
{
    if (bytes.empty()) return false;
    FILE* out = std::fopen(partial.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

}  // namespace tarvix_tools
