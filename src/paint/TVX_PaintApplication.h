#pragma once
// The paint application: carries a finished stroke's overlay into texture
// space. Every polygon under the stroke is rasterized in UV space into one
// map layer by up to 32 paint threads; each triangle goes through the blend
// dispatch (TVX_BlendDispatch.h) to the member of the stroke's blend type,
// which reads the overlay at each texel's projected screen position. The
// touched area becomes sparse undo blocks (TVX_PaintHitGrid.h).
//
// The triangles are painted in the order of their keys (polygon, then fan
// triangle): where two reach a texel with equal coverage, the later keeps
// it. One thread paints the whole layer; several share it out in bands of
// rows, a band at a time to one thread, each band's triangles in key order,
// their walks limited to the band's rows. No texel is written by two
// threads, so the threads take no locks and keep no owner keys, and the
// layer, its mask and the undo blocks (whose grid is marked in queue order
// on the calling thread) are the same on any number of threads.
//
// What the paint threads read is fixed before they start and read-only while
// they run: the stroke record (overlay, viewport matrix snapshotted at the
// press, brush image, colour, per-vertex strengths, depth buffer), the mesh's
// positions, texture vertices and polygons, and the backups. Only the
// touched cells of the layer are backed up and cleared, not the whole layer,
// and the engine's buffers are kept from one application to the next
// (TVX_PaintBufferHold); they are never freed or resized while a paint
// thread runs (the call joins its threads before it returns).
//
// Threads: TVX_ApplyPaintToLayer on the GUI thread (one call at a time); the
// calling thread waits for its paint threads.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "paint/TVX_BlendDispatch.h"

class TKZMMaterialMapSource;
class TVX_MeshRoot;
class TVX_Undo_Node_Paint;

class TVX_BrushTileMapping;
class TVX_PaintBrush_BaseV3;
class TVX_Viewport;

inline constexpr int TVX_MAX_PAINT_THREADS = 32;

// Who may rewrite a triangle's options before it is painted (the paint
// brushes' CustomizeUVs): its texture coordinates, brush image and colours,
// never its corners' texel positions (vertexPosition), by which the rows a
// triangle reaches are found before the threads start. Called on the paint
// threads, many at once, for a triangle once in each band of rows it
// reaches: an implementation reads only what does not change during the
// stroke, and gives a triangle the same answer every time.
class TVX_PaintUVCustomizer {
public:
    virtual ~TVX_PaintUVCustomizer() = default;
    // False: the triangle's corners get strength 0.
    virtual bool CustomizeUVs(TVX_RasterizeOptions& options) = 0;
};

// Faces fade out between 89 and 89.9 degrees from the viewer under
// per-pixel culling: cos 89.9 degrees, cos 89 degrees and 1 / their
// difference, as single-precision values.
extern const float TVX_MinFalloffForPerPixel;
extern const float TVX_MaxFalloffForPerPixel;
extern const float TVX_OneDivMaxMinusMinFalloffPerPixel;
// The per-pixel fade of a normal with dot product d to the view direction:
// clamp((d - TVX_MinFalloffForPerPixel) x TVX_OneDivMaxMinusMinFalloffPerPixel, 0, 1).
float TVX_PerPixelFacingFade(float d);
// Whether a triangle's unit face normal with dot product d to the view
// direction is turned away (d below TVX_MaxFalloffForPerPixel).
inline bool TVX_FaceTurnedAway(float d) { return d < TVX_MaxFalloffForPerPixel; }

// Everything a stroke's application reads besides the mesh and the layer.
struct TVX_PaintStroke {
    const unsigned char* overlay = nullptr;  // 1 byte per screen pixel, row 0 at the bottom
    int overlayWidth = 0;
    int overlayHeight = 0;
    // The painting viewport's object-to-screen matrix (column-major, no
    // perspective divide), as it was at the press.
    float viewMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const unsigned char* brushImage = nullptr;  // RGBA, or null
    int brushImageWidth = 0;
    int brushImageHeight = 0;
    float brushImageOffset[2] = {0.0f, 0.0f};  // the clone offset; 0 for other brushes
    float color[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // GetBrushColor4: R, G, B, alpha
    int blendType = TVX_BLEND_REPLACE;  // without a brush
    TVX_BlendContext context;
    // Per vertex of the mesh, the vertex-weight manager's weight, built
    // before the threads; null: 1 everywhere.
    const float* vertexStrength = nullptr;
    // What else scales a corner's strength, in this order after the weight:
    // the angle fade of its split normal (GetFadeByAngleFactor with the fade
    // cutoff and falloff against viewDirection), the polygon's resolved
    // selection value, and under per-pixel culling at hardness 0.995 or less
    // the fade of its split normal from 1 at 89 degrees from the viewer to 0
    // at 89.9 (TVX_PerPixelFacingFade). Under per-pixel culling above
    // hardness 0.995 a triangle turned more than 89 degrees away paints
    // nothing instead. The normals are the mesh's split normals (a corner
    // without one: its vertex normal; neither: no fade).
    float viewDirection[3] = {0.0f, 0.0f, 1.0f};  // unit, towards the viewer, as the normals
    bool angleFade = false;
    float fadeCutoff = 0.05f;
    float fadeFalloff = 0.8f;
    bool polygonSelection = false;
    enum class Facing {
        Off,       // no per-pixel culling (not "None": the X11 headers define that)
        Fade,      // per pixel, hardness 0.995 or less: corners fade out
        BackFace,  // per pixel, hardness above 0.995: turned-away triangles paint nothing
    };
    Facing facing = Facing::Off;
    // Brush-image coordinates from the brush tiling instead of from the
    // screen (with a brush image, when tiling or the custom mapping is on):
    // the mapping as the stroke's press left it, for tilingViewport. The
    // first triangle of a polygon goes through its symmetric triangle form,
    // each later corner through its vertex form at the position the mapping
    // reads for it (TilingPosition), around the mean of those positions.
    // Null: from the screen.
    const TVX_BrushTileMapping* tiling = nullptr;
    const TVX_Viewport* tilingViewport = nullptr;
    // The brush whose RasterizeTriangle paints each triangle (a brush that
    // rasterizes in its own way overrides it); null: the blend dispatch with
    // blendType. Called on the paint threads, many at once.
    TVX_PaintBrush_BaseV3* brush = nullptr;
    // The brush's CustomizeUVs, called on the paint threads with each
    // triangle's options before it is painted (false: its corners get
    // strength 0); null for none.
    TVX_PaintUVCustomizer* uvCustomizer = nullptr;
    // Per-pixel culling: the viewport's depth buffer (overlay-sized or
    // scaled), null for none.
    const float* depth = nullptr;
    int depthWidth = 0;
    int depthHeight = 0;
    float depthOffsetRoot = 1.0f;
    float depthSharpness = 0.0f;
    // Whether the painter (brush or blend member) keeps a texel as it was
    // where its alpha is 0 (TVX_PaintBrush_BaseV3::KeepsTexelsWithoutAlpha):
    // on a layer without an alpha mask, a triangle whose corners all have
    // strength 0 or whose overlay is 0 wherever it may read it, and whose
    // texels (with the paint tiles' reach) meet no texel that a painting
    // triangle reaches, is left out; so are the backups of cells no
    // remaining triangle reaches. The bytes are those of painting every
    // triangle: at a texel the triangle with the highest coverage (then
    // owner key) decides, and one that cannot paint writes the texel's
    // backup, which a texel no painting triangle reaches still holds.
    bool keepsTexelsWithoutAlpha = false;
    // Paint threads; 0: one per processor (a slot of the worker pool each).
    // Always at most 32 and at most one per polygon.
    int threadCount = 0;
};

// One map layer to paint.
struct TVX_PaintLayer {
    TKZMMaterialMapSource* source = nullptr;  // pixels, size, alpha mask; the undo blocks' map
    const unsigned char* overdraw = nullptr;  // the map's UV overdraw buffer (255 on islands), or null
};

enum class TVX_PaintStatus {
    Painted,         // some texel got a non-zero alpha
    NothingPainted,  // no polygon, or every alpha was 0
    RefusedLayout,   // the layer is not 3 bytes per texel (or has no pixels): nothing written
    OutOfMemory,     // the engine's buffers could not be had: nothing written
};

struct TVX_PaintResult {
    TVX_PaintStatus status = TVX_PaintStatus::NothingPainted;
    int threads = 0;       // paint threads the layer is shared out to (no more are started than bands of rows)
    float uvMin[2] = {1.0f, 1.0f};  // texture box of the drawn polygons (empty: min > max)
    float uvMax[2] = {0.0f, 0.0f};
    std::vector<int> drawnPolygons;  // in queue order
    int trianglesLeftOut = 0;        // triangles that could paint nothing where they mattered
};

// Paints `polygons` (indices into `mesh`; -2 marks a removed entry; taken
// from the end, like the affected list) into `layer` with the stroke.
// Polygons that are hidden, locked, have fewer than three corners or have a
// corner without texture vertex are skipped. With `undo`, the touched cells'
// pre-stroke pixels are recorded as blocks of the layer's source.
// Under the mesh's active symmetry maps (activeVertexMap, activePolygonMap)
// a corner takes its twin vertex's position (where it reads the overlay and
// the screen-mapped brush image) and weight, so a stroke on one side paints
// the mirrored side too; its normal for the fades is that of its twin
// polygon's corner at its twin vertex (none when the twin polygon has no
// such corner); and the back-face test takes the twins' positions,
// reversing the face normal of a polygon that has a twin of its own.
TVX_PaintResult TVX_ApplyPaintToLayer(TVX_MeshRoot* mesh, const std::vector<int>& polygons, const TVX_PaintLayer& layer,
                                      const TVX_PaintStroke& stroke, TVX_Undo_Node_Paint* undo);

// The texels of a layer of width x height that texture box (min, max)
// covers: its area clamped to 0..1 (a box inverted on one axis counts 0;
// NaN stays NaN), times width x height. A stroke's undo record is made when its
// painted box, widened by 6 texels on every side, covers at least half a
// texel or its area is not a number (TVX_PaintAreaNeedsUndo).
float TVX_PaintedAreaTexels(const float min[2], const float max[2], int width, int height);
bool TVX_PaintAreaNeedsUndo(float texels);

// The texture box of `polygon`'s corners; false when it has no corner or a
// corner's texture vertex is out of range.
bool TVX_PolygonUVBox(const TVX_MeshRoot* mesh, int polygon, float min[2], float max[2]);

// Keeps the engine's buffers (backup, mask backup and coverage: 5 bytes per
// texel of the largest layer painted) for the layers of one paint
// application: TVX_ApplyPaint holds them across a mesh's maps, and each
// TVX_ApplyPaintToLayer holds them for its layer. When the outermost holder
// goes they stay, for the next stroke: made afresh for every stroke, their
// first writes were page faults, a quarter of a stroke on 8 slots. The tool
// manager has them freed with the rest of the temporary painting memory
// (TVX_FreePaintBuffers). GUI thread.
class TVX_PaintBufferHold {
public:
    TVX_PaintBufferHold();
    ~TVX_PaintBufferHold();
    TVX_PaintBufferHold(const TVX_PaintBufferHold&) = delete;
    TVX_PaintBufferHold& operator=(const TVX_PaintBufferHold&) = delete;
};

// Frees the engine's buffers, unless a paint application holds them (then
// nothing changes). GUI thread.
void TVX_FreePaintBuffers();
// The texels the engine's buffers are made for now; 0 when they are freed.
size_t TVX_PaintBufferTexels();

class TVX_Mesh;
class TVX_PaintBrush_BaseV3;
class TVX_Viewport;

// A finished stroke applied to one visible mesh: invalidates every OpenGL
// display list, flags the polygons under the stroke (the brush's octree
// flagging into AffectedList), then paints the
// current layer of every map of the mesh the flagging left touched, each with
// the flagged polygons whose material binds that map, and invalidates the
// map's resolved image over the painted box; the drawn polygons get the
// changed mark (0x8, their octree leaves 0x40000) and their object-space box
// is invalidated. Polygons the flagging excluded (0x100) or whose texture
// coordinates leave the map (0x10000000) are not drawn. When a drawn polygon
// overlaps another in texture space (0x20000000), every shown, unlocked, not
// excluded polygon of the map whose texture box meets the painted box is
// marked as well. The painted box is the marked polygons' texture boxes,
// each widened by 2 texels of its layer, over all maps. Without the stroke's own
// per-vertex strengths, the vertex-weight manager's weights are computed
// first (hidden vertices paint nothing). The stroke's corner factors are set
// here: the angle fade (the state variables' fade switch, cutoff and
// falloff, unless the mesh's Max Smoothing Angle exceeds 179), the polygon
// selection (polygon selection mode with polygons selected), the per-pixel
// facing test from the brush's culling method and hardness, against the
// viewport's view direction taken into the mesh's object space through its
// object's world-to-object matrix, and the brush's CustomizeUVs; each
// triangle is painted by the brush's RasterizeTriangle, and the stroke's
// tiling takes part when the brush tiles its brush image or the tiling's
// custom mapping is on (for the painting viewport). The painted
// UV box and object-space box go to the brush. A layer that is not 3 bytes per texel is
// refused with the warning "The layer of map %s is not an RGB image and was
// not painted." (once per stroke and map). True when some texel got paint.
// GUI thread.
bool TVX_ApplyPaint(TVX_PaintBrush_BaseV3& brush, TVX_Mesh* mesh, TVX_Viewport* viewport, const TVX_PaintStroke& stroke,
                    TVX_Undo_Node_Paint* undo);

// Installs the paint application as the touch-up brush's
// (TVX_TouchupBrush::paintApplication): the stroke record from the brush (the
// brush shape manager's overlay, the press snapshot's matrix and viewport,
// its brush image when four bytes per pixel, colour, blend type, strength,
// Lock Alpha Mask, the depth test under per-pixel culling) and the current
// paint undo record (opened through the tool manager when missing). The
// high-resolution second pass paints the brush's high-resolution stamp over
// the brush extents. GUI thread, at start-up (TVX_InstallBlendMembers does it).
void TVX_InstallTouchupPaintApplication();
