/*
 * Builds the export dialogs' options and runs the exports behind them. PopulateOptions copies the
 * IO manager's values into check boxes, and PerformAction copies them back before calling an
 * export that takes few or no arguments, so the manager's fields carry the choices. The set, MOR
 * and MAT panels ask for a file name first, while the others leave that to the manager.
 * MakeExportPanel selects the class by the manager's current export type.
 */
#include "panels/TVX_WX_ExportPanels.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <string>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_MorphManager.h"
#include "commands/TVX_CommandHooks.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "io/TVX_IOManager.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_TreeGroup.h"
#include "panels/TVX_PanelControls.h"
#include "scene/TVX_MorphUnion.h"
#include "window/TVX_ControlBuilders.h"

namespace TVX::GUI {
namespace {

// An export option: a check box to the panel's right edge, no command.
wxCheckBox* Option(BaseWindowUtilities& builder, const char* caption, const char* hint, bool checked,
                   bool enabled = true)
{
    // The empty string is the command: ticking the box runs nothing, and its state counts only
    // when PerformAction reads it.
    return CheckBox(builder, caption, hint, "", checked, enabled);
}

// Takes numbers of language texts instead of the texts themselves; the type of the caption
// argument selects the overload.
wxCheckBox* Option(BaseWindowUtilities& builder, int caption, int hint, bool checked, bool enabled = true)
{
    return Option(builder, Lang.GetText(caption), Lang.GetText(hint), checked, enabled);
}

// The panels' own save dialog (starting in and remembering ExportPath); false on Cancel.
bool AskFileName(std::string& path, const char* typeName, const char* extension)
{
    // Without the application the result is false, just as on Cancel, so callers handle both in
    // one test.
    return App && OS.ExecuteSaveFileDialog(path, App->ExportPath, typeName, extension, "", true);
}

// Counts by running through the tree's item queue to its end. A missing hub, map manager or tree
// counts as no highlighted maps.
int HighlightedMapCount()
{
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_TopTreeGroup* tree = hub && hub->MapManager() ? hub->MapManager()->GetMapTree() : nullptr;
    if (!tree) return 0;
    int count = 0;
    for (auto queue = tree->GetItemQueue<TKZMMaterialMapSource*>(1); !queue.IsEmpty(); queue++) ++count;
    return count;
}

}  // namespace

// --- Image maps ---

void ExportPanel_ImageMaps::PopulateOptions()
{
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    // The starting state follows the highlighting at the moment of building: with three maps
    // highlighted the box opens ticked, with none it opens clear. Later highlighting does not
    // change it.
    highlightedOnly = Option(builder, "Export Highlighted Images Only", "", HighlightedMapCount() > 0);
    builder.EndCreatingWidgets();
}

bool ExportPanel_ImageMaps::PerformAction()
{
    if (TVX_IOManager* io = DialogIO()) io->SaveProjectMaps(CheckBoxChecked(highlightedOnly));
    return true;
}

// --- OBJ ---

void ExportPanel_OBJ::PopulateOptions()
{
    TVX_IOManager* io = DialogIO();
    // Without a manager no boxes are made and their pointers stay null; PerformAction returns on
    // the same test before it reads them.
    if (!io) return;
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    verticesOnly = Option(builder, 191, 192, io->ExportVerticesOnly);
    groups = Option(builder, 193, 194, io->ExportGroups);
    internalNames = Option(builder, 1696, 1697, io->UseInternalNameforGroups);
    separateFiles = Option(builder, 195, 196, io->ExportGroupsAsSeparateFiles);
    changedGroups = Option(builder, 197, 198, io->ExportChangedGroups);
    builder.EndCreatingWidgets();
}

bool ExportPanel_OBJ::PerformAction()
{
    TVX_IOManager* io = DialogIO();
    if (!io) return false;
    // All five boxes are read before the mode changes below, because that change gives up this
    // panel for deletion. After it only the local `io` is used, no member.
    io->ExportVerticesOnly = CheckBoxChecked(verticesOnly);
    io->ExportGroups = CheckBoxChecked(groups);
    io->UseInternalNameforGroups = CheckBoxChecked(internalNames);
    io->ExportGroupsAsSeparateFiles = CheckBoxChecked(separateFiles);
    io->ExportChangedGroups = CheckBoxChecked(changedGroups);
    // Blanked before the export: its dialogs run over an empty action panel.
    TVX_FrontEnd().SetActionPanelMode(kActionPanel_Blank);
    return io->ExportObject();
}

// --- Sculpted prim ---

void ExportPanel_SculptedPrim::PopulateOptions()
{
    TVX_IOManager* io = DialogIO();
    if (!io) return;
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    doubleSize = Option(builder, 1712, 1713, io->SculptedPrimDoubleSize);
    builder.EndCreatingWidgets();
}

bool ExportPanel_SculptedPrim::PerformAction()
{
    TVX_IOManager* io = DialogIO();
    if (!io) return false;
    // ExportSculptedPrim is given no arguments, so the choice has to be in the manager before the
    // call.
    io->SculptedPrimDoubleSize = CheckBoxChecked(doubleSize);
    return io->ExportSculptedPrim();
}

// --- Sets ---

bool ExportPanel_SelectionSet::PerformAction()
{
    std::string path;
    // The manager is tested before the dialog, so the user is not asked for a file name that
    // nothing could use. On Cancel the export is skipped. The morph set and display group set
    // panels below work the same way.
    if (TVX_IOManager* io = DialogIO(); io && AskFileName(path, "Selection Set Files", "SelSet"))
        io->ExportSelectionSet(path.c_str());
    return true;
}

bool ExportPanel_MorphSet::PerformAction()
{
    std::string path;
    if (TVX_IOManager* io = DialogIO(); io && AskFileName(path, "Morph Set Files", "MorSet"))
        io->ExportMorphSet(path.c_str());
    return true;
}

bool ExportPanel_DisplayGroupSet::PerformAction()
{
    std::string path;
    if (TVX_IOManager* io = DialogIO(); io && AskFileName(path, "Display Group Set Files", "DisplayGroupSet"))
        io->ExportLayerSet(path.c_str());
    return true;
}

// --- CR2 ---

void ExportPanel_CR2::PopulateOptions()
{
    TVX_IOManager* io = DialogIO();
    if (!io) return;
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    autoRig = Option(builder, 581, 582, io->CR2AutoRig);
    newOBJ = Option(builder, 583, 584, io->CR2SaveNewOBJ);
    builder.Separator(nullptr);
    exportMorphs = Option(builder, 640, 641, io->ExportMorphs);
    // Follows "Export Morphs" as it was when the panel was built.
    fullBodyMorphs = Option(builder, "Setup Full Body Morphs", "", io->CR2SetupFullBodyMorphs, io->ExportMorphs);
    builder.EndCreatingWidgets();
}

bool ExportPanel_CR2::PerformAction()
{
    TVX_IOManager* io = DialogIO();
    if (!io) return false;
    io->CR2AutoRig = CheckBoxChecked(autoRig);
    io->CR2SaveNewOBJ = CheckBoxChecked(newOBJ);
    // This stored value decides whether the full body box is enabled at the next build. No handler
    // is bound to the morphs box, so ticking it leaves the open panel's other boxes as they are.
    io->ExportMorphs = CheckBoxChecked(exportMorphs);
    io->CR2SetupFullBodyMorphs = CheckBoxChecked(fullBodyMorphs);
    return io->ExportCR2();
}

// --- Pose files ---

void ExportPanel_MOR::PopulateOptions()
{
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    TVX_WorkerManager* hub = TVX_Hub();
    // Falls to null when the hub, the morph manager or a current morph is missing, and the label
    // then says that none is selected. The label is set once, at building; PerformAction passes on
    // the path and the channel name but not the morph named here.
    TVX_MorphUnion* morph = hub && hub->MorphManager() ? hub->MorphManager()->GetCurrentMorphUnion() : nullptr;
    const std::string name = morph ? std::string("Name: ") + morph->GetName() : std::string("( None Selected )");
    builder.Label(name.c_str(), nullptr, 92, -1);
    channel = TextCtrl(builder, "Channel", "", "", "PBMCC_01", true);
    KeepNaturalSizeBesideLabel(channel);  // the row's 16 pixels hide the underscore
    builder.EndCreatingWidgets();
}

bool ExportPanel_MOR::PerformAction()
{
    TVX_IOManager* io = DialogIO();
    std::string path;
    // The save dialog opens only when there is a manager, and both a missing manager and a
    // cancelled dialog end here before anything is written.
    if (!io || !AskFileName(path, "MOR Files", "pz2")) return false;
    // Converted to UTF-8 and held in a local string, because the pointer from c_str() must stay
    // valid through the export call. A missing text box gives an empty name.
    const std::string channelName = channel ? channel->GetValue().utf8_string() : std::string();
    io->ExportMORFile(path.c_str(), channelName.c_str(), false);
    return true;
}

void ExportPanel_MAT::PopulateOptions()
{
    // MAT files have no options: the builder run is opened and closed without adding a control,
    // which leaves the header and the footer.
    Builder().BeginCreatingWidgets(this);
    Builder().EndCreatingWidgets();
}

bool ExportPanel_MAT::PerformAction()
{
    TVX_IOManager* io = DialogIO();
    std::string path;
    if (!io || !AskFileName(path, "MAT Files", "pz2")) return false;
    io->ExportMATFile(path.c_str());
    return true;
}

BaseWindowUtilitiesPanel* MakeExportPanel(wxWindow* parent)
{
    TVX_IOManager* io = DialogIO();
    if (!io) return nullptr;
    // A record in the manager's export list is not enough to give a type a dialog: it needs a case
    // here too, otherwise choosing it in the "Type" box yields no panel.
    switch (io->GetCurrentExportType()) {
    case eImportExportType_ImageMap: return new ExportPanel_ImageMaps(parent);
    case eImportExportType_OBJ: return new ExportPanel_OBJ(parent);
    case eImportExportType_SelectionSet: return new ExportPanel_SelectionSet(parent);
    case eImportExportType_MorphSet: return new ExportPanel_MorphSet(parent);
    case eImportExportType_DisplayGroupSet: return new ExportPanel_DisplayGroupSet(parent);
    case eImportExportType_CR2: return new ExportPanel_CR2(parent);
    case eImportExportType_SculptedPrim: return new ExportPanel_SculptedPrim(parent);
    case eImportExportType_MOR: return new ExportPanel_MOR(parent);
    case eImportExportType_MAT: return new ExportPanel_MAT(parent);
    default: return nullptr;
    }
}

}  // namespace TVX::GUI
