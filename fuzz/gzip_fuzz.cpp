// zlib and gzip streams, in memory and as files. The first byte picks the
// reader, the rest is the stream:
//   0  into a memory buffer of a length the second byte gives
//   1  a compressed file extracted into another file
//   2  a compressed file opened through its private decompressed copy
//   3  the rest as plain bytes, compressed and extracted back unchanged
#include <cstring>

#include "FuzzSupport.h"
#include "core/memory/KZMMemory.h"
#include "core/formats/TVX_gzip.h"

namespace tarvix_fuzz::gzip {

int Run(const uint8_t* data, size_t size)
{
    Quiet();
    if (size == 0) return 0;
    const uint8_t mode = data[0] % 4;
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    if (mode == 0) {
        if (restSize == 0) return 0;
        const unsigned long length = static_cast<unsigned long>(rest[0]) * 257;
        std::vector<unsigned char> buffer(length + 1, 0x5A);
        ExtractGZipToMemory(buffer.data(), length, rest + 1, static_cast<unsigned long>(restSize - 1));
        TARVIX_FUZZ_CHECK(buffer.back() == 0x5A);  // nothing past the buffer's length
    } else if (mode == 1) {
        const std::string source = WriteScratchFile("input.gz", rest, restSize);
        const std::string target = ScratchFolder() + "output";
        if (!ExtractGZipFile(source.c_str(), target.c_str()))
            TARVIX_FUZZ_CHECK(access(target.c_str(), F_OK) != 0);  // a partial output is removed
        else
            TARVIX_FUZZ_CHECK(ReadScratchFile(target).size() <= uint64_t(restSize) * 1032 + 1032);
        unlink(target.c_str());
    } else if (mode == 2) {
        const std::string source = WriteScratchFile("input.gz", rest, restSize);
        TVX_GZip_TempFile temp;
        if (FILE* file = temp.OpenFile(source.c_str(), "rb")) {
            char line[256];
            while (fgets(line, sizeof line, file)) {
            }
            const std::string copy = temp.GetTempPath();
            TARVIX_FUZZ_CHECK(temp.CloseFile());
            TARVIX_FUZZ_CHECK(access(copy.c_str(), F_OK) != 0);
        }
    } else {
        unsigned char* packed = nullptr;
        unsigned long packedLength = 0;
        TARVIX_FUZZ_CHECK(CompressGZipToMemory(packed, packedLength, rest, static_cast<unsigned long>(restSize)));
        std::vector<unsigned char> back(restSize + 1, 0);
        TARVIX_FUZZ_CHECK(ExtractGZipToMemory(back.data(), static_cast<unsigned long>(restSize), packed, packedLength));
        TARVIX_FUZZ_CHECK(restSize == 0 || memcmp(back.data(), rest, restSize) == 0);
        KZMfree(packed);
    }
    return 0;
}

}  // namespace tarvix_fuzz::gzip

#ifndef TARVIX_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return tarvix_fuzz::gzip::Run(data, size); }
#endif
