/*
 * Carries one mouse use from press to release with a single captured tool. Press stores the tool,
 * mesh, viewport and mirror choice, and Motion and Release work from those stored values, so
 * mirror switches changed during a drag count only from the next press. A non-null tool is what
 * marks a use in progress. All three pass their call to Dispatch, which makes it once and then
 * once for each active mirror.
 */
#include "tools/TVX_ToolInput.h"

#include <optional>

#include "core/threads/TThreadCruncher.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/TVX_Tool.h"

bool TVX_ToolInput::Press(TVX_Tool* pressed, TVX_Mesh* pressedMesh, TVX_Viewport* pressedViewport, int pressedButton,
                          float x, float y, bool mirrorOnX, bool mirrorOnY)
{
    if (!pressed || tool) return false;
    if (!(pressed->flags & ToolFlag_ViewportInput)) return false;
    if ((pressed->flags & ToolFlag_NeedsMesh) && !pressedMesh) return false;
    if (pressedViewport && pressedViewport->IsLocked() && !pressed->IgnoreLockedViewportStatus()) return false;
    // Held in an optional so that the pool is kept awake only for a tool that asks for it; it
    // lasts until the function returns, which takes in BeforeUse and the press with its repeats.
    std::optional<TThreadCruncher_Awake> awake;
    if (pressed->RunsPassesBackToBack()) awake.emplace(ThreadCruncher);
    tool = pressed;
    mesh = pressedMesh;
    viewport = pressedViewport;
    button = pressedButton;
    bool repeats = (tool->flags & ToolFlag_Mirror) && !(tool->flags & ToolFlag_NoMirrorRepeat);
    mirrorX = repeats && mirrorOnX;
    mirrorY = repeats && mirrorOnY;
    lastX = x;
    lastY = y;
    tool->BeforeUse();
    Dispatch(Call::Press, x, y);
    return true;
}

bool TVX_ToolInput::Motion(TVX_Viewport* over, float x, float y)
{
    if (!tool) return false;
    if (over != viewport && !(tool->flags & ToolFlag_MotionAnywhere)) return false;
    // Changes x and y in place, so the adjusted position is both dispatched and remembered for
    // CaptureLost.
    tool->PreProcess_fx_fy(x, y);
    lastX = x;
    lastY = y;
    Dispatch(Call::Motion, x, y);
    return true;
}

bool TVX_ToolInput::Release(float x, float y)
{
    if (!tool) return false;
    std::optional<TThreadCruncher_Awake> awake;
    if (tool->RunsPassesBackToBack()) awake.emplace(ThreadCruncher);
    tool->PreProcess_fx_fy(x, y);
    lastX = x;
    lastY = y;
    Dispatch(Call::Release, x, y);
    // Cleared before AfterUse, so a tool switch from AfterUse starts clean.
    TVX_Tool* ended = tool;
    tool = nullptr;
    mesh = nullptr;
    viewport = nullptr;
    ended->AfterUse();
    return true;
}

bool TVX_ToolInput::CaptureLost() { return Release(lastX, lastY); }

void TVX_ToolInput::Dispatch(Call call, float x, float y)
{
    auto once = [&](float cx, float cy) {
        switch (call) {
        case Call::Press: tool->OnMouse(mesh, viewport, button, 0, cx, cy); break;
        case Call::Motion: tool->OnMotion(mesh, viewport, cx, cy); break;
        case Call::Release: tool->OnMouse(mesh, viewport, button, 1, cx, cy); break;
        }
    };
    IsMirrorStroke = false;
    once(x, y);
    if (!mirrorX && !mirrorY) return;
    // Each repeat sees the previous dab mirrored the same way; the first
    // call's own values are restored afterwards.
    const float px = tool->previousX, py = tool->previousY;
    // With both mirrors on, a point at (0.3, 0.2) is repeated at (-0.3, 0.2), (0.3, -0.2) and
    // (-0.3, -0.2).
    const float sx[3] = {-1.0f, 1.0f, -1.0f};
    const float sy[3] = {1.0f, -1.0f, -1.0f};
    const bool on[3] = {mirrorX, mirrorY, mirrorX && mirrorY};
    IsMirrorStroke = true;
    for (int i = 0; i < 3; ++i) {
        if (!on[i]) continue;
        tool->previousX = px * sx[i];
        tool->previousY = py * sy[i];
        once(x * sx[i], y * sy[i]);
    }
    tool->previousX = px;
    tool->previousY = py;
    IsMirrorStroke = false;
}
