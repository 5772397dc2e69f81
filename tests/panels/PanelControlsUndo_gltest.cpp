// Every control of the panels that changes what the undo journal keeps, in
// one table. Each row builds its panel on the test scene, drives the real
// control as a click, a tick, a choice or a typed value does, and checks the
// change and the records of the journal's newest action (kinds and names).
// Then Undo, as the Ctrl+Z hotkey runs it (the "Undo" command by name), must
// give back the scene byte for byte, and Redo the changed scene byte for
// byte. Controls whose edits are not kept by the journal have rows that
// check that they record nothing, so Ctrl+Z cannot undo something else.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_MapManager.h"
#include "app/managers/TVX_MaterialManager.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_RenderManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "app/TVX_WorkerManager.h"
#include "commands/TVX_CommandHooks.h"
#include "mesh/TKZMGroup2.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "mesh/TVX_TreeGroup.h"
#include "panels/PanelTestScene.h"
#include "panels/TVX_FileMenuPanels.h"
#include "panels/TVX_ImageMapPanels.h"
#include "panels/TVX_MaterialPanels.h"
#include "panels/TVX_ResizeImageMapPanel.h"
#include "panels/TVX_SceneItemPanels.h"
#include "panels/TVX_SelectionPanel.h"
#include "panels/TVX_ViewportPanels.h"
#include "panels/TVX_WX_ManagerTree.h"
#include "panels/TVX_WX_ToolPanel.h"
#include "render/raster/TVX_Layer.h"
#include "scene/TVX_MapLayer.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SelectionUnion.h"
#include "scene/TVX_SceneHooks.h"
#include "sculpt/TVX_SculptingServices.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/TVX_ToolList.h"
#include "tools/TVX_ToolManager.h"
#include "window/TVX_CustomControls.h"
#include "window/TVX_FloatSpinCtrl.h"
#include "window/TVX_WindowTags.h"

namespace {

// One record of the journal: its kind and its name (the message that Undo
// and Redo print); a null name is not compared.
struct Record {
    // One of the TVX_Undo_ kinds; it is compared for each record, also when the name is null.
    int kind;
    // An empty string is not the same as null: "" demands that the recorded message is empty,
    // while null accepts whatever message was recorded. The pointer is not owned, so the text must
    // outlive the table; the rows use string literals.
    const char* name;
};

// The scene as the journal's records cover it, in named parts, so a failed
// comparison says which part differs.
using Snapshot = std::map<std::string, std::string>;

// Appends the value's bytes as they lie in memory. The result is only good for comparing snapshots
// within one run, and T must be a plain value: a pointer or a string object would be compared by
// its address or its internals, not by its content.
template <class T>
void Put(std::string& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}
void PutBytes(std::string& out, const void* data, size_t size)
{
    // An absent buffer adds nothing. Capture() relies on this for a map without an alpha mask,
    // where it passes null with size 0.
    if (data && size) out.append(static_cast<const char*>(data), size);
}
void PutText(std::string& out, const std::string& text)
{
    // The length goes first so that neighbouring texts cannot run together: without it "ab" then
    // "c" would give the same bytes as "a" then "bc", and a changed pair of names could pass as
    // equal.
    Put(out, text.size());
    out += text;
}

// The parts of `a` and `b` that differ.
std::vector<std::string> Differences(const Snapshot& a, const Snapshot& b)
{
    // Collects the names of both sides, so a part that exists in only one snapshot is also
    // reported. With parts maps and shape in a, and groups and shape in b, and equal shapes, the
    // result is groups, maps, in sorted order.
    std::set<std::string> names;
    for (const auto& [name, bytes] : a) names.insert(name);
    for (const auto& [name, bytes] : b) names.insert(name);
    std::vector<std::string> differing;
    for (const std::string& name : names) {
        const auto left = a.find(name), right = b.find(name);
        // The two end() tests must come first, as they keep the comparison from reading through an
        // iterator that found nothing.
        if (left == a.end() || right == b.end() || left->second != right->second) differing.push_back(name);
    }
    // Empty means equal; the callers compare the result with an empty list, so a failure prints
    // the names of the parts that differ.
    return differing;
}

// Holds what the table's rows share: the scene they start from, selections and items to prepare it
// with, ways to drive a control, and the snapshot and record list that the loop compares. The rows
// reach the scene through object and mesh, which Scene() sets anew for each row, so a row must
// read them when it runs and keep no pointer from an earlier one.
class PanelControlsUndo : public PanelTest {
protected:
    // A fresh application and scene for each row: the figure, highlighted,
    // in vertex selection.
    void Scene()
    {
        // A failed ASSERT in here returns from Scene() only, not from the test; the loop therefore
        // compares FatalFailures() before and after the call.
        object = ImportBase();
        ASSERT_NE(object, nullptr);
        mesh = object->GetMesh();
        ASSERT_NE(mesh, nullptr);
        object->SetMultiSelected(true);
        App->SetSelectionType(eSelectionType_Vertices);
        TVX_FrontEnd().SetMorphStrengthSpinnerLimit.Install(TVX::GUI::SetMorphStrengthSpinnerLimit);
    }
    // The program's sculpting services (the softening of selections, the
    // selection brushes of the tool lists) and the symmetry maps that the
    // mirroring of morphs needs, as the composition root installs them,
    // before the application starts.
    void SetUp() override
    {
        TVX_InstallSculptingServices();
        // The symmetry manager is looked up at each call instead of being captured, so the same
        // hook serves every application that Restart() makes, and does nothing while there is no
        // manager.
        TVX_AssignBeforeSymmetricOperation([](TVX_MeshRoot* root) {
            if (TVX_SymmetryManager* symmetry = TVX_GetSymmetryManager()) symmetry->BeforeSymmetricOperation(root);
        });
        PanelTest::SetUp();
    }
    void Restart()
    {
        // The test framework itself calls the first SetUp() and the last TearDown(), so tearing
        // down before setting up keeps the calls paired. Between this line and the next Scene(),
        // object and mesh still point into the application that has gone.
        PanelTest::TearDown();
        SetUp();
    }
    // The fatal failures so far (a row's own stop its rest, not the next rows).
    static int FatalFailures()
    {
        // The result covers the whole running test, so failures of earlier rows are still counted.
        // Only growth between two calls says that something has just failed.
        const testing::TestResult* result = testing::UnitTest::GetInstance()->current_test_info()->result();
        int count = 0;
        for (int i = 0; i < result->total_part_count(); ++i) count += result->GetTestPartResult(i).fatally_failed();
        return count;
    }

    // These accessors ask for the hub and its manager at every call, so none of them can return a
    // pointer from before a Restart().
    TVX_WorkerManager* Hub() const { return TVX_Hub(); }
    TVX_UndoManager* Journal() const { return Hub()->UndoManager(); }
    TVX_SelectionManager* Selections() const { return Hub()->SelectionManager(); }
    TVX_LayerManager* Layers() const { return Hub()->LayerManager(); }
    TVX_MapManager* Maps() const { return Hub()->MapManager(); }
    TVX_MorphManager* Morphs() const { return Hub()->MorphManager(); }
    TVX_MaterialManager* Materials() const { return Hub()->MaterialManager(); }
    TVX_UtilityManager* Utilities() const { return Hub()->UtilityManager(); }

    // --- The scene ---

    float X(int vertex) const { return mesh->baseVertices.GetData()[vertex * 3]; }
    // Reads the resolved weight, the one Capture() also stores in vertex mode, so the row checks
    // and the snapshots look at the same numbers.
    float Weight(int vertex) const { return mesh->GetResolvedVSelect(vertex); }
    std::vector<float> Weights() const
    {
        std::vector<float> weights(static_cast<size_t>(mesh->GetVertexCount()));
        for (int v = 0; v < mesh->GetVertexCount(); ++v) weights[static_cast<size_t>(v)] = Weight(v);
        return weights;
    }
    // Every vertex gets its weight from `weight(v)`; then the selection is
    // brought up to date as after any whole-selection change.
    void Select(const std::function<float(int)>& weight)
    {
        // The weights are written one by one without any update in between; the single
        // AfterFullSelection() call at the end covers them all.
        for (int v = 0; v < mesh->GetVertexCount(); ++v) mesh->SetVSelect(v, weight(v));
        Selections()->AfterFullSelection(false, false);
    }
    void SelectRight(float weight = 1.0f)
    {
        // In these helpers right means x > 0, which is the figure's own left, because it faces +z.
        // The test is strict, so vertices at exactly x = 0 belong neither to this half nor to that
        // of SelectLeft().
        Select([&](int v) { return X(v) > 0.0f ? weight : 0.0f; });
    }
    void SelectLeft()
    {
        // The other strict half: a vertex at x = 0 gets weight 0 here too, which the check of
        // Apply Selection(s) depends on.
        Select([&](int v) { return X(v) < 0.0f ? 1.0f : 0.0f; });
    }
    // The vertices of polygon p.
    std::vector<int> Corners(int p) const
    {
        // The vertex indices are copied out in the polygon's own order, so callers can use them
        // with Weight() and X() without touching the polygon again.
        const TKZMPolygon& polygon = mesh->polygons[static_cast<size_t>(p)];
        std::vector<int> corners;
        for (int k = 0; k < polygon.count; ++k) corners.push_back(polygon.points[k].v);
        return corners;
    }
    // The polygons all of whose vertices lie on the right (x > 0).
    std::vector<int> RightPolygons() const
    {
        // A polygon with even one vertex on the midline is left out. The rows thus check only
        // polygons that lie wholly inside the selected half, and say nothing about those that
        // touch or cross the border.
        std::vector<int> found;
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            const std::vector<int> corners = Corners(p);
            if (std::all_of(corners.begin(), corners.end(), [&](int v) { return X(v) > 0.0f; })) found.push_back(p);
        }
        return found;
    }
    // A vertex of the left half that shares a polygon with the right half.
    int BorderVertex(bool right) const
    {
        // Finds the first polygon with vertices on both sides and returns its first vertex on the
        // side asked for: x > 0 when right is true, otherwise x <= 0, so a midline vertex counts
        // as left. The result is -1 if no polygon crosses.
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            const std::vector<int> corners = Corners(p);
            const bool someRight = std::any_of(corners.begin(), corners.end(), [&](int v) { return X(v) > 0.0f; });
            const bool someLeft = std::any_of(corners.begin(), corners.end(), [&](int v) { return X(v) <= 0.0f; });
            if (!someRight || !someLeft) continue;
            for (int v : corners)
                if ((X(v) > 0.0f) == right) return v;
        }
        return -1;
    }
    int VertexLeftOfCentre() const
    {
        // For a negative x the test comes down to x < -0.02: at -0.03 the limit is -0.015 - 0.01 =
        // -0.025 and the vertex passes, at -0.015 it is -0.0175 and it does not. A positive x can
        // never pass. The margin keeps the vertex clear of the midline, and -1 means that none was
        // found.
        for (int v = 0; v < mesh->GetVertexCount(); ++v)
            if (X(v) < -0.5f * std::fabs(X(v)) - 0.01f) return v;
        return -1;
    }
    TKZMMaterial* MaterialNamed(const std::string& name) const
    {
        // Returns the first match or null. Looking up by name each time matters to the rows, since
        // a command may replace or remove the material that an earlier pointer referred to.
        for (TKZMMaterial* material : TVX_MeshMaterials(mesh))
            if (material->GetName() == name) return material;
        return nullptr;
    }
    int GroupIndex(const std::string& name) const
    {
        // The result is the same index that a polygon stores in its group field, so the two can be
        // compared directly; -1 stands for a name that is not there.
        for (int i = 0; i < mesh->groups->Count(); ++i)
            if (mesh->groups->Item(i)->GetName() == name) return i;
        return -1;
    }
    void HighlightOnly(TVX_Thingy* item)
    {
        // Clearing must come first, as it would also drop the two highlights set below. The object
        // stays highlighted beside the item because many commands work on the highlighted object's
        // mesh.
        Hub()->ClearHighlightedItems(nullptr);
        object->SetMultiSelected(true);
        item->SetMultiSelected(true);
    }
    // A map of 8 x 8 texels whose bytes run from 40 to 200 (no two texels
    // grey), highlighted alone.
    TKZMMaterialMapSource* Map(const char* name = "Skin.png")
    {
        TKZMMaterialMapSource* map = Maps()->CreateNewImageMap(name, 8, 8);
        if (!map) return nullptr;
        unsigned char* pixels = map->GetPixels();
        // The steps of 37 wrap at 161: byte 0 is 40, byte 1 is 77, byte 4 is 188 and byte 5 is 40
        // + 185 % 161 = 64. As 37 and 161 share no factor, the first 161 of the 192 bytes take
        // each value from 40 to 200 once, so both ends are present; the Normalize row needs them.
        for (int i = 0; i < 8 * 8 * 3; ++i) pixels[i] = static_cast<unsigned char>(40 + (i * 37) % 161);
        // The bytes were written straight into the map's buffer, so the map has to be told before
        // anything reads its composed pixels.
        map->OnWholeMapChanged();
        HighlightOnly(map);
        return map;
    }
    // The morph "Smile" on the figure, current, its deltas raising each
    // vertex a little more the farther it is from the middle; with
    // `rightOnly` only the figure's right side (it faces +z: its right is
    // at -x) is raised.
    TVX_MorphUnion* Smile(bool rightOnly = false)
    {
        Morphs()->CreateNewMorph("Smile");
        TVX_MorphUnion* smile = Morphs()->GetCurrentMorphUnion();
        if (!smile) return nullptr;
        // The union made above is the morph as the panel lists it; this step gives the mesh its
        // own morph to go with it, which holds the deltas written below.
        Morphs()->CreateCurrentMorphForMeshIfNecessary(mesh);
        TVX_Morph* morph = mesh->GetCurrentMorph();
        if (!morph) return nullptr;
        mesh->BeginUsingMorph(morph);
        // Only the y delta is written. At |x| = 0.5 it is 0.005 + 0.001 = 0.006; the added 0.001
        // keeps it above zero even at x = 0. With rightOnly, vertices at x >= 0 get exactly 0, so
        // the mirror rows can tell the sides apart by testing for zero.
        for (int v = 0; v < mesh->GetVertexCount(); ++v)
            morph->GetVertex(v)[1] = rightOnly && X(v) >= 0.0f ? 0.0f : 0.01f * std::fabs(X(v)) + 0.001f;
        mesh->EndUsingMorph(morph);
        // The deltas change the figure's shape, so this comes after they are written and before a
        // panel or a snapshot looks at the mesh.
        TVX_Objects()->OnShapeChanged(true, true, true);
        HighlightOnly(smile);
        return smile;
    }

    // Reads the scene into named byte strings. Meshes, maps and layers are appended in list order,
    // so a changed order also counts as a difference. A part comes into being when something is
    // first written to it: a scene without morphs has no "morphs" part, and Differences() reports
    // the part when one appears.
    Snapshot Capture()
    {
        Snapshot parts;
        // The weights of the selection type in force; the other kind is
        // derived from them when the selection is next brought up to date.
        const bool polygonMode = App->GetSelectionType() == eSelectionType_Polygons;
        // Stored as a part of its own, so that a switch between vertex and polygon selection
        // always shows, whatever happens to the weights.
        Put(parts["selection type"], static_cast<int>(App->GetSelectionType()));
        for (auto [owner, m] : TVX_ObjectMeshes(0)) {
            if (!polygonMode)
                PutBytes(parts["selection weights"], m->resolvedVertexSelection.GetData(),
                         m->resolvedVertexSelection.GetByteSize());
            PutBytes(parts["shape"], m->resolvedVertices.GetData(), m->resolvedVertices.GetByteSize());
            std::string& polygons = parts["polygons"];
            std::string& weights = parts["selection weights"];
            for (int p = 0; p < m->GetPolygonCount(); ++p) {
                const TKZMPolygon& polygon = m->polygons[static_cast<size_t>(p)];
                // In polygon mode the weights come from the polygons instead of the vertex array
                // above, so the part always describes the type in force.
                if (polygonMode) Put(weights, polygon.resolvedSelection);
                Put(polygons, polygon.material);
                Put(polygons, polygon.group);
                Put(polygons, polygon.displayGroupFlags);
                // The mask lets only the hidden and locked bits through; a change in any other
                // flag of a polygon or a vertex does not count as a difference.
                Put(parts["hidden and locked"], m->PolygonFlags(p) & (TKZMPolygon_Hidden | TKZMPolygon_Locked));
            }
            for (int v = 0; v < m->GetVertexCount(); ++v)
                Put(parts["hidden and locked"], m->VertexFlags(v) & (TKZMVertex_Hidden | TKZMVertex_Locked));
            std::string& materials = parts["materials"];
            for (TKZMMaterial* material : TVX_MeshMaterials(m)) {
                PutText(materials, material->GetName());
                // Name, map file, map ID, strength, offset and colour of each channel are
                // compared. Other channel fields, such as usesColor, are not, so a journal record
                // that should cover one of them needs it added here.
                for (int c = 0; c < material->GetChannelCount(); ++c) {
                    const TKZMMaterialChannel* channel = material->GetChannel(c);
                    PutText(materials, channel->GetName());
                    PutText(materials, channel->GetMapFileName());
                    Put(materials, channel->GetMapID());
                    Put(materials, channel->strength);
                    Put(materials, channel->offset);
                    PutBytes(materials, channel->color, sizeof channel->color);
                }
            }
            // The order of the names matters, as each polygon refers to its group by index: two
            // swapped groups would change which polygons belong to which name.
            for (int g = 0; g < m->groups->Count(); ++g) PutText(parts["groups"], m->groups->Item(g)->GetName());
            for (auto morphs = m->GetMorphQueue(); !morphs.IsEmpty(); morphs++) {
                TVX_Morph* morph = *morphs;
                std::string& out = parts["morphs"];
                PutText(out, morph->GetName());
                Put(out, morph->strength);
                m->BeginUsingMorph(morph);
                // All three deltas of each vertex go in, not just y, so an undo that restores the
                // strength but not the shape of the morph is caught.
                for (int v = 0; v < morph->GetVCount(); ++v) PutBytes(out, morph->GetVertex(v), 3 * sizeof(float));
                m->EndUsingMorph(morph);
            }
        }
        // All 32 slots are stored, the disabled ones too. After a deletion is undone, the slot
        // must have its name, flags, lock and colour back, not just be enabled again.
        for (int i = 0; i < 32; ++i) {
            const TVX_Layer* group = Layers()->GetDisplayGroup(i);
            std::string& out = parts["display groups"];
            Put(out, group->IsEnabled());
            PutText(out, group->GetName());
            Put(out, group->flags);
            Put(out, group->Locked);
            PutBytes(out, group->Color, sizeof group->Color);
        }
        for (auto unions = Morphs()->GetMorphUnions()->GetItemQueue<TVX_MorphUnion*>(0); !unions.IsEmpty();
             unions++) {
            std::string& out = parts["morph unions"];
            PutText(out, (*unions)->GetName());
            Put(out, (*unions)->strength);
        }
        // This list is used twice: here for the layers' own settings, and further down to find
        // each layer's pixels in each map.
        const KZMList<TVX_Thingy*>& layers = Maps()->GetMapLayerGroup()->Items();
        for (int i = 0; i < layers.Count(); ++i) {
            auto* layer = dynamic_cast<TVX_LayerDefinition*>(layers[i]);
            if (!layer) continue;
            std::string& out = parts["paint layers"];
            PutText(out, layer->GetName());
            Put(out, layer->GetCurrentBlendType());
            Put(out, layer->GetStrength());
            Put(out, layer->IsLocked());
            Put(out, layer->IsHidden());
        }
        // Width and height go before the pixels, because the pixel bytes alone do not fix the
        // shape: a 4 x 8 and an 8 x 4 map both have 32 texels.
        const auto image = [](std::string& out, TKZMMaterialMapSource* map) {
            Put(out, map->GetWidth());
            Put(out, map->GetHeight());
            // What the user sees: the layers composed.
            PutBytes(out, map->GetResolvedPixels(), map->GetByteCount());
            const unsigned char* mask = map->GetResolvedAlphaMaskPixels();
            PutBytes(out, mask, mask ? static_cast<size_t>(map->GetWidth()) * map->GetHeight() : 0);
        };
        const KZMList<TVX_Thingy*>& maps = Maps()->GetMapTree()->Items();
        for (int i = 0; i < maps.Count(); ++i) {
            auto* map = dynamic_cast<TKZMMaterialMapSource*>(maps[i]);
            if (!map) continue;
            std::string& out = parts["maps"];
            PutText(out, map->GetName());
            image(out, map);
            // Adds the pixels that each paint layer holds for this map. A layer without data here
            // gives null and is passed over, and so is one that gives back the map itself, whose
            // pixels were stored just above.
            for (int l = 0; l < layers.Count(); ++l)
                if (auto* layer = dynamic_cast<TVX_LayerDefinition*>(layers[l]))
                    if (TKZMMaterialMapSource* data = map->GetMapLayer(layer, false); data && data != map)
                        image(out, data);
        }
        return parts;
    }

    // The records of the undo list, oldest first.
    std::vector<std::pair<int, std::string>> Records() const
    {
        // Walks the list from its head and copies each message, so the result stays good when Undo
        // later moves or frees the records.
        std::vector<std::pair<int, std::string>> records;
        for (TVX_Undo_Node* record = Journal()->GetUndoList(); record; record = record->next)
            records.emplace_back(record->kind, record->message);
        return records;
    }

    // --- Driving the controls ---

    template <class P>
    P* Panel(TVX_Thingy* item = nullptr)
    {
        // Passes a count of 1 with an item and 0 without, so a panel can also be built with
        // nothing selected, as the rows that create the first group or material do.
        return Build<P>(item, item ? 1 : 0);
    }
    // Presses the clickable entry with this text.
    void Click(wxWindow* panel, const std::string& text)
    {
        // An entry matches only if it has both the text and a callback name, so a plain caption
        // with the same words is not pressed. The loop ends with the first match; the list of
        // children is not used again after the press, which may change the panel.
        for (wxWindow* child : Children(panel))
            // Menu entries stand indented.
            if (auto* entry = dynamic_cast<TVX::GUI::TVXwxStaticText*>(child);
                entry && entry->GetLabelText().Strip(wxString::leading).utf8_string() == text &&
                !GetCustomStringFromWindow(child, TVX_Tag_CallbackName).empty()) {
                ASSERT_TRUE(child->IsEnabled()) << text;
                Press(child);
                return;
            }
        // This failure is not fatal: the row goes on, and its change and record checks then fail
        // as well and show what did not happen.
        ADD_FAILURE() << "no entry \"" << text << "\"";
    }
    // Chooses entry `index` of the panel's `which`-th combo box, as its popup does.
    static void Choose(wxWindow* panel, int which, int index)
    {
        std::vector<TVX::GUI::TVXwxComboBox*> boxes;
        for (wxWindow* child : Children(panel))
            if (auto* box = dynamic_cast<TVX::GUI::TVXwxComboBox*>(child)) boxes.push_back(box);
        ASSERT_LT(static_cast<size_t>(which), boxes.size());
        // The entry is passed on as index + 2, so index 1 goes as 3. The indices count from 0, and
        // in the rows they equal the state or blend type that the check then expects.
        boxes[static_cast<size_t>(which)]->RebuildItemMap();
        boxes[static_cast<size_t>(which)]->ChooseEntry(index + 2);
    }
    void TickBox(wxWindow* panel, const std::string& caption, bool state)
    {
        // A missing or greyed box stops the helper here, because a tick sent to it would prove
        // nothing about what a user can do.
        wxCheckBox* box = Box(panel, caption);
        ASSERT_NE(box, nullptr) << caption;
        ASSERT_TRUE(box->IsEnabled()) << caption;
        Tick(box, state);
    }
    // The panel's colour swatch with this command.
    static void PressSwatch(wxWindow* panel, const std::string& command)
    {
        // Only the first word of the window name is compared, so a name with more text after a
        // space still passes. The callback name then tells one swatch of the panel from another.
        for (wxWindow* child : Children(panel))
            if (child->GetName().BeforeFirst(' ') == "panel" &&
                GetCustomStringFromWindow(child, TVX_Tag_CallbackName) == command) {
                Press(child);
                return;
            }
        ADD_FAILURE() << "no swatch for " << command;
    }
    static void ClickButton(wxButton* button)
    {
        // Sends the button event directly, with the button as its source, and returns when the
        // handlers have run. It does not look at whether the button is enabled.
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->ProcessWindowEvent(click);
    }
    // A press on the state icon of the manager tree's row of `item`.
    void PressTreeIcon(TVX_Thingy* item)
    {
        // Builds the manager tree by hand, since the icon is found by position: the panel needs a
        // size and its rows before any rectangle can be asked for.
        auto* tree = new TVX::GUI::ManagerTreePanel(Region());
        tree->SetSize(Region()->GetSize());
        tree->PopulateManagerMenu();
        const wxTreeItemId row = tree->FindRowOfItem(item->GetID());
        ASSERT_TRUE(row.IsOk());
        tree->Tree()->EnsureVisible(row);
        // No event loop runs between these lines, so the tree's idle work is done by hand. It
        // settles the positions left open by the filling and the scrolling, before the row's
        // rectangle is read.
        tree->Tree()->OnInternalIdle();
        wxRect text;
        ASSERT_TRUE(tree->Tree()->GetBoundingRect(row, text, true));
        wxMouseEvent press(wxEVT_LEFT_DOWN);
        const int icon = TVX::GUI::ManagerTreePanel::GetIconSize();
        // The rectangle covers the text only, so the icon's middle lies to its left. With text.x =
        // 60 and an icon of 16 the press lands at x = 60 - 8 - 2 = 50, halfway down the row.
        press.SetPosition(wxPoint(text.x - icon / 2 - 2, text.y + text.height / 2));
        tree->OnLeftDown(press);
        EXPECT_FALSE(tree->userClicked) << "the press went to the row, not the icon";
    }
    // The Ctrl+Z and Ctrl+Y hotkeys call these commands by name.
    static void Hotkey(const char* command) { EXPECT_TRUE(TVX_FrontEnd().CallCommandByName(command, -1)); }

    // Both pointers belong to the application, not to the fixture. They are set by Scene() and are
    // stale from the next Restart() until Scene() has run again.
    TVX_Object* object = nullptr;
    TVX_Mesh* mesh = nullptr;
};

// One line of the table. The loop calls prepare, operate and changed in that order. The functions
// hold references to the test's local variables, so a Row must not outlive the test body.
struct Row {
    const char* control;            // the panel and the control, as the user sees them
    std::function<void()> prepare;  // the scene before, on top of the common scene
    std::function<void()> operate;  // the user's click, tick, choice or typing
    std::function<void()> changed;  // the change, as the managers' rules give it
    // Listed oldest first, in the order Records() returns them. Several entries still make one
    // action, which a single Undo must take back.
    std::vector<Record> records;    // the journal's action; empty: the control records nothing
};

TEST_F(PanelControlsUndo, EveryControlUndoesAndRedoesWhatItChanged)
{
    // This and the other locals below carry values from a row's prepare to its changed. They are
    // captured by reference and outlive a Restart(), so each row must set what it reads.
    std::vector<float> old;  // the weights before, for the rows that compute from them
    const auto keepWeights = [&] { old = Weights(); };
    const auto rightKept = [&] {
        SelectRight();
        keepWeights();
    };
    int vertexA = -1, vertexB = -1;

    // --- Selection panel (action panel 19 and the selection presets' item panel) ---
    const auto selectOperation = [&](const char* text) {
        // Returns a function, so the panel is built when the row operates, after its scene is
        // ready. The text is captured by value because the parameter is gone by then.
        return [this, text] {
            auto* panel = new TVX::GUI::SelectionPanel(Region(), true);
            Populate(panel);
            Click(panel, text);
        };
    };
    // Per vertex, the largest (or smallest) weight before among itself and
    // the vertices of every polygon around it.
    const auto aroundBefore = [&](bool largest) {
        // Starts from each vertex's own weight and compares with old only, never with values
        // already updated, so the result reaches exactly one polygon further. With weights 1, 0, 0
        // and polygons joining the first to the second and the second to the third, largest gives
        // 1, 1, 0.
        std::vector<float> extreme = old;
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            const std::vector<int> corners = Corners(p);
            for (int v : corners)
                for (int n : corners) {
                    float& value = extreme[static_cast<size_t>(v)];
                    const float other = old[static_cast<size_t>(n)];
                    value = largest ? std::max(value, other) : std::min(value, other);
                }
        }
        return extreme;
    };

    // Each row starts from a fresh application, so the order here has no effect on the results.
    // The first row starts from 0.5 on one half and 0 on the other, which makes Select All change
    // every vertex.
    std::vector<Row> rows = {
        {"Selection: Select All", [&] { SelectRight(0.5f); }, selectOperation("Select All"),
         [&] {
             const std::vector<float> weights = Weights();
             EXPECT_TRUE(std::all_of(weights.begin(), weights.end(), [](float w) { return w == 1.0f; }));
         },
         {{TVX_Undo_Selection, "Select All"}}},
        {"Selection: Clear All", [&] { SelectRight(); }, selectOperation("Clear All"),
         [&] {
             const std::vector<float> weights = Weights();
             EXPECT_TRUE(std::all_of(weights.begin(), weights.end(), [](float w) { return w == 0.0f; }));
         },
         {{TVX_Undo_Selection, "Clear All"}}},
        {"Selection: Soften",
         [&] {
             // vertexA starts at weight 1 and vertexB at 0, and each shares a polygon with the
             // other side. Values strictly between 0 and 1 afterwards therefore show that the
             // weights flowed in both directions.
             SelectRight();
             keepWeights();
             vertexA = BorderVertex(true);
             vertexB = BorderVertex(false);
         },
         selectOperation("Soften"),
         [&] {
             // Averaged with the neighbours both ways: the border blurs.
             EXPECT_GT(Weight(vertexA), 0.0f);
             EXPECT_LT(Weight(vertexA), 1.0f);
             EXPECT_GT(Weight(vertexB), 0.0f);
             EXPECT_LT(Weight(vertexB), 1.0f);
         },
         {{TVX_Undo_Selection, "Soften"}}},
        {"Selection: Harden",
         [&] {
             vertexA = VertexLeftOfCentre();
             vertexB = BorderVertex(false);
             // If both were the same vertex, the nested choice below would give it 0.3 and the
             // value 0.298 just under the limit would not be tested at all.
             ASSERT_NE(vertexA, vertexB);
             Select([&](int v) { return v == vertexA ? 0.3f : v == vertexB ? 0.298f : X(v) > 0.0f ? 0.6f : 0.0f; });
         },
         selectOperation("Harden"),
         [&] {
             // Vertex weights from 0.299 up become 1, below it 0.
             EXPECT_EQ(Weight(vertexA), 1.0f);
             EXPECT_EQ(Weight(vertexB), 0.0f);
             for (int v = 0; v < mesh->GetVertexCount(); ++v)
                 if (v != vertexA && v != vertexB) {
                     ASSERT_EQ(Weight(v), X(v) > 0.0f ? 1.0f : 0.0f) << v;
                 }
         },
         {{TVX_Undo_Selection, "Harden"}}},
        {"Selection: Grow",
         rightKept,
         selectOperation("Grow"),
         [&] {
             // Each vertex takes the largest weight of the polygons around it.
             const std::vector<float> largest = aroundBefore(true);
             for (int v = 0; v < mesh->GetVertexCount(); ++v) ASSERT_EQ(Weight(v), largest[static_cast<size_t>(v)]) << v;
         },
         {{TVX_Undo_Selection, "Grow"}}},
        {"Selection: Shrink",
         rightKept,
         selectOperation("Shrink"),
         [&] {
             // Never above the smallest weight around (open edges go to 0); the border goes.
             const std::vector<float> smallest = aroundBefore(false);
             for (int v = 0; v < mesh->GetVertexCount(); ++v) ASSERT_LE(Weight(v), smallest[static_cast<size_t>(v)]) << v;
             // This vertex had weight 1 but shares a polygon with one at x <= 0, whose weight was
             // 0, so its smallest surrounding weight is 0.
             EXPECT_EQ(Weight(BorderVertex(true)), 0.0f);
         },
         {{TVX_Undo_Selection, "Shrink"}}},
        {"Selection: Normalize",
         [&] {
             vertexA = VertexLeftOfCentre();
             // 0.25 is exact in binary, so four times it is exactly 1 and plain equality holds for
             // the right half. 0.1 is not, which is why vertexA is compared with EXPECT_FLOAT_EQ.
             Select([&](int v) { return v == vertexA ? 0.1f : X(v) > 0.0f ? 0.25f : 0.0f; });
         },
         selectOperation("Normalize"),
         [&] {
             // The largest weight 0.25 becomes 1: every weight times 4.
             EXPECT_FLOAT_EQ(Weight(vertexA), 0.4f);
             for (int v = 0; v < mesh->GetVertexCount(); ++v)
                 if (v != vertexA) {
                     ASSERT_EQ(Weight(v), X(v) > 0.0f ? 1.0f : 0.0f) << v;
                 }
         },
         {{TVX_Undo_Selection, "Normalize"}}},
        {"Selection: Invert",
         [&] {
             vertexA = VertexLeftOfCentre();
             // The three weights become 0.75, 0 and 1. A partial weight is needed here: with only
             // 0 and 1 a plain swap of selected and unselected would pass too.
             Select([&](int v) { return v == vertexA ? 0.25f : X(v) > 0.0f ? 1.0f : 0.0f; });
             keepWeights();
         },
         selectOperation("Invert"),
         [&] {
             for (int v = 0; v < mesh->GetVertexCount(); ++v)
                 ASSERT_EQ(Weight(v), 1.0f - old[static_cast<size_t>(v)]) << v;
         },
         {{TVX_Undo_Selection, "Invert"}}},
    };

    // The preset "Right" (the right half), highlighted; the selection is then
    // the left half.
    TVX_SelectionUnion* preset = nullptr;
    // The preset takes the selection in force when it is created, so the right half is selected
    // first. Selecting the left half at the end makes preset and selection differ; otherwise
    // neither applying nor replacing would change anything.
    const auto makePreset = [&] {
        SelectRight();
        Selections()->CreateNewSelectionPreset("Right");
        preset = nullptr;
        for (auto unions = Selections()->GetSelectionPresets()->GetItemQueue<TVX_SelectionUnion*>(0);
             !unions.IsEmpty(); unions++)
            if (std::string((*unions)->GetName()) == "Right") preset = *unions;
        ASSERT_NE(preset, nullptr);
        HighlightOnly(preset);
        SelectLeft();
    };
    const auto presetOperation = [&](const char* text, bool confirm) {
        // preset is captured by reference because it is still null when the table is built. The
        // answer is queued before the click, since the question is asked while the click is being
        // handled.
        return [this, text, confirm, &preset] {
            auto* panel = new TVX::GUI::SelectionPanel(Region(), false);
            Populate(panel, preset, 1);
            if (confirm) scripted.QueueAnswer(TOSAnswer::Yes);
            Click(panel, text);
        };
    };
    const auto presetCount = [&] {
        return Selections()->GetSelectionPresets()->GetItemQueue<TVX_SelectionUnion*>(0).Count();
    };
    int presets = 0;
    // Vertices at x = 0 are in neither half, so they stay at 0 although both halves end up
    // selected.
    rows.push_back({"Selection preset: Apply Selection(s)", makePreset, presetOperation("Apply Selection(s)", false),
                    [&] {
                        // Added to the current selection (the left half).
                        for (int v = 0; v < mesh->GetVertexCount(); ++v)
                            ASSERT_EQ(Weight(v), X(v) != 0.0f ? 1.0f : 0.0f) << v;
                    },
                    {{TVX_Undo_Selection, "Apply Selection(s)"}}});
    rows.push_back({"Selection preset: Replace Selection (cannot be undone)", makePreset,
                    presetOperation("Replace Selection", true),
                    [&] {
                        // The preset now holds the left half.
                        ASSERT_EQ(preset->GetItemCount(), 1);
                        TVX_Selection* stored = preset->GetItem(0);
                        ASSERT_NE(stored, nullptr);
                        // The stored weights are read between BeginUsingSelection() and
                        // EndUsingSelection(), the same pattern the morph deltas follow in
                        // Capture().
                        mesh->BeginUsingSelection(stored);
                        for (int v = 0; v < mesh->GetVertexCount(); ++v)
                            ASSERT_EQ(stored->GetVSelect(v), X(v) < 0.0f ? 1.0f : 0.0f) << v;
                        mesh->EndUsingSelection(stored);
                    },
                    {}});
    // The count is taken after the preset is made, so the check sees only the deletion. The empty
    // record list makes the loop demand that the journal has nothing to undo.
    rows.push_back({"Selection preset: Delete (cannot be undone)",
                    [&] {
                        makePreset();
                        presets = presetCount();
                    },
                    presetOperation("Delete", true), [&] { EXPECT_EQ(presetCount(), presets - 1); }, {}});

    // --- Tool panel of a selection brush: the selection type row ---
    const auto selectionBrush = [&] {
        TVX_ToolManager* tools = Hub()->ToolManager();
        ASSERT_NE(tools, nullptr);
        // Makes a selection brush the current tool by writing the field directly. The loop does
        // not stop at a match, so the last such brush in the list wins; the check after it fails
        // if there was none.
        for (TVX_ToolList* list : {tools->selectionTools})
            for (int i = 0; list && i < list->Count(); ++i)
                if (TVX_ToolManager::IsSelectonBrush((*list)[i])) tools->currentTool = (*list)[i];
        ASSERT_TRUE(TVX_ToolManager::IsSelectonBrush(tools->currentTool));
    };
    rows.push_back({"Tool panel: Polygons",
                    [&] {
                        selectionBrush();
                        SelectRight();
                    },
                    [&] { TickBox(Panel<TVX::GUI::ToolPanel>(), "Polygons", true); },
                    [&] { EXPECT_EQ(App->GetSelectionType(), eSelectionType_Polygons); },
                    {{TVX_Undo_Selection, "Converting to \"Polygon\" selection"}}});
    rows.push_back({"Tool panel: Vertices",
                    [&] {
                        selectionBrush();
                        SelectRight();
                        // Scene() leaves vertex selection in force, so ticking Vertices would
                        // change nothing without this switch. Any record that the switch makes is
                        // thrown away by the loop before the control is used.
                        Selections()->SetSelectionModeToPolygon();
                    },
                    [&] { TickBox(Panel<TVX::GUI::ToolPanel>(), "Vertices", true); },
                    [&] { EXPECT_EQ(App->GetSelectionType(), eSelectionType_Vertices); },
                    {{TVX_Undo_Selection, "Converting to \"Vertex\" selection"}}});

    // --- Polygon group panel ---
    std::vector<int> right;
    // Puts the left polygons into the group, then selects the right ones, so that assigning has
    // polygons to move. The group is looked up by name after its creation, because its index
    // depends on how many groups the figure already has.
    const auto leftGroup = [&] {
        SelectLeft();
        Utilities()->CreateNewGroup("Left");
        ASSERT_GE(GroupIndex("Left"), 0);
        SelectRight();
        right = RightPolygons();
        HighlightOnly(mesh->groups->Item(GroupIndex("Left")));
    };
    rows.push_back({"Group panel: Create New Group...",
                    [&] {
                        SelectRight();
                        right = RightPolygons();
                    },
                    [&] { Click(Panel<TVX::GUI::GroupPanel>(), "Create New Group..."); },
                    [&] {
                        // The new group must be the last one. Its index is also what the polygons
                        // must now hold, so the check covers the list and the assignment together.
                        const int made = GroupIndex("New Group");
                        ASSERT_EQ(made, mesh->groups->Count() - 1);
                        for (int p : right) ASSERT_EQ(mesh->polygons[static_cast<size_t>(p)].group, made) << p;
                    },
                    {{TVX_Undo_GroupStates, "Create New Group..."}, {TVX_Undo_GroupAssignments, ""}}});
    rows.push_back({"Group panel: Assign Selected Polygons To Group", leftGroup,
                    [&] { Click(Panel<TVX::GUI::GroupPanel>(mesh->groups->Item(GroupIndex("Left"))),
                                "Assign Selected Polygons To Group"); },
                    [&] {
                        for (int p : right)
                            ASSERT_EQ(mesh->polygons[static_cast<size_t>(p)].group, GroupIndex("Left")) << p;
                    },
                    {{TVX_Undo_GroupAssignments, "Assign Selected Polygons To Group"}}});
    int groupCount = 0;
    rows.push_back({"Group panel: Delete",
                    [&] {
                        // The count is taken with "Left" already there, so one less afterwards
                        // means that just this group has gone.
                        leftGroup();
                        groupCount = mesh->groups->Count();
                    },
                    [&] { Click(Panel<TVX::GUI::GroupPanel>(mesh->groups->Item(GroupIndex("Left"))), "Delete"); },
                    [&] {
                        EXPECT_EQ(mesh->groups->Count(), groupCount - 1);
                        EXPECT_EQ(GroupIndex("Left"), -1);
                    },
                    {{TVX_Undo_GroupStates, "Delete Group(s)"}, {TVX_Undo_GroupAssignments, ""}}});

    // --- Material panel ---
    const auto leftMaterial = [&] {
        // The same pattern as for the groups: the left half gets the new material, the right half
        // is then selected, and the material is highlighted last as the target of the command.
        SelectLeft();
        Materials()->CreateNewMaterial("Left");
        ASSERT_NE(MaterialNamed("Left"), nullptr);
        SelectRight();
        right = RightPolygons();
        HighlightOnly(MaterialNamed("Left"));
    };
    const auto materialIndex = [&](const char* name) {
        // Gives the material's position in the mesh's list, the number a polygon stores. For an
        // unknown name it gives the size of the list, which no polygon's index should equal.
        const std::vector<TKZMMaterial*> materials = TVX_MeshMaterials(mesh);
        return static_cast<int>(std::find(materials.begin(), materials.end(), MaterialNamed(name)) -
                                materials.begin());
    };
    int materialCount = 0;
    rows.push_back({"Material panel: Create New Material...",
                    [&] {
                        SelectRight();
                        right = RightPolygons();
                        materialCount = static_cast<int>(TVX_MeshMaterials(mesh).size());
                    },
                    [&] { Click(Panel<TVX::GUI::MaterialPanel>(), "Create New Material..."); },
                    [&] {
                        // New materials go to the end of the list, so the new index equals the
                        // count before: with 3 materials, the new one is number 3, counting from
                        // 0.
                        ASSERT_EQ(static_cast<int>(TVX_MeshMaterials(mesh).size()), materialCount + 1);
                        const int made = materialIndex("New Material");
                        ASSERT_EQ(made, materialCount);
                        for (int p : right) ASSERT_EQ(mesh->polygons[static_cast<size_t>(p)].material, made) << p;
                    },
                    {{TVX_Undo_MaterialStates, "Create New Material..."}, {TVX_Undo_MaterialAssignments, ""}}});
    rows.push_back({"Material panel: Assign Selection Polygons To Material", leftMaterial,
                    [&] { Click(Panel<TVX::GUI::MaterialPanel>(MaterialNamed("Left")), "Assign Selection Polygons To Material"); },
                    [&] {
                        for (int p : right)
                            ASSERT_EQ(mesh->polygons[static_cast<size_t>(p)].material, materialIndex("Left")) << p;
                    },
                    {{TVX_Undo_MaterialAssignments, "Assign Selection Polygons To Material"}}});
    rows.push_back({"Material panel: Delete",
                    [&] {
                        leftMaterial();
                        materialCount = static_cast<int>(TVX_MeshMaterials(mesh).size());
                    },
                    [&] { Click(Panel<TVX::GUI::MaterialPanel>(MaterialNamed("Left")), "Delete"); },
                    [&] {
                        EXPECT_EQ(static_cast<int>(TVX_MeshMaterials(mesh).size()), materialCount - 1);
                        EXPECT_EQ(MaterialNamed("Left"), nullptr);
                    },
                    {{TVX_Undo_MaterialStates, "Delete Material(s)"}, {TVX_Undo_MaterialAssignments, ""}}});
    rows.push_back({"Material panel: Paste Material (no undo)",
                    [&] {
                        leftMaterial();
                        TKZMMaterial* first = TVX_MeshMaterials(mesh).front();
                        // The strength marks the source: the copy takes the highlighted material,
                        // and 0.25 must then turn up in "Left". The highlight moves to "Left" only
                        // after the copy, otherwise the material would be pasted onto itself.
                        first->GetChannelFromName("Color")->strength = 0.25f;
                        HighlightOnly(first);
                        Materials()->CopyMaterial();
                        HighlightOnly(MaterialNamed("Left"));
                    },
                    [&] { Click(Panel<TVX::GUI::MaterialPanel>(MaterialNamed("Left")), "Paste Material"); },
                    [&] {
                        ASSERT_NE(MaterialNamed("Left"), nullptr) << "the pasted material keeps its name";
                        EXPECT_EQ(MaterialNamed("Left")->GetChannelFromName("Color")->strength, 0.25f);
                    },
                    {}});

    // --- Material channel panel ---
    TKZMMaterialChannel* colour = nullptr;
    // Takes the "Color" channel of the mesh's first material. The rows build their panel from this
    // pointer when they operate, so it has to be set in their prepare.
    const auto colourChannel = [&] {
        colour = TVX_MeshMaterials(mesh).front()->GetChannelFromName("Color");
        ASSERT_NE(colour, nullptr);
        HighlightOnly(colour);
    };
    rows.push_back({"Channel panel: Map (no undo)",
                    [&] {
                        // The map comes first because Map() highlights it alone; colourChannel()
                        // then moves the highlight to the channel that the panel edits.
                        ASSERT_NE(Map(), nullptr);
                        colourChannel();
                    },
                    [&] { Choose(Panel<TVX::GUI::MaterialChannelPanel>(colour), 0, 1); },
                    [&] {
                        ASSERT_NE(colour->GetMapSource(), nullptr);
                        EXPECT_STREQ(colour->GetMapSource()->GetName(), "Skin.png");
                    },
                    {}});
    rows.push_back({"Channel panel: Color (no undo)",
                    [&] {
                        colourChannel();
                        Utilities()->ClearSelectedManagerItems();
                        Utilities()->AddSelectedManagerItem(colour);
                        colour->usesColor = true;
                        // The colour the scripted dialog will return, in bytes. The channel keeps
                        // fractions of 1, so 255, 0, 51 must arrive as 1, 0 and 51 / 255 = 0.2.
                        scripted.QueueColour(255, 0, 51);
                    },
                    [&] { PressSwatch(Panel<TVX::GUI::MaterialChannelPanel>(colour), "MaterialChannelColorChanged"); },
                    [&] {
                        EXPECT_EQ(colour->color[0], 1.0f);
                        EXPECT_EQ(colour->color[1], 0.0f);
                        EXPECT_FLOAT_EQ(colour->color[2], 0.2f);
                    },
                    {}});

    // --- Display group panel ---
    TVX_Layer* arms = nullptr;
    // The new group lands in slot 1 and holds the polygons of the half chosen by fromRight.
    // Whichever half that is, right is filled with the right polygons, so with false the rows
    // check polygons that the group does not hold yet.
    const auto armsGroup = [&](bool fromRight) {
        fromRight ? SelectRight() : SelectLeft();
        Layers()->CreateNewDisplayGroup("Arms");
        arms = Layers()->GetDisplayGroup(1);
        ASSERT_TRUE(arms->IsEnabled());
        ASSERT_EQ(std::string(arms->GetName()), "Arms");
        right = RightPolygons();
    };
    const auto armsPanel = [&] { return Panel<TVX::GUI::DisplayGroupPanel>(arms); };
    // Membership of slot 1 is bit 0 of the polygon's flags: a value of 1 or 3 is in the group, 2
    // is not.
    const auto inArms = [&](int p) { return (mesh->polygons[static_cast<size_t>(p)].displayGroupFlags & 1u) != 0; };
    const char* stateRecord = "Display Group State (Locked/Hidden/Visible)";
    // Entry 2 of the state box hides the group's polygons; entry 1, in the next row, locks them.
    // The entry number is also the state index that the manager reports afterwards.
    rows.push_back({"Display group panel: State", [&] { armsGroup(true); }, [&] { Choose(armsPanel(), 0, 2); },
                    [&] {
                        EXPECT_EQ(TVX_LayerManager::GetDisplayGroupsStateIndex(arms), 2);
                        for (int p : right) ASSERT_TRUE(mesh->IsPolyHidden(p)) << p;
                    },
                    {{TVX_Undo_LayerStates, stateRecord}}});
    // Locking also takes the locked polygons' vertices out of the selection.
    rows.push_back({"Display group panel: State (locked)", [&] { armsGroup(true); }, [&] { Choose(armsPanel(), 0, 1); },
                    [&] {
                        EXPECT_EQ(TVX_LayerManager::GetDisplayGroupsStateIndex(arms), 1);
                        for (int p : right) {
                            ASSERT_TRUE(mesh->IsPolyLocked(p)) << p;
                            for (int v : Corners(p)) ASSERT_EQ(Weight(v), 0.0f) << v;
                        }
                    },
                    {{TVX_Undo_Selection, stateRecord}, {TVX_Undo_LayerStates, stateRecord}}});
    rows.push_back({"Display group panel: Color",
                    [&] {
                        armsGroup(true);
                        // Stored as fractions: 204 / 255 = 0.8, 229 / 255 is about 0.898, and 255
                        // gives exactly 1.
                        scripted.QueueColour(204, 229, 255);
                    },
                    [&] { PressSwatch(armsPanel(), "DisplayGroupColorChanged"); },
                    [&] {
                        EXPECT_FLOAT_EQ(arms->Color[0], 0.8f);
                        EXPECT_FLOAT_EQ(arms->Color[1], 229.0f / 255.0f);
                        EXPECT_EQ(arms->Color[2], 1.0f);
                    },
                    {{TVX_Undo_LayerStates, "Display Group Color"}}});
    rows.push_back({"Display group panel: Create Display Group",
                    [&] {
                        SelectRight();
                        right = RightPolygons();
                    },
                    [&] { Click(Panel<TVX::GUI::DisplayGroupPanel>(Layers()->GetDisplayGroup(0)),
                                "Create Display Group"); },
                    [&] {
                        TVX_Layer* made = Layers()->GetDisplayGroup(1);
                        EXPECT_TRUE(made->IsEnabled());
                        EXPECT_EQ(std::string(made->GetName()), "New Layer");
                        for (int p : right) ASSERT_TRUE(inArms(p)) << p;
                    },
                    {{TVX_Undo_LayerAssignments, "Create Display Group"}, {TVX_Undo_LayerStates, ""}}});
    rows.push_back({"Display group panel: Delete Display Group(s)", [&] { armsGroup(true); },
                    [&] { Click(armsPanel(), "Delete Display Group(s)"); },
                    [&] {
                        EXPECT_FALSE(Layers()->GetDisplayGroup(1)->IsEnabled());
                        for (int p : right) ASSERT_FALSE(inArms(p)) << p;
                    },
                    {{TVX_Undo_LayerAssignments, "Delete Display Group(s)"}, {TVX_Undo_LayerStates, ""}}});
    rows.push_back({"Display group panel: Add Selection to Display Group(s)",
                    [&] {
                        // The group starts with the left polygons, so none of the right ones is a
                        // member before the click and the check cannot pass on the old state.
                        armsGroup(false);
                        SelectRight();
                    },
                    [&] { Click(armsPanel(), "Add Selection to Display Group(s)"); },
                    [&] {
                        for (int p : right) ASSERT_TRUE(inArms(p)) << p;
                    },
                    {{TVX_Undo_Selection, ""}, {TVX_Undo_LayerAssignments, "Adding polygons to the Display Group Arms"}}});
    rows.push_back({"Display group panel: Remove Selection from Display Group(s)", [&] { armsGroup(true); },
                    [&] { Click(armsPanel(), "Remove Selection from Display Group(s)"); },
                    [&] {
                        for (int p : right) ASSERT_FALSE(inArms(p)) << p;
                    },
                    {{TVX_Undo_LayerAssignments, ""}}});
    // The selection and the group cover one half only, yet all polygons must be members
    // afterwards: the command works on the whole highlighted object, not on the selection.
    rows.push_back({"Display group panel: Add Object(s) to Display Group(s)", [&] { armsGroup(false); },
                    [&] { Click(armsPanel(), "Add Object(s) to Display Group(s)"); },
                    [&] {
                        for (int p = 0; p < mesh->GetPolygonCount(); ++p) ASSERT_TRUE(inArms(p)) << p;
                    },
                    {{TVX_Undo_LayerAssignments, ""}}});
    rows.push_back({"Display group panel: Remove Object(s) from Display Group(s)", [&] { armsGroup(true); },
                    [&] { Click(armsPanel(), "Remove Object(s) from Display Group(s)"); },
                    [&] {
                        for (int p = 0; p < mesh->GetPolygonCount(); ++p) ASSERT_FALSE(inArms(p)) << p;
                    },
                    {{TVX_Undo_LayerAssignments, ""}}});
    // Selecting a group's polygons gives their vertices weight 1, unselecting 0;
    // both record the selection under the selecting text.
    const auto selectGroup = [&](bool select) {
        return Row{select ? "Display group panel: Select Display Group(s)"
                          : "Display group panel: Unselect Display Group(s)",
                   [&, select] {
                       armsGroup(true);
                       // Starts from the opposite of the expected result, all 0 before selecting
                       // and all 1 before unselecting, so the command has something to change in
                       // both cases.
                       Select([select](int) { return select ? 0.0f : 1.0f; });
                   },
                   [&, select] { Click(armsPanel(), select ? "Select Display Group(s)" : "Unselect Display Group(s)"); },
                   [&, select] {
                       for (int p : right)
                           for (int v : Corners(p)) ASSERT_EQ(Weight(v), select ? 1.0f : 0.0f) << v;
                   },
                   {{TVX_Undo_Selection, "Select Display Group(s)"}}};
    };
    rows.push_back(selectGroup(true));
    rows.push_back(selectGroup(false));
    rows.push_back({"Manager tree: display group state icon",
                    [&] {
                        armsGroup(true);
                        // The group's branch is opened so that the row of the display group is on
                        // view and its icon has a position to press. One press then takes the
                        // group from visible to locked.
                        Layers()->GetDisplayGroupTree()->SetCollapsed(false);
                    },
                    [&] { PressTreeIcon(arms); },
                    [&] {
                        EXPECT_EQ(TVX_LayerManager::GetDisplayGroupsStateIndex(arms), 1);
                        for (int p : right) {
                            ASSERT_TRUE(mesh->IsPolyLocked(p)) << p;
                            for (int v : Corners(p)) ASSERT_EQ(Weight(v), 0.0f) << v;
                        }
                    },
                    {{TVX_Undo_Selection, stateRecord}, {TVX_Undo_LayerStates, stateRecord}}});

    // --- Edit menu: hiding and locking the selection ---
    const auto hiddenGroupBit = 1u << 29, lockedGroupBit = 1u << 30;
    const auto edit = [&](const char* text) { return [this, text] { Click(Panel<TVX::GUI::EditMenuPanel>(), text); }; };
    // Tests the given bit for the right polygons only; others may have any value. It tells whether
    // a polygon is in the built-in hidden or locked group, which the rows check apart from the
    // polygon's resulting state.
    const auto allRight = [&](uint32_t bit, bool in) {
        for (int p : right)
            ASSERT_EQ((mesh->polygons[static_cast<size_t>(p)].displayGroupFlags & bit) != 0, in) << p;
    };
    const auto selectRightPolygons = [&] {
        SelectRight();
        right = RightPolygons();
    };
    // Hiding also clears the selection, so three records are expected: two of the selection, with
    // the group assignment between them. They form one action, and the loop checks that a single
    // Undo takes back all three.
    rows.push_back({"Edit menu: Hide Selected Surface", selectRightPolygons, edit("Hide Selected Surface"),
                    [&] {
                        allRight(hiddenGroupBit, true);
                        for (int p : right) ASSERT_TRUE(mesh->IsPolyHidden(p)) << p;
                        EXPECT_EQ(mesh->GetSelectedVertexCount(), 0);
                    },
                    {{TVX_Undo_Selection, ""},
                     {TVX_Undo_LayerAssignments, "Hiding the selected surface"},
                     {TVX_Undo_Selection, "Clear All"}}});
    rows.push_back({"Edit menu: Unhide All",
                    [&] {
                        selectRightPolygons();
                        // Hides through the manager, not the menu. The records this makes are
                        // dropped before the click, so the journal then holds only the unhiding,
                        // and undoing it must bring the hidden state back.
                        Layers()->HideSelection();
                    },
                    edit("Unhide All"),
                    [&] {
                        allRight(hiddenGroupBit, false);
                        for (int p : right) ASSERT_FALSE(mesh->IsPolyHidden(p)) << p;
                    },
                    {{TVX_Undo_LayerAssignments, "Unhiding the hidden surfaces"}}});
    rows.push_back({"Edit menu: Lock Selected Surface", selectRightPolygons, edit("Lock Selected Surface"),
                    [&] {
                        allRight(lockedGroupBit, true);
                        for (int p : right) ASSERT_TRUE(mesh->IsPolyLocked(p)) << p;
                    },
                    {{TVX_Undo_Selection, ""},
                     {TVX_Undo_LayerAssignments, "Locking the selected surfaces"},
                     {TVX_Undo_Selection, "Clear All"}}});
    rows.push_back({"Edit menu: Unlock All",
                    [&] {
                        selectRightPolygons();
                        // As with hiding, this only sets the scene; the row's Undo must end with
                        // the surface locked, not with it unlocked as before this call.
                        Layers()->LockSelection();
                    },
                    edit("Unlock All"),
                    [&] {
                        allRight(lockedGroupBit, false);
                        for (int p : right) ASSERT_FALSE(mesh->IsPolyLocked(p)) << p;
                    },
                    {{TVX_Undo_LayerAssignments, "Unlocking the surface"}}});

    // --- Morph panel ---
    TVX_MorphUnion* smile = nullptr;
    std::vector<float> deltas;  // the current morph's y deltas before
    // Copies the deltas so they can be compared after the mirroring has changed the morph. Called
    // in prepare, once Smile() has made the morph current.
    const auto keepDeltas = [&] {
        TVX_Morph* morph = mesh->GetCurrentMorph();
        deltas.clear();
        for (int v = 0; v < mesh->GetVertexCount(); ++v) deltas.push_back(morph->GetVertex(v)[1]);
    };
    // Builds a new panel on every call, so the second typing starts from a spinner filled from the
    // scene and not from the one typed into earlier.
    const auto strengthSpinner = [&] { return Spinners(Panel<TVX::GUI::MorphPanel>(smile)).at(0); };
    rows.push_back({"Morph panel: Strength",
                    [&] {
                        smile = Smile();
                        ASSERT_NE(smile, nullptr);
                        // Sets a known strength of 0.5 before the journal is emptied. The spinner
                        // works in percent, so the 80 typed by the row must arrive as 0.8 in both
                        // the union and the mesh's morph.
                        Type(strengthSpinner(), "50");
                    },
                    [&] { Type(strengthSpinner(), "80"); },
                    [&] {
                        EXPECT_FLOAT_EQ(smile->strength, 0.8f);
                        EXPECT_FLOAT_EQ(mesh->GetCurrentMorph()->strength, 0.8f);
                    },
                    {{TVX_Undo_MorphStrengths, "Morph Strength(s)"}}});
    // Makes the row for one direction. Both rows start from a morph that is raised only at x < 0,
    // so one direction fills the flat side and the other empties the raised one.
    const auto mirrored = [&](bool rightToLeft) {
        return Row{rightToLeft ? "Morph panel: Make Symmetric - Right To Left"
                               : "Morph panel: Make Symmetric - Left To Right",
                   [&] {
                       smile = Smile(true);
                       ASSERT_NE(smile, nullptr);
                       Select([](int) { return 1.0f; });
                       keepDeltas();
                   },
                   [this, rightToLeft, &smile] {
                       Click(Panel<TVX::GUI::MorphPanel>(smile), rightToLeft ? "Make Symmetric - Right To Left"
                                                                   : "Make Symmetric - Left To Right");
                   },
                   [this, rightToLeft, &deltas] {
                       // Right to left copies the raised right side (-x) onto
                       // the flat left; left to right flattens the right side.
                       TVX_Morph* morph = mesh->GetCurrentMorph();
                       // Counts the raised vertices on each side before and after, leaving out
                       // those within 0.01 of the midline, which belong to no clear side.
                       int leftRaised = 0, rightRaised = 0, rightBefore = 0;
                       for (int v = 0; v < mesh->GetVertexCount(); ++v) {
                           const float y = morph->GetVertex(v)[1];
                           if (X(v) > 0.01f && y != 0.0f) ++leftRaised;
                           if (X(v) < -0.01f && y != 0.0f) ++rightRaised;
                           if (X(v) < -0.01f && deltas[static_cast<size_t>(v)] != 0.0f) ++rightBefore;
                       }
                       ASSERT_GT(rightBefore, 0);
                       if (rightToLeft) {
                           // Asks for more than half as many raised vertices as on the source
                           // side, not for an exact match: with 101 before, at least 51. The
                           // source side itself must keep its full count.
                           EXPECT_GT(leftRaised, rightBefore / 2);
                           EXPECT_EQ(rightRaised, rightBefore);
                       } else {
                           EXPECT_EQ(leftRaised, 0);
                           EXPECT_EQ(rightRaised, 0);
                       }
                   },
                   {{TVX_Undo_Morph, rightToLeft ? "Make Symmetric - Right To Left for morph"
                                                 : "Make Symmetric - Left To Right for morph"}}};
    };
    rows.push_back(mirrored(true));
    rows.push_back(mirrored(false));
    int unionCount = 0;
    const auto unionTotal = [&] { return Morphs()->GetMorphUnions()->GetItemQueue<TVX_MorphUnion*>(0).Count(); };
    rows.push_back({"Morph panel: Delete (cannot be undone)",
                    [&] {
                        smile = Smile();
                        ASSERT_NE(smile, nullptr);
                        unionCount = unionTotal();
                        scripted.QueueAnswer(TOSAnswer::Yes);
                    },
                    [&] { Click(Panel<TVX::GUI::MorphPanel>(smile), "Delete"); },
                    [&] { EXPECT_EQ(unionTotal(), unionCount - 1); }, {}});
    rows.push_back({"Morph panel: Duplicate (no undo)",
                    [&] {
                        smile = Smile();
                        ASSERT_NE(smile, nullptr);
                        unionCount = unionTotal();
                    },
                    [&] { Click(Panel<TVX::GUI::MorphPanel>(smile), "Duplicate"); },
                    [&] { EXPECT_EQ(unionTotal(), unionCount + 1); }, {}});

    // --- Image map panel and the new and resize panels ---
    TKZMMaterialMapSource* skin = nullptr;
    std::vector<unsigned char> texels;
    // Keeps a copy of the original bytes, as the map commands change the map itself and the checks
    // compare each texel with its earlier value.
    const auto skinMap = [&] {
        skin = Map();
        ASSERT_NE(skin, nullptr);
        texels.assign(skin->GetPixels(), skin->GetPixels() + 8 * 8 * 3);
    };
    // skin is captured by reference, being null when the table is built; text and confirm are
    // captured by value, as they are parameters that end with this call.
    const auto mapCommand = [&](const char* text, bool confirm) {
        return [this, text, confirm, &skin] {
            if (confirm) scripted.QueueAnswer(TOSAnswer::Yes);
            Click(Panel<TVX::GUI::ImageMapPanel>(skin), text);
        };
    };
    // Hands each texel's three bytes, before and after, to the check. The pixels are fetched anew,
    // after the edit. It assumes that the map still has 8 x 8 texels, so the Resize row does not
    // use it.
    const auto eachTexel = [&](const std::function<void(const unsigned char* before, const unsigned char* after)>& check) {
        const unsigned char* pixels = skin->GetPixels();
        for (int t = 0; t < 8 * 8; ++t) check(&texels[static_cast<size_t>(t) * 3], pixels + t * 3);
    };
    rows.push_back({"Image map panel: Invert Colors", skinMap, mapCommand("Invert Colors", false),
                    [&] {
                        eachTexel([](const unsigned char* before, const unsigned char* after) {
                            for (int c = 0; c < 3; ++c) ASSERT_EQ(after[c], 255 - before[c]);
                        });
                    },
                    {{TVX_Undo_MapEdit, ""}}});
    rows.push_back({"Image map panel: Normalize", skinMap, mapCommand("Normalize", false),
                    [&] {
                        // The bytes ran from 40 to 200: stretched to 0 to 255.
                        eachTexel([](const unsigned char* before, const unsigned char* after) {
                            // Integer arithmetic, so results round down: 40 gives 0, 120 gives 80
                            // * 255 / 160 = 127, and 200 gives 255.
                            for (int c = 0; c < 3; ++c) ASSERT_EQ(after[c], (before[c] - 40) * 255 / 160);
                        });
                    },
                    {{TVX_Undo_MapEdit, ""}}});
    rows.push_back({"Image map panel: Convert To Greyscale", skinMap, mapCommand("Convert To Greyscale", false),
                    [&] {
                        eachTexel([](const unsigned char* before, const unsigned char* after) {
                            // The plain mean, rounded down: the first texel's bytes 40, 77 and 114
                            // give 231 / 3 = 77 in all three channels.
                            const int grey = (before[0] + before[1] + before[2]) / 3;
                            for (int c = 0; c < 3; ++c) ASSERT_EQ(after[c], grey);
                        });
                    },
                    {{TVX_Undo_MapEdit, ""}}});
    rows.push_back({"Image map panel: Clear",
                    [&] {
                        skinMap();
                        // Clear fills the map with the secondary brush colour: 0.2, 0.4 and 1
                        // times 255 are the 51, 102 and 255 checked below. Three different values
                        // also show that the channels keep their order.
                        App->SecondaryBrushColor[0] = 0.2f;
                        App->SecondaryBrushColor[1] = 0.4f;
                        App->SecondaryBrushColor[2] = 1.0f;
                    },
                    mapCommand("Clear", false),
                    [&] {
                        eachTexel([](const unsigned char*, const unsigned char* after) {
                            ASSERT_EQ(after[0], 51);
                            ASSERT_EQ(after[1], 102);
                            ASSERT_EQ(after[2], 255);
                        });
                    },
                    {{TVX_Undo_MapEdit, ""}}});
    int mapCount = 0;
    const auto mapTotal = [&] { return Maps()->GetMapTree()->Items().Count(); };
    rows.push_back({"Image map panel: Delete (cannot be undone)",
                    [&] {
                        skinMap();
                        mapCount = mapTotal();
                    },
                    mapCommand("Delete", true), [&] { EXPECT_EQ(mapTotal(), mapCount - 1); }, {}});
    // The mode is set before the panel is filled. In resize mode the panel gets the map to work
    // on; in new mode it gets null, as there is no map yet.
    const auto mapPanel = [&](TVX::GUI::eResizeImageMapPanelMode mode) {
        auto* panel = new TVX::GUI::ResizeImageMapPanel(Region());
        panel->SetMode(mode);
        Populate(panel, mode == TVX::GUI::eResizeImageMapPanel_Resize ? skin : nullptr, 1);
        return panel;
    };
    rows.push_back({"Resize panel: OK", skinMap,
                    [&] {
                        TVX::GUI::ResizeImageMapPanel* panel = mapPanel(TVX::GUI::eResizeImageMapPanel_Resize);
                        // Only the width is typed, so the result must be 4 x 8: the height keeps
                        // the value that the panel took from the map.
                        Type(panel->WidthControl(), "4");
                        ClickButton(panel->OkButton());
                    },
                    [&] {
                        EXPECT_EQ(skin->GetWidth(), 4);
                        EXPECT_EQ(skin->GetHeight(), 8);
                    },
                    {{TVX_Undo_MapEdit, ""}}});
    rows.push_back({"New map panel: OK (no undo)",
                    [&] {
                        skinMap();
                        mapCount = mapTotal();
                    },
                    [&] {
                        TVX::GUI::ResizeImageMapPanel* panel = mapPanel(TVX::GUI::eResizeImageMapPanel_New);
                        Type(panel->WidthControl(), "16");
                        Type(panel->HeightControl(), "16");
                        ClickButton(panel->OkButton());
                    },
                    [&] { EXPECT_EQ(mapTotal(), mapCount + 1); }, {}});

    // --- Paint layer panel (the program keeps paint-layer edits in the journal) ---
    TVX_MapLayer* layer = nullptr;
    // A map is made first, so that the layer has something to lie on, and the highlight then moves
    // from the map to the layer.
    const auto paintLayers = [&] {
        skinMap();
        layer = dynamic_cast<TVX_MapLayer*>(Layers()->CreateNewImageLayer());
        ASSERT_NE(layer, nullptr);
        HighlightOnly(layer);
    };
    const auto layerCount = [&] { return Maps()->GetMapLayerGroup()->Items().Count(); };
    int layers = 0;
    const auto layerPanel = [&] { return Panel<TVX::GUI::ImageMapLayerPanel>(layer); };
    // The paint layer rows give null names, so the loop compares the kind and number of their
    // records but not the messages.
    rows.push_back({"Paint layer panel: State", paintLayers, [&] { Choose(layerPanel(), 0, 1); },
                    [&] { EXPECT_TRUE(layer->IsLocked()); }, {{TVX_Undo_PaintLayers, nullptr}}});
    rows.push_back({"Paint layer panel: Blend Type", paintLayers, [&] { Choose(layerPanel(), 1, 3); },
                    [&] { EXPECT_EQ(layer->GetCurrentBlendType(), 3); }, {{TVX_Undo_PaintLayers, nullptr}}});
    // Typed in percent and stored as a fraction, 40 becoming 0.4.
    rows.push_back({"Paint layer panel: Strength", paintLayers, [&] { Type(Spinners(layerPanel()).at(0), "40"); },
                    [&] { EXPECT_FLOAT_EQ(layer->GetStrength(), 0.4f); }, {{TVX_Undo_PaintLayers, nullptr}}});
    rows.push_back({"Paint layer panel: Create New Layer",
                    [&] {
                        paintLayers();
                        layers = layerCount();
                    },
                    [&] { Click(layerPanel(), "Create New Layer"); }, [&] { EXPECT_EQ(layerCount(), layers + 1); },
                    {{TVX_Undo_PaintLayers, nullptr}}});
    rows.push_back({"Paint layer panel: Delete Layer",
                    [&] {
                        paintLayers();
                        layers = layerCount();
                        scripted.QueueAnswer(TOSAnswer::Yes);
                    },
                    [&] { Click(layerPanel(), "Delete Layer"); }, [&] { EXPECT_EQ(layerCount(), layers - 1); },
                    {{TVX_Undo_PaintLayers, nullptr}}});
    rows.push_back({"Paint layer panel: Merge Visible Layers",
                    [&] {
                        paintLayers();
                        scripted.QueueAnswer(TOSAnswer::Yes);
                    },
                    [&] { Click(layerPanel(), "Merge Visible Layers"); },
                    [&] {
                        // Fatal, because the next line reads element 0 and would have nothing to
                        // read if the list were empty.
                        ASSERT_EQ(layerCount(), 1);
                        EXPECT_STREQ(Maps()->GetMapLayerGroup()->Items()[0]->GetName(), "Merged Layers");
                    },
                    {{TVX_Undo_PaintLayers, nullptr}}});
    rows.push_back({"Manager tree: paint layer state icon",
                    [&] {
                        paintLayers();
                        // As for the display groups, the branch must be open, or the layer's row
                        // would have no icon on view to press.
                        Maps()->GetMapLayerGroup()->SetCollapsed(false);
                    },
                    [&] { PressTreeIcon(layer); }, [&] { EXPECT_TRUE(layer->IsLocked()); },
                    {{TVX_Undo_PaintLayers, nullptr}}});

    // --- Display-only settings: nothing for the journal ---
    rows.push_back({"Object panel: Draw Double Sided (no undo)", [&] { object->RenderDoubleSided = false; },
                    [&] { TickBox(Panel<TVX::GUI::ObjectPanel>(object), "Draw Double Sided", true); },
                    [&] { EXPECT_TRUE(object->RenderDoubleSided); }, {}});
    // The setting is turned off first, so that the tick is a real change. With no records
    // expected, the loop ends the row after checking that nothing can be undone.
    rows.push_back({"Quick Render options: Render double sided (no undo)",
                    [&] { Hub()->RenderManager()->RenderDoubleSided = false; },
                    [&] { TickBox(Panel<TVX::GUI::ViewportRenderMenuPanel>(), "Render double sided", true); },
                    [&] { EXPECT_TRUE(Hub()->RenderManager()->RenderDoubleSided); }, {}});

    // The test framework has already set up the application for the first row; only later rows
    // need a Restart().
    bool first = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control);
        if (!first) Restart();
        first = false;
        // An ASSERT inside Scene() or a row's function leaves only that function, so the count is
        // compared by hand. A failed Scene() ends the test, as every row needs it; a failed
        // prepare skips just its own row.
        const int fatal = FatalFailures();
        Scene();
        if (FatalFailures() > fatal) return;
        row.prepare();
        if (FatalFailures() > fatal) continue;
        // The control's edit is the journal's only action, in a frame of its own.
        Journal()->EmptyUndoStack();
        Journal()->EmptyRedoStack();
        // A new group number keeps the control's records apart from whatever prepare did, so that
        // Undo treats them as an action of their own.
        ++App->UndoActionGroup;
        const Snapshot before = Capture();
        row.operate();
        // Taken before the row's checks run, so it holds the scene exactly as the control left it;
        // Redo is later compared with this.
        const Snapshot after = Capture();
        row.changed();

        // The records' kinds, and their names where the row gives them.
        const std::vector<std::pair<int, std::string>> made = Records();
        std::vector<std::pair<int, std::string>> expected;
        for (size_t i = 0; i < row.records.size(); ++i) {
            const Record& record = row.records[i];
            // A null name is filled in from the record actually made at that place, so only its
            // kind can differ. If there is no such record, an empty name stands in and the
            // differing lengths make the comparison fail anyway.
            expected.emplace_back(record.kind, record.name ? record.name : i < made.size() ? made[i].second : "");
        }
        EXPECT_EQ(made, expected);
        if (row.records.empty()) {
            EXPECT_FALSE(Journal()->UndoAvailable());
            continue;
        }
        // Without a visible difference the undo check below would pass even if Undo did nothing. A
        // failure here can also mean that Capture() does not cover what the control changes.
        EXPECT_NE(Differences(before, after), std::vector<std::string>{});

        ++App->UndoActionGroup;
        Hotkey("Undo");
        EXPECT_EQ(Differences(before, Capture()), std::vector<std::string>{}) << "undone";
        // One Undo must have used up the whole journal; a record left over here would mean that
        // the control's edit was split into more than one action.
        EXPECT_FALSE(Journal()->UndoAvailable());
        EXPECT_TRUE(Journal()->RedoAvailable());

        ++App->UndoActionGroup;
        Hotkey("Redo");
        // Compared with the scene after the control and not just with the row's own checks, so
        // side effects such as a cleared selection must come back too.
        EXPECT_EQ(Differences(after, Capture()), std::vector<std::string>{}) << "redone";
        EXPECT_TRUE(Journal()->UndoAvailable());
        EXPECT_FALSE(Journal()->RedoAvailable());
    }
}

}  // namespace
