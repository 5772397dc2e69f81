/*
 * Selects a whole object, material, map, group or connected element from one click on a mesh. The
 * press goes through OnMouse to PickThingAtPoint, which finds the polygon under the point and
 * hands it to the pick for the current type, then repeats at the mirrored points. The picks turn
 * away read-only objects, decide whether an Alt-click unpicks, let OpenPick prepare the selection
 * and then write values to vertices or polygons. The modifier keys and mirroredPass are shared
 * state: they decide whether the old selection is cleared, so the unmirrored pick has to run
 * first.
 */
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_MaterialManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "sculpt/TVX_SculptList.h"
#include "sculpt/TVX_SelectionTools.h"
#include "tools/TVX_Parameter.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/TVX_ToolManager.h"

namespace picker {

constexpr int kTextReadOnly = 1193;
// Slightly below 1, so a point at 0.9999995 still counts as selected while one at 0.99999 does
// not. That second point would pass the looser limit below, which PickElement uses.
constexpr float kFullySelected = 0.999999f;
constexpr float kElementFullySelected = 0.9999f;

// The last row carries its texts as literals with number 0; the others carry language numbers and
// no literals.
const TVX_SculptListEntry kPickerTypes[] = {
    {1312, nullptr, 1313, nullptr}, {1314, nullptr, 1315, nullptr}, {1318, nullptr, 1319, nullptr},
    {1316, nullptr, 1317, nullptr}, {1320, nullptr, 1321, nullptr}, {0, "UV Element", 0, "UV Element"},
};
// TypeListFunc hands the table over with TypeCount as its length, so a type added without a row
// must stop the build.
static_assert(std::size(kPickerTypes) == TVX_Picker::TypeCount);

// A language text with its "%s" replaced by the names in turn (a language
// text is never used as a format).
std::string Text(int number, std::initializer_list<const char*> names)
{
    std::string text = Lang.GetText(number);
    size_t from = 0;
    for (const char* name : names) {
        // The search resumes behind the inserted name, so a "%s" inside a name is not filled in
        // itself. With "Picked %s in %s" and the names "a%s" and "b", the first hit is at 7, from
        // becomes 10, and the next hit is the real second placeholder at 14.
        const size_t at = text.find("%s", from);
        // Names beyond the last placeholder are dropped; placeholders beyond the last name stay in
        // the text.
        if (at == std::string::npos) break;
        const std::string value = name ? name : "";
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

// Neither hidden nor locked. The material, map and group picks and the tests for a full selection
// pass over polygons that fail this.
bool Free(const TVX_Mesh& mesh, int polygon) { return !(mesh.PolygonFlags(polygon) & TVX_HiddenOrLocked); }
// Without an App the answer is false, so the picks take the vertex route.
bool PolygonType() { return App && App->GetSelectionType() == eSelectionType_Polygons; }

// Every point of every free polygon that passes `take` is at least the
// threshold; `found` tells whether any polygon passed.
template <class Take>
bool PointsAtLeast(const TVX_Mesh& mesh, Take take, bool& found)
{
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        if (!Free(mesh, p) || !take(p)) continue;
        // Set but never reset here, so a caller can carry one flag through several meshes, as
        // IsMapFullySelected does.
        found = true;
        for (int c = 0; c < mesh.vGetPolyN(p); ++c)
            if (mesh.GetResolvedVSelect(mesh.vGetPolyV(p, c)) < kFullySelected) return false;
    }
    // Also reached when no polygon passed, so the result means something only together with
    // `found`.
    return true;
}

// Tests the hidden flag alone: a locked polygon still counts as visible. A mesh without polygons
// gives false.
bool HasVisiblePolygon(const TVX_Mesh& mesh)
{
    for (int p = 0; p < mesh.GetPolygonCount(); ++p)
        if (!(mesh.PolygonFlags(p) & TKZMPolygon_Hidden)) return true;
    return false;
}

// The material of a polygon's index; null outside the list or for another kind of item.
TKZMMaterial* MaterialOf(TVX_Mesh& mesh, int polygon)
{
    return mesh.materials ? mesh.materials->Get(mesh.vGetPolyM(polygon)) : nullptr;
}

// The map source a material shows in the viewport's channel; null when none.
TKZMMaterialMapSource* ShownSource(TVX_Viewport* viewport, TKZMMaterial* material)
{
    TVX_MapManager* maps = TVX_Hub() ? TVX_Hub()->MapManager() : nullptr;
    TKZMMaterialChannel* channel = maps ? maps->GetActiveChannelFromMaterial(viewport, material) : nullptr;
    return channel ? channel->GetMapSource() : nullptr;
}

}  // namespace picker

TVX_Picker::TVX_Picker()
{
    SetName("%s", Lang.GetText(1205));
    SetHint("%s", Lang.GetText(1206));
    cursorImage = TVX_GL_GetTextureFromList("Picker");
    // OnMouse makes the mirrored picks itself, within the same press.
    flags |= ToolFlag_Mirror | ToolFlag_Symmetry | ToolFlag_NoMirrorRepeat;
    flags &= ~ToolFlag_AngleFade;
}

void TVX_Picker::UpdateParameters()
{
    // The list parameter is identified by the address of its callback and taken out before it is
    // added again.
    DeleteParameter(reinterpret_cast<const void*>(&TypeListFunc));
    AddListParameter(Lang.GetText(1207), Lang.GetText(1208), TypeListFunc, true);
    AddPercentParameter(Lang.GetText(112), Lang.GetText(113), GetStrengthPtr(), 0.01f, 1.0f);
    // Element picks never read exposeInManager, so the switch is disabled for them. The type is
    // read when this line runs; a later change of type needs another call to show here.
    AddBoolParameter(Lang.GetText(1248), Lang.GetText(1249), &exposeInManager)
        ->SetDisplayEnabled(type != Element && type != UVElement);
}

bool TVX_Picker::TypeListFunc(KZMEvent* event)
{
    // The callback has no tool of its own and gets it from the event; an event that belongs to
    // another kind of tool is left unanswered.
    auto* tool = dynamic_cast<TVX_Picker*>(TVX_SculptListTool(event));
    if (!tool) return false;
    // For command 0 an index outside 0 to TypeCount - 1 is answered with a fixed text and does not
    // reach the table.
    if (event->GetCommand() == 0 && (event->GetIndex() < 0 || event->GetIndex() >= TypeCount)) {
        event->AssignStringParameter("Error", 0);
        return true;
    }
    return TVX_AnswerSculptList(event, picker::kPickerTypes, TypeCount, true, tool->type);
}

bool TVX_Picker::OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y)
{
    // The tool base's handling: the picker acts once, at the press.
    if (!TVX_Tool::OnMouse(mesh, viewport, button, state, x, y)) return false;
    // Other buttons and states count as handled but pick nothing.
    if (button != 0 || state != 0) return true;
    if (TVX_ObjectManager* objects = TVX_Objects(); objects && viewport)
        objects->CheckObjectAtClickedPoint(viewport, static_cast<int>(viewport->UtoX(x)),
                                           static_cast<int>(viewport->VtoY(y)), false, false, false);
    // The pick under the pointer runs with the flag off, so OpenPick can open the step and clear
    // the old selection. The mirrored picks run with it on and add to that result; otherwise each
    // would wipe out the one before.
    mirroredPass = false;
    PickThingAtPoint(viewport, x, y);
    if (TVX_ToolManager* tools = TVX_GetToolManager()) {
        // Changing a sign reflects the point about the middle of the view. With both mirrors on, a
        // press at (0.3, 0.2) also picks at (-0.3, 0.2), (0.3, -0.2) and (-0.3, -0.2), each with
        // its own hit test, so the mirrored points may land on other objects or on nothing.
        const bool mirrorX = tools->CanMirrorX(), mirrorY = tools->CanMirrorY();
        mirroredPass = true;
        if (mirrorX) PickThingAtPoint(viewport, -x, y);
        if (mirrorY) PickThingAtPoint(viewport, x, -y);
        if (mirrorX && mirrorY) PickThingAtPoint(viewport, -x, -y);
        mirroredPass = false;
    }
    // Called once after all the passes, even if none of them hit anything.
    if (TVX_SelectionManager* selections = TVX_HubSelections()) selections->AfterFullSelection(false, true);
    return true;
}

bool TVX_Picker::PickThingAtPoint(TVX_Viewport* viewport, float x, float y)
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    TVX_MeshRoot* hit = nullptr;
    int polygon = -1;
    if (!viewports || !viewport ||
        !viewports->GetClosestPolygonAndMesh(viewport, hit, polygon, x, y, nullptr, nullptr, true, true, nullptr))
        return false;
    auto* mesh = dynamic_cast<TVX_Mesh*>(hit);
    TVX_Object* object = mesh ? mesh->GetOwnerObject() : nullptr;
    // The picks fetch the mesh again through the object and index it with this polygon, so the
    // mesh that was hit must be the one its owner holds now.
    if (!object || object->GetMesh() != mesh || polygon < 0 || polygon >= mesh->GetPolygonCount()) return false;
    // Checked before BeforeSelectingVertices, so that call is always followed by its
    // AfterSelectedVertices.
    if (type < 0 || type >= TypeCount) return false;
    BeforeSelectingVertices(mesh, viewport);
    switch (type) {
    case Object: PickObject(object); break;
    case Material: PickMaterial(object, polygon); break;
    case Map: PickMap(viewport, object, polygon); break;
    case Group: PickGroup(object, polygon); break;
    case Element: PickElement(object, polygon); break;
    case UVElement: PickUVElement(object, polygon); break;
    default: break;
    }
    AfterSelectedVertices(mesh, viewport);
    // True says that a polygon was hit, not that anything was selected: a pick refused for a
    // read-only object ends here too.
    return true;
}

// ---- The rules every pick shares -------------------------------------------------------------

bool TVX_Picker::RefuseReadOnly(TVX_Object* object)
{
    // True tells the caller to stop before it writes. The warning is part of the test, so call it
    // only for an object that the pick would really change.
    if (!object->IsReadOnly()) return false;
    OS.WarningMessageNoRepeat("%s", picker::Text(picker::kTextReadOnly, {object->GetName()}).c_str());
    return true;
}

void TVX_Picker::OpenPick(const char* name)
{
    if (mirroredPass) return;
    TVX_SelectionManager* selections = TVX_HubSelections();
    if (!selections) return;
    // BeforeSelect comes ahead of the clearing, while the old selection is still in place. A plain
    // click then replaces that selection; with Shift or Alt the pick works on top of it.
    selections->BeforeSelect(name);
    if (!shiftAtPress && !altAtPress) selections->ClearSelection(false, true);
}

// The value is the new selection value, not an amount to add, so writing a shared vertex several
// times in one pick repeats the same value. The mode stays set after the call.
void TVX_Picker::WriteVertex(TVX_Mesh* mesh, int vertex, float value, bool unpick)
{
    mode = unpick ? Subtract : Add;
    SetVSelect(mesh, vertex, value);
}

void TVX_Picker::HandleHighlightInManager(bool expose, bool unpick, TVX_TopTreeGroup* tree, TVX_Thingy* item)
{
    if (!expose || !tree || !item) return;
    // The tree is passed in the same three cases in which OpenPick leaves the selection alone; a
    // plain click passes null.
    if (TVX_WorkerManager* hub = TVX_Hub())
        hub->ClearHighlightedItems(shiftAtPress || altAtPress || mirroredPass ? tree : nullptr);
    // Follows the clearing, which could otherwise take the new highlight away again.
    item->SetMultiSelected(!unpick);
    TVX_UtilityManager::UncollapseAllParentGroups(tree, item);
    UnhighlightAllGroups(tree);
    KZMEvents_PushEvent(15009);
    KZMEvents_PushEvent(15010);
}

void TVX_Picker::UnhighlightAllGroups(TVX_TreeGroup* tree)
{
    if (!tree) return;
    tree->SetMultiSelected(false);
    // Siblings are taken in the loop and children by recursion, so the call depth follows the
    // nesting of the groups.
    for (TVX_TreeGroup* child = tree->GetChild(); child; child = child->GetNext()) UnhighlightAllGroups(child);
}

// ---- The picks ---------------------------------------------------------------------------------

void TVX_Picker::PickObject(TVX_Object* object)
{
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh) return;
    TVX_ObjectManager* objects = TVX_Objects();
    // Comes before the read-only test, so a plain click makes even a read-only object the current
    // one.
    if (!altAtPress && !shiftAtPress && !mirroredPass && objects) objects->SetCurrentObject(object);
    if (RefuseReadOnly(object)) return;
    // With the manager shown, the highlight tells whether the object is
    // picked; without it an Alt-click always unpicks.
    const bool picked = !exposeInManager || object->MultiSelected();
    // Has to be settled before HandleHighlightInManager, which overwrites the MultiSelected flag
    // that `picked` was read from.
    const bool unpick = altAtPress && picked;
    OS.PrintMessageNoRepeat("%s", picker::Text(unpick ? 1263 : 1262, {object->GetName()}).c_str());
    HandleHighlightInManager(exposeInManager, unpick, objects ? objects->GetObjectTree() : nullptr, object);
    OpenPick("Pick object(s)");
    const float value = unpick ? 0.0f : GetStrength();
    // Goes over the vertices directly, so points that belong to no polygon are picked too.
    for (int v = 0; v < mesh->GetVertexCount(); ++v)
        if (!(mesh->VertexFlags(v) & TVX_HiddenOrLocked)) WriteVertex(mesh, v, value, unpick);
}

void TVX_Picker::PickMaterial(TVX_Object* object, int polygon)
{
    TVX_Mesh* mesh = object->GetMesh();
    TKZMMaterial* material = picker::MaterialOf(*mesh, polygon);
    if (!material || RefuseReadOnly(object)) return;
    const int index = mesh->vGetPolyM(polygon);
    // Alt unpicks only a material whose free points are all fully selected. If one of them is at
    // 0.5, the Alt-click completes the selection instead, and OpenPick keeps what was there.
    const bool unpick = altAtPress && IsMaterialFullySelected(object, index);
    OS.PrintMessageNoRepeat("%s", picker::Text(unpick ? 1270 : 1269, {material->GetName(), object->GetName()}).c_str());
    TVX_MaterialManager* materials = TVX_Hub() ? TVX_Hub()->MaterialManager() : nullptr;
    HandleHighlightInManager(exposeInManager, unpick, materials ? materials->GetMaterialTree() : nullptr, material);
    OpenPick("Pick material(s)");
    const float value = unpick ? 0.0f : GetStrength();
    const bool polygons = picker::PolygonType();
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
        if (!picker::Free(*mesh, p) || mesh->vGetPolyM(p) != index) continue;
        if (polygons) {
            mesh->SetPSelect(p, std::clamp(value, 0.0f, 1.0f));
            continue;
        }
        // Vertices on the border of the material are shared with neighbouring polygons, so those
        // neighbours get some selected corners as well.
        for (int c = 0; c < mesh->vGetPolyN(p); ++c) WriteVertex(mesh, mesh->vGetPolyV(p, c), value, unpick);
    }
}

void TVX_Picker::PickMap(TVX_Viewport* viewport, TVX_Object* object, int polygon)
{
    TVX_Mesh* mesh = object->GetMesh();
    TKZMMaterial* material = picker::MaterialOf(*mesh, polygon);
    if (!material) return;
    TVX_MapManager* maps = TVX_Hub() ? TVX_Hub()->MapManager() : nullptr;
    TKZMMaterialChannel* channel = maps ? maps->GetActiveChannelFromMaterial(viewport, material) : nullptr;
    if (!channel) {
        OS.DebugMessage("%s", "Channel == NULL");
        return;
    }
    TKZMMaterialMapSource* source = channel->GetMapBinding() ? channel->GetMapSource() : nullptr;
    if (!source) {
        OS.WarningMessageNoRepeat("%s", "No map was found here");
        return;
    }
    const uint32_t id = source->GetID();
    const bool unpick = altAtPress && IsMapFullySelected(viewport, id);
    OS.PrintMessageNoRepeat("%s", picker::Text(unpick ? 1272 : 1271, {source->GetName(), object->GetName()}).c_str());
    HandleHighlightInManager(exposeInManager, unpick, maps->GetMapTree(), source);
    OpenPick("Pick map(s)");
    const float value = unpick ? 0.0f : GetStrength();
    // Every object whose material shows the same map in this viewport.
    for (auto& [other, m] : TVX_ObjectMeshes(0)) {
        // One entry per material, in list order, so a polygon's material index can look it up
        // directly. A null material still gets a 0 to keep the positions in step: if the first and
        // third of three materials show the map and the second is null, the entries are 1, 0, 1.
        std::vector<char> marked;
        bool any = false;
        for (TKZMMaterial* candidate : TVX_MeshMaterials(m)) {
            const TKZMMaterialMapSource* shown = candidate ? picker::ShownSource(viewport, candidate) : nullptr;
            marked.push_back(shown && shown->GetID() == id);
            any = any || marked.back();
        }
        // Tested before RefuseReadOnly, so a read-only object that does not show the map causes no
        // warning.
        if (!any) continue;
        if (RefuseReadOnly(other)) continue;
        for (int p = 0; p < m->GetPolygonCount(); ++p) {
            const int index = m->vGetPolyM(p);
            if (!picker::Free(*m, p) || index < 0 || index >= static_cast<int>(marked.size()) || !marked[static_cast<size_t>(index)])
                continue;
            for (int c = 0; c < m->vGetPolyN(p); ++c) WriteVertex(m, m->vGetPolyV(p, c), value, unpick);
        }
    }
}

void TVX_Picker::PickGroup(TVX_Object* object, int polygon)
{
    TVX_Mesh* mesh = object->GetMesh();
    const int index = mesh->GetPolygon(polygon).group;
    TKZMGroup2* group = mesh->groups ? mesh->groups->Get(index) : nullptr;
    if (!group || RefuseReadOnly(object)) return;
    const bool unpick = altAtPress && IsGroupFullySelected(object, index);
    OS.PrintMessageNoRepeat("%s", picker::Text(unpick ? 1265 : 1264, {group->GetName(), object->GetName()}).c_str());
    // Not the shared HandleHighlightInManager: the group is highlighted even without a tree, the
    // mesh's group list is expanded, and other events are pushed.
    if (exposeInManager) {
        TVX_UtilityManager* utility = TVX_Hub() ? TVX_Hub()->UtilityManager() : nullptr;
        TVX_TopTreeGroup* tree = utility ? utility->GetGroupTree() : nullptr;
        if (TVX_WorkerManager* hub = TVX_Hub())
            hub->ClearHighlightedItems(shiftAtPress || altAtPress || mirroredPass ? tree : nullptr);
        mesh->groups->SetCollapsed(false);
        group->SetMultiSelected(!unpick);
        if (tree) TVX_UtilityManager::UncollapseAllParentGroups(tree, group);
        KZMEvents_PushEvent(1007);
        KZMEvents_PushEvent(12022);
    }
    OpenPick("Pick group(s)");
    const float value = unpick ? 0.0f : GetStrength();
    TVX_SymmetryManager* symmetry = TVX_GetSymmetryManager();
    const bool mirrored = symmetry && symmetry->DoUseSymmetry(mesh);
    // Without symmetry, or without a map, the pointer is null and each vertex counts as its own
    // partner, which skips the second write below. The same goes for polygons.
    const int32_t* vertexPartner = mirrored ? mesh->activeInverseVertexMap : nullptr;
    const int32_t* polygonPartner = mirrored ? mesh->activeInversePolygonMap : nullptr;
    const bool polygons = picker::PolygonType();
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
        if (!picker::Free(*mesh, p) || mesh->GetPolygon(p).group != index) continue;
        if (polygons) {
            mesh->SetPSelect(p, std::clamp(value, 0.0f, 1.0f));
            const int partner = polygonPartner ? polygonPartner[p] : p;
            // The partner may lie outside the picked group and has flags of its own, so it is
            // tested separately for being hidden or locked.
            if (partner != p && picker::Free(*mesh, partner)) mesh->SetPSelect(partner, std::clamp(value, 0.0f, 1.0f));
            continue;
        }
        for (int c = 0; c < mesh->vGetPolyN(p); ++c) {
            const int v = mesh->vGetPolyV(p, c);
            WriteVertex(mesh, v, value, unpick);
            const int partner = vertexPartner ? vertexPartner[v] : v;
            if (partner != v) WriteVertex(mesh, partner, value, unpick);
        }
    }
}

void TVX_Picker::PickElement(TVX_Object* object, int polygon)
{
    TVX_Mesh* mesh = object->GetMesh();
    const bool byTexture = type == UVElement;
    if (mesh->PolygonFlags(polygon) & TKZMPolygon_Locked) return;
    if (RefuseReadOnly(object)) return;
    // Only the clicked polygon's corners stand for the whole element here. If one corner is at
    // 0.5, an Alt-click picks the element instead of unpicking it.
    bool picked = true;
    for (int c = 0; c < mesh->vGetPolyN(polygon); ++c)
        picked = picked && mesh->GetResolvedVSelect(mesh->vGetPolyV(polygon, c)) >= picker::kElementFullySelected;
    const bool unpick = altAtPress && picked;
    OpenPick(byTexture ? "Pick UV Element" : "Pick element");
    // Set here because the walk writes through the mesh and not through WriteVertex, which would
    // set it.
    mode = unpick ? Subtract : Add;
    // The walk starts at the polygon's first corner, with the texture vertex of that same corner.
    const int reached = SelectElementNonRecursively(mesh, mesh->vGetPolyV(polygon, 0), mesh->vGetPolyVT(polygon, 0),
                                                    unpick ? 0.0f : GetStrength(), byTexture);
    if (unpick)
        OS.PrintMessageNoRepeat("%s", picker::Text(1267, {object->GetName()}).c_str());
    else if (reached > 0)
        OS.PrintMessageNoRepeat("%s", picker::Text(1266, {object->GetName()}).c_str());
    else
        OS.PrintMessage("%s", picker::Text(1268, {object->GetName()}).c_str());
}

// The difference lies in `type`, which PickElement reads to decide whether texture seams stop the
// walk.
void TVX_Picker::PickUVElement(TVX_Object* object, int polygon) { PickElement(object, polygon); }

// Spreads in rounds from the start vertex: `current` holds the vertices of this round with the
// texture vertex they were reached by, and `next` collects those of the following one. Take quads
// 0-1-2-3 and 1-4-5-2 starting at 0. Round one counts 0 and queues 1, 2, 3; round two counts these
// and queues 4, 5 and 2 again; round three counts 4 and 5 and finds 2 flagged. The result is 6.
int TVX_Picker::SelectElementNonRecursively(TVX_Mesh* mesh, int vertex, int textureVertex, float value, bool byTexture)
{
    if (!mesh || vertex < 0 || vertex >= mesh->GetVertexCount()) return 0;
    // A mesh without texture vertices has no seams to stop at, so the walk follows plain
    // connectivity.
    byTexture = byTexture && mesh->GetTVertexCount() > 0;
    mesh->EnsureVertexPolygons();
    mesh->StartUsingCFlags(eCFlag_Channel_General);
    constexpr int channel = eCFlag_Channel_General;
    const bool polygons = picker::PolygonType();
    std::vector<std::pair<int, int>> current{{vertex, textureVertex}}, next;
    current.reserve(static_cast<size_t>(mesh->GetVertexCount()));
    next.reserve(static_cast<size_t>(mesh->GetVertexCount()));
    int count = 0;
    while (!current.empty()) {
        for (const auto& [v, t] : current) {
            // A vertex can be queued several times before its turn comes; the flag keeps it from
            // being written and counted twice. Hidden or locked vertices are not written, but the
            // walk still continues through their polygons.
            if (!(mesh->VertexFlags(v) & TVX_HiddenOrLocked) && !mesh->CFlag_TestVertex(channel, v)) {
                mesh->CFlag_FlagVertex(channel, v);
                if (!polygons) mesh->SetVSelect(v, value);
                OnVertexSelected(v, mesh);
                ++count;
            }
            const int around = mesh->GetVertexPolygonCount(v);
            const int32_t* list = mesh->GetVertexPolygons(v);
            for (int k = 0; k < around && list; ++k) {
                const int p = list[k];
                if (mesh->CFlag_TestPolygon(channel, p)) continue;
                const int corners = mesh->vGetPolyN(p);
                if (byTexture) {
                    // Across a texture seam the polygon belongs to another island.
                    bool joined = false;
                    // The polygon must use this vertex together with this texture vertex. If v has
                    // texture vertex 10 on one side of a seam and 42 on the other, arriving with
                    // 10 leaves out the polygons that use 42.
                    for (int c = 0; c < corners && !joined; ++c)
                        joined = mesh->vGetPolyV(p, c) == v && mesh->vGetPolyVT(p, c) == t;
                    // Left unflagged, so the polygon can still be reached through another corner
                    // that does match.
                    if (!joined) continue;
                }
                if (polygons) mesh->SetPSelect(p, std::clamp(value, 0.0f, 1.0f));
                // New vertices are queued only from a polygon not flagged before, which is what
                // brings the walk to an end.
                mesh->CFlag_FlagPolygon(channel, p);
                for (int c = 0; c < corners; ++c) {
                    const int u = mesh->vGetPolyV(p, c);
                    if (u != v && !mesh->CFlag_TestVertex(channel, u)) next.emplace_back(u, mesh->vGetPolyVT(p, c));
                }
            }
        }
        // Swapping and clearing reuses the memory of both lists from round to round.
        current.swap(next);
        next.clear();
    }
    return count;
}

bool TVX_Picker::IsMaterialFullySelected(TVX_Object* object, int material)
{
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh) return false;
    bool found = false;
    const bool all = picker::PointsAtLeast(*mesh, [&](int p) { return mesh->vGetPolyM(p) == material; }, found);
    // If no free polygon has this material, there is no point to judge by, and the answer is true
    // as long as the mesh has a polygon that is not hidden.
    return found ? all : picker::HasVisiblePolygon(*mesh);
}

bool TVX_Picker::IsGroupFullySelected(TVX_Object* object, int group)
{
    TVX_Mesh* mesh = object ? object->GetMesh() : nullptr;
    if (!mesh) return false;
    bool found = false;
    const bool all = picker::PointsAtLeast(*mesh, [&](int p) { return mesh->GetPolygon(p).group == group; }, found);
    return found ? all : picker::HasVisiblePolygon(*mesh);
}

bool TVX_Picker::IsMapFullySelected(TVX_Viewport* viewport, uint32_t mapSourceID)
{
    bool found = false;
    for (auto& [object, mesh] : TVX_ObjectMeshes(0)) {
        const std::vector<TKZMMaterial*> materials = TVX_MeshMaterials(mesh);
        const auto shows = [&, mesh = mesh](int p) {
            const int index = mesh->vGetPolyM(p);
            if (index < 0 || index >= static_cast<int>(materials.size()) || !materials[static_cast<size_t>(index)])
                return false;
            const TKZMMaterialMapSource* shown = picker::ShownSource(viewport, materials[static_cast<size_t>(index)]);
            return shown && shown->GetID() == mapSourceID;
        };
        // `found` gathers over all meshes, and a single point below the limit in one of them
        // settles the answer. If no free polygon anywhere shows the map, the result is false,
        // unlike in the material and group tests.
        if (!picker::PointsAtLeast(*mesh, shows, found)) return false;
    }
    return found;
}
