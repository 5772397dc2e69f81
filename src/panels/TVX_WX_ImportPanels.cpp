/*
 * Builds the import dialogs and carries out the imports. MakeImportPanel chooses a panel by the
 * pending file's name; on "OK" the panel stores its options in the IO manager, fetches the file
 * name again and passes the reader to RunImport, which reports failures. After a success
 * FinishImport opens the tree concerned and switches the menus, which replaces the panel, so it
 * comes last. A failed import returns before that, and the dialog stays open for another try.
 */
#include "panels/TVX_WX_ImportPanels.h"

#include <wx/checkbox.h>

#include <cmath>
#include <functional>
#include <string>

#include "app/TVX_Hub.h"
#include "app/TVX_ManagerServices.h"
#include "app/TVX_ManagerSlots.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "commands/TVX_CommandHooks.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "io/TVX_IOManager.h"
#include "mesh/TVX_TreeGroup.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SelectionUnion.h"
#include "window/TVX_ControlBuilders.h"
#include "window/TVX_FloatSpinCtrl.h"
#include "window/TVX_WX_App.h"

namespace TVX::GUI {
namespace {

// Queued after an object or character arrives: every viewport framed on the
// scene, then the whole interface refreshed.
constexpr int kResetAllViewports = 7022;
constexpr int kRefreshInterface = 12016;

// The scale spinner's range in percent.
constexpr float kScaleMinimum = 1e-8f;
// With the factor 0.01 applied on "OK", the range gives scale factors from about 1e-10 to 1e28:
// above zero, so a mesh cannot be flattened to a point, and well within what a float can hold.
constexpr float kScaleMaximum = 1e30f;

// A check box of the panel's options: enabled, to the panel's right edge, no command.
wxCheckBox* ImportOption(BaseWindowUtilities& builder, int caption, int hint, bool checked)
{
    // A negative `hint` means no hint text and skips the language lookup.
    return CheckBox(builder, Lang.GetText(caption), hint < 0 ? "" : Lang.GetText(hint), "", checked, true);
}

// Runs the import of `file`; false when it failed, which the message line
// then says (the reader has already shown why in its box). A file that
// cannot be found is said before the reader is asked.
bool RunImport(const std::string& file, const std::function<bool()>& import)
{
    // The import is not called for a missing file. The caller gets the same false as for a failed
    // read and needs no message of its own.
    if (!OS.FileExists(file.c_str())) {
        OS.WarningMessage(Lang.GetText(1021), file.c_str());
        return false;
    }
    if (import()) return true;
    OS.PrintMessage("Nothing was imported from %s", file.c_str());
    return false;
}

// Null without an object manager; FinishImport then skips the tree and still switches the menus.
TVX_TreeGroup* ObjectTree()
{
    TVX_ObjectManager* objects = TVX_Objects();
    return objects ? objects->GetObjectTree() : nullptr;
}

// Tests the hub before the manager, since either may be missing; the two functions below follow
// the same pattern.
TVX_TreeGroup* MapTree()
{
    TVX_WorkerManager* hub = TVX_Hub();
    return hub && hub->MapManager() ? hub->MapManager()->GetMapTree() : nullptr;
}

TVX_TreeGroup* MorphTree()
{
    TVX_WorkerManager* hub = TVX_Hub();
    return hub && hub->MorphManager() ? hub->MorphManager()->GetMorphUnions() : nullptr;
}

TVX_TreeGroup* SelectionTree()
{
    TVX_WorkerManager* hub = TVX_Hub();
    return hub && hub->SelectionManager() ? hub->SelectionManager()->GetSelectionPresets() : nullptr;
}

}  // namespace

// Drawing is frozen before the two switches, so the states between them are not painted. Setting
// the action panel's mode gives up the import panel that called this: callers must have read their
// controls by then and should do nothing afterwards but return.
void FinishImport(TVX_TreeGroup* tree)
{
    if (tree) tree->SetCollapsed(false);
    if (TVX_WX_App* app = GetTVXApp()) app->FreezeInterfaceDrawing();
    TVX_FrontEnd().SetSecondaryMenu(kSecondaryMenu_Manager);
    TVX_FrontEnd().SetActionPanelMode(kActionPanel_SelectedManagerItem);
}

// --- OBJ ---

void ImportPanel_OBJ::PopulateOptions()
{
    TVX_IOManager* io = DialogIO();
    if (!io) return;
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    // Never remembered: the dialog always opens importing a new object.
    morphTarget = ImportOption(builder, 1211, 1212, false);
    // No refresh is needed at building: the box starts clear and the controls below are created
    // enabled, which is the state the handler would set.
    morphTarget->Bind(wxEVT_CHECKBOX, &ImportPanel_OBJ::RefreshEnabledStates_OBJ, this);
    flipNormals = ImportOption(builder, 1213, 1214, io->FlipNormalsOnImport);
    flipU = ImportOption(builder, 1411, 1413, io->FlipUVsHorizontallyOnImport);
    flipV = ImportOption(builder, 1412, 1413, io->FlipUVsVerticallyOnImport);
    // The width left from the builder's cursor to the panel's right edge: in a panel 200 wide with
    // the cursor at 12, the spinner gets 188.
    const int toRightEdge = GetOriginalSize(this).GetWidth() - builder.Cursor().X();
    // The manager keeps a factor while the spinner shows percent, so a stored 0.5 appears as 50.
    scale = Spinner(builder, Lang.GetText(206), Lang.GetText(207), 100.0f * io->ScaleFactor, kScaleMinimum,
                    kScaleMaximum, true, toRightEdge);
    center = ImportOption(builder, 210, 211, io->CenterOnImport);
    // The OBJ export panel shows and stores this same option, so a change in one dialog appears in
    // the other.
    internalNames = ImportOption(builder, 1696, 1697, io->UseInternalNameforGroups);
    importTextures = ImportOption(builder, 1225, 1226, io->ImportMaps);
    builder.EndCreatingWidgets();
}

void ImportPanel_OBJ::RefreshEnabledStates_OBJ(wxCommandEvent&)
{
    // A morph import reads none of these seven controls, so they are disabled while the box is
    // ticked. Their values are left alone and count again once it is cleared.
    const bool enable = !CheckBoxChecked(morphTarget);
    for (wxWindow* control : std::initializer_list<wxWindow*>{flipNormals, flipU, flipV, scale, center,
                                                              internalNames, importTextures})
        if (control) control->Enable(enable);
}

bool ImportPanel_OBJ::PerformAction()
{
    TVX_IOManager* io = DialogIO();
    if (!io) return false;
    // A local copy, so the reader and the messages all work with the same name whatever happens to
    // the manager's pending file meanwhile.
    const std::string file = io->GetFileBeingImported();
    if (CheckBoxChecked(morphTarget)) {
        // A morph of the current mesh: the object options are left as they are.
        if (!RunImport(file, [&] { return io->ImportMorph(file.c_str()) != nullptr; })) return false;
        // Unlike an object import, a morph queues no viewport reset, so this path leaves the views
        // as they are.
        FinishImport(ObjectTree());
        return true;
    }
    // Stored before the reader runs, as it is given nothing but the file name. The values stay
    // stored when the import fails, so the next dialog opens with them.
    io->FlipNormalsOnImport = CheckBoxChecked(flipNormals);
    io->FlipUVsHorizontallyOnImport = CheckBoxChecked(flipU);
    io->FlipUVsVerticallyOnImport = CheckBoxChecked(flipV);
    // Percent back to a factor: 50 gives 0.5. For 100 the product rounds to exactly 1.0f although
    // 0.01f is slightly below 0.01, so the test below finds no scaling. Neighbouring floats differ
    // from 1 by about 6e-8, far above the 1e-30 limit, and do scale.
    if (scale) io->ScaleFactor = scale->GetValue() * 0.01f;
    // Any factor other than exactly 100 % scales.
    io->ScaleOnImport = std::fabs(io->ScaleFactor - 1.0f) > 1e-30f;
    io->UseInternalNameforGroups = CheckBoxChecked(internalNames);
    io->CenterOnImport = CheckBoxChecked(center);
    io->ImportMaps = CheckBoxChecked(importTextures);
    OS.PrintMessage(Lang.GetText(1097), file.c_str());
    if (!RunImport(file, [&] { return io->ImportObject(file.c_str()); })) return false;
    KZMEvents_PushEvent(kResetAllViewports);
    KZMEvents_PushEvent(kRefreshInterface);
    FinishImport(ObjectTree());
    return true;
}

// --- CR2 ---

void ImportPanel_CR2::PopulateOptions()
{
    TVX_IOManager* io = DialogIO();
    if (!io) return;
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    importMorphs = ImportOption(builder, 1169, 1170, io->ImportMorphs);
    importTextures = ImportOption(builder, 1225, 1226, io->ImportMaps);
    builder.EndCreatingWidgets();
}

bool ImportPanel_CR2::PerformAction()
{
    TVX_IOManager* io = DialogIO();
    if (!io) return false;
    io->ImportMorphs = CheckBoxChecked(importMorphs);
    // The same option as in the OBJ dialog: the last choice made in either is what both open with.
    io->ImportMaps = CheckBoxChecked(importTextures);
    const std::string file = io->GetFileBeingImported();
    if (!RunImport(file, [&] { return io->ImportCR2File(file.c_str()); })) return false;
    KZMEvents_PushEvent(kResetAllViewports);
    KZMEvents_PushEvent(kRefreshInterface);
    FinishImport(ObjectTree());
    return true;
}

// --- Image maps ---

void ImportPanel_ImageMap::PopulateOptions()
{
    TVX_IOManager* io = DialogIO();
    if (!io) return;
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    asReferenceObject = CheckBox(builder, "As Reference Object", "", "", io->ImportAsReferenceObject, true);
    builder.EndCreatingWidgets();
}

bool ImportPanel_ImageMap::PerformAction()
{
    TVX_IOManager* io = DialogIO();
    if (!io) return false;
    io->ImportAsReferenceObject = CheckBoxChecked(asReferenceObject);
    const std::string file = io->GetFileBeingImported();
    if (io->ImportAsReferenceObject) {
        // Without the viewport service `current` stays null, and that is left for the import
        // callback to deal with.
        auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport);
        TVX_Viewport* current = viewports ? viewports->CurrentViewport() : nullptr;
        TVX_ObjectManager* objects = TVX_Objects();
        // The null tests sit inside the callback so that a missing viewport or object manager is
        // reported like any failed import. They also cover the code below: once `made` is true,
        // `current` and `objects` were set, and `current` can only have come from a valid
        // `viewports`. The position passed is the middle of the current viewport, so 800 by 600
        // gives 400, 300.
        const bool made = RunImport(file, [&] {
            return current && objects &&
                   objects->CreatePictureObject(current, file.c_str(), current->ViewportWidth / 2,
                                                current->ViewportHeight / 2) != nullptr;
        });
        if (!made) return false;
        // Frames the four viewports directly instead of queueing the reset event the object
        // imports use; an index without a viewport is skipped.
        if (objects->GetObjectCount() > 0)
            for (int i = 0; i < 4; ++i)
                if (TVX_Viewport* viewport = viewports->GetViewport(i)) viewport->FrameView(nullptr, TVX_Framing_All);
    } else if (!RunImport(file, [&] { return io->ImportImageMap(file.c_str()) != nullptr; })) {
        return false;
    }
    // Both branches end at the map tree, even when the picture became a reference object.
    FinishImport(MapTree());
    return true;
}

// --- Sets ---

void ImportPanel_MorSet::PopulateOptions()
{
    TVX_IOManager* io = DialogIO();
    if (!io) return;
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    mergeSet = CheckBox(builder, "Merge Set", "", "", io->MergeMorphSets, true);
    builder.EndCreatingWidgets();
}

bool ImportPanel_MorSet::PerformAction()
{
    TVX_IOManager* io = DialogIO();
    if (!io) return false;
    // Stored first and read back by the callback below, so the box both steers this import and
    // sets how the next dialog opens.
    io->MergeMorphSets = CheckBoxChecked(mergeSet);
    const std::string file = io->GetFileBeingImported();
    if (!RunImport(file, [&] { return io->ImportMorphSet(file.c_str(), io->MergeMorphSets); })) return false;
    FinishImport(MorphTree());
    return true;
}

void ImportPanel_SelSet::PopulateOptions()
{
    TVX_IOManager* io = DialogIO();
    if (!io) return;
    BaseWindowUtilities& builder = Builder();
    builder.BeginCreatingWidgets(this);
    mergeSet = CheckBox(builder, "Merge Set", "", "", io->MergeSelectionSets, true);
    builder.EndCreatingWidgets();
}

bool ImportPanel_SelSet::PerformAction()
{
    TVX_IOManager* io = DialogIO();
    if (!io) return false;
    // Kept apart from the morph sets' merge option, so a choice here does not change that dialog.
    io->MergeSelectionSets = CheckBoxChecked(mergeSet);
    const std::string file = io->GetFileBeingImported();
    if (!RunImport(file, [&] { return io->ImportSelectionSet(file.c_str(), io->MergeSelectionSets); }))
        return false;
    FinishImport(SelectionTree());
    return true;
}

bool ImportPanel_TEMPLATE::PerformAction()
{
    TVX_FrontEnd().SetActionPanelMode(kActionPanel_Blank);
    return true;
}

BaseWindowUtilitiesPanel* MakeImportPanel(wxWindow* parent)
{
    TVX_IOManager* io = DialogIO();
    if (!io) return nullptr;
    const std::string file = io->GetFileBeingImported();
    // The type comes from the file name, not from the file's contents; a name of a type not listed
    // here gives no panel.
    switch (io->GetImportExportTypeFromFileName(file.c_str())) {
    case eImportExportType_ImageMap: return new ImportPanel_ImageMap(parent);
    case eImportExportType_OBJ: return new ImportPanel_OBJ(parent);
    case eImportExportType_SelectionSet: return new ImportPanel_SelSet(parent);
    case eImportExportType_MorphSet: return new ImportPanel_MorSet(parent);
    case eImportExportType_CR2: return new ImportPanel_CR2(parent);
    case eImportExportType_DisplayGroupSet:
        // Display group sets have no options to ask for, so the file is imported at once and no
        // panel is returned. The mode is blanked first, so the action panel is no longer set to
        // import options when the reader starts. The path bypasses RunImport and FinishImport: the
        // menus are not switched to the manager.
        TVX_FrontEnd().SetActionPanelMode(kActionPanel_Blank);
        io->ImportLayerSet(file.c_str());
        return nullptr;
    default: return nullptr;
    }
}

}  // namespace TVX::GUI
