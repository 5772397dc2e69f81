/*
 * Carries out the application commands numbered 1001 to 1045, from start-up and tree drag and drop
 * to symmetry, tools, undo, welding, material channels and CR2 export. TVX_Events_UnorganizedCB
 * receives an event, switches on its command number and passes the larger jobs to helpers in the
 * general namespace. The helpers look up their targets by the IDs in the event, reach managers
 * through the hub, and tolerate managers that are absent. Follow-up work is mostly not done in
 * place but queued by pushing further numbered events. Tree drops end in one of two movers: one
 * works with IDs and multi-selection, the other with display rows.
 */
#include "commands/TVX_GeneralCommands.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_MaterialManager.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "commands/TVX_CommandHooks.h"
#include "commands/TVX_EventHandlers.h"
#include "commands/TVX_LiveSettings.h"
#include "core/KZMEvent.h"
#include "core/KZMString.h"
#include "core/TKZMLanguage.h"
#include "core/TKZMThingy.h"
#include "core/TOS.h"
#include "io/TVX_IOManager.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMObjReader.h"
#include "mesh/TVX_TreeGroup.h"
#include "render/TVX_ViewportManager.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SelectionUnion.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/TVX_Tool.h"
#include "tools/TVX_ToolList.h"
#include "tools/TVX_ToolManager.h"

// The function-local static is created on the first call and then lives until the program ends.
// Because a reference is returned, the toggles for 1016 to 1021 change the same flags that other
// callers read.
TVX_OptionPanelFlags& TVX_OptionPanels()
{
    static TVX_OptionPanelFlags flags;
    return flags;
}

namespace general {

// Can return null. TVX_Events_UnorganizedCB tests for that once before dispatching, which is why
// the helpers below use the result without a check. A new caller from elsewhere, or code run from
// StartApplication, has to make its own test.
TVX_WorkerManager* Hub() { return TVX_Hub(); }

void AllViewportsChanged()
{
    if (auto* viewports = TVX_HubService<TVX_ViewportServices>(TVX_ManagerSlot::Viewport)) viewports->OnAllViewportsChanged();
}

// Is `entry` carried by a moving group above it?
bool IsCarried(TVX_TreeGroup* start, TVX_Thingy* dragged)
{
    // The walk includes `start` itself, so pass a group's parent when asking about the group;
    // otherwise a selected group would count as carried by itself. A null `dragged` matches
    // nothing, since the loop ends before `group` becomes null, and then only multi-selection
    // decides.
    for (TVX_TreeGroup* group = start; group; group = group->GetParent())
        if (group->MultiSelected() || group == dragged) return true;
    return false;
}

// The reference mesh drawn around the scene, when the installation has it.
void LoadEnvironment()
{
    const std::string data = std::string(OS.GetMainPath()) + "Data/";
    const std::string objPath = data + "Environment.OBJ";
    const std::string mapPath = data + "EnvironmentMap_Grey.BMP";
    // Both files are needed. If either is absent, App keeps the environment mesh it had and 12016
    // is not pushed.
    if (!OS.FileExists(objPath.c_str()) || !OS.FileExists(mapPath.c_str())) return;
    auto mesh = std::make_unique<TVX_Mesh>(nullptr);
    mesh->ForceColorTextureDisplay = true;
    // The raw pointer has to be taken before the move, because the unique_ptr is empty afterwards.
    // App must exist here; StartApplication checks it before calling.
    TVX_Mesh* environment = mesh.get();
    App->EnvironmentMesh = std::move(mesh);
    // The build, map import and painting steps depend on geometry having been read, so a failed
    // load skips them. The mesh stays assigned to App and 12016 is pushed in both cases.
    if (LoadObjData(objPath.c_str(), environment, false, false, false, false)) {
        environment->AfterRawBuild();
        environment->ClearResolvedVertices();
        environment->ImportMapsAfterImportObject();
        environment->InitializePainting(true);
        environment->SendColorMapsToOpenGL();
    }
    KZMEvents_PushEvent(12016);
}

// Runs the start-up sequence in a fixed order: the splash screen is requested before the
// environment is loaded, and the main window only after ApplicationStarted is set and the front
// end has been told.
bool StartApplication()
{
    TVX_CommandHooks& frontEnd = TVX_FrontEnd();
    frontEnd.ReadyToStartApplication();
    frontEnd.ShowSplashScreen();
    // Without App the environment and the started flag are skipped, but the rest of the sequence
    // still runs, with a built-in name in the welcome message.
    if (App) {
        LoadEnvironment();
        App->ApplicationStarted = true;
    }
    frontEnd.AfterApplicationStarted();
    OS.PrintMessage("%s", Lang.GetText(1695));
    OS.PrintMessage("Welcome to %s.", App ? App->ApplicationName.c_str() : "Tarvix");
    frontEnd.ShowMainWindow();
    // The start-up project (the default one, or the one given on the
    // command line) is loaded by 11004 a few drains later, once the window
    // has been laid out and drawn.
    KZMEvents_PushEvent(11004);
    return true;
}

// The widget's height for the drop position, 0 when it is gone.
int WidgetHeight(KZMEvent* event)
{
    // A result of 0 switches off the lower-half test in ProcessDragDropWithMultiSelect, so the
    // drop is treated as landing on the upper half.
    return TVX_FrontEnd().WidgetHeight(event->GetDispatcherID());
}

// 1001-1003: drops in the manager trees.
bool TreeDrop(KZMEvent* event)
{
    const char* description = event->GetStringParameter(0);
    // The description holds a kind followed by a number, so "Object2 57" gives kind "Object2" and
    // number 57. For "Object" the number is a display row; for the other kinds it is an ID. A null
    // description is replaced before it reaches the parser.
    TKZMStringParser words(description ? description : "");
    if (words.GetWordCount() < 2) return false;
    const char* kind = words.GetWord(0);
    const uint32_t number = static_cast<uint32_t>(std::strtoul(words.GetWord(1), nullptr, 10));
    auto* targetGroup = GetThingyFromID<TVX_TreeGroup>(event->idParams[0]);
    const int height = WidgetHeight(event);
    switch (event->GetCommand()) {
    case 1001:
    case 1002: {
        if (!targetGroup) return false;
        const bool morphs = event->GetCommand() == 1001;
        // A drag of another kind is reported as handled but moves nothing, so a selection preset
        // cannot end up among the morphs or the reverse.
        if (KZMstrcmpi(kind, morphs ? "MorphUnion" : "SelectionUnion") != 0) return true;
        TVX_TopTreeGroup* tree = nullptr;
        TVX_Thingy *dragged = nullptr, *target = nullptr;
        if (morphs) {
            // The cast gives null when the manager's group is not a top group. The move is then
            // skipped and the command still returns true.
            tree = Hub()->MorphManager() ? dynamic_cast<TVX_TopTreeGroup*>(Hub()->MorphManager()->GetMorphUnions()) : nullptr;
            dragged = GetThingyFromID<TVX_MorphUnion>(number);
            target = GetThingyFromID<TVX_MorphUnion>(event->idParams[1]);
        } else {
            tree = Hub()->SelectionManager() ? dynamic_cast<TVX_TopTreeGroup*>(Hub()->SelectionManager()->GetSelectionPresets())
                                             : nullptr;
            dragged = GetThingyFromID<TVX_SelectionUnion>(number);
            target = GetThingyFromID<TVX_SelectionUnion>(event->idParams[1]);
        }
        if (tree) ProcessDragDropWithMultiSelect(tree, dragged, target, targetGroup, event, height, true);
        return true;
    }
    default: {
        TVX_ObjectManager* objects = TVX_Objects();
        TVX_TopTreeGroup* tree = objects ? objects->GetObjectTree() : nullptr;
        if (KZMstrcmpi(kind, "Object") == 0) {
            // This mover takes two display rows and pushes no event itself, so the 12022 below is
            // what follows its changes.
            if (tree) ProcessDragDropThingyNode(tree, static_cast<int>(number), event->GetIndex());
        } else if (KZMstrcmpi(kind, "Object2") == 0) {
            if (!targetGroup) return false;
            if (tree)
                ProcessDragDropWithMultiSelect(tree, GetThingyFromID<TVX_Object>(number),
                                               GetThingyFromID<TVX_Object>(event->idParams[1]), targetGroup, event,
                                               height, false);
        }
        KZMEvents_PushEvent(12022);
        return true;
    }
    }
}

// Call this before SetSidePanelTab. Once the tab has been switched, the current tab equals `tab`
// and the flash is never requested.
void FlashTabWhenOther(int tab, TVX_FlashTarget target)
{
    if (TVX_FrontEnd().GetSidePanelTab() != tab) TVX_FrontEnd().Flash(target);
}

// 1007: the manager panel, optionally with a tree selected.
void ShowManager(int which)
{
    FlashTabWhenOther(1, TVX_FlashTarget::ManagerTab);
    TVX_ObjectManager* objects = TVX_Objects();
    // Only 1 and 2 select a tree root, and both expand the object tree first. With another value,
    // or without an object tree, the panel is simply brought to tab 1.
    if ((which == 1 || which == 2) && objects && objects->GetObjectTree()) {
        objects->GetObjectTree()->SetCollapsed(false);
        Hub()->ClearHighlightedItems(nullptr);
        if (which == 1 && Hub()->MorphManager() && Hub()->MorphManager()->GetMorphUnions()) {
            TVX_TreeGroup* morphs = Hub()->MorphManager()->GetMorphUnions();
            morphs->SetCollapsed(false);
            // The morph group is expanded whatever its type, but SelectItem belongs to the top
            // group class, so selection depends on the cast.
            if (auto* top = dynamic_cast<TVX_TopTreeGroup*>(morphs)) top->SelectItem(top->GetID(), false, false);
        }
        if (which == 2) objects->GetObjectTree()->SelectItem(objects->GetObjectTree()->GetID(), false, false);
    }
    TVX_FrontEnd().SetSidePanelTab(1);
    KZMEvents_PushEvent(12022);
}

// 1012, 1014, 1015: live symmetry switches that report a change.
void LiveSymmetry(KZMEvent* event)
{
    // Each branch saves the switch, lets ProcessLiveBoolEvent work on it by reference, and
    // compares afterwards. An event that leaves the value alone therefore causes no redraw or
    // message.
    TVX_SymmetryManager* symmetry = Hub()->SymmetryManager();
    switch (event->GetCommand()) {
    case 1012: {
        if (!symmetry) return;
        const bool before = symmetry->UseSymmetry;
        ProcessLiveBoolEvent(event, symmetry->UseSymmetry, 0);
        if (symmetry->UseSymmetry != before) {
            AllViewportsChanged();
            OS.PrintMessageNoRepeat(symmetry->UseSymmetry ? "Symmetry ON" : "Symmetry OFF");
            symmetry->OnSymmetrySettingsChanged(true);
        }
        // This part depends on the kind of access and not on a change: setting symmetry to on when
        // it is already on still pushes 12015 and, on tool tab 3, checks the objects again.
        if (event->liveAccess == TVX_LiveSet) {
            if (App && App->GetToolTypeTab() == 3 && symmetry->UseSymmetry) symmetry->CheckAllObjectsSymmetry();
            KZMEvents_PushEvent(12015);
        }
        return;
    }
    case 1014: {
        // This switch is stored on App, so 1014 works without a symmetry manager, unlike the other
        // two.
        if (!App) return;
        const bool before = App->BrushImageSymmetry;
        ProcessLiveBoolEvent(event, App->BrushImageSymmetry, 0);
        if (App->BrushImageSymmetry != before) {
            AllViewportsChanged();
            OS.PrintMessageNoRepeat("%s - %s", "Brush Image Symmetry", Lang.GetText(App->BrushImageSymmetry ? 1463 : 1464));
        }
        return;
    }
    default: {
        if (!symmetry) return;
        const bool before = symmetry->FlipSymmetry;
        ProcessLiveBoolEvent(event, symmetry->FlipSymmetry, 0);
        if (symmetry->FlipSymmetry != before) {
            AllViewportsChanged();
            symmetry->OnSymmetrySettingsChanged(false);
        }
        return;
    }
    }
}

bool SetSymmetryAxis(KZMEvent* event)
{
    TVX_Object* object = GetThingyFromID<TVX_Object>(event->GetOwnerID());
    // The owner's mesh is preferred; if the owner is not an object or has no mesh, the current
    // mesh is used instead.
    TVX_Mesh* mesh = object && object->GetMesh() ? object->GetMesh() : (TVX_Objects() ? TVX_Objects()->GetCurrentMesh() : nullptr);
    // Choosing the axis already in use returns false and notifies nobody. With axis 1 set, an
    // event with index 1 stops here, while index 2 is stored and announced.
    if (!mesh || mesh->SymmetryAxis == event->GetIndex()) return false;
    mesh->SymmetryAxis = event->GetIndex();
    if (Hub()->SymmetryManager()) Hub()->SymmetryManager()->OnSymmetrySettingsChanged(true);
    KZMEvents_PushEvent(7033);
    return true;
}

// The two arguments give three setups: 1025 clears all three flags, 1026 sets only the full body
// morphs, and 1027 sets all of them because `newCharacter` also implies full body morphs. They are
// written before 11033 is pushed, so its handler finds them in place.
void CR2Export(bool fullBody, bool newCharacter)
{
    TVX_FrontEnd().SelectExportType(1);
    if (TVX_IOManager* io = Hub()->IOManager()) {
        io->CR2AutoRig = newCharacter;
        io->CR2SaveNewOBJ = newCharacter;
        io->CR2SetupFullBodyMorphs = fullBody || newCharacter;
    }
    KZMEvents_PushEvent(11033);
    TVX_FrontEnd().HideCR2ExportPage();
}

void InvalidateMeshForChannel(TVX_Mesh* mesh, const char* channel)
{
    // The channel name decides which cached data is dropped, so callers must pass the name of the
    // channel they are changing.
    if (TVX_ViewportManager::DoesChannelInvalidateSubDRender(channel))
        mesh->InvalidateAllInOSpace();
    else
        mesh->InvalidateAllOctreeNodeDisplayLists();
}

// 1040-1042: a material channel's colour and strength from the material editor.
bool MaterialChannel(KZMEvent* event)
{
    auto* material = GetThingyFromID<TKZMMaterial>(event->idParams[0]);
    auto* mesh = GetThingyFromID<TVX_Mesh>(event->idParams[1]);
    const char* name = event->GetStringParameter(0);
    const int command = event->GetCommand();
    float gauge = 0;
    // Command 1040 gets its value from a dialog, so only the other two need a gauge. If the gauge
    // cannot be read, nothing is changed.
    if (command != 1040 && !TVX_FrontEnd().GaugeValue(event->GetDispatcherID(), gauge)) return false;
    if (!material || !mesh || !name) return false;
    TKZMMaterialChannel* channel = material->GetChannelFromName(name);
    // A material without the named channel counts as handled for 1042 but as a failure for 1040
    // and 1041.
    if (!channel) return command == 1042;
    switch (command) {
    case 1040: {
        float colour[3];
        // The dialog starts from the channel's present colour and writes to a local array, so
        // cancelling leaves the channel untouched. Cancelling still returns true.
        if (OS.ExecuteColorDialog(colour, channel->color)) {
            InvalidateMeshForChannel(mesh, name);
            std::copy(colour, colour + 3, channel->color);
            KZMEvents_PushEvent(12017);
            KZMEvents_PushEvent(7033);
        }
        return true;
    }
    case 1041:
        // The gauge is a percentage: 50 becomes a strength of 0.5. Here the material manager
        // applies it by channel name, whereas 1042 writes the channel directly and so must
        // invalidate the mesh and push 7033 itself.
        if (Hub()->MaterialManager()) Hub()->MaterialManager()->SetMaterialChannelStrength(name, gauge * 0.01f);
        return true;
    default:
        InvalidateMeshForChannel(mesh, name);
        channel->strength = gauge * 0.01f;
        KZMEvents_PushEvent(7033);
        return true;
    }
}

bool Unweld()
{
    int count = 0;
    if (TVX_ObjectManager* objects = TVX_Objects()) {
        for (auto queue = objects->GetObjectQueue(1); !queue.IsEmpty(); queue++) {
            TVX_Object* object = queue.Front();
            // Objects without a mesh are skipped and not counted, so a selection made up only of
            // such objects ends in the warning below.
            if (!object->GetMesh()) continue;
            object->GetMesh()->Unweld();
            objects->OnShapeChanged(object, true, true, true);
            ++count;
        }
    }
    if (count > 0)
        OS.PrintMessageNoRepeat("Unwelded the vertices in (%d) object(s)", count);
    else
        OS.WarningMessageNoRepeat("Please select at least one object in the viewport");
    return true;
}

bool ChangeToTool(KZMEvent* event)
{
    TVX_ToolManager* tools = Hub()->ToolManager();
    auto* tool = GetThingyFromID<TVX_Tool>(event->GetOwnerID());
    if (!tool || !tools) return false;
    // The tool brings its own tool list, and the mesh may be null when there is no current one.
    tools->ChangeTool(TVX_Objects() ? TVX_Objects()->GetCurrentMesh() : nullptr, tool->toolList, tool);
    TVX_FrontEnd().HideBrushLibrary(false);
    return true;
}

bool BackToLastTool()
{
    TVX_ToolManager* tools = Hub()->ToolManager();
    if (!tools || !tools->previousNonNavigatorTool) return false;
    TVX_Tool* tool = tools->previousNonNavigatorTool;
    // If the remembered tool is already active there is nothing to switch, so the command succeeds
    // without a message.
    if (tool == tools->currentTool) return true;
    OS.PrintMessageNoRepeat("Using the previous tool \"%s\".", tool->GetName());
    tools->ChangeTool(TVX_Objects() ? TVX_Objects()->GetCurrentMesh() : nullptr, tool->toolList, tool);
    return true;
}

}  // namespace general

// Moves the dragged entry and the multi-selected ones into `targetGroup`. Groups are linked as
// children; items are inserted near `targetItem`, or at the front without one. A null `dragged`
// leaves just the multi-selection to move.
void ProcessDragDropWithMultiSelect(TVX_TopTreeGroup* tree, TVX_Thingy* dragged, TVX_Thingy* targetItem,
                                    TVX_TreeGroup* targetGroup, KZMEvent* event, int widgetHeight, bool unionTree)
{
    using namespace general;
    if (!targetGroup || !tree) return;
    // The list is gathered before anything moves, so relinking groups and removing items does not
    // disturb the loop.
    KZMList<TVX_Thingy*> list = tree->GetPreOrderList(true, true, false);
    TVX_TreeGroup* current = tree;
    for (int i = 0; i < list.Count(); ++i) {
        TVX_Thingy* entry = list[i];
        auto* group = dynamic_cast<TVX_TreeGroup*>(entry);
        // An item's container is taken to be the last group met, which relies on the list giving a
        // group's items right after the group.
        if (group) current = group;
        if (!entry->MultiSelected() && entry != dragged) continue;
        // Entries inside a moving group travel with it. Moving them separately as well would pull
        // them out and flatten the group's structure.
        if (IsCarried(group ? current->GetParent() : current, dragged)) continue;
        if (group) {
            // A group cannot be linked into itself or into its own descendant, as that would cut
            // the branch off from the tree in a loop. The root also stays where it is.
            if (group == targetGroup || group == tree || TKZMTreeNode::Find(group->GetChild(), targetGroup)) continue;
            group->Unlink();
            targetGroup->LinkChild(group);
            continue;
        }
        // The target item marks the insertion point, so it stays put even when it is
        // multi-selected.
        if (entry == targetItem) continue;
        TVX_UtilityManager::RemoveThingyFromTree(tree, entry);
        KZMList<TVX_Thingy*>& items = targetGroup->Items();
        // The position is looked up after the removal and again for each entry, since both
        // removals and insertions shift it. Dragging A to the lower half of C in [A, B, C] leaves
        // [B, C], finds 1, steps to 2 and gives [B, C, A].
        int index = targetItem ? items.IndexOf(targetItem) : -1;
        // In the root of a morph or selection tree the first slot is kept for the item already
        // there. Dropping A on the upper half of P in [P, A, B] finds 0, uses 1 and leaves P in
        // front. The clamp below brings it back to 0 if the list is empty.
        if (index <= 0 && unionTree && targetGroup == tree) index = 1;
        // With a height of 20, a Y of 11 inserts after the target and a Y of 10 before it.
        if (event && widgetHeight > 0 && event->GetY() > widgetHeight / 2) ++index;
        index = std::min(std::max(index, 0), items.Count());
        items.Insert(index, entry);
    }
    KZMEvents_PushEvent(12022);
}

// Moves a single node between two display rows and ignores multi-selection. Returns false when the
// rows are unusable or the move is refused; the tree is then unchanged.
bool ProcessDragDropThingyNode(TVX_TreeGroup* tree, int from, int to)
{
    if (from == to || to == -1 || !tree) return false;
    TVX_Thingy* moved = TVX_UtilityManager::GetThingyFromDisplayListIndex(tree, from);
    TVX_Thingy* target = TVX_UtilityManager::GetThingyFromDisplayListIndex(tree, to);
    if (!moved || moved == tree || moved == target) return false;
    if (moved->IsReadOnly()) {
        OS.WarningMessage(Lang.GetText(1040), moved->GetName());
        return false;
    }
    TVX_TreeGroup* fromGroup = TVX_UtilityManager::GetGroupNodeFromDisplayListIndex(tree, from);
    TVX_TreeGroup* toGroup = TVX_UtilityManager::GetGroupNodeFromDisplayListIndex(tree, to);
    if (moved == toGroup) return false;
    if (toGroup && fromGroup) {
        // A row whose group node is the moved node itself is a group row, so the whole branch is
        // relinked. Otherwise the node is an item in that group's list.
        if (moved == fromGroup) {
            // Linking a group below itself would detach the branch in a loop, so this is refused
            // before anything is unlinked.
            if (TKZMTreeNode::Find(fromGroup->GetChild(), toGroup)) {
                OS.Message("Cannot move this group into a child group");
                return false;
            }
            fromGroup->Unlink();
            toGroup->LinkChild(fromGroup);
        } else {
            KZMList<TVX_Thingy*>& fromItems = fromGroup->Items();
            // Removal comes before the index lookup because both groups may be the same one.
            // Moving A onto C in [A, B, C] leaves [B, C], finds 1 and gives [B, A, C]. A drop on
            // the group's own row, or a target not in the list, inserts at the front.
            fromItems.Remove(moved);
            KZMList<TVX_Thingy*>& toItems = toGroup->Items();
            int index = target == toGroup ? 0 : std::max(toItems.IndexOf(target), 0);
            index = std::min(std::max(index, 0), toItems.Count());
            toItems.Insert(index, moved);
        }
    } else if (!toGroup && fromGroup && moved == fromGroup) {
        // With no group at the destination row, a moved group becomes a direct child of the tree
        // root.
        fromGroup->Unlink();
        tree->LinkChild(fromGroup);
    }
    return true;
}

bool TVX_Events_UnorganizedCB(KZMEvent* event)
{
    using namespace general;
    TVX_WorkerManager* hub = Hub();
    const int command = event->GetCommand();
    // Start-up is handled ahead of the hub test, so it runs even when there is no hub yet. Other
    // commands are then reported as handled without doing anything.
    if (command == 1011) return StartApplication();
    if (!hub) return true;
    switch (command) {
    case 1001:
    case 1002:
    case 1003: return TreeDrop(event);
    case 1004:
        if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnShapeChanged(true, true, true);
        return true;
    case 1005: TVX_FrontEnd().Update(TVX_LegacyPart::EditMenu); return true;
    case 1006: TVX_FrontEnd().SetSidePanelTab(event->intParams[0]); return true;
    case 1007: ShowManager(event->intParams[0]); return true;
    case 1008:
        FlashTabWhenOther(0, TVX_FlashTarget::ToolTab);
        TVX_FrontEnd().SetSidePanelTab(0);
        TVX_FrontEnd().Update(TVX_LegacyPart::MainTabs);
        TVX_FrontEnd().Update(TVX_LegacyPart::ToolNode);
        return true;
    case 1009:
        FlashTabWhenOther(2, TVX_FlashTarget::MapTab);
        TVX_FrontEnd().SetSidePanelTab(2);
        return true;
    case 1010:
        // The parent test keeps a root group from being deleted. Unlinking must come before the
        // delete, or the parent would be left pointing at freed memory.
        if (auto* group = GetThingyFromID<TVX_TreeGroup>(event->GetOwnerID()); group && group->GetParent()) {
            group->Unlink();
            delete group;
            KZMEvents_PushEvent(12022);
        }
        return true;
    case 1012:
    case 1014:
    case 1015: LiveSymmetry(event); return true;
    case 1016: TVX_OptionPanels().culling = !TVX_OptionPanels().culling; return true;
    case 1017: TVX_OptionPanels().tablet = !TVX_OptionPanels().tablet; return true;
    case 1018: TVX_OptionPanels().paint = !TVX_OptionPanels().paint; return true;
    case 1019: TVX_OptionPanels().mouseWheel = !TVX_OptionPanels().mouseWheel; return true;
    case 1020: TVX_OptionPanels().unused = !TVX_OptionPanels().unused; return true;
    case 1021: TVX_OptionPanels().symmetryOptions = !TVX_OptionPanels().symmetryOptions; return true;
    case 1022: return SetSymmetryAxis(event);
    case 1023: {
        auto* item = GetThingyFromID<TVX_Thingy>(event->GetOwnerID());
        if (!item) return true;
        const char* title = event->GetStringParameter(0);
        const char* label = event->GetStringParameter(1);
        // Negative integer parameters are passed on as 0, and missing strings as empty text
        // instead of null.
        TVX_FrontEnd().ExecuteRename(item, event->intParams[0] > 0 ? event->intParams[0] : 0,
                                     event->intParams[1] > 0 ? event->intParams[1] : 0, nullptr, title ? title : "",
                                     label ? label : "");
        return true;
    }
    case 1025: CR2Export(false, false); return true;
    case 1026: CR2Export(true, false); return true;
    case 1027: CR2Export(true, true); return true;
    case 1028:
        if (hub->UndoManager()) hub->UndoManager()->Undo();
        return true;
    case 1029:
        if (hub->UndoManager()) hub->UndoManager()->Redo();
        return true;
    case 1030: return ChangeToTool(event);
    case 1031:
        if (hub->ToolManager()) hub->ToolManager()->SetCurrentToolToPrevious();
        return true;
    case 1032: return BackToLastTool();
    // A pure query: the return value tells whether there is a current mesh, and nothing is
    // changed.
    case 1033: return TVX_Objects() && TVX_Objects()->GetCurrentMesh() != nullptr;
    case 1035:
    case 1036:
    case 1037:
    case 1038:
    case 1039:
        if (TVX_ViewportManager* viewports = TVX_GetViewportManager()) {
            if (command == 1035) viewports->ChangeBackgroundColor1();
            if (command == 1036) viewports->ChangeBackgroundColor2();
            if (command == 1037) viewports->ChangeBothBackgroundColors();
            if (command == 1038) viewports->RevertBackgroundColors();
            if (command == 1039) viewports->ChangeWireframeColor();
        }
        return true;
    case 1040:
    case 1041:
    case 1042: return MaterialChannel(event);
    case 1043:
        if (hub->UtilityManager()) hub->UtilityManager()->WeldVertices(false);
        return true;
    case 1044:
        if (hub->UtilityManager()) hub->UtilityManager()->WeldVertices(true);
        return true;
    case 1045: return Unweld();
    // Unknown command numbers count as handled.
    default: return true;
    }
}
