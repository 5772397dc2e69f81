#pragma once
// TVX_Renderer4: draws one frame of one viewport, or one off-screen image,
// from a render setup (TVX_RenderSetup). Two back ends:
//   - OpenGL: immediate-mode primitives straight into the current canvas,
//     each listed octree node cached in its display list;
//   - software: the setup's colour image and float depth buffer, filled on a
//     frame thread that spreads each mesh's octree nodes over up to 32 node
//     workers; the caller waits (WaitForCompletion) and then blits the image
//     (DrawRenderedImageToViewport).
//
// A frame walks the objects of the scene (TVX_Render_GetObjectQueue, taken on
// the calling thread when the frame starts), culls each mesh's octree against
// the setup's viewport copy and hands every surviving node to the drawing
// function that the view table gives for the render type and view, then the
// wire frame and vertex overlays.
//
// Ownership: the renderer owns its pixel lock table (1024 keys, its own, not
// the paint engine's) and its frame thread; the setup is the caller's and
// must outlive the frame.
//
// Threads: RenderImage, WaitForCompletion, CancelRender and the OpenGL parts
// run on the GUI thread. A software frame runs on the frame thread and the
// node workers, which make no OpenGL calls and call no hook; each worker
// copies the frame's camera (TVX_NodeView) when it starts. Only one software
// frame runs in the whole program at a time: a second RenderImage of a
// software frame waits until the running one has ended.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/KZMMath.h"
#include "core/threads/KZMPThread.h"
#include "render/TVX_RenderHooks.h"
#include "render/raster/TVX_RasterizeOptions.h"

template <class T>
class TKZMOctreeNode;
class TKZMMaterial;
class TKZMMaterialMapSource;
class TVX_Layer;
class TVX_LayerDefinition;
class TVX_MeshRoot;
class TVX_Object;
class TVX_RenderSetup;
class TVX_Viewport;

// What a node's drawing reads of the frame's camera: the setup's viewport
// matrices as they were when the frame started. Each node worker keeps its
// own copy.
struct TVX_NodeView {
    float combinedMatrix[16];          // world to normalised device coordinates
    TVX_Vector3 viewDirection;         // towards the viewer, world space
};

// The four flat-texture rasterizer entry points of the software views, all
// with the RGBA replace shader and a float depth buffer. Each copies the
// record, sets depthTest, useVertexColors, mapGivesColor and
// alphaMapUsesColorCoordinates on, useTextureCoordinates on (off for NoMap),
// and fills the triangle:
//   _Map          bilinear colour and alpha filters, clamped;
//   _Map_NoFilter nearest colour and alpha texels, clamped;
//   _Iconic       bilinear colour, repeated (placeholder patterns), no alpha map;
//   _NoMap        no maps: the vertex colours alone.
// Any thread; concurrent calls into the same images need the record's lock table.
void TVX_Renderer4_RasterizeTriangle_Flat_Texture_Map(const TVX_RasterizeOptions& options);
void TVX_Renderer4_RasterizeTriangle_Flat_Texture_Map_NoFilter(const TVX_RasterizeOptions& options);
void TVX_Renderer4_RasterizeTriangle_Flat_Texture_Iconic(const TVX_RasterizeOptions& options);
void TVX_Renderer4_RasterizeTriangle_Flat_Texture_NoMap(const TVX_RasterizeOptions& options);

// The two entry points of the software brush tile view: the brush image's
// RGB part and alpha part through repeating bilinear filters, float depth,
// the switches of the flat-texture family. _BakeInGrid lays the brush over a
// checker of 4 x 4-texel cells of the two grid colours (shaded like the
// surface), so transparent parts show; the other replaces the pixel.
// Any thread, as the flat-texture entry points.
void TVX_RenderBrushTileTexture_Triangle_Software(const TVX_RasterizeOptions& options);
void TVX_RenderBrushTileTexture_Triangle_Software_BakeInGrid(const TVX_RasterizeOptions& options,
                                                            const unsigned char* gridA, const unsigned char* gridB);

// The resolution visualizer's rasterizer entry point: the texel grid of
// MapFilter_ResolutionVisualizer at the colour map's width and height (its
// pixels are never read), RGBA replace, float depth, the switches of the
// flat-texture family. Any thread.
void TVX_Renderer4_RasterizeTriangle_ResolutionVisualize(const TVX_RasterizeOptions& options);

// The display group a polygon shows in: the highest locked group it belongs
// to, else the current group when it belongs to it, else its highest group,
// else group 0 (the bits of `membership` are groups 1..31 from bit 0; those
// of `lockedGroups` groups from bit 1).
int TVX_ChoosePolygonLayerIndex(uint32_t membership, uint32_t lockedGroups, int currentGroup);
// That group's display layer through the layer manager; null without one.
// GUI thread.
const TVX_Layer* TVX_ChoosePolygonLayer(const TVX_MeshRoot* mesh, int polygon);

class TVX_Renderer4 {
public:
    using Node = TKZMOctreeNode<int>;
    // A view's per-node drawing: the static forwarders below have this form.
    using DrawFunction = void (*)(TVX_Renderer4* renderer, Node* node, const TVX_NodeView& view);

    // One row of the view table: the view number and the drawing function of
    // each back end (null: nodes are not drawn), with the names the entries
    // stand for.
    struct ViewEntry {
        int view;
        const char* openGLName;
        DrawFunction openGL;
        const char* softwareName;  // null where the view has no software form
        DrawFunction software;
    };

    // Zeroed lock table, no setup, no drawing function.
    TVX_Renderer4();
    // Cancels and waits for a software frame still running.
    ~TVX_Renderer4();
    TVX_Renderer4(const TVX_Renderer4&) = delete;
    TVX_Renderer4& operator=(const TVX_Renderer4&) = delete;

    // Starts one frame. OpenGL frames are complete on return; a software
    // frame may still be running (WaitForCompletion). A software frame of a
    // setup whose RenderFlags has bit 4 (no objects) draws the background
    // only and starts no thread. GUI thread.
    void RenderImage(TVX_RenderSetup* setup);
    // Waits for the frame thread of the last RenderImage, when it started
    // one; at once otherwise, and at once the second time.
    void WaitForCompletion();
    // With a setup and a frame thread: sets Cancel and waits for the thread.
    void CancelRender();
    // The setup's Rendering; false without a setup.
    bool IsRendering() const;
    // Software frames only: blits the setup's RGBA colour image over the
    // viewport's rectangle of the current canvas. Nothing for OpenGL frames
    // or without a context.
    void DrawRenderedImageToViewport(TVX_RenderSetup* setup);

    // The checkered pattern is made again at its next use (the background
    // colours changed); its texture is deleted (with a context).
    static void InvalidateBackgroundPattern();
    // The 8 x 8 RGB background pattern (192 bytes) from the application's
    // background colours and the interface brightness, made when out of date.
    static const unsigned char* GetBackgroundPattern();

    // The dotted marquee line as OpenGL points between a glBegin(GL_POINTS)
    // and glEnd of the caller (a, b in window pixels, x and y used).
    static void Rasterize_Line_For_SelectionOverlay_Marquee_With_GL_Points(const float* a, const float* b, int width,
                                                                           int height, unsigned char alpha);
    // The points the marquee line is made of: (x, y) pairs and the grey of
    // each (255 or 0, alternating from `firstBlack`); what the GL form draws.
    static void GetMarqueePoints(const float* a, const float* b, int width, int height, bool firstBlack,
                                 std::vector<int>& points, std::vector<unsigned char>& greys);
    // Clips the segment a-b (three floats each) against one limit on axis 0
    // (x) or 1 (y): the kept side is value >= limit with keepAbove, else value
    // <= limit. tmin, tmax: the kept parameter range. False when nothing is kept.
    static bool GetClipLineSegmentParameters(int axis, const float* a, const float* b, float& tmin, float& tmax,
                                             float limit, bool keepAbove);
    // The same applied to a and b in place (all three coordinates).
    static bool GetClippedLineSegement(int axis, float* a, float* b, float limit, bool keepAbove);
    // The facing test of octree nodes: false when every corner direction of
    // the normal box [min, max] points away from `direction` (all dot
    // products at most -1e-30); true for a zero maximum.
    static bool TestOctreeNodeAgaistDirectionVector(const TVX_Vector3& normalMin, const TVX_Vector3& normalMax,
                                                    const TVX_Vector3& direction);

    // The software line of the wire frame: from a to b (pixels x, y and the
    // biased depth), clipped to the inner frame of the image, the end point
    // left out, each pixel written (colour bytes then 255, in the first four
    // bytes; exactly bytesPerPixel bytes for smaller pixels) where the depth
    // lies in 0..1 and is not below the stored one. Never writes depth.
    static void Rasterize_Line_R4(const float* a, const float* b, const float* colour, int width, int rowLength,
                                  int height, unsigned char* pixels, int bytesPerPixel, const float* depth);

    // The view table, and the entry of one view (the last row, "any other",
    // for numbers without a row of their own).
    static const std::vector<ViewEntry>& GetViewTable();
    static const ViewEntry& GetViewEntry(int view);
    // The drawing function EstablishDrawingFunction picks; `previous` for a
    // render type other than 0 or 1.
    static DrawFunction ChooseDrawingFunction(int renderType, int view, DrawFunction previous);

    // ---- Views (run by the frame for each node; Cancel is tested before every polygon) ----
    void DrawOctreeNode_ColorTextureRender_Software(Node* node, const TVX_NodeView& view);
    static void DrawOctreeNode_ColorTextureRender_Software_Static(TVX_Renderer4* r, Node* node, const TVX_NodeView& v)
    {
        r->DrawOctreeNode_ColorTextureRender_Software(node, v);
    }
    void DrawOctreeNode_ColorTextureRender_GL(Node* node, const TVX_NodeView& view);
    static void DrawOctreeNode_ColorTextureRender_GL_Static(TVX_Renderer4* r, Node* node, const TVX_NodeView& v)
    {
        r->DrawOctreeNode_ColorTextureRender_GL(node, v);
    }
    // View 8 (TVX_QuickRender.h): the editable mesh's polygons subdivided on
    // the fly, displaced, shaded from its material's maps; transparent quads
    // kept for the end of the frame.
    void DrawOctreeNode_QuickRender_GL(Node* node, const TVX_NodeView& view);
    static void DrawOctreeNode_QuickRender_GL_Static(TVX_Renderer4* r, Node* node, const TVX_NodeView& v)
    {
        r->DrawOctreeNode_QuickRender_GL(node, v);
    }
    // View 6: the brush image laid on the model by the brush tile manager's
    // mapping, over the grid when the setup's ShadeSelection is on. Nothing
    // without a brush image (the source or its RGB part missing).
    void DrawOctreeNode_BrushTileView_Software(Node* node, const TVX_NodeView& view);
    static void DrawOctreeNode_BrushTileView_Software_Static(TVX_Renderer4* r, Node* node, const TVX_NodeView& v)
    {
        r->DrawOctreeNode_BrushTileView_Software(node, v);
    }
    void DrawOctreeNode_BrushTileView_GL(Node* node, const TVX_NodeView& view);
    static void DrawOctreeNode_BrushTileView_GL_Static(TVX_Renderer4* r, Node* node, const TVX_NodeView& v)
    {
        r->DrawOctreeNode_BrushTileView_GL(node, v);
    }
    // Views 10 and 9 in software: every polygon textured with the map of the
    // viewport's channel (`layer` false) or with the current paint layer of
    // that map (true); placeholders where a polygon has no map or the mesh no
    // texture coordinates; unselected parts at half brightness while a
    // selection exists, the mirrored side at 80 % under symmetry.
    void DrawOctreeNode_CurrentMap_Software(Node* node, const TVX_NodeView& view, bool layer);
    static void DrawOctreeNode_CurrentMapChannel_Software_Static(TVX_Renderer4* r, Node* node, const TVX_NodeView& v)
    {
        r->DrawOctreeNode_CurrentMap_Software(node, v, false);
    }
    static void DrawOctreeNode_CurrentMaplayer_Software_Static(TVX_Renderer4* r, Node* node, const TVX_NodeView& v)
    {
        r->DrawOctreeNode_CurrentMap_Software(node, v, true);
    }
    // View 10 in OpenGL: the channel's map thumbnail as a clamped texture.
    void DrawOctreeNode_CurrentMapChannel_GL(Node* node, const TVX_NodeView& view);
    static void DrawOctreeNode_CurrentMapChannel_GL_Static(TVX_Renderer4* r, Node* node, const TVX_NodeView& v)
    {
        r->DrawOctreeNode_CurrentMapChannel_GL(node, v);
    }
    // View 7: the map's texel grid in software, a gradient of the texture
    // coordinates in OpenGL.
    void DrawOctreeNode_ResolutionVisualizer_Software(Node* node, const TVX_NodeView& view);
    static void DrawOctreeNode_ResolutionVisualizer_Software_Static(TVX_Renderer4* r, Node* node,
                                                                   const TVX_NodeView& v)
    {
        r->DrawOctreeNode_ResolutionVisualizer_Software(node, v);
    }
    void DrawOctreeNode_ResolutionVisualizer_GL(Node* node, const TVX_NodeView& view);
    static void DrawOctreeNode_ResolutionVisualizer_GL_Static(TVX_Renderer4* r, Node* node, const TVX_NodeView& v)
    {
        r->DrawOctreeNode_ResolutionVisualizer_GL(node, v);
    }
    // The OpenGL colour views: uniform grey (view 4 and every view without a
    // function of its own), display-group colours (1), material colours (2)
    // and the selection heat scale (5).
    void DrawOctreeNode_SimpleGrey_GL(Node* node, const TVX_NodeView& view);
    void DrawOctreeNode_LayerColors_GL(Node* node, const TVX_NodeView& view);
    void DrawOctreeNode_MaterialColors_GL(Node* node, const TVX_NodeView& view);
    void DrawOctreeNode_HotSelectionView_GL(Node* node, const TVX_NodeView& view);
    static void DrawOctreeNode_SimpleGrey_GL_Static(TVX_Renderer4* r, Node* node, const TVX_NodeView& v)
    {
        r->DrawOctreeNode_SimpleGrey_GL(node, v);
    }
    static void DrawOctreeNode_LayerColors_GL_Static(TVX_Renderer4* r, Node* node, const TVX_NodeView& v)
    {
        r->DrawOctreeNode_LayerColors_GL(node, v);
    }
    static void DrawOctreeNode_MaterialColors_GL_Static(TVX_Renderer4* r, Node* node, const TVX_NodeView& v)
    {
        r->DrawOctreeNode_MaterialColors_GL(node, v);
    }
    static void DrawOctreeNode_HotSelectionView_GL_Static(TVX_Renderer4* r, Node* node, const TVX_NodeView& v)
    {
        r->DrawOctreeNode_HotSelectionView_GL(node, v);
    }
    // What the mirrored side's colours are multiplied by under symmetry.
    static constexpr float kMirroredFactor = 0.8f;
    // The colour factor of the OpenGL views' corner colours: kMirroredFactor on the
    // mirrored side, times w x 0.5 + 0.5 for the vertex weight (vertex tint)
    // or else the polygon weight (polygon tint) while a selection exists.
    static float ShadingFactorWithSymmetry(const TVX_MeshRoot* mesh, int polygon, int vertex, bool hasSelection,
                                           bool vertexTint, bool polygonTint, bool mirrored);
    // Sends that factor times `colour` as the current OpenGL colour.
    static void AdjustGLColorForShadingWithSymmetry(const TVX_MeshRoot* mesh, const int& polygon, const int& vertex,
                                                    const bool& flat, const bool& hasSelection,
                                                    const bool& vertexTint, const bool& polygonTint,
                                                    const bool& mirrored, const TVX_Vector3& colour);
    // Entry i of the selection heat scale (w = i / 255): HLS hue 240 - 240 w,
    // lightness 0.5 w + 0.4 (1 - w), saturation min(1, 10 w + 0.5), as RGB.
    static const float* GetSelectionColor(int index);

    // Overlays, in the viewport manager's WireframeColor.
    void DrawOctreeNode_Wireframe_GL(Node* node, const TVX_NodeView& view);
    void DrawOctreeNode_VertexOverlay_GL(Node* node, const TVX_NodeView& view);
    void DrawOctreeNode_Wireframe_Software(Node* node, const TVX_NodeView& view);
    void DrawOctreeNode_VertexOverlay_Software(Node* node, const TVX_NodeView& view);

    // The material `index` of the scene mesh a mesh belongs to (its list, in
    // which the position is the material index), and their count; null and 0
    // without one.
    static TKZMMaterial* GetMeshMaterial(TVX_MeshRoot* mesh, int index);
    static int GetMeshMaterialCount(TVX_MeshRoot* mesh);

    // The pixels a software view's node writes: a rectangle of the frame's
    // images claimed for the node while it is drawn. In a pass of several
    // node workers the image is cut into tiles; a node whose tiles no other
    // worker holds takes them for itself and writes without pixel locks,
    // otherwise it shares them with the others and takes the pixel lock
    // table as usual. A pass on one worker writes without locks. Outside a
    // frame's pass, and in passes of views that claim nothing, every write
    // takes the locks. Node workers only; one claim per worker at a time.
    class NodePixels {
    public:
        // The rectangle [x0, x1] x [y0, y1] in pixels, inclusive; an empty
        // one (x0 > x1 or y0 > y1) for a node that writes nothing.
        NodePixels(TVX_Renderer4& renderer, int x0, int y0, int x1, int y1);
        ~NodePixels();
        NodePixels(const NodePixels&) = delete;
        NodePixels& operator=(const NodePixels&) = delete;
        // The lock table address for the node's rasterizer records: null
        // when this worker alone writes the rectangle.
        TVX_PixelLockTable* const* LockTable() const { return lockTable; }

    private:
        TVX_Renderer4& renderer;
        TVX_PixelLockTable* const* lockTable;
        int tileX0 = 0, tileY0 = 0, tileX1 = -1, tileY1 = -1;  // the tiles held
        bool alone = false;  // held for this worker alone (else shared)
    };

    // ---- What the views read ----
    TVX_RenderSetup* GetSetup() const { return setup; }
    // The renderer's own lock table (records take the address of its pointer).
    TVX_PixelLockTable* const* GetLockTableAddress() const { return &lockTablePointer; }
    // The managers' state the frame's views read.
    const TVX_FrameSceneState& GetFrameSceneState() const { return sceneState; }
    // Nodes drawn in the last frame (software: by all workers together).
    int GetDrawnNodeCount() const { return drawnNodes.load(); }

private:
    void SetupViewport();
    void DrawBackground();
    void SetupLights();
    void PreRenderNodes();
    void PostRenderNodes();
    // The frame body: every object, then the post-processing and the callback.
    void RenderAllObjects();
    void RenderObject(TVX_Object* object);
    void RenderArbMesh(TVX_MeshRoot* mesh);
    void GenerateOctreeNodeList(TVX_MeshRoot* mesh);
    void AddNodesToList(Node* node, float margin);
    // Node worker `worker`: claims nodes (ClaimNode) until none is left.
    void RenderAllNodesFunc(int worker);
    // Cuts NodeList into `workers` runs for the claims of a pass.
    void SplitNodeList(int workers);
    // The next node for `worker`: from the front of its own run, then from
    // the back of the fullest other run; false when every node is taken.
    bool ClaimNode(int worker, size_t& index);
    // How the nodes of a pass hold their pixels (NodePixels).
    enum class PixelClaims { Locks, Alone, Tiles };
    // Sets the tiles of a pass of several workers up, all free.
    void PrepareTiles();
    void RenderOctreeNode(TVX_MeshRoot* mesh, Node* node, const TVX_NodeView& view);
    // Releases the program's software frame slot taken by RenderImage.
    void EndSoftwareFrame();

    DrawFunction drawingFunction = nullptr;   // chosen per frame; null: nodes are not drawn
    KZMPThread frameThread;                   // the software frame
    bool frameThreadStarted = false;          // the last RenderImage started frameThread
    bool holdsSoftwareSlot = false;           // this renderer's frame holds the program's slot
    std::unique_ptr<TVX_PixelLockTable> lockTable;  // owned; zeroed at construction
    TVX_PixelLockTable* lockTablePointer = nullptr;  // lockTable.get(); records take its address
    TVX_RenderSetup* setup = nullptr;         // not owned
    TVX_NodeView frameView{};                 // the camera of the frame, copied on the GUI thread at its start
    std::vector<TVX_Object*> frameObjects;    // the object queue taken at the frame's start
    TVX_BrushTileViewSource* brushTiles = nullptr;  // view 6's source, taken at the frame's start; not owned
    TVX_BrushTileViewImages brushTileImages;  // its images, taken at the frame's start
    TVX_FrameSceneState sceneState;           // the managers' state, taken at the frame's start
    // Fills sceneState (GUI thread).
    void TakeSceneState();
    // The walk of the map and resolution software views.
    enum class MapViewForm { Channel, Layer, Resolution };
    void DrawMapNodeSoftware(Node* node, const TVX_NodeView& view, MapViewForm form);
    bool quickRenderDoubleSided = false;      // the render manager's setting, read at the frame's start
    int specialDisplayMode = 0;               // the viewport manager's, read at the frame's start
    float wireframeColor[3] = {0.0f, 0.0f, 0.0f};  // the viewport manager's, read at the frame's start
    std::vector<unsigned char> nodeDrawn;     // per entry of NodeList: drawn in this mesh's pass (each by one worker)
    TVX_MeshRoot* currentlyRenderedMesh = nullptr;  // the mesh whose nodes the workers draw
    // The node claims of a pass: NodeList cut into one run per worker, each
    // packed as first | end << 32 and alone on its cache line. Workers take
    // their own run from the front, so they draw nodes far apart in the list
    // (in octree order, far apart in the image), and the fullest other run
    // from the back when theirs is done, so uneven nodes still balance.
    struct alignas(64) NodeRun {
        std::atomic<std::uint64_t> range{0};
    };
    std::unique_ptr<NodeRun[]> nodeRuns;
    int nodeRunCount = 0;
    PixelClaims pixelClaims = PixelClaims::Locks;  // of the pass running; set before its workers start
    // The tiles of NodePixels: 0 free, -1 held by one worker alone, n > 0
    // shared by n workers.
    std::unique_ptr<std::atomic<int>[]> tiles;
    size_t tileCapacity = 0;
    int tileColumns = 0, tileRows = 0;
    std::atomic<int> drawnNodes{0};
};
