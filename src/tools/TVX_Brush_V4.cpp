/*
 * Turns mouse presses and motions into brush dabs: each dab gathers weighted vertices into
 * AffectedList, hands them to PerformIterationOnMesh and then invalidates the display of what
 * moved. PerformIteration picks one of three ways to gather: the whole selection, a fill from the
 * picked surface point under smart culling, or an octree search of the box around the cursor.
 * AffectedList is shared static state, so on each mesh the gathering, the subclass's work and
 * UpdateMeshAfterIteration must finish before the next mesh starts. Two members, symmetric and
 * dabCullingMethod, are set before gathering because the per-vertex callback reads them. The
 * release calls OnFinishedStroke, which visits only meshes marked by an earlier dab.
 */
#include "tools/TVX_Brush_V4.h"

#include <algorithm>
#include <cmath>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_StateVariableManager.h"
#include "core/KZMTimer.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "mesh/TKZMPolyMesh.h"
#include "mesh/TVX_OctreeParserInfo.h"
#include "render/TVX_PickBoxes.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/TVX_Parameter.h"
#include "tools/brushstate/TVX_SmartCuller.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/TVX_ToolManager.h"
#include "tools/brushstate/TVX_ToolMath.h"
#include "tools/brushstate/TVX_VertexWeightManager.h"
#include "tools/brushstate/TVX_ViewportHoverManager.h"

namespace stroke {

TVX_Viewport* CurrentViewport()
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    return viewports ? viewports->CurrentViewport() : nullptr;
}

// Whether symmetry sends `vertex` of `mesh` to another vertex.
bool IsMirrored(const TVX_MeshRoot* mesh, int vertex)
{
    // A missing map or an index out of range counts as not mirrored, so callers can pass any
    // index. With activeVertexMap[7] == 3, vertex 7 is mirrored; with activeVertexMap[3] == 3,
    // vertex 3 is not.
    return mesh->activeVertexMap && vertex >= 0 && vertex < mesh->GetVertexCount() &&
           mesh->activeVertexMap[vertex] != vertex;
}

}  // namespace stroke

TVX_Brush_V4::TVX_Brush_V4() { flags |= ToolFlag_AngleFade | ToolFlag_Mirror | ToolFlag_Symmetry; }

TVX_SmartCuller* TVX_Brush_V4::Culler() const
{
    TVX_CullingManager* culling = TVX_GetCullingManager();
    return culling ? culling->SmartCuller() : nullptr;
}

bool TVX_Brush_V4::DoAutoAlign()
{
    // The method is asked of the manager directly, so the capability fallbacks of
    // GetEffectiveCullingMethod play no part in this decision.
    TVX_CullingManager* culling = TVX_GetCullingManager();
    TVX_SmartCuller* culler = Culler();
    return culler && culler->autoAlignBrush && culling && culling->GetCullingMethod() == TCullingMethod_Smart;
}

bool TVX_Brush_V4::RequiredCullingCalculations()
{
    // PerformIteration waits for the culling manager when this is true. It tests the effective
    // method, so a brush that falls back to another method does not wait.
    TCullingMethod method = GetEffectiveCullingMethod();
    return method == TCullingMethod_PerVertex || method == TCullingMethod_PerPolygon;
}

// Each block tries the wanted method first and then the next best one the brush supports. For
// example, PerPixelHard on a brush without per-pixel culling becomes PerVertex and drops into the
// second block; if that is unsupported too, the result is Smart, then BackFaces, then None.
TCullingMethod TVX_Brush_V4::GetEffectiveCullingMethod()
{
    TVX_CullingManager* culling = TVX_GetCullingManager();
    TCullingMethod m = culling ? culling->GetMainCullingMethod() : TCullingMethod_Smart;
    if (m == TCullingMethod_PerPixel || m == TCullingMethod_PerPixelHard) {
        // The hard variant is folded into PerPixel here, so code that compares the effective
        // method needs to test only one of the two.
        if (CanUsePerPixelCulling()) return TCullingMethod_PerPixel;
        m = TCullingMethod_PerVertex;
    }
    if (m == TCullingMethod_PerVertex || m == TCullingMethod_PerPolygon) {
        if (CanUsePerVertexCulling()) return m;
        if (CanUseSmartCulling()) return TCullingMethod_Smart;
        if (CanUseBackfaceCulling()) return TCullingMethod_BackFaces;
        return TCullingMethod_None;
    }
    if (m == TCullingMethod_Smart) {
        if (CanUseSmartCulling()) return TCullingMethod_Smart;
        if (CanUsePerVertexCulling()) return TCullingMethod_PerVertex;
        if (CanUseBackfaceCulling()) return TCullingMethod_BackFaces;
        return TCullingMethod_None;
    }
    // Methods that no block above handles, such as BackFaces, are returned as set, without a
    // capability check.
    return m;
}

void TVX_Brush_V4::UpdateParameters()
{
    TVX_Tool::UpdateParameters();
    // Size and hardness describe a footprint, which a brush working on the whole selection does
    // not have, so both are shown disabled then. Strength stays enabled in either case.
    const bool whole = DoActOnWholeSelection();
    TVX_Parameter* size = AddPercentParameter(Lang.GetText(110), Lang.GetText(111), GetSizePtr(), 0.01f, 1.0f);
    size->overlayOnChange = true;
    size->SetDisplayEnabled(!whole);
    AddPercentParameter(Lang.GetText(112), Lang.GetText(113), GetStrengthPtr(), 0.001f, 1.0f);
    AddPercentParameter(Lang.GetText(134), Lang.GetText(135), GetHardnessPtr(), 0.0f, 1.0f)->SetDisplayEnabled(!whole);
}

bool TVX_Brush_V4::DoSnapToClosestVertex() { return CanSnapToClosestVertex() && App && App->SnapToClosestVertex; }

void TVX_Brush_V4::DecideSymmetry(TVX_MeshRoot* mesh)
{
    TVX_SymmetryManager* symmetry = TVX_GetSymmetryManager();
    // Symmetry is decided on the owner mesh when there is one, so a mesh and its owner get the
    // same answer. Without an owner the mesh itself is asked.
    TVX_MeshRoot* owner = mesh && mesh->GetOwnerMesh() ? static_cast<TVX_MeshRoot*>(mesh->GetOwnerMesh()) : mesh;
    symmetric = symmetry && owner && symmetry->DoUseSymmetry(owner);
    if (symmetric) symmetry->BeforeSymmetricOperation(owner);
}

// State 0 is the press and 1 the release. A press resets the stroke, optionally snaps, prepares
// the meshes and then does the first dab; buttons other than 0 are accepted without touching the
// stroke.
bool TVX_Brush_V4::OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y)
{
    if (!TVX_Tool::OnMouse(mesh, viewport, button, state, x, y)) return false;
    if (button != 0) return true;
    if (state == 1) {
        // A mirrored repeat of the release does not finish the stroke again.
        if (!IsMirrorStroke) OnFinishedStroke();
        return true;
    }
    if (state != 0) return true;
    TVX_SmartCuller* culler = Culler();
    // The stroke's state is set once, by the first call of the press.
    if (!IsMirrorStroke) {
        if (culler) culler->PrepareBrushOrientation(viewport, false, 0, 0);
        AffectedList::affectedVertexCount = 0;
        // The sticky footprint holds bare vertex indices, so one left from an earlier stroke could
        // be applied to a different mesh.
        stickyFootprint.clear();
        TVX_VertexWeightManager* weights = TVX_GetVertexWeightManager();
        if (weights) {
            // Selection weighting starts off and is switched on in the loop below as soon as one
            // mesh has selected vertices. With no selection anywhere, the brush therefore works on
            // all vertices.
            weights->SetMultBySelectionValue(false);
            weights->SetFadeByAngle(GetDoAngleFade());
        }
        for (auto& [object, m] : TVX_ObjectMeshes(0)) {
            // The mark is cleared on all these meshes so that OnFinishedStroke sees only what this
            // stroke's dabs touched.
            m->SetPropertyBool(TVX_BrushV4_TouchedProperty, false);
            if (CanActOnSelectionOnly() && m->GetSelectedVertexCount() > 0 && weights)
                weights->SetMultBySelectionValue(true);
        }
    }
    if (DoSnapToClosestVertex() && !SnapPressToClosestVertex(viewport, x, y)) return false;
    if (!IsMirrorStroke) {
        if (culler) {
            // Handing over no mesh lets the first dab choose one: DoSmartCulling accepts a picked
            // mesh only while the culler has none or already holds that same mesh.
            culler->PrepareMesh(nullptr, -1, nullptr);
            culler->ResetIterationCount();
        }
        for (auto& [object, m] : TVX_ObjectMeshes(0)) m->StartUsingCFlags(0);
        BeforeFirstIteration();
    }
    // Previous equals current for the first dab, so a subclass that works from the difference sees
    // no movement at the press.
    currentX = previousX = x;
    currentY = previousY = y;
    PerformIteration();
    return true;
}

bool TVX_Brush_V4::SnapPressToClosestVertex(TVX_Viewport* viewport, float x, float y)
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    TVX_MeshRoot* picked = nullptr;
    int polygon = -1;
    // A pick that finds nothing is not an error: the stroke goes on from the unsnapped position.
    if (!viewports || !viewport ||
        !viewports->GetClosestPolygonAndMesh(viewport, picked, polygon, x, y, nullptr, nullptr, true, false, nullptr))
        return true;
    if (!dynamic_cast<TVX_Mesh*>(picked)) return false;
    TVX_Object* object = picked->GetOwnerObject();
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    TVX_Vector3 point{0, 0, 0};
    // The helper returns -1 when all corners are hidden or locked; pressX and pressY then keep
    // their values.
    if (mesh && TVX_ClosestFreeCornerOnScreen(mesh, viewport, polygon, x, y, point) >= 0) {
        pressX = point.x;
        pressY = point.y;
    }
    return true;
}

bool TVX_Brush_V4::OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    if (!TVX_Tool::OnMotion(mesh, viewport, x, y)) return false;
    currentX = x;
    currentY = y;
    PerformIteration();
    // The previous position moves on only after the dab, so PerformIteration sees the whole step.
    // Going from x = 0.10 to 0.15, it reads previousX 0.10 and currentX 0.15.
    previousX = x;
    previousY = y;
    return true;
}

// Scales the entries in place, so it may run only once per gathered list. DoSmartCulling refills
// the list on each dab and has already copied the footprint, which is why the copy stays
// unweighted.
void TVX_Brush_V4::WeighByVertexWeights()
{
    TVX_SmartCuller* culler = Culler();
    TVX_VertexWeightManager* weights = TVX_GetVertexWeightManager();
    if (!culler || !culler->Mesh() || !weights) return;
    weights->SetCurrentMesh(culler->Mesh());
    for (int i = 0; i < AffectedList::affectedVertexCount; ++i) {
        TVX_AffectedEntry& entry = AffectedList::affectedVertices[i];
        entry.weight *= weights->VertexWeight(culler->Mesh(), entry.index);
    }
}

// Fills AffectedList either from the saved footprint or by a new fill on the culler's mesh. The
// caller must check culler->Mesh() afterwards, since the result is true even when nothing was
// gathered.
bool TVX_Brush_V4::DoSmartCulling()
{
    TVX_SmartCuller* culler = Culler();
    TVX_Viewport* viewport = stroke::CurrentViewport();
    if (!culler) return true;
    // The saved indices belong to the culler's mesh, so reuse requires that mesh to be present.
    // Without one the code falls through to a fresh pick even with Shift held.
    if (CanUseStickySelection() && OS.IsShiftHeldRightNow() && culler->Mesh()) {
        OS.DebugMessage("%s", "*** STICKY SELECTION ****");
        // The footprint of the last fresh dab, unweighted: this dab weighs its own copy.
        AffectedList::Prepare(culler->Mesh());
        for (const TVX_AffectedEntry& entry : stickyFootprint) AffectedList::AddVertex(entry.index, entry.weight);
        return true;
    }
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    TVX_MeshRoot* picked = nullptr;
    int polygon = -1;
    TVX_Vector3 hit{0, 0, 0};
    if (viewports && viewport &&
        viewports->GetClosestPolygonAndMesh(viewport, picked, polygon, currentX, currentY, nullptr, nullptr, true, false,
                                            &hit)) {
        // The pick reports the hit in the viewport's projected space, while the culler is given a
        // world position to start from, hence the inverse matrix.
        TVX_Vector3 world = TVX_ToolMath_Transform(viewport->InverseCombinedMatrix, hit);
        // Once a stroke has a mesh, dragging over another one does not switch to it. The fill
        // below still runs on the first mesh, from the last point prepared there.
        if (!culler->Mesh() || culler->Mesh() == picked) culler->PrepareMesh(picked, polygon, &world);
        culler->PrepareBrushOrientation(viewport, DoAutoAlign(), currentX, currentY);
    }
    if (TVX_MeshRoot* m = culler->Mesh()) {
        // Symmetry must be decided before the fill, because SmartBackface_ConsiderVertex reads the
        // symmetric flag to leave out mirrored vertices.
        DecideSymmetry(m);
        AffectedList::Prepare(m);
        BeforeIterationOnMesh(m);
        culler->PerformIteration_B(viewport, 0, 0, SmartBackface_ConsiderVertex, this);
        // Copied before vertex weights and the soft pass change the entries, so a later sticky dab
        // starts from the plain footprint.
        stickyFootprint.assign(AffectedList::affectedVertices.get(),
                               AffectedList::affectedVertices.get() + AffectedList::affectedVertexCount);
    }
    return true;
}

// Replaces each listed weight by the average over all corners of the polygons around the vertex.
// Unlisted corners count as zero, which softens the rim. A vertex of weight 1 amid four quads
// appears in 4 of 16 corners: with no listed neighbours it gets 4/16 = 0.25, with all neighbours
// at 1 it stays 1.
void TVX_Brush_V4::ExtraSoftPass(TVX_MeshRoot* mesh)
{
    if (!mesh) return;
    const int n = mesh->GetVertexCount();
    // Sums read from first and results go to second, so the outcome does not depend on the order
    // of the list. Both are indexed by vertex, hence sized to the whole mesh.
    std::vector<float> first(static_cast<size_t>(n)), second(static_cast<size_t>(n));
    mesh->StartUsingCFlags(1);
    mesh->EnsureVertexPolygons();
    for (int i = 0; i < AffectedList::affectedVertexCount; ++i) {
        const TVX_AffectedEntry& e = AffectedList::affectedVertices[i];
        mesh->CFlag_FlagVertex(1, e.index);
        first[e.index] = second[e.index] = e.weight;
    }
    for (int i = 0; i < AffectedList::affectedVertexCount; ++i) {
        const TVX_AffectedEntry& e = AffectedList::affectedVertices[i];
        float s = 0.0f;
        int count = 0;
        const int around = mesh->GetVertexPolygonCount(e.index);
        const int32_t* polygons = mesh->GetVertexPolygons(e.index);
        for (int p = 0; p < around && polygons; ++p)
            for (int c = 0; c < mesh->vGetPolyN(polygons[p]); ++c) {
                // Corners are counted before the flag test, so those outside the footprint still
                // enlarge the divisor. A vertex shared by several polygons is counted once for
                // each.
                ++count;
                int u = mesh->vGetPolyV(polygons[p], c);
                if (mesh->CFlag_TestVertex(1, u)) s += first[u];
            }
        // A vertex with no polygons keeps its weight instead of dividing by zero.
        second[e.index] = count > 0 ? s / count : e.weight;
    }
    for (int i = 0; i < AffectedList::affectedVertexCount; ++i) {
        TVX_AffectedEntry& e = AffectedList::affectedVertices[i];
        e.weight = second[e.index];
    }
}

// In whole-selection mode this builds the list from the selected vertices. Otherwise the list was
// already gathered, and only the symmetry decision is renewed and the mesh marked.
void TVX_Brush_V4::PrepareMeshForIterationIteration(TVX_MeshRoot* mesh)
{
    if (!mesh) return;
    DecideSymmetry(mesh);
    TVX_Mesh* owner = mesh->GetOwnerMesh();
    if (DoActOnWholeSelection()) {
        if (!owner || static_cast<TVX_MeshRoot*>(owner) != mesh) return;
        AffectedList::Prepare(mesh);
        for (int v : owner->GetSelectedVertices()) {
            // The mirrored side is left out because the subclass moves the twin along with the
            // listed vertex; listing both would apply the dab twice.
            if (symmetric && stroke::IsMirrored(mesh, v)) continue;
            AffectedList::AddVertex(v, mesh->GetResolvedVSelect(v));
        }
    }
    // An empty list leaves the mark alone, so a mesh the brush never reached gets no
    // OnFinishedStrokeForMesh call.
    if (AffectedList::affectedVertexCount > 0 && owner) owner->SetPropertyBool(TVX_BrushV4_TouchedProperty, true);
}

void TVX_Brush_V4::UpdateMeshAfterIteration(TVX_MeshRoot* mesh)
{
    if (!mesh) return;
    // The octree and the vertex-to-polygon table must exist before their arrays are read below
    // through raw pointers, so nothing in the walk may rebuild either one.
    if (!mesh->IsOctreeValid()) mesh->BuildOctree();
    mesh->EnsureVertexPolygons();
    // A node listed whole by the OpenGL frames holds its children's polygons
    // in its own display list, so a changed polygon makes its leaf's list and
    // every ancestor's stale. Each node is invalidated once per dab: leaves
    // are marked by index, and a walk up stops at the first ancestor already
    // done (every node above it was done with it).
    touchedLeaves.assign(mesh->leafNodes.size(), 0);
    touchedNodes.clear();
    // Every array read directly: the walk looks at each polygon around each
    // vertex of the dab, and nearly all of them lie in a leaf already done.
    const int32_t* leafOf = mesh->polygonLeaf.data();
    const size_t polygonCount = mesh->polygonLeaf.size();
    const int64_t* aroundStart = mesh->vertexPolygonStart.data();
    const int32_t* aroundItems = mesh->vertexPolygonItems.data();
    const size_t aroundRows = mesh->vertexPolygonStart.size();
    const auto* polyMesh = dynamic_cast<const TKZMPolyMesh*>(mesh);
    const uint32_t* polygonFlags = polyMesh ? polyMesh->polygonFlags.data() : nullptr;
    char* touched = touchedLeaves.data();
    const size_t leafCount = touchedLeaves.size();
    const TVX_AffectedEntry* affected = AffectedList::affectedVertices.get();
    const int affectedCount = AffectedList::affectedVertexCount;
    // The picking boxes of the leaves grow by the moved corners instead of
    // being refit whole at the next dab's pick: every polygon around every
    // moved vertex is reported, hidden or not.
    TVX_PickBoxesDab pickBoxes(*mesh);
    const auto walkAround = [&](int v) {
        // Row v ends where row v + 1 begins, so v + 1 must exist as well. With starts {0, 4, 7},
        // vertex 1 owns items 4 to 6 and vertex 2 is rejected.
        if (v < 0 || static_cast<size_t>(v) + 1 >= aroundRows) return;
        const int64_t end = aroundStart[v + 1];
        for (int64_t p = aroundStart[v]; p < end; ++p) {
            const int polygon = aroundItems[p];
            // The cast turns a negative index into a huge one, so this single comparison rejects
            // both ends of the range. The leaf test below works the same way.
            if (static_cast<size_t>(polygon) >= polygonCount) continue;
            const int leaf = leafOf[polygon];
            // Before the leaf's display is invalidated: its boxes decide
            // whether they grow while they still fit the stamp.
            pickBoxes.Moved(polygon, leaf, v);
            if (static_cast<size_t>(leaf) >= leafCount || touched[leaf]) continue;
            // A hidden polygon is skipped without marking its leaf, so a visible polygon of that
            // leaf found later can still invalidate it.
            if (polygonFlags ? (polygonFlags[polygon] & TKZMPolygon_Hidden) != 0 : mesh->IsPolyHidden(polygon)) continue;
            touched[leaf] = 1;
            pickBoxes.InvalidateLeafDisplay(leaf);
            // If leaves A and B share a parent, A's walk invalidates the parent and everything
            // above it, and B's walk stops at once because inserting the parent fails.
            for (TVX_MeshRoot::OctreeNode* node = mesh->leafNodes[static_cast<size_t>(leaf)]->parent;
                 node && touchedNodes.insert(node).second; node = node->parent)
                mesh->InvalidateOctreeNodeDisplay(node, false);
        }
    };
    // A symmetric dab moved each vertex's mirror twin too, whose polygons
    // may lie in leaves no listed vertex reaches.
    const int32_t* twins = mesh->activeInverseVertexMap;
    const int vertexCount = mesh->GetVertexCount();
    for (int i = 0; i < affectedCount; ++i) {
        const int v = affected[i].index;
        walkAround(v);
        if (twins && v >= 0 && v < vertexCount && twins[v] != v) walkAround(twins[v]);
    }
}

// Does one dab at currentX, currentY. In each branch the order per mesh is gather,
// PrepareMeshForIterationIteration, PerformIterationOnMesh, UpdateMeshAfterIteration; the last
// step relies on AffectedList still holding what was moved.
void TVX_Brush_V4::PerformIteration()
{
    TKZMTimer timer;
    timer.Start();
    // Worked out once per dab so that all its vertices are weighed under the same method, and so
    // the callback need not repeat the capability checks.
    dabCullingMethod = GetEffectiveCullingMethod();
    TVX_SmartCuller* culler = Culler();
    // The tips must fit the brush before the footprint reads them.
    TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager();
    if (shapes && !shapes->IsBrushShapeValid())
        shapes->SetupOverlayAndBrushShape(stroke::CurrentViewport(), GetSize(), GetHardness());
    if (culler) culler->PrepareBrush(this);
    TVX_VertexWeightManager* weights = TVX_GetVertexWeightManager();
    if (DoActOnWholeSelection()) {
        for (auto& [object, m] : TVX_ObjectMeshes(1)) {
            PrepareMeshForIterationIteration(m);
            PerformIterationOnMesh(m);
            UpdateMeshAfterIteration(m);
        }
    } else if (culler) {
        TVX_Viewport* viewport = stroke::CurrentViewport();
        const TCullingMethod method = dabCullingMethod;
        // The per-vertex and per-polygon methods depend on results the culling manager computes,
        // so the dab waits for them before any vertex is considered.
        if (RequiredCullingCalculations())
            if (TVX_CullingManager* culling = TVX_GetCullingManager()) culling->WaitForCullingToBecomeReady();
        if (method == TCullingMethod_Smart) {
            DoSmartCulling();
            if (UsesVertexWeights()) WeighByVertexWeights();
            if (TVX_MeshRoot* m = culler->Mesh()) {
                TVX_ToolManager* tools = TVX_GetToolManager();
                // The soft pass runs after weighting and before the mesh work, so the subclass
                // receives the final weights. It belongs to the smart branch alone.
                if (tools && tools->ExtraSoftBrushStrokes) ExtraSoftPass(m);
                PrepareMeshForIterationIteration(m);
                PerformIterationOnMesh(m);
                UpdateMeshAfterIteration(m);
            }
        } else if (viewport) {
            const float r = culler->BrushSize();
            // An aspect of zero or less is replaced by 1, which keeps the division for the box
            // height finite.
            const float aspect = viewport->Aspect > 0.0f ? viewport->Aspect : 1.0f;
            // The box is only a coarse filter for the octree search; the amplitude test in
            // SmartBackface_ConsiderVertex decides what really lies under the tip. With r = 0.2
            // and an aspect of 2 it reaches 0.2 to each side and 0.1 up and down.
            const TVX_Vector3 boxMin{currentX - r, currentY - r / aspect, 0.0f};
            const TVX_Vector3 boxMax{currentX + r, currentY + r / aspect, 0.0f};
            culler->PrepareBrushOrientation(viewport, DoAutoAlign(), currentX, currentY);
            // Read after the orientation has been prepared, since it is the direction the facing
            // test below compares normals with.
            const TVX_Vector3 z = culler->WorldToBrushZDir();
            for (auto& [object, m] : TVX_ObjectMeshes(0)) {
                if (weights) weights->SetCurrentMesh(m);
                AffectedList::Prepare(m);
                BeforeIterationOnMesh(m);
                DecideSymmetry(m);
                m->EnsureVertexPolygons();
                TVX_OctreeParserInfo parser;
                parser.Init(m, viewport);
                parser.SetupUVRangeTest(true, true, boxMin, boxMax);
                // Per-pixel culling shares the normal test with backface culling here. Under the
                // remaining methods vertices go straight to the weight callback.
                const bool facing = method == TCullingMethod_BackFaces || method == TCullingMethod_PerPixel;
                int v = 0;
                for (bool more = parser.GetFirstVertex(v); more; more = parser.GetNextVertex(v)) {
                    if (symmetric && stroke::IsMirrored(m, v)) continue;
                    if (facing) {
                        // One polygon turned towards the brush is enough to keep the vertex, so
                        // vertices on the silhouette stay in. A vertex without polygons, or whose
                        // polygons have no computed normals, is dropped.
                        bool front = false;
                        const int around = m->GetVertexPolygonCount(v);
                        const int32_t* polygons = m->GetVertexPolygons(v);
                        for (int p = 0; p < around && polygons && !front; ++p)
                            if (polygons[p] < m->polygonNormals.count)
                                front = Dot(m->polygonNormals.begin_Vector()[polygons[p]], z) > 0.0f;
                        if (!front) continue;
                    }
                    // Reset for each vertex because the callback writes the weight only when it
                    // returns true. The tiny threshold keeps vertices of zero weight off the list,
                    // so they neither mark the mesh nor invalidate its display.
                    float weight = 0.0f;
                    if (SmartBackface_ConsiderVertex(culler, m, viewport, this, 0, 0, v, weight) && weight > 1e-30f)
                        AffectedList::AddVertex(v, weight * (weights ? weights->VertexWeight(m, v) : 1.0f));
                }
                PrepareMeshForIterationIteration(m);
                PerformIterationOnMesh(m);
                UpdateMeshAfterIteration(m);
            }
        }
    }
    if (culler) culler->IncreaseIterationCount();
    timer.Stop();
    OS.DebugMessage("AAA- Time for chisel iteration is %.3f", timer.Read());
}

void TVX_Brush_V4::OnFinishedStroke()
{
    // Also stored in the member, because the gathering below calls the same callback that reads
    // it.
    const TCullingMethod method = dabCullingMethod = GetEffectiveCullingMethod();
    TVX_SmartCuller* culler = Culler();
    if (method == TCullingMethod_Smart) {
        // Gathers once more at the last dab's position, so OnFinishedStrokeForMesh finds
        // AffectedList filled with a footprint. Vertex weights and the soft pass are not applied
        // to it.
        DoSmartCulling();
        TVX_MeshRoot* m = culler ? culler->Mesh() : nullptr;
        TVX_Mesh* owner = m ? m->GetOwnerMesh() : nullptr;
        if (owner && owner->PropertyBool(TVX_BrushV4_TouchedProperty)) OnFinishedStrokeForMesh(owner);
    } else {
        for (auto& [object, m] : TVX_ObjectMeshes(0))
            if (m->PropertyBool(TVX_BrushV4_TouchedProperty)) OnFinishedStrokeForMesh(m);
    }
    // Announced once at the end of the stroke, after all per-mesh finishing work, and not after
    // each dab.
    if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnFullSurfaceChanged();
}

void TVX_Brush_V4::OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    TVX_Tool::OnDraw(mesh, viewport, x, y);
    if (DoActOnWholeSelection()) {
        // A brush on the whole selection has no outline to show, so it draws only its motion
        // indicator, and that only while the button is held.
        if (lastState != 0) return;
        if (GetDirDepth())
            DrawDepthMotionViaConcentricBoxes(mesh, viewport, x, y);
        else
            DrawHorizVertMotion(mesh, viewport, x, y);
        return;
    }
    float m[16];
    GetOutlineAlignment(viewport, m);
    DrawBrushShape(viewport, x, y, m);
}

void TVX_Brush_V4::GetOutlineAlignment(TVX_Viewport* viewport, float* m)
{
    // The identity is written first, so each early return below leaves a usable matrix.
    TVX_ToolMath_Identity(m);
    TVX_SmartCuller* culler = Culler();
    // During a stroke the outline follows the culler's matrix, which is the one the dabs use, and
    // not the hovered polygon.
    if (lastState == 0) {
        if (culler) std::copy(culler->BrushAlignmentRotationMatrix(), culler->BrushAlignmentRotationMatrix() + 16, m);
        return;
    }
    TVX_ViewportHoverManager* hover = TVX_GetViewportHoverManager();
    if (!viewport || !hover || !DoAutoAlign()) return;
    int id = 0, polygon = -1, count = 0, hx = -1, hy = -1;
    TVX_Viewport* hovered = nullptr;
    if (!hover->GetObjectAndPolygon(id, polygon, count, hx, hy, hovered) || hovered != viewport || id == 0) return;
    auto* object = GetThingyFromID<TVX_Object>(static_cast<uint32_t>(id));
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    // The hovered polygon is checked against both the mesh and its normals, since the normal array
    // may hold fewer entries than there are polygons.
    if (!mesh || polygon < 0 || polygon >= mesh->GetPolygonCount() || polygon >= mesh->polygonNormals.count) return;
    // The outline lies on the hovered surface.
    TVX_SmartCuller::CalculateBrushOrientationRotationMatrix(m, viewport->RotationMatrix,
                                                             mesh->polygonNormals.begin_Vector()[polygon]);
}

int TVX_ClosestFreeCornerOnScreen(TVX_Mesh* mesh, const TVX_Viewport* viewport, int polygon, float x, float y,
                                  TVX_Vector3& point)
{
    point = {0, 0, 0};
    if (!mesh || !viewport || polygon < 0 || polygon >= mesh->GetPolygonCount()) return -1;
    const TVX_Vector3* positions = mesh->resolvedVertices.begin_Vector();
    int best = -1;
    float bestDistance = 1e30f;
    for (int c = 0; c < mesh->vGetPolyN(polygon); ++c) {
        const int v = mesh->vGetPolyV(polygon, c);
        // Skipping before the distance test means a hidden or locked corner cannot win even when
        // it is the nearest.
        if (mesh->VertexFlags(v) & (TKZMVertex_Hidden | TKZMVertex_Locked)) continue;
        const TVX_Vector3 q = TVX_ToolMath_Transform(viewport->CombinedMatrix, positions[v]);
        // Depth takes no part in the distance. Seen from (0, 0), a corner at (0.3, 0.4) is 0.5
        // away and loses to one at (0.1, 0), whatever their depths.
        const float d = std::hypot(q.x - x, q.y - y);
        // Written as a negation so that a distance that is not a number is rejected too. On a tie
        // the earlier corner stays.
        if (!(d < bestDistance)) continue;
        best = v;
        bestDistance = d;
        point = q;
    }
    return best;
}

// Returns false for a vertex that must not be listed and then leaves weight untouched. Both the
// smart fill and the octree search use it, so the symmetry, hidden and locked rules are the same
// for either.
bool SmartBackface_ConsiderVertex(TVX_SmartCuller* culler, TVX_MeshRoot* mesh, TVX_Viewport*, void* brush, float, float,
                                  int vertex, float& weight)
{
    if (!culler) return false;
    TVX_Mesh* owned = culler->SceneMesh(mesh);
    auto* tool = static_cast<TVX_Brush_V4*>(brush);
    if (!owned || vertex < 0 || vertex >= mesh->GetVertexCount()) return false;
    if (tool && tool->symmetric && stroke::IsMirrored(mesh, vertex)) return false;
    const TVX_Vector3& position = mesh->resolvedVertices.begin_Vector()[vertex];
    // In brush space x and y lie in the plane of the tip, which is where the amplitude is looked
    // up.
    TVX_Vector3 p = TVX_ToolMath_Transform(culler->WorldToBrushMatrix(), position);
    if (owned->VertexFlags(vertex) & (TKZMVertex_Hidden | TKZMVertex_Locked)) return false;
    const bool smart = tool && tool->dabCullingMethod == TCullingMethod_Smart;
    // Depth fades the weight only under smart culling; elsewhere the factor is 1 and the tip's
    // shape alone decides. A depth factor of 0.5 with an amplitude of 0.8 gives a weight of 0.4.
    const float depth = smart ? culler->GetDepthFactorForVertex(position) : 1.0f;
    float amplitude = 0.0f;
    if (!culler->GetAmplitude_With_Simplified_Shape(amplitude, 0, 0, p.x, p.y)) return false;
    weight = depth * amplitude;
    return true;
}
