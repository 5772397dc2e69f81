/*
 * Assembles each dialog in three passes, header, options and footer, and each pass here opens and
 * closes its own run of the builder. The footer's buttons lead either to the derived panel's
 * PerformAction or to a blank action panel. The import header takes its text from the pending
 * file's name. The export header's combo box moves the cursor of the IO manager's export list, and
 * the rebuild that follows picks the next panel by that cursor.
 */
#include "panels/TVX_WX_DialogPanels.h"

#include <wx/button.h>
#include <wx/font.h>

#include "commands/TVX_CommandHooks.h"
#include "core/TKZMLanguage.h"
#include "io/TVX_IOManager.h"
#include "panels/TVX_PanelControls.h"
#include "window/TVX_ControlBuilders.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_WidgetBuilders.h"

namespace TVX::GUI {

TVX_IOManager* DialogIO() { return TVX_IO(); }

DialogPanel::DialogPanel(wxWindow* parent) : BaseWindowUtilitiesPanel(parent) {}

void DialogPanel::PopulateParameters(TVX_Thingy*, int)
{
    PopulateHeader();
    PopulateOptions();
    PopulateFooter();
    // The pointer still rests on the menu entry that opened the file dialog:
    // its long tip would cover these options.
    HoldBackToolTipUnderPointer(this);
}

void DialogPanel::PopulateFooter()
{
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    builder.Separator(nullptr);
    auto [ok, cancel] = DoubleButtons(builder, "OK", "", "Cancel", "");
    builder.EndCreatingWidgets();
    okButton = ok;
    cancelButton = cancel;
    okButton->Bind(wxEVT_BUTTON, &DialogPanel::OkClicked, this);
    cancelButton->Bind(wxEVT_BUTTON, &DialogPanel::CanceledClicked, this);
}

// The result is dropped: a false return changes nothing here, so an action that fails has to tell
// the user itself.
void DialogPanel::OkClicked(wxCommandEvent&) { PerformAction(); }

void DialogPanel::CanceledClicked(wxCommandEvent&) { TVX_FrontEnd().SetActionPanelMode(kActionPanel_Blank); }

std::string ImportPanelBase::HeaderTitle(TVX_IOManager& io)
{
    std::string title = Lang.GetText(3);
    const std::string file = io.GetFileBeingImported();
    if (const ImportExportInfo* record = io.GetImportExportInfoFromFileName(file.c_str()))
        title += " " + record->description;
    return title;
}

void ImportPanelBase::PopulateHeader()
{
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    TVX_IOManager* io = DialogIO();
    const std::string title = io ? HeaderTitle(*io) : std::string(Lang.GetText(3));
    builder.Label(title.c_str(), Lang.GetText(4), 92, -1);
    builder.Separator(nullptr);
    builder.EndCreatingWidgets();
}

std::vector<std::string> ExportPanelBase::ExportTypeNames(TVX_IOManager& io)
{
    std::vector<std::string> names;
    // A null record gives an empty name instead of being skipped, so position n in the combo box
    // stays item n of the list, which ChooseExportType relies on.
    for (const ImportExportInfo* record : io.ExportTypes.items) names.push_back(record ? record->description : "");
    return names;
}

void ExportPanelBase::PopulateHeader()
{
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    TVXwxStaticText* heading = builder.ClickText(Lang.GetText(5), Lang.GetText(6), "", true);
    wxFont bold = heading->GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    heading->SetOwnFont(bold);
    KeepAtLeastNaturalSize(heading);  // the bold text is wider
    builder.Separator(nullptr);
    TVX_IOManager* io = DialogIO();
    std::vector<std::string> names;
    int selection = -1;
    if (io) {
        names = ExportTypeNames(*io);
        // A reference, so a cursor outside the list is corrected in the manager too: with 9 names
        // a cursor of 9 becomes -1, and -1 is passed on as the selection.
        int& current = io->ExportTypes.cursorIndex;
        if (current < 0 || current >= static_cast<int>(names.size())) current = -1;
        selection = current;
    }
    typeBox = ComboBox(builder, "Type", "", "", names, selection, true);
    // The row's fixed width cuts the longer types' names.
    KeepNaturalSizeBesideLabel(typeBox);
    typeBox->Bind(wxEVT_COMBOBOX, &ExportPanelBase::OnExportTypeChanged, this);
    builder.Separator(nullptr);
    builder.EndCreatingWidgets();
}

void ExportPanelBase::ChooseExportType(int index)
{
    TVX_IOManager* io = DialogIO();
    if (!io || index < 0 || index >= io->ExportTypes.Count()) return;
    // Set before the rebuild, which chooses the panel by it. The rebuild replaces the panel whose
    // combo box is still handling its event, so nothing of that panel is used afterwards.
    io->ExportTypes.cursorIndex = index;
    TVX_FrontEnd().UpdateActionPanel();
}

void ExportPanelBase::OnExportTypeChanged(wxCommandEvent& event) { ChooseExportType(event.GetInt()); }

}  // namespace TVX::GUI
