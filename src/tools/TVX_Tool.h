#pragma once
// TVX_Tool: the base of every interactive tool (picker and selection brushes,
// chisels, deformers, navigation and transform tools, paint brushes, utility
// tools).
//
// The tool manager (TVX_ToolManager.h) creates one instance of each tool at
// start-up and keeps one current; the viewport host hands it the mouse input
// of the current viewport through TVX_ToolInput (TVX_ToolInput.h), the tool
// panel builds its controls from the parameter list (TVX_Parameter.h), and
// the tool draws its own cursor and guides over the viewport.
//
// The base holds what all tools share: the state of the current use, the
// direction switches, the capability flag word, the shared size, aspect,
// hardness, strength, step and density values with their tablet-pressure
// variants, the cursor images and the parameter list. Most operations are
// virtual with a trivial default that a subclass overrides; the common input
// handling lives in TVX_Tool_Input.cpp, the list building in
// TVX_Tool_Parameters.cpp.
//
// Ownership: the tool owns its parameter list and every entry in it; it does
// not own its images or its tool list.
//
// Threads: the GUI thread. The shared values are plain process-wide floats;
// workers read them only while a stroke is applied.

#include <cstdint>
#include <string>

#include "app/undo/TVX_UndoReceiver.h"
#include "core/KZMList.h"
#include "core/TVX_Thingy.h"
#include "scene/TVX_PolygonCuller.h"

class KZMEvent;
class TVX_GL_Texture;
class TVX_Mesh;
class TVX_Parameter;
class TVX_ToolList;
class TVX_Undo_Node;
class TVX_Viewport;

// The capability flag word of a tool. Bits not listed carry no meaning.
enum : uint32_t {
    ToolFlag_AffectHidden = 0x1,            // strokes may affect hidden geometry
    ToolFlag_AngleFade = 0x2,               // fade-by-angle options shown and stored in presets
    ToolFlag_Mirror = 0x4,                  // mirrored strokes allowed (mirror X/Y)
    ToolFlag_CullingOptions = 0x8,          // hidden-surface options shown
    ToolFlag_Symmetry = 0x10,               // works symmetrically when symmetry is on
    ToolFlag_ActOnRelease = 0x100,          // the default selection brush also acts on release
    ToolFlag_ViewportInput = 0x200,         // the viewports pass mouse input to the tool
    ToolFlag_PresetHiddenSurface = 0x400,   // tool presets store the hidden-surface setting
    ToolFlag_MotionAnywhere = 0x800,        // motion reaches the tool over any viewport
    ToolFlag_NeedsMesh = 0x1000,            // a press reaches the tool only with a current mesh
    ToolFlag_NoMirrorRepeat = 0x20000,      // the tool mirrors by itself: no repeated calls
    ToolFlag_AxisLocks = 0x100000,          // the deformer axis locks apply and are shown
    ToolFlag_ShiftConstraint = 0x400000,    // Shift at the start of a drag keeps one screen axis
    ToolFlag_LockNavigation = 0x800000,     // viewport navigation locked from BeforeUse to AfterUse
    ToolFlag_ShaperMode = 0x1000000,        // private to the deformers
};
// The word every tool starts with: AffectHidden, CullingOptions,
// ViewportInput, NeedsMesh and LockNavigation among the listed bits. The
// other set bits are kept as the historic word has them; no reader uses them.
inline constexpr uint32_t ToolFlags_Default = 0xff887229u;

// The values every tool shares unless its family keeps its own.
extern float ToolSize;         // 0.1
extern float ToolNewAspect;    // 1
extern float ToolHardness;     // 0.1
extern float ToolStrength;     // 1
extern float ToolStepPercent;  // 0.05
extern float ToolDensity;      // 1
// False during the first call of a press, motion or release, true during
// its mirrored repeats (TVX_ToolInput).
extern bool IsMirrorStroke;
// Largest distance (tool units) between the pointer and the press position
// during the current drag; 0 at each press.
extern float MaxMouseDisplacement;
// The brush-adjustment drag: the press takes the initial value.
extern bool handleBrushAdjustmentGetInitialValue;
extern float handleBrushAdjustmentInitialValue;

// The brush-adjustment modes of the tool manager.
enum eBrushAdjustmentMode : int {
    eBrushAdjustment_None = 0,
    eBrushAdjustment_Size = 1,
    eBrushAdjustment_Strength = 2,
    eBrushAdjustment_Hardness = 3,
    eBrushAdjustment_Density = 4,
};

using TVX_ParameterCallback = bool (*)(KZMEvent*);

// The culling manager's part of a tool's activation and use
// (TVX_CullingManager.cpp): start per-vertex culling when it is out of date,
// and wait for its set-up. Nothing without a culling manager.
void TVX_Tool_StartCulling();
void TVX_Tool_WaitForCulling();
// The brush shape manager's InvalidateOverlay (nothing without one).
void TVX_Tool_InvalidateBrushOverlay();
class TVX_Tool;
// Draws the brush outline of `tool` at the pointer (the brush shape
// manager's; nothing without one).
void TVX_Tools_DrawBrushShape(TVX_Tool* tool, TVX_Viewport* viewport, float x, float y, float* matrix);
// Half-side, in units of 2, of box i of the concentric depth guide for a
// drag of d: i / 5 + d wrapped into 0..1.
float TVX_Tool_ConcentricBoxFraction(int i, float d);

class TVX_Tool : public virtual TVX_Thingy, public TVX_UndoReceiver {
public:
    // Name "New Tool", flag word ToolFlags_Default.
    TVX_Tool();
    // Deletes every parameter.
    ~TVX_Tool() override;

    // ---- Directions and capabilities ----
    virtual bool HandleBrushAdjustment();
    virtual bool ActingAsABrush() { return false; }
    virtual bool CanSnapToClosestVertex() { return false; }
    // Locks the pointer axes the direction switches exclude; stores the result
    // as the current position.
    virtual void PreProcess_fx_fy(float& fx, float& fy);
    virtual bool* GetDirHorizPtr() { return &dirHoriz; }
    virtual bool* GetDirVertPtr() { return &dirVert; }
    virtual bool* GetDirDepthPtr() { return &dirDepth; }
    virtual bool GetDirHoriz() { return dirHoriz; }
    virtual bool GetDirVert() { return dirVert; }
    virtual bool GetDirDepth() { return dirDepth; }
    virtual void SetDirHoriz(bool on) { dirHoriz = on; }
    virtual void SetDirVert(bool on) { dirVert = on; }
    virtual void SetDirDepth(bool on) { dirDepth = on; }
    virtual bool DoAutoAlign() { return false; }
    virtual bool CanActOnSelectionOnly() { return false; }
    virtual bool AllDirectionsExclusive() { return false; }
    virtual bool DepthIsExclusive() { return true; }
    virtual bool DepthIsEnabled() { return true; }
    virtual bool DepthControlledHorizontally() { return true; }
    virtual bool DirectionIsEnabled() { return false; }
    virtual bool IsDirectionEverUsed() { return false; }
    virtual bool DirectionLocksMouse() { return true; }
    virtual bool CanUseExtraSoft() { return false; }
    virtual bool CanUseNoCulling() { return false; }
    virtual bool CanUseBackfaceCulling() { return false; }
    virtual bool CanUsePerPixelCulling() { return false; }
    virtual bool CanUseSmartCulling() { return false; }
    virtual bool CanUsePerVertexCulling() { return false; }
    // Texts 99 and 100.
    virtual std::string GetDepthName();
    virtual std::string GetDepthHint();
    virtual bool CanUseSensitiveMouse() { return false; }
    // v x sensitivityFactor in sensitive mode of a tool that allows it, else v.
    virtual float AdjustValueForSensitvity(float v);
    virtual bool RequiredCullingCalculations() { return false; }
    virtual TCullingMethod GetEffectiveCullingMethod() { return TCullingMethod_None; }
    // Keeps at least one direction on when `changed` is one of the three
    // switches and then queues command 12015; anything else does nothing.
    virtual void OnDirChange(void* changed);
    virtual void OnParameterChange(TVX_Parameter* parameter);

    // ---- Parameter list (TVX_Tool_Parameters.cpp) ----
    virtual void UpdateParameters() {}
    virtual void UpdateHeaderParameters();
    virtual void UpdateFooterParameters();
    virtual void UpdateAllParameters();
    virtual bool IgnoreLockedViewportStatus() { return false; }
    virtual void OnViewportChanged(TVX_Viewport*, TVX_Viewport*) {}
    virtual bool ConsiderDisablingParameter(TVX_Parameter* parameter);
    // The viewports draw through OpenGL while the tool is current, also the
    // views they would otherwise render in software.
    virtual bool RequiresHardwareRendering() { return false; }
    // The tool's press and release run the worker pool's passes one after
    // another with short serial steps between them: the tool input keeps
    // the pool's threads looking for work while they run.
    virtual bool RunsPassesBackToBack() { return false; }
    virtual bool UsesSizeParameter();
    virtual bool UsesHardnessParameter();
    virtual bool UsesDensityParameter();
    virtual bool UsesStrengthParameter();
    virtual TVX_Parameter* GetStrengthParameter();
    virtual TVX_Parameter* GetSizeParameter();
    virtual TVX_Parameter* GetHardnessParameter();
    virtual TVX_Parameter* GetSpacingParameter();
    virtual TVX_Parameter* GetDensityParameter();
    virtual TVX_Parameter* GetParameterFromPtr(void* data);
    virtual TVX_Parameter* GetParameterFromName(const std::string& name);
    // Once, when the tool manager has created and filed every tool.
    virtual void OnInitialize() {}
    // Before the tool's controls are built anew (RebuildParameters).
    virtual void BeforeUpdateInterface() {}

    // ---- Input (TVX_Tool_Input.cpp) ----
    // False when the press or motion was taken by a brush adjustment; a
    // subclass goes on only when the base returns true.
    virtual bool OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y);
    virtual bool OnDoubleClick(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y);
    virtual bool OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y);
    virtual void DrawHorizVertMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y);
    virtual void DrawDepthMotionViaConcentricBoxes(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y);
    virtual void DrawDepthMotionHorizontally(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y);
    virtual void DrawInitialCrossHairs(TVX_Mesh* mesh, TVX_Viewport* viewport);
    // Draws the cursor image (nothing without one).
    virtual void OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y);
    virtual void DrawBrushShape(TVX_Viewport* viewport, float x, float y, float* matrix);
    // Rotation about the viewing axis for a horizontal drag of dx tool units;
    // `matrix` (may be null) receives it row-major.
    virtual void GetTiltRotationFromViewportMotion(TVX_Viewport* viewport, float dx, float& angle, float* matrix);
    virtual bool OnIdle(TVX_Mesh*, TVX_Viewport*) { return true; }

    // ---- Shared values ----
    virtual float GetSize() { return ToolSize; }
    virtual float GetNewAspect() { return ToolNewAspect; }
    virtual float GetHardness() { return ToolHardness; }
    virtual float GetStrength() { return ToolStrength; }
    virtual float GetStepPercent() { return ToolStepPercent; }
    virtual float GetDensity() { return ToolDensity; }
    virtual float* GetSizePtr() { return &ToolSize; }
    virtual float* GetNewAspectPtr() { return &ToolNewAspect; }
    virtual float* GetHardnessPtr() { return &ToolHardness; }
    virtual float* GetStrengthPtr() { return &ToolStrength; }
    virtual float* GetDensityPtr() { return &ToolDensity; }
    virtual float* GetStepPercentPtr() { return &ToolStepPercent; }
    virtual void SetSize(float v) { *GetSizePtr() = v; }
    virtual void SetNewAspect(float v) { *GetNewAspectPtr() = v; }
    virtual void SetHardness(float v) { *GetHardnessPtr() = v; }
    virtual void SetStrength(float v) { *GetStrengthPtr() = v; }
    virtual void SetStepPercent(float v) { *GetStepPercentPtr() = v; }
    virtual void SetDensity(float v) { *GetDensityPtr() = v; }
    // The values with the tablet pressure applied as the application's four
    // pressure switches ask.
    virtual float GetEffectiveStrength();
    virtual float GetEffectiveSize();
    virtual float GetEffectiveHardness();
    virtual float GetHardnessDensity();
    // Formats into 1000 characters and shows the text unchanged as the hint line.
    virtual void PrintHint(TVX_Mesh* mesh, const char* format, ...) __attribute__((format(printf, 3, 4)));
    virtual bool DoDrawAltGraphic();
    // ToolFlag_AffectHidden of the tool manager's current tool.
    virtual bool CanAffectHiddenGeometry();

    // ---- Lifecycle ----
    // Locks the navigation of the four viewports (ToolFlag_LockNavigation),
    // marks the use, waits for culling when the tool needs it.
    virtual void BeforeUse();
    // Unlocks the navigation and ends the use.
    virtual void AfterUse();
    virtual void OnKeyPress(TVX_Mesh*, char) {}
    virtual void OnSpecialKeyPress(TVX_Mesh*, int) {}
    // Starts the culling computation when the tool needs it.
    virtual void OnActivate();
    virtual void OnDeactivate() {}
    virtual void OnClearFocus() {}
    virtual void OnRenderCurrentViewport(TVX_Viewport*) {}
    // A record naming the tool was undone or redone.
    void OnUndo(TVX_Undo_Node*) override {}
    virtual bool DrawsOwnMouseCursor() { return cursorImage != nullptr; }
    virtual bool DoCallOnDraw(TVX_Viewport* viewport);

    // ---- Non-virtual list operations (TVX_Tool_Parameters.cpp) ----
    // The update of the tool's interface: BeforeUpdateInterface, then the
    // list built afresh (ClearParameters, UpdateAllParameters).
    void RebuildParameters();
    void ClearParameters();
    TVX_Parameter* AddFloatParameter(const char* name, const char* hint, float* value, float min, float max);
    TVX_Parameter* AddPercentParameter(const char* name, const char* hint, float* value, float min, float max);
    TVX_Parameter* AddBoolParameter(const char* name, const char* hint, bool* value);
    TVX_Parameter* AddButtonParameter(const char* name, const char* hint, TVX_ParameterCallback callback,
                                      int commandId);
    // The row always holds the first button; the second and third only when
    // their callback is given.
    TVX_Parameter* AddButtonParameterTriplet(const char* name, const char* hint, const char* name1, const char* hint1,
                                             TVX_ParameterCallback callback1, int command1, const char* name2,
                                             const char* hint2, TVX_ParameterCallback callback2, int command2,
                                             const char* name3, const char* hint3,
                                             TVX_ParameterCallback callback3, int command3);
    TVX_Parameter* AddBoolParameterTriplet(const char* name, const char* hint, const char* name1, const char* hint1,
                                           bool* value1, const char* name2, const char* hint2, bool* value2,
                                           const char* name3, const char* hint3, bool* value3);
    // With `afterHeader` inserted at headerParameterCount (clamped), else appended.
    TVX_Parameter* AddListParameter(const char* name, const char* hint, TVX_ParameterCallback callback,
                                    bool afterHeader);
    TVX_Parameter* AddParameterSeparator(const char* name = nullptr, const char* hint = nullptr);
    // Removes and deletes the entry bound to `data`; nothing when none is.
    void DeleteParameter(const void* data);
    // First top-level entry bound to `data`; null when none.
    TVX_Parameter* FindParameter(const void* data);
    // First top-level entry whose name equals `name` ignoring case.
    TVX_Parameter* FindParameter(const char* name);

    // ---- Drag helpers (TVX_Tool_Input.cpp) ----
    void GetTwoDimRotationFromViewportMotion(TVX_Viewport* viewport, float dx, float dy, float& horizontalAngle,
                                             float& verticalAngle, float* matrix);
    // Degrees for a pointer distance in pixels (see the .cpp for the spans).
    static float GetAngleFromPixelDistanceInDegrees(float pixels);
    // y1 - y0, times the viewport's zoom factor when `zoomed`.
    static float GetOneDimStrength(TVX_Mesh* mesh, TVX_Viewport* viewport, float x0, float y0, float x1, float y1,
                                   bool zoomed);
    // ((x1 - x0) zoom, (y1 - y0) zoom height / width).
    static void GetTwoDimStrength(TVX_Mesh* mesh, TVX_Viewport* viewport, float out[2], float x0, float y0,
                                  float x1, float y1);
    // The value a brush-adjustment drag sets: (currentY - pressY) plus the
    // initial value, cut to thousandths toward zero, clamped to 0..1.
    static float GetValueForBrushAdjustment(TVX_Tool* tool);

    // ---- Members ----
    bool inUse = false;                  // between BeforeUse and AfterUse
    float pressure = 0.0f;               // tablet pressure of the last press or motion, 0..1
    bool dirHoriz = true;                // direction switches
    bool dirVert = true;
    bool dirDepth = false;
    float sensitivityFactor = 1.0f;      // 0.1 in sensitive mode
    bool sensitiveMode = false;          // fine mouse mode of the current use
    int headerParameterCount = 0;        // entries UpdateHeaderParameters put first
    TVX_GL_Texture* cursorImage = nullptr;     // not owned
    TVX_GL_Texture* altCursorImage = nullptr;  // not owned; drawn while Alt is held
    TVX_GL_Texture* iconImage = nullptr;       // not owned
    TVX_ToolList* toolList = nullptr;    // not owned; set by the tool manager
    int cursorHotSpotX = 0;              // pixel of the cursor image on the pointer, from left
    int cursorHotSpotY = 0;              // ... from top
    bool altAtPress = false;
    bool shiftAtPress = false;
    bool ctrlAtPress = false;
    bool motionStarted = false;
    bool firstMotion = false;
    int motionCount = 0;                 // motion events since the last press
    bool lockMotionX = false;            // Shift axis constraint of the current drag
    bool lockMotionY = false;
    uint32_t flags = ToolFlags_Default;  // capability flag word
    bool rebuildParametersOnShow = true;
    int lastButton = -1;                 // 0 left
    int lastState = -1;                  // 0 pressed, 1 released
    float pressTime = 0.0f;              // seconds on the application's running timer
    bool moved = false;                  // a motion since the last press or draw
    KZMList<TVX_Parameter*> parameters;  // owned entries
    float pressX = 0.0f, pressY = 0.0f;  // last press, tool coordinates
    float previousX = 0.0f, previousY = 0.0f;  // previous dab (stroke tools)
    float currentX = 0.0f, currentY = 0.0f;    // last mouse event

protected:
    // Appends `entry` (or inserts it at `at` when at >= 0) and returns it.
    TVX_Parameter* AddParameter(TVX_Parameter* entry, const char* hint, int at = -1);
};
