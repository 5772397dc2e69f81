// The per-user hotkeys file merged over the reserved and default tables.
// Whatever the reader takes in is kept: the table saved, read by a new
// manager and saved again gives the same bytes; a file it refuses leaves the
// table exactly as the defaults make it.
#include "FuzzScene.h"
#include "tools/presets/TVX_HotkeyManager.h"

namespace tarvix_fuzz::hotkeys {

namespace {

// A new manager's table after reading the file as it stands, saved; and
// whether the file was taken.
std::string LoadAndSave(bool* taken = nullptr)
{
    TVX_HotkeyManager manager;
    manager.CreateAllReservedHotkeys();
    manager.CreateAllDefaultHotkeys();
    const bool loaded = manager.Load();
    if (taken) *taken = loaded;
    TARVIX_FUZZ_CHECK(manager.Save());
    return ReadScratchFile(manager.GetHotkeysFileName());
}

}  // namespace

int Run(const uint8_t* data, size_t size)
{
    Program();
    const std::string path = TVX_HotkeyManager().GetHotkeysFileName();
    TARVIX_FUZZ_CHECK(!path.empty());
    std::remove(path.c_str());
    const std::string defaults = LoadAndSave();
    FILE* file = fopen(path.c_str(), "wb");
    TARVIX_FUZZ_CHECK(file && (size == 0 || fwrite(data, 1, size, file) == size) && fclose(file) == 0);
    bool taken = false;
    const std::string once = LoadAndSave(&taken);
    TARVIX_FUZZ_CHECK(!once.empty());
    TARVIX_FUZZ_CHECK(taken || once == defaults);
    TARVIX_FUZZ_CHECK(LoadAndSave() == once);
    return 0;
}

}  // namespace tarvix_fuzz::hotkeys

#ifndef TARVIX_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return tarvix_fuzz::hotkeys::Run(data, size); }
#endif
