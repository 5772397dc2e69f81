// The uncompressed TGA reader. A file it reads holds exactly the parts its
// header announces, and writing them out and reading that back gives the same
// parts.
#include "FuzzSupport.h"
#include "core/formats/TKZM_TGA.h"

namespace tarvix_fuzz::tga {

int Run(const uint8_t* data, size_t size)
{
    Quiet();
    const std::string path = WriteScratchFile("input.tga", data, size);
    TKZM_TGA tga;
    if (!tga.Load(path.c_str())) {
        TARVIX_FUZZ_CHECK(!tga.GetLastError().empty());
        TARVIX_FUZZ_CHECK(tga.variable.imageData.empty() && tga.variable.colorMap.empty());
        return 0;
    }
    TARVIX_FUZZ_CHECK(tga.variable.imageID.size() == tga.header.idLength);
    TARVIX_FUZZ_CHECK(tga.variable.colorMap.size() == tga.header.ColorMapBytes());
    TARVIX_FUZZ_CHECK(tga.variable.imageData.size() == tga.header.ImageDataBytes());
    TARVIX_FUZZ_CHECK(tga.header.ImageDataBytes() + TKZM_TGAHeader::kSize <= size);
    const std::string copy = ScratchFolder() + "copy.tga";
    TARVIX_FUZZ_CHECK(tga.Save(copy.c_str()));
    TKZM_TGA again;
    TARVIX_FUZZ_CHECK(again.Load(copy.c_str()));
    TARVIX_FUZZ_CHECK(again.variable.imageID == tga.variable.imageID);
    TARVIX_FUZZ_CHECK(again.variable.colorMap == tga.variable.colorMap);
    TARVIX_FUZZ_CHECK(again.variable.imageData == tga.variable.imageData);
    return 0;
}

}  // namespace tarvix_fuzz::tga

#ifndef TARVIX_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return tarvix_fuzz::tga::Run(data, size); }
#endif
