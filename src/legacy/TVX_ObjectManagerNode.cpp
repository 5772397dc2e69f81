/*
 * Rebuilds the scene tree as flat list rows whose depth argument stands for the nesting. A rebuild
 * first lets the selection and morph managers complete and sort their groups, then walks the
 * object tree, the selection presets, the morphs and the two sections in that order. Rows keep no
 * scene pointers in their events: clicks, drags and drops carry ids, so an item has to be
 * registered for lookup before a callback can find it. Expansion and highlight are read from the
 * scene items, which is why both survive the rebuild. Drops come back to this node as commands
 * 1001 to 1003.
 */
#include "legacy/TVX_ObjectManagerNode.h"

#include <algorithm>
#include <memory>
#include <string>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "core/KZMString.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "glkit/TGui_Button.h"
#include "glkit/TGui_EditField.h"
#include "glkit/TGui_Gauge.h"
#include "glkit/TGui_ListBox.h"
#include "glkit/TGui_Text.h"
#include "legacy/TVX_LegacyWidgets.h"
#include "legacy/TVX_ManagerTreeActions.h"
#include "legacy/TVX_SingleMaterialEditorWindow.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TVX_TreeGroup.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SelectionUnion.h"

namespace object_tree {

TVX_WorkerManager* Hub() { return TVX_Hub(); }

// Builds an event that runs a callback. The default command of -1 is for events that carry no
// command number of their own, as with the click events made here.
std::unique_ptr<KZMEvent> Event(KZMEventFunc callback, uint32_t owner, int command = -1)
{
    return std::make_unique<KZMEvent>(callback, owner, command);
}

// The drop event of a row: `command` to the tree node, group [0], item [1].
std::unique_ptr<KZMEvent> Drop(int command, uint32_t node, uint32_t group, uint32_t item = 0)
{
    // The receiver tells the two kinds of drop apart by slot 1: a group row leaves it 0, while an
    // item row fills in both its group and itself.
    auto event = std::make_unique<KZMEvent>(node, command);
    event->idParams[0] = group;
    event->idParams[1] = item;
    return event;
}

// The text is the drag's whole payload: a kind word and an id, such as "Object2 17". A drop
// handler has to parse the same words, so a changed format needs a change there too.
void DragText(TGui_Node* node, const char* format, uint32_t id)
{
    node->dragDropSource = true;
    std::snprintf(node->dragDropText, sizeof node->dragDropText, format, id);
}

// Gives a caption such as "Vertices - 12,345" when the text reads "Vertices"; the 0 asks for no
// decimals.
std::string Count(int text, int count)
{
    std::string number;
    FloatToStringWithCommas(number, count, 0);
    return std::string(TVX_LegacyText(text)) + " - " + number;
}

// A live setting of the object: a check box at the caption's x.
void LiveBox(TVX_ManagerListItem* row, int caption, int hint, uint32_t object, int command)
{
    TGui_CheckBox* box = TVX_AddLegacyCheckBox(row, caption, hint, row->text->x, 0);
    // The event has to be in place before the next line, which takes the box's first state from
    // it. The row was made with an empty text that only lends its x position and is then hidden.
    box->liveBoolEvent = std::make_unique<KZMEvent>(object, command);
    box->pressed = box->GetLiveBoolFromEvent(false);
    row->text->Hide();
}

// A material or polygon-group row: its item, highlight, hint and events
// (owner the item, integer 0 the object).
void SectionRow(TVX_ManagerListItem* row, TVX_Thingy* item, TVX_Object* object, int hintText, KZMEventFunc click,
                KZMEventFunc doubleClick, KZMEventFunc rightClick)
{
    row->item = item;
    if (item->MultiSelected()) TVX_HighlightManagerRow(row);
    char hint[2048];
    // The language text is itself the format and takes the item's name. The result then goes
    // through "%s", so a percent sign in a name is not read as a format a second time. Names too
    // long for the buffer are cut.
    std::snprintf(hint, sizeof hint, TVX_LegacyText(hintText), item->GetName());
    row->SetHint("%s", hint);
    row->clickEvent = Event(click, item->GetID());
    row->clickEvent->intParams[0] = static_cast<int>(object->GetID());
    row->doubleClickEvent = Event(doubleClick, item->GetID());
    row->doubleClickEvent->intParams[0] = static_cast<int>(object->GetID());
    // Unlike the two events above, the right click carries the item alone, without the object in
    // integer 0.
    row->rightClickEvent = Event(rightClick, item->GetID());
}

// A scene item with no content, used for its id and its collapsed flag. Registration is what lets
// ToggleCollapsedThingyCB reach it from the id in the section row.
class SectionHolder : public TVX_Thingy {
public:
    SectionHolder()
    {
        RegisterForLookup();
        SetCollapsed(true);
    }
};

}  // namespace object_tree

TVX_Thingy* TVX_MaterialsSectionHolder()
{
    // Made on the first call and kept until the program ends, so the section's state outlives the
    // rows. Each of the two functions has its own static, hence its own id and flag.
    static object_tree::SectionHolder holder;
    return &holder;
}

TVX_Thingy* TVX_GroupsSectionHolder()
{
    static object_tree::SectionHolder holder;
    return &holder;
}

TVX_ObjectManagerNode::TVX_ObjectManagerNode(TGui_Node* parent) : TVX_ManagerNode(parent) { SetName("", true); }

void TVX_ObjectManagerNode::UpdateSize() { TVX_ManagerNode::UpdateSize(); }

// Widens the rows after the base class has laid them out. Rows are measured by the right edge of
// their direct children, hidden ones included.
void TVX_ObjectManagerNode::UpdateSize_SecondPass()
{
    TVX_ManagerNode::UpdateSize_SecondPass();
    if (!visible || !listNode) return;
    // The minimum already covers a morph's strength gauge, which ends at 180 + 45 = 225. A child
    // ending at 300 would make all rows 300 wide, including those built before it.
    int widest = 230;
    for (TGui_Node* row = listNode->firstChild; row; row = row->nextSibling)
        for (TGui_Node* child = row->firstChild; child; child = child->nextSibling)
            widest = std::max(widest, child->x + child->width);
    // A second loop is needed because the widest value is known only after the last row has been
    // measured.
    for (TGui_Node* row = listNode->firstChild; row; row = row->nextSibling) row->width = widest;
}

void TVX_ObjectManagerNode::Update()
{
    TVX_ManagerNode::Update();
    TVX_WorkerManager* hub = object_tree::Hub();
    if (!hub || !hub->ObjectManager()) return;
    TVX_ObjectManager* objects = hub->ObjectManager();
    // Decides further down whether the sections need a sub-folder per object: with 2 or more
    // objects the names tell their materials apart, with one the extra level is left out.
    const int objectCount = objects->GetObjectQueue(0).Count();
    TVX_SelectionManager* selections = hub->SelectionManager();
    TVX_MorphManager* morphs = hub->MorphManager();
    // Missing unions are created before the sorting, and the sorting is done before any row is
    // made, so a union created here already appears in its sorted place in this same rebuild.
    if (selections) selections->CreateUnionsFromMissingSelections();
    if (morphs) morphs->CreateUnionsFromMissingMorphs();
    if (selections) TVX_UtilityManager::SortTreeGroupsByNames(selections->GetSelectionPresets(), true, true);
    if (morphs) TVX_UtilityManager::SortTreeGroupsByNames(morphs->GetMorphUnions(), true, true);
    // The queue is a local value that the loop empties as it goes, which is why each pass over the
    // objects asks for a new one.
    for (auto queue = objects->GetObjectQueue(0); !queue.IsEmpty(); queue++)
        if (TVX_Mesh* mesh = queue.Front()->GetMesh()) {
            TVX_UtilityManager::SortTreeGroupsByNames(mesh->GetMorphTree(), true, true);
            TVX_UtilityManager::SortTreeGroupsByNames(mesh->GetSelectionTree(), true, true);
        }
    // Starts at the tree's root with depth 0. The function follows the siblings and children
    // itself, so one call lists the whole object tree.
    UpdateObjectsRecurse(objects->GetObjectTree(), 0, nullptr, nullptr);
    if (selections) UpdateSelectionUnionsRecursively(selections->GetSelectionPresets(), 0);
    if (morphs) UpdateMorphUnionsRecursively(morphs->GetMorphUnions(), 0);
    const struct {
        TVX_Thingy* holder;
        int caption, hint;
        bool materials;
    } sections[] = {{TVX_MaterialsSectionHolder(), 346, 347, true}, {TVX_GroupsSectionHolder(), 356, 357, false}};
    for (const auto& section : sections) {
        TVX_ManagerListItem* row =
            CreateNewListItem(true, TVX_LegacyText(section.caption), 0, false, true, section.holder->Collapsed(),
                              ToggleCollapsedThingyCB, section.holder->GetID());
        row->SetHint("%s", TVX_LegacyText(section.hint));
        row->collapseButton->MakeForFolder();
        // A collapsed section stops here, so the materials or groups below it are neither listed
        // nor registered until the section is opened and the tree rebuilt.
        if (section.holder->Collapsed()) continue;
        for (auto queue = objects->GetObjectQueue(0); !queue.IsEmpty(); queue++) {
            const char* prefix = objectCount >= 2 ? queue.Front()->GetName() : nullptr;
            if (section.materials)
                UpdateObjectMaterials(queue.Front(), 0, prefix);
            else
                UpdateObjectGroups(queue.Front(), 0, prefix);
        }
    }
}

// Puts a red 8 x 8 square in front of the row's content to mark the current object or morph. The
// position is taken from the collapse button if there is one, so the row must be complete before
// the call.
void TVX_ObjectManagerNode::AddCurrentMarker(TVX_ManagerListItem* row)
{
    TGui_Node* marker = row->AddNode(nullptr, 8, 8);
    marker->showName = false;
    marker->bevelWidth = 0;
    marker->backgroundColor[0] = marker->backgroundColorB[0] = 1;
    marker->backgroundColor[1] = marker->backgroundColorB[1] = 0;
    marker->backgroundColor[2] = marker->backgroundColorB[2] = 0;
    // Nine pixels to the left of an 8 pixel square leaves a gap of one: with the button at x 30
    // the marker covers 21 to 29.
    marker->x = (row->collapseButton ? row->collapseButton->x : row->text->x) - 9;
    marker->y = 2;
}

// Lists one group, then its child groups, then its items, then the groups beside it. A null group
// ends the walk, so an empty tree is fine.
void TVX_ObjectManagerNode::UpdateObjectsRecurse(TVX_TreeGroup* group, int depth, TVX_Object* object, const char*)
{
    using namespace object_tree;
    if (!group) return;
    // A hidden group gets no row, yet its contents are still listed one level deeper as if it had
    // one. Only its own collapsed flag can hold them back.
    if (depth >= 0 && !group->IsHidden()) {
        TVX_ManagerListItem* row = CreateNewListItem(true, group->GetName(), depth, false, true, group->Collapsed(),
                                                     ToggleCollapsedThingyCB, group->GetID());
        row->collapseButton->MakeForFolder();
        row->group = group;
        DragText(row, "Object2 %u", group->GetID());
        if (group->MultiSelected()) TVX_HighlightManagerRow(row);
        // Slot 2 names a group and slot 0 an object, in the click events and the right-click
        // events alike. The callbacks are shared or related, so the slots must not be swapped.
        row->clickEvent = Event(SelectObjectGroupWithMultiSelectCB, 0);
        row->clickEvent->idParams[2] = group->GetID();
        row->rightClickEvent = Event(RightClickObjectCB, 0);
        row->rightClickEvent->idParams[1] = popupMenuID;
        row->rightClickEvent->idParams[2] = group->GetID();
        row->dragDropEvent = Drop(1003, GetID(), group->GetID());
    }
    if (!group->Collapsed()) {
        if (TVX_TreeGroup* child = group->GetChild()) UpdateObjectsRecurse(child, depth + 1, object, nullptr);
        for (int i = 0; i < group->Items().Count(); ++i) {
            TVX_Thingy* item = group->Items()[i];
            TVX_ManagerListItem* row = CreateNewListItem(true, item->GetName(), depth + 1, false, true,
                                                         item->Collapsed(), ToggleCollapsedThingyCB, item->GetID());
            row->item = item;
            auto* itemObject = dynamic_cast<TVX_Object*>(item);
            // An item that is no object, or an object without a mesh, keeps a bare row with its
            // name and collapse button. The code below, AddObjectDetails included, relies on the
            // mesh being there.
            if (!itemObject || !itemObject->GetMesh()) continue;
            TVX_ObjectManager* objects = Hub()->ObjectManager();
            if (objects->GetCurrentObject() == itemObject) AddCurrentMarker(row);
            if (itemObject->MultiSelected()) TVX_HighlightManagerRow(row);
            // The text is a node of its own on top of the row, so both get the drag text and a
            // drag can begin on the name or beside it.
            DragText(row->text, "Object2 %d", itemObject->GetID());
            DragText(row, "Object2 %u", itemObject->GetID());
            char hint[2048];
            std::snprintf(hint, sizeof hint, TVX_LegacyText(1410), itemObject->GetName());
            row->SetHint("%s", hint);
            row->clickEvent = Event(SelectObjectCB, itemObject->GetID());
            row->clickEvent->idParams[0] = itemObject->GetID();
            row->doubleClickEvent = Event(DoubleClickObjectCB, itemObject->GetID());
            row->doubleClickEvent->idParams[0] = itemObject->GetID();
            row->rightClickEvent = Event(RightClickObjectCB, 0);
            row->rightClickEvent->idParams[0] = itemObject->GetID();
            // Dropping on an object names its group as well, so the command learns the destination
            // folder without searching for it.
            row->dragDropEvent = Drop(1003, GetID(), group->GetID(), itemObject->GetID());
            // The depth passed is that of the object's row. For an object in a top group this is
            // 1, which puts the counts at 3 and the settings at 4.
            if (!itemObject->Collapsed()) AddObjectDetails(itemObject, depth + 1);
        }
    }
    // Stands outside the collapsed test: closing a group hides its contents but not the groups
    // that follow it.
    if (TVX_TreeGroup* next = group->GetNext()) UpdateObjectsRecurse(next, depth, object, nullptr);
}

// Adds the rows under an expanded object: three counts, the live check boxes, then the symmetry
// controls. The caller must have checked that the object has a mesh. Most commands are sent to the
// object by id, so the rows hold no pointer to it.
void TVX_ObjectManagerNode::AddObjectDetails(TVX_Object* object, int depth)
{
    using namespace object_tree;
    TVX_Mesh* mesh = object->GetMesh();
    const uint32_t id = object->GetID();
    const auto text = [&](const std::string& caption, int level) {
        return CreateNewListItem(true, caption.c_str(), level, false, false, false, nullptr, 0);
    };
    text(Count(1198, mesh->GetVertexCount()), depth + 2);
    text(Count(1199, mesh->GetPolygonCount()), depth + 2);
    text(Count(1200, mesh->GetTVertexCount()), depth + 2);
    text(TVX_LegacyText(1608), depth + 3);
    LiveBox(text("", depth + 3), 1194, 1195, id, 4007);
    LiveBox(text("", depth + 3), 1209, 1210, id, 4005);
    text(TVX_LegacyText(1607), depth + 3);
    LiveBox(text("", depth + 3), 423, 424, id, 4006);
    // Read once per build. The axis list and both gauges are made in either case and only enabled
    // by it, so the number of rows does not depend on the setting.
    const bool symmetry = object->SymmetryEnabled;

    TVX_ManagerListItem* axisRow = text("", depth + 3);
    auto* axis = new TGui_DropDownBox(axisRow);
    axis->x = axisRow->text->x;
    axis->SetName(TVX_LegacyText(751), false);
    // The box, its caption and its button are separate nodes under the mouse, so each needs the
    // hint.
    for (TGui_Node* node : {static_cast<TGui_Node*>(axis), static_cast<TGui_Node*>(axis->captionText),
                            static_cast<TGui_Node*>(axis->valueButton)})
        node->SetHint("%s", TVX_LegacyText(752));
    axis->width = 150;
    axis->valueWidth = 75;
    axis->drawSurface = false;
    axis->height = axisRow->height;
    const char* const names[] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        auto* choice = new KZMEvent(id, 1022);
        // The index tells the three choices of command 1022 apart: 0 for X, 1 for Y, 2 for Z, the
        // same numbering that SymmetryAxis uses below.
        choice->SetIndex(i);
        axis->AddItem(names[i], choice, nullptr);
    }
    // Guards the array: an axis outside 0 to 2 leaves the button's text as it was instead of
    // reading past the names.
    if (mesh->SymmetryAxis >= 0 && mesh->SymmetryAxis <= 2) axis->valueButton->SetName(names[mesh->SymmetryAxis], false);
    axis->SetEnabled(symmetry);
    axisRow->text->Hide();

    const float world = Hub()->ObjectManager()->WorldSize;
    const struct {
        int caption, hint;
        float minimum, maximum, value;
        int decimals, live;
        // The offset runs over the world size in both directions, with 8 decimals and open ends;
        // the precision is a whole number held within 3 to 10. With a world size of 2 the offset
        // gauge spans -2 to 2.
        bool clamp;
    } gauges[] = {{748, 749, -world, world, mesh->SymmetryOffset, 8, 2003, false},
                  {585, 586, 3, 10, mesh->SymmetryPrecision, 0, 2004, true}};
    for (const auto& g : gauges) {
        TVX_ManagerListItem* row = text("", depth + 3);
        TGui_TextAndGauge* gauge = TVX_AddLegacyGauge(row, TVX_LegacyText(g.caption), TVX_LegacyText(g.hint), 150, 59,
                                                      g.minimum, g.maximum, g.decimals);
        gauge->x = row->text->x;
        gauge->gauge->clampMin = gauge->gauge->clampMax = g.clamp;
        gauge->gauge->value = g.value;
        gauge->gauge->liveFloatEvent = std::make_unique<KZMEvent>(id, g.live);
        // Both gauges send their own command while they are dragged, but share 2005 for the moment
        // of release.
        gauge->gauge->releaseEvent = std::make_unique<KZMEvent>(id, 2005);
        gauge->SetEnabled(symmetry);
        row->text->Hide();
        // Only the offset gauge gets the pick button, which sits directly at its right edge. The
        // live command serves as the mark of which row this is.
        if (g.live == 2003) {
            TGui_Button* pick = row->AddButton("", gauge->x + gauge->width, 0, TVX_LegacyText(508));
            pick->autoSize = false;
            pick->width = pick->height = 16;
            pick->SetGraphic(TVX_GL_GetTextureFromList("SelectVerticesIcon"));
            pick->clickEvent = std::make_unique<KZMEvent>(id, 2002);
        }
    }
}

void TVX_ObjectManagerNode::UpdateSelectionUnionsRecursively(TVX_TreeGroup* group, int depth)
{
    UpdateUnionsRecursively(group, depth, false);
}

void TVX_ObjectManagerNode::UpdateMorphUnionsRecursively(TVX_TreeGroup* group, int depth)
{
    UpdateUnionsRecursively(group, depth, true);
}

// Serves both trees, which differ in callbacks, drop command and drag word. Groups on the same
// level are handled by the loop and child groups by recursion, so a null child simply ends at
// once.
void TVX_ObjectManagerNode::UpdateUnionsRecursively(TVX_TreeGroup* group, int depth, bool morphs)
{
    using namespace object_tree;
    for (; group; group = group->GetNext()) {
        const int command = morphs ? 1001 : 1002;
        const char* drag = morphs ? "MorphUnion %u" : "SelectionUnion %u";
        TVX_ManagerListItem* row = CreateNewListItem(true, group->GetName(), depth, false, true, group->Collapsed(),
                                                     ToggleCollapsedThingyCB, group->GetID());
        row->collapseButton->MakeForFolder();
        row->group = group;
        if (group->MultiSelected()) TVX_HighlightManagerRow(row);
        if (!morphs && !group->GetParent()) row->SetHint("%s", TVX_LegacyText(265));
        DragText(row, drag, group->GetID());
        row->mouseEvent = Event(morphs ? SelectMorphUnionGroupWithMultiSelectCB : SelectSelectionUnionGroupWithMultiSelectCB, 0);
        row->mouseEvent->idParams[2] = group->GetID();
        row->rightClickEvent = Event(morphs ? RightClickMorphUnionCB : RightClickSelectionUnionCB, group->GetID());
        row->dragDropEvent = Drop(command, GetID(), group->GetID());
        // The button covers part of the row and owns its event, so it gets a copy. Without it a
        // drop on the folder symbol would carry no command.
        row->collapseButton->dragDropEvent = std::make_unique<KZMEvent>(row->dragDropEvent.get());
        if (group->Collapsed()) continue;
        UpdateUnionsRecursively(group->GetChild(), depth + 1, morphs);
        // Only the group's own items count, so a group holding nothing but child groups also gets
        // this line. It takes the group's drop event, which gives an empty open folder a second
        // place to drop on.
        if (group->Items().IsEmpty()) {
            TVX_ManagerListItem* placeholder = CreateNewListItem(true, TVX_LegacyText(morphs ? 1328 : 1327), depth + 1,
                                                                 false, false, false, nullptr, 0);
            placeholder->dragDropEvent = std::make_unique<KZMEvent>(row->dragDropEvent.get());
        }
        for (int i = 0; i < group->Items().Count(); ++i) {
            TVX_Thingy* entry = group->Items()[i];
            TVX_ManagerListItem* unionRow = CreateNewListItem(true, entry->GetName(), depth + 1, false, true,
                                                              entry->Collapsed(), ToggleCollapsedThingyCB, entry->GetID());
            unionRow->item = entry;
            if (entry->MultiSelected()) TVX_HighlightManagerRow(unionRow);
            DragText(unionRow, drag, entry->GetID());
            unionRow->mouseEvent = Event(morphs ? SelectMorphUnionCB : SelectSelectionUnionCB, entry->GetID());
            unionRow->rightClickEvent = Event(morphs ? RightClickMorphUnionCB : RightClickSelectionUnionCB, entry->GetID());
            unionRow->dragDropEvent = Drop(command, GetID(), group->GetID(), entry->GetID());
            if (!morphs) {
                unionRow->doubleClickEvent = Event(DoubleClickSelectionUnionCB, entry->GetID());
                char hint[2048];
                std::snprintf(hint, sizeof hint, TVX_LegacyText(285), entry->GetName());
                unionRow->SetHint("%s", hint);
                if (!entry->Collapsed()) {
                    auto* selectionUnion = dynamic_cast<TVX_SelectionUnion*>(entry);
                    // An entry of another class gives -1, which ends up as "Type: Unknown" like
                    // any value other than 0 and 1.
                    const int type = selectionUnion ? static_cast<int>(selectionUnion->GetSelectionType()) : -1;
                    CreateNewListItem(true, type == 0 ? "Type: Vertex" : type == 1 ? "Type: Polygon" : "Type: Unknown",
                                      depth + 2, false, false, false, nullptr, 0);
                }
                // Selections are finished here; everything below in this loop is for morphs.
                continue;
            }
            auto* morphUnion = dynamic_cast<TVX_MorphUnion*>(entry);
            // An entry that is no morph union keeps its row but gets no strength gauge or limits.
            if (!morphUnion) continue;
            // Strengths are stored as fractions and shown in percent: limits of 0 and 1.5 give a
            // gauge from 0 to 150.
            TGui_Gauge* strength =
                unionRow->AddGauge(nullptr, TVX_LegacyText(408), 100.0f * morphUnion->minStrength, 100.0f * morphUnion->maxStrength);
            strength->x = 180;
            strength->width = 45;
            strength->decimals = 0;
            strength->liveFloatEvent = std::make_unique<KZMEvent>(2040);
            // The live event has no owner, so the morph's id travels in integer 0 and the handler
            // must look for it there.
            strength->liveFloatEvent->intParams[0] = static_cast<int>(morphUnion->GetID());
            strength->mouseEvent = std::make_unique<KZMEvent>(2041);
            TVX_MorphManager* manager = Hub()->MorphManager();
            if (manager && manager->GetCurrentMorphUnion() == morphUnion) AddCurrentMarker(unionRow);
            if (morphUnion->Collapsed()) continue;
            const struct {
                const char* caption;
                float value;
                int command;
            } limits[] = {{"Min Strength", morphUnion->minStrength, 5011}, {"Max Strength", morphUnion->maxStrength, 5012}};
            for (const auto& limit : limits) {
                TVX_ManagerListItem* limitRow = CreateNewListItem(true, "", depth + 3, false, false, false, nullptr, 0);
                TGui_EditText* field = limitRow->AddEditText(limit.caption, 1);
                field->x = limitRow->text->x;
                field->width = 150;
                field->labelWidth = 100;
                field->height = 16;
                field->field->decimals = 0;
                // Filled in before the change event is attached, so setting the first value cannot
                // send 5011 or 5012. A stored limit of 0.25 shows as 25.
                field->field->SetFloatValue(100.0f * limit.value, nullptr, false);
                field->field->changeEvent = std::make_unique<KZMEvent>(morphUnion->GetID(), limit.command);
                // Hands the strength gauge's id to the limit command, since the gauge's range was
                // built from the old limits. The id belongs to this build's gauge and changes with
                // the next.
                field->field->changeEvent->idParams[0] = strength->GetID();
                limitRow->text->Hide();
            }
        }
    }
}

// Decides whether an object's list is shown and, with a prefix, adds the folder row for it. The
// tree keeps the collapsed flag itself and is registered first, because the folder's toggle finds
// it by id.
bool TVX_ObjectManagerNode::OpenSection(TVX_TreeGroup* tree, int depth, const char* prefix, int hint)
{
    if (!tree->IsRegisteredForLookup()) tree->RegisterForLookup();
    if (prefix) {
        // With depth 0 the folder sits at 2 and its entries at 3; without a folder the callers
        // move the entries up to 2.
        TVX_ManagerListItem* folder = CreateNewListItem(true, prefix, depth + 2, false, true, tree->Collapsed(),
                                                        ToggleCollapsedThingyCB, tree->GetID());
        folder->SetHint("%s", TVX_LegacyText(hint));
        folder->collapseButton->MakeForFolder();
        if (tree->Collapsed()) return false;
    }
    // With a single object the list always shows, and a later second object
    // starts with its sub-folder expanded.
    tree->SetCollapsed(false);
    return true;
}

void TVX_ObjectManagerNode::UpdateObjectMaterials(TVX_Object* object, int depth, const char* prefix)
{
    using namespace object_tree;
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh) return;
    // A mesh without a list gets an empty one, owned by the mesh, so that there is a tree to hold
    // the collapsed flag. Listing can therefore add to the scene data.
    if (!mesh->materials) mesh->materials = std::make_unique<TKZMMaterialList>();
    TKZMMaterialList* tree = mesh->materials.get();
    if (!OpenSection(tree, depth, prefix, 347)) return;
    const int level = prefix ? depth + 3 : depth + 2;
    for (int i = 0; i < tree->Count(); ++i) {
        TKZMMaterial* material = tree->Get(i);
        if (!material) continue;
        // Done before the row is built, since its events refer to the material by id alone.
        if (!material->IsRegisteredForLookup()) material->RegisterForLookup();
        // The arrow shows whether the material's editor is open, not a flag of the material, hence
        // the inverted value passed as the collapsed state.
        const bool open = TVX_FindMaterialEditor(material->GetID()) != nullptr;
        TVX_ManagerListItem* row = CreateNewListItem(true, material->GetName(), level, false, true, !open,
                                                     OnExpandMaterial, material->GetID());
        // The click event exists because a toggle callback was passed to CreateNewListItem.
        // OnExpandMaterial needs the object as well as the material, so both ids are added here.
        row->collapseButton->clickEvent->idParams[0] = object->GetID();
        row->collapseButton->clickEvent->idParams[1] = material->GetID();
        SectionRow(row, material, object, 1408, ClickMaterialCB, DoubleClickMaterialCB, RightClickMaterialCB);
    }
}

// Works like the materials list, except that polygon groups have nothing to expand: the rows get
// no toggle callback, and their collapse button must not be used.
void TVX_ObjectManagerNode::UpdateObjectGroups(TVX_Object* object, int depth, const char* prefix)
{
    using namespace object_tree;
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh) return;
    if (!mesh->groups) mesh->groups = std::make_unique<TKZMGroup2List>();
    TKZMGroup2List* tree = mesh->groups.get();
    if (!OpenSection(tree, depth, prefix, 357)) return;
    const int level = prefix ? depth + 3 : depth + 2;
    for (int i = 0; i < tree->Count(); ++i) {
        TKZMGroup2* group = tree->GetGroup(i);
        if (!group) continue;
        if (!group->IsRegisteredForLookup()) group->RegisterForLookup();
        TVX_ManagerListItem* row = CreateNewListItem(true, group->GetName(), level, false, false, false, nullptr, 0);
        SectionRow(row, group, object, 1409, ClickGroup2CB, DoubleClickGroup2CB, RightClickGroup2CB);
    }
}
