#include <GL/gl.h>

#include <algorithm>

#include "core/KZMglut.h"
#include "render/TVX_Renderer4.h"
#include "render/raster/TVX_Viewport.h"
#include "scene/TVX_Mesh.h"
#include "sculpt/TVX_SelectionTools.h"
#include "tools/TVX_ToolManager.h"
#include "tools/TVX_VertexWeightManager.h"

std::vector<TVX_FreehandPoint> FreeHandPolygon;

bool TVX_PathSelectionBrush::ConsiderSelectingVertex(TVX_Mesh* mesh, TVX_Viewport* viewport, int vertex, float, float,
                                                     bool)
{
    // Under an active symmetry map a vertex takes its master's place: a
    // shape over the driving side selects both sides alike.
    const int u = mesh->activeVertexMap ? mesh->activeVertexMap[vertex] : vertex;
    const float* p = mesh->resolvedVertices.Element(u);
    const float* m = viewport->CombinedMatrix;
    const float sx = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
    const float sy = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
    if (sx < affectedMin[0] || sx > affectedMax[0] || sy < affectedMin[1] || sy > affectedMax[1]) return false;
    if (mesh->VertexFlags(vertex) & TKZMVertex_Locked) return false;
    TVX_VertexWeightManager* weights = TVX_GetVertexWeightManager();
    const float f = GetSelectionValueInsidePath(sx, sy) * (weights ? weights->VertexWeight(mesh, u) : 1.0f);
    if (f < 1e-30f) return false;
    if (measuring) {
        maximumFactor = std::max(maximumFactor, f);
        return true;
    }
    float a = f * normaliser;
    a = mode == Subtract ? -a : std::min(a, GetStrength());
    SetVSelect(mesh, vertex, std::clamp(mesh->GetResolvedVSelect(vertex) + a, 0.0f, 1.0f));
    return true;
}

void TVX_PathSelectionBrush::PerformMirroredPasses(TVX_Mesh* mesh, TVX_Viewport* viewport)
{
    TVX_ToolManager* tools = TVX_GetToolManager();
    const uint32_t both = ToolFlag_Mirror | ToolFlag_NoMirrorRepeat;
    if (!tools || (flags & both) != both) return;
    const bool mirrorX = tools->CanMirrorX(), mirrorY = tools->CanMirrorY();
    if (!mirrorX && !mirrorY) return;
    // The enlarged rectangle serves every mirrored pass as its bounds and its H.
    for (int axis = 0; axis < 2; ++axis) {
        if (!(axis == 0 ? mirrorX : mirrorY)) continue;
        affectedMax[axis] = std::max(affectedMax[axis], -affectedMin[axis]);
        affectedMin[axis] = -affectedMax[axis];
    }
    const auto pass = [&](float sx, float sy) {
        for (TVX_FreehandPoint& point : FreeHandPolygon) point.x *= sx, point.y *= sy;
        SelectVertices_Normalized(mesh, viewport, currentX, currentY);
        for (TVX_FreehandPoint& point : FreeHandPolygon) point.x *= sx, point.y *= sy;
    };
    if (mirrorX) pass(-1.0f, 1.0f);
    if (mirrorY) pass(1.0f, -1.0f);
    if (mirrorX && mirrorY) pass(-1.0f, -1.0f);
}

void TVX_PathSelectionBrush::DrawMarqueeChain(TVX_Viewport* viewport, const std::vector<TVX_FreehandPoint>& points,
                                              bool closed)
{
    if (!viewport || points.size() < 2 || !KZMGL_HasCurrentContext()) return;
    const int width = viewport->ViewportWidth, height = viewport->ViewportHeight;
    const auto pixel = [&](const TVX_FreehandPoint& p, float* out) {
        out[0] = (p.x + 1.0f) * 0.5f * static_cast<float>(width);
        out[1] = (p.y + 1.0f) * 0.5f * static_cast<float>(height);
        out[2] = 0.0f;
    };
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glPointSize(1.0f);
    glBegin(GL_POINTS);
    const size_t edges = closed ? points.size() : points.size() - 1;
    for (size_t i = 0; i < edges; ++i) {
        float a[3], b[3];
        pixel(points[i], a);
        pixel(points[(i + 1) % points.size()], b);
        TVX_Renderer4::Rasterize_Line_For_SelectionOverlay_Marquee_With_GL_Points(a, b, width, height, 255);
    }
    glEnd();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}
