#pragma once
// The Viewports menu (secondary menu 1003) and the six viewport option
// panels it opens in the action panel: layout (mode 5), what the current
// viewport displays (6), its shading (7), framing (8), the background
// colours (9) and the Quick Render options (10). Every control runs a named
// command or a float handler; the panels read the viewport and render
// managers' values each time they are built and keep nothing.
//
// Threads: the GUI thread.

#include "window/TVX_WidgetBuilders.h"

namespace TVX::GUI {

// Empty without a current viewport; names it and highlights the entry of
// the option panel shown.
class ViewportMenuPanel : public BaseWindowUtilitiesPanel {
public:
    using BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel;
    void PopulateManagerMenu() override;
};

class ViewportConfigurationMenuPanel : public BaseWindowUtilitiesPanel {
public:
    using BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel;
    void PopulateManagerMenu() override;
};

// Empty without a current viewport. The special views, one "<channel>
// Maps" box per displayable material channel, and the colour modes.
class ViewportDisplayMenuPanel : public BaseWindowUtilitiesPanel {
public:
    using BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel;
    void PopulateManagerMenu() override;
};

// The heading alone without a current viewport.
class ViewportShadingMenuPanel : public BaseWindowUtilitiesPanel {
public:
    using BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel;
    void PopulateManagerMenu() override;
};

// Each operation for the current viewport, with "( all )" at the row's end
// for every viewport.
class ViewportFramingMenuPanel : public BaseWindowUtilitiesPanel {
public:
    using BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel;
    void PopulateManagerMenu() override;
};

class ViewportGeneralMenuPanel : public BaseWindowUtilitiesPanel {
public:
    using BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel;
    void PopulateManagerMenu() override;
};

class ViewportRenderMenuPanel : public BaseWindowUtilitiesPanel {
public:
    using BaseWindowUtilitiesPanel::BaseWindowUtilitiesPanel;
    void PopulateManagerMenu() override;
};

}  // namespace TVX::GUI
