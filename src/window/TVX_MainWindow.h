#pragma once
// TVX_MainWindow: the OpenGL main window, the root of the widget tree drawn on
// the main window's canvas. It hosts the four viewport panels, lays them out
// over the whole canvas by the viewport manager's configuration (full-window
// mode: the panels cover everything but a strip narrower than 16 pixels at
// the right), raises them above its other children before every frame, paces
// and draws frames, runs idle work and routes presses through the widget root
// to the panel under the pointer. It also owns the OpenGL message window with
// its message list and hint area, the messages that arrive while a frame is
// drawn, the splash window and the lock icon (the hover marker).
//
// Its static window callbacks (TVX_MainWindowCallbacks.cpp) are what the
// window wrapper calls; each runs one at a time under an exception guard and
// ends by draining the command queue. The messages, hints and splash are in
// TVX_MainWindowMessages.cpp.
//
// Threads: the GUI thread. The message hooks may be called on any thread;
// they take MessageMutex.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "glkit/TGui_BlankApp.h"
#include "glkit/TGui_Window.h"

class TVX_ViewportPanel;
class TVX_Viewport;
class TVX_GL_Texture;

// --- Viewport layout (full-window mode) ---
struct TVX_PanelPlacement {
    bool shown = false;
    int x = 0, y = 0, width = 0, height = 0;
};
struct TVX_ViewportLayout {
    bool placed = false;        // false: a configuration outside 0..5 and no maximised panel
    TVX_PanelPlacement panels[4];
    int strip = 0;              // LeftOverRightSpace: the padding strip's width
};
// The panels of a W x H window in configuration 0..5, or the maximised panel
// (0..3, -1 for none) alone. Widths are multiples of 8 pixels.
TVX_ViewportLayout TVX_LayoutViewports(int width, int height, int configuration, int maximisedPanel);

// A message that arrived while a frame was drawn.
struct TVX_PendingMessage {
    std::string text;
    int eventID = 0;
    int kind = 0;  // 0 message, 1 warning, 2 message with a command, 3 hint
};

// The splash window: a window that stays inside its parent and frees its
// picture's texture object when hidden.
class TVX_SplashScreenWindow : public TGui_Window {
public:
    explicit TVX_SplashScreenWindow(TGui_Node* parent);
    void UpdateSize() override;
    void Hide() override;
};

class TVX_MainWindow : public TGui_BlankApp {
public:
    // Builds the root for the wrapper's window (its size is the canvas size)
    // and all its children (Init).
    explicit TVX_MainWindow(void* platformWindowHandle);
    ~TVX_MainWindow() override;

    void Init();
    void SetMasterCallbacks() override;
    void UpdateSize() override;
    // Lays out the four panels and the padding node.
    void UpdateViewports();
    // Places one panel (truncated to integers) and resizes its viewport's camera.
    void SetViewportSize_ConsiderAspect(TVX_ViewportPanel* panel, float x, float y, float width, float height);
    // Raises the panels (3, 2, 1, 0) and the lock icon, sends the padding back.
    void UpdateViewportZOrder();
    // Draws one frame when the frame regulator allows it.
    void Display();
    // True when a frame may be drawn now: at least 0.016665 s since the last
    // one while a widget holds the mouse, 0.06666 s otherwise. An early
    // request is posted again and waits for the next redraw tick; nothing
    // sleeps.
    bool PassFramerateRegulatorTest();
    void Draw() override;
    void ProcessIdle() override;
    // A press or release in window coordinates.
    void OnMouse(int button, int state, int x, int y) override;
    void OnDoubleClick2(int x, int y);
    // A drag motion (TVX_MainWindowCallbacks.cpp).
    void OnMotion(int x, int y) override;
    TVX_ViewportPanel* GetCurrentViewportPanel();
    TVX_ViewportPanel* GetViewportPanelFromViewport(TVX_Viewport* viewport);
    TVX_ViewportPanel* GetPanel(int index) const { return panels[index]; }
    // Publishes the viewports under the mouse and holding it.
    void ProcessMouseOverMouseDownViewports();
    // Eight developer hot keys, all Shift+Ctrl+Alt: n normalises the objects
    // (command 9), p and r (11, 12) do nothing, l runs the ambient-light pass
    // (10), b the relief filter (5), d nothing (6), through
    // Tarvix_OrvosSpecialHotkeys; s and a export and import the sculpt maps
    // (TVX_SecondLifeEvents 0 and 1). Nothing calls it.
    void CreateOrvoHotKeys();
    // Every panel asks for a new render of its viewport. Nothing calls it.
    void InvalidateAllViewports();
    // The viewport manager rebuilds the current viewport, and no window of
    // the widget root stays active. Nothing calls it.
    void OnCurrentViewportChanged();
    // The import/export manager's AfterLoadOrNewProject (the scene's tidy-up
    // after a project was opened or made); nothing without that manager.
    // Nothing calls it.
    void AfterLoadOrNewProject();

    // --- Messages, hints and splash (TVX_MainWindowMessages.cpp) ---
    // Prints `text` into `target` as word-wrapped TGui_Text lines (see .cpp).
    void DoPrintMessage(TGui_Node* target, const char* text, bool prepend, bool clearFirst, bool warning,
                        int eventID);
    void PrintHint(TGui_Node* node, const char* text) override;
    void PrintPendingMessagesAfterDraw();
    // Keeps the 40 newest lines of the message list.
    void CleanupMessageWindow();
    void SetupSplashScreen();
    void SetupMessageWindow();
    void LayoutMessageWindow();
    // Adds a message that arrived while drawing (caller holds MessageMutex).
    void AddPendingMessage(const char* text, int eventID, int kind);
    size_t PendingMessageCount() const { return pendingMessages.size(); }

    // --- Window callbacks (TVX_MainWindowCallbacks.cpp) ---
    static void DisplayCB();
    static void ReshapeCB(int width, int height);
    static void MouseCB(int button, int state, int x, int y);
    static void DoubleClickCB(int x, int y);
    static void MotionCB(int x, int y);
    static void PassiveCB(int x, int y);
    static void MouseWheelCB(int direction);
    static void KeyboardCB(unsigned char key, int x, int y);
    static void SpecialCB(int key, int x, int y);
    static void IdleCB();
    static void VisibilityCB(int visible);
    static int ExitCB();
    static void DragCB(int x, int y);
    static void DragDropCB(const char* path, int x, int y);
    // The widget a drop at canvas pixel (x, y), counted from the top left, lands on.
    TGui_Node* NodeForDrop(int x, int y);
    static int MinimizeCB() { return 1; }
    static int MaximizeCB() { return 1; }
    // The progress hook of OS: dots in the window title.
    static void DoProgress();
    static void DrawProgressCB();

    // --- Children (owned by the tree) ---
    TVX_ViewportPanel* panels[4] = {};
    TVX_ViewportPanel* maximisedPanel = nullptr;
    TGui_Node* lockIconNode = nullptr;
    TGui_Node* paddingNode = nullptr;
    TGui_Window* messageWindow = nullptr;
    TGui_Node* messageListNode = nullptr;
    TGui_Node* hintAreaNode = nullptr;
    TVX_SplashScreenWindow* splashWindow = nullptr;
    TVX_GL_Texture* splashTexture = nullptr;  // not owned (the interface graphics)
    int progressCounter = 0;                  // dots in the title, 0..5
    int leftOverRightSpace = 0;               // the padding strip's width
    int lastMessageWindowY = -1;

private:
    std::vector<TVX_PendingMessage> pendingMessages;
    TKZMTimer fpsRegulator;
};

// The OpenGL main window of the running program (null before it exists).
TVX_MainWindow* TVX_GetMainWindow();
void TVX_SetMainWindow(TVX_MainWindow* window);

// True while any widget of the main window holds the mouse.
bool IsMouseDownInViewport();
// The wheel is locked while a stroke must not be disturbed.
void LockMouseWheel();
void UnlockMouseWheel();
bool IsMouseWheelLocked();
// The exit question (text 186) with Yes and No: true for Yes. Nothing calls
// it: closing goes through the exit callback.
bool CanCloseWindow();
// The window title becomes the application's title. Nothing calls it.
void SetApplicationTitleToDefault();
// Hides a shown node when the point lies outside it (its border counts as outside).
void HideNodeIfClickOutside(TGui_Node* node, int x, int y);
// True while a mirrored repeat of a press is delivered to the tool.
extern bool IsMirrorStroke;
// Whether a message that replaces the first line flashes the list.
extern bool DoFlashOnRepeatMessage;
// Guards the OpenGL message hooks and the pending-message list.
extern std::mutex MessageMutex;
// Set while a guarded window callback runs.
bool TVX_IsInsideWindowCallback();

// --- Hooks of OS and the command queue (TVX_MainWindowCallbacks.cpp) ---
void Tarvix_OnPrintMessageWithEvent(int command, const char* text);
void Tarvix_OnDebugMessage(const char* text);
void Tarvix_OnClearMessages();
bool Tarvix_OnPushEvent(KZMEvent* event);
void Tarvix_OnPrintMessage(const char* text);
void Tarvix_OnWarningMessage(const char* text);
void Tarvix_OnPrintHint(const char* text);
void Tarvix_OnPrintMessageNoRepeatFailed(const char* text);
// Installs the progress, message-with-command, debug, clear and push hooks.
void TVX_InstallMainWindowHooks();
