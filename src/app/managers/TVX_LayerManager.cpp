/*
 * Manages a fixed array of display groups whose membership is stored in the polygons themselves,
 * one bit per group, so a polygon can belong to several groups at once. Operations turn the
 * current, highlighted or built-in groups into a bit mask and apply it to the polygons of the
 * objects that the object manager lists. Undo is recorded before anything is written, since the
 * records need the old values, and changes to locking, hiding or membership usually end in
 * RefreshFlags. A group's number is its slot, so deleting a group moves the higher user groups and
 * their bits down.
 */
#include "app/managers/TVX_LayerManager.h"

#include <cmath>
#include <string>
#include <vector>

#include "app/TVX_AppTexts.h"
#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/TVX_UniqueNames.h"
#include "core/KZMEvent.h"
#include "core/KZMRandom.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "mesh/TKZMParallel.h"
#include "mesh/TVX_TreeGroup.h"
#include "render/raster/TVX_Layer.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace {

// Numbers in the language table. Those fetched through TVX_FormatText are used as printf formats,
// so their arguments have to agree with the text: kTextAdding takes a group name, for instance,
// and kTextAddingHighlighted a count.
constexpr int kTextAllPolygons = 544;
constexpr int kTextDisplayGroup = 545;
constexpr int kTextStateChange = 1322;
constexpr int kTextColour = 658;
constexpr int kTextDarkColour = 1330;
constexpr int kTextNoFreeSlot = 1336;
constexpr int kTextCreate = 1332;
constexpr int kTextLayerCreated = 1337;
constexpr int kTextCannotDelete = 1338;
constexpr int kTextDelete = 1334;
constexpr int kTextChooseGroup = 1086;
constexpr int kTextAdding = 1103;
constexpr int kTextAddingHighlighted = 1339;
constexpr int kTextAdded = 1183;
constexpr int kTextAddedHighlighted = 1343;
constexpr int kTextNothingSelected = 1184;
constexpr int kTextLocking = 1004;
constexpr int kTextHiding = 1013;
constexpr int kTextRemoved = 1345;
constexpr int kTextRemovedHighlighted = 1346;
constexpr int kTextNothingRemoved = 1185;
constexpr int kTextObjectsAdded = 1348;
constexpr int kTextObjectsRemoved = 1349;
constexpr int kTextSelectGroups = 711;
constexpr int kTextSelected = 1350;
constexpr int kTextUnselected = 1351;
constexpr int kTextUnlocking = 1005;
constexpr int kTextUnhiding = 1002;
constexpr int kTextNoLocked = 1003;
constexpr int kTextNoHidden = 1006;
constexpr int kTextUnlockGroupsToo = 106;
constexpr int kTextUnhideGroupsToo = 107;

// Group n from 1 to 31 owns bit n - 1 of a polygon's displayGroupFlags, and group 0 is addressed
// by bit 31. The hidden group 30 therefore owns 0x20000000 and the locked group 31 owns
// 0x40000000.
constexpr int kHiddenGroup = 30;
constexpr int kLockedGroup = 31;
constexpr int kUserGroups = 29;  // 1 to 29
// Polygons with a weight above 0.0499 carry this mark after the selection lists are built.
constexpr uint32_t kStronglySelected = TVX_Polygon_StronglySelected;

// Null without a hub, or while its slot holds a manager of another class. This helper's callers
// and the wrappers below test for null, so layer edits still work when a service is absent, only
// without its undo record or display effect.
TVX_SelectionManager* Selections() { return TVX_Hub() ? TVX_Hub()->SelectionManager() : nullptr; }

void FlashLayerColors()
{
    if (TVX_ViewportServices* viewports = TVX_HubViewports()) viewports->SetFlashLayerColors();
}

void RecordLayerStates(const char* text)
{
    if (TVX_UndoManager* undo = TVX_HubUndo()) undo->SetupUndoForLayerStates(text);
}

void RecordLayerAssignments(TVX_Object* object, const char* text)
{
    if (TVX_UndoManager* undo = TVX_HubUndo()) undo->SetupUndoForLayerAssignments(object, text);
}

void BeforeSelect(const char* text)
{
    if (TVX_SelectionManager* selections = Selections()) selections->BeforeSelect(text);
}

bool SelectingPolygons() { return App && App->SelectionType == eSelectionType_Polygons; }

// Hidden sets the Hidden flag and clears the lock; locked the reverse; normal clears both.
void ApplyState(TVX_Layer* group, int state)
{
    group->SetFlag(TVX_Layer_Hidden, state == 2);
    group->Locked = state == 1 ? 1 : 0;
}

// Serves both as a measure of brightness, when given a colour, and as the distance between two
// colours, when given their difference.
float Length(const float* rgb) { return std::sqrt(rgb[0] * rgb[0] + rgb[1] * rgb[1] + rgb[2] * rgb[2]); }

}  // namespace

TVX_LayerManager::TVX_LayerManager() : DisplayGroupTree(std::make_unique<TVX_TopTreeGroup>())
{
    SetName("%s", "TVX_LayerManager");
    DisplayGroupTree->SetName("%s", "Display Groups");
    DisplayGroupTree->SetPropertyBool("NO_RENAME", true);
    InitializeLayers();
}

TVX_LayerManager::~TVX_LayerManager()
{
    // The tree lists the groups without owning them.
    DisplayGroupTree->ClearAllItemsInTree();
}

// Sets the number alone: unlike ChangeLayer it highlights nothing, pushes no event and does not
// touch the objects.
void TVX_LayerManager::UseDefaultSettings() { CurrentDisplayGroup = 0; }

void TVX_LayerManager::InitializeLayers()
{
    // The assignments in the loop destroy any groups from an earlier call, so the tree must let go
    // of its pointers to them first.
    DisplayGroupTree->ClearAllItemsInTree();
    for (int i = 0; i < kCount; ++i) {
        auto group = std::make_unique<TVX_Layer>();
        group->DisplayGroupNumber = i;
        if (i == 0) {
            group->SetName("%s", Lang.GetText(kTextAllPolygons));
            group->IsSystemGroup = 1;
            group->Enable();
        } else {
            group->SetName("%s %d", Lang.GetText(kTextDisplayGroup), i);
            group->Disable();
        }
        DisplayGroups[i] = std::move(group);
    }
    // The loop has treated slots 30 and 31 like user groups, with a numbered name and disabled.
    // These lines turn them into enabled system groups whose hidden or locked state takes effect
    // on every polygon carrying their bit.
    TVX_Layer* hidden = DisplayGroups[kHiddenGroup].get();
    hidden->SetFlag(TVX_Layer_Hidden, true);
    hidden->IsSystemGroup = 1;
    hidden->SetName("%s", "Hidden Layer");
    hidden->Enable();
    TVX_Layer* locked = DisplayGroups[kLockedGroup].get();
    locked->Locked = 1;
    locked->IsSystemGroup = 1;
    locked->SetName("%s", "Locked Layer");
    locked->Enable();
    const float colours[7][3] = {{1, 0.5f, 0.5f}, {0.5f, 1, 0.5f}, {0.5f, 0.5f, 1}, {1, 0.5f, 1},
                                 {0.5f, 1, 1},    {1, 1, 1},       {1, 1, 0}};
    // Row i colours group i + 1, so group 1 gets (1, 0.5, 0.5) and group 7 gets (1, 1, 0). The
    // other groups keep the colour they were constructed with.
    for (int i = 0; i < 7; ++i)
        for (int c = 0; c < 3; ++c) DisplayGroups[i + 1]->Color[c] = colours[i][c];
}

// Null for an index outside the array. The manager keeps ownership, and a pointer obtained here
// dies when InitializeLayers runs again.
TVX_Layer* TVX_LayerManager::GetDisplayGroup(int index) const
{
    return index >= 0 && index < kCount ? DisplayGroups[index].get() : nullptr;
}

// Never returns null, but it can change state: a number out of range is quietly reset to 0, while
// a disabled group is left through ChangeLayer, which also refreshes the objects and pushes an
// event.
TVX_Layer* TVX_LayerManager::GetCurrentLayer()
{
    if (CurrentDisplayGroup > 31 || CurrentDisplayGroup < 0) {
        CurrentDisplayGroup = 0;
        return DisplayGroups[0].get();
    }
    TVX_Layer* group = DisplayGroups[CurrentDisplayGroup].get();
    if (group->IsEnabled()) return group;
    ChangeLayer(0, true);
    return DisplayGroups[0].get();
}

// Makes a group current and highlights it, leaving the highlight of the others alone; an index out
// of range means group 0. Returns false when the group was already current, in which case nothing
// is refreshed and no event is pushed, even if pushRefresh is set.
bool TVX_LayerManager::ChangeLayer(int index, bool pushRefresh)
{
    if (index < 0 || index > 31) index = 0;
    if (index == CurrentDisplayGroup) {
        DisplayGroups[index]->SetMultiSelected(true);
        return false;
    }
    FlashLayerColors();
    CurrentDisplayGroup = index;
    DisplayGroups[index]->SetMultiSelected(true);
    if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnFullSurfaceChanged();
    if (pushRefresh) KZMEvents_PushEvent(12019);
    return true;
}

// The index is 0 for normal, 1 for locked and 2 for hidden, the same coding that ApplyState takes.
// The lock is tested first, so a group with both settings counts as locked, and null counts as
// normal.
int TVX_LayerManager::GetDisplayGroupsStateIndex(const TVX_Layer* group)
{
    if (!group) return 0;
    if (group->Locked) return 1;
    if (group->HasFlag(TVX_Layer_Hidden)) return 2;
    return 0;
}

void TVX_LayerManager::SetDisplayGroupsStateByIndex(TVX_Layer* group, int state, bool alsoHighlighted)
{
    if (!group) return;
    // Locking takes the locked vertices out of the selection (UpdateLockedLayers):
    // the selection goes into the same action, so undoing the lock gives it
    // back. It is recorded first so that its replay comes after the unlock
    // (a replayed selection leaves locked vertices alone).
    if (state == 1) BeforeSelect(Lang.GetText(kTextStateChange));
    RecordLayerStates(Lang.GetText(kTextStateChange));
    ApplyState(group, state);
    // Group 0 stands for everything: its state is spread to all user groups, enabled or not, and
    // alsoHighlighted makes no difference. Groups 30 and 31 are left out, as they must stay hidden
    // and locked.
    if (group == DisplayGroups[0].get()) {
        for (int i = 1; i <= kUserGroups; ++i) ApplyState(DisplayGroups[i].get(), state);
    } else if (alsoHighlighted) {
        for (int i = 1; i <= kUserGroups; ++i) {
            TVX_Layer* other = DisplayGroups[i].get();
            if (other != group && other->IsEnabled() && other->MultiSelected()) ApplyState(other, state);
        }
    }
    RefreshFlags();
    if (state != 2) FlashLayerColors();
}

// Steps from normal to locked to hidden and back to normal: state 2 gives (2 + 1) % 3 = 0.
// Highlighted groups take the new state of `group` and do not step on from their own.
void TVX_LayerManager::ToggleDisplayGroupState(TVX_Layer* group, bool alsoHighlighted)
{
    if (!group) return;
    SetDisplayGroupsStateByIndex(group, (GetDisplayGroupsStateIndex(group) + 1) % 3, alsoHighlighted);
}

void TVX_LayerManager::ChangeDisplayGroupColor()
{
    TVX_Layer* current = GetCurrentLayer();
    // The dialog works on a copy, so the undo record below still sees the old colours and
    // cancelling leaves the group untouched.
    float colour[3] = {current->Color[0], current->Color[1], current->Color[2]};
    if (OS.ExecuteColorDialog(colour, current->Color)) {
        RecordLayerStates(Lang.GetText(kTextColour));
        for (int c = 0; c < 3; ++c) current->Color[c] = colour[c];
        KZMEvents_PushEvent(12019);  // the layer window updates itself
        // Only a warning, the dark colour is kept. A grey of 0.3 has length 0.52 and triggers it,
        // a grey of 0.4 has 0.69 and does not.
        if (Length(colour) < 0.6f) OS.WarningMessage("%s", Lang.GetText(kTextDarkColour));
        for (int i = 0; i <= kUserGroups; ++i) {
            TVX_Layer* group = DisplayGroups[i].get();
            if (group->IsEnabled() && group->MultiSelected())
                for (int c = 0; c < 3; ++c) group->Color[c] = colour[c];
        }
    }
    FlashLayerColors();
    if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnFullSurfaceChanged();
}

// Draws 1000 random colours that are bright enough and keeps the one whose nearest colour to avoid
// is farthest away. Against white, red and yellow alone, blue scores 1.41 and green only 1.0,
// because green lies close to yellow, so blue would win.
void TVX_LayerManager::GetNewLayerColor(float* rgb)
{
    // The colours a new group must stand apart from: the groups in use, white,
    // and the application's two marker colours (red and yellow).
    std::vector<const float*> avoid;
    for (int i = 0; i <= kUserGroups; ++i)
        if (DisplayGroups[i]->IsEnabled()) avoid.push_back(DisplayGroups[i]->Color);
    static const float kWhite[3] = {1, 1, 1}, kRed[3] = {1, 0, 0}, kYellow[3] = {1, 1, 0};
    avoid.push_back(kWhite);
    avoid.push_back(kRed);
    avoid.push_back(kYellow);
    float best = 0.0f;
    float result[3] = {0.5f, 0.5f, 0.5f};
    for (int accepted = 0; accepted < 1000;) {
        float candidate[3];
        for (float& channel : candidate) channel = static_cast<float>(KZMrandom(256)) / 255.0f;
        if (!(Length(candidate) > 0.6f)) continue;  // too dark: drawn again, not counted
        ++accepted;
        // Larger than any distance between two colours, which is at most the square root of 3,
        // about 1.73, so the first comparison always replaces it.
        float distance = 100.0f;
        for (const float* colour : avoid) {
            const float d[3] = {candidate[0] - colour[0], candidate[1] - colour[1], candidate[2] - colour[2]};
            distance = std::min(distance, Length(d));
        }
        if (distance > best) {
            best = distance;
            for (int c = 0; c < 3; ++c) result[c] = candidate[c];
        }
    }
    // Written only after the search, because `rgb` may be the colour of an enabled group and so be
    // one of the entries in `avoid`, as it is when CreateNewDisplayGroup calls.
    for (int c = 0; c < 3; ++c) rgb[c] = result[c];
}

void TVX_LayerManager::CreateNewDisplayGroup(const char* name)
{
    // The name is chosen before the new slot is enabled, so the slot's leftover name is not among
    // those it is checked against. A name passed in by the caller is used as it is, without a
    // uniqueness test.
    std::string chosen;
    if (name)
        chosen = name;
    else
        GetUniqueLayerName("New Layer", chosen);
    // Takes the lowest disabled user slot. 0 can stand for "none free" because group 0 is never a
    // candidate.
    int slot = 0;
    for (int i = 1; i <= kUserGroups && slot == 0; ++i)
        if (!DisplayGroups[i]->IsEnabled()) slot = i;
    if (slot == 0) {
        OS.WarningMessageNoRepeat(TVX_FormatText(kTextNoFreeSlot), 30);
        return;
    }
    // Every object is recorded, not just the selected ones, and before any group changes.
    if (TVX_ObjectManager* objects = TVX_Objects())
        for (TVX_Queue<TVX_Object*> queue = objects->GetObjectQueue(0); !queue.IsEmpty(); queue++)
            RecordLayerAssignments(queue.Front(), Lang.GetText(kTextCreate));
    RecordLayerStates(nullptr);
    TVX_Layer* group = DisplayGroups[slot].get();
    group->Enable();
    // All highlights are cleared before ChangeLayer sets the new group's.
    // AddCurrentSelectionToLayer below also adds to highlighted groups, so a leftover highlight
    // would put the selection into old groups as well.
    for (int i = 0; i <= kUserGroups; ++i) DisplayGroups[i]->SetMultiSelected(false);
    ChangeLayer(slot, true);
    group->SetName("%s", chosen.c_str());
    group->Locked = 0;
    group->SetFlag(TVX_Layer_Hidden, false);
    GetNewLayerColor(group->Color);
    OS.PrintMessage(TVX_FormatText(kTextLayerCreated), chosen.c_str());
    // Undo has been recorded above and the creation has been announced, so both are switched off
    // here. An empty selection simply leaves the new group empty.
    AddCurrentSelectionToLayer(group, false, false, nullptr);
    KZMEvents_PushEvent(12019);
}

// Removes a user group by moving every higher one down a slot, in the array and in the polygons'
// bits alike. `index` must be 1 to 29, since the shifts below use index - 1. It records no undo;
// DeleteDisplayGroups does that beforehand.
void TVX_LayerManager::DeleteGroup(int index)
{
    for (int i = index; i < kUserGroups; ++i) {
        TVX_Layer* target = DisplayGroups[i].get();
        const TVX_Layer* source = DisplayGroups[i + 1].get();
        target->Copy(source);
        // The highlight has to travel with its group, because DeleteDisplayGroups finds the next
        // group to delete by it.
        target->SetMultiSelected(source->MultiSelected());
    }
    DisplayGroups[kUserGroups]->Disable();
    DisplayGroups[kUserGroups]->SetMultiSelected(false);
    // The membership bits of the groups above move down one with their slots.
    const uint32_t below = (1u << (index - 1)) - 1;  // bits of groups under `index`
    const uint32_t kept = 0x60000000u | 0x80000000u;  // groups 30 and 31, and the unused bit 31
    TVX_ObjectManager* objects = TVX_Objects();
    if (!objects) return;
    for (TVX_Queue<TVX_Object*> queue = objects->GetObjectQueue(0); !queue.IsEmpty(); queue++) {
        TVX_Mesh* mesh = queue.Front()->GetMesh();
        if (!mesh) continue;
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            uint32_t& word = mesh->GetPolygon(p).displayGroupFlags;
            // With index 3, a polygon in groups 3 and 5 has the word 0x14. Shifting right by 3
            // gives 2 and shifting back by index - 1 gives 0x8, the bit of group 4, where group 5
            // now lives. The bit of group 3 itself is in neither part and drops out.
            const uint32_t above = (word >> index) & ((1u << (28 - (index - 1))) - 1);  // bits index .. 28
            word = (word & (below | kept)) | (above << (index - 1));
        }
    }
}

void TVX_LayerManager::DeleteDisplayGroups()
{
    const int current = CurrentDisplayGroup;
    if (current == 0 || current == kHiddenGroup || current == kLockedGroup) {
        OS.WarningMessage("%s", Lang.GetText(kTextCannotDelete));
        return;
    }
    // All objects are recorded because deleting a group can shift bits in any polygon, whether it
    // was a member or not.
    if (TVX_ObjectManager* objects = TVX_Objects())
        for (TVX_Queue<TVX_Object*> queue = objects->GetObjectQueue(0); !queue.IsEmpty(); queue++)
            RecordLayerAssignments(queue.Front(), Lang.GetText(kTextDelete));
    RecordLayerStates(nullptr);
    if (current >= 1 && current <= kUserGroups) DeleteGroup(current);
    // The search starts afresh after each deletion because slot numbers go stale: with 3 and 5
    // highlighted, deleting 3 moves the other to slot 4. Each pass removes one highlighted group,
    // which ends the loop.
    for (;;) {
        int lowest = 0;
        for (int i = 1; i <= kUserGroups && lowest == 0; ++i)
            if (DisplayGroups[i]->IsEnabled() && DisplayGroups[i]->MultiSelected()) lowest = i;
        if (lowest == 0) break;
        DeleteGroup(lowest);
    }
    // The old current number now names whichever group moved into that slot, or a disabled one, so
    // group 0 becomes current.
    ChangeLayer(0, true);
}

// Collects the bits of the enabled, highlighted user groups and counts them. With groups 2 and 5
// highlighted the mask is 0x2 | 0x10 = 0x12 and the count is 2.
uint32_t TVX_LayerManager::HighlightedUserGroupMask(int& highlighted)
{
    uint32_t mask = 0;
    highlighted = 0;
    for (int i = 1; i <= kUserGroups; ++i) {
        if (!DisplayGroups[i]->IsEnabled() || !DisplayGroups[i]->MultiSelected()) continue;
        mask |= 1u << (i - 1);
        ++highlighted;
    }
    return mask;
}

// Adds the highlighted groups only when the current one is a user group, so for 0, 30 and 31 the
// count is 0. The count also leaves out a current group that is not highlighted.
// CurrentDisplayGroup must already be within 0 to 31.
uint32_t TVX_LayerManager::CurrentGroupMask(int& highlighted)
{
    const int g = CurrentDisplayGroup;
    uint32_t mask = g == 0 ? 0x80000000u : 1u << (g - 1);
    highlighted = 0;
    if (g >= 1 && g <= kUserGroups) mask |= HighlightedUserGroupMask(highlighted);
    return mask;
}

// To be called once group states or membership bits have changed. The lock and visibility flags
// are derived from them and are brought up to date before the shape change is announced.
void TVX_LayerManager::RefreshFlags()
{
    TVX_ObjectManager* objects = TVX_Objects();
    if (!objects) return;
    objects->UpdateLockedLayers();
    objects->UpdateVisibleLayers();
    objects->OnShapeChanged(true, true, true);
}

void TVX_LayerManager::AddSelectionToCurrentDisplayGroup()
{
    // A disabled current group falls back to group 0 here, which is a system group and so ends in
    // the request to choose one.
    TVX_Layer* current = GetCurrentLayer();
    if (current->IsSystemGroup) {
        OS.PrintMessage("%s", Lang.GetText(kTextChooseGroup));
        return;
    }
    AddCurrentSelectionToLayer(current, true, true, nullptr);
}

// Adds the selected polygons to `group` and, if it is a user group, to all highlighted user groups
// as well. A non-empty `text` replaces the wording of the undo record and also silences the
// closing messages, even with `report` set.
void TVX_LayerManager::AddCurrentSelectionToLayer(TVX_Layer* group, bool recordUndo, bool report, const char* text)
{
    if (!group) return;
    if (recordUndo) BeforeSelect("");
    const int g = group->DisplayGroupNumber;
    uint32_t mask = g == 0 ? 0x80000000u : 1u << (g - 1);
    int highlighted = 0;
    if (g >= 1 && g <= kUserGroups) mask |= HighlightedUserGroupMask(highlighted);
    const bool hasText = text && *text;
    std::string recordText;
    if (hasText) {
        recordText = text;
    } else {
        char buffer[1000];
        if (highlighted < 2)
            snprintf(buffer, sizeof buffer, TVX_FormatText(kTextAdding), group->GetName());
        else
            snprintf(buffer, sizeof buffer, TVX_FormatText(kTextAddingHighlighted), highlighted);
        recordText = buffer;
    }
    int added = 0;
    if (TVX_ObjectManager* objects = TVX_Objects()) {
        for (TVX_Queue<TVX_Object*> queue = objects->GetObjectQueue(1); !queue.IsEmpty(); queue++) {
            TVX_Mesh* mesh = queue.Front()->GetMesh();
            if (recordUndo) RecordLayerAssignments(queue.Front(), recordText.c_str());
            // The list and the mark tested below are only current after this call.
            mesh->BuildSelectedVerticesAndPolygons2(true, false);
            for (int32_t p : mesh->GetSelectedPolygons()) {
                if (!(mesh->PolygonFlags(p) & kStronglySelected)) continue;
                mesh->GetPolygon(p).displayGroupFlags |= mask;
                // Counts selected polygons, including those that were members already, so the
                // success message appears even if no bit changed.
                ++added;
            }
        }
    }
    if (report && !hasText) {
        if (added > 0) {
            if (highlighted < 2)
                OS.PrintMessage(TVX_FormatText(kTextAdded), group->GetName());
            else
                OS.PrintMessage(TVX_FormatText(kTextAddedHighlighted), highlighted);
        } else {
            OS.WarningMessageNoRepeat("%s", Lang.GetText(kTextNothingSelected));
        }
    }
    FlashLayerColors();
    RefreshFlags();
}

// Adds the selection to this one group and ignores highlighted ones. Groups 0, 30 and 31 are
// accepted only with allowBuiltIn, which is how LockSelection and HideSelection reach theirs.
void TVX_LayerManager::AddSelectionToLayer(int index, bool allowBuiltIn, const char* text, bool report)
{
    if (index < 0 || index > 31) {
        if (report) OS.PrintMessageNoRepeat("%s", Lang.GetText(kTextChooseGroup));
        return;
    }
    TVX_Layer* group = DisplayGroups[index].get();
    if (group->IsSystemGroup && !allowBuiltIn) {
        if (report) OS.PrintMessage("%s", Lang.GetText(kTextChooseGroup));
        return;
    }
    const uint32_t mask = index == 0 ? 0x80000000u : 1u << (index - 1);
    // Without `report` the caller's text is dropped altogether, and the undo record gets the
    // standard wording.
    const bool ownText = report && text && *text;
    char fallback[1000];
    snprintf(fallback, sizeof fallback, TVX_FormatText(kTextAdding), group->GetName());
    int added = 0;
    bool first = true;
    if (TVX_ObjectManager* objects = TVX_Objects()) {
        for (TVX_Queue<TVX_Object*> queue = objects->GetObjectQueue(1); !queue.IsEmpty(); queue++) {
            // The selection is recorded once for the whole action, ahead of the first object's
            // assignments, and not at all when the queue is empty.
            if (first) BeforeSelect("");
            first = false;
            TVX_Mesh* mesh = queue.Front()->GetMesh();
            RecordLayerAssignments(queue.Front(), ownText ? text : fallback);
            mesh->BuildSelectedVerticesAndPolygons2(true, false);
            for (int32_t p : mesh->GetSelectedPolygons()) {
                // A stricter cut than the mark used in AddCurrentSelectionToLayer: a resolved
                // weight of 0.3 passes here, 0.25 does not.
                if (!(mesh->GetResolvedPSelect(p) > 0.299f)) continue;
                mesh->GetPolygon(p).displayGroupFlags |= mask;
                ++added;
            }
        }
    }
    if (report && !ownText) {
        if (added > 0)
            OS.PrintMessage(TVX_FormatText(kTextAdded), group->GetName());
        else
            OS.WarningMessageNoRepeat("%s", Lang.GetText(kTextNothingSelected));
    }
    RefreshFlags();
    if (TVX_MapManager* maps = TVX_Hub() ? TVX_Hub()->MapManager() : nullptr) maps->OnMapTopologyChanged();
}

void TVX_LayerManager::LockSelection()
{
    AddSelectionToLayer(kLockedGroup, true, Lang.GetText(kTextLocking), true);
    // The selection can only be cleared after the call above, which reads it to find the polygons
    // to lock.
    if (TVX_SelectionManager* selections = Selections()) selections->ClearSelection(true, true);
    if (TVX_ViewportServices* viewports = TVX_HubViewports()) viewports->ClearFlashSelection();
    FlashLayerColors();
}

void TVX_LayerManager::HideSelection()
{
    AddSelectionToLayer(kHiddenGroup, true, Lang.GetText(kTextHiding), true);
    if (TVX_SelectionManager* selections = Selections()) selections->ClearSelection(true, true);
    if (TVX_ViewportServices* viewports = TVX_HubViewports()) viewports->ClearFlashSelection();
}

void TVX_LayerManager::RemoveSelectionFromCurrentDisplayGroup()
{
    TVX_Layer* current = GetCurrentLayer();
    if (current->IsSystemGroup) {
        OS.PrintMessage("%s", Lang.GetText(kTextChooseGroup));
        return;
    }
    int highlighted = 0;
    const uint32_t mask = CurrentGroupMask(highlighted);
    int changed = 0;
    int selectedVertices = 0;
    if (TVX_ObjectManager* objects = TVX_Objects()) {
        for (TVX_Queue<TVX_Object*> queue = objects->GetObjectQueue(1); !queue.IsEmpty(); queue++) {
            TVX_Mesh* mesh = queue.Front()->GetMesh();
            RecordLayerAssignments(queue.Front(), nullptr);
            mesh->BuildSelectedVerticesAndPolygons2(true, false);
            for (int32_t p : mesh->GetSelectedPolygons()) {
                // Any polygon flagged as selected is taken out; the strong mark required for
                // adding is not asked for here.
                if (!(mesh->PolygonFlags(p) & TVX_Polygon_Selected)) continue;
                mesh->GetPolygon(p).displayGroupFlags &= ~mask;
                ++changed;
            }
            // Needed only to pick the warning below when no polygon was selected.
            selectedVertices += mesh->GetSelectedVertexCount();
        }
    }
    if (changed > 0) {
        if (highlighted >= 2)
            OS.PrintMessage(TVX_FormatText(kTextRemovedHighlighted), highlighted);
        else
            OS.PrintMessage(TVX_FormatText(kTextRemoved), current->GetName());
    } else if (selectedVertices > 0 && OS.IsShiftHeld()) {
        // Reached when vertices are selected but no polygon is, and Shift is held. Without Shift
        // that case gets the same warning as an empty selection.
        OS.WarningMessageNoRepeat("%s", Lang.GetText(kTextNothingRemoved));
    } else {
        OS.WarningMessageNoRepeat("%s", Lang.GetText(kTextNothingSelected));
    }
    FlashLayerColors();
    RefreshFlags();
}

void TVX_LayerManager::AddOrRemoveObjects(bool add)
{
    const int g = CurrentDisplayGroup;
    if (g == 0) return;
    // Adding uses the current group together with the highlighted ones. Removing uses highlighted
    // user groups only, and with group 30 or 31 current the mask stays 0, so no bit is cleared.
    int highlighted = 0;
    uint32_t mask = 0;
    if (add)
        mask = CurrentGroupMask(highlighted);
    else if (g != kHiddenGroup && g != kLockedGroup)
        mask = HighlightedUserGroupMask(highlighted);
    int count = 0;
    if (TVX_ObjectManager* objects = TVX_Objects()) {
        TVX_Object* current = objects->GetCurrentObject();
        for (TVX_Queue<TVX_Object*> queue = objects->GetObjectQueue(0); !queue.IsEmpty(); queue++) {
            TVX_Object* object = queue.Front();
            // The current object always takes part, others only when highlighted. All polygons of
            // such an object are changed, whatever is selected in it.
            if (object != current && !object->MultiSelected()) continue;
            RecordLayerAssignments(object, nullptr);
            if (TVX_Mesh* mesh = object->GetMesh())
                for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
                    uint32_t& word = mesh->GetPolygon(p).displayGroupFlags;
                    word = add ? (word | mask) : (word & ~mask);
                }
            ++count;
        }
    }
    OS.PrintMessageNoRepeat(TVX_FormatText(add ? kTextObjectsAdded : kTextObjectsRemoved), count, highlighted);
    FlashLayerColors();
    RefreshFlags();
}

void TVX_LayerManager::AddObjectsToLayer() { AddOrRemoveObjects(true); }
void TVX_LayerManager::RemoveObjectsFromLayer() { AddOrRemoveObjects(false); }

// Selects or unselects the visible polygons that are in the current group or, for a current user
// group, in any highlighted one. Group 0 has no loop of its own here and is handed on as an event
// instead.
void TVX_LayerManager::SelectOrUnselectLayer(bool select)
{
    if (select) {
        BeforeSelect(Lang.GetText(kTextSelectGroups));
        if (CurrentDisplayGroup == 0) {
            KZMEvents_PushEvent(6008);
            return;
        }
    } else {
        if (CurrentDisplayGroup == 0) {
            KZMEvents_PushEvent(6009);
            return;
        }
        BeforeSelect(Lang.GetText(kTextSelectGroups));
    }
    int highlighted = 0;
    const uint32_t mask = CurrentGroupMask(highlighted);
    const float weight = select ? 1.0f : 0.0f;
    const bool polygonMode = SelectingPolygons();
    if (TVX_ObjectManager* objects = TVX_Objects()) {
        for (TVX_Queue<TVX_Object*> queue = objects->GetObjectQueue(0); !queue.IsEmpty(); queue++) {
            TVX_Mesh* mesh = queue.Front()->GetMesh();
            if (!mesh) continue;
            // Only visible polygons are visited, so members that are hidden keep the selection
            // they had.
            const int count = mesh->GetVisiblePolygonCount();
            const int32_t* visible = mesh->GetVisiblePolygonsArray();
            for (int i = 0; i < count; ++i) {
                const int p = visible[i];
                if (!(mesh->GetPolygon(p).displayGroupFlags & mask)) continue;
                if (polygonMode) {
                    mesh->SetPSelect(p, weight);
                } else {
                    // Vertices are shared, so unselecting a group also unselects the border
                    // vertices that it has in common with polygons outside it.
                    for (int c = 0; c < mesh->vGetPolyN(p); ++c) mesh->SetVSelect(mesh->vGetPolyV(p, c), weight);
                }
            }
        }
    }
    OS.PrintMessageNoRepeat(TVX_FormatText(select ? kTextSelected : kTextUnselected), highlighted);
    // Runs once after all weights are written, not per polygon or mesh.
    if (TVX_SelectionManager* selections = Selections()) selections->AfterFullSelection(false, true);
    FlashLayerColors();
}

void TVX_LayerManager::SelectLayer() { SelectOrUnselectLayer(true); }
void TVX_LayerManager::UnselectLayer() { SelectOrUnselectLayer(false); }

// Clears the built-in hidden or locked bit from every polygon, then offers to reset the ordinary
// groups in the same state too. The bits are cleared before the question is asked, so answering no
// still frees the polygons that were hidden or locked directly.
void TVX_LayerManager::UnlockOrUnhideAll(bool unhide)
{
    uint32_t mask = 0;
    for (int i = 0; i <= kUserGroups; ++i) {
        const TVX_Layer* group = DisplayGroups[i].get();
        if (!group->IsEnabled() || !(unhide ? group->HasFlag(TVX_Layer_Hidden) : group->Locked != 0)) continue;
        mask |= i == 0 ? 0x80000000u : 1u << (i - 1);
    }
    // Bit 29 (0x20000000) for hiding, bit 30 (0x40000000) for locking.
    const uint32_t builtInBit = 1u << ((unhide ? kHiddenGroup : kLockedGroup) - 1);
    const char* text = Lang.GetText(unhide ? kTextUnhiding : kTextUnlocking);
    bool found = false;
    bool ask = false;
    if (TVX_ObjectManager* objects = TVX_Objects()) {
        for (TVX_Queue<TVX_Object*> queue = objects->GetObjectQueue(0); !queue.IsEmpty(); queue++) {
            TVX_Mesh* mesh = queue.Front()->GetMesh();
            if (!mesh) continue;
            bool recorded = false;
            for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
                uint32_t& word = mesh->GetPolygon(p).displayGroupFlags;
                // An object is recorded at its first polygon that carries the bit, just before
                // that bit is cleared. Objects without such a polygon get no record, and later
                // polygons of the same mesh do not add another.
                if ((word & builtInBit) && !recorded) {
                    RecordLayerAssignments(queue.Front(), text);
                    recorded = true;
                    found = true;
                }
                if (word != 0 && mask != 0) found = ask = true;
                word &= ~builtInBit;
            }
        }
    }
    if (!found) {
        OS.WarningMessage("%s", Lang.GetText(unhide ? kTextNoHidden : kTextNoLocked));
        return;
    }
    if (ask && OS.MessageYesNo("%s", Lang.GetText(unhide ? kTextUnhideGroupsToo : kTextUnlockGroupsToo))) {
        RecordLayerStates(nullptr);
        // Stops at group 29 on purpose of the rule that groups 30 and 31 keep their state;
        // resetting them would make their bits meaningless for later hiding and locking.
        for (int i = 0; i <= kUserGroups; ++i) {
            TVX_Layer* group = DisplayGroups[i].get();
            if (!group->IsEnabled()) continue;
            if (unhide)
                group->SetFlag(TVX_Layer_Hidden, false);
            else
                group->Locked = 0;
        }
    }
    OS.PrintMessage("%s", text);
    FlashLayerColors();
    RefreshFlags();
    KZMEvents_PushEvent(12019);
}

void TVX_LayerManager::UnlockAll() { UnlockOrUnhideAll(false); }
void TVX_LayerManager::UnhideAll() { UnlockOrUnhideAll(true); }

// Drops the membership bits of disabled user groups from all polygons. Otherwise polygons would
// turn up as members as soon as CreateNewDisplayGroup enabled such a slot again.
void TVX_LayerManager::CleanupLayerFlagsAndSuch()
{
    DisplayGroups[0]->SetFlag(TVX_Layer_UseViewportDefault, true);
    uint32_t enabled = 0;
    for (int i = 1; i <= kUserGroups; ++i)
        if (DisplayGroups[i]->IsEnabled()) enabled |= 1u << (i - 1);
    // With only groups 1 and 3 enabled the mask is 0xE0000005, so a polygon word of 0x7 becomes
    // 0x5 and loses its bit for group 2.
    const uint32_t keep = enabled | 0xE0000000u;  // bits 29 to 31 stay as they are
    TVX_ObjectManager* objects = TVX_Objects();
    if (!objects) return;
    for (TVX_Queue<TVX_Object*> queue = objects->GetObjectQueue(0); !queue.IsEmpty(); queue++)
        if (TVX_Mesh* mesh = queue.Front()->GetMesh())
            TKZMForEachRange(mesh->GetPolygonCount(), [&](int first, int end) {
                // The ranges share nothing but `keep`, which is only read, and each polygon's word
                // depends on itself alone, so the order in which ranges run does not matter.
                for (int p = first; p < end; ++p) mesh->GetPolygon(p).displayGroupFlags &= keep;
            }, TKZMLightGrain);
}
