#pragma once
// TGui_Window: a movable panel with a title bar (its name and a close
// button), an optional resize handle and a drop shadow. Showing or clicking
// a window makes it the root's active window and raises it; a window shown
// modally masks all input outside it until it is hidden. Modality is a state
// of the root's routing, not a nested loop: ShowModal and Execute return at
// once.
//
// TGui_TitleBar: dragging it moves its window. TGui_ScrollBar: the slider a
// node creates for its content (a control, so it does not scroll).
//
// GUI thread only.

#include "glkit/TGui_Gauge.h"
#include "glkit/TGui_Node.h"

class TGui_TitleBar;
class TGui_CloseButton;

class TGui_Window : public TGui_Node {
public:
    explicit TGui_Window(TGui_Node* parent);
    ~TGui_Window() override;

    void UpdateSize() override;
    // Also leaves the root's modal list; the focus leaves a hidden window.
    void Hide() override;
    void Show() override;

    // Does nothing in the host's full-window mode.
    void ShowModal();
    // Lays out, focuses the first node that takes focus, centres, shows modally.
    void Execute();
    void Centre();
    void CentreIfNotPositioned();
    void CentreToWindow();
    void SetSize(int newWidth, int newHeight);
    void MakeResizeable();
    void MakeNonResizeable();
    void ResetResizeHandle();
    bool IsCurrentlyModal() const { return modal && visible; }

    bool modal = false;
    int minWidth = 100, minHeight = 50;
    bool centredOnce = false;
    bool keepInsideMaster = true;      // the root limits the size to its own
    bool keepOriginInsideParent = true;
    bool dimOthers = true;             // nodes outside are darker while this is active
    TGui_TitleBar* titleBar = nullptr; // a control
    TGui_Node* resizeHandle = nullptr; // a control, or null
};

class TGui_TitleBar : public TGui_Node {
public:
    explicit TGui_TitleBar(TGui_Node* parent);
    void OnMouse(int button, int state, int px, int py) override;
    void UpdateSize_SecondPass() override;
    // Hides the window instead.
    void Hide() override;
    void Draw() override;

    TGui_CloseButton* closeButton = nullptr;  // child
};

class TGui_ScrollBar : public TGui_Slider {
public:
    explicit TGui_ScrollBar(TGui_Node* parent) : TGui_Slider(parent) {}
};
