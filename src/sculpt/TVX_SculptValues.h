#pragma once
// The brush values the chisels and the deformers share (process-wide: a
// change in one tool shows in every tool of both families). The size is the
// selection brushes' SelectionBrushSize (tools/TVX_Brush.h).
//
// Threads: the GUI thread writes them; the deform passes read them while the
// GUI thread waits.

extern float DeformerNewAspect;    // 1
extern float DeformerHardness;     // 0.1
extern float DeformerStrength;     // 1
extern float DeformerStepPercent;  // 0.05
extern float DeformerDensity;      // 1
extern bool DeformerAutoSelect;    // false
extern float DeformerRigidness;    // 0.5
extern float PostSmoothStrength;   // 0: the chisels' post-smoothing of every dab
