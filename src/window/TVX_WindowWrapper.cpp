/*
 * Connects GLUT-style callbacks and window requests to one toolkit frame and its canvas. The
 * setters, or the widget kit through InstallKitCallbacks, fill one shared table, whose slots are
 * then called as toolkit events arrive. In the other direction, queries and actions go through a
 * shared main-window pointer that is checked at each call, so the hooks can be installed before a
 * frame is set. Modifier state is one mask, passed on to OS whenever it is set. The canvas pointer
 * position travels between threads in a single atomic word.
 */
#include "window/TVX_WindowWrapper.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/glcanvas.h>
#include <wx/utils.h>

#include <atomic>
#include <cstdint>

#include "core/KZMCoreHooks.h"
#include "core/TOS.h"
#include "glkit/TGui_Hooks.h"
#include "window/TVX_WX_App.h"
#include "window/TVX_WX_GL_Canvas.h"
#include "window/TVX_WX_MainWindow.h"

bool AltF4JustPressed = false;

namespace {

TVX_WindowCallbacks callbacks;
int modifiers = 0;
// The last cursor state asked for, kept so that the show, hide and wait calls post a redraw only
// when it changes.
bool cursorIsHidden = false;
// Not owned: nothing here deletes it, so null must be passed to TVX_WindowWrapper_SetMainWindow
// before the frame goes away.
TVX::GUI::MainWindow* mainWindow = nullptr;
// x in the high half, y in the low half: one atomic word, so a reader on
// another thread never sees x of one event with y of another.
std::atomic<uint64_t> canvasMousePos{0};

constexpr int kSpecialKeys[] = {312, 313, 314, 315, 316, 317, 322, 340, 341, 342, 343,
                                344, 345, 346, 347, 348, 349, 350, 351, 366, 367};
constexpr int kF4 = 343;

// Expects the wrapper's mask, not the toolkit's, where 1 means alt and 4 means shift; a raw
// toolkit mask would swap those two.
void TellOS(int mask)
{
    OS.SetCtrlHeld(mask & 2);
    OS.SetAltHeld(mask & 4);
    OS.SetShiftHeld(mask & 1);
}

// The kit's table of callbacks in the wrapper's slots (TGui_BlankApp's own
// window; the program's GL main window installs its callbacks directly).
void InstallKitCallbacks(const TGui_WindowCallbacks& kit)
{
    // Eleven slots are overwritten, and a null in the kit's table empties its slot. The other
    // seven, such as the exit query and the mouse wheel, keep what they held.
    callbacks.fOnDisplay = kit.display;
    callbacks.fOnReshape = kit.reshape;
    callbacks.fOnMouse = kit.mouse;
    callbacks.fOnMotion = kit.motion;
    callbacks.fOnPassive = kit.passive;
    callbacks.fOnIdle = kit.idle;
    callbacks.fKeyboardFunc = kit.keyboard;
    callbacks.fSpecialFunc = kit.special;
    callbacks.fOnMaximize = kit.maximize;
    callbacks.fOnRestore = kit.restore;
    callbacks.fOnDrag = kit.drag;
}

}  // namespace

TVX_WindowCallbacks& TVX_WindowWrapper_Callbacks() { return callbacks; }
void TVX_WindowWrapper_ClearCallbacks() { callbacks = TVX_WindowCallbacks{}; }

// Each setter replaces what its slot held, without chaining to the old callback; null empties the
// slot.
void TVX_WindowWrapper_ExitFunc(TVX_IntCallback f) { callbacks.fOnExitQuery = f; }
void TVX_WindowWrapper_MaximizeFunc(TVX_IntCallback f) { callbacks.fOnMaximize = f; }
void TVX_WindowWrapper_MinimizeFunc(TVX_IntCallback f) { callbacks.fOnMinimize = f; }
void TVX_WindowWrapper_RestoreFunc(TVX_IntCallback f) { callbacks.fOnRestore = f; }
void TVX_WindowWrapper_MouseWheelFunc(TVX_IntArgCallback f) { callbacks.fOnMouseWheel = f; }
void TVX_WindowWrapper_KeyboardFunc(TVX_KeyCallback f) { callbacks.fKeyboardFunc = f; }
void TVX_WindowWrapper_KeyboardUpFunc(TVX_KeyCallback f) { callbacks.fKeyboardUpFunc = f; }
void TVX_WindowWrapper_SpecialFunc(TVX_SpecialCallback f) { callbacks.fSpecialFunc = f; }
void TVX_WindowWrapper_DragFunc(TVX_PointCallback f) { callbacks.fOnDrag = f; }
void TVX_WindowWrapper_DisplayFunc(TVX_VoidCallback f) { callbacks.fOnDisplay = f; }
void TVX_WindowWrapper_ReshapeFunc(TVX_SizeCallback f) { callbacks.fOnReshape = f; }
void TVX_WindowWrapper_MouseFunc(TVX_MouseCallback f) { callbacks.fOnMouse = f; }
void TVX_WindowWrapper_MotionFunc(TVX_PointCallback f) { callbacks.fOnMotion = f; }
void TVX_WindowWrapper_PassiveFunc(TVX_PointCallback f) { callbacks.fOnPassive = f; }
void TVX_WindowWrapper_IdleFunc(TVX_VoidCallback f) { callbacks.fOnIdle = f; }
TVX_VoidCallback TVX_WindowWrapper_GetIdleFunc() { return callbacks.fOnIdle; }
void TVX_WindowWrapper_DragDropFunc(TVX_DropCallback f) { callbacks.fOnDragDrop = f; }
void TVX_WindowWrapper_DoubleClickFunc(TVX_PointCallback f) { callbacks.fOnDoubleClick = f; }
void TVX_WindowWrapper_VisibilityFunc(TVX_IntArgCallback f) { callbacks.fOnVisibility = f; }

int TVX_ModifiersFromToolkitMask(int toolkitMask)
{
    int mask = 0;
    // Example: control with alt arrives as 2 + 1 = 3 and leaves as 2 + 4 = 6; shift alone arrives
    // as 4 and leaves as 1.
    if (toolkitMask & TVX_ToolkitMod_Control) mask |= 2;
    if (toolkitMask & TVX_ToolkitMod_Alt) mask |= 4;
    if (toolkitMask & TVX_ToolkitMod_Shift) mask |= 1;
    return mask;
}

int TVX_GetKeyModifiers() { return modifiers; }

void TVX_WindowWrapper_SetModifiersDirectlyFromEvent(int toolkitMask)
{
    modifiers = TVX_ModifiersFromToolkitMask(toolkitMask);
    TellOS(modifiers);
}

void TVX_WindowWrapper_SetModifiersFromKeys(bool shift, bool alt, bool control)
{
    modifiers = (control ? 2 : 0) | (alt ? 4 : 0) | (shift ? 1 : 0);
    TellOS(modifiers);
}

void TVX_WindowWrapper_SetModifiersFromGetKeys()
{
    // Without an application or off the GUI thread the keyboard is not asked, and the last mask
    // stays in force instead of dropping to 0.
    if (!wxTheApp || !wxIsMainThread()) return;
    TVX_WindowWrapper_SetModifiersFromKeys(wxGetKeyState(WXK_SHIFT), wxGetKeyState(WXK_ALT),
                                          wxGetKeyState(WXK_CONTROL));
}

bool TVX_WindowWrapper_IsSpecialKey(int key)
{
    for (int special : kSpecialKeys)
        if (special == key) return true;
    return false;
}

bool TVX_WindowWrapper_HandleSpecialKeys(int key, int toolkitMask)
{
    // Tested before the key itself: with no special callback even a letter counts as handled,
    // while with one installed the same letter gives false.
    if (!callbacks.fSpecialFunc) return true;
    if (!TVX_WindowWrapper_IsSpecialKey(key)) return false;
    // Raised before the callback runs, so the callback can already read it. Key 343 with toolkit
    // mask 1 sets it; mask 3, which adds control, does not.
    if (key == kF4 && (toolkitMask & TVX_ToolkitMod_Alt) && !(toolkitMask & TVX_ToolkitMod_Control))
        AltF4JustPressed = true;
    callbacks.fSpecialFunc(key, 0, 0);
    return true;
}

void TVX_WindowWrapper_SetMainWindow(TVX::GUI::MainWindow* window)
{
    mainWindow = window;
    // The next frame then starts from the visible state, so its first hide request posts a redraw.
    if (!window) cursorIsHidden = false;
}

TVX::GUI::MainWindow* TVX_WindowWrapper_GetMainWindow() { return mainWindow; }

int TVX_WindowWrapper_GetWindowWidth()
{
    // Measures the canvas, not the frame around it, and gives 0 while the frame has no canvas yet.
    return mainWindow && mainWindow->GetGLCanvas() ? mainWindow->GetGLCanvas()->GetClientSize().GetWidth() : 0;
}

int TVX_WindowWrapper_GetWindowHeight()
{
    return mainWindow && mainWindow->GetGLCanvas() ? mainWindow->GetGLCanvas()->GetClientSize().GetHeight() : 0;
}

int TVX_WindowWrapper_GetScreenWidth()
{
    if (!wxTheApp || !wxIsMainThread()) return 0;
    // Index 0 is a fixed choice: the answer does not follow the frame to another display.
    return wxDisplay(0u).GetGeometry().GetWidth();
}

int TVX_WindowWrapper_GetScreenHeight()
{
    if (!wxTheApp || !wxIsMainThread()) return 0;
    return wxDisplay(0u).GetGeometry().GetHeight();
}

void TVX_WindowWrapper_GetMousePos(int& x, int& y)
{
    x = y = 0;
    if (!mainWindow || !wxIsMainThread()) return;
    // These are screen coordinates, unlike the canvas pixels of
    // TVX_WindowWrapper_GetMousePos_WindowCoords.
    wxPoint point = wxGetMousePosition();
    x = point.x;
    y = point.y;
}

void TVX_WindowWrapper_PublishCanvasMousePos(int x, int y)
{
    // The casts through uint32_t stop a negative y from spreading its sign bits over x. Example: x
    // = 10, y = -1 packs as 0x0000000AFFFFFFFF, and the reader gets 10 and -1 back.
    canvasMousePos.store((static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y),
                         std::memory_order_release);
}

void TVX_WindowWrapper_GetMousePos_WindowCoords(int& x, int& y)
{
    uint64_t packed = canvasMousePos.load(std::memory_order_acquire);
    x = static_cast<int32_t>(static_cast<uint32_t>(packed >> 32));
    y = static_cast<int32_t>(static_cast<uint32_t>(packed));
}

int TVX_WindowWrapper_GetWindowX()
{
    return mainWindow ? mainWindow->GetPosition().x + mainWindow->GetClientRect().x : 0;
}

int TVX_WindowWrapper_GetWindowY()
{
    return mainWindow ? mainWindow->GetPosition().y + mainWindow->GetClientRect().y : 0;
}

int TVX_WindowWrapper_CreateWindow(const char*, int x, int y, int width, int height, void** handle)
{
    // No window is made here: an existing frame is resized and moved. The result is 0 with or
    // without a frame, so it tells the caller nothing.
    if (!mainWindow) return 0;
    // SetSize counts the whole frame with its borders, whereas TVX_WindowWrapper_ReshapeWindow
    // sets the client area.
    mainWindow->SetSize(width, height);
    mainWindow->Move(x, y);
    if (handle) *handle = mainWindow->GetHandle();
    TVX_OnInterfaceChanged();
    return 0;
}

void TVX_WindowWrapper_ShowWindow()
{
    if (mainWindow) mainWindow->Show(true);
}

void TVX_WindowWrapper_HideWindow()
{
    if (mainWindow) mainWindow->Show(false);
}

void TVX_WindowWrapper_ReshapeWindow(int width, int height)
{
    if (mainWindow) mainWindow->SetClientSize(width, height);
    TVX_OnInterfaceChanged();
}

void TVX_WindowWrapper_SwapBuffers()
{
    if (mainWindow && mainWindow->GetGLCanvas()) mainWindow->GetGLCanvas()->SwapBuffers();
}

void TVX_WindowWrapper_SetWindowTitle(const char* text)
{
    if (mainWindow) mainWindow->SetTitle(wxString::FromAscii(text ? text : ""));
}

// The text travels as an argument of "%s", so a percent sign in it is not read as a format.
void TVX_WindowWrapper_MessageBox(const char* text) { OS.Message("%s", text ? text : ""); }

void TVX_WindowWrapper_PostRedisplay_Internal()
{
    if (mainWindow) mainWindow->PostRedisplay();
}

void TVX_WindowWrapper_ShowCursor()
{
    if (!mainWindow) return;
    mainWindow->ShowViewportCursor();
    // The old state must be tested before the next line overwrites it; a repeated show request
    // then posts no redraw.
    if (cursorIsHidden) TVX_WindowWrapper_PostRedisplay_Internal();
    cursorIsHidden = false;
}

void TVX_WindowWrapper_HideCursor()
{
    if (!mainWindow) return;
    mainWindow->HideViewportCursor();
    if (!cursorIsHidden) TVX_WindowWrapper_PostRedisplay_Internal();
    cursorIsHidden = true;
}

void TVX_WindowWrapper_WaitCursor()
{
    // Touches no toolkit cursor: it only ends the hidden state. It needs no frame check because
    // the redraw request makes its own.
    if (cursorIsHidden) TVX_WindowWrapper_PostRedisplay_Internal();
    cursorIsHidden = false;
}

bool TVX_WindowWrapper_IsCursorHidden() { return cursorIsHidden; }

void TVX_WindowWrapper_InstallHooks()
{
    TGui_AssignPostRedisplay(TVX_WindowWrapper_PostRedisplay_Internal);
    TGui_AssignWindowSize(TVX_WindowWrapper_GetWindowWidth, TVX_WindowWrapper_GetWindowHeight);
    TGui_AssignScreenSize(TVX_WindowWrapper_GetScreenWidth, TVX_WindowWrapper_GetScreenHeight);
    TGui_AssignSwapBuffers(TVX_WindowWrapper_SwapBuffers);
    TGui_AssignCreateWindow([](const char* title, int x, int y, int width, int height, void** handle) {
        // Success is answered from the frame pointer, because TVX_WindowWrapper_CreateWindow
        // returns 0 in both cases.
        if (!mainWindow) return false;
        TVX_WindowWrapper_CreateWindow(title, x, y, width, height, handle);
        return true;
    });
    TGui_AssignInstallWindowCallbacks(InstallKitCallbacks);
    // Full-window mode: the viewport panels cover the canvas, so OpenGL
    // dialogs are never shown modally.
    TGui_AssignFullWindowMode([] { return true; });
    // The same function serves as the kit's window height above, so both sides work from one
    // canvas height.
    KZMgl_AssignWindowHeightSource(TVX_WindowWrapper_GetWindowHeight);
}
