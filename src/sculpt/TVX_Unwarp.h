#pragma once
// The unwarp tools relax the offset the morphs give a mesh: each vertex's
// offset from its base position is pulled toward the mean offset of the
// corners of its polygons, so wrinkles and spikes even out while the overall
// shape change stays. "Retain Flatness" removes that fraction of the pull
// along the flatten direction (the surface slides without sinking).
//   - the Unwarp Chisel relaxes the vertices under the brush a little
//     further with every dab;
//   - the Unwarp Hammer moves the selection toward its relaxed offsets by the
//     vertical drag (0 at the press point, all the way at 1).
// The RavazIzize chisel (TVX_RavazIzize.h) builds on the chisel.
//
// Offsets are measured in the mesh's own space (the resolved positions
// taken back through the inverse of the mesh's placement), so a placed mesh
// relaxes as it would unplaced.
//
// Threads: UnwarpVertex runs on the worker pool for the chisel; it reads the
// mesh and writes only its `out`.

#include "sculpt/TVX_Chisel.h"
#include "sculpt/TVX_DeformerBase.h"

class TVX_Deformer_Unwarper_Base {
public:
    // The relaxation of vertex v with strength s (clamped to 0..1) into out,
    // a displacement of the shown shape; zero on a subdivision level. The
    // position and morph-vertex arguments are not read.
    void UnwarpVertex(TVX_MeshRoot* mesh, TVX_Viewport* viewport, int v, float strength, float* out,
                      const float* position, const float* morphVertex, const float* flattenDirection) const;

    float retainFlatness = 0.0f;  // 0..1
};

class TVX_UnwarperChisel : public TVX_Chisel, public TVX_Deformer_Unwarper_Base {
public:
    TVX_UnwarperChisel();
    // The chisel base's parameters, then "Retain Flatness" when shown.
    void UpdateParameters() override;
    // The mean normal of the listed vertices is the flatten direction.
    void CalculateDirection(TVX_MeshRoot* mesh, TVX_Viewport* viewport) override;
    void DeformVertex(TVX_MeshRoot* mesh, TVX_Viewport* viewport, int v, const float* direction, float strength,
                      float* out, const float* position, const float* delta, float weight) override;
    virtual bool ShowRetainFlatnessParameter() { return true; }
};

class TVX_Deformer_Unwarper : public TVX_DeformerBase, public TVX_Deformer_Unwarper_Base {
public:
    TVX_Deformer_Unwarper();
    bool CanSnapToClosestVertex() override { return false; }
    bool DirectionIsEnabled() override { return false; }
    void UpdateParameters() override;
    bool OnMotion(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y) override;
    // UnwarpVertex with weight x the amount, each vertex's normal flattening.
    void DeformVertex(TVX_Mesh* mesh, TVX_Viewport* viewport, int v, const float* a, float weight, const float* b,
                      const float* c, float* out, int mirrorAxis) override;
};
