#pragma once
// The services the module library calls but the floors above it provide.
// The composition root installs them all at start-up; tests install doubles
// and return every hook to its fallback between cases (KZMHookBase::ResetAll).
//
// Threads: install on the GUI thread before any worker may call the hook.

#include <functional>
#include <vector>

class KZMEvent;
class TOSBackend;

// The application's page-out of unused image maps, called before every retry
// of a failed allocation and once more when KZMalloc gives up. Fallback: none.
void KZMAssignOnMemoryShortage(std::function<void()> hook);

// Asked after KZMThrowException has shown its box on the main thread (the
// application offers to end the program there). Fallback: none.
void AssignOnThrowException(std::function<void(const char* text)> hook);
// Told of every exception ProcessException reports and of fatal errors
// (where = "FATAL"). Fallback: nothing (the program installs none; tests may).
void AssignOnException(std::function<void(const char* what, const char* where)> hook);

// Height in pixels of the canvas that holds the OpenGL context; window rows
// counted from the top become OpenGL rows with it. The window layer installs
// it; without one (or while it answers 0 or less) the height is unknown.
void KZMgl_AssignWindowHeightSource(std::function<int()> source);

// The front end's push hook, called with every event KZMEvents_PushEvent
// takes; its answer is ignored. GUI thread only. Fallback: none.
void KZMEvents_AssignOnPushEvent(std::function<bool(KZMEvent*)> hook);

// The window toolkit's back end of TOS (not owned): boxes, dialogs, the
// clipboard, keys, launches and the user's folders. Null restores the plain
// back end, which answers every box with its default button.
void TOS_SetBackend(TOSBackend* backend);

// A picture on its way to or from the system clipboard, rows from the top.
struct TOSClipboardPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;    // width x height red, green, blue triples
    std::vector<unsigned char> alpha;  // width x height bytes, or empty for none
};
// The window toolkit's clipboard for pictures, installed by the window layer
// with the rest of the toolkit's services. GUI thread only. Fallback: every
// call fails (false).
// - put: places the picture on the clipboard (its colours as a bitmap every
//   program can paste, its alpha in the program's own mask format).
// - take: true when the clipboard holds the program's own picture; fills the
//   alpha (empty when the picture had none) and the colours of the bitmap
//   that came with it (empty when there is none).
// - writeToFile: saves the clipboard's bitmap, whoever put it there, to an
//   image file whose extension picks the format.
void TOS_AssignClipboardPicture(std::function<bool(const TOSClipboardPicture&)> put,
                                std::function<bool(TOSClipboardPicture&)> take,
                                std::function<bool(const char* path)> writeToFile);
