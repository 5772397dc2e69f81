#pragma once
// TVX_WindowWrapper: the window system the OpenGL side expects, in the style
// of GLUT, on top of the window toolkit: a table of 18 callback slots that
// the GL main window fills and the canvas and frame call, the modifier mask
// (1 shift, 2 control, 4 alt), the special-key translation, and the size,
// pointer, cursor and title requests of the rest of the program. The widget
// kit's window hooks (glkit/TGui_Hooks.h) and the canvas height of the GL
// utilities are installed from here (TVX_WindowWrapper_InstallHooks).
//
// Queries answer 0 and actions do nothing while no main window exists,
// except where stated.
//
// Threads: the GUI thread, except TVX_WindowWrapper_GetMousePos_WindowCoords,
// which the stroke sampler calls from its own thread: it reads the last
// canvas position the GUI thread published and never calls the toolkit.

namespace TVX::GUI {
class MainWindow;
}

using TVX_IntCallback = int (*)();
using TVX_VoidCallback = void (*)();
using TVX_IntArgCallback = void (*)(int);
using TVX_KeyCallback = void (*)(unsigned char key, int x, int y);
using TVX_SpecialCallback = void (*)(int key, int x, int y);
using TVX_PointCallback = void (*)(int x, int y);
using TVX_SizeCallback = void (*)(int width, int height);
using TVX_MouseCallback = void (*)(int button, int state, int x, int y);
using TVX_DropCallback = void (*)(const char* path, int x, int y);

// The 18 slots, in storage order; all null at start.
struct TVX_WindowCallbacks {
    TVX_IntCallback fOnExitQuery = nullptr;    // non-zero lets the main window close
    TVX_IntCallback fOnMaximize = nullptr;
    TVX_IntCallback fOnMinimize = nullptr;
    TVX_IntCallback fOnRestore = nullptr;
    TVX_IntArgCallback fOnMouseWheel = nullptr;  // -1, 0 or +1
    TVX_KeyCallback fKeyboardFunc = nullptr;
    TVX_KeyCallback fKeyboardUpFunc = nullptr;
    TVX_SpecialCallback fSpecialFunc = nullptr;
    TVX_PointCallback fOnDrag = nullptr;
    TVX_VoidCallback fOnDisplay = nullptr;       // with the OpenGL context current
    TVX_SizeCallback fOnReshape = nullptr;
    TVX_MouseCallback fOnMouse = nullptr;        // button 0 left, 2 right; state 0 down, 1 up
    TVX_PointCallback fOnMotion = nullptr;       // a button held
    TVX_PointCallback fOnPassive = nullptr;      // no button held
    TVX_VoidCallback fOnIdle = nullptr;          // the 200 ms idle timer
    TVX_DropCallback fOnDragDrop = nullptr;      // the first dropped file, canvas pixels
    TVX_PointCallback fOnDoubleClick = nullptr;
    TVX_IntArgCallback fOnVisibility = nullptr;
};
// The table (read by the canvas and the frame).
TVX_WindowCallbacks& TVX_WindowWrapper_Callbacks();
// Empties every slot (the end of a test; a confirmed exit never returns).
void TVX_WindowWrapper_ClearCallbacks();

void TVX_WindowWrapper_ExitFunc(TVX_IntCallback f);
void TVX_WindowWrapper_MaximizeFunc(TVX_IntCallback f);
void TVX_WindowWrapper_MinimizeFunc(TVX_IntCallback f);
void TVX_WindowWrapper_RestoreFunc(TVX_IntCallback f);
void TVX_WindowWrapper_MouseWheelFunc(TVX_IntArgCallback f);
void TVX_WindowWrapper_KeyboardFunc(TVX_KeyCallback f);
void TVX_WindowWrapper_KeyboardUpFunc(TVX_KeyCallback f);
void TVX_WindowWrapper_SpecialFunc(TVX_SpecialCallback f);
void TVX_WindowWrapper_DragFunc(TVX_PointCallback f);
void TVX_WindowWrapper_DisplayFunc(TVX_VoidCallback f);
void TVX_WindowWrapper_ReshapeFunc(TVX_SizeCallback f);
void TVX_WindowWrapper_MouseFunc(TVX_MouseCallback f);
void TVX_WindowWrapper_MotionFunc(TVX_PointCallback f);
void TVX_WindowWrapper_PassiveFunc(TVX_PointCallback f);
void TVX_WindowWrapper_IdleFunc(TVX_VoidCallback f);
TVX_VoidCallback TVX_WindowWrapper_GetIdleFunc();
void TVX_WindowWrapper_DragDropFunc(TVX_DropCallback f);
void TVX_WindowWrapper_DoubleClickFunc(TVX_PointCallback f);
void TVX_WindowWrapper_VisibilityFunc(TVX_IntArgCallback f);

// --- Modifiers ---
// The toolkit's modifier bits of an event.
inline constexpr int TVX_ToolkitMod_Alt = 1;
inline constexpr int TVX_ToolkitMod_Control = 2;
inline constexpr int TVX_ToolkitMod_Shift = 4;
inline constexpr int TVX_ToolkitMod_Meta = 8;
inline constexpr int TVX_ToolkitMod_RawControl = 16;
// The wrapper's mask from an event's toolkit mask: control only from the
// control bit (never meta nor raw control), alt and shift from theirs.
int TVX_ModifiersFromToolkitMask(int toolkitMask);
int TVX_GetKeyModifiers();
// Sets the mask from an event and tells OS (control, alt, shift).
void TVX_WindowWrapper_SetModifiersDirectlyFromEvent(int toolkitMask);
// Sets the mask from keys held now (shift, alt, control) and tells OS.
void TVX_WindowWrapper_SetModifiersFromKeys(bool shift, bool alt, bool control);
// The same from the keyboard's current state (GUI thread).
void TVX_WindowWrapper_SetModifiersFromGetKeys();

// --- Special keys: End 312 .. Down 317, Insert 322, F1 340 .. F12 351,
// Page Up 366, Page Down 367 (the toolkit's own codes, passed on unchanged) ---
bool TVX_WindowWrapper_IsSpecialKey(int key);
// True when handled: every key while no special callback is installed; a
// special key goes to the callback as (key, 0, 0); any other key is false.
bool TVX_WindowWrapper_HandleSpecialKeys(int key, int toolkitMask);
// Set by Alt+F4 (without control) passing as a special key.
extern bool AltF4JustPressed;

// --- The main window (the toolkit frame that holds the canvas) ---
void TVX_WindowWrapper_SetMainWindow(TVX::GUI::MainWindow* window);
TVX::GUI::MainWindow* TVX_WindowWrapper_GetMainWindow();

// --- Queries ---
int TVX_WindowWrapper_GetWindowWidth();
int TVX_WindowWrapper_GetWindowHeight();
int TVX_WindowWrapper_GetScreenWidth();
int TVX_WindowWrapper_GetScreenHeight();
void TVX_WindowWrapper_GetMousePos(int& x, int& y);
// Any thread: the last pointer position over the canvas (canvas pixels) that
// the GUI thread published.
void TVX_WindowWrapper_GetMousePos_WindowCoords(int& x, int& y);
// Published by the canvas on every mouse event (GUI thread).
void TVX_WindowWrapper_PublishCanvasMousePos(int x, int y);
int TVX_WindowWrapper_GetWindowX();
int TVX_WindowWrapper_GetWindowY();
inline int TVX_WindowWrapper_Get(int) { return 0; }

// --- Actions ---
// Sizes then moves the main window, stores its native handle and lays the
// interface out. Without a main window `handle` is untouched.
int TVX_WindowWrapper_CreateWindow(const char* title, int x, int y, int width, int height, void** handle);
void TVX_WindowWrapper_ShowWindow();
void TVX_WindowWrapper_HideWindow();
void TVX_WindowWrapper_ReshapeWindow(int width, int height);
inline void TVX_WindowWrapper_DestroyWindow() {}
void TVX_WindowWrapper_SwapBuffers();
void TVX_WindowWrapper_SetWindowTitle(const char* text);
void TVX_WindowWrapper_MessageBox(const char* text);
// The main window's redraw request; the 16 ms timer serves it.
void TVX_WindowWrapper_PostRedisplay_Internal();
void TVX_WindowWrapper_ShowCursor();
void TVX_WindowWrapper_HideCursor();
void TVX_WindowWrapper_WaitCursor();
inline void TVX_WindowWrapper_IgnoreKeyRepeat(int) {}
// Whether the viewport cursor is hidden now.
bool TVX_WindowWrapper_IsCursorHidden();

// Installs the widget kit's window hooks and the GL utilities' canvas height.
void TVX_WindowWrapper_InstallHooks();
