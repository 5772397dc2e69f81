// The frame renderer: frames, the node walk and its workers, the viewport
// set-up, the background, the lights, the view table, the marquee line and
// segment clipping.
#include "render/TVX_Renderer4.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/KZMRandom.h"
#include "core/threads/TKZMJobRunner.h"
#include "core/threads/TThreadCruncher.h"
#include "core/KZMString.h"
#include "core/gl/KZMglut.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMOctreeNode.h"
#include "mesh/TKZMParallel.h"
#include "render/TVX_QuickRender.h"
#include "render/TVX_RenderHooks.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_RenderSetup.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace renderer4 {

using Node = TKZMOctreeNode<int>;

// Nodes of at most this many polygons are listed whole in OpenGL frames (one
// display list per such subtree), so that lists stay few and large.
constexpr int kWholeNodePolygons = 999;
// Upper bound on the setup's ThreadCount: RenderArbMesh clamps the request to 1..32 before it
// starts workers, so a zero or negative count still draws, on one thread.
constexpr int kMaxNodeWorkers = 32;
// Side of the tiles in pixels by which node workers claim the image.
constexpr int kTileSide = 64;

// The program's one software frame: a frame holds the slot from the start of
// its thread until its end; another waits for it.
std::mutex softwareSlotMutex;
// Signalled whenever softwareSlotBusy falls back to false. The flag is read and written only under
// softwareSlotMutex.
std::condition_variable softwareSlotFreed;
bool softwareSlotBusy = false;

// Blocks the caller until no software frame holds the slot, then marks it taken. The slot is a
// flag with a condition variable rather than a held mutex because RenderImage takes it on its own
// thread while the frame thread gives it back, and a std::mutex must be unlocked by the thread
// that locked it.
void TakeSoftwareSlot()
{
    std::unique_lock<std::mutex> lock(softwareSlotMutex);
    // The predicate is tested before the first wait and after each wake-up, so a free slot costs
    // no wait and a spurious wake-up changes nothing.
    softwareSlotFreed.wait(lock, [] { return !softwareSlotBusy; });
    softwareSlotBusy = true;
}

// Clears the flag inside the inner block, so the mutex is already free when the waiters are woken.
// Several may wake; the first to lock takes the slot and the rest go back to waiting.
void ReleaseSoftwareSlot()
{
    {
        std::lock_guard<std::mutex> lock(softwareSlotMutex);
        softwareSlotBusy = false;
    }
    softwareSlotFreed.notify_all();
}

// The checkered background: 8 x 8 RGB bytes and its texture.
struct BackgroundPattern {
    // Row by row, three bytes a pixel: pixel (x, y) starts at 3 * (8 * y + x), so (2, 1) starts at
    // byte 30.
    unsigned char bytes[8 * 8 * 3] = {};
    bool initialized = false;
    unsigned texture = 0;
    // Starts below the 0..1 brightness range, so it matches no real brightness until a texture has
    // been made.
    float textureBrightness = -1.0f;  // the interface brightness the texture was made at
};
BackgroundPattern pattern;

// Fills the 8 x 8 checker once and keeps it until InvalidateBackgroundPattern clears the
// initialized flag; a change of the background colours does not show in the bytes before that.
void SetupBackgroundPatternIfNecessary()
{
    if (pattern.initialized) return;
    // Maps brightness 0..1 to a factor 0.75..1, so the darkest interface still keeps three
    // quarters of the colour. With brightness 0.6 the factor is 0.9, and a channel of 0.5 becomes
    // 0.5 * 255 * 0.9 = 114.75, stored as 114.
    const float factor = 0.25f * TVX_Render_InterfaceBrightness() + 0.75f;
    const float* first = TVX_Render_BackgroundColor(0);
    const float* second = TVX_Render_BackgroundColor(1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Cells whose x + y is odd take the first colour, even ones the second; cell (0, 0)
            // therefore has the second.
            const float* colour = (x + y) % 2 == 1 ? first : second;
            for (int c = 0; c < 3; ++c)
                pattern.bytes[3 * (8 * y + x) + c] = static_cast<unsigned char>(colour[c] * 255.0f * factor);
        }
    pattern.initialized = true;
}

// Deleting a texture needs a current context; without one only the name is forgotten. The name is
// zeroed either way, which is what makes DrawBackground create a new texture next time.
void DeletePatternTexture()
{
    if (pattern.texture && KZMGL_HasCurrentContext()) glDeleteTextures(1, &pattern.texture);
    pattern.texture = 0;
}

// The view table.
using R = TVX_Renderer4;
// GetViewEntry searches this from the top and falls back to the last entry, so the entry for view
// 0 must stay at the end. A null software function means the view has no software image:
// RenderArbMesh then returns before it lists a node. A view without an entry, such as 3, gets the
// fallback's grey drawing in OpenGL and nothing in software.
const std::vector<R::ViewEntry> viewTable = {
    {1, "DrawOctreeNode_LayerColors_GL", R::DrawOctreeNode_LayerColors_GL_Static, nullptr, nullptr},
    {2, "DrawOctreeNode_MaterialColors_GL", R::DrawOctreeNode_MaterialColors_GL_Static, nullptr, nullptr},
    {4, "DrawOctreeNode_SimpleGrey_GL", R::DrawOctreeNode_SimpleGrey_GL_Static, nullptr, nullptr},
    {5, "DrawOctreeNode_HotSelectionView_GL", R::DrawOctreeNode_HotSelectionView_GL_Static, nullptr, nullptr},
    {6, "DrawOctreeNode_BrushTileView_GL", R::DrawOctreeNode_BrushTileView_GL_Static,
     "DrawOctreeNode_BrushTileView_Software", R::DrawOctreeNode_BrushTileView_Software_Static},
    {7, "DrawOctreeNode_ResolutionVisualizer_GL", R::DrawOctreeNode_ResolutionVisualizer_GL_Static,
     "DrawOctreeNode_ResolutionVisualizer_Software", R::DrawOctreeNode_ResolutionVisualizer_Software_Static},
    {8, "DrawOctreeNode_QuickRender_GL", R::DrawOctreeNode_QuickRender_GL_Static, nullptr, nullptr},
    {9, "DrawOctreeNode_SimpleGrey_GL", R::DrawOctreeNode_SimpleGrey_GL_Static,
     "DrawOctreeNode_CurrentMaplayer_Software", R::DrawOctreeNode_CurrentMaplayer_Software_Static},
    {10, "DrawOctreeNode_CurrentMapChannel_GL", R::DrawOctreeNode_CurrentMapChannel_GL_Static,
     "DrawOctreeNode_CurrentMapChannel_Software", R::DrawOctreeNode_CurrentMapChannel_Software_Static},
    {0, "DrawOctreeNode_SimpleGrey_GL", R::DrawOctreeNode_SimpleGrey_GL_Static, nullptr, nullptr},
};

// Runs body(first, end) over ranges of the pixels of a width x height
// image on the worker pool: the frame's whole-image passes (clears, copies)
// are memory bound and otherwise run on one thread while the others wait.
template <class Body>
void ForEachPixelRange(int width, int height, Body&& body)
{
    // The sides are widened to size_t before they are multiplied, so a large image does not
    // overflow int; a negative side counts as empty.
    const size_t pixels = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
    constexpr size_t kRows = 16;  // rows per slice
    const size_t row = static_cast<size_t>(std::max(width, 1));
    // Rounded up so that a partial slice at the end is covered. An image of 640 x 100 gives (100 +
    // 15) / 16 = 7 slices of 10240 pixels; the last starts at 61440, and the min below cuts its
    // end from 71680 to 64000.
    const int slices = static_cast<int>((static_cast<size_t>(std::max(height, 0)) + kRows - 1) / kRows);
    TKZMForEachRange(
        slices,
        [&](int first, int end) {
            body(std::min(pixels, static_cast<size_t>(first) * kRows * row),
                 std::min(pixels, static_cast<size_t>(end) * kRows * row));
        },
        std::max(1, TKZMPixelGrain / static_cast<int>(kRows * row)));
}

// The views whose nodes claim their pixels (TVX_Renderer4::NodePixels).
bool ClaimsPixels(R::DrawFunction function)
{
    // A function belongs here only if it builds a NodePixels for what it writes, because
    // RenderArbMesh then lets it run without pixel locks on one thread and with tile claims on
    // several. The software brush tile view is not listed, so its passes keep the lock table.
    return function == R::DrawOctreeNode_CurrentMapChannel_Software_Static ||
           function == R::DrawOctreeNode_CurrentMaplayer_Software_Static ||
           function == R::DrawOctreeNode_ResolutionVisualizer_Software_Static ||
           function == R::DrawOctreeNode_ColorTextureRender_Software_Static;
}

}  // namespace renderer4

// ---- Construction --------------------------------------------------------------------------

TVX_Renderer4::TVX_Renderer4()
    : lockTable(std::make_unique<TVX_PixelLockTable>()), lockTablePointer(lockTable.get())
{
}

// The frame thread captures this renderer, so it must have ended before the members go. Cancelling
// first shortens the wait to the node being drawn and what follows it.
TVX_Renderer4::~TVX_Renderer4()
{
    if (frameThreadStarted && setup) setup->Cancel = true;
    try {
        WaitForCompletion();
    } catch (...) {
        // A failed frame of a renderer going away: nobody is left to tell.
    }
}

// ---- Frames --------------------------------------------------------------------------------

void TVX_Renderer4::RenderImage(TVX_RenderSetup* newSetup)
{
    // A frame of this renderer that is still running reads the members replaced below, so it has
    // to end first.
    WaitForCompletion();
    // Only the pointer is kept, and the frame thread works on the setup directly: the caller must
    // keep the setup alive until the frame has ended or been waited for.
    setup = newSetup;
    if (!setup) return;
    setup->Cancel = false;
    setup->Rendering = true;
    drawnNodes = 0;

    TVX_ViewportManager* manager = TVX_GetViewportManager();
    specialDisplayMode = manager ? manager->SpecialDisplayMode : 0;
    for (int c = 0; c < 3; ++c) wireframeColor[c] = manager ? manager->WireframeColor[c] : 0.0f;
    quickRenderDoubleSided = TVX_Render_QuickRenderDoubleSided();
    // The scene as the frame sees it, taken here: the frame thread calls no hook.
    frameObjects = TVX_Render_GetObjectQueue(0);
    // The brush image the brush tile view reads, likewise.
    brushTiles = nullptr;
    // Emptied first, so a frame of another view does not keep pointers to the pixels of an earlier
    // brush image.
    brushTileImages = {};
    if (setup->View == 6 && setup->RenderType == TVX_RenderType_Software)
        if ((brushTiles = TVX_Render_GetBrushTileViewSource())) brushTileImages = brushTiles->GetBrushTileViewImages();
    TakeSceneState();
    if (specialDisplayMode == eSpecialDisplayMode_QuickRender)
        for (TVX_Object* object : frameObjects)
            if (TVX_Mesh* mesh = object ? object->GetMesh() : nullptr) mesh->ValidateAllInOSpace(false);

    // A Quick Render frame that fails its initialization is marked cancelled rather than returned
    // from. It still passes through the set-up and RenderAllObjects, which skips the objects but
    // calls FinishFrame.
    const bool software = setup->RenderType == TVX_RenderType_Software;
    // A Quick Render frame without its first fragment pool is not drawn.
    if (!software && setup->View == TVX_View_QuickRender && !QuickRender_Init()) setup->Cancel = true;
    if (software) {
        const int w = setup->Viewport.ViewportWidth, h = setup->Viewport.ViewportHeight;
        // The colour and depth images are resized together. A resized image holds nothing of the
        // previous frame, so the request to draw only changed nodes is dropped here and for the
        // two images below; unchanged nodes would otherwise be missing from the picture.
        if (setup->ColorImage.width != w || setup->ColorImage.height != h) {
            setup->ColorImage.SetDimensions(w, h, 4);
            setup->DepthBuffer.ResizeWithType(w, h, eDepthBufferType_Float);
            setup->RenderFlags &= ~TVX_Render_ChangedNodesOnly;
        }
        if (setup->KeepPixelInfo) {
            if (setup->PixelColorImage.width != w || setup->PixelColorImage.height != h) {
                setup->PixelColorImage.SetDimensions(w, h, 3);
                setup->RenderFlags &= ~TVX_Render_ChangedNodesOnly;
            }
            if (setup->PixelMaskImage.width != w || setup->PixelMaskImage.height != h) {
                setup->PixelMaskImage.SetDimensions(w, h, 1);
                setup->RenderFlags &= ~TVX_Render_ChangedNodesOnly;
            }
        }
        // A full frame starts from a cleared depth buffer and mask. A changed-nodes frame keeps
        // both, and skips the background as well, because it draws over the last picture.
        if (!(setup->RenderFlags & TVX_Render_ChangedNodesOnly)) {
            setup->DepthBuffer.Clear();
            if (setup->KeepPixelInfo)
                memset_Multithread(setup->PixelMaskImage.pixels.data(), 0, setup->PixelMaskImage.pixels.size());
        }
    }

    // The order from here on matters. DrawBackground needs the viewport placed, but leaves
    // identity matrices in OpenGL, so SetupViewport runs again after it; the lights then need the
    // restored modelview matrix, and PreRenderNodes chooses the drawing function that
    // RenderArbMesh calls.
    SetupViewport();
    if (!(setup->RenderFlags & TVX_Render_ChangedNodesOnly)) DrawBackground();
    SetupViewport();
    SetupLights();
    PreRenderNodes();

    // The camera every node of this frame is drawn with.
    std::memcpy(frameView.combinedMatrix, setup->Viewport.CombinedMatrix, sizeof frameView.combinedMatrix);
    // Together with the matrix this makes the small camera that the node functions receive; the
    // workers copy it instead of reading the viewport.
    frameView.viewDirection = setup->Viewport.ViewDirection;

    // A background-only frame ends here. Rendering is cleared by hand because this path does not
    // go through RenderAllObjects and its FinishFrame.
    if (setup->RenderFlags & TVX_Render_NoObjects) {
        setup->Rendering = false;
        return;
    }
    // OpenGL frames are drawn completely before RenderImage returns, on the thread that called it,
    // since the context is current there. Only software frames go on to the slot and the frame
    // thread.
    if (!software) {
        RenderAllObjects();
        return;
    }
    // Meshes and octrees are made here, where the rest of the program makes them.
    for (TVX_Object* object : frameObjects) {
        TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
        if (!mesh) continue;
        // GenerateOctreeNodeList repeats this test on the frame thread. Building the octrees
        // beforehand, for the base mesh and for the subdivision level that RenderObject will
        // choose, means it normally finds them valid.
        if (!mesh->IsOctreeValid()) mesh->BuildOctree();
        if (setup->RenderSubDs)
            if (TVX_MeshRoot* level = mesh->GetSubD(std::max(mesh->GetCurrentSubDLevel(), 0)))
                if (!level->IsOctreeValid()) level->BuildOctree();
    }
    // Waits here if another renderer's software frame is still running. The slot and both flags
    // are set before the thread exists, because the thread may finish and call EndSoftwareFrame
    // before KZMPThread_Create has even returned.
    renderer4::TakeSoftwareSlot();
    holdsSoftwareSlot = true;
    frameThreadStarted = true;
    const bool started = KZMPThread_Create(frameThread, [this] {
        // Gives the slot back when the thread function is left, also through an exception from
        // RenderAllObjects; without that, the next software frame would wait forever.
        struct SlotGuard {
            TVX_Renderer4* renderer;
            ~SlotGuard() { renderer->EndSoftwareFrame(); }
        } guard{this};
        RenderAllObjects();
    });
    if (!started) {
        // No thread to be had: the frame runs here.
        frameThreadStarted = false;
        RenderAllObjects();
        EndSoftwareFrame();
    }
}

// Does nothing unless this renderer holds the slot, so a second call cannot free a slot that
// another renderer has taken meanwhile. The member is cleared before the release for the same
// reason.
void TVX_Renderer4::EndSoftwareFrame()
{
    if (!holdsSoftwareSlot) return;
    holdsSoftwareSlot = false;
    renderer4::ReleaseSoftwareSlot();
}

// Returns at once when no frame thread was started, as after an OpenGL frame. The flag is cleared
// before the wait, so a wait that throws is not tried again on a thread that has already been
// waited for.
void TVX_Renderer4::WaitForCompletion()
{
    if (!frameThreadStarted) return;
    frameThreadStarted = false;
    KZMPThread_WaitToFinish(frameThread);
}

// Cancel is polled between objects and between nodes, so the wait lasts about as long as the nodes
// already begun. OpenGL frames never set frameThreadStarted and are not affected.
void TVX_Renderer4::CancelRender()
{
    if (!setup || !frameThreadStarted) return;
    setup->Cancel = true;
    WaitForCompletion();
}

bool TVX_Renderer4::IsRendering() const { return setup && setup->Rendering.load(); }

// Runs the objects in tree order, on the frame thread for software frames and on the caller's for
// OpenGL. A cancelled frame skips PostRenderNodes, so its split output and the PreviousView and
// PreviousRenderType fields stay as they were, but FinishFrame is called in both cases.
void TVX_Renderer4::RenderAllObjects()
{
    for (TVX_Object* object : frameObjects) {
        if (setup->Cancel) break;
        RenderObject(object);
    }
    if (!setup->Cancel) PostRenderNodes();
    setup->FinishFrame();
}

void TVX_Renderer4::RenderObject(TVX_Object* object)
{
    TVX_Mesh* objectMesh = object ? object->GetMesh() : nullptr;
    if (!objectMesh) return;
    // The cached channels are renewed before a node is drawn, so the node workers find them ready
    // and do not have to build them at the same time.
    for (int i = 0; i < GetMeshMaterialCount(objectMesh); ++i)
        if (TKZMMaterial* material = GetMeshMaterial(objectMesh, i)) {
            material->ResetCachedPointers();
            material->CacheChannels();
        }
    // Culling is decided per object: its own double-sided setting turns it off, and in Quick
    // Render the setting copied at the start of the frame does too.
    setup->BackfaceCulling = !object->RenderDoubleSided;
    if (setup->View == TVX_View_QuickRender && quickRenderDoubleSided) setup->BackfaceCulling = false;
    // Quick Render does not drop whole nodes by their normals, even when back faces are culled.
    setup->CullNodesByNormals = setup->BackfaceCulling && setup->View != TVX_View_QuickRender;
    const bool openGL = setup->RenderType == TVX_RenderType_OpenGL && KZMGL_HasCurrentContext();
    if (openGL) {
        if (setup->BackfaceCulling)
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
    }
    TVX_MeshRoot* mesh = objectMesh;
    // A negative current level is raised to 0. If that level does not exist, the object's base
    // mesh is drawn instead.
    if (setup->RenderSubDs)
        if (TVX_MeshRoot* level = objectMesh->GetSubD(std::max(objectMesh->GetCurrentSubDLevel(), 0))) mesh = level;
    RenderArbMesh(mesh);
}

// Walks the octree from the given node and appends the nodes to draw to NodeList. A node that is
// out of view or facing away ends the walk for its whole subtree, so its bounds must enclose those
// of its children. Null nodes are accepted, which lets the recursion pass missing children.
void TVX_Renderer4::AddNodesToList(renderer4::Node* node, float margin)
{
    if (!node) return;
    const TVX_Vector3 boxMin{node->vertexBoundsMin[0], node->vertexBoundsMin[1], node->vertexBoundsMin[2]};
    const TVX_Vector3 boxMax{node->vertexBoundsMax[0], node->vertexBoundsMax[1], node->vertexBoundsMax[2]};
    if (!setup->Viewport.CubeInView(boxMin, boxMax, margin)) return;
    if (setup->CullNodesByNormals) {
        const TVX_Vector3 normalMin{node->normalBoundsMin[0], node->normalBoundsMin[1], node->normalBoundsMin[2]};
        const TVX_Vector3 normalMax{node->normalBoundsMax[0], node->normalBoundsMax[1], node->normalBoundsMax[2]};
        if (!TestOctreeNodeAgaistDirectionVector(normalMin, normalMax, setup->Viewport.ViewDirection)) return;
    }
    const int polygons = node->PolygonRangeCount();
    // A subtree is listed whole instead of being split further. In OpenGL a node of 1500 polygons
    // with children is descended into, while its child of 700 is listed and its own children are
    // not visited, so no polygon is drawn twice. Software and Quick Render frames go down to the
    // leaves, leaving out empty ones.
    const bool whole = setup->RenderType == TVX_RenderType_OpenGL && setup->View != TVX_View_QuickRender &&
                       polygons <= renderer4::kWholeNodePolygons;
    if (whole || (!node->HasChildren() && polygons > 0)) {
        setup->NodeList.push_back(node);
        return;
    }
    if (node->HasChildren())
        for (renderer4::Node* child : node->children) AddNodesToList(child, margin);
}

void TVX_Renderer4::GenerateOctreeNodeList(TVX_MeshRoot* mesh)
{
    setup->NodeList.clear();
    if (!mesh->IsOctreeValid()) mesh->BuildOctree();
    // Quick Render widens the view test by the mesh's largest displacement, since displaced
    // surface can reach into view from a node whose own box lies outside it. Other views need
    // practically no margin.
    const float margin = setup->View == TVX_View_QuickRender ? mesh->maxDisplacement : 1e-30f;
    AddNodesToList(mesh->GetOctree(), margin);
}

void TVX_Renderer4::RenderArbMesh(TVX_MeshRoot* mesh)
{
    // Lists the mesh's visible nodes and draws them, either here or on several workers that share
    // the list. It returns only after all workers have ended, so the next mesh may reuse the node
    // list, the runs and the tiles.
    if (!mesh->IsOctreeValid()) mesh->BuildOctree();
    if (!drawingFunction) return;
    GenerateOctreeNodeList(mesh);
    const int threads = std::clamp(setup->ThreadCount, 1, renderer4::kMaxNodeWorkers);
    const bool software = setup->RenderType == TVX_RenderType_Software;
    // One mark per listed node, set once it has been processed. In a cancelled frame the overlays
    // below skip the nodes that were never reached. Each node is claimed by one worker only, so no
    // mark has two writers.
    nodeDrawn.assign(setup->NodeList.size(), 0);
    currentlyRenderedMesh = mesh;
    // Whether the views of this pass claim their pixels (NodePixels): every
    // node of a mesh is drawn by one function.
    const TVX_Mesh* owner = mesh->GetOwnerMesh();
    const bool claims =
        software && ((owner && owner->ForceColorTextureDisplay) || renderer4::ClaimsPixels(drawingFunction));
    if (software && threads > 1) {
        // Lazily built tables exist before the workers read them.
        mesh->GetSelectedVertexCount();
        mesh->GetVisibleVertexCount();
        if (!mesh->IsOctreeValid()) mesh->BuildOctree();
        // Runs, tiles and pixelClaims have to be complete before the first worker starts, as the
        // workers read them without further synchronization.
        SplitNodeList(threads);
        pixelClaims = PixelClaims::Locks;
        if (claims) {
            PrepareTiles();
            pixelClaims = PixelClaims::Tiles;
        }
        std::vector<KZMPThread> workers(static_cast<size_t>(threads));
        int started = 0;
        // Starting fewer threads than asked loses no nodes: the runs of workers that did not start
        // are emptied by the others through ClaimNode.
        for (int w = 0; w < threads; ++w)
            if (KZMPThread_Create(workers[static_cast<size_t>(w)], [this, w] { RenderAllNodesFunc(w); })) ++started;
        // No worker to be had: this thread takes every run.
        if (started == 0)
            for (int w = 0; w < threads; ++w) RenderAllNodesFunc(w);
        for (KZMPThread& worker : workers) KZMPThread_WaitToFinish(worker);
    } else {
        // With a single thread nobody else writes pixels, so views that claim their pixels run as
        // Alone and skip the locks entirely.
        pixelClaims = claims ? PixelClaims::Alone : PixelClaims::Locks;
        for (size_t i = 0; i < setup->NodeList.size() && !setup->Cancel; ++i) {
            RenderOctreeNode(mesh, setup->NodeList[i], frameView);
            nodeDrawn[i] = 1;
        }
    }
    pixelClaims = PixelClaims::Locks;
    // The software overlays read the finished depth of the whole mesh and
    // write after every worker has ended, so they need no pixel locks.
    if (software && (setup->WireFrameOverlay || setup->VertexOverlay))
        for (size_t i = 0; i < setup->NodeList.size() && !setup->Cancel; ++i) {
            if (!nodeDrawn[i]) continue;
            if (setup->WireFrameOverlay) DrawOctreeNode_Wireframe_Software(setup->NodeList[i], frameView);
            if (setup->VertexOverlay) DrawOctreeNode_VertexOverlay_Software(setup->NodeList[i], frameView);
        }
}

// The body of a worker: claims nodes until every run is empty or the frame is cancelled. Cancel is
// tested before the claim, so a claimed node is always handed to RenderOctreeNode.
void TVX_Renderer4::RenderAllNodesFunc(int worker)
{
    // This worker's own copy of the frame's camera.
    const TVX_NodeView view = frameView;
    size_t claimed;
    while (!setup->Cancel && ClaimNode(worker, claimed)) {
        RenderOctreeNode(currentlyRenderedMesh, setup->NodeList[claimed], view);
        nodeDrawn[claimed] = 1;
    }
}

// Gives each worker an even, contiguous part of the node list. Ten nodes for three workers become
// [0, 3), [3, 6) and [6, 10). Must be called while no worker runs.
void TVX_Renderer4::SplitNodeList(int workers)
{
    if (nodeRunCount < workers) {
        nodeRuns = std::make_unique<NodeRun[]>(static_cast<size_t>(workers));
        nodeRunCount = workers;
    }
    const std::uint64_t count = setup->NodeList.size();
    // Covers the whole array, which may be longer than this frame's worker count. The surplus runs
    // are made empty; otherwise ClaimNode could steal node indices left over from an earlier mesh.
    for (int w = 0; w < nodeRunCount; ++w) {
        const std::uint64_t first = w < workers ? count * static_cast<std::uint64_t>(w) / workers : count;
        const std::uint64_t end = w < workers ? count * static_cast<std::uint64_t>(w + 1) / workers : count;
        // First index in the low 32 bits, end in the high 32 bits, so one atomic operation sees
        // and changes both. The list must therefore stay below 2^32 nodes.
        nodeRuns[static_cast<size_t>(w)].range.store(first | end << 32, std::memory_order_relaxed);
    }
}

// Takes the next node from the front of the worker's own run, or, when that is empty, one from the
// back of the fullest run. From a run [3, 6) the owner takes 3 and leaves [4, 6), then a thief
// takes 5 and leaves [4, 5). Both ends sit in one word, so owner and thief cannot get the same
// node. False means that a full scan found every run empty.
bool TVX_Renderer4::ClaimNode(int worker, size_t& index)
{
    // Only which worker gets a node depends on these: relaxed order suffices.
    constexpr auto kRelaxed = std::memory_order_relaxed;
    const auto first = [](std::uint64_t range) { return range & 0xFFFFFFFFu; };
    const auto end = [](std::uint64_t range) { return range >> 32; };
    std::atomic<std::uint64_t>& own = nodeRuns[static_cast<size_t>(worker)].range;
    // A failed exchange reloads range, so the loop condition tests the fresh value. Adding 1 moves
    // only the front: first is below end here, so the addition cannot carry into the upper half.
    for (std::uint64_t range = own.load(kRelaxed); first(range) < end(range);)
        if (own.compare_exchange_weak(range, range + 1, kRelaxed, kRelaxed)) {
            index = static_cast<size_t>(first(range));
            return true;
        }
    for (;;) {
        int fullest = -1;
        std::uint64_t most = 0;
        for (int w = 0; w < nodeRunCount; ++w) {
            const std::uint64_t range = nodeRuns[static_cast<size_t>(w)].range.load(kRelaxed);
            if (first(range) < end(range) && end(range) - first(range) > most) {
                most = end(range) - first(range);
                fullest = w;
            }
        }
        if (fullest < 0) return false;
        std::atomic<std::uint64_t>& other = nodeRuns[static_cast<size_t>(fullest)].range;
        std::uint64_t range = other.load(kRelaxed);
        // The run may have shrunk since the scan, so it is tested again. Subtracting 2^32 lowers
        // only the end. If another thread changes the run first, the exchange fails and the search
        // for the fullest run starts over.
        if (first(range) < end(range) &&
            other.compare_exchange_strong(range, range - (std::uint64_t(1) << 32), kRelaxed, kRelaxed)) {
            index = static_cast<size_t>(end(range) - 1);
            return true;
        }
    }
}

// Makes all tiles free before the workers of a mesh start. The counts are rounded up so that
// partial tiles at the edges are covered: 1000 x 720 pixels give 16 columns and 12 rows. The array
// only grows, and it is addressed with the current tileColumns, so a smaller image uses just its
// beginning.
void TVX_Renderer4::PrepareTiles()
{
    tileColumns = (std::max(setup->ColorImage.width, 0) + renderer4::kTileSide - 1) / renderer4::kTileSide;
    tileRows = (std::max(setup->ColorImage.height, 0) + renderer4::kTileSide - 1) / renderer4::kTileSide;
    const size_t count = static_cast<size_t>(tileColumns) * static_cast<size_t>(tileRows);
    if (count > tileCapacity) {
        tiles = std::make_unique<std::atomic<int>[]>(count);
        tileCapacity = count;
    }
    for (size_t i = 0; i < count; ++i) tiles[i].store(0, std::memory_order_relaxed);
}

// ---- Pixels of a node ------------------------------------------------------------------------

TVX_Renderer4::NodePixels::NodePixels(TVX_Renderer4& renderer, int x0, int y0, int x1, int y1)
    : renderer(renderer), lockTable(renderer.GetLockTableAddress())
{
    // Claims the tiles under the inclusive pixel rectangle for as long as this object lives. A
    // tile holds 0 when free, -1 when held alone, and otherwise the number of nodes sharing it. A
    // null lockTable tells the user of the object that its pixels need no locks; nodes that share
    // tiles still need them.
    if (renderer.pixelClaims == PixelClaims::Alone) {
        lockTable = nullptr;
        return;
    }
    if (renderer.pixelClaims != PixelClaims::Tiles || x0 > x1 || y0 > y1 || renderer.tileColumns <= 0 ||
        renderer.tileRows <= 0)
        return;
    // From pixels to tiles: x 70 to 200 covers the columns 1 to 3. The clamp keeps a rectangle
    // that hangs over the image edge inside the tile array.
    tileX0 = std::clamp(x0 / renderer4::kTileSide, 0, renderer.tileColumns - 1);
    tileX1 = std::clamp(x1 / renderer4::kTileSide, 0, renderer.tileColumns - 1);
    tileY0 = std::clamp(y0 / renderer4::kTileSide, 0, renderer.tileRows - 1);
    tileY1 = std::clamp(y1 / renderer4::kTileSide, 0, renderer.tileRows - 1);
    std::atomic<int>* const tiles = renderer.tiles.get();
    const int columns = renderer.tileColumns;
    // Alone: every tile free, taken one by one and given back when one is not.
    alone = true;
    for (int ty = tileY0; ty <= tileY1 && alone; ++ty)
        for (int tx = tileX0; tx <= tileX1; ++tx) {
            int expected = 0;
            // Acquire pairs with the release stores that free a tile, so the pixels and depths
            // written by the previous holder are visible before this node reads them.
            if (tiles[ty * columns + tx].compare_exchange_strong(expected, -1, std::memory_order_acquire,
                                                                 std::memory_order_relaxed))
                continue;
            // Give back the tiles before this one.
            for (int by = tileY0; by <= ty; ++by)
                for (int bx = tileX0; bx <= tileX1 && (by < ty || bx < tx); ++bx)
                    tiles[by * columns + bx].store(0, std::memory_order_release);
            // Everything taken so far has been returned. Keeping some tiles while waiting for
            // others could make two nodes wait for each other.
            alone = false;
            break;
        }
    if (alone) {
        lockTable = nullptr;
        return;
    }
    // Shared: waits only for tiles held alone, whose holders wait for nothing.
    for (int ty = tileY0; ty <= tileY1; ++ty)
        for (int tx = tileX0; tx <= tileX1; ++tx) {
            std::atomic<int>& tile = tiles[ty * columns + tx];
            for (int spins = 0;; ++spins) {
                // A value of -1 means held alone, so the loop waits; from 0 upwards one more
                // sharer is added. The weak exchange may also fail without cause, which just costs
                // another turn.
                int seen = tile.load(std::memory_order_relaxed);
                if (seen >= 0 && tile.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire,
                                                            std::memory_order_relaxed))
                    break;
                // Short waits spin with a pause; after 64 turns the thread yields, so that the
                // holder can run when there are more threads than processors.
                if (spins < 64)
                    TVX_PixelLockTable::Pause();
                else
                    std::this_thread::yield();
            }
        }
}

TVX_Renderer4::NodePixels::~NodePixels()
{
    // An empty tile range marks an object that claimed nothing, as in the Locks and Alone passes.
    if (tileX0 > tileX1 || tileY0 > tileY1) return;
    std::atomic<int>* const tiles = renderer.tiles.get();
    for (int ty = tileY0; ty <= tileY1; ++ty)
        for (int tx = tileX0; tx <= tileX1; ++tx) {
            std::atomic<int>& tile = tiles[ty * renderer.tileColumns + tx];
            // A lone holder puts the tile straight back to 0, since nobody can have joined it at
            // -1. A sharer only takes back its own count, because others may still be drawing
            // there.
            if (alone)
                tile.store(0, std::memory_order_release);
            else
                tile.fetch_sub(1, std::memory_order_release);
        }
}

// Draws one listed node, or replays its display list. Called by the frame's only thread or by a
// worker that has claimed the node, so nobody else touches its flags at that moment.
void TVX_Renderer4::RenderOctreeNode(TVX_MeshRoot* mesh, renderer4::Node* node, const TVX_NodeView& view)
{
    if (setup->Cancel) return;
    // Must come before the flag is cleared on the next line: with both render flags set, a changed
    // node is drawn once and then left out until it changes again.
    if ((setup->RenderFlags & TVX_Render_ChangedNodesOnly) && !(node->flags & TVX_Node_SomeChanged)) return;
    if (setup->RenderFlags & TVX_Render_ClearChangedFlags) node->flags &= ~TVX_Node_SomeChanged;
    drawnNodes.fetch_add(1, std::memory_order_relaxed);
    const bool openGL = setup->RenderType == TVX_RenderType_OpenGL;

    // Display lists (OpenGL only): replay a valid one, or compile the node into one.
    bool drawNode = true;
    // Stays false when lists are off, when compiling is not wanted or when BeginCompile refuses;
    // the node is then drawn directly, as drawNode is still true.
    bool compiling = false;
    if (openGL && setup->UseDisplayLists && KZMGL_HasCurrentContext()) {
        if (!node->displayList) node->displayList = std::make_unique<TVX_glDisplayList>();
        if (setup->CallDisplayLists && node->displayList->IsValid()) {
            node->displayList->CallList();
            drawNode = false;  // the list holds the overlays too
        } else if (setup->CompileDisplayLists) {
            compiling = node->displayList->BeginCompile();
        }
    }
    if (drawNode) {
        // A mesh that forces its colour texture overrides the view's function, in OpenGL and in
        // software alike.
        TVX_Mesh* owner = mesh->GetOwnerMesh();
        if (owner && owner->ForceColorTextureDisplay) {
            if (openGL)
                DrawOctreeNode_ColorTextureRender_GL(node, view);
            else
                DrawOctreeNode_ColorTextureRender_Software(node, view);
        } else {
            drawingFunction(this, node, view);
        }
        // These overlays are drawn inside the compile bracket and so become part of the list.
        // Software overlays wait until the whole mesh is finished, in RenderArbMesh.
        if (openGL) {
            if (setup->WireFrameOverlay) DrawOctreeNode_Wireframe_GL(node, view);
            if (setup->VertexOverlay) DrawOctreeNode_VertexOverlay_GL(node, view);
        }
    }
    // A list compiled just now is also called once, so the node appears in the very frame that
    // compiled it.
    if (compiling) {
        node->displayList->EndCompile();
        node->displayList->CallList();
    }
}

// Materials belong to the owning mesh, so a subdivision level gives those of its owner. Null when
// there is no mesh, no owner or no material list; GetMeshMaterialCount gives 0 in the same cases,
// which lets RenderObject loop without tests of its own.
TKZMMaterial* TVX_Renderer4::GetMeshMaterial(TVX_MeshRoot* mesh, int index)
{
    TVX_Mesh* owner = mesh ? mesh->GetOwnerMesh() : nullptr;
    return owner && owner->materials ? owner->materials->Get(index) : nullptr;
}

int TVX_Renderer4::GetMeshMaterialCount(TVX_MeshRoot* mesh)
{
    TVX_Mesh* owner = mesh ? mesh->GetOwnerMesh() : nullptr;
    return owner && owner->materials ? owner->materials->Count() : 0;
}

// ---- View table ---------------------------------------------------------------------------

const std::vector<TVX_Renderer4::ViewEntry>& TVX_Renderer4::GetViewTable() { return renderer4::viewTable; }

// Always returns an entry: view 0 and unknown numbers get the last one of the table.
const TVX_Renderer4::ViewEntry& TVX_Renderer4::GetViewEntry(int view)
{
    for (const ViewEntry& entry : renderer4::viewTable)
        if (entry.view == view && view != 0) return entry;
    return renderer4::viewTable.back();
}

// May return null for a software view without a function. For a render type other than these two
// the previous choice stays in force.
TVX_Renderer4::DrawFunction TVX_Renderer4::ChooseDrawingFunction(int renderType, int view, DrawFunction previous)
{
    if (renderType == TVX_RenderType_OpenGL) return GetViewEntry(view).openGL;
    if (renderType == TVX_RenderType_Software) return GetViewEntry(view).software;
    return previous;
}

// ---- Node state, viewport, lights ----------------------------------------------------------

void TVX_Renderer4::PreRenderNodes()
{
    // The lists hold the drawing of the view they were compiled in. Replaying them after a change
    // of view would show the old one.
    if (setup->UseDisplayLists && setup->PreviousRenderType == TVX_RenderType_OpenGL &&
        setup->PreviousView != setup->View)
        TVX_glDisplayList::InvalidateAll();
    drawingFunction = ChooseDrawingFunction(setup->RenderType, setup->View, drawingFunction);
    if (setup->RenderType != TVX_RenderType_OpenGL || !KZMGL_HasCurrentContext()) return;
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_COLOR_MATERIAL);
    glShadeModel(GL_SMOOTH);
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    glColor3f(1.0f, 1.0f, 1.0f);
    glEnable(GL_RESCALE_NORMAL);
    // Lines and points drawn later win over the filled polygons.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.0f, 1.0f);
    // Only the depth is cleared, since the background has already been drawn into the colour
    // buffer.
    glClear(GL_DEPTH_BUFFER_BIT);
}

// Finishes a frame that was not cancelled: splits the software image if asked, turns off the
// OpenGL state the node pass used, and records the view for the display list test in
// PreRenderNodes.
void TVX_Renderer4::PostRenderNodes()
{
    const bool openGL = setup->RenderType == TVX_RenderType_OpenGL && KZMGL_HasCurrentContext();
    if (setup->RenderType == TVX_RenderType_Software && setup->SplitOutput) {
        const TVX_RenderImage& colour = setup->ColorImage;
        setup->OutputRGBImage.SetDimensions(colour.width, colour.height, 3);
        setup->OutputAlphaImage.SetDimensions(colour.width, colour.height, 1);
        const unsigned char* from = colour.pixels.data();
        unsigned char* rgb = setup->OutputRGBImage.pixels.data();
        unsigned char* alpha = setup->OutputAlphaImage.pixels.data();
        renderer4::ForEachPixelRange(colour.width, colour.height, [&](size_t first, size_t end) {
            // Takes the four-byte pixels apart into three colour bytes and one alpha byte. The
            // ranges do not overlap, so the pool's threads write to separate parts of both
            // outputs.
            for (size_t i = first; i < end; ++i) {
                rgb[3 * i] = from[4 * i];
                rgb[3 * i + 1] = from[4 * i + 1];
                rgb[3 * i + 2] = from[4 * i + 2];
                alpha[i] = from[4 * i + 3];
            }
        });
    }
    if (openGL && setup->View == TVX_View_QuickRender && !setup->Cancel) QuickRender_PostRenderGL();
    if (openGL) {
        glEnable(GL_COLOR_MATERIAL);
        glColor3f(1.0f, 1.0f, 1.0f);
        for (GLenum capability : {GL_COLOR_MATERIAL, GL_LIGHTING, GL_CULL_FACE, GL_DEPTH_TEST, GL_RESCALE_NORMAL,
                                  GL_AUTO_NORMAL})
            glDisable(capability);
        glShadeModel(GL_FLAT);
        glPolygonOffset(0.0f, 0.0f);
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
    setup->PreviousRenderType = setup->RenderType;
    setup->PreviousView = setup->View;
}

// Brings the camera up to date in the order it depends on: the display box, the matrices made from
// it, and then the view volume planes. The OpenGL matrices are loaded when there is a context,
// even for software frames, whose background may be drawn with OpenGL.
void TVX_Renderer4::SetupViewport()
{
    TVX_Viewport& viewport = setup->Viewport;
    TVX_ViewportManager::GetDisplayBoundingBox(&viewport, setup->DisplayBoxMin, setup->DisplayBoxMax);
    viewport.SetupMatrix(setup->DisplayBoxMin, setup->DisplayBoxMax);
    viewport.calcViewVolumePlanes();
    if (KZMGL_HasCurrentContext()) {
        // ViewportY counts from the top and OpenGL from the bottom. In a window 1000 high, a
        // viewport 400 high at Y 100 starts at 1000 - 400 - 100 = 500.
        glViewport(viewport.ViewportX, KZMgl_GetWindowHeight() - viewport.ViewportHeight - viewport.ViewportY,
                   viewport.ViewportWidth, viewport.ViewportHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        viewport.LoadMatricesIntoGL();
    }
    TVX_Render_BeforeConsiderTiling(&viewport);
}

// Sets up a single light that shines along the view, for OpenGL frames with lighting on; Quick
// Render always runs with fixed-function lighting disabled.
void TVX_Renderer4::SetupLights()
{
    if (setup->RenderType != TVX_RenderType_OpenGL || !KZMGL_HasCurrentContext()) return;
    if (!setup->UseLighting || setup->View == TVX_View_QuickRender) {
        glDisable(GL_LIGHTING);
        return;
    }
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    GLint lights = 8;
    glGetIntegerv(GL_MAX_LIGHTS, &lights);
    // Other code may have left further lights on; only light 0 is to count.
    for (int i = 1; i < lights; ++i) glDisable(static_cast<GLenum>(GL_LIGHT0 + i));
    // A headlight: the viewer's axis in world space.
    const float* r = setup->Viewport.InverseRotationMatrix;
    // The zero in w makes it a direction instead of a place. OpenGL transforms the position by the
    // modelview matrix current at this call, so SetupViewport must have loaded the camera first.
    const float position[4] = {r[8] + r[12], r[9] + r[13], r[10] + r[14], 0.0f};
    const float diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_AMBIENT, black);
    // The separate specular colour is chosen only if the driver lists the extension; the string
    // may be null.
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (extensions && KZMstrstri(extensions, "EXT_separate_specular_color"))
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    const bool shiny = setup->View == TVX_View_ShinyGrey;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shiny ? 128.0f : 0.0f);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, shiny ? white : black);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, white);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
}

// ---- Background ------------------------------------------------------------------------------

void TVX_Renderer4::InvalidateBackgroundPattern()
{
    // To be called when the background colours change: the bytes are computed again on next use,
    // and the texture made from them is dropped.
    renderer4::pattern.initialized = false;
    renderer4::DeletePatternTexture();
}

const unsigned char* TVX_Renderer4::GetBackgroundPattern()
{
    renderer4::SetupBackgroundPatternIfNecessary();
    return renderer4::pattern.bytes;
}

void TVX_Renderer4::DrawBackground()
{
    const bool software = setup->RenderType == TVX_RenderType_Software;
    TVX_Viewport& viewport = setup->Viewport;
    const int w = viewport.ViewportWidth, h = viewport.ViewportHeight;
    // The captured background is used again while it is marked valid and has the colour image's
    // size; otherwise it is read again below, after the quad has been drawn.
    const bool recapture = software && !(setup->BackgroundValid && setup->BackgroundImage.width == setup->ColorImage.width &&
                                         setup->BackgroundImage.height == setup->ColorImage.height);
    renderer4::SetupBackgroundPatternIfNecessary();

    if (setup->DrawBackgroundWithGL && KZMGL_HasCurrentContext()) {
        const float brightness = TVX_Render_InterfaceBrightness();
        const float zoom = viewport.GetZoomFactor();
        const float k = zoom / TVX_Render_GetSceneScale();
        const float px = viewport.ScreenOffset[0], py = viewport.ScreenOffset[1], a = viewport.Aspect;
        const TVX_ViewportManager* manager = TVX_GetViewportManager();
        // Viewports other than the current one are drawn at 0.9 of the brightness. Without a
        // manager the viewport counts as current.
        const bool current = !manager || manager->CurrentViewportIndex() == viewport.ViewportIndex;
        if (std::fabs(brightness - renderer4::pattern.textureBrightness) > 0.0001f) renderer4::DeletePatternTexture();
        // One cell of the checker is 20 / k pixels wide: 20 at k = 1 and 2.5 at k = 8. Above that
        // the cells would be too small to show as a pattern, so one plain colour is used.
        if (k > 8.0f) {
            const float* colour = TVX_Render_DefaultBackgroundColor(1);
            const float scale = (0.25f * brightness + 0.75f) * (current ? 1.0f : 0.9f);
            glColor3f(colour[0] * scale, colour[1] * scale, colour[2] * scale);
        } else {
            glEnable(GL_TEXTURE_2D);
            if (!renderer4::pattern.texture) {
                renderer4::pattern.textureBrightness = brightness;
                glGenTextures(1, &renderer4::pattern.texture);
                glBindTexture(GL_TEXTURE_2D, renderer4::pattern.texture);
                glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 8, 8, 0, GL_RGB, GL_UNSIGNED_BYTE, renderer4::pattern.bytes);
            } else {
                glBindTexture(GL_TEXTURE_2D, renderer4::pattern.texture);
            }
            const float grey = current ? 1.0f : 0.9f;
            glColor3f(grey, grey, grey);
        }
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        glBegin(GL_QUADS);
        static const int corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (const auto& corner : corners) {
            const float s = static_cast<float>(corner[0]), t = static_cast<float>(corner[1]);
            // The texture repeats w * k / 160 times across the viewport, around a centre of 0.5. A
            // viewport of 640 pixels at k = 1 shows 4 repeats of 8 cells. The offset term moves
            // the checker along with ScreenOffset.
            const float u = 0.5f + 0.5f * (float(w) / 20.0f) * 0.125f * k * ((2.0f * s - 1.0f) + px / zoom);
            const float v = 0.5f + 0.5f * (float(h) / 20.0f) * 0.125f * k * ((2.0f * t - 1.0f) + py / zoom / a);
            glTexCoord2f(u, v);
            glVertex2f(2.0f * s - 1.0f, 2.0f * t - 1.0f);
        }
        glEnd();
        glDisable(GL_TEXTURE_2D);
    }

    if (!software) return;
    if (recapture) {
        if (setup->ColorImage.width != w || setup->ColorImage.height != h) return;
        setup->BackgroundImage.SetDimensions(w, h, 3);
        // The rectangle is given from the bottom of the window, as in SetupViewport. When the
        // background is drawn with OpenGL, this reads the quad drawn just above.
        setup->BackgroundValid = TVX_Render_CaptureBackground(
            viewport.ViewportX, KZMgl_GetWindowHeight() - h - viewport.ViewportY, w, h, setup->BackgroundImage.GetPixels());
        // Nothing could be read: the frame starts from black, not from the last frame.
        if (!setup->BackgroundValid)
            std::fill(setup->BackgroundImage.pixels.begin(), setup->BackgroundImage.pixels.end(), 0);
    }
    TVX_RenderImage& colour = setup->ColorImage;
    const TVX_RenderImage& background = setup->BackgroundImage;
    // The copy below counts pixels by the colour image, so both images must have the same size or
    // it would read past the end of the background.
    if (colour.width != background.width || colour.height != background.height || colour.pixels.empty()) return;
    unsigned char* to = colour.pixels.data();
    const unsigned char* from = background.pixels.data();
    renderer4::ForEachPixelRange(colour.width, colour.height, [&](size_t first, size_t end) {
        for (size_t i = first; i < end; ++i) {
            to[4 * i] = from[3 * i];
            to[4 * i + 1] = from[3 * i + 1];
            to[4 * i + 2] = from[3 * i + 2];
            // Alpha starts at 0 over the background, and pixels that no node draws keep it; with
            // SplitOutput it ends up in OutputAlphaImage.
            to[4 * i + 3] = 0;
        }
    });
    if (setup->KeepPixelInfo) {
        setup->PixelColorImage.SetDimensions(background.width, background.height, 3);
        memcpy_Multithread(setup->PixelColorImage.pixels.data(), from, background.pixels.size());
    }
}

// Puts a software frame's colour image on screen at the place of its viewport. Does nothing
// without a context, for OpenGL setups or while the image is empty.
void TVX_Renderer4::DrawRenderedImageToViewport(TVX_RenderSetup* frameSetup)
{
    if (!frameSetup || frameSetup->RenderType != TVX_RenderType_Software || !KZMGL_HasCurrentContext()) return;
    const TVX_Viewport& viewport = frameSetup->Viewport;
    TVX_RenderImage& image = frameSetup->ColorImage;
    if (image.pixels.empty()) return;
    glViewport(viewport.ViewportX, KZMgl_GetWindowHeight() - viewport.ViewportHeight - viewport.ViewportY,
               viewport.ViewportWidth, viewport.ViewportHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit per pixel with the origin at the lower left, so the raster position (0, 0) is the
    // viewport's corner.
    glOrtho(0, viewport.ViewportWidth, 0, viewport.ViewportHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    KZMglRasterPos2i_For_DrawPixels(0, 0);
    KZMglDrawPixels(image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, image.GetPixels());
}

// ---- Facing test and segment clipping ----------------------------------------------------------

bool TVX_Renderer4::TestOctreeNodeAgaistDirectionVector(const TVX_Vector3& normalMin, const TVX_Vector3& normalMax,
                                                        const TVX_Vector3& direction)
{
    // A largest normal of zero length gives no direction to test, so the node is kept.
    if (Vector_Modulus3(normalMax.Data()) < 1e-30f) return true;
    float best = -1.0f;
    for (int corner = 0; corner < 8; ++corner) {
        TVX_Vector3 v{(corner & 1) ? normalMax.x : normalMin.x, (corner & 2) ? normalMax.y : normalMin.y,
                      (corner & 4) ? normalMax.z : normalMin.z};
        const float length = Vector_Modulus3(v.Data());
        if (length > 0.0f) v = v * (1.0f / length);
        // Keeps the best agreement between the direction and the eight corners of the normal box.
        // For direction (0, 0, 1), a box from (0, 0, -1) to (0, 0, -0.5) gives -1 and the node is
        // dropped; if its upper z were 0.2, that corner would give 1 and the node would stay. A
        // corner of zero length counts as 0 and keeps the node.
        best = std::max(best, v.x * direction.x + v.y * direction.y + v.z * direction.z);
    }
    return best > -1e-30f;
}

bool TVX_Renderer4::GetClipLineSegmentParameters(int axis, const float* a, const float* b, float& tmin, float& tmax,
                                                 float limit, bool keepAbove)
{
    // Finds the part tmin..tmax of the segment a to b that lies on the kept side of one limit
    // along one axis. For x from 0 to 10, limit 4 and keepAbove, t is 0.4 and tmin becomes 0.4.
    // False means nothing is left, or that the ends coincide in x and y.
    tmin = 0.0f;
    tmax = 1.0f;
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    if (std::sqrt(dx * dx + dy * dy) < 1e-30f) return false;
    const auto kept = [&](float value) { return keepAbove ? value >= limit : value <= limit; };
    const bool aIn = kept(a[axis]), bIn = kept(b[axis]);
    if (!aIn && !bIn) return false;
    const float d = b[axis] - a[axis];
    // Runs parallel to the limit, so there is no crossing to divide for: the segment is kept or
    // dropped as a whole.
    if (std::fabs(d) < 1e-30f) return aIn;
    float t = (limit - a[axis]) / d;
    // With both ends kept the crossing may lie off the segment: x from 5 to 10 and limit 4 give t
    // = -0.2. The value is then not used, and the full range 0..1 is returned.
    if (t < 0.0f || t > 1.0f) {
        if (!(aIn && bIn)) return false;
        t = std::clamp(t, 0.0f, 1.0f);
    }
    if (!aIn) tmin = t;
    if (!bIn) tmax = t;
    return true;
}

// Moves the ends of the segment onto the limit, in place. Both points need three floats; they are
// left unchanged when the result is false.
bool TVX_Renderer4::GetClippedLineSegement(int axis, float* a, float* b, float limit, bool keepAbove)
{
    float tmin, tmax;
    if (!GetClipLineSegmentParameters(axis, a, b, tmin, tmax, limit, keepAbove)) return false;
    float d[3];
    for (int c = 0; c < 3; ++c) d[c] = b[c] - a[c];
    for (int c = 0; c < 3; ++c) a[c] = a[c] + d[c] * tmin;
    // Measured again from the moved a. This agrees with tmax because one limit cuts off at most
    // one end: when a has moved, tmax is still 1 and b keeps its place up to rounding.
    for (int c = 0; c < 3; ++c) d[c] = b[c] - a[c];
    for (int c = 0; c < 3; ++c) b[c] = a[c] + d[c] * tmax;
    return true;
}

// ---- Marquee line ------------------------------------------------------------------------------

void TVX_Renderer4::GetMarqueePoints(const float* aIn, const float* bIn, int width, int height, bool firstBlack,
                                     std::vector<int>& points, std::vector<unsigned char>& greys)
{
    points.clear();
    greys.clear();
    float a[3] = {aIn[0], aIn[1], 0.0f}, b[3] = {bIn[0], bIn[1], 0.0f};
    // The outermost row and column on each side stay free, so points lie in 1..width - 2 and
    // 1..height - 2. An image less than 3 pixels wide or high leaves no room: the tests below
    // return before the clamp, whose bounds need right and top to be at least 1.
    const float right = float(width - 2), top = float(height - 2);
    const bool zeroLength = std::hypot(b[0] - a[0], b[1] - a[1]) < 1e-30f;
    if (zeroLength) {
        // A click without a drag still shows where it is: one point, unless
        // it lies in the outer frame.
        if (a[0] < 1.0f || a[0] > right || a[1] < 1.0f || a[1] > top) return;
    } else if (!GetClippedLineSegement(0, a, b, 1.0f, true) || !GetClippedLineSegement(0, a, b, right, false) ||
               !GetClippedLineSegement(1, a, b, 1.0f, true) || !GetClippedLineSegement(1, a, b, top, false)) {
        return;
    }
    for (float* p : {a, b}) {
        // Rounding in the clipping can leave an end slightly outside the limits; the clamp puts it
        // back before the truncation to int.
        p[0] = std::clamp(p[0], 1.0f, right);
        p[1] = std::clamp(p[1], 1.0f, top);
    }
    // Steps along the longer axis, so the dots have no gaps; on a tie that is y.
    const int major = std::fabs(b[0] - a[0]) > std::fabs(b[1] - a[1]) ? 0 : 1;
    const int minor = 1 - major;
    const int i0 = static_cast<int>(a[major]), i1 = static_cast<int>(b[major]);
    const int step = i1 >= i0 ? 1 : -1;
    bool black = firstBlack;
    for (int i = i0;; i += step) {
        // The test for i1 == i0 avoids a division by zero for a single point. From (2, 1) to (6,
        // 3) the steps give (2, 1), (3, 1), (4, 2), (5, 2) and (6, 3), as the minor coordinate is
        // truncated.
        const float fraction = i1 == i0 ? 0.0f : float(i - i0) / float(i1 - i0);
        const int m = static_cast<int>(a[minor] + (b[minor] - a[minor]) * fraction);
        points.push_back(major == 0 ? i : m);
        points.push_back(major == 0 ? m : i);
        greys.push_back(black ? 0 : 255);
        black = !black;
        // Tested after the push, so the last point is included and a zero-length line still gives
        // one dot. It also ends the loop in either direction of step.
        if (i == i1) break;
    }
}

void TVX_Renderer4::Rasterize_Line_For_SelectionOverlay_Marquee_With_GL_Points(const float* a, const float* b,
                                                                               int width, int height,
                                                                               unsigned char alpha)
{
    std::vector<int> points;
    std::vector<unsigned char> greys;
    // The dots crawl from frame to frame.
    GetMarqueePoints(a, b, width, height, KZMrandom(2) == 1, points, greys);
    // The vertices below are sent without glBegin or glEnd, so the caller has to have begun
    // GL_POINTS, with a projection in the same pixel coordinates.
    if (!KZMGL_HasCurrentContext()) return;
    for (size_t i = 0; i < greys.size(); ++i) {
        glColor4ub(greys[i], greys[i], greys[i], alpha);
        glVertex2i(points[2 * i], points[2 * i + 1]);
    }
}
