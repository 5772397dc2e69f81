#pragma once
// The state-variable manager (first of the hub's managers) and the angle-fade
// state it stands for: whether a brush's effect fades with the angle between
// the surface and the view, and the two numbers that shape the fade. The state
// is process-wide; the application object sets its defaults for a new project
// (fade off, falloff 0.8, cutoff 0.05).
//
// Threads: written on the GUI thread; read by brush code, also on workers
// during a stroke, while nothing writes it.

#include "app/TVX_Manager.h"
#include "core/KZMMath.h"

class TVX_StateVariableManager : public virtual TVX_Manager, public virtual TVX_ToolManager_Aware {
public:
    TVX_StateVariableManager();
    ~TVX_StateVariableManager() override = default;

    // The base's behaviour, spelled out: the state has no lifecycle of its own.
    void Initialize() override {}
    void OnIdle() override {}
    void CancelWork() override {}
    bool IsViewportDependent() override { return false; }
};

void SetDoAngleFade(bool value);
// Clamped to [0, 1]; not a number gives 0.
void SetFadeFalloff(float value);
// Clamped to [0, 0.99]; not a number gives 0.
void SetFadeCutoff(float value);
bool GetDoAngleFade();
float GetFadeFalloff();
float GetFadeCutoff();

// The fade factor for two unit directions: d = a . b, then
// (d^2 - cutoff) / (1 - cutoff) / (1 - falloff^3) clamped to [0, 1] (a
// division by zero, falloff 1, gives 0 or 1 through the clamp).
float GetFadeByAngleFactor(float cutoff, float falloff, const TVX_Vector3& a, const TVX_Vector3& b);
