#pragma once
// TGui_Master: the root of a widget tree, covering the whole OpenGL canvas.
// It holds what the tree shares (the root timer, the focused, hovered and
// pressed nodes, the active window, the modal windows, drag and drop, the
// hint box, the menu bar), lays the tree out and draws it once per frame
// (TGui_Master.cpp) and turns the window's raw input into calls on its nodes
// (TGui_MasterInput.cpp).
//
// Nodes, windows and menus are referred to by id, so one deleted meanwhile
// is simply no node at all.
//
// Errors: an exception while a frame is drawn ends the program (a frame
// half drawn cannot be trusted); one while input is handled is reported and
// the program goes on.
//
// Threads: GUI thread only, inside the window callbacks.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/KZMList.h"
#include "core/KZMTimer.h"
#include "glkit/TGui_Node.h"

class TGui_HintNode;
class TGui_MenuBar;

class TGui_Master : public TGui_Node {
public:
    explicit TGui_Master(TGui_Node* parent);
    ~TGui_Master() override;

    bool IsAltHeld() const override { return altHeld; }
    bool IsCtrlHeld() const override { return ctrlHeld; }
    bool IsShiftHeld() const override { return shiftHeld; }
    // Clears the canvas to the background colour (or draws the texture).
    void Draw() override;

    // --- Layout and drawing ---
    virtual void Reshape(int newWidth, int newHeight);
    // One frame: layout passes, draw pass, the dragged outline, then swap
    // (or flush). An exception ends the program with a non-zero status.
    void Redisplay(bool swap);
    void UpdateSizeAll(TGui_Node* list, int depth);
    void UpdateSize_SecondPass_All(TGui_Node* list, int depth);
    void UpdatePositionAll(TGui_Node* list, int depth, int originX, int originY);
    void UpdateContents(TGui_Node* list);
    void CheckObscuredWindows();
    void RecursivelyDraw(TGui_Node* list, bool controls);

    // --- Idle ---
    virtual void ProcessIdle();
    void ProcessIdleRecurse(TGui_Node* list);

    // --- Hints ---
    virtual void PrintHintParam(TGui_Node* node, const char* format, ...) __attribute__((format(printf, 3, 4)));
    virtual void PrintHint(TGui_Node* node, const char* text);
    void SetCloseHintMessage(const char* text) { closeHintMessage = text ? text : ""; }
    const char* GetCloseHintMessage() const { return closeHintMessage.c_str(); }

    // --- Modifiers ---
    void UpdateModifiers(int mask);

    // --- Input (TGui_MasterInput.cpp) ---
    bool ProcessMouseButton(int button, int state, int px, int py, int modifierMask);
    bool ProcessMouseMotion(int px, int py);
    bool ProcessPassiveMouseMotion(int px, int py);
    bool ProcessMouseWheel(int direction);
    bool ProcessDoubleClick(int px, int py, int modifierMask);
    bool ProcessKey(unsigned char key, int px, int py, int modifierMask);
    bool ProcessSpecialKey(int key, int px, int py, int modifierMask);
    // Hit test and mouse-over update; the node under the pointer or null.
    TGui_Node* ProcessMouseOver(int px, int py, bool notify);
    void GetNodeFromCoordsRecurse(TGui_Node* list, int px, int py, TGui_Node** found);
    bool ProcessClick(TGui_Node* node, int px, int py);
    TGui_Node* SetActiveNode(TGui_Node* node);
    void SelectParentWindow(TGui_Node* node);
    void ConsiderClickedItemWithRespectToMenus(TGui_Node* clicked);
    bool CloseAllMenus();
    bool AnyMenusOpen();
    bool ProcessHotKey(unsigned char key, TGui_Node* list, bool recurse);
    bool ProcessSpecialHotKey(int key, TGui_Node* list, bool recurse);
    void CreateDummyDragDropNode(int grabX, int grabY, int dummyWidth, int dummyHeight, const char* text);
    TGui_MenuBar* AddMenuBar();

    // --- Accessors (ids resolved; a node that is gone gives null) ---
    TGui_Node* GetActiveNode() const;
    TGui_Node* GetMouseOverNode() const;
    TGui_Node* GetOnMouseDownNode() const;
    TGui_Node* GetOnMouseUpNode() const;
    TGui_Window* GetActiveWindow() const;
    TGui_Node* GetDragDropNode() const;
    TGui_MenuBar* GetMenuBar() const;
    TGui_Node* SetMouseOverNode(TGui_Node* node);
    TGui_Node* SetOnMouseDownNode(TGui_Node* node);
    TGui_Node* SetOnMouseUpNode(TGui_Node* node);
    TGui_Window* SetActiveWindow(TGui_Window* window);
    void SetDragDropNode(TGui_Node* node);
    bool IsDragDropping() const { return GetDragDropNode() != nullptr; }
    bool IsDragging() const { return dragging; }
    bool OmitViewports() const { return dragging; }
    bool FullRedisplayRequired() const { return true; }
    bool ConsiderMenuKey(unsigned char) { return false; }
    void TraverseTree(TGui_Node* list);
    [[noreturn]] void ExitRequested();

    // --- Modal windows ---
    // The active window while it is modal and shown (it and its ancestors
    // visible); null otherwise. Only such a window masks input.
    TGui_Window* GetModalWindow() const;
    // Puts a window at the front of the modal list (once).
    void AddModalWindow(TGui_Window* window);
    // Takes every occurrence of a window out of the modal list.
    void RemoveModalWindow(TGui_Window* window);
    // The most recent listed modal window that is shown; null when none.
    TGui_Window* GetFirstShownModalWindow() const;
    bool IsModalWindow(const TGui_Window* window) const;
    bool AnyModalWindowShown() const { return GetFirstShownModalWindow() != nullptr; }

    // --- Obscuration aids ---
    bool IsNodeObscured(TGui_Node* a, TGui_Node* b);
    void RecursivelyTestObstructions(TGui_Node* a, TGui_Node* list);
    void TestDrawObscured(TGui_Node* list);

    // --- Shared state ---
    TKZMTimer timer;                 // the root timer: every kit time is its reading
    uint32_t activeNodeID = 0;       // focused node: gets keys, is outlined
    uint32_t mouseDownNodeID = 0;    // holds the mouse from a press to its release
    uint32_t mouseUpNodeID = 0;      // under the pointer at the last release
    uint32_t mouseOverNodeID = 0;
    uint32_t activeWindowID = 0;
    uint32_t dragDropNodeID = 0;
    int dragDropX = 0, dragDropY = 0;        // pointer during a drag-and-drop
    int dragDropGrabX = 0, dragDropGrabY = 0;  // outline offset from the pointer
    std::unique_ptr<TGui_Node> dragDropDummyNode;  // dragged for a bare text
    bool altHeld = false, ctrlHeld = false, shiftHeld = false;
    int modifiers = 0;               // 1 shift, 2 ctrl, 4 alt
    int mouseButton = -1;            // of the last press or release
    int mouseState = -1;             // 0 down, 1 up
    int mouseDownX = 0, mouseDownY = 0;
    int lastMouseX = 0, lastMouseY = 0;
    int lastPassiveX = -1, lastPassiveY = -1;
    float flashEndTime = 0;
    float lastIdleTime = 0;
    float doubleClickTime = 0.2f;    // seconds
    int hintMode = 1;                // 1 on enter, 2 on Shift + right click, else none
    std::string closeHintMessage = "Press ESC to hide this hint";
    TGui_HintNode* hintNode = nullptr;  // a child of the root
    std::unique_ptr<KZMEvent> hintEvent;  // when set, hints are queued instead of shown
    std::vector<uint32_t> modalWindowIDs; // most recent first
    uint32_t rootMenuBarID = 0;
    uint32_t closeButtonGraphicID = 0;   // picture of the close buttons of new windows
    void* platformWindow = nullptr;  // the wrapper's window
    bool dimInactiveWindows = false;
    bool hideActiveOutline = false;
    bool disableMenuKeyNavigation = false;
    bool windowShading = false;
    bool dragging = false;           // a press on a draggable node is moving it

private:
    bool HotKeyMatches(TGui_Node* node, unsigned char key) const;
    bool ProcessHotKeyNode(unsigned char key, TGui_Node* node, bool recurse);
    bool ProcessSpecialHotKeyNode(int key, TGui_Node* node, bool recurse);
};

// The process-wide list of roots (created with the first root).
extern KZMList<TGui_Master*>* MasterList;
void InitializeMasterListIfNecessary();
void Gui_CleanMasterList();
void KZMglutWigits_Cleanup();
void KZMglutWigits_Initialize(char*);
// Marks a node for deletion by the next layout pass.
void KZMglutWigits_PushToGarbage(TGui_Node* node);
// Pointer offset from the pressed node's corner, for dragging it.
extern int MouseDragOffsetX;
extern int MouseDragOffsetY;
// Backspace counts as delete; case is ignored.
bool KZMglutWigits_KeysMatch(unsigned char pressed, unsigned char hotKey);
// left <= x <= right and top <= y <= bottom.
bool BoxCollision2D(int px, int py, int left, int top, int right, int bottom);
