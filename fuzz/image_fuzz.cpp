// Image files (PNG, JPEG, BMP, TGA, TIFF) through the checked loader, our
// BMP and JPEG decoders and the toolkit's decoders of the other formats.
// The header check runs on the bytes alone; a picture that loads has the
// size the check read (or that size turned) and no more pixels than the
// largest map. The runs use a small largest map, so a decoder that
// allocates for a larger picture than the check read stands out against the
// malloc limit (fuzz/image.options).
#include "FuzzSupport.h"
#include "core/memory/KZMMemory.h"
#include "mesh/KZMImageLoader.h"

namespace tarvix_fuzz::image {

int Run(const uint8_t* data, size_t size)
{
    Quiet();
    TVX_MAX_TEXTURE_SIZE = 1024;
    KZMImageFileHeader header;
    const bool known = KZMReadImageFileHeader(data, size, header);
    const std::string path = WriteScratchFile("input.image", data, size);
    static const int depths[] = {0, 1, 3, 4};
    const int depth = depths[size % 4];
    int width = -1, height = -1, depthOut = -1;
    unsigned char* pixels = KZMLoadImageFile(path.c_str(), depth, width, height, depthOut);
    if (!pixels) {
        TARVIX_FUZZ_CHECK(width == -1 && height == -1 && depthOut == -1);
        return 0;
    }
    TARVIX_FUZZ_CHECK(known);
    const bool same = (width == header.width && height == header.height) ||
                      (width == header.height && height == header.width);
    TARVIX_FUZZ_CHECK(same);
    TARVIX_FUZZ_CHECK(int64_t(width) * height <= int64_t(TVX_MAX_TEXTURE_SIZE) * TVX_MAX_TEXTURE_SIZE);
    TARVIX_FUZZ_CHECK(depth == 0 ? (depthOut == 3 || depthOut == 4) : depthOut == depth);
    KZMfree(pixels);
    return 0;
}

}  // namespace tarvix_fuzz::image

#ifndef TARVIX_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return tarvix_fuzz::image::Run(data, size); }
#endif
