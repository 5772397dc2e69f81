#pragma once
// The paint toolbox beyond the colour brush and the eraser, one file per
// brush: the colour and texture pickers, the geometric brushes (shape, line,
// flood fill) on their common base, the bleed brush, the three adjustment
// brushes, the retouch, clone and projection brushes, and the free helpers
// they share (the viewport's last render, the scanline triangle fill, the
// exact nearest-island bleed).
//
// Ownership: the tool manager creates one of each at start-up and keeps it
// (TVX_CreatePaintBrush).
// Threads: the GUI thread, unless a declaration says otherwise.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "paint/TVX_ColorBrush.h"
#include "paint/TVX_PaintImage.h"
#include "paint/TVX_TouchupBrush.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"

class KZMEvent;
class TVX_Parameter;
struct TVX_LineSegmentQuad;

// ---- Shared helpers ----

// The viewport's last software render: the lit frame (RGBA) or the unlit
// per-pixel colours (RGB), each with its own size; empty without a render.
TVX_PaintImageView TVX_ViewportRender(TVX_Viewport* viewport, bool unlit);
// The render's depth values (one float per pixel, 0 = background) and their
// row length; null without a float depth buffer.
const float* TVX_ViewportRenderDepth(TVX_Viewport* viewport, int& width, int& height);
// Commands of the interface the pickers and brushes queue.
inline constexpr int TVX_Command_FlashPrimaryColour = 12028;
inline constexpr int TVX_Command_FlashSecondaryColour = 12030;
inline constexpr int TVX_Command_RefreshToolInterface = 12015;
inline constexpr int TVX_Command_RefreshInterface = 12016;
inline constexpr int TVX_Command_UpdateWholeInterface = 15001;
inline constexpr int TVX_Command_RebuildActionPanel = 15002;

// The paint tool of a registry class name built in this floor (the colour
// brush and eraser included); null for any other name.
TVX_Tool* TVX_CreatePaintBrush(const char* className);

// ---- Colour picker ----

// Takes the colour under the pointer at the release into the primary colour,
// or with ALT into the secondary colour. Paints nothing.
class TVX_ColorGrabberBrush : public TVX_PaintBrush_BaseV3 {
public:
    // Text 900 "Color Picker", icon and cursor "EyeDropper" (hot spot 3, 16),
    // mirror and symmetry flags cleared.
    TVX_ColorGrabberBrush();
    bool CanActOnSelectionOnly() override { return false; }
    bool DirectionIsEnabled() override { return false; }
    bool IsDirectionEverUsed() override { return false; }
    bool OnMotion(TVX_Mesh*, TVX_Viewport*, float, float) override { return true; }
    void OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    bool DoCallOnDraw(TVX_Viewport* viewport) override { return TVX_Tool::DoCallOnDraw(viewport); }
    bool DrawsOwnMouseCursor() override { return TVX_Tool::DrawsOwnMouseCursor(); }
    // Only "Pick Unlit Colors".
    void UpdateParameters() override;
    // True at a press; at the release the colour is picked, false when the
    // pointer lies outside the render (nothing changes).
    bool OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y) override;

    bool pickUnlitColors = true;  // the unlit render, else the lit one
};

// ---- Texture picker ----

// Cuts a rectangle (or a freehand loop's box, masked) out of the viewport's
// render at the release and makes it the brush image, feathered.
class TVX_TextureGrabberBrush : public TVX_PaintBrush_BaseV3 {
public:
    // Text 898 "Texture Picker", icon "GrabTexture", no cursor image.
    TVX_TextureGrabberBrush();
    bool CanActOnSelectionOnly() override { return false; }
    bool DirectionIsEnabled() override { return false; }
    bool IsDirectionEverUsed() override { return false; }
    void UpdateParameters() override;
    // The press empties the path; the release picks (false: nothing picked).
    bool OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y) override;
    // Appends the pointer to the path.
    bool OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    void OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    bool DrawsOwnMouseCursor() override { return false; }

    bool freehand = false;         // the loop of the dragged path, else the rectangle
    bool pickUnlitColors = true;   // colours of the unlit render (alpha always from the lit one)
    float feather = 0.1f;          // soft edge, a fraction of the block's diagonal
};

// Feathers an RGBA block in place: `radius` passes that spread colour into
// fully transparent pixels, keeping every alpha (TKZMImageMap's
// BleedColorsInNullAlphaZone), then `radius` passes of a 3 x 3 box blur over
// the alpha alone, each sum over 9 also at the border (its BlurAlphaMap):
// the same bytes, with separable sums on the worker pool. Any thread; nothing
// for radius 0 or an empty block.
void TVX_FeatherBrushBlock(uint8_t* rgba, int width, int height, int radius);

// ---- Geometric brushes ----

// The base of the shape, line and flood fill brushes: the overlay is computed
// in one piece at the end of the stroke (ProcessOverlayGeometric) instead of
// being stamped; with tiling off the brush image is stretched over the
// geometry's box (the custom mapping).
class TVX_GeometryBrush : public TVX_TouchupBrush {
public:
    TVX_GeometryBrush();
    bool DirectionIsEnabled() override { return false; }
    bool IsDirectionEverUsed() override { return false; }
    bool CanUseSmartCulling() override { return false; }
    // The touch-up list with Thickness after the header, without Type,
    // Density, Spacing and Size.
    void UpdateParameters() override;
    // A switch of viewport drops the points drawn so far.
    void OnViewportChanged(TVX_Viewport* previous, TVX_Viewport* current) override;
    // Sets the custom-mapping flag at a left press when tiling is off.
    bool OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y) override;
    bool OnIdle(TVX_Mesh*, TVX_Viewport*) override { return true; }
    bool DrawsOwnMouseCursor() override { return TVX_Tool::DrawsOwnMouseCursor(); }
    // The current viewport only.
    bool DoCallOnDraw(TVX_Viewport* viewport) override;
    bool CanDrawPath() override { return false; }
    // The tiling switch alone.
    bool UseBrushTiling() override;
    bool WorkhorseRequiresColorBlending() override { return false; }
    bool RequiresHighResStampAtEnd() override { return false; }
    bool DoesUseWorkhorse() override { return false; }
    // Fits the brush image to the geometry's box, then the touch-up application.
    bool ApplyPaint(TVX_Mesh* mesh, TVX_Viewport* viewport) override;
    // The box (normalised) the brush image is stretched over; (x, y) the
    // last mouse position. Not necessarily sorted. False: no box.
    virtual bool GetBoundsForCustomTiling(float& left, float& lower, float& right, float& upper, float x, float y) = 0;
    // The box of the press point, (x, y) and every path point.
    void GetBoundsForCustomTilingFromPointList(float& left, float& lower, float& right, float& upper, float x,
                                               float y);
    // The overlay every geometric brush writes (the brush shape manager's),
    // sized to the viewport.
    TVX_ByteImage* PrepareOverlay(TVX_Viewport* viewport);

    float thickness = 0.1f;  // the line's thickness, normalised units
};

// Maps x, y and z from -1..1 to 0..1 (row-vector convention).
void GetMatrixFrom_NegOne_One_Space_To_Zero_One_Space(float out[16]);

// The shape brush: a filled rectangle, ellipse or polygon.
class TVX_CombinedGeometryBrush : public TVX_GeometryBrush {
public:
    TVX_CombinedGeometryBrush();
    void UpdateParameters() override;
    void OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    void ProcessOverlayGeometric(TVX_Viewport* viewport) override;
    bool DoUsePointToPoint() override { return shapeType == 2 && !freehand; }
    bool GetBoundsForCustomTiling(float& left, float& lower, float& right, float& upper, float x, float y) override;
    static bool Type_ListFunc(KZMEvent* event);

    // The fills on a W x H overlay; corners and centre in normalised units.
    void FillRectangle(TVX_ByteImage& overlay, float ax, float ay, float cx, float cy);
    void FillEllipse(TVX_ByteImage& overlay, float centreX, float centreY, float radiusX, float radiusY);
    void FillPolygon(TVX_ByteImage& overlay);

    int shapeType = 0;     // 0 rectangle, 1 ellipse, 2 polygon
    bool freehand = true;  // polygon: the dragged path, else clicked points and Enter
};
// Fill with the brush-tip shape, not solid; "Create from Center".
extern bool UseBrushShapeForGeometricBrush;
extern bool CentreClickGeometricBrush;
// The crossing-count inside test: 255 inside, 0 outside (bottom and left
// edges outside, top and right inside).
int InsidePolygon4_Return_255(const float* vertices, int count, float x, float y);
// Bilinear sample of an 8-bit image, clamped at its edges.
void GetColorFromMap_Mask_Clamp(uint8_t* dst, const uint8_t* pixels, int width, int height, float x, float y);

// The line brush: a thick polyline.
class TVX_ConnectedLineBrush : public TVX_GeometryBrush {
public:
    TVX_ConnectedLineBrush();
    void UpdateParameters() override;
    void OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    bool OverlayImageRequired() override { return false; }
    bool DoProcessOverlayOnMotion() override { return false; }
    void ProcessOverlayGeometric(TVX_Viewport* viewport) override;
    bool DoUsePointToPoint() override { return !freehand; }
    bool GetBoundsForCustomTiling(float& left, float& lower, float& right, float& upper, float x, float y) override;

    bool freehand = false;
    bool closePath = false;
};

// A corner of TVX_DoRasterizeTriangle: pixel coordinates, z carried.
struct TVX_TrianglePoint {
    float x, y, z;
};
// Fills triangle ABC (counter-clockwise with y up; others draw nothing) with
// 255 in an 8-bit image of width x height pixels, `stride` pixels a row,
// `bytesPerPixel` apart. Any thread; touches only `pixels`.
void TVX_DoRasterizeTriangle(const TVX_TrianglePoint& A, const TVX_TrianglePoint& B, const TVX_TrianglePoint& C,
                             int width, int stride, int height, uint8_t* pixels, int bytesPerPixel);

// The flood fill brush: the clicked region of the rendered viewport.
class TVX_FloodFillBrush : public TVX_GeometryBrush {
public:
    TVX_FloodFillBrush();
    bool CanUseNoCulling() override { return false; }
    bool CanUseBackfaceCulling() override { return false; }
    bool CanUsePerVertexCulling() override { return true; }
    void UpdateParameters() override;
    void OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    bool DoCallOnDraw(TVX_Viewport* viewport) override { return TVX_Tool::DoCallOnDraw(viewport); }
    bool OverlayImageRequired() override { return false; }
    bool DoBackfaceCulling(TVX_MeshRoot*) override { return true; }
    bool DoPerVertexCulling() override;
    bool DoProcessOverlayOnMotion() override { return false; }
    void ProcessOverlayGeometric(TVX_Viewport* viewport) override;
    bool GetBoundsForCustomTiling(float& left, float& lower, float& right, float& upper, float x, float y) override;

    float tolerance = 0.05f;  // 0 exact colour .. 1 any colour
};

// The four-connected fill of `overlay` (W x H, cleared by the caller) from
// (sx, sy): the pixels with depth > 0 whose R, G, B each lie within `m` of
// the seed's in the render (`bytesPerPixel` 3 or 4, row length
// `renderWidth`); the seed is always marked. Each pixel is marked as it is
// pushed, so it is taken once; the number of pixels marked. Any thread.
int TVX_FloodFillOverlay(TVX_ByteImage& overlay, const uint8_t* pixels, int bytesPerPixel, const float* depth,
                         int renderWidth, int sx, int sy, int m);

// ---- Bleed brush ----

class TVX_BleedBrush : public TVX_TouchupBrush {
public:
    TVX_BleedBrush();
    void UpdateParameters() override;
    float GetDensity() override { return 1.0f; }
    bool DoDrawGenericOverlayToolSpecific() override { return true; }
    void GetBrushColor4(float out[4]) override;
    bool UseBrushImage() override { return false; }
    bool CanDisplayBrushImage() override { return false; }
    // The stroke bleed of one triangle (paint threads, many at once): each
    // texel of the triangle and its 2-texel margin that lies outside the
    // islands (the overdraw buffer of the options, protectedPixels, not
    // 255) and whose nearest island texel within min(outer radius, 2) is
    // farther than the inner radius (squared distances; ties to the lower
    // row, then the left column) moves toward that texel's pre-stroke colour
    // by the stroke's alpha with the texel's mask, and its mask toward that
    // texel's mask, as Bleed RGB and Bleed Alpha Mask choose; every other
    // texel it reaches keeps its pre-stroke bytes. Lock Alpha Mask keeps the
    // mask. Nothing is written without an overdraw buffer (false).
    bool RasterizeTriangle(const TVX_RasterizeOptions& options, const TVX_BlendContext& context) override;
    // Its own rasterizer: never claimed.
    bool KeepsTexelsWithoutAlpha() override { return false; }
    // "Bleed Highlighted Maps".
    static bool FixHighlightedMaps(KZMEvent* event);
    // The whole-map bleed of every highlighted map: off the GUI thread, with
    // progress; Escape cancels and leaves every map as it was. The count of
    // maps bled, or -1 when cancelled.
    int BleedHighlightedMaps();

    float innerRadius = 1.0f;
    float outerRadius = 16.0f;
    bool bleedRGB = true;
    bool bleedAlphaMask = true;
};

// The whole-map bleed, exact and independent of the radius: every texel whose
// overdraw byte is not 255 takes the colour (`rgb`, `bytesPerPixel` a texel,
// when not null) and alpha mask value (`alpha`, when not null) of its nearest
// island texel (overdraw 255) by Euclidean distance, when that texel lies
// within the square of half-size round(outerRadius) around it and farther than
// innerRadius. Ties: the leftmost column, then the lowest row in it. Works on
// the worker pool, a block of rows at a time, with memory for a few blocks
// beside the images; its cost does not depend on the radius. `cancel` (may
// be null) is polled between blocks: a cancelled bleed returns false, with
// the images unchanged when it was set before the call and else partly bled
// (callers that must leave a map unchanged bleed a copy). Any thread.
bool TVX_BleedMapExact(const uint8_t* overdraw, uint8_t* rgb, int bytesPerPixel, uint8_t* alpha, int width,
                       int height, float innerRadius, float outerRadius, const std::atomic<bool>* cancel);

// ---- Adjustment brushes ----

extern float neutralizeLightness;
extern float neutralizeSampleRadius;
extern float EdgeEnhanceThickness;
extern bool samplingLightness;

class TVX_ColorCorrectionBrush : public TVX_TouchupBrush {
public:
    TVX_ColorCorrectionBrush();
    void UpdateParameters() override;
    bool DoDrawGenericOverlayToolSpecific() override;
};

class TVX_LightAdjustBrush : public TVX_TouchupBrush {
public:
    TVX_LightAdjustBrush();
    void UpdateParameters() override;
    bool DoDrawGenericOverlayToolSpecific() override;
    bool OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y) override;
    void OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    bool OnIdle(TVX_Mesh* mesh, TVX_Viewport* viewport) override;

    bool samplingAtLastIdle = false;
};

class TVX_TouchupEtcBrush : public TVX_TouchupBrush {
public:
    TVX_TouchupEtcBrush();
    void UpdateParameters() override;
    bool DoDrawGenericOverlayToolSpecific() override { return true; }
};

// ---- Retouch, clone and projection brushes ----

class TVX_RetouchBrush : public TVX_TouchupBrush {
public:
    TVX_RetouchBrush();
    bool UsingBrushImage() override { return false; }
    bool WorkhorseRequiresColorBlending() override { return GetBlendType() == 3; }
    bool DoDrawGenericOverlayToolSpecific() override { return GetBlendType() != 3; }
    TKZMImageMap* GetBrushImage() override { return nullptr; }
    TVX_PaintImageView GetStrokeSourceImage() override;
    void SetupRenderCallbacks() override;
    void OnRenderCurrentViewport(TVX_Viewport* viewport) override;
    float GetStepPercent() override;
    void UpdateParameters() override;
    // The Smudge sources from the finished touch-up render, indexed by the
    // render's own size (the pointer is scaled to it).
    void GenerateSmudgeImage(TVX_Viewport* viewport);
};

// Process-wide clone state.
extern bool CloneRefPointSet;
extern float CloneReferenceU, CloneReferenceV;
extern bool CloneOffsetDetermined;
extern bool CloneRefPointSetInThisMouseAction;

class TVX_CloneBrush : public TVX_TouchupBrush {
public:
    TVX_CloneBrush();
    bool UsingBrushImage() override { return false; }
    bool DoRenderCurrentViewport() override { return true; }
    bool DoDrawGenericOverlayToolSpecific() override { return false; }
    bool DoDrawCrosshairs() override;
    TVX_PaintImageView GetStrokeSourceImage() override;
    void OnRenderCurrentViewport(TVX_Viewport* viewport) override;
    bool OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y) override;
    bool OnIdle(TVX_Mesh* mesh, TVX_Viewport* viewport) override;
    void DrawBrushShapeEtc(TVX_Viewport* viewport, float x, float y) override;
    void UpdateParameters() override;
    // The preview source: the unlit render shifted cyclically by the offset,
    // indexed by the render's own size.
    void GenerateCloneImage();
};

// The camera and tiling a snapshot records beside its image.
struct TVX_ProjectionInfo {
    float rotationMatrix[16] = {};
    float tileCentre[3] = {};
    float zoom = 0.0f;
    float tileWidth = 0.0f;
    float tileHeight = 0.0f;
};
// The sidecar's text (five lines, "%.8f" numbers).
std::string TVX_WriteProjectionInfo(const TVX_ProjectionInfo& info);
// Parses and validates a sidecar's text: 16 finite matrix numbers, a finite
// centre, a zoom above 0 and finite tile sizes; a zoom or tile size whose
// number cannot be read (none, or beyond a float) refuses the file. False
// with `error` set; `info` is written only on success.
bool TVX_ReadProjectionInfo(const std::string& text, TVX_ProjectionInfo& info, std::string& error);

extern bool IncludeLightingInOverlay;

class TVX_ProjectionBrush : public TVX_ColorBrush {
public:
    TVX_ProjectionBrush();
    bool CanUseNoCulling() override { return false; }
    bool CanUseBackfaceCulling() override { return false; }
    TCullingMethod GetEffectiveCullingMethod() override;
    void UpdateParameters() override;
    static bool CommandCB(KZMEvent* event);
    // Renders the current viewport into `path` (".PNG") and its sidecar and
    // sets up the tiling; false with a warning when a write fails (the tiling
    // is then unchanged and no file is left half-written).
    bool TakeSnapshot(const std::string& path);
    // Loads the image as the brush image and restores camera and tiling from
    // the sidecar; false with a warning when the image cannot be loaded or
    // the sidecar is malformed (brush image, camera and tiling unchanged),
    // and when the sidecar is missing (the image loaded, camera and tiling
    // unchanged).
    bool ReloadSnapshot(const std::string& path);
};
