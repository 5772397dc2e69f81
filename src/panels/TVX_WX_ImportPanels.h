#pragma once
// The import dialogs: the options of importing the IO manager's file being
// imported, one panel per kind of file. "OK" stores the options in the IO
// manager, imports the file and, only when the import succeeded, finishes:
// the receiving manager's tree is expanded and the menu frame shows the
// manager tree with the new item's panel (menu 1011, mode 2). A failed import
// says so (the reader's box gives the reason, a message line names the file)
// and leaves the dialog open with the options as entered.
//
// Threads: the GUI thread.

#include "panels/TVX_WX_DialogPanels.h"

class TVX_TreeGroup;
class wxCheckBox;

namespace TVX::GUI {

class wxFloatSpinCtrl;

class ImportPanel_OBJ : public ImportPanelBase {
public:
    using ImportPanelBase::ImportPanelBase;
    void PopulateOptions() override;
    bool PerformAction() override;
    // "As Morph Target" greys the other seven options; their values stay.
    void RefreshEnabledStates_OBJ(wxCommandEvent& event);

    // The option controls in their order; child windows, not owned.
    wxCheckBox* morphTarget = nullptr;
    wxCheckBox* flipNormals = nullptr;
    wxCheckBox* flipU = nullptr;
    wxCheckBox* flipV = nullptr;
    wxFloatSpinCtrl* scale = nullptr;  // percent
    wxCheckBox* center = nullptr;
    wxCheckBox* internalNames = nullptr;
    wxCheckBox* importTextures = nullptr;
};

class ImportPanel_CR2 : public ImportPanelBase {
public:
    using ImportPanelBase::ImportPanelBase;
    void PopulateOptions() override;
    bool PerformAction() override;

    wxCheckBox* importMorphs = nullptr;
    wxCheckBox* importTextures = nullptr;
};

// An image as a new image map, or as a flat picture object.
class ImportPanel_ImageMap : public ImportPanelBase {
public:
    using ImportPanelBase::ImportPanelBase;
    void PopulateOptions() override;
    bool PerformAction() override;

    wxCheckBox* asReferenceObject = nullptr;
};

class ImportPanel_MorSet : public ImportPanelBase {
public:
    using ImportPanelBase::ImportPanelBase;
    void PopulateOptions() override;
    bool PerformAction() override;

    wxCheckBox* mergeSet = nullptr;
};

class ImportPanel_SelSet : public ImportPanelBase {
public:
    using ImportPanelBase::ImportPanelBase;
    void PopulateOptions() override;
    bool PerformAction() override;

    wxCheckBox* mergeSet = nullptr;
};

// The skeleton of further import panels; built for no import type.
class ImportPanel_TEMPLATE : public ImportPanelBase {
public:
    using ImportPanelBase::ImportPanelBase;
    bool PerformAction() override;
};

// The import panel of the file being imported, by its type (action panel
// mode 11); null for a type without one. A display-group set has no
// options: the action panel is blanked and the set imported at once.
BaseWindowUtilitiesPanel* MakeImportPanel(wxWindow* parent);

// After a successful import: expands the tree (may be null), freezes the
// interface, shows the manager tree and the selected item's panel.
void FinishImport(TVX_TreeGroup* tree);

}  // namespace TVX::GUI
