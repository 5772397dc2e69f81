/*
 * Caches one weight per vertex for each mesh and computes it when first read. Validate opens a
 * round: it sizes the storage, freezes the options, view direction and culling state, and gives
 * the round a generation number. VertexWeight then returns a stored weight whose flag carries that
 * number, or has ProcessVertex compute and store it. PrepareWeights does the same ahead of time on
 * the worker threads. Invalidating only marks a map, so its memory serves the next round; reads
 * return 0 until Validate has run again.
 */
#include "tools/brushstate/TVX_VertexWeightManager.h"

#include "app/TVX_Hub.h"
#include "app/managers/TVX_StateVariableManager.h"
#include "core/KZMErrors.h"
#include "core/threads/TThreadCruncher.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"

TVX_VertexWeightManager* TVX_GetVertexWeightManager()
{
    TVX_WorkerManager* hub = TVX_Hub();
    return hub ? hub->VertexWeightManager() : nullptr;
}

TVX_VertexWeightManager::TVX_VertexWeightManager() { SetName("%s", "TVX_VertexWeightManager"); }

TVX_VertexWeightManager::~TVX_VertexWeightManager() { Clean(); }

void TVX_VertexWeightManager::Clean()
{
    // currentMap and lookupMap point into weightMaps, so they must be reset together with it or
    // they would dangle.
    weightMaps.clear();
    currentMap = nullptr;
    lookupMesh = nullptr;
    lookupMap = nullptr;
}

void TVX_VertexWeightManager::CancelWork()
{
    TVX_Manager::CancelWork();
    InvalidateAll();
}

TVX_VertexWeightManager::WeightMap* TVX_VertexWeightManager::FindMap(TVX_MeshRoot* mesh) const
{
    if (!mesh) return nullptr;
    auto found = weightMaps.find(mesh->GetID());
    return found == weightMaps.end() ? nullptr : found->second.get();
}

bool TVX_VertexWeightManager::IsValid(TVX_MeshRoot* mesh)
{
    WeightMap* map = FindMap(mesh);
    if (!map) return false;
    // Asking also updates the map: once the vertex count has changed, the map is marked invalid
    // and stays so until Validate resizes it.
    if (map->values.count != mesh->GetVertexCount()) map->valid = false;
    return map->valid;
}

void TVX_VertexWeightManager::Invalidate(TVX_MeshRoot* mesh)
{
    if (WeightMap* map = FindMap(mesh)) map->valid = false;
}

void TVX_VertexWeightManager::InvalidateAll()
{
    for (auto& [object, mesh] : TVX_ObjectMeshes(0)) Invalidate(mesh);
}

void TVX_VertexWeightManager::SetMultBySelectionValue(bool on)
{
    // A cached weight must not mix the old option with the new one.
    if (on != multBySelectionValue)
        for (auto& [id, map] : weightMaps) map->valid = false;
    multBySelectionValue = on;
}

void TVX_VertexWeightManager::SetFadeByAngle(bool on)
{
    // Setting the value it already has keeps the cached weights.
    if (on != fadeByAngle)
        for (auto& [id, map] : weightMaps) map->valid = false;
    fadeByAngle = on;
}

void TVX_VertexWeightManager::Validate(TVX_MeshRoot* mesh)
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    // Refreshed even when the map is still valid, whereas the view direction the weights use stays
    // as the map froze it. A null mesh fails the cast below and raises the exception.
    currentViewport = viewports ? viewports->CurrentViewport() : nullptr;
    if (!dynamic_cast<TVX_Mesh*>(mesh))
        KZMThrowException("%s", "  MeshRoot is not supported for TVX_VertexWeightManager::Validate(). Update asap.");
    if (IsValid(mesh)) return;
    std::unique_ptr<WeightMap>& slot = weightMaps[mesh->GetID()];
    // The map lives behind a pointer, so the raw pointers kept to it survive later additions to
    // weightMaps.
    if (!slot) slot = std::make_unique<WeightMap>();
    WeightMap& map = *slot;
    lookupMesh = mesh;
    lookupId = mesh->GetID();
    lookupMap = &map;
    currentMap = &map;
    const int n = mesh->GetVertexCount();
    // A selection tool's every use validates again (the use's end
    // invalidates every map): a map of the same size takes the next
    // generation, which no flag holds yet, and its flags are cleared only
    // when the generations start over (a pass over every vertex's flag, each
    // use, was a pool batch of its own in every click).
    const bool sameSize = map.values.count == n && map.computed;
    // Storage and flags may be replaced here, so no thread may be reading this mesh's weights
    // while Validate runs.
    if (map.values.count != n) map.values.SetSize(n, true, true);
    if (!sameSize) map.computed.reset(n > 0 ? new std::atomic<uint8_t>[static_cast<size_t>(n)] : nullptr);
    // Generations run from 1 to 255, and 0 marks a vertex not computed. After 255 the count
    // returns to 1 and the flags must be cleared, or a flag left from the earlier round 1 would
    // pass off an old weight as current.
    const bool startOver = !sameSize || map.generation == UINT8_MAX;
    map.generation = startOver ? 1 : map.generation + 1;
    std::atomic<uint8_t>* computed = map.computed.get();
    const auto clear = [computed](const TThreadCruncher_ArrayInfo& info) {
        for (int v = info.start; v < info.end; ++v) computed[v].store(0, std::memory_order_relaxed);
    };
    // A flag costs well under a nanosecond: chunks of a few hundred kilobytes.
    constexpr int kClearGrain = 262144;
    if (startOver) {
        if (ThreadCruncher)
            ThreadCruncher->ProcessArray(n, kClearGrain, clear);
        else
            clear(TThreadCruncher_ArrayInfo{0, n, 0, 1, nullptr});
    }
    // Weights are computed later, one by one and on several threads, so their inputs are copied
    // now; otherwise one round could mix two views or two culling states. Selection values are not
    // copied: ProcessVertex reads them live.
    map.mult = multBySelectionValue;
    map.fade = fadeByAngle;
    map.cutoff = GetFadeCutoff();
    map.falloff = GetFadeFalloff();
    map.viewDirection = currentViewport ? currentViewport->ViewDirection : TVX_Vector3{0.0f, 0.0f, 1.0f};
    TVX_CullingManager* culling = TVX_GetCullingManager();
    map.culling = culling ? culling->TakeSnapshot() : TVX_CullingSnapshot{};
    map.cullingManager = culling;
    map.valid = true;
}

TVX_VertexMap1D* TVX_VertexWeightManager::GetMap(TVX_MeshRoot* mesh)
{
    // This computes no weights. Entries not asked for through VertexWeight or PrepareWeights hold
    // no current value, and a mirrored vertex's weight is stored at its master's index.
    Validate(mesh);
    WeightMap* map = FindMap(mesh);
    return map ? &map->values : nullptr;
}

void TVX_VertexWeightManager::SetCurrentMesh(TVX_MeshRoot* mesh)
{
    Validate(mesh);
    // Validate returns early for a valid map without touching these pointers, so they are set here
    // in either case.
    currentMap = FindMap(mesh);
    lookupMesh = mesh;
    lookupId = mesh ? mesh->GetID() : 0;
    lookupMap = currentMap;
}

float TVX_VertexWeightManager::ProcessVertex(WeightMap& map, TVX_MeshRoot* mesh, int v)
{
    float w = 0.0f;
    TVX_CullingManager* culling = map.cullingManager;
    TVX_Mesh* owned = static_cast<TVX_Mesh*>(mesh);  // Validate admitted only TVX_Mesh
    // Culling acts as a switch, not a factor: a culled value of 0.3 leaves the weight whole, and
    // only one below 1e-30 makes it 0.
    bool hidden = culling && culling->GetVertexCulledValue(map.culling, owned, v) < 1e-30f;
    if (!hidden) {
        w = map.mult ? mesh->GetResolvedVSelect(v) : 1.0f;
        // A vertex without a normal skips the angle fade. With both options on the factors
        // multiply: selection 0.5 and fade 0.4 give 0.2.
        if (map.fade && v < mesh->vertexNormals.count)
            w *= GetFadeByAngleFactor(map.cutoff, map.falloff, map.viewDirection, mesh->vertexNormals.begin_Vector()[v]);
    }
    std::atomic_ref<float>(map.values.data[v]).store(w, std::memory_order_relaxed);
    // The flag is stored after the value, with release order, and VertexWeight loads it with
    // acquire: a thread that sees the current generation also sees the weight. Swapping the two
    // stores would break that. Two threads may compute the same vertex at once; there is no lock.
    map.computed[v].store(map.generation, std::memory_order_release);
    return w;
}

float TVX_VertexWeightManager::VertexWeight(TVX_MeshRoot* mesh, int vertex)
{
    WeightMap* map = MapOf(mesh);
    if (!map || !map->valid || vertex < 0 || vertex >= map->values.count) return 0.0f;
    // A mirrored vertex reads (and computes) its master's weight.
    int v = vertex;
    if (mesh->activeVertexMap) {
        // With activeVertexMap[7] = 3, vertex 7 uses slot 3, so the pair shares one computation.
        // An entry out of range leaves the vertex its own weight.
        int master = mesh->activeVertexMap[vertex];
        if (master >= 0 && master < map->values.count) v = master;
    }
    if (map->computed[v].load(std::memory_order_acquire) == map->generation) return std::atomic_ref<float>(map->values.data[v]).load(std::memory_order_relaxed);
    return ProcessVertex(*map, mesh, v);
}

void TVX_VertexWeightManager::PrepareWeights(TVX_MeshRoot* mesh, int first, int last)
{
    // Must come before the workers start, since VertexWeight never validates and would return 0
    // for an invalid map.
    Validate(mesh);
    WeightMap* map = FindMap(mesh);
    if (!map) return;
    // The range is half open, and a negative `last` means up to the end: with 10 vertices, (-1,
    // -1) covers 0 to 9, while (8, 3) does nothing.
    if (last < 0 || last > map->values.count) last = map->values.count;
    if (first < 0) first = 0;
    if (first >= last) return;
    auto body = [&](const TThreadCruncher_ArrayInfo& info) {
        // The returned weights are dropped; the call is made for the values it stores.
        for (int i = info.start; i < info.end; ++i) VertexWeight(mesh, first + i);
    };
    if (ThreadCruncher)
        ThreadCruncher->ProcessArray(last - first, body);
    else
        body(TThreadCruncher_ArrayInfo{0, last - first, 0, 1, nullptr});
}
