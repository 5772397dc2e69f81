/*
 * Decides mesh by mesh whether symmetry applies and keeps a map ready for it. The parts meet in
 * SetActiveSymmetryMapForMesh: it asks DoUseSymmetry, lets BeforeSymmetricOperation recompute a
 * map that is not valid, and only then switches the map on in the mesh. Calculators sit in one
 * table keyed by mesh id; AddMeshCalculator fills it on demand, while GetCalculator only looks. A
 * settings change drops cached weights and culling and then takes the same path again, as does the
 * count of asymmetric vertices.
 */
#include "tools/brushstate/TVX_SymmetryManager.h"

#include <algorithm>
#include <cmath>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "mesh/TKZMPolyMesh.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SymmetryCalculator.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/TVX_ToolManager.h"

TVX_SymmetryManager* TVX_GetSymmetryManager()
{
    TVX_WorkerManager* hub = TVX_Hub();
    return hub ? hub->SymmetryManager() : nullptr;
}

namespace symmetry_manager {

TVX_Object* OwnerObject(TVX_MeshRoot* mesh)
{
    // A TVX_Mesh answers for itself; another kind of mesh is asked for its owner. A null result is
    // not an error: DoUseSymmetry takes it as no object switch to obey.
    TVX_Mesh* owned = dynamic_cast<TVX_Mesh*>(mesh);
    if (!owned && mesh) owned = mesh->GetOwnerMesh();
    return owned ? owned->ownerObject : nullptr;
}

void InvalidateWeightsAndCulling()
{
    // Both caches depend on the active symmetry map, so they go together. Either manager may be
    // missing from the hub.
    if (auto* weights = TVX_HubService<TVX_VertexWeightServices>(TVX_ManagerSlot::VertexWeight)) weights->InvalidateAll();
    if (TVX_CullingManager* culling = TVX_GetCullingManager()) culling->InvalidateCulling();
}

// Marks the vertices that belong to polygons; returns the diagonal of the
// box of all vertices (0 for none).
float UsedDiagonal(TVX_Mesh* mesh, std::vector<bool>& used)
{
    used.assign(static_cast<size_t>(mesh->GetVertexCount()), false);
    for (int p = 0; p < mesh->GetPolygonCount(); ++p)
        for (int c = 0; c < mesh->vGetPolyN(p); ++c) {
            int v = mesh->vGetPolyV(p, c);
            // Indices outside the vertex range are skipped, since they would write past the end of
            // `used`.
            if (v >= 0 && v < mesh->GetVertexCount()) used[static_cast<size_t>(v)] = true;
        }
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool any = false;
    const TVX_Vector3* base = mesh->baseVertices.begin_Vector();
    for (size_t v = 0; v < used.size(); ++v) {
        const float p[3] = {base[v].x, base[v].y, base[v].z};
        for (int k = 0; k < 3; ++k) {
            // The first vertex sets both corners, so the origin does not stretch the box: x values
            // 5 and 7 give an extent of 2, not 7.
            lo[k] = any ? std::min(lo[k], p[k]) : p[k];
            hi[k] = any ? std::max(hi[k], p[k]) : p[k];
        }
        any = true;
    }
    return std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                     (hi[2] - lo[2]) * (hi[2] - lo[2]));
}

}  // namespace symmetry_manager

TVX_SymmetryManager::TVX_SymmetryManager() { SetName("%s", "TVX_SymmetryManager"); }

TVX_SymmetryManager::~TVX_SymmetryManager()
{
    for (auto& [id, calculator] : calculators) delete calculator;
}

void TVX_SymmetryManager::Initialize()
{
    TVX_Manager::Initialize();
    // The table holds raw pointers, so the calculators must be deleted before the clear or a
    // second Initialize would leak them.
    for (auto& [id, calculator] : calculators) delete calculator;
    calculators.clear();
}

void TVX_SymmetryManager::CancelWork()
{
    for (auto& [object, mesh] : TVX_ObjectMeshes(0)) Cancel(mesh);
}

bool TVX_SymmetryManager::DoUseSymmetry(TVX_MeshRoot* mesh)
{
    TVX_ToolManager* tools = TVX_GetToolManager();
    if (!tools || !tools->currentTool || !(tools->currentTool->flags & ToolFlag_Symmetry) || !UseSymmetry)
        return false;
    if (!mesh) return true;
    // From here on the global conditions hold, and just the object's own switch can still refuse.
    TVX_Object* object = symmetry_manager::OwnerObject(mesh);
    return !object || object->SymmetryEnabled;
}

TVX_SymmetryCalculator* TVX_SymmetryManager::GetCalculator(TVX_MeshRoot* mesh) const
{
    if (!mesh) return nullptr;
    auto found = calculators.find(mesh->GetID());
    return found == calculators.end() ? nullptr : found->second;
}

TVX_SymmetryCalculator* TVX_SymmetryManager::AddMeshCalculator(TVX_MeshRoot* mesh)
{
    if (!mesh) return nullptr;
    // A reference to the table's slot: an unknown id gets a null entry here, which the next line
    // fills in place, so a second call returns the same calculator.
    TVX_SymmetryCalculator*& calculator = calculators[mesh->GetID()];
    if (!calculator) calculator = new TVX_SymmetryCalculator;
    return calculator;
}

void TVX_SymmetryManager::RemoveMesh(TVX_MeshRoot* mesh)
{
    TVX_SymmetryCalculator* calculator = GetCalculator(mesh);
    if (!calculator) return;
    // The worker must have stopped before the delete, because it runs on the calculator's data.
    // The mesh must still be alive too, since its id is read again for the erase.
    calculator->CancelThread(true);
    delete calculator;
    calculators.erase(mesh->GetID());
}

bool TVX_SymmetryManager::IsValid(TVX_MeshRoot* mesh) const
{
    TVX_SymmetryCalculator* calculator = GetCalculator(mesh);
    return calculator && calculator->IsValid();
}

void TVX_SymmetryManager::Invalidate(TVX_MeshRoot* mesh)
{
    if (TVX_SymmetryCalculator* calculator = GetCalculator(mesh)) calculator->Invalidate();
}

void TVX_SymmetryManager::Finish(TVX_MeshRoot* mesh)
{
    TVX_SymmetryCalculator* calculator = GetCalculator(mesh);
    // A mesh without a calculator, or with one that is not engaged, returns at once, so callers
    // may call this without asking first.
    if (calculator && calculator->IsEngaged()) calculator->FinishWorkIfNecessary();
}

void TVX_SymmetryManager::Cancel(TVX_MeshRoot* mesh)
{
    if (TVX_SymmetryCalculator* calculator = GetCalculator(mesh)) calculator->CancelThread(true);
}

float TVX_SymmetryManager::ClampPrecision(float precision)
{
    return std::clamp(precision, TVX_SymmetryPrecisionMin, TVX_SymmetryPrecisionMax);
}

void TVX_SymmetryManager::Restart(TVX_MeshRoot* mesh, int axis)
{
    TVX_SymmetryCalculator* calculator = AddMeshCalculator(mesh);
    if (!calculator) return;
    // Only the value handed over is clamped; the mesh keeps its SymmetryPrecision as set.
    calculator->Start(mesh, axis, ClampPrecision(mesh->SymmetryPrecision));
    Finish(mesh);
}

void TVX_SymmetryManager::BeforeSymmetricOperation(TVX_MeshRoot* mesh)
{
    // A valid map is kept, so calling this before every operation costs a lookup; the calculation
    // runs only after an Invalidate or for a mesh that has no map yet.
    if (!mesh || IsValid(mesh)) return;
    Restart(mesh, mesh->SymmetryAxis);
    Finish(mesh);
}

void TVX_SymmetryManager::SetActiveSymmetryMapForMesh(TVX_MeshRoot* mesh)
{
    if (!mesh) return;
    if (DoUseSymmetry(mesh)) {
        // The map must be complete before it becomes active, because tools read it as soon as it
        // is.
        BeforeSymmetricOperation(mesh);
        mesh->SetActiveSymmetryMap(FlipSymmetry, false);
    } else {
        mesh->SetActiveSymmetryMap(FlipSymmetry, true);
    }
}

void TVX_SymmetryManager::SetActiveSymmetryMapForAllObjects()
{
    for (auto& [object, mesh] : TVX_ObjectMeshes(0)) SetActiveSymmetryMapForMesh(mesh);
}

void TVX_SymmetryManager::OnSymmetrySettingsChanged(TVX_Mesh* mesh, bool invalidate)
{
    if (!mesh) return;
    if (invalidate) Invalidate(mesh);
    // The selected lists see the weights through the active map: with none
    // active now and none to come (symmetry not in use) they still hold, and
    // a million-vertex mesh's lists take tens of milliseconds to make.
    if (mesh->activeVertexMap || DoUseSymmetry(mesh)) mesh->OnSelectionChanged();
    symmetry_manager::InvalidateWeightsAndCulling();
    // Must stay after the test of activeVertexMap above: this call may set or clear that map, and
    // the test needs to know whether the lists were made through the old one.
    SetActiveSymmetryMapForMesh(mesh);
}

void TVX_SymmetryManager::OnSymmetrySettingsChanged(bool invalidate)
{
    // The surface notice goes out once for the whole scene; the rest is done for each mesh.
    if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnFullSurfaceChanged();
    for (auto& [object, mesh] : TVX_ObjectMeshes(0)) OnSymmetrySettingsChanged(mesh, invalidate);
}

int TVX_SymmetryManager::CountAsymmetricVertices(TVX_Mesh* mesh)
{
    std::vector<bool> used;
    // The tolerance scales with the model: a box of 3 x 4 x 12 has a diagonal of 13, so vertices
    // may miss by 1.3e-5. Vertices outside any polygon still widen the box, though they are not
    // counted below.
    const float tolerance = 1e-6f * symmetry_manager::UsedDiagonal(mesh, used);
    BeforeSymmetricOperation(mesh);
    SetActiveSymmetryMapForMesh(mesh);
    const TVX_Vector3* base = mesh->baseVertices.begin_Vector();
    int count = 0;
    for (int v = 0; v < mesh->GetVertexCount(); ++v) {
        if (!used[static_cast<size_t>(v)]) continue;
        // Without an active map, or with an entry out of range, a vertex is its own source.
        // Otherwise the source's base position is compared with the folded position of v, and the
        // distance between them is the error.
        int source = mesh->activeVertexMap ? mesh->activeVertexMap[v] : v;
        if (source < 0 || source >= mesh->GetVertexCount()) source = v;
        TVX_Vector3 folded;
        mesh->GetSymmetricBaseVertex_NewStyle(v, folded);
        const TVX_Vector3& s = base[source];
        float d = std::sqrt((s.x - folded.x) * (s.x - folded.x) + (s.y - folded.y) * (s.y - folded.y) +
                            (s.z - folded.z) * (s.z - folded.z));
        if (d > tolerance) ++count;
    }
    return count;
}

void TVX_SymmetryManager::CheckAllObjectsSymmetry()
{
    for (auto& [object, mesh] : TVX_ObjectMeshes(0)) {
        int count = CountAsymmetricVertices(mesh);
        if (mesh->GetVertexCount() > 0 && count > 0)
            OS.WarningMessage(Lang.GetText(432), object->GetName(), count, mesh->GetVertexCount());
    }
}
