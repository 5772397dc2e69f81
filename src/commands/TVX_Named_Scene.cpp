// Named commands on the scene's items: object folders and per-object display
// options, morphs and their strengths, selections and presets, display groups
// and the hiding and locking of surfaces, polygon groups, undo and redo.

#include <algorithm>
#include <optional>

#include "app/TVX_Hub.h"
#include "app/managers/TVX_LayerManager.h"
#include "app/managers/TVX_MorphManager.h"
#include "app/managers/TVX_ObjectManager.h"
#include "app/managers/TVX_SelectionManager.h"
#include "app/undo/TVX_UndoManager.h"
#include "app/managers/TVX_UtilityManager.h"
#include "commands/TVX_NamedCommandRules.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TKZMThingy.h"
#include "mesh/TVX_TreeGroup.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Morph.h"
#include "scene/TVX_MorphUnion.h"
#include "scene/TVX_Object.h"
#include "scene/TVX_SelectionUnion.h"
#include "tools/brushstate/TVX_VertexWeightManager.h"

namespace named_scene {

// Routes named commands to the managers reached through the hub, looking each manager up anew on
// every call and keeping no state of its own. The small templates for morphs, selections and
// layers pair a manager with an operation and a refresh kind, and leave the call itself to
// named::On. Strength edits take a longer path: the highlighted unions are queued, a limited value
// is written to each, and GiveUnionStrength carries it on to the morphs and their meshes. The
// registration function at the end binds names to the event-only handlers, while the handlers that
// take a float stand outside that table.
constexpr int kTextMorphStrengths = 1240;  // "Morph Strength(s)"

using named::AllViewportsChanged;
using named::Gated;
using named::On;
using named::WholeRefresh;
using Event = TVX_NamedCommandEvent;

TVX_ObjectManager* Objects() { return TVX_Objects(); }
// This lookup and the ones below give null while there is no hub, so a caller has to test the
// result or hand it to named::On.
TVX_MorphManager* Morphs() { return TVX_Hub() ? TVX_Hub()->MorphManager() : nullptr; }
TVX_SelectionManager* Selections() { return TVX_Hub() ? TVX_Hub()->SelectionManager() : nullptr; }
TVX_LayerManager* Layers() { return TVX_Hub() ? TVX_Hub()->LayerManager() : nullptr; }
TVX_UtilityManager* Utilities() { return TVX_Hub() ? TVX_Hub()->UtilityManager() : nullptr; }
TVX_UndoManager* Undo() { return TVX_Hub() ? TVX_Hub()->UndoManager() : nullptr; }

// Accepts a null tree, which callers pass when their manager is absent or its tree is of another
// type. No folder is made then, but the interface is still refreshed.
void NewFolderIn(TVX_TopTreeGroup* tree)
{
    if (TVX_UtilityManager* utilities = Utilities(); utilities && tree) utilities->CreateNewFolderInManager(tree);
    WholeRefresh();
}

// --- Objects ---

void CreateNewObjectFolder(Event&)
{
    TVX_ObjectManager* objects = Objects();
    NewFolderIn(objects ? objects->GetObjectTree() : nullptr);
}

void DeleteObjectorFolder(Event&)
{
    On(Objects(), [](TVX_ObjectManager& m) { m.DeleteHighlightedObjectsWithPrompts(); }, named::Whole);
}

// A per-object flag over the highlighted objects by the multi-object rule.
template <class Flag>
void HighlightedObjectsFlag(Event& event, Flag flag)
{
    // The gate comes before the rule is built, so a refused command changes no flag and posts no
    // event.
    if (Gated()) return;
    // One rule object serves the whole loop, so every highlighted object is judged by the same
    // instance. Building it inside the loop would make each object start afresh.
    named::MultiObjectCheckbox rule(event);
    for (auto [object, mesh] : TVX_ObjectMeshes(4)) rule.Apply(flag(object, mesh));
    // Posted once after the loop, not per object, and also when nothing was highlighted.
    KZMEvents_PushEvent(7033);
}

void ReferenceObjectChecked(Event& event)
{
    // The explicit bool& return type matters: with a deduced type the lambda would return a copy,
    // and the rule could not reach the mesh's own field.
    HighlightedObjectsFlag(event, [](TVX_Object*, TVX_Mesh* mesh) -> bool& { return mesh->ForceColorTextureDisplay; });
}

void DrawDoubleSidedChecked(Event& event)
{
    // This flag belongs to the object, unlike the one above, which belongs to the mesh; that is
    // why the helper hands both to the lambda.
    HighlightedObjectsFlag(event, [](TVX_Object* object, TVX_Mesh*) -> bool& { return object->RenderDoubleSided; });
}

// --- Morphs ---

template <class Operation>
void OnMorphs(Operation operation)
{
    On(Morphs(), operation, named::Whole);
}

void CreateNewMorph(Event&)
{
    OnMorphs([](TVX_MorphManager& m) { m.CreateNewMorph(nullptr); });
}

void CreateNewMorphFolder(Event&)
{
    TVX_MorphManager* morphs = Morphs();
    // The cast gives null both for a missing union tree and for one that is not a
    // TVX_TopTreeGroup; NewFolderIn then only refreshes.
    NewFolderIn(morphs ? dynamic_cast<TVX_TopTreeGroup*>(morphs->GetMorphUnions()) : nullptr);
}

void DeleteMorph(Event&)
{
    OnMorphs([](TVX_MorphManager& m) { m.DeleteHighlightedMorphUnions(); });
}
void DuplicateMorph(Event&)
{
    OnMorphs([](TVX_MorphManager& m) { m.DuplicateMorph(); });
}
void SpawnMorph(Event&)
{
    OnMorphs([](TVX_MorphManager& m) { m.SpawnMorph(); });
}
void BakeMorphs(Event&)
{
    OnMorphs([](TVX_MorphManager& m) { m.BakeMorph(); });
}
void MakeMorphSymmetricLeftToRight(Event&)
{
    // False means left to right; the handler below passes true for the opposite direction.
    OnMorphs([](TVX_MorphManager& m) { m.MakeMorphSymmetric(false); });
}
void MakeMorphSymmetricRightToLeft(Event&)
{
    OnMorphs([](TVX_MorphManager& m) { m.MakeMorphSymmetric(true); });
}

// Gives an empty queue when the manager or its union tree is missing, so the loops over it need no
// null test of their own.
TVX_Queue<TVX_MorphUnion*> HighlightedUnions()
{
    TVX_MorphManager* morphs = Morphs();
    if (!morphs || !morphs->GetMorphUnions()) return {};
    return morphs->GetMorphUnions()->GetItemQueue<TVX_MorphUnion*>(1);
}

// The union's strength passed to its morphs; each morph's mesh keeps its
// cached sum of the other deformations unless the morph is the one being
// edited (current), and every object's shape follows.
void GiveUnionStrength(TVX_MorphUnion* morphUnion)
{
    TVX_ObjectManager* objects = Objects();
    for (int i = 0; i < morphUnion->GetItemCount(); ++i) {
        TVX_Morph* morph = morphUnion->GetItem(i);
        if (!morph) continue;
        // The old strength is saved before it is overwritten because the mesh update needs both.
        // Going from 0.25 to 1.0, the mesh is told 0.25 and 1.0; read afterwards, both would be
        // 1.0 and the change would be lost.
        const float old = morph->strength;
        morph->strength = morphUnion->strength;
        // The strength is already stored at this point, so a morph whose mesh ID finds no mesh
        // still follows its union and only misses the cache and shape updates.
        auto* mesh = GetThingyFromID<TVX_Mesh>(morph->GetOwnerMeshID());
        if (!mesh) continue;
        if (mesh->GetCurrentMorph() != morph) mesh->UpdateMorph_AllDeformationsMinusCurrent(morph, old, morph->strength);
        // Reported once for each morph that has a mesh, so a union with three such morphs reports
        // three changes. The first argument tells whether the mesh belongs to an object.
        if (objects) objects->OnShapeChanged(mesh->GetOwnerObject() != nullptr, true, true);
    }
}

// --- Selections ---

template <class Operation>
void OnSelections(Operation operation)
{
    On(Selections(), operation, named::Whole);
}

void CreateSelectionPreset(Event&)
{
    OnSelections([](TVX_SelectionManager& m) { m.CreateNewSelectionPreset(nullptr); });
}

void CreateNewSelectionFolder(Event&)
{
    TVX_SelectionManager* selections = Selections();
    NewFolderIn(selections ? dynamic_cast<TVX_TopTreeGroup*>(selections->GetSelectionPresets()) : nullptr);
}

void ApplySelectionPresets(Event&)
{
    OnSelections([](TVX_SelectionManager& m) { m.ApplyHighlightedSelectionPresets(); });
}
void ReplaceSelectionPreset(Event&)
{
    OnSelections([](TVX_SelectionManager& m) { m.ReplaceSelectionPresets(); });
}
void DeleteSelectionPreset(Event&)
{
    OnSelections([](TVX_SelectionManager& m) { m.DeleteSelectedSelectionUnions(); });
}
void SelectAll(Event&)
{
    OnSelections([](TVX_SelectionManager& m) { m.SelectAll(); });
}
void SelectNone(Event&)
{
    OnSelections([](TVX_SelectionManager& m) { m.SelectNone(); });
}
void SoftenSelection(Event&)
{
    OnSelections([](TVX_SelectionManager& m) { m.SoftenSelection(); });
}
void HardenSelection(Event&)
{
    OnSelections([](TVX_SelectionManager& m) { m.HardenSelection(); });
}
void GrowSelection(Event&)
{
    OnSelections([](TVX_SelectionManager& m) { m.GrowSelection(); });
}
void ShrinkSelection(Event&)
{
    OnSelections([](TVX_SelectionManager& m) { m.ShrinkSelection(); });
}
void NormalizeSelection(Event&)
{
    OnSelections([](TVX_SelectionManager& m) { m.NormalizeSelection(); });
}
void InvertSelection(Event&)
{
    OnSelections([](TVX_SelectionManager& m) { m.InvertSelection(); });
}

void SetSelectionModeToVertex(Event&)
{
    // The two mode commands test the gate themselves and end in a panel refresh instead of the
    // whole-interface one that OnSelections asks for. The refresh runs even when there is no
    // selection manager.
    if (Gated()) return;
    if (TVX_SelectionManager* selections = Selections()) selections->SetSelectionModeToVertex();
    named::PanelRefresh();
}

void SetSelectionModeToPolygon(Event&)
{
    if (Gated()) return;
    if (TVX_SelectionManager* selections = Selections()) selections->SetSelectionModeToPolygon();
    named::PanelRefresh();
}

// --- Display groups and surface visibility ---

template <class Operation>
void OnLayers(Operation operation, int refresh)
{
    // The refresh kind is a parameter here, unlike in OnMorphs and OnSelections, because the layer
    // commands are split between named::Whole and named::NoRefresh.
    On(Layers(), operation, refresh);
}

void CreateNewDisplayGroup(Event&)
{
    OnLayers([](TVX_LayerManager& m) { m.CreateNewDisplayGroup(nullptr); }, named::Whole);
}
void DeleteDisplayGroups(Event&)
{
    OnLayers([](TVX_LayerManager& m) { m.DeleteDisplayGroups(); }, named::Whole);
}
void AddSelectionToCurrentDisplayGroup(Event&)
{
    OnLayers([](TVX_LayerManager& m) { m.AddSelectionToCurrentDisplayGroup(); }, named::Whole);
}
void RemoveSelectionFromCurrentDisplayGroup(Event&)
{
    OnLayers([](TVX_LayerManager& m) { m.RemoveSelectionFromCurrentDisplayGroup(); }, named::NoRefresh);
}
void DisplayGroupColorChanged(Event&)
{
    // Bypasses OnLayers because the viewports have to be told as well. The colour is changed
    // first, so both notifications come after the new colour is in place; they are sent even
    // without a layer manager.
    if (TVX_LayerManager* layers = Layers()) layers->ChangeDisplayGroupColor();
    AllViewportsChanged();
    WholeRefresh();
}
void AddObjectsToLayer(Event&)
{
    OnLayers([](TVX_LayerManager& m) { m.AddObjectsToLayer(); }, named::NoRefresh);
}
void RemoveObjectsFromLayer(Event&)
{
    OnLayers([](TVX_LayerManager& m) { m.RemoveObjectsFromLayer(); }, named::NoRefresh);
}
void SelectLayer(Event&)
{
    OnLayers([](TVX_LayerManager& m) { m.SelectLayer(); }, named::NoRefresh);
}
void UnselectLayer(Event&)
{
    OnLayers([](TVX_LayerManager& m) { m.UnselectLayer(); }, named::NoRefresh);
}
void HideSelection(Event&)
{
    // Hiding, showing, locking and unlocking each test the gate before they reach OnLayers, so a
    // refused command never gets to the layer manager.
    if (!Gated()) OnLayers([](TVX_LayerManager& m) { m.HideSelection(); }, named::NoRefresh);
}
void ShowAll(Event&)
{
    if (!Gated()) OnLayers([](TVX_LayerManager& m) { m.UnhideAll(); }, named::NoRefresh);
}
void LockSelection(Event&)
{
    if (!Gated()) OnLayers([](TVX_LayerManager& m) { m.LockSelection(); }, named::NoRefresh);
}
void UnlockAll(Event&)
{
    if (!Gated()) OnLayers([](TVX_LayerManager& m) { m.UnlockAll(); }, named::NoRefresh);
}

// --- Polygon groups ---

void CreateNewGroup(Event&)
{
    // Polygon groups are handled by the utility manager, whereas the display groups above belong
    // to the layer manager.
    On(Utilities(), [](TVX_UtilityManager& m) { m.CreateNewGroup(nullptr); }, named::Whole);
}
void AssignGroupToSelection(Event&)
{
    On(Utilities(), [](TVX_UtilityManager& m) { m.AssignGroupToSelection(); }, named::Whole);
}
void DeleteGroups(Event&)
{
    On(Utilities(), [](TVX_UtilityManager& m) { m.DeleteGroups(); }, named::Whole);
}

// --- Undo ---

void UndoCommand(Event&)
{
    if (Gated()) return;
    On(Undo(), [](TVX_UndoManager& m) { m.Undo(); }, named::Whole);
}

void RedoCommand(Event&)
{
    if (Gated()) return;
    On(Undo(), [](TVX_UndoManager& m) { m.Redo(); }, named::Whole);
}

}  // namespace named_scene

void TVX_SetMaxSmoothingAngle(TVX_NamedCommandEvent&, float value)
{
    // The angle is passed on as it comes, not divided by 100 as the strength handlers below do.
    if (named::Gated()) return;
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_VertexWeightManager* weights = hub ? hub->VertexWeightManager() : nullptr;
    for (auto [object, mesh] : TVX_ObjectMeshes(4)) {
        // The order within a mesh matters: the angle is stored first so that the recalculated
        // normals can use it, and the vertex weights are invalidated last, once the normals are
        // new.
        mesh->SetMaxSmoothingAngle(value);
        mesh->RecalculateDiscontinuousNormals(false);
        if (weights) weights->Invalidate(mesh);
    }
    // Sent once after all meshes are done, so whoever reacts to it does not meet a half-updated
    // set of meshes.
    if (TVX_ObjectManager* objects = TVX_Objects()) objects->OnFullSurfaceChanged();
    named::AllViewportsChanged();
}

void TVX_MorphStrengthChanged(TVX_NamedCommandEvent&, float value)
{
    if (named::Gated()) return;
    // The control works in percent and the unions in fractions: 75 becomes 0.75.
    const float strength = value * 0.01f;
    // Each change is an action of its own, as a drag of the morph mixer is;
    // one that changes no strength leaves nothing to undo.
    TVX_UndoManager* undo = named_scene::Undo();
    // Has to come before the loop, while the unions still hold their old strengths; set up later,
    // the undo node would record the new ones.
    if (undo) undo->SetupUndoForMorphMixerValues(nullptr, Lang.GetText(named_scene::kTextMorphStrengths));
    for (auto unions = named_scene::HighlightedUnions(); !unions.IsEmpty(); unions++) {
        // With a range of 0 to 1, an entry of 150 gives 1.5, which the minimum leaves alone and
        // the maximum cuts to 1. With a reversed range of 0.8 to 0.2, an entry of 50 is raised to
        // 0.8 and then cut to 0.2.
        TVX_MorphUnion* morphUnion = *unions;
        // Raised to the minimum first, so a reversed range ends at the maximum.
        morphUnion->strength = std::min(std::max(strength, morphUnion->minStrength), morphUnion->maxStrength);
        // Called after the limiting, because it copies the union's stored strength and not the
        // value that was asked for.
        named_scene::GiveUnionStrength(morphUnion);
    }
    // Must follow the loop, since only then can the recorded strengths be compared with the final
    // ones.
    if (undo) undo->DeleteLastMorphMixerUndoNodeIfNoChange();
}

// The limits never cross: a minimum above a union's maximum stops at the
// maximum, a maximum below its minimum at the minimum (a crossed range held
// every strength at one end). The spinners take the first union's limit.
void TVX_MinMorphStrengthChanged(TVX_NamedCommandEvent& event, float value)
{
    // Asking for 80 on a union whose maximum is 0.6 gives a limit of 0.8, stores 0.6 and sends 60
    // back to the spinner. Only the limit is written here; the union's present strength is not
    // touched.
    if (named::Gated()) return;
    const float limit = value * 0.01f;
    // Stays empty until a union is met, which keeps "no union" apart from a real limit of 0. With
    // nothing highlighted, the spinner gets back the value that was asked for.
    std::optional<float> shown;
    for (auto unions = named_scene::HighlightedUnions(); !unions.IsEmpty(); unions++) {
        (*unions)->minStrength = std::min(limit, (*unions)->maxStrength);
        if (!shown) shown = (*unions)->minStrength;
    }
    // The spinner is written only when the event came from a widget. True addresses the minimum
    // spinner, false the maximum one.
    if (event.fromWidget) TVX_FrontEnd().SetMorphStrengthSpinnerLimit(true, shown.value_or(limit) * 100.0f);
}

// Mirrors the minimum handler: asking for 10 on a union whose minimum is 0.2 stores 0.2 and sends
// 20 back to the spinner.
void TVX_MaxMorphStrengthChanged(TVX_NamedCommandEvent& event, float value)
{
    if (named::Gated()) return;
    const float limit = value * 0.01f;
    std::optional<float> shown;
    for (auto unions = named_scene::HighlightedUnions(); !unions.IsEmpty(); unions++) {
        (*unions)->maxStrength = std::max(limit, (*unions)->minStrength);
        if (!shown) shown = (*unions)->maxStrength;
    }
    if (event.fromWidget) TVX_FrontEnd().SetMorphStrengthSpinnerLimit(false, shown.value_or(limit) * 100.0f);
}

void TVX_RegisterNamedSceneCommands(TVX_NamedCommandRegistry& registry)
{
    using namespace named_scene;
    // The array is gone once the function returns, but the string literals and functions it points
    // to last for the whole run. The strings are the names that get registered, so renaming a
    // function does no harm, while altering a string changes the command's name.
    const struct {
        const char* name;
        TVX_NamedCommandFn command;
    } commands[] = {
        {"CreateNewObjectFolder", CreateNewObjectFolder},
        {"DeleteObjectorFolder", DeleteObjectorFolder},
        {"ReferenceObjectChecked", ReferenceObjectChecked},
        {"DrawDoubleSidedChecked", DrawDoubleSidedChecked},
        {"CreateNewMorph", CreateNewMorph},
        {"CreateNewMorphFolder", CreateNewMorphFolder},
        {"DeleteMorph", DeleteMorph},
        {"DuplicateMorph", DuplicateMorph},
        {"SpawnMorph", SpawnMorph},
        {"BakeMorphs", BakeMorphs},
        {"MakeMorphSymmetricLeftToRight", MakeMorphSymmetricLeftToRight},
        {"MakeMorphSymmetricRightToLeft", MakeMorphSymmetricRightToLeft},
        {"CreateSelectionPreset", CreateSelectionPreset},
        {"CreateNewSelectionFolder", CreateNewSelectionFolder},
        {"ApplySelectionPresets", ApplySelectionPresets},
        {"ReplaceSelectionPreset", ReplaceSelectionPreset},
        {"DeleteSelectionPreset", DeleteSelectionPreset},
        {"SelectAll", SelectAll},
        {"SelectNone", SelectNone},
        {"SoftenSelection", SoftenSelection},
        {"HardenSelection", HardenSelection},
        {"GrowSelection", GrowSelection},
        {"ShrinkSelection", ShrinkSelection},
        {"NormalizeSelection", NormalizeSelection},
        {"InvertSelection", InvertSelection},
        {"SetSelectionModeToVertex", SetSelectionModeToVertex},
        {"SetSelectionModeToPolygon", SetSelectionModeToPolygon},
        {"CreateNewDisplayGroup", CreateNewDisplayGroup},
        {"DeleteDisplayGroups", DeleteDisplayGroups},
        {"AddSelectionToCurrentDisplayGroup", AddSelectionToCurrentDisplayGroup},
        {"RemoveSelectionFromCurrentDisplayGroup", RemoveSelectionFromCurrentDisplayGroup},
        {"DisplayGroupColorChanged", DisplayGroupColorChanged},
        {"AddObjectsToLayer", AddObjectsToLayer},
        {"RemoveObjectsFromLayer", RemoveObjectsFromLayer},
        {"SelectLayer", SelectLayer},
        {"UnselectLayer", UnselectLayer},
        {"HideSelection", HideSelection},
        {"ShowAll", ShowAll},
        {"LockSelection", LockSelection},
        {"UnlockAll", UnlockAll},
        {"CreateNewGroup", CreateNewGroup},
        {"AssignGroupToSelection", AssignGroupToSelection},
        {"DeleteGroups", DeleteGroups},
        {"Undo", UndoCommand},
        {"Redo", RedoCommand},
    };
    for (const auto& entry : commands) registry.Register(entry.name, entry.command);
}
