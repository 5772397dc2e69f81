/*
 * Names the manager and puts the global render settings at their defaults through one reset, whose
 * values repeat the header's initializers and must change together with them.
 */
#include "app/managers/TVX_RenderManager.h"

TVX_RenderManager::TVX_RenderManager()
{
    SetName("%s", "TVX_RenderManager");
    UseDefaultSettings();
}

void TVX_RenderManager::UseDefaultSettings()
{
    GlobalDisplacementStrength = 1.0f;
    GlobalBumpStrength = 1.0f;
    RenderQuality = 0.8f;
    RenderMixColors = false;
    RenderColorMaps = true;
    RenderBumpMaps = true;
    RenderTransparencyMaps = true;
    RenderDisplacementMaps = true;
    RenderSpecularMaps = true;
    RenderAmbientMaps = true;
    RenderDoubleSided = false;
}
