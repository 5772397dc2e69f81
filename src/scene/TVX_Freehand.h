#pragma once
// The lasso test of the freehand selection brush and the texture grabber:
// whether a screen point lies inside a closed freehand path, by the number
// of times the path winds around it.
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

// True when the closed path of `count` points winds around p (a non-zero
// winding number: what the angle sum |sum| >= pi says, for a point off the
// path). `minDistance2` is lowered to the smallest squared distance from p
// to an edge of the path (the caller initialises it). A path of fewer than
// three points holds no point.
bool TVX_Freehand_PointInsidePolygon(const TVX_FreehandPoint* points, int count, const TVX_Vector2& p,
                                     float& minDistance2);
