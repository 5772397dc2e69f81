/*
 * Searches for the polygon under the pointer on a worker thread and turns the result into hint
 * text. SetMouseOver starts a search through BeginWork or, while one runs, cancels it and parks
 * the new position, which ProcessViewportHoverInfo starts on a later tick. ThreadFunc works on a
 * copy of the camera and stores the object id and polygon under the mutex. GetObjectAndPolygon
 * hands them out once no search runs and no cancel stands, and ComposeHint builds its lines from
 * them.
 */
#include "tools/brushstate/TVX_ViewportHoverManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "core/KZMTimer.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/TVX_Collisions.h"
#include "mesh/TKZMOctreeNode.h"
#include "mesh/TKZMPolyMesh.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Layer.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/TVX_ToolHooks.h"
#include "tools/TVX_ToolManager.h"

std::string PolygonHoverOverWarningHint;

TVX_ViewportHoverManager* TVX_GetViewportHoverManager()
{
    TVX_WorkerManager* hub = TVX_Hub();
    return hub ? hub->ViewportHoverManager() : nullptr;
}

namespace hover {

// Navigation, deforming, painting or selecting: no search and no hint.
bool Busy()
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    TVX_ToolManager* tools = TVX_GetToolManager();
    if (viewports && viewports->IsNavigating) return true;
    return tools && (tools->IsDeforming() || tools->IsPainting() || tools->IsSelecting());
}

// For mode 3 the result points into scratch, so the caller must keep scratch alive and unchanged
// until the name has been used. An unlisted mode gives an empty name.
const char* DisplayModeName(const TVX_Viewport* viewport, std::string& scratch)
{
    switch (viewport->DisplayMode) {
    case 1: return Lang.GetText(1133);
    case 2: return Lang.GetText(1134);
    case 3: scratch = viewport->MaterialChannelName + " Maps"; return scratch.c_str();
    case 4: return Lang.GetText(1135);
    default: return "";
    }
}

// A part of the hint, cut at 1000 characters (the terminator included).
std::string Part(std::string text)
{
    if (text.size() > 999) text.resize(999);
    return text;
}

std::string Format(const char* format, const char* a, const char* b = "")
{
    char buffer[1000];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

// p through the combined matrix, without division (orthographic cameras).
TVX_Vector3 ToScreen(const float* m, const float* p)
{
    return {p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12], p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13],
            p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]};
}

// The nearest hit so far of one search, and the pick's point and box.
struct Nearest {
    float x = 0.0f, y = 0.0f;
    TVX_Vector2 boxMin, boxMax;
    float depth = 10000.0f;
    TVX_MeshRoot* mesh = nullptr;
    int polygon = -1;
    TVX_Vector3 hit;

    // The front-facing screen triangle a, b, c of `polygon`: kept when the
    // point lies in it (with the viewport manager's 0.01 tolerance on the
    // barycentric weights) and it is nearer than the best so far.
    void Consider(TVX_MeshRoot* in, int index, const TVX_Vector3& a, const TVX_Vector3& b, const TVX_Vector3& c)
    {
        // Twice the signed area: (0,0), (1,0), (0,1) gives 1 and the reverse order gives -1, so
        // this one test drops back faces and degenerate triangles and keeps the divisions below
        // away from zero.
        const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (area < 1e-30f) return;
        const TVX_Vector2 low{std::fmin(a.x, std::fmin(b.x, c.x)), std::fmin(a.y, std::fmin(b.y, c.y))};
        const TVX_Vector2 high{std::fmax(a.x, std::fmax(b.x, c.x)), std::fmax(a.y, std::fmax(b.y, c.y))};
        if (!Tarvix_BoxCollision(low, high, boxMin, boxMax)) return;
        // Each weight is the area share of the sub-triangle opposite its corner. For (0,0), (1,0),
        // (0,1) and the point (0.25, 0.25) the three are 0.5, 0.25 and 0.25.
        const float w[3] = {((b.x - x) * (c.y - y) - (b.y - y) * (c.x - x)) / area,
                            ((c.x - x) * (a.y - y) - (c.y - y) * (a.x - x)) / area, 0.0f};
        const float wC = 1.0f - w[0] - w[1];
        for (float weight : {w[0], w[1], wC})
            if (weight < -0.01f || weight > 1.01f) return;
        // The tolerance lets weights run slightly outside 0 to 1, so two are clamped before
        // interpolating; the third is taken from them, which keeps the sum at 1.
        const float cA = std::clamp(w[0], 0.0f, 1.0f), cB = std::clamp(w[1], 0.0f, 1.0f), cC = 1.0f - cA - cB;
        const float z = cA * a.z + cB * b.z + cC * c.z;
        if (!(z < depth)) return;
        depth = z;
        mesh = in;
        polygon = index;
        hit = {cA * a.x + cB * b.x + cC * c.x, cA * a.y + cB * b.y + cC * c.y, z};
    }
};

}  // namespace hover

// The exponent is cut towards zero, so at precision 4 the value 0.5 counts as e = 0 and prints as
// 0.500, while 123.456 has e = 2 and gets 4 - 2 - 1 = 1 decimal. Zero skips the logarithm, which
// would be minus infinity, and prints as 0.
void KZMstrcat_float_with_precision(std::string& text, float value, int precision)
{
    float a = std::fabs(value);
    int decimals = 0;
    if (a > 1e-30f) {
        int e = static_cast<int>(std::log10(a));
        if (e >= 0)
            decimals = e < precision ? precision - e - 1 : 0;
        else
            decimals = std::min(-e, precision);
    }
    char format[16], buffer[64];
    std::snprintf(format, sizeof format, "%c.%df", '%', decimals);
    std::snprintf(buffer, sizeof buffer, format, static_cast<double>(value));
    text += buffer;
}

TVX_ViewportHoverManager::TVX_ViewportHoverManager() { SetName("%s", "TVX_ViewportHoverManager"); }

TVX_ViewportHoverManager::~TVX_ViewportHoverManager() { CancelWork(); }

// Does nothing when no thread was started or it was joined already. A finished worker still has to
// be joined, since working goes false shortly before its thread ends.
void TVX_ViewportHoverManager::Join()
{
    if (thread.joinable()) thread.join();
}

void TVX_ViewportHoverManager::CancelWork()
{
    {
        // The lock is released before Join, because the worker needs it in DoCancelNow and
        // OnExitThread and could not end otherwise.
        std::lock_guard<std::mutex> hold(mutex);
        TVX_Manager::CancelWork();
        cancel = true;
    }
    Join();
}

void TVX_ViewportHoverManager::WaitForWorker() { Join(); }

bool TVX_ViewportHoverManager::DoCancelNow()
{
    std::lock_guard<std::mutex> hold(mutex);
    return cancel;
}

void TVX_ViewportHoverManager::SetMouseOver(TVX_Viewport* newViewport, int newX, int newY)
{
    bool changed = newViewport != viewport || newX != x || newY != y;
    if (!changed) return;
    {
        std::lock_guard<std::mutex> hold(mutex);
        // The worker reads viewport, x and y without the lock, so they stay untouched while it
        // runs. The new position goes to the pending fields, where a later motion overwrites it,
        // so only the latest is searched.
        if (working) {
            cancel = true;
            pending = true;
            pendingViewport = newViewport;
            pendingX = newX;
            pendingY = newY;
            return;
        }
        // This position is newer than one still parked from a search that has just ended, so the
        // parked one is dropped.
        pending = false;
    }
    // The previous worker has ended; its thread is joined before a new one starts.
    Join();
    viewport = newViewport;
    x = newX;
    y = newY;
    BeginWork();
}

void TVX_ViewportHoverManager::BeginWork()
{
    // The worker only reads octrees: they are built here, on the GUI thread.
    for (auto& [object, mesh] : TVX_ObjectMeshes(0))
        if (!mesh->IsOctreeValid()) mesh->BuildOctree();
    Join();
    if (viewport) camera = *viewport;
    {
        std::lock_guard<std::mutex> hold(mutex);
        // Set before the thread starts: set after it, a quick worker could clear the flag first
        // and leave it true with nothing running.
        working = true;
        cancel = false;
        ++threadCount;
    }
    // Assigning to a thread object that is still joinable terminates the program, hence the Join
    // above.
    thread = std::thread([this] { ThreadFunc(); });
}

// Must be reached on each way out of ThreadFunc: while working is true no result is offered and
// SetMouseOver only parks positions.
void TVX_ViewportHoverManager::OnExitThread()
{
    std::lock_guard<std::mutex> hold(mutex);
    --threadCount;
    working = false;
}

void TVX_ViewportHoverManager::ThreadFunc()
{
    if (!viewport) {
        OnExitThread();
        return;
    }
    {
        std::lock_guard<std::mutex> hold(mutex);
        // Cleared first, so a search that is refused or finds nothing does not leave the object of
        // the search before.
        objectId = 0;
        polygon = -1;
    }
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    if (hover::Busy() || !viewports || DoCancelNow()) {
        OnExitThread();
        return;
    }
    float fx = 0, fy = 0;
    camera.Get_fx_and_fy(x, y, fx, fy);
    TVX_MeshRoot* mesh = nullptr;
    int found = -1;
    bool hit = GetClosestPolygonAndMesh(&camera, mesh, found, fx, fy, nullptr, nullptr, true, false, nullptr);
    if (hit && mesh) {
        TVX_Object* object = mesh->GetOwnerObject();
        // Cancel is asked again under the lock, as it may have been set after the search's last
        // check. The guard ends with this block, before OnExitThread locks the same non-recursive
        // mutex.
        std::lock_guard<std::mutex> hold(mutex);
        if (!cancel && object) {
            polygon = found;
            objectId = object->GetID();
            ++resultCount;
        }
    }
    OnExitThread();
}

// Projects the polygons of the octree nodes around the point and keeps one nearest hit across the
// objects. mesh and found are set only after the loops, so a cancelled search leaves null and -1
// as a miss does, and hitPoint untouched. On a hit, hitPoint receives projected x, y and depth,
// not a world position.
bool TVX_ViewportHoverManager::GetClosestPolygonAndMesh(const TKZM3DViewport* searched, TVX_MeshRoot*& mesh, int& found,
                                                        float px, float py, float*, float*, bool baseMeshOnly,
                                                        bool resolveOwner, TVX_Vector3* hitPoint)
{
    mesh = nullptr;
    found = -1;
    if (!searched) return false;
    TKZMTimer timer;
    timer.Start();
    hover::Nearest best;
    best.x = px;
    best.y = py;
    // A small box around the point, used both to choose octree nodes and to reject triangles
    // early. With Aspect 1.5 it is 0.002 wide and 0.003 high.
    best.boxMin = {px - 0.001f, py - 0.001f * searched->Aspect};
    best.boxMax = {px + 0.001f, py + 0.001f * searched->Aspect};
    const TVX_Vector3 rectMin{best.boxMin.x, best.boxMin.y, 0.0f}, rectMax{best.boxMax.x, best.boxMax.y, 0.0f};
    const float* m = searched->CombinedMatrix;
    std::vector<TKZMOctreeNode<int>*> nodes;
    for (auto& [object, objectMesh] : TVX_ObjectMeshes(0)) {
        if (DoCancelNow()) return false;
        TVX_MeshRoot* root = objectMesh;
        if (!baseMeshOnly)
            if (TVX_MeshRoot* level = objectMesh->GetSubD_For_Editing()) root = level;
        if (!root->IsOctreeValid()) continue;  // built on the GUI thread before a search, never here
        // A node's range counts within this mesh's visiblePolygons, so nodes of the mesh before
        // must not stay in the list.
        nodes.clear();
        GetListOfNonCulledOctreeNodes_Recurse(nodes, root->GetOctree(), searched, true, &rectMin, &rectMax);
        const float* positions = root->resolvedVertices.GetData();
        for (TKZMOctreeNode<int>* node : nodes)
            for (int i = std::max(node->firstPolygon, 0); i < node->endPolygon; ++i) {
                if (DoCancelNow()) return false;
                const int polygon = root->visiblePolygons[static_cast<size_t>(i)];
                const int n = root->vGetPolyN(polygon);
                if (n < 3) continue;
                // The polygon is cut into a fan around corner 0: a quad gives 0-1-2 and 0-2-3.
                // Keeping the first and the previous corner means each corner is projected once.
                const TVX_Vector3 first = hover::ToScreen(m, positions + 3 * root->vGetPolyV(polygon, 0));
                TVX_Vector3 previous = hover::ToScreen(m, positions + 3 * root->vGetPolyV(polygon, 1));
                for (int k = 2; k < n; ++k) {
                    const TVX_Vector3 next = hover::ToScreen(m, positions + 3 * root->vGetPolyV(polygon, k));
                    best.Consider(root, polygon, first, previous, next);
                    previous = next;
                }
            }
    }
    timer.Stop();
    OS.DebugMessage("Time to find closest polygon is %.4f", timer.Read());
    if (!best.mesh) return false;
    mesh = best.mesh;
    found = best.polygon;
    if (hitPoint) *hitPoint = best.hit;
    // The index belongs to the mesh that was hit, possibly a subdivision level, so it is
    // translated through best.mesh while mesh is switched to the owner.
    if (resolveOwner) {
        found = best.mesh->GetOwnerIP(best.polygon);
        if (TVX_Mesh* owner = best.mesh->GetOwnerMesh()) mesh = owner;
    }
    return true;
}

bool TVX_ViewportHoverManager::GetObjectAndPolygon(int& outObject, int& outPolygon, int& outCount, int& outX,
                                                   int& outY, TVX_Viewport*& outViewport)
{
    std::lock_guard<std::mutex> hold(mutex);
    // True means that a search ended, not that it hit: the id may be 0 and the polygon -1. The
    // position returned is the one searched, which the pointer may have left.
    if (working || cancel) {
        outObject = 0, outPolygon = -1, outCount = 0, outX = -1, outY = -1, outViewport = nullptr;
        return false;
    }
    outObject = static_cast<int>(objectId), outPolygon = polygon, outCount = resultCount, outX = x, outY = y;
    outViewport = viewport;
    return true;
}

std::string TVX_ViewportHoverManager::ComposeHint()
{
    int id = 0, found = -1, count = 0, px = -1, py = -1;
    TVX_Viewport* shown = nullptr;
    if (!GetObjectAndPolygon(id, found, count, px, py, shown) || !shown) return "";
    // The id is looked up afresh because the object may have been closed since the search; then
    // only the warning and the viewport line remain.
    TVX_Object* object = id ? GetThingyFromID<TVX_Object>(static_cast<uint32_t>(id)) : nullptr;
    std::string warning = PolygonHoverOverWarningHint.empty() ? "" : hover::Part(PolygonHoverOverWarningHint + "\n");
    std::string scratch;
    std::string viewportLine = hover::Part(
        hover::Format("[b]Viewport:[/b] %s [b]Display Mode:[/b] %s\n", shown->GetName(),
                      hover::DisplayModeName(shown, scratch)));
    std::string objectLine, polygonPart, vertexLine, uvLine, groups;
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    // The index is checked again, as the mesh may have fewer polygons now than when it was
    // searched.
    if (mesh && found >= 0 && found < mesh->GetPolygonCount()) {
        const float u = shown->XtoU(static_cast<float>(px)), v = shown->YtoV(static_cast<float>(py));
        objectLine = "[b]Object:[/b] " + std::string(object->GetName());
        if (object->IsReadOnly()) objectLine += " , Read-Only";
        objectLine = hover::Part(objectLine + "\n");
        std::string p = "[b]Polygon:[/b] " + std::to_string(found) + "    [b]Select:[/b] ";
        KZMstrcat_float_with_precision(p, 100.0f * mesh->GetResolvedPSelect(found), 1);
        const int n = mesh->vGetPolyN(found);
        p += "\n    [b]Point Count:[/b]: ";
        KZMstrcat_float_with_precision(p, static_cast<float>(n), 0);
        p += "\n    [b]Points:[/b] ";
        const int listed = std::min(n, 10);
        for (int c = 0; c < listed; ++c) {
            p += " {";
            KZMstrcat_float_with_precision(p, static_cast<float>(mesh->vGetPolyV(found, c)), 0);
            // A corner without a texture vertex shows its vertex alone, as {12}; another shows
            // both, as {12, 40}.
            int tv = mesh->vGetPolyVT(found, c);
            if (tv != -1) {
                p += ", ";
                KZMstrcat_float_with_precision(p, static_cast<float>(tv), 0);
            }
            p += "}";
            if (c + 1 < listed) p += ", ";
        }
        if (n > 10) p += "...";
        polygonPart = hover::Part(p + "\n");
        int vertex = -1, tvertex = -1;
        TVX_Vector3 position{0, 0, 0};
        TVX_Vector2 uv{0, 0};
        GetClosestVertexAndTVertexToMouseInViewport(mesh, shown, found, u, v, vertex, tvertex, position, uv);
        if (vertex >= 0) {
            std::string s = "[b]Vertex:[/b] " + std::to_string(vertex) + ", {";
            KZMstrcat_float_with_precision(s, position.x, 4);
            s += ", ";
            KZMstrcat_float_with_precision(s, position.y, 4);
            s += ", ";
            KZMstrcat_float_with_precision(s, position.z, 4);
            s += "}    [b]Select:[/b] ";
            KZMstrcat_float_with_precision(s, 100.0f * mesh->GetResolvedVSelect(vertex), 1);
            vertexLine = hover::Part(s + "\n");
        }
        if (tvertex >= 0) {
            std::string s = "[b]UV:[/b] " + std::to_string(tvertex) + ", {";
            KZMstrcat_float_with_precision(s, uv.x, 4);
            s += ", ";
            KZMstrcat_float_with_precision(s, uv.y, 4);
            uvLine = hover::Part(s + "}\n");
        }
        uint32_t flags = mesh->GetPolyLayerFlags(found);
        TVX_WorkerManager* hub = TVX_Hub();
        if (flags) {
            std::string g = "[b]In Layers...[/b]\n";
            for (int i = 1; i <= 29; ++i) {
                // Bit i - 1 stands for display group i: flags of 5 (bits 0 and 2) list groups 1
                // and 3. A group without a layer still gets its line, with an empty name.
                if (!(flags & (1u << (i - 1)))) continue;
                TVX_Layer* layer = hub && hub->LayerManager() ? hub->LayerManager()->GetDisplayGroup(i) : nullptr;
                g += "    " + std::string(layer ? layer->GetName() : "") + "\n";
            }
            groups = hover::Part(g);
        }
    }
    std::string text = warning + viewportLine + objectLine + vertexLine + polygonPart + uvLine + groups;
    if (text.size() > 9999) text.resize(9999);
    return text;
}

void TVX_ViewportHoverManager::ProcessViewportHoverInfo()
{
    if (hover::Busy()) return;
    bool restart = false;
    {
        std::lock_guard<std::mutex> hold(mutex);
        restart = pending;
    }
    if (restart) {
        // The pending position set cancel, so the running search ends soon.
        Join();
        {
            std::lock_guard<std::mutex> hold(mutex);
            pending = false;
            viewport = pendingViewport;
            x = pendingX;
            y = pendingY;
        }
        BeginWork();
    }
    // Right after a restart this is normally empty, as the new worker still runs, so the shown
    // hint stays until a later tick replaces it.
    std::string text = ComposeHint();
    if (text.empty()) {
        // A search runs, or its result was voided. A new project voids it
        // while the hint still names an object it closed: that hint is taken
        // back, since no idle tick would compose another until the pointer moves.
        if (hintObjectID && !GetThingyFromID<TVX_Object>(hintObjectID)) {
            hintObjectID = 0;
            OS.PrintHint("%s", "");
        }
        return;
    }
    // The text goes in as an argument, so a percent sign in an object's name is not read as a
    // format.
    OS.PrintHint("%s", text.c_str());
    int id = 0, found = -1, count = 0, px = -1, py = -1;
    TVX_Viewport* shown = nullptr;
    const bool result = GetObjectAndPolygon(id, found, count, px, py, shown);
    hintObjectID = result && GetThingyFromID<TVX_Object>(static_cast<uint32_t>(id)) ? static_cast<uint32_t>(id) : 0;
    if (result && shown) TVX_Tools_UpdatePolyInfoNode(shown);
}

// Compares projected x and y only, so depth plays no part, and of two equally near corners the
// first wins. On a refused call vertex and tvertex are -1, while position and uv keep the caller's
// values.
void GetClosestVertexAndTVertexToMouseInViewport(TVX_Mesh* mesh, TVX_Viewport* viewport, int polygon, float x,
                                                 float y, int& vertex, int& tvertex, TVX_Vector3& position,
                                                 TVX_Vector2& uv)
{
    vertex = tvertex = -1;
    if (!mesh || !viewport || polygon < 0 || polygon >= mesh->GetPolygonCount()) return;
    float best = 1e30f;
    const float* m = viewport->CombinedMatrix;
    const TVX_Vector3* positions = mesh->resolvedVertices.begin_Vector();
    for (int c = 0; c < mesh->vGetPolyN(polygon); ++c) {
        const int v = mesh->vGetPolyV(polygon, c);
        const TVX_Vector3& p = positions[v];
        float qx = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
        float qy = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
        float d = std::hypot(qx - x, qy - y);
        if (!(d < best)) continue;
        vertex = v;
        position = p;
        tvertex = mesh->vGetPolyVT(polygon, c);
        best = d;
        if (tvertex != -1 && tvertex < mesh->textureVertices.count)
            uv = {mesh->textureVertices.data[2 * tvertex], mesh->textureVertices.data[2 * tvertex + 1]};
    }
}

// A polygon that the active map sends to itself raises no warning. With map[7] = 3 and map[3] = 3,
// polygon 7 warns and polygon 3 does not.
bool DoDisplaySymmetricSideWarning(TVX_Mesh* mesh, int polygon)
{
    TVX_SymmetryManager* symmetry = TVX_GetSymmetryManager();
    if (!mesh || !symmetry || !symmetry->DoUseSymmetry(mesh)) return false;
    return mesh->activePolygonMap && polygon >= 0 && polygon < mesh->GetPolygonCount() &&
           mesh->activePolygonMap[polygon] != polygon;
}

// One obscured corner is enough. The answer rests on the last culling result, so it is false while
// culling is not valid, and also when the current tool asks for no culling. polygon must be an
// index of the mesh.
bool DoDisplayPartiallyCulledWarning(TVX_Mesh* mesh, TVX_Viewport*, int polygon)
{
    TVX_CullingManager* culling = TVX_GetCullingManager();
    TVX_ToolManager* tools = TVX_GetToolManager();
    if (!mesh || !culling || !tools || !tools->currentTool) return false;
    if (!culling->IsCullingValid() || culling->GetCullingMethod() == TCullingMethod_Smart) return false;
    if (!tools->currentTool->RequiredCullingCalculations()) return false;
    for (int c = 0; c < mesh->vGetPolyN(polygon); ++c)
        if (culling->IsVertexObscured(mesh, mesh->vGetPolyV(polygon, c))) return true;
    return false;
}
