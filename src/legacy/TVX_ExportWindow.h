#pragma once
// TVX_ExportWindow: the export window of the legacy GL front end: the IO
// manager's export types as a list and the options of the chosen type, kept
// in the same IO manager fields as the toolkit's export panels. "Ok" stores
// the options, chooses the file and queues the type's export command
// (11020-11022, 11024, 11026, 11028-11030), whose handler reads the window's
// file name and, for MOR files, its channel field.
//
// The GL main window keeps one, hidden; command 11033 runs Execute, 12020
// UpdateWindowOnItemClick, 12025 opens the character export page. In
// full-window mode the window is filled but never shown.
//
// Threads: GUI thread only.

#include <string>

#include "glkit/TGui_Window.h"

class TGui_Button;
class TGui_CheckBox;
class TGui_EditText;
class TGui_ListBox;
class TGui_Separator;
class TGui_Text;
struct ImportExportInfo;

class TVX_ExportWindow : public TGui_Window {
public:
    explicit TVX_ExportWindow(TGui_Node* parent);

    // Loads the options from the IO manager, then Update and the dialog.
    void Execute();
    // Shows the nodes of the chosen type; the CR2 and MOR entries are usable
    // only for an object read from a CR2 or CRZ file.
    void Update();
    // The clicked entry becomes the IO manager's current export type.
    void UpdateWindowOnItemClick();
    // Selects an entry of the type list.
    void SelectType(int entry);
    // "Ok": see the header comment; false when nothing was queued.
    static bool OkClickedCB(KZMEvent* event);

    const std::string& FileName() const { return fileName; }
    // The MOR channel the morph is injected into.
    std::string ChannelName() const;

    TGui_Text* chooseText = nullptr;         // 1
    TGui_ListBox* typeList = nullptr;        // 2
    TGui_Separator* separator1 = nullptr;    // 3
    TGui_Button* wizardButton = nullptr;     // 4, queues 12025
    TGui_EditText* morphName = nullptr;      // 5, display only
    TGui_EditText* channel = nullptr;        // 6
    TGui_CheckBox* verticesOnly = nullptr;   // 7
    TGui_CheckBox* groups = nullptr;         // 8
    TGui_CheckBox* separateFiles = nullptr;  // 9
    TGui_CheckBox* internalNames = nullptr;  // 10
    TGui_CheckBox* changedGroups = nullptr;  // 11
    TGui_Separator* separator2 = nullptr;    // 12
    TGui_CheckBox* autoRig = nullptr;        // 13
    TGui_CheckBox* saveNewOBJ = nullptr;     // 14
    TGui_Separator* separator3 = nullptr;    // 15
    TGui_CheckBox* fullBodyMorphs = nullptr; // 16
    TGui_CheckBox* exportMorphs = nullptr;   // 17
    TGui_Separator* separator4 = nullptr;    // 18
    TGui_Button* okButton = nullptr;         // 19

private:
    // The record at the list's selected position; null when none.
    ImportExportInfo* SelectedRecord() const;
    std::string fileName;  // the file to write, or "<MULTIPLE>"
};
