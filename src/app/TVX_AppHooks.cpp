/*
 * Keeps one named hook for each service the application asks of code it doesn't link to directly,
 * such as the tools, the window front end and the renderer. An Assign function moves a callable
 * into its hook, and the matching Call function runs whatever the hook then holds, passing
 * arguments and results straight through. The hooks have internal linkage, so other code reaches
 * them only through these functions. Assign has to come before the start-up step that makes the
 * matching Call, or that step gets the hook's fallback.
 */
#include "app/TVX_AppHooks.h"

#include <utility>

#include "core/KZMEvent.h"
#include "core/KZMHook.h"
#include "core/memory/KZMMemory.h"
#include "platform/MemoryStatistics.h"

namespace {

// With no tests installed the answer is true and the message stays as the caller passed it, so
// having no tests counts as a pass.
KZMHook<bool(std::string&)> technicalTests("app/technicalTests", [](std::string&) { return true; });
// The false result tells a caller that 0 x 0 means an unknown size, not a measured one.
KZMHook<bool(int&, int&)> screenSize("app/screenSize", [](int& width, int& height) {
    width = height = 0;
    return false;
});
// The fallback asks the platform and answers in bytes. The 64-bit page size keeps the product from
// wrapping: 1,048,576 free pages of 4096 bytes give 4,294,967,296, one more than 32 bits hold. A
// failed query also gives 0, so 0 can't be told from no free memory.
KZMHook<uint64_t()> freeMemory("app/freeMemory", []() -> uint64_t {
    TKZMMemoryStatistics statistics;
    const uint64_t pageSize = KZMPageSize();
    if (!KZMGetMemoryStatistics(statistics, pageSize)) return 0;
    return statistics.freePages * pageSize;
});
// From here on the hooks get only a name, so what they do before an Install is KZMHook's own
// default.
KZMHook<void()> initializeEvents{"app/initializeEvents"};
KZMHook<void()> createOverlayWorkhorse{"app/createOverlayWorkhorse"};
KZMHook<void()> cleanupOverlayWorkhorse{"app/cleanupOverlayWorkhorse"};
KZMHook<void()> interfaceStyle{"app/interfaceStyle"};
KZMHook<void()> cleanMasterList{"app/cleanMasterList"};
KZMHook<std::unique_ptr<TVX_Gui>(TVX_Application*)> createGui{"app/createGui"};
// Running this hook hands back the idle function without calling it.
KZMHook<std::function<void()>()> getIdleFunction{"app/getIdleFunction"};
KZMHook<void(std::function<void()>)> setIdleFunction{"app/setIdleFunction"};
KZMHook<void()> showCursor{"app/showCursor"};
KZMHook<void()> postRedisplay{"app/postRedisplay"};
KZMHook<std::unique_ptr<TVX_OffscreenRenderer>()> createTouchupRenderer{"app/createTouchupRenderer"};
KZMHook<void()> paintGridClean{"app/paintGridClean"};
KZMHook<void()> toolScratchClean{"app/toolScratchClean"};
KZMHook<void()> initializeTools{"app/initializeTools"};
KZMHook<void()> toolDefaults{"app/toolDefaults"};
KZMHook<void(const char*, bool, bool)> beforeDeform{"app/beforeDeform"};
using ExpandCallback = bool (*)(KZMEvent*);
KZMHook<ExpandCallback()> expandMaterialCallback{"app/expandMaterialCallback"};

}  // namespace

void TVX_AssignTechnicalTests(std::function<bool(std::string&)> tests) { technicalTests.Install(std::move(tests)); }
bool TVX_CallTechnicalTests(std::string& message) { return technicalTests(message); }

void TVX_AssignScreenSize(std::function<bool(int&, int&)> source) { screenSize.Install(std::move(source)); }
bool TVX_CallScreenSize(int& width, int& height)
{
    // Cleared here as well as in the fallback, because an installed source replaces the fallback
    // and may return false without writing either value.
    width = height = 0;
    return screenSize(width, height);
}

void TVX_AssignFreeMemory(std::function<uint64_t()> source) { freeMemory.Install(std::move(source)); }
uint64_t TVX_CallFreeMemory() { return freeMemory(); }

void TVX_AssignInitializeEvents(std::function<void()> bind) { initializeEvents.Install(std::move(bind)); }
void TVX_CallInitializeEvents() { initializeEvents(); }

void TVX_AssignOverlayWorkhorse(std::function<void()> create, std::function<void()> cleanup)
{
    createOverlayWorkhorse.Install(std::move(create));
    cleanupOverlayWorkhorse.Install(std::move(cleanup));
}
void TVX_CallCreateOverlayWorkhorse() { createOverlayWorkhorse(); }
void TVX_CallCleanupOverlayWorkhorse() { cleanupOverlayWorkhorse(); }

void TVX_AssignInterfaceStyle(std::function<void()> choose) { interfaceStyle.Install(std::move(choose)); }
void TVX_CallInterfaceStyle() { interfaceStyle(); }

void TVX_AssignCleanMasterList(std::function<void()> clean) { cleanMasterList.Install(std::move(clean)); }
void TVX_CallCleanMasterList() { cleanMasterList(); }

void TVX_AssignCreateGui(std::function<std::unique_ptr<TVX_Gui>(TVX_Application*)> make)
{
    createGui.Install(std::move(make));
}
std::unique_ptr<TVX_Gui> TVX_CallCreateGui(TVX_Application* application) { return createGui(application); }

// Both halves are replaced together, so a getter is never left paired with another owner's setter.
void TVX_AssignIdleFunction(std::function<std::function<void()>()> get, std::function<void(std::function<void()>)> set)
{
    getIdleFunction.Install(std::move(get));
    setIdleFunction.Install(std::move(set));
}
std::function<void()> TVX_CallGetIdleFunction() { return getIdleFunction(); }
void TVX_CallSetIdleFunction(std::function<void()> function) { setIdleFunction(std::move(function)); }

void TVX_AssignShowCursor(std::function<void()> show) { showCursor.Install(std::move(show)); }
void TVX_CallShowCursor() { showCursor(); }
void TVX_AssignPostRedisplay(std::function<void()> post) { postRedisplay.Install(std::move(post)); }
void TVX_CallPostRedisplay() { postRedisplay(); }

void TVX_AssignCreateTouchupRenderer(std::function<std::unique_ptr<TVX_OffscreenRenderer>()> make)
{
    createTouchupRenderer.Install(std::move(make));
}
std::unique_ptr<TVX_OffscreenRenderer> TVX_CallCreateTouchupRenderer() { return createTouchupRenderer(); }

void TVX_AssignPaintGridClean(std::function<void()> clean) { paintGridClean.Install(std::move(clean)); }
void TVX_CallPaintGridClean() { paintGridClean(); }

void TVX_AssignToolScratchClean(std::function<void()> clean) { toolScratchClean.Install(std::move(clean)); }
void TVX_CallToolScratchClean() { toolScratchClean(); }

void TVX_AssignInitializeTools(std::function<void()> initialize) { initializeTools.Install(std::move(initialize)); }
void TVX_CallInitializeTools() { initializeTools(); }
void TVX_AssignToolDefaults(std::function<void()> defaults) { toolDefaults.Install(std::move(defaults)); }
void TVX_CallToolDefaults() { toolDefaults(); }

void TVX_AssignBeforeDeform(std::function<void(const char*, bool, bool)> prepare)
{
    beforeDeform.Install(std::move(prepare));
}
// Both flags are bool, so swapping them would still compile; keep the order the same in the hook's
// signature and here.
void TVX_CallBeforeDeform(const char* message, bool unused, bool currentMeshOnly)
{
    beforeDeform(message, unused, currentMeshOnly);
}

void TVX_AssignExpandMaterialCallback(bool (*callback)(KZMEvent*))
{
    // A null pointer must not be wrapped: the lambda would be a filled hook that returns null,
    // while nullptr installs an empty function.
    if (callback)
        expandMaterialCallback.Install([callback] { return callback; });
    else
        expandMaterialCallback.Install(nullptr);
}
// Returns the callback for the caller to run; only the small wrapper lambda runs here.
bool (*TVX_GetExpandMaterialCallback())(KZMEvent*) { return expandMaterialCallback(); }
