#pragma once
// TVX::GUI::SelectionPanel: the selection presets and the operations on the
// current selection. As the item panel of a selection preset or its folder
// (mode 2) it shows the item, the preset commands and the operations; as
// the Edit menu's "Select..." page (mode 19, `actionPanelOnly`) a heading
// and the operations alone. The role is fixed when the panel is made.
//
// Threads: the GUI thread.

#include "window/TVX_WidgetBuilders.h"

namespace TVX::GUI {

class SelectionPanel : public BaseWindowUtilitiesPanel {
public:
    SelectionPanel(wxWindow* parent, bool actionPanelOnly)
        : BaseWindowUtilitiesPanel(parent), actionPanelOnly(actionPanelOnly) {}
    // The item's heading and, for a preset, "Type: Vertex" or "Type: Polygon".
    void PopulateParameters(TVX_Thingy* item, int count) override;
    void PopulateManagerMenu() override;
    void PopulateActionMenu() override;
    bool IsActionPanelOnly() const { return actionPanelOnly; }

private:
    bool actionPanelOnly;
};

}  // namespace TVX::GUI
