/*
 * Gives the brush tools their common values, falloff curve, sliders and drawn outlines. The values
 * live in globals reached through virtual pointer getters, so the sliders edit whatever storage a
 * derived family returns. The path owns its points, and ClearPath deletes them on loss of focus as
 * well as on destruction. The guides and DrawPath work where the view runs from -1 to 1 and draw
 * nothing without a GL context. The paint brush base decides from the blend id first, then from
 * the tile manager, whether tiling and image apply.
 */
#include "tools/TVX_Brush.h"

#include <GL/gl.h>

#include <cmath>

#include "core/gl/KZMglut.h"
#include "core/TKZMLanguage.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "tools/brushstate/TVX_BrushState.h"
#include "tools/brushstate/TVX_BrushTileManager.h"
#include "tools/TVX_Parameter.h"
#include "tools/TVX_ToolManager.h"

float SelectionBrushSize = 0.1f;
float SelectionBrushNewAspect = 1.0f;
float SelectionBrushHardness = 0.1f;
float SelectionBrushStrength = 1.0f;
float SelectionStepPercent = 0.1f;
float SelectionBrushDensity = 1.0f;

float GetRadiusFactor(float d, float r, float hardness)
{
    // The quotient and the exponent in single precision, the cosine in
    // double rounded to single before the power: the falloff the brushes
    // have always drawn, bit for bit.
    float exponent = (1.0f - hardness) * 2.0f;
    // At d = r / 2 the cosine is 0.707: hardness 0 has exponent 2 and gives 0.5, hardness 0.5
    // leaves 0.707, and hardness 1 has exponent 0 and gives 1, even at the rim. Past the rim the
    // cosine turns negative, and a fractional power of that is NaN, so d must not exceed r.
    float ratio = d / r;
    float c = static_cast<float>(std::cos(static_cast<double>(ratio) * (M_PI / 2.0)));
    return static_cast<float>(std::pow(static_cast<double>(c), static_cast<double>(exponent)));
}

TVX_Brush::TVX_Brush()
{
    flags &= ~ToolFlag_NoMirrorRepeat;
    flags |= ToolFlag_AngleFade | ToolFlag_Mirror;
}

TVX_Brush::~TVX_Brush() { ClearPath(); }

void TVX_Brush::ClearPath()
{
    // The list holds bare pointers, so it must be emptied right after the deletes, or later
    // readers would follow freed points.
    for (TVX_Brush_Point* point : path.items) delete point;
    path.Clear();
}

void TVX_Brush::OnClearFocus() { ClearPath(); }

TCullingMethod TVX_Brush::GetEffectiveCullingMethod()
{
    return TVX_Tools_GetMainCullingMethod();
}

void TVX_Brush::UpdateParameters()
{
    TVX_Parameter* size = AddPercentParameter(Lang.GetText(110), Lang.GetText(111), GetSizePtr(), 0.001f, 1.0f);
    size->overlayOnChange = true;
    size->sizeSliderMark = true;
    AddPercentParameter(Lang.GetText(112), Lang.GetText(113), GetStrengthPtr(), 0.01f, 1.0f)->overlayOnChange = true;
    AddPercentParameter(Lang.GetText(134), Lang.GetText(135), GetHardnessPtr(), 0.0f, 1.0f)->overlayOnChange = true;
}

bool TVX_Brush::IsPointCulled(TVX_Mesh* mesh, TVX_Viewport*, int vertex)
{
    // The culling manager's lookup itself follows the active symmetry map.
    return mesh && TVX_Tools_IsVertexObscured(mesh, vertex);
}

namespace brush_guides {

void Loop(float cx, float cy, float rx, float ry)
{
    glBegin(GL_LINE_LOOP);
    for (int a = 0; a < 360; ++a) {
        double t = a * M_PI / 180.0;
        glVertex2f(cx + rx * static_cast<float>(std::cos(t)), cy + ry * static_cast<float>(std::sin(t)));
    }
    glEnd();
}

void Rect(float cx, float cy, float hx, float hy)
{
    glBegin(GL_LINE_LOOP);
    glVertex3f(cx - hx, cy - hy, 0);
    glVertex3f(cx + hx, cy - hy, 0);
    glVertex3f(cx + hx, cy + hy, 0);
    glVertex3f(cx - hx, cy + hy, 0);
    glEnd();
}

// One pixel in tool units of the viewport.
void PixelSize(TVX_Viewport* viewport, float& px, float& py)
{
    int width = viewport && viewport->ViewportWidth > 0 ? viewport->ViewportWidth : 1;
    int height = viewport && viewport->ViewportHeight > 0 ? viewport->ViewportHeight : 1;
    // The view spans 2 units on each axis, so with 800 pixels across one pixel is 0.0025 units;
    // the fallback size of 1 above keeps the division defined.
    px = 2.0f / static_cast<float>(width);
    py = 2.0f / static_cast<float>(height);
}

}  // namespace brush_guides

void TVX_Brush::DrawRoundGuide(TVX_Mesh*, TVX_Viewport* viewport, float cx, float cy, float rx, float ry)
{
    if (!KZMGL_HasCurrentContext()) return;
    float px, py;
    brush_guides::PixelSize(viewport, px, py);
    glLineWidth(1.0f);
    glColor4f(1, 1, 1, 1);
    brush_guides::Loop(cx, cy, rx, ry);
    glColor4f(0, 0, 0, 1);
    brush_guides::Loop(cx, cy, rx + px, ry + py);
}

void TVX_Brush::DrawRectangularGuide(TVX_Mesh*, TVX_Viewport* viewport, float cx, float cy, float hx, float hy)
{
    if (!KZMGL_HasCurrentContext()) return;
    float px, py;
    brush_guides::PixelSize(viewport, px, py);
    glLineWidth(1.0f);
    glColor4f(1, 1, 1, 1);
    brush_guides::Rect(cx, cy, hx, hy);
    glColor4f(0, 0, 0, 1);
    brush_guides::Rect(cx, cy, hx + px, hy + py);
}

void TVX_Brush::DrawPath(TVX_Viewport*, float x, float y, float, bool closed, bool withPoints, int firstIndex)
{
    std::vector<TVX_Brush_Point*> points;
    // Nulls are dropped first, so firstIndex counts the remaining points and not the entries of
    // path.
    for (TVX_Brush_Point* point : path.items)
        if (point) points.push_back(point);
    // This return must stay ahead of the matrix pushes, which are undone only at the end.
    if (points.empty() || !KZMGL_HasCurrentContext()) return;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // The wide black pass goes first so that the thin white one on top keeps a dark border.
    const float passes[2][2] = {{0.0f, 3.0f}, {1.0f, 1.0f}};  // colour, width
    for (const auto& pass : passes) {
        glColor4f(pass[0], pass[0], pass[0], 1.0f);
        glLineWidth(pass[1]);
        glBegin(GL_LINES);
        for (size_t i = 1; i < points.size(); ++i) {
            // With firstIndex 3 the first segment drawn runs from point 2 to point 3; the line
            // from the last point to the pointer is drawn regardless.
            if (static_cast<int>(i) < firstIndex) continue;
            glVertex2f(points[i - 1]->x, points[i - 1]->y);
            glVertex2f(points[i]->x, points[i]->y);
        }
        glVertex2f(points.back()->x, points.back()->y);
        glVertex2f(x, y);
        if (closed) {
            glVertex2f(points.front()->x, points.front()->y);
            glVertex2f(x, y);
        }
        glEnd();
    }
    if (withPoints) {
        for (const auto& pass : passes) {
            glColor4f(pass[0], pass[0], pass[0], 1.0f);
            glPointSize(pass[1]);
            glBegin(GL_POINTS);
            glVertex2f(pressX, pressY);
            for (size_t i = 0; i < points.size(); ++i)
                if (static_cast<int>(i) >= firstIndex) glVertex2f(points[i]->x, points[i]->y);
            glVertex2f(x, y);
            glEnd();
        }
    }
    glLineWidth(2.0f);
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
}

bool TVX_PaintBrushKind::UseBrushTiling()
{
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    const int id = GetBlendType();
    for (int without : {2, 3, 29, 30, 41, 42, 44})
        if (id == without) return false;
    return tiles && tiles->TileBrushTexture;
}

bool TVX_PaintBrushKind::UseBrushImage()
{
    TVX_BrushTileManager* tiles = TVX_GetBrushTileManager();
    const int id = GetBlendType();
    // Ids 4 and 45 are turned away here but not in UseBrushTiling, so tiling can be on for them
    // while the image is unused.
    for (int without : {2, 3, 4, 29, 30, 41, 42, 44, 45})
        if (id == without) return false;
    return tiles && tiles->HasBrushImage;
}
