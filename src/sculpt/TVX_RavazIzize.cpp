/*
 * Pulls brushed vertices along their normals toward a recorded set of points, and lets clicks with
 * a modifier key pick points instead. SetupReference collects the selected vertices into a grid
 * and sets referenceReady last; GetClosestPoint searches that grid, and DeformVertex turns the
 * target it returns into an offset. OnMouse decides at the press whether the gesture is a stroke
 * or a pick and keeps the answer in stroking, which OnMotion and the release then follow. Picks
 * fill source, destination and delta, which the offset calculation does not read.
 */
#include "sculpt/TVX_RavazIzize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <vector>

#include "app/TVX_Hub.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/TVX_Brush_V4.h"
#include "tools/TVX_Parameter.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/brushstate/TVX_ToolMath.h"

namespace ravazizize {

// Reads three floats from p, so the format must hold exactly three floating-point conversions.
// Text beyond 199 characters is cut off.
std::string Formatted(const char* format, const float* p)
{
    char text[200];
    std::snprintf(text, sizeof text, format, p[0], p[1], p[2]);
    return text;
}

}  // namespace ravazizize

TVX_Deformer_RavazIzize_Base::TVX_Deformer_RavazIzize_Base() : grid(std::make_unique<TVX_VoxelTreeGrid>()) {}

void TVX_Deformer_RavazIzize_Base::SetupReference()
{
    // Cleared before anything else, so every early return below leaves the tool without a
    // reference, even if an earlier one had been built.
    referenceReady = false;
    grid->Clean();
    std::vector<float> points;
    TVX_SymmetryManager* symmetry = TVX_GetSymmetryManager();
    for (auto& [object, mesh] : TVX_ObjectMeshes(1)) {
        const bool symmetric = symmetry && symmetry->DoUseSymmetry(mesh) && mesh->activeVertexMap;
        for (int v : mesh->GetSelectedVertices()) {
            // With symmetry in use, only vertices that map to themselves are recorded; the rest
            // are left to their counterpart in the map.
            if (symmetric && mesh->activeVertexMap[v] != v) continue;
            // The resolved position already carries the mesh's placement.
            const float* p = mesh->resolvedVertices.Element(v);
            points.insert(points.end(), p, p + 3);
        }
    }
    if (points.empty()) {
        OS.WarningMessageNoRepeat("%s", Lang.GetText(1538));
        return;
    }
    const size_t count = points.size() / 3;
    float lo[3] = {points[0], points[1], points[2]}, hi[3] = {points[0], points[1], points[2]};
    for (size_t i = 0; i < count; ++i)
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], points[3 * i + a]), hi[a] = std::max(hi[a], points[3 * i + a]);
    const float diagonal = std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                     (hi[2] - lo[2]) * (hi[2] - lo[2]));
    // The minimum also keeps the division by searchDistance below from dividing by zero when all
    // points coincide.
    searchDistance = std::max(diagonal, kMinimumSearch);
    searchDistanceSquared = searchDistance * searchDistance;
    int cells[3];
    // No side of the box is longer than its diagonal, so the ratio is at most about 1 and the
    // clamp settles on one cell per axis. A 3 x 4 x 0 box has diagonal 5 and ratios 0.6, 0.8 and
    // 0, giving 1, 1, 1.
    for (int a = 0; a < 3; ++a)
        cells[a] = std::clamp(static_cast<int>((hi[a] - lo[a]) / searchDistance), 1, 100);
    if (!grid->Init(cells[0], cells[1], cells[2])) {
        OS.WarningMessageNoRepeat("%s", "Error setting up the reference points");
        return;
    }
    grid->SetMinMax(lo, hi);
    grid->useMargin = false;
    // The same points pass through the grid twice: all are counted before CreateTrees, then
    // inserted after it. Both loops must cover the same set.
    for (size_t i = 0; i < count; ++i) grid->CountItem(&points[3 * i]);
    if (!grid->CreateTrees()) {
        OS.WarningMessageNoRepeat("%s", "Error setting up the reference points");
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        TVX_Voxel voxel;
        std::copy(&points[3 * i], &points[3 * i] + 3, voxel.position);
        grid->PopulateVoxel(voxel);
    }
    if (!grid->AfterPopulateVoxels()) {
        OS.WarningMessageNoRepeat("%s", "Error setting up the reference points");
        return;
    }
    referenceReady = true;
}

bool TVX_Deformer_RavazIzize_Base::SetupReferenceCB(KZMEvent* event)
{
    // The button only knows its parameter, so the tool is found through the parameter's owner. The
    // dynamic_cast yields null for an owner that lacks this base, and the callback then reports
    // false.
    auto* parameter = event ? GetThingyFromID<TVX_Parameter>(event->GetOwnerID()) : nullptr;
    auto* tool = parameter ? dynamic_cast<TVX_Deformer_RavazIzize_Base*>(parameter->owner) : nullptr;
    if (!tool) return false;
    tool->SetupReference();
    return true;
}

void TVX_Deformer_RavazIzize_Base::GetClosestPoint(float* out, TVX_MeshRoot* mesh, int v) const
{
    const float* P = mesh->resolvedVertices.Element(v);
    // out starts as the vertex's own position, so the early returns that do not write to it mean
    // "no movement".
    std::copy(P, P + 3, out);
    if (!referenceReady) return;
    TVX_ClosestVoxels found(3);
    const auto near = [&](int ring, bool shell) {
        found.Reset();
        grid->FindClosestVoxelsInSurroundingNodes(found, P, searchDistanceSquared, 0, ring, shell);
    };
    // Counts the usable entries from the front, stopping at the first empty slot or the first one
    // out of range. The distances are squared, hence the squared limit here and the square roots
    // below.
    const auto kept = [&] {
        int n = 0;
        while (n < found.count && found.voxels[static_cast<size_t>(n)] &&
               found.distances[static_cast<size_t>(n)] < searchDistanceSquared)
            ++n;
        return n;
    };
    near(1, false);
    int n = kept();
    if (n < 3) {
        near(2, true);
        n = kept();
    }
    if (n == 0) return;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += std::sqrt(static_cast<double>(found.distances[static_cast<size_t>(i)]));
    // All kept points lie on the vertex, so the weights below would be 0/0. The first point is
    // used directly, without the projection onto the normal.
    if (sum < 1e-30) {
        std::copy(found.voxels[0]->position, found.voxels[0]->position + 3, out);
        return;
    }
    double A[3] = {0, 0, 0}, W = 0.0;
    for (int i = 0; i < n; ++i) {
        // Nearer points weigh more. Distances 1, 2 and 3 sum to 6 and give weights 5/6, 4/6 and
        // 3/6, so W is 2; in general W is n - 1.
        const double w = 1.0 - std::sqrt(static_cast<double>(found.distances[static_cast<size_t>(i)])) / sum;
        for (int a = 0; a < 3; ++a) A[a] += w * found.voxels[static_cast<size_t>(i)]->position[a];
        W += w;
    }
    // Guards the division by W. A single point has weight 1 - d/d = 0, so the vertex then keeps
    // its own position.
    if (W <= 1e-30) return;
    // The normals are indexed by vertex, so they are used only when there is one for each vertex.
    const bool normals = mesh->vertexNormals.count == mesh->GetVertexCount();
    if (!normals) return;
    const float* N = mesh->vertexNormals.Element(v);
    double t = 0.0;
    // Only the part of the pull along the normal is kept. With P at the origin, N = (0, 0, 1) and
    // a mean of (2, 1, 3), t is 3 and the target is (0, 0, 3).
    for (int a = 0; a < 3; ++a) t += (A[a] / W - P[a]) * N[a];
    for (int a = 0; a < 3; ++a) out[a] = static_cast<float>(P[a] + t * N[a]);
}

TVX_Chisel_RavazIzize::TVX_Chisel_RavazIzize()
{
    SetName("%s", "RavazIzize Chisel");
    retainFlatness = 1.0f;
}

void TVX_Chisel_RavazIzize::UpdateParameters()
{
    TVX_UnwarperChisel::UpdateParameters();
    AddPercentParameter("Post Unwarp", "Post Unwarp", &postUnwarp, 0.0f, 1.0f);
    AddParameterSeparator();
    AddButtonParameter("Setup Reference", "Setup Reference", SetupReferenceCB, 0);
}

void TVX_Chisel_RavazIzize::DeformVertex(TVX_MeshRoot* mesh, TVX_Viewport* viewport, int v, const float*,
                                         float strength, float* out, const float*, const float*, float)
{
    DeformVertex_ClosestPoint(mesh, viewport, v, strength, out);
}

// Writes an offset, not a position: the gap to the target scaled by strength, so half strength
// covers half the gap.
void TVX_Chisel_RavazIzize::DeformVertex_ClosestPoint(TVX_MeshRoot* mesh, TVX_Viewport* viewport, int v, float s,
                                                      float* out)
{
    float target[3];
    GetClosestPoint(target, mesh, v);
    const float* P = mesh->resolvedVertices.Element(v);
    for (int a = 0; a < 3; ++a) out[a] = s * (target[a] - P[a]);
    // With no post unwarp the relaxation is not computed at all. Otherwise s is passed to
    // UnwarpVertex, so its result is scaled here by postUnwarp alone.
    if (!(postUnwarp > 1e-30f)) return;
    float relax[3];
    UnwarpVertex(mesh, viewport, v, s, relax, nullptr, nullptr, direction);
    for (int a = 0; a < 3; ++a) out[a] += relax[a] * postUnwarp;
}

bool GetClickedOnPointForRavazIzize(float* point, TVX_MeshRoot*& mesh, int& vertex, TVX_Viewport* viewport, float fx,
                                    float fy, bool snap)
{
    vertex = -1;
    mesh = nullptr;
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    int polygon = -1;
    TVX_Vector3 hit{0, 0, 0};
    if (!viewports || !viewport ||
        !viewports->GetClosestPolygonAndMesh(viewport, mesh, polygon, fx, fy, nullptr, nullptr, true, false, &hit))
        return false;
    TVX_Mesh* owner = mesh ? mesh->GetOwnerMesh() : nullptr;
    if (!owner) return false;
    if (snap) {
        TVX_Vector3 screen{0, 0, 0};
        vertex = TVX_ClosestFreeCornerOnScreen(owner, viewport, polygon, fx, fy, screen);
        // Checked before the corner is used as an index, since no suitable corner may have been
        // found.
        if (vertex < 0 || vertex >= owner->GetVertexCount()) return false;
        // Resolved positions already carry the placement: not applied again.
        std::copy(owner->resolvedVertices.Element(vertex), owner->resolvedVertices.Element(vertex) + 3, point);
        mesh = owner;
        return true;
    }
    // The hit is in the viewport's projected space, so the inverse combined matrix brings it back
    // to world space.
    const TVX_Vector3 world = TVX_ToolMath_Transform(viewport->InverseCombinedMatrix, hit);
    point[0] = world.x, point[1] = world.y, point[2] = world.z;
    return true;
}

bool TVX_Chisel_RavazIzize::OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y)
{
    if (state == 1) {
        // The release follows its press: a stroke ends even when Shift or
        // Alt came down meanwhile, and a pick's release sculpts nothing.
        const bool wasStroking = stroking;
        stroking = false;
        return wasStroking ? TVX_UnwarperChisel::OnMouse(mesh, viewport, button, state, x, y)
                           : TVX_Tool::OnMouse(mesh, viewport, button, state, x, y);
    }
    stroking = false;
    const bool shift = OS.IsShiftHeld(), alt = OS.IsAltHeld();
    if (!shift && !alt) {
        stroking = true;
        return TVX_UnwarperChisel::OnMouse(mesh, viewport, button, state, x, y);
    }
    // Picks go to the plain tool handler, bypassing the chisel's own, so no stroke begins.
    if (!TVX_Tool::OnMouse(mesh, viewport, button, state, x, y)) return false;
    float point[3];
    TVX_MeshRoot* picked = nullptr;
    int vertex = -1;
    if (!GetClickedOnPointForRavazIzize(point, picked, vertex, viewport, x, y, alt)) {
        OS.WarningMessage("%s", "Please click on the surface of an object");
        return false;
    }
    // Shift and Alt together count as a destination pick. Snapping follows Alt alone, so a stored
    // destination comes with a valid vertex.
    if (shift && !alt) {
        std::copy(point, point + 3, source);
        OS.PrintMessage("%s", ravazizize::Formatted("Souce point is {%.4f, %.4f, %.4f }", point).c_str());
    } else {
        std::copy(point, point + 3, destination);
        destinationVertex = vertex;
        // The mesh is kept by ID rather than by pointer, so BeforeIterationOnMesh can look it up
        // again and cope when it is gone.
        destinationMesh = picked ? picked->GetID() : 0;
        OS.PrintMessage("%s", ravazizize::Formatted("Destination point is {%.4f, %.4f, %.4f }", point).c_str());
    }
    for (int a = 0; a < 3; ++a) delta[a] = source[a] - destination[a];
    return true;
}

bool TVX_Chisel_RavazIzize::OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    return stroking ? TVX_UnwarperChisel::OnMotion(mesh, viewport, x, y) : TVX_Tool::OnMotion(mesh, viewport, x, y);
}

void TVX_Chisel_RavazIzize::BeforeIterationOnMesh(TVX_MeshRoot* mesh)
{
    TVX_UnwarperChisel::BeforeIterationOnMesh(mesh);
    auto* target = GetThingyFromID<TVX_Mesh>(destinationMesh);
    // The mesh may no longer exist or may have fewer vertices than at the pick; the last known
    // destination and delta then stay as they were.
    if (!target || destinationVertex < 0 || destinationVertex >= target->GetVertexCount()) return;
    std::copy(target->resolvedVertices.Element(destinationVertex), target->resolvedVertices.Element(destinationVertex) + 3,
              destination);
    for (int a = 0; a < 3; ++a) delta[a] = source[a] - destination[a];
    const std::string d = ravazizize::Formatted("Updated Destination point is {%.4f, %.4f, %.4f }", destination);
    // Printed only when the text differs from last time, so a destination that stays the same to
    // four decimals does not repeat its message on each iteration.
    if (strcasecmp(d.c_str(), lastDestinationMessage.c_str()) != 0) OS.PrintMessage("%s", d.c_str());
    lastDestinationMessage = d;
    const std::string e = ravazizize::Formatted("Updated delta point is {%.4f, %.4f, %.4f }", delta);
    if (strcasecmp(e.c_str(), lastDeltaMessage.c_str()) != 0) OS.PrintMessage("%s", e.c_str());
    lastDeltaMessage = e;
}
