// The settings file of the per-user settings folder. Whatever the reader
// takes in is kept: the settings saved, read again and saved again give the
// same bytes.
#include "FuzzScene.h"

namespace tarvix_fuzz::settings {

namespace {

std::string LoadAndSave(TVX_Application& app)
{
    app.LoadSettings();
    app.SaveSettings();
    return ReadScratchFile(app.GetSettingsFileName());
}

}  // namespace

int Run(const uint8_t* data, size_t size)
{
    TVX_Application& app = Program();
    const std::string path = app.GetSettingsFileName();
    FILE* file = fopen(path.c_str(), "wb");
    TARVIX_FUZZ_CHECK(file && (size == 0 || fwrite(data, 1, size, file) == size) && fclose(file) == 0);
    const std::string once = LoadAndSave(app);
    TARVIX_FUZZ_CHECK(!once.empty());
    TARVIX_FUZZ_CHECK(LoadAndSave(app) == once);
    return 0;
}

}  // namespace tarvix_fuzz::settings

#ifndef TARVIX_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return tarvix_fuzz::settings::Run(data, size); }
#endif
