#pragma once
// TVX_CR2ExportWindow: the first page of the legacy GL front end's character
// export ("CR2 Export Wizard"): three picture buttons, one per kind of
// character export, queueing 1025 (simple morphs), 1026 (full-body morphs)
// and 1027 (a new character); their handler presets the IO manager's three
// character options and reopens the export window.
//
// The GL main window keeps one, hidden; command 12025 runs it as a dialog,
// which in full-window mode lays it out without showing it.
//
// Threads: GUI thread only.

#include "glkit/TGui_Window.h"

class TGui_Button;

class TVX_CR2ExportWindow : public TGui_Window {
public:
    explicit TVX_CR2ExportWindow(TGui_Node* parent);

    TGui_Button* simpleMorphsButton = nullptr;   // queues 1025
    TGui_Button* bodyMorphsButton = nullptr;     // queues 1026
    TGui_Button* newCharacterButton = nullptr;   // queues 1027
};
