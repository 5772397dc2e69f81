#pragma once
// The option pages the tool control menu opens in the action panel:
// mirroring and symmetry (mode 14), tablet pressure (15), the mouse wheel
// (16) and the paint channels (17). None keeps state: each page is built
// from the tool manager's, the symmetry manager's and the application's
// settings every time the action panel is rebuilt, and every control runs a
// named command (check boxes) or a float handler (spinners, shown x 100).
//
// Threads: the GUI thread.

#include "window/TVX_WidgetBuilders.h"

namespace TVX::GUI {

// Empty without a current tool. The mirror boxes are enabled for a tool
// that allows mirrored strokes, the symmetry boxes for a tool that works
// symmetrically ("Left To Right" and the brush-image box only while
// symmetry is on); the brush-image box shows only for a paint brush.
class SymmetryPanel : public BaseWindowUtilitiesPanel {
public:
    using BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel;
    void PopulateParameters(TVX_Thingy* item, int count) override;
};

class TabletPanel : public BaseWindowUtilitiesPanel {
public:
    using BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel;
    void PopulateParameters(TVX_Thingy* item, int count) override;
};

class MouseWheelPanel : public BaseWindowUtilitiesPanel {
public:
    using BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel;
    void PopulateParameters(TVX_Thingy* item, int count) override;
};

// Seven independent boxes, three to a row: the current channel and the
// six named channels under their short display names.
class PaintChannelsPanel : public BaseWindowUtilitiesPanel {
public:
    using BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel;
    void PopulateParameters(TVX_Thingy* item, int count) override;
};

}  // namespace TVX::GUI
