/*
 * Pulls the surface toward the line of the pointer's current drag, as seen on the screen.
 * DeformVertex carries a vertex into the image with CombinedMatrix, finds the nearest point of the
 * drag line, carries that point back at the vertex's own depth and scales the way there by its
 * distance from the line. The part along the vertex normal is then taken out, so the surface
 * slides sideways.
 */
#include <cmath>

#include "render/raster/TVX_Viewport.h"
#include "core/gl/TVX_GL_TextureList.h"
#include "sculpt/TVX_Chisels.h"

namespace contour_chisel {

// Row vector (x, y, z, 1) times m, the first three results, no division.
void Carry(const float* m, const float* p, float* out)
{
    for (int a = 0; a < 3; ++a) out[a] = p[0] * m[a] + p[1] * m[4 + a] + p[2] * m[8 + a] + m[12 + a];
}

}  // namespace contour_chisel

TVX_ContourChisel::TVX_ContourChisel()
{
    SetName("%s", "Countour Chisel");
    iconImage = TVX_GL_GetTextureFromList("Chisel-Countour");
}

void TVX_ContourChisel::CalculateDirection(TVX_MeshRoot* mesh, TVX_Viewport* view)
{
    TVX_Chisel::CalculateDirection(mesh, view);
}

void TVX_ContourChisel::DeformVertex(TVX_MeshRoot* mesh, TVX_Viewport* view, int v, const float*, float s, float* out,
                                     const float* p, const float*, float)
{
    using contour_chisel::Carry;
    out[0] = out[1] = out[2] = 0.0f;
    const float g[2] = {currentX - previousX, currentY - previousY};
    const float length = std::sqrt(g[0] * g[0] + g[1] * g[1]);
    if (!view || length == 0.0f || GetSize() <= 0.0f) return;
    const float u[2] = {g[0] / length, g[1] / length};
    float q[3];
    Carry(view->CombinedMatrix, p, q);
    const float r[2] = {q[0] - previousX, q[1] - previousY};
    const float along = r[0] * u[0] + r[1] * u[1];
    // From the vertex's image to the nearest point of the drag line.
    const float e[2] = {u[0] * along - r[0], u[1] * along - r[1]};
    const float image[3] = {q[0] + e[0], q[1] + e[1], q[2]};
    float target[3];
    Carry(view->InverseCombinedMatrix, image, target);
    // A vertex whose image lies 3 from the line under a brush of size 30 gets 0.1, a tenth of the
    // way to the line; the pull so grows with the square of the distance.
    const float scale = std::sqrt(e[0] * e[0] + e[1] * e[1]) / GetSize();
    for (int a = 0; a < 3; ++a) out[a] = (target[a] - p[a]) * scale;
    // Only the part along the surface.
    if (mesh->vertexNormals.count == mesh->GetVertexCount()) {
        const float* n = mesh->vertexNormals.Element(v);
        const float normal = out[0] * n[0] + out[1] * n[1] + out[2] * n[2];
        for (int a = 0; a < 3; ++a) out[a] -= n[a] * normal;
    }
    for (int a = 0; a < 3; ++a) out[a] *= s;
}
