#pragma once
// What the viewports and the frame renderer ask of the managers and the
// window, which live on higher floors or are not built yet: the object
// manager's object queue and surface changes, the tool manager's state, the
// map and brush tile managers, the application's colours and frame counter,
// the widget kit's brightness, the window's redisplay and the capture of the
// on-screen background.
//
// Each service is a hook (KZMHook) whose fallback is right when the service
// does not exist yet: no objects, no tool busy, nothing to tell, the
// application's start colours kept here. The composition root installs the
// real ones; tests install doubles, and every hook returns to its fallback
// between tests (KZMHookBase::ResetAll).
//
// Threads: install on the GUI thread while no frame runs; every hook here is
// called on the GUI thread only (the frame thread and the node workers call
// none of them).

#include <functional>
#include <vector>

#include "core/KZMMath.h"

class TVX_LayerDefinition;
class TVX_MeshRoot;
class TVX_Object;
class TVX_Viewport;

// ---- Object manager ----------------------------------------------------------------------

// The objects of the object tree in tree order: flags 0 every object, 1 only
// those whose mesh has selected vertices and that are not completely locked.
// Fallback: none.
std::vector<TVX_Object*> TVX_Render_GetObjectQueue(int flags);
void TVX_Render_AssignObjectQueue(std::function<std::vector<TVX_Object*>(int flags)> source);
// Every surface changed: the object manager sets each viewport's rendered
// scene status to 2. Fallback: nothing.
void TVX_Render_OnFullSurfaceChanged();
void TVX_Render_AssignOnFullSurfaceChanged(std::function<void()> hook);
// The scene scale (1 for a new project). Fallback: 1.
float TVX_Render_GetSceneScale();
void TVX_Render_AssignSceneScale(std::function<float()> source);

// ---- Tool manager ------------------------------------------------------------------------

// The tool manager's state; fallback: nothing in progress.
struct TVX_ToolState {
    bool selecting = false;        // the current tool is selecting (IsSelecting)
    bool deforming = false;        // a deformation is in progress (IsDeforming)
    bool currentIsDeformer = false;  // the current tool is a deformer
    bool hardwareRendering = false;  // the current tool needs OpenGL drawing (RequiresHardwareRendering)
};
TVX_ToolState TVX_Render_GetToolState();
void TVX_Render_AssignToolState(std::function<TVX_ToolState()> source);
// The current tool's OnViewportChanged(old, new); either may be null.
// Fallback: nothing (no current tool).
void TVX_Render_OnToolViewportChanged(TVX_Viewport* oldViewport, TVX_Viewport* newViewport);
void TVX_Render_AssignOnToolViewportChanged(std::function<void(TVX_Viewport*, TVX_Viewport*)> hook);

// ---- Map manager ---------------------------------------------------------------------------

// OnMapTopologyChanged (rebuilds the maps' overdraw buffers). Fallback: nothing.
void TVX_Render_OnMapTopologyChanged();
void TVX_Render_AssignOnMapTopologyChanged(std::function<void()> hook);
// Composes the paint layers of every map (ResolveMapLayers). Fallback: nothing.
void TVX_Render_ResolveMapLayers();
void TVX_Render_AssignResolveMapLayers(std::function<void()> hook);
// The paint-layer group invalidates every layer (InvalidateAllLayers). Fallback: nothing.
void TVX_Render_InvalidateAllPaintLayers();
void TVX_Render_AssignInvalidateAllPaintLayers(std::function<void()> hook);

// ---- Brush tile manager --------------------------------------------------------------------

// InvalidateTiledPixels. Fallback: nothing.
void TVX_Render_InvalidateTiledPixels();
void TVX_Render_AssignInvalidateTiledPixels(std::function<void()> hook);
// Whether the manager holds a brush image (HasBrushImage set and BrushImage
// with pixels and a size). Fallback: false.
bool TVX_Render_HasBrushImage();
void TVX_Render_AssignHasBrushImage(std::function<bool()> source);
// Clears the manager's HasBrushImage. Fallback: nothing.
void TVX_Render_ClearBrushImageFlag();
void TVX_Render_AssignClearBrushImageFlag(std::function<void()> hook);
// What the brush tile view (view 6) draws with: the colourised brush image's
// RGB part (3 bytes a pixel) and alpha part (1 byte a pixel, or null) of
// width x height, and the two grid colours its checker shows through.
struct TVX_BrushTileViewImages {
    const unsigned char* rgb = nullptr;    // null: no brush image, nothing is drawn
    const unsigned char* alpha = nullptr;  // null: opaque
    int width = 0, height = 0;
    unsigned char gridA[3] = {0, 0, 0};    // the cells of odd parity
    unsigned char gridB[3] = {0, 0, 0};
};
// The brush tile manager as the brush tile view reads it. The frame asks for
// the images on the GUI thread when it starts; its node workers then call
// GetTiledUVMapForVertex from many threads at once, which must only read.
class TVX_BrushTileViewSource {
public:
    virtual ~TVX_BrushTileViewSource() = default;
    // GUI thread; the pixels stay in place until the frame has ended.
    virtual TVX_BrushTileViewImages GetBrushTileViewImages() = 0;
    // The OpenGL view's texture: the colourised brush image's thumbnail over
    // the two background colours, made current; 0 without a brush image or
    // a context. GUI thread.
    virtual unsigned GetBrushTileThumbnailTexture(float* background1, float* background2)
    {
        (void)background1;
        (void)background2;
        return 0;
    }
    // The brush-image coordinates (u, v, w) of `position` on a polygon whose
    // centre is `reference`, for the viewport's tiling. Any thread.
    virtual void GetTiledUVMapForVertex(const TVX_Viewport* viewport, TVX_Vector3& out, const TVX_Vector3& position,
                                        const TVX_Vector3& reference, int vertex) const = 0;
};
// The manager, or null while there is none. Fallback: null (view 6 draws nothing).
TVX_BrushTileViewSource* TVX_Render_GetBrushTileViewSource();
void TVX_Render_AssignBrushTileViewSource(std::function<TVX_BrushTileViewSource*()> source);
// BeforeConsiderTiling(viewport copy of the frame). Fallback: nothing.
void TVX_Render_BeforeConsiderTiling(TVX_Viewport* viewport);
void TVX_Render_AssignBeforeConsiderTiling(std::function<void(TVX_Viewport*)> hook);

// ---- Application, widget kit and window ------------------------------------------------------

// The application's two background colours (3 floats each, 0..1; which 0 is
// BackgroundColor1b, 1 BackgroundColor2b), readable and writable. Fallback:
// two triples kept here, starting at the widget kit's default colours.
float* TVX_Render_BackgroundColor(int which);
void TVX_Render_AssignBackgroundColors(std::function<float*(int which)> source);
// The widget kit's default background colours (which 0 the first, 1 the
// second "B" colour). Fallback: the default theme's greys.
const float* TVX_Render_DefaultBackgroundColor(int which);
void TVX_Render_AssignDefaultBackgroundColors(std::function<const float*(int which)> source);
// The widget kit's interface brightness, 0..1. Fallback: 1.
float TVX_Render_InterfaceBrightness();
void TVX_Render_AssignInterfaceBrightness(std::function<float()> source);
// The application's frame counter (advanced once per displayed frame).
// Fallback: 0.
int TVX_Render_FrameCounter();
void TVX_Render_AssignFrameCounter(std::function<int()> source);
// Asks the main window to redraw at the next opportunity. Fallback: nothing.
void TVX_Render_PostRedisplay();
void TVX_Render_AssignPostRedisplay(std::function<void()> hook);
// A new layout: the main window forgets its maximized viewport panel.
// Fallback: nothing.
void TVX_Render_ForgetMaximizedPanel();
void TVX_Render_AssignForgetMaximizedPanel(std::function<void()> hook);
// Reads the canvas rectangle (x, y from the bottom, OpenGL window
// coordinates) as tightly packed RGB rows into `rgb` (width x height x 3
// bytes): the software frame's background. True when read. Fallback:
// KZMglReadPixels, which fails cleanly without an OpenGL context.
bool TVX_Render_CaptureBackground(int x, int y, int width, int height, unsigned char* rgb);
void TVX_Render_AssignCaptureBackground(std::function<bool(int, int, int, int, unsigned char*)> hook);
// The render manager's "RenderDoubleSided" setting, read by Quick Render
// frames. Fallback: false.
bool TVX_Render_QuickRenderDoubleSided();
void TVX_Render_AssignQuickRenderDoubleSided(std::function<bool()> source);

// ---- The managers' state the map and colour views read ---------------------------------------

// One placeholder picture of the map views: an RGB interface texture.
struct TVX_PlaceholderImage {
    const unsigned char* pixels = nullptr;  // null: not loaded
    int width = 0, height = 0;
    int bytesPerPixel = 3;
    bool Usable() const { return pixels && width > 0 && height > 0 && bytesPerPixel == 3; }
};

// What the map, colour and resolution views read of the managers, taken on
// the GUI thread when a frame starts (node workers call no manager).
struct TVX_FrameSceneState {
    TVX_LayerDefinition* currentMapLayer = nullptr;  // the map manager's current paint layer; null none
    int selectedVertexTotal = 0;   // the selection manager's TotalSelectedVertexCount
    int selectionType = 0;         // 0 vertices, 1 polygons
    bool selecting = false;        // a selection tool is selecting
    bool flashSelection = false;   // the viewports flash the selection
    std::vector<const TVX_MeshRoot*> symmetricMeshes;  // meshes symmetric editing applies to
    TVX_PlaceholderImage noUVMap;      // "NoUVMap"
    TVX_PlaceholderImage noMapApplied; // "NoMapApplied"

    bool Symmetric(const TVX_MeshRoot* mesh) const;
    // The tints of the map views: a selection exists in that mode.
    bool PolygonTint() const { return selectedVertexTotal != 0 && selectionType == 1; }
    bool VertexTint() const { return selectedVertexTotal != 0 && selectionType == 0; }
};
// The state for a frame over `objects`, asked on the GUI thread when the
// frame starts. Fallback: TVX_Render_ReadSceneState.
TVX_FrameSceneState TVX_Render_GetSceneState(const std::vector<TVX_Object*>& objects);
void TVX_Render_AssignSceneState(std::function<TVX_FrameSceneState(const std::vector<TVX_Object*>&)> source);
// The state as the application's managers hold it: the map manager's
// current paint layer, the selection manager's count, the application's
// selection type, the tool manager's selecting flag (TVX_Render_GetToolState),
// the viewport manager's flash, the symmetry manager's answer for each
// object's mesh, and the "NoUVMap" and "NoMapApplied" textures. Empty parts
// where a manager is missing.
TVX_FrameSceneState TVX_Render_ReadSceneState(const std::vector<TVX_Object*>& objects);
