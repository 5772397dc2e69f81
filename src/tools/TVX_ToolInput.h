#pragma once
// TVX_ToolInput: how the viewport host hands a press, the motion of a drag
// and the release to the current tool.
//
// The press captures the tool, the viewport and the mesh: every motion and
// the release of that use go to them, wherever the pointer is, so a release
// over another viewport, a lost mouse capture or a tool switch still ends
// the use (the tool's release and AfterUse run, navigation is unlocked and a
// stroke finishes). Calls are repeated with mirrored coordinates when the
// tool allows mirroring, does not mirror by itself and the manager's mirror
// X and/or Y is on; IsMirrorStroke is true during the repeats.
//
// Coordinates are tool coordinates of the captured viewport (the host
// converts a pointer over another viewport before it calls).
//
// Threads: the GUI thread.

class TVX_Mesh;
class TVX_Tool;
class TVX_Viewport;

class TVX_ToolInput {
public:
    // Starts a use of `tool`: BeforeUse, then the press OnMouse (mirrored).
    // False (and nothing called) when the tool takes no viewport input, needs
    // a mesh and there is none, the viewport is locked and the tool does not
    // ignore that, or a use is already in progress.
    bool Press(TVX_Tool* tool, TVX_Mesh* mesh, TVX_Viewport* viewport, int button, float x, float y, bool mirrorX,
               bool mirrorY);
    // PreProcess_fx_fy and OnMotion (mirrored) for the captured use. `over`
    // is the viewport under the pointer (null: none): over another one, or
    // over none, the motion reaches only a tool with ToolFlag_MotionAnywhere.
    // False without a use.
    bool Motion(TVX_Viewport* over, float x, float y);
    // PreProcess_fx_fy, the release OnMouse (mirrored) and AfterUse for the
    // captured use, whatever viewport the pointer is over. False without a use.
    bool Release(float x, float y);
    // The mouse capture or the focus was lost: the use ends as a release at
    // the last position.
    bool CaptureLost();
    bool InUse() const { return tool != nullptr; }
    TVX_Tool* CapturedTool() const { return tool; }
    TVX_Viewport* CapturedViewport() const { return viewport; }

private:
    enum class Call { Press, Motion, Release };
    // The call, then its mirrored repeats.
    void Dispatch(Call call, float x, float y);

    TVX_Tool* tool = nullptr;          // not owned; the tool that took the press
    TVX_Mesh* mesh = nullptr;          // not owned
    TVX_Viewport* viewport = nullptr;  // not owned
    int button = 0;
    bool mirrorX = false;
    bool mirrorY = false;
    float lastX = 0.0f, lastY = 0.0f;
};
