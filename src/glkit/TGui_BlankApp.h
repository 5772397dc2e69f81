#pragma once
// TGui_BlankApp: a widget root bound to one window of the window wrapper.
// Its own static callbacks do nothing; an application derives from it,
// overrides SetMasterCallbacks and forwards the window's input, paint,
// resize and idle calls to its root.
//
// TGui_HotKeyNode: an invisible node that only carries a hot key and an
// event: when its key is pressed the root clicks it and a copy of its event
// is queued.
//
// GUI thread only.

#include "glkit/TGui_Hooks.h"
#include "glkit/TGui_Master.h"

class TGui_BlankApp : public TGui_Master {
public:
    // A root for an existing wrapper window; its size is the canvas size.
    explicit TGui_BlankApp(void* window);
    // A root that opens its own centred window; game mode is refused with an
    // error box and ends the process.
    TGui_BlankApp(const char* title, int newWidth, int newHeight, bool gameMode);

    // Installs the static callbacks below in the wrapper.
    virtual void SetMasterCallbacks();
    void CreateGLUTWindow(const char* title, bool gameMode);

    static void DisplayCB() {}
    static void ReshapeCB(int, int) {}
    static void MouseCB(int, int, int, int) {}
    static void MotionCB(int, int) {}
    static void PassiveCB(int, int) {}
    static void IdleCB() {}
    static void KeyboardCB(unsigned char, int, int) {}
    static void SpecialCB(int, int, int) {}
    static void VisibilityCB(int) {}
    static void DragCB(int, int) {}
    static int MaximizeCB() { return 1; }
    static int MinimizeCB() { return 1; }
    static int RestoreCB() { return 1; }
    // Ends the process with status 0.
    [[noreturn]] static void ExitCB();

    // The table SetMasterCallbacks and CreateGLUTWindow install.
    static TGui_WindowCallbacks KitCallbacks();
};

class TGui_HotKeyNode : public TGui_Node {
public:
    // Owns `event`; key 0 for none, special key 0 for none.
    TGui_HotKeyNode(TGui_Node* parent, unsigned char key, int specialKey, KZMEvent* event, int modifierMask,
                    bool ignoreShift);
    void Draw() override {}
};
