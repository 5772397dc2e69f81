#pragma once
// TGui_Node: the base of every widget of the OpenGL widget kit. A node sits
// in a tree: a parent, an ordered list of children (drawn first to last, so
// later children lie on top) and a separate list of controls (scroll bars
// and similar attachments that do not scroll with the content). The root of
// a tree is a TGui_Master, which lays the tree out, draws it and routes
// input to its nodes; a node holds the state and the per-node operations.
//
// A node reports what happens to it through KZMEvent records it owns, one
// slot per kind of happening: it either calls the event's callback at once
// or queues a copy on the command queue (see each slot).
//
// Ownership: a node owns its children, its controls and its event records.
// Nodes are never deleted while the tree is walked: mark them
// `pendingDeletion` and the root's next layout pass deletes them. Other
// objects (textures, menus, windows) are referred to by id, so a deleted one
// simply stops being found.
//
// Threads: GUI thread only. Event callbacks may throw; the root's guarded
// entry points catch (input) or end the program (drawing).

#include <cstdint>
#include <memory>

#include "core/KZMEvent.h"
#include "core/KZMList.h"
#include "core/TKZMThingy.h"

class TGui_Master;
class TGui_Window;
class TGui_Menu;
class TGui_Button;
class TGui_CheckBox;
class TGui_RadioGroup;
class TGui_Text;
class TGui_EditText;
class TGui_Separator;
class TGui_Gauge;
class TGui_HueGauge;
class TGui_CollapsiblePanel;
class TGui_ListBox;
class TGui_ScrollBar;
class TVX_GL_Texture;

// Mouse buttons and states as the root passes them.
inline constexpr int TGui_LeftButton = 0;
inline constexpr int TGui_MiddleButton = 1;
inline constexpr int TGui_RightButton = 2;
inline constexpr int TGui_ButtonDown = 0;
inline constexpr int TGui_ButtonUp = 1;
// Modifier mask bits.
inline constexpr int TGui_ShiftMask = 1;
inline constexpr int TGui_CtrlMask = 2;
inline constexpr int TGui_AltMask = 4;
// Special-key codes of the window wrapper that the kit acts on.
inline constexpr int TGui_KeyEnd = 312;
inline constexpr int TGui_KeyHome = 313;
inline constexpr int TGui_KeyLeft = 314;
inline constexpr int TGui_KeyUp = 315;
inline constexpr int TGui_KeyRight = 316;
inline constexpr int TGui_KeyDown = 317;

class TGui_Node : public virtual TKZMThingy {
public:
    // With a parent the node becomes its last child.
    explicit TGui_Node(TGui_Node* parent);
    ~TGui_Node() override;
    TGui_Node(const TGui_Node&) = delete;
    TGui_Node& operator=(const TGui_Node&) = delete;

    // --- Virtual operations ---
    // True: a click on a menu item closes the open menus.
    virtual bool CloseMenusOnClick() { return true; }
    // This node and every ancestor are enabled.
    bool IsEnabled() const override;
    void SetEnabled(bool enabled) override;
    virtual bool IsAltHeld() const;
    virtual bool IsCtrlHeld() const;
    virtual bool IsShiftHeld() const;
    // Called on every node before each frame is drawn.
    virtual void OnUpdateContents() {}
    // (x, y) relative to the node; -1, -1 for a hot key. True when the click
    // event was queued.
    virtual bool OnClick(int x, int y);
    virtual bool OnRightClick(int x, int y);
    virtual void OnIdle() {}
    virtual bool OnDoubleClick(int x, int y);
    virtual void OnMotion(int x, int y);
    virtual void OnPassive(int x, int y);
    // Window coordinates.
    virtual void OnEnter(int x, int y);
    virtual void OnExit(int x, int y, TGui_Node* entered);
    virtual void OnMouse(int button, int state, int x, int y);
    virtual bool OnMouseWheel(int direction, int x, int y);
    virtual void OnDraw();
    virtual bool OnKeyPress(unsigned char key);
    virtual bool OnSpecialKeyPress(int key);
    virtual void OnDeactivate();
    virtual void OnActivate() {}
    // Formats, then stores the text in the hint format (a multi-line text's
    // first line becomes bold). Ignored with `hintFromParent` and a parent.
    void SetHint(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    const char* GetHint() const override;
    virtual void OnReshape();
    // The colour drawn for a stored colour: window dimming and brightness.
    virtual void GetDisplayColor(float* out, const float* in, bool highlighted) const;
    virtual void SetColor(const float* rgb, bool highlighted = false) const;
    virtual void SetColor(float r, float g, float b, bool highlighted = false) const;
    virtual void SetColorRGBA(const float* rgba, bool highlighted = false) const;
    virtual void SetColorRGBA(float r, float g, float b, float a, bool highlighted = false) const;
    virtual void DragDropReceive(const char* text, int x, int y);
    virtual bool DragDropGetSendString(char* buffer, int size);
    virtual void OnDragged() {}
    virtual bool DoDoubleClick() { return doubleClickEvent != nullptr; }
    virtual void PostRedisplay();
    virtual void PostQuickRedisplay();
    // True: the root calls OnDraw instead of Draw.
    virtual bool CanCallOnDraw() { return drawEvent != nullptr; }
    virtual bool CanDrawChildren() { return true; }
    virtual void GetBounds(TGui_Node* list, int* minX, int* minY, int* maxX, int* maxY, int offsetX, int offsetY);
    virtual void GetBoundsRecursively(TGui_Node* list, int* minX, int* minY, int* maxX, int* maxY, int offsetX,
                                      int offsetY);
    // Column layout, content size, scroll bars (children are sized first).
    virtual void UpdateSize();
    virtual void UpdateSize_SecondPass() {}
    // Stores the name unchanged; `nameWidth` follows; UpdateSize with `update`.
    virtual void SetName(const char* name, bool update);
    // Through a TKZMThingy: the formatted text, with size update.
    void SetName(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    virtual void Hide() { visible = false; }
    virtual void Show() { visible = true; }
    virtual void SetPosition(int newX, int newY);
    virtual void SetAbsolutePosition(int newX, int newY);
    virtual void Draw();
    virtual void DrawShadow();
    virtual void DrawName();
    virtual void DrawNameColored(const float* rgb);
    virtual void DrawTextColored(const char* text, const float* rgb);
    // Also every child, recursively (controls keep their state).
    void Enable() override;
    void Disable() override;

    // --- Tree ---
    // Moves `node` (out of whatever list holds it) to the end of the children.
    void LinkChild(TGui_Node* node);
    void LinkChildFirst(TGui_Node* node);
    // Moves `node` right after this node, under this node's parent.
    void LinkNext(TGui_Node* node);
    // Appends a node that is in no list as the last control.
    void LinkControl(TGui_Node* node);
    void LinkSibling(TGui_Node* node);
    void Unlink();
    // To the end / the front of its list (drawn last / first).
    void Pop();
    void Push();
    void InsertBefore(TGui_Node* node, bool asControl);
    // Deletes every child; the controls stay.
    void Empty();
    void TestAllAtoms(TGui_Node* list);

    // --- Builders: each new widget becomes this node's last child ---
    TGui_Node* AddNode(const char* name, int width, int height);
    TGui_Window* AddWindow(const char* name, int width, int height);
    TGui_Button* AddButton(const char* name, int x, int y, const char* hint);
    TGui_Button* AddOnOffButton(const char* name, int x, int y);
    TGui_Button* AddMenuButton(TGui_Menu* menu, const char* name, int x, int y, const char* hint);
    TGui_CheckBox* AddCheckBox(const char* name, int x, int y, const char* hint);
    TGui_RadioGroup* AddRadioGroup(int* value);
    TGui_Text* AddText(const char* name, int x, int y, const char* hint);
    TGui_EditText* AddEditText(const char* name, int valueType);
    TGui_Separator* AddSeparator(const char* name, int x, int y);
    TGui_Gauge* AddGauge(const char* name, const char* hint, float minimum, float maximum);
    TGui_HueGauge* AddHueGauge(const char* name, const char* hint);
    TGui_Menu* AddMenu();
    TGui_CollapsiblePanel* AddCollapsiblePanel();
    TGui_ListBox* AddListBox();
    TGui_ScrollBar* AddScrollBar();

    // --- Scroll bars (controls) ---
    void CreateVerticalScrollBar();
    void CreateHorizontalScrollBar();
    // Marks the bar for deletion by the next layout pass and forgets it.
    void DestroyVerticalScrollBar();
    void DestroyHorizontalScrollBar();

    // --- Queries ---
    TGui_Node* GetTop();
    TGui_Master* GetMaster();
    const TGui_Master* GetMaster() const;
    TGui_Node* GetNodeAffectedByMouse();
    bool IsNodeInTree(TGui_Node* list, TGui_Node* node, bool firstOnly);
    // Bounds exclusive on all sides; the last match wins.
    void GetNodeFromPoint(TGui_Node* list, int px, int py, TGui_Node** found);
    TGui_Node* FindNextNonPassiveNode(TGui_Node* start);
    TGui_Node* FindPrevNonPassiveNode(TGui_Node* start);
    bool IsVisible(bool ignoreScroll);
    bool IsVisibleRecursive(TGui_Node* node);
    bool DoDrawBounded() const;
    bool DoIgnoreModalStatus() const;
    bool ShouldDrawBevel(bool pressed) const;
    bool DragDropCanReceive() const { return dragDropEvent != nullptr; }
    // The root's current button, -1 without a root.
    int GetMouseButton() const;
    int GetStringWidth(const char* text) const;

    // --- Graphics by id ---
    void SetGraphic(TVX_GL_Texture* texture);
    void SetAltGraphic(TVX_GL_Texture* texture);
    void SetHintGraphic(TVX_GL_Texture* texture);
    void SetTexture(TVX_GL_Texture* texture);
    // The texture, marked in use; null (and the id reset) when it is gone.
    TVX_GL_Texture* GetGraphic();
    TVX_GL_Texture* GetAltGraphic();
    TVX_GL_Texture* GetHintGraphic();
    TVX_GL_Texture* GetTexture();
    void UnbindAllTextures(TGui_Node*) {}
    void BeforeChangingAppearance() {}

    // --- Events and state ---
    void OnChange();
    void SetLiveIntFromEvent(int value);
    int GetLiveIntFromEvent(int defaultValue);
    void SetLiveBoolFromEvent(bool value);
    bool GetLiveBoolFromEvent(bool defaultValue);
    void SetLiveFloatFromEvent(float value);
    float GetLiveFloatFromEvent(float defaultValue);
    void MakeActiveNode();
    void Flash(bool outline);
    void SetEnableRecursive(TGui_Node* list, bool enabled);
    void ReshapeIfNecessary();
    void AfterDraw();
    void UpdateAbsolutePosition();
    void DoAutoPositionChildren(bool includeHidden);

    // --- Drawing (TGui_NodeDraw.cpp) ---
    // Projection and viewport so the node draws in its own pixels, origin
    // top left, y down; `clip` cuts the viewport to the ancestors.
    void SetupToDraw(bool clip);
    void SetupToDrawAt(int atX, int atY);
    void DrawBevel(int bx, int by, int w, int h, bool pressed, int lineWidth);
    // The face of a title or menu bar with its bevel and name: in the fire
    // theme a flame that ends at `flameEnd`, else the title colours' gradient.
    void DrawBarFace(float flameEnd);
    void DrawRectangle(int rx, int ry, int w, int h, bool screenMapped, TVX_GL_Texture* texture, bool = false);
    void DrawBeveledSurface(int sx, int sy, int w, int h, bool pressed, const float* rgb, TVX_GL_Texture* texture);
    void DrawRoundedBeveledSurface(int sx, int sy, int w, int h, bool bevel, bool pressed, bool withGradient,
                                   int direction, bool followsScreen, const float* colorA, const float* colorB);
    void DrawRoundedBevel(int bx, int by, int w, int h, bool pressed);
    void DrawLeftRightTriangle(int tx, int ty, int w, int h, bool pointLeft, int inset);
    void DrawUpDownTriangle(int tx, int ty, int w, int h, bool pointUp, int inset);
    void DrawHighlight();
    void DrawFlash();
    void DrawStippledOutline();
    // Text at (tx, ty - textRaise) unless its row lies below the window.
    void DrawActualText(int tx, int ty, const char* text, bool = false);

    // --- Tree links ---
    TGui_Node* parent = nullptr;
    TGui_Node* firstChild = nullptr;
    TGui_Node* firstControl = nullptr;
    TGui_Node* nextSibling = nullptr;
    TGui_Node* previousSibling = nullptr;
    bool isControl = false;          // in the parent's control list

    // --- Geometry (pixels, y down) ---
    int x = 0, y = 0;                // relative to the parent
    int width = 100, height = 100;
    int absoluteX = 0, absoluteY = 0;  // window position, set by the layout pass
    int scrollX = 0, scrollY = 0;    // added to the children's positions (not the controls')
    int scrollBaseY = 0;             // scrollY when the vertical bar is at 0
    int marginX = 4, marginY = 4;
    int bevelWidth = 1;              // 0 or less: no bevel
    int textAlignment = 0;           // 0 centred, 1 left, 2 right, 3 title row, 4 title row +10
    int textShiftX = 0, textShiftY = 0;
    int textHeight = 9;              // text centred as if this high...
    int textRaise = 4;               // ...and drawn this much higher; one line = 13
    int nameWidth = 8;               // name text width + 2 x marginX
    int lastDrawnX = -1, lastDrawnY = -1, lastDrawnWidth = -1, lastDrawnHeight = -1;
    bool autoPositionChildren = false;  // UpdateSize stacks the children in a column
    bool autoSize = false;           // UpdateSize sizes the node around its content

    // --- Look ---
    float textColor[3];
    float disabledTextColor[3];
    float backgroundColor[3];
    float backgroundColorB[3];       // second gradient colour
    uint32_t textureID = 0;          // texture on the surface
    uint32_t graphicID = 0;          // picture replacing the surface
    uint32_t altGraphicID = 0;
    uint32_t hintGraphicID = 0;      // picture in the hint box
    bool drawSurface = true;
    bool roundedSurface = false;
    bool gradient = true;
    int gradientDirection = 0;       // 0 top to bottom, 1 left to right
    bool gradientFollowsScreen = true;
    bool showName = true;
    bool textShadow = false;
    bool sunkenBevel = false;
    bool flatUntilHover = false;
    bool dropShadow = false;
    int shadowSize = 8, shadowOffset = 8;
    bool dimWithWindows = true;      // darkened while another window is active or modal
    bool applyBrightness = true;
    bool ignoreModalStatus = false;  // the subtree is never darkened nor masked
    bool highlightOnHover = false;
    bool mouseOver = false;
    float flashStart = 0;            // root-timer seconds
    float flashDuration = 0.25f;
    bool flashShown = true;          // the flash was drawn at least once
    bool flashOutline = false;

    // --- Behaviour ---
    bool visible = true;
    bool boundedByParent = true;     // clipped to and hidden outside the ancestors
    bool ignoreMouse = false;        // hit testing skips the subtree
    bool passThrough = false;        // input goes to the nearest ancestor that is not
    bool passive = true;             // keyboard traversal skips it
    bool clickable = true;
    bool clickOnPress = false;
    bool acceptForeignRelease = false;
    bool clickHandled = false;       // a click was delivered for the current press
    float lastClickTime = 0;         // root-timer seconds
    bool draggable = false;
    bool dragX = true, dragY = true;
    bool dragDropSource = false;
    char dragDropText[256] = {};     // handed to the drop target
    bool hideOnDeactivate = false;
    bool hintFromParent = false;
    int hintOffsetX = 0;
    bool stayOnTop = false;
    bool obscured = false;           // covered by a later top-level node this frame
    bool skipDraw = false;           // the node itself is not drawn, its children are
    bool pendingDeletion = false;
    bool flashFlag = false;          // the argument of the last Flash
    TGui_Node* nameTarget = nullptr; // gets this node's name when clicked (not owned)

    // --- Hot key ---
    unsigned char hotKey = 0;
    bool hotKeyAnyModifiers = false;
    bool hotKeyIgnoreShift = false;
    int hotKeyModifiers = 0;         // 1 shift, 2 ctrl, 4 alt
    int specialHotKey = 0;

    TGui_ScrollBar* verticalScrollBar = nullptr;    // a control
    TGui_ScrollBar* horizontalScrollBar = nullptr;  // a control

    // --- Event slots (owned) ---
    std::unique_ptr<KZMEvent> liveFloatEvent;   // callback at once: float 0 = value
    std::unique_ptr<KZMEvent> liveBoolEvent;    // callback at once: int 0 = 0 or 1
    std::unique_ptr<KZMEvent> liveIntEvent;     // callback at once: int 0 = value
    std::unique_ptr<KZMEvent> changeEvent;      // callback at once, else queued
    std::unique_ptr<KZMEvent> clickEvent;       // queued: position
    std::unique_ptr<KZMEvent> drawEvent;        // callback at once: rectangle
    std::unique_ptr<KZMEvent> rightClickEvent;  // queued
    std::unique_ptr<KZMEvent> doubleClickEvent; // queued
    std::unique_ptr<KZMEvent> mouseEvent;       // queued: position, button, state
    std::unique_ptr<KZMEvent> mouseWheelEvent;  // queued: int 0 = direction
    std::unique_ptr<KZMEvent> motionEvent;      // callback at once
    std::unique_ptr<KZMEvent> passiveMotionEvent;  // callback at once
    std::unique_ptr<KZMEvent> reshapeEvent;     // callback at once
    std::unique_ptr<KZMEvent> dragDropEvent;    // queued: string 0 = text
    std::unique_ptr<KZMEvent> keyPressEvent;    // queued: int 0 = key

protected:
    // Queues a copy of `event` with the position, absolute position and this
    // node as dispatcher; false for an empty slot.
    bool QueueWithPosition(KZMEvent* event, int px, int py);
    // Removes `node` from the list that holds it (child or control list).
    static void Detach(TGui_Node* node);
};

// A bounded child that its parent's vertical scroll has moved wholly above
// or below the parent (controls, unbounded nodes and roots never are).
bool TGui_ScrolledOut(const TGui_Node* node);
// The node itself or its nearest ancestor that is a window; null when none.
TGui_Window* GetParentWindow(TGui_Node* node);
// Filled quads of `width` pixels along a horizontal or vertical line.
void DrawHorizLineWidthQuads(float x0, float x1, float y, int width);
void DrawVertLineWidthQuads(float x, float y0, float y1, int width);
float XtoU(float value);
float YtoV(float value);
bool CanUseGLDrawPixels(TGui_Node* node, TVX_GL_Texture* texture);
bool IsNodeInTreeAndNotHidden(TGui_Node* list, TGui_Node* node);
// Every node of the chain, each followed by its children (controls not).
void EmptyRecurse(TGui_Node* list, KZMList<TGui_Node*>* out);
// Makes a node the last child of its tree's top node.
void BringNodeToTopAndFront(TGui_Node* node);
// The hint format: a multi-line text's first line between "[b]" and "[/b]"
// (unless it starts with "[b]"), an empty second line dropped.
void AdjustFormatForNewHintType(const char* in, char* out);
// The node's hint text format buffer.
inline constexpr int TGui_HintBufferSize = 10000;
