// A WAD archive read entry by entry into memory. Whatever the bytes, the
// entries read never hold more than the archive, and every name taken is a
// plain file name.
#include "FuzzSupport.h"
#include "core/formats/TKZMWadFile.h"

namespace tarvix_fuzz::wad {

int Run(const uint8_t* data, size_t size)
{
    Quiet();
    const std::string path = WriteScratchFile("input.wad", data, size);
    TKZMWadFile wad;
    if (!wad.Open(path.c_str())) return 0;
    uint64_t total = 0;
    std::string name;
    std::vector<unsigned char> bytes;
    // Each entry takes at least its 260-byte header, so a loop longer than
    // that many entries means the reader stopped advancing.
    for (size_t entries = 0; !wad.AtEnd(); ++entries) {
        TARVIX_FUZZ_CHECK(entries <= size / 260 + 1);
        if (!wad.PopFileToMemory(name, bytes)) {
            TARVIX_FUZZ_CHECK(name.empty() && bytes.empty());
            continue;
        }
        TARVIX_FUZZ_CHECK(TKZMWadFile::IsValidEntryName(name));
        total += 260 + bytes.size();
        TARVIX_FUZZ_CHECK(total <= size);
    }
    TARVIX_FUZZ_CHECK(!wad.PopFileToMemory(name, bytes));
    return 0;
}

}  // namespace tarvix_fuzz::wad

#ifndef TARVIX_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return tarvix_fuzz::wad::Run(data, size); }
#endif
