#pragma once
// What the widget kit needs of the window that shows it. The window wrapper
// of the main window (a higher floor) installs these at start-up; tests
// install doubles, and KZMHookBase::ResetAll returns them to their fallbacks.
//
// Threads: GUI thread only, like the whole kit.

#include <functional>

// Asks for one more frame. Fallback: nothing.
void TGui_PostRedisplay();
void TGui_AssignPostRedisplay(std::function<void()> hook);

// The canvas size in pixels. Fallback: 0 (unknown).
int TGui_GetWindowWidth();
int TGui_GetWindowHeight();
void TGui_AssignWindowSize(std::function<int()> width, std::function<int()> height);

// The screen size in pixels. Fallback: 0.
int TGui_GetScreenWidth();
int TGui_GetScreenHeight();
void TGui_AssignScreenSize(std::function<int()> width, std::function<int()> height);

// Shows the frame just drawn. Fallback: nothing (the kit then flushes).
void TGui_SwapBuffers();
bool TGui_CanSwapBuffers();
void TGui_AssignSwapBuffers(std::function<void()> hook);

// Creates a window of the wrapper and stores its handle. Fallback: false,
// no window.
bool TGui_CreateWindow(const char* title, int x, int y, int width, int height, void** handle);
void TGui_AssignCreateWindow(std::function<bool(const char*, int, int, int, int, void**)> hook);

// The callback table of the wrapper, in the order the kit installs them.
struct TGui_WindowCallbacks {
    void (*display)() = nullptr;
    void (*reshape)(int width, int height) = nullptr;
    void (*mouse)(int button, int state, int x, int y) = nullptr;
    void (*motion)(int x, int y) = nullptr;
    void (*passive)(int x, int y) = nullptr;
    void (*idle)() = nullptr;
    void (*keyboard)(unsigned char key, int x, int y) = nullptr;
    void (*special)(int key, int x, int y) = nullptr;
    void (*exit)() = nullptr;
    int (*maximize)() = nullptr;
    int (*restore)() = nullptr;
    void (*drag)(int x, int y) = nullptr;
};
// Installs the table in the wrapper. Fallback: nothing.
void TGui_InstallWindowCallbacks(const TGui_WindowCallbacks& callbacks);
void TGui_AssignInstallWindowCallbacks(std::function<void(const TGui_WindowCallbacks&)> hook);

// The host's full-window mode, in which OpenGL dialogs are never shown
// modally. Fallback: false.
bool TGui_IsFullWindowMode();
void TGui_AssignFullWindowMode(std::function<bool()> hook);
