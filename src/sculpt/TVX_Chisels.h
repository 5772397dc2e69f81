#pragma once
// The chisels of the deformation tool list, one file each, all on the
// chisel base (TVX_Chisel.h), which runs the stroke, the symmetry, the axis
// locks, the post-smoothing, the undo and the write into the morph. Each
// chisel supplies how a dab finds its centre and direction and the
// per-vertex rule; the rules are given with each class.
//
// Notation: s = the dab's total strength x the vertex's weight w, p the
// vertex's resolved position, N its vertex normal, C and D the dab's centre
// and direction, L the world length the brush size spans in the viewport.
//
// Threads: the GUI thread; DeformVertex runs on the worker pool (see
// TVX_Chisel.h).

#include "sculpt/TVX_Chisel.h"

class KZMEvent;

// "Bulge Chisel": pushes the surface out (in with Alt) along the mean normal
// (Normal), each vertex's own normal (Mushroom), the mean normal with a pull
// toward the centre (Spike), or away from a centre one brush length under
// the surface (Round; above it with Alt).
class TVX_BulgeChisel : public TVX_Chisel {
public:
    enum Type : int { Normal = 0, Mushroom = 1, Spike = 2, Round = 3 };
    TVX_BulgeChisel();
    // T = 0.1 L x the shared strength (x pressure), negated with Alt in
    // Normal, Mushroom and Spike.
    float GetTotalStrength() override;
    // Spike: the shared strength x h |h| (h the sharpness); else the shared strength.
    float GetTotalStrengthB() override;
    bool PreCalculateNormals() override { return DoActOnWholeSelection(); }
    void UpdateParameters() override;
    void CalculateDirection(TVX_MeshRoot* mesh, TVX_Viewport* viewport) override;
    void DeformVertex(TVX_MeshRoot* mesh, TVX_Viewport* viewport, int v, const float* direction, float strength,
                      float* out, const float* position, const float* delta, float weight) override;
    // The world length of the brush size across the viewport (0 without one).
    float BrushLength(TVX_Viewport* viewport);
    static bool Type_ListFunc(KZMEvent* event);

    float sharpness = 1.0f;
    int type = Normal;
};

// "Resurface Chisel": pulls the surface toward the mean plane under the
// brush; dips move (1 + b) times the pull, bumps (1 - b) times (b = Build Up).
class TVX_ResurfaceChisel : public TVX_Chisel {
public:
    TVX_ResurfaceChisel();
    void UpdateParameters() override;
    void CalculateDirection(TVX_MeshRoot* mesh, TVX_Viewport* viewport) override;
    void DeformVertex(TVX_MeshRoot* mesh, TVX_Viewport* viewport, int v, const float* direction, float strength,
                      float* out, const float* position, const float* delta, float weight) override;

    float buildUp = 0.5f;
};

// "Countour Chisel" (so spelled): drags the surface sideways toward the line
// the pointer moves along, more the farther a vertex's image lies from it;
// only the part tangential to the surface.
class TVX_ContourChisel : public TVX_Chisel {
public:
    TVX_ContourChisel();
    void CalculateDirection(TVX_MeshRoot* mesh, TVX_Viewport* viewport) override;
    void DeformVertex(TVX_MeshRoot* mesh, TVX_Viewport* viewport, int v, const float* direction, float strength,
                      float* out, const float* position, const float* delta, float weight) override;
};

// "Touchup Chisel": Smooth (toward the mean of the polygons' corners,
// optionally only its normal part, Spreading, or tangential part,
// Shrinking), Smudge (along the drag turned into the world), Sharpen (toward
// corners whose normals differ), Flatten (onto the mean plane) and Unmorph
// (back toward the shape without the current morph).
class TVX_TouchupChisel : public TVX_Chisel {
public:
    enum Type : int { Smooth = 0, Smudge = 1, Sharpen = 2, Flatten = 3, Unmorph = 4 };
    TVX_TouchupChisel();
    void UpdateParameters() override;
    // Turning Spreading on turns Shrinking off and the other way round;
    // nothing else (the tool base's handling is not run).
    void OnParameterChange(TVX_Parameter* parameter) override;
    void CalculateDirection(TVX_MeshRoot* mesh, TVX_Viewport* viewport) override;
    // 0 in Smooth and Unmorph; else the shared value.
    float GetPostSmoothStrength() override;
    bool DoShowPostSmoothParameter() override { return type != Smooth && type != Unmorph; }
    void DeformVertex(TVX_MeshRoot* mesh, TVX_Viewport* viewport, int v, const float* direction, float strength,
                      float* out, const float* position, const float* delta, float weight) override;
    static bool Type_ListFunc(KZMEvent* event);

    int type = Smooth;
    bool spreading = false;
    bool shrinking = false;
};
