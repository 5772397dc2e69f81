/*
 * Sets up a widget root around one window, either adopting a window that already exists or opening
 * a centred one of the requested size. Opening a window also installs this class's own callback
 * table, whose input, paint and idle entries do nothing until a derived application installs its
 * own. The hot-key node is an off-screen node that carries a key and an event.
 */
#include "glkit/TGui_BlankApp.h"

#include <algorithm>

#include "core/TOS.h"
#include "glkit/TGui_Hooks.h"

TGui_BlankApp::TGui_BlankApp(void* window) : TGui_Master(nullptr)
{
    clickable = true;
    platformWindow = window;
    width = TGui_GetWindowWidth();
    height = TGui_GetWindowHeight();
}

TGui_BlankApp::TGui_BlankApp(const char* title, int newWidth, int newHeight, bool gameMode) : TGui_Master(nullptr)
{
    clickable = true;
    width = newWidth;
    height = newHeight;
    CreateGLUTWindow(title, gameMode);
}

void TGui_BlankApp::ExitCB() { OS.Exit(0); }

TGui_WindowCallbacks TGui_BlankApp::KitCallbacks()
{
    TGui_WindowCallbacks callbacks;
    callbacks.display = DisplayCB;
    callbacks.reshape = ReshapeCB;
    callbacks.mouse = MouseCB;
    callbacks.motion = MotionCB;
    callbacks.passive = PassiveCB;
    callbacks.idle = IdleCB;
    callbacks.keyboard = KeyboardCB;
    callbacks.special = SpecialCB;
    callbacks.exit = ExitCB;
    callbacks.maximize = MaximizeCB;
    callbacks.restore = RestoreCB;
    callbacks.drag = DragCB;
    return callbacks;
}

void TGui_BlankApp::SetMasterCallbacks() { TGui_InstallWindowCallbacks(KitCallbacks()); }

// Centres by the current width and height, so both must be set before the call: 800 wide on a 1920
// screen gives left 560, and a window wider than the screen starts at 0.
void TGui_BlankApp::CreateGLUTWindow(const char* title, bool gameMode)
{
    const int screenWidth = TGui_GetScreenWidth();
    const int screenHeight = TGui_GetScreenHeight();
    if (gameMode) {
        OS.ErrorMessage("Game mode is not supported");
        OS.Exit(0);
    }
    const int left = std::max(0, (screenWidth - width) / 2);
    const int top = std::max(0, (screenHeight - height) / 2);
    TGui_CreateWindow(title, left, top, width, height, &platformWindow);
    // Runs inside the constructor, where a subclass's SetMasterCallbacks cannot be reached yet; a
    // subclass calls it itself afterwards.
    TGui_InstallWindowCallbacks(KitCallbacks());
}

TGui_HotKeyNode::TGui_HotKeyNode(TGui_Node* parentNode, unsigned char key, int specialKey, KZMEvent* event,
                                 int modifierMask, bool ignoreShift) :
    TGui_Node(parentNode)
{
    clickEvent.reset(event);
    hotKey = key;
    specialHotKey = specialKey;
    hotKeyModifiers = modifierMask;
    hotKeyIgnoreShift = ignoreShift;
    passThrough = true;
    ignoreMouse = true;
    x = -1000;
    y = -1000;
}
