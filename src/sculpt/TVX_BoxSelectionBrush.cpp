/*
 * Selects by a dragged rectangle, built on the path selection brush: the drag keeps only two
 * opposite corners, and the release hands them over as a four-cornered path.
 */
#include <algorithm>

#include "core/TKZMLanguage.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "sculpt/TVX_SelectionTools.h"

TVX_BoxSelectionBrush::TVX_BoxSelectionBrush()
{
    SetName("%s", Lang.GetText(865));
    SetHint("%s", Lang.GetText(866));
    cursorImage = TVX_GL_GetTextureFromList("SelectMarquee");
    flags |= ToolFlag_NoMirrorRepeat | ToolFlag_PresetHiddenSurface;
}

void TVX_BoxSelectionBrush::UpdateParameters()
{
    TVX_PathSelectionBrush::UpdateParameters();
    // Has to follow the base call, which could otherwise add the size parameter back.
    DeleteParameter(GetSizePtr());
}

bool TVX_BoxSelectionBrush::OnMouse(TVX_Mesh* mesh, TVX_Viewport* viewport, int button, int state, float x, float y)
{
    if (!TVX_PathSelectionBrush::OnMouse(mesh, viewport, button, state, x, y)) return false;
    if (button != 0 || state != 1) return true;
    FreeHandPolygon = {{affectedMin[0], affectedMin[1]},
                       {affectedMax[0], affectedMin[1]},
                       {affectedMax[0], affectedMax[1]},
                       {affectedMin[0], affectedMax[1]}};
    // Both the direct and the mirrored passes run while the rectangle is in place; it is cleared
    // only after them.
    SelectVertices_Normalized(mesh, viewport, x, y);
    PerformMirroredPasses(mesh, viewport);
    FreeHandPolygon.clear();
    return true;
}

void TVX_BoxSelectionBrush::OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    TVX_PathSelectionBrush::OnDraw(mesh, viewport, x, y);
    if (lastState != 0) return;
    DrawMarqueeChain(viewport, {{pressX, pressY}, {x, pressY}, {x, y}, {pressX, y}}, true);
}

void TVX_BoxSelectionBrush::SetMinMaxAffectedUV(TVX_Viewport*, float x, float y)
{
    // Sorting each axis allows a drag in any direction: from (0.6, 0.2) to (0.1, 0.5) gives (0.1,
    // 0.2) and (0.6, 0.5).
    affectedMin[0] = std::min(pressX, x);
    affectedMin[1] = std::min(pressY, y);
    affectedMax[0] = std::max(pressX, x);
    affectedMax[1] = std::max(pressY, y);
    measuring = false;
}
