/*
 * Paints a thick line through the points of the recorded path. The path is turned into
 * four-cornered pieces, and each piece is rasterised into the stroke overlay as two triangles.
 * OnDraw previews the same path up to the live pointer. closePath is handed to both the preview
 * and the line builder, so they agree on whether the ends are joined.
 */
#include "paint/TVX_PaintBrushes.h"

#include <algorithm>

#include "core/KZMList.h"
#include "core/TKZMLanguage.h"
#include "core/TOS.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "render/raster/TVX_Viewport.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"
#include "tools/TVX_ThickLine.h"
#include "tools/TVX_ToolManager.h"

TVX_ConnectedLineBrush::TVX_ConnectedLineBrush()
{
    SetName("%s", Lang.GetText(414));
    iconImage = TVX_GL_GetTextureFromList("PaintLine");
    SetHint("%s", Lang.GetText(415));
    geometricStroke = true;
    pointToPointMode = 1;
}

void TVX_ConnectedLineBrush::UpdateParameters()
{
    TVX_GeometryBrush::UpdateParameters();
    DeleteParameter(&closePath);
    AddBoolParameter(Lang.GetText(1471), Lang.GetText(1472), &closePath);
    DeleteParameter(&freehand);
    AddBoolParameter(Lang.GetText(1468), Lang.GetText(1470), &freehand);
}

void TVX_ConnectedLineBrush::OnDraw(TVX_Mesh* mesh, TVX_Viewport* viewport, float x, float y)
{
    TVX_Tool::OnDraw(mesh, viewport, x, y);
    TVX_ToolManager* tools = TVX_GetToolManager();
    if (!viewport || !tools || !tools->DoesToolHaveFocus()) return;
    // The rubber band follows the live pointer, not the last event.
    const float px = viewport->XtoU(static_cast<float>(OS.lastMouseX - viewport->ViewportX));
    // Mouse positions are relative to the window, so the viewport's origin is subtracted before
    // converting to -1..1 coordinates.
    const float py = viewport->YtoV(static_cast<float>(OS.lastMouseY - viewport->ViewportY));
    DrawPath(viewport, px, py, 0.0f, closePath, true, 0);
}

bool TVX_ConnectedLineBrush::GetBoundsForCustomTiling(float& left, float& lower, float& right, float& upper, float x,
                                                      float y)
{
    GetBoundsForCustomTilingFromPointList(left, lower, right, upper, x, y);
    // The point list bounds only the centre line. The margin is the full thickness on each side,
    // twice the 0.5 * thickness passed to the line builder.
    left -= thickness;
    lower -= thickness;
    right += thickness;
    upper += thickness;
    return true;
}

void TVX_ConnectedLineBrush::ProcessOverlayGeometric(TVX_Viewport* viewport)
{
    TVX_ByteImage* overlay = PrepareOverlay(viewport);
    if (!overlay) return;
    // The pieces are owned here and deleted at the end, so an early return added after they are
    // created would leak them.
    KZMList<TVX_LineSegmentQuad*> pieces;
    CreateConnectedLineWithThickness(&path, &pieces, closePath, 0.5f * thickness, viewport->Aspect);
    strokeMin[0] = strokeMin[1] = 1.0f;
    strokeMax[0] = strokeMax[1] = -1.0f;
    const float W = static_cast<float>(overlay->width), H = static_cast<float>(overlay->height);
    for (TVX_LineSegmentQuad* piece : pieces.items) {
        if (!piece) continue;
        const float* corners[4] = {piece->q0, piece->q1, piece->q2, piece->q3};
        TVX_TrianglePoint p[4];
        for (int k = 0; k < 4; ++k) {
            // The bounds come from the piece corners rather than the path points, so they include
            // the line's thickness.
            strokeMin[0] = std::min(strokeMin[0], corners[k][0]);
            strokeMin[1] = std::min(strokeMin[1], corners[k][1]);
            strokeMax[0] = std::max(strokeMax[0], corners[k][0]);
            strokeMax[1] = std::max(strokeMax[1], corners[k][1]);
            p[k] = {(corners[k][0] + 1.0f) * 0.5f * W, (corners[k][1] + 1.0f) * 0.5f * H, 0.0f};
        }
        // The two triangles share the diagonal from corner 0 to corner 2, which relies on the
        // corners running round the piece in order.
        TVX_DoRasterizeTriangle(p[0], p[1], p[2], overlay->width, overlay->width, overlay->height,
                                overlay->pixels.data(), 1);
        TVX_DoRasterizeTriangle(p[0], p[2], p[3], overlay->width, overlay->width, overlay->height,
                                overlay->pixels.data(), 1);
    }
    for (TVX_LineSegmentQuad* piece : pieces.items) delete piece;
}
