/*
 * Holds the shared behaviour of tools: process-wide brush settings, pen pressure applied to them,
 * and the steps around a stroke. OnActivate starts the culling a tool needs, BeforeUse waits for
 * it and takes the navigation locks, and AfterUse releases them. Changed parameters pass through
 * OnDirChange, which keeps at least one direction on.
 */
#include "tools/TVX_Tool.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "app/TVX_Application.h"
#include "app/TVX_Hub.h"
#include "core/KZMEvent.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/TVX_CommandIds.h"
#include "tools/TVX_Parameter.h"
#include "tools/TVX_ToolManager.h"

float ToolSize = 0.1f;
float ToolNewAspect = 1.0f;
float ToolHardness = 0.1f;
float ToolStrength = 1.0f;
float ToolStepPercent = 0.05f;
float ToolDensity = 1.0f;
bool IsMirrorStroke = false;
float MaxMouseDisplacement = 0.0f;
bool handleBrushAdjustmentGetInitialValue = false;
float handleBrushAdjustmentInitialValue = 0.0f;

namespace tool_base {

// The four viewports' navigation locks, set or cleared together.
void SetNavigationLocks(bool locked)
{
    TVX_ViewportManager* viewports = TVX_GetViewportManager();
    if (!viewports) return;
    for (int i = 0; i < 4; ++i) {
        TVX_Viewport* viewport = viewports->Viewport(i);
        if (!viewport) continue;
        if (locked)
            viewport->NavLock();
        else
            viewport->NavUnlock();
    }
}

}  // namespace tool_base

TVX_Tool::TVX_Tool() { SetName("%s", "New Tool"); }

TVX_Tool::~TVX_Tool() { ClearParameters(); }

std::string TVX_Tool::GetDepthName() { return Lang.GetText(99); }
std::string TVX_Tool::GetDepthHint() { return Lang.GetText(100); }

float TVX_Tool::AdjustValueForSensitvity(float v)
{
    // The factor applies only when the tool supports it and the mode is on; otherwise v passes
    // unchanged.
    return CanUseSensitiveMouse() && sensitiveMode ? v * sensitivityFactor : v;
}

void TVX_Tool::OnDirChange(void* changed)
{
    bool* horiz = GetDirHorizPtr();
    bool* vert = GetDirVertPtr();
    bool* depth = GetDirDepthPtr();
    // Addresses are compared, not values, so a parameter bound to anything but the three direction
    // flags is ignored here.
    if (changed != horiz && changed != vert && changed != depth) return;
    // Switching off the last active direction turns it back on: with vert and depth off, clearing
    // horiz sets it again. The queued refresh then lets the panel show the restored value.
    if (changed == horiz && !*vert && !*depth) *horiz = true;
    if (changed == vert && !*horiz && !*depth) *vert = true;
    if (changed == depth && !*horiz && !*vert) *depth = true;
    KZMEvents_PushEvent(TVX_ToolCommand_RefreshToolInterface);
}

void TVX_Tool::OnParameterChange(TVX_Parameter* parameter)
{
    if (parameter) OnDirChange(parameter->GetData());
}

float TVX_Tool::GetEffectiveStrength()
{
    return App && App->TabletPressureVariesStrength ? GetStrength() * pressure : GetStrength();
}

float TVX_Tool::GetEffectiveSize()
{
    float factor = App && App->TabletPressureVariesPseudoSize ? pressure : 1.0f;
    // The floor keeps light pressure from shrinking the brush to nothing: size 0.1 at pressure
    // 0.05 would be 0.005 and becomes 0.01.
    return std::max(0.01f, GetSize() * factor);
}

float TVX_Tool::GetEffectiveHardness()
{
    return App && App->TabletPressureVariesHardness ? GetHardness() * pressure : GetHardness();
}

float TVX_Tool::GetHardnessDensity()
{
    return App && App->TabletPressureVariesDensity ? GetDensity() * pressure : GetDensity();
}

void TVX_Tool::PrintHint(TVX_Mesh*, const char* format, ...)
{
    // Longer texts are cut to 999 characters plus the terminator.
    char buffer[1000];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // Shown as data: a composed text never acts as a format again.
    OS.PrintHint("%s", buffer);
}

bool TVX_Tool::CanAffectHiddenGeometry()
{
    TVX_ToolManager* tools = TVX_GetToolManager();
    // The flag is read from the current tool, not from the object the method is called on.
    return tools && tools->currentTool && (tools->currentTool->flags & ToolFlag_AffectHidden) != 0;
}

void TVX_Tool::BeforeUse()
{
    // AfterUse tests the same flag, so it must not change during a stroke, or the locks would stay
    // set or be released without having been taken.
    if (flags & ToolFlag_LockNavigation) tool_base::SetNavigationLocks(true);
    inUse = true;
    if (RequiredCullingCalculations()) TVX_Tool_WaitForCulling();
}

void TVX_Tool::AfterUse()
{
    if (flags & ToolFlag_LockNavigation) tool_base::SetNavigationLocks(false);
    inUse = false;
}

void TVX_Tool::OnActivate()
{
    // Started on activation so that the calculation can be under way before BeforeUse has to wait
    // for it.
    if (RequiredCullingCalculations()) TVX_Tool_StartCulling();
}
