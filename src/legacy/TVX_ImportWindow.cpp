/*
 * Drives one import from the choice of a file to the queued command. Execute settles the file
 * name, matches its extension against the IO manager's import types and copies the stored options
 * into the nodes. Update then shows the nodes that fit the extension, and OkClickedCB copies them
 * back and queues the import. All three work out the extension afresh from fileName, so that
 * string is the state they share. Options have to be stored before a command is queued, because
 * its handler runs later and finds them in the IO manager.
 */
#include "legacy/TVX_ImportWindow.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_UtilityManager.h"
#include "core/KZMErrors.h"
#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/TOS.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_CollapsiblePanel.h"
#include "glkit/TGui_EditField.h"
#include "glkit/TGui_Gauge.h"
#include "glkit/TGui_Text.h"
#include "io/TVX_IOManager.h"
#include "legacy/TVX_LegacyWidgets.h"

namespace import_window {

// Null without a hub, so callers test the result before using it; the same holds for Utility.
TVX_IOManager* IO() { return TVX_Hub() ? TVX_Hub()->IOManager() : nullptr; }
TVX_UtilityManager* Utility() { return TVX_Hub() ? TVX_Hub()->UtilityManager() : nullptr; }

bool Is(const std::string& extension, const char* name) { return KZMstrcmpi(extension.c_str(), name) == 0; }

std::string Extension(const std::string& path)
{
    std::string extension;
    GetExtensionFromFileName(extension, path.c_str());
    return extension;
}



}  // namespace import_window

TVX_ImportWindow::TVX_ImportWindow(TGui_Node* parent) : TGui_Window(parent)
{
    autoPositionChildren = true;
    asMorphTarget = TVX_AddLegacyCheckBox(this, 1211, 1212);
    // The tick decides which options can be used, so a change queues the command that runs Update
    // again.
    asMorphTarget->changeEvent = std::make_unique<KZMEvent>(12021);
    flipNormals = TVX_AddLegacyCheckBox(this, 1213, 1214);
    flipUVsH = TVX_AddLegacyCheckBox(this, 1411, 1413);
    flipUVsV = TVX_AddLegacyCheckBox(this, 1412, 1413);
    mergeSet = TVX_AddLegacyCheckBox(this, "Merge Set", nullptr);
    scaleObject = TVX_AddLegacyCheckBox(this, 206, 207);
    scale = AddEditText(TVX_LegacyText(208), 1);
    scale->SetHint("%s", TVX_LegacyText(209));
    scale->width = 150;
    scale->labelWidth = 75;
    centerObject = TVX_AddLegacyCheckBox(this, 210, 211);
    internalNames = TVX_AddLegacyCheckBox(this, 1696, 1697);
    weld = TVX_AddLegacyCheckBox(this, 83, 212);
    precision = TVX_AddLegacyGauge(this, TVX_LegacyText(85), TVX_LegacyText(86), 150, 75, 0, 10, 2);
    precision->gauge->value = 8;
    firstSeparator = AddSeparator(nullptr, 0, 0);
    importMorphs = TVX_AddLegacyCheckBox(this, 1169, 1170);
    importMaps = TVX_AddLegacyCheckBox(this, 1225, 1226);
    secondSeparator = AddSeparator(nullptr, 0, 0);
    okButton = TVX_AddLegacyCallbackButton(this, TVX_LegacyText(180), 75, OkClickedCB, this);
    asMorphTarget->Hide();
    weld->Hide();
    precision->Hide();
    MakeNonResizeable();
    width = 200;
    height = 230;
    Hide();
}

void TVX_ImportWindow::Execute(const std::string& path)
{
    using namespace import_window;
    // Cleared first, so a cancelled dialog leaves an empty name rather than the file of the
    // previous run.
    fileName.clear();
    TVX_IOManager* io = IO();
    if (!io) return;
    std::string filter;
    TVX_IOManager::GetFileDialogDescription(filter, io->ImportTypes, "All Object Files");
    if (!path.empty() && TOS::FileExists(path.c_str())) {
        fileName = path;
    } else {
        std::string chosen;
        // Without an application there is no import folder to start from, so the reference falls
        // back on the still empty result string.
        std::string& folder = App ? App->ImportPath : chosen;
        if (!OS.ExecuteOpenFileDialogMultipleTypes(chosen, folder, filter.c_str(), "", true, nullptr)) return;
        fileName = chosen;
    }
    const std::string extension = Extension(fileName);
    // The first type with the file's extension wins, null entries are passed over, and -1 means no
    // match. With the types CR2, OBJ and SelSet, a file a.OBJ stops the loop at 1.
    int match = -1;
    for (int i = 0; i < io->ImportTypes.Count(); ++i)
        if (io->ImportTypes[i] && Is(extension, io->ImportTypes[i]->extension.c_str())) {
            match = i;
            break;
        }
    if (match < 0) {
        const char* warning = TVX_LegacyText(488);
        // The language text itself serves as the format string for the extension, so one without
        // %s is refused before it gets that far.
        if (!std::strstr(warning, "%s")) KZMThrowException("Line 488 in Language.dat is invalid");
        OS.WarningMessage(warning, extension.c_str());
        return;
    }
    io->ImportTypes.cursorIndex = match < io->ImportTypes.Count() ? match : -1;

    // Loaded on each run, because the toolkit's import panels write the same fields and may have
    // changed them since.
    flipNormals->pressed = io->FlipNormalsOnImport;
    flipUVsH->pressed = io->FlipUVsHorizontallyOnImport;
    flipUVsV->pressed = io->FlipUVsVerticallyOnImport;
    internalNames->pressed = io->UseInternalNameforGroups;
    scaleObject->pressed = io->ScaleOnImport;
    centerObject->pressed = io->CenterOnImport;
    weld->pressed = io->WeldOnImport;
    if (TVX_UtilityManager* utility = Utility()) precision->gauge->SetValue(utility->WeldThreshold, false);
    // The field holds percent, the IO manager a plain factor: 0.5 is shown as 50, and OkClickedCB
    // divides 50 by 100 to get 0.5 back.
    scale->field->SetFloatValue(100.0f * io->ScaleFactor, nullptr, false);
    importMorphs->pressed = io->ImportMorphs;
    importMaps->pressed = io->ImportMaps;

    // Update can show this box but does not have it in its hide list, so a file of another type
    // must hide it here.
    TVX_ShowLegacyNodes({asMorphTarget}, Is(extension, "OBJ"));
    if (Is(extension, "SelSet") || Is(extension, "MorSet")) {
        // One box serves both kinds of set, so it is loaded from the flag that belongs to the
        // extension; OkClickedCB picks the flag the same way.
        mergeSet->pressed = Is(extension, "SelSet") ? io->MergeSelectionSets : io->MergeMorphSets;
        mergeSet->Show();
    } else {
        mergeSet->Hide();
    }
    if (Is(extension, "DisplayGroupSet")) {
        // There are no options to ask for, so neither Update nor the dialog runs; fileName is
        // already set for the handler.
        KZMEvents_PushEvent(11027);
        return;
    }
    // Has to come before the dialog, or the window would open with the nodes of the previous file.
    Update();
    TGui_Window::Execute();
}

// Goes back to a known state first, hiding the nodes that depend on the type and enabling the
// options, then turns on what the extension needs. It can therefore run repeatedly, for a new file
// or after a change of the morph target box.
void TVX_ImportWindow::Update()
{
    using namespace import_window;
    TVX_ShowLegacyNodes({mergeSet, scaleObject, internalNames, flipNormals, flipUVsH, flipUVsV, scale, centerObject, weld, precision,
          importMorphs, importMaps, firstSeparator},
         false);
    // Undoes the disabling done below for a morph target, which would otherwise carry over to the
    // next file.
    TVX_EnableLegacyNodes({internalNames, scaleObject, flipNormals, flipUVsH, flipUVsV, scale, centerObject, weld, precision, importMaps},
           true);
    const std::string extension = Extension(fileName);
    if (Is(extension, "OBJ")) {
        SetName(TVX_LegacyText(203), true);
        SetHint("%s", "");
        TVX_ShowLegacyNodes({scaleObject, internalNames, flipNormals, flipUVsH, flipUVsV, scale, centerObject, weld, precision,
              importMaps, asMorphTarget},
             true);
        // OkClickedCB hands a morph target straight to ImportMorph and does not store the scale,
        // flip and centre options, so the nodes stay in view but cannot be changed.
        if (asMorphTarget->pressed)
            TVX_EnableLegacyNodes({scaleObject, flipNormals, flipUVsH, flipUVsV, scale, centerObject, weld, precision, importMaps},
                   false);
        secondSeparator->Show();
    } else if (Is(extension, "CR2") || Is(extension, "CRZ")) {
        SetName(TVX_LegacyText(348), true);
        SetHint("%s", TVX_LegacyText(349));
        TVX_ShowLegacyNodes({weld, precision, importMorphs, importMaps, secondSeparator}, true);
    } else if (Is(extension, "SelSet") || Is(extension, "MorSet")) {
        SetName("Import Selectin Set", true);
        SetHint("%s", "");
        mergeSet->Show();
    } else if (Is(extension, "DisplayGroupSet")) {
        SetName("Import Layer Set", true);
        SetHint("%s", "");
    }
}

// Sets the caption before the base class does its sizing, so that step already finds the current
// text; a value of 8 reads 8.00.
void TVX_ImportWindow::UpdateSize()
{
    char caption[64];
    std::snprintf(caption, sizeof caption, "%.2f", precision->gauge->GetValue());
    precision->gauge->SetName(caption, false);
    TGui_Window::UpdateSize();
}

bool TVX_ImportWindow::OkClickedCB(KZMEvent* event)
{
    using namespace import_window;
    auto* window = GetThingyFromID<TVX_ImportWindow>(event->GetOwnerID());
    TVX_IOManager* io = IO();
    if (!window || !io) return false;
    // The weld option, its threshold and the map option are stored for any file type; the others
    // are stored in the branch of the type that uses them.
    io->WeldOnImport = window->weld->pressed;
    if (TVX_UtilityManager* utility = Utility()) utility->WeldThreshold = window->precision->gauge->GetValue();
    io->ImportMaps = window->importMaps->pressed;
    // Hidden before the merge question, so answering no closes the window too. The weld and map
    // options are stored by then, but the merge flag keeps its old value and nothing is queued.
    window->Hide();
    const std::string extension = Extension(window->fileName);
    if (Is(extension, "OBJ")) {
        if (window->asMorphTarget->visible && window->asMorphTarget->pressed) {
            // The morph is imported right here instead of through a queued import command, and
            // 12022 is queued after that call.
            io->ImportMorph(window->fileName.c_str());
            KZMEvents_PushEvent(12022);
        } else {
            io->FlipNormalsOnImport = window->flipNormals->pressed;
            io->FlipUVsHorizontallyOnImport = window->flipUVsH->pressed;
            io->FlipUVsVerticallyOnImport = window->flipUVsV->pressed;
            io->ScaleOnImport = window->scaleObject->pressed;
            io->UseInternalNameforGroups = window->internalNames->pressed;
            io->ScaleFactor = window->scale->field->GetFloatValue() / 100.0f;
            io->CenterOnImport = window->centerObject->pressed;
            KZMEvents_PushEvent(11006);
        }
    } else if (Is(extension, "CR2") || Is(extension, "CRZ")) {
        io->ImportMorphs = window->importMorphs->pressed;
        KZMEvents_PushEvent(11005);
    } else if (Is(extension, "SelSet") || Is(extension, "MorSet")) {
        const bool selections = Is(extension, "SelSet");
        const bool merge = window->mergeSet->pressed;
        // Merging goes ahead without a question; replacing a set needs a yes.
        if (!merge &&
            !OS.MessageYesNo("%s", selections ? "This action will replace your existing selection set.\n\nAre you sure that "
                                          "you would like to replace the current selection set?"
                                        : "This action will replace your existing morph set.\n\nAre you sure that "
                                          "you would like to replace the current morph set?"))
            return false;
        (selections ? io->MergeSelectionSets : io->MergeMorphSets) = merge;
        KZMEvents_PushEvent(selections ? 11023 : 11025);
    } else if (Is(extension, "DisplayGroupSet")) {
        KZMEvents_PushEvent(11027);
    }
    return true;
}
