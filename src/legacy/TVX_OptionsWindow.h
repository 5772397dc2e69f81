#pragma once
// TVX_OptionsWindow: the "General Options" window of the legacy GL front end:
// the undo limit, the interface brightness (applied live while its gauge
// moves) and whether the default project opens at start, plus three rows
// that are built but stay hidden (largest and default map side, save
// reminder). OK stores the settings, Cancel only hides the window.
//
// The GL main window keeps one, hidden; command 12027 runs Execute. In
// full-window mode the window is filled and laid out but never shown.
//
// Threads: GUI thread only.

#include "glkit/TGui_Window.h"

class TGui_Button;
class TGui_CheckBox;
class TGui_TextAndGauge;

class TVX_OptionsWindow : public TGui_Window {
public:
    explicit TVX_OptionsWindow(TGui_Node* parent);

    // Loads the settings into the rows and runs the window as a dialog.
    void Execute();
    // Rewrites the gauges' value texts and fits the height to the buttons.
    void OnUpdateContents() override;
    // The buttons' callbacks (owner: the window's id); false when it is gone.
    static bool OkClickedCB(KZMEvent* event);
    static bool CancelClickedCB(KZMEvent* event);

    TGui_TextAndGauge* undoGauge = nullptr;
    TGui_TextAndGauge* largestSizeGauge = nullptr;  // hidden
    TGui_TextAndGauge* defaultSizeGauge = nullptr;  // hidden
    TGui_TextAndGauge* reminderGauge = nullptr;     // hidden
    TGui_CheckBox* defaultProjectBox = nullptr;
    TGui_Button* okButton = nullptr;
};
