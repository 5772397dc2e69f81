// The utility manager's polygon-group commands and the weld of the selected objects.
#include <cmath>
#include <string>
#include <vector>

#include "app/TVX_AppTexts.h"
#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/TVX_QuickWeld.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/TVX_UniqueNames.h"
#include "app/managers/TVX_UtilityManager.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "mesh/TKZMGroup2.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace polygon_groups_detail {

// A weight counts as selected above this (the 32-bit float 0.299; 0.299 itself does not).
constexpr float kSelected = 0.299f;


// Returns the position of the first highlighted group in the mesh's list, or -1 when the mesh has
// no list or nothing in it is highlighted. The result is a list index and not an ID because that
// is what a polygon's group field stores.
int HighlightedIndex(TKZMPolyMesh* mesh)
{
    if (!mesh->groups) return -1;
    for (int i = 0; i < mesh->groups->Count(); ++i)
        if (TVX_Thingy* group = mesh->groups->Item(i); group && group->MultiSelected()) return i;
    return -1;
}

// Unlike HighlightedIndex this goes through the whole list, so the commands can tell one
// highlighted group from several; a mesh without a list counts as 0.
int HighlightedCount(TKZMPolyMesh* mesh)
{
    int count = 0;
    if (mesh->groups)
        for (TVX_Thingy* group : mesh->groups->Items().items) count += group->MultiSelected() ? 1 : 0;
    return count;
}

}  // namespace polygon_groups_detail

void TVX_UtilityManager::CreateNewGroup(const char* name)
{
    std::string groupName;
    // A name handed in is used as it stands, without a check for duplicates. Either way one name
    // is settled before the loop, so the new groups in all the objects carry the same one.
    if (name)
        groupName = name;
    else
        GetUniqueGroupNameInSelectedObject(Lang.GetText(1407), groupName);
    const auto objects = TVX_ObjectMeshes(1);
    // Leaving here keeps the highlights and the undo records as they were.
    if (objects.empty()) {
        OS.WarningMessageNoRepeat("%s", Lang.GetText(171));
        return;
    }
    // Old highlights go first, so that the groups made below end up as the highlighted ones.
    if (TVX_Hub()) TVX_Hub()->ClearHighlightedItems(nullptr);
    for (const auto& [object, mesh] : objects) {
        // Both records must be taken before the list or any polygon changes, since they keep the
        // state to return to. The action's text goes with the first record.
        if (TVX_UndoManager* undo = TVX_HubUndo()) {
            undo->SetupUndoForGroupStates(object, Lang.GetText(1359));
            undo->SetupUndoForGroupAssignments(object, nullptr);
        }
        object->SetCollapsed(false);
        if (!mesh->groups) mesh->groups = std::make_unique<TKZMGroup2List>();
        mesh->groups->SetCollapsed(false);
        auto* group = new TKZMGroup2;
        // The name passes through "%s" so that a percent sign in it is not read as a format.
        group->SetName("%s", groupName.c_str());
        group->SetMultiSelected(true);
        mesh->groups->AddItem(group);
        // The group was just appended, so its index is the last one: with three groups already
        // present it gets 3.
        const int index = mesh->groups->Count() - 1;
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            TKZMPolygon& polygon = mesh->GetPolygon(p);
            // The lowest corner weight decides: weights 1, 1 and 0.2 give 0.2, and the polygon
            // stays in its old group. A polygon without points starts at 0 and so never joins.
            float least = polygon.count > 0 ? 1e30f : 0.0f;
            for (int k = 0; k < polygon.count; ++k) least = std::min(least, mesh->GetResolvedVSelect(polygon.points[k].v));
            if (least > polygon_groups_detail::kSelected) polygon.group = static_cast<int32_t>(index);
        }
    }
    KZMEvents_PushEvent(1007);
    KZMEvents_PushEvent(12022);
}

void TVX_UtilityManager::AssignGroupToSelection()
{
    int highlighted = 0;
    for (const auto& [object, mesh] : TVX_ObjectMeshes(0)) highlighted += polygon_groups_detail::HighlightedCount(mesh);
    // The count runs over all the listed meshes together, so two meshes with one highlighted group
    // each are turned down as well.
    if (highlighted != 1) {
        OS.WarningMessageNoRepeat("%s", Lang.GetText(172));
        KZMEvents_PushEvent(1007);
        return;
    }
    int assigned = 0;
    for (const auto& [object, mesh] : TVX_ObjectMeshes(0)) {
        const int index = polygon_groups_detail::HighlightedIndex(mesh);
        // With exactly one highlighted group in total, one mesh passes this test; selected
        // polygons of the other meshes keep their groups.
        if (index >= 0) {
            if (TVX_UndoManager* undo = TVX_HubUndo()) undo->SetupUndoForGroupAssignments(object, Lang.GetText(1369));
            for (int p = 0; p < mesh->GetPolygonCount(); ++p)
                if (mesh->GetResolvedPSelect(p) > polygon_groups_detail::kSelected) {
                    mesh->GetPolygon(p).group = static_cast<int32_t>(index);
                    ++assigned;
                }
        }
        mesh->ResolveGroupVertexMaps();
    }
    // Nothing assigned means that the mesh owning the group had no polygon above the threshold.
    if (assigned > 0)
        OS.PrintMessageNoRepeat("%s", Lang.GetText(1369));
    else
        OS.WarningMessage("%s", Lang.GetText(1539));
    KZMEvents_PushEvent(7033);
}

void TVX_UtilityManager::DeleteGroups()
{
    // The first pass only counts and records undo. Nothing is deleted until every affected object
    // has its records, and a total of zero can still leave without a change.
    int highlighted = 0;
    for (const auto& [object, mesh] : TVX_ObjectMeshes(0)) {
        const int count = polygon_groups_detail::HighlightedCount(mesh);
        if (count == 0) continue;
        if (TVX_UndoManager* undo = TVX_HubUndo()) {
            undo->SetupUndoForGroupStates(object, Lang.GetText(298));
            undo->SetupUndoForGroupAssignments(object, nullptr);
        }
        highlighted += count;
    }
    if (highlighted == 0) {
        OS.WarningMessage("%s", Lang.GetText(1365));
        KZMEvents_PushEvent(1007);
        return;
    }
    OS.PrintMessage(TVX_FormatText(297), highlighted);
    for (const auto& [object, mesh] : TVX_ObjectMeshes(0)) {
        if (!mesh->groups) continue;
        std::vector<TVX_Thingy*>& items = mesh->groups->Items().items;
        // Maps each old index to its new one, with 0 for deleted groups. For groups A, B, C, D
        // with B highlighted it becomes 0, 0, 1, 2: polygons of C go from 2 to 1, and those of B
        // join A.
        std::vector<int32_t> table(items.size(), 0);
        std::vector<TVX_Thingy*> kept;
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i]->MultiSelected()) {
                delete items[i];  // the group-state record holds its own copy
            } else {
                table[i] = static_cast<int32_t>(kept.size());
                kept.push_back(items[i]);
            }
        }
        items = kept;
        // Index 0 must exist before the polygons are renumbered, because every polygon of a
        // deleted group is sent there.
        if (items.empty()) {
            auto* group = new TKZMGroup2;
            group->SetName("%s", Lang.GetText(1122));
            mesh->groups->AddItem(group);
            OS.WarningMessageNoRepeat("%s", Lang.GetText(1366));
        }
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            TKZMPolygon& polygon = mesh->GetPolygon(p);
            const int old = polygon.group;
            // An index outside the old list also falls back to group 0. In a mesh that lost no
            // group the table maps each index to itself.
            polygon.group = old >= 0 && old < static_cast<int>(table.size()) ? table[static_cast<size_t>(old)] : 0;
        }
        mesh->ResolveGroupVertexMaps();
    }
    KZMEvents_PushEvent(7033);
    KZMEvents_PushEvent(12022);
}

void TVX_UtilityManager::WeldVertices(bool confirm)
{
    if (confirm && !OS.MessageYesNo("%s", Lang.GetText(1708))) return;
    int welded = 0;
    // The threshold is a negative power of ten: 3 gives a tolerance of 0.001, and a larger value
    // welds only closer vertices.
    const float tolerance = static_cast<float>(std::pow(10.0, -static_cast<double>(WeldThreshold)));
    for (const auto& [object, mesh] : TVX_ObjectMeshes(1)) {
        QuickWeld4(mesh, tolerance, confirm);
        if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnShapeChanged(true, true, true);
        // Counts the objects handed to the weld, whether or not any of their vertices were merged.
        ++welded;
    }
    if (welded > 0)
        OS.PrintMessage("Welded the vertices in (%d) object(s)", welded);
    else
        OS.WarningMessageNoRepeat("%s", Lang.GetText(1540));
}
