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
// options go to the float handlers TVX_SetPerPixelPrecision,
// TVX_SetFadeFalloff and TVX_SetFadeCutoff with the value as shown.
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

// The tool control page (action panel mode 13): the tool panel's
// brush-control options alone, "Extra Soft" always shown (enabled for a
// selection brush that offers it) and the fade-by-angle options. Empty
// without a current tool.
class ControlToolPanel : public BaseWindowUtilitiesPanel {
public:
    using BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel;
    void PopulateParameters(TVX_Thingy* item, int count) override;
    void ShowFadeByAngleOptions(TVX_Tool* tool);
    // Builders the page does not use (no command reaches them): "Select" on
    // a row of its own over "Vertices" and "Polygons"; the six culling
    // methods under "Hidden Surface Removal" as the tool panel shows them,
    // without precision or brush control; a "Deformer" separator.
    void ShowSelectionTypeOptions(TVX_Tool* tool);
    void ShowCullingOptions(TVX_Tool* tool);
    void ShowDeformerOptions(TVX_Tool* tool);
};

// "Fade By Angle" and its falloff and cutoff spinners (enabled while the
// fade is on and the tool offers it), at the builder's cursor.
void FadeByAngleOptions(BaseWindowUtilities& builder, TVX_Tool* tool);

// The tool panel for action panel mode 1.
BaseWindowUtilitiesPanel* MakeToolPanel(wxWindow* parent);

}  // namespace TVX::GUI
