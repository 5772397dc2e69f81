#pragma once
// TVX::GUI::ToolPanel: the settings page of the current tool (action panel
// mode 1). It has no settings of its own: every control is generated from
// the tool's parameter list, rebuilt each time the panel is built, and refers
// to its parameter only by the parameter's object id, so a control left from
// an earlier build finds nothing and its command asks for a rebuild.
//
// A change goes to the dispatcher: a float spinner to its float handler
// ToolFloatChanged (bound directly; the value as shown, x 100 for a
// percentage), a check box to the named command "ToolCheckBoxChecked", a
// button to "ToolButtonPressed", a list to "ToolComboBoxSelected", each with
// the parameter's id as the event id. The spinners of the culling and fade
// options go by name to the float handlers "SetPerPixelPrecision",
// "SetFadeFalloff" and "SetFadeCutoff" with the shown value in floatValue.
//
// Threads: the GUI thread.

#include "window/TVX_WidgetBuilders.h"

class TVX_Parameter;
class TVX_Tool;
class wxButton;

namespace TVX::GUI {

class ToolPanel : public BaseWindowUtilitiesPanel {
public:
    using BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel;

    // Builds the page of the tool manager's current tool; nothing without one.
    void PopulateParameters(TVX_Thingy* item, int count) override;

    // One builder per parameter type.
    void CreateWidgetForToolParameter_Percent(wxWindow* parent, TVX_Parameter* parameter);
    void CreateWidgetForToolParameter_Bool(wxWindow* parent, TVX_Parameter* parameter);
    // `width` -1: as wide as the row.
    wxButton* CreateWidgetForToolParameter_Callback(wxWindow* parent, TVX_Parameter* parameter, int width);
    void CreateWidgetForToolParameter_CallbackTriplet(wxWindow* parent, TVX_Parameter* parameter);
    void CreateWidgetForToolParameter_BoolTriplet(wxWindow* parent, TVX_Parameter* parameter);
    void CreateWidgetForToolParameter_List(wxWindow* parent, TVX_Parameter* parameter);
    void CreateWidgetForToolParameter_Separator(wxWindow* parent, TVX_Parameter* parameter);

    // Disables the control when the owning tool says the parameter is disabled.
    static void SetupCommonParameterThings(wxWindow* widget, TVX_Parameter* parameter);
    // "Select" with "Vertices" and "Polygons" (selection brushes).
    void ShowSelectionTypeOptions(TVX_Tool* tool);
    // Hidden-surface removal, precision and the brush-control options.
    void ShowCullingOptions(TVX_Tool* tool);

private:
    bool lastWasUnnamedSeparator = false;  // runs of unnamed separators show one line
};

// The tool panel for action panel mode 1.
BaseWindowUtilitiesPanel* MakeToolPanel(wxWindow* parent);

}  // namespace TVX::GUI
