/*
 * Changes the selection weights of vertices or polygons across the meshes of the object queue and
 * keeps undo, the selected count and the viewports in step. A command normally calls BeforeSelect
 * to set up undo, writes its weights, then calls AfterFullSelection to recount and announce the
 * change; ChangeEveryObject wraps that order for commands that fit in one function per mesh. The
 * application's selection type decides which kind of weight is written, and the weight loops here
 * skip hidden or locked elements. The payload methods store and restore a mesh's weights for undo.
 */
#include "app/managers/TVX_SelectionManager.h"

#include <algorithm>
#include <cmath>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "core/KZMMath.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SceneHooks.h"
#include "scene/TVX_SelectionUnion.h"

namespace {

// Text numbers for Lang.GetText. Several commands use two, one for the printed message and one for
// the undo step: inverting prints 579 and records 21, while SelectAll uses 17 for both.
constexpr int kTextPresets = 264;
constexpr int kTextPresetsHint = 265;
constexpr int kTextSelectAll = 17;
constexpr int kTextClearAll = 19;
constexpr int kTextClearing = 577;
constexpr int kTextInvert = 21;
constexpr int kTextInverting = 579;
constexpr int kTextGrowing = 1172;
constexpr int kTextShrinking = 1173;
constexpr int kTextGrow = 1174;
constexpr int kTextShrink = 1176;
constexpr int kTextSoftening = 578;
constexpr int kTextSoften = 31;
constexpr int kTextHardening = 1008;
constexpr int kTextHarden = 33;
constexpr int kTextNormalizing = 1009;
constexpr int kTextNormalize = 771;
constexpr int kTextToVertex = 7;
constexpr int kTextToPolygon = 8;
constexpr int kTextByVertices = 1494;
constexpr int kTextByPolygons = 1495;

// Weights from which hardening counts an element as selected, the threshold itself included: a
// vertex at 0.3 passes and one at 0.29 does not, while a polygon passes at 0.05.
constexpr float kVertexHardenStep = 0.299f;
constexpr float kPolygonHardenStep = 0.0499f;


// Without an application object this is false, so the commands fall back to vertices.
bool PolygonMode() { return App && App->SelectionType == eSelectionType_Polygons; }

// One set bit of the mask is enough to exclude an element; the loops below then leave its weight
// as it was.
bool IsFreeVertex(const TVX_Mesh& mesh, int v) { return !(mesh.VertexFlags(v) & TVX_HiddenOrLocked); }
bool IsFreePolygon(const TVX_Mesh& mesh, int p) { return !(mesh.PolygonFlags(p) & TVX_HiddenOrLocked); }

void FlashSelection()
{
    if (TVX_ViewportServices* viewports = TVX_HubViewports()) viewports->SetFlashSelection();
}

}  // namespace

TVX_SelectionManager::TVX_SelectionManager() : SelectionPresets(std::make_unique<TVX_SelectionUnionGroup>())
{
    SetName("%s", "TVX_SelectionManager");
    // Texts go in as arguments of "%s", so a percent sign in a translation is not read as a
    // format.
    SelectionPresets->SetName("%s", Lang.GetText(kTextPresets));
    SelectionPresets->SetHint("%s", Lang.GetText(kTextPresetsHint));
    SelectionPresets->SetPropertyBool("NO_RENAME", true);
    SelectionPresets->SetBlockName("selections");
}

TVX_SelectionManager::~TVX_SelectionManager() = default;

// Appends without clearing the list. The pointer is borrowed: the manager keeps ownership, so the
// caller must not delete the group.
void TVX_SelectionManager::GetHighlightTrees(std::vector<TVX_TopTreeGroup*>& trees)
{
    trees.push_back(SelectionPresets.get());
}

// Empties the group but keeps the group itself, so a pointer handed out by GetHighlightTrees stays
// valid.
void TVX_SelectionManager::DeleteAllUnions() { SelectionPresets->Empty(); }

// --- Brackets ---

void TVX_SelectionManager::BeforeSelect(const char* text)
{
    // Call this before the first weight is written: the undo step has to hold the old selection.
    // Viewports, symmetry and undo are each optional and skipped when their service is absent.
    TVX_ViewportServices* viewports = TVX_HubViewports();
    if (viewports) viewports->SetViewMoving(false);
    auto* symmetry = TVX_HubService<TVX_SymmetryServices>(TVX_ManagerSlot::Symmetry);
    TVX_UndoManager* undo = TVX_Hub() ? TVX_Hub()->UndoManager() : nullptr;
    for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(0); !queue.IsEmpty(); queue++) {
        TVX_Object* object = queue.Front();
        // For one object, the symmetry preparation comes before its undo setup. An object without
        // a mesh skips the preparation but still gets the undo call.
        if (TVX_Mesh* mesh = object->GetMesh(); mesh && symmetry && symmetry->DoUseSymmetry(mesh))
            TVX_BeforeSymmetricOperation(mesh);
        if (undo) undo->SetupCurrentUndo(object, TVX_Undo_Selection, 0, text, false);
    }
}

void TVX_SelectionManager::AfterSelect()
{
    // The total is rebuilt from zero on each call, so repeated calls do not add up.
    SelectedVertexTotal = 0;
    for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(0); !queue.IsEmpty(); queue++) {
        TVX_Mesh* mesh = queue.Front()->GetMesh();
        if (!mesh) continue;
        // The mesh must hear of the change before it is counted, since its selected lists still
        // describe the old weights until then.
        mesh->OnSelectionChanged();
        SelectedVertexTotal += mesh->GetSelectedVertexCount();
    }
    if (auto* weights = TVX_HubService<TVX_VertexWeightServices>(TVX_ManagerSlot::VertexWeight)) weights->InvalidateAll();
    if (TVX_ViewportServices* viewports = TVX_HubViewports()) viewports->ProcessAutoViewports();
}

void TVX_SelectionManager::AfterFullSelection(bool, bool flash)
{
    // Same recount as AfterSelect, but it takes the mesh's full update and reports a full surface
    // change to the object manager. The first parameter has no effect.
    SelectedVertexTotal = 0;
    for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(0); !queue.IsEmpty(); queue++)
        if (TVX_Mesh* mesh = queue.Front()->GetMesh()) {
            mesh->AfterFullSelectionWithLists();
            SelectedVertexTotal += mesh->GetSelectedVertexCount();
        }
    if (auto* weights = TVX_HubService<TVX_VertexWeightServices>(TVX_ManagerSlot::VertexWeight)) weights->InvalidateAll();
    if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnFullSurfaceChanged();
    if (flash) FlashSelection();
}

// Runs one change on each mesh between the two brackets. The flags narrow only the queue that the
// change walks; BeforeSelect and AfterFullSelection go through queue 0 whatever is passed. The
// change receives a mesh that is not null and need not notify it, as that happens right after.
template <class Change>
void TVX_SelectionManager::ChangeEveryObject(int flags, const char* text, Change change)
{
    BeforeSelect(text);
    for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(flags); !queue.IsEmpty(); queue++) {
        TVX_Mesh* mesh = queue.Front()->GetMesh();
        if (!mesh) continue;
        change(*mesh);
        mesh->OnSelectionChanged();
    }
    AfterFullSelection(false, true);
    FlashSelection();
}

// --- Undo payloads ---

TVX_Thingy* TVX_SelectionManager::CreateSelectionPayload(TVX_Thingy* object)
{
    // Returns null when the argument is not a TVX_Object or has no mesh, so a caller has to expect
    // no payload.
    auto* owner = dynamic_cast<TVX_Object*>(object);
    TVX_Mesh* mesh = owner ? owner->GetMesh() : nullptr;
    if (!mesh) return nullptr;
    // Sized by the vertex count at this moment and marked with the mesh's ID, which ties the
    // stored weights to this mesh.
    auto* payload = new TVX_Selection(mesh->GetVertexCount(), mesh->GetID());
    mesh->StoreCurrentSelectionValues(payload, true);
    payload->NotInUse("Undo-Redo");
    return payload;
}

void TVX_SelectionManager::ApplySelectionPayload(TVX_Thingy* object, TVX_Thingy* payload)
{
    auto* owner = dynamic_cast<TVX_Object*>(object);
    // A failed cast or a missing mesh is handed on as null instead of being stopped here.
    ApplyPresetSelection(owner ? owner->GetMesh() : nullptr, dynamic_cast<TVX_Selection*>(payload), false);
}

bool TVX_SelectionManager::IsPayloadCompressed(TVX_Thingy* payload)
{
    auto* selection = dynamic_cast<TVX_Selection*>(payload);
    return selection && selection->IsCompressed();
}

void TVX_SelectionManager::CompressPayload(TVX_Thingy* payload)
{
    if (auto* selection = dynamic_cast<TVX_Selection*>(payload)) selection->Compress();
}

void TVX_SelectionManager::ReleasePayload(TVX_Thingy* payload)
{
    if (auto* selection = dynamic_cast<TVX_Selection*>(payload)) selection->NotInUse("OptimizeUndoNodes");
}

// --- Whole-selection commands ---

void TVX_SelectionManager::SelectAll()
{
    OS.PrintMessage("%s", Lang.GetText(kTextSelectAll));
    BeforeSelect(Lang.GetText(kTextSelectAll));
    const bool polygonMode = PolygonMode();
    for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(0); !queue.IsEmpty(); queue++) {
        TVX_Mesh* mesh = queue.Front()->GetMesh();
        if (!mesh) continue;
        if (polygonMode) {
            for (int p = 0; p < mesh->GetPolygonCount(); ++p)
                if (IsFreePolygon(*mesh, p)) mesh->SetPSelect(p, 1.0f);
        } else {
            for (int v = 0; v < mesh->GetVertexCount(); ++v)
                if (IsFreeVertex(*mesh, v)) mesh->SetVSelect(v, 1.0f);
        }
        mesh->OnSelectionChanged();
    }
    AfterFullSelection(false, true);
}

void TVX_SelectionManager::ClearSelection(bool recordUndo, bool)
{
    // With recordUndo false the whole opening bracket is skipped, including the symmetry
    // preparation and the view-moving reset, not just the undo step. The second parameter has no
    // effect.
    if (recordUndo) BeforeSelect(Lang.GetText(kTextClearAll));
    for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(0); !queue.IsEmpty(); queue++)
        if (TVX_Mesh* mesh = queue.Front()->GetMesh()) mesh->ClearSelection();
    AfterFullSelection(false, true);
}

void TVX_SelectionManager::SelectNone()
{
    OS.PrintMessageNoRepeat("%s", Lang.GetText(kTextClearing));
    ClearSelection(true, true);
    // This has to come last, because ClearSelection ends by switching the flash on.
    if (TVX_ViewportServices* viewports = TVX_HubViewports()) viewports->ClearFlashSelection();
}

void TVX_SelectionManager::InvertSelection()
{
    OS.PrintMessageNoRepeat("%s", Lang.GetText(kTextInverting));
    // Read once and captured by value, so all meshes are treated in the same mode.
    const bool polygonMode = PolygonMode();
    ChangeEveryObject(0, Lang.GetText(kTextInvert), [polygonMode](TVX_Mesh& mesh) {
        if (polygonMode) {
            // A weight becomes its complement, so 0.25 turns into 0.75 and partly selected
            // elements stay partly selected. The polygon result is also clamped to 0 to 1.
            for (int p = 0; p < mesh.GetPolygonCount(); ++p)
                if (IsFreePolygon(mesh, p)) mesh.SetPSelect(p, KZMClamp01(1.0f - mesh.GetResolvedPSelect(p)));
        } else {
            for (int v = 0; v < mesh.GetVertexCount(); ++v)
                if (IsFreeVertex(mesh, v)) mesh.SetVSelect(v, 1.0f - mesh.GetResolvedVSelect(v));
        }
    });
}

void TVX_SelectionManager::GrowSelection()
{
    OS.PrintMessageNoRepeat("%s", Lang.GetText(kTextGrowing));
    ChangeEveryObject(0, Lang.GetText(kTextGrow), [](TVX_Mesh& mesh) { mesh.GrowSelection(); });
}

void TVX_SelectionManager::ShrinkSelection()
{
    OS.PrintMessageNoRepeat("%s", Lang.GetText(kTextShrinking));
    ChangeEveryObject(0, Lang.GetText(kTextShrink), [](TVX_Mesh& mesh) { mesh.ShrinkSelection(); });
}

void TVX_SelectionManager::SoftenSelection()
{
    OS.PrintMessageNoRepeat("%s", Lang.GetText(kTextSoftening));
    // Shift wins when both keys are held. The keys are read once, before the loop, so a key
    // released midway cannot give meshes different modes.
    const int mode = OS.IsShiftHeld() ? 1 : OS.IsAltHeld() ? 2 : 0;
    ChangeEveryObject(1, Lang.GetText(kTextSoften), [mode](TVX_Mesh& mesh) { mesh.SoftenSelection(false, mode); });
}

void TVX_SelectionManager::HardenSelection()
{
    OS.PrintMessageNoRepeat("%s", Lang.GetText(kTextHardening));
    const bool partial = OS.IsAltHeld();
    const bool polygonMode = PolygonMode();
    ChangeEveryObject(1, Lang.GetText(kTextHarden), [partial, polygonMode](TVX_Mesh& mesh) {
        if (polygonMode) {
            for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
                if (!IsFreePolygon(mesh, p)) continue;
                const float w = mesh.GetResolvedPSelect(p);
                float hardened;
                if (partial) {
                    // Shifts the threshold to 0 and scales so that a weight of 1 stays 1; the
                    // exponent then lifts what lies between. A weight of 0.5 gives t of about
                    // 0.474 and ends near 0.55. Values at or below the threshold become 0, which
                    // also keeps pow away from a negative base.
                    const float t = (w - kPolygonHardenStep) / 0.9501f;
                    hardened = KZMClamp01(t > 0.0f ? std::pow(t, 0.8f) : 0.0f);
                } else {
                    hardened = w >= kPolygonHardenStep ? 1.0f : 0.0f;
                }
                mesh.SetPSelect(p, hardened);
            }
        } else {
            for (int v = 0; v < mesh.GetVertexCount(); ++v) {
                if (!IsFreeVertex(mesh, v)) continue;
                const float w = mesh.GetResolvedVSelect(v);
                const float step = w >= kVertexHardenStep ? 1.0f : 0.0f;
                // The partial form moves a tenth of the way to the hard result, so repeated use
                // converges on it: 0.5 goes to 0.55, then 0.595, while 0.2 drops to 0.18.
                mesh.SetVSelect(v, partial ? 0.9f * w + 0.1f * step : step);
            }
        }
    });
}

void TVX_SelectionManager::NormalizeSelection()
{
    OS.PrintMessageNoRepeat("%s", Lang.GetText(kTextNormalizing));
    BeforeSelect(Lang.GetText(kTextNormalize));
    const bool polygonMode = PolygonMode();
    // One maximum is shared by all objects in the queue, so their relative strengths survive:
    // peaks of 0.5 and 0.25 on two meshes become 1 and 0.5. This needs a full pass before any
    // weight is written.
    float largest = 0.0f;
    for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(1); !queue.IsEmpty(); queue++) {
        TVX_Mesh* mesh = queue.Front()->GetMesh();
        if (polygonMode) {
            for (int p = 0; p < mesh->GetPolygonCount(); ++p)
                if (IsFreePolygon(*mesh, p)) largest = std::max(largest, mesh->GetResolvedPSelect(p));
        } else {
            for (int v = 0; v < mesh->GetVertexCount(); ++v)
                if (IsFreeVertex(*mesh, v)) largest = std::max(largest, mesh->GetResolvedVSelect(v));
        }
    }
    // With no weight above zero there is nothing to scale, and the division below would be by
    // zero.
    if (!(largest > 1e-30f)) return;
    for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(1); !queue.IsEmpty(); queue++) {
        TVX_Mesh* mesh = queue.Front()->GetMesh();
        if (polygonMode) {
            for (int p = 0; p < mesh->GetPolygonCount(); ++p)
                if (IsFreePolygon(*mesh, p)) mesh->SetPSelect(p, KZMClamp01(mesh->GetResolvedPSelect(p) / largest));
        } else {
            for (int v = 0; v < mesh->GetVertexCount(); ++v)
                if (IsFreeVertex(*mesh, v))
                    mesh->resolvedVertexSelection.Element(v)[0] = mesh->GetResolvedVSelect(v) / largest;
        }
        mesh->OnSelectionChanged();
    }
    AfterFullSelection(false, true);
    FlashSelection();
}

namespace {

void SwitchSelectionMode(TVX_SelectionManager& manager, eSelectionType type)
{
    const bool toPolygons = type == eSelectionType_Polygons;
    // Counted before the selection type changes. A switch with nothing selected skips BeforeSelect
    // and so sets up no undo step.
    int selected = 0;
    for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(0); !queue.IsEmpty(); queue++)
        if (TVX_Mesh* mesh = queue.Front()->GetMesh()) selected += mesh->GetSelectedVertexCount();
    if (selected != 0) manager.BeforeSelect(Lang.GetText(toPolygons ? kTextToPolygon : kTextToVertex));
    if (App) App->SetSelectionType(type);
    // Each mesh is notified only after the new type is set, so that what it rebuilds follows the
    // new mode.
    for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(0); !queue.IsEmpty(); queue++) {
        TVX_Mesh* mesh = queue.Front()->GetMesh();
        if (!mesh) continue;
        mesh->OnSelectionChanged();
        mesh->GetSelectedVertexCount();
    }
    OS.PrintMessageNoRepeat("%s", Lang.GetText(toPolygons ? kTextByPolygons : kTextByVertices));
    if (TVX_ViewportServices* viewports = TVX_HubViewports()) {
        viewports->SetFlashSelection();
        viewports->OnAllViewportsChanged();
    }
    if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnFullSurfaceChanged();
}

}  // namespace

void TVX_SelectionManager::SetSelectionModeToPolygon() { SwitchSelectionMode(*this, eSelectionType_Polygons); }
void TVX_SelectionManager::SetSelectionModeToVertex() { SwitchSelectionMode(*this, eSelectionType_Vertices); }
