#pragma once
// The dialog panels of the menu frame's action panel: a header, the options
// of one operation and an "OK" / "Cancel" row. They are not modal windows:
// the frame builds one for the import (11) and export (12) modes and stages
// it for deletion at the next rebuild like every other action panel; a panel
// never deletes itself.
//
// The panels keep no option values of their own: each reads the import and
// export options of the IO manager when it is built and writes them back on
// "OK", so a dialog opens with the values last used. "Cancel" stores nothing
// and blanks the action panel.
//
// Threads: the GUI thread.

#include <string>
#include <vector>

#include "window/TVX_WidgetBuilders.h"

class TVX_IOManager;
class wxButton;
class wxCommandEvent;

namespace TVX::GUI {

class TVXwxComboBox;

// The menu frame's selectors the dialogs change.
inline constexpr int kActionPanel_Blank = 0;
inline constexpr int kActionPanel_SelectedManagerItem = 2;
inline constexpr int kActionPanel_ImportOptions = 11;
inline constexpr int kActionPanel_ExportOptions = 12;
inline constexpr int kSecondaryMenu_Manager = 1011;

class DialogPanel : public BaseWindowUtilitiesPanel {
public:
    explicit DialogPanel(wxWindow* parent);

    // Header, options, footer; the item and the count are not used.
    void PopulateParameters(TVX_Thingy* item, int count) override;
    // Stores the options and runs the operation; true when it was carried
    // out. The base has nothing to do.
    virtual bool PerformAction() { return true; }
    virtual void PopulateOptions() {}
    virtual void PopulateHeader() {}
    // A plain separator and the "OK" / "Cancel" row.
    virtual void PopulateFooter();

    // "OK": PerformAction; the panel stays unless the action changes the mode.
    void OkClicked(wxCommandEvent& event);
    // "Cancel": the blank action panel; nothing is stored.
    void CanceledClicked(wxCommandEvent& event);

    wxButton* OkButton() const { return okButton; }
    wxButton* CancelButton() const { return cancelButton; }

private:
    wxButton* okButton = nullptr;      // child window; not owned
    wxButton* cancelButton = nullptr;  // child window; not owned
};

// The header names the file being imported: "Import..." and the description
// of its type record ("Import... OBJ File"), or "Import..." alone.
class ImportPanelBase : public DialogPanel {
public:
    using DialogPanel::DialogPanel;
    void PopulateHeader() override;

    // The header's text for the IO manager's file being imported.
    static std::string HeaderTitle(TVX_IOManager& io);
};

// The header chooses the export type: a bold "Export...", and a "Type" combo
// box over the IO manager's export records in list order; choosing another
// rebuilds the action panel with that type's panel.
class ExportPanelBase : public DialogPanel {
public:
    using DialogPanel::DialogPanel;
    void PopulateHeader() override;
    void OnExportTypeChanged(wxCommandEvent& event);
    // Takes the export list's item `index` as current and rebuilds the
    // action panel; an index outside the list changes nothing.
    static void ChooseExportType(int index);
    // The descriptions of the export records, in list order.
    static std::vector<std::string> ExportTypeNames(TVX_IOManager& io);

    TVXwxComboBox* TypeBox() const { return typeBox; }

private:
    TVXwxComboBox* typeBox = nullptr;  // child window; not owned
};

// The IO manager the dialogs read and write; null without the application.
TVX_IOManager* DialogIO();

}  // namespace TVX::GUI

namespace TVX::GUI {

// Registers the menu frame's makers of the action panels built here: the
// tool panel (mode 1), the import options (11, by the pending import type)
// and the export options (12, by the current export type).
void RegisterDialogPanels();

}  // namespace TVX::GUI
