#pragma once
// TVX_SymmetryManager: the two global symmetry switches, one symmetry
// calculator per mesh, and the decision for each mesh whether its symmetry
// map is active. While a map is active, tools copy or mirror their effect
// from the master side to the other side, culling gives a mirrored vertex the
// visibility of its source, and painting can lay the brush image
// symmetrically. The map lives in the mesh; the calculator fills it on its
// own thread.
//
// Direction: with FlipSymmetry off the master side is below the mesh's
// symmetry offset along its axis, with it on above.
//
// Ownership: owns the calculators. Threads: the GUI thread; every operation
// that uses a map first waits for its calculator (Finish or Cancel), so a map
// is never read while it is written.

#include <map>

#include "app/TVX_Manager.h"
#include "app/TVX_ManagerServices.h"

class TVX_Mesh;
class TVX_MeshRoot;
class TVX_SymmetryCalculator;

class TVX_SymmetryManager : public virtual TVX_Manager,
                            public virtual TVX_ToolManager_Aware,
                            public virtual TVX_VertexWeightManager_Aware,
                            public TVX_SymmetryServices {
public:
    TVX_SymmetryManager();
    // Cancels and deletes every calculator.
    ~TVX_SymmetryManager() override;

    // Starts from an empty calculator map.
    void Initialize() override;
    // Cancel for the mesh of every object.
    void CancelWork() override;

    // A current tool with ToolFlag_Symmetry, UseSymmetry on, and the mesh
    // null, without an object, or of an object with SymmetryEnabled.
    bool DoUseSymmetry(TVX_MeshRoot* mesh) override;
    TVX_SymmetryCalculator* GetCalculator(TVX_MeshRoot* mesh) const;
    // The mesh's calculator, created when missing.
    TVX_SymmetryCalculator* AddMeshCalculator(TVX_MeshRoot* mesh);
    void AddMesh(TVX_MeshRoot* mesh) override { AddMeshCalculator(mesh); }
    // Cancels (waiting) and deletes the mesh's calculator.
    void RemoveMesh(TVX_MeshRoot* mesh) override;
    bool IsValid(TVX_MeshRoot* mesh) const;
    void Invalidate(TVX_MeshRoot* mesh);
    // Waits for an engaged calculation and publishes its map.
    void Finish(TVX_MeshRoot* mesh);
    void Cancel(TVX_MeshRoot* mesh);
    // Starts the calculation with the mesh's precision clamped to 3..10 and
    // waits for it: returns with a complete map.
    void Restart(TVX_MeshRoot* mesh, int axis);
    // Recomputes the map when it is not valid.
    void BeforeSymmetricOperation(TVX_MeshRoot* mesh);
    // Activates the map pair FlipSymmetry chooses when symmetry applies,
    // else clears the active maps.
    void SetActiveSymmetryMapForMesh(TVX_MeshRoot* mesh) override;
    void SetActiveSymmetryMapForAllObjects();
    void OnSymmetrySettingsChanged(TVX_Mesh* mesh, bool invalidate);
    void OnSymmetrySettingsChanged(bool invalidate);
    // Warns (text 432) for every object with vertices out of symmetry by
    // more than 1e-6 of the bounding-box diagonal; returns the counts.
    void CheckAllObjectsSymmetry();
    // How many vertices of `mesh` are out of symmetry: those whose mirrored
    // position misses their partner by more than the tolerance above.
    int CountAsymmetricVertices(TVX_Mesh* mesh);

    static float ClampPrecision(float precision);

    bool UseSymmetry = false;   // "Use Symmetry"
    bool FlipSymmetry = false;  // "Left To Right Symmetry": the other side is the master

private:
    std::map<uint32_t, TVX_SymmetryCalculator*> calculators;  // by mesh id; owned
};

// The hub's symmetry manager; null while there is none.
TVX_SymmetryManager* TVX_GetSymmetryManager();
