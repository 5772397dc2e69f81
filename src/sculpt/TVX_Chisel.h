#pragma once
// TVX_Chisel: the base of the sculpting brushes. Every stroke event (the
// press and each motion) is one dab; the stroke brush base (TVX_Brush_V4)
// lists the vertices under the brush with their weights and hands each mesh
// to PerformIterationOnMesh, which
//   - on the mesh's first dab of the stroke gives it a morph of the current
//     morph union and records one undo entry (kind 1002) of that morph,
//     which keeps each block of deltas before the stroke first changes it,
//   - clears the dab's displacement of the listed vertices, lets the derived
//     chisel find the dab's centre and direction (CalculateDirection) and
//     runs its per-vertex rule (DeformVertex) on the worker pool,
//   - mirrors the result to the symmetry twins, applies the axis locks and
//     adds it to the current morph's deltas; the shown vertex moves by the
//     morph's strength times the delta's change;
// and UpdateMeshAfterIteration post-smooths, recomputes the normals of the
// touched polygons and grows the octree boxes around the moved vertices.
//
// Spaces: DeformVertex works on the shown shape (resolved positions, which
// carry the mesh's placement) and returns a displacement of the shown
// shape; the base turns it into the mesh's own space before it touches a
// delta (TVX_SculptSpace.h). The morph delta a rule receives is in the mesh's
// own space.
//
// Failure: without a current morph union a press or release warns (text
// 1019) and is refused; a morph strength under 0.1 warns (text 1080) and the
// dab deforms nothing; a scratch table that cannot be allocated skips the dab
// with a warning.
//
// Threads: the GUI thread. DeformVertex runs on the worker pool: it reads the
// mesh, the chisel's centre, direction, strength B and pointer positions,
// and writes only its `out`.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "tools/TVX_Brush_V4.h"

class TKZMPolyMesh;
class TVX_Mesh;
class TVX_Morph;
class TVX_MorphPatchUndoNode;
class TVX_Undo_Node;
class TVX_VertexMap3D;

// Runs `allocate` (the sizing of a scratch table); when memory runs short
// (or the test seam below says so) warns "Not enough memory for <what>: the
// dab was skipped." (not repeated) and answers false, so the caller skips
// the dab without writing anything.
bool TVX_SculptScratch(const std::function<void()>& allocate, const char* what);
// Test seam: a function that answers true makes the next scratch allocations
// fail as a memory shortage would. A hook: reset between tests.
void TVX_AssignSculptScratchFailure(std::function<bool()> fails);

class TVX_Chisel : public TVX_Brush_V4 {
public:
    // Adds Symmetry, PresetHiddenSurface and AxisLocks to the flag word.
    TVX_Chisel();

    // ---- Strengths ----
    // All three: the shared strength, times the tablet pressure when the
    // application lets pressure vary the strength.
    virtual float GetTotalStrengthPure();
    virtual float GetTotalStrengthB();
    virtual float GetTotalStrength();
    virtual float GetPostSmoothStrength();
    virtual bool DoShowPostSmoothParameter() { return true; }

    // ---- Capabilities ----
    bool UsesVertexWeights() override { return true; }
    // The user's culling method as none, back faces or smart culling (finer
    // methods are smart culling).
    TCullingMethod GetEffectiveCullingMethod() override;
    bool CanUseStickySelection() override { return true; }
    bool CanUseNoCulling() override { return true; }
    bool CanUseBackfaceCulling() override { return true; }
    bool CanUseSmartCulling() override { return true; }
    bool CanUsePerVertexCulling() override { return false; }
    bool IsDirectionEverUsed() override { return true; }
    bool DirectionIsEnabled() override { return true; }
    virtual bool GetSelectionOriginFromMouse() { return false; }
    bool DepthControlledHorizontally() override { return false; }
    virtual bool DoesUseAutoCalcDepth() { return false; }
    virtual bool PreCalculateNormals() { return false; }
    bool DoActOnWholeSelection() override { return false; }

    // ---- Shared values ----
    float GetSize() override;
    float GetNewAspect() override;
    float GetHardness() override;
    float GetStrength() override;
    float GetStepPercent() override;
    float GetDensity() override;
    virtual float GetRigidness();
    float* GetSizePtr() override;
    float* GetNewAspectPtr() override;
    float* GetHardnessPtr() override;
    float* GetStrengthPtr() override;
    float* GetDensityPtr() override;
    virtual bool* GetAutoSelectPtr();
    virtual float* GetRigidnessPtr();
    void SetStepPercent(float v) override;
    virtual void SetAutoSelect(bool on);
    virtual void SetRigidness(float v);

    // ---- Stroke ----
    bool OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y) override;
    bool OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    void BeforeFirstIteration() override;
    void PerformIteration() override;
    void PerformIterationOnMesh(TVX_MeshRoot* mesh) override;
    void BeforeIterationOnMesh(TVX_MeshRoot* mesh) override;
    void UpdateMeshAfterIteration(TVX_MeshRoot* mesh) override;
    void OnFinishedStrokeForMesh(TVX_MeshRoot* mesh) override;
    // The brush base's parameters, then "Post Smooth".
    void UpdateParameters() override;

    // ---- Hooks of the derived chisels ----
    // Centre and direction of the dab from the listed vertices; the base
    // clears both.
    virtual void CalculateDirection(TVX_MeshRoot* mesh, TVX_Viewport* viewport);
    // The displacement of vertex v for this dab into out (all three set).
    // `strength` is the dab's total strength times v's weight; `position` v's
    // resolved position; `delta` v's current morph delta (mesh space).
    virtual void DeformVertex(TVX_MeshRoot* mesh, TVX_Viewport* viewport, int v, const float* direction,
                              float strength, float* out, const float* position, const float* delta, float weight);

    // ---- Steps, public for the derived chisels and the tests ----
    // Centre = weighted mean resolved position, direction = normalised
    // weighted mean vertex normal of the listed vertices.
    void CalculateAveragePostionAndNormal(TVX_MeshRoot* mesh);
    // Moves every listed vertex toward the mean of its polygons' corners by
    // min(10 w, 1) x strength (axis locks applied), keeping the shown shape
    // base + S x delta. Nothing when the mesh's current morph strength is
    // under 0.1 in magnitude.
    void PostSmoothMesh(TVX_MeshRoot* mesh, TVX_VertexMap3D* deltas);
    // The deform pass over the listed vertices on the worker pool.
    void DeformVertices(TVX_MeshRoot* mesh, float strength, TVX_VertexMap3D& deltas);
    // Polygon normals of the polygons around the listed vertices, then the
    // vertex normals of the listed vertices (and their twins).
    void RecalculateAffectedNormals(TVX_MeshRoot* mesh);
    // Grows the octree's boxes (every node from each touched leaf up) to hold
    // every moved vertex and its polygons' normals. Reads the polygons
    // RecalculateAffectedNormals gathered for this dab.
    void GrowOctreeBounds(TVX_MeshRoot* mesh);

    float strengthB = 0.0f;        // GetTotalStrengthB() of the current dab
    float* displacement = nullptr; // the dab's displacement per vertex (the mesh's scratch map); not owned
    float centre[3] = {0.0f, 0.0f, 0.0f};
    float direction[3] = {0.0f, 0.0f, 0.0f};

protected:
    TVX_Viewport* viewport = nullptr;  // the current viewport of the dab; not owned

private:
    // The mesh's undo entry of the stroke, once per mesh per stroke (also
    // when the stroke reaches the mesh only on a later dab).
    void RecordUndoOnce(TVX_Mesh* owner);

    // The stroke's morph patch of the mesh (the payload of its undo entry,
    // owned by the undo list); null when its entry holds a whole copy or is gone.
    TVX_MorphPatchUndoNode* StrokePatch(const TVX_Mesh* owner) const;
    // The blocks of the mesh's welded copies into the stroke's new patch.
    static void KeepWeldedCopies(TVX_Mesh* owner, TVX_Morph& morph, TVX_MorphPatchUndoNode& patch);

    std::set<uint32_t> strokeMeshes;    // ids of the meshes the stroke has recorded undo for
    std::map<uint32_t, uint32_t> strokePatches;  // mesh id -> id of its morph patch
    int32_t strokeActionGroup = -1;     // undo action of the stroke's first record; -1 none yet
    std::vector<float> smoothing;       // scratch of the post-smoothing: mean per listed vertex
    std::vector<int32_t> touchedPolygons;  // scratch: the polygons around the listed vertices
    std::vector<int32_t> leafOfVertex;     // per vertex: its octree leaf (see GrowOctreeBounds)
    uint64_t leafMapOctree = 0;            // build of the octree leafOfVertex was made for (0 none)
    // Scratch of GrowOctreeBounds: per leaf, the box of the dab's touched
    // corners and normals it must hold; `listed` while in grownLeaves.
    struct LeafGrowth {
        float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
        float normalLow[3] = {1e30f, 1e30f, 1e30f}, normalHigh[3] = {-1e30f, -1e30f, -1e30f};
        bool listed = false;
    };
    std::vector<LeafGrowth> leafGrowth;
    std::vector<int32_t> grownLeaves;      // the leaves this dab grows, each once
};
