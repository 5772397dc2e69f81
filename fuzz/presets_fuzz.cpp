// Preset blocks as the project file holds them ("toolPreset",
// "brushTilePreset", "viewportPreset"). Whatever the reader takes in is
// kept: the presets written, read by a new manager and written again give
// the same bytes.
#include "FuzzSupport.h"
#include "core/TVX_SaveItemIDs.h"
#include "core/TVX_Text_IO.h"
#include "tools/presets/TVX_PresetManager.h"

namespace tarvix_fuzz::presets {

namespace {

// The blocks of `file` read into a new manager, written out.
std::string ReadAndWrite(FILE* file)
{
    TVX_PresetManager manager;
    TVX_TextLineReader reader;
    TextFileIndent = 0;
    while (reader.Read(file)) {
        std::string key, value;
        reader.Split(key, value);
        manager.ReadProjectPreset(file, key.c_str());
    }
    TVX_SetSaveItemIDs(false);
    const std::string text = Captured([&](FILE* out) {
        TextFileIndent = 0;
        manager.WriteProjectPresets(out);
    });
    TVX_SetSaveItemIDs(true);
    return text;
}

}  // namespace

int Run(const uint8_t* data, size_t size)
{
    Quiet();
    std::string once;
    {
        InputFile file(data, size);
        once = ReadAndWrite(file.get());
    }
    InputFile again(reinterpret_cast<const uint8_t*>(once.data()), once.size());
    TARVIX_FUZZ_CHECK(ReadAndWrite(again.get()) == once);
    return 0;
}

}  // namespace tarvix_fuzz::presets

#ifndef TARVIX_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return tarvix_fuzz::presets::Run(data, size); }
#endif
