#pragma once
// TVX_VertexWeightManager: a brush weight between 0 and 1 for every vertex of
// a mesh: 0 for a vertex hidden from the viewer, else its selection value
// (when asked for) times the fade by the angle between its normal and the
// view direction (when asked for). Weights are computed lazily, cached per
// mesh and thrown away whenever the view, the culling method, the symmetry
// or the fade settings change.
//
// Threads: Validate, SetCurrentMesh, PrepareWeights, the invalidations and
// the option setters run on the GUI thread. VertexWeight may be called from
// worker threads once the GUI thread has validated the mesh: the inputs a
// weight depends on (options, fade settings, view direction, culling
// snapshot) are fixed when the map is validated, each vertex's computed flag
// is atomic and a weight is stored atomically, so concurrent first requests
// for one vertex compute and store the same value. PrepareWeights computes
// a range of weights on the worker pool ahead of a stroke, so the workers
// then only read.
//
// A mirrored vertex reads its master's weight under an active symmetry map.

#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "app/TVX_Manager.h"
#include "app/TVX_ManagerServices.h"
#include "mesh/TVX_MeshRoot.h"
#include "mesh/TVX_VertexMap.h"
#include "tools/brushstate/TVX_CullingManager.h"

class TVX_MeshRoot;
class TVX_Viewport;

class TVX_VertexWeightManager : public virtual TVX_Manager,
                                public virtual TVX_CullingManager_Aware,
                                public virtual TVX_SymmetryManager_Aware,
                                public virtual TVX_ViewportManager_Aware,
                                public TVX_VertexWeightServices {
public:
    TVX_VertexWeightManager();
    ~TVX_VertexWeightManager() override;

    void CancelWork() override;
    bool IsViewportDependent() override { return true; }
    // Deletes every map.
    virtual void Clean();
    // Makes the mesh's map exist, fit and be valid; a map made valid again
    // has every weight uncomputed and the inputs of this moment. Raises the
    // exception "  MeshRoot is not supported for TVX_VertexWeightManager::
    // Validate(). Update asap." for a mesh that is not a TVX_Mesh.
    virtual void Validate(TVX_MeshRoot* mesh);
    virtual void Invalidate(TVX_MeshRoot* mesh);
    virtual bool IsValid(TVX_MeshRoot* mesh);
    void InvalidateAll() override;
    virtual void SetStateVariables(TVX_MeshRoot* mesh) { Validate(mesh); }

    void SetMultBySelectionValue(bool on);
    void SetFadeByAngle(bool on);
    // Validate, then the mesh's map (the weights as far as computed).
    TVX_VertexMap1D* GetMap(TVX_MeshRoot* mesh);
    void SetCurrentMesh(TVX_MeshRoot* mesh);
    // The weight of the vertex of `mesh` (its master's under an active
    // symmetry map), computed on first request. 0 for a mesh that was not
    // validated or a vertex outside it.
    float VertexWeight(TVX_MeshRoot* mesh, int vertex);
    // Computes the weights of vertices first..last-1 (all for last < 0) on
    // the worker pool. GUI thread, before the workers that read them start.
    void PrepareWeights(TVX_MeshRoot* mesh, int first = 0, int last = -1);

    bool multBySelectionValue = false;
    bool fadeByAngle = false;
    TVX_Viewport* currentViewport = nullptr;  // not owned; the view of the last Validate

private:
    struct WeightMap {
        TVX_VertexMap1D values;                           // one weight per vertex
        // Per vertex: `generation` once its weight is stored in this
        // validation; any other value, not yet.
        std::unique_ptr<std::atomic<uint8_t>[]> computed;
        uint8_t generation = 1;  // of the last validation; never 0
        bool valid = false;
        // The inputs, fixed at validation.
        bool mult = false, fade = false;
        float cutoff = 0.0f, falloff = 0.0f;
        TVX_Vector3 viewDirection{0.0f, 0.0f, 1.0f};
        TVX_CullingSnapshot culling;
        TVX_CullingManager* cullingManager = nullptr;  // not owned: the manager that took the snapshot
    };
    WeightMap* FindMap(TVX_MeshRoot* mesh) const;
    float ProcessVertex(WeightMap& map, TVX_MeshRoot* mesh, int vertex);

    std::map<uint32_t, std::unique_ptr<WeightMap>> weightMaps;  // by mesh id
    WeightMap* currentMap = nullptr;
    // The mesh last validated and its map, so VertexWeight, asked for every
    // vertex of a dab, finds the map without a search. Set on the GUI thread.
    const TVX_MeshRoot* lookupMesh = nullptr;
    uint32_t lookupId = 0;
    WeightMap* lookupMap = nullptr;
    WeightMap* MapOf(TVX_MeshRoot* mesh) const
    {
        return mesh && mesh == lookupMesh && mesh->GetID() == lookupId ? lookupMap : FindMap(mesh);
    }
};

// The hub's vertex weight manager; null while there is none.
TVX_VertexWeightManager* TVX_GetVertexWeightManager();
