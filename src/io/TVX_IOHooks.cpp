/*
 * Lets the import/export code reach managers of higher layers without depending on them. Each
 * request has a hook object private to this file: a TVX_Assign function installs the real
 * callable, and the matching TVX_Call function passes its arguments to whatever the hook holds at
 * that moment. Hooks that belong together are installed by one Assign call. Until then a call gets
 * the hook's fallback, so a project with presets, for instance, can still be read past them.
 */
#include "io/TVX_IOHooks.h"

#include <utility>

#include "core/KZMHook.h"
#include "core/TVX_Text_IO.h"

namespace {

KZMHook<void(TVX_ProjectHostSettings&)> getHostSettings{"io/getHostSettings"};
KZMHook<void(const TVX_ProjectHostSettings&)> setHostSettings{"io/setHostSettings"};
KZMHook<void()> initializeViewports{"io/initializeViewports"};
KZMHook<void(int)> setCurrentViewport{"io/setCurrentViewport"};
KZMHook<void()> onBackgroundChanged{"io/onBackgroundChanged"};
KZMHook<void(bool)> onFinishedNavigating{"io/onFinishedNavigating"};
KZMHook<void()> cleanNavigationStacks{"io/cleanNavigationStacks"};
KZMHook<void(bool)> onSymmetrySettingsChanged{"io/onSymmetrySettingsChanged"};
KZMHook<void(FILE*)> writePresets{"io/writePresets"};
// Without a preset manager a preset block is stepped over, zlib data and all.
KZMHook<bool(FILE*, const char*)> readPreset("io/readPreset", [](FILE* file, const char*) {
    TVX_TextLineReader reader;
    // The caller has read only the header line, so this loop first advances to the opening brace,
    // and the skipper then starts from inside the block. Left unread, the block's contents would
    // be the next lines the project reader meets.
    while (reader.Read(file))
        if (reader.LineIs("{")) break;
    TVX_SkipTextFileBlock(file, reader);
    return true;
});
KZMHook<void()> beginBusyCursor{"io/beginBusyCursor"};
KZMHook<void()> endBusyCursor{"io/endBusyCursor"};
KZMHook<void()> showWaitCursor{"io/showWaitCursor"};
KZMHook<void(TKZMImageMap*, float)> setBrushImage{"io/setBrushImage"};
KZMHook<void(TKZMImageMap&, TKZMImageMap&)> setBrushShape{"io/setBrushShape"};

}  // namespace

void TVX_AssignProjectHostSettings(std::function<void(TVX_ProjectHostSettings&)> get,
                                   std::function<void(const TVX_ProjectHostSettings&)> set)
{
    getHostSettings.Install(std::move(get));
    setHostSettings.Install(std::move(set));
}
bool TVX_ProjectHostSettingsInstalled() { return getHostSettings.IsInstalled() && setHostSettings.IsInstalled(); }
void TVX_CallGetProjectHostSettings(TVX_ProjectHostSettings& settings) { getHostSettings(settings); }
void TVX_CallSetProjectHostSettings(const TVX_ProjectHostSettings& settings) { setHostSettings(settings); }

void TVX_AssignProjectViewportCalls(const TVX_ProjectViewportCalls& calls)
{
    // The record is const, so its functions are not moved out and the caller can go on using it.
    initializeViewports.Install(calls.initializeViewports);
    setCurrentViewport.Install(calls.setCurrentViewport);
    onBackgroundChanged.Install(calls.onBackgroundChanged);
    onFinishedNavigating.Install(calls.onFinishedNavigating);
    cleanNavigationStacks.Install(calls.cleanNavigationStacks);
    onSymmetrySettingsChanged.Install(calls.onSymmetrySettingsChanged);
}
void TVX_CallInitializeViewports() { initializeViewports(); }
void TVX_CallSetCurrentViewport(int index) { setCurrentViewport(index); }
void TVX_CallOnBackgroundChanged() { onBackgroundChanged(); }
void TVX_CallOnFinishedNavigating(bool autoDepth) { onFinishedNavigating(autoDepth); }
void TVX_CallCleanNavigationStacks() { cleanNavigationStacks(); }
void TVX_CallOnSymmetrySettingsChanged(bool flag) { onSymmetrySettingsChanged(flag); }

void TVX_AssignProjectPresets(std::function<void(FILE*)> write, std::function<bool(FILE*, const char*)> read)
{
    writePresets.Install(std::move(write));
    // The given reader takes the place of the skipping fallback, so consuming the whole block
    // becomes its duty.
    readPreset.Install(std::move(read));
}
void TVX_CallWriteProjectPresets(FILE* file) { writePresets(file); }
bool TVX_CallReadProjectPreset(FILE* file, const char* name) { return readPreset(file, name); }

void TVX_AssignBusyCursor(std::function<void()> begin, std::function<void()> end)
{
    beginBusyCursor.Install(std::move(begin));
    endBusyCursor.Install(std::move(end));
}
void TVX_CallBeginBusyCursor() { beginBusyCursor(); }
void TVX_CallEndBusyCursor() { endBusyCursor(); }
void TVX_AssignWaitCursor(std::function<void()> show) { showWaitCursor.Install(std::move(show)); }
void TVX_CallShowWaitCursor() { showWaitCursor(); }

void TVX_AssignBrushPictures(std::function<void(TKZMImageMap*, float)> setImage,
                             std::function<void(TKZMImageMap&, TKZMImageMap&)> setShape)
{
    setBrushImage.Install(std::move(setImage));
    setBrushShape.Install(std::move(setShape));
}
// A null image is passed on and means no brush image; the shape call below takes references, so
// both of its maps must exist.
void TVX_CallSetBrushImage(TKZMImageMap* image, float aspect) { setBrushImage(image, aspect); }
void TVX_CallSetBrushShape(TKZMImageMap& shape, TKZMImageMap& outline) { setBrushShape(shape, outline); }
