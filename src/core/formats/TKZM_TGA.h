#pragma once
// Reader and writer of uncompressed true-colour TGA files (18-byte header,
// image id, colour map, pixel data, 26-byte footer). The parts are kept as
// raw bytes in file order and nothing is converted: pixels stay blue, green,
// red (and alpha), rows as the descriptor says.
//
// Only image type 2 (uncompressed true colour) at 24 or 32 bits per pixel is
// read. Files are untrusted: sizes are checked against the file's length and
// a cap before anything is allocated.
//
// Failures print one line on the standard output (kept in GetLastError) and
// return false. Not thread-safe; one object per thread.

#include <cstdint>
#include <string>
#include <vector>

// The 18 bytes at the start of the file (little-endian), with the values of a new object.
struct TKZM_TGAHeader {
    uint8_t idLength = 0;             // bytes of image id after the header
    uint8_t colorMapType = 0;         // 0 none, 1 a colour map follows the id
    uint8_t imageType = 2;            // 2 = uncompressed true colour
    uint16_t colorMapFirst = 0;       // first colour-map entry
    uint16_t colorMapLength = 0;      // colour-map entries
    uint8_t colorMapEntrySize = 0;    // bits per colour-map entry
    uint16_t xOrigin = 0;
    uint16_t yOrigin = 0;
    uint16_t width = 0;               // pixels
    uint16_t height = 0;              // pixels
    uint8_t pixelDepth = 32;          // bits per pixel
    uint8_t imageDescriptor = 0;      // alpha bits and row order

    static constexpr int kSize = 18;
    // Bytes of the colour map this header announces (0 without a map).
    uint64_t ColorMapBytes() const;
    // Bytes of pixel data this header announces: width x height x depth / 8.
    uint64_t ImageDataBytes() const;
};

// The variable part; each array is empty when the header announces none.
struct TKZM_TGAVariable {
    std::vector<uint8_t> imageID;    // idLength bytes
    std::vector<uint8_t> colorMap;   // ColorMapBytes() bytes
    std::vector<uint8_t> imageData;  // ImageDataBytes() bytes
};

// The 26 bytes written at the end of a file.
struct TKZM_TGAFooter {
    uint32_t extensionOffset = 0;
    uint32_t developerOffset = 0;
    char signature[18] = {'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O', 'N', '-', 'X', 'F', 'I', 'L', 'E', '.', '\0'};

    static constexpr int kSize = 26;
};

class TKZM_TGA {
public:
    // Largest pixel data read: 2 GiB (a 23170 x 23170 image at 32 bits).
    static constexpr uint64_t kMaxImageDataBytes = uint64_t(1) << 31;

    TKZM_TGA() = default;

    // Reads the file into fresh parts and swaps them in on success; on
    // failure the object is unchanged. Texts printed on failure:
    // "Cannot open the TGA file (<path>)", "Error reading the header for the
    // file <path>", "Invalid pixel depth in TGA file", "Unsupported image type
    // in TGA file", "Invalid color map in TGA file", "Error reading the image
    // ID", "Error creating Color Map Data", "Error reading the color map",
    // "Error creating image data" (over the cap, or out of memory) and "Error
    // reading the image data". The footer is not read.
    bool Load(const char* path);
    // Writes header, image id, colour map, pixel data and footer. False, with
    // "Cannot create the TGA file (<path>)", when the file cannot be written
    // completely (a partial file is removed), and with "The TGA data does not
    // match its header" when a part's size differs from what the header
    // announces (nothing is written then).
    bool Save(const char* path) const;

    // The text of the last failure; empty after a success.
    const std::string& GetLastError() const { return lastError; }

    TKZM_TGAHeader header;
    TKZM_TGAVariable variable;
    TKZM_TGAFooter footer;

private:
    bool Fail(std::string text) const;

    mutable std::string lastError;
};
