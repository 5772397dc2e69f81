// Numbered text files read as the interface texts. A file that loads gives a
// table whose every entry can be served and written out, and the written
// file loads again. (Not always to as many entries: a text holding a line
// that starts "n." is a numbered line when read back.)
#include "FuzzSupport.h"
#include "core/TKZMLanguage.h"

namespace tarvix_fuzz::language {

int Run(const uint8_t* data, size_t size)
{
    Quiet();
    const std::string path = WriteScratchFile("input.txt", data, size);
    TKZMLanguage language;
    if (!language.LoadFromFile(path.c_str())) {
        TARVIX_FUZZ_CHECK(language.GetCount() == 0);
        return 0;
    }
    TARVIX_FUZZ_CHECK(language.GetCount() >= 2);  // "Error" and entry 1 at least
    for (int i = -1; i <= language.GetCount(); ++i) TARVIX_FUZZ_CHECK(language.GetText(i) != nullptr);
    const std::string copy = ScratchFolder() + "copy.txt";
    TARVIX_FUZZ_CHECK(language.SaveToFile(copy.c_str()));
    TKZMLanguage again;
    TARVIX_FUZZ_CHECK(again.LoadFromFile(copy.c_str()));
    TARVIX_FUZZ_CHECK(again.GetCount() >= 2);
    return 0;
}

}  // namespace tarvix_fuzz::language

#ifndef TARVIX_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return tarvix_fuzz::language::Run(data, size);
}
#endif
