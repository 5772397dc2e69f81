#pragma once
// The band of a connected-line brush: the points of a brush path turned into
// quadrilaterals, one per segment and one joint at each bend, mitred where
// the bend is gentle and cut back toward the bend point where it is sharp.
// Tool coordinates throughout.
//
// Threads: any; the functions touch only what they are given.

#include "core/KZMList.h"

class TVX_Brush_Point;

// One output quadrilateral: corners in drawing order.
struct TVX_LineSegmentQuad {
    float q0[2], q1[2], q2[2], q3[2];
    bool joint = false;  // a bend's joint rather than a segment
};

// Appends the band along `points` to `quads` (existing entries stay; the
// caller owns the new ones). `thickness` is the half width in tool units,
// `aspect` the viewport's height / width. With more than two points the
// closing segment from the last point to the first is always made; without
// `closed` it gets no joints and the open path ends at the last point.
void CreateConnectedLineWithThickness(KZMList<TVX_Brush_Point*>* points, KZMList<TVX_LineSegmentQuad*>* quads,
                                      bool closed, float thickness, float aspect);
// Scales the 2D vector to unit length; v must not be zero.
void fVec_Normalize2(float* v);
