#pragma once
// TVX_ViewportPanel: the widget that shows one viewport and turns the mouse
// input the widget root hands it into calls of the current tool. A left
// press on a panel whose viewport is not current only makes it current (the
// tool sees nothing of that click, its drag or its release); a press is
// bracketed by the tool's BeforeUse and AfterUse; a locked viewport drops
// input unless the tool ignores locks; with mirroring on, every press,
// release and drag is repeated mirrored: (fx, fy), (-fx, fy), (fx, -fy),
// (-fx, -fy), with IsMirrorStroke true for the repeats only.
//
// The viewport is referred to by id and looked up at each use, so a deleted
// viewport is simply none.
//
// Threads: the GUI thread, inside the window callbacks.

#include <cstdint>

#include "glkit/TGui_Node.h"
#include "render/TVX_Renderer4.h"  // TVX_ChoosePolygonLayerIndex

class TGui_DropDownBox;
class TVX_Viewport;

class TVX_ViewportPanel : public TGui_Node {
public:
    explicit TVX_ViewportPanel(TGui_Node* parent);

    void AssignViewport(uint32_t id) { viewportID = id; }
    TVX_Viewport* GetViewport() const;
    // The top bar and its (hidden) orientation drop-down.
    void CreateButtons();

    void OnMouse(int button, int state, int x, int y) override;
    void OnMotion(int x, int y) override;
    void OnPassive(int x, int y) override;
    bool OnDoubleClick(int x, int y) override;
    void OnEnter(int x, int y) override;
    void OnExit(int x, int y, TGui_Node* entered) override;
    void OnReshape() override;
    void OnUpdateContents() override;
    // The viewport, then its guides.
    void Draw() override;
    // What is drawn over the rendered viewport: the origin axes, the brush
    // outline and the tool's drawing, the brush-tile gizmo, the mirror
    // lines and, on viewport 0, the banner of a special display mode.
    void DrawGuides();
    // The world axes at the origin, kept on screen when the origin leaves it.
    void DrawAxisGuides();
    // The hover marker beside the pointer: shown, with its warning, when the
    // polygon the hover worker found is locked or will not take the current
    // tool's work as expected; hidden otherwise.
    void UpdatePolyInfoNode(int x, int y);
    // The next draw renders the viewport again.
    void Invalidate();
    // Normalised viewport coordinates of a panel pixel; false without a viewport.
    bool Get_fx_and_fy(int x, int y, float& fx, float& fy) const;

    uint32_t viewportID = 0;
    bool makeCurrentClick = false;  // the left press only made the viewport current
    int pressX = 0, pressY = 0;     // panel position of the last press given to the tool
    TGui_Node* topBar = nullptr;    // child, 20 pixels high
    TGui_DropDownBox* orientationDropDown = nullptr;  // in the top bar, hidden

private:
    // Whether the viewport's lock stops input: the camera is locked and the
    // current tool does not ignore locks.
    bool LockedForInput(TVX_Viewport* viewport) const;
    bool MirroringApplies(unsigned flags) const;
};

// Makes the panel's viewport current at once (command 7034 for the panel).
inline constexpr int TVX_Command_MakeViewportCurrent = 7034;
