#pragma once
// TVX_ViewportPanel: the widget that shows one viewport and hands the mouse
// input the widget root gives it to the current tool through the tool
// manager's common input (TVX_ToolInput), which owns the use: it brackets a
// press with BeforeUse and AfterUse, drops presses the tool cannot take
// (no viewport input, no mesh, a locked viewport), repeats calls mirrored
// ((fx, fy), (-fx, fy), (fx, -fy), (-fx, -fy), IsMirrorStroke true for the
// repeats only) and ends the use on the viewport that took the press. The
// panel adds what belongs to the viewport: a left press on a panel whose
// viewport is not current only makes it current (the tool sees nothing of
// that click, its drag or its release), normalised coordinates, the last
// pointer, and motion only while the left button is held.
//
// The viewport is referred to by id and looked up at each use, so a deleted
// viewport is simply none.
//
// Threads: the GUI thread, inside the window callbacks.

#include <cstdint>
#include <string>

#include "core/KZMMath.h"
#include "glkit/TGui_Node.h"
#include "render/TVX_Renderer4.h"  // TVX_ChoosePolygonLayerIndex

class TGui_DropDownBox;
class TGui_Menu;
class TVX_Viewport;

class TVX_ViewportPanel : public TGui_Node {
public:
    explicit TVX_ViewportPanel(TGui_Node* parent);

    void AssignViewport(uint32_t id) { viewportID = id; }
    TVX_Viewport* GetViewport() const;
    // The top bar and its (hidden) orientation and display-mode drop-downs.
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
    // Rebuilds the display-mode drop-down's menu (its opening does).
    void UpdateDisplayOptions();
    // Normalised viewport coordinates of a panel pixel; false without a viewport.
    bool Get_fx_and_fy(int x, int y, float& fx, float& fy) const;

    uint32_t viewportID = 0;
    bool makeCurrentClick = false;  // the left press only made the viewport current
    int pressX = 0, pressY = 0;     // panel position of the last press given to the tool
    TGui_Node* topBar = nullptr;    // child, 20 pixels high
    TGui_DropDownBox* orientationDropDown = nullptr;  // in the top bar, hidden
    TGui_DropDownBox* displayDropDown = nullptr;      // in the top bar beside it, hidden

private:
    // Whether the viewport's lock stops input: the camera is locked and the
    // current tool does not ignore locks.
    bool LockedForInput(TVX_Viewport* viewport) const;
};

// What the hover marker found wrong with the polygon under the pointer.
struct TVX_HoverConditions {
    bool locked = false;         // in a locked display group
    bool outOfRange = false;     // a paint brush: texture coordinates outside 0..1
    bool overlapping = false;    // a paint brush: overlapping in texture space
    bool culled = false;         // partially or fully hidden for the tool
    bool symmetricSide = false;  // the side symmetry repeats onto
    bool fading = false;         // an angle-fade brush fades strongly here
    bool weakSelection = false;  // outside the selection the tool is limited to
    bool reference = false;      // a paint brush over a reference object
};
// The marker: shown for any condition but the out-of-range one alone; the
// lock image for a locked polygon, else the attention image; the text of the
// first condition in the order locked, out of range, reference, symmetric
// side, weak selection, overlapping, culled, fading.
struct TVX_HoverMarker {
    bool shown = false;
    const char* image = nullptr;
    std::string text;
};
TVX_HoverMarker TVX_ChooseHoverMarker(const TVX_HoverConditions& conditions);
// The fade weight of a polygon facing `normal` under the view direction
// (GetFadeByAngleFactor) is below 0.4.
bool TVX_PolygonFadesByAngle(float cutoff, float falloff, const TVX_Vector3& viewDirection,
                             const TVX_Vector3& normal);

// --- The panel's drop-down menus (the OpenGL front end's viewport controls) ---
// True when no element of the two 4 x 4 matrices differs by more than 1e-30.
bool DoMatricesMatch(const float* a, const float* b);
// A 110 x 16 drop-down showing "Front" whose menu, each time it opens,
// queues command 7005 for the panel (which rebuilds it).
TGui_DropDownBox* CreateOrientationOptions(TGui_Node* parent, TVX_ViewportPanel* panel);
// The orientation menu for the panel's viewport: the title, the lock (a
// check item), the six views and, for viewports 1 to 3, "Copy Main", "Copy
// Main (Auto)" and the six automatic views; the views are disabled while the
// viewport is locked. Nothing without a menu or a viewport.
void UpdateOrientationOptionDDB(TGui_DropDownBox* dropDown, TVX_ViewportPanel* panel);
// Empties `menu` and fills it with the viewport's display modes as check
// items: (with a drop-down) a title, the three special views, one item per
// viewable channel, the three flat colour modes. A checked item's text
// becomes the drop-down's label.
void AddDisplayModeOptionsToMenu(TGui_Menu* menu, TVX_Viewport* viewport, TVX_ViewportPanel* panel,
                                 TGui_DropDownBox* dropDown);
// The drop-down's menu rebuilt for the panel's viewport (nothing without both).
void UpdateDisplayModeMenu(TVX_ViewportPanel* panel, TGui_DropDownBox* dropDown);
// A 100 x 16 drop-down filled with the display modes.
TGui_DropDownBox* CreateDisplayOptions(TGui_Node* parent, TVX_ViewportPanel* panel);

// Makes the panel's viewport current at once (command 7034 for the panel).
inline constexpr int TVX_Command_MakeViewportCurrent = 7034;
