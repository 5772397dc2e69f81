/*
 * Holds three process-wide fade settings behind clamping setters and computes an angle fade factor
 * from values its caller passes in.
 */
#include "app/managers/TVX_StateVariableManager.h"

#include <cmath>

namespace {

bool doAngleFade = false;
float fadeFalloff = 0.8f;
float fadeCutoff = 0.05f;

float ClampOrZero(float value, float high)
{
    // NaN fails both comparisons below and would be returned unchanged.
    if (std::isnan(value)) return 0.0f;
    return value < 0.0f ? 0.0f : (value > high ? high : value);
}

}  // namespace

TVX_StateVariableManager::TVX_StateVariableManager() { SetName("%s", "TVX_StateVariableManager"); }

void SetDoAngleFade(bool value) { doAngleFade = value; }
void SetFadeFalloff(float value) { fadeFalloff = ClampOrZero(value, 1.0f); }
void SetFadeCutoff(float value) { fadeCutoff = ClampOrZero(value, 0.99f); }
bool GetDoAngleFade() { return doAngleFade; }
float GetFadeFalloff() { return fadeFalloff; }
float GetFadeCutoff() { return fadeCutoff; }

float GetFadeByAngleFactor(float cutoff, float falloff, const TVX_Vector3& a, const TVX_Vector3& b)
{
    const float d = a.x * b.x + a.y * b.y + a.z * b.z;
    // Squaring makes opposite directions fade alike. With d 0.6, cutoff 0.05 and falloff 0.8: 0.31
    // / 0.95 / 0.488 is about 0.67.
    const float f = (d * d - cutoff) / (1.0f - cutoff) / (1.0f - falloff * falloff * falloff);
    // A falloff of 1 divides by zero: +-inf clamps to 0 or 1; 0/0 gives 0.
    if (std::isnan(f)) return 0.0f;
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}
