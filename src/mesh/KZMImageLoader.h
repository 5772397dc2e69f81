#pragma once
// Image files to raw pixel buffers and back, and the resamplers of raw buffers.
//
// Raw layout (shared with the image maps): width x height pixels, row 0 is
// the BOTTOM row of the picture, 1 (grey), 3 (red, green, blue) or 4 (red,
// green, blue, alpha) bytes per pixel, no gap between rows. Buffers handed out
// are KZMalloc blocks that the caller frees with KZMfree.
//
// BMP and JPEG files are decoded by our own decoders (core/formats/
// KZMBmpDecoder.h, KZMJpegDecoder.h), PNG, TGA and TIFF ones by the window
// toolkit's image handlers, registered on first use; saving goes through
// the toolkit for every format. Files are untrusted: a file is read into
// memory once, its header is checked (known format, no more pixels than a
// map of TVX_MAX_TEXTURE_SIZE x TVX_MAX_TEXTURE_SIZE, the file long enough
// for what the header announces) before anything is decoded or allocated,
// and the decoded picture must have the announced size. A longer side is
// loaded; the caller resamples it down (GetMapFromFile does, image maps
// refuse it). Saving picks the format from the file name's extension and
// replaces the file only once the new one is complete.
//
// Failures: false or null, after a warning line through OS that names the
// file and the cause; nothing handed in is changed. Texts from files only ever
// reach a message as a "%s" argument. A file whose header is refused is "The
// <format> file <name> is damaged: <cause>" when its signature gives the
// format, or when its bytes begin as a file of the format its extension
// names would (png, jpg, jpeg, jpe, bmp, tga, tif, tiff, any letter case);
// otherwise "The file <name> is not a PNG, JPEG, BMP, TGA or TIFF image". A
// BMP or JPEG file that its decoder refuses is "The <format> file <name> is
// damaged: <cause>", the cause as the decoder gives it (a JPEG whose data
// ends early: "it is cut short").
//
// Threads: the resamplers run on any thread (large ones spread their rows
// over the worker pool; the result does not depend on the number of threads).
// Loading and saving belong to the interface thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest map side accepted when maps are imported, resized or created.
// An application setting; the loader reads it on every call.
extern int32_t TVX_MAX_TEXTURE_SIZE;

// Bytes of a raw buffer of width x height pixels of `depth` bytes, counted in
// 64 bits so that no product of two sides overflows.
inline uint64_t KZMRawImageBytes(int width, int height, int depth)
{
    return uint64_t(width) * uint64_t(height) * uint64_t(depth);
}

// --- Headers -----------------------------------------------------------------

enum class KZMImageFormat { Unknown, PNG, JPEG, BMP, TGA, TIFF };

struct KZMImageFileHeader {
    KZMImageFormat format = KZMImageFormat::Unknown;
    int64_t width = 0;             // pixels, as the header announces them
    int64_t height = 0;            // pixels (a BMP's top-down sign removed)
    uint64_t minimumFileBytes = 0; // the least a file of this header can hold; 0 when no sound bound exists
};

// Recognises the format by its signature (TGA, which has none, by a plausible
// header) and reads the announced size. False for an unknown format, a header
// cut short or a size of 0. The minimum is exact for uncompressed data and a
// compression bound otherwise (deflate at most 1032:1, sequential Huffman
// JPEG at least 2 bits per 8 x 8 block, TGA run-length at most 128 pixels
// per packet); progressive or arithmetic JPEG, run-length BMP and TIFF have
// none. The size is read as the decoders read it: a PNG's first chunk, a
// JPEG's first frame header, a TIFF's first directory, where each size tag
// must appear once with a single unsigned value (BYTE, SHORT, LONG, or LONG8
// in BigTIFF); a directory that repeats a size tag or gives it otherwise has
// no readable size, and so has one that gives more than 8 samples per pixel
// (or 0; the tag follows the same rules, 1 when absent). A BMP's headers are
// read as its decoder reads them (KZMReadBmpHeader): one it refuses, also
// for pixels that a plain picture lacks, has no readable size; the walk of a
// run-length stream is left to the decoder. A TGA whose pixels are not
// colour-mapped, of 16 or 32 bits, with a colour map of 15- or 24-bit
// entries is no TGA (the decoder takes the alpha channel's presence from the
// map but writes it from the pixels).
bool KZMReadImageFileHeader(const unsigned char* bytes, size_t size, KZMImageFileHeader& header);

// --- Loading -----------------------------------------------------------------

// Loads the first picture of an image file, bottom-up, at `depth` bytes per
// pixel: 1 grey ((red + green + blue) / 3), 3 colour, 4 colour and alpha (the
// picture's alpha channel; without one 0 where the picture has a mask colour
// and the pixel equals it exactly, else 255), or 0 for 4 when the picture has
// an alpha channel and 3 otherwise (a TGA whose colour map has alpha but
// whose pixels have none has no alpha channel; a BMP has one only through
// an alpha mask). Pixels of a colour-mapped BMP whose index passes the
// file's colour table are black. Returns a new
// KZMalloc block and its size, or null after a warning (width, height and
// depthOut untouched).
unsigned char* KZMLoadImageFile(const char* name, int depth, int& width, int& height, int& depthOut);

// Loads an image file into a new buffer (KZMalloc; the caller frees it) of
// 3 bytes per pixel when `rgbOnly`, else 4 (alpha as KZMLoadImageFile gives
// it). With `powerOfTwo` each side is raised to the next power of two; either
// way each side is then kept within 2..TVX_MAX_TEXTURE_SIZE, and a buffer of
// another size is resampled smoothly (ResizeImage). `aspect`, when given,
// receives width / height of the result (1 for a height below 1), also after
// a failure, from the sizes passed in. False when the file cannot be loaded;
// then `pixels`, `width` and `height` are untouched. The fifth and seventh
// arguments are not used.
bool GetMapFromFile(const char* name, unsigned char** pixels, int* width, int* height, bool, float* aspect, bool,
                    bool rgbOnly, bool powerOfTwo);

// Converts a top-down picture into the raw layout. `rgb` holds width x height
// triples; `alpha` (optional) one byte per pixel; `mask` (optional) the mask
// colour's three bytes, used for alpha only without `alpha`. `depth` 1, 3 or
// 4 as for KZMLoadImageFile. `out` holds width x height x depth bytes.
void KZMImage_CopyRowsBottomUp(const unsigned char* rgb, const unsigned char* alpha, const unsigned char* mask,
                               int width, int height, int depth, unsigned char* out);

// --- Saving ------------------------------------------------------------------

// Writes raw pixels of `depth` 1 (grey, saved as red = green = blue), 3 or 4
// (the alpha byte into the picture's alpha channel) to an image file whose
// format the extension of `name` picks; JPEG at quality 100. The file is
// written beside the target under a temporary name and renamed over it, so
// a failed save leaves an existing file as it was. False after a warning for
// null pixels, a bad size or depth, more than INT32_MAX / 4 pixels (the
// toolkit's limit), an extension no handler writes, or a failed write.
bool KZMSaveImageFile(const char* name, const unsigned char* pixels, int width, int height, int depth);
// KZMSaveImageFile in its two halves, which show nothing: the file's bytes
// made in memory (any thread may make those of its own image), then written
// as it writes them. False with `warning` holding the text KZMSaveImageFile
// would show (empty when the name is empty).
bool KZMEncodeImageFile(const char* name, const unsigned char* pixels, int width, int height, int depth,
                        std::vector<char>& encoded, std::string& warning);
bool KZMWriteEncodedImageFile(const char* name, const std::vector<char>& encoded, std::string& warning);
// 4 bytes per pixel with `hasAlpha`, else 3.
bool SaveMapToFile(const char* name, unsigned char* pixels, int width, int height, bool hasAlpha);
// Grey values written as an RGB file without alpha; false for null pixels.
bool Save8BitMapToRGBFile(const char* name, unsigned char* grey, int width, int height);

// --- Resampling --------------------------------------------------------------
// Every resampler reads a source of srcWidth x srcHeight and fills the
// destination of dstWidth x dstHeight at `bytesPerPixel` 1, 3 or 4. Another
// depth shows the error box "The color depth %d is not supported by ..." and
// returns false; so do null buffers and sizes below 1 (without a box). The
// destination is untouched on failure.

// Bilinear: destination pixel (j, i) is the sample at u = j / dstWidth,
// v = i / dstHeight (corners of source and destination coincide). Gives a
// progress pulse at the start and at every destination row.
bool ResizeImage(unsigned char* dst, int dstWidth, int dstHeight, const unsigned char* src, int srcWidth,
                 int srcHeight, int bytesPerPixel);
// Nearest pixel: column truncate(j / dstWidth x srcWidth), row likewise
// (float arithmetic), clamped to the source. Progress as ResizeImage.
bool PixelResizeImage(unsigned char* dst, int dstWidth, int dstHeight, const unsigned char* src, int srcWidth,
                      int srcHeight, int bytesPerPixel);
// Nearest pixel in integer arithmetic: column j x srcWidth / dstWidth, row likewise.
bool ResizeImageClosest(unsigned char* dst, int dstWidth, int dstHeight, const unsigned char* src, int srcWidth,
                        int srcHeight, int bytesPerPixel);
// Nearest pixel of 3-byte (`rgb`) or 4-byte pixels: column floor(j / dstWidth
// x srcWidth), row likewise, float arithmetic. False only for null buffers or
// sizes below 1.
bool ResizeImage_Generic(unsigned char* dst, int dstWidth, int dstHeight, const unsigned char* src, int srcWidth,
                         int srcHeight, bool rgb);

// One bilinear sample at (u, v) in 0..1 of a width x height source, written
// to 1, 3 or 4 output bytes: x = u x width and y = v x height clamped to the
// last column and row, the four neighbours weighted by the fractions and the
// result truncated; alpha is interpolated like the colours. A null source or
// an empty size writes zeros.
void GetColorFromMap_uchar_Greyscale(unsigned char* out, const unsigned char* src, int width, int height, float u,
                                     float v);
void GetColorFromMap_uchar_RGB(unsigned char* out, const unsigned char* src, int width, int height, float u, float v);
void GetColorFromMap_uchar_RGBA(unsigned char* out, const unsigned char* src, int width, int height, float u,
                                float v);
