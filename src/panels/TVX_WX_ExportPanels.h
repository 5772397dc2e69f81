#pragma once
// The export dialogs: the options of the IO manager's current export type
// below the "Type" header. "OK" stores the options and runs the export; the
// panels show no messages of their own (the IO manager's exports report).
// Every dialog but the OBJ one stays after "OK", so an export can be
// repeated; the OBJ one blanks the action panel before its export starts.
//
// Threads: the GUI thread.

#include "panels/TVX_WX_DialogPanels.h"

class wxCheckBox;
class wxTextCtrl;

namespace TVX::GUI {

class ExportPanel_ImageMaps : public ExportPanelBase {
public:
    using ExportPanelBase::ExportPanelBase;
    void PopulateOptions() override;
    bool PerformAction() override;

    wxCheckBox* highlightedOnly = nullptr;  // not stored in any option
};

class ExportPanel_OBJ : public ExportPanelBase {
public:
    using ExportPanelBase::ExportPanelBase;
    void PopulateOptions() override;
    bool PerformAction() override;

    wxCheckBox* verticesOnly = nullptr;
    wxCheckBox* groups = nullptr;
    wxCheckBox* internalNames = nullptr;
    wxCheckBox* separateFiles = nullptr;
    wxCheckBox* changedGroups = nullptr;
};

class ExportPanel_SculptedPrim : public ExportPanelBase {
public:
    using ExportPanelBase::ExportPanelBase;
    void PopulateOptions() override;
    bool PerformAction() override;

    wxCheckBox* doubleSize = nullptr;
};

class ExportPanel_SelectionSet : public ExportPanelBase {
public:
    using ExportPanelBase::ExportPanelBase;
    bool PerformAction() override;
};

class ExportPanel_MorphSet : public ExportPanelBase {
public:
    using ExportPanelBase::ExportPanelBase;
    bool PerformAction() override;
};

class ExportPanel_DisplayGroupSet : public ExportPanelBase {
public:
    using ExportPanelBase::ExportPanelBase;
    bool PerformAction() override;
};

class ExportPanel_CR2 : public ExportPanelBase {
public:
    using ExportPanelBase::ExportPanelBase;
    void PopulateOptions() override;
    bool PerformAction() override;

    wxCheckBox* autoRig = nullptr;
    wxCheckBox* newOBJ = nullptr;
    wxCheckBox* exportMorphs = nullptr;
    wxCheckBox* fullBodyMorphs = nullptr;  // enabled only when morphs were on at building
};

// A pose file that dials in the current morph under the "Channel" name.
class ExportPanel_MOR : public ExportPanelBase {
public:
    using ExportPanelBase::ExportPanelBase;
    void PopulateOptions() override;
    // False when the save dialog is cancelled.
    bool PerformAction() override;

    wxTextCtrl* channel = nullptr;  // "PBMCC_01" at every opening
};

class ExportPanel_MAT : public ExportPanelBase {
public:
    using ExportPanelBase::ExportPanelBase;
    void PopulateOptions() override;
    // False when the save dialog is cancelled.
    bool PerformAction() override;
};

// The export panel of the IO manager's current export type (action panel
// mode 12); an invalid index is first reset to the first type. Null for a
// type without a panel.
BaseWindowUtilitiesPanel* MakeExportPanel(wxWindow* parent);

}  // namespace TVX::GUI
