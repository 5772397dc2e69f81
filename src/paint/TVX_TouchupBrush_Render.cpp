/*
 * Runs the touch-up brush's off-screen software frames on the manager's renderer and hands the
 * finished colour image back to the brush. A frame begins in StartTouchupRender, which passes the
 * brush as the callback data; RunCompletion turns that pointer back into the brush when the frame
 * ends. GetTouchupRendererImage waits for the frame before it looks at the set-up's pixels.
 */
#include "paint/TVX_TouchupBrush_Render.h"

#include "app/TVX_Hub.h"
#include "app/managers/TVX_TouchupRenderManager.h"
#include "paint/TVX_TouchupBrush.h"
#include "render/TVX_Renderer4.h"
#include "render/raster/TVX_RenderSetup.h"

namespace touchup_render {

// The frame's end: the brush's completion (the blur, the saturation filler).
void RunCompletion(void* data)
{
    auto* brush = static_cast<TVX_TouchupBrush*>(data);
    if (brush && brush->renderCompletion) brush->renderCompletion();
}

}  // namespace touchup_render

TVX_TouchupRenderer::TVX_TouchupRenderer() : renderer(std::make_unique<TVX_Renderer4>()) {}

TVX_TouchupRenderer::~TVX_TouchupRenderer() { CancelRender(); }

void TVX_TouchupRenderer::Render(TVX_RenderSetup* setup, void (*finished)(void* data), void* data)
{
    // The wait comes before the null check and before the set-up is changed, so an earlier frame
    // never sees its callback fields replaced halfway.
    renderer->WaitForCompletion();
    if (!setup) return;
    setup->RenderType = TVX_RenderType_Software;
    setup->OnFinished = finished;
    setup->OnFinishedData = data;
    renderer->RenderImage(setup);
}

void TVX_TouchupRenderer::WaitForCompletion() { renderer->WaitForCompletion(); }

bool TVX_TouchupRenderer::IsRendering() const { return renderer->IsRendering(); }

void TVX_TouchupRenderer::CancelRender() { renderer->CancelRender(); }

TVX_TouchupRenderer* TVX_GetTouchupRenderer()
{
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_TouchupRenderManager* manager = hub ? hub->TouchupRenderManager() : nullptr;
    // A renderer of another type also gives null, so callers need a single test.
    return manager ? dynamic_cast<TVX_TouchupRenderer*>(manager->GetRenderer()) : nullptr;
}

// ---- The brush's side ----

void TVX_TouchupBrush::StartTouchupRender(TVX_RenderSetup* setup)
{
    // An empty renderCompletion at this moment means no callback for the frame, so
    // SetupRenderCallbacks has to run first.
    if (TVX_TouchupRenderer* renderer = TVX_GetTouchupRenderer())
        renderer->Render(setup, renderCompletion ? &touchup_render::RunCompletion : nullptr, this);
}

void TVX_TouchupBrush::WaitForTouchupRender()
{
    if (TVX_TouchupRenderer* renderer = TVX_GetTouchupRenderer()) renderer->WaitForCompletion();
}

TVX_PaintImageView TVX_TouchupBrush::GetTouchupRendererImage()
{
    WaitForTouchupRender();
    TVX_WorkerManager* hub = TVX_Hub();
    TVX_TouchupRenderManager* manager = hub ? hub->TouchupRenderManager() : nullptr;
    TVX_RenderSetup* setup = manager ? manager->GetRenderSetup() : nullptr;
    if (!setup || !setup->ColorImage.GetPixels()) return {};
    // The view points into the set-up's own pixels, so it describes them just until the next frame
    // is started.
    return {setup->ColorImage.GetPixels(), setup->ColorImage.width, setup->ColorImage.height,
            setup->ColorImage.bytesPerPixel};
}
