// Named commands on the painting and sculpting options: culling and angle
// fade, stroke options, deformer axis locks, paint channels, what the mouse
// wheel and tablet pressure vary, the symmetry switches and the per-object
// symmetry settings. Every one of them is gated.

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "app/managers/TVX_StateVariableManager.h"
#include "commands/TVX_EventHandlers.h"
#include "commands/TVX_NamedCommandRules.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/brushstate/TVX_CullingManager.h"
#include "tools/brushstate/TVX_SymmetryManager.h"
#include "tools/TVX_ToolManager.h"
#include "tools/brushstate/TVX_VertexWeightManager.h"

namespace named_settings {

using named::AllViewportsChanged;
using named::Gated;
using named::PanelRefresh;
using Event = TVX_NamedCommandEvent;

// Writes option values to the tool manager, the application object, the culling and symmetry
// managers, or the highlighted objects and their meshes, then tells whatever depends on them.
// Templates take the flag as a member pointer, so one body serves many switches and the table at
// the end creates one function per flag. The per-object symmetry handlers share a pattern: write
// the setting, invalidate that mesh's symmetry, and report the settings change once after the
// loop. The float handlers near the end are not in the table, and several of them turn percent
// into fractions.
TVX_ToolManager* Tools() { return TVX_Hub() ? TVX_Hub()->ToolManager() : nullptr; }
TVX_CullingManager* Culling() { return TVX_Hub() ? TVX_Hub()->CullingManager() : nullptr; }
TVX_SymmetryManager* Symmetry() { return TVX_Hub() ? TVX_Hub()->SymmetryManager() : nullptr; }
TVX_VertexWeightManager* Weights() { return TVX_Hub() ? TVX_Hub()->VertexWeightManager() : nullptr; }
const char* OnOff(bool on) { return Lang.GetText(on ? 1463 : 1464); }

void InvalidateWeights()
{
    // Called after each change to the angle fade, be it the switch, the cutoff or the falloff, so
    // that weights worked out under the old setting are not used again.
    if (TVX_VertexWeightManager* weights = Weights()) weights->InvalidateAll();
}

void SymmetrySettingsChanged()
{
    // Passes false, as SetFlipSymmetry does too; only SetUseSymmetry passes true.
    if (TVX_SymmetryManager* symmetry = Symmetry()) symmetry->OnSymmetrySettingsChanged(false);
}

void InvalidateSymmetry(TVX_Mesh* mesh)
{
    if (TVX_SymmetryManager* symmetry = Symmetry()) symmetry->Invalidate(mesh);
}

// --- Culling and angle fade ---

void SetCullingMethod(Event& event)
{
    if (Gated()) return;
    if (TVX_CullingManager* culling = Culling())
        culling->SetCullingMethod(static_cast<TCullingMethod>(named::EventID(event)));
    PanelRefresh();
}

// Writes the method into the event's id and then runs the general command, so both ways of
// choosing a method share one path. The event is taken by reference, so the caller sees the
// changed id afterwards.
template <int method>
void CullingMember(Event& event)
{
    if (Gated()) return;
    event.id = method;
    SetCullingMethod(event);
}

// The hard per-pixel method is not offered; the soft one stands in.
void SetCullingMethod_PerPixelHard(Event& event)
{
    // Tested here although CullingMember tests it again, because otherwise a refused command would
    // still show the warning.
    if (Gated()) return;
    OS.WarningMessage("PerPixelHard is not supported");
    CullingMember<TCullingMethod_PerPixel>(event);
}

void SetFadeByAngle(Event& event)
{
    if (Gated()) return;
    // Angle fade is reached through a getter and a setter, so there is no flag to hand over by
    // reference: the rule works out the new state from the current one, and the setter stores it.
    // The weights are invalidated only after that.
    SetDoAngleFade(named::CheckboxValue(event, GetDoAngleFade()));
    InvalidateWeights();
    PanelRefresh();
}

// --- Stroke options ---

// A tool manager flag by the check-box rule, then `after`.
template <bool TVX_ToolManager::*flag>
void ToolFlag(Event& event, void (*after)())
{
    if (Gated()) return;
    if (TVX_ToolManager* tools = Tools()) named::Checkbox(event, tools->*flag);
    // Runs even when there is no tool manager; a null pointer means that the flag needs no
    // follow-up.
    if (after) after();
}

void PostPaintChannels() { KZMEvents_PushEvent(1034); }

template <bool TVX_ToolManager::*flag>
void ToolFlagOnly(Event& event)
{
    ToolFlag<flag>(event, nullptr);
}
template <bool TVX_ToolManager::*flag>
void PaintChannel(Event& event)
{
    // Each paint-channel switch posts the same event, whether the channel went on or off.
    ToolFlag<flag>(event, PostPaintChannels);
}

void SetAntiAlias(Event& event) { ToolFlag<&TVX_ToolManager::AntiAlias>(event, AllViewportsChanged); }

// The deformer locks keep at most two axes locked: the live setting of the
// lock (2025-2027) makes the rule; the check-box rule gives its new state.
template <bool TVX_ToolManager::*lock, int liveSetting>
void DeformerLock(Event& event)
{
    if (Gated()) return;
    TVX_ToolManager* tools = Tools();
    if (tools) {
        // The event lives on the stack and goes straight to the callback instead of being queued,
        // so it is still valid while the callback uses it.
        KZMEvent set(liveSetting);
        set.liveAccess = 1;
        // The new state is worked out from the current flag but not stored here; the callback
        // decides. With X and Y locked, ticking Z sends 2027 with a 1 and leaves the two-axis
        // limit to the live setting.
        set.intParams[0] = named::CheckboxValue(event, tools->*lock) ? 1 : 0;
        TVX_Events_InterfaceVariablesCB(&set);
    }
    // Needed after the callback, since the limit may leave the locks in a state other than the one
    // the user clicked.
    PanelRefresh();
}

// --- Application flags (snap, mouse wheel, tablet) ---

template <bool TVX_Application::*flag>
void AppFlag(Event& event)
{
    if (Gated() || !App) return;
    named::Checkbox(event, App->*flag);
}

void SetSnapToClosestVertex(Event& event)
{
    // AppFlag tests the gate as well, but without this test a refused command would still refresh
    // the panel.
    if (Gated()) return;
    AppFlag<&TVX_Application::SnapToClosestVertex>(event);
    PanelRefresh();
}

// --- Global symmetry switches ---

void SetUseSymmetry(Event& event)
{
    if (Gated()) return;
    TVX_SymmetryManager* symmetry = Symmetry();
    if (symmetry) {
        named::Checkbox(event, symmetry->UseSymmetry);
        // Reads the flag after the rule has changed it, so the message names the new state.
        OS.PrintMessageNoRepeat("%s", Lang.GetText(symmetry->UseSymmetry ? 399 : 400));
        symmetry->OnSymmetrySettingsChanged(true);
        // The objects are checked only when symmetry has just been switched on, and after the
        // manager has been told of the change.
        if (symmetry->UseSymmetry) symmetry->CheckAllObjectsSymmetry();
    }
    PanelRefresh();
}

void SetFlipSymmetry(Event& event)
{
    if (Gated()) return;
    if (TVX_SymmetryManager* symmetry = Symmetry()) {
        named::Checkbox(event, symmetry->FlipSymmetry);
        symmetry->OnSymmetrySettingsChanged(false);
    }
    PanelRefresh();
}

void SetBrushImageSymmetry(Event& event)
{
    if (Gated() || !App) return;
    named::Checkbox(event, App->BrushImageSymmetry);
    // This flag belongs to the application, not to the symmetry manager, so no symmetry settings
    // change is reported.
    OS.PrintMessageNoRepeat("%s - %s", Lang.GetText(425), OnOff(App->BrushImageSymmetry));
}

// --- Per-object symmetry, over the highlighted objects ---

void SymmetryEnabledChecked(Event& event)
{
    if (Gated()) return;
    named::MultiObjectCheckbox rule(event);
    for (auto [object, mesh] : TVX_ObjectMeshes(4)) {
        rule.Apply(object->SymmetryEnabled);
        // The flag is on the object but the symmetry data is invalidated by mesh, which is why the
        // loop needs both. It is done whether or not the flag really changed.
        InvalidateSymmetry(mesh);
    }
    SymmetrySettingsChanged();
    for (int command : {7033, 12015, 12022}) KZMEvents_PushEvent(command);
}

// The box's state as it is (run by name: unchecked), never toggled.
void SymmetryPreSmoothChecked(Event& event)
{
    if (Gated()) return;
    // Read once before the loop, so every mesh gets the same value however mixed their settings
    // were before.
    const bool on = event.IsChecked();
    for (auto [object, mesh] : TVX_ObjectMeshes(4)) {
        mesh->SymmetryPreSmooth = on;
        InvalidateSymmetry(mesh);
    }
    SymmetrySettingsChanged();
    for (int command : {7033, 12015, 12022}) KZMEvents_PushEvent(command);
}

void SymmetryAxisSelected(Event& event)
{
    if (Gated()) return;
    const auto axis = static_cast<int32_t>(event.intValue);
    for (auto [object, mesh] : TVX_ObjectMeshes(4)) {
        // A mesh already on this axis keeps its symmetry data. The settings change and the event
        // after the loop are sent all the same, even if every mesh was skipped.
        if (mesh->SymmetryAxis == axis) continue;
        mesh->SymmetryAxis = axis;
        InvalidateSymmetry(mesh);
    }
    SymmetrySettingsChanged();
    KZMEvents_PushEvent(7033);
}

// The symmetry plane through the selected vertices on the centre line (those
// the active symmetry map sends to themselves), per highlighted object.
void GetSymmetryOffsetFromSelectionPressed(Event&)
{
    if (Gated()) return;
    for (auto [object, mesh] : TVX_ObjectMeshes(4)) {
        // May be null when the mesh has no active map; then every selected vertex counts, not just
        // those on the centre line.
        const int32_t* map = mesh->activeVertexMap;
        // Summed in double so that adding up many float positions loses little precision.
        double sum[3] = {0, 0, 0};
        int count = 0;
        for (int v = 0; v < mesh->GetVertexCount(); ++v) {
            // A selection strength of 0.05 counts and 0.04 does not. The negated form also drops a
            // value that is not a number.
            if (!(mesh->GetResolvedVSelect(v) > 0.0499f)) continue;
            if (map && map[v] != v) continue;
            // Positions are stored as three floats in a row, so vertex 4 begins at index 12.
            const float* p = &mesh->baseVertices.data[v * 3];
            for (int k = 0; k < 3; ++k) sum[k] += p[k];
            ++count;
        }
        // Guards the division below. The mesh keeps its former offset, and the loop goes on with
        // the next object.
        if (count == 0) {
            OS.WarningMessageNoRepeat(Lang.GetText(755), object->GetName());
            continue;
        }
        // SymmetryAxisSelected stores its number without a range check, so an axis outside 0 to 2
        // is read as 0 to keep the index within the three sums.
        const int axis = mesh->SymmetryAxis >= 0 && mesh->SymmetryAxis <= 2 ? mesh->SymmetryAxis : 0;
        // The offset is the mean position along the symmetry axis: selected vertices at 0.01, 0.02
        // and 0.06 on that axis give 0.03.
        mesh->SymmetryOffset = static_cast<float>(sum[axis] / count);
        OS.PrintMessageNoRepeat("%s - %s - %.8f", object->GetName(), Lang.GetText(750), mesh->SymmetryOffset);
        InvalidateSymmetry(mesh);
    }
    SymmetrySettingsChanged();
    KZMEvents_PushEvent(7033);
    KZMEvents_PushEvent(12015);
}

// A mesh setting from a float control (unscaled), for each highlighted object.
void MeshSymmetryValue(float TVX_MeshRoot::*setting, float value)
{
    if (Gated()) return;
    for (auto [object, mesh] : TVX_ObjectMeshes(4)) {
        // The pointer names a member of TVX_MeshRoot, which lets the offset and the precision
        // share this loop. Unlike the handlers above, it posts no event afterwards.
        mesh->*setting = value;
        InvalidateSymmetry(mesh);
    }
    SymmetrySettingsChanged();
}

void StorePercent(float& setting, float value)
{
    // The gate is tested in here, so callers need only test App. An entry of 50 is stored as 0.5.
    if (!Gated()) setting = value * 0.01f;
}

}  // namespace named_settings

void TVX_SetPerPixelPrecision(TVX_NamedCommandEvent&, float value)
{
    if (named::Gated()) return;
    if (TVX_CullingManager* culling = named_settings::Culling()) culling->SetPerPixelPrecision(value * 0.01f);
}

void TVX_SetFadeCutoff(TVX_NamedCommandEvent&, float value)
{
    if (named::Gated()) return;
    // The cutoff is stored before the weights are invalidated, so weights made again afterwards
    // see the new value.
    SetFadeCutoff(value * 0.01f);
    named_settings::InvalidateWeights();
}

void TVX_SetFadeFalloff(TVX_NamedCommandEvent&, float value)
{
    if (named::Gated()) return;
    SetFadeFalloff(value * 0.01f);
    named_settings::InvalidateWeights();
}

void TVX_SetMouseWheelSensitivity(TVX_NamedCommandEvent&, float value)
{
    // App has to be tested before the call, because passing its member by reference already goes
    // through the pointer. The two tablet handlers rely on the same order.
    if (App) named_settings::StorePercent(App->MouseWheelSensitivity, value);
}

void TVX_SetTabletSensitivity(TVX_NamedCommandEvent&, float value)
{
    if (App) named_settings::StorePercent(App->TabletSensitivity, value);
}

void TVX_SetTabletCutoff(TVX_NamedCommandEvent&, float value)
{
    if (App) named_settings::StorePercent(App->TabletCutoff, value);
}

void TVX_SymmetryOffsetChanged(TVX_NamedCommandEvent&, float value)
{
    named_settings::MeshSymmetryValue(&TVX_MeshRoot::SymmetryOffset, value);
}

void TVX_SymmetryPrecisionChanged(TVX_NamedCommandEvent&, float value)
{
    named_settings::MeshSymmetryValue(&TVX_MeshRoot::SymmetryPrecision, value);
}

void TVX_RegisterNamedSettingsCommands(TVX_NamedCommandRegistry& registry)
{
    using namespace named_settings;
    using Tools = TVX_ToolManager;
    using AppT = TVX_Application;
    // Within this function Tools is the alias for the class, not the accessor of the same name.
    // Each template instance is an ordinary function taking an event, so it fits the same column
    // as the handwritten handlers.
    const struct {
        const char* name;
        TVX_NamedCommandFn command;
    } commands[] = {
        {"SetCullingMethod", SetCullingMethod},
        {"SetCullingMethod_None", CullingMember<TCullingMethod_None>},
        {"SetCullingMethod_Backface", CullingMember<TCullingMethod_BackFaces>},
        {"SetCullingMethod_SmartCulling", CullingMember<TCullingMethod_Smart>},
        {"SetCullingMethod_PerVertex", CullingMember<TCullingMethod_PerVertex>},
        {"SetCullingMethod_PerPolygon", CullingMember<TCullingMethod_PerPolygon>},
        {"SetCullingMethod_PerPixel", CullingMember<TCullingMethod_PerPixel>},
        {"SetCullingMethod_PerPixelHard", SetCullingMethod_PerPixelHard},
        {"SetFadeByAngle", SetFadeByAngle},
        {"SetMirrorX", ToolFlagOnly<&Tools::MirrorX>},
        {"SetMirrorY", ToolFlagOnly<&Tools::MirrorY>},
        {"SetExtraSoftBrushStrokes", ToolFlagOnly<&Tools::ExtraSoftBrushStrokes>},
        {"SetLockAlphaMask", ToolFlagOnly<&Tools::LockAlphaMask>},
        {"SetAntiAlias", SetAntiAlias},
        {"SetSnapToClosestVertex", SetSnapToClosestVertex},
        {"SetDeformerLockX", DeformerLock<&Tools::DeformerLockX, 2025>},
        {"SetDeformerLockY", DeformerLock<&Tools::DeformerLockY, 2026>},
        {"SetDeformerLockZ", DeformerLock<&Tools::DeformerLockZ, 2027>},
        {"SetPaintChannelCurrent", PaintChannel<&Tools::PaintChannelCurrent>},
        {"SetPaintChannelColor", PaintChannel<&Tools::PaintChannelColor>},
        {"SetPaintChannelBump", PaintChannel<&Tools::PaintChannelBump>},
        {"SetPaintChannelTransparent", PaintChannel<&Tools::PaintChannelTransparent>},
        {"SetPaintChannelDisplacement", PaintChannel<&Tools::PaintChannelDisplacement>},
        {"SetPaintChannelAmbient", PaintChannel<&Tools::PaintChannelAmbient>},
        {"SetPaintChannelSpecular", PaintChannel<&Tools::PaintChannelSpecular>},
        {"SetMouseWheelNavZoom", AppFlag<&AppT::MouseWheelNavZoom>},
        {"SetMouseWheelVarySize", AppFlag<&AppT::MouseWheelVarySize>},
        {"SetMouseWheelVaryStrength", AppFlag<&AppT::MouseWheelVaryStrength>},
        {"SetMouseWheelVaryHardness", AppFlag<&AppT::MouseWheelVaryHardness>},
        {"SetMouseWheelVaryDensity", AppFlag<&AppT::MouseWheelVaryDensity>},
        {"SetTabletVarySize", AppFlag<&AppT::TabletPressureVariesPseudoSize>},
        {"SetTabletVaryStrength", AppFlag<&AppT::TabletPressureVariesStrength>},
        {"SetTabletVaryHardness", AppFlag<&AppT::TabletPressureVariesHardness>},
        {"SetTabletVaryDensity", AppFlag<&AppT::TabletPressureVariesDensity>},
        {"SetUseSymmetry", SetUseSymmetry},
        {"SetFlipSymmetry", SetFlipSymmetry},
        {"SetBrushImageSymmetry", SetBrushImageSymmetry},
        {"SymmetryEnabledChecked", SymmetryEnabledChecked},
        {"SymmetryPreSmoothChecked", SymmetryPreSmoothChecked},
        {"SymmetryAxisSelected", SymmetryAxisSelected},
        {"GetSymmetryOffsetFromSelectionPressed", GetSymmetryOffsetFromSelectionPressed},
    };
    for (const auto& entry : commands) registry.Register(entry.name, entry.command);
}
