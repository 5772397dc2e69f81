#pragma once
// The orthographic camera and display state of one of the four viewports.
//
// The camera builds its model-view, projection, combined and inverse matrices
// from the look-at point, the rotation and the zoom (TKZM3DViewport), by
// formula: no OpenGL context is needed to use a viewport. Besides the camera
// a viewport keeps what the renderer shows in it (display mode, material
// channel, display layer), a link to the render setup that receives its
// software frames, and a cached copy of its last drawn frame.
//
// Positions handed between tools, picking and culling are normalised device
// coordinates of CombinedMatrix: x and y in -1..1 across the viewport (y up),
// z growing away from the viewer.
//
// Stored as the "viewport" text block of the project file (one per viewport,
// the value of its header line being the viewport's index), with the
// display layer's keys inline after the viewport's own; see SaveToStream_Text.
//
// Threads: the GUI thread, except GetValidationCounter (any thread).

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/TKZM3DViewport.h"
#include "core/gl/TKZMGrabTexture.h"
#include "core/TVX_Thingy.h"

class TVX_DepthBuffer;
class TVX_Layer;
class TVX_Object;
class TVX_RenderSetup;

// What FrameView looks at.
enum TVX_Framing_Style {
    TVX_Framing_Object = 0,     // the given object
    TVX_Framing_Selection = 1,  // the selected vertices of every object
    TVX_Framing_All = 2,        // every object
};

enum class TVX_StandardView { Front, Back, Left, Right, Top, Bottom };

// The command FrameView queues (the event's owner id is the viewport's id);
// its handler refreshes that one viewport.
inline constexpr int TVX_Command_SingleViewportChanged = 7032;
// Longest material channel name a viewport keeps, in bytes; longer loaded
// names are cut.
inline constexpr size_t TVX_Viewport_MaterialChannelNameLimit = 259;

// The fixed rotation of a standard view (front, back, ...), before the
// global orientation.
void TVX_GetStandardViewRotation(TVX_StandardView view, float* out);
// The matrix a standard view turns to: the global orientation, then the
// view's fixed rotation.
void TVX_GetStandardViewMatrix(TVX_StandardView view, float* out);
// The application's global orientation (16 floats, not owned; it must outlive
// its use). Null, the start value, stands for the identity.
void TVX_SetGlobalOrientationMatrix(const float* matrix);
// The matrix set there; null for the identity.
const float* TVX_GetGlobalOrientationMatrix();

// FrameView's view of the scene, installed by the scene model. The source
// calls `visit` with the world-space position (the object's matrix applied)
// of every point the style frames:
//   object:    every vertex of the object's mesh that is not hidden;
//   selection: for every object with selected vertices that is not
//              completely locked, every vertex that is not hidden whose weld
//              target (the vertex itself without welding) is selected, at the
//              target's position;
//   all:       every vertex that is not hidden of every object.
// It returns false only for the object style when there is nothing to look
// at (no object, no mesh, or a mesh without vertices); FrameView then does
// nothing at all. Without a source the object style does nothing and the
// other two find no points.
using TVX_FramingPointVisitor = std::function<void(const TVX_Vector3& worldPoint)>;
using TVX_FramingPointSource =
    std::function<bool(TVX_Object* object, TVX_Framing_Style style, const TVX_FramingPointVisitor& visit)>;
void TVX_AssignFramingPointSource(TVX_FramingPointSource source);

// The box of the points a style frames, as FrameView folds them in visiting
// order: the first point sets it, then a side moves only to a coordinate
// beyond it (a coordinate that is not a number never moves one; of equal
// extremes the earlier stays). `examined` is the point source's answer;
// `found` false when no point was visited (the box is then zeros).
struct TVX_FramingBox {
    bool examined = false;
    bool found = false;
    TVX_Vector3 min, max;
};
// The scene model may also install the box at once, the same bits as folding
// its point source's points (a million-vertex scene is framed in parallel).
// Assigning a point source removes the box source: the box must be that
// source's, so it is installed after it.
using TVX_FramingBoxSource = std::function<TVX_FramingBox(TVX_Object* object, TVX_Framing_Style style)>;
void TVX_AssignFramingBoxSource(TVX_FramingBoxSource source);
// The framed box: the box source's when one is installed, else the fold of
// the point source's points (without either: examined only for the other
// two styles, nothing found).
TVX_FramingBox TVX_FindFramingBox(TVX_Object* object, TVX_Framing_Style style);

class TVX_Viewport : public TKZM3DViewport, public virtual TVX_Thingy {
public:
    // Registers the viewport for lookup by id and gives it a default layer.
    TVX_Viewport();
    // Clears ViewLocked and frees what the viewport owns; the render setup is
    // not the viewport's to free.
    ~TVX_Viewport() override;

    // --- The "viewport" block ---
    // Writes, at the current depth, the header "viewport<TAB>index" and "{"
    // (only with `asBlock`), the basic item keys, "RotationMatrix" and
    // "DefaultRotationMatrix" (16 numbers, each followed by a blank),
    // "LookAt", "Zoom", "Current", "ViewLocked" (the camera lock as
    // IsLocked reports it), "AutoView", "CopyViewportIndex", "Maximized",
    // "DisplayMode", "MaterialChannelName", then the layer's keys as plain
    // lines, and "}". False when a write failed.
    bool SaveToStream_Text(FILE* file, bool asBlock) override;
    // Marks the viewport Loaded, then takes its own keys (case-sensitive),
    // past both locks; a matrix, "LookAt", "Zoom", "AutoView" or "ViewLocked"
    // value without the count of numbers it needs changes nothing and is not
    // taken. Any other key goes to the layer, whose answer is returned.
    bool LoadFromStream_Text_ConsiderCommand(FILE* file, const char* key, const char* value) override;
    // Reads the block. The basic keys ("Name", "ReadOnly", "Collapsed",
    // "ID") before the viewport's own keys are the viewport's; from the first
    // basic key after one of its own keys on they, and "Current", are the
    // layer's, as SaveToStream_Text writes them. "Current" before that is
    // the viewport's own key only.
    bool LoadFromStream_Text(FILE* file) override;

    // --- Camera matrices (formulas in the .cpp) ---
    // ModelViewMatrix = T(-LookAt), RotationMatrix, S(1 / zoom factor), T(0, 0, -CameraDistance).
    void SetupModelViewMatrix();
    // InverseProjectionMatrix, InverseModelViewMatrix and InverseCombinedMatrix.
    void SetupInverseMatrix();
    // Fits the clip distances to the scene box, rebuilds every matrix,
    // ViewDirection and the view-volume planes. With a current OpenGL context
    // it also leaves GL's projection matrix at the identity with the matrix
    // mode at projection; without one it touches no GL state.
    void SetupMatrix(const TVX_Vector3& boxMin, const TVX_Vector3& boxMax);
    // Loads ProjectionMatrix and ModelViewMatrix into OpenGL (matrix mode left
    // at model-view). Nothing without a current context.
    void LoadMatricesIntoGL() const;

    // --- Standard views: AutoView = autoView, no viewport followed, the view's
    // matrix through the gated rotation setter, and (always) DefaultRotationMatrix ---
    void SetToStandardView(TVX_StandardView view, bool autoView);
    void SetToFront(bool autoView) { SetToStandardView(TVX_StandardView::Front, autoView); }
    void SetToBack(bool autoView) { SetToStandardView(TVX_StandardView::Back, autoView); }
    void SetToLeft(bool autoView) { SetToStandardView(TVX_StandardView::Left, autoView); }
    void SetToRight(bool autoView) { SetToStandardView(TVX_StandardView::Right, autoView); }
    void SetToTop(bool autoView) { SetToStandardView(TVX_StandardView::Top, autoView); }
    void SetToBottom(bool autoView) { SetToStandardView(TVX_StandardView::Bottom, autoView); }

    // Sets AutoView; with a source follows it (CopyViewportIndex = its index)
    // and takes its rotation, look-at point and zoom through the gated
    // setters; without one only clears CopyViewportIndex.
    void CloneViewport(const TVX_Viewport* source, bool autoView);
    // Everything that describes the view, past the navigation lock: the
    // rectangle and Aspect, ViewportIndex, the combined, inverse combined,
    // rotation, inverse rotation and default rotation matrices, LookAt and
    // Zoom, AutoView, ViewLocked, CopyViewportIndex, Current, Maximized,
    // DisplayMode, MaterialChannelName, the layer's options and ScreenOffset.
    // Not copied: ModelViewMatrix, ProjectionMatrix, the clip distances,
    // CameraDistance, the cached frame and the render setup.
    void Copy(const TVX_Viewport* source);

    // Centres the view on the framed points and zooms so that their bounding
    // sphere fits the viewport's height. When the object or selection style
    // finds no point, warns "No points have been selected." (not repeated)
    // and changes nothing. On success queues TVX_Command_SingleViewportChanged.
    void FrameView(TVX_Object* object, TVX_Framing_Style style);
    // FrameView with the box found already (TVX_FindFramingBox for the same
    // object and style): framing several viewports on one scene finds it once.
    void FrameBox(const TVX_FramingBox& box, TVX_Framing_Style style);

    // On-screen size, in normalised device units, of a world segment of
    // length |length| along the screen's horizontal (outX) and vertical (outY).
    void GetUVBuffersForDisplacements(float& outX, float& outY, float length) const;

    // --- Frame cache (OpenGL, GUI thread; without a current context nothing
    // is grabbed and nothing drawn) ---
    // Grabs the viewport's rectangle (ViewportY counted from the top of the
    // window) from the current frame buffer into CachedFrame.
    void OnCacheViewport();
    bool IsCachedViewportValid() const { return CachedFrame.IsValid(); }
    // Draws the grab back at the viewport's place; nothing when not valid.
    void DrawCachedViewport();
    // Anything that changes the view calls this; the textures are kept for
    // the next grab.
    void InvalidateCachedViewport() { CachedFrame.Invalidate(); }

    // --- Rendered-scene status: 0 up to date, 1 part changed, 2 render all ---
    // Raises the status to `status` (never lowers it).
    void SetRenderedSceneStatus(int status);
    void ClearRenderedSceneStatus() { RenderedSceneStatus = 0; }

    // The depth buffer of the render setup; null without a setup.
    TVX_DepthBuffer* GetDepthBuffer() const;
    // The pixel size of the render setup's colour image and its RGB output,
    // per-pixel colour and mask images. Only non-null pointers are written;
    // `extra` never is. Without a render setup: 0 x 0 and null images.
    void GetRenderedPixelInfo(int* width, int* height, unsigned char** colour, unsigned char** pixelColour,
                              int** extra, unsigned char** pixelMask) const;
    // True while RenderedPixels holds data.
    bool IsRenderedImageDisplayed() const { return !RenderedPixels.empty(); }
    void ClearRenderedPixels();

    // Any thread: ValidationCounter under ValidationMutex.
    int GetValidationCounter() const;

    TVX_Layer* GetLayer() const { return Layer.get(); }

    int RenderedSceneStatus = 2;         // 0 cached frame current, 1 part of the scene changed, 2 render all
    int ValidationCounter = 0;           // lets the polygon culler tell that its results are stale
    int DrawStamp = 0;                   // the application's frame counter at the last drawing
    TVX_RenderSetup* RenderSetup = nullptr;  // not owned; the viewport manager creates and assigns it
    int CopyViewportIndex = -1;          // viewport followed in auto view; -1 none
    float CameraDistance = 0.0f;         // eye distance along the view axis, set by SetupMatrix
    float InverseModelViewMatrix[16];    // eye to world
    float InverseProjectionMatrix[16];   // normalised device coordinates to eye
    TKZMGrabTexture CachedFrame;         // the last drawn frame, grabbed from the window; not valid at first
    unsigned int PolygonCullFlag = 0;    // 1 << (20 + ViewportIndex), set by the viewport manager
    unsigned int UVCullFlag = 0;         // likewise, for texture-coordinate culling
    unsigned char Loaded = 0;            // a key of the viewport's text block was read
    unsigned char Current = 0;           // the viewport was current when saved
    unsigned char Maximized = 0;         // fills the whole canvas
    std::vector<unsigned char> RenderedPixels;  // stays empty: nothing takes a copy
    int RenderedPixelsWidth = 0;
    int RenderedPixelsHeight = 0;
    int DisplayMode = 3;                 // 1 group colours, 2 material colours, 3 channel, 4 shiny grey
    std::string MaterialChannelName = "Color";  // channel shown in display mode 3

protected:
    void LoadFromStream_Text_ConsiderKeyLine(FILE* file, const char* key, const char* value) override;

private:
    mutable std::mutex ValidationMutex;    // guards ValidationCounter
    bool ownKeysRead = false;              // the block being read has shown a key of the viewport's own
    bool readingLayerKeys = false;         // ... and then a basic key: the layer's part has begun
    std::unique_ptr<TVX_Layer> Layer;      // owned display options
};
