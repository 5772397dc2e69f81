#pragma once
// TVX_DeformerBase: the base of the hammers, the sculpting tools that
// reshape the whole soft selection as one drag. The press checks the scene
// (a current morph union, a selection, a usable morph strength), records one
// undo entry (kind 1002) per object with a selection, fixes the gesture's
// centre, the press camera and the rigidness weights. Every motion takes the
// previous step back (the shown shape returns to the press shape) and lets
// the derived tool compute the whole displacement again from the drag since
// the press (DeformSelectedVertices with its DeformVertex rule); the step
// lives in each mesh's scratch map (workingDisplacements). The release adds
// it to the current morph of each mesh.
//
// The tool framework's deformer family tag TVX_Deformer (tools floor) is its
// base, so the framework tells a hammer from other tools; the behaviour of
// the family lives here.
//
// Spaces: the scratch map holds displacements of the shown shape (resolved
// positions, which carry the mesh's placement); mirroring and the axis locks
// act in the mesh's own space, and the release turns the displacement into
// the mesh's space before it reaches a delta (TVX_SculptSpace.h).
//
// Threads: the GUI thread; the take-back runs on the worker pool.

#include <cstdint>
#include <string>
#include <vector>

#include "core/KZMList.h"
#include "tools/TVX_ToolKinds.h"

class KZMEvent;
class TVX_Object;
class TVX_MeshRoot;

class TVX_DeformerBase : public TVX_Deformer {
public:
    // Icon "Deformer"; flags Symmetry and AxisLocks set, AngleFade and Mirror cleared.
    TVX_DeformerBase();

    // ---- Capabilities ----
    bool CanSnapToClosestVertex() override { return true; }
    bool DirectionIsEnabled() override { return true; }
    bool IsDirectionEverUsed() override { return true; }
    bool CanUseNoCulling() override { return false; }
    bool CanUseBackfaceCulling() override { return false; }
    bool CanUsePerVertexCulling() override { return false; }
    bool CanUseSensitiveMouse() override { return true; }
    bool RequiredCullingCalculations() override { return false; }
    TCullingMethod GetEffectiveCullingMethod() override { return TCullingMethod_None; }
    bool UsesSizeParameter() override { return false; }
    bool UsesHardnessParameter() override { return false; }
    virtual bool DoSnapToClosestVertex();
    virtual bool UseTransfromsToAdjustMorphDeltas() { return true; }
    virtual bool DoesUseAutoCalcDepth() { return false; }
    virtual bool GetSelectionOriginFromMouse() { return false; }

    // ---- Shared values ----
    float GetSize() override;
    float GetNewAspect() override;
    float GetHardness() override;
    float GetStrength() override;
    float GetStepPercent() override;
    float GetDensity() override;
    float* GetSizePtr() override;
    float* GetNewAspectPtr() override;
    float* GetHardnessPtr() override;
    float* GetStrengthPtr() override;
    float* GetDensityPtr() override;
    void SetStepPercent(float v) override;
    virtual float GetRigidness();
    virtual float* GetRigidnessPtr();
    virtual void SetRigidness(float v);

    // ---- Parameters ----
    // "Strength" (text 112), percent 0.01 to 10.
    void UpdateParameters() override;
    // A separator, "Calculate Depth By..." and "    Depth".
    void AddAutoDepthCalParameter();
    static bool AutoDepthCalc_ListFunc(KZMEvent* event);

    // ---- Input ----
    // Press: the checks and the set-up (see the top); release: the
    // displacement into the morphs. False for a refused press.
    bool OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y) override;
    // The first half of every derived motion step: takes back the previous
    // step; false when the step must not go on.
    bool OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    // The tool framework's, then the world dimensions and the auto viewports.
    void AfterUse() override;

    // ---- Hooks of the derived hammers ----
    // The displacement of vertex v into out (the shown shape's; all three
    // set). a, b, c are what the derived OnMotion passes along.
    virtual void DeformVertex(TVX_Mesh* mesh, TVX_Viewport* viewport, int v, const float* a, float weight,
                              const float* b, const float* c, float* out, int mirrorAxis);
    // The per-vertex loop over the mesh's selected vertices (weights from
    // the selection and the rigidness, symmetry, locks).
    virtual void DeformSelectedVertices(TVX_Mesh* mesh, TVX_Viewport* viewport, const float* a, const float* b,
                                        const float* c, bool useMasterWeights, bool zeroCentreAxis);
    // Rounds the first `count` components of `values` to the precision the
    // strength gives and shows them (times 100) in the hint line.
    virtual void PrintStrengthHintAndSnapPrecision(TVX_Mesh* mesh, const char* label, float strength, float* values,
                                                   int count, float precisionFull, float precisionZero);
    // "Deforming "<morph>" in the object "<object>"" (or in n objects), then the text.
    void PrintHint(TVX_Mesh* mesh, const char* format, ...) override __attribute__((format(printf, 3, 4)));

    // ---- Steps ----
    // The objects that take part: a selected vertex, not all locked, a
    // current morph that is not read-only (made when missing).
    std::vector<TVX_Object*> GetAffectedObjects();
    // ResolveTempMorphs, then the mesh's AfterDeformStep.
    void AfterDeformStep(TVX_Mesh* mesh);
    // Adds S x the step's displacement to the shown positions of the
    // masters and writes their twins' mirrored displacement.
    void ResolveTempMorphs(TVX_Mesh* mesh);
    void SetupRigidness();
    // The centre: the selection's centroid (through the screen and back);
    // with the click, the clicked point at the chosen depth.
    void GetXYZCentreBasedOnSelection(TVX_Mesh* mesh, TVX_Viewport* viewport, float* out);
    void GetXYZCentreBasedOnMouseClickAndSelection(TVX_Mesh* mesh, TVX_Viewport* viewport, float fx, float fy,
                                                   float* out, float* screenPoint);
    // The "DEFORMER_InitNormals" copies of the vertex normals.
    void CacheNormals();
    void CacheNormalsForObject(TVX_Object* object);
    void SetTempInitNormalsForObject(TVX_Object* object);
    void CleanAllCalchedData();
    // The vertex normals cached at the press for `mesh`'s object; null when none.
    const float* InitialNormals(TVX_Mesh* mesh);

    // ---- State ----
    const float* initialNormals = nullptr;  // of the object being deformed; not owned
    bool cacheInitialNormals = false;
    float worldBox[6] = {};                 // min xyz, max xyz of the strongly selected vertices
    float pressModelView[16], pressProjection[16], pressWorldToScreen[16];
    float selectionNormal[3] = {0, 0, 0};
    float pressInverseModelView[16], pressInverseProjection[16], pressScreenToWorld[16];
    float viewBox[6] = {};                  // the same box in view space
    float centre[3] = {0, 0, 0};
    float depth = 0.5f;                     // "    Depth": 0 farthest, 0.5 centre, 1 closest
    int depthMode = 0;                      // 0 Center, 1 Surface, 2 Closest, 3 Farthest, 4 Variable
    float rigidCore = 0.0f, rigidLinear = 0.0f, rigidRigid = 0.0f;
    float maximumSelection = 1.0f;
    bool deformingNow = false;              // a press passed every check

protected:
    // The press camera's copies of the viewport's matrices.
    void TakePressCamera(TVX_Viewport* viewport);
    // Measures the selection: boxes, normal, centroid and screen depths.
    void MeasureSelection(TVX_Viewport* viewport, float* centroid, float& centroidDepth, float& nearest,
                          float& farthest);
};

// Mirrors the step's displacement d (shown space) of a master to its twin,
// in the mesh's own space: the axis component negated.
void TVX_MirrorShownDisplacement(const TVX_MeshRoot* mesh, const float* d, float* out);
