#pragma once
// TVX_ViewportManager: the four viewports of the program and the display
// state they share (current viewport, layout, display modes, the special
// display mode, flashing, wire frame and background colours), the geometric
// questions tools ask of a viewport (picking, culled octree nodes, the
// display box, the selection's depth) and the drawing of a viewport: the
// decision whether its cached picture can be shown again, and which view and
// back end render it otherwise.
//
// One manager lives for the whole run (the application's manager hub owns
// it); it owns its four viewports and their render setups. While it exists
// TVX_GetViewportManager() names it and g_currentViewportMatrix points at the
// current viewport's CombinedMatrix.
//
// What lives above this floor (tool manager, object manager, map and brush
// tile managers, the window) is reached through TVX_RenderHooks.h.
//
// Threads: the GUI thread, except GetCulledOctreeNodeQueue and
// GetListOfNonCulledOctreeNodes_Recurse, which workers may call while
// nobody changes the mesh's octree (and, for the queue, the viewport's
// matrices; the recursion can be given a copy of the camera).

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/KZMList.h"
#include "core/KZMMath.h"
#include "core/KZMTimer.h"
#include "render/raster/TVX_RenderSetup.h"
#include "render/raster/TVX_Viewport.h"

template <class T>
class TKZMOctreeNode;
class TKZMMaterialChannel;
class TVX_Mesh;
class TVX_MeshRoot;

// Layouts of the viewports; those a layout leaves out are not Shown.
enum eViewportConfig : int {
    eViewportConfig_Single = 0,          // viewport 0 alone
    eViewportConfig_SideBySide = 1,      // 0 and 1 side by side
    eViewportConfig_AboveEachOther = 2,  // 0 and 1 above each other
    eViewportConfig_OneOverTwo = 3,      // 0 over the full width; 1 and 2 side by side
    eViewportConfig_Grid = 4,            // all four, 2 x 2
    eViewportConfig_MainAndColumn = 5,   // 0 large, 1 to 3 in a column beside it (the default)
};

// A display mode that overrides every viewport's own.
enum eSpecialDisplayMode : int {
    eSpecialDisplayMode_None = 0,
    eSpecialDisplayMode_HotSelection = 1,  // selection weights as colours
    eSpecialDisplayMode_BrushTile = 2,
    eSpecialDisplayMode_QuickRender = 3,   // in the main viewport only
    eSpecialDisplayMode_ResolutionVisualizer = 4,
};

// Commands the manager queues (handled by the command floor).
inline constexpr int TVX_Command_AllViewportsChanged = 7033;
inline constexpr int TVX_Command_RefreshViewportControls = 15007;

// Views of the renderer's view table, as DrawViewport assigns them.
enum : int {
    TVX_View_DisplayGroupColors = 1,
    TVX_View_MaterialColors = 2,
    TVX_View_ShinyGrey = 4,
    TVX_View_HotSelection = 5,
    TVX_View_BrushTile = 6,
    TVX_View_ResolutionVisualizer = 7,
    TVX_View_QuickRender = 8,
    TVX_View_CurrentMapLayer = 9,
    TVX_View_CurrentMapChannel = 10,
};

// g_currentViewportMatrix (mesh/TKZMPolyMesh.h) points at the current
// viewport's CombinedMatrix while a viewport manager exists; workers take a
// copy when they start.

class TVX_ViewportManager;
// The manager of the run; null while none exists.
TVX_ViewportManager* TVX_GetViewportManager();
// OnAllViewportsChanged of the run's manager; nothing while none exists.
void TVX_AllViewportsChanged();

// Appends to `list` the nodes below `node` that are in the viewport's view
// volume (with `testView`) and whose screen box meets the rectangle rectMin..
// rectMax (x and y used; no test unless both are given); split and empty
// nodes are replaced by their children. Any thread, see above.
void GetListOfNonCulledOctreeNodes_Recurse(std::vector<TKZMOctreeNode<int>*>& list, TKZMOctreeNode<int>* node,
                                           const TKZM3DViewport* viewport, bool testView, const TVX_Vector3* rectMin,
                                           const TVX_Vector3* rectMax);

class TVX_ViewportManager {
public:
    // Four viewports, each with its own render setup; viewport 0 maximized,
    // then InitializeViewports.
    TVX_ViewportManager();
    ~TVX_ViewportManager();
    TVX_ViewportManager(const TVX_ViewportManager&) = delete;
    TVX_ViewportManager& operator=(const TVX_ViewportManager&) = delete;

    // ==== Viewport set and display state ====

    // Names ("Main", "Aux 1".."Aux 3"), indices, cull flags and layers reset;
    // configuration 5; viewport 0 front without auto view, 1 top, 2 left and
    // 3 back with auto view and view-locked.
    void InitializeViewports();
    // Special mode 0, black wire frame, then InitializeViewports. A new project.
    void UseDefaultSettings();
    // Once OpenGL is there: the cached frames' grab mode, fastest smoothing hints.
    void InitializeAfterMainWindowCreated();

    TVX_Viewport* CurrentViewport() const { return Viewport(CurrentViewportIndexValue); }
    int CurrentViewportIndex() const { return CurrentViewportIndexValue; }
    // Null outside 0..3.
    TVX_Viewport* Viewport(int index) const;
    eViewportConfig Configuration() const { return ConfigurationValue; }
    void SetConfiguration(eViewportConfig config) { ConfigurationValue = config; }
    bool DoFlashSelection() const { return FlashSelection != 0; }

    // Background changed; for 0..3 the viewport becomes current (matrix
    // pointer, finished navigating, command 7033); the current tool hears of
    // the change; the map manager rebuilds its overdraw when it differs.
    void SetCurrentViewportIndex(int index);
    // A viewport not among the four counts as index 0. Nothing when current.
    void SetCurrentViewport(TVX_Viewport* viewport);

    // 1 while the tool manager selects or the selection flashes, else SpecialDisplayMode.
    int GetSpecialDisplayMode() const;
    void SetSpecialDisplayMode(int mode);
    void ToggleSpecialDisplayMode(int mode);
    void SetViewportDisplayMode(TVX_Viewport* viewport, int mode);
    void SetViewportDisplayChannel(TVX_Viewport* viewport, const char* channel);
    // True for "Bump" and "Displacement" (any case).
    static bool DoesChannelInvalidateSubDRender(const TKZMMaterialChannel* channel);
    static bool DoesChannelInvalidateSubDRender(const char* channelName);
    // The name shown for a display mode: "Display Group Colors", "Material
    // Colors", the viewport's channel name, "Shiny Grey"; "" for others.
    static std::string GetDisplayModeName(const TVX_Viewport* viewport, int mode);

    void SetFlashSelection();
    void ClearFlashSelection();
    void SetFlashLayerColors();
    // After each complete interface frame: a flashed state restarts the
    // timer, requests a redraw and is cleared.
    void AfterFullInterfaceDrawn();

    void ChangeWireframeColor();
    void ChangeBackgroundColor1();
    void ChangeBackgroundColor2();
    void ChangeBothBackgroundColors();
    void RevertBackgroundColors();
    // Every setup drops its captured background; the pattern is made again.
    void OnBackgroundChanged();
    void SetRenderedSceneStatus(int status);

    // ==== Picking and culling queries ====

    // The nearest front-facing polygon under (x, y) of the viewport (normalised
    // device coordinates). Unless `baseMeshOnly` each mesh's editing
    // subdivision level is searched instead; with `resolveOwner` a hit names
    // the owning mesh and its polygon. `hitPoint` (may be null) receives x, y
    // and the depth. rectMin and rectMax are accepted and not used. Large
    // leaves are searched through their picking boxes (TVX_PickBoxes.h),
    // which it makes and refits: the GUI thread only.
    bool GetClosestPolygonAndMesh(TVX_Viewport* viewport, TVX_MeshRoot*& mesh, int& polygon, float x, float y,
                                  float* rectMin, float* rectMax, bool baseMeshOnly, bool resolveOwner,
                                  TVX_Vector3* hitPoint);
    // The nodes below `node` that the mesh's cull test keeps; the caller owns the queue.
    static TVX_Queue<TKZMOctreeNode<int>*> GetCulledOctreeNodeQueue(TVX_Mesh* mesh, TVX_Viewport* viewport,
                                                                   TKZMOctreeNode<int>* node, int depth, int extra,
                                                                   bool cullOutsideView, bool cullFacingAway,
                                                                   bool cullOutsideRect, const TVX_Vector2* rectMin,
                                                                   const TVX_Vector2* rectMax, bool withMirror);
    // The world box of all objects: each mesh box's eight corners through the
    // object's matrix. -1..1 without objects; a box of no size grows by 0.5.
    static void GetDisplayBoundingBox(const TVX_Viewport* viewport, TVX_Vector3& min, TVX_Vector3& max);
    // Moves the current viewport's look-at point to the selection's weighted depth.
    void DoAutoCalculateDepthLookAt();

    // ==== Navigation (TVX_ViewportManager_Navigation.cpp) ====
    // Cameras change only through the camera's setters, so a navigation-
    // locked viewport keeps its view; most operations record the camera in
    // the navigation history first.

    // Pans the current viewport by (dx, dy) normalised device units.
    void MoveViewport(float dx, float dy);
    // Coordinate `axis` (0 x, 1 y, 2 z) of the look-at point becomes 0, or
    // the middle of the objects' box on that axis; other axes do nothing.
    void ZeroViewport(TVX_Viewport* viewport, int axis);
    void CentreViewport(TVX_Viewport* viewport, int axis);
    // Frames the selection (unless Shift is held) or all objects in the
    // current viewport, or in every shown viewport.
    void ResetCurrentViewport();
    void ResetAllViewports();
    // Every shown auxiliary viewport with auto view takes the camera of the
    // viewport it follows, or the main viewport's seen from its own
    // standard view; only those that changed are redrawn.
    void ProcessAutoViewports();
    // A new layout; layout 5 restores the top, left and back auto views.
    void ChangeViewportSetup(eViewportConfig config);
    // A navigation drag begins: with `autoDepth` the look-at depth follows
    // the selection.
    void OnBeforeNavigating(bool autoDepth);

    // ==== Drawing ====

    // Draws one viewport into the current canvas (from its cache, or through
    // a frame renderer made for this drawing).
    void DrawViewport(TVX_Viewport* viewport, bool noCache);
    // Status 2, cache and pixels dropped, tiling stale, matrices rebuilt.
    void OnSingleViewportChanged(TVX_Viewport* viewport);
    void OnAllViewportsChanged();
    // Shown viewports with a status request a redraw; a flash older than
    // 0.5 s redraws every shown viewport once.
    void OnIdle();
    // Ends a camera change of the current viewport: viewport-dependent
    // workers cancelled, matrices rebuilt, optionally the look-at depth from
    // the selection, command 15007.
    void OnFinishedNavigating(bool autoDepth);

    // What DrawViewport decided for its last drawing (tests and benchmarks).
    struct DrawDecision {
        bool fromCache = false;   // the cached frame was drawn
        bool cached = false;      // the result was grabbed as the cached frame
        int view = 0;
        int renderType = 0;
        bool useDisplayLists = false;
        unsigned int renderFlags = 0;
    };
    const DrawDecision& GetLastDrawDecision() const { return lastDecision; }

    // ==== Fields (settings and bookkeeping others write) ====
    int CurrentViewportIndexValue = 0;   // 0..3
    eViewportConfig ConfigurationValue = eViewportConfig_MainAndColumn;
    std::array<std::unique_ptr<TVX_Viewport>, 4> Viewports;  // owned; 0 is the main viewport
    unsigned char FlashSelection = 0;    // the next drawing shows the selection highlighted
    unsigned char FlashLayerColors = 0;  // the next drawing shows the display-group colours
    int SpecialDisplayMode = 0;          // eSpecialDisplayMode
    int MouseOverViewportIndex = -1;     // written by the main window; -1 none
    int MouseDownViewportIndex = -1;
    unsigned char ConfigurationLoaded = 0;  // the project set "ViewportConfiguration"
    float WireframeColor[3] = {0.0f, 0.0f, 0.0f};  // overlays, RGB 0..1
    TKZMTimer FlashTimer;                // time since a flash was shown
    unsigned char IsNavigating = 0;      // a tool moves the camera or objects
    int MouseX = 0;                      // last pointer position over a viewport, pixels
    int MouseY = 0;

private:
    // Every viewport whose Shown flag is set.
    void ForEachShownViewport(void (TVX_ViewportManager::*action)(TVX_Viewport*));
    // Both background colours through the colour dialog (`which` 0, 1, or 2 for both).
    void ChangeBackgroundColors(int which);
    // Full surface change, then OnSingleViewportChanged for every shown viewport.
    void RedrawAllShown();

    std::array<std::unique_ptr<TVX_RenderSetup>, 4> setups;  // owned; each viewport's RenderSetup
    DrawDecision lastDecision;
};
