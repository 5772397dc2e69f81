#pragma once
// The render manager (seventh of the hub's managers): the global render
// settings that the display modes and the software renderer read and that the
// project file stores under "RenderManager()-><field>".
//
// Threads: the GUI thread.

#include "app/TVX_Manager.h"

class TVX_RenderManager : public virtual TVX_Manager {
public:
    TVX_RenderManager();
    ~TVX_RenderManager() override = default;

    // Every field back to its default (below).
    void UseDefaultSettings() override;

    float GlobalDisplacementStrength = 1.0f;
    float GlobalBumpStrength = 1.0f;
    float RenderQuality = 0.8f;
    bool RenderMixColors = false;
    bool RenderColorMaps = true;
    bool RenderBumpMaps = true;
    bool RenderTransparencyMaps = true;
    bool RenderDisplacementMaps = true;
    bool RenderSpecularMaps = true;
    bool RenderAmbientMaps = true;
    bool RenderDoubleSided = false;
};
