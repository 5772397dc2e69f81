#pragma once
// Everything one frame of the renderer is drawn with and into: render type
// and view, drawing options, thread count, the setup's own copy of the
// viewport, the output images and depth buffer, the octree nodes of the mesh
// being drawn and a completion callback.
//
// Every viewport owns one setup, reused from frame to frame; off-screen users
// (the brush tile manager, the touch-up renderer, paint brushes) keep their
// own. A caller fills a setup with InitializeDefaults(viewport), overrides the
// fields it needs and hands it to the renderer.
//
// Threads: between frames only the caller changes a setup; during a software
// frame only the renderer's threads touch it, until the renderer's
// WaitForCompletion returns.

#include <atomic>
#include <vector>

#include "core/KZMMath.h"
#include "render/raster/TVX_DepthBuffer.h"
#include "render/raster/TVX_Viewport.h"

template <class T>
class TKZMOctreeNode;

// One output image of a frame: width x height pixels of bytesPerPixel bytes,
// rows bottom-up with no gap between them.
struct TVX_RenderImage {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;               // 0 while empty, else 1, 3 or 4
    std::vector<unsigned char> pixels;   // width x height x bytesPerPixel bytes

    // Nothing when all three are unchanged; otherwise a zeroed image of the
    // new size (empty when any of them is 0 or less).
    void SetDimensions(int newWidth, int newHeight, int newBytesPerPixel);
    // Null while empty.
    unsigned char* GetPixels() { return pixels.empty() ? nullptr : pixels.data(); }
};

// Bits of TVX_RenderSetup::RenderFlags.
enum : unsigned int {
    TVX_Render_ChangedNodesOnly = 1,   // draw only nodes whose changed flag is set, over the previous image
    TVX_Render_ClearChangedFlags = 2,  // clear the changed flag of each node drawn
    TVX_Render_NoObjects = 4,          // draw no objects
};

// Render types.
enum : int {
    TVX_RenderType_Software = 0,
    TVX_RenderType_OpenGL = 1,
};

// Called at the end of a frame that was not cancelled, with OnFinishedData.
using TVX_RenderFinishedFunc = void (*)(void* data);

class TVX_RenderSetup {
public:
    // Everything empty, PreviousRenderType 1 and PreviousView 4, then
    // InitializeDefaults without a viewport.
    TVX_RenderSetup();
    TVX_RenderSetup(const TVX_RenderSetup&) = delete;
    TVX_RenderSetup& operator=(const TVX_RenderSetup&) = delete;

    // Copies `viewport` (when given) into Viewport with TVX_Viewport::Copy,
    // then resets every field that has a default (see the fields below).
    void InitializeDefaults(const TVX_Viewport* viewport);
    // 1: OpenGL.
    static int GetRecommendedRenderingType() { return TVX_RenderType_OpenGL; }
    // The next full software frame captures the background again.
    void InvalidateBackgroundGrid() { BackgroundValid = false; }
    bool IsRendering() const { return Rendering.load(); }
    // The renderer calls this when a frame ends. Rendering is cleared; a
    // frame that was not cancelled becomes the previous frame (type and view)
    // and its OnFinished runs; a cancelled one leaves both alone and never
    // calls OnFinished.
    void FinishFrame();

    // Fields in declaration order; "default" is the value after InitializeDefaults,
    // "kept" means InitializeDefaults leaves the field alone.
    std::vector<TKZMOctreeNode<int>*> NodeList;  // not owned: nodes chosen for the mesh being drawn; kept
    TVX_Vector3 DisplayBoxMin;           // display bounding box of the frame, set by the renderer; kept
    TVX_Vector3 DisplayBoxMax;
    bool DrawCurrentNode = false;        // renderer scratch: draw the node, do not replay it; kept
    bool CompilingDisplayList = false;   // renderer scratch: the node's display list is compiling; kept
    // Read by the GUI thread while the frame thread writes it.
    std::atomic<bool> Rendering{false};  // a frame is running; default false
    bool RenderSubDs = false;            // draw each mesh's current subdivision level; default false
    bool UseLighting = false;            // light the surfaces; default false
    bool WireFrameOverlay = false;       // wire frame over each node; default false
    bool VertexOverlay = false;          // vertex points over each node; default false
    bool FlatShading = false;            // one normal per polygon; default false
    bool Filter = true;                  // software texture views sample maps linearly; default true
    bool ShadeSelection = false;         // darken unselected surface / grid under the brush tile; default false
    int ThreadCount = 1;                 // node workers of software frames (used clamped to 1..32); default processor count
    bool ShowMissingMapPatterns = false; // "NoUVMap" / "NoMapApplied" patterns; default false
    bool KeepPixelInfo = false;          // keep the per-pixel colour and mask images; default false
    bool BackfaceCulling = true;         // skip polygons facing away, set per object; default true
    bool CullNodesByNormals = true;      // skip nodes whose normals all face away; default true
    TVX_RenderImage ColorImage;          // RGBA result of a software frame; kept
    TVX_RenderImage PixelColorImage;     // RGB per-pixel colours over the captured background; kept
    TVX_RenderImage PixelMaskImage;      // one byte per pixel, cleared at each full frame; kept
    bool SplitOutput = false;            // copy ColorImage into the two output images at the end; default false
    TVX_RenderImage OutputRGBImage;      // RGB copy of the frame; kept
    TVX_RenderImage OutputAlphaImage;    // alpha of the frame, one byte per pixel; kept
    TVX_DepthBuffer DepthBuffer;         // float, larger is nearer, cleared to 0; kept
    TVX_RenderImage BackgroundImage;     // the captured background, RGB; kept
    bool BackgroundValid = false;        // BackgroundImage is current; default false
    int RenderType = TVX_RenderType_OpenGL;  // 0 software, 1 OpenGL; default 1
    int View = 4;                        // view number of the renderer's view table; default 4
    int PreviousRenderType = TVX_RenderType_OpenGL;  // type of the last completed frame; kept
    int PreviousView = 4;                // view of the last completed frame; kept
    unsigned int RenderFlags = 0;        // TVX_Render_ bits; default 0
    TVX_Viewport Viewport;               // the setup's own copy of the viewport; copied by InitializeDefaults
    bool UseDisplayLists = true;         // OpenGL frames use per-node display lists; default true
    bool CallDisplayLists = true;        // replay valid display lists; default true
    bool CompileDisplayLists = true;     // compile missing display lists; default true
    // Set by the GUI thread, polled by the frame thread and the node workers.
    std::atomic<bool> Cancel{false};     // stop the frame at the next check; default false
    bool DrawBackgroundWithGL = false;   // draw the background with OpenGL at a full frame's start; default false
    TVX_RenderFinishedFunc OnFinished = nullptr;  // default none
    void* OnFinishedData = nullptr;      // default none
};
