/*
 * Loads a TGA picture into raw byte arrays and writes such arrays back. Load takes the parts in
 * file order through ReadPart, which lowers a running count of the bytes left, gathers them in a
 * separate object and swaps header and variable in once the last part is read. Save goes the other
 * way, after checking that the arrays have the sizes the header announces. Failures of both run
 * through Fail, which prints the text, keeps it in lastError and returns false.
 */
#include "core/formats/TKZM_TGA.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <new>
#include <utility>

#include "core/KZMFile.h"

namespace {

using File = KZMFile;

// Bytes 80 02 give 0x0280, which is 640, whatever the machine's byte order.
uint16_t Read16(const uint8_t* bytes) { return uint16_t(bytes[0] | (bytes[1] << 8)); }

void Write16(uint8_t* bytes, uint16_t value)
{
    bytes[0] = uint8_t(value & 0xff);
    bytes[1] = uint8_t(value >> 8);
}

void Write32(uint8_t* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t((value >> (8 * i)) & 0xff);
}

// Fields are picked one by one because the file packs them without gaps: colorMapFirst starts at
// the odd offset 3, where a compiler normally pads the struct, so copying the 18 bytes over it
// would shift the fields.
TKZM_TGAHeader ParseHeader(const uint8_t* raw)
{
    TKZM_TGAHeader header;
    header.idLength = raw[0];
    header.colorMapType = raw[1];
    header.imageType = raw[2];
    header.colorMapFirst = Read16(raw + 3);
    header.colorMapLength = Read16(raw + 5);
    header.colorMapEntrySize = raw[7];
    header.xOrigin = Read16(raw + 8);
    header.yOrigin = Read16(raw + 10);
    header.width = Read16(raw + 12);
    header.height = Read16(raw + 14);
    header.pixelDepth = raw[16];
    header.imageDescriptor = raw[17];
    return header;
}

void FormatHeader(const TKZM_TGAHeader& header, uint8_t* raw)
{
    raw[0] = header.idLength;
    raw[1] = header.colorMapType;
    raw[2] = header.imageType;
    Write16(raw + 3, header.colorMapFirst);
    Write16(raw + 5, header.colorMapLength);
    raw[7] = header.colorMapEntrySize;
    Write16(raw + 8, header.xOrigin);
    Write16(raw + 10, header.yOrigin);
    Write16(raw + 12, header.width);
    Write16(raw + 14, header.height);
    raw[16] = header.pixelDepth;
    raw[17] = header.imageDescriptor;
}

// The signature goes out with its closing NUL, so 4 + 4 + 18 bytes fill the 26.
void FormatFooter(const TKZM_TGAFooter& footer, uint8_t* raw)
{
    Write32(raw, footer.extensionOffset);
    Write32(raw + 4, footer.developerOffset);
    for (int i = 0; i < 18; ++i) raw[8 + i] = uint8_t(footer.signature[i]);
}

// Reads `count` bytes into a fresh array; false when they are not all there.
// `remaining` (bytes left in the file) is checked first, so a lying header
// never makes us allocate more than the file holds.
enum class ReadResult { Ok, TooShort, NoMemory };
// A count of 0 leaves part as it is, so callers pass an empty vector; remaining goes down only
// after a full read.
ReadResult ReadPart(FILE* file, uint64_t count, uint64_t& remaining, std::vector<uint8_t>& part)
{
    if (count == 0) return ReadResult::Ok;
    if (count > remaining) return ReadResult::TooShort;
    try {
        part.resize(size_t(count));
    } catch (const std::bad_alloc&) {
        return ReadResult::NoMemory;
    }
    if (fread(part.data(), 1, part.size(), file) != part.size()) return ReadResult::TooShort;
    remaining -= count;
    return ReadResult::Ok;
}

}  // namespace

uint64_t TKZM_TGAHeader::ColorMapBytes() const
{
    if (colorMapType != 1) return 0;  // without a map the map fields carry no meaning
    // Entry sizes are rounded up to whole bytes: 256 entries of 15 bits take (15 + 7) / 8 = 2
    // bytes each, 512 in all.
    return uint64_t(colorMapLength) * ((colorMapEntrySize + 7u) / 8u);
}

uint64_t TKZM_TGAHeader::ImageDataBytes() const
{
    // Widened before multiplying, because 65535 x 65535 does not fit a 32-bit int. A 640 x 480
    // picture at 32 bits gives 1228800 bytes.
    return uint64_t(width) * uint64_t(height) * (uint64_t(pixelDepth) / 8u);
}

bool TKZM_TGA::Fail(std::string text) const
{
    // The open failure's text carries its own line end.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    printf("%s\n", text.c_str());
    fflush(stdout);
    lastError = std::move(text);
    return false;
}

bool TKZM_TGA::Load(const char* path)
{
    lastError.clear();
    const std::string name = path ? path : "";
    File file(path ? fopen(path, "rb") : nullptr);
    struct stat info {};
    if (!file || fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode))
        return Fail("Cannot open the TGA file (" + name + ")\n");
    uint64_t remaining = uint64_t(info.st_size);

    uint8_t raw[TKZM_TGAHeader::kSize];
    if (remaining < sizeof raw || fread(raw, 1, sizeof raw, file.get()) != sizeof raw)
        return Fail("Error reading the header for the file " + name);
    remaining -= sizeof raw;

    TKZM_TGA loaded;
    loaded.header = ParseHeader(raw);
    const TKZM_TGAHeader& announced = loaded.header;
    if (announced.pixelDepth != 24 && announced.pixelDepth != 32) return Fail("Invalid pixel depth in TGA file");
    // Run-length and colour-mapped data would be taken for raw pixels.
    if (announced.imageType != 2) return Fail("Unsupported image type in TGA file");
    // A true-colour file may still carry a map; type 1 is accepted and the map's bytes are kept,
    // so Save can write them back.
    if (announced.colorMapType > 1) return Fail("Invalid color map in TGA file");

    if (ReadPart(file.get(), announced.idLength, remaining, loaded.variable.imageID) != ReadResult::Ok)
        return Fail("Error reading the image ID");

    switch (ReadPart(file.get(), announced.ColorMapBytes(), remaining, loaded.variable.colorMap)) {
        case ReadResult::Ok: break;
        case ReadResult::NoMemory: return Fail("Error creating Color Map Data");
        case ReadResult::TooShort: return Fail("Error reading the color map");
    }

    // A small file announcing 65535 x 65535 pixels at 32 bits asks for 17179344900 bytes; it
    // passes over the cap check and fails in ReadPart as too short.
    const uint64_t imageBytes = announced.ImageDataBytes();
    // Data that is not in the file is a short file, whatever its size.
    if (imageBytes <= remaining && imageBytes > kMaxImageDataBytes) return Fail("Error creating image data");
    switch (ReadPart(file.get(), imageBytes, remaining, loaded.variable.imageData)) {
        case ReadResult::Ok: break;
        case ReadResult::NoMemory: return Fail("Error creating image data");
        case ReadResult::TooShort: return Fail("Error reading the image data");
    }

    // The footer is not swapped, so a later Save writes the one this object already had.
    std::swap(header, loaded.header);
    std::swap(variable, loaded.variable);
    return true;
}

bool TKZM_TGA::Save(const char* path) const
{
    lastError.clear();
    const std::string name = path ? path : "";
    // This check has to come before fopen, since mode "wb" empties an existing file at once.
    if (variable.imageID.size() != header.idLength || variable.colorMap.size() != header.ColorMapBytes() ||
        variable.imageData.size() != header.ImageDataBytes())
        return Fail("The TGA data does not match its header");

    File file(path ? fopen(path, "wb") : nullptr);
    if (!file) return Fail("Cannot create the TGA file (" + name + ")");
    struct stat info {};
    // Asked while the stream is open, as its descriptor is gone once fclose has run.
    const bool regular = fstat(fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode);
    uint8_t rawHeader[TKZM_TGAHeader::kSize];
    uint8_t rawFooter[TKZM_TGAFooter::kSize];
    FormatHeader(header, rawHeader);
    FormatFooter(footer, rawFooter);
    bool written = fwrite(rawHeader, 1, sizeof rawHeader, file.get()) == sizeof rawHeader;
    for (const std::vector<uint8_t>* part : {&variable.imageID, &variable.colorMap, &variable.imageData})
        if (written && !part->empty()) written = fwrite(part->data(), 1, part->size(), file.get()) == part->size();
    written = written && fwrite(rawFooter, 1, sizeof rawFooter, file.get()) == sizeof rawFooter;
    // The close comes first so that it happens even after a failed write, and its own failure
    // counts, since buffered bytes may reach the disk only then.
    written = (fclose(file.release()) == 0) && written;
    if (!written) {
        if (regular) remove(path);  // never a device or pipe the caller named
        return Fail("Cannot create the TGA file (" + name + ")");
    }
    return true;
}
