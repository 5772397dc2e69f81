#pragma once
// TVX_RenderOptionsWindow: the "Render Options" window of the legacy GL front
// end: the Quick Render settings (quality, global displacement and bump
// strengths, colour mixing, double-sided rendering, the six map switches),
// applied together by OK; Cancel stores nothing.
//
// The GL main window keeps one, hidden; command 12026 runs Execute for a
// viewport panel. In full-window mode it is filled but never shown.
//
// Threads: GUI thread only.

#include "glkit/TGui_Window.h"

class TGui_CheckBox;
class TGui_TextAndGauge;
class TVX_ViewportPanel;

class TVX_RenderOptionsWindow : public TGui_Window {
public:
    explicit TVX_RenderOptionsWindow(TGui_Node* parent);

    // Remembers the panel, loads the render settings and runs the dialog.
    void Execute(TVX_ViewportPanel* panel);
    // The buttons' callbacks (owner: the window's id); false when it is gone.
    static bool OkClickedCB(KZMEvent* event);
    static bool CancelClickedCB(KZMEvent* event);

    TVX_ViewportPanel* viewportPanel = nullptr;  // not owned; the last Execute's
    TGui_TextAndGauge* displacementGauge = nullptr;
    TGui_TextAndGauge* bumpGauge = nullptr;
    TGui_TextAndGauge* qualityGauge = nullptr;
    TGui_CheckBox* doubleSidedBox = nullptr;
    TGui_CheckBox* mixBox = nullptr;
    TGui_CheckBox* colorMapsBox = nullptr;
    TGui_CheckBox* bumpMapsBox = nullptr;
    TGui_CheckBox* transparencyMapsBox = nullptr;
    TGui_CheckBox* displacementMapsBox = nullptr;
    TGui_CheckBox* ambientMapsBox = nullptr;
    TGui_CheckBox* specularMapsBox = nullptr;
};
