#include "mesh/KZMImageLoader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/image.h>
#include <wx/imagbmp.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/thread.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/KZMMath.h"
#include "core/formats/KZMBmpDecoder.h"
#include "core/formats/KZMJpegDecoder.h"
#include "core/memory/KZMMemory.h"
#include "core/KZMString.h"
#include "core/KZMWholeFile.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "mesh/TKZMParallel.h"

int32_t TVX_MAX_TEXTURE_SIZE = 20000;

namespace kzm_image_loader {

// --- Toolkit set-up ---

// Registers the toolkit's image handlers once (BMP and JPEG files are read
// by our own decoders, but saved through the toolkit). The BMP handler is
// normally added by the toolkit's own start-up, which the engine does not
// run, so it is added here when missing.
void EnsureImageHandlers()
{
    static const bool registered = [] {
        wxInitAllImageHandlers();
        if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP)) wxImage::AddHandler(new wxBMPHandler);
        return true;
    }();
    (void)registered;
}

// --- Reading header fields, bounds-checked ---

struct Bytes {
    const unsigned char* data;
    size_t size;
    bool bigEndian = false;

    bool Has(uint64_t offset, uint64_t count) const { return offset <= size && count <= size - offset; }
    uint32_t U8(uint64_t at) const { return data[at]; }
    uint32_t U16(uint64_t at) const
    {
        return bigEndian ? (uint32_t(data[at]) << 8) | data[at + 1] : (uint32_t(data[at + 1]) << 8) | data[at];
    }
    uint32_t U32(uint64_t at) const
    {
        return bigEndian ? (U16(at) << 16) | U16(at + 2) : (U16(at + 2) << 16) | U16(at);
    }
    uint64_t U64(uint64_t at) const
    {
        return bigEndian ? (uint64_t(U32(at)) << 32) | U32(at + 4) : (uint64_t(U32(at + 4)) << 32) | U32(at);
    }
};

uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }

// Deflate codes a run of 258 bytes in no fewer than 2 bits.
constexpr uint64_t kDeflateMaxRatio = 1032;

bool ReadPNG(Bytes b, KZMImageFileHeader& h)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!b.Has(0, 8) || memcmp(b.data, signature, 8) != 0) return false;
    b.bigEndian = true;
    h.format = KZMImageFormat::PNG;
    if (!b.Has(8, 25) || b.U32(8) != 13 || memcmp(b.data + 12, "IHDR", 4) != 0) return true;
    h.width = b.U32(16);
    h.height = b.U32(20);
    uint64_t depth = std::max<uint32_t>(1, b.U8(24));
    uint64_t channels = 1;
    switch (b.U8(25)) {
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: break;
    }
    // Every row carries a filter byte.
    uint64_t raw = (CeilDiv(uint64_t(h.width) * channels * depth, 8) + 1) * uint64_t(h.height);
    h.minimumFileBytes = 33 + raw / kDeflateMaxRatio;
    return true;
}

bool ReadJPEG(Bytes be, KZMImageFileHeader& h)
{
    if (!be.Has(0, 3) || be.U8(0) != 0xFF || be.U8(1) != 0xD8 || be.U8(2) != 0xFF) return false;
    h.format = KZMImageFormat::JPEG;
    be.bigEndian = true;
    uint64_t at = 2;
    while (be.Has(at, 2)) {
        if (be.U8(at) != 0xFF) return true;  // not a marker: leave the size unknown
        uint32_t marker = be.U8(at + 1);
        at += 2;
        if (marker == 0xFF) {  // fill byte
            at -= 1;
            continue;
        }
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD9 || marker == 0xDA || !be.Has(at, 2)) return true;
        uint32_t length = be.U16(at);
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 8 || !be.Has(at, 8)) return true;
            h.height = be.U16(at + 3);
            h.width = be.U16(at + 5);
            // Sequential Huffman coding spends at least a DC code and an
            // end-of-block code (a bit each) on every 8 x 8 block of the
            // full-resolution component.
            if (marker == 0xC0 || marker == 0xC1)
                h.minimumFileBytes = at + CeilDiv(uint64_t(h.width), 8) * CeilDiv(uint64_t(h.height), 8) / 4;
            return true;
        }
        if (length < 2) return true;
        at += length;
    }
    return true;
}

// A BMP header is read as its decoder reads it: one the decoder refuses has
// no readable size. The pixels of a plain picture are all in the file, or
// the decoder refuses it; run-length ones have no bound.
bool ReadBMP(const Bytes& b, KZMImageFileHeader& h)
{
    if (!b.Has(0, 2) || b.U8(0) != 'B' || b.U8(1) != 'M') return false;
    h.format = KZMImageFormat::BMP;
    KZMBmpHeader bmp;
    std::string cause;
    if (!KZMReadBmpHeader(b.data, b.size, bmp, cause)) return true;
    h.width = bmp.width;
    h.height = bmp.height;
    if (!bmp.RunLength()) h.minimumFileBytes = bmp.pixelStart + bmp.pixelBytes;
    return true;
}

// The most samples a TIFF pixel may have: grey, colour, their alpha and a
// few extra channels. The decoder's row buffers grow with the samples, not
// with the picture's size: a directory claiming thousands of them made it
// ask for gigabytes for a picture of a few hundred thousand pixels.
constexpr uint64_t kMostTiffSamplesPerPixel = 8;

// The decoder takes the first of repeated tags and reads a size only from a
// single value, so a directory that repeats a size tag or gives it in another
// form is refused here (its size is left unknown) rather than read otherwise
// than the decoder would. The samples per pixel are held to the same rules
// and to kMostTiffSamplesPerPixel.
bool ReadTIFF(Bytes t, KZMImageFileHeader& h)
{
    if (!t.Has(0, 8)) return false;
    if (t.U8(0) == 'I' && t.U8(1) == 'I')
        t.bigEndian = false;
    else if (t.U8(0) == 'M' && t.U8(1) == 'M')
        t.bigEndian = true;
    else
        return false;
    uint32_t version = t.U16(2);
    if (version != 42 && version != 43) return false;
    h.format = KZMImageFormat::TIFF;
    bool big = version == 43;
    uint64_t directory = 0;
    if (big) {
        if (!t.Has(0, 16) || t.U16(4) != 8) return true;
        directory = t.U64(8);
    } else {
        directory = t.U32(4);
    }
    const uint64_t countSize = big ? 8 : 2;
    const uint64_t entrySize = big ? 20 : 12;
    if (!t.Has(directory, countSize)) return true;
    uint64_t entries = big ? t.U64(directory) : t.U16(directory);
    uint64_t at = directory + countSize;
    int64_t sides[3] = {0, 0, 1};  // width, height, samples per pixel (1 when not given)
    int seen[3] = {0, 0, 0};
    bool readable = true;
    for (uint64_t i = 0; i < entries && t.Has(at, entrySize); ++i, at += entrySize) {
        uint32_t tag = t.U16(at);
        if (tag != 256 && tag != 257 && tag != 277) continue;
        const int side = tag == 256 ? 0 : tag == 257 ? 1 : 2;
        ++seen[side];
        uint32_t type = t.U16(at + 2);
        uint64_t count = big ? t.U64(at + 4) : t.U32(at + 4);
        uint64_t value = at + (big ? 12 : 8);
        uint64_t number = 0;
        if (count != 1)
            readable = false;
        else if (type == 1)  // BYTE
            number = t.U8(value);
        else if (type == 3)  // SHORT
            number = t.U16(value);
        else if (type == 4)  // LONG
            number = t.U32(value);
        else if (type == 16 && big)  // LONG8, held in the entry only in BigTIFF
            number = t.U64(value);
        else
            readable = false;
        sides[side] = number > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(number);
    }
    if (!readable || seen[0] > 1 || seen[1] > 1 || seen[2] > 1) return true;
    if (sides[2] < 1 || uint64_t(sides[2]) > kMostTiffSamplesPerPixel) return true;
    h.width = sides[0];
    h.height = sides[1];
    return true;
}

// TGA has no signature: a header is taken as TGA when every field that the
// decoder relies on has a value it knows. These are the fields that name the
// kind of picture (map type, image type, pixel depth), checked as far as the
// bytes reach.
bool TgaKindIsKnown(const Bytes& b)
{
    if (b.Has(1, 1) && b.U8(1) > 1) return false;
    if (b.Has(2, 1)) {
        const uint32_t imageType = b.U8(2);
        if (imageType != 1 && imageType != 2 && imageType != 3 && imageType != 9 && imageType != 10 &&
            imageType != 11)
            return false;
    }
    if (b.Has(16, 1)) {
        const uint32_t depth = b.U8(16);
        if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
    }
    return true;
}

bool ReadTGA(const Bytes& b, KZMImageFileHeader& h)
{
    if (!b.Has(0, 18) || !TgaKindIsKnown(b)) return false;
    uint32_t idLength = b.U8(0);
    uint32_t colorMapType = b.U8(1);
    uint32_t imageType = b.U8(2);
    uint32_t colorMapLength = b.U16(5);
    uint32_t colorMapEntryBits = b.U8(7);
    uint32_t depth = b.U8(16);
    // The decoder's palette holds the colour map from entry 0 up to what an
    // index of the pixel depth can name, and it stores each entry at its
    // index: a map that starts elsewhere, or runs past that, is written
    // beyond the palette. A colour-mapped picture needs its map, and its
    // indices must be bytes: the decoder reads wider ones through memory it
    // never set up.
    const bool colourMapped = imageType == 1 || imageType == 9;
    if (colourMapped && (colorMapType == 0 || depth != 8)) return false;
    // The decoder gives a picture an alpha channel by the colour map's
    // entries whenever there is a map, even one the pixels do not use, yet
    // writes the alpha of every 16- and 32-bit pixel: with a map of entries
    // without alpha (15 or 24 bits), that alpha is written through a null
    // pointer.
    const bool mapAlpha = colorMapEntryBits == 16 || colorMapEntryBits == 32;
    if (colorMapType == 1 && !colourMapped && (depth == 16 || depth == 32) && !mapAlpha) return false;
    if (colorMapType == 1) {
        uint32_t firstEntry = b.U16(3);
        uint64_t addressable = depth >= 16 ? 65536 : uint64_t(1) << depth;
        if (firstEntry != 0 || uint64_t(firstEntry) + colorMapLength > addressable) return false;
    }
    h.format = KZMImageFormat::TGA;
    h.width = b.U16(12);
    h.height = b.U16(14);
    uint64_t dataStart = 18 + idLength + (colorMapType ? uint64_t(colorMapLength) * CeilDiv(colorMapEntryBits, 8) : 0);
    uint64_t pixelBytes = CeilDiv(depth, 8);
    uint64_t pixels = uint64_t(h.width) * uint64_t(h.height);
    if (imageType < 9)
        h.minimumFileBytes = dataStart + pixels * pixelBytes;
    else  // a run-length packet covers at most 128 pixels and holds a count byte and a pixel
        h.minimumFileBytes = dataStart + CeilDiv(pixels, 128) * (1 + pixelBytes);
    return true;
}

// The TGA decoder gives a picture an alpha channel whenever its colour map's
// entries have alpha (16 or 32 bits), but fills it only from pixels that
// carry alpha: a 24-bit true-colour or 8-bit grey picture with such a map
// comes with an alpha channel of whatever the heap held.
bool TgaAlphaLeftUnfilled(const Bytes& b)
{
    const uint32_t colorMapType = b.U8(1), imageType = b.U8(2), entryBits = b.U8(7), depth = b.U8(16);
    const bool trueColour24 = (imageType == 2 || imageType == 10) && depth == 24;
    const bool grey8 = (imageType == 3 || imageType == 11) && depth == 8;
    return colorMapType == 1 && (entryBits == 16 || entryBits == 32) && (trueColour24 || grey8);
}

const char* FormatName(KZMImageFormat format)
{
    switch (format) {
    case KZMImageFormat::PNG: return "PNG";
    case KZMImageFormat::JPEG: return "JPEG";
    case KZMImageFormat::BMP: return "BMP";
    case KZMImageFormat::TGA: return "TGA";
    case KZMImageFormat::TIFF: return "TIFF";
    default: return "unknown";
    }
}

// The format a file's extension names (any letter case); Unknown for another.
KZMImageFormat FormatOfExtension(const char* name)
{
    static const struct {
        const char* extension;
        KZMImageFormat format;
    } named[] = {{"png", KZMImageFormat::PNG}, {"jpg", KZMImageFormat::JPEG}, {"jpeg", KZMImageFormat::JPEG},
                 {"jpe", KZMImageFormat::JPEG}, {"bmp", KZMImageFormat::BMP}, {"tga", KZMImageFormat::TGA},
                 {"tif", KZMImageFormat::TIFF}, {"tiff", KZMImageFormat::TIFF}};
    const char* extension = GetExtensionFromFileName(name);
    for (const auto& n : named)
        if (KZMstrcmpi(extension, n.extension) == 0) return n.format;
    return KZMImageFormat::Unknown;
}

// Why bytes that no header reader took are a damaged file of the `named`
// format, or null when they are no file of it at all. A format with a
// signature was refused only when its bytes end before the header does;
// a TGA, which has none, when the fields that name its kind have values the
// decoder knows (as far as the bytes reach) and yet the header is short or
// its colour map does not fit (ReadTGA's other refusals are all of that).
const char* DamageOfNamedFormat(KZMImageFormat named, const Bytes& b)
{
    if (b.size == 0) return nullptr;
    constexpr const char* kCutShort = "its header is cut short";
    if (named == KZMImageFormat::TGA) {
        if (!TgaKindIsKnown(b)) return nullptr;
        return b.Has(0, 18) ? "its colour map does not fit its pixels" : kCutShort;
    }
    static const struct {
        KZMImageFormat format;
        const char* signature;
        size_t length;  // of the signature
        size_t header;  // the bytes its reader needs to recognise it
    } signatures[] = {
        {KZMImageFormat::PNG, "\x89PNG\r\n\x1a\n", 8, 8},
        {KZMImageFormat::JPEG, "\xff\xd8\xff", 3, 3},
        {KZMImageFormat::BMP, "BM", 2, 2},
        {KZMImageFormat::TIFF, "II*\0", 4, 8},  // classic and BigTIFF, either byte order
        {KZMImageFormat::TIFF, "MM\0*", 4, 8},
        {KZMImageFormat::TIFF, "II+\0", 4, 8},
        {KZMImageFormat::TIFF, "MM\0+", 4, 8},
    };
    for (const auto& s : signatures)
        if (s.format == named && b.size < s.header && memcmp(b.data, s.signature, std::min(b.size, s.length)) == 0)
            return kCutShort;
    return nullptr;
}

wxBitmapType ToolkitType(KZMImageFormat format)
{
    switch (format) {
    case KZMImageFormat::PNG: return wxBITMAP_TYPE_PNG;
    case KZMImageFormat::JPEG: return wxBITMAP_TYPE_JPEG;
    case KZMImageFormat::BMP: return wxBITMAP_TYPE_BMP;
    case KZMImageFormat::TGA: return wxBITMAP_TYPE_TGA;
    case KZMImageFormat::TIFF: return wxBITMAP_TYPE_TIFF;
    default: return wxBITMAP_TYPE_INVALID;
    }
}

// The most pixels a picture may have to be decoded: those of the largest map.
// A longer side is allowed, since GetMapFromFile resamples it down to the
// largest side; the area bound keeps the decode within what a map may take.
// The toolkit's decoders size their buffers in int arithmetic (up to 4 bytes
// a pixel), so the bound never passes INT32_MAX / 4 whatever the setting.
int64_t MostPicturePixels()
{
    const int64_t side = std::max(2, TVX_MAX_TEXTURE_SIZE);
    return std::min<int64_t>(side * side, INT32_MAX / 4);
}

// A decoded picture, rows top-down: the toolkit's image, or the pixels one
// of our own decoders made (BMP and JPEG).
struct Picture {
    wxImage image;       // from a toolkit decoder; not IsOk() otherwise
    KZMBmpPicture own;   // from our decoders (a JPEG has no alpha)

    int Width() const { return image.IsOk() ? image.GetWidth() : own.width; }
    int Height() const { return image.IsOk() ? image.GetHeight() : own.height; }
    const unsigned char* Rgb() const { return image.IsOk() ? image.GetData() : own.rgb.data(); }
    const unsigned char* Alpha() const
    {
        if (image.IsOk()) return image.HasAlpha() ? image.GetAlpha() : nullptr;
        return own.alpha.empty() ? nullptr : own.alpha.data();
    }
    bool HasAlpha() const { return Alpha() != nullptr; }
    bool HasMask() const { return image.IsOk() && image.HasMask(); }
};

// Why a BMP file that its header reader refused is damaged.
std::string BmpDamage(const std::vector<unsigned char>& bytes)
{
    KZMBmpHeader header;
    std::string cause;
    KZMReadBmpHeader(bytes.data(), bytes.size(), header, cause);
    return cause;
}

// Decodes checked bytes with our own decoder of their format; false after
// the damaged-file warning.
bool DecodeOwn(const char* name, KZMImageFormat format, const std::vector<unsigned char>& bytes, Picture& picture)
{
    const uint64_t most = static_cast<uint64_t>(MostPicturePixels());
    std::string cause;
    bool decoded = false;
    if (format == KZMImageFormat::BMP) {
        decoded = KZMDecodeBmp(bytes.data(), bytes.size(), most, picture.own, cause);
    } else {
        KZMJpegPicture jpeg;
        decoded = KZMDecodeJpeg(bytes.data(), bytes.size(), most, jpeg, cause);
        if (decoded) {
            picture.own.width = jpeg.width;
            picture.own.height = jpeg.height;
            picture.own.rgb = std::move(jpeg.rgb);
        }
    }
    if (!decoded) OS.WarningMessage("The %s file %s is damaged: %s", FormatName(format), name, cause.c_str());
    return decoded;
}

// Loads and checks the picture of a file; false after a warning.
bool LoadPicture(const char* name, Picture& picture)
{
    std::vector<unsigned char> bytes;
    if (!name || !KZMReadWholeFile(name, bytes)) {
        OS.WarningMessage("The image file %s cannot be opened", name ? name : "");
        return false;
    }
    KZMImageFileHeader header;
    if (!KZMReadImageFileHeader(bytes.data(), bytes.size(), header)) {
        // Bytes that no reader took are still a damaged file of the format
        // the name gives when they begin as that format's files do.
        const KZMImageFormat named = FormatOfExtension(name);
        const char* damage = nullptr;
        if (header.format == KZMImageFormat::Unknown)
            damage = DamageOfNamedFormat(named, Bytes{bytes.data(), bytes.size()});
        if (header.format == KZMImageFormat::BMP)
            OS.WarningMessage("The BMP file %s is damaged: %s", name, BmpDamage(bytes).c_str());
        else if (damage)
            OS.WarningMessage("The %s file %s is damaged: %s", FormatName(named), name, damage);
        else if (header.format == KZMImageFormat::Unknown)
            OS.WarningMessage("The file %s is not a PNG, JPEG, BMP, TGA or TIFF image", name);
        else
            OS.WarningMessage("The %s file %s is damaged: its picture size cannot be read", FormatName(header.format),
                              name);
        return false;
    }
    const int64_t most = MostPicturePixels();
    if (header.width > most || header.height > most || header.width * header.height > most) {
        const int side = std::max(2, TVX_MAX_TEXTURE_SIZE);
        OS.WarningMessage("The image %s is %lld x %lld pixels, more than the %d x %d pixels of the largest map", name,
                          static_cast<long long>(header.width), static_cast<long long>(header.height), side, side);
        return false;
    }
    const bool own = header.format == KZMImageFormat::BMP || header.format == KZMImageFormat::JPEG;
    if (bytes.size() < header.minimumFileBytes) {
        if (header.format == KZMImageFormat::JPEG)
            OS.WarningMessage("The JPEG file %s is damaged: it is cut short", name);
        else
            OS.WarningMessage("The image file %s is damaged or cut short", name);
        return false;
    }
    if (own) {
        if (!DecodeOwn(name, header.format, bytes, picture)) return false;
    } else {
        EnsureImageHandlers();
        wxLogNull quiet;  // failures are reported here, not by the toolkit's log
        wxMemoryInputStream stream(bytes.data(), bytes.size());
        if (!picture.image.LoadFile(stream, ToolkitType(header.format)) || !picture.image.IsOk()) {
            picture.image = wxImage();
            OS.WarningMessage("The image file %s cannot be read", name);
            return false;
        }
        if (header.format == KZMImageFormat::TGA && TgaAlphaLeftUnfilled(Bytes{bytes.data(), bytes.size()}))
            picture.image.ClearAlpha();
    }
    // The decoder may only turn the picture, never make it larger than checked.
    int64_t w = picture.Width(), h = picture.Height();
    bool same = (w == header.width && h == header.height) || (w == header.height && h == header.width);
    if (!same || !picture.Rgb()) {
        OS.WarningMessage("The image file %s is damaged: its picture is not the size its header gives", name);
        return false;
    }
    return true;
}

// --- Resampling ---

// x = u x size clamped to 0..size - 1 (NaN gives 0).
float ClampCoordinate(float value, int size)
{
    if (!(value > 0.0f)) return 0.0f;
    float last = static_cast<float>(size - 1);
    return value > last ? last : value;
}

// Where a sample at u falls in a source of `size` columns (or rows): the two
// neighbours and the weight of the second.
struct Tap {
    int first;
    int second;
    float weight;
};

Tap TapAt(float u, int size)
{
    float x = ClampCoordinate(u * static_cast<float>(size), size);
    int x0 = static_cast<int>(std::floor(x));
    return {x0, x0 == size - 1 ? x0 : x0 + 1, x - static_cast<float>(x0)};
}

template <int N>
void Blend(unsigned char* out, const unsigned char* bottomRow, const unsigned char* topRow, const Tap& column,
           float fy)
{
    const unsigned char* p00 = bottomRow + static_cast<size_t>(column.first) * N;
    const unsigned char* p10 = bottomRow + static_cast<size_t>(column.second) * N;
    const unsigned char* p01 = topRow + static_cast<size_t>(column.first) * N;
    const unsigned char* p11 = topRow + static_cast<size_t>(column.second) * N;
    const float fx = column.weight;
    for (int c = 0; c < N; ++c) {
        float top = (1.0f - fx) * p00[c] + fx * p10[c];
        float bottom = (1.0f - fx) * p01[c] + fx * p11[c];
        float value = top * (1.0f - fy) + bottom * fy;
        out[c] = value >= 255.0f ? 255 : value <= 0.0f ? 0 : static_cast<unsigned char>(value);
    }
}

const unsigned char* RowStart(const unsigned char* src, int width, int row, int n)
{
    return src + static_cast<size_t>(row) * static_cast<size_t>(width) * static_cast<size_t>(n);
}

template <int N>
void SampleBilinear(unsigned char* out, const unsigned char* src, int width, int height, float u, float v)
{
    if (!src || width < 1 || height < 1) {
        memset(out, 0, N);
        return;
    }
    Tap row = TapAt(v, height);
    Blend<N>(out, RowStart(src, width, row.first, N), RowStart(src, width, row.second, N), TapAt(u, width),
             row.weight);
}

bool ValidBuffers(const unsigned char* dst, int dstWidth, int dstHeight, const unsigned char* src, int srcWidth,
                  int srcHeight)
{
    return dst && src && dstWidth > 0 && dstHeight > 0 && srcWidth > 0 && srcHeight > 0;
}

bool SupportedDepth(int bytesPerPixel) { return bytesPerPixel == 1 || bytesPerPixel == 3 || bytesPerPixel == 4; }

// The common checks of the resamplers; `function` names the one in the error box.
bool CanResize(const char* function, const unsigned char* dst, int dstWidth, int dstHeight, const unsigned char* src,
               int srcWidth, int srcHeight, int bytesPerPixel)
{
    if (!SupportedDepth(bytesPerPixel)) {
        OS.ErrorMessage("The color depth %d is not supported by %s()", bytesPerPixel, function);
        return false;
    }
    return ValidBuffers(dst, dstWidth, dstHeight, src, srcWidth, srcHeight);
}

// The same samples as SampleBilinear at u = j / dstWidth, v = i / dstHeight,
// with the column taps worked out once.
template <int N>
void ResizeBilinear(unsigned char* dst, int dstWidth, int dstHeight, const unsigned char* src, int srcWidth,
                    int srcHeight)
{
    std::vector<Tap> columns(static_cast<size_t>(dstWidth));
    for (int j = 0; j < dstWidth; ++j)
        columns[static_cast<size_t>(j)] = TapAt(static_cast<float>(j) / static_cast<float>(dstWidth), srcWidth);
    TKZMForEachRow(dstHeight, dstWidth, [&](int i) {
        OS.DoProgress();
        Tap row = TapAt(static_cast<float>(i) / static_cast<float>(dstHeight), srcHeight);
        const unsigned char* bottom = RowStart(src, srcWidth, row.first, N);
        const unsigned char* top = RowStart(src, srcWidth, row.second, N);
        unsigned char* out = dst + static_cast<size_t>(i) * static_cast<size_t>(dstWidth) * N;
        for (int j = 0; j < dstWidth; ++j)
            Blend<N>(out + static_cast<size_t>(j) * N, bottom, top, columns[static_cast<size_t>(j)], row.weight);
    });
}

// Copies source pixels chosen per destination column and row.
template <class Column, class RowOf>
void ResizeNearest(unsigned char* dst, int dstWidth, int dstHeight, const unsigned char* src, int srcWidth, int bpp,
                   bool progress, Column column, RowOf rowOf)
{
    std::vector<int> columns(static_cast<size_t>(dstWidth));
    for (int j = 0; j < dstWidth; ++j) columns[static_cast<size_t>(j)] = column(j);
    const size_t pixel = static_cast<size_t>(bpp);
    TKZMForEachRow(dstHeight, dstWidth, [&](int i) {
        if (progress) OS.DoProgress();
        const unsigned char* in = src + static_cast<size_t>(rowOf(i)) * static_cast<size_t>(srcWidth) * pixel;
        unsigned char* out = dst + static_cast<size_t>(i) * static_cast<size_t>(dstWidth) * pixel;
        for (int j = 0; j < dstWidth; ++j)
            memcpy(out + static_cast<size_t>(j) * pixel, in + static_cast<size_t>(columns[static_cast<size_t>(j)]) * pixel,
                   pixel);
    });
}

int ClampIndex(long long value, int size)
{
    if (value < 0) return 0;
    return value >= size ? size - 1 : static_cast<int>(value);
}

// truncate(k / destination x source) in float arithmetic, clamped.
int FloatIndex(int k, int destination, int source, bool useFloor)
{
    float position = static_cast<float>(k) / static_cast<float>(destination) * static_cast<float>(source);
    if (!(position > 0.0f)) return 0;
    float index = useFloor ? std::floor(position) : std::trunc(position);
    return index >= static_cast<float>(source) ? source - 1 : static_cast<int>(index);
}

// A file beside `name` that no one else uses.
std::string PartialName(const char* name)
{
    static std::atomic<unsigned> counter{0};
    return std::string(name) + ".partial-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

// Writes the bytes to `name` through a temporary file renamed over it.
bool ReplaceFile(const char* name, const void* data, size_t size)
{
    std::string partial = PartialName(name);
    int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const char* at = static_cast<const char*>(data);
    size_t left = size;
    bool ok = true;
    while (ok && left > 0) {
        ssize_t written = write(fd, at, left);
        if (written < 0 && errno == EINTR) continue;
        ok = written > 0;
        if (ok) {
            at += written;
            left -= static_cast<size_t>(written);
        }
    }
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(partial.c_str(), name) == 0;
    if (!ok) unlink(partial.c_str());
    return ok;
}

}  // namespace kzm_image_loader

// --- Headers ---

bool KZMReadImageFileHeader(const unsigned char* bytes, size_t size, KZMImageFileHeader& header)
{
    header = KZMImageFileHeader();
    if (!bytes) return false;
    kzm_image_loader::Bytes b{bytes, size};
    bool known = kzm_image_loader::ReadPNG(b, header) || kzm_image_loader::ReadJPEG(b, header) ||
                 kzm_image_loader::ReadBMP(b, header) || kzm_image_loader::ReadTIFF(b, header) ||
                 kzm_image_loader::ReadTGA(b, header);
    return known && header.width > 0 && header.height > 0;
}

// --- Loading ---

void KZMImage_CopyRowsBottomUp(const unsigned char* rgb, const unsigned char* alpha, const unsigned char* mask,
                               int width, int height, int depth, unsigned char* out)
{
    if (!rgb || !out || width < 1 || height < 1 || !kzm_image_loader::SupportedDepth(depth)) return;
    const size_t w = static_cast<size_t>(width);
    for (int row = 0; row < height; ++row) {
        size_t pictureRow = static_cast<size_t>(height - 1 - row);
        const unsigned char* in = rgb + pictureRow * w * 3;
        const unsigned char* inAlpha = alpha ? alpha + pictureRow * w : nullptr;
        unsigned char* to = out + static_cast<size_t>(row) * w * static_cast<size_t>(depth);
        for (size_t x = 0; x < w; ++x, in += 3, to += depth) {
            if (depth == 1) {
                to[0] = static_cast<unsigned char>((in[0] + in[1] + in[2]) / 3);
                continue;
            }
            to[0] = in[0];
            to[1] = in[1];
            to[2] = in[2];
            if (depth == 4) {
                if (inAlpha)
                    to[3] = inAlpha[x];
                else if (mask && in[0] == mask[0] && in[1] == mask[1] && in[2] == mask[2])
                    to[3] = 0;
                else
                    to[3] = 255;
            }
        }
    }
}

unsigned char* KZMLoadImageFile(const char* name, int depth, int& width, int& height, int& depthOut)
{
    if (depth != 0 && !kzm_image_loader::SupportedDepth(depth)) return nullptr;
    kzm_image_loader::Picture picture;
    if (!kzm_image_loader::LoadPicture(name, picture)) return nullptr;
    const int w = picture.Width(), h = picture.Height();
    const int d = depth != 0 ? depth : (picture.HasAlpha() ? 4 : 3);
    const uint64_t bytes = uint64_t(w) * uint64_t(h) * uint64_t(d);
    auto* pixels = static_cast<unsigned char*>(KZMalloc(bytes));
    if (!pixels) {
        OS.WarningMessage("Not enough memory for the image %s (%d x %d pixels)", name, w, h);
        return nullptr;
    }
    unsigned char mask[3] = {0, 0, 0};
    if (picture.HasMask()) {
        mask[0] = picture.image.GetMaskRed();
        mask[1] = picture.image.GetMaskGreen();
        mask[2] = picture.image.GetMaskBlue();
    }
    KZMImage_CopyRowsBottomUp(picture.Rgb(), picture.Alpha(), picture.HasMask() ? mask : nullptr, w, h, d, pixels);
    width = w;
    height = h;
    depthOut = d;
    return pixels;
}

bool GetMapFromFile(const char* name, unsigned char** pixels, int* width, int* height, bool, float* aspect, bool,
                    bool rgbOnly, bool powerOfTwo)
{
    auto setAspect = [&] {
        if (!aspect) return;
        int w = width ? *width : 0, h = height ? *height : 0;
        *aspect = h < 1 ? 1.0f : static_cast<float>(w) / static_cast<float>(h);
    };
    if (!pixels || !width || !height) {
        setAspect();
        return false;
    }
    int w = 0, h = 0, depth = 0;
    unsigned char* loaded = KZMLoadImageFile(name, rgbOnly ? 3 : 4, w, h, depth);
    if (!loaded) {
        setAspect();
        return false;
    }
    int targetWidth = powerOfTwo ? GetHightestPowerOf2(w) : w;
    int targetHeight = powerOfTwo ? GetHightestPowerOf2(h) : h;
    const int limit = std::max(2, TVX_MAX_TEXTURE_SIZE);
    targetWidth = std::clamp(targetWidth, 2, limit);
    targetHeight = std::clamp(targetHeight, 2, limit);
    if (targetWidth != w || targetHeight != h) {
        uint64_t bytes = uint64_t(targetWidth) * uint64_t(targetHeight) * uint64_t(depth);
        auto* resized = static_cast<unsigned char*>(KZMalloc(bytes));
        if (!resized) {
            KZMfree(loaded);
            OS.WarningMessage("Not enough memory for the image %s (%d x %d pixels)", name, targetWidth, targetHeight);
            setAspect();
            return false;
        }
        ResizeImage(resized, targetWidth, targetHeight, loaded, w, h, depth);
        KZMfree(loaded);
        loaded = resized;
        w = targetWidth;
        h = targetHeight;
    }
    *pixels = loaded;
    *width = w;
    *height = h;
    setAspect();
    return true;
}

// --- Saving ---

namespace kzm_image_loader {
// The toolkit's log silenced while this lives, on threads that encode at
// once. wxLogNull switches the calling thread's own flag on a thread the
// toolkit knows as a secondary one, but the flag of the whole program on
// the main thread (and on every thread while the toolkit's threads are not
// set up, as in a program without a window): those switches are counted
// under a lock so that the last one out restores the flag as it was.
class QuietLog {
public:
    QuietLog()
    {
        if (!wxThread::IsMain()) {
            own = std::make_unique<wxLogNull>();
            return;
        }
        std::lock_guard<std::mutex> hold(Lock());
        if (Count()++ == 0) Saved() = wxLog::EnableLogging(false);
    }
    ~QuietLog()
    {
        if (own) return;
        std::lock_guard<std::mutex> hold(Lock());
        if (--Count() == 0) wxLog::EnableLogging(Saved());
    }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

private:
    static std::mutex& Lock()
    {
        static std::mutex lock;
        return lock;
    }
    static int& Count()
    {
        static int count = 0;
        return count;
    }
    static bool& Saved()
    {
        static bool saved = true;
        return saved;
    }
    std::unique_ptr<wxLogNull> own;
};

// The warning as OS.WarningMessage would show it, kept for the caller.
template <class... Args>
bool Refuse(std::string& warning, const char* format, Args... args)
{
    const int length = std::snprintf(nullptr, 0, format, args...);
    warning.assign(static_cast<size_t>(std::max(length, 0)), '\0');
    if (length > 0) std::snprintf(warning.data(), warning.size() + 1, format, args...);
    return false;
}
}  // namespace kzm_image_loader

bool KZMEncodeImageFile(const char* name, const unsigned char* pixels, int width, int height, int depth,
                        std::vector<char>& encoded, std::string& warning)
{
    encoded.clear();
    warning.clear();
    if (!name || !*name) return false;
    if (!pixels || width < 1 || height < 1 || !kzm_image_loader::SupportedDepth(depth))
        return kzm_image_loader::Refuse(warning, "The image %s cannot be saved: it has no pixels of a supported kind",
                                        name);
    // The toolkit's image sizes its buffers in int arithmetic.
    if (uint64_t(width) * uint64_t(height) > uint64_t(INT32_MAX / 4))
        return kzm_image_loader::Refuse(warning, "The image %s cannot be saved: %d x %d pixels are too many", name,
                                        width, height);
    kzm_image_loader::EnsureImageHandlers();
    std::string extension;
    GetExtensionFromFileName(extension, name);
    for (char& c : extension) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    wxImageHandler* handler = extension.empty() ? nullptr : wxImage::FindHandler(wxString(extension), wxBITMAP_TYPE_ANY);
    if (!handler)
        return kzm_image_loader::Refuse(
            warning, "The image %s cannot be saved: no image format has the extension \"%s\"", name, extension.c_str());
    try {
        kzm_image_loader::QuietLog quiet;
        wxImage image(width, height, true);
        if (!image.IsOk()) throw std::bad_alloc();
        unsigned char* rgb = image.GetData();
        unsigned char* alpha = nullptr;
        if (depth == 4) {
            image.SetAlpha();
            alpha = image.GetAlpha();
            if (!alpha) throw std::bad_alloc();
        }
        const size_t w = static_cast<size_t>(width);
        const size_t d = static_cast<size_t>(depth);
        for (int row = 0; row < height; ++row) {
            const unsigned char* in = pixels + static_cast<size_t>(row) * w * d;
            size_t pictureRow = static_cast<size_t>(height - 1 - row);
            unsigned char* out = rgb + pictureRow * w * 3;
            for (size_t x = 0; x < w; ++x, in += d, out += 3) {
                out[0] = in[0];
                out[1] = depth == 1 ? in[0] : in[1];
                out[2] = depth == 1 ? in[0] : in[2];
                if (alpha) alpha[pictureRow * w + x] = in[3];
            }
        }
        image.SetOption(wxIMAGE_OPTION_QUALITY, 100);
        wxMemoryOutputStream stream;
        if (!image.SaveFile(stream, handler->GetType()))
            return kzm_image_loader::Refuse(warning, "The image %s cannot be saved in the %s format", name,
                                            extension.c_str());
        encoded.resize(stream.GetSize());
        if (!encoded.empty()) stream.CopyTo(encoded.data(), encoded.size());
    } catch (const std::exception&) {
        encoded.clear();
        return kzm_image_loader::Refuse(warning, "Not enough memory to save the image %s", name);
    }
    return true;
}

bool KZMWriteEncodedImageFile(const char* name, const std::vector<char>& encoded, std::string& warning)
{
    warning.clear();
    if (!name || !*name) return false;
    if (encoded.empty() || !kzm_image_loader::ReplaceFile(name, encoded.data(), encoded.size()))
        return kzm_image_loader::Refuse(warning, "The image file %s cannot be written", name);
    return true;
}

bool KZMSaveImageFile(const char* name, const unsigned char* pixels, int width, int height, int depth)
{
    std::vector<char> encoded;
    std::string warning;
    const bool saved = KZMEncodeImageFile(name, pixels, width, height, depth, encoded, warning) &&
                       KZMWriteEncodedImageFile(name, encoded, warning);
    if (!warning.empty()) OS.WarningMessage("%s", warning.c_str());
    return saved;
}

bool SaveMapToFile(const char* name, unsigned char* pixels, int width, int height, bool hasAlpha)
{
    return KZMSaveImageFile(name, pixels, width, height, hasAlpha ? 4 : 3);
}

bool Save8BitMapToRGBFile(const char* name, unsigned char* grey, int width, int height)
{
    if (!grey) return false;
    return KZMSaveImageFile(name, grey, width, height, 1);
}

// --- Resampling ---

bool ResizeImage(unsigned char* dst, int dstWidth, int dstHeight, const unsigned char* src, int srcWidth,
                 int srcHeight, int bytesPerPixel)
{
    OS.DoProgress();
    if (!kzm_image_loader::CanResize("ResizeImage", dst, dstWidth, dstHeight, src, srcWidth, srcHeight, bytesPerPixel))
        return false;
    switch (bytesPerPixel) {
    case 1: kzm_image_loader::ResizeBilinear<1>(dst, dstWidth, dstHeight, src, srcWidth, srcHeight); break;
    case 3: kzm_image_loader::ResizeBilinear<3>(dst, dstWidth, dstHeight, src, srcWidth, srcHeight); break;
    default: kzm_image_loader::ResizeBilinear<4>(dst, dstWidth, dstHeight, src, srcWidth, srcHeight); break;
    }
    return true;
}

bool PixelResizeImage(unsigned char* dst, int dstWidth, int dstHeight, const unsigned char* src, int srcWidth,
                      int srcHeight, int bytesPerPixel)
{
    OS.DoProgress();
    if (!kzm_image_loader::CanResize("ResizeImage", dst, dstWidth, dstHeight, src, srcWidth, srcHeight, bytesPerPixel))
        return false;
    kzm_image_loader::ResizeNearest(
        dst, dstWidth, dstHeight, src, srcWidth, bytesPerPixel, true,
        [&](int j) { return kzm_image_loader::FloatIndex(j, dstWidth, srcWidth, false); },
        [&](int i) { return kzm_image_loader::FloatIndex(i, dstHeight, srcHeight, false); });
    return true;
}

bool ResizeImageClosest(unsigned char* dst, int dstWidth, int dstHeight, const unsigned char* src, int srcWidth,
                        int srcHeight, int bytesPerPixel)
{
    if (!kzm_image_loader::CanResize("ResizeImageClosest", dst, dstWidth, dstHeight, src, srcWidth, srcHeight,
                                     bytesPerPixel))
        return false;
    kzm_image_loader::ResizeNearest(
        dst, dstWidth, dstHeight, src, srcWidth, bytesPerPixel, false,
        [&](int j) { return kzm_image_loader::ClampIndex(static_cast<long long>(j) * srcWidth / dstWidth, srcWidth); },
        [&](int i) {
            return kzm_image_loader::ClampIndex(static_cast<long long>(i) * srcHeight / dstHeight, srcHeight);
        });
    return true;
}

bool ResizeImage_Generic(unsigned char* dst, int dstWidth, int dstHeight, const unsigned char* src, int srcWidth,
                         int srcHeight, bool rgb)
{
    if (!kzm_image_loader::ValidBuffers(dst, dstWidth, dstHeight, src, srcWidth, srcHeight)) return false;
    kzm_image_loader::ResizeNearest(
        dst, dstWidth, dstHeight, src, srcWidth, rgb ? 3 : 4, false,
        [&](int j) { return kzm_image_loader::FloatIndex(j, dstWidth, srcWidth, true); },
        [&](int i) { return kzm_image_loader::FloatIndex(i, dstHeight, srcHeight, true); });
    return true;
}

void GetColorFromMap_uchar_Greyscale(unsigned char* out, const unsigned char* src, int width, int height, float u,
                                     float v)
{
    kzm_image_loader::SampleBilinear<1>(out, src, width, height, u, v);
}

void GetColorFromMap_uchar_RGB(unsigned char* out, const unsigned char* src, int width, int height, float u, float v)
{
    kzm_image_loader::SampleBilinear<3>(out, src, width, height, u, v);
}

void GetColorFromMap_uchar_RGBA(unsigned char* out, const unsigned char* src, int width, int height, float u,
                                float v)
{
    kzm_image_loader::SampleBilinear<4>(out, src, width, height, u, v);
}
