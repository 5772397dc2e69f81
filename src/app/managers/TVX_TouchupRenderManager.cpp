/*
 * Creates the renderer and its set-up in Initialize, not in the constructor, so CancelWork must
 * allow for a null renderer.
 */
#include "app/managers/TVX_TouchupRenderManager.h"

TVX_TouchupRenderManager::TVX_TouchupRenderManager() { SetName("%s", "TVX_TouchupRenderManager"); }

TVX_TouchupRenderManager::~TVX_TouchupRenderManager() = default;

void TVX_TouchupRenderManager::Initialize()
{
    Renderer = TVX_CallCreateTouchupRenderer();
    RenderSetup = std::make_unique<TVX_RenderSetup>();
}

void TVX_TouchupRenderManager::CancelWork()
{
    if (Renderer) Renderer->CancelRender();
}
