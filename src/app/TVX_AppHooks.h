#pragma once
// The services the application core calls but the floors above it provide:
// the front end (screen, window, GUI object, idle function, cursor), the
// command handlers, the paint engine's stroke stamping worker, the renderer
// of the touch-up brushes and the start-up self-tests. The composition root
// installs them all at start-up; tests install doubles, and
// KZMHookBase::ResetAll returns every hook to its fallback between tests.
//
// Each Assign... installs a function (an empty one restores the fallback);
// each TVX_Call... runs what is installed. The fallbacks are what a run
// without that floor does: no self-test fails, no screen is known (0 x 0),
// no GUI object exists, nothing else happens.
//
// Threads: install and call on the GUI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class KZMEvent;
class TVX_Application;

// The GUI object of the front end (returned by TVX_Application::Gui()).
class TVX_Gui {
public:
    virtual ~TVX_Gui() = default;
    // Creates the rendering window of TVX_MainWindow_DefaultWidth x
    // TVX_MainWindow_DefaultHeight, centred, titled `title`.
    virtual void InitializeRenderingWindow(const char* title) = 0;
    // The interface graphics were loaded at start-up: nothing to do.
    virtual void LoadInterfaceGraphics() {}
    // The OpenGL main window with its viewport panels, and the message and
    // progress hooks of OS.
    virtual void CreateGuiWindows() = 0;
    // Window callbacks, a redraw request, the start command 1011 queued and
    // the queue drained.
    virtual void Launch() = 0;
};

// A renderer that draws off screen on its own threads (the touch-up brushes'
// renderer): all the core needs of it is that its work can be stopped.
class TVX_OffscreenRenderer {
public:
    virtual ~TVX_OffscreenRenderer() = default;
    // Stops the current render and waits for its threads.
    virtual void CancelRender() = 0;
};

// --- Start-up ---

// The start-up self-tests: false, with the failed test's message, when one fails.
void TVX_AssignTechnicalTests(std::function<bool(std::string& message)> tests);
bool TVX_CallTechnicalTests(std::string& message);
// The screen's size in pixels; false (0 x 0) when it is not known.
void TVX_AssignScreenSize(std::function<bool(int& width, int& height)> source);
bool TVX_CallScreenSize(int& width, int& height);
// Binds the command-id ranges to their handlers.
void TVX_AssignInitializeEvents(std::function<void()> bind);
void TVX_CallInitializeEvents();
// The stroke stamping worker: made at start-up, stopped on the way out.
void TVX_AssignOverlayWorkhorse(std::function<void()> create, std::function<void()> cleanup);
void TVX_CallCreateOverlayWorkhorse();
void TVX_CallCleanupOverlayWorkhorse();
// The widget kit's blue theme and Arial font, chosen by the application object.
void TVX_AssignInterfaceStyle(std::function<void()> choose);
void TVX_CallInterfaceStyle();
// Empties the widget kit's master list (exit).
void TVX_AssignCleanMasterList(std::function<void()> clean);
void TVX_CallCleanMasterList();

// --- The machine ---

// Free physical memory in bytes (the idle housekeeping flushes the pager
// below 1 GiB). The fallback reads the operating system's statistics and
// answers 0 when they cannot be read.
void TVX_AssignFreeMemory(std::function<uint64_t()> source);
uint64_t TVX_CallFreeMemory();

// --- The front end ---

// Makes the GUI object for the application; null when there is no front end.
void TVX_AssignCreateGui(std::function<std::unique_ptr<TVX_Gui>(TVX_Application*)> make);
std::unique_ptr<TVX_Gui> TVX_CallCreateGui(TVX_Application* application);
// The window wrapper's idle function (empty for none), read and replaced
// around every modal dialog.
void TVX_AssignIdleFunction(std::function<std::function<void()>()> get, std::function<void(std::function<void()>)> set);
std::function<void()> TVX_CallGetIdleFunction();
void TVX_CallSetIdleFunction(std::function<void()> function);
// Shows the normal mouse cursor; requests a redraw of the canvas.
void TVX_AssignShowCursor(std::function<void()> show);
void TVX_CallShowCursor();
void TVX_AssignPostRedisplay(std::function<void()> post);
void TVX_CallPostRedisplay();

// --- Tools ---

// The shared brush values back to their start (selection brush size 0.1,
// aspect 1, strength 1, hardness 0.1; paint brush size 0.1, aspect 1,
// strength 1, hardness 0) and the brush image and shape libraries reloaded
// from disc (InitializeTools).
void TVX_AssignInitializeTools(std::function<void()> initialize);
void TVX_CallInitializeTools();
// The tool floor's process-wide defaults of a new project (NavShowOrigin off).
void TVX_AssignToolDefaults(std::function<void()> defaults);
void TVX_CallToolDefaults();
// The tool manager's BeforeDeform(message, unused, currentMeshOnly): symmetry
// maps and current morphs made ready and a morph undo record (1002) for every
// object with a selection. Without the tool floor: nothing.
void TVX_AssignBeforeDeform(std::function<void(const char* message, bool unused, bool currentMeshOnly)> prepare);
void TVX_CallBeforeDeform(const char* message, bool unused, bool currentMeshOnly);

// The legacy front end's material editor: the callback of the event that a
// new material posts (object id and material id in idParams 0 and 1).
void TVX_AssignExpandMaterialCallback(bool (*callback)(KZMEvent* event));
bool (*TVX_GetExpandMaterialCallback())(KZMEvent*);

// --- Renderers and paint scratch ---

// A new renderer for the touch-up render manager; null without one.
void TVX_AssignCreateTouchupRenderer(std::function<std::unique_ptr<TVX_OffscreenRenderer>()> make);
std::unique_ptr<TVX_OffscreenRenderer> TVX_CallCreateTouchupRenderer();
// Releases the paint hit grid (CleanTemporaryMemory).
void TVX_AssignPaintGridClean(std::function<void()> clean);
void TVX_CallPaintGridClean();
// Releases the tools' scratch tables (CleanTemporaryMemory).
void TVX_AssignToolScratchClean(std::function<void()> clean);
void TVX_CallToolScratchClean();
