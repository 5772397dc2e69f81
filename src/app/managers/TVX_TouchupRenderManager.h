#pragma once
// The touch-up render manager (ninth of the hub's managers): owns the off-screen
// renderer and its render set-up with which the touch-up brushes render
// screen-space paint sources. The renderer comes from the rendering floor
// (TVX_AssignCreateTouchupRenderer); without one it stays null.
//
// Threads: the GUI thread; the renderer runs its own threads, which
// CancelWork stops.

#include <memory>

#include "app/TVX_AppHooks.h"
#include "app/TVX_Manager.h"
#include "render/raster/TVX_RenderSetup.h"

class TVX_TouchupRenderManager : public virtual TVX_Manager {
public:
    TVX_TouchupRenderManager();
    ~TVX_TouchupRenderManager() override;

    // Creates Renderer, then RenderSetup.
    void Initialize() override;
    // Nothing.
    void OnIdle() override {}
    // Cancels the renderer's current render (nothing before Initialize).
    void CancelWork() override;
    bool IsViewportDependent() override { return true; }

    TVX_OffscreenRenderer* GetRenderer() const { return Renderer.get(); }
    TVX_RenderSetup* GetRenderSetup() const { return RenderSetup.get(); }

private:
    std::unique_ptr<TVX_OffscreenRenderer> Renderer;  // owned; null until Initialize (and without a renderer)
    std::unique_ptr<TVX_RenderSetup> RenderSetup;     // owned; null until Initialize
};
