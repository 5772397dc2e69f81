#pragma once
// TVX_ImportWindow: the import options window of the legacy GL front end. It
// shows the same import options as the toolkit's import panels and keeps
// them in the same IO manager fields; "Ok" stores them and queues the
// import command of the file's type (11005 CR2, 11006 OBJ, 11023 selection
// set, 11025 morph set, 11027 display-group set), whose handler reads the
// window's file name.
//
// The GL main window keeps one, hidden; command 11032 runs Execute(""). In
// full-window mode Execute prepares the window without showing it, so of
// the whole road only the file dialog, the import list's current index, the
// warning for an unknown extension and the immediate import of a
// display-group set act.
//
// Threads: GUI thread only.

#include <string>

#include "glkit/TGui_Window.h"

class TGui_Button;
class TGui_CheckBox;
class TGui_EditText;
class TGui_Separator;
class TGui_TextAndGauge;

class TVX_ImportWindow : public TGui_Window {
public:
    explicit TVX_ImportWindow(TGui_Node* parent);

    // Takes `path` when such a file exists, else asks with the open dialog
    // (cancel: stop); an unknown extension is warned about (text 488) and
    // stops; a display-group set queues 11027 at once; any other file loads
    // the options into the nodes and runs the window as a dialog.
    void Execute(const std::string& path);
    // Shows the nodes that belong to the file's type (also command 12021).
    void Update();
    // The gauge's caption is its value.
    void UpdateSize() override;
    // "Ok": stores the options and queues the type's import; false when the
    // window is gone or a merge question was answered no.
    static bool OkClickedCB(KZMEvent* event);

    const std::string& FileName() const { return fileName; }

    TGui_CheckBox* asMorphTarget = nullptr;   // 1, OBJ only; its change queues 12021
    TGui_CheckBox* flipNormals = nullptr;     // 2
    TGui_CheckBox* flipUVsH = nullptr;        // 3
    TGui_CheckBox* flipUVsV = nullptr;        // 4
    TGui_CheckBox* mergeSet = nullptr;        // 5, sets only
    TGui_CheckBox* scaleObject = nullptr;     // 6
    TGui_EditText* scale = nullptr;           // 7, percent
    TGui_CheckBox* centerObject = nullptr;    // 8
    TGui_CheckBox* internalNames = nullptr;   // 9
    TGui_CheckBox* weld = nullptr;            // 10
    TGui_TextAndGauge* precision = nullptr;   // 11, the weld threshold
    TGui_Separator* firstSeparator = nullptr; // 12
    TGui_CheckBox* importMorphs = nullptr;    // 13
    TGui_CheckBox* importMaps = nullptr;      // 14
    TGui_Separator* secondSeparator = nullptr;// 15
    TGui_Button* okButton = nullptr;          // 16

private:
    std::string fileName;  // the file to import; empty at creation
};
