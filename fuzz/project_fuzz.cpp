// Project files, opened the way the program opens them: a headless
// application with the real managers of every floor below the window (the
// viewports, the tools and their presets, the import/export manager) reads
// the file into a new project. Whatever it accepts, saving it, opening that
// save and saving again gives the same bytes, so no save drops or changes
// what the one before held. A file it refuses leaves the project as it was:
// saved, it gives the bytes of the project that was open before (an
// imported object with its default morph, a viewport preset, a search path).
// Opening shows no box but questions (no error box, no OK/Cancel question).
// Every input is opened twice, with every new block of the memory module
// holding other bytes each time (OldMemory): the saves are the same, so no
// byte of a save is memory that the file, or the program, never wrote.
#include "FuzzSupport.h"
#include "app/TVX_Application.h"
#include "app/TVX_InstallHooks.h"
#include "app/TVX_ManagerSlots.h"
#include "app/TVX_WorkerManager.h"
#include "core/KZMEvent.h"
#include "core/TOSBackend.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/threads/TThreadCruncher.h"
#include "io/TVX_IOManager.h"
#include "mesh/KZMImageLoader.h"
#include "tools/presets/TVX_PresetManager.h"
#include "render/TVX_InstallRenderHooks.h"
#include "tools/TVX_InstallToolHooks.h"

namespace tarvix_fuzz::project {

namespace {

// An installation folder for the application object; made once.
const std::string& InstallationFolder()
{
    static const std::string folder = [] {
        const std::string made = ScratchFolder() + "install/";
        TARVIX_FUZZ_CHECK(system(("mkdir -p '" + made + "Data'").c_str()) == 0);
        FILE* anchor = fopen((made + "Data/anchor.dat").c_str(), "wb");
        TARVIX_FUZZ_CHECK(anchor && fputs("anchor", anchor) >= 0 && fclose(anchor) == 0);
        return made;
    }();
    return folder;
}

// Answers as the quiet back end and counts the boxes that are no question:
// an error box, or the OK/Cancel question after one, whose Cancel ends the
// program. Opening a project shows none, whatever the file holds.
class CountingBackend final : public QuietBackend {
public:
    TOSAnswer ShowMessageBox(const TOSMessageBox& box) override
    {
        if (box.buttons == TOSButtons::Ok || box.buttons == TOSButtons::OkCancel) ++notQuestions;
        return box.defaultButton;
    }
    int notQuestions = 0;
};

// A fresh application with the hooks and factories of the floors, the pager
// and the worker pool, for every input, so a run depends on its input alone
// (the replay test resets every hook between its tests).
class Application {
public:
    Application()
    {
        Quiet();
        CompositingTables();
        // Small maps keep each run fast; the size checks are the same at any limit.
        savedTextureSize = TVX_MAX_TEXTURE_SIZE;
        TVX_MAX_TEXTURE_SIZE = 256;
        savedMainPath = OS.GetMainPath();
        OS.SetMainPath(InstallationFolder());
        ThreadCruncher_Initialize();
        KZMVirtualMemory_InitializeWithoutWriter();
        TVX_InstallApplicationHooks();
        TVX_InstallRenderHooks();
        TVX_InstallToolHooks();
        TVX_InstallIOManager();
        new TVX_Application("Tarvix");
        App->Initialize();
        KZMEvents_Clean();
        savedBackend = &TOS_GetBackend();
        TOS_SetBackend(&boxes);
    }
    ~Application()
    {
        TOS_SetBackend(savedBackend);
        delete App;
        KZMEvents_Clean();
        KZMVirtualMemory_Cleanup();
        OS.SetMainPath(savedMainPath);
        TVX_MAX_TEXTURE_SIZE = savedTextureSize;
    }
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    TVX_IOManager& IO() const { return *App->GetWorkerManager()->IOManager(); }
    CountingBackend boxes;

private:
    TOSBackend* savedBackend = nullptr;
    std::string savedMainPath;
    int32_t savedTextureSize = 0;
};

std::string Saved(TVX_IOManager& io, const char* name)
{
    const std::string path = ScratchFolder() + name;
    TARVIX_FUZZ_CHECK(io.SaveProject_v2(path.c_str(), false));
    return ReadScratchFile(path);
}

// The project open before the input, so a refused file must give back a
// scene and not just an empty project.
void OpenSmallProject(TVX_IOManager& io)
{
    const char obj[] = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n";
    const std::string path = WriteScratchFile("square.obj", reinterpret_cast<const uint8_t*>(obj), sizeof obj - 1);
    TARVIX_FUZZ_CHECK(io.ImportObject(path.c_str()));
    TVX_PresetManager* presets = TVX_GetPresetManager();
    TARVIX_FUZZ_CHECK(presets && presets->CreateViewportPreset());
    App->ProjectSearchPaths.AddPath(ScratchFolder().c_str(), true);
}

// Opens the input in a new application, with every new block holding
// `oldByte` while it is read and saved, and checks the properties above;
// the save of an accepted input, or "" for a refused one.
std::string OpenAndSave(const uint8_t* data, size_t size, unsigned char oldByte)
{
    Application app;
    TVX_IOManager& io = app.IO();
    OpenSmallProject(io);
    const std::string untouched = Saved(io, "untouched.tarvix");
    const std::string input = WriteScratchFile("input.tarvix", data, size);
    std::string first;
    {
        OldMemory old(oldByte);
        app.boxes.notQuestions = 0;
        const bool loaded = io.LoadProjectFromFile(input.c_str());
        TARVIX_FUZZ_CHECK(app.boxes.notQuestions == 0);
        if (!loaded) {
            TARVIX_FUZZ_CHECK(Saved(io, "refused.tarvix") == untouched);
            return "";
        }
        first = Saved(io, "first.tarvix");
    }
    const std::string path = ScratchFolder() + "first.tarvix";
    TARVIX_FUZZ_CHECK(io.LoadProjectFromFile(path.c_str()));
    TARVIX_FUZZ_CHECK(Saved(io, "second.tarvix") == first);
    return first;
}

}  // namespace

int Run(const uint8_t* data, size_t size)
{
    const std::string first = OpenAndSave(data, size, 0x5a);
    TARVIX_FUZZ_CHECK(OpenAndSave(data, size, 0xa5) == first);
    return 0;
}

}  // namespace tarvix_fuzz::project

#ifndef TARVIX_FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return tarvix_fuzz::project::Run(data, size);
}
#endif
