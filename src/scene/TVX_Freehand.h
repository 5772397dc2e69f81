#pragma once
// The lasso test of the freehand selection brush and the texture grabber:
// whether a screen point lies inside a closed freehand path, by the winding
// angle the path sweeps around it.
//
// Threads: any; no state.

#include "core/KZMMath.h"

// One point of a freehand path, in screen coordinates.
struct TVX_FreehandPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// The signed angle from direction (x1, y1) to direction (x2, y2), in -pi..pi.
double Angle2D(double x1, double y1, double x2, double y2);

// True when p lies inside the closed path of `count` points (|winding sum|
// >= pi). `minDistance2` is lowered to the smallest squared distance from p
// to an edge of the path (the caller initialises it). A path of fewer than
// three points holds no point.
bool TVX_Freehand_PointInsidePolygon(const TVX_FreehandPoint* points, int count, const TVX_Vector2& p,
                                     float& minDistance2);
