#pragma once
// The "Weld Vertices" tool: a panel tool without viewport input that offers
// the weld precision (the utility manager's WeldThreshold: vertices closer
// than 10 to the minus the precision are welded) and three buttons that
// queue the weld commands 1043 (Weld), 1044 (Weld Permanently) and 1045
// (Unweld), which the general command handler performs.
//
// Threads: the GUI thread.

#include "tools/TVX_ToolKinds.h"

class TVX_WeldVertices : public TVX_UtilityTool {
public:
    // Icon "MoreTools", name text 83 with hint 84; no affect-hidden,
    // symmetry or viewport-input flags.
    TVX_WeldVertices();
    bool DirectionIsEnabled() override { return false; }
    bool IsDirectionEverUsed() override { return false; }
    // Precision, then the three buttons. Without a utility manager the
    // precision row is left out.
    void UpdateParameters() override;
};
