#pragma once
// The ambient-light pass: a developer's way to bake soft light into the
// selection weights of the scene. A control object named ".Ambient" carries
// light positions (its vertices) and intensities (its vertex selection
// "Light-Intensities"). For every hundredth control vertex the current
// viewport looks from it towards the centre of the control mesh's box,
// frames the current object and culls per vertex; every vertex of the other
// visible objects that is neither hidden, locked nor culled then gains
//     fade x (100 / control vertex count) x intensity
// in its live selection weight (clamped to 0..1), fade being the angle-fade
// weight of its normal for that view (GetFadeByAngleFactor with the fade
// cutoff and falloff settings).
//
// The pass is one selection undo step ("Ambient Pass"). It needs the
// per-vertex culling method in force.
//
// Threads: the GUI thread; it waits for each culling pass.

enum class TVX_AmbientPassResult {
    Done,
    WrongCullingMethod,  // warned "Please set culling method to 'Per Vertex'"
    NoControlMesh,       // warned "Ambient control mesh not found"
    NoIntensities,       // warned "Ambient selection values not found in control mesh"
    NoViewport,          // no viewport manager or current viewport: nothing done
};

// The last object named exactly ".Ambient" counts. A control vertex at the
// centre of the box gives no direction to look in and is skipped, and one
// beyond the intensities' count has intensity 0.
TVX_AmbientPassResult TVX_AmbientLightPass();
