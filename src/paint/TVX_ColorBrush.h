#pragma once
// The two plainest stroke paint tools: the colour brush ("Paint Brush")
// paints the brush colour and brush image with Replace (blend 0); the paint
// eraser ("Paint Eraser") paints with Erase (blend 45), which lowers the
// alpha mask, or paints the secondary colour on a map without one. Both are
// touch-up brushes with their blend type fixed and no Type list; everything
// else about a stroke is the touch-up brush's. Any brush, the colour brush
// included, erases when ALT and SHIFT are held at the start of a stroke.
//
// The colour brush is also the base of the projection and texture transfer
// brushes, which call its UpdateParameters before adding their own.
//
// Ownership: the tool manager creates one of each at start-up and keeps it.
// Threads: the GUI thread.

#include "paint/TVX_TouchupBrush.h"

class TVX_ColorBrush : public TVX_TouchupBrush {
public:
    // Text 871 "Paint Brush", hint 872, blend type 0.
    TVX_ColorBrush();

    // Blend type 0, the touch-up brush's list, then the Type list removed.
    void UpdateParameters() override;
    // The preview shows the blended stroke, not the plain overlay.
    bool DoDrawGenericOverlayToolSpecific() override { return false; }
};

class TVX_EraserBrush : public TVX_TouchupBrush {
public:
    // Text 784 "Paint Eraser", hint 785, blend type 45.
    TVX_EraserBrush();

    // The touch-up brush's list, blend type 45, then the Type list removed.
    void UpdateParameters() override;
    bool DoDrawGenericOverlayToolSpecific() override { return false; }
    // A loaded brush image never takes part in erasing.
    bool UseBrushImage() override { return false; }
    bool UsingBrushImage() override { return false; }
};

// The tool of a registry class name this file builds ("TVX_ColorBrush",
// "TVX_EraserBrush"); null for any other name. For the tool factory the
// composition root installs (TVX_AssignToolFactory).
TVX_Tool* TVX_CreateColorOrEraserBrush(const char* className);
