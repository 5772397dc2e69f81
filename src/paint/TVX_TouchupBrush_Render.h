#pragma once
// The touch-up render: the off-screen software frame of the painting
// viewport that some touch-up blends paint from (Blur, Smudge, Highlight
// Remover and the others of DoRenderCurrentViewport). The touch-up render
// manager owns the renderer (made through TVX_AssignCreateTouchupRenderer,
// which TVX_InstallStrokeHooks installs) and its render set-up; the brush
// starts a frame at the press, and everything that reads the frame (the
// source image, the release) waits for it first.
//
// Threads: the GUI thread starts, waits and cancels; the frame runs on the
// renderer's own threads, and the brush's render completion runs on the
// frame thread at the end of a frame that was not cancelled, touching only
// the set-up's images.

#include <memory>

#include "app/TVX_AppHooks.h"

class TVX_RenderSetup;
class TVX_Renderer4;

class TVX_TouchupRenderer : public TVX_OffscreenRenderer {
public:
    TVX_TouchupRenderer();
    // Cancels a frame still running.
    ~TVX_TouchupRenderer() override;
    // Starts a software frame of `setup` (a frame still running is waited
    // for first); `finished(data)` runs at its end unless it is cancelled.
    void Render(TVX_RenderSetup* setup, void (*finished)(void* data), void* data);
    // Waits for the frame of the last Render; at once when none runs.
    void WaitForCompletion();
    bool IsRendering() const;
    void CancelRender() override;

private:
    std::unique_ptr<TVX_Renderer4> renderer;
};

// The renderer the touch-up render manager owns (null without a manager or
// renderer).
TVX_TouchupRenderer* TVX_GetTouchupRenderer();
