#include "core/formats/KZMJpegDecoder.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h uses FILE without including its header
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

// jpeglib.h first: it says which codes jerror.h lists.
#include <jpeglib.h>
#include <jerror.h>

namespace kzm_jpeg_decoder {

enum class Failure { None, CutShort, Corrupt, Error, TooLarge, NoMemory };

// libjpeg's error manager with a way back out of the library. The library
// calls these from C: only trivially destructible objects live between the
// setjmp below and the longjmp, so nothing is skipped on the way out.
struct Errors {
    jpeg_error_mgr pub;  // first: the library sees a jpeg_error_mgr*
    std::jmp_buf back;
    Failure failure;
    char text[JMSG_LENGTH_MAX];
};

[[noreturn]] void Leave(j_common_ptr info, Failure failure)
{
    auto* errors = reinterpret_cast<Errors*>(info->err);
    errors->failure = failure;
    std::longjmp(errors->back, 1);
}

void OnError(j_common_ptr info)
{
    auto* errors = reinterpret_cast<Errors*>(info->err);
    (*info->err->format_message)(info, errors->text);
    Leave(info, Failure::Error);
}

// Level -1 is a warning; higher levels are traces.
void OnMessage(j_common_ptr info, int level)
{
    if (level >= 0) return;
    switch (info->err->msg_code) {
    case JWRN_JPEG_EOF: Leave(info, Failure::CutShort);
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION: Leave(info, Failure::Corrupt);
    default: ++info->err->num_warnings;
    }
}

void Silent(j_common_ptr) {}

// Adobe's CMYK is stored inverted: a stored 255 is no ink.
unsigned char Ink(unsigned a, unsigned k) { return static_cast<unsigned char>((a * k + 254) / 255); }

// The library's work, between one setjmp and its longjmp. `picture` and
// `errors` belong to the caller, so a jump out of the library skips no
// destructor.
bool Decode(jpeg_decompress_struct& info, Errors& errors, const unsigned char* bytes, size_t size,
            uint64_t mostPixels, KZMJpegPicture& picture)
{
    info.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = OnError;
    errors.pub.emit_message = OnMessage;
    errors.pub.output_message = Silent;
    errors.failure = Failure::None;
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // Before the library allocates for the picture (a progressive one keeps
    // all its coefficients).
    if (uint64_t(info.image_width) * info.image_height > mostPixels)
        Leave(reinterpret_cast<j_common_ptr>(&info), Failure::TooLarge);
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    const uint64_t pixels = uint64_t(info.output_width) * info.output_height;
    bool allocated = true;
    try {
        picture.rgb.resize(static_cast<size_t>(pixels) * 3);
    } catch (const std::bad_alloc&) {
        allocated = false;  // the jump waits until the exception is gone
    }
    if (!allocated) Leave(reinterpret_cast<j_common_ptr>(&info), Failure::NoMemory);
    const size_t width = info.output_width;
    // A row of CMYK samples, in the library's pool (freed with it).
    JSAMPARRAY inks = cmyk ? (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                       static_cast<JDIMENSION>(width * 4), 1)
                           : nullptr;
    while (info.output_scanline < info.output_height) {
        unsigned char* out = picture.rgb.data() + size_t(info.output_scanline) * width * 3;
        JSAMPROW row = cmyk ? inks[0] : out;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) Leave(reinterpret_cast<j_common_ptr>(&info), Failure::CutShort);
        if (!cmyk) continue;
        for (size_t x = 0; x < width; ++x, out += 3) {
            const unsigned char* ink = inks[0] + x * 4;
            out[0] = Ink(ink[0], ink[3]);
            out[1] = Ink(ink[1], ink[3]);
            out[2] = Ink(ink[2], ink[3]);
        }
    }
    picture.width = static_cast<int>(info.output_width);
    picture.height = static_cast<int>(info.output_height);
    // The end of the file is read too: a file cut right after its last
    // block is cut short as well.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace kzm_jpeg_decoder

bool KZMDecodeJpeg(const unsigned char* bytes, size_t size, uint64_t mostPixels, KZMJpegPicture& picture,
                   std::string& cause)
{
    namespace d = kzm_jpeg_decoder;
    if (!bytes || size == 0) {
        cause = "it is empty";
        return false;
    }
    jpeg_decompress_struct info;
    d::Errors errors;
    KZMJpegPicture decoded;
    if (d::Decode(info, errors, bytes, size, mostPixels, decoded)) {
        picture = std::move(decoded);
        return true;
    }
    switch (errors.failure) {
    case d::Failure::CutShort: cause = "it is cut short"; break;
    case d::Failure::Corrupt: cause = "its picture data is corrupt"; break;
    case d::Failure::TooLarge: cause = "its picture is larger than a picture may be"; break;
    case d::Failure::NoMemory: cause = "there is not enough memory for its pixels"; break;
    default: cause = std::string("it cannot be decoded (") + errors.text + ")"; break;
    }
    return false;
}
