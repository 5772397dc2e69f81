#pragma once
// TVX_TouchupBrush: the engine of every stroke paint tool. A press checks
// that painting is possible (current map layer, a texture channel shown, a
// paint channel chosen), starts collecting pointer samples, builds the
// stroke's source images and starts the stamping thread (TOverlay_Workhorse),
// which stamps the brush tip into the viewport-sized stroke overlay. Motion
// moves the samples into the stroke path and hands the pointer to the
// stamping thread. The release waits for the thread, mirrors the overlay
// when mirror painting is on and applies it to the maps of every visible
// mesh (once, or twice with the high-resolution stamp).
//
// Pointer samples are taken on the GUI thread from the canvas's mouse
// events (TVX_Paint_RecordPointerSample), never by polling the toolkit from
// another thread.
//
// What the paint application needs of the press (the painting viewport, its
// matrix and size, the brush tiling) is snapshotted into `pressSnapshot`
// when the stroke starts, so a viewport switch or a camera change before
// the release cannot change where the stroke lands.
//
// Never created by itself: every stroke paint brush derives from it.
// Threads: the GUI thread; the stamping thread is reached only through
// OverlayWorkhorse.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "app/TVX_ManagerServices.h"
#include "core/KZMHook.h"
#include "core/KZMTimer.h"
#include "paint/TOverlay_Workhorse.h"
#include "paint/TVX_PaintBrush_BaseV3.h"
#include "paint/TVX_PaintImage.h"
#include "tools/brushstate/TVX_BrushTileMapping.h"

// Whether a blend type is one of `types` (the brushes test theirs against lists of numbers).
inline bool TVX_BlendTypeIsOneOf(int type, std::initializer_list<int> types)
{
    for (int each : types)
        if (each == type) return true;
    return false;
}

class TVX_TouchupBrush;
class TVX_ToolManager;
class TVX_Undo_Node;

struct TVX_BlendedPreviewInputs;
struct TVX_PaintStroke;
class TVX_Undo_Node_Paint;

// One pointer sample: pixels from the viewport's top-left corner.
struct TVX_MousePoint {
    int x = 0;
    int y = 0;
};

// The pointer samples of a stroke, collected on the GUI thread from every
// mouse event of the canvas while a stroke runs, and taken by the brush at
// each motion. Repeated positions are dropped.
class TVX_MousePointWorkhorse {
public:
    // Starts sampling for a viewport whose top-left corner is at window
    // pixel (originX, originY): no last sample, an empty list.
    void Launch(int originX, int originY);
    // Stops sampling; later samples are ignored until the next launch.
    void Cancel() { sampling = false; }
    bool IsSampling() const { return sampling; }
    // A pointer position in window pixels; kept when sampling and unlike the last.
    void RecordWindowSample(int windowX, int windowY);
    // The samples since the last call, in order; the list is emptied.
    std::vector<TVX_MousePoint> TakeSamples();

    int lastX = -1000000, lastY = -1000000;  // last sample kept
    int originX = 0, originY = 0;             // the viewport's corner in window pixels

private:
    bool sampling = false;
    std::vector<TVX_MousePoint> samples;
};

// The sampler; created at the first press that uses it, never deleted.
extern TVX_MousePointWorkhorse* MousePointWorkhorse;
// For the canvas's mouse events (GUI thread): a pointer position in window
// pixels. Nothing while no stroke samples.
void TVX_Paint_RecordPointerSample(int windowX, int windowY);

// Ids of the map sources the current stroke can touch (duplicates possible).
extern std::vector<uint32_t> MapsAffectedByBrushStroke;
extern TKZMTimer BrushStrokeTimer;                          // started at each press
extern TKZMTimer TimeSinceLastGotDataFromOverlayWorkhorse;  // started at each press; the preview reads it
// True: the stamping thread stamps (the overlay is never built on idle).
extern bool DrawOverlayMultiThreaded;
// Set at a release when a painted map source is named by more than one material map.
extern bool FullRedrawRequiredAfterPainting;
// The low cutoff of the saturation-up table the press rebuilds for blends 7,
// 12 and 14 ("Low Saturation Cutoff" of the colour adjustment brush); 0.1.
extern float SaturationLowcutoff;

// What the paint application reads of the press.
struct TVX_StrokeSnapshot {
    TVX_Viewport* viewport = nullptr;  // the painting viewport; not owned
    int width = 0, height = 0;         // its pixel size at the press
    float aspect = 1.0f;               // height / width
    float combinedMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // world to screen
    // The brush tile manager's mapping as the stroke's tiling set-up left it
    // (frame, plane aspects for the painting viewport, custom mapping). The
    // frames drawn before the release prepare the manager for their own
    // viewports and clear its custom mapping; the stroke keeps this one. A
    // brush that maps the brush image its own way for the stroke (the
    // custom mapping) sets it here after the press.
    TVX_BrushTileMapping tiling;
};

// The saturation filler of blend 30 (the blend floor installs it): completes
// the touch-up render for Highlight Remover.
extern KZMHook<void(TVX_TouchupBrush* brush)> TouchupBrush_GenerateSaturationFiller_CallBack;
// The Blur source's completion: GenerateBlurredImage on the render set-up of
// the touch-up render manager (data: the brush).
void TouchupBrush_GenerateBlurredImage_CallBack(void* data);
// The depth-aware box blur of the Blur source, in place: `passes` passes
// over a w x h image of `bytesPerPixel` (4) with one depth per pixel (0 =
// background, which becomes `background` with alpha 0).
void TVX_GenerateBlurredPixels(uint8_t* pixels, int w, int h, int bytesPerPixel, const float* depth, int passes,
                               const uint8_t background[3]);
// The stamping thread's per-stamp steps (positions normalised -1..1).
void OnOverlayBrushStepForSmudgeFunc(TOverlay_Workhorse& stamper, float px, float py, float x, float y);
void OnOverlayBrushStepForBrushImageFunc(TOverlay_Workhorse& stamper, float px, float py, float x, float y);
// The noise source of blend 39 from an RGB image: each pixel's channels
// move together by +a, -a or 0 at random, a = int(max(1, strength x 20)).
void TVX_GenerateNoisePixels(TVX_PaintImage& out, const uint8_t* rgb, int w, int h, float strength);
// "Resolution" of some brushes: the touch-up render's size factor.
extern float ProjectionMultiplier;

// Applies the finished stroke to one mesh's maps; true when it painted.
using TVX_PaintApplicationFunction = std::function<bool(TVX_TouchupBrush& brush, TVX_Mesh* mesh, TVX_Viewport* viewport)>;

class TVX_TouchupBrush : public TVX_PaintBrush_BaseV3 {
public:
    // Name text 843, hint 844, blend range 2..39, icon "Retouch", flags
    // 0x400 and 0x20000 (the overlay is mirrored, not the events).
    TVX_TouchupBrush();

    // ---- What derived brushes override ----
    virtual bool DoDrawCrosshairs() { return false; }
    // Blends 2, 3, 29, 30, 41, 42 need an off-screen render of the viewport.
    virtual bool DoRenderCurrentViewport();
    // Blend 30 completes its render with the saturation filler; others with nothing.
    virtual void SetupRenderCallbacks();
    // 1 for blend 30, else ProjectionMultiplier (1).
    virtual float GetViewportMultiplier();
    virtual void GetViewportRerenderDimensions(TVX_Viewport* viewport, int& width, int& height);
    // A brush image is in use and not tiled: the stamping thread stamps colour too.
    virtual bool WorkhorseRequiresColorBlending();
    // The brush tile manager holds a brush image.
    virtual bool UsingBrushImage();
    // False below density 0.9999 or for Smudge; else WorkhorseRequiresColorBlending().
    virtual bool RequiresHighResStampAtEnd();
    virtual bool DoesUseWorkhorse() { return true; }
    virtual bool DoProcessOverlayOnMotion() { return true; }
    // The stroke's source images, built at the press (TVX_TouchupBrush_Source.cpp).
    virtual void GenerateOverlayImage(TVX_Mesh* mesh, TVX_Viewport* viewport);
    // The brush colour, or the brush image stretched over the viewport.
    virtual void PutBrushColorAndOrImageToTheOverlayImage(TVX_Viewport* viewport);
    // The brush image as the tip image, the unlit render as the source.
    virtual void GenerateImageForWorkhorseColorBlending(TVX_Mesh* mesh, TVX_Viewport* viewport);
    // The per-stamp step of the stamping thread: smudge for blend 3, the
    // brush image's colour when colour is blended, else none.
    virtual TOverlay_StepCallback GetOnOverlayBrushStep();
    // The source the paint application reads for this stroke (a view; the
    // pixels belong to the brush or to the brush tile manager).
    virtual TVX_PaintImageView GetStrokeSourceImage();
    // Hands the last mouse position to the stamping thread (index = path length - 1).
    virtual void ProcessOverlayForDrawnPath(TVX_Viewport* viewport, bool onMotion);
    virtual void ProcessOverlayGeometric(TVX_Viewport*) {}
    // Applies the overlay to one mesh's maps through the paint application.
    virtual bool ApplyPaint(TVX_Mesh* mesh, TVX_Viewport* viewport);
    // The member of the effective blend type (GetBlendType) through the blend
    // dispatch; nothing for a type without one.
    bool RasterizeTriangle(const TVX_RasterizeOptions& options, const TVX_BlendContext& context) override;
    // That of the member of the effective blend type.
    bool KeepsTexelsWithoutAlpha() override;
    // ---- The high-resolution stamp (TVX_TouchupBrush_HighRes.cpp) ----
    // At the release, after the join: the stamping thread's held-back last
    // point stamped with the brush shape at the colourised brush image's
    // resolution (never below the screen tip's, at most 2048 on a side) into
    // highResolutionStamp; 0 x 0 without a held-back point or brush image.
    void MakeHighResolutionStamp();
    // The second application pass: `first` (the stroke record of the first
    // pass) with the stamp as overlay and the colourised brush image as
    // source, both spanning the brush extents around the last mouse
    // position; laid again at the mirrored positions under mirror painting.
    // A missing colourised image raises the error "GetCurrentColorizeTexture
    // BrushImage() returned NULL in ApplyPaint()". True when it painted.
    bool ApplyHighResolutionStamp(TVX_Mesh* mesh, TVX_Viewport* viewport, const TVX_PaintStroke& first,
                                  TVX_Undo_Node_Paint* undo);
    virtual void DrawBrushShapeEtc(TVX_Viewport* viewport, float x, float y);
    virtual bool DoUsePointToPoint() { return false; }
    virtual void FinalizePaintingForPointToPointBrush();
    // The end of a stroke (release, or Enter in point-to-point mode). A
    // stroke that changed no texel (ApplyPaint false for every mesh, or
    // nothing stamped) leaves no undo entry: the paint records it opened
    // are dropped.
    virtual void FinalizePainting(TVX_Mesh* mesh, TVX_Viewport* viewport);
    // After a stroke applied to `meshes` (in order) that changed no texel of
    // them; the base says nothing. A brush that needs more than a map to
    // paint says here what the artist has to set up first.
    virtual void OnStrokeChangedNothing(const std::vector<TVX_Mesh*>& meshes, TVX_Viewport* viewport);
    // Blends 0, 7, 8, 11-16, 18-20, 22, 24-28, 32, 34-37, 39 with an untiled brush image.
    virtual bool CanDisplayBrushImage();
    // ---- The preview (TVX_TouchupBrush_Preview.cpp; GL thread, nothing without a context) ----
    // Quick render, or the brush's own answer (DoDrawGenericOverlayToolSpecific).
    virtual bool DoDrawGenericOverlay();
    // The overlay through the alpha ramp in the selection colours.
    virtual void OnDrawGeneric(TVX_Viewport* viewport, float x, float y);
    // The blend type's colour over every covered foreground pixel.
    virtual void DrawOverlayWithGLPixels(TVX_Viewport* viewport, float x, float y);
    // The brush image at the pointer (the preview tip texture).
    virtual void DisplayBrushImage(TVX_Viewport* viewport, float x, float y);
    // A small cross at (x, y), normalised coordinates.
    void DrawReferenceCrossHairs(TVX_Viewport* viewport, float x, float y, bool translucent);
    // Copies the stamping thread's overlay (and, with `withColour`, the
    // stamped colour and coverage) when 0.1 s passed or nothing was drawn
    // yet this stroke; true when it fetched.
    bool FetchOverlay(bool withColour);
    // The blended preview's inputs for the viewport, as views (sizes as they are).
    TVX_BlendedPreviewInputs MakeBlendedPreviewInputs(TVX_Viewport* viewport);

    // The point-to-point gate of OnMouse; false stops the press.
    virtual bool OnMouse_ConsiderConnectedLine(TVX_Viewport* viewport, int button, int state, float x, float y);

    // ---- Tool overrides ----
    // The paint base's sliders, then Spacing and Density.
    void UpdateParameters() override;
    bool OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y) override;
    bool OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    bool OnIdle(TVX_Mesh* mesh, TVX_Viewport* viewport) override;
    // The brush shape, or while a stroke is dragged the preview.
    void OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    // The paint base's start, then the tip alpha image becomes 0 x 0.
    void BeforeUse() override;
    // Enter applies a point-to-point path, Escape drops it.
    void OnKeyPress(TVX_Mesh* mesh, char key) override;
    // The tool base's activation; the smudge advice may show again.
    void OnActivate() override;
    // False for Blur and Smudge; else the current tool's AffectHidden bit.
    bool CanAffectHiddenGeometry() override;
    bool CanUseSmartCulling() override { return false; }
    // RGB by blend type (the secondary colour for Erase) and an alpha factor.
    void GetBrushColor4(float out[4]) override;
    // The brush tile manager's colourised image for the blends that paint it.
    TKZMImageMap* GetBrushImage() override;
    // Starts the touch-up render of the viewport (the blends that read it).
    void OnRenderCurrentViewport(TVX_Viewport* viewport) override;
    // ---- The touch-up render (TVX_TouchupBrush_Render.cpp) ----
    // Starts a frame of `setup` on the touch-up renderer, with
    // renderCompletion at its end; nothing without a renderer.
    void StartTouchupRender(class TVX_RenderSetup* setup);
    // Waits for a touch-up frame still running.
    void WaitForTouchupRender();
    // Waits, then the render set-up's rendered image (empty without one).
    TVX_PaintImageView GetTouchupRendererImage();

    // Sets the current position to (0, 0) and, for a stamped stroke, hands
    // the last mouse position to the stamping thread.
    void ProcessOverlay(TVX_Viewport* viewport, bool onMotion);
    // The map sources the stroke can touch, for the current viewport.
    void GetAllMapsAffectedByBrushStroke();
    void ResetTimerForAllMapsAffectedByBrushStroke();
    // What the stamping thread reads of this brush, now.
    TOverlay_StrokeSetup MakeStrokeSetup();

    // The paint application (installed by it; tests install a recorder).
    static TVX_PaintApplicationFunction paintApplication;

    // ---- Fields ----
    float brushImageOffset[2] = {0.0f, 0.0f};  // added to screen positions for brush-image coordinates (clone)
    bool highResolutionPass = false;           // during the second application pass only
    TVX_Undo_Node* currentPaintUndo = nullptr; // fetched by the paint application; not owned
    // The newest undo record before the stroke's own (compared, never read;
    // null when there was none), and whether a stroke opened its records.
    const TVX_Undo_Node* undoBeforeStroke = nullptr;
    bool strokeUndoOpened = false;
    bool previewDrawn = false;                 // set by the preview once it drew
    int32_t pointToPointMode = 0;              // 1: Enter applies the stroke
    TVX_PaintImage sourceImage;                // RGBA, viewport size
    TVX_PaintImage coverageImage;              // 8-bit, viewport size
    bool showBrushShape = true;
    bool clearPathAtPress = true;
    bool useMouseSampler = true;
    TVX_PaintImage tipImage;                   // RGBA, brush-tip size
    TVX_PaintImage tipAlphaImage;              // 8-bit, brush-tip size; 0 x 0 at each use
    TVX_PaintImage highResolutionStamp;        // 8-bit; the brush's own stamp of the stroke's last point
    float brushExtent[2] = {0.0f, 0.0f};       // half the tip in x and y, normalised units
    float lastMouse[2] = {0.0f, 0.0f};         // last mouse position of the stroke
    TVX_StrokeSnapshot pressSnapshot;          // the painting viewport at the press
    std::function<void()> renderCompletion;    // what the touch-up render's completion runs

private:
    void WidenStrokeBounds(float x, float y);
    void UpdateBrushExtent(TVX_Viewport* viewport);
    void AppendPathPoint(float x, float y);
    void TakeSnapshot(TVX_Viewport* viewport);
    // The tool manager's BeforePaint, which opens the stroke's paint record,
    // with the newest record before it noted.
    void OpenStrokeUndo(TVX_ToolManager* tools);
    // Drops the paint records the stroke opened (newest first, while they
    // are the newest); nothing when it opened none.
    void DropStrokeUndo();
};
