#pragma once
// The item panels of materials, material channels and display groups (action
// panel mode 2). The material panel offers the material commands; the
// channel panel binds an image map and sets the channel's strength, offset
// and colour; the display-group panel sets the group's state and colour and
// offers the display-group commands, the ones that act on the current group
// (add and remove selections and objects) only while it is not group 0.
// Like every item panel they keep nothing but the reference item's id.
//
// Threads: the GUI thread.

#include "window/TVX_WidgetBuilders.h"

class wxCommandEvent;

namespace TVX::GUI {

class MaterialPanel : public BaseWindowUtilitiesPanel {
public:
    using BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel;
    void PopulateParameters(TVX_Thingy* item, int count) override;
    void PopulateManagerMenu() override;
};

// The map box lists "<NONE>" and the image maps of the map tree in order.
class MaterialChannelPanel : public BaseWindowUtilitiesPanel {
public:
    using BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel;
    void PopulateParameters(TVX_Thingy* item, int count) override;
};

class DisplayGroupPanel : public BaseWindowUtilitiesPanel {
public:
    using BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel;
    void PopulateParameters(TVX_Thingy* item, int count) override;
    void PopulateManagerMenu() override;
    void PopulateActionMenu() override;
    // The state box: the reference group (and the other highlighted groups)
    // become visible, locked or hidden, with undo, and the interface is
    // rebuilt. Nothing when the group is gone or the index is not 0 to 2.
    void OnStateChanged(wxCommandEvent& event);
    // The current display group is not group 0.
    static bool OperationsEnabled();
};

}  // namespace TVX::GUI
