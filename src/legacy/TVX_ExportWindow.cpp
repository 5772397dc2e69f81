/*
 * Lets the user pick an export type and its options, asks for a file name and queues the event
 * that does the export. The IO manager holds the lasting state: Execute copies its options into
 * the check boxes, Update shows the controls that fit the chosen type, and the OK callback copies
 * the options back. The chosen row travels through the manager's ExportTypes.cursorIndex, which
 * Update treats as the authority over the list. The export itself runs later from the event queue,
 * so file name and options must be stored before the event is pushed.
 */
#include "legacy/TVX_ExportWindow.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/TOS.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_CollapsiblePanel.h"
#include "glkit/TGui_EditField.h"
#include "glkit/TGui_ListBox.h"
#include "glkit/TGui_Text.h"
#include "io/TVX_IOManager.h"
#include "legacy/TVX_LegacyWidgets.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_Object.h"

namespace export_window {

TVX_IOManager* IO() { return TVX_Hub() ? TVX_Hub()->IOManager() : nullptr; }
TVX_ObjectManager* Objects() { return TVX_Hub() ? TVX_Hub()->ObjectManager() : nullptr; }
// Null when the hub, its object manager or a current mesh is absent, so callers test one pointer
// for all three.
TVX_Mesh* CurrentMesh() { return Objects() ? Objects()->GetCurrentMesh() : nullptr; }

bool Is(const std::string& shortName, const char* name) { return KZMstrcmpi(shortName.c_str(), name) == 0; }


TGui_EditText* Field(TGui_Node* window, const char* caption)
{
    TGui_EditText* edit = window->AddEditText(caption, 0);
    edit->width = 210;
    return edit;
}

// Written as a negated "greater than", so a component that is not a number also counts as zero.
bool Zero(const float* delta) { return !(std::fabs(delta[0]) > 1e-30f || std::fabs(delta[1]) > 1e-30f || std::fabs(delta[2]) > 1e-30f); }

bool HasDeformation(TVX_Morph* morph)
{
    // A compressed morph is searched through its stored deltas, any other vertex by vertex. Both
    // stop at the first delta that is not zero.
    if (morph->IsCompressed()) {
        for (TVX_MorphDelta* d = morph->BeginDeltas(); d && d != morph->EndDeltas(); ++d)
            if (!Zero(d->delta)) return true;
        return false;
    }
    for (int i = 0; i < morph->GetVCount(); ++i)
        if (!Zero(morph->GetVertexC(i))) return true;
    return false;
}

// The CR2 questions; false at the first "no".
bool ConfirmCharacterExport(const TVX_IOManager& io)
{
    // Auto rigging without saving a new OBJ has to be confirmed before the morphs are looked at.
    if (io.CR2AutoRig && !io.CR2SaveNewOBJ &&
        !OS.MessageYesNo(TVX_LegacyText(1162), TVX_LegacyText(581), TVX_LegacyText(583), TVX_LegacyText(581)))
        return false;
    TVX_Mesh* mesh = CurrentMesh();
    if (!mesh) return true;
    bool anyDelta = false, anyValue = false;
    // The two flags are gathered over the whole queue and may come from different morphs: a shaped
    // morph at strength 0 and an empty one at strength 1 set both.
    for (auto queue = mesh->GetMorphQueue(); !queue.IsEmpty(); queue++) {
        TVX_Morph* morph = queue.Front();
        anyDelta = anyDelta || HasDeformation(morph);
        anyValue = anyValue || std::fabs(morph->strength) > 1e-30f;
    }
    // This question needs both flags and the next needs one of them missing, so at most one of the
    // two is asked.
    if (io.CR2SaveNewOBJ && anyDelta && anyValue && !OS.MessageYesNo("%s", TVX_LegacyText(1164))) return false;
    if (io.CR2AutoRig && (!anyDelta || !anyValue) && !OS.MessageYesNo(TVX_LegacyText(1163), TVX_LegacyText(581)))
        return false;
    return true;
}

int HighlightedObjects()
{
    int count = 0;
    if (TVX_ObjectManager* objects = Objects())
        for (auto queue = objects->GetObjectQueue(0); !queue.IsEmpty(); queue++) count += queue.Front()->MultiSelected();
    return count;
}

}  // namespace export_window

TVX_ExportWindow::TVX_ExportWindow(TGui_Node* parent) : TGui_Window(parent)
{
    using namespace export_window;
    autoPositionChildren = true;
    chooseText = AddText(TVX_LegacyText(632), 0, 0, nullptr);
    typeList = AddListBox();
    typeList->clickEvent = std::make_unique<KZMEvent>(12020);
    if (TVX_IOManager* io = IO())
        for (int i = 0; i < io->ExportTypes.Count(); ++i)
            typeList->AddItem(io->ExportTypes[i] ? io->ExportTypes[i]->description.c_str() : "", 0);
    typeList->width = 200;
    typeList->UpdateSize();
    // Five units plus the height of each row: three rows of 12 give 41.
    typeList->height = 5;
    for (TGui_Node* item = typeList->firstChild; item; item = item->nextSibling) typeList->height += item->height;
    // A negative cursorIndex means no remembered type, and the first row is selected instead.
    typeList->SetIndex(IO() && IO()->ExportTypes.cursorIndex >= 0 ? IO()->ExportTypes.cursorIndex : 0);
    separator1 = AddSeparator(nullptr, 0, 0);
    wizardButton = TVX_AddLegacyCommandButton(this, "CR2 Export Wizard", 12025);
    wizardButton->autoSize = false;
    wizardButton->width = 210;
    for (float& c : wizardButton->textColor) c = 0;
    morphName = Field(this, "Name");
    morphName->SetHint("%s", "This is the current morph, and it will be injected into the specified MOR injection channel.");
    // The field only displays the current morph's name, which Execute fills in; the user edits the
    // channel.
    morphName->Disable();
    channel = Field(this, "Channel");
    channel->field->SetText("PBMCC_01");
    verticesOnly = TVX_AddLegacyCheckBox(this, 191, 192);
    groups = TVX_AddLegacyCheckBox(this, 193, 194);
    separateFiles = TVX_AddLegacyCheckBox(this, 195, 196);
    internalNames = TVX_AddLegacyCheckBox(this, 1696, 1697);
    changedGroups = TVX_AddLegacyCheckBox(this, 197, 198);
    separator2 = AddSeparator(nullptr, 0, 0);
    autoRig = TVX_AddLegacyCheckBox(this, 581, 582);
    saveNewOBJ = TVX_AddLegacyCheckBox(this, 583, 584);
    separator3 = AddSeparator(nullptr, 0, 0);
    fullBodyMorphs = TVX_AddLegacyCheckBox(this, "Setup Full Body Morphs", nullptr);
    exportMorphs = TVX_AddLegacyCheckBox(this, 640, 641);
    separator4 = AddSeparator(nullptr, 0, 0);
    // The window is passed as the event's owner, which is how the static callback finds it again.
    okButton = TVX_AddLegacyCallbackButton(this, TVX_LegacyText(180), 75, OkClickedCB, this);
    width = 200;
    height = 180;
    MakeNonResizeable();
    SetName(TVX_LegacyText(5), true);
    Hide();
}

std::string TVX_ExportWindow::ChannelName() const { return channel->field->GetText(); }

// Null without an IO manager or with no valid row selected; the entry itself may be null too, so
// callers test the result.
ImportExportInfo* TVX_ExportWindow::SelectedRecord() const
{
    TVX_IOManager* io = export_window::IO();
    const int index = typeList->selectedIndex;
    if (!io || index < 0 || index >= io->ExportTypes.Count()) return nullptr;
    return io->ExportTypes[index];
}

void TVX_ExportWindow::Execute()
{
    using namespace export_window;
    TVX_IOManager* io = IO();
    if (!io) return;
    // The options are loaded afresh at each opening, so ticks left from a cancelled run do not
    // come back unless they were stored.
    verticesOnly->pressed = io->ExportVerticesOnly;
    groups->pressed = io->ExportGroups;
    separateFiles->pressed = io->ExportGroupsAsSeparateFiles;
    internalNames->pressed = io->UseInternalNameforGroups;
    changedGroups->pressed = io->ExportChangedGroups;
    exportMorphs->pressed = io->ExportMorphs;
    fullBodyMorphs->pressed = io->CR2SetupFullBodyMorphs;
    if (TVX_Mesh* mesh = CurrentMesh()) {
        if (TVX_Morph* morph = mesh->GetCurrentMorph()) {
            morphName->field->SetText(morph->GetName());
            // The channel is open for editing only when there is a morph to inject. Without a
            // current mesh both fields stay as they were.
            channel->Enable();
        } else {
            morphName->field->SetText("<no current morph>");
            channel->Disable();
        }
    }
    autoRig->pressed = io->CR2AutoRig;
    saveNewOBJ->pressed = io->CR2SaveNewOBJ;
    // Runs before the base class opens the window, so that it appears with the controls of the
    // remembered type.
    Update();
    TGui_Window::Execute();
}

void TVX_ExportWindow::Update()
{
    using namespace export_window;
    TVX_IOManager* io = IO();
    if (!io) return;
    // The controls special to CR2 and MOR are hidden first; the branch for the chosen type below
    // brings back those it needs.
    TVX_ShowLegacyNodes({channel, autoRig, saveNewOBJ, separator3, morphName}, false);
    TVX_Object* object = Objects() ? Objects()->GetCurrentObject() : nullptr;
    const char* objectName = object ? object->GetName() : "";
    // A character is recognised by its object name alone, which must contain ".CR2" or ".CRZ".
    const bool fromCharacter = KZMstrstri(objectName, ".CR2") || KZMstrstri(objectName, ".CRZ");
    for (TGui_Node* item = typeList->firstChild; item; item = item->nextSibling) {
        const char* caption = item->GetName();
        // Other rows are left alone. CR2 and MOR rows are enabled only for a character, and
        // otherwise carry text 405 as their hint.
        if (!std::strstr(caption, "CR2") && !std::strstr(caption, "MOR")) continue;
        item->SetEnabled(fromCharacter);
        item->SetHint("%s", fromCharacter ? caption : TVX_LegacyText(405));
    }
    // A reference, so resetting it to -1 also clears the manager's remembered type, while the list
    // falls back to row 0.
    int& index = io->ExportTypes.cursorIndex;
    if (index < 0 || index >= io->ExportTypes.Count()) {
        index = -1;
        typeList->SetIndex(0);
    } else {
        typeList->SetIndex(index);
    }
    // Read after the list has been set, so the branches below see the row that is now selected.
    ImportExportInfo* record = SelectedRecord();
    if (!record) return;
    const std::string& type = record->shortName;
    TGui_Node* const optionNodes[] = {verticesOnly, groups, separateFiles, internalNames, changedGroups, separator2};
    const auto showOptions = [&](bool shown) {
        for (TGui_Node* node : optionNodes) TVX_ShowLegacyNodes({node}, shown);
    };
    if (Is(type, "Maps") || Is(type, "MAT (PZ2)")) {
        showOptions(false);
        TVX_ShowLegacyNodes({fullBodyMorphs, exportMorphs, wizardButton, channel}, false);
    } else if (Is(type, "OBJ")) {
        showOptions(true);
        TVX_ShowLegacyNodes({fullBodyMorphs, exportMorphs, wizardButton}, false);
    } else if (Is(type, "Sculpted Prim") || Is(type, "SelSet") || Is(type, "DisplayGroupSet") || Is(type, "MorSet")) {
        showOptions(false);
        TVX_ShowLegacyNodes({fullBodyMorphs, exportMorphs, wizardButton}, false);
    } else if (Is(type, "CR2")) {
        showOptions(false);
        // The export morphs box, the full body box and the wizard button belong to CR2 alone; the
        // other branches hide them.
        TVX_ShowLegacyNodes({fullBodyMorphs, exportMorphs, wizardButton, autoRig, saveNewOBJ, separator3}, true);
    } else if (Is(type, "MOR (PZ2)")) {
        showOptions(false);
        TVX_ShowLegacyNodes({fullBodyMorphs, exportMorphs, wizardButton}, false);
        TVX_ShowLegacyNodes({channel, morphName}, true);
        // A MOR export writes the current morph, so OK is enabled only when there is one.
        if (TVX_Mesh* mesh = CurrentMesh()) okButton->SetEnabled(mesh->GetCurrentMorph() != nullptr);
    }
}

void TVX_ExportWindow::UpdateWindowOnItemClick()
{
    TVX_IOManager* io = export_window::IO();
    if (io && typeList->selectedIndex >= 0) {
        const int index = typeList->selectedIndex;
        // The click must be stored before Update, which selects the row from cursorIndex and would
        // otherwise put the old one back.
        io->ExportTypes.cursorIndex = index < io->ExportTypes.Count() ? index : -1;
    }
    Update();
}

// Sets the list only. The remembered cursorIndex is not written here, and Update selects by that
// index.
void TVX_ExportWindow::SelectType(int entry) { typeList->SetIndex(entry); }

// False means nothing was queued and the window stays open: no record, a "no" to a question or a
// cancelled file dialog. The options reach the IO manager in steps, so how far the callback got
// decides which are stored.
bool TVX_ExportWindow::OkClickedCB(KZMEvent* event)
{
    using namespace export_window;
    auto* window = GetThingyFromID<TVX_ExportWindow>(event->GetOwnerID());
    TVX_IOManager* io = IO();
    if (!window || !io) return false;
    ImportExportInfo* record = window->SelectedRecord();
    if (!record) return false;
    const std::string type = record->shortName;
    // "MOR (PZ2)" and "MAT (PZ2)" both save as PZ2; any other type name serves as its own
    // extension.
    const std::string extension = type.find("(PZ2)") != std::string::npos ? "PZ2" : type;
    char typeName[256];
    std::snprintf(typeName, sizeof typeName, TVX_LegacyText(631), type.c_str());
    std::string defaultName;
    if (TVX_Object* object = Objects() ? Objects()->GetCurrentObject() : nullptr) {
        std::string objectExtension;
        // The file dialog suggests the current object's name without its extension, or an empty
        // name when there is no object.
        GetExtensionFromFileName(object->GetName(), &defaultName, objectExtension);
    }
    // Cleared early so that a cancelled export does not leave the previous file name behind.
    window->fileName.clear();
    // Maps need no file name here, so the event is queued and the window closed before any dialog
    // or option is handled.
    if (Is(type, "Maps")) {
        KZMEvents_PushEvent(11020);
        window->Hide();
        return true;
    }
    if (Is(type, "CR2")) {
        // Stored before the questions because ConfirmCharacterExport reads them from the manager.
        // They stay stored even after a "no".
        io->CR2AutoRig = window->autoRig->pressed;
        io->CR2SaveNewOBJ = window->saveNewOBJ->pressed;
        io->CR2SetupFullBodyMorphs = window->fullBodyMorphs->pressed;
        if (!ConfirmCharacterExport(*io)) return false;
    }
    // These exports have no single file name, so a marker takes its place and the file dialog is
    // skipped. An OBJ export counts as multiple from two highlighted objects on.
    if (Is(type, "Sculpted Prim") || (Is(type, "OBJ") && HighlightedObjects() > 1)) {
        window->fileName = "<MULTIPLE>";
    } else {
        std::string chosen;
        // This refers to the application's ExportPath itself, not a copy; without an application
        // the local string stands in.
        std::string& folder = App ? App->ExportPath : chosen;
        if (!OS.ExecuteSaveFileDialog(chosen, folder, typeName, extension.c_str(), defaultName.c_str(), true))
            return false;
        window->fileName = chosen;
    }
    // Reached only once a name is settled, so cancelling the dialog leaves these options
    // unchanged.
    io->ExportMorphs = window->exportMorphs->pressed;
    io->UseInternalNameforGroups = window->internalNames->pressed;
    io->CR2SetupFullBodyMorphs = window->fullBodyMorphs->pressed;
    window->Hide();
    if (Is(type, "OBJ")) {
        // These four matter to OBJ alone, so other types leave the manager's values as they are.
        io->ExportVerticesOnly = window->verticesOnly->pressed;
        io->ExportGroups = window->groups->pressed;
        io->ExportGroupsAsSeparateFiles = window->separateFiles->pressed;
        io->ExportChangedGroups = window->changedGroups->pressed;
        KZMEvents_PushEvent(11021);
    } else if (Is(type, "Sculpted Prim")) {
        KZMEvents_PushEvent(new KZMEvent(
            +[](KZMEvent*) {
                TVX_IOManager* manager = IO();
                return manager && manager->ExportSculptedPrim();
            },
            0u, 0));
    } else if (Is(type, "CR2")) {
        KZMEvents_PushEvent(11030);
    } else if (Is(type, "SelSet")) {
        KZMEvents_PushEvent(11022);
    } else if (Is(type, "MorSet")) {
        KZMEvents_PushEvent(11024);
    } else if (Is(type, "DisplayGroupSet")) {
        KZMEvents_PushEvent(11026);
    } else if (Is(type, "MOR (PZ2)")) {
        TVX_Mesh* mesh = CurrentMesh();
        // The morph is checked again here, and without one no event is queued.
        if (mesh && mesh->GetCurrentMorph()) KZMEvents_PushEvent(11028);
    } else if (Is(type, "MAT (PZ2)")) {
        KZMEvents_PushEvent(11029);
    }
    return true;
}
