#pragma once
// The bodies of the named commands on the scene (objects, morphs,
// selections, display groups, polygon groups, undo), on materials, maps,
// paint layers and the project, on the viewports, and on the painting,
// culling, input and symmetry settings. Each group registers its commands
// under their names into the dispatcher's registry; the float handlers that
// the panels bind to their float controls directly (no name, no hotkey) are
// plain functions taking the control's value.
//
// Threads: GUI thread only.

class TVX_NamedCommandRegistry;
struct TVX_NamedCommandEvent;

void TVX_RegisterNamedSceneCommands(TVX_NamedCommandRegistry& registry);
void TVX_RegisterNamedProjectCommands(TVX_NamedCommandRegistry& registry);
void TVX_RegisterNamedViewportCommands(TVX_NamedCommandRegistry& registry);
void TVX_RegisterNamedSettingsCommands(TVX_NamedCommandRegistry& registry);

// --- Float handlers of the object and morph panels (gated) ---
// Each highlighted object's mesh takes the angle (degrees, unscaled) and
// recalculates its normals.
void TVX_SetMaxSmoothingAngle(TVX_NamedCommandEvent& event, float value);
// The control shows percentages: value x 0.01 is the strength given to each
// highlighted morph union, clamped into the union's own range.
void TVX_MorphStrengthChanged(TVX_NamedCommandEvent& event, float value);
// The range limits of the highlighted unions. The panel's strength spinner
// beside the control gets the new limit (times 100) through the front end.
void TVX_MinMorphStrengthChanged(TVX_NamedCommandEvent& event, float value);
void TVX_MaxMorphStrengthChanged(TVX_NamedCommandEvent& event, float value);

// --- Float handlers of the material and paint-layer panels (gated) ---
// The channel or paint layer is the one the control carries (its "TVX_ID"
// tag, else the event's id); nothing when it no longer exists. The controls
// show percentages: value x 0.01 is stored.
void TVX_MaterialChannelOffsetChanged(TVX_NamedCommandEvent& event, float value);
void TVX_MaterialChannelStrengthChanged(TVX_NamedCommandEvent& event, float value);
void TVX_ImageMapLayerStrengthChanged(TVX_NamedCommandEvent& event, float value);

// --- Float handlers of the Quick Render panel (gated): value x 0.01 stored
// into the render manager's setting, without a redraw ---
void TVX_QuickRenderBumpStrengthChanged(TVX_NamedCommandEvent& event, float value);
void TVX_QuickRenderDisplacementStrengthChanged(TVX_NamedCommandEvent& event, float value);
void TVX_QuickRenderQualityChanged(TVX_NamedCommandEvent& event, float value);

// --- Float handlers of the culling, input and symmetry panels (gated) ---
// value x 0.01 (the controls show percentages): the per-pixel culling
// precision, the angle-fade cutoff and falloff (the vertex weights are then
// stale), the mouse-wheel and tablet sensitivities and the tablet cutoff.
void TVX_SetPerPixelPrecision(TVX_NamedCommandEvent& event, float value);
void TVX_SetFadeCutoff(TVX_NamedCommandEvent& event, float value);
void TVX_SetFadeFalloff(TVX_NamedCommandEvent& event, float value);
void TVX_SetMouseWheelSensitivity(TVX_NamedCommandEvent& event, float value);
void TVX_SetTabletSensitivity(TVX_NamedCommandEvent& event, float value);
void TVX_SetTabletCutoff(TVX_NamedCommandEvent& event, float value);
// The highlighted objects' symmetry plane offset and precision, unscaled.
void TVX_SymmetryOffsetChanged(TVX_NamedCommandEvent& event, float value);
void TVX_SymmetryPrecisionChanged(TVX_NamedCommandEvent& event, float value);
