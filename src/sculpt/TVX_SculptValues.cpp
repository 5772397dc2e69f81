/*
 * Defines the shared brush values with their start-up settings, constant-initialised before any
 * constructor runs.
 */
#include "sculpt/TVX_SculptValues.h"

float DeformerNewAspect = 1.0f;
float DeformerHardness = 0.1f;
float DeformerStrength = 1.0f;
float DeformerStepPercent = 0.05f;
float DeformerDensity = 1.0f;
bool DeformerAutoSelect = false;
float DeformerRigidness = 0.5f;
float PostSmoothStrength = 0.0f;
